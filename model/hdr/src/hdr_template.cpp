// The template expander: square-bracket variables, angle-bracket codes and
// caret fields, the text of tagged paragraphs, the time of day, and the
// shown text of cross-reference items during composition.
#include "hdr/hdr.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "compose/driver.h"
#include "shell/lmmsg.h"
#include "shell/lmutil.h"
#include "typeset/typeset.h"
#include "win/clock.h"

#include <ctime>

// Set before an expansion with HDR_CAPTION_XREF: caption_number then takes this number and the
// style word below instead of reading a CAPDEF.
uint16_t hdr_xref_number;
uint16_t hdr_xref_flags;
// While zero, the time and date variables expand to nothing; their fields do not fall back to
// plain text.
int hdr_dates_allowed;

namespace {

HDRHOST host;
// Upper-cased variable letters, indexed by role; the extra byte keeps the table zero-terminated.
char letters[HV_LETTERS + 1];
bool letters_read;

// Upper limits for the walks along block and page chains, so that a chain linked into a ring still
// ends.
const unsigned BLOCK_GUARD = 10000;
const unsigned PAGE_GUARD = 10000;

uint8_t upper(uint8_t c) {
    return util_toupper(c);
}

// A field's closing character from p on (the opening one excluded); null
// when the template ends first.
const char *field_close(const char *p, char close) {
    for (; *p; p++)
        if (*p == close)
            return p;
    return nullptr;
}

// The search starts at 1 because slot 0 holds the number mark, which is no role. Empty slots are
// skipped, so a short letter list cannot match a zero byte.
int letter_role(uint8_t c) {
    const char *l = hdr_letters();
    c = upper(c);
    for (int i = 1; i < HV_LETTERS; i++)
        if (l[i] && (uint8_t)l[i] == c)
            return i;
    return -1;
}

// The caption number and its style word for a variable context.
bool caption_number(NEARPTR caption, uint16_t *number, uint16_t *flags) {
    if (caption == HDR_CAPTION_XREF) {
        *number = hdr_xref_number;
        *flags = hdr_xref_flags;
        return true;
    }
    // A caption without a label definition has no number; the figure or table field then expands
    // to nothing.
    CAPDEF *c = caption ? (CAPDEF *)near_host(caption, sizeof(CAPDEF)) : nullptr;
    if (!c || !c->label_def)
        return false;
    *flags = far_peekw(c->label_def + 2);
    *number = far_peekw(c->label_def + 4);
    return true;
}

// Copies the field as plain text, its delimiters included.
void copy_plain(const char *from, const char *to, HDROUT *out) {
    // The last character, to, is included. The test for zero lets hdr_expand_field pass the
    // address of the terminator when a field has no closing character.
    for (const char *p = from; p <= to && *p; p++)
        hdr_put_text_char(out, (uint8_t)*p);
}

// A tag name of a field (cut to the tag name size).
void take_name(const char *from, const char *to, char *name) {
    int n = 0;
    for (const char *p = from; p < to && n < TAG_NAME_BYTES - 1; p++)
        name[n++] = *p;
    name[n] = 0;
}

// The square-bracket variable from open ("[") to close ("]").
void expand_variable(NEARPTR page, NEARPTR caption, const char *open, const char *close, HDROUT *out) {
    const char *body = open + 1;
    uint8_t c = (uint8_t)*body;
    const char *l = hdr_letters();
    // True when the variable letter is followed directly by the number mark, as in "[P#]" with the
    // default letters. The number variables below write nothing without it.
    bool mark = body + 1 < close && upper((uint8_t)body[1]) == (uint8_t)l[HV_NUMBER_MARK];
    if (c == '<' || c == '>' || c == '^') {
        const char *names = body + 1;
        const char *comma = nullptr;
        // Only the caret form may carry two names: "[^A,B]" gives A and B, while "[^A]" uses A for
        // both.
        if (c == '^')
            for (const char *p = names; p < close; p++)
                if (*p == ',') {
                    comma = p;
                    break;
                }
        char name1[TAG_NAME_BYTES], name2[TAG_NAME_BYTES];
        take_name(names, comma ? comma : close, name1);
        if (comma)
            take_name(comma + 1, close, name2);
        else
            strcpy(name2, name1);
        NEARPTR tag1 = ptag_find(name1), tag2 = ptag_find(name2);
        // A name that is no known tag leaves the whole field readable in the output, brackets
        // included.
        if (!tag1 || !tag2) {
            copy_plain(open, close, out);
            return;
        }
        // The modes are 0 for the last such paragraph on the page, 1 for the first and 2 for the
        // one in force where the page begins. Without a page the field vanishes.
        if (page)
            hdr_tagged_text(c == '>' ? 0 : c == '<' ? 1 : 2, tag1, tag2, page, out);
        return;
    }
    // A known letter always consumes its field, even if it writes nothing; only letters without a
    // case here are copied as typed.
    switch (letter_role(c)) {
    case HV_CHAPTER:
        if (mark)
            num_format(chapter_set.number_format & 0x7F, (int32_t)chapter_set.number_minus_1 + 1, out);
        return;
    case HV_PAGE:
        // The page supplies only the number format, in the low seven bits of its flags;
        // page_shown_number takes no argument and so does not depend on this page.
        if (mark && page) {
            PAGEDATA *d = page_data(page);
            num_format(d ? d->page_flags & 0x7F : 0, page_shown_number(), out);
        }
        return;
    case HV_FIGURE:
    case HV_TABLE: {
        uint16_t number, flags;
        if (mark && caption_number(caption, &number, &flags))
            num_format(flags & 0x7F, number, out);
        return;
    }
    case HV_TIME:
        if (hdr_dates_allowed)
            hdr_time_text(out);
        return;
    case HV_DATE:
        if (hdr_dates_allowed)
            hdr_date_text(out);
        return;
    default:
        copy_plain(open, close, out);
        return;
    }
}

// The angle-bracket code from open ("<") to close (">").
void expand_code(const char *open, const char *close, uint8_t *state, HDROUT *out) {
    const char *body = open + 1;
    uint16_t n = (uint16_t)(close - body);
    // Tested first, as "$" is no attribute letter. When hdr_entity_item refuses the code, for
    // instance because the host has entities off, it stays as text.
    if (n >= 2 && body[0] == '$') {
        if (!hdr_entity_item(body, n, out))
            copy_plain(open, close, out);
        return;
    }
    if (n >= 1 && body[0] >= '0' && body[0] <= '9') {
        int32_t v = 0;
        // The limit on v stops long digit runs before they can overflow: "<12345>" stops at 1234,
        // which is above 255 and gives nothing. Characters after the digits are ignored, so
        // "<65x>" gives "A" just as "<65>" does.
        for (const char *p = body; p < close && *p >= '0' && *p <= '9' && v < 1000; p++)
            v = v * 10 + (*p - '0');
        // Codes that would forge stream structure (an attribute record, a
        // paragraph end, an item) and the zero give nothing.
        if (v > 0 && v <= 255 && (v < TXT_ATTR || v > TXT_ITEM_CLOSE))
            hdr_put_char(out, (uint8_t)v);
        return;
    }
    // An empty "<>" and a code with an unknown letter are both kept as typed.
    if (n == 0 || !hdr_attr_code(body, n, state, out))
        copy_plain(open, close, out);
}

// The bounds of the paragraph holding offset in a block's data: its first
// byte and its closing 25 (or the data's end).
void para_bounds(const uint8_t *t, uint16_t len, uint16_t first, uint16_t offset, uint16_t *start,
                 uint16_t *end) {
    uint16_t pos = first, s = first;
    while (pos < len) {
        uint16_t next;
        int code = txt_step(t, len, pos, &next);
        if (code < 0)
            break;
        if (code == TXT_PARA_END) {
            // The closing 25 belongs to the paragraph it ends. With text from 0 and a 25 at 9,
            // offset 9 gives the bounds 0 and 9, while offset 10 falls into the next paragraph.
            if (offset <= pos) {
                *start = s;
                *end = pos;
                return;
            }
            s = next;
        }
        pos = next;
    }
    *start = s;
    *end = len;
}

// An indexed block begins with a paragraph index, whose word at byte 18 tells where the text
// starts. A start beyond the data is cut to len, so that walks from it end at once.
uint16_t text_first(MEMHANDLE block, const uint8_t *t, uint16_t len) {
    if (!para_is_indexed(block) || len < PARAINDEX_BYTES)
        return 0;
    uint16_t s = rd16(t + 18);
    return s <= len ? s : len;
}

// In an indexed block each paragraph has its own tag; otherwise the block's type is the tag of all
// its text.
NEARPTR para_tag(MEMHANDLE block, uint16_t offset) {
    if (para_is_indexed(block))
        return para_get_tag(block, para_index_at(block, offset));
    return mem_h_type(block);
}

// Copies a paragraph's bytes (without its 25) unit by unit.
void copy_para(MEMHANDLE block, uint16_t start, uint16_t end, HDROUT *out) {
    uint8_t *t = mem_lock(block, 1);
    uint16_t len = mem_h_size(block);
    if (!t) {
        return;
    }
    if (end > len)
        end = len;
    uint16_t pos = start;
    while (pos < end && !out->full) {
        uint16_t next;
        int code = txt_step(t, end, pos, &next);
        if (code < 0)
            break;
        // An item is taken to its real end, so that its head, data and closing 27 are copied as
        // one unit.
        if (code == TXT_ITEM) {
            int32_t e = txt_item_end(t, end, pos);
            if (e < 0)
                break;
            next = (uint16_t)e;
        }
        // hdr_put takes a unit whole or not at all, so a paragraph too long for the output is cut
        // between units and never inside a record or item.
        hdr_put(out, t + pos, (uint16_t)(next - pos));
        pos = next;
    }
    mem_lock(block, 0);
}

// A paragraph found by a search. It holds offsets, not addresses, so it stays usable after the
// block is unlocked; end is the closing 25 or the data's end and is not part of the text.
struct PARAHIT {
    MEMHANDLE block;
    uint16_t start, end;
};

// Paragraphs starting inside the page's text range, in order; fn gives
// false to stop.
template <typename F> void page_paras(NEARPTR page, F fn) {
    PAGEDATA *d = page_data(page);
    if (!d || !d->start_block)
        return;
    MEMHANDLE end_block = d->end_block;
    uint16_t end_offset = d->end_offset;
    MEMHANDLE b = d->start_block;
    uint16_t from = d->start_offset;
    for (unsigned guard = 0; b && guard < BLOCK_GUARD; guard++) {
        uint8_t *t = mem_lock(b, 1);
        uint16_t len = mem_h_size(b);
        if (!t)
            return;
        uint16_t first = text_first(b, t, len);
        // Only paragraphs that start in the range from up to, but not including, stop are
        // reported. With from at 40 and paragraphs at 0, 30 and 60, the one at 30 began on an
        // earlier page and is passed over; 60 is the first hit.
        uint16_t stop = b == end_block ? (end_offset < len ? end_offset : len) : len;
        uint16_t pos = first, s = first;
        // Hits are gathered first and handed to fn after the unlock, so fn can call para_tag
        // without this lock being held.
        std::vector<PARAHIT> hits;
        while (pos < len) {
            uint16_t next;
            int code = txt_step(t, len, pos, &next);
            if (code < 0)
                break;
            if (code == TXT_PARA_END) {
                if (s >= from && s < stop)
                    hits.push_back(PARAHIT{b, s, pos});
                s = next;
            }
            pos = next;
        }
        // Text after the last 25 counts as a paragraph too, if there is any.
        if (s < len && s >= from && s < stop)
            hits.push_back(PARAHIT{b, s, len});
        mem_lock(b, 0);
        for (const PARAHIT &h : hits)
            if (!fn(h))
                return;
        if (b == end_block)
            return;
        // The start offset applies to the first block alone; following blocks are searched from
        // their beginning.
        b = txt_next_block(b);
        from = 0;
    }
}

// The last paragraph with the tag on the page.
bool last_on_page(NEARPTR page, NEARPTR tag, PARAHIT *hit) {
    bool found = false;
    page_paras(page, [&](const PARAHIT &h) {
        if (para_tag(h.block, h.start) == tag) {
            *hit = h;
            found = true;
        }
        // Going on after a match lets a later paragraph replace the earlier one, so the last one
        // remains in hit.
        return true;
    });
    return found;
}

// Returning false from the callback ends the walk at the first match, which also spares the
// remaining blocks.
bool first_on_page(NEARPTR page, NEARPTR tag, PARAHIT *hit) {
    bool found = false;
    page_paras(page, [&](const PARAHIT &h) {
        if (para_tag(h.block, h.start) == tag) {
            *hit = h;
            found = true;
            return false;
        }
        return true;
    });
    return found;
}

// Mode 2 on the page: the paragraph the page's text begins in, or one of
// tag from there back to its block's start.
bool begin_on_page(NEARPTR page, NEARPTR tag, NEARPTR tag2, PARAHIT *hit) {
    PAGEDATA *d = page_data(page);
    if (!d || !d->start_block)
        return false;
    MEMHANDLE b = d->start_block;
    uint8_t *t = mem_lock(b, 1);
    uint16_t len = mem_h_size(b);
    if (!t)
        return false;
    uint16_t first = text_first(b, t, len);
    uint16_t s, e;
    para_bounds(t, len, first, d->start_offset, &s, &e);
    bool found = false;
    // tag2 is tried only on the paragraph the page begins in, and before tag. If it fails, tag is
    // tried on that same paragraph and then on the earlier ones of this block.
    if (para_tag(b, s) == tag2) {
        *hit = PARAHIT{b, s, e};
        found = true;
    } else {
        // Paragraphs of the block before it, nearest first.
        std::vector<PARAHIT> before;
        uint16_t pos = first, ps = first;
        while (pos < s) {
            uint16_t next;
            int code = txt_step(t, len, pos, &next);
            if (code < 0)
                break;
            if (code == TXT_PARA_END) {
                before.push_back(PARAHIT{b, ps, pos});
                ps = next;
            }
            pos = next;
        }
        if (para_tag(b, s) == tag) {
            *hit = PARAHIT{b, s, e};
            found = true;
        }
        // The test in i-- > 0 comes before the decrement, so three entries are visited as 2, 1, 0
        // and the unsigned index is never used after wrapping.
        for (size_t i = before.size(); !found && i-- > 0;)
            if (para_tag(b, before[i].start) == tag) {
                *hit = before[i];
                found = true;
            }
    }
    mem_lock(b, 0);
    return found;
}

} // namespace

// The structure is copied; null clears every callback, which brings back the built-in clock and
// month names and turns entity codes off.
void hdr_set_host(const HDRHOST *h) {
    host = h ? *h : HDRHOST{};
}

// ---- Output ----

HDROUT hdr_out(uint8_t *buffer, uint16_t room) {
    // end lies one byte before the real end to keep room for the closing zero: a room of 256 takes
    // 255 bytes of text. Without a buffer or room the output starts out full, so every put fails.
    HDROUT o{buffer, buffer, 0};
    if (buffer && room > 0)
        o.end = buffer + room - 1;
    else
        o.full = 1;
    return o;
}

// All or nothing, and full stays set. With 3 bytes left a 4-byte put fails, and a later 1-byte put
// is refused as well, so the output is always an unbroken beginning of the intended text.
int hdr_put(HDROUT *o, const void *bytes, uint16_t n) {
    if (o->full || (size_t)(o->end - o->p) < n) {
        o->full = 1;
        return 0;
    }
    memcpy(o->p, bytes, n);
    o->p += n;
    return 1;
}

int hdr_put_char(HDROUT *o, uint8_t c) {
    return hdr_put(o, &c, 1);
}

// A dropped code returns 1 like a written one, so hdr_put_text carries on; 0 means that there was
// no room.
int hdr_put_text_char(HDROUT *o, uint8_t c) {
    // Stream-structure codes in plain text are not passed on: they would
    // forge an attribute record, a paragraph end or an item.
    if (c >= TXT_ATTR && c <= TXT_ITEM_CLOSE)
        return 1;
    return hdr_put_char(o, c);
}

int hdr_put_text(HDROUT *o, const char *text) {
    for (; *text; text++)
        if (!hdr_put_text_char(o, (uint8_t)*text))
            return 0;
    return 1;
}

void hdr_out_end(HDROUT *o) {
    // With a room above zero, hdr_out has kept one byte back, so the zero fits even when the
    // output is full.
    if (o->p && o->p <= o->end)
        *o->p = 0;
}

// ---- Letters ----

const char *hdr_letters(void) {
    // The letters come from a message text once and are then kept. If the field cannot be picked
    // or is empty, the built-in list is used. The order of the letters is the order of the HV_
    // roles.
    if (!letters_read) {
        char field[64];
        int left = 0;
        util_pick_field(field, sizeof field, msg_text(1171), 2, &left);
        if (left != 0 || !field[0])
            strcpy(field, "#CPFTRSXYHD");
        memset(letters, 0, sizeof letters);
        for (int i = 0; i < HV_LETTERS && field[i]; i++)
            letters[i] = (char)upper((uint8_t)field[i]);
        letters_read = true;
    }
    return letters;
}

// Needed after the message texts change; the next hdr_letters call reads them again into the same
// array, so pointers handed out earlier stay valid.
void hdr_letters_reload(void) {
    letters_read = false;
}

// ---- Expansion ----

int hdr_parse_number(const char **cursor, int32_t *value) {
    // The cursor and value are written only on success. A sign without digits is therefore not
    // consumed: in "<P+>" the P gets 0 and the "+" is then read as a code of its own.
    const char *p = *cursor;
    int sign = 1;
    if (*p == '+' || *p == '-') {
        sign = *p == '-' ? -1 : 1;
        p++;
    }
    int32_t v = 0;
    bool digits = false;
    for (; *p >= '0' && *p <= '9'; p++) {
        digits = true;
        // Once v has reached 100000, further digits are consumed but not added; the largest result
        // is 999999, well inside 32 bits.
        if (v < 100000)
            v = v * 10 + (*p - '0');
    }
    v *= sign;
    // A period means 255 and overrides digits and sign before it: ".", "12." and "-." all give
    // 255.
    if (*p == '.') {
        v = 255;
        digits = true;
        p++;
    }
    if (!digits)
        return 0;
    *cursor = p;
    *value = v;
    return 1;
}

// Applies a run of attribute letters to a copy of the running record. On success the copy becomes
// the new state and is written out; on 0 neither state nor out has changed, and the caller copies
// the code as text.
int hdr_attr_code(const char *code, uint16_t n, uint8_t *state, HDROUT *out) {
    // A first pass checks every letter, so that a code with a stranger
    // changes nothing.
    uint8_t rec[ATTRREC_BYTES];
    memcpy(rec, state, sizeof rec);
    uint8_t emitted[64];
    int emit_count = 0;
    bool attribute = false;
    char buf[128];
    if (n >= sizeof buf)
        return 0;
    memcpy(buf, code, n);
    buf[n] = 0;
    const char *p = buf;
    // The style word lies low byte first in bytes 3 and 4 of the record.
    auto style = [&]() { return (uint16_t)(rec[3] | rec[4] << 8); };
    auto set_style = [&](uint16_t s) {
        rec[3] = (uint8_t)s;
        rec[4] = (uint8_t)(s >> 8);
    };
    // ATTR_STYLE_TAG means "as the tag says" and is not a set of style bits. It must be replaced
    // by a real start value before bits are masked or added.
    auto from_tag = [&](uint16_t start) {
        if (style() == ATTR_STYLE_TAG)
            set_style(start);
    };
    while (*p) {
        uint8_t c = upper((uint8_t)*p++);
        int32_t v = 0;
        switch (c) {
        case 'L':
        case 'M':
        case 'B':
        case 'E': {
            static const uint16_t weights[4] = {0x0000, 0x0401, 0x0702, 0x0003};
            int w = c == 'L' ? 0 : c == 'M' ? 1 : c == 'B' ? 2 : 3;
            from_tag(1);
            // The mask clears bits 0, 1 and 8 to 11, which hold the weight, and keeps the other
            // styles. "B" on a tag style gives 0x0702, and a following "I" makes it 0x0706.
            set_style((uint16_t)((style() & 0xF0FC) | weights[w]));
            attribute = true;
            break;
        }
        case 'W':
            hdr_parse_number(&p, &v);
            from_tag(0x0401);
            // The number goes into bits 8 to 11, and the low two bits become 2 below 5 and 1 from
            // 5 on: "W4" gives 0x0402, "W7" gives 0x0701. The mask drops higher bits, so the
            // number counts modulo 16.
            set_style((uint16_t)((style() & 0xF0FC) | ((((v << 8) + (v < 5 ? 1 : 0)) + 1) & 0x0F03)));
            attribute = true;
            break;
        case 'I':
        case 'U':
        case 'X':
        case 'S':
        case '^':
        case 'V':
        case 'O':
        case '=': {
            uint16_t bit = c == 'I'   ? 0x0004
                           : c == 'U' ? 0x0008
                           : c == 'X' ? 0x0040
                           : c == 'S' ? 0x0080
                           : c == '^' ? 0x0020
                           : c == 'V' ? 0x0010
                           : c == 'O' ? 0x2000
                                      : 0x4000;
            // These letters only switch bits on. No letter switches a single one off; "D" puts
            // back the whole neutral record.
            from_tag(1);
            set_style((uint16_t)(style() | bit));
            attribute = true;
            break;
        }
        case 'C':
        case 'F':
        case 'J':
        case 'K':
        case 'P':
            // Without a number v stays 0. Values stored directly keep their low byte only, so 300
            // becomes 44, while "." stores 255.
            hdr_parse_number(&p, &v);
            if (c == 'C')
                rec[5] = (uint8_t)v;
            else if (c == 'F') {
                // The font number is mapped to a slot by the host when it offers font_slot;
                // otherwise it is stored as it is.
                const MDLHOST *h = mdl_host();
                rec[1] = h && h->font_slot ? h->font_slot(h->ctx, (uint16_t)v) : (uint8_t)v;
            } else if (c == 'J')
                rec[6] = (uint8_t)v;
            else if (c == 'K')
                rec[7] = (uint8_t)v;
            else
                rec[2] = (uint8_t)v;
            attribute = true;
            break;
        case 'D':
            // This also undoes letters before it in the same code: "<BD>" ends neutral, "<DB>"
            // ends bold.
            memcpy(rec, txt_neutral_attr, sizeof rec);
            attribute = true;
            break;
        case 'R':
        case '|':
        case '+':
        case '~':
        case '_':
            // Held back until the whole code has been checked, because an unknown letter further
            // on must leave the output untouched.
            if (emit_count < (int)sizeof emitted)
                emitted[emit_count++] = c == 'R'   ? TXT_LINE_BREAK
                                        : c == '|' ? 20
                                        : c == '+' ? 19
                                        : c == '~' ? 18
                                                   : 17;
            break;
        default:
            return 0;
        }
    }
    // Special characters precede the attribute record wherever they stood in the code: "<B|>" and
    // "<|B>" both give 20 and then the record.
    for (int i = 0; i < emit_count; i++)
        hdr_put_char(out, emitted[i]);
    if (attribute) {
        memcpy(state, rec, sizeof rec);
        hdr_put(out, rec, ATTRREC_BYTES);
    }
    return 1;
}

// The result tells whether this was an entity code at all. 0 makes the caller show it as text; 1
// is also returned when the item found no room.
int hdr_entity_item(const char *code, uint16_t n, HDROUT *out) {
    if (n < 2 || code[0] != '$')
        return 0;
    uint8_t letter = upper((uint8_t)code[1]);
    if (letter != 'O' && letter != 'D')
        return 0;
    if (!host.entity_on || !host.entity_on(host.ctx))
        return 0;
    uint16_t chars = (uint16_t)(n - 2);
    if (chars > HDR_ENTITY_DATA)
        chars = HDR_ENTITY_DATA;
    // An "O" item always has the full data size, padded with zeros; a "D" item is as long as its
    // text.
    uint16_t data = letter == 'O' ? HDR_ENTITY_DATA : chars;
    uint8_t item[3 + 1 + HDR_ENTITY_DATA + 1] = {};
    // The length word counts the type byte and the data, not the head or the closing byte. "$Dabc"
    // has 3 data bytes, so the length is 4 and the whole item takes 8 bytes.
    uint16_t l = (uint16_t)(1 + data);
    item[0] = TXT_ITEM;
    item[1] = (uint8_t)l;
    item[2] = (uint8_t)(l >> 8);
    item[3] = letter == 'O' ? ITEM_ENTITY_REF : ITEM_ENTITY_DATA;
    memcpy(item + 4, code + 2, chars);
    item[4 + data] = TXT_ITEM_CLOSE;
    if (!hdr_put(out, item, (uint16_t)(5 + data)))
        return 1; // it was an entity code, only without room
    return 1;
}

const char *hdr_expand_field(NEARPTR page, NEARPTR caption, const char *field, HDROUT *out, uint8_t *state) {
    // field must point at the opening character. The first matching closing character ends the
    // field, so fields do not nest; the result is where the caller goes on reading.
    char open = *field;
    char close = open == '[' ? ']' : open == '<' ? '>' : '^';
    const char *end = field_close(field + 1, close);
    if (!end) {
        // Without its closing character the rest is text.
        copy_plain(field, field + strlen(field), out);
        return field + strlen(field);
    }
    if (open == '[')
        expand_variable(page, caption, field, end, out);
    else if (open == '<')
        expand_code(field, end, state, out);
    // A caret field is left out.
    return end + 1;
}

void hdr_expand_into(NEARPTR page, NEARPTR caption, const char *tmpl, HDROUT *out, int brackets) {
    // Each template starts from the neutral attributes, and the state then runs through all its
    // codes: "<B>" followed by "<I>" later gives bold italic.
    uint8_t state[ATTRREC_BYTES];
    memcpy(state, txt_neutral_attr, sizeof state);
    const char *p = tmpl;
    while (p && *p && !out->full) {
        char c = *p;
        // With brackets zero a "[" is ordinary text, while angle codes and caret fields are still
        // handled.
        if ((c == '[' && brackets) || c == '<' || c == '^') {
            p = hdr_expand_field(page, caption, p, out, state);
            continue;
        }
        hdr_put_text_char(out, (uint8_t)c);
        p++;
    }
}

uint8_t *hdr_expand_template(NEARPTR page, NEARPTR caption, const char *tmpl, uint8_t *out, uint16_t room,
                             int brackets) {
    HDROUT o = hdr_out(out, room);
    // The normal result points at the closing zero, so the caller gets the length by subtracting
    // out; here nothing is written.
    if (!out || room == 0)
        return out;
    hdr_expand_into(page, caption, tmpl, &o, brackets);
    hdr_out_end(&o);
    return o.p;
}

// ---- Tagged paragraphs ----

int hdr_tagged_text(int mode, NEARPTR tag, NEARPTR tag2, NEARPTR page, HDROUT *out) {
    PARAHIT hit{};
    bool found = false;
    NEARPTR p = page;
    // The mode matters on the starting page only. On earlier pages the last paragraph with the tag
    // is taken, being the nearest one before: if page 5 has none and page 4 has two, the second on
    // page 4 is used.
    for (unsigned guard = 0; p && !found && guard < PAGE_GUARD; guard++) {
        if (p == page && mode == 1)
            found = first_on_page(p, tag, &hit);
        else if (p == page && mode == 2)
            found = begin_on_page(p, tag, tag2, &hit);
        else
            found = last_on_page(p, tag, &hit);
        if (!found)
            p = page_host(p)->prev;
    }
    // The walk reached the first page or the guard without a match, and nothing has been written.
    if (!found)
        return 0;
    copy_para(hit.block, hit.start, hit.end, out);
    return 1;
}

// ---- Time ----

namespace {

void clock_now(int *year, int *month, int *day, int *hour, int *minute) {
    if (host.now) {
        host.now(host.ctx, year, month, day, hour, minute);
        return;
    }
    // Without a host clock the packed DOS words are taken apart. The time has 5 bits of hour, 6 of
    // minute and 5 of seconds: 0x6C80 is 13:36.
    uint16_t date = 0, time = 0;
    win_clock_dos_datetime(&date, &time);
    *year = 1980 + (date >> 9);
    *month = (date >> 5) & 15;
    *day = date & 31;
    *hour = time >> 11;
    *minute = (time >> 5) & 63;
}

} // namespace

void hdr_time_text(HDROUT *out) {
    int y, mo, d, h, mi;
    clock_now(&y, &mo, &d, &h, &mi);
    // Must be settled before the hour is reduced, as 13 and 1 look alike afterwards. Hour 0
    // becomes 12 am, 12 stays 12 pm and 13 becomes 1 pm.
    bool pm = h > 11;
    if (h > 12)
        h -= 12;
    if (h == 0)
        h = 12;
    char text[16];
    snprintf(text, sizeof text, "%d:%02d %s", h, mi, pm ? "pm" : "am");
    hdr_put_text(out, text);
}

void hdr_date_text(HDROUT *out) {
    static const char *const months[12] = {"January",   "February", "March",    "April",
                                           "May",       "June",     "July",     "August",
                                           "September", "October",  "November", "December"};
    int y, mo, d, h, mi;
    clock_now(&y, &mo, &d, &h, &mi);
    // Keeps the index into months and the string number below in range whatever the clock
    // delivers.
    if (mo < 1 || mo > 12)
        mo = 1;
    char name[32];
    // The host's month names are numbered from 4136, so March is 4138. The English name is used
    // when the host has no string routine or it reports failure.
    if (!host.string || !host.string(host.ctx, 4136u + (unsigned)(mo - 1), name, sizeof name))
        snprintf(name, sizeof name, "%s", months[mo - 1]);
    char text[64];
    snprintf(text, sizeof text, "%s %d, %04d", name, d, y);
    hdr_put_text(out, text);
}
