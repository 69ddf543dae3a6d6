// The Go to Page form: first, previous, a numbered, next or last page of
// the chapter, or of the pages that show the current frame's text file.
#include "edit/propgoto.h"

#include <cstdio>

#include "dialogs/dlgrun.h"
#include "dialogs/dlgtree.h"
#include "dialogs/meas.h"
#include "edit/propforms.h"
#include "model/chpfile.h"
#include "model/frame.h"
#include "model/page.h"

namespace {

// The GP_CHOICE result is passed on as a GOTO_ value, so its five entries must stand in that
// order.
enum : int16_t { GP_TREE = 18, GP_COUNT_BY = 4, GP_CHOICE = 6, GP_NUMBER = 7, GP_OK = 9, GP_CANCEL = 10 };
// Ends the walk on a list that loops and keeps the page index within int16_t.
const unsigned kPageGuard = 30000;

bool shows_file(NEARPTR page, NEARPTR file) {
    return page_find_frame_of_file(file, page, 0) != 0;
}

// The text file a frame shows, or 0.
NEARPTR text_file_of(NEARPTR frame) {
    // A result of 0 makes the form count chapter pages.
    const FRAMEREC *f = frame_host(frame);
    if (!f || !f->file_entry)
        return 0;
    const CHPFILE *e = chp_file_host(f->file_entry);
    return e && e->kind == CHPK_TEXT ? f->file_entry : 0;
}

void put_number(int value) {
    char *text = dlg_obj_text(GP_NUMBER);
    TEDINFO *t = dlg_obj_tedinfo(GP_NUMBER);
    // Four digits and the ending zero need five bytes; clamping to 0..9999 keeps it at four
    // digits, so 12 becomes 0012.
    if (!text || !t || t->te_txtlen < 5)
        return;
    snprintf(text, 5, "%04d", value < 0 ? 0 : value > 9999 ? 9999 : value);
}

} // namespace

extern "C" {

// Takes current and returns a page index from 0, while number counts from 1. Without a file the
// page list is not consulted, so the result may lie past the chapter's end.
int16_t prop_goto_target(int16_t choice, int16_t number, int16_t current, NEARPTR file) {
    if (!file) {
        int32_t target = choice == GOTO_FIRST      ? 0
                         : choice == GOTO_PREVIOUS ? current - 1
                         : choice == GOTO_NUMBER   ? number - 1
                         : choice == GOTO_NEXT     ? current + 1
                                                   : GOTO_LAST_PAGE;
        return static_cast<int16_t>(target < 0 ? 0 : target > GOTO_LAST_PAGE ? GOTO_LAST_PAGE : target);
    }
    // The pages that show the file, in chapter order.
    int16_t first = -1, last = -1, before = -1, after = -1, nth = -1;
    int16_t seen = 0, index = 0;
    unsigned guard = 0;
    // The index advances for skipped pages too. If the file shows on pages 2, 5 and 6 and current
    // is 5, before is 2, after is 6 and number 2 finds page 5.
    for (NEARPTR p = page_list; p && guard < kPageGuard; p = page_host(p)->next, index++, guard++) {
        if (!shows_file(p, file))
            continue;
        seen++;
        if (first < 0)
            first = index;
        last = index;
        if (index < current)
            before = index;
        if (index > current && after < 0)
            after = index;
        if (seen == number)
            nth = index;
    }
    // No page shows the file, so stay where we are.
    if (first < 0)
        return current < 0 ? 0 : current;
    switch (choice) {
    case GOTO_FIRST:
        return first;
    case GOTO_PREVIOUS:
        return before >= 0 ? before : first;
    case GOTO_NUMBER:
        if (nth >= 0)
            return nth;
        // Past the file's last page, a number without a match is taken as a chapter page: from
        // page 6, number 9 gives index 8. From elsewhere it leads to the file's last page.
        if (last == current)
            return static_cast<int16_t>(number < 1 ? 0 : number - 1);
        return last;
    case GOTO_NEXT:
        return after >= 0 ? after : last;
    default:
        return last;
    }
}

// Sets *page and returns 1 only after OK; otherwise *page is untouched.
int16_t prop_goto_page(NEARPTR frame, int16_t *page) {
    OBJECT *tree = nullptr;
    if (dlg_tree_load(0, GP_TREE, &tree) < 0 || !tree)
        return 0;
    dlg_tree = tree;
    NEARPTR file = text_file_of(frame);
    // Counting by the file's pages is offered, and chosen, only when the
    // current frame shows a text file.
    prop_popup_limit(GP_COUNT_BY, 1, file != 0);
    dlg_set_choice(GP_COUNT_BY, file ? 1 : 0, 2);
    dlg_set_choice(GP_CHOICE, GOTO_NUMBER, 5);
    put_number(cur_page_no + 1);
    dlg_setup(DLG_SETUP_CENTRE | DLG_SETUP_OPEN);
    int16_t exit = 0;
    for (;;) {
        exit = static_cast<int16_t>(dlg_do(GP_NUMBER) & 0x7FFF);
        if (exit == GP_OK || exit == GP_CANCEL || exit <= 0)
            break;
    }
    int16_t by_file = dlg_get_choice(GP_COUNT_BY, 2) == 1 && file;
    int16_t choice = dlg_get_choice(GP_CHOICE, 5);
    const char *text = dlg_obj_text(GP_NUMBER);
    int16_t number = text ? meas_parse4(text) : 0;
    dlg_setup(DLG_SETUP_CLOSE);
    // Done before the exit is tested, so the limit set above is lifted after Cancel too.
    prop_popup_limit(GP_COUNT_BY, 1, 1);
    if (exit != GP_OK)
        return 0;
    // An unknown choice falls back to the typed number.
    if (choice < GOTO_FIRST || choice > GOTO_LAST)
        choice = GOTO_NUMBER;
    *page = prop_goto_target(choice, number, cur_page_no, by_file ? file : 0);
    return 1;
}

} // extern "C"
