// Building a dBASE table and its memo file in the place of the ones they
// replace.
//
// Both files are written without a name in the target's folder (under a
// temporary name beside the target where the file system cannot make such
// files); records and memo blocks are gathered in memory and written in
// large blocks. Only a table written whole takes its place: both files are
// flushed to disk, then the memo file and the table are each renamed over
// the old one in one step. A run that fails, or a process that is killed,
// leaves the old table and memo file as they were and no file behind.
//
// Paths here are Linux paths: the target keeps the case and length of its
// name, and the memo file takes the case of the table's extension
// ("out.dbf" and "out.dbt", "OUT.DBF" and "OUT.DBT").
#pragma once

#include <cstddef>
#include <cstdint>

#include "dbase/dbf.h"

// One field as the descriptor keeps it.
typedef struct tagTWFIELD {
    char name[DBF_MAXNAME + 1]; // cut to 10 characters
    char type;                  // C, N, D, L or M
    uint8_t length;             // length in the record
    uint8_t decimals;
    uint16_t impwidth; // the field's width in the import record
} TWFIELD;

// Starts a table for target with these fields (at most 128; a memo file
// when one of them is "M"): the header and descriptors are written. 0, or
// the errno value that kept it from starting (the state is then discarded).
int tw_begin(const char *target, const TWFIELD *fields, int nfields);
// Whether a table is being built.
bool tw_active(void);

// The record length and each field's place in a record (the first at 1).
uint32_t tw_record_length(void);
uint32_t tw_field_offset(int field);

// Appends a record: answers its bytes (the record length, all blanks), to
// be filled before the next call; null after a failure.
char *tw_record(void);
uint32_t tw_records(void);

// A memo: tw_memo_begin, its bytes with tw_memo_put, then tw_memo_end,
// which writes the two end bytes and answers the memo's first block, or 0
// for a memo without bytes (which takes no block).
void tw_memo_begin(void);
void tw_memo_put(const void *bytes, size_t count);
uint32_t tw_memo_end(void);

// The errno value of the first write that failed; 0 while all went well.
int tw_error(void);
// Records that the run failed for another reason (a read error): the table
// will not take its place.
void tw_fail(int error);

// Writes the header with the number of records, flushes both files to disk
// and puts them in place of the old ones. 0, or the errno value of the step
// that failed (nothing was replaced then). The state is discarded either way.
int tw_commit(void);
// Drops the table being built; the old files stay.
void tw_discard(void);

// The memo file's path for a table path: the extension after the last
// point of the file name replaced by ".dbt", in the case of the table's
// extension (capitals unless it has small letters and no capitals).
bool tw_memo_path(const char *table, char *out, size_t size);
