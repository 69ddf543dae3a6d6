// Process Method over the sample recipe: what it shows, a method the
// package does not support, a changed method processed into its own
// output, and Cancel.
#include "db_fixture.h"

#include "tlxapp/tlxout.h"

#include "tlx/filters.h"

namespace {

// Works the Process Method dialog from a script whose numbered commands run lambdas inside it, and
// follows one changed method through to the output file. pick() and combo_text() stand in for the
// user choosing from and reading a combo box. A message box opened by OK must have its answer
// queued in an earlier step, and a refused or denied OK leaves the dialog open for the commands
// that follow.
class ProcMethod : public apptest::App {
  protected:
    void SetUp() override {
        App::SetUp();
        dbtest::steps().clear();
        SetWindowsHook(WH_MSGFILTER, dbtest::step_hook);
        std::string recipe = make_sample();
        ASSERT_NE(start(), nullptr);
        win_answer_file(recipe.c_str());
        SendMessage(main, WM_COMMAND, CMD_OPEN, 0);
        ASSERT_EQ(win_message_box_count(), 0) << last_box().text;
    }
    void TearDown() override {
        UnhookWindowsHook(WH_MSGFILTER, dbtest::step_hook);
        dbtest::steps().clear();
        App::TearDown();
    }
    std::string step(std::function<void(HWND)> f) {
        dbtest::steps().push_back(std::move(f));
        return "command " + std::to_string(9000 + dbtest::steps().size() - 1) + "\n";
    }
    // CB_SETCURSEL sends no notification, so the selection change is sent by hand; without it the
    // dialog would not be told of the new choice. The list counts from 0 and the METHOD_ values
    // from 1, hence the callers' minus one.
    static void pick(HWND d, int id, int at) {
        SendDlgItemMessage(d, id, CB_SETCURSEL, (WPARAM)at, 0);
        SendMessage(d, WM_COMMAND, (WPARAM)id, MAKELPARAM(0, CBN_SELCHANGE));
    }
    // With nothing selected the result is empty. CB_GETLBTEXT takes no buffer size, so an entry
    // must fit in 63 characters and its ending null.
    static std::string combo_text(HWND d, int id) {
        char t[64] = {0};
        LRESULT at = SendDlgItemMessage(d, id, CB_GETCURSEL, 0, 0);
        if (at != CB_ERR)
            SendDlgItemMessage(d, id, CB_GETLBTEXT, (WPARAM)at, (LPARAM)t);
        return t;
    }
    void run(const std::string &script) {
        win_input_script_text(script.c_str());
        SendMessage(main, WM_COMMAND, CMD_METHOD, 0);
    }
};

TEST_F(ProcMethod, ShowsTheViewsMethodAndRefusesTableForThisPackage) {
    std::string method, option, package, shot = dir + "/procmthd.png";
    int methods = 0;
    bool option_on = false;
    int boxes = 0;
    std::string script = step([&](HWND d) {
        method = combo_text(d, PM_METHOD);
        option = combo_text(d, PM_OPTION);
        package = combo_text(d, PM_PACKAGE);
        methods = (int)SendDlgItemMessage(d, PM_METHOD, CB_GETCOUNT, 0, 0);
        option_on = IsWindowEnabled(GetDlgItem(d, PM_OPTION)) != 0;
    });
    // From here the script takes the picture, picks Table, presses OK, checks the refusal and
    // leaves by Cancel, so the view keeps All Tagged.
    script += "shot " + shot + "\n" + step([&](HWND d) {
                  pick(d, PM_METHOD, METHOD_TABLE - 1);
                  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d, PM_OPTION)));
                  boxes = win_message_box_count();
                  win_answer_message_box(IDOK);
              });
    script += "command 1\n" + step([&](HWND d) {
                  EXPECT_TRUE(IsWindow(d));
                  EXPECT_EQ(win_message_box_count(), boxes + 1);
                  EXPECT_STREQ(last_box().text,
                               "The filter you have chosen does not support the selected Processing Method");
              });
    run(script + "command 2\n");
    EXPECT_EQ(method, "All Tagged");
    EXPECT_EQ(option, "Use Field Names");
    EXPECT_EQ(package, tlx_filters[tlx_current_filter].description);
    EXPECT_EQ(methods, 6); // one view: Make Dictionary too
    EXPECT_TRUE(option_on);
    EXPECT_EQ(ModelView(0)->method, METHOD_TAGGED);
    EXPECT_EQ(golden::compare(shot, std::string(MIRVO_TEST_SOURCE_DIR) + "/golden/procmthd.png"), "");
}

// OK is pressed twice: the first question is answered No and the second Yes, which makes two
// boxes. The method is picked once, as the choice stays in the combo box after No.
TEST_F(ProcMethod, AllTabbedAfterTheQuestionIsWhatTheRunWrites) {
    std::string output = RecipeGetItem(216);
    int boxes = win_message_box_count();
    std::string script = step([&](HWND d) {
        pick(d, PM_METHOD, METHOD_TABBED - 1);
        win_answer_message_box(IDNO);
    });
    script += "command 1\n" + step([&](HWND d) {
                  EXPECT_TRUE(IsWindow(d)); // No keeps the dialog open
                  win_answer_message_box(IDYES);
              });
    run(script + "command 1\n");
    ASSERT_EQ(win_message_box_count(), boxes + 2);
    EXPECT_STREQ(last_box().text, "Change Processing Method?");
    EXPECT_EQ(ModelView(0)->method, METHOD_TABBED);
    EXPECT_EQ(RecipeGetItem(216), output); // the same package keeps the output file
    // Process Output, Process, the summary's OK.
    win_input_script_text("command 1\ncommand 1\n");
    SendMessage(main, WM_COMMAND, CMD_PROCESS_OUTPUT, 0);
    std::string got;
    // The name is matched without regard to case, so the test does not depend on how the run
    // spells it on disk.
    for (const auto &e : std::filesystem::directory_iterator(dir + "/SAMPLE"))
        if (strcasecmp(e.path().filename().c_str(), "CUSTOMER.TLX") == 0)
            got = apptest::read_file(e.path());
    std::string golden_file = std::string(MIRVO_TEST_SOURCE_DIR) + "/golden/tabbed.tlx";
    // With this variable set the expected file is rewritten from the run itself, so the comparison
    // after it has nothing left to find.
    if (getenv("MIRVO_UPDATE_GOLDEN"))
        std::ofstream(golden_file, std::ios::binary) << got;
    EXPECT_EQ(got, apptest::read_file(golden_file));
}

} // namespace
