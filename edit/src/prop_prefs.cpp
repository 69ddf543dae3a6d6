// Set Preferences, the menu item sets it switches, and the point-size list
// the font forms show.
#include "edit/propprefs.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dialogs/dlgrun.h"
#include "dialogs/dlgtree.h"
#include "docfiles/widtable.h"
#include "edit/propforms.h"
#include "lmwinlib/lmwinlib.h"

extern "C" {

// Keeps the preferences and turns them into form choices and back, hides and shows menu items by
// relinking the object tree, and builds the sorted list of point sizes. prop_preferences fills the
// form from a copy of prop_prefs, reads the choices before closing it, and on OK completes the new
// set before storing it. Old and new are then compared to decide which follow-up requests to
// raise. Menu items change only once prop_menu_tree has been set.
PREFSET prop_prefs;
PREFHOST prop_pref_host;
PREFREQ prop_pref_req;
PROPSIZES prop_sizes = {{}, 0, 0, 1};

namespace {

enum : int16_t {
    SP_TREE = 22,
    SP_GENERATED = 4,
    SP_SIZE = 6,
    SP_BACKUPS = 8,
    SP_TABLE = 12,
    SP_SPACING = 14,
    SP_DISPLAY = 16,
    SP_MENUS = 22,
    SP_SCROLL = 24,
    SP_STYLE = 26,
    SP_OK = 28,
    SP_CANCEL = 29
};
const int16_t kHidden[] = {9, 10, 17, 18, 20, 21};
// In falling order and ending in 0, so table_item finds an entry for every byte value.
const uint8_t kTable[7] = {254, 36, 24, 18, 14, 10, 0};

const uint16_t ES_FIXED_SPACING = 0x0080, ES_GENERATED = 0x0200, ES_BIT10 = 0x0400, ES_FILTER = 0x1000;
const uint16_t AO_SET0 = 0x0040, AO_SET1 = 0x0020, AO_BACKUPS = 0x1000;
const uint8_t PO_DISPLAY = 0x04;

// The delivered sets hide nothing; each list starts one byte after the
// previous set's.
const uint8_t kMenuLists[3] = {0, 0, 0};

// Items stand for steps of two, and all from 12 up share the last: 7 gives 3, 254 gives 6. On OK
// item 6 is stored as 254, the others as twice the item.
int16_t size_item(uint16_t value) {
    return static_cast<int16_t>((value > 12 ? 12 : value) / 2);
}

// Takes the first entry not above the value: 20 gives item 3, which stands for 18.
int16_t table_item(uint8_t value) {
    for (int16_t i = 0; i < 7; i++)
        if (kTable[i] <= value)
            return i;
    return 6;
}

uint16_t bit(uint16_t word, uint16_t mask, bool on) {
    return static_cast<uint16_t>(on ? word | mask : word & ~mask);
}

// The children of a parent laid out top to bottom, the parent as high as
// they are together.
void stack_children(OBJECT *tree, int16_t parent) {
    int16_t y = 0;
    int guard = 0;
    // The last child's ob_next leads back to the parent, which ends the walk; a parent without
    // children has -1 as its head.
    for (int16_t c = tree[parent].ob_head; c > 0 && c != parent && guard++ < 1000; c = tree[c].ob_next) {
        tree[c].ob_y = y;
        y = static_cast<int16_t>(y + tree[c].ob_height);
    }
    tree[parent].ob_height = y;
}

// Follows ob_next until the index falls below n, which relies on a parent coming before its
// children in the array and on siblings being linked in rising order. The root gives -1.
int16_t parent_of(OBJECT *tree, int16_t n) {
    int16_t p = tree[n].ob_next;
    int guard = 0;
    while (p >= n && guard++ < 1000)
        p = tree[p].ob_next;
    return p < n ? p : -1;
}

void menu_item_hide(OBJECT *tree, int16_t n) {
    int16_t parent = parent_of(tree, n);
    if (parent < 0)
        return;
    int16_t prev = -1;
    int guard = 0;
    for (int16_t c = tree[parent].ob_head; c > 0 && c != parent && guard++ < 1000; c = tree[c].ob_next) {
        if (c == n) {
            // The item's own ob_next is left as it is; parent_of needs it to find the way back
            // when the item is shown again.
            int16_t next = tree[n].ob_next;
            // Hiding the only child sets both head and tail to -1, the mark of an empty parent.
            if (prev < 0)
                tree[parent].ob_head = next == parent ? -1 : next;
            else
                tree[prev].ob_next = next;
            if (tree[parent].ob_tail == n)
                tree[parent].ob_tail = prev;
            break;
        }
        prev = c;
    }
    // The remaining items close the gap, and the parent shrinks to fit.
    stack_children(tree, parent);
}

void menu_item_show(OBJECT *tree, int16_t n) {
    int16_t parent = parent_of(tree, n);
    if (parent < 0)
        return;
    int16_t prev = -1;
    int guard = 0;
    int16_t c = tree[parent].ob_head;
    for (; c > 0 && c != parent && guard++ < 1000; c = tree[c].ob_next) {
        if (c == n)
            return; // already shown
        // Children are kept in index order, so the item returns to its old place: with 5, 6 and 8
        // shown, 7 goes in between 6 and 8.
        if (c > n)
            break;
        prev = c;
    }
    if (c <= 0 || c == parent) { // as the last child
        tree[n].ob_next = parent;
        tree[parent].ob_tail = n;
    } else {
        tree[n].ob_next = c;
    }
    if (prev < 0)
        tree[parent].ob_head = n;
    else
        tree[prev].ob_next = n;
    stack_children(tree, parent);
}

} // namespace

OBJECT *prop_menu_tree;
const uint8_t *prop_menu_lists[3] = {kMenuLists + 2, kMenuLists + 1, kMenuLists};

// The first bit wins when both are set, and neither bit means set 2. prop_pref_menu_word clears
// both before setting one, so the two functions agree.
int16_t prop_pref_menu_of(uint16_t app_options) {
    if (app_options & AO_SET0)
        return 0;
    return static_cast<int16_t>(app_options & AO_SET1 ? 1 : 2);
}

uint16_t prop_pref_menu_word(uint16_t app_options, int16_t set) {
    uint16_t w = static_cast<uint16_t>(app_options & ~(AO_SET0 | AO_SET1));
    return static_cast<uint16_t>(w | (set == 0 ? AO_SET0 : set == 1 ? AO_SET1 : 0));
}

int16_t prop_pref_menu_set(int16_t old_set, int16_t new_set) {
    if (old_set == new_set || !prop_menu_tree)
        return new_set;
    // The old set's items are shown before the new set's are hidden; in the other order an item on
    // both lists would end up visible.
    if (old_set >= 0 && old_set < 3 && prop_menu_lists[old_set])
        for (const uint8_t *p = prop_menu_lists[old_set]; *p; p++)
            menu_item_show(prop_menu_tree, *p);
    if (new_set >= 0 && new_set < 3 && prop_menu_lists[new_set])
        for (const uint8_t *p = prop_menu_lists[new_set]; *p; p++)
            menu_item_hide(prop_menu_tree, *p);
    return new_set;
}

int16_t prop_preferences(void) {
    OBJECT *tree = nullptr;
    if (dlg_tree_load(0, SP_TREE, &tree) < 0 || !tree)
        return 0;
    dlg_tree = tree;
    prop_pref_req = PREFREQ{};
    const PREFSET was = prop_prefs;
    for (int16_t o : kHidden)
        dlg_obj_change_bits(0, o, OBF_HIDETREE, 1);
    dlg_set_choice(SP_MENUS, prop_pref_menu_of(was.app_options), 3);
    dlg_set_choice(SP_SIZE, size_item(was.size_pref), 7);
    dlg_set_choice(SP_TABLE, table_item(was.table_pref), 7);
    dlg_set_choice(SP_GENERATED, was.edit_settings & ES_GENERATED ? 1 : 0, 2);
    dlg_set_choice(SP_SCROLL, was.edit_settings & ES_BIT10 ? 0 : 1, 2);
    // Two flags share one choice of four: the filter adds 2, and fixed spacing being off adds 1.
    // Filter on with fixed spacing off is 3, and the same split is undone after OK.
    dlg_set_choice(SP_SPACING,
                   static_cast<int16_t>((was.edit_settings & ES_FILTER ? 2 : 0) +
                                        (was.edit_settings & ES_FIXED_SPACING ? 0 : 1)),
                   4);
    dlg_set_choice(SP_BACKUPS, was.app_options & AO_BACKUPS ? 0 : 1, 2);
    dlg_set_choice(SP_DISPLAY, was.print_options & PO_DISPLAY ? 1 : 0, 2);
    char *field = dlg_obj_text(SP_STYLE);
    TEDINFO *ted = dlg_obj_tedinfo(SP_STYLE);
    // The field needs room for three digits and the terminator.
    if (field && ted && ted->te_txtlen >= 4) {
        char digits[8];
        // Four digits are printed and the first is skipped: 7 becomes "0007" and shows as "007".
        snprintf(digits, sizeof digits, "%04u", static_cast<unsigned>(was.style_value));
        memcpy(field, digits + 1, 4);
    }
    dlg_setup(DLG_SETUP_CENTRE | DLG_SETUP_OPEN);
    int16_t exit = 0;
    do
        exit = static_cast<int16_t>(dlg_do(SP_STYLE) & 0x7FFF);
    while (exit != SP_OK && exit != SP_CANCEL && exit > 0);
    // The choices are read while the form is still open, on Cancel too, where they are then
    // dropped.
    int16_t menus = dlg_get_choice(SP_MENUS, 3), size = dlg_get_choice(SP_SIZE, 7);
    int16_t table = dlg_get_choice(SP_TABLE, 7), generated = dlg_get_choice(SP_GENERATED, 2);
    int16_t scroll = dlg_get_choice(SP_SCROLL, 2), spacing = dlg_get_choice(SP_SPACING, 4);
    int16_t backups = dlg_get_choice(SP_BACKUPS, 2), display = dlg_get_choice(SP_DISPLAY, 2);
    const char *text = dlg_obj_text(SP_STYLE);
    // Base 10 is given because the field has leading zeros: "010" must read as 10, not as octal 8.
    long style = text ? strtol(text, nullptr, 10) : was.style_value;
    dlg_setup(DLG_SETUP_CLOSE);
    if (exit != SP_OK)
        return 0;

    PREFSET now = was;
    // A menu choice out of range keeps the present set, just as the other choices out of range
    // leave their values alone.
    if (menus < 0 || menus > 2)
        menus = prop_pref_menu_of(was.app_options);
    prop_pref_menu_set(prop_pref_menu_of(was.app_options), menus);
    now.app_options = prop_pref_menu_word(now.app_options, menus);
    if (size >= 0 && size < 7)
        now.size_pref = static_cast<uint16_t>(size == 6 ? 254 : size * 2);
    if (table >= 0 && table < 7)
        now.table_pref = kTable[table];
    now.edit_settings = bit(now.edit_settings, ES_GENERATED, generated == 1);
    now.edit_settings = bit(now.edit_settings, ES_BIT10, scroll == 0);
    if (spacing >= 0 && spacing < 4) {
        now.edit_settings = bit(now.edit_settings, ES_FILTER, spacing >= 2);
        now.edit_settings = bit(now.edit_settings, ES_FIXED_SPACING, (spacing & 1) == 0);
    }
    now.app_options = bit(now.app_options, AO_BACKUPS, backups == 0);
    now.print_options =
        static_cast<uint8_t>(display == 1 ? now.print_options | PO_DISPLAY : now.print_options & ~PO_DISPLAY);
    // The field takes up to three digits; a value past a byte stays at the
    // largest one rather than wrapping round.
    if (style < 0)
        style = 0;
    now.style_value = static_cast<uint8_t>(style > 255 ? 255 : style);

    prop_prefs = now;
    if ((now.edit_settings ^ was.edit_settings) & ES_GENERATED)
        prop_pref_req.tools = 1;
    if (now.style_value != was.style_value)
        prop_pref_req.style_changed = prop_req.style_changed = 1;
    // Called only when the display bit has really changed and a handler is set. prop_prefs already
    // holds the new values by then.
    if (((now.print_options ^ was.print_options) & PO_DISPLAY) && prop_pref_host.display_changed)
        prop_pref_host.display_changed((now.print_options & PO_DISPLAY) != 0);
    prop_req.reformat = 1;
    return 1;
}

// Inserts into a list in rising order whose unused entries are 0. Adding 10 to 8, 12 puts 10 in
// place of 12 and carries 12 on to the next free entry. A zero or a size already present counts as
// success and changes nothing.
int16_t prop_size_list_add(uint8_t size) {
    if (size == 0)
        return 1;
    uint8_t carry = size;
    for (int i = 0; i < PROP_SIZES; i++) {
        uint8_t &e = prop_sizes.size[i];
        if (e == 0) {
            e = carry;
            if (prop_sizes.count < i + 1)
                prop_sizes.count = static_cast<int16_t>(i + 1);
            return 1;
        }
        if (e == carry)
            return 1;
        if (e > carry) {
            uint8_t larger = e;
            e = carry;
            carry = larger;
        }
    }
    // Full: the largest size carried along falls off the end, and the
    // size asked for is in the list unless it was the largest.
    return carry != size;
}

void prop_size_list_build(void) {
    static uint32_t built_for;
    OBJECT *tree = nullptr;
    // The open form's tree is remembered and put back, so loading the tree here does not change
    // which form the dialog calls work on.
    OBJECT *current = dlg_tree;
    if (dlg_tree_load(0, 9, &tree) == 1)
        prop_sizes.rebuild = 1;
    dlg_tree = current;
    // The sizes come from the width table, so a new generation of it makes the list out of date.
    if (wid_generation != built_for)
        prop_sizes.rebuild = 1;
    if (!prop_sizes.rebuild)
        return;
    prop_sizes = PROPSIZES{};
    built_for = wid_generation;
    // Without a loaded width table the list stays empty.
    if (!wid_table.image)
        return;
    int guard = 0;
    bool full = false;
    for (uint32_t f = 0; guard++ < 4096 && !full; f = wid_next(static_cast<uint16_t>(f))) {
        if (!wid_face(static_cast<uint16_t>(f)))
            break;
        prop_sizes.faces++;
        int inner = 0;
        for (uint16_t s = wid_first_size(static_cast<uint16_t>(f)); s && inner++ < 4096; s = wid_next(s)) {
            if (!wid_size(s))
                break;
            if (!prop_size_list_add(wid_entry_key(s))) {
                full = true;
                break;
            }
        }
        // The first face is at 0, so the loop condition cannot use 0 as the end. Without this test
        // a following 0 would start the walk over from the first face until the guard ran out.
        if (!wid_next(static_cast<uint16_t>(f)))
            break;
    }
}

} // extern "C"
