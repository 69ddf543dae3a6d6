// Page structure dialogs: Page Layout (size, orientation, sides, the side
// the chapter starts on) and Insert/Remove Pages, Windows dialogs of the
// program's own templates.
#pragma once

#include <cstdint>

#include "model/page.h"
#include "shell/lmfar.h"
#include "win/windows.h"

extern "C" {

enum { PROP_PAGE_LAYOUT_HELP = 2055, PROP_INSERT_PAGES_HELP = 2238 };
// The page-size texts of the layout dialog's list (strings 4161..4169, in
// the order of page_size_order) and the question before pages are removed.
enum { PROP_PAGE_SIZE_TEXT = 4161, PROP_REMOVE_PAGES_TEXT = 4170 };
enum { PROP_PAGE_SIZE_ITEMS = 9 };

// What the page dialogs ask of the command around them once they changed
// the chapter.
struct PAGEDLGREQ {
    int16_t changed;    // the chapter changed
    int16_t style;      // the style sheet changed (its copy of the chapter flags)
    int16_t from_start; // format the whole chapter from its start
    int16_t facing_off; // the chapter became single-sided: facing pages are no longer shown
    int16_t show_page;  // the page (0-based) the view shows next, -1 none
};
extern PAGEDLGREQ prop_page_req;

// The layout dialog's list item of a page-size index (item 8 when no item
// stands for it), and the index an item stands for.
int16_t prop_page_size_item(int16_t index);
int16_t prop_page_size_of_item(int16_t item);

// Sets a base frame's rectangle to a page rectangle (a landscape chapter
// swaps width and height) and its stored top edge to the rectangle's y. 1
// when the rectangle changed.
int16_t prop_base_frame_fit(const PAGESIZE *page, NEARPTR frame);

// New chapter flags from the layout choices: the low byte keeps bit 3 only
// and takes the orientation, the sides, the first side and the size index.
uint16_t prop_page_layout_flags(uint16_t flags, int landscape, int double_sided, int left_first,
                                int16_t size_index);
// Applies new chapter flags: the orientation copy, the text flows, and, when
// the size or the orientation changed, every page's base frame.
void prop_page_layout_apply(uint16_t flags);

// Inserts count empty pages before (before set) or after the current page;
// gives the number inserted (fewer when records ran out).
int16_t prop_insert_page_run(int before, int16_t count);
// Removes up to count pages from the current page on: never beyond the
// last page, and from the first page never the last one left. Gives the
// number removed.
int16_t prop_remove_page_run(int16_t count);

// The Page Layout command (1 on OK) and the Insert/Remove Pages command (1
// when pages were inserted or removed); owner is the dialog's owner.
int16_t prop_page_layout(HWND owner);
int16_t prop_insert_pages(HWND owner);

LRESULT WPGFRMDLG(HWND dialog, UINT message, WPARAM word, LPARAM lparam);
LRESULT WPAGEINS(HWND dialog, UINT message, WPARAM word, LPARAM lparam);

} // extern "C"
