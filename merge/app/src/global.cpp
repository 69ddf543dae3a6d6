// Global Attributes: the four view texts around the records (recipe items
// 1003-1006), typed with the custom keypad beside the dialog.
#include "tlxapp/tlxglobal.h"

#include "tlxapp/tlxapp.h"

#include "tlx/model.h"
#include "tlx/recipe.h"
#include "tlxui/tlxui.h"
#include "win/windows.h"

namespace {

const int FIRST_ITEM = 1003, TEXTS = 4;

VIEWREC *view() {
    return ModelView(RecipeCurrentView());
}

BOOL on_init(HWND dialog) {
    KeypadShow();
    UiPushContext(dialog, "GLOBAL", GLB_HELP, 0);
    VIEWREC *v = view();
    for (int i = 0; i < TEXTS; i++) {
        SendDlgItemMessage(dialog, GLB_FIRST_TEXT + i, EM_LIMITTEXT, VIEW_TEXT_SIZE - 1, 0);
        SetDlgItemText(dialog, GLB_FIRST_TEXT + i, v ? v->texts[i] : "");
    }
    EnableWindow(GetDlgItem(dialog, GLB_TABLE), v && v->method == METHOD_TABLE);
    ShowWindow(GetDlgItem(dialog, GLB_TABLE_MARK), v && v->options_present ? SW_SHOW : SW_HIDE);
    return TRUE;
}

void end(HWND dialog) {
    UiPopContext();
    KeypadClose();
    EndDialog(dialog, IDOK);
}

void on_ok(HWND dialog) {
    int16_t index = RecipeCurrentView();
    for (int i = 0; i < TEXTS; i++) {
        char text[VIEW_TEXT_SIZE] = {0};
        GetDlgItemText(dialog, GLB_FIRST_TEXT + i, text, sizeof text);
        RecipeReadViewText(index, (int16_t)(FIRST_ITEM + i), text);
    }
    PubRefreshState();
    tlx_recipe_changed = 1;
    end(dialog);
}

} // namespace

extern "C" {

LRESULT GlbGlobalDlgProc(HWND dialog, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_INITDIALOG:
        return on_init(dialog);
    case WM_DRAWITEM: {
        VIEWREC *v = view();
        BtnDrawCheckBox((const DRAWITEMSTRUCT *)lp, v && v->options_present ? 1 : 0);
        return TRUE;
    }
    case WM_COMMAND: {
        UINT id = LOWORD(wp);
        if (id >= GLB_FIRST_TEXT && id < GLB_FIRST_TEXT + TEXTS && HIWORD(lp) == EN_SETFOCUS) {
            if (ui_frame.window)
                SendMessage(ui_frame.window, UI_FRAME_EDITFOCUS, wp, lp);
            return TRUE;
        }
        switch (id) {
        case GLB_TABLE:
            // The table options of the Table method come with the tint palette.
            PubCommandNotBuilt(dialog, GLB_TABLE);
            return TRUE;
        case IDOK:
            on_ok(dialog);
            return TRUE;
        case IDCANCEL:
            end(dialog);
            return TRUE;
        }
        return FALSE;
    }
    }
    return FALSE;
}

int16_t GlbRunGlobal(HWND main) {
    return (int16_t)UiRunModal("GLOBAL", main, GlbGlobalDlgProc);
}

} // extern "C"
