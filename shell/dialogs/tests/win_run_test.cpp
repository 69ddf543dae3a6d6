// The run of a tree dialog on the Windows stand-in's own dialog manager and
// controls, with the headless backend: input is queued as the hardware would
// deliver it, the dialog's loop takes it, and the values come back in the
// tree; the dialog on screen is written as a picture.
#include "dlg_fixture.h"

#include <cairo.h>
#include <cstdio>
#include <string>

#include "bevel/bevel.h"
#include "dialogs/dlgrun.h"

namespace {

const char *const kTrees =
    "file MSG\n"
    "tree 0 D\n"
    "0 - box 0 0 40 12\n"
    "  1 CAPTION string 1 0 10 1 text=\"Report\"\n"
    "  2 NAME ftext 1 2 30 1 flags=editable tmplt=\"Name:  ________\" valid=\"XXXXXXXX\"\n"
    "  3 GROUP box 1 4 20 2\n"
    "    4 A button 0 0 4 1 flags=selectable|radio state=selected text=\"A\"\n"
    "    5 B button 5 0 4 1 flags=selectable|radio text=\"B\"\n"
    "  6 KINDLABEL string 1 7 5 1 text=\"Kind:\"\n"
    "  7 KIND string 7 7 10 1 text=\" \\x17 -         |Text|Picture|Line art\"\n"
    "  8 OK button 2 10 8 1 flags=selectable|default|exit text=\"OK\"\n"
    "  9 CANCEL button 20 10 8 1 flags=selectable|exit text=\"Cancel\"\n"
    "tree 1 OTHER\n"
    "0 - box 0 0 20 6\n";

std::string item_text(HWND dialog, int16_t object) {
    char text[81] = "";
    GetDlgItemText(dialog, DLG_ID_BASE + object, text, sizeof text);
    return text;
}

void click_item(HWND dialog, int16_t object) {
    HWND item = GetDlgItem(dialog, DLG_ID_BASE + object);
    ASSERT_NE(item, nullptr);
    RECT r;
    GetClientRect(item, &r);
    win_input_click(item, r.right / 2, r.bottom / 2, 1, 0);
}

} // namespace

class DlgWinRun : public DlgTest {
  protected:
    void SetUp() override {
        // One reset for the whole run: the bevelled look keeps its face brush
        // from the first dialog on, and a reset would free it under it. Each
        // case ends its dialogs and uses up its input instead.
        static bool reset = false;
        if (!reset)
            win_headless_reset();
        reset = true;
        DlgTest::SetUp();
        compile(std::string(kMenus) + kTrees);
        ASSERT_EQ(dlg_resources_open("D:\\T.MSG"), 1);
        g_dlg_win = DLGWINAPI{};
        dlg_win_use_platform();
        ASSERT_EQ(dlg_tree_load(0, 0, &dlg_tree), 1);
        tree_ = dlg_tree;
        dlg_setup(DLG_SETUP_CENTRE | DLG_SETUP_OPEN | DLG_SETUP_RESET);
        ASSERT_EQ(g_dlg_run.level, 0);
    }
    void TearDown() override {
        while (g_dlg_run.level >= 0)
            dlg_level_close();
        win_headless_pump();
        g_dlg_win = DLGWINAPI{};
        DlgTest::TearDown();
    }
    HWND dialog() const { return g_dlg_run.level >= 0 ? g_dlg_run.levels[g_dlg_run.level].dialog : nullptr; }
    OBJECT *tree_ = nullptr;
};

TEST_F(DlgWinRun, TypedFieldButtonsAndExitObjects) {
    // Turn 1: the name field has the focus; a name is typed and Return
    // presses the default button.
    win_input_script_text("char \"Report\"\nkey RETURN\n");
    EXPECT_EQ(dlg_do(2), 8);
    HWND d = dialog();
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(IsWindowVisible(d));
    EXPECT_STREQ(dlg_obj_text(2), "Report") << "the typed text is in the object";
    EXPECT_EQ(item_text(d, 2), "Report");
    EXPECT_EQ(g_dlg_run.last_exit, 8);
    EXPECT_EQ(IsDlgButtonChecked(d, DLG_ID_BASE + 4), 1u) << "the selected radio object is checked";
    EXPECT_EQ(SendDlgItemMessage(d, DLG_ID_BASE + 7, CB_GETCOUNT, 0, 0), 3);
    EXPECT_EQ(SendDlgItemMessage(d, DLG_ID_BASE + 7, CB_GETCURSEL, 0, 0), 0);

    // Turn 2: the application side changes the tree; resumed, the dialog
    // shows it, and a click on radio button B exits with B.
    strcpy(dlg_obj_text(2), "Other");
    dlg_set_choice(7, 2, 3);
    click_item(d, 5);
    EXPECT_EQ(dlg_do(0), 5);
    EXPECT_EQ(dialog(), d) << "the same dialog stays on screen";
    EXPECT_EQ(item_text(d, 2), "Other");
    EXPECT_EQ(SendDlgItemMessage(d, DLG_ID_BASE + 7, CB_GETCURSEL, 0, 0), 2);
    EXPECT_TRUE(tree_[5].ob_state & OBS_SELECTED);
    EXPECT_FALSE(tree_[4].ob_state & OBS_SELECTED);
    EXPECT_EQ(IsDlgButtonChecked(d, DLG_ID_BASE + 5), 1u);
    EXPECT_EQ(IsDlgButtonChecked(d, DLG_ID_BASE + 4), 0u);

    // Turn 3: Escape answers the cancel object; closing the level ends the
    // dialog window.
    win_input_script_text("key ESCAPE\n");
    EXPECT_EQ(dlg_do(0), 9);
    dlg_setup(DLG_SETUP_CLOSE);
    EXPECT_EQ(g_dlg_run.level, -1);
    EXPECT_FALSE(IsWindow(d));
    EXPECT_FALSE(tree_[9].ob_state & OBS_SELECTED);
}

TEST_F(DlgWinRun, RunOutOfInputLeavesTheDialogWaiting) {
    // The headless program has no more input: the loop gives way with no
    // exit object, and the dialog can be resumed.
    EXPECT_EQ(dlg_do(0), 0);
    HWND d = dialog();
    ASSERT_TRUE(IsWindow(d));
    click_item(d, 9);
    EXPECT_EQ(dlg_do(0), 9);
}

TEST_F(DlgWinRun, DialogPicture) {
    win_input_script_text("char \"Picture\"\n");
    EXPECT_EQ(dlg_do(2), 0);
    HWND d = dialog();
    ASSERT_TRUE(IsWindow(d));
    // The face is the bevelled look's grey: WM_CTLCOLOR answers its brush.
    EXPECT_TRUE(BevelHasLook(d));
    RECT cr;
    GetClientRect(d, &cr);
    EXPECT_EQ(win_window_pixel(d, 2, cr.bottom - 2), RGB(192, 192, 192));
    std::string png = path("dialog.png");
    ASSERT_TRUE(win_window_to_png(d, png.c_str()));

    cairo_surface_t *s = cairo_image_surface_create_from_png(png.c_str());
    ASSERT_EQ(cairo_surface_status(s), CAIRO_STATUS_SUCCESS);
    RECT wr;
    GetWindowRect(d, &wr);
    int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    EXPECT_EQ(w, wr.right - wr.left);
    EXPECT_EQ(h, wr.bottom - wr.top);
    EXPECT_GT(w, 100);
    EXPECT_GT(h, 60);
    // Not blank: the frame, the face and the controls' text give several
    // colours, and dark pixels (text, borders) are there.
    cairo_surface_flush(s);
    const unsigned char *data = cairo_image_surface_get_data(s);
    int stride = cairo_image_surface_get_stride(s);
    uint32_t first = *reinterpret_cast<const uint32_t *>(data);
    int differing = 0, dark = 0;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            uint32_t p = *reinterpret_cast<const uint32_t *>(data + y * stride + x * 4);
            differing += p != first;
            int lum = static_cast<int>(((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF));
            dark += lum < 150;
        }
    cairo_surface_destroy(s);
    EXPECT_GT(differing, w * h / 20);
    EXPECT_GT(dark, 200);
}

TEST_F(DlgWinRun, OpenFileDialogTakesTheAnswer) {
    write("CHAP.CHP", {'x'});
    char name[120] = "old";
    win_answer_file("D:\\CHAP.CHP");
    EXPECT_EQ(dlg_open_file(nullptr, name, "Chapters\0*.CHP\0"), 1);
    EXPECT_STREQ(name, "D:\\CHAP.CHP");
    win_answer_file(nullptr);
    EXPECT_EQ(dlg_open_file(nullptr, name, "Chapters\0*.CHP\0"), 0);
    EXPECT_STREQ(name, "") << "the name buffer is emptied first";
}

namespace {

int g_holds;      // holds less releases of the help hook
int g_f1_filters; // F1 releases the message filters were offered
HOOKPROC g_next_filter;

void count_hold(int16_t hold) {
    g_holds += hold ? 1 : -1;
}

LRESULT f1_filter(int code, WPARAM word, LPARAM lparam) {
    const MSG *m = reinterpret_cast<const MSG *>(lparam);
    if (code == MSGF_DIALOGBOX && m && m->message == WM_KEYUP && m->wParam == VK_F1)
        g_f1_filters++;
    return DefHookProc(code, word, lparam, &g_next_filter);
}

} // namespace

// Each dialog level holds the help hook while it is open, and the dialog's
// messages pass the message filters, so F1 reaches the help hook.
TEST_F(DlgWinRun, LevelsHoldTheHelpHookAndF1ReachesTheMessageFilters) {
    g_holds = 0;
    g_f1_filters = 0;
    dlg_hook_hold = count_hold;
    dlg_setup(DLG_SETUP_CLOSE);
    EXPECT_EQ(g_holds, -1) << "the level opened before released it";
    g_holds = 0;
    dlg_setup(DLG_SETUP_OPEN | DLG_SETUP_RESET);
    EXPECT_EQ(g_holds, 1);
    g_next_filter = SetWindowsHook(WH_MSGFILTER, f1_filter);
    win_input_script_text("key F1\nkey ESCAPE\n");
    EXPECT_EQ(dlg_do(2), 9);
    UnhookWindowsHook(WH_MSGFILTER, f1_filter);
    EXPECT_EQ(g_f1_filters, 1);
    dlg_setup(DLG_SETUP_CLOSE);
    EXPECT_EQ(g_holds, 0);
    dlg_hook_hold = nullptr;
}
