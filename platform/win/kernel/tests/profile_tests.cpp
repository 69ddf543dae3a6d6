// Profile strings on INI fixtures.
#include "kernel_fixture.h"
#include "win/kernel.h"

#include <cstring>
#include <dirent.h>

namespace {

const char fixture[] = "; settings\r\n"
                       "[Config]\r\n"
                       "Width = 640 \r\n"
                       "Name=\"  quoted  \"\r\n"
                       "Single='x'\r\n"
                       "Empty=\r\n"
                       ";Width=1\r\n"
                       "Count=17abc\r\n"
                       "Neg=-3\r\n"
                       "Word=abc\r\n"
                       "\r\n"
                       "[config]\r\n"
                       "Width=9\r\n"
                       "\r\n"
                       "[Other]\r\n"
                       "Key=value\r\n";

class ProfileTest : public KernelTest {
  protected:
    std::string ini;
    void SetUp() override {
        KernelTest::SetUp();
        ini = win + "/TEST.INI";
        write_file(ini, fixture);
    }
};

TEST_F(ProfileTest, ReadsValuesWithWindowsMeanings) {
    struct {
        const char *section, *key, *def, *want;
    } cases[] = {
        {"config", "WIDTH", "d", "640"},       // case-insensitive, blanks trimmed, first section wins
        {"Config", "name", "d", "  quoted  "}, // enclosing quotes dropped, inner blanks kept
        {"Config", "Single", "d", "x"},
        {"Config", "Empty", "d", ""}, // present but empty: not the default
        {"Config", "Missing", "dflt", "dflt"},
        {"Config", "Missing", nullptr, ""},
        {"Nowhere", "Key", "dflt", "dflt"},
        {"OTHER", "key", "", "value"},
    };
    for (const auto &c : cases) {
        char out[64] = "garbage";
        int n = GetPrivateProfileString(c.section, c.key, c.def, out, sizeof out, "test.ini");
        EXPECT_STREQ(out, c.want) << c.section << "/" << c.key;
        EXPECT_EQ(n, (int)strlen(c.want));
    }
    char small[4];
    EXPECT_EQ(GetPrivateProfileString("Other", "Key", "", small, sizeof small, "TEST.INI"), 3);
    EXPECT_STREQ(small, "val");

    struct {
        const char *key;
        int def;
        UINT want;
    } ints[] = {{"Width", 5, 640}, {"Count", 5, 17}, {"Neg", 5, (UINT)-3},
                {"Word", 5, 0},    {"Empty", 5, 5},  {"Missing", 5, 5}};
    for (const auto &c : ints)
        EXPECT_EQ(GetPrivateProfileInt("Config", c.key, c.def, "TEST.INI"), c.want) << c.key;
}

TEST_F(ProfileTest, NullKeyListsTheKeys) {
    char out[128];
    int n = GetPrivateProfileString("Config", nullptr, "", out, sizeof out, "TEST.INI");
    const char want[] = "Width\0Name\0Single\0Empty\0Count\0Neg\0Word\0";
    ASSERT_EQ(n, (int)sizeof want - 1);
    EXPECT_EQ(memcmp(out, want, sizeof want), 0);
    // A list that does not fit is cut and still ends with two NULs.
    char small[9];
    memset(small, 'x', sizeof small);
    EXPECT_EQ(GetPrivateProfileString("Config", nullptr, "", small, sizeof small, "TEST.INI"), 7);
    EXPECT_EQ(memcmp(small, "Width\0N\0\0", 9), 0);
}

TEST_F(ProfileTest, WritesKeepTheRestOfTheFile) {
    std::string expect = fixture;
    ASSERT_TRUE(WritePrivateProfileString("CONFIG", "width", "800", "TEST.INI"));
    expect.replace(expect.find("Width = 640 "), strlen("Width = 640 "), "width=800");
    EXPECT_EQ(read_file(ini), expect);

    // A new key goes after the last entry of its section.
    ASSERT_TRUE(WritePrivateProfileString("config", "Added", "1", "TEST.INI"));
    expect.insert(expect.find("Word=abc\r\n") + 10, "Added=1\r\n");
    EXPECT_EQ(read_file(ini), expect);

    // A new section goes at the end, after a blank line.
    ASSERT_TRUE(WritePrivateProfileString("New", "K", "v", "TEST.INI"));
    expect += "\r\n[New]\r\nK=v\r\n";
    EXPECT_EQ(read_file(ini), expect);

    // A null value removes the key, a null key the section.
    ASSERT_TRUE(WritePrivateProfileString("Config", "Single", nullptr, "TEST.INI"));
    expect.erase(expect.find("Single='x'\r\n"), strlen("Single='x'\r\n"));
    EXPECT_EQ(read_file(ini), expect);
    ASSERT_TRUE(WritePrivateProfileString("other", nullptr, nullptr, "TEST.INI"));
    // The section goes with the blank lines that end it.
    expect.erase(expect.find("[Other]"), strlen("[Other]\r\nKey=value\r\n\r\n"));
    EXPECT_EQ(read_file(ini), expect);
    char out[16];
    GetPrivateProfileString("Other", "Key", "gone", out, sizeof out, "TEST.INI");
    EXPECT_STREQ(out, "gone");
}

TEST_F(ProfileTest, FilesAreFoundCreatedAndKeepTheirLineEnds) {
    // A file with LF line ends and no end on its last line.
    write_file(win + "/unix.ini", "[A]\nx=1");
    ASSERT_TRUE(WritePrivateProfileString("A", "y", "2", "UNIX.INI"));
    EXPECT_EQ(read_file(win + "/unix.ini"), "[A]\nx=1\ny=2\n");

    // A last line ended by a lone carriage return.
    write_file(win + "/cr.ini", "[A]\r");
    ASSERT_TRUE(WritePrivateProfileString("A", "k", "v", "CR.INI"));
    char value[8];
    EXPECT_EQ(GetPrivateProfileString("A", "k", "", value, sizeof value, "CR.INI"), 1);
    EXPECT_STREQ(value, "v");

    // A file that does not exist yet is created; a DOS path names its folder.
    mkdir((d + "/cfg").c_str(), 0777);
    ASSERT_TRUE(WritePrivateProfileString("S", "K", "V", "D:\\CFG\\NEW.INI"));
    EXPECT_EQ(read_file(d + "/cfg/NEW.INI"), "[S]\r\nK=V\r\n");
    char out[16];
    EXPECT_EQ(GetPrivateProfileString("s", "k", "", out, sizeof out, "\\cfg\\new.ini"), 1);
    EXPECT_STREQ(out, "V");
    EXPECT_FALSE(WritePrivateProfileString("S", "K", "V", "D:\\NODIR\\NEW.INI"));
    EXPECT_EQ(GetPrivateProfileString("S", "K", "def", out, sizeof out, "D:\\NODIR\\NEW.INI"), 3);
}

// Two programs writing one settings file at the same time (as two set-up
// runs in one program folder do): every write succeeds, the file stays
// readable with its permissions, and no temporary is left beside it.
TEST_F(ProfileTest, TwoWritersAtOnceBothSucceed) {
    chmod(ini.c_str(), 0640);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    const char *key = child == 0 ? "Child" : "Parent";
    bool all = true;
    for (int i = 0; i < 200; i++)
        all = WritePrivateProfileString("Race", key, "1", "TEST.INI") && all;
    if (child == 0)
        _exit(all ? 0 : 1);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(all);
    char out[16];
    EXPECT_EQ(GetPrivateProfileString("Other", "Key", "", out, sizeof out, "TEST.INI"), 5);
    struct stat st;
    ASSERT_EQ(stat(ini.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    int files = 0;
    if (DIR *dir = opendir(win.c_str())) {
        while (struct dirent *e = readdir(dir))
            files += std::strncmp(e->d_name, "TEST.INI", 8) == 0;
        closedir(dir);
    }
    EXPECT_EQ(files, 1);
}

TEST_F(ProfileTest, WinIniAndTheWindowsDirectory) {
    ASSERT_TRUE(WriteProfileString("intl", "sDecimal", ","));
    char out[PATH_MAX];
    GetProfileString("INTL", "sdecimal", ".", out, sizeof out);
    EXPECT_STREQ(out, ",");
    GetProfileString("Drives", "D", "", out, sizeof out);
    EXPECT_EQ(std::string(out), d);
    EXPECT_EQ(GetProfileInt("intl", "iMeasure", 1), 1u);

    char dir[DOS_MAXPATH];
    EXPECT_EQ(GetWindowsDirectory(dir, sizeof dir), 6u);
    EXPECT_STREQ(dir, "D:\\WIN");
    EXPECT_EQ(GetWindowsDirectory(dir, 3), 7u); // too small: the size needed

    // Without a WIN.INI, one is written that maps the drives.
    std::string fresh = tmp + "/fresh";
    setenv("MIRVO_WINDIR", fresh.c_str(), 1);
    dos_reset();
    GetProfileString("Drives", "Z", "", out, sizeof out);
    EXPECT_STREQ(out, "/");
    EXPECT_EQ(read_file(fresh + "/WIN.INI").rfind("[Drives]\r\nC=", 0), 0u);
}

} // namespace
