// Form-style property dialogs: the shared form conventions (lists inside a
// form, popups whose last item stands for the chapter's setting, titles
// that name the edited thing) and the typography and header/footer forms.
#pragma once

#include <cstdint>

#include "bindings/aes.h"

extern "C" {

// What a form asks of the command finisher once it has closed with OK.
struct PROPREQ {
    int16_t menus;    // refresh menus and status
    int16_t layout;   // reset the text flows and lay the work area out again
    int16_t reformat; // format again from the current page
    int16_t captions; // renumber captions
    int16_t chapter_changed;
    int16_t style_changed;
};
extern PROPREQ prop_req;

// What the forms need of the program around them; a null entry does
// nothing (and the side-bar item answers an empty text).
struct PROPHOST {
    // Forces the side-bar visible (show 1) and answers its previous state,
    // or puts the answered state back (show 0, state).
    int16_t (*sidebar_force)(int16_t show, int16_t state);
    // The text of the item selected in the side-bar list into out.
    void (*sidebar_item)(char *out, int16_t size);
};
extern PROPHOST prop_host;

// Shows row `row` of a list whose visible rows start at `first`: the row
// object (first_row + row - first) is enabled or disabled and shows one
// blank followed by text. Rows outside first..first + count - 1 are ignored.
void prop_list_show_rows(OBJECT *tree, int16_t first, int16_t count, int16_t first_row, int16_t row,
                         int16_t disable, const char *text);
// Registered filler of the current form's lists (request, first row object);
// null: the font form's fillers serve row objects 12 and 26.
extern void (*prop_list_filler)(int16_t request, int16_t first_row);
extern void (*prop_font_list_filler)(int16_t first_row);
// Fills the visible rows of a list in the current form, marks the selected
// row and sizes the slider in the track object.
void prop_list_fill(int16_t total, int16_t count, int16_t first_row, int16_t track, int16_t first,
                    int16_t selected);
// Hides (show 0) or shows the item after item `last - 1` of a popup: the
// item that stands for the chapter's setting.
void prop_popup_limit(int16_t object, int16_t last, int show);
// Points object 1 of the current tree at its title with the first "%s"
// replaced by name; prop_title_restore puts the tree's own title back.
void prop_title_set(const char *name);
void prop_title_restore(void);
// The title the last form was given.
const char *prop_title_text(void);

} // extern "C"
