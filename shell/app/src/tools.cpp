// The one event wait, the cursor of the editing mode, and the enabling of
// the menu commands after each command.
#include "app_internal.h"
#include "bindings/aes.h"
#include "edit/edit.h"

extern "C" {

namespace {

int16_t g_message[8];
int16_t g_work_area[4];

// Cursor numbers of the window library by editing mode.
const int16_t kModeCursor[5] = {0, 2, 3, 0, 4};

} // namespace

int16_t app_cursor_number;

void app_event_wait(void) {
    int16_t mx = 0, my = 0, buttons = 0, keys = 0, key = 0, clicks = 0;
    graf_mouse(0, nullptr);
    evnt_multi(63, 2, 1, 1, 1, g_work_area[0], g_work_area[1], g_work_area[2], g_work_area[3], 0, 0, 0, 0, 0,
               g_message, 4096, 0, &mx, &my, &buttons, &keys, &key, &clicks);
}

void mode_set_cursor(void) {
    int16_t mode = ed_mode;
    app_cursor_number = mode >= 0 && mode < 5 ? kModeCursor[mode] : 0;
}

void cmd_update_menus(void) {
    if (app_busy)
        return;
    bool named = app_chapter_name[0] != 0;
    cmd_enable(24, named);
    cmd_enable(27, 1);
    cmd_enable(28, 1);
    cmd_enable(33, 1);
    cmd_enable(29, 0);
    ed_menu_for_selection(1);
    static const uint8_t kTextAttributes[] = {124, 123, 122, 117, 118, 119, 120, 116, 115, 114, 113, 0};
    ed_menu_enable_ids(kTextAttributes, 0);
    ed_status_update();
}

} // extern "C"
