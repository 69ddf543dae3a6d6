// SHELL's registration database: a tree of keys under the root of classes,
// each with a text value, kept in the file REG.DAT of the Windows directory
// (one "KEY\SUB\... = VALUE" a line, keys matched without regard to case).
#pragma once

#include <cstdint>

#include "win/types.h"

extern "C" {

typedef uint32_t HKEY;
#define HKEY_CLASSES_ROOT ((HKEY)1)
#define REG_SZ 1
#define ERROR_SUCCESS 0L
#define ERROR_BADDB 1L
#define ERROR_BADKEY 2L
#define ERROR_CANTOPEN 3L
#define ERROR_CANTREAD 4L
#define ERROR_CANTWRITE 5L
#define ERROR_INVALID_PARAMETER 7L

// sub NULL or "": the key itself. Opening needs the key to exist; creating
// makes it (and the keys above it).
LONG RegOpenKey(HKEY key, LPCSTR sub, HKEY *out);
LONG RegCreateKey(HKEY key, LPCSTR sub, HKEY *out);
LONG RegCloseKey(HKEY key);
// The value of key\sub into out (size in: room, out: bytes with the ending 0).
LONG RegQueryValue(HKEY key, LPCSTR sub, LPSTR out, LONG *size);
// Sets the value of key\sub (made when missing); type must be REG_SZ.
LONG RegSetValue(HKEY key, LPCSTR sub, DWORD type, LPCSTR value, DWORD size);
// Removes key\sub and every key below it.
LONG RegDeleteKey(HKEY key, LPCSTR sub);
// The name of the index-th key directly below key.
LONG RegEnumKey(HKEY key, DWORD index, LPSTR out, DWORD size);

} // extern "C"
