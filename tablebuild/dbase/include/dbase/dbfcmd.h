// The table builder's dBASE engine: one open table at a time, every
// operation through the dispatcher DbfCommand.
#pragma once

#include <cstdint>

#include "dbase/dbf.h"
#include "win/types.h"

// Operations.
#define DBF_OPEN 1
#define DBF_CLOSE 2
#define DBF_FIRST 3
#define DBF_LAST 4
#define DBF_NEXT 5
#define DBF_PREV 6
#define DBF_GOTO 7
#define DBF_FLDNAME 11
#define DBF_FLDTYPE 12
#define DBF_NFLDS 15
#define DBF_READREC 17
#define DBF_WRITEREC 18
#define DBF_GETFLD 19
#define DBF_PUTFLD 20
#define DBF_RECNO 24
#define DBF_NRECS 25
#define DBF_FINDFLD 26
#define DBF_CREATE 27
#define DBF_WRITEFLDS 29
#define DBF_FINISH 30
#define DBF_APPEND 31
#define DBF_ADDFLD 32
#define DBF_SETTYPE 33
#define DBF_SETLEN 34
#define DBF_SETDEC 35
#define DBF_REWIND 36
#define DBF_STAMP 37
#define DBF_MEMOREAD 40
#define DBF_MEMOCREATE 41
#define DBF_MEMOWRITE 42
#define DBF_MEMOLOCK 46
#define DBF_MEMOUNLOCK 47
#define DBF_MEMOPUTBYTE 49
#define DBF_SETIMPWIDTH 50
#define DBF_GETIMPWIDTH 51
#define DBF_MEMONEXT 52
#define DBF_MEMOPREV 53

// Answers besides 0 and the 1 of the open and create operations.
#define DBF_ANS_UNKNOWN 7 // no such operation
#define DBF_ANS_NOMEM 10  // no memory for the record buffer or a descriptor
#define DBF_ANS_IOERR 11  // a record, block or header was not read or written whole
#define DBF_ANS_BADARG 12 // a field index, length or block size the table cannot take

#define DBF_MAXFIELDS 128
#define DBF_NAMEBUF 12    // buffer for DBF_FLDNAME
#define DBF_FIELDBUF 256  // buffer for DBF_GETFLD
#define DBF_BLOCKTEXT 11  // buffer for the block number text of DBF_MEMONEXT
#define DBF_STAMPITEM 217 // recipe item that DBF_STAMP fills

// What the engine needs of its program: the message boxes and the recipe.
// A member left null is skipped.
typedef struct tagDBFHOST {
    // File error box: text id 17 (opening) or 1056 (creating the memo file),
    // the path and the DOS error code in the OFSTRUCT.
    void (*file_error)(HWND owner, int text_id, const OFSTRUCT *of);
    // Message box captioned with the owner's title; information is non-zero
    // for an information box, zero for a stop box.
    void (*message)(HWND owner, const char *text, int information);
    // Stores a recipe item.
    void (*put_item)(int item, const char *text);
} DBFHOST;

void DbfSetHost(const DBFHOST *host);
// The program-wide table-is-ANSI flag: field texts are then read without
// conversion from the OEM character set.
void DbfSetAnsi(BOOL ansi);

// owner: owner of the boxes; op: the operation; number: a field index, byte
// value or block size; arg: a text pointer, an out pointer or a 32-bit value.
int16_t DbfCommand(HWND owner, int16_t op, int16_t number, LPARAM arg);

// The block buffer while DBF_MEMOLOCK has made it addressable, with the
// memo file's block size in *size; null (and 0) otherwise.
const uint8_t *DbfMemoBlock(uint32_t *size);

// The 24-character date and time text of DBF_STAMP ("Mon Dec 21 14:05:09 2026").
void dbf_stamp_text(char out[25]);
