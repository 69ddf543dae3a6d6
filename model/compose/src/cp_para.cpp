// Paragraph composition: the paragraph's measure, its space above, its lines
// one after another into the current column, taking back a line that does
// not fit, and vertical alignment of a paragraph inside its column.
#include <cstring>

#include "compose/compose.h"

CPSTATE g_cp;

#define S g_ts
#define C g_cp

void ts_para_measure(void) {
    const TAGREC &t = S.tag;
    int32_t li = C.set.right_page ? t.left_indent_b : t.left_indent_a;
    int32_t ri = C.set.right_page ? t.right_indent_b : t.right_indent_a;
    S.col_left = C.col_left;
    if (li + ri >= C.col_width) {
        S.para_left = C.col_left;
        S.para_width = 1;
        return;
    }
    S.para_left = (int16_t)(C.col_left + li);
    S.para_width = (int16_t)(C.col_width - li - ri);
}

// Attributes in force at the resume position become the current font.
static void resume_font(uint16_t pos) {
    uint8_t st[ATTRREC_BYTES];
    txt_scan_attrs(0, st, (int16_t)(pos - 1), S.text, pos);
    ts_set_font(st[1], st[2], (uint16_t)(st[3] | (st[4] << 8)), st[5], st[6], st[7]);
}

// Links a line (or marker) at the end of the frame's chain and records it.
static void record_line(FARPTR node, MEMHANDLE block, uint16_t start, uint16_t end, int para_start) {
    if (LINEHDR *h = ts_line_hdr(node)) {
        h->next = 0;
        h->prev = C.chain_last;
    }
    if (C.chain_last) {
        if (LINEHDR *p = ts_line_hdr(C.chain_last))
            p->next = node;
    } else {
        C.chain_first = node;
    }
    C.chain_last = node;
    CPLINE &l = C.lines[C.line_count++];
    l.node = node;
    l.block = block;
    l.start = start;
    l.end = end;
    l.para = C.para_serial;
    l.area = C.area;
    l.para_start = (uint8_t)para_start;
    l.para_end = 0;
    l.depth = S.depth;
    l.bottom = C.line_bottom;
}

int ts_commit_line(void) {
    uint16_t ga = 0, gd = 0;
    int eq = ts_line_extent(S.header, 0, &ga, &gd);
    if (eq && gd) {
        S.depth += (int32_t)gd * 8;
        C.line_bottom += (int32_t)gd * 8;
    }
    if (ga && (S.tflags2 & TAGF2_FONT_HEIGHTS)) {
        if (LINEHDR *h = ts_line_hdr(S.header))
            h->depth = (int16_t)(h->depth < 0 ? h->depth - ga : h->depth + ga);
        S.depth += (int32_t)ga * 8;
        C.line_bottom += (int32_t)ga * 8;
    }
    return C.line_bottom > C.col_bottom_limit;
}

void ts_take_back_line(void) {
    if (!C.line_count)
        return;
    CPLINE &l = C.lines[--C.line_count];
    FARPTR prev = 0;
    if (LINEHDR *h = ts_line_hdr(l.node)) {
        prev = h->prev;
        h->next = 0;
    }
    ts_free_lines(l.node);
    C.chain_last = prev;
    if (prev) {
        if (LINEHDR *p = ts_line_hdr(prev))
            p->next = 0;
    } else {
        C.chain_first = 0;
    }
    // The line's own start position, never the paragraph's start: a line
    // that begins with generated text resumes where it began.
    S.pos = l.start;
    S.depth -= C.line_advance;
    C.line_bottom -= C.line_advance;
}

uint8_t ts_compose_para(MEMHANDLE block, NEARPTR tag_node, const TAGREC *tag) {
    uint8_t result = 0;
    if (!ts_para_begin(block, 0, tag_node, tag))
        return CPR_ENDED; // an empty or unreadable block counts as done
    int resumed = C.resume != 0;
    if (resumed && C.resume < S.para_len) {
        S.pos = C.resume;
        resume_font(C.resume);
        S.first_line = 0;
    }
    C.col_bottom_limit = (int32_t)C.col_bottom * 8 + (C.set.tag_interline ? 80 : 0);
    ts_para_measure();
    if (S.para_width <= 0) {
        ts_para_end();
        return CPR_NO_ROOM;
    }
    C.line_advance = tag->line_spacing;
    if (C.line_advance <= 0)
        C.line_advance = (int32_t)(S.font.ascent + S.font.descent) * 8;
    if (C.line_advance <= 0)
        C.line_advance = 8;
    C.first_base = C.set.tag_interline ? C.line_advance : (int32_t)S.font_ascent8;
    int shared = C.share && !resumed;
    C.share = 0;
    if (shared) {
        // Set on the previous paragraph's last line: no space above; with
        // the continue bit the line starts where that line ended.
        S.depth = C.share_depth - C.first_base;
        if ((tag->flags2 & TAGF2_CONTINUE) && C.last_line_end > S.para_left) {
            S.indent_lines = 1;
            S.indent_width = (int16_t)(C.last_line_end - S.para_left);
            S.prev_line_end = C.last_line_end;
        }
    } else if (!resumed) {
        int32_t above = (int32_t)(tag->space_above & 0x1FFF) * 8 + tag->above_frac;
        if (C.frame_first_para && (tag->flags & TAGF_NO_TOP_SPACE))
            above = 0;
        int32_t d = above - (C.prev_below + C.prev_rule_below);
        if (d > 0)
            S.depth += d;
        if (tag->flags & TAGF_BULLET) {
            S.bullet = 1;
            S.indent_lines = 0;
            S.indent_width = tag->indent;
        } else if (tag->indent) {
            S.indent_lines = (uint8_t)(tag->indent_lines + 1);
            S.indent_width = tag->indent;
        }
    } else if (tag->flags & TAGF_BULLET) {
        // The hanging indent of the bullet carries on.
        int16_t b = (int16_t)(tag->bullet_width + tag->indent);
        S.para_left = (int16_t)(S.para_left + b - 1);
        S.para_width = (int16_t)(S.para_width - b);
        if (S.para_width <= 0)
            S.para_width = 1;
    } else if (tag->indent && C.resumed_lines < (uint16_t)(tag->indent_lines + 1) &&
               !(tag->flags & TAGF_BULLET)) {
        S.indent_lines = (uint8_t)(tag->indent_lines + 1 - C.resumed_lines);
        S.indent_width = tag->indent;
    }
    S.depth += C.first_base;
    if (C.frame_first_para && !shared) {
        int32_t top = (int32_t)C.col_top * 8 + C.first_base;
        if (S.depth < top)
            S.depth = top;
    }
    C.line_bottom = S.depth + C.line_advance - C.first_base;
    uint8_t limit = tag->hyph_max_lines;
    // 0 and 255 both mean no limit.
    int hyph_limit = (limit == 255 || limit == 0) ? 0 : limit;
    int hyph_run = 0;
    int tag_hyph = (tag->flags & TAGF_HYPHENATE) != 0;
    int over = 0, restarts = 0;
    uint16_t para_lines = 0;
    uint16_t para_first = C.line_count;
    C.para_serial++;
    while (!(result & (CPR_ENDED | CPR_NO_ROOM | CPR_NODES_OUT)) &&
           (C.line_bottom <= C.col_bottom_limit || (C.force && C.line_count == 0))) {
        if (C.line_count >= CP_MAX_LINES - 1 || !ts_reserve_nodes(TS_LINE_RESERVE)) {
            result |= CPR_NODES_OUT;
            break;
        }
        S.line_hyphenated = 0;
        uint16_t start = S.pos;
        uint16_t r = ts_compose_line();
        if (r & TSR_NOTHING) {
            if (r & TSR_NODES_OUT)
                result |= CPR_NODES_OUT;
            else
                result |= CPR_ENDED; // nothing more to set
            break;
        }
        if ((r & TSR_RESTART) && restarts < 2) {
            restarts++;
            ts_line_extent(S.header, 0, nullptr, nullptr);
            if (LINEHDR *h = ts_line_hdr(S.header))
                h->next = 0;
            ts_free_lines(S.header);
            S.pos = start;
            S.first_line = 1;
            continue;
        }
        if (para_lines == 0 && !resumed)
            if (LINEHDR *h = ts_line_hdr(S.header))
                h->kind |= LN_PARA_START;
        para_lines++;
        over = ts_commit_line();
        record_line(S.header, block, start, S.pos, para_lines == 1 && !resumed);
        if (r & TSR_PARA_END)
            result |= CPR_ENDED;
        if (r & TSR_NODES_OUT)
            result |= CPR_NODES_OUT;
        if (over)
            break;
        S.depth += C.line_advance;
        C.line_bottom += C.line_advance;
        if (hyph_limit) {
            if (S.line_hyphenated) {
                hyph_run++;
                if (hyph_run >= hyph_limit) {
                    S.hyph_active = 0;
                    hyph_run = 0;
                }
            } else {
                S.hyph_active = (uint8_t)tag_hyph;
                hyph_run = 0;
            }
        }
        if (S.pos >= S.para_len)
            result |= CPR_ENDED;
        if (C.line_cap && para_lines >= C.line_cap)
            break;
    }
    if (over && C.force && C.line_count == 1) {
        // Forced into an empty frame: the line stays.
        over = 0;
        S.depth += C.line_advance;
        C.line_bottom += C.line_advance;
        C.force = 0;
    }
    if (over && !(result & CPR_NODES_OUT)) {
        ts_take_back_line();
        para_lines--;
        result &= (uint8_t)~CPR_ENDED;
    } else {
        S.depth -= C.line_advance;
        C.line_bottom -= C.line_advance;
    }
    if (para_lines) {
        CPLINE &last = C.lines[C.line_count - 1];
        if (result & CPR_ENDED)
            last.para_end = 1;
        if (LINEHDR *h = ts_line_hdr(last.node))
            C.last_line_end = (int16_t)(h->x + S.line_width);
    }
    // Vertical alignment inside the column.
    if ((result & CPR_ENDED) && para_lines && (tag->flags2 & TAGF2_VALIGN) &&
        !(tag->flags2 & TAGF2_NO_VALIGN)) {
        int32_t slack =
            (int32_t)C.col_bottom * 8 + tag->below_frac - S.depth - (int32_t)(tag->space_below & 0x1FFF) * 8;
        int32_t shift = slack >> 3;
        if ((tag->flags2 & TAGF2_VALIGN) == TAGF2_VALIGN_CENTRE)
            shift /= 2;
        if (shift > 0) {
            for (uint16_t i = para_first; i < C.line_count; i++) {
                LINEHDR *h = ts_line_hdr(C.lines[i].node);
                if (h)
                    h->depth = (int16_t)(h->depth < 0 ? h->depth - shift : h->depth + shift);
                C.lines[i].depth += shift * 8;
                C.lines[i].bottom += shift * 8;
            }
        }
        S.depth = (int32_t)C.col_bottom * 8;
    }
    C.resume = (result & CPR_ENDED) ? 0 : S.pos;
    ts_para_end();
    return result;
}

namespace {

// Maps a line of a rotated paragraph back into the column.
void rotate_line(LINEHDR *h, uint16_t angle, int32_t L, int32_t W, int32_t D, int32_t hgt) {
    int32_t depth = h->depth < 0 ? -h->depth : h->depth;
    int32_t ax = h->aligned_x;
    int32_t nx = h->x, nd = depth;
    switch (angle) {
    case 900:
        nd = D + hgt - ax;
        nx = L + depth;
        break;
    case 1800:
        nx = L + W - ax;
        nd = D + hgt - depth;
        break;
    case 2700:
        nd = D + ax;
        nx = L + W - depth;
        break;
    }
    h->x = (int16_t)nx;
    h->aligned_x = (int16_t)nx;
    h->depth = (int16_t)(h->depth < 0 ? -nd : nd);
}

} // namespace

uint8_t ts_compose_rotated(MEMHANDLE block, NEARPTR tag_node, const TAGREC *tag) {
    uint16_t angle = tag->rotation;
    if (angle != 900 && angle != 1800 && angle != 2700)
        return ts_compose_para(block, tag_node, tag);
    int16_t bottom = C.col_bottom, left = C.col_left, width = C.col_width;
    int32_t depth = S.depth;
    int32_t D = depth >> 3;
    int32_t room = bottom - D;
    if (room <= 0)
        return 0; // no room left in this column
    int32_t hgt = tag->rot_height && tag->rot_height < room ? tag->rot_height : room;
    uint8_t first = C.frame_first_para;
    S.depth = 0;
    C.col_left = 0;
    C.frame_first_para = 1;
    int16_t top = C.col_top;
    C.col_top = 0;
    if (angle == 1800) {
        C.col_bottom = (int16_t)hgt;
    } else {
        C.col_width = (int16_t)hgt;
        C.col_bottom = width;
    }
    uint16_t from = C.line_count;
    uint8_t r = ts_compose_para(block, tag_node, tag);
    C.col_bottom = bottom;
    C.col_left = left;
    C.col_width = width;
    C.col_top = top;
    C.frame_first_para = first;
    for (uint16_t i = from; i < C.line_count; i++) {
        if (LINEHDR *h = ts_line_hdr(C.lines[i].node)) {
            rotate_line(h, angle, left, width, D, hgt);
            C.lines[i].depth = (int32_t)(h->depth < 0 ? -h->depth : h->depth) * 8;
            C.lines[i].bottom = (D + hgt) * 8;
        }
    }
    S.depth = (D + hgt) * 8;
    // The rotated block holds what fits of the paragraph; the paragraph ends
    // with it.
    if (C.line_count > from) {
        C.lines[C.line_count - 1].para_end = 1;
        r = (uint8_t)((r & CPR_NODES_OUT) | CPR_ENDED);
        C.resume = 0;
    }
    return r;
}
