// Paragraph composition: the paragraph's measure, its space above, its lines
// one after another into the current column, taking back a line that does
// not fit, and vertical alignment of a paragraph inside its column.
#include <cstring>

#include "compose/compose.h"
#include "cp_pass.h"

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

// Total height of a rule set of the tag's ruling-line block (set 0 above or
// the box, 1 below): its seven words, 1/9600 inch.
int32_t cp_rule_height(const TAGREC *tag, int set) {
    const uint8_t *rs = tag->rules + 1 + 18 * (set & 1);
    int32_t sum = 0;
    for (int i = 0; i < 7; i++)
        sum += (int16_t)rd16(rs + 4 + 2 * i);
    return sum;
}

// Width kind of a rule set (bits 0-2 of its fourth byte).
static uint8_t rule_extent_kind(const TAGREC *tag, int set) {
    return (uint8_t)(tag->rules[1 + 18 * (set & 1) + 3] & 7);
}

int cp_area_below(int same_left) {
    if (C.area >= C.area_count)
        return -1;
    const CPAREA &cur = C.areas[C.area];
    for (int i = C.area + 1; i < C.area_count; i++) {
        const CPAREA &a = C.areas[i];
        if (a.column == AREA_NOT_COLUMN)
            continue;
        int below = a.column == cur.column && a.y == cur.y + cur.h && (!same_left || a.x == cur.x);
        return below ? i : -1;
    }
    return -1;
}

// The width of the first character of the paragraph in the drop-capital
// font (the font stays selected).
static int16_t drop_char_width(const TAGREC *tag) {
    ts_set_font(tag->big_slot, tag->big_attr103, tag->big_style, tag->big_attr105, tag->big_attr167, 0);
    for (uint16_t p = 0; p < S.para_len;) {
        uint8_t c = S.text[p];
        if (c == TXT_ATTR) {
            p = (uint16_t)(p + ATTRREC_BYTES);
            continue;
        }
        if (c < 32 || c >= 224)
            return 0;
        return (int16_t)(S.font.widths[c - 32] + S.tracking);
    }
    return 0;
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
    l.marker = 0;
    l.depth = S.depth;
    l.bottom = C.line_bottom;
}

void cp_record_node(FARPTR node, MEMHANDLE block, uint16_t start, uint16_t end, int para_start) {
    if (C.line_count < CP_MAX_LINES)
        record_line(node, block, start, end, para_start);
}

// Unlinks and frees the last record of the frame (its depth stays).
static void drop_last_record(void) {
    if (!C.line_count)
        return;
    cp_resume_cut((uint16_t)(C.line_count - 1));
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
    // The line's own start position, never the paragraph's start: a line
    // that begins with generated text resumes where it began.
    uint16_t start = C.lines[C.line_count - 1].start;
    drop_last_record();
    S.pos = start;
    S.depth -= C.line_advance;
    C.line_bottom -= C.line_advance;
}

uint8_t ts_compose_para(MEMHANDLE block, NEARPTR tag_node, const TAGREC *tag) {
    uint8_t result = 0;
    C.rule_below = 0;
    if (!ts_para_begin(block, C.para_offset, tag_node, tag))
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
    uint16_t para_first = C.line_count;

    // The paragraph marker of its ruling lines, committed alone before its
    // first line. A resumed paragraph has no rule above and no box top.
    uint8_t kinds = (uint8_t)(tag->rules[0] & (RULE_ABOVE | RULE_BELOW | RULE_BOX));
    if (kinds & RULE_BOX)
        kinds = RULE_BOX; // a box excludes the rules above and below
    for (int set = 0; set < 2; set++) {
        uint8_t bit = set ? RULE_BELOW : RULE_ABOVE;
        uint8_t ek = rule_extent_kind(tag, set);
        if ((kinds & bit) && (ek == 5 || ek == 6))
            kinds = (uint8_t)(kinds & ~bit); // width "none"
    }
    if (resumed || shared)
        kinds = (uint8_t)(kinds & ~RULE_ABOVE); // no rule through the line it goes on from
    FARPTR marker = 0;
    if (kinds) {
        if (C.line_count >= CP_MAX_LINES - 2 || !ts_reserve_nodes(TS_PARA_RESERVE) ||
            !(marker = ts_take_node())) {
            ts_para_end();
            return CPR_NODES_OUT;
        }
        PARAMARK *m = reinterpret_cast<PARAMARK *>(ts_node(marker));
        *m = PARAMARK{};
        m->x = S.para_left;
        m->kind = LN_MARKER;
        m->tag = tag_node;
        m->para = block;
        ts_line_extent(marker, 1, nullptr, nullptr);
        record_line(marker, block, S.pos, S.pos, !resumed && !shared);
        C.lines[C.line_count - 1].marker = 1;
    }
    int32_t above = 0;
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
        above = (int32_t)(tag->space_above & 0x1FFF) * 8 + tag->above_frac;
        if (C.frame_first_para && (tag->flags & TAGF_NO_TOP_SPACE))
            above = 0;
        // The larger of the two spaces separates the paragraphs; the rule
        // below the previous one counts with its space below.
        int32_t d = above - (C.prev_below + C.prev_rule_below);
        if (d > 0)
            S.depth += d;
    }
    S.depth += C.first_base;
    if (C.frame_first_para && !shared) {
        int32_t top = (int32_t)C.col_top * 8 + C.first_base;
        if (S.depth < top)
            S.depth = top;
    }

    // Rule above or box top: it stands above the first line and the lines
    // move down by its height.
    int32_t r = (kinds & (RULE_ABOVE | RULE_BOX)) ? cp_rule_height(tag, 0) : 0;
    if (r < 0)
        r = 0;
    int32_t rule_top = 0;
    if (marker && !resumed && !shared && r) {
        rule_top = S.depth - C.first_base;
        // Space below the previous paragraph beyond this one's space above
        // takes up to the rule's height.
        int32_t spare = C.prev_below - above;
        if (!C.frame_first_para && spare > 0)
            rule_top -= spare < r ? spare : r;
        if (C.frame_first_para && rule_top < (int32_t)C.col_top * 8)
            rule_top = (int32_t)C.col_top * 8;
        S.depth = rule_top + r + C.first_base;
    } else if (marker && (kinds & RULE_BOX)) {
        rule_top = S.depth - C.first_base; // a resumed box has no top
    }
    int16_t box_in = (kinds & RULE_BOX) ? (int16_t)(cp_rule_height(tag, 0) / 8) : 0;
    if (box_in > 0) {
        S.para_left = (int16_t)(S.para_left + box_in);
        S.para_width = (int16_t)(S.para_width - 2 * box_in);
        if (S.para_width <= 0)
            S.para_width = 1;
    }
    if (PARAMARK *m = marker ? reinterpret_cast<PARAMARK *>(ts_node(marker)) : nullptr) {
        m->above_depth = (int16_t)(rule_top >> 3);
        m->kind = (uint8_t)(LN_MARKER | (rule_top & LN_DEPTH_FRACTION) |
                            ((!resumed && (kinds & (RULE_ABOVE | RULE_BOX))) ? LN_PARA_START : 0));
        C.lines[C.line_count - 1].depth = rule_top;
        C.lines[C.line_count - 1].bottom = rule_top + r;
    }

    // Openers of the first lines: a drop capital, a bullet or an indent.
    int drop = (tag->flags & TAGF_BIG_FIRST) && !shared;
    int drop_width = 0;
    if (drop && !resumed) {
        S.indent_lines = 0;
        S.indent_width = tag->indent;
        int16_t below = (int16_t)(tag->big_depth);
        ts_set_font(tag->big_slot, tag->big_attr103, tag->big_style, tag->big_attr105, tag->big_attr167, 0);
        int32_t reach = S.depth + ((int32_t)S.font.descent + below) * 8;
        // A drop capital that would reach the column's bottom takes its
        // paragraph to the next column, unless the column goes on directly
        // below or nothing stands in it yet (it would fit nowhere better).
        if (reach >= (int32_t)C.col_bottom * 8 && cp_area_below(1) < 0 && !C.frame_first_para)
            S.depth = (int32_t)C.col_bottom * 8 + C.line_advance;
        ts_set_font(255, 255, ATTR_STYLE_TAG, 255, 0, 0);
    } else if (drop) {
        // Lines of the drop capital an earlier column set count; the rest
        // keep their indent by the capital's width.
        uint16_t lines = tag->big_lines ? tag->big_lines : 1;
        if (C.resumed_lines < lines) {
            uint16_t save = S.pos;
            S.pos = 0;
            drop_width = drop_char_width(tag);
            S.pos = save;
            resume_font(C.resume);
            S.indent_lines = (uint8_t)(lines - C.resumed_lines);
            S.indent_width = (int16_t)(tag->indent + drop_width);
        }
    } else if (!resumed && !shared) {
        if (tag->flags & TAGF_BULLET) {
            S.bullet = 1;
            S.indent_lines = 0;
            S.indent_width = tag->indent;
        } else if (tag->indent) {
            S.indent_lines = (uint8_t)(tag->indent_lines + 1);
            S.indent_width = tag->indent;
        }
    } else if (resumed && (tag->flags & TAGF_BULLET)) {
        // The hanging indent of the bullet carries on.
        int16_t b = (int16_t)(tag->bullet_width + tag->indent);
        S.para_left = (int16_t)(S.para_left + b - 1);
        S.para_width = (int16_t)(S.para_width - b);
        if (S.para_width <= 0)
            S.para_width = 1;
    } else if (resumed && tag->indent && C.resumed_lines < (uint16_t)(tag->indent_lines + 1)) {
        S.indent_lines = (uint8_t)(tag->indent_lines + 1 - C.resumed_lines);
        S.indent_width = tag->indent;
    }
    // The paragraph's measure after indents, for the rule extents.
    int16_t col_rule_left = (int16_t)(S.para_left - box_in);
    int16_t col_rule_width = (int16_t)(S.para_width + 2 * box_in);

    int32_t rb = 0;
    if (kinds & RULE_BELOW)
        rb = cp_rule_height(tag, 1);
    else if (kinds & RULE_BOX)
        rb = cp_rule_height(tag, 0);
    if (rb < 0)
        rb = 0;
    C.line_bottom = S.depth + C.line_advance - C.first_base;
    uint8_t limit = tag->hyph_max_lines;
    // 0 and 255 both mean no limit.
    int hyph_limit = (limit == 255 || limit == 0) ? 0 : limit;
    int hyph_run = 0;
    int tag_hyph = (tag->flags & TAGF_HYPHENATE) != 0;
    int over = 0, restarts = 0;
    uint16_t para_lines = 0;
    int16_t first_x = 0, first_w = 0, last_x = 0, last_w = 0, end_x = 0;
    C.para_serial++;
    if (marker)
        C.lines[para_first].para = C.para_serial;
    auto begin_drop = [&]() {
        if (drop && !resumed) {
            S.drop_lines = (uint8_t)(tag->big_lines ? tag->big_lines : 1);
            ts_set_font(tag->big_slot, tag->big_attr103, tag->big_style, tag->big_attr105, tag->big_attr167,
                        0);
        }
    };
    begin_drop();
    while (!(result & (CPR_ENDED | CPR_NO_ROOM | CPR_NODES_OUT)) &&
           (C.line_bottom <= C.col_bottom_limit || (C.force && para_first == 0 && para_lines == 0))) {
        if (C.line_count >= CP_MAX_LINES - 1 || !ts_reserve_nodes(TS_LINE_RESERVE)) {
            result |= CPR_NODES_OUT;
            break;
        }
        S.line_hyphenated = 0;
        uint16_t start = S.pos;
        uint16_t rr = ts_compose_line();
        // The drop capital belongs to the paragraph's first line only.
        if (S.drop_lines) {
            S.drop_lines = 0;
            ts_restore_font();
        }
        if (rr & TSR_NOTHING) {
            if (rr & TSR_NODES_OUT)
                result |= CPR_NODES_OUT;
            else
                result |= CPR_ENDED; // nothing more to set
            break;
        }
        if ((rr & TSR_RESTART) && restarts < 2) {
            restarts++;
            ts_line_extent(S.header, 0, nullptr, nullptr);
            if (LINEHDR *h = ts_line_hdr(S.header))
                h->next = 0;
            ts_free_lines(S.header);
            S.pos = start;
            S.first_line = 1;
            begin_drop();
            continue;
        }
        if (LINEHDR *h = ts_line_hdr(S.header)) {
            if (para_lines == 0 && !resumed && !marker)
                h->kind |= LN_PARA_START;
            if (para_lines == 0) {
                first_x = h->aligned_x;
                first_w = S.line_width;
            }
            last_x = h->aligned_x;
            last_w = S.line_width;
            end_x = h->x;
        }
        para_lines++;
        over = ts_commit_line();
        record_line(S.header, block, start, S.pos, para_lines == 1 && !resumed);
        if (rr & TSR_PARA_END)
            result |= CPR_ENDED;
        if (rr & TSR_NODES_OUT)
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
    if (over && C.force && para_first == 0 && para_lines == 1) {
        // Forced into an empty frame: the line stays.
        over = 0;
        S.depth += C.line_advance;
        C.line_bottom += C.line_advance;
        C.force = 0;
    }
    // A paragraph that ended but whose rule below would reach below the
    // column gives its last line to the next column, unless that line is
    // its only one here: then the rule is dropped.
    if (!over && (result & CPR_ENDED) && rb && para_lines > 1 && !(result & CPR_NODES_OUT) &&
        C.line_bottom + rb - C.line_advance > C.col_bottom_limit) {
        S.depth -= C.line_advance;
        C.line_bottom -= C.line_advance;
        over = 1;
    }
    if (over && !(result & CPR_NODES_OUT)) {
        ts_take_back_line();
        para_lines--;
        result &= (uint8_t)~CPR_ENDED;
        if (para_lines) {
            // The line now last: its x and the width of its runs.
            LINEHDR *h = ts_line_hdr(C.lines[C.line_count - 1].node);
            if (h) {
                last_x = h->aligned_x;
                end_x = h->x;
                int32_t w = 0;
                FARPTR rn = h->first_run;
                for (unsigned g = 0; rn && g < 512; g++) {
                    RUNNODE *n = ts_run_node(rn);
                    if (!n)
                        break;
                    w += n->r.width;
                    rn = n->next;
                }
                last_w = (int16_t)w;
            }
        }
    } else {
        S.depth -= C.line_advance;
        C.line_bottom -= C.line_advance;
    }
    if (para_lines) {
        CPLINE &last = C.lines[C.line_count - 1];
        if (result & CPR_ENDED)
            last.para_end = 1;
        C.last_line_end = (int16_t)(end_x + last_w);
    }

    // The marker's rule extents and the rule below.
    if (marker && !para_lines) {
        // No line of the paragraph was set: the marker goes again.
        drop_last_record();
        marker = 0;
        rb = 0;
    }
    if (PARAMARK *m = marker ? reinterpret_cast<PARAMARK *>(ts_node(marker)) : nullptr) {
        // (The marker's fields are unaligned: values, never pointers.)
        auto extent = [&](int set, int16_t lx, int16_t lw, int16_t *left, int16_t *right) {
            switch (rule_extent_kind(tag, set)) {
            case 0:
                *left = (int16_t)(lx - box_in);
                *right = (int16_t)(lx + lw - 1 + box_in);
                break;
            case 4: {
                int16_t in = (int16_t)(set ? tag->rule_indent2 : tag->rule_indent1);
                int16_t w = (int16_t)(set ? tag->rule_width2 : tag->rule_width1);
                *left = (int16_t)(C.col_left + in);
                *right = (int16_t)(C.col_left + in + w - 1);
                break;
            }
            default:
                *left = col_rule_left;
                *right = (int16_t)(col_rule_left + col_rule_width - 1);
                break;
            }
        };
        int16_t l0 = 0, r0 = 0;
        if (kinds & (RULE_ABOVE | RULE_BOX)) {
            extent(0, first_x, first_w, &l0, &r0);
            m->above_left = l0;
            m->above_right = r0;
        }
        if (kinds & RULE_BELOW) {
            extent(1, last_x, last_w, &l0, &r0);
            m->below_left = l0;
            m->below_right = r0;
        }
        if (kinds & RULE_BOX) {
            m->below_left = m->above_left;
            m->below_right = m->above_right;
        }
        int fits = (result & CPR_ENDED) && C.line_bottom + rb <= C.col_bottom_limit;
        if ((kinds & (RULE_BELOW | RULE_BOX)) && (result & CPR_ENDED) && fits) {
            m->below_depth = (int16_t)((S.depth >> 3) + S.font_descent - 1);
            S.depth += rb;
            C.line_bottom += rb;
            C.rule_below = rb;
        } else if (kinds & (RULE_BELOW | RULE_BOX)) {
            // It does not fit, or the paragraph goes on in the next column.
            if (result & CPR_ENDED)
                result |= CPR_RULE_CUT;
            kinds = (uint8_t)(kinds & ~RULE_BELOW);
            rb = 0;
        }
        m->rule_kinds = kinds;
        CPLINE &ml = C.lines[para_first];
        if (C.rule_below && (int32_t)m->below_depth * 8 + rb > ml.bottom)
            ml.bottom = (int32_t)m->below_depth * 8 + rb;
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
                if (C.lines[i].marker) {
                    PARAMARK *m = reinterpret_cast<PARAMARK *>(ts_node(C.lines[i].node));
                    if (m) {
                        m->above_depth = (int16_t)(m->above_depth + shift);
                        if (m->rule_kinds & (RULE_BELOW | RULE_BOX))
                            m->below_depth = (int16_t)(m->below_depth + shift);
                    }
                } else if (LINEHDR *h = ts_line_hdr(C.lines[i].node)) {
                    h->depth = (int16_t)(h->depth < 0 ? h->depth - shift : h->depth + shift);
                }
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
        if (C.lines[i].marker) {
            // Turned upside down the rules stay horizontal; turned by a
            // quarter they stay where they were set.
            PARAMARK *m = reinterpret_cast<PARAMARK *>(ts_node(C.lines[i].node));
            if (m && angle == 1800) {
                int16_t al = m->above_left, bl = m->below_left;
                m->above_left = (int16_t)(left + width - m->above_right);
                m->above_right = (int16_t)(left + width - al);
                m->below_left = (int16_t)(left + width - m->below_right);
                m->below_right = (int16_t)(left + width - bl);
                m->above_depth = (int16_t)(D + hgt - m->above_depth);
                m->below_depth = (int16_t)(D + hgt - m->below_depth);
            }
            C.lines[i].bottom = (D + hgt) * 8;
            continue;
        }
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
