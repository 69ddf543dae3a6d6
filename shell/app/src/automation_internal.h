// What the automation procedures share between their files: formatting
// the chapter, the frames they make, and saving.
#pragma once

#include <cstdint>

#include "automation.h"
#include "shell/lmfar.h"

// Sets the busy flag for the length of one procedure.
struct APIBUSY {
    int16_t saved;
    explicit APIBUSY(int16_t value) : saved(api_busy) { api_busy = value; }
    ~APIBUSY() { api_busy = saved; }
};

// Every page formatted (the last page's lines stay in its frames).
void api_format_all(void);
// The first page formatted again and shown.
void api_show_first_page(void);
// The pages of the chapter.
int api_count_pages(void);
// A new empty frame on the page at x, y of w by h (1/1200 inch) with the
// frame tag (made from "Default" when missing) and the anchor name; the
// chapter counts as changed. The frame, or 0 when none could be had.
NEARPTR api_new_frame(NEARPTR page, int16_t x, int16_t y, int16_t w, int16_t h, const char *anchor,
                      const char *tag);
// Every text file of the chapter marked changed and the chapter saved:
// 1 when every part was written.
int api_save_chapter(void);
