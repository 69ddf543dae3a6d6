// The style-sheet report's labels from the dialog trees of LMWIN.MSG that
// carry them: the page layout, font, special-effects, tab, ruling-line,
// frame-background, auto-numbering and colour forms.
#include "docfiles/gendlg.h"

#include <cstddef>

#include "dialogs/dlgtree.h"

namespace {

bool reads_tree(int16_t tree) {
    switch (tree) {
    case 4:
    case 9:
    case 13:
    case 14:
    case 15:
    case 16:
    case 28:
    case 53:
        return true;
    default:
        return false;
    }
}

} // namespace

extern "C" {

const char *gen_style_tree_text(int16_t tree, int16_t object, int16_t *is_button) {
    *is_button = 0;
    if (!reads_tree(tree) || object < 0)
        return nullptr;
    OBJECT *const current = dlg_tree;
    OBJECT *t = nullptr;
    const char *text = nullptr;
    if (dlg_tree_load(0, tree, &t) >= 0 && t) {
        dlg_tree = t;
        if (object < dlg_tree_count()) {
            const uint8_t kind = static_cast<uint8_t>(t[object].ob_type & 0xFF);
            *is_button = kind == G_BUTTON;
            if (kind == G_BUTTON || kind == G_STRING || kind == G_TITLE) {
                text = static_cast<const char *>(dlg_far(t[object].ob_spec));
            } else if (TEDINFO *ted = dlg_obj_tedinfo(object)) {
                // An editable field's label is its template's.
                text = static_cast<const char *>(
                    dlg_far((t[object].ob_flags & OBF_EDITABLE) ? ted->te_ptmplt : ted->te_ptext));
            }
        }
    }
    dlg_tree = current;
    if (!text)
        return nullptr;
    // Kept apart from the tree cache, which the next tree loaded may reuse.
    static char kept[128];
    size_t n = 0;
    for (; text[n] && n + 1 < sizeof kept; n++)
        kept[n] = text[n];
    kept[n] = 0;
    return kept;
}

} // extern "C"
