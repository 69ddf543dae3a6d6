// The entity-reference library ENTLINK.DLL as its host calls it: the entry
// points by name, their arguments and answers, and the result record of an
// evaluation.
//
// The entity database is a Paradox table beside the chapter (the chapter's
// name with ".DB"). Its fields: NAME (alpha, the key), VALUE (alpha), KIND
// (short: 0 the value is the text, 1 the value names a text file, 2 the value
// names a file that the library copies into its temporary folder), FORMAT
// (short: the text filter of a file value), and any others. A reference
// "NAME,FIELD" shows the row's FIELD as text; "NAME" alone its VALUE.
//
// Paths handed across are DOS paths. Every entry answers 0 for success.
#pragma once

#include <cstddef>
#include <cstdint>

#include "win/types.h"

extern "C" {

// The longest name, argument and definition texts the host hands over.
#define ENT_TEXT_BYTES 151
#define ENT_DEFINE_BYTES 33
#define ENT_VALUE_BYTES 260

// The answer of an evaluation: kind 0 text, 1 text file, 2 temporary file;
// format the filter format of a file; value the text or the DOS path.
struct ENTRESULT {
    int16_t kind;
    int16_t format;
    char value[ENT_VALUE_BYTES];
};

// Answers besides 0.
#define ENT_ERR_NO_TABLE 1  // the database cannot be read
#define ENT_ERR_NOT_FOUND 2 // no row of that name, or no field of that name
#define ENT_ERR_CANCEL 3    // the user cancelled a dialog
#define ENT_ERR_WRITE 4     // the database could not be written
#define ENT_ERR_ARGS 5      // a missing or bad argument

// EntLinkInit(main window, application name, MIRVOLM.INI path, reserved,
// where the library's context goes).
typedef int16_t (*ENTINITPROC)(HWND main, const char *application, const char *ini, void *reserved,
                               uint32_t *context);
typedef int16_t (*ENTEXITPROC)(uint32_t context);
typedef int16_t (*ENTEVALPROC)(uint32_t context, const char *database, const char *name, const char *argument,
                               ENTRESULT *result);
// EntLinkEdit: name and argument (ENT_TEXT_BYTES each) in and out; 0 when
// the user chose OK.
typedef int16_t (*ENTEDITPROC)(uint32_t context, const char *database, char *name, char *argument);
// EntLinkDefine: writes the row NAME with the value text (kind 0).
typedef int16_t (*ENTDEFINEPROC)(uint32_t context, const char *database, const char *name, const char *value);
typedef int16_t (*ENTCOPYPROC)(uint32_t context, const char *from, const char *to);
// EntLinkMergeFile: every row of the chosen table into the database (a row
// of a name already there replaces it).
typedef int16_t (*ENTMERGEPROC)(uint32_t context, const char *chosen, const char *database);
typedef int16_t (*ENTDATETIMEPROC)(void);
typedef int16_t (*ENTPREFSPROC)(HWND main, const char *ini);
// EntDefEdit: the definition text (ENT_DEFINE_BYTES, "NAME,VALUE") in and
// out; on OK the row is written and 0 answered.
typedef int16_t (*ENTDEFEDITPROC)(uint32_t context, const char *database, char *text);

// The library's temporary folder: MIRVOLM.INI [Entity] TempDir, else the
// folder ENTTEMP in [Entity] ExePath. Values of kind 2 are files in it;
// the host deletes such a file after loading it only when it lies there.
#define ENT_TEMP_KEY "TempDir"
#define ENT_TEMP_FOLDER "ENTTEMP"

} // extern "C"
