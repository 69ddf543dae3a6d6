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

// ---- The GEM metafile player ----

// Words 2-13 of a GEM metafile's header.
struct GEMMETA {
    int16_t version;
    int16_t coord_kind; // 0 normalised (y upwards), 2 raster (y downwards)
    int16_t ext[4];     // x1, y1, x2, y2 of the drawing
    int16_t page_w, page_h;
    int16_t window[4];
};

// One record as read: opcode -1 ends the metafile.
struct GMFRECORD {
    int16_t opcode, npts, nint, sub;
    int16_t ptsin[128]; // npts points, x and y
    int16_t intin[128];
};

// Reads a metafile from memory (mem non-null) or from an open file of the
// DOS layer, 510 bytes a read.
struct GMFREADER {
    const uint8_t *mem;
    uint32_t mem_size, mem_pos;
    int handle;
    uint8_t buf[512];
    uint32_t buf_len, buf_pos;
};
// Reads the header; answers 1 when it could be read.
int gmf_open(GMFREADER *r, const uint8_t *mem, uint32_t mem_size, GEMMETA *header, int handle);
// The next record: 1 read, 0 at opcode -1 or the end of the data. Records
// with more than 64 points or 128 integers are passed over whole and
// answered with opcode 0 and no points (nothing to draw).
int gmf_next_record(GMFREADER *r, GMFRECORD *rec);

// What the player needs of the output device.
struct PICDEVICE {
    int16_t kind;          // 1 screen, 22 printer
    int16_t colour_planes; // fewer than 3: explicit fill colours become grey patterns
    int16_t dpi_x, dpi_y;  // device units an inch
    int16_t org_x, org_y;  // device position of the page's point (0, 0)
    int16_t rotated;       // the page is turned a quarter: page y along device x, page x upwards
    int16_t takes_eps;     // a printer that is sent EPS source files
    int16_t clip_on;       // the view's clip rectangle (screen, device units)
    int16_t clip[4];
    // Device units in ten inches, when known more finely than dpi (a zoomed
    // screen): positions far from the origin then keep their place.
    int32_t ten_in_x = 0, ten_in_y = 0;
};
// Page units (1/1200 inch) to device units along x and y.
int16_t pic_dev_x(const PICDEVICE *d, int32_t x);
int16_t pic_dev_y(const PICDEVICE *d, int32_t y);

// A frame's picture settings: crop offsets (page units), an explicit size
// (0 x 0: the picture rectangle's), keep the picture's aspect.
struct PICSETTINGS {
    int16_t crop_x, crop_y;
    int16_t width, height;
    int16_t keep_aspect;
};

// Text widths of the width table: the width in points of n characters of a
// font at a point size. Set by the program; without it 0.5 em a character.
extern int32_t (*gmf_text_width)(int16_t font, int16_t points, const int16_t *codes, int n);

// The run-around add-on's surface: before a GEM metafile is replayed on
// workstation pic_win_exts_ws the player calls pic_win_exts with null (the
// add-on's own drawing rectangle), before a Windows metafile with the
// picture's window extents (x, y, width, height). Set by the program while
// the add-on draws; 0 and null otherwise.
extern int16_t pic_win_exts_ws;
extern int16_t (*pic_win_exts)(const int16_t *extents);

// Draws a line-art picture into its frame: a GEM metafile (in memory, or the
// file of the DOS path name) replayed through the VDI onto the workstation,
// a Windows metafile (format 9) or an EPS picture's preview (format 7)
// played on the workstation's device context, an EPS picture placed as a
// file on a printer that takes them, a crossed box when an EPS picture has
// no preview. pic (page units, in/out) is the frame's picture rectangle;
// frame the frame's rectangle that clips it. Answers 1 drawn, 0 when the
// file cannot be opened.
int gmf_draw_picture(int16_t ws, const uint8_t *mem, uint32_t mem_size, PICRECT *pic, const PICDEVICE *dev,
                     PICSETTINGS *settings, const PICRECT *frame, uint8_t format, const char *name);

// ---- Picture header readers and fitting ----

// The raster state of the picture being drawn.
struct PICRASTER {
    uint16_t line_width, lines, planes, pattern_len, colour_kind;
    uint16_t pixel_w, pixel_h; // microns
    uint16_t row_bytes;        // (line width + 7) / 8
    int16_t dev_w, dev_h;      // device width and height of the picture area, less 1
    uint16_t dev_row_bytes;    // device width rounded up to 32 pixels, in bytes
    uint32_t band_bytes;       // device row bytes x planes (one plane: the row bytes)
    uint32_t memory;           // device row bytes x device height
};
extern PICRASTER pic_raster;
// The raster memory a print job allows (0: no limit).
extern uint32_t pic_raster_limit;

// Reads an IMG file's header into the raster state (the file is opened and
// closed here); 1 read, 0 not (every size is then 0).
int img_read_header_file(const char *name);
// The device geometry of a picture area of w x h device units.
void pic_raster_geometry(int16_t dev_w, int16_t dev_h, int rotated);
// The fitted size, in page units, of a picture of line_width x lines
// pixels of pixel_w x pixel_h microns in a frame of frame_w x frame_h:
// answers 1 with *w, *h set; 0 (outputs untouched) when a size is 0.
int pic_fit_size(uint16_t line_width, uint16_t lines, uint16_t pixel_w, uint16_t pixel_h, int16_t frame_w,
                 int16_t frame_h, int32_t *w, int32_t *h);

// ---- The picture cache and the display of picture frames ----

typedef uint16_t PICENTRY; // near reference of a chapter file entry (CHPFILE)
typedef uint16_t PICFRAME; // near reference of a frame (FRAMEREC)
typedef uint32_t PICFAR;   // far reference

// The cache of one output device: the screen's memory reserve, or 16
// bytes while printing (nothing is cached on paper).
struct PICCACHE {
    PICFAR base;        // the area (one registered region)
    uint32_t capacity;  // bytes
    uint32_t next_free; // offset of the first free byte
    PICFAR last;        // the picture allocated last
};
extern PICCACHE pic_cache;
// Takes an area of capacity bytes (every entry's cached address cleared);
// 1 done.
int pic_cache_open(uint32_t capacity);
// Gives the area back (every entry's cached address cleared).
void pic_cache_close(void);
// last = base + next-free; next-free += size + 16.
void pic_cache_advance(uint32_t size);
// The far address of a picture's data in the cache, read from the display
// file at path (only up to the size reserved for it), or 0 when it cannot
// be cached. entry names the picture's file (entries naming the same file
// share one copy).
PICFAR pic_cache_alloc(uint8_t kind, uint8_t format, const char *path, uint32_t size, PICENTRY entry);

// What picture display needs of the view and the output device.
struct PICVIEW {
    int printing;     // the output is a printer
    int postscript;   // the printer takes PostScript
    int rotated;      // the page is turned
    int print_hidden; // hidden pictures are printed
    int no_pictures;  // the view shows no pictures
    uint8_t options;  // the program's option byte (bit 7: keep sizes and placement)
    int16_t dpi_x, dpi_y;
    void (*draw_frame)(PICFRAME frame);            // the frame drawn clipped to the view
    void (*draw_placeholder)(PICFRAME frame);      // the frame's placeholder
    int (*reload)(PICENTRY entry, PICFRAME frame); // a changed picture read again
    char image_dir[66]; // the picture directory ("" when off), ending in "\"
};
extern PICVIEW pic_view;

// With a picture directory set, the converted image copy of an image in
// another format, or of line art shown through an image copy, lives there:
// path's directory part becomes the picture directory. Other entries and
// native images keep path as it is.
void chp_file_use_image_dir(PICENTRY entry, char *path);

// The display file name of an entry (out: 128 bytes): its path with ".IMG"
// for images and line art shown through an image copy (".IML" on a turned
// page), ".GEM" for other line art; unchanged for OLE objects, DCS images,
// entries shown from their own file and EPS line art on a PostScript printer.
// Image copies are named in the picture directory when one is set.
void pic_converted_name(PICENTRY entry, char *out);
// The entry whose file name equals name (case ignored; only the name parts
// when full is 0; a name without an extension gets "."; trailing blanks
// go); 0 when none.
PICENTRY pic_find_file(int full, const char *name);
void pic_set_file_name(PICENTRY entry, const char *name);
// Brings a picture frame's raster size and placement up to date; 1 for the
// kinds it handles, 0 for others.
int pic_refresh(PICFRAME frame);
// Prepares a picture frame and has it drawn (or its placeholder).
int view_draw_picture(PICFRAME frame);
