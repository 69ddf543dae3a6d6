// Text run-around: the add-on library WRAPDLL.DLL of the program directory
// makes the boxes that keep text off a picture's shape, through seven
// call-backs the program hands it.
#pragma once

#include <cstdint>

#include "win/types.h"

extern "C" {

struct FRAMEREC;

// The call-backs, in the order RunInit receives them. Frames are passed as
// the program's frame references, and only frames of the current page are
// taken.
//
// The box call-back also tells the add-on about frames: given a record whose
// kind is RUNAR_READ_FRAME it links nothing and fills the record instead
// with a copy of the frame its `next` field names (0: the selected frame),
// answering that frame's reference (0 when there is none). In the copy
// `next` names the frame that follows on the page (0 at the end), `columns`
// and `text` hold the frame's horizontal and vertical run-around gaps, and
// the far references are cleared.
enum { RUNAR_READ_FRAME = 0xFF };
typedef uint32_t (*RUNAR_BOX_INS)(FRAMEREC *record);
typedef void (*RUNAR_BOX_UNLINK)(int16_t word, uint32_t frame);
typedef intptr_t (*RUNAR_OPNWKS)(void);
typedef int16_t (*RUNAR_GRDRAW)(uint32_t frame, const char *name, int16_t x, int16_t y, int16_t w, int16_t h);
typedef void (*RUNAR_CLSWKS)(void);
typedef int16_t (*RUNAR_HELP)(int16_t a, int16_t b, int16_t c, int16_t d);
typedef void (*RUNAR_TAKEMSG)(int16_t install);

typedef void (*RUNINITPROC)(RUNAR_BOX_INS, RUNAR_BOX_UNLINK, RUNAR_OPNWKS, RUNAR_GRDRAW, RUNAR_CLSWKS,
                            RUNAR_HELP, RUNAR_TAKEMSG, int16_t update);
typedef uint16_t (*RUNAROUNDPROC)(HWND main_window, int16_t *edit_mode, uint16_t state);
typedef int16_t (*SETWINEXTSPROC)(const int16_t *extents);
typedef void (*ITWIMPROC)(HMENU popup, HWND main_window);

// The state word kept between runs, and the update flag.
extern uint16_t runar_state;
extern int16_t runar_update;
// The drawing rectangle (x, y, width, height) of the picture being drawn.
extern int16_t runar_draw_rect[4];
// The off-screen workstation while it is open (0 otherwise).
extern int16_t runar_ws;

// The Text Run-Around command (111).
void runar_run(void);
// The same in update mode (after the document changed).
void runar_run_update(void);
// While the add-on is loaded and exports SetWinExts: hands it the extents
// (or the drawing rectangle when null) and gives its answer; else 0.
int16_t runar_set_win_exts(const int16_t *extents);
// Connects the update run to the separation notice.
void runar_init(void);

} // extern "C"
