// The File menu's document commands: Open, Save, Save As, New, Revert, Load
// Different Style, Save Style As, Load Text/Picture, the paste contexts,
// Manage Width Table and Manage Publication, run through the file-dialog
// library (platform/lmwfef) with its call-backs STRUCTADDRIS and CBDIALOG;
// the file-name dialog that the file selector runs; and two printing
// routines of the automation interface.
//
// Every command follows one protocol: the context is set, the library
// prepares the command (ordinal 4), the command's own step runs (5, 6 or
// 7), and ordinal 9 ends it. A status of 0 or 3 leaves the document as it
// was; 1 with a zero code runs the command's body; any other status shows
// the command's alert and ends the command (the program goes on, with its
// unsaved work).
#pragma once

#include <cstdint>

#include "lmwfef/lmwfef.h"
#include "shell/lmmem.h"

extern "C" {

// File-command contexts.
enum {
    FCMD_OPEN = 0,
    FCMD_SAVE = 1,
    FCMD_STYLE_LOAD = 2, // also New
    FCMD_STYLE_SAVE = 3,
    FCMD_LOAD_TEXT = 6,
    FCMD_PASTE = 7,
    FCMD_WIDTH_TABLE = 8,
    FCMD_PUBLICATION = 9,
    FCMD_UPDATE_TAGS = 10
};
enum { FCMD_INDEXES = 40 };

// Strings of the program (its string table).
#define STR_FCMD_NO_NAME 4289   // "Error while getting a file name"
#define STR_FCMD_NO_STRING 4290 // "Cannot find the string"
#define STR_FCMD_NO_LIBRARY 4291
#define STR_FCMD_TITLES 4280 // 4280..4283: title and second text, open then save
#define STR_BAD_FILE_NAME 30503
#define STR_PRT_DEVICES 2818
#define STR_PRT_WINDOWS 2819
#define STR_PRT_DEVICE 2820

// The library's ordinals, by default those of platform/lmwfef; tests put
// doubles in.
struct FCMDLIB {
    void (*begin)(LMWFEFRESULT *, void *, CBDIALOGPROC);                              // 4
    void (*chapter)(LMWFEFRESULT *, HWND, int16_t, void *, STRUCTADDRPROC);           // 5
    void (*style)(LMWFEFRESULT *, HWND, int16_t, void *, STRUCTADDRPROC);             // 6
    void (*width_table)(LMWFEFRESULT *, HWND, int16_t, const char *, STRUCTADDRPROC); // 7
    void (*end)(LMWFEFRESULT *, HWND, STRUCTADDRPROC, int16_t);                       // 9
    void (*report)(LMWFEFRESULT *, HINSTANCE);                                        // 11
};
extern FCMDLIB fcmd_lib;
void fcmd_lib_defaults(void);
// The library's file (LoadLibrary for its strings); by default the one
// platform/lmwfef was loaded from.
extern char fcmd_lib_path[260];

// What the commands need of the rest of the program; every entry may be
// null.
struct FCMDHOST {
    void (*end_equation)(void); // ends equation editing when it is on
    void (*refresh)(void);      // the whole chapter is drawn again
    int (*paste_text)(void);    // pastes the paste buffer at the text cursor
    void (*free_paste_buffer)(void);
    void (*clip_empty)(void);
    // The clipboard's text chain (0: none) and a new one put on it.
    MEMHANDLE (*clip_text)(void);
    void (*clip_set_text)(MEMHANDLE chain);
    int (*cursor_in_text)(void); // a text cursor in an unlocked paragraph
    // Manage Publication: the publication dialog (first call 255, then 1)
    // answers its button; 211 and 212 run the generation walks, 300 ends.
    int16_t (*pub_dialog)(int16_t call);
    // Manage Width Table: the font dialog in its width-table mode; non-zero
    // when a width table is to be used.
    int (*width_mode)(void);
    // Load Different Style: installs the sheet just read as the tag list and
    // moves every paragraph to the new tag of its tag's name (found or
    // added); unset, the list is only installed.
    int (*install_style_tags)(void);
    // Pastes by editing mode with the link flag and the chosen format (0: what
    // the clipboard holds).
    void (*paste)(int16_t link, uint16_t format);
};
extern FCMDHOST fcmd_host;

extern int16_t fcmd_context; // the context of the command that runs
extern int fcmd_load_flags;  // FCMD_DEST_* of Load Text/Picture
extern int fcmd_pasted;      // set once Load Text/Picture pasted at the cursor
enum { FCMD_DEST_SEVERAL = 1, FCMD_DEST_CLIPBOARD = 2, FCMD_DEST_CURSOR = 4, FCMD_DEST_LOADING = 8 };

// ---- Call-backs of the library ----

// The far address of program value `index` (see fcmd.cpp's table) in *out,
// status 0; an unknown index stores 0 and sets status 2. Answers 0.
int16_t STRUCTADDRIS(LMWFEFRESULT *result, int16_t index, void **out);
// Lets the window library (ordinal 119) see the two texts of a dialog and
// change them; copies them back (each at most 79 characters) and stores its
// answer.
void CBDIALOG(char *text1, char *text2, int16_t *answer);
// The program's own value of an index, for values that other parts own:
// they register it here (null puts the spare word back).
void fcmd_struct_addr_set(int16_t index, void *address);

void fcmd_set_context(int16_t context);
// A string of the library: 1 with it in buf; 0 after the alert of a missing
// library (4291) or string (4290), with status 2 in the record.
int fcmd_lib_string(LMWFEFRESULT *result, int id, char *buf, int size);
// Loads the title pair of the mode and hands it to the window library.
void fcmd_dialog_titles(int mode);
// The file-name dialog of the file selector (mode 1 open, 0 save): 1 with
// the chosen full DOS path in out (DOS_MAXPATH bytes). The chosen chapter
// or style sheet is checked first: a chapter without "#D" gives code 10, a
// version outside the library's range code 9, an unreadable file code 12;
// a non-zero code is reported (ordinal 11) and answers 0.
int fcmd_name_dialog(int mode, const char *dir_mask, const char *mask, char *out);

// ---- Commands ----

int fcmd_open_chapter(int readonly_choice);
int fcmd_save_chapter(int save_as);
int fcmd_new(void);
int fcmd_revert(void);
int fcmd_load_style(void);
int fcmd_save_style(void);
int fcmd_load_text(NEARPTR frame);
void fcmd_paste(void);
void fcmd_paste_link(void);
void fcmd_paste_special(uint16_t format, int16_t link);
int fcmd_width_table(void);
int fcmd_publication(void);
// Ordinal 7 before a width table is read: 1 when the library accepted it.
int fcmd_width_table_dialog(const char *path);

// The width-table mode of the font dialog (Manage Width Table): 1 when it
// ended with a table to use.
int fcmd_width_mode_dialog(void);

// Save As: when the chapter gets a new name and the first page's base
// frame shows a text file of the chapter's base name, that text file gets
// the new base name with its own extension (unless a file of that name
// exists and the user answers message 64 with 1: then 0, choose again). 1
// to go on.
#define MSG_TEXT_NAME_EXISTS 64
int fcmd_rename_first_text(const char *old_chapter, const char *new_chapter);

// ---- Printing ----

// "Printer on PORT:" style text: finds the printer in WIN.INI [devices]
// (cutting at the last blank until a key matches) and makes it the
// [windows] device. 1 when found.
int prt_select_printer(const char *text);
void prt_set_print_file(int16_t flag, const char *name);

// ---- Load Text/Picture and File Type/Rename ----

// Runs WTEXTPIC: 1 on OK with the kind (DCS images as kind 9), format,
// pattern and default directory-with-mask.
int fcmd_load_dialog(int *kind, int *format, char *mask, char *dir_mask);
// Loads the chosen files and places them; 1 when the text must be pasted at
// the cursor.
int fcmd_place_file(NEARPTR frame, int kind, int format, const char *mask, const char *dir_mask);
// 1 when name is a valid file name (wildcards "*" and "?" only when allowed).
int file_name_valid(const char *name, int wildcards);
// File Type/Rename: a text frame's file renamed or given another format
// (WFTRENAME in rename mode); a caption frame goes to chp_file_retype. 1
// when changed.
int chp_cmd_file_type(NEARPTR frame);
// A caption frame (not temporary; the current page's base frame, or one
// whose owner has no captions) gets a text file of its own: directly under
// the chapter's name when the chapter is named, else through WFTRENAME in
// new-file mode. 1 when it got one.
int chp_file_retype(NEARPTR frame);
// The frame shows a new text file at path (an existing one is used after
// message 47; a missing one is created empty); 1 when done.
int chp_file_new_for_frame(NEARPTR frame, const char *path, int format);
#define MSG_FILE_NOT_IN_CHAPTER 12
#define MSG_FILE_EXISTS 47
#define MSG_NOT_TEXT_FRAME 51
#define MSG_OTHER_BASE_TEXTS 50

} // extern "C"
