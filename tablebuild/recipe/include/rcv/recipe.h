// The table builder's recipe (CONVRECIPE): everything one conversion needs,
// all of it text. Recipe-level items 200-294 and, per field (0-127), field
// items 0-34, each one text in a block of its own. The converters, the
// definition dialogs and the recipe file work through these operations;
// numbers travel as decimal texts.
#pragma once

#include <cstdint>

#include "win/types.h"

#define RCP_FIRSTITEM 200
#define RCP_LASTITEM 294
#define RCP_NITEMS (RCP_LASTITEM - RCP_FIRSTITEM + 1)
#define RCP_MAXFIELDS 128
#define RCP_FIELDITEMS 35 // field items 0-34
#define RCP_SCRATCH 129   // the slot that deletion copies a field into
#define RCP_SLOTS 130

// Recipe items the program uses (the others are kept as loaded).
#define RI_TABLE 202      // table the last conversion wrote or the viewer shows
#define RI_IMPORT 205     // import file
#define RI_KIND 214       // "%u %u %s": kind, character set, kind name
#define RI_RECIPEKIND 216 // always "CONVERT"
#define RI_STAMP 217      // time stamp of the last save
#define RI_DICT0 221      // 221-229: dictionaries 0-8
#define RI_PATH 237       // path of the recipe file
#define RI_STARTUP 239    // start-up text of the sort-order file
#define RI_OUTPUT 240     // output table
#define RI_SKIP 241       // bytes to skip at the start of the import file
#define RI_SORTFILE 245   // sort-order file; empty means "ANSI.SRT"
#define RI_RECLEN 249     // record length of fixed-length records and SDF lines
#define RI_RECIPEDIR 262
#define RI_DICTDIR 263
#define RI_DATADIR 264
#define RI_DOCDIR 265
#define RI_IMPORTDIR 268
#define RI_FILTER 270
#define RI_HOSTDESC 284 // host file description
#define RI_HOSTDATA 285 // host data file
#define RI_DELIM 294    // delimiter of delimited files (one character)

// Field items the program uses.
#define FI_TYPE 7      // "C", "N", "D", "L" or "M"
#define FI_WIDTH 9     // width in the import record
#define FI_NAME 25     // up to 10 characters, first "A"-"Z"
#define FI_DECIMALS 30 // decimals of numeric fields

// Import kinds (the first number of item 214).
#define IMP_FIXED 0
#define IMP_SDF 1
#define IMP_DELIMITED 2
#define IMP_HOST 3

typedef struct tagCONVRECIPE {
    char *items[RCP_NITEMS];                 // items 200-294; null until allocated
    char *fields[RCP_SLOTS][RCP_FIELDITEMS]; // fields 0-127 and the scratch slot 129
    int16_t last;                            // index of the last field (0 in an empty recipe)
    int16_t current;                         // the current field
    int16_t changed;
    int16_t untitled;
    int16_t loading; // set while a recipe file is read
    int16_t splash;  // set while the splash still shows
} CONVRECIPE;

// The one recipe of the program.
extern CONVRECIPE rcp_recipe;

// ---- Recipe items ----
// Stores the text; sets the changed flag when the text differs (unless the
// recipe is loading, already changed or still under the splash). 1 when
// stored, 0 when memory ran out (message "Not enough memory to continue").
int RcpSetItem(int16_t item, const char *text);
// Copies the text, cut to size (size >= 1); the empty text for a bad item.
void RcpGetItem(int16_t item, char *buffer, int size);
// The text itself (never null; "" for a bad or missing item).
const char *RcpItem(int16_t item);
int RcpAllocItems(void);
// Items 201-294 become empty, except 262-271 (directories and preferences).
void RcpClearItems(void);
// A fresh recipe: preferences read again (through the shell), fields and
// items cleared, untitled, item 216 "CONVERT", unchanged.
void RcpReset(void);

// ---- Fields ----
void RcpSelectField(int16_t n);
int16_t RcpCurrentField(void);
int16_t RcpLastFieldIndex(void);
int RcpAllocField(int16_t n);
// When n is beyond the last field, the last index grows by one and field n
// is allocated; current := n.
int RcpMakeField(int16_t n);
int RcpSetFieldItemAt(int16_t n, int16_t item, const char *text);
void RcpGetFieldItem(int16_t item, char *buffer, int size);
// The current field's item text (never null).
const char *RcpFieldItem(int16_t item);
// Field n's item text (never null).
const char *RcpFieldItemOf(int16_t n, int16_t item);
int RcpSetFieldItem(int16_t item, const char *text);
int RcpCopyField(int16_t a, int16_t b);
int RcpInsertField(int16_t n);
void RcpDeleteField(int16_t n);
void RcpClearFields(void);
void RcpFreeFields(void);
int RcpHasFields(void);
int RcpFieldExists(const char *name);
// Empties each dictionary item 221-229 that no field refers to.
void RcpPruneDicts(void);

// A decimal item as a number (leading blanks skipped, digits read); 0 when
// the text holds none.
int32_t RcpNumber(const char *text);
