// The composition state, the paragraph set-up, fonts, kerning and what the
// line fillers share: runs, break records, attribute records, hyphen
// candidates and embedded items.
#include "ts_internal.h"

#include <cstring>

#include "model/mdlstate.h"
#include "model/page.h"
#include "shell/lmutil.h"

// Holds everything composition carries from one call to the next: the locked block and paragraph
// offset, the text position, the current font, the open run and the line totals. ts_para_begin
// fills it, the fillers advance it run by run, and ts_state_save and ts_state_restore copy it
// whole. The text address in it is a plain pointer, so whatever may move the block has to be
// followed by ts_rebase.
TSCOMP g_ts;
int ts_ems;
// Null until ts_init or ts_set_item_host has run. ts_item_run reads through it without a test, so
// one of them must come before any item is measured.
const TSITEMHOST *ts_items;

namespace {

TSFONTHOST font_host;
TSITEMHOST item_host;
NEARPTR gen_text; // "-", tab

// Stands in when a font brings no width table, so that ts_set_font can read widths[0] without a
// null test.
const uint16_t zero_widths[192] = {};

// Letters whose kerning pairs the characters 128..229 use as second characters.
const uint8_t base_letters[102] = {
    'C', 'u', 'e', 'a', 'a', 'a', 'a', 'c', 'e', 'e', 'e', 'i', 'i', 'i', 'A', 'A', // 128..143
    'E', 145, 146, 'o', 'o', 'o', 'u', 'u', 'y', 'O', 'U', 155, 156, 157, 158, 159, // 144..159
    'a', 'i', 'o', 'u', 'n', 'N', 166, 167, 168, 169, 170, 171, 172, 173, 174, 175, // 160..175
    'a', 'o', 178, 179, 180, 181, 'A', 'A', 'O', 185, 186, 187, 188, 189, 190, 191, // 176..191
    192, 193, 194, 195, 196, 197, 198, 'A', 'A', 'E', 'E', 'E', 'I', 'I', 'I', 'I', // 192..207
    'O', 'O', 'O', 'S', 's', 'U', 'U', 'U', 'Y', 217, 218, 219, 220, 221, 222, 223, // 208..223
    224, 225, 226, 227, 228, 229};

// Multiplies in 64 bits, so the product cannot overflow, and rounds halves away from zero for a
// positive divisor: 7 * 1 / 2 gives (7 + 1) / 2 = 4, and -7 * 1 / 2 gives -4.
int32_t muldiv_round(int32_t a, int32_t b, int32_t d) {
    if (d == 0)
        return 0;
    int64_t p = (int64_t)a * b;
    return (int32_t)(p >= 0 ? (p + d / 2) / d : (p - d / 2) / d);
}

} // namespace

// The table is copied, so the caller's structure need not outlive the call, but what its ctx
// points to must. Null clears the table, after which font requests leave the current font data
// unchanged.
void ts_set_font_host(const TSFONTHOST *host) {
    font_host = host ? *host : TSFONTHOST{};
}

void ts_set_item_host(const TSITEMHOST *host) {
    item_host = host ? *host : TSITEMHOST{};
    ts_items = &item_host;
}

const TSITEMHOST *ts_item_host(void) {
    return &item_host;
}

int ts_init(void) {
    MEMINFO info;
    mem_info(&info);
    ts_ems = info.ems;
    // Rewinds node allocation to the start of slot 1's free list.
    if (g_nodes)
        g_nodes->current_free = g_nodes->slot[1].free_list;
    ts_items = &item_host;
    gen_text = near_block_get(4);
    uint8_t *p = near_host(gen_text, 4);
    if (!p)
        return 0;
    p[0] = '-';
    p[1] = TXT_TAB;
    p[2] = 0; // the bullet of a paragraph without a tag node
    p[3] = 0;
    return 1;
}

// Index 0 is the hyphen, 1 the tab and 2 the bullet. Any other index, or a missing block, gives 0.
// Runs marked as having their own data refer to these bytes instead of paragraph text.
NEARPTR ts_generated_text(int which) {
    return gen_text && which >= 0 && which <= 2 ? (NEARPTR)(gen_text + which) : 0;
}

void ts_state_save(TSCOMP *out) {
    *out = g_ts;
}

void ts_state_restore(const TSCOMP *in) {
    g_ts = *in;
    // The saved copy carries the text address of the time it was taken, and the block may have
    // moved since.
    ts_rebase();
}

// Works out afresh what points outside the state: the text address and length from the block
// handle and paragraph offset, and the font data from the last request. The text position, word
// space, tracking and run record stay as they are. It must follow each host call that is handed
// the block.
void ts_rebase(void) {
    if (S.block) {
        uint8_t *p = mem_h_addr(S.block);
        uint16_t size = mem_h_size(S.block);
        // An offset beyond a block that has shrunk gives a null text and length 0; an offset equal
        // to the size gives an empty paragraph.
        S.text = p && S.para_offset <= size ? p + S.para_offset : nullptr;
        S.para_len = S.text ? (uint16_t)(size - S.para_offset) : 0;
    }
    TSFONTREQ r = S.font_req;
    TSFONT f{};
    if (font_host.select && font_host.select(font_host.ctx, &r, &f))
        S.font = f;
    if (!S.font.widths)
        S.font.widths = zero_widths;
}

// Locks the block and keeps it locked until ts_para_end; when it returns 0 no lock is left behind
// and the state is untouched. The length runs to the end of the block, not to the paragraph end
// code, so the scanners have to look for that code themselves.
int ts_para_begin(MEMHANDLE block, uint16_t offset, NEARPTR tag_node, const TAGREC *tag) {
    uint8_t *p = block ? mem_lock(block, 1) : nullptr;
    if (!p)
        return 0;
    uint16_t size = mem_h_size(block);
    if (offset >= size) {
        mem_lock(block, 0);
        return 0;
    }
    S.block = block;
    S.para_offset = offset;
    S.text = p + offset;
    S.para_len = (uint16_t)(size - offset);
    S.pos = 0;
    S.tag_node = tag_node;
    S.tag = *tag;
    S.tflags = tag->flags;
    S.tflags2 = tag->flags2;
    // The tag's font, tracking and word space figure have to be in place before the ts_set_font
    // call below, which falls back on them.
    S.para_font =
        TSFONTREQ{tag->font_slot, tag->point_size, tag->style, tag->colour, (uint8_t)tag->font_attr, 0};
    S.para_tracking = tag->d_tracking;
    S.norm_thousandths = tag->norm_space;
    S.ws_norm = tag->d_norm_space;
    S.ws_min = tag->d_min_space;
    S.ws_max = tag->d_max_space;
    S.kerning = (tag->flags & TAGF_KERNING) && !(chapter_flags & CHPF_NO_KERNING);
    S.hyph_active = (tag->flags & TAGF_HYPHENATE) != 0;
    S.show_symbols = (g_model.display_options & DISP_SHOW_MARKS) != 0;
    S.no_end_symbol = 0;
    S.leader_char = tag->leader_char;
    S.leader_spacing = tag->leader_spacing;
    // A decimal character set earlier is kept from paragraph to paragraph.
    if (!S.decimal_char)
        S.decimal_char = '.';
    S.eq_sub_size = tag->sub_size;
    S.eq_sup_size = tag->sup_size;
    // The tag gives both shifts as amounts; here the superscript one is negated, so the two have
    // opposite signs when they reach equation items.
    S.eq_sup_shift = (int16_t)-tag->sup_shift;
    S.eq_sub_shift = (int16_t)tag->sub_shift;
    S.indent_lines = 0;
    S.indent_width = 0;
    S.drop_lines = 0;
    S.bullet = 0;
    S.bullet_width = tag->bullet_width;
    // This one byte is shared by all paragraphs, so it holds the bullet of the paragraph begun
    // last.
    if (uint8_t *g = near_host(ts_generated_text(2), 1))
        *g = tag->bullet_char;
    S.first_line = 1;
    S.no_restart = 0;
    S.inline_frames = 0;
    ts_set_font(255, 255, ATTR_STYLE_TAG, 255, 0, 0);
    // Taken while the tag's own font is set. ts_set_font does not touch these two, so later
    // attribute records leave them alone.
    S.font_ascent8 = (uint16_t)(S.font.ascent * 8);
    S.font_descent = S.font.descent;
    return 1;
}

void ts_para_end(void) {
    if (S.block)
        mem_lock(S.block, 0);
    // Clearing the handle makes a second call harmless to the lock count.
    S.block = 0;
    S.text = nullptr;
    S.para_len = 0;
}

// For slot, size and colour 255 means the tag's value; style has its own marker, ATTR_STYLE_TAG.
// Besides the font it renews word space, tracking and the font fields of the run record.
// ts_run_close stores the current request, so an open run must be closed before the font changes.
void ts_set_font(uint8_t slot, uint8_t size, uint16_t style, uint8_t colour, uint8_t attr6, uint8_t attr7) {
    const TSFONTREQ &pf = S.para_font;
    TSFONTREQ r;
    r.slot = slot == 255 ? pf.slot : slot;
    if (style == ATTR_STYLE_TAG)
        r.style = pf.style;
    else if (size == 255)
        r.style = (uint16_t)((style & 0x7FFF) | (pf.style & 0x8000));
    else
        r.style = style;
    r.size = size == 255 ? pf.size : size;
    r.colour = colour == 255 ? pf.colour : colour;
    r.attr6 = attr6;
    r.attr7 = attr7;
    S.font_req = r;
    TSFONT f{};
    // When the host refuses, the former font data stays in use although the request has already
    // been recorded.
    if (font_host.select && font_host.select(font_host.ctx, &r, &f))
        S.font = f;
    if (!S.font.widths)
        S.font.widths = zero_widths;
    // A kerning table opens with 192 two-byte list offsets, 384 bytes in all. A shorter one is
    // dropped here, because ts_kern_pair reads the offsets without checking the size again.
    if (S.font.kern && S.font.kern_bytes < 384)
        S.font.kern = nullptr;
    // Thousandths of the first width: 250 of a width of 500 gives 125.
    S.word_space = (int16_t)muldiv_round(S.norm_thousandths, S.font.widths[0], 1000);
    // The attribute byte is signed and counts sixths of the font size: -3 at size 12 adds -36 / 6
    // = -6 to the tag's tracking. Multiplying first keeps small values from vanishing in the
    // division.
    S.tracking = (int16_t)(S.para_tracking + (int8_t)r.attr7 * (int32_t)S.font.size / 6);
    S.rr.ascent = S.font.ascent;
    S.rr.descent = S.font.descent;
    S.rr.font_slot = r.slot;
    S.rr.font_size = r.size;
    S.rr.colour = r.colour;
    S.rr.attr6 = r.attr6;
    S.rr.attr7 = r.attr7;
    S.rr.track_size = S.font.size;
}

// The seventh attribute byte comes as an argument because ts_run_close does not store it in the
// break record.
void ts_font_from_break(const BREAKREC *b, uint8_t attr7) {
    ts_set_font(b->slot, b->size, b->style, b->colour, b->attr6, attr7);
}

// Finds the font in force at the text position by starting from the tag's font and scanning the
// paragraph from its beginning. It is used after the drop capital, whose font must not carry over
// to the text behind it.
void ts_restore_font(void) {
    ts_set_font(255, 255, ATTR_STYLE_TAG, 255, 0, 0);
    // Each record holds the whole state, so the last one before the text
    // position decides.
    int32_t last = -1;
    uint16_t p = 0;
    while (p < S.pos && p < S.para_len) {
        uint16_t next;
        int c = txt_step(S.text, S.para_len, p, &next);
        if (c == TXT_STEP_END || c == TXT_STEP_CUT || c == TXT_PARA_END)
            break;
        // A record that reaches past the text position has not been applied yet and does not
        // count.
        if (c == TXT_ATTR && next <= S.pos)
            last = p;
        p = next;
    }
    if (last >= 0) {
        const uint8_t *a = S.text + last;
        ts_set_font(a[1], a[2], rd16(a + 3), a[5], a[6], a[7]);
    }
}

// ---- Kerning ----

uint8_t ts_base_letter(uint8_t c) {
    // Characters past the table are looked up as they are.
    return c >= 128 && c < 230 ? base_letters[c - 128] : c;
}

// Returns the width with the pair's adjustment added, or unchanged when there is none. The first
// character comes as a table index, the second is read from the text after pos. The paragraph's
// kerning switch is not looked at here.
int16_t ts_kern_pair(uint8_t first_index, uint16_t pos, int16_t width) {
    const uint8_t *k = S.font.kern;
    uint16_t kb = S.font.kern_bytes;
    if (!k || first_index >= 192)
        return width;
    // Offset 0 means the character has no pairs.
    uint16_t list = rd16(k + 2 * first_index);
    if (list == 0 || list >= kb)
        return width;
    uint8_t second = ts_byte((uint16_t)(pos + 1));
    // One hyphen code between two letters is looked past, so A, hyphen code, V kerns as AV. Any
    // other control code ends the pair.
    if (second < 32) {
        if (!ts_is_hyphen_code(second))
            return width;
        second = ts_byte((uint16_t)(pos + 2));
    }
    second = ts_base_letter(second);
    // Each entry is the second character and a 16-bit adjustment, in rising order and ended by 0.
    // With entries for 'a' and 'o', a search for 'e' stops at 'o'. The wide counter cannot wrap
    // near the end of a 64K table.
    for (uint32_t e = list; e + 3 <= kb; e += 3) {
        uint8_t s2 = k[e];
        if (s2 == 0 || s2 > second)
            break;
        if (s2 == second)
            return (int16_t)(width + (int16_t)rd16(k + e + 1));
    }
    return width;
}

// ---- Runs ----

void ts_run_begin(void) {
    // Starts an empty run at the text position with no break point. The line totals are left
    // alone; ts_run_close adds to them.
    S.run_start = S.pos;
    S.run_width = 0;
    S.run_count = 0;
    S.run_breaks = 0;
    S.brk_width = 0;
    S.brk_count = 0;
    S.run_item = 0;
    S.run_fixed = 0;
    S.run_own = 0;
    // Runs within an open decimal, right or centre field are marked here, so that ts_run_close
    // leaves their width out of the line. ts_tab_field_end adds the field's share in one sum.
    S.run_in_field = (S.tab_state >= TAB_DECIMAL && S.tab_state <= TAB_CENTRE) ? 1 : 0;
    S.rr.leader = 0;
    S.rr.ascent = S.font.ascent;
    S.rr.descent = S.font.descent;
    S.rr.lead_off = 0;
    S.rr.lead_rem = 0;
}

// Writes the run to the current node and its last break point, with the font in force, to the
// break record of the same run index. Node and index must therefore be set beforehand. It adds to
// the line totals, so a second call for the same run would count it twice.
void ts_run_close(void) {
    if (!S.run_in_field)
        S.line_width = (int16_t)(S.line_width + S.run_width);
    S.line_breaks = (uint16_t)(S.line_breaks + S.run_breaks);
    RUNREC &r = S.rr;
    r.width = S.run_width;
    r.text = S.run_own ? S.run_own_text : S.run_start;
    // The own-data bit is cleared from the style first, since it tells whether the text field is a
    // generated-text address or a paragraph offset.
    r.tflags = (uint16_t)((S.font_req.style & ~RUNT_OWN_DATA) | (S.run_own ? RUNT_OWN_DATA : 0));
    r.rflags = (uint8_t)(S.run_item | (S.run_fixed ? RUNF_FIXED_SPACE : 0) |
                         (S.tracking ? RUNF_TRACKING : 0) | (S.kerning ? RUNF_KERNING : 0));
    r.count = S.run_count;
    r.breaks = S.run_breaks;
    BREAKREC &b = S.brk[S.run_index];
    b.width = S.brk_width;
    b.slot = S.font_req.slot;
    b.size = S.font_req.size;
    b.style = S.font_req.style;
    b.count = S.brk_count;
    b.colour = S.font_req.colour;
    b.attr6 = S.font_req.attr6;
    if (RUNNODE *n = ts_run_node(S.cur_node))
        n->r = r;
}

// Writes a finished run of given size without moving the text position. It starts by resetting the
// open run, so that must be closed already. Its width counts towards the line even while a tab
// field is open.
void ts_add_run(uint16_t text, int own, int16_t width, int16_t brk_width, uint8_t count, uint8_t brk_count,
                uint8_t breaks) {
    ts_run_begin();
    S.run_in_field = 0;
    S.run_own = own ? 1 : 0;
    S.run_own_text = text;
    S.run_start = own ? 0 : text;
    S.run_width = width;
    S.brk_width = brk_width;
    S.run_count = count;
    S.brk_count = brk_count;
    S.run_breaks = breaks;
    ts_run_close();
}

// Ends the chain at this node. The nodes cut off stay linked to one another and become the free
// chain, which counts on their tail leading on to the nodes that were free before.
void ts_cut_after(FARPTR node) {
    RUNNODE *n = ts_run_node(node);
    if (!n || !g_nodes)
        return;
    FARPTR after = n->next;
    S.cur_node = node;
    if (!after)
        return; // already the chain's end
    n->next = 0;
    g_nodes->current_free = after;
    S.cur_node = node;
}

// Sets a hyphen in the node after the given one, with its own break record, in the current font.
// Returns 0 when there is no node to use.
FARPTR ts_append_hyphen(FARPTR node, uint8_t kind, int16_t width) {
    RUNNODE *n = ts_run_node(node);
    if (!n)
        return 0;
    // The hyphen kind is kept with the run before the hyphen, not with the hyphen's own run.
    n->r.rflags = (uint8_t)((n->r.rflags & ~RUNF_HYPH_KIND) | (kind & RUNF_HYPH_KIND));
    FARPTR h = n->next;
    if (!h)
        return 0;
    // A following node that is still free has to be taken first; one already in the chain is
    // simply overwritten.
    if (g_nodes && h == g_nodes->current_free) {
        if (!ts_take_node())
            return 0;
    }
    S.cur_node = h;
    S.run_index++;
    ts_add_run(ts_generated_text(0), 1, width, width, 1, 1, 0);
    return h;
}

// ---- Attribute records ----

int ts_set_drop_capital(void) {
    for (;;) {
        // Attribute records before the letter are applied and passed over. A control code in its
        // place means there is no drop capital, and drop_lines stays set.
        uint8_t c = ts_byte(S.pos);
        if (c == TXT_ATTR) {
            if (!ts_apply_attr())
                return 0;
            continue;
        }
        if (c < 32)
            return 0;
        int16_t w = c >= 224 ? 0 : (int16_t)(ts_table_width(c) + S.tracking);
        ts_run_add(w);
        S.measure_left = (int16_t)(S.measure_left - w);
        // The letter's own line is already narrowed through measure_left, so a capital of 3 lines
        // leaves 2 more to indent.
        S.indent_lines = (uint8_t)(S.drop_lines - 1);
        S.indent_width = (int16_t)(S.indent_width + w);
        S.drop_lines = 0;
        // Closed before the font goes back, because closing records the font then in force.
        ts_run_close();
        ts_restore_font();
        return 1;
    }
}

// Applies the record at the text position and steps past it. Returns 0, without moving, when the
// block ends inside the record. The run must be empty, since its start is moved behind the record.
int ts_apply_attr(void) {
    if ((uint32_t)S.pos + ATTRREC_BYTES > S.para_len)
        return 0;
    uint8_t *a = S.text + S.pos;
    if (a[8] != TXT_ATTR) {
        // An old-form record is brought to the current form in place.
        uint8_t old = a[8];
        a[8] = TXT_ATTR;
        // Bit 0 of the old last byte marks a tightening in byte 7, which becomes a negative
        // tracking value: 5 at size 12 gives 5 * 24 / 12 = 10, stored as -10. The limit of 99
        // keeps it within a signed byte. With the marker now written, the record is not converted
        // a second time.
        if (old & 1) {
            int32_t size = a[2] == 255 ? S.para_font.size : a[2];
            if (size <= 0)
                size = 1;
            int32_t v = a[7] * 24 / size;
            if (v > 99)
                v = 99;
            a[7] = (uint8_t)(int8_t)-v;
        }
    }
    // Before a drop capital a record changes the tracking alone, so the capital keeps its font.
    if (S.drop_lines)
        S.tracking = (int16_t)(S.para_tracking + (int8_t)a[7] * (int32_t)S.font.size / 6);
    else
        ts_set_font(a[1], a[2], rd16(a + 3), a[5], a[6], a[7]);
    S.pos = (uint16_t)(S.pos + ATTRREC_BYTES);
    S.run_start = S.pos;
    return 1;
}

// ---- Fixed spaces and hyphens ----

int16_t ts_fixed_width(uint8_t c, int overflow_pass) {
    switch (c) {
    case 17:
        return (int16_t)(ts_table_width('@') + S.tracking);
    case 18:
        return (int16_t)(ts_table_width('n') + S.tracking);
    case 19:
        return (int16_t)(ts_table_width('0') + S.tracking);
    case 20:
        return (int16_t)(ts_table_width('.') + S.tracking);
    default: // 21
        // The normal pass uses the paragraph's word space, the overflow pass the font's plain
        // space width.
        return overflow_pass ? (int16_t)(ts_table_width(' ') + S.tracking)
                             : (int16_t)(S.word_space + S.tracking);
    }
}

int ts_hyphen_at_word_start(uint16_t pos) {
    // Looks back a single byte: the paragraph start, a space or code 21 counts as a word start.
    if (pos == 0)
        return 1;
    uint8_t b = ts_byte((uint16_t)(pos - 1));
    return b == 32 || b == 21;
}

namespace {

// The nearest printable character before pos (a paragraph start or end gives a space).
uint8_t printable_before(uint16_t pos) {
    // Signed, so that position 0 gives -1 and falls through to the space.
    int32_t p = (int32_t)pos - 1;
    while (p >= 0) {
        uint8_t b = S.text[p];
        if (b == TXT_PARA_END)
            return 32;
        if (b >= 32)
            return b;
        // Going backwards, a record is met at its closing marker, which equals its opening code,
        // and is skipped whole; otherwise its data bytes could pass for letters.
        if (b == TXT_ATTR && p >= ATTRREC_BYTES - 1)
            p -= ATTRREC_BYTES;
        else
            p--;
    }
    return 32;
}

// The n-th printable character after pos.
uint8_t printable_after(uint16_t pos, int n) {
    uint32_t p = (uint32_t)pos + 1;
    while (p < S.para_len) {
        uint8_t b = S.text[p];
        if (b == TXT_PARA_END)
            return 32;
        if (b >= 32) {
            if (--n == 0)
                return b;
            p++;
        } else if (b == TXT_ATTR) {
            p += ATTRREC_BYTES;
        } else if (b == TXT_ITEM) {
            // The text inside an item must not be counted as characters of the word.
            p = ts_item_next((uint16_t)p);
        } else {
            p++;
        }
    }
    return 32;
}

// Codes from 224 up have no width and take no tracking either.
int16_t tracked(uint8_t c) {
    if (c >= 224)
        return 0;
    return c == 32 ? (int16_t)(ts_table_width(32) + S.tracking) : (int16_t)(ts_table_width(c) + S.tracking);
}

} // namespace

// Gives the width by which the text before the hyphen changes if the line breaks here. Bits 1 and
// 2 of the code choose the kind: 2 and 3 give kind 1, 4 and 5 kind 2, 6 and 7 kind 3. Codes 22 and
// 23 change nothing.
int16_t ts_hyphen_extra(uint8_t c, uint16_t pos, uint8_t *kind) {
    if (c == 22 || c == 23) {
        *kind = 0;
        return 0;
    }
    uint8_t k = (uint8_t)((c >> 1) & 3);
    *kind = k;
    if (k == 1)
        return tracked(printable_before(pos));
    if (k == 2)
        return tracked(printable_after(pos, 2));
    // Kind 3 puts a k in place of the letter before, so the result may be negative: with 'k' 10
    // wide and 'c' 9 wide it is 1, after an 'm' of 15 it is -5.
    uint8_t before = printable_before(pos);
    uint8_t kk = before < 96 ? 'K' : 'k';
    return (int16_t)(tracked(kk) - tracked(before));
}

// ---- Embedded items ----

int32_t ts_item_len(uint16_t pos) {
    int32_t l = txt_item_length(S.text, S.para_len, pos);
    // Three bytes precede the L bytes, so an item at 10 with length 5 ends at 18, which must not
    // lie past the text.
    if (l < 1 || (uint32_t)pos + 3 + (uint32_t)l > S.para_len)
        return -1; // an item cut off by the block end
    return l;
}

// The result lies behind pos for any pos inside the text, which keeps the scanning loops moving. A
// cut-off item gives the text's end. An item at 10 with length 5 ends at 18, or at 19 if a closing
// code stands there.
uint16_t ts_item_next(uint16_t pos) {
    int32_t l = ts_item_len(pos);
    if (l < 0)
        return S.para_len;
    uint32_t e = (uint32_t)pos + 3 + (uint32_t)l;
    if (e < S.para_len && S.text[e] == TXT_ITEM_CLOSE)
        e++; // the closing code of an item without a tail is passed over
    return e > S.para_len ? S.para_len : (uint16_t)e;
}

namespace {

// An equation item: brings its stored font and script settings up to date,
// has it laid out anew when anything changed, and gives its layout.
void equation_layout(uint16_t pos, int16_t *w, uint16_t *asc, uint16_t *desc) {
    int32_t l = ts_item_len(pos);
    *w = 0;
    *asc = 0;
    *desc = 0;
    // The last setting written below fills bytes 20 and 21, so a shorter item has no room for it.
    if (l < 22)
        return;
    uint16_t t = (uint16_t)(pos + 3);
    uint8_t *e = S.text + t;
    int changed = 0;
    auto set8 = [&](int off, uint8_t v) {
        if (e[off] != v) {
            e[off] = v;
            changed = 1;
        }
    };
    auto set16 = [&](int off, uint16_t v) {
        if (rd16(e + off) != v) {
            wr16(e + off, v);
            changed = 1;
        }
    };
    set8(3, S.font_req.slot);
    set8(4, S.font_req.size);
    // The style bits outside the mask do not matter to an equation, and a change in them causes no
    // new layout.
    set16(5, (uint16_t)(S.font_req.style & 0xFF07));
    set8(7, S.font_req.colour);
    set8(16, S.eq_sub_size);
    set8(17, S.eq_sup_size);
    set16(18, (uint16_t)S.eq_sup_shift);
    set16(20, (uint16_t)S.eq_sub_shift);
    if (changed && ts_items->equation) {
        uint16_t keep_pos = S.pos;
        // The host is given an offset within the block, not within the paragraph. It may move or
        // resize the block, so the text address and the item's length are checked again before the
        // results are read.
        ts_items->equation(ts_items->ctx, S.block, (uint16_t)(S.para_offset + t));
        ts_rebase();
        S.pos = keep_pos;
        if (ts_item_len(pos) < 22)
            return;
        e = S.text + t;
    }
    *w = (int16_t)rd16(e + 8);
    *asc = rd16(e + 10);
    *desc = rd16(e + 12);
}

// The anchor name of a frame-anchor item and whether its frame stands in the line.
int anchor_inline(uint16_t pos, char *name) {
    int32_t l = ts_item_len(pos);
    uint32_t p = (uint32_t)pos + 4, end = (uint32_t)pos + 3 + (l > 0 ? (uint32_t)l : 1u);
    if (end > S.para_len)
        end = S.para_len;
    int n = 0;
    for (; p < end && S.text[p] != '['; p++) {
        uint8_t b = S.text[p];
        if (b == TXT_HYPH_POINT || b < 32)
            continue;
        // Longer names are cut at 16 characters; the caller's buffer needs 17 bytes for the
        // closing zero.
        if (n < 16)
            name[n++] = (char)b;
    }
    name[n] = 0;
    // A name followed by "[-" marks a frame that stands in the line: "Fig1[-" gives Fig1 and 1.
    return p + 1 < end && S.text[p] == '[' && S.text[p + 1] == '-';
}

} // namespace

// Returns 1 for an item that takes up room as a unit, with its width in w and the text position
// unmoved, so the caller steps on with ts_item_next. Returns 0 for an item that is passed over:
// the position then lies behind it, and any text it shows is filled like ordinary characters.
int ts_item_run(int in_field, int16_t *w) {
    (void)in_field;
    uint16_t pos = S.pos;
    uint16_t next = ts_item_next(pos);
    int32_t l = ts_item_len(pos);
    uint8_t type = l >= 1 ? S.text[pos + 3] : 0xFF;
    *w = 0;
    switch (type) {
    case 4: {
        char name[17];
        TSINLINE fr{};
        // The name has to be read first, as the host looks the frame up by it. An anchor not
        // marked as inline, or unknown to the host, is passed over.
        if (anchor_inline(pos, name) && ts_items->anchor_frame &&
            ts_items->anchor_frame(ts_items->ctx, name, &fr)) {
            S.inline_frames = 1;
            S.run_item = RUNF_INLINE;
            S.rr.ascent = fr.ascent;
            S.rr.descent = 0;
            S.rr.lead_off = fr.value1;
            S.rr.lead_rem = fr.value2;
            *w = fr.width;
            return 1;
        }
        break;
    }
    case 6: {
        uint16_t asc, desc;
        equation_layout(pos, w, &asc, &desc);
        S.run_item = RUNF_EQUATION;
        S.rr.ascent = asc;
        S.rr.descent = desc;
        return 1;
    }
    case 8: {
        int16_t sw = ts_table_width(32);
        S.run_item = RUNF_BOX;
        S.rr.ascent = (uint16_t)sw;
        S.rr.descent = 0;
        // The leader field carries the box's symbol: 14 when the byte after the type is '0',
        // otherwise 15.
        S.rr.leader = (l >= 2 && S.text[pos + 4] == '0') ? 14 : 15;
        *w = sw;
        return 1;
    }
    case 7:
        if (ts_items->text_variable) {
            // The shown text after the item's L bytes (up to its closing 27)
            // is cleared and evaluated anew.
            for (uint32_t p = (uint32_t)pos + 3 + (uint32_t)(l > 0 ? l : 0);
                 l > 0 && p < S.para_len && S.text[p] != TXT_ITEM_CLOSE; p++)
                S.text[p] = 0;
            uint16_t keep_pos = S.pos;
            ts_items->text_variable(ts_items->ctx, S.block, (uint16_t)(S.para_offset + pos + 3));
            ts_rebase();
            S.pos = keep_pos;
            // The host may have changed the item's length, so the end found above no longer holds.
            next = ts_item_next(pos);
        }
        break;
    case 11:
    case 12:
        if (ts_items->entity) {
            uint16_t keep_pos = S.pos;
            ts_items->entity(ts_items->ctx, S.block, (uint16_t)(S.para_offset + pos + 3));
            ts_rebase();
            S.pos = keep_pos;
            next = ts_item_next(pos);
        }
        break;
    default:
        break;
    }
    // Moves on by at least one byte, so that a filler's loop cannot stand still on an item.
    S.pos = next > pos ? next : (uint16_t)(pos + 1);
    return 0;
}

void ts_skip_line_start(void) {
    // Spaces at the start of a paragraph or after a forced line break are kept; those left over
    // where a line was broken are dropped.
    if (S.pos == 0 || ts_byte((uint16_t)(S.pos - 1)) == TXT_LINE_BREAK)
        return;
    while (S.pos < S.para_len && (S.text[S.pos] == 32 || S.text[S.pos] == 21))
        S.pos++;
}
