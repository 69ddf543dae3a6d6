// Frame-mode editing inside the program: the selection services read the
// mouse and the key state of the window library, carry out the commands of
// Del and Ins, show pages, and the selection markers come back wherever the
// page view is repainted.
#include "app_internal.h"
#include "docfiles/dfhost.h"
#include "edit/edit.h"
#include "edit/frames.h"
#include "lmwin/ui.h"
#include "lmwinlib/input.h"
#include "render/view.h"
#include "win/windows.h"

namespace {

void mouse(int16_t *x, int16_t *y, int16_t *buttons, int16_t *keys) {
    lmw_mouse_state(x, y, buttons, nullptr);
    *keys = lmw_shift_state();
}

int fkey(uint16_t key) {
    return cmd_fkey(static_cast<int16_t>(key)) != 0;
}

void command(int16_t id) {
    if (app_main_hwnd)
        PostMessage(app_main_hwnd, WM_COMMAND, static_cast<WPARAM>(id), 0);
}

void show_page(int16_t n) {
    view_goto_page(n);
    ruler_load(0);
}

void repaint(void) {
    if (app_main_hwnd)
        InvalidateRect(app_main_hwnd, nullptr, FALSE);
}

void chapter_changed(void) {
    df_chapter_changed = 1;
    cmd_req.menus_enable = 1;
}

void menus_enable(void) {
    cmd_req.menus_enable = 1;
}

} // namespace

void app_frame_edit_init(void) {
    sel_install();
    ed_frame_host.mouse = mouse;
    ed_frame_host.fkey = fkey;
    ed_frame_host.command = command;
    ed_frame_host.show_page = show_page;
    ed_frame_host.repaint = repaint;
    ed_frame_host.chapter_changed = chapter_changed;
    ed_frame_host.menus_enable = menus_enable;
}

void app_frame_edit_painted(const int16_t rect[4]) {
    int16_t corners[4] = {rect[0], rect[1], static_cast<int16_t>(rect[0] + rect[2] - 1),
                          static_cast<int16_t>(rect[1] + rect[3] - 1)};
    if (!view_set_clip(corners))
        return;
    sel_redraw();
    view_clip_all();
}
