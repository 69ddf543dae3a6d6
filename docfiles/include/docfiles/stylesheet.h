// Style sheets (.STY): a chapter's paragraph tags, default page frame,
// auto-numbering strings, colour table, width-table path and a few
// chapter-wide settings. Every version the program ever wrote is read;
// the current one (114) is written.
//
// File: the 284-byte settings block, the tag records (4 bytes without
// meaning, then the first bytes of the tag's TAGREC), the ten 48-byte
// numbering strings, then the colour table: a 32-byte bitmap of the used
// colours and their 43-byte records in index order.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dos/dos.h"
#include "render/colour.h"

extern "C" {

#pragma pack(push, 1)
struct STYSETTINGS {
    uint16_t kind;      // 0, 100 or 101 (101 in a new style sheet)
    uint16_t tag_count; // 1-128
    uint16_t check4;    // non-zero
    uint16_t check6;    // non-zero
    char wid_path[64];  // width table, NUL-terminated
    uint8_t held72[4];
    uint16_t frame_rect[4]; // default page frame: x, y (saved top), width, height
    uint8_t frame_kind;
    uint8_t frame_flags;
    uint8_t held86[14];
    uint8_t frame_attr[160]; // the first bytes of the default page frame's attributes
    uint8_t held260[16];
    uint16_t record_size;   // 228
    uint16_t version;       // 114 when written
    uint16_t chapter_flags; // 0x200 (footnotes) cleared when written
    char decimal[2];        // decimal-point character and NUL
};
#pragma pack(pop)
static_assert(sizeof(STYSETTINGS) == 284, "settings block");
static_assert(offsetof(STYSETTINGS, wid_path) == 8 && offsetof(STYSETTINGS, frame_rect) == 76 &&
                  offsetof(STYSETTINGS, frame_kind) == 84 && offsetof(STYSETTINGS, frame_attr) == 100 &&
                  offsetof(STYSETTINGS, record_size) == 276 && offsetof(STYSETTINGS, version) == 278 &&
                  offsetof(STYSETTINGS, decimal) == 282,
              "settings block layout");

#define STY_VERSION 114
#define STY_RECORD 228
#define STY_TAG_BYTES 224 // the stored part of a TAGREC
#define STY_TAG_NAME 150  // offset of the tag name in a TAGREC (record offset 154)
#define STY_MAX_TAGS 128
#define STY_NUMSTRINGS 10
#define STY_NUMSTRING 48
#define STY_FRAME_FIELDS 72 // the default-frame fields run from here to the end of the block

#define MSG_STY_NOT_FOUND 20
#define MSG_STY_BAD 54
#define MSG_STY_OLD 65
#define MSG_STY_FULL 1138
#define MSG_STY_DUP_TAG 1140
#define MSG_STY_KEEP_WIDTHS 1184
#define MSG_STY_KEEP_FRAME 1185
#define MSG_STY_KEEP_NUMBERS 1186
#define MSG_STY_TWICE 1187

// A style sheet in memory. tags[0] is the default tag ("Body Text").
struct STYSHEET {
    STYSETTINGS set;
    uint16_t ntags;
    uint8_t tags[STY_MAX_TAGS][STY_TAG_BYTES];
    char numbering[STY_NUMSTRINGS][STY_NUMSTRING];
    // Sheets before version 112 also bring the chapter's three spacing
    // words and two chapter flags, for the chapter to take over.
    int chapter_upgrade;
    uint16_t chapter_words[3];
    uint16_t chapter_flags_set; // bits 14 and 15
};

extern STYSHEET sty_sheet;           // the loaded style sheet
extern char sty_path[DOS_MAXPATH];   // its file
extern int sty_loaded, sty_readonly; // loaded; its file is read-only
extern uint16_t sty_date, sty_time;  // DOS date and time of its file
extern int sty_merge_mode;           // loading adds to the current tags
// Loads the width table that a style sheet names; 1 on success. By
// default wid_load_default with sty_wid_fallback.
extern int (*sty_width_loader)(const char *path);
extern char sty_wid_fallback[DOS_MAXPATH];

// A new style sheet: one "Body Text" tag, ENVIRON.WID, a letter page.
void sty_defaults(STYSHEET *sheet);

// Reads 16 bytes and accepts a style sheet (kind 0, 100 or 101, 1-128
// tags, words 4 and 6 not 0); else closes the file and shows message 54.
int sty_check_header(int handle);
// Reads an opened style sheet and closes it; -1 only applies the loaded
// settings again. A bad file is refused (message 54) and the loaded style
// sheet stays. 1 on success.
int sty_read(int handle);
int sty_load_merge(int handle); // sty_read in merge mode
// The checked parse behind sty_read: the file's bytes into a style sheet and
// its colour table, brought up to the current version. 0 for a bad file.
int sty_parse(const uint8_t *bytes, size_t size, STYSHEET *sheet, COLORREC *colours, int *changed);
// Writes the loaded style sheet to a file opened by file_open_checked
// (the safe save) and closes it; answers the close result. The tags are
// those of the program's tag list once one is installed (through
// sty_tags_from_list), so every tag change is written.
int sty_write(int handle);
extern int (*sty_tags_from_list)(void);
// Both through the safe save by name.
int sty_save_to(const char *path);
int sty_load_from(const char *path);

// Re-tagging after a new style sheet: the tag of the new sheet that a tag
// named `name` of the old one becomes (added from the default tag when the
// new sheet lacks it; generated tags keep their own). -1 when the list is
// full.
int sty_retag(const char *name);
int sty_find_tag(const char *name);

// TAGREC fields the reader touches (offsets into the stored record).
uint16_t sty_tag_word(const uint8_t *tag, int offset);
void sty_set_tag_word(uint8_t *tag, int offset, uint16_t value);

} // extern "C"
