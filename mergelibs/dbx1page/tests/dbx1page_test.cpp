// The output filter loaded from the program directory: its description,
// codes, escapes, picture names, style names and the start of the target
// program (a stand-in script).
#include "dos/dos.h"
#include "qrn1dbf/qrn1dbf.h"
#include "qrn1dbx/qrn1dbx.h"
#include "qrn_qfs/qrn_qfs.h"
#include "win/headless.h"
#include "win/kernel.h"
#include "win/module.h"
#include "win/windows.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Loads the built filter library and calls its exports by name through typed function pointers,
// whose types must match the exports because the cast checks nothing. The fixture gives each test
// a new temporary folder, reset DOS and window layers and an open context, and closes the context
// before the library is freed. Tests that go through several codes share that context, so the
// order of their cases is part of what they check.
typedef int16_t (*FnInfo)(char *, char *, uint32_t *, uint16_t *);
typedef void *(*FnInit)(HWND, const char *, char, const char *);
typedef int16_t (*FnClose)(void *);
typedef int16_t (*FnMacro)(void *, int16_t, const char *, uint16_t, const char **);
typedef int16_t (*FnWrite)(HFILE, const char *, uint16_t);
typedef const char *(*FnFilefmt)(const char *, FORMATREC *);
typedef int16_t (*FnTagpal)(HWND, const char *);
typedef int16_t (*FnTodtp)(HWND, const char *, const char *);

std::string read_bytes(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class Filter : public ::testing::Test {
  protected:
    std::string dir;
    HINSTANCE module = nullptr;
    void *context = nullptr;
    // The names asked for are in mixed case while the library exports them in capitals, so the
    // lookup must not depend on case.
    template <typename T> T entry(const char *name) {
        T p = (T)GetProcAddress(module, name);
        EXPECT_NE(p, nullptr) << name;
        return p;
    }
    void SetUp() override {
        char tmpl[] = "/tmp/pmXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        setenv("MIRVO_WINDIR", dir.c_str(), 1);
        dos_reset();
        win_headless_reset();
        module = LoadLibrary(MIRVO_DIST_DIR "/DBX1PAGE.FLT");
        ASSERT_GE((uintptr_t)module, 32u);
        context = entry<FnInit>("FltInitEx")(nullptr, "", 'N', "");
        ASSERT_NE(context, nullptr);
    }
    void TearDown() override {
        // The context is closed while the library is still loaded, since the closing code lies in
        // it.
        entry<FnClose>("FltCloseEx")(context);
        FreeLibrary(module);
        std::filesystem::remove_all(dir);
    }
    std::string code(const char *name, const char *arg) {
        int16_t n = -1;
        // The keyword of code n is string 128 + n of the module, so ANCHOR at 128 is code 0 and
        // REPLACE TAG at 195 is code 67. Searching by keyword keeps code numbers out of the cases.
        for (int16_t i = 128; i < 200; i++) {
            if (std::string(DbxGetString(module, i)) == name) {
                n = (int16_t)(i - 128);
                break;
            }
        }
        EXPECT_GE(n, 0) << name;
        const char *answer = nullptr;
        int16_t length = entry<FnMacro>("FltProcessMacro")(context, n, arg, (uint16_t)strlen(arg), &answer);
        return length > 0 && answer ? std::string(answer, (size_t)length) : std::string();
    }
};

TEST_F(Filter, DescriptionAndStrings) {
    char description[256] = "C:\\TLX.INI", short_name[16] = {0};
    uint32_t flags = 0;
    uint16_t version = 0;
    // The buffer carries the INI path in and the description out. The result 3 is the length of
    // PM4.
    EXPECT_EQ(entry<FnInfo>("FltGetInfo")(description, short_name, &flags, &version), 3);
    EXPECT_STREQ(description, "Aldus PageMaker 4.0");
    EXPECT_STREQ(short_name, "PM4");
    EXPECT_EQ(flags, 130u);
    EXPECT_EQ(version, 769);
    EXPECT_STREQ(DbxGetString(module, 128), "ANCHOR");
    EXPECT_STREQ(DbxGetString(module, 195), "REPLACE TAG");
    EXPECT_STREQ(DbxGetString(module, 196), "\243");
    EXPECT_STREQ(DbxGetFileFilter(module, 48), "Output Files|*.tlx|");
}

TEST_F(Filter, Codes) {
    // Run in this order in one context: the first tag has no line break, the suffix X stays on
    // until an empty one clears it, and Alt replaces one tag only. A switch with "-" answers
    // nothing. BLD is split from the escape before it, since its B would count as a hex digit.
    const struct {
        const char *name, *arg, *out;
    } cases[] = {
        {"BLD", "",
         "\x10"
         "BLD\x10"},
        {"BLD", "+",
         "\x10"
         "BLD\x10"},
        {"BLD", "-", ""},
        {"TAB", "ignored", "\x10TAB\x10"},
        {"SIZ", "12", "\x10SIZ:12\x10"},
        {"TAG", "Body", "<Body>"},
        {"TAG", "Head", "\r\n<Head>"},
        {"TAG SUFFIX", "X", ""},
        {"TAG", "Body", "\r\n<BodyX>"},
        {"TAG NOSUFFIX", "Body", "\r\n<Body>"},
        {"REPLACE TAG", "Alt", ""},
        {"TAG", "Body", "\r\n<AltX>"},
        {"TAG", "Body", "\r\n<BodyX>"},
        {"TAG SUFFIX", "", ""},
        {"NEWPAGE", "", "\r\n<New Page>"},
        {"HLB", "", "\r\n"},
        {"ANCHOR", "a", ""},
        {"BOUNDS", "a", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(code(c.name, c.arg), c.out) << c.name << " " << c.arg;
    // Results stay within their buffers: a long argument is cut, a tag name
    // to 32 characters.
    std::string longer(1000, 'a');
    // The answer holds 255 characters: the mark, SIZ: and 250 of the argument, so the closing mark
    // is cut off.
    EXPECT_EQ(code("SIZ", longer.c_str()), "\x10SIZ:" + std::string(250, 'a'));
    // The tag name is cut before it is put into the text, so the closing bracket stays.
    EXPECT_EQ(code("TAG", longer.c_str()), "\r\n<" + std::string(32, 'a') + ">");
    const char *answer = nullptr;
    EXPECT_EQ(entry<FnMacro>("FltProcessMacro")(nullptr, 4, "", 0, &answer), 0);
}

TEST_F(Filter, WriteEscapesBars) {
    std::string path = dir + "/OUT.TLX";
    HFILE file = _lcreat(("Z:" + path).c_str(), 0);
    ASSERT_NE(file, HFILE_ERROR);
    auto write = entry<FnWrite>("FltWrite");
    EXPECT_EQ(write(file,
                    "a|b\x10"
                    "c",
                    5),
              1);
    // A "|" at the end of a full buffer is still written doubled.
    std::string big(16383, 'x');
    big += "|y";
    EXPECT_EQ(write(file, big.data(), (uint16_t)big.size()), 1);
    _lclose(file);
    EXPECT_EQ(read_bytes(path), "a||b|c" + std::string(16383, 'x') + "||y");
}

TEST_F(Filter, PictureNames) {
    FORMATREC *rec = CREATEFORMATSTRUCT();
    auto fmt = entry<FnFilefmt>("FltFileFmt");
    // Form 0 cuts the base to 8 characters and adds item 6, form 2 takes the name alone, and form
    // 1 cuts it to 13; an empty folder adds no backslash.
    PUTFORMATITEMLONG(4, 0, rec);
    PUTFORMATITEM(5, "C:\\PICS", rec);
    PUTFORMATITEM(6, "TIF", rec);
    EXPECT_STREQ(fmt("ABCDEFGHIJ", rec), "{GRAPHIC:C:\\PICS\\ABCDEFGH.TIF}");
    PUTFORMATITEMLONG(4, 2, rec);
    EXPECT_STREQ(fmt("ABCDEFGHIJ", rec), "{GRAPHIC:ABCDEFGHIJ}");
    PUTFORMATITEMLONG(4, 1, rec);
    PUTFORMATITEM(5, "", rec);
    EXPECT_STREQ(fmt("ABCDEFGHIJKLMNOP", rec), "{GRAPHIC:ABCDEFGHIJKLM}");
    DESTROYFORMATSTRUCT(rec);
}

TEST_F(Filter, StyleNames) {
    const std::string mark("\x7F\xBC\x02\x47\x02\x4D\x01\x4D\x01", 9);
    auto name32 = [](const std::string &n) { return n + std::string(32 - n.size(), '\0'); };
    // The lone 7Fh checks that the search goes on after a byte that only looks like a mark. Listed
    // are Body, the 32 L and Head; the name with a leading blank is passed over, and FFh ends the
    // reading before After.
    std::string file = "junk\x7F"
                       "abcdefghijk" +
                       mark + name32("Body") + "zz" + mark + name32(" skipped") + mark +
                       std::string(32, 'L') + mark + name32("Head") + mark + "\xFF" + std::string(31, 0) +
                       mark + name32("After");
    std::ofstream(dir + "/STYLES.PT4", std::ios::binary) << file;
    std::ofstream(dir + "/EMPTY.PT4", std::ios::binary) << "nothing here";
    HWND list = CreateWindow("LISTBOX", "", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
    auto tagpal = entry<FnTagpal>("FltTagPalInitEx");
    EXPECT_EQ(tagpal(list, ("Z:" + dir + "/STYLES.PT4").c_str()), 1);
    ASSERT_EQ(SendMessage(list, LB_GETCOUNT, 0, 0), 3);
    char text[64];
    SendMessage(list, LB_GETTEXT, 1, (LPARAM)text);
    EXPECT_EQ(std::string(text), std::string(32, 'L'));
    // Emptied because the filter's answer goes by the number of entries in the list.
    SendMessage(list, LB_RESETCONTENT, 0, 0);
    tagpal(list, ("Z:" + dir + "/EMPTY.PT4").c_str());
    EXPECT_EQ(SendMessage(list, LB_GETCOUNT, 0, 0), 0);
    EXPECT_EQ(tagpal(list, ("Z:" + dir + "/NONE.PT4").c_str()), 0);
    DestroyWindow(list);
}

TEST_F(Filter, ToDtpStartsTheProgramOfTheIniDirectory) {
    std::string ini = dir + "/TLX.INI";
    char description[256];
    auto info = entry<FnInfo>("FltGetInfo");
    auto to_dtp = entry<FnTodtp>("FltToDtpEx");
    snprintf(description, sizeof description, "Z:%s", ini.c_str());
    info(description, nullptr, nullptr, nullptr);
    // No directory: nothing to start.
    EXPECT_EQ(to_dtp(nullptr, "Z:\\tmp\\OUT.TLX", ""), 0);
    std::filesystem::create_directory(dir + "/pm");
    std::string program = dir + "/pm/PM4.EXE";
    // The script writes each argument followed by a bar, so a path split at its blank would show
    // as two.
    std::ofstream(program) << "#!/bin/sh\nprintf '%s|' \"$@\" > \"$(dirname \"$0\")/args\"\n";
    chmod(program.c_str(), 0755);
    std::ofstream(ini) << "[dtp]\r\npm4path=Z:" << dir << "/pm\r\n";
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    EXPECT_EQ(to_dtp(nullptr, "Z:\\tmp\\A B;rm.TLX", ""), 1);
    // The program runs on its own after WinExec, so its file is waited for, up to 200 times 10 ms
    // or about 2 seconds.
    for (int i = 0; i < 200 && !std::filesystem::exists(dir + "/pm/args"); i++)
        usleep(10000);
    EXPECT_EQ(read_bytes(dir + "/pm/args"), "Z:\\tmp\\A B;rm.TLX|");
    char after[4096];
    ASSERT_NE(getcwd(after, sizeof after), nullptr);
    EXPECT_STREQ(after, cwd);
}

} // namespace
