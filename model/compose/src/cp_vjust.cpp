// Vertical justification: the space left at the bottom of each column is
// spread over the column's gaps (between paragraphs, then between lines),
// by feathering or in whole line increments, with error diffusion.
#include "compose/compose.h"

#define C g_cp

void vj_distribute(const int32_t *amounts, int n, int32_t slack, int32_t divisor, int32_t *shares) {
    int64_t err = 0;
    for (int i = 0; i < n; i++) {
        if (divisor <= 0) {
            shares[i] = 0;
            continue;
        }
        int64_t prod = (int64_t)amounts[i] * slack;
        int64_t share = prod / divisor;
        err += prod % divisor;
        if (2 * err > divisor) {
            share++;
            err -= divisor;
        }
        shares[i] = (int32_t)share;
    }
}

int32_t vj_card_increments(int32_t slack, uint16_t increment) {
    if (slack < 0 || increment == 0)
        return 0;
    return (slack * 8 + 80) / increment;
}

namespace {

enum { VJ_ABOVE = 0x01, VJ_BELOW = 0x02, VJ_BETWEEN = 0x04 };

int32_t amount(uint16_t raw, const VJSETTINGS *vs) {
    return vs->carding ? raw / vs->line_increment : raw / 8;
}

// The three adjustable amounts of a line's tag (read at once: the tag
// cache may reuse its copy on the next call).
struct AMOUNTS {
    int32_t above, below, between;
};
AMOUNTS line_amounts(FARPTR node, const VJSETTINGS *vs) {
    AMOUNTS a{0, 0, 0};
    LINEHDR *h = ts_line_hdr(node);
    TAGREC *t = h && h->tag ? ptag_copy(h->tag) : nullptr;
    if (t) {
        a.above = amount(t->packed_above, vs);
        a.below = amount(t->packed_below, vs);
        a.between = amount(t->vj_between, vs);
    }
    return a;
}

// One column: lines [from, to) of the frame.
void vjustify_column(uint16_t from, uint16_t to, int32_t bottom, const VJSETTINGS *vs) {
    if (from >= to)
        return;
    static int32_t amounts[CP_MAX_LINES], shares[CP_MAX_LINES];
    static uint8_t classes[CP_MAX_LINES];
    int32_t total[3] = {0, 0, 0};
    int32_t text_bottom = 0;
    for (uint16_t i = from; i < to; i++) {
        const CPLINE &l = C.lines[i];
        LINEHDR *h = ts_line_hdr(l.node);
        int32_t b = h ? (int32_t)(l.depth >> 3) + h->descent : l.depth >> 3;
        if (b > text_bottom)
            text_bottom = b;
    }
    // Classes at each node: the gap above it.
    for (uint16_t i = from; i < to; i++) {
        const CPLINE &l = C.lines[i];
        classes[i - from] = 0;
        amounts[i - from] = 0;
        if (i == from)
            continue;
        AMOUNTS own = line_amounts(l.node, vs);
        int32_t a = 0;
        if (l.para != C.lines[i - 1].para) {
            int32_t above = own.above, below = line_amounts(C.lines[i - 1].node, vs).below;
            if (above)
                classes[i - from] |= VJ_ABOVE;
            if (below)
                classes[i - from] |= VJ_BELOW;
            a = above + below;
            total[0] += above;
            total[1] += below;
        } else {
            a = own.between;
            if (a)
                classes[i - from] |= VJ_BETWEEN;
            total[2] += a;
        }
        amounts[i - from] = a;
    }
    int32_t slack = bottom - text_bottom - 1;
    if (vs->carding)
        slack = vj_card_increments(slack, vs->line_increment);
    if (slack <= 0)
        return;
    int64_t cap_para = (int64_t)(total[0] + total[1]) * vs->spread_limit / 1000;
    int64_t cap_lines = (int64_t)total[2] * vs->spread_limit / 1000;
    if (cap_para + cap_lines < slack)
        return; // the gaps cannot take it all
    uint8_t mask = VJ_ABOVE | VJ_BELOW;
    int32_t divisor = total[0] + total[1];
    if (cap_para < slack) {
        mask |= VJ_BETWEEN;
        divisor += total[2];
    }
    int n = to - from;
    for (int k = 0; k < n; k++)
        if (!(classes[k] & mask))
            amounts[k] = 0;
    vj_distribute(amounts, n, slack, divisor, shares);
    int32_t run = 0;
    for (int k = 0; k < n; k++) {
        run += shares[k];
        int32_t shift = vs->carding ? run * vs->line_increment / 8 : run;
        if (LINEHDR *h = ts_line_hdr(C.lines[from + k].node))
            h->shift = (int16_t)shift;
    }
}

} // namespace

int ts_vjustify_frame(const CPAREA *areas, int count, const VJSETTINGS *vs) {
    if (!vs || !vs->on || (vs->carding && vs->line_increment == 0))
        return 0;
    uint16_t i = 0;
    while (i < C.line_count) {
        uint8_t a = C.lines[i].area;
        uint16_t j = i;
        while (j < C.line_count && C.lines[j].area == a)
            j++;
        if (a < count)
            vjustify_column(i, j, areas[a].y + areas[a].h - 1, vs);
        i = j;
    }
    return 1;
}

void vj_frame_settings(const FRAMEATTR *attr, uint16_t chapter_word, uint16_t chapter_spread,
                       uint16_t increment, int page_off, VJSETTINGS *out) {
    uint16_t word = attr->frame_flags;
    uint16_t spread = attr->vj[0];
    if (!(word & VJF_OWN)) {
        word = chapter_word;
        spread = chapter_spread;
    }
    out->on = !page_off && (word & VJF_ON) && !((word & VJF_CARDING) && increment == 0);
    out->carding = (word & VJF_CARDING) != 0;
    out->spread_limit = spread;
    out->line_increment = increment;
}

void cp_frame_settings(FRAMEREC *frame, const FRAMEATTR *attr, uint8_t widow, uint8_t orphan,
                       CPSETTINGS *out) {
    uint16_t typo = attr->frame_flags;
    if (!(typo & TYPO_OWN_BALANCE))
        frame->flags =
            (uint16_t)((frame->flags & ~FF_BALANCE) | ((chapter_flags & CHF_BALANCE) ? FF_BALANCE : 0));
    out->widow = (typo & TYPO_WIDOW) ? attr->widow : widow;
    out->orphan = (typo & TYPO_ORPHAN) ? attr->orphan : orphan;
    out->balance = attr->columns >= 2 && (frame->flags & FF_BALANCE);
    out->double_sided = (chapter_flags & CHF_DOUBLE_SIDED) != 0;
}
