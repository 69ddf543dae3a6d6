// MMFILTER.WLD, the text filter for MultiMate documents ("*.DOC"): their
// paragraphs read into the program's text nodes through its call-backs,
// and written back from them.
#include <cstring>

#include "fltkit/kit.h"
#include "mmfilter/mmfilter.h"

namespace {

// Connects the MultiMate reader and writer to the host program's call-backs. The init entry stores
// what the host hands over in g_mm, and the read and write entries work from it, so init has to
// come first. A read pulls blocks through g_blocks, lets g_reader turn them into one text node per
// paragraph and links the nodes into the host's list; a write walks the host's nodes and feeds
// g_writer. Both directions use the same work buffer and file-level state, so one document is
// handled at a time. The host's write-error word is copied into flt_kit on entry and back on exit.
const FLTQUERY g_answer = flt_make_answer(FLT_KIND_TEXT, 3, "*.DOC", "MultiMate");
const char g_version[] = "MMFILTER.WLD\t10/04/93 19:51 4.2";

// What _INIT_LWP hands over, kept for the work entry that follows.
struct MMSTATE {
    // The call-backs down to ld_exit serve a read: lt_alloc makes the list head first, and ld_exit
    // gets that head back last.
    FLTCB_LT_ALLOC lt_alloc;
    FLTCB_LD_INIT ld_init;
    FLTCB_TN_ALLOC tn_alloc;
    FLTCB_GT_TXSGM gt_txsgm;
    FLTCB_LD_FLAG ld_flag;
    FLTCB_TN_FREE tn_free;
    FLTCB_LD_COMP ld_comp;
    FLTCB_LD_SHRIN ld_shrin;
    FLTCB_LD_EXIT ld_exit;
    // These serve a write: sv_init once, then for each node sv_setup, sv_comp, sv_txsgm and
    // sv_next in that order.
    FLTCB_SV_INIT sv_init;
    FLTCB_SV_SETUP sv_setup;
    FLTCB_SV_COMP sv_comp;
    FLTCB_SV_TXSGM sv_txsgm;
    FLTCB_SV_NEXT sv_next;
    FLTCB_FMB fmb;
    FLTCB_FMW fmw;
    uint8_t *work;
    uint16_t work_size;
    // Points at the host's own word, which is looked up again at each read or write; a read also
    // stores the marker bit there. May be null, as may status and file_error.
    uint16_t *options;
    uint16_t *status;
    char marker[128];
    uint16_t node_store;
    uint16_t *file_error;
    // Kept, not used by this filter.
    FLTCB_SPRINTF sprintf_cb;
    FLTCB_MODF modf_cb;
    FLTCB_TBO_FPT tbo_fpt;
    FLTCB_TBI_FPT tbi_fpt;
    uint16_t file_options;
    void *main_window;
};
MMSTATE g_mm;

// The import context whose address the program keeps: the status first.
struct LOADCTX {
    uint16_t status;
    // The last answer of ld_flag; anything but zero ends the read loop.
    uint16_t end_flags;
    uint16_t length;
};
LOADCTX g_ctx;

// Its file context points at the handle parameter of the running read, so it is of no use once
// that call returns.
MMBREADER g_blocks;
MMREADER g_reader;
MMWRITER g_writer;

uint16_t file_read(void *ctx, uint32_t offset, uint16_t count, uint8_t *buffer) {
    int16_t h = *static_cast<int16_t *>(ctx);
    // A seek that lands elsewhere counts as nothing read, and the block reader then sees a block
    // of zeros.
    if (flt_seek(h, 0, static_cast<int32_t>(offset)) != static_cast<int32_t>(offset))
        return 0;
    return flt_read(h, count, buffer);
}

uint16_t file_write(void *ctx, uint32_t offset, uint16_t count, const uint8_t *bytes) {
    int16_t h = *static_cast<int16_t *>(ctx);
    if (flt_seek(h, 0, static_cast<int32_t>(offset)) != static_cast<int32_t>(offset)) {
        // No write takes place on this path, so the flag has to be raised here for the host to
        // learn of the failure.
        flt_kit.write_error = 1;
        return 0;
    }
    return flt_write(h, count, bytes);
}

// Starting from the host's word lets an error from before this call survive it.
void take_write_error(void) {
    flt_kit.write_error = g_mm.file_error ? *g_mm.file_error : 0;
}

void give_write_error(void) {
    if (g_mm.file_error)
        *g_mm.file_error = flt_kit.write_error;
}

} // namespace

FLT_EXPORT const FLTQUERY *mm_query(void) __asm__("_LM_QUERRY_DLL");
const FLTQUERY *mm_query(void) {
    return &g_answer;
}

FLT_EXPORT void mm_version(uint8_t *record, char *text) __asm__("MMFILTER_WLD_GETVERSION");
void mm_version(uint8_t *record, char *text) {
    flt_version(g_version, record, text);
}

FLT_EXPORT void mm_init(FLTCB_LT_ALLOC lt_alloc, FLTCB_LD_INIT ld_init, FLTCB_TN_ALLOC tn_alloc,
                        FLTCB_GT_TXSGM gt_txsgm, FLTCB_LD_FLAG ld_flag, FLTCB_TN_FREE tn_free,
                        FLTCB_LD_COMP ld_comp, FLTCB_LD_SHRIN ld_shrin, FLTCB_LD_EXIT ld_exit,
                        FLTCB_SV_INIT sv_init, FLTCB_SV_SETUP sv_setup, FLTCB_SV_COMP sv_comp,
                        FLTCB_SV_TXSGM sv_txsgm, FLTCB_SV_NEXT sv_next, FLTCB_FMB fmb, FLTCB_FMW fmw,
                        uint8_t *work, uint16_t work_size, uint16_t *options, uint16_t *status,
                        const char *marker, uint16_t node_store, uint16_t *file_error,
                        FLTCB_SPRINTF sprintf_cb, FLTCB_MODF modf_cb, FLTCB_TBO_FPT tbo_fpt,
                        FLTCB_TBI_FPT tbi_fpt, uint16_t file_options, void *main_window) __asm__("_INIT_LWP");
void mm_init(FLTCB_LT_ALLOC lt_alloc, FLTCB_LD_INIT ld_init, FLTCB_TN_ALLOC tn_alloc, FLTCB_GT_TXSGM gt_txsgm,
             FLTCB_LD_FLAG ld_flag, FLTCB_TN_FREE tn_free, FLTCB_LD_COMP ld_comp, FLTCB_LD_SHRIN ld_shrin,
             FLTCB_LD_EXIT ld_exit, FLTCB_SV_INIT sv_init, FLTCB_SV_SETUP sv_setup, FLTCB_SV_COMP sv_comp,
             FLTCB_SV_TXSGM sv_txsgm, FLTCB_SV_NEXT sv_next, FLTCB_FMB fmb, FLTCB_FMW fmw, uint8_t *work,
             uint16_t work_size, uint16_t *options, uint16_t *status, const char *marker, uint16_t node_store,
             uint16_t *file_error, FLTCB_SPRINTF sprintf_cb, FLTCB_MODF modf_cb, FLTCB_TBO_FPT tbo_fpt,
             FLTCB_TBI_FPT tbi_fpt, uint16_t file_options, void *main_window) {
    // The initialisers are positional and have to follow the field order of MMSTATE. The {0}
    // clears the whole marker, which keeps its last byte NUL after the bounded copy below.
    g_mm =
        MMSTATE{lt_alloc, ld_init,   tn_alloc, gt_txsgm,     ld_flag,    tn_free,    ld_comp,    ld_shrin,
                ld_exit,  sv_init,   sv_setup, sv_comp,      sv_txsgm,   sv_next,    fmb,        fmw,
                work,     work_size, options,  status,       {0},        node_store, file_error, sprintf_cb,
                modf_cb,  tbo_fpt,   tbi_fpt,  file_options, main_window};
    if (marker)
        strncpy(g_mm.marker, marker, sizeof g_mm.marker - 1);
}

// A MultiMate document has a 1 at byte 510 of its header block.
FLT_EXPORT int16_t mm_verify(int16_t handle, uint16_t size_low, uint16_t size_high) __asm__("_VERIFY_LWP");
int16_t mm_verify(int16_t handle, uint16_t, uint16_t) {
    static uint8_t block[MM_BLOCK];
    memset(block, 0, sizeof block);
    uint16_t n = flt_read(handle, sizeof block, block);
    // The file position goes back to the start, so the probe leaves no trace for whoever reads the
    // handle next.
    flt_seek(handle, 0, 0);
    // The count must exceed 510 for byte 510 to come from the file: 510 bytes are refused, 511 are
    // enough.
    return n > 510 && block[510] == 1 ? 1 : 0;
}

FLT_EXPORT uint16_t mm_read(int16_t handle, uint16_t size_low, uint16_t size_high,
                            const char *path) __asm__("_READ_LWP");
// Loads the document paragraph by paragraph until a status or end flag stops the loop, then
// answers what ld_exit makes of the list head. A failure inside the loop still reaches ld_exit, so
// nodes linked earlier are kept.
uint16_t mm_read(int16_t handle, uint16_t, uint16_t, const char *) {
    take_write_error();
    uint16_t options = g_mm.options ? *g_mm.options : 0;
    // Whether a marker exists is found out anew for this document, so a bit left by an earlier one
    // must not count.
    options = static_cast<uint16_t>(options & ~FLTOPT_MARKER);
    g_ctx = LOADCTX{};
    MMFILE file{&handle, file_read, nullptr};
    mm_breader_init(&g_blocks, &file, g_mm.work, g_mm.work_size);
    uint16_t head = g_mm.lt_alloc ? g_mm.lt_alloc() : 0;
    // Without a head no list was begun, so this path reports the status and leaves without
    // ld_exit.
    if (!head) {
        if (g_mm.status)
            *g_mm.status = FLTST_NO_MEMORY;
        give_write_error();
        return 0;
    }
    g_mm.ld_init(&g_ctx.status);
    // Cleared after ld_init, which holds the address and may have written there; the loop needs
    // both fields at zero.
    g_ctx.status = 0;
    g_ctx.end_flags = 0;
    mm_reader_init(&g_reader, &g_blocks, options, g_mm.fmb, g_mm.marker);
    uint16_t list = head;
    while (g_ctx.status == FLTST_OK && g_ctx.end_flags == 0) {
        uint16_t node = g_mm.tn_alloc(g_mm.node_store, FLT_NODE_BYTES);
        if (!node) {
            g_ctx.status = FLTST_NO_MEMORY;
            break;
        }
        uint8_t *text = g_mm.gt_txsgm(node);
        if (!text) {
            g_ctx.status = FLTST_NO_SEGMENT;
            g_mm.tn_free(node);
            break;
        }
        MMPARA para;
        mm_read_para(&g_reader, text, &para);
        g_ctx.length = para.length;
        // A paragraph that was cut is still stored below; its status only ends the loop
        // afterwards.
        if (para.status && g_ctx.status == FLTST_OK)
            g_ctx.status = para.status;
        g_ctx.end_flags = g_mm.ld_flag(node, para.flags);
        if (para.marker)
            options |= FLTOPT_MARKER;
        // A tag line with an empty name, such as "@=", counts as unnamed.
        bool named = para.tagged && para.name[0] && !para.marker;
        // Length 1 is just the closing 19h, an empty paragraph. Dropped are the marker paragraph,
        // an empty unnamed one at the end, and empty unnamed ones once the marker was seen. An
        // empty paragraph with a tag name is kept even at the end.
        bool drop = (g_ctx.end_flags && para.length < 2 && !named) || para.marker ||
                    (!named && (options & FLTOPT_MARKER) && para.length < 2);
        if (drop) {
            g_mm.tn_free(node);
            continue;
        }
        g_mm.ld_comp(node, named ? para.name : "");
        // The answer is the place the next node is linked to, so it must be carried from one turn
        // to the next.
        list = g_mm.ld_shrin(list, node, para.length);
    }
    if (g_mm.status)
        *g_mm.status = g_ctx.status;
    // Only the marker bit is replaced; the host's other option bits stay as they are now.
    if (g_mm.options)
        *g_mm.options = static_cast<uint16_t>((*g_mm.options & ~FLTOPT_MARKER) | (options & FLTOPT_MARKER));
    give_write_error();
    return g_mm.ld_exit(head);
}

FLT_EXPORT int16_t mm_write(int16_t handle, uint16_t first, const char *temp_a, const char *temp_p,
                            const char *path) __asm__("_WRITE_LWP");
// Answers 1 only with a clear write-error flag at the end, so an error the host already had on
// entry also gives 0.
int16_t mm_write(int16_t handle, uint16_t first, const char *, const char *, const char *) {
    take_write_error();
    MMFILE file{&handle, nullptr, file_write};
    mm_writer_init(&g_writer, &file, g_mm.work, g_mm.work_size, g_mm.fmw);
    if (g_mm.options && (*g_mm.options & FLTOPT_MARKER))
        mm_write_marker(&g_writer, g_mm.marker);
    g_mm.sv_init();
    // A chain cannot be longer than the program has handles.
    unsigned guard = 0;
    for (uint16_t node = first; node && guard < 65536; node = g_mm.sv_next(), guard++) {
        // A node that cannot be set up is skipped, but the loop step still moves on and counts it.
        if (!g_mm.sv_setup(node))
            continue;
        char line[FLT_TAGLINE_BYTES] = {0};
        int16_t n = g_mm.sv_comp(line);
        // A count as large as the buffer or larger is held to the buffer's size.
        if (n > 0)
            mm_write_tagline(&g_writer, line, n < FLT_TAGLINE_BYTES ? static_cast<size_t>(n) : sizeof line);
        mm_write_para(&g_writer, g_mm.sv_txsgm(), 65535);
    }
    // Finishing writes the last text blocks, the tables and the header. It also fails for a
    // document too long for the block numbers, which no short write would have reported.
    if (!mm_writer_finish(&g_writer))
        flt_kit.write_error = 1;
    give_write_error();
    return flt_kit.write_error ? 0 : 1;
}
