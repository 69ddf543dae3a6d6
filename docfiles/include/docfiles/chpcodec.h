// The chapter file (.CHP): the structure of one chapter as text lines of
// hexadecimal fields. One set of record routines serves both directions: a
// direction flag says whether a routine formats the model's fields or parses
// them back, so each field is named once and in one order.
//
// The lines, in order: "#D" (version, chapter flags, file and page counts,
// widow/orphan counts, chapter number, header/footer word, style-sheet path
// at column 42) with its continuation line; one line per file of the
// chapter (kind letter, format, path at column 6, flags and extent); the
// header/footer texts ("#LH", "#LF", "#RH", "#RF", six lines each); the
// footnote settings ("#FN", "#FT"); the nine special frames ("#RT" for an
// empty slot); the pages ("#P") each with its base frame and its frames
// ("#B" + kind letter and continuation lines); "#C", the typographic block;
// the end byte 0x1A. Every version from 100 is read; 0x1004 is written.
#pragma once

#include <cstddef>
#include <cstdint>

#include "shell/lmfar.h"

extern "C" {

#define CHP_VERSION 0x1004
#define CHP_WINDOW 4192    // bytes of one window of the file
#define CHP_LINE_ROOM 1024 // room kept past the window so no line is cut
#define CHP_MAX_PATH 64    // a path field, its NUL included

#define MSG_CHP_DAMAGED 158 // the chapter file is damaged and was not loaded

// The transfers of one pass. read_at answers the bytes read (0 at the end,
// negative on error); write_at answers non-zero when all was written.
struct CHPIO {
    void *ctx;
    long (*read_at)(void *ctx, uint32_t position, uint8_t *buffer, uint32_t count);
    int (*write_at)(void *ctx, uint32_t position, const uint8_t *buffer, uint32_t count);
};

// Reads (reading set) or writes one pass over an open DOS file. Reading
// replaces the chapter's pages, frames, special frames, file list and
// settings; a damaged file (ending before its counts, a line longer than
// the window) loads nothing and answers 0. Writing goes through the checked
// transfers of the safe save, which decide the save's success; it answers 1.
int chp_codec(int handle, int reading);
// The same over any transfers (memory for the fuzz target, fault tests).
int chp_codec_io(const CHPIO *io, int reading);
// The version of the file read last.
extern uint16_t chp_codec_version;
// Set by reading when a conversion changed the chapter (it must be saved).
extern int chp_codec_changed;
// Set by a read that stopped because memory ran out (nothing is loaded).
extern int chp_codec_no_memory;

// Kind letters of files and frames: "TGISQCE", none, "OZ"; an unknown letter
// gives kind 6 (empty).
char chp_kind_letter(int kind);
int chp_kind_from_letter(char letter);

// Frees every page, frame, special frame and file entry of the chapter and
// puts its settings back to those of a new chapter.
void chp_model_clear(void);
// Two base frames are written once when their rectangle, their attributes
// (all but the column-area count at byte 2) and their drawing store agree.
int chp_frame_equal(NEARPTR a, NEARPTR b);

} // extern "C"
