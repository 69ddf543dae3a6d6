// Frame anchors: anchor names and their position codes, finding the frame
// that carries a name, and frames standing at their anchor's place in the
// line while composition sets it.
#include "hdr/hdr.h"

#include <cstring>
#include <initializer_list>

#include "compose/driver.h"
#include "typeset/typeset.h"

namespace {

const unsigned GUARD = 4096;

int find_on_page(NEARPTR page, const char *name, NEARPTR *out) {
    NEARPTR f = page_first_frame(page);
    for (unsigned g = 0; f && g < GUARD; g++) {
        if (frame_anchor_matches(name, f)) {
            *out = f;
            return 1;
        }
        f = frame_host(f)->next;
    }
    return 0;
}

} // namespace

int anchor_near(int32_t a, int32_t b) {
    int32_t d = a - b;
    return (d < 0 ? -d : d) < ANCHOR_NEAR;
}

int anchor_parse_name(const uint8_t *source, uint16_t n, char *dest, int *code) {
    *code = ANCHOR_PAGE;
    uint16_t end = n;
    // A three-character position code at the end: "[", the code, "]".
    if (n >= 3 && source[n - 3] == '[' && source[n - 1] == ']') {
        uint8_t c = source[n - 2];
        int k = c == 'v' || c == 'V' ? ANCHOR_BELOW : c == '^' ? ANCHOR_ABOVE : c == '-' ? ANCHOR_INLINE : -1;
        if (k >= 0) {
            *code = k;
            end = (uint16_t)(n - 3);
        }
    }
    int len = 0;
    for (uint16_t i = 0; i < end && len < ANCHOR_NAME_MAX; i++)
        if (source[i] >= 32)
            dest[len++] = (char)source[i];
    dest[len] = 0;
    return len;
}

int frame_find_in_page_by_anchor(NEARPTR page, const char *name, NEARPTR *frame) {
    return page_host(page) && find_on_page(page, name, frame);
}

int frame_find_by_anchor(const char *name, MDLRECT *rect, NEARPTR *frame_out, NEARPTR *page_out) {
    NEARPTR found = 0, on = 0;
    if (cur_page && frame_find_in_page_by_anchor(cur_page, name, &found))
        on = cur_page;
    for (NEARPTR p = page_list; !found && p; p = page_host(p)->next)
        if (p != cur_page && frame_find_in_page_by_anchor(p, name, &found))
            on = p;
    if (!found)
        return 0;
    if (frame_out)
        *frame_out = found;
    if (page_out)
        *page_out = on;
    FRAMEREC *r = frame_host(found);
    int cuts = r && !(r->flags & FF_NO_RUNAROUND) ? 2 : 0;
    if (rect) {
        MDLRECT own, cap, uni;
        frame_with_caption_rect(found, &own, &cap, &uni);
        *rect = uni;
        NEARPTR c = frame_caption_of(found);
        for (NEARPTR f : {found, c})
            if (FRAMEREC *r = frame_host(f))
                r->flags = (uint16_t)((r->flags | FF_INLINE_ANCHOR | FF_NO_RUNAROUND) & ~FF_ANCHOR_PLACED);
    }
    return 1 | cuts;
}

int anchor_inline_item(const uint8_t *item, uint16_t n, int16_t *width, int16_t *height, NEARPTR *frame,
                       NEARPTR *page) {
    // The name runs up to "[" (at most 16 characters of 32 and above,
    // hyphenation points skipped); the in-line code follows.
    char name[ANCHOR_NAME_MAX + 1];
    int len = 0;
    uint16_t i = 0;
    for (; i < n && item[i] != '['; i++) {
        uint8_t c = item[i];
        if (c == TXT_HYPH_POINT || c < 32)
            continue;
        if (len < ANCHOR_NAME_MAX)
            name[len++] = (char)c;
    }
    name[len] = 0;
    if (!(i + 1 < n && item[i] == '[' && item[i + 1] == '-'))
        return 0;
    MDLRECT r{};
    NEARPTR f = 0, p = 0;
    if (!frame_find_by_anchor(name, &r, &f, &p))
        return 0;
    *width = r.w;
    *height = r.h;
    *frame = f;
    *page = p;
    return 1;
}

namespace {

// The item host's entry: the frame's size with its caption; the frame is
// kept in the run's first value.
int item_anchor_frame(void *, const char *name, TSINLINE *out) {
    MDLRECT r{};
    NEARPTR f = 0, p = 0;
    if (!frame_find_by_anchor(name, &r, &f, &p))
        return 0;
    out->width = r.w;
    out->ascent = (uint16_t)r.h;
    out->value1 = (int16_t)f;
    out->value2 = 0;
    return 1;
}

// The page driver's entry: the frame an in-line anchor run places.
NEARPTR driver_anchored_frame(void *, MEMHANDLE, const RUNREC *run) {
    NEARPTR f = (NEARPTR)(uint16_t)run->lead_off;
    FRAMEATTR *a = frame_attr(f);
    return a && a->anchor[0] ? f : 0;
}

} // namespace

void anchor_install(void) {
    TSITEMHOST items = *ts_item_host();
    items.anchor_frame = item_anchor_frame;
    ts_set_item_host(&items);
    ts_driver_hooks.anchored_frame = driver_anchored_frame;
}
