// Drawing equations on a VDI workstation.
#include "bindings/vdi.h"
#include "eqn/eqn.h"

namespace {

// Scales v by num / den before adding the origin: v 1000 at 1 / 2 from origin 10 gives 510. The
// product is taken in 64 bits so that it cannot overflow, a zero den counts as 1, and the clamp
// keeps the result within int16_t.
int16_t map(const EQNVDI *d, int32_t v, int32_t origin) {
    int32_t den = d->den ? d->den : 1;
    int64_t r = (int64_t)v * d->num / den + origin;
    return (int16_t)(r < -32000 ? -32000 : r > 32000 ? 32000 : r);
}

// A list position (x, y) on the device; on a turned page x runs up the
// device and y across it.
void to_device(const EQNVDI *d, int32_t x, int32_t y, int16_t *dx, int16_t *dy) {
    if (d->rotated) {
        *dx = map(d, y, d->x0);
        *dy = map(d, -x, d->y0);
    } else {
        *dx = map(d, x, d->x0);
        *dy = map(d, y, d->y0);
    }
}

void set_text_font(EQNVDI *d, const EQNGLYPHS *f) {
    int32_t id = d->font_id ? d->font_id(f->face) : f->face;
    if (id != d->face) {
        vst_font(d->handle, (int16_t)id);
        d->face = id;
    }
    if (f->size != d->size) {
        int16_t cw, ch, cellw, cellh;
        vst_point(d->handle, f->size, 0, &cw, &ch, &cellw, &cellh);
        d->size = f->size;
    }
    // VDI effects: 1 thickened, 4 skewed.
    int32_t fx = ((f->style & EQN_STYLE_BOLD) ? 1 : 0) | ((f->style & EQN_STYLE_ITALIC) ? 4 : 0);
    if (fx != d->effects) {
        vst_effects(d->handle, (int16_t)fx);
        d->effects = fx;
    }
    if (f->colour != d->colour) {
        if (d->text_colour)
            d->text_colour(d->handle, f->colour);
        else
            vst_color(d->handle, f->colour);
        d->colour = f->colour;
    }
}

void vdi_text(void *ctx, int32_t x, int32_t y, int top, const EQNGLYPHS *f, const uint8_t *chars, int n,
              int32_t advance) {
    EQNVDI *d = static_cast<EQNVDI *>(ctx);
    if (n <= 0)
        return;
    // A negative face means no text since eqn_vdi_begin, so the rotation goes out once. This must
    // come before set_text_font, which stores the face.
    if (d->face < 0 && d->rotated)
        vst_rotation(d->handle, 900);
    set_text_font(d, f);
    if ((top ? 5 : 0) != d->align) {
        int16_t h, v;
        vst_alignment(d->handle, 0, top ? 5 : 0, &h, &v);
        d->align = top ? 5 : 0;
    }
    // Without a font host, or when select fails, widths stays null and the run's advance is shared
    // out evenly.
    const uint16_t *widths = nullptr;
    if (d->fonts && d->fonts->select) {
        TSFONTREQ req{f->face, f->size, f->style, f->colour, 0, 0};
        TSFONT tf{};
        if (d->fonts->select(d->fonts->ctx, &req, &tf))
            widths = tf.widths;
    }
    // The position is kept in list units and mapped afresh for each character, so rounding to
    // device units does not add up along the run.
    int32_t at = x;
    for (int i = 0; i < n; i++) {
        char s[2] = {(char)chars[i], 0};
        if (chars[i]) {
            int16_t px, py;
            to_device(d, at, y, &px, &py);
            v_gtext(d->handle, px, py, s);
        }
        // The width table starts at character 32. Other characters take advance / n, as 200 / 2 =
        // 100; a zero byte is not drawn but still moves the position.
        at += widths && chars[i] >= 32 && chars[i] <= 223 ? widths[chars[i] - 32] : advance / n;
    }
}

void vdi_rect(void *ctx, int32_t x, int32_t y, int32_t w, int32_t h, uint8_t colour) {
    EQNVDI *d = static_cast<EQNVDI *>(ctx);
    if (d->fill_colour != colour) {
        if (d->fill) {
            d->fill(d->handle, colour, 8);
        } else {
            vsf_interior(d->handle, 2);
            vsf_style(d->handle, 8);
            vsf_color(d->handle, colour);
        }
        d->fill_colour = colour;
    }
    int16_t pxy[4];
    to_device(d, x, y, &pxy[0], &pxy[1]);
    // The corners are inclusive, hence the - 1: x 1000 with w 120 ends at 1119.
    to_device(d, x + w - 1, y + h - 1, &pxy[2], &pxy[3]);
    // A turned page negates x, which can put the second corner before the first; each axis is
    // sorted on its own.
    for (int i = 0; i < 2; i++)
        if (pxy[i] > pxy[i + 2]) {
            int16_t t = pxy[i];
            pxy[i] = pxy[i + 2];
            pxy[i + 2] = t;
        }
    vr_recfl(d->handle, pxy);
}

} // namespace

void eqn_vdi_begin(EQNVDI *dev) {
    // The effects and alignment worked out here are never negative, so -1 makes the first text
    // send them even when they are 0.
    dev->face = dev->size = dev->effects = dev->colour = dev->fill_colour = dev->align = -1;
}

void eqn_vdi_end(EQNVDI *dev) {
    // Text after the equation is set on its baseline again.
    if (dev->align > 0) {
        int16_t h, v;
        vst_alignment(dev->handle, 0, 0, &h, &v);
        dev->align = 0;
    }
}

EQNOUT eqn_vdi_output(EQNVDI *dev) {
    // The output keeps dev as its context, so dev must outlive it.
    return EQNOUT{dev, vdi_text, vdi_rect};
}
