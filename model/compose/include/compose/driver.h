// The page formatting driver: walks the chapter's page list up to a page,
// places each page's repeating frames (headers, footers, the footnote frame,
// the user's repeating frames, box-text frames of drawing objects), composes
// every text frame of a page in list order into its own column areas, lets a
// text file's flow run on from frame to frame and page to page, adds pages
// while the main flow has text left and drops trailing pages that became
// empty.
//
// Flow positions live in the model: a text file's current position in its
// file entry's descriptor, a frame's start and end in its record and
// attributes, the page frame's start and end of each page in the page data
// block (pages share their page frame). Pages up to the current page number
// count as composed: walking over them only moves the flows to their
// recorded ends, so going back composes nothing but the page shown.
#pragma once

#include <cstdint>

#include "compose/compose.h"
#include "model/gobj.h"
#include "model/model.h"

#define MSG_FRAME_FORCED 118
#define MSG_NO_LINE_NODES 46
#define TS_PAGE_LAST 9999
#define REPEAT_SLOTS 9

// A flow position: text block, byte offset in it, and the paragraph byte
// (how many lines of that paragraph earlier frames already set).
struct TSFLOW {
    MEMHANDLE block;
    uint16_t offset;
    uint8_t para;
};

// The chapter's settings that page formatting reads and keeps.
struct TSCHAPTER {
    uint16_t settings;       // TSS_STOP: composition is to stop
    uint8_t widow, orphan;   // widow and orphan limits
    uint8_t options;         // TSO_FIXED_POS: tags may fix a paragraph's depth
    uint16_t vj_word;        // vertical-justification defaults (VJF_* bits)
    uint16_t vj_spread;      // their spread limit
    uint16_t line_increment; // 1/9600 inch
    int32_t run_on;          // running page count handed on by a previous chapter; -1 none
    uint8_t hf_enable;       // header/footer definitions in use: 1, 2, 4, 8 (HFDEF order)
    uint8_t changed;         // set when formatting changed a stored chapter value
};
#define TSS_STOP 0x0100
#define TSO_FIXED_POS 0x04
extern TSCHAPTER ts_chapter;
// Formatting changed a value the chapter file keeps (the running start of a
// counter): sets ts_chapter.changed and tells the chapter_changed hook.
void ts_chapter_changed(void);

// Header and footer definitions: 0 left header, 1 left footer, 2 right
// header, 3 right footer.
enum { HF_LEFT_HEADER = 0, HF_LEFT_FOOTER = 1, HF_RIGHT_HEADER = 2, HF_RIGHT_FOOTER = 3 };

// The repeating-frame table: slot k (1..9) at index k - 1; slot 1 the header
// frame, 2 the footer frame, 3 the footnote frame, 4..9 the user's repeating
// frames (flag bits FF_REPEAT_LEFT, FF_REPEAT_RIGHT). Page repeat bit k - 1
// enables slot k on a page.
extern NEARPTR page_repeat_table[REPEAT_SLOTS];
extern NEARPTR &header_frame;
extern NEARPTR &footer_frame;
extern NEARPTR &footnote_frame;

// What formatting takes from parts built elsewhere. Every entry may be null;
// then it does nothing (a null abort check never stops, a null footnote step
// reports that the footnotes fit).
struct TSDRIVERHOOKS {
    void *ctx;
    // The shell's abort check (Esc, confirmed when printing): 1 stops the walk.
    int (*abort_check)(void *ctx);
    // Formatting begins (1: the shell clears its abort request and ignores
    // keys meanwhile, an Esc only raising the request) or ends (0).
    void (*formatting)(void *ctx, int on);
    // The page indicator of the status line.
    void (*status_page)(void *ctx, int shown_number);
    // Hides (0) or shows (1) the selection of the current mode.
    void (*selection)(void *ctx, int show);
    // The page view: its rectangle in screen units, invalidating a screen
    // rectangle, redrawing the whole view.
    void (*view_rect)(void *ctx, MDLRECT *out);
    void (*invalidate)(void *ctx, const MDLRECT *screen);
    void (*redraw_view)(void *ctx);
    // Headers and footers: builds (and attaches) the frame of definition def
    // on the page; composes a generated frame (caption label, header, footer).
    void (*hdr_build_frame)(void *ctx, NEARPTR page, int def);
    void (*hdr_compose_generated)(void *ctx, NEARPTR page, NEARPTR frame);
    // Footnotes: sizes the footnote frame to the height found last time; one
    // footnote step over the page frame, giving the new state (0: the
    // footnotes fit); whether the frame's text has references pending.
    void (*footnote_size)(void *ctx, NEARPTR page, uint16_t height);
    int (*footnote_step)(void *ctx, NEARPTR page, NEARPTR frame, int state);
    int (*footnotes_pending)(void *ctx, NEARPTR frame);
    // Anchors: the frame that an in-line anchor run of the block places.
    NEARPTR (*anchored_frame)(void *ctx, MEMHANDLE block, const RUNREC *run);
    // After each composition of a frame, while its lines are still in g_cp.
    void (*frame_composed)(void *ctx, NEARPTR page, NEARPTR frame);
    // The chapter has changed and must be saved.
    void (*chapter_changed)(void *ctx);
};
extern TSDRIVERHOOKS ts_driver_hooks;

// The driver's own state.
struct TSDRIVER {
    int16_t counter;        // page being walked (0: the chapter's first page)
    int16_t number_offset;  // the number shown is counter - offset + 1
    int16_t shown_offset;   // the offset of the current page
    uint8_t left;           // the page walked is a left page
    uint8_t formatting;     // ts_format_to_page runs
    uint8_t second_try;     // the frame is composed once more and forced
    uint8_t search_running; // search and replace runs: alert 118 stays quiet
    uint8_t quiet;          // the page shown was composed in this walk: no second alert
    uint8_t nodes_out;      // the last composition ran out of line nodes
    NEARPTR eqn_frame;      // the temporary frame of an equation being edited
    int footnote_state;     // 1 first pass, 0 the footnotes fit
    TSFLOW end;             // where the last composition of a frame ended
    // Footnote text carried from the previous page (block, bytes placed,
    // offset of its reference).
    uint16_t carry_block, carry_done, carry_offset;
    CPSETTINGS set;      // the settings of the frame being composed
    VJSETTINGS vj;       // its vertical justification
    NEARPTR placed_page; // the page whose repeating frames are placed
    NEARPTR mirrored[REPEAT_SLOTS];
    int mirrored_count;
    uint32_t frames_composed; // compositions of frames
    uint32_t pages_composed;  // compositions of page frames
    // A request to compose the next frame only from the paragraph before
    // this block on (cp_resume_compose), taken by its next composition, and
    // what that composition did: records kept before the point (0: composed
    // whole) and the frame's old lines from the point on, unlinked, for the
    // requester to compare and free.
    MEMHANDLE resume_block;
    uint16_t resumed_kept;
    FARPTR resumed_tail;
};
extern TSDRIVER g_drv;

// Resets the driver for a chapter just opened (counter 0, no current page).
void ts_driver_reset(void);

// ---- Entry points ----

// Formats up to page n (TS_PAGE_LAST: as far as pages go) and composes the
// page reached, keeping its lines; gives the page reached (the counter).
int ts_format_to_page(int n, int hide_selection = 1, int show_selection = 1);
// Kind 1: format up to page n and redraw the view; 2: recompose one frame
// (the page frame when frame is 0 or the footnote frame) and redraw it; 3:
// forget the current page number and format again up to the counter; other
// kinds only redraw. Kinds 1 and 3 give 1 when the page reached is the one
// asked for.
int view_redraw(int n, NEARPTR frame, int kind);
// Clips the rectangle (page units when convert is 1, else screen units) to
// the view and, on screen, has the view repaint it.
void view_redraw_rect(int convert, const MDLRECT *rect);
// The number shown for the page being walked.
int page_shown_number(void);

// ---- Frames ----

void ts_compose_page_frame(NEARPTR page, NEARPTR frame);
// Connects the frame to its flow and composes it; 1 when footnotes are on,
// the frame is the page frame and the footnote frame received text.
int flow_connect_frame(NEARPTR page, NEARPTR frame, int free_lines);
void flow_link_text(NEARPTR page, NEARPTR frame, MEMHANDLE block, uint16_t offset, uint8_t para, int redraw);
void frame_retypeset_fit(NEARPTR frame, int first);
void frame_compose_retry(int first, NEARPTR frame);
// Composes the frame's columns and justifies them; the frame keeps its
// lines. Gives the block where its text ended (0: used up) with *end.
MEMHANDLE ts_retypeset_frame(NEARPTR frame, TSFLOW *end);
void frame_compose_from_start(NEARPTR frame);
void frame_move_anchored_here(NEARPTR frame);
// Frees the frame's composed lines back to the node store.
void ts_free_frame_lines(NEARPTR frame);

// ---- Flow positions ----

NEARPTR frame_text_file(NEARPTR frame); // the text entry the frame shows, 0 none
TSFLOW flow_file_pos(NEARPTR entry);
void flow_set_file_pos(NEARPTR entry, TSFLOW pos);
TSFLOW frame_start_pos(NEARPTR frame);
void frame_set_start(NEARPTR frame, TSFLOW pos);
TSFLOW frame_end_pos(NEARPTR frame);
void frame_set_end(NEARPTR frame, TSFLOW pos);
TSFLOW page_start_pos(NEARPTR page);
void page_set_start(NEARPTR page, TSFLOW pos);
TSFLOW page_end_pos(NEARPTR page);
void page_set_end(NEARPTR page, TSFLOW pos);
// Refreshes the frame's file entry from where the frame starts; gives it.
NEARPTR frame_file_entry(NEARPTR page, NEARPTR frame);
// 1 when an earlier frame of the page shows the frame's file.
int page_file_shown_before(NEARPTR page, NEARPTR frame);

// ---- Pages ----

void page_place_repeating(NEARPTR page);
void page_sync_flows(NEARPTR page, int restore, int compose);
NEARPTR page_seek_flows(int n);
void page_release_frames(void);
void page_collect_frames(NEARPTR page);
void flow_rewind_all(void);
void page_counter_step(int step);
void page_number_restart(NEARPTR page);
int page_has_frame(NEARPTR page, NEARPTR frame);

// ---- Box-text frames over drawing objects ----

// The drawing store of a frame and its GOBJ records: model/gobj.h.
#define FK_BOXTEXT (FK_TEMPORARY | FK_CAPTION)

// The object at offset in the frame's store, null when none lies there.
GOBJ *gobj_at(NEARPTR frame, uint16_t offset);
// Calls fn for every box-text object of the frame's store; gives the count.
int gobj_for_each_boxtext(NEARPTR frame, void (*fn)(void *ctx, NEARPTR frame, uint16_t object), void *ctx);
void page_for_each_boxtext(NEARPTR page, void (*fn)(void *ctx, NEARPTR frame, uint16_t object), void *ctx);
// The object's box in page units; 0 when there is no such object.
int gobj_bbox(NEARPTR frame, uint16_t object, MDLRECT *out);
NEARPTR boxtext_frame_make(NEARPTR page, NEARPTR owner, uint16_t object);
void boxtext_frame_rect(NEARPTR frame, const MDLRECT *r);
void boxtext_frame_refresh(NEARPTR frame);
void boxtext_frame_detach(NEARPTR frame);
void boxtext_frame_drop(NEARPTR frame);
// Before a frame's drawing store is freed: every box-text object's frame is
// dropped (detached from its page's view of the object) and its text freed.
void boxtext_drop_all(NEARPTR frame);
int frame_is_boxtext(NEARPTR frame);
