// Workstations of the window library's VDI: the screen and memory surfaces
// (Cairo), the recording workstation that logs every call, and the services
// that the main window, the AES and tests use to reach them.
#pragma once

#include <cstdint>

#include "lmwinlib/lmwinlib.h"

typedef struct _cairo_surface cairo_surface_t;

extern "C" {

// Device ids of the open calls.
enum {
    LMW_DEV_SCREEN_FIRST = 1,
    LMW_DEV_SCREEN_LAST = 10, // screens
    LMW_DEV_PRINTER_FIRST = 21,
    LMW_DEV_PRINTER_LAST = 30,
    LMW_DEV_MEMORY = 92 // off-screen memory surface
};

// A kind of output behind the VDI dispatcher. `open` answers nonzero when the
// workstation opened (it fills the work-out arrays), `call` carries out every
// other function, `close` releases what `open` took. The printer kind
// registers itself with lmw_vdi_register_kind.
struct LMW_WS;
struct LMW_WSKIND {
    const char *name;
    int (*open)(LMW_WS *ws, VDIPB *pb);
    void (*call)(LMW_WS *ws, VDIPB *pb);
    void (*close)(LMW_WS *ws);
};
struct LMW_WS {
    int16_t handle;
    int16_t device;
    int16_t physical; // the physical workstation of a virtual one, else its own handle
    const LMW_WSKIND *kind;
    void *state;
};
void lmw_vdi_register_kind(int16_t first_device, int16_t last_device, const LMW_WSKIND *kind);
LMW_WS *lmw_vdi_workstation(int16_t handle);

// The screen: its size (set before the screen workstation opens; default
// 1024 x 768), its Cairo surface (the main window shows it) and its physical
// workstation handle (opened on first use, the handle that graf_handle gives).
void lmw_screen_set_size(int16_t width, int16_t height);
int16_t lmw_screen_width(void);
int16_t lmw_screen_height(void);
cairo_surface_t *lmw_screen_surface(void);
int16_t lmw_screen_handle(void);
// Pixel (0x00RRGGBB) of a workstation's surface; -1 outside or unknown handle.
int32_t lmw_vdi_pixel(int16_t handle, int16_t x, int16_t y);
// Writes a workstation's surface to a PNG file; 1 on success.
int lmw_vdi_write_png(int16_t handle, const char *path);
// The Cairo surface a screen or memory workstation draws into; null for
// others and unknown handles.
cairo_surface_t *lmw_vdi_surface(int16_t handle);
// The clip rectangle (x1, y1, x2, y2) set on a raster workstation; 0 when
// clipping is off (or the handle is not a raster workstation's).
int lmw_vdi_clip_rect(int16_t handle, int16_t out[4]);
// Where the fill patterns of a screen or memory workstation start (0, 0 by
// default): a scrolled picture keeps its patterns in step with it.
void lmw_vdi_pattern_origin(int16_t handle, int16_t x, int16_t y);
// Closes every workstation and forgets the screen (between tests).
void lmw_vdi_reset(void);

// Faces: a font id of the width tables mapped to a fontconfig family
// ("Nimbus Sans", "Nimbus Roman"...). The built-in map covers the usual ids.
void lmw_vdi_map_font(int16_t font_id, const char *family);
// Whether the simple drawings write their pixels directly (on by default):
// upright transparent characters set from the kept pixels of each, solid
// bars filled; else every drawing goes through Cairo. The same pixels either
// way. Returns the setting before.
int lmw_vdi_direct_pixels(int on);

// ---- The recording workstation ----

// One logged call: the control words, the input arrays as they were passed,
// the array addresses and the host pointers beside contrl[7..10].
struct LMW_VDIREC {
    int16_t contrl[VDI_CONTRL_WORDS];
    int16_t intin[VDI_INTIN_WORDS];
    int16_t ptsin[VDI_PTSIN_WORDS];
    const int16_t *intin_addr, *ptsin_addr;
    int16_t *intout_addr, *ptsout_addr;
    void *contrl_addr[2];
    int overflow; // contrl[1] or contrl[3] asked for more than the arrays hold
};

// Starts recording. With `execute` 0 the recorder answers every call itself
// (open calls get handles from 1 and the screen's work-out values, set calls
// echo their intin words, ptsout is filled from the preset answer); with
// `execute` 1 calls are logged and then carried out.
void lmw_vdi_record_start(int execute);
void lmw_vdi_record_stop(void);
int lmw_vdi_record_count(void);
const LMW_VDIREC *lmw_vdi_record_entry(int index);
void lmw_vdi_record_clear(void);
// Answers the recorder gives in place of executing (ptsout[0..n), intout[0..n)).
void lmw_vdi_record_answer(const int16_t *intout, int nintout, const int16_t *ptsout, int nptsout);

} // extern "C"
