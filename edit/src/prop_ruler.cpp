// The Set Ruler form: each ruler's unit and the zero point they count from.
#include "edit/propruler.h"

#include "dialogs/dlgrun.h"
#include "dialogs/dlgtree.h"
#include "dialogs/meas.h"
#include "edit/edit.h"
#include "edit/ruler.h"

namespace {

// SR_TREE is the number of the form; the others are object numbers within it.
enum : int16_t {
    SR_TREE = 45,
    SR_H_UNIT = 4,
    SR_V_UNIT = 6,
    SR_H_ZERO = 8,
    SR_UNITS = 9,
    SR_V_ZERO = 11,
    SR_OK = 12,
    SR_CANCEL = 13
};
const int16_t kUnits = 3; // inches, centimetres, picas

void put_length(int16_t object, uint16_t value) {
    if (char *text = dlg_obj_text(object))
        meas_format(SR_TREE, static_cast<uint16_t>(object), value, text);
}

void get_length(int16_t object, uint16_t *value) {
    if (char *text = dlg_obj_text(object))
        meas_parse(SR_TREE, static_cast<uint16_t>(object), text, value);
}

// A unit code outside 0 to 2 becomes 0, both when the form is filled and when the choice is
// stored.
int16_t unit_item(int code) {
    return static_cast<int16_t>(code >= 0 && code < kUnits ? code : 0);
}

} // namespace

extern "C" int16_t prop_set_ruler(void) {
    OBJECT *tree = nullptr;
    if (dlg_tree_load(0, SR_TREE, &tree) < 0 || !tree)
        return 0;
    dlg_tree = tree;
    // The form works on unsigned lengths, so a negative zero point starts as 0 instead of turning
    // into a very large value.
    uint16_t zero[2] = {static_cast<uint16_t>(ruler_user_zero[0] < 0 ? 0 : ruler_user_zero[0]),
                        static_cast<uint16_t>(ruler_user_zero[1] < 0 ? 0 : ruler_user_zero[1])};
    meas_unit_next(SR_TREE, SR_UNITS, 0, 0);
    // One byte holds both units, the horizontal one in the low four bits and the vertical one in
    // the high four. Horizontal 1 and vertical 2 are stored as 0x21.
    dlg_set_choice(SR_H_UNIT, unit_item(ruler_units & 0x0F), kUnits);
    dlg_set_choice(SR_V_UNIT, unit_item(ruler_units >> 4), kUnits);
    put_length(SR_H_ZERO, zero[0]);
    put_length(SR_V_ZERO, zero[1]);
    dlg_setup(DLG_SETUP_CENTRE | DLG_SETUP_OPEN);
    int16_t exit = 0;
    for (;;) {
        exit = static_cast<int16_t>(dlg_do(SR_H_ZERO) & 0x7FFF);
        if (exit == SR_CANCEL || exit <= 0)
            break;
        // The fields are read before the unit can change, so the typed text is taken in the unit
        // it was written in. The values are then formatted again in the new one.
        get_length(SR_H_ZERO, &zero[0]);
        get_length(SR_V_ZERO, &zero[1]);
        if (exit == SR_OK)
            break;
        if (exit == SR_UNITS)
            meas_unit_next(SR_TREE, SR_UNITS, 1, 0);
        put_length(SR_H_ZERO, zero[0]);
        put_length(SR_V_ZERO, zero[1]);
        dlg_obj_update(SR_H_ZERO);
        dlg_obj_update(SR_V_ZERO);
    }
    // The choices are read while the form is still open, even when it was cancelled and they go
    // unused.
    int16_t h = dlg_get_choice(SR_H_UNIT, kUnits), v = dlg_get_choice(SR_V_UNIT, kUnits);
    dlg_setup(DLG_SETUP_CLOSE);
    if (exit != SR_OK)
        return 0;
    // The rulers hold signed words, so a length above 0x7FFF is cut to that instead of turning
    // negative.
    ruler_user_zero[0] = static_cast<int16_t>(zero[0] > 0x7FFF ? 0x7FFF : zero[0]);
    ruler_user_zero[1] = static_cast<int16_t>(zero[1] > 0x7FFF ? 0x7FFF : zero[1]);
    ruler_units = static_cast<uint8_t>(unit_item(h) | unit_item(v) << 4);
    ruler_set_units();
    return 1;
}
