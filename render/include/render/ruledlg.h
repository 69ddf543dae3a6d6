// The Ruling Lines dialogs: rules above, below or a box around a paragraph
// tag or a frame (IDD_RULE0), and the user-defined rule style (IDD_RULE1).
#pragma once

#include <cstdint>

#include "render/draw.h"
#include "shell/lmfar.h"

extern "C" {

// Which set the dialog edits.
enum { RULEDLG_ABOVE = 0, RULEDLG_BELOW = 1, RULEDLG_AROUND = 2 };
// Width choices in the list order of the strings 8704..8709.
enum { RW_NONE = 0, RW_FRAME = 1, RW_TEXT = 2, RW_MARGIN = 3, RW_COLUMN = 4, RW_CUSTOM = 5 };
// Undo codes of a changed tag and frame.
enum { RULE_UNDO_TAG = 25, RULE_UNDO_FRAME = 26 };
#define RULE_STYLES 17

// Edits the rules of a paragraph tag (is_tag non-zero; node a TAGNODE) or a
// frame; answers 1 when the user pressed OK.
int rule_dialog(int is_tag, int which, NEARPTR node);

// The seven words of predefined style i (1..16; 0 is the user's own).
extern const int16_t rule_styles[RULE_STYLES][7];
// The style whose words equal these (the last one matching), 0 when none.
int rule_style_of(const int16_t words[7]);
// The width choice a rule set shows, and the set's kind for a choice.
int rule_width_choice(const RULEBLOCK *rb, int which);
void rule_store_choice(RULEBLOCK *rb, int which, int choice);
// The width choices the dialog lists (a frame's: None and Frame only);
// answers their count.
int rule_width_choices(int is_tag, int out[6]);
// The dash bytes of a set from a dash width and spacing in page units
// (each capped at 255 x 4); not dashed: both 0.
void rule_store_dashes(RULESET *set, int dashed, int32_t width, int32_t spacing);

// Recorded before the tag (is_tag) or frame node changes (default: the
// undo record's code).
extern void (*rule_undo_hook)(int16_t code, int is_tag, NEARPTR node);
// After OK: the tag or frame changed (the chapter or the page is to be
// formatted again). Default: nothing.
extern void (*rule_changed_hook)(int is_tag, NEARPTR node);
// The unit the dialog remembers (0 inches, 1 cm, 2 picas and points, 3 points).
extern int rule_dialog_unit;

// A value in page units (per_inch 1200) or rule words (9600) as the text of
// a unit, and back; 0 for a text that is not a number.
void rule_format(int unit, int32_t value, int per_inch, char *out, int size);
int rule_parse(int unit, const char *text, int per_inch, int32_t *value);

} // extern "C"
