// Managing the paragraph tags of the style sheet: adding, renaming and
// deleting tags, their function keys and the Update Tag List dialog that
// starts the others; re-tagging the chapter when a tag goes; and the tag
// attribute forms of the Paragraph menu (font, alignment, spacing, breaks,
// tabs, typography, overrides), the ruling-line commands and the
// point-size text of the Set Font dialog.
#pragma once

#include <cstdint>

#include "model/ptag.h"
#include "shell/lmfar.h"
#include "shell/lmmem.h"
#include "win/windows.h"

extern "C" {

// ---- Re-tagging ----

// Where the chapter keeps text beyond its pages and files; every entry may
// be null. The walks below visit what these answer too.
struct PTAGHOST {
    MEMHANDLE (*text_clipboard)(void); // the first block of the clipboard's text
    // The frames on the frame clipboard, at most max of them; their count.
    int (*frame_clipboard)(NEARPTR *out, int max);
};
extern PTAGHOST ptag_host;

// Every paragraph that has tag `from` gets tag `to`, in every text of the
// chapter: its text files (each entry marked changed), the header and
// footer texts, every frame's paragraphs and box texts, caption labels (the
// label's tag and the name its definition keeps), the tags a table record
// names (box and grid rules, columns, ruling overrides), the clipboards and
// the user repeating frames. The saved undo state of `from` is dropped.
// Then `from` leaves the tag list and its node goes back to the pool; a
// reference to it met later reads as the default tag. Nothing is done when
// either tag is missing or both are the same.
void ptag_replace(NEARPTR from, NEARPTR to);
// The re-tagging of ptag_replace without removing `from`; answers the
// number of references changed.
int ptag_retag_all(NEARPTR from, NEARPTR to);
// After the tag list was made anew (a style sheet read again): every
// reference to from[i] becomes to[i], in the places ptag_replace walks; the
// names kept beside references stay. Answers the references changed.
int ptag_retag_map(const NEARPTR *from, const NEARPTR *to, int count);
// Marks for new composition (TB_CHANGED) every text block of the chapter
// whose first paragraph has the tag; answers the number marked.
int ptag_mark_paragraphs(NEARPTR tag);
// The number of references to the tag in the chapter (paragraphs, caption
// labels and their definitions, table records), as ptag_replace counts
// them.
int ptag_references(NEARPTR tag);

// ---- Tag management dialogs ----

// Help contexts.
enum {
    PTAG_ADD_HELP = 2082,
    PTAG_FKEY_HELP = 2084,
    PTAG_DELETE_HELP = 2086,
    PTAG_RENAME_HELP = 2088,
    PTAG_LIST_HELP = 2295
};
// Alerts (messages of LMWIN.STR).
enum { MSG_TAG_EXISTS = 5, MSG_TAG_DEFAULT = 6, MSG_TAG_SELF = 7, MSG_TAG_SAVE_STYLE = 130 };
// Edit fields take names of at most this many characters.
#define PTAG_NAME_CHARS 13

// What the dialogs ask of the program once they close.
struct PTAGREQ {
    int16_t reformat;  // format the chapter again
    int16_t tools;     // refresh the side-bar's tag list
    int16_t redraw;    // format the current page afresh
    MEMHANDLE changed; // a selected paragraph's frame marked changed (frame)
};
extern PTAGREQ ptag_req;

// The last chosen tag (see the dialogs); 0 when none.
extern NEARPTR ptag_last_chosen;
// Set while Add New Tag assigns its tag to the selected paragraph.
extern int16_t ptag_apply_to_selection_flag;
// Generated tags (function-key byte 240 and up) are listed.
extern int16_t show_generated_tags;

// The style-sheet commands Update Tag List starts; null does nothing.
struct PTAGSTYLE {
    void (*save_as)(void); // Save As New Stylesheet
    void (*report)(void);  // Print Stylesheet
};
extern PTAGSTYLE ptag_style;

// Add New Tag (menu command 129 and the side-bar's add button): 1 when a
// tag was added; only in paragraph mode. *changed is set then.
int16_t prop_add_tag(int16_t *changed);
// Update Tag List: 5 or 6 when the user chose to save the style sheet
// (under its name, under another), -1 to discard the changes made (the
// third answer, or Cancel with changes pending), 0 when nothing is
// pending. mode 0 and 4 start with nothing pending, 1 and 2 with the
// style-changed flag, 3 sets it and starts pending.
int16_t prop_update_tag_list(int16_t mode, NEARPTR tag);
// The File menu's Update Tag List: runs the dialog until the style-sheet
// command its answer starts answers 0 or less; sty_cmd does that command.
int fcmd_update_tags(NEARPTR frame);
// The style-sheet commands: 1 ask to save a changed style sheet, 2 Save
// Style As, 5 ask to save and 6 Save Style As (both answer 0), -1 reload
// the style sheet as it is saved (the changes are dropped) and show page 1.
// The reload and the two saves are the program's (hooks below).
int sty_cmd(int code);
struct STYCMDHOST {
    int (*ask_save)(void); // 1 saved or nothing to save
    int (*save_as)(void);
    int (*reload)(void);
};
extern STYCMDHOST sty_cmd_host;

// Runs one of the five dialogs with the owner given; the answer is the
// dialog's end value (1 changed, 0 cancelled).
int16_t ptag_add_dialog(HWND owner, int16_t apply_to_selection);
int16_t ptag_rename_dialog(HWND owner);
int16_t ptag_delete_dialog(HWND owner);
int16_t ptag_fkey_dialog(HWND owner);
LRESULT WADDTAGDLG(HWND dialog, UINT message, WPARAM word, LPARAM lparam);
LRESULT WRENTAGDLG(HWND dialog, UINT message, WPARAM word, LPARAM lparam);
LRESULT WDELTAGDLG(HWND dialog, UINT message, WPARAM word, LPARAM lparam);
LRESULT WFUNCKEYDLG(HWND dialog, UINT message, WPARAM word, LPARAM lparam);
LRESULT WUPDTTAGDLG(HWND dialog, UINT message, WPARAM word, LPARAM lparam);

// Function keys: key n (0..9 = F2..F9, F11, F12) in the low nibble of the
// tag's byte 180 as n + 1; 0 none.
int ptag_fkey_of(const TAGREC *tag);

// ---- Tag attribute forms ----

// Kinds of prop_tag_attributes.
enum {
    PTA_FONT = 0,
    PTA_ALIGNMENT = 1,
    PTA_SPACING = 2,
    PTA_BREAKS = 3,
    PTA_TABS = 5,
    PTA_TYPOGRAPHY = 6,
    PTA_WIDTH_FONT = 7,
    PTA_OVERRIDES = 9
};
#define MSG_TAG_JUSTIFIED_TABS 21

// The attribute form of the kind for a tag (0: the default tag); 1 on OK.
int16_t prop_tag_attributes(int16_t kind, NEARPTR tag);
// The Set Font dialog of the tag kinds; null: the font kinds do nothing.
extern int (*prop_tag_font_dialog)(int16_t kind, TAGREC *copy);
// The Ruling Lines dialog for the rule above (0), below (1) or around (2)
// of a tag (for_frame 0) or a frame; 0 when there is none.
int16_t prop_ruling_command(int16_t which, NEARPTR node, int16_t for_frame);
// The point-size text of the Set Font dialog: three digits of whole points
// and a tenths digit ('5' with the half-point bit 15 of flags, else '0').
void prop_size_format(uint8_t size, uint16_t flags, char out[5]);
// Reads up to three digits of points and a tenths digit: none or 0-2 clear
// the half-point bit, 3-7 set it, 8-9 clear it and add a point. Sizes stop
// at 254. Answers the size; *flags gets the half-point bit.
uint8_t prop_size_parse(const char *text, uint16_t *flags);
// The Set Font dialog's item hook that always answers 1.
int16_t prop_font_hook_true(void);

} // extern "C"
