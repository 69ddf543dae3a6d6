// Paths of document files, the file selector and Open Chapter with it.
#include <gtest/gtest.h>

#include "chpfix.h"
#include "docfiles/chpdoc.h"
#include "docfiles/paths.h"
#include "docfiles/safesave.h"

namespace {

// Tests splitting and joining of document paths, the file selector built on them, and the Open
// Chapter command that uses the selector. A scripted dialog hands out queued paths in place of the
// user, while the host double answers message boxes from its own queue. A test fills both queues
// before the call, and what is left in them afterwards shows which questions were really asked.
class Paths : public ChapterTest {
  protected:
    static inline std::deque<std::string> dialog_answers;
    static int dialog(int, const char *, const char *, char *out) {
        // An empty queue acts as Cancel.
        if (dialog_answers.empty())
            return 0;
        strcpy(out, dialog_answers.front().c_str());
        dialog_answers.pop_front();
        return 1;
    }
    void SetUp() override {
        ChapterTest::SetUp();
        dialog_answers.clear();
        fcmd_file_dialog = dialog;
        // The open chapter's path is global, so one left by an earlier test must not count as the
        // current chapter here.
        chp_path[0] = 0;
        chp_readonly = 0;
    }
    void TearDown() override {
        // Lets go of the chapter file that an open keeps held, before the base fixture tears down.
        chp_hold_open(0);
        ChapterTest::TearDown();
    }
};

TEST_F(Paths, NamesAreSplitAndJoined) {
    // This local dir hides the fixture's folder of the same name, hence the qualified
    // ChapterTest::dir further down.
    char dir[DOS_MAXPATH], name[DOS_MAXPATH], out[DOS_MAXPATH];
    struct Case {
        const char *path, *dir, *name;
    } cases[] = {
        {"D:\\DOCS\\A.CHP", "D:\\DOCS\\*.CHP", "A.CHP"},
        {"X:A.CHP", "X:\\*.CHP", "A.CHP"},
        {"D:\\A", "D:\\*.CHP", "A"},
    };
    for (const Case &c : cases) {
        path_split(c.path, dir, sizeof dir, name, sizeof name, "*.CHP");
        EXPECT_STREQ(dir, c.dir) << c.path;
        EXPECT_STREQ(name, c.name) << c.path;
    }
    ASSERT_EQ(dos_chdir("D:\\"), 0);
    // Drives count from A: as 0, so 3 is D:. The bare name below has no drive or folder and takes
    // the current ones.
    ASSERT_EQ(dos_set_drive(3), 0);
    path_split("LOOSE.CHP", dir, sizeof dir, name, sizeof name, "*.CHP");
    EXPECT_STREQ(dir, "D:\\*.CHP");
    EXPECT_STREQ(name, "LOOSE.CHP");
    // The mask supplies its extension only to a name without one: REPORT gains .CHP, while
    // NOTES.TXT keeps its own.
    ASSERT_TRUE(path_set_name("D:\\DOCS\\*.CHP", "REPORT", "*.CHP", out, sizeof out));
    EXPECT_STREQ(out, "D:\\DOCS\\REPORT.CHP");
    ASSERT_TRUE(path_set_name("D:\\DOCS\\*.CHP", "NOTES.TXT", "*.CHP", out, sizeof out));
    EXPECT_STREQ(out, "D:\\DOCS\\NOTES.TXT");
    char copy[16];
    // The limit counts source characters, blanks included: the five taken are blank, A, blank, B
    // and the dot, which leaves "AB.". The result points at the end of the copy, so two back is
    // "B.".
    EXPECT_STREQ(path_copy_no_blanks(" A B.C ", copy, 5) - 2, "B.")
        << "five characters taken, blanks dropped";
    EXPECT_STREQ(copy, "AB.");
    // An existing file of exactly the name given is opened as it stands.
    ChapterTest::dir.put("PLAIN", {'p'});
    int exists = 0;
    ASSERT_TRUE(path_make_test(1, "D:\\*.CHP", "PLAIN", "*.CHP", 1, &exists, out, sizeof out));
    EXPECT_STREQ(out, "D:\\PLAIN");
    // With 0 as the first argument the existing PLAIN is not matched as it stands; the mask's
    // extension is added, and no file of that name exists.
    ASSERT_TRUE(path_make_test(0, "D:\\*.CHP", "PLAIN", "*.CHP", 1, &exists, out, sizeof out));
    EXPECT_STREQ(out, "D:\\PLAIN.CHP");
    EXPECT_EQ(exists, 0);
    EXPECT_FALSE(path_make_test(1, "D:\\*.CHP", "", "*.CHP", 1, &exists, out, sizeof out));
}

TEST_F(Paths, SavingOverAFileAsksFirst) {
    dir.put("OLD.CHP", {'x'});
    char dir_mask[DOS_MAXPATH] = "D:\\*.CHP", name[DOS_MAXPATH] = "";
    int handle = 0;
    // The first answer refuses to replace, the dialog asks again.
    dialog_answers = {"D:\\OLD.CHP", "D:\\OLD.CHP"};
    // One answer for each dialog round: 1 refuses the replacement and brings the dialog back, 2
    // accepts it.
    host.answers = {1, 2};
    ASSERT_EQ(file_select(0, &handle, dir_mask, sizeof dir_mask, name, sizeof name, "*.CHP", nullptr), 1);
    EXPECT_EQ(file_overwrite, 1);
    EXPECT_EQ(host.shown, (std::vector<int>{MSG_REPLACE_FILE, MSG_REPLACE_FILE}));
    EXPECT_STREQ(name, "OLD.CHP");
    df_write(handle, "new", 3);
    EXPECT_EQ(file_close_checked(handle), 1);
    EXPECT_EQ(dir.get("OLD.CHP"), (std::vector<uint8_t>{'n', 'e', 'w'}));
    // With no path queued the dialog cancels, and the selector returns 0 when opening too.
    dialog_answers.clear();
    EXPECT_EQ(file_select(1, &handle, dir_mask, sizeof dir_mask, name, sizeof name, "*.CHP", nullptr), 0);
}

// Cancel at the save question keeps the chapter; a chosen file that does
// not load brings the previous chapter back.
TEST_F(Paths, OpenChapterKeepsOrRestoresTheCurrentOne) {
    strcpy(chapter_set.style_path, "");
    page(frame(FK_TEXT, 0, 0, 10200, 13200));
    std::string bytes = write();
    dir.put("CUR.CHP", std::vector<uint8_t>(bytes.begin(), bytes.end()));
    dir.put("BAD.CHP", {'n', 'o'});
    ASSERT_EQ(chp_open("D:\\CUR.CHP"), 1);
    df_chapter_changed = 1;
    // Answer 3 is Cancel at the save question, which is asked because the chapter counts as
    // changed.
    host.answers = {3};
    dialog_answers = {"D:\\BAD.CHP"};
    EXPECT_EQ(chp_open_choose(), 0);
    EXPECT_STREQ(chp_path, "D:\\CUR.CHP");
    // BAD.CHP is still queued, and the second call below takes it.
    EXPECT_EQ(dialog_answers.size(), 1u) << "no file was asked for";
    // Unchanged now, so the command goes straight to the dialog.
    df_chapter_changed = 0;
    // Cleared so that shown[0] is the first message of the failed load, not the earlier save
    // question.
    host.shown.clear();
    EXPECT_EQ(chp_open_choose(), 0);
    EXPECT_EQ(host.shown[0], 53);
    EXPECT_STREQ(chp_path, "D:\\CUR.CHP") << "the previous chapter is loaded again";
    EXPECT_NE(page_list, 0);
}

} // namespace
