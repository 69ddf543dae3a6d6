// The Vertical Rules form: per page side, the width of the rules drawn
// between a frame's columns and the positions and widths of two free rules.
#include "edit/proprules.h"

#include <cstdio>
#include <cstring>

#include "dialogs/dlgrun.h"
#include "dialogs/dlgtree.h"
#include "dialogs/meas.h"
#include "edit/propforms.h"
#include "model/chpfile.h"
#include "model/frame.h"
#include "model/page.h"

// The column rule width given when the rules are switched on. It starts at 8 and follows the last
// nonzero width accepted with OK.
uint16_t prop_vrule_last_width = 8;

namespace {

enum {
    VR_TREE = 30,
    VR_LEFT_PAGE = 5,
    VR_ON = 8,
    VR_OFF = 9,
    VR_WIDTH = 10,
    VR_POS1 = 12,
    VR_POS_UNITS = 13,
    VR_WIDTH1 = 15,
    VR_WIDTH_UNITS = 16,
    VR_POS2 = 18,
    VR_WIDTH2 = 20,
    VR_COPY = 23,
    VR_OK = 24,
    VR_CANCEL = 25
};
// The objects shown again after an exit.
const int16_t kShown[] = {VR_LEFT_PAGE, VR_LEFT_PAGE + 1, VR_ON,   VR_OFF,   VR_WIDTH,
                          VR_POS1,      VR_WIDTH1,        VR_POS2, VR_WIDTH2};

// Counts the page's place in the list from 0 and compares its parity with the first-page flag.
// Without CHF_FIRST_LEFT the second page has i = 1, both sides of the comparison are false, and
// the page is a left one. Single-sided chapters have no left pages. The limit of 30000 ends the
// walk even on a list that loops.
bool page_is_left(NEARPTR page) {
    if (!(chapter_flags & CHF_DOUBLE_SIDED))
        return false;
    int i = 0;
    for (NEARPTR p = page_list; p && p != page && i < 30000; i++)
        p = page_host(p)->next;
    return (i % 2 == 0) == ((chapter_flags & CHF_FIRST_LEFT) != 0);
}

// The form's edits gather here for both page sides, so Cancel leaves the frame's attributes as
// they were.
struct RuleWork {
    FRAMEATTR attr; // the working copy
    int side;       // 0 left pages, 1 right pages
};

MARGCOLS &shown(RuleWork &w) {
    return w.attr.margcols[w.side];
}

void put_length(int16_t object, uint16_t value) {
    if (char *text = dlg_obj_text(object))
        meas_format(VR_TREE, static_cast<uint16_t>(object), value, text);
}

void get_length(int16_t object, uint16_t *value) {
    if (char *text = dlg_obj_text(object))
        meas_parse(VR_TREE, static_cast<uint16_t>(object), text, value);
}

// A width of zero is what Off means; there is no separate flag, so the On/Off choice is derived
// from the width.
void rules_show(RuleWork &w) {
    MARGCOLS &m = shown(w);
    dlg_set_choice(VR_LEFT_PAGE, static_cast<int16_t>(w.side), 2);
    dlg_set_choice(VR_ON, m.rule_width ? 0 : 1, 2);
    put_length(VR_WIDTH, m.rule_width);
    dlg_enable(VR_WIDTH, 1, m.rule_width == 0, 0);
    put_length(VR_POS1, m.side_x[0]);
    put_length(VR_WIDTH1, m.side_w[0]);
    put_length(VR_POS2, m.side_x[1]);
    put_length(VR_WIDTH2, m.side_w[1]);
}

void rules_read(RuleWork &w) {
    MARGCOLS &m = shown(w);
    // With the rules off the width field is not read, because any number left in it would switch
    // them on again.
    if (m.rule_width)
        get_length(VR_WIDTH, &m.rule_width);
    get_length(VR_POS1, &m.side_x[0]);
    get_length(VR_WIDTH1, &m.side_w[0]);
    get_length(VR_POS2, &m.side_x[1]);
    get_length(VR_WIDTH2, &m.side_w[1]);
}

// Takes over only the rule width and the two free rules; the rest of the other side's MARGCOLS,
// whatever it holds, stays as it is. The exclusive or with 1 turns side 0 into 1 and 1 into 0.
void copy_to_other(RuleWork &w) {
    const MARGCOLS &from = shown(w);
    MARGCOLS &to = w.attr.margcols[w.side ^ 1];
    to.rule_width = from.rule_width;
    memcpy(to.side_x, from.side_x, sizeof to.side_x);
    memcpy(to.side_w, from.side_w, sizeof to.side_w);
}

void title_of(NEARPTR frame) {
    FRAMEATTR *a = frame_attr(frame);
    char name[40] = "";
    // At most 16 characters of the tag name are taken, so the name need not end in a zero. A frame
    // without a tag gives an empty title text.
    if (a && a->tag_name[0])
        snprintf(name, sizeof name, "\"%.16s\" ", a->tag_name);
    prop_title_set(name);
}

} // namespace

extern "C" int16_t prop_vertical_rules(NEARPTR frame) {
    FRAMEREC *f = frame_host(frame);
    FRAMEATTR *a = frame_attr(frame);
    if (!f || !a)
        return 0;
    RuleWork w{};
    memcpy(&w.attr, a, sizeof w.attr);
    // The form opens on the side the current page belongs to.
    w.side = page_is_left(cur_page) ? 0 : 1;
    OBJECT *tree = nullptr;
    if (dlg_tree_load(0, VR_TREE, &tree) < 0 || !tree)
        return 0;
    dlg_tree = tree;
    title_of(frame);
    meas_unit_next(VR_TREE, VR_POS_UNITS, 0, 0);
    meas_unit_next(VR_TREE, VR_WIDTH_UNITS, 0, 0);
    rules_show(w);
    dlg_setup(DLG_SETUP_CENTRE | DLG_SETUP_OPEN);
    int16_t exit = 0;
    for (;;) {
        exit = static_cast<int16_t>(dlg_do(VR_POS1) & 0x7FFF);
        if (exit == VR_CANCEL || exit <= 0)
            break;
        // Reading comes before the exit is acted on, so typed values go to the side that was on
        // show, in the units they were typed in, before either changes.
        rules_read(w);
        if (exit == VR_OK)
            break;
        if (exit == VR_LEFT_PAGE || exit == VR_LEFT_PAGE + 1) {
            int16_t side = dlg_get_choice(VR_LEFT_PAGE, 2);
            if (side == 0 || side == 1)
                w.side = side;
        } else if (exit == VR_ON || exit == VR_OFF) {
            // On brings in the remembered width and Off stores zero; rules_show below then sets
            // the controls from that value.
            shown(w).rule_width = dlg_get_choice(VR_ON, 2) == 0 ? prop_vrule_last_width : 0;
        } else if (exit == VR_COPY) {
            copy_to_other(w);
        } else if (exit == VR_POS_UNITS || exit == VR_WIDTH_UNITS) {
            meas_unit_next(VR_TREE, exit, 1, 0);
        }
        rules_show(w);
        for (int16_t o : kShown)
            dlg_obj_update(o);
    }
    dlg_setup(DLG_SETUP_CLOSE);
    prop_title_restore();
    if (exit != VR_OK)
        return 0;
    // The attributes are looked up again after the dialog instead of relying on the pointer taken
    // before it.
    a = frame_attr(frame);
    memcpy(a, &w.attr, sizeof w.attr);
    if (shown(w).rule_width)
        prop_vrule_last_width = shown(w).rule_width;
    // When the frame is the current page's own page frame, the style is marked as changed in
    // addition to the reformat that each OK asks for.
    PAGEREC *p = page_host(cur_page);
    if (p && p->page_frame == frame)
        prop_req.style_changed = 1;
    prop_req.reformat = 1;
    prop_req.chapter_changed = 1;
    return 1;
}
