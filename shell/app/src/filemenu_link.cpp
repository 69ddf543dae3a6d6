// The dialogs the File menu opens that other parts of the program own:
// the publication dialog (Manage Publication), Update Tag List and Set Font
// Attributes. Update Tag List runs with the style sheet's save commands;
// Set Font Attributes, until it is linked in here, ends at once and leaves
// the chapter as it was.
#include "filemenu.h"

#include <cstdio>

#include "app_internal.h"
#include "docfiles/chpdoc.h"
#include "docfiles/copyall.h"
#include "docfiles/dfhost.h"
#include "docfiles/fcmd.h"
#include "docfiles/pubfile.h"
#include "docfiles/stylesheet.h"
#include "docfiles/stytags.h"
#include "edit/edit.h"
#include "edit/proppub.h"
#include "edit/props.h"
#include "edit/tagdlg.h"
#include "edit/undo.h"
#include "lmwin/hook.h"
#include "render/prtjob.h"

extern "C" MEMHANDLE fcmd_clip_chain;

namespace {

// While the publication dialog is up, printing and the generation walks
// run over the publication's chapters.
bool g_multi;

const char *publication_name(void) {
    return g_multi ? prop_pub_name : nullptr;
}

int16_t publication_count(void) {
    return static_cast<int16_t>(g_multi ? pub_count : 0);
}

const char *publication_chapter(int16_t i) {
    return g_multi && i >= 0 && i < pub_count ? pub_list[i] + 1 : "";
}

int choose_file(int open, const char *mask, char *out) {
    return fcmd_name_dialog(open ? 1 : 0, nullptr, mask, out);
}

int16_t run_command(int16_t command) {
    if (command == 5) {
        copy_single = 0;
        snprintf(copy_pub_path, sizeof copy_pub_path, "%s", prop_pub_name);
    }
    return pub_run_command(command);
}

void multi(bool on) {
    g_multi = on;
    prt_host.publication_name = on ? publication_name : nullptr;
    prt_host.publication_count = on ? publication_count : nullptr;
    prt_host.publication_chapter = on ? publication_chapter : nullptr;
}

} // namespace

extern "C" {

int16_t filemenu_pub_dialog(int16_t) {
    prop_pub_host.choose_file = choose_file;
    prop_pub_host.run_command = run_command;
    multi(true);
    int16_t button = prop_publication(app_main_hwnd);
    // The generation walks go over the chapters the dialog left.
    if (button == PUB_MAKE_TOC)
        pub_run_command(2);
    else if (button == PUB_MAKE_INDEX)
        pub_run_command(3);
    if (button == PUB_END) {
        multi(false);
        prop_pub_ask_save(app_main_hwnd);
    }
    return button;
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

// The body tags as they stand before a new list is installed: their nodes
// and names, so that every reference can move to the new node of its name.
struct TagSnapshot {
    NEARPTR old[TAG_LIST_MAX], now[TAG_LIST_MAX];
    char names[TAG_LIST_MAX][TAG_NAME_BYTES];
    int n = 0;
};
static TagSnapshot g_tags;

static void tags_snapshot(void) {
    g_tags.n = 0;
    NEARPTR t = tag_lists[TAGLIST_BODY].first;
    for (int guard = 0; t && g_tags.n < TAG_LIST_MAX && guard < 4 * TAG_LIST_MAX; guard++) {
        if (const TAGREC *r = tagrec_host(t)) {
            g_tags.old[g_tags.n] = t;
            snprintf(g_tags.names[g_tags.n], sizeof g_tags.names[g_tags.n], "%s", r->name);
            g_tags.n++;
        }
        t = tagnode_host(t) ? tagnode_host(t)->next : 0;
    }
}

// After the new list is in place: each old tag's references move to the
// tag of its name, which a new sheet that lacks it gains as a copy of its
// default tag (add_missing), or else to the default tag.
static bool tags_remap(bool add_missing) {
    TAGLIST *keep = tag_list;
    tag_list = &tag_lists[TAGLIST_BODY];
    bool added = false;
    for (int i = 0; i < g_tags.n; i++) {
        if (add_missing) {
            g_tags.now[i] = ptag_find_or_add(tag_list->deflt, g_tags.names[i]);
            added = added || tag_added;
        } else {
            g_tags.now[i] = ptag_find(g_tags.names[i]);
        }
        if (!g_tags.now[i])
            g_tags.now[i] = tag_list->deflt;
    }
    tag_list = keep;
    undo_free();
    undo_code = 0;
    ptag_retag_map(g_tags.old, g_tags.now, g_tags.n);
    ptag_metrics_all();
    // The table is used up: the old nodes are gone.
    g_tags.n = 0;
    return added;
}

// Dropping the tag changes: the style sheet is read again from its file
// and every reference moves to the tag of its name there (the default tag
// when the file has none of that name); the chapter is composed again.
static int style_reload(void) {
    if (!sty_path[0])
        return 0;
    tags_snapshot();
    char path[DOS_MAXPATH];
    snprintf(path, sizeof path, "%s", sty_path);
    if (!sty_load_from(path)) {
        g_tags.n = 0; // the tags in use stay: nothing is left to move
        return 0;
    }
    sty_tags_install();
    tags_remap(false);
    df_style_changed = 0;
    df_chapter_recompose = 1;
    return 1;
}

// Load Different Style: the chapter's paragraphs keep their tag names; a
// name the new sheet lacks is added to it.
int filemenu_install_style_tags(void) {
    tags_snapshot();
    int count = sty_tags_install();
    bool added = tags_remap(true);
    if (added)
        df_style_changed = 1;
    app_log("style sheet tags: %d, %s", count, added ? "tags added for the chapter" : "every tag found");
    return count;
}

// Re-tagging after a style change: the references to the tags of the list
// a style load replaced move to the tags of their names (added to the sheet
// when it lacks them). Installing a sheet moves them at once (the chapter's
// paragraphs keep live tag references), so a later call, as printing one
// chapter makes, finds nothing left to move: the chapter, its tags and the
// undo record stay as they are. 1 when references were moved.
int sty_apply(MEMHANDLE text) {
    (void)text; // the walk covers every text of the chapter
    if (g_tags.n == 0)
        return 0;
    if (tags_remap(true))
        df_style_changed = 1;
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
    // The chapter first: a changed one is saved or its changes kept before
    // its tags are worked on; Cancel ends the command.
    if (!chp_ask_save(0))
        return 1;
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
