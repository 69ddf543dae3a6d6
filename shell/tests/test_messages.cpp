// LMWIN.STR as the build makes it, the reader's limits, numbered alerts and
// internal errors.
#include "mem_fixture.h"

#include "dos/dos.h"

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Runs the message builder as a separate program and gives its exit code. 127 means it could not
// be started and -1 that it did not exit normally; neither can be taken for the 0 or 1 the tests
// expect.
int run_strbuild(const std::string &src, const std::string &out) {
    pid_t pid = fork();
    if (pid == 0) {
        int devnull = open("/dev/null", O_WRONLY);
        if (devnull >= 0)
            dup2(devnull, 2);
        // The arguments are the source and then the output. Error text goes to /dev/null, because
        // most cases fail on purpose.
        execl(STRBUILD_EXE, STRBUILD_EXE, src.c_str(), out.c_str(), (char *)nullptr);
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void write_file(const std::string &path, const std::string &text) {
    std::ofstream f(path, std::ios::binary);
    f << text;
}

// A file that cannot be opened gives an empty vector, so callers check the size before they index
// into it.
std::vector<uint8_t> read_file(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

class Messages : public ::testing::Test {
  protected:
    // The folder must be set up before the message file is opened. Flags and the once mask are
    // global and would otherwise carry over from an earlier test.
    void SetUp() override {
        shell_dos_up(dir_);
        alert_rec_install();
        g_shell_flags = LMSHELLFLAGS{};
        g_once_mask = 0;
        ASSERT_EQ(msg_file_open(DIST_STR), 1);
    }
    void TearDown() override {
        msg_file_close();
        // The recorder is installed globally and must not outlive the test.
        alert_set_sink(nullptr);
        dos_reset();
    }
    TempDir dir_;
};

TEST_F(Messages, BuiltFileAnswersByNumber) {
    struct {
        int n;
        const char *text;
    } cases[] = {
        {0, "Mirvo Lumatra"},
        {163, "The operation was cancelled."},
        {62, "Internal error %s.\nBackups of the chapter will be kept."},
        {1000, "Mirvo Lumatra"},
        {1198, "Memory is full.\nSave your work and close some chapters."},
        {2000, "Mirvo Lumatra"},
        {2001, "Press F1 for help."},
        {164, ""},
        {999, ""},
        {1213, ""},
        {1999, ""},
        {2002, ""},
        {40000, ""},
        {-1, ""},
        {4, ""}, // no text of that number in the source
    };
    for (const auto &c : cases)
        EXPECT_STREQ(msg_text(c.n), c.text) << c.n;
    const char *coll = msg_text(1212);
    // A length of 256 also proves that no weight is 0, which would end the text early.
    ASSERT_EQ(strlen(coll), 256u) << "the last resident text: one weight per character code";
    // Lower case weighs the same as upper case.
    EXPECT_EQ((uint8_t)coll['a'], 'A');
    EXPECT_EQ((uint8_t)coll[255], 255);
    EXPECT_EQ(strncmp(msg_text(1171), "Body Text|", 10), 0);
}

TEST_F(Messages, FileLayout) {
    std::vector<uint8_t> f = read_file(dist_file("LMWIN.STR"));
    ASSERT_GT(f.size(), 1000u);
    // Numbers in the file are little-endian, low byte first.
    auto w16 = [&](size_t at) { return (uint32_t)(f[at] | (f[at + 1] << 8)); };
    auto w32 = [&](size_t at) { return w16(at) | (w16(at + 2) << 16); };
    uint32_t a = w32(0), b = w32(4);
    // The first two 32-bit values are the lengths of the two parts in front of the index, so their
    // sum is where the index starts.
    uint32_t index = a + b;
    ASSERT_LE(index + 756, f.size());
    // The index has 378 words: one leading word, then messages 0 to 163 at bytes 2 to 328, then
    // 1000 to 1212 at bytes 330 to 754. That makes 756 bytes, and its offsets count from the start
    // of the index.
    uint32_t base = w16(index + 330);
    EXPECT_STREQ((const char *)&f[index + base], "Mirvo Lumatra") << "message 1000 opens the resident block";
    EXPECT_STREQ((const char *)&f[index + w16(index + 2 + 2 * 163)], "The operation was cancelled.");
    EXPECT_STREQ((const char *)&f[w16(10)], "Mirvo Lumatra") << "offset 10 gives message 2000";
    EXPECT_STREQ((const char *)&f[a + w16(a + 2)], "Press F1 for help.");
    uint32_t last = index + w16(index + 330 + 2 * 212);
    // 256 characters and the terminator.
    EXPECT_EQ(last + 257, f.size()) << "message 1212 ends the file";
}

TEST_F(Messages, ReaderStaysInsideAFileWithBadOffsets) {
    // A file whose index points past its end and whose texts have no end.
    std::vector<uint8_t> f(12 + 2 + 756 + 600, 'x');
    auto put16 = [&](size_t at, uint32_t v) {
        f[at] = (uint8_t)v;
        f[at + 1] = (uint8_t)(v >> 8);
    };
    f[0] = 12, f[1] = f[2] = f[3] = 0;
    f[4] = 2, f[5] = f[6] = f[7] = 0;
    put16(10, 60000);
    put16(12, 50000);
    for (int i = 0; i < 378; i++)
        put16(14 + 2 * i, 0xFFF0);
    put16(14 + 2, 756);       // message 0: text without a terminator up to the end
    put16(14 + 330, 756 + 8); // resident block starts here
    put16(14 + 332, 756 + 9); // message 1001
    std::string path = dir_.file("BAD.STR");
    write_file(path, std::string(f.begin(), f.end()));
    ASSERT_EQ(msg_file_open(dir_.dos("BAD.STR").c_str()), 1);
    // 600 characters follow, but the read stops at 511 and adds a terminator.
    EXPECT_EQ(strlen(msg_text(0)), 511u) << "a text read is terminated";
    EXPECT_STREQ(msg_text(5), "") << "an offset past the end";
    // Message 1001 starts 9 bytes into the text area, so 591 characters remain. Resident texts are
    // not cut at 511.
    EXPECT_EQ(strlen(msg_text(1001)), 600u - 9) << "resident texts end with the file";
    EXPECT_STREQ(msg_text(1002), "");
    EXPECT_STREQ(msg_text(2000), "");
    EXPECT_STREQ(msg_text(2001), "");
    // Truncated files are refused.
    write_file(path, std::string(f.begin(), f.begin() + 400));
    EXPECT_EQ(msg_file_open(dir_.dos("BAD.STR").c_str()), 0);
    // The failed open also drops the resident texts of the file that was open before.
    EXPECT_STREQ(msg_text(1000), "");
    EXPECT_EQ(msg_file_open(dir_.dos("NONE.STR").c_str()), 0);
}

TEST_F(Messages, FileGoneAfterOpeningGivesEmptyTexts) {
    std::string path = dir_.file("LMWIN.STR");
    std::vector<uint8_t> f = read_file(dist_file("LMWIN.STR"));
    // Works on a copy, since the file is deleted below.
    write_file(path, std::string(f.begin(), f.end()));
    ASSERT_EQ(msg_file_open(dir_.dos("LMWIN.STR").c_str()), 1);
    // Reads one text successfully first, so that a stale buffer would show up in the check for
    // 163.
    EXPECT_STREQ(msg_text(0), "Mirvo Lumatra");
    unlink(path.c_str());
    // A file held open could still be read after unlink. The empty answer shows that these texts
    // are fetched by opening the file again.
    EXPECT_STREQ(msg_text(163), "") << "not the previous text";
    EXPECT_STREQ(msg_text(1000), "Mirvo Lumatra") << "resident texts stay";
}

TEST_F(Messages, BuilderChecksItsSource) {
    struct {
        const char *source;
        int code;
    } cases[] = {
        {"0 zero\n163 last\n1000 first\n1212 end\n2000 far\n2003 gap\n", 0},
        {"# only a comment\n\n", 0},
        {"5 one\n5 two\n", 1},
        {"500 nowhere\n", 1},
        {"1213 nowhere\n", 1},
        {"abc text\n", 1},
        {"7 bad \\q escape\n", 1},
        {"7 zero \\x00 inside\n", 1},
    };
    for (const auto &c : cases) {
        std::string src = dir_.file("m.txt"), out = dir_.file("M.STR");
        write_file(src, c.source);
        // Removes the output of the case before, so that a file found afterwards was made by this
        // run.
        unlink(out.c_str());
        EXPECT_EQ(run_strbuild(src, out), c.code) << c.source;
        EXPECT_EQ(access(out.c_str(), F_OK) == 0, c.code == 0) << "no file is left after an error";
    }
    {
        // A source that cannot be read (here a folder) is an error, not an
        // empty message file.
        std::string folder = dir_.file("src.d"), out = dir_.file("M.STR");
        ASSERT_EQ(mkdir(folder.c_str(), 0777), 0);
        unlink(out.c_str());
        EXPECT_EQ(run_strbuild(folder, out), 1);
        EXPECT_NE(access(out.c_str(), F_OK), 0);
    }
    std::string src = dir_.file("m.txt"), out = dir_.file("M.STR");
    // The doubled backslashes reach the builder as escapes it must translate itself: \t to a tab
    // and \x8E to one byte.
    write_file(src, "0 zero\n7 tab\\there\\x8E\n1000 first\n1212 end\n2000 far\n2003 gap\n");
    ASSERT_EQ(run_strbuild(src, out), 0);
    ASSERT_EQ(msg_file_open(dir_.dos("M.STR").c_str()), 1);
    EXPECT_STREQ(msg_text(7), "tab\there\x8E");
    EXPECT_STREQ(msg_text(2003), "gap");
    EXPECT_STREQ(msg_text(2001), "") << "a gap answers an empty text";
    EXPECT_STREQ(msg_text(2004), "");
    EXPECT_STREQ(msg_text(1212), "end");
    EXPECT_STREQ(msg_text(1100), "");
}

TEST_F(Messages, InternalErrorsAndAlerts) {
    // Without a text the number is shown with four digits, 150 as 0150. A given text takes its
    // place.
    app_internal_error(150, nullptr);
    ASSERT_EQ(alert_rec_count(), 1);
    EXPECT_STREQ(alert_rec_get(0)->text, "Internal error 0150.\nBackups of the chapter will be kept.");
    EXPECT_TRUE(g_shell_flags.program_flags & PFLAG_KEEP_BACKUPS);
    alert_rec_clear();
    app_internal_error(0, "Zero Stomp");
    EXPECT_STREQ(alert_rec_get(0)->text, "Internal error Zero Stomp.\nBackups of the chapter will be kept.");
    alert_rec_clear();
    g_shell_flags.program_flags = 0;
    struct {
        int code, msg;
        uint16_t bit;
    } special[] = {{9, 1198, ONCE_FAR_MEM}, {90, 1197, ONCE_FAR_MEM}, {900, 1196, ONCE_SWAP_IO}};
    // These codes show a memory or file message instead of the internal error text. The bit in the
    // once mask is set, but does not silence the second call.
    for (const auto &c : special) {
        g_once_mask = 0;
        EXPECT_EQ(app_internal_error(c.code, nullptr), 0);
        EXPECT_EQ(app_internal_error(c.code, nullptr), 0);
        EXPECT_EQ(alert_rec_count_number(c.msg), 2) << "shown every time";
        EXPECT_EQ(g_once_mask, c.bit);
    }
    EXPECT_EQ(g_shell_flags.program_flags, 0) << "these do not switch on backups";
}

TEST_F(Messages, AlertsDuringAutomationAndOnce) {
    // The recorder answers 2 for an alert that is shown. During an automation call the answer is 1
    // and the recorder sees nothing, so the two cases can be told apart.
    alert_rec_install(2);
    EXPECT_EQ(alert_msg(1, 1), 2);
    g_shell_flags.automation_call = 1;
    EXPECT_EQ(alert_msg(3, 1), 1);
    EXPECT_EQ(alert_msg_s(3, 17, "X"), 1);
    EXPECT_EQ(alert_rec_count(), 1) << "nothing is shown during an automation call";
    g_shell_flags.automation_call = 0;
    alert_msg_s(1, 17, "C:\\DOCS\\A.CHP");
    EXPECT_STREQ(alert_rec_get(1)->text,
                 "The file C:\\DOCS\\A.CHP could not be saved.\nThe previous version has been restored.");
    alert_rec_clear();
    // The first argument switches on the once behaviour and 8 is the bit remembered in the mask.
    // The second call finds the bit set and stays silent.
    alert_once(1, 8, 1138);
    alert_once(1, 8, 1138);
    EXPECT_EQ(alert_rec_count_number(1138), 1);
    alert_once(0, 8, 1138);
    EXPECT_EQ(alert_rec_count_number(1138), 2) << "without the flag it always shows";
    // With the mask cleared, only the program flag can suppress the alert. The bit must be set all
    // the same.
    g_once_mask = 0;
    g_shell_flags.program_flags = PFLAG_NO_REPEATED_WARNINGS;
    alert_once_1199();
    EXPECT_EQ(alert_rec_count_number(1199), 0);
    EXPECT_TRUE(g_once_mask & ONCE_RECORDS);
}

TEST_F(Messages, MissingStringAlert) {
    char buf[8];
    // Filled with 'z' so that a missing terminator would show. Eight bytes leave room for seven
    // '#' and the terminator.
    memset(buf, 'z', sizeof buf);
    msg_missing_string_alert(buf, sizeof buf, 1920);
    EXPECT_STREQ(buf, "#######") << "fills the buffer and no more";
    ASSERT_EQ(alert_rec_count(), 1);
    const ALERTREC *r = alert_rec_get(0);
    EXPECT_EQ(r->kind, 1);
    EXPECT_STREQ(r->title, "");
    EXPECT_STREQ(
        r->text,
        "LM was unable to find the needed resource string.\nPlease exit Lumatra immediately.\nString "
        "Resource #1920");
}

} // namespace
