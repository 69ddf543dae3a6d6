// Options > Sort Table Editor over the sample recipe: the editor gets the
// view's sort table of the program directory as one argument, also when
// the directory's name holds a blank.
#include "db_fixture.h"

#include "tlxapp/tlxsort.h"

#include <sys/stat.h>

#include <cstring>

namespace {

// Puts a small shell script in the editor's place and checks the command line that the program
// starts it with. The script writes its arguments to args.txt, and edited() waits for it before
// reading, since the editor runs as a separate program. The path is joined from item 225 and the
// view's sort name, with ansi.srt when no table is named.
class SortEditor : public apptest::App {
  protected:
    void SetUp() override {
        App::SetUp();
        std::string recipe = make_sample();
        // printf repeats its format for each argument, so each gets a line of its own and a path
        // split at its blank would show as two lines.
        std::ofstream(dir + "/EDIT") << "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" << dir << "/args.txt\"\n";
        chmod((dir + "/EDIT").c_str(), 0755);
        WritePrivateProfileString("prefs", "editor", (dos(dir) + "\\EDIT").c_str(), ini().c_str());
        ASSERT_NE(start(), nullptr);
        win_answer_file(recipe.c_str());
        SendMessage(main, WM_COMMAND, CMD_OPEN, 0);
        ASSERT_EQ(win_message_box_count(), 0) << last_box().text;
    }
    std::string edited() {
        SendMessage(main, WM_COMMAND, CMD_SORT_EDITOR, 0);
        win_wait_programs();
        std::string args = apptest::read_file(dir + "/args.txt");
        // Removed so that a later call cannot read the arguments of this one.
        std::filesystem::remove(dir + "/args.txt");
        return args;
    }
};

TEST_F(SortEditor, TheEditorGetsTheSortTableAsOneArgument) {
    RecipeSetItem(225, "D:\\PROG\\");
    EXPECT_EQ(edited(), "D:\\PROG\\ansi.srt\n"); // no table named: the default
    snprintf(ModelView(0)->sort_name, sizeof ModelView(0)->sort_name, "%s", "CUSTOM.SRT");
    EXPECT_EQ(edited(), "D:\\PROG\\CUSTOM.SRT\n");
    RecipeSetItem(225, "D:\\MY PROG\\");
    EXPECT_EQ(edited(), "D:\\MY PROG\\CUSTOM.SRT\n");
    char command[600];
    SortEditCommand(command, sizeof command);
    EXPECT_EQ(std::string(command), dos(dir) + "\\EDIT \"D:\\MY PROG\\CUSTOM.SRT\"");
    EXPECT_EQ(win_message_box_count(), 0) << last_box().text;
}

TEST_F(SortEditor, AnEditorThatCannotStartSaysSoWithItsCommand) {
    // This takes effect although the program has already started, so the setting is read when the
    // command runs.
    WritePrivateProfileString("prefs", "editor", "D:\\NOEDIT", ini().c_str());
    RecipeSetItem(225, "D:\\PROG\\");
    win_answer_message_box(IDOK);
    SendMessage(main, WM_COMMAND, CMD_SORT_EDITOR, 0);
    ASSERT_EQ(win_message_box_count(), 1);
    EXPECT_STREQ(last_box().text, "Cannot execute");
    // A path without a blank gets no quotes.
    EXPECT_STREQ(last_box().caption, "D:\\NOEDIT D:\\PROG\\ansi.srt");
}

} // namespace
