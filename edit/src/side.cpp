// The editing modes and the side bar: the mode switch with the selection
// kept across it, the side-bar list (build, sort, rows, slider, scrolling),
// rows applied to the selection, Cut, Copy and Paste by mode, the enabling
// of menu commands and the status box.
#include "edit/side.h"

#include <cstring>
#include <initializer_list>

#include "dialogs/dlgtree.h"
#include "edit/attr.h"
#include "edit/clipfmt.h"
#include "edit/edit.h"
#include "edit/frames.h"
#include "edit/gobj.h"
#include "edit/textedit.h"
#include "edit/undo.h"
#include "model/chpfile.h"
#include "model/page.h"
#include "model/paraindex.h"
#include "model/ptag.h"
#include "model/txtstream.h"
#include "shell/lmmem.h"
#include "shell/lmmsg.h"
#include "shell/lmutil.h"

// The editing mode is the document model's mode word.
int16_t &ed_mode = g_model.edit_mode;

// There is one list for all kinds. Building another kind overwrites its rows, so whoever needs a
// list must take it from hand_on before the next build.
SIDELIST side_list;
SIDEHOST side_host;
// Result of the last clip_edit_by_mode; 0 when the handler for the mode is not installed.
int16_t side_clip_result;

extern "C" {
// The objects that make up the list on show: the list and its slider, or the tool icons and 0 in
// graphic mode. side_setup_list sets them.
int16_t side_list_objects[2];
int16_t table_mode_flag;
// While this is null, the functions that enable menu commands do nothing.
void (*ed_menu_enable_hook)(int16_t command, int16_t on) = nullptr;
}

namespace {

// Upper bound for the list walks here, so that a chain linked into a loop still ends.
constexpr unsigned kWalkGuard = 4096;
// Function key values from 0xF0 up mark generated tags, which fill_tags lists only when the view
// asks for them. The low four bits can keep a key number.
constexpr uint16_t kGeneratedKey = 0xF0;
constexpr uint16_t kTagTableRule = 0x8000;

// Texts the side-bar tree points at: the add button's label and a blank row.
struct SIDETEXTS {
    char add_label[SIDE_NAME_BYTES];
    char status[SIDE_NAME_BYTES];
    char blank[2];
};
// Static because the object tree keeps far pointers to these texts after the function that set
// them has returned.
SIDETEXTS side_texts;
uint16_t g_list_sel, g_text_sel;

// Turns a pointer into side_list to a selector and an offset from the start of the structure, so p
// must lie inside it. The structure is registered on first use; if that fails the result is 0 and
// the next call tries again.
FARPTR list_far(const char *p) {
    if (!g_list_sel)
        g_list_sel = seg_register(&side_list, sizeof side_list);
    return g_list_sel
               ? FAR_MAKE(g_list_sel, static_cast<uint16_t>(p - reinterpret_cast<const char *>(&side_list)))
               : 0;
}

// The same scheme as list_far, for pointers into side_texts.
FARPTR text_far(const char *p) {
    if (!g_text_sel)
        g_text_sel = seg_register(&side_texts, sizeof side_texts);
    return g_text_sel
               ? FAR_MAKE(g_text_sel, static_cast<uint16_t>(p - reinterpret_cast<const char *>(&side_texts)))
               : 0;
}

// The mode buttons of modes 0..4.
const int16_t kModeButtons[5] = {SIDE_OB_MODE_FRAME, SIDE_OB_MODE_PARAGRAPH, SIDE_OB_MODE_TEXT,
                                 SIDE_OB_MODE_GRAPHIC, SIDE_OB_MODE_TABLE};

// The command lists enabled by mode (zero-ended).
const int16_t kFrameFileCommands[] = {107, 108, 0};
// frame_menu enables this list as a whole and then sets 98, 99 and 109 again by the kind and flags
// of the current frame.
const int16_t kFrameCommands[] = {95, 96, 98, 101, 104, 103, 102, 94, 105, 99, 109, 111, 180, 181, 0};
const int16_t kTagCommands[] = {129, 130, 0};
const int16_t kParagraphCommands[] = {124, 123, 122, 117, 118, 119, 120, 116, 115, 114, 113, 0};
const int16_t kGraphicCommands[] = {159, 155, 156, 153, 158, 152, 151, 0};
const int16_t kTableCommands[] = {171, 166, 169, 172, 162, 161, 163, 168, 165, 164, 0};
const int16_t kTextCommands[] = {132, 350, 133, 135, 136, 137, 138, 139, 140, 141,
                                 142, 143, 144, 147, 148, 149, 145, 184, 185, 0};
// Both ids also stand in kTextCommands. In Text mode that list governs them, and
// ed_menu_for_selection sets them in the other modes.
const int16_t kSpecialCommands[] = {350, 133, 0};

bool in_frame_modes(int16_t mode) {
    return mode == EDITMODE_FRAME || mode == EDITMODE_GRAPHIC;
}

SELENTRY *entry_host(NEARPTR e) {
    return reinterpret_cast<SELENTRY *>(near_host(e, sizeof(SELENTRY)));
}

int list_length(NEARPTR list) {
    int n = 0;
    for (unsigned guard = 0; list && guard < kWalkGuard; guard++) {
        SELENTRY *s = entry_host(list);
        if (!s)
            break;
        n++;
        list = s->next;
    }
    return n;
}

// Gives -1 for a handle without a record. A masked kind is never negative, so the comparisons of
// the callers then fail by themselves.
int kind_of(NEARPTR frame) {
    FRAMEREC *f = frame_host(frame);
    return f ? f->kind & FK_KIND_MASK : -1;
}

NEARPTR page_frame(void) {
    PAGEREC *p = page_host(cur_page);
    return p ? p->page_frame : 0;
}

// The name part of a path: after its last ':' or '\'.
const char *name_part(const char *path) {
    // The result points into path and is no copy. C:\DOCS\A.TXT gives A.TXT, and a path that ends
    // in a backslash gives an empty name.
    const char *n = path;
    for (const char *p = path; *p; p++)
        if (*p == ':' || *p == '\\')
            n = p + 1;
    return n;
}

// Null when the frame has no file or the path is empty, which callers take as no name to show.
const char *file_name_of(NEARPTR frame) {
    FRAMEREC *f = frame_host(frame);
    CHPFILEDESC *d = f && f->file_entry ? chp_file_desc(f->file_entry) : nullptr;
    return d && d->path[0] ? name_part(d->path) : nullptr;
}

void redraw(std::initializer_list<int16_t> objects) {
    if (!side_host.redraw)
        return;
    int16_t list[8];
    int16_t n = 0;
    for (int16_t o : objects)
        if (n < 8)
            list[n++] = o;
    side_host.redraw(list, n);
}

// Without a host the flags are 0: the side bar counts as visible and generated tags stay out of
// the list.
uint16_t view_flags(void) {
    return side_host.view_flags ? side_host.view_flags() : 0;
}

bool sidebar_hidden(void) {
    return (view_flags() & SIDE_VIEW_HIDDEN) != 0;
}

bool show_generated(void) {
    return (view_flags() & SIDE_VIEW_GENERATED) != 0;
}

// size counts the closing zero; longer text is cut and a null text gives an empty string. With a
// size of 0 or less, out is not touched.
void copy_name(char *out, int16_t size, const char *text) {
    if (size <= 0)
        return;
    size_t n = strnlen(text ? text : "", static_cast<size_t>(size - 1));
    if (n)
        memcpy(out, text, n);
    out[n] = 0;
}

// state_word chooses between ob_state and ob_flags. A null tree is accepted, so callers can pass
// the result of side_tree unchecked.
void set_bits(OBJECT *t, int16_t object, bool state_word, uint16_t bits, bool on) {
    if (!t)
        return;
    uint16_t &w = state_word ? t[object].ob_state : t[object].ob_flags;
    w = on ? static_cast<uint16_t>(w | bits) : static_cast<uint16_t>(w & ~bits);
}

// ---- The frame kept selected across a mode switch ----

NEARPTR g_saved_frame;

// Picks the frame that can be selected in place of the given one. The temporary test comes before
// the drawing test, so a box-text frame leads to its holder; a handle without a record and a
// drawing frame lead to the page frame.
NEARPTR standing_frame(NEARPTR frame) {
    FRAMEREC *f = frame_host(frame);
    if (!f)
        return page_frame();
    if ((f->kind & FK_TEMPORARY) && f->prev)
        return f->prev; // a box-text frame stands for the frame whose drawing holds it
    if (kind_of(frame) == FK_DRAWING)
        return page_frame();
    return frame;
}

// Entries of the frame list name the frame in object; paragraph and drawing entries name the frame
// that holds them in frame. The flag picks the field.
NEARPTR first_entry_frame(NEARPTR list, bool object) {
    SELENTRY *s = entry_host(list);
    return s ? (object ? s->object : s->frame) : 0;
}

NEARPTR selection_frame(int16_t mode) {
    switch (mode) {
    case EDITMODE_PARAGRAPH:
        return first_entry_frame(g_model.sel_paras, false);
    case EDITMODE_TEXT:
        return g_model.text_sel.frame;
    case EDITMODE_GRAPHIC:
        if (g_model.sel_gobjs)
            return first_entry_frame(g_model.sel_gobjs, false);
        return first_entry_frame(g_model.sel_frames, true);
    case EDITMODE_FRAME:
        return first_entry_frame(g_model.sel_frames, true);
    case EDITMODE_TABLE:
        return ed_frame_host.table_frame ? ed_frame_host.table_frame() : 0;
    default:
        return 0;
    }
}

// Must run while ed_mode still holds the old mode, because sel_clear chooses its list by ed_mode.
// The frame is noted first, since clearing empties the list it is read from.
void save_before_switch(int16_t old_mode) {
    // At start-up there is no old mode and nothing to keep.
    g_saved_frame = old_mode >= 0 ? standing_frame(selection_frame(old_mode)) : 0;
    if (old_mode == EDITMODE_TEXT)
        ed_clear_text_sel();
    sel_clear(1, 0);
    // The scroll position is kept per mode. The range test leaves out the negative mode of
    // start-up, which has no slot.
    if (old_mode >= 0 && old_mode < 5)
        side_list.mode_top[old_mode] = side_list.top;
}

void restore_after_switch(int16_t mode) {
    if (!sidebar_hidden())
        redraw({SIDE_OB_WHOLE});
    if (side_host.tools_refresh)
        side_host.tools_refresh();
    // Only the position comes back here, not the rows. side_build_list limits it when it next
    // fills the list.
    side_list.top = side_list.mode_top[mode];
    // Frame and graphic modes select the saved frame again, as the single selection. It is skipped
    // when the handle no longer leads to a record.
    if (in_frame_modes(mode) && frame_host(g_saved_frame))
        sel_add(1, EDITMODE_FRAME, 0, &g_model.sel_frames, g_saved_frame, g_saved_frame);
    if (mode == EDITMODE_TEXT)
        ed_show_cursor();
    if (side_host.mouse_form)
        side_host.mouse_form();
}

// The paragraph commands work on selected paragraphs, or on the cursor's
// paragraph while the cursor stands on neither an item nor a record.
bool paragraph_commands_on(void) {
    if (g_model.sel_paras)
        return true;
    const TEXTSEL &t = g_model.text_sel;
    // Without selected paragraphs, a cursor in a text block is needed; a marked stretch of text
    // turns the commands off.
    if (!t.frame || !t.block || !ed_sel_empty())
        return false;
    const uint8_t *text = mem_h_addr(t.block);
    uint16_t size = mem_h_size(t.block);
    // A cursor at or behind the end of the block has no byte to test and counts as plain text.
    if (!text || t.start >= size)
        return true;
    return text[t.start] != TXT_ATTR && text[t.start] != TXT_ITEM;
}

// Sets whole lists by mode. It comes after the change of ed_mode and before a frame is selected
// again, so side_set_mode calls edit_items later for the commands that depend on the selection.
void enable_commands(int16_t mode) {
    ed_menu_enable_words(kFrameFileCommands, in_frame_modes(mode));
    ed_menu_enable_words(kFrameCommands, in_frame_modes(mode));
    ed_menu_enable_words(kTagCommands, mode == EDITMODE_PARAGRAPH);
    ed_menu_enable_words(kParagraphCommands, paragraph_commands_on());
    ed_menu_enable_words(kGraphicCommands, mode == EDITMODE_GRAPHIC);
    ed_menu_enable_words(kTableCommands, mode == EDITMODE_TABLE);
    ed_menu_enable_words(kTextCommands, mode == EDITMODE_TEXT);
}

// The cut and paste kinds of the Edit menu for the mode.
void edit_items(void) {
    int16_t mode = ed_mode;
    bool cut = false, paste = false;
    auto holds = [](int kind) { return side_host.holds && side_host.holds(kind); };
    switch (mode) {
    case EDITMODE_FRAME:
    case EDITMODE_GRAPHIC: {
        // Selected drawing objects can be cut. Failing those, one frame is enough that is neither
        // a header or footer nor the page frame, even if others in the selection are.
        if (g_model.sel_gobjs) {
            cut = true;
        } else {
            NEARPTR e = g_model.sel_frames;
            for (unsigned guard = 0; e && guard < kWalkGuard; guard++) {
                SELENTRY *s = entry_host(e);
                if (!s)
                    break;
                if (kind_of(s->object) != FK_HEADER_FOOTER && s->object != page_frame())
                    cut = true;
                e = s->next;
            }
        }
        paste = holds(CLIPK_FRAMES) || gobj_clip != 0;
        break;
    }
    case EDITMODE_PARAGRAPH:
        cut = g_model.sel_paras != 0;
        paste = holds(CLIPK_TAGS);
        break;
    case EDITMODE_TEXT:
        cut = g_model.text_sel.frame != 0;
        paste = holds(CLIPK_TEXT);
        break;
    case EDITMODE_TABLE: {
        char status[SIDE_NAME_BYTES];
        int16_t row = -1;
        // A row of -1 means that no row is chosen: cutting needs one, while pasting is content
        // with a table.
        bool table = side_host.table_status && side_host.table_status(status, sizeof status, &row);
        cut = table && row != -1;
        paste = table && holds(CLIPK_TABLE);
        break;
    }
    default:
        break;
    }
    if (!ed_menu_enable_hook)
        return;
    // 45 and 46 follow the cut state together, and 47 follows paste.
    ed_menu_enable_hook(45, cut);
    ed_menu_enable_hook(46, cut);
    ed_menu_enable_hook(47, paste);
}

void frame_menu(void) {
    if (!ed_menu_enable_hook)
        return;
    NEARPTR current = frame_current();
    // The whole list is switched first and single commands are corrected below, so this order must
    // stay.
    ed_menu_enable_words(kFrameCommands, current != 0 && in_frame_modes(ed_mode));
    FRAMEREC *f = frame_host(frame_text_owner(current));
    if (!f || !in_frame_modes(ed_mode))
        return;
    int kind = f->kind & FK_KIND_MASK;
    // For a header or footer both 98 and 99 go off; for the page frame 99 stays on and 98 goes
    // off. Other frames lose 99 once they have a caption and 98 while they repeat.
    if (kind == FK_HEADER_FOOTER || current == page_frame()) {
        ed_menu_enable_hook(99, kind != FK_HEADER_FOOTER);
        ed_menu_enable_hook(98, 0);
    } else {
        ed_menu_enable_hook(99, (f->flags & FF_HAS_CAPTION) == 0);
        ed_menu_enable_hook(98, (f->flags & (FF_REPEAT_LEFT | FF_REPEAT_RIGHT)) == 0);
    }
    ed_menu_enable_hook(109, kind == FK_IMAGE);
}

// The rows of a kind into the list.
void fill_files(void) {
    NEARPTR e = chp_file_list;
    for (unsigned guard = 0; e && guard < kWalkGuard; guard++) {
        CHPFILE *f = chp_file_host(e);
        if (!f)
            break;
        CHPFILEDESC *d = chp_file_desc(e);
        // The row carries the file entry's handle as its item, which side_apply_item later hands
        // to attach_file.
        side_add_row(d ? name_part(d->path) : "", e);
        e = f->next;
    }
}

// Serves two lists. With rules_only it takes the tags flagged as table rules, except names in skip
// that already stand as fixed rows; otherwise it takes the ordinary tags, and generated ones if
// the view shows them.
void fill_tags(bool rules_only, const char (*skip)[SIDE_NAME_BYTES], int skip_count) {
    NEARPTR n = tag_lists[TAGLIST_BODY].first;
    for (unsigned guard = 0; n && guard < kWalkGuard; guard++) {
        TAGNODE *node = tagnode_host(n);
        const TAGREC *r = tagrec_host(n);
        if (!node)
            break;
        if (r) {
            char name[TAG_NAME_BYTES + 1];
            // The name is copied and closed by hand, since a name that fills all TAG_NAME_BYTES
            // has no closing zero in the record.
            memcpy(name, r->name, TAG_NAME_BYTES);
            name[TAG_NAME_BYTES] = 0;
            bool take;
            if (rules_only) {
                take = (node->flags & kTagTableRule) != 0;
                for (int i = 0; take && i < skip_count; i++)
                    take = util_stricmp(name, skip[i]) != 0;
            } else {
                take = r->fkey < kGeneratedKey || show_generated();
            }
            if (take)
                side_add_row(name, n);
        }
        n = node->next;
    }
}

void fill_fields(int message, int fields) {
    const char *text = msg_text(message);
    for (int i = 0; i < fields; i++) {
        char field[SIDE_NAME_BYTES];
        int left = 0;
        // These rows carry item 0. What a click does is decided by the row's position, so the
        // fields of the message must keep the order of the codes.
        util_pick_field(field, sizeof field, text ? text : "", i, &left);
        side_add_row(field, 0);
    }
}

void hand_on(int16_t kind) {
    if (kind == SIDE_TABLE) {
        // The first 7 table rows are commands, so the rules menu gets the rows from number 7 on
        // and their count.
        if (side_host.rules_menu && side_list.count > 7)
            side_host.rules_menu(static_cast<int16_t>(side_list.count - 7), side_list.names + 7);
        return;
    }
    if (kind != SIDE_ATTRIBUTES && side_host.hand_list)
        side_host.hand_list(kind, side_list.count, side_list.enabled, side_list.items, side_list.names);
}

// Each build overwrites side_list, so the wanted kind must come last to remain on show. The builds
// before it pass the file and tag lists on to the host: for SIDE_TABLE the order is files, tags,
// table.
void build_lists(int16_t kind) {
    if (kind != SIDE_FILES && kind != SIDE_GRAPHIC_FILES)
        side_build_list(SIDE_FILES);
    if (kind != SIDE_TAGS)
        side_build_list(SIDE_TAGS);
    side_build_list(kind);
}

} // namespace

// ---- List primitives ----

void side_clear_list(void) {
    // Clears the rows and leaves kind, top and visible as they are, so the scroll position
    // outlives a rebuild.
    side_list.count = 0;
    memset(side_list.enabled, 0, sizeof side_list.enabled);
    memset(side_list.items, 0, sizeof side_list.items);
    memset(side_list.names, 0, sizeof side_list.names);
}

void side_add_row(const char *text, uint16_t item) {
    // A list never takes more than its rows.
    if (side_list.count >= SIDE_ROWS)
        return;
    int16_t n = side_list.count++;
    const char *t = text ? text : "";
    size_t len = strnlen(t, SIDE_NAME_BYTES - 1);
    memcpy(side_list.names[n], t, len);
    side_list.names[n][len] = 0;
    side_list.items[n] = item;
    // A text that begins with a minus sign is a separator, and its row is entered as disabled.
    side_row_enable(n, t[0] != '-');
}

void side_row_enable(int16_t n, int on) {
    if (n < 0 || n >= SIDE_ROWS)
        return;
    // One bit per row, 16 rows to a word: row 18 is bit 2 of word 1.
    uint16_t bit = static_cast<uint16_t>(1u << (n & 15));
    if (on)
        side_list.enabled[n >> 4] |= bit;
    else
        side_list.enabled[n >> 4] &= static_cast<uint16_t>(~bit);
}

int side_row_enabled(int16_t n) {
    if (n < 0 || n >= SIDE_ROWS)
        return 0;
    return (side_list.enabled[n >> 4] >> (n & 15)) & 1;
}

// A Shell sort with the gap halved each round; 10 rows use gaps of 5, 2 and 1. The last round with
// gap 1 is a plain insertion sort, which settles whatever the wider gaps left.
void side_sort_rows(int16_t kind) {
    int16_t count = side_list.count;
    for (int16_t gap = static_cast<int16_t>(count / 2); gap > 0; gap = static_cast<int16_t>(gap / 2)) {
        for (int16_t i = gap; i < count; i++) {
            for (int16_t c = static_cast<int16_t>(i - gap); c >= 0; c = static_cast<int16_t>(c - gap)) {
                // The fixed rows of the table list take no part, because a click finds their
                // command by the row number.
                if (kind == SIDE_TABLE && c < SIDE_TABLE_FIXED)
                    break;
                int16_t d = static_cast<int16_t>(c + gap);
                if (util_stricmp(side_list.names[c], side_list.names[d]) <= 0)
                    break;
                char name[SIDE_NAME_BYTES];
                memcpy(name, side_list.names[c], SIDE_NAME_BYTES);
                memcpy(side_list.names[c], side_list.names[d], SIDE_NAME_BYTES);
                memcpy(side_list.names[d], name, SIDE_NAME_BYTES);
                // The item and the enabled bit travel with the name, or a click would apply
                // another row's tag or file. Both bits are read before either is written.
                uint16_t item = side_list.items[c];
                side_list.items[c] = side_list.items[d];
                side_list.items[d] = item;
                int on_c = side_row_enabled(c), on_d = side_row_enabled(d);
                side_row_enable(c, on_d);
                side_row_enable(d, on_c);
            }
        }
    }
}

void side_build_list(int16_t kind) {
    side_clear_list();
    side_list.kind = kind;
    switch (kind) {
    case SIDE_FILES:
    case SIDE_GRAPHIC_FILES:
        fill_files();
        break;
    case SIDE_TAGS:
        fill_tags(false, nullptr, 0);
        break;
    case SIDE_ATTRIBUTES:
        fill_fields(SIDE_MSG_ATTRIBUTES, SIDE_ATTR_FIELDS);
        break;
    case SIDE_TABLE: {
        fill_fields(SIDE_MSG_TABLE, SIDE_TABLE_FIXED);
        // Rows 7 to 10 hold the fixed rule names. They are copied so that fill_tags can leave out
        // tags of the same name and none appears twice.
        char rules[4][SIDE_NAME_BYTES];
        for (int i = 0; i < 4; i++)
            memcpy(rules[i], side_list.names[7 + i], SIDE_NAME_BYTES);
        fill_tags(true, rules, 4);
        break;
    }
    default:
        break;
    }
    if (side_list.visible <= 0)
        side_list.visible = SIDE_VISIBLE;
    // With 5 rows and 10 visible, most is -5 and top becomes -5; the second test brings it back to
    // 0, so it must come after the first.
    int16_t most = static_cast<int16_t>(side_list.count - side_list.visible);
    if (side_list.top > most)
        side_list.top = most;
    if (side_list.top < 0)
        side_list.top = 0;
    // The attributes keep the order of their message, as the row number is the attribute code that
    // side_apply_item applies.
    if (kind != SIDE_ATTRIBUTES)
        side_sort_rows(kind);
    hand_on(kind);
}

// Gives the tree only if slot 1 of the resource cache holds tree 1 with at least SIDE_OB_COUNT
// objects of 24 bytes. The check keeps the fixed object numbers used here within the tree, and
// callers must expect null.
OBJECT *side_tree(void) {
    const DLGRSC &g = g_dlg_rsc;
    if (!g.cache || g.slot[1].tree != 1)
        return nullptr;
    if ((g.slot[1].obj_hi - g.slot[1].obj_lo) / 24 < SIDE_OB_COUNT)
        return nullptr;
    return reinterpret_cast<OBJECT *>(g.cache + g.slot[1].obj_lo);
}

// Slider height and position in proportion to the list, both rounded. With a box of 100, 40 rows,
// 10 visible, cells of 8 and top 15, the height is 25 and the offset 38; at the last top, 30, the
// offset is 75 and the slider touches the end.
void side_slider(int16_t box_height, int16_t cell_height, int16_t *height, int16_t *offset) {
    int16_t count = side_list.count, visible = side_list.visible > 0 ? side_list.visible : SIDE_VISIBLE;
    if (count <= visible) {
        *height = box_height;
        *offset = 0;
        return;
    }
    int32_t h = (2 * static_cast<int32_t>(box_height) * visible + count) / (2 * count);
    // A long list would make the slider vanish, so it keeps at least half a cell.
    int32_t half_cell = (cell_height + 1) / 2;
    if (h < half_cell)
        h = half_cell;
    if (h > box_height)
        h = box_height;
    // Not zero here, because lists that fit into the box have returned above.
    int32_t span = count - visible;
    *height = static_cast<int16_t>(h);
    *offset = static_cast<int16_t>((2 * (box_height - h) * side_list.top + span) / (2 * span));
}

// Changes the object tree alone; the screen follows when the host is asked for a redraw, as
// side_scroll_to does. The row objects must directly follow their container in the tree.
void side_draw_rows(void) {
    OBJECT *t = side_tree();
    if (!t)
        return;
    for (int16_t i = 0; i < side_list.visible && i < SIDE_VISIBLE; i++) {
        int16_t object = static_cast<int16_t>(side_list.first_row_object + 1 + i);
        int16_t n = static_cast<int16_t>(side_list.top + i);
        if (side_list.first_row_object == SIDE_OB_TOOLS) {
            // The graphics tool icons: the current tool's is selected.
            set_bits(t, object, true, OBS_SELECTED, i == gobj_tool);
            continue;
        }
        bool here = n < side_list.count;
        // Rows behind the end of the list point to a blank text, so that names of an earlier,
        // longer list do not stay visible.
        t[object].ob_spec = here ? list_far(side_list.names[n]) : text_far(side_texts.blank);
        set_bits(t, object, true, OBS_DISABLED, here && side_list.names[n][0] && !side_row_enabled(n));
    }
    if (side_list.first_row_object == SIDE_OB_TOOLS)
        return;
    int16_t height = 0, offset = 0;
    side_slider(t[SIDE_OB_LIST].ob_height, t[SIDE_OB_ROWS + 1].ob_height, &height, &offset);
    t[SIDE_OB_SLIDER].ob_y = offset;
    t[SIDE_OB_SLIDER].ob_height = height;
}

// delta is relative to the present top, and the result is the top reached after limiting. At
// either end nothing changes and nothing is drawn.
int16_t side_scroll_to(int16_t delta) {
    int16_t top = static_cast<int16_t>(side_list.top + delta);
    int16_t most = static_cast<int16_t>(side_list.count - side_list.visible);
    if (top > most)
        top = most;
    if (top < 0)
        top = 0;
    if (top == side_list.top)
        return top;
    side_list.top = top;
    side_draw_rows();
    if (!sidebar_hidden())
        redraw({SIDE_OB_LIST, SIDE_OB_SLIDER});
    return top;
}

// Touches only tags whose names begin with Z_. The low four bits of the key survive: 0x03 becomes
// 0xF3, and 0xF3 stays as it is. A key without a number becomes TAG_FKEY_GENERATED.
void side_mark_generated_tag(NEARPTR tag) {
    const TAGREC *r = tagrec_host(tag);
    if (!r || r->name[0] != 'Z' || r->name[1] != '_')
        return;
    uint8_t key = r->fkey == TAG_FKEY_GENERATED ? 0 : static_cast<uint8_t>(r->fkey & 0x0F);
    uint8_t fkey = key ? static_cast<uint8_t>(kGeneratedKey | key) : TAG_FKEY_GENERATED;
    mru_set_fkey(tag, fkey);
    if (TAGREC *w = tagrec_host(tag))
        w->fkey = fkey;
}

// Returns 1 when out holds the text. Otherwise it returns 0, and code is either the offset of a
// message from SIDE_MSG_STATUS or -1 for nothing to show.
int side_status_text(char *out, int16_t size, int16_t *code) {
    *code = -1;
    out[0] = 0;
    int16_t mode = ed_mode;
    if (mode == EDITMODE_TABLE) {
        int16_t row = -1;
        if (side_host.table_status && side_host.table_status(out, size, &row))
            return 1;
        return 0;
    }
    NEARPTR list = mode == EDITMODE_PARAGRAPH ? g_model.sel_paras
                   : in_frame_modes(mode)     ? g_model.sel_frames
                                              : 0;
    int n = list_length(list);
    // Several selected entries have no common name and share message 13.
    if (n > 1) {
        *code = 13;
        return 0;
    }
    if (n == 0)
        return 0;
    SELENTRY *s = entry_host(list);
    if (mode == EDITMODE_PARAGRAPH) {
        NEARPTR tag = para_get_tag(s->object, s->paragraph);
        const TAGREC *r = tag ? tagrec_host(tag) : nullptr;
        if (!r)
            return 0;
        size_t len = strnlen(r->name, TAG_NAME_BYTES);
        // The tag name is cut to leave room for the closing zero.
        if (len >= static_cast<size_t>(size))
            len = static_cast<size_t>(size - 1);
        memcpy(out, r->name, len);
        out[len] = 0;
        return 1;
    }
    NEARPTR frame = s->object;
    FRAMEREC *f = frame_host(frame);
    if (!f)
        return 0;
    // A file name goes before the kind of frame, so the codes below concern frames without a named
    // file.
    if (const char *name = file_name_of(frame)) {
        copy_name(out, size, name);
        return 1;
    }
    int kind = f->kind & FK_KIND_MASK;
    if (kind == FK_HEADER_FOOTER) {
        if (frame == special_frames[2]) {
            *code = 4;
        } else {
            // The codes 0 to 3 add 1 for a frame other than special_frames[0] and 2 for a left
            // page. In a double-sided chapter without CHF_FIRST_LEFT, an odd cur_page_no counts as
            // left; the flag swaps this.
            bool left = (chapter_flags & CHF_DOUBLE_SIDED) &&
                        ((cur_page_no + ((chapter_flags & CHF_FIRST_LEFT) ? 1 : 0)) & 1);
            *code = static_cast<int16_t>((frame != special_frames[0] ? 1 : 0) + (left ? 2 : 0));
        }
    } else if (kind == FK_CAPTION) {
        // A caption whose owner carries the caption flag gives 5. Otherwise a temporary frame
        // gives 8 and any other caption 6.
        FRAMEREC *owner = frame_host(f->prev);
        if (owner && (owner->flags & FF_HAS_CAPTION))
            *code = 5;
        else
            *code = (f->kind & FK_TEMPORARY) ? 8 : 6;
    } else {
        *code = 7;
    }
    return 0;
}

// Code 500 picks a tool by number, and 501 applies a list row, with a as the mode, b as the row
// and c as its item. Tool 5, for example, asks for mode 3 and then sets graphics tool 3.
void ed_toolbar_tool(int16_t code, int16_t a, int16_t b, int16_t c) {
    static const int16_t kToolMode[10] = {3, 3, 1, 2, 4, 3, 3, 3, 3, 3};
    static const int16_t kToolGraphic[10] = {0, 255, -2, -2, -2, 3, 9, 11, 7, 5}; // -2: unchanged
    if (code == 500) {
        if (a < 0 || a > 9)
            return;
        // The mode is asked for before the tool is set, since side_set_mode puts gobj_tool back to
        // 0.
        if (side_host.mode_request)
            side_host.mode_request(kToolMode[a]);
        if (kToolGraphic[a] != -2)
            gobj_set_tool(kToolGraphic[a]);
        return;
    }
    if (code == 501) {
        int16_t frame = 0, kind = -1;
        int16_t answer = side_apply_item(a, b, b, c, &frame, &kind);
        if (answer == 2)
            ed_attr_after_change(g_model.text_sel.frame, b);
        // The arguments 0 and -1 mark nothing as changed and leave just the status update, which
        // Text mode skips.
        sel_refresh_after_command(0, -1);
    }
}

extern "C" {

// Returns 0 when the mode is already set or out of range, and 1 after a switch. The old selection
// is saved before ed_mode changes, and the menus are set after it. Without redraw_flag the
// selection is neither cleared nor carried over.
int32_t side_set_mode(int16_t mode, int16_t redraw_flag) {
    if (mode == ed_mode)
        return 0;
    if (mode < EDITMODE_FRAME || mode > EDITMODE_TABLE)
        return 0;
    undo_code = 0; // a mode switch discards the pending undo
    int16_t old = ed_mode;
    if (redraw_flag)
        save_before_switch(old);
    ed_mode = mode;
    table_mode_flag = mode == EDITMODE_TABLE ? 1 : 0;
    OBJECT *t = side_tree();
    for (int i = 0; i < 5; i++)
        set_bits(t, kModeButtons[i], true, OBS_SELECTED, i == mode);
    if (t) {
        // The add button has one label per mode, stored as consecutive messages. The text is
        // copied into side_texts because the tree keeps pointing at it.
        copy_name(side_texts.add_label, sizeof side_texts.add_label, msg_text(SIDE_MSG_ADD + mode));
        t[SIDE_OB_ADD].ob_spec = text_far(side_texts.add_label);
        set_bits(t, SIDE_OB_ADD, true, OBS_SELECTED, false);
    }
    gobj_tool = 0;
    if (side_host.mouse_form)
        side_host.mouse_form();
    enable_commands(mode);
    if (redraw_flag)
        restore_after_switch(mode);
    // Comes after restore_after_switch, because cut depends on the frame that may just have been
    // selected again.
    edit_items();
    if (mode == EDITMODE_GRAPHIC)
        gobj_update_menu(1);
    else if (mode == EDITMODE_TEXT)
        ed_cursor_state_update(1);
    else if (mode == EDITMODE_TABLE)
        ed_menu_table_mode();
    if (side_host.mode_tools)
        side_host.mode_tools(mode);
    side_equation_menu_texts();
    return 1;
}

// An unknown kind falls back to the file list, and the kind really used is returned. The visible
// count is set before the build, which limits the scroll position by it.
int16_t side_setup_list(int16_t kind) {
    if (kind < SIDE_FILES || kind > SIDE_TABLE)
        kind = SIDE_FILES;
    bool graphic = kind == SIDE_GRAPHIC_FILES;
    side_list.first_row_object = graphic ? SIDE_OB_TOOLS : SIDE_OB_ROWS;
    side_list.list_object = SIDE_OB_LIST;
    side_list.visible = SIDE_VISIBLE;
    OBJECT *t = side_tree();
    // The graphic kind hides the list panel and its rows and shows the tool icons; the other kinds
    // do the reverse.
    set_bits(t, SIDE_OB_LIST_PANEL, false, OBF_HIDETREE, graphic);
    set_bits(t, SIDE_OB_ROWS, false, OBF_HIDETREE, graphic);
    set_bits(t, SIDE_OB_TOOLS, false, OBF_HIDETREE, !graphic);
    build_lists(kind);
    side_draw_rows();
    side_list_objects[0] = graphic ? SIDE_OB_TOOLS : SIDE_OB_LIST;
    side_list_objects[1] = graphic ? 0 : SIDE_OB_SLIDER;
    return kind;
}

// Row -2 is the add button; other rows count from the top of the visible part, so with top 5 a
// click on row 2 means list row 7.
void side_item_clicked(int16_t row) {
    int16_t frame = 0, kind = -1;
    if (row == -2) {
        OBJECT *t = side_tree();
        // The button stays pressed while the host's action runs, and is released at the end of
        // this branch.
        set_bits(t, SIDE_OB_ADD, true, OBS_SELECTED, true);
        switch (ed_mode) {
        case EDITMODE_PARAGRAPH:
            if (side_host.add_tag && side_host.add_tag())
                side_setup_list(SIDE_TAGS);
            break;
        case EDITMODE_TEXT: {
            uint8_t record[ATTRREC_BYTES];
            // The conditions run in order: a text selection must exist and set_font must have
            // filled the record before it is applied. The follow-up comes only after a successful
            // change.
            if (g_model.text_sel.frame && side_host.set_font && side_host.set_font(record) &&
                ed_apply_char_attr(ATTRC_SET_FONT, reinterpret_cast<const char *>(record)))
                ed_attr_after_change(g_model.text_sel.frame, ATTRC_SET_FONT);
            break;
        }
        case EDITMODE_TABLE:
            if (side_host.insert_table)
                side_host.insert_table();
            break;
        default:
            break;
        }
        set_bits(t, SIDE_OB_ADD, true, OBS_SELECTED, false);
        return;
    }
    if (row < 0 || row >= side_list.visible)
        return;
    int16_t n = static_cast<int16_t>(side_list.top + row);
    // A row beyond the list, a name-less row or a separator applies nothing.
    if (n >= side_list.count || !side_list.names[n][0] || !side_row_enabled(n))
        return;
    if (side_apply_item(ed_mode, n, row, static_cast<int16_t>(side_list.items[n]), &frame, &kind) == 2)
        ed_attr_after_change(g_model.text_sel.frame, n);
}

// Returns 2 when character attributes changed, which tells the caller to run ed_attr_after_change;
// 0 in graphic mode and 1 otherwise. item matters for files and tags, index for attributes and
// table rows.
int16_t side_apply_item(int16_t kind, int16_t index, int16_t row, int16_t item, int16_t *out_a,
                        int16_t *out_b) {
    (void)row;
    (void)out_a;
    switch (kind) {
    case EDITMODE_FRAME:
    case EDITMODE_GRAPHIC:
        if (item && side_host.attach_file)
            side_host.attach_file(static_cast<NEARPTR>(item));
        return kind == EDITMODE_GRAPHIC ? 0 : 1;
    case EDITMODE_PARAGRAPH: {
        // The item may come from a toolbar call rather than the list, so it has to lead to a tag
        // node before it is applied.
        if (!tagnode_host(static_cast<NEARPTR>(item)))
            return 1;
        int result = 0, changed = 0;
        ptag_apply_to_selection(static_cast<NEARPTR>(item), &result, &changed);
        if (out_b && changed)
            *out_b = static_cast<int16_t>(changed);
        return 1;
    }
    case EDITMODE_TEXT:
        // Index 10 applies nothing, and codes above ATTRC_LOWER are refused.
        if (!g_model.text_sel.frame || index < 0 || index > ATTRC_LOWER || index == 10)
            return 1;
        if (ed_apply_char_attr(index, nullptr)) {
            chp_mark_changed(g_model.text_sel.frame);
            return 2;
        }
        return 1;
    case EDITMODE_TABLE:
        if (index < 0 || index >= side_list.count)
            return 1;
        // Rows 0 to 6 are table commands and go by number. The rows after them are rules and go by
        // name, because sorting moves them.
        if (index < 7) {
            if (side_host.table_command)
                side_host.table_command(index);
        } else if (side_host.table_rule) {
            side_host.table_rule(side_list.names[index]);
        }
        return 1;
    default:
        return 1;
    }
}

// op is 0 for copy, 1 for cut and 2 for paste. The mode that does the work can differ from
// ed_mode, which itself stays unchanged here.
void clip_edit_by_mode(int16_t op, int16_t link, uint16_t paste_kind) {
    int16_t mode = ed_mode;
    if (op == 0 || op == 1) {
        if (side_host.drop_copies)
            side_host.drop_copies();
        // In graphic mode without selected drawing objects the selection is in the frame list, so
        // the frame handler takes over.
        if (mode == EDITMODE_GRAPHIC && !g_model.sel_gobjs)
            mode = EDITMODE_FRAME;
    } else {
        if (paste_kind == 0) {
            // Without a given kind, what the clipboard holds decides between frames and graphics.
            // The other modes paste through their own handler.
            int16_t held = clip_available_kind();
            if (mode == EDITMODE_FRAME && held == CLIPK_GRAPHICS)
                mode = EDITMODE_GRAPHIC;
            else if (mode == EDITMODE_GRAPHIC && held != CLIPK_GRAPHICS)
                mode = EDITMODE_FRAME;
        } else {
            switch (paste_kind) {
            case 3:
            case 4:
                mode = EDITMODE_TEXT;
                break;
            case 6:
                mode = EDITMODE_GRAPHIC;
                break;
            case 11:
                mode = EDITMODE_PARAGRAPH;
                break;
            case 12:
                mode = EDITMODE_TABLE;
                break;
            default:
                mode = EDITMODE_FRAME;
                break;
            }
        }
    }
    int result = 0;
    switch (mode) {
    case EDITMODE_FRAME:
        if (side_host.frames_clip)
            result = side_host.frames_clip(op, link, paste_kind);
        break;
    case EDITMODE_PARAGRAPH:
        if (side_host.tags_clip)
            result = side_host.tags_clip(op);
        break;
    case EDITMODE_TEXT:
        if (side_host.text_clip)
            result = side_host.text_clip(op);
        break;
    case EDITMODE_GRAPHIC:
        // The graphics clipboard counts cut 0, copy 1, paste 2.
        result = gobj_cut_copy_paste(op == 1 ? 0 : op == 0 ? 1 : 2);
        // Tests ed_mode, as the local mode has already been turned to graphic. After drawing
        // objects were pasted in Frame mode, the host is asked to switch to the mode that edits
        // them.
        if (op == 2 && result && ed_mode == EDITMODE_FRAME && side_host.mode_request)
            side_host.mode_request(EDITMODE_GRAPHIC);
        break;
    case EDITMODE_TABLE:
        if (side_host.table_clip)
            result = side_host.table_clip(op);
        break;
    default:
        break;
    }
    side_clip_result = static_cast<int16_t>(result);
}

} // extern "C"

namespace {

// The status box of the side-bar tree, and the program's status display.
void show_status(const char *text) {
    copy_name(side_texts.status, sizeof side_texts.status, text);
    if (OBJECT *t = side_tree())
        t[SIDE_OB_STATUS].ob_spec = text_far(side_texts.status);
    if (side_host.status_box)
        side_host.status_box(side_texts.status);
}

} // namespace

extern "C" {

int16_t ed_status_text(void) {
    char text[SIDE_NAME_BYTES];
    int16_t code = -1;
    int built = side_status_text(text, sizeof text, &code);
    // Drawing objects selected alone have no frame to name, so the graphics menu update takes the
    // place of the status text.
    if (ed_mode == EDITMODE_GRAPHIC && !g_model.sel_frames && g_model.sel_gobjs) {
        gobj_update_menu(0);
        return 1;
    }
    if (side_host.status_field) {
        NEARPTR f = in_frame_modes(ed_mode) ? first_entry_frame(g_model.sel_frames, true) : 0;
        // Field 0 takes the file name of the first selected frame and field 1 the paragraph's tag
        // name; null is passed for a field that does not apply.
        side_host.status_field(0, f ? file_name_of(f) : nullptr);
        side_host.status_field(1, ed_mode == EDITMODE_PARAGRAPH && built ? text : nullptr);
    }
    if (built) {
        show_status(text);
        return 1;
    }
    if (code >= 0) {
        show_status(msg_text(SIDE_MSG_STATUS + code));
        return 1;
    }
    return 0;
}

void ed_status_update(void) {
    // In Text mode the status box is left alone; the cursor functions are called there instead.
    if (ed_mode == EDITMODE_TEXT)
        return;
    ed_status_text();
    if (!sidebar_hidden())
        redraw({SIDE_OB_STATUS});
}

// The list ends at a zero byte, so it can name ids from 1 to 255. Larger ones, such as 350, need
// ed_menu_enable_words.
void ed_menu_enable_ids(const uint8_t *ids, int16_t enable) {
    if (!ids || !ed_menu_enable_hook)
        return;
    for (const uint8_t *p = ids; *p; p++)
        ed_menu_enable_hook(*p, enable);
}

void ed_menu_enable_words(const int16_t *ids, int16_t enable) {
    if (!ids || !ed_menu_enable_hook)
        return;
    for (const int16_t *p = ids; *p; p++)
        ed_menu_enable_hook(*p, enable);
}

void ed_menu_for_selection(int16_t on) {
    // on affects just the two special commands and is ignored in Text mode. The other commands are
    // worked out anew from the selection.
    if (ed_mode != EDITMODE_TEXT)
        ed_menu_enable_words(kSpecialCommands, on);
    if (ed_mode == EDITMODE_TABLE)
        ed_menu_table_mode();
    else
        edit_items();
    frame_menu();
}

// Counts only tags flagged as table rules: n of 0 gives the first and 1 the second. It returns
// null for a negative n or when there are too few. The name lies in a static buffer that the next
// successful call overwrites.
const char *tbl_rule_tag_name(int16_t n) {
    static char name[TAG_NAME_BYTES + 1];
    NEARPTR t = tag_lists[TAGLIST_BODY].first;
    for (unsigned guard = 0; t && n >= 0 && guard < kWalkGuard; guard++) {
        const TAGNODE *node = tagnode_host(t);
        const TAGREC *r = tagrec_host(t);
        if (!node)
            break;
        // The flag is tested before n is counted down, so tags that are no rules do not use up a
        // number.
        if (r && (node->flags & kTagTableRule) && n-- == 0) {
            memcpy(name, r->name, TAG_NAME_BYTES);
            name[TAG_NAME_BYTES] = 0;
            return name;
        }
        t = node->next;
    }
    return nullptr;
}

void ed_menu_table_mode(void) {
    edit_items();
    ed_status_update();
}

} // extern "C"
