// The frame renderer: one frame of the page on the output workstation (its
// ruling lines and background, its picture or its composed text lines with
// paragraph rules, underlines, leaders, box characters and anchors), and
// the run-by-run measuring of one composed line for the editor.
#pragma once

#include <cstdint>

#include "model/frame.h"
#include "shell/lmfar.h"
#include "shell/lmmem.h"
#include "typeset/linenode.h"

// What the renderer reads of the view and the settings.
struct RNDVIEW {
    float factor = 1.0f;                   // view factor (zoomed text sizes)
    int16_t percent = 100;                 // zoom percent shown
    uint8_t greek_below = 6;               // runs lower than this many pixels are greeked below 75 %
    uint8_t kern_min = 255;                // kerned display from this point size
    uint8_t kern_display = 0;              // kerning is shown on the screen
    uint8_t show_hidden = 0;               // hidden text is marked
    uint8_t advance_capable = 1;           // the workstation takes per-character advances
    int16_t vis[4] = {0, 0, 32767, 32767}; // visibility window (page units x1, y1, x2, y2)
};
extern RNDVIEW rnd_view;

// Outside components reached through hooks; each may be null (nothing is
// drawn). The picture hook draws a picture frame's picture into its
// picture rectangle (page units x1, y1, x2, y2); its default draws the
// placeholder, a crossed box.
struct RNDHOOKS {
    void (*picture)(int16_t ws, NEARPTR frame, const int16_t rect[4]);
    void (*table_grid)(int16_t ws, MEMHANDLE block, FARPTR first_row);
    // An equation run at (x, y), its baseline; run->text is its item's offset in the block. The
    // hook may format the item afresh, which can move and grow the block.
    void (*equation)(int16_t ws, const RUNREC *run, MEMHANDLE block, int16_t x, int16_t y, int16_t rotation);
    void (*pdfmark)(int16_t ws, const RUNREC *run, const uint8_t *text, int16_t x, int16_t y);
    // The frame that an anchor run places (0: none).
    NEARPTR (*anchored_frame)(MEMHANDLE block, const RUNREC *run);
    // Makes the run's font the one rnd_text_dev measures with (its widths
    // and kerning); null: rnd_text_dev stays as it is.
    void (*run_font)(const RUNREC *run);
};
extern RNDHOOKS rnd_hooks;
void rnd_picture_placeholder(int16_t ws, NEARPTR frame, const int16_t rect[4]);

// Anchored frames met while drawing text lines; emptied by the page view.
struct RNDANCHOR {
    int16_t x, y;
    NEARPTR frame;
    MEMHANDLE block;
};
#define RND_ANCHORS_MAX 127
extern RNDANCHOR rnd_anchor_queue[RND_ANCHORS_MAX];
extern int rnd_anchor_count;

// The composed line whose runs are being drawn (0 between lines).
extern FARPTR rnd_line_drawn;
// Set when the line just drawn is the last one of its text.
extern uint8_t rnd_last_line;
// The line the editor measured with offset -1.
extern FARPTR rnd_pending_line;
// Per-character device advances of the last rnd_draw_line.
#define RND_ADVANCES_MAX 1024
extern int16_t rnd_advance_buf[RND_ADVANCES_MAX];
extern int rnd_advance_count;

// Why the last rnd_draw_frame stopped early (0: it did not).
enum { RND_STOP_NONE = 0, RND_STOP_LOCK = 1, RND_STOP_RUN = 2, RND_STOP_LOOP = 3 };
extern int rnd_stop_reason;
#define RND_WALK_MAX 40000 // nodes one frame's walk visits at most

// Frame rectangle in page units (x1, y1, x2, y2): right = x + w - 1,
// bottom = y + h + 1.
void rnd_frame_rect(NEARPTR frame, int16_t out[4]);

// Draws the frame from from_line up to (not including) stop_line (0: the
// frame's first line, the end). With partial the walk starts at the first
// line and draws nothing before from_line. Answers 1.
int rnd_draw_frame(int16_t ws, NEARPTR frame, FARPTR from_line, FARPTR stop_line, int partial);
// Measures one composed line from device x: the advances go to
// rnd_advance_buf; offset -1 remembers the line as pending, another offset
// stops at that text offset. Answers the device x reached.
int16_t rnd_draw_line(int16_t ws, FARPTR line, int16_t device_x, int16_t offset);

// Resets every cached workstation state and the queue (between tests).
void rnd_frame_reset(void);
