// The ordinary line filler (ragged lines), with tab stops, tab fields and
// leaders.
#include "ts_internal.h"

namespace {

// The overflow of a character, space or item of width w that does not fit.
uint16_t overflow(int16_t w, uint16_t advance) {
    // Tries three ways in turn: break inside this run, go back to a break in an earlier run, or
    // set the character although it does not fit.
    if (S.run_breaks) {
        int hyphen = S.pend != TS_NO_HYPHEN;
        int hard = hyphen && S.pend_hard;
        S.run_width = S.brk_width;
        S.run_count = S.brk_count;
        S.run_breaks--;
        // In "the cat sat" with the overflow in "sat", the break count is 7 and the next line
        // starts at 8, past the space. A hyphen code is skipped likewise, but a hard hyphen is
        // already counted in the run, so nothing is skipped after it.
        S.pos = (uint16_t)(S.run_start + S.brk_count + (hard ? 0 : 1));
        ts_run_close();
        S.broke_at_hyphen = (uint8_t)hyphen;
        // A hard hyphen is already part of the text; a break at a hyphen code needs a hyphen run
        // of its own.
        if (hyphen && !hard)
            ts_append_hyphen(S.cur_node, S.pend_kind, S.pend_width);
        return TSR_LINE;
    }
    if (S.line_breaks) {
        // The run is left unclosed, and the caller is told to go back to the earlier run that
        // holds the break.
        S.pos = S.run_start;
        return TSR_LINE | TSR_BACK_UP;
    }
    // With no break anywhere on the line, taking the character anyway keeps the filling from
    // stopping at the same place forever.
    S.run_width = (int16_t)(S.run_width + w);
    S.run_count++;
    S.pos = (uint16_t)(S.pos + advance);
    ts_run_close();
    return TSR_FORCED | TSR_LINE;
}

// The first tab stop right of x: its index and kind, or -1.
int find_stop(int16_t x, int *kind) {
    const uint8_t *t = S.tag.tabs;
    // Bit 15 of each mask stands for stop 0, bit 14 for stop 1 and so on. A position whose bit is
    // in none of the masks is no stop. The search takes the first match, so the positions have to
    // be in rising order.
    uint16_t masks[4] = {rd16(t + 0), rd16(t + 4), rd16(t + 2), rd16(t + 6)}; // left, centre, right, decimal
    static const int kinds[4] = {TAB_LEFT, TAB_CENTRE, TAB_RIGHT, TAB_DECIMAL};
    for (int i = 0; i < 16; i++) {
        int32_t stop = (int32_t)S.col_left + rd16(t + 8 + 2 * i);
        if (stop <= x)
            continue;
        uint16_t bit = (uint16_t)(0x8000u >> i);
        for (int k = 0; k < 4; k++)
            if (masks[k] & bit) {
                *kind = kinds[k];
                return i;
            }
    }
    return -1;
}

void leader_widths(void) {
    // Reads the leader from the run record, which must be set first; ts_layout_leader uses both
    // widths.
    uint8_t lc = S.rr.leader;
    S.lead_char_w = ts_table_width(lc);
    S.lead_space_w = ts_table_width(32);
}

} // namespace

// Ends the open tab field: the tab run gives up what the field takes, the
// line width grows by the rest, and the tab run's leader is laid out.
void ts_tab_field_end(void) {
    // With a gap of 100, a right field of 30 leaves the tab 70 and the line as wide as before; a
    // centred one leaves 85 and adds 15. A right field of 130 uses up the whole gap and adds 30. A
    // decimal field gives up just the part before the decimal point.
    int32_t f = S.field_width;
    int32_t shrink = S.tab_state == TAB_CENTRE ? f / 2 : S.tab_state == TAB_RIGHT ? f : S.field_before;
    int32_t gap = S.tab_gap;
    if (shrink > gap)
        shrink = gap; // a field wider than its gap starts at the tab
    if (shrink < 0)
        shrink = 0;
    int32_t grow = f - shrink;
    if (RUNNODE *n = ts_run_node(S.tab_node))
        n->r.width = (int16_t)(gap - shrink);
    S.line_width = (int16_t)(S.line_width + grow);
    S.measure_left = (int16_t)(S.measure_left - grow);
    // The leader waits until now because the tab's final width depends on the field.
    if (S.tab_leader)
        ts_layout_leader(S.tab_node);
    S.tab_state = TAB_NONE;
}

namespace {

// A character of width w inside a tab field.
void field_char(uint8_t c, int16_t w) {
    // Finds where the part left of a decimal stop ends: at the decimal character, or after a digit
    // at the first character that cannot belong to a number. In "12.50" the widths of 1 and 2 go
    // to field_before, the rest to field_width alone. Text with neither digit nor decimal
    // character ends at the stop, as in a right field.
    if (S.tab_state == TAB_DECIMAL && !S.field_seen) {
        int digit = c >= '0' && c <= '9';
        if (c == S.decimal_char) {
            S.field_seen = 1;
        } else if (S.field_digit) {
            if (c == 32) {
                // A space within a number, as in "1 000", does not end it when a digit, another
                // space or a fixed space follows.
                uint8_t nx = ts_byte((uint16_t)(S.pos + 1));
                if (!(nx == 32 || (nx >= '0' && nx <= '9') || (nx >= 17 && nx <= 21)))
                    S.field_seen = 1;
            } else if (!digit && c != ',' && c != '.') {
                S.field_seen = 1;
            }
        }
        if (digit)
            S.field_digit = 1;
    }
    if (!S.field_seen)
        S.field_before = (int16_t)(S.field_before + w);
    S.field_width = (int16_t)(S.field_width + w);
}

// A tab at the text position, in an empty run.
uint16_t tab_stop(void) {
    // Sets the tab as a run of its own and returns TSR_RUN. Without a stop it returns 0xFFFF and
    // leaves the run open.
    int16_t x = (int16_t)(S.line_x + S.line_width);
    int kind = 0;
    int i = find_stop(x, &kind);
    if (i < 0) {
        ts_run_add(0); // no stop: a zero-width character
        return 0xFFFF;
    }
    int32_t stop = (int32_t)S.col_left + rd16(S.tag.tabs + 8 + 2 * i);
    // From x 440 to a stop at 500 the gap is 61. The stop lies right of x, so the gap is at least
    // 2.
    int16_t gap = (int16_t)(stop - x + 1);
    uint16_t noleader = rd16(S.tag.tabs + 40);
    // A set bit in the word at offset 40 turns the leader off for that stop.
    S.tab_leader = !(noleader & (0x8000u >> i)) && S.leader_char >= 33;
    S.rr.leader = S.tab_leader ? (S.leader_char >= 224 ? 32 : S.leader_char) : 0;
    leader_widths();
    ts_run_add(gap);
    S.measure_left = (int16_t)(S.measure_left - gap);
    S.tab_x = x;
    // A left tab has its final width at once. For the other kinds the gap is provisional, and the
    // node is remembered so that ts_tab_field_end can shrink it.
    if (kind == TAB_LEFT) {
        ts_run_close();
        if (S.tab_leader)
            ts_layout_leader(S.cur_node);
        S.tab_state = TAB_LEFT;
        return TSR_RUN;
    }
    ts_run_close();
    S.tab_state = (uint8_t)kind;
    S.tab_node = S.cur_node;
    S.tab_gap = gap;
    S.field_width = 0;
    S.field_before = 0;
    S.field_seen = 0;
    S.field_digit = 0;
    return TSR_RUN;
}

// Closes the run and the field at a line break or paragraph end.
uint16_t end_at(uint8_t c) {
    int field = S.tab_state >= TAB_DECIMAL && S.tab_state <= TAB_CENTRE;
    ts_step_end();
    // The shown mark takes the width of a 'W'. Outside a field it is cut to the room left, so
    // showing marks does not make the line too wide.
    if (S.show_symbols && !(c == TXT_PARA_END && S.no_end_symbol)) {
        int16_t w = ts_table_width('W');
        if (!field && w > S.measure_left)
            w = S.measure_left > 0 ? S.measure_left : 0;
        S.run_width = (int16_t)(S.run_width + w);
        S.run_count++;
        if (field)
            field_char(c, w);
    }
    ts_run_close();
    if (field)
        ts_tab_field_end();
    return c == TXT_LINE_BREAK ? TSR_LINE : TSR_PARA_END;
}

} // namespace

// Places the leader at multiples of its period p, so that leaders on different lines stand under
// one another. With p 10, tab_x 23 and width 60, the first one starts 10 - 3 + 1 = 8 in, 52
// remain, 5 leaders take 50 and 2 are left over.
void ts_layout_leader(FARPTR node) {
    RUNNODE *n = ts_run_node(node);
    if (!n)
        return;
    int32_t p = (int32_t)S.lead_char_w + (int32_t)S.leader_spacing * S.lead_space_w;
    int32_t width = n->r.width;
    n->r.lead_off = 0;
    n->r.lead_rem = 0;
    if (p <= 0)
        return; // a leader character of no width shows no leader
    int32_t x = S.tab_x;
    // The second remainder keeps the result from being negative for a negative x.
    int32_t m = ((x % p) + p) % p;
    int32_t off = m == 0 ? 0 : p - m + 1;
    int32_t room = width - off;
    int32_t count = room > 0 ? room / p : 0;
    // The record keeps the count in one byte; the room beyond 255 leaders goes to lead_rem.
    if (count > 255)
        count = 255;
    if (count > 0) {
        n->r.lead_off = (int16_t)off;
        n->r.count = (uint8_t)count;
        // A leader run has no break points, so this field carries the spacing, marked by the added
        // constant.
        n->r.breaks = (uint8_t)(RUN_LEADER_BREAKS + S.leader_spacing);
        n->r.width = (int16_t)(count * p);
        n->r.lead_rem = (int16_t)(room - count * p);
    }
}

// Fills the rest of the line with a generated tab run, with a leader if the paragraph has one. The
// caller must have set the current node and run index; a line already full is left alone.
void ts_fill_to_measure(int16_t measure, int16_t line_width) {
    if (measure <= line_width)
        return;
    int16_t x = (int16_t)(S.line_x + line_width);
    uint8_t lc = S.leader_char >= 224 ? 32 : S.leader_char;
    ts_add_run(ts_generated_text(1), 1, (int16_t)(measure - line_width), 0, 1, 0, 0);
    S.run_index++;
    S.tab_x = x;
    if (lc >= 33) {
        // Adding the run has cleared the leader in the run record, so it is set afterwards, there
        // and in the stored node.
        S.rr.leader = lc;
        if (RUNNODE *n = ts_run_node(S.cur_node))
            n->r.leader = lc;
        leader_widths();
        ts_layout_leader(S.cur_node);
    }
}

uint16_t ts_fill_line_alt(void) {
    // Each call fills one run into the current node and says whether a run, a line or the
    // paragraph has ended; the caller provides the next node. The left tab state lasts just until
    // the call after the tab.
    if (S.tab_state == TAB_LEFT)
        S.tab_state = TAB_NONE;
    ts_run_begin();
    // A drop capital: the first character is set alone.
    if (S.drop_lines && ts_set_drop_capital())
        return S.measure_left < 0 ? TSR_LINE : TSR_RUN;
    for (;;) {
        int field = S.tab_state >= TAB_DECIMAL && S.tab_state <= TAB_CENTRE;
        // The run record keeps its count in a byte, so a full run is closed and the text goes on
        // in the next one.
        if (S.run_count >= TS_RUN_CHARS) {
            ts_run_close();
            return TSR_RUN;
        }
        uint8_t c = ts_byte(S.pos);
        if (c >= 32) {
            int16_t w = ts_char_width(c, S.pos);
            // Characters in a field are not checked against the room left; ts_tab_field_end
            // charges the line with what the gap cannot take.
            if (field) {
                field_char(c, w);
                if (c == 32) {
                    S.brk_width = S.run_width;
                    S.brk_count = S.run_count;
                    S.run_breaks++;
                    S.pend = TS_NO_HYPHEN;
                    S.word_start_hyph = 0;
                }
                ts_run_add(w);
                continue;
            }
            if (w > S.measure_left)
                return overflow(w, 1);
            if (c == 32) {
                // The break is noted before the space is added, so the space is neither in the
                // width nor in the count if the line ends here.
                S.brk_width = S.run_width;
                S.brk_count = S.run_count;
                S.run_breaks++;
                S.pend = TS_NO_HYPHEN;
                S.word_start_hyph = 0;
            }
            ts_run_add(w);
            S.measure_left = (int16_t)(S.measure_left - w);
            // Here the break comes after the character, so it is noted once the character has been
            // added. Hyphen width 0 and pend_hard tell overflow that nothing is to be appended.
            if ((c == 45 || c == 196 || c == 197) && ts_may_hyphenate()) {
                S.brk_width = S.run_width;
                S.brk_count = S.run_count;
                S.run_breaks++;
                S.pend = S.run_width;
                S.pend_width = 0;
                S.pend_kind = 0;
                S.pend_hard = 1;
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
            if (field) {
                ts_run_add(0);
                break;
            }
            // A code at a word's start gives no break point; the flag set here is cleared at the
            // next space.
            if (ts_hyphen_at_word_start(S.pos)) {
                S.word_start_hyph = 1;
                ts_run_add(0);
                break;
            }
            if (ts_may_hyphenate()) {
                uint8_t kind;
                int16_t extra = ts_hyphen_extra(c, S.pos, &kind);
                int16_t hw = ts_table_width('-');
                int32_t need = (int32_t)extra + hw;
                // A break needs room for the hyphen and any change in spelling: with 25 left and a
                // hyphen of 30 it is not recorded, and an earlier break stays in force.
                if (need < 0 || need <= S.measure_left) {
                    S.pend = (int16_t)(S.run_width + extra);
                    S.pend_width = hw;
                    S.pend_kind = kind;
                    S.pend_hard = 0;
                    // Includes the change in spelling but not the hyphen, which overflow sets as a
                    // separate run.
                    S.brk_width = S.pend;
                    S.brk_count = S.run_count;
                    S.run_breaks++;
                }
            }
            ts_run_add(0);
            break;
        }
        case TXT_TAB:
            // A tab inside a field ends the field first. If the run holds characters it is closed,
            // and the next call meets the same tab again with no field open.
            if (field) {
                if (S.run_count) {
                    ts_run_close();
                    ts_tab_field_end();
                    return TSR_RUN;
                }
                ts_tab_field_end();
                // This run was begun inside the field; without this its width would be left out of
                // the line.
                S.run_in_field = 0;
                break; // the tab is handled again as a new stop
            }
            if (S.run_count) {
                ts_run_close();
                return TSR_RUN;
            }
            // A tab with no stop to its right has become a zero-width character, and the run goes
            // on.
            if (tab_stop() != 0xFFFF)
                return TSR_RUN;
            break;
        case TXT_LINE_BREAK:
        case TXT_PARA_END:
            return end_at(c);
        case 17:
        case 18:
        case 20:
        case 19:
        case 21: {
            int16_t w = ts_fixed_width(c, 0);
            S.run_fixed = 1;
            S.word_start_hyph = 0;
            // Codes 19 and 21 do not allow a break. At the others the break is noted before the
            // width is tested, so a line can end at the very space that does not fit.
            if (c != 19 && c != 21) {
                S.brk_width = S.run_width;
                S.brk_count = S.run_count;
                S.run_breaks++;
                S.pend = TS_NO_HYPHEN;
            }
            if (field) {
                field_char(c, w);
                ts_run_add(w);
                break;
            }
            if (w > S.measure_left)
                return overflow(w, 1);
            ts_run_add(w);
            S.measure_left = (int16_t)(S.measure_left - w);
            break;
        }
        case TXT_ATTR:
            // What has been gathered belongs to the old font, so it is closed first and the next
            // call applies the record.
            if (S.run_count) {
                ts_run_close();
                return TSR_RUN;
            }
            // A record cut off by the end of the block ends the paragraph.
            if (!ts_apply_attr())
                return end_at(TXT_PARA_END);
            break;
        case TXT_ITEM: {
            if (S.run_count) {
                uint8_t type = ts_byte((uint16_t)(S.pos + 3));
                if (!S.show_symbols || type == 4 || type == 6 || type == 8) {
                    ts_run_close();
                    return TSR_RUN;
                }
                // Shown symbols: the item counts as one character of the run it closes.
                int16_t none;
                ts_item_run(field, &none);
                S.run_count++;
                ts_run_close();
                return TSR_RUN;
            }
            // ts_item_run leaves the position here for an item that takes up room; its end is
            // worked out afterwards, as laying it out may change the item.
            uint16_t at = S.pos;
            int16_t w;
            if (!ts_item_run(field, &w)) {
                if (S.show_symbols) {
                    S.run_count++;
                    ts_run_close();
                    return TSR_RUN;
                }
                // The run is still empty, so it simply starts behind the item that was passed
                // over.
                S.run_start = S.pos;
                break;
            }
            uint16_t result = TSR_RUN;
            if (field) {
                field_char(0, w);
            } else {
                if (w > S.measure_left) {
                    // Something already stands on the line, so the item waits. ts_item_run has put
                    // the item's flag and sizes in the run record, and they are undone so that
                    // they do not end up in the run stored here.
                    if (S.line_breaks || S.line_width > 0) {
                        // The item begins the next line.
                        S.run_item = 0;
                        S.rr.ascent = S.font.ascent;
                        S.rr.descent = S.font.descent;
                        S.rr.leader = 0;
                        S.rr.lead_off = S.rr.lead_rem = 0;
                        if (S.line_breaks)
                            return TSR_LINE | TSR_BACK_UP;
                        ts_run_close();
                        return TSR_LINE;
                    }
                    result = TSR_FORCED | TSR_LINE; // alone on the line: set anyway
                }
                S.measure_left = (int16_t)(S.measure_left - w);
            }
            // An item counts as one character, however many bytes it takes in the text.
            S.run_width = w;
            S.run_count = 1;
            S.pos = ts_item_next(at);
            ts_run_close();
            return result;
        }
        default:
            ts_run_add(0); // zero-width character
            break;
        }
    }
}
