// The plug-in interface of LMWIN: what the program calls in the filter
// libraries (*.WLD) and the hyphenation libraries (*.WH1, *.WH2) that it
// loads at run time, and the records it passes them. Plug-ins are ELF
// shared objects found by name; every entry has C linkage and the exact
// name it is looked up by. Records are packed little-endian with
// fixed-width fields; pointers are host pointers valid for the call.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

// ---- Filter libraries ----

// The answer block of _LM_QUERRY_DLL (the fields the program reads).
#pragma pack(push, 1)
struct FLTQUERY {
    uint16_t length;     // bytes that follow
    char version[2];     // version mark
    uint8_t kind;        // 0 text, 1 line art, 2 image
    uint8_t format;      // format number
    char pattern[6];     // file pattern, NUL-terminated ("*.DOC")
    char type_name[16];  // type name, NUL-terminated ("MultiMate")
    uint8_t flags;       // FLTQ_*
    char signature[46];  // begins with FLT_MAKER_TEXT (the authenticity test)
    char default_ext[5]; // with FLTQ_DEFAULT_EXT
};
#pragma pack(pop)
static_assert(offsetof(FLTQUERY, kind) == 4 && offsetof(FLTQUERY, pattern) == 6, "FLTQUERY layout");
static_assert(offsetof(FLTQUERY, type_name) == 12 && offsetof(FLTQUERY, flags) == 28, "FLTQUERY layout");
static_assert(offsetof(FLTQUERY, signature) == 29 && offsetof(FLTQUERY, default_ext) == 75,
              "FLTQUERY layout");
static_assert(sizeof(FLTQUERY) == 80, "FLTQUERY is 80 bytes");

enum {
    FLTQ_DEFAULT_EXT = 0x02,  // a default extension follows at 75
    FLTQ_PRELOAD_HOOK = 0x04, // run the pre-load hook
    FLTQ_FREE_DIALOGS = 0x08  // free dialog resources while converting
};

enum { FLT_KIND_TEXT = 0, FLT_KIND_LINEART = 1, FLT_KIND_IMAGE = 2 };

// The maker's text that the signature of every answer block begins with;
// the program holds it as a string resource and registers only libraries
// whose answer carries it.
#define FLT_MAKER_TEXT "Mirvo Graphics"

typedef const FLTQUERY *(*FLT_QUERY_PROC)(void);
// _VERIFY_LWP: positive when the filter reads the file, 0 when not, -n for
// the program's string resource 11999 + n.
typedef int16_t (*FLT_VERIFY_PROC)(int16_t handle, uint16_t size_low, uint16_t size_high);
typedef uint16_t (*FLT_READ_PROC)(int16_t handle, uint16_t size_low, uint16_t size_high, const char *path);
typedef int16_t (*FLT_WRITE_PROC)(int16_t handle, uint16_t first_text, const char *temp_a, const char *temp_p,
                                  const char *path);
typedef uint16_t (*FLT_INIT_LLA_PROC)(uint16_t *file_error, void *main_window, void *colour_table,
                                      void *table_out, void *table_in, uint16_t file_options);
typedef uint32_t (*FLT_CONVERT_LLA_PROC)(const char *path, void *file_entry);
typedef void (*FLT_INIT_LIM_PROC)(uint16_t *file_error);
typedef int16_t (*FLT_CONVERT_LIM_PROC)(const char *source, void *file_entry, const char *destination,
                                        uint32_t device_size);

#define FLT_ENTRY_QUERY "_LM_QUERRY_DLL"
#define FLT_ENTRY_INIT_LWP "_INIT_LWP"
#define FLT_ENTRY_READ_LWP "_READ_LWP"
#define FLT_ENTRY_VERIFY_LWP "_VERIFY_LWP"
#define FLT_ENTRY_WRITE_LWP "_WRITE_LWP"
#define FLT_ENTRY_INIT_LLA "_INIT_LLA"
#define FLT_ENTRY_CONVERT_LLA "_CONVERT_LLA"
#define FLT_ENTRY_INIT_LIM "_INIT_LIM"
#define FLT_ENTRY_CONVERT_LIM "_CONVERT_LIM"

// ---- Hyphenation libraries ----

// Codes of _HYPH_FUNC.
enum {
    HYPH_CODE_WORD = 0,      // hyphenate the word of a HYPHWORD record
    HYPH_CODE_LANGUAGE = 1,  // the library's language number plus one
    HYPH_CODE_CAPABILITY = 2 // a capability value (0: the pass runs in mode 6)
};

// The record of code 0. word is zero-terminated in the program's character
// set; the library writes the same letters into result (result_size bytes,
// terminator included) with the automatic hyphen code HYPH_MARK at every
// break and answers non-zero when it found one.
#pragma pack(push, 1)
struct HYPHWORD {
    uint16_t context;     // the caller's context word
    uint16_t result_size; // bytes of result
    const uint8_t *word;
    uint8_t *result;
};
#pragma pack(pop)
static_assert(offsetof(HYPHWORD, word) == 4, "HYPHWORD layout");

#define HYPH_MARK 23          // the plain automatic discretionary hyphen
#define HYPH_ANSWER_BYTES 128 // the answer buffer of _HYPH_QRY

// _HYPH_QRY: fills the answer buffer (HYPH_ANSWER_BYTES, cleared to an
// empty string first) and answers a 16-bit result; called once after
// loading, with the library's directory as the current directory.
typedef int16_t (*HYPH_QRY_PROC)(char *answer);
typedef int16_t (*HYPH_FUNC_PROC)(int16_t code, void *data);
typedef void (*HYPH_TERM_PROC)(void);

#define HYPH_ENTRY_QRY "_HYPH_QRY"
#define HYPH_ENTRY_FUNC "_HYPH_FUNC"
#define HYPH_ENTRY_TERM "_HYPH_TERM"

} // extern "C"
