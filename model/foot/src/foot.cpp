// Footnotes: numbering the references of the page text, generating the
// footnote paragraphs, fitting them with the page text and writing edited
// footnote text back into its reference.
#include "foot/foot.h"

#include <cstring>
#include <vector>

#include "compose/compose.h"
#include "compose/driver.h"
#include "edit/frames.h"
#include "hdr/hdr.h"
#include "shell/lmmsg.h"
#include "typeset/linenode.h"

// Numbers the footnote references of a page, builds a label and a text paragraph for each note and
// searches for a frame height at which the notes set agree with the references left on the page.
// The page driver enters through the hooks at the end. After each composition foot_place_step
// counts the references, lets foot_fit_step judge the last pass, rebuilds the notes with
// foot_renumber_para and sets them with compose_frame, whose counts feed the next step. g_foot,
// g_walk and the link table carry this between the routines, and the links also lead
// foot_commit_edit from an edited paragraph back to its reference.
FOOTSTATE g_foot;

namespace {

// Entries stand in the order the note paragraphs were made. note_composition and foot_relink both
// depend on that order.
FOOTLINK g_links[FOOT_LINKS];
int g_link_count;
// The start value differs from a count of 0, so the first page composed also gets a reset.
uint32_t g_page_seen = 0xFFFFFFFFu; // the page composition the state belongs to
// Stays set after the shrinking ends, so that the final pass still uses the reduced height in
// g_foot.smallest.
int g_shrunk;                       // the frame was shrunk on this page
// the_frame reports a new frame just in the call that makes it, so the news is kept here until a
// step gets as far as composing the frame.
int g_fresh;                        // the frame was made for this page: its margins are new

// A new composition of a page frame starts from a fresh fitting state.
void begin_page(void) {
    // The composition count is compared, not the page, so the later steps of one composition keep
    // their bounds and round count.
    if (g_page_seen == g_drv.pages_composed)
        return;
    g_page_seen = g_drv.pages_composed;
    g_foot = FOOTSTATE{};
    g_shrunk = 0;
}

// How far a walk over blocks or a frame's lines may go.
const unsigned kWalkGuard = 65536u;

// Works on a copy, so a walk over the text can allocate blocks or call out without holding this
// one locked. A null handle, an empty block and a failed lock all give an empty vector.
std::vector<uint8_t> block_bytes(MEMHANDLE b) {
    std::vector<uint8_t> v;
    uint16_t n = b ? mem_h_size(b) : 0;
    uint8_t *p = n ? mem_lock(b, 1) : nullptr;
    if (p) {
        v.assign(p, p + n);
        mem_lock(b, 0);
    }
    return v;
}

// A new one-paragraph block with the tag, text and flags.
MEMHANDLE new_block(NEARPTR tag, const uint8_t *text, uint16_t n, uint16_t flags) {
    // A block that was allocated but cannot be locked is freed again, so the caller gets either a
    // filled block or 0.
    MEMHANDLE b = mem_h_alloc(tag, n);
    uint8_t *p = b ? mem_lock(b, 1) : nullptr;
    if (!p) {
        if (b)
            mem_h_free(b);
        return 0;
    }
    memcpy(p, text, n);
    mem_lock(b, 0);
    mem_h_set_flags(b, flags);
    return b;
}

// The end of the reference item at pos (past its 27), or -1.
int32_t item_end(const uint8_t *t, uint16_t len, uint16_t pos) {
    uint16_t L = 0;
    if (!foot_ref_at(t, len, pos, &L))
        return -1;
    // L is the stored length less the type byte, and the 1 puts that back: an item at 10 with 8
    // bytes of text ends at 10 + 26 + 8 + 1 = 45. If no closing byte stands just before that
    // place, txt_item_end decides.
    int32_t end = (int32_t)pos + FOOT_ITEM_EXTRA + L + 1;
    if (end <= len && t[end - 1] == TXT_ITEM_CLOSE)
        return end;
    return txt_item_end(t, len, pos);
}

// Calls fn(pos, text_length, attrs) for each reference of the text from
// start on; fn answers 0 to stop.
template <typename F> void for_each_ref(const uint8_t *t, uint16_t len, uint16_t start, F fn) {
    // The walk begins at offset 0 even when start lies further on, because an attribute record
    // before start is still in force there. fn gets the attributes as they stand at the reference.
    uint8_t state[ATTRREC_BYTES];
    memcpy(state, txt_neutral_attr, ATTRREC_BYTES);
    for (uint16_t pos = 0; pos < len;) {
        uint16_t next = len;
        int c = txt_step(t, len, pos, &next);
        if (c < 0)
            break;
        if (c == TXT_ATTR)
            memcpy(state, t + pos, ATTRREC_BYTES);
        uint16_t L = 0;
        if (c == TXT_ITEM && foot_ref_at(t, len, pos, &L)) {
            int32_t e = item_end(t, len, pos);
            // An item without an end stops the walk, since nothing behind it can be told apart
            // reliably.
            if (e < 0)
                break;
            if (pos >= start && !fn(pos, L, state))
                return;
            next = (uint16_t)e;
        }
        // A step that does not advance would loop for ever.
        if (next <= pos)
            break;
        pos = next;
    }
}

NEARPTR page_frame_of_page(NEARPTR page) {
    PAGEREC *p = page_host(page);
    return p ? p->page_frame : 0;
}

void add_link(MEMHANDLE para, MEMHANDLE ref_block, uint16_t ref_offset, uint16_t done) {
    // With a full table the paragraph still stands in the frame but has no entry, and foot_link_of
    // gives null for it.
    if (g_link_count < FOOT_LINKS)
        g_links[g_link_count++] = FOOTLINK{para, ref_block, ref_offset, done};
}

// Appends a block to the footnote frame's chain.
void chain_append(MEMHANDLE b) {
    FRAMEREC *f = frame_host(footnote_frame);
    if (!f)
        return;
    // foot_place_step calls foot_clear_frame before it numbers, which empties both the frame's
    // text and chain_last, so the first block appended after that starts the chain.
    if (!f->text || !g_foot.chain_last)
        f->text = b;
    else
        mem_h_link_after(g_foot.chain_last, b);
    g_foot.chain_last = b;
}

// The two paragraphs of a footnote; nothing is linked when a block cannot
// be had.
void make_paragraphs(const uint8_t *label, uint16_t label_n, const uint8_t *text, uint16_t text_n,
                     MEMHANDLE ref_block, uint16_t ref_offset, uint16_t done) {
    std::vector<uint8_t> num(label, label + label_n);
    num.push_back(TXT_PARA_END);
    std::vector<uint8_t> body;
    // A continued note holds just what is left: of 300 bytes with 120 placed earlier, 180 go into
    // this paragraph. When nothing is left, the body is the paragraph end alone.
    if (done < text_n)
        body.assign(text + done, text + text_n);
    body.push_back(TXT_PARA_END);
    MEMHANDLE a =
        new_block(foot_generated_tag(FOOT_TAG_NUMBER), num.data(), (uint16_t)num.size(), FOOT_NUMBER_FLAGS);
    MEMHANDLE b =
        a ? new_block(foot_generated_tag(FOOT_TAG_TEXT), body.data(), (uint16_t)body.size(), FOOT_TEXT_FLAGS)
          : 0;
    // Both blocks are made before either is linked, so a label never stands in the chain without
    // its text. note_composition counts on the label being the block right before the text
    // paragraph.
    if (!a || !b) {
        if (a)
            mem_h_free(a);
        return;
    }
    chain_append(a);
    chain_append(b);
    add_link(b, ref_block, ref_offset, done);
}

// Numbering of one walk: footnotes numbered so far and the stop.
struct WALK {
    int state;
    // Includes a note continued from the previous page, because g_foot.target counts that one too.
    int numbered;
    // Set once the page's numbering has been restarted; the walk itself goes on.
    int stop;
    MEMHANDLE cont_block; // the reference continued from the previous page
    uint16_t cont_offset, cont_done;
};
WALK g_walk;

// The column span of the page frame: top and bottom (inclusive).
int column_span(NEARPTR pf, int32_t *top, int32_t *bottom) {
    MDLRECT cols[FRAME_MAX_COLUMNS];
    // Without columns the outputs stay unwritten and the result is 0, so callers must test it
    // before they use the span.
    int n = frame_column_rects(pf, cols);
    if (n <= 0)
        return 0;
    *top = cols[0].y;
    *bottom = (int32_t)cols[0].y + cols[0].h - 1;
    for (int k = 1; k < n; k++) {
        if (cols[k].y < *top)
            *top = cols[k].y;
        if ((int32_t)cols[k].y + cols[k].h - 1 > *bottom)
            *bottom = (int32_t)cols[k].y + cols[k].h - 1;
    }
    return 1;
}

// Lowest bottom of the frame's composed lines; 0 without lines.
int32_t lines_depth(NEARPTR frame, MEMHANDLE last_para, int *last_lines) {
    FRAMEREC *f = frame_host(frame);
    int32_t d = 0;
    *last_lines = 0;
    FARPTR n = f ? f->lines : 0;
    for (unsigned guard = 0; n && guard < kWalkGuard; guard++) {
        LINEHDR *h = ts_line_hdr(n);
        if (!h)
            break;
        if ((h->kind & LN_KIND_MASK) == LN_LINE) {
            // The sign of depth is dropped before the descent is added. The result is a position
            // on the same scale as the frame's y, which compose_frame subtracts from it.
            int32_t b = (h->depth < 0 ? -h->depth : h->depth) + h->descent;
            if (b > d)
                d = b;
            // These lines tell compose_frame whether the last note runs over several lines and
            // could therefore be split between pages.
            if (h->para == last_para)
                (*last_lines)++;
        }
        n = h->next;
    }
    return d;
}

void remove_frame(NEARPTR page) {
    // Takes the frame off the page and frees its lines, but keeps the frame and its text;
    // foot_clear_frame deals with the text.
    if (frame_host(footnote_frame) && page_has_frame(page, footnote_frame)) {
        ts_free_frame_lines(footnote_frame);
        page_remove_frame(page, footnote_frame);
    }
}

// The footnote frame, made when the chapter has none yet; *fresh = 1 then.
NEARPTR the_frame(int *fresh) {
    *fresh = 0;
    if (!frame_host(footnote_frame)) {
        footnote_frame = pool_take_box();
        // When no box can be had the global goes back to 0, so later frame_host tests see that
        // there is no frame.
        if (!frame_host(footnote_frame)) {
            footnote_frame = 0;
            return 0;
        }
        frame_init_empty(footnote_frame);
        *fresh = 1;
    }
    return footnote_frame;
}

// Counts the text paragraphs the composition reached and finds where the
// footnote text stopped; the carry-over is the reference whose text goes on.
void note_composition(MEMHANDLE end_block, uint16_t end_offset) {
    // With no end block every linked note was set and nothing is carried. Otherwise the links are
    // counted up to the note where the setting stopped.
    g_foot.placed = 0;
    g_foot.carry_block = 0;
    g_foot.carry_done = g_foot.carry_offset = 0;
    for (int i = 0; i < g_link_count; i++) {
        const FOOTLINK &l = g_links[i];
        MEMHANDLE number = mem_h_prev(l.para);
        if (end_block && (end_block == l.para || end_block == number)) {
            // A stop inside the text counts the note as placed, while a stop in its label or at
            // offset 0 does not. In both cases the note is the one carried on.
            if (end_block == l.para && end_offset > 0)
                g_foot.placed++;
            g_foot.carry_block = l.ref_block;
            g_foot.carry_offset = l.ref_offset;
            // The count runs over all pages so far: 120 bytes placed earlier and a stop at offset
            // 80 here give 200.
            g_foot.carry_done = (uint16_t)(l.done + (end_block == l.para ? end_offset : 0));
            return;
        }
        g_foot.placed++;
    }
}

// Composes the footnote frame at the height with its bottom at bottom,
// then sizes it to what was set and places it there.
int compose_frame(NEARPTR page, NEARPTR pf, int32_t height, int32_t bottom, int fresh) {
    NEARPTR fn = footnote_frame;
    // This must come first, because it sets the frame to the page frame's whole rectangle; the
    // height and position below replace that.
    foot_frame_geometry(0, fresh, page, pf, fn, g_drv.left);
    FRAMEREC *f = frame_host(fn);
    f->h = (int16_t)(height > 0 ? height : 1);
    // The bottom is inclusive: height 200 on bottom 999 puts the top at 800, and the frame covers
    // 800 to 999.
    f->y = (int16_t)(bottom - f->h + 1);
    f->saved_y = f->y;
    frame_recalc_columns(fn);
    frame_reset_columns(fn);
    hdr_compose_generated(page, fn);
    f = frame_host(fn);
    // No line fitted at this height. The caller then takes the frame off and carries the notes on.
    if (!f->lines)
        return 0;
    MEMHANDLE last = g_link_count ? g_links[g_link_count - 1].para : 0;
    int last_lines = 0;
    int32_t depth = lines_depth(fn, last, &last_lines);
    g_foot.last_multiline = last_lines > 1;
    FRAMEATTR *a = frame_attr(fn);
    const MARGCOLS &m = a->margcols[frame_right_side ? 1 : 0];
    TAGREC *tag = tagrec_host(f->text ? mem_h_type(f->text) : 0);
    int32_t diff = tag ? (int32_t)tag->line_spacing - (int32_t)g_ts.tag.line_spacing : 0;
    if (diff < 0)
        diff = -diff;
    // Text height, bottom margin, an eighth of the difference in line spacing, and 1. With y 800,
    // depth 900, margin 30 and a difference of 40 that is 100 + 30 + 5 + 1 = 136. The result is
    // held between 1 and the height offered, so the frame never grows past what the caller
    // allowed.
    int32_t used = depth - f->y + m.bottom + diff / 8 + 1;
    if (used > height)
        used = height;
    if (used < 1)
        used = 1;
    // The frame as high as its text, at the bottom of the columns; its
    // text is set again there, so that what it shows is what was counted.
    f->h = (int16_t)used;
    f->y = (int16_t)(bottom - used + 1);
    f->saved_y = f->y;
    frame_recalc_columns(fn);
    frame_reset_columns(fn);
    hdr_compose_generated(page, fn);
    // The counts are taken after the second setting, since that is the one which stays on the
    // page.
    note_composition(g_drv.end.block, g_drv.end.offset);
    g_foot.height = used;
    if (!page_has_frame(page, fn))
        page_add_frame(page, fn);
    return 1;
}

// Whether (block, offset) lies at or after (from_block, from_offset) in the
// text chain.
int at_or_after(MEMHANDLE block, uint16_t offset, MEMHANDLE from_block, uint16_t from_offset) {
    // In the same block the offsets decide. Otherwise the chain is followed forward from the
    // starting block, and a block that is not met counts as lying before it.
    if (block == from_block)
        return offset >= from_offset;
    MEMHANDLE b = from_block;
    for (unsigned guard = 0; b && guard < kWalkGuard; guard++) {
        b = txt_next_block(b);
        if (b == block)
            return 1;
    }
    return 0;
}

// The notes of the references after those set on this page go to the
// next page: the first of them is carried (nothing of it placed yet).
void carry_next_reference(MEMHANDLE sblock, uint16_t soffset) {
    MEMHANDLE nb = 0;
    uint16_t no = 0;
    // g_foot.target is the number of references skipped, so it must already hold the notes this
    // page sets. When no further reference exists the carry fields stay as they are.
    if (foot_find_nth(sblock, soffset, &nb, &no)) {
        g_foot.carry_block = nb;
        g_foot.carry_offset = no;
        g_foot.carry_done = 0;
    }
}

} // namespace

FOOTLINK *foot_link_of(MEMHANDLE para) {
    // The pointer leads into the link table, whose entries are reused after foot_clear_frame, so
    // it should not be kept across a fitting step.
    for (int i = 0; i < g_link_count && para; i++)
        if (g_links[i].para == para)
            return &g_links[i];
    return nullptr;
}

// ---- Settings ----

uint16_t foot_flags(void) {
    return chapter_set.foot_words[0];
}

void foot_template(char *prefix, char *suffix) {
    // The extra zeroed byte ends the string even when the setting fills all three characters.
    char t[FOOT_TEMPLATE_CHARS + 1] = {};
    memcpy(t, chapter_set.foot_texts[0], FOOT_TEMPLATE_CHARS);
    prefix[0] = suffix[0] = 0;
    char *at = strchr(t, FOOT_PLACEHOLDER);
    if (!t[0])
        return;
    // Without a placeholder the whole template goes in front of the number. With one it is split
    // there, so (#) gives an opening and a closing bracket.
    if (!at) {
        strcpy(prefix, t);
        return;
    }
    memcpy(prefix, t, (size_t)(at - t));
    prefix[at - t] = 0;
    strcpy(suffix, at + 1);
}

void foot_number_text(int n, uint8_t out[FOOT_MARK_CHARS]) {
    memset(out, 0, FOOT_MARK_CHARS);
    if (foot_flags() & FOOTS_MARKS) {
        // Entry 0 of the texts is the number template, so the marks start at 1. They repeat after
        // eight: note 9 gives 1 + 8 % 8 = 1, the first mark again.
        const char *mark = chapter_set.foot_texts[1 + ((n > 0 ? n - 1 : 0) % FOOT_MARKS)];
        int k = 0;
        for (int i = 0; i < FOOT_MARK_CHARS && mark[i]; i++) {
            uint8_t c = (uint8_t)mark[i];
            // Bytes in this range have a meaning of their own in the text, so a mark must not
            // bring them into the item.
            if (c < TXT_ATTR || c > TXT_ITEM_CLOSE)
                out[k++] = c;
        }
        return;
    }
    uint8_t buf[16];
    HDROUT o = hdr_out(buf, sizeof buf);
    num_format(NUM_ARABIC, n, &o);
    size_t k = (size_t)(o.p - buf);
    // A four-digit number fills the field and leaves no ending zero, so out must be read by its
    // length and not as a string.
    memcpy(out, buf, k < FOOT_MARK_CHARS ? k : FOOT_MARK_CHARS);
}

// ---- The reference item ----

int foot_ref_at(const uint8_t *text, uint16_t len, uint16_t pos, uint16_t *text_length) {
    int32_t L = txt_item_length(text, len, pos);
    // The length is tested first, so the type byte is read just for a real item. The stored length
    // counts that type byte, hence the L - 1 below.
    if (L < 1 || text[pos + 3] != ITEM_FOOTREF)
        return 0;
    if (text_length)
        *text_length = (uint16_t)(L - 1);
    return 1;
}

int foot_insert_ref(void) {
    TEXTSEL &s = g_model.text_sel;
    if (s.block != s.end_block || s.start != s.end)
        return 0; // a range, not a caret
    NEARPTR pf = page_frame_of_page(cur_page);
    if (!s.block || !pf || s.frame != pf || para_is_indexed(s.block)) {
        alert_msg(1, MSG_FOOT_NOT_HERE);
        return 0;
    }
    const char *words = msg_text(MSG_FOOT_NEW_TEXT);
    if (!words[0])
        words = "Footnote"; // without a message file
    size_t n = strlen(words);
    if (n > 200)
        n = 200;
    std::vector<uint8_t> item;
    // The type byte is counted in L: the 8 letters of Footnote give L = 9 and an item of 9 + 26 =
    // 35 bytes.
    uint16_t L = (uint16_t)(n + 1);
    item.push_back(TXT_ITEM);
    item.push_back((uint8_t)(L & 0xFF));
    item.push_back((uint8_t)(L >> 8));
    item.push_back(ITEM_FOOTREF);
    for (size_t i = 0; i < n; i++) {
        uint8_t c = (uint8_t)words[i];
        // Special bytes become blanks here and are not dropped, because L has already been worked
        // out from n.
        item.push_back(c >= TXT_ATTR && c <= TXT_ITEM_CLOSE ? ' ' : c);
    }
    item.insert(item.end(), FOOT_TRAILER_BYTES, 0);
    item.push_back(TXT_ITEM_CLOSE);
    if (!mem_h_insert(s.block, s.start, item.data(), (uint16_t)item.size()))
        return 0;
    // The walks skip blocks without TB_FOOTREFS, so a reference in an unflagged block would not be
    // counted or numbered.
    mem_h_set_flags(s.block, (uint16_t)(mem_h_flags(s.block) | TB_FOOTREFS | TB_CHANGED));
    // The caret moves behind the whole item, so that typing goes on after the reference and not in
    // front of it.
    s.start = s.end = (uint16_t)(s.start + item.size());
    chp_mark_changed(pf);
    frame_mark_recompose(pf);
    return 1;
}

// ---- Numbering ----

int foot_renumber_para(NEARPTR page_frame, MEMHANDLE block, uint16_t start, uint16_t end) {
    int on = (chapter_flags & CHF_FOOTNOTES) != 0;
    uint16_t flags = foot_flags();
    char prefix[FOOT_TEMPLATE_CHARS + 1], suffix[FOOT_TEMPLATE_CHARS + 1];
    foot_template(prefix, suffix);
    // References are read from a copy, and new trailers are gathered in writes and put into the
    // block at the end. A trailer has a fixed size, so no offset shifts.
    std::vector<uint8_t> t = block_bytes(block);
    uint16_t len = (uint16_t)t.size();
    PAGEDATA *d = page_data(cur_page);
    (void)page_frame;
    int unchanged = 1;
    std::vector<std::pair<uint16_t, std::vector<uint8_t>>> writes;
    for_each_ref(t.data(), len, start, [&](uint16_t pos, uint16_t L, const uint8_t *attrs) {
        // In the final and the first pass the end of the page text bounds the numbering. The
        // passes between are bounded by g_foot.target and may run past that end.
        int state = g_walk.state;
        if ((state == FOOT_DONE || state == FOOT_FIRST) && pos >= end)
            return 0;
        // The reference whose text began overleaf; one carried whole is
        // numbered here like the others.
        int continued = block == g_walk.cont_block && pos == g_walk.cont_offset && g_walk.cont_done;
        // The zeroing waits for the first note that starts on this page, so that one becomes
        // number 1 and a continued note before it has no effect.
        if ((flags & FOOTS_RESTART) && d && !continued && !g_walk.stop) {
            g_walk.stop = 1; // once per walk
            d->foot_start = 0;
            d->foot_count = 0;
        }
        uint8_t trailer[FOOT_TRAILER_BYTES] = {};
        if (on) {
            // The base is the last number given: a start of 4 with 2 notes counted gives 6, and
            // this note becomes 7.
            int n = d ? foot_number_base(d) + 1 : 1;
            uint8_t number[FOOT_MARK_CHARS];
            foot_number_text(n, number);
            // The trailer opens with the attributes in force at the reference. Their style word,
            // bytes 3 and 4 with the low byte first, is replaced to set the position of the
            // number, and the unchanged copy after the number restores the text that follows.
            memcpy(trailer, attrs, ATTRREC_BYTES);
            uint16_t mark = (flags & FOOTS_SUPER) ? FOOT_SUPERSCRIPT
                            : (flags & FOOTS_SUB) ? FOOT_SUBSCRIPT
                                                  : FOOT_ON_LINE;
            trailer[3] = (uint8_t)(mark & 0xFF);
            trailer[4] = (uint8_t)(mark >> 8);
            memcpy(trailer + ATTRREC_BYTES, number, FOOT_MARK_CHARS);
            memcpy(trailer + ATTRREC_BYTES + FOOT_MARK_CHARS, attrs, ATTRREC_BYTES);
            std::vector<uint8_t> label(prefix, prefix + strlen(prefix));
            if (continued)
                label.clear(); // the rest of a footnote begun overleaf
            else {
                for (uint8_t c : number)
                    if (c)
                        label.push_back(c);
                label.insert(label.end(), suffix, suffix + strlen(suffix));
            }
            // The note's text begins 4 bytes into the item, behind the opening byte, the two
            // length bytes and the type.
            make_paragraphs(label.data(), (uint16_t)label.size(), t.data() + pos + 4, L, block, pos,
                            continued ? g_walk.cont_done : 0);
        }
        // Only a trailer that differs is written. The result reaches g_foot.changed, and there a
        // rewritten number keeps a pass with the remembered height from being accepted.
        if (memcmp(t.data() + pos + 3 + L + 1, trailer, FOOT_TRAILER_BYTES) != 0) {
            writes.push_back(
                {(uint16_t)(pos + 4 + L), std::vector<uint8_t>(trailer, trailer + FOOT_TRAILER_BYTES)});
            unchanged = 0;
        }
        // A continued note was counted on the page where it began, so counting it again would
        // leave a gap in the numbers. It still counts towards the target.
        if (!continued && d)
            foot_count_inc(d);
        g_walk.numbered++;
        return state == FOOT_FIRST || g_walk.numbered < g_foot.target ? 1 : 0;
    });
    if (!writes.empty()) {
        uint8_t *p = mem_lock(block, 1);
        if (p) {
            for (auto &w : writes)
                if (w.first + FOOT_TRAILER_BYTES <= mem_h_size(block))
                    memcpy(p + w.first, w.second.data(), FOOT_TRAILER_BYTES);
            mem_lock(block, 0);
        }
        mem_h_set_flags(block, (uint16_t)(mem_h_flags(block) | TB_CHANGED));
    }
    return unchanged;
}

int foot_count_refs(MEMHANDLE block, uint16_t offset, MEMHANDLE end_block, uint16_t end_offset) {
    // Without an end block the count runs to the end of the chain. A reference standing exactly at
    // end_offset is left out, as it belongs to the text after the page.
    int count = 0;
    MEMHANDLE b = block;
    for (unsigned guard = 0; b && guard < kWalkGuard; guard++) {
        if (mem_h_flags(b) & TB_FOOTREFS) {
            std::vector<uint8_t> t = block_bytes(b);
            uint16_t from = b == block ? offset : 0;
            for_each_ref(t.data(), (uint16_t)t.size(), from, [&](uint16_t pos, uint16_t, const uint8_t *) {
                if (b == end_block && pos >= end_offset)
                    return 0;
                count++;
                return 1;
            });
        }
        if (b == end_block)
            break;
        b = txt_next_block(b);
    }
    return count;
}

int foot_find_nth(MEMHANDLE block, uint16_t offset, MEMHANDLE *out_block, uint16_t *out_offset) {
    int seen = 0, found = 0;
    *out_block = 0;
    *out_offset = 0;
    MEMHANDLE b = block;
    for (unsigned guard = 0; b && guard < kWalkGuard && !found; guard++) {
        if (mem_h_flags(b) & TB_FOOTREFS) {
            std::vector<uint8_t> t = block_bytes(b);
            for_each_ref(t.data(), (uint16_t)t.size(), b == block ? offset : 0,
                         [&](uint16_t pos, uint16_t, const uint8_t *) {
                             // With a target of 3 the first three references are passed over and
                             // the fourth is given; a target of 0 gives the first one found.
                             if (seen++ < g_foot.target)
                                 return 1;
                             *out_block = b;
                             *out_offset = pos;
                             found = 1;
                             return 0;
                         });
        }
        b = txt_next_block(b);
    }
    return found;
}

uint16_t foot_next_number(NEARPTR page) {
    // Holds the last number used, not the next one. After pages with start 0 and 3 notes, then
    // start 3 and 2 notes, the result is 5 and the next note becomes 6. Pages without data are
    // passed over.
    int32_t best = chapter_set.foot_words[1];
    PAGEREC *p = page_host(page);
    NEARPTR q = p ? p->prev : 0;
    for (unsigned guard = 0; q && guard < kWalkGuard; guard++) {
        PAGEDATA *d = page_data(q);
        if (d && (int32_t)foot_number_base(d) > best)
            best = foot_number_base(d);
        q = page_host(q)->prev;
    }
    return (uint16_t)best;
}

void foot_count_inc(PAGEDATA *d) {
    d->foot_count = (uint16_t)(d->foot_count + 1);
}

uint16_t foot_number_base(const PAGEDATA *d) {
    return (uint16_t)(d->foot_start + d->foot_count);
}

// ---- Tags ----

NEARPTR foot_generated_tag(int n) {
    NEARPTR tag = hdr_generated_tag(1, n, n);
    if (n == FOOT_TAG_NUMBER) {
        // The number paragraph never spaces its lines wider than the text.
        NEARPTR text = hdr_generated_tag(1, FOOT_TAG_TEXT, FOOT_TAG_TEXT);
        TAGREC *a = tagrec_host(tag), *b = tagrec_host(text);
        // The spacing is lowered in a copy that is then stored back under the same tag; if no copy
        // can be had the tag stays as it is.
        if (a && b && b->line_spacing < a->line_spacing) {
            TAGREC *copy = ptag_copy(tag);
            if (copy) {
                copy->line_spacing = b->line_spacing;
                ptag_store(tag, copy);
            }
        }
    }
    return tag;
}

// ---- Frame ----

void foot_frame_geometry(int, int fresh, NEARPTR, NEARPTR page_frame, NEARPTR frame, int) {
    FRAMEREC *f = frame_host(frame);
    FRAMEREC *pf = frame_host(page_frame);
    FRAMEATTR *a = frame_attr(frame), *pa = frame_attr(page_frame);
    if (!f || !pf || !a || !pa)
        return;
    for (int side = 0; side < 2; side++) {
        // The frame's own top and bottom margins are saved first, because the assignment below
        // overwrites the whole margin record. A fresh frame has none worth keeping and gets the
        // default.
        uint16_t top = a->margcols[side].top, bottom = a->margcols[side].bottom;
        a->margcols[side] = pa->margcols[side];
        if (fresh) {
            a->margcols[side].top = FOOT_NEW_FRAME_MARGIN;
            a->margcols[side].bottom = FOOT_NEW_FRAME_MARGIN;
        } else {
            a->margcols[side].top = top;
            a->margcols[side].bottom = bottom;
        }
    }
    a->columns = pa->columns;
    a->caption_def = 0;
    f = frame_host(frame);
    pf = frame_host(page_frame);
    // Height and position are just starting values here: compose_frame and foot_size_frame put
    // their own height and y in place afterwards.
    f->x = pf->x;
    f->w = pf->w;
    f->y = pf->y;
    f->h = pf->h;
    f->saved_y = f->y;
    f->file_entry = 0;
    f->kind = FK_HEADER_FOOTER;
    f->flags = FF_REPEAT_LEFT | FF_REPEAT_RIGHT;
}

void foot_clear_frame(void) {
    FRAMEREC *f = frame_host(footnote_frame);
    if (f) {
        ts_free_frame_lines(footnote_frame);
        f = frame_host(footnote_frame);
        // The chain is taken out of the frame, its start positions and the text selection before
        // it is freed, so none of them is left pointing at freed blocks.
        MEMHANDLE first = f->text;
        f->text = 0;
        if (FRAMEATTR *a = frame_attr(footnote_frame)) {
            a->text_start = 0;
            a->start_para = 0;
        }
        if (g_model.text_sel.frame == footnote_frame)
            g_model.text_sel.block = g_model.text_sel.end_block = 0;
        txt_free_chain(first);
    }
    // The tail and the links name the blocks just freed, so they must go with the text.
    g_foot.chain_last = 0;
    g_link_count = 0;
}

void foot_size_frame(NEARPTR page, NEARPTR page_frame, uint16_t height) {
    int fresh = 0;
    // A height of 0 means the page had no footnote frame when it was last composed, and then
    // nothing is placed in advance.
    if (!height || !the_frame(&fresh))
        return;
    int32_t top, bottom;
    frame_reset_columns(page_frame);
    if (!column_span(page_frame, &top, &bottom))
        return;
    foot_frame_geometry(1, fresh, page, page_frame, footnote_frame, g_drv.left);
    FRAMEREC *f = frame_host(footnote_frame);
    f->h = (int16_t)height;
    f->y = (int16_t)(bottom - height + 1);
    f->saved_y = f->y;
    frame_recalc_columns(footnote_frame);
    if (!page_has_frame(page, footnote_frame))
        page_add_frame(page, footnote_frame);
    frame_reset_columns(page_frame);
    // Set last, when the frame really is in place. It makes the next first pass test this height
    // in one go before any search begins.
    g_foot.remembered = 1;
}

int foot_pending(NEARPTR page_frame) {
    // A frame still standing needs a step even when no reference is left, because that step takes
    // it off the page.
    if (frame_host(footnote_frame) && page_has_frame(cur_page, footnote_frame))
        return 1;
    TSFLOW s = frame_start_pos(page_frame);
    return foot_count_refs(s.block, s.offset, g_drv.end.block, g_drv.end.offset) > 0 ||
           (g_drv.end.block == 0 && s.block && foot_count_refs(s.block, s.offset, 0, 0) > 0);
}

// ---- The fitting loop ----

int foot_fit_step(int state, MEMHANDLE, uint16_t) {
    // P is the number of notes the last pass set, W the number of references the page text kept
    // beside that frame. They work against each other: a higher frame leaves less text and so
    // fewer references.
    int P = g_foot.placed, W = g_foot.wanted;
    // Shrinking is left out, because it starts from a split note and ends by its own test below.
    if (P == W && state != FOOT_SHRINK) {
        g_foot.target = P; // the notes of every reference on the page
        if (g_foot.carry_block) {
            g_foot.target = P;
            return FOOT_DECIDED;
        }
        // The target of 0 sends the step that called this into its branch for pages without
        // footnotes.
        if (W == 0 && frame_host(footnote_frame) && page_has_frame(cur_page, footnote_frame)) {
            g_foot.target = 0;
            return FOOT_NONE;
        }
        return FOOT_DONE;
    }
    // Too many notes lower the upper bound, too few raise the lower one. Say 5 are wanted and the
    // page then keeps 3: the bounds 0 and 5 give (5 + 0 + 1) / 2 = 3. If 3 notes leave 4
    // references, lower becomes 3 and the next try is (5 + 3 + 1) / 2 = 4.
    if (state == FOOT_BISECT && g_foot.upper - g_foot.lower > 1) {
        if (P > W)
            g_foot.upper = g_foot.lower < P ? P : g_foot.target;
        else if (g_foot.target == g_foot.upper)
            g_foot.upper = g_foot.lower = P;
        else
            g_foot.lower = g_foot.target;
        // Rounding up means that bounds one apart try the upper count, and the pass after that
        // goes on to the decision below.
        g_foot.target = (g_foot.upper + g_foot.lower + 1) / 2;
        return FOOT_BISECT;
    }
    if (state == FOOT_BISECT) {
        // A single one-line note has pushed its own reference off the page. It cannot be split, so
        // the page takes no notes and the reference moves on together with its note.
        if (P - W == 1 && W == 0 && !g_foot.last_multiline) {
            g_foot.target = 0;
            return FOOT_DECIDED;
        }
        // The last note can be split or several are too many, so the upper count is kept and the
        // frame is made smaller until the references come back. The lower count is the way out if
        // that fails.
        if (P - W > 1 || g_foot.last_multiline) {
            g_foot.target = g_foot.upper;
            g_foot.fallback = g_foot.lower;
            return FOOT_SPLIT;
        }
        g_foot.target = P < W ? P : W;
        return FOOT_DECIDED;
    }
    if (state == FOOT_SHRINK) {
        if (W >= g_foot.target)
            return FOOT_DECIDED; // the page holds the references of the notes set
        // Goes on while the target notes are still placed and enough height is left. From 400 with
        // a step of 20 the heights are 380, 340 and 260; the step is then 160, 260 is not more
        // than 320, and the fallback count is taken.
        if (P >= g_foot.target && g_foot.smallest > 2 * g_foot.step) {
            // One spacing step, then twice as much each round, so that
            // the loop ends within its bound however far it must go.
            g_foot.smallest -= g_foot.step;
            g_foot.step *= 2;
            return FOOT_SHRINK;
        }
        g_foot.target = g_foot.fallback;
        return FOOT_DECIDED;
    }
    return state;
}

int foot_place_step(int state, NEARPTR page, NEARPTR pf, MEMHANDLE end_block, uint16_t end_offset) {
    int on = (chapter_flags & CHF_FOOTNOTES) != 0;
    PAGEDATA *d = page_data(page);
    begin_page();
    // begin_page has set the count to 0 for a new composition, so 1 marks its first step. Nothing
    // has been placed then, and foot_fit_step would have no counts to judge.
    g_foot.rounds++;
    // 1. The states that end or start over.
    bool fresh_start = state == FOOT_FIRST && g_foot.rounds == 1;
    if (state == FOOT_DECIDED)
        state = FOOT_DONE;
    else if (state == FOOT_RETRY) {
        // The remembered height did not do: a first pass of its own.
        int rounds = g_foot.rounds;
        // Everything learned at the remembered height is dropped, including the remembered flag,
        // so the next pass gets the full column height. The round count survives, so that the
        // limit still covers the whole page.
        g_foot = FOOTSTATE{};
        g_foot.rounds = rounds;
        g_shrunk = 0;
        state = FOOT_FIRST;
        fresh_start = true;
    } else if (state == FOOT_FINISHED) {
        g_foot.rounds = 0;
        return FOOT_DONE;
    }
    // 2. Where the page's footnotes begin.
    TSFLOW pstart = frame_start_pos(pf);
    // Starting at such a carried reference would pass over references that stand before it on this
    // page. Without the carry the count starts at the top of the page and meets it in its turn.
    if (g_drv.carry_block && !g_drv.carry_done &&
        at_or_after(g_drv.carry_block, g_drv.carry_offset, pstart.block, pstart.offset)) {
        // A note carried whole whose reference is on this page anyway.
        g_drv.carry_block = g_drv.carry_offset = 0;
    }
    MEMHANDLE sblock = g_drv.carry_block ? g_drv.carry_block : pstart.block;
    uint16_t soffset = g_drv.carry_block ? g_drv.carry_offset : pstart.offset;
    // 3. The decision.
    if (on) {
        // A continued note is counted as wanted as well, because the walk starts at its reference
        // on the earlier page.
        g_foot.wanted = foot_count_refs(sblock, soffset, end_block, end_block ? end_offset : 0);
        if (state != FOOT_DONE && state != FOOT_NONE) {
            if (g_foot.rounds > FOOT_MAX_ROUNDS) {
                // Taken as decided: what is set stays.
                g_foot.target = g_foot.placed < g_foot.wanted ? g_foot.placed : g_foot.wanted;
                state = FOOT_DECIDED;
            } else if (!fresh_start) {
                state = foot_fit_step(state, sblock, soffset);
            } else if (g_foot.wanted == 0) {
                g_foot.target = 0;
                state = FOOT_NONE; // only a frame left from before
            }
        }
        if (state == FOOT_DECIDED)
            state = FOOT_DONE; // the final pass is this one
    }
    // 4. A fresh frame text and numbering for the page.
    remove_frame(page);
    if (!g_foot.remembered)
        frame_reset_columns(pf);
    if (d) {
        // Start and count are set anew in each step, so the notes numbered in earlier rounds are
        // not added up again.
        d->foot_start = foot_next_number(page);
        d->foot_count = 0;
    }
    // Must come before the numbering, which appends new paragraphs to the frame's chain and new
    // entries to the link table.
    foot_clear_frame();
    int fresh = 0;
    if (on)
        the_frame(&fresh);
    g_fresh |= fresh;
    // 5. Numbering.
    g_walk = WALK{};
    g_walk.state = state;
    g_walk.cont_block = g_drv.carry_block;
    g_walk.cont_offset = g_drv.carry_offset;
    g_walk.cont_done = g_drv.carry_done;
    if (state == FOOT_FIRST)
        g_foot.target = g_foot.wanted;
    g_foot.changed = 0;
    // With footnotes off the walk still runs, in order to turn trailers back to zeros.
    if ((on && g_foot.target > 0) || !on) {
        MEMHANDLE b = sblock;
        for (unsigned guard = 0; b && guard < kWalkGuard; guard++) {
            if (mem_h_flags(b) & TB_FOOTREFS) {
                uint16_t from = b == sblock ? soffset : 0;
                // Other states number up to the target even past the end of the page text, since
                // the references they need may have been pushed out by the last, higher frame.
                uint16_t to =
                    b == end_block && (state == FOOT_DONE || state == FOOT_FIRST) ? end_offset : 0xFFFF;
                if (!foot_renumber_para(pf, b, from, to))
                    g_foot.changed = 1;
            }
            if (on && state != FOOT_FIRST && g_walk.numbered >= g_foot.target)
                break;
            // The first and the final pass number only what the page
            // frame holds.
            if (b == end_block && (state == FOOT_FIRST || state == FOOT_DONE || !on))
                break;
            b = txt_next_block(b);
        }
    }
    if (state == FOOT_DONE)
        g_foot.target = g_walk.numbered; // the notes this page sets
    // 6. Footnotes off.
    if (!on) {
        remove_frame(page);
        frame_reset_columns(pf);
        if (d) {
            // The next page must not continue a note, and no height may be remembered, once
            // footnotes are off.
            d->carry_block = d->carry_done = d->carry_offset = d->foot_height = 0;
        }
        g_foot.rounds = 0;
        return FOOT_DONE;
    }
    // 7. No footnotes on this page.
    if ((state == FOOT_DONE || state == FOOT_NONE) && g_foot.target == 0) {
        // With a target of 0 the first reference from here on is carried, however far ahead it
        // stands. When a later page finds it in its own text, the test in part 2 drops the carry.
        g_foot.carry_block = 0;
        g_foot.carry_done = g_foot.carry_offset = 0;
        carry_next_reference(sblock, soffset);
        g_foot.height = 0;
        // The page text was composed beside a frame that is now gone, so the driver gets one more
        // round before the page ends.
        state = FOOT_FINISHED;
    } else {
        // 8. The frame set and sized.
        if (state == FOOT_FIRST) {
            // The first pass tries all wanted notes, which makes that number the upper bound of
            // the search.
            g_foot.lower = 0;
            g_foot.upper = g_foot.target = g_foot.wanted;
        }
        fresh = g_fresh;
        g_fresh = 0;
        int32_t top = 0, bottom = 0;
        if (!frame_host(footnote_frame) || !column_span(pf, &top, &bottom)) {
            g_foot.rounds = 0;
            return FOOT_DONE;
        }
        int32_t avail = bottom - top + 1;
        if (g_foot.remembered && state == FOOT_FIRST && d && d->foot_height)
            avail = d->foot_height;
        if (!g_foot.smallest || avail < g_foot.smallest)
            g_foot.smallest = avail;
        if (state == FOOT_SHRINK)
            g_shrunk = 1;
        // The search offers the notes the whole column height and lets compose_frame cut it down
        // to what they use. Just the shrinking passes, and a final pass after them, are held to
        // the reduced height.
        int32_t height = g_shrunk && (state == FOOT_SHRINK || state == FOOT_DONE) ? g_foot.smallest : avail;
        if (!compose_frame(page, pf, height, bottom, fresh)) {
            // Nothing fitted: the footnote text goes on overleaf whole.
            g_foot.carry_block = g_link_count ? g_links[0].ref_block : 0;
            g_foot.carry_offset = g_link_count ? g_links[0].ref_offset : 0;
            // A note already begun on an earlier page keeps its count of bytes placed, so its
            // continuation is not set from the start again.
            g_foot.carry_done = g_link_count ? g_links[0].done : 0;
            remove_frame(page);
            frame_reset_columns(pf);
            g_foot.height = 0;
            state = FOOT_FINISHED;
        } else {
            // A note split here takes precedence over the next reference, since its text has to go
            // on first.
            if (state == FOOT_DONE && !g_foot.carry_block)
                carry_next_reference(sblock, soffset);
            if (g_foot.remembered && state == FOOT_FIRST) {
                // A changed number also rules the pass out, because the page text was composed
                // with the old one.
                if (g_foot.placed == g_foot.wanted && !g_foot.carry_block && !g_foot.changed)
                    state = FOOT_DONE;
                else
                    state = FOOT_RETRY;
            }
            frame_reset_columns(pf);
            if (state == FOOT_FIRST) {
                TAGREC *t = tagrec_host(foot_generated_tag(FOOT_TAG_TEXT));
                g_foot.step = t ? t->line_spacing / 8 : 0;
                if (g_foot.step < 1)
                    g_foot.step = 1; // a step of nothing would never end
                state = FOOT_BISECT;
            } else if (state == FOOT_SPLIT) {
                // Shrinking starts from the height the notes took.
                if (g_foot.height < g_foot.smallest)
                    g_foot.smallest = g_foot.height;
                state = FOOT_SHRINK;
            }
        }
    }
    // 9. What the page keeps for its next composition and the next page.
    if (state == FOOT_DONE || state == FOOT_FINISHED) {
        if (d) {
            // The next page begins with this carry, and the height is what a later composition of
            // this page tries first.
            d->carry_block = g_foot.carry_block;
            d->carry_done = g_foot.carry_done;
            d->carry_offset = g_foot.carry_offset;
            d->foot_height = (uint16_t)g_foot.height;
        }
        if (state == FOOT_DONE)
            g_foot.rounds = 0;
    }
    return state;
}

// ---- Editing ----

namespace {

// Where the reference of a footnote paragraph whose previous text is prev
// stands: at the back-link when its item holds that text, else the
// reference in the block whose text is prev. 1 when found.
int find_reference(const FOOTLINK &l, const std::vector<uint8_t> &prev, uint16_t *offset) {
    std::vector<uint8_t> t = block_bytes(l.ref_block);
    uint16_t len = (uint16_t)t.size();
    auto matches = [&](uint16_t pos, uint16_t L) {
        // The paragraph holds just the part after done, so the lengths are compared with done
        // added: a text of 200 bytes with 120 placed earlier matches a paragraph of 80.
        return L == prev.size() + l.done &&
               memcmp(t.data() + pos + 4 + l.done, prev.data(), prev.size()) == 0;
    };
    uint16_t L = 0;
    // The back-link is tried first because two notes may have the same text; the search below
    // would settle for the first match.
    if (l.ref_offset < len && foot_ref_at(t.data(), len, l.ref_offset, &L) && matches(l.ref_offset, L)) {
        *offset = l.ref_offset;
        return 1;
    }
    int found = 0;
    for_each_ref(t.data(), len, 0, [&](uint16_t pos, uint16_t n, const uint8_t *) {
        if (matches(pos, n)) {
            *offset = pos;
            found = 1;
            return 0;
        }
        return 1;
    });
    return found;
}

} // namespace

int foot_commit_edit(int flag) {
    MEMHANDLE para = g_mem_footnote_text;
    // Cleared before any early return, so one edit is handled once.
    g_mem_footnote_text = 0;
    if (!para)
        return flag;
    MEMHANDLE prev_block = 0;
    for (int i = 0; i < 4 && !prev_block; i++) {
        MEMHANDLE key = 0;
        MEMHANDLE kept = mem_kept_handle(i, &key);
        if (kept && key == para)
            prev_block = kept;
    }
    FOOTLINK *l = foot_link_of(para);
    if (!prev_block || !l)
        return flag;
    std::vector<uint8_t> prev = block_bytes(prev_block), now = block_bytes(para);
    // The paragraph end is not part of the text kept in the reference, so it is taken off both
    // versions before they are compared and written.
    if (!prev.empty() && prev.back() == TXT_PARA_END)
        prev.pop_back();
    if (!now.empty() && now.back() == TXT_PARA_END)
        now.pop_back();
    uint16_t offset = 0;
    if (!find_reference(*l, prev, &offset)) {
        // The edit cannot be placed: the paragraph gets its text back.
        mem_swap_blocks(para, prev_block);
        alert_msg(1, MSG_FOOT_EDIT_LOST);
        return flag;
    }
    NEARPTR pf = page_frame_of_page(cur_page);
    chp_mark_changed(pf);
    // Text placed on earlier pages stays untouched: a reference at 10 with 120 bytes done is
    // rewritten from 10 + 4 + 120 = 134.
    uint16_t at = (uint16_t)(offset + 4 + l->done);
    int32_t delta = (int32_t)now.size() - (int32_t)prev.size();
    uint16_t L = (uint16_t)(prev.size() + l->done + 1);
    // Counts the type byte too: 120 bytes done and a rest grown from 80 to 95 change the length
    // from 201 to 216.
    uint16_t newL = (uint16_t)(L + delta);
    if (!mem_h_delete(l->ref_block, at, (uint16_t)prev.size()) ||
        (!now.empty() && !mem_h_insert(l->ref_block, at, now.data(), (uint16_t)now.size()))) {
        alert_msg(1, MSG_FOOT_EDIT_LOST);
        return flag;
    }
    // The stored length must follow the new text, or a walk would look for the trailer and the
    // closing byte in the wrong place.
    uint8_t *p = mem_lock(l->ref_block, 1);
    if (p) {
        p[offset + 1] = (uint8_t)(newL & 0xFF);
        p[offset + 2] = (uint8_t)(newL >> 8);
        mem_lock(l->ref_block, 0);
    }
    mem_h_set_flags(l->ref_block, (uint16_t)(mem_h_flags(l->ref_block) | TB_CHANGED));
    // Flow positions behind the reference move with its text.
    if (delta)
        flow_shift_positions(l->ref_block, (uint16_t)(offset + 1), delta);
    l->ref_offset = offset;
    // References behind this one in the same block have moved by delta, so their links are set
    // again.
    foot_relink(l->ref_block, g_drv.carry_block, g_drv.carry_offset);
    if (pf)
        frame_mark_recompose(pf);
    return 1;
}

void foot_relink(MEMHANDLE block, MEMHANDLE carried_block, uint16_t carried_offset) {
    std::vector<uint8_t> t = block_bytes(block);
    std::vector<uint16_t> refs;
    // Links and references are paired by their order alone. Where a carried reference stands in
    // the block, the first link belongs to it, so the list has to start there.
    uint16_t from = block == carried_block ? carried_offset : 0;
    for_each_ref(t.data(), (uint16_t)t.size(), from, [&](uint16_t pos, uint16_t, const uint8_t *) {
        refs.push_back(pos);
        return 1;
    });
    size_t k = 0;
    for (int i = 0; i < g_link_count && k < refs.size(); i++)
        if (g_links[i].ref_block == block)
            g_links[i].ref_offset = refs[k++];
}

// ---- Driver hooks ----

namespace {

void hook_size(void *, NEARPTR page, uint16_t height) {
    // Must run before the frame is sized: the reset would otherwise wipe the remembered flag that
    // foot_size_frame sets.
    begin_page();
    foot_size_frame(page, page_frame_of_page(page), height);
}

int hook_step(void *, NEARPTR page, NEARPTR frame, int state) {
    // The end of the page text is handed over by value, because composing the footnote frame
    // inside the step puts a new end into g_drv.end.
    return foot_place_step(state, page, frame, g_drv.end.block, g_drv.end.offset);
}

int hook_pending(void *, NEARPTR frame) {
    return foot_pending(frame);
}

} // namespace

void foot_install(void) {
    ts_driver_hooks.footnote_size = hook_size;
    ts_driver_hooks.footnote_step = hook_step;
    ts_driver_hooks.footnotes_pending = hook_pending;
}
