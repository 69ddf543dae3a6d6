// The separation plug-in gray.dll as the program sees it: the three entries
// found by name, the call-back through which the plug-in and the colour
// libraries ask the program for its shared blocks, and the requests of both.
#pragma once

#include <cstdint>

#include "win/windows.h"

extern "C" {

// The program's call-back: a request, a value and a word; blocks are
// answered as their global handles.
typedef intptr_t (*INFOPROCFN)(int16_t request, intptr_t value, int16_t word);

// Requests of the call-back.
enum {
    INFO_PALETTE = 100,  // value != 0: store it as the palette value; 0: the colour table copy
    INFO_BLOCK_14 = 200, // the 14-byte block
    INFO_DOCUMENT = 400, // the 25-byte block
    INFO_PICTURE_RASTER = 500,
    INFO_FRAME_BYTES = 600, // value != 0: frame bytes out (word 1: a frame the user picks); 0: back in
    INFO_SEPARATION = 700,  // the separation settings
    INFO_PICTURE = 800,     // value != 0: the picture block filled; 0: place the named image
    INFO_HELP = 900,        // value != 0: hold the help hook; 0: release it
    INFO_PLACEMENT = 1000,  // value != 0: the placement block; 0: place its file
    INFO_COLOURS_CHANGED = 1100,
    INFO_SCREENING_BACK = 1200,
    INFO_HOME = 1300
};

// createDLLMenu (first command, title out of 256 bytes, call-back): the
// plug-in's popup menu, whose commands start at the first command; null
// when it was not made.
typedef HMENU (*CREATEDLLMENUFN)(int16_t first_command, char *title, INFOPROCFN info);
// DLLWindow: the plug-in's part of the main window's messages.
typedef LRESULT (*DLLWINDOWFN)(HWND window, UINT message, WPARAM word, LPARAM lparam);
// SepsEngine (request, value, block): the separation engine.
typedef intptr_t (*SEPSENGINEFN)(int16_t request, intptr_t value, void *block);

// Requests of the engine.
enum {
    SEPS_PLATE = 1,  // value: the 25-byte document block; block: the 30-byte plate exchange block;
                     // answers a global block holding the PostScript text of the plate (0: none)
    SEPS_END = 2,    // the separated job ended
    SEPS_FILE = 64,  // value: an open DOS file handle; block: the colour table copy's handle
    SEPS_RESET = 128 // (re)initialises the engine; answers non-zero when it is ready
};

// The messages the main window and the plug-in window exchange.
enum {
    SEP_MSG_HELP_HELD = 1025,
    SEP_MSG_HELP_RELEASED = 1026,
    SEP_MSG_PLACE_FILE = 1028,
    SEP_MSG_NOTIFY = 1029,
    SEP_MSG_DOCUMENT_CHANGED = 3025
};

// The 30-byte plate exchange block: the plate name from 0, the colour
// entry's plug-in byte at 28.
#define SEPS_EXCHANGE_BYTES 30
#define SEPS_EXCHANGE_SEP_BYTE 28

} // extern "C"
