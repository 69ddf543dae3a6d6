// Field Attributes over the sample's two fields: the texts it stores on OK
// and leaves on Cancel, the field palette switching the dialog and its
// If Missing form between fields, Reset, Copy and Apply, and its picture.
#include "db_fixture.h"

#include "tlxapp/tlxdoc.h"
#include "tlxapp/tlxfldatt.h"

#include "qrn1dbf/qrn1dbf.h"

#include <cstring>
#include <fstream>

namespace {

// Opens the sample recipe in the running application before a test and selects view 0. A test
// wraps what it does inside a dialog in step() lambdas, joins the script lines these return with
// literal commands, and passes the script to run(). The lambdas copy what they see into locals of
// the test, and the expectations follow once run() has returned and the dialog is closed.
class FieldAttr : public apptest::App {
  protected:
    void SetUp() override {
        App::SetUp();
        // The step list outlives a single test, and step() derives its command numbers from the
        // list's size. An entry left over from before would shift those numbers.
        dbtest::steps().clear();
        SetWindowsHook(WH_MSGFILTER, dbtest::step_hook);
        std::string recipe = make_sample();
        ASSERT_NE(start(), nullptr);
        // The file answer has to be queued first, because SendMessage returns only after CMD_OPEN
        // has been handled.
        win_answer_file(recipe.c_str());
        SendMessage(main, WM_COMMAND, CMD_OPEN, 0);
        ASSERT_EQ(win_message_box_count(), 0) << last_box().text;
        RecipeSelectView(0);
    }
    void TearDown() override {
        // The hook goes before the list is emptied, so no late message can reach step_hook while
        // its steps are disappearing.
        UnhookWindowsHook(WH_MSGFILTER, dbtest::step_hook);
        dbtest::steps().clear();
        App::TearDown();
    }
    // Turns a lambda into a script line. The number is 9000 plus the lambda's index, so the first
    // step of a test gives "command 9000" and the third "command 9002". The lambda stays in the
    // list, which lets one returned line serve in several scripts. Captured locals must therefore
    // live until the last run that uses the line.
    std::string step(std::function<void(HWND)> f) {
        dbtest::steps().push_back(std::move(f));
        return "command " + std::to_string(9000 + dbtest::steps().size() - 1) + "\n";
    }
    // Field Attributes opens on the current field, so the selection comes first. The script is
    // queued before the command because the dialog runs inside the SendMessage call and has to
    // find its input waiting.
    void run(int16_t field, const std::string &script) {
        RecipeSelectField(field);
        win_input_script_text(script.c_str());
        SendMessage(main, WM_COMMAND, CMD_FIELD_ATTRIBUTES, 0);
    }
    static std::string text(HWND d, int id) {
        char t[300] = {0};
        GetDlgItemText(d, id, t, sizeof t);
        return t;
    }
    // Returns a std::string of its own, so a value read earlier, like old in the Format test, can
    // still be compared after the item has been stored anew.
    static std::string item(int16_t field, int16_t i) { return RecipeGetFieldItem(0, field, i); }
    // Chooses the body's entry at a position in the field palette.
    static void choose(int at) {
        HWND p = ui_dialogs.field_palette;
        ASSERT_NE(p, nullptr);
        SendDlgItemMessage(p, FP_FIELDS, LB_SETCURSEL, (WPARAM)at, 0);
        // LB_SETCURSEL moves the selection without notifying the parent, so the LBN_SELCHANGE that
        // a click would cause is sent by hand. Without it the palette would not learn of the
        // choice.
        SendMessage(p, WM_COMMAND, FP_FIELDS, MAKELPARAM(0, LBN_SELCHANGE));
    }
};

TEST_F(FieldAttr, OkStoresTheTagAndTextsAndCancelLeavesThem) {
    std::string caption, tag, shot = dir + "/fldatt.png";
    bool tables = true, palette = false;
    // This one step runs twice, first closed with command 2 (Cancel) and then with command 1 (OK).
    // The same edits thus show both outcomes, and the captured values are written again on the
    // second run.
    std::string edit = step([&](HWND d) {
        char c[128] = {0};
        GetWindowText(d, c, sizeof c);
        caption = c;
        tag = text(d, FA_TAG);
        tables = IsWindowEnabled(GetDlgItem(d, FA_TABLES)) != 0;
        palette = ui_dialogs.field_palette != nullptr && ui_dialogs.field_list;
        SetDlgItemText(d, FA_BEFORE, "{RET}");
        SetDlgItemText(d, FA_AFTER, std::string(300, 'y').c_str());
        SendMessage(d, WM_COMMAND, FA_AS_NAME, 0);
    });
    // Cleared by hand so that the flag's later value comes from this run alone and not from
    // opening the recipe.
    tlx_recipe_changed = 0;
    run(0, edit + "command 2\n");
    EXPECT_EQ(caption, "Field Attributes: t0.NAME");
    EXPECT_EQ(tag, "Customer");
    EXPECT_TRUE(palette);
    EXPECT_FALSE(tables); // not the Table method
    EXPECT_EQ(item(0, 7), "Customer");
    EXPECT_EQ(item(0, 3), "");
    EXPECT_FALSE(tlx_recipe_changed);
    EXPECT_EQ(ui_dialogs.field_palette, nullptr);
    EXPECT_EQ(ui_dialogs.field_list, 0);

    run(0, edit + "shot " + shot + "\ncommand 1\n");
    EXPECT_EQ(item(0, 7), "NAME"); // the name without its table
    EXPECT_EQ(item(0, 3), "{RET}");
    EXPECT_EQ(item(0, 4), std::string(255, 'y')); // at most 255 characters
    EXPECT_EQ(item(1, 7), "City");
    EXPECT_TRUE(tlx_recipe_changed);
    EXPECT_EQ(ModelView(0)->field_stage, 1);
    EXPECT_EQ(golden::compare(shot, std::string(MIRVO_TEST_SOURCE_DIR) + "/golden/fldatt.png"), "");
}

TEST_F(FieldAttr, ThePaletteSwitchesTheDialogToAnotherField) {
    std::string caption, tag;
    // Both fields are edited in one session. The switch inside choose(1) stores "Client" for field
    // 0 and loads field 1, whose tag then reads "City". The final OK stores "Town" for field 1.
    std::string script = step([&](HWND d) {
        SetDlgItemText(d, FA_TAG, "Client");
        choose(1); // t1.TITLE: the old field keeps what was typed
        char c[128] = {0};
        GetWindowText(d, c, sizeof c);
        caption = c;
        tag = text(d, FA_TAG);
        SetDlgItemText(d, FA_TAG, "Town");
    });
    run(0, script + "command 1\n");
    EXPECT_EQ(caption, "Field Attributes: t1.TITLE");
    EXPECT_EQ(tag, "City");
    EXPECT_EQ(item(0, 7), "Client");
    EXPECT_EQ(item(1, 7), "Town");
}

TEST_F(FieldAttr, IfMissingFollowsThePaletteAndReturnsToTheOldField) {
    std::string missing_caption, attr_tag, shown;
    int16_t after_close = -1;
    bool mark_before = true, mark_after = false;
    HWND attr = nullptr;
    std::string in_attr = step([&](HWND d) {
        // Keeps the handle of Field Attributes, so that the step running in If Missing can still
        // read a control of the dialog behind it.
        attr = d;
        mark_before = IsWindowVisible(GetDlgItem(d, FA_FIRST_MARK + 1)) != 0;
    });
    std::string in_missing = step([&](HWND d) {
        // Typed while field 0 is current, so after the switch these belong to field 0: the tag in
        // item 8 and the text in item 5. The "(no city)" typed after choose(1) goes to item 5 of
        // field 1.
        SetDlgItemText(d, MR_TAG, "NoName");
        SetDlgItemText(d, MR_TEXT, "(none)");
        choose(1);
        char c[128] = {0};
        GetWindowText(d, c, sizeof c);
        missing_caption = c;
        shown = text(d, MR_TEXT);
        attr_tag = text(attr, FA_TAG); // the dialog behind is not told
        SetDlgItemText(d, MR_TEXT, "(no city)");
    });
    std::string after = step([&](HWND d) {
        // The palette had moved to field 1 inside If Missing. Reading 0 here shows that closing it
        // brought Field Attributes back to the field it was opened on. The starting value -1 would
        // reveal a step that did not run.
        after_close = RecipeCurrentField();
        mark_after = IsWindowVisible(GetDlgItem(d, FA_FIRST_MARK + 1)) != 0;
    });
    // Command 129 opens If Missing from Field Attributes and the next command 1 closes it with OK.
    // The after step then runs in Field Attributes again, which command 2 cancels.
    run(0, in_attr + "command 129\n" + in_missing + "command 1\n" + after + "command 2\n");
    EXPECT_FALSE(mark_before);
    EXPECT_EQ(missing_caption, "If Missing: t1.TITLE");
    EXPECT_EQ(shown, "");
    EXPECT_EQ(attr_tag, "Customer");
    EXPECT_EQ(item(0, 8), "NoName");
    EXPECT_EQ(item(0, 5), "(none)");
    EXPECT_EQ(item(1, 5), "(no city)");
    EXPECT_EQ(after_close, 0);
    EXPECT_TRUE(mark_after);
    // Cancel in Field Attributes keeps what If Missing stored.
    EXPECT_EQ(item(0, 5), "(none)");
}

TEST_F(FieldAttr, ResetAnsweredNoChangesNothingAndApplyCopiesTheClipboard) {
    RecipeSetFieldItem(0, 0, 6, "again");
    // The answer has to be waiting before command 144 asks for confirmation, so this step stands
    // in front of it in the script.
    std::string reset = step([&](HWND) { win_answer_message_box(IDNO); });
    bool apply_before = true, apply_after = false;
    std::string copy = step([&](HWND d) {
        apply_before = IsWindowEnabled(GetDlgItem(d, FA_APPLY)) != 0;
        SendMessage(d, WM_COMMAND, FA_COPY, 0);
        apply_after = IsWindowEnabled(GetDlgItem(d, FA_APPLY)) != 0;
        // Copy was taken from field 0, so after this switch Apply writes field 0's items into
        // field 1. Item 6 becomes "again" and the tag changes from "City" to "Customer".
        choose(1);
        SendMessage(d, WM_COMMAND, FA_APPLY, 0);
    });
    run(0, reset + "command 144\n" + copy + "command 1\n");
    EXPECT_EQ(item(0, 6), "again");
    EXPECT_FALSE(apply_before);
    EXPECT_TRUE(apply_after);
    EXPECT_EQ(item(1, 6), "again");
    EXPECT_EQ(item(1, 7), "Customer");
    EXPECT_FALSE(RecipeClipboardFull()); // OK frees the clipboard
}

TEST_F(FieldAttr, FormatRunsTheFormattersDialogAndOkStoresItsFormat) {
    bool before = true, after = false;
    std::string caption;
    // Reads the first indicator before any format is chosen in the dialog. The look step reads the
    // same control after the formatter's OK, and both flags start with the opposite of the value
    // expected.
    std::string mark = step([&](HWND d) { before = IsWindowVisible(GetDlgItem(d, FA_FIRST_MARK)) != 0; });
    std::string upper = step([&](HWND d) {
        char c[64] = {0};
        GetWindowText(d, c, sizeof c);
        caption = c;
        SendDlgItemMessage(d, 101, CB_SETCURSEL, 1, 0); // UPPER CASE
    });
    std::string look = step([&](HWND d) { after = IsWindowVisible(GetDlgItem(d, FA_FIRST_MARK)) != 0; });
    std::string lower = step([](HWND d) { SendDlgItemMessage(d, 101, CB_SETCURSEL, 2, 0); });
    RecipeSetFieldItem(0, 0, 22, "TEXT\x80");
    std::string old = item(0, 22);
    // Cancel in the formatter's dialog keeps the format; OK stores it, and
    // Cancel of Field Attributes afterwards keeps what it stored.
    run(0, mark + "command 128\n" + lower + "command 2\ncommand 128\n" + upper + "command 1\n" + look +
               "command 2\n");
    EXPECT_EQ(caption, "Text Format");
    EXPECT_FALSE(before);
    EXPECT_TRUE(after);
    FORMATREC *rec = CREATEFORMATSTRUCT();
    // The stored item is an encoded record, so it is decoded before its parts are compared.
    // Choosing row 1 of the combo box shows up as "U" in part 1, while part 0 names the formatter.
    DECODEFORMAT(RecipeGetFieldItem(0, 0, 22), rec);
    EXPECT_STREQ(GETFORMATITEMPTR(0, rec), "TEXT");
    EXPECT_STREQ(GETFORMATITEMPTR(1, rec), "U");
    DESTROYFORMATSTRUCT(rec);
    EXPECT_NE(item(0, 22), old);
}

// The items of field 0's options record.
std::vector<std::string> options() {
    FORMATREC *rec = CREATEFORMATSTRUCT();
    DECODEFORMAT(RecipeGetFieldItem(0, 0, 20), rec);
    std::vector<std::string> out;
    // Copies the five parts into strings while the record still exists, since it is destroyed
    // before the function returns.
    for (int16_t i = 0; i < 5; i++)
        out.push_back(GETFORMATITEMPTR(i, rec));
    DESTROYFORMATSTRUCT(rec);
    return out;
}

TEST_F(FieldAttr, OptionsStoreTheirLettersAndTurnTheIndicatorOn) {
    bool suppress = false, capture = false, mark = true, mark_after = false;
    // The order in which these step() calls are evaluated does not matter. A returned line names
    // the lambda pushed by that same call, and the script's order comes from the concatenation.
    std::string script =
        step([&](HWND d) { mark = IsWindowVisible(GetDlgItem(d, FA_FIRST_MARK + 5)) != 0; }) +
        "command 134\n" + step([&](HWND d) {
            suppress = IsWindowEnabled(GetDlgItem(d, FO_SUPPRESS)) != 0;
            capture = IsWindowEnabled(GetDlgItem(d, FO_CAPTURE)) != 0;
            CheckDlgButton(d, FO_SUPPRESS, 1);
        }) +
        "command 1\n" +
        step([&](HWND d) { mark_after = IsWindowVisible(GetDlgItem(d, FA_FIRST_MARK + 5)) != 0; }) +
        "command 2\n";
    run(0, script);
    EXPECT_TRUE(suppress);
    EXPECT_TRUE(capture);
    EXPECT_FALSE(mark);
    EXPECT_TRUE(mark_after);
    EXPECT_EQ(options(), (std::vector<std::string>{"", "S", "", "", ""}));
    // All boxes off and no formatter chosen: the item is empty again.
    RecipeSelectField(0);
    // The three steps above took 9000 to 9002, so this one becomes 9003. It is queued for the
    // options dialog opened directly below, which works on the current field. Row -1 clears the
    // combo box selection.
    win_input_script_text((step([](HWND d) {
                               CheckDlgButton(d, FO_SUPPRESS, 0);
                               SendDlgItemMessage(d, FO_TYPE, CB_SETCURSEL, (WPARAM)-1, 0);
                           }) +
                           "command 1\n")
                              .c_str());
    UiRunModal("FLDOPTS", main, FldOptsDlgProc);
    EXPECT_EQ(item(0, 20), "");
}

TEST_F(FieldAttr, OptionsTooLongForOneRecordAreRefusedWithoutStoringAny) {
    FORMATREC *rec = CREATEFORMATSTRUCT();
    std::string fill(1000, 'z');
    // Shortens the filler one character at a time until the record accepts it. What remains is the
    // longest text of up to 1000 characters that fits, which leaves no room for the letters of the
    // three boxes ticked below.
    while (!fill.empty() && PUTFORMATITEM(4, fill.c_str(), rec) == FORMAT_REFUSED)
        fill.pop_back();
    // The loop also ends when the filler has run out, and then nothing would have been stored for
    // the dialog to overflow.
    ASSERT_FALSE(fill.empty());
    std::string before = ENCODEFORMAT(rec);
    DESTROYFORMATSTRUCT(rec);
    RecipeSetFieldItem(0, 0, 20, before.c_str());
    RecipeSelectField(0);
    int boxes = win_message_box_count();
    bool still_open = false;
    std::string check = step([](HWND d) {
        CheckDlgButton(d, FO_INDEX, 1);
        CheckDlgButton(d, FO_SUPPRESS, 1);
        CheckDlgButton(d, FO_CAPTURE, 1);
    });
    // Runs after the refused OK. It proves that the dialog stayed open, and command 2 then closes
    // it.
    std::string open = step([&](HWND d) { still_open = IsWindow(d) && IsWindowVisible(d); });
    win_input_script_text((check + "command 1\n" + open + "command 2\n").c_str());
    UiRunModal("FLDOPTS", main, FldOptsDlgProc);
    ASSERT_EQ(win_message_box_count(), boxes + 1);
    EXPECT_STREQ(last_box().text,
                 "The field options are too long to be kept.  Please shorten the field's format.");
    EXPECT_TRUE(still_open);
    EXPECT_EQ(item(0, 20), before);
}

TEST_F(FieldAttr, DictionariesKeepTheChosenBaseNames) {
    std::string folder = dir + "/DICTS";
    ASSERT_EQ(
        std::system(
            ("mkdir -p " + folder + " && touch " + folder + "/trade.dix " + folder + "/words.dix").c_str()),
        0);
    RecipeSetItem(214, (dos(folder) + "\\").c_str());
    RecipeSetFieldItem(0, 0, 16, "words");
    std::string tagging;
    // The same script runs first with Cancel and then with OK. The second combo box belongs to
    // item 15 and the third to item 16, so OK turns "TRADE.DIX" into "TRADE" and clears "words".
    std::string script = step([&](HWND d) {
        tagging = text(d, DC_FIRST_COMBO + 2);
        // CB_FINDSTRING with a start of -1 searches from the top of the list. Looking the row up
        // by name keeps the test free of the list's order.
        int at =
            (int)SendDlgItemMessage(d, DC_FIRST_COMBO + 1, CB_FINDSTRING, (WPARAM)-1, (LPARAM) "TRADE.DIX");
        SendDlgItemMessage(d, DC_FIRST_COMBO + 1, CB_SETCURSEL, (WPARAM)at, 0);
        SendDlgItemMessage(d, DC_FIRST_COMBO + 2, CB_SETCURSEL, 0, 0); // <none>
    });
    RecipeSelectField(0);
    win_input_script_text((script + "command 2\n").c_str());
    UiRunModal("DICTS", main, FldDictsDlgProc);
    EXPECT_EQ(tagging, "WORDS.DIX"); // the folder lists DOS names
    EXPECT_EQ(item(0, 15), "");
    EXPECT_EQ(item(0, 16), "words");
    win_input_script_text((script + "command 1\n").c_str());
    UiRunModal("DICTS", main, FldDictsDlgProc);
    EXPECT_EQ(item(0, 15), "TRADE");
    EXPECT_EQ(item(0, 16), "");
    EXPECT_EQ(FldAttrIndicatorBits(0) & 8u, 8u);
}

TEST_F(FieldAttr, TheTagPaletteOffersTheStyleSheetsNames) {
    const std::string mark("\x7F\xBC\x02\x47\x02\x4D\x01\x4D\x01", 9);
    // Fills a name up to 32 bytes with zeros, so "Body" gets 28 of them. The name may not be
    // longer than 32, or the unsigned subtraction would wrap.
    auto name32 = [](const std::string &n) { return n + std::string(32 - n.size(), '\0'); };
    std::string sheet = dir + "/REPORT.PT4";
    // The stream is a temporary, destroyed at the end of this statement. The file is therefore
    // flushed and closed before the dialog reads it.
    std::ofstream(sheet, std::ios::binary) << mark + name32("Body") + mark + name32("Head");
    RecipeSetItem(219, dos(sheet).c_str());
    int count = 0;
    std::string caption, tag;
    std::string script = step([&](HWND d) {
        HWND p = ui_dialogs.tag_palette;
        ASSERT_NE(p, nullptr);
        count = (int)SendDlgItemMessage(p, TP_TAGS, LB_GETCOUNT, 0, 0);
        char c[64] = {0};
        GetWindowText(p, c, sizeof c);
        caption = c;
        // Row 1 is the second name written to the sheet, "Head". As in choose(), the notification
        // is sent separately because LB_SETCURSEL sends none.
        SendDlgItemMessage(p, TP_TAGS, LB_SETCURSEL, 1, 0);
        SendMessage(p, WM_COMMAND, TP_TAGS, MAKELPARAM(0, LBN_SELCHANGE));
        tag = text(d, FA_TAG);
    });
    run(1, script + "command 1\n");
    EXPECT_EQ(count, 2);
    EXPECT_EQ(caption, "Styles");
    EXPECT_EQ(tag, "Head");
    EXPECT_EQ(item(1, 7), "Head");
    EXPECT_EQ(item(0, 7), "Customer");
    EXPECT_EQ(ui_dialogs.tag_palette, nullptr);
    // Without a tag source there is no palette.
    RecipeSetItem(219, "");
    bool open = true;
    run(1, step([&](HWND) { open = ui_dialogs.tag_palette != nullptr; }) + "command 2\n");
    EXPECT_FALSE(open);
}

} // namespace
