// The View menu's display options and what dragging in the page view takes
// from the program: the mouse followed message by message, the repaint of
// the main window and the editing mode that a toolbar tool asks for.
#include "viewopts.h"

#include "app_internal.h"
#include "docfiles/dfhost.h"
#include "edit/drag.h"
#include "lmwin/app.h"
#include "lmwinlib/input.h"
#include "model/mdlstate.h"
#include "win/windows.h"

namespace {

// The option of each command.
struct ViewOption {
    int16_t command;
    int option;
};
const ViewOption kViewOptions[] = {{75, 0}, {74, 1}, {71, 2}, {67, 3}, {70, 4}, {72, 6}};
const int kPictureOption = 3;

// One waiting message is handled (the next one waited for when none waits);
// keys are dropped meanwhile. Gives the button state after it.
int16_t drag_track(int16_t) {
    int16_t buttons = 0;
    lmw_mouse_state(nullptr, nullptr, &buttons, nullptr);
    if (!buttons)
        return 0;
    MSG msg;
    if (PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE) && msg.message == WM_QUIT)
        return 0; // left for the event wait
    if (!PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (!GetMessage(&msg, nullptr, 0, 0)) {
            PostQuitMessage(static_cast<int>(msg.wParam));
            return 0;
        }
    }
    if (msg.message < WM_KEYFIRST || msg.message > WM_KEYLAST)
        DispatchMessage(&msg);
    lmw_mouse_state(nullptr, nullptr, &buttons, nullptr);
    return buttons;
}

void drag_invalidate(void) {
    if (app_main_hwnd)
        InvalidateRect(app_main_hwnd, nullptr, FALSE);
}

void drag_mode_request(int16_t mode) {
    cmd_req.pending_mode = mode;
}

} // namespace

void view_options_command(int16_t command) {
    int option = -1;
    for (const ViewOption &o : kViewOptions)
        if (o.command == command)
            option = o.option;
    if (option < 0)
        return;
    // The options word lives in the settings; the model reads its copy.
    g_model.display_options = inf_word(2);
    int effect = DOPT_EFFECT_NONE;
    frame_kind_flag(option, &effect);
    if (option == kPictureOption && frame_toggle_picture())
        df_chapter_changed = 1;
    inf_set_word(2, g_model.display_options);
    if (effect != DOPT_EFFECT_NONE)
        cmd_req.full_redraw = 1;
}

void app_drag_init(void) {
    g_drag_host.track_release = drag_track;
    g_drag_host.invalidate = drag_invalidate;
    g_drag_host.mode_request = drag_mode_request;
    g_model.display_options = inf_word(2);
}
