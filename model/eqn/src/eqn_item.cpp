// Equation items of the text stream: formatting an item into its draw list
// and storing the list back into the text block.
#include <cstring>

#include "eqn/eqn.h"
#include "model/chpfile.h"
#include "model/txtstream.h"
#include "shell/lmmem.h"

namespace {

// Reads a little-endian value byte by byte, so p needs no alignment. Bytes 0x34 0x12 give 0x1234.
uint16_t get16(const uint8_t *p) {
    return (uint16_t)(p[0] | p[1] << 8);
}
void put16(uint8_t *p, uint16_t v) {
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
}

// The build buffer, taken on first use and kept.
uint8_t *build_buffer() {
    static uint8_t *buf = new uint8_t[EQN_BUILD_BYTES];
    return buf;
}

// The item's source length and list length, or 0 when the item is not a
// whole equation item inside len bytes.
int item_shape(const uint8_t *text, uint16_t len, uint16_t item, uint16_t *n, uint16_t *list_len) {
    // An item offset points just past a three-byte prefix: the TXT_ITEM byte at item - 3 and the
    // length at item - 2. The length counts from item itself and covers header, source and list.
    // The outputs are written only on success.
    if (item < 3 || (uint32_t)item + EQI_SOURCE > len || text[item - 3] != TXT_ITEM || text[item] != 6)
        return 0;
    uint16_t l = get16(text + item - 2);
    uint16_t src = get16(text + item + EQI_N);
    // The source comes first and the list takes what is left: a length of EQI_SOURCE + 50 with a
    // source of 30 means a list of 20 bytes. Refusing a source longer than the item keeps the
    // subtraction below from wrapping.
    if ((uint32_t)item + l > len || (uint32_t)EQI_SOURCE + src > l)
        return 0;
    *n = src;
    *list_len = (uint16_t)(l - EQI_SOURCE - src);
    return 1;
}

} // namespace

namespace {

// Lays the item out into the build buffer; the block stays locked meanwhile
// (font selection may map other pages). Gives the list's length, 0 when
// nothing can be formatted.
uint16_t build_list(MEMHANDLE block, uint16_t item, const EQNITEMHOST *host, int16_t *w, int16_t *a,
                    int16_t *d) {
    uint8_t *text = mem_h_addr(block);
    uint16_t size = mem_h_size(block);
    uint16_t n = 0, old_len = 0;
    if (!text || !host || !item_shape(text, size, item, &n, &old_len) || n == 0)
        return 0;
    text = mem_lock(block, 1);
    if (!text)
        return 0;
    uint16_t len = 0;
    uint8_t *h = text + item;
    EQNFONT f{};
    f.face = h[EQI_FACE];
    f.size = h[EQI_SIZE] < 1 ? 1 : h[EQI_SIZE] > 254 ? 254 : h[EQI_SIZE];
    // Equations start out italic and not bold, whatever the stored style says; commands in the
    // source can change that later.
    f.style = (uint16_t)((get16(h + EQI_STYLE) | EQN_STYLE_ITALIC) & ~EQN_STYLE_BOLD);
    f.colour = h[EQI_COLOUR];
    eqn_begin(text, host->nodes, host->node_limit);
    if (eqn_tokenize((uint16_t)(item + EQI_SOURCE), n) && eqn_parse(g_eqn.head)) {
        g_eqn.fonts = host->fonts;
        g_eqn.sym_face = host->sym_face;
        g_eqn.base_size = h[EQI_SIZE];
        g_eqn.sub_size = h[EQI_SUB_SIZE];
        g_eqn.sup_size = h[EQI_SUP_SIZE];
        g_eqn.sup_shift = (int16_t)get16(h + EQI_SUP_SHIFT);
        g_eqn.sub_shift = (int16_t)get16(h + EQI_SUB_SHIFT);
        // Source runs in the new list are written as distances back from this offset, the end of
        // the source, so they stay right when the block or the item moves.
        g_eqn.list_start = (uint16_t)(item + EQI_SOURCE + n);
        eqn_layout(g_eqn.head, &f);
        // The list may take what the build buffer has beside the rest of the block.
        int32_t room = EQN_BUILD_BYTES - ((int32_t)size - old_len);
        // The old list's bytes count as free because the new list replaces them. Without space for
        // more than the header, len stays 0 and the caller keeps the old list.
        if (room > EQD_HEADER) {
            len = eqn_emit(g_eqn.head, &f, w, a, d, build_buffer(), (uint16_t)room);
            put16(build_buffer() + 6, (uint16_t)(n + 16));
        }
    }
    mem_lock(block, 0);
    return len;
}

} // namespace

uint8_t *eqn_compile(MEMHANDLE block, uint16_t item, const EQNITEMHOST *host) {
    int16_t w = 0, a = 0, d = 0;
    uint16_t len = build_list(block, item, host, &w, &a, &d);
    uint8_t *text = mem_h_addr(block);
    uint16_t size = mem_h_size(block);
    uint16_t n = 0, old_len = 0;
    // A failure up to here leaves the old list in place. The last test keeps the resized block
    // within 16-bit offsets.
    if (len == 0 || !item_shape(text, size, item, &n, &old_len) || (uint32_t)size - old_len + len > 0xFFFF)
        return text;
    const uint8_t *buf = build_buffer();
    uint16_t at = (uint16_t)(item + EQI_SOURCE + n);
    // Only the difference in length is inserted or deleted. Growing from 20 to 30 bytes inserts
    // the new list's last 10 bytes behind the old list and passes +10 to flow_shift_positions.
    // With equal lengths the list is simply overwritten.
    if (len > old_len) {
        // Room first, so that a failure leaves the old list whole.
        int keep = g_mem_text_hooks.equation_editing;
        // The flag is put back to its former value, not to 0, so a caller that had already set it
        // keeps it.
        g_mem_text_hooks.equation_editing = 1;
        int ok = mem_h_insert(block, (uint16_t)(at + old_len), buf + old_len, (uint16_t)(len - old_len));
        g_mem_text_hooks.equation_editing = keep;
        if (!ok)
            return mem_h_addr(block);
        flow_shift_positions(block, (uint16_t)(at + old_len), (int32_t)len - old_len);
    } else if (len < old_len) {
        int keep = g_mem_text_hooks.equation_editing;
        g_mem_text_hooks.equation_editing = 1;
        int ok = mem_h_delete(block, (uint16_t)(at + len), (uint16_t)(old_len - len));
        g_mem_text_hooks.equation_editing = keep;
        if (!ok)
            return mem_h_addr(block);
        flow_shift_positions(block, (uint16_t)(at + old_len), (int32_t)len - old_len);
    }
    // Inserting or deleting can move the block's text, so the address is taken again before the
    // copy.
    text = mem_h_addr(block);
    std::memcpy(text + at, buf, len);
    uint8_t *h = text + item;
    // item_shape derives the list's length from this field, so it has to change together with the
    // list.
    put16(h - 2, (uint16_t)(EQI_SOURCE + n + len));
    put16(h + EQI_WIDTH, (uint16_t)w);
    put16(h + EQI_ASCENT, (uint16_t)a);
    put16(h + EQI_DESCENT, (uint16_t)d);
    return text;
}

uint8_t *eqn_format_item(MEMHANDLE block, uint16_t item, const EQNITEMHOST *host) {
    return eqn_compile(block, item, host);
}

// Fits eqn_format_item to a callback: ctx must point to an EQNITEMHOST. The returned address is
// dropped, so a caller must fetch the block's address anew.
void eqn_item_hook(void *ctx, MEMHANDLE block, uint16_t item) {
    eqn_format_item(block, item, static_cast<const EQNITEMHOST *>(ctx));
}

// Walks the records without drawing. The list passes only if each record up to EQD_END is known
// and fits. eqn_draw relies on this and has no bounds checks of its own.
int eqn_check_list(const uint8_t *text, uint16_t len, uint16_t item) {
    uint16_t n = 0, list_len = 0;
    if (!text || !item_shape(text, len, item, &n, &list_len) || list_len < EQD_HEADER + 1)
        return 0;
    const uint8_t *l = text + item + EQI_SOURCE + n;
    if (l[0] != EQD_START)
        return 0;
    uint32_t i = EQD_HEADER;
    while (i < list_len) {
        uint8_t k = l[i];
        uint32_t size;
        if (k == EQD_END)
            return 1;
        // A literal run has no separate opcode: the byte is the character count, followed by two
        // bytes of width, five of font and the characters. A count of 5 takes 13 bytes.
        if (k >= 1 && k <= 0x7F)
            size = 8u + k;
        else if (k == EQD_SRC_RUN)
            size = 11;
        else if (k == EQD_REPEAT)
            size = 12;
        else if (k == EQD_RULE)
            size = 8;
        else if (k == EQD_MOVE)
            size = 5;
        else if (k == EQD_DELIM)
            size = 10;
        else if (k == EQD_MARK)
            size = 1;
        else
            return 0;
        if (i + size > list_len)
            return 0;
        // The distance counts back from the end of the source, so 4 back allows at most 4
        // characters; a fifth would be read from the list.
        if (k == EQD_SRC_RUN) {
            uint16_t back = get16(l + i + 9);
            if (back > n || l[i + 1] == 0 || l[i + 1] > back)
                return 0; // the characters must lie inside the source
        }
        i += size;
    }
    return 0;
}

int32_t g_eqn_mark_x;
int g_eqn_mark_set;

int eqn_draw(const uint8_t *text, uint16_t len, uint16_t item, int32_t ox, int32_t oy, const EQNOUT *out) {
    if (!out || !eqn_check_list(text, len, item))
        return 0;
    uint16_t n = get16(text + item + EQI_N);
    const uint8_t *src_end = text + item + EQI_SOURCE + n;
    const uint8_t *l = src_end;
    // Shifts the whole equation so that its line-up point falls on the last mark drawn: a mark at
    // 1000 and a point at 300 give an origin of 700. The mark is global and carries over to later
    // items, so the order of drawing matters.
    if (l[1] && g_eqn_mark_set)
        ox = g_eqn_mark_x - (int16_t)get16(l + 2);
    int32_t cx = 0, cy = 0;
    auto font_at = [](const uint8_t *p) { return EQNGLYPHS{p[0], p[1], get16(p + 2), p[4]}; };
    for (uint32_t i = EQD_HEADER; l[i] != EQD_END;) {
        uint8_t k = l[i];
        const uint8_t *r = l + i;
        if (k >= 1 && k <= 0x7F) {
            EQNGLYPHS g = font_at(r + 3);
            int32_t adv = get16(r + 1);
            out->text(out->ctx, ox + cx, oy + cy, 0, &g, r + 8, k, adv);
            cx += adv;
            i += 8u + k;
        } else if (k == EQD_SRC_RUN) {
            EQNGLYPHS g = font_at(r + 4);
            int32_t adv = get16(r + 2);
            out->text(out->ctx, ox + cx, oy + cy, 0, &g, src_end - get16(r + 9), r[1], adv);
            cx += adv;
            i += 11;
        } else if (k == EQD_REPEAT) {
            // The top bit asks for one more piece at a fixed x. With 0x8064, a count of 2 and a
            // final x of 150, pieces stand at 0, 100 and 150; the overlap makes the line end at
            // exactly 250.
            EQNGLYPHS g = font_at(r + 4);
            uint16_t pw = get16(r + 2);
            int32_t piece = pw & 0x7FFF;
            for (int j = 0; j < r[1]; j++)
                out->text(out->ctx, ox + cx + piece * j, oy + cy, 0, &g, r + 9, 1, piece);
            int32_t end = cx + piece * r[1];
            if (pw & 0x8000) {
                int32_t fx = (int16_t)get16(r + 10);
                out->text(out->ctx, ox + fx, oy + cy, 0, &g, r + 9, 1, piece);
                end = fx + piece;
            }
            cx = end;
            i += 12;
        } else if (k == EQD_RULE) {
            out->rect(out->ctx, ox + (int16_t)get16(r + 1), oy + (int16_t)get16(r + 3), get16(r + 5), 8,
                      r[7]);
            i += 8;
        } else if (k == EQD_MOVE) {
            cx = (int16_t)get16(r + 1);
            cy = (int16_t)get16(r + 3);
            i += 5;
        } else if (k == EQD_MARK) {
            g_eqn_mark_x = ox + cx;
            g_eqn_mark_set = 1;
            i += 1;
        } else { // built-up delimiter at the current position, its top there
            EQNGLYPHS g{r[7], r[8], 0, r[9]};
            int count = r[5] ? r[5] : 1;
            uint8_t top = r[6];
            int32_t x = ox + cx, y = oy + cy;
            int32_t step = (int16_t)get16(r + 3) / count;
            if (count == 1) {
                out->text(out->ctx, x, y, 1, &g, &top, 1, get16(r + 1));
            } else {
                // A delimiter's pieces have consecutive codes: '(' has its top at 198, middle and
                // filler at 199 and bottom at 200. Braces fill with 207 because their middle is a
                // shape of its own, and a bar is 207 throughout.
                int bar = top == 207;
                int brace = top == 204 || top == 220;
                uint8_t mid = bar ? 207 : (uint8_t)(top + 1);
                uint8_t bottom = bar ? 207 : (uint8_t)(top + 2);
                uint8_t ext = bar || brace ? 207 : (uint8_t)(top + 1);
                int32_t w = get16(r + 1);
                out->text(out->ctx, x, y, 1, &g, &top, 1, w);
                out->text(out->ctx, x, y + step * (count - 1), 1, &g, &bottom, 1, w);
                if (count >= 3) {
                    // Of 5 pieces, number 2 is the middle and the loop fills 1 and 3.
                    // fit_delimiter gives an odd count from 3 up, so no gap remains.
                    int32_t my = y + step * ((count - 1) / 2);
                    out->text(out->ctx, x, my, 1, &g, &mid, 1, w);
                    for (int j = 1; j <= (count - 3) / 2; j++) {
                        out->text(out->ctx, x, y + step * j, 1, &g, &ext, 1, w);
                        out->text(out->ctx, x, my + step * j, 1, &g, &ext, 1, w);
                    }
                }
            }
            i += 10;
        }
    }
    return 1;
}

int eqn_format_para(MEMHANDLE block, uint16_t para_offset, const EQNPARAFONT *tag, const EQNITEMHOST *host) {
    TSFONTREQ cur = tag->font;
    int done = 0;
    uint16_t pos = para_offset;
    for (int guard = 0; guard < 0x10000; guard++) {
        uint8_t *text = mem_h_addr(block);
        uint16_t len = mem_h_size(block);
        uint16_t next = 0;
        int code = text ? txt_step(text, len, pos, &next) : TXT_STEP_END;
        if (code < 0 || code == TXT_PARA_END)
            break;
        if (code == TXT_ATTR) {
            // An attribute sets all four font values; ATTR_AS_TAG or ATTR_STYLE_TAG brings back
            // the paragraph tag's value, not that of the attribute before.
            const uint8_t *a = text + pos;
            uint16_t style = get16(a + 3);
            cur.slot = a[1] == ATTR_AS_TAG ? tag->font.slot : a[1];
            cur.size = a[2] == ATTR_AS_TAG ? tag->font.size : a[2];
            cur.style = style == ATTR_STYLE_TAG ? tag->font.style : style;
            cur.colour = a[5] == ATTR_AS_TAG ? tag->font.colour : a[5];
        } else if (code == TXT_ITEM && next > pos + 3 && text[pos + 3] == 6) {
            uint16_t item = (uint16_t)(pos + 3), n = 0, list = 0;
            if (item_shape(text, len, item, &n, &list)) {
                // The font in force goes into the item header before formatting, because
                // build_list reads face, sizes and shifts from there.
                uint8_t *h = text + item;
                h[EQI_FACE] = cur.slot;
                h[EQI_SIZE] = cur.size;
                put16(h + EQI_STYLE, (uint16_t)(cur.style & 0xFF07));
                h[EQI_COLOUR] = cur.colour;
                h[EQI_SUB_SIZE] = tag->sub_size;
                h[EQI_SUP_SIZE] = tag->sup_size;
                put16(h + EQI_SUP_SHIFT, (uint16_t)tag->sup_shift);
                put16(h + EQI_SUB_SHIFT, (uint16_t)tag->sub_shift);
                uint16_t before = mem_h_size(block);
                eqn_format_item(block, item, host);
                done++;
                next = (uint16_t)(next + (mem_h_size(block) - before));
            }
            text = mem_h_addr(block);
            len = mem_h_size(block);
            // Formatting may have changed the item's length, so its end is worked out again from
            // the block's new contents.
            int32_t end = txt_item_end(text, len, pos);
            if (end < 0)
                break;
            next = (uint16_t)end;
        }
        if (next <= pos)
            break;
        pos = next;
    }
    return done;
}

int eqn_draw_item(MEMHANDLE block, uint16_t item, const EQNITEMHOST *host, int32_t ox, int32_t oy,
                  const EQNOUT *out) {
    uint8_t *text = mem_h_addr(block);
    uint16_t len = mem_h_size(block);
    uint16_t n = 0, list = 0;
    // An item without a list is not formatted here; a list that eqn_draw refuses is rebuilt once
    // and tried again.
    if (!text || !item_shape(text, len, item, &n, &list) || list == 0)
        return 0;
    if (eqn_draw(text, len, item, ox, oy, out))
        return 1;
    text = eqn_format_item(block, item, host);
    return eqn_draw(text, mem_h_size(block), item, ox, oy, out);
}
