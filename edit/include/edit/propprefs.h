// Set Preferences, the menu item sets and the program's point-size list.
#pragma once

#include <cstdint>

#include "bindings/aes.h"

extern "C" {

// The settings Set Preferences edits. The host fills them before the form
// and takes them back after OK.
struct PREFSET {
    uint16_t edit_settings; // bit 7 fixed spacing, 9 generated tags shown, 10, 12 filter flag, 13
    uint16_t app_options;   // bits 5 and 6 the menu item set, bit 12 keep backups
    uint16_t size_pref;     // 0, 2, 4, 6, 8, 10 or 254
    uint8_t table_pref;     // one of 254, 36, 24, 18, 14, 10, 0
    uint8_t print_options;  // bit 2 the display preference
    uint8_t style_value;    // the style sheet's column-composition byte
};
extern PREFSET prop_prefs;

// What the form asks of the host after OK; null entries do nothing.
struct PREFHOST {
    // The display preference changed (window library ordinal 67), and the
    // environment width table is refreshed for the device.
    void (*display_changed)(int on);
};
extern PREFHOST prop_pref_host;

// What OK changed beyond the settings themselves.
struct PREFREQ {
    int16_t tools;         // the generated-tags choice changed: refresh the tools
    int16_t style_changed; // the style-sheet byte changed
};
extern PREFREQ prop_pref_req;

// Set Preferences (tree 22); 1 on OK (which also asks for a reformat
// through prop_req).
int16_t prop_preferences(void);

// The menu item set of an options word (0, 1 or 2) and the word with
// another set.
int16_t prop_pref_menu_of(uint16_t app_options);
uint16_t prop_pref_menu_word(uint16_t app_options, int16_t set);

// The menu tree the sets apply to (null: none) and, per set, the list of
// its object numbers hidden in that set, each ending with 0.
extern OBJECT *prop_menu_tree;
extern const uint8_t *prop_menu_lists[3];
// Puts the old set's hidden items back and hides the new set's, laying
// out the parents again; answers the new set.
int16_t prop_pref_menu_set(int16_t old_set, int16_t new_set);

// The point-size list: ascending distinct sizes, free entries 0.
#define PROP_SIZES 64
struct PROPSIZES {
    uint8_t size[PROP_SIZES];
    int16_t count;   // one past the highest filled entry
    int16_t faces;   // faces walked by the last build
    int16_t rebuild; // build again at the next prop_size_list_build
};
extern PROPSIZES prop_sizes;
// Adds a size in order; 1 when it is in the list afterwards (or is 0), 0
// when the list is full of smaller sizes.
int16_t prop_size_list_add(uint8_t size);
// Loads the font form's tree (a fresh load asks for a rebuild) and, when a
// rebuild is due or another width table was loaded, builds the list from
// the sizes of every face of the width table.
void prop_size_list_build(void);

} // extern "C"
