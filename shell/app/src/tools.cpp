// The one event wait, the mouse form that follows the pointer in and out of
// the work area, the drag loop, the cursor of the editing mode and tool, and
// the enabling of the menu commands after each command.
#include <cstring>

#include "app_internal.h"
#include "bindings/aes.h"
#include "docfiles/dfhost.h"
#include "edit/edit.h"
#include "lmwin/ui.h"
#include "lmwinlib/lmwinlib.h"
#include "model/page.h"
#include "shell/lmmsg.h"
#include "win/windows.h"

extern "C" {

EVNTPARAMS evnt_params;
int16_t app_work_area[4];
int16_t app_mouse_form;
const int16_t *app_mouse_form_data;
int16_t app_output_device = 1;
int16_t chp_read_only;
int16_t chp_second_change;
int16_t app_sidebar_hidden;
int16_t app_cursor_number;

namespace {

const int16_t kTimerMs = 4096;

// The paragraph mode's own mouse form (37 words: hot spot, planes, mask and
// data colours, 16 mask words, 16 data words): an arrow with a paragraph
// mark beside it.
const int16_t kParagraphForm[37] = {
    0, 0, 1, 0, 1,
    // mask
    static_cast<int16_t>(0xC000), static_cast<int16_t>(0xE000), static_cast<int16_t>(0xF000),
    static_cast<int16_t>(0xF800), static_cast<int16_t>(0xFC7F), static_cast<int16_t>(0xFEFF),
    static_cast<int16_t>(0xFFFF), static_cast<int16_t>(0xFFFF), static_cast<int16_t>(0xFEFF),
    static_cast<int16_t>(0xEE7F), static_cast<int16_t>(0xC73F), static_cast<int16_t>(0x073F),
    static_cast<int16_t>(0x033F), static_cast<int16_t>(0x033F), static_cast<int16_t>(0x003F),
    static_cast<int16_t>(0x003F),
    // data
    0x0000, 0x4000, 0x6000, 0x7000, 0x783E, 0x7C74, 0x7E74, 0x7F74, 0x7C34, 0x6C14, 0x4614, 0x0614, 0x0314,
    0x0314, 0x0014, 0x0000};

// Mouse forms by editing mode: frame arrow, paragraph own form, text
// cursor, graphic arrow, table thick cross.
const int16_t kModeForm[5] = {0, 255, 1, 0, 6};
const int16_t *const kModeFormData[5] = {nullptr, kParagraphForm, nullptr, nullptr, nullptr};

// Text-attribute commands: 124, 123, 122, 117-120, 116-113.
const char kTextAttributeIds[] = "|{zuvwxtsrq";

int16_t g_list_kind = -1;  // the side-bar list last set up
int16_t g_form_shown = -1; // the form last handed to graf_mouse

bool is_keyboard(UINT message) {
    return message >= WM_KEYFIRST && message <= WM_KEYLAST;
}

void show_form(int16_t form, const int16_t *data) {
    if (form == g_form_shown)
        return;
    g_form_shown = form;
    graf_mouse(form, data);
}

// Redraws the side bar's objects: the window library shows the side bar as
// layout item 23 of the main window.
void sidebar_redraw(const int16_t *objects, int count) {
    (void)objects;
    if (count <= 0 || !app_main_hwnd)
        return;
    LMWLAYOUT item{};
    item.item = 23;
    item.operation = LMW_LAYOUT_GET;
    if (!lmw_layout_item(&item) || !(item.state & LMW_ITEM_SHOWN) || item.w <= 0 || item.h <= 0)
        return;
    RECT r = {item.x, item.y, item.x + item.w, item.y + item.h};
    InvalidateRect(app_main_hwnd, &r, FALSE);
}

} // namespace

void evnt_params_restore(void) {
    evnt_params.mask = 63;
    evnt_params.clicks = 2;
    evnt_params.button_mask = 1;
    evnt_params.button_state = 1;
    memcpy(evnt_params.m1, app_work_area, sizeof evnt_params.m1);
    memcpy(evnt_params.m2, app_work_area, sizeof evnt_params.m2);
    evnt_params.m2_flag = 1;
    if (evnt_params.timer_low == 0 && evnt_params.timer_high == 0)
        evnt_params.timer_low = kTimerMs;
}

void mouse_set_work_area(int16_t x, int16_t y, int16_t w, int16_t h) {
    app_work_area[0] = x;
    app_work_area[1] = y;
    app_work_area[2] = w;
    app_work_area[3] = h;
}

int16_t mouse_in_work_area(int16_t x, int16_t y) {
    return x >= app_work_area[0] && y >= app_work_area[1] && x < app_work_area[0] + app_work_area[2] &&
                   y < app_work_area[1] + app_work_area[3]
               ? 1
               : 0;
}

void mouse_form_for_mode(void) {
    int16_t mode = ed_mode;
    bool known = mode >= 0 && mode < 5;
    app_mouse_form = known ? kModeForm[mode] : 0;
    app_mouse_form_data = known ? kModeFormData[mode] : nullptr;
    g_form_shown = -1;
    show_form(app_mouse_form, app_mouse_form_data);
}

void mouse_drag_cursor(void) {
    int16_t x = 0, y = 0;
    lmw_mouse_state(&x, &y, nullptr, nullptr);
    memcpy(evnt_params.m1, app_work_area, sizeof evnt_params.m1);
    if (mouse_in_work_area(x, y)) {
        evnt_params.m1_flag = 0;
        show_form(app_mouse_form, app_mouse_form_data);
    } else {
        evnt_params.m1_flag = 1;
        show_form(0, nullptr);
    }
}

void app_event_wait(void) {
    if (app_work_area[2] <= 0 || app_work_area[3] <= 0) {
        RECT client{};
        if (app_main_hwnd)
            GetClientRect(app_main_hwnd, &client);
        mouse_set_work_area(0, 0, static_cast<int16_t>(client.right - client.left),
                            static_cast<int16_t>(client.bottom - client.top));
    }
    evnt_params_restore();
    mouse_form_for_mode();
    mouse_drag_cursor();
    evnt_params.timer_low = kTimerMs;
    evnt_params.timer_high = 0;
    EVNTPARAMS &p = evnt_params;
    evnt_multi(p.mask, p.clicks, p.button_mask, p.button_state, p.m1_flag, p.m1[0], p.m1[1], p.m1[2], p.m1[3],
               p.m2_flag, p.m2[0], p.m2[1], p.m2[2], p.m2[3], p.message, p.timer_low, p.timer_high,
               &p.mouse_x, &p.mouse_y, &p.buttons, &p.key_state, &p.key, &p.click_count);
}

int16_t app_pump_input(void) {
    int16_t dispatched = 0;
    MSG msg;
    // Keys typed meanwhile are dropped; the platform keeps the shift state
    // as they are taken.
    while (PeekMessage(&msg, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE)) {
    }
    while (PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
        if (msg.message == WM_QUIT)
            break; // left for the event wait
        PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE);
        if (is_keyboard(msg.message))
            continue;
        DispatchMessage(&msg);
        dispatched++;
    }
    return dispatched;
}

int16_t mouse_track_release(int16_t follow) {
    int16_t x = 0, y = 0, buttons = 0;
    lmw_mouse_state(&x, &y, &buttons, nullptr);
    // One message at a time, so that the loop ends at the first move out of
    // the work area even when the release already waits behind it.
    while (follow && buttons && mouse_in_work_area(x, y)) {
        MSG msg;
        if (PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE) && msg.message == WM_QUIT)
            break; // left for the event wait
        if (!PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
            // Nothing waits: wait for the next message (a headless run
            // without further input ends here with a quit).
            if (!GetMessage(&msg, nullptr, 0, 0)) {
                PostQuitMessage(static_cast<int>(msg.wParam));
                break;
            }
        }
        if (!is_keyboard(msg.message))
            DispatchMessage(&msg);
        lmw_mouse_state(&x, &y, &buttons, nullptr);
    }
    return buttons;
}

void mode_set_cursor(void) {
    int16_t cursor = 0;
    switch (ed_mode) {
    case EDITMODE_FRAME:
        cursor = gobj_tool == 13 ? 1 : 0;
        break;
    case EDITMODE_PARAGRAPH:
        cursor = 2;
        break;
    case EDITMODE_TEXT:
        cursor = 3;
        break;
    case EDITMODE_TABLE:
        cursor = 4;
        break;
    case EDITMODE_GRAPHIC:
        switch (gobj_tool) {
        case 3:
            cursor = 5;
            break;
        case 5:
            cursor = 9;
            break;
        case 7:
            cursor = 8;
            break;
        case 9:
            cursor = 6;
            break;
        case 11:
            cursor = 7;
            break;
        case 13:
            cursor = 1;
            break;
        default:
            cursor = 0;
            break;
        }
        break;
    default:
        break;
    }
    app_cursor_number = cursor;
    lmw_set_cursor(cursor);
}

void mode_refresh_tools(void) {
    int16_t kind = side_setup_list(ed_mode);
    if (!app_sidebar_hidden) {
        int16_t objects[4];
        int count = 0;
        if (kind != g_list_kind) {
            objects[count++] = 0; // a full change
        } else {
            if (ed_status_text())
                objects[count++] = 43;
            objects[count++] = 11;
            for (int16_t o : side_list_objects)
                if (o > 0)
                    objects[count++] = o;
        }
        sidebar_redraw(objects, count);
    }
    g_list_kind = kind;
    mode_set_cursor();
}

void cmd_update_menus(void) {
    if (app_output_device != 1 || app_busy)
        return;
    bool changed = df_chapter_changed != 0;
    bool named = app_chapter_name[0] != 0;
    cmd_enable(53, (chapter_flags & CHF_AUTONUMBER) != 0);
    cmd_enable(24, changed || named);
    cmd_enable(27, !chp_read_only);
    cmd_enable(28, !chp_read_only);
    cmd_enable(33, !chp_read_only);
    cmd_enable(29, changed);
    cmd_enable(62, (inf_word(2) & 0x0002) != 0);
    ed_menu_for_selection(1);
    bool text_attributes = ed_text_selected != 0;
    if (!text_attributes) {
        const uint8_t *code = ed_cursor_code();
        if (code) {
            int16_t cls = ed_code_class(code);
            text_attributes = cls != 3 && !(cls >= 11 && cls <= 21) && ed_cursor_at_selection();
        }
    }
    ed_menu_enable_ids(reinterpret_cast<const uint8_t *>(kTextAttributeIds), text_attributes ? 1 : 0);
    ed_status_update();
    if (chp_second_change) {
        if (chp_read_only && changed) {
            chp_second_change = 0;
            alert_msg(1, 152);
        } else if (named) {
            chp_second_change = 0;
            alert_msg(1, 151);
        }
    }
}

void view_option_toggle(uint16_t bit) {
    inf_set_word(2, static_cast<uint16_t>(inf_word(2) ^ bit));
    df_chapter_changed = 1;
    cmd_req.full_redraw = 1;
}

} // extern "C"
