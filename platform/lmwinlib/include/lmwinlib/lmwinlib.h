// The window library: carries out the program's GEM VDI drawing calls, GEM
// AES object, form and window calls and DOS register images, registers the
// application, owns the main window and runs its message loop. One function
// per ordinal; the ordinal stands in each declaration's comment.
#pragma once

#include <cstddef>
#include <cstdint>

#include "lmwinlib/callbacks.h"
#include "win/types.h"

extern "C" {

// ---- Parameter blocks ----

// The VDI parameter block: five array pointers, in the published order. The
// far pointers that calls passing memory put into contrl[7..8] and
// contrl[9..10] travel beside the block as host pointers in `contrl_addr`.
struct VDIPB {
    int16_t *contrl;
    int16_t *intin;
    int16_t *ptsin;
    int16_t *intout;
    int16_t *ptsout;
    void *contrl_addr[2];
};

// Sizes of the standard arrays.
enum {
    VDI_CONTRL_WORDS = 12,
    VDI_INTIN_WORDS = 128,
    VDI_PTSIN_WORDS = 128,
    VDI_INTOUT_WORDS = 128,
    VDI_PTSOUT_WORDS = 128
};

// A raster description (memory form definition block). fd_addr 0 is the
// screen; fd_stand 1 marks the standard (device-independent) format.
struct MFDB {
    void *fd_addr;
    int16_t fd_w;       // width in pixels
    int16_t fd_h;       // height in pixels
    int16_t fd_wdwidth; // width in 16-bit words
    int16_t fd_stand;   // 1 standard format, 0 device format
    int16_t fd_nplanes; // bit planes
    int16_t fd_r1, fd_r2, fd_r3;
};

// The AES parameter block: six array pointers in the published order.
struct AESPB {
    int16_t *control;
    int16_t *global;
    int16_t *int_in;
    int16_t *int_out;
    void **addr_in;
    void **addr_out;
};

enum {
    AES_CONTROL_WORDS = 4,
    AES_GLOBAL_WORDS = 15,
    AES_INTIN_WORDS = 16,
    AES_INTOUT_WORDS = 7,
    AES_ADDRIN_PTRS = 2,
    AES_ADDROUT_PTRS = 1
};

// A GEM object-tree entry, 24 bytes little-endian. ob_spec is a 32-bit value:
// for boxes the colour word and border, for text and image kinds a far
// reference that the registered resolver turns into a host address.
#pragma pack(push, 1)
struct OBJECT {
    int16_t ob_next;
    int16_t ob_head;
    int16_t ob_tail;
    uint16_t ob_type;
    uint16_t ob_flags;
    uint16_t ob_state;
    uint32_t ob_spec;
    int16_t ob_x;
    int16_t ob_y;
    int16_t ob_width;
    int16_t ob_height;
};

// A GEM text-field record, 28 bytes: the three strings are far references.
struct TEDINFO {
    uint32_t te_ptext;
    uint32_t te_ptmplt;
    uint32_t te_pvalid;
    int16_t te_font;
    int16_t te_junk1;
    int16_t te_just;
    int16_t te_color;
    int16_t te_junk2;
    int16_t te_thickness;
    int16_t te_txtlen;
    int16_t te_tmplen;
};
#pragma pack(pop)
static_assert(sizeof(OBJECT) == 24, "OBJECT is 24 bytes");
static_assert(offsetof(OBJECT, ob_spec) == 12 && offsetof(OBJECT, ob_x) == 16, "OBJECT layout");
static_assert(sizeof(TEDINFO) == 28, "TEDINFO is 28 bytes");
static_assert(offsetof(TEDINFO, te_font) == 12 && offsetof(TEDINFO, te_txtlen) == 24, "TEDINFO layout");

// Object kinds, flags and states of the published AES.
enum {
    G_BOX = 20,
    G_TEXT = 21,
    G_BOXTEXT = 22,
    G_IMAGE = 23,
    G_PROGDEF = 24,
    G_IBOX = 25,
    G_BUTTON = 26,
    G_BOXCHAR = 27,
    G_STRING = 28,
    G_FTEXT = 29,
    G_FBOXTEXT = 30,
    G_ICON = 31,
    G_TITLE = 32
};
enum {
    OBF_NONE = 0x0000,
    OBF_SELECTABLE = 0x0001,
    OBF_DEFAULT = 0x0002,
    OBF_EXIT = 0x0004,
    OBF_EDITABLE = 0x0008,
    OBF_RBUTTON = 0x0010,
    OBF_LASTOB = 0x0020,
    OBF_TOUCHEXIT = 0x0040,
    OBF_HIDETREE = 0x0080
};
enum {
    OBS_NORMAL = 0,
    OBS_SELECTED = 1,
    OBS_CROSSED = 2,
    OBS_CHECKED = 4,
    OBS_DISABLED = 8,
    OBS_OUTLINED = 16,
    OBS_SHADOWED = 32
};

// Turns the 32-bit far reference of an ob_spec or TEDINFO string into a host
// address, or null when it cannot be resolved. Set by whoever loads trees.
typedef void *(*LMW_FARRESOLVE)(uint32_t far_ref);
void lmw_aes_set_resolver(LMW_FARRESOLVE resolve);

// The DOS register image. The words keep the program's order; the segment
// registers stand for the host addresses beside them, so DS:DX is
// (char *)ds_addr + DX. `error` receives the carry: nonzero = failed, AX
// then holds the DOS error code.
struct DOSREGS {
    uint16_t ax, bx, cx, dx, ds, es, si, di;
    uint16_t error;
    void *ds_addr;
    void *es_addr;
};

// Call-back procedures handed to the library.
typedef LRESULT (*LMW_APPPROC)(HWND window, UINT message, WPARAM word, LPARAM lparam);
typedef void (*LMW_TAKEMSG)(int16_t install);
typedef void (*LMW_CALLBACK)(void);

// ---- Ordinals ----

// Ordinal 1: performs the DOS function of AH as interrupt 21h does, on the
// registers given in the order AX, BX, CX, DX, SI, DI, DS, ES (with the host
// addresses of DS and ES); writes AX to DX and the carry back into the
// registered image.
void lmw_dos_call(uint16_t ax, uint16_t bx, uint16_t cx, uint16_t dx, uint16_t si, uint16_t di, uint16_t ds,
                  uint16_t es, void *ds_addr, void *es_addr);

// DOS memory blocks of function 48h: the host address of a segment (null
// when it names no block) and the segment of a block's address (0 when
// none). lmw_dos_reset frees every block and search (between tests).
void *lmw_dos_segment_address(uint16_t segment);
uint16_t lmw_dos_segment_of(const void *address);
void lmw_dos_reset(void);

// Ordinal 2: executes the VDI function of contrl[0].
void lmw_vdi(VDIPB *pb);

// Ordinal 3: executes the AES function of control[0]; the event wait (25)
// runs the message loop and returns when the program ends. Keys of the main
// window are translated by the program's accelerator table first; menu and
// accelerator commands both reach the application procedure as WM_COMMAND
// with the command in the word and a long parameter of 0.
void lmw_aes(LMW_TAKEMSG take_msg, AESPB *pb);

// Ordinal 4: starts the application; answers 3 (run) or 5 (refuse).
int16_t lmw_app_start(HINSTANCE instance, HINSTANCE previous, LPSTR command_line, int16_t show,
                      LMW_APPPROC app_proc, LMW_ENUMFUNC enum_func, LMW_PRNTFUNC print_func,
                      DLGPROC open_dialog, int16_t (*is_menu_enabled)(int16_t command));

// Ordinals 5 and 91: unregister (both are called at the end).
void lmw_app_end(HINSTANCE instance, int16_t exit_code);
// The program's say over its accelerators: a key the filter answers 1 for
// (virtual key, key down) is not taken as an accelerator and reaches the
// focus window as a key. Null: every accelerator key is taken.
void lmw_app_accelerator_filter(int (*filter)(WPARAM key));
void lmw_app_unregister(HINSTANCE instance, int16_t exit_code);

// Ordinal 6: default handling of main-window messages.
LRESULT lmw_default_message(HWND window, UINT message, WPARAM word, LPARAM lparam);

// Ordinal 7: registers the DOS register image once; answers 1.
int16_t lmw_dos_register(DOSREGS *image);

// Ordinal 33: the main window handle.
HWND lmw_main_window(int16_t unused);

// Ordinal 45: the mouse form over the main window: 0 arrow, 2 busy, 3
// pointing hand, 256 hide, 257 show, other numbers the program's own forms
// (user_form then points at a 37-word GEM mouse form).
void lmw_mouse_form(HWND window, int16_t form, const void *user_form);
// The form in force and whether the pointer is shown (for the main window
// and tests).
int16_t lmw_mouse_form_current(void);
int16_t lmw_mouse_shown(void);

// Ordinal 39: progress panel. Kind 4 open at start-up, 0 open, 1 set line
// `line` to `text`, 2 close.
void lmw_progress(int16_t kind, int16_t line, const char *text);

// Ordinal 43: nonzero when the user asked to abort.
int16_t lmw_abort_requested(void);

// Ordinal 127: shows (non-zero) or hides the rulers, the main window's
// child controls 999 along the top (horizontal) and 998 along the left side
// (vertical), marked in inches, quarters and eighths at the screen's 96 dots
// per inch from the work area's corner.
void lmw_rulers_show(int16_t shown);
// The thickness of the ruler strips while they are shown, else 0: the work
// area lies right of and below them.
int16_t lmw_ruler_size(void);

// Ordinal 90: registers the application and makes the main window, with the
// program's menu resource "LMMENU" as its menu bar and its accelerator table
// "LM_WIN" (either may be missing); 0 ends the program.
int16_t lmw_app_register(HINSTANCE instance, HINSTANCE previous, char *text_buffer, const char *title,
                         int16_t show, LMW_APPPROC app_proc);

// ---- Character sets: the program's own set, Windows ANSI, OEM ----

// Ordinal 49: a zero-terminated text from the file (OEM) set to the
// program's set, in place.
void lmw_oem_to_prog(char *text);
// Ordinal 50: a zero-terminated text from the program's set to the file
// (OEM) set, in place.
void lmw_prog_to_oem(char *text);
// Ordinal 51: one character of the program's set to Windows ANSI.
int16_t lmw_prog_to_ansi_char(int16_t c);
// Ordinal 52: one Windows ANSI character to the program's set.
int16_t lmw_ansi_to_prog_char(int16_t c);
// Ordinal 73: `length` bytes of a name from the program's set to ANSI, in
// place.
void lmw_name_prog_to_ansi(char *name, int16_t length);
// Ordinal 86: the other direction, `length` bytes of a name from ANSI to the
// program's set, in place (the same table as ordinal 73, read backwards).
void lmw_name_ansi_to_prog(char *name, int16_t length);
// Ordinal 74: a zero-terminated name from ANSI to OEM, in place.
void lmw_name_ansi_to_oem(char *name);
// Ordinal 75: a zero-terminated text from OEM to ANSI, in place.
void lmw_oem_to_ansi(char *text);
// Ordinal 78: one character of the program's set for a file (OEM).
int16_t lmw_prog_to_oem_char(int16_t c);
// Ordinal 79: one character read from a file (OEM) back to the program's set.
int16_t lmw_oem_to_prog_char(int16_t c);

} // extern "C"

#include "lmwinlib/input.h"
