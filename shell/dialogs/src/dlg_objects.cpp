// Routines on the current tree: texts, choices, selection, enabling, the
// edit field and popup lists.
#include <cstring>

#include "bindings/aes.h"
#include "dialogs/dlgtree.h"

// Reads and changes the objects of the tree dlg_tree points at: texts, popup lists, selected and
// disabled bits, and the text of the field being edited. A popup keeps its state in its own text:
// the byte before the shown text is the current item, and the items follow the terminator, each
// behind a separator byte that item_sep finds. dlg_set_choice, dlg_select and dlg_enable report
// through dlg_obj_update, which calls the hook if one is set; the lower popup and bit routines
// leave that to their caller. dlg_tree must be set first, since an object number has no meaning
// without it.
void (*dlg_obj_update_hook)(int16_t object) = nullptr;
int16_t dlg_edit_object = -1;
// Insert position in characters. dlg_edit_insert cuts it back to the length of the text, so 32000
// stands for the end of the field.
int16_t dlg_edit_index = 32000;

namespace {

bool ok_object(int16_t object) {
    return dlg_tree && object >= 0 && object < dlg_tree_count();
}

uint8_t kind_of(int16_t object) {
    return static_cast<uint8_t>(dlg_tree[object].ob_type & 0xFF);
}

bool is_text_kind(uint8_t t) {
    return t == G_TEXT || t == G_BOXTEXT || t == G_FTEXT || t == G_FBOXTEXT;
}

// The shown text of a popup and, one byte before it, the current item.
char *popup_text(int16_t object) {
    if (!ok_object(object) || !dlg_is_popup(object))
        return nullptr;
    return static_cast<char *>(dlg_far(dlg_tree[object].ob_spec));
}

// The closing 0 counts as a separator too, so a scan for the end of an item also stops at the end
// of the list.
bool is_sep(uint8_t c) {
    return c == 0 || c == DLG_POPUP_SEP || c == DLG_POPUP_SEP_OFF;
}

// The separator byte in front of item i (for item 0 the shown text's
// terminator), null past the end.
char *item_sep(int16_t object, int16_t item) {
    char *shown = popup_text(object);
    if (!shown || item < 0)
        return nullptr;
    // Example: for the bytes A B 0 x SEP y 0, item 0 lies behind the first 0. For item 1 the scan
    // starts at x and returns SEP; for item 2 it starts at y, meets the closing 0 and gives null.
    char *p = shown + strlen(shown);
    for (int16_t k = 0; k < item; k++) {
        char *q = p + 1;
        while (!is_sep(static_cast<uint8_t>(*q)))
            q++;
        if (*q == 0)
            return nullptr;
        p = q;
    }
    return p;
}

int16_t popup_count(int16_t object) {
    int16_t n = 0;
    // Each probe walks the list again from its start. Counting stops at 255 even if the list goes
    // on.
    while (n < 255 && item_sep(object, n))
        n++;
    return n;
}

void set_item_seps(int16_t object, int16_t first, int16_t count, char sep) {
    for (int16_t i = first; i < first + count; i++) {
        char *p = item_sep(object, i);
        if (!p)
            break;
        // Item 0's separator is the shown text's terminator: it stays.
        if (i > 0)
            *p = sep;
    }
}

void popup_fill(int16_t object, const char *src, int16_t n) {
    char *shown = popup_text(object);
    if (!shown)
        return;
    int16_t len = static_cast<int16_t>(strlen(shown));
    if (len <= 0)
        return;
    // The length of the shown text is the width of the box and must stay the same, since the items
    // are found behind its terminator. With 8 characters, the first stays blank, the last takes
    // the arrow or a blank, and at most 6 characters of src fit between them.
    memset(shown, ' ', static_cast<size_t>(len));
    shown[len - 1] = dlg_popup_no_arrow ? ' ' : 0x17;
    for (int16_t k = 0; src && k < n && 1 + k < len - 1; k++)
        shown[1 + k] = src[k];
}

} // namespace

// Buttons, strings and titles hold their text directly in ob_spec; text kinds reach it through
// their TEDINFO. Other kinds give null.
char *dlg_obj_text(int16_t object) {
    if (!ok_object(object))
        return nullptr;
    uint8_t t = kind_of(object);
    if (t == G_BUTTON || t == G_STRING || t == G_TITLE)
        return static_cast<char *>(dlg_far(dlg_tree[object].ob_spec));
    TEDINFO *ted = dlg_obj_tedinfo(object);
    return ted ? static_cast<char *>(dlg_far(ted->te_ptext)) : nullptr;
}

TEDINFO *dlg_obj_tedinfo(int16_t object) {
    if (!ok_object(object) || !is_text_kind(kind_of(object)))
        return nullptr;
    return static_cast<TEDINFO *>(dlg_far(dlg_tree[object].ob_spec));
}

int dlg_is_popup(int16_t object) {
    return ok_object(object) && (dlg_tree[object].ob_type & DLG_KIND_POPUP) != 0;
}

// The result points into the popup's own list and has no terminator of its own, so callers need
// the length. The top bit of the separator in front marks a disabled item; item 0 has the
// terminator 0 there and so reads as enabled.
const char *dlg_popup_item(int16_t object, int16_t item, int16_t *length, int *disabled) {
    char *sep = item_sep(object, item);
    if (!sep)
        return nullptr;
    const char *p = sep + 1;
    int16_t n = 0;
    while (!is_sep(static_cast<uint8_t>(p[n])))
        n++;
    if (length)
        *length = n;
    if (disabled)
        *disabled = (static_cast<uint8_t>(*sep) & 0x80) != 0;
    return p;
}

void dlg_popup_show_item(int16_t object, int16_t item, int16_t count) {
    char *shown = popup_text(object);
    if (!shown)
        return;
    // The number is stored even when no such item exists: -1 becomes 255, the box is blanked, and
    // dlg_get_choice then answers its count.
    shown[-1] = static_cast<char>(item);
    int16_t n = 0;
    const char *text = item < count ? dlg_popup_item(object, item, &n, nullptr) : nullptr;
    popup_fill(object, text, text ? n : 0);
}

// Shows a text of the caller's choice instead of the item's own, while the stored item number
// still follows item.
void dlg_popup_show_value(int16_t object, int16_t item, int16_t count, const char *value) {
    char *shown = popup_text(object);
    if (!shown)
        return;
    (void)count;
    shown[-1] = static_cast<char>(item);
    popup_fill(object, value, static_cast<int16_t>(value ? strlen(value) : 0));
}

void dlg_popup_mark_items(int16_t object, int16_t first, int16_t count) {
    set_item_seps(object, first, count, static_cast<char>(DLG_POPUP_SEP));
}

void dlg_popup_disable_items(int16_t object, int16_t first, int16_t count) {
    set_item_seps(object, first, count, static_cast<char>(DLG_POPUP_SEP_OFF));
}

// items needs room for DLG_POPUP_MAX entries. Longer item texts are cut to fit, and the number of
// entries filled is returned.
int dlg_popup_build(int16_t object, DLGPOPUPITEM *items) {
    char *shown = popup_text(object);
    if (!shown)
        return 0;
    int current = static_cast<uint8_t>(shown[-1]);
    int n = 0;
    for (; n < DLG_POPUP_MAX; n++) {
        int16_t len = 0;
        int off = 0;
        const char *p = dlg_popup_item(object, static_cast<int16_t>(n), &len, &off);
        if (!p)
            break;
        DLGPOPUPITEM &it = items[n];
        size_t k =
            static_cast<size_t>(len) < sizeof it.text - 1 ? static_cast<size_t>(len) : sizeof it.text - 1;
        memcpy(it.text, p, k);
        it.text[k] = 0;
        // An item that is just a dash is a dividing line, so it is marked disabled as well.
        it.separator = len == 1 && p[0] == '-';
        it.disabled = off || it.separator;
        it.checked = n == current;
    }
    return n;
}

void dlg_obj_update(int16_t object) {
    if (dlg_obj_update_hook)
        dlg_obj_update_hook(object);
}

void dlg_set_choice(int16_t first, int16_t index, int16_t count) {
    if (dlg_is_popup(first)) {
        dlg_popup_show_item(first, index, count);
        dlg_obj_update(first);
        return;
    }
    // The buttons of a group must have consecutive object numbers. An index outside the group
    // clears them all.
    for (int16_t i = 0; i < count; i++)
        dlg_select(static_cast<int16_t>(first + i), i == index);
}

int16_t dlg_get_choice(int16_t first, int16_t count) {
    if (dlg_is_popup(first)) {
        int16_t cur = static_cast<uint8_t>(popup_text(first)[-1]);
        return cur < count ? cur : count;
    }
    for (int16_t i = 0; i < count; i++)
        if (ok_object(static_cast<int16_t>(first + i)) && (dlg_tree[first + i].ob_state & OBS_SELECTED))
            return i;
    return count;
}

uint16_t dlg_flag_from_selected(int16_t object, uint16_t word, uint16_t bits, int invert) {
    bool sel = ok_object(object) && (dlg_tree[object].ob_state & OBS_SELECTED);
    // Without invert the sense is reversed: the bits are set when the object is not selected. With
    // word 5, bits 4 and a selected object the result is 1; with invert it stays 5. An invalid
    // object counts as not selected.
    bool set = invert ? sel : !sel;
    return static_cast<uint16_t>(set ? (word | bits) : (word & ~bits));
}

void dlg_select(int16_t object, int on) {
    if (!ok_object(object))
        return;
    dlg_obj_change_bits(1, object, OBS_SELECTED, on);
    dlg_obj_update(object);
}

void dlg_enable(int16_t first, int16_t count, int disable, int keep_exit) {
    for (int16_t i = first; i < first + count; i++) {
        if (!ok_object(i))
            continue;
        // A popup is disabled item by item through its separators, not by its state word, and item
        // 0 keeps its terminator.
        if (dlg_is_popup(i)) {
            int16_t n = popup_count(i);
            if (disable)
                dlg_popup_disable_items(i, 0, n);
            else
                dlg_popup_mark_items(i, 0, n);
        } else {
            dlg_obj_change_bits(1, i, OBS_DISABLED, disable);
            // With keep_exit, enabling a radio button also gives it the exit flag; disabling does
            // not take the flag away again.
            if (!disable && keep_exit && (dlg_tree[i].ob_flags & OBF_RBUTTON))
                dlg_tree[i].ob_flags |= OBF_EXIT;
        }
        dlg_obj_update(i);
    }
}

// The object must be of a text kind, because its ob_spec is taken as a TEDINFO. length counts the
// terminator, and a null valid keeps the old validation string.
void dlg_set_tedinfo(int16_t object, FARPTR text, FARPTR valid, int16_t length) {
    TEDINFO *t = static_cast<TEDINFO *>(dlg_far(dlg_tree && object >= 0 ? dlg_tree[object].ob_spec : 0));
    if (!t)
        return;
    t->te_ptext = text;
    if (valid)
        t->te_pvalid = valid;
    t->te_txtlen = length;
}

// A nonzero which picks the state word, 0 the flags. The answer is 1 if the word really changed,
// so setting a bit that is already set gives 0.
int dlg_obj_change_bits(int which, int16_t object, uint16_t bits, int set) {
    if (!ok_object(object))
        return 0;
    uint16_t &w = which ? dlg_tree[object].ob_state : dlg_tree[object].ob_flags;
    uint16_t old = w;
    w = static_cast<uint16_t>(set ? (w | bits) : (w & ~bits));
    return w != old;
}

// state replaces the whole state word, so bits to be kept must be passed in again.
void dlg_obj_state_redraw(int16_t object, uint16_t state) {
    if (!ok_object(object))
        return;
    int16_t r[4];
    dlg_obj_rect(object, r);
    objc_change(dlg_tree, object, r[0], r[1], r[2], r[3], static_cast<int16_t>(state), 1);
}

void dlg_edit_start(void) {
    if (ok_object(dlg_edit_object))
        objc_edit(dlg_tree, dlg_edit_object, 0, &dlg_edit_index, 1);
}

void dlg_edit_end(void) {
    if (ok_object(dlg_edit_object))
        objc_edit(dlg_tree, dlg_edit_object, 0, &dlg_edit_index, 3);
}

void dlg_edit_insert(const char *text) {
    TEDINFO *t = dlg_obj_tedinfo(dlg_edit_object);
    char *s = t ? static_cast<char *>(dlg_far(t->te_ptext)) : nullptr;
    if (!s || t->te_txtlen <= 0 || !text)
        return;
    // One byte is kept for the terminator. With te_txtlen 9, text "ab" and index 32000, inserting
    // "xyz" gives cap 8, at 2 and add 3: the text becomes "abxyz" and the index 5.
    size_t cap = static_cast<size_t>(t->te_txtlen - 1);
    size_t len = strnlen(s, cap);
    s[len] = 0;
    size_t at = dlg_edit_index < 0 ? 0 : static_cast<size_t>(dlg_edit_index);
    if (at > len)
        at = len;
    size_t add = strlen(text);
    if (add > cap - len)
        add = cap - len;
    // The tail moves together with its terminator before the gap is filled. What does not fit was
    // cut from the inserted text, so the old text is kept whole.
    memmove(s + at + add, s + at, len - at + 1);
    memcpy(s + at, text, add);
    dlg_edit_index = static_cast<int16_t>(at + add);
}

// Gives null unless the current edit object is enabled and a formatted text field; length is then
// left untouched.
char *dlg_edit_field(int16_t *length) {
    if (!ok_object(dlg_edit_object) || (dlg_tree[dlg_edit_object].ob_state & OBS_DISABLED))
        return nullptr;
    uint8_t k = kind_of(dlg_edit_object);
    if (k != G_FTEXT && k != G_FBOXTEXT)
        return nullptr;
    char *s = dlg_obj_text(dlg_edit_object);
    if (s && length)
        *length = static_cast<int16_t>(strlen(s));
    return s;
}
