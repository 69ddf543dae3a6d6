// The table builder in the test's process: its start after the install
// step and with a key of its INI section missing, the enabling of the menu
// and the work-step buttons as the recipe fills, help from the keyboard
// hook, the save question on New and Exit, and the main window's rectangle.
#include "app_fixture.h"

#include "rcv/host.h"

#include <cstring>
#include <vector>

namespace {

using rcvtest::App;

// The splash state is checked before any command: the button bar exists but stays hidden until
// New, which the menu test below checks. On an unexpected message box its text is printed with the
// failure.
TEST_F(App, StartsAfterTheInstallStepWithTheEditionsTitleAndTheSplash) {
    ASSERT_NE(start(), nullptr);
    EXPECT_EQ(win_message_box_count(), 0) << last_box().text;
    EXPECT_EQ(rcv_shell.edition, 2);
    EXPECT_STREQ(rcv_shell.class_word, "LRCV");
    EXPECT_EQ(caption(), "Tabumorph");
    EXPECT_TRUE(rcv_shell.splash);
    EXPECT_FALSE(IsWindowVisible(rcv_shell.bar));
    // The preferences went into the recipe, directories with a backslash.
    EXPECT_STREQ(RcpItem(RI_RECIPEDIR), "D:\\WIN\\RCVPROJ\\RECIPES\\");
    EXPECT_STREQ(RcpItem(RI_IMPORTDIR), "D:\\WIN\\RCVPROJ\\IMPORT\\");
    EXPECT_STREQ(RcpItem(270), "dBASE");
    EXPECT_STREQ(RcvProgramDir(), "C:\\");
}

// The scan skips zero bytes from offset 13 and turns the digit it meets into a number: with '2' at
// 15, offsets 13 and 14 are passed over and the answer is 2. If nothing but zeros is left, the
// answer is -1.
TEST(Edition, IsTheFirstNonZeroByteFromOffset13) {
    std::vector<uint8_t> t(20, 0);
    EXPECT_EQ(AppEditionOf(t.data(), t.size()), -1);
    t[12] = '5'; // before the offset: not looked at
    EXPECT_EQ(AppEditionOf(t.data(), t.size()), -1);
    t[15] = '2';
    EXPECT_EQ(AppEditionOf(t.data(), t.size()), 2);
    // The character '0' is the byte 48, not zero, so it ends the scan at offset 14 and hides the
    // '2' behind it.
    t[14] = '0';
    EXPECT_EQ(AppEditionOf(t.data(), t.size()), 0);
}

// Deriving from App gives each key a newly installed INI file, so one deleted key cannot affect
// the next case.
class MissingKey : public App, public ::testing::WithParamInterface<const char *> {};

TEST_P(MissingKey, EndsTheProgramWithBadOrMissingFile) {
    // A null value deletes the key from the section. It has to go after the install step and
    // before start(), which reads the file.
    WritePrivateProfileString("LRCV", GetParam(), nullptr, ini().c_str());
    EXPECT_EQ(start(), nullptr);
    ASSERT_EQ(win_message_box_count(), 1);
    EXPECT_STREQ(last_box().text, "Bad or missing D:\\WIN\\MIRVOTLX.INI file");
    EXPECT_STREQ(last_box().caption, "Initialization Error");
}

INSTANTIATE_TEST_SUITE_P(Keys, MissingKey,
                         ::testing::Values("exepath", "filter", "recipes", "dicts", "data", "docs",
                                           "import"));

// Here the key stays in the section with an empty value, unlike the null above that removes it,
// and the start must fail in the same way with a single box.
TEST_F(App, AnEmptyMandatoryKeyCountsAsMissing) {
    WritePrivateProfileString("LRCV", "filter", "", ini().c_str());
    EXPECT_EQ(start(), nullptr);
    EXPECT_EQ(win_message_box_count(), 1);
}

// The cases build on each other, since the recipe is not reset between them: the import file set
// in the second is still there when the third names a field. The order of the table therefore
// matters. Loading is possible only without an import file, the two definition steps need one, and
// processing needs a named field as well.
TEST_F(App, CommandsAndButtonsFollowTheImportFileAndTheCurrentFieldsName) {
    ASSERT_NE(start(), nullptr);
    command(RCV_CMD_NEW);
    EXPECT_FALSE(rcv_shell.splash);
    EXPECT_TRUE(IsWindowVisible(rcv_shell.bar));
    EXPECT_EQ(caption(), "Tabumorph - <untitled>");
    struct Case {
        const char *what;
        // A lambda without captures converts to a plain function pointer, so the changes may use
        // only global functions and state.
        void (*change)();
        // One flag for each button in bar order, so every row needs RCV_BUTTONS entries; on and
        // off name the menu commands to check.
        std::vector<int16_t> flags;
        std::vector<UINT> on, off;
    } cases[] = {
        {"a new recipe",
         [] {},
         {1, 0, 0, 0},
         {RCV_CMD_LOAD_IMPORT, RCV_CMD_NEW, RCV_CMD_OPEN, RCV_CMD_SAVE_AS},
         {RCV_CMD_INTERACTIVE, RCV_CMD_FORM, RCV_CMD_PROCESS, RCV_CMD_SAVE}},
        {"an import file",
         [] { RcpSetItem(RI_IMPORT, "D:\\DATA.TXT"); },
         {0, 1, 1, 0},
         {RCV_CMD_INTERACTIVE, RCV_CMD_FORM},
         {RCV_CMD_LOAD_IMPORT, RCV_CMD_PROCESS, RCV_CMD_SAVE}},
        {"a named field",
         [] {
             RcpMakeField(0);
             RcpSetFieldItem(FI_NAME, "NAME");
         },
         {0, 1, 1, 1},
         {RCV_CMD_INTERACTIVE, RCV_CMD_FORM, RCV_CMD_PROCESS},
         {RCV_CMD_LOAD_IMPORT}},
    };
    for (const Case &c : cases) {
        c.change();
        // The changes call the recipe functions directly, without going through a command, so the
        // refresh is asked for here.
        AppRefreshButtons();
        for (int n = 0; n < RCV_BUTTONS; n++)
            EXPECT_EQ(rcv_bar.enabled[n], c.flags[(size_t)n]) << c.what << ": button " << n;
        for (UINT id : c.on)
            EXPECT_TRUE(enabled(id)) << c.what << ": " << id;
        for (UINT id : c.off)
            EXPECT_FALSE(enabled(id)) << c.what << ": " << id;
    }
    // Untitled, so Save stays grey though the recipe changed; Save As names it.
    EXPECT_TRUE(rcp_recipe.changed);
    // New asks first (No: dropped), and the load command is back.
    win_answer_message_box(IDNO);
    // The answer is queued before the command because the question comes up while New is being
    // handled.
    command(RCV_CMD_NEW);
    EXPECT_STREQ(last_box().text, "Save changes to: <untitled>?");
    // Load Import File is enabled again only because the new recipe has no import file, which
    // shows that the old one was dropped.
    EXPECT_TRUE(enabled(RCV_CMD_LOAD_IMPORT));
    EXPECT_FALSE(enabled(RCV_CMD_INTERACTIVE));
}

// After New only the first button, 128, is enabled; 129 and 131 belong to steps that still need an
// import file.
TEST_F(App, GreyedButtonsDoNothingAndTheOthersSendTheirCommands) {
    ASSERT_NE(start(), nullptr);
    command(RCV_CMD_NEW);
    SendMessage(rcv_shell.bar, WM_COMMAND, 129, 0);
    SendMessage(rcv_shell.bar, WM_COMMAND, 131, 0);
    EXPECT_EQ(rcvtest::read_file(log), "");
    // Command 2 is IDCANCEL. The script is queued before the button is pressed so that it is
    // waiting when the dialog opens.
    win_input_script_text("command 2\n"); // the Load Import File dialog it opens: Cancel
    SendMessage(rcv_shell.bar, WM_COMMAND, 128, 0);
    EXPECT_EQ(rcvtest::read_file(log), "");
    // Once the dialog is cancelled, the bar is the current dialog again.
    EXPECT_EQ(AppCurrentDialog(), rcv_shell.bar);
}

TEST_F(App, TheNewRecipesBarEqualsItsPicture) {
    ASSERT_NE(start(), nullptr);
    command(RCV_CMD_NEW);
    // With an import file set, the picture shows the bar with Load Import File grey and the two
    // definition steps enabled.
    RcpSetItem(RI_IMPORT, "D:\\DATA.TXT");
    AppRefreshButtons();
    win_headless_pump();
    same_picture(main, "main");
}

TEST_F(App, F1OpensTheFocusedStepsContextInADialogAndTheIndexInAMenu) {
    ASSERT_NE(start(), nullptr);
    command(RCV_CMD_NEW);
    // The focused Load Import File button makes its context current.
    win_headless_pump();
    EXPECT_EQ(rcv_shell.help_context, 4400u);
    MSG m{};
    m.message = WM_KEYDOWN;
    m.wParam = VK_F1;
    // CallMsgFilter hands the message to the hook without a real key press, and true means that
    // the hook consumed it. The code passed along decides the help: a dialog gets the current
    // context, a menu gets the index.
    EXPECT_TRUE(CallMsgFilter(&m, MSGF_DIALOGBOX));
    win_headless_pump();
    EXPECT_TRUE(CallMsgFilter(&m, MSGF_MENU));
    win_headless_pump();
    ASSERT_EQ(win_help_count(), 2);
    WINHELPRECORD h{};
    win_help_get(0, &h);
    EXPECT_EQ(h.command, (UINT)HELP_CONTEXT);
    EXPECT_EQ(h.data, 4400u);
    EXPECT_STREQ(h.file, "C:\\LRCV.HLP");
    win_help_get(1, &h);
    EXPECT_EQ(h.command, (UINT)HELP_INDEX);
    // Other keys go on to the next hook.
    m.wParam = VK_F2;
    EXPECT_FALSE(CallMsgFilter(&m, MSGF_DIALOGBOX));
}

// Three attempts to exit run over the same changed recipe. The first two must leave the window
// alive, or the later ones would have nothing to close.
TEST_F(App, ExitAsksToSaveAChangedRecipeCancelKeepsItAndYesSavesItUnderTheChosenName) {
    ASSERT_NE(start(), nullptr);
    command(RCV_CMD_NEW);
    RcpSetItem(RI_IMPORT, "D:\\DATA.TXT");
    win_answer_message_box(IDCANCEL);
    command(RCV_CMD_EXIT);
    EXPECT_TRUE(IsWindow(main));
    EXPECT_STREQ(last_box().text, "Save changes to: <untitled>?");
    EXPECT_STREQ(last_box().caption, "Tabumorph - <untitled>");
    // Yes, and the save dialog cancelled: the closing is cancelled too.
    win_answer_message_box(IDYES);
    // A null file answer stands for a cancelled file dialog.
    win_answer_file(nullptr);
    command(RCV_CMD_EXIT);
    EXPECT_TRUE(IsWindow(main));
    // Yes with a name: the recipe takes the extension .RCP and is written.
    std::filesystem::create_directories(dir + "/RCP.DIR");
    win_answer_message_box(IDYES);
    win_answer_file("D:\\RCP.DIR\\JOB");
    command(RCV_CMD_EXIT);
    EXPECT_FALSE(IsWindow(main));
    std::string saved = rcvtest::read_file(dir + "/RCP.DIR/JOB.RCP");
    EXPECT_NE(saved.find("D:\\DATA.TXT"), std::string::npos) << saved;
    // The rectangle went to the INI file under the class word's keys.
    char value[16];
    // The default is empty, so a length above 0 proves that the key was written.
    for (const char *key : {"LRCV_L", "LRCV_T", "LRCV_R", "LRCV_B"})
        EXPECT_GT(GetPrivateProfileString("LRCV", key, "", value, sizeof value, ini().c_str()), 0) << key;
    EXPECT_GT(GetPrivateProfileInt("LRCV", "LRCV_R", 0, ini().c_str()), 566);
}

TEST_F(App, OpeningASavedRecipeShowsItsNameAndAFailedLoadStartsAnEmptyOne) {
    ASSERT_NE(start(), nullptr);
    command(RCV_CMD_NEW);
    RcpSetItem(RI_IMPORT, "D:\\DATA.TXT");
    win_answer_file("D:\\JOB.RCP");
    command(RCV_CMD_SAVE_AS);
    EXPECT_EQ(caption(), "Tabumorph - JOB");
    EXPECT_FALSE(rcp_recipe.changed);
    EXPECT_FALSE(enabled(RCV_CMD_SAVE));
    // The recipe now has a name, so this one change is enough to enable Save, unlike in an
    // untitled recipe.
    RcpSetItem(RI_SKIP, "128");
    AppRefreshButtons();
    EXPECT_TRUE(enabled(RCV_CMD_SAVE));
    command(RCV_CMD_SAVE);
    EXPECT_FALSE(rcp_recipe.changed);
    // Open again over an unchanged recipe: no question.
    int boxes = win_message_box_count();
    win_answer_file("D:\\JOB.RCP");
    command(RCV_CMD_OPEN);
    // The box count runs on through the whole test, so it is compared with the count taken before
    // Open.
    EXPECT_EQ(win_message_box_count(), boxes) << last_box().text;
    EXPECT_STREQ(RcpItem(RI_SKIP), "128");
    EXPECT_STREQ(RcpItem(RI_IMPORT), "D:\\DATA.TXT");
    EXPECT_EQ(caption(), "Tabumorph - JOB");
    // A file that is no recipe: its message, then an empty untitled recipe.
    std::ofstream(dir + "/BAD.RCP") << "nonsense\r\n";
    win_answer_file("D:\\BAD.RCP");
    command(RCV_CMD_OPEN);
    EXPECT_NE(std::string(last_box().text).find("is not a valid recipe"), std::string::npos)
        << last_box().text;
    // The failed load does not bring back JOB: its import file is gone as well.
    EXPECT_STREQ(RcpItem(RI_IMPORT), "");
    EXPECT_TRUE(rcp_recipe.untitled);
    EXPECT_EQ(caption(), "Tabumorph - <untitled>");
}

TEST_F(App, AWindowClosedWhileMinimisedKeepsTheRectangleSavedBefore) {
    // The rectangle is written before start(), which places the window by it: left 10 and right
    // 710 make it 700 wide, top 20 and bottom 520 make it 500 high.
    WritePrivateProfileString("LRCV", "LRCV_L", "10", ini().c_str());
    WritePrivateProfileString("LRCV", "LRCV_T", "20", ini().c_str());
    WritePrivateProfileString("LRCV", "LRCV_R", "710", ini().c_str());
    WritePrivateProfileString("LRCV", "LRCV_B", "520", ini().c_str());
    ASSERT_NE(start(), nullptr);
    RECT r;
    GetWindowRect(main, &r);
    EXPECT_EQ(r.left, 10);
    EXPECT_EQ(r.top, 20);
    EXPECT_EQ(r.right, 710);
    EXPECT_EQ(r.bottom, 520);
    ShowWindow(main, SW_MINIMIZE);
    // Nothing in the recipe has changed, so Exit asks no question and needs no queued answer.
    command(RCV_CMD_EXIT);
    EXPECT_FALSE(IsWindow(main));
    EXPECT_EQ(GetPrivateProfileInt("LRCV", "LRCV_R", 0, ini().c_str()), 710u);
    EXPECT_EQ(GetPrivateProfileInt("LRCV", "LRCV_B", 0, ini().c_str()), 520u);
}

TEST_F(App, AboutLeavesTheCurrentDirectoryAsItWas) {
    ASSERT_NE(start(), nullptr);
    std::filesystem::create_directories(dir + "/WORK");
    // Drives count from 0 for A:, so 3 is D:, the test's folder where WORK was just made.
    ASSERT_EQ(dos_set_drive(3), 0);
    ASSERT_EQ(dos_chdir("\\WORK"), 0);
    int drive = dos_get_drive();
    win_answer_message_box(IDOK);
    command(RCV_CMD_ABOUT);
    win_headless_pump();
    char cwd[DOS_MAXPATH] = {0};
    // Drive 0 means the current drive here, and the directory comes back without drive letter or
    // leading backslash.
    dos_get_cwd(0, cwd, sizeof cwd);
    EXPECT_EQ(dos_get_drive(), drive);
    EXPECT_STREQ(cwd, "WORK");
}

// New leaves the recipe without an output table, so the command must end silently, with neither a
// log entry nor a message.
TEST_F(App, ViewOutputWithoutAnOutputTableOpensNothing) {
    ASSERT_NE(start(), nullptr);
    command(RCV_CMD_NEW);
    command(RCV_CMD_VIEW_OUTPUT);
    EXPECT_EQ(rcvtest::read_file(log), "");
    EXPECT_EQ(win_message_box_count(), 0);
}

} // namespace

namespace {

TEST_F(App, ASaveThatFailsOnExitKeepsTheProgramAndTheRecipe) {
    ASSERT_NE(start(), nullptr);
    command(RCV_CMD_NEW);
    std::filesystem::create_directories(dir + "/SUB");
    win_answer_file("D:\\SUB\\JOB.RCP");
    command(RCV_CMD_SAVE_AS);
    ASSERT_TRUE(std::filesystem::exists(dir + "/SUB/JOB.RCP"));
    // The recipe keeps its name while its directory disappears, so the save on exit goes to a path
    // that can no longer be written.
    std::filesystem::remove_all(dir + "/SUB");
    RcpSetItem(RI_IMPORT, "D:\\DATA.TXT");
    win_answer_message_box(IDYES);
    command(RCV_CMD_EXIT);
    EXPECT_TRUE(IsWindow(main));
    EXPECT_TRUE(rcp_recipe.changed);
    EXPECT_STREQ(RcpItem(RI_IMPORT), "D:\\DATA.TXT");
    // At least two boxes: the question, then the error of the save.
    ASSERT_GE(win_message_box_count(), 2);
    EXPECT_STRNE(last_box().text, "Save changes to: JOB.RCP?"); // the save's own error came after it
}

} // namespace
