// The Auto-Numbering form (tree 28): auto-numbering on or off and the ten
// numbering strings, with buttons that insert the numbering codes into the
// string being edited.
#include <cstdio>
#include <cstring>

#include "dialogs/dlgrun.h"
#include "dialogs/dlgtree.h"
#include "edit/edit.h"
#include "edit/propforms.h"
#include "edit/propnotes.h"
#include "edit/textedit.h"
#include "model/chpfile.h"
#include "model/page.h"
#include "shell/lmmsg.h"
#include "shell/lmutil.h"

namespace {

// Runs the form directly on chapter_set and chapter_flags, with copies taken first so that leaving
// by any way but OK can put both back. A pass of the loop runs the form, reads the strings and the
// switch back into the chapter, then either inserts a code into the string last edited or refills
// the form after a switch button. put_level and get_level carry one string each way between the
// chapter and the form. After OK, a style change is requested only if something differs from the
// copies.
enum : int16_t {
    AN_TREE = 28,
    AN_SWITCH = 4,
    AN_ON = 5,
    AN_OFF = 6,
    AN_LEVEL1 = 19,
    AN_CHAPTER = 31,
    AN_ARABIC = 32,
    AN_LOWER_ROMAN = 36,
    AN_TAB = 37,
    AN_HIDE = 38,
    AN_OK = 39,
    AN_CANCEL = 40
};
const int16_t kLevels = CHP_NUMSTRINGS;
const size_t kLevelChars = CHP_NUMSTRING_BYTES - 1;
const int kCodesMessage = 115;

void put_level(int16_t level) {
    char *s = dlg_obj_text(static_cast<int16_t>(AN_LEVEL1 + level));
    TEDINFO *t = dlg_obj_tedinfo(static_cast<int16_t>(AN_LEVEL1 + level));
    if (!s || !t || t->te_txtlen < 1)
        return;
    // te_txtlen counts the terminator, so the string is cut to the shorter of the form's room and
    // the chapter's.
    size_t room = static_cast<size_t>(t->te_txtlen) - 1;
    if (room > kLevelChars)
        room = kLevelChars;
    size_t n = strnlen(chapter_set.numstrings[level], room);
    memcpy(s, chapter_set.numstrings[level], n);
    s[n] = 0;
}

void get_level(int16_t level) {
    const char *s = dlg_obj_text(static_cast<int16_t>(AN_LEVEL1 + level));
    if (!s)
        return;
    char *to = chapter_set.numstrings[level];
    size_t n = strnlen(s, kLevelChars);
    // Clearing the whole slot first leaves no tail of a longer old string, which the memcmp in
    // prop_auto_numbering would also compare.
    memset(to, 0, CHP_NUMSTRING_BYTES);
    memcpy(to, s, n);
}

void fill(bool on) {
    dlg_set_choice(AN_ON, on ? 0 : 1, 2);
    for (int16_t l = 0; l < kLevels; l++)
        put_level(l);
    dlg_enable(AN_LEVEL1, kLevels, !on, 0);
}

void redraw(void) {
    dlg_obj_update(AN_SWITCH);
    for (int16_t l = 0; l < kLevels; l++)
        dlg_obj_update(static_cast<int16_t>(AN_LEVEL1 + l));
}

// Field n of the codes message.
void code_field(int n, char *out, uint32_t size) {
    int left = 0;
    util_pick_field(out, size, msg_text(kCodesMessage), n, &left);
}

// A counter code: the field's first two characters, the tag selected in
// the side-bar list, and the field's last three characters.
void insert_counter(int n) {
    char field[32] = "";
    code_field(n, field, sizeof field);
    size_t len = strlen(field);
    char item[CHP_NUMSTRING_BYTES] = "";
    if (prop_host.sidebar_item)
        prop_host.sidebar_item(item, sizeof item);
    char text[96];
    // A field "abxcde" with the tag "Head" gives "abHeadcde". The length tests keep a short field
    // from being read before its start.
    snprintf(text, sizeof text, "%.*s%s%s", static_cast<int>(len < 2 ? len : 2), field, item,
             len >= 3 ? field + len - 3 : "");
    dlg_edit_insert(text);
}

void insert_code(int n) {
    char field[32] = "";
    code_field(n, field, sizeof field);
    dlg_edit_insert(field);
}

} // namespace

extern "C" {

int16_t prop_auto_numbering(void) {
    CHAPTERSET saved;
    memcpy(&saved, &chapter_set, sizeof saved);
    const uint16_t saved_flags = chapter_flags;
    OBJECT *tree = nullptr;
    if (dlg_tree_load(0, AN_TREE, &tree) < 0 || !tree)
        return 0;
    dlg_tree = tree;
    // A tag to insert is chosen in the side-bar list.
    int16_t sidebar = prop_host.sidebar_force ? prop_host.sidebar_force(1, 0) : 0;
    bool on = (chapter_flags & CHF_AUTONUMBER) != 0;
    fill(on);
    dlg_setup(DLG_SETUP_CENTRE | DLG_SETUP_OPEN);
    int16_t exit = 0;
    int16_t start = AN_LEVEL1;
    for (;;) {
        // The top bit is dropped so that the result compares with plain object numbers.
        exit = static_cast<int16_t>(dlg_do(start) & 0x7FFF);
        if (exit == AN_CANCEL || exit <= 0)
            break;
        // Typed strings must reach the chapter before fill runs below, because fill writes the
        // chapter's strings over the form's.
        for (int16_t l = 0; l < kLevels; l++)
            get_level(l);
        on = dlg_get_choice(AN_ON, 2) == 0;
        chapter_flags =
            static_cast<uint16_t>(on ? chapter_flags | CHF_AUTONUMBER : chapter_flags & ~CHF_AUTONUMBER);
        if (exit == AN_OK)
            break;
        // The codes go into the string being edited, which stays the one
        // edited when the form runs again.
        if (dlg_edit_object >= AN_LEVEL1 && dlg_edit_object < AN_LEVEL1 + kLevels)
            start = dlg_edit_object;
        // Object numbers map to fields of the codes message: AN_CHAPTER takes field 0, 32 to 36
        // take 1 to 5, and 37 and 38 take 6 and 7.
        if (exit == AN_CHAPTER)
            insert_code(0);
        else if (exit >= AN_ARABIC && exit <= AN_LOWER_ROMAN)
            insert_counter(exit - AN_ARABIC + 1);
        else if (exit == AN_TAB || exit == AN_HIDE)
            insert_code(exit - AN_TAB + 6);
        if (exit >= AN_CHAPTER && exit <= AN_HIDE)
            dlg_obj_update(start);
        if (exit == AN_ON || exit == AN_OFF) {
            fill(on);
            redraw();
        }
    }
    dlg_setup(DLG_SETUP_CLOSE);
    if (prop_host.sidebar_force)
        prop_host.sidebar_force(0, sidebar);
    if (exit != AN_OK) {
        memcpy(&chapter_set, &saved, sizeof saved);
        chapter_flags = saved_flags;
        return 0;
    }
    if (memcmp(&saved, &chapter_set, sizeof saved) != 0 || saved_flags != chapter_flags)
        prop_req.style_changed = 1;
    // Only going from on to off in text mode drops a text selection; changed strings alone leave
    // it.
    if ((saved_flags & CHF_AUTONUMBER) && !on && ed_mode == EDITMODE_TEXT && ed_text_selected)
        ed_clear_text_sel();
    return 1;
}

} // extern "C"
