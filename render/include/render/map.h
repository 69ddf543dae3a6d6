// Coordinate mapping: page units (1/1200 inch, signed 16-bit) to the device
// units of the current output workstation and back, the choice of the output
// device, the fit and zoomed mappings and the rotated page of a wide page
// printed on a portrait device.
#pragma once

#include <cstdint>

extern "C" {

// Output device kinds; any kind above RND_PRINTER_MIN counts as a printer.
enum { RND_SCREEN = 1, RND_PRINTER = 22, RND_PRINTER_MIN = 20 };

// A device description: origin and size in pixels, pixel size in microns.
struct RNDDEVICE {
    int16_t x, y;
    int16_t w, h;
    int16_t pix_w, pix_h;
};

// One axis of the mapping: device = (page - page_origin) x num / den +
// dev_origin, with the page values shifted right by shift first and the sum
// shifted left by shift afterwards.
struct RNDAXIS {
    int16_t num;
    uint16_t den;
    int16_t dev_origin;
    int16_t page_origin;
    int16_t shift;
};

struct RNDMAP {
    uint8_t device;          // RND_SCREEN or a printer kind
    uint8_t view_mode;       // 0 fit, else zoomed (2: half the page extents)
    uint8_t zoomed_text;     // text sizes are scaled by the view factor
    uint8_t rotated;         // page (x, y) goes to device (y, page_h - 1 - x)
    uint16_t page_w, page_h; // page extents in use
    RNDAXIS x, y;
    RNDDEVICE screen, printer;
    int16_t plate; // separation plate: -1 none, 1 black, else a colour index

    // What selecting a device reads from the rest of the program.
    uint8_t wide_page;      // the chapter's pages are wide
    uint8_t printing;       // a print job runs
    uint8_t turns_wide;     // the printer turns wide pages itself
    uint8_t work_known;     // the screen description is the view's work area
    uint8_t two_pages;      // two pages are shown side by side
    uint16_t n;             // page units per screen pixel (at least 1)
    int16_t view_x, view_y; // page point at the work area's top left
};
extern RNDMAP rnd_map;

// Resets the mapping to its start-up state: letter page (10200 x 13200),
// screen, no plate, a one-to-one mapping.
void rnd_map_reset(void);

// Page to device, one axis.
int16_t rnd_world_x(int32_t page);
int16_t rnd_world_y(int32_t page);
// Lengths (no origin, no shift), rounded to nearest, and back.
int16_t rnd_dist_x(int32_t length);
int16_t rnd_dist_y(int32_t length);
int16_t rnd_dist_x_back(int32_t length);
int16_t rnd_dist_y_back(int32_t length);
// A page point in place (two words), and both corners of a rectangle (four
// words: x1, y1, x2, y2), rotation-aware.
void rnd_point_to_device(int16_t *xy);
void rnd_rect_to_device(int16_t *xyxy);
// Device to page, the inverse of rnd_world_x and rnd_world_y.
int16_t view_device_x_to_page(int16_t device);
int16_t view_device_y_to_page(int16_t device);

// The part of the page visible in a window of win_w x win_h pixels, in page
// units, each limited to the page extents. With reselect the screen mapping
// is selected first.
void view_visible_extent(int16_t win_w, int16_t win_h, int reselect, uint16_t *w, uint16_t *h);
// A page length that maps to at least one device unit (0 stays 0).
int16_t view_min_length(int16_t length);

// Sets the mapping of both axes; left as it was when any extent is 0 or 1.
void view_set_mapping(int16_t page_x, int16_t page_y, uint16_t page_w, uint16_t page_h, int16_t dev_x,
                      int16_t dev_y, int16_t dev_w, int16_t dev_h);
// Selects the mapping of the current output device (rnd_map.device) for the
// view mode and device description. Page size: the current chapter's.
void view_select_device(int mode, const RNDDEVICE *device);
// The page size that selecting a device starts from (width, height of the
// page record); set by whoever owns the chapter.
extern uint16_t rnd_page_record_w, rnd_page_record_h;

} // extern "C"
