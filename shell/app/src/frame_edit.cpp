// Frame-mode editing inside the program: the selection services read the
// mouse and the key state of the window library, carry out the commands of
// Del and Ins, show pages, and the selection markers come back wherever the
// page view is repainted.
#include "app_internal.h"
#include "compose/driver.h"
#include "docfiles/dfhost.h"
#include "edit/edit.h"
#include "edit/frames.h"
#include "edit/textedit.h"
#include "lmwin/ui.h"
#include "lmwinlib/input.h"
#include "model/page.h"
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

// After a command that changed frames: the current page's frames are
// composed again (their text, and the text that runs around them) and the
// page shown.
void recompose_from_selection(int) {
    PAGEREC *p = page_host(cur_page);
    if (!p)
        return;
    frame_mark_recompose(p->page_frame);
    unsigned guard = 0;
    for (NEARPTR f = p->frames; f && guard < 4096; guard++) {
        frame_mark_recompose(f);
        FRAMEREC *r = frame_host(f);
        f = r ? r->next : 0;
    }
    view_redraw(cur_page_no, 0, 3);
    if (app_main_hwnd)
        InvalidateRect(app_main_hwnd, nullptr, FALSE);
}

// What the keys of the view do not take goes on to the handler before.
void (*g_keys_before)(int16_t key, int16_t shift);

void view_key(int16_t key, int16_t shift) {
    if (ed_view_key(static_cast<uint16_t>(key), shift, 1))
        return;
    if (g_keys_before)
        g_keys_before(key, shift);
}

// Set while the markers are drawn again inside a paint.
bool g_painting;

// What was drawn on the screen workstation reaches the window with the next
// paint: the rectangle is painted again (the markers with it).
void screen_changed(const MDLRECT *r) {
    if (g_painting || !app_main_hwnd || r->w <= 0 || r->h <= 0)
        return;
    RECT rc{r->x, r->y, r->x + r->w, r->y + r->h};
    InvalidateRect(app_main_hwnd, &rc, FALSE);
}

// Text mode's keys: the keyboard ring, the program's function keys taken
// out first.
int16_t text_key(int16_t *key, int16_t *shift) {
    for (int guard = 0; guard < KBD_RING_ENTRIES; guard++) {
        if (!kbd_queue_pop(key, shift))
            return 0;
        if (!cmd_fkey(*key))
            return 1;
    }
    return 0;
}

} // namespace

void app_frame_edit_init(void) {
    if (app_view_key != view_key) {
        g_keys_before = app_view_key;
        app_view_key = view_key;
    }
    sel_install();
    ed_frame_host.mouse = mouse;
    ed_frame_host.fkey = fkey;
    ed_frame_host.command = command;
    ed_frame_host.show_page = show_page;
    ed_frame_host.repaint = repaint;
    ed_frame_host.chapter_changed = chapter_changed;
    ed_frame_host.menus_enable = menus_enable;
    ed_frame_host.recompose_from_selection = recompose_from_selection;
    ed_frame_host.screen_changed = screen_changed;
    ed_frame_host.make_text_frame = ed_make_text_frame;
    ed_key_source = text_key;
}

void app_frame_edit_painted(const int16_t rect[4]) {
    int16_t corners[4] = {rect[0], rect[1], static_cast<int16_t>(rect[0] + rect[2] - 1),
                          static_cast<int16_t>(rect[1] + rect[3] - 1)};
    if (!view_set_clip(corners))
        return;
    g_painting = true;
    sel_redraw();
    g_painting = false;
    view_clip_all();
}
