// dBASE table and memo files: the records as they lie in the files, and the
// checked readers and writers that the table builder's engine and the xBase
// table driver share.
//
// Table file (.DBF): DBFHEADER, one DBFFIELDDESC per field, the byte 0x0D,
// then the records from the header length on, each a deletion byte and the
// fields in descriptor order. Memo file (.DBT, .FPT, .GBT): blocks of one
// size, block 0 holding MEMOHEADER. All numbers little-endian unless said.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "win/kernel.h"

static_assert(std::endian::native == std::endian::little, "the file records are laid out little-endian");

#define DBF_HEADERSIZE 32
#define DBF_DESCSIZE 32
#define DBF_DESCEND 0x0D  // ends the descriptor list
#define DBF_MEMOFLAG 0x80 // bit 7 of the version byte: the table has a memo file
#define DBF_VERSIONMASK 0x7F
#define DBF_MEMOEND 0x1A // ends a memo text in dBASE III memo files
#define DBF_DEFBLOCK 512 // memo block size unless the memo file names another
#define DBF_MAXNAME 10   // characters of a field name
#define DBF_MEMOLEN 10   // length of a memo field: the block number in decimal

// Table versions (the version byte's low seven bits).
#define DBF_VER_GBASE 1 // written by early drivers; memo file .GBT
#define DBF_VER_DB3 3   // dBASE III; memo file .DBT with 512-byte blocks
#define DBF_VER_DB3B 4
#define DBF_VER_DB4 11  // dBASE IV (0x8B with memo)
#define DBF_VER_FOX 117 // FoxPro (0xF5 with memo); memo file .FPT

#pragma pack(push, 1)
typedef struct tagDBFHEADER {
    uint8_t version; // table version, bit 7 set when there is a memo file
    uint8_t year;    // last update: years since 1900
    uint8_t month;   // 1-12
    uint8_t day;     // 1-31
    uint32_t nrecs;  // number of records
    uint16_t hdrlen; // bytes before the first record: 32 + 32 x fields + 1
    uint16_t reclen; // bytes per record: 1 + the sum of the field lengths
    uint8_t reserved[20];
} DBFHEADER;

typedef struct tagDBFFIELDDESC {
    char name[11]; // up to 10 characters, NUL-padded
    char type;     // C, N, D, L, M (others read as they stand)
    uint8_t reserved1[2];
    uint16_t impwidth; // the table builder's import width; reserved elsewhere
    uint8_t length;    // field length in bytes
    uint8_t decimals;
    uint8_t reserved2[14];
} DBFFIELDDESC;

typedef struct tagMEMOHEADER {
    uint16_t nextfree;    // next free block (low word)
    uint16_t nextfree_hi; // next free block (high word); reserved to 16-bit readers
    uint8_t reserved[2];
    uint8_t blocksize[2]; // block size, big-endian
} MEMOHEADER;
#pragma pack(pop)

static_assert(sizeof(DBFHEADER) == 32, "DBFHEADER is 32 bytes");
static_assert(offsetof(DBFHEADER, nrecs) == 4 && offsetof(DBFHEADER, hdrlen) == 8 &&
                  offsetof(DBFHEADER, reclen) == 10 && offsetof(DBFHEADER, reserved) == 12,
              "DBFHEADER layout");
static_assert(sizeof(DBFFIELDDESC) == 32, "DBFFIELDDESC is 32 bytes");
static_assert(offsetof(DBFFIELDDESC, type) == 11 && offsetof(DBFFIELDDESC, impwidth) == 14 &&
                  offsetof(DBFFIELDDESC, length) == 16 && offsetof(DBFFIELDDESC, decimals) == 17,
              "DBFFIELDDESC layout");
static_assert(sizeof(MEMOHEADER) == 8 && offsetof(MEMOHEADER, blocksize) == 6, "MEMOHEADER layout");

// Results of the shared readers.
#define DBF_OK 0
#define DBF_ESHORT (-1)   // a read or write moved fewer bytes than asked
#define DBF_ECORRUPT (-2) // lengths or offsets that do not fit the file

// Today's local date as the header keeps it (years since 1900, month, day).
void dbf_today(uint8_t *year, uint8_t *month, uint8_t *day);

// Reads or writes exactly count bytes at pos; DBF_OK or DBF_ESHORT.
int dbf_read_at(HFILE file, int32_t pos, void *buffer, UINT count);
int dbf_write_at(HFILE file, int32_t pos, const void *buffer, UINT count);
// Cuts the file back to end at pos (a write of no bytes there, which ends a
// DOS file); used after a record that was not written whole at the end of a
// table, so that readers going by the file's end see no half record. Where
// the file does not end there afterwards, its byte at pos becomes 0x1A.
void dbf_cut_at(HFILE file, int32_t pos);
// The file's size in bytes, -1 when it cannot be found.
int32_t dbf_file_size(HFILE file);

// Where record n (from 1) begins; -1 when n is 0 or the place lies beyond
// what a file offset can hold.
int32_t dbf_record_pos(uint16_t hdrlen, uint16_t reclen, uint32_t n);

// Reads and checks the header of an open table: the header length must hold
// the header and the descriptor end and lie inside the file, the record
// length must hold the deletion byte. *announced := the number of
// descriptors that the header length announces. DBF_OK, DBF_ESHORT or
// DBF_ECORRUPT.
int dbf_read_header(HFILE file, DBFHEADER *header, int *announced);

// Reads up to count descriptors behind the header, stopping early at a 0x0D
// that ends the list, and checks that every field lies inside the record.
// Fills fields[] and offsets[] (the first field at 1) and *nfields.
// DBF_OK, DBF_ESHORT or DBF_ECORRUPT.
int dbf_read_fields(HFILE file, const DBFHEADER *header, int count, DBFFIELDDESC *fields, uint16_t *offsets,
                    int *nfields);

// The memo file's name: the table's path with everything from the first "."
// of its file name (not of a directory) replaced by ext (".DBT"), or ext
// appended when the name has none. False when out would overflow.
bool dbf_memo_path(const char *table, const char *ext, char *out, size_t size);

// The block size of a memo file from its header (got bytes of it read):
// 512 for table version 3; for version 11 with dbase4_byte21 header byte 21
// times 256; otherwise the big-endian word at bytes 6-7; 0 becomes 512.
uint16_t dbf_memo_block_size(uint8_t version, const uint8_t *memo_header, size_t got, bool dbase4_byte21);

// A memo field's block number from its characters: leading blanks skipped,
// decimal digits read up to the first other character; 0 when there are none.
uint32_t dbf_memo_block_number(const char *field, size_t length);
