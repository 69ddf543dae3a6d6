// Saving a tag for undo: nothing is kept yet.
#include "edit/tag_undo.h"

void undo_save_tag(NEARPTR) {}
