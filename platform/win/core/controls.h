// Shared parts of the standard controls and the dialog manager.
#pragma once

#include "internal.h"
#include "win/dialog.h"

#include <memory>
#include <string>

namespace win {

// The state of a control or a dialog, kept per window until the window goes.
struct CtlState {
    virtual ~CtlState() = default;
    HFONT font = nullptr;
};
CtlState *ctl_state(HWND hwnd);
void ctl_set_state(HWND hwnd, std::unique_ptr<CtlState> st);
// The control's state of type T, made on first use.
template <typename T> T *ctl_state_of(HWND hwnd) {
    CtlState *s = ctl_state(hwnd);
    if (!s) {
        ctl_set_state(hwnd, std::make_unique<T>());
        s = ctl_state(hwnd);
    }
    return static_cast<T *>(s);
}

// WM_COMMAND to the parent: the control's id, MAKELONG(hwnd, code).
void ctl_notify(HWND hwnd, int code);
// WM_CTLCOLOR to the parent; answers the brush to paint with (text and
// background colours are set in hdc).
HBRUSH ctl_color(HWND hwnd, HDC hdc, int kind);
// Selects the control's font (WM_SETFONT) into hdc; answers the old font.
HGDIOBJ ctl_select_font(HWND hwnd, HDC hdc);
HFONT ctl_font(HWND hwnd);
std::string ctl_text(HWND hwnd);
bool ctl_class_is(HWND hwnd, const char *cls); // upper-case class name
DWORD ctl_style(HWND hwnd);
void ctl_draw_focus(HDC hdc, RECT r);
// Compares two ANSI texts without regard to case (list sorting and searches).
int ctl_compare_nocase(const char *a, const char *b);
// Case of one character of the ANSI set (code page 1252).
char ctl_upper(char c);
char ctl_lower(char c);

LRESULT button_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
LRESULT static_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
LRESULT scrollbar_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
LRESULT edit_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
LRESULT listbox_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
LRESULT combo_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
LRESULT dialog_class_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);

// A button click as the user makes it: auto check boxes and radio buttons
// change their state, then BN_CLICKED goes to the parent.
void button_click(HWND hwnd);

// Called by a modal dialog's loop whenever nothing is queued, before it waits.
void dialog_set_idle(HWND dlg, void (*idle)(HWND dlg));
// Builds a dialog from template bytes and runs it modally (the common dialogs).
int dialog_run_bytes(HINSTANCE inst, const uint8_t *bytes, size_t size, HWND owner, DLGPROC proc,
                     LPARAM param);

// Lists the names that match spec (a DOS path with wild cards) with the
// DDL_ attributes, in the order and form of the Windows directory lists:
// files "NAME.EXT", folders "[NAME]", drives "[-c-]".
bool dir_list_names(const char *spec, UINT attributes, std::vector<std::string> *out);

} // namespace win
