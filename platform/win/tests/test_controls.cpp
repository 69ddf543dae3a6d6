// The standard controls on their own: edit fields, list boxes, combo boxes,
// buttons, owner drawing and subclassing.
#include "dlgbuild.h"
#include "fixture.h"

#include <fstream>
#include <string>
#include <vector>

using namespace wintest;

namespace {

// Creates standard controls as children of a visible parent window, drives them with messages and
// simulated input, and checks their state and what they report. SetUp installs a handler that
// records the parent's traffic: command codes in notes, owner-draw requests in drawn and measured,
// comparisons as a count in compares. Tests build controls with make, give one the focus before
// type sends it characters, and run win_headless_pump after input before looking at the result.
// The records pile up during a test, so they are cleared before a step whose own messages matter.
class Controls : public Platform {
  protected:
    HWND parent = nullptr;
    std::vector<std::pair<int, int>> notes; // (id, code) of WM_COMMAND from controls
    // Copies, because the structure behind lp belongs to the sender. The rectangles and states
    // stay useful for later checks, but the device context is good only while the message is
    // handled.
    std::vector<DRAWITEMSTRUCT> drawn;
    std::vector<MEASUREITEMSTRUCT> measured;
    int compares = 0;
    void SetUp() override {
        Platform::SetUp();
        parent = top("Parent", WS_OVERLAPPEDWINDOW, 400, 300);
        ShowWindow(parent, SW_SHOW);
        handler() = [this](HWND h, UINT msg, WPARAM wp, LPARAM lp, bool *handled) -> LRESULT {
            if (h != parent)
                return 0;
            // A menu command has a zero lp, so this condition keeps menu commands out of notes.
            // The id is taken from wp and the notification code from the high word of lp.
            if (msg == WM_COMMAND && lp) {
                notes.push_back({(int)LOWORD(wp), (int)HIWORD(lp)});
            } else if (msg == WM_DRAWITEM) {
                drawn.push_back(*(const DRAWITEMSTRUCT *)lp);
            } else if (msg == WM_MEASUREITEM) {
                MEASUREITEMSTRUCT *mi = (MEASUREITEMSTRUCT *)lp;
                // Makes the height depend on the item so that variable heights can be told apart.
                // Index 0 with data 0 gives 10; index 2 with data 20 gives 10 + 6 + 20 = 36. The
                // mask limits what the data can add to 255.
                mi->itemHeight = 10 + mi->itemID * 3 + (UINT)(mi->itemData & 0xFF);
                // Recorded after the height is filled in, so the copy holds the answer as well as
                // the request.
                measured.push_back(*mi);
                *handled = true;
                return TRUE;
            } else if (msg == WM_COMPAREITEM) {
                const COMPAREITEMSTRUCT *ci = (const COMPAREITEMSTRUCT *)lp;
                ++compares;
                *handled = true;
                // A negative result puts the first item ahead, so data sorts upwards: 10 against
                // 30 gives -1. Comparing instead of subtracting avoids overflow.
                return ci->itemData1 < ci->itemData2 ? -1 : ci->itemData1 > ci->itemData2 ? 1 : 0;
            }
            return 0;
        };
    }
    // For a child window the menu argument is its control id, which comes back in WM_COMMAND and
    // in the owner-draw structures. Controls share the same y and, unless x is given, the same x,
    // so those alive together can overlap.
    HWND make(const char *cls, const char *text, DWORD style, int id, int w = 150, int h = 20, int x = 10) {
        return CreateWindow(cls, text, WS_CHILD | WS_VISIBLE | style, x, 10, w, h, parent,
                            (HMENU)(uintptr_t)id, GetModuleHandle(nullptr), nullptr);
    }
    // Searches the whole record, so it tells whether the pair has arrived since notes was last
    // cleared, not how often or in which order.
    bool noted(int id, int code) const {
        for (auto &n : notes)
            if (n.first == id && n.second == code)
                return true;
        return false;
    }
    // The buffer cuts a text longer than 511 characters.
    static std::string text(HWND h) {
        char buf[512];
        GetWindowText(h, buf, sizeof buf);
        return buf;
    }
    // The cast keeps a byte such as \xe9 at 233 where plain char is signed. No window is named, so
    // the characters go to whichever has the focus.
    static void type(const char *s) {
        for (; *s; ++s)
            win_input_char((unsigned char)*s);
        win_headless_pump();
    }
};

TEST_F(Controls, EditLimitSelectionAndModifyFlag) {
    HWND e = make("EDIT", "", WS_BORDER | ES_AUTOHSCROLL, 5);
    SetFocus(e);
    SendMessage(e, EM_LIMITTEXT, 5, 0);
    type("abcdefg");
    EXPECT_EQ(text(e), "abcde");
    // The limit of five lets "abcde" in; the next character is refused and reported to the parent.
    EXPECT_TRUE(noted(5, EN_MAXTEXT));
    EXPECT_TRUE(SendMessage(e, EM_GETMODIFY, 0, 0));
    // The end of a selection is exclusive: 1 to 3 covers "bc" of "abcde". Typing X replaces it,
    // giving "aXde" with the caret at 2.
    SendMessage(e, EM_SETSEL, 0, MAKELPARAM(1, 3));
    EXPECT_EQ(SendMessage(e, EM_GETSEL, 0, 0), MAKELONG(1, 3));
    type("X");
    EXPECT_EQ(text(e), "aXde");
    EXPECT_EQ(SendMessage(e, EM_GETSEL, 0, 0), MAKELONG(2, 2));
    // Shift+arrow keys extend the selection; Delete removes it.
    win_input_key(VK_HOME, 0, 0);
    win_input_key(VK_RIGHT, 0, WIN_SHIFT);
    win_input_key(VK_RIGHT, 0, WIN_SHIFT);
    // Home and two shifted steps have selected "aX" of "aXde", so deleting leaves "de".
    win_input_key(VK_DELETE, 0, 0);
    win_headless_pump();
    EXPECT_EQ(text(e), "de");
    // Setting the text clears the modify flag; EM_REPLACESEL keeps the limit.
    SetWindowText(e, "1234");
    EXPECT_FALSE(SendMessage(e, EM_GETMODIFY, 0, 0));
    SendMessage(e, EM_SETSEL, 0, MAKELPARAM(4, 4));
    // Four of the five places are taken, so just the 5 of "567" fits.
    SendMessage(e, EM_REPLACESEL, 0, (LPARAM) "567");
    EXPECT_EQ(text(e), "12345");
    // Everything (0, -1), backspace, undo.
    SendMessage(e, EM_SETSEL, 0, MAKELPARAM(0, -1));
    // An end of -1 means the end of the text, and reading the selection back gives the real
    // position, 5.
    EXPECT_EQ(SendMessage(e, EM_GETSEL, 0, 0), MAKELONG(0, 5));
    win_input_char(VK_BACK);
    win_headless_pump();
    EXPECT_EQ(text(e), "");
    EXPECT_TRUE(SendMessage(e, EM_UNDO, 0, 0));
    EXPECT_EQ(text(e), "12345");
    // Cut and paste through the clipboard.
    SendMessage(e, EM_SETSEL, 0, MAKELPARAM(0, 2));
    SendMessage(e, WM_CUT, 0, 0);
    EXPECT_EQ(text(e), "345");
    // The cut left "345" and put "12" on the clipboard; with the caret at 3, pasting appends it.
    SendMessage(e, EM_SETSEL, 0, MAKELPARAM(3, 3));
    SendMessage(e, WM_PASTE, 0, 0);
    EXPECT_EQ(text(e), "34512");
}

TEST_F(Controls, EditStylesConvertWhatIsTyped) {
    struct Case {
        DWORD style;
        const char *typed;
        const char *result;
    } cases[] = {
        {ES_UPPERCASE, "abc\xe9", "ABC\xc9"},
        {ES_LOWERCASE, "ABC", "abc"},
        {ES_OEMCONVERT, "a\xe9\xa4", nullptr}, // é is in the OEM set; ¤ is not and changes
        {0, "a\tb", "ab"},                     // a single line takes no control characters
    };
    int id = 10;
    for (const Case &c : cases) {
        HWND e = make("EDIT", "", ES_AUTOHSCROLL | c.style, ++id);
        SetFocus(e);
        type(c.typed);
        // A null result marks the conversion case: the first two characters must survive and the
        // third must change, without fixing what it changes to.
        if (c.result) {
            EXPECT_EQ(text(e), c.result) << c.typed;
        } else {
            std::string t = text(e);
            ASSERT_EQ(t.size(), 3u);
            EXPECT_EQ(t.substr(0, 2), "a\xe9");
            EXPECT_NE(t[2], '\xa4');
        }
        DestroyWindow(e);
    }
    // Without automatic scrolling a field holds what its width shows.
    HWND narrow = make("EDIT", "", 0, 30, 40, 20);
    SetFocus(narrow);
    type("wwwwwwwwwwwwwwwwwwww");
    // The field is 40 wide and does not scroll, so input stops before all twenty letters are in,
    // and EN_MAXTEXT reports it just as for a set limit.
    EXPECT_LT(text(narrow).size(), 20u);
    EXPECT_TRUE(noted(30, EN_MAXTEXT));
    // A password field shows its password character and never copies.
    HWND pw = make("EDIT", "", ES_PASSWORD | ES_AUTOHSCROLL, 31);
    EXPECT_EQ(SendMessage(pw, EM_GETPASSWORDCHAR, 0, 0), '*');
    SetWindowText(pw, "secret");
    SendMessage(pw, EM_SETSEL, 0, MAKELPARAM(0, -1));
    OpenClipboard(parent);
    // Clears out any earlier text, so that CF_TEXT found after WM_COPY could come only from the
    // password field.
    EmptyClipboard();
    CloseClipboard();
    SendMessage(pw, WM_COPY, 0, 0);
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_TEXT));
    // Multi-line text: lines end with CR LF.
    HWND ml = make("EDIT", "", ES_MULTILINE | WS_BORDER, 32, 150, 60);
    SetFocus(ml);
    type("one\rtwo\rthree");
    EXPECT_EQ(text(ml), "one\r\ntwo\r\nthree");
    EXPECT_EQ(SendMessage(ml, EM_GETLINECOUNT, 0, 0), 3);
    // Each Return is stored as two characters, so "one" and "two" take five each and the third
    // line starts at 10.
    EXPECT_EQ(SendMessage(ml, EM_LINEINDEX, 2, 0), 10);
    // EM_LINELENGTH takes a character position, not a line number: 5 is the start of "two", whose
    // length is 3.
    EXPECT_EQ(SendMessage(ml, EM_LINELENGTH, 5, 0), 3);
    EXPECT_EQ(SendMessage(ml, EM_LINEFROMCHAR, 6, 0), 1);
}

TEST_F(Controls, ListBoxSelectionKinds) {
    HWND sorted = make("LISTBOX", "", LBS_SORT | LBS_NOTIFY | WS_VSCROLL, 40, 100, 60);
    for (const char *s : {"pear", "Apple", "fig", "banana"})
        SendMessage(sorted, LB_ADDSTRING, 0, (LPARAM)s);
    char buf[32];
    std::vector<std::string> order;
    for (int i = 0; i < SendMessage(sorted, LB_GETCOUNT, 0, 0); ++i) {
        SendMessage(sorted, LB_GETTEXT, (WPARAM)i, (LPARAM)buf);
        order.push_back(buf);
    }
    EXPECT_EQ(order, (std::vector<std::string>{"Apple", "banana", "fig", "pear"}));
    // -1 starts the search before the first item. Matching ignores case; LB_FINDSTRING accepts a
    // prefix, while LB_FINDSTRINGEXACT needs the whole text.
    EXPECT_EQ(SendMessage(sorted, LB_FINDSTRING, (WPARAM)-1, (LPARAM) "B"), 1);
    EXPECT_EQ(SendMessage(sorted, LB_FINDSTRINGEXACT, (WPARAM)-1, (LPARAM) "FIG"), 2);
    EXPECT_EQ(SendMessage(sorted, LB_FINDSTRING, (WPARAM)-1, (LPARAM) "z"), LB_ERR);
    EXPECT_EQ(SendMessage(sorted, LB_SELECTSTRING, (WPARAM)-1, (LPARAM) "p"), 3);
    EXPECT_EQ(SendMessage(sorted, LB_GETCURSEL, 0, 0), 3);
    EXPECT_EQ(SendMessage(sorted, LB_INSERTSTRING, 1, (LPARAM) "kiwi"), 1); // inserting keeps the place asked
    // The new item went in above the selected "pear", so the selection moves from 3 to 4 along
    // with its item.
    EXPECT_EQ(SendMessage(sorted, LB_GETCURSEL, 0, 0), 4);
    // The result is the number of items left, not an index. Deleting the selected item leaves
    // nothing selected.
    EXPECT_EQ(SendMessage(sorted, LB_DELETESTRING, 4, 0), 4);
    EXPECT_EQ(SendMessage(sorted, LB_GETCURSEL, 0, 0), LB_ERR);
    EXPECT_EQ(SendMessage(sorted, LB_SETCURSEL, 9, 0), LB_ERR);
    EXPECT_EQ(SendMessage(sorted, LB_SETITEMDATA, 2, 77), 0);
    EXPECT_EQ(SendMessage(sorted, LB_GETITEMDATA, 2, 0), 77);
    EXPECT_EQ(SendMessage(sorted, LB_GETSELCOUNT, 0, 0), LB_ERR); // only for multiple selection
    // Typing a letter goes to the next item that starts with it.
    SetFocus(sorted);
    notes.clear();
    type("f");
    EXPECT_EQ(SendMessage(sorted, LB_GETCURSEL, 0, 0), 3); // Apple kiwi banana fig
    EXPECT_TRUE(noted(40, LBN_SELCHANGE));

    // Multiple selection: clicks toggle; extended selection: Shift extends, Ctrl adds.
    DestroyWindow(sorted);
    HWND multiple = make("LISTBOX", "", LBS_MULTIPLESEL | LBS_NOTIFY, 41, 100, 80, 10);
    HWND extended = make("LISTBOX", "", LBS_EXTENDEDSEL | LBS_NOTIFY, 42, 100, 80, 200);
    for (HWND l : {multiple, extended})
        for (const char *s : {"a", "b", "c", "d", "e"})
            SendMessage(l, LB_ADDSTRING, 0, (LPARAM)s);
    int h = (int)SendMessage(multiple, LB_GETITEMHEIGHT, 0, 0);
    ASSERT_GT(h, 0);
    // The message returns how many indexes it wrote, at most 8 here. An error is negative, and
    // std::max turns it into an empty result instead of a range that ends before it begins.
    auto selected = [](HWND l) {
        int items[8];
        int n = (int)SendMessage(l, LB_GETSELITEMS, 8, (LPARAM)items);
        return std::vector<int>(items, items + std::max(n, 0));
    };
    // A y of h * n + 1 falls one pixel inside item n. Item 1 is switched on and off again, which
    // leaves item 3 alone.
    win_input_click(multiple, 5, h * 1 + 1, 1, 0);
    win_input_click(multiple, 5, h * 3 + 1, 1, 0);
    win_input_click(multiple, 5, h * 1 + 1, 1, 0);
    win_headless_pump();
    EXPECT_EQ(selected(multiple), (std::vector<int>{3}));
    win_input_click(extended, 5, h * 1 + 1, 1, 0);
    // The plain click on item 1 sets the anchor, and the shifted click selects from there through
    // item 3.
    win_input_click(extended, 5, h * 3 + 1, 1, WIN_SHIFT);
    win_headless_pump();
    EXPECT_EQ(selected(extended), (std::vector<int>{1, 2, 3}));
    win_input_click(extended, 5, h * 0 + 1, 1, WIN_CTRL);
    win_headless_pump();
    EXPECT_EQ(selected(extended), (std::vector<int>{0, 1, 2, 3}));
    // Without a modifier key the click drops the earlier selection and leaves item 4 alone.
    win_input_click(extended, 5, h * 4 + 1, 1, 0);
    win_headless_pump();
    EXPECT_EQ(selected(extended), (std::vector<int>{4}));
    // Adds items 0 and 1 to the already selected item 4, which makes three.
    EXPECT_EQ(SendMessage(extended, LB_SELITEMRANGE, TRUE, MAKELPARAM(0, 1)), 0);
    EXPECT_EQ(SendMessage(extended, LB_GETSELCOUNT, 0, 0), 3);
    // An index of -1 applies the change to all five items.
    EXPECT_EQ(SendMessage(multiple, LB_SETSEL, TRUE, -1), 0);
    EXPECT_EQ(SendMessage(multiple, LB_GETSELCOUNT, 0, 0), 5);
}

TEST_F(Controls, OwnerDrawnListsMeasureDrawAndCompare) {
    // Fixed height: measured once when the list is made.
    HWND fixed = make("LISTBOX", "", LBS_OWNERDRAWFIXED | LBS_HASSTRINGS, 50, 100, 60);
    ASSERT_EQ(measured.size(), 1u);
    EXPECT_EQ(measured[0].CtlType, (UINT)ODT_LISTBOX);
    EXPECT_EQ(SendMessage(fixed, LB_GETITEMHEIGHT, 0, 0), 10);
    SendMessage(fixed, LB_ADDSTRING, 0, (LPARAM) "one");
    SendMessage(fixed, LB_ADDSTRING, 0, (LPARAM) "two");
    SendMessage(fixed, LB_SETCURSEL, 1, 0);
    // Discards earlier drawing, so the pump yields one request for each of the two items, in list
    // order.
    drawn.clear();
    win_headless_pump();
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(drawn[1].itemID, 1u);
    EXPECT_EQ(drawn[1].CtlID, 50u);
    EXPECT_TRUE(drawn[1].itemState & ODS_SELECTED);
    EXPECT_FALSE(drawn[0].itemState & ODS_SELECTED);
    // With a fixed height of 10, item 1 covers 10 up to 20.
    EXPECT_EQ(drawn[1].rcItem.top, 10);
    EXPECT_EQ(drawn[1].rcItem.bottom, 20);

    // Variable heights, sorted by the owner (no strings: the items are data).
    measured.clear();
    // Without LBS_HASSTRINGS the value passed to LB_ADDSTRING is the item's data, and the
    // handler's answers to WM_COMPAREITEM turn 30, 10, 20 into 10, 20, 30.
    HWND var = make("LISTBOX", "", LBS_OWNERDRAWVARIABLE | LBS_SORT, 51, 100, 100);
    for (LPARAM v : {30, 10, 20})
        SendMessage(var, LB_ADDSTRING, 0, v);
    EXPECT_GT(compares, 0);
    EXPECT_EQ(SendMessage(var, LB_GETITEMDATA, 0, 0), 10);
    EXPECT_EQ(SendMessage(var, LB_GETITEMDATA, 2, 0), 30);
    // One request for each added item, where the fixed list asked once at its creation.
    ASSERT_EQ(measured.size(), 3u);
    RECT r;
    SendMessage(var, LB_GETITEMRECT, 1, (LPARAM)&r);
    // Heights differ between items, so item 1 must start exactly where item 0 ends.
    EXPECT_EQ(r.top, (int)SendMessage(var, LB_GETITEMHEIGHT, 0, 0));
    EXPECT_EQ(SendMessage(var, LB_FINDSTRING, (WPARAM)-1, 20), 1); // data is matched exactly

    // An owner-drawn button.
    drawn.clear();
    HWND ob = make("BUTTON", "", BS_OWNERDRAW, 52, 40, 20);
    win_headless_pump();
    // The two list boxes still exist and may be redrawn too, so the button's request is picked out
    // by both type and window.
    auto button_drawn = [&] {
        for (const DRAWITEMSTRUCT &di : drawn)
            if (di.CtlType == ODT_BUTTON && di.hwndItem == ob)
                return true;
        return false;
    };
    EXPECT_TRUE(button_drawn());
    drawn.clear();
    win_input_mouse_down(ob, 3, 3, 1, 0);
    win_headless_pump();
    ASSERT_FALSE(drawn.empty());
    // The mouse button is still held, so the latest drawing must show the pressed state; the click
    // is reported after the release.
    EXPECT_TRUE(drawn.back().itemState & ODS_SELECTED);
    win_input_mouse_up(ob, 3, 3, 1, 0);
    win_headless_pump();
    EXPECT_TRUE(noted(52, BN_CLICKED));
}

TEST_F(Controls, ButtonStates) {
    struct Case {
        DWORD style;
        int clicks;
        int check;
    } cases[] = {
        {BS_CHECKBOX, 1, 0}, // a plain check box leaves its state to the program
        {BS_AUTOCHECKBOX, 1, 1}, {BS_AUTOCHECKBOX, 2, 0}, {BS_AUTO3STATE, 2, 2},
        {BS_AUTO3STATE, 3, 0},   {BS_RADIOBUTTON, 1, 0},  {BS_AUTORADIOBUTTON, 2, 1},
    };
    int id = 60;
    // Automatic boxes step on with each click: a three-state box goes 0, 1, 2, 0, so two clicks
    // give 2 and three give 0. An automatic radio button stays at 1 when clicked again.
    for (const Case &c : cases) {
        HWND b = make("BUTTON", "&Check", c.style, ++id, 80, 20);
        notes.clear();
        for (int i = 0; i < c.clicks; ++i)
            win_input_click(b, 5, 5, 1, 0);
        win_headless_pump();
        EXPECT_EQ(SendMessage(b, BM_GETCHECK, 0, 0), c.check) << c.style << " x" << c.clicks;
        EXPECT_TRUE(noted(id, BN_CLICKED));
        DestroyWindow(b);
    }
    // The space bar presses the focused button.
    HWND push = make("BUTTON", "Push", BS_PUSHBUTTON, 70, 80, 20);
    SetFocus(push);
    notes.clear();
    win_input_key(VK_SPACE, 0, 0);
    win_headless_pump();
    EXPECT_TRUE(noted(70, BN_CLICKED));
    // A click that ends outside the button is no click.
    notes.clear();
    win_input_mouse_down(push, 5, 5, 1, 0);
    win_input_mouse_move(push, 200, 5, 0);
    // Positions are relative to the button, which is 80 wide, so the release at 200 is outside and
    // must cancel the press.
    win_input_mouse_up(push, 200, 5, 1, 0);
    win_headless_pump();
    EXPECT_FALSE(noted(70, BN_CLICKED));
    // A 3-state box takes the indeterminate state.
    HWND tri = make("BUTTON", "T", BS_3STATE, 71, 80, 20);
    SendMessage(tri, BM_SETCHECK, 2, 0);
    EXPECT_EQ(SendMessage(tri, BM_GETCHECK, 0, 0), 2);
    // The low two bits hold the check state; the mask removes the bits for highlight and focus.
    EXPECT_EQ(SendMessage(tri, BM_GETSTATE, 0, 0) & 3, 2);
}

TEST_F(Controls, DirectoryListsThroughTheDosLayer) {
    std::filesystem::create_directory(scratch + "/SUB");
    for (const char *n : {"b.txt", "A.TXT", "c.dat", "longer name.txt"})
        std::ofstream(scratch + "/" + n) << "x";
    HWND list = make("LISTBOX", "", LBS_SORT, 80, 150, 100);
    char spec[] = "D:\\*.TXT";
    EXPECT_GE(SendMessage(list, LB_DIR, 0, (LPARAM)spec), 0);
    std::vector<std::string> got;
    char buf[64];
    for (int i = 0; i < SendMessage(list, LB_GETCOUNT, 0, 0); ++i) {
        SendMessage(list, LB_GETTEXT, (WPARAM)i, (LPARAM)buf);
        got.push_back(buf);
    }
    // The list shows DOS names: upper case, with the long name shortened to the 8.3 form. c.dat
    // does not match the pattern.
    EXPECT_EQ(got, (std::vector<std::string>{"A.TXT", "B.TXT", "LO8B3E~1.TXT"}));
    SendMessage(list, LB_RESETCONTENT, 0, 0);
    // DDL_EXCLUSIVE leaves ordinary files out, so the folder and the drives appear in their
    // brackets but A.TXT does not.
    SendMessage(list, LB_DIR, DDL_DIRECTORY | DDL_DRIVES | DDL_EXCLUSIVE, (LPARAM) "D:\\*.*");
    got.clear();
    for (int i = 0; i < SendMessage(list, LB_GETCOUNT, 0, 0); ++i) {
        SendMessage(list, LB_GETTEXT, (WPARAM)i, (LPARAM)buf);
        got.push_back(buf);
    }
    EXPECT_NE(std::find(got.begin(), got.end(), "[SUB]"), got.end());
    EXPECT_NE(std::find(got.begin(), got.end(), "[-d-]"), got.end());
    EXPECT_EQ(std::find(got.begin(), got.end(), "A.TXT"), got.end());
    // The combo box lists the same way; DlgDirList makes the folder current.
    HWND combo = make("COMBOBOX", "", CBS_DROPDOWNLIST | CBS_SORT, 81, 150, 100);
    EXPECT_GE(SendMessage(combo, CB_DIR, 0, (LPARAM) "D:\\*.DAT"), 0);
    EXPECT_EQ(SendMessage(combo, CB_GETCOUNT, 0, 0), 1);
    HWND path = make("STATIC", "", SS_LEFT, 82, 150, 12);
    char spec2[64] = "D:\\SUB\\*.*";
    // The call fills list 80 and writes the folder into static 82. It also cuts the path off the
    // string it was given, which is why spec2 is a writable array.
    EXPECT_TRUE(DlgDirList(parent, spec2, 80, 82, DDL_DIRECTORY));
    EXPECT_STREQ(spec2, "*.*");
    EXPECT_EQ(text(path), "d:\\sub");
    SendMessage(list, LB_SELECTSTRING, (WPARAM)-1, (LPARAM) "[..]");
    char sel[64];
    // A true result means the selected entry is a folder or a drive, not a file. The brackets are
    // dropped and a backslash added, so a pattern can be appended directly.
    EXPECT_TRUE(DlgDirSelect(parent, sel, 80));
    EXPECT_STREQ(sel, "..\\");
    char bad[64] = "Q:\\*.*";
    EXPECT_FALSE(DlgDirList(parent, bad, 80, 0, 0));
}

TEST_F(Controls, ComboBoxKinds) {
    HWND simple = make("COMBOBOX", "", CBS_SIMPLE, 90, 120, 80);
    HWND drop = make("COMBOBOX", "", CBS_DROPDOWN | CBS_SORT, 91, 120, 80);
    HWND dlist = make("COMBOBOX", "", CBS_DROPDOWNLIST, 92, 120, 80);
    for (HWND c : {simple, drop, dlist})
        for (const char *s : {"red", "green", "blue"})
            SendMessage(c, CB_ADDSTRING, 0, (LPARAM)s);
    RECT r;
    GetWindowRect(drop, &r);
    EXPECT_LT(r.bottom - r.top, 40); // a drop-down combo box is as tall as its field
    GetWindowRect(simple, &r);
    // A simple combo box keeps its list in view, so it has the full height asked for.
    EXPECT_EQ(r.bottom - r.top, 80);
    // This box sorts its items to blue, green, red, so "gr" is at 1 and "r" at 2. The other two
    // keep the order of adding, where blue is at 2.
    EXPECT_EQ(SendMessage(drop, CB_FINDSTRING, (WPARAM)-1, (LPARAM) "gr"), 1);
    EXPECT_EQ(SendMessage(drop, CB_SELECTSTRING, (WPARAM)-1, (LPARAM) "r"), 2);
    EXPECT_EQ(text(drop), "red");
    EXPECT_EQ(SendMessage(dlist, CB_SETCURSEL, 2, 0), 2);
    EXPECT_EQ(text(dlist), "blue");
    char buf[32];
    EXPECT_EQ(SendMessage(dlist, CB_GETLBTEXT, 0, (LPARAM)buf), 3);
    EXPECT_STREQ(buf, "red");
    EXPECT_EQ(SendMessage(dlist, CB_GETLBTEXTLEN, 1, 0), 5);
    // Setting -1 clears the selection and the field; CB_ERR is the normal result of that, not a
    // failure.
    EXPECT_EQ(SendMessage(dlist, CB_SETCURSEL, (WPARAM)-1, 0), CB_ERR);
    EXPECT_EQ(text(dlist), "");
    // Typing into the field of a drop-down combo box.
    notes.clear();
    SetFocus(drop);
    // With all of "red" selected, the typed word replaces it instead of being added to it.
    SendMessage(drop, CB_SETEDITSEL, 0, MAKELPARAM(0, -1));
    type("teal");
    EXPECT_EQ(text(drop), "teal");
    EXPECT_TRUE(noted(91, CBN_EDITCHANGE));
    EXPECT_TRUE(noted(91, CBN_SETFOCUS));
    SendMessage(drop, CB_RESETCONTENT, 0, 0);
    EXPECT_EQ(SendMessage(drop, CB_GETCOUNT, 0, 0), 0);
    // Owner-drawn combo box items are drawn by the owner with the combo box's id.
    drawn.clear();
    HWND od = make("COMBOBOX", "", CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS, 93, 120, 80);
    SendMessage(od, CB_ADDSTRING, 0, (LPARAM) "x");
    SendMessage(od, CB_SETCURSEL, 0, 0);
    win_headless_pump();
    ASSERT_FALSE(drawn.empty());
    EXPECT_EQ(drawn.back().CtlType, (UINT)ODT_COMBOBOX);
    EXPECT_EQ(drawn.back().CtlID, 93u);
    EXPECT_EQ(drawn.back().hwndItem, od);
}

// Holds the procedure the edit field had before subclassing, where the plain function below can
// reach it.
LRESULT (*g_edit_next)(HWND, UINT, WPARAM, LPARAM);
// Drops printable characters other than digits, so "a1b2c3" leaves "123". Codes below 32 pass,
// which keeps Backspace working. The old procedure is reached through CallWindowProc because the
// value from SetWindowLongPtr need not be an address that can be called directly.
LRESULT digits_only(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_CHAR && wp >= 32 && (wp < '0' || wp > '9'))
        return 0;
    return CallWindowProc(g_edit_next, h, msg, wp, lp);
}

TEST_F(Controls, SubclassingReplacesTheWindowProcedure) {
    HWND e = make("EDIT", "", ES_AUTOHSCROLL, 100);
    g_edit_next = (WNDPROC)SetWindowLongPtr(e, GWL_WNDPROC, (LPARAM)digits_only);
    ASSERT_TRUE(g_edit_next);
    SetFocus(e);
    type("a1b2c3");
    EXPECT_EQ(text(e), "123");
}

TEST_F(Controls, ScrollBarControl) {
    int codes = 0, last = -1;
    // The fixture's handler is kept and called for the remaining messages, so its records still
    // work.
    auto old = handler();
    handler() = [&](HWND h, UINT msg, WPARAM wp, LPARAM lp, bool *handled) -> LRESULT {
        if (h == parent && msg == WM_HSCROLL) {
            ++codes;
            // SB_ENDSCROLL closes a scroll action. It is counted but kept out of last, so one
            // click on an arrow gives two codes while last still names the arrow's action.
            if (wp != SB_ENDSCROLL)
                last = (int)wp;
            return 0;
        }
        return old(h, msg, wp, lp, handled);
    };
    HWND sb = make("SCROLLBAR", "", SBS_HORZ, 110, 120, 16);
    SetScrollRange(sb, SB_CTL, 0, 50, FALSE);
    EXPECT_EQ(SetScrollPos(sb, SB_CTL, 20, TRUE), 0);
    EXPECT_EQ(GetScrollPos(sb, SB_CTL), 20);
    // The result is the previous position, 20, while the new one is held to the end of the range:
    // 90 becomes 50.
    EXPECT_EQ(SetScrollPos(sb, SB_CTL, 90, TRUE), 20);
    EXPECT_EQ(GetScrollPos(sb, SB_CTL), 50);
    EXPECT_EQ(GetWindowLong(sb, GWL_STYLE) & (WS_HSCROLL | WS_VSCROLL), 0);
    win_input_click(sb, 2, 5, 1, 0);
    win_headless_pump();
    EXPECT_EQ(last, SB_LINEUP);
    EXPECT_EQ(codes, 2);
    SetFocus(sb);
    win_input_key(VK_RIGHT, 0, 0);
    win_headless_pump();
    EXPECT_EQ(last, SB_LINEDOWN);
}

} // namespace

namespace {

// A list box made with WS_VSCROLL shows its bar whenever its items do not
// fit and hides it when they do, as often as that changes; the bar shows
// its arrows and scrolls the list by its arrows, its shaft and its thumb.
TEST_F(Controls, AListBoxScrollBarComesAndGoesAndScrollsByMouseAndKeys) {
    HWND lb = make("LISTBOX", "", WS_BORDER | WS_VSCROLL | LBS_NOTIFY, 30, 120, 100);
    auto has_bar = [lb]() { return (GetWindowLong(lb, GWL_STYLE) & WS_VSCROLL) != 0; };
    // The names start at 100 again on each call; the test relies on the number of items, not on
    // their text.
    auto fill = [lb](int n) {
        for (int i = 0; i < n; ++i)
            SendMessage(lb, LB_ADDSTRING, 0, (LPARAM)("item " + std::to_string(100 + i)).c_str());
    };
    auto top_index = [lb]() { return (int)SendMessage(lb, LB_GETTOPINDEX, 0, 0); };
    EXPECT_FALSE(has_bar()) << "an empty list needs no bar";
    fill(3);
    EXPECT_FALSE(has_bar()) << "three items fit";
    fill(27);
    ASSERT_TRUE(has_bar()) << "thirty items do not fit";
    RECT c;
    // Read once the bar is showing, so the width no longer includes it and the bar lies just right
    // of c.right.
    GetClientRect(lb, &c);
    int rows = c.bottom / (int)SendMessage(lb, LB_GETITEMHEIGHT, 0, 0);
    // The highest top index that still fills the list with whole rows: if 9 rows fit, it is 30 - 9
    // = 21.
    int max = 30 - rows;
    int bx = c.right + 8; // the middle of the bar, beside the client area
    // Both arrows show their glyphs.
    EXPECT_EQ(win_window_pixel(lb, bx, 8), RGB(0, 0, 0)) << "the up arrow";
    EXPECT_EQ(win_window_pixel(lb, bx, c.bottom - 9), RGB(0, 0, 0)) << "the down arrow";

    struct Step {
        const char *what;
        int y_down, y_up; // a press and a release on the bar (y of the client area)
        int top;          // LB_GETTOPINDEX after it
    };
    // The order matters, since each step starts where the one before it stopped: 1, then a page
    // further to 1 + rows, back one to rows, then to max and to 0. The first drag therefore works
    // out where to press from rows / max, the thumb's place after the up arrow.
    const Step steps[] = {
        {"the down arrow", c.bottom - 8, c.bottom - 8, 1},
        {"the shaft below the thumb", c.bottom - 20, c.bottom - 20, 1 + rows},
        {"the up arrow", 4, 4, rows},
        {"the thumb dragged to the end", 17 + 8 + (c.bottom - 51) * rows / max, c.bottom, max},
        {"the thumb dragged to the start", c.bottom - 26, 0, 0},
    };
    for (const Step &s : steps) {
        win_input_mouse_down(lb, bx, s.y_down, 1, 0);
        // Passing through the midpoint gives a drag some movement on the way. For the arrows and
        // the shaft the press and release points are equal, so these moves stay in place.
        win_input_mouse_move(lb, bx, (s.y_down + s.y_up) / 2, 0);
        win_input_mouse_move(lb, bx, s.y_up, 0);
        win_input_mouse_up(lb, bx, s.y_up, 1, 0);
        win_headless_pump();
        EXPECT_EQ(top_index(), s.top) << s.what;
        // The list and its bar each hold a position, and the two must agree after every step.
        EXPECT_EQ(GetScrollPos(lb, SB_VERT), s.top) << s.what;
    }
    // The keyboard scrolls it too.
    SetFocus(lb);
    win_input_key(VK_END, 0, 0);
    win_headless_pump();
    // End goes to the last item, which brings the list to its highest top index.
    EXPECT_EQ(top_index(), max);
    EXPECT_EQ(GetScrollPos(lb, SB_VERT), max);
    // Emptied, the bar goes; filled again, it comes back.
    SendMessage(lb, LB_RESETCONTENT, 0, 0);
    EXPECT_FALSE(has_bar());
    fill(30);
    EXPECT_TRUE(has_bar());
    // Shrinks the list one item at a time, so the bar has to go during ordinary deletion and not
    // just on a reset.
    while (SendMessage(lb, LB_GETCOUNT, 0, 0) > 2)
        SendMessage(lb, LB_DELETESTRING, 0, 0);
    EXPECT_FALSE(has_bar()) << "two items fit again";
}

// A combo box made with WS_VSCROLL keeps its edit field and button whole:
// the bar is its list's.
TEST_F(Controls, AComboBoxScrollStyleGoesToItsList) {
    for (DWORD kind : {(DWORD)CBS_DROPDOWN, (DWORD)CBS_DROPDOWNLIST}) {
        HWND cb = make("COMBOBOX", "", kind | WS_VSCROLL, 40, 120, 100);
        // The style asked for at creation must be gone from the combo box's own window, or it
        // would get a bar of its own.
        EXPECT_EQ(GetWindowLong(cb, GWL_STYLE) & (WS_VSCROLL | WS_HSCROLL), 0) << kind;
        RECT w, c;
        GetWindowRect(cb, &w);
        GetClientRect(cb, &c);
        EXPECT_EQ(c.right, w.right - w.left) << "no strip beside the field";
        // The right end of the closed box is its button with the arrow, not a bar.
        int h = c.bottom;
        // Takes the button to be as wide as it is high, so the point h / 2 in from the right and h
        // / 2 down is its middle, where the arrow is black.
        EXPECT_EQ(win_window_pixel(cb, c.right - h / 2, h / 2), RGB(0, 0, 0)) << kind;
        DestroyWindow(cb);
    }
}

} // namespace
