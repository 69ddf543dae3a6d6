// Select Sort Fields over the sample recipe (one key, the customer's name
// ascending): keys added from the field palette, the direction, cut and
// paste, the key lengths in Sort Options, Cancel, and a descending key
// processed into its own output.
#include "db_fixture.h"

#include "tlxapp/tlxsel.h"
#include "tlxapp/tlxsort.h"

#include <cstring>

namespace {

// Edits the sort keys of view 0 through the dialog and its field palette, then reads them back
// from the view record. The dialog changes that record while it is still open, which is why a step
// can already check key_count and why Cancel has to undo the edits. Commands in the script go to
// the dialog on top, so the steps after Sort Options opens receive its window until OK closes it.
// The last test runs the output and compares the file.
class Sort : public apptest::App {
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
        RecipeSelectView(0);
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
    void run(const std::string &script) {
        win_input_script_text(script.c_str());
        SendMessage(main, WM_COMMAND, CMD_RECORD_SORTING, 0);
    }
    // Returns the raw bytes of the keys in use, so one comparison covers the whole of each record,
    // and their number shows in the length.
    static std::string keys() {
        VIEWREC *v = ModelView(0);
        return std::string((const char *)v->keys, sizeof(SORTKEY) * v->key_count);
    }
    static std::string text(HWND d, int id) {
        char t[64] = {0};
        GetDlgItemText(d, id, t, sizeof t);
        return t;
    }
    // The palette is a window of its own and its handle is null once the dialog has closed, so
    // this works only from inside a step.
    static void palette_choose(int field) {
        HWND pal = ui_dialogs.field_palette;
        SendDlgItemMessage(pal, FLDPAL_LIST, LB_SETCURSEL, (WPARAM)field, 0);
        SendMessage(pal, WM_COMMAND, FLDPAL_LIST, MAKELPARAM(0, LBN_SELCHANGE));
    }
};

TEST_F(Sort, CancelAfterEditsPutsTheKeysAndTableBack) {
    std::string before = keys(), remaining, shot = dir + "/sort.png";
    std::string name = ModelView(0)->sort_name;
    int count = 0;
    std::string script = step([&](HWND d) {
        remaining = text(d, SORT_REMAINING);
        count = (int)SendDlgItemMessage(d, SORT_KEYS, LB_GETCOUNT, 0, 0);
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d, SORT_PASTE_ABOVE))); // nothing copied yet
    });
    // Starting from one key, pasting makes two, cutting leaves one and the palette's field makes
    // two again. The direction is changed first, so Cancel has that to undo as well.
    script += "shot " + shot + "\n" + step([&](HWND d) {
                  SendMessage(d, WM_COMMAND, SORT_DOWN, 0);
                  SendMessage(d, WM_COMMAND, SORT_COPY, 0);
                  SendMessage(d, WM_COMMAND, SORT_PASTE_BELOW, 0);
                  SendMessage(d, WM_COMMAND, SORT_CUT, 0);
                  palette_choose(3);
                  SendMessage(d, WM_COMMAND, SORT_ADD, 0);
                  EXPECT_EQ(int(ModelView(0)->key_count), 2);
              });
    run(script + "command 2\n");
    EXPECT_EQ(count, 1);
    EXPECT_EQ(remaining, "231"); // 251 less the name's 20
    EXPECT_EQ(keys(), before);
    EXPECT_EQ(ModelView(0)->sort_name, name);
    EXPECT_EQ(ui_dialogs.field_palette, nullptr);
    EXPECT_EQ(golden::compare(shot, std::string(MIRVO_TEST_SOURCE_DIR) + "/golden/sort.png"), "");
}

// The total is 251. With the name at 20 and BALANCE at 20 there are 211 left; asking 300 for the
// name gives 251 - 20 - 300 = -69, and OK cuts it to the 231 that BALANCE leaves, so nothing
// remains.
TEST_F(Sort, KeyLengthsShareTheTotalAndOptionsCutAnOverflow) {
    int boxes = 0;
    std::string left_after;
    std::string script = step([&](HWND d) {
        palette_choose(3); // t0.BALANCE, numeric
        SendMessage(d, WM_COMMAND, SORT_ADD, 0);
        // Options act on the selected key, so the name, at index 0, is selected after the new key
        // has been added.
        SendDlgItemMessage(d, SORT_KEYS, LB_SETCURSEL, 0, 0);
        SendMessage(d, WM_COMMAND, SORT_KEYS, MAKELPARAM(0, LBN_SELCHANGE));
    });
    // Command 205 opens Sort Options on top of the sort dialog; the next OK closes only that one.
    script += "command 205\n" + step([&](HWND o) {
                  SetDlgItemText(o, OPT_LENGTH, "300");
                  // This notice has the dialog work out the remaining length before it is read.
                  SendMessage(o, WM_COMMAND, OPT_LENGTH, MAKELPARAM(0, EN_CHANGE));
                  left_after = text(o, OPT_REMAINING);
                  boxes = win_message_box_count();
                  win_answer_message_box(IDOK);
              });
    script += "command 1\n" + step([&](HWND d) {
                  EXPECT_EQ(win_message_box_count(), boxes + 1);
                  EXPECT_STREQ(last_box().text, "Overflow detected\n\nRemaining Key length allocated");
                  EXPECT_EQ(text(d, SORT_REMAINING), "0");
                  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d, SORT_ADD))); // the total is used up
                  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(d, SORT_OPTIONS)));
              });
    run(script + "command 1\n");
    EXPECT_EQ(left_after, "-69"); // 251 - 20 (BALANCE) - 300
    ASSERT_EQ(int(ModelView(0)->key_count), 2);
    EXPECT_EQ(int(ModelView(0)->keys[0].length), 231);
    EXPECT_EQ(int(ModelView(0)->keys[1].length), 20);
    EXPECT_EQ(ModelView(0)->keys[1].direction, 'A');
    EXPECT_TRUE(tlx_recipe_changed);
    EXPECT_EQ(int(ModelView(0)->record_stage), 1);
}

// The one key turns from ascending to descending and OK stores it; the run that follows must then
// write the records in that order.
TEST_F(Sort, ADescendingKeyIsWhatTheRunWrites) {
    run(step([](HWND d) { SendMessage(d, WM_COMMAND, SORT_DOWN, 0); }) + "command 1\n");
    EXPECT_EQ(ModelView(0)->keys[0].direction, 'D');
    win_input_script_text("command 1\ncommand 1\n"); // Process Output, Process; the summary's OK
    SendMessage(main, WM_COMMAND, CMD_PROCESS_OUTPUT, 0);
    std::string got;
    for (const auto &e : std::filesystem::directory_iterator(dir + "/SAMPLE"))
        if (strcasecmp(e.path().filename().c_str(), "CUSTOMER.TLX") == 0)
            got = apptest::read_file(e.path());
    std::string golden_file = std::string(MIRVO_TEST_SOURCE_DIR) + "/golden/descending.tlx";
    // Setting the variable replaces the expected file with this run's output, so do it only after
    // checking that output by hand.
    if (getenv("MIRVO_UPDATE_GOLDEN"))
        std::ofstream(golden_file, std::ios::binary) << got;
    EXPECT_EQ(got, apptest::read_file(golden_file));
}

} // namespace
