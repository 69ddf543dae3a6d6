// The dialogs in front of generation: Generate Table of Contents (internal
// form 37) and Generate Index (internal form 40) edit a copy of the
// publication's settings, store them on OK and save the publication before
// the generation runs; Renumber asks first with alert 89.
#include <cstdio>
#include <cstring>

#include "dialogs/dlgrun.h"
#include "dialogs/dlgtree.h"
#include "docfiles/gen.h"
#include "docfiles/gendlg.h"
#include "docfiles/pubfile.h"
#include "render/prtjob.h"
#include "shell/lmmsg.h"

namespace {

// A setting text shown in a field: tabs as character 3.
void put_field(int16_t object, const char *value, size_t size) {
    TEDINFO *t = dlg_obj_tedinfo(object);
    char *text = dlg_obj_text(object);
    // te_txtlen counts the terminator too, so a field with te_txtlen 10 takes at most 9
    // characters. An object without a text field is left as it is.
    if (!t || !text || t->te_txtlen <= 0)
        return;
    size_t room = static_cast<size_t>(t->te_txtlen);
    size_t n = 0;
    // Both bounds are needed: a setting may fill its array without a zero, and the field may be
    // shorter than the setting. What does not fit is cut off.
    for (; n < size && value[n] && n + 1 < room; n++)
        text[n] = value[n] == '\t' ? 3 : value[n];
    text[n] = 0;
}

// A field back into its setting: character 3 as a tab.
void get_field(int16_t object, char *out, size_t size) {
    char *text = dlg_obj_text(object);
    // The whole array is cleared, not just ended with a zero, because store() compares the records
    // byte by byte. Old bytes left behind a shorter text would count as a change.
    std::memset(out, 0, size);
    if (!text)
        return;
    for (size_t n = 0; text[n] && n + 1 < size; n++)
        out[n] = text[n] == 3 ? '\t' : text[n];
}

// An insert button stays selected after it has ended dlg_do, so it is reset and redrawn before the
// form runs again.
void unselect(int16_t object) {
    dlg_select(object, 0);
    dlg_obj_update(object);
}

// The text of an insert button in the current field, tabs as character 3.
void insert_text(const char *text) {
    char shown[64];
    size_t n = 0;
    // At most 63 characters go into the field; a longer text is cut here.
    for (; text[n] && n + 1 < sizeof shown; n++)
        shown[n] = text[n] == '\t' ? 3 : text[n];
    shown[n] = 0;
    dlg_edit_insert(shown);
}

const char *publication(void) {
    const char *p = prt_host.publication_name ? prt_host.publication_name() : nullptr;
    return p ? p : "";
}

void default_output(char *output, size_t size, const char *suffix) {
    // Only an empty path gets a default, so a path the user chose earlier survives. The callers
    // pass their working copy, so the default reaches the publication only on OK.
    if (output[0])
        return;
    const char *docs = prt_host.documents_dir ? prt_host.documents_dir() : "C:\\";
    const char *pub = publication();
    gen_default_name(docs, *pub ? pub : "UNTITLED", suffix, output, size);
}

// A changed record marks the publication changed; it is saved before the
// generation runs.
void store(const PUBSET &before) {
    // Must run after the new settings were copied into pub_set, with the record as it was before
    // the dialog. Unchanged settings cause no save.
    if (std::memcmp(&before, &pub_set, sizeof pub_set) != 0) {
        pub_changed = 1;
        // The changed mark is dropped only when the save succeeded. A publication without a name,
        // or a failed save, keeps it, and the dialog still answers 1.
        if (*publication() && pub_save_to(publication()))
            pub_changed = 0;
    }
}

// The item a popup list shows: the byte in front of its shown text.
int popup_choice(int16_t object) {
    // Relies on the popup keeping the item number in the byte just before the shown text. An
    // object that is no popup, or has no text, gives 0, the same answer as the first item.
    const char *shown = dlg_is_popup(object) ? dlg_obj_text(object) : nullptr;
    return shown ? static_cast<uint8_t>(shown[-1]) : 0;
}

// True when every byte of the record is 0, the state of settings that were never stored. One byte
// other than 0 is enough to treat them as the user's own.
bool never_set_up(const uint8_t *record, size_t n) {
    for (size_t i = 0; i < n; i++)
        if (record[i])
            return false;
    return true;
}

} // namespace

extern "C" {

int16_t gen_toc_dialog(void) {
    // This copy serves twice: store() compares against it after OK, and Cancel puts it back.
    const PUBSET saved = pub_set;
    TOCSET set;
    std::memcpy(&set, pub_set.toc, sizeof set);
    default_output(set.output, sizeof set.output, "TOC");
    // The tree has to be loaded before the fields are filled, since they live in its objects. On
    // failure pub_set is still untouched, because the default path went only into the local copy.
    if (dlg_tree_load(0, GENDLG_TOC_TREE, &dlg_tree) < 0 || !dlg_tree)
        return 0;
    put_field(GENDLG_TOC_OUTPUT, set.output, sizeof set.output);
    put_field(GENDLG_TOC_TITLE, set.title, sizeof set.title);
    for (int i = 0; i < GEN_LEVELS; i++)
        put_field(static_cast<int16_t>(GENDLG_TOC_LEVEL1 + i), set.level[i].tmpl, GEN_TEMPLATE_BYTES);
    dlg_setup(DLG_SETUP_CENTRE | DLG_SETUP_OPEN | DLG_SETUP_RESET);
    int16_t exit = 0;
    for (;;) {
        // The top bit is masked off so that the result compares with plain object numbers: 0x8016
        // becomes 22, the OK button.
        exit = static_cast<int16_t>(dlg_do(GENDLG_TOC_TITLE) & 0x7FFF);
        if (exit == GENDLG_TOC_TAG) {
            // Without a selected tag nothing is inserted, but the button is still released below
            // and the dialog goes on.
            const char *tag = gen_host.selected_tag ? gen_host.selected_tag() : nullptr;
            if (tag && *tag) {
                char code[32];
                std::snprintf(code, sizeof code, "[*%s]", tag);
                insert_text(code);
            }
        } else if (exit >= GENDLG_TOC_CODE1 && exit < GENDLG_TOC_CODE1 + 4) {
            char code[32];
            // The four buttons map to fields 0 to 3 of the message; button 19, for example,
            // inserts field 1.
            gen_message_field(117, exit - GENDLG_TOC_CODE1, code, sizeof code);
            insert_text(code);
        } else {
            break;
        }
        unselect(exit);
    }
    // Whatever ends the loop other than OK is treated as Cancel.
    if (exit == GENDLG_TOC_OK) {
        get_field(GENDLG_TOC_OUTPUT, set.output, sizeof set.output);
        get_field(GENDLG_TOC_TITLE, set.title, sizeof set.title);
        for (int i = 0; i < GEN_LEVELS; i++)
            get_field(static_cast<int16_t>(GENDLG_TOC_LEVEL1 + i), set.level[i].tmpl, GEN_TEMPLATE_BYTES);
        // The settings go to two places: pub_set is what gets saved, gen_tocset is what the coming
        // run reads. Both are filled before store() compares and saves.
        std::memcpy(pub_set.toc, &set, sizeof set);
        std::memcpy(&gen_tocset, &set, sizeof set);
        store(saved);
    } else {
        pub_set = saved;
    }
    dlg_setup(DLG_SETUP_CLOSE);
    return exit == GENDLG_TOC_OK;
}

int16_t gen_index_dialog(void) {
    const PUBSET saved = pub_set;
    IDXSET set;
    std::memcpy(&set, pub_set.idx, sizeof set);
    // The usual texts are given only to an all-zero record. Once anything was stored, a text the
    // user emptied on purpose stays empty. after_last has no default and remains empty.
    if (never_set_up(pub_set.idx, sizeof pub_set.idx)) {
        // Letter headings on, and the texts users would expect.
        set.flags = IDX_LETTER_HEADINGS;
        std::snprintf(set.title, sizeof set.title, "%s", gen_message(114));
        // The blank behind the message separates it from the target that follows, as in "See " and
        // then the entry.
        std::snprintf(set.see, sizeof set.see, "%s ", gen_message(111));
        std::snprintf(set.see_also, sizeof set.see_also, "%s ", gen_message(112));
        std::snprintf(set.page_tmpl, sizeof set.page_tmpl, "[P#]");
        std::snprintf(set.before_first, sizeof set.before_first, "\t");
        std::snprintf(set.between, sizeof set.between, ", ");
    }
    // Kept apart from the defaults above because a record that was set up before may still have an
    // empty output path.
    default_output(set.output, sizeof set.output, "IDX");
    if (dlg_tree_load(0, GENDLG_IDX_TREE, &dlg_tree) < 0 || !dlg_tree)
        return 0;
    put_field(GENDLG_IDX_OUTPUT, set.output, sizeof set.output);
    put_field(GENDLG_IDX_TITLE, set.title, sizeof set.title);
    put_field(GENDLG_IDX_PAGE_TMPL, set.page_tmpl, sizeof set.page_tmpl);
    put_field(GENDLG_IDX_BEFORE_FIRST, set.before_first, sizeof set.before_first);
    put_field(GENDLG_IDX_BETWEEN, set.between, sizeof set.between);
    put_field(GENDLG_IDX_AFTER_LAST, set.after_last, sizeof set.after_last);
    put_field(GENDLG_IDX_SEE, set.see, sizeof set.see);
    put_field(GENDLG_IDX_SEE_ALSO, set.see_also, sizeof set.see_also);
    // Item 0 of the list is "on" and item 1 "off", the reverse of the flag's value; the reading
    // after OK uses the same order.
    dlg_popup_show_item(GENDLG_IDX_HEADINGS, (set.flags & IDX_LETTER_HEADINGS) ? 0 : 1, 2);
    dlg_setup(DLG_SETUP_CENTRE | DLG_SETUP_OPEN | DLG_SETUP_RESET);
    int16_t exit = 0;
    for (;;) {
        exit = static_cast<int16_t>(dlg_do(GENDLG_IDX_TITLE) & 0x7FFF);
        if (exit == GENDLG_IDX_TAB)
            insert_text("\t");
        else if (exit == GENDLG_IDX_TEXT1)
            insert_text(gen_message(1160));
        else if (exit == GENDLG_IDX_TEXT2)
            insert_text(gen_message(1161));
        else if (exit == GENDLG_IDX_PLAIN)
            insert_text("<D>");
        else if (exit == GENDLG_IDX_HEADINGS)
            continue; // a choice made in the list
        else
            break;
        // Only the insert buttons come here. A choice in the headings list goes straight back to
        // dlg_do, so its selection is not disturbed.
        unselect(exit);
    }
    if (exit == GENDLG_IDX_OK) {
        get_field(GENDLG_IDX_OUTPUT, set.output, sizeof set.output);
        get_field(GENDLG_IDX_TITLE, set.title, sizeof set.title);
        get_field(GENDLG_IDX_PAGE_TMPL, set.page_tmpl, sizeof set.page_tmpl);
        get_field(GENDLG_IDX_BEFORE_FIRST, set.before_first, sizeof set.before_first);
        get_field(GENDLG_IDX_BETWEEN, set.between, sizeof set.between);
        get_field(GENDLG_IDX_AFTER_LAST, set.after_last, sizeof set.after_last);
        get_field(GENDLG_IDX_SEE, set.see, sizeof set.see);
        get_field(GENDLG_IDX_SEE_ALSO, set.see_also, sizeof set.see_also);
        bool on = popup_choice(GENDLG_IDX_HEADINGS) == 0;
        // Only the heading bit is changed; other bits of flags are carried over, so 0x8001
        // switched off becomes 0x8000.
        set.flags =
            static_cast<uint16_t>(on ? set.flags | IDX_LETTER_HEADINGS : set.flags & ~IDX_LETTER_HEADINGS);
        std::memcpy(pub_set.idx, &set, sizeof set);
        std::memcpy(&gen_idxset, &set, sizeof set);
        store(saved);
    } else {
        pub_set = saved;
    }
    dlg_setup(DLG_SETUP_CLOSE);
    return exit == GENDLG_IDX_OK;
}

int16_t gen_renumber_confirm(void) {
    // Help on the alert is help on renumbering.
    int16_t saved = dlg_help_exchange ? dlg_help_exchange(89) : 0;
    // The help context is exchanged before the alert and put back right after it, so that the
    // caller's own help is in force again whatever the answer.
    int answer = alert_msg(1, 89);
    if (dlg_help_exchange)
        dlg_help_exchange(saved);
    return answer == 1 ? 1 : 0;
}

} // extern "C"
