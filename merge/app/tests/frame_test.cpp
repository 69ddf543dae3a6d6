// The button frame and the shell services: the frame's geometry and
// building, its buttons, hints and help contexts, the saved window
// rectangle, the caption, companion programs, the check indicator, and
// splash and About through tlx_abox.dll.
#include "ui_fixture.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace {

using uitest::Services;

// The table fits these sums, with w and h made even first: pitch = max(90, w), width = 3 * pitch +
// max(68, w) + 4, height = 4 * h + 166. For w = 80, h = 10 that is 270 + 80 + 4 = 354 and 40 + 166
// = 206. Whichever of label and 68-pixel button is narrower is centred on the other: w = 40 puts
// the label at 2 + (68 - 40) / 2 = 16.
TEST(FrameGeometry, FollowsTheLabelWidthAndHeight) {
    struct Case {
        int w, h;
        int pitch, width, height, label_x, button_x;
        int c1, c3;
    } cases[] = {
        {40, 8, 90, 342, 198, 16, 2, 19, 8},     // narrow labels: centred over the buttons, minimum sizes
        {67, 13, 90, 342, 222, 2, 2, 19, 8},     // odd values are made even (68, 14)
        {80, 10, 90, 354, 206, 2, 8, 19, 8},     // wider than a button: the buttons are centred
        {100, 12, 100, 404, 214, 2, 18, 29, 13}, // the pitch follows labels wider than 90
    };
    for (const Case &c : cases) {
        FRAMEGEOMETRY g;
        BtnFrameGeometry(c.w, c.h, &g);
        EXPECT_EQ(g.pitch, c.pitch) << c.w;
        EXPECT_EQ(g.width, c.width) << c.w;
        EXPECT_EQ(g.height, c.height) << c.w;
        EXPECT_EQ(g.label_x, c.label_x) << c.w;
        EXPECT_EQ(g.button_x, c.button_x) << c.w;
        // All six values of c follow from the gap between buttons, pitch - 68: c[0] is the gap
        // less 3, c[2] half of the gap less 6. A pitch of 90 has a gap of 22 and gives 19, 18, 8,
        // 13, 9, 12.
        EXPECT_EQ(g.c[0], c.c1) << c.w;
        EXPECT_EQ(g.c[1], c.c1 - 1) << c.w;
        EXPECT_EQ(g.c[2], c.c3) << c.w;
        EXPECT_EQ(g.c[3], c.c3 + 5) << c.w;
        EXPECT_EQ(g.c[4], c.c3 + 1) << c.w;
        EXPECT_EQ(g.c[5], c.c3 + 4) << c.w;
    }
}

TEST(WindowRect, TextsAreReadUpToTheFirstCharacterThatDoesNotFit) {
    struct Case {
        const char *text;
        LONG l, t, r, b;
    } cases[] = {
        {"[10,20,630,460]", 10, 20, 630, 460},
        {"[10,20", 10, 20, 0, 0},
        {"[10,20,", 10, 20, 0, 0},
        {"", 0, 0, 0, 0},
        {"10,20,30,40", 0, 0, 0, 0},
        {"[5,x,7,8]", 5, 0, 0, 0},
        {"[1,2,3,4,5]", 1, 2, 3, 4},
        {"[-4,-8,600,400]", -4, -8, 600, 400},
        {"[1;2,3,4]", 1, 0, 0, 0},
    };
    for (const Case &c : cases) {
        // Starting from nines shows that fields which are not read are set to 0 and not left
        // alone. In "[5,x,7,8]" reading ends at the x, so the 7 and 8 behind it are not taken
        // either.
        RECT r{9, 9, 9, 9};
        UiParseWindowRect(c.text, &r);
        EXPECT_EQ(r.left, c.l) << c.text;
        EXPECT_EQ(r.top, c.t) << c.text;
        EXPECT_EQ(r.right, c.r) << c.text;
        EXPECT_EQ(r.bottom, c.b) << c.text;
    }
}

// Builds a button frame on the main window that Services provides, with the splash flag still set.
// Tests that need the frame visible or focused call PubEndSplash first, and those that need the
// enabled flags call PubRefreshState, which runs the update_menus hook.
class Frame : public Services {
  protected:
    HWND frame = nullptr;
    HWND help_bar = nullptr;
    // Only writes ones and clears nothing, so the entries from 3 on keep the value they had before
    // the call.
    static int16_t update_menus() {
        // Steps 0-2 on, the rest off.
        for (int i = 0; i < 3; i++)
            ui_frame.enabled[i] = 1;
        return 0;
    }
    void SetUp() override {
        Services::SetUp();
        ui_shell.background = CreateSolidBrush(RGB(192, 192, 192));
        UIHOOKS h{};
        h.update_menus = update_menus;
        UiSetHooks(&h);
        // Set before the frame is created, so that the frame starts hidden and PubEndSplash has
        // something to end.
        ui_shell.splash = 1;
        help_bar = HelpBarRegisterClass(main, 3);
        ui_shell.help_bar = help_bar;
        frame = BtnFrameCreate("FRAMEMAN", PubButtonsProc);
        ASSERT_NE(frame, nullptr);
    }
    void TearDown() override {
        // The brush was made by this fixture's SetUp, so it is freed here and not by Services.
        DeleteObject(ui_shell.background);
        Services::TearDown();
    }
    // Gives a child's rectangle in the frame's client coordinates. Only the corner is converted;
    // the size is added to it, as it is the same in both systems.
    RECT child_rect(int id) {
        RECT r;
        GetWindowRect(GetDlgItem(frame, id), &r);
        POINT o{r.left, r.top};
        ScreenToClient(frame, &o);
        return RECT{o.x, o.y, o.x + (r.right - r.left), o.y + (r.bottom - r.top)};
    }
};

TEST_F(Frame, IsLaidOutFromItsLabelsAndStaysHiddenUntilTheSplashEnds) {
    EXPECT_FALSE(IsWindowVisible(frame));
    EXPECT_TRUE(win_window_style(frame) & WS_CHILD);
    EXPECT_FALSE(win_window_style(frame) & WS_POPUP);
    int w = ui_frame.label_width, h = ui_frame.label_height, p = ui_frame.pitch;
    EXPECT_EQ(w % 2, 0);
    FRAMEGEOMETRY g;
    BtnFrameGeometry(w, h, &g);
    // Numbers run down, then across: n / 2 is the column and n % 2 the row, so button 5 is the
    // lower one of the third column. Labels lie on the outer side of their buttons. With h = 10
    // the upper labels start at 2 and 12 and the button at 24; the lower button starts at 114 and
    // its labels at 184 and 194.
    for (int n = 0; n < FRAME_BUTTONS; n++) {
        RECT b = child_rect(FRAME_FIRST_BUTTON + n);
        EXPECT_EQ(b.left, g.button_x + (n / 2) * p) << n;
        EXPECT_EQ(b.top, n % 2 ? 2 * h + 94 : 2 * h + 4) << n;
        EXPECT_EQ(b.right - b.left, 68);
        EXPECT_EQ(b.bottom - b.top, 68);
        RECT l1 = child_rect(FRAME_FIRST_LABEL + n), l2 = child_rect(FRAME_FIRST_LABEL + 8 + n);
        EXPECT_EQ(l1.left, g.label_x + (n / 2) * p) << n;
        EXPECT_EQ(l1.top, n % 2 ? 2 * h + 164 : 2) << n;
        EXPECT_EQ(l2.top, l1.top + h) << n;
    }
    // The first connector starts at the lower edge of button 0, 2 * h + 4 + 68. The second fills
    // the gap between two columns, from the right edge of one button to the left edge of the next,
    // 22 pixels at a pitch of 90.
    RECT c0 = child_rect(FRAME_FIRST_CONNECTOR), c1 = child_rect(FRAME_FIRST_CONNECTOR + 1);
    EXPECT_EQ(c0.left, g.button_x + 68 - 37);
    EXPECT_EQ(c0.top, 2 * h + 72);
    EXPECT_EQ(c1.left, g.button_x + 68);
    EXPECT_EQ(c1.right - c1.left, p - 68);
    // The main window grew to hold the frame.
    RECT mw, mc;
    GetWindowRect(main, &mw);
    GetClientRect(main, &mc);
    EXPECT_GE(mc.right, 578);
    EXPECT_GE(mc.bottom, 312);
    PubEndSplash(main);
    EXPECT_TRUE(IsWindowVisible(frame));
    EXPECT_TRUE(IsWindowVisible(help_bar));
    GetClientRect(main, &mc);
    RECT fr = child_rect(0);
    GetWindowRect(frame, &fr);
    POINT o{fr.left, fr.top};
    ScreenToClient(main, &o);
    // The frame is centred in the client area, which was read again after the splash ended. The
    // lower bound of 0 keeps the left and top edges in view when the window is smaller than the
    // frame.
    EXPECT_EQ(o.x, std::max((mc.right - ui_frame.width) / 2, 0));
    EXPECT_EQ(o.y, std::max((mc.bottom - ui_frame.height) / 2, 0));
    EXPECT_EQ(GetFocus(), ui_frame.buttons[0]);
}

TEST_F(Frame, ButtonsSendTheirCommandsOnlyWhileEnabledButSelectDatabaseAlways) {
    PubEndSplash(main);
    PubRefreshState();
    // The clicks go straight to the frame, past the button controls, so it is the frame's own look
    // at the enabled flags that holds back 5 and 7.
    for (int n : {0, 1, 2, 5, 7})
        SendMessage(frame, WM_COMMAND, (WPARAM)(FRAME_FIRST_BUTTON + n),
                    MAKELPARAM((WORD)(uintptr_t)ui_frame.buttons[n], BN_CLICKED));
    EXPECT_EQ(uitest::main_commands(), (std::vector<WPARAM>{4006, 4008, 4009}));
    // With every flag off, button 0 must still send 4006. The bare 0 in the high word of the next
    // message is the value of BN_CLICKED.
    memset(ui_frame.enabled, 0, sizeof ui_frame.enabled);
    uitest::main_commands().clear();
    SendMessage(frame, WM_COMMAND, FRAME_FIRST_BUTTON, MAKELPARAM((WORD)(uintptr_t)ui_frame.buttons[0], 0));
    EXPECT_EQ(uitest::main_commands(), (std::vector<WPARAM>{4006}));
}

TEST_F(Frame, TheFocusedButtonSetsTheHintAndTheHelpContext) {
    PubEndSplash(main);
    PubRefreshState();
    struct Case {
        int n;
        uint32_t context;
        WORD hint;
    } cases[] = {{1, 3300, 10011}, {2, 3500, 10012}, {0, 1100, 10010}};
    // Button 0 comes last because it already has the focus after PubEndSplash; this way each
    // SetFocus is a real change.
    for (const Case &c : cases) {
        SetFocus(ui_frame.buttons[c.n]);
        // Pending paints and messages are run before the results are read.
        UpdateWindow(main);
        win_headless_pump();
        EXPECT_EQ(ui_frame.focused, c.n);
        EXPECT_EQ(ui_dialogs.help_context, c.context);
        // The help bar keeps the number of its current hint in its extra window bytes, at offset
        // 4.
        EXPECT_EQ(GetWindowWord(help_bar, 4), c.hint);
    }
    // A button that becomes disabled gives the focus index back to the first.
    SetFocus(ui_frame.buttons[2]);
    UpdateWindow(main);
    // Static, so that the lambda below can read it without a capture; a lambda with a capture does
    // not convert to the plain function pointer of the hook.
    static bool two_off;
    two_off = true;
    // Starts from a copy of the current hooks, so that setting them again replaces update_menus
    // and keeps the others.
    UIHOOKS h = *UiHooks();
    h.update_menus = [] {
        ui_frame.enabled[0] = 1;
        ui_frame.enabled[1] = 1;
        ui_frame.enabled[2] = two_off ? 0 : 1;
        return (int16_t)0;
    };
    UiSetHooks(&h);
    PubRefreshState();
    EXPECT_EQ(ui_frame.focused, 0);
    EXPECT_EQ(GetFocus(), ui_frame.buttons[0]);
}

TEST_F(Frame, AFocusedDisabledButtonShowsItsGreyPictureAndNeverLooksPressed) {
    PubEndSplash(main);
    PubRefreshState(); // buttons 3-7 disabled
    HWND b = ui_frame.buttons[3];
    HDC dc = GetDC(b);
    DRAWITEMSTRUCT di{};
    di.CtlType = ODT_BUTTON;
    di.CtlID = FRAME_FIRST_BUTTON + 3;
    di.itemAction = ODA_DRAWENTIRE;
    // Both states at once: focus must change the face, while the selected state must have no
    // effect on a disabled button.
    di.itemState = ODS_FOCUS | ODS_SELECTED;
    di.hwndItem = b;
    di.hDC = dc;
    GetClientRect(b, &di.rcItem);
    SendMessage(frame, WM_DRAWITEM, di.CtlID, (LPARAM)&di);
    // Not pressed: the focused face is a black outline, then a raised edge (white at 2,2).
    EXPECT_EQ(GetPixel(dc, 1, 1), RGB(0, 0, 0));
    EXPECT_EQ(GetPixel(dc, 2, 2), RGB(255, 255, 255));
    // The grey picture has no colour but greys, white and black.
    for (int y = 4; y < 64; y += 3)
        for (int x = 4; x < 64; x += 3) {
            // A grid of 20 by 20 samples inside the edges; equal red, green and blue mean a grey,
            // white or black pixel.
            COLORREF c = GetPixel(dc, x, y);
            EXPECT_TRUE(GetRValue(c) == GetGValue(c) && GetGValue(c) == GetBValue(c)) << x << "," << y;
        }
    ReleaseDC(b, dc);
}

TEST_F(Frame, TheFrameAnswersItsPrivateMessages) {
    UICONTEXTREC rec{4242, "NAME"};
    HWND d = CreateWindow("STATIC", "Dlg", WS_POPUP, 0, 0, 40, 20, main, nullptr, ui_shell.instance, nullptr);
    // A window with a record opens a dialog level and takes over its help context and name; the
    // same message with zeros closes that level again.
    SendMessage(frame, WM_USER + 128, (WPARAM)d, (LPARAM)&rec);
    EXPECT_EQ(ui_dialogs.depth, 1);
    EXPECT_EQ(ui_dialogs.help_context, 4242u);
    EXPECT_STREQ(ui_dialogs.name, "NAME");
    SendMessage(frame, WM_USER + 128, 0, 0);
    EXPECT_EQ(ui_dialogs.depth, 0);
    SendMessage(frame, WM_USER + 135, 0, 777);
    EXPECT_EQ(ui_dialogs.help_context, 777u);
    // An edit that gets the focus becomes the keypad's target, and a hidden keypad shows.
    HWND keypad =
        CreateWindow("STATIC", "", WS_POPUP, 0, 0, 40, 20, main, nullptr, ui_shell.instance, nullptr);
    ui_dialogs.keypad = keypad;
    HWND edit = CreateWindow("EDIT", "", WS_CHILD, 0, 0, 40, 12, d, (HMENU)5, ui_shell.instance, nullptr);
    // The notification code is in the high word and only the low 16 bits of the edit's handle
    // travel with it, yet the target must come out as the full handle. Losing the focus comes
    // first, to show that it does not set a target.
    SendMessage(frame, WM_USER + 134, 0, MAKELPARAM((WORD)(uintptr_t)edit, EN_KILLFOCUS));
    EXPECT_EQ(ui_frame.keypad_target, nullptr);
    SendMessage(frame, WM_USER + 134, 0, MAKELPARAM((WORD)(uintptr_t)edit, EN_SETFOCUS));
    EXPECT_EQ(ui_frame.keypad_target, edit);
    EXPECT_TRUE(IsWindowVisible(keypad));
    // Help with a context and a file of its own.
    int before = win_help_count();
    SendMessage(frame, WM_USER + 137, 3600, (LPARAM) "OTHER.HLP");
    ASSERT_EQ(win_help_count(), before + 1);
    WINHELPRECORD hr{};
    // Records count from 0, so the count taken before the call is the index of the new one.
    win_help_get(before, &hr);
    EXPECT_EQ(hr.command, (UINT)HELP_CONTEXT);
    EXPECT_EQ(hr.data, 3600u);
    EXPECT_STREQ(hr.file, "OTHER.HLP");
}

// The dot in the directory A.B must not be taken for the start of the extension, and a null path
// counts as an empty one.
TEST_F(Services, TheCaptionNamesTheRecipeWithoutDirectoryAndExtension) {
    struct Case {
        const char *path, *caption;
    } cases[] = {{"D:\\WORK\\SALES.RCP", "Mirvo TLX - SALES"},
                 {"C:\\A.B\\SALES.RCP", "Mirvo TLX - SALES"},
                 {"", "Mirvo TLX - <untitled>"},
                 {nullptr, "Mirvo TLX - <untitled>"}};
    for (const Case &c : cases) {
        EXPECT_EQ(PubSetCaption(main, c.path), 1);
        char text[128];
        GetWindowText(main, text, sizeof text);
        EXPECT_STREQ(text, c.caption) << (c.path ? c.path : "null");
    }
}

TEST_F(Services, TheWindowRectangleIsSavedAndRestoredUnlessMinimised) {
    MoveWindow(main, 10, 20, 620, 440, FALSE);
    PubSaveWindowRect();
    char text[64];
    GetPrivateProfileString("LTLX4", "window", "", text, sizeof text, ui_ini_path);
    // The text holds edges, not sizes: 10 + 620 = 630 and 20 + 440 = 460. Restoring turns them
    // back into a width and a height.
    EXPECT_STREQ(text, "[10,20,630,460]");
    RECT r;
    PubRestoreWindowRect(&r);
    EXPECT_EQ(ui_frame.main_width, 620);
    EXPECT_EQ(ui_frame.main_height, 440);
    ShowWindow(main, SW_MINIMIZE);
    MoveWindow(main, 0, 0, 100, 100, FALSE);
    // The window has moved since the last save, so an unchanged text proves that a minimised
    // window is not written.
    PubSaveWindowRect();
    GetPrivateProfileString("LTLX4", "window", "", text, sizeof text, ui_ini_path);
    EXPECT_STREQ(text, "[10,20,630,460]");
    EXPECT_EQ(PubReadJoinType(), 0);
    WritePrivateProfileString("prefs", "jointype", "7", ui_ini_path);
    // The setting is read as a flag: a missing entry gives 0 and a stored 7 gives 1.
    EXPECT_EQ(PubReadJoinType(), 1);
}

TEST_F(Services, WindowsAreKeptOnTheScreen) {
    win_set_screen_size(1024, 768);
    PubMoveOnScreen(main, 900, 700, 300, 200, FALSE);
    RECT r;
    GetWindowRect(main, &r);
    // The window is pushed back just far enough to fit: 1024 - 300 = 724 and 768 - 200 = 568.
    EXPECT_EQ(r.left, 724);
    EXPECT_EQ(r.top, 568);
    PubMoveOnScreen(main, 50, 50, 2000, 200, FALSE); // wider than the screen: x stays
    GetWindowRect(main, &r);
    EXPECT_EQ(r.left, 50);
}

// Kept in a global because the hook is a plain function that returns a bare pointer. Assigning a
// new string may invalidate a pointer handed out earlier.
std::string g_program_dir;
const char *program_dir() {
    return g_program_dir.c_str();
}

TEST_F(Services, CompanionsStartFromTheProgramDirectoryWithQuotedPaths) {
    std::string dir = scratch + "/my programs/";
    std::filesystem::create_directories(dir);
    // The companion is a shell script that writes each argument on a line of its own, so a path
    // split at its space would show as two lines. The stream is a temporary, closed at the end of
    // the statement, so the script is complete before it is run.
    std::ofstream(dir + "VIEW") << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \""
                                << scratch << "/args.txt\"\n";
    // A file made by a stream has no execute permission.
    chmod((dir + "VIEW").c_str(), 0755);
    g_program_dir = dir;
    UIHOOKS h{};
    h.program_dir = program_dir;
    UiSetHooks(&h);
    char file[128];
    UiQuoteArgument("D:\\MY OUT\\A.TLX", file, sizeof file);
    EXPECT_STREQ(file, "\"D:\\MY OUT\\A.TLX\"");
    UiQuoteArgument("D:\\OUT\\A.TLX", file, sizeof file);
    EXPECT_STREQ(file, "D:\\OUT\\A.TLX");
    EXPECT_EQ(PubRunCompanion(main, "VIEW \"D:\\MY OUT\\A.TLX\" second"), 1);
    // The arguments file can be read only once the companion has ended.
    win_wait_programs();
    std::ifstream in(scratch + "/args.txt");
    std::string a, b;
    std::getline(in, a);
    std::getline(in, b);
    EXPECT_EQ(a, "D:\\MY OUT\\A.TLX");
    EXPECT_EQ(b, "second");
    // A companion that is not there: message 31 with the command line.
    int boxes = win_message_box_count();
    EXPECT_EQ(PubRunCompanion(main, "RCPMAN"), 0);
    ASSERT_EQ(win_message_box_count(), boxes + 1);
    EXPECT_STREQ(last_box().text, "Cannot execute");
    EXPECT_STREQ(last_box().caption, "RCPMAN");
}

TEST_F(Services, HelpOpensTheProgramsHelpFile) {
    g_program_dir = "C:\\MIRVO\\";
    UIHOOKS h{};
    h.program_dir = program_dir;
    UiSetHooks(&h);
    int before = win_help_count();
    // With a null file name the help file is LTLX4.HLP in the directory that the hook returns,
    // which brings its own closing backslash.
    PubShowHelp(main, HELP_INDEX, 0, nullptr);
    PubShowHelp(main, HELP_CONTEXT, 3600, "");
    ASSERT_EQ(win_help_count(), before + 2);
    WINHELPRECORD r{};
    win_help_get(before, &r);
    EXPECT_STREQ(r.file, "C:\\MIRVO\\LTLX4.HLP");
    EXPECT_EQ(r.command, (UINT)HELP_INDEX);
    win_help_get(before + 1, &r);
    EXPECT_EQ(r.data, 3600u);
}

TEST_F(Services, ASurfaceFloodFillsOnlyTheConnectedAreaOfItsColour) {
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP canvas = CreateCompatibleBitmap(screen, 20, 20);
    ReleaseDC(nullptr, screen);
    SelectObject(dc, canvas);
    // Right and bottom edges are exclusive: the wall covers columns 9 and 10 from top to bottom
    // and splits the canvas, and the island covers pixels 2 and 3 each way.
    RECT all{0, 0, 20, 20}, wall{9, 0, 11, 20}, island{2, 2, 4, 4};
    FillRect(dc, &all, (HBRUSH)GetStockObject(WHITE_BRUSH));
    FillRect(dc, &wall, (HBRUSH)GetStockObject(BLACK_BRUSH));
    HBRUSH grey = CreateSolidBrush(RGB(128, 128, 128));
    FillRect(dc, &island, grey);
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    SelectObject(dc, red);
    EXPECT_TRUE(ExtFloodFill(dc, 0, 0, RGB(255, 255, 255), FLOODFILLSURFACE));
    EXPECT_EQ(GetPixel(dc, 8, 19), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(dc, 3, 3), RGB(128, 128, 128)); // another colour stops it
    EXPECT_EQ(GetPixel(dc, 10, 5), RGB(0, 0, 0));
    EXPECT_EQ(GetPixel(dc, 15, 5), RGB(255, 255, 255));                    // beyond the wall
    EXPECT_FALSE(ExtFloodFill(dc, 15, 5, RGB(0, 0, 0), FLOODFILLSURFACE)); // not that colour there
    // 7 is neither of the two fill types, so the call must fail.
    EXPECT_FALSE(ExtFloodFill(dc, 15, 5, RGB(0, 0, 0), 7));
    // The border form stops at the border colour only.
    EXPECT_TRUE(ExtFloodFill(dc, 15, 5, RGB(0, 0, 0), FLOODFILLBORDER));
    EXPECT_EQ(GetPixel(dc, 19, 19), RGB(255, 0, 0));
    // The DC goes first, because the bitmap and the red brush are still selected into it and a
    // selected object must not be deleted.
    DeleteDC(dc);
    DeleteObject(canvas);
    DeleteObject(red);
    DeleteObject(grey);
}

// Answers WM_CTLCOLOR with a green brush, a colour that the test can tell from the white canvas
// and the black mark. The brush is static, so one serves every call and stays valid after the
// return.
LRESULT grey_dialog(HWND, UINT msg, WPARAM, LPARAM) {
    static HBRUSH brush = CreateSolidBrush(RGB(0, 128, 0));
    if (msg == WM_CTLCOLOR)
        return (LRESULT)brush;
    return msg == WM_INITDIALOG;
}

TEST_F(Services, TheCheckIndicatorTakesTheDialogsBrushForItsBackground) {
    HWND d = CreateDialog(ui_shell.instance, "INDICATE", main, grey_dialog);
    ASSERT_NE(d, nullptr);
    // Made a child of the dialog, since the background brush is the one that the dialog answers
    // with.
    HWND button = CreateWindow("BUTTON", "", WS_CHILD | BS_OWNERDRAW, 10, 10, 30, 30, d, (HMENU)50,
                               ui_shell.instance, nullptr);
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP canvas = CreateCompatibleBitmap(screen, 40, 40);
    ReleaseDC(nullptr, screen);
    SelectObject(dc, canvas);
    RECT all{0, 0, 40, 40};
    FillRect(dc, &all, (HBRUSH)GetStockObject(WHITE_BRUSH));
    DRAWITEMSTRUCT di{};
    di.CtlType = ODT_BUTTON;
    di.itemAction = ODA_SELECT;
    di.hwndItem = button;
    di.hDC = dc;
    di.rcItem = RECT{5, 5, 35, 35};
    EXPECT_EQ(BtnDrawCheckBox(&di, 1), 1); // not a whole drawing: nothing
    EXPECT_EQ(GetPixel(dc, 10, 10), RGB(255, 255, 255));
    di.itemAction = ODA_DRAWENTIRE;
    EXPECT_EQ(BtnDrawCheckBox(&di, 0), 1); // off: nothing
    EXPECT_EQ(GetPixel(dc, 10, 10), RGB(255, 255, 255));
    EXPECT_EQ(BtnDrawCheckBox(&di, 1), 1);
    EXPECT_EQ(GetPixel(dc, 10, 10), RGB(0, 128, 0));        // the dialog's brush around the mark
    // The mark is centred in the 30 by 30 item at 5,5: 5 + (30 - 18) / 2 = 11 and 5 + (30 - 20) /
    // 2 = 10. The pixel at 10,10 is therefore just left of it and shows the background.
    EXPECT_EQ(GetPixel(dc, 11 + 7, 10 + 13), RGB(0, 0, 0)); // the mark, centred (18 x 20 at 11,10)
    DeleteDC(dc);
    DeleteObject(canvas);
}

TEST_F(Services, SplashAndAboutComeFromTheLibraryAndLeaveTheCurrentDirectory) {
    char dist[DOS_MAXPATH];
    ASSERT_EQ(dos_from_linux(MIRVO_DIST_DIR, dist, sizeof dist), 0);
    std::filesystem::create_directories(scratch + "/HERE");
    ASSERT_EQ(dos_chdir("D:\\HERE"), 0);
    int drive = dos_get_drive();
    // Joins drive and directory in one string, so a change of either is noticed.
    auto where = [] {
        char cwd[DOS_MAXPATH] = {0};
        dos_get_cwd(0, cwd, sizeof cwd);
        return std::string(1, (char)('A' + dos_get_drive())) + ":" + cwd;
    };
    std::string before = where();
    // Without the library: nothing is drawn and nothing is said.
    g_program_dir = "D:\\HERE\\";
    UIHOOKS h{};
    h.program_dir = program_dir;
    UiSetHooks(&h);
    HDC dc = GetDC(main);
    int boxes = win_message_box_count();
    PubShowSplash(main, dc);
    EXPECT_EQ(win_message_box_count(), boxes);
    EXPECT_EQ(where(), before);
    // With it: the picture is drawn in the middle of the window.
    g_program_dir = std::string(dist) + "\\";
    RECT cr;
    GetClientRect(main, &cr);
    // Sampled before and after the call, at a point 60 pixels above the middle that the picture
    // has to cover.
    COLORREF centre_before = GetPixel(dc, cr.right / 2, cr.bottom / 2 - 60);
    PubShowSplash(main, dc);
    EXPECT_NE(GetPixel(dc, cr.right / 2, cr.bottom / 2 - 60), centre_before);
    ReleaseDC(main, dc);
    EXPECT_EQ(dos_get_drive(), drive);
    EXPECT_EQ(where(), before);
    // The About box names the program; Enter closes it.
    win_input_key(VK_RETURN, 0, 0);
    // The Enter key is queued beforehand, because the box has to find it waiting in order to
    // close.
    PubShowAbout(main);
    EXPECT_EQ(where(), before);
}

} // namespace
