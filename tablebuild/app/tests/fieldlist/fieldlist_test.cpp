// The field palette kept in step with the field list: fields added,
// inserted and deleted in Form Definition, split and joined in Interactive
// Definition, chosen with the caret or by a click on the palette; and the
// table a recipe so made converts into, as python3-dbfread reads it.
#include "app_fixture.h"

#include "rcv/import.h"
#include "rcvapp/dbview.h"
#include "rcvapp/fieldlist.h"
#include "rcvapp/impload.h"
#include "testkit.h"

#include <string>
#include <vector>

namespace {

using rcvtest::App;
using Names = std::vector<std::string>;

class Palette : public App {
  protected:
    HWND dialog = nullptr;
    void TearDown() override {
        if (dialog && IsWindow(dialog))
            DestroyWindow(dialog);
        App::TearDown();
    }
    void start_recipe(const char *kind = "0 0 Flat ASCII") {
        ASSERT_NE(start(), nullptr);
        command(RCV_CMD_NEW);
        RcpSetItem(RI_IMPORT, "D:\\IMP.TXT");
        RcpSetItem(RI_KIND, kind);
    }
    void open(const char *name, DLGPROC proc) {
        dialog = CreateDialog((HINSTANCE)GetModuleHandle(nullptr), name, main, proc);
        ASSERT_NE(dialog, nullptr);
        ShowWindow(dialog, SW_SHOW);
        win_headless_pump();
        ASSERT_NE(list(), nullptr);
    }
    HWND list() { return rcv_shell.field_palette ? GetDlgItem(rcv_shell.field_palette, FP_LIST) : nullptr; }
    Names entries() {
        Names out;
        int n = (int)SendMessage(list(), LB_GETCOUNT, 0, 0);
        for (int i = 0; i < n; i++) {
            char t[64] = {0};
            SendMessage(list(), LB_GETTEXT, (WPARAM)i, (LPARAM)t);
            out.push_back(t);
        }
        return out;
    }
    Names fields() {
        Names out;
        for (int16_t i = 0; i <= RcpLastFieldIndex(); i++)
            out.push_back(RcpFieldItemOf(i, FI_NAME));
        return out;
    }
    int selected() { return (int)SendMessage(list(), LB_GETCURSEL, 0, 0); }
    std::string text(int id) {
        char t[256] = {0};
        GetDlgItemText(dialog, id, t, sizeof t);
        return t;
    }
    void type(int id, const char *t) {
        SetDlgItemText(dialog, id, t);
        SendDlgItemMessage(dialog, id, EM_SETMODIFY, 1, 0);
        SendMessage(dialog, WM_COMMAND, id, MAKELPARAM(0, EN_CHANGE));
    }
    void press(int id) {
        SendMessage(dialog, WM_COMMAND, id, 0);
        win_headless_pump();
    }
    // A click on entry i of the palette, as the user makes it.
    void click(int i) {
        RECT r{};
        SendMessage(list(), LB_GETITEMRECT, (WPARAM)i, (LPARAM)&r);
        win_input_click(list(), r.left + 4, (r.top + r.bottom) / 2, 1, 0);
        win_headless_pump();
    }
    // The palette lists the recipe's fields and selects the current one,
    // which the dialog's name shows (name_control: the dialog's name edit).
    void in_step(const Names &want, int current, int name_control) {
        EXPECT_EQ(fields(), want);
        EXPECT_EQ(entries(), want);
        EXPECT_EQ(RcpCurrentField(), current);
        EXPECT_EQ(selected(), current);
        EXPECT_EQ(text(name_control), want[(size_t)current]);
    }
};

enum { F_NAME = 100, F_LENGTH = 110, F_ADD = 125, F_DELETE = 126, F_ABOVE = 128, F_BELOW = 129 };

TEST_F(Palette, FormDefinitionAddsInsertsAndDeletesWithThePaletteInStep) {
    start_recipe();
    open("IMPFORM", DEFINEDBDLGPROC);
    EXPECT_EQ(entries(), Names{""});
    struct Step {
        int button;
        const char *name; // typed before the button, or null
        bool changes;
        Names want;
        int current;
    };
    const Step steps[] = {
        {F_ADD, "A", true, {"A"}, 0},                   // fills the empty field 0
        {F_ADD, "C", true, {"A", "C"}, 1},              // at the end
        {F_ABOVE, "B", true, {"A", "B", "C"}, 1},       // before the current field
        {F_BELOW, "D", true, {"A", "B", "D", "C"}, 2},  // after it
        {F_BELOW, "D", false, {"A", "B", "D", "C"}, 2}, // a taken name: refused
        {F_DELETE, nullptr, true, {"A", "B", "C"}, 2},  // the next field becomes current
        {F_DELETE, nullptr, true, {"A", "B"}, 1},       // the last: the one before it
        {F_BELOW, "E", true, {"A", "B", "E"}, 2},       // below the last: appended
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.want.size());
        if (s.name) {
            type(F_NAME, s.name);
            type(F_LENGTH, "5");
        }
        rcp_recipe.changed = 0;
        press(s.button);
        in_step(s.want, s.current, F_NAME);
        EXPECT_EQ(rcp_recipe.changed, s.changes ? 1 : 0);
    }
    // A click on the palette chooses the field; an insert above it after
    // that still lets a click choose either neighbour.
    click(0);
    in_step({"A", "B", "E"}, 0, F_NAME);
    click(1);
    in_step({"A", "B", "E"}, 1, F_NAME);
    type(F_NAME, "Z");
    press(F_ABOVE);
    in_step({"A", "Z", "B", "E"}, 1, F_NAME);
    click(2);
    in_step({"A", "Z", "B", "E"}, 2, F_NAME);
    click(1);
    in_step({"A", "Z", "B", "E"}, 1, F_NAME);
    // Deleting every field leaves the one empty field and its entry.
    for (int i = 0; i < 4; i++)
        press(F_DELETE);
    EXPECT_EQ(RcpHasFields(), 0);
    EXPECT_EQ(entries(), Names{""});
}

TEST_F(Palette, AnInsertIntoARecipeWithoutFieldsMakesTheOnlyField) {
    start_recipe();
    open("IMPFORM", DEFINEDBDLGPROC);
    for (int button : {F_ABOVE, F_BELOW}) {
        SCOPED_TRACE(button);
        type(F_NAME, "ONLY");
        type(F_LENGTH, "4");
        press(button);
        in_step({"ONLY"}, 0, F_NAME);
        press(F_DELETE);
        EXPECT_EQ(RcpHasFields(), 0);
        EXPECT_EQ(entries(), Names{""});
    }
}

enum { V_SAMPLE = 100, V_NAME = 109, V_SPLIT = 104, V_JOIN_ABOVE = 105, V_JOIN_BELOW = 106 };

TEST_F(Palette, InteractiveSplitsJoinsAndTheCaretKeepThePaletteInStep) {
    std::ofstream(dir + "/IMP.TXT", std::ios::binary)
        << "AAAAAAAAAABBBBBBBBBBCCCCCCCCCC\r\nAAAAAAAAAABBBBBBBBBBCCCCCCCCCC\r\n";
    start_recipe("1 0 SDF");
    RcpSetFieldItemAt(0, FI_NAME, "WHOLE");
    RcpSetFieldItem(FI_WIDTH, "30");
    RcpSetFieldItem(FI_TYPE, "C");
    RcpSelectField(0);
    open("IMPVIEW", DEFINEIMPORTDLGPROC);
    HWND sample = GetDlgItem(dialog, V_SAMPLE);
    auto caret = [&] { return (uint32_t)HIWORD(SendMessage(sample, EM_GETSEL, 0, 0)); };
    auto caret_at = [&](uint32_t p) {
        SetFocus(sample);
        win_input_key(VK_HOME, 0, WIN_CTRL);
        win_headless_pump();
        for (int i = 0; i < 200 && caret() < p; i++) {
            win_input_key(VK_RIGHT, 0, 0);
            win_headless_pump();
        }
        ASSERT_EQ(caret(), p);
    };
    // WHOLE cut at 10 and then its new part at 10 again.
    caret_at(10);
    press(V_SPLIT);
    in_step({"WHOLE", "FIELD_1"}, 1, V_NAME);
    caret_at(12 + 10);
    press(V_SPLIT);
    in_step({"WHOLE", "FIELD_1", "FIELD_2"}, 2, V_NAME);
    // The caret moved with the keys: the palette follows.
    caret_at(24 + 3);
    in_step({"WHOLE", "FIELD_1", "FIELD_2"}, 2, V_NAME);
    SetFocus(sample);
    win_input_key(VK_UP, 0, 0);
    win_headless_pump();
    in_step({"WHOLE", "FIELD_1", "FIELD_2"}, 1, V_NAME);
    press(V_JOIN_ABOVE);
    in_step({"FIELD_1", "FIELD_2"}, 0, V_NAME);
    EXPECT_STREQ(RcpFieldItemOf(0, FI_WIDTH), "20");
    press(V_JOIN_BELOW);
    in_step({"FIELD_1"}, 0, V_NAME);
    EXPECT_STREQ(RcpFieldItemOf(0, FI_WIDTH), "30");
    // Below the last field its characters go back to the data, where a
    // split makes the first field again.
    press(V_JOIN_BELOW);
    in_step({""}, 0, V_NAME);
    caret_at(7);
    press(V_SPLIT);
    in_step({"FIELD_1"}, 0, V_NAME);
    EXPECT_STREQ(RcpFieldItemOf(0, FI_WIDTH), "7");
}

TEST_F(Palette, TheFieldsMadeInTheFormConvertInPaletteOrder) {
    std::ofstream(dir + "/IMP.TXT", std::ios::binary) << "Smith  42\r\nJones   7\r\n";
    start_recipe("1 0 SDF");
    RcpSetItem(RI_DATADIR, "D:\\");
    open("IMPFORM", DEFINEDBDLGPROC);
    type(F_NAME, "QTY");
    type(F_LENGTH, "2");
    SendDlgItemMessage(dialog, 122, CB_SETCURSEL, 1, 0);
    SendMessage(dialog, WM_COMMAND, 122, MAKELPARAM(0, CBN_SELCHANGE));
    press(F_ADD);
    type(F_NAME, "NAME");
    type(F_LENGTH, "7");
    SendDlgItemMessage(dialog, 122, CB_SETCURSEL, 0, 0);
    SendMessage(dialog, WM_COMMAND, 122, MAKELPARAM(0, CBN_SELCHANGE));
    press(F_ABOVE);
    ASSERT_EQ(entries(), (Names{"NAME", "QTY"}));
    press(IDOK);
    ASSERT_EQ(AppCurrentDialog(), rcv_shell.bar);
    ASSERT_EQ(ImpRun(0), 1); // the trial table, in the data directory (drive D:)
    dbtest::RunResult r = dbtest::python(dbtest::DBFREAD_DUMP, {dir + "/RCV_TEMP.DBF"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("V 0 NAME 'Smith'"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("V 0 QTY 42"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("V 1 QTY 7"), std::string::npos) << r.out;
}

} // namespace
