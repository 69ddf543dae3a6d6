// The line filler and the tag metrics measure with the renderer's current
// font: each request becomes a selection in the loaded width table.
#include "compose/fonts.h"

#include "docfiles/widtable.h"
#include "render/fonts.h"

int cp_font_select(void *, const TSFONTREQ *req, TSFONT *out) {
    if (!req || !out || !wid_table.image)
        return 0;
    // The whole-unit font attribute is the baseline shift; it moves no width.
    rnd_set_font(req->slot, req->size, req->style, req->colour, 0, (int8_t)req->attr6);
    if (!rnd_cur.widths)
        return 0;
    out->widths = rnd_cur.widths;
    // A kerning block shorter than its 192-word index holds no pairs.
    if (rnd_cur.kerning && rnd_cur.kern_length >= WID_WIDTH_BYTES) {
        out->kern = rnd_cur.kerning;
        out->kern_bytes = rnd_cur.kern_length;
    } else {
        out->kern = nullptr;
        out->kern_bytes = 0;
    }
    out->ascent = rnd_cur.metrics[0];
    out->descent = rnd_cur.metrics[1];
    out->size = rnd_cur.size;
    return 1;
}

uint8_t cp_font_slot(void *, uint16_t font_id) {
    return (uint8_t)rnd_font_slot(font_id);
}

uint16_t cp_font_select_tag(void *, const MDLFONTREQ *req, uint16_t out[3]) {
    out[0] = out[1] = out[2] = 0;
    if (!req || !wid_table.image)
        return 0;
    rnd_set_font(req->slot, req->size, req->style, req->colour, 0, req->attr);
    out[0] = rnd_cur.face;
    out[1] = rnd_cur.size_entry;
    out[2] = rnd_cur.style_entry;
    uint32_t h = (uint32_t)rnd_cur.metrics[0] + rnd_cur.metrics[1];
    return (uint16_t)(h > 0xFFFF ? 0xFFFF : h);
}

uint16_t cp_font_width_word(void *, uint16_t offset) {
    if (!rnd_cur.widths || offset / 2 >= WID_CHARS)
        return 0;
    return rnd_cur.widths[offset / 2];
}

void cp_use_render_fonts(void) {
    TSFONTHOST fh{nullptr, cp_font_select};
    ts_set_font_host(&fh);
    MDLHOST h = *mdl_host();
    h.font_slot = cp_font_slot;
    h.font_select = cp_font_select_tag;
    h.width_word = cp_font_width_word;
    mdl_set_host(&h);
}
