// What the document model takes from modules built elsewhere: the chapter
// font table, font selection, the current width table, coordinate mapping,
// undo and the chapter-changed bookkeeping of editing, and drawing. A host
// installs its table with mdl_set_host; every entry may be null, and then the
// model uses the plain default noted beside it.
#pragma once

#include <cstdint>

#include "shell/lmfar.h"

// A font selection request (the tag's or the big first character's font).
struct MDLFONTREQ {
    uint8_t slot;
    uint8_t size;
    uint16_t style;
    uint8_t colour;
    int8_t attr;
    uint8_t attr2;
};

struct MDLRECT {
    int16_t x, y, w, h;
};

struct MDLHOST {
    void *ctx;
    // Slot of a font id in the chapter font table (default: the id's low byte).
    uint8_t (*font_slot)(void *ctx, uint16_t font_id);
    // Selects a font; fills three derived words and gives the font height in
    // 1/1200 inch (default: height 0, words 0).
    uint16_t (*font_select)(void *ctx, const MDLFONTREQ *req, uint16_t out[3]);
    // A word of the current width table at a byte offset (default 0).
    uint16_t (*width_word)(void *ctx, uint16_t offset);
    // Page rectangle to screen rectangle (default: unchanged).
    void (*rect_to_screen)(void *ctx, const MDLRECT *page, MDLRECT *screen);
    // Takes the undo snapshot before a tag is applied.
    void (*undo_snapshot)(void *ctx);
    // Marks the frame's file entry and the chapter changed.
    void (*chp_mark_changed)(void *ctx, NEARPTR frame);
    // Asks for the tag list window to be refreshed.
    void (*tag_list_refresh)(void *ctx);
    // Draws a frame that carries the recompose bit before it is hit.
    void (*frame_draw)(void *ctx, NEARPTR frame);
    // Frees a chain of composed line nodes.
    void (*free_lines)(void *ctx, FARPTR first);
    // Adds a frame to a selection list (frame mode).
    void (*sel_add)(void *ctx, NEARPTR *list, NEARPTR frame);
    // Forgets a frame in the selection lists and the footnote frame before
    // it leaves its page.
    void (*frame_leaving)(void *ctx, NEARPTR frame);
    // Drops the box-text frames and texts of a frame's drawing objects
    // before its drawing store is freed.
    void (*drop_boxtext)(void *ctx, NEARPTR frame);
};

void mdl_set_host(const MDLHOST *host); // null: every default
const MDLHOST *mdl_host(void);
