// The filter kit over the DOS layer: every service records in the error
// flag whether DOS refused it and answers the filters' uniform results.
#include "fltkit/kit.h"

#include <cstdlib>
#include <cstring>

#include "dos/dos.h"

extern "C" {

// Static storage, so both flags and the transfer buffer pointer are zero at load.
FLTKIT flt_kit;

namespace {

// Every DOS call passes here: the error flag follows its result.
int gate(int result) {
    // The flag describes the latest DOS call only; a later success clears it. Calls refused before
    // they reach DOS do not pass here and leave the flag as it was.
    flt_kit.error = result == DOSERR_NONE ? 0 : 1;
    return result;
}

// The state of the one running search, shared by flt_find_first and flt_find_next. A new first
// search replaces it.
DOSFIND g_find;

// Writes the entry found into the transfer buffer in the DOS layout.
int16_t found(int result) {
    if (gate(result) != DOSERR_NONE)
        return 0;
    // With no transfer buffer set the entry is not stored, but the search still answers 1.
    if (auto *d = static_cast<uint8_t *>(flt_kit.dta)) {
        memset(d, 0, FLT_DTA_BYTES);
        d[21] = g_find.attributes;
        memcpy(d + 22, &g_find.time, 2);
        memcpy(d + 24, &g_find.date, 2);
        memcpy(d + 26, &g_find.size, 4);
        // The 13 name bytes fill positions 30 to 42, the end of the 43-byte buffer; the zero put
        // at 42 keeps the name terminated.
        memcpy(d + 30, g_find.name, 13);
        d[42] = 0;
    }
    return 1;
}

// A local block: its size in front of the data, so that growth can be
// zero-filled.
struct LOCALBLK {
    uint32_t size;
    // Stands for the first byte of a longer run: blocks are allocated as the offset of data plus
    // the size asked for.
    uint8_t data[1];
};
enum { LOCAL_HANDLES = 64 };
// Handle h lives in slot h - 1, which keeps 0 free to mean refused. A null slot is free.
LOCALBLK *g_local[LOCAL_HANDLES];

// Answers null for 0, for handles above 64 and for slots already freed, so callers need just one
// test.
LOCALBLK *local_of(uint16_t handle) {
    return handle >= 1 && handle <= LOCAL_HANDLES ? g_local[handle - 1] : nullptr;
}

// Global blocks carry the same head, just before the pointer given out.
const size_t GLOBAL_HEAD = 16;

// base and the result point at the head, not the data. Growing from 10 to 16 bytes clears the 6
// bytes at head + 10; shrinking clears nothing. On null the old block is still valid. The caller
// must store the new size, as the head still holds the old one.
uint8_t *grow(uint8_t *base, uint32_t old_size, uint32_t size, size_t head) {
    auto *p = static_cast<uint8_t *>(realloc(base, head + size));
    if (p && size > old_size)
        memset(p + head + old_size, 0, size - old_size);
    return p;
}

} // namespace

int16_t flt_open(const char *path, int16_t mode) {
    int h = 0;
    // The mode is cut to its low three bits. Only a handle from 1 to 0x7FFF is answered, so a DOS
    // handle of 0 is never taken for success.
    if (!path || gate(dos_open(path, mode & 7, &h)) != DOSERR_NONE || h <= 0 || h > 0x7FFF)
        return 0;
    return static_cast<int16_t>(h);
}

int16_t flt_close(int16_t handle) {
    return handle > 0 && gate(dos_close(handle)) == DOSERR_NONE ? 1 : 0;
}

int16_t flt_create(const char *path, int16_t attrib) {
    int h = 0;
    if (!path || gate(dos_create(path, attrib, &h)) != DOSERR_NONE || h <= 0 || h > 0x7FFF)
        return 0;
    return static_cast<int16_t>(h);
}

void flt_delete(const char *path) {
    if (path)
        gate(dos_delete(path));
}

// Fewer bytes than asked is a success, as at the end of a file. Both the end and a refusal by DOS
// answer 0; flt_kit.error tells them apart.
uint16_t flt_read(int16_t handle, uint16_t count, void *buffer) {
    uint32_t done = 0;
    if (handle <= 0 || !buffer || gate(dos_read(handle, buffer, count, &done)) != DOSERR_NONE)
        return 0;
    return static_cast<uint16_t>(done > count ? count : done);
}

uint16_t flt_write(int16_t handle, uint16_t count, const void *buffer) {
    uint32_t done = 0;
    if (handle <= 0 || (!buffer && count) || gate(dos_write(handle, buffer, count, &done)) != DOSERR_NONE)
        done = 0;
    // Compares the counts because a full disk can give a short write without a DOS error. Nothing
    // in the kit clears write_error again, so one short write marks the whole run.
    if (done != count)
        flt_kit.write_error = 1;
    return static_cast<uint16_t>(done > count ? count : done);
}

int32_t flt_seek(int16_t handle, int16_t method, int32_t offset) {
    uint32_t pos = 0;
    if (handle <= 0 || method < 0 || method > 2 ||
        gate(dos_seek(handle, offset, method, &pos)) != DOSERR_NONE)
        return -1;
    // Positions beyond 31 bits are held at 0x7FFFFFFF so that they cannot turn negative and look
    // like the refusal value.
    return pos > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int32_t>(pos);
}

uint16_t flt_attrib(const char *path, int16_t operation, uint16_t attributes) {
    if (!path)
        return 0;
    // After a successful set the attributes are read back, so the answer is what DOS now holds.
    // Any operation other than 1 only reads.
    if (operation == 1 && gate(dos_set_attributes(path, static_cast<uint8_t>(attributes))) != DOSERR_NONE)
        return 0;
    uint8_t a = 0;
    if (gate(dos_get_attributes(path, &a)) != DOSERR_NONE)
        return 0;
    return a;
}

uint16_t flt_get_date(int16_t handle) {
    uint16_t date = 0, time = 0;
    if (handle <= 0 || gate(dos_get_file_time(handle, &date, &time)) != DOSERR_NONE)
        return 0;
    return date;
}

uint16_t flt_get_time(int16_t handle) {
    uint16_t date = 0, time = 0;
    if (handle <= 0 || gate(dos_get_file_time(handle, &date, &time)) != DOSERR_NONE)
        return 0;
    return time;
}

void flt_set_time(int16_t handle, uint16_t time, uint16_t date) {
    // DOS takes the date before the time, the reverse of this function's own order.
    if (handle > 0)
        gate(dos_set_file_time(handle, date, time));
}

int16_t flt_cur_drive(void) {
    // dos_get_drive gives a drive and no error code, so the flag is cleared here instead of
    // through gate.
    flt_kit.error = 0;
    return static_cast<int16_t>(dos_get_drive());
}

int16_t flt_set_dta(void *buffer) {
    flt_kit.dta = buffer;
    flt_kit.error = 0;
    return 1;
}

int16_t flt_find_first(const char *pattern, int16_t attrib) {
    if (!pattern)
        return 0;
    // Wipes the previous search, so nothing of it remains if this one finds nothing.
    memset(&g_find, 0, sizeof g_find);
    return found(dos_find_first(pattern, attrib, &g_find));
}

int16_t flt_find_next(void) {
    // An empty folder means no search has been started, as at load; DOS is then not asked.
    if (!g_find.folder[0])
        return 0;
    return found(dos_find_next(&g_find));
}

int16_t flt_mkdir(const char *path) {
    return path && gate(dos_mkdir(path)) == DOSERR_NONE ? 1 : 0;
}

int32_t flt_disk_free(int16_t drive) {
    DOSDISKFREE f{};
    if (drive < 0 || gate(dos_free_space(drive, &f)) != DOSERR_NONE)
        return -1;
    // The product of the three counts DOS reports, held in 32 bits.
    uint64_t bytes = static_cast<uint64_t>(f.bytes_per_sector) * f.sectors_per_cluster * f.free_clusters;
    // The product is formed in 64 bits: 512 bytes × 128 sectors × 65535 clusters is 4294901760,
    // which is answered as 0x7FFFFFFF.
    return bytes > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int32_t>(bytes);
}

void flt_strcpy(const char *from, char *to) {
    // memmove allows the two texts to overlap. The size of to is not known here, so the caller
    // must provide room for the text and its NUL.
    if (from && to && from != to)
        memmove(to, from, strlen(from) + 1);
}

char *flt_change_ext(const char *from, char *to, size_t to_size, const char *ext) {
    if (!to || to_size == 0)
        return to;
    // to is compared before it is written, so it must already hold a terminated text when it
    // differs from from.
    if (from && from != to && strcmp(from, to) != 0) {
        size_t n = strnlen(from, to_size - 1);
        memmove(to, from, n);
        to[n] = 0;
    }
    // Ends the text within to_size even when nothing was copied, which keeps dot at to_size - 1 or
    // less and the subtraction for room from wrapping.
    to[to_size - 1] = 0;
    // The extension's "." is the last one after the last ":" or "\"; a "."
    // in a folder name is none.
    size_t len = strlen(to), start = 0;
    for (size_t i = 0; i < len; i++)
        if (to[i] == ':' || to[i] == '\\')
            start = i + 1;
    // In "C:\A.B\PIC" the search starts at 7, behind the last "\". It finds no dot there, so the
    // extension goes to the end, at 10.
    const char *d = strrchr(to + start, '.');
    size_t dot = d ? static_cast<size_t>(d - to) : len;
    size_t room = to_size - 1 - dot;
    // With a 13-byte buffer and "PICTURE1.EPS", dot is 8 and room is 4, so ".WMF" just fits. A
    // null ext simply removes the old extension.
    size_t e = ext ? strnlen(ext, room) : 0;
    if (e)
        memcpy(to + dot, ext, e);
    to[dot + e] = 0;
    return to + dot;
}

uint16_t flt_local_alloc(uint32_t size) {
    if (size == 0)
        size = 1;
    // Takes the first free slot, so a freed handle number is soon given out again. With all 64 in
    // use the answer is 0.
    for (int i = 0; i < LOCAL_HANDLES; i++)
        if (!g_local[i]) {
            auto *b = static_cast<LOCALBLK *>(calloc(1, offsetof(LOCALBLK, data) + size));
            if (!b)
                return 0;
            b->size = size;
            g_local[i] = b;
            return static_cast<uint16_t>(i + 1);
        }
    return 0;
}

uint16_t flt_local_realloc(uint16_t handle, uint32_t size) {
    LOCALBLK *b = local_of(handle);
    if (!b)
        return 0;
    if (size == 0)
        size = 1;
    auto *p = grow(reinterpret_cast<uint8_t *>(b), b->size, size, offsetof(LOCALBLK, data));
    if (!p)
        return 0;
    // The block may have moved. The handle stays the same, but a pointer taken earlier from
    // flt_local_lock must be fetched again.
    g_local[handle - 1] = reinterpret_cast<LOCALBLK *>(p);
    g_local[handle - 1]->size = size;
    return handle;
}

void flt_local_free(uint16_t handle) {
    // Emptying the slot makes a second free of the same handle do nothing until the number is
    // reused.
    if (local_of(handle)) {
        free(g_local[handle - 1]);
        g_local[handle - 1] = nullptr;
    }
}

void *flt_local_lock(uint16_t handle) {
    LOCALBLK *b = local_of(handle);
    return b ? b->data : nullptr;
}

void *flt_global_alloc(uint32_t size) {
    if (size == 0)
        size = 1;
    auto *p = static_cast<uint8_t *>(calloc(1, GLOBAL_HEAD + size));
    if (!p)
        return nullptr;
    // The size sits in the first four bytes of the 16-byte head, where flt_global_realloc reads it
    // back to know which bytes are new.
    memcpy(p, &size, sizeof size);
    return p + GLOBAL_HEAD;
}

void *flt_global_realloc(void *block, uint32_t size) {
    if (!block)
        return flt_global_alloc(size);
    if (size == 0)
        size = 1;
    uint8_t *base = static_cast<uint8_t *>(block) - GLOBAL_HEAD;
    uint32_t old_size;
    memcpy(&old_size, base, sizeof old_size);
    uint8_t *p = grow(base, old_size, size, GLOBAL_HEAD);
    if (!p)
        return nullptr;
    memcpy(p, &size, sizeof size);
    return p + GLOBAL_HEAD;
}

void flt_global_free(void *block) {
    // Steps back over the head to the address calloc or realloc gave, so only pointers from the
    // global functions may come here.
    if (block)
        free(static_cast<uint8_t *>(block) - GLOBAL_HEAD);
}

FLTQUERY flt_make_answer(uint8_t kind, uint8_t format, const char *pattern, const char *type_name) {
    FLTQUERY q;
    // The zero fill also ends the strings below, which copy at most one character less than their
    // fields, and leaves the unset bytes at zero.
    memset(&q, 0, sizeof q);
    q.length = kind == FLT_KIND_TEXT ? FLTQ_TEXT_LENGTH : FLTQ_LINEART_LENGTH;
    memcpy(q.version, FLT_PROTOCOL_MARK, 2);
    q.kind = kind;
    q.format = format;
    if (pattern)
        strncpy(q.pattern, pattern, sizeof q.pattern - 1);
    if (type_name)
        strncpy(q.type_name, type_name, sizeof q.type_name - 1);
    // Only the long answer carries the maker's text. It is copied without its NUL, as a fixed run
    // of characters.
    if (kind != FLT_KIND_TEXT)
        memcpy(q.signature, FLT_MAKER_TEXT, FLT_MAKER_CHARS);
    return q;
}

void flt_version(const char *version, uint8_t *record, char *out) {
    if (record)
        record[5] = 0;
    if (out && version) {
        // Cuts the text to leave room for the NUL, so out never needs more than FLT_VERSION_BYTES.
        size_t n = strnlen(version, FLT_VERSION_BYTES - 1);
        memcpy(out, version, n);
        out[n] = 0;
    }
}

// sizeof counts the literal's NUL, hence the + 1. A text of another length stops the build before
// flt_make_answer could copy the wrong number of bytes.
static_assert(sizeof FLT_MAKER_TEXT == FLT_MAKER_CHARS + 1, "the maker's text has 45 characters");

} // extern "C"

// The Windows exit procedure of every filter library: nothing to do.
FLT_EXPORT void WEP(uint16_t) {}
