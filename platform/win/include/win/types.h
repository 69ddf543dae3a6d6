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

// Drawing objects. Every GDI object handle converts to HGDIOBJ.
typedef void *HGDIOBJ;
WIN_DECLARE_HANDLE(HPEN);
WIN_DECLARE_HANDLE(HBRUSH);
WIN_DECLARE_HANDLE(HFONT);
WIN_DECLARE_HANDLE(HBITMAP);
WIN_DECLARE_HANDLE(HRGN);
WIN_DECLARE_HANDLE(HPALETTE);
WIN_DECLARE_HANDLE(HICON);
WIN_DECLARE_HANDLE(HACCEL);
WIN_DECLARE_HANDLE(HMETAFILE);
WIN_DECLARE_HANDLE(HTASK);
typedef HICON HCURSOR;

typedef DWORD COLORREF;
typedef void (*FARPROC)(void);
typedef int16_t SHORT;
typedef uint8_t UCHAR;
typedef uintptr_t UINT_PTR;

#define LOWORD(l) ((WORD)((DWORD)(uintptr_t)(l) & 0xFFFF))
#define HIWORD(l) ((WORD)(((DWORD)(uintptr_t)(l) >> 16) & 0xFFFF))
#define LOBYTE(w) ((BYTE)((w) & 0xFF))
#define HIBYTE(w) ((BYTE)(((WORD)(w) >> 8) & 0xFF))
#define MAKELONG(lo, hi) ((LONG)(((DWORD)(WORD)(lo)) | (((DWORD)(WORD)(hi)) << 16)))
#define MAKELPARAM(lo, hi) ((LPARAM)(DWORD)MAKELONG(lo, hi))
#define MAKEWORD(lo, hi) ((WORD)(((BYTE)(lo)) | ((WORD)((BYTE)(hi))) << 8))

typedef struct tagPOINT {
    int x;
    int y;
} POINT, *LPPOINT;

typedef struct tagSIZE {
    int cx;
    int cy;
} SIZE, *LPSIZE;

typedef struct tagRECT {
    int left;
    int top;
    int right;
    int bottom;
} RECT, *LPRECT;
typedef const RECT *LPCRECT;

// A point packed as a window message carries it: x in the low word, y in the high word.
#define MAKEPOINT(l) (POINT{(SHORT)LOWORD(l), (SHORT)HIWORD(l)})

// A DOS file handle as the KERNEL file calls give it; HFILE_ERROR on failure.
typedef int HFILE;
#define HFILE_ERROR ((HFILE)-1)
