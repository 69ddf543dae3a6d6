// Property dialogs of a paragraph tag: Special Effects (none, a big first
// character or a bullet) and Tab Settings (the sixteen tab stops, their
// alignment and leaders). Both are Windows dialogs of the program's own
// templates, run on a working copy of the tag's record.
#pragma once

#include <cstdint>

#include "model/ptag.h"
#include "shell/lmfar.h"
#include "win/windows.h"

// The tag of the current paragraph: the first selected paragraph in
// paragraph mode, the cursor's in text mode; 0 when there is none.
NEARPTR prop_current_tag(void);

// Holds (1) and releases (0) the dialog help hook around a dialog; null
// holds nothing.
extern void (*prop_help_hold)(int16_t hold);

// ---- Special Effects ----

// Help context of the Special Effects dialog.
enum { PROP_EFFECTS_HELP = 2142 };

// The bullet buttons 200..214 and the character each stores; button 215
// ("Other:") takes the code typed beside it.
enum { PROP_BULLET_FIRST = 200, PROP_BULLET_OTHER = 215, PROP_BULLETS = 15 };
extern const uint8_t prop_bullet_chars[PROP_BULLETS];

// The Special Effects command for a tag; 1 when the tag was changed.
int16_t prop_special_effects(NEARPTR tag);
LRESULT CBEFFECTS(HWND dialog, UINT message, WPARAM word, LPARAM lparam);

// The unit of the indent after the bullet (0 inches, 1 centimetres, 2 picas
// and points, 3 points), kept while the program runs.
extern int16_t prop_effects_unit;

// The tag font dialog the "Set Font Properties" button runs on the working
// copy, whose main font fields it edits; title is the message number of its
// title. Answers 1 on OK. Null: the button does nothing.
extern int (*prop_effects_font_dialog)(TAGREC *copy, int16_t title);

// The effect's own font fields and their main counterparts.
void prop_effect_font_to_main(TAGREC *copy, const TAGREC *from);
void prop_main_font_to_effect(TAGREC *copy, const TAGREC *from);

// ---- Tab Settings ----

enum { PROP_TABS_HELP = 2151, PROP_TABS = 16 };
// The strings of the refused leader message and its title.
enum { PROP_LEADER_TEXT = 3968, PROP_LEADER_TITLE = 30507 };

// Runs the Tab Settings dialog on a working copy of a tag record with the
// caption given; 1 on OK (the copy then holds every change), 0 on Cancel
// (the copy may still hold changes the caller drops).
int16_t prop_tab_settings(TAGREC *copy, const char *caption);
LRESULT WTABSETG(HWND dialog, UINT message, WPARAM word, LPARAM lparam);

// The Tab Settings command for a tag: its working copy, undo, the dialog and
// the copy stored back on OK; 1 when the tag was changed.
int16_t prop_tab_command(NEARPTR tag);

// The unit of the tab location, kept while the program runs.
extern int16_t prop_tabs_unit;

// Tab n (0..15) in the record: 0 off, 1 left, 2 centre, 3 right, 4 decimal.
int prop_tab_alignment(const TAGREC *copy, int n);
void prop_tab_set_alignment(TAGREC *copy, int n, int alignment);
int prop_tab_leadered(const TAGREC *copy, int n);
void prop_tab_set_leadered(TAGREC *copy, int n, int on);
uint16_t prop_tab_position(const TAGREC *copy, int n);
void prop_tab_set_position(TAGREC *copy, int n, uint16_t position);
// Whether a code may be a leader character (32..255 less the refused ones).
int prop_leader_allowed(int code);
