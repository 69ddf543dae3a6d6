// GETCHAPTE, the automation procedure that moves the text of the chapter's
// last page out to a file: the page's header line and its text through the
// text filter of the file it comes from, then the text and the page leave
// the chapter and the chapter is saved. A last page that is not full enough
// stays, and may get an empty frame over the room left below its text.
#include <cstring>

#include <vector>

#include "automation_internal.h"
#include "compose/compose.h"
#include "compose/driver.h"
#include "docfiles/chpdoc.h"
#include "docfiles/chpinfo.h"
#include "docfiles/dfhost.h"
#include "docfiles/plugabi.h"
#include "docfiles/safesave.h"
#include "dos/dos.h"
#include "edit/frames.h"
#include "lmapi/lmapi.h"
#include "model/chpfile.h"
#include "model/frame.h"
#include "model/page.h"
#include "model/paraindex.h"
#include "model/textblock.h"
#include "model/txtstream.h"
#include "shell/lmmem.h"
#include "typeset/linenode.h"

extern "C" int16_t GETHEADER(char *out);

namespace {

// Room below the last line, in 1/1200 inch, that a fill frame needs more of.
constexpr int32_t FILL_MIN_ROOM = 600;
constexpr unsigned CHAIN_GUARD = 65536;

NEARPTR last_page(void) {
    NEARPTR last = page_list;
    for (unsigned guard = 0; last && guard < CHAIN_GUARD; guard++) {
        PAGEREC *p = page_host(last);
        if (!p || !p->next)
            break;
        last = p->next;
    }
    return last;
}

// The last composed line of a frame: its baseline and its height.
struct LASTLINE {
    int32_t baseline;
    int32_t height;
};

bool last_line(NEARPTR frame, LASTLINE *out) {
    FRAMEREC *f = frame_host(frame);
    bool found = false;
    unsigned guard = 0;
    for (FARPTR l = f ? f->lines : 0; l && guard < CHAIN_GUARD; guard++) {
        const LINEHDR *h = ts_line_hdr(l);
        if (!h)
            break;
        if ((h->kind & LN_KIND_MASK) == LN_LINE) {
            out->baseline = (h->depth < 0 ? -h->depth : h->depth) + h->shift;
            out->height = static_cast<int32_t>(h->ascent) + h->descent;
            found = true;
        }
        l = h->next;
    }
    return found;
}

// The margins of the page frame on the page's side (the typesetter's side
// of the last page it walked).
const MARGCOLS *page_margins(NEARPTR base) {
    FRAMEATTR *a = frame_attr(base);
    return a ? &a->margcols[frame_right_side ? 1 : 0] : nullptr;
}

// An empty frame over the room that remains between one and a half line
// heights below the last line and the bottom margin, between the side
// margins, when that room is more than half an inch.
void fill_below(NEARPTR page, NEARPTR base, const LASTLINE &line) {
    FRAMEREC *b = frame_host(base);
    const MARGCOLS *m = page_margins(base);
    if (!b || !m)
        return;
    int32_t top = line.baseline + line.height * 3 / 2;
    int32_t bottom = static_cast<int32_t>(b->y) + b->h - m->bottom;
    int32_t left = static_cast<int32_t>(b->x) + m->left;
    int32_t width = static_cast<int32_t>(b->w) - m->left - m->right;
    if (bottom - top <= FILL_MIN_ROOM || width <= 0)
        return;
    MDLRECT r{static_cast<int16_t>(left), static_cast<int16_t>(top), static_cast<int16_t>(width),
              static_cast<int16_t>(bottom - top)};
    NEARPTR frame = api_new_frame(page, r.x, r.y, r.w, r.h, "", "");
    // The frame tag gives its settings; the room gives its place and size.
    if (FRAMEREC *f = frame_host(frame)) {
        f->x = r.x;
        f->y = f->saved_y = r.y;
        f->w = r.w;
        f->h = r.h;
        frame_recalc_columns(frame);
    }
}

// Where the last page's text is cut from the chapter.
struct CUT {
    NEARPTR page;                // the last page
    NEARPTR entry;               // the text file its page frame shows (0: none)
    MEMHANDLE block;             // the block the page's first line lies in (0: no text)
    uint16_t offset;             // that line's offset in the block
    bool mid_block;              // text of the block lies on the pages before
    bool whole_file;             // the page shows all of the file
    uint16_t keep;               // bytes of the block that stay before its new paragraph end
    MEMHANDLE tail;              // the block's text from the line on, written out in its place
    uint8_t format;              // the text file's filter format
    std::vector<MEMHANDLE> gone; // the blocks that leave with the page
};

std::vector<uint8_t> block_bytes(MEMHANDLE block) {
    std::vector<uint8_t> v;
    const uint8_t *p = block ? mem_h_addr(block) : nullptr;
    if (p)
        v.assign(p, p + mem_h_size(block));
    return v;
}

// Where the byte before the cut may become the paragraph end: a blank or a
// line break that ended the line on the page before. Any other byte (a
// hyphen, the end of an attribute record) stays, and the end follows it.
bool ends_line(uint8_t c) {
    return c == ' ' || c == TXT_LINE_BREAK || c == TXT_HYPH_POINT;
}

// The block's text from the cut on as a block of its own, starting with the
// character attributes in force at the cut. Its next block is the old
// block's, so that the filter writes on through the rest of the chain; the
// chain itself is not touched. 0 when out of memory.
MEMHANDLE tail_copy(MEMHANDLE block, const std::vector<uint8_t> &t, uint16_t offset) {
    uint8_t state[ATTRREC_BYTES];
    txt_scan_attrs(0, state, static_cast<int16_t>(offset - 1), t.data(), static_cast<uint16_t>(t.size()));
    bool carry = memcmp(state, txt_neutral_attr, ATTRREC_BYTES) != 0;
    size_t n = t.size() - offset + (carry ? ATTRREC_BYTES : 0);
    MEMHANDLE h = mem_h_alloc(mem_h_type(block), static_cast<uint32_t>(n));
    uint8_t *p = h ? mem_lock(h, 1) : nullptr;
    if (!p) {
        if (h)
            mem_h_free(h);
        return 0;
    }
    size_t at = 0;
    if (carry) {
        memcpy(p, state, ATTRREC_BYTES);
        at = ATTRREC_BYTES;
    }
    memcpy(p + at, t.data() + offset, t.size() - offset);
    mem_lock(h, 0);
    mem_h_set_type(h, mem_h_type(block));
    mem_h_set_flags(h, static_cast<uint16_t>(mem_h_flags(block) | TB_CHANGED));
    mem_h_set_prev(h, 0);
    mem_h_set_next(h, mem_h_next(block));
    return h;
}

void drop_tail(CUT &c) {
    if (!c.tail)
        return;
    mem_h_set_next(c.tail, 0);
    mem_h_free(c.tail);
    c.tail = 0;
}

// Finds the cut on the last page. false when the page's text cannot be cut:
// it begins inside a table's paragraphs, or its block is not whole.
bool find_cut(CUT &c) {
    c.page = last_page();
    PAGEREC *p = page_host(c.page);
    NEARPTR base = p ? p->page_frame : 0;
    c.entry = base ? frame_text_file(base) : 0;
    TSFLOW start = page_start_pos(c.page);
    CHPFILEDESC *d = chp_file_desc(c.entry);
    if (!d || !start.block)
        return true; // no text on the page: only the page goes
    if (CHPFILE *e = chp_file_host(c.entry))
        c.format = e->format;
    c.block = start.block;
    c.offset = start.offset;
    std::vector<uint8_t> t = block_bytes(c.block);
    if (para_is_indexed(c.block)) {
        const PARAINDEX *pi =
            t.size() >= PARAINDEX_BYTES ? reinterpret_cast<const PARAINDEX *>(t.data()) : nullptr;
        if (!pi)
            return false;
        c.mid_block = c.offset > pi->text_start;
        if (c.mid_block && pi->count != 0)
            return false; // a table is not cut between its cells
    } else {
        c.mid_block = c.offset > 0;
    }
    c.whole_file = !c.mid_block && c.block == d->first_block;
    if (!c.mid_block)
        return true;
    if (c.offset >= t.size() || t.back() != TXT_PARA_END)
        return false;
    c.keep = ends_line(t[c.offset - 1]) ? static_cast<uint16_t>(c.offset - 1) : c.offset;
    c.tail = tail_copy(c.block, t, c.offset);
    return c.tail != 0;
}

bool write_all(int handle, const void *bytes, uint32_t n) {
    uint32_t done = 0;
    return dos_write(handle, bytes, n, &done) == DOSERR_NONE && done == n;
}

// The header line and the page's text written into the file; false (and
// the file as it was) when any of it failed.
bool export_page(const char *path, CUT &c) {
    int h = file_open_checked(path, 0);
    if (h <= 0)
        return false;
    bool ok = true;
    char header[LMAPI_HEADER_BYTES] = {0};
    if (GETHEADER(header) && header[0])
        ok = write_all(h, header, static_cast<uint32_t>(strnlen(header, sizeof header))) &&
             write_all(h, "\r\n\r\n", 4);
    MEMHANDLE first = c.mid_block ? c.tail : c.block;
    if (ok && first) {
        // The filter's work buffer of 8,000 bytes.
        if (!chp_filters.import_begin()) {
            ok = false;
        } else {
            chp_filters.set_current(FLT_KIND_TEXT, c.format);
            ok = chp_filters.write(static_cast<int16_t>(h), first, "", "") != 0;
            chp_filters.import_end();
        }
    }
    if (!ok) {
        file_abandon_save(h);
        return false;
    }
    return file_close_checked(h) != 0;
}

bool in(const std::vector<MEMHANDLE> &gone, MEMHANDLE b) {
    for (MEMHANDLE g : gone)
        if (g == b)
            return true;
    return false;
}

// What still names a block that went (page starts, ends and footnote
// carry-over, frames' starts and ends) names none.
void forget_blocks(const std::vector<MEMHANDLE> &gone) {
    auto fix_frame = [&](NEARPTR fr) {
        if (FRAMEREC *f = frame_host(fr))
            if (in(gone, f->text))
                f->text = 0;
        if (FRAMEATTR *a = frame_attr(fr))
            if (in(gone, a->end_block))
                a->end_block = 0, a->text_end = 0, a->end_para = 0;
    };
    unsigned guard = 0;
    for (NEARPTR p = page_list; p && guard < CHAIN_GUARD; guard++) {
        PAGEREC *pr = page_host(p);
        if (!pr)
            break;
        fix_frame(pr->page_frame);
        unsigned frames = 0;
        for (NEARPTR fr = pr->frames; fr && frames < CHAIN_GUARD; frames++) {
            fix_frame(fr);
            FRAMEREC *f = frame_host(fr);
            fr = f ? f->next : 0;
        }
        if (PAGEDATA *d = page_data(p)) {
            if (in(gone, d->start_block))
                d->start_block = 0, d->start_offset = 0, d->start_para = 0;
            if (in(gone, d->end_block))
                d->end_block = 0, d->end_offset = 0, d->end_para = 0;
            if (in(gone, d->carry_block))
                d->carry_block = 0, d->carry_done = 0, d->carry_offset = 0;
        }
        p = pr->next;
    }
}

// The exported text leaves the chapter: the whole file, or the blocks from
// the cut on (the block cut in two keeps its text before the cut, closed by
// a paragraph end).
void release_text(CUT &c) {
    if (!c.block)
        return;
    sel_clear_all();
    chp_for_each_frame(
        [](NEARPTR f, void *ctx) {
            FRAMEREC *r = frame_host(f);
            if (r && chp_text_entry(r->file_entry) == *static_cast<NEARPTR *>(ctx)) {
                frame_free_lines(f);
                frame_mark_recompose(f);
            }
        },
        &c.entry);
    MEMHANDLE from = c.mid_block ? mem_h_next(c.block) : c.block;
    for (MEMHANDLE b = from; b && c.gone.size() < CHAIN_GUARD; b = mem_h_next(b))
        c.gone.push_back(b);
    if (c.whole_file) {
        chp_file_remove(c.entry);
        c.entry = 0;
    } else {
        if (c.mid_block) {
            uint16_t size = mem_h_size(c.block);
            mem_h_delete(c.block, c.keep, static_cast<uint16_t>(size - 1 - c.keep));
            mem_h_set_flags(c.block, static_cast<uint16_t>(mem_h_flags(c.block) | TB_CHANGED));
        }
        MEMHANDLE before = c.mid_block ? c.block : mem_h_prev(c.block);
        if (before)
            mem_h_set_next(before, 0);
        if (from) {
            mem_h_set_prev(from, 0);
            txt_free_chain(from);
        }
        if (CHPFILEDESC *d = chp_file_desc(c.entry)) {
            d->flow_block = d->first_block;
            d->flow_offset = 0;
            d->flow_para = 0;
        }
    }
    drop_tail(c);
    forget_blocks(c.gone);
    cp_resume_forget();
    df_chapter_changed = 1;
}

// The cut itself: 0 when the file cannot be written or the page's text
// cannot be cut (the chapter is then as it was).
int16_t cut_last_page(const char *path) {
    CUT c{};
    if (!find_cut(c)) {
        drop_tail(c);
        return 0;
    }
    if (!export_page(path, c)) {
        drop_tail(c);
        return 0;
    }
    release_text(c);
    chp_remove_page(c.page);
    api_format_all();
    int saved = api_save_chapter();
    api_show_first_page();
    return saved ? 1 : 0;
}

} // namespace

extern "C" int16_t GETCHAPTE(const char *path, int16_t percent, int16_t fill) {
    APIBUSY busy(1);
    if (percent < 0 || percent > 100 || api_count_pages() < 2 || !path || !path[0])
        return 0;
    api_format_all();
    if (percent == 0 || percent == 100)
        return cut_last_page(path);
    NEARPTR page = last_page();
    PAGEREC *p = page_host(page);
    NEARPTR base = p ? p->page_frame : 0;
    FRAMEREC *b = frame_host(base);
    LASTLINE line{};
    bool has_line = b && last_line(base, &line);
    // The share of the page the last line reaches: the page is cut when it
    // reaches the percentage.
    int32_t height = b ? b->h : 0;
    if (has_line && height > 0 && line.baseline * 100 >= static_cast<int32_t>(percent) * height)
        return cut_last_page(path);
    if (fill && has_line)
        fill_below(page, base, line);
    api_show_first_page();
    return 1;
}
