// Between the style sheet's tag records and the model's tag list.
#include "docfiles/stytags.h"

#include <cstring>

#include "docfiles/stylesheet.h"
#include "model/ptag.h"

static_assert(STY_TAG_BYTES == TAGREC_STORED_BYTES, "a style sheet stores the first bytes of a TAGREC");
static_assert(STY_TAG_NAME == offsetof(TAGREC, name), "tag name offset");

void (*sty_tag_installed_hook)(uint16_t tag) = nullptr;

int sty_tags_install(void) {
    // From now on the list holds the tags that a style-sheet save writes.
    sty_tags_from_list = sty_tags_collect;
    TAGLIST *saved = tag_list;
    tag_list = &tag_lists[TAGLIST_BODY];
    ptag_free_list(tag_list);
    NEARPTR prev = 0;
    for (int i = 0; i < sty_sheet.ntags; i++) {
        NEARPTR node = ptag_alloc();
        if (!node)
            continue; // no node left: the tag is skipped
        TAGREC copy;
        memset(&copy, 0, sizeof copy);
        memcpy(&copy, sty_sheet.tags[i], STY_TAG_BYTES);
        ptag_store(node, &copy);
        TAGNODE *n = tagnode_host(node);
        n->next = 0;
        n->prev = prev;
        if (prev)
            tagnode_host(prev)->next = node;
        else
            tag_list->first = tag_list->deflt = node;
        prev = node;
        if (sty_tag_installed_hook)
            sty_tag_installed_hook(node);
    }
    int count = tag_list->count;
    tag_list = saved;
    // Frames snap to the new default tag's lines.
    ptag_line_snap_update();
    return count;
}

int sty_tags_collect(void) {
    int n = 0;
    NEARPTR node = tag_lists[TAGLIST_BODY].first;
    for (unsigned guard = 0; node && n < STY_MAX_TAGS && guard < 4 * STY_MAX_TAGS; guard++) {
        const TAGREC *r = tagrec_host(node);
        if (r) {
            memcpy(sty_sheet.tags[n], r, STY_TAG_BYTES);
            n++;
        }
        node = tagnode_host(node)->next;
    }
    if (n) {
        sty_sheet.ntags = (uint16_t)n;
        sty_sheet.set.tag_count = (uint16_t)n;
    }
    return n;
}
