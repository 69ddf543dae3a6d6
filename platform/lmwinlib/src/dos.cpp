// The DOS trap: the functions of interrupt 21h that the program issues,
// carried out by the DOS layer, on the registered register image. DOS
// memory blocks are host blocks numbered by 16-bit segments.
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <map>

#include "dos/dos.h"
#include "lmwinlib/lmwinlib.h"

namespace {

// Carries out one DOS function per call: lmw_dos_call copies the incoming registers into a Result,
// perform() picks the function by AH and changes what that function answers, and the outcome goes
// to the register image given to lmw_dos_register. Memory functions work on a map from segment
// numbers to host blocks. File searches need function 0x1A first, since the buffer it sets
// receives the find record and also keys the search state that 0x4F continues.
DOSREGS *image = nullptr;
// Set by function 0x1A and kept as a bare address. The caller's buffer must stay alive and hold
// the 43 bytes that store_find writes.
uint8_t *dta = nullptr;

// The search state of each find buffer, keyed by its address: the DOS
// layer's state does not fit the 21 reserved bytes.
std::map<const uint8_t *, DOSFIND> searches;

// DOS memory: blocks of at most 0xFFFE paragraphs (a request of 0xFFFF is
// always refused, as DOS refuses it, and answers the largest block), within
// a total of 16 MB.
const uint32_t kTotalParagraphs = 0x100000;
const uint16_t kLargestBlock = 0xFFFE;
// The capacity is fixed at allocation while the size may move below it. The total in use counts
// capacities, because a shrunken block keeps its host memory.
struct Block {
    uint8_t *data;
    uint32_t capacity; // paragraphs allocated
    uint32_t size;     // paragraphs in use
};
std::map<uint16_t, Block> blocks;
uint32_t used_paragraphs = 0;
uint16_t next_segment = 0x1000;

// Capped to fit 16 bits: with nothing allocated the rest is 0x100000 and the answer 0xFFFE. After
// sixteen blocks of that size 0x20 paragraphs remain.
uint16_t largest_free() {
    uint32_t rest = kTotalParagraphs - used_paragraphs;
    return static_cast<uint16_t>(rest > kLargestBlock ? kLargestBlock : rest);
}

// Hands out numbers in rotation from 0x1000, skipping those in use, and returns 0 when none is
// left. The numbers are only keys: 0x1001 is another block, not an address 16 bytes into block
// 0x1000.
uint16_t new_segment() {
    for (int tries = 0; tries < 0x10000; tries++) {
        uint16_t s = next_segment++;
        if (next_segment == 0)
            next_segment = 0x1000;
        if (s != 0 && !blocks.count(s))
            return s;
    }
    return 0;
}

// Starts as a copy of the caller's registers, so whatever a function doesn't set comes back
// unchanged.
struct Result {
    uint16_t ax, bx, cx, dx;
    bool carry;
};

// Touches only AX and the carry; a function that also reports a size in BX sets that itself.
void fail(Result &r, int error) {
    r.carry = true;
    r.ax = static_cast<uint16_t>(error);
}

// The base is the host address of the segment's start. A null base gives null whatever the offset,
// which the callers test for.
const char *address(void *base, uint16_t offset) {
    return base ? static_cast<const char *>(base) + offset : nullptr;
}

// A name at DS:DX (or ES:DI) is a zero-terminated DOS path of at most 128
// bytes with its zero; a longer one is refused.
bool bounded_name(const char *name) {
    if (!name)
        return false;
    return memchr(name, 0, DOS_MAXPATH) != nullptr;
}

void store_find(uint8_t *buffer, const DOSFIND &f) {
    // The DOS find record: 21 reserved bytes, attribute, time, date, size, name.
    memset(buffer, 0, 21);
    buffer[21] = f.attributes;
    buffer[22] = static_cast<uint8_t>(f.time);
    buffer[23] = static_cast<uint8_t>(f.time >> 8);
    buffer[24] = static_cast<uint8_t>(f.date);
    buffer[25] = static_cast<uint8_t>(f.date >> 8);
    // Low byte first: a size of 0x00012345 is stored as 45 23 01 00.
    for (int i = 0; i < 4; i++)
        buffer[26 + i] = static_cast<uint8_t>(f.size >> (8 * i));
    memset(buffer + 30, 0, 13);
    // At most 12 characters go into the 13 cleared bytes, so the name always ends with a zero.
    memcpy(buffer + 30, f.name, strnlen(f.name, 12));
}

// The attributes are read first only for the error, so that a bad name gets the DOS layer's own
// code before the host path is touched.
void set_attributes(Result &r, const char *name, uint16_t attributes) {
    uint8_t old;
    int err = dos_get_attributes(name, &old);
    if (err) {
        fail(r, err);
        return;
    }
    char path[4096];
    err = dos_to_linux(name, 1, path, sizeof path);
    if (err) {
        fail(r, err);
        return;
    }
    struct stat st;
    if (stat(path, &st) != 0) {
        fail(r, DOSERR_FILE_NOT_FOUND);
        return;
    }
    // Only the read-only bit has a meaning on Linux.
    mode_t mode = st.st_mode & 07777;
    // Setting read-only takes write permission from everyone, clearing it gives it back to the
    // owner alone: 0666 becomes 0444 and then 0644.
    mode = (attributes & DOS_ATTR_READONLY) ? (mode & ~0222) : (mode | 0200);
    if (chmod(path, mode) != 0)
        fail(r, DOSERR_ACCESS_DENIED);
}

void perform(uint16_t ax, uint16_t bx, uint16_t cx, uint16_t dx, uint16_t si, uint16_t di, uint16_t es,
             void *ds_addr, void *es_addr, Result &r) {
    uint8_t ah = static_cast<uint8_t>(ax >> 8), al = static_cast<uint8_t>(ax);
    dos_init();
    int err = 0;
    switch (ah) {
    case 0x19:
        // Only AL takes the drive; AH keeps the function number.
        r.ax = static_cast<uint16_t>((ax & 0xFF00) | dos_get_drive());
        break;
    case 0x1A:
        dta = reinterpret_cast<uint8_t *>(const_cast<char *>(address(ds_addr, dx)));
        break;
    case 0x36: {
        DOSDISKFREE f;
        if (dos_free_space(dx & 0xFF, &f) != 0) {
            // This function reports failure by 0xFFFF in AX, with the carry left clear.
            r.ax = 0xFFFF;
            break;
        }
        r.ax = f.sectors_per_cluster;
        r.bx = f.free_clusters;
        r.cx = f.bytes_per_sector;
        r.dx = f.total_clusters;
        break;
    }
    case 0x39:
    case 0x3A:
    case 0x3B:
    case 0x41: {
        const char *name = address(ds_addr, dx);
        if (!bounded_name(name)) {
            fail(r, DOSERR_PATH_NOT_FOUND);
            break;
        }
        err = ah == 0x39   ? dos_mkdir(name)
              : ah == 0x3A ? dos_rmdir(name)
              : ah == 0x3B ? dos_chdir(name)
                           : dos_delete(name);
        if (err)
            fail(r, err);
        else
            r.ax = 0;
        break;
    }
    case 0x3C:
    case 0x3D: {
        const char *name = address(ds_addr, dx);
        if (!bounded_name(name)) {
            fail(r, DOSERR_PATH_NOT_FOUND);
            break;
        }
        int handle = 0;
        err = ah == 0x3C ? dos_create(name, cx, &handle) : dos_open(name, al, &handle);
        if (err)
            fail(r, err);
        else
            r.ax = static_cast<uint16_t>(handle);
        break;
    }
    case 0x3E:
        err = dos_close(bx);
        if (err)
            fail(r, err);
        break;
    case 0x3F:
    case 0x40: {
        void *buffer = const_cast<char *>(address(ds_addr, dx));
        // A missing buffer is refused only when there are bytes to move.
        if (!buffer && cx) {
            fail(r, DOSERR_INVALID_ACCESS);
            break;
        }
        uint32_t done = 0;
        err = ah == 0x3F ? dos_read(bx, buffer, cx, &done) : dos_write(bx, buffer, cx, &done);
        if (err)
            fail(r, err);
        else
            r.ax = static_cast<uint16_t>(done);
        break;
    }
    case 0x42: {
        uint32_t pos = 0;
        // CX and DX form one signed offset: FFFF and FFF6 mean 10 bytes backwards.
        int32_t offset = static_cast<int32_t>((static_cast<uint32_t>(cx) << 16) | dx);
        err = dos_seek(bx, offset, al, &pos);
        if (err) {
            fail(r, err);
        } else {
            // The new position goes back in two halves: 0x00012345 gives 0x2345 in AX and 1 in DX.
            r.ax = static_cast<uint16_t>(pos);
            r.dx = static_cast<uint16_t>(pos >> 16);
        }
        break;
    }
    case 0x43: {
        const char *name = address(ds_addr, dx);
        if (!bounded_name(name)) {
            fail(r, DOSERR_PATH_NOT_FOUND);
            break;
        }
        if (al == 0) {
            uint8_t a = 0;
            err = dos_get_attributes(name, &a);
            if (err)
                fail(r, err);
            else
                r.cx = a;
        } else {
            set_attributes(r, name, cx);
        }
        break;
    }
    case 0x47: {
        // The caller's buffer at DS:SI must have room for DOS_MAXDIR bytes.
        char *out = const_cast<char *>(address(ds_addr, si));
        if (!out) {
            fail(r, DOSERR_INVALID_ACCESS);
            break;
        }
        err = dos_get_cwd(dx & 0xFF, out, DOS_MAXDIR);
        if (err)
            fail(r, err);
        break;
    }
    case 0x48: {
        if (bx > largest_free()) {
            r.bx = largest_free();
            fail(r, DOSERR_NO_MEMORY);
            break;
        }
        uint16_t seg = new_segment();
        // A paragraph is 16 bytes. A request for none still allocates one byte, so that the block
        // has an address of its own to be found by.
        uint8_t *data = static_cast<uint8_t *>(calloc(bx ? static_cast<size_t>(bx) * 16 : 1, 1));
        if (!seg || !data) {
            free(data);
            r.bx = 0;
            fail(r, DOSERR_NO_MEMORY);
            break;
        }
        blocks[seg] = Block{data, bx, bx};
        used_paragraphs += bx;
        r.ax = seg;
        break;
    }
    case 0x49: {
        auto it = blocks.find(es);
        if (it == blocks.end()) {
            fail(r, 9); // invalid memory block address
            break;
        }
        // The capacity is given back, not the current size, to match what the allocation added.
        used_paragraphs -= it->second.capacity;
        free(it->second.data);
        blocks.erase(it);
        break;
    }
    case 0x4A: {
        auto it = blocks.find(es);
        if (it == blocks.end()) {
            fail(r, 9);
            break;
        }
        // A block keeps its place: it shrinks, or grows back within what it
        // was given first.
        if (bx > it->second.capacity) {
            r.bx = static_cast<uint16_t>(it->second.capacity);
            fail(r, DOSERR_NO_MEMORY);
            break;
        }
        // Only the number changes, so addresses in the block stay valid. A block of 100 cut to 40
        // may grow to 100 again; 101 is refused with 100 in BX.
        it->second.size = bx;
        break;
    }
    case 0x4E: {
        const char *spec = address(ds_addr, dx);
        if (!bounded_name(spec)) {
            fail(r, DOSERR_PATH_NOT_FOUND);
            break;
        }
        if (!dta) {
            fail(r, DOSERR_INVALID_ACCESS);
            break;
        }
        DOSFIND f;
        err = dos_find_first(spec, cx, &f);
        if (err) {
            fail(r, err);
            break;
        }
        // A new search on the same buffer replaces the old one, while searches on different
        // buffers can run side by side.
        searches[dta] = f;
        store_find(dta, f);
        break;
    }
    case 0x4F: {
        // The buffer in force now decides which search goes on. Without a search there, the answer
        // is that no files are left.
        auto it = dta ? searches.find(dta) : searches.end();
        if (it == searches.end()) {
            fail(r, DOSERR_NO_MORE_FILES);
            break;
        }
        // Advances the stored state itself, so the next call goes on from here.
        err = dos_find_next(&it->second);
        if (err) {
            fail(r, err);
            break;
        }
        store_find(dta, it->second);
        break;
    }
    case 0x56: {
        const char *from = address(ds_addr, dx);
        const char *to = address(es_addr, di);
        if (!bounded_name(from) || !bounded_name(to)) {
            fail(r, DOSERR_PATH_NOT_FOUND);
            break;
        }
        err = dos_rename(from, to);
        if (err)
            fail(r, err);
        else
            r.ax = 0;
        break;
    }
    case 0x57: {
        if (al == 0) {
            uint16_t date = 0, time = 0;
            err = dos_get_file_time(bx, &date, &time);
            if (err) {
                fail(r, err);
            } else {
                r.cx = time;
                r.dx = date;
            }
        } else {
            err = dos_set_file_time(bx, dx, cx);
            if (err)
                fail(r, err);
        }
        break;
    }
    default:
        fail(r, DOSERR_INVALID_FUNCTION);
        break;
    }
}

} // namespace

extern "C" {

// The image is kept by address and written after each call, so it must outlive its registration.
// Null is accepted and drops the results.
int16_t lmw_dos_register(DOSREGS *regs) {
    image = regs;
    return 1;
}

void lmw_dos_call(uint16_t ax, uint16_t bx, uint16_t cx, uint16_t dx, uint16_t si, uint16_t di, uint16_t ds,
                  uint16_t es, void *ds_addr, void *es_addr) {
    (void)ds;
    Result r{ax, bx, cx, dx, false};
    perform(ax, bx, cx, dx, si, di, es, ds_addr, es_addr, r);
    // The function has been carried out by now even when there is no image to report to.
    if (!image)
        return;
    image->ax = r.ax;
    image->bx = r.bx;
    image->cx = r.cx;
    image->dx = r.dx;
    image->error = r.carry ? 1 : 0;
}

// The block stays owned by this layer, and the address is good until the block is freed or
// everything is reset.
void *lmw_dos_segment_address(uint16_t segment) {
    auto it = blocks.find(segment);
    return it == blocks.end() ? nullptr : it->second.data;
}

// Matches the start of a block only; an address inside one gives 0, as an unknown one does.
uint16_t lmw_dos_segment_of(const void *address) {
    for (const auto &b : blocks)
        if (b.second.data == address)
            return b.first;
    return 0;
}

// Frees all blocks and forgets all searches, so addresses handed out before are dead. The register
// image and the next segment number are kept.
void lmw_dos_reset(void) {
    for (auto &b : blocks)
        free(b.second.data);
    blocks.clear();
    used_paragraphs = 0;
    searches.clear();
    dta = nullptr;
}

} // extern "C"
