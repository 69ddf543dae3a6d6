// The scanner driver: one flatbed scanner driven through the scanner library
// (mscan/mscan.h) for a host program that calls these exports.
//
// Order of calls: SCNXOPEN, SCNXINIT, then any SCNXCONTROL, SCNXINFORMATION
// and SCNXMENUCOMMAND; a scan is SCNXBEGINSCAN, SCNXGETLINE until it answers
// SCNX_LAST_LINE, SCNXENDSCAN; SCNXCLOSE last.
#pragma once

#include "win/types.h"

#include <cstddef>
#include <cstdint>

#if defined(SCNX_BUILDING)
#define SCNX_EXPORT __attribute__((visibility("default")))
#else
#define SCNX_EXPORT
#endif

#pragma pack(push, 1)

// The device record that the host reads whole through SCNXINFORMATION.
struct SCNXDEVICE {
    uint16_t mark;  // 0: 666 once open
    uint16_t count; // 2: 3 once open
    uint16_t reserved4;
    uint8_t flags; // 6: SCNX_FLAG_FREE_RESOLUTION
    uint8_t reserved7;
    uint16_t paper_names[2];       // 8: string number of the paper names, 0
    uint16_t mode_names[2];        // 12: string number of the mode names, 0
    uint16_t resolution_names[2];  // 16: string number of the resolution names, 0
    uint16_t destination_names[2]; // 20: string number of the destination names, 0
    int16_t paper;                 // 24: 1 to 9, or -1 for an area set by fractions
    uint16_t mode;                 // 26: 1 colour, 2 gray, 3 bitonal
    uint16_t selection;            // 28: scan selection (operation 10)
    uint16_t reserved30;
    uint16_t resolution_index; // 32: 1 to 7, 8 for the free resolution
    uint16_t reserved34;
    uint16_t resolution;   // 36: dots per inch
    uint16_t pixel_width;  // 38: of the current area, or of the running scan
    uint16_t pixel_height; // 40: lines, likewise
    uint8_t options;       // 42: SCNX_OPTION_*
    uint8_t reserved43[33];
};
static_assert(sizeof(SCNXDEVICE) == 76);
static_assert(offsetof(SCNXDEVICE, flags) == 6);
static_assert(offsetof(SCNXDEVICE, paper_names) == 8);
static_assert(offsetof(SCNXDEVICE, mode_names) == 12);
static_assert(offsetof(SCNXDEVICE, resolution_names) == 16);
static_assert(offsetof(SCNXDEVICE, destination_names) == 20);
static_assert(offsetof(SCNXDEVICE, paper) == 24);
static_assert(offsetof(SCNXDEVICE, mode) == 26);
static_assert(offsetof(SCNXDEVICE, selection) == 28);
static_assert(offsetof(SCNXDEVICE, resolution_index) == 32);
static_assert(offsetof(SCNXDEVICE, resolution) == 36);
static_assert(offsetof(SCNXDEVICE, pixel_width) == 38);
static_assert(offsetof(SCNXDEVICE, pixel_height) == 40);
static_assert(offsetof(SCNXDEVICE, options) == 42);

#pragma pack(pop)

#define SCNX_RECORD_MARK 666
#define SCNX_FLAG_FREE_RESOLUTION 0x01 // the resolution list ends with "Other ..."
#define SCNX_OPTION_MIRROR 0x01
#define SCNX_OPTION_BIT2 0x04

// Control operations of SCNXCONTROL.
#define SCNX_OP_PAPER 1        // paper index; 0 applies the stored one again
#define SCNX_OP_FRACTION 2     // pointer to four floats x, y, w, h of the reference area
#define SCNX_OP_MODE 3         // 1, 2 or 3; 0 applies the stored one again
#define SCNX_OP_VARIABLE_DPI 4 // owner window of the free-resolution dialog
#define SCNX_OP_RESOLUTION 5   // resolution index; 0 applies the stored one again
#define SCNX_OP_SELECTION 10   // scan selection; 0 applies the stored one again
#define SCNX_OP_MIRROR 15      // option bit 0
#define SCNX_OP_OPTION2 16     // option bit 2

// SCNXGETLINE answers this with the last line of a scan.
#define SCNX_LAST_LINE ((int16_t)0x8000)
// Errors (negative codes of the scanner library are passed up as they are).
#define SCNX_ERR_NOT_READY (-100) // the scanner never became ready to scan
#define SCNX_ERR_NO_MEMORY (-101) // the line buffer or a block could not be had
#define SCNX_ERR_NO_SCAN (-102)   // no scan is running
#define SCNX_ERR_BUFFER (-103)    // no caller buffer

// The menu command that opens the preferences.
#define SCNX_MENU_PREFS 7
// The private message that asks a dialog for its help.
#define SCNX_MSG_HELP 3024
// The dialogs' help file.
#define SCNX_HELP_FILE "v600o.hlp"

extern "C" {

SCNX_EXPORT int16_t SCNXOPEN(uint16_t unused1, uint16_t unused2);
SCNX_EXPORT int16_t SCNXINIT(uint16_t unused);
SCNX_EXPORT int16_t SCNXCONTROL(uint16_t operation, LPARAM value);
SCNX_EXPORT int16_t SCNXMENUCOMMAND(uint16_t item, uint16_t unused1, uint16_t unused2, HWND owner);
SCNX_EXPORT int16_t SCNXGETMENU(uint16_t unused);
SCNX_EXPORT int16_t SCNXCLEAR(void);
// Starts a scan of the current area; a non-zero keep flag makes that area the
// reference of SCNX_OP_FRACTION and paper index -1. Answers 0 or an error.
SCNX_EXPORT int16_t SCNXBEGINSCAN(uint16_t keep);
// Copies the next line, at most one line's bytes of length, to buffer.
// Answers SCNX_LAST_LINE with the last line, 0 with the others, or an error.
SCNX_EXPORT int16_t SCNXGETLINE(void *buffer, uint16_t unused, uint16_t length);
SCNX_EXPORT int16_t SCNXENDSCAN(void);
SCNX_EXPORT void SCNXCLOSE(void);
// Copies the 76-byte device record; answers 1 (0 without a buffer).
SCNX_EXPORT int16_t SCNXINFORMATION(void *buffer);
SCNX_EXPORT int16_t WEP(uint16_t unused);

// The dialog procedures of the driver's templates "SCANPREFS",
// "VARIABLEDPI", "BRIGHTNESS" and "SCANCONFIG". SCNXMENUCOMMAND opens the
// first, SCNX_OP_VARIABLE_DPI the second, the preferences the third; the
// card configuration is for a host to open. Each answers non-zero for the
// messages it handled.

// Ordinal 2: the preferences.
SCNX_EXPORT LRESULT SCANPREF(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// Ordinal 3: the free resolution.
SCNX_EXPORT LRESULT VARDPI(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// Ordinal 4: the brightness levels.
SCNX_EXPORT LRESULT BRIGHTNESS(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// Ordinal 5: the card configuration.
SCNX_EXPORT LRESULT SCANCONFIG(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

} // extern "C"
