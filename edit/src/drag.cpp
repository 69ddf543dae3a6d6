// Dragging and sizing frames and drawing objects, the view's conversions
// between screen and page, and scrolling while editing.
#include "edit/frames.h"

void frame_for_each_selected(int, void (*)(int, NEARPTR, NEARPTR, void *), void *) {}
void frame_drag(int16_t, int16_t, NEARPTR) {}
NEARPTR frame_new_at_mouse(void) { return 0; }

void view_point_to_page(int16_t *, int16_t *) {}
int16_t view_mouse_page_pos(int16_t *y) {
    *y = 0;
    return 0;
}
void view_rect_to_page(const MDLRECT *screen, MDLRECT *out) { *out = *screen; }
void view_rect_to_screen(const MDLRECT *page, MDLRECT *out) { *out = *page; }
void view_rubber_box(int, const MDLRECT *, uint16_t) {}

void ed_scroll_to_rect(const MDLRECT *) {}
void ed_scroll_by(int16_t, int16_t) {}
void ed_drag_autoscroll(void) {}
