// Recipe files (.RCP) of the table builder: one "KEYWORD:text" line per
// non-empty recipe item 201-294, then "F<n>_WORD:text" lines for each
// field's items 1-34. The key words come from the system dictionary, a
// keyed file pair of the index library: RCV_SYS1 turns key words into item
// numbers (reading), RCV_SYS2 item numbers into key words (writing); both
// live in the program directory.
#pragma once

#include <cstdint>

#include "win/types.h"

#define RCP_DICTSLOTS 10
#define RCP_MAXKEY 79   // characters of a line's key part
#define RCP_MAXTEXT 511 // characters of a line's text part

// Opens dictionary `name` into slot s (index library files 2s and 2s + 1);
// 1 when open or when the name is empty, 0 after a message.
int RcpOpenDicts(HWND owner, const char *name, int slot);
void RcpCloseDicts(void);
// Translates text in place through the slot's dictionary (size: the
// buffer's size); 1 when translated.
int RcpItemName(char *text, int size, int slot);

// Loads the recipe file at path (a DOS path); 1 when loaded. A missing key
// word, a bad item or field number, or a missing time stamp answers 0 after
// "%s is not a valid recipe".
int RcpLoad(HWND owner, const char *path);
// Writes the recipe to path: into a work file beside it that then takes the
// file's place, so that a failed save leaves the old recipe as it was.
// 1 when saved.
int RcpSave(HWND owner, const char *path);

// The snapshot of the definition dialogs: RcpTempName saves the recipe to a
// temporary file and gives its name; RcpOpenFile loads it back (with the
// flags as they were) and deletes it; RcpDeleteTemp deletes it.
int RcpTempName(HWND owner, char *name, int size);
int RcpOpenFile(HWND owner, const char *name);
void RcpDeleteTemp(HWND owner, const char *name);
