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

// Amounts of one node, by class; before: given before the node's own shift,
// after: to the nodes that follow.
struct VJNODE {
    uint16_t index; // in g_cp.lines
    uint16_t classes;
    int32_t top, frame, table_top, above, between; // before the node
    int32_t table_bottom, below;                   // after it
};

int32_t amount(int32_t raw, const VJSETTINGS *vs) {
    if (raw <= 0)
        return 0;
    return vs->carding ? raw / vs->line_increment : raw / 8;
}

// A frame gap in 1/1200 inch as an amount.
int32_t gap_amount(int32_t gap, const VJSETTINGS *vs) {
    if (gap <= 0)
        return 0;
    return vs->carding ? gap * 8 / vs->line_increment : gap;
}

// The three adjustable amounts of a node's tag (read at once: the tag
// cache may reuse its copy on the next call).
struct AMOUNTS {
    int32_t above, below, between;
    uint16_t flags;
};
AMOUNTS tag_amounts(NEARPTR tag, const VJSETTINGS *vs) {
    AMOUNTS a{0, 0, 0, 0};
    TAGREC *t = tag ? ptag_copy(tag) : nullptr;
    if (t) {
        a.above = amount(t->packed_above, vs);
        a.below = amount(t->packed_below, vs);
        a.between = amount(t->vj_between, vs);
        a.flags = t->flags;
    }
    return a;
}

// The top and bottom allowances of the table a row block belongs to (its
// index head names the table's record block).
void table_allowances(MEMHANDLE row, const VJSETTINGS *vs, int32_t *top, int32_t *bottom) {
    *top = *bottom = 0;
    if (!row || mem_h_size(row) < PARAINDEX_BYTES)
        return;
    uint8_t *p = mem_lock(row, 1);
    MEMHANDLE rec = p ? rd16(p + offsetof(PARAINDEX, table_rec)) : 0;
    if (p)
        mem_lock(row, 0);
    if (!rec || mem_h_size(rec) < TBLREC_VJ_BOTTOM + 4)
        return;
    uint8_t *r = mem_lock(rec, 1);
    if (!r)
        return;
    int32_t a = (int32_t)(rd16(r + TBLREC_VJ_TOP) | (uint32_t)rd16(r + TBLREC_VJ_TOP + 2) << 16);
    int32_t b = (int32_t)(rd16(r + TBLREC_VJ_BOTTOM) | (uint32_t)rd16(r + TBLREC_VJ_BOTTOM + 2) << 16);
    mem_lock(rec, 0);
    *top = amount(a, vs);
    *bottom = amount(b, vs);
}

int overlaps(int32_t a0, int32_t a1, int32_t b0, int32_t b1) {
    return a0 < b1 && b0 < a1;
}

// A node's shift word (nodes lie at odd addresses: written bytewise).
void set_shift(const CPLINE &l, int16_t v) {
    if (uint8_t *p = ts_node(l.node))
        wr16(p + offsetof(LINEHDR, shift), (uint16_t)v);
}

uint8_t node_kind(const CPLINE &l) {
    uint8_t *p = ts_node(l.node);
    return p ? (uint8_t)(p[offsetof(LINEHDR, kind)] & LN_KIND_MASK) : 0xFF;
}

int32_t node_bottom(const CPLINE &l) {
    uint8_t *p = ts_node(l.node);
    if (!p)
        return l.depth >> 3;
    uint8_t kind = p[offsetof(LINEHDR, kind)] & LN_KIND_MASK;
    if (kind == LN_LINE) {
        const LINEHDR *h = reinterpret_cast<const LINEHDR *>(p);
        int32_t d = h->depth < 0 ? -h->depth : h->depth;
        return d + h->descent;
    }
    // A marker reaches as deep as its rules; a table row to its row's bottom.
    return (l.bottom + 7) >> 3;
}

// One column: the groups' areas [a0, a1] of the working areas.
void vjustify_column(const CPAREA *areas, int a0, int a1, const VJSETTINGS *vs, const VJFRAME *frames,
                     int nframes) {
    auto in_column = [&](uint8_t area) {
        return area >= a0 && area <= a1 && areas[area].column == areas[a0].column;
    };
    uint16_t from = 0;
    while (from < C.line_count && !in_column(C.lines[from].area))
        from++;
    uint16_t to = from;
    while (to < C.line_count && in_column(C.lines[to].area))
        to++;
    if (from >= to)
        return;
    // No node moves unless the analysis below says so.
    for (uint16_t i = from; i < to; i++) {
        set_shift(C.lines[i], 0);
        if (node_kind(C.lines[i]) == LN_MARKER)
            reinterpret_cast<PARAMARK *>(ts_node(C.lines[i].node))->below_shift = 0;
    }
    static VJNODE nodes[CP_MAX_LINES];
    int n = 0;
    int32_t text_bottom = 0;
    int32_t t_top = 0, t_frame = 0, t_para = 0, t_lines = 0;

    // Gaps of the frames touching the column's top and bottom, and of the
    // frames that interrupt it between its areas (repeating frames aside).
    const CPAREA &first = areas[a0];
    int32_t top_gap = 0, bottom_gap = 0;
    int32_t bottom_y = 0;
    for (int k = a0; k <= a1; k++)
        if (areas[k].column == first.column && areas[k].y + areas[k].h > bottom_y)
            bottom_y = areas[k].y + areas[k].h;
    for (int f = 0; f < nframes; f++) {
        const VJFRAME &fr = frames[f];
        if (fr.repeating)
            continue;
        int32_t fb = fr.y + fr.h;
        if (fb >= first.y - 1 && fb <= first.y + 1 &&
            overlaps(fr.x, fr.x + fr.w, first.x, first.x + first.w)) {
            if (fr.gap > top_gap)
                top_gap = fr.gap;
        }
        if (fr.y >= bottom_y - 1 && fr.y <= bottom_y + 1 &&
            overlaps(fr.x, fr.x + fr.w, first.x, first.x + first.w)) {
            if (fr.gap > bottom_gap)
                bottom_gap = fr.gap;
        }
    }
    top_gap = gap_amount(top_gap, vs);
    bottom_gap = gap_amount(bottom_gap, vs);
    // The frame gaps at the first node of each further area.
    auto frame_gap_before = [&](int area) -> int32_t {
        int prev = -1;
        for (int k = area - 1; k >= a0; k--)
            if (areas[k].column == first.column) {
                prev = k;
                break;
            }
        if (prev < 0)
            return 0;
        const CPAREA &p = areas[prev], &a = areas[area];
        int32_t g0 = p.y + p.h, g1 = a.y;
        if (g1 <= g0)
            return 0; // directly below: nothing lies between
        int32_t sum = 0, seen = 0;
        for (int f = 0; f < nframes && seen < 15; f++) {
            const VJFRAME &fr = frames[f];
            if (fr.repeating || !overlaps(fr.y, fr.y + fr.h, g0 - 1, g1 + 1) ||
                !overlaps(fr.x, fr.x + fr.w, a.x - 300, a.x - 300 + a.w + 600))
                continue;
            seen++;
            sum += gap_amount(fr.gap, vs);
        }
        return sum;
    };

    int first_para = 1;
    int32_t prev_start_depth = -1;
    int prev_below_node = -1;
    int32_t prev_below = 0;
    int32_t run_above = -1; // index of the run's first node in nodes
    uint8_t last_area = C.lines[from].area;
    for (uint16_t i = from; i < to; i++) {
        const CPLINE &l = C.lines[i];
        uint8_t *p = ts_node(l.node);
        if (!p)
            continue;
        uint8_t kind = p[offsetof(LINEHDR, kind)] & LN_KIND_MASK;
        VJNODE &v = nodes[n];
        v = VJNODE{i, 0, 0, 0, 0, 0, 0, 0, 0};
        int32_t b = node_bottom(l);
        if (b > text_bottom)
            text_bottom = b;
        if (n == 0 && top_gap) {
            v.classes |= VJ_TOP;
            v.top = top_gap;
            t_top += top_gap;
        }
        if (l.area != last_area) {
            int32_t g = frame_gap_before(l.area);
            if (g) {
                v.classes |= VJ_FRAME;
                v.frame = g;
                t_frame += g;
            }
            last_area = l.area;
        }
        NEARPTR tag = rd16(p + offsetof(LINEHDR, tag));
        // The first node of a paragraph (its marker or first line) or of a
        // table; a paragraph resumed from an earlier column has none here.
        int starts = l.para_start && !(i > from && C.lines[i - 1].marker && C.lines[i - 1].para == l.para);
        if (kind == LN_MARKER) {
            const PARAMARK *m = reinterpret_cast<const PARAMARK *>(p);
            if (m->rule_kinds & (RULE_BELOW | RULE_BOX))
                v.classes |= VJ_MARKER;
        }
        if (starts) {
            int32_t depth = l.depth >> 3;
            int shared = depth == prev_start_depth;
            v.classes |= shared ? VJ_RUN_MORE : VJ_RUN_FIRST;
            prev_start_depth = depth;
            if (kind == LN_ROW) {
                // A table passes as one unit: its top allowance before its
                // first row, its bottom allowance after its last.
                int32_t tt, tb;
                table_allowances(l.block, vs, &tt, &tb);
                if (tt) {
                    v.classes |= VJ_TABLE_TOP;
                    v.table_top = tt;
                    t_para += tt;
                }
                if (prev_below_node >= 0 && prev_below) {
                    nodes[prev_below_node].classes |= VJ_BELOW;
                    nodes[prev_below_node].below = prev_below;
                    t_para += prev_below;
                }
                run_above = -1;
            } else {
                AMOUNTS a = tag_amounts(tag, vs);
                int32_t above = a.above;
                if (first_para && (a.flags & TAGF_NO_TOP_SPACE))
                    above = 0;
                if (shared) {
                    // Paragraphs set on one line: the largest amount counts once.
                    if (run_above >= 0 && above > nodes[run_above].above) {
                        t_para += above - nodes[run_above].above;
                        nodes[run_above].above = above;
                        nodes[run_above].classes |= VJ_ABOVE;
                    }
                } else {
                    if (above) {
                        v.classes |= VJ_ABOVE;
                        v.above = above;
                        t_para += above;
                    }
                    if (prev_below_node >= 0 && prev_below) {
                        nodes[prev_below_node].classes |= VJ_BELOW;
                        nodes[prev_below_node].below = prev_below;
                        t_para += prev_below;
                    }
                    run_above = n;
                }
                prev_below = a.below;
            }
            first_para = 0;
        } else if (kind == LN_LINE && (i == from || node_kind(C.lines[i - 1]) == LN_LINE)) {
            // A line after the paragraph's first (its marker aside); at the
            // column's top a paragraph going on from an earlier column.
            AMOUNTS a = tag_amounts(tag, vs);
            if (a.between) {
                v.classes |= VJ_BETWEEN;
                v.between = a.between;
                t_lines += a.between;
            }
        }
        // The node before the next paragraph carries this one's amount below.
        prev_below_node = n;
        if (kind == LN_ROW) {
            // A table's bottom allowance follows its last row.
            int last_row = i + 1 >= to || C.lines[i + 1].para != l.para;
            if (last_row) {
                int32_t tt, tb;
                table_allowances(l.block, vs, &tt, &tb);
                if (tb) {
                    v.classes |= VJ_TABLE_BOTTOM;
                    v.table_bottom = tb;
                    t_para += tb;
                }
            }
            prev_below = 0;
        }
        n++;
    }
    int32_t bottom = bottom_y - 1;
    int32_t slack = bottom - text_bottom - 1;
    if (vs->carding)
        slack = vj_card_increments(slack, vs->line_increment);
    if (slack <= 0)
        return;
    auto cap = [&](int64_t total) { return total * vs->spread_limit / 1000; };
    int64_t c1 = cap(t_top + t_frame), c2 = cap(t_para), c3 = cap(t_lines), cb = cap(bottom_gap);
    uint16_t mask = VJ_BOOKKEEPING;
    int32_t divisor = 0;
    if (c1 + c2 + c3 + cb >= slack && cb < slack) {
        slack -= (int32_t)cb; // that space stays free above frames at the column's bottom
        mask |= VJ_STAGE1;
        divisor = t_top + t_frame;
        if (c1 < slack) {
            mask |= VJ_STAGE2;
            divisor += t_para;
            if (c1 + c2 < slack) {
                mask = VJ_ALL;
                divisor += t_lines;
            }
        }
    }
    if (mask == VJ_BOOKKEEPING || divisor <= 0)
        return;
    // The amounts in walk order, then their error-diffused shares.
    static int32_t amounts[CP_MAX_LINES * 7], shares[CP_MAX_LINES * 7];
    int m = 0;
    for (int k = 0; k < n; k++) {
        const VJNODE &v = nodes[k];
        const int32_t before[5] = {v.top, v.frame, v.table_top, v.above, v.between};
        const uint16_t bits[5] = {VJ_TOP, VJ_FRAME, VJ_TABLE_TOP, VJ_ABOVE, VJ_BETWEEN};
        for (int c = 0; c < 5; c++)
            amounts[m++] = (v.classes & bits[c] & mask) ? before[c] : 0;
        amounts[m++] = (v.classes & VJ_TABLE_BOTTOM & mask) ? v.table_bottom : 0;
        amounts[m++] = (v.classes & VJ_BELOW & mask) ? v.below : 0;
    }
    vj_distribute(amounts, m, slack, divisor, shares);
    int32_t run = 0;
    int32_t last_line_shift = 0;
    int marker = -1;
    for (int k = 0, s = 0; k < n; k++) {
        for (int c = 0; c < 5; c++)
            run += vs->carding ? shares[s++] * (int32_t)vs->line_increment : shares[s++];
        int16_t shift = (int16_t)(vs->carding ? run / 8 : run);
        const CPLINE &l = C.lines[nodes[k].index];
        set_shift(l, shift);
        uint8_t *p = ts_node(l.node);
        uint8_t kind = p ? (p[offsetof(LINEHDR, kind)] & LN_KIND_MASK) : 0;
        if (kind == LN_MARKER) {
            marker = (nodes[k].classes & VJ_MARKER) ? k : -1;
        } else if (marker >= 0) {
            last_line_shift = shift;
            // A rule below moves with the last line of its paragraph.
            int ends = k + 1 >= n || C.lines[nodes[k + 1].index].para != l.para;
            if (ends) {
                if (PARAMARK *mk = reinterpret_cast<PARAMARK *>(ts_node(C.lines[nodes[marker].index].node)))
                    mk->below_shift = (int16_t)last_line_shift;
                marker = -1;
            }
        }
        for (int c = 0; c < 2; c++)
            run += vs->carding ? shares[s++] * (int32_t)vs->line_increment : shares[s++];
    }
}

} // namespace

int ts_vjustify_frame(const CPAREA *areas, int count, const VJSETTINGS *vs) {
    return ts_vjustify_frame_ex(areas, count, vs, nullptr, 0);
}

int ts_vjustify_frame_ex(const CPAREA *areas, int count, const VJSETTINGS *vs, const VJFRAME *frames,
                         int nframes) {
    if (!vs || !vs->on || (vs->carding && vs->line_increment == 0))
        return 0;
    if (count > CP_WORK_AREAS)
        count = CP_WORK_AREAS;
    // Consecutive areas of one column number form one column.
    int a = 0;
    while (a < count) {
        if (areas[a].column == AREA_NOT_COLUMN) {
            a++;
            continue;
        }
        int b = a;
        while (b + 1 < count &&
               (areas[b + 1].column == areas[a].column || areas[b + 1].column == AREA_NOT_COLUMN))
            b++;
        vjustify_column(areas, a, b, vs, frames, nframes);
        a = b + 1;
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
