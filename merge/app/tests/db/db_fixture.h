// The merge program started untitled over the tables of make_tables.py,
// with steps that a test runs inside the modal dialogs it opens.
#pragma once

#include "app_fixture.h"

#include "tlx/model.h"
#include "tlx/recipe.h"

#include <functional>
#include <string>
#include <vector>

namespace dbtest {

// Steps run inside a dialog: "command 9000+i" runs step i on it.
inline std::vector<std::function<void(HWND)>> &steps() {
    static std::vector<std::function<void(HWND)>> s;
    return s;
}

inline LRESULT step_hook(int code, WPARAM, LPARAM lp) {
    const MSG *m = (const MSG *)lp;
    if (code == MSGF_DIALOGBOX && m && m->message == WM_COMMAND && m->wParam >= 9000 &&
        m->wParam < 9000 + steps().size()) {
        steps()[m->wParam - 9000](m->hwnd);
        return 1;
    }
    return 0;
}

inline std::string list_text(HWND dialog, int id, int at) {
    char text[300] = {0};
    SendDlgItemMessage(dialog, id, LB_GETTEXT, (WPARAM)at, (LPARAM)text);
    return text;
}

inline int find_in_list(HWND dialog, int id, const std::string &text) {
    int n = (int)SendDlgItemMessage(dialog, id, LB_GETCOUNT, 0, 0);
    for (int i = 0; i < n; i++)
        if (list_text(dialog, id, i) == text)
            return i;
    return -1;
}

// A click on a list entry.
inline void choose(HWND dialog, int id, int at) {
    SendDlgItemMessage(dialog, id, LB_SETCURSEL, (WPARAM)at, 0);
    SendMessage(dialog, WM_COMMAND, (WPARAM)id, MAKELPARAM(0, LBN_SELCHANGE));
}

inline bool on(HWND dialog, int id) {
    return IsWindowEnabled(GetDlgItem(dialog, id)) != 0;
}

class DbDialogs : public apptest::App {
  protected:
    std::string db;
    void SetUp() override {
        App::SetUp();
        std::string folder = dir + "/DB";
        std::string cmd = "/usr/bin/python3 " MIRVO_TEST_SOURCE_DIR "/make_tables.py " + folder;
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        db = dos(folder);
        steps().clear();
        SetWindowsHook(WH_MSGFILTER, step_hook);
    }
    void TearDown() override {
        UnhookWindowsHook(WH_MSGFILTER, step_hook);
        steps().clear();
        App::TearDown();
    }
    std::string table(const char *name) { return db + "\\" + name; }
    // A script line that runs a step in the dialog at that point.
    std::string step(std::function<void(HWND)> f) {
        steps().push_back(std::move(f));
        return "command " + std::to_string(9000 + steps().size() - 1) + "\n";
    }
    void run(const std::string &script, UINT command = CMD_SELECT_DB) {
        win_input_script_text(script.c_str());
        SendMessage(main, WM_COMMAND, command, 0);
    }
    void start_untitled(int join_type) {
        WritePrivateProfileString("prefs", "jointype", join_type ? "1" : "0", ini().c_str());
        ASSERT_NE(start(), nullptr);
        SendMessage(main, WM_COMMAND, CMD_NEW, 0);
    }
    // A selected field of the current view, named as a recipe names it.
    void add_field(int16_t position, const char *name) {
        ASSERT_EQ(RecipeAddFieldByName(position, name), RCP_OK) << name;
        ASSERT_EQ(RecipeSetFieldItem(-1, position, 1, name), RCP_OK);
    }
    std::string file(int16_t t) { return ModelTable(t) ? ModelTable(t)->file : ""; }
};

} // namespace dbtest
