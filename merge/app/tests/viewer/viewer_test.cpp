// The database viewer over tables of make_viewer_tables.py and of the
// database dialogs' tests: scrolling a large view, column widths,
// compressing and resizing, sub-view columns, Close All, the memo text,
// the record display's stepping and search, and Record Selection's Display
// against python3-dbfread.
#include "db_fixture.h"

#include "sbarkit/sbarkit.h"
#include "tlx/dbnav.h"
#include "tlxapp/tlxdb.h"
#include "tlxapp/tlxout.h"
#include "tlxapp/tlxsel.h"
#include "tlxapp/tlxviewer.h"

#include <cstring>
#include <fstream>
#include <set>

namespace {

using dbtest::list_text;
using dbtest::on;
using dbtest::step_hook;
using dbtest::steps;

// Runs the database viewer and its record display on generated tables and inspects them while they
// are open. The viewer is modal, so a test cannot simply call into it: step() stores a lambda and
// returns a script line with its command number, and the message hook of SetUp runs the lambda
// with the open dialog's window when that command comes up. A test strings such lines together
// with key, file and closing commands, starts the command that opens the viewer, and checks the
// values its lambdas stored in locals once everything has closed.
class Viewer : public apptest::App {
  protected:
    std::string db;
    // Both generators write into the same folder, and the second runs only if the first succeeds.
    // The step list is emptied because command numbers are positions in it, and the viewer
    // rectangle is zeroed so that no test inherits the place of an earlier viewer.
    void SetUp() override {
        App::SetUp();
        std::string folder = dir + "/DB";
        std::string cmd = "/usr/bin/python3 " MIRVO_TEST_SOURCE_DIR "/make_viewer_tables.py " + folder +
                          " && /usr/bin/python3 " MIRVO_TEST_SOURCE_DIR "/../db/make_tables.py " + folder;
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        db = dos(folder);
        steps().clear();
        SetWindowsHook(WH_MSGFILTER, step_hook);
        tlx_viewer_rect = RECT{0, 0, 0, 0};
    }
    // The hook goes before the steps it would run, and the steps are dropped because their lambdas
    // refer to locals of a test that has ended.
    void TearDown() override {
        UnhookWindowsHook(WH_MSGFILTER, step_hook);
        steps().clear();
        App::TearDown();
    }
    std::string table(const char *name) { return db + "\\" + name; }
    // The first step becomes command 9000, the next 9001. The lambda runs later, inside run(), so
    // locals it captures by reference must still be alive then.
    std::string step(std::function<void(HWND)> f) {
        steps().push_back(std::move(f));
        return "command " + std::to_string(9000 + steps().size() - 1) + "\n";
    }
    // The script is loaded before the command is sent, because SendMessage returns only when the
    // modal windows it opens are closed. A script must therefore end with the commands that close
    // them.
    void run(const std::string &script, UINT command) {
        win_input_script_text(script.c_str());
        SendMessage(main, WM_COMMAND, command, 0);
    }
    // The merge program with the table as its main table.
    void start_on(const char *name, int join_type = 0) {
        // Written before start(), so the program finds the setting when it comes up.
        WritePrivateProfileString("prefs", "jointype", join_type ? "1" : "0", ini().c_str());
        ASSERT_NE(start(), nullptr);
        SendMessage(main, WM_COMMAND, CMD_NEW, 0);
        run("file " + table(name) + "\ncommand 102\ncommand 1\n", CMD_SELECT_DB);
        ASSERT_GE(tlx_model.table_count, 1);
    }
    static HWND grid(HWND viewer) { return GetDlgItem(viewer, VIEWER_GRID_ID); }
    static VIEWERTABLE *state(HWND viewer) { return ViewerTableState(grid(viewer)); }
    // The text a cell of the grid shows.
    static std::string cell(VIEWERTABLE *t, int col, int32_t row) {
        // Marks no row as loaded, so ViewerLoadRow fetches the record even if the viewer already
        // counts this row as its current one.
        t->loaded = -1;
        ViewerLoadRow(t, row);
        uint16_t type = 0, length = 0;
        const uint8_t *v = DbFieldText((int16_t)col, t->set, &type, &length);
        return DbFieldDisplayText((int16_t)col, v, type, length);
    }
    static void click(HWND w, int x, int y, bool dbl = false) {
        UpdateWindow(w);
        SendMessage(w, WM_MOUSEMOVE, 0, MAKELPARAM(x, y));
        SendMessage(w, dbl ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
        SendMessage(w, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
    }
};

// A scroll bar position is limited to 32767, so 100000 rows have to be divided. By 3 the last row
// would be 33333, still too much; by 4 it is 24999.
TEST_F(Viewer, AHundredThousandRecordsScrollWithADivisorOfFourToTheLastPage) {
    start_on("BIG.DBF");
    int max = 0, min = -1;
    int32_t top = -1;
    std::string first, last;
    std::string script = step([&](HWND v) {
        VIEWERTABLE *t = state(v);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->count, 100000u);
        EXPECT_EQ(t->divisor, 4);
        GetScrollRange(grid(v), SB_VERT, &min, &max);
        first = cell(t, 1, 0);
        // The end of the bar stands for the last row itself: 24999 * 4 would be 99996, but the top
        // becomes 99999. Without that the final rows could not be reached with the thumb.
        SendMessage(grid(v), WM_VSCROLL, SB_THUMBTRACK, MAKELPARAM(max, 0));
        top = t->top;
        UpdateWindow(grid(v));
        last = cell(t, 1, t->top);
        EXPECT_EQ(GetScrollPos(grid(v), SB_VERT), max);
        // The middle of the bar is row 4 times its position.
        SendMessage(grid(v), WM_VSCROLL, SB_THUMBPOSITION, MAKELPARAM(1000, 0));
        EXPECT_EQ(t->top, 4000);
    });
    run(script + "command 2\n", CMD_DISPLAY_DB);
    EXPECT_EQ(min, 0);
    EXPECT_EQ(max, 99999 / 4);
    EXPECT_EQ(top, 99999);
    EXPECT_EQ(first, "R1");
    EXPECT_EQ(last, "R100000");
}

TEST_F(Viewer, ColumnsTakeTheWiderOfFieldAndNameCompressAndResizeToSixteen) {
    start_on("CUSTOMER.DBF");
    std::vector<int> before, compressed, expanded;
    int resized = 0, grown = 0;
    std::string type_text, length_text;
    std::string shot = dir + "/dbviewer.png";
    std::string script = step([&](HWND v) {
        VIEWERTABLE *t = state(v);
        ASSERT_EQ(t->col_count, 4);
        for (int c = 0; c < 4; c++)
            before.push_back(t->cols[c].width);
        HWND bar = GetDlgItem(v, VIEWER_BAR_ID);
        char text[32] = {0};
        HWND status = nullptr;
        for (HWND w = GetWindow(v, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT))
            if (GetDlgItem(w, VIEWER_BAR_ID))
                status = w;
        // The button bar is not a direct child of the viewer but lies in a status window, which
        // the loop finds by looking for the child that contains the bar. The type and length texts
        // are in the same window.
        ASSERT_NE(status, nullptr);
        (void)bar;
        GetDlgItemText(status, VIEWER_TYPE_TEXT, text, sizeof text);
        type_text = text;
        GetDlgItemText(status, VIEWER_LENGTH_TEXT, text, sizeof text);
        length_text = text;
        SendMessage(grid(v), GRID_COMPRESS, 0, 0);
        for (int c = 0; c < 4; c++)
            compressed.push_back(t->cols[c].width);
        SendMessage(grid(v), GRID_EXPAND, 0, 0);
        for (int c = 0; c < 4; c++)
            expanded.push_back(t->cols[c].width);
        // Column 1's border dragged to 3 pixels inside it.
        int left = t->rownum_width + t->cols[1].left;
        // The last pixel of column 1, where its border can be grabbed. Column positions do not
        // include the row number column, so its width has been added to left.
        int edge = left + t->cols[1].width - 1;
        UpdateWindow(grid(v));
        // The move comes before the button, as with a real mouse, so that the grid has seen the
        // pointer on the border when the drag starts.
        SendMessage(grid(v), WM_MOUSEMOVE, 0, MAKELPARAM(edge, 5));
        SendMessage(grid(v), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(edge, 5));
        SendMessage(grid(v), WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(left + 3, 5));
        SendMessage(grid(v), WM_LBUTTONUP, 0, MAKELPARAM(left + 3, 5));
        resized = t->cols[1].width;
        // Wider again by dragging past the edge: no lower limit applies.
        edge = left + t->cols[1].width - 1;
        UpdateWindow(grid(v));
        SendMessage(grid(v), WM_MOUSEMOVE, 0, MAKELPARAM(edge, 5));
        SendMessage(grid(v), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(edge, 5));
        // Released without a move in between, so the new width must come from the position of the
        // release.
        SendMessage(grid(v), WM_LBUTTONUP, 0, MAKELPARAM(left + 100, 5));
        grown = t->cols[1].width;
        for (int c = 0; c < 4; c++)
            t->cols[c].width = (int16_t)before[c];
        // The widths are put back by hand so the picture does not depend on the drags above.
        SendMessage(grid(v), GRID_EXPAND, 0, 0);
        SendMessage(grid(v), GRID_SELECT, 1, 1);
        InvalidateRect(v, nullptr, TRUE);
    });
    run(script + "shot " + shot + "\ncommand 2\n", CMD_DISPLAY_DB);
    ASSERT_EQ(before.size(), 4u);
    // t0.ID (4 digits) is as wide as its name and stays; t0.NAME (20
    // characters) is wider and comes down to its name.
    EXPECT_EQ(compressed[0], before[0]);
    EXPECT_LT(compressed[1], before[1]);
    for (int c = 0; c < 4; c++) {
        EXPECT_LE(compressed[c], before[c]);
        // Widths are whole multiples of 8 pixels.
        EXPECT_EQ(compressed[c] % 8, 0);
    }
    EXPECT_EQ(expanded, before);
    for (int w : before)
        EXPECT_EQ(w % 8, 0);
    // A column 3 pixels wide would round up to 8, so the 16 is a lower limit and not a result of
    // the rounding.
    EXPECT_EQ(resized, 16);
    // The 100 pixels asked for go up to the next multiple of 8, which is 104.
    EXPECT_EQ(grown, 104);
    // Read before anything was selected by the test, so both texts describe the first column,
    // t0.ID.
    EXPECT_EQ(type_text, "Numeric");
    EXPECT_EQ(length_text, "4");
    EXPECT_GT(tlx_viewer_rect.right, tlx_viewer_rect.left);
    EXPECT_EQ(golden::compare(shot, std::string(MIRVO_TEST_SOURCE_DIR) + "/golden/dbviewer.png"), "");
}

TEST_F(Viewer, KeysMoveTheSelectionBetweenCellsRowsAndColumns) {
    start_on("CUSTOMER.DBF");
    struct Step {
        const char *key;
        int col;
        int row;
    };
    // Column -1 stands for a whole row and row -1 for a whole column. The table has 4 columns and
    // 3 rows, so 3 and 2 are the last ones. Each line starts from the selection the line before
    // left, so their order matters.
    const Step table[] = {
        {"UP", 0, -1},       // from the first row: the whole column
        {"UP", 0, -1},       // and there it stops
        {"DOWN", 0, 0},      // from the column: its first row
        {"LEFT", -1, 0},     // from column 0: the whole row
        {"LEFT", -1, 0},     // stops
        {"RIGHT", 0, 0},     // from the row: column 0
        {"END", 3, 0},       // the last column
        {"RIGHT", 3, 0},     // stops there
        {"END ctrl", 3, 2},  // the last row
        {"DOWN", 3, 2},      // stops there
        {"HOME ctrl", 3, 0}, // the first row
        {"HOME", 0, 0},      // the first column
    };
    std::vector<std::pair<int, int>> got;
    std::string script;
    for (const Step &s : table)
        script += std::string("key ") + s.key + "\n" + step([&](HWND v) {
                      VIEWERTABLE *t = state(v);
                      got.emplace_back(t->cur_col, t->cur_row);
                  });
    run(script + "command 2\n", CMD_DISPLAY_DB);
    // An assertion, because the loop below indexes the table with the positions of got.
    ASSERT_EQ(got.size(), std::size(table));
    for (size_t i = 0; i < got.size(); i++) {
        EXPECT_EQ(got[i].first, table[i].col) << table[i].key << " at " << i;
        EXPECT_EQ(got[i].second, table[i].row) << table[i].key << " at " << i;
    }
}

TEST_F(Viewer, ASubViewColumnWithoutMatchesBeepsAndCloseAllClosesBothViewers) {
    WritePrivateProfileString("prefs", "jointype", "1", ini().c_str());
    ASSERT_NE(start(), nullptr);
    SendMessage(main, WM_COMMAND, CMD_NEW, 0);
    // Selects CUSTOMER as the main table and then ORDERS as a second one, joined in the step below
    // on t0.ID as a sub-view.
    std::string script = "file " + table("CUSTOMER.DBF") + "\ncommand 102\ncommand 104\n";
    script += "file " + table("ORDERS.DBF") + "\ncommand 144\n";
    script += step([&](HWND d) {
        dbtest::choose(d, JN_FIELDS, dbtest::find_in_list(d, JN_FIELDS, "t0.ID"));
        dbtest::choose(d, JN_LOOKUP_FIELDS, 0);
        CheckRadioButton(d, JN_LOOKUP, JN_SUBVIEW, JN_SUBVIEW);
        // CheckRadioButton sets the button without telling the dialog, so the click has to be sent
        // separately.
        SendMessage(d, WM_COMMAND, JN_SUBVIEW, 0);
    });
    run(script + "command 156\ncommand 1\ncommand 1\n", CMD_SELECT_DB);
    ASSERT_EQ(tlx_model.view_count, 2);
    int beeps = -1, sub_col = -1;
    bool marked_1 = false, marked_2 = true, nested = false, subview_button = false;
    std::string nested_first;
    HWND outer = nullptr;
    script = step([&](HWND v) {
        outer = v;
        VIEWERTABLE *t = state(v);
        // The sub-view adds its column behind the fields of the main table.
        sub_col = t->col_count - 1;
        // Two 0xBB characters mark a row that has matching records; a row without them shows
        // something else.
        marked_1 = cell(t, sub_col, 0) == "\xBB\xBB";
        marked_2 = cell(t, sub_col, 1) == "\xBB\xBB";
        // Adams (row 1) has no orders.
        SendMessage(grid(v), GRID_SELECT, (WPARAM)sub_col, 1);
        for (HWND w = GetWindow(v, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT))
            if (HWND b = GetDlgItem(w, VIEWER_BAR_ID))
                subview_button = SendMessage(b, BB_GETSTATE, VB_SUBVIEW, 0) == BBS_ENABLED;
        // Counted around the key alone. The key is sent and not posted, so the beep has happened
        // by the time the count is read again.
        int before = win_beep_count();
        SendMessage(grid(v), WM_KEYDOWN, VK_RETURN, 0);
        beeps = win_beep_count() - before;
        // Miller (row 0) has two: the nested viewer opens on them.
        SendMessage(grid(v), GRID_SELECT, (WPARAM)sub_col, 0);
        // Posted, because the nested viewer is modal: a sent message would hold this step until
        // that viewer closed, and the step that closes it comes later in the script.
        PostMessage(grid(v), GRID_SHOW_MEMO, 0, 0);
    });
    script += step([&](HWND v) {
        // The window must be a different one and owned by the first, or the step would be looking
        // at the outer viewer again.
        nested = v != outer && GetWindow(v, GW_OWNER) == outer;
        VIEWERTABLE *t = state(v);
        if (t)
            nested_first = cell(t, 1, 0);
        for (HWND w = GetWindow(v, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT))
            if (GetDlgItem(w, VIEWER_BAR_ID))
                SendMessage(w, WM_COMMAND, VB_CLOSE_ALL, 0);
    });
    run(script, CMD_DISPLAY_DB);
    EXPECT_TRUE(marked_1);
    EXPECT_FALSE(marked_2);
    EXPECT_TRUE(subview_button);
    EXPECT_EQ(beeps, 1);
    EXPECT_TRUE(nested);
    EXPECT_EQ(nested_first, "Lamp");
    // The script has no closing command of its own, so both viewers can only have gone through
    // Close All in the nested one.
    EXPECT_EQ(win_find_window("DBVIEWER", nullptr), nullptr);
}

TEST_F(Viewer, AMemoOfTwentyThousandBytesShowsItsFirst16384AfterLineEnds) {
    start_on("NOTES.DBF");
    std::string shown;
    bool changed_by_typing = true;
    std::string script = step([&](HWND v) {
        SendMessage(grid(v), GRID_SELECT, 1, 0);
        PostMessage(grid(v), GRID_SHOW_MEMO, 0, 0);
    });
    script += step([&](HWND d) {
        HWND edit = GetDlgItem(d, 101);
        int n = GetWindowTextLength(edit);
        // One character more than the length, for the terminating zero that GetWindowText writes;
        // it is cut off again afterwards.
        std::string text((size_t)n + 1, '\0');
        GetWindowText(edit, text.data(), n + 1);
        text.resize((size_t)n);
        shown = text;
        // A typed character must leave the length as it is, since the memo is for reading only.
        SendMessage(edit, WM_CHAR, 'Z', 0);
        changed_by_typing = GetWindowTextLength(edit) != n;
    });
    run(script + "command 1\ncommand 2\n", CMD_DISPLAY_DB);
    std::string expected;
    // A memo line of 8 bytes becomes 9 when its line end turns into CR LF, so 2500 lines make
    // 22500. The limit applies after that change: 1820 full lines are 16380 bytes, and the last 4
    // are "abcd".
    for (int i = 0; i < 2500; i++)
        expected += "abcdefg\r\n";
    expected.resize(16384);
    EXPECT_EQ(shown.size(), 16384u);
    EXPECT_TRUE(shown == expected); // (too long to print)
    EXPECT_FALSE(changed_by_typing);
}

TEST_F(Viewer, AViewWithoutRecordsSaysSoAndOpensNoViewer) {
    WritePrivateProfileString("prefs", "jointype", "0", ini().c_str());
    ASSERT_NE(start(), nullptr);
    SendMessage(main, WM_COMMAND, CMD_NEW, 0);
    // The table gets one field and no records, so it can be chosen like any other while its view
    // stays empty.
    std::string cmd = "/usr/bin/python3 -c \"import dbf; t=dbf.Table('" + dir +
                      "/DB/EMPTY.DBF', 'A C(4)', dbf_type='db3'); t.open(dbf.READ_WRITE); t.close()\"";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    run("file " + table("EMPTY.DBF") + "\ncommand 102\ncommand 1\n", CMD_SELECT_DB);
    int boxes = win_message_box_count();
    // Sent without a script, since only the message box is expected and no viewer has to be
    // closed.
    SendMessage(main, WM_COMMAND, CMD_DISPLAY_DB, 0);
    ASSERT_EQ(win_message_box_count(), boxes + 1);
    EXPECT_STREQ(last_box().text, "No Records to View");
    EXPECT_TRUE(last_box().type & MB_ICONEXCLAMATION);
}

TEST_F(Viewer, FromDisplayStartsAtTheRowClosedOnAndTheNextViewerOpensWhereItWas) {
    start_on("CUSTOMER.DBF");
    std::string start_text;
    RECT first{}, second{};
    std::string script = "command 141\n" + step([&](HWND v) {
        // Moved and resized before closing on row 2.
        MoveWindow(v, 40, 30, 300, 140, TRUE);
        SendMessage(grid(v), GRID_SELECT, 0, 2);
        GetWindowRect(v, &first);
        // Posted, so that the step has returned before the viewer starts to close.
        PostMessage(v, WM_CLOSE, 0, 0);
    });
    script += step([&](HWND d) {
        char text[32] = {0};
        GetDlgItemText(d, OD_START, text, sizeof text);
        start_text = text;
    });
    win_input_script_text((script + "command 2\n").c_str());
    OutRunOutputDialog(main);
    // Rows count from 0 and records from 1, so row 2 puts a 3 into the start field, while
    // tlx_viewer_last_row keeps the 2.
    EXPECT_EQ(start_text, "3");
    EXPECT_EQ(tlx_viewer_last_row, 2);
    // The second viewer is opened by another command than the first, and still has to take the
    // rectangle the first one had when it closed.
    run(step([&](HWND v) { GetWindowRect(v, &second); }) + "command 2\n", CMD_DISPLAY_DB);
    EXPECT_EQ(second.left, first.left);
    EXPECT_EQ(second.top, first.top);
    EXPECT_EQ(second.right, first.right);
    EXPECT_EQ(second.bottom, first.bottom);
}

// ---- The record display ----

TEST_F(Viewer, ElevenFieldsNeedNoScrollBarTwelveDo) {
    for (const char *name : {"WIDE11.DBF", "WIDE12.DBF"}) {
        SCOPED_TRACE(name);
        start_on(name);
        bool shown = true;
        std::string caption, line;
        // The record display is modal too, so the message is posted and the next step finds the
        // dialog open.
        std::string script = step([&](HWND v) { PostMessage(grid(v), GRID_SHOW_RECORD, 0, 0); });
        script += step([&](HWND d) {
            shown = IsWindowVisible(GetDlgItem(d, RD_SCROLL)) != 0;
            char text[64] = {0};
            GetDlgItemText(d, RD_CAPTION, text, sizeof text);
            caption = text;
            line = list_text(d, RD_NAMES, 0) + "=" + list_text(d, RD_VALUES, 0);
        });
        run(script + "command 1\ncommand 2\n", CMD_DISPLAY_DB);
        EXPECT_EQ(shown, std::string(name) == "WIDE12.DBF");
        EXPECT_EQ(caption, "Data for Record 1 of 3");
        EXPECT_EQ(line, "t0.F01=r0c1");
        // Ends the program and resets the platform so the second table starts from the same state
        // as the first. The reset takes the hook with it, so it is set once more for the steps of
        // the next round.
        TlxShutDown();
        win_headless_reset();
        dos_reset();
        dos_init();
        SetWindowsHook(WH_MSGFILTER, step_hook);
    }
}

TEST_F(Viewer, TheLastRecordOffersNoNextAndABackwardSearchFindsTheFirstRow) {
    start_on("PEOPLE.DBF");
    bool next_on = true, forward_on = true, prev_on = false;
    int16_t found_forward = -1;
    int32_t row = -2, col = -2, row_after_next = -1;
    std::string caption, shot = dir + "/dbview.png";
    std::string script = step([&](HWND v) {
        // Row 1 is the second and last of the two records, which is why Next and the forward
        // search must be off.
        SendMessage(grid(v), GRID_SELECT, 0, 1);
        PostMessage(grid(v), GRID_SHOW_RECORD, 0, 0);
    });
    script += step([&](HWND d) {
        next_on = on(d, RD_NEXT);
        forward_on = on(d, RD_FORWARD);
        prev_on = on(d, RD_PREV);
        // The record display keeps no state of its own that the test reads; its parent is the
        // viewer, whose grid holds the current row and column.
        VIEWERTABLE *t = state(GetParent(d));
        found_forward = RecDispSearch(d, 0, "Bob", 0, 1, t->view);
        // A pattern that the backward search started by command 262 has to match in row 0.
        SetDlgItemText(d, RD_SEARCH_TEXT, "an*");
    });
    script += "command 262\n";
    script += step([&](HWND d) {
        VIEWERTABLE *t = state(GetParent(d));
        row = t->cur_row;
        col = t->cur_col;
        char text[64] = {0};
        GetDlgItemText(d, RD_CAPTION, text, sizeof text);
        caption = text;
    });
    // Stepping forward from the found record moves the viewer's own row as well, from 0 to 1.
    script += "command 257\n" + step([&](HWND d) { row_after_next = state(GetParent(d))->cur_row; });
    script += "shot " + shot + "\ncommand 1\ncommand 2\n";
    run(script, CMD_DISPLAY_DB);
    EXPECT_FALSE(next_on);
    EXPECT_FALSE(forward_on);
    EXPECT_TRUE(prev_on);
    EXPECT_EQ(found_forward, 0);
    EXPECT_EQ(row, 0);
    EXPECT_EQ(col, -1);
    EXPECT_EQ(caption, "Data for Record 1 of 2");
    EXPECT_EQ(row_after_next, 1);
    EXPECT_EQ(golden::compare(shot, std::string(MIRVO_TEST_SOURCE_DIR) + "/golden/dbview.png"), "");
}

// ---- Record Selection's Display ----

struct Selection {
    const char *name;
    // 'I' shows the records that meet the conditions and 'X' the ones that do not.
    char letter;
    // field, AND flag, operator, text
    std::vector<std::tuple<int, int, int, const char *>> conds;
    const char *python; // the same selection over a record r of python3-dbfread
};

class Display : public Viewer, public ::testing::WithParamInterface<Selection> {};

// Enters the conditions of the case directly into the view, reads the names the viewer then shows,
// and compares them in order with the names an independent reader picks from the same file.
TEST_P(Display, ShowsTheRecordsThatDbfreadSelects) {
    const Selection &s = GetParam();
    start_on("MEMBERS.DBF");
    RecipeSelectView(0);
    VIEWREC *v = ModelView(0);
    for (size_t i = 0; i < s.conds.size(); i++) {
        ASSERT_EQ(RecipeAddCondition((int16_t)i), RCP_OK);
        // Looked up after each RecipeAddCondition, and once more after the loop, so no pointer
        // from before an addition is used.
        SELCOND &c = ModelView(0)->conds[i];
        auto [field, and_flag, op, text] = s.conds[i];
        c = SELCOND{};
        c.field = (uint16_t)field;
        c.and_flag = (uint8_t)and_flag;
        c.op = (uint8_t)op;
        // Matches the lower() on the other side, so "ada*" also finds names written with a
        // capital.
        c.ignore_case = 1;
        snprintf(c.text, sizeof c.text, "%s", text);
        // The text is stored in all three forms, whatever the field's type. For "TRUE" the number
        // is 0, and for "50" the logical value is false.
        c.number = atof(text);
        c.logical = strcmp(text, "TRUE") == 0;
    }
    v = ModelView(0);
    v->selection = s.letter;
    std::vector<std::string> shown;
    std::string script = step([&](HWND w) {
        VIEWERTABLE *t = state(w);
        for (uint32_t r = 0; r < t->count; r++)
            shown.push_back(cell(t, 0, (int32_t)r));
    });
    win_input_script_text((script + "command 2\n").c_str());
    SelRecSelDisplay(main, 0);
    std::string out = dir + "/expected.txt";
    // The Python text stands in double quotes for the shell, so the expressions of the cases may
    // use single quotes only. NAME is printed because it is field 0, the column read from the
    // viewer.
    std::string cmd = "/usr/bin/python3 -c \"import dbfread\nfor r in dbfread.DBF('" + dir +
                      "/DB/MEMBERS.DBF'):\n    if " + s.python + ": print(r['NAME'])\" > " + out;
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::ifstream in(out);
    std::vector<std::string> expected;
    for (std::string line; std::getline(in, line);)
        expected.push_back(line);
    // Two empty lists would compare equal, so a selection that finds nothing must not pass.
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(shown, expected);
}

// Fields are numbered NAME 0, BORN 1, ACTIVE 2 and SCORE 3. The flag of the second condition joins
// it to the first, with 1 for and and 0 for or, and dates are compared as eight digits, year
// first.
INSTANTIATE_TEST_SUITE_P(
    Conditions, Display,
    ::testing::Values(Selection{"NumberAndLogical",
                                'I',
                                {{3, 0, OP_GREATER, "50"}, {2, 1, OP_EQUAL, "TRUE"}},
                                "r['SCORE'] > 50 and r['ACTIVE']"},
                      Selection{
                          "DateOrPattern",
                          'I',
                          {{1, 0, OP_LESS, "19950101"}, {0, 0, OP_EQUAL, "ada*"}},
                          "r['BORN'].strftime('%Y%m%d') < '19950101' or r['NAME'].lower().startswith('ada')"},
                      Selection{"ExceptFor", 'X', {{3, 0, OP_LESS_EQUAL, "30.5"}}, "not r['SCORE'] <= 30.5"}),
    [](const ::testing::TestParamInfo<Selection> &i) { return std::string(i.param.name); });

} // namespace
