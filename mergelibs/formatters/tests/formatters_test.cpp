// The formatter libraries over every storage form of their types, their
// default formats, and their format dialogs driven by scripted input.
#include "qrn1dbf/qrn1dbf.h"
#include "testenv/golden.h"
#include "tlx/filters.h"
#include "win/headless.h"
#include "win/kernel.h"
#include "win/module.h"
#include "win/windows.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The bytes_of overloads give the raw memory of a number in host byte order, as a binary storage
// form holds it. The argument's type picks the width, so a case needs int16_t(-7) to get two
// bytes, since a plain -7 would give four.
std::string bytes_of(double d) {
    return std::string((const char *)&d, 8);
}
std::string bytes_of(float f) {
    return std::string((const char *)&f, 4);
}
std::string bytes_of(int32_t i) {
    return std::string((const char *)&i, 4);
}
std::string bytes_of(int16_t i) {
    return std::string((const char *)&i, 2);
}

// The form has to agree with the bytes in value. In these tables 1 goes with text, 3 with one
// byte, 4 with int32_t, 5 with int16_t, 6 with float and 7 with double. A format such as "|N"
// leaves item 1 empty and sets item 2.
struct Case {
    const char *file;
    const char *format; // items after the short name, "|" between them
    std::string value;
    uint8_t form;
    const char *expected;
};

class Formatters : public ::testing::Test {
  protected:
    std::string dir;
    void SetUp() override {
        // mkdtemp writes the made name over the X's, so the template must be a writable array, and
        // dir is taken from it after the call.
        char tmpl[] = "/tmp/fmXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        // Set before a test loads a library or writes a profile string, so that each test starts
        // from the settings of its own empty folder.
        setenv("MIRVO_WINDIR", dir.c_str(), 1);
    }
    void TearDown() override {
        // One FreeLibrary for each LoadLibrary, as the system counts the uses of a module.
        for (HINSTANCE h : loaded)
            FreeLibrary(h);
        std::filesystem::remove_all(dir);
    }
    // One entry per load call. A file loaded for several cases stands here several times, and
    // TearDown relies on that to balance the count.
    std::vector<HINSTANCE> loaded;
    HINSTANCE load(const char *file) {
        HINSTANCE h = LoadLibrary((std::string(MIRVO_DIST_DIR) + "/" + file).c_str());
        // In the 16-bit Windows interface a result below 32 is an error code and not a handle.
        EXPECT_GE((uintptr_t)h, 32u) << file;
        loaded.push_back(h);
        return h;
    }
    // Formats one case and returns the text. The short name comes from the library's own
    // FMTGETINFO, so the cases leave it out, and the base type it reports goes into the request.
    std::string format(const Case &c) {
        HINSTANCE h = load(c.file);
        auto get_info = (FMTGETINFOPROC)GetProcAddress(h, "FMTGETINFO");
        auto format_item = (FMTFORMATPROC)GetProcAddress(h, "FMTFORMATITEM");
        if (!get_info || !format_item)
            return "<missing entry>";
        char description[64], short_name[16];
        uint16_t type = 0, reserved = 0;
        get_info(description, short_name, &type, &reserved);
        // For DBF1NUM.FMT and "2|Y" this gives NUM, 2 and Y with \x80 between them. Since each "|"
        // becomes an item end, a case cannot have a bar as text inside an item.
        std::string encoded = std::string(short_name) + "\x80" + c.format;
        for (char &ch : encoded) {
            if (ch == '|')
                ch = '\x80';
        }
        FORMATREC *rec = CREATEFORMATSTRUCT();
        DECODEFORMAT(encoded.c_str(), rec);
        // The braces zero the fields that are not set below. The value is passed by pointer, and c
        // outlives the call.
        FMTREQUEST request{};
        request.value = (const uint8_t *)c.value.data();
        request.length = (uint16_t)c.value.size();
        request.base_type = (uint8_t)type;
        request.form = c.form;
        request.format = rec;
        // The answer is copied into a string before the record is destroyed, so the result does
        // not depend on how long the formatter's text stays valid.
        std::string out = format_item(&request);
        DESTROYFORMATSTRUCT(rec);
        return out;
    }
};

// Some expectations worked out: byte F6 is 246 - 256 = -10. Time 86399 is 23*3600 + 59*60 + 59,
// thus 23:59:59. Day 20815 is 56 years of 365 days plus 14 leap days, 20454, plus 360 days to
// December 27, plus 1 because the count starts at 1. The text 2.675 must become 2.68 although the
// nearest double lies slightly below 2.675, so rounding has to follow the decimal digits. Blank or
// unreadable numbers come back as stored, but a zero date becomes empty.
TEST_F(Formatters, ValuesOfEveryStorageFormAreFormatted) {
    const Case cases[] = {
        {"DBF1TEXT.FMT", "", "Smith     ", 1, "Smith"},
        {"DBF1TEXT.FMT", "U", "Smith", 1, "SMITH"},
        {"DBF1TEXT.FMT", "T", "mary-ann o'neil", 1, "Mary-Ann O'Neil"},
        {"DBF1TEXT.FMT", "|N", "ab  ", 1, "ab  "},
        {"DBF1TEXT.FMT", "", bytes_of(int16_t(-7)), 5, "-7"},
        {"DBF1NUM.FMT", "", "   12.50", 1, "12.50"},
        {"DBF1NUM.FMT", "0", "   12.50", 1, "13"},
        {"DBF1NUM.FMT", "2", "2.675", 1, "2.68"},
        {"DBF1NUM.FMT", "2|Y", bytes_of(1234567.891), 7, "1,234,567.89"},
        {"DBF1NUM.FMT", "1|Y|(", bytes_of(-1234.56f), 6, "(1,234.6)"},
        {"DBF1NUM.FMT", "0||T", bytes_of(int32_t(-42)), 4, "42-"},
        {"DBF1NUM.FMT", "", std::string(1, '\xF6'), 3, "-10"},
        {"DBF1NUM.FMT", "2", "-0.001", 1, "0.00"}, // no sign on a value that shows as zero
        {"DBF1NUM.FMT", "", "   ", 1, "   "},
        {"DBF1NUM.FMT", "", "abc", 1, "abc"},
        {"DBF1CURR.FMT", "", bytes_of(-5.0), 7, "-$5.00"},
        {"DBF1CURR.FMT", "0|Y||EUR|A", "1234", 1, "1,234EUR"},
        {"DBF1DATE.FMT", "", "19700102", 1, "1/2/1970"},
        {"DBF1DATE.FMT", "DMY|.||2|Y", "20261227", 1, "27.12.26"},
        {"DBF1DATE.FMT", "YMD|-||4|Y", bytes_of(int32_t(1)), 4, "1970-01-01"},
        {"DBF1DATE.FMT", "MDY||L", bytes_of(20815.0), 7, "December 27, 2026"},
        {"DBF1DATE.FMT", "DMY||S", "20240229", 1, "29 Feb 2024"},
        {"DBF1DATE.FMT", "", "00000000", 1, ""},
        {"DBF1DATE.FMT", "", "        ", 1, "        "},
        {"DBF1DATE.FMT", "", bytes_of(int32_t(0)), 4, ""},
        {"DBF1LOGI.FMT", "", "T", 1, "Yes"},
        {"DBF1LOGI.FMT", "Oui|Non", "n", 1, "Non"},
        {"DBF1LOGI.FMT", "", "?", 1, ""},
        {"DBF1LOGI.FMT", "", std::string(1, '\1'), 3, "Yes"},
        {"DBF1TIME.FMT", "", "133005", 1, "1:30:05 PM"},
        {"DBF1TIME.FMT", "24|.|N", "0905", 1, "09.05"},
        {"DBF1TIME.FMT", "12||N|am|pm", bytes_of(int32_t(0)), 4, "12:00 am"},
        {"DBF1TIME.FMT", "24", bytes_of(86399.0), 7, "23:59:59"},
    };
    // EXPECT lets the remaining cases run after a failure, so the message names the file, format
    // and form to tell the cases apart.
    for (const Case &c : cases)
        EXPECT_EQ(format(c), c.expected) << c.file << " " << c.format << " form " << (int)c.form;
}

// The settings are written before the first load, so it does not matter whether a library reads
// them when loaded or when called. The expected texts show the meaning of the value 1: iCurrency
// puts the symbol after the amount without a blank, iDate gives day, month, year, and iTime gives
// 24 hours with a leading zero.
TEST_F(Formatters, SeparatorsComeFromTheInternationalSettings) {
    WriteProfileString("intl", "sDecimal", ",");
    WriteProfileString("intl", "sThousand", ".");
    WriteProfileString("intl", "sCurrency", "kr");
    WriteProfileString("intl", "iCurrency", "1");
    WriteProfileString("intl", "iDate", "1");
    WriteProfileString("intl", "sDate", "-");
    WriteProfileString("intl", "iTime", "1");
    const Case cases[] = {
        {"DBF1NUM.FMT", "2|Y", "1234.5", 1, "1.234,50"},
        {"DBF1CURR.FMT", "", "3", 1, "3,00kr"},
        {"DBF1DATE.FMT", "", "20261227", 1, "27-12-2026"},
        {"DBF1TIME.FMT", "", "070809", 1, "07:08:09"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(format(c), c.expected) << c.file;
}

TEST_F(Formatters, DefaultFormatsComeFromTheIniFileAndEveryLibraryAnswersItsType) {
    // Keys are the short names in lower case; a format written by the
    // program holds its item ends, and then a "|" in it is text.
    std::ofstream(dir + "/TLX.INI") << "[format]\nnum=NUM|2|Y|-|EUR|A|\ndate=WRONG|x|\n"
                                    << "time=TIME\x80"
                                       "24\x80|\x80\n";
    // The libraries get a DOS path: /tmp/x/TLX.INI becomes Z:\tmp\x\TLX.INI.
    std::string ini = "Z:" + dir + "/TLX.INI";
    for (char &c : ini) {
        if (c == '/')
            c = '\\';
    }
    // The expected literals are split after \x80 where a hex digit follows, because the escape
    // would otherwise swallow it, as in \x802 or \x80E. The currency library reports type 2, the
    // numeric base type.
    const struct {
        const char *file;
        uint16_t type;
        int16_t currency;
        const char *expected;
    } cases[] = {
        {"DBF1NUM.FMT", 2, 1,
         "NUM\x80"
         "2\x80Y\x80-\x80"
         "EUR\x80"
         "A\x80"},
        {"DBF1NUM.FMT", 2, 0,
         "NUM\x80"
         "2\x80Y\x80-\x80"
         "EUR\x80"
         "A\x80"},
        {"DBF1DATE.FMT", 3, 0, "DATE\x80"}, // a default of another formatter is not taken
        {"DBF1TEXT.FMT", 1, 0, "TEXT\x80"},
        {"DBF1LOGI.FMT", 4, 0, "LOGI\x80"},
        {"DBF1TIME.FMT", 5, 0,
         "TIME\x80"
         "24\x80|\x80"},
        {"DBF1CURR.FMT", 2, 1, "CURR\x80"},
    };
    for (const auto &c : cases) {
        HINSTANCE h = load(c.file);
        auto init = (FMTINITPROC)GetProcAddress(h, "FMTINIT");
        auto get_default = (FMTDEFAULTPROC)GetProcAddress(h, "FMTGETDEFAULTFORMAT");
        auto get_info = (FMTGETINFOPROC)GetProcAddress(h, "FMTGETINFO");
        auto attr = (FMTFIELDATTRPROC)GetProcAddress(h, "FMTFIELDATTR");
        // A missing entry must end the test here, since the pointers are called below.
        ASSERT_TRUE(init && get_default && get_info && attr) << c.file;
        // Has to come before FMTGETDEFAULTFORMAT, which takes no path itself and answers from the
        // INI file named here.
        init(0, 0, ini.c_str());
        char description[64], short_name[16];
        uint16_t type = 0, reserved = 9;
        get_info(description, short_name, &type, &reserved);
        EXPECT_EQ(type, c.type) << c.file;
        // The limits leave room for the terminating zero in 32 and 9 bytes. The buffers above are
        // larger, so a text slightly too long shows up as a failed check.
        EXPECT_LT(strlen(description), 32u);
        EXPECT_LT(strlen(short_name), 9u);
        EXPECT_STREQ(get_default(1, c.currency), c.expected) << c.file;
        EXPECT_EQ(attr(0, nullptr), 0); // nothing to edit
    }
}

// The format dialogs: steps run inside the dialog's loop through commands
// 9000 and up.
std::vector<std::function<void(HWND)>> steps;
// Sees messages in the dialog's loop before they are dispatched. Command 9001 runs steps[1] with
// the message's window, and returning 1 keeps the command from the dialog. Other messages, such as
// commands 1 and 2 for OK and Cancel, get 0 and go on as usual.
LRESULT step_hook(int code, WPARAM, LPARAM lp) {
    const MSG *m = (const MSG *)lp;
    if (code == MSGF_DIALOGBOX && m && m->message == WM_COMMAND && m->wParam >= 9000 &&
        m->wParam < 9000 + steps.size()) {
        steps[m->wParam - 9000](m->hwnd);
        return 1;
    }
    return 0;
}

class FormatDialogs : public Formatters {
  protected:
    void SetUp() override {
        Formatters::SetUp();
        win_headless_reset();
        steps.clear();
        SetWindowsHook(WH_MSGFILTER, step_hook);
    }
    // Undoes SetUp in reverse: the hook goes before the steps it indexes, and the libraries are
    // freed last by the base class.
    void TearDown() override {
        UnhookWindowsHook(WH_MSGFILTER, step_hook);
        steps.clear();
        win_headless_reset();
        Formatters::TearDown();
    }
    // Stores a function and returns the script line that runs it: "command 9000" for the first
    // after a clear, then 9001 and so on. The function is kept until steps is cleared, so it must
    // not refer to anything gone by the time the script runs.
    std::string step(std::function<void(HWND)> f) {
        steps.push_back(std::move(f));
        return "command " + std::to_string(9000 + steps.size() - 1) + "\n";
    }
    // Runs a library's dialog over a format ("|" between items) with a
    // script; the answer, and the format after it in the same form.
    int run(const char *file, const std::string &format, const std::string &script, std::string *after) {
        HINSTANCE h = load(file);
        auto attr = (FMTFIELDATTRPROC)GetProcAddress(h, "FMTFIELDATTR");
        // -1 differs from both dialog answers, 1 for OK and 0 for Cancel; after is then left
        // untouched.
        if (!attr)
            return -1;
        std::string encoded = format;
        for (char &c : encoded) {
            if (c == '|')
                c = '\x80';
        }
        FORMATREC *rec = CREATEFORMATSTRUCT();
        DECODEFORMAT(encoded.c_str(), rec);
        FMTCALL call{};
        call.format = rec;
        // The script must be in place before the next call, which runs the dialog and returns
        // after it has closed.
        win_input_script_text(script.c_str());
        int answer = attr(0, &call);
        std::string out = ENCODEFORMAT(rec);
        DESTROYFORMATSTRUCT(rec);
        for (char &c : out) {
            if (c == '\x80')
                c = '|';
        }
        // Drops empty items at the end, so the comparison does not depend on how many the dialog
        // wrote: "CURR|||T|kr||" becomes "CURR|||T|kr|". Empty items in the middle stay, as they
        // hold the position of later ones.
        while (out.size() >= 2 && out.compare(out.size() - 2, 2, "||") == 0)
            out.pop_back();
        *after = out;
        return answer;
    }
    static std::string text(HWND d, int id) {
        char t[64] = {0};
        GetDlgItemText(d, id, t, sizeof t);
        return t;
    }
    static int chosen(HWND d, int id) { return (int)SendDlgItemMessage(d, id, CB_GETCURSEL, 0, 0); }
    // CB_SETCURSEL sends the dialog no change notification, so a new choice has to be found by
    // reading the control. The helpers are static so that the lambdas in the table can call them
    // without capturing this.
    static void choose(HWND d, int id, int at) { SendDlgItemMessage(d, id, CB_SETCURSEL, (WPARAM)at, 0); }
};

// The first run pairs look with OK, the others pair edit with Cancel and with OK. Entry 0 of a
// list stands for the default, and some explicit items are shown as it too, so storing what the
// controls show would lose them. An unchanged control must therefore keep its item.
TEST_F(FormatDialogs, EachDialogShowsTheFormatAndOkStoresOnlyWhatWasChanged) {
    const struct {
        const char *file, *golden, *format;
        std::function<void(HWND)> look, edit;
        const char *stored;
    } cases[] = {
        {"DBF1TEXT.FMT", "fmttext.png", "TEXT|T|",
         [](HWND d) {
             EXPECT_EQ(chosen(d, 101), 3);
             EXPECT_FALSE(IsDlgButtonChecked(d, 102));
         },
         [](HWND d) {
             choose(d, 101, 1);
             CheckDlgButton(d, 102, 1);
         },
         "TEXT|U|N|"},
        {"DBF1NUM.FMT", "fmtnum.png", "NUM|2|Y|-|",
         [](HWND d) {
             EXPECT_EQ(text(d, 101), "2");
             EXPECT_TRUE(IsDlgButtonChecked(d, 102));
             EXPECT_EQ(chosen(d, 103), 0); // "-" reads as the default sign
         },
         [](HWND d) {
             SetDlgItemText(d, 101, "");
             choose(d, 103, 1);
         },
         "NUM||Y|(|"},
        {"DBF1CURR.FMT", "fmtcurr.png", "CURR|||T|EUR|A|",
         [](HWND d) {
             EXPECT_EQ(chosen(d, 103), 2);
             EXPECT_EQ(text(d, 104), "EUR");
             EXPECT_EQ(chosen(d, 105), 2);
         },
         [](HWND d) {
             SetDlgItemText(d, 104, "kr");
             // Choosing the default empties the item, so "A" disappears from the stored format.
             choose(d, 105, 0);
         },
         "CURR|||T|kr|"},
        {"DBF1DATE.FMT", "fmtdate.png", "DATE|DMY|.|N|4|",
         [](HWND d) {
             EXPECT_EQ(chosen(d, 101), 2);
             EXPECT_EQ(text(d, 102), ".");
             // "N" and the year digits "4" both show as entry 0, yet OK alone must give them back
             // unchanged. After the edit the "4" is still there because its list was not touched.
             EXPECT_EQ(chosen(d, 103), 0);
             EXPECT_EQ(chosen(d, 104), 0);
         },
         [](HWND d) {
             choose(d, 103, 2);
             CheckDlgButton(d, 105, 1);
         },
         "DATE|DMY|.|L|4|Y|"},
        {"DBF1LOGI.FMT", "fmtlogi.png", "LOGI|Oui|",
         [](HWND d) {
             // The edit that follows types an item end and a control character after "Non".
             // Neither may reach the record, where \x80 would start another item.
             EXPECT_EQ(text(d, 101), "Oui");
             EXPECT_EQ(text(d, 102), "");
         },
         [](HWND d) { SetDlgItemText(d, 102, "Non\x80\x01"); }, "LOGI|Oui|Non|"},
        {"DBF1TIME.FMT", "fmttime.png", "TIME|24|.|",
         [](HWND d) {
             EXPECT_EQ(chosen(d, 101), 2);
             // The box means that seconds are shown, the reverse of the stored item: empty checks
             // it, and clearing it stores "N".
             EXPECT_TRUE(IsDlgButtonChecked(d, 103));
         },
         [](HWND d) {
             CheckDlgButton(d, 103, 0);
             SetDlgItemText(d, 104, "am");
         },
         "TIME|24|.|N|am|"},
    };
    for (const auto &c : cases) {
        std::string after, shot = dir + "/" + c.golden;
        // Restarts the numbering at 9000. The three runs below then use 9000, 9001 and 9002, as
        // the functions add up within a case.
        steps.clear();
        // OK alone changes nothing; Cancel keeps the format after edits.
        EXPECT_EQ(run(c.file, c.format, step(c.look) + "shot " + shot + "\ncommand 1\n", &after), 1)
            << c.file;
        EXPECT_EQ(after, c.format) << c.file;
        // An empty answer means that the picture matches. It was taken after the look step and
        // before OK closed the dialog.
        EXPECT_EQ(golden::compare(shot, std::string(MIRVO_TEST_SOURCE_DIR) + "/golden/" + c.golden), "");
        EXPECT_EQ(run(c.file, c.format, step(c.edit) + "command 2\n", &after), 0) << c.file;
        EXPECT_EQ(after, c.format) << c.file;
        EXPECT_EQ(run(c.file, c.format, step(c.edit) + "command 1\n", &after), 1) << c.file;
        EXPECT_EQ(after, c.stored) << c.file;
    }
}

TEST_F(FormatDialogs, DecimalPlacesOutsideZeroToFifteenAreRefusedAndTheDialogStaysOpen) {
    // Just above the range, not a number, just below it, and far above it.
    for (const char *bad : {"16", "x", "-1", "99"}) {
        std::string after, message;
        steps.clear();
        // The two step calls may be evaluated in either order, because each returned line carries
        // the number of its own function. Capturing bad by reference is fine, as run finishes
        // within the same pass of the loop.
        std::string script = step([&](HWND d) {
                                 SetDlgItemText(d, 101, bad);
                                 // The answer is set before OK is sent, so it is ready when the
                                 // refusal brings up its message box.
                                 win_answer_message_box(IDOK);
                             }) +
                             "command 1\n" + step([&](HWND d) {
                                 // Reached after the refused OK, so a visible window shows that
                                 // the dialog stayed open. Then 15, the highest value allowed, is
                                 // accepted by the second OK.
                                 EXPECT_TRUE(IsWindowVisible(d));
                                 SetDlgItemText(d, 101, "15");
                             }) +
                             "command 1\n";
        EXPECT_EQ(run("DBF1NUM.FMT", "NUM|", script, &after), 1) << bad;
        EXPECT_EQ(after, "NUM|15|") << bad;
        ASSERT_GE(win_message_box_count(), 1) << bad;
    }
}

} // namespace
