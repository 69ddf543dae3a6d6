// Composition over the output fonts of the renderer: the line filler's font
// host and the document model's font entries select fonts in the loaded
// width table (rnd_set_font) and read their widths, kerning and metrics.
#pragma once

#include <cstdint>

#include "model/mdlhost.h"
#include "typeset/typeset.h"

// Installs the line filler's font host and the model's font entries (font
// slot, font selection and the width word); the model's other host entries
// stay as they are.
void cp_use_render_fonts(void);

// The entries themselves, for callers that build their own hosts.
// Selects the request in the loaded width table; 0 when no table is loaded
// or the font has no widths.
int cp_font_select(void *ctx, const TSFONTREQ *req, TSFONT *out);
// The slot of a font id in the font table.
uint8_t cp_font_slot(void *ctx, uint16_t font_id);
// Selects a tag's font: out receives the face, size and style entries of the
// width table; gives the font's height (ascent and descent), 1/1200 inch.
uint16_t cp_font_select_tag(void *ctx, const MDLFONTREQ *req, uint16_t out[3]);
// A word of the selected font's widths at a byte offset (0 beyond them).
uint16_t cp_font_width_word(void *ctx, uint16_t offset);
