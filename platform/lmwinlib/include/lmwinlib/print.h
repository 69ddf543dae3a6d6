// The window library's printer: the PostScript workstation behind device
// ids 21 to 30 and the printing ordinals that go with it (the printer chosen,
// the job's title, pages, pass-through text, DCS pictures, empty plates).
//
// The workstation draws in device units of its resolution (300 or 600 dots
// per inch, 85 or 42 microns a pixel), origin at the top left of the paper.
// Each page is held until its end, so that an empty separation plate can be
// dropped; the job goes to a file (the open's port word 0 with a name) or to
// the port chosen with ordinal 34, which is a print-server queue: the job is
// then spooled to a temporary file and handed to the queue when the
// workstation closes.
#pragma once

#include <cstdint>

#include "lmwinlib/lmwinlib.h"
#include "win/commdlg.h"

extern "C" {

// Words of the open call's answer that a print job reads beyond the
// published ones: word 40 is -1 when the printer turns wide pages itself
// (landscape paper), 0 when the program is to turn them; the GDP list
// (words 15..24) holds 11 with text attributes (word 25 + its index = 3):
// the workstation takes text with the advance of every character.
enum { LMW_PS_WORD_TURNS_WIDE = 40 };

// Ordinal 34: the printer chosen: driver, device and port names (each may
// be null: kept as it was). Until it is called, WIN.INI [windows] device
// names the printer.
void lmw_print_select_device(const char *driver, const char *device, const char *port);
// Ordinal 35: nonzero when the printer is PostScript: always 1.
int16_t lmw_print_is_postscript(void);
// Ordinal 44: the job's title: the document's name, or the default name
// when that is empty. It goes into the PostScript as the title comment and
// names the queue's job.
void lmw_print_title(const char *default_name, const char *name);
// Ordinal 59: a text passed through to the printer unchanged: a 16-bit
// length followed by that many bytes. Inside a page it joins the page,
// otherwise it goes between pages.
void lmw_print_passthrough(const void *record);
// Ordinal 70: places a DCS picture's composite file (its main EPS file) in a
// device rectangle x1, y1, x2, y2; 1 when placed.
int16_t lmw_print_dcs(const char *name, const int16_t rect[4]);
// Ordinal 80: places the file of one process plate of a DCS picture (-1
// cyan, -2 magenta, -3 yellow, -4 black, as its main file names them); 1
// when placed.
int16_t lmw_print_dcs_plate(const char *name, int16_t plate, const int16_t rect[4]);
// Ordinal 81: 1 while printer marks are drawn, 0 after them.
void lmw_print_marks(int16_t on);
// Ordinal 82: the page of this plate is dropped unless something other than
// marks is drawn on it from now on.
void lmw_print_drop_if_blank(void);
// Ordinal 83: 1 while drawing in full colour (colour patches, line art), 0
// after it.
void lmw_print_composite(int16_t on);
// Ordinal 84: the plate's content: 1 the page is dropped unless the plate's
// colour is used (a later call with 0), 0 the plate's colour is used (the
// page is kept), 255 no separations (the page is kept).
void lmw_print_plate_content(int16_t state);
// Ordinal 136: the print-to-file flag of the Print dialog: while it is on,
// a printer opened on a port other than a file asks for the output file's
// name (the file dialog "Print To File"; cancel: the printer does not open).
void lmw_print_to_file(int16_t on);
// Ordinal 134: prepares the record of the common Print dialog for the
// program: the record cleared, its size, the owner `main` and the program's
// instance set, and the flags of `kind`: 7 the Print dialog (the program's
// hook and template, a printer context returned, no warning of its own), 8
// the Print Setup dialog (the program's hook). Other kinds leave the flags 0.
void lmw_print_dialog_record(HWND main, int16_t kind, PRINTDLG *record);
// Ordinal 135: a common Print dialog that did not end with OK: error 0 (the
// user cancelled) shows nothing; "no printer" codes show "No printers have
// been installed on this system." (the program's string 8205 when it has
// one), others name the error; the box is owned by `focus`.
void lmw_print_dialog_failed(HWND focus, DWORD error);
// Ordinal 141: the printer context the program obtained (the library keeps
// it and deletes the one it held; null: none is held).
void lmw_print_set_dc(HDC dc);
// The printer context held (null when none).
HDC lmw_print_dc(void);
// Ordinal 142: a printer context for the chosen printer (ordinal 34, else
// the default printer) made with a device mode; null when none can be made.
HDC lmw_print_make_dc(const DEVMODE *mode);
// Ordinal 143: nonzero while another band of the page follows: always 0,
// the page is printed whole.
int16_t lmw_print_next_band(void);
// Ordinal 144: a printed page starts.
void lmw_print_page_start(void);
// Ordinal 145: an empty side is printed (duplex: the job starts on the back
// of a sheet).
void lmw_print_empty_side(void);
// The name of the separation plate of the pages that follow (a library
// entry of its own beside the name conversions of ordinals 73 and 74): it
// goes into each page's plate comment. Null or empty: none.
void lmw_print_plate_name(const char *name);

// Ordinal 61: the document's colour table for separations made after the
// workstation (43-byte colour records, count of them); the library keeps a
// copy for the job.
void lmw_print_colour_table(const void *table, int16_t count);
// Ordinal 62: separations made after the workstation end; the colour table
// is forgotten.
void lmw_print_separations_end(void);
// Ordinal 63: the plate of the pages that follow (a colour-table index, or
// -1..-4 for the process plates).
void lmw_print_plate(int16_t plate);
// What ordinals 61 and 63 were told last (tests): the colour records held
// and the plate.
int16_t lmw_print_colour_count(void);
int16_t lmw_print_current_plate(void);

// ---- Pictures ----

// Decoded rows of a raster picture: width x height samples, `bits` 1 or 8
// per sample, `channels` 1 (grey) or 3 (RGB, 8 bits only); rows of `stride`
// bytes from the top. With 1 bit a set bit is black when one_is_black is
// nonzero, else white. An RGB picture with a key colour (0xRRGGBB) leaves
// the pixels of that colour unpainted where the printer can (PostScript 3);
// elsewhere they print as they are.
struct LMW_PSIMAGE {
    int32_t width, height;
    int16_t bits, channels;
    int16_t one_is_black;
    int32_t stride;
    const uint8_t *data;
    int32_t key_rgb = -1;
};
// Draws decoded rows scaled into the device rectangle x1, y1, x2, y2 of the
// printer workstation `handle` (PostScript `image`); 1 when drawn.
int16_t lmw_ps_image(int16_t handle, const int16_t rect[4], const LMW_PSIMAGE *image);

// The reader of picture files that v_bit_image prints: given the Linux path
// of a GEM IMG file it fills *image (rows it owns until `release` is called
// with the same record) and answers 1, or answers 0 when the file cannot be
// read. Until a reader is connected, v_bit_image prints nothing.
typedef int (*LMW_IMGREAD)(const char *path, LMW_PSIMAGE *image);
typedef void (*LMW_IMGRELEASE)(LMW_PSIMAGE *image);
void lmw_print_set_image_reader(LMW_IMGREAD read, LMW_IMGRELEASE release);

// ---- Results for callers and tests ----

// The Linux path the last job was written to (empty when none), whether it
// was written whole (1) and the queue's job id when it was spooled.
const char *lmw_print_last_output(void);
int lmw_print_last_ok(void);
int lmw_print_last_job_id(void);
// What went wrong with the last job (empty when nothing did).
const char *lmw_print_last_error(void);
// Forgets the chosen printer, the title, the flags and the reader (tests).
void lmw_print_reset(void);
// What the picture ordinals were told, in order, since the record was last
// cleared, and the pictures placed on a page between them: "83:1", "84:0",
// "92:1" and "image" words separated by spaces (tests; the oldest words are
// dropped beyond 64 KB).
const char *lmw_print_picture_calls(void);
void lmw_print_picture_calls_clear(void);

// The EPS part of a file's bytes: a DOS EPS binary header (C5 D0 D3 C6) is
// stripped to its PostScript section, checked against the file's size;
// plain PostScript is taken whole. Answers the offset and length; 0 when
// the bytes hold no PostScript.
int lmw_eps_section(const uint8_t *bytes, size_t size, size_t *offset, size_t *length);
// The bounding box of an EPS text (%%BoundingBox, the last one when the
// first says "(atend)"); 1 when found.
int lmw_eps_bbox(const char *text, size_t length, double box[4]);

} // extern "C"
