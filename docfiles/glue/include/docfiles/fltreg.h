// The filter registry: at start-up every filter library (*.WLD) of the
// program directory is asked what it converts, and one FLTREC is kept per
// accepted library, sorted by its type name. The load and file-type
// dialogs list them, and each conversion finds its library through them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "docfiles/plugabi.h"

extern "C" {

// One registered filter, 47 bytes. The links are record numbers of the
// registry (1..FLT_MAX_FILTERS, 0 none); `previous` is 0 for the first.
#pragma pack(push, 1)
struct FLTREC {
    uint16_t next;
    uint16_t previous;
    uint8_t kind;        // FLT_KIND_TEXT, FLT_KIND_LINEART, FLT_KIND_IMAGE
    uint8_t format;      // with the kind it names the filter
    char pattern[6];     // "*.DOC", NUL-terminated
    char type_name[16];  // shown to the user; the sort key
    uint8_t flags;       // FLTQ_*
    char library[13];    // 8.3 file name of the library
    char default_ext[5]; // ".TBL"; empty without FLTQ_DEFAULT_EXT
};
#pragma pack(pop)
static_assert(sizeof(FLTREC) == 47, "FLTREC is 47 bytes");
static_assert(offsetof(FLTREC, kind) == 4 && offsetof(FLTREC, pattern) == 6, "FLTREC layout");
static_assert(offsetof(FLTREC, type_name) == 12 && offsetof(FLTREC, flags) == 28, "FLTREC layout");
static_assert(offsetof(FLTREC, library) == 29 && offsetof(FLTREC, default_ext) == 42, "FLTREC layout");

// Capacity: 34 filters in all, of them at most 24 text, 12 line-art and 7
// image filters.
enum { FLT_MAX_FILTERS = 34, FLT_MAX_TEXT = 24, FLT_MAX_LINEART = 12, FLT_MAX_IMAGE = 7 };
enum { FLT_ANSWER_BYTES = 512 };

// Builds the registry from the *.WLD files of the program directory (a DOS
// path: "C:\" or "C:\MIRVO"). Each library is loaded by its full path in
// that directory only, asked once and freed again. An answer is registered
// when it carries the protocol mark FLT_PROTOCOL_MARK and, when it is long
// enough to hold one (a line-art answer), the maker's text maker_text; one
// of a kind that is unknown or full is not. A library that cannot be
// loaded is passed over. Answers the number of filters registered.
int16_t flt_scan(const char *program_dir, const char *maker_text);
// Empties the registry.
void flt_reset(void);
// The program directory of the last scan ("" before one).
const char *flt_program_dir(void);

// Loads the library at path (a full path), asks it for its answer block
// and copies the bytes that follow the length word (at most
// FLT_ANSWER_BYTES) into answer, frees it again. 1 when the library could
// be loaded and asked (a library without the entry answers an empty
// block), 0 when it could not be loaded.
int16_t flt_query(const char *path, uint8_t *answer);

// The registered filters in their order: the first, the one after rec
// (null at the end), their count.
const FLTREC *flt_first(void);
const FLTREC *flt_next(const FLTREC *rec);
int16_t flt_count(void);
// The filter of a kind and format. For the built-in formats (line art 0,
// image 0) a record with that kind and format and zero flags; null when
// there is none.
const FLTREC *flt_find(uint8_t kind, uint8_t format);
// The full path of the filter's library in the program directory; 0 when
// it does not fit.
int flt_library_path(const FLTREC *rec, const char *program_dir, char *out, size_t size);

} // extern "C"
