// The import converters of the table builder: fixed-length records (kind 0),
// SDF lines (1), delimited text (2) and host files with a file description
// (3), each turned into a dBASE table, one table record per import record.
// A full run writes the output table (recipe item 240) and ends with the
// completion box; a trial run converts at most 50 records into
// "RCV_TEMP.DBF" of the data directory (item 264). The bytes go into the
// table unchanged, except that date fields get the dBASE date form and a
// value that its field's type cannot hold is left blank (counted per field).
//
// A table is built beside the one it replaces and takes its place only
// when it was written whole: a run that fails leaves the old table and
// memo file as they were.
#pragma once

#include <cstdint>

#include "win/kernel.h"

#define IMP_TRIALRECORDS 50
#define IMP_VALUEMAX 255 // characters of a delimited value
#define IMP_MAXHOSTFIELDS 128
#define IMP_MAXHOSTLINES 131

// What a run did to the values of one field.
typedef struct tagIMPFIELDCOUNT {
    char name[11];
    char type;
    uint8_t length;
    uint8_t decimals;
    uint32_t blanked; // values the type cannot hold: left blank (logical "?")
    uint32_t cut;     // texts longer than the field (or than 255), cut
} IMPFIELDCOUNT;

// What the last run did, for callers that show no completion box.
typedef struct tagIMPRESULT {
    int written;           // 1 when the table was written and closed whole
    int aborted;           // the progress box's Abort ended the run
    uint32_t records;      // records converted
    uint32_t extra_values; // delimited values beyond the recipe's fields, dropped
    uint32_t bad_dates;    // date values that were not dates, left blank
    char table[OFS_MAXPATHNAME];
    int nfields;
    IMPFIELDCOUNT fields[128];
} IMPRESULT;

// The window that owns the converters' message boxes (the open definition
// dialog, else the main window).
void ImpSetOwner(HWND owner);
const IMPRESULT *ImpLastResult(void);
// The lines that tell what a run left out or changed, one call of line per
// field with blanked or cut values and per total: "QTY: 2 values were not
// numbers that fit N(8,2) and were left blank". Nothing when all went in.
void ImpDescribeResult(const IMPRESULT *result, void (*line)(const char *text, void *user), void *user);
// A Linux path for the output table of full runs in place of item 240 (its
// name kept as given, long or in small letters); null goes back to item 240.
void ImpSetOutputFile(const char *linux_path);

// Runs the conversion of the recipe's kind; full = 1 for Process output,
// 0 for a trial. A trial answers 1 when the table was written, a full run 1
// when the completion box was left with "&View".
int ImpRun(int full);
int ImpFixed(int full);
int ImpLines(int full);
int ImpDelimited(int full);
int ImpHost(int full);

// Creates the table from the recipe's fields (without records, in place of
// an old one) and opens it; 1 when open.
int ImpCreateWorkDbf(int full);
// Opens the import file (item 205) and reads past skip bytes; the handle,
// or -1 after the file error box.
HFILE ImpOpenSource(int32_t skip);
void ImpCloseSource(HFILE file);
// Reads up to n bytes; answers how many.
int ImpReadSource(uint8_t *buffer, int n);

// The sampling pass of delimited files: the fields, their types, widths and
// decimals from the values of the file; 1 when the file holds the delimiter.
int ImpSampleFields(void);
// Reads one delimited value into buffer (IMP_VALUEMAX + 1 bytes): answers 1
// when the delimiter ended it, 2 at the end of the record, 0 at the end of
// the data. A quoted value may hold delimiters, line ends and doubled quotes.
int ImpReadDelimField(char *buffer, char delimiter);
// Reads one delimited value straight into memo blocks; block_text gets the
// field's text (blanks for an empty memo, *empty = 1). Answers as above.
int ImpWriteMemo(char delimiter, char block_text[11], int *empty);
// The type rule: the new type of a field of type t after value s; the
// value's decimals go to *decimals.
char ImpDeduceType(const char *value, char type, int *decimals);
// Fills length + 2 positions of an SDF record; 0 when the data ended at the
// start of the record.
int ImpReadSdfLine(uint8_t *buffer, int length);
// Writes a fixed-width value into memo blocks (leading blanks and tabs
// skipped); block_text and *empty as for ImpWriteMemo. 1 when written.
int ImpWriteMemoText(const uint8_t *text, int length, char block_text[11], int *empty);
// Reads up to length characters of a host data line (CR and 0x1A skipped);
// *eol = 1 at the line's end, 2 at the end of the data, else 0. Answers the
// number of characters stored.
int ImpReadHostLine(char *buffer, int length, int *eol);

// The host kind: the description (item 284) and data file (item 285).
int ImpCheckFdf(HWND owner, const char *description);
int ImpCheckHostFiles(HWND owner, const char *description, const char *data);
int ImpReadFdf(HWND owner, int full);
int ImpHostConvert(HWND owner, int full);

// A date value in the dBASE form "YYYYMMDD": digits as YYYYMMDD, MMDDYYYY
// or MMDDYY, or three groups month/day/year or year-month-day (two-digit
// years 69-99 are 19xx, 00-68 20xx). 1 when it is a date; an empty value
// gives the empty text.
int ImpDateValue(const char *text, char out[9]);
