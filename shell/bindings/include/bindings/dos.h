// DOS-call bindings: the shared register image, its trap into the window
// library, the short-transfer flags, the shared find buffer and one wrapper
// per DOS function the program uses. File opening and creation go through
// the Windows OpenFile call and set the same error flag.
#pragma once

#include <cstdint>

#include "lmwinlib/lmwinlib.h"

// The register image (registered once with os_register) and its error flag
// (os_regs.error: nonzero = failed, AX then holds the DOS error code).
extern DOSREGS os_regs;

// Set to 1 by os_read / os_write when the call failed or moved fewer bytes
// than asked; only the code that tests them clears them.
extern uint16_t os_read_short;
extern uint16_t os_write_short;

// The shared 43-byte find buffer of os_exists, in the DOS find-record
// layout: attribute at 21, time at 22, date at 24, size at 26, name at 30.
enum { OS_FIND_BUFFER_SIZE = 43 };
extern uint8_t os_find_buffer[OS_FIND_BUFFER_SIZE];

// A long transfer: the length is counted down and the buffer advanced by
// what each piece moved.
struct OSLONG {
    int16_t handle;
    uint32_t length;
    uint8_t *buffer;
};

// Longest name the wrappers pass (without its zero); a longer one is refused
// with the error flag set and AX = 3 (path not found).
enum { OS_NAME_MAX = 128, OS_PIECE = 32768 };

// Registers the image with the window library; answers what it answers.
int16_t os_register(void);

// Traps.
void os_trap(void);
void os_trap_ptr(uint16_t ax, void *pointer);
void os_trap_es(void);

// Memory.
void *os_alloc(uint32_t count);
uint16_t os_free(void *block);
uint16_t os_resize(void *block, uint32_t count);
uint32_t os_maxfree(void);

// Files.
uint16_t os_open_mode(const char *name, uint16_t mode);
uint16_t os_create(const char *name, uint16_t mode);
int16_t os_close(uint16_t handle);
int32_t os_seek(uint16_t handle, int16_t origin, int32_t offset); // -1 on failure
uint16_t os_read(uint16_t handle, uint16_t count, void *buffer);
uint16_t os_write(uint16_t handle, uint16_t count, const void *buffer);
uint16_t os_read_long(OSLONG *transfer);
uint16_t os_write_long(OSLONG *transfer);
uint16_t os_get_fdate(uint16_t handle);
uint16_t os_get_ftime(uint16_t handle);
void os_set_ftime(uint16_t handle, uint16_t time, uint16_t date);

// Directories, names and disks.
int16_t os_getcwd(int16_t drive, char *buffer); // buffer of 64 bytes
int16_t os_getdrive(void);
void os_setdta(void *buffer);
int16_t os_findfirst(const char *name, uint16_t attributes);
int16_t os_findnext(void);
int16_t os_mkdir(const char *name);
uint16_t os_unlink(const char *name);
uint16_t os_rename(const char *old_name, const char *new_name);
uint16_t os_chmod(const char *name, int16_t set, uint16_t attributes);
uint32_t os_diskfree(int16_t drive);
int16_t os_exists(const char *name);
