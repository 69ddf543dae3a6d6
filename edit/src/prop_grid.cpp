// The Grid Settings form: grid on or off and its horizontal and vertical
// spacing, for the selected frames.
#include "edit/propgrid.h"

#include <vector>

#include "compose/gobj.h"
#include "dialogs/dlgrun.h"
#include "dialogs/dlgtree.h"
#include "dialogs/meas.h"
#include "edit/propforms.h"
#include "model/frame.h"
#include "model/mdlstate.h"
#include "model/page.h"
#include "model/ptag.h"

namespace {

// Runs the grid form and writes its answer to the chosen frames. prop_grid_settings collects the
// frames, takes the starting values from the first of them alone, and holds the state in the
// locals on, h and v while the form is open. Its show step puts these on the form and get_length
// brings the two fields back. No frame is touched until OK, when write_grid stores the result in
// each collected frame and in its partner.
enum : int16_t {
    GS_TREE = 43,
    GS_ON = 4,
    GS_OFF = 5,
    GS_H = 6,
    GS_UNITS = 7,
    GS_V = 9,
    GS_OK = 10,
    GS_CANCEL = 11
};
// Bounds the number of links followed, so a selection list that runs into itself still ends the
// walk.
const unsigned kWalkGuard = 4096;

// The frames the form acts on: the frame of the first selected drawn
// object, else every selected frame.
std::vector<NEARPTR> grid_frames(void) {
    std::vector<NEARPTR> out;
    // A selected drawn object decides alone: when its frame does not resolve, the result is empty
    // and the selected frames are not tried.
    if (const SELENTRY *g =
            reinterpret_cast<const SELENTRY *>(near_host(g_model.sel_gobjs, sizeof(SELENTRY)))) {
        if (frame_host(g->frame))
            out.push_back(g->frame);
        return out;
    }
    NEARPTR e = g_model.sel_frames;
    for (unsigned guard = 0; e && guard < kWalkGuard; guard++) {
        const SELENTRY *s = reinterpret_cast<const SELENTRY *>(near_host(e, sizeof(SELENTRY)));
        if (!s)
            break;
        // An entry whose frame does not resolve is skipped and the walk goes on, while an entry
        // that itself cannot be reached ends it.
        if (frame_host(s->object))
            out.push_back(s->object);
        e = s->next;
    }
    return out;
}

void put_length(int16_t object, uint16_t value) {
    if (char *text = dlg_obj_text(object))
        meas_format(GS_TREE, static_cast<uint16_t>(object), value, text);
}

void get_length(int16_t object, uint16_t *value) {
    if (char *text = dlg_obj_text(object))
        meas_parse(GS_TREE, static_cast<uint16_t>(object), text, value);
}

// Changes one flag bit and leaves the others. The spacing is stored with the grid off too, so it
// is there when the grid is switched on again.
void set_grid(NEARPTR frame, bool on, uint16_t h, uint16_t v) {
    FRAMEATTR *a = frame_attr(frame);
    if (!a)
        return;
    a->frame_flags =
        static_cast<uint16_t>(on ? a->frame_flags | FRAME_GRID_ON : a->frame_flags & ~FRAME_GRID_ON);
    a->grid_h = h;
    a->grid_v = v;
}

// A frame and its partner: the page-level graphics frame and the current
// page's base frame carry the same grid.
void write_grid(NEARPTR frame, bool on, uint16_t h, uint16_t v) {
    // The frame is written before the partner is looked up, so it gets its grid even when there is
    // no current page.
    set_grid(frame, on, h, v);
    const FRAMEREC *f = frame_host(frame);
    PAGEREC *p = page_host(cur_page);
    if (!f || !p)
        return;
    if ((f->kind & FK_KIND_MASK) == FK_DRAWING) {
        if (p->page_frame && p->page_frame != frame)
            set_grid(p->page_frame, on, h, v);
    } else if (frame == p->page_frame) {
        NEARPTR drawing = gobj_page_frame_of(cur_page, 1);
        if (drawing && drawing != frame)
            set_grid(drawing, on, h, v);
    }
}

} // namespace

extern "C" {

// An eighth of the body tag's line spacing, rounded down: 200 gives 25. Without a body tag it is
// 0.
uint16_t prop_grid_default_spacing(void) {
    const TAGREC *body = tagrec_host(tag_lists[TAGLIST_BODY].deflt);
    return body ? static_cast<uint16_t>(body->line_spacing / 8) : 0;
}

int16_t prop_grid_settings(void) {
    std::vector<NEARPTR> frames = grid_frames();
    if (frames.empty())
        return 0;
    const FRAMEATTR *a = frame_attr(frames[0]);
    if (!a)
        return 0;
    bool on = (a->frame_flags & FRAME_GRID_ON) != 0;
    uint16_t h = a->grid_h, v = a->grid_v;
    // Only a grid that is off with both spacings zero takes the default; one nonzero spacing is
    // enough to keep both as they are.
    if (!on && !h && !v)
        h = v = prop_grid_default_spacing();
    OBJECT *tree = nullptr;
    if (dlg_tree_load(0, GS_TREE, &tree) < 0 || !tree)
        return 0;
    dlg_tree = tree;
    meas_unit_next(GS_TREE, GS_UNITS, 0, 0);
    auto show = [&]() {
        dlg_set_choice(GS_ON, on ? 0 : 1, 2);
        put_length(GS_H, h);
        put_length(GS_V, v);
        dlg_enable(GS_H, 1, !on, 0);
        dlg_enable(GS_V, 1, !on, 0);
    };
    show();
    dlg_setup(DLG_SETUP_CENTRE | DLG_SETUP_OPEN);
    int16_t exit = 0;
    for (;;) {
        // The mask drops the top bit of the result, so the comparisons with the object numbers
        // below hold whether or not it is set.
        exit = static_cast<int16_t>(dlg_do(on ? GS_H : 0) & 0x7FFF);
        if (exit == GS_CANCEL || exit <= 0)
            break;
        // The fields are read before the press is acted on: their text is still in the old unit,
        // and a spacing typed just before switching the grid off is kept.
        if (on) {
            get_length(GS_H, &h);
            get_length(GS_V, &v);
        }
        if (exit == GS_OK)
            break;
        if (exit == GS_ON || exit == GS_OFF)
            on = dlg_get_choice(GS_ON, 2) == 0;
        else if (exit == GS_UNITS)
            meas_unit_next(GS_TREE, GS_UNITS, 1, 0);
        show();
        dlg_obj_update(GS_H);
        dlg_obj_update(GS_V);
    }
    dlg_setup(DLG_SETUP_CLOSE);
    if (exit != GS_OK)
        return 0;
    for (NEARPTR f : frames)
        write_grid(f, on, h, v);
    prop_req.chapter_changed = 1;
    return 1;
}

} // extern "C"
