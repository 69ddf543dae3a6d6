// The page view: the current page (or two facing pages) at a zoom inside a
// work area framed by the rulers, its repaint, the drawing of a page's
// frames in order, the zoom and the screen mapping derived from it, the
// work area and scroll ranges, and the page turns of a spread.
#pragma once

#include <cstdint>

#include "model/frame.h"

// Zoom kinds.
enum { ZOOM_REDUCED = 0, ZOOM_NORMAL = 1, ZOOM_ENLARGED = 2, ZOOM_WIDTH = 3, ZOOM_OTHER = 4 };
#define ZOOM_WHOLE_PAGE (-2)
#define ZOOM_PAGE_WIDTH (-1)
#define ZOOM_MIN_PERCENT 15

struct VIEWSTATE {
    int16_t ws = 0;                   // the screen workstation
    int16_t win[4] = {0, 0, 0, 0};    // the window's work rectangle x, y, w, h
    int16_t work[4] = {0, 0, 0, 0};   // the work area (less rulers and offset)
    int16_t ruler_w = 0, ruler_h = 0; // ruler strips (0: rulers hidden)
    int16_t left_offset = 0;
    uint8_t mode = 0;      // 0 fit, else zoomed
    float factor = 1.0f;   // view factor
    int16_t percent = 100; // shown, at least 15
    uint8_t kind = ZOOM_NORMAL;
    int16_t zoom = 100; // the zoom asked for (percent, -2 or -1)
    int16_t normal = 100, enlarged = 200;
    uint8_t two_pages = 0; // two facing pages are shown
    uint8_t left_page = 0; // the current page is the left one of the spread
    uint8_t fit_adjust = 0;
    int16_t dpi_x = 96, dpi_y = 96;
    int16_t origin_x = 0, origin_y = 0;                 // page point at the work area's top left
    int16_t clip[4] = {0, 0, 0, 0};                     // drawing clip (screen x1, y1, x2, y2)
    int16_t page_rect[4] = {0, 0, 0, 0};                // the page on the screen (x1, y1, x2, y2)
    int16_t scroll_h[2] = {0, 0}, scroll_v[2] = {0, 0}; // slider size and position, thousandths
    int16_t handle_size = 0;                            // 6 pixels in page units
    NEARPTR edit_frame = 0;                             // a frame edited alone: only it is drawn
    uint8_t column_guides = 0;
    int16_t window = 0;       // the view's GEM window (0: none)
    int16_t window_parts = 0; // its parts, for the window-size calculation
};
extern VIEWSTATE g_view;

// What the view calls outside itself; every entry may be null.
struct VIEWHOST {
    void (*scale_steps)(int16_t step, int16_t value); // scale bar ordinal 11
    void (*scale_percent)(int16_t percent);           // scale bar ordinal 12
    void (*zoom_factor)(float factor);                // window library ordinal 126
    void (*invalidate)(void);                         // the whole window
    void (*ruler_reload)(void);
    int (*facing_checked)(void); // the facing-pages menu item is checked
    // The other page of the spread (formatted), 0 when none.
    NEARPTR (*spread_page)(NEARPTR page, int left);
    // The spread has been drawn: the shown page becomes current again.
    void (*spread_done)(void);
    // A picture frame: the picture or its placeholder. Default: the frame
    // renderer, which draws the placeholder.
    void (*draw_picture)(NEARPTR frame);
    // The view's window got a new outer rectangle (x, y, w, h): the window
    // on the screen follows.
    void (*window_moved)(const int16_t outer[4]);
    // The other page of the spread becomes the current page (left: the new
    // current page is the left one); answers 0 when there is none.
    int (*turn_to)(int left);
    // The selection of the current page is drawn again.
    void (*redraw_selection)(void);
};
extern VIEWHOST g_view_host;

void view_reset(void);

// Zoom: a percent, ZOOM_WHOLE_PAGE or ZOOM_PAGE_WIDTH.
void view_apply_zoom(int16_t zoom);
void view_update_screen_scale(void);
void view_layout_work_area(int redraw_sliders);

int16_t view_clamp_scroll(int16_t range, int16_t position, int16_t page);
int16_t view_clamp_origin(int16_t origin, int16_t extent, int16_t visible);

// Intersects the drawing clip with a screen rectangle (x1, y1, x2, y2) and
// sets it on the workstation; answers whether anything is visible.
int view_set_clip(const int16_t rect[4]);
void view_clip_all(void);

// Repaints every part of the view meeting the screen rectangle (x, y, w, h).
void view_paint_rect(const int16_t rect[4]);
void view_draw_page(int16_t ws, NEARPTR page);
void view_draw_frames(NEARPTR frame, int base, int clip, const int16_t *clip_rect);
void view_draw_frame(NEARPTR frame, int base, int clip, const int16_t *clip_rect);
int view_draw_text_frame(NEARPTR frame, int partial);
void view_draw_frame_clipped(NEARPTR frame, int partial);

// Selection handles in XOR mode over a page rectangle (x, y, w, h): 6-pixel
// squares on the corners (5-pixel squares just inside them for kind 0),
// squares at the middle of the sides longer than 24 pixels; kind 130 (a
// line) gets two opposite corners only. Answers the squares drawn.
int view_draw_handles(int kind, const int16_t rect[4], int16_t fill_style);
// On the screen, fills the frame's rectangle white when it meets the work area.
void view_redraw_frame_area(NEARPTR frame, int flag);
// Slider size and position in thousandths of the range.
void view_scroll_sliders(int32_t range, int32_t visible, int32_t position, int16_t out[2]);

// GEM messages of the view's window.
enum { VIEW_MSG_TOPPED = 21, VIEW_MSG_FULLED = 23, VIEW_MSG_MOVED = 28 };
// Carries out a window message: msg[0] its kind, msg[3] the window, msg[4..7]
// the new outer rectangle of a move. Answers 1 for the three kinds above.
int view_window_message(const int16_t msg[8]);
// The work area becomes w x h pixels: the window takes the outer size that
// holds it, the zoom is applied again and the rulers reloaded.
void view_resize(int16_t w, int16_t h);
// In a spread, a press outside the current page but on the other page turns
// to that page; answers 1 when the page was turned.
int view_turn_page(int16_t x, int16_t y);
// Turns to the other page of the spread and draws its selection; answers 1
// when the page was turned.
int view_turn_page_facing(void);

// Panning a frame's picture. At the start the picture offsets and size
// (FRAMEATTR words 8, 10, 12 and 14) are noted and the screen image of the
// frame's inner area saved; after each change of the offsets the area is
// cleared and the saved image put back moved by the change, so the picture
// follows the mouse until the pan draws the frame properly. The release
// gives the saved image back. Start answers 1 when the image was saved.
int view_picture_drag_start(NEARPTR frame);
void view_picture_drag_end(NEARPTR frame);
void view_picture_drag_release(void);

// Point sizes scaled by the view factor and back.
void view_scale_length(int16_t *size, int16_t *hundredths);
void view_unscale_length(int16_t *size, int16_t *hundredths);
