// Anchors & Captions: a frame's anchor name and its caption (a caption
// frame above, below, left or right of it with a label text), and the two
// routines that give a frame a caption and take it away.
#pragma once

#include <cstdint>

#include "model/frame.h"
#include "shell/lmfar.h"

extern "C" {

enum { MSG_ANCHOR_TAKEN = 5, PROP_LABEL_CHARS = 60 };
// The insert texts of the caption form: the table and figure counters, the
// reference prefix (its first 16 characters).
enum { MSG_TABLE_CODE = 1162, MSG_FIGURE_CODE = 1163, MSG_REFERENCE_CODE = 1160 };

// The last anchor name given, for the anchor commands.
extern char prop_last_anchor[17];

// A caption definition for the frame (its attribute word 158) whose
// counter format follows the captioned frame before it; with a page also a
// caption frame linked after the frame on that page. The definition, or 0
// when no record could be taken.
NEARPTR caption_add(NEARPTR page, NEARPTR frame);
// Takes the frame's caption away: its caption frame (with the text blocks
// that are not kept for others) and its definition.
void caption_remove(NEARPTR page, NEARPTR frame);

// The counter bits a label text asks for: a '[' followed by the table
// letter gives 0x20, by the figure letter 0x40 (either case).
uint16_t prop_label_counters(const char *label);

// Anchors & Captions (tree 25) of a frame (a caption frame's owner); 1 on
// OK, 0 for no frame, the page's base frame, or Cancel.
int16_t prop_anchors_captions(NEARPTR frame);

} // extern "C"
