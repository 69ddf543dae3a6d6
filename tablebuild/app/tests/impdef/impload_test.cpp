// Load Import File: the kind, character set and delimiter stored in the
// recipe, the tab delimiter typed as its name, the sampling pass of
// delimited files over an import file of the test, the file choice, help,
// the number check the definition dialogs share, and the dialog's picture.
#include "app_fixture.h"

#include "rcvapp/impload.h"

#include <cstring>

namespace {

using rcvtest::App;

// Runs the Load Import File dialog over small files written into the test's own directory, which
// the program sees as drive D. A test fills in the file, kind and delimiter, presses OK through
// ok(), and then looks at the recipe, where the choices land, and at the fields a sampling pass
// made for delimited files. Answers to file and message boxes are queued before the message that
// raises them. The dialog can be opened more than once in a test, to see what it reads back from
// the recipe.
class Load : public App {
  protected:
    HWND dialog = nullptr;
    void TearDown() override {
        if (dialog && IsWindow(dialog))
            DestroyWindow(dialog);
        App::TearDown();
    }
    void open() {
        // OK and Cancel only hide a dialog made with CreateDialog, so the former window still
        // exists and is destroyed before its handle is overwritten.
        if (dialog && IsWindow(dialog))
            DestroyWindow(dialog);
        dialog = CreateDialog((HINSTANCE)GetModuleHandle(nullptr), "IMPLOAD", main, LOADIMPORTDLGPROC);
        ASSERT_NE(dialog, nullptr);
        ShowWindow(dialog, SW_SHOW);
    }
    std::string text(int id) {
        char t[260] = {0};
        GetDlgItemText(dialog, id, t, sizeof t);
        return t;
    }
    void choose_kind(int index) {
        // The selection change has to be announced by hand, since CB_SETCURSEL notifies nobody.
        SendDlgItemMessage(dialog, 103, CB_SETCURSEL, (WPARAM)index, 0);
        SendMessage(dialog, WM_COMMAND, 103, MAKELPARAM(0, CBN_SELCHANGE));
    }
    bool on(int id) { return IsWindowEnabled(GetDlgItem(dialog, id)); }
    void ok() {
        SendMessage(dialog, WM_COMMAND, IDOK, 0);
        win_headless_pump();
    }
};

TEST_F(Load, ACustomTabDelimiterInSmallLettersIsStoredAsATabAndSamplesTheFields) {
    // Binary mode keeps the CR LF pairs exactly as written. Each record has a quoted text and a
    // bare number, so sampling should give two fields, the second numeric.
    std::ofstream(dir + "/PEOPLE.TXT", std::ios::binary) << "\"SMITH\"\t12\r\n\"JONES\"\t7\r\n";
    ASSERT_NE(start(), nullptr);
    command(RCV_CMD_NEW);
    open();
    EXPECT_EQ(rcv_shell.help_context, 4400u);
    EXPECT_FALSE(on(IDOK)); // no file yet
    EXPECT_FALSE(on(104));
    win_answer_file("D:\\PEOPLE.TXT");
    SendMessage(dialog, WM_COMMAND, 101, 0);
    EXPECT_EQ(text(100), "D:\\PEOPLE.TXT");
    EXPECT_TRUE(on(IDOK));
    choose_kind(3);
    EXPECT_TRUE(on(104) && on(105) && on(107));
    SetDlgItemText(dialog, 104, "{tab}");
    ok();
    EXPECT_FALSE(IsWindowVisible(dialog));
    EXPECT_STREQ(RcpItem(RI_DELIM), "\t");
    // The custom kind has no entry of its own in the recipe: it is stored as CDF with its
    // delimiter, and rcv_custom_delimiter keeps the difference. That is why the dialog opened
    // again below shows index 2, not 3.
    EXPECT_STREQ(RcpItem(RI_KIND), "2 0 CDF");
    EXPECT_STREQ(RcpItem(RI_IMPORT), "D:\\PEOPLE.TXT");
    EXPECT_EQ(rcv_custom_delimiter, 1);
    ASSERT_EQ(RcpLastFieldIndex(), 1);
    EXPECT_STREQ(RcpFieldItemOf(1, FI_TYPE), "N");
    EXPECT_EQ(AppCurrentDialog(), rcv_shell.bar);
    // Opened again: CDF with the tab in a disabled delimiter edit.
    open();
    EXPECT_EQ(SendDlgItemMessage(dialog, 103, CB_GETCURSEL, 0, 0), 2);
    // The edit holds the tab character itself here; the name in braces appears only when the Tab
    // button writes it.
    EXPECT_EQ(text(104), "\t");
    EXPECT_FALSE(on(104));
    // The Tab button writes the tab's name; CDF puts the comma back.
    choose_kind(3);
    SendMessage(dialog, WM_COMMAND, 107, 0);
    EXPECT_EQ(text(104), "{TAB}");
    choose_kind(2);
    EXPECT_EQ(text(104), ",");
    EXPECT_FALSE(on(107));
}

TEST_F(Load, FlatAsciiStoresTheKindAndCharacterSetAndMakesNoFields) {
    std::ofstream(dir + "/FLAT.TXT") << "ABC  123\r\n";
    ASSERT_NE(start(), nullptr);
    command(RCV_CMD_NEW);
    RcpSetItem(RI_IMPORT, "D:\\FLAT.TXT");
    open();
    EXPECT_EQ(text(100), "D:\\FLAT.TXT");
    EXPECT_EQ(SendDlgItemMessage(dialog, 106, CB_GETCURSEL, 0, 0), 0);
    char cs[64] = {0};
    SendDlgItemMessage(dialog, 106, CB_GETLBTEXT, 0, (LPARAM)cs);
    EXPECT_STREQ(cs, "8-Bit PC");
    ok();
    EXPECT_STREQ(RcpItem(RI_KIND), "0 0 Flat ASCII");
    // A flat file has no delimiters to sample by, so OK leaves the field list empty.
    EXPECT_EQ(RcpHasFields(), 0);
    // Cancel stores nothing.
    open();
    choose_kind(1);
    // Both choices differ from the stored ones, so the recipe could not pass the check below if
    // Cancel stored the kind.
    SendDlgItemMessage(dialog, 106, CB_SETCURSEL, 1, 0);
    SendMessage(dialog, WM_COMMAND, IDCANCEL, 0);
    win_headless_pump();
    EXPECT_STREQ(RcpItem(RI_KIND), "0 0 Flat ASCII");
    EXPECT_EQ(rcv_shell.help_context, 4400u); // the bar's step again
}

TEST_F(Load, ADelimitedFileWithoutTheDelimiterKeepsTheDialogOpen) {
    std::ofstream(dir + "/NONE.CDF") << "plain text\r\n";
    ASSERT_NE(start(), nullptr);
    command(RCV_CMD_NEW);
    RcpSetItem(RI_IMPORT, "D:\\NONE.CDF");
    open();
    choose_kind(2);
    // The file holds no comma, so the sampling pass fails and raises a box; unlike after a good
    // OK, the dialog must then stay visible and enabled for another try.
    win_answer_message_box(IDOK);
    ok();
    EXPECT_TRUE(IsWindowVisible(dialog));
    EXPECT_TRUE(IsWindowEnabled(dialog));
    EXPECT_STREQ(RcpItem(RI_KIND), "2 0 CDF"); // stored all the same
}

TEST_F(Load, HelpAsksForItsContext) {
    ASSERT_NE(start(), nullptr);
    open();
    SendMessage(dialog, WM_COMMAND, 9, 0);
    win_headless_pump();
    ASSERT_EQ(win_help_count(), 1);
    WINHELPRECORD h{};
    // The help call is recorded, not shown, and the record must carry the same context number the
    // shell holds for this dialog.
    win_help_get(0, &h);
    EXPECT_EQ(h.command, (UINT)HELP_CONTEXT);
    EXPECT_EQ(h.data, 4400u);
}

TEST_F(Load, TheDialogEqualsItsPicture) {
    WritePrivateProfileString("LRCV", "3d", "NO", ini().c_str());
    ASSERT_NE(start(), nullptr);
    command(RCV_CMD_NEW);
    RcpSetItem(RI_IMPORT, "D:\\SALES.TXT");
    open();
    win_headless_pump();
    same_picture(dialog, "impload");
}

TEST_F(Load, TheNumberCheckNamesTheBound) {
    ASSERT_NE(start(), nullptr);
    open();
    // The answer is 0 for an accepted number and 1 for a refused one. Empty text counts as 0 and
    // so falls below the bound of 1, while a minus sign is no digit, so "-3" gets the message
    // about a number and not the one about the lower bound.
    struct Case {
        const char *text;
        int answer;
        const char *box;
    } cases[] = {
        {"12", 0, nullptr},
        {"", 1, "Item must be 1 or higher"},
        {"0", 1, "Item must be 1 or higher"},
        {"10000", 1, "Item must be 9999 or lower"},
        {"1x", 1, "Item must contain a number"},
        {"-3", 1, "Item must contain a number"},
    };
    for (const Case &c : cases) {
        // Counted afresh for each case, because last_box alone could still show the box of the
        // case before.
        int boxes = win_message_box_count();
        SetDlgItemText(dialog, 104, c.text);
        EXPECT_EQ(DlgCheckNumber(dialog, 104, 1, 9999), c.answer) << c.text;
        if (c.box) {
            ASSERT_EQ(win_message_box_count(), boxes + 1) << c.text;
            EXPECT_STREQ(last_box().text, c.box);
            // After a refusal the focus stands in the offending edit, ready for correction.
            EXPECT_EQ(GetFocus(), GetDlgItem(dialog, 104));
        } else {
            EXPECT_EQ(win_message_box_count(), boxes);
        }
    }
    // With a lower bound of 0 the same empty text passes.
    SetDlgItemText(dialog, 104, "");
    EXPECT_EQ(DlgCheckNumber(dialog, 104, 0, 19), 0) << "empty counts as 0";
}

} // namespace
