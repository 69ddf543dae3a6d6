// Select Database and Table Join in the merge program: the main table
// chosen and given up again, tables added and joined, the marks of key
// fields, the enabling of Create and Undo Join, lookups only with one view,
// Cancel bringing the recipe back as it was, the main table replaced, and
// the pictures of both dialogs.
#include "db_fixture.h"

#include "tlxapp/tlxdb.h"

#include "tlx/joins.h"
#include "tlx/model.h"
#include "tlx/recipe.h"
#include "tlx/recipefile.h"

#include <functional>
#include <string>
#include <vector>

namespace {

using dbtest::choose;
using dbtest::DbDialogs;
using dbtest::find_in_list;
using dbtest::list_text;
using dbtest::on;

// Drives Select Database, with Table Join and Calculated Field opened from it, and then checks the
// recipe model they leave behind. A test starts the program, strings together a script of file
// answers, command numbers and steps, and hands it to run, which comes back once the dialogs have
// closed. Steps look at the open dialog and put what they see into locals captured by reference;
// the expectations after run compare these and tlx_model. Order matters within a script: a file
// answer stands before the command that asks for it, and a step meets the dialog that is open at
// that point.
TEST_F(DbDialogs, SelectAddsTheMainTableAndItsViewAndCancelTakesThemAway) {
    start_untitled(0);
    // These start as the opposite of what is expected below, so a step that never runs fails the
    // test instead of passing unnoticed.
    bool select_on = true, ok_on = false, display_on = false;
    std::string shown;
    std::string shot = dir + "/selectdb.png";
    // The file answer is queued ahead of command 102, which asks for the file. The step then looks
    // at the dialog with a table already chosen.
    run("file " + table("CUSTOMER.DBF") + "\ncommand 102\n" + step([&](HWND d) {
            select_on = on(d, DB_SELECT);
            ok_on = on(d, IDOK);
            display_on = on(d, DB_DISPLAY) && on(d, DB_ADD_JOINS);
            char text[260] = {0};
            GetDlgItemText(d, DB_FILE_NAME, text, sizeof text);
            shown = text;
        }) +
        "shot " + shot + "\ncommand 2\n");
    EXPECT_FALSE(select_on);
    EXPECT_TRUE(ok_on);
    EXPECT_TRUE(display_on);
    EXPECT_EQ(shown, table("CUSTOMER.DBF"));
    // The picture was taken before command 2 closed the dialog, so it shows the chosen table
    // although the model is empty again by now.
    EXPECT_EQ(golden::compare(shot, std::string(MIRVO_TEST_SOURCE_DIR) + "/golden/selectdb.png"), "");
    // Cancel: no database.
    EXPECT_EQ(tlx_model.table_count, 0);
    EXPECT_EQ(tlx_model.view_count, 0);
    EXPECT_FALSE(enabled(CMD_DISPLAY_DB));
    // OK keeps it: the main view of table 0 and the next step.
    run("file " + table("CUSTOMER.DBF") + "\ncommand 102\ncommand 1\n");
    // These two stop the test on failure, because the lines below reach through ModelTable(0) and
    // ModelView(0).
    ASSERT_EQ(tlx_model.table_count, 1);
    ASSERT_EQ(tlx_model.view_count, 1);
    EXPECT_EQ(file(0), table("CUSTOMER.DBF"));
    // CUSTOMER.DBF has four fields and three records. Later tests lean on its field order, for
    // example CITY at index 2 and BALANCE at index 3.
    EXPECT_EQ((int)ModelTable(0)->field_count, 4);
    EXPECT_EQ((int)ModelTable(0)->record_count, 3u);
    EXPECT_EQ((int)ModelView(0)->table, 0);
    EXPECT_TRUE(enabled(CMD_DISPLAY_DB));
    EXPECT_TRUE(enabled(CMD_METHOD));
    EXPECT_TRUE(tlx_recipe_changed);
    // A cancelled file dialog changes nothing.
    run("file cancel\ncommand 102\ncommand 1\n");
    EXPECT_EQ(tlx_model.table_count, 1);
    // The character set follows PC at once; Cancel brings ANSI back.
    int16_t seen_page = -1;
    // Command 122 picks the PC character set. The step reads the code page from the model while
    // the dialog is still open, which shows that the change does not wait for OK.
    run("command 122\n" + step([&](HWND d) {
            seen_page = (int16_t)ModelTable(0)->code_page;
            EXPECT_TRUE(on(d, DB_CHARSET_COMBO));
        }) +
        "command 2\n");
    // The start value of -1 fails here too, so this also proves that the step ran.
    EXPECT_GT(seen_page, 0);
    // Code page 0 is the ANSI setting the table had before the dialog opened.
    EXPECT_EQ((int)ModelTable(0)->code_page, 0);
    EXPECT_EQ(tlx_model.table_count, 1);
}

// Two steps surround the creation of one join: the first picks a field on both sides, command 156
// makes the join, and the second looks at how the dialog shows it. Join type 0 in the profile is
// what turns the join into a lookup, so no second view may appear.
TEST_F(DbDialogs, AJoinMarksItsKeyFieldOffersUndoAndWithOneViewIsALookup) {
    start_untitled(0);
    struct Seen {
        // Two kinds of start value are mixed here on purpose: flags expected to be off start on
        // and the others start off, so an aborted step shows up as a failure.
        bool create_for_code = false, create_for_memo = true, create_for_key = true, undo_for_key = false;
        bool remove_joined = true, new_main = true;
        std::string key_text;
    } seen;
    // Command 102 chooses the main table and command 104 opens Table Join above Select Database,
    // so two dialogs have to be closed at the end of the script.
    std::string script = "file " + table("CUSTOMER.DBF") + "\ncommand 102\ncommand 104\n";
    // Command 144 adds the answered file as a further table, here table 1.
    script += "file " + table("CITIES.DBF") + "\ncommand 144\n";
    script += step([&](HWND d) {
        // The added table becomes the selected one, so the lookup list shows its three fields. A
        // failed assertion leaves just this step; the rest of the script still runs.
        ASSERT_EQ(SendDlgItemMessage(d, JN_TABLES, CB_GETCURSEL, 0, 0), 1);
        ASSERT_EQ(SendDlgItemMessage(d, JN_LOOKUP_FIELDS, LB_GETCOUNT, 0, 0), 3);
        choose(d, JN_FIELDS, find_in_list(d, JN_FIELDS, "t0.CITY"));
        // The memo is tried first and CODE last, because command 156 joins on whatever is selected
        // when the step ends.
        choose(d, JN_LOOKUP_FIELDS, 2); // NOTES, a memo
        seen.create_for_memo = on(d, JN_CREATE);
        choose(d, JN_LOOKUP_FIELDS, 0); // CODE
        seen.create_for_code = on(d, JN_CREATE);
        // Sub-View is out of sight here: the join is a lookup all the same.
        SendMessage(d, WM_COMMAND, JN_SUBVIEW, 0);
    });
    script += "command 156\n";
    script += step([&](HWND d) {
        // A key field is listed with its partner: the field of the joined table, two 0xBB marks,
        // then the field of the main table. The text must match in full, since find_in_list
        // compares whole entries.
        int at = find_in_list(d, JN_FIELDS, "t1.CODE \xBB\xBB t0.CITY");
        ASSERT_GE(at, 0);
        seen.key_text = list_text(d, JN_FIELDS, at);
        // Create and Undo Join depend on the selected field, so the key has to be chosen before
        // their state is read.
        choose(d, JN_FIELDS, at);
        seen.create_for_key = on(d, JN_CREATE);
        seen.undo_for_key = on(d, JN_UNDO);
        SendDlgItemMessage(d, JN_TABLES, CB_SETCURSEL, 1, 0);
        // CB_SETCURSEL sends no notification, so the dialog learns of the new table only through
        // this message.
        SendMessage(d, WM_COMMAND, JN_TABLES, MAKELPARAM(0, CBN_SELCHANGE));
        seen.remove_joined = on(d, JN_REMOVE);
        seen.new_main = on(d, JN_NEW_MAIN);
    });
    // The first command 1 closes Table Join, the second closes Select Database.
    script += "command 1\ncommand 1\n";
    run(script);
    EXPECT_FALSE(seen.create_for_memo);
    EXPECT_TRUE(seen.create_for_code);
    EXPECT_FALSE(seen.create_for_key);
    EXPECT_TRUE(seen.undo_for_key);
    EXPECT_FALSE(seen.remove_joined);
    EXPECT_FALSE(seen.new_main);
    ASSERT_EQ(tlx_model.table_count, 2);
    // The join must exist before joins[0] is read.
    ASSERT_EQ(tlx_model.join_count, 1);
    const JOINENTRY &e = tlx_model.joins[0];
    EXPECT_EQ((int)e.view, 0);
    EXPECT_EQ((int)e.table1, 0);
    // Field numbers count from 0 within their table: CITY is the third field of CUSTOMER and gives
    // 2, CODE is the first of CITIES and gives 0.
    EXPECT_EQ((int)e.field1, 2);
    EXPECT_EQ((int)e.table2, 1);
    EXPECT_EQ((int)e.field2, 0);
    // A lookup makes no view of its own, which is stored as 0; the sub-view in the next test
    // stores 1.
    EXPECT_EQ((int)e.made_view, 0);
    // The lookup widens view 0 instead of adding a view: four fields of CUSTOMER and three of
    // CITIES make the seven counted next.
    EXPECT_EQ(tlx_model.view_count, 1);
    // The lookup's fields follow the main table's in the view.
    EXPECT_EQ(DbViewFieldCount(0), 7);
    EXPECT_TRUE(tlx_recipe_changed);
}

// The first run makes a sub-view join and edits it while its key field is selected; the second run
// undoes it. Join type 1 must be in the profile before the program starts, which start_untitled
// sees to.
TEST_F(DbDialogs, SubViewsAndUndoJoinWithTheirDictionaryAndCase) {
    start_untitled(1);
    std::string shot = dir + "/tbljoin1.png";
    bool undo_enabled = false;
    // CB_GETCURSEL itself gives -1 when nothing is selected, so -2 tells a step that was not
    // reached from an empty combo box.
    int dict_shown = -2;
    std::string script = "file " + table("CUSTOMER.DBF") + "\ncommand 102\ncommand 104\n";
    script += "file " + table("ORDERS.DBF") + "\ncommand 144\n";
    script += step([&](HWND d) {
        choose(d, JN_FIELDS, find_in_list(d, JN_FIELDS, "t0.ID"));
        choose(d, JN_LOOKUP_FIELDS, 0);
        // CheckRadioButton only moves the mark and sends no command, so the next line reports the
        // click to the dialog.
        CheckRadioButton(d, JN_LOOKUP, JN_SUBVIEW, JN_SUBVIEW);
        SendMessage(d, WM_COMMAND, JN_SUBVIEW, 0);
        // The join is made with this box checked, so that the later change to 0 can be told from a
        // flag that was never set.
        CheckDlgButton(d, JN_IGNORE_CASE, 1);
    });
    script += "command 156\n";
    script += step([&](HWND d) {
        // The sub-view column of view 0; its key field in view 1.
        EXPECT_GE(find_in_list(d, JN_FIELDS, "v1:ORDERS"), 0);
        // The key field belongs to the sub-view, so view 1 must be shown before the field list can
        // contain it.
        SendDlgItemMessage(d, JN_VIEWS, CB_SETCURSEL, 1, 0);
        SendMessage(d, WM_COMMAND, JN_VIEWS, MAKELPARAM(0, CBN_SELCHANGE));
        int at = find_in_list(d, JN_FIELDS, "t1.CUST \xBB\xBB t0.ID");
        ASSERT_GE(at, 0);
        // With the key selected, Undo Join, the dictionary and the case box speak for that join.
        choose(d, JN_FIELDS, at);
        undo_enabled = on(d, JN_UNDO);
        dict_shown = (int)SendDlgItemMessage(d, JN_DICT, CB_GETCURSEL, 0, 0);
        // The join's case follows the box.
        CheckDlgButton(d, JN_IGNORE_CASE, 0);
        // Clearing the box sends nothing by itself; this command carries the change into the join
        // that already exists.
        SendMessage(d, WM_COMMAND, JN_IGNORE_CASE, 0);
    });
    script += "shot " + shot + "\ncommand 1\ncommand 1\n";
    run(script);
    EXPECT_TRUE(undo_enabled);
    EXPECT_EQ(dict_shown, 0); // "<none>"
    ASSERT_EQ(tlx_model.join_count, 1);
    // The join records the index of the view it made, 1, and that view in turn names view 0 as its
    // parent and table 1 as its data.
    EXPECT_EQ((int)tlx_model.joins[0].made_view, 1);
    EXPECT_EQ((int)tlx_model.joins[0].ignore_case, 0);
    // An empty dictionary name is what the combo box showed as its entry 0.
    EXPECT_EQ(tlx_model.joins[0].dictionary[0], 0);
    ASSERT_EQ(tlx_model.view_count, 2);
    EXPECT_EQ((int)ModelView(1)->parent, 0);
    EXPECT_EQ((int)ModelView(1)->table, 1);
    // Looking at view 1 inside the dialog must not move the current view of the program.
    EXPECT_EQ(RecipeCurrentView(), 0);
    EXPECT_EQ(golden::compare(shot, std::string(MIRVO_TEST_SOURCE_DIR) + "/golden/tbljoin1.png"), "");
    // Undo Join in view 1 takes the sub-view with it.
    script = "command 104\n" + step([&](HWND d) {
                 SendDlgItemMessage(d, JN_VIEWS, CB_SETCURSEL, 1, 0);
                 SendMessage(d, WM_COMMAND, JN_VIEWS, MAKELPARAM(0, CBN_SELCHANGE));
                 choose(d, JN_FIELDS, find_in_list(d, JN_FIELDS, "t1.CUST \xBB\xBB t0.ID"));
             }) +
             "command 157\ncommand 1\ncommand 1\n";
    run(script);
    EXPECT_EQ(tlx_model.join_count, 0);
    EXPECT_EQ(tlx_model.view_count, 1);
    // Undoing takes the join and its view; ORDERS stays in the recipe as an unjoined table.
    EXPECT_EQ(tlx_model.table_count, 2);
}

// A second join is made on a loaded recipe and then cancelled. Table Join is left by Cancel but
// Select Database by OK, so it is the inner dialog alone that has to bring the tables, joins, view
// and flags back.
TEST_F(DbDialogs, CancelBringsTheRecipeBackAsItWasWithItsFlags) {
    std::string recipe = make_sample();
    ASSERT_NE(start(), nullptr);
    // The answer is queued first because CMD_OPEN asks for the file before SendMessage returns.
    win_answer_file(recipe.c_str());
    SendMessage(main, WM_COMMAND, CMD_OPEN, 0);
    ASSERT_EQ(tlx_model.table_count, 2);
    ASSERT_EQ(tlx_model.join_count, 1);
    // Set by hand so that a Cancel which leaves the index marked as outdated is noticed.
    tlx_model.index_valid = 1;
    ASSERT_FALSE(tlx_recipe_changed);
    VIEWREC *v = ModelView(0);
    // The counts are copied as numbers, since the view itself is changed and put back during the
    // run.
    uint16_t conds = v->cond_count, keys = v->key_count, fields = v->fields->count;
    // Here the file answer follows command 104, because it is meant for command 144 inside Table
    // Join.
    std::string script = "command 104\nfile " + table("ORDERS.DBF") + "\ncommand 144\n";
    script += step([&](HWND d) {
        choose(d, JN_FIELDS, find_in_list(d, JN_FIELDS, "t0.ID"));
        choose(d, JN_LOOKUP_FIELDS, 0);
    });
    // The step between Create and Cancel checks for two joins, which proves that there was
    // something to take back.
    script +=
        "command 156\n" + step([&](HWND) { EXPECT_EQ(tlx_model.join_count, 2); }) + "command 2\ncommand 1\n";
    run(script);
    EXPECT_EQ(tlx_model.table_count, 2);
    ASSERT_EQ(tlx_model.join_count, 1);
    EXPECT_EQ((int)tlx_model.joins[0].table2, 1);
    // The last ten characters are the bare file name, as CITIES.DBF is ten characters long; the
    // folder in front does not matter.
    EXPECT_EQ(file(1).substr(file(1).size() - 10), "CITIES.DBF");
    // The view is fetched afresh, because the pointer from before the dialog need not survive the
    // restoring of the model.
    v = ModelView(0);
    EXPECT_EQ((int)v->cond_count, conds);
    EXPECT_EQ((int)v->key_count, keys);
    EXPECT_EQ((int)v->fields->count, fields);
    EXPECT_EQ(tlx_model.index_valid, 1);
    EXPECT_FALSE(tlx_recipe_changed);
    // A recipe changed before the dialog stays changed after a Cancel that
    // had nothing to take back.
    tlx_recipe_changed = 1;
    // No table or join is touched this time, so a Cancel that simply cleared the changed flag
    // would fail here.
    run("command 104\ncommand 2\ncommand 1\n");
    EXPECT_TRUE(tlx_recipe_changed);
    EXPECT_EQ((int)tlx_model.join_count, 1);
}

TEST_F(DbDialogs, NewMainReplacesTableZeroOnlyWhenItFitsOrTheUserAgrees) {
    start_untitled(0);
    run("file " + table("CUSTOMER.DBF") + "\ncommand 102\ncommand 1\n");
    // add_field and the two calls after it work on the current view, so it is selected first.
    RecipeSelectView(0);
    add_field(0, "t0.NAME");
    add_field(1, "t0.ID");
    // The condition and the sort key are there to be lost: they must be gone once a main table
    // that does not fit is accepted.
    ASSERT_EQ(RecipeAddCondition(0), RCP_OK);
    ASSERT_EQ(RecipeAddSortKey(0), RCP_OK);
    SELCOND &cond = ModelView(0)->conds[0];
    cond.op = OP_EQUAL;
    cond.and_flag = 1;
    snprintf(cond.text, sizeof cond.text, "1");
    ModelView(0)->keys[0].direction = 'A';
    tlx_model.index_valid = 1;
    struct Case {
        const char *file;
        std::vector<int> answers; // of the boxes shown, in turn
        const char *box;          // the first box shown, the question 386 follows
        bool replaced;
        int fields; // left in the view
    } cases[] = {
        // Message 389, then 386 answered Cancel.
        {"SHORT.DBF",
         {IDOK, IDCANCEL},
         "The new main table contains less fields than the current main table",
         false,
         2},
        // Message 390, then 386 answered Cancel.
        {"OTHER.DBF",
         {IDOK, IDCANCEL},
         "The new main table contains field names which don't exist in than the current main table",
         false,
         2},
        {"CUST2.DBF", {}, "", true, 2},
        // Fewer fields than CUST2 (389), then 386 answered OK.
        {"OTHER.DBF",
         {IDOK, IDOK},
         "The new main table contains less fields than the current main table",
         true,
         0},
    };
    // The order of the cases matters, since each meets the main table left by the one before.
    // OTHER.DBF has four fields, as many as CUSTOMER, so at first only its names are at fault;
    // after CUST2 has become the main table the same file has too few fields and gets the other
    // message.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        int boxes = win_message_box_count();
        // Answers are queued before the run, because the boxes come up while run is still busy.
        for (int a : c.answers)
            win_answer_message_box(a);
        std::string before = file(0);
        // Command 143 takes the answered file as the new main table; the two closing commands
        // leave both dialogs by OK even when the table was refused.
        run("command 104\nfile " + table(c.file) + "\ncommand 143\ncommand 1\ncommand 1\n");
        if (c.box[0]) {
            // Exactly two boxes are expected: the reason, at index boxes, and the question about
            // the selected fields, which is the last one.
            ASSERT_EQ(win_message_box_count(), boxes + 2);
            WINMSGBOXRECORD first{};
            win_message_box_get(boxes, &first);
            EXPECT_STREQ(first.text, c.box);
            EXPECT_STREQ(last_box().text, "All selected fields in the current view will be removed");
        } else {
            EXPECT_EQ(win_message_box_count(), boxes) << last_box().text;
        }
        // A refused table must leave the old file in place, so the name taken before the run is
        // compared.
        EXPECT_EQ(file(0), c.replaced ? table(c.file) : before);
        EXPECT_EQ(tlx_model.table_count, 1);
        EXPECT_EQ((int)ModelView(0)->fields->count, c.fields);
    }
    // The view's selections went with the last one.
    EXPECT_EQ((int)ModelView(0)->cond_count, 0);
    EXPECT_EQ((int)ModelView(0)->key_count, 0);
    EXPECT_EQ(tlx_model.index_valid, 0);
    // The four fields are those of OTHER.DBF, which the last case put in place.
    EXPECT_EQ((int)ModelTable(0)->field_count, 4);
}

// With the unjoined table 1 removed, CITIES moves from 2 to 1, and whatever names it must follow:
// the join, the selected field and the calculated expression. Saving and loading then shows that
// the renumbered recipe is consistent on disk as well.
TEST_F(DbDialogs, RemovingATableBeforeAJoinedOneRenumbersNamesAndExpressionsAndTheRecipeLoads) {
    start_untitled(0);
    // t1 ORDERS stays unjoined; t2 CITIES is looked up by the city code.
    std::string script = "file " + table("CUSTOMER.DBF") + "\ncommand 102\ncommand 104\n";
    script += "file " + table("ORDERS.DBF") + "\ncommand 144\n";
    script += "file " + table("CITIES.DBF") + "\ncommand 144\n";
    script += step([&](HWND d) {
        // CITIES was added last and is the selected table, so lookup field 0 is its CODE.
        choose(d, JN_FIELDS, find_in_list(d, JN_FIELDS, "t0.CITY"));
        choose(d, JN_LOOKUP_FIELDS, 0);
    });
    script += "command 156\ncommand 1\ncommand 1\n";
    run(script);
    ASSERT_EQ(tlx_model.join_count, 1);
    ASSERT_EQ((int)tlx_model.joins[0].table2, 2);
    RecipeSelectView(0);
    add_field(0, "t2.TITLE");
    add_field(1, "t0.NAME");
    // The quoted text holds something that looks like a field of table 2. Renumbering must change
    // the real reference and leave the quoted one alone.
    ASSERT_EQ(CalcDefineField(0, CALC_TEXT, "PLACE", "t2.TITLE + \" t2.X\""), RCP_OK);
    // Remove ORDERS.
    run("command 104\n" + step([&](HWND d) {
            // Table 1 is ORDERS; it must be selected before command 145 removes it.
            SendDlgItemMessage(d, JN_TABLES, CB_SETCURSEL, 1, 0);
            SendMessage(d, WM_COMMAND, JN_TABLES, MAKELPARAM(0, CBN_SELCHANGE));
        }) +
        "command 145\ncommand 1\ncommand 1\n");
    ASSERT_EQ(tlx_model.table_count, 2);
    EXPECT_EQ((int)tlx_model.joins[0].table2, 1);
    EXPECT_STREQ(RecipeGetFieldItem(0, 0, 1), "t1.TITLE");
    // Table 0 lies before the removed one, so its names stay as they are.
    EXPECT_STREQ(RecipeGetFieldItem(0, 1, 1), "t0.NAME");
    EXPECT_STREQ(ModelView(0)->calc->recs[0].expression, "t1.TITLE + \" t2.X\"");
    // Saved and loaded again: every field, expression and join is back.
    std::string path = dos(dir) + "\\JOINED.RCP";
    ASSERT_TRUE(RecipeSave(main, path.c_str()));
    // The model is emptied first, so what is found after loading can only come from the file.
    RecipeReset();
    int boxes = win_message_box_count();
    ASSERT_TRUE(RecipeLoad(main, path.c_str()));
    // Loading must succeed without showing a box, for instance about a field it cannot find.
    EXPECT_EQ(win_message_box_count(), boxes) << last_box().text;
    ASSERT_EQ(tlx_model.table_count, 2);
    ASSERT_EQ(tlx_model.join_count, 1);
    EXPECT_EQ((int)tlx_model.joins[0].table2, 1);
    EXPECT_EQ((int)tlx_model.joins[0].field1, 2);
    ASSERT_EQ((int)ModelView(0)->fields->count, 2);
    EXPECT_STREQ(RecipeGetFieldItem(0, 0, 1), "t1.TITLE");
    ASSERT_EQ((int)ModelView(0)->calc->count, 1);
    EXPECT_STREQ(ModelView(0)->calc->recs[0].expression, "t1.TITLE + \" t2.X\"");
}

// One long script tries a bad name, a bad expression, a good field, a duplicate name and at last a
// change to the good field. A refused OK leaves Calculated Field open, so the next step works in
// the same dialog.
TEST_F(DbDialogs, CalculatedFieldsAreCheckedCreatedAndModified) {
    start_untitled(0);
    struct Seen {
        std::string bad_name_box, built, syntax_box, exists_box, listed, modify_caption, modify_name;
        bool still_open = false;
        int sel_start = -1, sel_end = -1;
    } seen;
    std::string shot = dir + "/calcfld.png";
    auto caption = [](HWND d) {
        char text[64] = {0};
        GetWindowText(d, text, sizeof text);
        return std::string(text);
    };
    auto text_of = [](HWND d, int id) {
        char text[300] = {0};
        GetDlgItemText(d, id, text, sizeof text);
        return std::string(text);
    };
    // Command 133 opens Calculated Field above Table Join, making three dialogs deep.
    std::string script = "file " + table("CUSTOMER.DBF") + "\ncommand 102\ncommand 104\ncommand 133\n";
    script += step([&](HWND d) {
        SetDlgItemText(d, CF_NAME, "1X");
        // The answer must wait in the queue before command 1 brings up the message box.
        win_answer_message_box(IDOK);
    });
    script += "command 1\n" + step([&](HWND d) {
                  seen.bad_name_box = last_box().text;
                  seen.still_open = caption(d) == "Calculated Field";
                  SetDlgItemText(d, CF_NAME, "TOTAL");
                  // Entry 3 is t0.BALANCE. With the two buttons after it the dialog itself builds
                  // t0.BALANCE*2.
                  SendDlgItemMessage(d, CF_FIELDS, LB_SETCURSEL, 3, 0);
                  SendMessage(d, WM_COMMAND, CF_FIELDS, MAKELPARAM(0, LBN_SELCHANGE));
                  SendMessage(d, WM_COMMAND, CF_TIMES, 0);
                  SendMessage(d, WM_COMMAND, CF_DIGIT_0 + 2, 0);
                  seen.built = text_of(d, CF_EXPRESSION);
                  SetDlgItemText(d, CF_EXPRESSION, "t0.BALANCE * * 2");
                  win_answer_message_box(IDOK);
              });
    script += "command 1\n" + step([&](HWND d) {
                  seen.syntax_box = last_box().text;
                  // EM_GETSEL packs the start of the selection into the low word and its end into
                  // the high word.
                  DWORD sel = (DWORD)SendDlgItemMessage(d, CF_EXPRESSION, EM_GETSEL, 0, 0);
                  seen.sel_start = LOWORD(sel);
                  seen.sel_end = HIWORD(sel);
                  // The good expression goes back in, so the next OK is accepted and the picture
                  // shows a valid field.
                  SetDlgItemText(d, CF_EXPRESSION, seen.built.c_str());
              });
    script += "shot " + shot + "\ncommand 1\n";
    // A second one by the same name is refused.
    script += "command 133\n" + step([&](HWND d) {
                  SetDlgItemText(d, CF_NAME, "TOTAL");
                  // The expression is valid, which leaves the name as the one reason for refusal.
                  SetDlgItemText(d, CF_EXPRESSION, "1");
                  win_answer_message_box(IDOK);
              });
    script += "command 1\n" + step([&](HWND) { seen.exists_box = last_box().text; }) + "command 2\n";
    // A double click on it modifies it.
    script += step([&](HWND d) {
        int at = find_in_list(d, JN_FIELDS, "c1.TOTAL");
        seen.listed = at >= 0 ? list_text(d, JN_FIELDS, at) : "";
        SendDlgItemMessage(d, JN_FIELDS, LB_SETCURSEL, (WPARAM)at, 0);
        // The notification stands for the double click; the step after this one runs in the dialog
        // that it opens.
        SendMessage(d, WM_COMMAND, JN_FIELDS, MAKELPARAM(0, LBN_DBLCLK));
    });
    script += step([&](HWND d) {
        seen.modify_caption = text_of(d, CF_GROUP);
        seen.modify_name = text_of(d, CF_NAME);
        SetDlgItemText(d, CF_EXPRESSION, "t0.BALANCE*3");
    });
    // Three dialogs are open here, so OK is given three times.
    script += "command 1\ncommand 1\ncommand 1\n";
    run(script);
    EXPECT_EQ(seen.bad_name_box, "Invalid field name - 1st character must be alphabetic");
    EXPECT_TRUE(seen.still_open);
    EXPECT_EQ(seen.built, "t0.BALANCE*2");
    EXPECT_EQ(seen.syntax_box, "Syntax Error in Expression");
    // In "t0.BALANCE * * 2" the field takes positions 0 to 9, the first star is at 11 and the
    // second at 13, so 13 to 14 selects just the star at fault.
    EXPECT_EQ(seen.sel_start, 13);
    EXPECT_EQ(seen.sel_end, 14);
    EXPECT_EQ(seen.exists_box, "A field with this name already exists");
    EXPECT_EQ(seen.listed, "c1.TOTAL");
    EXPECT_EQ(seen.modify_caption, "&Field to be Modified:");
    EXPECT_EQ(seen.modify_name, "TOTAL");
    CALCLIST *list = ModelView(0)->calc;
    // The duplicate added nothing and the double click changed the field in place, so one remains.
    ASSERT_EQ((int)list->count, 1);
    EXPECT_STREQ(list->recs[0].expression, "t0.BALANCE*3");
    EXPECT_EQ((int)list->recs[0].type, CALC_NUMERIC);
    EXPECT_GT((int)list->recs[0].token_count, 0);
    EXPECT_EQ(golden::compare(shot, std::string(MIRVO_TEST_SOURCE_DIR) + "/golden/calcfld.png"), "");
}

} // namespace
