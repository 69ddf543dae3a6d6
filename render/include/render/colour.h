// The colour table: 256 entries of 43 bytes, nine of them built in, with
// the conversions between RGB, HLS and grey, the tints of fills, the device
// palette and the colour popup list.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

#pragma pack(push, 1)
struct COLORREC {
    uint8_t flags; // CLR_*
    uint8_t spare;
    char name[26];   // zero-terminated
    uint8_t cmyk[4]; // C, M, Y, K 0..255 (colours defined in CMYK)
    uint8_t rgb[4];  // R, G, B, 0: the colour as a Windows colour value
    uint8_t rgb2[3]; // a second R, G, B
    uint8_t extra[2];
    uint8_t sep_byte; // handed with the entry to the separation plug-in
    uint8_t grey;     // 0..255
};
#pragma pack(pop)
static_assert(sizeof(COLORREC) == 43, "COLORREC is 43 bytes");
static_assert(offsetof(COLORREC, name) == 2 && offsetof(COLORREC, cmyk) == 28 &&
                  offsetof(COLORREC, rgb) == 32 && offsetof(COLORREC, rgb2) == 36 &&
                  offsetof(COLORREC, extra) == 39 && offsetof(COLORREC, sep_byte) == 41 &&
                  offsetof(COLORREC, grey) == 42,
              "COLORREC layout");

enum { CLR_DEFINED = 0x01, CLR_RESERVED = 0x04, CLR_FREE = 0x08, CLR_CMYK = 0x40 };
#define CLR_COUNT 256
#define CLR_BUILTIN 9
#define CLR_TABLE_BYTES (CLR_COUNT * 43)

typedef uint32_t COLORREF; // R in bits 0-7, G 8-15, B 16-23

extern COLORREC color_table[CLR_COUNT];
extern COLORREC color_work[CLR_COUNT]; // the copy the Define Colors dialog edits
extern const COLORREC clr_builtin[CLR_BUILTIN];
extern const COLORREC clr_free_entry;
extern const uint8_t clr_tint_levels[9]; // 255, 224, ... 0

// Fills the table with the built-in entries and free entries 9..255;
// answers a non-zero handle.
int clr_table_init(void);

// Packed RGB (R bits 0-7, G 8-15, B 16-23) to packed HLS (hue 0..100 in
// bits 0-7, lightness 8-15, saturation 16-23).
uint32_t clr_rgb_to_hls(uint32_t rgb);
// Lightness in bits 8-15 and hue in bits 0-7 of lh, saturation s.
void clr_hls_to_rgb(uint32_t *rgb, uint8_t *grey, uint16_t lh, uint8_t s);

COLORREF clr_tint_colour(int tint, int colour);
// The item data of the tint list: tints from `from` (0 or 1) to 8; answers
// the number of items.
int clr_tint_list(int colour, int from, COLORREF *items);

// Loads a device's colour registers from the table. plate < 0: every index,
// else only that one. set(index, r, g, b) is the device's vs_color.
struct CLRDEVICE {
    int colours;  // colours the device shows
    int loadable; // the device has a loadable colour table
    int printer;  // 1 on a printer
    void *ctx;
    void (*set)(void *ctx, int index, int r, int g, int b);
};
void clr_set_device_palette(const CLRDEVICE *device, int plate);

// The colour popup: buffer byte 0 becomes 1, then " ? ", a row of "-" and
// "|" + name for each defined entry. pos_to_index[i] is the table index of
// popup line i + 1, index_to_pos the reverse (0 = not listed). Answers the
// popup width: max(12, text length) x char_width.
#define CLR_POPUP_BYTES 6676
int clr_popup_items(char *buffer, uint8_t *pos_to_index, uint8_t *index_to_pos, int char_width);

} // extern "C"
