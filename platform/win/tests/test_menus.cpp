// Menus: menus from a compiled script, states, WM_INITMENUPOPUP and
// WM_COMMAND flow, popup tracking and accelerators.
#include "fixture.h"
#include "test_ids.h"

#include <cstdio>
#include <cstring>

using namespace wintest;

using Menus = Platform;

TEST_F(Menus, LoadedFromTheCompiledScript) {
    HMENU m = LoadMenu(GetModuleHandle(nullptr), "MainMenu");
    ASSERT_TRUE(m);
    ASSERT_EQ(GetMenuItemCount(m), 2);
    HMENU file = GetSubMenu(m, 0);
    ASSERT_TRUE(file);
    WINMENUITEM items[8];
    ASSERT_EQ(win_menu_items(file, items, 8), 5);
    EXPECT_STREQ(items[0].text, "&New");
    EXPECT_EQ(items[0].id, (UINT)IDM_NEW);
    EXPECT_STREQ(items[1].text, "&Open...\tCtrl+O");
    EXPECT_TRUE(items[3].state & MF_SEPARATOR);
    EXPECT_EQ(GetMenuState(m, IDM_SAVE, MF_BYCOMMAND) & MF_GRAYED, (UINT)MF_GRAYED);
    EXPECT_EQ(GetMenuState(m, IDM_BOLD, MF_BYCOMMAND) & MF_CHECKED, (UINT)MF_CHECKED);
    HMENU zoom = GetSubMenu(GetSubMenu(m, 1), 1);
    EXPECT_EQ(GetMenuItemID(zoom, 1), (UINT)IDM_ZOOM_OUT);
    EXPECT_EQ(GetMenuItemID(GetSubMenu(m, 1), 1), (UINT)-1);              // a popup
    EXPECT_EQ(GetMenuState(GetSubMenu(m, 1), 1, MF_BYPOSITION) >> 8, 2u); // its item count
    char buf[32];
    EXPECT_EQ(GetMenuString(m, IDM_ZOOM_IN, buf, sizeof buf, MF_BYCOMMAND), 8);
    EXPECT_STREQ(buf, "Zoom &In");
    EXPECT_EQ(LoadMenu(GetModuleHandle(nullptr), "NoSuchMenu"), nullptr);
    EXPECT_TRUE(DestroyMenu(m));
    EXPECT_FALSE(IsMenu(file));
}

TEST_F(Menus, EditingAndStates) {
    HMENU m = CreateMenu(), p = CreatePopupMenu();
    ASSERT_TRUE(AppendMenu(m, MF_POPUP, (UINT_PTR)p, "&Edit"));
    AppendMenu(p, MF_STRING, 10, "&Cut");
    AppendMenu(p, MF_STRING, 12, "&Paste");
    InsertMenu(p, 12, MF_BYCOMMAND | MF_STRING, 11, "&Copy");
    EXPECT_EQ(GetMenuItemID(p, 1), 11u);
    EXPECT_EQ(EnableMenuItem(m, 11, MF_BYCOMMAND | MF_GRAYED), MF_ENABLED);
    EXPECT_EQ(EnableMenuItem(m, 11, MF_BYCOMMAND | MF_ENABLED), MF_GRAYED);
    EXPECT_EQ(EnableMenuItem(m, 99, MF_BYCOMMAND), (BOOL)-1);
    EXPECT_EQ(CheckMenuItem(p, 2, MF_BYPOSITION | MF_CHECKED), (DWORD)MF_UNCHECKED);
    EXPECT_EQ(CheckMenuItem(p, 12, MF_BYCOMMAND | MF_UNCHECKED), (DWORD)MF_CHECKED);
    EXPECT_TRUE(ModifyMenu(p, 10, MF_BYCOMMAND | MF_STRING, 13, "Cu&t Frame\tDel"));
    char buf[32];
    GetMenuString(p, 0, buf, sizeof buf, MF_BYPOSITION);
    EXPECT_STREQ(buf, "Cu&t Frame\tDel");
    EXPECT_EQ(GetMenuItemID(p, 0), 13u);
    // A popup is known by its handle as its command.
    EXPECT_EQ(EnableMenuItem(m, (UINT)(uintptr_t)p, MF_BYCOMMAND | MF_GRAYED), MF_ENABLED);
    EXPECT_TRUE(DeleteMenu(p, 11, MF_BYCOMMAND));
    EXPECT_EQ(GetMenuItemCount(p), 2);
    EXPECT_TRUE(RemoveMenu(m, 0, MF_BYPOSITION));
    EXPECT_TRUE(IsMenu(p)); // removed, not destroyed
    DestroyMenu(p);
    DestroyMenu(m);
}

TEST_F(Menus, InitMenuPopupComesBeforeTheCommandAndCanEnableIt) {
    HWND w = CreateWindow("TestWindow", "Menus", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr,
                          LoadMenu(GetModuleHandle(nullptr), "MainMenu"), nullptr, nullptr);
    ShowWindow(w, SW_SHOW);
    bool enable_save = false;
    std::vector<std::pair<UINT, WPARAM>> got;
    handler() = [&](HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, bool *) -> LRESULT {
        if (msg == WM_INITMENU || msg == WM_INITMENUPOPUP || msg == WM_COMMAND)
            got.push_back({msg, msg == WM_INITMENUPOPUP ? (WPARAM)LOWORD(lp) : wp});
        if (msg == WM_INITMENUPOPUP && HIWORD(lp) == 0 && LOWORD(lp) == 0)
            EnableMenuItem(GetMenu(hwnd), IDM_SAVE, MF_BYCOMMAND | (enable_save ? MF_ENABLED : MF_GRAYED));
        return 0;
    };
    const char *save[] = {"File", "Save"};
    EXPECT_FALSE(win_input_menu(w, save, 2)); // grey: nothing is posted
    win_headless_pump();
    std::vector<std::pair<UINT, WPARAM>> want{{WM_INITMENU, (WPARAM)GetMenu(w)}, {WM_INITMENUPOPUP, 0}};
    EXPECT_EQ(got, want);
    got.clear();
    enable_save = true;
    EXPECT_TRUE(win_input_menu(w, save, 2));
    win_headless_pump();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[2], (std::pair<UINT, WPARAM>{WM_COMMAND, IDM_SAVE}));
    // A nested popup gets its own WM_INITMENUPOPUP with its position.
    got.clear();
    const char *zoom[] = {"&Text", "Zoom", "Zoom Out"};
    EXPECT_TRUE(win_input_menu(w, zoom, 3));
    win_headless_pump();
    std::vector<std::pair<UINT, WPARAM>> want2{{WM_INITMENU, (WPARAM)GetMenu(w)},
                                               {WM_INITMENUPOPUP, 1},
                                               {WM_INITMENUPOPUP, 1},
                                               {WM_COMMAND, IDM_ZOOM_OUT}};
    EXPECT_EQ(got, want2);
    // The menu bar is clickable: a click on "File" opens the popup, the pick chooses.
    got.clear();
    win_answer_menu_pick(IDM_NEW);
    POINT p{0, 0};
    ClientToScreen(w, &p);
    RECT wr;
    GetWindowRect(w, &wr);
    win_input_script_line("click 12 -8");
    win_headless_pump();
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.back(), (std::pair<UINT, WPARAM>{WM_COMMAND, IDM_NEW}));
}

TEST_F(Menus, TrackPopupMenuChoosesByPickKeysOrNothing) {
    HWND w = top();
    ShowWindow(w, SW_SHOW);
    HMENU p = CreatePopupMenu();
    AppendMenu(p, MF_STRING, 1, "&One");
    AppendMenu(p, MF_STRING | MF_GRAYED, 2, "&Two");
    AppendMenu(p, MF_STRING, 3, "T&hree");
    std::vector<WPARAM> commands;
    handler() = [&](HWND, UINT msg, WPARAM wp, LPARAM, bool *) -> LRESULT {
        if (msg == WM_COMMAND)
            commands.push_back(wp);
        return 0;
    };
    struct Case {
        const char *script;
        UINT pick;
        std::vector<WPARAM> want;
    } cases[] = {
        {"", 3, {3}},
        {"", 2, {}},                                  // grey
        {"key DOWN\nkey DOWN\nkey RETURN\n", 0, {3}}, // the grey item is passed over
        {"key DOWN\nkey DOWN\nkey DOWN\nkey RETURN\n", 0, {1}},
        {"key UP\nkey RETURN\n", 0, {3}},
        {"key RETURN\n", 0, {}}, // nothing selected yet
        {"char t\n", 0, {}},     // the grey item's mnemonic
        {"char h\n", 0, {3}},
        {"key ESCAPE\n", 0, {}},
        {"pick \"One\"\n", 0, {1}},
    };
    for (const Case &c : cases) {
        commands.clear();
        if (c.pick)
            win_answer_menu_pick(c.pick);
        win_input_script_text(c.script);
        EXPECT_TRUE(TrackPopupMenu(p, TPM_LEFTALIGN, 50, 50, 0, w, nullptr));
        win_headless_pump();
        EXPECT_EQ(commands, c.want) << c.script << c.pick;
    }
    EXPECT_EQ(win_find_window("#32768", nullptr), nullptr); // the popup window is gone
    // Asked to, it answers the command instead of posting it.
    commands.clear();
    win_input_script_text("key DOWN\nkey RETURN\n");
    EXPECT_EQ(TrackPopupMenu(p, TPM_RIGHTBUTTON | TPM_RETURNCMD, 50, 50, 0, w, nullptr), 1);
    win_input_script_text("key ESCAPE\n");
    EXPECT_EQ(TrackPopupMenu(p, TPM_RETURNCMD, 50, 50, 0, w, nullptr), 0);
    win_headless_pump();
    EXPECT_TRUE(commands.empty());
    // A mouse click on an item chooses it (items are 18 pixels high, below a
    // 1-pixel border); script points are client points of the active window.
    POINT third{60, 50 + 1 + 2 * 18 + 9};
    ScreenToClient(w, &third);
    char script[64];
    std::snprintf(script, sizeof script, "click %d %d\n", (int)third.x, (int)third.y);
    win_input_script_text(script);
    EXPECT_TRUE(TrackPopupMenu(p, 0, 50, 50, 0, w, nullptr));
    win_headless_pump();
    EXPECT_EQ(commands, std::vector<WPARAM>{3});
    DestroyMenu(p);
}

// Keyboard menus on a window's menu bar, scripted as a user types them; the
// window's messages are run through an ordinary message loop.
TEST_F(Menus, KeyboardMenusOfTheMenuBar) {
    HWND w = CreateWindow("TestWindow", "Keys", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr,
                          LoadMenu(GetModuleHandle(nullptr), "MainMenu"), nullptr, nullptr);
    ShowWindow(w, SW_SHOW);
    std::vector<std::pair<UINT, WPARAM>> got;
    COLORREF selected = CLR_INVALID, next = CLR_INVALID;
    handler() = [&](HWND, UINT msg, WPARAM wp, LPARAM lp, bool *) -> LRESULT {
        if (msg == WM_INITMENUPOPUP)
            got.push_back({msg, LOWORD(lp)});
        else if (msg == WM_INITMENU || msg == WM_COMMAND)
            got.push_back({msg, wp});
        if (msg == WM_MENUSELECT && wp == IDM_OPEN && selected == CLR_INVALID) {
            // The open popup shows the selected item highlighted.
            HWND pop = FindWindow("#32768", nullptr);
            selected = win_window_pixel(pop, 4, 18 + 9);
            next = win_window_pixel(pop, 4, 2 * 18 + 9);
        }
        return 0;
    };
    auto run = [&](const char *script) {
        got.clear();
        win_input_script_text(script);
        MSG m;
        while (GetMessage(&m, nullptr, 0, 0)) {
            TranslateMessage(&m);
            DispatchMessage(&m);
        }
        std::vector<WPARAM> commands;
        for (auto &g : got)
            if (g.first == WM_COMMAND)
                commands.push_back(g.second);
        return commands;
    };
    // Alt+F opens File with its first item selected; Down, Enter choose the second.
    EXPECT_EQ(run("key F alt\nkey DOWN\nkey RETURN\n"), std::vector<WPARAM>{IDM_OPEN});
    std::vector<std::pair<UINT, WPARAM>> want{
        {WM_INITMENU, (WPARAM)GetMenu(w)}, {WM_INITMENUPOPUP, 0}, {WM_COMMAND, IDM_OPEN}};
    EXPECT_EQ(got, want);
    EXPECT_EQ(selected, GetSysColor(COLOR_HIGHLIGHT));
    EXPECT_EQ(next, GetSysColor(COLOR_MENU));
    struct Case {
        const char *script;
        std::vector<WPARAM> want;
    } cases[] = {
        {"key F alt\nkey DOWN\nkey DOWN\nkey RETURN\n",
         {IDM_EXIT}}, // grey Save and the separator are passed over
        {"key F alt\nkey UP\nkey RETURN\n", {IDM_EXIT}},
        {"key F alt\nkey S\nkey RETURN\n", {IDM_NEW}}, // a grey item's mnemonic chooses nothing
        {"key F alt\nkey O\n", {IDM_OPEN}},            // a mnemonic in the popup chooses
        {"key F alt\nkey ESCAPE\nkey RETURN\nkey RETURN\n",
         {IDM_NEW}},                                             // back on the title; Enter opens again
        {"key F alt\nkey ESCAPE\nkey ESCAPE\nkey RETURN\n", {}}, // out of menu mode
        {"key ALT\nkey RIGHT\nkey DOWN\nkey DOWN\nkey RIGHT\nkey DOWN\nkey RETURN\n", {IDM_ZOOM_OUT}},
        {"key F10\nkey RETURN\nkey RETURN\n", {IDM_NEW}},
        {"key ALT\nkey ALT\nkey RETURN\n", {}},            // Alt again leaves menu mode
        {"key F alt\nkey LEFT\nkey RETURN\n", {IDM_BOLD}}, // to the neighbouring popup, round the bar
        {"key T alt\nkey Z\nkey O\n", {IDM_ZOOM_OUT}},
        {"key T alt\nkey DOWN\nkey RIGHT\nkey LEFT\nkey UP\nkey RETURN\n", {IDM_BOLD}},
        {"key Q alt\nkey RETURN\n", {}}, // no such mnemonic: a beep
        // Alt held through the menu, repeating, as a keyboard does.
        {"keydown ALT\nkey F\nkeydown ALT\nkey DOWN\nkeyup ALT\nkey RETURN\n", {IDM_OPEN}},
    };
    int beeps = win_beep_count();
    for (const Case &c : cases)
        EXPECT_EQ(run(c.script), c.want) << c.script;
    EXPECT_EQ(win_beep_count(), beeps + 1);
    EXPECT_EQ(win_find_window("#32768", nullptr), nullptr);
    // The title of the menu bar is not left highlighted.
    WINMENUITEM items[2];
    ASSERT_EQ(win_menu_items(GetMenu(w), items, 2), 2);
    EXPECT_FALSE(items[0].state & MF_HILITE);
    // Keys typed after menu mode reach the window again.
    std::vector<WPARAM> keys;
    handler() = [&](HWND, UINT msg, WPARAM wp, LPARAM, bool *) -> LRESULT {
        if (msg == WM_CHAR)
            keys.push_back(wp);
        return 0;
    };
    run("key A\n");
    EXPECT_EQ(keys, std::vector<WPARAM>{'a'});
}

// Alt and the mnemonic of a command on the menu bar itself, or the input
// script's menu path: a window that closes while it is told the menu opens
// gets no command, and nothing of it is used afterwards.
TEST_F(Menus, ABarCommandWhoseWindowClosesOnInitMenu) {
    for (const char *script : {"key G alt\n", "window \"Closing\"\nmenu \"Go\"\n"}) {
        HMENU bar = CreateMenu();
        ASSERT_TRUE(AppendMenu(bar, MF_STRING, 901, "&Go"));
        HWND w = CreateWindow("TestWindow", "Closing", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr, bar,
                              nullptr, nullptr);
        ShowWindow(w, SW_SHOW);
        int inits = 0, commands = 0;
        handler() = [&](HWND hwnd, UINT msg, WPARAM, LPARAM, bool *) -> LRESULT {
            if (msg == WM_INITMENU) {
                inits++;
                DestroyWindow(hwnd);
            } else if (msg == WM_COMMAND) {
                commands++;
            }
            return 0;
        };
        win_input_script_text(script);
        MSG m;
        while (GetMessage(&m, nullptr, 0, 0)) {
            TranslateMessage(&m);
            DispatchMessage(&m);
        }
        EXPECT_EQ(inits, 1) << script;
        EXPECT_EQ(commands, 0) << script;
        EXPECT_FALSE(IsWindow(w)) << script;
    }
}

// The mouse: a click on a title opens its popup, a click on another title
// switches to that popup, a click on an item chooses it.
TEST_F(Menus, MouseMenusOfTheMenuBar) {
    HWND w = CreateWindow("TestWindow", "Mouse", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr,
                          LoadMenu(GetModuleHandle(nullptr), "MainMenu"), nullptr, nullptr);
    ShowWindow(w, SW_SHOW);
    std::vector<WPARAM> commands;
    std::vector<WPARAM> popups;
    handler() = [&](HWND, UINT msg, WPARAM wp, LPARAM lp, bool *) -> LRESULT {
        if (msg == WM_COMMAND)
            commands.push_back(wp);
        if (msg == WM_INITMENUPOPUP)
            popups.push_back(LOWORD(lp));
        return 0;
    };
    // The popup opens under the title, at the client area's top.
    win_input_script_text("click 12 -8\nclick 12 27\n");
    MSG m;
    while (GetMessage(&m, nullptr, 0, 0))
        DispatchMessage(&m);
    EXPECT_EQ(commands, std::vector<WPARAM>{IDM_OPEN});
    commands.clear();
    popups.clear();
    // With a popup open, the pointer on another title opens that one instead.
    commands.clear();
    popups.clear();
    win_input_script_text("click 12 -8\nmove 60 -8\nclick 60 9\n");
    while (GetMessage(&m, nullptr, 0, 0))
        DispatchMessage(&m);
    EXPECT_EQ(popups, (std::vector<WPARAM>{0, 1}));
    EXPECT_EQ(commands, std::vector<WPARAM>{IDM_BOLD});
    commands.clear();
    popups.clear();
    // A click outside every menu closes it without a command.
    win_input_script_text("click 12 -8\nmove 250 150\nclick 250 150\n");
    while (GetMessage(&m, nullptr, 0, 0))
        DispatchMessage(&m);
    EXPECT_TRUE(commands.empty());
    EXPECT_EQ(popups, std::vector<WPARAM>{0});
    EXPECT_EQ(win_find_window("#32768", nullptr), nullptr);
}

TEST_F(Menus, AcceleratorsSendCommandsOfEnabledItems) {
    HACCEL acc = LoadAccelerators(GetModuleHandle(nullptr), "MAINMENU");
    ASSERT_TRUE(acc);
    EXPECT_EQ(LoadAccelerators(GetModuleHandle(nullptr), "MainMenu"), acc); // loaded once
    EXPECT_EQ(LoadAccelerators(GetModuleHandle(nullptr), "NoSuchTable"), nullptr);
    HWND w = CreateWindow("TestWindow", "Acc", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr,
                          LoadMenu(GetModuleHandle(nullptr), "MainMenu"), nullptr, nullptr);
    ShowWindow(w, SW_SHOW);
    std::vector<std::pair<WPARAM, LPARAM>> commands;
    handler() = [&](HWND, UINT msg, WPARAM wp, LPARAM lp, bool *) -> LRESULT {
        if (msg == WM_COMMAND)
            commands.push_back({wp, lp});
        return 0;
    };
    win_input_key('O', 0, WIN_CTRL);
    win_input_key('S', 0, WIN_CTRL); // Save is grey
    win_input_key(VK_F2, 0, 0);
    win_input_key('O', 0, 0);                   // no accelerator
    win_input_char(2);                          // Ctrl+B as a character
    win_input_key('X', 0, WIN_ALT);             // Alt+x as a character
    win_input_key('X', 0, WIN_ALT | WIN_SHIFT); // Alt+X: another character
    win_input_key('Z', 0, WIN_ALT | WIN_CTRL);
    win_input_key('Z', 0, WIN_CTRL); // no accelerator without Alt
    MSG m;
    while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
        if (!TranslateAccelerator(w, acc, &m)) {
            TranslateMessage(&m);
            DispatchMessage(&m);
        }
    }
    std::vector<std::pair<WPARAM, LPARAM>> want{{IDM_OPEN, MAKELPARAM(0, 1)},
                                                {IDM_NEW, MAKELPARAM(0, 1)},
                                                {IDM_BOLD, MAKELPARAM(0, 1)},
                                                {IDM_EXIT, MAKELPARAM(0, 1)},
                                                {IDM_ZOOM_IN, MAKELPARAM(0, 1)}};
    EXPECT_EQ(commands, want);
}

// An accelerator whose window closes while the popup holding its command
// is told it opens: the key is taken, no command follows and the gone menu
// is not looked at again.
TEST_F(Menus, AnAcceleratorWhoseWindowClosesOnInitMenuPopup) {
    HACCEL acc = LoadAccelerators(GetModuleHandle(nullptr), "MAINMENU");
    ASSERT_TRUE(acc);
    HWND w = CreateWindow("TestWindow", "Closing", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr,
                          LoadMenu(GetModuleHandle(nullptr), "MainMenu"), nullptr, nullptr);
    ShowWindow(w, SW_SHOW);
    int popups = 0, commands = 0;
    handler() = [&](HWND hwnd, UINT msg, WPARAM, LPARAM, bool *) -> LRESULT {
        if (msg == WM_INITMENUPOPUP) {
            popups++;
            DestroyWindow(hwnd);
        } else if (msg == WM_COMMAND) {
            commands++;
        }
        return 0;
    };
    win_input_key('O', 0, WIN_CTRL);
    MSG m;
    int taken = 0;
    while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
        if (m.message == WM_KEYDOWN && m.wParam == 'O')
            taken = TranslateAccelerator(w, acc, &m);
        else
            DispatchMessage(&m);
    }
    EXPECT_EQ(taken, 1);
    EXPECT_EQ(popups, 1);
    EXPECT_EQ(commands, 0);
    EXPECT_FALSE(IsWindow(w));
}

// The system menu: Alt and the space bar, or a click on its box; its items
// come as WM_SYSCOMMAND.
TEST_F(Menus, SystemMenuFromTheKeyboardAndTheMouse) {
    HWND w = top("System");
    ShowWindow(w, SW_SHOW);
    std::vector<std::pair<UINT, WPARAM>> got;
    handler() = [&](HWND, UINT msg, WPARAM wp, LPARAM lp, bool *handled) -> LRESULT {
        if (msg == WM_INITMENUPOPUP)
            got.push_back({msg, HIWORD(lp)});
        if (msg == WM_SYSCOMMAND) {
            got.push_back({msg, wp});
            *handled = wp != SC_KEYMENU; // the chosen commands are not carried out
        }
        return 0;
    };
    auto run = [&](const char *script) {
        got.clear();
        win_input_script_text(script);
        MSG m;
        while (GetMessage(&m, nullptr, 0, 0)) {
            TranslateMessage(&m);
            DispatchMessage(&m);
        }
    };
    run("key SPACE alt\nkey C\n");
    std::vector<std::pair<UINT, WPARAM>> want{
        {WM_SYSCOMMAND, SC_KEYMENU}, {WM_INITMENUPOPUP, 1}, {WM_SYSCOMMAND, SC_CLOSE}};
    EXPECT_EQ(got, want);
    run("key SPACE alt\nkey RETURN\n"); // Restore is grey: Move is selected first
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.back(), (std::pair<UINT, WPARAM>{WM_SYSCOMMAND, SC_MOVE}));
    // A click on the box at the caption's left end.
    POINT box{5, 5};
    RECT wr;
    GetWindowRect(w, &wr);
    POINT c{wr.left + box.x, wr.top + box.y};
    ScreenToClient(w, &c);
    char script[80];
    std::snprintf(script, sizeof script, "click %d %d\nkey N\n", (int)c.x, (int)c.y);
    run(script);
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.back(), (std::pair<UINT, WPARAM>{WM_SYSCOMMAND, SC_MINIMIZE}));
}
