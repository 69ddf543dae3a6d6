// The database-access library of the database programs. It hands each call
// to the table driver of the database type: the xBase driver (type 1, the
// plug-in "xbaccess" of the program directory), temporary keyed tables
// (type 3) and substitution tables (type 4), the last two built in.
// Every entry answers 0 or a result code (128 and up access errors, 255 not
// supported); driver codes pass through.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

typedef uint32_t RAXHANDLE;

enum {
    RAX_OK = 0,
    RAX_NO_MEMORY = 128,
    RAX_BAD_HANDLE = 129,
    RAX_CANNOT_OPEN = 130,
    RAX_FILE_EXISTS = 131,
    RAX_BAD_TYPE = 132,
    RAX_NO_RECORDS = 133,
    RAX_AT_LAST = 134,
    RAX_AT_FIRST = 135,
    RAX_BAD_RECORD = 136,
    RAX_BAD_FIELD = 137,
    RAX_NO_SUCH_FIELD = 138,
    RAX_KEY_NOT_FOUND = 139,
    RAX_WRITE_FAILED = 140,
    RAX_NO_DRIVER = 141,
    RAX_NOT_SUPPORTED = 255,
};

// Database types.
enum { RAX_TYPE_XBASE = 1, RAX_TYPE_TEMP = 3, RAX_TYPE_DICT = 4 };

// Open modes of RAX_TBLOPEN.
enum { RAX_OPEN_READ = 0, RAX_OPEN_NEW = 2 };

// Modes of RAX_FLDGETBYTE and RAX_FLDFIND.
enum { RAX_BYTES_NEXT = 0, RAX_BYTES_START = 1, RAX_BYTES_END = 2 };
enum { RAX_FIND_FIRST = 1, RAX_FIND_NEXT = 2 };

// The start block of RAX_APIINIT.
typedef struct tagRAXSTARTBLOCK {
    const char *directory;   // program directory: where the drivers are
    uint32_t ctp_instance;   // index library instance
    uint16_t flags;          // 1
    void *window;            // main window
    const char *application; // "TLX"
    const char *ini_path;
} RAXSTARTBLOCK;

// The field descriptor of RAX_FLDGET: the caller sets table, buffer and
// field; the library fills type, length and value (valid until the next
// call).
typedef struct tagFLDDESC {
    RAXHANDLE table;
    RAXHANDLE buffer;
    uint16_t field;
    uint16_t type;
    uint16_t length;
    const uint8_t *value;
} FLDDESC;

#pragma pack(push, 1)
// A field of a create record (38 bytes).
typedef struct tagRAXFIELDDEF {
    char name[32];
    uint16_t type;
    uint16_t length;
    uint16_t decimals;
} RAXFIELDDEF;
#pragma pack(pop)
static_assert(sizeof(RAXFIELDDEF) == 38, "field description size");

typedef struct tagRAXCREATE {
    uint16_t kind; // 3
    char file[160];
    uint16_t field_count;
    const RAXFIELDDEF *fields;
} RAXCREATE;

int16_t RAX_APIINIT(const RAXSTARTBLOCK *block, RAXHANDLE *api);
int16_t RAX_APIEXIT(RAXHANDLE api);
int16_t RAX_GETERRORSTRING(RAXHANDLE api, int16_t code, char *buffer, int16_t size);
int16_t RAX_GETCOMMDLGTYPE(RAXHANDLE api, int16_t i, char *buffer, int16_t size);
// The database type of a file (by its extension) and whether the
// character set of its text can be chosen.
int16_t RAX_GETTABLETYPE(RAXHANDLE api, const char *file, int16_t *type, int16_t *charset_flag);
int16_t RAX_DBOPEN(RAXHANDLE api, int16_t type, const char *a, const char *b, const char *c, RAXHANDLE *db);
int16_t RAX_DBCLOSE(RAXHANDLE db);
int16_t RAX_TBLOPEN(RAXHANDLE db, const char *name, uint16_t w1, uint16_t w2, uint16_t mode,
                    RAXHANDLE *table);
int16_t RAX_TBLCLOSE(RAXHANDLE table);
int16_t RAX_TBLCREATE(RAXHANDLE db, const RAXCREATE *create);
int16_t RAX_TBLNRECS(RAXHANDLE table, uint32_t *count);
int16_t RAX_RECNUM(RAXHANDLE table, uint32_t *number);
int16_t RAX_RECNFLDS(RAXHANDLE table, uint16_t *count);
int16_t RAX_RECBUFOPEN(RAXHANDLE table, RAXHANDLE *buffer);
int16_t RAX_RECBUFCLOSE(RAXHANDLE buffer);
int16_t RAX_RECBUFEMPTY(RAXHANDLE buffer);
int16_t RAX_RECBUFCOPY(RAXHANDLE target, RAXHANDLE source);
int16_t RAX_RECFIRST(RAXHANDLE table);
int16_t RAX_RECNEXT(RAXHANDLE table);
int16_t RAX_RECPREV(RAXHANDLE table);
int16_t RAX_RECLAST(RAXHANDLE table);
int16_t RAX_RECGOTO(RAXHANDLE table, uint32_t number);
int16_t RAX_RECGET(RAXHANDLE table, RAXHANDLE buffer);
int16_t RAX_RECINSERT(RAXHANDLE table, RAXHANDLE buffer);
int16_t RAX_FLDGET(FLDDESC *desc);
int16_t RAX_FLDGETBYTE(RAXHANDLE buffer, uint16_t field, uint16_t mode, char *block, uint16_t size,
                       uint16_t *length);
int16_t RAX_FLDPUT(RAXHANDLE buffer, uint16_t field, uint16_t length, const void *value);
int16_t RAX_FLDGETNAME(RAXHANDLE table, uint16_t field, const char **name);
int16_t RAX_FLDGETTYPE(RAXHANDLE table, uint16_t field, uint16_t *type);
int16_t RAX_FLDGETLENGTH(RAXHANDLE table, uint16_t field, uint16_t *length);
int16_t RAX_FLDGETHANDLE(RAXHANDLE table, const char *name, uint16_t *field);
int16_t RAX_FLDBLANK(RAXHANDLE buffer, uint16_t field, uint16_t *flag);
int16_t RAX_FLDFIND(RAXHANDLE table, const void *key, uint16_t length, uint16_t mode);

} // extern "C"
