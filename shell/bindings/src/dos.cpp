// DOS-call bindings over the window library's DOS trap.
#include "bindings/dos.h"

#include <cstring>

#include "win/kernel.h"

// Offers memory, file and directory services as DOS calls. A function loads os_regs, call passes
// the registers and any host pointers to lmw_dos_call, and the outcome is read back from os_regs,
// whose address os_register gives to the window library; it therefore has to run first. Opening
// goes through OpenFile instead but sets error and ax in the same way. Since os_regs is shared,
// its results last only until the next call.
DOSREGS os_regs;
// Set to 1 by a failed or short os_read and not cleared here, so a caller can clear it, read
// several times and test it once. os_write_short does the same for os_write.
uint16_t os_read_short;
uint16_t os_write_short;
uint8_t os_find_buffer[OS_FIND_BUFFER_SIZE];

namespace {

// The segment the image's DS and ES hold when no pointer is passed.
const uint16_t kDataSegment = 0x0800;

// A name copied into a local buffer and converted to the set DOS expects.
struct Name {
    char text[OS_NAME_MAX + 2];
    // False for a null name or one longer than OS_NAME_MAX; text is then empty and must not be
    // used.
    bool ok;
};

Name convert(const char *name) {
    Name n{};
    // Looking one character past the limit tells a name of exactly OS_NAME_MAX from a longer one.
    // A null name is given the too-long length, so one test refuses both.
    size_t len = name ? strnlen(name, OS_NAME_MAX + 1) : OS_NAME_MAX + 1;
    n.ok = len <= OS_NAME_MAX;
    if (!n.ok)
        return n;
    memcpy(n.text, name, len);
    n.text[len] = 0;
    // The order matters: the second conversion expects the ANSI text that the first one produces.
    lmw_name_prog_to_ansi(n.text, static_cast<int16_t>(len));
    lmw_name_ansi_to_oem(n.text);
    return n;
}

// Leaves os_regs as a failed DOS call would, so callers that look at error and ax need no special
// case.
void refuse_name() {
    os_regs.error = 1;
    os_regs.ax = 3; // path not found
}

// A 16-bit segment cannot hold a host address, so the buffers behind DS and ES are passed as
// pointers beside the registers.
void call(void *ds_addr, void *es_addr) {
    lmw_dos_call(os_regs.ax, os_regs.bx, os_regs.cx, os_regs.dx, os_regs.si, os_regs.di, os_regs.ds,
                 os_regs.es, ds_addr, es_addr);
}

// Paragraphs for a byte count: counts beyond what 16 bits of paragraphs
// hold send 0xFFFF, which DOS never grants.
uint16_t paragraphs(uint32_t count) {
    // Rounds up: 100 bytes give 115 / 16 = 7 paragraphs. The sum is made in 64 bits so that a
    // count near 4 GB does not wrap to a small one.
    uint64_t p = (static_cast<uint64_t>(count) + 15) / 16;
    return p > 0xFFFF ? 0xFFFF : static_cast<uint16_t>(p);
}

uint16_t open_file(const char *name, UINT style) {
    Name n = convert(name);
    if (!n.ok) {
        refuse_name();
        return 0;
    }
    OFSTRUCT of{};
    HFILE h = OpenFile(n.text, &of, style);
    // A handle of 0 counts as a failure too, because 0 is what this function answers for one.
    if (h == HFILE_ERROR || h <= 0) {
        os_regs.error = 1;
        // Falls back to 2 so that a failed open never leaves 0 in ax.
        os_regs.ax = of.nErrCode ? of.nErrCode : 2;
        return 0;
    }
    os_regs.error = 0;
    os_regs.ax = static_cast<uint16_t>(h);
    return static_cast<uint16_t>(h);
}

// Joins both halves so that a remainder with an empty low word still shows: 0x00010000 gives 1,
// where plain truncation would give 0.
uint16_t fold(uint32_t v) {
    return static_cast<uint16_t>((v & 0xFFFF) | (v >> 16));
}

} // namespace

int16_t os_register(void) {
    return lmw_dos_register(&os_regs);
}

// Overwrites ds and es, so a call that needs its own ES segment must use os_trap_es.
void os_trap(void) {
    os_regs.ds = kDataSegment;
    os_regs.es = kDataSegment;
    call(nullptr, nullptr);
}

// The pointer stands for the start of the segment, so dx, the offset, is set to 0. Callers load bx
// and cx first; anything they put in dx is lost.
void os_trap_ptr(uint16_t ax, void *pointer) {
    os_regs.ax = ax;
    os_regs.dx = 0;
    os_regs.ds = os_regs.es = kDataSegment;
    call(pointer, pointer);
}

void os_trap_es(void) {
    os_regs.ds = kDataSegment;
    call(nullptr, nullptr);
}

// ---- Memory ----

void *os_alloc(uint32_t count) {
    os_regs.ax = 0x4800;
    os_regs.bx = paragraphs(count);
    os_trap();
    if (os_regs.error)
        return nullptr;
    return lmw_dos_segment_address(os_regs.ax);
}

uint16_t os_free(void *block) {
    uint16_t seg = lmw_dos_segment_of(block);
    // Segment 0 means there is nothing to free. No call is made, and os_regs still shows the
    // outcome of an earlier one.
    if (seg == 0)
        return 0;
    os_regs.ax = 0x4900;
    os_regs.es = seg;
    os_trap_es();
    // ax is answered after success as well as failure; os_regs.error tells which it was.
    return os_regs.ax;
}

uint16_t os_resize(void *block, uint32_t count) {
    uint16_t seg = lmw_dos_segment_of(block);
    if (seg == 0)
        return 0;
    os_regs.ax = 0x4A00;
    os_regs.es = seg;
    os_regs.bx = paragraphs(count);
    os_trap_es();
    return os_regs.ax;
}

// Asks for more than can be granted. DOS then refuses and puts the largest free block into bx, in
// paragraphs: 0x1000 means 65536 bytes. The error left in os_regs is expected.
uint32_t os_maxfree(void) {
    os_regs.ax = 0x4800;
    os_regs.bx = 0xFFFF;
    os_trap();
    return static_cast<uint32_t>(os_regs.bx) * 16;
}

// ---- Files ----

uint16_t os_open_mode(const char *name, uint16_t mode) {
    // The mode is handed to OpenFile unchanged, so it takes that function's style flags.
    return open_file(name, mode);
}

uint16_t os_create(const char *name, uint16_t mode) {
    if (mode != 1)
        return open_file(name, OF_CREATE | OF_READWRITE);
    // Mode 1: the new file is opened without read-write access, so it is
    // created, closed and opened again for reading.
    uint16_t h = open_file(name, OF_CREATE);
    if (h == 0)
        return 0;
    _lclose(static_cast<HFILE>(h));
    return open_file(name, OF_READ);
}

int16_t os_close(uint16_t handle) {
    os_regs.ax = 0x3E00;
    os_regs.bx = handle;
    os_trap();
    return os_regs.error ? 0 : 1;
}

int32_t os_seek(uint16_t handle, int16_t origin, int32_t offset) {
    os_regs.ax = static_cast<uint16_t>(0x4200 | (origin & 0xFF));
    os_regs.bx = handle;
    // The offset is split over cx and dx; the unsigned shift keeps negative ones intact, so -1
    // becomes 0xFFFF in both. The new position comes back in dx and ax.
    os_regs.cx = static_cast<uint16_t>(static_cast<uint32_t>(offset) >> 16);
    os_regs.dx = static_cast<uint16_t>(offset);
    os_trap();
    if (os_regs.error)
        return -1;
    return static_cast<int32_t>((static_cast<uint32_t>(os_regs.dx) << 16) | os_regs.ax);
}

uint16_t os_read(uint16_t handle, uint16_t count, void *buffer) {
    os_regs.bx = handle;
    os_regs.cx = count;
    os_trap_ptr(0x3F00, buffer);
    // A failed call answers no bytes (AX then holds the error code).
    uint16_t done = os_regs.error ? 0 : os_regs.ax;
    // Reaching the end of the file also counts as short, although os_regs.error is then 0.
    if (os_regs.error || done < count)
        os_read_short = 1;
    return done;
}

uint16_t os_write(uint16_t handle, uint16_t count, const void *buffer) {
    os_regs.bx = handle;
    os_regs.cx = count;
    os_trap_ptr(0x4000, const_cast<void *>(buffer));
    uint16_t done = os_regs.error ? 0 : os_regs.ax;
    if (os_regs.error || done < count)
        os_write_short = 1;
    return done;
}

namespace {

// Moves the record's length in pieces of at most 32 KB, counting down and
// advancing by what each piece moved; stops at a failure or a short piece
// (end of file, full disk). Answers the remaining length folded into one
// word: 0 only when everything was moved.
uint16_t transfer_long(OSLONG *t, bool writing) {
    // Clears what an earlier call left; otherwise an old error would keep the loop from starting.
    os_regs.error = 0;
    while (t->length != 0 && !os_regs.error) {
        uint16_t piece =
            static_cast<uint16_t>(t->length > OS_PIECE ? static_cast<uint32_t>(OS_PIECE) : t->length);
        uint16_t moved = writing ? os_write(static_cast<uint16_t>(t->handle), piece, t->buffer)
                                 : os_read(static_cast<uint16_t>(t->handle), piece, t->buffer);
        // The record itself is changed, so afterwards it shows how much is left and where the next
        // byte belongs.
        t->length -= moved;
        t->buffer += moved;
        if (moved < piece)
            break;
    }
    return fold(t->length);
}

} // namespace

uint16_t os_read_long(OSLONG *transfer) {
    return transfer_long(transfer, false);
}
uint16_t os_write_long(OSLONG *transfer) {
    return transfer_long(transfer, true);
}

// The call answers the time in cx and the date in dx together; this function and os_get_ftime each
// pick one. Neither reports a failure, so check os_regs.error.
uint16_t os_get_fdate(uint16_t handle) {
    os_regs.ax = 0x5700;
    os_regs.bx = handle;
    os_trap();
    return os_regs.dx;
}

uint16_t os_get_ftime(uint16_t handle) {
    os_regs.ax = 0x5700;
    os_regs.bx = handle;
    os_trap();
    return os_regs.cx;
}

void os_set_ftime(uint16_t handle, uint16_t time, uint16_t date) {
    os_regs.ax = 0x5701;
    os_regs.bx = handle;
    os_regs.cx = time;
    os_regs.dx = date;
    os_trap();
}

// ---- Directories, names and disks ----

int16_t os_getcwd(int16_t drive, char *buffer) {
    os_regs.ax = 0x4700;
    os_regs.dx = static_cast<uint16_t>(drive & 0xFF);
    // This call takes its buffer at DS:SI and the drive in dx. os_trap_ptr would set dx to 0 and
    // lose the drive, so the registers are loaded here.
    os_regs.si = 0;
    os_regs.ds = os_regs.es = kDataSegment;
    call(buffer, buffer);
    return 1;
}

int16_t os_getdrive(void) {
    os_regs.ax = 0x1900;
    os_trap();
    return static_cast<int16_t>(os_regs.ax & 0xFF);
}

// The find calls write their entry into this buffer, so it must stay valid as long as a search
// goes on.
void os_setdta(void *buffer) {
    os_trap_ptr(0x1A00, buffer);
}

int16_t os_findfirst(const char *name, uint16_t attributes) {
    Name n = convert(name);
    if (!n.ok) {
        refuse_name();
        return 0;
    }
    os_regs.cx = attributes;
    os_trap_ptr(0x4E00, n.text);
    return os_regs.error ? 0 : 1;
}

int16_t os_findnext(void) {
    os_regs.ax = 0x4F00;
    os_trap();
    return os_regs.error ? 0 : 1;
}

int16_t os_mkdir(const char *name) {
    Name n = convert(name);
    if (!n.ok) {
        refuse_name();
        return 0;
    }
    os_trap_ptr(0x3900, n.text);
    return os_regs.error ? 0 : 1;
}

uint16_t os_unlink(const char *name) {
    Name n = convert(name);
    if (!n.ok) {
        refuse_name();
        return os_regs.ax;
    }
    os_trap_ptr(0x4100, n.text);
    return os_regs.ax;
}

uint16_t os_rename(const char *old_name, const char *new_name) {
    Name from = convert(old_name);
    Name to = convert(new_name);
    if (!from.ok || !to.ok) {
        refuse_name();
        return os_regs.ax;
    }
    // The old name goes with DS:DX and the new one with ES:DI, so this needs two different
    // pointers and both offsets at 0.
    os_regs.ax = 0x5600;
    os_regs.dx = 0;
    os_regs.di = 0;
    os_regs.ds = os_regs.es = kDataSegment;
    call(from.text, to.text);
    return os_regs.ax;
}

uint16_t os_chmod(const char *name, int16_t set, uint16_t attributes) {
    Name n = convert(name);
    if (!n.ok) {
        refuse_name();
        return 0;
    }
    os_regs.cx = attributes;
    os_trap_ptr(static_cast<uint16_t>(0x4300 | (set ? 1 : 0)), n.text);
    // A refused name answers 0, just like a file without attributes; os_regs.error tells them
    // apart.
    return os_regs.cx;
}

uint32_t os_diskfree(int16_t drive) {
    os_regs.ax = 0x3600;
    os_regs.dx = static_cast<uint16_t>(drive & 0xFF);
    os_trap();
    if (os_regs.ax == 0xFFFF)
        return 0;
    // Sectors per cluster times free clusters times bytes per sector: 4 * 1000 * 512 = 2048000.
    // The product is made in 64 bits and held at 0xFFFFFFFF when it does not fit the result.
    uint64_t bytes = static_cast<uint64_t>(os_regs.ax) * os_regs.bx * os_regs.cx;
    return bytes > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(bytes);
}

int16_t os_exists(const char *name) {
    // Moves the find buffer, so a search in progress must set its own again with os_setdta before
    // os_findnext.
    os_setdta(os_find_buffer);
    return os_findfirst(name, 0);
}
