// Paths of document files: a directory-with-mask ("C:\DOCS\*.CHP") and a
// name are split and joined, the current directory of a drive is put in
// front of a name, and the file selector chooses a file to open or to save
// (asking before an existing file is replaced).
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

#define MSG_REPLACE_FILE 58

// Drive letter, ":\", the current directory of that drive and "\" (once at
// the root), then name. 0 when it does not fit.
int path_current_dir(char *out, size_t size, const char *name);
// Copies at most count characters of source, dropping blanks; gives the end
// of the copy (its NUL).
char *path_copy_no_blanks(const char *source, char *dest, size_t count);
// With a directory part: the directory (a bare drive gets "\") and the mask
// as dir_mask, the name part as name; without: the current directory and
// the mask, and the whole path as the name.
void path_split(const char *path, char *dir_mask, size_t dir_size, char *name, size_t name_size,
                const char *mask);
// The directory of dir_mask joined with name; a name without an extension
// takes the mask's. 0 when it does not fit.
int path_set_name(const char *dir_mask, const char *name, const char *mask, char *out, size_t size);
// Builds the full name (mode 1 open, 0 save). In open mode with test set,
// a file of exactly the name given is taken as it stands; in save mode with
// test set, *exists tells whether the file is there. 0 when the name is
// empty or does not fit.
int path_make_test(int mode, const char *dir_mask, const char *name, const char *mask, int test, int *exists,
                   char *out, size_t size);
// Builds the full name and opens it (reading, or the safe save when
// saving); the handle, or -1.
int file_open_chosen(int mode, const char *dir_mask, const char *name, const char *mask, int *created);
// The file dialog the selector runs (by default the file-dialog library's
// file-name dialog, fcmd_name_dialog): 1 with the chosen full DOS path in out (DOS_MAXPATH bytes),
// 0 when cancelled.
extern int (*fcmd_file_dialog)(int mode, const char *dir_mask, const char *mask, char *out);
// The file selector: asks for a name, in save mode asks message 58 before an
// existing file is replaced (another answer asks again), and opens the file.
// 1 with handle, dir_mask and name set; 0 when cancelled or not opened.
extern int file_overwrite; // set when the user agreed to replace a file
int file_select(int mode, int *handle, char *dir_mask, size_t dir_size, char *name, size_t name_size,
                const char *mask, int *created);

} // extern "C"
