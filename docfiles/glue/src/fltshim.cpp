// The filter shims and the per-call binding of the filter libraries: every
// conversion loads its library, initialises it, runs one work entry and
// frees it again. The import block and its progress steps live here too.
#include "docfiles/fltshim.h"

#include <cstdlib>
#include <cstring>

#include "compose/hyph.h"
#include "docfiles/fltcall.h"
#include "docfiles/safesave.h"
#include "dos/dos.h"
#include "lmwinlib/lmwinlib.h"
#include "model/chpfile.h"
#include "model/ptag.h"
#include "model/textblock.h"
#include "render/colour.h"
#include "shell/lmmsg.h"
#include "win/module.h"
#include "win/user.h"

// (Every function defined here is declared with C linkage in its header.)

namespace {

// Turns the kind and format held in flt_current into a library path in g_library, then runs one
// conversion in that library. The shims do the locating, and the bind and convert functions behind
// them load the module and call its entries. Text libraries get the option, status and error words
// of flt_current by address, so results come back through it as well as through return values. The
// read shim does not locate for itself: it uses the path left in g_library, so a locating call
// such as the verify shim must come first.
char g_library[DOS_MAXPATH]; // the current filter library's full path
// Keeps the full 32-bit result of the last line-art call, because the shim itself can return only
// 16 bits.
uint32_t g_lineart_result;

// The procedure instances of the call-backs, made on the first text call.
struct CALLBACKS {
    bool made;
    FARPROC procs[20];
};
// The instances outlive the single library calls and are shared by all text calls until
// flt_free_callbacks releases them.
CALLBACKS g_cb;

// The program's text work buffer that a filter may use for its own reads.
uint8_t g_work[FLT_NODE_BYTES];

// The import block: a word -1 in front of FLT_NODE_BYTES of data.
uint8_t *g_import_block;
// Counts nested txt_import_begin calls; the block exists while this is above 0.
int g_import_depth;
uint16_t g_import_steps;

FARPROC proc_of(void *f) {
    return reinterpret_cast<FARPROC>(f);
}

void make_callbacks(void) {
    if (g_cb.made)
        return;
    // The order of this table is a contract with flt_text_init, which fetches each entry by its
    // index and casts it to the matching type. Moving a row without changing the index there would
    // hand the library a call-back of the wrong signature.
    void *fs[20] = {reinterpret_cast<void *>(flt_cb_lt_alloc), reinterpret_cast<void *>(flt_cb_ld_init),
                    reinterpret_cast<void *>(flt_cb_tn_alloc), reinterpret_cast<void *>(flt_cb_gt_txsgm),
                    reinterpret_cast<void *>(flt_cb_ld_flag),  reinterpret_cast<void *>(flt_cb_tn_free),
                    reinterpret_cast<void *>(flt_cb_ld_comp),  reinterpret_cast<void *>(flt_cb_ld_shrin),
                    reinterpret_cast<void *>(flt_cb_ld_exit),  reinterpret_cast<void *>(flt_cb_sv_init),
                    reinterpret_cast<void *>(flt_cb_sv_setup), reinterpret_cast<void *>(flt_cb_sv_comp),
                    reinterpret_cast<void *>(flt_cb_sv_txsgm), reinterpret_cast<void *>(flt_cb_sv_next),
                    reinterpret_cast<void *>(flt_cb_fmb),      reinterpret_cast<void *>(flt_cb_fmw),
                    reinterpret_cast<void *>(flt_cb_sprintf),  reinterpret_cast<void *>(flt_cb_modf),
                    reinterpret_cast<void *>(flt_cb_tbo_fpt),  reinterpret_cast<void *>(flt_cb_tbi_fpt)};
    for (int i = 0; i < 20; i++)
        g_cb.procs[i] = MakeProcInstance(proc_of(fs[i]), nullptr);
    g_cb.made = true;
}

// The cast is unchecked: T must be the type of the function at index i of the table in
// make_callbacks. Valid only after make_callbacks has run.
template <typename T> T cb(int i) {
    return reinterpret_cast<T>(g_cb.procs[i]);
}

// The hourglass while a filter reads or writes.
struct BUSY {
    HCURSOR old;
    BUSY() : old(SetCursor(LoadCursor(nullptr, IDC_WAIT))) {}
    ~BUSY() { SetCursor(old); }
};

// The program's file-error word as filters see it.
void error_out(void) {
    // Reduced to 0 or 1, whatever non-zero value the program's word holds.
    flt_current.file_error = file_error ? 1 : 0;
}
// Only ever raises the program's word. A library that leaves its own word at 0 does not clear an
// error that was noted before the call.
void error_in(void) {
    if (flt_current.file_error)
        file_error = 1;
}

template <typename T> T entry_of(HINSTANCE lib, const char *name) {
    return reinterpret_cast<T>(GetProcAddress(lib, name));
}

// A DOS path in the program's set as a library takes it: the OEM set.
void oem_path(const char *path, char *out, size_t size) {
    // Keeps at most size - 1 characters, so size must be at least 1; a null path gives an empty
    // string.
    size_t n = path ? strnlen(path, size - 1) : 0;
    memcpy(out, path ? path : "", n);
    out[n] = 0;
    // The conversion goes through the ANSI set in two steps, both in place, so the order of the
    // two calls matters.
    lmw_name_prog_to_ansi(out, static_cast<int16_t>(n));
    lmw_name_ansi_to_oem(out);
}

} // namespace

void flt_set_current(uint8_t kind, uint8_t format) {
    flt_current.kind = kind;
    flt_current.format = format;
}

void flt_set_current_path(const char *path) {
    // Clearing the whole field first supplies the terminator that strncpy leaves out when the path
    // fills all but the last byte.
    memset(flt_current.path, 0, sizeof flt_current.path);
    if (path)
        strncpy(flt_current.path, path, sizeof flt_current.path - 1);
}

// Sets g_library for the calls that follow. A failure empties it and raises user_abort. That
// includes the built-in records flt_find returns for format 0 of line art and images, since their
// library name is empty.
const FLTREC *flt_locate(void) {
    g_library[0] = 0;
    const FLTREC *rec = flt_find(flt_current.kind, flt_current.format);
    if (!rec || !rec->library[0] || !flt_library_path(rec, flt_program_dir(), g_library, sizeof g_library)) {
        g_library[0] = 0;
        flt_current.user_abort = 1;
        return nullptr;
    }
    return rec;
}

const char *flt_library(void) {
    return g_library;
}

// On success the caller owns lib->module and must free it. Only the init entry is required; read,
// verify and write may be null, so callers test the one they need.
int16_t flt_text_bind(const char *path, FLTTEXTLIB *lib) {
    memset(lib, 0, sizeof *lib);
    if (!path || !path[0])
        return 0;
    HINSTANCE m = LoadLibrary(path);
    if (m < HINSTANCE_ERROR)
        return 0;
    lib->module = m;
    lib->read = entry_of<FLT_READ_PROC>(m, FLT_ENTRY_READ_LWP);
    lib->verify = entry_of<FLT_VERIFY_PROC>(m, FLT_ENTRY_VERIFY_LWP);
    lib->init = entry_of<FLT_INIT_LWP_PROC>(m, FLT_ENTRY_INIT_LWP);
    lib->write = entry_of<FLT_WRITE_PROC>(m, FLT_ENTRY_WRITE_LWP);
    if (!lib->init) {
        // The module is freed here because the caller gets 0 and a cleared structure, with no
        // handle left to free.
        FreeLibrary(m);
        memset(lib, 0, sizeof *lib);
        return 0;
    }
    return 1;
}

void flt_text_init(const FLTTEXTLIB *lib) {
    make_callbacks();
    // Without a tag list the library is told 0 as the default tag.
    NEARPTR deflt = tag_list ? tag_list->deflt : 0;
    // The indexes 0 to 19 follow the table in make_callbacks. Status and file_error go over as
    // addresses, so values stored after this call, as the read and write paths do, are still seen
    // by the library.
    lib->init(cb<FLTCB_LT_ALLOC>(0), cb<FLTCB_LD_INIT>(1), cb<FLTCB_TN_ALLOC>(2), cb<FLTCB_GT_TXSGM>(3),
              cb<FLTCB_LD_FLAG>(4), cb<FLTCB_TN_FREE>(5), cb<FLTCB_LD_COMP>(6), cb<FLTCB_LD_SHRIN>(7),
              cb<FLTCB_LD_EXIT>(8), cb<FLTCB_SV_INIT>(9), cb<FLTCB_SV_SETUP>(10), cb<FLTCB_SV_COMP>(11),
              cb<FLTCB_SV_TXSGM>(12), cb<FLTCB_SV_NEXT>(13), cb<FLTCB_FMB>(14), cb<FLTCB_FMW>(15), g_work,
              sizeof g_work, &flt_current.options, &flt_current.status, FLT_MARKER_TEXT, deflt,
              &flt_current.file_error, cb<FLTCB_SPRINTF>(16), cb<FLTCB_MODF>(17), cb<FLTCB_TBO_FPT>(18),
              cb<FLTCB_TBI_FPT>(19), flt_current.file_options, lmw_main_window(0));
}

// Returns 0 when the library cannot be bound or has no verify entry, which a caller cannot tell
// from a 0 answered by the library itself.
int16_t flt_text_verify(const char *path, int16_t handle, uint16_t size_low, uint16_t size_high) {
    FLTTEXTLIB lib;
    if (!flt_text_bind(path, &lib))
        return 0;
    int16_t r = 0;
    if (lib.verify) {
        flt_text_init(&lib);
        r = lib.verify(handle, size_low, size_high);
    }
    FreeLibrary(lib.module);
    return r;
}

uint16_t flt_text_read(const char *path, int16_t handle, uint16_t size_low, uint16_t size_high) {
    // Declared first, so the old cursor is restored on every return, the failed bind included.
    BUSY busy;
    FLTTEXTLIB lib;
    if (!flt_text_bind(path, &lib))
        return 0;
    uint16_t r = 0;
    if (lib.read) {
        flt_text_init(&lib);
        error_out();
        // Set before the call so that a status left by an earlier conversion cannot make this one
        // look failed.
        flt_current.status = FLTST_OK;
        g_import_steps = 0;
        r = lib.read(handle, size_low, size_high, flt_current.path);
        error_in();
        // A failed import leaves no text behind.
        if (r && flt_current.status != FLTST_OK) {
            // A non-zero r is the chain the library built. It has to be released here, since the 0
            // returned leaves the caller no handle to it.
            txt_free_chain(r);
            r = 0;
        }
    }
    // The call-back state is reset even when the library has no read entry, and before the module
    // goes.
    flt_callbacks_reset();
    FreeLibrary(lib.module);
    return r;
}

int16_t flt_text_write(const char *path, int16_t handle, uint16_t text, const char *temp_a,
                       const char *temp_p) {
    BUSY busy;
    FLTTEXTLIB lib;
    if (!flt_text_bind(path, &lib))
        return 0;
    int16_t r = 0;
    if (lib.write) {
        flt_text_init(&lib);
        error_out();
        // Prepares the export side for this text before the library can call back for it.
        flt_export_begin(text);
        r = lib.write(handle, text, temp_a, temp_p, flt_current.path);
        error_in();
        // The error word overrides the library's own result. As error_out copied the program's
        // word in, an error already standing before the call also gives 0, unless the library
        // clears it.
        if (flt_current.file_error)
            r = 0;
    }
    flt_callbacks_reset();
    FreeLibrary(lib.module);
    return r;
}

uint32_t flt_lineart_convert(const char *library, const char *path, void *entry) {
    auto *e = static_cast<CHPFILE *>(entry);
    CHPFILEDESC *desc = e ? reinterpret_cast<CHPFILEDESC *>(far_host(e->desc, sizeof(CHPFILEDESC))) : nullptr;
    // These two instances belong to this call alone and not to g_cb; they are freed at the end
    // whether or not the library loaded.
    FARPROC out = MakeProcInstance(proc_of(reinterpret_cast<void *>(flt_cb_tbo_fpt)), nullptr);
    FARPROC in = MakeProcInstance(proc_of(reinterpret_cast<void *>(flt_cb_tbi_fpt)), nullptr);
    uint32_t r = 0;
    HINSTANCE m = library && library[0] ? LoadLibrary(library) : nullptr;
    if (m >= HINSTANCE_ERROR) {
        BUSY busy;
        auto init = entry_of<FLT_INIT_LLA_PROC>(m, FLT_ENTRY_INIT_LLA);
        auto convert = entry_of<FLT_CONVERT_LLA_PROC>(m, FLT_ENTRY_CONVERT_LLA);
        if (init && convert) {
            error_out();
            init(&flt_current.file_error, lmw_main_window(0), color_table,
                 reinterpret_cast<FLTCB_TBO_FPT>(out), reinterpret_cast<FLTCB_TBI_FPT>(in),
                 flt_current.file_options);
            char oem[256];
            // The conversion to the OEM set happens in here, so the caller passes the path in the
            // program's set; flt_image_convert differs and expects converted names.
            oem_path(path, oem, sizeof oem);
            // The filter works on a copy of the descriptor; the box and the
            // preview bits come back.
            uint8_t copy[FLT_DESC_BYTES] = {0};
            if (desc)
                memcpy(copy, desc, sizeof copy);
            FLTPICREC rec{};
            rec.preview = e ? static_cast<uint8_t>(e->flags & (FLTPIC_METAFILE | FLTPIC_TIFF)) : 0;
            rec.desc = copy;
            r = convert(oem, &rec);
            error_in();
            if (desc && r) {
                memcpy(desc->box, copy + FLT_DESC_BOX, sizeof desc->box);
                uint16_t flags = e->flags;
                // Preview bits are only added. A bit the entry had before stays set even if the
                // filter cleared it in rec.preview.
                flags = static_cast<uint16_t>(flags | (rec.preview & (FLTPIC_METAFILE | FLTPIC_TIFF)));
                e->flags = flags;
            }
        }
        FreeLibrary(m);
    }
    FreeProcInstance(out);
    FreeProcInstance(in);
    return r;
}

// Both paths must already be in the OEM set, as flt_shim_image passes them. Only the box is copied
// back, and only after a non-zero result; the entry's flags stay as they were.
int16_t flt_image_convert(const char *library, const char *source, void *entry, const char *dest) {
    auto *e = static_cast<CHPFILE *>(entry);
    CHPFILEDESC *desc = e ? reinterpret_cast<CHPFILEDESC *>(far_host(e->desc, sizeof(CHPFILEDESC))) : nullptr;
    HINSTANCE m = library && library[0] ? LoadLibrary(library) : nullptr;
    if (m < HINSTANCE_ERROR)
        return 0;
    int16_t r = 0;
    {
        BUSY busy;
        auto init = entry_of<FLT_INIT_LIM_PROC>(m, FLT_ENTRY_INIT_LIM);
        auto convert = entry_of<FLT_CONVERT_LIM_PROC>(m, FLT_ENTRY_CONVERT_LIM);
        if (init && convert) {
            error_out();
            init(&flt_current.file_error);
            uint8_t copy[FLT_DESC_BYTES] = {0};
            if (desc)
                memcpy(copy, desc, sizeof copy);
            FLTPICREC rec{};
            rec.preview = e ? static_cast<uint8_t>(e->flags & (FLTPIC_METAFILE | FLTPIC_TIFF)) : 0;
            rec.desc = copy;
            // The first extent goes in the low word and the second in the high word: 100 and 200
            // give 200 * 65536 + 100 = 13107300.
            uint32_t device =
                desc ? static_cast<uint32_t>(desc->extent[0]) | static_cast<uint32_t>(desc->extent[1]) << 16
                     : 0;
            r = convert(source, &rec, dest, device);
            error_in();
            if (desc && r)
                memcpy(desc->box, copy + FLT_DESC_BOX, sizeof desc->box);
        }
    }
    FreeLibrary(m);
    return r;
}

void flt_free_callbacks(void) {
    if (!g_cb.made)
        return;
    for (FARPROC &p : g_cb.procs) {
        FreeProcInstance(p);
        p = nullptr;
    }
    // Lets the next text call make a fresh set.
    g_cb.made = false;
}

// The caller vouches for the signature: proc is called as a function of two 16-bit integers. A
// null proc gives 0.
int16_t far_invoke2(FARPROC proc, int16_t a, int16_t b) {
    if (!proc)
        return 0;
    return reinterpret_cast<int16_t (*)(int16_t, int16_t)>(proc)(a, b);
}

// ---- Shims ----

int16_t flt_shim_verify(int16_t handle, uint16_t size_low, uint16_t size_high) {
    if (!flt_locate())
        return 0;
    return flt_text_verify(g_library, handle, size_low, size_high);
}

uint16_t flt_shim_read(int16_t handle, uint16_t size_low, uint16_t size_high) {
    // An empty path means no locate has succeeded, and it is reported like a failed locate,
    // through user_abort.
    if (!g_library[0]) {
        flt_current.user_abort = 1;
        return 0;
    }
    return flt_text_read(g_library, handle, size_low, size_high);
}

int16_t flt_shim_write(int16_t handle, uint16_t text, const char *temp_a, const char *temp_p) {
    if (!flt_locate())
        return 0;
    return flt_text_write(g_library, handle, text, temp_a, temp_p);
}

int16_t flt_shim_lineart(const char *path, void *entry) {
    // Cleared first, so that flt_lineart_result gives 0 after a failed locate and not the previous
    // picture's value.
    g_lineart_result = 0;
    if (!flt_locate())
        return 0;
    g_lineart_result = flt_lineart_convert(g_library, path, entry);
    // Capped so that a large result cannot turn negative or zero in 16 bits: 40000 is returned as
    // 32767, while 65536 would otherwise be cut to 0.
    return static_cast<int16_t>(g_lineart_result > 0x7FFF ? 0x7FFF : g_lineart_result);
}

uint32_t flt_lineart_result(void) {
    return g_lineart_result;
}

int16_t flt_shim_image(const char *source, void *entry, const char *dest) {
    if (!flt_locate())
        return 0;
    char src[256], dst[256];
    oem_path(source, src, sizeof src);
    oem_path(dest, dst, sizeof dst);
    return flt_image_convert(g_library, src, entry, dst);
}

// ---- The import block ----

int16_t txt_import_begin(void) {
    // A nested import shares the block and the step count of the outer one. Each successful begin
    // needs its own txt_import_end.
    if (g_import_depth > 0) {
        g_import_depth++;
        return 1;
    }
    g_import_block = static_cast<uint8_t *>(malloc(2 + FLT_NODE_BYTES));
    if (!g_import_block)
        return 0;
    // Two bytes of 0xFF read as the word -1 in either byte order.
    g_import_block[0] = g_import_block[1] = 0xFF;
    g_import_depth = 1;
    g_import_steps = 0;
    return 1;
}

// Call once for each node imported; a node of 0 skips the hyphenation but still counts as a step.
void txt_import_step(uint16_t node) {
    if (node)
        hyph_block(node, 0, mem_h_size(node));
    // Shows a line on every 16th step, and bit 4 alternates its text: step 16 shows the message,
    // step 32 the path, step 48 the message again.
    if ((++g_import_steps & 15) == 0) {
        const char *line = (g_import_steps & 16) ? msg_text(1086) : flt_current.path;
        flt_progress_line(line);
    }
}

void txt_import_end(void) {
    // Only the outermost end frees the block; inner ones just lower the depth.
    if (g_import_depth > 1) {
        g_import_depth--;
        return;
    }
    free(g_import_block);
    g_import_block = nullptr;
    g_import_depth = 0;
}

// The pointer lies two bytes inside the allocation, so it must not be passed to free, and it is
// dead after the outermost txt_import_end.
uint8_t *txt_import_block(void) {
    return g_import_block ? g_import_block + 2 : nullptr;
}
