// The plug-in interface of LMWIN: what the program calls in the filter
// libraries (*.WLD) and the hyphenation libraries (*.WH1, *.WH2) that it
// loads at run time, and the records it passes them. Plug-ins are ELF
// shared objects found by name; every entry has C linkage and the exact
// name it is looked up by. Records are packed little-endian with
// fixed-width fields; pointers are host pointers valid for the call.
#pragma once

#include <cstddef>
#include <cstdint>

#include "docfiles/fltmaker.h"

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
    char signature[46];  // FLT_MAKER_TEXT in a line-art answer (the authenticity test)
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

// The protocol mark every answer block carries at offset 2.
#define FLT_PROTOCOL_MARK "41"
// A text filter's answer ends with its flags: 27 bytes follow the length
// word. A line-art answer carries the maker's text (FLT_MAKER_TEXT) and the
// default extension too: 78 bytes.
enum { FLTQ_TEXT_LENGTH = 27, FLTQ_LINEART_LENGTH = 78 };
// The answer is long enough to carry the maker's text.
enum { FLTQ_MAKER_END = 29 + 46 - 2 };

typedef const FLTQUERY *(*FLT_QUERY_PROC)(void);
// _VERIFY_LWP: positive when the filter reads the file, 0 when not, -n for
// the program's string resource 11999 + n.
typedef int16_t (*FLT_VERIFY_PROC)(int16_t handle, uint16_t size_low, uint16_t size_high);
typedef uint16_t (*FLT_READ_PROC)(int16_t handle, uint16_t size_low, uint16_t size_high, const char *path);
typedef int16_t (*FLT_WRITE_PROC)(int16_t handle, uint16_t first_text, const char *temp_a, const char *temp_p,
                                  const char *path);

// ---- Text filters: the call-backs the program hands to _INIT_LWP ----
//
// Text travels in nodes: memory handles of the program (16-bit) whose
// blocks hold one paragraph in the program's text stream, ending with code
// 25. Names and tag lines travel in the file (OEM) character set.

// Import. An import runs _DLLLT_ALLOC, _DLLLD_INIT, then per node
// _DLLTN_ALLOC, _DLLGT_TXSGM, _DLLLD_FLAG, and _DLLLD_COMP with
// _DLLLD_SHRIN, or _DLLTN_FREE, and at the end _DLLLD_EXIT.
typedef uint16_t (*FLTCB_LT_ALLOC)(void); // the head of the node list, 0 none
// Keeps the filter's load context (its first word is the import status,
// which the program may set: 2 stop, 3 table failure, 4 too long); answers it.
typedef uint16_t *(*FLTCB_LD_INIT)(uint16_t *context);
typedef uint16_t (*FLTCB_TN_ALLOC)(uint16_t type, uint16_t bytes); // a node, 0 when short of memory
// The node's text: stays valid until the node is handed to _DLLLD_SHRIN
// or _DLLTN_FREE; null for a node that is not the filter's.
typedef uint8_t *(*FLTCB_GT_TXSGM)(uint16_t node);
// Paragraph flags of the node (FLTPF_*); answers what is left of them.
typedef uint16_t (*FLTCB_LD_FLAG)(uint16_t node, uint16_t flags);
typedef void (*FLTCB_TN_FREE)(uint16_t node);
// Gives the node its tag by name (NUL-terminated, at most 63 bytes read).
typedef void (*FLTCB_LD_COMP)(uint16_t node, const char *name);
// Links node (its first `used` bytes) after prev; answers the node when
// linked, prev when refused (the import status then says why).
typedef uint16_t (*FLTCB_LD_SHRIN)(uint16_t prev, uint16_t node, uint16_t used);
// Ends the import: frees the head, answers the first node (0 none).
typedef uint16_t (*FLTCB_LD_EXIT)(uint16_t head);

// Export. _DLLSV_INIT, then from the first node while nodes come:
// _DLLSV_SETUP and, when it answers non-zero, _DLLSV_COMP and _DLLSV_TXSGM;
// the next node is _DLLSV_NEXT's.
typedef int16_t (*FLTCB_SV_INIT)(void);
typedef int16_t (*FLTCB_SV_SETUP)(uint16_t node); // 0: the node is not written
// Writes the node's tag line ("@NAME = ", NUL-terminated) into buffer
// (FLT_TAGLINE_BYTES); answers its length, 0 when it needs none.
typedef int16_t (*FLTCB_SV_COMP)(char *buffer);
// The text to write: one paragraph, its last byte the code 25.
typedef const uint8_t *(*FLTCB_SV_TXSGM)(void);
typedef uint16_t (*FLTCB_SV_NEXT)(void); // 0 after the last

// Shared.
typedef uint16_t (*FLTCB_FMB)(uint16_t font_id); // font slot of an id (255 none)
typedef uint16_t (*FLTCB_FMW)(uint16_t slot);    // font id of a slot
// Formats into out (FLT_SPRINTF_BYTES with its NUL, cut there) the format
// with up to five 16-bit arguments; only the integer conversions d, i, u,
// x, X, o and c (with flags, width and precision) and "%%" are done; any
// other conversion is copied as it stands. Answers the length written.
typedef int16_t (*FLTCB_SPRINTF)(char *out, const char *format, int16_t a1, int16_t a2, int16_t a3,
                                 int16_t a4, int16_t a5);
typedef void (*FLTCB_MODF)(double value, double *integer_part, double *fraction_part);
// A measurement (internal units) as text into out (FLT_MEAS_TEXT_BYTES);
// unit 0 inches, 1 centimetres, 2 picas, 3 points; bit 0 of unit_flags: the
// value is in 1/9600 inch. Answers the end of the text.
typedef char *(*FLTCB_TBO_FPT)(int16_t value, char *out, uint16_t unit_flags, uint16_t unit);
// Parses a measurement (at most FLT_MEAS_TEXT_BYTES - 1 characters read)
// in the default unit unit; stores the value; answers 1 when a number was
// found, 0 otherwise.
typedef int16_t (*FLTCB_TBI_FPT)(const char *text, int16_t *result, uint16_t unit_flags, uint16_t unit);

#define FLT_SPRINTF_BYTES 256
#define FLT_MEAS_TEXT_BYTES 32
#define FLT_TAGLINE_BYTES 64
#define FLT_NODE_BYTES 8000 // the node a filter asks for
#define FLT_NODE_CUT 7990   // a paragraph is cut when its node holds this much
#define FLT_NAME_BYTES 64   // a tag name handed to _DLLLD_COMP, NUL included
#define FLT_MARKER_TEXT "PARAFILTR ON"

// Paragraph flags a filter hands to _DLLLD_FLAG.
enum {
    FLTPF_END = 0x01,      // the document ends with this paragraph
    FLTPF_FOOTREFS = 0x02, // holds footnote references
    FLTPF_ANCHORS = 0x04   // holds frame anchors
};

// Filter options word (argument 19).
enum {
    FLTOPT_MARKER = 0x0001, // the text begins with the marker paragraph
    FLTOPT_QUOTES = 0x8000  // typographic quotes and dashes
};

// Import statuses.
enum {
    FLTST_OK = 0,
    FLTST_NO_SEGMENT = 1, // no text address for a node
    FLTST_NO_MEMORY = 2,  // no list or node, a damaged node, or the user aborted
    FLTST_TABLE = 3,      // a table could not be built
    FLTST_TOO_LONG = 4    // a paragraph longer than its node
};

typedef void (*FLT_INIT_LWP_PROC)(FLTCB_LT_ALLOC lt_alloc, FLTCB_LD_INIT ld_init, FLTCB_TN_ALLOC tn_alloc,
                                  FLTCB_GT_TXSGM gt_txsgm, FLTCB_LD_FLAG ld_flag, FLTCB_TN_FREE tn_free,
                                  FLTCB_LD_COMP ld_comp, FLTCB_LD_SHRIN ld_shrin, FLTCB_LD_EXIT ld_exit,
                                  FLTCB_SV_INIT sv_init, FLTCB_SV_SETUP sv_setup, FLTCB_SV_COMP sv_comp,
                                  FLTCB_SV_TXSGM sv_txsgm, FLTCB_SV_NEXT sv_next, FLTCB_FMB fmb,
                                  FLTCB_FMW fmw, uint8_t *work, uint16_t work_size, uint16_t *options,
                                  uint16_t *status, const char *marker, uint16_t default_tag,
                                  uint16_t *file_error, FLTCB_SPRINTF sprintf_cb, FLTCB_MODF modf_cb,
                                  FLTCB_TBO_FPT tbo_fpt, FLTCB_TBI_FPT tbi_fpt, uint16_t file_options,
                                  void *main_window);

// ---- Line-art filters: the picture record of _CONVERT_LLA ----
//
// The program's file entry cannot be reached from a library, so a line-art
// filter gets this record: the entry's preview bits and a copy of its
// 108-byte descriptor, whose box (four signed 16-bit words, lower-left x
// and y, upper-right x and y) the filter writes at FLT_DESC_BOX.
#pragma pack(push, 1)
struct FLTPICREC {
    uint8_t preview; // FLTPIC_METAFILE, FLTPIC_TIFF
    uint8_t reserved[7];
    uint8_t *desc; // FLT_DESC_BYTES
};
#pragma pack(pop)
static_assert(offsetof(FLTPICREC, desc) == 8, "FLTPICREC layout");
enum { FLTPIC_METAFILE = 0x80, FLTPIC_TIFF = 0x40 };
enum { FLT_DESC_BYTES = 108, FLT_DESC_BOX = 78 };

typedef uint16_t (*FLT_INIT_LLA_PROC)(uint16_t *file_error, void *main_window, void *colour_table,
                                      FLTCB_TBO_FPT table_out, FLTCB_TBI_FPT table_in, uint16_t file_options);
typedef uint32_t (*FLT_CONVERT_LLA_PROC)(const char *path, FLTPICREC *picture);
typedef void (*FLT_INIT_LIM_PROC)(uint16_t *file_error);
typedef int16_t (*FLT_CONVERT_LIM_PROC)(const char *source, FLTPICREC *picture, const char *destination,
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

// The version entry of a filter: its file name with "_GetVersion"
// (EPSMETA_WLD_GETVERSION); sets byte 5 of record to 0 and copies the
// version text with its NUL into text (FLT_VERSION_BYTES).
typedef void (*FLT_VERSION_PROC)(uint8_t *record, char *text);
#define FLT_VERSION_BYTES 64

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
