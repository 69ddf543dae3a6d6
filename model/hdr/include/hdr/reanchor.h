// Re-Anchor Frames: every frame whose anchor name stands in the scanned
// text moves to the page of its anchor, and with the position codes "[v]"
// and "[^]" below or above the anchor's line. The frames wait in a list of
// their own while the pages are formatted without them.
#pragma once

#include <cstdint>

#include "model/model.h"

#define MSG_ANCHOR_NO_FRAME 123
#define MSG_ANCHOR_SCOPE 124
#define ANCHOR_SCOPE_HELP 124
#define ANCHOR_WAITING_MAX 256

// Column alignment bits of a waiting frame: its left (right) edge was
// within 0.1 inch of a column's left (right) edge of its page frame.
enum { ANCHOR_AT_LEFT = 0x01, ANCHOR_AT_RIGHT = 0x02 };

struct ANCHORWAIT {
    NEARPTR frame;
    NEARPTR caption; // its caption frame, 0 when none
    uint8_t bits;    // ANCHOR_AT_*
};

// What Re-Anchor Frames asks of the program; every entry may be null.
struct ANCHORHOST {
    // Holds back repaints (1) and lets them go (0).
    void (*hold_repaints)(int on);
    // Sets the frame clipboard aside (1) and puts it back (0): the frames
    // waiting here do not pass through it.
    void (*clipboard_aside)(int begin);
    // Clears the frame selection.
    void (*clear_selection)(void);
    // The anchor dialog on the anchor item at offset of the block (its
    // type byte); 1 when the anchor was changed.
    int (*edit_anchor)(MEMHANDLE block, uint16_t offset);
    // The index of the page shown, and showing page n (formatting up to it;
    // 1 when page n exists). Null: cur_page and view_redraw (n, 0, 1).
    int (*current_page)(void);
    int (*show_page)(int n);
    // A call from automation: all pages without asking.
    int automation;
};
extern ANCHORHOST anchor_host;

// The frames waiting to be placed, in the order they were collected.
extern ANCHORWAIT anchor_waiting[ANCHOR_WAITING_MAX];
extern int anchor_waiting_count;

// The waiting entry whose frame carries the name (letter case ignored);
// null when none.
ANCHORWAIT *anchor_waiting_frame(const char *name);
// Takes the frame with the name off its page into the waiting list (its
// caption with it), noting its column alignment; 1 when it waits now.
int anchor_collect(const char *name);
// Collects the frames of the anchors (codes 0..2) in the blocks from first
// to last (0: to the chain's end); an anchor no frame carries asks alert
// 123 (go on, edit the anchor, delete it). 0 when no anchor was deleted.
int anchor_scan_chain(MEMHANDLE first, MEMHANDLE last);
// All pages: the text of every caption frame and of every text file of the
// chapter; else the text each text or caption frame of the current page
// shows.
void anchor_scan(int all_pages);
// The y of the line's top (with_space: less the space above of its tag)
// and of the place below it, in 1/1200 inch, from a line's baseline and
// bottom depths (1/9600 inch) and its tag.
int32_t anchor_y_above(int32_t depth, NEARPTR tag, int with_space);
int32_t anchor_y_below(int32_t depth, int32_t bottom, NEARPTR tag);
// Re-Anchor Frames: asks alert 124 (this page, all pages, cancel); 1 when
// frames were re-anchored (the chapter is changed), 0 when cancelled.
int anchor_reanchor_command(void);
