// Record Selection over a table of people: the heading of Except For,
// conditions added from the field palette and edited, the value parsers,
// the clipboard, the limit of 64 conditions, and Cancel.
#include "db_fixture.h"

#include "tlxapp/tlxsel.h"

#include <cstring>

namespace {

using dbtest::DbDialogs;
using dbtest::list_text;
using dbtest::on;

// Opens Record Selection over PEOPLE.DBF and checks the conditions it leaves in view 0. SetUp
// brings in the table through Select Database; a test then writes conditions straight into the
// view or adds them by choosing a field in the palette and sending command 238. Scripts run with
// CMD_RECORD_SELECTION, and their steps keep what they see in locals for the expectations
// afterwards. The value parsers are also called directly, without the dialog.
class RecSel : public DbDialogs {
  protected:
    void SetUp() override {
        DbDialogs::SetUp();
        start_untitled(0);
        run("file " + table("PEOPLE.DBF") + "\ncommand 102\ncommand 1\n");
        // A fatal failure in SetUp keeps the test body from running, and the bodies rely on view 0
        // being there.
        ASSERT_EQ(tlx_model.table_count, 1);
        RecipeSelectView(0);
    }
    // The field palette's choice, as a click in it.
    static void palette_choose(int field) {
        // The palette exists while Record Selection is open and its handle is null afterwards, so
        // this is called from within a step.
        HWND pal = ui_dialogs.field_palette;
        // Setting the selection sends no notification, so the message after it tells the palette
        // of the choice.
        SendDlgItemMessage(pal, FLDPAL_LIST, LB_SETCURSEL, (WPARAM)field, 0);
        SendMessage(pal, WM_COMMAND, FLDPAL_LIST, MAKELPARAM(0, LBN_SELCHANGE));
    }
    // An entry is the link to the condition before, a tab and the condition itself, as in
    // "AND\tt0.NAME = An*"; the first entry has nothing before the tab.
    std::string line(HWND d, int at) { return list_text(d, RS_LIST, at); }
    // Fills positions 0 to n-1 of a view that has no conditions yet, going round the dialog.
    void add_conditions(int n) {
        for (int i = 0; i < n; i++) {
            ASSERT_EQ(RecipeAddCondition((int16_t)i), RCP_OK);
            SELCOND &c = ModelView(0)->conds[i];
            // Clearing the record leaves field 0, which is NAME, so condition 0 is listed as
            // t0.NAME = N0.
            c = SELCOND{};
            c.op = OP_EQUAL;
            // The numbered text tells the conditions apart after a cut or a paste.
            snprintf(c.text, sizeof c.text, "N%d", i);
        }
    }
};

TEST_F(RecSel, ExceptForOpensWithItsHeadingAndCancelKeepsTheConditions) {
    // 'X' selects all records except those that match; 'I' in the next test is the opposite
    // choice.
    ModelView(0)->selection = 'X';
    add_conditions(2);
    // The records are copied by value, as the dialog edits those in the view.
    std::vector<SELCOND> before(ModelView(0)->conds, ModelView(0)->conds + 2);
    // Cleared after the setup, so that a flag set later must come from the dialog.
    tlx_recipe_changed = 0;
    std::string heading, type_shown;
    bool except = false;
    std::string shot = dir + "/recsel.png";
    std::string script = step([&](HWND d) {
        char text[128] = {0};
        GetDlgItemText(d, RS_HEADING, text, sizeof text);
        heading = text;
        except = IsDlgButtonChecked(d, RS_EXCEPT) != 0;
    });
    // Edits that Cancel takes back: an operator, a link, a cut and a new one.
    script += "command 233\n" + step([&](HWND d) {
                  // The second condition is selected so that the link change and the cut that
                  // follow act on it.
                  SendDlgItemMessage(d, RS_LIST, LB_SETCURSEL, 1, 0);
                  SendMessage(d, WM_COMMAND, RS_LIST, MAKELPARAM(0, LBN_SELCHANGE));
              }) +
              "command 236\ncommand 243\n" + step([&](HWND) {
                  palette_choose(1);
                  char text[32] = {0};
                  // The type is read right after the choice, while the palette is still open.
                  GetDlgItemText(ui_shell.status_bar, 104, text, sizeof text);
                  type_shown = text;
              }) +
              "command 238\n";
    // The picture is taken before Cancel and therefore shows the edited list.
    script += "shot " + shot + "\ncommand 2\n";
    run(script, CMD_RECORD_SELECTION);
    EXPECT_EQ(heading, "Select All Records Except For...");
    EXPECT_TRUE(except);
    EXPECT_EQ(type_shown, "Date"); // the palette's field type on the status bar
    ASSERT_EQ((int)ModelView(0)->cond_count, 2);
    // Whole records are compared, so a change to any member of either condition would show.
    EXPECT_EQ(memcmp(ModelView(0)->conds, before.data(), sizeof(SELCOND) * 2), 0);
    EXPECT_EQ(ModelView(0)->selection, 'X');
    EXPECT_FALSE(tlx_recipe_changed);
    EXPECT_EQ(ui_dialogs.field_palette, nullptr);
    EXPECT_EQ(golden::compare(shot, std::string(MIRVO_TEST_SOURCE_DIR) + "/golden/recsel.png"), "");
}

TEST_F(RecSel, ConditionsComeFromThePaletteAndTakeCheckedValues) {
    struct Seen {
        std::string first, second, logical;
        bool ignore_for_number = true, ignore_for_name = false, value_for_logical = true, true_shown = false;
        int boxes_bad = 0;
        std::string kept_after_bad;
    } seen;
    std::string script;
    // SCORE >= 7 (a number).
    script += step([&](HWND) { palette_choose(3); }) + "command 238\n";
    // The dialog is on the new SCORE condition. A bad value is applied first, then a good one, to
    // show that the refusal leaves the condition as it was and does not block the next try.
    script += step([&](HWND d) {
        seen.ignore_for_number = on(d, RS_IGNORE_CASE);
        int boxes = win_message_box_count();
        win_answer_message_box(IDOK);
        SetDlgItemText(d, RS_VALUE, "7x");
        SendMessage(d, WM_COMMAND, RS_APPLY, 0);
        seen.boxes_bad = win_message_box_count() - boxes;
        // Apply writes into the view at once, so the model can be read while the dialog is open.
        seen.kept_after_bad = ModelView(0)->conds[0].text;
        SetDlgItemText(d, RS_VALUE, "7");
        SendMessage(d, WM_COMMAND, RS_APPLY, 0);
        // The sixth operator button is the one for greater or equal.
        SendMessage(d, WM_COMMAND, RS_OP_FIRST + 5, 0);
        seen.first = line(d, 0);
    });
    // AND NAME = An* (a text, case ignored by default).
    script += step([&](HWND) { palette_choose(0); }) + "command 238\n";
    script += step([&](HWND d) {
        seen.ignore_for_name = on(d, RS_IGNORE_CASE) && IsDlgButtonChecked(d, RS_IGNORE_CASE);
        SetDlgItemText(d, RS_VALUE, "An*");
        SendMessage(d, WM_COMMAND, RS_APPLY, 0);
        // New conditions are linked by OR; this changes the second one to AND, while the third is
        // left as it comes.
        SendMessage(d, WM_COMMAND, RS_AND, 0);
        seen.second = line(d, 1);
    });
    // OR ACTIVE = TRUE (a logical: no value text, TRUE and FALSE).
    script += step([&](HWND) { palette_choose(2); }) + "command 238\n";
    script += step([&](HWND d) {
        seen.value_for_logical = IsWindowVisible(GetDlgItem(d, RS_VALUE)) != 0;
        seen.true_shown = IsWindowVisible(GetDlgItem(d, RS_TRUE)) && on(d, RS_TRUE);
        SendMessage(d, WM_COMMAND, RS_TRUE, 0);
        seen.logical = line(d, 2);
    });
    script += "command 1\n";
    run(script, CMD_RECORD_SELECTION);
    EXPECT_FALSE(seen.ignore_for_number);
    EXPECT_EQ(seen.boxes_bad, 1);
    // The refused 7x is still the last box, so nothing after it brought up another.
    EXPECT_STREQ(last_box().text, "Number contains invalid character(s) or is out of range");
    EXPECT_EQ(seen.kept_after_bad, "");
    EXPECT_EQ(seen.first, "\tt0.SCORE >= 7");
    EXPECT_TRUE(seen.ignore_for_name);
    EXPECT_EQ(seen.second, "AND\tt0.NAME = An*");
    EXPECT_FALSE(seen.value_for_logical);
    EXPECT_TRUE(seen.true_shown);
    EXPECT_EQ(seen.logical, "OR\tt0.ACTIVE = TRUE");
    VIEWREC *v = ModelView(0);
    ASSERT_EQ((int)v->cond_count, 3);
    EXPECT_EQ((int)v->conds[0].op, OP_GREATER_EQUAL);
    // The value is stored as a number beside its text.
    EXPECT_EQ((double)v->conds[0].number, 7.0);
    EXPECT_EQ((int)v->conds[0].and_flag, 0);
    EXPECT_EQ((int)v->conds[1].and_flag, 1);
    EXPECT_EQ((int)v->conds[1].ignore_case, 1);
    EXPECT_EQ((int)v->conds[2].logical, 1);
    EXPECT_EQ(v->selection, 'I');
    EXPECT_EQ((int)v->record_stage, 1);
    EXPECT_TRUE(tlx_recipe_changed);
}

TEST_F(RecSel, NumbersAndDatesUseTheWholeTextAndTheirRange) {
    struct Case {
        const char *text;
        bool number, date;
        double value; // when valid
    } cases[] = {
        {"100", true, false, 100},
        {"-2.5e3", true, false, -2500},
        {"1e999", false, false, 0},
        {"12a", false, false, 0},
        {"", false, false, 0},
        {"0x10", false, false, 0},
        {"19991301", true, true, 19991301}, // month 13: only the range is tested
        {"10000101", true, true, 10000101},
        {"99991231", true, true, 99991231},
        {"1999130", true, false, 1999130}, // seven digits
        {"1999-12-01", false, false, 0},
        {"99991232", true, false, 99991232},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // Set to a value that is not in the table, so a result left from the call before cannot
        // pass.
        double v = -1;
        // Two answers, one for each parser, as both may refuse the same text.
        win_answer_message_box(IDOK);
        win_answer_message_box(IDOK);
        // The whole text must be a number: 12a and 0x10 are refused, and so is 1e999, which is too
        // large for a double.
        EXPECT_EQ(SelParseNumberValue(nullptr, c.text, &v), c.number ? 1 : 0);
        if (c.number) {
            EXPECT_EQ(v, c.value);
        }
        v = -1;
        // A date is a number from 10000101 to 99991231. So 1999130 is too small and 99991232 too
        // large, although both are valid numbers.
        EXPECT_EQ(SelParseDateValue(nullptr, c.text, &v), c.date ? 1 : 0);
        if (c.date) {
            EXPECT_EQ(v, c.value);
        }
    }
}

TEST_F(RecSel, DateValuesAreRefusedWithTheirMessageAndTheOldTextStays) {
    std::string after_bad, after_good;
    bool hint = false;
    std::string script = step([&](HWND) { palette_choose(1); }) + "command 238\n";
    script += step([&](HWND d) {
        char text[64] = {0};
        GetDlgItemText(d, RS_VALUE, text, sizeof text);
        // The hint must be read before the step puts its own text in the field.
        hint = std::string(text) == "YYYYMMDD";
        win_answer_message_box(IDOK);
        SetDlgItemText(d, RS_VALUE, "1999-12-01");
        SendMessage(d, WM_COMMAND, RS_APPLY, 0);
        // The condition is new and had no text, so a refused date must leave it empty.
        after_bad = ModelView(0)->conds[0].text;
        SetDlgItemText(d, RS_VALUE, "19991301");
        SendMessage(d, WM_COMMAND, RS_APPLY, 0);
        after_good = line(d, 0);
    });
    run(script + "command 1\n", CMD_RECORD_SELECTION);
    EXPECT_TRUE(hint);
    EXPECT_EQ(after_bad, "");
    EXPECT_EQ(after_good, "\tt0.BORN = 19991301");
    EXPECT_EQ((double)ModelView(0)->conds[0].number, 19991301.0);
}

TEST_F(RecSel, CuttingTheOnlyConditionDisablesEditingAndPasteBelowMakesItFirst) {
    add_conditions(1);
    bool value_on = true, paste_on = false, cut_on = true;
    std::string pasted;
    std::string script = "command 243\n" + step([&](HWND d) {
                             // Joined by or, so a false result proves that none of the three is
                             // enabled; the paste buttons below are joined by and, to prove that
                             // both are.
                             value_on = on(d, RS_VALUE) || on(d, RS_APPLY) || on(d, RS_IGNORE_CASE);
                             cut_on = on(d, RS_CUT);
                             paste_on = on(d, RS_PASTE_BELOW) && on(d, RS_PASTE_ABOVE);
                         });
    // With nothing in the list there is no entry to paste below, so the cut condition must land at
    // index 0.
    script += "command 246\n" + step([&](HWND d) { pasted = line(d, 0); }) + "command 1\n";
    run(script, CMD_RECORD_SELECTION);
    EXPECT_FALSE(value_on);
    EXPECT_FALSE(cut_on);
    EXPECT_TRUE(paste_on);
    EXPECT_EQ(pasted, "\tt0.NAME = N0");
    ASSERT_EQ((int)ModelView(0)->cond_count, 1);
    EXPECT_STREQ(ModelView(0)->conds[0].text, "N0");
}

TEST_F(RecSel, TheSixtyFourthConditionIsTheLast) {
    // One below the limit, so that the same script sees Add enabled at 63 and disabled at 64.
    add_conditions(63);
    bool add_on = false, add_off = true, paste_off = true;
    int beeps = -1;
    std::string script = "command 244\n" + step([&](HWND d) {
                             add_on = on(d, RS_ADD);
                             palette_choose(0);
                         }) +
                         "command 238\n" + step([&](HWND d) {
                             add_off = on(d, RS_ADD);
                             paste_off = on(d, RS_PASTE_BELOW) || on(d, RS_PASTE_ABOVE);
                             int before = win_beep_count();
                             // Sent straight to the dialog, this goes round the disabled Add
                             // button. The dialog has to hold the limit itself, with one beep and
                             // no 65th condition.
                             SendMessage(d, FLD_CHOSEN, 0, 0);
                             beeps = win_beep_count() - before;
                         });
    run(script + "command 1\n", CMD_RECORD_SELECTION);
    EXPECT_TRUE(add_on);
    EXPECT_FALSE(add_off);
    EXPECT_FALSE(paste_off);
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ((int)ModelView(0)->cond_count, 64);
}

} // namespace
