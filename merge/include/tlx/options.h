// The preferences of the merge program in its INI file (tlx_ini_path):
// read into the recipe items at start, at File > New and before a recipe
// is loaded.
#pragma once

#include <cstdint>

extern "C" {

enum { OPT_DIR_SIZE = 145 };

// Set by the shell while the start-up splash is up.
extern int16_t tlx_splash_up;
// The dictionary manager kept open across recipes, 0 when none.
extern uint32_t tlx_dm_manager;

// Key of section LTLX4 as a normalised directory with a closing backslash
// (buffer of OPT_DIR_SIZE bytes); its length, 0 for an empty or unusable value.
int16_t OptGetDirectory(const char *key, char *buffer);
// Reads every preference into an emptied recipe; 0 when the INI file is
// missing at start.
int16_t OptLoadAll(void);
// Removes the setup program's work folder "tlxsetup" of the Windows
// directory: its plain files, then the folder; links are not followed.
void OptRemoveSetupDir(void);

} // extern "C"
