// Special items, equation editing and undo in the running program: lmwin
// opens the sample chapter headless, F8 takes the text tool and a click
// places the cursor in the first page's text; the scripted input then
// inserts an index entry through its dialog, edits an equation with its
// preview, and undoes and redoes typing and deleting. The saved story shows
// what the text holds.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "lmwin_run.h"
#include "png_near.h"

namespace fs = std::filesystem;

namespace {

std::string read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The story's text: a saved story names no default tag, the delivered one
// does.
std::string text_of(std::string story) {
    const std::string deflt = "@Body Text = ";
    for (size_t at; (at = story.find(deflt)) != std::string::npos;)
        story.erase(at, deflt.size());
    return story;
}

const char *const kCursor =
    "window class=LMWinMain\ncommand 64\nkey F8\nclock 200\nclick 300 300\nclock 200\n";
const char *const kSaveExit = "window class=LMWinMain\nmenu \"File\" \"Save\"\nmenu \"File\" \"Exit\"\n";

class LmwinSpec : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(home.setup(), 0);
        fresh_sample();
        fs::copy_file(std::string(MIRVO_DIST_DIR) + "/TAGTEXT.WLD", home.prog("TAGTEXT.WLD"));
        shots = home.dir() + "/shots";
        fs::create_directories(shots);
    }
    // Every run starts from the sample chapter as it is delivered.
    void fresh_sample() {
        fs::remove_all(home.prog("SAMPLE"));
        fs::copy(std::string(MIRVO_DIST_DIR) + "/SAMPLE", home.prog("SAMPLE"), fs::copy_options::recursive);
    }
    std::string path(const std::string &name) const { return shots + "/" + name + ".png"; }
    // The picture equals its golden (MIRVO_UPDATE_GOLDEN writes it).
    void golden(const std::string &name) const {
        const std::string made = path(name),
                          kept = std::string(MIRVO_TEST_SOURCE_DIR) + "/golden/" + name + ".png";
        if (const char *u = getenv("MIRVO_UPDATE_GOLDEN"); u && *u)
            fs::copy_file(made, kept, fs::copy_options::overwrite_existing);
        std::string why;
        EXPECT_EQ(png_near::differing(made, kept, &why), 0) << name << ": " << why;
    }
    // Runs the script after placing the cursor; saves and exits; gives the
    // saved story.
    std::string run(const std::string &script) {
        fresh_sample();
        LmwinRun r = home.run({home.prog("SAMPLE/SAMPLE.CHP")}, kCursor + script + kSaveExit);
        EXPECT_EQ(r.exit_code, 3) << r.log << r.errors;
        return read_file(home.prog("SAMPLE/STORY.TXT"));
    }
    LmwinHome home;
    std::string shots;
};

TEST_F(LmwinSpec, AnIndexEntryIsInsertedThroughItsDialog) {
    // Text, Insert Special Item, Index Entry: by their menu keys.
    const std::string story =
        run("key T alt\nkey I\nkey I\nwindow \"Index Entry\"\nkey P alt\nchar \"cats\"\nshot " +
            path("index") + "\nkey RETURN\nclock 200\n");
    EXPECT_NE(story.find("<$Icats>"), std::string::npos) << story.substr(0, 400);
    golden("index");
}

TEST_F(LmwinSpec, AnchorMarkerAndNamedTextAreInsertedThroughTheirDialogs) {
    // No frame carries the anchor's name: the first answer inserts it
    // anyway.
    const std::string story = run(
        "command 354\nwindow \"Frame Anchor\"\nkey A alt\nchar \"FIG1\"\nshot " + path("anchor") +
        "\nanswer 1\nkey RETURN\nclock 200\n"
        "window class=LMWinMain\ncommand 356\nwindow \"Cross Reference\"\nkey N alt\nchar \"intro\"\nshot " +
        path("marker") +
        "\nkey RETURN\nclock 200\n"
        "window class=LMWinMain\ncommand 357\nwindow \"Named Text\"\nkey N alt\nchar \"who\"\nkey T alt\n"
        "char \"Mirvo\"\nshot " +
        path("named") + "\nkey RETURN\nclock 200\n");
    const size_t at = story.find("<$");
    ASSERT_NE(at, std::string::npos) << story.substr(0, 600);
    EXPECT_EQ(story.substr(at, 40), "<$V[who]Mirvo><$M[intro]><$&FIG1>ng and ") << story.substr(0, 600);
    for (const char *form : {"anchor", "marker", "named"})
        golden(form);
}

TEST_F(LmwinSpec, ACrossReferenceIsInsertedThroughItsDialog) {
    const std::string story =
        run("command 355\nwindow \"Cross Reference\"\nkey N alt\nchar \"intro\"\nshot " + path("xref") +
            "\nkey RETURN\nclock 200\n");
    EXPECT_NE(story.find("<$R[CN,intro]"), std::string::npos) << story.substr(0, 400);
    golden("xref");
}

TEST_F(LmwinSpec, ReAnchoringOffersToEditAnAnchorNoFrameCarries) {
    // The anchor goes in although no frame carries its name; Re-Anchor
    // Frames then asks about it, and Edit opens the anchor dialog, whose
    // third answer clears the name: the anchor is gone.
    const std::string story = run(
        "command 354\nwindow \"Frame Anchor\"\nkey A alt\nchar \"FIG1\"\nanswer 1\nkey RETURN\nclock 200\n"
        "window class=LMWinMain\nanswer 1\nanswer 2\ncommand 52\nwindow \"Frame Anchor\"\n"
        "answer 3\nkey RETURN\nclock 200\n");
    EXPECT_EQ(story.find("FIG1"), std::string::npos) << story.substr(0, 400);
}

TEST_F(LmwinSpec, AnEquationIsEditedWithItsPreviewAndStoredBack) {
    const std::string story =
        run("command 353\nclock 200\nshot " + path("eqn_started") + "\nchar \"x over y\"\nclock 200\nshot " +
            path("eqn_typed") + "\nclock 2600\nshot " + path("eqn_preview") + "\ncommand 133\nclock 200\n");
    EXPECT_NE(story.find("<$Ex over y>"), std::string::npos) << story.substr(0, 400);
    std::string why;
    EXPECT_GT(png_near::differing(path("eqn_typed"), path("eqn_preview"), &why), 20)
        << "the preview is rebuilt after 2500 ms";
    EXPECT_GT(png_near::differing(path("eqn_started"), path("eqn_typed"), &why), 20) << "the typed source";
    golden("eqn_preview");
}

TEST_F(LmwinSpec, TypingIsUndoneAndRedone) {
    const std::string original = text_of(run("")); // as delivered
    const std::string undone = text_of(run("char \"Hello \"\nclock 200\ncommand 43\nclock 200\n"));
    EXPECT_EQ(undone.find("Hello "), std::string::npos);
    EXPECT_EQ(undone, original) << "undone, the story is as it was";
    const std::string redone =
        run("char \"Hello \"\nclock 200\ncommand 43\nclock 200\ncommand 43\nclock 200\n");
    EXPECT_NE(redone.find("Hello "), std::string::npos);
}

TEST_F(LmwinSpec, TakingLettersBackIsUndoneAndRedone) {
    const std::string original = text_of(run("")); // as delivered
    const std::string deleted = text_of(run("key BACK\nkey BACK\nkey BACK\nclock 200\n"));
    ASSERT_NE(deleted, original);
    const std::string undone =
        text_of(run("key BACK\nkey BACK\nkey BACK\nclock 200\ncommand 43\nclock 200\n"));
    EXPECT_EQ(undone, original);
    const std::string redone = text_of(
        run("key BACK\nkey BACK\nkey BACK\nclock 200\ncommand 43\nclock 200\ncommand 43\nclock 200\n"));
    EXPECT_EQ(redone, deleted);
}

} // namespace
