// Moving and sizing frames and drawing objects, snapping, the display
// options of the View menu, the view's page and screen conversions with the
// XOR boxes drawn while dragging, and scrolling and zooming the page view.
// The services that frame and graphics modes share are in edit/frames.h.
#pragma once

#include <cstdint>

#include "edit/frames.h"

// ---- The running drag ----
enum {
    DRAG_TOP_LEFT = 0,
    DRAG_TOP_RIGHT = 1,
    DRAG_BOTTOM_RIGHT = 2, // also a new frame or object being drawn
    DRAG_BOTTOM_LEFT = 3,
    DRAG_MOVE = 4,
    DRAG_PAN = 5, // Alt held: the picture moves inside its frame
    DRAG_NONE = -1
};
// Handle numbers: the four corners as the drag modes, then the middles.
enum { HANDLE_TOP_MIDDLE = 4, HANDLE_RIGHT_MIDDLE = 5, HANDLE_BOTTOM_MIDDLE = 6, HANDLE_LEFT_MIDDLE = 7 };
// Kinds of drawing objects that dragging treats apart.
enum { GOBJ_KIND_LINE = 130, GOBJ_KIND_ELLIPSE = 133 };
// The window library's key state: shift keys, control, alternate.
enum { KEY_SHIFTS = 0x03, KEY_CONTROL = 0x04, KEY_ALT = 0x08 };

struct DRAGSTATE {
    int16_t mode = DRAG_NONE;
    uint8_t width_only = 0;  // a left or right middle handle was hit
    uint8_t height_only = 0; // a top or bottom middle handle was hit
    uint8_t page_frame = 0;  // the page frame itself is dragged: nothing snaps
    uint8_t running = 0;     // a drag runs: the page frame's own entry is left out
    uint8_t constrain = 0;   // Alt was held when an object drag began
    int16_t object_kind = 0; // the kind of the drawing object dragged (0: a frame)
    NEARPTR only = 0;        // a single frame is dragged, whatever is selected
};
extern DRAGSTATE g_drag;

// Snapping: origin, grid (0: no snap) and limit per axis (0 x, 1 y).
struct SNAPSTATE {
    int16_t origin[2];
    uint16_t grid[2];
    int16_t limit[2];
};
extern SNAPSTATE g_snap;

// The proportional resize between two rectangles: absolute new and old
// extents per axis (0 width, 1 height).
struct SCALESTATE {
    int32_t new_size[2];
    int32_t old_size[2];
};
extern SCALESTATE g_scale;

// A drawing object of graphics mode is being edited (its selection is not
// empty): handles, snapping and constraints follow the object rules.
int ed_editing_object(void);

// The handle size of the current drag in page units: frames take the
// line-snap grid kept to 1..75.
int16_t frame_handle_size(void);
// The handle (0..7) under the page point, -1 when none: frames have their
// squares inside the rectangle, drawing objects centred on its corners,
// lines only their two ends; middles only beyond four handle sizes.
int frame_handle_at(const MDLRECT *r, int16_t x, int16_t y, int16_t size, int object, int line);
// Sets the drag mode (and the middle-handle flags) from the handle under
// the page point; creating gives a bottom-right drag. Gives the mode, or
// DRAG_NONE when the point lies outside the rectangle widened by a handle.
int16_t frame_hit_handle(int creating, int16_t x, int16_t y, const MDLRECT *r);

// round(extent x new / old), at least 1, with the extent's sign times sign;
// an old size of 0 keeps the extent.
int16_t scale_extent(int16_t extent, int sign, int32_t new_size, int32_t old_size);
// delta x, y = new - old; delta w, h = the sign products of the extents;
// the absolute extents go to g_scale.
void frame_scale_rects(const MDLRECT *old_rect, const MDLRECT *new_rect, MDLRECT *delta);
// Moves by the delta and scales by g_scale, kept to 16 bits; 1 when the
// size changed.
int rect_apply_delta(const MDLRECT *r, const MDLRECT *delta, MDLRECT *out);

// The grid line nearest value on an axis; no grid: value.
int16_t snap_value(int axis, int16_t value);
// Snaps the edge that the drag mode moves on the axis.
void snap_range(int axis, int16_t *start, int16_t *length);
// Column edges, line and drawing grids, by the display options.
void frame_snap_rect(MDLRECT *r);
// Lines straight and shapes square while Alt was held (drawing objects).
void gobj_constrain(MDLRECT *r);
int abs_less(int32_t a, int32_t b);

// Rubber boxes and the routines run for each selected frame during and
// after a drag (data points at the delta MDLRECT).
void frame_rubber_update(NEARPTR frame, const MDLRECT *r);
void frame_drag_step(int is_page, NEARPTR frame, NEARPTR object, void *data);
void frame_apply_drag(int is_page, NEARPTR frame, NEARPTR object, void *data);
// A new frame at the mouse: a line-snap square snapped as a top-left and
// then as a bottom-right drag.
void frame_new_drag_init(MDLRECT *r);
void frame_start_resize(NEARPTR frame);
// Alt-drag of the picture inside a picture frame.
void frame_pan_picture(NEARPTR frame);
int frame_true(void);
void frame_noop(void);

// Display options (settings word 1, mirrored in g_model.display_options).
enum {
    DOPT_REDRAW_ALL = 0x0001,
    DOPT_SHOW_MARKS = 0x0004,
    DOPT_COLUMN_GUIDES = 0x0008,
    DOPT_COLUMN_SNAP = 0x0010,
    DOPT_LINE_SNAP = 0x0020,
    DOPT_VIEW_MODE = 0x0100,
    DOPT_LOOSE_LINES = 0x0800
};
// What a toggled option asks of the caller.
enum { DOPT_EFFECT_NONE = 0, DOPT_EFFECT_REDRAW = 1, DOPT_EFFECT_GUIDES = 2, DOPT_EFFECT_INVALIDATE = 3 };
// Toggles option 0..7 (Line Snap, Column Snap, tabs and returns, pictures,
// column guides, 5, loose lines, 7); gives its bit (0 for pictures and
// unknown options). effect (may be null) receives what must be redrawn.
uint16_t frame_kind_flag(int option, int *effect);
// For the current frame of a picture kind: 1 and its hide bit; otherwise 0
// and the page frame's hide bit.
int frame_picture_state(int *shows, int *hidden);
// Shows or hides pictures: the selected picture frames, or every frame of
// the chapter. Gives the number of frames changed.
int frame_toggle_picture(void);
// The frame repeats on every page (flag bits 1 and 2).
int frame_repeats(NEARPTR frame);

// ---- Undo of drags (undo codes) ----
enum { UNDO_FRAMES_MOVED = 5, UNDO_FRAMES_SIZED = 6, UNDO_OBJECT_MOVED = 19, UNDO_OBJECT_SIZED = 20 };
// Saves the selection before a drag (the frames dragged, or the frame of
// the objects dragged) and records the undo code; code 0 when nothing could
// be kept.
void drag_undo_save(int16_t code);

// What dragging takes from the program around it; null entries: defaults.
struct DRAGHOST {
    // Follows the mouse while the button is held (and follow is set); the
    // button state (1 down). Default: the window library's last state.
    int16_t (*track_release)(int16_t follow);
    // The window is repainted whole.
    void (*invalidate)(void);
    // A toolbar tool asks for an editing mode, applied when the command
    // ends.
    void (*mode_request)(int16_t mode);
};
extern DRAGHOST g_drag_host;

// ---- View conversions and XOR boxes ----
void view_fill_rect(int16_t ws, int16_t interior, int16_t style, int16_t colour, const int16_t corners[4]);
void view_draw_rect(int convert, const MDLRECT *r, int16_t ws, int16_t interior, int16_t style,
                    int16_t colour);
void view_copy_raster(int16_t ws, int16_t mode, const int16_t source[4], void *source_form,
                      const int16_t dest[4], void *dest_form);
// 2 points (a line) or 5 (a closed outline when both extents are set).
int view_rubber_points(const MDLRECT *r, int16_t points[10], int closed);
void view_xor_attrs(uint16_t pattern);
int32_t mul3_long(int32_t a, int32_t b, int32_t c);
void view_noop(void);

// ---- Scrolling and zoom ----
// GEM window messages of the page view.
enum { SCROLL_MSG_ARROWED = 24, SCROLL_MSG_HSLIDE = 25, SCROLL_MSG_VSLIDE = 26, SCROLL_MSG_TOOL = 500 };
// Arrow actions of message 24.
enum {
    ARROW_PAGE_UP = 0,
    ARROW_PAGE_DOWN = 1,
    ARROW_LINE_UP = 2,
    ARROW_LINE_DOWN = 3,
    ARROW_PAGE_LEFT = 4,
    ARROW_PAGE_RIGHT = 5,
    ARROW_LINE_LEFT = 6,
    ARROW_LINE_RIGHT = 7
};
#define SCROLL_LINE_STEP (500 * 1200 / 1000)

// The redraw a scroll needs.
enum { SCROLL_PLAN_NONE = 0, SCROLL_PLAN_WHOLE = 3 };
struct SCROLLPLAN {
    int16_t plan;   // 0 none, 1 or 2 axes copied, 3 the whole work area
    int16_t src[4]; // device corners of what stays visible, before
    int16_t dst[4]; // and after the scroll
    int16_t old_x, old_y;
    uint8_t scrolled_in_drag;
};
extern SCROLLPLAN g_scroll;
// The zoom origin remembered between zooms (page units).
extern int16_t ed_zoom_origin[2];
// The requested view kind after a zoom (1 Normal, 2 Enlarged) and facing
// pages, for the zoom command that follows.
extern int16_t ed_view_request;

// Visible page extent of the work area.
void ed_visible_extent(uint16_t *w, uint16_t *h);
// Keeps the origin on the page and plans the redraw.
void ed_clamp_origin(uint16_t visible_w, uint16_t visible_h);
// Redraws after a scroll by the plan: the copy and the strips it leaves, or
// the whole work area.
void ed_view_redraw_scrolled(void);
// Moves and sizes the selection with the mouse; out receives the final
// rectangle. grabbed is the rectangle the press was on (its corner keeps
// its offset from the mouse when moving). Gives 1 when it changed.
int ed_move_frames(int move, int16_t min_w, int16_t min_h, const MDLRECT *grabbed, MDLRECT *out);
// The union of the selected frames (or objects); 0 when none.
int ed_selection_rect(MDLRECT *out);
// The mouse in device units as the drag sees it (after auto-scrolling).
extern int16_t ed_drag_mouse[2];
