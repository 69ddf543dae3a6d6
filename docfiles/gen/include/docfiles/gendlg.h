// The dialogs of generation on the program's internal forms: Generate
// Table of Contents (form 37) and Generate Index (form 40). Each edits the
// publication's settings (PUBSET), stores them on OK, saves the publication
// when they changed and answers 1 (the generation then runs); Cancel keeps
// the settings and answers 0.
#pragma once

#include <cstdint>

extern "C" {

enum {
    GENDLG_TOC_TREE = 37,
    GENDLG_TOC_OUTPUT = 3,
    GENDLG_TOC_TITLE = 4,
    GENDLG_TOC_LEVEL1 = 5, // levels 1..10 at 5..14
    GENDLG_TOC_TAG = 17,   // inserts "[*" + the side bar's tag + "]"
    GENDLG_TOC_CODE1 = 18, // 18..21 insert the codes of message 117
    GENDLG_TOC_OK = 22,
    GENDLG_TOC_CANCEL = 23,
};
enum {
    GENDLG_IDX_TREE = 40,
    GENDLG_IDX_OUTPUT = 3,
    GENDLG_IDX_TITLE = 4,
    GENDLG_IDX_HEADINGS = 6, // the letter-heading choice: on, off
    GENDLG_IDX_BEFORE_FIRST = 7,
    GENDLG_IDX_PAGE_TMPL = 8,
    GENDLG_IDX_BETWEEN = 9,
    GENDLG_IDX_AFTER_LAST = 10,
    GENDLG_IDX_SEE = 11,
    GENDLG_IDX_SEE_ALSO = 12,
    GENDLG_IDX_TAB = 15,
    GENDLG_IDX_TEXT1 = 16, // message 1160
    GENDLG_IDX_TEXT2 = 17, // message 1161
    GENDLG_IDX_PLAIN = 18, // "<D>"
    GENDLG_IDX_OK = 19,
    GENDLG_IDX_CANCEL = 20,
};

int16_t gen_toc_dialog(void);
int16_t gen_index_dialog(void);
// Renumber asks first (alert 89, help context 89); 1 when the first
// button was chosen.
int16_t gen_renumber_confirm(void);

// The text of an object of one of the dialog trees that carry the
// style-sheet report's labels (null for the other trees and for objects
// without text); *is_button is set for buttons. The tree made current
// before stays current.
const char *gen_style_tree_text(int16_t tree, int16_t object, int16_t *is_button);

} // extern "C"
