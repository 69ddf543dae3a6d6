// Form Definition: fields added and inserted through the form, the checks
// of name, type and length, the record length and its warning, the length a
// type change forces, Cancel restoring the recipe, and the dialog's picture.
#include "app_fixture.h"

#include "rcvapp/impload.h"

namespace {

using rcvtest::App;

// Drives the Form Definition dialog from outside: each test puts text and choices into its
// controls, sends the notifications a user's action would raise, then compares the controls, the
// message boxes and the recipe with what it expects. The dialog edits the recipe in place, so the
// Rcp calls see a field as soon as a button has added it. Each test calls start_recipe before
// open, because the dialog needs the main window as its parent.
class Form : public App {
  protected:
    HWND dialog = nullptr;
    void TearDown() override {
        // A test may end with the dialog already gone, so the handle is tested before use; the
        // dialog goes before the base class takes down the rest.
        if (dialog && IsWindow(dialog))
            DestroyWindow(dialog);
        App::TearDown();
    }
    void open() {
        dialog = CreateDialog((HINSTANCE)GetModuleHandle(nullptr), "IMPFORM", main, DEFINEDBDLGPROC);
        ASSERT_NE(dialog, nullptr);
        ShowWindow(dialog, SW_SHOW);
        win_headless_pump();
    }
    void start_recipe() {
        ASSERT_NE(start(), nullptr);
        command(RCV_CMD_NEW);
        RcpSetItem(RI_IMPORT, "D:\\FORM.TXT");
        RcpSetItem(RI_KIND, "0 0 Flat ASCII");
    }
    std::string text(int id) {
        char t[64] = {0};
        GetDlgItemText(dialog, id, t, sizeof t);
        return t;
    }
    bool on(int id) { return IsWindowEnabled(GetDlgItem(dialog, id)); }
    // Typed as the user types: the edit is marked modified.
    void type(int id, const char *t) {
        SetDlgItemText(dialog, id, t);
        // Setting an edit's text clears its modify flag, so the flag has to be raised after the
        // text is in.
        SendDlgItemMessage(dialog, id, EM_SETMODIFY, 1, 0);
        // The notification code sits in the high word of lParam and the id alone in wParam; the
        // low word, the place of the control's handle, stays 0.
        SendMessage(dialog, WM_COMMAND, id, MAKELPARAM(0, EN_CHANGE));
    }
    void choose(int index) {
        // CB_SETCURSEL raises no notification of its own, so without the message that follows the
        // dialog would not learn of the new type.
        SendDlgItemMessage(dialog, 122, CB_SETCURSEL, (WPARAM)index, 0);
        SendMessage(dialog, WM_COMMAND, 122, MAKELPARAM(0, CBN_SELCHANGE));
    }
    void press(int id) {
        SendMessage(dialog, WM_COMMAND, id, 0);
        win_headless_pump();
    }
};

TEST_F(Form, AddsFieldsAndChecksTheirNamesAndDates) {
    start_recipe();
    open();
    char caption[128] = {0};
    GetWindowText(dialog, caption, sizeof caption);
    EXPECT_STREQ(caption, "Form Definition - File: FORM.TXT");
    EXPECT_EQ(rcv_shell.help_context, 4500u);
    EXPECT_FALSE(on(125));
    EXPECT_FALSE(on(126));
    type(100, "name");
    type(110, "10");
    EXPECT_TRUE(on(125) && on(131));
    // Lower-case letters are refused in a name, and a refused press adds nothing to the recipe.
    press(125);
    EXPECT_STREQ(last_box().text, "Invalid field name");
    EXPECT_EQ(RcpHasFields(), 0);
    type(100, "NAME");
    press(125);
    EXPECT_STREQ(RcpFieldItemOf(0, FI_NAME), "NAME");
    EXPECT_STREQ(RcpFieldItemOf(0, FI_WIDTH), "10");
    EXPECT_EQ(text(124), "10");
    // A second field named the same is refused.
    type(100, "NAME");
    press(125);
    EXPECT_STREQ(last_box().text, "A field with this name already exists");
    EXPECT_EQ(RcpLastFieldIndex(), 0);
    // A date: the type change forces 8; 12 is refused, 10 accepted.
    type(100, "BORN");
    // The box comes up inside the SendMessage of choose, so its answer must be queued beforehand.
    win_answer_message_box(IDOK);
    choose(2);
    EXPECT_STREQ(last_box().text, "This will change the length of the field");
    EXPECT_EQ(text(110), "8");
    type(110, "12");
    press(125);
    EXPECT_STREQ(last_box().text, "Date length must be 6, 8 or 10");
    EXPECT_EQ(RcpLastFieldIndex(), 0);
    type(110, "10");
    press(125);
    ASSERT_EQ(RcpLastFieldIndex(), 1);
    EXPECT_STREQ(RcpFieldItemOf(1, FI_TYPE), "D");
    // NAME with 10 and BORN with 10 make a record of 20.
    EXPECT_STREQ(RcpItem(RI_RECLEN), "20");
    // Logical, refused: the combo goes back.
    win_answer_message_box(IDCANCEL);
    choose(3);
    EXPECT_EQ(SendDlgItemMessage(dialog, 122, CB_GETCURSEL, 0, 0), 2);
    // Insert Above puts a new field before the current one.
    type(100, "FIRST");
    choose(0);
    // BORN is current at index 1, so FIRST takes index 1 and BORN moves to 2; the delete that
    // follows brings the last index from 2 back to 1.
    press(128);
    EXPECT_STREQ(RcpFieldItemOf(1, FI_NAME), "FIRST");
    EXPECT_STREQ(RcpFieldItemOf(2, FI_NAME), "BORN");
    press(126);
    EXPECT_EQ(RcpLastFieldIndex(), 1);
    press(IDOK);
    EXPECT_EQ(AppCurrentDialog(), rcv_shell.bar);
    EXPECT_EQ(RcpLastFieldIndex(), 1);
}

TEST_F(Form, ALongRecordIsWarnedOfAndStored) {
    start_recipe();
    open();
    // Four fields make 4000 bytes, still within 4095; the fifth makes 5000 and brings the warning.
    // It is only a warning: the fifth field and the total are stored all the same.
    for (const char *name : {"A", "B", "C", "D", "E"}) {
        type(100, name);
        type(110, "1000");
        press(125);
    }
    EXPECT_EQ(RcpLastFieldIndex(), 4);
    EXPECT_STREQ(RcpItem(RI_RECLEN), "5000");
    EXPECT_EQ(text(124), "5000");
    EXPECT_STREQ(last_box().text,
                 "The record size has exceeded 4095 bytes, please reduce the length of one or more fields");
}

TEST_F(Form, CancelLeavesTheRecipeAsItWas) {
    start_recipe();
    RcpSetFieldItemAt(0, FI_NAME, "KEEP");
    // The calls without an index act on the current field, here the one just named at index 0.
    RcpSetFieldItem(FI_WIDTH, "4");
    RcpSetFieldItem(FI_TYPE, "C");
    open();
    EXPECT_EQ(text(100), "KEEP");
    for (const char *name : {"ONE", "TWO"}) {
        type(100, name);
        press(125);
    }
    // KEEP at 0 and the two new ones give a last index of 2; Cancel must drop both, although they
    // were already in the recipe.
    EXPECT_EQ(RcpLastFieldIndex(), 2);
    press(IDCANCEL);
    EXPECT_EQ(RcpLastFieldIndex(), 0);
    EXPECT_STREQ(RcpFieldItemOf(0, FI_NAME), "KEEP");
    EXPECT_EQ(AppCurrentDialog(), rcv_shell.bar);
}

TEST_F(Form, TheDialogEqualsItsPicture) {
    // Written before start_recipe brings the program up, so that the picture is taken with the 3-D
    // look off.
    WritePrivateProfileString("LRCV", "3d", "NO", ini().c_str());
    start_recipe();
    RcpSetFieldItemAt(0, FI_NAME, "PRICE");
    RcpSetFieldItem(FI_WIDTH, "8");
    RcpSetFieldItem(FI_TYPE, "N");
    RcpSetFieldItem(FI_DECIMALS, "2");
    open();
    same_picture(dialog, "impform");
}

} // namespace
