// The frame-tag dialogs: Add Frame Tag, Rename Frame Tag, Delete Frame Tag
// (on the templates of the paragraph-tag dialogs, with titles and lists of
// their own), Update Frame Tag List and Frame Tag Changes; the side bar's
// frame-tag list; the alerts of the frame-tag list.
#pragma once

#include <cstdint>

#include "hdr/ftag.h"
#include "win/windows.h"

extern "C" {

// Help contexts set around the dialogs.
enum { FTAG_ADD_HELP = 2460, FTAG_LIST_HELP = 2465 };

// String resources of the frame-tag dialogs and alerts.
enum {
    IDS_FTAG_DEFAULT = 8192,
    IDS_FTAG_NO_TAG = 8193,
    IDS_FTAG_SYSTEM_DELETE = 8195,
    IDS_FTAG_SYSTEM_RENAME = 8196,
    IDS_FTAG_ADD_TITLE = 8197,
    IDS_FTAG_EXISTS = 8198,
    IDS_FTAG_RENAME_EXISTS = 8199,
    IDS_FTAG_DELETE_TITLE = 8200,
    IDS_FTAG_RENAME_TITLE = 8464,
    IDS_FTAG_SELECTED_FRAME = 8467,
    IDS_FTAG_NO_NAME = 8468,
    IDS_FTAG_CANCEL_UNDO = 8469,
    IDS_FTAG_MERGE_TITLE = 8945,
    IDS_LM_ALERT = 30507
};

// Controls of the Update Frame Tag List and Frame Tag Changes dialogs.
enum {
    FTU_LIST = 256,
    FTU_DELETE = 257,
    FTU_RENAME = 258,
    FTU_ADD = 259,
    FTU_MERGE = 108,
    FTC_WARNING = 100,
    FTC_GLOBAL = 101,
    FTC_UNTAG = 102,
    FTC_NEW_TAG = 103,
    FTC_UNDO = 107
};

// Bits of ftag_changed_ask's mode.
enum {
    FTAG_ASK_GLOBAL = 0x01,   // Apply Globally offered
    FTAG_ASK_UNTAG = 0x02,    // Untag Frame offered
    FTAG_ASK_NEW_TAG = 0x04,  // Apply New Tag offered
    FTAG_ASK_CAPTIONS = 0x40, // the change concerns the captions (the frame is their owner)
    FTAG_ASK_UNDO = 0x80,     // an undo exists: Undo Changes reads "Cancel Undo" and keeps the change
    FTAG_ASK_SIZES = 0x100    // the frame's size changed
};
// Answers of ftag_changed_ask.
enum {
    FTAG_ANSWER_NONE = 0,   // nothing asked (untagged frame, or no tag entry)
    FTAG_ANSWER_GLOBAL = 1, // the tag and all its frames took the change (also when asked silently)
    FTAG_ANSWER_UNTAG = 2,  // the frame lost its tag
    FTAG_ANSWER_UNDO = 3,   // Undo Changes or the dialog closed (Cancel Undo with FTAG_ASK_UNDO)
    FTAG_ANSWER_NEW_TAG = 4 // a new tag was made from the frame
};

// Installs the alerts of the frame-tag list (the alert library's message
// box, title "LM Alert") and the question ftag_frame_changed asks.
void ftag_dialogs_install(void);
// Alert 8465 (loading) or 8466, and the list's error flag set.
void ftag_mem_alert(int loading);

// Add New Frame Tag (command 180): 1 when a tag was added; on an ordinary
// frame the new tag is applied to it. The name added is ftag_added_name().
int16_t ftag_add_dialog(NEARPTR frame);
const char *ftag_added_name(void);
// Update Frame Tag List (command 181): 1 on OK (queued renames and
// deletions carried out on the frames), 0 on Cancel (the list as before).
int16_t ftag_update_dialog(NEARPTR frame);
// Asked after a tagged frame changed: FTAG_ASK_* bits in mode; answers
// FTAG_ANSWER_*. When no other frame carries the tag (and mode is not 2)
// the tag takes the frame's attributes without asking.
int16_t ftag_changed_ask(NEARPTR frame, int16_t mode);
// A dialog's text field: the frame's tag name in double quotes, a blank and
// the number text (the text alone for an untagged frame).
void ftag_name_field(HWND dialog, int field, NEARPTR frame, const char *number_text);

// The side bar's frame-tag list: refilled (system entries first, then the
// others in list order), and the frame's tag selected ("<No Tag>" when it
// has none).
void ftag_show_list(void);
void ftag_show_frame_tag(NEARPTR frame);
// A name chosen in the side bar's frame-tag list (row index): in graphic
// mode its tag is applied to every selected frame; 1 when applied.
int16_t ftag_list_choice(int16_t row);
// The merge file dialog's answer (the Merge Tags button): a DOS path into
// path (size bytes); 0 cancelled. Null: the common file dialog.
extern int (*ftag_merge_file_dialog)(char *path, uint32_t size);

int ftag_true(void);

LRESULT WADDFRTAGDLG(HWND dialog, UINT message, WPARAM word, LPARAM lparam);
LRESULT WRENFRTAGDLG(HWND dialog, UINT message, WPARAM word, LPARAM lparam);
LRESULT WDELFRTAGDLG(HWND dialog, UINT message, WPARAM word, LPARAM lparam);
LRESULT WUPDTFRTAGDLG(HWND dialog, UINT message, WPARAM word, LPARAM lparam);
LRESULT WAPPLYFRAMETAGCHANGES(HWND dialog, UINT message, WPARAM word, LPARAM lparam);

} // extern "C"
