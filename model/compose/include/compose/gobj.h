// Graphics objects of frames: making and freeing a frame's graphics store,
// adding, linking, unlinking and deleting objects, the page-level graphics
// frame of a page, hit testing, reordering and the making of a new object
// in a rectangle. The records and the checked walk are in model/gobj.h;
// the drawing and the box geometry are the drawing layer's (render/draw.h).
#pragma once

#include <cstdint>

#include "compose/driver.h"
#include "model/gobj.h"

// Default attribute bytes of a new object, by kind 129..133.
extern const uint8_t gobj_default_attr[5][6];
// Template size of a new object of the kind (0 for an unknown kind).
uint16_t gobj_template_size(uint8_t kind);

// The frame's store: its bytes and size; null when it has none.
uint8_t *gobj_store(NEARPTR frame, uint16_t *size);
// An empty store (both offsets 0) and an object count of 0; 1 when made,
// 0 when the frame already has one or memory is short.
int gobj_store_new(NEARPTR frame);
// Frees the store (the texts of its box-text objects go with it).
void gobj_store_free(NEARPTR frame);
// A new record from a template of size bytes (rounded up to a multiple of
// 4, at least 8, at most GOBJ_REC_MAX) at the end of the store, linked last; the store is made
// when the frame has none. The offset of the record, 0 when memory is short
// or the store would pass GOBJ_STORE_MAX (the frame is unchanged then).
uint16_t gobj_add(NEARPTR frame, const void *templ, uint16_t size);
// Links an unlinked object as the last (drawn on top) or the first.
void gobj_link(NEARPTR frame, uint16_t object, int at_end);
// Takes an object out of the list; an object not in the list stays as it is.
void gobj_unlink(NEARPTR frame, uint16_t object);
// Deletes an object: unlinks it, moves the records behind it down and
// lowers every offset above it (links, box-text frames, graphics selection
// entries of the frame), shrinks the store and lowers the count. The last
// object frees the store, and a page-level graphics frame without objects
// leaves its page and is freed. A selection entry of the object itself is
// the caller's to remove first. 1 when the frame had a store.
int gobj_delete(NEARPTR frame, uint16_t object);
// Lays the store's records out one after the other in the order given
// (every object of the store once, n of them); the drawing order stays.
// Every offset that names a record follows it: the links, the box-text
// frames and the graphics selection entries of the frame. 1 when done; 0
// (the store as it was) when the list is not the store's objects.
int gobj_store_arrange(NEARPTR frame, const uint16_t *objects, int n);
// Deletes every linked object of kind GOBJ_DELETED; gives how many.
int gobj_delete_marked(NEARPTR frame);
// The objects of the frame in drawing order (at most max); gives the count.
int gobj_list(NEARPTR frame, uint16_t *out, int max);

// The page-level graphics frame (kind FK_DRAWING) of a page; with create,
// an empty one (rectangle 0) is attached to the page when it has none.
NEARPTR gobj_page_frame_of(NEARPTR page, int create);
// The same for the current page, made when missing.
NEARPTR gobj_page_frame(void);
// The page a frame lies on (its own frames or its page frame), 0 when none.
NEARPTR gobj_page_of_frame(NEARPTR frame);

// The object's box in page units (mode as gobj_box_of of the drawing
// layer: 1 adds the handle margin); gives the kind, 0 when no drawable
// object lies at offset.
int gobj_box(NEARPTR frame, uint16_t object, int mode, MDLRECT *out);
// Whether the page point (x, y) hits the object: inside its box grown by
// half the handle size, and for a line within its width (at least half the
// handle size) of the segment between its end points.
int gobj_point_hits(NEARPTR frame, uint16_t object, int16_t x, int16_t y, int16_t handle);
// The topmost object under the page point. The frames of the current page
// are searched from *frame towards the start of the list, then from the
// last frame back to *frame: one round. Within a frame the objects are
// tried from the last to the first; with start, the search begins below
// that object of *frame (the select-next modifier) and the round ends with
// the objects above it. *frame receives the frame of the object hit.
uint16_t gobj_hit(uint16_t start, int16_t x, int16_t y, NEARPTR *frame, int16_t handle);

// Brings the objects of a graphics selection list to the front (last) or
// sends them to the back (first), keeping their order among themselves;
// the union of their boxes (with the handle margin) goes to redraw when
// given. Gives the objects moved.
int gobj_reorder(NEARPTR list, int front, MDLRECT *redraw);

// A new object of the kind in frame over the page rectangle r (template
// of the kind's size with the default attributes), linked last. A box text
// gets a text of its own (message 1108 and a paragraph end, tagged with the
// generated tag named by field 0 of message 1125) and the box-text frame
// showing it on the current page. The offset of the object, 0 when none
// was made.
uint16_t gobj_make(NEARPTR frame, uint8_t kind, uint16_t template_size, const MDLRECT *r);
// The new text of a box text; 0 when memory is short.
MEMHANDLE gobj_boxtext_text(void);
