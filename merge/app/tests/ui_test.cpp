// The dialog services: the dialog levels and their placement, the combo
// fillers, the message box by string id, bitmaps and the help bar.
#include "ui_fixture.h"

#include "tlx/recipe.h"

#include <cstring>

namespace {

using uitest::Services;

// Exercises the dialog services one by one against the fixture's main window, checking the
// windows, the records of the headless platform and the shared ui_dialogs state they leave. Dialog
// levels are a stack: UiPushContext makes a window current and UiPopContext brings back the one
// below, so the tests push and pop in pairs and compare the state at each depth. Placement,
// combos, bitmaps, pens and fonts are checked by measured results such as rectangles, list
// entries, pixels and handles.
LRESULT plain_dialog(HWND, UINT msg, WPARAM, LPARAM) {
    return msg == WM_INITDIALOG;
}

// A modeless popup of the INDICATE template owned by owner.
HWND popup(HWND owner) {
    // Making the window does not push a level or move it; a test that needs either calls
    // UiPushContext or UiPlaceNearOwner itself.
    return CreateDialog(ui_shell.instance, "INDICATE", owner, plain_dialog);
}

// Climbs to the limit of seven levels, checks that an eighth push changes nothing but the message
// count, and then pops back down to the main window.
TEST_F(Services, SevenDialogLevelsOpenAndAnEighthIsRefusedWithMessage63) {
    std::vector<HWND> dialogs;
    HWND owner = main;
    for (int level = 1; level <= 7; level++) {
        HWND d = popup(owner);
        ASSERT_NE(d, nullptr);
        dialogs.push_back(d);
        char name[9];
        snprintf(name, sizeof name, "LEVEL%d", level);
        RecipeSelectField(-1);
        ASSERT_EQ(UiPushContext(d, name, 1000u + (uint32_t)level, 0), 1) << level;
        EXPECT_EQ(ui_dialogs.depth, level);
        EXPECT_EQ(ui_dialogs.current, d);
        EXPECT_EQ(ui_dialogs.help_context, 1000u + (uint32_t)level);
        EXPECT_STREQ(ui_dialogs.name, name);
        // Each dialog owns the next, as nested dialogs do in the program.
        owner = d;
    }
    // Taken just before the refused push, so exactly one new box can be attributed to it.
    int boxes = win_message_box_count();
    HWND eighth = popup(owner);
    EXPECT_EQ(UiPushContext(eighth, "EIGHTH", 9999, 0), 0);
    EXPECT_EQ(win_message_box_count(), boxes + 1);
    EXPECT_STREQ(last_box().text, "Cannot create dialog box");
    EXPECT_EQ(ui_dialogs.depth, 7);
    EXPECT_EQ(ui_dialogs.current, dialogs.back());
    // Level 7 pushed 1000 + 7; the refused 9999 must not replace it.
    EXPECT_EQ(ui_dialogs.help_context, 1007u);
    // Closing goes back level by level to the main window's.
    for (int level = 6; level >= 0; level--) {
        UiPopContext();
        EXPECT_EQ(ui_dialogs.depth, level);
        // dialogs[0] is level 1, so at depth 6 the current one is dialogs[5]. At depth 0 there is
        // no current dialog and the help context is 0.
        EXPECT_EQ(ui_dialogs.current, level ? dialogs[(size_t)level - 1] : nullptr);
        EXPECT_EQ(ui_dialogs.help_context, level ? 1000u + (uint32_t)level : 0u);
    }
    UiPopContext(); // nothing left: no harm
    EXPECT_EQ(ui_dialogs.depth, 0);
}

TEST_F(Services, ADialogLevelKeepsTheCaptionAndGivesBackTheCurrentField) {
    HWND d = popup(main);
    SetWindowText(d, "Field Attributes");
    RecipeSelectField(3);
    // A value that is no field number, so a hook that is never called would show up in the check
    // for 3.
    int16_t seen = -99;
    // switch_field is a plain function pointer and its lambda cannot capture, so the address of
    // the local goes through a static.
    static int16_t *seen_field;
    seen_field = &seen;
    UIHOOKS h{};
    h.switch_field = [](int16_t field, int16_t) { *seen_field = field; };
    UiSetHooks(&h);
    ASSERT_EQ(UiPushContext(d, nullptr, 2300, 1), 1);
    // Entry 0 of the stack belongs to the main window; the first dialog uses entry 1.
    ASSERT_NE(ui_dialogs.stack[1].saved_caption, nullptr);
    EXPECT_STREQ(ui_dialogs.stack[1].saved_caption, "Field Attributes");
    EXPECT_EQ(seen, 3);
    EXPECT_STREQ(ui_dialogs.name, "");
    // The field is changed while the dialog is open, so the 3 found after the pop can only come
    // from the saved level.
    RecipeSelectField(5);
    UiPopContext();
    EXPECT_EQ(RecipeCurrentField(), 3);
    // The saved caption belongs to the open level, and its pointer is cleared with the pop so that
    // a later level does not find a stale one.
    EXPECT_EQ(ui_dialogs.stack[1].saved_caption, nullptr);
}

TEST_F(Services, DialogsArePlacedBesideTheirOwners) {
    RECT mw, mc;
    GetWindowRect(main, &mw);
    GetClientRect(main, &mc);
    HWND first = popup(main);
    UiPlaceNearOwner(first, 0);
    RECT r;
    GetWindowRect(first, &r);
    // GetClientRect starts at 0,0, so mc.right is the client's width. Taken from the window's
    // right edge on the screen, it leaves the window's left edge plus the borders of both sides.
    EXPECT_EQ(r.left, mw.right - mc.right); // the top left corner of the client area
    EXPECT_EQ(r.top, mw.bottom - mc.bottom);
    // With a status bar the dialog moves down by its height.
    ui_shell.status_bar = CreateWindow("STATIC", "", WS_CHILD | WS_VISIBLE, 0, 0, 600, 25, main, nullptr,
                                       ui_shell.instance, nullptr);
    UiPlaceNearOwner(first, 0);
    GetWindowRect(first, &r);
    EXPECT_EQ(r.top, mw.bottom - mc.bottom + 25);
    // A second level sits at the bottom right inside its parent.
    RECT fw, fc;
    GetWindowRect(first, &fw);
    GetClientRect(first, &fc);
    HWND second = CreateDialog(ui_shell.instance, "CHECKBOX_DLG", first, plain_dialog);
    // The placement needs just some window smaller than the first, so the test goes on even if the
    // template cannot be made.
    if (!second) {
        // A small popup of our own in place of a template.
        second =
            CreateWindow("STATIC", "", WS_POPUP, 0, 0, 40, 20, first, nullptr, ui_shell.instance, nullptr);
    }
    UiPlaceNearOwner(second, 0);
    RECT s;
    GetWindowRect(second, &s);
    // The width of the left and right borders together, used below as the distance kept from the
    // bottom edge too.
    int frame = (fw.right - fw.left) - fc.right;
    // The right edges of the dialog and of the parent's client width line up, but a dialog wider
    // than its parent starts at the parent's left edge and does not run out on that side.
    EXPECT_EQ(s.left, std::max(fw.left + fc.right - (s.right - s.left), fw.left));
    EXPECT_EQ(s.top, std::max(fw.bottom - frame - (s.bottom - s.top), fw.top));
    // Mode 3: just below the owner, centred under it, kept on the screen.
    win_set_screen_size(1024, 768);
    UiPlaceNearOwner(second, 3);
    GetWindowRect(second, &s);
    // The dialog hangs from the owner's bottom edge unless it would leave the screen: one 20
    // pixels high can start no lower than 768 - 20 = 748.
    EXPECT_EQ(s.top, std::min(fw.bottom, 768 - (s.bottom - s.top)));
    EXPECT_EQ(s.left, fw.left + ((fw.right - fw.left) - (s.right - s.left)) / 2);
}

TEST_F(Services, DictionaryCombosStoreTheBaseNameAndFindItAgain) {
    std::filesystem::create_directories(scratch + "/dicts");
    for (const char *f : {"CITIES.DIX", "NAMES.DIX", "OTHER.TXT"})
        std::ofstream(scratch + "/dicts/" + f) << "x";
    RecipeSetItem(214, "D:\\DICTS\\");
    HWND dlg = popup(main);
    HWND combo = CreateWindow("COMBOBOX", "", WS_CHILD | CBS_DROPDOWNLIST, 0, 0, 80, 80, dlg, (HMENU)300,
                              ui_shell.instance, nullptr);
    UiFillDictionaries(combo);
    ASSERT_EQ(SendMessage(combo, CB_GETCOUNT, 0, 0), 3);
    char text[64];
    SendMessage(combo, CB_GETLBTEXT, 0, (LPARAM)text);
    EXPECT_STREQ(text, "<none>");
    struct Case {
        const char *select;
        int index;
        const char *text;
    } cases[] = {{"CITIES", 1, "CITIES"}, {"", 0, ""}, {nullptr, 0, ""}, {"NAMES", 2, "NAMES"}};
    for (const Case &c : cases) {
        UiSelectDictionary(combo, c.select);
        char got[64];
        // Filled with a visible character so the comparison fails if the function does not write
        // its own terminating zero.
        memset(got, '#', sizeof got);
        EXPECT_EQ(UiGetComboText(dlg, 300, got), c.index) << (c.select ? c.select : "null");
        EXPECT_STREQ(got, c.text);
    }
    UiSelectDictionary(combo, "MISSING");
    EXPECT_EQ(SendMessage(combo, CB_GETCURSEL, 0, 0), CB_ERR);
    char got[64];
    EXPECT_EQ(UiGetComboText(dlg, 300, got), 0);
    EXPECT_STREQ(got, "");
}

TEST_F(Services, DirectoryCombosOfferTheParentOnceAndGivePathParts) {
    std::filesystem::create_directories(scratch + "/WORK/PROJ1");
    HWND dlg = popup(main);
    HWND combo = CreateWindow("COMBOBOX", "", WS_CHILD | CBS_DROPDOWNLIST, 0, 0, 80, 80, dlg, (HMENU)129,
                              ui_shell.instance, nullptr);
    CreateWindow("STATIC", "", WS_CHILD, 0, 0, 80, 10, dlg, (HMENU)130, ui_shell.instance, nullptr);
    // Reads the list afresh at each call, because UiFillDirCombo fills the same combo for both
    // directories.
    auto entries = [&] {
        std::vector<std::string> all;
        int n = (int)SendMessage(combo, CB_GETCOUNT, 0, 0);
        for (int i = 0; i < n; i++) {
            char t[64];
            SendMessage(combo, CB_GETLBTEXT, (WPARAM)i, (LPARAM)t);
            all.push_back(t);
        }
        return all;
    };
    char root[] = "D:\\";
    UiFillDirCombo(dlg, root, 129, 130);
    std::vector<std::string> at_root = entries();
    // The root of a drive has no parent to go to.
    EXPECT_EQ(std::count(at_root.begin(), at_root.end(), "[..]"), 0);
    char work[] = "D:\\WORK";
    UiFillDirCombo(dlg, work, 129, 130);
    std::vector<std::string> inside = entries();
    ASSERT_FALSE(inside.empty());
    EXPECT_EQ(inside[0], "[..]");
    // Counted as well as checked at the top, since a directory listing can bring its own "[..]" in
    // addition to one put in by hand.
    EXPECT_EQ(std::count(inside.begin(), inside.end(), "[..]"), 1);
    EXPECT_EQ(SendMessage(combo, CB_GETCURSEL, 0, 0), 0);
    // The brackets are stripped from a directory, while a drive entry also loses its dashes and
    // gains a colon, as in "[-d-]" to "d:".
    struct Case {
        const char *entry, *part;
    } cases[] = {{"[-d-]", "d:"}, {"[PROJ1]", "PROJ1"}, {"[..]", ".."}};
    for (const Case &c : cases) {
        // Starting after entry -1 searches the list from its top, and the exact form keeps an
        // entry that merely begins alike from matching.
        LRESULT at = SendMessage(combo, CB_FINDSTRINGEXACT, (WPARAM)-1, (LPARAM)c.entry);
        ASSERT_NE(at, CB_ERR) << c.entry;
        SendMessage(combo, CB_SETCURSEL, (WPARAM)at, 0);
        char part[64];
        UiDirFromCombo(combo, part);
        EXPECT_STREQ(part, c.part) << c.entry;
    }
}

TEST_F(Services, TheMessageBoxTakesItsTextByNumberAndTheOwnersCaption) {
    // The answer has to be waiting before the box is opened, because the call does not return
    // without one.
    win_answer_message_box(IDOK);
    EXPECT_EQ(PubErrorBox(main, 31, nullptr, MB_ICONHAND), IDOK);
    WINMSGBOXRECORD r = last_box();
    EXPECT_STREQ(r.text, "Cannot execute");
    EXPECT_STREQ(r.caption, "Main");
    EXPECT_EQ(r.type & MB_ICONHAND, (UINT)MB_ICONHAND);
    // An empty caption counts like a null one: both fall back to the owner's window text, "Main".
    PubErrorBox(main, 15, "", 0);
    EXPECT_STREQ(last_box().caption, "Main");
    PubErrorBox(main, 15, "Own caption", 0);
    EXPECT_STREQ(last_box().caption, "Own caption");
    EXPECT_STREQ(last_box().text, "Not enough memory to continue");
}

// A modal dialog reports the failure as -1 and a modeless one as null. In both cases the box takes
// the template's name as its caption, which tells the user which dialog is meant.
TEST_F(Services, ModalDialogsThatCannotBeMadeShowMessage63WithTheirName) {
    EXPECT_EQ(UiRunModal("NOSUCH", main, plain_dialog), -1);
    EXPECT_STREQ(last_box().text, "Cannot create dialog box");
    EXPECT_STREQ(last_box().caption, "NOSUCH");
    EXPECT_EQ(UiCreateModeless("NOSUCH2", main, plain_dialog), nullptr);
    EXPECT_STREQ(last_box().caption, "NOSUCH2");
}

// A bitmap of w x h pixels of one colour.
HBITMAP solid(int w, int h, COLORREF c) {
    HDC screen = GetDC(nullptr);
    // Made from the screen's context, because a fresh memory context holds a one-pixel monochrome
    // bitmap and would give a monochrome result.
    HBITMAP b = CreateCompatibleBitmap(screen, w, h);
    HDC mem = CreateCompatibleDC(screen);
    HGDIOBJ old = SelectObject(mem, b);
    RECT r{0, 0, w, h};
    HBRUSH brush = CreateSolidBrush(c);
    FillRect(mem, &r, brush);
    DeleteObject(brush);
    // The bitmap has to leave this context before it is returned, since it can be selected into
    // only one context at a time. The caller deletes it.
    SelectObject(mem, old);
    DeleteDC(mem);
    ReleaseDC(nullptr, screen);
    return b;
}

// Draws red bitmaps into a white 40 x 40 canvas and probes single pixels at the expected edges. A
// 10 x 10 bitmap centred in 40 starts at (40 - 10) / 2 = 15, so (15,15) is red and (14,14) is
// still white.
TEST_F(Services, BitmapsAreCentredShrunkOrClippedByMode) {
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP canvas = CreateCompatibleBitmap(screen, 40, 40);
    SelectObject(dc, canvas);
    ReleaseDC(nullptr, screen);
    const COLORREF red = RGB(255, 0, 0), white = RGB(255, 255, 255);
    struct Case {
        int w, h, mode;
        POINT red_at, white_at; // white_at.x < 0: none is left white
    } cases[] = {
        {10, 10, 2, {15, 15}, {14, 14}},                                // fits: centred, (15,15)-(25,25)
        {10, 10, 3, {24, 24}, {25, 25}}, {10, 10, 0, {0, 0}, {10, 10}}, // natural size at the corner
        {10, 10, 1, {39, 39}, {-1, -1}},                                // stretched over the rectangle
        {60, 20, 2, {39, 0}, {-1, -1}},                                 // too wide: shrunk into the rectangle
        {60, 20, 3, {39, 19}, {39, 20}}, // too wide: clipped at the rectangle's corner
    };
    for (const Case &c : cases) {
        RECT all{0, 0, 40, 40};
        // Every case starts on white again, or red left by the case before would pass for its own.
        FillRect(dc, &all, (HBRUSH)GetStockObject(WHITE_BRUSH));
        HBITMAP b = solid(c.w, c.h, red);
        GdiDrawBitmap(dc, &all, b, c.mode, SRCCOPY);
        EXPECT_EQ(GetPixel(dc, c.red_at.x, c.red_at.y), red) << c.w << "x" << c.h << " mode " << c.mode;
        if (c.white_at.x >= 0) {
            EXPECT_EQ(GetPixel(dc, c.white_at.x, c.white_at.y), white)
                << c.w << "x" << c.h << " mode " << c.mode;
        }
        DeleteObject(b);
    }
    RECT all{0, 0, 40, 40};
    FillRect(dc, &all, (HBRUSH)GetStockObject(WHITE_BRUSH));
    HBITMAP b = solid(10, 10, red);
    GdiDrawBitmap(dc, &all, b, 4, SRCCOPY); // an unknown mode draws nothing
    EXPECT_EQ(GetPixel(dc, 0, 0), white);
    DeleteObject(b);
    // The canvas is still selected into this context, so the context has to go before the bitmap
    // can be deleted.
    DeleteDC(dc);
    DeleteObject(canvas);
}

// The pens are counted: two acquisitions need two releases. After the first release the handle is
// unchanged, and after the second GdiPen gives null again.
TEST_F(Services, SharedPensLiveWhileAcquired) {
    EXPECT_EQ(GdiPen(0), nullptr);
    GdiAcquirePens();
    GdiAcquirePens();
    HPEN black = GdiPen(0);
    EXPECT_NE(black, nullptr);
    GdiReleasePens();
    EXPECT_EQ(GdiPen(0), black);
    GdiReleasePens();
    EXPECT_EQ(GdiPen(0), nullptr);
    GdiReleasePens(); // one release too many does nothing
}

TEST_F(Services, TheHelpBarSitsAtTheBottomAndRepaintsOnlyForANewText) {
    HWND bar = HelpBarRegisterClass(main, 77);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(GetDlgCtrlID(bar), 77);
    int height = (int)SendMessage(bar, WM_USER + 1, 0, 0);
    HDC screen = GetDC(nullptr);
    // The height is 3200/14400 of an inch in whole pixels, so at 96 dots per inch it is 96 * 3200
    // / 14400 = 21.
    EXPECT_EQ(height, (int)((uint32_t)GetDeviceCaps(screen, LOGPIXELSY) * 3200u / 14400u));
    ReleaseDC(nullptr, screen);
    // The sizes in the message are zero; the bar takes its place from the client area of its
    // parent.
    SendMessage(bar, WM_SIZE, 0, 0);
    RECT cr, br;
    GetClientRect(main, &cr);
    GetWindowRect(bar, &br);
    POINT o{br.left, br.top};
    ScreenToClient(main, &o);
    EXPECT_EQ(o.y, cr.bottom - height);
    // The bar is one pixel wider than the client area.
    EXPECT_EQ(br.right - br.left, cr.right + 1);
    UpdateWindow(main);
    SendMessage(bar, WM_USER + 2, 10018, 0);
    RECT u;
    EXPECT_TRUE(GetUpdateRect(bar, &u, FALSE));
    // Painting empties the update region, so a region found after the next message could only come
    // from that message. The same text number must leave none.
    UpdateWindow(bar);
    SendMessage(bar, WM_USER + 2, 10018, 0);
    EXPECT_FALSE(GetUpdateRect(bar, &u, FALSE));
    EXPECT_EQ(SendMessage(bar, WM_GETDLGCODE, 0, 0), DLGC_STATIC);
}

TEST_F(Services, FontsAreMadeByPointSize) {
    HDC dc = GetDC(nullptr);
    // The flags after the weight are italic, underline and strike-out; 1, 0, 1 would show an
    // underline that changed places with a neighbour.
    HFONT f = GdiCreateFont(dc, "Helv", 8, 700, 1, 0, 1);
    LOGFONT lf{};
    GetObject(f, sizeof lf, &lf);
    int dpi = GetDeviceCaps(dc, LOGPIXELSY);
    // A negative height asks for the height of the characters without the internal leading. Adding
    // 36, half of 72, rounds to the nearest pixel: at 96 dots per inch 8 points give (768 + 36) /
    // 72 = 11, so -11.
    EXPECT_EQ(lf.lfHeight, -((8 * dpi + 36) / 72));
    EXPECT_EQ(lf.lfWeight, 700);
    EXPECT_EQ(lf.lfItalic, 1);
    EXPECT_EQ(lf.lfUnderline, 0);
    EXPECT_EQ(lf.lfStrikeOut, 1);
    EXPECT_STREQ(lf.lfFaceName, "Helv");
    DeleteObject(f);
    ReleaseDC(nullptr, dc);
}

} // namespace
