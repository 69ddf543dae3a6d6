// The colour table and its conversions.
#include "render/colour.h"

#include <cstring>

// Holds the colour table that drawing code indexes, converts between RGB and hue, lightness and
// saturation, and derives tints, device palettes and popup text from the table. clr_table_init has
// to run first, since those last three read color_table as it stands. The two conversions need no
// table and share one scale: hue 0 to 100, lightness and saturation 0 to 255.
COLORREC color_table[CLR_COUNT];
COLORREC color_work[CLR_COUNT];

// The initialisers are positional, so their order has to follow COLORREC's members; red, green and
// blue are stored in two of them.
#define ENTRY(f, n, c, m, y, k, r, g, b, gr)                                                                 \
    { f, 0, n, {c, m, y, k}, {r, g, b, 0}, {r, g, b}, {0, 0}, 0, gr }

const COLORREC clr_builtin[CLR_BUILTIN] = {
    ENTRY(CLR_DEFINED, "White", 0, 0, 0, 0, 255, 255, 255, 255),
    ENTRY(CLR_DEFINED, "Black", 0, 0, 0, 255, 0, 0, 0, 0),
    ENTRY(CLR_DEFINED, "Red", 0, 255, 255, 0, 255, 0, 0, 76),
    ENTRY(CLR_DEFINED, "Green", 255, 0, 255, 0, 0, 255, 0, 150),
    ENTRY(CLR_DEFINED, "Blue", 255, 255, 0, 0, 0, 0, 255, 28),
    ENTRY(CLR_DEFINED, "Cyan", 255, 0, 0, 0, 0, 255, 255, 178),
    ENTRY(CLR_DEFINED, "Yellow", 0, 0, 255, 0, 255, 255, 0, 227),
    ENTRY(CLR_DEFINED, "Magenta", 0, 255, 0, 0, 255, 0, 255, 104),
    ENTRY(CLR_RESERVED, "unused", 0, 0, 0, 0, 255, 255, 255, 255),
};
const COLORREC clr_free_entry = ENTRY(CLR_FREE, "unused", 0, 0, 0, 0, 255, 255, 255, 255);
const uint8_t clr_tint_levels[9] = {255, 224, 192, 160, 128, 96, 64, 32, 0};

int clr_table_init(void) {
    memset(color_table, 0, sizeof color_table);
    memcpy(color_table, clr_builtin, sizeof clr_builtin);
    // Free slots get a full entry because a zeroed one has grey 0, which clr_tint_colour takes for
    // black.
    for (int i = CLR_BUILTIN; i < CLR_COUNT; i++)
        color_table[i] = clr_free_entry;
    return 1;
}

uint32_t clr_rgb_to_hls(uint32_t rgb) {
    int r = rgb & 0xFF, g = (rgb >> 8) & 0xFF, b = (rgb >> 16) & 0xFF;
    int max = r > g ? (r > b ? r : b) : (g > b ? g : b);
    int min = r < g ? (r < b ? r : b) : (g < b ? g : b);
    int l = (max + min) / 2, h = 0, s = 0;
    if (max != min) {
        int d = max - min;
        // Neither divisor can be zero: max exceeds min, so their sum is above 0 and below 510.
        s = l <= 128 ? d * 255 / (max + min) : d * 255 / (510 - max - min);
        int rc = (max - r) * 255 / d, gc = (max - g) * 255 / d, bc = (max - b) * 255 / d;
        int hh;
        if (r == max)
            hh = bc - gc;
        else if (g == max)
            hh = 510 + rc - bc;
        else
            hh = 1020 + gc - rc;
        // The hue circle has 1530 steps, 510 between primaries, rounded here to hundredths.
        // Magenta gives hh -255, so -17, which wraps to 83.
        h = hh >= 0 ? (hh * 100 + 765) / 1530 : (hh * 100 - 765) / 1530;
        while (h < 0)
            h += 100;
        while (h > 100)
            h -= 100;
    }
    return (uint32_t)h | (uint32_t)l << 8 | (uint32_t)s << 16;
}

namespace {

int rdiv(int a, int c) {
    return (a + c / 2) / c;
} // every division of the conversion rounds

// m1 and m2 are the lowest and highest channel values times 255. Around the circle the channel
// rises over 0 to 16, stays at m2 up to 49, falls over 50 to 66 and rests at m1.
int hue_value(int m1, int m2, int h) {
    while (h < 0)
        h += 100;
    while (h > 100)
        h -= 100;
    int v;
    if (h <= 16)
        v = m1 + rdiv((m2 - m1) * h, 17);
    else if (h < 50)
        v = m2;
    else if (h > 66)
        v = m1;
    else
        v = m1 + rdiv((m2 - m1) * (67 - h), 17);
    v = rdiv(v, 255);
    // Rounding can overshoot: lightness 128 with saturation 255 gives m2 65280, which divides to
    // 256.
    return v < 0 ? 0 : v > 255 ? 255 : v;
}

} // namespace

// lh is the low half of a clr_rgb_to_hls result and s its third byte. Integer steps lose a little:
// pure red becomes hue 0, lightness 127, saturation 255 and returns as red 254.
void clr_hls_to_rgb(uint32_t *rgb, uint8_t *grey, uint16_t lh, uint8_t s) {
    int l = lh >> 8, h = lh & 0xFF;
    int r, g, b;
    if (s == 0) {
        r = g = b = l;
    } else {
        int m2 = l > 128 ? (s + l) * 255 - l * s : l * (s + 255);
        int m1 = 2 * 255 * l - m2;
        r = hue_value(m1, m2, h + 33);
        g = hue_value(m1, m2, h);
        b = hue_value(m1, m2, h - 33);
    }
    *rgb = (uint32_t)r | (uint32_t)g << 8 | (uint32_t)b << 16;
    *grey = (uint8_t)(s == 0 ? l : r * 30 / 100 + g * 59 / 100 + b * 11 / 100);
}

// Tint 0 is white and tint 8 the full colour; between them the colour is scaled down and white
// added. Red at tint 4 gives 128 + 128 = 256 in its red channel, hence the cap at 255.
COLORREF clr_tint_colour(int tint, int colour) {
    if (tint < 0)
        tint = 0;
    if (tint > 8)
        tint = 8;
    const COLORREC &c = color_table[colour & 0xFF];
    int level = clr_tint_levels[tint];
    if (c.grey == 0)
        return (COLORREF)(level | level << 8 | level << 16);
    int full = clr_tint_levels[8 - tint];
    COLORREF out = 0;
    for (int i = 0; i < 3; i++) {
        int v = (c.rgb[i] * full + 127) / 255 + level;
        out |= (COLORREF)(v > 255 ? 255 : v) << (8 * i);
    }
    return out;
}

// Writes 9 - from colours, so items needs that much room; a start above 8 writes none.
int clr_tint_list(int colour, int from, COLORREF *items) {
    int n = 0;
    for (int t = from; t <= 8; t++)
        items[n++] = clr_tint_colour(t, colour);
    return n;
}

void clr_set_device_palette(const CLRDEVICE *device, int plate) {
    if (device->colours <= 2 || !device->loadable)
        return;
    // A negative plate loads the whole table, otherwise just that one entry.
    for (int i = 0; i < CLR_COUNT; i++) {
        if (plate >= 0 && i != plate)
            continue;
        const COLORREC &c = color_table[i];
        int r, g, b;
        if (c.flags & CLR_DEFINED) {
            r = c.rgb[0];
            g = c.rgb[1];
            b = c.rgb[2];
            if (device->printer && (c.flags & CLR_CMYK)) {
                // Black is added to each ink before inverting: cyan 100 with black 50 leaves red
                // 105, and sums of 255 or more leave 0.
                int k = c.cmyk[3];
                r = c.cmyk[0] + k >= 255 ? 0 : 255 - (c.cmyk[0] + k);
                g = c.cmyk[1] + k >= 255 ? 0 : 255 - (c.cmyk[1] + k);
                b = c.cmyk[2] + k >= 255 ? 0 : 255 - (c.cmyk[2] + k);
            }
        } else {
            r = g = b = device->printer ? 0 : 255;
        }
        device->set(device->ctx, i, r, g, b);
    }
}

int clr_popup_items(char *buffer, uint8_t *pos_to_index, uint8_t *index_to_pos, int char_width) {
    size_t longest = 0;
    for (const COLORREC &c : color_table)
        if (c.flags & CLR_DEFINED) {
            size_t n = strnlen(c.name, sizeof c.name);
            if (n > longest)
                longest = n;
        }
    size_t dashes = longest + 2 < 9 ? 9 : longest + 2;
    char *p = buffer;
    *p++ = 1;
    memcpy(p, " ? ", 3);
    p += 3;
    memset(p, '-', dashes);
    p += dashes;
    memset(index_to_pos, 0, CLR_COUNT);
    int pos = 0;
    for (int i = 0; i < CLR_COUNT; i++) {
        const COLORREC &c = color_table[i];
        if (!(c.flags & CLR_DEFINED))
            continue;
        size_t n = strnlen(c.name, sizeof c.name);
        // Leaves room for the separator and the closing zero; entries after the break keep
        // position 0.
        if ((size_t)(p - buffer) + n + 2 > CLR_POPUP_BYTES)
            break;
        *p++ = '|';
        memcpy(p, c.name, n);
        p += n;
        pos_to_index[pos] = (uint8_t)i;
        // Positions are stored from 1 so that 0 can mean not listed, while pos_to_index counts
        // from 0.
        index_to_pos[i] = (uint8_t)(pos + 1);
        pos++;
    }
    *p = 0;
    int len = (int)(p - buffer - 1);
    return (len > 12 ? len : 12) * char_width;
}
