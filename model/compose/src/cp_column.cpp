// Column composition: paragraphs flow through the frame's column areas with
// column and page breaks, keep-with-next, keep-together, widow and orphan
// limits, and balancing of the columns.
#include <cstring>

#include "compose/compose.h"
#include "compose/hyph.h"
#include "cp_pass.h"

#define S g_ts
#define C g_cp

CPLATER cp_later;

namespace {

enum { STOP_TEXT = 1, STOP_PAGE = 2, STOP_AREAS = 3, STOP_NODES = 4 };

enum { SEC_OPEN = 0, SEC_FITS = 1 };

using PASS = CPPASS;

PASS make_pass(const CPAREA *areas, int count, MEMHANDLE first, uint16_t resume, uint16_t lines) {
    PASS p{};
    p.orig = areas;
    p.orig_count = count;
    p.block = first;
    p.resume = resume;
    p.resumed_lines = lines;
    return p;
}

// The trial bottom in force (whole units), 0 when none.
int32_t trial_bottom(const PASS &p) {
    if (C.spanning || p.sec >= CP_MAX_SECTIONS || !p.trials[p.sec])
        return 0;
    return p.sec_top + p.trials[p.sec];
}

void add_used(PASS &p, int32_t v) {
    p.used += v;
    if (!C.spanning && p.sec < CP_MAX_SECTIONS)
        p.sec_used[p.sec] += v;
}

NEARPTR block_tag(MEMHANDLE block, TAGREC *copy) {
    NEARPTR node = para_get_tag(block, -1);
    TAGREC *t = node ? ptag_copy(node) : nullptr;
    if (t)
        *copy = *t;
    else
        *copy = TAGREC{};
    return node;
}

int next_area(const PASS &p, int ai, int skip_column) {
    for (ai++; ai < C.area_count; ai++) {
        if (C.areas[ai].column == AREA_NOT_COLUMN)
            continue;
        if (skip_column >= 0 && C.areas[ai].column == skip_column)
            continue;
        int32_t trial = trial_bottom(p);
        if (trial && C.areas[ai].y > trial)
            continue;
        return ai;
    }
    return -1;
}

// The geometry of area ai; the depth and the paragraph state are the
// caller's.
void set_geometry(const PASS &p, int ai) {
    const CPAREA &a = C.areas[ai];
    C.area = (uint8_t)ai;
    C.col_left = a.x;
    C.col_width = a.w;
    C.col_top = a.y;
    C.col_bottom = (int16_t)(a.y + a.h - 1);
    if (int32_t trial = trial_bottom(p))
        if (trial < C.col_bottom)
            C.col_bottom = (int16_t)trial;
    C.col_index = a.column;
}

void set_column(const PASS &p, int ai) {
    set_geometry(p, ai);
    S.depth = (int32_t)C.areas[ai].y * 8;
    C.frame_first_para = 1;
    C.prev_below = 0;
    C.prev_rule_below = 0;
}

// Frees the frame's lines from index on.
void cut_lines(uint16_t from) {
    if (from >= C.line_count)
        return;
    cp_resume_cut(from);
    FARPTR first = C.lines[from].node;
    FARPTR prev = 0;
    if (LINEHDR *h = ts_line_hdr(first))
        prev = h->prev;
    ts_free_lines(first);
    C.line_count = from;
    C.chain_last = prev;
    if (prev) {
        if (LINEHDR *h = ts_line_hdr(prev))
            h->next = 0;
    } else {
        C.chain_first = 0;
    }
}

// Lines the rest of a paragraph takes in a column of the area's width and
// unlimited depth (counted up to cap).
int count_rest(MEMHANDLE block, NEARPTR node, const TAGREC *tag, uint16_t resume, uint16_t done,
               const CPAREA &a, int cap) {
    CPSTATE *saved = new CPSTATE;
    memcpy(saved, &C, sizeof C);
    TSCOMP *ts = new TSCOMP;
    ts_state_save(ts);
    int32_t depth = S.depth;
    C.col_left = a.x;
    C.col_width = a.w;
    C.col_top = 0;
    C.col_bottom = 30000;
    S.depth = 0;
    C.frame_first_para = 1;
    C.resume = resume;
    C.resumed_lines = done;
    C.line_cap = (uint16_t)(cap > 0 ? cap : 0);
    uint16_t before = C.line_count;
    ts_compose_para(block, node, tag);
    int n = 0; // lines of text: a marker of its ruling lines is none
    for (uint16_t i = before; i < C.line_count; i++)
        n += !C.lines[i].marker;
    cut_lines(before);
    FARPTR first = C.chain_first, last = C.chain_last;
    memcpy(&C, saved, sizeof C);
    C.chain_first = first;
    C.chain_last = last;
    ts_state_restore(ts);
    S.depth = depth;
    delete ts;
    delete saved;
    return n;
}

} // namespace

int cp_widow_orphan_moves(int kept, int rest, int widow, int orphan) {
    if (kept <= 0)
        return 0;
    int moves = 0;
    if (rest < widow)
        moves = widow - rest;
    if (moves > kept)
        moves = kept;
    if (kept - moves > 0 && kept - moves < orphan)
        moves = kept;
    return moves;
}

void cp_free_lines(void) {
    cut_lines(0);
    C.chain_first = C.chain_last = 0;
}

namespace {

// The first record to move when the lines from 'from' on move: a
// paragraph's marker goes with its lines rather than stay alone.
uint16_t with_marker(MEMHANDLE block, uint16_t from, uint16_t col_first) {
    if (from > col_first && from < C.line_count && C.lines[from - 1].marker &&
        C.lines[from - 1].block == block)
        from--;
    return from;
}

// Lines of text (paragraph markers not counted) from index from on.
int text_lines_from(uint16_t from) {
    int n = 0;
    for (uint16_t i = from; i < C.line_count; i++)
        n += !C.lines[i].marker;
    return n;
}

// The index at which the last n lines of text (from index lo on) begin.
uint16_t last_text_lines(uint16_t lo, int n) {
    uint16_t i = C.line_count;
    while (i > lo && n > 0)
        n -= !C.lines[--i].marker;
    return i;
}

// At a move to the next column: widow and orphan limits over the split
// paragraph and keep-with-next of the paragraphs before it. Lines of the
// old column that move are freed; p.block and p.resume say where the new
// column starts. col_first: index of the old column's first line.
void widows_orphans(PASS &p, uint16_t col_first, int next_ai) {
    if (C.line_count <= col_first)
        return;
    TAGREC tag;
    if (p.resume) {
        // The paragraph is split: its lines in the old column.
        uint16_t i = C.line_count;
        while (i > col_first && C.lines[i - 1].block == p.block)
            i--;
        int kept = text_lines_from(i);
        if (kept > 0) {
            NEARPTR node = block_tag(p.block, &tag);
            int widow = C.set.widow > 1 ? C.set.widow : 1;
            int rest = count_rest(p.block, node, &tag, p.resume, 0, C.areas[next_ai], widow);
            int moves = cp_widow_orphan_moves(kept, rest, widow, C.set.orphan);
            if (moves > 0) {
                uint16_t from = with_marker(p.block, last_text_lines(i, moves), col_first);
                if (from <= col_first)
                    return; // the column would be left empty
                int text = 0;
                for (uint16_t i = from; i < C.line_count; i++)
                    text += !C.lines[i].marker;
                p.resume = C.lines[from].start;
                p.resumed_lines = (uint16_t)(p.resumed_lines > text ? p.resumed_lines - text : 0);
                cut_lines(from);
            }
        }
        if (p.resume)
            return; // the paragraph still continues from this column
    }
    // Keep with next: paragraphs before the one that begins the new column.
    for (int guard = 0; guard < 64 && C.line_count > col_first; guard++) {
        CPLINE &last = C.lines[C.line_count - 1];
        if (!last.para_end)
            return;
        TAGREC prev, next;
        block_tag(last.block, &prev);
        block_tag(p.block, &next);
        if (!(prev.flags & TAGF_KEEP_NEXT) || (prev.flags & TAGF_SPAN_COLUMNS))
            return;
        if ((prev.r33 & (BRK_COL_BEFORE | BRK_COL_AFTER | BRK_PAGE_BEFORE | BRK_PAGE_AFTER)) ||
            (next.r33 & BRK_PAGE_BEFORE) ||
            ((prev.flags2 | next.flags2) & (TAGF2_PAGE_LEFT | TAGF2_PAGE_RIGHT)))
            return;
        uint16_t i = C.line_count;
        while (i > col_first && C.lines[i - 1].para == last.para)
            i--;
        int have = text_lines_from(i);
        int moves = have;
        if (!(prev.r33 & BRK_KEEP_TOGETHER)) {
            // At most the widow limit of its last lines goes along, all of
            // them when fewer than the orphan limit would stay.
            int widow = C.set.widow > 1 ? C.set.widow : 1;
            moves = have < widow ? have : widow;
            if (have - moves > 0 && have - moves < C.set.orphan)
                moves = have;
        }
        if (moves == have && (i == col_first || !C.lines[i].para_start))
            return; // it fills the column or began in an earlier one
        uint16_t from = with_marker(last.block, last_text_lines(i, moves), col_first);
        if (from <= col_first)
            return;
        p.block = last.block;
        p.resume = C.lines[from].start;
        cut_lines(from);
        if (p.resume)
            return; // the paragraph now continues into the new column
    }
}

// A change of spanning mode at depth d (whole units): the areas up to the
// current one stay, cut to end at d; below d come one area over the whole
// text area (entering) or the columns again (leaving). Gives the next area.
int span_switch(PASS &p, int ai, int32_t d, int spanning) {
    int n = ai + 1;
    for (int i = 0; i < n; i++) {
        CPAREA &a = C.areas[i];
        if (a.column != AREA_NOT_COLUMN && a.y + a.h > d)
            a.h = (int16_t)(d > a.y ? d - a.y : 0);
    }
    int32_t minx = 32767, maxr = -32768, maxb = 0;
    for (int i = 0; i < p.orig_count; i++) {
        const CPAREA &a = p.orig[i];
        if (a.column == AREA_NOT_COLUMN)
            continue;
        if (a.x < minx)
            minx = a.x;
        if (a.x + a.w > maxr)
            maxr = a.x + a.w;
        if (a.y + a.h > maxb)
            maxb = a.y + a.h;
    }
    if (spanning) {
        if (n < CP_WORK_AREAS && maxb > d && maxr > minx)
            C.areas[n++] = CPAREA{(int16_t)minx, (int16_t)d, (int16_t)(maxr - minx), (int16_t)(maxb - d), 0};
    } else {
        for (int i = 0; i < p.orig_count && n < CP_WORK_AREAS; i++) {
            CPAREA a = p.orig[i];
            if (a.column == AREA_NOT_COLUMN || a.y + a.h <= d)
                continue;
            if (a.y < d) {
                a.h = (int16_t)(a.h - (d - a.y));
                a.y = (int16_t)d;
            }
            C.areas[n++] = a;
        }
    }
    C.area_count = (uint8_t)n;
    C.spanning = (uint8_t)spanning;
    p.spans = 1;
    return next_area(p, ai, -1);
}

void pass_loop(PASS &p);

void run_pass(PASS &p) {
    int n = p.orig_count < CP_WORK_AREAS ? p.orig_count : CP_WORK_AREAS;
    memcpy(C.areas, p.orig, (size_t)n * sizeof(CPAREA));
    C.area_count = (uint8_t)n;
    C.spanning = 0;
    p.spans = 0;
    C.chain_first = C.chain_last = 0;
    C.line_count = 0;
    C.para_serial = 0;
    p.used = 0;
    p.deepest = 0;
    p.stop = STOP_AREAS;
    p.sec = 0;
    p.sections = 1;
    for (int k = 0; k < CP_MAX_SECTIONS; k++) {
        p.sec_used[k] = p.sec_height[k] = 0;
        p.sec_end[k] = SEC_OPEN;
    }
    p.sec_top = 32767;
    for (int i = 0; i < n; i++)
        if (C.areas[i].column != AREA_NOT_COLUMN && C.areas[i].y < p.sec_top)
            p.sec_top = C.areas[i].y;
    cp_resume_pass_begins();
    p.ai = next_area(p, -1, -1);
    if (p.ai < 0)
        return;
    p.sec_height[0] = C.areas[p.ai].y + C.areas[p.ai].h - p.sec_top;
    set_column(p, p.ai);
    C.resume = p.resume;
    C.resumed_lines = p.resumed_lines;
    p.col_has_para = 0;
    p.col_first = 0;
    p.skip_column = -1;
    p.col_deepest = (int32_t)C.col_top * 8;
    p.col_top0 = p.col_deepest; // top of the column's first area
    pass_loop(p);
}

// The paragraph loop of a pass, from the state in p, g_cp and g_ts.
void pass_loop(PASS &p) {
    int &ai = p.ai;
    int &col_has_para = p.col_has_para;
    uint16_t &col_first = p.col_first;
    int &skip_column = p.skip_column;
    int32_t &col_deepest = p.col_deepest;
    int32_t &col_top0 = p.col_top0;
    for (unsigned guard = 0; p.block && guard < 100000; guard++) {
        if (!p.resume)
            cp_resume_arrive(p);
        TAGREC tag;
        NEARPTR node = block_tag(p.block, &tag);
        int resumed = p.resume != 0;
        uint16_t f2 = tag.flags2;
        int page_before = (tag.r33 & BRK_PAGE_BEFORE) != 0;
        if (f2 & (TAGF2_PAGE_LEFT | TAGF2_PAGE_RIGHT)) {
            if (!C.set.double_sided)
                page_before = 1;
            else if (((f2 & TAGF2_PAGE_LEFT) && C.set.right_page) ||
                     ((f2 & TAGF2_PAGE_RIGHT) && !C.set.right_page)) {
                if (!resumed) {
                    p.stop = STOP_PAGE;
                    break;
                }
            } else {
                page_before = 1;
            }
        }
        int end_col = 0, col_break = 0;
        uint16_t first_set = C.line_count; // the paragraph's first record
        int32_t para_depth0 = S.depth;     // the depth it started from
        if (C.set.fixed_positions && (f2 & TAGF2_FIXED_POS) && !resumed) {
            S.depth = (int32_t)(C.col_top + tag.r216) * 8;
            C.prev_below = C.prev_rule_below = 0;
        }
        if (page_before && C.line_count && !resumed) {
            p.stop = STOP_PAGE;
            break;
        }
        if ((tag.r33 & BRK_COL_BEFORE) && col_has_para && !resumed) {
            end_col = 1;
            col_break = 1;
            skip_column = C.col_index;
        } else {
            int want_span = (tag.flags & TAGF_SPAN_COLUMNS) != 0;
            if (want_span != C.spanning && !resumed) {
                int32_t deepest = S.depth;
                for (uint16_t i = 0; i < C.line_count; i++)
                    if (C.lines[i].bottom > deepest)
                        deepest = C.lines[i].bottom;
                int32_t d = C.line_count ? (deepest + 7) >> 3 : C.col_top;
                int32_t below = C.prev_below;
                uint8_t first_para = C.frame_first_para;
                add_used(p, col_deepest - col_top0);
                if (want_span) {
                    // The columns' section ends with the text above the span.
                    if (p.sec < CP_MAX_SECTIONS)
                        p.sec_end[p.sec] = SEC_FITS;
                } else {
                    // A new section of columns begins below the span.
                    p.sec++;
                    p.sections = p.sec + 1;
                    p.sec_top = d;
                }
                int na = span_switch(p, ai, d, want_span);
                if (na < 0) {
                    p.stop = STOP_AREAS;
                    return;
                }
                if (!want_span && p.sec < CP_MAX_SECTIONS)
                    p.sec_height[p.sec] = C.areas[na].y + C.areas[na].h - p.sec_top;
                ai = na;
                set_column(p, ai);
                if (want_span) {
                    // The span follows the text above it with its space.
                    C.prev_below = below;
                    C.frame_first_para = first_para;
                }
                col_first = C.line_count;
                col_has_para = 0;
                col_deepest = col_top0 = (int32_t)C.col_top * 8;
            }
            p.block = hyph_block_if_needed(p.block);
            C.resume = p.resume;
            C.resumed_lines = p.resumed_lines;
            uint16_t first_of_para = C.line_count;
            first_set = C.line_count;
            para_depth0 = S.depth;
            uint8_t r;
            if (para_is_indexed(p.block))
                r = cp_later.table ? cp_later.table(cp_later.ctx, p.block) : (uint8_t)CPR_ENDED;
            else
                r = ts_compose_rotated(p.block, node, &tag);
            for (uint16_t i = first_of_para; i < C.line_count; i++)
                if (C.lines[i].bottom > col_deepest)
                    col_deepest = C.lines[i].bottom;
            if (r & CPR_NODES_OUT) {
                p.resume = C.resume;
                p.stop = STOP_NODES;
                C.nodes_out = 1;
                break;
            }
            if (r & CPR_ENDED) {
                col_has_para = 1;
                C.frame_first_para = 0;
                // A table row carries the space its table composition set.
                int table_row = para_is_indexed(p.block);
                if (!table_row) {
                    C.prev_below = (int32_t)(tag.space_below & 0x1FFF) * 8 + tag.below_frac;
                    // The rule below took its room already; it counts against
                    // the next space above.
                    C.prev_rule_below = C.rule_below;
                }
                int32_t last_base = C.line_count ? C.lines[C.line_count - 1].depth : S.depth;
                S.depth += C.prev_below + C.line_advance - C.first_base;
                p.block = txt_next_block(p.block);
                if (p.block && C.line_count && !table_row && !para_is_indexed(p.block)) {
                    TAGREC nt;
                    block_tag(p.block, &nt);
                    // The next paragraph shares this one's last line, unless
                    // its tag keeps its own depth.
                    if (((tag.r33 & BRK_SHARE_NEXT) || (nt.r33 & BRK_SHARE_PREV)) &&
                        !(nt.flags2 & TAGF2_OWN_DEPTH)) {
                        C.share = 1;
                        C.share_depth = last_base;
                    }
                }
                p.resume = 0;
                p.resumed_lines = 0;
                if (!p.block) {
                    p.stop = STOP_TEXT;
                    break;
                }
                if (tag.r33 & BRK_PAGE_AFTER) {
                    p.stop = STOP_PAGE;
                    break;
                }
                if (tag.r33 & BRK_COL_AFTER)
                    end_col = col_break = 1;
                else
                    continue;
            } else {
                uint16_t set_here = 0; // lines of text (a marker sets none)
                for (uint16_t i = first_of_para; i < C.line_count; i++)
                    set_here = (uint16_t)(set_here + !C.lines[i].marker);
                // A paragraph kept in one column starts again in the next
                // one, unless the column goes on directly below.
                if ((tag.r33 & BRK_KEEP_TOGETHER) && !resumed && set_here && first_of_para > col_first &&
                    cp_area_below(0) < 0) {
                    cut_lines(first_of_para);
                    p.resume = 0;
                } else {
                    p.resume = C.resume;
                    p.resumed_lines = (uint16_t)(p.resumed_lines + set_here);
                }
                end_col = 1;
            }
        }
        if (end_col) {
            int na = next_area(p, ai, skip_column);
            skip_column = -1;
            if (na >= 0 && !col_break && C.areas[na].column == C.areas[ai].column &&
                C.areas[na].y == C.areas[ai].y + C.areas[ai].h) {
                // The column goes on in the area directly below (a frame
                // beside it changed its measure): the depth continues, the
                // line that did not fit is set there in its measure, and
                // no widow or orphan limit applies.
                ai = na;
                set_geometry(p, ai);
                if (C.line_count > first_set)
                    S.depth += C.line_advance - C.first_base;
                else
                    S.depth = para_depth0; // nothing of it set yet: it starts afresh there
                C.frame_first_para = 0;
                continue;
            }
            add_used(p, col_deepest - col_top0);
            if (col_deepest > p.deepest)
                p.deepest = col_deepest;
            if (na < 0) {
                p.stop = STOP_AREAS;
                return;
            }
            MEMHANDLE before_block = p.block;
            widows_orphans(p, col_first, na);
            if (p.block != before_block)
                p.resumed_lines = 0;
            ai = na;
            set_column(p, ai);
            col_first = C.line_count;
            col_has_para = 0;
            col_deepest = col_top0 = (int32_t)C.col_top * 8;
        }
    }
    add_used(p, col_deepest - col_top0);
    if (col_deepest > p.deepest)
        p.deepest = col_deepest;
    if (!C.spanning && p.sec < CP_MAX_SECTIONS && (p.stop == STOP_TEXT || p.stop == STOP_PAGE))
        p.sec_end[p.sec] = SEC_FITS;
}

int column_count(const CPAREA *areas, int count) {
    int seen = 0, n = 0;
    for (int i = 0; i < count; i++) {
        if (areas[i].column == AREA_NOT_COLUMN || areas[i].column >= 32)
            continue;
        if (!(seen & (1 << areas[i].column))) {
            seen |= 1 << areas[i].column;
            n++;
        }
    }
    return n;
}

// Closes the chain after the pass; where the next frame resumes.
MEMHANDLE finish_pass(PASS &p, uint16_t *next_pos, uint16_t *next_lines) {
    if (C.chain_last)
        if (LINEHDR *h = ts_line_hdr(C.chain_last))
            h->next = 0;
    if (next_pos)
        *next_pos = p.block ? p.resume : 0;
    if (next_lines)
        *next_lines = p.block ? p.resumed_lines : 0;
    return p.block;
}

} // namespace

MEMHANDLE ts_compose_column(const CPAREA *areas, int count, MEMHANDLE first, uint16_t resume, uint16_t lines,
                            uint16_t *next_pos, uint16_t *next_lines) {
    if (count > CP_MAX_AREAS)
        count = CP_MAX_AREAS;
    PASS p = make_pass(areas, count, first, resume, lines);
    C.nodes_out = 0;
    run_pass(p);
    int cols = column_count(areas, count);
    if (C.set.balance && cols >= 2 && !C.nodes_out) {
        cp_resume_spoil();
        int32_t step = C.set.line_increment / 8;
        if (step <= 0)
            step = C.line_advance / 8 > 0 ? C.line_advance / 8 : 1;
        // Each section in turn, the ones above it keeping their trials.
        PASS q = p;
        int sections = p.sections < CP_MAX_SECTIONS ? p.sections : CP_MAX_SECTIONS;
        for (int k = 0; k < sections; k++) {
            if (q.sec_end[k] != SEC_FITS || q.sec_used[k] <= 0)
                break; // its text goes on beyond the frame: nothing to balance
            int32_t height = q.sec_height[k];
            int32_t trial = q.sec_used[k] / cols / 8;
            if (trial <= 0)
                trial = step;
            int32_t fixed[CP_MAX_SECTIONS];
            memcpy(fixed, q.trials, sizeof fixed);
            int grown = 0;
            // Each trial shrinks or grows by one step; the walk is bounded.
            for (int iter = 0; iter < 256; iter++) {
                cp_free_lines();
                q = make_pass(areas, count, first, resume, lines);
                memcpy(q.trials, fixed, sizeof fixed);
                q.trials[k] = trial;
                run_pass(q);
                int fits = q.sec_end[k] == SEC_FITS;
                if (fits && grown)
                    break;
                if (fits) {
                    trial -= step;
                    if (trial <= 0) {
                        grown = 1;
                        trial += step;
                    }
                } else {
                    trial += step;
                    grown = 1;
                    if (trial >= height) {
                        // It never fits lower: the section keeps its columns' full height.
                        cp_free_lines();
                        q = make_pass(areas, count, first, resume, lines);
                        memcpy(q.trials, fixed, sizeof fixed);
                        q.trials[k] = 0;
                        run_pass(q);
                        break;
                    }
                }
            }
        }
        p = q;
    }
    return finish_pass(p, next_pos, next_lines);
}

MEMHANDLE cp_pass_continue(CPPASS &p, uint16_t *next_pos, uint16_t *next_lines) {
    C.nodes_out = 0;
    pass_loop(p);
    return finish_pass(p, next_pos, next_lines);
}
