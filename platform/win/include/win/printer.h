// Printing services of the Windows stand-in: the PostScript printer driver
// (loaded by name as MIRVOPS.DRV, with its device-mode functions and
// escapes), its settings as WIN.INI keeps them, its ports (FILE: and one per
// printer queue of the print server), and the spooler that hands a finished
// job to a queue.
#pragma once

#include <cstddef>

#include "win/commdlg.h"
#include "win/types.h"

extern "C" {

// The driver's file name without its extension, as WIN.INI [devices] names
// it, and the device name it is listed under.
#define WIN_PS_DRIVER "MIRVOPS"
#define WIN_PS_DEVICE "Mirvo PostScript"
// The file port.
#define WIN_PORT_FILE "FILE:"
// Ports of print-server queues are "CUPS:" followed by the queue's name.
#define WIN_PORT_QUEUE_PREFIX "CUPS:"

// The settings of the PostScript printer, one set per device and port
// (WIN.INI section "[device,port]").
struct WIN_PSSETTINGS {
    short orientation; // DMORIENT_PORTRAIT or DMORIENT_LANDSCAPE
    short paper;       // DMPAPER_* code
    short copies;      // 1..999
    short scale;       // percent, 0 = not set
    short resolution;  // dots per inch: 300 or 600
    short duplex;      // DMDUP_SIMPLEX, DMDUP_VERTICAL or DMDUP_HORIZONTAL
    short color;       // DMCOLOR_MONOCHROME or DMCOLOR_COLOR
    short turn_wide;   // 1: the printer turns wide pages itself; 0: the program turns them
};

#define DMDUP_SIMPLEX 1
#define DMDUP_VERTICAL 2
#define DMDUP_HORIZONTAL 3
#define DMCOLOR_MONOCHROME 1
#define DMCOLOR_COLOR 2
#define DMPAPER_LEGAL 5
#define DMPAPER_TABLOID 3
#define DMPAPER_A3 8
#define DMPAPER_A5 11
#define DMPAPER_B5 13
#define DM_SCALE 0x0000010L
#define DM_PRINTQUALITY 0x0000400L
#define DM_COLOR 0x0000800L
#define DM_DUPLEX 0x0001000L

// The device mode of the driver: the public record and the driver's own
// bytes behind it (dmDriverExtra counts them).
struct WIN_PSDEVMODE {
    DEVMODE dm;
    short turn_wide; // as in WIN_PSSETTINGS
    short reserved;
};

// Reads the settings of a device on a port (defaults where WIN.INI has
// none: portrait letter, 600 dpi, one copy, simplex, colour, wide pages
// turned by the printer); always answers 1. Values out of range read as
// their default.
int win_ps_settings_read(const char *device, const char *port, WIN_PSSETTINGS *out);
// Writes them back; 1 on success.
int win_ps_settings_write(const char *device, const char *port, const WIN_PSSETTINGS *in);
// Paper size of a DMPAPER code in tenths of a millimetre; 0 for unknown codes.
int win_ps_paper_size(int paper, int *width, int *height);

// ---- Ports ----

// The ports of the PostScript printer: "FILE:" first, then one per queue
// of the print server (none when no server answers). Writes them into
// WIN.INI: [devices] "Mirvo PostScript=MIRVOPS,FILE:,CUPS:queue,..." and
// [ports] "FILE:=" and "CUPS:queue=", and makes the printer the default
// ([windows] device) when no default printer is set. Answers the number of
// ports. Queue names that a device entry cannot carry (blanks, commas,
// brackets, more than 40 characters) are left out.
int win_printer_ports_refresh(void);
// 1 when port names a print-server queue ("CUPS:name"); its name into
// queue (of size bytes).
int win_port_queue_name(const char *port, char *queue, size_t size);

// Hands a finished job file to a queue of the print server under a title.
// Answers the server's job id (above 0), or 0 with a message in error.
int win_spool_submit(const char *queue, const char *path, const char *title, char *error, size_t size);

// ---- The driver's escapes on a printer context ----

#define QUERYESCSUPPORT 8
#define GETTECHNOLOGY 20
#define GETSETPAPERORIENT 30

// An orientation record of GETSETPAPERORIENT: Orientation 1 portrait, 2
// landscape; a null input reads the orientation in force.
typedef struct tagORIENT {
    DWORD Orientation;
    DWORD Reserved[4];
} ORIENT;

// Carries out a printer escape on a printer context made by CreateDC or
// CreateIC with the driver's name: QUERYESCSUPPORT (input: the escape number
// as a 16-bit word), GETTECHNOLOGY (output: "PostScript", at least 11
// bytes), GETSETPAPERORIENT. Answers > 0 on success, 0 when the escape is
// not supported, < 0 on failure.
int Escape(HDC hdc, int escape, int input_size, LPCSTR input, void *output);

} // extern "C"
