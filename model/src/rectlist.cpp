// Column-area lists: placing a rectangle in a list and finding the column
// area that a composed line lies in.
#include "model/frame.h"

// A looped list ends the walk here.
#define RECT_WALK_GUARD 4096u

NEARPTR rect_list_put(NEARPTR after, NEARPTR rec, int16_t x, int16_t y, int16_t w, int16_t h) {
    RECTREC *r = rect_host(rec);
    if (!r)
        return 0;
    MDLRECT box{x, y, w, h};
    if (after)
        return rect_list_add(after, r->column, &box);
    r->x = x;
    r->y = y;
    r->w = w;
    r->h = h;
    return rec;
}

// Whether the area and the line share a point; a line without width or
// height still meets the area it stands in.
static int area_meets(const RECTREC *a, const MDLRECT *line) {
    int32_t lw = line->w > 0 ? line->w : 1, lh = line->h > 0 ? line->h : 1;
    int32_t lx0 = line->x, ly0 = line->y, lx1 = lx0 + lw, ly1 = ly0 + lh;
    int32_t ax0 = a->x, ay0 = a->y, ax1 = ax0 + a->w, ay1 = ay0 + a->h;
    return lx0 < ax1 && ax0 < lx1 && ly0 < ay1 && ay0 < ly1;
}

NEARPTR rect_list_find(NEARPTR list, const MDLRECT *line, int first) {
    RECTREC *head = rect_host(list);
    if (!head)
        return 0;
    if (!line)
        return head->next;
    NEARPTR found = 0;
    NEARPTR cur = head->next;
    for (unsigned guard = 0; cur && guard < RECT_WALK_GUARD; guard++) {
        RECTREC *r = rect_host(cur);
        if (!r)
            break;
        if (r->column != AREA_NOT_COLUMN && area_meets(r, line)) {
            found = cur;
            if (first)
                break;
        }
        cur = r->next;
    }
    return found;
}
