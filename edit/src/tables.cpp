// The table dialog of editing in its resting form: it is cancelled (the
// clipboard's table format is in clip_table.cpp).
#include "edit/tables.h"

int prop_table_dialog(int, TBLDLGDATA *) {
    return 0;
}
