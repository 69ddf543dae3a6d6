// KERNEL services of the Windows stand-in that need no window system:
// file access by handle (over the DOS layer), profile strings, and the
// character-set conversions of the KEYBOARD services.
#pragma once

#include "win/types.h"

extern "C" {

// ---- Files (names are DOS paths: drive letters, backslashes, OEM set) ----

#define OF_READ 0x0000
#define OF_WRITE 0x0001
#define OF_READWRITE 0x0002
#define OF_SHARE_COMPAT 0x0000
#define OF_SHARE_EXCLUSIVE 0x0010
#define OF_SHARE_DENY_WRITE 0x0020
#define OF_SHARE_DENY_READ 0x0030
#define OF_SHARE_DENY_NONE 0x0040
#define OF_PARSE 0x0100
#define OF_DELETE 0x0200
#define OF_VERIFY 0x0400
#define OF_CANCEL 0x0800
#define OF_CREATE 0x1000
#define OF_PROMPT 0x2000
#define OF_EXIST 0x4000
#define OF_REOPEN 0x8000

#define OFS_MAXPATHNAME 128

typedef struct tagOFSTRUCT {
    BYTE cBytes;     // length of the structure
    BYTE fFixedDisk; // non-zero: the file is on a fixed disk
    WORD nErrCode;   // DOS error code of a failed call
    BYTE reserved[4]; // DOS date and time words of the file
    CHAR szPathName[OFS_MAXPATHNAME]; // full DOS path of the file
} OFSTRUCT, *LPOFSTRUCT;

#define READ 0
#define WRITE 1
#define READ_WRITE 2

HFILE _lopen(LPCSTR path, int mode);
HFILE _lcreat(LPCSTR path, int attributes);
UINT _lread(HFILE file, LPVOID buffer, UINT count);   // bytes read, or (UINT)-1
UINT _lwrite(HFILE file, LPCVOID buffer, UINT count); // bytes written, or (UINT)-1
LONG _llseek(HFILE file, LONG offset, int origin);    // new position, or -1
HFILE _lclose(HFILE file);                            // 0, or HFILE_ERROR
HFILE OpenFile(LPCSTR path, LPOFSTRUCT of, UINT style);

// ---- Profile strings (WIN.INI and private INI files) ----

int GetProfileString(LPCSTR section, LPCSTR key, LPCSTR def, LPSTR out, int size);
UINT GetProfileInt(LPCSTR section, LPCSTR key, int def);
BOOL WriteProfileString(LPCSTR section, LPCSTR key, LPCSTR value);
int GetPrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR def, LPSTR out, int size, LPCSTR file);
UINT GetPrivateProfileInt(LPCSTR section, LPCSTR key, int def, LPCSTR file);
BOOL WritePrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR file);
UINT GetWindowsDirectory(LPSTR out, UINT size);

// ---- Character sets (ANSI is code page 1252, OEM is code page 437) ----

void AnsiToOem(LPCSTR ansi, LPSTR oem);
void OemToAnsi(LPCSTR oem, LPSTR ansi);
void AnsiToOemBuff(LPCSTR ansi, LPSTR oem, UINT count);
void OemToAnsiBuff(LPCSTR oem, LPSTR ansi, UINT count);
int GetKBCodePage(void);

} // extern "C"

extern "C" {

// ---- Temporary files ----

#define TF_FORCEDRIVE 0x80

// The name "X:\DIR\~PREUUUU.TMP" of a temporary file in the folder named by
// the TEMP environment variable (a DOS or Linux path; else the Linux
// temporary folder, else the root of drive C:). PRE is the first three
// characters of prefix and UUUU the unique number in hexadecimal. With a
// unique number of 0 a number is chosen whose file does not exist yet, and
// the file is created empty. With TF_FORCEDRIVE in drive the root of that
// drive is used. Answers the unique number, 0 when no name could be made.
UINT GetTempFileName(BYTE drive, LPCSTR prefix, UINT unique, LPSTR out);

} // extern "C"
