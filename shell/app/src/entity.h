// Entity references: the entity library, its control block and menu, the
// Entity menu's commands and the evaluation of reference items while
// composition meets them.
#pragma once

#include <cstdint>

#include "entlink/entlink.h"
#include "win/types.h"

extern "C" {

// The control block shared with the library (336 bytes).
#define ENT_BLOCK_BYTES 336
#define ENT_OFF_EVALUATE 0
#define ENT_OFF_UPDATE 2
#define ENT_OFF_CONTEXT 4
#define ENT_OFF_MODULE 10
#define ENT_OFF_DATABASE 58
#define ENT_DATABASE_BYTES 256
#define ENT_OFF_BLUEBEG 314
#define ENT_OFF_BLUEEND 325
#define ENT_BLUE_BYTES 10

// A reference item's text (name, comma, argument) and its value area.
#define ENT_REF_TEXT_BYTES 150
#define ENT_VALUE_AREA 125
// The most a text file's value may show at its reference.
#define ENT_FILE_SHOWN 2048

// Starts the library when the Paradox Engine is configured (main window).
void ent_init(HWND main_window);
// The Entity menu at place 9 of the main menu.
void ent_add_menu(HMENU main_menu);
// Lets the library go, removes the menu and frees the block.
void ent_exit(void);
// The chapter's database: the given name, or the chapter's name with
// ".DB", in the chapter's directory.
void ent_set_database(const char *chapter, const char *database);
// A chapter saved under a new name: the library copies the current
// database to the new chapter's (formed as above); its answer, 0 when
// entity support is off or the path stays the same.
int16_t ent_copy_database(const char *chapter, const char *database);
// The Entity menu's commands 182 to 187.
void ent_command(int16_t command);
// Loads the value files that references met during composition, then
// formats the pages again (at an idle tick, outside composition).
void ent_idle(void);
// 1 while entity support is on.
int ent_active(void);

// ---- The value shown for one reference (no library state) ----

// Splits a reference's text at its first comma: name and argument, each
// bounded to ENT_TEXT_BYTES (the argument empty without a comma).
void ent_split_text(const char *text, char *name, char *argument);
// What a reference shows, into out (ENT_VALUE_AREA bytes at most): the
// value text when answer is 0, kind 0 and the value is not empty; else the
// bracketed fallback (BLUEBEG, the reference text, BLUEEND), the text cut
// so that the whole fits the value area. Codes that would break the text
// stream are left out of texts. Answers the bytes written; *file is set to
// 1 when the answer names a file to load instead (kinds 1 and 2).
uint16_t ent_shown_value(const char *text, int evaluated, int16_t answer, const ENTRESULT *result,
                         const uint8_t *bluebeg, const uint8_t *blueend, uint8_t *out, int *file);
// The shown text of a loaded value file's blocks: characters, attribute
// records, tabs, line breaks and fixed spaces; paragraph ends become line
// breaks (none after the last), items are left out. At most size bytes.
uint16_t ent_file_shown(const uint8_t *text, uint16_t length, uint8_t *out, uint16_t size, uint16_t used);

} // extern "C"
