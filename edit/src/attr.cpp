// Character attributes and case changes of the selected text, paragraph by
// paragraph: each changed paragraph is written into a new block, which then
// takes the old block's place.
#include "edit/attr.h"

#include <cstring>
#include <vector>

#include "edit/edit.h"
#include "edit/frames.h"
#include "edit/textedit.h"
#include "edit/undo.h"
#include "model/paraindex.h"
#include "model/ptag.h"
#include "model/textblock.h"
#include "model/txtstream.h"
#include "shell/lmmem.h"
#include "shell/lmutil.h"

namespace {

// A paragraph grows by at most two records: one at the range's start and
// one after its end; every record inside the range is replaced or dropped.
constexpr uint32_t kGrowth = 2 * ATTRREC_BYTES;
constexpr unsigned kParagraphGuard = 65535;
constexpr int kUndoAttributes = 14;

uint16_t style_of(const uint8_t *r) {
    return static_cast<uint16_t>(r[ATTRB_STYLE] | (r[ATTRB_STYLE + 1] << 8));
}

void set_style(uint8_t *r, uint16_t style) {
    r[ATTRB_STYLE] = static_cast<uint8_t>(style);
    r[ATTRB_STYLE + 1] = static_cast<uint8_t>(style >> 8);
}

// A style word whose weight class is not given takes it from its weight.
uint16_t with_weight_class(uint16_t style) {
    if (style & ATTRS_WEIGHT_CLASS)
        return style;
    return static_cast<uint16_t>(style | (((style & ATTRS_WEIGHT) >> 8) >= 6 ? 2 : 1));
}

bool is_case_code(int code) {
    return code == ATTRC_UPPER || code == ATTRC_CAPITALIZE || code == ATTRC_LOWER;
}

// Whether the record ending at pos (exclusive) starts a whole record of the
// paragraph: the records are found by stepping from the paragraph start.
bool record_ends_at(const uint8_t *text, uint16_t len, uint16_t para_start, uint16_t pos) {
    uint16_t p = para_start;
    while (p < pos) {
        uint16_t next = p;
        int c = txt_step(text, len, p, &next);
        if (c < 0)
            return false;
        if (c == TXT_ITEM) {
            int32_t end = txt_item_end(text, len, p);
            if (end < 0)
                return false;
            next = static_cast<uint16_t>(end);
        }
        if (c == TXT_ATTR && next == pos)
            return true;
        p = next;
    }
    return false;
}

// The output of a paragraph rewrite: the bytes, the state the output has
// put in force, and the record written last while nothing followed it (so
// that a record directly behind it replaces it).
struct OUTBUF {
    uint8_t *bytes;
    uint32_t n;
    int64_t last_record; // offset of a record at the end of the output, -1 none
    uint8_t last_written[ATTRREC_BYTES];
    uint8_t before_last[ATTRREC_BYTES]; // the state in force before that record

    void put(const uint8_t *p, uint32_t count) {
        memcpy(bytes + n, p, count);
        n += count;
        last_record = -1;
    }
    void put_byte(uint8_t b) {
        bytes[n++] = b;
        last_record = -1;
    }
    // A record unless it repeats the state in force; one directly behind
    // another record takes its place (and both go when it brings back the
    // state before the first).
    void put_record(const uint8_t *r) {
        if (memcmp(r, last_written, ATTRREC_BYTES) == 0)
            return;
        if (last_record >= 0) {
            n = static_cast<uint32_t>(last_record);
            last_record = -1;
            memcpy(last_written, before_last, ATTRREC_BYTES);
            if (memcmp(r, last_written, ATTRREC_BYTES) == 0)
                return;
        }
        memcpy(before_last, last_written, ATTRREC_BYTES);
        last_record = n;
        memcpy(bytes + n, r, ATTRREC_BYTES);
        n += ATTRREC_BYTES;
        memcpy(last_written, r, ATTRREC_BYTES);
    }
};

// The tag defaults of a block's paragraph.
ATTRTAG tag_defaults(MEMHANDLE block, int16_t para) {
    ATTRTAG t{12, 0x0701};
    NEARPTR tag = para_get_tag(block, para);
    if (const TAGREC *r = tag ? tagrec_host(tag) : nullptr) {
        t.size = r->point_size;
        t.style = with_weight_class(r->style);
    }
    return t;
}

// Whether the selection's other end lies at or after its cursor end along
// the paragraphs: a walk that never met it would change text beyond the
// selection.
bool end_follows(const TEXTSEL &sel) {
    MEMHANDLE block = sel.block;
    int16_t para = para_index_at(block, sel.start);
    for (unsigned guard = 0; block && guard < kParagraphGuard; guard++) {
        if (block == sel.end_block) {
            if (para < 0)
                return sel.end >= sel.start || block != sel.block;
            int16_t end_para = para_index_at(block, sel.end);
            if (end_para == para)
                return block != sel.block || sel.end >= sel.start;
            if (end_para < para)
                return false;
        }
        block = para_next(block, &para);
    }
    return false;
}

} // namespace

int ed_attr_kern(const uint8_t *record) {
    return static_cast<int8_t>(record[ATTRB_KERN]);
}

void ed_attr_compute(int code, const uint8_t *state, const ATTRTAG &tag, const uint8_t *given, uint8_t *out) {
    memcpy(out, state, ATTRREC_BYTES);
    if (code == ATTRC_NORMAL) {
        memcpy(out, txt_neutral_attr, ATTRREC_BYTES);
        return;
    }
    if (code == ATTRC_SET_FONT) {
        if (!given)
            return;
        memcpy(out, given, ATTRREC_BYTES);
        out[0] = out[8] = TXT_ATTR;
        uint16_t style = style_of(given);
        if ((style & ATTR_STYLE_TAG) != ATTR_STYLE_TAG)
            set_style(out, static_cast<uint16_t>((style & ~ATTRS_WEIGHT_CLASS) |
                                                 (((style & ATTRS_WEIGHT) >> 8) >= 6 ? 2 : 1)));
        return;
    }
    if (code == ATTRC_KERN_LEFT || code == ATTRC_KERN_RIGHT) {
        int k = ed_attr_kern(state) + (code == ATTRC_KERN_LEFT ? -ATTR_KERN_STEP : ATTR_KERN_STEP);
        if (k < -ATTR_KERN_LIMIT)
            k = -ATTR_KERN_LIMIT;
        if (k > ATTR_KERN_LIMIT)
            k = ATTR_KERN_LIMIT;
        out[ATTRB_KERN] = static_cast<uint8_t>(static_cast<int8_t>(k));
        return;
    }
    if (code == ATTRC_SIZE_UP || code == ATTRC_SIZE_DOWN) {
        int size = state[ATTRB_SIZE] == ATTR_AS_TAG ? tag.size : state[ATTRB_SIZE];
        if (code == ATTRC_SIZE_UP && size <= 253)
            out[ATTRB_SIZE] = static_cast<uint8_t>(size + 1);
        else if (code == ATTRC_SIZE_DOWN && size >= 2)
            out[ATTRB_SIZE] = static_cast<uint8_t>(size - 1);
        return;
    }
    uint16_t style = style_of(state);
    if ((style & ATTR_STYLE_TAG) == ATTR_STYLE_TAG)
        style = tag.style;
    uint16_t low = style & 0x00FF;
    switch (code) {
    case ATTRC_BOLD:
        style = static_cast<uint16_t>((style & 0xF0FC) | 0x0702);
        break;
    case ATTRC_ITALIC:
        style |= ATTRS_ITALIC;
        break;
    case ATTRC_SMALL:
    case ATTRC_SUPERSCRIPT:
    case ATTRC_SUBSCRIPT: {
        uint16_t bit = code == ATTRC_SMALL         ? ATTRS_SMALL
                       : code == ATTRC_SUPERSCRIPT ? ATTRS_SUPERSCRIPT
                                                   : ATTRS_SUBSCRIPT;
        low = static_cast<uint16_t>((low & 0x4F) | bit);
        style = static_cast<uint16_t>((style & 0xFF00) | low);
        break;
    }
    case ATTRC_UNDERLINE:
        style |= ATTRS_UNDERLINE;
        break;
    case ATTRC_DOUBLE_UNDERLINE:
        style |= ATTRS_DOUBLE_UNDERLINE;
        break;
    case ATTRC_STRIKE:
        style |= ATTRS_STRIKE;
        break;
    case ATTRC_OVERSCORE:
        style |= ATTRS_OVERSCORE;
        break;
    default:
        return; // no attribute change
    }
    set_style(out, style);
}

void ed_attr_state_at(uint16_t start, uint8_t *state, uint16_t position, const uint8_t *text, uint16_t len) {
    memcpy(state, txt_neutral_attr, ATTRREC_BYTES);
    uint16_t p = start;
    while (p < position && p < len) {
        uint16_t next = p;
        int c = txt_step(text, len, p, &next);
        if (c < 0 || c == TXT_PARA_END)
            break;
        if (c == TXT_ATTR) {
            if (next > position)
                break;
            memcpy(state, text + p, ATTRREC_BYTES);
        } else if (c == TXT_ITEM) {
            int32_t end = txt_item_end(text, len, p);
            next = end < 0 ? len : static_cast<uint16_t>(end);
        }
        p = next;
    }
}

uint16_t ed_copy_item(const uint8_t *text, uint16_t len, uint16_t pos, uint8_t *out, uint32_t *out_len) {
    int32_t end = txt_item_end(text, len, pos);
    uint16_t stop = end < 0 ? len : static_cast<uint16_t>(end);
    memcpy(out + *out_len, text + pos, stop - pos);
    *out_len += stop - pos;
    return stop;
}

uint32_t ed_attr_rewrite(int code, const uint8_t *given, const ATTRTAG &tag, const uint8_t *text,
                         uint16_t len, uint16_t para_start, uint16_t para_end, uint16_t *from, uint16_t *to,
                         int move_from, int move_to, uint8_t *out) {
    uint16_t a = *from, b = *to;
    if (a < para_start)
        a = para_start;
    if (b > para_end)
        b = para_end;
    if (move_from)
        while (a >= para_start + ATTRREC_BYTES && record_ends_at(text, len, para_start, a))
            a = static_cast<uint16_t>(a - ATTRREC_BYTES);
    if (move_to)
        while (b + ATTRREC_BYTES <= para_end && text[b] == TXT_ATTR &&
               text[b + ATTRREC_BYTES - 1] == TXT_ATTR)
            b = static_cast<uint16_t>(b + ATTRREC_BYTES);
    if (a > b)
        a = b;
    *from = a;
    *to = b;

    OUTBUF o{out, 0, -1, {}, {}};
    o.put(text, a);
    uint8_t state[ATTRREC_BYTES];
    ed_attr_state_at(para_start, state, a, text, len);
    memcpy(o.last_written, state, ATTRREC_BYTES);
    const bool cases = is_case_code(code);
    uint8_t changed[ATTRREC_BYTES];
    if (!cases) {
        ed_attr_compute(code, state, tag, given, changed);
        o.put_record(changed);
    }
    bool word_start = true;
    uint16_t p = a;
    while (p < b) {
        uint16_t next = p;
        int c = txt_step(text, len, p, &next);
        if (c < 0)
            break;
        if (c == TXT_ATTR) {
            memcpy(state, text + p, ATTRREC_BYTES);
            if (cases) {
                o.put(text + p, ATTRREC_BYTES);
                memcpy(o.last_written, state, ATTRREC_BYTES);
            } else {
                ed_attr_compute(code, state, tag, given, changed);
                o.put_record(changed);
            }
        } else if (c == TXT_ITEM) {
            next = ed_copy_item(text, len, p, out, &o.n);
            o.last_record = -1;
            word_start = false;
        } else {
            uint8_t ch = text[p];
            if (code == ATTRC_UPPER)
                ch = util_toupper(ch);
            else if (code == ATTRC_LOWER)
                ch = util_tolower(ch);
            else if (code == ATTRC_CAPITALIZE)
                ch = word_start ? util_toupper(ch) : util_tolower(ch);
            word_start = ch == ' ' || ch == TXT_TAB;
            o.put_byte(ch);
        }
        p = next;
    }
    // The text behind the range keeps the attributes it had.
    if (!cases)
        o.put_record(state);
    o.put(text + b, static_cast<uint32_t>(len - b));
    return o.n;
}

int ed_attr_apply_to(int code, const uint8_t *given, TEXTSEL *sel) {
    if (!sel || !sel->block || !sel->end_block || !end_follows(*sel))
        return 0;
    int changed = 0;
    MEMHANDLE block = sel->block;
    int16_t para = para_index_at(block, sel->start);
    bool first = true;
    for (unsigned guard = 0; block && guard < kParagraphGuard; guard++) {
        uint16_t pstart = 0, plen = mem_h_size(block);
        if (para >= 0)
            para_range(block, para, &pstart, &plen);
        else
            pstart = 0;
        bool last = block == sel->end_block && (para < 0 || para_index_at(block, sel->end) == para);
        uint16_t size = mem_h_size(block);
        uint8_t *data = mem_h_addr(block);
        // The paragraph's end code is its last byte.
        uint16_t pend = static_cast<uint16_t>(pstart + plen);
        if (pend > size)
            pend = size;
        if (pend > pstart && data && data[pend - 1] == TXT_PARA_END)
            pend--;
        bool locked = (mem_h_flags(block) & TB_LOCKED) != 0;
        if (data && !locked && pend > pstart && size + kGrowth <= 0xFFFFu) {
            uint16_t from = first ? sel->start : pstart;
            uint16_t to = last ? static_cast<uint16_t>(sel->end) : pend;
            std::vector<uint8_t> text(data, data + size);
            std::vector<uint8_t> out(size + kGrowth);
            ATTRTAG tag = tag_defaults(block, para);
            uint32_t n = ed_attr_rewrite(code, given, tag, text.data(), size, pstart, pend, &from, &to,
                                         block == sel->block, block == sel->end_block, out.data());
            if (block == sel->block && first)
                sel->start = from;
            if (last)
                sel->end = to;
            bool differs = n != size || memcmp(out.data(), text.data(), n) != 0;
            MEMHANDLE fresh = differs ? mem_h_alloc(mem_h_type(block), n) : 0;
            if (fresh) {
                uint8_t *dst = mem_h_addr(fresh);
                memcpy(dst, out.data(), n);
                mem_h_set_flags(fresh, mem_h_flags(block));
                para_adjust_length(block, fresh, pstart);
                mem_swap_keep_text(block, fresh);
                int32_t delta = static_cast<int32_t>(n) - size;
                if (block == sel->end_block)
                    sel->end = static_cast<uint16_t>(sel->end + delta);
                changed++;
            }
        }
        if (last)
            break;
        first = false;
        block = para_next(block, &para);
    }
    if (changed)
        undo_code = kUndoAttributes;
    return changed;
}

extern "C" int16_t ed_apply_char_attr(int16_t code, const char *record) {
    TEXTSEL &sel = g_model.text_sel;
    if (!sel.frame || ed_sel_empty() || ed_text_editable() != 0)
        return 0;
    if (code < ATTRC_SET_FONT || code > ATTRC_SIZE_DOWN || (code == ATTRC_SET_FONT && !record))
        return 0;
    if (code >= ATTRC_NORMAL && code <= ATTRC_LOWER)
        ed_toggle_cursor(); // the highlight goes while the text changes
    if (ed_pos_order(sel.frame, sel.block, sel.end_block, sel.start, sel.end) > 0) {
        TEXTSEL swapped{sel.frame, sel.end_block, sel.end, sel.block, sel.start};
        sel = swapped;
    }
    // The text is kept for undo first; a change across blocks, or one whose
    // text could not be kept, offers no undo.
    const int kept = undo_save_text(&sel);
    int changed = ed_attr_apply_to(code, reinterpret_cast<const uint8_t *>(record), &sel);
    if (changed && !kept)
        undo_code = 0;
    if (!changed && code >= ATTRC_NORMAL && code <= ATTRC_LOWER)
        ed_toggle_cursor();
    return static_cast<int16_t>(changed);
}

void ed_attr_after_change(NEARPTR frame, int code) {
    chp_mark_changed(frame);
    if (!ed_retypeset_lines(frame, 0) && ed_frame_host.recompose_from_selection)
        ed_frame_host.recompose_from_selection(EDITMODE_TEXT);
    mem_kept_clear();
    if (code >= ATTRC_NORMAL && code <= ATTRC_LOWER)
        ed_toggle_cursor(); // the highlight back over the changed text
}
