// Printing a document: the chapter walker that runs printing (and the
// generators and copy-all) over the open chapter or every chapter of a
// publication, the print job and its page loop, separations, tiling and the
// printer marks. The print state below is filled by the Print command's
// preparation and read by the job.
#pragma once

#include <cstdint>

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
    int16_t port_kind = 6;      // 0..7; 6 the numbered print file
    char print_file[80] = {0};  // the print-file name (DOS form)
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
