// Equations in the page view: formatting items for the composer and drawing
// them through the frame renderer.
#include <vector>

#include "model/txtstream.h"
#include "render/draw.h"
#include "render/eqnview.h"
#include "render/fonts.h"
#include "render/map.h"
#include "shell/lmmem.h"
#include "typeset/typeset.h"

namespace {

EQNITEMHOST g_host;
TSITEMHOST g_items;

// The formatter's node area, owned here for the program's life.
uint8_t *node_area() {
    static std::vector<uint8_t> area(EQN_NODE_AREA);
    return area.data();
}

// The view's output: sizes follow the zoomed text sizes on the screen; the
// renderer draws slot 1 as slot 102. The output scales both axes by the x
// ratio, so vertical offsets are brought to it first.
struct ViewOut {
    EQNVDI dev;
    EQNOUT vdi;
};

int32_t y_in_x_ratio(int32_t y) {
    int64_t n = (int64_t)y * rnd_map.y.num * (rnd_map.x.den ? rnd_map.x.den : 1);
    int64_t d = (int64_t)(rnd_map.y.den ? rnd_map.y.den : 1) * (rnd_map.x.num ? rnd_map.x.num : 1);
    return (int32_t)((n >= 0 ? n + d / 2 : n - d / 2) / d);
}

void view_text(void *ctx, int32_t x, int32_t y, int top, const EQNGLYPHS *font, const uint8_t *chars, int n,
               int32_t advance) {
    ViewOut *v = static_cast<ViewOut *>(ctx);
    EQNGLYPHS f = *font;
    if (rnd_map.device <= RND_PRINTER_MIN && rnd_map.zoomed_text) {
        int32_t pts = (int32_t)((float)f.size * rnd_view.factor);
        f.size = (uint8_t)(pts < 1 ? 1 : pts > 255 ? 255 : pts);
    }
    if (v->dev.rotated)
        v->vdi.text(v->vdi.ctx, y_in_x_ratio(x), y, top, &f, chars, n, advance);
    else
        v->vdi.text(v->vdi.ctx, x, y_in_x_ratio(y), top, &f, chars, n, advance);
}

void view_rect(void *ctx, int32_t x, int32_t y, int32_t w, int32_t h, uint8_t colour) {
    ViewOut *v = static_cast<ViewOut *>(ctx);
    if (v->dev.rotated)
        v->vdi.rect(v->vdi.ctx, y_in_x_ratio(x), y, y_in_x_ratio(w), h, colour);
    else
        v->vdi.rect(v->vdi.ctx, x, y_in_x_ratio(y), w, y_in_x_ratio(h), colour);
}

uint16_t view_font_id(uint8_t slot) {
    return rnd_slot_font_id(slot == 1 ? 102 : slot);
}

} // namespace

EQNITEMHOST *rnd_eqn_host(void) {
    return &g_host;
}

void rnd_eqn_install(const TSFONTHOST *fonts, uint8_t sym_face) {
    g_host = EQNITEMHOST{fonts, sym_face, node_area(), EQN_NODE_AREA};
    eqn_font_table = EQNFONTTABLE{rnd_font_slot, rnd_slot_font_id};
    // The other item routines (cross references, anchored frames) stay as
    // they were installed; only the context and the equation entry change.
    g_items = *ts_item_host();
    g_items.ctx = &g_host;
    g_items.equation = eqn_item_hook;
    ts_set_item_host(&g_items);
    rnd_hooks.equation = rnd_eqn_draw;
}

void rnd_eqn_draw(int16_t ws, const RUNREC *run, MEMHANDLE block, int16_t x, int16_t y, int16_t rotation) {
    // A turned page turns the equation with it; text turned in its frame
    // is not set with equations.
    if (!run || !block || (rotation > 0 && !(rnd_map.rotated && rotation == 900)) ||
        (run->tflags & RUNT_OWN_DATA))
        return;
    // The list's page offsets from the origin scale by the mapping's ratio;
    // the origin itself goes through the mapping.
    ViewOut v{};
    v.dev.handle = ws;
    v.dev.num = rnd_map.x.num;
    v.dev.den = rnd_map.x.den ? rnd_map.x.den : 1;
    int16_t origin[2] = {x, y};
    rnd_point_to_device(origin);
    v.dev.x0 = origin[0];
    v.dev.y0 = origin[1];
    v.dev.rotated = rnd_map.rotated ? 1 : 0;
    v.dev.font_id = view_font_id;
    v.dev.fonts = g_host.fonts;
    v.dev.text_colour = rnd_set_text_color;
    v.dev.fill = clr_set_fill;
    eqn_vdi_begin(&v.dev);
    v.vdi = eqn_vdi_output(&v.dev);
    EQNOUT out{&v, view_text, view_rect};
    eqn_draw_item(block, (uint16_t)(run->text + 3), &g_host, 0, 0, &out);
    eqn_vdi_end(&v.dev);
}
