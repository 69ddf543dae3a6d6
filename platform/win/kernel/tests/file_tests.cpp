// KERNEL file calls over the DOS layer.
#include "kernel_fixture.h"
#include "win/kernel.h"

#include <cstring>

namespace {

TEST_F(KernelTest, HandleCallsReadWriteAndSeek) {
    HFILE f = _lcreat("NOTES.TXT", 0);
    ASSERT_NE(f, HFILE_ERROR);
    EXPECT_GE(f, 5);
    EXPECT_EQ(_lwrite(f, "abcdef", 6), 6u);
    EXPECT_EQ(_llseek(f, 2, 0), 2);
    EXPECT_EQ(_lwrite(f, "", 0), 0u); // truncates here
    EXPECT_EQ(_llseek(f, 0, 2), 2);
    EXPECT_EQ(_llseek(f, -1, 1), 1);
    char buf[8] = {};
    EXPECT_EQ(_lread(f, buf, sizeof buf), 1u);
    EXPECT_STREQ(buf, "b");
    EXPECT_EQ(_llseek(f, -5, 1), HFILE_ERROR);
    EXPECT_EQ(_lclose(f), 0);
    EXPECT_EQ(_lclose(f), HFILE_ERROR);
    EXPECT_EQ(_lread(f, buf, 1), (UINT)HFILE_ERROR);
    EXPECT_EQ(read_file(d + "/NOTES.TXT"), "ab");

    f = _lopen("notes.txt", READ);
    ASSERT_NE(f, HFILE_ERROR);
    EXPECT_EQ(_lwrite(f, "x", 1), (UINT)HFILE_ERROR);
    _lclose(f);
    EXPECT_EQ(_lopen("MISSING.TXT", READ), HFILE_ERROR);

    f = _lopen("Z:\\DEV\\FULL", WRITE);
    ASSERT_NE(f, HFILE_ERROR);
    EXPECT_EQ(_lwrite(f, "x", 1), (UINT)HFILE_ERROR);
    _lclose(f);
}

TEST_F(KernelTest, OpenFileModes) {
    OFSTRUCT of;
    memset(&of, 0x55, sizeof of);
    EXPECT_EQ(OpenFile("sub\\..\\new.txt", &of, OF_PARSE), 0);
    EXPECT_EQ(of.cBytes, sizeof(OFSTRUCT));
    EXPECT_STREQ(of.szPathName, "D:\\NEW.TXT");

    HFILE f = OpenFile("new.txt", &of, OF_CREATE | OF_WRITE);
    ASSERT_NE(f, HFILE_ERROR);
    EXPECT_EQ(_lwrite(f, "data", 4), 4u);
    _lclose(f);
    EXPECT_EQ(read_file(d + "/new.txt"), "data");

    // OF_EXIST opens and closes again; the handle it answers is closed.
    f = OpenFile("NEW.TXT", &of, OF_EXIST);
    ASSERT_NE(f, HFILE_ERROR);
    EXPECT_EQ(_lclose(f), HFILE_ERROR);

    // OF_REOPEN uses the name in the structure; OF_VERIFY refuses a file
    // whose date and time changed.
    f = OpenFile(nullptr, &of, OF_REOPEN | OF_VERIFY | OF_READ);
    ASSERT_NE(f, HFILE_ERROR);
    _lclose(f);
    struct timespec ts[2] = {{0, UTIME_OMIT}, {1000000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, (d + "/new.txt").c_str(), ts, 0), 0);
    EXPECT_EQ(OpenFile(nullptr, &of, OF_REOPEN | OF_VERIFY | OF_READ), HFILE_ERROR);

    EXPECT_EQ(OpenFile("missing.txt", &of, OF_READ), HFILE_ERROR);
    EXPECT_EQ(of.nErrCode, DOSERR_FILE_NOT_FOUND);
    EXPECT_EQ(OpenFile("nodir\\x.txt", &of, OF_CREATE), HFILE_ERROR);
    EXPECT_EQ(of.nErrCode, DOSERR_PATH_NOT_FOUND);

    EXPECT_EQ(OpenFile("NEW.TXT", &of, OF_DELETE), 1);
    EXPECT_NE(access((d + "/new.txt").c_str(), F_OK), 0);
    EXPECT_EQ(OpenFile("NEW.TXT", &of, OF_DELETE), HFILE_ERROR);

    // A bare name that is not in the current directory is looked for in the
    // Windows directory.
    write_file(win + "/APP.INI", "[x]\r\n");
    f = OpenFile("app.ini", &of, OF_READ);
    ASSERT_NE(f, HFILE_ERROR);
    EXPECT_STREQ(of.szPathName, "D:\\WIN\\APP.INI");
    _lclose(f);
}

} // namespace
