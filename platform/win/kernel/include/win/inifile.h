// INI files as Windows 3.x reads and writes them, on Linux paths, and the
// Windows directory that holds WIN.INI and the private INI files.
// Sections and keys match without regard to case; blanks around keys and
// values and one pair of enclosing quotes around a value are dropped.
// Writes keep every other line of the file as it was, in its order.
#pragma once

#include <cstddef>

// The value of key in section, else def (an empty text when def is null),
// copied into out (size bytes with its NUL; a longer value is cut).
// With a null key: the keys of the section, each ended by a NUL, the list
// ended by a second NUL. Returns the number of bytes copied without the
// final NUL (size - 2 when the key list was cut).
int ini_get_string(const char *file, const char *section, const char *key, const char *def, char *out,
                   int size);

// The value of key as a decimal number (leading blanks, an optional sign,
// the digits up to the first other character), else def. A value without
// digits gives 0.
unsigned ini_get_int(const char *file, const char *section, const char *key, int def);

// Sets key in section to value, adding the section (at the end of the file)
// or the key (after the last entry of its section) where needed; a null
// value removes the key, a null key removes the section with its entries.
// The file is created when missing and replaced safely. Returns 1 on
// success, 0 when the file could not be written.
int ini_write_string(const char *file, const char *section, const char *key, const char *value);

// The Windows directory as a Linux path without a trailing slash:
// $MIRVO_WINDIR, else ~/.config/mirvo. Returns its length, or -1 when out
// is too small or no directory can be named.
int ini_windows_dir(char *out, size_t size);

// The Linux path of the file `name` in the Windows directory: an existing
// file whose name matches without regard to case, else the name as given.
// Returns the length, or -1 when out is too small.
int ini_windows_file(const char *name, char *out, size_t size);
