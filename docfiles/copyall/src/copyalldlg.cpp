// The Copy All dialog on internal form 36.
#include "docfiles/copyalldlg.h"

#include <cstdio>
#include <cstring>

#include "dialogs/dlgrun.h"
#include "dialogs/dlgtree.h"
#include "docfiles/copyall.h"
#include "docfiles/dfhost.h"
#include "docfiles/pubfile.h"

namespace {

// The editable text of a field object and its room.
char *field(int16_t object, int *room) {
    TEDINFO *t = dlg_obj_tedinfo(object);
    char *text = dlg_obj_text(object);
    *room = t ? t->te_txtlen : 0;
    return text;
}

// Nothing is written when the object has no text or no room. The room counts the terminator, so a
// field with a room of 10 shows at most 9 characters of a longer value.
void put_field(int16_t object, const char *value) {
    int room = 0;
    char *text = field(object, &room);
    if (!text || room <= 0)
        return;
    // Shown in the OEM set of DOS names while edited.
    char oem[COPY_DIR_BYTES];
    snprintf(oem, sizeof oem, "%s", value);
    df_host.to_oem(oem, (int)strlen(oem));
    snprintf(text, (size_t)room, "%s", oem);
}

// The result is empty when the object has no text. The size must be at least 1, since the
// terminator is written before anything is checked.
void get_field(int16_t object, char *out, size_t size) {
    int room = 0;
    char *text = field(object, &room);
    out[0] = 0;
    if (!text)
        return;
    snprintf(out, size, "%.*s", room, text);
    // Blanks typed at either end are not part of a path.
    size_t n = strlen(out);
    while (n && out[n - 1] == ' ')
        out[--n] = 0;
    // The count moved includes the terminator. For "  C:\A", n is 6 and lead is 2, so 5 bytes
    // move: four characters and the end mark.
    size_t lead = strspn(out, " ");
    memmove(out, out + lead, n - lead + 1);
    df_host.from_oem(out, (int)strlen(out));
}

// The label of field 1 names what it holds.
void label_source(bool chapter) {
    TEDINFO *t = dlg_obj_tedinfo(COPYDLG_SOURCE);
    char *tmplt = t ? static_cast<char *>(dlg_far(t->te_ptmplt)) : nullptr;
    const char *label = chapter ? "C|hapter:    " : "P|ub folder: ";
    // The label is copied without its terminator, so the rest of the template stays behind it.
    // Both labels are 13 characters long, so either one fully covers the other.
    if (tmplt && strlen(tmplt) > strlen(label))
        memcpy(tmplt, label, strlen(label));
}

} // namespace

int16_t pub_copy_all_dialog(void) {
    // The fields live in the publication settings' area while the dialog
    // runs; the settings come back afterwards.
    PUBSET saved = pub_set;
    bool chapter = copy_chapter_path[0] != 0;
    if (chapter) {
        snprintf(copy_dirs[0], COPY_DIR_BYTES, "%.63s", copy_chapter_path);
    } else if (!copy_dirs[0][0]) {
        const char *pub = copy_pub_path[0] ? copy_pub_path : "C:\\*.PUB";
        const char *name = pub;
        // The name ends up just past the last backslash or colon, so "C:\BOOKS\A.PUB" gives the
        // directory "C:\BOOKS\" and the fallback gives "C:\".
        for (const char *p = pub; *p; p++)
            if (*p == '\\' || *p == ':')
                name = p + 1;
        snprintf(copy_dirs[0], COPY_DIR_BYTES, "%.*s", (int)(name - pub), pub);
    }
    copy_single = chapter;
    copy_default_dirs();
    if (dlg_tree_load(0, COPYDLG_TREE, &dlg_tree) < 0 || !dlg_tree) {
        pub_set = saved;
        return 0;
    }
    label_source(chapter);
    for (int i = 0; i < COPY_DIRS; i++)
        put_field((int16_t)(COPYDLG_SOURCE + i), copy_dirs[i]);
    dlg_setup(DLG_SETUP_CENTRE | DLG_SETUP_OPEN | DLG_SETUP_RESET);
    int16_t exit = 0;
    for (;;) {
        // The top bit of the returned object number is masked off, as it would defeat the
        // comparisons with the button numbers.
        exit = (int16_t)(dlg_do(COPYDLG_FIRST_DIR) & 0x7FFF);
        if (exit != COPYDLG_SAME)
            break;
        char dir[COPY_DIR_BYTES];
        get_field(COPYDLG_FIRST_DIR, dir, sizeof dir);
        // Filling starts at index 2, so the source and the directory being copied from keep what
        // was typed. Nothing reaches copy_dirs until OK.
        for (int i = 2; i < COPY_DIRS; i++)
            put_field((int16_t)(COPYDLG_SOURCE + i), dir);
        dlg_tree[COPYDLG_SAME].ob_state &= (uint16_t)~OBS_SELECTED;
    }
    if (exit == COPYDLG_OK) {
        for (int i = 0; i < COPY_DIRS; i++)
            get_field((int16_t)(COPYDLG_SOURCE + i), copy_dirs[i], COPY_DIR_BYTES);
        if (chapter)
            snprintf(copy_chapter_path, sizeof copy_chapter_path, "%s", copy_dirs[0]);
        copy_single = chapter;
    }
    dlg_setup(DLG_SETUP_CLOSE);
    pub_set = saved;
    return exit == COPYDLG_OK;
}

// Returns 1 with the edited path in dest. On a cancel, an empty entry or a tree that does not load
// it returns 0 and dest keeps its old value.
int copy_rename_dialog(const char *old_path, char *dest, size_t size) {
    if (!dest || size == 0 || dlg_tree_load(0, COPYREN_TREE, &dlg_tree) < 0 || !dlg_tree)
        return 0;
    // The string object shows as much of the path as its text has room for.
    if (char *shown = dlg_obj_text(COPYREN_OLD)) {
        // The present length of the string is the limit. Padding with blanks up to it removes the
        // old text and leaves the terminator in place.
        size_t room = strlen(shown);
        char oem[COPY_DIR_BYTES * 2];
        snprintf(oem, sizeof oem, "%s", old_path ? old_path : "");
        df_host.to_oem(oem, (int)strlen(oem));
        size_t n = strnlen(oem, room);
        memcpy(shown, oem, n);
        memset(shown + n, ' ', room - n);
    }
    put_field(COPYREN_NEW, dest);
    dlg_setup(DLG_SETUP_CENTRE | DLG_SETUP_OPEN | DLG_SETUP_RESET);
    int16_t exit = (int16_t)(dlg_do(COPYREN_NEW) & 0x7FFF);
    char edited[COPY_DIR_BYTES * 2];
    if (exit == COPYREN_OK)
        get_field(COPYREN_NEW, edited, sizeof edited);
    dlg_setup(DLG_SETUP_CLOSE);
    // The buffer is filled only on OK, so the exit must be tested before its first byte is read.
    if (exit != COPYREN_OK || !edited[0])
        return 0;
    snprintf(dest, size, "%s", edited);
    return 1;
}
