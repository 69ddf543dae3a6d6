/*
 * Tests the numbered-file calls on a small dictionary that the fixture builds anew for each of its
 * tests. Setup writes the pair through the builder, then takes away write permission from the
 * files and their folder, so that lookups must work without writing anything. The tests then go
 * the way a program does: open both files, find a key in the index, read the record at that
 * position. The last test does without the fixture and walks a damaged sample file directly.
 */
#include "ctpwin/ctpwin.h"
#include "ctpwin/keyfile.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The names include "." and "..", which the cleanup has to skip. A folder that does not open gives
// an empty set.
std::set<std::string> listing(const std::string &dir) {
    std::set<std::string> names;
    DIR *d = opendir(dir.c_str());
    while (dirent *e = d ? readdir(d) : nullptr)
        names.insert(e->d_name);
    if (d)
        closedir(d);
    return names;
}

class CtpTest : public ::testing::Test {
  protected:
    std::string dir, windir;
    void SetUp() override {
        char wintmpl[] = "/tmp/ctpwinXXXXXX";
        ASSERT_NE(mkdtemp(wintmpl), nullptr);
        windir = wintmpl;
        setenv("MIRVO_WINDIR", windir.c_str(), 1);
        char tmpl[] = "/tmp/cXXXXXX"; // a name that fits 8.3
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        ASSERT_NE(CtpRegister(), 0u);
        // Needs the registration above: without a handle the engine answers CTP_ERR_NOT_ACTIVE.
        ASSERT_EQ(CtpStartEngine(6, 260, 8), 0);
        CtpPairBuilder *b = nullptr;
        ASSERT_EQ(ctp_build_begin((dir + "/WORDS.DIC").c_str(), (dir + "/WORDS.DIX").c_str(), 8, 24, &b), 0);
        ASSERT_EQ(ctp_build_add(b, (const uint8_t *)"alpha", 5, "first"), 0);
        ASSERT_EQ(ctp_build_add(b, (const uint8_t *)"beta", 4, "second"), 0);
        ASSERT_EQ(ctp_build_add(b, (const uint8_t *)"{MISSING}", 8, "gap"), 0); // cut to the key length
        EXPECT_EQ(ctp_build_add(b, (const uint8_t *)"beta", 4, "again"), 1);
        // 8 bytes of key, 20 characters and the ending zero make 29, more than the record's 24.
        EXPECT_EQ(ctp_build_add(b, (const uint8_t *)"long", 4, std::string(20, 'x').c_str()), 2);
        ASSERT_EQ(ctp_build_finish(b), 0);
        chmod((dir + "/WORDS.DIC").c_str(), 0444);
        chmod((dir + "/WORDS.DIX").c_str(), 0444);
        // Only now, because the builder creates and renames files in this folder.
        chmod(dir.c_str(), 0555);
    }
    void TearDown() override {
        // Closes what a test left open, such as files 3 and 5 of the Errors test, so that the next
        // test finds the numbers free.
        CtpStopEngine();
        // Files cannot be removed from a folder without write permission, so it comes back first.
        chmod(dir.c_str(), 0755);
        for (const std::string &n : listing(dir)) {
            if (n != "." && n != "..")
                unlink((dir + "/" + n).c_str());
        }
        rmdir(dir.c_str());
        for (const std::string &n : listing(windir)) {
            if (n != "." && n != "..")
                unlink((windir + "/" + n).c_str());
        }
        rmdir(windir.c_str());
    }
};

} // namespace

TEST_F(CtpTest, DictionaryPairReadsBackFromAReadOnlyFolder) {
    std::set<std::string> before = listing(dir);
    ASSERT_EQ(CtpOpenFile(1, (dir + "/WORDS.DIX").c_str(), 0), 0);
    ASSERT_EQ(CtpOpenFile(0, (dir + "/WORDS.DIC").c_str(), 0), 0);
    int16_t offset = CtpKeyOffset(1, 1);
    EXPECT_EQ(offset, 8);
    EXPECT_EQ(CtpRecordLength(0), 24);

    struct Case {
        const char *key;
        const char *translation;
    } cases[] = {{"alpha", "first"}, {"beta", "second"}, {"{MISSIN", nullptr},     {"{MISSING", "gap"},
                 {"gamma", nullptr}, {"", nullptr},      {"alphabetical", nullptr}}; // cut to "alphabet"
    // "{MISSIN" is one letter short of a stored key and must not match as a prefix: its eighth
    // byte is padded with zero. "{MISSING" matches because the builder cut "{MISSING}" to the same
    // 8 bytes.
    for (const Case &k : cases) {
        SCOPED_TRACE(k.key);
        int32_t pos = CtpFindKey(1, k.key);
        if (!k.translation) {
            EXPECT_EQ(pos, 0);
            continue;
        }
        ASSERT_GT(pos, 0);
        char record[24];
        ASSERT_EQ(CtpReadRecord(0, pos, record), 0);
        // The text can be compared as a string because the builder leaves at least one zero byte
        // after each translation.
        EXPECT_STREQ(record + offset, k.translation);
    }
    char record[24];
    // The three accepted keys took positions 1 to 3, so 99 has no record.
    EXPECT_NE(CtpReadRecord(0, 99, record), 0);
    EXPECT_EQ(CtpCloseFile(1, 0), 0);
    EXPECT_EQ(CtpCloseFile(0, 0), 0);
    EXPECT_EQ(listing(dir), before); // nothing was written beside the files
}

TEST_F(CtpTest, Errors) {
    EXPECT_NE(CtpOpenFile(2, (dir + "/NONE.DIX").c_str(), 0), 0);
    EXPECT_EQ(CtpOpenFile(-1, (dir + "/WORDS.DIX").c_str(), 0), CTP_ERR_FILE_NUMBER);
    EXPECT_EQ(CtpOpenFile(CTP_MAX_FILES, (dir + "/WORDS.DIX").c_str(), 0), CTP_ERR_FILE_NUMBER);
    ASSERT_EQ(CtpOpenFile(3, (dir + "/WORDS.DIC").c_str(), 0), 0);
    // The number is taken by the line above; the check comes before the path is looked at.
    EXPECT_EQ(CtpOpenFile(3, (dir + "/WORDS.DIX").c_str(), 0), CTP_ERR_IN_USE);
    EXPECT_EQ(CtpKeyOffset(3, 1), -1); // a data file has no key
    EXPECT_EQ(CtpFindKey(3, "alpha"), 0);
    EXPECT_EQ(CtpKeyOffset(9, 1), -1);
    EXPECT_NE(CtpCloseFile(9, 0), 0);

    // A file of another kind is refused.
    std::string other = "/tmp/ctpwin_not_keyed.txt";
    FILE *f = fopen(other.c_str(), "w");
    fputs("plain text\n", f);
    fclose(f);
    // The text file is readable, so the refusal comes from its content and not from a failed open.
    EXPECT_EQ(CtpOpenFile(4, other.c_str(), 0), CTP_ERR_NOT_KEYED);
    unlink(other.c_str());
    // DOS paths go through the drive map (Z: is the Linux root).
    std::string dos = "Z:" + dir + "\\words.dix";
    // The name is in lower case while the file is WORDS.DIX, so this also needs the drive map to
    // find it regardless of case.
    for (char &c : dos) {
        if (c == '/')
            c = '\\';
    }
    EXPECT_EQ(CtpOpenFile(5, dos.c_str(), 0), 0);
    EXPECT_EQ(CtpActivate(CtpRegister()), 0);
    EXPECT_NE(CtpActivate(0), 0);
}

// A damaged data file whose record tree answers, for "the record after 40",
// record 40 again: the walk from record to record still ends, and every
// position it gives is past the one before.
TEST(CtpKeyFile, AWalkThroughADamagedFileEnds) {
    char wintmpl[] = "/tmp/ctpwinXXXXXX";
    ASSERT_NE(mkdtemp(wintmpl), nullptr);
    setenv("MIRVO_WINDIR", wintmpl, 1);
    CtpKeyFile *f = nullptr;
    ASSERT_EQ(ctp_kf_open(MIRVO_TEST_SOURCE_DIR "/fixtures/records-out-of-order.dic", 0, &f), 0);
    const int32_t count = ctp_kf_count(f);
    int steps = 0;
    // The bound on steps keeps a walk that goes round in circles from hanging the test: it stops
    // at count + 1 steps, and the check after the loop then fails.
    for (int32_t pos = ctp_kf_next(f, 0), before = 0; pos != 0 && steps <= count; pos = ctp_kf_next(f, pos)) {
        EXPECT_GT(pos, before);
        before = pos;
        steps++;
    }
    EXPECT_LE(steps, count);
    EXPECT_GT(steps, 0) << "the records before the damage are still read";
    ctp_kf_close(f);
    rmdir(wintmpl);
}
