// Device contexts, drawing objects, attributes, mapping modes, lines and
// shapes with raster operations, clipping and regions, palettes.
//
// Shapes are rasterised without antialiasing into a coverage mask, which is
// then combined pixel by pixel with the target under the ROP2 mode, so that
// XOR drawing and inversions are exact.
#include "gdi_internal.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <strings.h>
#include <unordered_set>

namespace win {

namespace {

// Every usable object handle is the address of an entry in this set, and obj_from tests membership
// before reading through the pointer. The set lives on the heap and is not destroyed at exit, so
// code that runs during static destruction can still use it.
std::unordered_set<GdiObj *> &g_objects = *new std::unordered_set<GdiObj *>;
// The same registry for device contexts. They are kept apart from the objects, so an HDC does not
// resolve as an HGDIOBJ or the other way round.
std::unordered_set<DC *> &g_dcs = *new std::unordered_set<DC *>;
// Indexed directly by the stock object constants, and filled in one go by init_stock. The
// selection counts of these objects change like those of others, but the stock flag is what keeps
// them from being deleted.
GdiObj *g_stock[17];

// Windows 3.x default palette: the 20 reserved colours.
const PALETTEENTRY k_default_palette[20] = {
    {0, 0, 0, 0},       {128, 0, 0, 0},     {0, 128, 0, 0},     {128, 128, 0, 0},   {0, 0, 128, 0},
    {128, 0, 128, 0},   {0, 128, 128, 0},   {192, 192, 192, 0}, {192, 220, 192, 0}, {166, 202, 240, 0},
    {255, 251, 240, 0}, {160, 160, 164, 0}, {128, 128, 128, 0}, {255, 0, 0, 0},     {0, 255, 0, 0},
    {255, 255, 0, 0},   {0, 0, 255, 0},     {255, 0, 255, 0},   {0, 255, 255, 0},   {255, 255, 255, 0}};

// Runs its body once. Slot 0 is WHITE_BRUSH, so a non-null value there shows that the table is
// already built. Functions that read g_stock or register an object call this first, whatever order
// the program makes its calls in.
void init_stock() {
    if (g_stock[0])
        return;
    auto brush = [](COLORREF c, UINT style) {
        Brush *b = new Brush;
        b->type = GT_BRUSH;
        // The stock flag makes DeleteObject refuse the object and gdi_reset keep it.
        // SetPaletteEntries and ResizePalette also test it, so a shared default cannot be changed
        // by one user for all the others.
        b->stock = true;
        b->style = style;
        b->color = c;
        g_objects.insert(b);
        return b;
    };
    auto pen = [](COLORREF c, UINT style) {
        Pen *p = new Pen;
        p->type = GT_PEN;
        p->stock = true;
        p->lp.lopnStyle = style;
        // A width of 1 stays one device pixel in all mapping modes, because pen_width_dev does not
        // scale widths up to 1.
        p->lp.lopnWidth = {1, 0};
        p->lp.lopnColor = c;
        g_objects.insert(p);
        return p;
    };
    auto font = [](int height, int weight, BYTE pitch, const char *face) {
        Font *f = new Font;
        f->type = GT_FONT;
        f->stock = true;
        f->lf.lfHeight = height;
        f->lf.lfWeight = weight;
        f->lf.lfPitchAndFamily = pitch;
        // The copy stops one byte short of the array, so a long face name cannot overwrite the
        // last byte.
        std::strncpy(f->lf.lfFaceName, face, LF_FACESIZE - 1);
        g_objects.insert(f);
        return f;
    };
    g_stock[WHITE_BRUSH] = brush(RGB(255, 255, 255), BS_SOLID);
    g_stock[LTGRAY_BRUSH] = brush(RGB(192, 192, 192), BS_SOLID);
    g_stock[GRAY_BRUSH] = brush(RGB(128, 128, 128), BS_SOLID);
    g_stock[DKGRAY_BRUSH] = brush(RGB(64, 64, 64), BS_SOLID);
    g_stock[BLACK_BRUSH] = brush(RGB(0, 0, 0), BS_SOLID);
    g_stock[NULL_BRUSH] = brush(0, BS_NULL);
    g_stock[WHITE_PEN] = pen(RGB(255, 255, 255), PS_SOLID);
    g_stock[BLACK_PEN] = pen(RGB(0, 0, 0), PS_SOLID);
    g_stock[NULL_PEN] = pen(0, PS_NULL);
    // The stock numbering has a gap here. GetStockObject(9) passes the range check and returns
    // this null.
    g_stock[9] = nullptr;
    g_stock[OEM_FIXED_FONT] = font(12, FW_NORMAL, FIXED_PITCH | FF_MODERN, "Terminal");
    g_stock[ANSI_FIXED_FONT] = font(12, FW_NORMAL, FIXED_PITCH | FF_MODERN, "Courier");
    g_stock[ANSI_VAR_FONT] = font(12, FW_NORMAL, VARIABLE_PITCH | FF_SWISS, "Helv");
    g_stock[SYSTEM_FONT] = font(16, FW_BOLD, VARIABLE_PITCH | FF_SWISS, "System");
    g_stock[DEVICE_DEFAULT_FONT] = font(16, FW_BOLD, VARIABLE_PITCH | FF_SWISS, "System");
    Palette *pal = new Palette;
    pal->type = GT_PALETTE;
    pal->stock = true;
    pal->entries.assign(k_default_palette, k_default_palette + 20);
    g_objects.insert(pal);
    g_stock[DEFAULT_PALETTE] = pal;
    g_stock[SYSTEM_FIXED_FONT] = font(16, FW_NORMAL, FIXED_PITCH | FF_MODERN, "Fixedsys");
}

// Puts an object into a DC slot and keeps both selection counts right. DeleteObject refuses
// objects whose count is above zero, so a missed step here would either pin an object for good or
// let it be freed while a DC still points at it. Reselecting the current object lowers and then
// raises its count, which leaves it unchanged.
void select_into(GdiObj **slot, GdiObj *o) {
    if (*slot)
        (*slot)->selected--;
    *slot = o;
    if (o)
        o->selected++;
}

// Gives back the counts and the clip region that one state holds. The bitmap is left to the
// callers, because it also has a back pointer to its DC that must be handled differently for
// current and saved states.
void state_release(DCState &s) {
    if (s.pen)
        s.pen->selected--;
    if (s.brush)
        s.brush->selected--;
    if (s.font)
        s.font->selected--;
    if (s.palette)
        s.palette->selected--;
    if (s.clip)
        cairo_region_destroy(s.clip);
    // Only the clip pointer is cleared. The object pointers stay in place, so a second release of
    // the same state would lower their counts twice; callers discard or overwrite the state
    // afterwards.
    s.clip = nullptr;
}

// To be called right after a DCState has been copied by assignment, when two states share the same
// pointers. It adds the counts for the second holder and gives it a clip region of its own, so
// that each state can later go through state_release separately. The bitmap count is left to the
// caller here too.
void state_copy_refs(DCState &s) {
    if (s.pen)
        s.pen->selected++;
    if (s.brush)
        s.brush->selected++;
    if (s.font)
        s.font->selected++;
    if (s.palette)
        s.palette->selected++;
    if (s.clip)
        s.clip = cairo_region_copy(s.clip);
}

// Builds a DC with the default drawing objects already selected, so drawing code finds a pen,
// brush, font and palette. No bitmap is set; CreateCompatibleDC adds one for memory contexts.
DC *dc_new(DCKind kind) {
    // Must come before the g_stock reads below, which would otherwise put null pointers into the
    // state.
    init_stock();
    DC *dc = new DC;
    dc->kind = kind;
    dc->st.pen = (Pen *)g_stock[BLACK_PEN];
    dc->st.brush = (Brush *)g_stock[WHITE_BRUSH];
    dc->st.font = (Font *)g_stock[SYSTEM_FONT];
    dc->st.palette = (Palette *)g_stock[DEFAULT_PALETTE];
    // These counts are the ones that state_release gives back when the DC is freed.
    dc->st.pen->selected++;
    dc->st.brush->selected++;
    dc->st.font->selected++;
    dc->st.palette->selected++;
    g_dcs.insert(dc);
    return dc;
}

// Undoes all that a DC holds: current state, saved states, default bitmap, clip and surface.
// Counts are given back before the default bitmap is deleted, since the current or a saved state
// may still point at it. Once the DC has left g_dcs its handle no longer resolves.
void dc_free(DC *dc) {
    state_release(dc->st);
    // States still on the stack were never restored, and each holds counts of its own, including
    // one on its bitmap. Without this loop those objects could not be deleted afterwards.
    for (DCState &s : dc->saved) {
        state_release(s);
        if (s.bitmap)
            s.bitmap->selected--;
    }
    if (dc->st.bitmap) {
        dc->st.bitmap->selected--;
        // Clearing the back pointer lets the bitmap be selected into another memory context.
        dc->st.bitmap->dc = nullptr;
    }
    if (dc->default_bitmap) {
        // The default bitmap belongs to the DC, so it is removed from the registry here as well;
        // otherwise gdi_reset would find a freed pointer there.
        g_objects.erase(dc->default_bitmap);
        delete dc->default_bitmap;
    }
    if (dc->paint_clip)
        cairo_region_destroy(dc->paint_clip);
    if (dc->info_surface)
        cairo_surface_destroy(dc->info_surface);
    g_dcs.erase(dc);
    delete dc;
}

// Computes a * b / c for the mapping modes. Example: mul_div(10, 96, 254) gives 960 / 254 = 3
// remainder 198, and since 2 * 198 is at least 254 the result becomes 4. For mul_div(-1, 1, 2) the
// quotient is 0 and the remainder -1, which rounds to -1.
int mul_div(int a, int b, int c) {
    // A zero divisor leaves the value unscaled instead of stopping the program.
    if (c == 0)
        return a;
    // The product is formed in 64 bits, as two ints can overflow 32. The final quotient still has
    // to fit an int.
    int64_t n = (int64_t)a * b;
    int64_t q = n / c, r = n % c;
    // Rounded to the nearest, halves away from zero, as MulDiv rounds.
    if (2 * std::llabs(r) >= std::llabs((int64_t)c))
        q += ((n < 0) != (c < 0)) ? -1 : 1;
    return (int)q;
}

// Adds a rectangle given by its edges, with right and bottom excluded. An empty or inverted
// rectangle adds nothing, so callers need not test for it.
void region_from_rect(cairo_region_t *r, int l, int t, int rr, int b) {
    if (rr <= l || b <= t)
        return;
    cairo_rectangle_int_t c{l, t, rr - l, b - t};
    cairo_region_union_rectangle(r, &c);
}

// The part of a window that its context may draw on, in surface coordinates.
cairo_region_t *window_clip(Wnd *w, bool client) {
    // The caller owns the returned region. It starts empty and is returned like that when the
    // window or one of its ancestors is hidden, so drawing into a hidden window changes no pixels.
    cairo_region_t *r = cairo_region_create();
    if (!wnd_visible_chain(w))
        return r;
    // All positions are taken relative to the top-level window, because the whole window tree
    // draws on that window's one surface.
    POINT o = wnd_origin_in_top(w);
    RECT c = wnd_client_in_window(w);
    int ww = w->rect.right - w->rect.left, wh = w->rect.bottom - w->rect.top;
    if (client)
        region_from_rect(r, o.x + c.left, o.y + c.top, o.x + c.right, o.y + c.bottom);
    else
        region_from_rect(r, o.x, o.y, o.x + ww, o.y + wh);
    // Each ancestor's client area bounds it.
    for (Wnd *a = w; a->parent && a->parent != g_desktop; a = a->parent) {
        // The loop ends at the window directly under the desktop. Top-level windows are therefore
        // not cut by the desktop or by each other.
        Wnd *p = a->parent;
        POINT po = wnd_origin_in_top(p);
        RECT pc = wnd_client_in_window(p);
        cairo_rectangle_int_t pr{po.x + pc.left, po.y + pc.top, pc.right - pc.left, pc.bottom - pc.top};
        cairo_region_t *pcr = cairo_region_create_rectangle(&pr);
        cairo_region_intersect(r, pcr);
        cairo_region_destroy(pcr);
        // Siblings above it cover it when it clips siblings.
        if (a->style & WS_CLIPSIBLINGS) {
            // The child list runs from top to bottom, so the siblings before this window cover it
            // and those after it do not. Going past the break would cut away areas that this
            // window should paint over.
            for (Wnd *s : p->children) {
                if (s == a)
                    break;
                if (!(s->style & WS_VISIBLE))
                    continue;
                POINT so = wnd_origin_in_top(s);
                cairo_rectangle_int_t sr{so.x, so.y, s->rect.right - s->rect.left,
                                         s->rect.bottom - s->rect.top};
                cairo_region_subtract_rectangle(r, &sr);
            }
        }
    }
    // Children are cut out for client drawing only. A whole-window context paints the frame as
    // well and keeps the full rectangle.
    if (client && (w->style & WS_CLIPCHILDREN)) {
        for (Wnd *ch : w->children) {
            if (!(ch->style & WS_VISIBLE))
                continue;
            POINT co = wnd_origin_in_top(ch);
            cairo_rectangle_int_t cr{co.x, co.y, ch->rect.right - ch->rect.left,
                                     ch->rect.bottom - ch->rect.top};
            cairo_region_subtract_rectangle(r, &cr);
        }
    }
    return r;
}

// Address of the first byte of a mask row. The stride must be used instead of the width, since
// cairo may pad rows. y counts from the top of the mask, not of the target.
uint8_t *mask_row(cairo_surface_t *m, int y) {
    return cairo_image_surface_get_data(m) + (size_t)y * (size_t)cairo_image_surface_get_stride(m);
}

// Coverage of one shape, one byte per pixel. Mask pixel (0, 0) lies over target pixel (bx, by), so
// shapes can be rasterised in a small box anywhere on the surface. The destructor destroys the
// surface, so a Mask is handed on by pointer or reference; a copy would destroy it twice.
struct Mask {
    cairo_surface_t *s = nullptr;
    int bx = 0, by = 0, bw = 0, bh = 0;
    ~Mask() {
        if (s)
            cairo_surface_destroy(s);
    }
};

// A mask covering box (surface coordinates), limited to the clip extents.
bool mask_begin(Target &t, int l, int tp, int r, int b, Mask *m) {
    cairo_rectangle_int_t ext;
    cairo_region_get_extents(t.clip, &ext);
    // Cutting the box to the clip keeps the mask small even for huge shapes. Example: a box from x
    // = 10 to 50 with a clip from 30 to 100 gives bx = 30 and bw = 20. An empty overlap returns
    // false, and the callers then draw nothing.
    int x0 = std::max(l, ext.x), y0 = std::max(tp, ext.y);
    int x1 = std::min(r, ext.x + ext.width), y1 = std::min(b, ext.y + ext.height);
    if (x1 <= x0 || y1 <= y0)
        return false;
    m->bx = x0;
    m->by = y0;
    m->bw = x1 - x0;
    m->bh = y1 - y0;
    m->s = cairo_image_surface_create(CAIRO_FORMAT_A8, m->bw, m->bh);
    // On failure the surface stays in m, and the destructor of Mask disposes of it.
    return cairo_surface_status(m->s) == CAIRO_STATUS_SUCCESS;
}

// Returns a cairo context, owned by the caller, in which paths are given in target surface
// coordinates; the translation moves them into the mask. With antialiasing off and an opaque
// source, covered pixels become 255 and the rest stay 0.
cairo_t *mask_cairo(Mask &m) {
    cairo_t *cr = cairo_create(m.s);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_translate(cr, -m.bx, -m.by);
    cairo_set_source_rgba(cr, 0, 0, 0, 1);
    return cr;
}

void mask_set(Mask &m, int x, int y) {
    x -= m.bx;
    y -= m.by;
    // This test is what clips one-pixel lines. bresenham walks the full line, and pixels outside
    // the box are dropped here.
    if (x < 0 || y < 0 || x >= m.bw || y >= m.bh)
        return;
    mask_row(m.s, y)[x] = 255;
}

// Pen pattern of the cosmetic styles: on and off run lengths.
const int *pen_pattern(UINT style, int *count) {
    // Even positions are drawn and odd ones skipped. A dash is 18 pixels on and 6 off, so its
    // pattern repeats every 24 pixels.
    static const int dash[] = {18, 6}, dot[] = {3, 3}, dashdot[] = {9, 6, 3, 6},
                     dashdotdot[] = {9, 3, 3, 3, 3, 3};
    switch (style) {
    case PS_DASH:
        *count = 2;
        return dash;
    case PS_DOT:
        *count = 2;
        return dot;
    case PS_DASHDOT:
        *count = 4;
        return dashdot;
    case PS_DASHDOTDOT:
        *count = 6;
        return dashdotdot;
    // Solid and other styles have no pattern. The null return tells bresenham to draw each pixel.
    default:
        *count = 0;
        return nullptr;
    }
}

// One-pixel line from (x0, y0) to (x1, y1) in surface coordinates, the last point excluded.
void bresenham(Mask &m, int x0, int y0, int x1, int y1, UINT style, int *phase) {
    int count = 0;
    const int *pat = pen_pattern(style, &count);
    int total = 0;
    for (int i = 0; i < count; ++i)
        total += pat[i];
    // dy is kept negative, so that one error value serves both axes and lines of all slopes and
    // directions go through the same loop.
    int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
    int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    int err = dx + dy;
    int x = x0, y = y0;
    // Stops before plotting the end point, so joined segments plot their shared point once and an
    // XOR line does not erase its own corners. A line whose ends are the same draws nothing.
    while (!(x == x1 && y == y1)) {
        bool on = true;
        if (pat) {
            // Finds the run that holds the current pixel. For PS_DASH at phase 20: 20 % 24 is 20,
            // which lies past the first 18, so it falls in run 1, which is odd and therefore off.
            int p = *phase % total, acc = 0;
            for (int i = 0; i < count; ++i) {
                acc += pat[i];
                if (p < acc) {
                    on = (i % 2) == 0;
                    break;
                }
            }
            // The counter belongs to the caller and advances for skipped pixels as well, so the
            // pattern carries on across the corners of a polyline.
            ++*phase;
        }
        if (on)
            mask_set(m, x, y);
        // The doubled error is taken once, before either test changes err; both may succeed,
        // giving a diagonal step. From (0, 0) to (3, 1) err starts at 2 and the pixels plotted are
        // (0, 0), (1, 0) and (2, 1).
        int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
}

// Width of the pen in device pixels, measured along the x axis. Widths of 0 and 1 mean one pixel
// in all mapping modes. Under MM_LOMETRIC a width of 10 gives 10 * 96 / 254, rounded to 4. The
// result is at least 1, so a pen does not vanish when scaled down.
int pen_width_dev(DC *dc, Pen *p) {
    int w = p->lp.lopnWidth.x;
    if (w <= 1)
        return 1;
    return std::max(1, std::abs(lx_to_dx_len(dc, w)));
}

bool pen_visible(Pen *p) {
    return p && p->lp.lopnStyle != PS_NULL;
}

// Strokes the segments of pts (device coordinates) with the DC's pen.
void stroke_points(DC *dc, Target &t, const std::vector<POINT> &pts, bool closed) {
    Pen *p = dc->st.pen;
    // A single point has no segment to draw, so nothing happens for it.
    if (!pen_visible(p) || pts.size() < 2)
        return;
    int w = pen_width_dev(dc, p);
    int l = INT32_MAX, tp = INT32_MAX, r = INT32_MIN, b = INT32_MIN;
    for (POINT q : pts) {
        // Target offsets are added while the bounds are collected, because the mask works in
        // surface coordinates and the points come relative to the DC.
        l = std::min(l, q.x + t.ox);
        tp = std::min(tp, q.y + t.oy);
        r = std::max(r, q.x + t.ox);
        b = std::max(b, q.y + t.oy);
    }
    Mask m;
    // The box grows by the pen width on each side to hold thick strokes and their round ends. The
    // extra 1 is there because right and bottom are excluded while the points themselves may be
    // plotted.
    if (!mask_begin(t, l - w, tp - w, r + w + 1, b + w + 1, &m))
        return;
    // One-pixel lines are walked by bresenham, which knows the dash styles. Wider lines go to
    // cairo and are drawn solid with round ends and joins.
    if (w == 1) {
        // One phase for the whole figure, handed from segment to segment.
        int phase = 0;
        size_t n = pts.size();
        for (size_t i = 0; i + 1 < n; ++i)
            bresenham(m, pts[i].x + t.ox, pts[i].y + t.oy, pts[i + 1].x + t.ox, pts[i + 1].y + t.oy,
                      p->lp.lopnStyle, &phase);
        // The closing segment also plots the last vertex, which the segment leading to it left
        // out.
        if (closed)
            bresenham(m, pts[n - 1].x + t.ox, pts[n - 1].y + t.oy, pts[0].x + t.ox, pts[0].y + t.oy,
                      p->lp.lopnStyle, &phase);
    } else {
        cairo_t *cr = mask_cairo(m);
        cairo_set_line_width(cr, w);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        // Half a pixel is added so that the stroke is centred on the middle of the pixels instead
        // of on their corners.
        cairo_move_to(cr, pts[0].x + t.ox + 0.5, pts[0].y + t.oy + 0.5);
        for (size_t i = 1; i < pts.size(); ++i)
            cairo_line_to(cr, pts[i].x + t.ox + 0.5, pts[i].y + t.oy + 0.5);
        if (closed)
            cairo_close_path(cr);
        cairo_stroke(cr);
        cairo_destroy(cr);
    }
    // mask_set writes bytes behind cairo's back, so the surface has to be marked before cairo or
    // anything else relies on its contents.
    cairo_surface_mark_dirty(m.s);
    paint_mask(dc, t, m.s, m.bx, m.by, p->lp.lopnColor, nullptr, dc->st.rop2, false);
}

// Fills a path built by build (in surface coordinates) with the DC's brush.
void fill_path(DC *dc, Target &t, int l, int tp, int r, int b, const std::function<void(cairo_t *)> &build,
               bool even_odd) {
    // A null brush or BS_NULL leaves the inside of a shape alone, and the caller still draws the
    // outline.
    Brush *br = dc->st.brush;
    if (!br || br->style == BS_NULL)
        return;
    Mask m;
    if (!mask_begin(t, l, tp, r, b, &m))
        return;
    cairo_t *cr = mask_cairo(m);
    // The two rules differ where a path crosses itself or encloses another one: even-odd leaves
    // holes, winding fills areas enclosed in the same direction.
    cairo_set_fill_rule(cr, even_odd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
    build(cr);
    cairo_fill(cr);
    cairo_destroy(cr);
    cairo_surface_mark_dirty(m.s);
    // The colour argument is 0 because the brush supplies the colour: paint_mask takes it from a
    // solid brush, or asks brush_pixel for the others.
    paint_mask(dc, t, m.s, m.bx, m.by, 0, br, dc->st.rop2, false);
}

// Counterpart of fill_path for outlines made of curves or thick edges. build receives the pen
// width in pixels so that it can move the path inwards by half of it. Dash styles have no effect
// here; the outline comes out solid.
void stroke_path(DC *dc, Target &t, int l, int tp, int r, int b,
                 const std::function<void(cairo_t *, int)> &build) {
    Pen *p = dc->st.pen;
    if (!pen_visible(p))
        return;
    int w = pen_width_dev(dc, p);
    Mask m;
    // Enlarged by the pen width, since an outline that is not inset reaches beyond the box of its
    // shape.
    if (!mask_begin(t, l - w, tp - w, r + w, b + w, &m))
        return;
    cairo_t *cr = mask_cairo(m);
    cairo_set_line_width(cr, w);
    build(cr, w);
    cairo_stroke(cr);
    cairo_destroy(cr);
    cairo_surface_mark_dirty(m.s);
    paint_mask(dc, t, m.s, m.bx, m.by, p->lp.lopnColor, nullptr, dc->st.rop2, false);
}

// Colour of a brush at one pixel. x and y are relative to the DC, not to the surface, so the
// pattern stays fixed to the window when the window moves. A false return means that the brush has
// nothing to paint there, and out is then left unset.
bool brush_pixel(DC *dc, Brush *b, int x, int y, uint32_t *out) {
    switch (b->style) {
    case BS_SOLID:
        *out = color_to_pixel(resolve_color(dc, b->color));
        return true;
    case BS_HATCHED: {
        // The second modulo keeps the position in 0 to 7 for negative values as well: -3 % 8 is
        // -3, plus 8 is 5. Without it the hatch would shift at the brush origin.
        int px = ((x - dc->st.brush_org.x) % 8 + 8) % 8, py = ((y - dc->st.brush_org.y) % 8 + 8) % 8;
        bool on = false;
        switch (b->hatch) {
        case HS_HORIZONTAL:
            on = py == 7;
            break;
        case HS_VERTICAL:
            on = px == 7;
            break;
        case HS_FDIAGONAL:
            on = px == py;
            break;
        case HS_BDIAGONAL:
            on = px == 7 - py;
            break;
        case HS_CROSS:
            on = px == 7 || py == 7;
            break;
        // What is left is the diagonal cross, since CreateBrushIndirect rejects hatch values out
        // of range.
        default:
            on = px == py || px == 7 - py;
            break;
        }
        if (on) {
            *out = color_to_pixel(resolve_color(dc, b->color));
            return true;
        }
        // Gaps between hatch lines show the old pixels in transparent mode and the background
        // colour otherwise.
        if (dc->st.bk_mode == TRANSPARENT)
            return false;
        *out = color_to_pixel(resolve_color(dc, dc->st.bk_color));
        return true;
    }
    case BS_PATTERN:
    case BS_DIBPATTERN: {
        if (!b->pattern)
            return false;
        int pw = cairo_image_surface_get_width(b->pattern), ph = cairo_image_surface_get_height(b->pattern);
        int px = ((x - dc->st.brush_org.x) % pw + pw) % pw, py = ((y - dc->st.brush_org.y) % ph + ph) % ph;
        const uint8_t *row = cairo_image_surface_get_data(b->pattern) +
                             (size_t)py * cairo_image_surface_get_stride(b->pattern);
        uint32_t v = ((const uint32_t *)row)[px] & 0xFFFFFF;
        // Monochrome patterns take their colours from the DC at drawing time: non-zero pixels get
        // the background colour and zero pixels the text colour. The same brush can thus look
        // different in two contexts.
        if (b->mono_pattern)
            v = color_to_pixel(resolve_color(dc, v ? dc->st.bk_color : dc->st.text_color));
        *out = v;
        return true;
    }
    default:
        return false;
    }
}

// Reduces a colour to white or black by the sum of its channels. Grey 128 sums to 384 and becomes
// white; grey 127 sums to 381 and becomes black.
uint32_t to_mono(uint32_t p) {
    int r = (p >> 16) & 255, g = (p >> 8) & 255, b = p & 255;
    return (r + g + b) >= 384 ? 0xFFFFFF : 0;
}

} // namespace

// A handle is looked up by value before anything is read through it, so null, foreign and freed
// handles give a null pointer. The public calls rely on this for their argument checks.
DC *dc_from(HDC hdc) {
    DC *d = (DC *)hdc;
    return g_dcs.count(d) ? d : nullptr;
}

GdiObj *obj_from(HGDIOBJ h) {
    GdiObj *o = (GdiObj *)h;
    return g_objects.count(o) ? o : nullptr;
}

// The type test is what makes the downcast valid. Null, unknown handles and handles of another
// kind all come back as null, so one check in the caller covers them.
template <typename T> T *obj_as(HGDIOBJ h, int type) {
    GdiObj *o = obj_from(h);
    return o && o->type == type ? static_cast<T *>(o) : nullptr;
}
// The template body is in this .cpp, so other source files can link only to the types instantiated
// here. A further object type needs its own line.
template Pen *obj_as<Pen>(HGDIOBJ, int);
template Brush *obj_as<Brush>(HGDIOBJ, int);
template Font *obj_as<Font>(HGDIOBJ, int);
template Bitmap *obj_as<Bitmap>(HGDIOBJ, int);
template Region *obj_as<Region>(HGDIOBJ, int);
template Palette *obj_as<Palette>(HGDIOBJ, int);
template MetaFile *obj_as<MetaFile>(HGDIOBJ, int);

// An object has no working handle until it has been added here. Creators therefore call this last,
// once the object can no longer fail and be deleted.
void obj_register(GdiObj *o) {
    init_stock();
    g_objects.insert(o);
}

// The cast is not checked. The index has to name a brush slot, and the same holds for the pen and
// font versions below.
Brush *stock_brush(int index) {
    init_stock();
    return (Brush *)g_stock[index];
}
Pen *stock_pen(int index) {
    init_stock();
    return (Pen *)g_stock[index];
}
Font *stock_font(int index) {
    init_stock();
    return (Font *)g_stock[index];
}

// Works out where a DC draws: the surface, the offset from DC to surface coordinates, and the clip
// region in surface coordinates. It is called afresh for each operation, so moved, hidden or
// resized windows are picked up without notification. False means that there is nothing to draw
// on, which many drawing calls still report as success.
bool dc_target(DC *dc, Target *t) {
    if (dc->kind == DC_MEMORY) {
        Bitmap *b = dc->st.bitmap;
        if (!b || !b->surface)
            return false;
        t->s = b->surface;
        // Monochrome bitmaps are also stored with 32 bits per pixel. This flag tells the drawing
        // code to keep each written pixel black or white.
        t->mono = b->bpp == 1;
        cairo_rectangle_int_t r{0, 0, b->w, b->h};
        t->clip = cairo_region_create_rectangle(&r);
    } else if (dc->kind == DC_WINDOW) {
        // The window is looked up by handle each time, so a context that outlives its window finds
        // nothing.
        Wnd *w = g_windows.get(dc->wnd);
        if (!w || w == g_desktop)
            return false;
        Wnd *top = wnd_top_level(w);
        if (!top || !top->surface)
            return false;
        t->s = top->surface;
        POINT o = wnd_origin_in_top(w);
        // Client contexts have their origin at the client corner, the others at the corner of the
        // whole window.
        if (dc->client) {
            RECT c = wnd_client_in_window(w);
            o.x += c.left;
            o.y += c.top;
        }
        t->ox = o.x;
        t->oy = o.y;
        t->clip = window_clip(w, dc->client);
        cairo_rectangle_int_t sr{0, 0, cairo_image_surface_get_width(t->s),
                                 cairo_image_surface_get_height(t->s)};
        // Limits the clip to the pixels that exist. The raster loops write through raw pointers
        // with no other bounds test, so this step must not be skipped.
        cairo_region_intersect_rectangle(t->clip, &sr);
        if (dc->paint_clip) {
            // The paint clip is stored in client coordinates, even for a context of the whole
            // window. That is why the client offset is added here in both cases. A copy is moved,
            // and the stored region stays as it was.
            cairo_region_t *pc = cairo_region_copy(dc->paint_clip);
            RECT c = wnd_client_in_window(w);
            POINT wo = wnd_origin_in_top(w);
            cairo_region_translate(pc, wo.x + c.left, wo.y + c.top);
            cairo_region_intersect(t->clip, pc);
            cairo_region_destroy(pc);
        }
    } else {
        // An information context gets a tiny surface and an empty clip. Drawing calls then run
        // through normally and change nothing. The surface is created on first use and freed by
        // dc_free.
        if (!dc->info_surface)
            dc->info_surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1);
        t->s = dc->info_surface;
        t->clip = cairo_region_create();
    }
    // The application's own clip region is in device coordinates of the DC. It can narrow the area
    // found so far but not widen it.
    if (dc->st.clip) {
        cairo_region_t *c = cairo_region_copy(dc->st.clip);
        cairo_region_translate(c, t->ox, t->oy);
        cairo_region_intersect(t->clip, c);
        cairo_region_destroy(c);
    }
    // Pending cairo drawing must reach memory before the callers read or write pixels directly.
    cairo_surface_flush(t->s);
    return true;
}

// Logical to device coordinates: subtract the window origin, scale, add the viewport origin. Under
// MM_LOMETRIC with both origins at 0, the point (100, 100) becomes (38, -38), since 100 * 96 / 254
// is 37.8 and the y extent is negative. The target offset is not included; callers add it.
POINT lp_to_dp(const DC *dc, int x, int y) {
    const DCState &s = dc->st;
    if (s.map_mode == MM_TEXT)
        return {x - s.worg.x + s.vorg.x, y - s.worg.y + s.vorg.y};
    return {mul_div(x - s.worg.x, s.vext.x, s.wext.x) + s.vorg.x,
            mul_div(y - s.worg.y, s.vext.y, s.wext.y) + s.vorg.y};
}

// Scales a length, so the origins play no part. The extents are taken without sign, so the result
// has the sign of len even when the axis is flipped.
int lx_to_dx_len(const DC *dc, int len) {
    if (dc->st.map_mode == MM_TEXT)
        return len;
    return mul_div(len, std::abs(dc->st.vext.x), std::abs(dc->st.wext.x));
}

int ly_to_dy_len(const DC *dc, int len) {
    if (dc->st.map_mode == MM_TEXT)
        return len;
    return mul_div(len, std::abs(dc->st.vext.y), std::abs(dc->st.wext.y));
}

// A high byte of 1 marks a palette index in the low 16 bits: 0x01000005 means entry 5 of the
// selected palette. An index beyond the palette gives black. For all other values the high byte is
// dropped and the rest is used as plain RGB.
COLORREF resolve_color(const DC *dc, COLORREF c) {
    if ((c >> 24) == 0x01) {
        Palette *p = dc->st.palette;
        UINT i = c & 0xFFFF;
        if (p && i < p->entries.size())
            return RGB(p->entries[i].peRed, p->entries[i].peGreen, p->entries[i].peBlue);
        return 0;
    }
    return c & 0xFFFFFF;
}

// COLORREF keeps red in the low byte, the surfaces keep it in the third. RGB(255, 0, 0) is
// 0x0000FF and becomes the pixel 0xFF0000. The argument should have gone through resolve_color, as
// a palette index has no meaning here.
uint32_t color_to_pixel(COLORREF c) {
    return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}
COLORREF pixel_to_color(uint32_t p) {
    return RGB((p >> 16) & 255, (p >> 8) & 255, p & 255);
}

// A ROP2 code less one is a truth table with four bits, one for each combination of pen and
// destination bit. R2_XORPEN is 7, giving 6, so the terms ~pen & dst and pen & ~dst are joined,
// which is XOR. All 24 colour bits are handled at once.
uint32_t rop2_apply(int rop2, uint32_t pen, uint32_t dst) {
    unsigned t = (unsigned)(rop2 - 1) & 15;
    uint32_t out = 0;
    if (t & 1)
        out |= ~pen & ~dst;
    if (t & 2)
        out |= ~pen & dst;
    if (t & 4)
        out |= pen & ~dst;
    if (t & 8)
        out |= pen & dst;
    // The complements above also set the top byte, so it is cut off before the value counts as a
    // pixel.
    return out & 0xFFFFFF;
}

// Bits 16 to 23 of the code are a truth table. Bit i gives the result for pattern = bit 2, source
// = bit 1 and destination = bit 0 of i. SRCINVERT has the table 0x66, bits 1, 2, 5 and 6, which
// are the cases where source and destination differ.
uint32_t rop3_apply(DWORD rop, uint32_t pat, uint32_t src, uint32_t dst) {
    unsigned table = (rop >> 16) & 0xFF;
    // Shortcuts for a plain source copy and a plain pattern copy. The general loop gives the same
    // colour more slowly.
    if (table == 0xCC)
        return src;
    if (table == 0xF0)
        return pat;
    uint32_t out = 0;
    for (unsigned i = 0; i < 8; ++i) {
        if (!(table & (1u << i)))
            continue;
        uint32_t p = (i & 4) ? pat : ~pat, s = (i & 2) ? src : ~src, d = (i & 1) ? dst : ~dst;
        out |= p & s & d;
    }
    return out & 0xFFFFFF;
}

// Final step for shapes: combines colour or brush with the target wherever the mask is set and the
// clip allows. bx and by place the mask on the surface. With blend off, any non-zero coverage
// counts as full; with blend on, the coverage is used as opacity.
void paint_mask(DC *dc, Target &t, cairo_surface_t *mask, int bx, int by, COLORREF color, Brush *brush,
                int rop2, bool blend) {
    if (rop2 == R2_NOP)
        return;
    int mw = cairo_image_surface_get_width(mask), mh = cairo_image_surface_get_height(mask);
    uint8_t *data = cairo_image_surface_get_data(t.s);
    int stride = cairo_image_surface_get_stride(t.s);
    // A solid brush is one colour everywhere: worked out once, not per pixel.
    if (brush && brush->style == BS_SOLID) {
        color = brush->color;
        brush = nullptr;
    }
    uint32_t solid = color_to_pixel(resolve_color(dc, color));
    // Reduced before the raster operation, so that inversions on monochrome targets work on pure
    // black and white.
    if (t.mono)
        solid = to_mono(solid);
    // The rectangles of a cairo region do not overlap, so each pixel is combined at most once. XOR
    // and inversion depend on this, as a second pass would undo the first.
    int n = cairo_region_num_rectangles(t.clip);
    for (int i = 0; i < n; ++i) {
        cairo_rectangle_int_t r;
        cairo_region_get_rectangle(t.clip, i, &r);
        int x0 = std::max(r.x, bx), y0 = std::max(r.y, by);
        int x1 = std::min(r.x + r.width, bx + mw), y1 = std::min(r.y + r.height, by + mh);
        for (int y = y0; y < y1; ++y) {
            const uint8_t *mrow = mask_row(mask, y - by);
            uint32_t *drow = (uint32_t *)(data + (size_t)y * stride);
            for (int x = x0; x < x1; ++x) {
                uint8_t a = mrow[x - bx];
                if (!a)
                    continue;
                uint32_t src = solid;
                if (brush) {
                    // The target offset is taken off again, because brush positions count from the
                    // DC's origin. Pixels where the brush has a gap are left alone.
                    if (!brush_pixel(dc, brush, x - t.ox, y - t.oy, &src))
                        continue;
                    if (t.mono)
                        src = to_mono(src);
                }
                uint32_t d = drow[x] & 0xFFFFFF;
                uint32_t out;
                if (rop2 == R2_COPYPEN && blend && a < 255) {
                    // Weighted mean of new and old colour per channel. With coverage 128, a white
                    // source over black gives 255 * 128 / 255 = 128.
                    uint32_t rr = (((src >> 16) & 255) * a + ((d >> 16) & 255) * (255 - a)) / 255;
                    uint32_t gg = (((src >> 8) & 255) * a + ((d >> 8) & 255) * (255 - a)) / 255;
                    uint32_t bb = ((src & 255) * a + (d & 255) * (255 - a)) / 255;
                    out = (rr << 16) | (gg << 8) | bb;
                } else {
                    // Partial coverage cannot be mixed in a bitwise operation, so it is rounded:
                    // below 128 the pixel is skipped, otherwise it is combined in full.
                    if (blend && a < 128)
                        continue;
                    out = rop2 == R2_COPYPEN ? src : rop2_apply(rop2, src, d);
                }
                drow[x] = 0xFF000000u | out;
            }
        }
    }
    cairo_surface_mark_dirty(t.s);
}

// Fills a region given in surface coordinates. Solid brushes write straight to the surface;
// patterned ones go through a mask and paint_mask, so the brush logic exists once. A null brush
// counts as solid black.
void paint_region(DC *dc, Target &t, const cairo_region_t *region, Brush *brush, int rop2) {
    if (rop2 == R2_NOP)
        return;
    if (!brush || brush->style == BS_SOLID) {
        // One colour: straight into the pixels the clip lets through.
        uint32_t solid = color_to_pixel(resolve_color(dc, brush ? brush->color : 0));
        if (t.mono)
            solid = to_mono(solid);
        // The clip is applied to a copy, since the region belongs to the caller.
        cairo_region_t *area = cairo_region_copy(region);
        cairo_region_intersect(area, t.clip);
        uint8_t *data = cairo_image_surface_get_data(t.s);
        int stride = cairo_image_surface_get_stride(t.s);
        int n = cairo_region_num_rectangles(area);
        for (int i = 0; i < n; ++i) {
            cairo_rectangle_int_t r;
            cairo_region_get_rectangle(area, i, &r);
            for (int y = r.y; y < r.y + r.height; ++y) {
                uint32_t *drow = (uint32_t *)(data + (size_t)y * stride);
                for (int x = r.x; x < r.x + r.width; ++x)
                    drow[x] = 0xFF000000u |
                              (rop2 == R2_COPYPEN ? solid : rop2_apply(rop2, solid, drow[x] & 0xFFFFFF));
            }
        }
        cairo_region_destroy(area);
        cairo_surface_mark_dirty(t.s);
        return;
    }
    cairo_rectangle_int_t ext;
    cairo_region_get_extents(region, &ext);
    Mask m;
    if (!mask_begin(t, ext.x, ext.y, ext.x + ext.width, ext.y + ext.height, &m))
        return;
    int n = cairo_region_num_rectangles(region);
    for (int i = 0; i < n; ++i) {
        cairo_rectangle_int_t r;
        cairo_region_get_rectangle(region, i, &r);
        // The mask may be smaller than the region because mask_begin cut it to the clip extents,
        // so each rectangle is cut to it as well.
        for (int y = std::max(r.y, m.by); y < std::min(r.y + r.height, m.by + m.bh); ++y) {
            uint8_t *row = mask_row(m.s, y - m.by);
            for (int x = std::max(r.x, m.bx); x < std::min(r.x + r.width, m.bx + m.bw); ++x)
                row[x - m.bx] = 255;
        }
    }
    cairo_surface_mark_dirty(m.s);
    paint_mask(dc, t, m.s, m.bx, m.by, 0, brush, rop2, false);
}

// Turns coverage into a region by collecting runs of set pixels in each row. A row 0, 255, 255, 0
// with ox = 10 gives a rectangle at x = 11, two wide and one high. Coverage from 128 upwards
// counts as inside. The caller owns the result.
cairo_region_t *region_from_mask(cairo_surface_t *mask, int ox, int oy) {
    cairo_surface_flush(mask);
    cairo_region_t *r = cairo_region_create();
    int w = cairo_image_surface_get_width(mask), h = cairo_image_surface_get_height(mask);
    for (int y = 0; y < h; ++y) {
        const uint8_t *row = mask_row(mask, y);
        int x = 0;
        while (x < w) {
            while (x < w && row[x] < 128)
                ++x;
            int s = x;
            while (x < w && row[x] >= 128)
                ++x;
            // At the end of a row the run can be empty, and nothing is added then.
            if (x > s) {
                cairo_rectangle_int_t c{s + ox, y + oy, x - s, 1};
                cairo_region_union_rectangle(r, &c);
            }
        }
    }
    return r;
}

// Hands out a context for a window. Windows whose class has CS_OWNDC or CS_CLASSDC keep one client
// context, so attributes set by the program last from one call to the next. In all other cases a
// new context with default attributes is made, to be given back with dc_release.
HDC dc_for_window(Wnd *w, bool client) {
    if (w->own_dc && client) {
        // The stored handle is checked, and if it no longer resolves a new context takes its
        // place.
        DC *dc = dc_from(w->own_dc);
        if (dc)
            return w->own_dc;
    }
    DC *dc = dc_new(DC_WINDOW);
    dc->wnd = w->handle;
    dc->client = client;
    if (client && w->cls && (w->cls->wc.style & (CS_OWNDC | CS_CLASSDC))) {
        dc->own = true;
        w->own_dc = (HDC)dc;
    }
    return (HDC)dc;
}

// Ends the use of a window context. The paint clip is dropped in any case, as it belongs to one
// paint cycle. A context owned by its window survives with its attributes; the others are freed.
void dc_release(HDC hdc) {
    DC *dc = dc_from(hdc);
    if (!dc)
        return;
    if (dc->paint_clip) {
        cairo_region_destroy(dc->paint_clip);
        dc->paint_clip = nullptr;
    }
    if (dc->own)
        return;
    dc_free(dc);
}

// Keeps a copy, so the caller may destroy its region at once. A null region removes the limit.
void dc_set_paint_clip(HDC hdc, const cairo_region_t *region_in_client) {
    DC *dc = dc_from(hdc);
    if (!dc)
        return;
    if (dc->paint_clip)
        cairo_region_destroy(dc->paint_clip);
    dc->paint_clip = region_in_client ? cairo_region_copy(region_in_client) : nullptr;
}

void gdi_reset_dcs_of_window(Wnd *w) {
    // Collected first, because dc_free erases from g_dcs and would upset a loop over that set.
    std::vector<DC *> gone;
    for (DC *dc : g_dcs)
        if (dc->kind == DC_WINDOW && dc->wnd == w->handle)
            gone.push_back(dc);
    for (DC *dc : gone) {
        // A context of a window that is gone draws nowhere.
        dc->kind = DC_INFO;
        dc->wnd = 0;
        // Contexts owned by the window go with it. Others may still be held by the program, so
        // their handles stay valid until they are released.
        if (dc->own)
            dc_free(dc);
    }
    w->own_dc = nullptr;
}

// Nothing to do: dc_target reads the surface from the window on each call, so no context keeps an
// old pointer.
void gdi_surface_replaced(Wnd *) {}

// Brings the module back to its starting state while keeping the stock objects. The contexts go
// first, since freeing them touches the counts of their objects and deletes their default bitmaps,
// which must then no longer be in g_objects.
void gdi_reset(void) {
    std::vector<DC *> dcs(g_dcs.begin(), g_dcs.end());
    for (DC *dc : dcs)
        dc_free(dc);
    // A separate list is needed because erasing while looping over the set would invalidate the
    // iterator.
    std::vector<GdiObj *> objs;
    for (GdiObj *o : g_objects)
        if (!o->stock)
            objs.push_back(o);
    for (GdiObj *o : objs) {
        g_objects.erase(o);
        delete o;
    }
    // Only stock objects are left at this point and no context can be using them.
    for (GdiObj *o : g_objects)
        o->selected = 0;
    font_reset();
    icons_reset();
}

} // namespace win

using namespace win;

namespace {
const WIN_PRINTERHOOKS *g_printer_hooks = nullptr; // set by the printer library
} // namespace

extern "C" {

// Makes a memory context; the argument has no influence. It starts with a white monochrome bitmap
// of 1 by 1 pixel, so drawing is limited to that pixel until the program selects a bitmap of its
// own.
HDC CreateCompatibleDC(HDC) {
    DC *dc = dc_new(DC_MEMORY);
    Bitmap *b = new Bitmap;
    b->type = GT_BITMAP;
    b->w = b->h = 1;
    b->bpp = 1;
    b->surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1);
    uint32_t *px = (uint32_t *)cairo_image_surface_get_data(b->surface);
    px[0] = 0xFFFFFFFF;
    cairo_surface_mark_dirty(b->surface);
    g_objects.insert(b);
    // Remembered so that the DC can delete it at the end, even when another bitmap is selected by
    // then.
    dc->default_bitmap = b;
    dc->st.bitmap = b;
    // Count and back pointer are set by hand, since this bitmap does not come in through
    // SelectObject.
    b->selected = 1;
    b->dc = dc;
    return (HDC)dc;
}

// DISPLAY, in upper or lower case, gives an information context that can be queried and measured
// but paints nothing. Other driver names go to the printer hooks, and the result is null when none
// are installed.
HDC CreateDC(LPCSTR driver, LPCSTR device, LPCSTR output, const void *init) {
    if (!driver || strcasecmp(driver, "DISPLAY") != 0)
        return g_printer_hooks && driver ? g_printer_hooks->create(driver, device, output, init) : nullptr;
    return (HDC)dc_new(DC_INFO);
}

HDC CreateIC(LPCSTR driver, LPCSTR device, LPCSTR output, const void *init) {
    return CreateDC(driver, device, output, init);
}

// Frees memory and information contexts. Window contexts are refused, whether owned or not,
// because dc_release is their way out.
BOOL DeleteDC(HDC hdc) {
    DC *dc = dc_from(hdc);
    if (!dc)
        return FALSE;
    // Called before the checks and while the handle still resolves, so the printer side can look
    // the context up.
    if (g_printer_hooks)
        g_printer_hooks->destroy(hdc);
    if (dc->kind == DC_WINDOW && !dc->own)
        return FALSE;
    if (dc->own)
        return FALSE;
    if (dc->st.bitmap && dc->st.bitmap != dc->default_bitmap) {
        dc->st.bitmap->selected--;
        dc->st.bitmap->dc = nullptr;
        dc->st.bitmap = nullptr;
    }
    dc_free(dc);
    return TRUE;
}

// Pushes a copy of the whole state and returns its level, counting from 1. The current state stays
// as it is. 0 means that the handle was not valid.
int SaveDC(HDC hdc) {
    DC *dc = dc_from(hdc);
    if (!dc)
        return 0;
    DCState s = dc->st;
    // The plain copy shares its pointers with the current state; this gives it counts and a clip
    // region of its own.
    state_copy_refs(s);
    // state_copy_refs leaves the bitmap out, so its count is raised here. RestoreDC and dc_free
    // lower it again.
    if (s.bitmap)
        s.bitmap->selected++;
    dc->saved.push_back(s);
    return (int)dc->saved.size();
}

BOOL RestoreDC(HDC hdc, int level) {
    DC *dc = dc_from(hdc);
    if (!dc || dc->saved.empty())
        return FALSE;
    int n = (int)dc->saved.size();
    // Negative levels count back from the newest. With three saved states, -1 becomes 3 and -3
    // becomes 1.
    if (level < 0)
        level = n + 1 + level;
    if (level < 1 || level > n)
        return FALSE;
    // States above the wanted level are thrown away, so they cannot be restored later.
    while ((int)dc->saved.size() > level) {
        DCState &s = dc->saved.back();
        state_release(s);
        if (s.bitmap)
            s.bitmap->selected--;
        dc->saved.pop_back();
    }
    // The popped state brings its counts and clip region with it. They pass to the current state
    // unchanged, so no count is raised here.
    DCState s = dc->saved.back();
    dc->saved.pop_back();
    // Noted before the state is overwritten, as the bitmap is not covered by state_release.
    Bitmap *old_bmp = dc->st.bitmap;
    state_release(dc->st);
    if (old_bmp) {
        old_bmp->selected--;
        // The link is cleared first and set again further down. If the old and the restored bitmap
        // are the same one, it still ends up pointing at this DC.
        if (old_bmp->dc == dc)
            old_bmp->dc = nullptr;
    }
    dc->st = s;
    if (s.bitmap)
        s.bitmap->dc = dc;
    return TRUE;
}

// Answers for the screen unless the printer hooks recognise the context and supply a value of
// their own.
int GetDeviceCaps(HDC hdc, int index) {
    int printer_value = 0;
    if (g_printer_hooks && g_printer_hooks->caps(hdc, index, &printer_value))
        return printer_value;
    switch (index) {
    case DRIVERVERSION:
        return 0x30A;
    case TECHNOLOGY:
        return DT_RASDISPLAY;
    case HORZSIZE:
        // Size in millimetres at 96 pixels per inch: pixels * 25.4 / 96, written in whole numbers.
        // A width of 1920 pixels gives 508.
        return g_screen_w * 254 / 960;
    case VERTSIZE:
        return g_screen_h * 254 / 960;
    case HORZRES:
        return g_screen_w;
    case VERTRES:
        return g_screen_h;
    case BITSPIXEL:
        return 24;
    case PLANES:
        return 1;
    case NUMBRUSHES:
    case NUMPENS:
    case NUMCOLORS:
        return -1;
    case NUMFONTS:
        return 0;
    case ASPECTX:
    case ASPECTY:
        return 36;
    case ASPECTXY:
        // The diagonal of a 36 by 36 pixel aspect, rounded: the square root of 2592 is 50.9.
        return 51;
    case LOGPIXELSX:
    case LOGPIXELSY:
        return 96;
    case RASTERCAPS:
        // RC_PALETTE is absent, in keeping with a palette size of 0: colours are true colour and
        // programs need not manage a hardware palette.
        return RC_BITBLT | RC_BITMAP64 | RC_GDI20_OUTPUT | RC_DI_BITMAP | RC_DIBTODEV | RC_BIGFONT |
               RC_STRETCHBLT | RC_FLOODFILL | RC_STRETCHDIB;
    case CURVECAPS:
    case LINECAPS:
    case POLYGONALCAPS:
        return 0xFF;
    case TEXTCAPS:
        return 0x7FFF;
    case CLIPCAPS:
        return 1;
    case SIZEPALETTE:
        return 0;
    case NUMRESERVED:
        return 20;
    case COLORRES:
        return 24;
    default:
        return 0;
    }
}

// Defines a setter that returns the previous value and a getter for one field of the state. Both
// give 0 for an invalid handle. The values are stored unchecked, so attributes that need a range
// test, such as ROP2, have functions of their own.
#define DC_ATTR(getter, setter, field, type)                                                                 \
    type setter(HDC hdc, type v) {                                                                           \
        DC *dc = dc_from(hdc);                                                                               \
        if (!dc)                                                                                             \
            return 0;                                                                                        \
        type old = dc->st.field;                                                                             \
        dc->st.field = v;                                                                                    \
        return old;                                                                                          \
    }                                                                                                        \
    type getter(HDC hdc) {                                                                                   \
        DC *dc = dc_from(hdc);                                                                               \
        return dc ? dc->st.field : 0;                                                                        \
    }

DC_ATTR(GetBkMode, SetBkMode, bk_mode, int)
DC_ATTR(GetPolyFillMode, SetPolyFillMode, poly_fill, int)
DC_ATTR(GetStretchBltMode, SetStretchBltMode, stretch_mode, int)
DC_ATTR(GetTextAlign, SetTextAlign, text_align, UINT)
DC_ATTR(GetTextCharacterExtra, SetTextCharacterExtra, char_extra, int)

int SetROP2(HDC hdc, int mode) {
    DC *dc = dc_from(hdc);
    // Codes outside 1 to 16 are turned away, since rop2_apply uses the code less one as a table of
    // four bits.
    if (!dc || mode < R2_BLACK || mode > R2_WHITE)
        return 0;
    int old = dc->st.rop2;
    dc->st.rop2 = mode;
    return old;
}

int GetROP2(HDC hdc) {
    DC *dc = dc_from(hdc);
    return dc ? dc->st.rop2 : 0;
}

COLORREF SetBkColor(HDC hdc, COLORREF c) {
    DC *dc = dc_from(hdc);
    // Failure is CLR_INVALID instead of 0, because 0 is black and a proper answer.
    if (!dc)
        return CLR_INVALID;
    COLORREF old = dc->st.bk_color;
    // Stored as given. A palette index is resolved when it is drawn with, so a later palette
    // change shows.
    dc->st.bk_color = c;
    return old;
}

COLORREF GetBkColor(HDC hdc) {
    DC *dc = dc_from(hdc);
    return dc ? dc->st.bk_color : CLR_INVALID;
}

COLORREF SetTextColor(HDC hdc, COLORREF c) {
    DC *dc = dc_from(hdc);
    if (!dc)
        return CLR_INVALID;
    COLORREF old = dc->st.text_color;
    dc->st.text_color = c;
    return old;
}

COLORREF GetTextColor(HDC hdc) {
    DC *dc = dc_from(hdc);
    return dc ? dc->st.text_color : CLR_INVALID;
}

// Stores the values only; no text is measured or drawn here.
int SetTextJustification(HDC hdc, int breakExtra, int breakCount) {
    DC *dc = dc_from(hdc);
    if (!dc)
        return 0;
    dc->st.break_extra = breakExtra;
    dc->st.break_count = breakCount;
    return 1;
}

DWORD SetBrushOrg(HDC hdc, int x, int y) {
    DC *dc = dc_from(hdc);
    if (!dc)
        return 0;
    // Both coordinates are packed into 16 bits each, as the Windows 3.x calls return them. Larger
    // values lose their upper bits in the return value but not in the stored point.
    DWORD old = (DWORD)MAKELONG(dc->st.brush_org.x, dc->st.brush_org.y);
    dc->st.brush_org = {x, y};
    return old;
}

DWORD GetBrushOrg(HDC hdc) {
    DC *dc = dc_from(hdc);
    return dc ? (DWORD)MAKELONG(dc->st.brush_org.x, dc->st.brush_org.y) : 0;
}

// The target has full colour, so the nearest colour is the colour itself once a palette index has
// been looked up.
COLORREF GetNearestColor(HDC hdc, COLORREF color) {
    DC *dc = dc_from(hdc);
    return dc ? resolve_color(dc, color) : CLR_INVALID;
}

// Sets the mode and the extents that go with it; the origins stay. MM_ANISOTROPIC keeps the
// extents found, so a program can begin from those of the previous mode.
int SetMapMode(HDC hdc, int mode) {
    DC *dc = dc_from(hdc);
    if (!dc || mode < MM_TEXT || mode > MM_ANISOTROPIC)
        return 0;
    int old = dc->st.map_mode;
    dc->st.map_mode = mode;
    DCState &s = dc->st;
    // Fixed scales at 96 pixels per inch; y grows upwards in the metric and English modes.
    switch (mode) {
    case MM_TEXT:
        s.wext = {1, 1};
        s.vext = {1, 1};
        break;
    case MM_LOMETRIC:
        // 254 units of a tenth of a millimetre are one inch, which is 96 pixels. The other fixed
        // modes follow the same pattern with their own number of units per inch.
        s.wext = {254, 254};
        s.vext = {96, -96};
        break;
    case MM_HIMETRIC:
        s.wext = {2540, 2540};
        s.vext = {96, -96};
        break;
    case MM_LOENGLISH:
        s.wext = {100, 100};
        s.vext = {96, -96};
        break;
    case MM_HIENGLISH:
        s.wext = {1000, 1000};
        s.vext = {96, -96};
        break;
    case MM_TWIPS:
        s.wext = {1440, 1440};
        s.vext = {96, -96};
        break;
    case MM_ISOTROPIC:
        // Coming from MM_ANISOTROPIC, the extents set by the program are kept. From other modes
        // the metric scale is the starting point.
        if (old != MM_ANISOTROPIC) {
            s.wext = {254, 254};
            s.vext = {96, -96};
        }
        break;
    default:
        break;
    }
    return old;
}

int GetMapMode(HDC hdc) {
    DC *dc = dc_from(hdc);
    return dc ? dc->st.map_mode : 0;
}

// Makes both scales equal in MM_ISOTROPIC by reducing one viewport extent. With window extents of
// 100 by 100 and viewport extents of 200 by 100 the scales are 2 and 1, so the x extent becomes
// 200 * 1 / 2 = 100. Signs are kept, so a flipped axis stays flipped.
static void iso_adjust(DCState &s) {
    if (s.map_mode != MM_ISOTROPIC || !s.wext.x || !s.wext.y || !s.vext.x || !s.vext.y)
        return;
    // The smaller scale wins, so that a unit is as long in both directions.
    double sx = std::fabs((double)s.vext.x / s.wext.x), sy = std::fabs((double)s.vext.y / s.wext.y);
    if (sx < sy)
        s.vext.y = (int)std::lround(s.vext.y * sx / sy);
    else if (sy < sx)
        s.vext.x = (int)std::lround(s.vext.x * sy / sx);
}

// Shared body of the origin and extent setters; the member pointer selects the field. It returns
// the previous value packed into 16 bits per coordinate.
static DWORD set_point(HDC hdc, POINT DCState::*field, int x, int y, bool ext) {
    DC *dc = dc_from(hdc);
    if (!dc)
        return 0;
    POINT &p = dc->st.*field;
    DWORD old = (DWORD)MAKELONG(p.x, p.y);
    if (ext) {
        // In the fixed modes the scale belongs to the mode. The call is ignored there and still
        // returns the current extent.
        if (dc->st.map_mode != MM_ISOTROPIC && dc->st.map_mode != MM_ANISOTROPIC)
            return old;
        // Extents are used as divisors in the conversions, so zero is not accepted.
        if (x == 0 || y == 0)
            return 0;
    }
    p = {x, y};
    // Runs after either extent has been set, but it is the viewport extent that gets adjusted.
    // Setting the window extent first therefore gives the expected result.
    if (ext)
        iso_adjust(dc->st);
    return old;
}

static DWORD get_point(HDC hdc, POINT DCState::*field) {
    DC *dc = dc_from(hdc);
    if (!dc)
        return 0;
    POINT p = dc->st.*field;
    return (DWORD)MAKELONG(p.x, p.y);
}

DWORD SetWindowOrg(HDC hdc, int x, int y) {
    return set_point(hdc, &DCState::worg, x, y, false);
}
DWORD GetWindowOrg(HDC hdc) {
    return get_point(hdc, &DCState::worg);
}
DWORD SetWindowExt(HDC hdc, int x, int y) {
    return set_point(hdc, &DCState::wext, x, y, true);
}
DWORD GetWindowExt(HDC hdc) {
    return get_point(hdc, &DCState::wext);
}
DWORD SetViewportOrg(HDC hdc, int x, int y) {
    return set_point(hdc, &DCState::vorg, x, y, false);
}
DWORD GetViewportOrg(HDC hdc) {
    return get_point(hdc, &DCState::vorg);
}
DWORD SetViewportExt(HDC hdc, int x, int y) {
    return set_point(hdc, &DCState::vext, x, y, true);
}
DWORD GetViewportExt(HDC hdc) {
    return get_point(hdc, &DCState::vext);
}

// Goes through the setter, so the return value is the previous origin in the same packed form.
DWORD OffsetWindowOrg(HDC hdc, int dx, int dy) {
    DC *dc = dc_from(hdc);
    if (!dc)
        return 0;
    return SetWindowOrg(hdc, dc->st.worg.x + dx, dc->st.worg.y + dy);
}

DWORD OffsetViewportOrg(HDC hdc, int dx, int dy) {
    DC *dc = dc_from(hdc);
    if (!dc)
        return 0;
    return SetViewportOrg(hdc, dc->st.vorg.x + dx, dc->st.vorg.y + dy);
}

BOOL LPtoDP(HDC hdc, LPPOINT points, int count) {
    DC *dc = dc_from(hdc);
    if (!dc || !points)
        return FALSE;
    for (int i = 0; i < count; ++i)
        points[i] = lp_to_dp(dc, points[i].x, points[i].y);
    return TRUE;
}

// Inverse of LPtoDP. Both directions round, so a round trip need not return the same number: under
// MM_LOMETRIC logical 100 becomes device 38, and 38 * 254 / 96 gives 101.
BOOL DPtoLP(HDC hdc, LPPOINT points, int count) {
    DC *dc = dc_from(hdc);
    if (!dc || !points)
        return FALSE;
    const DCState &s = dc->st;
    for (int i = 0; i < count; ++i) {
        if (s.map_mode == MM_TEXT) {
            points[i] = {points[i].x - s.vorg.x + s.worg.x, points[i].y - s.vorg.y + s.worg.y};
        } else {
            points[i] = {mul_div(points[i].x - s.vorg.x, s.wext.x, s.vext.x) + s.worg.x,
                         mul_div(points[i].y - s.vorg.y, s.wext.y, s.vext.y) + s.worg.y};
        }
    }
    return TRUE;
}

// Stock handles are shared and need not be deleted. Index 9 lies in the valid range but has no
// object, so it gives null.
HGDIOBJ GetStockObject(int index) {
    init_stock();
    if (index < 0 || index > SYSTEM_FIXED_FONT)
        return nullptr;
    return g_stock[index];
}

// The kind of object decides which slot it goes into, and the previous object is returned so that
// the caller can put it back. Palettes are not accepted here; SelectPalette takes them.
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ h) {
    DC *dc = dc_from(hdc);
    GdiObj *o = obj_from(h);
    if (!dc || !o)
        return nullptr;
    HGDIOBJ old = nullptr;
    switch (o->type) {
    case GT_PEN:
        old = dc->st.pen;
        select_into((GdiObj **)&dc->st.pen, o);
        return old;
    case GT_BRUSH:
        old = dc->st.brush;
        select_into((GdiObj **)&dc->st.brush, o);
        return old;
    case GT_FONT:
        old = dc->st.font;
        select_into((GdiObj **)&dc->st.font, o);
        return old;
    case GT_BITMAP: {
        Bitmap *b = (Bitmap *)o;
        // Only memory contexts draw on a bitmap of their own. Windows have a surface.
        if (dc->kind != DC_MEMORY)
            return nullptr;
        if (b->dc && b->dc != dc)
            return nullptr; // a bitmap is selected into one memory context at a time
        old = dc->st.bitmap;
        if (dc->st.bitmap) {
            // The old bitmap lets go before the new one is tied in. Selecting the same bitmap
            // again thus ends with the same count and a valid back pointer.
            dc->st.bitmap->selected--;
            dc->st.bitmap->dc = nullptr;
        }
        dc->st.bitmap = b;
        b->selected++;
        b->dc = dc;
        return old;
    }
    case GT_REGION:
        // A region is copied into the DC, not held by it. The return value is therefore the kind
        // of region, cast to a handle, and not a previous object.
        return (HGDIOBJ)(uintptr_t)SelectClipRgn(hdc, (HRGN)h);
    default:
        return nullptr;
    }
}

// Refuses stock objects and objects still selected in some context, including those held by states
// pushed with SaveDC. The caller has to select something else first.
BOOL DeleteObject(HGDIOBJ h) {
    GdiObj *o = obj_from(h);
    if (!o || o->stock)
        return FALSE;
    if (o->selected > 0)
        return FALSE;
    g_objects.erase(o);
    delete o;
    return TRUE;
}

int GetObject(HGDIOBJ h, int size, LPVOID out) {
    GdiObj *o = obj_from(h);
    if (!o)
        return 0;
    auto copy = [&](const void *src, int n) {
        // Without a buffer the full size is returned, so that the caller can allocate it.
        // Otherwise no more than size bytes are copied, and that number is returned.
        if (!out)
            return n;
        int k = std::min(n, size);
        if (k > 0)
            std::memcpy(out, src, (size_t)k);
        return k;
    };
    switch (o->type) {
    case GT_PEN:
        return copy(&((Pen *)o)->lp, (int)sizeof(LOGPEN));
    case GT_BRUSH: {
        Brush *b = (Brush *)o;
        // The structure is built on the spot, because a brush does not store a LOGBRUSH.
        LOGBRUSH lb{b->style, b->color, (UINT_PTR)b->hatch};
        return copy(&lb, (int)sizeof lb);
    }
    case GT_FONT:
        return copy(&((Font *)o)->lf, (int)sizeof(LOGFONT));
    case GT_BITMAP: {
        Bitmap *b = (Bitmap *)o;
        BITMAP bm{};
        bm.bmType = 0;
        bm.bmWidth = b->w;
        bm.bmHeight = b->h;
        bm.bmPlanes = 1;
        // All bitmaps that are not monochrome report 24 bits, matching what GetDeviceCaps says
        // about the screen.
        bm.bmBitsPixel = (BYTE)(b->bpp == 1 ? 1 : 24);
        // Rows are rounded up to whole 16-bit words. A width of 10 at 1 bit gives (10 + 15) / 16 =
        // 1 word, or 2 bytes; a width of 3 at 24 bits gives 5 words, or 10 bytes.
        bm.bmWidthBytes = ((b->w * bm.bmBitsPixel + 15) / 16) * 2;
        return copy(&bm, (int)sizeof bm);
    }
    case GT_PALETTE: {
        WORD n = (WORD)((Palette *)o)->entries.size();
        // For a palette just the number of entries is delivered, as a 16-bit value.
        return copy(&n, 2);
    }
    default:
        return 0;
    }
}

DWORD GetObjectType(HGDIOBJ h) {
    // Contexts live in their own set, so they have to be tried before the object lookup.
    if (DC *dc = dc_from((HDC)h))
        return dc->kind == DC_MEMORY ? OBJ_MEMDC : OBJ_DC;
    GdiObj *o = obj_from(h);
    return o ? (DWORD)o->type : 0;
}

// Brush origins and palettes are read anew at each drawing call, so there is nothing to reset. The
// result just tells whether the handle is valid.
BOOL UnrealizeObject(HGDIOBJ h) {
    return obj_from(h) != nullptr;
}

HGDIOBJ GetCurrentObject(HDC hdc, UINT type) {
    DC *dc = dc_from(hdc);
    if (!dc)
        return nullptr;
    switch (type) {
    case OBJ_PEN:
        return dc->st.pen;
    case OBJ_BRUSH:
        return dc->st.brush;
    case OBJ_FONT:
        return dc->st.font;
    case OBJ_BITMAP:
        return dc->st.bitmap;
    case OBJ_PAL:
        return dc->st.palette;
    default:
        return nullptr;
    }
}

HPEN CreatePen(int style, int width, COLORREF color) {
    LOGPEN lp{(UINT)style, {width, 0}, color};
    return CreatePenIndirect(&lp);
}

HPEN CreatePenIndirect(const LOGPEN *lp) {
    // The style is unsigned here, so a negative one passed to CreatePen has become a huge number
    // and fails this test too.
    if (!lp || lp->lopnStyle > PS_INSIDEFRAME)
        return nullptr;
    Pen *p = new Pen;
    p->type = GT_PEN;
    p->lp = *lp;
    // Styled pens are one pixel wide.
    if (p->lp.lopnStyle >= PS_DASH && p->lp.lopnStyle <= PS_DASHDOTDOT && p->lp.lopnWidth.x > 1)
        p->lp.lopnStyle = PS_SOLID;
    obj_register(p);
    return (HPEN)p;
}

HBRUSH CreateSolidBrush(COLORREF color) {
    LOGBRUSH lb{BS_SOLID, color, 0};
    return CreateBrushIndirect(&lb);
}

HBRUSH CreateHatchBrush(int style, COLORREF color) {
    LOGBRUSH lb{BS_HATCHED, color, (UINT_PTR)style};
    return CreateBrushIndirect(&lb);
}

HBRUSH CreatePatternBrush(HBITMAP bitmap) {
    // A LOGBRUSH carries the bitmap handle in the hatch field. CreateBrushIndirect reads it
    // according to the style.
    LOGBRUSH lb{BS_PATTERN, 0, (UINT_PTR)bitmap};
    return CreateBrushIndirect(&lb);
}

HBRUSH CreateDIBPatternBrush(HGLOBAL packedDib, UINT usage) {
    LOGBRUSH lb{BS_DIBPATTERN, usage, (UINT_PTR)packedDib};
    return CreateBrushIndirect(&lb);
}

// All brush creators end up here. The object is registered at the very end, so the error paths can
// simply delete it: no handle to it exists yet.
HBRUSH CreateBrushIndirect(const LOGBRUSH *lb) {
    if (!lb)
        return nullptr;
    Brush *b = new Brush;
    b->type = GT_BRUSH;
    b->style = lb->lbStyle;
    b->color = lb->lbColor;
    if (lb->lbStyle == BS_HATCHED) {
        b->hatch = (int)lb->lbHatch;
        // Checked here so that brush_pixel can treat its last case as the diagonal cross.
        if (b->hatch < HS_HORIZONTAL || b->hatch > HS_DIAGCROSS) {
            delete b;
            return nullptr;
        }
    } else if (lb->lbStyle == BS_PATTERN) {
        Bitmap *bmp = obj_as<Bitmap>((HGDIOBJ)lb->lbHatch, GT_BITMAP);
        if (!bmp) {
            delete b;
            return nullptr;
        }
        // The pattern is copied: the bitmap may be deleted afterwards.
        int w = std::min(bmp->w, 8), h = std::min(bmp->h, 8);
        // At most 8 by 8 pixels are taken, from the upper left corner of a larger bitmap. Smaller
        // bitmaps keep their size and repeat sooner.
        b->pattern = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
        cairo_t *cr = cairo_create(b->pattern);
        cairo_set_source_surface(cr, bmp->surface, 0, 0);
        // Copies the pixels as they are instead of laying them over the new surface.
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_paint(cr);
        cairo_destroy(cr);
        cairo_surface_flush(b->pattern);
        // For a monochrome bitmap the two pixel values are placeholders, to be replaced by the
        // colours of the DC when painting.
        b->mono_pattern = bmp->bpp == 1;
    } else if (lb->lbStyle == BS_DIBPATTERN) {
        HGLOBAL g = (HGLOBAL)lb->lbHatch;
        const uint8_t *p = (const uint8_t *)GlobalLock(g);
        // The bits are needed only while the temporary bitmap is being built, so the block is
        // unlocked straight afterwards, whether or not that worked.
        HBITMAP hb = p ? bitmap_from_dib(p, GlobalSize(g)) : nullptr;
        if (p)
            GlobalUnlock(g);
        Bitmap *bmp = obj_as<Bitmap>(hb, GT_BITMAP);
        if (!bmp) {
            delete b;
            return nullptr;
        }
        // The surface changes owner instead of being copied. The pointer in the bitmap must be
        // cleared before DeleteObject, or the brush could be left with a destroyed surface. This
        // kind of pattern keeps its full size.
        b->pattern = bmp->surface;
        bmp->surface = nullptr;
        DeleteObject(hb);
    } else if (lb->lbStyle != BS_SOLID && lb->lbStyle != BS_NULL) {
        delete b;
        return nullptr;
    }
    obj_register(b);
    return (HBRUSH)b;
}

// The current position is kept in logical coordinates and converted only when a line is drawn, so
// it follows a change of mapping mode.
DWORD MoveTo(HDC hdc, int x, int y) {
    DC *dc = dc_from(hdc);
    if (!dc)
        return 0;
    DWORD old = (DWORD)MAKELONG(dc->st.pos.x, dc->st.pos.y);
    dc->st.pos = {x, y};
    return old;
}

BOOL MoveToEx(HDC hdc, int x, int y, LPPOINT previous) {
    DC *dc = dc_from(hdc);
    if (!dc)
        return FALSE;
    // Gives the full coordinates, where MoveTo packs them into 16 bits each.
    if (previous)
        *previous = dc->st.pos;
    dc->st.pos = {x, y};
    return TRUE;
}

DWORD GetCurrentPosition(HDC hdc) {
    DC *dc = dc_from(hdc);
    return dc ? (DWORD)MAKELONG(dc->st.pos.x, dc->st.pos.y) : 0;
}

BOOL LineTo(HDC hdc, int x, int y) {
    DC *dc = dc_from(hdc);
    if (!dc)
        return FALSE;
    Target t;
    // The start point has to be read before the position is updated in the next statement.
    std::vector<POINT> pts{lp_to_dp(dc, dc->st.pos.x, dc->st.pos.y), lp_to_dp(dc, x, y)};
    // The position moves even if nothing can be drawn, so a hidden window does not upset the
    // following calls. The end pixel is not plotted; the next LineTo begins with it.
    dc->st.pos = {x, y};
    if (dc_target(dc, &t))
        stroke_points(dc, t, pts, false);
    return TRUE;
}

// Neither uses nor changes the current position. Fewer than two points are an error.
BOOL Polyline(HDC hdc, const POINT *points, int count) {
    DC *dc = dc_from(hdc);
    if (!dc || !points || count < 2)
        return FALSE;
    Target t;
    if (!dc_target(dc, &t))
        return TRUE;
    std::vector<POINT> pts;
    for (int i = 0; i < count; ++i)
        pts.push_back(lp_to_dp(dc, points[i].x, points[i].y));
    stroke_points(dc, t, pts, false);
    return TRUE;
}

// Fills all polygons as one path, so the fill mode decides about holes where they overlap, and
// then draws each outline. The points of all polygons follow one another in a single array,
// divided up by counts.
BOOL PolyPolygon(HDC hdc, const POINT *points, const int *counts, int polygons) {
    DC *dc = dc_from(hdc);
    if (!dc || !points || !counts || polygons <= 0)
        return FALSE;
    Target t;
    if (!dc_target(dc, &t))
        return TRUE;
    std::vector<std::vector<POINT>> polys;
    int l = INT32_MAX, tp = INT32_MAX, r = INT32_MIN, b = INT32_MIN;
    const POINT *p = points;
    for (int k = 0; k < polygons; ++k) {
        // Checked before anything is painted, so a bad count leaves the target unchanged. The
        // point loop below could not use such a polygon either, since it reads v[0].
        if (counts[k] < 2)
            return FALSE;
        std::vector<POINT> v;
        for (int i = 0; i < counts[k]; ++i) {
            POINT d = lp_to_dp(dc, p[i].x, p[i].y);
            v.push_back(d);
            l = std::min(l, d.x + t.ox);
            tp = std::min(tp, d.y + t.oy);
            r = std::max(r, d.x + t.ox);
            b = std::max(b, d.y + t.oy);
        }
        p += counts[k];
        polys.push_back(v);
    }
    fill_path(
        dc, t, l, tp, r + 1, b + 1,
        [&](cairo_t *cr) {
            // Fill corners lie on pixel corners. A square from 0 to 10 fills pixels 0 to 9, and
            // the one-pixel outline adds row and column 10.
            for (auto &v : polys) {
                cairo_move_to(cr, v[0].x + t.ox, v[0].y + t.oy);
                for (size_t i = 1; i < v.size(); ++i)
                    cairo_line_to(cr, v[i].x + t.ox, v[i].y + t.oy);
                cairo_close_path(cr);
            }
        },
        dc->st.poly_fill == ALTERNATE);
    // The outlines come last, so they stay visible on top of the fill.
    for (auto &v : polys)
        stroke_points(dc, t, v, true);
    return TRUE;
}

BOOL Polygon(HDC hdc, const POINT *points, int count) {
    int c = count;
    return PolyPolygon(hdc, points, &c, 1);
}

// Normalised device rectangle of a shape's bounding box.
static RECT dev_box(DC *dc, int l, int t, int r, int b) {
    // The corners are sorted after conversion because a negative extent swaps them: in the metric
    // modes a larger y lies higher on the screen.
    POINT a = lp_to_dp(dc, l, t), c = lp_to_dp(dc, r, b);
    return {std::min(a.x, c.x), std::min(a.y, c.y), std::max(a.x, c.x), std::max(a.y, c.y)};
}

// Paints the inside first and the border second. The inside keeps clear of the border pixels, so
// under XOR a one-pixel border is not combined twice.
BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom) {
    DC *dc = dc_from(hdc);
    if (!dc)
        return FALSE;
    Target t;
    if (!dc_target(dc, &t))
        return TRUE;
    RECT d = dev_box(dc, left, top, right, bottom);
    OffsetRect(&d, t.ox, t.oy);
    bool pen = pen_visible(dc->st.pen);
    int w = pen ? pen_width_dev(dc, dc->st.pen) : 0;
    if (pen && dc->st.pen->lp.lopnStyle == PS_INSIDEFRAME && w > 1)
        InflateRect(&d, 0, 0);
    // Without a pen the rectangle is one pixel smaller, as in GDI.
    RECT in = pen ? RECT{d.left + 1, d.top + 1, d.right - 1, d.bottom - 1}
                  : RECT{d.left, d.top, d.right - 1, d.bottom - 1};
    // A box two pixels wide has no inside: with left = 0 and right = 2 the interior runs from 1 to
    // 1.
    if (in.right > in.left && in.bottom > in.top)
        fill_path(
            dc, t, in.left, in.top, in.right, in.bottom,
            [&](cairo_t *cr) {
                cairo_rectangle(cr, in.left, in.top, in.right - in.left, in.bottom - in.top);
            },
            false);
    if (pen && d.right > d.left && d.bottom > d.top) {
        if (w == 1) {
            // stroke_points adds the target offset itself, so it is taken off here. The 1 is
            // subtracted because right and bottom are excluded from the shape.
            std::vector<POINT> pts{{d.left - t.ox, d.top - t.oy},
                                   {d.right - 1 - t.ox, d.top - t.oy},
                                   {d.right - 1 - t.ox, d.bottom - 1 - t.oy},
                                   {d.left - t.ox, d.bottom - 1 - t.oy}};
            stroke_points(dc, t, pts, true);
        } else {
            stroke_path(dc, t, d.left, d.top, d.right, d.bottom, [&](cairo_t *cr, int pw) {
                // PS_INSIDEFRAME moves the line inwards by half its width: with 4 pixels in a box
                // from 0 to 20 the path runs from 2 to 18 and the stroke covers 0 to 20. Other
                // pens are centred on the edge pixels and reach outside.
                double inset = dc->st.pen->lp.lopnStyle == PS_INSIDEFRAME ? pw / 2.0 : 0.5;
                cairo_rectangle(cr, d.left + inset, d.top + inset, d.right - d.left - 2 * inset,
                                d.bottom - d.top - 2 * inset);
            });
        }
    }
    return TRUE;
}

// Draws a unit circle under a scaled matrix. The matrix is restored before the caller strokes, so
// the line width is not distorted. An ellipse without width or height adds nothing to the path,
// and a zero scale is avoided.
static void ellipse_path(cairo_t *cr, double l, double t, double r, double b) {
    double cx = (l + r) / 2, cy = (t + b) / 2, rx = (r - l) / 2, ry = (b - t) / 2;
    if (rx <= 0 || ry <= 0)
        return;
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_scale(cr, rx, ry);
    cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
    cairo_restore(cr);
}

// The fill uses the full box, and the outline is then moved inwards by half the pen width so that
// it stays within the same box.
BOOL Ellipse(HDC hdc, int left, int top, int right, int bottom) {
    DC *dc = dc_from(hdc);
    if (!dc)
        return FALSE;
    Target t;
    if (!dc_target(dc, &t))
        return TRUE;
    RECT d = dev_box(dc, left, top, right, bottom);
    OffsetRect(&d, t.ox, t.oy);
    fill_path(
        dc, t, d.left, d.top, d.right, d.bottom,
        [&](cairo_t *cr) { ellipse_path(cr, d.left, d.top, d.right, d.bottom); }, false);
    stroke_path(dc, t, d.left, d.top, d.right, d.bottom, [&](cairo_t *cr, int pw) {
        double in = pw / 2.0;
        ellipse_path(cr, d.left + in, d.top + in, d.right - in, d.bottom - in);
    });
    return TRUE;
}

BOOL RoundRect(HDC hdc, int left, int top, int right, int bottom, int width, int height) {
    DC *dc = dc_from(hdc);
    if (!dc)
        return FALSE;
    Target t;
    if (!dc_target(dc, &t))
        return TRUE;
    RECT d = dev_box(dc, left, top, right, bottom);
    OffsetRect(&d, t.ox, t.oy);
    // width and height are the full axes of the corner ellipse, so half of each is the radius. The
    // radius is limited to half the box: a width of 40 in a box 30 wide gives 15 instead of 20,
    // and opposite corners meet without overlapping.
    double rx = std::min(std::abs(lx_to_dx_len(dc, width)) / 2.0, (d.right - d.left) / 2.0);
    double ry = std::min(std::abs(ly_to_dy_len(dc, height)) / 2.0, (d.bottom - d.top) / 2.0);
    auto path = [&](cairo_t *cr, double l, double tp, double r, double b) {
        if (rx <= 0 || ry <= 0) {
            cairo_rectangle(cr, l, tp, r - l, b - tp);
            return;
        }
        // Starts without a current point, otherwise cairo would join the first corner to whatever
        // came before it.
        cairo_new_sub_path(cr);
        auto corner = [&](double cx, double cy, double a0) {
            cairo_save(cr);
            cairo_translate(cr, cx, cy);
            cairo_scale(cr, rx, ry);
            cairo_arc(cr, 0, 0, 1, a0, a0 + M_PI / 2);
            cairo_restore(cr);
        };
        // Clockwise from the upper right. With y pointing down, the angles from -90 to 0 degrees
        // are the upper right quarter. cairo_arc links each corner to the previous one with a
        // straight line, which gives the sides.
        corner(r - rx, tp + ry, -M_PI / 2);
        corner(r - rx, b - ry, 0);
        corner(l + rx, b - ry, M_PI / 2);
        corner(l + rx, tp + ry, M_PI);
        cairo_close_path(cr);
    };
    fill_path(
        dc, t, d.left, d.top, d.right, d.bottom,
        [&](cairo_t *cr) { path(cr, d.left, d.top, d.right, d.bottom); }, false);
    stroke_path(dc, t, d.left, d.top, d.right, d.bottom, [&](cairo_t *cr, int pw) {
        double in = pw / 2.0;
        path(cr, d.left + in, d.top + in, d.right - in, d.bottom - in);
    });
    return TRUE;
}

// Arcs run counter-clockwise on the screen from the start radial to the end radial.
static BOOL arc_shape(HDC hdc, int left, int top, int right, int bottom, int xs, int ys, int xe, int ye,
                      int kind) {
    // Common body of Arc (kind 0), Chord (kind 1) and Pie (kind 2). The start and end points give
    // directions from the centre and need not lie on the ellipse.
    DC *dc = dc_from(hdc);
    if (!dc)
        return FALSE;
    Target t;
    if (!dc_target(dc, &t))
        return TRUE;
    RECT d = dev_box(dc, left, top, right, bottom);
    OffsetRect(&d, t.ox, t.oy);
    POINT s = lp_to_dp(dc, xs, ys), e = lp_to_dp(dc, xe, ye);
    s.x += t.ox;
    s.y += t.oy;
    e.x += t.ox;
    e.y += t.oy;
    double cx = (d.left + d.right) / 2.0, cy = (d.top + d.bottom) / 2.0;
    double rx = (d.right - d.left) / 2.0, ry = (d.bottom - d.top) / 2.0;
    // A box without width or height has no arc, and the divisions below need non-zero radii.
    if (rx <= 0 || ry <= 0)
        return TRUE;
    // Dividing by the radii turns the ellipse into a unit circle, so that the angles match the
    // scaled path drawn below.
    double a0 = std::atan2((s.y - cy) / ry, (s.x - cx) / rx),
           a1 = std::atan2((e.y - cy) / ry, (e.x - cx) / rx);
    // With y pointing down, counter-clockwise means falling angles, so the end must lie below the
    // start. From 0 to 90 degrees the end becomes -270, which is three quarters of the ellipse.
    // Equal directions give the full ellipse.
    if (a1 >= a0)
        a1 -= 2 * M_PI;
    auto path = [&](cairo_t *cr, double in) {
        cairo_save(cr);
        cairo_translate(cr, cx, cy);
        // The lower limit keeps the scale above zero when the pen is as thick as the shape; cairo
        // cannot work with a scale of zero.
        cairo_scale(cr, std::max(0.5, rx - in), std::max(0.5, ry - in));
        // Starting at the centre makes cairo draw the first radius to the arc. Closing the path
        // adds the second one. Without this move the closing line is the chord.
        if (kind == 2)
            cairo_move_to(cr, 0, 0);
        cairo_arc_negative(cr, 0, 0, 1, a0, a1);
        if (kind >= 1)
            cairo_close_path(cr);
        cairo_restore(cr);
    };
    // A plain arc has no inside, so the brush is left out.
    if (kind >= 1)
        fill_path(
            dc, t, d.left, d.top, d.right, d.bottom, [&](cairo_t *cr) { path(cr, 0); }, false);
    stroke_path(dc, t, d.left, d.top, d.right, d.bottom, [&](cairo_t *cr, int pw) { path(cr, pw / 2.0); });
    return TRUE;
}

BOOL Arc(HDC hdc, int l, int t, int r, int b, int xs, int ys, int xe, int ye) {
    return arc_shape(hdc, l, t, r, b, xs, ys, xe, ye, 0);
}
BOOL Chord(HDC hdc, int l, int t, int r, int b, int xs, int ys, int xe, int ye) {
    return arc_shape(hdc, l, t, r, b, xs, ys, xe, ye, 1);
}
BOOL Pie(HDC hdc, int l, int t, int r, int b, int xs, int ys, int xe, int ye) {
    return arc_shape(hdc, l, t, r, b, xs, ys, xe, ye, 2);
}

// Writes one pixel without regard to the drawing mode. The return value is the colour actually
// stored, which on a monochrome target is black or white.
COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color) {
    DC *dc = dc_from(hdc);
    if (!dc)
        return CLR_INVALID;
    Target t;
    if (!dc_target(dc, &t))
        return CLR_INVALID;
    POINT d = lp_to_dp(dc, x, y);
    d.x += t.ox;
    d.y += t.oy;
    // Also the bounds test for the pointer below, since dc_target has limited the clip to the
    // surface.
    if (!cairo_region_contains_point(t.clip, d.x, d.y))
        return CLR_INVALID;
    uint32_t *px =
        (uint32_t *)(cairo_image_surface_get_data(t.s) + (size_t)d.y * cairo_image_surface_get_stride(t.s)) +
        d.x;
    uint32_t v = color_to_pixel(resolve_color(dc, color));
    if (t.mono)
        v = to_mono(v);
    *px = 0xFF000000u | v;
    cairo_surface_mark_dirty(t.s);
    return pixel_to_color(v);
}

// Pixels outside the clip are reported as CLR_INVALID, even if the surface has a value there.
COLORREF GetPixel(HDC hdc, int x, int y) {
    DC *dc = dc_from(hdc);
    if (!dc)
        return CLR_INVALID;
    Target t;
    if (!dc_target(dc, &t))
        return CLR_INVALID;
    POINT d = lp_to_dp(dc, x, y);
    d.x += t.ox;
    d.y += t.oy;
    if (!cairo_region_contains_point(t.clip, d.x, d.y))
        return CLR_INVALID;
    const uint32_t *px = (const uint32_t *)(cairo_image_surface_get_data(t.s) +
                                            (size_t)d.y * cairo_image_surface_get_stride(t.s)) +
                         d.x;
    return pixel_to_color(*px & 0xFFFFFF);
}

BOOL FloodFill(HDC hdc, int x, int y, COLORREF border) {
    return ExtFloodFill(hdc, x, y, border, FLOODFILLBORDER);
}

// Marks the connected area in a mask first and paints it afterwards. The target does not change
// during the search, so the fill colour cannot be mistaken for the border or the surface.
BOOL ExtFloodFill(HDC hdc, int x, int y, COLORREF color, UINT type) {
    if (type != FLOODFILLBORDER && type != FLOODFILLSURFACE)
        return FALSE;
    bool surface = type == FLOODFILLSURFACE;
    DC *dc = dc_from(hdc);
    if (!dc)
        return FALSE;
    Target t;
    if (!dc_target(dc, &t))
        return FALSE;
    POINT d = lp_to_dp(dc, x, y);
    d.x += t.ox;
    d.y += t.oy;
    if (!cairo_region_contains_point(t.clip, d.x, d.y))
        return FALSE;
    int w = cairo_image_surface_get_width(t.s), h = cairo_image_surface_get_height(t.s);
    int stride = cairo_image_surface_get_stride(t.s);
    const uint8_t *data = cairo_image_surface_get_data(t.s);
    uint32_t key = color_to_pixel(resolve_color(dc, color));
    auto px = [&](int xx, int yy) { return ((const uint32_t *)(data + (size_t)yy * stride))[xx] & 0xFFFFFF; };
    // A pixel outside the area: the border colour, or (surface) any other colour.
    auto outside = [&](int xx, int yy) { return surface ? px(xx, yy) != key : px(xx, yy) == key; };
    // The start point must lie inside the area to be filled, otherwise there is nothing to do.
    if (outside(d.x, d.y))
        return FALSE;
    // As large as the whole surface, so mask and surface positions are the same and paint_mask
    // gets the offset 0.
    cairo_surface_t *mask = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
    uint8_t *md = cairo_image_surface_get_data(mask);
    int ms = cairo_image_surface_get_stride(mask);
    std::vector<POINT> stack{d};
    // An explicit stack takes the place of recursion, which large areas could drive too deep. Only
    // the four direct neighbours count as connected, so a diagonal line of border pixels is tight.
    while (!stack.empty()) {
        POINT p = stack.back();
        stack.pop_back();
        if (p.x < 0 || p.y < 0 || p.x >= w || p.y >= h)
            continue;
        uint8_t &m = md[(size_t)p.y * ms + p.x];
        // The mask also records visited pixels. Each one is expanded once, which makes the loop
        // end.
        if (m || outside(p.x, p.y) || !cairo_region_contains_point(t.clip, p.x, p.y))
            continue;
        m = 255;
        stack.push_back({p.x + 1, p.y});
        stack.push_back({p.x - 1, p.y});
        stack.push_back({p.x, p.y + 1});
        stack.push_back({p.x, p.y - 1});
    }
    cairo_surface_mark_dirty(mask);
    paint_mask(dc, t, mask, 0, 0, 0, dc->st.brush, dc->st.rop2, false);
    cairo_surface_destroy(mask);
    return TRUE;
}

// Fills a rectangle by combining brush and target under a ternary raster code. StretchBlt and
// BitBlt come here as well when their code needs no source.
BOOL PatBlt(HDC hdc, int x, int y, int width, int height, DWORD rop) {
    DC *dc = dc_from(hdc);
    if (!dc)
        return FALSE;
    Target t;
    if (!dc_target(dc, &t))
        return TRUE;
    // Negative widths and heights are put in order here, so the rectangle then extends to the left
    // or upwards.
    RECT d = dev_box(dc, x, y, x + width, y + height);
    OffsetRect(&d, t.ox, t.oy);
    cairo_region_t *r = cairo_region_copy(t.clip);
    cairo_rectangle_int_t rr{d.left, d.top, d.right - d.left, d.bottom - d.top};
    cairo_region_intersect_rectangle(r, &rr);
    uint8_t *data = cairo_image_surface_get_data(t.s);
    int stride = cairo_image_surface_get_stride(t.s);
    Brush *b = dc->st.brush;
    int n = cairo_region_num_rectangles(r);
    for (int i = 0; i < n; ++i) {
        cairo_rectangle_int_t c;
        cairo_region_get_rectangle(r, i, &c);
        for (int yy = c.y; yy < c.y + c.height; ++yy) {
            uint32_t *row = (uint32_t *)(data + (size_t)yy * stride);
            for (int xx = c.x; xx < c.x + c.width; ++xx) {
                uint32_t pat = 0;
                // Where the brush has a gap, the target pixel stands in for the pattern, so a
                // pattern copy leaves it as it was.
                if (b && !brush_pixel(dc, b, xx - t.ox, yy - t.oy, &pat))
                    pat = row[xx] & 0xFFFFFF;
                if (t.mono)
                    pat = to_mono(pat);
                // The source operand is given as 0.
                uint32_t v = rop3_apply(rop, pat, 0, row[xx] & 0xFFFFFF);
                // Repeated after the operation, so that the result is again pure black or white.
                if (t.mono)
                    v = to_mono(v);
                row[xx] = 0xFF000000u | v;
            }
        }
    }
    cairo_region_destroy(r);
    cairo_surface_mark_dirty(t.s);
    return TRUE;
}

BOOL StretchBlt(HDC dst, int x, int y, int width, int height, HDC src, int xSrc, int ySrc, int wSrc, int hSrc,
                DWORD rop) {
    DC *dd = dc_from(dst);
    if (!dd)
        return FALSE;
    // Tests whether the result depends on the source at all, by comparing the table entries with
    // source bit 0 and 1. For PATCOPY, 0xF0 shifted by 2 is 0x3C, XOR gives 0xCC, and masked with
    // 0x33 this is 0. For SRCCOPY with 0xCC it is 0x33, so a source is needed.
    bool uses_src = (((rop >> 2) ^ rop) & 0x330000) != 0;
    if (!uses_src)
        return PatBlt(dst, x, y, width, height, rop);
    DC *sd = dc_from(src);
    if (!sd)
        return FALSE;
    Target t, s;
    // A destination that cannot be drawn on counts as success, as in the other drawing calls. A
    // missing source is an error.
    if (!dc_target(dd, &t))
        return TRUE;
    if (!dc_target(sd, &s))
        return FALSE;
    POINT d0 = lp_to_dp(dd, x, y), d1 = lp_to_dp(dd, x + width, y + height);
    POINT s0 = lp_to_dp(sd, xSrc, ySrc), s1 = lp_to_dp(sd, xSrc + wSrc, ySrc + hSrc);
    // The extents keep their signs. Opposite signs of source and destination mirror the image.
    int dw = d1.x - d0.x, dh = d1.y - d0.y, sw = s1.x - s0.x, sh = s1.y - s0.y;
    if (!dw || !dh || !sw || !sh)
        return TRUE;
    RECT d = {std::min(d0.x, d1.x) + t.ox, std::min(d0.y, d1.y) + t.oy, std::max(d0.x, d1.x) + t.ox,
              std::max(d0.y, d1.y) + t.oy};
    cairo_region_t *r = cairo_region_copy(t.clip);
    cairo_rectangle_int_t rr{d.left, d.top, d.right - d.left, d.bottom - d.top};
    cairo_region_intersect_rectangle(r, &rr);
    // Source pixels are read from a copy, so that overlapping blits are exact.
    int sW = cairo_image_surface_get_width(s.s), sH = cairo_image_surface_get_height(s.s);
    int sstride = cairo_image_surface_get_stride(s.s);
    std::vector<uint8_t> scopy(cairo_image_surface_get_data(s.s),
                               cairo_image_surface_get_data(s.s) + (size_t)sstride * sH);
    uint8_t *data = cairo_image_surface_get_data(t.s);
    int stride = cairo_image_surface_get_stride(t.s);
    // Between monochrome and colour the contexts supply the colours. Going to colour, white
    // becomes the destination's background and black its text colour. Going to monochrome, the
    // source's background colour becomes white and everything else black.
    uint32_t src_bk = color_to_pixel(resolve_color(sd, sd->st.bk_color));
    uint32_t dst_fg = color_to_pixel(resolve_color(dd, dd->st.text_color));
    uint32_t dst_bg = color_to_pixel(resolve_color(dd, dd->st.bk_color));
    Brush *b = dd->st.brush;
    int n = cairo_region_num_rectangles(r);
    for (int i = 0; i < n; ++i) {
        cairo_rectangle_int_t c;
        cairo_region_get_rectangle(r, i, &c);
        for (int yy = c.y; yy < c.y + c.height; ++yy) {
            uint32_t *row = (uint32_t *)(data + (size_t)yy * stride);
            // The centre of each destination pixel is mapped into the source.
            int sy = s0.y + (int)std::floor(((yy - t.oy - d0.y) + 0.5) * (double)sh / dh);
            for (int xx = c.x; xx < c.x + c.width; ++xx) {
                // Enlarging 2 source pixels to 4, the centres 0.5, 1.5, 2.5 and 3.5 map to 0.25,
                // 0.75, 1.25 and 1.75, so the source pixels 0, 0, 1 and 1 are taken. floor is used
                // because a cast would round negative positions towards zero.
                int sx = s0.x + (int)std::floor(((xx - t.ox - d0.x) + 0.5) * (double)sw / dw);
                int ax = sx + s.ox, ay = sy + s.oy;
                uint32_t sp;
                // Positions beyond the source surface read as white, so the source rectangle may
                // be larger than the bitmap.
                if (ax < 0 || ay < 0 || ax >= sW || ay >= sH)
                    sp = 0xFFFFFF;
                else
                    sp = ((const uint32_t *)(scopy.data() + (size_t)ay * sstride))[ax] & 0xFFFFFF;
                if (s.mono && !t.mono)
                    sp = sp ? dst_bg : dst_fg;
                else if (!s.mono && t.mono)
                    sp = sp == src_bk ? 0xFFFFFF : 0;
                uint32_t pat = 0;
                if (b && !brush_pixel(dd, b, xx - t.ox, yy - t.oy, &pat))
                    pat = 0;
                if (t.mono)
                    pat = to_mono(pat);
                uint32_t v = rop3_apply(rop, pat, sp, row[xx] & 0xFFFFFF);
                if (t.mono)
                    v = to_mono(v);
                row[xx] = 0xFF000000u | v;
            }
        }
    }
    cairo_region_destroy(r);
    cairo_surface_mark_dirty(t.s);
    return TRUE;
}

// A copy without scaling, carried out by StretchBlt.
BOOL BitBlt(HDC dst, int x, int y, int width, int height, HDC src, int xSrc, int ySrc, DWORD rop) {
    DC *sd = dc_from(src);
    DC *dd = dc_from(dst);
    if (!dd)
        return FALSE;
    if (sd) {
        // The source extent in its own logical units covers the same device pixels.
        POINT a = lp_to_dp(dd, 0, 0), b = lp_to_dp(dd, width, height);
        // The two contexts may have different mapping modes. The size is measured in destination
        // pixels, added to the source corner in source pixels and converted back to source units,
        // which is the form that StretchBlt expects.
        POINT sa = lp_to_dp(sd, xSrc, ySrc);
        int dw = b.x - a.x, dh = b.y - a.y;
        POINT pts[2] = {sa, {sa.x + dw, sa.y + dh}};
        DPtoLP(src, pts, 2);
        return StretchBlt(dst, x, y, width, height, src, pts[0].x, pts[0].y, pts[1].x - pts[0].x,
                          pts[1].y - pts[0].y, rop);
    }
    // No source context is fine for codes that use only the pattern and the target. StretchBlt
    // fails if the code does need one.
    return StretchBlt(dst, x, y, width, height, src, xSrc, ySrc, width, height, rop);
}

// ---- Palettes ----

HPALETTE CreatePalette(const LOGPALETTE *lp) {
    // The same upper limit of 1024 entries applies in ResizePalette.
    if (!lp || lp->palNumEntries == 0 || lp->palNumEntries > 1024)
        return nullptr;
    Palette *p = new Palette;
    p->type = GT_PALETTE;
    p->entries.assign(lp->palPalEntry, lp->palPalEntry + lp->palNumEntries);
    obj_register(p);
    return (HPALETTE)p;
}

// The last argument is not used. The palette counts as selected and cannot be deleted until
// another one replaces it.
HPALETTE SelectPalette(HDC hdc, HPALETTE palette, BOOL) {
    DC *dc = dc_from(hdc);
    Palette *p = obj_as<Palette>(palette, GT_PALETTE);
    if (!dc || !p)
        return nullptr;
    HPALETTE old = (HPALETTE)dc->st.palette;
    select_into((GdiObj **)&dc->st.palette, p);
    return old;
}

UINT RealizePalette(HDC hdc) {
    DC *dc = dc_from(hdc);
    if (!dc || !dc->st.palette)
        return 0;
    // No colours have to be mapped, so only the count is reported: all entries of a palette made
    // by the program, none for the default palette.
    return dc->st.palette->stock ? 0 : (UINT)dc->st.palette->entries.size();
}

UINT GetPaletteEntries(HPALETTE palette, UINT start, UINT count, PALETTEENTRY *out) {
    Palette *p = obj_as<Palette>(palette, GT_PALETTE);
    if (!p)
        return 0;
    // Without a buffer the total number of entries is returned, whatever start and count say.
    if (!out)
        return (UINT)p->entries.size();
    UINT n = 0;
    // Stops at the end of the palette, so the number copied may be smaller than count, or 0 if
    // start lies beyond it.
    for (UINT i = start; i < p->entries.size() && n < count; ++i, ++n)
        out[n] = p->entries[i];
    return n;
}

UINT SetPaletteEntries(HPALETTE palette, UINT start, UINT count, const PALETTEENTRY *entries) {
    Palette *p = obj_as<Palette>(palette, GT_PALETTE);
    // The default palette is shared by all contexts and cannot be changed.
    if (!p || !entries || p->stock)
        return 0;
    UINT n = 0;
    for (UINT i = start; i < p->entries.size() && n < count; ++i, ++n)
        p->entries[i] = entries[n];
    return n;
}

UINT GetNearestPaletteIndex(HPALETTE palette, COLORREF color) {
    Palette *p = obj_as<Palette>(palette, GT_PALETTE);
    if (!p || p->entries.empty())
        return CLR_INVALID;
    UINT best = 0;
    long bestd = LONG_MAX;
    for (UINT i = 0; i < p->entries.size(); ++i) {
        long dr = p->entries[i].peRed - GetRValue(color), dg = p->entries[i].peGreen - GetGValue(color),
             db = p->entries[i].peBlue - GetBValue(color);
        // Squared distance in RGB. It is at most 3 * 255 * 255 = 195075, so it fits a long easily.
        long d = dr * dr + dg * dg + db * db;
        // Strictly smaller, so the first of several equally near entries wins.
        if (d < bestd) {
            bestd = d;
            best = i;
        }
    }
    return best;
}

BOOL ResizePalette(HPALETTE palette, UINT count) {
    Palette *p = obj_as<Palette>(palette, GT_PALETTE);
    if (!p || p->stock || count == 0 || count > 1024)
        return FALSE;
    // Added entries are black; surplus ones are cut off at the end.
    p->entries.resize(count, PALETTEENTRY{0, 0, 0, 0});
    return TRUE;
}

UINT GetSystemPaletteEntries(HDC, UINT start, UINT count, PALETTEENTRY *out) {
    if (!out)
        return 20;
    UINT n = 0;
    for (UINT i = start; i < 20 && n < count; ++i, ++n)
        out[n] = k_default_palette[i];
    return n;
}

// ---- Regions ----

static Region *new_region() {
    // The region is registered at once and its cairo region is never null, so later code need not
    // test for that. Callers that cannot fill it hand it back empty.
    Region *r = new Region;
    r->type = GT_REGION;
    r->r = cairo_region_create();
    obj_register(r);
    return r;
}

// Classifies a region by its number of rectangles, which is the return value that the region and
// clip functions have in common.
static int region_kind(const cairo_region_t *r) {
    int n = cairo_region_num_rectangles(r);
    return n == 0 ? NULLREGION : n == 1 ? SIMPLEREGION : COMPLEXREGION;
}

HRGN CreateRectRgn(int left, int top, int right, int bottom) {
    Region *r = new_region();
    // The edges may come in either order. SetRectRgn does not sort them, and an inverted rectangle
    // leaves its region empty.
    region_from_rect(r->r, std::min(left, right), std::min(top, bottom), std::max(left, right),
                     std::max(top, bottom));
    return (HRGN)r;
}

HRGN CreateRectRgnIndirect(LPCRECT rect) {
    if (!rect)
        return nullptr;
    return CreateRectRgn(rect->left, rect->top, rect->right, rect->bottom);
}

static HRGN region_from_path(int l, int t, int r, int b, const std::function<void(cairo_t *)> &build,
                             bool even_odd) {
    // Rasterises a path into a mask of the size of its box and converts the mask to a region. The
    // same settings are used as for filling shapes, so a region covers the pixels that the
    // matching shape would fill at the same scale.
    Region *rg = new_region();
    int w = r - l, h = b - t;
    // An empty box, or one above 16384 in either direction, gives a valid but empty region instead
    // of a null handle.
    if (w <= 0 || h <= 0 || w > 16384 || h > 16384)
        return (HRGN)rg;
    cairo_surface_t *m = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
    cairo_t *cr = cairo_create(m);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_translate(cr, -l, -t);
    cairo_set_fill_rule(cr, even_odd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
    build(cr);
    cairo_fill(cr);
    cairo_destroy(cr);
    // The empty region from new_region has to go before its pointer is replaced.
    cairo_region_destroy(rg->r);
    rg->r = region_from_mask(m, l, t);
    cairo_surface_destroy(m);
    return (HRGN)rg;
}

HRGN CreateEllipticRgn(int left, int top, int right, int bottom) {
    int l = std::min(left, right), t = std::min(top, bottom), r = std::max(left, right),
        b = std::max(top, bottom);
    return region_from_path(
        l, t, r, b, [&](cairo_t *cr) { ellipse_path(cr, l, t, r, b); }, false);
}

HRGN CreateEllipticRgnIndirect(LPCRECT rect) {
    if (!rect)
        return nullptr;
    return CreateEllipticRgn(rect->left, rect->top, rect->right, rect->bottom);
}

HRGN CreatePolygonRgn(const POINT *points, int count, int fillMode) {
    // Two points enclose no area, so unlike PolyPolygon at least three are required.
    if (!points || count < 3)
        return nullptr;
    int l = INT32_MAX, t = INT32_MAX, r = INT32_MIN, b = INT32_MIN;
    for (int i = 0; i < count; ++i) {
        l = std::min(l, points[i].x);
        t = std::min(t, points[i].y);
        r = std::max(r, points[i].x);
        b = std::max(b, points[i].y);
    }
    return region_from_path(
        l, t, r, b,
        [&](cairo_t *cr) {
            cairo_move_to(cr, points[0].x, points[0].y);
            for (int i = 1; i < count; ++i)
                cairo_line_to(cr, points[i].x, points[i].y);
            cairo_close_path(cr);
        },
        fillMode == ALTERNATE);
}

HRGN CreateRoundRectRgn(int left, int top, int right, int bottom, int width, int height) {
    int l = std::min(left, right), t = std::min(top, bottom), r = std::max(left, right),
        b = std::max(top, bottom);
    // The same limits as in RoundRect, but without conversion: regions are stored in the units
    // given, and mapping happens when they are drawn.
    double rx = std::min(width / 2.0, (r - l) / 2.0), ry = std::min(height / 2.0, (b - t) / 2.0);
    return region_from_path(
        l, t, r, b,
        [&](cairo_t *cr) {
            if (rx <= 0 || ry <= 0) {
                cairo_rectangle(cr, l, t, r - l, b - t);
                return;
            }
            auto corner = [&](double cx, double cy, double a0) {
                cairo_save(cr);
                cairo_translate(cr, cx, cy);
                cairo_scale(cr, rx, ry);
                cairo_arc(cr, 0, 0, 1, a0, a0 + M_PI / 2);
                cairo_restore(cr);
            };
            corner(r - rx, t + ry, -M_PI / 2);
            corner(r - rx, b - ry, 0);
            corner(l + rx, b - ry, M_PI / 2);
            corner(l + rx, t + ry, M_PI);
            cairo_close_path(cr);
        },
        false);
}

void SetRectRgn(HRGN rgn, int left, int top, int right, int bottom) {
    Region *r = obj_as<Region>(rgn, GT_REGION);
    if (!r)
        return;
    cairo_region_destroy(r->r);
    r->r = cairo_region_create();
    region_from_rect(r->r, left, top, right, bottom);
}

// Works on a copy of the first operand and stores the result last. dst may therefore be the same
// region as a or b.
int CombineRgn(HRGN dst, HRGN a, HRGN b, int mode) {
    Region *d = obj_as<Region>(dst, GT_REGION), *ra = obj_as<Region>(a, GT_REGION),
           *rb = obj_as<Region>(b, GT_REGION);
    // RGN_COPY ignores the second operand, so that one may be missing in this mode.
    if (!d || !ra || (mode != RGN_COPY && !rb))
        return ERROR;
    cairo_region_t *r = cairo_region_copy(ra->r);
    switch (mode) {
    case RGN_AND:
        cairo_region_intersect(r, rb->r);
        break;
    case RGN_OR:
        cairo_region_union(r, rb->r);
        break;
    case RGN_XOR:
        cairo_region_xor(r, rb->r);
        break;
    case RGN_DIFF:
        cairo_region_subtract(r, rb->r);
        break;
    case RGN_COPY:
        break;
    default:
        cairo_region_destroy(r);
        return ERROR;
    }
    // Destroyed only after the result is complete, because the old contents may have been an
    // operand.
    cairo_region_destroy(d->r);
    d->r = r;
    return region_kind(r);
}

BOOL EqualRgn(HRGN a, HRGN b) {
    Region *ra = obj_as<Region>(a, GT_REGION), *rb = obj_as<Region>(b, GT_REGION);
    return ra && rb && cairo_region_equal(ra->r, rb->r);
}

int OffsetRgn(HRGN rgn, int dx, int dy) {
    Region *r = obj_as<Region>(rgn, GT_REGION);
    if (!r)
        return ERROR;
    cairo_region_translate(r->r, dx, dy);
    return region_kind(r->r);
}

int GetRgnBox(HRGN rgn, LPRECT rect) {
    Region *r = obj_as<Region>(rgn, GT_REGION);
    if (!r || !rect)
        return ERROR;
    cairo_rectangle_int_t e;
    cairo_region_get_extents(r->r, &e);
    *rect = {e.x, e.y, e.x + e.width, e.y + e.height};
    return region_kind(r->r);
}

BOOL PtInRegion(HRGN rgn, int x, int y) {
    Region *r = obj_as<Region>(rgn, GT_REGION);
    return r && cairo_region_contains_point(r->r, x, y);
}

BOOL RectInRegion(HRGN rgn, LPCRECT rect) {
    Region *r = obj_as<Region>(rgn, GT_REGION);
    if (!r || !rect)
        return FALSE;
    cairo_rectangle_int_t c{rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top};
    // A partial overlap is enough for a yes.
    return cairo_region_contains_rectangle(r->r, &c) != CAIRO_REGION_OVERLAP_OUT;
}

// Region coordinates of the drawing calls are logical; mapped rectangle by rectangle.
static cairo_region_t *region_to_device(DC *dc, const cairo_region_t *src, int ox, int oy) {
    // Each rectangle is converted on its own and the results are joined. ox and oy move them on to
    // the target surface. Rectangles that scale down to nothing are left out by region_from_rect.
    // The caller owns the result.
    cairo_region_t *out = cairo_region_create();
    int n = cairo_region_num_rectangles(src);
    for (int i = 0; i < n; ++i) {
        cairo_rectangle_int_t c;
        cairo_region_get_rectangle(src, i, &c);
        RECT d = dev_box(dc, c.x, c.y, c.x + c.width, c.y + c.height);
        region_from_rect(out, d.left + ox, d.top + oy, d.right + ox, d.bottom + oy);
    }
    return out;
}

int FillRgn(HDC hdc, HRGN rgn, HBRUSH brush) {
    DC *dc = dc_from(hdc);
    Region *r = obj_as<Region>(rgn, GT_REGION);
    Brush *b = obj_as<Brush>(brush, GT_BRUSH);
    if (!dc || !r || !b)
        return FALSE;
    Target t;
    if (!dc_target(dc, &t))
        return TRUE;
    cairo_region_t *d = region_to_device(dc, r->r, t.ox, t.oy);
    // The mode is fixed, so the ROP2 setting of the context has no effect. PaintRgn is the one
    // that follows it.
    paint_region(dc, t, d, b, R2_COPYPEN);
    cairo_region_destroy(d);
    return TRUE;
}

int PaintRgn(HDC hdc, HRGN rgn) {
    DC *dc = dc_from(hdc);
    if (!dc)
        return FALSE;
    Region *r = obj_as<Region>(rgn, GT_REGION);
    if (!r)
        return FALSE;
    Target t;
    if (!dc_target(dc, &t))
        return TRUE;
    cairo_region_t *d = region_to_device(dc, r->r, t.ox, t.oy);
    paint_region(dc, t, d, dc->st.brush, dc->st.rop2);
    cairo_region_destroy(d);
    return TRUE;
}

int InvertRgn(HDC hdc, HRGN rgn) {
    DC *dc = dc_from(hdc);
    Region *r = obj_as<Region>(rgn, GT_REGION);
    if (!dc || !r)
        return FALSE;
    Target t;
    if (!dc_target(dc, &t))
        return TRUE;
    cairo_region_t *d = region_to_device(dc, r->r, t.ox, t.oy);
    // R2_NOT does not look at the pen colour. The black brush merely selects the solid path
    // through paint_region.
    paint_region(dc, t, d, stock_brush(BLACK_BRUSH), R2_NOT);
    cairo_region_destroy(d);
    return TRUE;
}

int FrameRgn(HDC hdc, HRGN rgn, HBRUSH brush, int width, int height) {
    DC *dc = dc_from(hdc);
    Region *r = obj_as<Region>(rgn, GT_REGION);
    Brush *b = obj_as<Brush>(brush, GT_BRUSH);
    if (!dc || !r || !b || width <= 0 || height <= 0)
        return FALSE;
    // The frame is the region less the region shrunk by the frame width.
    cairo_region_t *inner = cairo_region_copy(r->r);
    // Shrinks the region by intersecting it with shifted copies of itself. Shifts on the rim of
    // the offset rectangle are enough: all dy for the outer two dx values, otherwise just the top
    // and bottom one. For width 1 and height 1 that makes 8 copies, and a square from 0 to 10
    // shrinks to 1 to 9.
    for (int dx = -width; dx <= width; ++dx) {
        for (int dy = -height; dy <= height; dy += (dx == -width || dx == width) ? 1 : 2 * height) {
            cairo_region_t *s = cairo_region_copy(r->r);
            cairo_region_translate(s, dx, dy);
            cairo_region_intersect(inner, s);
            cairo_region_destroy(s);
        }
    }
    cairo_region_t *frame = cairo_region_copy(r->r);
    // The frame is worked out in the units of the region and mapped afterwards, so its thickness
    // scales with the mapping mode.
    cairo_region_subtract(frame, inner);
    cairo_region_destroy(inner);
    Target t;
    if (dc_target(dc, &t)) {
        cairo_region_t *d = region_to_device(dc, frame, t.ox, t.oy);
        paint_region(dc, t, d, b, R2_COPYPEN);
        cairo_region_destroy(d);
    }
    cairo_region_destroy(frame);
    return TRUE;
}

// The region is taken as device coordinates, without mapping, and copied, so the caller may change
// or delete its own afterwards. A null handle removes the clip.
int SelectClipRgn(HDC hdc, HRGN rgn) {
    DC *dc = dc_from(hdc);
    if (!dc)
        return ERROR;
    if (dc->st.clip)
        cairo_region_destroy(dc->st.clip);
    dc->st.clip = nullptr;
    if (!rgn)
        return SIMPLEREGION;
    Region *r = obj_as<Region>(rgn, GT_REGION);
    if (!r)
        return ERROR;
    dc->st.clip = cairo_region_copy(r->r);
    return region_kind(dc->st.clip);
}

static cairo_region_t *current_clip_device(DC *dc) {
    if (dc->st.clip)
        return cairo_region_copy(dc->st.clip);
    // No clip region of the application: everything of the device.
    cairo_rectangle_int_t all{-32768, -32768, 65535, 65535};
    return cairo_region_create_rectangle(&all);
}

int IntersectClipRect(HDC hdc, int left, int top, int right, int bottom) {
    DC *dc = dc_from(hdc);
    if (!dc)
        return ERROR;
    // The rectangle is logical but the clip is kept in device coordinates, so a later change of
    // mapping mode does not move it.
    cairo_region_t *c = current_clip_device(dc);
    RECT d = dev_box(dc, left, top, right, bottom);
    cairo_rectangle_int_t r{d.left, d.top, d.right - d.left, d.bottom - d.top};
    cairo_region_intersect_rectangle(c, &r);
    // The new region is a separate copy, so the old one can be destroyed before the pointer is
    // replaced.
    if (dc->st.clip)
        cairo_region_destroy(dc->st.clip);
    dc->st.clip = c;
    return region_kind(c);
}

int ExcludeClipRect(HDC hdc, int left, int top, int right, int bottom) {
    DC *dc = dc_from(hdc);
    if (!dc)
        return ERROR;
    // With no clip set, the rectangle is cut out of the full coordinate range, which makes a clip
    // of several pieces.
    cairo_region_t *c = current_clip_device(dc);
    RECT d = dev_box(dc, left, top, right, bottom);
    cairo_rectangle_int_t r{d.left, d.top, d.right - d.left, d.bottom - d.top};
    cairo_region_subtract_rectangle(c, &r);
    if (dc->st.clip)
        cairo_region_destroy(dc->st.clip);
    dc->st.clip = c;
    return region_kind(c);
}

int OffsetClipRgn(HDC hdc, int dx, int dy) {
    DC *dc = dc_from(hdc);
    if (!dc)
        return ERROR;
    // Without a clip there is nothing to move.
    if (!dc->st.clip)
        return SIMPLEREGION;
    cairo_region_translate(dc->st.clip, lx_to_dx_len(dc, dx), ly_to_dy_len(dc, dy));
    return region_kind(dc->st.clip);
}

// Reports the box of the area that can really be drawn on, in logical units: window visibility,
// siblings and the paint clip count as well as the application's region.
int GetClipBox(HDC hdc, LPRECT rect) {
    DC *dc = dc_from(hdc);
    if (!dc || !rect)
        return ERROR;
    Target t;
    if (!dc_target(dc, &t)) {
        *rect = {0, 0, 0, 0};
        return NULLREGION;
    }
    cairo_rectangle_int_t e;
    cairo_region_get_extents(t.clip, &e);
    // The target offset is taken off first, since DPtoLP expects positions relative to the DC.
    POINT pts[2] = {{e.x - t.ox, e.y - t.oy}, {e.x + e.width - t.ox, e.y + e.height - t.oy}};
    DPtoLP(hdc, pts, 2);
    *rect = {std::min(pts[0].x, pts[1].x), std::min(pts[0].y, pts[1].y), std::max(pts[0].x, pts[1].x),
             std::max(pts[0].y, pts[1].y)};
    return region_kind(t.clip);
}

// Tests against the same clip that drawing uses, so a hidden window gives FALSE for all points.
BOOL PtVisible(HDC hdc, int x, int y) {
    DC *dc = dc_from(hdc);
    Target t;
    if (!dc || !dc_target(dc, &t))
        return FALSE;
    POINT d = lp_to_dp(dc, x, y);
    return cairo_region_contains_point(t.clip, d.x + t.ox, d.y + t.oy);
}

BOOL RectVisible(HDC hdc, LPCRECT rect) {
    DC *dc = dc_from(hdc);
    Target t;
    if (!dc || !rect || !dc_target(dc, &t))
        return FALSE;
    RECT d = dev_box(dc, rect->left, rect->top, rect->right, rect->bottom);
    // The rectangle is moved to surface coordinates; a partial overlap counts as visible.
    cairo_rectangle_int_t c{d.left + t.ox, d.top + t.oy, d.right - d.left, d.bottom - d.top};
    return cairo_region_contains_rectangle(t.clip, &c) != CAIRO_REGION_OVERLAP_OUT;
}

// ---- Metafiles ----

HMETAFILE SetMetaFileBits(HGLOBAL bits) {
    // The metafile takes over the memory block itself, without a copy. DeleteMetaFile frees it, so
    // the caller must not do so.
    if (!global_valid(bits))
        return nullptr;
    MetaFile *m = new MetaFile;
    m->type = GT_METAFILE;
    m->bits = bits;
    obj_register(m);
    return (HMETAFILE)m;
}

HGLOBAL GetMetaFileBits(HMETAFILE metafile) {
    MetaFile *m = obj_as<MetaFile>(metafile, GT_METAFILE);
    if (!m)
        return nullptr;
    HGLOBAL b = m->bits;
    // The block goes back to the caller and the metafile ceases to exist. The pointer is cleared
    // before the object is deleted, so that the block is no longer tied to it.
    m->bits = nullptr;
    DeleteObject(metafile);
    return b;
}

HMETAFILE CopyMetaFile(HMETAFILE metafile, LPCSTR file) {
    MetaFile *m = obj_as<MetaFile>(metafile, GT_METAFILE);
    // Copies are made in memory only; a file name is answered with null.
    if (!m || file)
        return nullptr;
    DWORD n = GlobalSize(m->bits);
    HGLOBAL c = GlobalAlloc(GMEM_MOVEABLE, n);
    if (!c)
        return nullptr;
    // Both blocks are locked for the copy and unlocked again, since movable memory has no fixed
    // address otherwise. The copy then gets its own metafile, independent of the first one.
    std::memcpy(GlobalLock(c), GlobalLock(m->bits), n);
    GlobalUnlock(c);
    GlobalUnlock(m->bits);
    return SetMetaFileBits(c);
}

BOOL DeleteMetaFile(HMETAFILE metafile) {
    MetaFile *m = obj_as<MetaFile>(metafile, GT_METAFILE);
    if (!m)
        return FALSE;
    // The block may already be gone, so it is tested before it is freed.
    if (m->bits)
        GlobalFree(m->bits);
    m->bits = nullptr;
    return DeleteObject(metafile);
}

} // extern "C"

// Only the pointer is kept, so the table must stay valid while it is installed. Null takes the
// printer support out again, and CreateDC then knows the display alone.
extern "C" void win_gdi_set_printer_hooks(const WIN_PRINTERHOOKS *hooks) {
    g_printer_hooks = hooks;
}
