// Print settings and the print dialogs: the Print and Printer Setup dialogs
// with their hooks, the print options, the Separation Colors and Print to
// File dialogs, the chosen printer and its device mode, the plate list; and
// the pdfmark records (links, notes, bookmarks) a PostScript job carries.
#pragma once

#include <cstdint>

#include "shell/lmfar.h"
#include "typeset/linenode.h"
#include "win/commdlg.h"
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

// ---- Print settings ----

// Sizes of the printer strings (with their terminating zero).
enum { PRT_NAME_BYTES = 80 };

// Page-range buttons of the Print dialog (control ids) and the value the
// range-button field keeps for each; the choice reported is value - 257.
enum {
    PRT_IDC_ALL = 1056,
    PRT_IDC_PAGES = 1058,
    PRT_IDC_LEFT = 1155,
    PRT_IDC_RIGHT = 1156,
    PRT_IDC_CURRENT = 1157,
    PRT_RANGE_VALUE_ALL = 258,
    PRT_RANGE_VALUE_PAGES = 259,
    PRT_RANGE_VALUE_LEFT = 260,
    PRT_RANGE_VALUE_RIGHT = 261,
    PRT_RANGE_VALUE_CURRENT = 262
};

// The held device mode: the driver's record with its own bytes, and
// whether one is held.
enum { PRT_DEVMODE_BYTES = 256 };
extern uint8_t prt_devmode[PRT_DEVMODE_BYTES];
extern int16_t prt_devmode_size;  // bytes held (0: none)
extern int16_t prt_devmode_valid; // 1 while a device mode is held

// What the dialogs need of the program around them; each may be null.
struct PRTDLGHOOKS {
    void (*help_hold)(int16_t hold);    // holds (1) and lets go (0) the F1 hook
    void (*environment_widths)(void);   // takes the environment's width table again
    int16_t (*separation_plugin)(void); // 1 when the separation plug-in is loaded
    int16_t (*is_default_widths)(void); // 1 when the width table in use is ENVIRON.WID
};
extern PRTDLGHOOKS prt_dialog_hooks;

// Splits a device entry "device driver(port)": the port is the text after
// the last "(" without the closing bracket, the driver the word before it
// (".DRV" appended when ext is set), the device the rest. Every output
// holds PRT_NAME_BYTES; longer parts are cut. 1 when the entry has a port.
int16_t prt_split_device_entry(const char *entry, char *driver, int16_t ext, char *device, char *port);
// A device entry from a WIN.INI [devices] value "driver,port,port...": the
// port numbered *n (0 first) makes "device driver(port)" in out
// (PRT_NAME_BYTES); *n becomes the next port's number, 0 after the last.
// 0 when there is no such port, the port is "None" or the entry does not fit.
int16_t prt_parse_device_entry(const char *device, const char *value, char *out, int16_t *n);
// The device mode for a job of the given page orientation (wide 1: landscape):
// read from the driver, its orientation set, a scale below 40 percent raised
// to 40 after asking; 1 to go on, 0 to stop.
int16_t prt_ext_device_mode(HWND window, const char *driver, const char *device, const char *port,
                            int16_t wide);

// The print-options dialog over the option bits (in/out): 1 after OK, 2
// when separations are on with no plate and the user wants to choose again,
// 0 after Cancel.
int16_t prt_print_options(HWND parent, int16_t *options);
// The Separation Colors dialog over the plate list; 1 after OK.
int16_t prt_separation_colors(HWND parent);
// Adds a plate to the list unless a plate of that name is listed; 1 when added.
int16_t prt_plate_add(int16_t plate);
// The name of a plate: a process plate's or the colour table's (empty for
// an unknown index).
const char *prt_plate_name(int16_t plate);

// Dialog procedures and hooks, by the names their templates go with.
LRESULT LMPRINTHOOK(HWND dialog, UINT message, WPARAM word, LPARAM lparam);
LRESULT LMSETUPHOOK(HWND dialog, UINT message, WPARAM word, LPARAM lparam);
LRESULT LMPRINTOPTIONS(HWND dialog, UINT message, WPARAM word, LPARAM lparam);
LRESULT DLGSEPCOLORSINFO(HWND dialog, UINT message, WPARAM word, LPARAM lparam);
LRESULT DLGPRTFL(HWND dialog, UINT message, WPARAM word, LPARAM lparam);

// ---- pdfmark ----

// The tag names pdfmark output looks for (16 bytes each): the bookmark tag,
// the level prefix (a level tag is the prefix, less a level digit it ends
// in, followed by a digit),
// the link tag, and three tags of generated entries.
struct PSTAGS {
    char bookmark[16];
    char level_prefix[16];
    char link[16];
    char generated_entry[16];   // counts as an outline child
    char generated_section[16]; // counts the entries up to the next section
    char generated_title[16];   // counts the sections that follow
};
extern PSTAGS ps_tag_settings;
// The tag names from their message texts: the two first "|" fields of
// bookmarks (the bookmark tag and the level prefix), and the link tag and
// the three generated tags from generated[0..3], each cut by the count of
// trailing "=" and blanks of generated[3] and without a leading "@". Null
// or empty texts leave their names as they are.
void ps_tags_from_messages(PSTAGS *out, const char *bookmarks, const char *const generated[4]);
// The same from messages 1144 and 1155 to 1158 when the message file has
// them: each print job's prolog.
void ps_load_tags(void);

// The page-drawing hook: for a text run drawn at (x, y) of the line being
// drawn (rnd_line_drawn), the notes, links and bookmarks it makes.
void ps_page_hook(int16_t ws, const RUNREC *run, const uint8_t *text, int16_t x, int16_t y);
// A note or cross-reference link for the item at offset of a paragraph text
// of len bytes, the run at (x, y), w wide and h high.
void ps_annotation_in(uint16_t offset, const uint8_t *text, uint16_t len, int16_t x, int16_t y, int16_t w,
                      int16_t h);
// A composed line as pdfmark output reads it: its paragraph's tag and text,
// its geometry in page units, and a key that names the line.
struct PSLINE {
    const char *tag;
    const uint8_t *text; // the paragraph's text
    uint16_t len;
    int16_t x, width;                  // left edge and measure
    int16_t baseline, ascent, descent; // baseline y and the heights about it
    uintptr_t key;
};
// A paragraph link for a line (at most one a line).
void ps_link_of(const PSLINE *line);
// An outline entry for a line; following holds the tags of the count
// paragraphs after it (for the entry's first count).
void ps_bookmark_of(const PSLINE *line, const char *const *following, int count);
// The same for a composed line node.
void ps_link_line(FARPTR line);
void ps_bookmark_line(FARPTR line);
// Outline children among the paragraphs that follow (their tags): for a
// level (0 the bookmark tag, 1..9 the level tags) the entries of the next
// level, or of the level after it when there are none; for a generated
// title (10) its sections, for a generated section (11) its entries.
int16_t ps_outline_children(const char *const *following, int count, int16_t level);
int16_t ps_generated_children(const char *const *following, int count, int16_t kind);
// Rewrites the count after "/Count" at pos of an outline block, using the
// blanks after "/Count" and moving what follows when the number is longer;
// 1 when done.
int16_t ps_patch_count(int16_t block, int32_t pos, int16_t count);
// Forgets every buffered entry and the link state (between jobs and tests).
void ps_reset(void);
// Installs the pdfmark hook, refreshes the printer ports: start-up.
void prt_dialogs_start(void (*help_hold)(int16_t hold));

} // extern "C"
