// Windows metafile pictures: opening one for the picture loader (placeable
// metafiles converted once into standard ones, the metafile preview of a
// DOS EPS file extracted beside it), the extents from the program's 14-byte
// trailer, and playing a metafile into a device rectangle.
#include <strings.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "dos/dos.h"
#include "render/pic.h"
#include "shell/lmmsg.h"
#include "win/user.h"

// Turns a metafile's name into its extents and plays metafiles into a rectangle. pic_open_metafile
// opens the file and may exchange the handle twice: for the preview extracted from an EPS file,
// then for a standard metafile converted from a placeable one. Both helpers take over the handle
// they are given and close it whether they succeed or fail. Extents come from the trailer that the
// conversion appends, or default to 1000 by 1000. pic_select_file has to be set for a conversion
// to go ahead, while pic_mark_changed may stay null.
PIC_SELECT_FILE pic_select_file = nullptr;
void (*pic_mark_changed)(void) = nullptr;

namespace {

const uint32_t kPlaceableKey = 0x9AC6CDD7u;
const uint32_t kBlock = 2048;
const uint16_t kTrailerLength = 14;

uint32_t le32(const uint8_t *p) {
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

// True only if the position was reached and all n bytes arrived, so callers can use the buffer
// without further checks.
bool read_at(int h, uint32_t at, void *buf, uint32_t n) {
    uint32_t pos = 0, done = 0;
    return dos_seek(h, (int32_t)at, DOS_SEEK_SET, &pos) == DOSERR_NONE && pos == at &&
           dos_read(h, buf, n, &done) == DOSERR_NONE && done == n;
}

bool write_all(int h, const void *p, uint32_t n) {
    uint32_t done = 0;
    return dos_write(h, p, n, &done) == DOSERR_NONE && done == n;
}

// Leaves the file position at the end, so whoever reads next has to seek first, as read_at and
// copy_bytes do. A failure counts as size 0, which the callers' size tests then reject.
uint32_t file_size(int h) {
    uint32_t end = 0;
    return dos_seek(h, 0, DOS_SEEK_END, &end) == DOSERR_NONE ? end : 0;
}

// Copies len bytes from position at of one file to the end of another in
// blocks of 2048 bytes; false on a short read or a failed write.
bool copy_bytes(int from, uint32_t at, uint32_t len, int to) {
    uint32_t pos = 0;
    if (dos_seek(from, (int32_t)at, DOS_SEEK_SET, &pos) != DOSERR_NONE || pos != at)
        return false;
    std::vector<uint8_t> buf(kBlock);
    while (len > 0) {
        uint32_t n = len < kBlock ? len : kBlock, done = 0;
        if (dos_read(from, buf.data(), n, &done) != DOSERR_NONE || done != n || !write_all(to, buf.data(), n))
            return false;
        len -= n;
    }
    return true;
}

// Keeps the separator: "C:\ART\A.WMF" gives "C:\ART\", "C:A.WMF" gives "C:", and a bare name gives
// an empty string.
std::string folder_of(const std::string &path) {
    size_t cut = path.find_last_of("\\:");
    return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

// Two DOS paths name the same file.
bool same_file(const char *a, const char *b) {
    char fa[DOS_MAXPATH], fb[DOS_MAXPATH];
    // Full paths let a relative and an absolute spelling of one file match; if either cannot be
    // resolved, the names are compared as given. Case is ignored, as DOS does.
    if (dos_full_path(a, fa, sizeof fa) != DOSERR_NONE || dos_full_path(b, fb, sizeof fb) != DOSERR_NONE)
        return strcasecmp(a, b) == 0;
    return strcasecmp(fa, fb) == 0;
}

bool exists(const char *path) {
    uint8_t attr = 0;
    return dos_get_attributes(path, &attr) == DOSERR_NONE;
}

} // namespace

// Puts the preview in the EPS file's folder. out must hold DOS_MAXPATH characters, and a longer
// name is cut.
void pic_preview_name(const char *eps_name, char *out) {
    std::string s = eps_name ? eps_name : "";
    size_t slash = s.find_last_of("\\:");
    size_t dot = s.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        dot = s.size();
    s = s.substr(0, dot) + ".$MF";
    std::snprintf(out, DOS_MAXPATH, "%s", s.c_str());
}

// Drops the 22-byte placeable header and appends the trailer. Returns the open new file with its
// path in name, which needs room for DOS_MAXPATH characters; on -1 name is unchanged.
int pic_convert_placeable(int handle, char *name) {
    uint8_t head[22];
    if (!read_at(handle, 0, head, sizeof head)) {
        dos_close(handle);
        return -1;
    }
    auto word = [&](int at) { return (int16_t)(head[at] | head[at + 1] << 8); };
    // The box corners are subtracted as ints, and the sign is dropped below because a box may run
    // right to left or bottom to top. Edges 100 and 1100 give a width of 1000.
    int w = word(10) - word(6), h = word(12) - word(8);
    MFTRAILER trailer;
    std::memcpy(trailer.magic1, "LMMF", 4);
    trailer.width = (int16_t)(w < 0 ? -w : w);
    trailer.height = (int16_t)(h < 0 ? -h : h);
    trailer.length = kTrailerLength;
    std::memcpy(trailer.magic2, "LMMF", 4);

    char target[DOS_MAXPATH] = "";
    bool go = pic_show_string(PIC_STR_PLACEABLE, MB_OKCANCEL | MB_ICONEXCLAMATION) == IDOK &&
              pic_select_file && pic_select_file(folder_of(name).c_str(), "*.WMF", target, sizeof target) &&
              target[0];
    // The converted file never takes the source's place, and an existing
    // file is replaced only when the user agrees.
    if (go && same_file(target, name))
        go = false;
    if (go && exists(target) && alert_msg(1, 58) != 1)
        go = false;
    int out = -1;
    if (go && dos_create(target, 0, &out) != DOSERR_NONE)
        go = false;
    uint32_t size = file_size(handle);
    if (go) {
        // The size test stands first so that size - 22 cannot wrap.
        go = size >= 22 && copy_bytes(handle, 22, size - 22, out) && write_all(out, &trailer, sizeof trailer);
        if (!go) {
            dos_close(out);
            dos_delete(target);
            out = -1;
        }
    }
    dos_close(handle);
    if (!go)
        return -1;
    if (pic_mark_changed)
        pic_mark_changed();
    std::snprintf(name, DOS_MAXPATH, "%s", target);
    return out;
}

// Uses the preview file as a cache, valid while its date and time equal those of the EPS file.
// Returns a read handle on the preview, or -1.
int pic_extract_eps_metafile(int handle, const char *name) {
    char preview[DOS_MAXPATH];
    pic_preview_name(name, preview);
    uint16_t date = 0, time = 0;
    bool dated = dos_get_file_time(handle, &date, &time) == DOSERR_NONE;
    int out = -1;
    if (dated && dos_open(preview, DOS_OPEN_READ, &out) == DOSERR_NONE) {
        uint16_t d2 = 0, t2 = 0;
        if (dos_get_file_time(out, &d2, &t2) == DOSERR_NONE && d2 == date && t2 == time) {
            dos_close(handle);
            return out;
        }
        dos_close(out);
        out = -1;
    }
    bool ok = dos_create(preview, 0, &out) == DOSERR_NONE;
    if (ok) {
        uint8_t head[32];
        uint32_t size = file_size(handle);
        ok = read_at(handle, 0, head, sizeof head);
        // Zeros after a failed read keep the unset header bytes out of use. In the test below, at
        // <= size precedes size - at so the subtraction cannot wrap: with size 5000 and at 4000, a
        // length of 1200 fails.
        uint32_t at = ok ? le32(head + 12) : 0, len = ok ? le32(head + 16) : 0;
        // The preview's place must lie inside the EPS file, past its 30-byte header.
        ok = ok && len > 0 && at >= 30 && at <= size && len <= size - at && copy_bytes(handle, at, len, out);
        // Stamped after the last write, because a later one would set the current time and the
        // next call would extract again.
        if (ok && dated)
            dos_set_file_time(out, date, time);
        dos_close(out);
        out = -1;
        if (!ok)
            dos_delete(preview);
    }
    dos_close(handle);
    if (!ok || dos_open(preview, DOS_OPEN_READ, &out) != DOSERR_NONE)
        return -1;
    return out;
}

int pic_open_metafile(char *name, PICRECT *extents, int eps) {
    int h = -1;
    if (!name || dos_open(name, DOS_OPEN_READ, &h) != DOSERR_NONE)
        return 0;
    if (eps) {
        h = pic_extract_eps_metafile(h, name);
        if (h < 0)
            return 0;
    }
    uint8_t head[22];
    // Tested after the EPS step, so an extracted preview that is itself placeable is converted
    // too.
    if (read_at(h, 0, head, sizeof head) && le32(head) == kPlaceableKey) {
        h = pic_convert_placeable(h, name);
        if (h < 0)
            return 0;
    }
    int16_t w = 1000, ht = 1000;
    uint32_t size = file_size(h);
    MFTRAILER t;
    // The file must hold an 18-byte metafile header plus the trailer, which also keeps the offset
    // from wrapping. Both signatures and the length must match before the extents are believed.
    if (size >= 18 + sizeof t && read_at(h, size - (uint32_t)sizeof t, &t, sizeof t) &&
        std::memcmp(t.magic1, "LMMF", 4) == 0 && std::memcmp(t.magic2, "LMMF", 4) == 0 &&
        t.length == kTrailerLength) {
        w = t.width;
        ht = t.height;
    }
    dos_close(h);
    if (extents)
        *extents = PICRECT{0, 0, w, ht};
    return 1;
}

// Loads the metafile from name if no handle is given and returns the handle even when nothing
// could be drawn, so the caller can keep it and later pass it to pic_delete_metafile.
HMETAFILE pic_play_metafile(HDC dc, HMETAFILE metafile, const char *name, const RECT *rect) {
    if (!metafile)
        metafile = name ? GetMetaFile(name) : nullptr;
    if (!metafile || !dc || !rect)
        return metafile;
    // Saving the whole state also undoes what the metafile's own records change while playing.
    int saved = SaveDC(dc);
    SetROP2(dc, R2_COPYPEN);
    SetMapMode(dc, MM_ANISOTROPIC);
    SetViewportOrg(dc, rect->left, rect->top);
    // The viewport extent takes effect only in a scalable mapping mode, so the mode is set first.
    // The rectangle includes its right and bottom edges: 10 to 109 is 100 wide.
    SetViewportExt(dc, rect->right - rect->left + 1, rect->bottom - rect->top + 1);
    SetTextAlign(dc, 0);
    PlayMetaFile(dc, metafile);
    RestoreDC(dc, saved);
    return metafile;
}

void pic_delete_metafile(HMETAFILE metafile) {
    if (metafile)
        DeleteMetaFile(metafile);
}
