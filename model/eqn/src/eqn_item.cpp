// Equation items of the text stream: formatting an item into its draw list
// and storing the list back into the text block.
#include <cstring>

#include "eqn/eqn.h"
#include "model/txtstream.h"
#include "shell/lmmem.h"

namespace {

uint16_t get16(const uint8_t *p) { return (uint16_t)(p[0] | p[1] << 8); }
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
    if (item < 3 || (uint32_t)item + EQI_SOURCE > len || text[item - 3] != TXT_ITEM || text[item] != 6)
        return 0;
    uint16_t l = get16(text + item - 2);
    uint16_t src = get16(text + item + EQI_N);
    if ((uint32_t)item + l > len || (uint32_t)EQI_SOURCE + src > l)
        return 0;
    *n = src;
    *list_len = (uint16_t)(l - EQI_SOURCE - src);
    return 1;
}

} // namespace

uint8_t *eqn_compile(MEMHANDLE block, uint16_t item, const EQNITEMHOST *host) {
    uint8_t *text = mem_h_addr(block);
    uint16_t size = mem_h_size(block);
    uint16_t n = 0, old_len = 0;
    if (!text || !host || !item_shape(text, size, item, &n, &old_len) || n == 0)
        return text;
    uint8_t *h = text + item;
    EQNFONT f{};
    f.face = h[EQI_FACE];
    f.size = h[EQI_SIZE] < 1 ? 1 : h[EQI_SIZE] > 254 ? 254 : h[EQI_SIZE];
    f.style = (uint16_t)((get16(h + EQI_STYLE) | EQN_STYLE_ITALIC) & ~EQN_STYLE_BOLD);
    f.colour = h[EQI_COLOUR];
    eqn_begin(text, host->nodes, host->node_limit);
    if (!eqn_tokenize((uint16_t)(item + EQI_SOURCE), n) || !eqn_parse(g_eqn.head))
        return text;
    g_eqn.fonts = host->fonts;
    g_eqn.sym_face = host->sym_face;
    g_eqn.base_size = h[EQI_SIZE];
    g_eqn.sub_size = h[EQI_SUB_SIZE];
    g_eqn.sup_size = h[EQI_SUP_SIZE];
    g_eqn.sup_shift = (int16_t)get16(h + EQI_SUP_SHIFT);
    g_eqn.sub_shift = (int16_t)get16(h + EQI_SUB_SHIFT);
    g_eqn.list_start = (uint16_t)(item + EQI_SOURCE + n);
    eqn_layout(g_eqn.head, &f);
    // The list may take what the build buffer has beside the rest of the block.
    int32_t room = EQN_BUILD_BYTES - ((int32_t)size - old_len);
    if (room <= EQD_HEADER)
        return text;
    uint8_t *buf = build_buffer();
    int16_t w, a, d;
    uint16_t len = eqn_emit(g_eqn.head, &f, &w, &a, &d, buf, (uint16_t)room);
    if (len == 0 || (uint32_t)size - old_len + len > 0xFFFF)
        return text;
    put16(buf + 6, (uint16_t)(n + 16));
    uint16_t at = g_eqn.list_start;
    if (len > old_len) {
        // Room first, so that a failure leaves the old list whole.
        int keep = g_mem_text_hooks.equation_editing;
        g_mem_text_hooks.equation_editing = 1;
        int ok = mem_h_insert(block, (uint16_t)(at + old_len), buf + old_len, (uint16_t)(len - old_len));
        g_mem_text_hooks.equation_editing = keep;
        if (!ok)
            return mem_h_addr(block);
    } else if (len < old_len) {
        int keep = g_mem_text_hooks.equation_editing;
        g_mem_text_hooks.equation_editing = 1;
        int ok = mem_h_delete(block, (uint16_t)(at + len), (uint16_t)(old_len - len));
        g_mem_text_hooks.equation_editing = keep;
        if (!ok)
            return mem_h_addr(block);
    }
    text = mem_h_addr(block);
    std::memcpy(text + at, buf, len);
    h = text + item;
    put16(h - 2, (uint16_t)(EQI_SOURCE + n + len));
    put16(h + EQI_WIDTH, (uint16_t)w);
    put16(h + EQI_ASCENT, (uint16_t)a);
    put16(h + EQI_DESCENT, (uint16_t)d);
    return text;
}

uint8_t *eqn_format_item(MEMHANDLE block, uint16_t item, const EQNITEMHOST *host) {
    return eqn_compile(block, item, host);
}

void eqn_item_hook(void *ctx, MEMHANDLE block, uint16_t item) {
    eqn_format_item(block, item, static_cast<const EQNITEMHOST *>(ctx));
}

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
        if (k == EQD_SRC_RUN) {
            uint16_t back = get16(l + i + 9);
            if (back > n || l[i + 1] == 0 || l[i + 1] > back)
                return 0; // the characters must lie inside the source
        }
        i += size;
    }
    return 0;
}
