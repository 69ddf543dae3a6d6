// The xBase table driver: a plug-in that the database-access library loads
// by its file name (XBACCESS.DLL in the program directory) and calls by the
// names of its exports. It reads dBASE tables record by record, reads memo
// texts in pieces, writes and appends records and creates empty tables.
//
// Tables, record buffers and lock tokens are opaque handles; fields count
// from 0; every entry answers 0 or one of the result codes below, or the
// DOS error code of a failed OpenFile.
#pragma once

#include <cstddef>
#include <cstdint>

#include "win/types.h"

#define XBACCESS_FILE_NAME "XBACCESS.DLL"

// Result codes.
#define DB_OK 0
#define DB_ENOMEM 128    // no memory
#define DB_EBADTYPE 132  // a field type letter or type word not in the table
#define DB_ENORECS 133   // the table has no records
#define DB_EATLAST 134   // already at the last record
#define DB_EATFIRST 135  // already at the first record
#define DB_EBADREC 136   // record number 0 or beyond the count
#define DB_EBADFIELD 137 // field number not below the field count
#define DB_ENOFIELD 138  // no field of that name
#define DB_ENOTSUPP 255  // not supported
#define DB_ECORRUPT 257  // "Table corrupted or not xBase compatible"
#define DB_EHEADER 258   // "Failed to update table header"
#define DB_ECREATE 259   // "Failed to create table - Disk may be full"
#define DB_EUPDATE 260   // "Failed to update table record"
#define DB_EAPPEND 261   // "Failed to add record - Disk may be full"

// Field type words.
#define DB_TYPE_TEXT 529
#define DB_TYPE_NUMERIC 530
#define DB_TYPE_DATE 531
#define DB_TYPE_LOGICAL 532
#define DB_TYPE_MEMO 535

#define DB_DRIVER_VERSION 769
#define DB_INFOTEXT 32 // buffer for the file-type text of DB_GETINFO

// The field descriptor of DB_FLDGET: the caller fills table, buffer and
// field; the driver fills type, length (without trailing blanks) and value
// (the field inside the record buffer, valid until the buffer changes).
typedef struct tagFLDDESC {
    void *table;
    void *recbuf;
    WORD field;
    WORD type;
    WORD length;
    char *value;
} FLDDESC;

#pragma pack(push, 1)
// One field of a table to create.
typedef struct tagDBCREATEFIELD {
    char name[32]; // up to 10 characters are used
    WORD type;     // a field type word
    WORD length;
    WORD decimals;
} DBCREATEFIELD;
#pragma pack(pop)
static_assert(sizeof(DBCREATEFIELD) == 38, "DBCREATEFIELD is 38 bytes");
static_assert(offsetof(DBCREATEFIELD, type) == 32, "DBCREATEFIELD layout");

// What DB_TBLCREATE makes.
typedef struct tagDBCREATEREC {
    WORD kind;      // 3
    char name[160]; // DOS path of the table
    WORD nfields;
    const DBCREATEFIELD *fields;
} DBCREATEREC;

extern "C" {

int16_t DB_GETINFO(HINSTANCE instance, char *text, WORD *word1, WORD *version, WORD *word2);
int16_t DB_INIT(WORD, WORD, WORD, WORD);
int16_t DB_EXIT(WORD, WORD);
// Strings of the driver: 0 the file-type text, 257-261 the texts of those codes.
// Copies at most size - 1 characters; answers the length, 0 for no such string.
int16_t DB_LOADSTRING(WORD id, char *buffer, WORD size);

int16_t DB_TBLOPEN(WORD, WORD, const char *name, WORD, WORD, UINT mode, void **table);
int16_t DB_TBLCLOSE(void *table);
int16_t DB_TBLNRECS(void *table, DWORD *count);
int16_t DB_TBLCREATE(WORD, WORD, const DBCREATEREC *create);

int16_t DB_RECBUFOPEN(void *table, void **buffer);
int16_t DB_RECBUFCLOSE(void *buffer);
int16_t DB_RECBUFEMPTY(void *buffer);
int16_t DB_RECBUFCOPY(void *source, void *target);

int16_t DB_RECGET(void *table, void *buffer);
int16_t DB_RECUPDATE(void *table, void *buffer);
int16_t DB_RECAPPEND(void *table, void *buffer);
int16_t DB_RECFIRST(void *table);
int16_t DB_RECLAST(void *table);
int16_t DB_RECNEXT(void *table);
int16_t DB_RECPREV(void *table);
int16_t DB_RECGOTO(void *table, DWORD n);
int16_t DB_RECNFLDS(void *table, WORD *count);
int16_t DB_RECNUM(void *table, DWORD *number);

int16_t DB_FLDGETNAME(void *table, WORD field, char **name);
int16_t DB_FLDGETLENGTH(void *table, WORD field, WORD *length);
int16_t DB_FLDGETTYPE(void *table, WORD field, WORD *type);
int16_t DB_FLDGETHANDLE(void *table, const char *name, WORD *field);
int16_t DB_FLDBLANK(void *buffer, WORD field, WORD *flag);
int16_t DB_FLDPUTBLANK(void *buffer, WORD field);
int16_t DB_FLDGET(FLDDESC *desc);
int16_t DB_FLDPUT(void *buffer, WORD field, WORD, const char *text);
// Reads memo text: start non-zero begins at the memo's first byte, 0 goes on
// where the last call stopped; *got := the bytes copied (0 at the end).
int16_t DB_FLDGETBYTE(void *buffer, WORD field, WORD start, char *out, DWORD count, DWORD *got);

int16_t DB_NETTBLLOCK(WORD, WORD, WORD);
int16_t DB_NETTBLUNLOCK(WORD, WORD, WORD);
int16_t DB_NETRECLOCK(WORD, WORD, void **lock);
int16_t DB_NETRECUNLOCK(WORD, WORD, void *lock);
int16_t DB_NETRECLOCKED(WORD, WORD, WORD *flag);
int16_t DB_NETERRUSER(WORD, WORD);
int16_t DB_NETUSERNAME(WORD, WORD);

// Not supported: each answers DB_ENOTSUPP.
int16_t DB_RECINSERT(void *table, void *buffer);
int16_t DB_RECDELETE(void *table);
int16_t DB_FLDPUTBYTE(void *buffer, WORD field, WORD start, const char *data, DWORD count);
int16_t DB_FLDFIND(void *table, const void *key, WORD length, WORD mode);
int16_t DB_RECSEARCH(void *table, void *buffer);
int16_t DB_FLDGETBLOBLENGTH(void *buffer, WORD field, DWORD *length);
int16_t DB_INDEXCREATE(void *table, WORD field);
int16_t DB_INDEXDELETE(void *table, WORD field);
int16_t DB_TBLCOPY(const char *source, const char *target);
int16_t DB_TBLADD(const char *source, const char *target);

int16_t WEP(WORD);

} // extern "C"
