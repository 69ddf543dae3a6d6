// The configuration of lmwin: command-line switches, the bare chapter name
// and the settings file.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "docfiles/dfhost.h"
#include "dos/dos.h"
#include "lmwin/app.h"
#include "shell/lmmsg.h"

namespace {

// Drives the start-up configuration code through its globals: switches are scanned from a writable
// tail into app_sw, paths sit in app_paths, and the settings file is held as bytes in app_inf. A
// SwitchCase is one row of the switch table, a tail and the app_sw values it must leave. Since
// these globals outlive a test, the switch and settings tests reset them before acting. The
// SettingsFile fixture maps drive C to a temporary directory, so DOS paths in the code under test
// meet files that the tests write and read directly; the dictionary and network-open tests borrow
// it for that mapping.
struct SwitchCase {
    const char *tail;
    const char *inf, *overflow;
    int16_t font_kb, reserve, ems, h_flag;
    const char *screen;
    uint16_t disk0, hard0;
    int32_t reserve_bytes;
};

// The instantiation prefix puts the table's tests in the suite Cases/Switches, so the plain TESTs
// named Switches below form a suite of their own.
class Switches : public ::testing::TestWithParam<SwitchCase> {};

// Numeric values are clamped as well as read. /E is divided by 16: 1600 gives 100, 100 would give
// 6 and is raised to 9, 64000 would give 4000 and is cut to 2048, and 0 gives -1. /F stays within
// 32 to 168. /A stops at 32 and takes 1000 bytes each from mem_reserve, so /A=40 leaves 48000 -
// 32000 = 16000.
TEST_P(Switches, AreReadAsTheProgramReadsThem) {
    const SwitchCase &c = GetParam();
    app_switches_reset(16);
    char tail[130];
    strncpy(tail, c.tail, sizeof tail - 1);
    // strncpy writes no terminator when the source fills the count, so the last byte is set by
    // hand.
    tail[sizeof tail - 1] = 0;
    app_scan_switches(tail, sizeof tail);
    // Comes after the scan because drives named by /I and /O count too: /I=D:\WORK adds D, turning
    // 0xE000 into 0xF000.
    app_drive_vectors();
    EXPECT_STREQ(app_sw.inf_path, c.inf);
    EXPECT_STREQ(app_sw.overflow_path, c.overflow);
    EXPECT_EQ(app_sw.font_kb, c.font_kb);
    EXPECT_EQ(app_sw.reserve_count, c.reserve);
    EXPECT_EQ(app_sw.ems_request, c.ems);
    EXPECT_EQ(app_sw.h_flag, c.h_flag);
    EXPECT_STREQ(app_sw.screen_driver, c.screen);
    EXPECT_EQ(app_sw.disk_vector[0], c.disk0);
    EXPECT_EQ(app_sw.hard_vector[0], c.hard0);
    EXPECT_EQ(app_sw.mem_reserve, c.reserve_bytes);
}

// Drive vectors: A is the top bit, so A, B, C = 0xE000, C = 0x2000, D = 0x1000.
INSTANTIATE_TEST_SUITE_P(
    Cases, Switches,
    ::testing::Values(SwitchCase{"/E=0", "", "", 0, 0, -1, 0, "EGA", 0xE000, 0x2000, 48000},
                      SwitchCase{"/E=100", "", "", 0, 0, 9, 0, "EGA", 0xE000, 0x2000, 48000},
                      SwitchCase{"/E=64000", "", "", 0, 0, 2048, 0, "EGA", 0xE000, 0x2000, 48000},
                      SwitchCase{"/E=1600", "", "", 0, 0, 100, 0, "EGA", 0xE000, 0x2000, 48000},
                      SwitchCase{"/F=10", "", "", 32, 0, 0, 0, "EGA", 0xE000, 0x2000, 48000},
                      SwitchCase{"/F=500", "", "", 168, 0, 0, 0, "EGA", 0xE000, 0x2000, 48000},
                      SwitchCase{"/I=D:\\WORK", "D:\\WORK\\LMWIN.INF", "D:\\WORK\\OVERFLOW.MEM", 0, 0, 0, 0,
                                 "EGA", 0xF000, 0x3000, 48000},
                      SwitchCase{"/I=D:\\WORK\\ /O=E:\\SWAP\\X.MEM", "D:\\WORK\\LMWIN.INF", "E:\\SWAP\\X.MEM",
                                 0, 0, 0, 0, "EGA", 0xF800, 0x3800, 48000},
                      SwitchCase{"/A=5 /H", "", "", 0, 5, 0, 1, "EGA", 0xE000, 0x2000, 43000},
                      SwitchCase{"/A=40", "", "", 0, 32, 0, 0, "EGA", 0xE000, 0x2000, 16000},
                      SwitchCase{"/S=C:\\DRV\\SCREEN.VGA", "", "", 0, 0, 0, 0, "VGA", 0xE000, 0x2000, 48000},
                      // A letter followed by neither "=" nor a blank is no switch.
                      SwitchCase{"/Fx10 /E5", "", "", 0, 0, 0, 0, "EGA", 0xE000, 0x2000, 48000}),
    [](const ::testing::TestParamInfo<SwitchCase> &i) { return "Tail" + std::to_string(i.index); });

// Both values exceed their path buffers, and each must end at DOS_MAXPATH - 1 characters, which
// leaves room for the terminator. The size passed includes the tail's own null.
TEST(Switches, AValueLongerThanItsBufferIsCutToIt) {
    app_switches_reset(16);
    std::string tail = "/I=C:\\" + std::string(200, 'A') + " /O=C:\\" + std::string(200, 'B') + ".MEM";
    std::vector<char> buffer(tail.begin(), tail.end());
    buffer.push_back(0);
    app_scan_switches(buffer.data(), static_cast<uint32_t>(buffer.size()));
    EXPECT_EQ(strlen(app_sw.inf_path), DOS_MAXPATH - 1u);
    EXPECT_EQ(std::string(app_sw.inf_path, 6), "C:\\AAA");
    EXPECT_EQ(strlen(app_sw.overflow_path), DOS_MAXPATH - 1u);
}

// The switch is the very first character, so there is no blank before it within the tail. Anything
// written one byte ahead of the slash would land in block[0] and change the 'x'.
TEST(Switches, ATailThatStartsWithASwitchWritesNothingBeforeItsBuffer) {
    app_switches_reset(16);
    // The tail sits at the start of a larger block; the byte before it
    // must stay as it was.
    char block[132];
    memset(block, 'x', sizeof block);
    char *tail = block + 1;
    strcpy(tail, "/F=64 REPORT.CHP");
    // 131 is what remains of the 132-byte block after the guard byte.
    app_scan_switches(tail, 131);
    EXPECT_EQ(block[0], 'x');
    EXPECT_EQ(app_sw.font_kb, 64);
    char chapter[DOS_MAXPATH];
    // The name is taken from the same buffer after the scan has worked on it, so the scan must
    // leave the chapter name intact.
    app_chapter_argument(tail, chapter, sizeof chapter);
    EXPECT_STREQ(chapter, "REPORT.CHP");
}

// The default paths have to be filled in first, since only their drive letter is replaced. A
// lower-case letter is raised to upper case, and PATH_ALL keeps its C drive.
TEST(Switches, TheProgramDriveReplacesTheDefaultPathsDrive) {
    cfg_default_paths();
    app_switches_reset(8);
    EXPECT_STREQ(app_sw.screen_driver, "CGA");
    app_set_program_drive('d');
    EXPECT_STREQ(app_paths[PATH_INF], "D:\\MIRVO40\\MIRVOLM\\LMWIN.INF");
    EXPECT_STREQ(app_paths[PATH_PAT_CHP], "D:\\MIRVO40\\MIRVOLM\\TYPESET\\*.CHP");
    EXPECT_STREQ(app_paths[PATH_ALL], "C:\\*.*");
    // Bits count from the low end here, so D is bit 3, whereas in the drive vectors D is 0x1000.
    EXPECT_EQ(app_sw.marked_drives, 1u << 3);
}

// A drive prefix alone, as in D:REPORT.CHP, already counts as a path. Switches around the name are
// copied through unchanged, and a line holding only switches gains nothing.
TEST(ChapterName, ABareNameGetsTheDirectoryAndAPathStaysAsItIs) {
    struct {
        const char *line, *expected;
    } cases[] = {
        {"REPORT.CHP", "C:\\MIRVO\\REPORT.CHP"},
        {"/F=64 report.chp /A=2", "/F=64 C:\\MIRVO\\report.chp /A=2"},
        {"C:\\DOCS\\REPORT.CHP", "C:\\DOCS\\REPORT.CHP"},
        {"D:REPORT.CHP", "D:REPORT.CHP"},
        {"/E=100", "/E=100"},
    };
    for (const auto &c : cases) {
        char out[2048];
        app_complete_chapter(c.line, "C:\\MIRVO", out, sizeof out);
        EXPECT_STREQ(out, c.expected) << c.line;
    }
    // Twelve bytes hold eleven characters and the terminator, so the completed name is cut after
    // "C:\MIRVO\RE".
    char small[12];
    app_complete_chapter("REPORT.CHP", "C:\\MIRVO", small, sizeof small);
    EXPECT_STREQ(small, "C:\\MIRVO\\RE");
}

class SettingsFile : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp replaces the X characters in place, so the template must be a writable array and
        // not a literal.
        char tmpl[] = "/tmp/lmwin_inf_XXXXXX";
        dir_ = mkdtemp(tmpl);
        setenv("MIRVO_WINDIR", dir_.c_str(), 1);
        dos_reset();
        dos_init();
        // Drives count from A = 0, so 2 is C and C:\LMWIN.INF is LMWIN.INF in dir_.
        dos_map_drive(2, dir_.c_str());
        app_switches_reset(16);
        cfg_default_paths();
        // Set after app_switches_reset, which empties the path.
        strcpy(app_sw.inf_path, "C:\\LMWIN.INF");
    }
    void TearDown() override {
        dos_reset();
        std::filesystem::remove_all(dir_);
    }
    // The stream is a temporary that closes at the end of the statement, so the bytes are on disk
    // before the next call reads them.
    void write(const std::vector<uint8_t> &bytes) {
        std::ofstream(dir_ + "/LMWIN.INF", std::ios::binary)
            .write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    std::string dir_;
};

// A nonzero argument to cfg_inf_write makes it write nothing and return 0. Words are stored low
// byte first, so 0x2401 without its 0x2000 bit is saved as 0x01 at offset 4 and 0x04 at offset 5.
TEST_F(SettingsFile, IsWrittenWholeOnlyAfterACleanStart) {
    cfg_inf_defaults();
    inf_set_word(4, 0x2401); // the null-area check bit is never saved
    EXPECT_EQ(cfg_inf_write(1), 0);
    EXPECT_FALSE(std::filesystem::exists(dir_ + "/LMWIN.INF"));
    EXPECT_EQ(cfg_inf_write(0), 1);
    ASSERT_EQ(std::filesystem::file_size(dir_ + "/LMWIN.INF"), 2050u);
    for (const auto &e : std::filesystem::directory_iterator(dir_))
        EXPECT_EQ(e.path().filename().string().find('$'), std::string::npos) << "no temporary file stays";
    std::ifstream in(dir_ + "/LMWIN.INF", std::ios::binary);
    std::vector<char> bytes(2050);
    in.read(bytes.data(), 2050);
    EXPECT_EQ(static_cast<uint8_t>(bytes[4]), 0x01);
    EXPECT_EQ(static_cast<uint8_t>(bytes[5]), 0x04);
    EXPECT_EQ(std::string(bytes.data() + 146), " Mirvo Lumatra ");
}

// The style path field is the 96 bytes from 50 to 145; the read puts a null in the last one,
// leaving 95 characters. The title is replaced whatever the file holds. Device names take 4 bytes
// each from 1370, so "VGA" at 1374 is the second, and its empty neighbours become "EGA".
TEST_F(SettingsFile, IsReadWithItsStringsEndedAndItsDefaultsFilledIn) {
    std::vector<uint8_t> bytes(2050, 0);
    bytes[2] = 0x01;
    std::fill(bytes.begin() + 50, bytes.begin() + 146, 'S'); // a style path with no end
    memcpy(&bytes[146], "Other title", 11);
    memcpy(&bytes[1374], "VGA", 3); // device 1 named, the others empty
    write(bytes);
    EXPECT_EQ(cfg_inf_read(), 2050);
    EXPECT_EQ(app_inf[145], 0);
    EXPECT_EQ(strlen(reinterpret_cast<const char *>(app_inf + 50)), 95u);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(app_inf + 146)), " Mirvo Lumatra ");
    EXPECT_EQ(memcmp(app_inf + 1370, "EGA\0VGA\0EGA", 11), 0);
    EXPECT_EQ(inf_word(2), 0x0101) << "bit 8 is set at every read";
    EXPECT_EQ(inf_word(2034), 2);
    EXPECT_EQ(inf_word(2036), 9);
}

// Keep-backups is one bit of the program options word (offset 4): read
// into the program's flags, seen by the safe save, written back.
TEST_F(SettingsFile, KeepBackupsIsABitOfTheOptionsWord) {
    // Byte 5 is the high half of the word at offset 4, so 0x10 here is bit 0x1000 of that word.
    std::vector<uint8_t> bytes(2050, 0);
    bytes[5] = 0x10;
    write(bytes);
    ASSERT_EQ(cfg_inf_read(), 2050);
    EXPECT_EQ(df_keep_backups_on(), 1);
    df_set_keep_backups(0);
    ASSERT_EQ(cfg_inf_write(0), 1);
    std::ifstream in(dir_ + "/LMWIN.INF", std::ios::binary);
    std::vector<char> back(2050);
    in.read(back.data(), 2050);
    EXPECT_EQ(static_cast<uint8_t>(back[5]) & 0x10, 0);
    // An internal error switches it on, and it is kept.
    app_internal_error(150, nullptr);
    EXPECT_EQ(df_keep_backups_on(), 1);
    ASSERT_EQ(cfg_inf_write(0), 1);
    std::ifstream again(dir_ + "/LMWIN.INF", std::ios::binary);
    again.read(back.data(), 2050);
    EXPECT_EQ(static_cast<uint8_t>(back[5]) & 0x10, 0x10);
    // The flag is global and would otherwise stay on for later tests.
    df_set_keep_backups(0);
}

// The return value is the number of bytes read. Sixteen bytes end well before the fields at 50 and
// 1370, so those must come from the defaults.
TEST_F(SettingsFile, ASixteenByteFileKeepsTheDefaults) {
    std::vector<uint8_t> bytes(16, 0xFF);
    write(bytes);
    EXPECT_EQ(cfg_inf_read(), 16);
    EXPECT_STREQ(reinterpret_cast<const char *>(app_inf + 50), app_paths[PATH_STYLE]);
    EXPECT_EQ(memcmp(app_inf + 1370, "EGA\0EGA\0", 8), 0);
    // No file at all counts as none read.
    std::filesystem::remove(dir_ + "/LMWIN.INF");
    // Must be set before the read, which uses it for the word at 2036; without a request that word
    // becomes 9.
    app_sw.ems_request = 100;
    EXPECT_EQ(cfg_inf_read(), 0);
    EXPECT_EQ(inf_word(2036), 100) << "the /E request fills an unset page setting";
}

} // namespace

#include "shell/lmalert.h"

namespace {

// Words may end in CR LF or LF alone, <233> becomes the single byte 0xE9, and the 0x1A byte ends
// the dictionary, so "ignored" is not counted. Index 0 is the HYPHEXPT list and index 1 the
// HYPHUSER list.
TEST_F(SettingsFile, ExceptionDictionariesAreReadSplitAndSorted) {
    alert_rec_install();
    strcpy(app_paths[PATH_HYPHEXPT], "C:\\HYPHEXPT.DIC");
    strcpy(app_paths[PATH_HYPHUSER], "C:\\HYPHUSER.DIC");
    strcpy(app_paths[PATH_HYPH1], "C:\\*.WH1");
    strcpy(app_paths[PATH_HYPH2], "C:\\*.WH2");
    std::ofstream(dir_ + "/HYPHEXPT.DIC", std::ios::binary) << "zo-ne\r\nhy-phen<233>\r\nal-pha\n\x1A"
                                                               "ignored\r\n";
    std::ofstream(dir_ + "/HYPHUSER.DIC", std::ios::binary) << "Lu-ma-tra\r\n";
    EXPECT_EQ(hyph_init(), 0) << "no hyphenation module in this directory";
    ASSERT_EQ(hyph_exc_count(0), 3);
    EXPECT_STREQ(hyph_exc_word(0, 0), "al-pha");
    EXPECT_STREQ(hyph_exc_word(0, 1), "hy-phen\xE9");
    EXPECT_STREQ(hyph_exc_word(0, 2), "zo-ne");
    ASSERT_EQ(hyph_exc_count(1), 1);
    EXPECT_STREQ(hyph_exc_word(1, 0), "Lu-ma-tra");
    EXPECT_EQ(alert_rec_count_number(14), 1) << "no module was loaded";
    hyph_term();

    // Two dictionaries of 40000 bytes: the second is read up to 12000.
    std::string line = "abcdefghi\r\n"; // 11 bytes a word
    std::string big;
    while (big.size() + line.size() <= 40000)
        big += line;
    // 3636 whole words make 39996 bytes; four 'x' bytes fill the rest.
    big.resize(40000, 'x');
    std::ofstream(dir_ + "/HYPHEXPT.DIC", std::ios::binary) << big;
    std::ofstream(dir_ + "/HYPHUSER.DIC", std::ios::binary) << big;
    // Drops the alert recorded by the first hyph_init, so the count of 1 below belongs to the
    // second alone.
    alert_rec_clear();
    hyph_init();
    // 12000 bytes hold 1090 whole words and 10 bytes of another, giving 1091. The words are all
    // alike, so the count also shows that duplicates are kept.
    EXPECT_EQ(hyph_exc_count(1), 12000 / 11 + 1) << "a partly read last word counts";
    EXPECT_EQ(alert_rec_count_number(14), 1);
    hyph_term();
    alert_set_sink(nullptr);
}

} // namespace

#include "win/clock.h"

namespace {

// os_open_retry returns a handle above 0, or 0 on failure. Only a name that exists but can't be
// opened goes through the wait, and the recorder's answer 2 then ends it after a single question.
TEST_F(SettingsFile, OpeningInNetworkModeRetriesForTenSecondsThenAsks) {
    alert_rec_install(2); // message 1201 is answered with "give up"
    net_mode = 1;
    net_sharing = 2;
    std::ofstream(dir_ + "/SHARED.CHP") << "x";
    int h = os_open_retry("C:\\SHARED.CHP", DOS_OPEN_READ);
    EXPECT_GT(h, 0);
    dos_close(h);
    EXPECT_EQ(net_sharing, 2) << "the exclusive open was granted";
    EXPECT_EQ(os_open_retry("C:\\NOSUCH.CHP", DOS_OPEN_READ), 0);
    EXPECT_EQ(alert_rec_count(), 0) << "a missing file is not waited for";
    // A name that exists but cannot be opened as a file stands for a file
    // another user holds.
    std::filesystem::create_directories(dir_ + "/HELD.CHP");
    uint32_t start = win_clock_ms();
    EXPECT_EQ(os_open_retry("C:\\HELD.CHP", DOS_OPEN_READ), 0);
    uint32_t waited = win_clock_ms() - start;
    EXPECT_GE(waited, 10000u);
    EXPECT_LT(waited, 11000u);
    EXPECT_EQ(alert_rec_count_number(1201), 1);
    // Network mode and the alert sink are global, so both are put back for the tests that follow.
    net_mode = 0;
    alert_set_sink(nullptr);
}

} // namespace
