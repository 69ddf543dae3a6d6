// Create-new, commit, the replacing rename, second names, sharing modes
// between handles and between processes, and the fault hook.
#include "dos/dos.h"

#include <gtest/gtest.h>

#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::string slurp(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Each test works on its own temporary folder: d is the folder behind drive D:, and tmp holds it
// together with a private Windows directory. Checks on d with plain file calls therefore see what
// the DOS calls really left on disk.
class DosSaveTest : public ::testing::Test {
  protected:
    std::string tmp, d;
    void SetUp() override {
        char tmpl[] = "/tmp/dossave.XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        tmp = tmpl;
        d = tmp + "/d";
        mkdir(d.c_str(), 0777);
        mkdir((tmp + "/win").c_str(), 0777);
        std::ofstream(tmp + "/win/WIN.INI") << "[Drives]\r\nD=" << d << "\r\n";
        // The variable and WIN.INI must be in place before dos_init, or the paths on D: would not
        // lead to d. The reset first drops what an earlier test set up.
        setenv("MIRVO_WINDIR", (tmp + "/win").c_str(), 1);
        dos_reset();
        dos_init();
        dos_set_fault_hook(nullptr, nullptr);
    }
    void TearDown() override {
        // The hook's context can be a local of the test body, which is gone by now, so the hook is
        // cleared before the next DOS call.
        dos_set_fault_hook(nullptr, nullptr);
        dos_reset();
        std::string cmd = "rm -rf '" + tmp + "'";
        ASSERT_EQ(system(cmd.c_str()), 0);
    }
    void put(const char *name, const std::string &bytes) {
        std::ofstream(d + "/" + name, std::ios::binary) << bytes;
    }
    // Answers just the error code; the tests judge the bytes by reading the file back with slurp.
    int write_all(int h, const std::string &s) {
        uint32_t done = 0;
        return dos_write(h, s.data(), (uint32_t)s.size(), &done);
    }
};

TEST_F(DosSaveTest, CreateNewRefusesAnExistingFileAndLeavesItAlone) {
    int h = 0;
    ASSERT_EQ(dos_create_new("D:\\NEW.TXT", 0, &h), DOSERR_NONE);
    EXPECT_GE(h, DOS_FIRST_HANDLE);
    EXPECT_EQ(write_all(h, "abc"), DOSERR_NONE);
    EXPECT_EQ(dos_commit(h), DOSERR_NONE);
    EXPECT_EQ(dos_close(h), DOSERR_NONE);
    int h2 = 0;
    // The lower-case name must meet the file created in upper case, and the refusal must leave h2
    // at 0.
    EXPECT_EQ(dos_create_new("D:\\new.txt", 0, &h2), DOSERR_FILE_EXISTS);
    EXPECT_EQ(h2, 0);
    EXPECT_EQ(slurp(d + "/NEW.TXT"), "abc");
    // h was closed above, so a commit through it must be refused.
    EXPECT_EQ(dos_commit(h), DOSERR_INVALID_HANDLE);
}

TEST_F(DosSaveTest, ReplaceAndLinkKeepOneWholeFileUnderEachName) {
    put("A.CHP", "old");
    put("A.$$$", "new");
    // The link is a second name for the same file. After the replace A.CHP names the new file,
    // while A.$HP still reaches the old bytes.
    ASSERT_EQ(dos_link("D:\\A.CHP", "D:\\A.$HP"), DOSERR_NONE);
    EXPECT_EQ(dos_link("D:\\A.CHP", "D:\\A.$HP"), DOSERR_FILE_EXISTS);
    ASSERT_EQ(dos_replace("D:\\A.$$$", "D:\\A.CHP"), DOSERR_NONE);
    EXPECT_EQ(slurp(d + "/A.CHP"), "new");
    EXPECT_EQ(slurp(d + "/A.$HP"), "old");
    struct stat st;
    EXPECT_NE(stat((d + "/A.$$$").c_str(), &st), 0);
    // A missing source, or a folder in the way, changes nothing.
    EXPECT_EQ(dos_replace("D:\\GONE.$$$", "D:\\A.CHP"), DOSERR_FILE_NOT_FOUND);
    mkdir((d + "/SUB").c_str(), 0777);
    put("B.$$$", "b");
    EXPECT_EQ(dos_replace("D:\\B.$$$", "D:\\SUB"), DOSERR_ACCESS_DENIED);
    EXPECT_EQ(slurp(d + "/A.CHP"), "new");
}

// The sharing table: a first open, then a second; whether the second is
// refused with error 32.
TEST_F(DosSaveTest, SharingModesBetweenHandlesFollowTheDosTable) {
    // The check works both ways. A first open that denies writing refuses a second that writes,
    // and a second open that denies writing is refused when the first can already write.
    struct Case {
        int first, second;
        bool refused;
    } cases[] = {
        {DOS_OPEN_READ | DOS_SHARE_DENY_WRITE, DOS_OPEN_READ, false},
        {DOS_OPEN_READ | DOS_SHARE_DENY_WRITE, DOS_OPEN_READWRITE, true},
        {DOS_OPEN_READ | DOS_SHARE_DENY_ALL, DOS_OPEN_READ, true},
        {DOS_OPEN_READ | DOS_SHARE_DENY_READ, DOS_OPEN_WRITE, false},
        {DOS_OPEN_READ | DOS_SHARE_DENY_READ, DOS_OPEN_READ, true},
        {DOS_OPEN_READWRITE, DOS_OPEN_READ | DOS_SHARE_DENY_WRITE, true},
        {DOS_OPEN_READ, DOS_OPEN_READ | DOS_SHARE_DENY_WRITE, false},
        {DOS_OPEN_READ | DOS_SHARE_DENY_NONE, DOS_OPEN_READWRITE | DOS_SHARE_DENY_NONE, false},
    };
    put("S.CHP", "x");
    for (const Case &c : cases) {
        int a = 0, b = 0;
        ASSERT_EQ(dos_open("D:\\S.CHP", c.first, &a), DOSERR_NONE);
        int err = dos_open("D:\\S.CHP", c.second, &b);
        EXPECT_EQ(err, c.refused ? DOSERR_SHARING_VIOLATION : DOSERR_NONE)
            << std::hex << c.first << " " << c.second;
        if (err == DOSERR_NONE)
            dos_close(b);
        dos_close(a);
        // Once closed, the file opens in any mode.
        ASSERT_EQ(dos_open("D:\\S.CHP", c.second, &b), DOSERR_NONE);
        dos_close(b);
    }
}

TEST_F(DosSaveTest, SharingHoldsAgainstAnotherProcess) {
    put("S.CHP", "x");
    int a = 0;
    ASSERT_EQ(dos_open("D:\\S.CHP", DOS_OPEN_READWRITE | DOS_SHARE_DENY_WRITE, &a), DOSERR_NONE);
    // The child drops the DOS state copied by fork and starts anew, so the refusal has to come
    // from the file the parent holds open.
    pid_t pid = fork();
    if (pid == 0) {
        dos_reset();
        dos_init();
        int h = 0;
        int w = dos_open("D:\\S.CHP", DOS_OPEN_WRITE, &h);
        int r = dos_open("D:\\S.CHP", DOS_OPEN_READ, &h);
        // _exit leaves without running the test framework's cleanup in the child. Code 0 means
        // writing was refused and reading allowed.
        _exit(w == DOSERR_SHARING_VIOLATION && r == DOSERR_NONE ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    dos_close(a);
}

TEST_F(DosSaveTest, TheFaultHookFailsTheChosenCall) {
    // The hook compares the kind first, so calls of other kinds do not advance seen. With
    // {DOS_FAULT_WRITE, 2, 0} the first write makes seen 1 and passes, the second makes it 2 and
    // fails, and the third makes it 3 and passes.
    struct Counter {
        int kind, at, seen;
    } counter{DOS_FAULT_WRITE, 2, 0};
    dos_set_fault_hook(
        [](int kind, void *ctx) {
            Counter *c = static_cast<Counter *>(ctx);
            return kind == c->kind && ++c->seen == c->at ? 1 : 0;
        },
        &counter);
    int h = 0;
    ASSERT_EQ(dos_create_new("D:\\F.TXT", 0, &h), DOSERR_NONE);
    EXPECT_EQ(write_all(h, "one"), DOSERR_NONE);
    EXPECT_EQ(write_all(h, "two"), DOSERR_GENERAL_FAILURE);
    EXPECT_EQ(write_all(h, "three"), DOSERR_NONE);
    // The hook keeps a pointer to counter, so new values with seen back at 0 arm it again without
    // another registration.
    counter = {DOS_FAULT_COMMIT, 1, 0};
    EXPECT_EQ(dos_commit(h), DOSERR_GENERAL_FAILURE);
    dos_close(h);
    counter = {DOS_FAULT_RENAME, 1, 0};
    EXPECT_EQ(dos_replace("D:\\F.TXT", "D:\\G.TXT"), DOSERR_GENERAL_FAILURE);
    // The failed write added no bytes, and the failed rename left the source under its old name.
    EXPECT_EQ(slurp(d + "/F.TXT"), "onethree");
}

TEST_F(DosSaveTest, TheEnvironmentKillsAtTheNthWrite) {
    pid_t pid = fork();
    if (pid == 0) {
        dos_set_fault_hook(nullptr, nullptr);
        // Set after the fork, the variable reaches the child alone and the test runner lives on.
        setenv("MIRVO_DOS_KILL", "write:3", 1);
        int h = 0;
        if (dos_create_new("D:\\K.TXT", 0, &h) != DOSERR_NONE)
            _exit(2);
        for (int i = 0; i < 5; i++)
            write_all(h, "x");
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // WTERMSIG has a meaning only for a child ended by a signal, hence the assert before it.
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGKILL);
    // The kill comes before the third write reaches the file, so two of the five are there.
    EXPECT_EQ(slurp(d + "/K.TXT"), "xx");
}

} // namespace
