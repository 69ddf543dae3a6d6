// The run of a tree dialog against a recording double of the Windows dialog
// calls: the double creates the dialog, answers the control messages and
// plays the user's actions one per turn of the dialog's loop.
#include "dlg_fixture.h"

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "dialogs/dlgrun.h"
#include "dos/dos.h"

namespace {

// Runs tree dialogs with no real window: install() points the calls in g_dlg_win at lambdas that
// record each request in a Double and play the user from its script. A typical test loads a tree,
// queues actions and calls dlg_do, whose loop takes one action per turn through the pump; the
// action reaches the dialog procedure as WM_COMMAND. Lambdas and tests share the Double through
// the global dbl, so the fixture must set dbl before a dialog call is made. Tests then compare the
// returned object number, the tree's own state and text, and the logged calls. Directory and
// mouse-form handling are checked separately.
const char *const kTrees =
    "file MSG\n"
    "tree 0 D\n"
    "0 - box 0 0 40 12\n"
    "  1 CAPTION string 1 0 10 1 text=\"Report\"\n"
    "  2 NAME ftext 1 2 30 1 flags=editable tmplt=\"Name:  ________\" valid=\"XXXXXXXX\"\n"
    "  3 GROUP box 1 4 20 2\n"
    "    4 A button 0 0 4 1 flags=selectable|radio state=selected text=\"A\"\n"
    "    5 B button 5 0 4 1 flags=selectable|radio text=\"B\"\n"
    "  6 KIND string 1 7 10 1 text=\" \\x17 -|Text|Picture|Line art\"\n"
    "  7 OK button 2 10 8 1 flags=selectable|default|exit text=\"OK\"\n"
    "  8 CANCEL button 20 10 8 1 flags=selectable|exit text=\"Cancel\"\n"
    "tree 1 NESTED\n"
    "0 - box 0 0 20 6\n"
    "  1 CAPTION string 1 0 10 1 text=\"More\"\n"
    "  2 GO button 2 3 8 1 flags=selectable|exit text=\"Go\"\n";

struct Double {
    std::vector<std::string> log;
    // Keyed by window number and control id, because nested dialogs reuse ids: object 2 is the
    // name field in one tree and the Go button in the other.
    std::map<std::pair<intptr_t, int>, std::string> texts;
    std::map<int, std::vector<std::string>> combo;
    std::deque<std::function<void(HWND)>> script;
    // Holds the procedure of the dialog created last. Once a nested dialog has closed, steps for
    // the lower one still go through it, and only the window handle passed along tells the levels
    // apart.
    DLGPROC proc = nullptr;
    int created = 0;
    // One selection serves all combo boxes; choose() sets it just before it sends the message.
    LRESULT cursel = 0;
    OPENFILENAME ofn = {};
};
Double *dbl = nullptr;

intptr_t num(HWND h) {
    return reinterpret_cast<intptr_t>(h);
}

// The lambdas capture nothing and look dbl up when they are called. Assigning a fresh DLGWINAPI
// first drops whatever an earlier test left in the table.
void install() {
    g_dlg_win = DLGWINAPI{};
    g_dlg_win.create_dialog = [](HINSTANCE, const void *tmpl, HWND owner, DLGPROC proc) -> HWND {
        // Handles are just numbers, 0x100 plus a running count, so a test's first dialog is 257
        // and the nested one 258. They must never be passed to a real window call.
        HWND h = reinterpret_cast<HWND>(static_cast<intptr_t>(0x100 + ++dbl->created));
        dbl->proc = proc;
        dbl->log.push_back("create " + std::to_string(num(h)) + " owner " + std::to_string(num(owner)) +
                           " items " + std::to_string(static_cast<const uint8_t *>(tmpl)[4]));
        // As in Windows, WM_INITDIALOG arrives before the creating call returns, so the procedure
        // must work from the handle it is given and not from one its caller has yet to store.
        proc(h, WM_INITDIALOG, 0, 0);
        return h;
    };
    g_dlg_win.destroy_window = [](HWND h) -> BOOL {
        dbl->log.push_back("destroy " + std::to_string(num(h)));
        return TRUE;
    };
    g_dlg_win.send_item = [](HWND, int id, UINT msg, WPARAM w, LPARAM l) -> LRESULT {
        (void)w;
        if (msg == CB_RESETCONTENT)
            dbl->combo[id].clear();
        if (msg == CB_ADDSTRING)
            dbl->combo[id].push_back(reinterpret_cast<const char *>(l));
        if (msg == CB_SETCURSEL)
            dbl->log.push_back("cursel " + std::to_string(id) + " " + std::to_string(static_cast<int>(w)));
        if (msg == CB_GETCURSEL)
            return dbl->cursel;
        // Every edit control claims to have been modified, so code that asks before reading a text
        // back gets a yes.
        if (msg == EM_GETMODIFY)
            return 1;
        return 0;
    };
    g_dlg_win.set_item_text = [](HWND d, int id, LPCSTR text) { dbl->texts[{num(d), id}] = text; };
    g_dlg_win.get_item_text = [](HWND d, int id, LPSTR out, int size) -> int {
        // Cuts the text to leave room for the terminator that the copy below includes. The size
        // must be at least 1, as size - 1 becomes unsigned. A control with no text yet yields an
        // empty string.
        std::string s = dbl->texts[{num(d), id}].substr(0, static_cast<size_t>(size - 1));
        memcpy(out, s.c_str(), s.size() + 1);
        return static_cast<int>(s.size());
    };
    g_dlg_win.check_button = [](HWND, int id, UINT on) {
        dbl->log.push_back("check " + std::to_string(id) + " " + std::to_string(on));
    };
    g_dlg_win.check_radio = [](HWND, int first, int last, int id) {
        dbl->log.push_back("radio " + std::to_string(first) + ".." + std::to_string(last) + " " +
                           std::to_string(id));
    };
    g_dlg_win.enable_window = [](HWND h, BOOL on) -> BOOL {
        dbl->log.push_back(std::string(on ? "enable " : "disable ") + std::to_string(num(h)));
        return TRUE;
    };
    g_dlg_win.pump = [](HWND dialog) -> BOOL {
        if (dbl->script.empty())
            return FALSE;
        // The step is copied and removed before it runs: a reference to the front would dangle
        // after pop_front, and a step may itself change the script.
        auto step = dbl->script.front();
        dbl->script.pop_front();
        step(dialog);
        return TRUE;
    };
    g_dlg_win.open_file = [](LPOPENFILENAME ofn) -> BOOL {
        // Copied before the answer is written, so the test sees the request as it was made. The
        // copy is shallow: its string pointers still refer to the caller's buffers.
        dbl->ofn = *ofn;
        snprintf(ofn->lpstrFile, ofn->nMaxFile, "D:\\CHAP.CHP");
        return TRUE;
    };
}

// The user's actions.
std::function<void(HWND)> type(int16_t object, const char *text) {
    return [object, text](HWND d) {
        int id = DLG_ID_BASE + object;
        dbl->texts[{num(d), id}] = text;
        dbl->proc(d, WM_COMMAND, static_cast<WPARAM>(id), MAKELPARAM(0, EN_CHANGE));
    };
}
// Takes a control id as it is, unlike type() and choose(), which add DLG_ID_BASE to an object
// number; this lets IDOK and IDCANCEL be sent too.
std::function<void(HWND)> click(int id, int code = BN_CLICKED) {
    return [id, code](HWND d) { dbl->proc(d, WM_COMMAND, static_cast<WPARAM>(id), MAKELPARAM(0, code)); };
}
std::function<void(HWND)> choose(int16_t object, int item) {
    return [object, item](HWND d) {
        dbl->cursel = item;
        dbl->proc(d, WM_COMMAND, static_cast<WPARAM>(DLG_ID_BASE + object), MAKELPARAM(0, CBN_SELCHANGE));
    };
}

// Matches whole lines anywhere in the log, so it proves that a call was made but not in which
// order.
bool logged(const std::string &line) {
    for (const auto &l : dbl->log)
        if (l == line)
            return true;
    return false;
}

} // namespace

class DlgRun : public DlgTest {
  protected:
    void SetUp() override {
        DlgTest::SetUp();
        compile(std::string(kMenus) + kTrees);
        ASSERT_EQ(dlg_resources_open("D:\\T.MSG"), 1);
        dbl = &d_;
        install();
        g_dlg_run.main_window = reinterpret_cast<HWND>(static_cast<intptr_t>(0x50));
    }
    void TearDown() override {
        // A test stopped by a failed assertion can leave levels open. They are closed while the
        // double is still in place, because closing calls back into it; only then are the table
        // and dbl cleared.
        while (g_dlg_run.level >= 0)
            dlg_level_close();
        g_dlg_win = DLGWINAPI{};
        g_dlg_run.main_window = nullptr;
        dbl = nullptr;
        DlgTest::TearDown();
    }
    Double d_;
};

TEST_F(DlgRun, TwoSidedRunWithANestedLevel) {
    ASSERT_EQ(dlg_tree_load(0, 0, &dlg_tree), 1);
    // Kept because loading the nested tree overwrites dlg_tree; closing that level must bring this
    // pointer back.
    OBJECT *tree = dlg_tree;
    dlg_setup(DLG_SETUP_CENTRE | DLG_SETUP_OPEN | DLG_SETUP_RESET);
    ASSERT_EQ(g_dlg_run.level, 0);
    // Turn 1: a name typed, then B clicked.
    d_.script = {type(2, "Report"), click(DLG_ID_BASE + 5)};
    // Typing alone does not end the run: the first step is consumed and the loop goes on to the
    // click, whose object number is returned.
    EXPECT_EQ(dlg_do(0), 5);
    EXPECT_TRUE(logged("create 257 owner 80 items 8")) << "owned by the main window: " << d_.log[0];
    EXPECT_TRUE(logged("disable 80"));
    EXPECT_STREQ(dlg_obj_text(2), "Report") << "the typed text is in the object";
    EXPECT_TRUE(tree[5].ob_state & OBS_SELECTED);
    EXPECT_FALSE(tree[4].ob_state & OBS_SELECTED);
    // The range spans both buttons of the group: with DLG_ID_BASE at 4096, objects 4 and 5 are
    // controls 4100 and 4101.
    EXPECT_TRUE(logged("radio 4100..4101 4101"));
    // The part before the first '|' is what the closed popup shows and is not a list entry, which
    // leaves Text, Picture and Line art.
    ASSERT_EQ(d_.combo[DLG_ID_BASE + 6].size(), 3u);
    EXPECT_EQ(d_.combo[DLG_ID_BASE + 6][2], "Line art");

    // The application side changes the tree; a nested dialog runs above.
    dlg_set_choice(6, 2, 3);
    // dlg_obj_text works on the current tree, so this change has to come before the nested tree is
    // loaded.
    strcpy(dlg_obj_text(2), "Other");
    ASSERT_EQ(dlg_tree_load(0, 1, &dlg_tree), 1);
    dlg_setup(DLG_SETUP_OPEN | DLG_SETUP_RESET);
    ASSERT_EQ(g_dlg_run.level, 1);
    d_.script = {click(IDOK), click(DLG_ID_BASE + 2)};
    EXPECT_EQ(dlg_do(0), 2) << "IDOK without a default exit button does nothing";
    EXPECT_TRUE(logged("create 258 owner 257 items 2")) << "owned by the dialog below";
    EXPECT_TRUE(logged("disable 257"));
    dlg_setup(DLG_SETUP_CLOSE);
    EXPECT_TRUE(logged("destroy 258"));
    EXPECT_TRUE(logged("enable 257"));
    EXPECT_EQ(g_dlg_run.level, 0);
    EXPECT_EQ(dlg_tree, tree) << "the level below is current again";

    // Turn 2: resumed, every control shows its object again; a popup item
    // chosen exits at once.
    d_.log.clear();
    d_.script = {choose(6, 1)};
    EXPECT_EQ(dlg_do(0), 6);
    EXPECT_TRUE(logged("cursel " + std::to_string(DLG_ID_BASE + 6) + " 2")) << "refreshed on resuming";
    EXPECT_EQ((d_.texts[{0x101, DLG_ID_BASE + 2}]), "Other");
    EXPECT_EQ(dlg_get_choice(6, 3), 1);
    // Item 1 is Picture, and its initial now stands in the object's own text.
    EXPECT_EQ(std::string(dlg_obj_text(6)), " P\x17");

    // Turn 3: Return is the default button; a double click carries its bit.
    d_.script = {click(IDOK)};
    EXPECT_EQ(dlg_do(0), 7);
    d_.script = {click(IDCANCEL)};
    EXPECT_EQ(dlg_do(0), 8);
    d_.script = {click(DLG_ID_BASE + 7, BN_DOUBLECLICKED)};
    // The cast keeps the low 16 bits, so a result that is negative as a signed number still
    // compares equal.
    EXPECT_EQ(static_cast<uint16_t>(dlg_do(0)), 7 | DLG_DOUBLE_CLICK);
    dlg_setup(DLG_SETUP_CLOSE);
    EXPECT_TRUE(logged("destroy 257"));
    EXPECT_TRUE(logged("enable 80"));
    EXPECT_EQ(g_dlg_run.level, -1);
}

// dlg_do_exit opens and closes its own level, so no dlg_setup call is needed here. It returns the
// bare object number and leaves the exit button unselected for the next use.
TEST_F(DlgRun, DoExitMasksTheDoubleClick) {
    ASSERT_EQ(dlg_tree_load(0, 0, &dlg_tree), 1);
    d_.script = {click(DLG_ID_BASE + 8, BN_DOUBLECLICKED)};
    EXPECT_EQ(dlg_do_exit(), 8);
    EXPECT_EQ(g_dlg_run.level, -1);
    EXPECT_FALSE(dlg_tree[8].ob_state & OBS_SELECTED);
}

TEST_F(DlgRun, NothingIsShownWithoutTheDialogManager) {
    g_dlg_win.create_dialog = nullptr;
    ASSERT_EQ(dlg_tree_load(0, 0, &dlg_tree), 1);
    // With no way to create a dialog the result is 0, the number of the root box and not of a
    // button, and no level stays open.
    EXPECT_EQ(dlg_do_exit(), 0);
    EXPECT_EQ(g_dlg_run.level, -1);
}

TEST_F(DlgRun, OpenFileDialog) {
    char name[120] = "old";
    strcpy(g_dlg_open_dir, "D:\\DOCS");
    // The filter is a list of NUL-terminated strings ended by an empty one; the literal's own
    // terminator supplies that final NUL.
    EXPECT_EQ(dlg_open_file(nullptr, name, "Chapters\0*.CHP\0"), 1);
    EXPECT_STREQ(name, "D:\\CHAP.CHP");
    EXPECT_EQ(d_.ofn.nMaxFile, 120u);
    EXPECT_EQ(d_.ofn.Flags, static_cast<DWORD>(OFN_ENABLEHOOK | OFN_FILEMUSTEXIST | OFN_SHAREAWARE));
    EXPECT_STREQ(d_.ofn.lpstrInitialDir, "D:\\DOCS");
    EXPECT_NE(d_.ofn.lpfnHook, nullptr);
    // The directory is a global that outlives the test, so it is emptied again.
    g_dlg_open_dir[0] = 0;
}

TEST_F(DlgRun, CurrentDirectoryAndBusyCursor) {
    // The window library selects drives by its own means: the directory is
    // changed on the current drive, mapped here to the test's folder.
    char buffer[80];
    dir_get_current(buffer);
    ASSERT_EQ(buffer[1], ':');
    // Drives count from A as 0, so "C:" gives 2.
    int16_t drive = static_cast<int16_t>(buffer[0] - 'A');
    mkdir(path("SUB").c_str(), 0755);
    // The mapping must be in place before the directory is changed, or \SUB would be looked up
    // outside the test's folder.
    dos_map_drive(drive, dir_.c_str());
    std::string letter(1, buffer[0]);
    dir_set_current(drive, "\\SUB");
    dir_get_current(buffer);
    EXPECT_EQ(std::string(buffer), letter + ":\\SUB");
    dir_set_current(drive, "\\");
    dir_get_current(buffer);
    EXPECT_EQ(std::string(buffer), letter + ":\\");
    // A value other than the busy form 2, so that the last check can tell a restored form from an
    // unchanged one.
    dlg_mode_form = 3;
    mouse_busy(1);
    EXPECT_EQ(lmw_mouse_form_current(), 2);
    mouse_busy(0);
    EXPECT_EQ(lmw_mouse_form_current(), 3) << "the editing mode's form again";
    dlg_mode_form = 0;
}
