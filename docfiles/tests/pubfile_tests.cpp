// Publications and the path lines of a chapter file.
#include <gtest/gtest.h>

#include "docfiles/pubfile.h"
#include "dosfix.h"
#include "hostdouble.h"

namespace {

// Checks how publication and chapter files are written to and read from a scratch D: drive. A test
// puts raw bytes on the drive or saves the globals pub_set, pub_list and pub_count, then loads the
// file and compares those globals or the bytes. They outlive a test, so SetUp empties them and
// sets pub_mode to 1, which makes the loader expect a publication; 0 makes it expect a chapter.
class PubFile : public ::testing::Test {
  protected:
    DosFolder dir;
    HostDouble host;
    void SetUp() override {
        pub_clear();
        pub_mode = 1;
    }
    void put(const char *name, const std::string &s) {
        dir.put(name, std::vector<uint8_t>(s.begin(), s.end()));
    }
    std::string get(const char *name) {
        std::vector<uint8_t> b = dir.get(name);
        return std::string(b.begin(), b.end());
    }
};

TEST_F(PubFile, AnEmptyPublicationIsTwentyOneSettingsLines) {
    ASSERT_EQ(pub_save_to("D:\\E.PUB"), 1);
    std::string s = get("E.PUB");
    // The count is 12 "#T" lines, 8 "#I" lines and the letter line, 21 in all. An empty setting
    // keeps the blank after its tag, and the closing 0x1A byte has no line end after it.
    std::string expected;
    for (int i = 0; i < 12; i++)
        expected += "#T \r\n";
    for (int i = 0; i < 8; i++)
        expected += "#I \r\n";
    expected += "#I A\r\n\x1A";
    EXPECT_EQ(s, expected);
}

TEST_F(PubFile, SettingsAndChaptersComeBack) {
    strcpy(reinterpret_cast<char *>(pub_set.toc), "D:\\TOC.GEN");
    strcpy(reinterpret_cast<char *>(pub_set.toc + 580), "level ten");
    strcpy(reinterpret_cast<char *>(pub_set.idx + 370), "index last");
    // This byte is written as a letter counted from 'A', so 1 becomes the "#I B" line searched for
    // below, and an empty publication's 0 becomes "#I A".
    pub_set.idx[128] = 1;
    pub_add_chapter("D:\\ONE.CHP");
    pub_add_chapter("D:\\TWO.CHP");
    ASSERT_EQ(pub_save_to("D:\\P.PUB"), 1);
    std::string first = get("P.PUB");
    EXPECT_NE(first.find("#I B\r\n#C D:\\ONE.CHP\r\n#C D:\\TWO.CHP\r\n\x1A"), std::string::npos);
    pub_clear();
    ASSERT_EQ(pub_load_from("D:\\P.PUB"), 1);
    EXPECT_STREQ(reinterpret_cast<char *>(pub_set.toc + 580), "level ten");
    EXPECT_STREQ(reinterpret_cast<char *>(pub_set.idx + 370), "index last");
    EXPECT_EQ(pub_set.idx[128], 1);
    ASSERT_EQ(pub_count, 2);
    // List entries keep the blank that stood between "#C" and the path, so code that uses one as a
    // file name has to step over it.
    EXPECT_STREQ(pub_list[1], " D:\\TWO.CHP");
    ASSERT_EQ(pub_save_to("D:\\P.PUB"), 1);
    EXPECT_EQ(get("P.PUB"), first);
}

// Lower-case letters, blank lines, lines without the blank, a path with a
// blank, an overlong path, "I" lines past the ninth, and the 129th chapter.
TEST_F(PubFile, TheReaderTakesWhatItCanAndBoundsTheRest) {
    // The lines that are skipped must not use up a setting. "title" lands in the second slot, at
    // offset 64, although blank lines and "#Tno blank" stand before it.
    std::string s = "#T out.gen\r\n\r\n   \r\n#Tno blank\r\n#t title\r\n";
    for (int i = 0; i < 9; i++)
        s += "#I i" + std::to_string(i) + "\r\n";
    s += "#I B\r\n#I Z\r\n";
    s += "#c D:\\A B.CHP\r\n";
    s += "#C D:\\" + std::string(200, 'L') + "\r\n";
    for (int i = 0; i < 128; i++)
        s += "#C D:\\C" + std::to_string(i) + ".CHP\r\n";
    s += "#T after\r\n\x1A#C D:\\NEVER.CHP\r\n";
    put("R.PUB", s);
    ASSERT_EQ(pub_load_from("D:\\R.PUB"), 1);
    EXPECT_STREQ(reinterpret_cast<char *>(pub_set.toc), "out.gen");
    EXPECT_STREQ(reinterpret_cast<char *>(pub_set.toc + 64), "title");
    EXPECT_STREQ(reinterpret_cast<char *>(pub_set.toc + 130), "after") << "read on after the 129th chapter";
    EXPECT_STREQ(reinterpret_cast<char *>(pub_set.idx + 178), "i7");
    EXPECT_EQ(pub_set.idx[128], 'i' - 'A') << "the ninth line sets the letter word";
    EXPECT_STREQ(reinterpret_cast<char *>(pub_set.idx + 0), "i0") << "lines past the ninth are ignored";
    ASSERT_EQ(pub_count, PUB_MAX_CHAPTERS);
    EXPECT_STREQ(pub_list[0], " D:\\A");
    EXPECT_EQ(strlen(pub_list[1]), (size_t)PUB_PATH_BYTES - 1);
    // The two odd paths fill entries 0 and 1, so C0 to C125 take entries 2 to 127, and C126 and
    // C127 find the list full.
    EXPECT_STREQ(pub_list[127], " D:\\C125.CHP");
    ASSERT_FALSE(host.shown.empty());
    EXPECT_EQ(host.shown.back(), MSG_LIST_FULL);
}

TEST_F(PubFile, TheKindIsChecked) {
    put("C.CHP", "#D 1004 0020 0001 0000 01 01 80 0000 0000 D:\\S.STY \r\n#T 00 d:\\a.txt * * * \r\n"
                 "#G 00 d:\\b.gem * * * \r\n#I 00 d:\\c.img * * * \r\n\x1A");
    EXPECT_EQ(pub_load_from("D:\\C.CHP"), 0);
    EXPECT_EQ(host.shown.back(), MSG_NOT_PUBLICATION);
    pub_mode = 0;
    ASSERT_EQ(pub_load_from("D:\\C.CHP"), 1);
    ASSERT_EQ(pub_count, 4);
    // The path follows nine fields on the "#D" line but a single one on the others, and the
    // trailing "* * *" is not part of it.
    EXPECT_STREQ(pub_list[0], " D:\\S.STY");
    EXPECT_STREQ(pub_list[3], " d:\\c.img");
    put("P.PUB", "#T x\r\n");
    EXPECT_EQ(pub_load_from("D:\\P.PUB"), 0);
    EXPECT_EQ(host.shown.back(), MSG_NOT_CHAPTER);
}

TEST_F(PubFile, GeneratedNames) {
    char out[DOS_MAXPATH];
    // The name is cut so that "ERR" still fits in eight characters: HANDBOOK gives HANDB + ERR.
    // The folder comes from the first argument and the extension from the pattern.
    ASSERT_TRUE(gen_err_file_name("D:\\BOOKS\\HANDBOOK.PUB", "*.GEN", out, sizeof out));
    EXPECT_STREQ(out, "D:\\BOOKS\\HANDBERR.GEN");
    put("T.000", "x");
    put("T.001", "x");
    char name[DOS_MAXPATH] = "D:\\T.000";
    // The number in the extension counts up past files that exist, here 000 and 001, and the name
    // is changed in place. At 999 the search ends with 0 and does not wrap round.
    EXPECT_EQ(temp_unique_create(name, 1), 1);
    EXPECT_STREQ(name, "D:\\T.002");
    EXPECT_EQ(get("T.000"), "x");
    strcpy(name, "D:\\T.999");
    put("T.999", "x");
    EXPECT_EQ(temp_unique_create(name, 1), 0);
    strcpy(name, "D:\\U.000");
    // With 0 as second argument the file stays open and its handle is returned, so a second open
    // for writing is refused until dos_close.
    int h = temp_unique_create(name, 0);
    ASSERT_GE(h, DOS_FIRST_HANDLE);
    int other = 0;
    EXPECT_EQ(dos_open("D:\\U.000", DOS_OPEN_WRITE, &other), DOSERR_SHARING_VIOLATION);
    dos_close(h);
}

} // namespace
