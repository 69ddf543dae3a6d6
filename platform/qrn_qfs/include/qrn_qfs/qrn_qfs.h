// The buffered-text-file and file-dialog library of the database programs.
// Paths are DOS paths; files are DOS file handles of the KERNEL calls.
#pragma once

#include "win/types.h"

#include <cstdint>

extern "C" {

// A buffered file opened by QfsOpen.
typedef struct QFSFILE QFSFILE;

// Modes of QfsOpenFile.
enum { QFS_READ = 0, QFS_CREATE = 4096, QFS_TEST_OUTPUT = 16384 };

// The request record of the file dialogs, filled by the caller.
typedef struct tagQFSREQUEST {
    HWND owner;
    uint32_t value;
    const char *start;  // default extension or start directory
    char *file;         // the chosen file (at least 256 bytes)
    const char *filter; // "description|pattern|..." filter text
    uint16_t flag;      // 1
} QFSREQUEST;

// Answers of QfsQuerySave.
enum { QFS_CANCEL = 0, QFS_YES = 6, QFS_NO = 7 };

// The directory text is rewritten in place as a full DOS path without a
// closing backslash (the root keeps its own); the buffer holds at least
// 128 bytes.
int16_t QfsNormalizeDir(char *dir);                                                     // ordinal 2
void QfsSplitPath(const char *path, char *dir, char *name);                             // ordinal 3
HFILE QfsOpenFile(HWND window, int16_t mode, const char *path);                         // ordinal 4
int16_t QfsRead(QFSFILE *file, void *buffer, uint16_t count);                           // ordinal 5
int16_t QfsReadLine(QFSFILE *file, char *buffer, uint16_t size);                        // ordinal 6
void QfsClose(QFSFILE *file);                                                           // ordinal 7
QFSFILE *QfsOpen(HWND window, const char *path, const uint8_t *codepage, int16_t flag); // ordinal 8
LONG QfsTell(HFILE file);                                                               // ordinal 11
int16_t QfsSkipTo(QFSFILE *file, uint8_t byte);                                         // ordinal 12
LONG QfsCopyToFile(QFSFILE *file, HFILE target, LONG length);                           // ordinal 13
int16_t QfsOpenDialog(QFSREQUEST *request);                                             // ordinal 14
int16_t QfsSaveAsDialog(QFSREQUEST *request);                                           // ordinal 15
int16_t QfsQuerySave(QFSREQUEST *request, int16_t untitled);                            // ordinal 16
int16_t QfsMessageBox(HWND window, HINSTANCE instance, UINT caption_id, UINT text_id,
                      const char *argument); // 18

// Where the dialogs and message boxes get their answers and texts. Without
// a dialog hook the file dialogs answer "cancelled"; without a string
// loader the message box shows the string numbers.
enum { QFS_DLG_OPEN = 1, QFS_DLG_SAVEAS = 2, QFS_DLG_QUERYSAVE = 3 };
typedef int16_t (*QFSDIALOGHOOK)(int16_t kind, QFSREQUEST *request, int16_t untitled);
typedef int (*QFSSTRINGLOADER)(HINSTANCE instance, UINT id, char *buffer, int size);
typedef void (*QFSMESSAGEHOOK)(HWND window, const char *caption, const char *text);
void QfsSetDialogHook(QFSDIALOGHOOK hook);
void QfsSetStringLoader(QFSSTRINGLOADER loader);
void QfsSetMessageHook(QFSMESSAGEHOOK hook);

} // extern "C"
