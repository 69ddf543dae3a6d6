// Interactive Definition over import files of the test: the header set with
// the caret, fields split and joined, the sample that cannot be typed into
// and whose caret the current field follows, delimited values, the checks,
// OK and Cancel on the recipe, and the dialog's picture.
#include "app_fixture.h"

#include "rcvapp/impload.h"

#include <cstring>

namespace {

using rcvtest::App;

// Works the Interactive Definition dialog, where a sample of the import file shows each field on
// its own line and the caret decides where a field is cut. A test calls recipe first, which writes
// the file and starts the program, then field for any fields that should exist, then open. From
// there it moves the caret with keys and presses buttons, and compares the sample text with the
// recipe behind it. Each field line ends in CR LF, two characters that count in caret positions
// but not in field widths.
class View : public App {
  protected:
    HWND dialog = nullptr;
    void TearDown() override {
        if (dialog && IsWindow(dialog))
            DestroyWindow(dialog);
        App::TearDown();
    }
    void recipe(const char *kind, const std::string &bytes, const char *skip = nullptr) {
        std::ofstream(dir + "/IMP.TXT", std::ios::binary) << bytes;
        ASSERT_NE(start(), nullptr);
        command(RCV_CMD_NEW);
        RcpSetItem(RI_IMPORT, "D:\\IMP.TXT");
        RcpSetItem(RI_KIND, kind);
        // With no skip given, RI_SKIP is left alone: a flat file then has no header end yet and
        // cannot be split until one is set. Passing "0" sets it at the start of the file.
        if (skip)
            RcpSetItem(RI_SKIP, skip);
    }
    void field(int16_t n, const char *name, const char *width, const char *type) {
        // The name goes in by index and makes field n current, so the two calls after it reach the
        // same field.
        RcpSetFieldItemAt(n, FI_NAME, name);
        RcpSetFieldItem(FI_WIDTH, width);
        RcpSetFieldItem(FI_TYPE, type);
    }
    void open() {
        dialog = CreateDialog((HINSTANCE)GetModuleHandle(nullptr), "IMPVIEW", main, DEFINEIMPORTDLGPROC);
        ASSERT_NE(dialog, nullptr);
        ShowWindow(dialog, SW_SHOW);
        win_headless_pump();
    }
    std::string text(int id) {
        char t[20000] = {0};
        GetDlgItemText(dialog, id, t, sizeof t);
        return t;
    }
    bool on(int id) { return IsWindowEnabled(GetDlgItem(dialog, id)); }
    // EM_GETSEL returns the end of the selection in the high word; with nothing selected, that is
    // the caret.
    uint32_t caret() { return HIWORD(SendDlgItemMessage(dialog, 100, EM_GETSEL, 0, 0)); }
    void key(int vk, int shift = 0) {
        win_input_key(vk, 0, shift);
        win_headless_pump();
    }
    // The caret moved with the keys, as the user moves it.
    void caret_to(uint32_t p) {
        SetFocus(GetDlgItem(dialog, 100));
        key(VK_HOME, WIN_CTRL);
        // The right key crosses a CR LF in one step, so a position between the two is never
        // reached and the check below would fail. The count bounds the loop in case the caret
        // stops moving.
        for (int i = 0; i < 20000 && caret() < p; i++)
            key(VK_RIGHT);
        ASSERT_EQ(caret(), p);
    }
    void press(int id) {
        SendMessage(dialog, WM_COMMAND, id, 0);
        win_headless_pump();
    }
};

// Two records of 32 bytes: 10 letters, 20 letters and the CR LF.
const std::string kRecords = "AAAAAAAAAABBBBBBBBBBBBBBBBBBBB\r\nCCCCCCCCCCDDDDDDDDDDDDDDDDDDDD\r\n";

TEST_F(View, SetEndsTheHeaderAndSplitsCutTheRecordIntoFields) {
    std::string header(128, 'H');
    recipe("0 0 Flat ASCII", header + kRecords);
    open();
    char caption[128] = {0};
    GetWindowText(dialog, caption, sizeof caption);
    EXPECT_STREQ(caption, "Interactive Definition - File: IMP.TXT");
    EXPECT_EQ(rcv_shell.help_context, 4600u);
    EXPECT_TRUE(on(102));
    // These controls stay disabled until the end of the header is known.
    for (int id : {104, 105, 106, 107, 109, 113})
        EXPECT_FALSE(on(id)) << id;
    // Before Set, header and data run on in one line; afterwards a CR LF stands at 128, so the
    // data begins at 130.
    EXPECT_EQ(text(100).substr(126, 6), "HHAAAA");
    caret_to(128);
    press(102);
    EXPECT_EQ(text(101), "128");
    EXPECT_FALSE(on(102));
    EXPECT_TRUE(on(104) && on(109));
    EXPECT_EQ(text(100).substr(126, 8), "HH\r\nAAAA");
    // The data after the header cut at 10 and 30 characters.
    caret_to(140);
    press(104);
    EXPECT_STREQ(RcpFieldItemOf(0, FI_NAME), "FIELD_1");
    EXPECT_STREQ(RcpFieldItemOf(0, FI_WIDTH), "10");
    caret_to(142 + 20);
    press(104);
    EXPECT_STREQ(RcpFieldItemOf(1, FI_NAME), "FIELD_2");
    EXPECT_STREQ(RcpFieldItemOf(1, FI_WIDTH), "20");
    // The final two characters are the record's own CR LF, made visible as data because a flat
    // file is read straight through. The length of 36 is 10 + 2 + 20 + 2 + 2.
    EXPECT_EQ(text(100).substr(130, 36), "AAAAAAAAAA\r\nBBBBBBBBBBBBBBBBBBBB\r\n\x01\x01");
    EXPECT_EQ(text(103), "30");
    press(IDOK);
    EXPECT_STREQ(RcpItem(RI_SKIP), "128");
    EXPECT_STREQ(RcpItem(RI_RECLEN), "30");
    EXPECT_EQ(RcpLastFieldIndex(), 1);
    EXPECT_EQ(AppCurrentDialog(), rcv_shell.bar);
}

TEST_F(View, SplittingAFieldGivesTheFirstFreeNameTheRestOfItsWidth) {
    recipe("0 0 Flat ASCII", kRecords, "0");
    field(0, "WHOLE", "30", "N");
    field(1, "FIELD_1", "2", "C");
    open();
    caret_to(10);
    EXPECT_EQ(RcpCurrentField(), 0);
    // The cut at 10 leaves WHOLE with 10 of its 30 and gives the new field the other 20. FIELD_1
    // is taken, so the new one becomes FIELD_2, and the old FIELD_1 moves to index 2. The cut
    // field also turns from numeric to character.
    press(104);
    ASSERT_EQ(RcpLastFieldIndex(), 2);
    EXPECT_STREQ(RcpFieldItemOf(0, FI_WIDTH), "10");
    EXPECT_STREQ(RcpFieldItemOf(0, FI_TYPE), "C");
    EXPECT_STREQ(RcpFieldItemOf(1, FI_NAME), "FIELD_2");
    EXPECT_STREQ(RcpFieldItemOf(1, FI_WIDTH), "20");
    EXPECT_STREQ(RcpFieldItemOf(2, FI_NAME), "FIELD_1");
    // At the start of a field's line, nothing is cut.
    caret_to(12);
    press(104);
    EXPECT_EQ(RcpLastFieldIndex(), 2);
}

TEST_F(View, JoiningNumericFieldsGivesOneCharacterFieldOfTheSummedWidth) {
    recipe("0 0 Flat ASCII", kRecords, "0");
    field(0, "A", "10", "N");
    field(1, "B", "15", "N");
    field(2, "C", "5", "N");
    open();
    caret_to(13); // in B's line
    EXPECT_EQ(RcpCurrentField(), 1);
    // B is joined with the field above it: the result sits at index 0, keeps the name B and has 10
    // + 15 = 25. Joining C from below then gives 30.
    press(105);
    ASSERT_EQ(RcpLastFieldIndex(), 1);
    EXPECT_STREQ(RcpFieldItemOf(0, FI_NAME), "B");
    EXPECT_STREQ(RcpFieldItemOf(0, FI_WIDTH), "25");
    EXPECT_STREQ(RcpFieldItemOf(0, FI_TYPE), "C");
    RcpSelectField(0);
    press(106);
    ASSERT_EQ(RcpLastFieldIndex(), 0);
    EXPECT_STREQ(RcpFieldItemOf(0, FI_WIDTH), "30");
    // Below the last field: it goes back to the data.
    press(106);
    EXPECT_EQ(RcpHasFields(), 0);
    EXPECT_EQ(text(100).substr(0, 12), "AAAAAAAAAABB");
    press(105); // nothing above field 0
    EXPECT_EQ(RcpHasFields(), 0);
}

TEST_F(View, TypingChangesNothingAndTheCurrentFieldFollowsTheCaret) {
    recipe("1 0 SDF", kRecords);
    field(0, "A", "10", "C");
    field(1, "B", "20", "C");
    open();
    EXPECT_FALSE(on(102)); // SDF: the offset counts as set
    EXPECT_TRUE(on(104));
    std::string before = text(100);
    SetFocus(GetDlgItem(dialog, 100));
    win_input_script_line("char \"xyz\"");
    key(VK_DELETE);
    key(VK_BACK);
    win_headless_pump();
    EXPECT_EQ(text(100), before);
    // Where the caret stands after the typed keys is not relied on; Ctrl+Home puts it into the
    // first field's line.
    key(VK_HOME, WIN_CTRL);
    EXPECT_EQ(RcpCurrentField(), 0);
    key(VK_DOWN);
    EXPECT_EQ(RcpCurrentField(), 1);
    EXPECT_EQ(text(109), "B");
    EXPECT_EQ(text(110), "20");
    key(VK_UP);
    EXPECT_EQ(RcpCurrentField(), 0);
}

TEST_F(View, ADelimitedFileShowsPaddedValuesAndNoCutting) {
    recipe("2 0 CDF", "\"Smith\",12\r\n\"Jones\",7\r\n");
    RcpSetItem(RI_DELIM, ",");
    field(0, "NAME", "8", "C");
    field(1, "AGE", "3", "N");
    open();
    // Only the first record is shown, without its quotes: "Smith" gets three dots to fill 8 and
    // "12" one dot to fill 3.
    EXPECT_EQ(text(100), "Smith...\r\n12.\r\n");
    // Values are found by the delimiter, not by position, so there is no header to set and nothing
    // to cut or join; the name can still be edited.
    for (int id : {102, 104, 105, 106})
        EXPECT_FALSE(on(id)) << id;
    EXPECT_TRUE(on(109));
}

TEST_F(View, With128FieldsSplitIsDisabled) {
    recipe("0 0 Flat ASCII", kRecords, "0");
    for (int16_t i = 0; i < RCP_MAXFIELDS; i++) {
        char name[16];
        snprintf(name, sizeof name, "F%d", i);
        field(i, name, "1", "C");
    }
    open();
    EXPECT_FALSE(on(104));
    RcpDeleteField(127);
    RcpSelectField(0);
    // The field was deleted directly in the recipe and not through the dialog, so this message has
    // to tell the dialog before its button is looked at again.
    SendMessage(dialog, RCV_PALETTE_SELECT, 0, 0);
    EXPECT_TRUE(on(104));
}

TEST_F(View, ChecksKeepTheDialogOpenAndCancelRestoresTheRecipe) {
    recipe("0 0 Flat ASCII", kRecords, "0");
    field(0, "A", "12", "C");
    field(1, "B", "20", "C");
    RcpSelectField(0);
    open();
    // The field has width 12, which suits neither a date nor a logical. Every refusal must leave
    // the stored name as A.
    struct Case {
        const char *name;
        int type;
        const char *box;
    } cases[] = {
        {"lower", 0, "Invalid field name"},
        {"B", 0, "A field with this name already exists"},
        {"A", 2, "Date length must be 6, 8 or 10"},
        {"A", 3, "Logical length must be 1"},
    };
    for (const Case &c : cases) {
        SetDlgItemText(dialog, 109, c.name);
        SendDlgItemMessage(dialog, 111, CB_SETCURSEL, (WPARAM)c.type, 0);
        press(113);
        EXPECT_STREQ(last_box().text, c.box) << c.name;
        EXPECT_STREQ(RcpFieldItemOf(0, FI_NAME), "A");
    }
    SetDlgItemText(dialog, 109, "FIRST");
    SendDlgItemMessage(dialog, 111, CB_SETCURSEL, 1, 0);
    SetDlgItemText(dialog, 112, "12");
    press(113);
    // For this field of width 12 the highest number accepted is 11; the 2 that follows passes.
    EXPECT_STREQ(last_box().text, "Item must be 11 or lower");
    SetDlgItemText(dialog, 112, "2");
    press(113);
    EXPECT_STREQ(RcpFieldItemOf(0, FI_NAME), "FIRST");
    EXPECT_STREQ(RcpFieldItemOf(0, FI_TYPE), "N");
    press(106);
    EXPECT_EQ(RcpLastFieldIndex(), 0);
    // Cancel has to undo two steps already stored: the renaming to FIRST and the join that removed
    // B.
    press(IDCANCEL);
    EXPECT_EQ(RcpLastFieldIndex(), 1);
    EXPECT_STREQ(RcpFieldItemOf(0, FI_NAME), "A");
    EXPECT_STREQ(RcpFieldItemOf(1, FI_NAME), "B");
}

TEST_F(View, TheDialogEqualsItsPicture) {
    WritePrivateProfileString("LRCV", "3d", "NO", ini().c_str());
    // Six header bytes and a skip of 6, so the picture includes the header line above the two
    // fields.
    recipe("0 0 Flat ASCII", std::string(6, 'H') + kRecords, "6");
    field(0, "FIRST", "10", "N");
    field(1, "SECOND", "20", "C");
    RcpSelectField(0);
    open();
    same_picture(dialog, "impview");
}

} // namespace
