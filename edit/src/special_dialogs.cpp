// The dialogs of the special items: the index entry (tree 39), the frame
// anchor (tree 46), the cross reference and the named marker (both on the
// cross-reference form, tree 50), the named text (tree 51) and the
// two-choice question (alert 119). Each fills its form from an item of its
// kind at the cursor and writes the item on OK.
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "dialogs/dlgrun.h"
#include "dialogs/dlgtree.h"
#include "edit/edit.h"
#include "edit/frames.h"
#include "edit/propcaptions.h"
#include "edit/special.h"
#include "edit/textedit.h"
#include "hdr/hdr.h"
#include "lmwinlib/lmwinlib.h"
#include "model/page.h"
#include "model/textblock.h"
#include "model/txtstream.h"
#include "shell/lmmem.h"
#include "shell/lmmsg.h"

namespace {

// The payload of an item of one of the types at the cursor.
bool cursor_payload(std::initializer_list<uint8_t> types, uint8_t *type, const uint8_t **payload,
                    uint16_t *n) {
    // Looks up the item at the selection start and accepts it only if its type is in the list. The
    // type is written even when the item is of another kind, so callers may use the outputs only
    // after a true result.
    const TEXTSEL &s = g_model.text_sel;
    const uint8_t *t = s.frame && s.block ? mem_h_addr(s.block) : nullptr;
    if (!t || !spec_item_at(t, mem_h_size(s.block), s.start, type, payload, n))
        return false;
    for (uint8_t k : types)
        if (k == *type)
            return true;
    return false;
}

void put_field(int16_t object, const char *value) {
    // The object's own te_txtlen bounds the copy, terminator included: with a length of 21, a
    // longer value is cut to 20 characters. An object without a text record or with no room is
    // left alone.
    TEDINFO *t = dlg_obj_tedinfo(object);
    char *text = dlg_obj_text(object);
    if (!t || !text || t->te_txtlen <= 0)
        return;
    std::snprintf(text, static_cast<size_t>(t->te_txtlen), "%s", value);
}

void get_field(int16_t object, char *out, size_t cap) {
    // An object without text reads as the empty string; cap counts the terminator.
    const char *text = dlg_obj_text(object);
    std::snprintf(out, cap, "%s", text ? text : "");
}

void unselect(int16_t object) {
    // The button that ended the form stays selected in the tree, so it is cleared before the form
    // is used again.
    dlg_select(object, 0);
    dlg_obj_update(object);
}

bool open_tree(int16_t tree) {
    return dlg_tree_load(0, tree, &dlg_tree) >= 0 && dlg_tree;
}

int16_t run_form(int16_t first_edit) {
    // Dropping the top bit lets the result be compared with plain object numbers: 0x8005 becomes
    // 5. It also means the result is never negative, so the callers' tests for a positive exit
    // really single out 0.
    return static_cast<int16_t>(dlg_do(first_edit) & 0x7FFF);
}

// Indexed by the form's kind number, 0 to 2. The order must agree with the mapping from type to
// kind in spec_index_dialog.
const uint8_t kIndexTypes[3] = {ITEM_INDEX_PAGE, ITEM_INDEX_SEE, ITEM_INDEX_SEE_ALSO};

} // namespace

extern "C" {

int16_t spec_index_dialog(void) {
    // Returns nonzero only when an entry was written; no cursor, footnote text, a form that fails
    // to load and Cancel all give 0. The texts are parsed into local buffers first, so the payload
    // pointer is not needed once the form runs.
    const TEXTSEL &s = g_model.text_sel;
    if (!s.frame)
        return 0;
    if (mem_h_flags(s.block) & TB_FOOTNOTE) {
        alert_msg(1, SPEC_MSG_FOOTNOTE_TEXT);
        return 0;
    }
    char texts[4][SPEC_INDEX_CHARS + 1] = {};
    int16_t kind = 0;
    uint8_t type;
    const uint8_t *payload;
    uint16_t n;
    // Besides filling the form, this decides which type is replaced. With a "see" entry at the
    // cursor and choice 2 on OK, ITEM_INDEX_SEE is replaced by ITEM_INDEX_SEE_ALSO; with no old
    // entry both type arguments are the newly chosen one.
    const bool old =
        cursor_payload({ITEM_INDEX_PAGE, ITEM_INDEX_SEE, ITEM_INDEX_SEE_ALSO}, &type, &payload, &n);
    if (old) {
        spec_index_parse(payload, n, texts);
        kind = type == ITEM_INDEX_SEE ? 1 : type == ITEM_INDEX_SEE_ALSO ? 2 : 0;
    }
    if (!open_tree(SPEC_INDEX_TREE))
        return 0;
    // The same order serves for parsing, filling, reading back and building the payload, so a
    // change here must be made in all four.
    static const int16_t kFields[4] = {SPEC_INDEX_PRIMARY, SPEC_INDEX_PRIMARY_KEY, SPEC_INDEX_SECONDARY,
                                       SPEC_INDEX_SECONDARY_KEY};
    for (int k = 0; k < 4; k++)
        put_field(kFields[k], texts[k]);
    dlg_set_choice(SPEC_INDEX_KIND, kind, 3);
    dlg_setup(DLG_SETUP_CENTRE | DLG_SETUP_OPEN | DLG_SETUP_RESET);
    int16_t exit = 0;
    // An exit object other than OK or Cancel just runs the form again; 0 also ends the loop and
    // then counts as a cancel.
    do
        exit = run_form(SPEC_INDEX_PRIMARY);
    while (exit != SPEC_INDEX_OK && exit != SPEC_INDEX_CANCEL && exit > 0);
    int16_t done = 0;
    if (exit == SPEC_INDEX_OK) {
        for (int k = 0; k < 4; k++)
            get_field(kFields[k], texts[k], sizeof texts[k]);
        kind = dlg_get_choice(SPEC_INDEX_KIND, 3);
        if (kind > 2)
            kind = 0;
        // The payload is built whole: four texts with their marks doubled
        // are far longer than one text field.
        char item[SPEC_PAYLOAD_MAX + 1];
        const char *const parts[4] = {texts[0], texts[1], texts[2], texts[3]};
        spec_index_payload(parts, item, sizeof item);
        // An entry of another kind takes the old one's place.
        done = spec_replace_item(old ? type : kIndexTypes[kind], kIndexTypes[kind], 0, item, 0);
    }
    unselect(exit);
    dlg_setup(DLG_SETUP_CLOSE);
    if (done)
        chp_mark_changed(s.frame);
    return done;
}

int16_t spec_anchor_dialog(void) {
    // The name starts as prop_last_anchor, and an anchor item at the cursor overrides it along
    // with the position.
    const TEXTSEL &s = g_model.text_sel;
    if (!s.frame)
        return 0;
    char name[SPEC_NAME_CHARS + 1];
    std::snprintf(name, sizeof name, "%s", prop_last_anchor);
    int16_t position = 0;
    uint8_t type;
    const uint8_t *payload;
    uint16_t n;
    if (cursor_payload({ITEM_ANCHOR}, &type, &payload, &n))
        spec_anchor_parse(payload, n, name, &position);
    if (!open_tree(SPEC_ANCHOR_TREE))
        return 0;
    put_field(SPEC_ANCHOR_NAME, name);
    dlg_set_choice(SPEC_ANCHOR_POSITION, position, 4);
    dlg_setup(DLG_SETUP_CENTRE | DLG_SETUP_OPEN | DLG_SETUP_RESET);
    int16_t exit = 0;
    bool insert = false;
    for (;;) {
        exit = run_form(SPEC_ANCHOR_NAME);
        if (exit != SPEC_ANCHOR_OK)
            break;
        get_field(SPEC_ANCHOR_NAME, name, sizeof name);
        // An empty name is accepted without a lookup. The null arguments show that only the
        // existence of a matching frame matters here.
        if (!name[0] || frame_find_by_anchor(name, nullptr, nullptr, nullptr)) {
            insert = true;
            break;
        }
        // No frame carries the name: insert anyway, edit it, or clear it.
        const int answer = alert_msg_s(1, SPEC_MSG_NO_ANCHOR, name);
        // Answer 2 returns to the form, which is still open with the typed name in it; OK has to
        // be unselected first. Answer 3 inserts an anchor with an empty name, and other answers
        // keep the name as typed.
        if (answer == 2) {
            unselect(exit);
            continue;
        }
        if (answer == 3)
            name[0] = 0;
        insert = true;
        break;
    }
    position = dlg_get_choice(SPEC_ANCHOR_POSITION, 4);
    if (position > 3)
        position = 0;
    unselect(exit);
    dlg_setup(DLG_SETUP_CLOSE);
    if (!insert)
        return 0;
    // The remembered name is used up once an insertion is chosen, even if the insertion then
    // fails. Cancel leaves it for the next call.
    prop_last_anchor[0] = 0;
    return spec_insert_text(ITEM_ANCHOR, position, name, 0);
}

int16_t spec_twochoice_item(void) {
    // The help number is swapped in for the length of the alert and the earlier one put back
    // afterwards. The hook is optional, hence both tests.
    const int16_t saved = dlg_help_exchange ? dlg_help_exchange(SPEC_MSG_TWOCHOICE) : 0;
    const int answer = alert_msg(1, SPEC_MSG_TWOCHOICE);
    if (dlg_help_exchange)
        dlg_help_exchange(saved);
    // The first button stores "0" and the second "1"; another answer inserts nothing.
    if (answer != 1 && answer != 2)
        return 0;
    return spec_insert_text(SPEC_TYPE_TWOCHOICE, 0, answer == 1 ? "0" : "1", 1);
}

int16_t spec_marker_dialog(void) {
    // Borrows the cross-reference form and alters its tree in place. After a successful load, each
    // path must restore the hidden objects and the title, because gen_xref_dialog does not set
    // them up itself.
    const TEXTSEL &s = g_model.text_sel;
    if (!s.frame)
        return 0;
    char name[SPEC_NAME_CHARS + 1] = {};
    uint8_t type;
    const uint8_t *payload;
    uint16_t n;
    if (cursor_payload({ITEM_XREF_TARGET}, &type, &payload, &n))
        spec_marker_parse(payload, n, name);
    if (!open_tree(SPEC_XREF_TREE))
        return 0;
    // The cross-reference form shows only the name, under its own title.
    static const int16_t kHidden[] = {SPEC_XREF_NAME_LABEL, SPEC_XREF_TYPE_LABEL, SPEC_XREF_TYPE,
                                      SPEC_XREF_FORMAT_LABEL, SPEC_XREF_FORMAT};
    for (int16_t o : kHidden)
        dlg_obj_change_bits(0, o, OBF_HIDETREE, 1);
    dlg_obj_change_bits(0, SPEC_XREF_MARKER_LABEL, OBF_HIDETREE, 0);
    // This points at the live text in the tree, so the original is copied aside before it is
    // overwritten. The new title is limited to the old one's length, which also guarantees that
    // the original fits when copied back.
    char *title = dlg_obj_text(SPEC_XREF_TITLE);
    char own_title[80] = {};
    if (title) {
        std::snprintf(own_title, sizeof own_title, "%s", title);
        // The title object's text is as long as the longest title it shows.
        const char *m = msg_text(SPEC_MSG_MARKER_TITLE);
        std::snprintf(title, std::strlen(own_title) + 1, "%s", m ? m : "");
    }
    put_field(SPEC_XREF_NAME, name);
    dlg_setup(DLG_SETUP_CENTRE | DLG_SETUP_OPEN | DLG_SETUP_RESET);
    int16_t exit = 0;
    do
        exit = run_form(SPEC_XREF_NAME);
    while (exit != SPEC_XREF_OK && exit != SPEC_XREF_CANCEL && exit > 0);
    if (exit == SPEC_XREF_OK)
        get_field(SPEC_XREF_NAME, name, sizeof name);
    unselect(exit);
    dlg_setup(DLG_SETUP_CLOSE);
    // The form is the cross-reference dialog's again.
    for (int16_t o : kHidden)
        dlg_obj_change_bits(0, o, OBF_HIDETREE, 0);
    dlg_obj_change_bits(0, SPEC_XREF_MARKER_LABEL, OBF_HIDETREE, 1);
    if (title)
        std::memcpy(title, own_title, std::strlen(own_title) + 1);
    // Cancel is tested only now, after the form has been closed and restored, so that both
    // outcomes leave the tree as it was found.
    if (exit != SPEC_XREF_OK)
        return 0;
    return spec_insert_text(ITEM_XREF_TARGET, 0, name, 0);
}

int16_t gen_xref_dialog(void) {
    const TEXTSEL &s = g_model.text_sel;
    if (!s.frame)
        return 0;
    char codes[SPEC_XREF_TYPES][3] = {}, formats[SPEC_XREF_FORMATS] = {};
    // The codes and formats are fetched first because both parsing the old item and building the
    // new text depend on them.
    spec_xref_codes(codes, formats);
    // With no cross reference at the cursor, the zeroed record opens the form with an empty name,
    // type 0 and format 0.
    SPECXREF ref{};
    uint8_t type;
    const uint8_t *payload;
    uint16_t n;
    if (cursor_payload({ITEM_XREF}, &type, &payload, &n))
        spec_xref_parse(payload, n, codes, formats, &ref);
    if (!open_tree(SPEC_XREF_TREE))
        return 0;
    // The substitution consumes the "%s" in the live title. Unless the saved text is put back at
    // the end, the next opening would have no place left for the message.
    char *title = dlg_obj_text(SPEC_XREF_TITLE);
    char own_title[80] = {};
    if (title) {
        // The title's "%s" takes message 1180; the object's text is as long
        // as the longest title it shows.
        std::snprintf(own_title, sizeof own_title, "%s", title);
        util_subst_s(own_title, title, static_cast<uint32_t>(std::strlen(own_title) + 1),
                     msg_text(SPEC_MSG_XREF_TITLE));
    }
    put_field(SPEC_XREF_NAME, ref.name);
    dlg_set_choice(SPEC_XREF_TYPE, ref.type, SPEC_XREF_TYPES);
    dlg_set_choice(SPEC_XREF_FORMAT, ref.format, SPEC_XREF_FORMATS + 1);
    dlg_setup(DLG_SETUP_CENTRE | DLG_SETUP_OPEN | DLG_SETUP_RESET);
    int16_t exit = 0;
    // Each return from the form that does not end it leads back here, so the state of the format
    // field follows a newly chosen type.
    for (;;) {
        // A number format is offered for the first four types only.
        const int16_t t = dlg_get_choice(SPEC_XREF_TYPE, SPEC_XREF_TYPES);
        dlg_enable(SPEC_XREF_FORMAT, 1, t >= SPEC_XREF_NUMBERED ? 1 : 0, 0);
        dlg_obj_update(SPEC_XREF_FORMAT);
        exit = run_form(SPEC_XREF_NAME);
        if (exit == SPEC_XREF_OK || exit == SPEC_XREF_CANCEL || exit <= 0)
            break;
    }
    if (exit == SPEC_XREF_OK) {
        get_field(SPEC_XREF_NAME, ref.name, sizeof ref.name);
        ref.type = dlg_get_choice(SPEC_XREF_TYPE, SPEC_XREF_TYPES);
        ref.format = dlg_get_choice(SPEC_XREF_FORMAT, SPEC_XREF_FORMATS + 1);
    }
    unselect(exit);
    dlg_setup(DLG_SETUP_CLOSE);
    // The format field is put back to its enabled state, since the last type chosen may have left
    // it disabled in the tree.
    dlg_enable(SPEC_XREF_FORMAT, 1, 0, 0);
    if (title)
        std::memcpy(title, own_title, std::strlen(own_title) + 1);
    if (exit != SPEC_XREF_OK)
        return 0;
    char text[SPEC_FIELD];
    spec_xref_text(&ref, codes, formats, text, sizeof text);
    const int16_t done = spec_insert_text(ITEM_XREF, 0, text, SPEC_XREF_RESERVE);
    if (done)
        chp_mark_changed(s.frame);
    return done;
}

int16_t spec_anchor_edit_at(MEMHANDLE block, uint16_t offset) {
    // Edits an anchor given by its place in a block instead of by the cursor. An offset of 10
    // means the item begins at 7; offsets below 3 are refused before the subtraction could wrap
    // around.
    const uint8_t *t = mem_h_addr(block);
    const uint16_t size = mem_h_size(block);
    // The offset names the item's type byte, three bytes after its 26.
    if (!t || offset < 3 || offset >= size || t[offset - 3] != TXT_ITEM)
        return 0;
    NEARPTR frame = 0;
    PAGEREC *page = page_host(cur_page);
    // The first frame on the current page that shows the item's start is taken, with the page's
    // own frame as fallback. Without a page, frame stays 0 and the check below gives up.
    for (NEARPTR f = page ? page->frames : 0; f && !frame; f = frame_host(f)->next) {
        int16_t x;
        if (ed_line_at_offset(f, block, static_cast<uint16_t>(offset - 3), &x))
            frame = f;
    }
    if (!frame && page)
        frame = page->page_frame;
    if (!frame_host(frame))
        return 0;
    // spec_anchor_dialog finds its item through the global selection, so an empty selection at the
    // item's start stands in for the user's. The saved value must be a copy, not a reference, and
    // is restored whatever the dialog returns.
    const TEXTSEL saved = g_model.text_sel;
    const uint16_t at = static_cast<uint16_t>(offset - 3);
    g_model.text_sel = TEXTSEL{frame, block, at, block, at};
    const int16_t done = spec_anchor_dialog();
    g_model.text_sel = saved;
    return done;
}

int16_t spec_named_text_dialog(void) {
    const TEXTSEL &s = g_model.text_sel;
    if (!s.frame)
        return 0;
    // Two slots of SPEC_FIELD bytes passed on as one pointer: the name at 0 and the text at
    // SPEC_FIELD, however short the name is.
    char fields[2 * SPEC_FIELD] = {};
    char name[SPEC_NAME_CHARS + 1] = {}, text[SPEC_NAMED_CHARS + 1] = {};
    uint8_t type;
    const uint8_t *payload;
    uint16_t n;
    // An item that cannot be parsed brings up a warning, but the form still opens with whatever
    // the parser left in the two buffers.
    if (cursor_payload({ITEM_XREF_TARGET_TEXT}, &type, &payload, &n) &&
        !spec_named_parse(payload, n, name, text))
        alert_msg(1, SPEC_MSG_BAD_NAMED_TEXT);
    if (!open_tree(SPEC_NAMED_TREE))
        return 0;
    put_field(SPEC_NAMED_NAME, name);
    put_field(SPEC_NAMED_TEXT_FIELD, text);
    dlg_setup(DLG_SETUP_CENTRE | DLG_SETUP_OPEN | DLG_SETUP_RESET);
    int16_t exit = 0;
    do
        exit = run_form(SPEC_NAMED_NAME);
    while (exit != SPEC_NAMED_OK && exit != SPEC_NAMED_CANCEL && exit > 0);
    if (exit == SPEC_NAMED_OK) {
        get_field(SPEC_NAMED_NAME, fields, SPEC_NAME_CHARS + 1);
        get_field(SPEC_NAMED_TEXT_FIELD, fields + SPEC_FIELD, SPEC_NAMED_CHARS + 1);
    }
    unselect(exit);
    dlg_setup(DLG_SETUP_CLOSE);
    if (exit != SPEC_NAMED_OK)
        return 0;
    return spec_insert_text(ITEM_XREF_TARGET_TEXT, 0, fields, 0);
}

} // extern "C"
