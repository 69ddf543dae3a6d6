// Re-Anchor Frames: the frames of the anchors in the scanned text are taken
// off their pages, the pages are formatted without them, and each frame is
// put on the page where its anchor was composed: at its own place on the
// page, or below or above the anchor's line (its column's edge kept when it
// stood at one), in the next column or on the next page when it would reach
// below the column.
#include "hdr/reanchor.h"

#include <cstring>
#include <initializer_list>
#include <vector>

#include "compose/compose.h"
#include "compose/driver.h"
#include "hdr/hdr.h"
#include "lmwinlib/callbacks.h"
#include "model/chpfile.h"
#include "model/paraindex.h"
#include "model/ptag.h"
#include "model/textblock.h"
#include "model/txtstream.h"
#include "shell/lmmsg.h"
#include "shell/lmutil.h"

// Takes frames named by anchors off their pages, lets the pages be composed without them, and puts
// them back by the places their anchors came out at. anchor_reanchor_command drives the run:
// anchor_scan fills anchor_waiting through scan_block and anchor_collect, then pages are shown one
// after another, find_on_page looks for a waiting frame's anchor and place returns that frame to a
// page. The link between composition and search is g_run: record_lines, hooked into
// ts_driver_hooks, stores the composed lines there, so the hook must stand before a page is shown.
// The waiting list and g_run are shared by nearly all the functions, and pointers into either last
// only until the next change.
ANCHORHOST anchor_host;
ANCHORWAIT anchor_waiting[ANCHOR_WAITING_MAX];
int anchor_waiting_count;

namespace {

// Upper bound for walks along linked records, so that a chain closing on itself still ends.
const unsigned kGuard = 4096;
const int kAnchorGap = 11; // below a line's bottom, 1/1200 inch

// A composed line as the last composition of its frame left it.
struct SEENLINE {
    MEMHANDLE block;
    // The range is half open: the byte at end belongs to the next line.
    uint16_t start, end; // within the paragraph
    int32_t depth, bottom;
    // Held by value, so a line keeps its column whatever g_cp holds later.
    CPAREA area;
};
// Keyed by page and frame together, since a frame can be shown by several pages and its lines then
// differ from page to page.
struct SEENFRAME {
    NEARPTR page, frame;
    std::vector<SEENLINE> lines;
};

// The state of one run of the command.
struct REANCHOR {
    std::vector<SEENFRAME> seen;
    TSDRIVERHOOKS saved_hooks;
    int deleted; // an anchor item was deleted
};
// Null outside a run; record_lines and seen_of then do nothing of their own.
REANCHOR *g_run;

// Runs as the driver's frame_composed hook and copies the lines of the frame just composed out of
// g_cp.
void record_lines(void *ctx, NEARPTR page, NEARPTR frame) {
    if (g_run) {
        SEENFRAME *slot = nullptr;
        for (SEENFRAME &s : g_run->seen)
            if (s.page == page && s.frame == frame)
                slot = &s;
        if (!slot) {
            g_run->seen.push_back(SEENFRAME{page, frame, {}});
            slot = &g_run->seen.back();
        }
        // A frame composed again replaces its old lines; otherwise anchors would be found at
        // places that no longer hold.
        slot->lines.clear();
        for (uint16_t i = 0; i < g_cp.line_count && i < CP_MAX_LINES; i++) {
            const CPLINE &l = g_cp.lines[i];
            if (l.marker)
                continue;
            // A line whose area index is out of range gets the frame's whole rectangle as its
            // column.
            CPAREA a = l.area < g_cp.area_count ? g_cp.areas[l.area]
                                                : CPAREA{frame_host(frame)->x, frame_host(frame)->y,
                                                         frame_host(frame)->w, frame_host(frame)->h, 0};
            slot->lines.push_back(SEENLINE{l.block, l.start, l.end, l.depth, l.bottom, a});
        }
    }
    // The hook that stood here before the run is still served, after the lines are recorded.
    if (g_run && g_run->saved_hooks.frame_composed)
        g_run->saved_hooks.frame_composed(ctx, page, frame);
}

const SEENFRAME *seen_of(NEARPTR page, NEARPTR frame) {
    if (!g_run)
        return nullptr;
    for (const SEENFRAME &s : g_run->seen)
        if (s.page == page && s.frame == frame)
            return &s;
    return nullptr;
}

// Counts from 0, so n = 0 gives page_list itself; 0 comes back when the list is shorter than n + 1
// pages.
NEARPTR page_by_index(int n) {
    NEARPTR p = page_list;
    for (int i = 0; p && i < n; i++)
        p = page_host(p)->next;
    return p;
}

// A page that is not in the list counts as the first one.
int index_of_page(NEARPTR page) {
    int i = 0;
    for (NEARPTR p = page_list; p; p = page_host(p)->next, i++)
        if (p == page)
            return i;
    return 0;
}

int current_index(void) {
    return anchor_host.current_page ? anchor_host.current_page() : index_of_page(cur_page);
}

int show_page(int n) {
    if (anchor_host.show_page)
        return anchor_host.show_page(n);
    // Without a host entry, a page can be shown only once it stands in page_list.
    if (!page_by_index(n))
        return 0;
    int reached = view_redraw(n, 0, 1);
    // Looked up again after the redraw, so that cur_page names the page now at that index.
    cur_page = page_by_index(n);
    return reached;
}

// Gives the first page that lists the frame. anchor_collect calls it again after each removal
// until it gives 0.
NEARPTR page_holding(NEARPTR frame) {
    for (NEARPTR p = page_list; p; p = page_host(p)->next) {
        NEARPTR f = page_first_frame(p);
        for (unsigned g = 0; f && g < kGuard; g++) {
            if (f == frame)
                return p;
            f = frame_host(f)->next;
        }
    }
    return 0;
}

// Compares the frame itself, not its name, unlike anchor_waiting_frame.
bool waiting(NEARPTR frame) {
    for (int i = 0; i < anchor_waiting_count; i++)
        if (anchor_waiting[i].frame == frame)
            return true;
    return false;
}

// The alignment bits of a frame against the columns of its page frame.
uint8_t column_bits(NEARPTR page, NEARPTR frame) {
    FRAMEREC *f = frame_host(frame);
    NEARPTR pf = page ? page_host(page)->page_frame : 0;
    FRAMEREC *pr = frame_host(pf);
    if (!f || !pr)
        return 0;
    uint8_t bits = 0;
    RECTREC *head = (RECTREC *)near_host(pr->columns, sizeof(RECTREC));
    // The first record only heads the list; the columns start at its next.
    NEARPTR r = head ? head->next : 0;
    for (unsigned g = 0; r && g < kGuard; g++) {
        RECTREC *c = (RECTREC *)near_host(r, sizeof(RECTREC));
        if (!c)
            break;
        // Bits add up over the columns, so a frame spanning two of them can have both. With
        // columns at 100 and 450, each 300 wide, a frame at 100 with width 650 meets the left edge
        // 100 and the right edge 750.
        if (c->column != AREA_NOT_COLUMN) {
            if (anchor_near(f->x, c->x))
                bits |= ANCHOR_AT_LEFT;
            if (anchor_near(f->x + f->w, c->x + c->w))
                bits |= ANCHOR_AT_RIGHT;
        }
        r = c->next;
    }
    return bits;
}

// Puts the waiting frame (and its caption) on the page and out of the list.
void paste(int index, NEARPTR page) {
    // Copied first, because closing the gap overwrites the entry. Indexes and pointers to later
    // entries are off by one afterwards.
    ANCHORWAIT w = anchor_waiting[index];
    memmove(&anchor_waiting[index], &anchor_waiting[index + 1],
            (size_t)(anchor_waiting_count - index - 1) * sizeof(ANCHORWAIT));
    anchor_waiting_count--;
    // The entry is gone even when there is no page, which lets the last loop of the command come
    // to an end.
    if (!page)
        return;
    page_add_frame(page, w.frame);
    if (w.caption && frame_host(w.caption))
        page_add_frame(page, w.caption);
    frame_mark_recompose(w.frame);
}

// The anchor item at item (its 26) is cut out of the block.
void delete_item(MEMHANDLE block, uint16_t item) {
    const uint8_t *t = mem_h_addr(block);
    uint16_t len = mem_h_size(block);
    // A negative end (no text, or an item that does not close) fails the test below, and nothing
    // is cut.
    int32_t end = t ? txt_item_end(t, len, item) : -1;
    if (end <= item)
        return;
    if (mem_h_delete(block, item, (uint16_t)(end - item))) {
        mem_h_set_flags(block, (uint16_t)(mem_h_flags(block) | TB_CHANGED));
        if (g_run)
            g_run->deleted = 1;
    }
}

// One anchor item: its name and code, and where its paragraph begins.
struct ANCHORITEM {
    uint16_t at; // its 26
    uint16_t para_offset;
    char name[ANCHOR_NAME_MAX + 1];
    int code;
};

// The anchor items of a block, in order.
std::vector<ANCHORITEM> items_of(MEMHANDLE block) {
    // The items are copies with their names, so callers may go on after the block's text has
    // moved; the offsets hold only until the block is edited.
    std::vector<ANCHORITEM> v;
    const uint8_t *t = mem_h_addr(block);
    uint16_t len = mem_h_size(block);
    uint16_t para_start = 0;
    for (uint16_t pos = 0, next = 0; t && pos < len; pos = next) {
        int code = txt_step(t, len, pos, &next);
        // Stepping that fails or does not advance ends the walk, so the loop cannot stand still.
        if (code < 0 || next <= pos)
            break;
        if (code == TXT_PARA_END) {
            para_start = next;
            continue;
        }
        // The two length bytes and the type byte must lie inside the block before they are read.
        if (code != TXT_ITEM || pos + 3 >= len)
            continue;
        int32_t end = txt_item_end(t, len, pos);
        if (end < 0)
            break;
        if (t[pos + 3] == ITEM_ANCHOR) {
            // The length is stored low byte first and counts the type byte too: bytes 8 and 0 give
            // l = 8 and n = 7, enough for "Fig1[v]", which parses to the name Fig1 with
            // ANCHOR_BELOW.
            uint16_t l = (uint16_t)(t[pos + 1] | t[pos + 2] << 8);
            uint16_t n = l ? (uint16_t)(l - 1) : 0;
            // A name running past the block is cut at its end: pos 10, n 9 and len 20 leave n = 6.
            if (pos + 4 + n > len)
                n = (uint16_t)(len - pos - 4);
            ANCHORITEM a{};
            a.at = pos;
            // Recorded lines count from their paragraph's start, so in an indexed block an item at
            // 240 in a paragraph beginning at 200 becomes 40.
            a.para_offset = para_is_indexed(block) ? (uint16_t)(pos - para_start) : pos;
            anchor_parse_name(t + pos + 4, n, a.name, &a.code);
            if (a.name[0])
                v.push_back(a);
        }
        // Goes on behind the whole item, so the bytes of its name are not stepped through as text.
        next = (uint16_t)end;
        t = mem_h_addr(block); // the stepping reads through the mapping
    }
    return v;
}

bool frame_exists(const char *name) {
    NEARPTR f = 0;
    for (NEARPTR p = page_list; p; p = page_host(p)->next)
        if (frame_find_in_page_by_anchor(p, name, &f))
            return true;
    return anchor_waiting_frame(name) != nullptr;
}

// Scans a block's anchors; 1 when one was deleted (the block is scanned again).
int scan_block(MEMHANDLE block) {
    for (const ANCHORITEM &a : items_of(block)) {
        // In-line anchors are skipped: their frames are set within the line during composition.
        if (a.code == ANCHOR_INLINE)
            continue;
        if (anchor_waiting_frame(a.name) || anchor_collect(a.name))
            continue;
        // The frame is there but could not be collected, because the list is full or it is a
        // page's own page frame; no alert is due then.
        if (frame_exists(a.name))
            continue;
        int answer = alert_msg_s(1, MSG_ANCHOR_NO_FRAME, a.name);
        if (answer == 2 && anchor_host.edit_anchor) {
            // The item's type byte lies three bytes after its 26, behind the two length bytes.
            anchor_host.edit_anchor(block, (uint16_t)(a.at + 3));
        } else if (answer == 3) {
            delete_item(block, a.at);
            // The cut shifts the items behind it, so the offsets in this list are stale and the
            // caller must scan the block afresh.
            return 1;
        }
    }
    return 0;
}

// The text each text or caption frame of the page shows: its first and
// last blocks.
void shown_range(NEARPTR frame, MEMHANDLE *first, MEMHANDLE *last) {
    FRAMEREC *f = frame_host(frame);
    *first = *last = 0;
    if (!f)
        return;
    int kind = f->kind & FK_KIND_MASK;
    if (kind == FK_CAPTION || kind == FK_HEADER_FOOTER) {
        *first = f->text;
        // last stays 0, which anchor_scan_chain takes as the end of the chain.
        return;
    }
    if (kind != FK_TEXT)
        return;
    TSFLOW a = frame_start_pos(frame), b = frame_end_pos(frame);
    *first = a.block;
    *last = b.block;
}

// The anchor of a waiting frame first found on the page: pass 1 looks at
// code 0 only, pass 0 at codes 1 and 2.
struct FOUND {
    // Index into anchor_waiting, good until the next paste.
    int wait;
    int code;
    // Points into g_run->seen, so it must be used before another page is composed.
    const SEENLINE *line;
    NEARPTR in_frame;
};

// Goes through the page's frames in list order and their lines from the top of the record, and
// stops at the first anchor whose frame still waits.
bool find_on_page(int pass, NEARPTR page, FOUND *out) {
    NEARPTR f = page_first_frame(page);
    for (unsigned g = 0; f && g < kGuard; g++) {
        const SEENFRAME *s = seen_of(page, f);
        for (size_t i = 0; s && i < s->lines.size(); i++) {
            const SEENLINE &l = s->lines[i];
            for (const ANCHORITEM &a : items_of(l.block)) {
                bool wanted =
                    pass == 1 ? a.code == ANCHOR_PAGE : (a.code == ANCHOR_BELOW || a.code == ANCHOR_ABOVE);
                if (!wanted || a.para_offset < l.start || a.para_offset >= l.end)
                    continue;
                ANCHORWAIT *w = anchor_waiting_frame(a.name);
                // When a name is anchored twice, the frame is already gone from the list at the
                // second anchor, which is passed over.
                if (!w)
                    continue;
                *out = FOUND{(int)(w - anchor_waiting), a.code, &l, f};
                return true;
            }
        }
        f = frame_host(f)->next;
    }
    return false;
}

NEARPTR line_tag(const SEENLINE &l) {
    if (!para_is_indexed(l.block))
        return mem_h_type(l.block);
    return para_get_tag(l.block, 0);
}

// The next column of the page frame after the area, 0 when none.
bool next_column(NEARPTR page, const CPAREA &area, CPAREA *out) {
    FRAMEREC *pr = frame_host(page ? page_host(page)->page_frame : 0);
    RECTREC *head = pr ? (RECTREC *)near_host(pr->columns, sizeof(RECTREC)) : nullptr;
    NEARPTR r = head ? head->next : 0;
    for (unsigned g = 0; r && g < kGuard; g++) {
        RECTREC *c = (RECTREC *)near_host(r, sizeof(RECTREC));
        if (!c)
            break;
        // Takes the first column in list order that starts further right and overlaps the area in
        // height; it need not be the nearest one.
        if (c->column != AREA_NOT_COLUMN && c->x > area.x && c->y <= area.y + area.h &&
            c->y + c->h > area.y) {
            *out = CPAREA{c->x, c->y, c->w, c->h, c->column};
            return true;
        }
        r = c->next;
    }
    return false;
}

bool first_column(NEARPTR page, CPAREA *out) {
    FRAMEREC *pr = frame_host(page ? page_host(page)->page_frame : 0);
    RECTREC *head = pr ? (RECTREC *)near_host(pr->columns, sizeof(RECTREC)) : nullptr;
    NEARPTR r = head ? head->next : 0;
    for (unsigned g = 0; r && g < kGuard; g++) {
        RECTREC *c = (RECTREC *)near_host(r, sizeof(RECTREC));
        if (!c)
            break;
        if (c->column != AREA_NOT_COLUMN) {
            *out = CPAREA{c->x, c->y, c->w, c->h, c->column};
            return true;
        }
        r = c->next;
    }
    // A page frame without column records serves as one column itself; false is left for a page
    // with no page frame.
    if (!pr)
        return false;
    *out = CPAREA{pr->x, pr->y, pr->w, pr->h, 0};
    return true;
}

// Places the waiting frame by its anchor on the page; gives the page it
// went to.
NEARPTR place(const FOUND &found, NEARPTR page, int n) {
    // A copy, since paste removes the entry.
    ANCHORWAIT w = anchor_waiting[found.wait];
    FRAMEREC *f = frame_host(w.frame);
    FRAMEATTR *a = frame_attr(w.frame);
    // A page anchor decides the page and nothing else: the frame keeps the position it had.
    if (!f || !a || found.code == ANCHOR_PAGE) {
        paste(found.wait, page);
        return page;
    }
    const SEENLINE &l = *found.line;
    CPAREA col = l.area;
    NEARPTR tag = line_tag(l);
    int32_t y =
        found.code == ANCHOR_BELOW ? anchor_y_below(l.depth, l.bottom, tag) : anchor_y_above(l.depth, tag, 0);
    y += a->gap_v;
    int32_t x = f->x;
    auto align = [&](const CPAREA &c) {
        // The left edge wins when both bits are set. For the right edge, a column at 1000 with
        // width 3000 and a frame 1200 wide give x = 2800.
        if (w.bits & ANCHOR_AT_LEFT)
            x = c.x;
        else if (w.bits & ANCHOR_AT_RIGHT)
            x = c.x + c.w - f->w;
    };
    align(col);
    NEARPTR to = page;
    // With y = 9000 and a height of 2000 the frame ends at 11000; in a column from 600 with height
    // 9600, ending at 10200, it must move on.
    if (y + f->h > col.y + col.h) {
        CPAREA next{};
        // Only a column of the same width is accepted; otherwise the next page is tried, and
        // without one the frame stays here although it reaches below the column.
        if (next_column(page, col, &next) && next.w == col.w) {
            // A frame at neither edge keeps its distance from the column's left edge; align then
            // sets the others exactly.
            x += next.x - col.x;
            col = next;
            align(col);
            y = col.y;
        } else if (NEARPTR p = page_by_index(n + 1)) {
            to = p;
            if (first_column(p, &next)) {
                x += next.x - col.x;
                align(next);
                y = next.y;
            }
        }
    }
    // The frame is moved by the difference from its present position, so both are taken before the
    // offset is applied.
    int32_t dx = x - f->x, dy = y - f->y;
    frame_offset_by(w.frame, (int16_t)dx, (int16_t)dy, 1);
    paste(found.wait, to);
    if (to != page)
        show_page(n + 1);
    return to;
}

void clear_selection(void) {
    if (anchor_host.clear_selection)
        anchor_host.clear_selection();
}

} // namespace

ANCHORWAIT *anchor_waiting_frame(const char *name) {
    for (int i = 0; i < anchor_waiting_count; i++)
        if (frame_anchor_matches(name, anchor_waiting[i].frame))
            return &anchor_waiting[i];
    return nullptr;
}

int anchor_collect(const char *name) {
    // A full list refuses the frame, which then stays on its page.
    if (anchor_waiting_count >= ANCHOR_WAITING_MAX)
        return 0;
    NEARPTR f = 0, on = 0;
    for (NEARPTR p = page_list; !f && p; p = page_host(p)->next)
        if (frame_find_in_page_by_anchor(p, name, &f))
            on = p;
    // The page's own page frame is never taken, since the columns are read from it.
    if (!f || waiting(f) || f == page_host(on)->page_frame)
        return 0;
    NEARPTR caption = frame_caption_of(f);
    // The alignment must be read while the frame is still known to stand on its page.
    ANCHORWAIT w{f, caption, column_bits(on, f)};
    // Every page that shows the frame lets it go.
    for (NEARPTR g : {f, caption}) {
        NEARPTR p = g ? page_holding(g) : 0;
        for (unsigned n = 0; p && n < kGuard; n++, p = page_holding(g))
            page_remove_frame(p, g);
    }
    anchor_waiting[anchor_waiting_count++] = w;
    return 1;
}

int anchor_scan_chain(MEMHANDLE first, MEMHANDLE last) {
    int deleted = 0;
    MEMHANDLE b = first;
    for (unsigned g = 0; b && g < 65535; g++) {
        if (mem_h_flags(b) & TB_ANCHORS) {
            bool any = !items_of(b).empty();
            // One deletion ends a pass, so the block is scanned again, up to 64 times.
            for (int again = 0; any && again < 64 && scan_block(b); again++)
                deleted = 1;
            // With no named anchor left the flag is cleared, and later scans pass the block by.
            if (items_of(b).empty())
                mem_h_set_flags(b, (uint16_t)(mem_h_flags(b) & ~TB_ANCHORS));
        }
        // The last block is scanned too. A last of 0 matches no block, so the walk runs to the
        // chain's end.
        if (b == last)
            break;
        b = mem_h_next(b);
    }
    return deleted;
}

void anchor_scan(int all_pages) {
    if (all_pages) {
        for (NEARPTR p = page_list; p; p = page_host(p)->next) {
            NEARPTR f = page_first_frame(p);
            for (unsigned g = 0; f && g < kGuard; g++) {
                FRAMEREC *r = frame_host(f);
                // Read before the scan, which may take this very caption frame off the page along
                // with its owner.
                NEARPTR next = r->next;
                if ((r->kind & FK_KIND_MASK) == FK_CAPTION)
                    anchor_scan_chain(r->text, 0);
                f = next;
            }
        }
        NEARPTR e = chp_file_list;
        for (unsigned g = 0; e && g < kGuard; g++) {
            CHPFILE *c = chp_file_host(e);
            if (!c)
                break;
            if (c->kind == CHPK_TEXT && chp_file_desc(e))
                anchor_scan_chain(chp_file_desc(e)->first_block, 0);
            e = c->next;
        }
        return;
    }
    NEARPTR page = page_by_index(current_index());
    // The frames are listed first because collecting unlinks frames from the page being walked.
    std::vector<NEARPTR> frames;
    NEARPTR f = page ? page_first_frame(page) : 0;
    for (unsigned g = 0; f && g < kGuard; g++) {
        frames.push_back(f);
        f = frame_host(f)->next;
    }
    for (NEARPTR fr : frames) {
        MEMHANDLE first = 0, last = 0;
        shown_range(fr, &first, &last);
        if (first)
            anchor_scan_chain(first, last);
    }
}

// For a depth of 19200 and a line spacing of 1920 the top is 17280 / 8 = 2160; a space above of
// 960 lowers that to 2040.
int32_t anchor_y_above(int32_t depth, NEARPTR tag, int with_space) {
    const TAGREC *t = tag ? tagrec_host(tag) : nullptr;
    int32_t top = depth - (t ? t->line_spacing : 0);
    // Tag flag 0x0400 switches the space above off, and only the low 13 bits of the field count as
    // distance.
    if (with_space && t && !(t->flags & 0x0400))
        top -= (int32_t)(t->space_above & 0x1FFF);
    return top / 8;
}

// Takes the lower of two places. With depth 19200, spacing 1920 and bottom 19600, the line gives
// 2160 + 240 = 2400 and the rectangle 2450 + 11 = 2461, so 2461 is used.
int32_t anchor_y_below(int32_t depth, int32_t bottom, NEARPTR tag) {
    int32_t by_line =
        anchor_y_above(depth, tag, 0) + (tag && tagrec_host(tag) ? tagrec_host(tag)->line_spacing / 8 : 0);
    int32_t by_rect = bottom / 8 + kAnchorGap;
    return by_line > by_rect ? by_line : by_rect;
}

int anchor_reanchor_command(void) {
    int all = 1;
    if (!anchor_host.automation) {
        int16_t before = lmw_help(nullptr, 0, ANCHOR_SCOPE_HELP);
        int answer = alert_msg(1, MSG_ANCHOR_SCOPE);
        // The former help context returns before the answer is looked at, so a cancel restores it
        // as well.
        lmw_help(nullptr, 0, before);
        if (answer != 1 && answer != 2)
            return 0;
        all = answer == 2;
    }
    if (anchor_host.hold_repaints)
        anchor_host.hold_repaints(1);
    // Noted before any frame is moved, to return to this page at the end.
    int start = current_index();
    if (anchor_host.clipboard_aside)
        anchor_host.clipboard_aside(1);
    anchor_waiting_count = 0;
    clear_selection();

    REANCHOR run{};
    run.saved_hooks = ts_driver_hooks;
    REANCHOR *outer = g_run;
    g_run = &run;
    // Set before the scan and the page showing, because find_on_page knows just the frames
    // composed while this hook stands.
    ts_driver_hooks.frame_composed = record_lines;

    anchor_scan(all);
    if (all)
        show_page(0);
    int n = start, last = start;
    for (unsigned g = 0; anchor_waiting_count > 0 && g < kGuard; g++) {
        // A page that cannot be shown ends the search; the frames still waiting are dealt with
        // after the loop.
        if (!show_page(n))
            break;
        last = n;
        NEARPTR page = page_by_index(n);
        FOUND found{};
        int placed = 0;
        // Page anchors go first, as their frames' places depend on no line. The count of placed
        // frames bounds the loop.
        while (anchor_waiting_count > 0 && placed < ANCHOR_WAITING_MAX &&
               (find_on_page(1, page, &found) || find_on_page(0, page, &found))) {
            NEARPTR to = place(found, page, n);
            placed++;
            clear_selection();
            if (to != page)
                break;
            show_page(n); // the page composed again around the frame placed
        }
        if (!page || !page_host(page)->next)
            break;
        n++;
    }
    // Frames whose anchors were not reached stay on the last page reached.
    NEARPTR rest = page_by_index(last);
    while (anchor_waiting_count > 0)
        paste(0, rest);
    // run lives on this function's stack, so g_run must let go of it before the return.
    g_run = outer;
    ts_driver_hooks.frame_composed = run.saved_hooks.frame_composed;
    if (all)
        show_page(0);
    show_page(start);
    if (anchor_host.clipboard_aside)
        anchor_host.clipboard_aside(0);
    // Released last, so that the return to the starting page still happens with repaints held.
    if (anchor_host.hold_repaints)
        anchor_host.hold_repaints(0);
    return 1;
}
