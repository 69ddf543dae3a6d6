// The automation add-on LMAPI.DLL as the program calls it, and the program's
// automation procedures as the add-on calls them.
//
// The program hands LMAPIINIT 29 procedures in a fixed order; the add-on
// tells nothing back but through their answers. LumatraBusy hears 1 before
// and 0 after every menu command; KillAPI is called once at the end.
//
// This add-on stays idle unless the environment variable MIRVO_LMAPI_SCRIPT
// names a script. Once the program is started (LUMATRAST answers 0) it runs
// one line of the script per timer tick, writes "NAME result" on standard
// output for each, stops at the first line that answers 0 unless that line
// starts with "-", and then ends the program (only SAVECHAPT saves). When
// MIRVO_LMAPI_STATUS names a file, the add-on writes "0" there when every
// line answered non-zero, else "1".
#pragma once

#include <cstdint>

#include "win/types.h"

extern "C" {

// The buffer GETHEADER fills: its caller gives at least this many bytes.
#define LMAPI_HEADER_BYTES 256

// The procedures, in the order LMAPIINIT receives them.
enum {
    LMAPI_LOADCHAPT,
    LMAPI_LOADPUBLI,
    LMAPI_PRINTCHAP,
    LMAPI_PRINTPUBL,
    LMAPI_INDEXPUBL,
    LMAPI_COLLECTIN,
    LMAPI_RENUMBER,
    LMAPI_REANCHOR,
    LMAPI_REFLOWTEX,
    LMAPI_CREATEFRA,
    LMAPI_DELETEALL,
    LMAPI_MODIFYFRA,
    LMAPI_WEIGHANCH,
    LMAPI_GETCHAPTE,
    LMAPI_GETHEADER,
    LMAPI_SETHEADER,
    LMAPI_GETLASTCO,
    LMAPI_SETFIRSTC,
    LMAPI_GETLASTSIDE,
    LMAPI_SETFIRSTSIDE,
    LMAPI_SAVECHAPT,
    LMAPI_REDRAW,
    LMAPI_TOCPUBLIC,
    LMAPI_GETLASTPA,
    LMAPI_SETFIRSTP,
    LMAPI_GETCHPNAM,
    LMAPI_SELPRINTE,
    LMAPI_SETPRINTF,
    LMAPI_LUMATRAST,
    LMAPI_PROCS
};

// The procedures' shapes: paths and texts are DOS-side strings; words are
// 16-bit values.
typedef int16_t (*LMAPI_V)(void);
typedef int16_t (*LMAPI_S)(const char *text);
typedef int16_t (*LMAPI_W)(int16_t a);
typedef int16_t (*LMAPI_WW)(int16_t a, int16_t b);
typedef int16_t (*LMAPI_SW)(const char *text, int16_t a);
typedef int16_t (*LMAPI_SWW)(const char *text, int16_t a, int16_t b);
typedef int16_t (*LMAPI_OUT)(char *out); // LMAPI_HEADER_BYTES
typedef int16_t (*LMAPI_CREATE)(const char *anchor, const char *tag, int16_t width, int16_t height,
                                const char *path, int16_t kind, int16_t format, int16_t fit);

#define LMAPI_ARGS29(T) T, T, T, T, T, T, T, T, T, T, T, T, T, T, T, T, T, T, T, T, T, T, T, T, T, T, T, T, T
typedef int16_t (*LMAPIINITPROC)(LMAPI_ARGS29(FARPROC));
typedef void (*LMAPIBUSYPROC)(int16_t busy);
typedef void (*LMAPIKILLPROC)(void);

} // extern "C"
