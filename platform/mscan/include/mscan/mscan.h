// The scanner maker's library: the calls by ordinal that the scanner driver
// makes, and the blocks it hands them. Here the scanner is any SANE device,
// by default SANE's "test" device.
//
// Every call takes the window that has the focus first, and its blocks by
// handle, unlocked (see mscan/gmem.h). Far pointers inside the blocks are
// 32-bit selector:offset values.
//
// Settings live in MSCAN.INI in the Windows directory, section [Scanner]:
//   Device      SANE device name ("test")
//   Address     I/O block base address of the scanner card, decimal (768)
//   Interrupt   card word reported at SCANDESC offset 10 (5)
//   DmaChannel  card word reported at SCANDESC offset 12 (1)
//   Dma         1 when the card uses DMA (0)
// The card values are kept and reported as the card configuration asks, but
// nothing here uses them.
#pragma once

#include "win/types.h"

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)

// The scanner description, filled by mscan_describe.
struct SCANDESC {
    uint8_t reserved0[8];
    uint16_t io_address;  // 8: I/O block base address of the card
    uint16_t interrupt;   // 10: card word, passed on in SCANPORTCFG
    uint16_t dma_channel; // 12: card word, passed on in SCANPORTCFG
    uint8_t reserved14[8];
    uint8_t brightness_count;  // 22: entries of the brightness list
    uint32_t brightness_list;  // 23: far pointer to signed bytes, lowest first
    uint16_t resolution_count; // 27: entries of the resolution list
    uint32_t resolution_list;  // 29: far pointer to 16-bit dpi values, highest first
    uint8_t reserved33[4];
    uint32_t halftone_table; // 37: far pointer, two bytes per pattern, high byte first
    uint8_t reserved41[8];
    uint16_t area_units; // 49: units per inch of the area edges of SCANPARAMS
    uint8_t reserved51[17];
};
static_assert(sizeof(SCANDESC) == 68);
static_assert(offsetof(SCANDESC, io_address) == 8);
static_assert(offsetof(SCANDESC, interrupt) == 10);
static_assert(offsetof(SCANDESC, dma_channel) == 12);
static_assert(offsetof(SCANDESC, brightness_count) == 22);
static_assert(offsetof(SCANDESC, brightness_list) == 23);
static_assert(offsetof(SCANDESC, resolution_count) == 27);
static_assert(offsetof(SCANDESC, resolution_list) == 29);
static_assert(offsetof(SCANDESC, halftone_table) == 37);
static_assert(offsetof(SCANDESC, area_units) == 49);

// Data types of SCANPARAMS offset 10.
#define SCAN_TYPE_LINEART 1
#define SCAN_TYPE_HALFTONE 2
#define SCAN_TYPE_GRAY 4
#define SCAN_TYPE_COLOR 32

// Colour scan codes of SCANPARAMS offset 41: which colours a colour scan
// delivers. With all three, each image row comes as three lines, red, green
// and blue; with one, each row is one line of that colour.
#define SCAN_COLORS_RGB 7
#define SCAN_COLORS_RED 4
#define SCAN_COLORS_GREEN 2
#define SCAN_COLORS_BLUE 1

// The scan parameters: read by mscan_get_params, handed to mscan_start.
struct SCANPARAMS {
    uint8_t reserved0[9];
    int8_t gray_brightness; // 9
    uint8_t data_type;      // 10: SCAN_TYPE_*
    uint8_t byte11;         // 11: 128 for gray and colour, 1 for bitonal scans
    uint8_t byte12;         // 12: 1 for bitonal scans
    uint16_t halftone;      // 13: halftone value of the chosen pattern
    uint8_t reserved15[5];
    uint16_t resolution; // 20: dots per inch
    uint8_t reserved22;
    uint16_t area_units; // 23: units per inch of the four edges
    uint16_t left;       // 25
    uint16_t top;        // 27
    uint16_t right;      // 29
    uint16_t bottom;     // 31
    uint8_t reserved33[5];
    uint8_t dma;              // 38: 2 when the card uses DMA
    uint8_t speed;            // 39: 1, 2, 4, 8 or 16 (1 fastest)
    uint8_t bitonal_polarity; // 40: 0: bitonal data comes with 1-bits white; else 1-bits black
    uint8_t colors;           // 41: SCAN_COLORS_*
    uint8_t reserved42[6];
    int8_t red_brightness;   // 48
    int8_t green_brightness; // 49
    int8_t blue_brightness;  // 50
    uint8_t reserved51[8];
};
static_assert(sizeof(SCANPARAMS) == 59);
static_assert(offsetof(SCANPARAMS, gray_brightness) == 9);
static_assert(offsetof(SCANPARAMS, data_type) == 10);
static_assert(offsetof(SCANPARAMS, halftone) == 13);
static_assert(offsetof(SCANPARAMS, resolution) == 20);
static_assert(offsetof(SCANPARAMS, area_units) == 23);
static_assert(offsetof(SCANPARAMS, left) == 25);
static_assert(offsetof(SCANPARAMS, bottom) == 31);
static_assert(offsetof(SCANPARAMS, dma) == 38);
static_assert(offsetof(SCANPARAMS, bitonal_polarity) == 40);
static_assert(offsetof(SCANPARAMS, colors) == 41);
static_assert(offsetof(SCANPARAMS, red_brightness) == 48);
static_assert(offsetof(SCANPARAMS, blue_brightness) == 50);

// A request for lines, handed to mscan_read_lines. Lines are delivered one
// after another, each the bytes per line that mscan_start answered.
struct SCANLINEREQ {
    uint8_t reserved0[8];
    uint32_t buffer; // 8: far pointer to the line buffer
    uint8_t byte12;  // 12: 0
    uint8_t reserved13;
    uint16_t lines;  // 14: lines wanted
    uint16_t word16; // 16: 0
};
static_assert(sizeof(SCANLINEREQ) == 18);
static_assert(offsetof(SCANLINEREQ, buffer) == 8);
static_assert(offsetof(SCANLINEREQ, lines) == 14);

// A card configuration, handed to mscan_configure.
struct SCANPORTCFG {
    uint8_t reserved0[8];
    uint16_t io_address;  // 8
    uint16_t interrupt;   // 10
    uint16_t dma_channel; // 12
    uint8_t dma;          // 14: 2 with DMA, 1 without
};
static_assert(sizeof(SCANPORTCFG) == 15);
static_assert(offsetof(SCANPORTCFG, io_address) == 8);
static_assert(offsetof(SCANPORTCFG, dma) == 14);

#pragma pack(pop)

// Answers. Errors are negative; mscan_read_lines answers MSCAN_LAST_LINE
// with the last line of a scan.
#define MSCAN_OK 0
#define MSCAN_ERR_NO_DEVICE (-1) // no scanner could be opened
#define MSCAN_ERR_BAD_BLOCK (-2) // a block or far pointer is missing or too small
#define MSCAN_ERR_NOT_OPEN (-3)  // the scanner was not opened
#define MSCAN_ERR_NOT_READY (-4) // the scanner is busy or warming up
#define MSCAN_ERR_PARAMS (-5)    // the device refused the parameters
#define MSCAN_ERR_IO (-6)        // reading failed
#define MSCAN_ERR_NO_SCAN (-7)   // no scan is running
#define MSCAN_ERR_NO_MEMORY (-8)
#define MSCAN_LAST_LINE ((int16_t)0x8000)

extern "C" {

// Ordinal 2: opens the scanner, or resets it (ending any scan) when it is open.
int16_t mscan_reset(HWND focus, HGLOBAL desc);
// Ordinal 4: applies and keeps a card configuration; with a null block it
// shows the library's configuration dialog, owned by the focus window: the
// SANE devices found, the one in use chosen. Its OK keeps the chosen device
// (key Device of MSCAN.INI) and drives it from then on; Cancel changes
// nothing. Answers 0, or an error when the device cannot be kept or opened.
int16_t mscan_configure(HWND focus, HGLOBAL portcfg);
// Ordinal 5: fills the block with the scanner's current parameters; the
// third argument is 0.
int16_t mscan_get_params(HWND focus, HGLOBAL params, uint16_t reserved);
// Ordinal 6: starts a scan with these parameters. Answers the bytes per line in
// the low word and the number of lines in the high word; a negative high word
// (the error code) means the scan did not start and may be asked again.
int32_t mscan_start(HWND focus, HGLOBAL params);
// Ordinal 7: delivers the requested lines; MSCAN_LAST_LINE with the last one.
int16_t mscan_read_lines(HWND focus, HGLOBAL request);
// Ordinal 9: fills the description.
int16_t mscan_describe(HWND focus, HGLOBAL desc);

} // extern "C"
