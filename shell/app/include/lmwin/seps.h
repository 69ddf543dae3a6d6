// Colour work through outside components: the separation plug-in gray.dll
// (its popup menu before Help, its window's share of the main window's
// messages, its separation engine), the Define Colors dialog of the palette
// library and the screening dialog, and INFOPROC, the one call-back through
// which all three ask the program for its shared blocks.
#pragma once

#include <cstdint>

#include "gray/gray.h"
#include "win/windows.h"

extern "C" {

// Shared blocks of the plug-in (made by sep_load_plugin, zeroed).
enum {
    SEP_BLOCK_14 = 0,
    SEP_BLOCK_25,
    SEP_BLOCK_PICTURE,
    SEP_BLOCK_FRAME_BYTES,
    SEP_BLOCK_RASTER,
    SEP_BLOCK_PLACEMENT,
    SEP_BLOCK_HOME,
    SEP_BLOCK_COUNT
};
#define SEP_PICTURE_BYTES 137
#define SEP_PLACEMENT_BYTES 647
#define SEP_HOME_BYTES 131

struct SEPPLUGIN {
    HINSTANCE library;
    CREATEDLLMENUFN create_menu;
    DLLWINDOWFN window;
    SEPSENGINEFN engine;
    HMENU popup;      // the plug-in's popup
    int16_t position; // its position in the main menu, -1 none
    HGLOBAL title;    // 256 bytes: the popup's title until it is inserted
    FARPROC info;     // the procedure instance of INFOPROC
    intptr_t palette; // stored by request 100
    HWND notify;      // the window told of help holds (the main window)
    HGLOBAL blocks[SEP_BLOCK_COUNT];
};
extern SEPPLUGIN sep_plugin;

// The file name of the plug-in in the program directory.
#define SEP_PLUGIN_NAME "gray.dll"

// Makes the shared blocks and the INFOPROC instance and, when gray.dll is
// in the program directory, loads it: its popup (commands from 9000 on) and
// the engine's answer to request 128, which this answers; 0 when nothing
// was loaded (everything made is freed again).
intptr_t sep_load_plugin(HINSTANCE instance);
// Puts the plug-in's popup before the last item of the main menu (Help),
// redraws the menu bar and hands the engine's address to the main window
// (WM_USER).
void sep_insert_menu(HWND main_window);
int16_t sep_is_loaded(void);
// The plug-in's part of the main window's messages: menu commands from
// 9000 on, WM_INITMENUPOPUP of its popup and message 3025 go to its window;
// -1 for every other message (and while nothing is loaded).
LRESULT sep_forward_message(HWND window, UINT message, WPARAM word, LPARAM lparam);
// Hands a request to the engine; 0 while nothing is loaded.
intptr_t sep_engine(int16_t request, intptr_t value, void *block);
// Sends the engine the named file (request 64) with the colour table copy.
void sep_send_file(const char *name);
void sep_reset(void);
// Hands the text of a global block to the printer as one pass-through
// record (a 16-bit length, then the bytes). The block stays the caller's.
void sep_passthrough_text(HGLOBAL text);
// send 1: the main window gets message 3025 (the plug-in window learns that
// the document changed); run_around 1: the run-around add-on updates the
// text flow.
void sep_notify(int16_t send, int16_t run_around);
// Message 1028: the placement block's file is added to the chapter as a
// separated image file and placed into the selected frame.
void sep_place_file(void);
// Frees the shared blocks (not the colour copy, screening or separation
// settings), tells the main window 1026 (0, 1), frees the library and,
// unless keep_instance, the INFOPROC instance.
void sep_free_plugin(int16_t keep_instance);

// Define Colors (127): the palette library's dialog on the colour table copy.
void clr_define_colors(void);
// Set Screening (92): the screening dialog on the screening block; its three
// values go to the separation settings.
void sep_set_screening(void);

// The exported call-back.
intptr_t INFOPROC(int16_t request, intptr_t value, int16_t word);

// A file name handed back by a plug-in (at most size bytes of block, not
// necessarily terminated): into out (DOS_MAXPATH bytes) when it is
// terminated, names an existing file (not a folder) and stays inside its
// drive's folder through every link. 1 when usable.
int16_t sep_checked_file_name(const char *block, uint32_t size, char *out, uint32_t out_size);

// The program's ends of the plug-in: the run-around update (null: none)
// and, for tests, how many times each was reached.
extern void (*sep_run_around_hook)(void);

} // extern "C"
