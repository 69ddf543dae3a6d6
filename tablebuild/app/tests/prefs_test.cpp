// Set Preferences: the directories shown and applied from a project
// directory, the apply question (its No keeps the INI keys but writes the
// 3-D setting), and the check that normalises a directory and offers to
// create it.
#include "app_fixture.h"

#include "dos/dos.h"

#include <cstring>

namespace {

using rcvtest::App;

// Opens the Set Preferences dialog, changes its directories and follows the result to the two
// places it can go: the current recipe and the LRCV section of the INI file. OK puts the
// directories into the recipe, and the answer to the apply question decides whether the INI keys
// follow. One test calls the directory check directly, without OK. Because message boxes appear
// while a message is being handled, their answers are queued first, in the order the boxes will
// come.
class Prefs : public App {
  protected:
    HWND dialog = nullptr;
    void TearDown() override {
        if (dialog && IsWindow(dialog))
            DestroyWindow(dialog);
        App::TearDown();
    }
    // The dialog as the command opens it, left open for the test to drive.
    void open() {
        dialog = CreateDialog((HINSTANCE)GetModuleHandle(nullptr), "SETPREFS", main, SETPREFSDLGPROC);
        ASSERT_NE(dialog, nullptr);
        ShowWindow(dialog, SW_SHOW);
    }
    std::string text(int id) {
        char t[260] = {0};
        GetDlgItemText(dialog, id, t, sizeof t);
        return t;
    }
    // Reads the INI file itself, not the dialog or the recipe, and gives an empty string for a
    // missing key.
    std::string key(const char *name) {
        char t[260] = {0};
        GetPrivateProfileString("LRCV", name, "", t, sizeof t, ini().c_str());
        return t;
    }
};

TEST_F(Prefs, ShowsTheDirectoriesAndTheProjectAboveTheRecipes) {
    ASSERT_NE(start(), nullptr);
    open();
    EXPECT_EQ(text(338), "D:\\WIN\\RCVPROJ\\RECIPES");
    EXPECT_EQ(text(340), "D:\\WIN\\RCVPROJ\\DATA");
    EXPECT_EQ(text(341), "D:\\WIN\\RCVPROJ\\IMPORT");
    EXPECT_EQ(text(342), "D:\\WIN\\RCVPROJ");
    EXPECT_TRUE(IsDlgButtonChecked(dialog, 346));
    EXPECT_EQ(rcv_shell.help_context, 4800u);
    EXPECT_EQ(AppCurrentDialog(), dialog);
    // Apply Project Defaults is for full paths only.
    SetDlgItemText(dialog, 342, "JOB");
    // The state of button 344 depends on the text of this edit, so the change is announced before
    // the button is looked at.
    SendMessage(dialog, WM_COMMAND, 342, MAKELPARAM(0, EN_CHANGE));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, 344)));
    SetDlgItemText(dialog, 342, "E:/JOB/");
    SendMessage(dialog, WM_COMMAND, 342, MAKELPARAM(0, EN_CHANGE));
    // The slashes are turned and the last one dropped, giving E:\JOB; the three directories are
    // then built from that normalised path, with names in small letters.
    SendMessage(dialog, WM_COMMAND, 344, 0);
    EXPECT_EQ(text(342), "E:\\JOB");
    EXPECT_EQ(text(338), "E:\\JOB\\recipes");
    EXPECT_EQ(text(340), "E:\\JOB\\data");
    EXPECT_EQ(text(341), "E:\\JOB\\import");
    SendMessage(dialog, WM_COMMAND, IDCANCEL, 0);
    win_headless_pump();
    EXPECT_FALSE(IsWindowVisible(dialog)); // ended (a modal one would be gone)
    EXPECT_EQ(AppCurrentDialog(), rcv_shell.bar);
    EXPECT_EQ(key("recipes"), "D:\\WIN\\RCVPROJ\\RECIPES"); // Cancel changed nothing
}

TEST_F(Prefs, ThePlainDialogEqualsItsPicture) {
    WritePrivateProfileString("LRCV", "3d", "NO", ini().c_str());
    ASSERT_NE(start(), nullptr);
    open();
    // The check box takes its state from the INI key written before the start.
    EXPECT_FALSE(IsDlgButtonChecked(dialog, 346));
    win_headless_pump();
    same_picture(dialog, "setprefs");
}

TEST_F(Prefs, OkCreatesAMissingDirectoryAndNoChangesTheRecipeOnly) {
    ASSERT_NE(start(), nullptr);
    command(RCV_CMD_NEW);
    // DATA exists already, so only D:\NEW\IN raises the question about creating a directory.
    std::filesystem::create_directories(dir + "/DATA");
    open();
    SetDlgItemText(dialog, 340, "D:/DATA/");
    SetDlgItemText(dialog, 341, "D:\\NEW\\IN");
    CheckDlgButton(dialog, 346, 0);
    // The creation question comes during the check of the directories, before the apply question,
    // so the answers must stand in this order. Swapped, the directory would be refused.
    win_answer_message_box(IDYES); // Create directory?
    win_answer_message_box(IDNO);  // Apply ... to all new recipes?
    SendMessage(dialog, WM_COMMAND, IDOK, 0);
    win_headless_pump();
    EXPECT_FALSE(IsWindowVisible(dialog)); // ended (a modal one would be gone)
    // Neither NEW nor IN existed, so the whole path had to be made, not just its last part.
    EXPECT_TRUE(std::filesystem::is_directory(dir + "/NEW/IN"));
    // The recipe stores directories with a closing backslash, whether the typed text had one or
    // not.
    EXPECT_STREQ(RcpItem(RI_DATADIR), "D:\\DATA\\");
    EXPECT_STREQ(RcpItem(RI_IMPORTDIR), "D:\\NEW\\IN\\");
    // The No keeps the old data key, while the 3-D setting just below is written regardless of the
    // answer.
    EXPECT_EQ(key("data"), "D:\\WIN\\RCVPROJ\\DATA");
    EXPECT_EQ(key("3d"), "NO");
    EXPECT_EQ(rcv_shell.three_d, 0);
    WINMSGBOXRECORD box{};
    ASSERT_EQ(win_message_box_count(), 2);
    win_message_box_get(0, &box);
    EXPECT_STREQ(box.text, "Create directory?");
    EXPECT_STREQ(box.caption, "D:\\NEW\\IN");
    win_message_box_get(1, &box);
    EXPECT_STREQ(box.text, "Apply preference changes to all new recipes created in the future?");
}

TEST_F(Prefs, YesWritesTheKeysAndDuringTheSplashTheQuestionIsANotice) {
    ASSERT_NE(start(), nullptr);
    open();
    SetDlgItemText(dialog, 338, "D:\\");
    // No RCV_CMD_NEW has been sent here, so the splash is still up and the box is a notice with OK
    // to answer, not a Yes or No question.
    win_answer_message_box(IDOK);
    SendMessage(dialog, WM_COMMAND, IDOK, 0);
    win_headless_pump();
    EXPECT_STREQ(last_box().text,
                 "Preference changes will be applied to all new recipes created in the future");
    EXPECT_EQ(key("recipes"), "D:\\");
    // A root directory already ends in a backslash and does not get a second one.
    EXPECT_STREQ(RcpItem(RI_RECIPEDIR), "D:\\");
    EXPECT_EQ(key("3d"), "YES");
}

TEST_F(Prefs, TheCheckRefusesPartialPathsAndACancelledCreation) {
    ASSERT_NE(start(), nullptr);
    open();
    // Empty text is refused without a box, and a partial path with one. A missing directory is
    // refused when its creation is declined. The last two exist and pass without any question.
    struct Case {
        const char *text;
        int answer; // to "Create directory?", 0: none asked
        int ok;
        const char *message;
    } cases[] = {
        {"", 0, 0, nullptr},
        {"DATA\\X", 0, 0, "DATA\\X is not a valid full directory specification"},
        {"D:\\MISSING", IDNO, 0, "Create directory?"},
        {"D:\\", 0, 1, nullptr},
        {"d:/win/", 0, 1, nullptr},
    };
    for (const Case &c : cases) {
        SetDlgItemText(dialog, 338, c.text);
        int boxes = win_message_box_count();
        // An answer is queued only where a question is expected; a spare one would be left over
        // for a later box.
        if (c.answer)
            win_answer_message_box(c.answer);
        EXPECT_EQ(PrefCheckDir(dialog, 338), c.ok) << c.text;
        if (c.message) {
            ASSERT_EQ(win_message_box_count(), boxes + 1) << c.text;
            EXPECT_STREQ(last_box().text, c.message);
        } else {
            EXPECT_EQ(win_message_box_count(), boxes) << c.text << ": " << last_box().text;
        }
    }
    // The last case was "d:/win/": slashes are turned and the closing one is dropped, but the case
    // of the letters stays.
    EXPECT_EQ(text(338), "d:\\win"); // normalised and put back
    EXPECT_FALSE(std::filesystem::exists(dir + "/MISSING"));
}

} // namespace
