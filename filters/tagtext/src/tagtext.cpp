// TAGTEXT.WLD, the text filter for tagged text ("*.TXT"): paragraphs with
// tag lines and angle-bracket codes, read into the program's text nodes
// through its call-backs and written back from them.
#include <cstring>

#include "fltkit/kit.h"
#include "tagtext/tagtext.h"

namespace {

// Sets up state when the program calls tt_init, then converts one file per call: tt_read turns
// tagged text into a chain of text nodes, and tt_write turns such a chain back into text. Parsing
// and formatting live in the reader and writer; the code here moves nodes between them and the
// program's call-backs and carries status, options and error words across. tt_init must run first,
// because the other two work from the pointers it leaves in g_tt. One static reader, writer and
// context serve every call, so conversions cannot overlap.
const FLTQUERY g_answer = flt_make_answer(FLT_KIND_TEXT, 0, "*.TXT", "Tagged Text");
const char g_version[] = "TAGTEXT.WLD\t12/27/26 09:00 1.0";

// What _INIT_LWP hands over, kept for the work entry that follows.
struct TTSTATE {
    FLTCB_LT_ALLOC lt_alloc;
    FLTCB_LD_INIT ld_init;
    FLTCB_TN_ALLOC tn_alloc;
    FLTCB_GT_TXSGM gt_txsgm;
    FLTCB_LD_FLAG ld_flag;
    FLTCB_TN_FREE tn_free;
    FLTCB_LD_COMP ld_comp;
    FLTCB_LD_SHRIN ld_shrin;
    FLTCB_LD_EXIT ld_exit;
    FLTCB_SV_INIT sv_init;
    FLTCB_SV_SETUP sv_setup;
    FLTCB_SV_COMP sv_comp;
    FLTCB_SV_TXSGM sv_txsgm;
    FLTCB_SV_NEXT sv_next;
    FLTCB_FMB fmb;
    FLTCB_FMW fmw;
    // Points at the program's own word, as status and file_error do. It is read afresh by each
    // tt_read or tt_write, so changes made after tt_init count; null means no options.
    uint16_t *options;
    uint16_t *status;
    char marker[FLT_NAME_BYTES];
    uint16_t default_tag;
    uint16_t *file_error;
};
TTSTATE g_tt;

// The import context whose address the program keeps: the status first.
struct LOADCTX {
    uint16_t status;
    uint16_t end_flags;
    uint16_t length;
};
LOADCTX g_ctx;

TTREADER g_reader;
TTWRITER g_writer;

uint16_t file_read(void *ctx, uint16_t count, uint8_t *buffer) {
    return flt_read(*static_cast<int16_t *>(ctx), count, buffer);
}

uint16_t file_write(void *ctx, uint16_t count, const uint8_t *bytes) {
    return flt_write(*static_cast<int16_t *>(ctx), count, bytes);
}

// Loads the program's error word into the kit before any file work; give_write_error copies it
// back, so each exit after this call needs that counterpart.
void take_write_error(void) {
    flt_kit.write_error = g_tt.file_error ? *g_tt.file_error : 0;
}

void give_write_error(void) {
    if (g_tt.file_error)
        *g_tt.file_error = flt_kit.write_error;
}

} // namespace

// The asm label fixes the symbol name, so the C++ name may change but the label may not. It has to
// stand on a declaration ahead of the definition.
FLT_EXPORT const FLTQUERY *tt_query(void) __asm__("_LM_QUERRY_DLL");
const FLTQUERY *tt_query(void) {
    return &g_answer;
}

FLT_EXPORT void tt_version(uint8_t *record, char *text) __asm__("TAGTEXT_WLD_GETVERSION");
void tt_version(uint8_t *record, char *text) {
    flt_version(g_version, record, text);
}

FLT_EXPORT void tt_init(FLTCB_LT_ALLOC lt_alloc, FLTCB_LD_INIT ld_init, FLTCB_TN_ALLOC tn_alloc,
                        FLTCB_GT_TXSGM gt_txsgm, FLTCB_LD_FLAG ld_flag, FLTCB_TN_FREE tn_free,
                        FLTCB_LD_COMP ld_comp, FLTCB_LD_SHRIN ld_shrin, FLTCB_LD_EXIT ld_exit,
                        FLTCB_SV_INIT sv_init, FLTCB_SV_SETUP sv_setup, FLTCB_SV_COMP sv_comp,
                        FLTCB_SV_TXSGM sv_txsgm, FLTCB_SV_NEXT sv_next, FLTCB_FMB fmb, FLTCB_FMW fmw,
                        uint8_t *work, uint16_t work_size, uint16_t *options, uint16_t *status,
                        const char *marker, uint16_t default_tag, uint16_t *file_error,
                        FLTCB_SPRINTF sprintf_cb, FLTCB_MODF modf_cb, FLTCB_TBO_FPT tbo_fpt,
                        FLTCB_TBI_FPT tbi_fpt, uint16_t file_options, void *main_window) __asm__("_INIT_LWP");
void tt_init(FLTCB_LT_ALLOC lt_alloc, FLTCB_LD_INIT ld_init, FLTCB_TN_ALLOC tn_alloc, FLTCB_GT_TXSGM gt_txsgm,
             FLTCB_LD_FLAG ld_flag, FLTCB_TN_FREE tn_free, FLTCB_LD_COMP ld_comp, FLTCB_LD_SHRIN ld_shrin,
             FLTCB_LD_EXIT ld_exit, FLTCB_SV_INIT sv_init, FLTCB_SV_SETUP sv_setup, FLTCB_SV_COMP sv_comp,
             FLTCB_SV_TXSGM sv_txsgm, FLTCB_SV_NEXT sv_next, FLTCB_FMB fmb, FLTCB_FMW fmw, uint8_t *,
             uint16_t, uint16_t *options, uint16_t *status, const char *marker, uint16_t default_tag,
             uint16_t *file_error, FLTCB_SPRINTF, FLTCB_MODF, FLTCB_TBO_FPT, FLTCB_TBI_FPT, uint16_t,
             void *) {
    // Values go in by position, so their order must match the fields of TTSTATE. The whole state
    // is replaced, which empties the marker; a null marker therefore leaves none, and no tag line
    // can match it.
    g_tt = TTSTATE{lt_alloc, ld_init, tn_alloc, gt_txsgm, ld_flag, tn_free,     ld_comp,
                   ld_shrin, ld_exit, sv_init,  sv_setup, sv_comp, sv_txsgm,    sv_next,
                   fmb,      fmw,     options,  status,   {0},     default_tag, file_error};
    if (marker)
        strncpy(g_tt.marker, marker, sizeof g_tt.marker - 1);
}

// Tagged text holds no NUL in its first 512 bytes.
FLT_EXPORT int16_t tt_verify(int16_t handle, uint16_t size_low, uint16_t size_high) __asm__("_VERIFY_LWP");
int16_t tt_verify(int16_t handle, uint16_t, uint16_t) {
    uint8_t block[512];
    uint16_t n = flt_read(handle, sizeof block, block);
    // Rewinds so that the next user of the handle starts at the first byte. An empty file is
    // refused, since n is then 0.
    flt_seek(handle, 0, 0);
    return n > 0 && memchr(block, 0, n) == nullptr ? 1 : 0;
}

FLT_EXPORT uint16_t tt_read(int16_t handle, uint16_t size_low, uint16_t size_high,
                            const char *path) __asm__("_READ_LWP");
uint16_t tt_read(int16_t handle, uint16_t, uint16_t, const char *) {
    take_write_error();
    uint16_t options = g_tt.options ? *g_tt.options : 0;
    // The marker bit is cleared in the local copy so that it ends up set only if this file has a
    // marker paragraph.
    options = static_cast<uint16_t>(options & ~FLTOPT_MARKER);
    TTSOURCE src{&handle, file_read};
    int utf8 = tt_source_is_utf8(&src);
    // The UTF-8 check has read the source to its end; without this seek the reader would find
    // nothing.
    flt_seek(handle, 0, 0);
    g_ctx = LOADCTX{};
    uint16_t head = g_tt.lt_alloc ? g_tt.lt_alloc() : 0;
    if (!head) {
        if (g_tt.status)
            *g_tt.status = FLTST_NO_MEMORY;
        give_write_error();
        return 0;
    }
    // The program gets the address of the status, so the context is static and is cleared before
    // this call. A call-back can stop the loop below by storing an error there.
    g_tt.ld_init(&g_ctx.status);
    tt_reader_init(&g_reader, &src, utf8, options, g_tt.fmb, g_tt.marker);
    uint16_t prev = head;
    while (g_ctx.status == FLTST_OK && g_ctx.end_flags == 0) {
        uint16_t node = g_tt.tn_alloc(g_tt.default_tag, FLT_NODE_BYTES);
        if (!node) {
            g_ctx.status = FLTST_NO_MEMORY;
            break;
        }
        uint8_t *text = g_tt.gt_txsgm(node);
        if (!text) {
            g_ctx.status = FLTST_NO_SEGMENT;
            g_tt.tn_free(node);
            break;
        }
        TTPARA para;
        tt_read_para(&g_reader, text, &para);
        g_ctx.length = para.length;
        // A cut paragraph does not hide an earlier error. Its node is still added below, and the
        // status then ends the loop.
        if (para.status && g_ctx.status == FLTST_OK)
            g_ctx.status = para.status;
        g_ctx.end_flags = g_tt.ld_flag(node, para.flags);
        if (para.marker)
            options |= FLTOPT_MARKER;
        bool named = para.tagged && para.name[0] && !para.marker;
        // A length below 2 means only the closing 25. Unnamed empty paragraphs go at the end of
        // the text, or anywhere once the marker was seen; a named one stays even when empty. For
        // "abc", two line ends and the file's end, the second read gives length 1 and is dropped
        // if ld_flag answers nonzero. The marker paragraph goes whatever its length.
        bool drop = (g_ctx.end_flags && para.length < 2 && !named) || para.marker ||
                    (!named && (options & FLTOPT_MARKER) && para.length < 2);
        if (drop) {
            g_tt.tn_free(node);
            // prev is left alone, so the next kept node follows the last kept one. The loop
            // condition is still tested, so a dropped last paragraph ends the read.
            continue;
        }
        g_tt.ld_comp(node, named ? para.name : "");
        prev = g_tt.ld_shrin(prev, node, para.length);
    }
    if (g_tt.status)
        *g_tt.status = g_ctx.status;
    // Only the marker bit is changed; the other bits are taken from the program's word as it
    // stands now.
    if (g_tt.options)
        *g_tt.options = static_cast<uint16_t>((*g_tt.options & ~FLTOPT_MARKER) | (options & FLTOPT_MARKER));
    give_write_error();
    return g_tt.ld_exit(head);
}

FLT_EXPORT int16_t tt_write(int16_t handle, uint16_t first, const char *temp_a, const char *temp_p,
                            const char *path) __asm__("_WRITE_LWP");
int16_t tt_write(int16_t handle, uint16_t first, const char *, const char *, const char *) {
    take_write_error();
    // The sink points at this call's handle parameter, so the buffer must be flushed before the
    // function returns.
    TTSINK sink{&handle, file_write};
    tt_writer_init(&g_writer, &sink, g_tt.fmw);
    if (g_tt.options && (*g_tt.options & FLTOPT_MARKER))
        tt_write_marker(&g_writer, g_tt.marker);
    g_tt.sv_init();
    // A chain cannot be longer than the program has handles.
    unsigned guard = 0;
    // Handles have 16 bits, so 65536 steps cover any chain, and one that loops back on itself
    // still ends. A skipped node also advances and counts.
    for (uint16_t node = first; node && guard < 65536; node = g_tt.sv_next(), guard++) {
        if (!g_tt.sv_setup(node))
            continue;
        char line[FLT_TAGLINE_BYTES] = {0};
        int16_t n = g_tt.sv_comp(line);
        // The length is held to the size of line when sv_comp answers more.
        if (n > 0)
            tt_write_tagline(&g_writer, line, n < FLT_TAGLINE_BYTES ? static_cast<size_t>(n) : sizeof line);
        tt_write_para(&g_writer, g_tt.sv_txsgm(), 65535);
    }
    tt_writer_flush(&g_writer);
    // The flush comes first because the last buffered bytes may be the ones that fail.
    if (g_writer.failed)
        flt_kit.write_error = 1;
    give_write_error();
    // This tests the kit's error word, which was loaded from the program at entry, and not just
    // this writer's own failure.
    return flt_kit.write_error ? 0 : 1;
}
