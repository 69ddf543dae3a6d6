// Line composition: the line header, indents and bullet, the filler loop,
// backing up to the last usable break, auto-leaders, alignment and the
// restart rule for a continued first line.
#include "ts_internal.h"

namespace {

// Takes the node for the next run, keeping one spare node of the reserve
// for an inserted hyphen or a leader run. 0 when the reserve is used up.
FARPTR next_run_node(void) {
    if (ts_reserve_left() < 2)
        return 0;
    return ts_take_node();
}

// Clears what the fillers carry from run to run. The candidates matter most: a null node marks one
// as absent, so a stale one would send the justified filler back into nodes of an earlier line.
void line_reset(void) {
    S.line_width = 0;
    S.run_index = 0;
    S.line_breaks = 0;
    S.pend = TS_NO_HYPHEN;
    S.pend_width = 0;
    S.pend_kind = 0;
    S.pend_hard = 0;
    S.tab_state = TAB_NONE;
    S.tab_node = 0;
    S.spaces = 0;
    S.brk_fixed = 0;
    S.overflow = 0;
    S.loose = 0;
    S.found = 0;
    S.c_space = TSCAND{};
    S.c_hyph = TSCAND{};
    S.c_next = TSCAND{};
    S.c_inword = TSCAND{};
    S.broke_at_hyphen = 0;
    S.word_start_hyph = 0;
    S.run_fixed = 0;
    S.run_item = 0;
}

FARPTR prev_of(FARPTR n) {
    RUNNODE *r = ts_run_node(n);
    return r ? r->prev : 0;
}

// Backs the ragged line up to the last run with a break. The current node
// held the run that did not fit. 0 when no run is left.
int back_up(void) {
    // The current run is passed over from the start, and run_index goes down with each node so
    // that it keeps pointing at that run's break record.
    FARPTR node = prev_of(S.cur_node);
    if (S.run_index)
        S.run_index--;
    while (node && node != S.header) {
        RUNNODE *rn = ts_run_node(node);
        if (!rn)
            return 0;
        uint8_t b = rn->r.breaks;
        // A run whose breaks field carries the leader flag offers no break, so its width is taken
        // off the line and the search goes on.
        if (b != 0 && !(b & RUN_LEADER_BREAKS))
            break;
        // The width of a leader run is spread over three fields, and all of them must come off the
        // line.
        int32_t extent = rn->r.width + ((b & RUN_LEADER_BREAKS) ? rn->r.lead_off + rn->r.lead_rem : 0);
        S.line_width = (int16_t)(S.line_width - extent);
        node = rn->prev;
        if (S.run_index)
            S.run_index--;
    }
    if (!node || node == S.header)
        return 0;
    RUNNODE *rn = ts_run_node(node);
    const BREAKREC &b = S.brk[S.run_index];
    // Replaces the run's full width by its width at the break: a run of 200 with its break at 150
    // takes 50 off the line.
    S.line_width = (int16_t)(S.line_width + (b.width - rn->r.width));
    rn->r.width = b.width;
    rn->r.count = b.count;
    int hyphen = S.pend != TS_NO_HYPHEN;
    int hard = hyphen && S.pend_hard;
    // A hard hyphen is within b.count and stays on the line. A space or a hyphen code lies just
    // behind the count and is stepped over.
    S.pos = (uint16_t)(rn->r.text + b.count + (hard ? 0 : 1));
    uint8_t attr7 = rn->r.attr7;
    ts_font_from_break(&b, attr7);
    S.cur_node = node;
    S.broke_at_hyphen = (uint8_t)hyphen;
    if (hyphen && !hard)
        ts_append_hyphen(node, S.pend_kind, S.pend_width);
    return 1;
}

// Stops at 255 because the header keeps the number in a byte.
int count_runs(FARPTR first) {
    int n = 0;
    for (FARPTR r = first; r && n < 255;) {
        RUNNODE *rn = ts_run_node(r);
        if (!rn)
            break;
        n++;
        r = rn->next;
    }
    return n;
}

} // namespace

uint16_t ts_compose_line(void) {
    // Worked out now because first_line and no_restart change at the end of this function, where
    // the answer decides on a restart.
    int cont_first = S.first_line && (S.tflags2 & TAGF2_CONTINUE) && !S.no_restart;
    S.word_start_hyph = 0;
    S.brk_fixed = 0;
    S.run_fixed = 0;
    ts_skip_line_start();
    S.tab_state = TAB_NONE;
    S.header = 0;
    // Three nodes are the least a line needs: the header, its first run and the spare that
    // next_run_node insists on keeping.
    if (ts_reserve_left() < 3)
        return TSR_NOTHING | TSR_NODES_OUT;
    S.header = ts_take_node();
    LINEHDR *h = ts_line_hdr(S.header);
    if (!h)
        return TSR_NOTHING | TSR_NODES_OUT;
    // S.depth is in eighths: 100 gives 12 whole units, and the fraction bits go into the kind
    // byte.
    int16_t depth = (int16_t)(S.depth >> 3);
    h->kind = (uint8_t)(LN_LINE | (S.depth & LN_DEPTH_FRACTION));
    h->runs = 0;
    h->tag = S.tag_node;
    h->para = S.block;
    h->ascent = (uint16_t)(S.font_ascent8 / 8);
    h->descent = S.font_descent;
    h->depth = S.drop_lines ? (int16_t)-depth : depth;
    h->shift = 0;

    int16_t x = S.para_left;
    int16_t ml = S.para_width;
    if (S.indent_lines || S.drop_lines) {
        if (S.indent_lines)
            S.indent_lines--;
        // The lines beside a drop capital, or under an indent, start further right and are shorter
        // by the same amount. A negative measure becomes 1.
        x = (int16_t)(x + S.indent_width);
        ml = (int16_t)(ml - S.indent_width);
        if (ml < 0)
            ml = 1;
    }
    line_reset();
    S.line_x = x;
    S.cur_node = next_run_node();
    if (!S.cur_node) {
        // No run can follow, so the header taken above is given up too.
        ts_drop_line(S.header);
        return TSR_NOTHING | TSR_NODES_OUT;
    }
    int16_t bullet_w = 0;
    FARPTR bullet_node = 0;
    if (S.bullet) {
        NEARPTR text =
            S.tag_node ? (NEARPTR)(S.tag_node + offsetof(TAGNODE, bullet_char)) : ts_generated_text(2);
        ts_add_run(text, 1, (int16_t)S.bullet_width, 0, 1, 0, 0);
        if (RUNNODE *bn = ts_run_node(S.cur_node))
            bn->r.leader = S.tag.bullet_char;
        // The bullet may have its own font, so the tag's is selected again before the text is
        // measured.
        ts_set_font(255, 255, ATTR_STYLE_TAG, 255, 0, 0);
        S.run_index++;
        bullet_w = (int16_t)S.bullet_width;
        int16_t b = (int16_t)(S.bullet_width + S.indent_width);
        // The bullet's room comes out of the paragraph's own left edge and width, not just this
        // line's, and S.bullet is cleared below so that the next line does not set it again.
        S.para_left = (int16_t)(S.para_left + b - 1);
        S.para_width = (int16_t)(S.para_width - b);
        ml = (int16_t)(ml - b);
        if (ml < 0)
            ml = 1;
        x = (int16_t)(x + S.indent_width);
        S.indent_width = b;
        S.bullet = 0;
        bullet_node = S.cur_node;
        S.cur_node = next_run_node();
    }
    h = ts_line_hdr(S.header);
    h->x = x;
    h->measure = ml;
    S.line_x = x;
    S.measure_left = ml;
    S.line_measure = ml;
    uint16_t r = 0;
    int justified = (S.tflags & TAGF_JUSTIFIED) != 0;
    int decimal = (S.tflags & TAGF_DECIMAL) != 0;
    int auto_leader = (S.tflags2 & TAGF2_AUTO_LEADER) != 0;
    FARPTR last = 0;

    // The reserve ran out after the bullet, so the line consists of the bullet alone.
    if (!S.cur_node) {
        r = TSR_LINE | TSR_NODES_OUT;
        last = bullet_node;
    } else if (justified) {
        // The filler compares line_width with a measure that already excludes the bullet, so it
        // must start from 0. The width set aside here is added back after the loop.
        int16_t base = S.line_width;
        S.line_width = 0;
        S.fill_first = S.cur_node;
        for (;;) {
            r = ts_fill_line();
            if (r)
                break;
            FARPTR n = next_run_node();
            if (!n) {
                r = TSR_LINE | TSR_NODES_OUT;
                break;
            }
            S.cur_node = n;
            S.run_index++;
        }
        last = S.cur_node;
        S.line_width = (int16_t)(S.line_width + base);
        if ((r & TSR_PARA_END) && !decimal && auto_leader && S.line_width != S.line_measure) {
            ts_cut_after(last);
            // Takes a node directly, without the check in next_run_node, because the leader run is
            // one of the uses the spare is kept for.
            FARPTR n = ts_take_node();
            if (n) {
                RUNNODE *ln = ts_run_node(last);
                ln->next = n;
                S.cur_node = n;
                S.run_index++;
                ts_fill_to_measure(S.line_measure, S.line_width);
                last = n;
            }
        }
    } else {
        if (decimal) {
            // An empty run pushes the number to its place: with 600 units left and a decimal
            // distance of 100 the gap is 500. It is 0 when the distance exceeds the room.
            int16_t gap = (int16_t)(S.measure_left - S.tag.decimal_dist);
            if (gap < 0)
                gap = 0;
            S.tab_x = x;
            S.tab_leader = auto_leader && S.leader_char >= 33;
            ts_add_run(ts_generated_text(1), 1, gap, 0, 1, 0, 0);
            S.measure_left = (int16_t)(S.measure_left - gap);
            S.tab_state = TAB_DECIMAL;
            S.tab_node = S.cur_node;
            S.tab_gap = gap;
            S.field_width = S.field_before = 0;
            S.field_seen = S.field_digit = 0;
            if (S.tab_leader) {
                // Codes from 224 up have no width in the table, so a space takes their place as
                // leader.
                uint8_t lc = S.leader_char >= 224 ? 32 : S.leader_char;
                if (RUNNODE *tn = ts_run_node(S.cur_node))
                    tn->r.leader = lc;
                S.lead_char_w = ts_table_width(lc);
                S.lead_space_w = ts_table_width(32);
            }
            S.run_index++;
            FARPTR dec_node = S.cur_node;
            S.cur_node = next_run_node();
            if (!S.cur_node)
                last = dec_node;
        }
        S.fill_first = S.cur_node;
        // Cleared again behind the bullet and gap runs, so that the ragged filler starts with no
        // break pending.
        S.line_breaks = 0;
        S.pend = TS_NO_HYPHEN;
        if (!S.cur_node) {
            r = TSR_LINE | TSR_NODES_OUT;
        } else {
            for (;;) {
                r = ts_fill_line_alt();
                if (r)
                    break;
                FARPTR n = next_run_node();
                if (!n) {
                    r = TSR_LINE | TSR_NODES_OUT;
                    break;
                }
                S.cur_node = n;
                S.run_index++;
            }
        }
        if (S.tab_state >= TAB_DECIMAL && S.tab_state <= TAB_CENTRE && (r & TSR_NODES_OUT)) {
            // A field cut short by the reserve still gets its alignment.
            ts_tab_field_end();
        }
        // The ragged filler only reports that the last run did not fit; finding the break is left
        // to back_up. Without a usable one the whole line is dropped and TSR_NOTHING tells the
        // caller so.
        if (r & TSR_BACK_UP) {
            if (!back_up()) {
                r |= TSR_NOTHING;
                ts_drop_line(S.header);
                return r;
            }
        }
        if (S.cur_node)
            last = S.cur_node;
        if (S.broke_at_hyphen)
            S.line_hyphenated = 1;
        if ((r & TSR_PARA_END) && !decimal && auto_leader && S.line_width != S.para_width) {
            ts_cut_after(last);
            FARPTR n = ts_take_node();
            if (n) {
                RUNNODE *ln = ts_run_node(last);
                ln->next = n;
                S.cur_node = n;
                S.run_index++;
                int16_t lw = S.line_width;
                ts_fill_to_measure(S.para_width, lw);
                // The line now counts as full, so the alignment below does not shift it for the
                // room the leaders took.
                if (S.para_width > lw)
                    S.line_width = S.para_width;
                last = n;
            }
        }
    }
    if (last)
        ts_cut_after(last);
    h = ts_line_hdr(S.header);
    FARPTR first = last ? h->next : 0;
    h->first_run = first;
    h->runs = (uint8_t)count_runs(first);
    if (!justified) {
        // para_width no longer includes the bullet but line_width does, so the bullet's width is
        // added to keep the two comparable. With a slack of 40, centring moves the line by 20 and
        // right alignment by 40.
        int32_t slack = (int32_t)bullet_w + S.para_width - S.line_width;
        switch (S.tflags & TAGF_ALIGN) {
        case 1:
            x = (int16_t)(x + (slack >> 1));
            break;
        case 2:
            x = (int16_t)(x + slack);
            break;
        default:
            break;
        }
    }
    h->aligned_x = x;
    // A forced break on a continued first line sends the text back to position 0 with the tag's
    // font, to be composed anew. no_restart keeps this from happening over and over, and
    // first_line stays set for the new attempt.
    if ((r & TSR_FORCED) && cont_first) {
        S.pos = 0;
        ts_set_font(255, 255, ATTR_STYLE_TAG, 255, 0, 0);
        S.indent_lines = 0;
        S.prev_line_end = 0;
        S.no_restart = 1;
        r |= TSR_RESTART;
    } else {
        S.first_line = 0;
    }
    return r;
}
