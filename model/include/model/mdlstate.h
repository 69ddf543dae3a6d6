// Module-wide state of the document model that editing, composition and the
// view share.
#pragma once

#include <cstdint>

#include "shell/lmfar.h"
#include "shell/lmmem.h"

// Editing modes.
enum { EDIT_FRAME = 0, EDIT_PARAGRAPH = 1, EDIT_TEXT = 2, EDIT_GRAPHIC = 3, EDIT_TABLE = 4 };

// Display option bits.
#define DISP_SHOW_MARKS 0x04     // tabs and returns shown
#define DISP_NO_TAG_RESCALE 0x80 // spacing is not rescaled with the point size

// Selection entry (near heap): frame, object (the text block in paragraph
// mode) and the paragraph number.
#pragma pack(push, 1)
struct SELENTRY {
    uint16_t next;
    uint16_t prev;
    uint16_t object;
    uint16_t frame;
    uint16_t kept;
    int16_t paragraph;
};
#pragma pack(pop)
static_assert(sizeof(SELENTRY) == 12, "SELENTRY is 12 bytes");

// The text selection of text mode.
struct TEXTSEL {
    NEARPTR frame;
    MEMHANDLE block;
    uint16_t start;
    MEMHANDLE end_block;
    uint16_t end;
};

struct MODELSTATE {
    int16_t edit_mode; // the editing mode (EDIT_*); -1 while none is set up yet
    uint16_t display_options;
    int on_screen;           // the output device is the screen
    int hyph_modules_differ; // two different hyphenation modules are loaded
    uint16_t line_snap;      // line-snap grid, 1/1200 inch
    uint16_t line_snap_eighths;
    uint16_t min_line_spacing = 0xFFFF; // smallest tag line spacing, eighths (0xFFFF: none yet)
    NEARPTR sel_paras;                  // paragraph-mode selection
    NEARPTR sel_frames;                 // frame-mode selection
    NEARPTR sel_gobjs;                  // graphics-mode selection (object offset, frame)
    TEXTSEL text_sel;
    int page_frame_changed;
};
extern MODELSTATE g_model;
