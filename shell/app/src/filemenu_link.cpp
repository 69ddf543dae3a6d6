// The dialogs the File menu opens that other parts of the program own:
// the publication dialog (Manage Publication), Update Tag List and Set Font
// Attributes. Update Tag List runs with the style sheet's save commands;
// the other two, until they are linked in here, end at once and leave the
// chapter as it was.
#include "filemenu.h"

#include <cstdio>

#include "app_internal.h"
#include "docfiles/dfhost.h"
#include "docfiles/fcmd.h"
#include "docfiles/stylesheet.h"
#include "docfiles/stytags.h"
#include "edit/edit.h"
#include "edit/props.h"
#include "edit/tagdlg.h"
#include "edit/undo.h"
#include "lmwin/hook.h"

extern "C" MEMHANDLE fcmd_clip_chain;

extern "C" {

int16_t filemenu_pub_dialog(int16_t) {
    return 300; // the dialog's end button
}

// The style sheet under its own name (one without a name or a read-only
// one goes through Save Style As).
static int style_save(void) {
    if (!sty_path[0] || sty_readonly)
        return fcmd_save_style();
    return sty_save_to(sty_path);
}

static void style_save_as(void) {
    fcmd_save_style();
}

// Dropping the tag changes: the style sheet is read again from its file
// and every reference moves to the tag of its name there (the default tag
// when the file has none of that name); the chapter is composed again.
static int style_reload(void) {
    if (!sty_path[0])
        return 0;
    static NEARPTR old[TAG_LIST_MAX], now[TAG_LIST_MAX];
    static char names[TAG_LIST_MAX][TAG_NAME_BYTES];
    int n = 0;
    NEARPTR t = tag_lists[TAGLIST_BODY].first;
    for (int guard = 0; t && n < TAG_LIST_MAX && guard < 4 * TAG_LIST_MAX; guard++) {
        if (const TAGREC *r = tagrec_host(t)) {
            old[n] = t;
            snprintf(names[n], sizeof names[n], "%s", r->name);
            n++;
        }
        t = tagnode_host(t) ? tagnode_host(t)->next : 0;
    }
    char path[DOS_MAXPATH];
    snprintf(path, sizeof path, "%s", sty_path);
    if (!sty_load_from(path))
        return 0;
    sty_tags_install();
    TAGLIST *keep = tag_list;
    tag_list = &tag_lists[TAGLIST_BODY];
    for (int i = 0; i < n; i++) {
        now[i] = ptag_find(names[i]);
        if (!now[i])
            now[i] = tag_list->deflt;
    }
    tag_list = keep;
    undo_free();
    undo_code = 0;
    ptag_retag_map(old, now, n);
    ptag_metrics_all();
    df_style_changed = 0;
    df_chapter_recompose = 1;
    return 1;
}

int filemenu_update_tags(NEARPTR frame) {
    sty_cmd_host.ask_save = style_save;
    sty_cmd_host.save_as = fcmd_save_style;
    sty_cmd_host.reload = style_reload;
    ptag_style.save_as = style_save_as;
    ptag_host.text_clipboard = [] { return fcmd_clip_chain; };
    prop_help_hold = help_hook_hold;
    fcmd_set_context(FCMD_UPDATE_TAGS);
    ptag_req = PTAGREQ{};
    fcmd_update_tags(frame);
    cmd_req.tools_refresh = 1;
    cmd_req.full_redraw = 1;
    return 1;
}

int filemenu_font_attributes(void) {
    return 0;
}

} // extern "C"
