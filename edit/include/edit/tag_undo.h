// Undo of a paragraph tag's changes: the tag is saved before an edit so
// that Undo can put it back (undo.h holds the undo block).
#pragma once

#include "shell/lmfar.h"

// The undo code of a change to a tag's settings ("Tag Settings").
#define UNDO_TAG_SETTINGS 8

// Saves the tag node's record for undo.
void undo_save_tag(NEARPTR tag);
