// Selection lists of the editing modes and their markers: adding, finding
// and removing entries, clearing by mode, holding the selections valid while
// a page is formatted (temporary frames are replaced by new ones), the
// refresh after a command, and what the document model and page formatting
// are told of them.
#include <cstring>

#include "compose/driver.h"
#include "edit/edit.h"
#include "edit/frames.h"
#include "edit/textedit.h"
#include "model/chpfile.h"
#include "model/page.h"
#include "render/map.h"
#include "render/view.h"
#include "shell/lmfar.h"
#include "shell/lmmsg.h"
#include "shell/lmutil.h"

EDFRAMEHOST ed_frame_host;
EDPARARANGE ed_para_range{0, 0, -1};

extern "C" {
int16_t sel_frame_count = 0;
}

namespace {

// A looped list ends a walk here.
constexpr unsigned kWalkGuard = 4096;

SELENTRY *entry_host(NEARPTR e) {
    return reinterpret_cast<SELENTRY *>(near_host(e, sizeof(SELENTRY)));
}

int kind_of(const FRAMEREC *f) {
    return f->kind & FK_KIND_MASK;
}

void count_frames(void) {
    int16_t n = 0;
    NEARPTR e = g_model.sel_frames;
    for (unsigned guard = 0; e && guard < kWalkGuard; guard++) {
        SELENTRY *s = entry_host(e);
        if (!s)
            break;
        n++;
        e = s->next;
    }
    sel_frame_count = n;
}

// The markers of one entry: frame handles for the frame list, the text
// highlight for paragraphs, object handles for drawing objects. All are
// drawn by inversion, so drawing them again erases them.
void entry_markers(const NEARPTR *list, const SELENTRY &s, int erase) {
    if (list == &g_model.sel_frames)
        ed_frame_handles(s.object, erase);
    else if (list == &g_model.sel_paras)
        frame_redraw_text_range(s.frame, s.object, s.paragraph);
    else if (list == &g_model.sel_gobjs)
        gobj_draw_handles(s.frame, s.object, erase);
}

// ---- Holding the selections across page formatting ----

enum { HOLD_FRAMES, HOLD_PARAS, HOLD_GOBJS, HOLD_TEXT };
enum { HOLD_OBJECT = 1, HOLD_FRAME = 2 };

// A selection reference that names a temporary frame: where it lies, the
// frame's first text block, and (once the frame has left its page) which
// fields wait for the new frame.
struct HOLDREF {
    uint8_t where;
    uint8_t waiting; // HOLD_OBJECT | HOLD_FRAME: the fields cleared
    NEARPTR entry;   // HOLD_FRAMES..HOLD_GOBJS
    NEARPTR frame;   // the frame named when noted
    MEMHANDLE block;
};

struct HOLDSTATE {
    int depth;    // nested holds; only the outermost notes and restores
    int keeping;  // the outermost hold keeps temporary frames
    int16_t page; // the page being formatted when the hold began
    int count;
    HOLDREF refs[SEL_HOLD_MAX];
};
HOLDSTATE g_hold;

NEARPTR *hold_list(uint8_t where) {
    switch (where) {
    case HOLD_FRAMES:
        return &g_model.sel_frames;
    case HOLD_PARAS:
        return &g_model.sel_paras;
    case HOLD_GOBJS:
        return &g_model.sel_gobjs;
    default:
        return nullptr;
    }
}

// The editing mode whose list a noted reference lies in.
int hold_mode(uint8_t where) {
    return where == HOLD_FRAMES  ? EDITMODE_FRAME
           : where == HOLD_PARAS ? EDITMODE_PARAGRAPH
                                 : EDITMODE_GRAPHIC;
}

int is_temporary(NEARPTR frame) {
    FRAMEREC *f = frame_host(frame);
    return f && (f->kind & FK_TEMPORARY) && frame != g_drv.eqn_frame;
}

// Forgets a noted reference to an entry that leaves its list.
void hold_forget_entry(NEARPTR entry) {
    for (int i = 0; i < g_hold.count; i++)
        if (g_hold.refs[i].where != HOLD_TEXT && g_hold.refs[i].entry == entry)
            g_hold.refs[i].entry = 0;
}

void hold_note_list(uint8_t where) {
    NEARPTR *list = hold_list(where);
    NEARPTR e = *list;
    for (unsigned guard = 0; e && guard < kWalkGuard; guard++) {
        SELENTRY *s = entry_host(e);
        if (!s)
            break;
        NEARPTR next = s->next;
        if (is_temporary(s->frame)) {
            if (g_hold.count < SEL_HOLD_MAX) {
                FRAMEREC *f = frame_host(s->frame);
                g_hold.refs[g_hold.count++] = HOLDREF{where, 0, e, s->frame, f->text};
            } else {
                // A reference that cannot be followed must not outlive its
                // frame: it leaves the list now.
                sel_remove_entry(0, hold_mode(where), list, e);
            }
        }
        e = next;
    }
}

// The temporary frame of the current page that shows block, 0 when none.
NEARPTR temporary_showing(MEMHANDLE block) {
    if (!block)
        return 0;
    NEARPTR f = page_first_frame(cur_page);
    for (unsigned guard = 0; f && guard < kWalkGuard; guard++) {
        FRAMEREC *fr = frame_host(f);
        if (!fr)
            break;
        if (is_temporary(f) && fr->text == block)
            return f;
        f = fr->next;
    }
    return 0;
}

void text_sel_clear(void) {
    g_model.text_sel = TEXTSEL{};
    ed_text_selected = 0;
}

// Gives each waiting reference the temporary frame that now shows its
// block; on another page (same_page 0), or when no frame shows the block,
// the reference leaves its list instead.
void hold_restore(int same_page) {
    for (int i = 0; i < g_hold.count; i++) {
        HOLDREF &r = g_hold.refs[i];
        if (!r.waiting)
            continue; // the frame stayed on its page
        NEARPTR now = same_page ? temporary_showing(r.block) : 0;
        if (r.where == HOLD_TEXT) {
            if (now && !g_model.text_sel.frame)
                g_model.text_sel.frame = now;
            else if (!now && !g_model.text_sel.frame)
                text_sel_clear();
            continue;
        }
        SELENTRY *s = entry_host(r.entry);
        if (!r.entry || !s)
            continue;
        if (!now) {
            sel_remove_entry(0, hold_mode(r.where), hold_list(r.where), r.entry);
            continue;
        }
        if (r.waiting & HOLD_OBJECT)
            s->object = now;
        if (r.waiting & HOLD_FRAME)
            s->frame = now;
    }
    g_hold.count = 0;
}

// The first entry of list naming frame (as the frame that holds the object,
// or as the object itself in the frame list).
NEARPTR entry_naming(NEARPTR list, NEARPTR frame, int as_object) {
    NEARPTR e = list;
    for (unsigned guard = 0; e && guard < kWalkGuard; guard++) {
        SELENTRY *s = entry_host(e);
        if (!s)
            break;
        if (s->frame == frame || (as_object && s->object == frame))
            return e;
        e = s->next;
    }
    return 0;
}

// ---- What the document model and page formatting call ----

void host_sel_add(void *, NEARPTR *list, NEARPTR frame) {
    sel_add(0, EDITMODE_FRAME, 1, list, frame, frame);
}

void host_frame_leaving(void *, NEARPTR frame) {
    sel_frame_leaving(frame);
}

void host_chp_mark_changed(void *, NEARPTR frame) {
    chp_mark_changed(frame);
}

// Page rectangle to screen rectangle through the view's mapping.
void host_rect_to_screen(void *, const MDLRECT *page, MDLRECT *screen) {
    int16_t p[4] = {page->x, page->y, (int16_t)(page->x + page->w - 1), (int16_t)(page->y + page->h - 1)};
    rnd_rect_to_device(p);
    int16_t x1 = p[0] < p[2] ? p[0] : p[2], x2 = p[0] < p[2] ? p[2] : p[0];
    int16_t y1 = p[1] < p[3] ? p[1] : p[3], y2 = p[1] < p[3] ? p[3] : p[1];
    *screen = MDLRECT{x1, y1, (int16_t)(x2 - x1 + 1), (int16_t)(y2 - y1 + 1)};
}

// Page formatting hides the selection before it starts and shows it when
// it ends: the selections are held meanwhile, and the temporary frames of
// the page formatted are followed to their new frames.
void driver_selection(void *, int show) {
    sel_hold(show ? 0 : 1, cur_page_no, 1);
}

} // namespace

int sel_add(int redraw, int kind, int toggle, NEARPTR *list, NEARPTR object, NEARPTR frame) {
    if (!list)
        return 0;
    int16_t para = kind == EDITMODE_PARAGRAPH ? ed_para_range.number : -1;
    if (redraw)
        view_clip_all();
    NEARPTR e = *list;
    for (unsigned guard = 0; e && guard < kWalkGuard; guard++) {
        SELENTRY *s = entry_host(e);
        if (!s)
            break;
        NEARPTR next = s->next;
        if (s->object == object && s->frame == frame && s->paragraph == para) {
            if (!toggle)
                return 1; // already selected: it stays, and so do the others
            sel_remove_entry(redraw, kind, list, e);
            count_frames();
            return 0;
        }
        e = next;
    }
    if (!toggle)
        sel_remove(redraw, 0, kind, list); // a single selection
    NEARPTR n = near_block_get(sizeof(SELENTRY));
    SELENTRY *s = entry_host(n);
    if (!s) {
        alert_out_of_records(1);
        return 0;
    }
    *s = SELENTRY{0, 0, object, frame, 0, para};
    // Appended at the end.
    NEARPTR last = 0;
    e = *list;
    for (unsigned guard = 0; e && guard < kWalkGuard; guard++) {
        SELENTRY *q = entry_host(e);
        if (!q)
            break;
        last = e;
        e = q->next;
    }
    if (last) {
        entry_host(last)->next = n;
        entry_host(n)->prev = last;
    } else {
        *list = n;
    }
    if (redraw)
        entry_markers(list, *entry_host(n), 0);
    count_frames();
    return 0;
}

NEARPTR sel_find(int kind, NEARPTR list, int object, NEARPTR frame) {
    NEARPTR e = list;
    for (unsigned guard = 0; e && guard < kWalkGuard; guard++) {
        SELENTRY *s = entry_host(e);
        if (!s)
            break;
        bool same = s->frame == frame && (object == -1 || s->object == (NEARPTR)object);
        if (same && kind == EDITMODE_PARAGRAPH && object != -1)
            same = s->paragraph == ed_para_range.number;
        if (same)
            return e;
        e = s->next;
    }
    return 0;
}

void sel_remove_entry(int redraw, int, NEARPTR *list, NEARPTR entry) {
    SELENTRY *s = entry_host(entry);
    if (!list || !s)
        return;
    SELENTRY copy = *s;
    if (SELENTRY *p = entry_host(copy.prev))
        p->next = copy.next;
    else if (*list == entry)
        *list = copy.next;
    if (SELENTRY *n = entry_host(copy.next))
        n->prev = copy.prev;
    hold_forget_entry(entry);
    near_block_put(entry, sizeof(SELENTRY));
    if (redraw)
        entry_markers(list, copy, 1);
    if (list == &g_model.sel_frames)
        count_frames();
    if (ed_frame_host.separations_changed)
        ed_frame_host.separations_changed();
}

void sel_remove_frame_entries(int kind, NEARPTR *list, NEARPTR frame) {
    if (!list || !frame)
        return;
    for (unsigned guard = 0; guard < kWalkGuard; guard++) {
        NEARPTR e = entry_naming(*list, frame, list == &g_model.sel_frames);
        if (!e)
            break;
        sel_remove_entry(0, kind, list, e);
    }
}

void sel_remove(int redraw, NEARPTR frame, int kind, NEARPTR *list) {
    if (!list)
        return;
    if (frame) {
        for (unsigned guard = 0; guard < kWalkGuard; guard++) {
            NEARPTR e = entry_naming(*list, frame, list == &g_model.sel_frames);
            if (!e)
                break;
            sel_remove_entry(redraw, kind, list, e);
        }
        return;
    }
    for (unsigned guard = 0; *list && guard < kWalkGuard; guard++)
        sel_remove_entry(redraw, kind, list, *list);
}

void sel_clear(int redraw, NEARPTR frame) {
    if (g_hold.depth)
        return;
    switch (ed_mode) {
    case EDITMODE_FRAME:
        sel_remove(redraw, 0, EDITMODE_FRAME, &g_model.sel_frames);
        break;
    case EDITMODE_PARAGRAPH:
        sel_remove(redraw, 0, EDITMODE_PARAGRAPH, &g_model.sel_paras);
        break;
    case EDITMODE_TEXT:
        if (!frame || frame == g_model.text_sel.frame)
            text_sel_clear();
        break;
    case EDITMODE_GRAPHIC:
        if (g_model.sel_gobjs) {
            SELENTRY *s = entry_host(g_model.sel_gobjs);
            if (!frame || (s && s->frame == frame))
                sel_remove(redraw, 0, EDITMODE_GRAPHIC, &g_model.sel_gobjs);
        } else {
            sel_remove(redraw, 0, EDITMODE_GRAPHIC, &g_model.sel_frames);
        }
        break;
    case EDITMODE_TABLE:
        if (ed_frame_host.table_clear)
            ed_frame_host.table_clear(redraw, frame);
        break;
    default:
        break;
    }
    if (ed_frame_host.menus_enable)
        ed_frame_host.menus_enable();
}

void sel_clear_all(void) {
    sel_remove(0, 0, EDITMODE_FRAME, &g_model.sel_frames);
    sel_remove(0, 0, EDITMODE_PARAGRAPH, &g_model.sel_paras);
    sel_remove(0, 0, EDITMODE_GRAPHIC, &g_model.sel_gobjs);
    text_sel_clear();
    g_hold = HOLDSTATE{};
    if (ed_frame_host.table_clear)
        ed_frame_host.table_clear(0, 0);
}

void sel_redraw(void) {
    switch (ed_mode) {
    case EDITMODE_FRAME:
        ed_selection_markers(EDITMODE_FRAME, g_model.sel_frames);
        break;
    case EDITMODE_PARAGRAPH:
        ed_selection_markers(EDITMODE_PARAGRAPH, g_model.sel_paras);
        break;
    case EDITMODE_GRAPHIC:
        if (g_model.sel_gobjs)
            ed_selection_markers(EDITMODE_GRAPHIC, g_model.sel_gobjs);
        else
            ed_selection_markers(EDITMODE_FRAME, g_model.sel_frames);
        break;
    case EDITMODE_TEXT:
        // The repainted screen lost the cursor bar or the highlight.
        if (ed_cursor_view.drawn) {
            ed_cursor_view.drawn = 0;
            ed_cursor_view.cached_line = 0;
            ed_toggle_cursor();
        }
        break;
    case EDITMODE_TABLE:
        if (ed_frame_host.table_markers)
            ed_frame_host.table_markers();
        break;
    default:
        break;
    }
}

int sel_nonempty(void) {
    switch (ed_mode) {
    case EDITMODE_FRAME:
        return g_model.sel_frames != 0;
    case EDITMODE_PARAGRAPH:
        return g_model.sel_paras != 0;
    case EDITMODE_TEXT:
        return g_model.text_sel.frame != 0;
    case EDITMODE_GRAPHIC:
        return g_model.sel_gobjs != 0 || g_model.sel_frames != 0;
    case EDITMODE_TABLE:
        return ed_frame_host.table_frame && ed_frame_host.table_frame() != 0;
    default:
        return 0;
    }
}

int sel_holding(void) {
    return g_hold.depth != 0;
}

void sel_hold(int begin, int16_t page, int keep) {
    if (begin) {
        if (g_hold.depth++ == 0) {
            g_hold.keeping = keep;
            if (keep)
                sel_keep_temp(1, page);
        }
        return;
    }
    if (g_hold.depth == 0 || --g_hold.depth != 0)
        return;
    if (!g_hold.keeping)
        return;
    if (page != g_hold.page) {
        // Formatting ended on another page: nothing selected stands there.
        hold_restore(0);
        sel_clear(0, 0);
        return;
    }
    sel_keep_temp(0, page);
}

void sel_keep_temp(int begin, int16_t page) {
    if (!begin) {
        hold_restore(page == g_hold.page);
        return;
    }
    g_hold.count = 0;
    g_hold.page = page;
    hold_note_list(HOLD_FRAMES);
    hold_note_list(HOLD_PARAS);
    hold_note_list(HOLD_GOBJS);
    NEARPTR t = g_model.text_sel.frame;
    if (is_temporary(t)) {
        if (g_hold.count < SEL_HOLD_MAX)
            g_hold.refs[g_hold.count++] = HOLDREF{HOLD_TEXT, 0, 0, t, frame_host(t)->text};
        else
            text_sel_clear();
    }
}

void sel_frame_leaving(NEARPTR frame) {
    if (!frame)
        return;
    // Noted references only wait for the frame that replaces theirs.
    for (int i = 0; g_hold.depth && i < g_hold.count; i++) {
        HOLDREF &r = g_hold.refs[i];
        if (r.frame != frame)
            continue;
        if (r.where == HOLD_TEXT) {
            if (g_model.text_sel.frame == frame) {
                g_model.text_sel.frame = 0;
                r.waiting = HOLD_FRAME;
            }
            continue;
        }
        SELENTRY *s = entry_host(r.entry);
        if (!r.entry || !s)
            continue;
        if (s->object == frame && r.where == HOLD_FRAMES) {
            s->object = 0;
            r.waiting |= HOLD_OBJECT;
        }
        if (s->frame == frame) {
            s->frame = 0;
            r.waiting |= HOLD_FRAME;
        }
    }
    sel_remove_frame_entries(EDITMODE_FRAME, &g_model.sel_frames, frame);
    sel_remove_frame_entries(EDITMODE_PARAGRAPH, &g_model.sel_paras, frame);
    sel_remove_frame_entries(EDITMODE_GRAPHIC, &g_model.sel_gobjs, frame);
    if (g_model.text_sel.frame == frame)
        text_sel_clear();
}

void sel_refresh_after_command(int refresh, int16_t page) {
    if (page != -1) {
        chp_mark_changed(0);
        if (ed_frame_host.recompose_from_selection)
            ed_frame_host.recompose_from_selection(ed_mode);
        if (ed_frame_host.menus_enable)
            ed_frame_host.menus_enable();
    }
    if (!refresh) {
        if (ed_mode != EDITMODE_TEXT)
            ed_status_update();
        return;
    }
    switch (ed_mode) {
    case EDITMODE_TEXT:
        ed_cursor_state_update(1);
        break;
    case EDITMODE_GRAPHIC:
        if (ed_frame_host.menus_enable)
            ed_frame_host.menus_enable();
        gobj_update_menu(1);
        break;
    case EDITMODE_TABLE:
        ed_menu_table_mode();
        break;
    default:
        if (ed_frame_host.menus_enable)
            ed_frame_host.menus_enable();
        break;
    }
}

void chp_mark_changed(NEARPTR frame) {
    if (FRAMEREC *f = frame_host(frame))
        if (CHPFILE *e = chp_file_host(f->file_entry))
            e->flags |= CHPF_TEXT_CHANGED;
    if (ed_frame_host.chapter_changed)
        ed_frame_host.chapter_changed();
}

void sel_install(void) {
    MDLHOST h = *mdl_host();
    h.sel_add = host_sel_add;
    h.frame_leaving = host_frame_leaving;
    h.chp_mark_changed = host_chp_mark_changed;
    if (!h.rect_to_screen)
        h.rect_to_screen = host_rect_to_screen;
    mdl_set_host(&h);
    ts_driver_hooks.selection = driver_selection;
}

// ---- Selection markers ----

void ed_selection_markers(int kind, NEARPTR list) {
    if (g_view.ws <= 0)
        return;
    NEARPTR e = list;
    for (unsigned guard = 0; e && guard < kWalkGuard; guard++) {
        SELENTRY *s = entry_host(e);
        if (!s)
            break;
        SELENTRY copy = *s;
        if (kind == EDITMODE_FRAME)
            ed_frame_handles(copy.object, 0);
        else if (kind == EDITMODE_PARAGRAPH)
            frame_redraw_text_range(copy.frame, copy.object, copy.paragraph);
        else if (kind == EDITMODE_GRAPHIC)
            gobj_draw_handles(copy.frame, copy.object, 0);
        e = copy.next;
    }
}

void ed_mark_frames(NEARPTR list, int on) {
    NEARPTR e = list;
    for (unsigned guard = 0; e && guard < kWalkGuard; guard++) {
        SELENTRY *s = entry_host(e);
        if (!s)
            break;
        if (FRAMEREC *f = frame_host(s->frame)) {
            if (on)
                f->kind |= FK_MARKED;
            else
                f->kind &= (uint8_t)~FK_MARKED;
        }
        e = s->next;
    }
}

// Handles are drawn by inversion: erasing draws the same squares again, so
// the style is the same both ways (6 for repeating frames, 8 otherwise).
void ed_frame_handles(NEARPTR frame, int) {
    FRAMEREC *f = frame_host(frame);
    if (!f || g_view.ws <= 0)
        return;
    if (kind_of(f) == FK_DRAWING) {
        // A page-level drawing frame stands for its page frame.
        PAGEREC *p = page_host(cur_page);
        FRAMEREC *pf = p ? frame_host(p->page_frame) : nullptr;
        if (pf)
            f = pf;
    }
    int16_t style = (f->flags & (FF_REPEAT_LEFT | FF_REPEAT_RIGHT)) ? 6 : 8;
    int16_t r[4] = {f->x, f->y, f->w, f->h};
    view_draw_handles(0, r, style);
    if (ed_frame_host.screen_changed) {
        // The handles lie on the frame's edges, a few pixels either side.
        MDLRECT page{f->x, f->y, f->w, f->h}, screen;
        host_rect_to_screen(nullptr, &page, &screen);
        MDLRECT around{(int16_t)(screen.x - 4), (int16_t)(screen.y - 4), (int16_t)(screen.w + 8),
                       (int16_t)(screen.h + 8)};
        ed_frame_host.screen_changed(&around);
    }
}
