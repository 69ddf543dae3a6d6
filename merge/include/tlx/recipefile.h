// Recipe files: lines of a key word, a colon and a value, the key words
// translated through the system dictionaries of the program directory
// (TLX_SYS1: key word to item number, TLX_SYS2: item number to key word).
#pragma once

#include "qrn_qfs/qrn_qfs.h"
#include "win/types.h"

#include <cstdint>

extern "C" {

enum {
    RCP_KEY_SIZE = 64,    // key words of at most 63 characters
    RCP_VALUE_SIZE = 944, // values of at most 943 characters, the longest item the writer makes
};

// Reads one line: the index between a leading "F", "V", "T" or "S" and its
// underscore (0 when none), the key word without it and the value (cut at
// RCP_VALUE_SIZE - 1 characters). Answers 0 at the end of the file, else 1.
int16_t RecipeReadLine(QFSFILE *file, int16_t *index, char *key, char *value);
// Writes item n with its index; an empty value writes nothing. Answers 1
// when written, 0 when the key word is unknown (message 50) or the write
// failed.
int16_t RecipeWriteLine(HFILE file, int16_t index, int16_t n, const char *value);

// The system dictionary pair "name" of the program directory (item 225).
int16_t RecipeOpenSysDict(const char *name); // 1 when open
void RecipeCloseSysDict(void);
// Translates text (at least RCP_VALUE_SIZE bytes) in place; 1 when found.
int16_t RecipeTranslateKey(char *text);

void RecipeMapTargetName(const char *text);

// Loads a recipe (1 when loaded, 0 otherwise; messages 8, 9, 48-50).
int16_t RecipeLoad(HWND owner, const char *path);
// Writes the recipe beside the path and puts it in place of the old one in
// one step; a failed save keeps the old recipe (message 16). 1 when saved.
int16_t RecipeSave(HWND owner, const char *path);

// What loading asks of the rest of the program; each may be null.
typedef struct tagRECIPEFILEHOOKS {
    // Reads the preferences again, which resets the recipe. Without it the
    // recipe is reset and the program directory (item 225) kept.
    void (*load_preferences)(void);
    // Makes the filter of this description current.
    int16_t (*select_filter)(const char *description);
} RECIPEFILEHOOKS;
void RecipeSetFileHooks(const RECIPEFILEHOOKS *hooks);

// The steps of the main window that the File commands take; each may be
// null (nothing is shown).
typedef struct tagRECIPESHELL {
    void (*end_splash)(void);                  // the start-up splash goes when still up
    void (*set_caption)(const char *recipe);   // the caption names the recipe file
    void (*refresh_menus)(void);               // menus and steps recomputed
    void (*grey_save)(void);                   // Save greyed: nothing to save
    void (*fill_view_combo)(int16_t empty_it); // the view combo refilled, or emptied
} RECIPESHELL;
void RecipeSetShell(const RECIPESHELL *shell);
const RECIPESHELL *RecipeShell(void);

} // extern "C"

extern "C" {

// The state the File commands keep besides the recipe items.
extern int16_t tlx_recipe_untitled;
// Builds the join indexes under the working name "~" (DbBuildJoinIndexes
// unless replaced; null: none to build); 0 on success.
extern int16_t (*tlx_build_join_indexes)(void);

// Fills the shared file-dialog request (extension "rcp", the file buffer
// preset with item 224, or item 202 while untitled, filter of item 227).
QFSREQUEST *RecipeFileDialog(HWND owner, int16_t reserved, char *buffer);
// Asks to save a changed recipe; 0 when the user cancels.
int16_t RecipeQuerySave(HWND owner, int16_t reserved);
int16_t RecipeCmdNew(HWND owner);
int16_t RecipeCmdOpen(HWND owner);
int16_t RecipeCmdSave(HWND owner);
int16_t RecipeCmdSaveAs(HWND owner);
// Renames the working join index files "~.Jnn" of the index directory
// (item 215) to the recipe's base name; 1 when done.
int16_t RecipeKeepIndexes(const char *path);
// The temporary copy of the recipe used by dialogs (item 200).
int16_t RecipeSaveTemp(HWND owner);
int16_t RecipeRestoreTemp(HWND owner, int16_t restore);

} // extern "C"
