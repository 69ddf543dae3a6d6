// The commands that apply the Fill and Line Attributes dialogs: a frame's
// background, a table cell's tint, and the fill or line of every object of
// the graphics selection, with one undo state before the first change.
#include <cstddef>
#include <cstring>
#include <vector>

#include "compose/gobj.h"
#include "docfiles/dfhost.h"
#include "edit/clrdlg.h"
#include "edit/edit.h"
#include "edit/frames.h"
#include "edit/tables.h"
#include "edit/undo.h"
#include "model/gobj.h"
#include "model/mdlstate.h"
#include "model/page.h"
#include "render/view.h"
#include "shell/lmfar.h"

extern "C" {
// Optional: told after an accepted change whether the view still needs a repaint and whether the
// menus need an update.
void (*clr_changed_hook)(int repaint, int menus);
}

namespace {

enum { UNDO_GRAPHIC_CHANGES = 24, UNDO_FRAME_BACKGROUND = 27 };

// The default records of the drawing tools, one per object kind; they
// start as the kinds' defaults and Save Defaults changes them.
uint8_t g_tool_defaults[5][6];
// Set at the first use. Copying the kinds' defaults a second time would wipe out what Save
// Defaults has changed.
bool g_tool_defaults_made;

// Returns the six bytes of a kind inside the table itself, not a copy, so a change made through
// the pointer lasts. Kinds outside GOBJ_BOXTEXT to GOBJ_ROUNDED give null.
uint8_t *defaults_of(uint8_t kind) {
    if (!g_tool_defaults_made) {
        std::memcpy(g_tool_defaults, gobj_default_attr, sizeof g_tool_defaults);
        g_tool_defaults_made = true;
    }
    return kind >= GOBJ_BOXTEXT && kind <= GOBJ_ROUNDED ? g_tool_defaults[kind - GOBJ_BOXTEXT] : nullptr;
}

struct Picked {
    // Frame and offset name the object for good, but the object pointer leads into the frame's
    // store and holds only until that store moves. This is why the list is built again after an
    // undo save.
    NEARPTR frame;
    uint16_t offset;
    GOBJ *object;
};

// The objects of the graphics selection whose frame has a drawing store.
std::vector<Picked> selection(bool skip_lines) {
    std::vector<Picked> out;
    NEARPTR e = g_model.sel_gobjs;
    // The guard ends the walk if the list runs in a circle.
    for (unsigned guard = 0; e && guard < 4096; guard++) {
        const auto *s = reinterpret_cast<const SELENTRY *>(near_host(e, sizeof(SELENTRY)));
        if (!s)
            break;
        uint16_t size = 0;
        uint8_t *store = gobj_store(s->frame, &size);
        // Every object has its head and attributes; only a box text has the
        // two words after them.
        if (store && s->object >= GOBJ_STORE_HEAD && s->object + offsetof(GOBJ, text) <= size) {
            // The kind may be read only now that the head and attributes are known to lie inside
            // the store.
            auto *o = reinterpret_cast<GOBJ *>(store + s->object);
            const bool whole = o->kind != GOBJ_BOXTEXT || s->object + sizeof(GOBJ) <= size;
            if (whole && !(skip_lines && o->kind == GOBJ_LINE) && o->kind != GOBJ_DELETED)
                out.push_back({s->frame, s->object, o});
        }
        // An entry that fails a test is skipped and the walk goes on; only an entry that cannot be
        // reached ends it.
        e = s->next;
    }
    return out;
}

// Joins the boxes of all the objects and paints once, instead of once per object.
void redraw_objects(const std::vector<Picked> &objects) {
    MDLRECT all{0, 0, 0, 0};
    bool any = false;
    for (const Picked &p : objects) {
        MDLRECT box;
        if (!gobj_box(p.frame, p.offset, 1, &box))
            continue;
        // The first box is taken as it is. Joining it with the empty starting rectangle would
        // stretch the area to the page's origin.
        if (!any) {
            all = box;
            any = true;
            continue;
        }
        int16_t x1 = all.x < box.x ? all.x : box.x, y1 = all.y < box.y ? all.y : box.y;
        // Compares right edges, not widths: boxes at x 10 with width 20 and x 25 with width 30 end
        // at 30 and 55, so the joined box starts at 10 and is 45 wide.
        int32_t x2 = all.x + all.w > box.x + box.w ? all.x + all.w : box.x + box.w;
        int32_t y2 = all.y + all.h > box.y + box.h ? all.y + all.h : box.y + box.h;
        all = MDLRECT{x1, y1, static_cast<int16_t>(x2 - x1), static_cast<int16_t>(y2 - y1)};
    }
    if (any && g_model.on_screen) {
        MDLRECT s{0, 0, 0, 0};
        view_rect_to_screen(&all, &s);
        if (s.w > 0 && s.h > 0) {
            int16_t r[4] = {s.x, s.y, s.w, s.h};
            view_paint_rect(r);
        }
    }
}

void changed(int repaint, int menus) {
    if (clr_changed_hook)
        clr_changed_hook(repaint, menus);
}

} // namespace

extern "C" {

// Shows the dialog with the frame's present colour and tint and writes both back only if it is
// accepted. Returns 0 when nothing was changed.
int prop_frame_background(NEARPTR frame) {
    FRAMEATTR *a = frame ? frame_attr(frame) : nullptr;
    const FRAMEREC *f = frame ? frame_host(frame) : nullptr;
    if (!a || !f)
        return 0;
    uint8_t colour = a->bg_colour, tint = static_cast<uint8_t>(a->bg_pattern & 0x7F);
    std::memcpy(clr_frame_tag_name, a->tag_name, sizeof clr_frame_tag_name - 1);
    // The copy above fills all but the last byte, so a name that takes the whole space still ends
    // here.
    clr_frame_tag_name[sizeof clr_frame_tag_name - 1] = 0;
    clr_tool_defaults = nullptr;
    if (!clr_fill_dialog(CLRDLG_FRAME_BACKGROUND, &colour, &tint, nullptr))
        return 0;
    undo_code = UNDO_FRAME_BACKGROUND;
    undo_save_frame(frame);
    // Fetched again because the undo save may have moved the attributes; the pointer from before
    // the dialog must not be used for writing.
    a = frame_attr(frame);
    if (!a)
        return 0;
    a->bg_colour = colour;
    a->bg_pattern = tint;
    df_chapter_changed = 1;
    NEARPTR first = page_list;
    // The first frame of the first page also marks the style as changed, not just the chapter.
    if (first && page_first_frame(first) == frame)
        df_style_changed = 1;
    changed(1, 1);
    return 1;
}

// The first object supplies the values the dialog starts with, and the accepted result goes to
// every selected object except lines, which have no fill.
int prop_fill_attributes(void) {
    std::vector<Picked> objects = selection(true);
    if (objects.empty())
        return 0;
    GOBJ *first = objects[0].object;
    // Attribute byte 4 holds the tint in its low seven bits and transparency in the top bit; byte
    // 5 is the colour. A tint of 5 with transparency is stored as 0x85.
    uint8_t colour = first->attr[5], tint = static_cast<uint8_t>(first->attr[4] & 0x7F),
            transparent = (first->attr[4] & 0x80) ? 1 : 0;
    clr_tool_defaults = defaults_of(first->kind);
    int answer = clr_fill_dialog(first->kind, &colour, &tint, &transparent);
    // Cleared at once, so that the next dialog does not find the defaults of this kind.
    clr_tool_defaults = nullptr;
    if (!answer)
        return 0;
    undo_code = UNDO_GRAPHIC_CHANGES;
    undo_save_frame(objects[0].frame);
    objects = selection(true); // the undo copy may have moved the stores
    const uint8_t fill = static_cast<uint8_t>(tint | (transparent ? 0x80 : 0));
    for (Picked &p : objects) {
        // Has to be worked out before the two writes below, after which old and new would always
        // match.
        const bool different = p.object->attr[5] != colour || p.object->attr[4] != fill;
        p.object->attr[4] = fill;
        p.object->attr[5] = colour;
        // A box text has a frame of its own, whose background follows the fill. It gets the tint
        // without the transparency bit, and only when this object's fill really changed.
        if (different && p.object->kind == GOBJ_BOXTEXT && p.object->frame) {
            if (FRAMEATTR *a = frame_attr(p.object->frame)) {
                a->bg_colour = colour;
                a->bg_pattern = tint;
            }
        }
    }
    redraw_objects(objects);
    // No repaint is asked for, since redraw_objects has already painted the area.
    changed(0, 1);
    return 1;
}

// Works like prop_fill_attributes, but keeps lines in the selection, as they have line attributes
// too.
int prop_line_attributes(void) {
    std::vector<Picked> objects = selection(false);
    if (objects.empty())
        return 0;
    GOBJ *first = objects[0].object;
    // The thickness is stored low byte first: 300 is 0x012C and lies in bytes 2 and 3 as 0x2C and
    // 0x01.
    uint16_t thickness = static_cast<uint16_t>(first->attr[2] | (first->attr[3] << 8));
    uint8_t colour = first->attr[1], start = static_cast<uint8_t>(first->attr[0] & 3),
            end = static_cast<uint8_t>((first->attr[0] >> 2) & 3);
    clr_tool_defaults = defaults_of(first->kind);
    int answer = clr_line_dialog(first->kind, &thickness, &colour, &start, &end);
    clr_tool_defaults = nullptr;
    if (!answer)
        return 0;
    undo_code = UNDO_GRAPHIC_CHANGES;
    undo_save_frame(objects[0].frame);
    objects = selection(false);
    for (Picked &p : objects) {
        // The start style takes bits 0 and 1, the end style bits 2 and 3, and the upper four bits
        // are kept. Start 1 with end 2 gives 9 in the lower half, so both must stay within 0 to 3.
        p.object->attr[0] = static_cast<uint8_t>((p.object->attr[0] & 0xF0) | (end << 2) | start);
        p.object->attr[1] = colour;
        p.object->attr[2] = static_cast<uint8_t>(thickness);
        p.object->attr[3] = static_cast<uint8_t>(thickness >> 8);
    }
    redraw_objects(objects);
    changed(0, 1);
    return 1;
}

} // extern "C"

int prop_cell_tint(uint8_t *colour, uint8_t *pattern) {
    if (!colour || !pattern)
        return 0;
    clr_tool_defaults = nullptr;
    // The dialog edits local copies, so the caller's values stay as they were if it is cancelled.
    uint8_t c = *colour, t = *pattern;
    if (!clr_fill_dialog(CLRDLG_CELL_TINT, &c, &t, nullptr))
        return 0;
    *colour = c;
    *pattern = t;
    // Nothing is painted here, so the hook is asked for the repaint.
    changed(1, 0);
    return 1;
}
