// The status-bar library of the database programs: a bar made from a
// dialog template (class QRNSTATUSBAR) that sits along the top or bottom
// edge of its parent's client area, and the button-bar control QRNBTNBAR
// of small bitmap buttons that send their commands to a target window.
#pragma once

#include "win/dialog.h"
#include "win/types.h"

#include <cstdint>

extern "C" {

// Messages of the button bar (QRNBTNBAR).
enum {
    BB_ADDBUTTON = 1025,     // wparam command id, lparam bitmap: adds a button; its index, -1 when full
    BB_ADDSEPARATOR = 1026,  // adds a gap between two buttons; its index
    BB_SETTARGET = 1027,     // wparam: the window that gets the buttons' WM_COMMAND
    BB_SETSTATE = 1028,      // wparam command id, lparam BBS_*; FALSE when no such button
    BB_GETSTATE = 1029,      // wparam command id; its BBS_* state, -1 when none
    BB_SETHINT = 1030,       // wparam command id, lparam string id of its hint
    BB_SETHINTWINDOW = 1031, // wparam: the window that shows hints (it gets WM_USER+2 with the string id)
    BB_GETCOUNT = 1032,      // the number of buttons and separators
    BB_GETBUTTONRECT = 1033, // wparam index, lparam RECT *: the item's rectangle in the bar
};

// Button states.
enum { BBS_ENABLED = 0, BBS_DISABLED = 1, BBS_DOWN = 2 };

enum { SBAR_MAX_BUTTONS = 32, SBAR_BUTTON_GAP = 6 };

// Creates the bar from the template as a child of parent (its dialog
// procedure proc and init parameter param), as wide as the parent's client
// area and as high as the template, at the top (top != 0) or the bottom, and
// shows it. Registers the classes on first use. Answers the bar or 0.
HWND SbarCreateBar(HWND parent, HINSTANCE instance, LPCSTR templateName, DLGPROC proc, LPARAM param,
                   int16_t top);

// Offers a message to the bars' keyboard interface (IsDialogMessage of the
// bar that holds the message's window); TRUE when a bar took it.
BOOL SbarIsBarMessage(LPMSG msg);

// Registers QRNSTATUSBAR and QRNBTNBAR for the instance (done by
// SbarCreateBar; dialogs that hold a button bar of their own call it).
BOOL SbarRegisterClasses(HINSTANCE instance);

} // extern "C"
