// The frame renderer: a frame's rules, background, picture or composed text
// on the output workstation, every coordinate mapped just before its call
// and every workstation attribute sent only when it changes.
#include "render/frame.h"

#include <algorithm>
#include <cstring>

#include "bindings/vdi.h"
#include "model/ptag.h"
#include "render/draw.h"
#include "render/fonts.h"
#include "render/map.h"
#include "render/textrun.h"
#include "shell/lmutil.h"

// Draws a frame by walking its composed list: rules and background first, then a picture through a
// hook, or paragraph markers, lines and table rows. rnd_draw_frame locks each node's paragraph
// block and sets its tag and rotation before handing the node on; draw_line then splits a line
// into text, equation, box and anchor runs. DrawState carries the locked block and the attributes
// last sent through these calls, while hooks, anchor queue and stop reason are shared with callers
// as globals. rnd_draw_line instead gathers one line's character advances and finds the device x
// of a text offset.
RNDVIEW rnd_view;
// Only the picture entry has a default; each hook is tested for null before its call.
RNDHOOKS rnd_hooks = {rnd_picture_placeholder, nullptr, nullptr, nullptr, nullptr, nullptr};
// rnd_draw_frame only appends here, so rnd_anchor_count has to be set back before a new round of
// drawing.
RNDANCHOR rnd_anchor_queue[RND_ANCHORS_MAX];
int rnd_anchor_count;
// 1 when the line ends its paragraph and no further block follows.
uint8_t rnd_last_line;
FARPTR rnd_line_drawn;
// Line of the last rnd_draw_line call made with offset -1, otherwise 0.
FARPTR rnd_pending_line;
int16_t rnd_advance_buf[RND_ADVANCES_MAX];
int rnd_advance_count;
// Tells why a walk ended early; rnd_draw_frame's return value does not.
int rnd_stop_reason;

namespace {

// Workstation state sent during one call.
struct DrawState {
    int16_t ws;
    int16_t bg = 0; // background colour when solid, else 0
    // -1 here and below means nothing has been sent yet, so the first use goes out.
    int16_t rotation = -1;
    int16_t colour = 255;
    int16_t slot = -1;
    int16_t size = -1;
    int16_t half = -1;
    int16_t effects = -1;
    int16_t fill_colour = -1, fill_style = -1;
    // Held locked while set. There is no destructor, so unlock_block must run before the state is
    // dropped.
    MEMHANDLE block = 0;
    // Valid only under the lock, and fetched again after an equation has been drawn.
    uint8_t *text = nullptr;
    uint16_t text_len = 0;
    const TAGREC *tag = nullptr;
    NEARPTR tag_node = 0;
    // False while a partial draw is still walking towards its first line.
    bool drawing = true;
    bool stopped = false;
};

// Anything in the colour of a solid background would vanish on it, so it switches to colour 0: on
// background 3, colour 3 becomes 0 and 4 stays 4.
int16_t colour_on(const DrawState &s, int16_t c) {
    return s.bg && c == s.bg ? 0 : c;
}

// With a plate selected the remembered values do not count and each call is sent.
void set_fill(DrawState &s, int16_t colour, int16_t style) {
    if (s.fill_colour == colour && s.fill_style == style && rnd_map.plate == -1)
        return;
    clr_set_fill(s.ws, colour, style);
    s.fill_colour = colour;
    s.fill_style = style;
}

// Offsets are bytes into the tag record, low byte first, so a change to the layout of TAGREC
// changes what the callers read.
int16_t tag_word(const TAGREC *t, size_t offset) {
    const uint8_t *p = reinterpret_cast<const uint8_t *>(t) + offset;
    return (int16_t)(p[0] | p[1] << 8);
}

const RULEBLOCK *tag_rules(const TAGREC *t) {
    return reinterpret_cast<const RULEBLOCK *>(t->rules);
}

// Clearing the handle makes a second call do nothing.
void unlock_block(DrawState &s) {
    if (s.block)
        mem_lock(s.block, 0);
    s.block = 0;
    s.text = nullptr;
    s.text_len = 0;
}

// Takes the paragraph's block; false when it cannot be locked.
bool use_block(DrawState &s, MEMHANDLE block) {
    // Successive lines of one paragraph keep the same lock.
    if (block == s.block && s.text)
        return true;
    // The old block is released first, so at most one is locked at a time, and after a failure
    // none is.
    unlock_block(s);
    uint8_t *p = block ? mem_lock(block, 1) : nullptr;
    if (!p)
        return false;
    s.block = block;
    s.text = p;
    s.text_len = mem_h_size(block);
    return true;
}

// Tag 0 leaves a null record, which the drawing routines check for.
void use_tag(DrawState &s, NEARPTR tag) {
    if (tag == s.tag_node && s.tag)
        return;
    s.tag_node = tag;
    s.tag = tag ? tagrec_host(tag) : nullptr;
}

void set_rotation(DrawState &s, int16_t r) {
    if (s.rotation != r)
        vst_rotation(s.ws, r);
    s.rotation = r;
}

// The text of a run: from the block at its offset, or its own data; null
// when it does not lie inside.
const uint8_t *run_text(DrawState &s, const RUNREC &r, uint16_t *avail) {
    // Own data lies in near memory, outside the paragraph block; a count of 0 still asks for one
    // byte.
    if (r.tflags & RUNT_OWN_DATA) {
        uint8_t *p = near_host(r.text, r.count ? r.count : 1);
        *avail = r.count;
        return p;
    }
    // Added in 32 bits, since offset plus count can pass 65535.
    if (!s.text || (uint32_t)r.text + r.count > s.text_len)
        return nullptr;
    *avail = (uint16_t)(s.text_len - r.text);
    return s.text + r.text;
}

// Sends face and size for a run, each only on a change. Slot 1 is drawn as slot 102.
void send_font(DrawState &s, const RUNREC &r) {
    if (rnd_hooks.run_font)
        rnd_hooks.run_font(&r);
    int16_t slot = r.font_slot == 1 ? 102 : r.font_slot;
    if (s.slot != slot) {
        int16_t id = (int16_t)rnd_slot_font_id((uint16_t)slot);
        // vst_font returns the face really set; a different one means the font is not there, and a
        // substitute is chosen.
        if (vst_font(s.ws, id) != id)
            rnd_screen_font(reinterpret_cast<void *>((intptr_t)s.ws), (uint16_t)slot);
        s.slot = slot;
    }
    int16_t half = (r.tflags & 0x8000) ? 1 : 0;
    if (s.size == r.font_size && s.half == half)
        return;
    s.size = r.font_size;
    s.half = half;
    int16_t cw, ch, cellw, cellh;
    int32_t hund = half ? 50 : 0;
    int32_t pts = r.font_size;
    // The zoomed size is split into whole points and hundredths: 10.5 points at factor 1.5 is
    // 15.75, sent as 15 and 75.
    if (rnd_map.device <= RND_PRINTER_MIN && rnd_map.zoomed_text) {
        float v = ((float)pts + (float)hund / 100.0f) * rnd_view.factor;
        pts = (int32_t)v;
        hund = (int32_t)((v - (float)pts) * 100.0f);
    }
    int16_t got = vst_point(s.ws, (int16_t)pts, (int16_t)hund, &cw, &ch, &cellw, &cellh);
    // The workstation settled for a smaller size, so the height is set directly. It is worked out
    // in 1200ths of an inch, 200 for 12 points, and then mapped to the device.
    if (got < pts) {
        int32_t h = util_muldiv_fround(r.font_size, 1200, 72) + util_muldiv_fround(half ? 50 : 0, 1200, 7200);
        vdi_esc18501(s.ws, rnd_dist_y(h), &cw, &ch, &cellw, &cellh);
    }
}

// Underline, double underline, overscore and strike-through bars.
void draw_bars(DrawState &s, const RUNREC &r, int16_t x, int16_t y, int16_t line_x, int16_t line_w,
               int16_t colour) {
    uint8_t style = (uint8_t)r.tflags;
    bool over = r.tflags & 0x2000, dbl = r.tflags & 0x4000;
    // Double underline includes the single one; its second bar is added separately.
    bool under = (style & 0x08) || dbl, strike = style & 0x80;
    // Positions and thicknesses come from the tag, so without one there are no bars.
    if (!s.tag || !(over || under || strike))
        return;
    set_fill(s, colour, 8);
    int16_t bx = x, bw = r.width;
    // With this tag flag the bars span the whole line, not just the run.
    if (s.tag->flags2 & 0x200)
        bx = line_x, bw = line_w;
    int16_t rot = s.rotation < 0 ? 0 : (int16_t)(s.rotation % 3600);
    const TAGREC *t = s.tag;
    // Overscore and strike-through offsets are negated, which puts them on the opposite side of
    // the baseline from the underlines.
    if (over)
        rnd_rect_bar(s.ws, bx, y, bw, (int16_t)-tag_word(t, 25), (int16_t)(tag_word(t, 27) - 1), rot);
    if (under)
        rnd_rect_bar(s.ws, bx, y, bw, tag_word(t, 176), (int16_t)(tag_word(t, 188) - 1), rot);
    if (dbl)
        rnd_rect_bar(s.ws, bx, y, bw, tag_word(t, 190), (int16_t)(tag_word(t, 192) - 1), rot);
    if (strike)
        rnd_rect_bar(s.ws, bx, y, bw, (int16_t)-tag_word(t, 29), (int16_t)(tag_word(t, 60) - 1), rot);
}

// Draws small text as a plain bar and returns true when it did. Applies on the screen only, below
// 75 percent, when the mapped ascent is under the view's limit.
bool greeked(DrawState &s, const RUNREC &r, int16_t x, int16_t y, int16_t colour) {
    if (rnd_map.device > RND_PRINTER_MIN || rnd_view.percent >= 75)
        return false;
    int16_t h = rnd_dist_y(r.ascent);
    if (h >= rnd_view.greek_below)
        return false;
    // Back in page units, because rnd_bar does the mapping; the bar reaches this far above and
    // below the baseline.
    int16_t hp = rnd_dist_y_back(h);
    set_fill(s, colour, 2);
    rnd_bar(s.ws, x, (int16_t)(y - hp), (int16_t)(x + r.width - 1), (int16_t)(y + hp), 0, 0);
    return true;
}

// Spreads the run's count of leader characters over its width, less the offset at the start and
// the remainder at the end, in as many calls as the buffer demands.
void draw_leader(DrawState &s, const RUNREC &r, int16_t x, int16_t y) {
    int spacing = r.breaks & 0x7F;
    int total = r.count;
    if (total <= 0)
        return;
    // At least one leader character a chunk, never more than a call takes.
    int chunk = std::max(1, 120 / (spacing + 1));
    int32_t from_x = x + r.lead_off, width = r.width - r.lead_off - r.lead_rem;
    if (width < 0)
        width = 0;
    uint8_t buf[2 * 128]; // a chunk: at most 120 characters, or one unit of 128
    for (int done = 0; done < total; done += chunk) {
        int k = std::min(chunk, total - done);
        int n = 0;
        for (int i = 0; i < k; i++)
            n += tr_leader_unit(r.leader, spacing, buf + n);
        // Both ends are computed from the whole width, so rounding does not add up and chunks meet
        // exactly: width 1000 with 100 characters in chunks of 40 gives 0 to 400, 400 to 800 and
        // 800 to 1000.
        int32_t a = from_x + width * done / total, b = from_x + width * (done + k) / total;
        vdi_text_advances(s.ws, (int16_t)a, y, buf, (int16_t)n, (int16_t)(b - a), 0, 0, 0, nullptr, 0,
                          s.rotation < 0 ? 0 : s.rotation);
    }
}

// Bars come before the greeking test, so small text keeps its underline; effects come after it, so
// they are not sent for a run that shows as a bar.
void draw_text_run(DrawState &s, const RUNREC &r, int16_t x, int16_t y, int16_t line_x, int16_t line_w) {
    int16_t colour = colour_on(s, r.colour);
    if (s.colour != colour || rnd_map.plate != -1) {
        rnd_set_text_color(s.ws, colour);
        s.colour = colour;
    }
    send_font(s, r);
    draw_bars(s, r, x, y, line_x, line_w, colour);
    if (greeked(s, r, x, y, colour))
        return;
    // Bits 0x08 and 0x80 are masked out because draw_bars has already drawn underline and
    // strike-through.
    int16_t effects = (int16_t)((r.tflags & 0x0F00) | ((uint8_t)r.tflags & 0x77));
    if (s.effects != effects)
        vst_effects(s.ws, effects);
    s.effects = effects;
    // A positive shift raises the text, at right angles to its direction: up when unrotated,
    // towards smaller x at 900, where text runs up the page.
    int16_t shift = (int16_t)rnd_run_shift((int8_t)r.attr6, r.font_size);
    int16_t rx = x, ry = y;
    switch (s.rotation) {
    case 900:
        rx = (int16_t)(x - shift);
        break;
    case 1800:
        ry = (int16_t)(y + shift);
        break;
    case 2700:
        rx = (int16_t)(x + shift);
        break;
    default:
        ry = (int16_t)(y - shift);
        break;
    }
    // Leader runs repeat one character and need no text from the block.
    if ((r.breaks & RUN_LEADER_BREAKS) && r.leader) {
        draw_leader(s, r, rx, ry);
        return;
    }
    uint16_t avail = 0;
    const uint8_t *text = run_text(s, r, &avail);
    if (!text) {
        // A run that points outside its block ends the whole walk, not just this line.
        s.stopped = true;
        rnd_stop_reason = RND_STOP_RUN;
        return;
    }
    // Own data does not lie in the block, so the block's end says nothing about it.
    rnd_text_dev.text_end = (r.tflags & RUNT_OWN_DATA) ? nullptr : s.text + s.text_len;
    bool kerned = rnd_view.kern_display && (r.rflags & RUNF_KERNING) && r.font_size >= rnd_view.kern_min;
    int16_t angle = s.rotation < 0 ? 0 : s.rotation;
    // Placing characters by their advances is needed for kerning, shifts and the 0x70 flags, or
    // when the device supports it. Otherwise the run goes out whole and the workstation justifies
    // it to the mapped width.
    if (rnd_view.advance_capable || (r.rflags & 0x70) || kerned || shift) {
        uint16_t flags =
            (uint16_t)((r.rflags & RUNF_HYPH_KIND) | (r.rflags & RUNF_LOOSE ? TRF_LETTER_SPACING : 0) |
                       (kerned ? TRF_KERNING : 0));
        int16_t space = s.tag ? s.tag->d_norm_space : 0;
        vdi_text_advances(s.ws, rx, ry, text, r.count, r.width, flags, 0, space, nullptr, 0, angle);
    } else {
        int16_t p[2] = {rx, ry};
        rnd_point_to_device(p);
        v_justified(s.ws, p[0], p[1], text, r.count, rnd_dist_x(r.width), -1, -1, nullptr, 0,
                    r.rflags & RUNF_HYPH_KIND);
    }
    // Reached only by runs drawn as text; greeked runs and leaders have returned before this.
    if (rnd_hooks.pdfmark)
        rnd_hooks.pdfmark(s.ws, &r, text, rx, ry);
}

// The first character picks the shape: 15 is a filled square, 14 an outline, and others draw
// nothing.
void draw_box_char(DrawState &s, const RUNREC &r, int16_t x, int16_t y) {
    uint16_t avail = 0;
    const uint8_t *text = run_text(s, r, &avail);
    int16_t side = (int16_t)(r.ascent & 0x7FFF);
    if (!text || side <= 0)
        return;
    int16_t colour = colour_on(s, r.colour);
    set_fill(s, colour, 8);
    // Corners are inclusive: side 10 at x 100, y 200 covers 100 to 109 and 191 to 200, standing on
    // the baseline.
    int16_t x2 = (int16_t)(x + side - 1), top = (int16_t)(y - side + 1);
    if (text[0] == 15) {
        rnd_bar(s.ws, x, top, x2, y, 0, 0);
    } else if (text[0] == 14) {
        // Outline thickness is the tag word also used for the single underline, at least 1.
        int16_t w = s.tag ? std::max<int16_t>(1, tag_word(s.tag, 188)) : 1;
        rnd_bar(s.ws, x, top, x2, (int16_t)(top + w - 1), 0, 0);
        rnd_bar(s.ws, x, (int16_t)(y - w + 1), x2, y, 0, 0);
        rnd_bar(s.ws, x, top, (int16_t)(x + w - 1), y, 0, 0);
        rnd_bar(s.ws, (int16_t)(x2 - w + 1), top, x2, y, 0, 0);
    }
}

void queue_anchor(DrawState &s, const RUNREC &r, int16_t x, int16_t y) {
    NEARPTR f = rnd_hooks.anchored_frame ? rnd_hooks.anchored_frame(s.block, &r) : 0;
    // When the queue is full the last entry is overwritten, so the count stays within the array.
    int at = rnd_anchor_count < RND_ANCHORS_MAX ? rnd_anchor_count++ : RND_ANCHORS_MAX - 1;
    rnd_anchor_queue[at] = RNDANCHOR{x, y, f, s.block};
}

// Moves the pen past a run in the direction of the text, with rotation in tenths of a degree.
// Angles other than the three quarter turns advance along x, as does the unset -1.
void advance(int16_t rotation, int16_t w, int16_t *x, int16_t *y) {
    switch (rotation) {
    case 900:
        *y = (int16_t)(*y - w);
        break;
    case 1800:
        *x = (int16_t)(*x - w);
        break;
    case 2700:
        *y = (int16_t)(*y + w);
        break;
    default:
        *x = (int16_t)(*x + w);
        break;
    }
}

// Output other than the screen, and view mode 0, draw every line. Otherwise a line that merely
// touches the visible rectangle still counts.
bool line_visible(const LINEHDR *h, int16_t x, int16_t y) {
    if (rnd_map.device > RND_PRINTER_MIN || rnd_map.view_mode == 0)
        return true;
    const int16_t *v = rnd_view.vis;
    // Taken in 32 bits so that sums near the coordinate limit do not wrap.
    int32_t x1 = x, x2 = (int32_t)x + h->measure, y1 = (int32_t)y - h->ascent, y2 = (int32_t)y + h->descent;
    return !(x2 < v[0] || x1 > v[2] || y2 < v[1] || y1 > v[3]);
}

// Works on copies of the header and of each run, and reads the next link before the run is
// handled, so list memory is not read again after a hook has run.
void draw_line(DrawState &s, FARPTR node, int *steps) {
    LINEHDR h = *ts_line_hdr(node);
    int16_t x = h.aligned_x;
    // Only the size of the depth counts here: -500 with shift 20 gives 520.
    int16_t y = (int16_t)((h.depth < 0 ? -h.depth : h.depth) + h.shift);
    // Set before the visibility test, so it is right for skipped lines too.
    rnd_last_line = (h.next == 0 && mem_h_next(h.para) == 0) ? 1 : 0;
    if (!line_visible(&h, x, y))
        return;
    rnd_line_drawn = node;
    FARPTR run = h.first_run;
    for (int k = 0; k < h.runs && run && !s.stopped; k++) {
        // The count is shared with the walk in rnd_draw_frame, so a list linked in a circle ends
        // either way.
        if (++*steps > RND_WALK_MAX) {
            s.stopped = true;
            rnd_stop_reason = RND_STOP_LOOP;
            return;
        }
        RUNNODE *rn = ts_run_node(run);
        if (!rn)
            break;
        RUNREC r = rn->r;
        FARPTR next = rn->next;
        switch (r.rflags & RUNF_ITEM_MASK) {
        case RUNF_EQUATION:
            if (rnd_hooks.equation) {
                rnd_hooks.equation(s.ws, &r, s.block, x, y, s.rotation);
                // Formatting the item afresh may have moved or grown the block.
                if (s.block) {
                    s.text = mem_h_addr(s.block);
                    s.text_len = s.text ? mem_h_size(s.block) : 0;
                }
            }
            // The hook sends its own colours, fonts and fills, so the remembered ones no longer
            // hold and the next run must send everything again. Rotation is kept.
            s.colour = 255, s.slot = s.size = s.half = s.effects = -1, s.fill_colour = s.fill_style = -1;
            break;
        case RUNF_BOX:
            draw_box_char(s, r, x, y);
            break;
        case RUNF_INLINE:
            queue_anchor(s, r, x, y);
            break;
        default:
            draw_text_run(s, r, x, y, h.aligned_x, h.measure);
            break;
        }
        // Every kind of run moves the pen by its width, including those that drew nothing.
        advance(s.rotation, r.width, &x, &y);
        run = next;
    }
}

// Draws the rules above, below or around a paragraph, with positions from the marker node and
// patterns from the tag.
void draw_marker(DrawState &s, FARPTR node) {
    PARAMARK m = *reinterpret_cast<PARAMARK *>(ts_node(node));
    if (!s.tag)
        return;
    const RULEBLOCK *rb = tag_rules(s.tag);
    uint8_t kinds = m.rule_kinds;
    if (kinds & (RB_BOX | RB_ABOVE)) {
        const RULESET &set = rb->set[0];
        set_fill(s, colour_on(s, set.colour), set.pattern_gap & 0x0F);
        // Rules are drawn in replace mode; the end of the routine returns to transparent mode for
        // the text.
        vswr_mode(s.ws, 1);
        if (kinds & RB_BOX)
            rnd_rules_box(s.ws, m.above_left, m.above_depth, m.above_right, m.below_depth,
                          rnd_rule_words(&set).w, &set, 0);
        else
            rnd_rules_across(s.ws, m.above_left, m.above_right, m.above_depth, rnd_rule_words(&set).w, &set,
                             0);
    }
    // A box already has its lower edge, so no separate rule below is drawn.
    if ((kinds & RB_BELOW) && !(kinds & RB_BOX)) {
        const RULESET &set = rb->set[1];
        set_fill(s, colour_on(s, set.colour), set.pattern_gap & 0x0F);
        vswr_mode(s.ws, 1);
        rnd_rules_across(s.ws, m.below_left, m.below_right, (int16_t)(m.below_depth + 1 + m.below_shift),
                         rnd_rule_words(&set).w, &set, 0);
    }
    vswr_mode(s.ws, 2);
}

// The frame's own rules; the rectangle shrinks by what they take.
void frame_rules(DrawState &s, const RULEBLOCK &rb, int16_t r[4]) {
    // Box and rules above use the first set. A box whose rules are 30 high moves all four edges in
    // by 30; rules above move only the top.
    if (rb.on & (RB_BOX | RB_ABOVE)) {
        const RULESET &set = rb.set[0];
        int16_t H = rnd_rules_height(rnd_rule_words(&set).w);
        set_fill(s, colour_on(s, set.colour), set.pattern_gap & 0x0F);
        vswr_mode(s.ws, 1);
        if (rb.on & RB_BOX) {
            rnd_rules_box(s.ws, r[0], r[1], r[2], (int16_t)(r[3] - H), rnd_rule_words(&set).w, &set, 0);
            r[0] = (int16_t)(r[0] + H);
            r[2] = (int16_t)(r[2] - H);
            r[3] = (int16_t)(r[3] - H);
        } else {
            rnd_rules_across(s.ws, r[0], r[2], r[1], rnd_rule_words(&set).w, &set, 0);
        }
        r[1] = (int16_t)(r[1] + H);
    }
    if (rb.on & RB_BELOW) {
        const RULESET &set = rb.set[1];
        int16_t H = rnd_rules_height(rnd_rule_words(&set).w);
        set_fill(s, colour_on(s, set.colour), set.pattern_gap & 0x0F);
        vswr_mode(s.ws, 1);
        // Moved up first, so the rules fill the last H units inside the rectangle.
        r[3] = (int16_t)(r[3] - H);
        rnd_rules_across(s.ws, r[0], r[2], r[3], rnd_rule_words(&set).w, &set, 0);
    }
}

} // namespace

// Clears view and hooks as well, so callers must install their hooks again afterwards.
void rnd_frame_reset(void) {
    rnd_view = RNDVIEW{};
    rnd_hooks = RNDHOOKS{rnd_picture_placeholder, nullptr, nullptr, nullptr, nullptr, nullptr};
    rnd_anchor_count = 0;
    rnd_last_line = 0;
    rnd_line_drawn = 0;
    rnd_pending_line = 0;
    rnd_advance_count = 0;
    rnd_stop_reason = RND_STOP_NONE;
}

void rnd_frame_rect(NEARPTR frame, int16_t out[4]) {
    const FRAMEREC *f = frame_host(frame);
    out[0] = f->x;
    out[1] = f->y;
    // The right edge is the last column inside: x 100 with width 50 gives 149.
    out[2] = (int16_t)(f->x + f->w - 1);
    out[3] = (int16_t)(f->y + f->h + 1);
}

// Default picture hook: a closed outline with both diagonals. The rectangle is copied because the
// mapping changes it in place.
void rnd_picture_placeholder(int16_t ws, NEARPTR, const int16_t rect[4]) {
    int16_t p[4] = {rect[0], rect[1], rect[2], rect[3]};
    rnd_rect_to_device(p);
    int16_t box[10] = {p[0], p[1], p[2], p[1], p[2], p[3], p[0], p[3], p[0], p[1]};
    int16_t d1[4] = {p[0], p[1], p[2], p[3]}, d2[4] = {p[0], p[3], p[2], p[1]};
    rnd_set_line_color(ws, 1);
    v_pline(ws, 5, box);
    v_pline(ws, 2, d1);
    v_pline(ws, 2, d2);
}

// Draws from from_line, or the first line when it is 0, up to but not including stop_line. With
// partial set it walks from the first line but draws only once from_line is reached. Returns 1 on
// every path.
int rnd_draw_frame(int16_t ws, NEARPTR frame, FARPTR from_line, FARPTR stop_line, int partial) {
    const FRAMEREC *f = frame ? frame_host(frame) : nullptr;
    const FRAMEATTR *a = frame ? frame_attr(frame) : nullptr;
    rnd_stop_reason = RND_STOP_NONE;
    if (!f || !a)
        return 1;
    DrawState s;
    s.ws = ws;
    // In view mode 0 the visible rectangle is opened to the full positive range.
    if (rnd_map.device <= RND_PRINTER_MIN && rnd_map.view_mode == 0)
        std::fill(rnd_view.vis, rnd_view.vis + 4, 0), rnd_view.vis[2] = rnd_view.vis[3] = 32767;
    int16_t r[4];
    rnd_frame_rect(frame, r);
    vswr_mode(ws, 2);
    vsf_interior(ws, 2);
    FARPTR first = f->lines;
    // Rules, background and pictures belong to a full draw; repainting them for a few lines would
    // cover text that is not drawn again.
    bool whole = (from_line == 0 || from_line == first) && stop_line == 0;
    int kind = f->kind & FK_KIND_MASK;
    uint8_t bg_pattern = a->bg_pattern & 0x7F;
    // Set before the rules are drawn, as they too change colour when they match a solid
    // background.
    if (bg_pattern == 8)
        s.bg = a->bg_colour;
    if (whole) {
        RULEBLOCK rb;
        memcpy(&rb, a->rules, sizeof rb);
        // Shrinks r, so the background below fills only the area inside the rules.
        frame_rules(s, rb, r);
    }
    if (bg_pattern) {
        set_fill(s, a->bg_colour, bg_pattern);
        if (bg_pattern == 8)
            vswr_mode(ws, 1);
        // Temporary frames get their background on the screen but not in print.
        if (whole && (rnd_map.device <= RND_PRINTER_MIN || !(f->kind & FK_TEMPORARY))) {
            int16_t p[4] = {r[0], r[1], r[2], r[3]};
            rnd_rect_to_device(p);
            vr_recfl(ws, p);
        }
        vswr_mode(ws, 2);
    }
    if (kind == FK_LINE_ART || kind == FK_IMAGE || kind == FK_OLE || kind == FK_DCS) {
        // Margins come from the column set for the side of the page the frame is on.
        const MARGCOLS &m = a->margcols[frame_right_side ? 1 : 0];
        int16_t pr[4] = {(int16_t)(f->x + m.left), (int16_t)(f->y + m.top),
                         (int16_t)(f->x + f->w - 1 - m.right), (int16_t)(f->y + f->h - 1 - m.bottom)};
        if (rnd_hooks.picture && whole)
            rnd_hooks.picture(ws, frame, pr);
        return 1;
    }
    if (kind != FK_TEXT && kind != FK_CAPTION && kind != FK_HEADER_FOOTER)
        return 1;
    set_rotation(s, rnd_map.rotated ? 900 : 0);
    int16_t ho, vo;
    vst_alignment(ws, 0, 0, &ho, &vo);
    // An empty text frame ends here, with its rules and background already drawn.
    if (!first)
        return 1;
    FARPTR node = partial ? first : (from_line ? from_line : first);
    s.drawing = !partial || from_line == 0 || from_line == first;
    int steps = 0;
    for (; node && node != stop_line && !s.stopped; steps++) {
        if (steps > RND_WALK_MAX) {
            rnd_stop_reason = RND_STOP_LOOP;
            break;
        }
        uint8_t *raw = ts_node(node);
        if (!raw)
            break;
        const LINEHDR *h = reinterpret_cast<const LINEHDR *>(raw);
        // Read before drawing, because hooks may change list memory.
        FARPTR next = h->next;
        if (node == from_line)
            s.drawing = true;
        uint8_t kindb = h->kind & LN_KIND_MASK;
        if (!use_block(s, h->para)) {
            // Without its block the paragraph has no text to draw, so the walk ends and the reason
            // is recorded.
            rnd_stop_reason = RND_STOP_LOCK;
            break;
        }
        use_tag(s, h->tag);
        // The turn of the page adds to the tag's own: 2700 plus 900 wraps round to 0.
        int16_t rot = (int16_t)((s.tag ? s.tag->rotation : 0) + (rnd_map.rotated ? 900 : 0));
        set_rotation(s, (int16_t)(rot % 3600));
        if (s.drawing) {
            if (kindb == LN_MARKER)
                draw_marker(s, node);
            else if (kindb == LN_LINE)
                draw_line(s, node, &steps);
            else if (kindb == LN_ROW && rnd_hooks.table_grid)
                rnd_hooks.table_grid(ws, s.block, node);
        }
        node = next;
    }
    // Every way out of the loop passes here, so the last block is not left locked.
    unlock_block(s);
    return 1;
}

// Fills rnd_advance_buf afresh and returns the device x of the text offset, or of the line's end
// when no run holds it. If the line or its block cannot be had, device_x comes back unchanged.
int16_t rnd_draw_line(int16_t ws, FARPTR line, int16_t device_x, int16_t offset) {
    rnd_advance_count = 0;
    LINEHDR *hp = ts_line_hdr(line);
    if (!hp)
        return device_x;
    LINEHDR h = *hp;
    DrawState s;
    s.ws = ws;
    if (!use_block(s, h.para))
        return device_x;
    use_tag(s, h.tag);
    set_rotation(s, (int16_t)(s.tag ? s.tag->rotation % 3600 : 0));
    rnd_last_line = (h.next == 0 && mem_h_next(h.para) == 0) ? 1 : 0;
    if (offset == -1)
        rnd_pending_line = line;
    else
        rnd_pending_line = 0;
    int32_t x = device_x;
    int16_t page_x = h.aligned_x;
    FARPTR run = h.first_run;
    for (int k = 0; k < h.runs && run; k++) {
        RUNNODE *rn = ts_run_node(run);
        if (!rn)
            break;
        RUNREC r = rn->r;
        run = rn->next;
        // Taken as the difference of two mapped positions, so that rounding does not drift along
        // the line.
        int16_t dev_w = (int16_t)(rnd_world_x(page_x + r.width) - rnd_world_x(page_x));
        bool text_run = (r.rflags & RUNF_ITEM_MASK) == 0 && !((r.breaks & RUN_LEADER_BREAKS) && r.leader);
        uint16_t avail = 0;
        const uint8_t *text = text_run ? run_text(s, r, &avail) : nullptr;
        // Offsets count in the paragraph block, so runs with own data cannot hold one. The
        // position just past a run belongs to the next.
        bool holds =
            offset >= 0 && !(r.tflags & RUNT_OWN_DATA) && offset >= r.text && offset < r.text + r.count;
        // Runs without block text, such as leaders, equations and boxes, add a single advance for
        // their whole width.
        if (!text || (r.tflags & RUNT_OWN_DATA)) {
            if (rnd_advance_count < RND_ADVANCES_MAX)
                rnd_advance_buf[rnd_advance_count++] = dev_w;
            x += dev_w;
            page_x = (int16_t)(page_x + r.width);
            continue;
        }
        send_font(s, r);
        int16_t adv[256 + 2];
        rnd_text_dev.text_end = s.text + s.text_len;
        int16_t n = vdi_text_advances(
            ws, page_x, 0, text, r.count, r.width,
            (uint16_t)((r.rflags & RUNF_HYPH_KIND) | (r.rflags & RUNF_LOOSE ? TRF_LETTER_SPACING : 0)), 0,
            s.tag ? s.tag->d_norm_space : 0, adv, 0, 0);
        // Counts only the characters before the offset: offset 12 in a run starting at 10 adds two
        // advances.
        int upto = holds ? offset - r.text : n;
        for (int i = 0; i < n; i++) {
            // A full buffer drops further advances, but x is still added up correctly.
            if (rnd_advance_count < RND_ADVANCES_MAX)
                rnd_advance_buf[rnd_advance_count++] = adv[i];
            if (i < upto)
                x += adv[i];
        }
        if (holds)
            break;
        page_x = (int16_t)(page_x + r.width);
    }
    unlock_block(s);
    return (int16_t)x;
}
