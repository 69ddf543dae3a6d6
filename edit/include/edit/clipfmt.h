// The program's private clipboard formats and what the clipboard offers
// for a paste.
#pragma once

#include <cstdint>

enum { CLIPF_FRAM, CLIPF_TAGS, CLIPF_TEXT, CLIPF_GRAF, CLIPF_TABL, CLIPF_COUNT };

// What a paste finds on the clipboard: the editing mode it pastes in.
enum {
    CLIPK_NONE = -1,    // nothing that can be pasted
    CLIPK_FRAMES = 0,   // frames, or a foreign picture (metafile or bitmap)
    CLIPK_TAGS = 1,     // paragraph tags
    CLIPK_TEXT = 2,     // text, private or plain
    CLIPK_GRAPHICS = 3, // graphics objects
    CLIPK_TABLE = 4     // table cells
};

extern "C" {
// The ids of the five private formats, in CLIPF_ order (0 until registered).
extern uint16_t clip_format_ids[CLIPF_COUNT];
// The registered name of a private format, null past the last.
const char *clip_format_name(int index);
// The kind of the clipboard's contents (CLIPK_).
int16_t clip_available_kind(void);
// The dialog base units in pixels (horizontal, vertical), measured by
// clip_measure_base_units on a push button of the dialog manager.
extern int16_t clip_base_unit_x, clip_base_unit_y;
}
