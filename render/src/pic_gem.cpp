// The GEM metafile player: a line-art picture placed in its frame (crop,
// explicit size, kept aspect), every record replayed through the VDI with
// its coordinates and sizes mapped to the device, explicit colours turned
// into grey patterns on devices of few colours, and the program's own text
// blocks (escapes 99 "LM") collected and drawn aligned. Windows metafiles
// and EPS previews go to the metafile player instead.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bindings/vdi.h"
#include "dos/dos.h"
#include "lmwinlib/pictures.h"
#include "lmwinlib/print.h"
#include "render/pic.h"

// A picture enters at gmf_draw_picture, which works out two device rectangles, the whole picture
// and its visible part, and picks a path by format. Metafiles and previews are played through a
// device context or, where the workstation has none, through a bitmap that is printed. GEM data is
// read record by record with gmf_next_record, and replay changes the record in place before send
// copies it into the VDI arrays. The Replay object carries the mapping, the attribute cache and
// the open text block from one record to the next, so records must be replayed in file order.
// gmf_open has to succeed first, because it leaves the reader at the first record.
int32_t (*gmf_text_width)(int16_t font, int16_t points, const int16_t *codes, int n) = nullptr;
// The hook below is called when the workstation being drawn on equals this one. It gets four
// extents before a metafile is played, or null when a GEM replay starts.
int16_t pic_win_exts_ws = 0;
int16_t (*pic_win_exts)(const int16_t *extents) = nullptr;

namespace {

// A point takes two words of the ptsin array, hence the halving.
const int kMaxPoints = VDI_PTSIN_WORDS / 2;
const int kMaxInts = VDI_INTIN_WORDS;
// Limit in bytes on one text block, where a text counts 16 bytes plus 2 per character code. Texts
// of 100 codes count 216 each, so 29 of them fit (6264) and the 30th (6480) drops the block.
const uint32_t kTextBuffer = 6384;

struct GmfColour {
    uint8_t r, g, b, grey;
};
const GmfColour kColours[16] = {
    {255, 255, 255, 255}, {0, 0, 0, 0},       {255, 0, 0, 77},    {0, 255, 0, 150},
    {0, 0, 255, 28},      {0, 255, 255, 179}, {255, 255, 0, 227}, {255, 0, 255, 105},
    {128, 128, 128, 128}, {0, 0, 0, 0},       {128, 0, 0, 38},    {0, 128, 0, 75},
    {0, 0, 128, 14},      {0, 128, 128, 89},  {128, 128, 0, 113}, {128, 0, 128, 52}};

// Indices outside 0 to 15 fall back to 1, so a negative or large index from the file never reaches
// the VDI calls that use this.
int16_t colour_index(int16_t i) {
    return i < 0 || i > 15 ? 1 : i;
}

// ---- Reading ----

// The next 16-bit word; false at the end of the data.
bool next_word(GMFREADER *r, int16_t *w) {
    uint8_t b[2];
    // Bytes are fetched singly, low byte first, so a word may straddle two buffer fills. A lone
    // last byte gives false and leaves the output word unchanged.
    for (int k = 0; k < 2; ++k) {
        if (r->mem) {
            if (r->mem_pos >= r->mem_size)
                return false;
            b[k] = r->mem[r->mem_pos++];
            continue;
        }
        if (r->buf_pos >= r->buf_len) {
            uint32_t done = 0;
            if (r->handle < 0 || dos_read(r->handle, r->buf, 510, &done) != DOSERR_NONE || done == 0)
                return false;
            r->buf_len = done;
            r->buf_pos = 0;
        }
        b[k] = r->buf[r->buf_pos++];
    }
    *w = (int16_t)(b[0] | b[1] << 8);
    return true;
}

// ---- Replay state ----

struct Replay {
    // The "asked" fields hold what the metafile last requested, the "sent" fields what the device
    // was last given. Their starting values must match what start_attributes sends, or a needed
    // change would be taken as already made.
    int16_t ws;
    const PICDEVICE *dev;
    GEMMETA head;
    int32_t ext_x1, ext_y1, ext_w, ext_h; // the drawing's extent
    int32_t left, top, width, height;     // the picture's device rectangle
    bool rotated, flip_y;
    double text_scale = 1.0; // picture height / the drawing's height
    // Attribute cache.
    int16_t interior_asked = 1, interior_sent = 1, style_asked = 8, style_sent = 8;
    int16_t fill_colour = 1;
    // Set by escape 18500 and cleared by the fill interior and fill colour records (23 and 25), so
    // the later of the two kinds of colour wins.
    bool explicit_colour = false;
    uint8_t er = 0, eg = 0, eb = 0, egrey = 0;
    int16_t mode_asked = 1, mode_sent = 1;
    int16_t font = 1, text_colour = 1, effects = 0, text_points = 10;
    bool started = false;
    // The text block being collected.
    struct Text {
        // Position in metafile units, not yet mapped, since alignment is settled when the block
        // ends. The attributes are those in force when the text was read.
        int16_t x, y, font, points, colour, effects;
        int32_t width; // points
        std::vector<int16_t> codes;
    };
    struct Line {
        std::vector<Text> texts;
        int32_t width = 0;
    };
    // While in_block is set, text records are collected instead of drawn. A dropped block stays
    // in_block until its end command, so its remaining texts are swallowed too.
    bool in_block = false, block_dropped = false;
    int16_t align = 0, angle = 0;
    uint32_t block_bytes = 0;
    std::vector<Line> lines;
};

// The product is taken in 64 bits because length times device size can pass 32 bits. The division
// cuts toward zero: 333 of 1000 on 500 pixels gives 166. An extent of 0 or less gives 0 instead of
// a division by zero.
int32_t scale_len(int32_t v, int32_t dev, int32_t ext) {
    return ext > 0 ? (int32_t)((int64_t)v * dev / ext) : 0;
}

// A metafile point to the device.
void map_point(const Replay &p, int16_t x, int16_t y, int16_t *dx, int16_t *dy) {
    int32_t ux = x - p.ext_x1;
    int32_t uy = p.flip_y ? (p.ext_y1 + p.ext_h - 1) - y : y - p.ext_y1;
    if (!p.rotated) {
        *dx = (int16_t)(p.left + scale_len(ux, p.width, p.ext_w));
        *dy = (int16_t)(p.top + scale_len(uy, p.height, p.ext_h));
    } else {
        // Turned a quarter: x and y exchange and the picture's y axis is mirrored.
        *dx = (int16_t)(p.left + scale_len(uy, p.width, p.ext_h));
        *dy = (int16_t)(p.top + p.height - 1 - scale_len(ux, p.height, p.ext_w));
    }
}

// Scales a length along the drawing's x. On a turned page that direction runs along the device's
// y, so the result is then a device height; callers that need device x and y have to exchange the
// pair.
int16_t len_x(const Replay &p, int16_t v) {
    return (int16_t)(p.rotated ? scale_len(v, p.height, p.ext_w) : scale_len(v, p.width, p.ext_w));
}
int16_t len_y(const Replay &p, int16_t v) {
    return (int16_t)(p.rotated ? scale_len(v, p.width, p.ext_h) : scale_len(v, p.height, p.ext_h));
}

// Adds a quarter turn in tenths of a degree. 3000 becomes 300, while 2700 becomes 3600 and not 0,
// as the wrap starts above 3600.
int16_t turn(int16_t angle) {
    int a = angle + 900;
    return (int16_t)(a > 3600 ? a - 3600 : a);
}

// Copies without a bound of its own. The counts must already fit the VDI arrays, which
// gmf_next_record ensures by turning longer records into opcode 0. The sub-function goes into
// contrl[5] before the call.
void send(int16_t ws, const GMFRECORD &r) {
    std::memcpy(vdi_ptsin, r.ptsin, sizeof(int16_t) * 2 * (size_t)r.npts);
    std::memcpy(vdi_intin, r.intin, sizeof(int16_t) * (size_t)r.nint);
    vdi_contrl[5] = r.sub;
    vdi_call(ws, r.opcode, r.npts, r.nint);
}

void start_attributes(Replay &p) {
    // Runs once per replay, ahead of the first record, so the file's own attribute records take
    // effect after these defaults.
    if (p.started)
        return;
    p.started = true;
    vsl_type(p.ws, 1);
    vswr_mode(p.ws, 1);
    vsf_interior(p.ws, 1);
    vsl_color(p.ws, 1);
    vsf_style(p.ws, 8);
    vsl_ends(p.ws, 2, 2);
    vsl_width(p.ws, 1);
}

// The fill before a filled shape: on devices of few colours an explicit
// solid colour becomes a grey pattern.
void fill_setup(Replay &p) {
    if (p.dev->colour_planes < 3 && p.explicit_colour && p.interior_asked == 1) {
        // Maps grey 0 to 255 onto density 8 to 0. Grey 77 gives 178*8/255 = 5, and grey 224 or
        // lighter gives 0, which is filled with solid colour 0 instead of a pattern.
        int density = (255 - p.egrey) * 8 / 255;
        if (density == 0) {
            vswr_mode(p.ws, 1);
            // Recording the forced mode lets the end of replay see that it differs from the
            // requested one and put that back after the shape is sent.
            p.mode_sent = 1;
            vsf_interior(p.ws, 1);
            p.interior_sent = 1;
            vsf_color(p.ws, 0);
        } else {
            vsf_interior(p.ws, 2);
            // The sent values are updated here as well, so that the next ordinary fill notices the
            // pattern and sends its own interior and style again.
            p.interior_sent = 2;
            vsf_style(p.ws, (int16_t)density);
            p.style_sent = (int16_t)density;
            vsf_color(p.ws, 1);
        }
        return;
    }
    if (p.interior_sent != p.interior_asked) {
        vsf_interior(p.ws, p.interior_asked);
        p.interior_sent = p.interior_asked;
    }
    if (p.style_sent != p.style_asked) {
        vsf_style(p.ws, p.style_asked);
        p.style_sent = p.style_asked;
    }
    vsf_color(p.ws, p.fill_colour);
}

void map_all_points(const Replay &p, GMFRECORD &r) {
    for (int i = 0; i < r.npts; ++i)
        map_point(p, r.ptsin[2 * i], r.ptsin[2 * i + 1], &r.ptsin[2 * i], &r.ptsin[2 * i + 1]);
}

int32_t text_width(int16_t font, int16_t points, const int16_t *codes, int n) {
    if (gmf_text_width)
        return gmf_text_width(font, points, codes, n);
    // Without a measuring hook an average character is taken as half its size wide: 10 characters
    // at 12 points give 60 points.
    return (int32_t)n * points / 2;
}

// ---- Text blocks ----

void block_text(Replay &p, const GMFRECORD &r) {
    if (p.block_dropped)
        return;
    Replay::Text t;
    t.x = r.ptsin[0];
    t.y = r.ptsin[1];
    t.font = p.font;
    t.points = p.text_points;
    t.colour = p.text_colour;
    t.effects = p.effects;
    t.codes.assign(r.intin, r.intin + r.nint);
    t.width = text_width(t.font, t.points, t.codes.data(), (int)t.codes.size());
    p.block_bytes += 16 + 2 * (uint32_t)r.nint;
    if (p.block_bytes > kTextBuffer) {
        // A block that does not fit its buffer is dropped whole.
        p.block_dropped = true;
        // Lines already collected go as well, and the flag keeps later texts and the end command
        // from drawing a partial block.
        p.lines.clear();
        return;
    }
    // Texts may arrive with no line command before them, so the first line is created on demand.
    if (p.lines.empty())
        p.lines.emplace_back();
    p.lines.back().texts.push_back(t);
    p.lines.back().width += t.width;
}

// Draws the collected lines at the block's end point.
void block_end(Replay &p, int16_t bx, int16_t by) {
    int16_t px, py;
    map_point(p, bx, by, &px, &py);
    // Device units per point along the direction the text runs, which on a turned page is the
    // device's y. At 300 dpi and a text scale of 0.5 this is about 2.08.
    const double dev_per_point = (p.rotated ? p.dev->dpi_y : p.dev->dpi_x) / 72.0 * p.text_scale;
    // A first pass finds the widest line and the leftmost line start, because centring, right
    // alignment and justification all need them before any line is drawn.
    int32_t widest = 0, left = INT32_MAX;
    for (const Replay::Line &l : p.lines) {
        widest = std::max(widest, l.width);
        if (!l.texts.empty())
            left = std::min<int32_t>(left, l.texts.front().x);
    }
    const double a = p.angle * M_PI / 1800.0;
    for (const Replay::Line &l : p.lines) {
        if (l.texts.empty())
            continue;
        // Shift of the line inside the block, in metafile units.
        int32_t w_units =
            (int32_t)std::lround(l.width * dev_per_point * p.ext_w / std::max<int32_t>(p.width, 1));
        int32_t widest_units =
            (int32_t)std::lround(widest * dev_per_point * p.ext_w / std::max<int32_t>(p.width, 1));
        int32_t x = l.texts.front().x;
        // Example with left 100, widest 400 and a line of 300 units: centred it starts at 150,
        // right-aligned at 200. Other alignments keep the line's own x. A line is justified from
        // nine tenths of the widest on, so with a widest of 200 points a line of 180 is stretched
        // and one of 179 is not, which spares short closing lines.
        bool justify = false;
        if (p.align == 2)
            x = left + (widest_units - w_units) / 2;
        else if (p.align == 3)
            x = left + widest_units - w_units;
        else if (p.align == 4 && l.width * 10 >= widest * 9) {
            x = left;
            justify = true;
        }
        // A line is drawn in one call, with its texts joined and the first text's font, colour,
        // effects and size applied to the whole.
        const Replay::Text &first = l.texts.front();
        std::vector<int16_t> codes;
        for (const Replay::Text &t : l.texts)
            codes.insert(codes.end(), t.codes.begin(), t.codes.end());
        // Two words of intin are taken by the flags ahead of the codes, so a longer line is cut to
        // what remains.
        if (codes.size() > (size_t)kMaxInts - 2)
            codes.resize((size_t)kMaxInts - 2);
        int16_t dx, dy;
        map_point(p, (int16_t)x, first.y, &dx, &dy);
        // Both offsets are taken before dx is overwritten. Device y grows downward, which gives
        // the sine its signs: at 900 tenths a point 100 to the right of the block's point moves to
        // 100 above it.
        if (p.angle) {
            // Turned about the block's point.
            double rx = dx - px, ry = dy - py;
            dx = (int16_t)std::lround(px + rx * std::cos(a) + ry * std::sin(a));
            dy = (int16_t)std::lround(py - rx * std::sin(a) + ry * std::cos(a));
        }
        vst_font(p.ws, first.font);
        vst_color(p.ws, colour_index(first.colour));
        vst_effects(p.ws, first.effects);
        vst_rotation(p.ws, (int16_t)((p.angle + (p.rotated ? 900 : 0)) % 3600));
        vdi_esc18501(p.ws, (int16_t)std::lround(first.points * dev_per_point), nullptr, nullptr, nullptr,
                     nullptr);
        // A justified line is given the widest line's width, any other its own, so both go through
        // the same justified text call.
        int32_t dev_w = (int32_t)std::lround((justify ? widest : l.width) * dev_per_point);
        vdi_intin[0] = -1;
        vdi_intin[1] = -1;
        for (size_t i = 0; i < codes.size(); ++i)
            vdi_intin[2 + i] = codes[i];
        vdi_ptsin[0] = dx;
        vdi_ptsin[1] = dy;
        vdi_ptsin[2] = (int16_t)dev_w;
        vdi_ptsin[3] = 0;
        vdi_contrl[5] = 10;
        vdi_call(p.ws, 11, 2, (int16_t)(2 + codes.size()));
    }
    // Puts back the page's base direction, since the block's angle would otherwise carry over to
    // plain text that follows.
    vst_rotation(p.ws, p.rotated ? 900 : 0);
    p.lines.clear();
}

// The command is two characters packed in the second word, low byte first. "01" opens a block with
// optional alignment and angle, "03" begins a new line, and "02" draws at its point and closes.
// The close happens even for a dropped block or one without a point, so later text is drawn
// normally again.
void text_block_command(Replay &p, const GMFRECORD &r) {
    if (r.nint < 2)
        return;
    char cmd[3] = {(char)(r.intin[1] & 0xFF), (char)((r.intin[1] >> 8) & 0xFF), 0};
    if (!std::strcmp(cmd, "01")) {
        p.in_block = true;
        p.block_dropped = false;
        p.block_bytes = 0;
        p.lines.clear();
        p.align = r.nint > 2 ? r.intin[2] : 0;
        p.angle = r.nint > 3 ? r.intin[3] : 0;
    } else if (!std::strcmp(cmd, "03")) {
        if (p.in_block && !p.block_dropped)
            p.lines.emplace_back();
    } else if (!std::strcmp(cmd, "02")) {
        if (p.in_block && !p.block_dropped && r.npts >= 1)
            block_end(p, r.ptsin[0], r.ptsin[1]);
        p.in_block = false;
        p.lines.clear();
    }
    // "00" (the block's font attributes) and "04" (a line's end) keep nothing further.
}

void clip_record(Replay &p, GMFRECORD &r) {
    // The picture's rectangle is the outer bound, narrowed by the device clip and then by the
    // record's rectangle. A record that switches clipping off therefore still clips to the
    // picture.
    int16_t rect[4] = {(int16_t)p.left, (int16_t)p.top, (int16_t)(p.left + p.width - 1),
                       (int16_t)(p.top + p.height - 1)};
    if (p.dev->kind == 1 && p.dev->clip_on) {
        rect[0] = std::max(rect[0], p.dev->clip[0]);
        rect[1] = std::max(rect[1], p.dev->clip[1]);
        rect[2] = std::min(rect[2], p.dev->clip[2]);
        rect[3] = std::min(rect[3], p.dev->clip[3]);
    }
    if (r.nint >= 1 && r.intin[0] && r.npts >= 2) {
        int16_t a[4];
        map_point(p, r.ptsin[0], r.ptsin[1], &a[0], &a[1]);
        map_point(p, r.ptsin[2], r.ptsin[3], &a[2], &a[3]);
        // Mirroring or turning can exchange the corners, so the smaller and larger of the two are
        // picked per axis.
        rect[0] = std::max<int16_t>(rect[0], std::min(a[0], a[2]));
        rect[1] = std::max<int16_t>(rect[1], std::min(a[1], a[3]));
        rect[2] = std::min<int16_t>(rect[2], std::max(a[0], a[2]));
        rect[3] = std::min<int16_t>(rect[3], std::max(a[1], a[3]));
    }
    vs_clip(p.ws, 1, rect);
}

// Replays one record (already counted against the arrays).
void replay(Replay &p, GMFRECORD &r) {
    // A case that returns has consumed the record into the replay state or handled it itself. A
    // case that breaks lets the changed record go on to send.
    switch (r.opcode) {
    case 0:
        return; // a record passed over
    case 5:
        if (r.sub == 18500 && r.nint >= 5 && r.intin[0] == 25) {
            // Components come as 0 to 1000 and are clamped before scaling to 0 to 255, so 500
            // becomes 127.
            auto c = [](int16_t v) { return (uint8_t)(std::clamp<int>(v, 0, 1000) * 255 / 1000); };
            p.er = c(r.intin[1]);
            p.eg = c(r.intin[2]);
            p.eb = c(r.intin[3]);
            p.egrey = c(r.intin[4]);
            p.explicit_colour = true;
            return;
        }
        if (r.sub == 18501) {
            if (r.npts >= 1)
                r.ptsin[1] = p.rotated ? len_x(p, r.ptsin[1]) : len_y(p, r.ptsin[1]);
            break;
        }
        // Changes the interior but, unlike record 23, leaves the explicit colour in force.
        if (r.sub == 18502) {
            if (r.nint >= 1)
                p.interior_asked = r.intin[0];
            return;
        }
        if (r.sub == 99) {
            if (r.nint >= 1 && r.intin[0] == ('L' | 'M' << 8))
                text_block_command(p, r);
            return;
        }
        break;
    case 8:
        // Text inside a block must stay unmapped here, because block_end maps the positions
        // itself.
        if (p.in_block) {
            block_text(p, r);
            return;
        }
        map_all_points(p, r);
        break;
    case 9:
        fill_setup(p);
        map_all_points(p, r);
        break;
    case 11: {
        if (r.npts < 1)
            return;
        const int16_t sub = r.sub;
        // These shapes have an interior, so the cached fill attributes have to reach the device
        // before the shape does. Sub-function 2, an arc, needs none.
        if (sub == 1 || (sub >= 3 && sub <= 9))
            fill_setup(p);
        // The first point is a position for all of these shapes. Later points are a second corner
        // for 1, 8 and 9 but radii for the others, which are scaled without the origin offset.
        map_point(p, r.ptsin[0], r.ptsin[1], &r.ptsin[0], &r.ptsin[1]);
        if ((sub == 1 || sub == 8 || sub == 9) && r.npts >= 2)
            map_point(p, r.ptsin[2], r.ptsin[3], &r.ptsin[2], &r.ptsin[3]);
        // A full circle must keep its angles when the page is turned: turn gives 900 for both 0
        // and 3600, and the sweep would vanish.
        bool full = r.nint >= 2 && r.intin[0] == 0 && r.intin[1] == 3600;
        if ((sub == 2 || sub == 3) && r.npts >= 4) {
            // Arcs and pies carry the radius in the x of their fourth point, circles in the x of
            // their third.
            r.ptsin[6] = len_x(p, r.ptsin[6]);
            if (p.rotated && !full && r.nint >= 2) {
                r.intin[0] = turn(r.intin[0]);
                r.intin[1] = turn(r.intin[1]);
            }
        } else if (sub == 4 && r.npts >= 3) {
            r.ptsin[4] = len_x(p, r.ptsin[4]);
        } else if (sub >= 5 && sub <= 7 && r.npts >= 2) {
            int16_t rx = len_x(p, r.ptsin[2]), ry = len_y(p, r.ptsin[3]);
            if (p.rotated) {
                // len_x gave a length along the device's y and len_y one along its x, so the radii
                // change places. Without this an ellipse would lie the wrong way round.
                std::swap(rx, ry);
                if (sub != 5 && r.nint >= 2 && !full) {
                    r.intin[0] = turn(r.intin[0]);
                    r.intin[1] = turn(r.intin[1]);
                }
            }
            r.ptsin[2] = rx;
            r.ptsin[3] = ry;
        }
        break;
    }
    case 12:
    case 19:
        if (r.npts >= 1)
            r.ptsin[1] = p.rotated ? len_x(p, r.ptsin[1]) : len_y(p, r.ptsin[1]);
        break;
    case 13:
        if (p.rotated && r.nint >= 1)
            r.intin[0] = turn(r.intin[0]);
        break;
    case 16:
        // A thin line that scales down to 0 is kept at a width of 1.
        if (r.npts >= 1)
            r.ptsin[0] = std::max<int16_t>(1, len_x(p, r.ptsin[0]));
        break;
    case 17:
    case 20:
    case 22:
        if (r.nint >= 1)
            r.intin[0] = colour_index(r.intin[0]);
        // Kept for text blocks, which apply the colour when they are drawn rather than when it is
        // set.
        if (r.opcode == 22 && r.nint >= 1)
            p.text_colour = r.intin[0];
        break;
    case 21:
        if (r.nint >= 1)
            p.font = r.intin[0];
        break;
    case 23:
        if (r.nint >= 1)
            p.interior_asked = r.intin[0];
        // Fill records 23 to 25 are only noted; fill_setup sends them when a filled shape comes.
        p.explicit_colour = false;
        return;
    case 24:
        if (r.nint >= 1)
            p.style_asked = r.intin[0];
        return;
    case 25:
        if (r.nint >= 1)
            p.fill_colour = colour_index(r.intin[0]);
        p.explicit_colour = false;
        return;
    case 32:
        if (r.nint >= 1)
            p.mode_asked = r.intin[0];
        break;
    case 106:
        if (r.nint >= 1)
            p.effects = r.intin[0];
        break;
    case 107:
        if (r.nint >= 1) {
            // The unscaled size is kept because block_end applies the text scale itself; storing
            // the scaled one would apply it twice.
            p.text_points = r.intin[0];
            int16_t pts = (int16_t)std::lround(r.intin[0] * p.text_scale);
            if (p.dev->kind == 1) {
                // Character height runs along the device's x on a turned page, so that axis
                // supplies the resolution. 12 points at a text scale of 0.5 are 6, and at 96 dpi
                // that gives 8 pixels.
                int16_t dpi = p.rotated ? p.dev->dpi_x : p.dev->dpi_y;
                vdi_esc18501(p.ws, (int16_t)(pts * dpi / 72), nullptr, nullptr, nullptr, nullptr);
                return;
            }
            r.intin[0] = pts;
        }
        break;
    case 129:
        clip_record(p, r);
        return;
    default:
        map_all_points(p, r);
        break;
    }
    send(p.ws, r);
    if (r.opcode == 32)
        p.mode_sent = p.mode_asked;
    // Reached after a white fill forced mode 1: the mode the metafile asked for is sent again
    // before the next record.
    if (p.mode_sent != p.mode_asked) {
        vswr_mode(p.ws, p.mode_asked);
        p.mode_sent = p.mode_asked;
    }
}

void crossed_box(int16_t ws, int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
    vsl_type(ws, 1);
    vsl_width(ws, 1);
    vsl_color(ws, 1);
    vsl_ends(ws, 2, 2);
    int16_t box[10] = {x1, y1, x2, y1, x2, y2, x1, y2, x1, y1};
    v_pline(ws, 5, box);
    int16_t d1[4] = {x1, y1, x2, y2}, d2[4] = {x1, y2, x2, y1};
    v_pline(ws, 2, d1);
    v_pline(ws, 2, d2);
}

bool file_exists(const char *path) {
    uint8_t attr = 0;
    return dos_get_attributes(path, &attr) == DOSERR_NONE;
}

} // namespace

namespace {
// Page units to device units along one axis, from the offset to the origin.
int32_t dev_scale(int32_t v, int16_t dpi, int32_t ten_in) {
    // Page units are 1/1200 inch. Where the device units in ten inches are known they replace the
    // whole-number dpi, allowing for fractions: 2995 stands for 299.5 dpi, and 1200 units then
    // give 299 instead of 300.
    return ten_in ? (int32_t)((int64_t)v * ten_in / 12000) : (int32_t)((int64_t)v * dpi / 1200);
}
} // namespace

int16_t pic_dev_x(const PICDEVICE *d, int32_t x) {
    return (int16_t)(d->org_x + dev_scale(x, d->dpi_x, d->ten_in_x));
}
int16_t pic_dev_y(const PICDEVICE *d, int32_t y) {
    return (int16_t)(d->org_y + dev_scale(y, d->dpi_y, d->ten_in_y));
}

namespace {

// A page rectangle on the device. On a turned page the page's y runs along
// the device's x and its x up the device from the origin, so the rectangle's
// right edge is the device's top.
void device_rect(const PICDEVICE *d, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int16_t out[4]) {
    if (!d->rotated) {
        out[0] = pic_dev_x(d, x1);
        out[1] = pic_dev_y(d, y1);
        out[2] = pic_dev_x(d, x2);
        out[3] = pic_dev_y(d, y2);
        return;
    }
    // The result stays ordered from top to bottom because x2 supplies the top. With the origin at
    // y 3000 and 300 dpi, x from 1200 to 2400 becomes y from 2400 to 2700.
    out[0] = pic_dev_x(d, y1);
    out[2] = pic_dev_x(d, y2);
    out[1] = (int16_t)(d->org_y - dev_scale(x2, d->dpi_y, d->ten_in_y));
    out[3] = (int16_t)(d->org_y - dev_scale(x1, d->dpi_y, d->ten_in_y));
}

// A metafile on a printer that has no drawing context of its own: played
// into a bitmap of the visible part (clip, device corners) at the device's
// resolution, at most kMaxPixels (a coarser bitmap is scaled up), and
// printed as a picture. On a turned page the bitmap is played upright and
// turned into the device's direction: the page's x runs up the device.
// 1 when printed.
const int64_t kMaxPixels = 4000000;
// Differs from pure white by one step, so white areas of the picture do not match the key and are
// painted.
const COLORREF kMetafileGround = RGB(254, 254, 254);
int print_metafile_raster(int16_t ws, const char *name, const int16_t area[4], const int16_t clip[4],
                          bool turned) {
    // The corners may come in either order, so both rectangles are sorted while they are
    // intersected.
    int16_t cx1 = std::max(std::min(clip[0], clip[2]), std::min(area[0], area[2]));
    int16_t cy1 = std::max(std::min(clip[1], clip[3]), std::min(area[1], area[3]));
    int16_t cx2 = std::min(std::max(clip[0], clip[2]), std::max(area[0], area[2]));
    int16_t cy2 = std::min(std::max(clip[1], clip[3]), std::max(area[1], area[3]));
    if (cx2 < cx1 || cy2 < cy1)
        return 1; // nothing of it shows
    int64_t dw = (int64_t)cx2 - cx1 + 1, dh = (int64_t)cy2 - cy1 + 1;
    // Finds the smallest whole reduction that keeps to the limit; the +1 covers the rounding up
    // below. For 4800 by 3000 step 1 is too large, and step 2 gives 2401*1501 = 3603901, which
    // fits.
    int step = 1;
    while ((dw / step + 1) * (dh / step + 1) > kMaxPixels)
        step++;
    int64_t pw = turned ? dh : dw, ph = turned ? dw : dh; // the visible part as the page has it
    int bw = (int)((pw + step - 1) / step), bh = (int)((ph + step - 1) / step);
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = dc ? CreateCompatibleBitmap(screen, bw, bh) : nullptr;
    ReleaseDC(nullptr, screen);
    if (!bitmap) {
        if (dc)
            DeleteDC(dc);
        return 0;
    }
    HGDIOBJ old = SelectObject(dc, bitmap);
    // The ground is a key colour the printer leaves unpainted, so that
    // what lies under the picture (the frame's tint) shows through as on
    // the screen; a printer that cannot leave it prints it as near white.
    HBRUSH ground = CreateSolidBrush(kMetafileGround);
    RECT all{0, 0, bw, bh};
    FillRect(dc, &all, ground);
    DeleteObject(ground);
    // The whole picture's rectangle, in the bitmap's pixels.
    int16_t ax1 = std::min(area[0], area[2]), ay1 = std::min(area[1], area[3]);
    int16_t ax2 = std::max(area[0], area[2]), ay2 = std::max(area[1], area[3]);
    // Turned, bitmap x 0 is the device's lower edge cy2. With cy2 1000, a picture from y 200 to
    // 1200 and step 2, the left edge is -100 and the right edge 400.
    RECT r = turned ? RECT{(cy2 - ay2) / step, (ax1 - cx1) / step, (cy2 - ay1) / step, (ax2 - cx1) / step}
                    : RECT{(ax1 - cx1) / step, (ay1 - cy1) / step, (ax2 - cx1) / step, (ay2 - cy1) / step};
    HMETAFILE mf = pic_play_metafile(dc, nullptr, name, &r);
    // GetDIBits requires that the bitmap is not selected into a device context, so the old object
    // goes back first.
    SelectObject(dc, old);
    int printed = 0;
    if (mf) {
        pic_delete_metafile(mf);
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = bw;
        info.bmiHeader.biHeight = bh;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 24;
        // DIB rows are padded to four bytes: 5 pixels are 15 bytes of data in a row of 16. The
        // output rows have no padding.
        size_t stride = (((size_t)bw * 24 + 31) / 32) * 4;
        std::vector<uint8_t> dib(stride * (size_t)bh), rows((size_t)bw * 3 * (size_t)bh);
        if (GetDIBits(dc, bitmap, 0, (UINT)bh, dib.data(), &info, DIB_RGB_COLORS) == bh) {
            // Bottom-up BGR to top-down RGB, in the device's direction.
            int ow = turned ? bh : bw, oh = turned ? bw : bh;
            for (int y = 0; y < oh; y++) {
                uint8_t *out = rows.data() + (size_t)y * ow * 3;
                for (int x = 0; x < ow; x++) {
                    // Turned, the device's top row is the page's right edge, so with bw 100 row 0
                    // reads column 99 and row 99 reads column 0. The device's x then runs down the
                    // page.
                    int bx = turned ? bw - 1 - y : x, by = turned ? x : y;
                    const uint8_t *in = dib.data() + stride * (size_t)(bh - 1 - by) + 3 * (size_t)bx;
                    out[3 * x] = in[2];
                    out[3 * x + 1] = in[1];
                    out[3 * x + 2] = in[0];
                }
            }
            LMW_PSIMAGE image{ow, oh, 8, 3, 0, ow * 3, rows.data()};
            // Red goes into the high byte here, whereas a COLORREF keeps it in the low byte, so
            // the key is rebuilt from its components.
            image.key_rgb = (GetRValue(kMetafileGround) << 16) | (GetGValue(kMetafileGround) << 8) |
                            GetBValue(kMetafileGround);
            // The full device rectangle is passed even when step is above 1, which is what scales
            // a coarser bitmap back up.
            int16_t rect[4] = {cx1, cy1, cx2, cy2};
            printed = lmw_ps_image(ws, rect, &image);
        }
    }
    DeleteObject(bitmap);
    DeleteDC(dc);
    return printed;
}

} // namespace

// Memory takes precedence over the handle. The handle is not closed here, on success or failure,
// and remains the caller's. The header structure is copied from the third word on and must fit in
// the twelve words that remain of the fourteen read.
int gmf_open(GMFREADER *r, const uint8_t *mem, uint32_t mem_size, GEMMETA *header, int handle) {
    *r = GMFREADER{};
    r->mem = mem;
    r->mem_size = mem ? mem_size : 0;
    r->handle = mem ? -1 : handle;
    int16_t w[14];
    for (int i = 0; i < 14; ++i)
        if (!next_word(r, &w[i]))
            return 0;
    std::memcpy(header, w + 2, sizeof *header);
    // Records start after the header's own length.
    for (int i = 14; i < w[1]; ++i) {
        int16_t skip;
        if (!next_word(r, &skip))
            return 0;
    }
    return 1;
}

// Returns 0 at the end mark -1, at the end of the data or on a negative count, and 1 otherwise. A
// record too long for the arrays still returns 1, as opcode 0 with no data, so the caller's loop
// goes on.
int gmf_next_record(GMFREADER *r, GMFRECORD *rec) {
    int16_t op, npts, nint, sub;
    if (!next_word(r, &op) || op == -1)
        return 0;
    if (!next_word(r, &npts) || !next_word(r, &nint) || !next_word(r, &sub))
        return 0;
    if (npts < 0 || nint < 0)
        return 0;
    bool fits = npts <= kMaxPoints && nint <= kMaxInts;
    rec->opcode = op;
    rec->npts = fits ? npts : 0;
    rec->nint = fits ? nint : 0;
    rec->sub = sub;
    // Loops over the counts from the file, not the stored ones: an oversized record must be read
    // through to its end, or the next read would start inside its data.
    for (int i = 0; i < 2 * npts; ++i) {
        int16_t v;
        if (!next_word(r, &v))
            return 0;
        if (fits)
            rec->ptsin[i] = v;
    }
    for (int i = 0; i < nint; ++i) {
        int16_t v;
        if (!next_word(r, &v))
            return 0;
        if (fits)
            rec->intin[i] = v;
    }
    if (!fits) {
        rec->opcode = 0; // longer than the arrays: passed over
        return 1;
    }
    if (op == 11 && sub == 10) {
        // Justified text is read as plain text without its spacing flags.
        rec->opcode = 8;
        rec->npts = 1;
        rec->nint = (int16_t)std::max(0, nint - 2);
        // The two leading flag words are dropped by moving the codes down; the ranges overlap,
        // hence memmove. With opcode 8 such text is also collected inside text blocks.
        std::memmove(rec->intin, rec->intin + 2, sizeof(int16_t) * (size_t)rec->nint);
    }
    return 1;
}

int gmf_draw_picture(int16_t ws, const uint8_t *mem, uint32_t mem_size, PICRECT *pic, const PICDEVICE *dev,
                     PICSETTINGS *settings, const PICRECT *frame, uint8_t format, const char *name) {
    // Placement in page units: the crop offsets move the origin, an explicit
    // size replaces the rectangle's, the result is clipped to the frame.
    PICRECT place = *pic;
    int32_t pw = pic->x2 - pic->x1 + 1, ph = pic->y2 - pic->y1 + 1;
    int32_t w = settings->width, h = settings->height;
    // Without an explicit size the picture takes its rectangle's size, and this is written back
    // into the caller's settings.
    if (w <= 0 || h <= 0) {
        w = pw;
        h = ph;
        settings->width = (int16_t)pw;
        settings->height = (int16_t)ph;
    }
    // With x1 100, crop 20 and width 500 the placed picture runs from 80 to 579, both ends
    // included. The clip below uses the uncropped rectangle, so the 20 units to its left are
    // hidden.
    place.x1 = (int16_t)(pic->x1 - settings->crop_x);
    place.y1 = (int16_t)(pic->y1 - settings->crop_y);
    place.x2 = (int16_t)(place.x1 + w - 1);
    place.y2 = (int16_t)(place.y1 + h - 1);
    int16_t clip[4], area[4];
    device_rect(dev, std::max(frame->x1, pic->x1), std::max(frame->y1, pic->y1), std::min(frame->x2, pic->x2),
                std::min(frame->y2, pic->y2), clip);
    device_rect(dev, place.x1, place.y1, place.x2, place.y2, area);
    int16_t x1 = area[0], y1 = area[1], x2 = area[2], y2 = area[3];

    // Windows metafiles and EPS pictures with a preview are played as metafiles.
    char preview[DOS_MAXPATH] = "";
    if (format == 7 && name)
        pic_preview_name(name, preview);
    // The preview serves when the device does not take EPS itself or is of kind 1. Without a
    // preview file the code further down draws a crossed box there.
    if (format == 9 || (format == 7 && !(dev->takes_eps && dev->kind != 1) && file_exists(preview))) {
        HDC dc = lmw_workstation_dc(ws);
        if (!dc)
            return print_metafile_raster(ws, format == 9 ? name : preview, area, clip, dev->rotated != 0);
        if (pic_win_exts && ws == pic_win_exts_ws) {
            char file[DOS_MAXPATH];
            PICRECT ext{0, 0, 1000, 1000};
            snprintf(file, sizeof file, "%s", format == 9 ? name : preview);
            pic_open_metafile(file, &ext, 0);
            const int16_t extents[4] = {ext.x1, ext.y1, ext.x2, ext.y2};
            pic_win_exts(extents);
        }
        RECT r{x1, y1, x2, y2};
        // The saved state confines the clip to this picture; it is restored before the result is
        // tested, so a failed play leaves no clip behind either.
        int saved = SaveDC(dc);
        // Windows leaves the right and bottom edges out of a clip rectangle while these corners
        // are inclusive, hence the +1.
        IntersectClipRect(dc, clip[0], clip[1], clip[2] + 1, clip[3] + 1);
        HMETAFILE mf = pic_play_metafile(dc, nullptr, format == 9 ? name : preview, &r);
        RestoreDC(dc, saved);
        if (!mf)
            return 0;
        pic_delete_metafile(mf);
        return 1;
    }
    if (format == 7) {
        if (dev->takes_eps && dev->kind != 1) {
            int16_t xywh[4] = {x1, y1, (int16_t)(x2 - x1 + 1), (int16_t)(y2 - y1 + 1)};
            vdi_esc30(ws, xywh, 1, settings->keep_aspect ? 1 : 0, name);
        } else {
            crossed_box(ws, x1, y1, x2, y2);
        }
        return 1;
    }

    GMFREADER reader;
    GEMMETA head{};
    int handle = -1;
    if (!mem && (!name || dos_open(name, DOS_OPEN_READ, &handle) != DOSERR_NONE))
        return 0;
    int opened = gmf_open(&reader, mem, mem_size, &head, handle);
    Replay p;
    p.ws = ws;
    p.dev = dev;
    p.head = head;
    p.ext_x1 = head.ext[0];
    p.ext_y1 = head.ext[1];
    // Extents are inclusive, hence +1. The cap matters for a drawing from -32768 to 32767, whose
    // 65536 units are held to 32767.
    p.ext_w = std::min<int32_t>((int32_t)head.ext[2] - head.ext[0] + 1, 32767);
    p.ext_h = std::min<int32_t>((int32_t)head.ext[3] - head.ext[1] + 1, 32767);
    p.flip_y = head.coord_kind == 0;
    p.rotated = dev->rotated != 0;
    p.left = x1;
    p.top = y1;
    p.width = x2 - x1 + 1;
    p.height = y2 - y1 + 1;
    // An empty extent or picture draws nothing.
    bool drawable = opened && p.ext_w > 0 && p.ext_h > 0 && p.width > 0 && p.height > 0;
    if (drawable && settings->keep_aspect) {
        // Fitted with the drawing's aspect, centred in the area.
        int32_t ew = p.rotated ? p.ext_h : p.ext_w, eh = p.rotated ? p.ext_w : p.ext_h;
        // Tries the full width first. An area of 800 by 300 and a drawing of 1000 by 500 want a
        // height of 400, which is too much, so the height becomes 300 and the width 600, with 100
        // left free on either side.
        int32_t fw = p.width, fh = (int32_t)((int64_t)p.width * eh / ew);
        if (fh > p.height) {
            fh = p.height;
            fw = (int32_t)((int64_t)p.height * ew / eh);
        }
        p.left += (p.width - fw) / 2;
        p.top += (p.height - fh) / 2;
        p.width = std::max<int32_t>(fw, 1);
        p.height = std::max<int32_t>(fh, 1);
    }
    if (drawable) {
        // The text scale: the picture's height over the drawing's own height
        // (the header's page height, tenths of a millimetre).
        double pic_tenth_mm =
            (double)(p.rotated ? p.width : p.height) * 254.0 / (p.rotated ? dev->dpi_x : dev->dpi_y);
        // Uses the rectangle after the aspect fit, so text shrinks with the drawing. A height of
        // 600 pixels at 300 dpi is 508 tenths of a millimetre; against a page height of 1016 the
        // scale is 0.5. A header without a page height leaves text at its own size.
        p.text_scale = head.page_h > 0 ? pic_tenth_mm / head.page_h : 1.0;
        // Tell the library a replay starts: the answer array (a far pointer, not
        // carried here) and its size.
        if (pic_win_exts && ws == pic_win_exts_ws)
            pic_win_exts(nullptr);
        vdi_intin[0] = vdi_intin[1] = 0;
        vdi_intin[2] = 365;
        vdi_contrl[5] = 6;
        vdi_call(ws, -1, 0, 3);
        vs_clip(ws, 1, clip);
        GMFRECORD rec;
        while (gmf_next_record(&reader, &rec)) {
            // Called inside the loop so that a picture without records leaves the workstation's
            // attributes alone.
            start_attributes(p);
            replay(p, rec);
        }
        // Closes the replay announced before the loop, with the same call and its three words set
        // to zero.
        vdi_intin[0] = vdi_intin[1] = vdi_intin[2] = 0;
        vdi_contrl[5] = 6;
        vdi_call(ws, -1, 0, 3);
    }
    if (handle >= 0)
        dos_close(handle);
    // A header that cannot be read or an empty extent also ends here with 1, after the file has
    // been closed.
    return 1;
}
