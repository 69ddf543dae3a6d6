// State shared by the AES engine and the application services.
#pragma once

#include "lmwinlib/lmwinlib.h"

struct LMW_APP {
    HINSTANCE instance = nullptr;
    HWND main_window = nullptr;
    LMW_APPPROC app_proc = nullptr;
    const char *command_line = "";
    int16_t mouse_x = 0, mouse_y = 0, buttons = 0, key_state = 0;
    // Runs the message loop for the event wait (set by the application
    // services when a window system is there); null answers at once.
    void (*event_wait)(AESPB *pb) = nullptr;
    // Invalidates a screen rectangle of the main window (form_dial finish).
    void (*invalidate)(int16_t x, int16_t y, int16_t w, int16_t h) = nullptr;
};

LMW_APP &lmw_app();

// The status line's slots changed: it is drawn again.
void lmw_status_changed();
