// Frames: the 36-byte FRAMEREC (near heap) with its 256-byte FRAMEATTR (far
// heap), the margins-and-columns blocks, column geometry, column areas with
// run-around cut-outs, caption geometry, hit tests and duplication.
#pragma once

#include <cstddef>
#include <cstdint>

#include "model/mdlhost.h"
#include "model/textblock.h"
#include "shell/lmfar.h"

#pragma pack(push, 1)
// Margins and columns (1/1200 inch).
struct MARGCOLS {
    uint16_t top, bottom, left, right;
    uint16_t rule_width; // 8: 8 in a default block
    uint16_t side_x[2];  // 10, 12: x of two extra side areas, from the frame's x
    uint16_t side_w[2];  // 14, 16: their widths (0 = none)
    uint16_t gutter[7];  // 18..30: gutter[k] comes before column k + 2
    uint16_t width[8];   // 32..46: widths of columns 1..8
};

struct FRAMEATTR {
    uint8_t bg_colour;      // 0
    uint8_t bg_pattern;     // 1: 7 bits
    uint8_t area_count;     // 2: column areas found at the last build
    uint8_t columns;        // 3: 1..8
    uint16_t text_start;    // 4
    uint16_t text_end;      // 6
    uint16_t pic_x;         // 8: caption frames: caption-text blocks
    uint16_t pic_y;         // 10
    uint16_t init_w;        // 12
    uint16_t init_h;        // 14
    uint8_t rules[38];      // 16: RULEBLOCK
    MARGCOLS margcols[2];   // 54: left pages, 102: right pages
    uint16_t frame_flags;   // 150
    uint16_t grid_h;        // 152
    uint16_t grid_v;        // 154
    uint16_t object_count;  // 156
    uint16_t caption_def;   // 158: near CAPDEF
    char anchor[17];        // 160
    uint8_t r177;           // 177
    uint16_t gap_h;         // 178: run-around gaps
    uint16_t gap_v;         // 180
    uint8_t widow;          // 182
    uint8_t orphan;         // 183
    uint16_t vj[3];         // 184
    uint16_t screen[2];     // 190
    uint16_t end_block;     // 194
    uint8_t start_para;     // 196
    uint8_t end_para;       // 197
    uint8_t typography[10]; // 198
    uint8_t r208[31];       // 208
    char tag_name[17];      // 239
};

struct FRAMEREC {
    uint16_t next;       // 0: near
    uint16_t prev;       // 2: near; a caption frame's owner
    int16_t x, y, w, h;  // 4: page coordinates, 1/1200 inch
    uint8_t kind;        // 12: low nibble kind; FK_MARKED, FK_RECOMPOSE, FK_TEMPORARY
    uint8_t picture;     // 13
    uint16_t flags;      // 14
    uint16_t file_entry; // 16: near CHPFILE
    uint16_t columns;    // 18: near head of the column-area list
    uint32_t lines;      // 20: far first LINENODE
    uint16_t text;       // 24: first TEXTBLOCK
    int16_t saved_y;     // 26
    uint32_t drawings;   // 28: far drawing store
    uint32_t attr;       // 32: far FRAMEATTR
};

// Column-area (rectangle list) record, near heap.
struct RECTREC {
    uint16_t next;
    uint16_t prev;
    int16_t x, y, w, h;
    uint8_t column; // 255: gutter, side area or a piece that only shows
    uint8_t kept;
};

// Caption definition (near heap) as far as frames use it.
struct CAPDEF {
    uint16_t link;
    uint16_t kept;
    uint16_t flags;       // placement CAP_ABOVE.. CAP_RIGHT
    uint16_t label_block; // TEXTBLOCK of the generated label
    uint32_t label_def;   // far 84-byte label definition
};
#pragma pack(pop)
static_assert(sizeof(MARGCOLS) == 48, "MARGCOLS is 48 bytes");
static_assert(offsetof(MARGCOLS, rule_width) == 8 && offsetof(MARGCOLS, side_x) == 10, "MARGCOLS layout");
static_assert(offsetof(MARGCOLS, side_w) == 14 && offsetof(MARGCOLS, gutter) == 18, "MARGCOLS layout");
static_assert(offsetof(MARGCOLS, width) == 32, "MARGCOLS layout");
static_assert(sizeof(FRAMEATTR) == 256, "FRAMEATTR is 256 bytes");
static_assert(offsetof(FRAMEATTR, columns) == 3 && offsetof(FRAMEATTR, text_end) == 6, "FRAMEATTR layout");
static_assert(offsetof(FRAMEATTR, init_w) == 12 && offsetof(FRAMEATTR, rules) == 16, "FRAMEATTR layout");
static_assert(offsetof(FRAMEATTR, margcols) == 54 && offsetof(FRAMEATTR, frame_flags) == 150,
              "FRAMEATTR layout");
static_assert(offsetof(FRAMEATTR, object_count) == 156 && offsetof(FRAMEATTR, anchor) == 160,
              "FRAMEATTR layout");
static_assert(offsetof(FRAMEATTR, gap_h) == 178 && offsetof(FRAMEATTR, widow) == 182, "FRAMEATTR layout");
static_assert(offsetof(FRAMEATTR, screen) == 190 && offsetof(FRAMEATTR, end_block) == 194,
              "FRAMEATTR layout");
static_assert(offsetof(FRAMEATTR, start_para) == 196 && offsetof(FRAMEATTR, typography) == 198,
              "FRAMEATTR layout");
static_assert(offsetof(FRAMEATTR, tag_name) == 239, "FRAMEATTR layout");
static_assert(sizeof(FRAMEREC) == 36, "FRAMEREC is 36 bytes");
static_assert(offsetof(FRAMEREC, x) == 4 && offsetof(FRAMEREC, kind) == 12, "FRAMEREC layout");
static_assert(offsetof(FRAMEREC, flags) == 14 && offsetof(FRAMEREC, file_entry) == 16, "FRAMEREC layout");
static_assert(offsetof(FRAMEREC, columns) == 18 && offsetof(FRAMEREC, lines) == 20, "FRAMEREC layout");
static_assert(offsetof(FRAMEREC, text) == 24 && offsetof(FRAMEREC, saved_y) == 26, "FRAMEREC layout");
static_assert(offsetof(FRAMEREC, drawings) == 28 && offsetof(FRAMEREC, attr) == 32, "FRAMEREC layout");
static_assert(sizeof(RECTREC) == 14, "RECTREC is 14 bytes");
static_assert(sizeof(CAPDEF) == 12, "CAPDEF is 12 bytes");

#define FRAMEATTR_BYTES 256
#define FRAME_MAX_COLUMNS 8
#define MARGCOLS_LEFT 54
#define MARGCOLS_RIGHT 102
#define AREA_NOT_COLUMN 255
#define MSG_CANNOT_DUPLICATE 23

// Frame kinds (low nibble of the kind byte) and kind bits.
enum {
    FK_TEXT = 0,
    FK_LINE_ART = 1,
    FK_IMAGE = 2,
    FK_DRAWING = 4,
    FK_CAPTION = 5,
    FK_EMPTY = 6,
    FK_HEADER_FOOTER = 7,
    FK_OLE = 8,
    FK_DCS = 9,
    FK_KIND_MASK = 0x0F,
    FK_MARKED = 0x20,
    FK_RECOMPOSE = 0x40,
    FK_TEMPORARY = 0x80
};

// Frame flags.
enum {
    FF_BALANCE = 0x0001,
    FF_REPEAT_LEFT = 0x0002,
    FF_REPEAT_RIGHT = 0x0004,
    FF_NO_RUNAROUND = 0x0008,
    FF_HAS_CAPTION = 0x0010,
    FF_PICTURE_HIDDEN = 0x0040,
    FF_INLINE_ANCHOR = 0x0100,
    FF_ANCHOR_PLACED = 0x0200
};

// Caption placement bits.
enum { CAP_ABOVE = 1, CAP_BELOW = 2, CAP_LEFT = 4, CAP_RIGHT = 8 };
#define CAP_DEFAULT_HEIGHT 600
#define CAP_DEFAULT_WIDTH 2400

FRAMEREC *frame_host(NEARPTR frame);
FRAMEATTR *frame_attr(NEARPTR frame);
RECTREC *rect_host(NEARPTR rec);

// Loads a column count read from a file: clamped to 1..8.
uint8_t frame_clamp_columns(int count);

// The current page side: 1 on right pages (the right MARGCOLS block).
extern int frame_right_side;
// The shared working margins-and-columns block.
extern MARGCOLS margcols_work;

NEARPTR frame_text_owner(NEARPTR frame);
void frame_margcols_io(NEARPTR frame, int which, int to_work);
void frame_margcols(NEARPTR frame, int to_work);
void rect_inner(const MDLRECT *rect, const MARGCOLS *m, MDLRECT *out);
void frame_inner_rect(NEARPTR frame, MDLRECT *out);
// Column rectangles of count columns (clamped to 1..8); gives the count.
int col_rects(int count, const MDLRECT *frame, const MARGCOLS *m, MDLRECT *out);
int frame_column_rects(NEARPTR frame, MDLRECT out[FRAME_MAX_COLUMNS]);
uint16_t frame_column_width(int32_t free_width, int count);
void margcols_equal_columns(const MDLRECT *frame, int count, MARGCOLS *m);
// The same, under the name the property dialogs call.
void frame_equal_columns(const MDLRECT *frame, int count, MARGCOLS *m);
void frame_recalc_columns(NEARPTR frame);
void margcols_reset(NEARPTR frame, int which);
void frameattr_init_grid(FRAMEATTR *a, uint16_t grid_h, uint16_t grid_v, uint8_t pattern, uint8_t colour);
void frame_init_empty(NEARPTR frame);

// Caption geometry.
NEARPTR frame_caption_of(NEARPTR owner); // the owner's caption frame, 0 when none
// The owner's rectangle and its caption frame's saved y.
void frame_caption_rects(NEARPTR frame, MDLRECT *own, int16_t *caption_saved_y);
// After a move or resize of a frame or its caption: the other one follows
// by the caption's placement (a caption without a size becomes 600 high
// above or below, 2400 wide left or right); both get their columns again.
void frame_geometry_changed(NEARPTR frame, const MDLRECT *a, const MDLRECT *b);
// The frame's rectangle, its caption's (its own when it has none), their union.
void frame_with_caption_rect(NEARPTR frame, MDLRECT *rect, MDLRECT *caption, MDLRECT *uni);
// Moves the frame, its saved y and its caption frame; with recompose both
// are marked for recomposition when they moved.
void frame_offset_by(NEARPTR frame, int16_t dx, int16_t dy, int recompose);
// Moves frame and caption so that their union's bottom-left corner lands on
// (x, y).
void frame_move_to(NEARPTR frame, int16_t x, int16_t y);

// Column areas. A list is a head record followed by the areas.
NEARPTR rect_list_new(void);
NEARPTR rect_list_add(NEARPTR after, uint8_t column, const MDLRECT *r);
void rect_list_remove(NEARPTR list, NEARPTR rec);
void rect_list_free(NEARPTR list); // every record, the head included
void rect_list_cut(NEARPTR list, const MDLRECT *r);
// With after: a new record of rec's column index, holding the rectangle,
// linked after `after`; without after (0): rec itself takes the rectangle.
// Gives the record that holds it (0 when no record was free).
NEARPTR rect_list_put(NEARPTR after, NEARPTR rec, int16_t x, int16_t y, int16_t w, int16_t h);
// The column area a composed line lies in: the first (first set) or the
// last record of the list that is a column (index not 255) and overlaps the
// line's rectangle (page units); 0 when none does. Without a line, the
// record after `list`.
NEARPTR rect_list_find(NEARPTR list, const MDLRECT *line, int first);
void frame_runaround_rect(NEARPTR frame, MDLRECT *out);
// Builds the frame's column areas (into list, or the frame's own list when
// list is 0), cut by the frames lying on it. With a depth (not negative) the
// areas above it stay, those meeting the columns are cut to end at the
// depth, and the new areas start there (a paragraph spanning the columns
// switches the mode part way down). Gives the first area that is a column.
NEARPTR frame_build_columns(NEARPTR frame, NEARPTR list, int16_t depth, int whole);
void frame_free_lines(NEARPTR frame);
void frame_reset_columns(NEARPTR frame);
void frame_mark_recompose(NEARPTR frame);
int frame_anchor_matches(const char *name, NEARPTR frame);
void frame_show_marks_if_empty(NEARPTR frame);

void frame_free_objects(NEARPTR frame);
void frame_free(NEARPTR frame);
// In frame and graphics modes the selected frame (for a page-level drawing
// frame, the current page's page frame); otherwise 0.
NEARPTR frame_current(void);
int frame_hit(int16_t x, int16_t y, NEARPTR frame);
NEARPTR frame_at_point(NEARPTR start, int16_t x, int16_t y, NEARPTR page);
int frame_picture_size(NEARPTR frame);

// Text block copies for duplication: error 2 no handle, 1 not lockable.
MEMHANDLE txt_copy_block(MEMHANDLE after, MEMHANDLE block, uint16_t length, MEMHANDLE *out, int *error);
MEMHANDLE txt_copy_chain(MEMHANDLE block, int *error);
void frame_copy_record(NEARPTR dst, NEARPTR src, int with_drawings);
// Copies a frame; gives the copy, or 0 (alert 23 for repeating and temporary
// frames). The copy is attached to the current page when on_page is set.
NEARPTR frame_duplicate(int on_page, NEARPTR *sel_list, NEARPTR frame);
