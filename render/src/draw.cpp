// Colour selection, ruling lines, bars and graphics objects on the output
// workstation. Everything arrives in page units and is mapped just before
// each VDI call.
#include "render/draw.h"

#include <algorithm>
#include <cstring>

#include "bindings/vdi.h"
#include "model/gobj.h"
#include "render/colour.h"
#include "render/map.h"

// Turns page-unit rules, bars and graphics records into VDI calls, choosing for each colour an
// index or pattern the current device can show. Colours pass through clr_output_index or
// clr_set_fill, which consult the colour table, the separation plate in rnd_map and rnd_ws_info.
// Rule functions split a rule set into bars for rnd_bar, which maps and fills them with whatever
// fill attributes are already set, so the caller selects the colour first. gobj_draw_list walks
// linked records in a byte store and caches attributes to avoid resending them.
RNDWSINFO rnd_ws_info = {256, 0, 1, 0, 0};
// Optional; clr_output_index calls it with 0 each time it resolves a colour to index 1 on a
// printer.
void (*rnd_printer_colour_hook)(int16_t value);
// Nonzero makes the object drawing ignore its cache and send the attributes it tracks for every
// object.
int gobj_resend_all;
// Draws rounded boxes from device corners; flag 1 asks for the fill and 2 for the outline. While
// it is null, such objects leave no mark.
void (*gobj_rounded_box)(int16_t ws, int16_t flags, int16_t x1, int16_t y1, int16_t x2, int16_t y2);

namespace {

bool on_printer() {
    return rnd_map.device > RND_PRINTER_MIN;
}

const COLORREC &entry(int16_t colour) {
    // The cast keeps the index within 0 to 255, so a negative colour such as -1 reads entry 255.
    return color_table[(uint8_t)colour];
}

int16_t rd16(const uint8_t *p) {
    // Builds the word from bytes, low byte first, so records may lie at odd addresses.
    return (int16_t)(p[0] | p[1] << 8);
}

} // namespace

// ---- Colours ----

int16_t clr_output_index(int16_t colour) {
    int16_t out = colour;
    // With a plate selected the result is only ink or no ink: 1 for the plate's own colour, 0 for
    // others. Plate 1 also takes colours the table does not define, so they still print once.
    if (rnd_map.plate != -1) {
        bool defined = (entry(colour).flags & CLR_DEFINED) != 0;
        out = (colour == rnd_map.plate || (rnd_map.plate == 1 && !defined)) ? 1 : 0;
    } else if (!on_printer() && rnd_ws_info.colour && colour > 1 && rnd_ws_info.levels == 8) {
        // Rounds darkness to eight steps, 0 to 7, and sends the darkest as index 1. Grey 18 gives
        // 3573 / 510 = 7 and turns black; grey 19 gives 6 and keeps its own index.
        int step = ((255 - entry(colour).grey) * 7 * 2 + 255) / (2 * 255);
        if (step == 7)
            out = 1;
    }
    if (out == 1 && on_printer() && rnd_printer_colour_hook)
        rnd_printer_colour_hook(0);
    return out;
}

// Replaces a solid fill by a pattern in colour 1 where the device has only two colours, or where
// the colour is a pure grey and the palette or printer conditions allow it. Colours 0 and 1 and
// fills with another style go out unchanged unless a plate is selected, which alters the colour
// but keeps the style.
void clr_set_fill(int16_t ws, int16_t colour, int16_t style) {
    int16_t c = colour, s = style;
    if (rnd_map.plate == -1 && style == 8 && colour > 1) {
        const COLORREC &e = entry(colour);
        bool pure_grey = e.rgb[0] == e.rgb[1] && e.rgb[1] == e.rgb[2];
        bool patterns =
            rnd_ws_info.colours <= 2 ||
            (((!on_printer() && rnd_ws_info.palette) || (on_printer() && rnd_ws_info.printer_colours >= 0)) &&
             pure_grey);
        if (patterns) {
            // Darkness in eighths, rounded, becomes the pattern number. The built-in red has grey
            // 76, so 3119 / 510 picks pattern 6.
            s = (int16_t)(((255 - e.grey) * 8 * 2 + 255) / (2 * 255));
            c = 1;
            // Greys of 240 and up round to 0, which is no pattern, so they become solid white
            // instead.
            if (s == 0) {
                s = 8;
                c = 0;
            }
        } else if (!on_printer() && !rnd_ws_info.palette) {
            c = clr_output_index(colour);
        }
    } else if (rnd_map.plate != -1) {
        c = clr_output_index(colour);
    }
    vsf_style(ws, s);
    vsf_color(ws, c);
}

void rnd_set_line_color(int16_t ws, int16_t colour) {
    vsl_color(ws, clr_output_index(colour));
}

void rnd_set_text_color(int16_t ws, int16_t colour) {
    vst_color(ws, clr_output_index(colour));
}

// ---- Ruling lines ----

RULEWORDS rnd_rule_words(const RULESET *set) {
    RULEWORDS r;
    // Copied as bytes, so the words need no particular alignment inside the set, and the caller
    // gets its own copy.
    memcpy(r.w, reinterpret_cast<const uint8_t *>(set) + offsetof(RULESET, words), sizeof r.w);
    return r;
}

// The words are three pairs of space and thickness, then a seventh that the drawing functions do
// not use but that counts here. The 32-bit sum cannot overflow.
int32_t rnd_rules_total(const int16_t *words) {
    int32_t t = 0;
    for (int i = 0; i < 7; i++)
        t += words[i];
    return t;
}

int16_t rnd_rules_height(const int16_t *words) {
    // Words are in eighths of a page unit, and the sum is shifted once. The drawing functions
    // shift each word by itself, so their pieces can add up to less: four words of 12 make 6 here
    // but 1 each there.
    return (int16_t)(rnd_rules_total(words) >> 3);
}

// Gives lengths in page units, or 0 and 0 for an undashed set, which rnd_bar draws solid. The gap
// is split over two bytes: pattern_gap holds its high four bits and the top half of kind_gap its
// low four, so 0x20 and 0x30 make 0x23, times 4 = 140.
void rnd_rule_dash(const RULESET *set, int16_t *dash, int16_t *gap) {
    *dash = *gap = 0;
    if (!(set->kind_gap & RULE_DASHED))
        return;
    *dash = (int16_t)(set->dash * 4);
    *gap = (int16_t)(((set->pattern_gap & 0xF0) | (set->kind_gap >> 4)) * 4);
}

// Corners may come in any order and both belong to the bar. They are sorted again after mapping,
// because the mapping can reverse or exchange the axes and the rectangle must run from low to
// high.
void rnd_bar(int16_t ws, int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t dash, int16_t gap) {
    int16_t a[2] = {std::min(x1, x2), std::min(y1, y2)};
    int16_t b[2] = {std::max(x1, x2), std::max(y1, y2)};
    rnd_point_to_device(a);
    rnd_point_to_device(b);
    int16_t p[4] = {std::min(a[0], b[0]), std::min(a[1], b[1]), std::max(a[0], b[0]), std::max(a[1], b[1])};
    if (dash <= 0) {
        vr_recfl(ws, p);
        return;
    }
    // Dashes run along the longer side of the device bar; on a rotated page
    // the page's x and y exchange.
    bool horizontal = (p[2] - p[0]) >= (p[3] - p[1]);
    bool page_x = horizontal != (rnd_map.rotated != 0);
    int16_t d = page_x ? rnd_dist_x(dash) : rnd_dist_y(dash);
    int16_t g = page_x ? rnd_dist_x(gap) : rnd_dist_y(gap);
    // A short dash may scale to 0; with a gap of 0 as well, the loop below would then never
    // advance.
    if (d < 1)
        d = 1;
    if (g < 0)
        g = 0;
    // end is one past the last pixel, which is why fill takes one off again.
    int32_t start = horizontal ? p[0] : p[1], end = (horizontal ? p[2] : p[3]) + 1;
    int32_t pos = start;
    auto fill = [&](int32_t from, int32_t to) {
        int16_t q[4] = {p[0], p[1], p[2], p[3]};
        if (horizontal)
            q[0] = (int16_t)from, q[2] = (int16_t)(to - 1);
        else
            q[1] = (int16_t)from, q[3] = (int16_t)(to - 1);
        vr_recfl(ws, q);
    };
    // Dashes from the start; the last one is placed to end exactly at the
    // end of the bar, never starting before the bar's start.
    while (end - pos >= d && end - pos - d >= d + g) {
        fill(pos, pos + d);
        pos += d + g;
    }
    fill(std::max(start, end - d), end);
}

// x and y mark the start of the text baseline, offset is the distance below it and rotation is in
// tenths of a degree. Thickness 0 still draws one unit, but a negative one draws nothing. Both
// corners count, hence the -1 terms: length 50 from x 100 covers 100 to 149.
void rnd_rect_bar(int16_t ws, int16_t x, int16_t y, int16_t length, int16_t offset, int16_t thickness,
                  int16_t rotation) {
    if (length <= 0 || thickness < 0)
        return;
    int16_t t = thickness > 0 ? thickness : 1;
    switch (rotation) {
    case 900: // text going up: below the baseline is to the right
        rnd_bar(ws, (int16_t)(x + offset), (int16_t)(y - length + 1), (int16_t)(x + offset + t - 1), y, 0, 0);
        break;
    case 1800:
        rnd_bar(ws, (int16_t)(x - length + 1), (int16_t)(y - offset - t + 1), x, (int16_t)(y - offset), 0, 0);
        break;
    case 2700:
        rnd_bar(ws, (int16_t)(x - offset - t + 1), y, (int16_t)(x - offset), (int16_t)(y + length - 1), 0, 0);
        break;
    default:
        rnd_bar(ws, x, (int16_t)(y + offset), (int16_t)(x + length - 1), (int16_t)(y + offset + t - 1), 0, 0);
        break;
    }
}

// Draws up to three rules starting from the corner at left and top, stacking them downward, or to
// the right, upward or to the left for 900, 1800 and 2700. With words 16, 8, 8, 24 and top 100,
// the unrotated rules cover y 102 and then 104 to 106.
void rnd_rules_across(int16_t ws, int16_t left, int16_t right, int16_t top, const int16_t *words,
                      const RULESET *set, int16_t rotation) {
    int16_t dash, gap;
    rnd_rule_dash(set, &dash, &gap);
    int32_t len = right - left;
    int32_t x = left, y = top;
    for (int r = 0; r < 3; r++) {
        int16_t space = (int16_t)(words[2 * r] >> 3), h = (int16_t)(words[2 * r + 1] >> 3);
        // The first zero thickness ends the stack, even if later pairs are filled in. The test
        // uses the unshifted word, so a thickness of 1 to 7 eighths still draws one unit.
        if (words[2 * r + 1] == 0)
            break;
        if (h < 1)
            h = 1;
        switch (rotation) {
        case 900:
            x += space;
            rnd_bar(ws, (int16_t)x, (int16_t)(top - len), (int16_t)(x + h - 1), top, dash, gap);
            x += h;
            break;
        case 1800:
            // Upward and leftward stacks move past the space and the rule before drawing, because
            // rnd_bar is given the low edge.
            y -= space + h;
            rnd_bar(ws, (int16_t)(left - len), (int16_t)y, left, (int16_t)(y + h - 1), dash, gap);
            break;
        case 2700:
            x -= space + h;
            rnd_bar(ws, (int16_t)x, top, (int16_t)(x + h - 1), (int16_t)(top + len), dash, gap);
            break;
        default:
            y += space;
            rnd_bar(ws, left, (int16_t)y, right, (int16_t)(y + h - 1), dash, gap);
            y += h;
            break;
        }
    }
}

// Stacks vertical rules from x to the right, with the same words and the same stop at a zero
// thickness as rnd_rules_across.
void rnd_rules_down(int16_t ws, int16_t x, int16_t top, int16_t bottom, const int16_t *words,
                    const RULESET *set, int device_units) {
    int16_t dash, gap;
    rnd_rule_dash(set, &dash, &gap);
    int32_t at = x;
    for (int r = 0; r < 3; r++) {
        if (words[2 * r + 1] == 0)
            break;
        int16_t space = (int16_t)(words[2 * r] >> 3), h = (int16_t)(words[2 * r + 1] >> 3);
        if (h < 1)
            h = 1;
        at += space;
        // Here the coordinates are taken as device pixels already: no mapping, no sorting and no
        // dashes, so top must not exceed bottom.
        if (device_units) {
            int16_t p[4] = {(int16_t)at, top, (int16_t)(at + h - 1), bottom};
            vr_recfl(ws, p);
        } else {
            rnd_bar(ws, (int16_t)at, top, (int16_t)(at + h - 1), bottom, dash, gap);
        }
        at += h;
    }
}

// Draws up to three frames, one inside the other. Each pair moves all four sides in by its space,
// draws, then moves them in by its thickness. From 0 to 100 with space 1 and thickness 2, the side
// bars cover 1-2 and 98-99, and the next frame starts at 3 and 97.
void rnd_rules_box(int16_t ws, int16_t left, int16_t top, int16_t right, int16_t bottom, const int16_t *words,
                   const RULESET *set, int16_t rotation) {
    int16_t dash, gap;
    rnd_rule_dash(set, &dash, &gap);
    int32_t H = rnd_rules_height(words);
    int32_t l = left, t = top, r = right, b = bottom;
    // Unrotated boxes are first made taller at the bottom by the height of the whole rule set.
    if (rotation == 0)
        b += H;
    for (int k = 0; k < 3; k++) {
        if (words[2 * k + 1] == 0)
            break;
        int32_t space = words[2 * k] >> 3, h = words[2 * k + 1] >> 3;
        if (h < 1)
            h = 1;
        l += space, t += space, r -= space, b -= space;
        // Stops once the sides have crossed; rnd_bar would sort the corners and draw a frame
        // turned inside out.
        if (r - l < 0 || b - t < 0)
            break;
        // All four bars reach into the corners, and rnd_bar puts a dash at both ends of each, so
        // corners stay closed even when dashed.
        rnd_bar(ws, (int16_t)l, (int16_t)t, (int16_t)r, (int16_t)(t + h - 1), dash, gap);
        rnd_bar(ws, (int16_t)l, (int16_t)(b - h + 1), (int16_t)r, (int16_t)b, dash, gap);
        rnd_bar(ws, (int16_t)l, (int16_t)t, (int16_t)(l + h - 1), (int16_t)b, dash, gap);
        rnd_bar(ws, (int16_t)(r - h + 1), (int16_t)t, (int16_t)r, (int16_t)b, dash, gap);
        l += h, t += h, r -= h, b -= h;
    }
}

// ---- Graphics objects ----

namespace {

// Remembers the attributes last sent during one gobj_draw_list call. The -1 values match no byte
// from a record, so the first use always sends. Anything that changes these attributes directly
// has to update the cache too, or a later object keeps the wrong look.
struct GobjCache {
    int16_t line_colour = 255, line_ends = -1, line_width = 1;
    int16_t fill_colour = -1, fill_byte = -1;
    int16_t mode = -1;
};

// A record the drawing can read: a sound record of the store that holds
// its geometry and attributes.
bool record_at(const uint8_t *store, uint16_t size, uint16_t offset) {
    return gobj_record_bytes(store, size, offset) >= GOBJ_REC_MIN;
}

void set_mode(int16_t ws, GobjCache &c, int16_t mode) {
    if (c.mode != mode || gobj_resend_all)
        vswr_mode(ws, mode);
    c.mode = mode;
}

// Low four bits of the fill byte are the style and bit 7 selects transparent writing, so 0x88 is a
// solid transparent fill. The perimeter is turned off to keep the VDI from adding its own border;
// the drawing code turns it on again afterwards.
void fill_setup(int16_t ws, GobjCache &c, uint8_t fill, uint8_t colour) {
    vsf_perimeter(ws, 0);
    if (c.fill_colour != colour || c.fill_byte != fill || gobj_resend_all) {
        clr_set_fill(ws, colour, fill & 0x0F);
        c.fill_colour = colour;
        c.fill_byte = fill;
    }
    set_mode(ws, c, (fill & 0x80) ? 2 : 1);
}

void line_setup(int16_t ws, GobjCache &c, uint8_t ends, uint8_t colour, int16_t width) {
    bool all = gobj_resend_all != 0;
    if (c.line_colour != colour || all) {
        rnd_set_line_color(ws, colour);
        c.line_colour = colour;
    }
    if (c.line_ends != ends || all) {
        // The two line ends share one byte, two bits each: 6 gives end style 2 at the start and 1
        // at the finish.
        vsl_ends(ws, ends & 3, (ends >> 2) & 3);
        c.line_ends = ends;
    }
    if (c.line_width != width || all) {
        vsl_width(ws, rnd_dist_x(width));
        // Caches the width in page units, as the records hold it, not the scaled device width.
        c.line_width = width;
    }
}

// Takes device coordinates and expects fill_setup to have run if filled is set. The interior goes
// first so that the outline covers its edge.
void draw_box(int16_t ws, GobjCache &c, const int16_t *d, bool filled, int16_t width, uint8_t colour) {
    int16_t x1 = std::min(d[0], d[2]), y1 = std::min(d[1], d[3]);
    int16_t x2 = std::max(d[0], d[2]), y2 = std::max(d[1], d[3]);
    if (filled) {
        int16_t p[4] = {x1, y1, x2, y2};
        vr_recfl(ws, p);
        vsf_perimeter(ws, 1);
    }
    if (width == 0)
        return;
    // The outline is four filled rectangles centred on the edges.
    const int16_t kLineFill = 0x108; // the fill is the line colour, solid
    // The outline borrows the fill attributes. 0x108 lies outside the range of a byte, so the next
    // filled object never matches it and sends its own fill again.
    if (c.fill_colour != colour || c.fill_byte != kLineFill || gobj_resend_all) {
        clr_set_fill(ws, colour, 8);
        c.fill_colour = colour;
        c.fill_byte = kLineFill;
    }
    set_mode(ws, c, 1);
    // The width is scaled for each axis, then exchanged on a rotated page, where page x runs along
    // device y.
    int16_t wx = rnd_dist_x(width), wy = rnd_dist_y(width);
    if (rnd_map.rotated)
        std::swap(wx, wy);
    if (wx < 1)
        wx = 1;
    if (wy < 1)
        wy = 1;
    // Half the width goes to each side of the edge, so 3 covers x1-1 to x1+1, and 4 covers five
    // pixels. Top and bottom also reach out sideways by half the width to fill the corners.
    int16_t l[4] = {(int16_t)(x1 - wx / 2), y1, (int16_t)(x1 + wx / 2), y2};
    int16_t t[4] = {(int16_t)(x1 - wx / 2), (int16_t)(y1 - wy / 2), (int16_t)(x2 + wx / 2),
                    (int16_t)(y1 + wy / 2)};
    int16_t b[4] = {(int16_t)(x1 - wx / 2), (int16_t)(y2 - wy / 2), (int16_t)(x2 + wx / 2),
                    (int16_t)(y2 + wy / 2)};
    int16_t r[4] = {(int16_t)(x2 - wx / 2), y1, (int16_t)(x2 + wx / 2), y2};
    vr_recfl(ws, l);
    vr_recfl(ws, t);
    vr_recfl(ws, b);
    vr_recfl(ws, r);
}

} // namespace

void gobj_read_point(const uint8_t *p, int16_t *x, int16_t *y) {
    *x = rd16(p);
    *y = rd16(p + 2);
}

void gobj_read_point_at(uint16_t offset, const uint8_t *store, uint16_t size, int16_t *x, int16_t *y) {
    // The sum is made in 32 bits, so an offset near 65535 cannot wrap and pass the test.
    if (!store || (uint32_t)offset + 4 > size) {
        *x = *y = 0;
        return;
    }
    gobj_read_point(store + offset, x, y);
}

// Draws the chain from start, shifted by fx and fy in page units. Returns 0 at the end of the
// chain, at a bad record or at the walk limit. A GOK_BOXTEXT record is drawn and its own offset
// returned, so to continue the caller has to follow that record's link; starting from it again
// would draw it twice.
uint16_t gobj_draw_list(int16_t ws, uint16_t start, const uint8_t *store, uint16_t size, int16_t fx,
                        int16_t fy) {
    vdi_pb.intin = vdi_intin;
    vdi_pb.ptsin = vdi_ptsin;
    vdi_pb.intout = vdi_intout;
    vdi_pb.ptsout = vdi_ptsout;
    GobjCache c;
    // Puts the workstation in the state the cache assumes: ends 0 and width 1 are sent here
    // because line_setup skips values that match. Interior 2 makes clr_set_fill's style a pattern
    // number.
    set_mode(ws, c, 1);
    vsl_type(ws, 1);
    vsf_interior(ws, 2);
    vsl_ends(ws, 0, 0);
    vsl_width(ws, rnd_dist_x(1));
    c.line_ends = 0;
    uint16_t off = start;
    // Link 0 ends the chain, and the step limit stops one that loops back on itself.
    for (int steps = 0; off != 0 && steps < GOBJ_WALK_MAX; steps++) {
        if (!gobj_record_ok(store, size, off))
            return 0;
        const uint8_t *o = store + off;
        if (!record_at(store, size, off)) {
            off = (uint16_t)rd16(o); // a record of no drawn kind
            continue;
        }
        uint8_t kind = o[4];
        int16_t g[4] = {rd16(o + 6), rd16(o + 8), rd16(o + 10), rd16(o + 12)};
        uint8_t ends = o[14], lcolour = o[15];
        int16_t width = rd16(o + 16);
        uint8_t fill = o[18], fcolour = o[19];
        // Bit 7 is only the writing mode, so a fill byte of 0x80 counts as unfilled.
        bool filled = (fill & 0x7F) != 0;
        bool outlined = width != 0;
        // The low three bits choose the shape: 1 and 4 are boxes, 2 a line, 3 an ellipse given by
        // centre and radii, 5 a rounded box.
        int k = kind & 7;
        if (filled && k != 2 && (k == 1 || k == 3 || k == 4 || k == 5))
            fill_setup(ws, c, fill, fcolour);
        if (outlined && (k == 1 || k == 2 || k == 3 || k == 4 || k == 5))
            line_setup(ws, c, ends, lcolour, width);
        switch (k) {
        case 1:
        case 4: {
            int16_t d[4] = {(int16_t)(g[0] + fx), (int16_t)(g[1] + fy), (int16_t)(g[2] + fx),
                            (int16_t)(g[3] + fy)};
            rnd_rect_to_device(d);
            draw_box(ws, c, d, filled, width, lcolour);
            break;
        }
        case 2:
            if (outlined) {
                int16_t d[4] = {(int16_t)(g[0] + fx), (int16_t)(g[1] + fy), (int16_t)(g[2] + fx),
                                (int16_t)(g[3] + fy)};
                rnd_rect_to_device(d);
                v_pline(ws, 2, d);
            }
            break;
        case 3: {
            int16_t ctr[2] = {(int16_t)(g[0] + fx), (int16_t)(g[1] + fy)};
            rnd_point_to_device(ctr);
            int16_t rx = g[2], ry = g[3];
            if (rnd_map.rotated)
                std::swap(rx, ry);
            rx = rnd_dist_x(rx);
            ry = rnd_dist_y(ry);
            if (filled) {
                v_ellipse(ws, ctr[0], ctr[1], rx, ry);
                vsf_perimeter(ws, 1);
            }
            if (outlined)
                v_ellarc(ws, ctr[0], ctr[1], rx, ry, 0, 3600);
            break;
        }
        case 5: {
            int16_t d[4] = {(int16_t)(g[0] + fx), (int16_t)(g[1] + fy), (int16_t)(g[2] + fx),
                            (int16_t)(g[3] + fy)};
            rnd_rect_to_device(d);
            if ((filled || outlined) && gobj_rounded_box)
                gobj_rounded_box(ws, (int16_t)((outlined ? 2 : 0) | (filled ? 1 : 0)), d[0], d[1], d[2],
                                 d[3]);
            vsf_perimeter(ws, 1);
            break;
        }
        default:
            break;
        }
        if (kind == GOK_BOXTEXT)
            return off;
        uint16_t next = (uint16_t)(o[0] | o[1] << 8);
        off = next;
    }
    return 0;
}

// Returns the kind and fills out with x, y, width and height in page units, or returns 0 and
// leaves out untouched if the record cannot be read. Sizes count both edges, so an ellipse of
// radius 10 is 21 wide.
int gobj_box_of(int mode, const uint8_t *store, uint16_t size, uint16_t offset, int16_t fx, int16_t fy,
                int16_t out[4]) {
    if (!record_at(store, size, offset))
        return 0;
    const uint8_t *o = store + offset;
    int kind = o[4];
    int16_t g[4] = {rd16(o + 6), rd16(o + 8), rd16(o + 10), rd16(o + 12)};
    int32_t x, y, w, h;
    if ((kind & 7) == 3) {
        x = g[0] - g[2];
        y = g[1] - g[3];
        w = 2 * g[2] + 1;
        h = 2 * g[3] + 1;
    } else {
        int32_t x1 = g[0], y1 = g[1], x2 = g[2], y2 = g[3];
        // A negative mode keeps a line's own direction: from (100,50) to (40,80) it gives x 100
        // and width -59, raised to 1 below. Other modes sort the ends, giving x 40 and width 61.
        if (mode >= 0 || (kind & 7) != 2) {
            if (x1 > x2)
                std::swap(x1, x2);
            if (y1 > y2)
                std::swap(y1, y2);
        }
        x = x1;
        y = y1;
        w = x2 - x1 + 1;
        h = y2 - y1 + 1;
    }
    if (mode == 1) {
        // Mode 1 adds a margin on every side that grows with the line width: width 20 gives 210.
        int32_t m = (3 * rd16(o + 16) + 360) / 2;
        x -= m, y -= m, w += 2 * m, h += 2 * m;
    }
    out[0] = (int16_t)(x + fx);
    out[1] = (int16_t)(y + fy);
    out[2] = (int16_t)(w < 1 ? 1 : w);
    out[3] = (int16_t)(h < 1 ? 1 : h);
    return kind;
}

// Writes geometry relative to the old box's origin. Kinds outside 129 to 133 can only be moved, so
// geom[2] and geom[3] stay as they were.
void gobj_resize_delta(int kind, const int16_t old_box[4], const int16_t new_box[4], int16_t geom[4]) {
    int16_t x = (int16_t)(new_box[0] - old_box[0]), y = (int16_t)(new_box[1] - old_box[1]);
    if (kind < 129 || kind > 133) {
        geom[0] = x;
        geom[1] = y;
        return;
    }
    if (kind == GOK_ELLIPSE) {
        // Halving undoes the 2r + 1 of gobj_box_of: width 21 gives radius 10. The centre then lies
        // one radius in from the new corner.
        int16_t rx = (int16_t)(new_box[2] / 2), ry = (int16_t)(new_box[3] / 2);
        geom[2] = rx < 1 ? 1 : rx;
        geom[3] = ry < 1 ? 1 : ry;
        geom[0] = (int16_t)(x + geom[2]);
        geom[1] = (int16_t)(y + geom[3]);
        return;
    }
    geom[0] = x;
    geom[1] = y;
    // The far corner is inclusive: a box moved from x 10 to 15 with width 30 gets 5 and 34.
    geom[2] = (int16_t)(x + new_box[2] - 1);
    geom[3] = (int16_t)(y + new_box[3] - 1);
}
