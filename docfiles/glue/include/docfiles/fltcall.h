// The call-backs that text filters call back into the program through
// (_DLLLT_ALLOC to _DLLTBI_FPT), and the state of the current filter
// conversion they share with the filter shims. Imported nodes become text
// blocks of the paged memory, one paragraph each under its tag; exported
// text is handed out one paragraph at a time.
//
// Everything a filter hands back is checked: a node is only used while it
// is the filter's own (allocated in this import and neither linked nor
// freed), a name is read within FLT_NAME_BYTES, and a node that does not
// step cleanly or is longer than its block is refused, so that an import
// never leaves a half-linked chain behind.
#pragma once

#include <cstdint>

#include "docfiles/plugabi.h"
#include "shell/lmmem.h"

extern "C" {

// The current conversion: what the chapter's file list sets before it
// calls a shim, and what the filter and the call-backs leave there.
struct FLTCURRENT {
    uint8_t kind;          // FLT_KIND_*
    uint8_t format;        // the filter's format number
    char path[64];         // the current file's DOS path
    uint16_t options;      // FLTOPT_*: quotes in, marker in and out
    uint16_t status;       // the import status word (FLTST_*)
    uint16_t file_error;   // the file-error word filters set
    uint16_t file_options; // the program's file options
    uint16_t user_abort;   // set when no filter was found (no message follows)
    uint16_t table_built;  // a table was built during the import
};
extern FLTCURRENT flt_current;

// What the call-backs ask of the rest of the program. Every entry may be
// null; the default is noted beside it.
struct FLTHOST {
    void *ctx;
    // Non-zero when the user asked to stop (default: the window library's
    // abort request).
    int (*abort_check)(void *ctx);
    // The progress panel's third line (default: the window library's panel).
    void (*progress_line)(void *ctx, const char *text);
    // An entity's value file is being loaded (default: no).
    int (*entity_loading)(void *ctx);
};
void flt_set_host(const FLTHOST *host); // null: every default
// Shows text on the progress panel's third line.
void flt_progress_line(const char *text);

// The table conversion of imported marker paragraphs. Until one is
// installed, no tag name is a marker and marker paragraphs stay plain
// paragraphs under their own tags, as a refused table does.
struct FLTTABLES {
    void *ctx;
    // The marker index (0 definition, 1 heading row, 2 body row, 3 end) of
    // a tag name, -1 for an ordinary tag.
    int (*marker_index)(void *ctx, const char *name);
    // A node was tagged with a marker index or, inside a table, as a row
    // (-1); answers the node's type word; may set *status.
    uint16_t (*tag_node)(void *ctx, MEMHANDLE node, int index, uint16_t *status);
    // An ordinary tag was met (a table open then is given up).
    void (*ordinary_tag)(void *ctx, MEMHANDLE node, const char *name);
    // A node was linked after prev; may set *status.
    void (*linked)(void *ctx, MEMHANDLE prev, MEMHANDLE node, uint16_t *status);
    // The import ends (a table still open is given up).
    void (*import_end)(void *ctx);
};
void flt_set_tables(const FLTTABLES *tables); // null: none

// The table conversion of exported text. Until one is installed the blocks
// of a table are exported as plain paragraphs, one a cell.
struct FLTTABLEOUT {
    void *ctx;
    // The export starts (a table still open is closed).
    void (*begin)(void *ctx);
    // The node set up: the block to export in its place when it is a part
    // of a table (a row, the record or the end block), 0 when it is not.
    MEMHANDLE (*setup)(void *ctx, MEMHANDLE node);
    // The tag name of the part set up into name (size bytes): 1 with a tag
    // line, 0 without one.
    int (*tag_name)(void *ctx, MEMHANDLE part, char *name, int size);
    // The text of the part, its 25 included; *len its length.
    const uint8_t *(*text)(void *ctx, MEMHANDLE part, uint16_t *len);
    // Whether the same node is to be set up once more (a row whose marker
    // was just written).
    int (*again)(void *ctx);
};
void flt_set_table_export(const FLTTABLEOUT *out); // null: none

// The 20 call-backs (their contracts are those of plugabi.h).
uint16_t flt_cb_lt_alloc(void) __asm__("_DLLLT_ALLOC");
uint16_t *flt_cb_ld_init(uint16_t *context) __asm__("_DLLLD_INIT");
uint16_t flt_cb_tn_alloc(uint16_t type, uint16_t bytes) __asm__("_DLLTN_ALLOC");
uint8_t *flt_cb_gt_txsgm(uint16_t node) __asm__("_DLLGT_TXSGM");
uint16_t flt_cb_ld_flag(uint16_t node, uint16_t flags) __asm__("_DLLLD_FLAG");
void flt_cb_tn_free(uint16_t node) __asm__("_DLLTN_FREE");
void flt_cb_ld_comp(uint16_t node, const char *name) __asm__("_DLLLD_COMP");
uint16_t flt_cb_ld_shrin(uint16_t prev, uint16_t node, uint16_t used) __asm__("_DLLLD_SHRIN");
uint16_t flt_cb_ld_exit(uint16_t head) __asm__("_DLLLD_EXIT");
int16_t flt_cb_sv_init(void) __asm__("_DLLSV_INIT");
int16_t flt_cb_sv_setup(uint16_t node) __asm__("_DLLSV_SETUP");
int16_t flt_cb_sv_comp(char *buffer) __asm__("_DLLSV_COMP");
const uint8_t *flt_cb_sv_txsgm(void) __asm__("_DLLSV_TXSGM");
uint16_t flt_cb_sv_next(void) __asm__("_DLLSV_NEXT");
uint16_t flt_cb_fmb(uint16_t font_id) __asm__("_DLLFMB");
uint16_t flt_cb_fmw(uint16_t slot) __asm__("_DLLFMW");
int16_t flt_cb_sprintf(char *out, const char *format, int16_t a1, int16_t a2, int16_t a3, int16_t a4,
                       int16_t a5) __asm__("_DLLSPRINTF");
void flt_cb_modf(double value, double *integer_part, double *fraction_part) __asm__("_DLLMODF");
char *flt_cb_tbo_fpt(int16_t value, char *out, uint16_t unit_flags, uint16_t unit) __asm__("_DLLTBO_FPT");
int16_t flt_cb_tbi_fpt(const char *text, int16_t *result, uint16_t unit_flags,
                       uint16_t unit) __asm__("_DLLTBI_FPT");

// Starts an export from the first node (the write shim does this before
// the filter's first _DLLSV_SETUP).
void flt_export_begin(MEMHANDLE first);
// Forgets an import's and an export's state (nodes still the filter's are
// freed). Called after each work entry.
void flt_callbacks_reset(void);

} // extern "C"
