// The screen and memory workstations: every VDI function drawn with Cairo
// into an image surface, text through FreeType with faces found by
// fontconfig. Coordinates are raster coordinates (origin top left, one unit a
// pixel, corners inclusive).
#include <cairo-ft.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "lmwinlib/charset.h"
#include "lmwinlib/vdi_ws.h"
#include "vdi_internal.h"

namespace {

const double kPi = 3.14159265358979323846;
const int kScreenDpi = 96;

// ---- Fill patterns: 16 rows of 16 bits, bit 15 the leftmost pixel ----

typedef uint16_t Pattern[16];

// Interior 2: styles 1 to 7 are grey levels of rising density, 8 is solid,
// 9 to 24 are pictorial patterns.
Pattern dither_patterns[24];
// Interior 3: hatches 1 to 12.
Pattern hatch_patterns[12];
bool patterns_built = false;

void build_patterns() {
    if (patterns_built)
        return;
    static const int bayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    for (int s = 0; s < 8; s++) {
        int level = s == 7 ? 16 : 2 * (s + 1);
        for (int y = 0; y < 16; y++) {
            uint16_t row = 0;
            for (int x = 0; x < 16; x++)
                if (bayer[y % 4][x % 4] < level)
                    row |= static_cast<uint16_t>(0x8000u >> x);
            dither_patterns[s][y] = row;
        }
    }
    for (int s = 8; s < 24; s++) {
        int k = s - 8;
        for (int y = 0; y < 16; y++) {
            uint16_t row = 0;
            for (int x = 0; x < 16; x++) {
                bool on;
                switch (k % 8) {
                case 0: // bricks
                    on = (y % 8 == 0) || ((y / 8) % 2 == 0 ? x == 0 : x == 8);
                    break;
                case 1: // diagonal bricks
                    on = ((x + y) % 8 == 0) || (y % 8 == 0 && x < 8);
                    break;
                case 2: // dashes
                    on = (y % 4 == 0) && ((x + (y / 4) * 4) % 8 < 5);
                    break;
                case 3: // checker board
                    on = ((x / 4) + (y / 4)) % 2 == 0;
                    break;
                case 4: // diamonds
                    on = std::abs(x % 8 - 4) + std::abs(y % 8 - 4) <= 3;
                    break;
                case 5: // weave
                    on = (y % 4 < 2) ? (x % 4 == 0) : (x % 4 == 2);
                    break;
                case 6: // herringbone
                    on = ((x / 4) % 2 == 0) ? ((x + y) % 4 == 0) : ((y - x + 16) % 4 == 0);
                    break;
                default: // balls
                    on = (x % 8 - 3) * (x % 8 - 3) + (y % 8 - 3) * (y % 8 - 3) <= 4 + k / 8 * 4;
                    break;
                }
                if (on)
                    row |= static_cast<uint16_t>(0x8000u >> x);
            }
            dither_patterns[s][y] = row;
        }
    }
    for (int s = 0; s < 12; s++) {
        int step = s < 6 ? 8 : 4;
        for (int y = 0; y < 16; y++) {
            uint16_t row = 0;
            for (int x = 0; x < 16; x++) {
                bool on;
                switch (s % 6) {
                case 0:
                    on = (x + y) % step == 0;
                    break;
                case 1:
                    on = (x - y + 16) % step == 0;
                    break;
                case 2:
                    on = (x + y) % step == 0 || (x - y + 16) % step == 0;
                    break;
                case 3:
                    on = x % step == 0;
                    break;
                case 4:
                    on = y % step == 0;
                    break;
                default:
                    on = x % step == 0 || y % step == 0;
                    break;
                }
                if (on)
                    row |= static_cast<uint16_t>(0x8000u >> x);
            }
            hatch_patterns[s][y] = row;
        }
    }
    patterns_built = true;
}

// ---- Colours ----

struct Palette {
    uint32_t rgb[256];
};

void default_palette(Palette *p) {
    static const uint32_t base[16] = {0xFFFFFF, 0x000000, 0xFF0000, 0x00FF00, 0x0000FF, 0x00FFFF,
                                      0xFFFF00, 0xFF00FF, 0xC0C0C0, 0x808080, 0x800000, 0x008000,
                                      0x000080, 0x008080, 0x808000, 0x800080};
    for (int i = 0; i < 256; i++) {
        if (i < 16) {
            p->rgb[i] = base[i];
        } else {
            uint32_t g = static_cast<uint32_t>((i - 16) * 255 / 239);
            p->rgb[i] = (g << 16) | (g << 8) | g;
        }
    }
}

// ---- A raster shared by a physical workstation and its virtual ones ----

struct Raster {
    cairo_surface_t *surface = nullptr;
    int width = 0, height = 0;
    Palette palette;
    int refs = 0;
};

Raster *screen_raster = nullptr;
int16_t screen_w = 1024, screen_h = 768;
int16_t screen_physical = 0;

Raster *raster_new(int w, int h) {
    Raster *r = new Raster;
    r->surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    r->width = w;
    r->height = h;
    default_palette(&r->palette);
    cairo_t *cr = cairo_create(r->surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_destroy(cr);
    return r;
}

void raster_release(Raster *r) {
    if (!r || --r->refs > 0)
        return;
    if (r == screen_raster)
        return; // the screen stays until it is forgotten
    cairo_surface_destroy(r->surface);
    delete r;
}

Raster *screen() {
    if (!screen_raster) {
        screen_raster = raster_new(screen_w, screen_h);
        screen_raster->refs = 0;
    }
    return screen_raster;
}

// ---- Workstation state ----

struct SaveBuffer {
    std::vector<uint32_t> pixels;
};

struct CairoWs {
    Raster *raster = nullptr;
    int16_t line_type = 1, line_width = 1, line_color = 1, line_begin = 0, line_end = 0;
    uint16_t line_udsty = 0xFFFF;
    int16_t fill_interior = 0, fill_style = 1, fill_color = 1, perimeter = 1;
    int16_t text_font = 1, text_color = 1, text_rotation = 0, text_effects = 0;
    int16_t text_halign = 0, text_valign = 0;
    double text_px = 13.0; // em size in pixels
    int16_t text_points = 10;
    int16_t write_mode = 1;
    bool clip_on = false;
    int16_t clip[4] = {0, 0, 0, 0};
    std::vector<SaveBuffer *> saves;
    int16_t pattern_x = 0, pattern_y = 0; // where the fill patterns start
};

CairoWs *state(LMW_WS *ws) {
    return static_cast<CairoWs *>(ws->state);
}

uint32_t color_of(CairoWs *s, int16_t index) {
    if (index < 0 || index > 255)
        index = 1;
    return s->raster->palette.rgb[index];
}

void set_rgb(cairo_t *cr, uint32_t rgb) {
    cairo_set_source_rgb(cr, ((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0);
}

cairo_t *begin(CairoWs *s) {
    cairo_t *cr = cairo_create(s->raster->surface);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    if (s->clip_on) {
        cairo_rectangle(cr, s->clip[0], s->clip[1], s->clip[2] - s->clip[0] + 1, s->clip[3] - s->clip[1] + 1);
        cairo_clip(cr);
    }
    return cr;
}

void end(cairo_t *cr) {
    cairo_destroy(cr);
}

cairo_pattern_t *pattern_mask(const uint16_t *bits, bool inverted) {
    cairo_surface_t *m = cairo_image_surface_create(CAIRO_FORMAT_A8, 16, 16);
    cairo_surface_flush(m);
    unsigned char *data = cairo_image_surface_get_data(m);
    int stride = cairo_image_surface_get_stride(m);
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 16; x++) {
            bool on = (bits[y] & (0x8000u >> x)) != 0;
            data[y * stride + x] = (on != inverted) ? 255 : 0;
        }
    cairo_surface_mark_dirty(m);
    cairo_pattern_t *p = cairo_pattern_create_for_surface(m);
    cairo_surface_destroy(m);
    cairo_pattern_set_extend(p, CAIRO_EXTEND_REPEAT);
    cairo_pattern_set_filter(p, CAIRO_FILTER_NEAREST);
    return p;
}

// The fill pattern in force, or null for a solid interior. Sets *hollow for
// an interior that draws nothing.
const uint16_t *fill_bits(CairoWs *s, bool *hollow) {
    build_patterns();
    *hollow = false;
    switch (s->fill_interior) {
    case 0:
        *hollow = true;
        return nullptr;
    case 2:
        if (s->fill_style >= 1 && s->fill_style <= 24 && s->fill_style != 8)
            return dither_patterns[s->fill_style - 1];
        return nullptr;
    case 3:
        if (s->fill_style >= 1 && s->fill_style <= 12)
            return hatch_patterns[s->fill_style - 1];
        return nullptr;
    default:
        return nullptr;
    }
}

// Paints the current clip (the shape) with a colour in the writing mode in
// force: 1 replace (pattern gaps in colour 0), 2 transparent, 3 XOR (the
// covered pixels are inverted), 4 reverse transparent (the pattern gaps are
// drawn).
void paint_shape(CairoWs *s, cairo_t *cr, uint32_t rgb, const uint16_t *bits) {
    switch (s->write_mode) {
    case 3:
        cairo_set_operator(cr, CAIRO_OPERATOR_DIFFERENCE);
        cairo_set_source_rgb(cr, 1, 1, 1);
        break;
    case 1:
        if (bits) {
            set_rgb(cr, s->raster->palette.rgb[0]);
            cairo_paint(cr);
        }
        set_rgb(cr, rgb);
        break;
    default:
        set_rgb(cr, rgb);
        break;
    }
    if (bits) {
        cairo_pattern_t *m = pattern_mask(bits, s->write_mode == 4);
        if (s->pattern_x || s->pattern_y) {
            cairo_matrix_t at;
            cairo_matrix_init_translate(&at, -s->pattern_x, -s->pattern_y);
            cairo_pattern_set_matrix(m, &at);
        }
        cairo_mask(cr, m);
        cairo_pattern_destroy(m);
    } else {
        cairo_paint(cr);
    }
}

// Sets the operator and source of an outline in colour rgb for the writing
// mode in force (XOR inverts the covered pixels).
void set_mode_source(CairoWs *s, cairo_t *cr, uint32_t rgb) {
    if (s->write_mode == 3) {
        cairo_set_operator(cr, CAIRO_OPERATOR_DIFFERENCE);
        cairo_set_source_rgb(cr, 1, 1, 1);
    } else {
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
        set_rgb(cr, rgb);
    }
}

// Fills the path set on cr with the fill attributes (and its outline in the
// fill colour when the perimeter is on and `perimeter` asks for it).
void fill_path(CairoWs *s, cairo_t *cr, bool perimeter) {
    bool hollow;
    const uint16_t *bits = fill_bits(s, &hollow);
    cairo_path_t *path = cairo_copy_path(cr);
    if (!hollow) {
        cairo_save(cr);
        cairo_clip(cr);
        paint_shape(s, cr, color_of(s, s->fill_color), bits);
        cairo_restore(cr);
    }
    cairo_new_path(cr);
    if (perimeter && s->perimeter) {
        cairo_append_path(cr, path);
        cairo_save(cr);
        cairo_set_line_width(cr, 1);
        cairo_set_dash(cr, nullptr, 0, 0);
        set_mode_source(s, cr, color_of(s, s->fill_color));
        cairo_stroke(cr);
        cairo_restore(cr);
    }
    cairo_path_destroy(path);
    cairo_new_path(cr);
}

void set_dash(CairoWs *s, cairo_t *cr) {
    static const uint16_t styles[7] = {0xFFFF, 0xFFF0, 0xC0C0, 0xFF18, 0xFF00, 0xF191, 0xFFFF};
    int type = s->line_type >= 1 && s->line_type <= 7 ? s->line_type : 1;
    uint16_t bits = type == 7 ? s->line_udsty : styles[type - 1];
    if (bits == 0xFFFF || bits == 0) {
        cairo_set_dash(cr, nullptr, 0, 0);
        return;
    }
    auto bit = [bits](int i) { return (bits & (0x8000u >> (i & 15))) != 0; };
    // Start the dash array at the first drawn bit after a gap.
    int first = 0;
    while (!(bit(first) && !bit(first - 1)))
        first++;
    double unit = s->line_width > 1 ? s->line_width : 1;
    double dashes[16];
    int n = 0;
    int run = 0;
    bool cur = true;
    for (int k = 0; k < 16; k++) {
        if (bit(first + k) == cur) {
            run++;
        } else {
            dashes[n++] = run * unit;
            run = 1;
            cur = !cur;
        }
    }
    dashes[n++] = run * unit;
    cairo_set_dash(cr, dashes, n, ((16 - first) % 16) * unit);
}

// Strokes the path set on cr with the line attributes.
void stroke_path(CairoWs *s, cairo_t *cr) {
    int w = s->line_width < 1 ? 1 : s->line_width;
    cairo_set_line_width(cr, w);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
    if (w == 1)
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_SQUARE);
    else
        cairo_set_line_cap(cr, (s->line_begin == 2 || s->line_end == 2) ? CAIRO_LINE_CAP_ROUND
                                                                        : CAIRO_LINE_CAP_BUTT);
    set_dash(s, cr);
    cairo_save(cr);
    set_mode_source(s, cr, color_of(s, s->line_color));
    cairo_stroke(cr);
    cairo_restore(cr);
    cairo_new_path(cr);
}

void arrow_head(CairoWs *s, cairo_t *cr, double x0, double y0, double x1, double y1) {
    double dx = x1 - x0, dy = y1 - y0;
    double len = std::sqrt(dx * dx + dy * dy);
    if (len < 1e-9)
        return;
    double w = s->line_width < 1 ? 1 : s->line_width;
    double size = 4 * w + 4;
    double ux = dx / len, uy = dy / len;
    cairo_move_to(cr, x1, y1);
    cairo_line_to(cr, x1 - ux * size - uy * size / 2, y1 - uy * size + ux * size / 2);
    cairo_line_to(cr, x1 - ux * size + uy * size / 2, y1 - uy * size - ux * size / 2);
    cairo_close_path(cr);
    cairo_save(cr);
    set_mode_source(s, cr, color_of(s, s->line_color));
    cairo_fill(cr);
    cairo_restore(cr);
}

// ---- Fonts ----

std::map<int16_t, std::string> &font_map() {
    static std::map<int16_t, std::string> m = {
        {1, "Nimbus Mono PS"}, {2, "Nimbus Sans"},
        {3, "Nimbus Mono PS"}, {4, "Nimbus Sans Narrow"},
        {5, "URW Bookman"},    {6, "URW Gothic"},
        {7, "C059"},           {8, "P052"},
        {9, "Z003"},           {14, "Nimbus Roman"},
        {15, "Nimbus Roman"},  {16, "Standard Symbols PS"},
        {17, "D050000L"},      {128, "Standard Symbols PS"}, // 128: the symbol face of equations
    };
    return m;
}

// Kept on the heap so that it outlives static destruction: the exit
// handler below empties it.
std::map<std::string, cairo_font_face_t *> &face_cache() {
    static auto *m = new std::map<std::string, cairo_font_face_t *>;
    return *m;
}

// The face asked for last; forgotten when the map of faces changes.
struct LastFace {
    int16_t font = -1;
    bool bold = false, italic = false;
    cairo_font_face_t *face = nullptr;
} last_face;

void glyphs_forget();

// At exit the faces are given back and fontconfig's configuration freed,
// so that a leak checker sees only what the program itself kept.
void fonts_at_exit() {
    glyphs_forget();
    last_face = LastFace{};
    auto &cache = face_cache();
    for (auto &f : cache)
        cairo_font_face_destroy(f.second);
    cache.clear();
    FcFini();
}

cairo_font_face_t *find_face(int16_t font, bool bold, bool italic) {
    auto it = font_map().find(font);
    std::string family = it != font_map().end() ? it->second : "Nimbus Sans";
    std::string key = family + (bold ? ":b" : ":") + (italic ? "i" : "");
    auto &cache = face_cache();
    auto c = cache.find(key);
    if (c != cache.end())
        return c->second;
    FcPattern *pat = FcPatternCreate();
    FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8 *>(family.c_str()));
    FcPatternAddInteger(pat, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pat, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcConfigSubstitute(nullptr, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult result;
    FcPattern *match = FcFontMatch(nullptr, pat, &result);
    FcPatternDestroy(pat);
    cairo_font_face_t *face = nullptr;
    if (match) {
        face = cairo_ft_font_face_create_for_pattern(match);
        FcPatternDestroy(match);
    }
    if (!face || cairo_font_face_status(face) != CAIRO_STATUS_SUCCESS)
        face = cairo_toy_font_face_create("sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cache[key] = face;
    return face;
}

cairo_font_face_t *face_for(int16_t font, bool bold, bool italic) {
    static bool exit_hook = false;
    if (!exit_hook) {
        exit_hook = true;
        atexit(fonts_at_exit);
    }
    LastFace &l = last_face;
    if (l.face && l.font == font && l.bold == bold && l.italic == italic)
        return l.face;
    cairo_font_face_t *face = find_face(font, bold, italic);
    l = LastFace{font, bold, italic, face};
    return face;
}

// ---- Characters kept as pixel spans ----
//
// Without antialiasing a pixel is inked when its centre lies inside the
// outline, so a character whose origin stands on a whole pixel inks the same
// pixels, moved, wherever it stands. Upright text in the transparent writing
// mode is therefore set from the spans of each character, found once per
// face and size by filling its outline, instead of building and filling the
// outlines of every character each time it is drawn.

struct GlyphSpan {
    int16_t dy, x0, x1; // a row from the baseline; inked from x0 up to x1 (excluded)
};

struct Glyph {
    bool ready = false;
    bool outline = false, large = false;
    double extent[4] = {}; // the outline's extent from the origin: x1, y1, x2, y2
    std::vector<GlyphSpan> spans;
    int16_t ink[4] = {0, 0, -1, -1}; // the pixels the spans ink: x1, y1, x2, y2 (included)
    // The spans as places from the origin on a raster of one row length (in
    // pixels), found again when the length changes.
    struct Place {
        int32_t at;
        int32_t count;
    };
    std::vector<Place> places;
    int places_stride = 0;
};

// A character cut by a clip: the code and the clip's sides from its origin
// (kUncut where a side does not cut the outline).
constexpr int16_t kUncut = INT16_MIN;
using CutKey = std::array<int16_t, 5>;
constexpr size_t kCutsMax = 1024;

struct GlyphSet {
    cairo_font_face_t *face = nullptr;
    double px = 0;
    bool symbol = false;
    bool sized = false;
    int16_t sizes[4] = {}; // the character and cell sizes of text_sizes
    Glyph glyphs[256];
    std::map<CutKey, Glyph> cuts; // characters as clips cut them
};

// Faces at sizes, the last used first; a few dozen at most.
constexpr size_t kGlyphSetsMax = 48;
bool direct_pixels = true;

std::vector<GlyphSet *> &glyph_sets() {
    static auto *v = new std::vector<GlyphSet *>;
    return *v;
}

void glyphs_forget() {
    for (GlyphSet *g : glyph_sets())
        delete g;
    glyph_sets().clear();
}

GlyphSet *glyph_set(const CairoWs *s) {
    cairo_font_face_t *face = face_for(s->text_font, s->text_effects & 1, s->text_effects & 4);
    bool symbol = s->text_font == LMW_SYMBOL_FACE;
    auto &v = glyph_sets();
    for (size_t i = 0; i < v.size(); i++) {
        GlyphSet *g = v[i];
        if (g->face == face && g->px == s->text_px && g->symbol == symbol) {
            if (i)
                std::rotate(v.begin(), v.begin() + static_cast<long>(i),
                            v.begin() + static_cast<long>(i) + 1);
            return g;
        }
    }
    if (v.size() >= kGlyphSetsMax) {
        delete v.back();
        v.pop_back();
    }
    GlyphSet *g = new GlyphSet;
    g->face = face;
    g->px = s->text_px;
    g->symbol = symbol;
    v.insert(v.begin(), g);
    return g;
}

void set_font(CairoWs *s, cairo_t *cr, bool antialias) {
    cairo_set_font_face(cr, face_for(s->text_font, s->text_effects & 1, s->text_effects & 4));
    cairo_set_font_size(cr, s->text_px);
    cairo_font_options_t *fo = cairo_font_options_create();
    cairo_font_options_set_antialias(fo, antialias ? CAIRO_ANTIALIAS_GRAY : CAIRO_ANTIALIAS_NONE);
    cairo_font_options_set_hint_metrics(fo, CAIRO_HINT_METRICS_ON);
    cairo_set_font_options(cr, fo);
    cairo_font_options_destroy(fo);
}

// Character and cell sizes for the text size in force: the answer of the
// height and point calls.
void text_sizes(CairoWs *s, int16_t out[4]) {
    GlyphSet *set = direct_pixels ? glyph_set(s) : nullptr;
    if (set && set->sized) {
        std::copy(set->sizes, set->sizes + 4, out);
        return;
    }
    cairo_t *cr = cairo_create(s->raster->surface);
    set_font(s, cr, true);
    cairo_font_extents_t fe;
    cairo_font_extents(cr, &fe);
    cairo_text_extents_t te;
    cairo_text_extents(cr, "W", &te);
    cairo_destroy(cr);
    out[0] = static_cast<int16_t>(std::lround(te.x_advance));
    out[1] = static_cast<int16_t>(std::lround(fe.ascent));
    out[2] = static_cast<int16_t>(std::lround(fe.max_x_advance > 0 ? fe.max_x_advance : te.x_advance));
    out[3] = static_cast<int16_t>(std::lround(fe.ascent + fe.descent));
    if (set) {
        std::copy(out, out + 4, set->sizes);
        set->sized = true;
    }
}

// UTF-8 of one code in the text font in force: the equations' symbol face
// takes its own set, every other face the program's character set.
int code_utf8(const CairoWs *s, int16_t code, char *buf) {
    if (s->text_font == LMW_SYMBOL_FACE)
        return lmw_symbol_to_utf8(static_cast<uint8_t>(code), buf);
    return lmw_cs_prog_to_utf8(static_cast<uint8_t>(code), buf);
}

std::string utf8_of(const CairoWs *s, const int16_t *codes, int n) {
    std::string out;
    char buf[4];
    for (int i = 0; i < n; i++) {
        int len = code_utf8(s, codes[i], buf);
        out.append(buf, len);
    }
    return out;
}

// The spans of one character: its outline filled as the drawing below
// fills it, at a whole-pixel origin inside a mask of its own; with `cut`,
// inside the clip whose sides (x1, y1, x2, y2, inclusive, from the origin)
// cut it, the others lying far off as they do on the screen.
void render_glyph(CairoWs *s, uint8_t code, Glyph *g, const int16_t *cut = nullptr) {
    g->ready = true;
    g->spans.clear();
    g->places.clear();
    g->places_stride = 0;
    char buf[5];
    int len = code_utf8(s, code, buf);
    buf[len] = 0;
    cairo_surface_t *probe = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
    cairo_t *cr = cairo_create(probe);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    set_font(s, cr, true);
    cairo_move_to(cr, 0, 0);
    cairo_text_path(cr, buf);
    double x1, y1, x2, y2;
    cairo_path_extents(cr, &x1, &y1, &x2, &y2);
    cairo_destroy(cr);
    cairo_surface_destroy(probe);
    if (!(x2 > x1) || !(y2 > y1))
        return; // no outline (a space)
    g->outline = true;
    g->extent[0] = x1;
    g->extent[1] = y1;
    g->extent[2] = x2;
    g->extent[3] = y2;
    if (x2 - x1 > 2000 || y2 - y1 > 2000) {
        g->large = true; // drawn from its outline each time
        return;
    }
    int left = static_cast<int>(std::floor(x1)) - 1, top = static_cast<int>(std::floor(y1)) - 1;
    int w = static_cast<int>(std::ceil(x2)) + 2 - left, h = static_cast<int>(std::ceil(y2)) + 2 - top;
    // Filled on a raster of the screen's kind, black on white, as the
    // screen's own drawing fills it.
    cairo_surface_t *mask = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    cr = cairo_create(mask);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    if (cut) {
        const int far = 30000;
        int c0 = cut[0] == kUncut ? -far : cut[0] - left, c1 = cut[1] == kUncut ? -far : cut[1] - top;
        int c2 = cut[2] == kUncut ? far : cut[2] - left, c3 = cut[3] == kUncut ? far : cut[3] - top;
        cairo_rectangle(cr, c0, c1, c2 - c0 + 1, c3 - c1 + 1);
        cairo_clip(cr);
    }
    set_font(s, cr, true);
    cairo_translate(cr, -left, -top);
    cairo_move_to(cr, 0, 0);
    cairo_text_path(cr, buf);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_fill(cr);
    cairo_destroy(cr);
    cairo_surface_flush(mask);
    const unsigned char *d = cairo_image_surface_get_data(mask);
    int stride = cairo_image_surface_get_stride(mask);
    for (int y = 0; y < h; y++) {
        const uint32_t *row = reinterpret_cast<const uint32_t *>(d + y * stride);
        auto inked = [&](int x) { return (row[x] & 0xFFFFFF) != 0xFFFFFF; };
        for (int x = 0; x < w;) {
            if (!inked(x)) {
                x++;
                continue;
            }
            int from = x;
            while (x < w && inked(x))
                x++;
            GlyphSpan sp{static_cast<int16_t>(y + top), static_cast<int16_t>(from + left),
                         static_cast<int16_t>(x + left)};
            if (g->spans.empty()) {
                g->ink[0] = sp.x0;
                g->ink[1] = g->ink[3] = sp.dy;
                g->ink[2] = static_cast<int16_t>(sp.x1 - 1);
            }
            g->ink[0] = std::min(g->ink[0], sp.x0);
            g->ink[2] = std::max(g->ink[2], static_cast<int16_t>(sp.x1 - 1));
            g->ink[3] = sp.dy;
            g->spans.push_back(sp);
        }
    }
    cairo_surface_destroy(mask);
}

bool whole(double v) {
    return v == std::floor(v) && v > -30000 && v < 30000;
}

// Draws characters from their spans when the text allows it (one
// character, or characters each at its own whole-pixel advance; upright,
// transparent, neither underlined nor outlined, the origin on a whole
// pixel); false when they must be drawn from their outlines. Each character
// inks the pixels it inks alone: where the outlines of neighbours overlap,
// one fill of them all might ink a pixel along the overlap that neither
// inks by itself, so a run set from spans can differ there from its outline.
void draw_text(CairoWs *s, double x, double y, const int16_t *codes, int n, const double *advances);

bool draw_text_spans(CairoWs *s, double x, double y, const int16_t *codes, int n, const double *advances) {
    if (!direct_pixels || s->write_mode != 2 || s->text_rotation != 0 || (s->text_effects & (8 | 16)) ||
        s->text_halign != 0 || s->text_valign != 0 || (n != 1 && !advances) || !whole(x) || !whole(y))
        return false;
    if (advances)
        for (int i = 0; i < n; i++)
            if (!whole(advances[i]))
                return false;
    if (cairo_image_surface_get_format(s->raster->surface) != CAIRO_FORMAT_RGB24)
        return false;
    GlyphSet *set = glyph_set(s);
    for (int i = 0; i < n; i++) {
        Glyph &g = set->glyphs[static_cast<uint8_t>(codes[i])];
        if (!g.ready)
            render_glyph(s, static_cast<uint8_t>(codes[i]), &g);
        if (n == 1 && g.outline && g.large)
            return false;
    }
    uint32_t rgb = color_of(s, s->text_color);
    if (s->text_effects & 2) { // light: half way to the background
        uint32_t bg = s->raster->palette.rgb[0];
        uint32_t mix = 0;
        for (int sh = 0; sh <= 16; sh += 8)
            mix |= ((((rgb >> sh) & 0xFF) + ((bg >> sh) & 0xFF)) / 2) << sh;
        rgb = mix;
    }
    const uint32_t ink = 0xFF000000u | rgb;
    cairo_surface_t *surface = s->raster->surface;
    int W = cairo_image_surface_get_width(surface), H = cairo_image_surface_get_height(surface);
    int cx0 = 0, cy0 = 0, cx1 = W - 1, cy1 = H - 1;
    if (s->clip_on) {
        cx0 = std::max<int>(cx0, s->clip[0]);
        cy0 = std::max<int>(cy0, s->clip[1]);
        cx1 = std::min<int>(cx1, s->clip[2]);
        cy1 = std::min<int>(cy1, s->clip[3]);
    }
    if (cx0 > cx1 || cy0 > cy1)
        return true;
    // A large character, or one cut by the raster's edge (not by the clip
    // alone), is filled from its outline by itself, after the others.
    Glyph *kept[64];
    std::vector<Glyph *> more(n > 64 ? static_cast<size_t>(n) : 0, nullptr);
    Glyph **shown = n > 64 ? more.data() : kept;
    uint8_t alone_kept[64];
    std::vector<uint8_t> alone_more(n > 64 ? static_cast<size_t>(n) : 0, 0);
    uint8_t *alone = n > 64 ? alone_more.data() : alone_kept;
    bool any_alone = false;
    if (set->cuts.size() + static_cast<size_t>(n) > kCutsMax)
        set->cuts.clear(); // room for every cut this run may add
    // The origins on whole pixels (the advances are whole).
    const int oy = static_cast<int>(y);
    int ox = static_cast<int>(x);
    for (int i = 0; i < n; ox += advances ? static_cast<int>(advances[i]) : 0, i++) {
        shown[i] = nullptr;
        alone[i] = 0;
        uint8_t code = static_cast<uint8_t>(codes[i]);
        Glyph &g = set->glyphs[code];
        if (!g.outline)
            continue; // nothing to ink (a space)
        // The outline against the clip's pixel edges: wholly outside it inks
        // nothing. A clip that cuts it inks other pixels along the cut than
        // the whole outline has there: the character is kept as that clip
        // cuts it.
        double bx0 = ox + g.extent[0], by0 = oy + g.extent[1], bx1 = ox + g.extent[2], by1 = oy + g.extent[3];
        if (bx1 <= cx0 || bx0 >= cx1 + 1 || by1 <= cy0 || by0 >= cy1 + 1)
            continue;
        if (g.large) {
            alone[i] = 1;
            any_alone = true;
            continue;
        }
        if (bx0 < cx0 || bx1 > cx1 + 1 || by0 < cy0 || by1 > cy1 + 1) {
            if (bx0 < 0 || bx1 > W || by0 < 0 || by1 > H) {
                if (n == 1)
                    return false;
                alone[i] = 1;
                any_alone = true;
                continue;
            }
            // Cut by the clip alone (its sides that cut lie inside the raster).
            CutKey key = {static_cast<int16_t>(code), bx0 < cx0 ? static_cast<int16_t>(cx0 - ox) : kUncut,
                          by0 < cy0 ? static_cast<int16_t>(cy0 - oy) : kUncut,
                          bx1 > cx1 + 1 ? static_cast<int16_t>(cx1 - ox) : kUncut,
                          by1 > cy1 + 1 ? static_cast<int16_t>(cy1 - oy) : kUncut};
            auto it = set->cuts.find(key);
            if (it == set->cuts.end()) {
                it = set->cuts.emplace(key, Glyph{}).first;
                render_glyph(s, code, &it->second, key.data() + 1);
            }
            shown[i] = &it->second;
        } else {
            shown[i] = &g;
        }
    }
    cairo_surface_flush(surface);
    unsigned char *data = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    int dx0 = cx1 + 1, dy0 = cy1 + 1, dx1 = cx0 - 1, dy1 = cy0 - 1; // what was inked
    ox = static_cast<int>(x);
    for (int i = 0; i < n; ox += advances ? static_cast<int>(advances[i]) : 0, i++) {
        Glyph *g = shown[i];
        if (!g)
            continue;
        if (g->spans.empty())
            continue;
        if (g->places_stride != stride / 4) {
            g->places.clear();
            for (const GlyphSpan &sp : g->spans)
                g->places.push_back(Glyph::Place{sp.dy * (stride / 4) + sp.x0, sp.x1 - sp.x0});
            g->places_stride = stride / 4;
        }
        uint32_t *pixels = reinterpret_cast<uint32_t *>(data);
        const ptrdiff_t origin = static_cast<ptrdiff_t>(oy) * (stride / 4) + ox;
        for (const Glyph::Place &pl : g->places) {
            uint32_t *p = pixels + (origin + pl.at);
            for (int32_t k = 0; k < pl.count; k++)
                p[k] = ink;
        }
        dx0 = std::min(dx0, ox + g->ink[0]);
        dx1 = std::max(dx1, ox + g->ink[2]);
        dy0 = std::min(dy0, oy + g->ink[1]);
        dy1 = std::max(dy1, oy + g->ink[3]);
    }
    if (dx0 <= dx1)
        cairo_surface_mark_dirty_rectangle(surface, dx0, dy0, dx1 - dx0 + 1, dy1 - dy0 + 1);
    if (any_alone) {
        ox = static_cast<int>(x);
        for (int i = 0; i < n; ox += advances ? static_cast<int>(advances[i]) : 0, i++)
            if (alone[i])
                draw_text(s, ox, y, codes + i, 1, nullptr);
    }
    return true;
}

// Draws characters at (x, y), each at its own advance along the baseline
// when `advances` is given (in pixels), else as one run; the alignment,
// rotation, colour, effects and writing mode in force apply.
void draw_text(CairoWs *s, double x, double y, const int16_t *codes, int n, const double *advances) {
    if (n <= 0)
        return;
    if (draw_text_spans(s, x, y, codes, n, advances))
        return;
    cairo_t *cr = begin(s);
    bool xor_mode = s->write_mode == 3;
    set_font(s, cr, !xor_mode);
    std::string all = utf8_of(s, codes, n);
    // The run's width and the face's extents, where the drawing needs them.
    const bool underlined = s->text_effects & 8;
    const bool need_width = s->write_mode == 1 || underlined || s->text_halign == 1 || s->text_halign == 2;
    const bool need_face = s->write_mode == 1 || underlined || s->text_valign >= 3;
    double width = 0;
    if (advances) {
        for (int i = 0; i < n; i++)
            width += advances[i];
    } else if (need_width) {
        cairo_text_extents_t te;
        cairo_text_extents(cr, all.c_str(), &te);
        width = te.x_advance;
    }
    cairo_font_extents_t fe{};
    if (need_face)
        cairo_font_extents(cr, &fe);
    double dx = s->text_halign == 1 ? -width / 2 : (s->text_halign == 2 ? -width : 0);
    double dy = 0;
    switch (s->text_valign) {
    case 1: {
        cairo_text_extents_t xe;
        cairo_text_extents(cr, "x", &xe);
        dy = -xe.y_bearing / 2;
        break;
    }
    case 2: {
        cairo_text_extents_t he;
        cairo_text_extents(cr, "H", &he);
        dy = -he.y_bearing;
        break;
    }
    case 3:
    case 4:
        dy = -fe.descent;
        break;
    case 5:
        dy = fe.ascent;
        break;
    default:
        break;
    }
    cairo_translate(cr, x, y);
    cairo_rotate(cr, -s->text_rotation * kPi / 1800.0);
    if (s->write_mode == 1) {
        cairo_rectangle(cr, dx, dy - fe.ascent, width, fe.ascent + fe.descent);
        cairo_save(cr);
        cairo_clip(cr);
        set_rgb(cr, s->raster->palette.rgb[0]);
        cairo_paint(cr);
        cairo_restore(cr);
        cairo_new_path(cr);
    }
    if (advances) {
        double pos = dx;
        char buf[5];
        for (int i = 0; i < n; i++) {
            int len = code_utf8(s, codes[i], buf);
            buf[len] = 0;
            cairo_move_to(cr, pos, dy);
            cairo_text_path(cr, buf);
            pos += advances[i];
        }
    } else {
        cairo_move_to(cr, dx, dy);
        cairo_text_path(cr, all.c_str());
    }
    uint32_t rgb = color_of(s, s->text_color);
    if (s->text_effects & 2) { // light: half way to the background
        uint32_t bg = s->raster->palette.rgb[0];
        uint32_t mix = 0;
        for (int sh = 0; sh <= 16; sh += 8)
            mix |= ((((rgb >> sh) & 0xFF) + ((bg >> sh) & 0xFF)) / 2) << sh;
        rgb = mix;
    }
    if (s->text_effects & 8) { // underlined
        double uy = dy + std::max(1.0, fe.descent / 2);
        cairo_rectangle(cr, dx, uy, width, std::max(1.0, std::round(s->text_px / 14)));
    }
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    set_mode_source(s, cr, rgb);
    if (s->text_effects & 16) { // outlined
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
    } else {
        cairo_fill(cr);
    }
    end(cr);
}

// ---- Rasters of raster copies ----

struct View {
    uint32_t *pixels = nullptr; // 32-bit raster (screen, save buffers)
    int stride = 0;             // in pixels
    uint16_t *words = nullptr;  // one-plane raster
    bool standard = false;      // words in the standard (big-endian) order
    int wdwidth = 0;
    int w = 0, h = 0;
};

bool view_of(CairoWs *s, const MFDB *m, View *v) {
    if (!m || !m->fd_addr) {
        cairo_surface_flush(s->raster->surface);
        v->pixels = reinterpret_cast<uint32_t *>(cairo_image_surface_get_data(s->raster->surface));
        v->stride = cairo_image_surface_get_stride(s->raster->surface) / 4;
        v->w = s->raster->width;
        v->h = s->raster->height;
        return v->pixels != nullptr;
    }
    if (m->fd_w <= 0 || m->fd_h <= 0 || m->fd_wdwidth <= 0)
        return false;
    v->w = m->fd_w;
    v->h = m->fd_h;
    if (m->fd_nplanes == 1) {
        if (m->fd_wdwidth * 16 < m->fd_w)
            return false;
        v->words = static_cast<uint16_t *>(m->fd_addr);
        v->wdwidth = m->fd_wdwidth;
        v->standard = m->fd_stand != 0;
        return true;
    }
    if (m->fd_nplanes == 32) {
        if (m->fd_wdwidth < m->fd_w * 2)
            return false;
        v->pixels = static_cast<uint32_t *>(m->fd_addr);
        v->stride = m->fd_wdwidth / 2;
        return true;
    }
    return false;
}

// Ink of a pixel: the bits that are set where it is dark (1 = black for a
// one-plane raster), so that the logic operations read as on paper.
uint32_t ink_get(const View &v, int x, int y) {
    if (v.pixels)
        return ~v.pixels[y * v.stride + x] & 0xFFFFFF;
    uint16_t w = v.words[y * v.wdwidth + x / 16];
    if (v.standard)
        w = static_cast<uint16_t>((w >> 8) | (w << 8));
    return (w & (0x8000u >> (x % 16))) ? 0xFFFFFF : 0;
}

void ink_put(View &v, int x, int y, uint32_t ink) {
    if (v.pixels) {
        v.pixels[y * v.stride + x] = ~ink & 0xFFFFFF;
        return;
    }
    uint16_t &w = v.words[y * v.wdwidth + x / 16];
    uint16_t val = v.standard ? static_cast<uint16_t>((w >> 8) | (w << 8)) : w;
    // A pixel of a one-plane raster is black when most of its ink is set.
    bool on = ((ink & 0xFF) + ((ink >> 8) & 0xFF) + ((ink >> 16) & 0xFF)) >= 384;
    uint16_t bit = static_cast<uint16_t>(0x8000u >> (x % 16));
    val = on ? static_cast<uint16_t>(val | bit) : static_cast<uint16_t>(val & ~bit);
    w = v.standard ? static_cast<uint16_t>((val >> 8) | (val << 8)) : val;
}

uint32_t logic_op(int mode, uint32_t src, uint32_t dst) {
    uint32_t r;
    switch (mode & 15) {
    case 0:
        r = 0;
        break;
    case 1:
        r = src & dst;
        break;
    case 2:
        r = src & ~dst;
        break;
    case 3:
        r = src;
        break;
    case 4:
        r = ~src & dst;
        break;
    case 5:
        r = dst;
        break;
    case 6:
        r = src ^ dst;
        break;
    case 7:
        r = src | dst;
        break;
    case 8:
        r = ~(src | dst);
        break;
    case 9:
        r = ~(src ^ dst);
        break;
    case 10:
        r = ~dst;
        break;
    case 11:
        r = src | ~dst;
        break;
    case 12:
        r = ~src;
        break;
    case 13:
        r = ~src | dst;
        break;
    case 14:
        r = ~(src & dst);
        break;
    default:
        r = 0xFFFFFF;
        break;
    }
    return r & 0xFFFFFF;
}

void copy_raster(CairoWs *s, VDIPB *pb) {
    const MFDB *src = static_cast<const MFDB *>(pb->contrl_addr[0]);
    const MFDB *dst = static_cast<const MFDB *>(pb->contrl_addr[1]);
    View vs, vd;
    if (!view_of(s, src, &vs) || !view_of(s, dst, &vd))
        return;
    const int16_t *p = pb->ptsin;
    int sx1 = std::min(p[0], p[2]), sy1 = std::min(p[1], p[3]);
    int sx2 = std::max(p[0], p[2]), sy2 = std::max(p[1], p[3]);
    int dx1 = std::min(p[4], p[6]);
    // Only the part of the source rectangle that lies on the source raster
    // is copied; the destination moves with it.
    int dy1 = std::min(p[5], p[7]);
    if (sx1 < 0) {
        dx1 -= sx1;
        sx1 = 0;
    }
    if (sy1 < 0) {
        dy1 -= sy1;
        sy1 = 0;
    }
    sx2 = std::min(sx2, vs.w - 1);
    sy2 = std::min(sy2, vs.h - 1);
    if (sx2 < sx1 || sy2 < sy1)
        return;
    int w = sx2 - sx1 + 1, h = sy2 - sy1 + 1;
    int mode = pb->intin[0];
    bool dst_screen = !dst || !dst->fd_addr;
    // Copy through a buffer so that overlapping areas of one raster work.
    std::vector<uint32_t> buf(static_cast<size_t>(w) * h, 0);
    std::vector<char> valid(static_cast<size_t>(w) * h, 0);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            int xs = sx1 + x, ys = sy1 + y;
            if (xs < 0 || ys < 0 || xs >= vs.w || ys >= vs.h)
                continue;
            buf[y * w + x] = ink_get(vs, xs, ys);
            valid[y * w + x] = 1;
        }
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            int xd = dx1 + x, yd = dy1 + y;
            if (!valid[y * w + x] || xd < 0 || yd < 0 || xd >= vd.w || yd >= vd.h)
                continue;
            if (dst_screen && s->clip_on &&
                (xd < s->clip[0] || xd > s->clip[2] || yd < s->clip[1] || yd > s->clip[3]))
                continue;
            ink_put(vd, xd, yd, logic_op(mode, buf[y * w + x], ink_get(vd, xd, yd)));
        }
    if (dst_screen)
        cairo_surface_mark_dirty(s->raster->surface);
}

void transform_raster(VDIPB *pb) {
    const MFDB *src = static_cast<const MFDB *>(pb->contrl_addr[0]);
    MFDB *dst = static_cast<MFDB *>(pb->contrl_addr[1]);
    if (!src || !dst || !src->fd_addr || !dst->fd_addr || src->fd_wdwidth <= 0 || src->fd_h <= 0)
        return;
    size_t words = static_cast<size_t>(src->fd_wdwidth) * src->fd_h *
                   (src->fd_nplanes == 32 ? 1 : (src->fd_nplanes > 0 ? src->fd_nplanes : 1));
    // Byte by byte: a raster may lie at any address (the bitmaps of loaded
    // object trees sit wherever the trees put them), and in its own place.
    const uint8_t *in = static_cast<const uint8_t *>(src->fd_addr);
    uint8_t *out = static_cast<uint8_t *>(dst->fd_addr);
    if (src->fd_nplanes == 32) {
        std::memmove(out, in, words * 2);
    } else {
        for (size_t i = 0; i < words; i++) {
            uint8_t lo = in[2 * i], hi = in[2 * i + 1];
            out[2 * i] = hi;
            out[2 * i + 1] = lo;
        }
    }
    dst->fd_stand = src->fd_stand ? 0 : 1;
}

// ---- The calls ----

void answer1(VDIPB *pb, int16_t v) {
    pb->intout[0] = v;
    pb->contrl[4] = 1;
}

void answer_sizes(CairoWs *s, VDIPB *pb) {
    int16_t out[4];
    text_sizes(s, out);
    for (int i = 0; i < 4; i++)
        pb->ptsout[i] = out[i];
    pb->contrl[2] = 2;
}

// Em size for a character height (baseline to the top of the cell).
double em_for_height(CairoWs *s, int16_t h) {
    double saved = s->text_px;
    s->text_px = 100;
    int16_t out[4];
    text_sizes(s, out);
    s->text_px = saved;
    double ascent = out[1] > 0 ? out[1] / 100.0 : 0.9;
    return h / ascent;
}

int16_t clampi(int16_t v, int16_t lo, int16_t hi, int16_t otherwise) {
    return (v < lo || v > hi) ? otherwise : v;
}

// A solid bar without its outline, its pixels set (or inverted in the XOR
// mode) directly: the pixels Cairo's fill of the same whole-pixel rectangle
// sets. False for a patterned bar.
bool fill_bar_direct(CairoWs *s, const int16_t *p) {
    if (!direct_pixels || cairo_image_surface_get_format(s->raster->surface) != CAIRO_FORMAT_RGB24)
        return false;
    bool hollow;
    const uint16_t *bits = fill_bits(s, &hollow);
    if (hollow)
        return true; // nothing to fill
    if (bits)
        return false;
    cairo_surface_t *surface = s->raster->surface;
    int x1 = std::min(p[0], p[2]), y1 = std::min(p[1], p[3]);
    int x2 = std::max(p[0], p[2]), y2 = std::max(p[1], p[3]);
    x1 = std::max(x1, 0);
    y1 = std::max(y1, 0);
    x2 = std::min(x2, cairo_image_surface_get_width(surface) - 1);
    y2 = std::min(y2, cairo_image_surface_get_height(surface) - 1);
    if (s->clip_on) {
        x1 = std::max<int>(x1, s->clip[0]);
        y1 = std::max<int>(y1, s->clip[1]);
        x2 = std::min<int>(x2, s->clip[2]);
        y2 = std::min<int>(y2, s->clip[3]);
    }
    if (x1 > x2 || y1 > y2)
        return true;
    cairo_surface_flush(surface);
    unsigned char *data = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    const uint32_t ink = 0xFF000000u | color_of(s, s->fill_color);
    for (int y = y1; y <= y2; y++) {
        uint32_t *row = reinterpret_cast<uint32_t *>(data + y * stride);
        if (s->write_mode == 3) {
            // As Cairo's difference leaves them: the colour inverted, the
            // unused byte clear.
            for (int x = x1; x <= x2; x++)
                row[x] = ~row[x] & 0xFFFFFFu;
        } else {
            std::fill(row + x1, row + x2 + 1, ink);
        }
    }
    cairo_surface_mark_dirty_rectangle(surface, x1, y1, x2 - x1 + 1, y2 - y1 + 1);
    return true;
}

void gdp(CairoWs *s, VDIPB *pb) {
    const int16_t *p = pb->ptsin;
    if (pb->contrl[5] == 1 && !s->perimeter && fill_bar_direct(s, p))
        return;
    if (pb->contrl[5] == 11) { // text with the advance of every character in ptsin[2i + 2]
        int n = pb->contrl[3];
        if (n <= 0 || pb->contrl[1] < n + 1)
            return;
        double kept[64];
        std::vector<double> more(n > 64 ? static_cast<size_t>(n) : 0);
        double *adv = n > 64 ? more.data() : kept;
        for (int i = 0; i < n; i++)
            adv[i] = p[2 * i + 2];
        int16_t halign = s->text_halign;
        s->text_halign = 0;
        draw_text(s, p[0], p[1], pb->intin, n, adv);
        s->text_halign = halign;
        return;
    }
    cairo_t *cr = begin(s);
    switch (pb->contrl[5]) {
    case 1: { // bar
        int x1 = std::min(p[0], p[2]), y1 = std::min(p[1], p[3]);
        int x2 = std::max(p[0], p[2]), y2 = std::max(p[1], p[3]);
        cairo_rectangle(cr, x1, y1, x2 - x1 + 1, y2 - y1 + 1);
        bool hollow;
        fill_bits(s, &hollow);
        cairo_path_t *path = cairo_copy_path(cr);
        if (!hollow) {
            cairo_save(cr);
            cairo_clip(cr);
            bool h2;
            paint_shape(s, cr, color_of(s, s->fill_color), fill_bits(s, &h2));
            cairo_restore(cr);
        }
        cairo_new_path(cr);
        if (s->perimeter) {
            cairo_rectangle(cr, x1 + 0.5, y1 + 0.5, x2 - x1, y2 - y1);
            cairo_set_line_width(cr, 1);
            set_mode_source(s, cr, color_of(s, s->fill_color));
            cairo_stroke(cr);
        }
        cairo_path_destroy(path);
        break;
    }
    case 2: // arc: centre, radius in ptsin[6]
    case 3: // pie
    {
        double cx = p[0] + 0.5, cy = p[1] + 0.5, r = p[6];
        double a1 = -pb->intin[0] * kPi / 1800.0, a2 = -pb->intin[1] * kPi / 1800.0;
        if (pb->contrl[5] == 3)
            cairo_move_to(cr, cx, cy);
        cairo_arc_negative(cr, cx, cy, r, a1, a2);
        if (pb->contrl[5] == 3) {
            cairo_close_path(cr);
            fill_path(s, cr, true);
        } else {
            stroke_path(s, cr);
        }
        break;
    }
    case 4: // circle
        cairo_arc(cr, p[0] + 0.5, p[1] + 0.5, p[4], 0, 2 * kPi);
        fill_path(s, cr, true);
        break;
    case 5: // ellipse
    case 6: // elliptical arc
    case 7: // elliptical pie
    {
        double cx = p[0] + 0.5, cy = p[1] + 0.5, rx = p[2], ry = p[3];
        if (rx <= 0 || ry <= 0)
            break;
        double a1 = 0, a2 = 2 * kPi;
        if (pb->contrl[5] != 5) {
            a1 = -pb->intin[0] * kPi / 1800.0;
            a2 = -pb->intin[1] * kPi / 1800.0;
        }
        if (pb->contrl[5] == 7)
            cairo_move_to(cr, cx, cy);
        cairo_save(cr);
        cairo_translate(cr, cx, cy);
        cairo_scale(cr, rx, ry);
        if (pb->contrl[5] == 5)
            cairo_arc(cr, 0, 0, 1, 0, 2 * kPi);
        else
            cairo_arc_negative(cr, 0, 0, 1, a1, a2);
        cairo_restore(cr);
        if (pb->contrl[5] == 6) {
            stroke_path(s, cr);
        } else {
            cairo_close_path(cr);
            fill_path(s, cr, true);
        }
        break;
    }
    case 8: // rounded box
    case 9: // filled rounded box
    {
        double x1 = std::min(p[0], p[2]), y1 = std::min(p[1], p[3]);
        double x2 = std::max(p[0], p[2]), y2 = std::max(p[1], p[3]);
        double r = std::min({16.0, (x2 - x1) / 4, (y2 - y1) / 4});
        double off = pb->contrl[5] == 8 ? 0.5 : 0;
        double ex = pb->contrl[5] == 8 ? 0 : 1;
        x1 += off;
        y1 += off;
        x2 += off + ex;
        y2 += off + ex;
        cairo_new_sub_path(cr);
        cairo_arc(cr, x2 - r, y1 + r, r, -kPi / 2, 0);
        cairo_arc(cr, x2 - r, y2 - r, r, 0, kPi / 2);
        cairo_arc(cr, x1 + r, y2 - r, r, kPi / 2, kPi);
        cairo_arc(cr, x1 + r, y1 + r, r, kPi, 3 * kPi / 2);
        cairo_close_path(cr);
        if (pb->contrl[5] == 8)
            stroke_path(s, cr);
        else
            fill_path(s, cr, true);
        break;
    }
    case 10: { // justified text: intin[0..1] flags, characters from intin[2]
        int n = pb->contrl[3] - 2;
        if (n <= 0)
            break;
        end(cr);
        cr = nullptr;
        const int16_t *codes = pb->intin + 2;
        int16_t length = p[2];
        cairo_t *m = cairo_create(s->raster->surface);
        set_font(s, m, true);
        std::vector<double> adv(n);
        double natural = 0;
        int spaces = 0;
        char buf[5];
        for (int i = 0; i < n; i++) {
            int len = code_utf8(s, codes[i], buf);
            buf[len] = 0;
            cairo_text_extents_t te;
            cairo_text_extents(m, buf, &te);
            adv[i] = te.x_advance;
            natural += te.x_advance;
            if (codes[i] == ' ')
                spaces++;
        }
        cairo_destroy(m);
        double extra = length - natural;
        if (pb->intin[0] && spaces > 0) {
            for (int i = 0; i < n; i++)
                if (codes[i] == ' ')
                    adv[i] += extra / spaces;
        } else if (pb->intin[1] && n > 1) {
            for (int i = 0; i + 1 < n; i++)
                adv[i] += extra / (n - 1);
        }
        draw_text(s, p[0], p[1], codes, n, adv.data());
        pb->intout[0] = static_cast<int16_t>(n);
        pb->contrl[4] = 1;
        break;
    }
    default:
        break;
    }
    if (cr)
        end(cr);
}

void save_buffer_escape(LMW_WS *ws, VDIPB *pb, bool take) {
    CairoWs *s = state(ws);
    MFDB *m = static_cast<MFDB *>(pb->contrl_addr[0]);
    if (!m)
        return;
    if (take) {
        SaveBuffer *b = new SaveBuffer;
        b->pixels.assign(static_cast<size_t>(s->raster->width) * s->raster->height, 0xFFFFFF);
        s->saves.push_back(b);
        m->fd_addr = b->pixels.data();
        m->fd_w = static_cast<int16_t>(s->raster->width);
        m->fd_h = static_cast<int16_t>(s->raster->height);
        m->fd_wdwidth = static_cast<int16_t>(s->raster->width * 2);
        m->fd_stand = 0;
        m->fd_nplanes = 32;
        m->fd_r1 = m->fd_r2 = m->fd_r3 = 0;
        return;
    }
    // Hand a buffer back: the one the description names, else the latest.
    for (size_t i = s->saves.size(); i-- > 0;) {
        if (s->saves[i]->pixels.data() == m->fd_addr || (i + 1 == s->saves.size() && !m->fd_addr)) {
            delete s->saves[i];
            s->saves.erase(s->saves.begin() + static_cast<long>(i));
            m->fd_addr = nullptr;
            return;
        }
    }
}

void escape(LMW_WS *ws, VDIPB *pb) {
    switch (static_cast<uint16_t>(pb->contrl[5])) {
    case 18501: { // text sizes for a height: as the height call, without keeping it
        CairoWs *s = state(ws);
        double saved = s->text_px;
        s->text_px = em_for_height(s, pb->ptsin[1]);
        answer_sizes(s, pb);
        s->text_px = saved;
        break;
    }
    case 18503:
        save_buffer_escape(ws, pb, true);
        break;
    case 18504:
        save_buffer_escape(ws, pb, false);
        break;
    case 27:
    case 28:
    case 29:
    case 12630:
        answer1(pb, 0);
        break;
    case 23: // bit image: an IMG file scaled into the rectangle
        lmw_vdi_bit_image(ws, pb);
        break;
    default: // page, display-list and printer escapes mean nothing here
        break;
    }
}

void cairo_call(LMW_WS *ws, VDIPB *pb) {
    CairoWs *s = state(ws);
    int16_t *ii = pb->intin;
    int16_t *pi = pb->ptsin;
    switch (pb->contrl[0]) {
    case 3: { // clear workstation
        cairo_t *cr = cairo_create(s->raster->surface);
        set_rgb(cr, s->raster->palette.rgb[0]);
        cairo_paint(cr);
        cairo_destroy(cr);
        break;
    }
    case 4: // update: everything is drawn at once
        break;
    case 5:
        escape(ws, pb);
        break;
    case 6: { // polyline
        int n = pb->contrl[1];
        if (n < 2)
            break;
        cairo_t *cr = begin(s);
        cairo_move_to(cr, pi[0] + 0.5, pi[1] + 0.5);
        for (int i = 1; i < n; i++)
            cairo_line_to(cr, pi[2 * i] + 0.5, pi[2 * i + 1] + 0.5);
        stroke_path(s, cr);
        if (s->line_begin == 1)
            arrow_head(s, cr, pi[2] + 0.5, pi[3] + 0.5, pi[0] + 0.5, pi[1] + 0.5);
        if (s->line_end == 1)
            arrow_head(s, cr, pi[2 * n - 4] + 0.5, pi[2 * n - 3] + 0.5, pi[2 * n - 2] + 0.5,
                       pi[2 * n - 1] + 0.5);
        end(cr);
        break;
    }
    case 8: // text
        if (pb->contrl[1] >= 1)
            draw_text(s, pi[0], pi[1], ii, pb->contrl[3], nullptr);
        break;
    case 11:
        gdp(s, pb);
        break;
    case 12: // character height
        s->text_px = em_for_height(s, pi[1] > 0 ? pi[1] : 1);
        answer_sizes(s, pb);
        break;
    case 13: // baseline rotation: the quarter turns are carried out exactly
        s->text_rotation = static_cast<int16_t>(((ii[0] % 3600) + 3600) % 3600);
        answer1(pb, s->text_rotation);
        break;
    case 14: { // colour of an index, red green blue in 0..1000
        if (ii[0] < 0 || ii[0] > 255)
            break;
        uint32_t rgb = 0;
        for (int i = 0; i < 3; i++) {
            int v = std::clamp<int>(ii[1 + i], 0, 1000);
            rgb = (rgb << 8) | static_cast<uint32_t>((v * 255 + 500) / 1000);
        }
        s->raster->palette.rgb[ii[0]] = rgb;
        break;
    }
    case 15:
        s->line_type = clampi(ii[0], 1, 7, 1);
        answer1(pb, s->line_type);
        break;
    case 16:
        s->line_width = pi[0] < 1 ? 1 : pi[0];
        pb->ptsout[0] = s->line_width;
        pb->ptsout[1] = 0;
        pb->contrl[2] = 1;
        break;
    case 17:
        s->line_color = clampi(ii[0], 0, 255, 1);
        answer1(pb, s->line_color);
        break;
    case 21:
        if (font_map().count(ii[0]))
            s->text_font = ii[0];
        answer1(pb, s->text_font);
        break;
    case 22:
        s->text_color = clampi(ii[0], 0, 255, 1);
        answer1(pb, s->text_color);
        break;
    case 23:
        s->fill_interior = clampi(ii[0], 0, 4, 0);
        answer1(pb, s->fill_interior);
        break;
    case 24:
        s->fill_style = clampi(ii[0], 1, s->fill_interior == 3 ? 12 : 24, 1);
        answer1(pb, s->fill_style);
        break;
    case 25:
        s->fill_color = clampi(ii[0], 0, 255, 1);
        answer1(pb, s->fill_color);
        break;
    case 32:
        s->write_mode = clampi(ii[0], 1, 4, 1);
        answer1(pb, s->write_mode);
        break;
    case 39:
        s->text_halign = clampi(ii[0], 0, 2, 0);
        s->text_valign = clampi(ii[1], 0, 5, 0);
        pb->intout[0] = s->text_halign;
        pb->intout[1] = s->text_valign;
        pb->contrl[4] = 2;
        break;
    case 104:
        s->perimeter = ii[0] ? 1 : 0;
        answer1(pb, s->perimeter);
        break;
    case 106:
        s->text_effects = static_cast<int16_t>(ii[0] & 0x3F);
        answer1(pb, s->text_effects);
        break;
    case 107: { // point size (and hundredths in intin[1])
        int16_t pt = ii[0] < 1 ? 1 : ii[0];
        int hundredths = pb->contrl[3] >= 2 ? std::clamp<int>(ii[1], 0, 99) : 0;
        s->text_points = pt;
        s->text_px = (pt + hundredths / 100.0) * kScreenDpi / 72.0;
        answer_sizes(s, pb);
        answer1(pb, pt);
        break;
    }
    case 108:
        s->line_begin = clampi(ii[0], 0, 2, 0);
        s->line_end = clampi(ii[1], 0, 2, 0);
        break;
    case 109:
        copy_raster(s, pb);
        break;
    case 110:
        transform_raster(pb);
        break;
    case 113:
        s->line_udsty = static_cast<uint16_t>(ii[0]);
        answer1(pb, ii[0]);
        break;
    case 114: { // filled rectangle without perimeter
        int16_t per = s->perimeter;
        s->perimeter = 0;
        int16_t sub = pb->contrl[5];
        pb->contrl[5] = 1;
        gdp(s, pb);
        pb->contrl[5] = sub;
        s->perimeter = per;
        break;
    }
    case 119: // load fonts: the faces beyond the system font
        answer1(pb, static_cast<int16_t>(font_map().size() - 1));
        break;
    case 120:
        break;
    case 129:
        s->clip_on = ii[0] != 0;
        s->clip[0] = std::min(pi[0], pi[2]);
        s->clip[1] = std::min(pi[1], pi[3]);
        s->clip[2] = std::max(pi[0], pi[2]);
        s->clip[3] = std::max(pi[1], pi[3]);
        break;
    case 134:
        answer1(pb, 0);
        break;
    default:
        break;
    }
}

int open_on(LMW_WS *ws, VDIPB *pb, Raster *r) {
    CairoWs *s = new CairoWs;
    s->raster = r;
    r->refs++;
    ws->state = s;
    s->text_px = 10.0 * kScreenDpi / 72.0;
    // The open call's attribute words: line type, colour, marker (unused),
    // font, text colour, fill interior, style and colour.
    if (pb->contrl[3] >= 10) {
        s->line_type = clampi(pb->intin[1], 1, 7, 1);
        s->line_color = clampi(pb->intin[2], 0, 255, 1);
        s->text_font = font_map().count(pb->intin[5]) ? pb->intin[5] : 1;
        s->text_color = clampi(pb->intin[6], 0, 255, 1);
        s->fill_interior = clampi(pb->intin[7], 0, 4, 0);
        s->fill_style = clampi(pb->intin[8], 1, 24, 1);
        s->fill_color = clampi(pb->intin[9], 0, 255, 1);
    }
    lmw_vdi_fill_work_out(pb, r->width, r->height, 1);
    return 1;
}

int screen_open(LMW_WS *ws, VDIPB *pb) {
    return open_on(ws, pb, screen());
}

int memory_open(LMW_WS *ws, VDIPB *pb) {
    // Width in intin[11] (640 when not given); the height keeps the
    // proportions of a letter page.
    int w = pb->contrl[3] >= 12 && pb->intin[11] > 0 ? pb->intin[11] : 640;
    if (w > 4096)
        w = 4096;
    int h = w * 11 / 8;
    Raster *r = raster_new(w, h);
    return open_on(ws, pb, r);
}

void cairo_close(LMW_WS *ws) {
    CairoWs *s = state(ws);
    if (!s)
        return;
    for (SaveBuffer *b : s->saves)
        delete b;
    raster_release(s->raster);
    delete s;
    ws->state = nullptr;
    if (ws->handle == screen_physical)
        screen_physical = 0;
}

const LMW_WSKIND screen_kind = {"screen", screen_open, cairo_call, cairo_close};
const LMW_WSKIND memory_kind = {"memory", memory_open, cairo_call, cairo_close};

} // namespace

const LMW_WSKIND *lmw_cairo_screen_kind() {
    return &screen_kind;
}
const LMW_WSKIND *lmw_cairo_memory_kind() {
    return &memory_kind;
}

void lmw_vdi_fill_work_out(VDIPB *pb, int width, int height, int colour) {
    int16_t *o = pb->intout;
    std::memset(o, 0, 45 * sizeof(int16_t));
    o[0] = static_cast<int16_t>(width - 1);
    o[1] = static_cast<int16_t>(height - 1);
    o[2] = 0;   // exact scaling
    o[3] = 265; // pixel width in microns (96 per inch)
    o[4] = 265;
    o[5] = 0; // continuous character heights
    o[6] = 7; // line types
    o[7] = 0; // continuous line widths
    o[8] = 6; // marker types
    o[9] = 8; // marker sizes
    o[10] = static_cast<int16_t>(font_map().size());
    o[11] = 24; // patterns
    o[12] = 12; // hatches
    o[13] = static_cast<int16_t>(colour ? 256 : 2);
    o[14] = 10; // GDPs
    for (int i = 0; i < 10; i++)
        o[15 + i] = static_cast<int16_t>(i + 1);
    o[25] = 3;
    o[26] = 0;
    o[27] = 3;
    o[28] = 3;
    o[29] = 3;
    o[30] = 0;
    o[31] = 3;
    o[32] = 0;
    o[33] = 3;
    o[34] = 2;
    o[35] = static_cast<int16_t>(colour ? 1 : 0);
    o[36] = 1;                                    // text rotation
    o[37] = 1;                                    // fill area
    o[38] = 0;                                    // no cell array
    o[39] = static_cast<int16_t>(colour ? 0 : 2); // palette: 0 = more than 32767 colours
    o[40] = 2;
    o[41] = 1;
    o[42] = 1;
    o[43] = 1;
    o[44] = 2; // input and output
    int16_t *q = pb->ptsout;
    q[0] = 5;
    q[1] = 4;
    q[2] = 7;
    q[3] = 13;
    q[4] = 1;
    q[5] = 0;
    q[6] = 40;
    q[7] = 0;
    q[8] = 1;
    q[9] = 1;
    q[10] = 15;
    q[11] = 11;
    pb->contrl[2] = 6;
    pb->contrl[4] = 45;
}

void lmw_screen_forget() {
    if (screen_raster && screen_raster->refs <= 0) {
        cairo_surface_destroy(screen_raster->surface);
        delete screen_raster;
        screen_raster = nullptr;
    }
    screen_physical = 0;
}

extern "C" {

void lmw_screen_set_size(int16_t width, int16_t height) {
    if (width < 16 || height < 16 || width > 8192 || height > 8192)
        return;
    screen_w = width;
    screen_h = height;
    if (screen_raster && screen_raster->refs <= 0 &&
        (screen_raster->width != width || screen_raster->height != height))
        lmw_screen_forget();
}

int16_t lmw_screen_width(void) {
    return screen_raster ? static_cast<int16_t>(screen_raster->width) : screen_w;
}
int16_t lmw_screen_height(void) {
    return screen_raster ? static_cast<int16_t>(screen_raster->height) : screen_h;
}
cairo_surface_t *lmw_screen_surface(void) {
    return screen()->surface;
}

int16_t lmw_screen_handle(void) {
    if (screen_physical && lmw_vdi_workstation(screen_physical))
        return screen_physical;
    int16_t contrl[VDI_CONTRL_WORDS] = {}, intin[VDI_INTIN_WORDS] = {}, ptsin[VDI_PTSIN_WORDS] = {};
    int16_t intout[VDI_INTOUT_WORDS] = {}, ptsout[VDI_PTSOUT_WORDS] = {};
    VDIPB pb = {contrl, intin, ptsin, intout, ptsout, {nullptr, nullptr}};
    for (int i = 0; i < 10; i++)
        intin[i] = 1;
    intin[10] = 2;
    contrl[0] = 1;
    contrl[3] = 11;
    lmw_vdi(&pb);
    screen_physical = contrl[6];
    return screen_physical;
}

int32_t lmw_vdi_pixel(int16_t handle, int16_t x, int16_t y) {
    LMW_WS *ws = lmw_vdi_workstation(handle);
    if (!ws || !ws->state || (ws->kind != &screen_kind && ws->kind != &memory_kind))
        return -1;
    Raster *r = state(ws)->raster;
    if (x < 0 || y < 0 || x >= r->width || y >= r->height)
        return -1;
    cairo_surface_flush(r->surface);
    const unsigned char *d = cairo_image_surface_get_data(r->surface);
    int stride = cairo_image_surface_get_stride(r->surface);
    uint32_t px = *reinterpret_cast<const uint32_t *>(d + y * stride + x * 4);
    return static_cast<int32_t>(px & 0xFFFFFF);
}

cairo_surface_t *lmw_vdi_surface(int16_t handle) {
    LMW_WS *ws = lmw_vdi_workstation(handle);
    if (!ws || !ws->state || (ws->kind != &screen_kind && ws->kind != &memory_kind))
        return nullptr;
    return state(ws)->raster->surface;
}

void lmw_vdi_pattern_origin(int16_t handle, int16_t x, int16_t y) {
    LMW_WS *ws = lmw_vdi_workstation(handle);
    if (!ws || !ws->state || (ws->kind != &screen_kind && ws->kind != &memory_kind))
        return;
    state(ws)->pattern_x = x;
    state(ws)->pattern_y = y;
}

int lmw_vdi_clip_rect(int16_t handle, int16_t out[4]) {
    LMW_WS *ws = lmw_vdi_workstation(handle);
    if (!ws || !ws->state || (ws->kind != &screen_kind && ws->kind != &memory_kind))
        return 0;
    const CairoWs *s = state(ws);
    if (!s->clip_on)
        return 0;
    for (int i = 0; i < 4; ++i)
        out[i] = s->clip[i];
    return 1;
}

int lmw_vdi_write_png(int16_t handle, const char *path) {
    LMW_WS *ws = lmw_vdi_workstation(handle);
    if (!ws || !ws->state || (ws->kind != &screen_kind && ws->kind != &memory_kind) || !path)
        return 0;
    return cairo_surface_write_to_png(state(ws)->raster->surface, path) == CAIRO_STATUS_SUCCESS;
}

int lmw_vdi_direct_pixels(int on) {
    int was = direct_pixels ? 1 : 0;
    direct_pixels = on != 0;
    return was;
}

void lmw_vdi_map_font(int16_t font_id, const char *family) {
    if (!family || !*family || font_id < 1)
        return;
    font_map()[font_id] = family;
    last_face = LastFace{};
}

} // extern "C"

const uint16_t *lmw_vdi_fill_pattern(int interior, int style) {
    build_patterns();
    if (interior == 2 && style >= 1 && style <= 24 && style != 8)
        return dither_patterns[style - 1];
    if (interior == 3 && style >= 1 && style <= 12)
        return hatch_patterns[style - 1];
    return nullptr;
}

uint32_t lmw_vdi_default_rgb(int index) {
    Palette p;
    default_palette(&p);
    return p.rgb[index & 0xFF];
}
