// The Image Settings form: the output choice and the two numbers the
// output device takes for an image frame.
#include "edit/propimage.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "dialogs/dlgrun.h"
#include "dialogs/dlgtree.h"
#include "dialogs/meas.h"
#include "edit/propforms.h"
#include "model/chpfile.h"
#include "model/frame.h"
#include "shell/lmmsg.h"

namespace {

// Shows a choice and two numbers for one image frame and stores them on OK. The numbers sit in the
// frame's attributes, but the choice is three bits of the file entry's flag word, so frames with
// the same entry share it. Another bit of that word decides whether the form can change anything.
// The fields must be read before the form is closed, and the storing comes after.
enum : int16_t { IS_TREE = 47, IS_CHOICE = 4, IS_FIRST = 6, IS_SECOND = 8, IS_OK = 9, IS_CANCEL = 10 };
const int16_t kChoices = 5;
const uint16_t kChoiceBits = 0x0700; // bits 8..10 of the file entry's flag word
const uint16_t kEditable = 0x0010;

// The form's title: the second part of the message when the settings can
// be edited, else the first.
void set_title(bool editable) {
    const char *m = msg_text(MSG_IMAGE_TITLES);
    char part[80] = "";
    if (m) {
        // A message "A|B" gives "B" when editable and "A" otherwise; without a bar the whole
        // message serves both cases.
        const char *bar = strchr(m, '|');
        if (editable && bar)
            snprintf(part, sizeof part, "%s", bar + 1);
        else
            snprintf(part, sizeof part, "%.*s", bar ? static_cast<int>(bar - m) : static_cast<int>(strlen(m)),
                     m);
    }
    prop_title_set(part);
}

// Shows the last digits of a value held to 0..9999, with leading zeros: 1234 in three digits is
// "234", 45 in four is "0045". digits must be 1 to 4, and a field without room for them and the
// terminator is left alone.
void put_digits(int16_t object, int value, int digits) {
    char *text = dlg_obj_text(object);
    TEDINFO *t = dlg_obj_tedinfo(object);
    if (!text || !t || t->te_txtlen < digits + 1)
        return;
    char four[8];
    snprintf(four, sizeof four, "%04d", value < 0 ? 0 : value > 9999 ? 9999 : value);
    snprintf(text, static_cast<size_t>(digits) + 1, "%s", four + 4 - digits);
}

// previous is returned only when the object has no text; a number that is read is held to 0..9999.
int read_number(int16_t object, int previous) {
    const char *text = dlg_obj_text(object);
    if (!text)
        return previous;
    int value = meas_parse4(text);
    return value < 0 ? 0 : value > 9999 ? 9999 : value;
}

} // namespace

extern "C" int16_t prop_image_settings(NEARPTR frame) {
    const FRAMEREC *f = frame_host(frame);
    if (!f || (f->kind & FK_KIND_MASK) != FK_IMAGE)
        return 0;
    CHPFILE *e = chp_file_host(f->file_entry);
    FRAMEATTR *a = frame_attr(frame);
    if (!e || !a)
        return 0;
    bool editable = (e->flags & kEditable) != 0;
    OBJECT *tree = nullptr;
    if (dlg_tree_load(0, IS_TREE, &tree) < 0 || !tree)
        return 0;
    dlg_tree = tree;
    set_title(editable);
    int first = a->screen[1], second = a->screen[0];
    int16_t choice = static_cast<int16_t>((e->flags & kChoiceBits) >> 8);
    // Three bits can hold 0 to 7 but the form has five choices, so 5 to 7 are shown as the first.
    dlg_set_choice(IS_CHOICE, choice < kChoices ? choice : 0, kChoices);
    put_digits(IS_FIRST, first, 3);
    put_digits(IS_SECOND, second, 4);
    // The text as first shown. Comparing with it on OK tells an edited field from an untouched
    // one, whose number keeps its full value.
    char shown[8] = "";
    if (const char *t = dlg_obj_text(IS_FIRST))
        snprintf(shown, sizeof shown, "%s", t);
    for (int16_t o : {IS_CHOICE, IS_FIRST, IS_SECOND})
        dlg_enable(o, 1, !editable, 0);
    dlg_setup(DLG_SETUP_CENTRE | DLG_SETUP_OPEN);
    int16_t exit = 0;
    for (;;) {
        exit = static_cast<int16_t>(dlg_do(editable ? IS_FIRST : 0) & 0x7FFF);
        if (exit == IS_OK || exit == IS_CANCEL || exit <= 0)
            break;
    }
    if (exit == IS_OK && editable) {
        // The field holds the last three digits of the first number: its
        // thousands stay as they were.
        const char *t = dlg_obj_text(IS_FIRST);
        // With 2345 the field shows 345; typing 400 gives 2000 + 400 = 2400. The last remainder
        // keeps a longer entry from reaching the thousands.
        if (t && strcmp(t, shown) != 0)
            first = first / 1000 * 1000 + read_number(IS_FIRST, first % 1000) % 1000;
        second = read_number(IS_SECOND, second);
        choice = dlg_get_choice(IS_CHOICE, kChoices);
    }
    dlg_setup(DLG_SETUP_CLOSE);
    prop_title_restore();
    if (exit != IS_OK)
        return 0;
    if (editable) {
        // Both records are looked up again after the form has run, and nothing is stored if either
        // no longer resolves.
        a = frame_attr(frame);
        e = chp_file_host(f->file_entry);
        if (!a || !e)
            return 0;
        a->screen[1] = static_cast<uint16_t>(first);
        a->screen[0] = static_cast<uint16_t>(second);
        // Only bits 8 to 10 are replaced, so choice 3 puts 0x0300 there; a choice out of range
        // leaves the old one.
        if (choice >= 0 && choice < kChoices)
            e->flags = static_cast<uint16_t>((e->flags & ~kChoiceBits) | (choice << 8));
    }
    prop_req.chapter_changed = 1;
    return 1;
}
