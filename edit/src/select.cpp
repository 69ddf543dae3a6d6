// Selection lists of the editing modes and their markers.
#include "edit/frames.h"

int sel_add(int, int, int, NEARPTR *, NEARPTR, NEARPTR) { return 0; }
NEARPTR sel_find(int, NEARPTR, int, NEARPTR) { return 0; }
void sel_remove_entry(int, int, NEARPTR *, NEARPTR) {}
void sel_remove_frame_entries(int, NEARPTR *, NEARPTR) {}
void sel_remove(int, NEARPTR, int, NEARPTR *) {}
void sel_clear(int, NEARPTR) {}
void sel_redraw(void) {}
int sel_nonempty(void) { return 0; }
void sel_hold(int, int16_t, int) {}
void sel_refresh_after_command(int, int16_t) {}
void chp_mark_changed(NEARPTR) {}

FARPTR ed_line_at_offset(NEARPTR, MEMHANDLE, uint16_t, int16_t *out_x) {
    *out_x = 0;
    return 0;
}
void ed_line_rect(FARPTR, MDLRECT *out) { *out = MDLRECT{0, 0, 0, 0}; }

void ed_selection_markers(int, NEARPTR) {}
void ed_mark_frames(NEARPTR, int) {}
void ed_frame_handles(NEARPTR, int) {}
