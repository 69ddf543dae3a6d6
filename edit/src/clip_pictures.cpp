// Pictures from the clipboard pasted into new files of the chapter: a
// metafile becomes a Windows metafile with the program's trailer, a bitmap a
// GEM IMG file, each attached to the selected frame.
#include <cstdio>
#include <cstring>

#include "edit/clipblk.h" // before the document files, whose message names it shares

#include "docfiles/chpdoc.h"
#include "docfiles/dfhost.h"
#include "docfiles/fltreg.h"
#include "docfiles/paths.h"
#include "edit/clipops.h"
#include "edit/edit.h"
#include "edit/side.h"
#include "lmwinlib/lmwinlib.h"
#include "model/chpfile.h"
#include "render/pic.h"
#include "shell/lmfile.h"
#include "shell/lmmsg.h"
#include "shell/lmutil.h"

namespace {

constexpr int kMsgNotCreated = 19;
constexpr int kMsgReplace = 58;

HWND owner_window(void) {
    HWND w = lmw_main_window(0);
    return w && IsWindow(w) ? w : nullptr;
}

bool same_path(const char *a, const char *b) {
    for (; *a && *b; a++, b++)
        if ((*a >= 'a' && *a <= 'z' ? *a - 32 : *a) != (*b >= 'a' && *b <= 'z' ? *b - 32 : *b))
            return false;
    return *a == *b;
}

// Whether a file of the chapter has this path.
bool chapter_file(const char *path) {
    NEARPTR e = chp_file_list;
    for (unsigned guard = 0; e && guard < 4096; guard++) {
        const CHPFILE *f = chp_file_host(e);
        if (!f)
            break;
        const CHPFILEDESC *d = reinterpret_cast<const CHPFILEDESC *>(far_host(f->desc, sizeof(CHPFILEDESC)));
        if (d && strnlen(d->path, sizeof d->path) < sizeof d->path && same_path(d->path, path))
            return true;
        e = f->next;
    }
    return false;
}

// Asks for the new file's name: 1 with the full path, 0 when cancelled or
// refused (a file of the chapter is never replaced; another existing file
// only when the user agrees).
int ask_file(const char *mask, char *path, size_t size) {
    char dir_mask[DOS_MAXPATH];
    if (!path_set_name(chp_documents_dir, mask, mask, dir_mask, sizeof dir_mask))
        std::snprintf(dir_mask, sizeof dir_mask, "%s", mask);
    char chosen[DOS_MAXPATH] = {};
    if (!fcmd_file_dialog || !fcmd_file_dialog(0, dir_mask, mask, chosen))
        return 0;
    chosen[sizeof chosen - 1] = 0;
    const char *ext = std::strrchr(mask, '.');
    if (ext)
        path_take_ext(chosen, sizeof chosen, ext, 0);
    std::snprintf(path, size, "%s", chosen);
    if (chapter_file(path)) {
        alert_msg(1, kMsgNotCreated);
        return 0;
    }
    if (lmf_size(path) >= 0 && alert_msg_s(1, kMsgReplace, path_name_part(path)) != 2)
        return 0;
    return 1;
}

// The new entry goes into the first selected frame.
void add_and_attach(uint8_t kind, uint8_t format, const char *path) {
    NEARPTR entry = chp_file_add(kind, format, nullptr, path);
    if (!entry)
        return;
    df_chapter_changed = 1;
    if (g_model.sel_frames) {
        int flag = 0, code = 0;
        chp_file_attach(0, entry, &flag, &code);
    }
    if (side_host.tools_refresh)
        side_host.tools_refresh();
}

const char *mask_of(uint8_t kind, uint8_t format, const char *fallback) {
    const FLTREC *r = flt_find(kind, format);
    if (!r)
        return nullptr;
    return r->pattern[0] ? r->pattern : fallback;
}

} // namespace

extern "C" {

int clip_paste_bitmap(const char *file) {
    if (!OpenClipboard(owner_window()))
        return 0;
    HGLOBAL dib = nullptr;
    if (HANDLE h = GetClipboardData(CF_DIB))
        dib = img_dup_global(h);
    else if (HANDLE b = GetClipboardData(CF_BITMAP))
        dib = img_dib_from_clipboard(static_cast<HBITMAP>(b));
    int done = 0;
    if (dib) {
        lmf_delete(file);
        done = img_write_from_dib(dib, file);
        GlobalFree(dib);
    }
    CloseClipboard();
    return done;
}

int clip_paste_metafile(const char *file) {
    if (!OpenClipboard(owner_window()))
        return 0;
    HANDLE h = GetClipboardData(CF_METAFILEPICT);
    if (!h)
        h = GetClipboardData(CF_DSPMETAFILEPICT);
    const METAFILEPICT *mp = h && GlobalSize(h) >= sizeof(METAFILEPICT)
                                 ? static_cast<const METAFILEPICT *>(GlobalLock(h))
                                 : nullptr;
    int done = 0;
    if (mp) {
        METAFILEPICT pict = *mp;
        HMETAFILE copy = CopyMetaFile(pict.hMF, nullptr);
        HGLOBAL bits = copy ? GetMetaFileBits(copy) : nullptr;
        const void *p = bits ? GlobalLock(bits) : nullptr;
        if (p) {
            lmf_delete(file);
            int fd = lmf_create(file);
            uint32_t n = (uint32_t)GlobalSize(bits);
            done = fd >= 0 && lmf_write(fd, p, n) == (int32_t)n;
            if (fd >= 0 && lmf_close(fd) != 0)
                done = 0;
            GlobalUnlock(bits);
            done = done && clip_append_trailer(file, &pict);
            if (!done)
                lmf_delete(file);
        }
        if (bits)
            GlobalFree(bits);
        GlobalUnlock(h);
    }
    CloseClipboard();
    return done;
}

int clip_paste_image(void) {
    if (!IsClipboardFormatAvailable(CF_DIB) && !IsClipboardFormatAvailable(CF_BITMAP))
        return 0;
    const char *mask = mask_of(CHPK_IMAGE, 0, "*.IMG");
    char path[DOS_MAXPATH];
    if (!mask || !ask_file(mask, path, sizeof path))
        return 1;
    if (!clip_paste_bitmap(path))
        return 1; // the writer said why; no entry for a file not written
    add_and_attach(CHPK_IMAGE, 0, path);
    return 1;
}

int clip_paste_lineart(void) {
    if (!IsClipboardFormatAvailable(CF_METAFILEPICT) && !IsClipboardFormatAvailable(CF_DSPMETAFILEPICT))
        return 0;
    const char *mask = mask_of(CHPK_LINE_ART, 9, "*.WMF");
    char path[DOS_MAXPATH];
    if (!mask || !ask_file(mask, path, sizeof path))
        return 1;
    if (!clip_paste_metafile(path)) {
        alert_msg(1, kMsgNotCreated);
        return 1;
    }
    add_and_attach(CHPK_LINE_ART, 9, path);
    return 1;
}

} // extern "C"
