// The File menu's commands in the program.
#pragma once

#include <cstdint>

#include "shell/lmfar.h"
#include "shell/lmmem.h"

extern "C" {

// Carries out command `command` when it is one of the File menu's document
// commands (24, 25, 27-29, 31-33, 35, 36, 107, 108, 130, 145); 0 otherwise.
int filemenu_command(int16_t command);
// Connects the file commands with the program (done by the first command).
void filemenu_install(void);

// Dialogs of other parts, reached through filemenu_link.cpp.
int16_t filemenu_pub_dialog(int16_t call); // the publication dialog: its button
int filemenu_update_tags(NEARPTR frame);   // Update Tag List
int filemenu_install_style_tags(void);     // Load Different Style's tag list
int filemenu_font_attributes(void);        // Set Font Attributes
// Re-tags the chapter after a style change (text 0: every text): the
// references to the tags a style load replaced move to the tags of their
// names; 1 when some moved, 0 when none was left to move.
int sty_apply(MEMHANDLE text);

} // extern "C"

extern "C" {
// Remove Text/File (form 20) on the selected frame; 1 when something changed.
int chp_cmd_remove_text(NEARPTR frame);
}
