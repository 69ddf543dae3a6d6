// The F1 help hook held around dialogs and the call-backs the window
// library is handed: nested holds, help for the program's own dialogs,
// message 3024 to another module's dialog, font enumeration by mode, the
// print-abort instances.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "lmwin/app.h"
#include "lmwin/hook.h"
#include "lmwinlib/lmwinlib.h"
#include "win/headless.h"
#include "win/windows.h"

#include "headless_main.h"

namespace {

// Exercises the F1 help hook and the call-backs ENUMFUNC and PRNTFUNC against a headless main
// window. One hand-built dialog template serves the tests that need a dialog. Key messages reach
// the hook either directly through CallMsgFilter or through the modal loop of a real dialog, and
// the outcome is read from the help request record or from g_seen. The hook's hold count and the
// help context are shared by the whole process, so the fixture puts both back after each test.
enum { ID_COMBO = 201, ID_BUTTON = 202 };

// A dialog template in the Windows 3.x layout: a drop-down combo box (with
// its edit field) and a push button.
std::vector<uint8_t> dialog_template() {
    std::vector<uint8_t> t;
    // Low byte first, whatever the host's byte order: 0x1234 is stored as 34 12.
    auto word = [&](uint16_t w) {
        t.push_back(static_cast<uint8_t>(w));
        t.push_back(static_cast<uint8_t>(w >> 8));
    };
    auto dword = [&](uint32_t d) {
        word(static_cast<uint16_t>(d));
        word(static_cast<uint16_t>(d >> 16));
    };
    auto text = [&](const char *s) { t.insert(t.end(), s, s + strlen(s) + 1); };
    // DS_SETFONT is not among the styles, so no font size or face name may follow the title; the
    // first control's record starts right there.
    dword(WS_POPUP | WS_CAPTION | DS_MODALFRAME);
    // The number of control records that follow; it must be raised when a control is added below.
    t.push_back(2);
    word(10), word(10), word(160), word(80);
    t.push_back(0); // no menu
    t.push_back(0); // the dialog class
    text("Test");
    word(8), word(8), word(100), word(60), word(ID_COMBO);
    dword(WS_CHILD | WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWN);
    // The one-byte class code of a combo box, then an empty text and a zero count of extra data
    // bytes.
    t.push_back(0x85);
    t.push_back(0);
    t.push_back(0);
    word(8), word(60), word(40), word(14), word(ID_BUTTON);
    dword(WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON);
    t.push_back(0x80);
    text("OK");
    t.push_back(0);
    return t;
}

// What the dialog procedure of another module saw.
struct Seen {
    int help_messages = 0;
    HWND help_control = nullptr;
    HWND edit_field = nullptr;
    HWND combo = nullptr;
};
// Global because the dialog procedure has no other way to hand its findings to the test; SetUp
// clears it.
Seen g_seen;

LRESULT other_module_dialog(HWND dlg, UINT message, WPARAM word, LPARAM) {
    switch (message) {
    case WM_INITDIALOG: {
        // F1 released in the combo box's edit field, then the dialog ends.
        HWND combo = GetDlgItem(dlg, ID_COMBO);
        g_seen.combo = combo;
        g_seen.edit_field = GetWindow(combo, GW_CHILD);
        SetFocus(g_seen.edit_field);
        // Posted, not sent: only a message taken from the queue passes the modal loop's filter,
        // while a sent one would go straight to the edit field. It is posted before the cancel
        // command so that the loop meets F1 while the dialog still runs.
        PostMessage(g_seen.edit_field, WM_KEYUP, APP_VK_F1, 0);
        PostMessage(dlg, WM_COMMAND, IDCANCEL, 0);
        // FALSE tells the dialog manager that the focus is already set; TRUE would let it move the
        // focus to a control of its own choice.
        return FALSE;
    }
    case APP_MSG_CONTROL_HELP:
        g_seen.help_messages++;
        // The word parameter carries the window handle of the control that help is wanted for.
        g_seen.help_control = reinterpret_cast<HWND>(word);
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(word) == IDCANCEL)
            EndDialog(dlg, IDCANCEL);
        return TRUE;
    default:
        return FALSE;
    }
}

LRESULT plain_dialog(HWND, UINT message, WPARAM, LPARAM) {
    return message == WM_INITDIALOG ? TRUE : FALSE;
}

class HelpHook : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(main_.open("lmwin_hook", "LmwinHookMain", DefWindowProc, false));
        g_seen = Seen{};
        tpl_ = dialog_template();
    }
    void TearDown() override {
        // Drops the holds a failed test may have left, so that the next one starts from a count of
        // 0.
        help_hook_release_all();
        help_context_exchange(0);
        main_.close();
    }
    // F1 released on a window, as the dialog manager's loop offers it.
    void f1_on(HWND window) {
        MSG m{};
        m.hwnd = window;
        m.message = WM_KEYUP;
        m.wParam = APP_VK_F1;
        // Runs the installed message filter hooks on a message that was never queued. With no hook
        // installed nothing happens, which the nesting test relies on.
        CallMsgFilter(&m, MSGF_DIALOGBOX);
    }
    // A running total that the fixture does not reset, so tests compare it with a value taken
    // beforehand.
    int32_t help_requests() const { return lmw_help_last()->count; }
    HeadlessMain main_;
    std::vector<uint8_t> tpl_;
};

TEST_F(HelpHook, NestedHoldsInstallTheHookOnceAndTheLastReleaseRemovesIt) {
    HWND dlg = CreateDialogIndirect(app_instance, tpl_.data(), app_main_hwnd, plain_dialog);
    ASSERT_TRUE(dlg);
    HWND button = GetDlgItem(dlg, ID_BUTTON);
    SetFocus(button);
    int32_t before = help_requests();
    f1_on(button);
    EXPECT_EQ(help_requests(), before) << "no hook while no dialog holds it";

    help_hook_hold(1);
    TAKE_MSG1(1); // an outside library's dialog inside ours shares the count
    EXPECT_EQ(help_hook_count, 2);
    EXPECT_EQ(help_hook_installed(), 1);
    f1_on(button);
    // A second installed hook would have made this before + 2.
    EXPECT_EQ(help_requests(), before + 1) << "one hook, one request";

    TAKE_MSG1(0);
    EXPECT_EQ(help_hook_count, 1);
    EXPECT_EQ(help_hook_installed(), 1) << "the first release keeps it";
    f1_on(button);
    EXPECT_EQ(help_requests(), before + 2);

    help_hook_hold(0);
    EXPECT_EQ(help_hook_count, 0);
    EXPECT_EQ(help_hook_installed(), 0) << "the second removes it";
    f1_on(button);
    EXPECT_EQ(help_requests(), before + 2);
    // The count must stay at 0 here: at -1, the next hold would only bring it back to 0.
    help_hook_hold(0);
    EXPECT_EQ(help_hook_count, 0) << "a release too many changes nothing";
    DestroyWindow(dlg);
}

TEST_F(HelpHook, F1InTheProgramsOwnDialogShowsTheHelpOfTheFocusedControl) {
    HWND dlg = CreateDialogIndirect(app_instance, tpl_.data(), app_main_hwnd, plain_dialog);
    ASSERT_TRUE(dlg);
    HWND button = GetDlgItem(dlg, ID_BUTTON);
    SetFocus(button);
    help_hook_hold(1);
    // The exchange returns the context it replaces, which is kept and put back at the end. Getting
    // 2312 back then also shows that the help request left the context alone.
    int16_t before = help_context_exchange(2312);
    int32_t count = help_requests();
    // Only the release of F1 in a dialog asks for help.
    MSG down{};
    down.hwnd = button;
    down.message = WM_KEYDOWN;
    down.wParam = APP_VK_F1;
    CallMsgFilter(&down, MSGF_DIALOGBOX);
    // The two messages miss by one condition each: the first is a key press with the dialog code,
    // this one a key release with the menu code.
    MSG menu_key = down;
    menu_key.message = WM_KEYUP;
    CallMsgFilter(&menu_key, MSGF_MENU);
    EXPECT_EQ(help_requests(), count);
    f1_on(button);
    ASSERT_EQ(help_requests(), count + 1);
    EXPECT_EQ(lmw_help_last()->context, 2312);
    EXPECT_EQ(lmw_help_last()->control, ID_BUTTON);
    EXPECT_EQ(lmw_help_last()->window, button);
    EXPECT_EQ(g_seen.help_messages, 0) << "nothing is sent to the program's own dialog";
    EXPECT_EQ(help_context_exchange(before), 2312) << "the context is put back";
    help_hook_hold(0);
    DestroyWindow(dlg);
}

TEST_F(HelpHook, F1InAComboBoxOfAnotherModulesDialogSendsItTheComboBox) {
    // The dialog manager's own modal loop offers the dialog's messages to
    // the hook.
    HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, tpl_.size());
    ASSERT_TRUE(mem);
    memcpy(GlobalLock(mem), tpl_.data(), tpl_.size());
    GlobalUnlock(mem);
    // Only has to differ from app_instance, so that the dialog does not pass for one of the
    // program's own; no module is loaded for it.
    auto other = reinterpret_cast<HINSTANCE>(static_cast<uintptr_t>(0x4D4F44));
    int32_t count = help_requests();
    help_hook_hold(1);
    // Returns only after the dialog has ended, so both posted messages have been handled and
    // g_seen is complete when it is checked below.
    EXPECT_EQ(DialogBoxIndirect(other, mem, app_main_hwnd, other_module_dialog), IDCANCEL);
    help_hook_hold(0);
    GlobalFree(mem);
    ASSERT_TRUE(g_seen.edit_field) << "the drop-down combo box has its edit field";
    EXPECT_EQ(g_seen.help_messages, 1);
    EXPECT_NE(g_seen.help_control, g_seen.edit_field);
    EXPECT_EQ(g_seen.help_control, g_seen.combo) << "the combo box is the control";
    EXPECT_EQ(help_requests(), count) << "no help of the program's own";
}

TEST_F(HelpHook, FontEnumerationGoesToTheListOfItsMode) {
    // The lists belong to the library and outlast a test, so they are emptied before entries are
    // counted.
    for (int list : {LMW_FONTS_SCREEN, LMW_FONTS_PRINTER, LMW_FONTS_SIZES})
        lmw_font_list_clear(list);
    LOGFONT f{};
    strcpy(f.lfFaceName, "Alpha");
    TEXTMETRIC tm{};
    tm.tmHeight = 12;
    int16_t mode = 0;
    // The last argument is the address of mode, so assigning to mode below redirects the next
    // call. A result of 1 asks the enumeration to go on.
    EXPECT_EQ(ENUMFUNC(&f, &tm, 4, reinterpret_cast<LPARAM>(&mode)), 1);
    EXPECT_EQ(ENUMFUNC(&f, &tm, 4, reinterpret_cast<LPARAM>(&mode)), 1);
    EXPECT_EQ(lmw_font_list_count(LMW_FONTS_SCREEN), 1) << "a face once";
    // Here the height counts as well: Alpha at 12 and at 18 gives two entries, the later one at
    // index 1.
    mode = 2;
    ENUMFUNC(&f, &tm, 4, reinterpret_cast<LPARAM>(&mode));
    tm.tmHeight = 18;
    ENUMFUNC(&f, &tm, 4, reinterpret_cast<LPARAM>(&mode));
    EXPECT_EQ(lmw_font_list_count(LMW_FONTS_SIZES), 2) << "each size of the face";
    EXPECT_EQ(lmw_font_list_entry(LMW_FONTS_SIZES, 1)->height, 18);
    mode = 7;
    strcpy(f.lfFaceName, "Beta");
    ENUMFUNC(&f, &tm, 4, reinterpret_cast<LPARAM>(&mode));
    ASSERT_EQ(lmw_font_list_count(LMW_FONTS_PRINTER), 1) << "any other mode: the printer list";
    EXPECT_STREQ(lmw_font_list_entry(LMW_FONTS_PRINTER, 0)->face, "Beta");
    EXPECT_EQ(lmw_font_list_count(LMW_FONTS_SCREEN), 1);
    // Through the window library with the call-back the start handed it.
    lmw_callbacks_set(ENUMFUNC, PRNTFUNC, APPOPENDLG);
    HDC dc = GetDC(app_main_hwnd);
    EXPECT_GT(lmw_font_enumerate(dc, nullptr, 0), 0) << "the screen's families";
    ReleaseDC(app_main_hwnd, dc);
    // Takes the call-backs out again so that they do not stay set for later tests.
    lmw_callbacks_set(nullptr, nullptr, nullptr);
}

TEST_F(HelpHook, PrintAbortInstancesAreMadeKeptAndFreed) {
    // The first argument makes (1) or frees (0) an instance; the second picks the dialog procedure
    // (1) or the abort procedure (0).
    FARPROC dialog = PRNTFUNC(1, 1);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(PRNTFUNC(1, 1), dialog) << "the kept instance";
    FARPROC abort = PRNTFUNC(1, 0);
    ASSERT_TRUE(abort);
    EXPECT_NE(abort, dialog);
    // Clears any earlier cancel, or the first abort_proc call could already answer that printing
    // stops.
    lmw_print_abort_reset();
    auto abort_proc = reinterpret_cast<LMW_ABORTPROC>(abort);
    auto dialog_proc = reinterpret_cast<DLGPROC>(dialog);
    EXPECT_TRUE(abort_proc(nullptr, 0)) << "printing goes on";
    HWND dlg = CreateDialogIndirect(app_instance, tpl_.data(), app_main_hwnd, dialog_proc);
    ASSERT_TRUE(dlg);
    // Sent, so the dialog procedure has dealt with the cancel before abort_proc is asked again on
    // the next line.
    SendMessage(dlg, WM_COMMAND, IDCANCEL, 0);
    EXPECT_FALSE(abort_proc(nullptr, 0)) << "Cancel in the abort dialog stops it";
    DestroyWindow(dlg);
    lmw_print_abort_reset();
    EXPECT_EQ(PRNTFUNC(0, 1), nullptr);
    EXPECT_EQ(PRNTFUNC(0, 0), nullptr);
    EXPECT_EQ(PRNTFUNC(0, 0), nullptr) << "freeing twice frees nothing more";
}

} // namespace
