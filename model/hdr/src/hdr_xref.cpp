// The shown text of cross-reference items while they are composed, and the
// installation of the generated-text routines into composition.
#include "hdr/hdr.h"

#include <cstring>

#include "compose/driver.h"
#include "shell/lmutil.h"
#include "typeset/typeset.h"

namespace {

// Limit for the list walks below, so that a list linked into a ring cannot hang composition.
const unsigned GUARD = 10000;

// Offsets of block behind at (exclusive) move by delta: the file entries'
// flow positions, the pages' text ranges and the frames' starts and ends.
void shift_flows(MEMHANDLE block, uint16_t at, int32_t delta) {
    // Offsets up to at stay, later ones move but never to before at. With at 100 and delta -20,
    // 150 becomes 130, 110 becomes 100 and 100 is unchanged.
    auto shift = [&](uint16_t &offset) {
        if (offset > at) {
            int32_t v = offset + delta;
            offset = (uint16_t)(v < at ? at : v);
        }
    };
    NEARPTR e = chp_file_list;
    for (unsigned g = 0; e && g < GUARD; g++) {
        CHPFILEDESC *d = chp_file_desc(e);
        if (d && d->flow_block == block)
            shift(d->flow_offset);
        e = chp_file_host(e)->next;
    }
    // Frames already handled. The same frame may be met in a page's chain and in the repeat table,
    // and moving its offsets twice would misplace its text.
    NEARPTR done[512];
    unsigned done_count = 0;
    auto frame = [&](NEARPTR fr) {
        FRAMEREC *f = frame_host(fr);
        FRAMEATTR *a = frame_attr(fr);
        if (!f || !a)
            return;
        for (unsigned i = 0; i < done_count; i++)
            if (done[i] == fr)
                return;
        if (done_count < 512)
            done[done_count++] = fr;
        // Start and end are tested apart, since a frame's text can begin in one block and end in
        // another.
        if (f->text == block)
            shift(a->text_start);
        if (a->end_block == block)
            shift(a->text_end);
    };
    NEARPTR p = page_list;
    for (unsigned g = 0; p && g < GUARD; g++) {
        PAGEDATA *d = page_data(p);
        if (d && d->start_block == block)
            shift(d->start_offset);
        if (d && d->end_block == block)
            shift(d->end_offset);
        NEARPTR f = page_first_frame(p);
        for (unsigned h = 0; f && h < GUARD; h++) {
            frame(f);
            f = frame_host(f)->next;
        }
        p = page_host(p)->next;
    }
    for (NEARPTR f : page_repeat_table)
        if (f)
            frame(f);
}

// Replaces count bytes at offset by n new ones; 1 done.
int replace_bytes(MEMHANDLE block, uint16_t offset, uint16_t count, const uint8_t *bytes, uint16_t n) {
    // Either part may be empty: a count of 0 only inserts and an n of 0 only deletes.
    if (count && !mem_h_delete(block, offset, count))
        return 0;
    if (n && !mem_h_insert(block, offset, bytes, n))
        return 0;
    return 1;
}

// The roles whose field can stand alone in a reference as letter and number mark; time, date and
// other letters take the general path in xref_shown_text.
bool is_number_role(int role) {
    return role == HV_CHAPTER || role == HV_PAGE || role == HV_FIGURE || role == HV_TABLE;
}

int role_of(uint8_t c) {
    const char *l = hdr_letters();
    c = util_toupper(c);
    for (int i = 1; i < HV_LETTERS; i++)
        if ((uint8_t)l[i] == c)
            return i;
    return -1;
}

} // namespace

void xref_shown_text(MEMHANDLE block, uint16_t item_offset) {
    uint8_t *t = mem_h_addr(block);
    uint16_t len = mem_h_size(block);
    if (!t || item_offset < 3 || item_offset >= len)
        return;
    uint16_t head = (uint16_t)(item_offset - 3);
    int32_t l = txt_item_length(t, len, head);
    int32_t end = txt_item_end(t, len, head);
    if (l < 1 || end < 0)
        return;
    // item_offset is the type byte, three bytes after the item's start, and l counts that byte and
    // the data. With item_offset 10 and l 6 the data is 11 to 15, and the shown text runs from 16
    // up to the closing 27.
    uint16_t data = (uint16_t)(item_offset + 1);
    uint16_t tail = (uint16_t)(item_offset + l);
    uint16_t close = (uint16_t)(end - 1); // the closing 27
    // The item's text, as a zero-terminated string.
    char text[512];
    uint16_t n = (uint16_t)(l - 1);
    if (n >= sizeof text)
        n = sizeof text - 1;
    memcpy(text, t + data, n);
    text[n] = 0;
    // A zero inside the data ends the text early, so n is brought in line with what the string
    // functions see.
    for (uint16_t i = 0; i < n; i++)
        if (!text[i]) {
            n = i;
            break;
        }
    const char *mark = hdr_letters();
    const char *open = strchr(text, '[');
    uint8_t shown[256];
    HDROUT out = hdr_out(shown, sizeof shown);
    int reduce = 0;
    if (open && is_number_role(role_of((uint8_t)open[1])) &&
        util_toupper((uint8_t)open[2]) == (uint8_t)mark[0] && open[3] == ']') {
        // A bare number field: the item keeps just the field.
        char field[5];
        memcpy(field, open, 4);
        field[4] = 0;
        // HDR_CAPTION_XREF makes a figure or table field use hdr_xref_number and hdr_xref_flags,
        // which must be set by now; a page field uses cur_page.
        hdr_expand_into(cur_page, HDR_CAPTION_XREF, field, &out, 1);
        reduce = 1;
        memcpy(text, field, 5);
        n = 4;
    } else if (open && ((is_number_role(role_of((uint8_t)open[1])) &&
                         util_toupper((uint8_t)open[2]) == (uint8_t)mark[0] && open[3] == ',') ||
                        ((role_of((uint8_t)open[1]) == HV_XREF_A || role_of((uint8_t)open[1]) == HV_XREF_C ||
                          role_of((uint8_t)open[1]) == HV_XREF_D) &&
                         open[2] == '*'))) {
        // A resolved reference: what follows the field's "]" (a doubled
        // "]]" stands for "]").
        const char *p = open + 1;
        // With P as the page letter, "[P#,a]]b]12" skips the doubled bracket, stops after b and
        // shows "12". If no closing bracket follows, the shown text is empty.
        while (*p) {
            if (*p == ']' && p[1] == ']') {
                p += 2;
                continue;
            }
            if (*p == ']')
                break;
            p++;
        }
        if (*p == ']')
            for (p++; *p; p++)
                hdr_put_text_char(&out, (uint8_t)*p);
    } else {
        // Only the last 63 characters are expanded: with n at 100 the text starts at 37. No
        // caption is given, so figure and table variables give nothing here.
        const char *from = n > 63 ? text + n - 63 : text;
        hdr_expand_into(cur_page, 0, from, &out, 1);
    }
    uint16_t shown_len = (uint16_t)(out.p - shown);
    int32_t delta = 0;
    // "see [P#] x" has 10 data bytes and shrinks to the 4 of "[P#]": delta is -6, the length word
    // becomes 5, and tail and close move back by 6.
    if (reduce && n != l - 1) {
        if (!replace_bytes(block, data, (uint16_t)(l - 1), (const uint8_t *)text, n))
            return;
        delta += n - (l - 1);
        // Deleting and inserting can move the block's data, so its address is fetched again before
        // the length word is written.
        t = mem_h_addr(block);
        if (!t)
            return;
        wr16(t + head + 1, (uint16_t)(n + 1));
        tail = (uint16_t)(tail + (n - (l - 1)));
        close = (uint16_t)(close + (n - (l - 1)));
    }
    if (!replace_bytes(block, tail, (uint16_t)(close - tail), shown, shown_len))
        return;
    delta += shown_len - (close - tail);
    // One shift covers both replacements. Offsets at or before the item's type byte are
    // unaffected.
    if (delta)
        shift_flows(block, item_offset, delta);
}

// Puts ready-made text into an item's shown part and leaves its data alone. Returns 0 if the
// offset is not that of a well-formed item or the block could not be changed.
int hdr_item_set_shown(MEMHANDLE block, uint16_t item_offset, const uint8_t *shown, uint16_t n) {
    uint8_t *t = mem_h_addr(block);
    uint16_t len = mem_h_size(block);
    if (!t || item_offset < 3 || item_offset >= len)
        return 0;
    uint16_t head = (uint16_t)(item_offset - 3);
    int32_t l = txt_item_length(t, len, head);
    int32_t end = txt_item_end(t, len, head);
    // The last test makes sure that the data ends no later than the closing byte; otherwise the
    // unsigned count close - tail would wrap round.
    if (l < 1 || end < 0 || end - 1 < item_offset + l)
        return 0;
    uint16_t tail = (uint16_t)(item_offset + l);
    uint16_t close = (uint16_t)(end - 1);
    if (!replace_bytes(block, tail, (uint16_t)(close - tail), shown, n))
        return 0;
    int32_t delta = (int32_t)n - (close - tail);
    if (delta)
        shift_flows(block, item_offset, delta);
    return 1;
}

void ts_text_variable(void *ctx, MEMHANDLE block, uint16_t item_offset) {
    (void)ctx;
    xref_shown_text(block, item_offset);
}

void hdr_install(void) {
    // Starts from a copy of the present table, so that the other item routines stay in force and
    // only text_variable is replaced.
    TSITEMHOST items = *ts_item_host();
    items.text_variable = ts_text_variable;
    ts_set_item_host(&items);
    hdr_install_driver();
    anchor_install();
}
