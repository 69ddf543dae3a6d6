// Graphics mode: the tools, clicks that select or create drawing objects,
// Select All, reordering, cut, copy and paste through the hidden holder
// frame, moving objects between the page frame and a page's own graphics
// frame, and the Graphic menu's enabling. The store operations are the
// model's (compose/gobj.h).
#pragma once

#include <cstdint>

#include "compose/gobj.h"
#include "edit/edit.h"
#include "edit/frames.h"

// Mouse flags of a click: the extend modifier (either shift key) and the
// select-next modifier (control).
#define GOBJ_EXTEND 0x03
#define GOBJ_SELECT_NEXT 0x04

// Tools (`gobj_tool`) and the kinds they make.
enum {
    GTOOL_SELECT = 0,
    GTOOL_SELECT_ALT = 1,
    GTOOL_BOXTEXT = 3,
    GTOOL_LINE = 5,
    GTOOL_ELLIPSE = 7,
    GTOOL_RECT = 9,
    GTOOL_ROUNDED = 11,
    GTOOL_NEW_FRAME = 13
};
// The kind a creation tool makes, 0 for the other tools.
uint8_t gobj_tool_kind(int16_t tool);

// Undo operations of the graphics commands.
enum { GOBJ_UNDO_CUT = 15, GOBJ_UNDO_COPY = 16, GOBJ_UNDO_PASTE = 17 };
enum { GOBJ_CUT = 0, GOBJ_COPY = 1, GOBJ_PASTE = 2 };

// The graphics clipboard: a SELENTRY list (object, holder frame) and the
// hidden holder frame that keeps its objects (made on first use).
extern NEARPTR gobj_clip;
extern NEARPTR gobj_holder;
// The status title of the selection (message 938 + kind, 1072, or empty
// for the page's own status).
extern char gobj_status_title[64];
// Called when the tool changes, to update the tool icons, the mouse form
// and the editing mode; null: nothing.
extern void (*gobj_tool_hook)(int16_t tool);
// Called after a menu update with a change, with the name of the object
// frame's file (empty when none), to refresh the side bar; null: nothing.
extern void (*gobj_sidebar_hook)(const char *file_name);
// Answers whether the document was changed (for New and Revert); null:
// those two commands are left as they are.
extern int (*gobj_doc_changed_hook)(void);

// The frame new objects go to when frame was clicked: the page-level
// graphics frame of the current page for the page frame (or no frame).
NEARPTR gobj_target_frame(NEARPTR frame);

// Creation: a temporary frame dragged open at the pointer gives the
// rectangle of a new object of the kind in frame; 0 when none was made.
uint16_t gobj_create(NEARPTR frame, uint8_t kind, uint16_t template_size);
// The same over a page rectangle: the object is made in the target frame,
// linked last and its rectangle redrawn; box text is composed.
uint16_t gobj_create_in(NEARPTR frame, uint8_t kind, uint16_t template_size, const MDLRECT *r);

// Hit test from the pointer; the object hit is selected (added with
// extend) and dragged when the pointer moves. 1 when an object was hit.
int gobj_select_at(int extend, NEARPTR frame);
// The same from a page point and modifiers, for callers that know it.
int gobj_select_point(int mouse_flags, NEARPTR frame, int16_t x, int16_t y, NEARPTR *hit_frame);

// Every object of the selected frame, or of the page-level graphics frame
// when the page frame is selected.
void gobj_select_all(void);

// After a drag the object takes the new page box (x, y, w, h): its
// geometry follows (a line keeps its direction), the union of the old and
// new box is redrawn and a box text recomposed.
void gobj_apply_box(NEARPTR frame, uint16_t object, const MDLRECT *box);

// Send to Back (front 0) and Bring to Front (1) of the graphics selection.
int gobj_reorder_selection(int front);

// Cut (0), copy (1) or paste (2); gives the objects handled.
int gobj_cut_copy_paste(int operation);
// Copies the selected objects of frame to the graphics clipboard (the
// holder frame receives the frame's record and the objects); gives how many.
int gobj_copy_from(NEARPTR frame);
// Pastes the graphics clipboard into target and selects the new objects;
// gives how many were pasted.
int gobj_paste_into(NEARPTR target);
// Show On All Pages / Show on This Page (command 151): the selected objects
// move to the page frame, or from it to the current page's own graphics
// frame; the graphics clipboard keeps what it held. Gives how many moved.
int gobj_move_between_frames(void);
// The Graphic menu's commands handled here (151, 152, 153, 158); 1 when
// the command was one of them.
int gobj_command(int16_t command);
// Frees the graphics clipboard and its holder frame.
void gobj_clip_free(void);

// ---- Services of the clipboard and undo, kept inside the program ----
// Hands the graphics clipboard list to the system clipboard; 1 when done.
int clip_copy_graphics(NEARPTR list);
// Takes graphics from the system clipboard into the holder frame's list;
// 1 when the list was replaced. Nothing yet: the holder keeps its objects.
int clip_paste_graphics(NEARPTR *list);
// Set when the system clipboard refused the last graphics copy (a cut then
// removes nothing).
extern int16_t clip_graf_refused;
// The same reader on a block in memory; the objects rebuilt.
int clip_paste_graphics_from(const uint8_t *blk, uint32_t size, NEARPTR *list);
// Saves the undo state of a graphics operation.
void gobj_undo_save(int16_t operation);
