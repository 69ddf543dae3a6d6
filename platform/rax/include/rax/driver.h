// The calling protocol between the database-access library and a table
// driver plug-in. The library finds these exports by name; handles are the
// driver's own pointers, words are 16-bit, counts 32-bit, and every entry
// answers 0 or a result code.
#pragma once

#include "rax/rax.h"

extern "C" {

// The field descriptor handed to a driver's DB_FLDGET.
typedef struct tagDBFLDDESC {
    void *table;
    void *buffer;
    uint16_t field;
    uint16_t type;
    uint16_t length;
    char *value;
} DBFLDDESC;

typedef int16_t (*DB_GETINFO_FN)(void *instance, char *text, uint16_t *w1, uint16_t *version, uint16_t *w2);
typedef int16_t (*DB_INIT_FN)(uint16_t, uint16_t, uint16_t, uint16_t);
typedef int16_t (*DB_EXIT_FN)(uint16_t, uint16_t);
// The driver's own string id (the texts of its result codes above 255);
// answers the length, 0 when it has none.
typedef int16_t (*DB_LOADSTRING_FN)(uint16_t id, char *buffer, uint16_t size);
typedef int16_t (*DB_TBLOPEN_FN)(uint16_t, uint16_t, const char *file, uint16_t, uint16_t, unsigned int mode,
                                 void **table);
typedef int16_t (*DB_TABLE_FN)(void *table); // TBLCLOSE, RECFIRST, RECLAST, RECNEXT, RECPREV
typedef int16_t (*DB_TBLNRECS_FN)(void *table, uint32_t *count);
typedef int16_t (*DB_TBLCREATE_FN)(uint16_t, uint16_t, const RAXCREATE *create);
typedef int16_t (*DB_RECBUFOPEN_FN)(void *table, void **buffer);
typedef int16_t (*DB_BUFFER_FN)(void *buffer); // RECBUFCLOSE, RECBUFEMPTY
typedef int16_t (*DB_RECBUFCOPY_FN)(void *source, void *target);
typedef int16_t (*DB_TABLEBUF_FN)(void *table, void *buffer); // RECGET, RECUPDATE, RECAPPEND, RECINSERT
typedef int16_t (*DB_RECGOTO_FN)(void *table, uint32_t number);
typedef int16_t (*DB_RECNFLDS_FN)(void *table, uint16_t *count);
typedef int16_t (*DB_RECNUM_FN)(void *table, uint32_t *number);
typedef int16_t (*DB_FLDGETNAME_FN)(void *table, uint16_t field, char **name);
typedef int16_t (*DB_FLDGETWORD_FN)(void *table, uint16_t field, uint16_t *word); // LENGTH, TYPE
typedef int16_t (*DB_FLDGETHANDLE_FN)(void *table, const char *name, uint16_t *field);
typedef int16_t (*DB_FLDBLANK_FN)(void *buffer, uint16_t field, uint16_t *flag);
typedef int16_t (*DB_FLDGET_FN)(DBFLDDESC *desc);
typedef int16_t (*DB_FLDPUT_FN)(void *buffer, uint16_t field, uint16_t length, const char *value);
typedef int16_t (*DB_FLDGETBYTE_FN)(void *buffer, uint16_t field, uint16_t start, char *block, uint32_t count,
                                    uint32_t *got);
typedef int16_t (*DB_FLDFIND_FN)(void *table, const void *key, uint16_t length, uint16_t mode);

} // extern "C"
