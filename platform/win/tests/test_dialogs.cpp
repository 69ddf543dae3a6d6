// The dialog manager: compiled and in-memory templates, WM_INITDIALOG,
// notifications, the keyboard interface, modal and modeless dialogs.
#include "dlgbuild.h"
#include "fixture.h"
#include "test_ids.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

using namespace wintest;

namespace {

// Runs dialogs against the platform's dialog manager and checks their focus, notifications,
// results, sizes and colours. A test stores a lambda in the std::function returned here, and
// test_dlg_proc, the procedure passed to each dialog call, forwards messages to it. The fixture
// empties that shared slot before and after each test. Input for a modal dialog has to be queued
// before the call or from inside the dialog, because the call returns only once the dialog has
// ended. Modeless tests queue input and then pump messages before they look at the result.
std::function<LRESULT(HWND, UINT, WPARAM, LPARAM)> &dlg_handler() {
    static std::function<LRESULT(HWND, UINT, WPARAM, LPARAM)> h;
    return h;
}

// A dialog procedure is a plain function pointer and cannot carry captures, hence the detour
// through the shared slot. With no handler set it returns FALSE, which leaves the message to the
// dialog manager's default handling.
LRESULT test_dlg_proc(HWND hDlg, UINT msg, WPARAM wp, LPARAM lp) {
    return dlg_handler() ? dlg_handler()(hDlg, msg, wp, lp) : FALSE;
}

// One WM_COMMAND, unpacked from the 16-bit layout: the id in wParam, the control in the low word
// of lParam and the notification code in its high word. BN_CLICKED is 0, so a command sent with a
// zero lParam also reads as a click.
struct Command {
    int id;
    int code;
    HWND from;
};

class Dialogs : public Platform {
  protected:
    void SetUp() override {
        Platform::SetUp();
        dlg_handler() = nullptr;
    }
    void TearDown() override {
        // Emptied before the platform goes down: the lambda may refer to locals of a test body
        // that has already returned, and a dialog still open at this point could otherwise call
        // it.
        dlg_handler() = nullptr;
        Platform::TearDown();
    }
    // A handler that records commands and ends the dialog on IDOK and IDCANCEL.
    std::vector<Command> commands;
    std::function<void(HWND)> on_init, on_end;
    // The lambda captures the fixture, not copies of its members, so a test may set on_init after
    // this call as long as the dialog does not exist yet. Returning TRUE from WM_INITDIALOG lets
    // the dialog manager place the initial focus.
    void standard_handler() {
        dlg_handler() = [this](HWND d, UINT msg, WPARAM wp, LPARAM lp) -> LRESULT {
            if (msg == WM_INITDIALOG) {
                if (on_init)
                    on_init(d);
                return TRUE;
            }
            if (msg == WM_COMMAND) {
                // Recorded before EndDialog, so the closing command can still be checked after the
                // dialog has gone.
                commands.push_back({(int)LOWORD(wp), (int)HIWORD(lp), (HWND)(uintptr_t)LOWORD(lp)});
                if (LOWORD(wp) == IDOK || LOWORD(wp) == IDCANCEL) {
                    if (on_end)
                        on_end(d);
                    EndDialog(d, (int)LOWORD(wp));
                }
                return TRUE;
            }
            return FALSE;
        };
    }
    // Looks at everything recorded since the last commands.clear(), regardless of order or count.
    // Clear the list first when an earlier step could have produced the same command.
    bool had(int id, int code) const {
        for (const Command &c : commands)
            if (c.id == id && c.code == code)
                return true;
        return false;
    }
    // Text longer than 255 characters is cut to fit the buffer and its terminator.
    static std::string text(HWND h) {
        char buf[256];
        GetWindowText(h, buf, sizeof buf);
        return buf;
    }
};

TEST_F(Dialogs, CompiledTemplateMakesTheControlsAndRunsInitDialog) {
    HWND main = top("Main");
    ShowWindow(main, SW_SHOW);
    LPARAM seen_param = 0;
    int seen_first = 0;
    bool owner_disabled = false;
    std::string name;
    std::vector<std::string> classes;
    RECT edit_rect{}, mapped{40, 4, 100, 12}; // the template's place and size
    dlg_handler() = [&](HWND d, UINT msg, WPARAM wp, LPARAM lp) -> LRESULT {
        if (msg == WM_INITDIALOG) {
            seen_param = lp;
            // For WM_INITDIALOG wParam is the control about to receive the focus, and lParam is
            // the value given to DialogBoxParam.
            seen_first = GetDlgCtrlID((HWND)wp);
            // Sampled here because the owner is enabled again by the time DialogBoxParam returns.
            owner_disabled = !IsWindowEnabled(main);
            // Siblings come in z-order, and the class list expected below depends on that order.
            for (HWND h = GetWindow(d, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT)) {
                char cls[32];
                GetClassName(h, cls, sizeof cls);
                classes.push_back(cls);
            }
            GetWindowRect(GetDlgItem(d, IDC_NAME), &edit_rect);
            // Template positions are relative to the dialog's client area while GetWindowRect
            // gives screen coordinates, so the client origin is subtracted.
            POINT o{0, 0};
            ClientToScreen(d, &o);
            OffsetRect(&edit_rect, -o.x, -o.y);
            // The rectangle holds left, top, width and height, not two corners. Mapping corners
            // could differ by a pixel: with a 13-pixel vertical unit and halves rounded up, 4 maps
            // to 7 and 12 to 20, which add up to 27, while 16 maps to 26.
            MapDialogRect(d, &mapped);
            return TRUE;
        }
        if (msg == WM_COMMAND && LOWORD(wp) == IDOK) {
            char buf[64];
            // The field has to be read before the dialog ends, since its controls do not outlive
            // the modal call.
            GetDlgItemText(d, IDC_NAME, buf, sizeof buf);
            name = buf;
            EndDialog(d, 42);
            return TRUE;
        }
        return FALSE;
    };
    // Typed into the first tab stop (the name field), then Return presses the default button.
    win_input_script_text("char \"Ada\"\nkey RETURN\n");
    // The result 42 differs from IDOK, so the check below shows that the value comes from
    // EndDialog and not from the button's id.
    int r = DialogBoxParam(GetModuleHandle(nullptr), MAKEINTRESOURCE(IDD_FORM), main, test_dlg_proc, 1234);
    EXPECT_EQ(r, 42);
    EXPECT_EQ(seen_param, 1234);
    EXPECT_EQ(seen_first, IDC_NAME);
    EXPECT_TRUE(owner_disabled);
    EXPECT_TRUE(IsWindowEnabled(main));
    EXPECT_EQ(name, "Ada");
    EXPECT_EQ(classes, (std::vector<std::string>{"STATIC", "EDIT", "BUTTON", "BUTTON", "BUTTON", "LISTBOX",
                                                 "COMBOBOX", "BUTTON", "BUTTON", "BUTTON"}));
    // Place and size are each mapped from dialog units, as the system does.
    RECT want{mapped.left, mapped.top, mapped.left + mapped.right, mapped.top + mapped.bottom};
    EXPECT_TRUE(EqualRect(&edit_rect, &want))
        << edit_rect.left << "," << edit_rect.top << " " << edit_rect.right << "," << edit_rect.bottom;
    EXPECT_EQ(win_find_window("#32770", "Form"), nullptr); // the dialog is gone
}

TEST_F(Dialogs, InMemoryTemplateWithEscapeAndWithNoInputEndsAsCancel) {
    DlgBuilder b(WS_POPUP | WS_CAPTION | DS_MODALFRAME, 10, 10, 120, 60, "Memory", 8, "Helv");
    b.item(C_STATIC, "Text", 10, 4, 4, 60, 10, SS_LEFT);
    b.item(C_EDIT, "start", 11, 4, 16, 80, 12, WS_BORDER | WS_TABSTOP);
    b.item(C_BUTTON, "OK", IDOK, 4, 40, 40, 14, BS_DEFPUSHBUTTON | WS_TABSTOP);
    b.item(C_BUTTON, "Cancel", IDCANCEL, 50, 40, 40, 14, BS_PUSHBUTTON | WS_TABSTOP);
    HGLOBAL h = b.global();
    standard_handler();
    std::string edit_text;
    // The text is copied during WM_INITDIALOG because the edit control no longer exists when
    // DialogBoxIndirect returns.
    on_init = [&](HWND d) { edit_text = text(GetDlgItem(d, 11)); };
    win_input_script_text("key ESCAPE\n");
    EXPECT_EQ(DialogBoxIndirect(GetModuleHandle(nullptr), h, nullptr, test_dlg_proc), IDCANCEL);
    EXPECT_EQ(edit_text, "start");
    EXPECT_TRUE(had(IDCANCEL, BN_CLICKED));
    // Nothing will ever be typed: the dialog ends as Escape ends it.
    commands.clear();
    EXPECT_EQ(DialogBoxIndirect(GetModuleHandle(nullptr), h, nullptr, test_dlg_proc), IDCANCEL);
    EXPECT_TRUE(had(IDCANCEL, BN_CLICKED));
    GlobalFree(h);
    // A damaged template makes no dialog.
    DlgBuilder bad(WS_POPUP, 0, 0, 10, 10, "Bad");
    bad.item(0x99, "x", 1, 0, 0, 5, 5, 0);
    HGLOBAL hb = bad.global();
    // -1 means that no dialog could be created, which keeps it apart from the IDOK and IDCANCEL
    // results used here. The missing resource id below is reported the same way.
    EXPECT_EQ(DialogBoxIndirect(GetModuleHandle(nullptr), hb, nullptr, test_dlg_proc), -1);
    GlobalFree(hb);
    EXPECT_EQ(DialogBox(GetModuleHandle(nullptr), MAKEINTRESOURCE(9999), nullptr, test_dlg_proc), -1);
}

TEST_F(Dialogs, TabArrowsAndMnemonicsMoveTheFocus) {
    HWND main = top("Main");
    ShowWindow(main, SW_SHOW);
    standard_handler();
    HWND d = CreateDialog(GetModuleHandle(nullptr), MAKEINTRESOURCE(IDD_FORM), main, test_dlg_proc);
    ASSERT_TRUE(d);
    ShowWindow(d, SW_SHOW);
    auto focus_id = [&] { return GetDlgCtrlID(GetFocus()); };
    pump_dialog(d);
    EXPECT_EQ(focus_id(), IDC_NAME);
    // Each step starts from the focus left by the one before, so the rows cannot be reordered or
    // removed on their own. Tab from the left radio button goes to the list, not to the right
    // button: the group counts as one stop.
    struct Step {
        const char *keys;
        int focus;
    } steps[] = {
        {"key TAB", IDC_BOLD},
        {"key TAB", IDC_LEFT},
        {"key DOWN", IDC_RIGHT}, // arrows move in the radio group, and check the auto radio button
        {"key DOWN", IDC_LEFT},  // the group wraps
        {"key TAB", IDC_LIST},
        {"key TAB", IDC_COMBO},
        {"key TAB", IDOK},
        {"key TAB", IDCANCEL},
        {"key TAB", IDC_HELPBTN},
        {"key TAB", IDC_NAME}, // wraps to the first tab stop
        {"key TAB shift", IDC_HELPBTN},
        {"key N alt", IDC_NAME}, // the label's mnemonic gives the focus to the field after it
        {"key B alt", IDC_BOLD},
        {"char \"r\"", IDC_RIGHT}, // a button has the focus: plain letters are mnemonics
    };
    for (const Step &s : steps) {
        win_input_script_line(s.keys);
        pump_dialog(d);
        EXPECT_EQ(focus_id(), s.focus) << s.keys;
    }
    EXPECT_EQ(IsDlgButtonChecked(d, IDC_BOLD), 1u); // Alt+B moved there and clicked it
    // The arrow keys last checked the left button; the plain "r" then checked the right one, which
    // clears its neighbour.
    EXPECT_EQ(IsDlgButtonChecked(d, IDC_RIGHT), 1u);
    EXPECT_EQ(IsDlgButtonChecked(d, IDC_LEFT), 0u);
    EXPECT_TRUE(had(IDC_BOLD, BN_CLICKED));
    EXPECT_TRUE(had(IDC_RIGHT, BN_CLICKED));
    // Tabbing into the name field selects its text.
    SetDlgItemText(d, IDC_NAME, "hello");
    // Help is the last tab stop, so the next Tab wraps round to the name field.
    SetFocus(GetDlgItem(d, IDC_HELPBTN));
    win_input_script_line("key TAB");
    pump_dialog(d);
    ASSERT_EQ(focus_id(), IDC_NAME);
    // EM_GETSEL packs the start of the selection in the low word and its end in the high word: 0
    // to 5 covers all of "hello".
    EXPECT_EQ(SendDlgItemMessage(d, IDC_NAME, EM_GETSEL, 0, 0), MAKELONG(0, 5));
    // Alt+H presses the Help button; Return on a focused push button presses it.
    win_input_script_line("key H alt");
    pump_dialog(d);
    EXPECT_TRUE(had(IDC_HELPBTN, BN_CLICKED));
    // A focused push button takes Return ahead of the default button, so this yields IDCANCEL and
    // not IDOK. It comes last because the standard handler ends the dialog on that command.
    SetFocus(GetDlgItem(d, IDCANCEL));
    win_input_script_line("key RETURN");
    pump_dialog(d);
    EXPECT_TRUE(had(IDCANCEL, BN_CLICKED));
    DestroyWindow(d);
}

TEST_F(Dialogs, ReturnPressesTheDefaultButtonAndDisabledButtonsAreSkipped) {
    DlgBuilder b(WS_POPUP | WS_CAPTION, 0, 0, 150, 60, "Defaults", 8, "Helv");
    b.item(C_EDIT, "", 11, 4, 4, 80, 12, WS_BORDER | WS_TABSTOP);
    b.item(C_BUTTON, "Go", 20, 4, 40, 40, 14, BS_DEFPUSHBUTTON | WS_TABSTOP);
    b.item(C_BUTTON, "Stop", 21, 50, 40, 40, 14, BS_PUSHBUTTON | WS_TABSTOP | WS_DISABLED);
    b.item(C_BUTTON, "Cancel", IDCANCEL, 100, 40, 40, 14, BS_PUSHBUTTON | WS_TABSTOP);
    standard_handler();
    // This call takes a pointer to the template bytes, whereas DialogBoxIndirect takes a global
    // memory handle.
    HWND d = CreateDialogIndirect(GetModuleHandle(nullptr), b.bytes.data(), nullptr, test_dlg_proc);
    ASSERT_TRUE(d);
    ShowWindow(d, SW_SHOW);
    pump_dialog(d);
    // The low word is the default button's id, and the high word DC_HASDEFID says that there is
    // one.
    EXPECT_EQ(SendMessage(d, DM_GETDEFID, 0, 0), MAKELONG(20, DC_HASDEFID));
    win_input_script_line("key RETURN");
    pump_dialog(d);
    // Id 20 is neither IDOK nor IDCANCEL, so the standard handler leaves the dialog open for the
    // steps that follow.
    EXPECT_TRUE(had(20, BN_CLICKED));
    // Tab passes over the disabled button.
    win_input_script_line("key TAB");
    win_input_script_line("key TAB");
    pump_dialog(d);
    // The first Tab goes from the edit field to button 20; the second skips 21 and lands on
    // Cancel.
    EXPECT_EQ(GetDlgCtrlID(GetFocus()), IDCANCEL);
    // A new default button.
    SendMessage(d, DM_SETDEFID, 21, 0);
    EnableWindow(GetDlgItem(d, 21), TRUE);
    // The focus is still on Cancel, which would take Return itself. From the edit field, Return
    // goes to the default button.
    SetFocus(GetDlgItem(d, 11));
    commands.clear();
    win_input_script_line("key RETURN");
    pump_dialog(d);
    EXPECT_TRUE(had(21, BN_CLICKED));
    // The low four style bits hold the button type. Changing the default has to demote the old
    // button as well as promote the new one, or two would be drawn as default.
    EXPECT_EQ(GetWindowLong(GetDlgItem(d, 20), GWL_STYLE) & 0x0F, BS_PUSHBUTTON);
    EXPECT_EQ(GetWindowLong(GetDlgItem(d, 21), GWL_STYLE) & 0x0F, BS_DEFPUSHBUTTON);
    // Closing from the system menu is a Cancel.
    SendMessage(d, WM_CLOSE, 0, 0);
    EXPECT_TRUE(had(IDCANCEL, BN_CLICKED));
}

TEST_F(Dialogs, NotificationCodesOfTheControls) {
    standard_handler();
    HWND d = CreateDialog(GetModuleHandle(nullptr), MAKEINTRESOURCE(IDD_FORM), nullptr, test_dlg_proc);
    ASSERT_TRUE(d);
    ShowWindow(d, SW_SHOW);
    pump_dialog(d);
    // No input has been sent yet: this comes from the initial focus on the name field.
    EXPECT_TRUE(had(IDC_NAME, EN_SETFOCUS));
    win_input_script_line("char \"x\"");
    pump_dialog(d);
    EXPECT_TRUE(had(IDC_NAME, EN_UPDATE));
    EXPECT_TRUE(had(IDC_NAME, EN_CHANGE));
    // A click on the check box: focus moves (EN_KILLFOCUS) and BN_CLICKED arrives.
    HWND bold = GetDlgItem(d, IDC_BOLD);
    win_input_click(bold, 3, 3, 1, 0);
    pump_dialog(d);
    EXPECT_TRUE(had(IDC_NAME, EN_KILLFOCUS));
    EXPECT_TRUE(had(IDC_BOLD, BN_CLICKED));
    EXPECT_EQ(IsDlgButtonChecked(d, IDC_BOLD), 1u);
    EXPECT_EQ(GetFocus(), bold);
    // The list box: a click and the arrow keys change the selection.
    HWND list = GetDlgItem(d, IDC_LIST);
    for (const char *s : {"pear", "apple", "fig"})
        SendMessage(list, LB_ADDSTRING, 0, (LPARAM)s);
    commands.clear();
    win_input_click(list, 5, 2, 1, 0);
    pump_dialog(d);
    EXPECT_TRUE(had(IDC_LIST, LBN_SETFOCUS));
    EXPECT_TRUE(had(IDC_LIST, LBN_SELCHANGE));
    // Selections are checked by index, so the result does not depend on the order in which the
    // list keeps its strings.
    EXPECT_EQ(SendMessage(list, LB_GETCURSEL, 0, 0), 0);
    win_input_script_line("key DOWN");
    pump_dialog(d);
    EXPECT_EQ(SendMessage(list, LB_GETCURSEL, 0, 0), 1);
    win_input_double_click(list, 5, 2, 1, 0);
    pump_dialog(d);
    EXPECT_TRUE(had(IDC_LIST, LBN_DBLCLK));
    // The combo box: Down chooses the next entry.
    HWND combo = GetDlgItem(d, IDC_COMBO);
    for (const char *s : {"one", "two", "three"})
        SendMessage(combo, CB_ADDSTRING, 0, (LPARAM)s);
    // Gives Down a known starting entry, so that it moves from index 0 to 1. The commands are
    // cleared after the focus change, so only the key can account for CBN_SELCHANGE.
    SendMessage(combo, CB_SETCURSEL, 0, 0);
    SetFocus(combo);
    commands.clear();
    win_input_script_line("key DOWN");
    pump_dialog(d);
    EXPECT_TRUE(had(IDC_COMBO, CBN_SELCHANGE));
    EXPECT_EQ(SendMessage(combo, CB_GETCURSEL, 0, 0), 1);
    // Index 1 is "two" only because the entries stay in the order they were added; sorted, it
    // would be "three".
    EXPECT_EQ(text(combo), "two");
    // F4 drops the list; a click in it chooses an entry and closes it.
    win_input_script_line("key F4");
    pump_dialog(d);
    EXPECT_TRUE(had(IDC_COMBO, CBN_DROPDOWN));
    EXPECT_TRUE(SendMessage(combo, CB_GETDROPPEDSTATE, 0, 0));
    RECT dropped;
    SendMessage(combo, CB_GETDROPPEDCONTROLRECT, 0, (LPARAM)&dropped);
    HWND under = nullptr;
    {
        RECT cr;
        GetWindowRect(combo, &cr);
        // A point just below the closed combo box falls inside the first row of the dropped list,
        // which is a window of its own.
        POINT p{cr.left + 5, cr.bottom + 3};
        under = WindowFromPoint(p);
        ASSERT_TRUE(under);
        ScreenToClient(under, &p);
        // Two row heights further down is index 2, "three". If p.y were 2 and rows 16 pixels high,
        // the click would land at 34, in the row from 32 to 47.
        int item_h = (int)SendMessage(combo, CB_GETITEMHEIGHT, 0, 0);
        win_input_click(under, p.x, p.y + 2 * item_h, 1, 0);
    }
    pump_dialog(d);
    EXPECT_FALSE(SendMessage(combo, CB_GETDROPPEDSTATE, 0, 0));
    EXPECT_EQ(SendMessage(combo, CB_GETCURSEL, 0, 0), 2);
    EXPECT_TRUE(had(IDC_COMBO, CBN_SELENDOK));
    EXPECT_TRUE(had(IDC_COMBO, CBN_CLOSEUP));
    DestroyWindow(d);
}

TEST_F(Dialogs, ModelessDialogBesideTheMainWindow) {
    HWND main = top("Main");
    ShowWindow(main, SW_SHOW);
    standard_handler();
    HWND d = CreateDialog(GetModuleHandle(nullptr), MAKEINTRESOURCE(IDD_FORM), main, test_dlg_proc);
    ASSERT_TRUE(d);
    ShowWindow(d, SW_SHOW);
    EXPECT_TRUE(IsWindowEnabled(main)); // a modeless dialog leaves its owner usable
    EXPECT_EQ(GetWindow(d, GW_OWNER), main);
    // The program's message loop hands the dialog's messages to IsDialogMessage.
    int main_keys = 0;
    // This slot serves the ordinary windows, separately from the dialog handler.
    handler() = [&](HWND h, UINT msg, WPARAM, LPARAM, bool *) -> LRESULT {
        if (h == main && msg == WM_KEYDOWN)
            ++main_keys;
        return 0;
    };
    // Tab goes to the dialog; the click then moves the focus to the main window, which gets the A.
    // The quit makes GetMessage return 0 and ends the loop.
    win_input_script_text("key TAB\nwindow \"Main\"\nclick 5 5\nkey A\nquit\n");
    MSG m;
    int handled_by_dialog = 0;
    while (GetMessage(&m, nullptr, 0, 0)) {
        // When IsDialogMessage returns true it has already translated and dispatched the message,
        // so passing it on again would process it twice. The IsWindow test keeps a destroyed
        // dialog's handle out of the call.
        if (IsWindow(d) && IsDialogMessage(d, &m)) {
            ++handled_by_dialog;
            continue;
        }
        TranslateMessage(&m);
        DispatchMessage(&m);
    }
    EXPECT_GT(handled_by_dialog, 0);
    // Only the A counts; had Tab leaked past the dialog to the main window, this would be 2.
    EXPECT_EQ(main_keys, 1);
    EXPECT_TRUE(IsWindow(d));
    DestroyWindow(d);
}

TEST_F(Dialogs, NestedModalDialogDisablesItsOwner) {
    HWND main = top("Main");
    ShowWindow(main, SW_SHOW);
    DlgBuilder b(WS_POPUP | WS_CAPTION, 0, 0, 100, 50, "Level", 8, "Helv");
    b.item(C_BUTTON, "OK", IDOK, 4, 30, 40, 14, BS_DEFPUSHBUTTON | WS_TABSTOP);
    HGLOBAL h = b.global();
    static HGLOBAL tmpl;
    tmpl = h;
    // The defaults are the opposite of what the checks expect, so a step that never runs makes the
    // test fail.
    struct Seen {
        HWND outer = nullptr;
        bool outer_enabled_inside = true, main_enabled_inside = true;
        bool outer_enabled_after = false;
        int inner_result = 0;
    };
    static Seen seen;
    // The static survives from one run to the next, so it is reset each time.
    seen = Seen{};
    static HWND s_main;
    s_main = main;
    // One handler serves both levels, told apart by the creation parameter: 1 for the outer
    // dialog, 2 for the inner.
    dlg_handler() = [](HWND d, UINT msg, WPARAM wp, LPARAM lp) -> LRESULT {
        if (msg == WM_INITDIALOG) {
            if (lp == 1) {
                seen.outer = d;
                // Posted rather than opened directly, so that WM_INITDIALOG returns and the outer
                // dialog's own message loop is running before the inner one starts.
                PostMessage(d, WM_USER + 5, 0, 0);
            } else {
                seen.outer_enabled_inside = IsWindowEnabled(seen.outer);
                seen.main_enabled_inside = IsWindowEnabled(s_main);
                PostMessage(d, WM_COMMAND, IDOK, 0);
            }
            return TRUE;
        }
        if (msg == WM_USER + 5) {
            // Blocks until the inner dialog ends with 5, so the next line sees the outer dialog
            // after its re-enabling. The outer one then ends itself with 7, a different number so
            // that the two results cannot be confused.
            seen.inner_result = DialogBoxIndirectParam(GetModuleHandle(nullptr), tmpl, d, test_dlg_proc, 2);
            seen.outer_enabled_after = IsWindowEnabled(d);
            EndDialog(d, 7);
            return TRUE;
        }
        if (msg == WM_COMMAND && wp == IDOK) {
            EndDialog(d, 5);
            return TRUE;
        }
        return FALSE;
    };
    EXPECT_EQ(DialogBoxIndirectParam(GetModuleHandle(nullptr), h, main, test_dlg_proc, 1), 7);
    EXPECT_EQ(seen.inner_result, 5);
    EXPECT_FALSE(seen.outer_enabled_inside);
    EXPECT_FALSE(seen.main_enabled_inside);
    EXPECT_TRUE(seen.outer_enabled_after);
    EXPECT_TRUE(IsWindowEnabled(main));
    GlobalFree(h);
}

TEST_F(Dialogs, DialogItemHelpers) {
    standard_handler();
    HWND d = CreateDialog(GetModuleHandle(nullptr), MAKEINTRESOURCE(IDD_FORM), nullptr, test_dlg_proc);
    ASSERT_TRUE(d);
    // The limits are those of 16-bit integers: 0 to 65535 unsigned, -32768 to 32767 signed.
    // Surrounding spaces are accepted, but a stray letter, an empty field or a value out of range
    // gives 0 with the flag FALSE.
    struct Case {
        const char *text;
        BOOL is_signed;
        UINT value;
        BOOL ok;
    } cases[] = {
        {"123", FALSE, 123, TRUE},
        {"  77 ", FALSE, 77, TRUE},
        {"-5", TRUE, (UINT)-5, TRUE},
        {"-5", FALSE, 0, FALSE},
        {"12a", FALSE, 0, FALSE},
        {"", FALSE, 0, FALSE},
        {"65535", FALSE, 65535, TRUE},
        {"65536", FALSE, 0, FALSE},
        {"32767", TRUE, 32767, TRUE},
        {"32768", TRUE, 0, FALSE},
        {"-32768", TRUE, (UINT)-32768, TRUE},
    };
    for (const Case &c : cases) {
        SetDlgItemText(d, IDC_NAME, c.text);
        // Neither TRUE nor FALSE, so the check fails if the call does not write the flag.
        BOOL ok = 2;
        EXPECT_EQ(GetDlgItemInt(d, IDC_NAME, &ok, c.is_signed), c.value) << c.text;
        EXPECT_EQ(ok, c.ok) << c.text;
    }
    SetDlgItemInt(d, IDC_NAME, (UINT)-12, TRUE);
    EXPECT_EQ(text(GetDlgItem(d, IDC_NAME)), "-12");
    // 40000 exceeds the signed 16-bit maximum, so it would come out negative if the unsigned flag
    // were ignored.
    SetDlgItemInt(d, IDC_NAME, 40000, FALSE);
    EXPECT_EQ(text(GetDlgItem(d, IDC_NAME)), "40000");
    CheckRadioButton(d, IDC_LEFT, IDC_RIGHT, IDC_RIGHT);
    EXPECT_EQ(IsDlgButtonChecked(d, IDC_LEFT), 0u);
    EXPECT_EQ(IsDlgButtonChecked(d, IDC_RIGHT), 1u);
    CheckDlgButton(d, IDC_BOLD, 1);
    EXPECT_EQ(IsDlgButtonChecked(d, IDC_BOLD), 1u);
    // The last argument asks for the previous control. FALSE steps forward from the right radio
    // button and wraps within its group; TRUE steps back from OK to the combo box.
    EXPECT_EQ(GetNextDlgGroupItem(d, GetDlgItem(d, IDC_RIGHT), FALSE), GetDlgItem(d, IDC_LEFT));
    EXPECT_EQ(GetNextDlgTabItem(d, GetDlgItem(d, IDOK), TRUE), GetDlgItem(d, IDC_COMBO));
    EXPECT_EQ(SendDlgItemMessage(d, 9999, WM_GETTEXTLENGTH, 0, 0), 0);
    // The dialog font is "Helv" at 8 points, a sans-serif face; its units differ from the system font's.
    HFONT f = (HFONT)SendMessage(d, WM_GETFONT, 0, 0);
    ASSERT_TRUE(f);
    EXPECT_EQ((HFONT)SendDlgItemMessage(d, IDC_NAME, WM_GETFONT, 0, 0), f);
    // A rectangle of 4 by 8 dialog units is exactly one base unit each way, so the mapped corner
    // gives the base units in pixels.
    RECT r{0, 0, 4, 8};
    MapDialogRect(d, &r);
    EXPECT_GT(r.right, 3);
    EXPECT_LT(r.right, 12);
    EXPECT_GT(r.bottom, 8);
    EXPECT_LT(r.bottom, 20);
    DestroyWindow(d);
}

TEST_F(Dialogs, ControlColoursComeFromTheDialogProcedure) {
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    DlgBuilder b(WS_POPUP | WS_CAPTION, 0, 0, 100, 50, "Colours", 8, "Helv");
    b.item(C_STATIC, "", 10, 4, 4, 40, 10, SS_LEFT);
    b.item(C_BUTTON, "OK", IDOK, 4, 30, 40, 14, BS_DEFPUSHBUTTON | WS_TABSTOP);
    int kinds_seen = 0;
    dlg_handler() = [&](HWND, UINT msg, WPARAM wp, LPARAM lp) -> LRESULT {
        // The high word of lParam names the kind of control being painted and wParam is its device
        // context. The returned brush fills the background, while SetBkColor covers the area
        // behind text.
        if (msg == WM_CTLCOLOR && HIWORD(lp) == CTLCOLOR_STATIC) {
            ++kinds_seen;
            SetBkColor((HDC)wp, RGB(255, 0, 0));
            return (LRESULT)red;
        }
        // TRUE for WM_INITDIALOG and FALSE for the rest, so other kinds of control and the dialog
        // itself keep their default colours.
        return msg == WM_INITDIALOG;
    };
    HWND d = CreateDialogIndirect(GetModuleHandle(nullptr), b.bytes.data(), nullptr, test_dlg_proc);
    ASSERT_TRUE(d);
    ShowWindow(d, SW_SHOW);
    win_headless_pump();
    HWND st = GetDlgItem(d, 10);
    // The static has no text, so a pixel near its corner shows pure background. It is mapped to
    // the dialog's coordinates because the pixel is read from the dialog.
    POINT p{2, 2};
    MapWindowPoints(st, d, &p, 1);
    EXPECT_EQ(win_window_pixel(d, p.x, p.y), RGB(255, 0, 0));
    // The static starts 4 units in from both edges, so this pixel lies outside it and must not
    // turn red.
    EXPECT_EQ(win_window_pixel(d, 1, 1), RGB(255, 255, 255)); // the dialog's own background
    EXPECT_GT(kinds_seen, 0);
    DestroyWindow(d);
    // Deleted only after the dialog is destroyed, since the handler returns this brush whenever
    // the static is painted.
    DeleteObject(red);
}

} // namespace

// While a modal dialog or a message box is up, its owner takes no mouse
// input: a press on it beeps, reaches neither its client area nor its frame,
// and does not activate it; the keyboard stays with the box.
TEST_F(Dialogs, TheOwnerOfAModalBoxTakesNoMouseInput) {
    HWND main = top("Main", WS_OVERLAPPEDWINDOW, 400, 300);
    ShowWindow(main, SW_SHOW);
    static std::vector<UINT> owner_got;
    owner_got.clear();
    // Notes client mouse messages, the non-client ones from move to right double-click, and
    // WM_ACTIVATE.
    handler() = [main](HWND h, UINT msg, WPARAM, LPARAM, bool *) -> LRESULT {
        if (h == main && ((msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST) ||
                          (msg >= WM_NCMOUSEMOVE && msg <= WM_NCRBUTTONDBLCLK) || msg == WM_ACTIVATE))
            owner_got.push_back(msg);
        return 0;
    };
    // Coordinates are relative to the client area, so a y of -10 lies above it, in the caption.
    auto press_owner = [main]() {
        win_input_click(main, 300, 250, 1, 0);   // the client area, beside the box
        win_input_click(main, 300, -10, 2, 0);   // the caption, with the right button
        win_input_mouse_move(main, 310, 240, 0); // moves are dropped too
    };
    // A dialog whose WM_INITDIALOG queues the presses and then Return.
    DlgBuilder b(WS_POPUP | WS_CAPTION | DS_MODALFRAME, 0, 0, 60, 30, "Box", 8, "Helv");
    b.item(C_BUTTON, "OK", IDOK, 4, 10, 40, 14, BS_DEFPUSHBUTTON | WS_TABSTOP);
    HGLOBAL h = b.global();
    static HWND s_active_inside;
    s_active_inside = nullptr;
    dlg_handler() = [press_owner](HWND d, UINT msg, WPARAM wp, LPARAM) -> LRESULT {
        if (msg == WM_INITDIALOG) {
            press_owner();
            win_input_key(VK_RETURN, 0, 0);
            return TRUE;
        }
        if (msg == WM_COMMAND && wp == IDOK) {
            // Return was queued after the presses, so they have already been handled when this
            // samples the active window.
            s_active_inside = GetActiveWindow();
            EndDialog(d, IDOK);
            return TRUE;
        }
        return FALSE;
    };
    int beeps = win_beep_count();
    owner_got.clear();
    EXPECT_EQ(DialogBoxIndirect(GetModuleHandle(nullptr), h, main, test_dlg_proc), IDOK);
    EXPECT_NE(s_active_inside, main) << "the owner was activated under its dialog";
    // Two clicks give two beeps; the mouse move adds none. The count is a difference because the
    // counter keeps running.
    EXPECT_EQ(win_beep_count() - beeps, 2) << "each press on the owner beeps";
    // Activation messages are dropped first: the owner may get them as the box opens and closes,
    // and the check is about the mouse only.
    owner_got.erase(std::remove(owner_got.begin(), owner_got.end(), (UINT)WM_ACTIVATE), owner_got.end());
    EXPECT_TRUE(owner_got.empty()) << "the owner got " << owner_got.size() << " mouse messages";
    EXPECT_EQ(GetActiveWindow(), main) << "the owner is active again once the dialog is gone";
    GlobalFree(h);

    // A message box alike: the presses come while it is up.
    beeps = win_beep_count();
    owner_got.clear();
    // MessageBox has no procedure here to queue input from, so the same presses are scripted
    // beforehand. The final Return picks OK, the default button.
    win_input_script_text("window Main\nclick 300 250\nclick 300 -10 right\nmove 310 240\nkey RETURN\n");
    EXPECT_EQ(MessageBox(main, "Text", "Caption", MB_OKCANCEL), IDOK);
    owner_got.erase(std::remove(owner_got.begin(), owner_got.end(), (UINT)WM_ACTIVATE), owner_got.end());
    EXPECT_TRUE(owner_got.empty()) << "the owner got " << owner_got.size() << " mouse messages";
    EXPECT_EQ(win_beep_count() - beeps, 2);

    // Once the box is gone the owner takes the mouse again.
    win_input_click(main, 300, 250, 1, 0);
    win_headless_pump();
    // The same point that stayed silent under the box now delivers a press, which shows that the
    // empty lists above were not due to a click that missed.
    EXPECT_NE(std::find(owner_got.begin(), owner_got.end(), (UINT)WM_LBUTTONDOWN), owner_got.end());
}

// Dialog units follow the dialog's font as they do on Windows 3.x at 96
// dots per inch: "Helv" 8 gives base units of 6 by 13 pixels, the system
// font 8 by 16 (within a pixel), so templates made for that system keep
// their sizes and their texts fit their controls.
TEST_F(Dialogs, DialogBaseUnitsMatchTheSystemsOwnWithinAPixel) {
    struct Case {
        const char *face; // null: the system font
        int points;
        int want_x, want_y;
    };
    const Case cases[] = {{"Helv", 8, 6, 13}, {"MS Sans Serif", 8, 6, 13}, {nullptr, 0, 8, 16}};
    for (const Case &c : cases) {
        DlgBuilder b(WS_POPUP | WS_CAPTION, 0, 0, 160, 80, "Units", c.points, c.face);
        b.item(C_STATIC, "Name:", 100, 4, 4, 40, 8, WS_VISIBLE);
        HGLOBAL h = b.global();
        // The call needs a pointer, so the handle is locked here and unlocked only once the dialog
        // is destroyed.
        HWND d = CreateDialogIndirect(GetModuleHandle(nullptr), GlobalLock(h), nullptr, test_dlg_proc);
        ASSERT_NE(d, nullptr);
        RECT units{0, 0, 4, 8};
        MapDialogRect(d, &units);
        RECT client;
        GetClientRect(d, &client);
        std::string what = c.face ? c.face : "system font";
        EXPECT_NEAR(units.right, c.want_x, 1) << what;
        EXPECT_NEAR(units.bottom, c.want_y, 1) << what;
        // The template's size in pixels follows from the units.
        EXPECT_EQ(client.right, (160 * units.right + 2) / 4) << what;
        // Computed from the measured units, as the table is only good to a pixel. Adding half the
        // divisor rounds to nearest: units of 6 by 13 give 962 / 4 = 240 wide and 1044 / 8 = 130
        // high.
        EXPECT_EQ(client.bottom, (80 * units.bottom + 4) / 8) << what;
        if (!c.face) {
            // GetDialogBaseUnits describes the system font alone, with the width in the low word
            // and the height in the high word, so it is compared only for the template that names
            // no font.
            LONG u = GetDialogBaseUnits();
            EXPECT_EQ(LOWORD(u), units.right);
            EXPECT_EQ(HIWORD(u), units.bottom);
        }
        DestroyWindow(d);
        GlobalUnlock(h);
        GlobalFree(h);
    }
}
