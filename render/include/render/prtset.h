// Print settings and the print dialogs: the Print and Printer Setup dialogs
// with their hooks, the print options, the Separation Colors and Print to
// File dialogs, the chosen printer and its device mode, the plate list; and
// the pdfmark records (links, notes, bookmarks) a PostScript job carries.
#pragma once

#include <cstdint>

#include "win/types.h"

extern "C" {

// The print settings: a saved copy and the working copy of the Print dialog.
struct PRINTSET {
    int16_t wide;          // the page's wide-page flag
    int16_t landscape;     // 1 when the device mode is landscape
    char device_entry[80]; // "device driver(port)", empty: the default printer
    int16_t copies;
    int16_t options; // 0x01 collate ... 0x80 empty plates
    int16_t from_page;
    int16_t range_button; // 258..262
    int16_t to_page;
};
extern PRINTSET prt_settings_saved, prt_settings;

// Options of the Print dialog.
enum {
    PRTSET_COLLATE = 0x01,
    PRTSET_REVERSED = 0x02,
    PRTSET_CROP_MARKS = 0x04,
    PRTSET_SEPARATIONS = 0x08,
    PRTSET_TILING = 0x10,
    PRTSET_LARGE_PAPER = 0x20,
    PRTSET_HIDDEN_PICTURES = 0x40,
    PRTSET_EMPTY_PLATES = 0x80
};

// The chosen printer.
extern char prt_device_name[80], prt_driver_name[80], prt_port_name[80];
extern int16_t prt_is_postscript; // the printer answered "PostScript"

// The plate list: plate numbers (colour-table indexes, or -1..-4 for the
// process plates) and their count.
enum { PRT_MAX_PLATES = 256 };
extern int16_t prt_plates[PRT_MAX_PLATES];
extern int16_t prt_plate_count;
// Name of a process plate -1..-4; null for other numbers.
const char *prt_process_plate_name(int16_t plate);

int16_t prt_print_dialog(HWND parent, int16_t *range, int16_t *from, int16_t *to, int16_t *options,
                         int16_t *copies);
void prt_reset_settings(int16_t options);
void prt_select_device(void);
void prt_printer_setup(void);
int16_t prt_device_mode_valid(int16_t wide);
int16_t prt_check_spooler(void);

// pdfmark output: the settings, and the records of a job.
extern int16_t ps_acrobat, ps_notes;
extern int16_t ps_page_counter; // 1 at each copy's start, + 1 per side
// The prolog of a copy: tag-name settings loaded, level flags cleared, the
// pdfmark definition sent.
void ps_prolog(void);
void ps_annotation(int16_t offset, const uint8_t *text, int16_t x, int16_t y, int16_t w, int16_t h);
void ps_link(const char *tag, const uint8_t *text, uint16_t line);
void ps_bookmark(const char *tag, uint16_t line);
void ps_flush_bookmarks(void);
int16_t ps_bookmarks_configured(void);

} // extern "C"
