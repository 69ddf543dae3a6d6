// Remove Text/File (form 20): a file of the chapter named in the form is
// removed from the chapter's list, or only from the selected frame.
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "app_internal.h"
#include "dialogs/dlgrun.h"
#include "dialogs/dlgtree.h"
#include "docfiles/chpdoc.h"
#include "docfiles/dfhost.h"
#include "filemenu.h"
#include "model/chpfile.h"
#include "model/frame.h"
#include "model/page.h"

namespace {

// Objects of form 20.
enum { F20_NAME = 2, F20_FROM_LIST = 4, F20_FROM_FRAME = 5, F20_OK = 6, F20_CANCEL = 7 };
enum { TREE_REMOVE_TEXT = 20, MSG_REMOVE_CAPTION_TEXT = 49 };

// The entry whose path ends with the name given (its whole path, or its
// name part), 0 when none.
NEARPTR entry_named(const char *name) {
    NEARPTR q = chp_file_list;
    for (int guard = 0; q && guard < CHP_MAX_FILES + 1; guard++) {
        CHPFILEDESC *d = chp_file_desc(q);
        if (d) {
            char path[sizeof d->path + 1];
            memcpy(path, d->path, sizeof d->path);
            path[sizeof d->path] = 0;
            df_host.to_oem(path, (int)sizeof path);
            const char *base = strrchr(path, '\\');
            base = base ? base + 1 : path;
            if (strcasecmp(path, name) == 0 || strcasecmp(base, name) == 0)
                return q;
        }
        CHPFILE *e = chp_file_host(q);
        q = e ? e->next : 0;
    }
    return 0;
}

} // namespace

extern "C" int chp_cmd_remove_text(NEARPTR frame) {
    FRAMEREC *f = frame_host(frame);
    if (f && (f->kind & FK_KIND_MASK) == FK_CAPTION) {
        FRAMEREC *owner = frame_host(f->prev);
        if (!owner || !(owner->flags & FF_HAS_CAPTION)) {
            if (df_host.alert_msg(MSG_REMOVE_CAPTION_TEXT, nullptr, 1) == 1) {
                chp_file_remove(f->file_entry);
                return 1;
            }
            return 0;
        }
    }
    // The form becomes the current tree.
    if (dlg_tree_load(0, TREE_REMOVE_TEXT, &dlg_tree) < 0 || !dlg_tree)
        return 0;
    // The selected frame's file is proposed.
    char *field = dlg_obj_text(F20_NAME);
    CHPFILEDESC *d = f ? chp_file_desc(f->file_entry) : nullptr;
    if (field) {
        field[0] = 0;
        if (d) {
            char path[sizeof d->path + 1];
            memcpy(path, d->path, sizeof d->path);
            path[sizeof d->path] = 0;
            const char *base = strrchr(path, '\\');
            base = base ? base + 1 : path;
            // The field holds 12 characters: an 8.3 name.
            size_t n = strnlen(base, 12);
            memcpy(field, base, n);
            field[n] = 0;
            df_host.to_oem(field, 13);
        }
    }
    dlg_set_choice(F20_FROM_LIST, 0, 2);
    dlg_setup(DLG_SETUP_CENTRE | DLG_SETUP_OPEN | DLG_SETUP_RESET);
    // A choice is an exit of its own: the form runs on until OK or Cancel
    // (or the end of the input).
    int16_t exit = dlg_do(F20_NAME);
    for (int guard = 0; exit > 0 && exit != F20_OK && exit != F20_CANCEL && guard < 1000; guard++)
        exit = dlg_do(0);
    int from_frame = dlg_get_choice(F20_FROM_LIST, 2) == 1;
    char name[80] = "";
    if (field)
        snprintf(name, sizeof name, "%s", field);
    dlg_setup(DLG_SETUP_CLOSE);
    if (exit != F20_OK || !name[0])
        return 0;
    NEARPTR entry = entry_named(name);
    if (!entry) {
        df_host.alert_msg(12, name, 1);
        return 0;
    }
    if (from_frame) {
        if (f && f->file_entry == entry) {
            f->file_entry = 0;
            f->kind = (uint8_t)((f->kind & ~FK_KIND_MASK) | FK_EMPTY);
        }
    } else {
        chp_file_remove(entry);
    }
    df_chapter_changed = 1;
    df_chapter_recompose = 1;
    cmd_req.full_redraw = 1;
    return 1;
}
