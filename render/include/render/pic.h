// Pictures of the page-layout program: IMG files written from clipboard
// bitmaps, Windows metafile pictures, the GEM metafile player, the picture
// header readers with the fitting of a picture into its frame, and the
// picture cache with the display of a picture frame.
#pragma once

#include <cstdint>

#include "win/gdi.h"
#include "win/types.h"

// ---- Texts the picture code shows (string resources) ----

enum {
    PIC_STR_TITLE = 4122,       // "LM Alert"
    PIC_STR_PLACEABLE = 4123,   // the placeable metafile must be converted
    PIC_STR_NO_MEMORY = 4133,   // insufficient memory to paste a bitmap
    PIC_STR_PASTE_FAILED = 4134 // unable to paste a bitmap
};
// The text of one of the strings above (empty for others).
const char *pic_string(int id);
// Shows a string in a message box titled "LM Alert"; answers the button.
int pic_show_string(int id, unsigned style);

// ---- IMG files from clipboard bitmaps ----

// A packed device-independent bitmap made from a bitmap handle of the
// clipboard, read through the screen workstation's device context with the
// clipboard's palette selected (the clipboard is open); 0 after string 4133
// (no memory) or 4134 (the bits could not be read).
HGLOBAL img_dib_from_clipboard(HBITMAP bitmap);
// Writes a packed bitmap (1, 4, 8 or 24 bits a pixel, uncompressed, or
// run-length 8 and 4) as an IMG file of the DOS path. Answers 1 when the
// file was written; otherwise the file is deleted, string 4134 shown, 0.
int img_write_from_dib(HGLOBAL dib, const char *img_name);
// Writes the 9-word header; the pixel sizes come from pixels a metre (a
// value of 0 in either takes the screen's resolution for both). 1 written.
int img_write_header(int handle, uint16_t planes, uint16_t pattern_len, int32_t x_ppm, int32_t y_ppm,
                     uint16_t width, uint16_t lines, uint16_t ninth);
// A copy of a global memory block; 0 when it cannot be made.
HGLOBAL img_dup_global(HGLOBAL block);
// The screen resolution used for bitmaps without one (dots per inch).
int16_t img_screen_dpi(void);

// ---- Windows metafile pictures ----

// The 14-byte trailer behind a metafile the program writes.
#pragma pack(push, 1)
struct MFTRAILER {
    char magic1[4]; // "LMMF"
    int16_t width;  // logical units of the metafile
    int16_t height;
    uint16_t length; // 14
    char magic2[4];  // "LMMF"
};
#pragma pack(pop)
static_assert(sizeof(MFTRAILER) == 14, "MFTRAILER is 14 bytes");

struct PICRECT {
    int16_t x1, y1, x2, y2;
};

// Asks for a file name in a folder with a mask (the file selector); writes
// the chosen DOS path into out (size bytes) and answers 1, or 0 on Cancel.
typedef int (*PIC_SELECT_FILE)(const char *folder, const char *mask, char *out, int size);
extern PIC_SELECT_FILE pic_select_file;
// Marks the chapter changed (set by the program; may be null).
extern void (*pic_mark_changed)(void);

// Opens a metafile picture for the loader: name (in/out, 128 bytes) is
// replaced by the converted file's name after a placeable conversion; for
// an EPS file (eps non-zero) the preview is extracted beside it first. extents receives
// (0, 0, width, height) from the trailer, else 1000 x 1000. Answers 1 when
// the picture can be used.
int pic_open_metafile(char *name, PICRECT *extents, int eps);
// Converts an open placeable metafile into a standard one with a trailer,
// under a name the user chooses (never the source's; replacing an existing
// file is asked first, message 58); name (in/out) gets the new name.
// Answers the open handle of the new file, or -1.
int pic_convert_placeable(int handle, char *name);
// Extracts the metafile preview of an open DOS EPS file into the ".$MF"
// file beside it (kept when it carries the EPS file's date and time); the
// EPS file is closed. Answers the open handle of the ".$MF" file, or -1.
int pic_extract_eps_metafile(int handle, const char *name);
// Plays a metafile (loaded from the file when metafile is 0) into the device
// rectangle; answers the metafile handle, or 0 when it cannot be loaded.
HMETAFILE pic_play_metafile(HDC dc, HMETAFILE metafile, const char *name, const RECT *rect);
void pic_delete_metafile(HMETAFILE metafile);
// The name of the ".$MF" preview beside an EPS file (out: 128 bytes).
void pic_preview_name(const char *eps_name, char *out);
