// Character classes and case conversion of the Windows ANSI character set
// (code page 1252), as the USER and KEYBOARD services answer them. The
// tables are fixed: they do not follow the host locale.
#pragma once

#include "win/types.h"

extern "C" {

BOOL IsCharAlpha(char c);
BOOL IsCharAlphaNumeric(char c);
BOOL IsCharUpper(char c);
BOOL IsCharLower(char c);

// Convert a NUL-terminated text in place; answer the text.
LPSTR AnsiUpper(LPSTR text);
LPSTR AnsiLower(LPSTR text);
// Convert count bytes in place (NULs included); answer count.
UINT AnsiUpperBuff(LPSTR text, UINT count);
UINT AnsiLowerBuff(LPSTR text, UINT count);

// One character converted (the character form of AnsiUpper/AnsiLower).
char AnsiUpperChar(char c);
char AnsiLowerChar(char c);

} // extern "C"
