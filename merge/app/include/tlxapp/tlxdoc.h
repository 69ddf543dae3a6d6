// The document of a view: the block marks of its field entries, the entry
// operations that keep the marks consistent, the per-level document-block
// records, and the Field Selection dialog that edits the document's
// structure (merged fields, heading levels, body, subtotals and totals).
#pragma once

#include "tlx/model.h"
#include "win/dialog.h"
#include "win/types.h"

#include <cstdint>

extern "C" {

// Block flags of a field entry (field item 10).
enum {
    BF_HEAD_FIRST = 0x0001,
    BF_HEAD_LAST = 0x0002,
    BF_HEAD = 0x0004,
    BF_SUB_FIRST = 0x0008,
    BF_SUB_LAST = 0x0010,
    BF_SUB = 0x0020,
    BF_MERGED_FIRST = 0x0040,
    BF_MERGED_LAST = 0x0080,
    BF_MERGED = 0x0100,
    BF_TOTAL_FIRST = 0x0200,
    BF_TOTAL_LAST = 0x0400,
    BF_TOTAL = 0x0800,
    BF_CONTROL_OFF = 0x1000,
    BF_STARTS = 0x0249,
    BF_ENDS = 0x0492,
    // Flags of the placeholders that keep an empty block in the list.
    PH_HEADING = 0x0007,
    PH_SUBTOTAL = 0x0038,
    PH_MERGED = 0x01C0,
    PH_TOTALS = 0x0E00,
};

enum { FLD_MAX_ENTRIES = 512, FLD_MAX_LEVELS = 32, FLD_NAME_SIZE = 65, FLD_FUNCTIONS = 7 };

// One field entry as the block operations see it.
typedef struct tagFLDENTRY {
    char name[FLD_NAME_SIZE]; // item 1
    uint16_t flags;           // item 10
    uint16_t function;        // item 11: 1-7 Sum..Current in subtotal and totals entries
    int16_t field;            // the view field of a new entry
} FLDENTRY;

// Entry operations on the current view's list (positions from 0); each
// answers RCP_OK, RCP_INVALID or RCP_NO_MEMORY.
int16_t FldReadEntry(int16_t position, FLDENTRY *entry);
int16_t FldWriteMarks(int16_t position, const FLDENTRY *entry);
int16_t FldWriteEntry(int16_t position, const FLDENTRY *entry);
// A new entry for entry->field at the position, with the default items of
// a new field.
int16_t FldInsertEntry(int16_t position, const FLDENTRY *entry);
// Inserts added at p + 1 in existing's block: added takes existing's flags
// without start marks and control-off bit, existing loses its end marks.
int16_t FldLinkAfter(int16_t position, FLDENTRY *existing, FLDENTRY *added);
// Removes an entry and passes its lone start or end marks to its neighbour.
int16_t FldRemoveMarked(int16_t position);
int16_t FldIsPlaceholder(const FLDENTRY *entry);
// A placeholder entry record of the given flags.
void FldPlaceholder(FLDENTRY *entry, uint16_t flags);

// The view's document-block records (level 0 the document, k heading level k).
int16_t FldInsertDocBlock(VIEWREC *view, int16_t level);
void FldRemoveDocBlock(VIEWREC *view, int16_t level);

// ---- The field palette of the document's blocks ----

enum { FP_BLOCKS = 101, FP_FIELDS = 102 };

// Creates FIELDPAL beside the owner: the blocks in its combo box, the
// fields of the chosen one in its list; answers the window.
HWND FldShowPalette(HWND owner);
void FldClosePalette(void);
// The list position of the palette's current field (-1 without a palette).
int16_t FldPaletteCurrent(void);
// The same, with the entry's name copied to name (may be null; 65 bytes).
int16_t FldPaletteCurrentName(char *name);
// Shows the block that holds the position (the last one when none does)
// with the position selected, and makes it the current field.
void FldPaletteSelectField(int16_t position);
LRESULT FldPaletteDlgProc(HWND dialog, UINT msg, WPARAM wp, LPARAM lp);

// ---- Field Selection ----

enum {
    FS_INSERT_ABOVE = 102,
    FS_INSERT_BELOW = 103,
    FS_REMOVE_LEVEL = 104,
    FS_COUNTER = 105,
    FS_COUNTER_MARK = 106,
    FS_ADD_SUBTOTAL = 107,
    FS_OUTSIDE = 108,
    FS_TREE = 109,
    FS_REMOVE_SUBTOTAL = 110,
    FS_CAPTION = 201,
    FS_SELECTED = 206,
    FS_AVAILABLE = 207,
    FS_ADD_FIELDS = 208,
    FS_CUT = 273,
    FS_COPY = 274,
    FS_PASTE_ABOVE = 275,
    FS_PASTE_BELOW = 276,
    FS_FUNCTION_LABEL = 308,
    FS_FUNCTION = 309,
    FS_RECORDS_LABEL = 310,
    FS_RECORDS = 311,
    FS_CONTROL = 312,
    FS_HELP = 3400,
    CT_INTERVAL = 128,
    CT_BEFORE = 129,
    CT_AFTER = 130,
    CT_HELP = 2900,
};

// Tree node kinds (high word of a node's item data; the low word is its level).
enum { NODE_BODY = 0, NODE_HEADING = 1, NODE_SUBTOTAL = 2 };

LRESULT FldSelDlgProc(HWND dialog, UINT msg, WPARAM wp, LPARAM lp);
LRESULT FldCounterDlgProc(HWND dialog, UINT msg, WPARAM wp, LPARAM lp);
// The Field Selection command.
int16_t FldRunFieldSelection(HWND main);
// The DOS name of the open dialog's file of the entries as they were
// (empty while no dialog is open).
const char *FldSelTempFile(void);

} // extern "C"
