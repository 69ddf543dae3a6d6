// Output filters ("dbx1*.flt") and formatters ("dbf1*.fmt") of the program
// directory (recipe item 225): finding them, the records kept of each, the
// current filter, and the format request handed to a formatter.
#pragma once

#include "qrn1dbf/qrn1dbf.h"
#include "win/module.h"
#include "win/types.h"

#include <cstddef>
#include <cstdint>

extern "C" {

enum { FLT_NOT_FOUND = 17, FLT_INI_SIZE = 256 };

// Filter flags.
enum { FLT_TARGET_IN_217 = 0x01, FLT_TABLES = 0x08 };

#pragma pack(push, 1)
typedef struct tagFILTERENTRY {
    char file[13];
    char description[32];
    char short_name[16];
    uint32_t flags;
    uint16_t module; // slot of the loaded library, 0 when not loaded
} FILTERENTRY;

typedef struct tagFORMATTERENTRY {
    char description[32];
    char short_name[9];
    uint16_t type;   // base type of the values it formats (1-5)
    uint16_t module; // slot of the library, loaded until the program ends
    uint32_t init, field_attr, default_format, format_item, close; // slots of the entries, 0 when absent
} FORMATTERENTRY;

// The request of FmtFormatItem.
typedef struct tagFMTREQUEST {
    const uint8_t *value;
    uint16_t length;
    uint8_t base_type;
    uint8_t form;
    FORMATREC *format;
    const uint8_t *sort_table; // 512 bytes
    FARPROC file_fmt;          // the filter's FltFileFmt, null when none
    uint32_t dm;
} FMTREQUEST;

// The record handed to a formatter's FmtFieldAttr with the owner window:
// the windows are 16-bit handles; reserved is 0.
typedef struct tagFMTCALL {
    uint16_t reserved;
    uint16_t frame;      // the button frame
    uint16_t palette;    // the field palette
    uint16_t three_d;    // the 3D-dialogs value
    uint16_t module;     // slot of the formatter's library
    FORMATREC *format;   // the shared format record, holding the format to edit
    FILTERENTRY *filter; // the current output filter, null when none
} FMTCALL;
#pragma pack(pop)
static_assert(offsetof(FMTCALL, format) == 10, "formatter call record layout");
static_assert(sizeof(FILTERENTRY) == 67, "filter entry size");
static_assert(sizeof(FORMATTERENTRY) == 65, "formatter entry size");

// Entries of the libraries (plug-ins export them in upper case).
typedef int16_t (*FLTGETINFOPROC)(char *description, char *short_name, uint32_t *flags, uint16_t *version);
typedef int16_t (*FMTGETINFOPROC)(char *description, char *short_name, uint16_t *type, uint16_t *reserved);
typedef int16_t (*FMTINITPROC)(int16_t, int16_t, const char *ini_path);
typedef const char *(*FMTDEFAULTPROC)(int16_t one, int16_t currency);
typedef const char *(*FMTFORMATPROC)(const FMTREQUEST *request);
typedef int16_t (*FMTFIELDATTRPROC)(int16_t number, void *block);

// The filters kept, and the current one (-1 when none).
extern FILTERENTRY *tlx_filters;
extern uint16_t tlx_filter_count;
extern int16_t tlx_current_filter;
extern FORMATTERENTRY *tlx_formatters;
extern uint16_t tlx_formatter_count;

// The INI file handed to the libraries.
extern char tlx_ini_path[FLT_INI_SIZE];

int16_t FltScanFilters(void);
int16_t FltSelect(const char *description); // 0 or 17
void FltFreeCurrent(void);
void FltFreeList(void);
HINSTANCE FltCurrentModule(void); // null when none is loaded
int16_t FmtScanFormatters(void);
void FmtFreeLibraries(void);

// An entry of a library by name (matched without regard to case, as the
// libraries export their entries in upper case).
FARPROC FltFindEntry(HINSTANCE module, const char *name);
// The host handle and entry of the slots kept in the records.
HINSTANCE FltModule(uint16_t slot);
FARPROC FmtEntry(uint32_t slot);

// The default format text of the first formatter of a base type (the
// store's hook): 1 when one handles it.
int16_t FmtDefaultFormat(int16_t base_type, int16_t currency, char *out, size_t size);
// The formatter whose short name is name, -1 when none.
int16_t FmtFind(const char *short_name);
// Formats a value with the formatter of a short name; null when none.
const char *FmtFormat(int16_t formatter, const FMTREQUEST *request);

} // extern "C"
