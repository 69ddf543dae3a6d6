// Clicks and keys of the page view outside text editing: the click that
// picks a frame and selects by editing mode, the paragraph-mode click, the
// view keys (function keys, Esc, the page keys, Del and Ins) and Insert
// Special Item.
#include "compose/driver.h"
#include "edit/edit.h"
#include "edit/frames.h"
#include "edit/textedit.h"
#include "model/page.h"
#include "model/ptag.h"
#include "render/map.h"
#include "render/view.h"
#include "typeset/linenode.h"

int16_t ed_key_commands[3] = {45, 46, 47}; // Cut, Copy, Paste

namespace {

constexpr unsigned kLineGuard = 65536;
// A button held while a Shift-click waits: the wait ends after this many
// reads even when the mouse never reports the release.
constexpr unsigned kReleaseGuard = 100000;

// Key codes and key-state bits.
enum : uint16_t {
    KEY_CTRL_C = 0x0300,
    KEY_F2 = 0x3C00,
    KEY_F12 = 0x4600,
    KEY_ESC = 0x011B,
    KEY_HOME = 0x4700,
    KEY_PGUP = 0x4900,
    KEY_END = 0x4F00,
    KEY_PGDN = 0x5100,
    KEY_INS = 0x5200,
    KEY_DEL = 0x5300,
    KEY_PAD_DEL = 0x532E
};
enum : int16_t { KS_SHIFTS = 0x03, KS_CTRL = 0x04, KS_ANY = 0x07 };
// Selection states told to the window library.
enum : int16_t {
    SELST_NONE = 0,
    SELST_TEXT_RANGE = 3,
    SELST_OBJECT = 6,
    SELST_CURSOR = 10,
    SELST_EQUATION = 11
};
// How near a line must be to take a paragraph-mode click (page units).
constexpr int32_t kLineReach = 300;

void mouse_now(int16_t *x, int16_t *y, int16_t *buttons, int16_t *keys) {
    *x = *y = *buttons = *keys = 0;
    if (ed_frame_host.mouse)
        ed_frame_host.mouse(x, y, buttons, keys);
}

int32_t distance_outside(int32_t v, int32_t lo, int32_t hi) {
    return v < lo ? lo - v : v >= hi ? v - hi + 1 : 0;
}

// The text line of frame under the device point (x, y): a line holding it,
// else the nearest one within reach.
FARPTR line_at_point(NEARPTR frame, int16_t x, int16_t y) {
    FRAMEREC *f = frame_host(frame);
    if (!f)
        return 0;
    int32_t reach = rnd_dist_x(kLineReach);
    FARPTR node = f->lines, best = 0;
    int32_t best_d = 0;
    for (unsigned guard = 0; node && guard < kLineGuard; guard++) {
        LINEHDR *hp = ts_line_hdr(node);
        if (!hp)
            break;
        FARPTR next = hp->next;
        if ((hp->kind & LN_KIND_MASK) == LN_LINE) {
            MDLRECT r;
            ed_line_rect(node, &r);
            int32_t d = distance_outside(x, r.x, (int32_t)r.x + (r.w > 0 ? r.w : 1)) +
                        distance_outside(y, r.y, (int32_t)r.y + (r.h > 0 ? r.h : 1));
            if (d == 0)
                return node;
            if (d <= reach && (!best || d <= best_d)) {
                best = node;
                best_d = d;
            }
        }
        node = next;
    }
    return best;
}

// The first text offset a line takes from its block.
uint16_t line_start(FARPTR line) {
    LINEHDR h = *ts_line_hdr(line);
    FARPTR run = h.first_run;
    for (int k = 0; k < h.runs && run; k++) {
        RUNNODE *rn = ts_run_node(run);
        if (!rn)
            break;
        if (!(rn->r.tflags & RUNT_OWN_DATA))
            return rn->r.text;
        run = rn->next;
    }
    return 0;
}

int paragraph_click(int16_t shift, NEARPTR frame, NEARPTR *out) {
    int16_t x, y, buttons, keys;
    mouse_now(&x, &y, &buttons, &keys);
    FARPTR line = line_at_point(frame, x, y);
    if (!line)
        return 0;
    MEMHANDLE block = ts_line_hdr(line)->para;
    uint16_t offset = line_start(line);
    FARPTR end;
    if (!frame_line_of_offset(0, frame, block, (int16_t)offset, &end))
        return 0;
    int toggle = (shift & KS_SHIFTS) != 0;
    sel_add(1, EDITMODE_PARAGRAPH, toggle, &g_model.sel_paras, block, frame);
    *out = frame;
    ruler_load(0);
    if (toggle) {
        // A Shift-click selects once: the button is let go first.
        for (unsigned guard = 0; buttons && guard < kReleaseGuard; guard++)
            mouse_now(&x, &y, &buttons, &keys);
    }
    return 1;
}

int16_t text_selection_state(void) {
    if (ed_equation_editing)
        return SELST_EQUATION;
    const TEXTSEL &t = g_model.text_sel;
    bool range = t.block != t.end_block || t.start != t.end;
    return range ? SELST_TEXT_RANGE : SELST_CURSOR;
}

} // namespace

int view_mouse_in_page(void) {
    int16_t x, y, buttons, keys;
    mouse_now(&x, &y, &buttons, &keys);
    const int16_t *p = g_view.page_rect;
    return x >= p[0] && x <= p[2] && y >= p[1] && y <= p[3];
}

// Frame mode: the frame under the mouse is selected (with Shift added to
// the selection or taken out of it); a press that goes on moves or sizes
// the selection.
enum { GOBJ_TOOL_FRAMES = 255 };

static int frame_click(int16_t shift, NEARPTR frame, NEARPTR *out) {
    int toggle = (shift & KS_SHIFTS) != 0;
    sel_add(1, EDITMODE_FRAME, toggle, &g_model.sel_frames, frame, frame);
    *out = frame;
    int16_t x, y, buttons, keys;
    mouse_now(&x, &y, &buttons, &keys);
    if ((buttons & 1) && sel_find(EDITMODE_FRAME, g_model.sel_frames, frame, frame)) {
        const FRAMEREC *f = frame_host(frame);
        MDLRECT before = f ? MDLRECT{f->x, f->y, f->w, f->h} : MDLRECT{0, 0, 0, 0};
        frame_drag(x, y, frame);
        f = frame_host(frame);
        // A frame moved or sized changes its page's composition.
        if (f && (f->x != before.x || f->y != before.y || f->w != before.w || f->h != before.h))
            sel_refresh_after_command(1, cur_page_no);
    }
    return 1;
}

int ed_doc_click(int16_t shift, NEARPTR frame, NEARPTR *out) {
    *out = 0;
    switch (ed_mode) {
    case EDITMODE_FRAME:
    case EDITMODE_GRAPHIC:
        // The frame tool selects frames; the drawing tools make objects; the
        // select tool selects an object, or the frame when it hits none.
        if (gobj_tool == GOBJ_TOOL_FRAMES)
            return frame_click(shift, frame, out);
        if (gobj_click(shift, frame, out) || gobj_tool != 0)
            return 1;
        return frame_click(shift, frame, out);
    case EDITMODE_TABLE:
        return ed_frame_host.table_click ? ed_frame_host.table_click(shift, frame, out) : 0;
    case EDITMODE_PARAGRAPH:
        return paragraph_click(shift, frame, out);
    default:
        return 0;
    }
}

extern "C" void ed_click_frame(void) {
    int16_t x, y, buttons, keys;
    mouse_now(&x, &y, &buttons, &keys);
    PAGEREC *p = page_host(cur_page);
    if (!p)
        return;
    NEARPTR frame = frame_at_point(frame_current(), x, y, cur_page);
    if (!frame)
        return;
    if (ed_frame_host.frame_tag_show)
        ed_frame_host.frame_tag_show(frame);
    FRAMEREC *f = frame_host(frame);
    bool typing = ed_mode == EDITMODE_TEXT || ed_mode == EDITMODE_TABLE;
    if (typing && f && (f->kind & FK_KIND_MASK) == FK_EMPTY && ed_frame_host.make_text_frame) {
        ed_frame_host.make_text_frame(frame);
        if (frame == page_host(cur_page)->page_frame) {
            view_redraw(cur_page_no, frame, 2);
            if (ed_frame_host.side_list_refresh)
                ed_frame_host.side_list_refresh();
        }
    }
    if (ed_mode == EDITMODE_TEXT) {
        ed_text_click(frame, keys);
    } else {
        NEARPTR selected;
        ed_doc_click(keys, frame, &selected);
    }
    sel_refresh_after_command(1, -1);
    if (!ed_frame_host.selection_state)
        return;
    if (ed_mode == EDITMODE_GRAPHIC)
        ed_frame_host.selection_state(g_model.sel_gobjs ? SELST_OBJECT : SELST_NONE);
    else if (ed_mode == EDITMODE_TEXT && g_model.text_sel.frame)
        ed_frame_host.selection_state(text_selection_state());
}

int16_t ed_key_command(uint16_t key, int16_t shift) {
    switch (key) {
    case KEY_DEL:
        return ed_key_commands[(shift & KS_SHIFTS) ? 1 : 0];
    case KEY_PAD_DEL:
        return ed_key_commands[1];
    case KEY_INS:
        return ed_key_commands[2];
    default:
        return 0;
    }
}

int16_t ed_page_key_target(uint16_t key, int16_t page, int facing, int left) {
    int32_t to;
    switch (key) {
    case KEY_PGUP:
        to = page - (facing && !left ? 2 : 1);
        break;
    case KEY_PGDN:
        to = page + (facing && left ? 2 : 1);
        break;
    case KEY_HOME:
        to = 0;
        break;
    case KEY_END:
        to = TS_PAGE_LAST;
        break;
    default:
        return -1;
    }
    if (to < 0)
        to = 0;
    if (to > TS_PAGE_LAST)
        to = TS_PAGE_LAST;
    return (int16_t)to;
}

int ed_view_key(uint16_t key, int16_t shift, int) {
    if ((shift & KS_ANY) == KS_CTRL) {
        if (key == KEY_CTRL_C) {
            side_item_clicked(-2);
            return 1;
        }
        if (ed_frame_host.fkey && ed_frame_host.fkey(key))
            return 1;
    }
    // Function keys: the scan code in the high byte, the low byte 0 or the
    // key's number as the window library gives it.
    int high = key >> 8, low = key & 0xFF;
    if (high >= (KEY_F2 >> 8) && high <= (KEY_F12 >> 8) && low <= 13) {
        if (shift & KS_ANY)
            return 0;
        int n = high - (KEY_F2 >> 8);
        if (n > 8)
            n--;
        NEARPTR tag = ptag_for_function_key(n);
        if (tag) {
            int result = 0, changed = 0;
            ptag_apply_to_selection(tag, &result, &changed);
            sel_refresh_after_command(1, changed ? cur_page_no : (int16_t)-1);
        }
        return 1;
    }
    if (key == KEY_ESC) {
        if (ed_equation_editing)
            spec_eqn_store();
        if (ed_frame_host.repaint)
            ed_frame_host.repaint();
        return 1;
    }
    int16_t page = ed_page_key_target(key, cur_page_no, g_view.two_pages, g_view.left_page);
    if (page >= 0) {
        if (ed_frame_host.show_page) {
            ed_frame_host.show_page(page);
        } else {
            view_redraw(page, 0, 1);
            ruler_load(0);
        }
        return 1;
    }
    int16_t command = ed_key_command(key, shift);
    if (command) {
        // In text mode the keys edit the text (or the equation being edited).
        if (ed_mode == EDITMODE_TEXT)
            return 0;
        if (ed_frame_host.command)
            ed_frame_host.command(command);
        return 1;
    }
    return 0;
}

int ed_insert_special(int kind) {
    enum { SPECIAL_FOOTNOTE = 2 };
    bool plain_text = ed_mode == EDITMODE_TEXT && !ed_equation_editing;
    if (kind == SPECIAL_FOOTNOTE && plain_text) {
        if (ed_frame_host.footnote_insert)
            ed_frame_host.footnote_insert();
        return 1;
    }
    return ed_frame_host.special_dialog ? ed_frame_host.special_dialog(kind) : 0;
}

int spec_anchor_then_hook(void) {
    return ed_frame_host.anchor_dialog ? ed_frame_host.anchor_dialog() : 0;
}
