// Basic types of the Windows stand-in. Handles are opaque native pointers;
// WPARAM and LPARAM are wide enough to carry a pointer.
#pragma once

#include <cstddef>
#include <cstdint>

typedef int BOOL;
typedef unsigned char BYTE;
typedef uint16_t WORD;
typedef uint32_t DWORD;
typedef int32_t LONG;
typedef unsigned int UINT;
typedef char CHAR;
typedef char *LPSTR;
typedef const char *LPCSTR;
typedef void *LPVOID;
typedef const void *LPCVOID;
typedef BYTE *LPBYTE;
typedef WORD ATOM;

typedef uintptr_t WPARAM;
typedef intptr_t LPARAM;
typedef intptr_t LRESULT;

#ifndef TRUE
#define TRUE 1
#define FALSE 0
#endif

#define WIN_DECLARE_HANDLE(name)                                                                        \
    struct name##__ {                                                                                   \
        int unused;                                                                                     \
    };                                                                                                  \
    typedef struct name##__ *name

typedef void *HANDLE;
WIN_DECLARE_HANDLE(HWND);
WIN_DECLARE_HANDLE(HINSTANCE);
WIN_DECLARE_HANDLE(HMENU);
WIN_DECLARE_HANDLE(HDC);
WIN_DECLARE_HANDLE(HGDIOBJ_);
WIN_DECLARE_HANDLE(HRSRC);
WIN_DECLARE_HANDLE(HHOOK);
typedef HINSTANCE HMODULE;
typedef HANDLE HGLOBAL;
typedef HANDLE HLOCAL;

// A DOS file handle as the KERNEL file calls give it; HFILE_ERROR on failure.
typedef int HFILE;
#define HFILE_ERROR ((HFILE)-1)
