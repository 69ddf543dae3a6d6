// Equation editing: an equation item's source text is edited as an
// ordinary paragraph of a temporary frame over the page, above a paragraph
// that holds the equation rebuilt from it, so the formatted equation shows
// below the text being typed. A timer rebuilds that preview while the user
// types; leaving stores the item back where it came from.
#pragma once

#include <cstdint>

#include "model/mdlstate.h"
#include "shell/lmfar.h"

// The equation item: 26, L = n + 22, 6, n, 19 reserved zeros, the n bytes
// of source text, 27.
enum { EQN_ITEM_HEAD = 25, EQN_ITEM_EXTRA = 22, EQN_RESERVED = 19 };

// The flags the working blocks carry besides their own.
enum { EQN_TEXT_FLAGS = 0x0300, EQN_ITEM_FLAGS = 0x0263, EQN_STORED_FLAG = 0x4000 };

// The editing frame's attribute word at offset 150 and its flag word.
enum { EQN_FRAME_WORD = 222, EQN_FRAME_FLAGS = 8 };

// The one equation editing state.
struct EQNEDIT {
    int16_t active;
    NEARPTR frame;          // the temporary editing frame
    MEMHANDLE text_block;   // the source text and code 25
    MEMHANDLE item_block;   // the rebuilt item and code 25
    TEXTSEL source;         // the text cursor where editing started
    MEMHANDLE stored_block; // where the item was stored back
    uint16_t stored_offset;
    uint16_t text_offset; // cursor offset in the source, kept for the same place
    int view_saved;       // the view state was saved (and is restored at the end)
};
extern EQNEDIT eqn_edit;

// What equation editing asks of the program around it; every entry may be
// null.
struct EQNHOST {
    // Timer 2 of the main window (2500 ms, EQNTIMER) on or off.
    void (*timer)(int on);
    // The commands that must not run while an equation is edited: greyed
    // (editing 1) or enabled again (0).
    void (*menus)(int editing);
    // The view for editing: the origin at 0, 0, the side bar hidden, the
    // rulers off; view_leave restores what view_enter saved.
    void (*view_enter)(void);
    void (*view_leave)(void);
    // The special-item menu texts and the window title follow the state.
    void (*state_changed)(void);
    // The preview was rebuilt: the editing frame is composed and drawn
    // again.
    void (*preview_changed)(NEARPTR frame);
};
extern EQNHOST eqn_host;

extern "C" {

// Starts equation editing at the text cursor, or ends it.
void spec_eqn_edit_toggle(void);
// Rebuilds the preview item from the source text; 1 when rebuilt.
int16_t spec_eqn_store(void);
// Stores the edited item back at the source position; 1.
int16_t spec_eqn_store_back(void);
// The source text length of the equation item at offset of block (0 when
// none stands there whole); with copy set the text goes into buffer (cap
// bytes) with a zero byte after it.
uint16_t spec_eqn_text_at(MEMHANDLE block, uint16_t offset, int copy, char *buffer, uint16_t cap);
// Inserts a snippet of the equation language at the cursor of the source
// and rebuilds the preview; 1 when inserted.
int16_t spec_eqn_insert_snippet(const char *snippet);

} // extern "C"

// The paragraph tag of equation sources (the last field of message 1125),
// found or added and set up; 0 when none could be had.
NEARPTR eqn_source_tag(void);

// Fault switch for tests: n >= 0 makes the (n+1)-th block allocation of
// equation editing fail; -1 off.
extern int eqn_fault_countdown;
