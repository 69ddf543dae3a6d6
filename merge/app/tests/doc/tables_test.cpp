// DTP Table Settings of the sample's fields: headers, tags and tints
// stored in the field's format record, the cell links, and settings too
// long for one record refused without storing any of them.
#include "db_fixture.h"

#include "tlxapp/tlxglobal.h"
#include "tlxapp/tlxout.h"
#include "tlxapp/tlxtables.h"
#include "tlxapp/tlxtint.h"

#include "qrn1dbf/qrn1dbf.h"
#include "tlx/filters.h"
#include "tlx/macro.h"

#include <cstring>
#include <strings.h>

namespace {

// Takes table settings from the dialogs to the recipe and on to the written output. run() selects
// a field and opens its settings, and items() decodes the field's item 21 into 16 strings to show
// what OK stored. The last test brings a filter of its own, made of table_codes, table_code and
// table_write, through which the output is written as readable codes. The tests share global state
// with the program: the tint slots, the step list and the current filter.
class Tables : public apptest::App {
  protected:
    void SetUp() override {
        App::SetUp();
        dbtest::steps().clear();
        SetWindowsHook(WH_MSGFILTER, dbtest::step_hook);
        std::string recipe = make_sample();
        ASSERT_NE(start(), nullptr);
        win_answer_file(recipe.c_str());
        SendMessage(main, WM_COMMAND, CMD_OPEN, 0);
        ASSERT_EQ(win_message_box_count(), 0) << last_box().text;
        RecipeSelectView(0);
        // The slots are global and could otherwise carry tints from one test into the next.
        for (TINTSLOT &s : tlx_tint_slots)
            s = TINTSLOT{};
    }
    void TearDown() override {
        UnhookWindowsHook(WH_MSGFILTER, dbtest::step_hook);
        dbtest::steps().clear();
        App::TearDown();
    }
    std::string step(std::function<void(HWND)> f) {
        dbtest::steps().push_back(std::move(f));
        return "command " + std::to_string(9000 + dbtest::steps().size() - 1) + "\n";
    }
    // The field is selected first, because FldRunTables is given no field and works on the
    // selected one.
    int run(int16_t field, const std::string &script) {
        RecipeSelectField(field);
        win_input_script_text(script.c_str());
        return FldRunTables(main);
    }
    // The items of a field's table settings.
    static std::vector<std::string> items(int16_t field) {
        // The texts are reached through the record, so they are copied into strings before it is
        // destroyed.
        FORMATREC *rec = CREATEFORMATSTRUCT();
        DECODEFORMAT(RecipeGetFieldItem(0, field, 21), rec);
        std::vector<std::string> out;
        for (int16_t i = 0; i < 16; i++)
            out.push_back(GETFORMATITEMPTR(i, rec));
        DESTROYFORMATSTRUCT(rec);
        return out;
    }
    static std::string text(HWND d, int id) {
        char t[300] = {0};
        GetDlgItemText(d, id, t, sizeof t);
        return t;
    }
    // The link buttons act on the edit that last reported the focus, so a step calls this before
    // it looks at them or presses them.
    static void focus(HWND d, int id) { SendMessage(d, WM_COMMAND, (WPARAM)id, MAKELPARAM(0, EN_SETFOCUS)); }
};

TEST_F(Tables, HeadersTagsAndTintsGoIntoTheFieldsRecord) {
    std::string caption, shot = dir + "/lmtables.png";
    bool left = true, up = true, up_first = true;
    std::string script = step([&](HWND d) {
        char t[128] = {0};
        GetWindowText(d, t, sizeof t);
        caption = t;
        SetDlgItemText(d, 141, "Customer");
        SetDlgItemText(d, 145, "Head1");
        focus(d, 141);
        // Edit 141 is the top cell, so there is nothing above it to link to.
        up_first = IsWindowEnabled(GetDlgItem(d, TB_LINK_UP)) != 0;
        focus(d, 142);
        left = IsWindowEnabled(GetDlgItem(d, TB_LINK_LEFT)) != 0; // the first cell of its row
        up = IsWindowEnabled(GetDlgItem(d, TB_LINK_UP)) != 0;
        SendMessage(d, WM_COMMAND, TB_LINK_UP, 0);
        EXPECT_EQ(text(d, 142), "{CELLLINKUP}");
        SendMessage(d, WM_COMMAND, TB_NORMAL, 0); // the Normal swatch becomes current
        HWND p = ui_dialogs.tint_palette;
        ASSERT_NE(p, nullptr);
        SendDlgItemMessage(p, TINT_COMBO, CB_SETCURSEL, 2, 0); // Red
        SendMessage(p, WM_COMMAND, TINT_COMBO, MAKELPARAM(0, CBN_SELCHANGE));
        SendMessage(p, WM_COMMAND, TINT_FIRST_SWATCH + 2, 0); // tint 3
    });
    EXPECT_EQ(run(0, script + "shot " + shot + "\ncommand 1\n"), IDOK);
    EXPECT_EQ(caption, "DTP Table Settings: t0.NAME");
    EXPECT_FALSE(up_first);
    EXPECT_FALSE(left);
    EXPECT_TRUE(up);
    // Item 0 is the S of a tint that is set and item 1 its code: combo entry 2 and the palette's
    // third swatch make {CT:23}. Edits 141, 142 and 145 land in items 2, 3 and 5, and the tints
    // left alone are stored as {CT:10}.
    std::vector<std::string> want = {"S", "{CT:23}", "Customer", "{CELLLINKUP}", "", "Head1",
                                     "",  "",        "",         "{CT:10}",      "", "{CT:10}",
                                     "",  "{CT:10}", "",         "{CT:10}"};
    EXPECT_EQ(items(0), want);
    EXPECT_EQ(ui_dialogs.tint_palette, nullptr);
    EXPECT_EQ(golden::compare(shot, std::string(MIRVO_TEST_SOURCE_DIR) + "/golden/lmtables.png"), "");
    // The second body field has a cell on its left.
    bool second_left = false;
    run(1, step([&](HWND d) {
               focus(d, 141);
               second_left = IsWindowEnabled(GetDlgItem(d, TB_LINK_LEFT)) != 0;
               SendMessage(d, WM_COMMAND, TB_LINK_LEFT, 0);
               EXPECT_EQ(text(d, 141), "{CELLLINKLEFT}");
           }) + "command 2\n");
    EXPECT_TRUE(second_left);
    EXPECT_EQ(items(1)[2], ""); // Cancel keeps nothing
}

TEST_F(Tables, SettingsTooLongForOneRecordAreRefusedWhole) {
    RecipeSetFieldItem(0, 0, 21, "");
    std::string before = RecipeGetFieldItem(0, 0, 21), box;
    int boxes = 0;
    std::string script = step([&](HWND d) {
        std::string long_text(255, 'h');
        // Six texts of 255 characters make 1530, too many for one record; once three are emptied
        // the remaining 765 are accepted by the second OK.
        for (int id : {141, 142, 143, 145, 146, 147})
            SetDlgItemText(d, id, long_text.c_str());
        boxes = win_message_box_count();
        win_answer_message_box(IDOK);
    });
    script += "command 1\n" + step([&](HWND d) {
                  EXPECT_TRUE(IsWindow(d)); // still open
                  if (win_message_box_count() > boxes)
                      box = last_box().text;
                  SetDlgItemText(d, 143, "");
                  SetDlgItemText(d, 146, "");
                  SetDlgItemText(d, 147, "");
              });
    EXPECT_EQ(run(0, script + "command 1\n"), IDOK);
    EXPECT_EQ(box, "The table settings are too long to be kept.  Please shorten the header texts or tags.");
    std::vector<std::string> got = items(0);
    EXPECT_EQ(got[2], std::string(255, 'h'));
    EXPECT_EQ(got[5], std::string(255, 'h'));
    EXPECT_EQ(got[4], "");
    // The item was emptied at the start, so a difference shows that the second OK did store
    // something.
    EXPECT_NE(RecipeGetFieldItem(0, 0, 21), before);
}

// A publishing package that offers the Table method and writes its codes
// as they are named: {TAG:x} as <x>, every other code in braces.
const char *const table_codes[] = {"TAG",           "TABLESTART", "TABLEEND",     "ROWSTART", "ROWEND",
                                   "CELLSEPARATOR", "CELLLINKUP", "CELLLINKLEFT", "CT",       "TAG SUFFIX"};
// Holds the latest answer, since table_code hands out a pointer into it; that text is good only
// until the next call.
std::string table_answer;
// The code is the index into table_codes. Code 8 with the argument 23 gives {CT:23} and returns 7,
// code 3 without one gives {ROWSTART} and returns 10, and code 0 with x gives <x>. Code 9, TAG
// SUFFIX, returns 0 and leaves out untouched. The argument is taken by its length, so it need not
// end in a null.
int16_t table_code(void *, int16_t code, const char *argument, uint16_t length, const char **out) {
    std::string arg(argument, length);
    if (code == 9)
        return 0;
    table_answer = code == 0 ? "<" + arg + ">"
                             : "{" + std::string(table_codes[code]) + (arg.empty() ? "" : ":" + arg) + "}";
    *out = table_answer.c_str();
    return (int16_t)table_answer.size();
}
// A short write counts as a failure and returns 0.
int16_t table_write(HFILE file, const char *text, uint16_t length) {
    return _lwrite(file, text, length) == length ? 1 : 0;
}

// The order matters: the package must offer tables before Process Method accepts Table, and the
// headers, links and tints must be stored before the output runs. Two columns are set up; the
// second gets just a header text, so its other settings show their defaults.
TEST_F(Tables, TheTableMethodWritesTheRowsHeadersLinksAndTintsOfTheDialogs) {
    // Without table support in the package, OK in Process Method refuses the Table method.
    tlx_filters[tlx_current_filter].flags |= FLT_TABLES;
    // Static, so the filter stays in place for as long as the program may hold its address. The 10
    // is the number of entries in table_codes and must change with them.
    static MACROFILTER filter{nullptr, table_code, table_write, nullptr, table_codes, 10};
    MacroSetFilter(&filter);
    // Process Method: Table, after the question.
    win_input_script_text((step([](HWND d) {
                               SendDlgItemMessage(d, PM_METHOD, CB_SETCURSEL, METHOD_TABLE - 1, 0);
                               SendMessage(d, WM_COMMAND, PM_METHOD, MAKELPARAM(0, CBN_SELCHANGE));
                               win_answer_message_box(IDYES);
                           }) +
                           "command 1\n")
                              .c_str());
    SendMessage(main, WM_COMMAND, CMD_METHOD, 0);
    // A fatal check, as the rest means nothing under another method.
    ASSERT_EQ(ModelView(0)->method, METHOD_TABLE);
    // The name's column: a header with a tag of its own, a cell linked up
    // and a tint of its own.
    std::string name = step([&](HWND d) {
        SetDlgItemText(d, 141, "Customer");
        SetDlgItemText(d, 145, "Head1");
        focus(d, 142);
        SendMessage(d, WM_COMMAND, TB_LINK_UP, 0);
        SendMessage(d, WM_COMMAND, TB_NORMAL, 0);
        HWND p = ui_dialogs.tint_palette;
        SendDlgItemMessage(p, TINT_COMBO, CB_SETCURSEL, 2, 0); // Red
        SendMessage(p, WM_COMMAND, TINT_COMBO, MAKELPARAM(0, CBN_SELCHANGE));
        SendMessage(p, WM_COMMAND, TINT_FIRST_SWATCH + 2, 0);
    });
    ASSERT_EQ(run(0, name + "command 1\n"), IDOK);
    ASSERT_EQ(run(1, step([&](HWND d) { SetDlgItemText(d, 141, "City"); }) + "command 1\n"), IDOK);
    // Row tints: the first every second row, then the second.
    win_input_script_text((step([](HWND d) {
                               SetDlgItemText(d, TO_INTERVAL1, "2");
                               // Each swatch is made current before the click in the palette that
                               // sets it: the first gets tint 2, the second tint 4.
                               SendMessage(d, WM_COMMAND, TO_SWATCH1, 0);
                               SendMessage(ui_dialogs.tint_palette, WM_COMMAND, TINT_FIRST_SWATCH + 1, 0);
                               SendMessage(d, WM_COMMAND, TO_SWATCH2, 0);
                               SendMessage(ui_dialogs.tint_palette, WM_COMMAND, TINT_FIRST_SWATCH + 3, 0);
                           }) +
                           "command 1\n")
                              .c_str());
    UiRunModal("TABLEOPT", main, GlbTableOptDlgProc);
    // Process Output, Process, the summary's OK.
    win_input_script_text("command 1\ncommand 1\n");
    SendMessage(main, WM_COMMAND, CMD_PROCESS_OUTPUT, 0);
    // The filter is needed only while the output runs; the file is read back without it.
    MacroSetFilter(nullptr);
    std::string got;
    for (const auto &e : std::filesystem::directory_iterator(dir + "/SAMPLE"))
        if (strcasecmp(e.path().filename().c_str(), "CUSTOMER.TLX") == 0)
            got = apptest::read_file(e.path());
    std::string golden_file = std::string(MIRVO_TEST_SOURCE_DIR) + "/golden/table.tlx";
    // When the variable is set, the table output just written becomes the expected file for later
    // runs.
    if (getenv("MIRVO_UPDATE_GOLDEN"))
        std::ofstream(golden_file, std::ios::binary) << got;
    EXPECT_EQ(got, apptest::read_file(golden_file));
}

} // namespace
