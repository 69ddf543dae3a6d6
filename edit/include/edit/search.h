// Search and replace: what is looked for, and the matcher and replacer
// that work on one paragraph of a text block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "shell/lmfar.h"
#include "shell/lmmem.h"
#include "win/user.h"

struct SRCHSPEC {
    uint16_t kind;         // 401 text and attributes, 402 tags, 440 special items
    uint8_t options;       // bit 0 match case, bit 1 confirm replace
    uint8_t search_font;   // font slot to match; 0 any
    uint8_t replace_font;  // font slot to apply; 0 keep
    uint16_t search_attrs; // style bits to match; 0 any
    uint16_t reserved1;
    uint16_t replace_attrs; // style word to apply; 0 keep; 0x7FFF normal
    uint16_t reserved2;
    uint16_t search_len; // length of the search text
    uint16_t skipped;    // control codes passed over inside the last match
    char search_text[65];
    char replace_text[65];
    char search_tag[33];
    char replace_tag[33];
    char item_name[65];
    uint8_t item_type;
};

enum { SRCH_MATCH_CASE = 1, SRCH_CONFIRM = 2 };
enum { SRCH_KIND_TEXT = 401, SRCH_KIND_TAGS = 402, SRCH_KIND_ITEMS = 440 };
enum { SRCH_BTN_SEARCH = 455, SRCH_BTN_REPLACE = 456 };

extern SRCHSPEC srch_spec;

// The running attribute state of one paragraph.
struct SRCHSTATE {
    uint8_t tag_font;
    uint16_t tag_style;
    uint8_t font, byte2, byte5;
    uint16_t style;
    uint8_t neighbours; // bit 0 a record ends before the match, bit 1 one begins after it
};

void srch_state_from_tag(SRCHSTATE *s, uint8_t tag_font, uint16_t tag_style);
// Applies the records of text[from..to) to the state.
void srch_prescan_attrs(SRCHSTATE *s, const uint8_t *text, size_t len, size_t from, size_t to);
bool srch_state_matches(const SRCHSTATE *s);

// 1 when the search text matches at text[at]; sets srch_spec.skipped.
int srch_match_text(const uint8_t *text, size_t len, size_t at);
// The next match in text[from..to), its offset or -1; the state follows the
// records passed over. Footnote text is not entered here.
long srch_find_text(SRCHSTATE *s, const uint8_t *text, size_t len, size_t from, size_t to);

// Result of srch_replace_bytes.
enum { SRCH_REPL_OK = 0, SRCH_REPL_TOO_LONG = 1 };
// Replaces the match of srch_spec.search_len + srch_spec.skipped bytes at
// `at` in `text` with `replacement` (already hyphenated), writing attribute
// records as srch_spec asks. The controls passed over in the match, other
// than hyphens, follow the replacement. *after gets the offset behind the
// replacement. The text is left as it was when the result would be longer
// than `room` bytes.
int srch_replace_bytes(std::vector<uint8_t> &text, size_t at, const SRCHSTATE &s,
                       const std::vector<uint8_t> &replacement, size_t room, size_t *after);

// The search loop: walks the chapter page by page from the cursor (from
// its first page with from_start) through the text and caption frames of
// each page, paragraph by paragraph.
void srch_run(int16_t button, int16_t from_start);

// What the loop needs of the program around it. Every entry may be null.
struct SRCHHOST {
    // Formats as far as page n and shows it; 1 when page n exists (null:
    // the page is formatted and the view redrawn here).
    int (*show_page)(int16_t n);
    // Asks for an editing mode and switches to it at once.
    void (*mode_now)(int16_t mode);
    // Invalidates the page view's work area, so that it repaints before a
    // question is asked.
    void (*invalidate_view)(void);
};
extern SRCHHOST srch_host;

// What the last run asks of the command's end besides srch_changed: the
// walk completed (the view goes back to the page it started from), and the
// layout, tools and menus follow a shown match.
struct SRCHREQ {
    int16_t back_to_start;
    int16_t start_page;
    int16_t refresh;
};
extern SRCHREQ srch_req;

// Shows a match: text mode, the text selection from start to end in the
// block, scrolled into view.
void srch_select_match(NEARPTR frame, MEMHANDLE block, uint16_t start, uint16_t end);
// Scrolls a text position of the frame into view when it lies outside the
// comfortable part of the work area.
void srch_show_match(NEARPTR frame, MEMHANDLE block, uint16_t offset);

// The question asked at a match: `confirm` 1 asks Replace/Skip/Done (6, 7, 2),
// 0 asks Continue/Done (6, 2). Replaceable for scripted runs.
extern int16_t (*srch_ask)(int16_t confirm);

// What the last run asks of the command's end: the chapter changed.
extern int16_t srch_changed;
// Holds the dialog help hook around the modal dialogs (set by the shell).
extern void (*srch_help_hold)(int16_t hold);
// 1 normally, 0 while the search loop runs.
extern int16_t srch_quiet;

extern "C" {
LRESULT WSEARCH(HWND dlg, UINT message, WPARAM word, LPARAM lparam);
LRESULT WSRCHCONF(HWND dlg, UINT message, WPARAM word, LPARAM lparam);
LRESULT WCONTSRCH(HWND dlg, UINT message, WPARAM word, LPARAM lparam);
}
