// Frames and drawing objects while editing: the selection lists of the
// editing modes, the selection markers, dragging and sizing, the view's
// conversions between screen and page and its scrolling, and the clicks of
// graphics mode. Frame and graphics modes share these services.
#pragma once

#include <cstdint>

#include "model/frame.h"
#include "model/mdlstate.h"

// ---- Selection lists (12-byte SELENTRY records on the near heap) ----
// Adds object (held by frame) to a selection list of an editing mode
// (`kind`). Toggle removes an entry already there instead of adding;
// without toggle the list keeps only the new entry. Gives 1 when the object
// was already selected.
int sel_add(int redraw, int kind, int toggle, NEARPTR *list, NEARPTR object, NEARPTR frame);
// The entry of object (-1: any object) in frame, 0 when there is none.
NEARPTR sel_find(int kind, NEARPTR list, int object, NEARPTR frame);
void sel_remove_entry(int redraw, int kind, NEARPTR *list, NEARPTR entry);
void sel_remove_frame_entries(int kind, NEARPTR *list, NEARPTR frame);
// The frame's entries, or with frame 0 the whole list.
void sel_remove(int redraw, NEARPTR frame, int kind, NEARPTR *list);
// Clears the selection of the current editing mode (frame 0: whatever it
// holds).
void sel_clear(int redraw, NEARPTR frame);
void sel_redraw(void);
int sel_nonempty(void);
void sel_hold(int begin, int16_t page, int keep);
void sel_refresh_after_command(int refresh, int16_t page);
void chp_mark_changed(NEARPTR frame);

// ---- Composed lines of the text ----
// The composed line (a node of the line store) that holds a position of a
// block in frame, and the device x of the position in it; 0 when the
// position is not composed in that frame.
FARPTR ed_line_at_offset(NEARPTR frame, MEMHANDLE block, uint16_t offset, int16_t *out_x);
// The device rectangle of a composed line.
void ed_line_rect(FARPTR line, MDLRECT *out);

// ---- Selection markers (screen only) ----
// Redraws the handles or highlights of a selection list: kind 0 frames,
// 1 paragraphs, 3 drawing objects.
void ed_selection_markers(int kind, NEARPTR list);
// Sets or clears the marked flag of the frames of a selection list.
void ed_mark_frames(NEARPTR list, int on);
// Draws (erase 0) or erases a frame's eight handles.
void ed_frame_handles(NEARPTR frame, int erase);

// ---- Dragging frames and drawing objects ----
// Calls fn for each entry of the current selection (is_page: the entry is
// the page frame).
void frame_for_each_selected(int hide_mouse, void (*fn)(int is_page, NEARPTR frame, NEARPTR object, void *data),
                             void *data);
// The interactive move or resize of the selection from a press at the
// device point (x, y) on frame.
void frame_drag(int16_t x, int16_t y, NEARPTR frame);
// A new frame dragged open at the mouse on the current page; 0 when none
// was made.
NEARPTR frame_new_at_mouse(void);

// ---- View conversions ----
void view_point_to_page(int16_t *x, int16_t *y);
int16_t view_mouse_page_pos(int16_t *y);
void view_rect_to_page(const MDLRECT *screen, MDLRECT *out);
void view_rect_to_screen(const MDLRECT *page, MDLRECT *out);
// XOR outline of a box (kind other than 130-133), a line (130) or an
// ellipse (133), in page units; drawn again it is erased.
void view_rubber_box(int kind, const MDLRECT *page_rect, uint16_t pattern);

// ---- Scrolling while editing ----
void ed_scroll_to_rect(const MDLRECT *device);
void ed_scroll_by(int16_t dx, int16_t dy);
void ed_drag_autoscroll(void);

// ---- Graphics mode ----
// A click in frame or graphics mode on frame: selects, drags or creates a
// drawing object by the current tool; out receives the frame selected.
int gobj_click(int mouse_flags, NEARPTR frame, NEARPTR *out);
// Draws or erases the handles of a drawing object of frame.
void gobj_draw_handles(NEARPTR frame, uint16_t object, int erase);
