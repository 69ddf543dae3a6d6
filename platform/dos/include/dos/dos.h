// DOS file, directory and disk services over POSIX, as the programs call
// them through interrupt 21h.
//
// The programs see a DOS world: drive letters, "\" separators (a "/" is
// taken as one too), 8.3 names in the OEM character set (code page 437).
// Each drive letter maps to a Linux folder (WIN.INI section [Drives], one
// key per letter; by default C: is the folder the suite is installed in and
// Z: is /). Names match without regard to case; a Linux name that does not
// fit 8.3 is shown under a short alias made from the long name alone
// ("LO8B3E~1.TXT" for "longer name.txt") and reached by it; an alias keeps
// naming its file while that file exists. A path never leaves its drive's
// folder: ".." at the root stays there and a symbolic link, or any hop of a
// chain of them, that leads out is refused. Linux names are UTF-8.
//
// Every call answers a DOS error code: 0 for success, else one of DOSERR_*.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>

enum {
    DOSERR_NONE = 0,
    DOSERR_INVALID_FUNCTION = 1,
    DOSERR_FILE_NOT_FOUND = 2,
    DOSERR_PATH_NOT_FOUND = 3,
    DOSERR_TOO_MANY_FILES = 4,
    DOSERR_ACCESS_DENIED = 5,
    DOSERR_INVALID_HANDLE = 6,
    DOSERR_NO_MEMORY = 8,
    DOSERR_INVALID_ACCESS = 12,
    DOSERR_INVALID_DRIVE = 15,
    DOSERR_CURRENT_DIRECTORY = 16,
    DOSERR_NOT_SAME_DEVICE = 17,
    DOSERR_NO_MORE_FILES = 18,
    DOSERR_WRITE_PROTECT = 19,
    DOSERR_GENERAL_FAILURE = 31,
    DOSERR_DISK_FULL = 39,
    DOSERR_FILE_EXISTS = 80,
};

#define DOS_MAXPATH 128 // a full DOS path with its NUL
#define DOS_MAXDIR 64   // a current directory (no drive, no leading "\") with its NUL

// File attributes.
#define DOS_ATTR_READONLY 0x01
#define DOS_ATTR_HIDDEN 0x02
#define DOS_ATTR_SYSTEM 0x04
#define DOS_ATTR_VOLUME 0x08
#define DOS_ATTR_DIRECTORY 0x10
#define DOS_ATTR_ARCHIVE 0x20

// Open modes: the access in bits 0-2; the sharing bits 4-6 are accepted.
#define DOS_OPEN_READ 0
#define DOS_OPEN_WRITE 1
#define DOS_OPEN_READWRITE 2

// Seek origins.
#define DOS_SEEK_SET 0
#define DOS_SEEK_CUR 1
#define DOS_SEEK_END 2

// Handles 0, 1 and 2 are standard input, output and error; the handles of
// opened files start at 5 (never 0).
#define DOS_STDIN 0
#define DOS_STDOUT 1
#define DOS_STDERR 2
#define DOS_FIRST_HANDLE 5

// Start-up and drives. Drives are numbered 0 = A: here, except where a call
// says that 0 means the current drive.
int dos_init(void);   // reads the drive map once (writing a WIN.INI when none exists)
void dos_reset(void); // closes every file and forgets the drive map and directories
int dos_map_drive(int drive, const char *folder); // null folder: the drive is unmapped
const char *dos_drive_folder(int drive);          // the Linux folder, or null

// Current drive and directory.
int dos_get_drive(void);                            // 0 = A:
int dos_set_drive(int drive);                       // 0 = A:
int dos_get_cwd(int drive, char *out, size_t size); // drive 0 = current, 1 = A:; "DOCS\NEW", "" at the root
int dos_chdir(const char *path);
int dos_mkdir(const char *path);
int dos_rmdir(const char *path);

// Files by handle. A write of 0 bytes sets the file's end at the position.
// A write that the disk cannot hold writes what fits: fewer bytes than asked
// (*done < count), or DOSERR_DISK_FULL when none fits.
int dos_open(const char *path, int mode, int *handle);
int dos_create(const char *path, int attributes, int *handle); // empties an existing file
int dos_read(int handle, void *buffer, uint32_t count, uint32_t *done);
int dos_write(int handle, const void *buffer, uint32_t count, uint32_t *done);
int dos_seek(int handle, int32_t offset, int origin, uint32_t *position);
int dos_close(int handle);
int dos_get_file_time(int handle, uint16_t *date, uint16_t *time);
int dos_set_file_time(int handle, uint16_t date, uint16_t time);

// Files by name.
int dos_delete(const char *path);
int dos_rename(const char *from, const char *to); // both on one drive
int dos_get_attributes(const char *path, uint8_t *attributes);
// Sets the attributes of a file: DOS_ATTR_READONLY clears or gives back the
// write permission; the hidden, system and archive bits are accepted.
int dos_set_attributes(const char *path, uint8_t attributes);

// Free space of a drive (0 = current, 1 = A:), in the units DOS reports
// (each count at most 65535), and in bytes.
typedef struct DOSDISKFREE {
    uint16_t sectors_per_cluster;
    uint16_t bytes_per_sector;
    uint16_t free_clusters;
    uint16_t total_clusters;
    uint64_t free_bytes;
    uint64_t total_bytes;
} DOSDISKFREE;
int dos_free_space(int drive, DOSDISKFREE *out);

// Find first and next. The name part of spec may hold "*" and "?" with the
// DOS 8.3 rules; attributes DOS_ATTR_DIRECTORY (and hidden, system) widen
// the search beyond normal files. No match is DOSERR_FILE_NOT_FOUND for a
// name without wild cards and DOSERR_NO_MORE_FILES for one with them; the
// end of the search is DOSERR_NO_MORE_FILES. Names come in the order of
// their DOS names, each once, also when files are added or renamed between
// the calls.
typedef struct DOSFIND {
    char folder[DOS_MAXPATH]; // search state: the folder searched ("C:\DOCS")
    char pattern[11];         // the name pattern, 8 + 3 characters
    uint8_t search_attributes;
    char last[13];      // the last name answered
    uint8_t attributes; // the found file
    uint16_t time;
    uint16_t date;
    uint32_t size;
    char name[13]; // "NAME.EXT", OEM set
} DOSFIND;
int dos_find_first(const char *spec, int attributes, DOSFIND *find);
int dos_find_next(DOSFIND *find);

// Whether a DOS name ("NAME.EXT") matches a pattern with wild cards, by the
// 8.3 rules: "*" fills the rest of its part with "?", "?" matches any
// character or none at the end of a part, "*.*" also matches a name without
// a dot.
int dos_match_name(const char *pattern, const char *name);

// Paths between the two worlds. dos_to_linux resolves a DOS path to the
// Linux path it names; with must_exist clear the last part may be missing
// (its folder must exist). dos_from_linux gives the DOS form of a Linux
// path under one of the drives (the deepest).
int dos_to_linux(const char *path, int must_exist, char *out, size_t size);
int dos_from_linux(const char *linux_path, char *out, size_t size);
// The full DOS form of a path ("C:\DOCS\NAME.TXT"), without looking at the disk.
int dos_full_path(const char *path, char *out, size_t size);

// DOS date and time words: date = (year - 1980) << 9 | month << 5 | day,
// time = hour << 11 | minute << 5 | second / 2, local time.
void dos_time_from_unix(time_t t, uint16_t *date, uint16_t *time);
time_t dos_time_to_unix(uint16_t date, uint16_t time);

// The DOS error code for a Linux errno value.
int dos_error_from_errno(int error);

// ---- Safe replacement, commit and sharing between processes ----

#define DOSERR_SHARING_VIOLATION 32

// Sharing modes, bits 4-6 of an open mode. Compatibility mode (0) shares
// like "deny none". Holds between handles and between processes alike.
#define DOS_SHARE_COMPAT 0x00
#define DOS_SHARE_DENY_ALL 0x10
#define DOS_SHARE_DENY_WRITE 0x20
#define DOS_SHARE_DENY_READ 0x30
#define DOS_SHARE_DENY_NONE 0x40

// Function 5Bh: creates a file that must not exist yet (DOSERR_FILE_EXISTS
// when it does), open for reading and writing.
int dos_create_new(const char *path, int attributes, int *handle);
// Function 68h: commits a file's data to the disk.
int dos_commit(int handle);
// Renames from over to in one step (to may exist and is replaced), then
// commits the folder, so that the one or the other name is always whole.
// Both on one drive.
int dos_replace(const char *from, const char *to);
// A second name for an existing file (DOSERR_FILE_EXISTS when to exists).
int dos_link(const char *from, const char *to);

// Fault injection for tests: the hook is asked before every write, commit
// and replace (and every rename); a non-zero answer makes that call fail
// with DOSERR_GENERAL_FAILURE (the hook may also end the process). With no
// hook installed, MIRVO_DOS_KILL="write:N", "commit:N" or "rename:N" in the
// environment kills the process at the Nth such call.
enum { DOS_FAULT_WRITE = 0, DOS_FAULT_COMMIT = 1, DOS_FAULT_RENAME = 2 };
typedef int (*DOSFAULTHOOK)(int kind, void *ctx);
void dos_set_fault_hook(DOSFAULTHOOK hook, void *ctx);
int dos_fault(int kind); // non-zero: the call must fail

// Used by the calls above and by dos_open: the descriptor of a handle (-1
// when none), a new handle for a descriptor (closing it when the table is
// full), and the sharing check of an open (DOSERR_SHARING_VIOLATION).
int dos_handle_fd(int handle);
int dos_handle_adopt(int fd, int *handle);
int dos_share_take(int fd, int mode);
