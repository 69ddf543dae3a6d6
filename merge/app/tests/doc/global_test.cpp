// Global Attributes over the sample recipe: the view texts it shows, OK
// storing them, Cancel leaving them, and Table only for the Table method.
#include "db_fixture.h"

#include "tlxapp/tlxglobal.h"
#include "tlxapp/tlxtint.h"

#include <cstring>

namespace {

// Drives a dialog by script: step() queues a lambda and returns the script line that fires it, and
// run() loads the whole script before it sends the command, because the dialog is modal and
// SendMessage returns only once it has closed. The step list and the message hook are shared by
// the tests, so SetUp and TearDown both empty the list, and the hook is in place for one test at a
// time. TableOpt inherits all this and opens its dialog through UiRunModal instead.
class Global : public apptest::App {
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
        snprintf(ModelView(0)->texts[1], VIEW_TEXT_SIZE, "%s", "{RET}");
    }
    void TearDown() override {
        UnhookWindowsHook(WH_MSGFILTER, dbtest::step_hook);
        dbtest::steps().clear();
        App::TearDown();
    }
    // The number is 9000 plus the lambda's index, so the first step after SetUp gives "command
    // 9000" and the next "command 9001". The list must not be emptied between this call and the
    // run.
    std::string step(std::function<void(HWND)> f) {
        dbtest::steps().push_back(std::move(f));
        return "command " + std::to_string(9000 + dbtest::steps().size() - 1) + "\n";
    }
    void run(const std::string &script) {
        win_input_script_text(script.c_str());
        SendMessage(main, WM_COMMAND, CMD_GLOBAL_ATTRIBUTES, 0);
    }
};

TEST_F(Global, OkStoresTheFourTextsAndCancelLeavesThem) {
    std::string between, shot = dir + "/global.png";
    bool table = true;
    // Both runs below reuse this one string, so the same lambda types the same texts before Cancel
    // and again before OK.
    std::string edit = step([&](HWND d) {
        char t[VIEW_TEXT_SIZE] = {0};
        GetDlgItemText(d, GLB_FIRST_TEXT + 1, t, sizeof t);
        between = t;
        table = IsWindowEnabled(GetDlgItem(d, GLB_TABLE)) != 0;
        SetDlgItemText(d, GLB_FIRST_TEXT, "Customers:{RET}");
        SetDlgItemText(d, GLB_FIRST_TEXT + 3, std::string(200, 'x').c_str());
    });
    tlx_recipe_changed = 0;
    run(edit + "command 2\n");
    EXPECT_EQ(between, "{RET}");
    EXPECT_FALSE(table); // All Tagged
    EXPECT_STREQ(ModelView(0)->texts[0], "");
    EXPECT_FALSE(tlx_recipe_changed);
    run(edit + "shot " + shot + "\ncommand 1\n");
    EXPECT_STREQ(ModelView(0)->texts[0], "Customers:{RET}");
    EXPECT_STREQ(ModelView(0)->texts[1], "{RET}");
    EXPECT_EQ(std::string(ModelView(0)->texts[3]), std::string(127, 'x')); // at most 127 characters
    EXPECT_TRUE(tlx_recipe_changed);
    EXPECT_EQ(golden::compare(shot, std::string(MIRVO_TEST_SOURCE_DIR) + "/golden/global.png"), "");
}

} // namespace

namespace {

class TableOpt : public Global {
  protected:
    void run_options(const std::string &script) {
        win_input_script_text(script.c_str());
        UiRunModal("TABLEOPT", main, GlbTableOptDlgProc);
    }
};

TEST_F(TableOpt, RowTintsComeFromThePaletteAndClampedDigitsAreKept) {
    VIEWREC *v = ModelView(0);
    v->tint1 = 'S';
    snprintf(v->tint1_text, sizeof v->tint1_text, "%s", "{CT:29}"); // tint 9: past the palette's range
    bool predefined = true;
    std::string shot = dir + "/tableopt.png";
    std::string script = step([&](HWND d) {
        predefined = IsWindowEnabled(GetDlgItem(d, TO_PREDEFINED)) != 0;
        ASSERT_NE(ui_dialogs.tint_palette, nullptr);
        SetDlgItemText(d, TO_INTERVAL1, "2");
        // The palette sets whichever swatch is current, so the swatch is chosen first; the first
        // one keeps its own tint.
        SendMessage(d, WM_COMMAND, TO_SWATCH2, 0); // the second swatch becomes current
        SendMessage(ui_dialogs.tint_palette, WM_COMMAND, TINT_FIRST_SWATCH + 3, 0); // Black, tint 4
    });
    run_options(script + "shot " + shot + "\ncommand 1\n");
    EXPECT_FALSE(predefined); // this package has no predefined tables
    // The last digit 9 is brought down to 8, while the 2 before it stays.
    EXPECT_STREQ(v->tint1_text, "{CT:28}");
    // The 1 stands for Black and the 4 for the tint of the palette's fourth swatch.
    EXPECT_STREQ(v->tint2_text, "{CT:14}");
    EXPECT_EQ(v->tint2, 'S');
    uint16_t interval = v->interval1;
    EXPECT_EQ(interval, 2);
    EXPECT_EQ(v->options_present, 1);
    EXPECT_EQ(ui_dialogs.tint_palette, nullptr);
    EXPECT_EQ(golden::compare(shot, std::string(MIRVO_TEST_SOURCE_DIR) + "/golden/tableopt.png"), "");
    // Nothing set: the options are no longer in use.
    v->tint1 = v->tint2 = 0;
    v->interval1 = 0;
    run_options("command 1\n");
    // OK works the flag out again: it was 1 after the first run.
    EXPECT_EQ(v->options_present, 0);
}

} // namespace
