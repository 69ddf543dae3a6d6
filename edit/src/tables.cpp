// The table services of editing in their resting form: the clipboard holds
// no table and takes none, and the table dialogs are cancelled.
#include "edit/tables.h"

int clip_copy_table(MEMHANDLE, int, uint16_t, uint16_t) {
    return 0;
}

int clip_paste_table(MEMHANDLE *first, int *kind, uint16_t *rows, uint16_t *columns) {
    *first = 0;
    *kind = 0;
    *rows = *columns = 0;
    return 0;
}

int prop_table_dialog(int, TBLDLGDATA *) {
    return 0;
}
