// The filter shims: one call per role, through which the chapter's file
// list converts its texts and pictures with the filter libraries of the
// program directory, and the import block that a text import runs in.
// Each shim finds the filter of the current kind and format, loads its
// library, runs one work entry and frees the library again. What they
// read and leave besides their arguments (the current file's path, the
// options, the import status, the file-error word) is flt_current
// (docfiles/fltcall.h).
#pragma once

#include <cstdint>

#include "docfiles/fltreg.h"
#include "win/types.h"

extern "C" {

// The current kind and format that the next shim call converts
// (FLT_KIND_* and the filter's format number).
void flt_set_current(uint8_t kind, uint8_t format);
// The current file's DOS path (handed to the filter; shown on the
// progress panel while it reads).
void flt_set_current_path(const char *path);

// Finds the filter of the current kind and format and builds its
// library's full path in the program directory (the directory flt_scan
// registered from). Null when there is none; then the import's user-abort
// flag is set, so that no failure message follows.
const FLTREC *flt_locate(void);
// The library path found by the last flt_locate.
const char *flt_library(void);

// Asks the text filter whether the open file (a DOS handle) is of its
// format: > 0 accepts it, 0 when refused or no filter is found, < 0 a
// filter's own refusal code.
int16_t flt_shim_verify(int16_t handle, uint16_t size_low, uint16_t size_high);
// Reads the open file into text blocks: the handle of the first block,
// 0 on failure. Follows a verify call of the same file and uses the
// library it found.
uint16_t flt_shim_read(int16_t handle, uint16_t size_low, uint16_t size_high);
// Writes the text that starts at the block `text` to the open file;
// temp_a and temp_p are the filter's two scratch names. Non-zero on success.
int16_t flt_shim_write(int16_t handle, uint16_t text, const char *temp_a, const char *temp_p);
// Converts the line-art picture at path (a DOS path in the program's set)
// for the file entry `entry` (a CHPFILE): the filter writes the box into
// the entry's descriptor and may set its flags 0x80 (metafile preview) or
// 0x40 (TIFF preview). Answers the filter's result (the file's length for
// EPS), 0 on failure; a result above 0x7FFF is given as 0x7FFF.
int16_t flt_shim_lineart(const char *path, void *entry);
// Converts the image at source into the native image file dest for the
// file entry `entry` (a CHPFILE).
int16_t flt_shim_image(const char *source, void *entry, const char *dest);

// The 32-bit result of the last line-art conversion.
uint32_t flt_lineart_result(void);

// The per-call binding of a text filter: the library's four entries.
struct FLTTEXTLIB {
    HINSTANCE module;
    FLT_READ_PROC read;
    FLT_VERIFY_PROC verify;
    FLT_INIT_LWP_PROC init;
    FLT_WRITE_PROC write;
};
// Loads the library at path and finds its entries: 1, or 0 when it cannot
// be loaded or lacks _INIT_LWP.
int16_t flt_text_bind(const char *path, FLTTEXTLIB *lib);
// Hands the call-backs and the program's words to _INIT_LWP.
void flt_text_init(const FLTTEXTLIB *lib);
int16_t flt_text_verify(const char *path, int16_t handle, uint16_t size_low, uint16_t size_high);
uint16_t flt_text_read(const char *path, int16_t handle, uint16_t size_low, uint16_t size_high);
int16_t flt_text_write(const char *path, int16_t handle, uint16_t text, const char *temp_a,
                       const char *temp_p);
uint32_t flt_lineart_convert(const char *library, const char *path, void *entry);
int16_t flt_image_convert(const char *library, const char *source, void *entry, const char *dest);
// Frees the call-backs' procedure instances (at exit).
void flt_free_callbacks(void);
// Calls a far procedure with two 16-bit arguments; its result (0 for none).
int16_t far_invoke2(FARPROC proc, int16_t a, int16_t b);

// The import block a text import runs in: taken before a filter reads,
// stepped for every node the filter hands back, released afterwards.
// txt_import_begin answers 0 when the block cannot be had.
int16_t txt_import_begin(void);
// Each node linked: hyphenated, and every 16th node the progress panel's
// third line changes between message 1086 and the file's name.
void txt_import_step(uint16_t node);
void txt_import_end(void);
// The block itself (FLT_NODE_BYTES), null while it is not taken.
uint8_t *txt_import_block(void);

} // extern "C"
