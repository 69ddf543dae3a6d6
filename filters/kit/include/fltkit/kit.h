// The filter kit: what every filter library of the program is built on.
// File services over the DOS layer with the uniform error returns the
// filters expect (a refused call answers 0, never a DOS handle 0), memory
// wrappers that never ask for less than one byte, the answer block helper,
// the version entry and the Windows exit procedure. Each library links its
// own copy, so its flags start afresh with every load.
#pragma once

#include <cstddef>
#include <cstdint>

#include "docfiles/plugabi.h"

// Entries a filter exports to the program carry this mark; everything else
// of a library stays inside it.
#define FLT_EXPORT extern "C" __attribute__((visibility("default")))

extern "C" {

// The kit's state in the library: both flags are 0 at load.
struct FLTKIT {
    uint16_t error;       // 1 when the last DOS call failed, else 0
    uint16_t write_error; // 1 once a write wrote fewer bytes than asked
    void *dta;            // the transfer buffer of the directory search
};
extern FLTKIT flt_kit;

// ---- DOS file services ----

// Access modes of flt_open: 0 read, 1 write, 2 both. Handles are never 0.
int16_t flt_open(const char *path, int16_t mode);     // the handle; 0 when refused
int16_t flt_close(int16_t handle);                    // 1 closed; 0 refused
int16_t flt_create(const char *path, int16_t attrib); // created or emptied; 0 when refused
void flt_delete(const char *path);
uint16_t flt_read(int16_t handle, uint16_t count, void *buffer); // bytes read; 0 when refused
// Bytes written; a result short of count (also a refusal) sets write_error.
uint16_t flt_write(int16_t handle, uint16_t count, const void *buffer);
// Method 0 from the start, 1 from the position, 2 from the end; answers the
// new position, -1 when refused.
int32_t flt_seek(int16_t handle, int16_t method, int32_t offset);
// Operation 0 gets, 1 sets the attributes; answers the attributes after the
// call (0 when refused).
uint16_t flt_attrib(const char *path, int16_t operation, uint16_t attributes);
uint16_t flt_get_date(int16_t handle); // DOS date word, 0 when refused
uint16_t flt_get_time(int16_t handle); // DOS time word, 0 when refused
void flt_set_time(int16_t handle, uint16_t time, uint16_t date);
int16_t flt_cur_drive(void); // 0 for A:

// The directory search writes each entry found into the transfer buffer
// set last, in the DOS layout (FLT_DTA_BYTES: attributes at 21, time at
// 22, date at 24, size at 26, name at 30).
#define FLT_DTA_BYTES 43
int16_t flt_set_dta(void *buffer);                           // 1
int16_t flt_find_first(const char *pattern, int16_t attrib); // 1 found; 0 none
int16_t flt_find_next(void);                                 // 1 found; 0 none
int16_t flt_mkdir(const char *path);                         // 1 made; 0 refused
// Free bytes of a drive (0 current, 1 A:, ...), at most 0x7FFFFFFF; -1 for
// a drive that does not exist.
int32_t flt_disk_free(int16_t drive);

// ---- Paths ----

void flt_strcpy(const char *from, char *to);
// Copies from into to (to_size bytes; nothing is copied when both are the
// same text) and puts ext (with its own ".") in place of the name's
// extension: the last "." after the last ":" or "\", else the end. The
// result stays inside to: an extension that does not fit is cut. Answers
// where the extension now begins.
char *flt_change_ext(const char *from, char *to, size_t to_size, const char *ext);

// ---- Memory (a size of 0 asks for 1 byte) ----

uint16_t flt_local_alloc(uint32_t size); // a handle, 0 when refused
uint16_t flt_local_realloc(uint16_t handle, uint32_t size);
void flt_local_free(uint16_t handle);
void *flt_local_lock(uint16_t handle); // the block of a handle; null for none
void *flt_global_alloc(uint32_t size); // zero-filled; null when refused
// Grows with zeros or shrinks; the block may move; null when refused (the
// old block then stays).
void *flt_global_realloc(void *block, uint32_t size);
void flt_global_free(void *block);

// ---- Answer block and version ----

// An answer block: a text filter's (FLTQ_TEXT_LENGTH) or, for the other
// kinds, a long one with the maker's text and five zero bytes of extension.
FLTQUERY flt_make_answer(uint8_t kind, uint8_t format, const char *pattern, const char *type_name);
// The version entry's work: byte 5 of record becomes 0, the text (with
// its NUL, cut to FLT_VERSION_BYTES) goes into out.
void flt_version(const char *version, uint8_t *record, char *out);

} // extern "C"
