// The tag management dialogs: Add New Tag, Rename Tag, Delete Tag, Assign
// Function Keys and Update Tag List, which starts the other four and the
// style-sheet commands; the File menu's Update Tag List loop.
#include <cstdio>
#include <cstring>

#include "bevel/bevel.h"
#include "docfiles/dfhost.h"
#include "docfiles/stytags.h"
#include "edit/edit.h"
#include "edit/props.h"
#include "edit/tagdlg.h"
#include "lmwinlib/callbacks.h"
#include "lmwinlib/dlgsetup.h"
#include "model/mdlstate.h"
#include "shell/lmmsg.h"

extern "C" {
// Runs the tag dialogs as modal windows over the current tag list. Each dialog procedure fills its
// boxes with list_tags, and its OK handler changes tags through ptag_store, ptag_add_copy and
// ptag_replace, then raises change flags or ptag_req requests. The tag list dialog opens the
// others from inside itself and learns the outcome from their answer and from ptag_last_chosen,
// which must be set before such a dialog ends. g_pending decides whether closing the list leads to
// the style-sheet question. fcmd_update_tags passes the resulting code to sty_cmd, and a positive
// result becomes the mode of the next round.
PTAGREQ ptag_req;
NEARPTR ptag_last_chosen;
int16_t ptag_apply_to_selection_flag;
int16_t show_generated_tags;
PTAGSTYLE ptag_style;
STYCMDHOST sty_cmd_host;
}

namespace {

// Upper bound on the nodes list_tags visits, so that a list linked into a ring still ends.
const unsigned kTagGuard = 4096;
// FKEY_RADIO and FKEY_TEXT are the bases of two rows of ten controls: key index 2 uses radio
// button 262 and text 282.
enum { FKEYS = 10, FKEY_RADIO = 260, FKEY_TEXT = 280, FKEY_LIST = 256, FKEY_NONE = 257 };
enum {
    UPD_LIST = 256,
    UPD_DELETE = 257,
    UPD_RENAME = 258,
    UPD_ADD = 259,
    UPD_SAVE_AS = 260,
    UPD_FKEYS = 261,
    UPD_PRINT = 262
};

// Marks from 240 up share the fkey byte with real key numbers, so a tag cannot be generated and
// have a function key at once.
bool is_generated(const TAGREC *r) {
    return r->fkey >= 240;
}

// The result points into the tag's own record, so use it before that record changes or goes away.
const char *tag_name(NEARPTR tag) {
    const TAGREC *r = tagrec_host(tag);
    return r ? r->name : "";
}

// Adds every tag of the current list to a combo box or list box, each with
// its node as item data; generated tags only when asked.
void list_tags(HWND d, int id, bool combo, bool all) {
    // Combo boxes and list boxes use different message numbers for the same request, so the pair
    // is picked once here.
    UINT add = combo ? CB_ADDSTRING : LB_ADDSTRING, data = combo ? CB_SETITEMDATA : LB_SETITEMDATA;
    NEARPTR n = tag_list->first;
    for (unsigned g = 0; n && g < kTagGuard; g++) {
        const TAGREC *r = tagrec_host(n);
        if (r && (all || show_generated_tags || !is_generated(r))) {
            char name[TAG_NAME_BYTES];
            snprintf(name, sizeof name, "%s", r->name);
            LRESULT at = SendDlgItemMessage(d, id, add, 0, reinterpret_cast<LPARAM>(name));
            // The item data goes to the index the box returned, since a sorted box may not put the
            // name at the end. A negative index means the add failed and there is no entry to
            // mark.
            if (at >= 0)
                SendDlgItemMessage(d, id, data, static_cast<WPARAM>(at), n);
        }
        TAGNODE *node = tagnode_host(n);
        n = node ? node->next : 0;
    }
}

// Selects the entry of the tag (or the first when it is not listed).
void select_tag(HWND d, int id, bool combo, NEARPTR tag) {
    // Compares the node held as item data, not the name. The index starts at 0, which is what
    // gives the first entry when nothing matches.
    UINT count = combo ? CB_GETCOUNT : LB_GETCOUNT, data = combo ? CB_GETITEMDATA : LB_GETITEMDATA;
    LRESULT n = SendDlgItemMessage(d, id, count, 0, 0), at = 0;
    for (LRESULT i = 0; i < n; i++)
        if (static_cast<NEARPTR>(SendDlgItemMessage(d, id, data, static_cast<WPARAM>(i), 0)) == tag)
            at = i;
    SendDlgItemMessage(d, id, combo ? CB_SETCURSEL : LB_SETCURSEL, static_cast<WPARAM>(at), 0);
}

// Returns the node list_tags stored with the selected entry, or 0 when nothing is selected.
NEARPTR chosen_tag(HWND d, int id, bool combo) {
    LRESULT at = SendDlgItemMessage(d, id, combo ? CB_GETCURSEL : LB_GETCURSEL, 0, 0);
    if (at < 0)
        return 0;
    return static_cast<NEARPTR>(
        SendDlgItemMessage(d, id, combo ? CB_GETITEMDATA : LB_GETITEMDATA, static_cast<WPARAM>(at), 0));
}

// The name typed in an edit field, trailing blanks removed.
void typed_name(HWND d, int id, char out[TAG_NAME_BYTES]) {
    // The text is cut to PTAG_NAME_CHARS before the blanks are trimmed, so a cut that ends in
    // blanks is trimmed too. A name of blanks alone comes out empty, which add_ok and rename_ok
    // test for; leading blanks stay.
    char text[64] = "";
    GetDlgItemText(d, id, text, sizeof text);
    text[PTAG_NAME_CHARS] = 0;
    size_t n = strlen(text);
    while (n && text[n - 1] == ' ')
        text[--n] = 0;
    snprintf(out, TAG_NAME_BYTES, "%s", text);
}

// The limit holds for typing only; typed_name cuts the text again when it is read.
void name_field(HWND d, int id) {
    SendDlgItemMessage(d, id, EM_LIMITTEXT, PTAG_NAME_CHARS, 0);
    SetDlgItemText(d, id, "");
}

void begin(HWND d) {
    lmw_dialog_setup(d);
    BevelInit(d, 1);
}

// Changes one field on a copy and hands the whole record to ptag_store, as the other edits here
// do. Value 0 means no key, and key index k is stored as k + 1.
void set_fkey(NEARPTR tag, uint8_t value) {
    const TAGREC *r = tagrec_host(tag);
    if (!r)
        return;
    TAGREC copy = *r;
    copy.fkey = value;
    ptag_store(tag, &copy);
}

// Runs a dialog of the program's templates with its help context.
int16_t run(HWND owner, const char *name, DLGPROC proc, int16_t help) {
    // The help context in force is kept and put back after the dialog, so a dialog opened from the
    // tag list returns to the list's own help.
    int16_t before = lmw_help(nullptr, 0, help);
    if (prop_help_hold)
        prop_help_hold(1);
    // The call returns only when the dialog has ended. EndDialog's value 1 counts as OK; Cancel
    // and a dialog that could not be created both give 0.
    int answer = (int)DialogBox(GetModuleHandle(nullptr), name, owner ? owner : GetActiveWindow(), proc);
    if (prop_help_hold)
        prop_help_hold(0);
    lmw_help(nullptr, 0, before);
    return answer == 1 ? 1 : 0;
}

// Nonzero while Add New Tag should also give the new tag to the selection. ptag_add_dialog sets
// it, since the dialog procedure has no parameter for it.
int16_t g_apply;

// ---- Add New Tag ----

void add_ok(HWND d) {
    // Field 256 holds the model and 255 the new name. An empty or already used name leaves the
    // dialog open for another try.
    NEARPTR model = chosen_tag(d, 256, true);
    char name[TAG_NAME_BYTES];
    typed_name(d, 255, name);
    if (!name[0])
        return;
    if (ptag_find(name)) {
        alert_msg(1, MSG_TAG_EXISTS);
        SetDlgItemText(d, 255, "");
        return;
    }
    NEARPTR tag = ptag_add_copy(model ? model : tag_list->deflt, name);
    if (!tag) {
        EndDialog(d, 0);
        return;
    }
    // Set before the dialog ends, because upd_add selects the new entry by this tag's name.
    ptag_last_chosen = tag;
    // The new tag starts without a function key whatever its model has, so two tags do not claim
    // one key.
    set_fkey(tag, 0);
    NEARPTR current = prop_current_tag();
    // Applying needs both the caller's wish and a current tag; without a current tag the new one
    // is only added.
    if (g_apply && current) {
        int result = 0, changed = 0;
        ptag_apply_to_selection(tag, &result, &changed);
    }
    df_chapter_changed = 1;
    ptag_req.reformat = 1;
    EndDialog(d, 1);
}

// ---- Rename Tag ----

void rename_ok(HWND d) {
    // A new name is handled in one of three ways: a match with the tag itself rewrites its name, a
    // match with another tag is refused, and an unused name makes a copy that takes the old tag's
    // place.
    NEARPTR old = chosen_tag(d, 255, true);
    if (!old)
        return;
    if (old == tag_list->deflt) {
        alert_msg(1, MSG_TAG_DEFAULT);
        return;
    }
    char name[TAG_NAME_BYTES];
    typed_name(d, 256, name);
    // Unlike in add_ok, an empty name closes the dialog as a cancel.
    if (!name[0]) {
        EndDialog(d, 0);
        return;
    }
    NEARPTR existing = ptag_find(name);
    if (existing == old) {
        // Only the letter case changes: the tag keeps its paragraphs.
        TAGREC copy = *tagrec_host(old);
        // Clears the whole field first, so no letters of the old name remain behind a shorter
        // text.
        memset(copy.name, 0, sizeof copy.name);
        snprintf(copy.name, sizeof copy.name, "%s", name);
        ptag_store(old, &copy);
        ptag_last_chosen = old;
    } else if (existing) {
        alert_msg(1, MSG_TAG_EXISTS);
        return;
    } else {
        // The key is read before ptag_replace puts the copy in the old tag's place.
        uint8_t key = tagrec_host(old)->fkey;
        NEARPTR copy = ptag_add_copy(old, name);
        if (!copy) {
            EndDialog(d, 0);
            return;
        }
        // The generated mark is not carried over: a generated tag given a new name becomes an
        // ordinary one without a key, while key 3 stays key 3.
        set_fkey(copy, key == TAG_FKEY_GENERATED ? 0 : key);
        ptag_replace(old, copy);
        ptag_last_chosen = copy;
    }
    df_style_changed = 1;
    df_chapter_changed = 1;
    ptag_req.tools = 1;
    EndDialog(d, 1);
}

// ---- Delete Tag ----

void delete_ok(HWND d) {
    // Deleting is a replacement: ptag_replace puts the second tag in place of the first. So both
    // must be chosen, they must differ, and the default tag cannot be the one that goes.
    NEARPTR gone = chosen_tag(d, 255, true), into = chosen_tag(d, 256, true);
    if (!gone || !into)
        return;
    if (gone == tag_list->deflt) {
        alert_msg(1, MSG_TAG_DEFAULT);
        return;
    }
    if (gone == into) {
        alert_msg(1, MSG_TAG_SELF);
        return;
    }
    ptag_replace(gone, into);
    df_style_changed = 1;
    df_chapter_changed = 1;
    ptag_req.tools = 1;
    ptag_req.redraw = 1;
    EndDialog(d, 1);
}

// ---- Assign Function Keys ----

int g_fkey_chosen;

// A key without a tag, or with a name not in the list, selects entry 0, which stands for no tag.
void fkey_select_for_key(HWND d) {
    char text[TAG_NAME_BYTES] = "";
    GetDlgItemText(d, FKEY_TEXT + g_fkey_chosen, text, sizeof text);
    LRESULT at =
        text[0] ? SendDlgItemMessage(d, FKEY_LIST, LB_FINDSTRINGEXACT, 0, reinterpret_cast<LPARAM>(text)) : 0;
    SendDlgItemMessage(d, FKEY_LIST, LB_SETCURSEL, static_cast<WPARAM>(at < 0 ? 0 : at), 0);
}

// Entry 0 gives an empty name and so clears the key. A real name is also removed from the other
// keys: if key index 1 shows a tag that is now chosen for index 4, text 284 gets the name and text
// 281 is emptied. Only the dialog's texts change here.
void fkey_list_chosen(HWND d) {
    LRESULT at = SendDlgItemMessage(d, FKEY_LIST, LB_GETCURSEL, 0, 0);
    char name[TAG_NAME_BYTES] = "";
    if (at > 0)
        SendDlgItemMessage(d, FKEY_LIST, LB_GETTEXT, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(name));
    SetDlgItemText(d, FKEY_TEXT + g_fkey_chosen, name);
    if (!name[0])
        return;
    for (int k = 0; k < FKEYS; k++) {
        if (k == g_fkey_chosen)
            continue;
        char other[TAG_NAME_BYTES] = "";
        GetDlgItemText(d, FKEY_TEXT + k, other, sizeof other);
        if (!strcmp(other, name))
            SetDlgItemText(d, FKEY_TEXT + k, "");
    }
}

// Stores the ten texts in the tags; until this runs, Cancel loses nothing but the texts. A name
// that ptag_find does not know leaves its key as it was.
void fkey_ok(HWND d) {
    for (int k = 0; k < FKEYS; k++) {
        char text[TAG_NAME_BYTES] = "";
        GetDlgItemText(d, FKEY_TEXT + k, text, sizeof text);
        // Looked up in each round, because earlier rounds may have moved tags. When a tag goes
        // from index 4 to index 1, round 1 stores 2 in it, so by round 4 it no longer holds that
        // key.
        NEARPTR present = ptag_for_function_key(k);
        NEARPTR named = text[0] ? ptag_find(text) : 0;
        // The former holder gives up the key before the new one gets it, so the two never share
        // it.
        if (named && named != present) {
            if (present)
                set_fkey(present, 0);
            set_fkey(named, static_cast<uint8_t>(k + 1));
            df_style_changed = 1;
        } else if (!text[0] && present) {
            set_fkey(present, 0);
            df_style_changed = 1;
        }
    }
    EndDialog(d, 1);
}

void fkey_init(HWND d) {
    char none[32] = "[NONE]";
    GetDlgItemText(d, FKEY_NONE, none, sizeof none);
    // Added before the tags, because fkey_select_for_key and fkey_list_chosen take entry 0 as no
    // tag.
    SendDlgItemMessage(d, FKEY_LIST, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(none));
    list_tags(d, FKEY_LIST, false, false);
    for (int k = 0; k < FKEYS; k++) {
        NEARPTR t = ptag_for_function_key(k);
        SetDlgItemText(d, FKEY_TEXT + k, t ? tag_name(t) : "");
    }
    // Must agree with the radio button checked below, as the chosen index picks the text that the
    // list changes.
    g_fkey_chosen = 0;
    CheckRadioButton(d, FKEY_RADIO, FKEY_RADIO + FKEYS - 1, FKEY_RADIO);
    fkey_select_for_key(d);
}

// ---- Update Tag List ----

int g_pending;

void upd_fill(HWND d, const char *select) {
    // Drawing is off while the list is emptied and filled, to avoid flicker; the InvalidateRect at
    // the end then paints it once.
    SendDlgItemMessage(d, UPD_LIST, WM_SETREDRAW, FALSE, 0);
    SendDlgItemMessage(d, UPD_LIST, LB_RESETCONTENT, 0, 0);
    list_tags(d, UPD_LIST, false, false);
    SendDlgItemMessage(d, UPD_LIST, WM_SETREDRAW, TRUE, 0);
    // Start index -1 searches from the top of the list. A name that is gone falls back to the
    // first entry.
    LRESULT at = select && select[0]
                     ? SendDlgItemMessage(d, UPD_LIST, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                          reinterpret_cast<LPARAM>(select))
                     : 0;
    SendDlgItemMessage(d, UPD_LIST, LB_SETCURSEL, static_cast<WPARAM>(at < 0 ? 0 : at), 0);
    InvalidateRect(GetDlgItem(d, UPD_LIST), nullptr, TRUE);
}

// Gives an empty text for an index outside the list, including the -1 of no selection, so callers
// can pass at - 1 unchecked.
void entry_text(HWND d, LRESULT at, char out[TAG_NAME_BYTES]) {
    out[0] = 0;
    LRESULT n = SendDlgItemMessage(d, UPD_LIST, LB_GETCOUNT, 0, 0);
    if (at >= 0 && at < n)
        SendDlgItemMessage(d, UPD_LIST, LB_GETTEXT, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(out));
}

// Both names are read before the dialog runs, because the refill needs them after the tag may be
// gone. With five entries, deleting index 1 goes on to index 2, and deleting index 4 goes back to
// index 3.
void upd_delete(HWND d) {
    LRESULT at = SendDlgItemMessage(d, UPD_LIST, LB_GETCURSEL, 0, 0);
    LRESULT n = SendDlgItemMessage(d, UPD_LIST, LB_GETCOUNT, 0, 0);
    ptag_last_chosen = chosen_tag(d, UPD_LIST, false);
    char same[TAG_NAME_BYTES], after[TAG_NAME_BYTES];
    entry_text(d, at, same);
    // On the old list: the next entry, or the previous one after the last.
    entry_text(d, at + 1 < n ? at + 1 : at - 1, after);
    int16_t answer = ptag_delete_dialog(d);
    upd_fill(d, answer ? after : same);
    g_pending = 1;
}

// rename_ok moves ptag_last_chosen to the renamed tag and a cancel leaves it alone, so its name is
// the right one to select either way.
void upd_rename(HWND d) {
    ptag_last_chosen = chosen_tag(d, UPD_LIST, false);
    ptag_rename_dialog(d);
    upd_fill(d, ptag_last_chosen ? tag_name(ptag_last_chosen) : "");
    g_pending = 1;
}

// The old selection is remembered as text, since the refill renumbers the entries; it is used
// again when no tag was added.
void upd_add(HWND d) {
    char before[TAG_NAME_BYTES];
    entry_text(d, SendDlgItemMessage(d, UPD_LIST, LB_GETCURSEL, 0, 0), before);
    int16_t answer = ptag_add_dialog(d, 0);
    upd_fill(d, answer && ptag_last_chosen ? tag_name(ptag_last_chosen) : before);
    g_pending = 1;
}

void upd_command(HWND d, int id) {
    switch (id) {
    case UPD_DELETE:
        upd_delete(d);
        break;
    case UPD_RENAME:
        upd_rename(d);
        break;
    case UPD_ADD:
        upd_add(d);
        break;
    case UPD_SAVE_AS:
        if (ptag_style.save_as)
            ptag_style.save_as();
        // Follows the flag as the save command left it, so a sheet that no longer counts as
        // changed raises no question on closing.
        g_pending = df_style_changed;
        break;
    case UPD_FKEYS:
        ptag_fkey_dialog(d);
        g_pending = 1;
        break;
    case UPD_PRINT:
        if (ptag_style.report)
            ptag_style.report();
        g_pending = 0;
        break;
    case IDOK:
        EndDialog(d, 1);
        break;
    case IDCANCEL:
        EndDialog(d, 0);
        break;
    default:
        break;
    }
}

} // namespace

extern "C" {

// Turns the stored key into an index from 0: 5 gives 4. A missing record, a generated mark or a
// zero low half gives -1.
int ptag_fkey_of(const TAGREC *tag) {
    if (!tag || tag->fkey >= 240 || !(tag->fkey & 0x0F))
        return -1;
    return (tag->fkey & 0x0F) - 1;
}

LRESULT WADDTAGDLG(HWND d, UINT message, WPARAM word, LPARAM lparam) {
    switch (message) {
    case WM_INITDIALOG: {
        begin(d);
        list_tags(d, 256, true, true);
        // The selection's tag is the proposed model only when the new tag will be applied to it;
        // otherwise the default tag is.
        NEARPTR current = g_apply ? prop_current_tag() : 0;
        select_tag(d, 256, true, current ? current : tag_list->deflt);
        name_field(d, 255);
        SetFocus(GetDlgItem(d, 255));
        // Returning 0 keeps the focus just set on the name field; 1 would let Windows move it to
        // its own first control.
        return 0;
    }
    case WM_CTLCOLOR:
        return BevelCtlColor(d, word, lparam, 1);
    case WM_COMMAND:
        if (LOWORD(word) == IDOK)
            add_ok(d);
        else if (LOWORD(word) == IDCANCEL)
            EndDialog(d, 0);
        return 1;
    default:
        return 0;
    }
}

LRESULT WRENTAGDLG(HWND d, UINT message, WPARAM word, LPARAM lparam) {
    switch (message) {
    case WM_INITDIALOG:
        begin(d);
        list_tags(d, 255, true, true);
        select_tag(d, 255, true, ptag_last_chosen);
        name_field(d, 256);
        SetFocus(GetDlgItem(d, 256));
        return 0;
    case WM_CTLCOLOR:
        return BevelCtlColor(d, word, lparam, 1);
    case WM_COMMAND:
        if (LOWORD(word) == IDOK)
            rename_ok(d);
        else if (LOWORD(word) == IDCANCEL)
            EndDialog(d, 0);
        return 1;
    default:
        return 0;
    }
}

LRESULT WDELTAGDLG(HWND d, UINT message, WPARAM word, LPARAM lparam) {
    switch (message) {
    case WM_INITDIALOG:
        begin(d);
        list_tags(d, 255, true, true);
        list_tags(d, 256, true, true);
        select_tag(d, 255, true, ptag_last_chosen);
        // The default tag is proposed as the replacement, since it cannot be deleted itself.
        select_tag(d, 256, true, tag_list->deflt);
        return 1;
    case WM_CTLCOLOR:
        return BevelCtlColor(d, word, lparam, 1);
    case WM_COMMAND:
        if (LOWORD(word) == IDOK)
            delete_ok(d);
        else if (LOWORD(word) == IDCANCEL)
            EndDialog(d, 0);
        return 1;
    default:
        return 0;
    }
}

LRESULT WFUNCKEYDLG(HWND d, UINT message, WPARAM word, LPARAM lparam) {
    switch (message) {
    case WM_INITDIALOG:
        begin(d);
        fkey_init(d);
        return 1;
    case WM_CTLCOLOR:
        return BevelCtlColor(d, word, lparam, 1);
    case WM_COMMAND: {
        // The notification code comes from the high word of lparam, as in 16-bit Windows messages.
        int id = LOWORD(word), code = HIWORD(lparam);
        if (id >= FKEY_RADIO && id < FKEY_RADIO + FKEYS) {
            g_fkey_chosen = id - FKEY_RADIO;
            CheckRadioButton(d, FKEY_RADIO, FKEY_RADIO + FKEYS - 1, id);
            fkey_select_for_key(d);
        } else if (id == FKEY_LIST && code == LBN_SELCHANGE) {
            fkey_list_chosen(d);
        } else if (id == IDOK) {
            fkey_ok(d);
        } else if (id == IDCANCEL) {
            EndDialog(d, 0);
        }
        return 1;
    }
    default:
        return 0;
    }
}

LRESULT WUPDTTAGDLG(HWND d, UINT message, WPARAM word, LPARAM lparam) {
    switch (message) {
    case WM_INITDIALOG:
        begin(d);
        upd_fill(d, "");
        return 1;
    case WM_CTLCOLOR:
        return BevelCtlColor(d, word, lparam, 1);
    case WM_COMMAND:
        upd_command(d, LOWORD(word));
        return 1;
    default:
        return 0;
    }
}

int16_t ptag_add_dialog(HWND owner, int16_t apply_to_selection) {
    // The former value is put back afterwards, so a nested call does not change the outer dialog's
    // mode.
    int16_t outer = g_apply;
    g_apply = apply_to_selection;
    ptag_apply_to_selection_flag = apply_to_selection;
    int16_t answer = run(owner, "WADDTAG", WADDTAGDLG, PTAG_ADD_HELP);
    g_apply = outer;
    ptag_apply_to_selection_flag = 0;
    return answer;
}

int16_t ptag_rename_dialog(HWND owner) {
    return run(owner, "WRENTAG", WRENTAGDLG, PTAG_RENAME_HELP);
}

int16_t ptag_delete_dialog(HWND owner) {
    return run(owner, "WDELTAG", WDELTAGDLG, PTAG_DELETE_HELP);
}

int16_t ptag_fkey_dialog(HWND owner) {
    return run(owner, "WFUNCKEY", WFUNCKEYDLG, PTAG_FKEY_HELP);
}

int16_t prop_add_tag(int16_t *changed) {
    if (ed_mode != EDITMODE_PARAGRAPH)
        return 0;
    if (ptag_add_dialog(nullptr, 1) != 1)
        return 0;
    df_style_changed = 1;
    if (changed)
        *changed = 1;
    return 1;
}

// Returns 0 when nothing is pending, 5 or 6 for the two ways of saving, and -1 to reload the style
// sheet. The mode is the previous command's result: 1 and 2 take the pending state from the change
// flag, 3 forces it on.
int16_t prop_update_tag_list(int16_t mode, NEARPTR tag) {
    if (tag)
        ptag_last_chosen = tag;
    if (mode == 3)
        df_style_changed = 1;
    g_pending = (mode == 1 || mode == 2) ? df_style_changed : mode == 3 ? 1 : 0;
    int16_t answer = run(nullptr, "WUPDTTAG", WUPDTTAGDLG, PTAG_LIST_HELP);
    if (!g_pending)
        return 0;
    if (answer != 1)
        return -1;
    switch (alert_msg(2, MSG_TAG_SAVE_STYLE)) {
    case 1:
        return 5;
    case 2:
        return 6;
    default:
        return -1;
    }
}

// Codes 5 and 6 do the work of 1 and 2 but return 0, which ends the loop in fcmd_update_tags. The
// tags are collected before either save function is called, and a missing function counts as not
// done.
int sty_cmd(int code) {
    switch (code) {
    case 1:
    case 5: {
        int done = 1;
        if (df_style_changed) {
            sty_tags_collect();
            done = sty_cmd_host.ask_save ? sty_cmd_host.ask_save() : 0;
        }
        return code == 5 ? 0 : done;
    }
    case 2:
    case 6: {
        sty_tags_collect();
        int done = sty_cmd_host.save_as ? sty_cmd_host.save_as() : 0;
        return code == 6 ? 0 : done;
    }
    case -1:
        if (sty_cmd_host.reload)
            sty_cmd_host.reload();
        return 0;
    default:
        return 0;
    }
}

int fcmd_update_tags(NEARPTR) {
    int16_t mode = 0;
    // The bound keeps a command that goes on returning a positive mode from holding the user here
    // for ever.
    for (int guard = 0; guard < 64; guard++) {
        int16_t action = prop_update_tag_list(mode, 0);
        if (!action)
            break;
        int result = action == 4 ? action : sty_cmd(action);
        if (result <= 0)
            break;
        mode = static_cast<int16_t>(result);
    }
    return 1;
}

} // extern "C"
