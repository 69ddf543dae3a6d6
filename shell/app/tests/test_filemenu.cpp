// lmwin's File menu driven as a user drives it: menu paths, the file
// dialogs' answers and the dialogs' input from the script, each result
// checked on disk, in the run log and in the messages shown.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <strings.h>

#include "lmwin_run.h"

namespace fs = std::filesystem;

namespace {

std::string slurp(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

size_t count(const std::string &text, const std::string &what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        n++;
    return n;
}

// A file of the folder, its name in any case (the DOS layer makes new
// files under the name as the program spells it).
bool exists_any_case(const std::string &folder, const std::string &name) {
    for (const auto &e : fs::directory_iterator(folder))
        if (strcasecmp(e.path().filename().string().c_str(), name.c_str()) == 0)
            return true;
    return false;
}

// The sample chapter with the tagged-text filter, in the program directory.
class FileMenu : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(home.setup(), 0);
        fs::copy(std::string(MIRVO_DIST_DIR) + "/SAMPLE", home.prog("SAMPLE"), fs::copy_options::recursive);
        fs::copy_file(std::string(MIRVO_DIST_DIR) + "/TAGTEXT.WLD", home.prog("TAGTEXT.WLD"));
    }
    LmwinHome home;
};

const char kStart[] = "window class=LMWinMain\n";
const char kExit[] = "menu \"File\" \"Exit\"\nanswer 2\nanswer 2\n";

TEST_F(FileMenu, OpenRefusesAFileThatIsNoChapterThenOpensAndSaves) {
    std::ofstream(home.prog("SAMPLE/PLAIN.CHP")) << "not a chapter\r\n";
    std::ofstream(home.prog("SAMPLE/EXTRA1.TXT")) << "@BODY TEXT = One more story.\r\n";
    std::ofstream(home.prog("SAMPLE/EXTRA2.TXT")) << "@BODY TEXT = And another one.\r\n";
    std::string script = std::string(kStart) +
                         "menu \"File\" \"Open Chapter...\"\nfile C:\\SAMPLE\\PLAIN.CHP\n"
                         "menu \"File\" \"Open Chapter...\"\nfile C:\\SAMPLE\\SAMPLE.CHP\n"
                         // Several files join the chapter's list; none is placed.
                         "menu \"File\" \"Load Text/Picture...\"\nkey S alt\nkey RETURN\n"
                         "file C:\\SAMPLE\\EXTRA1.TXT\nfile C:\\SAMPLE\\EXTRA2.TXT\nfile cancel\n"
                         "menu \"File\" \"Save\"\n" +
                         kExit;
    LmwinRun r = home.run({}, script);
    EXPECT_EQ(r.exit_code, 3) << r.log << r.errors;
    // The file without the chapter signature is refused before it is read.
    EXPECT_NE(r.errors.find("The file is not a chapter file."), std::string::npos) << r.errors;
    EXPECT_EQ(r.log.find("PLAIN.CHP"), std::string::npos) << r.log;
    EXPECT_TRUE(r.logged("title: C:\\SAMPLE\\SAMPLE.CHP  SAMPLE.STY")) << r.log;
    EXPECT_EQ(count(r.log, "composed to page"), 1u) << r.log;
    // Saved: the chapter file names the new files beside its own.
    std::string after = slurp(home.prog("SAMPLE/SAMPLE.CHP"));
    EXPECT_EQ(after.substr(0, 7), "#D 1004");
    for (const char *f : {"c:\\sample\\extra1.txt", "c:\\sample\\extra2.txt", "c:\\sample\\story.txt",
                          "c:\\sample\\side.txt", "c:\\sample\\card.img"})
        EXPECT_NE(after.find(f), std::string::npos) << f << "\n" << after;
    for (const auto &e : fs::directory_iterator(home.prog("SAMPLE")))
        EXPECT_EQ(e.path().filename().string().find('$'), std::string::npos) << e.path();
}

TEST_F(FileMenu, SaveAsRenamesTheFirstTextOnlyWhenItBearsTheChaptersName) {
    // A chapter named after its first page's text (STORY.TXT).
    fs::rename(home.prog("SAMPLE/SAMPLE.CHP"), home.prog("SAMPLE/STORY.CHP"));
    std::string story = slurp(home.prog("SAMPLE/STORY.TXT"));
    LmwinRun r =
        home.run({home.prog("SAMPLE/STORY.CHP")},
                 std::string(kStart) + "menu \"File\" \"Save As...\"\nfile C:\\SAMPLE\\NOVEL.CHP\n" + kExit);
    EXPECT_EQ(r.exit_code, 3) << r.log << r.errors;
    EXPECT_TRUE(r.logged("title: C:\\SAMPLE\\NOVEL.CHP  SAMPLE.STY")) << r.log;
    std::string novel = slurp(home.prog("SAMPLE/NOVEL.CHP"));
    EXPECT_NE(novel.find("c:\\sample\\novel.txt"), std::string::npos) << novel;
    EXPECT_EQ(novel.find("c:\\sample\\story.txt"), std::string::npos) << novel;
    EXPECT_TRUE(exists_any_case(home.prog("SAMPLE"), "NOVEL.TXT"));
    EXPECT_EQ(slurp(home.prog("SAMPLE/STORY.TXT")), story) << "the old text stays as it was";
    EXPECT_TRUE(fs::exists(home.prog("SAMPLE/STORY.CHP")));

    // A chapter of another name keeps its text's name.
    LmwinRun other =
        home.run({home.prog("SAMPLE/STORY.CHP")},
                 std::string(kStart) + "menu \"File\" \"Save As...\"\nfile C:\\SAMPLE\\COPY.CHP\n" + kExit);
    (void)other;
    fs::rename(home.prog("SAMPLE/COPY.CHP"), home.prog("SAMPLE/OTHER.CHP"));
    LmwinRun again =
        home.run({home.prog("SAMPLE/OTHER.CHP")},
                 std::string(kStart) + "menu \"File\" \"Save As...\"\nfile C:\\SAMPLE\\THIRD.CHP\n" + kExit);
    std::string third = slurp(home.prog("SAMPLE/THIRD.CHP"));
    EXPECT_NE(third.find("c:\\sample\\copy.txt"), std::string::npos) << third;
    EXPECT_FALSE(exists_any_case(home.prog("SAMPLE"), "THIRD.TXT"));
}

TEST_F(FileMenu, ATextLoadedToTheClipboardStaysOutOfTheChapter) {
    std::ofstream(home.prog("SAMPLE/CLIP.TXT")) << "@BODY TEXT = Clipped words.\r\n";
    std::string before = slurp(home.prog("SAMPLE/SAMPLE.CHP"));
    std::string script = std::string(kStart) +
                         "menu \"File\" \"Load Text/Picture...\"\nkey C alt\nkey RETURN\n"
                         "file C:\\SAMPLE\\CLIP.TXT\n"
                         "menu \"File\" \"Save\"\n" +
                         kExit;
    LmwinRun r = home.run({home.prog("SAMPLE/SAMPLE.CHP")}, script);
    EXPECT_EQ(r.exit_code, 3) << r.log << r.errors;
    EXPECT_NE(r.log.find("clipboard: 1 paragraphs: Clipped words."), std::string::npos) << r.log;
    EXPECT_EQ(slurp(home.prog("SAMPLE/SAMPLE.CHP")).find("clip.txt"), std::string::npos);
}

TEST_F(FileMenu, OpenReadOnlyKeepsTheChapterFromBeingSaved) {
    // Read Only ticked in the open dialog: the chapter opens read-only, a
    // change is not saved (message 152), and its file stays as it was.
    // Opened again without the tick, it can be saved.
    std::ofstream(home.prog("SAMPLE/EXTRA.TXT")) << "@BODY TEXT = More.\r\n";
    std::string before = slurp(home.prog("SAMPLE/SAMPLE.CHP"));
    std::string load = "menu \"File\" \"Load Text/Picture...\"\nkey S alt\nkey RETURN\n"
                       "file C:\\SAMPLE\\EXTRA.TXT\nfile cancel\n";
    LmwinRun r = home.run({}, std::string(kStart) +
                                  "menu \"File\" \"Open Chapter...\"\nkey R alt\nfile C:\\SAMPLE\\SAMPLE.CHP\n" +
                                  load + "menu \"File\" \"Save\"\n" + kExit);
    EXPECT_EQ(r.exit_code, 3) << r.log << r.errors;
    EXPECT_TRUE(r.logged("title: C:\\SAMPLE\\SAMPLE.CHP (read-only)  SAMPLE.STY")) << r.log;
    EXPECT_NE(r.log.find("alert 152:"), std::string::npos) << r.log << r.errors;
    EXPECT_EQ(slurp(home.prog("SAMPLE/SAMPLE.CHP")), before) << "nothing was saved";

    LmwinRun again = home.run({}, std::string(kStart) +
                                      "menu \"File\" \"Open Chapter...\"\nfile C:\\SAMPLE\\SAMPLE.CHP\n" + load +
                                      "menu \"File\" \"Save\"\n" + kExit);
    EXPECT_EQ(again.exit_code, 3) << again.log << again.errors;
    EXPECT_TRUE(again.logged("title: C:\\SAMPLE\\SAMPLE.CHP  SAMPLE.STY")) << again.log;
    EXPECT_EQ(again.log.find("alert 152:"), std::string::npos) << again.log;
    EXPECT_NE(slurp(home.prog("SAMPLE/SAMPLE.CHP")).find("extra.txt"), std::string::npos);
}

TEST_F(FileMenu, RevertForgetsAChangeAndNewMakesAnUntitledChapter) {
    std::ofstream(home.prog("SAMPLE/EXTRA.TXT")) << "@BODY TEXT = More.\r\n";
    std::string before = slurp(home.prog("SAMPLE/SAMPLE.CHP"));
    std::string script = std::string(kStart) +
                         "menu \"File\" \"Load Text/Picture...\"\nkey S alt\nkey RETURN\n"
                         "file C:\\SAMPLE\\EXTRA.TXT\nfile cancel\n"
                         "menu \"File\" \"Revert to Saved...\"\nanswer 1\n"
                         // New, then its style sheet choice cancelled.
                         "menu \"File\" \"New\"\nfile cancel\n" +
                         kExit;
    LmwinRun r = home.run({home.prog("SAMPLE/SAMPLE.CHP")}, script);
    EXPECT_EQ(r.exit_code, 3) << r.log << r.errors;
    EXPECT_EQ(count(r.log, "alert 2:"), 1u) << r.log << r.errors;
    EXPECT_EQ(count(r.log, "composed to page"), 2u) << "opened, then opened again\n" << r.log;
    EXPECT_EQ(r.log.find("alert 62"), std::string::npos) << r.log;
    EXPECT_TRUE(r.logged("title: C:\\UNTITLED.CHP  SAMPLE.STY")) << r.log;
    EXPECT_EQ(slurp(home.prog("SAMPLE/SAMPLE.CHP")), before) << "nothing was saved";
}

TEST_F(FileMenu, QuestionsTakeTheirButtonsDiscardThenNewAndSaveAsReplaces) {
    std::ofstream(home.prog("SAMPLE/EXTRA.TXT")) << "@BODY TEXT = More.\r\n";
    std::string before = slurp(home.prog("SAMPLE/SAMPLE.CHP"));
    // Revert cancelled, then New discards the change.
    std::string script = std::string(kStart) +
                         "menu \"File\" \"Load Text/Picture...\"\nkey S alt\nkey RETURN\n"
                         "file C:\\SAMPLE\\EXTRA.TXT\nfile cancel\n"
                         "menu \"File\" \"Revert to Saved...\"\nanswer 2\n"
                         "menu \"File\" \"New\"\nanswer 2\nfile cancel\n" +
                         kExit;
    LmwinRun r = home.run({home.prog("SAMPLE/SAMPLE.CHP")}, script);
    EXPECT_EQ(r.exit_code, 3) << r.log << r.errors;
    EXPECT_EQ(count(r.log, "composed to page"), 1u) << r.log;
    EXPECT_TRUE(r.logged("title: C:\\UNTITLED.CHP  SAMPLE.STY")) << r.log;
    EXPECT_EQ(slurp(home.prog("SAMPLE/SAMPLE.CHP")), before) << "nothing was saved";

    // Save As onto an existing chapter: the replace question's second
    // button replaces it, its first asks for another name.
    std::ofstream(home.prog("SAMPLE/OLD.CHP")) << "old";
    LmwinRun keep = home.run({home.prog("SAMPLE/SAMPLE.CHP")},
                             std::string(kStart) + "menu \"File\" \"Save As...\"\nfile C:\\SAMPLE\\OLD.CHP\n"
                                                   "answer 1\nfile cancel\n" + kExit);
    EXPECT_EQ(keep.exit_code, 3) << keep.log << keep.errors;
    EXPECT_EQ(slurp(home.prog("SAMPLE/OLD.CHP")), "old");
    LmwinRun replace = home.run({home.prog("SAMPLE/SAMPLE.CHP")},
                                std::string(kStart) + "menu \"File\" \"Save As...\"\nfile C:\\SAMPLE\\OLD.CHP\n"
                                                      "answer 2\n" + kExit);
    EXPECT_EQ(replace.exit_code, 3) << replace.log << replace.errors;
    EXPECT_TRUE(replace.logged("title: C:\\SAMPLE\\OLD.CHP  SAMPLE.STY")) << replace.log;
    EXPECT_EQ(slurp(home.prog("SAMPLE/OLD.CHP")).substr(0, 7), "#D 1004");
}

} // namespace

namespace {

// An untitled chapter with a text, saved as an existing chapter's name:
// refusing the replace question keeps the chapter whole, and it can be
// saved under another name afterwards.
TEST_F(FileMenu, AnUntitledChapterSurvivesARefusedReplace) {
    std::ofstream(home.prog("SAMPLE/EXTRA.TXT")) << "@BODY TEXT = More.\r\n";
    std::ofstream(home.prog("SAMPLE/OLD.CHP")) << "old";
    std::string script = std::string(kStart) +
                         "key F6\nclock 200\nclick 300 300\nclock 200\n"
                         "menu \"File\" \"Load Text/Picture...\"\nkey T alt\nkey RETURN\n"
                         "file C:\\SAMPLE\\EXTRA.TXT\n"
                         "menu \"File\" \"Save As...\"\nfile C:\\SAMPLE\\OLD.CHP\nanswer 1\nfile cancel\n"
                         "menu \"File\" \"Save As...\"\nfile C:\\SAMPLE\\NEW.CHP\n" +
                         kExit;
    LmwinRun r = home.run({}, script);
    EXPECT_EQ(r.exit_code, 3) << r.log << r.errors;
    EXPECT_EQ(slurp(home.prog("SAMPLE/OLD.CHP")), "old");
    ASSERT_TRUE(exists_any_case(home.prog("SAMPLE"), "NEW.CHP")) << r.log;
    EXPECT_TRUE(r.logged("title: C:\\SAMPLE\\NEW.CHP  DEFAULT.STY")) << r.log;
    // Opened again, the page keeps the text's margins and columns: one page,
    // nothing forced into a frame.
    LmwinRun again = home.run({home.prog("SAMPLE/NEW.CHP")}, std::string(kStart) + kExit);
    EXPECT_EQ(again.exit_code, 3) << again.log << again.errors;
    EXPECT_TRUE(again.logged("chapter: 1 pages, composed to page 0")) << again.log;
    EXPECT_EQ(count(again.log, "alert 118"), 0u) << again.log;
}

// While a question is open the main window takes no menu command: a Save As
// chosen meanwhile is not carried out inside the first one.
TEST_F(FileMenu, NoMenuCommandRunsWhileAQuestionIsOpen) {
    std::ofstream(home.prog("SAMPLE/OLD.CHP")) << "old";
    std::string script = std::string(kStart) +
                         "menu \"File\" \"Save As...\"\nfile C:\\SAMPLE\\OLD.CHP\n"
                         "menu \"File\" \"Save As...\"\nfile C:\\SAMPLE\\NEW.CHP\n" +
                         kExit;
    LmwinRun r = home.run({home.prog("SAMPLE/SAMPLE.CHP")}, script);
    EXPECT_NE(r.errors.find("script line not carried out: menu \"File\" \"Save As...\""), std::string::npos)
        << r.errors;
    EXPECT_FALSE(exists_any_case(home.prog("SAMPLE"), "NEW.CHP")) << r.log;
    EXPECT_EQ(r.errors.find("runtime error"), std::string::npos) << r.errors;
}

} // namespace

namespace {

// Load Different Style keeps each paragraph's tag by its name: the sheet
// without the chapter's Title, Bullet and side tags gains them, and the
// saved text is tagged as before.
TEST_F(FileMenu, LoadDifferentStyleKeepsEveryParagraphsTagName) {
    std::string before = slurp(home.prog("SAMPLE/STORY.TXT"));
    std::string script = std::string(kStart) +
                         "menu \"File\" \"Load Diff. Style...\"\nfile C:\\DEFAULT.STY\n"
                         "menu \"File\" \"Save\"\nmenu \"File\" \"Exit\"\nanswer 1\n";
    LmwinRun r = home.run({home.prog("SAMPLE/SAMPLE.CHP")}, script);
    EXPECT_EQ(r.exit_code, 3) << r.log << r.errors;
    EXPECT_TRUE(r.logged("title: C:\\SAMPLE\\SAMPLE.CHP  DEFAULT.STY")) << r.log;
    // The sheet, saved on leaving, holds the tags it gained.
    std::string sheet = slurp(home.prog("DEFAULT.STY"));
    for (const char *name : {"Title", "Bullet", "Side Head", "Side Text", "Heading 2"})
        EXPECT_NE(sheet.find(name), std::string::npos) << name;
    std::string after = slurp(home.prog("SAMPLE/STORY.TXT"));
    for (const char *tag : {"@Title = ", "@Heading 1 = ", "@Bullet = "})
        EXPECT_EQ(count(after, std::string("\n") + tag) + (after.rfind(tag, 0) == 0),
                  count(before, std::string("\n") + tag) + (before.rfind(tag, 0) == 0))
            << tag << "\n" << after.substr(0, 300);
    EXPECT_EQ(count(r.log, "alert 118"), 0u) << r.log;
}

} // namespace

namespace {

// Exit asks about a changed chapter: Cancel stays in the program, Save
// writes it and leaves.
TEST_F(FileMenu, ExitAsksToSaveAChangedChapter) {
    std::ofstream(home.prog("SAMPLE/EXTRA.TXT")) << "@BODY TEXT = More.\r\n";
    std::string before = slurp(home.prog("SAMPLE/SAMPLE.CHP"));
    std::string script = std::string(kStart) +
                         "menu \"File\" \"Load Text/Picture...\"\nkey S alt\nkey RETURN\n"
                         "file C:\\SAMPLE\\EXTRA.TXT\nfile cancel\n"
                         "menu \"File\" \"Exit\"\nanswer 3\n"
                         "menu \"File\" \"Exit\"\nanswer 1\n";
    LmwinRun r = home.run({home.prog("SAMPLE/SAMPLE.CHP")}, script);
    EXPECT_EQ(r.exit_code, 3) << r.log << r.errors;
    EXPECT_EQ(count(r.log, "alert 45:"), 2u) << r.log;
    std::string after = slurp(home.prog("SAMPLE/SAMPLE.CHP"));
    EXPECT_NE(after, before);
    EXPECT_NE(after.find("c:\\sample\\extra.txt"), std::string::npos) << after.substr(0, 400);
}

} // namespace
