// Temporary file names: the folder of TEMP, the prefix and number, and new
// files made for number 0.
#include "dos/dos.h"
#include "win/kernel.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Points TEMP and the Windows directory at one fresh folder per test, so that the names made can
// be checked against it.
class TempFileName : public ::testing::Test {
  protected:
    std::string dir;
    void SetUp() override {
        char tmpl[] = "/tmp/tfXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        setenv("MIRVO_WINDIR", dir.c_str(), 1);
        setenv("TEMP", dir.c_str(), 1);
        dos_reset();
    }
    void TearDown() override {
        std::string cmd = dir;
        // The DOS layer may have written a WIN.INI here, and rmdir removes only an empty folder.
        for (const char *n : {"/WIN.INI"})
            unlink((cmd + n).c_str());
        rmdir(cmd.c_str());
        unsetenv("TEMP");
    }
    std::string dos_dir() const {
        char dos[DOS_MAXPATH];
        EXPECT_EQ(dos_from_linux(dir.c_str(), dos, sizeof dos), 0);
        return dos;
    }
};

TEST_F(TempFileName, AGivenNumberNamesAFileWithoutMakingIt) {
    char name[DOS_MAXPATH];
    // The prefix is cut to TLX, and 0x2A is padded to 002A.
    EXPECT_EQ(GetTempFileName(0, "TLXRUN", 0x2A, name), 0x2Au);
    EXPECT_EQ(std::string(name), dos_dir() + "\\~TLX002A.TMP");
    EXPECT_EQ(access((dir + "/~TLX002A.TMP").c_str(), F_OK), -1);
    // The forced drive wins over TEMP, and the number 1 is padded to four digits.
    EXPECT_EQ(GetTempFileName(TF_FORCEDRIVE | 'D', "AB", 1, name), 1u);
    EXPECT_STREQ(name, "D:\\~AB0001.TMP");
}

TEST_F(TempFileName, NumberZeroMakesANewFileEachTime) {
    char first[DOS_MAXPATH], second[DOS_MAXPATH];
    UINT a = GetTempFileName(0, "TLX", 0, first);
    UINT b = GetTempFileName(0, "TLX", 0, second);
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    // The first file still exists, so the second call must pass over its number even when both
    // start from the same one.
    EXPECT_NE(a, b);
    EXPECT_STRNE(first, second);
    for (const char *n : {first, second}) {
        char host[4096];
        ASSERT_EQ(dos_to_linux(n, 1, host, sizeof host), 0) << n;
        struct stat st;
        ASSERT_EQ(stat(host, &st), 0);
        EXPECT_EQ(st.st_size, 0);
        // Removed here because TearDown deletes only WIN.INI before its rmdir.
        unlink(host);
    }
}

} // namespace
