// The justified line filler: the fitting pass, the overflow pass over the
// word that does not fit, the choice among four break candidates and the
// spreading of the slack over the line's word spaces.
#include "ts_internal.h"

namespace {

// SPACE and HYPH break before the overflow point and stretch the line. NEXT and INWORD break past
// it and shrink the line. FORCED applies when no candidate before the overflow point exists and no
// shrink is allowed.
enum { BRK_NONE, BRK_SPACE, BRK_HYPH, BRK_NEXT, BRK_INWORD, BRK_FORCED };

inline int16_t measured(void) {
    return (int16_t)(S.line_width + S.run_width);
}

// Snapshot of the open run at this moment. Taken before ts_run_add it leaves the current code out
// of the line, as for a space; taken after it the code stays in, as for a hard hyphen.
TSCAND cand_here(void) {
    TSCAND c{};
    c.width = measured();
    c.node = S.cur_node;
    c.index = S.run_index;
    c.run_width = S.run_width;
    c.count = S.run_count;
    c.breaks = S.run_breaks;
    c.spaces = S.spaces;
    return c;
}

// Does not move S.pos. A caller that passes a width leaves the character unread, so the overflow
// pass reads it again; a caller that passes 0 after ts_run_add has already consumed its space.
void start_overflow(int16_t w) {
    S.overflow = 1;
    S.ovf_node = S.cur_node;
    S.ovf_index = S.run_index;
    S.ovf_count = S.run_count;
    S.ovf_before = S.run_width;
    S.ovf_width = (int16_t)(S.run_width + w);
    S.ovf_pos = S.pos;
    S.ovf_next = (uint16_t)(S.pos + 1);
    S.ovf_text = S.run_start;
}

// A word space or a breaking fixed space of the fitting pass.
void space_break(int fixed) {
    // Recorded before the space is counted, so the candidate's breaks and spaces hold only the
    // ones ahead of it.
    S.c_space = cand_here();
    S.brk_fixed = (uint8_t)fixed;
    // A fixed space may end the line but takes no slack, so it is left out of the counts that
    // spread divides by.
    if (!fixed) {
        S.run_breaks++;
        S.spaces++;
    }
    S.word_start_hyph = 0;
}

// Tests whole units per space: 10 over 4 spaces counts as 2, and ws_norm + 2 must not exceed
// ws_max. With no space there is nothing to stretch.
int stretch_ok(uint16_t amount, uint16_t n) {
    if (n == 0)
        return 0;
    return S.ws_norm + amount / n <= S.ws_max;
}

int shrink_ok(uint16_t amount) {
    // Both shrink candidates lie past the overflow point, and the overflow pass adds no spaces, so
    // every counted space is available.
    uint16_t n = S.spaces;
    if (n == 0)
        return 0;
    // The added 1 allows for the remainder, which takes one more unit from some spaces: 10 over 4
    // spaces is tested as 3.
    int32_t v = (int32_t)S.ws_norm - (amount / n + 1);
    return v >= 0 && v >= S.ws_min;
}

// Slack left if the line ends at c: measure 500 and width 480 give 20. A missing candidate, or one
// wider than the measure, gives TS_ABSENT, and a real amount always stays below that value.
uint16_t amount_under(const TSCAND &c) {
    if (!c.node)
        return TS_ABSENT;
    int32_t a = (int32_t)S.line_measure - c.width;
    return a < 0 || a >= TS_ABSENT ? TS_ABSENT : (uint16_t)a;
}

// Mirror of amount_under for candidates past the measure: the amount the spaces must give up. A
// candidate that is narrower than the measure is absent here.
uint16_t amount_over(const TSCAND &c) {
    if (!c.node)
        return TS_ABSENT;
    int32_t a = (int32_t)c.width - S.line_measure;
    return a < 0 || a >= TS_ABSENT ? TS_ABSENT : (uint16_t)a;
}

// Tries a stretch and a shrink candidate in the order the amounts say.
int try_pair(uint16_t st, uint16_t st_n, int st_kind, uint16_t sh, int sh_kind) {
    if (st == TS_ABSENT && sh == TS_ABSENT)
        return BRK_NONE;
    // The smaller change is tried first and a tie goes to shrinking. TS_ABSENT is above every real
    // amount, so a missing candidate sorts last.
    if (st < sh) {
        if (st != TS_ABSENT && stretch_ok(st, st_n))
            return st_kind;
        if (sh != TS_ABSENT && shrink_ok(sh))
            return sh_kind;
    } else {
        if (sh != TS_ABSENT && shrink_ok(sh))
            return sh_kind;
        if (st != TS_ABSENT && stretch_ok(st, st_n))
            return st_kind;
    }
    return BRK_NONE;
}

// Spreads slack over the word spaces of the runs from the filler's first
// node up to last (an inserted hyphen run after last is left alone).
void spread(uint16_t slack, int stretch, uint16_t n, FARPTR last, int16_t hyph_width) {
    int runs = 0;
    for (FARPTR r = S.fill_first; r; r = ts_run_node(r)->next) {
        runs++;
        if (r == last)
            break;
    }
    // With one run the width is set outright rather than adjusted, which serves both stretching
    // and shrinking. The hyphen has its own run, so its width is kept free.
    if (runs == 1) {
        if (RUNNODE *rn = ts_run_node(last)) {
            rn->r.width = (int16_t)(S.line_measure - hyph_width);
            if (S.loose)
                rn->r.rflags |= RUNF_LOOSE;
        }
        return;
    }
    if (n == 0) {
        // No word space to take the slack: the last run takes it.
        if (RUNNODE *rn = ts_run_node(last))
            rn->r.width = (int16_t)(rn->r.width + (stretch ? slack : -(int32_t)slack));
        return;
    }
    // The remainder goes out one unit per space, earliest runs first. Slack 11 over 4 spaces gives
    // q 2 and rem 3: a first run with 2 spaces changes by 6, a second with 2 by 5, together 11.
    // This works out only if n equals the sum of the runs' breaks.
    int32_t q = slack / n, rem = slack % n;
    // Reaching ws_max is enough to mark the runs, although stretch_ok still accepts that value:
    // norm 30, max 40 and q 10 pass the test and are flagged loose.
    int loose_all = stretch && S.ws_norm + q >= S.ws_max;
    for (FARPTR r = S.fill_first; r;) {
        RUNNODE *rn = ts_run_node(r);
        if (!rn)
            break;
        int32_t k = rn->r.breaks;
        if (k > 0) {
            int32_t extra = rem < k ? rem : k;
            int32_t d = q * k + extra;
            rem -= extra;
            rn->r.width = (int16_t)(rn->r.width + (stretch ? d : -d));
        }
        if (loose_all)
            rn->r.rflags |= RUNF_LOOSE;
        if (r == last)
            break;
        r = rn->next;
    }
}

// Starts at the filler's first run, so a bullet run ahead of it is not included; ts_compose_line
// adds that width back.
int16_t sum_widths(FARPTR last) {
    int32_t w = 0;
    for (FARPTR r = S.fill_first; r;) {
        RUNNODE *rn = ts_run_node(r);
        if (!rn)
            break;
        w += rn->r.width;
        if (r == last)
            break;
        r = rn->next;
    }
    return (int16_t)w;
}

// Goes back to a candidate in an earlier or the current (closed) run.
FARPTR back_to(const TSCAND &c, int16_t width, uint8_t count, uint8_t breaks) {
    RUNNODE *rn = ts_run_node(c.node);
    if (!rn)
        return 0;
    // The run is trimmed to its state at the candidate; what followed in it is composed again on
    // the next line.
    rn->r.width = width;
    rn->r.count = count;
    rn->r.breaks = breaks;
    // Later runs may have changed the font, so it is restored from the break record of the
    // candidate's run. In the current run the font is still the right one.
    if (c.node != S.cur_node)
        ts_font_from_break(&S.brk[c.index], rn->r.attr7);
    S.run_index = c.index;
    // ts_run_add advances count and S.pos together, even for codes without width, so text plus
    // count is the position of the candidate.
    S.pos = (uint16_t)(rn->r.text + count);
    return c.node;
}

uint16_t decide(void) {
    // The open run is closed before a candidate is applied, because back_to then overwrites the
    // width, count and breaks in the run's node.
    ts_run_close();
    uint16_t sA = amount_under(S.c_space);
    // A hyphen with no word space before it gives nothing to stretch, so it is treated as absent,
    // also for the loose fallback below.
    uint16_t hA = S.c_hyph.node && S.c_hyph.spaces > 0 ? amount_under(S.c_hyph) : TS_ABSENT;
    uint16_t xA = amount_over(S.c_next);
    uint16_t yA = amount_over(S.c_inword);
    // A word space at the line end is dropped, so it takes no slack: with 3 counted spaces,
    // breaking at the third leaves 2. A fixed space was not counted and needs no correction.
    uint16_t nS = (uint16_t)(S.spaces - (S.c_space.node && !S.brk_fixed && S.spaces ? 1 : 0));
    // Both breaks at word boundaries are tried before either hyphenated one, even if the hyphen
    // would need a smaller change.
    int choice = try_pair(sA, nS, BRK_SPACE, xA, BRK_NEXT);
    if (choice == BRK_NONE)
        choice = try_pair(hA, S.c_hyph.spaces, BRK_HYPH, yA, BRK_INWORD);
    if (choice == BRK_NONE) {
        // Nothing is within the limits. A break that fits is then taken with spaces beyond ws_max,
        // the one with less slack and the space on a tie. The candidates past the measure are not
        // used here, as they would squeeze the spaces below ws_min.
        if (sA == TS_ABSENT && hA == TS_ABSENT) {
            choice = BRK_FORCED;
        } else {
            S.loose = 1;
            choice = sA <= hA ? BRK_SPACE : BRK_HYPH;
        }
    }
    S.overflow = 0;
    uint16_t result = TSR_LINE;
    switch (choice) {
    case BRK_SPACE: {
        const TSCAND &c = S.c_space;
        // The run's word spaces before the break (the space at the line end is given up).
        FARPTR last = back_to(c, c.run_width, c.count, c.breaks);
        S.pos++; // the space is dropped at the break
        ts_cut_after(last);
        spread(sA, 1, nS, last, 0);
        break;
    }
    case BRK_HYPH:
    case BRK_INWORD: {
        const TSCAND &c = choice == BRK_HYPH ? S.c_hyph : S.c_inword;
        uint16_t amount = choice == BRK_HYPH ? hA : yA;
        FARPTR last = back_to(c, c.run_width, c.count, c.breaks);
        S.line_hyphenated = 1;
        S.broke_at_hyphen = 1;
        int16_t hw = 0;
        // A hard hyphen is a character already inside the run's count. A hyphen code shows nothing
        // by itself, so it is stepped over and a separate hyphen run is appended.
        if (!c.hard) {
            S.pos++; // past the hyphen code
            FARPTR h = ts_append_hyphen(last, c.kind, c.hyph_width);
            if (h) {
                hw = c.hyph_width;
                ts_cut_after(h);
            } else {
                ts_cut_after(last);
            }
        } else {
            ts_cut_after(last);
        }
        // Stretching uses the spaces ahead of this hyphen; the in-word break lies after all the
        // counted spaces and shrinks them all.
        if (choice == BRK_HYPH)
            spread(amount, 1, c.spaces, last, hw);
        else
            spread(amount, 0, S.spaces, last, hw);
        break;
    }
    case BRK_NEXT: {
        // S.found matters only here, because this is the one choice that reaches the code ending
        // the word. Going back to an earlier break leaves a paragraph end for a later line.
        result = (uint16_t)(S.found | TSR_LINE);
        ts_step_end(); // the code that ended the word is used up
        ts_cut_after(S.cur_node);
        spread(xA, 0, S.spaces, S.cur_node, 0);
        break;
    }
    default: {
        // Forced: the line ends at the overflow point, keeping at least one character.
        RUNNODE *rn = ts_run_node(S.ovf_node);
        if (!rn)
            break;
        // Width of the runs ahead of the overflowing one; it decides whether that run may end up
        // empty.
        int16_t earlier = 0;
        for (FARPTR r = S.fill_first; r && r != S.ovf_node;) {
            RUNNODE *e = ts_run_node(r);
            if (!e)
                break;
            earlier = (int16_t)(earlier + e->r.width);
            r = e->next;
        }
        rn = ts_run_node(S.ovf_node);
        uint8_t k = S.ovf_count, keep;
        int16_t width;
        // With two or more characters fitting, the last goes to the next line and the rest are
        // widened to fill the measure: of 10 that fit, 9 stay. A single one stays at its own
        // width.
        if (k >= 2) {
            keep = (uint8_t)(k - 1);
            width = (int16_t)(S.line_measure - earlier);
        } else if (k == 1) {
            keep = 1;
            width = S.ovf_before;
        } else if (earlier > 0) {
            keep = 0;
            width = 0;
        } else {
            // The first thing on the line is already too wide. It is kept all the same, since
            // otherwise the next line would start at the same position and composing would make no
            // progress.
            keep = 1;
            width = S.ovf_width;
        }
        // ovf_next is needed when the overflowing element itself is kept, because an item can be
        // longer than one byte.
        uint16_t next = keep == 1 && k == 0 ? S.ovf_next : (uint16_t)(rn->r.text + keep);
        rn->r.width = width;
        rn->r.count = keep;
        rn->r.breaks = 0;
        // The overflow pass may have gone on into further runs with other attributes, so the font
        // of the overflow run is brought back.
        if (S.ovf_node != S.cur_node || S.ovf_index != S.run_index)
            ts_font_from_break(&S.brk[S.ovf_index], rn->r.attr7);
        S.run_index = S.ovf_index;
        S.pos = next;
        ts_cut_after(S.ovf_node);
        result = TSR_FORCED | TSR_LINE;
        break;
    }
    }
    // Trimming and spreading changed the run widths, so the total is taken afresh from the chain.
    S.line_width = sum_widths(S.cur_node);
    return result;
}

// Ends the overflowing word at the code c (at the text position).
uint16_t word_end(uint8_t c) {
    // Only noted, not returned: decide may still choose a break before this point.
    if (c == TXT_PARA_END)
        S.found |= TSR_PARA_END;
    if (c == TXT_LINE_BREAK || c == TXT_PARA_END) {
        if (S.show_symbols && !(c == TXT_PARA_END && S.no_end_symbol)) {
            // The visible end mark gets the width of 'W' and counts as a character, but S.pos
            // stays put; decide steps over the code if the line really ends here.
            S.run_width = (int16_t)(S.run_width + ts_table_width('W'));
            S.run_count++;
        }
    }
    S.c_next = cand_here();
    return decide();
}

// One code of the overflow pass; 0xFFFF to go on.
uint16_t overflow_step(uint8_t c) {
    if (c >= 33) {
        int16_t w = ts_char_width(c, S.pos);
        ts_run_add(w);
        // Only the first break inside the word is kept, as it needs the least shrinking. The
        // fitting pass does the opposite and keeps its latest, which leaves the least slack.
        if ((c == 45 || c == 196 || c == 197) && ts_may_hyphenate() && !S.c_inword.node) {
            S.c_inword = cand_here();
            S.c_inword.hard = 1;
        }
        return 0xFFFF;
    }
    switch (c) {
    case 32:
    case 17:
    case 18:
    case 20:
    case TXT_LINE_BREAK:
    case TXT_PARA_END:
        return word_end(c);
    case 19:
    case 21:
        // Codes 19 and 21 do not allow a break, so they are part of the overflowing word.
        ts_run_add(ts_fixed_width(c, 1));
        return 0xFFFF;
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
    case 7:
    case 22:
    case 23:
        if (ts_hyphen_at_word_start(S.pos)) {
            S.word_start_hyph = 1;
        } else if (ts_may_hyphenate() && !S.c_inword.node) {
            uint8_t kind;
            int16_t extra = ts_hyphen_extra(c, S.pos, &kind);
            int16_t hw = ts_table_width('-');
            S.c_inword = cand_here();
            // The candidate's width includes the hyphen to be inserted, while run_width below
            // leaves it out, since the hyphen gets a run of its own.
            S.c_inword.width = (int16_t)(S.c_inword.width + extra + hw);
            S.c_inword.run_width = (int16_t)(S.run_width + extra);
            S.c_inword.hyph_width = hw;
            S.c_inword.kind = kind;
        }
        ts_run_add(0);
        return 0xFFFF;
    case TXT_ATTR:
        // An attribute starts a new run. S.pos is not moved, so the next call meets the code again
        // with an empty run, and S.overflow keeps that call in this pass.
        if (S.run_count) {
            ts_run_close();
            return TSR_RUN;
        }
        if (!ts_apply_attr())
            return word_end(TXT_PARA_END);
        return 0xFFFF;
    case TXT_ITEM: {
        if (S.run_count) {
            ts_run_close();
            return TSR_RUN;
        }
        uint16_t at = S.pos;
        int16_t w;
        if (ts_item_run(0, &w)) {
            S.run_width = w;
            S.run_count = 1;
            S.pos = ts_item_next(at);
            ts_run_close();
            return TSR_RUN;
        }
        // The item took no width and the run is still empty, so the run now starts behind it.
        S.run_start = S.pos;
        return 0xFFFF;
    }
    default:
        ts_run_add(0);
        return 0xFFFF;
    }
}

} // namespace

// Fills one run per call. TSR_RUN means the line goes on in another node, supplied by
// ts_compose_line; the candidates and the overflow state live in S and carry over between the
// calls.
uint16_t ts_fill_line(void) {
    ts_run_begin();
    S.run_in_field = 0;
    if (!S.overflow && S.drop_lines && ts_set_drop_capital()) {
        if (S.measure_left < 0) {
            ts_cut_after(S.cur_node);
            return TSR_LINE;
        }
        return TSR_RUN;
    }
    for (;;) {
        // Long text of one font is split here, which keeps the run's count within its limit.
        if (S.run_count >= TS_RUN_CHARS) {
            ts_run_close();
            return TSR_RUN;
        }
        uint8_t c = ts_byte(S.pos);
        if (S.overflow) {
            uint16_t r = overflow_step(c);
            if (r != 0xFFFF)
                return r;
            continue;
        }
        if (c >= 32) {
            int16_t w = ts_char_width(c, S.pos);
            if (c == 32) {
                // Must come before ts_run_add, so that the candidate's width excludes the space,
                // which is dropped if the line breaks here.
                space_break(0);
                if (w > S.measure_left) {
                    ts_run_add(w); // consumed; the overflow starts after it
                    start_overflow(0);
                    continue;
                }
                ts_run_add(w);
                S.measure_left = (int16_t)(S.measure_left - w);
                continue;
            }
            if (w > S.measure_left) {
                start_overflow(w);
                continue;
            }
            ts_run_add(w);
            S.measure_left = (int16_t)(S.measure_left - w);
            if ((c == 45 || c == 196 || c == 197) && ts_may_hyphenate()) {
                // Taken after the character was added, because it stays at the line end. A later
                // one that fits replaces it.
                S.c_hyph = cand_here();
                S.c_hyph.hard = 1;
            }
            continue;
        }
        switch (c) {
        case 2:
        case 3:
        case 4:
        case 5:
        case 6:
        case 7:
        case 22:
        case 23: {
            if (ts_hyphen_at_word_start(S.pos)) {
                // A hyphen code at the start of a word turns off hyphenation until the next space
                // clears the flag.
                S.word_start_hyph = 1;
                ts_run_add(0);
                break;
            }
            if (ts_may_hyphenate()) {
                uint8_t kind;
                int16_t extra = ts_hyphen_extra(c, S.pos, &kind);
                int16_t hw = ts_table_width('-');
                int32_t need = (int32_t)extra + hw;
                // The code is usable only if the inserted hyphen fits too: extra 2 and hyphen 10
                // need 12 units.
                if (need >= 0 && need > S.measure_left) {
                    start_overflow(0);
                    break; // the overflow pass takes the code as the word's first hyphen
                }
                S.c_hyph = cand_here();
                S.c_hyph.width = (int16_t)(S.c_hyph.width + extra + hw);
                S.c_hyph.run_width = (int16_t)(S.run_width + extra);
                S.c_hyph.hyph_width = hw;
                S.c_hyph.kind = kind;
                S.c_hyph.hard = 0;
            }
            ts_run_add(0);
            break;
        }
        case TXT_LINE_BREAK:
        case TXT_PARA_END: {
            ts_step_end();
            if (S.show_symbols && !(c == TXT_PARA_END && S.no_end_symbol)) {
                int16_t w = ts_table_width('W');
                // The end mark is clipped to the room left, so it cannot push the line past the
                // measure: a mark of 30 with 12 left takes 12.
                if (w > S.measure_left)
                    w = S.measure_left > 0 ? S.measure_left : 0;
                S.run_width = (int16_t)(S.run_width + w);
                S.run_count++;
            }
            ts_run_close();
            // A line ended by its own code skips decide, so its word spaces keep their normal
            // width.
            ts_cut_after(S.cur_node);
            return c == TXT_LINE_BREAK ? TSR_LINE : TSR_PARA_END;
        }
        case 17:
        case 18:
        case 20:
        case 19:
        case 21: {
            int16_t w = ts_fixed_width(c, 0);
            S.run_fixed = 1;
            S.word_start_hyph = 0;
            int brk = c != 19 && c != 21;
            if (brk)
                space_break(1);
            if (w > S.measure_left) {
                // A breaking space is consumed and the overflow starts with the next word. Codes
                // 19 and 21 belong to the word, so they are left for the overflow pass to read.
                if (brk) {
                    ts_run_add(w);
                    start_overflow(0);
                } else {
                    start_overflow(w);
                }
                break;
            }
            ts_run_add(w);
            S.measure_left = (int16_t)(S.measure_left - w);
            break;
        }
        case TXT_ATTR:
            if (S.run_count) {
                ts_run_close();
                return TSR_RUN;
            }
            if (!ts_apply_attr()) {
                ts_run_close();
                ts_cut_after(S.cur_node);
                return TSR_PARA_END;
            }
            break;
        case TXT_ITEM: {
            if (S.run_count) {
                ts_run_close();
                return TSR_RUN;
            }
            uint16_t at = S.pos;
            int16_t w;
            if (ts_item_run(0, &w)) {
                if (w > S.measure_left) {
                    start_overflow(w);
                    // start_overflow assumed a single byte; a forced break that keeps the item
                    // must resume behind all of it.
                    S.ovf_next = ts_item_next(at);
                } else
                    S.measure_left = (int16_t)(S.measure_left - w);
                S.run_width = w;
                S.run_count = 1;
                S.pos = ts_item_next(at);
                ts_run_close();
                return TSR_RUN;
            }
            S.run_start = S.pos;
            break;
        }
        default:
            ts_run_add(0); // tabs and the other codes take no width
            break;
        }
    }
}
