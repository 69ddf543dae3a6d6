// The chapter's file list as the model sees it: the 12-byte CHPFILE entries
// (near heap, pool A) with their 108-byte CHPFILEDESC (far heap). Frames
// name an entry; a text entry's descriptor also holds where that file's
// text flow goes on in the next frame that shows it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "shell/lmfar.h"
#include "shell/lmmem.h"

#pragma pack(push, 1)
struct CHPFILE {
    uint16_t next;  // 0: near
    uint16_t prev;  // 2: near
    uint8_t kind;   // 4: CHPK_*
    uint8_t format; // 5: filter format number within the kind
    uint16_t flags; // 6
    uint32_t desc;  // 8: far CHPFILEDESC
};

struct CHPFILEDESC {
    uint16_t first_block; // 0: first text block of the imported text (0: none)
    uint16_t flow_block;  // 2: text: block where the flow goes on
    uint16_t flow_offset; // 4: text: offset in that block
    uint32_t size;        // 6: text: file size at load; pictures: display file size
    uint32_t cached;      // 10: far address of a picture's cached copy
    char path[64];        // 14: drive, directory and name, NUL-terminated
    uint16_t box[4];      // 78: picture box of the converters
    uint16_t reload;      // 86
    uint8_t r88[4];       // 88
    uint16_t pixels[2];   // 92: pixel width and height of a native image
    uint16_t extent[2];   // 96: picture width and height (OLE: extent)
    uint16_t dos_date;    // 100
    uint16_t dos_time;    // 102
    uint8_t flow_para;    // 104: text: lines of the flow's paragraph already set
    uint8_t r105;         // 105
    uint16_t ole;         // 106: OLE object handle (kind 8)
};
#pragma pack(pop)
static_assert(sizeof(CHPFILE) == 12, "CHPFILE is 12 bytes");
static_assert(offsetof(CHPFILE, kind) == 4 && offsetof(CHPFILE, flags) == 6 && offsetof(CHPFILE, desc) == 8,
              "CHPFILE layout");
static_assert(sizeof(CHPFILEDESC) == 108, "CHPFILEDESC is 108 bytes");
static_assert(offsetof(CHPFILEDESC, flow_block) == 2 && offsetof(CHPFILEDESC, flow_offset) == 4,
              "CHPFILEDESC layout");
static_assert(offsetof(CHPFILEDESC, size) == 6 && offsetof(CHPFILEDESC, path) == 14, "CHPFILEDESC layout");
static_assert(offsetof(CHPFILEDESC, pixels) == 92 && offsetof(CHPFILEDESC, dos_date) == 100,
              "CHPFILEDESC layout");
static_assert(offsetof(CHPFILEDESC, flow_para) == 104 && offsetof(CHPFILEDESC, ole) == 106,
              "CHPFILEDESC layout");

// Entry kinds.
enum { CHPK_TEXT = 0, CHPK_LINE_ART = 1, CHPK_IMAGE = 2, CHPK_OLE = 8, CHPK_DCS = 9 };
#define CHP_MAX_FILES 128

extern NEARPTR chp_file_list; // head of the chapter's file list
extern uint16_t chp_file_count;

CHPFILE *chp_file_host(NEARPTR entry);
CHPFILEDESC *chp_file_desc(NEARPTR entry);
// A new entry of the kind and format at the head of the list (its
// descriptor zeroed); 0 when the pool is exhausted or the list is full.
NEARPTR chp_file_new(uint8_t kind, uint8_t format);
// Unlinks the entry and gives it back to its pool (its text stays).
void chp_file_free(NEARPTR entry);
// The text entry a frame shows, 0 when it shows none or a picture.
NEARPTR chp_text_entry(NEARPTR file_entry);

// Entry flags.
#define CHPF_CACHED 0x02    // a picture's display copy is loaded
#define CHPF_IMAGE_DIR 0x40 // line art shown through its image copy

// Forgets what an entry keeps of its last showing: the cached copy's
// address; for entries that are not text also the two words at offsets 0
// and 2; for images, OLE objects, kind-9 entries and line art shown through
// an image copy also the display-file size and the cached flag.
void flow_reset_file(NEARPTR entry);
// flow_reset_file for every entry of the chapter's file list.
void flow_reset_all(void);
// A text block changed length by delta bytes at offset from: every flow
// position kept in that block at or behind from (text entries' flow, frame
// starts and ends, the pages' start, end and footnote carry-over) moves
// with the text, each once; one inside a removed stretch goes to its start.
void flow_shift_positions(MEMHANDLE block, uint16_t from, int32_t delta);
// The text flow of the frame's file goes on where the frame starts: the
// frame's first block, start offset and paragraph byte become the entry's
// flow position. Nothing for a frame that shows no text file.
void frame_note_in_file(NEARPTR frame);

// ---- Chapter settings that the chapter file carries ----
//
// Stores for fields whose meaning other parts of the program own (header
// and footer definitions, footnote settings, numbering strings, the
// chapter counters and the typographic block): the chapter file keeps them
// by position, the owners read and set them here.

#define CHP_HFDEFS 4        // left header, left footer, right header, right footer
#define CHP_HFDEF_BYTES 384 // one definition's text area, six 64-byte pieces
#define CHP_HF_PIECE 64
#define CHP_FOOT_WORDS 5
#define CHP_FOOT_TEXTS 9 // the first of at most 3 characters, the others 4
#define CHP_NUMSTRINGS 10
#define CHP_NUMSTRING_BYTES 48
#define CHP_COUNTERS 4
#define CHP_TYPO_WORDS 12
#define CHP_SPECIAL_FRAMES 9
#define CHP_TYPO_DEFAULT_WORDS 25 // the program's 50-byte typesetting-defaults block

struct CHPCOUNTER {
    uint8_t format; // number style; 128 when unused
    uint16_t value; // start value
};
// The chapter-wide counters: the page counter, the table and the figure
// captions (the fourth is not used). A format with CHP_COUNTER_RESTART makes
// the chapter number from its own start value; without it the numbers run on
// from the chapter before in a publication.
enum { CHP_COUNTER_PAGE = 0, CHP_COUNTER_TABLE = 1, CHP_COUNTER_FIGURE = 2 };
#define CHP_COUNTER_RESTART 0x80

struct CHAPTERSET {
    uint8_t widow, orphan;   // widow and orphan line counts
    uint8_t number_format;   // low nibble style; 0x80 keep the number when a publication renumbers
    uint16_t number_minus_1; // chapter number minus one
    uint16_t hf_present;     // bits 0-3: the header/footer definitions present
    char style_path[64];     // the style sheet, a DOS path
    CHPCOUNTER counters[CHP_COUNTERS];
    uint16_t words[3]; // three chapter words (1000, 0, 0 by default)
    uint8_t hfdef[CHP_HFDEFS][CHP_HFDEF_BYTES];
    uint16_t foot_words[CHP_FOOT_WORDS];
    char foot_texts[CHP_FOOT_TEXTS][5];
    char numstrings[CHP_NUMSTRINGS][CHP_NUMSTRING_BYTES]; // from chapters of old versions
    int numstrings_read;                                  // the chapter brought them
    char typo_token[16];
    uint16_t typo_block[CHP_TYPO_WORDS]; // chapter_typo_block
};

extern CHAPTERSET chapter_set;
// The nine special frames (headers, footers, footnote frame and the rest),
// near FRAMEREC or 0 for an empty slot.
extern NEARPTR special_frames[CHP_SPECIAL_FRAMES];
// The program's typesetting defaults: words 0, 1 and 3 follow the chapter's
// typographic block.
extern uint16_t chapter_typo_defaults[CHP_TYPO_DEFAULT_WORDS];
// Puts the chapter settings back to those of a new chapter.
void chapter_set_defaults(void);

// Appends a new entry at the end of the list (the order of a chapter file);
// 0 when the pool is exhausted or the list is full.
NEARPTR chp_file_append(uint8_t kind, uint8_t format);
// The entry at a 0-based position of the list, 0 when out of range; and
// the position of an entry, -1 when it is not in the list.
NEARPTR chp_file_at(int position);
int chp_file_position(NEARPTR entry);

// Entry flags kept from the chapter file.
#define CHPF_TEXT_CHANGED 0x0001
#define CHPF_MARKER_PARA 0x0004
#define CHPF_RECHECK 0x0010
#define CHPF_CONVERTED 0x0020
#define CHPF_METAFILE_COPY 0x0080 // the turned image copy, or a metafile preview
#define CHPF_OWN_FILE 0x0800      // shown from its own file (DCS, metafile with a trailer)
#define CHPF_KEPT_MASK 0x0710     // the bits a chapter file brings
