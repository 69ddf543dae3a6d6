// The two binary companions of a chapter file, named like it: the graphics
// file (.LGR), the graphics-object stores of its frames, and the chapter
// information file (.CIF), date stamps and the chosen separations. Both
// carry the letters "LJ" in their header.
//
// .LGR: version word 102, "LJ", then for each frame with graphics objects
// in frame order (the special frames, then page by page the base frame when
// it is not the one written just before, and the page's frames) a 16-bit
// byte count and the store as it lies in memory.
//
// .CIF: a 32-bit offset of the first chained record, 102, "LJ", four stamps
// (DOS time and date: created, printed, copied, a fourth) and zeros up to
// byte 128; then chained records, each with an 8-byte link (offset of the
// next, two key words). A file whose first link has a non-zero second word
// keeps its link offsets with their words exchanged. The separation record
// (keys 21334, 21315) holds up to 256 words, each a colour-table index or
// the complement of a process plate.
#pragma once

#include <cstdint>

#include "shell/lmfar.h"

extern "C" {

#define LGR_VERSION 102
#define CIF_VERSION 102
#define CIF_HEADER 128
#define CIF_SEP_KEY1 21334
#define CIF_SEP_KEY2 21315
#define CIF_MAX_SEPS 256
#define CIF_MAX_RECORDS 1024 // a longer chain is taken as damaged

// Stamp slots.
enum { CIF_CREATED = 8, CIF_PRINTED = 12, CIF_COPIED = 16, CIF_FOURTH = 20 };

// The chapter's separation list.
extern int16_t cif_seps[CIF_MAX_SEPS];
extern int cif_sep_count;

// The companion name of a chapter path: its extension replaced (".LGR").
// 0 when it does not fit.
int chp_companion_name(const char *chapter, const char *ext, char *out, int size);

// Calls back for every frame of the chapter in file order: the special
// frames, then on each page the base frame (not when it is the one met just
// before) and the page's own frames.
void chp_for_each_frame(void (*fn)(NEARPTR frame, void *ctx), void *ctx);

// Reads or writes the graphics file of the chapter at path. Reading drops a
// damaged store (its frame loses its graphics bit, the chapter is marked
// changed) and answers 1 when the file was read (0 when missing or not a
// graphics file: no frame then has objects); writing answers the safe
// save's result.
int lgr_codec(const char *chapter_path, int reading);
// Whether a store of n bytes is sound: every object within the block, of a
// kind 129-133, the chain without a loop. Gives the number of objects, -1
// when damaged.
int lgr_check_store(const uint8_t *store, uint32_t n);

// Writes the current date and time into a stamp slot of the information
// file of the chapter at path, making the file when needed (a new file gets
// the created and copied stamps too; an existing one never its created
// stamp). 1 on success.
int cif_record(const char *chapter_path, int slot);
// The separation list from the chapter's information file (empty when the
// file or its record is missing, or the file is damaged).
void cif_read_all(const char *chapter_path);
// Rewrites the information file with the current separation list through
// the safe save. 1 on success.
int cif_write_all(const char *chapter_path);
// The same over bytes in memory: parse (1 when sound) and rebuild.
int cif_parse(const uint8_t *bytes, uint32_t n);
uint32_t dword_swap(uint32_t v);

} // extern "C"
