// The safe save: the target holds the old or the new file whole, a failure
// at any call keeps the old one (message 17), backups are the old file
// under its "$" name, and saves nest.
#include <gtest/gtest.h>

#include "docfiles/dfhost.h"

#include "docfiles/safesave.h"
#include "dosfix.h"
#include "hostdouble.h"
#include <csignal>
#include <sys/resource.h>

namespace {

class SafeSave : public ::testing::Test {
  protected:
    DosFolder dir;
    HostDouble host;
    void TearDown() override { dos_set_fault_hook(nullptr, nullptr); }

    int save(const char *name, const std::string &bytes) {
        int h = file_open_checked(name, 0);
        if (h < 0)
            return 0;
        df_write(h, bytes.data(), (uint32_t)bytes.size());
        return file_close_checked(h);
    }
    std::string get(const char *name) {
        std::vector<uint8_t> b = dir.get(name);
        return std::string(b.begin(), b.end());
    }
    // Names in D: other than the ones given.
    std::vector<std::string> others(std::initializer_list<const char *> known) {
        std::vector<std::string> out;
        DOSFIND f;
        for (int e = dos_find_first("D:\\*.*", 0, &f); e == 0; e = dos_find_next(&f)) {
            bool k = false;
            for (const char *n : known)
                k = k || std::string(n) == f.name;
            if (!k)
                out.push_back(f.name);
        }
        return out;
    }
};

struct FailAt {
    int kind, at, seen;
};

int fail_hook(int kind, void *ctx) {
    FailAt *f = static_cast<FailAt *>(ctx);
    return kind == f->kind && ++f->seen == f->at;
}

TEST_F(SafeSave, ANewFileAndAReplacedOneLeaveNoTemporaryOrBackup) {
    int created = 0;
    int h = file_open_created("D:\\A.CHP", 0, &created);
    ASSERT_GE(h, DOS_FIRST_HANDLE);
    EXPECT_EQ(created, 1);
    EXPECT_STREQ(safe_save_target(h), "D:\\A.CHP");
    EXPECT_FALSE(dir.exists("A.CHP")) << "the target appears only when the file is whole";
    df_write(h, "one", 3);
    ASSERT_EQ(file_close_checked(h), 1);
    EXPECT_EQ(get("A.CHP"), "one");
    ASSERT_EQ(save("D:\\A.CHP", "two"), 1);
    EXPECT_EQ(get("A.CHP"), "two");
    EXPECT_TRUE(others({"A.CHP"}).empty());
    EXPECT_EQ(safe_save_pending(), 0);
    EXPECT_TRUE(host.shown.empty());
}

TEST_F(SafeSave, KeepingBackupsLeavesTheOldFileUnderItsDollarName) {
    dir.put("A.CHP", {'o', 'l', 'd'});
    df_set_keep_backups(1);
    ASSERT_EQ(save("D:\\A.CHP", "new"), 1);
    EXPECT_EQ(get("A.CHP"), "new");
    EXPECT_EQ(get("A.$HP"), "old");
    ASSERT_EQ(save("D:\\A.CHP", "newer"), 1);
    EXPECT_EQ(get("A.$HP"), "new");
    df_set_keep_backups(0);
    ASSERT_EQ(save("D:\\NOEXT", "x"), 1);
    df_set_keep_backups(1);
    ASSERT_EQ(save("D:\\NOEXT", "y"), 1);
    EXPECT_EQ(get("NOEXT.$"), "x");
}

// A failure at the write, the commit or the rename: message 17, the old
// file as it was, no temporary left.
TEST_F(SafeSave, AFailureAtAnyCallKeepsTheOldFile) {
    const int kinds[] = {DOS_FAULT_WRITE, DOS_FAULT_COMMIT, DOS_FAULT_RENAME};
    for (int kind : kinds) {
        SCOPED_TRACE(kind);
        dir.put("A.CHP", {'o', 'l', 'd'});
        host.shown.clear();
        FailAt fail{kind, 1, 0};
        dos_set_fault_hook(fail_hook, &fail);
        EXPECT_EQ(save("D:\\A.CHP", "new"), 0);
        dos_set_fault_hook(nullptr, nullptr);
        EXPECT_EQ(get("A.CHP"), "old");
        ASSERT_EQ(host.shown.size(), 1u);
        EXPECT_EQ(host.shown[0], MSG_NOT_SAVED);
        EXPECT_EQ(host.args[0], "D:\\A.CHP");
        EXPECT_EQ(file_error, 1);
        EXPECT_TRUE(others({"A.CHP"}).empty());
    }
}

// A full disk: the write takes what fits and the save fails.
TEST_F(SafeSave, AFullDiskKeepsTheOldFile) {
    dir.put("A.CHP", {'o', 'l', 'd'});
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit old, small;
    getrlimit(RLIMIT_FSIZE, &old);
    small = old;
    small.rlim_cur = 100;
    setrlimit(RLIMIT_FSIZE, &small);
    int saved = save("D:\\A.CHP", std::string(1000, 'n'));
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, SIG_DFL);
    EXPECT_EQ(saved, 0);
    EXPECT_EQ(get("A.CHP"), "old");
    EXPECT_EQ(host.shown.back(), MSG_NOT_SAVED);
}

// A save inside another: each ends by its own handle, and a failed inner
// save leaves the outer one to succeed or fail by its own writes.
TEST_F(SafeSave, SavesNest) {
    dir.put("A.CIF", {'o', 'l', 'd'});
    int outer = file_open_checked("D:\\A.CHP", 0);
    ASSERT_GE(outer, 0);
    df_write(outer, "chapter", 7);
    FailAt fail{DOS_FAULT_WRITE, 1, 0};
    dos_set_fault_hook(fail_hook, &fail);
    EXPECT_EQ(save("D:\\A.CIF", "info"), 0);
    dos_set_fault_hook(nullptr, nullptr);
    ASSERT_EQ(save("D:\\A.LGR", "graphics"), 1);
    EXPECT_EQ(safe_save_pending(), 1);
    EXPECT_EQ(file_close_checked(outer), 1);
    EXPECT_EQ(get("A.CHP"), "chapter");
    EXPECT_EQ(get("A.CIF"), "old");
    EXPECT_EQ(get("A.LGR"), "graphics");
}

TEST_F(SafeSave, AReadOnlyTargetOrABackupNameHeldByAFolderRefusesTheSave) {
    dir.put("R.CHP", {'r'});
    ASSERT_EQ(dos_set_attributes("D:\\R.CHP", DOS_ATTR_READONLY), 0);
    EXPECT_EQ(file_open_checked("D:\\R.CHP", 0), -1);
    EXPECT_EQ(host.shown.back(), MSG_NOT_SAVED);
    dir.put("B.CHP", {'b'});
    mkdir((dir.tmp + "/d/B.$HP").c_str(), 0777);
    df_set_keep_backups(1);
    EXPECT_EQ(save("D:\\B.CHP", "new"), 0);
    EXPECT_EQ(get("B.CHP"), "b");
}

TEST_F(SafeSave, OpeningAMissingFileForReadingCanCreateIt) {
    int created = 0;
    int h = file_open_created("D:\\NEW.TXT", 1, &created);
    ASSERT_GE(h, DOS_FIRST_HANDLE);
    EXPECT_EQ(created, 1);
    EXPECT_EQ(file_close_checked(h), 1);
    EXPECT_TRUE(dir.exists("NEW.TXT"));
    EXPECT_EQ(file_open_checked("D:\\GONE.TXT", 1), -1);
}

} // namespace
