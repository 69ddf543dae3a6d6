// Start and end of the document model.
#include "model/model.h"

#include "shell/lmmsg.h"

// The tag-record cache writes its copies back through the tag model.
static void mru_store(NEARPTR tag, const uint8_t *copy) {
    ptag_store(tag, reinterpret_cast<const TAGREC *>(copy));
}

void model_init(void) {
    g_mem_text_hooks.para_adjust_length = para_adjust_hook;
    g_mru_store = mru_store;
    tag_list = &tag_lists[TAGLIST_BODY];
}

void model_shutdown(void) {
    for (TAGLIST &l : tag_lists)
        l = TAGLIST{};
    tag_list = &tag_lists[TAGLIST_BODY];
    page_list = 0;
    cur_page = 0;
    cur_page_no = 0;
    chp_file_list = 0;
    chp_file_count = 0;
    if (g_mem_text_hooks.para_adjust_length == para_adjust_hook)
        g_mem_text_hooks.para_adjust_length = nullptr;
    if (g_mru_store == mru_store)
        g_mru_store = nullptr;
}
