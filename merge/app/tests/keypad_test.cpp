// Keypad files and the keypad palette, and the keyboard hook of the
// dialogs: F1 for help and Ctrl+Tab around the dialog and its palettes.
#include "ui_fixture.h"

#include "qrn_qfs/qrn_qfs.h"
#include "tlx/filters.h"
#include "tlx/recipe.h"
#include "tlxapp/tlxapp.h"

#include <cstring>
#include <string>

namespace {

using uitest::Services;

// Feeds keypad texts straight to the parser from a table of cases, then drives the palette window
// with a PM4.KEY file written into the test's scratch directory. The palette tests rest on their
// fixture, which makes PM4 the current filter and points recipe item 225 at that directory before
// KeypadShow looks for the file. The later tests go through the shared state in ui_dialogs: its
// palette handles form the Ctrl+Tab ring, and the pushed dialog context supplies the help topic. A
// test that pushes a context pops it again at its end, and TearDown closes the keypad before the
// platform is reset.
struct FileCase {
    const char *name;
    const char *text;
    int valid;
    int slot;          // a slot that must hold the label (-1: none)
    const char *label; // and its label, text and rest
    const char *key_text;
    const char *rest;
};

// A slot is page * 30 + row * 10 + column, so KEY 0,2 on page 1 is 30 + 0 + 2 = 32 and KEY 2,9 on
// page 4 is 120 + 20 + 9 = 149, the last one. KEY 9,9 on page 4 would be 219 and makes the whole
// file invalid. A label is cut to 5 characters and a text to 49, and the rest is still found after
// the cut.
const FileCase file_cases[] = {
    {"one key on page 1", "KEYPAD Mine\nPAGE 1\nKEY 0,2 Ab xyz and more\nEND\n", 1, 32, "Ab", "xyz",
     "and more"},
    {"page 0 before any PAGE", "KEYPAD x\nKEY 2,9\tL\tT\nEND", 1, 29, "L", "T", ""},
    {"blanks before the label", "KEYPAD x\nKEY 1,1   Lb  Tx\nEND\n", 1, 11, "Lb", "Tx", ""},
    {"long fields are cut",
     "KEYPAD x\nKEY 0,0 ABCDEFGH 0123456789012345678901234567890123456789012345678901234 r\nEND\n", 1, 0,
     "ABCDE", "0123456789012345678901234567890123456789012345678", "r"},
    {"no END", "KEYPAD x\nKEY 0,0 a b\n", 0, -1, "", "", ""},
    {"END without KEYPAD", "END\n", 0, -1, "", "", ""},
    {"two KEYPAD lines", "KEYPAD a\nKEYPAD b\nEND\n", 0, -1, "", "", ""},
    {"a PAGE of two digits", "KEYPAD a\nPAGE 12\nEND\n", 0, -1, "", "", ""},
    {"a KEY on page 5", "KEYPAD a\nPAGE 5\nKEY 0,0 a b\nEND\n", 0, -1, "", "", ""},
    {"a KEY beyond the last slot", "KEYPAD a\nPAGE 4\nKEY 9,9 a b\nEND\n", 0, -1, "", "", ""},
    {"the last slot", "KEYPAD a\nPAGE 4\nKEY 2,9 a b\nEND\n", 1, 149, "a", "b", ""},
    {"a KEY without a text", "KEYPAD a\nKEY 0,0 a\nEND\n", 0, -1, "", "", ""},
    {"a KEY with a bad place", "KEYPAD a\nKEY 0;0 a b\nEND\n", 0, -1, "", "", ""},
    {"an empty line before END", "KEYPAD a\n\nEND\n", 0, -1, "", "", ""},
    {"an empty line after END", "KEYPAD a\nEND\n\nKEY 0,0 a b\n", 1, -1, "", "", ""},
    {"lines after END are taken", "KEYPAD a\nEND\nKEY 0,1 q w\n", 1, 1, "q", "w", ""},
    {"an unknown keyword", "KEYPAD a\nKEYS 0,0 a b\nEND\n", 0, -1, "", "", ""},
};

// Cases with slot -1 check the return value alone; what a refused text leaves in the record is not
// pinned down here.
TEST(KeypadFiles, AreReadByTheirRules) {
    static KEYPADREC rec;
    for (const FileCase &c : file_cases) {
        EXPECT_EQ(KeypadParseText(c.text, strlen(c.text), &rec), c.valid) << c.name;
        if (c.slot >= 0) {
            EXPECT_STREQ(rec.keys[c.slot].label, c.label) << c.name;
            EXPECT_STREQ(rec.keys[c.slot].text, c.key_text) << c.name;
            EXPECT_STREQ(rec.keys[c.slot].rest, c.rest) << c.name;
        }
    }
    // The length is the whole text without its terminating zero: 17 bytes for the first line and 4
    // for the END line. The title keeps its inner blank, unlike a label, which ends at one.
    KeypadParseText("KEYPAD The title\nEND\n", 21, &rec);
    EXPECT_STREQ(rec.title, "The title");
}

// Adds one edit field with id 200 while the dialog is being made, so a test can fetch it with
// GetDlgItem as soon as CreateDialog returns.
LRESULT edit_dialog(HWND d, UINT msg, WPARAM, LPARAM) {
    if (msg == WM_INITDIALOG) {
        CreateWindow("EDIT", "", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 4, 4, 80, 12, d, (HMENU)200,
                     ui_shell.instance, nullptr);
        return TRUE;
    }
    return FALSE;
}

class Keypad : public Services {
  protected:
    // A member and not a local of SetUp, because tlx_filters points at it for the whole test;
    // TearDown clears that pointer before the fixture goes.
    FILTERENTRY filter{};
    void SetUp() override {
        Services::SetUp();
        snprintf(filter.short_name, sizeof filter.short_name, "PM4");
        tlx_filters = &filter;
        tlx_filter_count = 1;
        tlx_current_filter = 0;
        // The directory ends in a backslash because the file name is put straight behind it, as
        // the path in the invalid-file message shows.
        RecipeSetItem(225, (dos(scratch) + "\\").c_str());
        // The file library's messages as the program shows them.
        QfsSetStringLoader(
            [](HINSTANCE, UINT id, char *b, int n) { return LoadString(ui_shell.instance, id, b, n); });
        // The hook gets the caption before the text, while MessageBox wants the text first, so the
        // two change places here.
        QfsSetMessageHook(
            [](HWND w, const char *caption, const char *text) { MessageBox(w, text, caption, MB_OK); });
    }
    // The keypad and the hook go first, while their platform is still up; the base class resets it
    // last.
    void TearDown() override {
        KeypadClose();
        PubRemoveHook();
        tlx_filters = nullptr;
        tlx_filter_count = 0;
        tlx_current_filter = -1;
        QfsSetStringLoader(nullptr);
        QfsSetMessageHook(nullptr);
        Services::TearDown();
    }
    // The stream is a temporary, so the file is flushed and closed when the statement ends and a
    // KeypadShow right after it reads the full text.
    void write_keypad(const std::string &text) { std::ofstream(scratch + "/PM4.KEY") << text; }
};

TEST_F(Keypad, AKeyOfTheSecondPageTypesItsTextIntoTheDialogsField) {
    write_keypad("KEYPAD Mine\r\nPAGE 1\r\nKEY 0,2 Ab xyz rest\r\nEND\r\n");
    HWND dlg = CreateDialog(ui_shell.instance, "INDICATE", main, edit_dialog);
    ASSERT_NE(dlg, nullptr);
    UiPushContext(dlg, nullptr, 2300, 0);
    KeypadShow();
    HWND k = ui_dialogs.keypad;
    ASSERT_NE(k, nullptr);
    ASSERT_NE(KeypadRecord(), nullptr);
    // KeypadShow makes the window and loads the record but leaves it hidden at this point; the
    // test shows it itself further down.
    EXPECT_FALSE(IsWindowVisible(k));
    char label[16];
    // A button's number is its place within the page, so KEY 0,2 is the first button + 2 on
    // whichever page shows. The key of page 1 must not appear under it yet.
    GetDlgItemText(k, KEYPAD_FIRST_BUTTON + 2, label, sizeof label);
    EXPECT_STREQ(label, ""); // page 0 shows
    // One scroll step shows page 1.
    SendMessage(k, WM_VSCROLL, SB_LINEDOWN, 0);
    SendMessage(k, WM_VSCROLL, SB_ENDSCROLL, 0);
    GetDlgItemText(k, KEYPAD_FIRST_BUTTON + 2, label, sizeof label);
    EXPECT_STREQ(label, "Ab");
    EXPECT_EQ(GetScrollPos(GetDlgItem(k, KEYPAD_SCROLL), SB_CTL), 1);
    // The field that got the focus becomes the target; the keypad shows.
    HWND edit = GetDlgItem(dlg, 200);
    SetWindowText(edit, "<>");
    // The caret stands between the two brackets with nothing selected, so typed text is inserted
    // there and replaces neither.
    SendMessage(edit, EM_SETSEL, 1, MAKELPARAM(1, 1));
    ui_frame.keypad_target = edit;
    ShowWindow(k, SW_SHOWNA);
    SendMessage(k, WM_COMMAND, KEYPAD_FIRST_BUTTON + 2, MAKELPARAM(0, BN_CLICKED));
    char text[32];
    GetWindowText(edit, text, sizeof text);
    // Only the key's text is typed; its label and the word after the text stay out of the field.
    EXPECT_STREQ(text, "<xyz>");
    EXPECT_EQ(GetFocus(), edit);
    // The record keeps the slot and not the button: page 1 times 30 plus button 2.
    EXPECT_EQ(KeypadRecord()->pressed, 32);
    // Scrolling stays within the five pages.
    for (int i = 0; i < 8; i++)
        SendMessage(k, WM_VSCROLL, SB_PAGEDOWN, 0);
    // Eight page steps from page 1 would lead to 9, but the position stops at 4, the last page.
    EXPECT_EQ(GetScrollPos(GetDlgItem(k, KEYPAD_SCROLL), SB_CTL), 4);
    std::string png = scratch + "/keypad.png";
    // Goes back to page 1 for the picture, since the last page of this file has no keys.
    SendMessage(k, WM_VSCROLL, SB_THUMBPOSITION, MAKELPARAM(1, 0));
    SendMessage(k, WM_VSCROLL, SB_ENDSCROLL, 0);
    ASSERT_TRUE(win_window_to_png(k, png.c_str()));
    EXPECT_EQ(golden::compare(png, std::string(MIRVO_TEST_SOURCE_DIR) + "/golden/keypad.png"), "");
    UiPopContext();
}

// The one KEY line computes to slot 219, beyond the last slot 149, so the load fails as a whole
// and no record is kept.
TEST_F(Keypad, AnInvalidFileSaysSoAndLeavesTheKeysEmpty) {
    write_keypad("KEYPAD a\r\nPAGE 4\r\nKEY 9,9 a b\r\nEND\r\n");
    KeypadShow();
    EXPECT_EQ(KeypadRecord(), nullptr);
    // An assertion, because the record at index 0 is read right after it.
    ASSERT_EQ(win_message_box_count(), 1);
    WINMSGBOXRECORD r{};
    win_message_box_get(0, &r);
    EXPECT_EQ(std::string(r.text), dos(scratch) + "\\PM4.KEY is not a valid keypad definition file");
    EXPECT_STREQ(r.caption, "Load Keypad");
    // Its keys do nothing.
    SendMessage(ui_dialogs.keypad, WM_COMMAND, KEYPAD_FIRST_BUTTON, MAKELPARAM(0, BN_CLICKED));
    // No file at all: no keys and no message.
    KeypadClose();
    std::filesystem::remove(scratch + "/PM4.KEY");
    KeypadShow();
    EXPECT_EQ(KeypadRecord(), nullptr);
    // The count runs on through the test, so 1 is still the box of the invalid file and the
    // missing file added none.
    EXPECT_EQ(win_message_box_count(), 1);
}

// The ring is dialog, field palette, tint palette, keypad and back to the dialog. Closed or hidden
// palettes are left out, and a window that is not in the ring leads to the dialog.
TEST_F(Keypad, CtrlTabGoesAroundTheOpenPalettesAndBackToTheDialog) {
    HWND dlg = CreateDialog(ui_shell.instance, "INDICATE", main, edit_dialog);
    UiPushContext(dlg, nullptr, 3400, 0);
    auto palette = [&] {
        HWND p = CreateWindow("STATIC", "", WS_POPUP | WS_VISIBLE, 0, 0, 40, 20, main, nullptr,
                              ui_shell.instance, nullptr);
        return p;
    };
    // Plain popups are enough here, since the ring is found from the handles in ui_dialogs and the
    // visibility of the windows.
    HWND field = palette(), tint = palette(), keypad = palette();
    struct Case {
        const char *what;
        HWND from;
        bool field_open, tint_open, keypad_open;
        HWND to;
    } cases[] = {
        {"dialog to the field palette", dlg, true, true, true, field},
        {"field palette to the tint palette", field, true, true, true, tint},
        {"tint palette to the keypad", tint, true, true, true, keypad},
        {"keypad back to the dialog", keypad, true, true, true, dlg},
        {"keypad alone back to the dialog", keypad, false, false, true, dlg},
        {"dialog past closed palettes to the keypad", dlg, false, false, true, keypad},
        {"a window outside the ring", main, true, true, true, dlg},
    };
    for (const Case &c : cases) {
        // A null handle is how ui_dialogs says that a palette is not open.
        ui_dialogs.field_palette = c.field_open ? field : nullptr;
        ui_dialogs.tint_palette = c.tint_open ? tint : nullptr;
        ui_dialogs.keypad = c.keypad_open ? keypad : nullptr;
        EXPECT_EQ(PubNextPaletteWindow(c.from), c.to) << c.what;
    }
    // A hidden palette is passed over.
    ui_dialogs.field_palette = field;
    ShowWindow(field, SW_HIDE);
    EXPECT_EQ(PubNextPaletteWindow(dlg), tint);
    // Cleared before TearDown calls KeypadClose, because these handles are bare STATIC windows and
    // not a loaded keypad.
    ui_dialogs.field_palette = ui_dialogs.tint_palette = ui_dialogs.keypad = nullptr;
    UiPopContext();
}

TEST_F(Keypad, F1InADialogOpensItsTopicAndInAMenuTheIndex) {
    // The program_dir hook is a plain function pointer, so its lambda cannot capture a local. The
    // string is static also because the hook hands out a pointer into it.
    static std::string dir;
    dir = dos(scratch) + "\\";
    UIHOOKS h{};
    h.program_dir = [] { return dir.c_str(); };
    UiSetHooks(&h);
    PubInstallHook();
    HWND dlg = CreateDialog(ui_shell.instance, "INDICATE", main, edit_dialog);
    UiPushContext(dlg, nullptr, 3600, 0);
    MSG m{};
    m.hwnd = GetDlgItem(dlg, 200);
    m.message = WM_KEYDOWN;
    m.wParam = VK_F1;
    int before = win_help_count();
    // The hook opens the help but returns FALSE, so F1 is not swallowed. This call, the menu one
    // and the one after UiPopContext each add a help record, in the order of the cases below.
    EXPECT_FALSE(CallMsgFilter(&m, MSGF_DIALOGBOX));
    EXPECT_FALSE(CallMsgFilter(&m, MSGF_MENU));
    UiPopContext();
    EXPECT_FALSE(CallMsgFilter(&m, MSGF_DIALOGBOX)); // no context at the main level
    ASSERT_EQ(win_help_count(), before + 3);
    struct Case {
        UINT command;
        DWORD data;
    } cases[] = {{HELP_CONTEXT, 3600}, {HELP_INDEX, 0}, {HELP_INDEX, 0}};
    for (int i = 0; i < 3; i++) {
        WINHELPRECORD r{};
        win_help_get(before + i, &r);
        EXPECT_EQ(r.command, cases[i].command) << i;
        EXPECT_EQ(r.data, cases[i].data) << i;
        EXPECT_EQ(std::string(r.file), dir + "LTLX4.HLP");
    }
    // Ctrl+Tab is taken by the hook.
    UiPushContext(dlg, nullptr, 3600, 0);
    SetFocus(GetDlgItem(dlg, 200));
    m.wParam = VK_TAB;
    // The hook looks at the state of the Ctrl key and not at the message, so the key press has to
    // be pumped through before the filter is called.
    win_input_keydown(VK_CONTROL, 0, 0);
    win_headless_pump();
    EXPECT_TRUE(CallMsgFilter(&m, MSGF_DIALOGBOX));
    win_input_keyup(VK_CONTROL, 0, 0);
    win_headless_pump();
    EXPECT_FALSE(CallMsgFilter(&m, MSGF_DIALOGBOX)); // a plain Tab is left to the dialog
    UiPopContext();
}

} // namespace
