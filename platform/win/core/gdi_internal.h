// GDI objects and device contexts of the Windows stand-in.
#pragma once

#include "internal.h"

#include <functional>

namespace win {

enum GdiType {
    GT_PEN = OBJ_PEN,
    GT_BRUSH = OBJ_BRUSH,
    GT_FONT = OBJ_FONT,
    GT_BITMAP = OBJ_BITMAP,
    GT_REGION = OBJ_REGION,
    GT_PALETTE = OBJ_PAL,
    GT_METAFILE = 100
};

struct GdiObj {
    int type = 0;
    bool stock = false;
    int selected = 0; // number of contexts that have it selected
    virtual ~GdiObj() = default;
};

struct Pen : GdiObj {
    LOGPEN lp{};
};

struct Bitmap;

struct Brush : GdiObj {
    UINT style = BS_SOLID;
    COLORREF color = 0;
    int hatch = 0;
    cairo_surface_t *pattern = nullptr; // 8x8 (or the bitmap's size) RGB24
    bool mono_pattern = false;
    ~Brush() override {
        if (pattern)
            cairo_surface_destroy(pattern);
    }
};

struct Font : GdiObj {
    LOGFONT lf{};
};

struct Bitmap : GdiObj {
    int w = 1, h = 1;
    int bpp = 1; // 1: monochrome; otherwise colour (kept as 24 bits)
    cairo_surface_t *surface = nullptr;
    struct DC *dc = nullptr; // the memory context it is selected into
    ~Bitmap() override {
        if (surface)
            cairo_surface_destroy(surface);
    }
};

struct Region : GdiObj {
    cairo_region_t *r = nullptr;
    ~Region() override {
        if (r)
            cairo_region_destroy(r);
    }
};

struct Palette : GdiObj {
    std::vector<PALETTEENTRY> entries;
};

struct MetaFile : GdiObj {
    HGLOBAL bits = nullptr;
};

struct DCState {
    Pen *pen = nullptr;
    Brush *brush = nullptr;
    Font *font = nullptr;
    Bitmap *bitmap = nullptr;
    Palette *palette = nullptr;
    int rop2 = R2_COPYPEN;
    int bk_mode = OPAQUE;
    COLORREF bk_color = RGB(255, 255, 255);
    COLORREF text_color = RGB(0, 0, 0);
    int poly_fill = ALTERNATE;
    int stretch_mode = BLACKONWHITE;
    UINT text_align = TA_LEFT | TA_TOP;
    int char_extra = 0;
    int break_extra = 0, break_count = 0;
    int map_mode = MM_TEXT;
    POINT worg{0, 0}, wext{1, 1}, vorg{0, 0}, vext{1, 1};
    POINT pos{0, 0};
    POINT brush_org{0, 0};
    cairo_region_t *clip = nullptr; // the application's clip region, device coordinates
};

enum DCKind { DC_WINDOW, DC_MEMORY, DC_INFO };

struct DC {
    DCKind kind = DC_INFO;
    uint16_t wnd = 0;   // window handle of a window context
    bool client = true; // client area (GetDC) or whole window (GetWindowDC)
    bool own = false;   // a class or own context, kept with its window
    Bitmap *default_bitmap = nullptr;
    cairo_region_t *paint_clip = nullptr; // client coordinates, during BeginPaint
    DCState st;
    std::vector<DCState> saved;
    cairo_surface_t *info_surface = nullptr;
};

// Where a context draws: a surface, the device origin in it and the clip in
// surface coordinates.
struct Target {
    cairo_surface_t *s = nullptr;
    int ox = 0, oy = 0;
    cairo_region_t *clip = nullptr;
    bool mono = false;
    ~Target() {
        if (clip)
            cairo_region_destroy(clip);
    }
};

DC *dc_from(HDC hdc);
bool dc_target(DC *dc, Target *t);
template <typename T> T *obj_as(HGDIOBJ h, int type);
GdiObj *obj_from(HGDIOBJ h);
void obj_register(GdiObj *o);

// Logical to device coordinates of a context.
POINT lp_to_dp(const DC *dc, int x, int y);
int lx_to_dx_len(const DC *dc, int len);
int ly_to_dy_len(const DC *dc, int len);

COLORREF resolve_color(const DC *dc, COLORREF c);
uint32_t color_to_pixel(COLORREF c);
COLORREF pixel_to_color(uint32_t p);
uint32_t rop2_apply(int rop2, uint32_t pen, uint32_t dst);
uint32_t rop3_apply(DWORD rop, uint32_t pat, uint32_t src, uint32_t dst);

// Paints a coverage mask (A8, at surface position bx, by) with a solid
// colour, or with the DC's brush when brush is non-null.
void paint_mask(DC *dc, Target &t, cairo_surface_t *mask, int bx, int by, COLORREF color, Brush *brush,
                int rop2, bool blend);
// Paints a region (surface coordinates) with a brush and ROP2.
void paint_region(DC *dc, Target &t, const cairo_region_t *region, Brush *brush, int rop2);

Brush *stock_brush(int index);
Pen *stock_pen(int index);
Font *stock_font(int index);

// Fonts
struct RealFont;
RealFont *font_realize(DC *dc);
void font_reset(void);
void icons_reset(void);

// Region helpers
cairo_region_t *region_from_mask(cairo_surface_t *mask, int ox, int oy);

} // namespace win
