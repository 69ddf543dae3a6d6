// The page formatting driver: composes a chapter's main flow page by page
// into the page frame's column areas, records where each page's text starts
// and ends, adds pages while text is left and drops pages that became empty.
// Pages up to the current page number count as composed: going back only
// positions the flow from the recorded ends.
#pragma once

#include <cstdint>

#include "compose/compose.h"

#define CP_MAX_PAGES 4000
#define MSG_FRAME_FORCED 118
#define MSG_NO_LINE_NODES 46

// A flow position: text block, offset within its paragraph, and the lines of
// that paragraph already set.
struct CPFLOW {
    MEMHANDLE block;
    uint16_t pos;
    uint16_t lines;
};

struct CPPAGEREC {
    CPFLOW start, end;
    uint16_t line_count;
};

// Page-level material built elsewhere: repeating frames (headers, footers,
// the user's repeating frames) placed before a page is composed, and the
// footnote step after its page frame. Null entries do nothing.
struct CPPAGEHOOKS {
    void *ctx;
    void (*place_repeating)(void *ctx, int page);
    void (*footnotes)(void *ctx, int page);
};
extern CPPAGEHOOKS cp_page_hooks;

struct CPCHAPTER {
    MEMHANDLE first;            // the main flow's first block
    CPAREA areas[CP_MAX_AREAS]; // the page frame's column areas
    int area_count;
    CPSETTINGS set;
    VJSETTINGS vj;
    CPPAGEREC pages[CP_MAX_PAGES];
    int page_count;
    int16_t cur_page_no; // last composed page (-1: none)
    int counter;         // page being walked
    CPFLOW flow;         // where the next page continues
    uint32_t pages_composed;
    void (*alert)(int number); // null: silent
};
extern CPCHAPTER g_chapter;

// Resets the chapter to one empty page over the given flow.
void cp_chapter_init(MEMHANDLE first, const CPAREA *areas, int count);
// Formats up to page n (9999: as far as the text goes); gives the page
// reached. Its lines stay composed in g_cp.
int ts_format_to_page(int n);
// kind 1: format to page n; kind 3: forget the current page and format again
// up to the counter. 1 when the page reached is the one asked for.
int view_redraw(int n, int kind);
