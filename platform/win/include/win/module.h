// KERNEL module services of the Windows stand-in: loading libraries by name
// (ELF shared objects through dlopen), finding procedures by name, module
// file names, procedure instances, starting programs, the error mode.
#pragma once

#include "win/types.h"

extern "C" {

// A failed LoadLibrary or WinExec answers a value below 32, as Windows 3.x does.
#define HINSTANCE_ERROR ((HINSTANCE)32)
#define WIN_ERR_OUT_OF_MEMORY 0
#define WIN_ERR_FILE_NOT_FOUND 2
#define WIN_ERR_PATH_NOT_FOUND 3
#define WIN_ERR_BAD_FORMAT 11 // not a loadable library or program

// name is a DOS or Linux path; a name without a directory is looked for in the
// current directory, the program's directory and then the library path.
HINSTANCE LoadLibrary(LPCSTR name);
void FreeLibrary(HINSTANCE module);
// A procedure of a loaded library by name, matched without regard to case
// (the exact spelling first); NULL when absent.
FARPROC GetProcAddress(HINSTANCE module, LPCSTR name);
// module NULL: the program itself; otherwise a module by its name ("MMFILTER" or "MMFILTER.WLD").
HMODULE GetModuleHandle(LPCSTR name);
// The full path of the module's file in its DOS form; the characters copied.
int GetModuleFileName(HINSTANCE module, LPSTR out, int size);
int GetModuleUsage(HINSTANCE module);

// Procedure instances: in this world the procedure itself.
FARPROC MakeProcInstance(FARPROC proc, HINSTANCE instance);
void FreeProcInstance(FARPROC proc);

// Starts a program: the first word of commandLine names it (a DOS or Linux
// path), the rest are its arguments, split at blanks ("double quotes" group
// a word). It is started with an argument list, never through a shell.
// Answers a value above 31 on success, else an error code below 32.
UINT WinExec(LPCSTR commandLine, UINT show);

#define SEM_FAILCRITICALERRORS 0x0001
#define SEM_NOGPFAULTERRORBOX 0x0002
#define SEM_NOOPENFILEERRORBOX 0x8000
UINT SetErrorMode(UINT mode);

DWORD GetVersion(void); // 3.10 on DOS 5.0: 0x0500 in the high word, 0x0A03 in the low word
DWORD GetWinFlags(void);
#define WF_PMODE 0x0001
#define WF_CPU386 0x0004
#define WF_ENHANCED 0x0020
#define WF_80x87 0x0400

void Yield(void);
HTASK GetCurrentTask(void);
void FatalExit(int code);
void OutputDebugString(LPCSTR text);

} // extern "C"
