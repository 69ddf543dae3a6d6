// Go to Page: the page to show, counted through the chapter or through the
// pages that show the current frame's text file.
#pragma once

#include <cstdint>

#include "shell/lmfar.h"

extern "C" {

// The choices of the form.
enum { GOTO_FIRST = 0, GOTO_PREVIOUS = 1, GOTO_NUMBER = 2, GOTO_NEXT = 3, GOTO_LAST = 4 };
#define GOTO_LAST_PAGE 9999 // past the end: the chapter's last page

// The page index (from 0) that a choice reaches from page `current`:
// through the chapter's pages, or, with a file entry, through the pages
// whose frames show that file. number is the typed page number (from 1).
// GOTO_LAST_PAGE stands for the chapter's last page.
int16_t prop_goto_target(int16_t choice, int16_t number, int16_t current, NEARPTR file);

// Go to Page (tree 18) from the current page; `frame` is the current frame,
// whose text file, when it has one, the pages can be counted by. 1 on OK
// with the page index in *page (GOTO_LAST_PAGE for the last page).
int16_t prop_goto_page(NEARPTR frame, int16_t *page);

} // extern "C"
