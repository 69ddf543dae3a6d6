// Paths of document files and the file selector.
#include "docfiles/paths.h"

#include <cstdio>
#include <cstring>

#include "docfiles/dfhost.h"
#include "docfiles/fcmd.h"
#include "docfiles/safesave.h"
#include "dos/dos.h"

// Set to 1 when the user agrees in file_select to replace an existing file, and cleared at the
// start of every selection.
int file_overwrite;

namespace {

// Where the name part of a path starts.
const char *name_part(const char *path) {
    const char *name = path;
    for (const char *p = path; *p; p++)
        if (*p == '\\' || *p == '/' || *p == ':')
            name = p + 1;
    return name;
}

// Shortens what doesn't fit and terminates the result; with size 0 nothing is written.
void copy_bounded(char *out, size_t size, const char *from, size_t n) {
    if (!size)
        return;
    if (n >= size)
        n = size - 1;
    memcpy(out, from, n);
    out[n] = 0;
}

} // namespace

// Can be replaced by another selector. A null pointer makes file_select return 0, as a cancel
// does.
int (*fcmd_file_dialog)(int mode, const char *dir_mask, const char *mask, char *out) = fcmd_name_dialog;

// Drive 2 and directory "DOCS" with "*.TXT" give "C:\DOCS\*.TXT". An empty directory is the root
// and gets no second backslash; a failed query is treated the same way. Returns 0 if the result
// was cut.
int path_current_dir(char *out, size_t size, const char *name) {
    int drive = dos_get_drive();
    char cwd[DOS_MAXPATH];
    if (dos_get_cwd(0, cwd, sizeof cwd) != DOSERR_NONE)
        cwd[0] = 0;
    int n = snprintf(out, size, "%c:\\%s%s%s", 'A' + drive, cwd, cwd[0] ? "\\" : "", name);
    return n >= 0 && (size_t)n < size;
}

// Reads at most count characters, so dest may need count + 1 bytes. Returns the position of the
// terminator, from which the caller can get the length.
char *path_copy_no_blanks(const char *source, char *dest, size_t count) {
    char *d = dest;
    for (size_t i = 0; i < count && source[i]; i++)
        if (source[i] != ' ')
            *d++ = source[i];
    *d = 0;
    return d;
}

void path_split(const char *path, char *dir_mask, size_t dir_size, char *name, size_t name_size,
                const char *mask) {
    const char *n = name_part(path);
    // A bare name belongs to the current directory, so the directory part is built from there.
    if (n == path) {
        char dir[DOS_MAXPATH];
        if (!path_current_dir(dir, sizeof dir, mask))
            dir[0] = 0;
        copy_bounded(dir_mask, dir_size, dir, strlen(dir));
        copy_bounded(name, name_size, path, strlen(path));
        return;
    }
    char dir[DOS_MAXPATH];
    size_t k = (size_t)(n - path);
    copy_bounded(dir, sizeof dir, path, k);
    // A bare drive ("X:") gets its backslash.
    if (k == 2 && dir[1] == ':' && k + 1 < sizeof dir) {
        dir[2] = '\\';
        dir[3] = 0;
    }
    char joined[DOS_MAXPATH * 2];
    snprintf(joined, sizeof joined, "%s%s", dir, mask);
    copy_bounded(dir_mask, dir_size, joined, strlen(joined));
    copy_bounded(name, name_size, n, strlen(n));
}

// Joins the directory part of dir_mask with the name and adds the mask's extension if the name has
// no dot: "C:\DOCS\*.CHP", "REPORT" and "*.CHP" give "C:\DOCS\REPORT.CHP". A name with a drive or
// leading backslash ignores dir_mask. Returns 0 if the result doesn't fit.
int path_set_name(const char *dir_mask, const char *name, const char *mask, char *out, size_t size) {
    const char *mask_name = name_part(dir_mask);
    const char *ext = strrchr(mask, '.');
    bool has_ext = strchr(name_part(name), '.') != nullptr;
    bool absolute = name[0] && (name[1] == ':' || name[0] == '\\');
    int n = absolute ? snprintf(out, size, "%s%s", name, has_ext || !ext ? "" : ext)
                     : snprintf(out, size, "%.*s%s%s", (int)(mask_name - dir_mask), dir_mask, name,
                                has_ext || !ext ? "" : ext);
    return n >= 0 && (size_t)n < size;
}

// Builds the full path and returns 1 if it fits, which says nothing about the file being there.
// For that, exists is filled in mode 0 with test set; otherwise it stays 0.
int path_make_test(int mode, const char *dir_mask, const char *name, const char *mask, int test, int *exists,
                   char *out, size_t size) {
    if (exists)
        *exists = 0;
    if (!name || !name[0])
        return 0;
    uint8_t attributes;
    if (mode == 1 && test) {
        // A file of exactly the name given (no extension added) is taken.
        char plain[DOS_MAXPATH];
        const char *mask_name = name_part(dir_mask);
        bool absolute = name[1] == ':' || name[0] == '\\';
        int n = absolute
                    ? snprintf(plain, sizeof plain, "%s", name)
                    : snprintf(plain, sizeof plain, "%.*s%s", (int)(mask_name - dir_mask), dir_mask, name);
        // The length is checked against the caller's size as well, which is what allows the plain
        // strcpy.
        if (n >= 0 && (size_t)n < sizeof plain && (size_t)n < size &&
            dos_get_attributes(plain, &attributes) == DOSERR_NONE) {
            strcpy(out, plain);
            return 1;
        }
    }
    if (!path_set_name(dir_mask, name, mask, out, size))
        return 0;
    if (mode == 0 && test && exists)
        *exists = dos_get_attributes(out, &attributes) == DOSERR_NONE;
    return 1;
}

// Returns what file_open_created gives, or -1 if no path can be built.
int file_open_chosen(int mode, const char *dir_mask, const char *name, const char *mask, int *created) {
    char full[DOS_MAXPATH];
    if (!path_make_test(mode, dir_mask, name, mask, 1, nullptr, full, sizeof full))
        return -1;
    return file_open_created(full, mode == 1 ? 1 : 0, created);
}

// Returns 1 with an open handle and updated directory and name. On 0 the handle, dir_mask and name
// are left as they were.
int file_select(int mode, int *handle, char *dir_mask, size_t dir_size, char *name, size_t name_size,
                const char *mask, int *created) {
    file_overwrite = 0;
    char chosen[DOS_MAXPATH];
    for (;;) {
        if (!fcmd_file_dialog || !fcmd_file_dialog(mode, dir_mask, mask, chosen) || !chosen[0])
            return 0;
        if (mode == 1)
            break;
        uint8_t attributes;
        if (dos_get_attributes(chosen, &attributes) != DOSERR_NONE)
            break;
        // Answer 2 accepts the replacement; any other brings the selector up again. A name not on
        // disk needs no question.
        if (df_host.alert_msg(MSG_REPLACE_FILE, chosen, 2) == 2) {
            file_overwrite = 1;
            break;
        }
    }
    // Split into local buffers first, so the caller's strings change only once the file is open.
    char dir[DOS_MAXPATH], nm[DOS_MAXPATH];
    path_split(chosen, dir, sizeof dir, nm, sizeof nm, mask);
    int h = file_open_chosen(mode, dir, nm, mask, created);
    if (h <= 0)
        return 0;
    *handle = h;
    copy_bounded(dir_mask, dir_size, dir, strlen(dir));
    copy_bounded(name, name_size, nm, strlen(nm));
    return 1;
}
