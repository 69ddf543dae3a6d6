// Graphics mode: clicks, tools and the handles of drawing objects.
#include "edit/frames.h"

int gobj_click(int, NEARPTR, NEARPTR *out) {
    *out = 0;
    return 0;
}
void gobj_draw_handles(NEARPTR, uint16_t, int) {}
