// Tools, cursors and the pointer: tool commands against menu ids, function
// keys, the mouse form in and out of the work area, the drag loop, right-
// button popups, popup contents when they open, menu enabling, layout items,
// the scale bar, the equation timer and the status line.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "docfiles/dfhost.h"
#include "dos/dos.h"
#include "edit/edit.h"
#include "lmwin/app.h"
#include "lmwin/ui.h"
#include "lmwinlib/lmwinlib.h"
#include "model/page.h"
#include "shell/lmalert.h"
#include "win/headless.h"
#include "win/windows.h"

#include "headless_main.h"

namespace {

// Opens a main window that runs the program's own APPPROC and puts the shared globals into a known
// state before each test. The tests set those globals directly, send a message through send, tool
// or open_popup, and then read back the mode, cursor, menus, posted commands or recorded alerts.
// Messages passed to send are handled before it returns, while commands that the program posts
// wait in the queue until posted_commands takes them. Globals that SetUp does not reset have to be
// restored by the test that changes them.
class Tools : public ::testing::Test {
  protected:
    void SetUp() override {
        lmw_input_reset();
        ASSERT_TRUE(main_.open("lmwin_tools", "LmwinToolsMain", APPPROC, true));
        ShowWindow(app_main_hwnd, SW_SHOWNORMAL);
        menu_ = main_.menu;
        dir_ = main_.dir;
        kbd_queue_reset();
        cfg_inf_defaults();
        // These variables outlive a test, so whatever one test left in them would steer the next.
        // A busy flag left set, for instance, would keep paints and menu updates from being
        // served.
        app_busy = app_long_op = app_starting = 0;
        app_last_command = 0;
        app_chapter_name[0] = 0;
        undo_code = 0;
        ed_equation_editing = 0;
        // Tests that check that nothing happened compare with this frame mode.
        ed_mode = EDITMODE_FRAME;
        ed_text_selected = 0;
        gobj_tool = 0;
        gobj_selected_count = gobj_frame_present = gobj_on_all_pages = 0;
        sel_frame_count = 0;
        df_chapter_changed = 0;
        chp_read_only = chp_second_change = 0;
        eqn_changed = 0;
        // The inside runs from 0 to 399 across and 0 to 299 down. The pointer and drag tests
        // choose their points around these limits.
        mouse_set_work_area(0, 0, 400, 300);
        alert_rec_install();
    }
    void TearDown() override {
        // The recorder goes before the window closes, so alerts raised while closing do not reach
        // it.
        alert_set_sink(nullptr);
        main_.close();
    }
    // Calls the handler directly and not through the queue, so its effects can be checked on the
    // next line.
    LRESULT send(UINT message, WPARAM word, LPARAM lparam) {
        return app_main_message(app_main_hwnd, message, word, lparam);
    }
    // A WM_COMMAND from a control of the tool window (its handle in the
    // low word of the long parameter).
    void tool(int id) { send(WM_COMMAND, static_cast<WPARAM>(id), MAKELPARAM(0x77, 0)); }
    // An item that does not exist gives -1, in which all flag bits are set. Where absence is
    // possible, compare with -1 before reading a single flag.
    UINT state(UINT command) { return GetMenuState(menu_, command, MF_BYCOMMAND); }
    // Gives the text as stored, with its & marks and tabs. A missing item leaves the buffer empty.
    std::string text(UINT command) {
        char buffer[128] = "";
        GetMenuString(menu_, command, buffer, sizeof buffer, MF_BYCOMMAND);
        return buffer;
    }
    // Sends what Windows sends when a popup is about to open, with the popup's handle and its
    // place in the menu bar counted from 0. Texts, checks and greying are brought up to date on
    // this message, so a test must call it again after changing a global.
    void open_popup(int index) {
        send(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(GetSubMenu(menu_, index)), MAKELPARAM(index, 0));
    }
    // The WM_COMMAND ids waiting in the queue, taken from it.
    std::vector<int> posted_commands() {
        // Takes WM_COMMAND messages only and leaves other input queued. As they are removed, a
        // second call reports only what was posted since.
        std::vector<int> ids;
        MSG msg;
        while (PeekMessage(&msg, app_main_hwnd, WM_COMMAND, WM_COMMAND, PM_REMOVE))
            ids.push_back(static_cast<int>(LOWORD(msg.wParam)));
        return ids;
    }
    HeadlessMain main_;
    std::string dir_;
    HMENU menu_ = nullptr;
};

TEST_F(Tools, IdFiveFromAMenuIsIgnoredButFromTheToolWindowSelectsTool5) {
    // A zero long parameter marks a menu command, while tool() passes a control handle. The id is
    // the same both times, so only that parameter can make the difference.
    send(WM_COMMAND, 5, 0);
    EXPECT_EQ(ed_mode, EDITMODE_FRAME);
    EXPECT_EQ(gobj_tool, 0);
    EXPECT_EQ(lmw_toolbox_tool_current(), 0);
    EXPECT_EQ(app_last_command, 0);

    tool(5);
    EXPECT_EQ(ed_mode, EDITMODE_GRAPHIC);
    EXPECT_EQ(gobj_tool, 3) << "tool 5 is the box-text drawing tool";
    EXPECT_EQ(lmw_toolbox_tool_current(), 5);
    EXPECT_EQ(lmw_cursor_current(), 5);
    EXPECT_EQ(app_last_command, 0) << "a tool is not a command";
}

TEST_F(Tools, EveryToolSetsItsModeDrawingToolAndCursor) {
    struct Case {
        int tool;
        int16_t mode, drawing, cursor;
    };
    const Case cases[] = {
        {0, EDITMODE_GRAPHIC, 0, 0}, {1, EDITMODE_GRAPHIC, 255, 0}, {2, EDITMODE_PARAGRAPH, 255, 2},
        {3, EDITMODE_TEXT, 255, 3},  {4, EDITMODE_TABLE, 255, 4},   {5, EDITMODE_GRAPHIC, 3, 5},
        {6, EDITMODE_GRAPHIC, 9, 6}, {7, EDITMODE_GRAPHIC, 11, 7},  {8, EDITMODE_GRAPHIC, 7, 8},
        {9, EDITMODE_GRAPHIC, 5, 9},
    };
    // A value that no drawing tool in the table uses. The row of tool 1 expects 255, so it passes
    // only when gobj_tool holds 255 after the tool is chosen. It is put back after each row
    // because the drawing tools overwrite it.
    gobj_tool = 255;
    for (const Case &c : cases) {
        tool(c.tool);
        EXPECT_EQ(ed_mode, c.mode) << c.tool;
        // For tools 2 to 4 the 255 in the table only fills the column; their drawing tool is not
        // compared.
        if (c.tool < 2 || c.tool > 4) {
            EXPECT_EQ(gobj_tool, c.drawing) << c.tool;
        }
        EXPECT_EQ(lmw_cursor_current(), c.cursor) << c.tool;
        gobj_tool = 255;
    }
}

TEST_F(Tools, WhileAnEquationIsEditedEveryToolIsTheTextTool) {
    ed_equation_editing = 1;
    // Outside an equation tool 7 gives graphic mode and cursor 7, as the table of tools above
    // shows. Here it has to give text mode and cursor 3.
    tool(7);
    EXPECT_EQ(ed_mode, EDITMODE_TEXT);
    EXPECT_EQ(lmw_cursor_current(), 3);
    EXPECT_EQ(lmw_button_bar_tool_current(), 11);
}

TEST_F(Tools, CursorByModeAndDrawingTool) {
    struct Case {
        int16_t mode, drawing, cursor;
    };
    const Case cases[] = {
        {EDITMODE_GRAPHIC, 11, 7},  {EDITMODE_GRAPHIC, 0, 0}, {EDITMODE_GRAPHIC, 3, 5},
        {EDITMODE_GRAPHIC, 5, 9},   {EDITMODE_GRAPHIC, 7, 8}, {EDITMODE_GRAPHIC, 9, 6},
        {EDITMODE_GRAPHIC, 13, 1},  {EDITMODE_FRAME, 0, 0},   {EDITMODE_FRAME, 13, 1},
        {EDITMODE_PARAGRAPH, 0, 2}, {EDITMODE_TEXT, 11, 3},   {EDITMODE_TABLE, 0, 4},
    };
    // The drawing tool counts in graphic and frame mode only. Tool 13 gives cursor 1 in both,
    // while tool 11 gives cursor 7 in graphic mode and is passed over in text mode, which keeps
    // cursor 3.
    for (const Case &c : cases) {
        ed_mode = c.mode;
        gobj_tool = c.drawing;
        mode_set_cursor();
        EXPECT_EQ(lmw_cursor_current(), c.cursor) << c.mode << "/" << c.drawing;
    }
}

TEST_F(Tools, HelpCommandsDoNotReplaceTheCommandThatAFunctionKeyRepeats) {
    // Show Rulers toggles this word, so one run changes it and a second brings it back. Equality
    // at the end therefore shows that F2 ran the command again.
    uint16_t view = inf_word(2);
    send(WM_COMMAND, 69, 0); // Show Rulers
    send(WM_COMMAND, 552, 0);
    EXPECT_EQ(win_help_count(), 1);
    EXPECT_EQ(app_last_command, 69);
    // F2 (command 0 in the table) typed: the idle timer turns it into the
    // last command, which then runs as any other.
    SetFocus(app_main_hwnd);
    // The scan code of the key stands in bits 16 to 23 of the long parameter, as a keyboard
    // message from Windows carries it.
    send(WM_KEYDOWN, VK_F2, static_cast<LPARAM>(0x3C) << 16);
    ASSERT_NE(SetTimer(app_main_hwnd, 1, 100, app_idle_timer), 0u);
    // Lets exactly one timer period pass, so the idle timer comes due and handles the waiting key.
    win_headless_idle(100);
    KillTimer(app_main_hwnd, 1);
    EXPECT_EQ(inf_word(2), view) << "Show Rulers ran twice";
    EXPECT_EQ(app_last_command, 69);
    EXPECT_EQ(win_help_count(), 1);
}

TEST_F(Tools, FunctionKeysBecomeCommandsOrTools) {
    struct Case {
        const char *what;
        int16_t key;
        int16_t answer;
        int posted; // 0: none
        int16_t cursor;
    };
    // With no last command F2 has nothing to repeat, which its row in the table relies on.
    app_last_command = 0;
    const Case cases[] = {
        {"F3 search", 0x3D03, 1, 58, 0},       {"Shift+F3 rounded rectangle", 0x3D10, 1, 0, 7},
        {"F10 nothing", 0x440A, 0, 0, 0},      {"F2 without a last command", 0x3C02, 0, 0, 0},
        {"Ctrl+A is not F1", 0x1E01, 0, 0, 0}, {"a letter", 0x1E61, 0, 0, 0},
    };
    // The high byte of the key is the scan code and the low byte tells variants apart: 0x3D03 is
    // F3 and 0x3D10 is Shift+F3. Ctrl+A has 01 in the low byte but the scan code of A, so the low
    // byte alone must not decide.
    for (const Case &c : cases) {
        // Reset for each row, since the tool chosen by Shift+F3 would otherwise leave cursor 7
        // behind for the rows after it.
        lmw_set_cursor(0);
        EXPECT_EQ(cmd_fkey(c.key), c.answer) << c.what;
        // A key that selects a tool also answers 1 but posts nothing, so the answer and the queue
        // are checked apart.
        std::vector<int> ids = posted_commands();
        if (c.posted)
            EXPECT_EQ(ids, std::vector<int>{c.posted}) << c.what;
        else
            EXPECT_TRUE(ids.empty()) << c.what;
        EXPECT_EQ(lmw_cursor_current(), c.cursor) << c.what;
    }
}

TEST_F(Tools, TheMouseFormFollowsThePointerInAndOutOfTheWorkArea) {
    struct Case {
        int16_t mode;
        int x, y;
        int16_t flag, form;
    };
    const Case cases[] = {
        {EDITMODE_TEXT, 50, 50, 0, 1},        {EDITMODE_TEXT, 450, 50, 1, 0},
        {EDITMODE_TABLE, 0, 0, 0, 6},         {EDITMODE_PARAGRAPH, 399, 299, 0, 255},
        {EDITMODE_PARAGRAPH, 399, 300, 1, 0}, {EDITMODE_FRAME, 10, 10, 0, 0},
    };
    // The far edges are exclusive: (399, 299) still has the form of the mode, while (399, 300)
    // lies one row below the area, sets the flag and brings form 0 back.
    for (const Case &c : cases) {
        ed_mode = c.mode;
        // The mode is written straight into the global, so the form for it has to be chosen by
        // hand before the pointer moves.
        mouse_form_for_mode();
        send(WM_MOUSEMOVE, 0, MAKELPARAM(c.x, c.y));
        EXPECT_EQ(evnt_params.m1_flag, c.flag) << c.mode << " at " << c.x << "," << c.y;
        EXPECT_EQ(lmw_mouse_form_current(), c.form) << c.mode << " at " << c.x << "," << c.y;
        EXPECT_EQ(evnt_params.m1[2], 400);
    }
}

TEST_F(Tools, ADragEndsWhenItLeavesTheWorkAreaOrTheButtonIsReleased) {
    struct Case {
        const char *what;
        std::vector<POINT> moves;
        bool release;
        int16_t follow;
        int16_t buttons;
    };
    const Case cases[] = {
        {"out of the work area", {{80, 50}, {450, 50}, {460, 50}}, true, 1, 1},
        {"released inside", {{80, 50}, {120, 60}}, true, 1, 0},
        {"not followed", {{80, 50}}, true, 0, 1},
    };
    // The press is handled at once, but the moves and the release are queued, so
    // mouse_track_release finds the whole drag waiting. It answers 1 when the button still counts
    // as held and 0 when it read the release. In the first row the move to x = 450 ends the drag
    // before the queued release is reached.
    for (const Case &c : cases) {
        send(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(50, 50));
        for (POINT p : c.moves)
            win_input_mouse_move(app_main_hwnd, p.x, p.y, 0);
        if (c.release)
            win_input_mouse_up(app_main_hwnd, c.moves.back().x, c.moves.back().y, 1, 0);
        EXPECT_EQ(mouse_track_release(c.follow), c.buttons) << c.what;
        // Clears the input that the drag did not take, so that it cannot end the drag of the next
        // row.
        win_headless_pump();
    }
    // A drag that left the work area leaves the rest of its input waiting.
    send(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(50, 50));
    win_input_mouse_move(app_main_hwnd, 500, 20, 0);
    win_input_mouse_up(app_main_hwnd, 500, 20, 1, 0);
    EXPECT_EQ(mouse_track_release(1), 1);
    MSG msg;
    EXPECT_TRUE(PeekMessage(&msg, app_main_hwnd, WM_LBUTTONUP, WM_LBUTTONUP, PM_NOREMOVE))
        << "the release is still to come";
}

TEST_F(Tools, ThePumpRunsMouseMessagesAndDropsKeysButKeepsTheShiftState) {
    // Typed keys go to the window with the focus.
    SetFocus(app_main_hwnd);
    win_input_keydown(VK_SHIFT, 0, 0);
    win_input_keydown('A', 0, 0);
    win_input_keyup('A', 0, 0);
    win_input_mouse_move(app_main_hwnd, 123, 45, 0);
    EXPECT_GE(app_pump_input(), 1);
    int16_t x = 0, y = 0;
    lmw_mouse_state(&x, &y, nullptr, nullptr);
    EXPECT_EQ(x, 123);
    EXPECT_EQ(y, 45);
    EXPECT_EQ(kbd_queue_pending(), 0) << "the keys were dropped";
    EXPECT_TRUE(GetKeyState(VK_SHIFT) & 0x8000) << "the shift key is still down";
    PostQuitMessage(0);
    // With a quit waiting the pump answers 0, unlike the call above that handled input. It must
    // leave the message in the queue for others to find.
    EXPECT_EQ(app_pump_input(), 0);
    MSG msg;
    EXPECT_TRUE(PeekMessage(&msg, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE))
        << "the quit waits for the event wait";
    // The key state outlives the window, so the shift key is let go here and later tests do not
    // start with it held.
    win_input_keyup(VK_SHIFT, 0, 0);
    win_headless_pump();
}

TEST_F(Tools, TheRightButtonPopupIsChosenByMode) {
    struct Case {
        const char *what;
        int16_t mode, text_selected, graphics_selected;
        UINT pick; // an item of the popup expected
    };
    const Case cases[] = {
        {"paragraph", EDITMODE_PARAGRAPH, 0, 0, 113},
        {"text without a selection", EDITMODE_TEXT, 0, 0, 113},
        {"text with a selection", EDITMODE_TEXT, 1, 0, 135},
        {"graphic without a selected graphic", EDITMODE_GRAPHIC, 0, 0, 94},
        {"graphic with a selected graphic", EDITMODE_GRAPHIC, 0, 1, 152},
        {"frame", EDITMODE_FRAME, 0, 0, 94},
        {"table", EDITMODE_TABLE, 0, 0, 161},
    };
    for (const Case &c : cases) {
        ed_mode = c.mode;
        ed_text_selected = c.text_selected;
        gobj_selected_count = c.graphics_selected;
        // The answer must be ready before the click, because the popup is tracked while send is
        // still running. The chosen id comes back as a posted command, and the id tells which
        // popup was shown.
        win_answer_menu_pick(c.pick);
        send(WM_RBUTTONUP, 0, MAKELPARAM(100, 100));
        EXPECT_EQ(posted_commands(), std::vector<int>{static_cast<int>(c.pick)}) << c.what;
    }
    // With the left button held nothing pops up.
    send(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(50, 50));
    win_answer_menu_pick(161);
    send(WM_RBUTTONUP, MK_LBUTTON, MAKELPARAM(100, 100));
    EXPECT_TRUE(posted_commands().empty());
}

TEST_F(Tools, PopupsGetTheirTextsAndChecksWhenTheyOpen) {
    // Graphic: the item names where the graphics go and needs a graphics frame.
    open_popup(7);
    EXPECT_EQ(text(151), "Show on All &Pages");
    EXPECT_TRUE(state(151) & MF_GRAYED);
    // Both globals change before the popup is opened again: the frame lifts the greying, and the
    // other flag switches the text from all pages to this page.
    gobj_frame_present = 1;
    gobj_on_all_pages = 1;
    open_popup(7);
    EXPECT_EQ(text(151), "Show on This &Page");
    EXPECT_FALSE(state(151) & MF_GRAYED);

    // Text: the special items follow the special-item flag; the sub-menu
    // whose items are all grey is grey itself.
    HMENU text_popup = GetSubMenu(menu_, 6);
    // Disabling command 350 has to grey item 355 too and, with no item left to use, the entry of
    // the sub-menu itself.
    cmd_enable(350, 0);
    open_popup(6);
    EXPECT_TRUE(state(355) & MF_GRAYED);
    EXPECT_TRUE(GetMenuState(text_popup, 0, MF_BYPOSITION) & MF_GRAYED);
    cmd_enable(350, 1);
    // The flag alone changes nothing in the menu. The items are swapped when the popup opens next,
    // and swapped back in the same way after the flag is cleared below.
    ed_equation_editing = 1;
    open_popup(6);
    EXPECT_EQ(text(450), "&fraction [/]");
    EXPECT_EQ(text(458), "center &pile");
    EXPECT_EQ(state(350), static_cast<UINT>(-1)) << "the special items gave way to the equation items";
    EXPECT_FALSE(GetMenuState(text_popup, 0, MF_BYPOSITION) & MF_GRAYED);
    EXPECT_EQ(text(133), "Exit Equation E&diting Ctrl+D");
    EXPECT_EQ(ISMENUENABLED(452), 1) << "the rebuilt items are tracked";
    ed_equation_editing = 0;
    open_popup(6);
    EXPECT_EQ(text(358), "&Table...");
    EXPECT_EQ(text(133), "E&dit Special Item... Ctrl+D");

    // Table: the Custom Rules menu is rebuilt in table mode.
    ed_mode = EDITMODE_TABLE;
    open_popup(8);
    char rule[32];
    cmd_menu_text(202, rule);
    EXPECT_STREQ(rule, "Z_DOUBLE");
    EXPECT_EQ(GetMenuItemCount(GetSubMenu(GetSubMenu(menu_, 8), 8)), 4);

    // View: the button bar checks its item and greys the tool windows'.
    lmw_tool_window_note(3, 1);
    // Window 1 belongs to item 79. That item stays checked while it is greyed, so the check and
    // the greying are set independently.
    lmw_tool_window_note(1, 1);
    open_popup(2);
    EXPECT_TRUE(state(76) & MF_CHECKED);
    EXPECT_TRUE(state(79) & MF_CHECKED);
    EXPECT_FALSE(state(77) & MF_CHECKED);
    for (UINT id : {77u, 78u, 79u})
        EXPECT_TRUE(state(id) & MF_GRAYED) << id;
    // Once the button bar is gone, opening the popup takes the check off its item and makes the
    // tool window items usable again.
    lmw_tool_window_note(3, 0);
    open_popup(2);
    EXPECT_FALSE(state(76) & MF_CHECKED);
    EXPECT_FALSE(state(78) & MF_GRAYED);
    EXPECT_EQ(text(67), "S&how All Pictures");

    // Edit: Paste names what the clipboard holds and works in its modes.
    ASSERT_TRUE(OpenClipboard(app_main_hwnd));
    // Emptying the clipboard also makes the window that opened it the owner, which Windows
    // requires before data can be set.
    EmptyClipboard();
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 4);
    // Four bytes, since CF_TEXT must end with a zero byte. After SetClipboardData the block
    // belongs to the clipboard and must not be freed here.
    memcpy(GlobalLock(h), "abc", 4);
    GlobalUnlock(h);
    SetClipboardData(CF_TEXT, h);
    CloseClipboard();
    ed_mode = EDITMODE_TEXT;
    open_popup(1);
    EXPECT_EQ(text(47), "&Paste ASCII Text\tIns");
    EXPECT_EQ(ISMENUENABLED(47), 1);
    EXPECT_EQ(text(45), "Cu&t Text\tDel");
    EXPECT_TRUE(state(45) & MF_GRAYED) << "no text is selected";
    // The clipboard still holds the same text, so the mode alone turns Paste off.
    ed_mode = EDITMODE_FRAME;
    open_popup(1);
    EXPECT_EQ(ISMENUENABLED(47), 0) << "ASCII text is not pasted in frame mode";
}

TEST_F(Tools, TheChapterPopupChecksTheCurrentPagesHeaderAndFooter) {
    open_popup(3);
    EXPECT_FALSE(state(85) & MF_CHECKED) << "no page";
    // A page record of the near heap's free part stands for the current page.
    cur_page = 0xF000;
    struct Case {
        uint16_t repeat;
        bool header, footer;
    };
    for (Case c :
         {Case{1, true, false}, Case{2, false, true}, Case{3, true, true}, Case{0x1FC, false, false}}) {
        // Bit 0 of the word checks the header item and bit 1 the footer item. 3 sets both, while
        // 0x1FC has only higher bits set and must check neither.
        page_host(cur_page)->repeat = c.repeat;
        open_popup(3);
        EXPECT_EQ((state(85) & MF_CHECKED) != 0, c.header) << c.repeat;
        EXPECT_EQ((state(86) & MF_CHECKED) != 0, c.footer) << c.repeat;
    }
    *page_host(cur_page) = PAGEREC{};
    // Back to no page. The record has to be cleared first, while cur_page still leads to it.
    cur_page = 0;
}

TEST_F(Tools, TheRunAroundAddOnIsTakenOnlyFromTheProgramDirectory) {
    dos_reset();
    dos_init();
    dos_map_drive(2, dir_.c_str());
    char saved_dir[sizeof app_prog_dir];
    strcpy(saved_dir, app_prog_dir);
    strcpy(app_prog_dir, "C:\\");
    HMENU frame = GetSubMenu(menu_, 4);
    // The count before the add-on is the measure for the checks below: unchanged without the
    // module, one more with it.
    int items = GetMenuItemCount(frame);
    // Not in the program directory: nothing happens, even though a module
    // of that name lies beside the running program.
    std::filesystem::path beside = std::filesystem::path(WRAPDLL_FIXTURE);
    ASSERT_TRUE(std::filesystem::exists(beside));
    open_popup(4);
    EXPECT_EQ(GetMenuItemCount(frame), items);
    EXPECT_EQ(state(111), static_cast<UINT>(-1));
    // In the program directory: its entry is in the Frame menu.
    std::filesystem::copy_file(beside, std::filesystem::path(dir_) / "WRAPDLL.DLL");
    open_popup(4);
    EXPECT_EQ(GetMenuItemCount(frame), items + 1);
    EXPECT_EQ(text(111), "Text Run-Aro&und...");
    // Opening the menu again must not add the entry a second time.
    open_popup(4);
    EXPECT_EQ(GetMenuItemCount(frame), items + 1);
    // Neither the program directory nor the drive mapping is reset by SetUp, so both are put back
    // here.
    strcpy(app_prog_dir, saved_dir);
    dos_reset();
}

TEST_F(Tools, APopupTrackedByItselfIsFilledByItsPlaceInTheMainMenu) {
    // Both flags give item 151 a text that differs from the one without graphics on all pages, so
    // the text shows whether the popup was filled. As the position says 0 for the eighth popup, it
    // has to be recognised by its handle.
    gobj_frame_present = 1;
    gobj_on_all_pages = 1;
    // The platform tracks the popup and reports it as position 0.
    send(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(GetSubMenu(menu_, 7)), MAKELPARAM(0, 0));
    EXPECT_EQ(text(151), "Show on This &Page");
    // A sub-menu is not a popup of the main menu and is left alone.
    send(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(GetSubMenu(GetSubMenu(menu_, 6), 0)), MAKELPARAM(0, 0));
    EXPECT_EQ(state(350) & MF_GRAYED, 0u);
}

TEST_F(Tools, MenuEnablingFollowsTheChapterAndTheSelection) {
    struct Case {
        const char *what;
        int changed, named, read_only;
        bool e24, e27, e29;
    };
    const Case cases[] = {
        {"untitled and unchanged", 0, 0, 0, false, true, false},
        {"named", 0, 1, 0, true, true, false},
        {"changed", 1, 0, 0, true, true, true},
        {"read-only", 1, 1, 1, true, false, true},
    };
    // Read from the table: 24 needs a name or a change, 27 and 28 are off only for a read-only
    // chapter, and 29 needs a change.
    for (const Case &c : cases) {
        df_chapter_changed = c.changed;
        strcpy(app_chapter_name, c.named ? "C:\\REPORT.CHP" : "");
        chp_read_only = static_cast<int16_t>(c.read_only);
        cmd_update_menus();
        EXPECT_EQ(ISMENUENABLED(24) == 1, c.e24) << c.what;
        EXPECT_EQ(ISMENUENABLED(27) == 1, c.e27) << c.what;
        EXPECT_EQ(ISMENUENABLED(28) == 1, c.e27) << c.what;
        EXPECT_EQ(ISMENUENABLED(29) == 1, c.e29) << c.what;
    }
    // The text-attribute commands need selected text.
    cmd_update_menus();
    for (UINT id : {113u, 116u, 117u, 120u, 122u, 124u})
        EXPECT_EQ(ISMENUENABLED(id), 0) << id;
    // Only the selection differs from the check before, so the same six commands have to turn from
    // disabled to enabled.
    ed_text_selected = 1;
    cmd_update_menus();
    for (UINT id : {113u, 116u, 117u, 120u, 122u, 124u})
        EXPECT_EQ(ISMENUENABLED(id), 1) << id;
    // Nothing is enabled while a paint or print runs.
    ed_text_selected = 0;
    app_busy = 1;
    // The selection is gone, so an ordinary update would disable 113. That it stays enabled shows
    // the update left the menus as they were.
    cmd_update_menus();
    EXPECT_EQ(ISMENUENABLED(113), 1);
    app_busy = 0;
}

TEST_F(Tools, TheChangeMessagesAreShownOnce) {
    strcpy(app_chapter_name, "C:\\REPORT.CHP");
    chp_second_change = 1;
    // Two updates for one change of the chapter: the second must not raise alert 151 again.
    cmd_update_menus();
    cmd_update_menus();
    EXPECT_EQ(alert_rec_count_number(151), 1);
    chp_read_only = 1;
    df_chapter_changed = 1;
    // The change is announced anew, this time with a read-only chapter that has changes of its
    // own. Alert 152 then comes once, and the count of 151 stays at 1.
    chp_second_change = 1;
    cmd_update_menus();
    cmd_update_menus();
    EXPECT_EQ(alert_rec_count_number(152), 1);
    EXPECT_EQ(alert_rec_count_number(151), 1);
    EXPECT_EQ(df_chapter_changed, 1) << "the chapter still has to be saved";
}

TEST_F(Tools, LayoutItemsByModeAndTheSavedLayout) {
    struct Case {
        int16_t mode;
        int16_t b102, b105, b107; // LMW_ITEM_SHOWN | LMW_ITEM_ENABLED
    };
    const int16_t kShown = LMW_ITEM_SHOWN, kOn = LMW_ITEM_SHOWN | LMW_ITEM_ENABLED;
    const Case cases[] = {
        {EDITMODE_PARAGRAPH, kShown, kOn, kShown},
        {EDITMODE_TEXT, kShown, kOn, kShown},
        {EDITMODE_GRAPHIC, kShown, 0, kOn},
        {EDITMODE_TABLE, kOn, kShown, kShown},
    };
    // Each mode is set and its buttons are read back at once. A state of 0 means not shown at all,
    // as for button 105 in graphic mode, while kShown alone means visible but disabled.
    for (const Case &c : cases) {
        mode_set_tools(c.mode);
        LMWLAYOUT r{};
        for (auto [item, want] : {std::pair<int16_t, int16_t>{102, c.b102}, {105, c.b105}, {107, c.b107}}) {
            r.item = item;
            r.operation = LMW_LAYOUT_GET;
            ASSERT_EQ(lmw_layout_item(&r), 1);
            EXPECT_EQ(r.state, want) << "mode " << c.mode << " button " << item;
        }
    }
    LMWLAYOUT r{14, LMW_LAYOUT_SET, 10, 20, 30, 40, LMW_ITEM_SHOWN, 0, nullptr};
    lmw_layout_item(&r);
    host_save_layout(app_main_hwnd);
    // Overwrites position, size and state after the save, so the values read back below can only
    // have come from the restore.
    LMWLAYOUT moved{14, LMW_LAYOUT_SET, 99, 99, 5, 5, 0, 0, nullptr};
    lmw_layout_item(&moved);
    host_restore_layout();
    LMWLAYOUT back{};
    back.item = 14;
    back.operation = LMW_LAYOUT_GET;
    lmw_layout_item(&back);
    EXPECT_EQ(back.x, 10);
    EXPECT_EQ(back.h, 40);
    EXPECT_EQ(back.state, LMW_ITEM_SHOWN);
    // The side bar's state goes out and comes back.
    LMWLAYOUT bar[2] = {{0, 0, 1, 2, 3, 4, LMW_ITEM_SHOWN, 0, nullptr}, {0, 0, 5, 6, 7, 8, 0, 0, nullptr}};
    // The second argument gives the direction: 1 stores the two records and 0 reads them. The
    // items go in as 0 and come back as 23 and 19, so the order in the array and not the item
    // field tells the two apart.
    EXPECT_EQ(host_sidebar_state(bar, 1), 1);
    LMWLAYOUT got[2];
    EXPECT_EQ(host_sidebar_state(got, 0), 1);
    EXPECT_EQ(got[0].item, 23);
    EXPECT_EQ(got[0].w, 3);
    EXPECT_EQ(got[1].item, 19);
    EXPECT_EQ(got[1].h, 8);
}

// The rectangle of the last paint. The test below sets the first value to -1 to see whether
// another paint arrives.
int16_t g_painted[4];
// Takes the place of the page view's painter. It writes over the shared text buffer on purpose, so
// the test can see whether the caller preserves the text.
void paint_into_buffer(int16_t kind, const int16_t rect[4]) {
    EXPECT_EQ(kind, 1);
    memcpy(g_painted, rect, sizeof g_painted);
    strcpy(app_text_buffer, "scribbled over while painting");
}

TEST_F(Tools, APaintHandsTheRedrawRectangleOverAndKeepsTheSharedBuffer) {
    auto saved = app_view_paint;
    app_view_paint = paint_into_buffer;
    strcpy(app_text_buffer, "held text");
    app_text_buffer_guard = 1;
    RECT r = {10, 20, 110, 70};
    // Removes what was still waiting to be drawn. Otherwise the rectangle handed over would be the
    // union of that and r, and the exact values below would not hold.
    ValidateRect(app_main_hwnd, nullptr);
    InvalidateRect(app_main_hwnd, &r, FALSE);
    UpdateWindow(app_main_hwnd);
    EXPECT_EQ(g_painted[0], 10);
    EXPECT_EQ(g_painted[1], 20);
    // The painter gets x, y, width and height with both edges counted: 110 - 10 + 1 = 101 and 70 -
    // 20 + 1 = 51.
    EXPECT_EQ(g_painted[2], 101) << "right - left + 1";
    EXPECT_EQ(g_painted[3], 51);
    EXPECT_STREQ(app_text_buffer, "held text");
    // Without the guard the painter's use of the buffer stands.
    app_text_buffer_guard = 0;
    InvalidateRect(app_main_hwnd, &r, FALSE);
    UpdateWindow(app_main_hwnd);
    EXPECT_STREQ(app_text_buffer, "scribbled over while painting");
    // A paint while busy is not served by the page view.
    g_painted[0] = -1;
    app_busy = 1;
    InvalidateRect(app_main_hwnd, &r, FALSE);
    UpdateWindow(app_main_hwnd);
    EXPECT_EQ(g_painted[0], -1);
    app_busy = 0;
    app_view_paint = saved;
}

TEST_F(Tools, ViewOptionsToggleAndMarkTheDocumentChanged) {
    uint16_t view = inf_word(2);
    // The option is a bit that each call flips, so two calls restore the word. SetUp cleared the
    // changed flag, and the first call has to set it.
    view_option_toggle(0x0008);
    EXPECT_EQ(inf_word(2), view ^ 0x0008);
    EXPECT_EQ(df_chapter_changed, 1);
    view_option_toggle(0x0008);
    EXPECT_EQ(inf_word(2), view);
}

TEST_F(Tools, ControlsOfTheMainWindowGetTheDialogBrush) {
    HDC dc = GetDC(app_main_hwnd);
    // The answer to WM_CTLCOLOR is a brush handle, so 0 would mean that the control gets none. The
    // kind of control stands in the high word of the long parameter.
    EXPECT_NE(send(WM_CTLCOLOR, reinterpret_cast<WPARAM>(dc), MAKELPARAM(0, CTLCOLOR_STATIC)), 0);
    ReleaseDC(app_main_hwnd, dc);
}

TEST_F(Tools, TheScaleBarSetsTheZoomAndItsPresets) {
    // Messages 2026 and 2027 only store a preset. The zoom in word 2042 takes the value when the
    // view command belonging to it runs: 64 brings 150 and 65 brings 300.
    EXPECT_EQ(send(2026, 150, 0), 1);
    EXPECT_EQ(send(2027, 300, 0), 1);
    send(WM_COMMAND, 64, 0); // Normal View
    EXPECT_EQ(static_cast<int16_t>(inf_word(2042)), 150);
    send(WM_COMMAND, 65, 0); // Enlarged View
    EXPECT_EQ(static_cast<int16_t>(inf_word(2042)), 300);
    EXPECT_EQ(send(2025, 75, 0), 75);
    EXPECT_EQ(send(2028, 0, 0), 1);
}

TEST_F(Tools, TheEquationTimerStoresAChangedEquationAndStopsWithTheEditing) {
    ed_equation_editing = 1;
    eqn_changed = 1;
    ASSERT_NE(SetTimer(app_main_hwnd, EQN_TIMER_ID, 2500, EQNTIMER), 0u);
    // 2400 of the 2500 milliseconds pass without an effect, and the 100 that follow complete the
    // first period.
    win_headless_idle(2400);
    EXPECT_EQ(eqn_changed, 1) << "not yet due";
    win_headless_idle(100);
    EXPECT_EQ(eqn_changed, 0);
    eqn_changed = 1;
    // The timer was set while editing and is not stopped by the test. Its next tick has to notice
    // that editing is over, and the further 5000 milliseconds, two more periods, must not store
    // anything either.
    ed_equation_editing = 0;
    win_headless_idle(2500);
    EXPECT_EQ(eqn_changed, 1) << "editing has ended: nothing is stored";
    win_headless_idle(5000);
    EXPECT_EQ(eqn_changed, 1);
}

TEST_F(Tools, StatusSlotsAreShownOnlyWhenTheyChange) {
    // Holds the text shown last, and the new text is compared with it. The same buffer must be
    // passed for the slot each time; the call answers 1 when it shows something new and 0 when the
    // text is the same.
    char buffer[STATUS_SLOT_BYTES] = "";
    EXPECT_EQ(status_set_slot(43, "Frame", buffer), 1);
    EXPECT_STREQ(lmw_status_slot_text(2), "Frame") << "slot n is the library's slot 45 - n";
    EXPECT_EQ(status_set_slot(43, "Frame", buffer), 0);
    EXPECT_EQ(status_set_slot(43, "Text", buffer), 1);
    EXPECT_STREQ(lmw_status_slot_text(2), "Text");
    // The number shown is one above the second argument and padded to four digits: 4 gives 0005
    // and 9998 gives 9999.
    status_page_indicator(1, 4);
    EXPECT_STREQ(lmw_status_slot_text(1), "0005");
    status_page_indicator(1, 9998);
    EXPECT_STREQ(lmw_status_slot_text(1), "9999");
}

TEST_F(Tools, TooManyTagsAreReportedOncePerChapterWhenRepeatsAreNotWanted) {
    // 127 tags are still accepted and 128 are the first to be refused. The answer is 0 for each
    // refused count, whether or not an alert is shown with it.
    EXPECT_EQ(tag_count_check(127), 1);
    EXPECT_EQ(alert_rec_count_number(1138), 0);
    EXPECT_EQ(tag_count_check(128), 0);
    EXPECT_EQ(tag_count_check(130), 0);
    EXPECT_EQ(alert_rec_count_number(1138), 2) << "repeated warnings are wanted";
    uint16_t saved = g_shell_flags.program_flags;
    g_shell_flags.program_flags |= PFLAG_NO_REPEATED_WARNINGS;
    // Forgets that the warning was given. With repeats switched off, the two refusals that follow
    // add a single alert, from 2 to 3, and the next new chapter allows one more.
    tag_count_new_chapter();
    EXPECT_EQ(tag_count_check(128), 0);
    EXPECT_EQ(tag_count_check(128), 0);
    EXPECT_EQ(alert_rec_count_number(1138), 3);
    tag_count_new_chapter();
    EXPECT_EQ(tag_count_check(128), 0);
    EXPECT_EQ(alert_rec_count_number(1138), 4);
    // SetUp does not touch the program flags, so without this later tests would run with repeated
    // warnings switched off.
    g_shell_flags.program_flags = saved;
}

} // namespace
