// Printing a document: the chapter walker that runs printing (and the
// generators and copy-all) over the open chapter or every chapter of a
// publication, the print job and its page loop, separations, tiling and the
// printer marks. The print state below is filled by the Print command's
// preparation and read by the job.
#pragma once

#include <cstddef>
#include <cstdint>

#include "shell/lmfar.h"
#include "win/types.h"

extern "C" {

// Operations of the chapter walker.
enum { PRT_OP_PRINT = 0, PRT_OP_TOC = 1, PRT_OP_INDEX = 2, PRT_OP_XREF = 3, PRT_OP_COPY_ALL = 4 };

// Bits of the print option word (`options`).
enum {
    PRT_REVERSED = 0x0001,    // print in reverse order
    PRT_ONE_FILE = 0x0002,    // one print file per chapter of a publication
    PRT_COLLATE = 0x0004,     // collated copies
    PRT_PUBLICATION = 0x0008, // a publication is printed
    PRT_CROP_MARKS = 0x8000
};
// Bits of the print option byte (`print_options`).
enum { PRT_HIDDEN_PICTURES = 0x01, PRT_EMPTY_PLATES = 0x02 };
// Page-range kinds (`range_kind`).
enum {
    PRT_RANGE_ALL = 0,
    PRT_RANGE_PAGES = 1,
    PRT_RANGE_LEFT = 2,
    PRT_RANGE_RIGHT = 3,
    PRT_RANGE_CURRENT = 4
};

// What the Print command's preparation stores for the job.
struct PRTSTATE {
    int16_t from_page = 0, to_page = 9998; // 0-based page indexes
    int16_t copies = 1;
    uint16_t options = 0;       // PRT_* option bits
    uint8_t print_options = 0;  // PRT_HIDDEN_PICTURES, PRT_EMPTY_PLATES
    int16_t separations = 0;    // the colour-separations view option
    int16_t range_kind = 0;     // PRT_RANGE_*
    uint8_t printer_option = 0; // colour mode (low nibble), duplex choice (high nibble)
    int16_t port_kind = 5;      // 0..7; 5 the chosen printer's port, 6 the numbered print file
    char print_file[80] = {0};  // the print-file name (DOS form)
    // The file a publication's chapters are joined into (the name the
    // Print to File dialog accepted); empty: the chapters are not joined.
    char combined_file[80] = {0};
    int16_t tiling_answer = -1; // -1 not asked in this print command
};
extern PRTSTATE prt_state;

// The running page offset: added to page numbers while a publication is
// walked; 0 at the start of every walk.
extern int16_t pub_page_offset;

// The walker.
int16_t prt_for_each_chapter(int16_t operation);
int16_t pub_run_command(int16_t n);
void pub_run_operation(int16_t operation);

// The print job of one chapter.
int16_t prt_job_begin(void);
int16_t prt_print_chapter(int16_t chapter, void *work);
void prt_job_end(void);

// Separations and tiling.
void prt_tiling_question(void);

} // extern "C"

extern "C" {

// What printing calls outside the renderer; the program fills it at
// start-up. Every entry may be null: the walk then does without it.
struct PRTHOST {
    // The chapter: opened by its DOS path (1 when loaded), its path ("" for
    // an unnamed chapter), the style sheet applied to it, its chapter
    // information stamped after printing, saved.
    int (*open_chapter)(const char *path);
    const char *(*chapter_path)(void);
    void (*apply_style)(void);
    void (*stamp_printed)(void);
    int (*save_chapter)(void);
    // The folder of documents (DOS form, "C:\\" when none is set).
    const char *(*documents_dir)(void);
    // The open publication: its name (null or "" when none is open), its
    // chapter count and the path of chapter i.
    const char *(*publication_name)(void);
    int16_t (*publication_count)(void);
    const char *(*publication_chapter)(int16_t i);
    // The screen: closed while a job owns the output, opened again after it,
    // the work area laid out again, a full repaint asked for.
    void (*close_display)(void);
    void (*reopen_display)(void);
    void (*layout_work_area)(void);
    void (*repaint)(void);
    // The editing mode, kept around an operation.
    int16_t (*editing_mode)(void);
    void (*set_editing_mode)(int16_t mode);
    // The progress panel and the abort check.
    void (*progress)(int16_t kind, int16_t operation, int16_t step, const char *name);
    int16_t (*abort_check)(void);
    // Pages: page index made current (formatted; 1 when it is current), the
    // current page's index, whether page index is a left page.
    int16_t (*make_page_current)(int16_t index);
    int16_t (*current_page_index)(void);
    int16_t (*page_is_left)(int16_t index);
    // A message of the message file with its buttons (1 OK, 2 yes/no, 3
    // three buttons); answers the button chosen (1 first).
    int16_t (*message)(int16_t number, const char *text, int16_t buttons);
    // A bracketed alert; answers the button chosen (1 first).
    int16_t (*alert)(int16_t default_button, const char *text);
    // A string of the string file (null when missing).
    const char *(*string)(int16_t number);
    // The picture files of the chapter's image frames (and line art shown
    // as an image): count, and the display path (".IMG") of picture i.
    int16_t (*picture_count)(void);
    const char *(*picture_path)(int16_t i);
    // Page numbering of the chapter about to be opened: it runs on from
    // running (the pages of the chapters before), or, with -1, the chapter
    // numbers its pages from its own start.
    void (*number_run_on)(int32_t running);
};
extern PRTHOST prt_host;

// State of the walk and the job that the program and tests read.
struct PRTJOBSTATE {
    int16_t ws;              // the printer workstation, 0 when none
    int16_t postscript;      // the window library's answer after the open
    int16_t sides;           // sides printed in this job
    int16_t end_of_job;      // the last chapter's job ends
    int16_t close_flag;      // v_clswk's flag (0 between duplex chapters)
    int16_t second_job;      // cleared from the second chapter in duplex
    int16_t duplex_mode;     // 0 none, 1 and 2 two sides, 3 from the document
    int16_t start_side;      // -1 not fixed
    int16_t turns_wide;      // the device turns wide pages itself
    int16_t rotated;         // the page is turned for the device
    int16_t tiling;          // tiles are printed (the tiling answer in force)
    int16_t paper_kind;      // paper kind of the job (tiling may change it)
    int16_t plugin_seps;     // separations through the separation plug-in
    int16_t printing;        // a job runs
    int16_t cache_held;      // the job's picture-cache header is held
    int16_t work_held;       // the job's work block is held
    int16_t plate;           // the plate being printed (-1 none)
    char plate_name[65];     // its name
    char job_file[80];       // the job's print file (DOS form)
    char combined[80];       // the combined file of a joined publication
    int16_t generation_mode; // operation of a generator walk, -1 after
};
extern PRTJOBSTATE prt_job;

// What a job printed: one record a printed side (tests and the run log).
struct PRTSIDE {
    int16_t page;  // page index
    int16_t copy;  // pass of a collated job (0 first)
    int16_t plate; // -1 none
    int16_t tile;  // 0 first
};
typedef void (*PRTSIDEHOOK)(const PRTSIDE *side);
extern PRTSIDEHOOK prt_side_hook;
// Draws the current page on the printer: the marks, then the page through
// the page view. The hook, when set, is called in its place.
void prt_draw_page(int16_t ws);
extern void (*prt_draw_page_hook)(int16_t ws);

// The separation plug-in: the walk asks whether it is loaded and, while it
// is, hands each plate to it. Until a plug-in answers, it is not loaded.
struct PRTSEPPLUGIN {
    int16_t (*loaded)(void);
    // Request 1: the plate in the 30-byte exchange block, with the document
    // block; answers the text to pass through (a length word and bytes) or
    // null.
    const void *(*plate)(const uint8_t *document, const uint8_t *exchange);
    void (*end)(void); // request 2
};
extern PRTSEPPLUGIN prt_sep_plugin;

// The 25-byte document block of the separation plug-in, filled from the
// document's name and the page as laid out.
void prt_fill_document_block(uint8_t block[25]);

// Joins the print file `from` to the open DOS handle `out`; with pdfmark
// output on a PostScript printer the Ctrl-D framing between chapters goes:
// every chapter but the first loses the bytes up to its first Ctrl-D, every
// chapter but the last its last Ctrl-D and what follows. 1 when copied.
int16_t prt_join_print_file(int out, const char *from, int16_t not_last, int16_t chapter, int16_t postscript);
// The numbered print file of chapter n: the print-file name with ".C" and
// two digits (".C00" first); a name without a folder goes to the documents
// folder. 0 (a message shown) beyond the hundredth chapter or when the
// name does not fit.
int16_t prt_numbered_file(int16_t chapter, char *out, size_t size);

// The menu items of the current view mode back in the menu tree.
void view_menu_mode_items(void);

// Tiling: the offsets in 1/100 inch of tile i for a tiling answer (x, y);
// the tile count of the answer (1 without tiling).
int16_t prt_tile_count(int16_t answer);
void prt_tile_offset(int16_t answer, int16_t tile, int16_t *x, int16_t *y);
// The paper code of the open for paper kind k (38 for kinds outside the
// table).
int16_t prt_paper_code(int16_t kind);
// The printer marks around a page whose base frame is x, y, w, h (page
// units), on the printer workstation.
void prt_marks(NEARPTR page);
void prt_marks_rect(int16_t ws, int16_t x, int16_t y, int16_t w, int16_t h, int16_t page_no);

// The Print command's preparation: the dialog, then the print state for the
// job; 1 when printing is to start.
int16_t prop_print(void);
// The Print dialog's parent window.
extern HWND prt_dialog_parent;

} // extern "C"
