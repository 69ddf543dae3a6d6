// The frame-tag dialogs and the side bar's frame-tag list. Add, Rename and
// Delete run on the paragraph-tag dialogs' templates (WADDTAG, WRENTAG,
// WDELTAG) with titles and lists of their own; Update Frame Tag List keeps a
// copy of the list until OK or Cancel, and the renames and deletions it
// queues reach the frames only on OK.
#include "edit/ftag_dialogs.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "alert/alert.h"
#include "bevel/bevel.h"
#include "docfiles/chpdoc.h"
#include "docfiles/dfhost.h"
#include "edit/edit.h"
#include "edit/undo.h"
#include "hdr/ftagdlg.h"
#include "hdr/hdr.h"
#include "lmwinlib/callbacks.h"
#include "lmwinlib/dlgsetup.h"
#include "lmwinlib/input.h"
#include "lmwinlib/lmwinlib.h"
#include "model/mdlstate.h"
#include "model/page.h"
#include "shell/lmmsg.h"
#include "shell/lmutil.h"

extern "C" {
// Connects the tag list in g_ftags with the dialogs, the frames and the side bar. The exported
// calls put a frame and names into g_dlg, run a dialog whose procedure works on them there, and
// act on the answer given to EndDialog, where 1 means done for Add, Rename, Delete and Update.
// Because g_dlg is shared, a dialog opened from another one finds what the outer one left, so its
// fields have to be set before each run. ftag_dialogs_install hooks the alerts and the question
// about changed frames into g_ftags.
int (*ftag_merge_file_dialog)(char *path, uint32_t size);
}

namespace {

const unsigned kGuard = 4096;
const LPARAM kSelectedFrameItem = 1; // item data of "<Selected Frame>"

// What the dialogs share while one of them runs.
struct FTAGDIALOGS {
    NEARPTR frame;                   // the frame the dialogs were opened for
    char chosen[FTAG_NAME_MAX + 1];  // the tag chosen in Update Frame Tag List
    char added[FTAG_NAME_MAX + 1];   // the name Add Frame Tag added last
    int16_t ask_mode;                // Frame Tag Changes: its mode
    char ask_tag[FTAG_NAME_MAX + 1]; // Frame Tag Changes: the tag it names
    int from_frame_first;            // Add: "<Selected Frame>" is offered and preselected
    FTAGENTRY *saved;                // Update: the list as it was opened
    uint16_t saved_count;
};
FTAGDIALOGS g_dlg;

std::string str(int id, const char *fallback) {
    char text[512];
    int n = LoadString(GetModuleHandle(nullptr), (UINT)id, text, sizeof text);
    return n > 0 ? std::string(text, (size_t)n) : std::string(fallback);
}

// The frame-tag alerts: a message box with an exclamation icon, titled "LM
// Alert"; a "%s" of the text takes the name.
void alert(int id, const char *name = nullptr) {
    // The resource string comes first; only when it is missing or empty is the message text of the
    // same number used.
    std::string format = str(id, "");
    if (format.empty())
        format = msg_text(id);
    char text[600];
    util_subst_s(format.c_str(), text, sizeof text, name ? name : "");
    alert_message_box(lmw_main_window(0), text, str(IDS_LM_ALERT, "LM Alert").c_str(), MB_ICONEXCLAMATION);
}

// After a refused name: the field emptied and focused for the next one.
void retry_field(HWND d, int id) {
    SetDlgItemText(d, id, "");
    SetFocus(GetDlgItem(d, id));
}

// Cuts at FTAG_NAME_MAX characters and ends the name with a zero; null becomes the empty name. out
// needs FTAG_NAME_MAX + 1 bytes and must not overlap name.
void copy_name(char *out, const char *name) {
    snprintf(out, FTAG_NAME_MAX + 1, "%s", name ? name : "");
}

// The frame's tag name ("" when untagged).
void tag_of(NEARPTR frame, char out[FTAG_NAME_MAX + 1]) {
    out[0] = 0;
    // The stored name may fill its field without a zero; strnlen and the precision keep the read
    // inside the field.
    if (FRAMEATTR *a = frame_attr(frame))
        snprintf(out, FTAG_NAME_MAX + 1, "%.*s", (int)strnlen(a->tag_name, sizeof a->tag_name - 1),
                 a->tag_name);
}

bool is_system(const char *name) {
    return util_stricmp(name, FTAG_DEFAULT) == 0 || util_stricmp(name, FTAG_NO_TAG) == 0;
}

bool is_page_frame(NEARPTR frame) {
    for (NEARPTR p = page_list; p; p = page_host(p)->next)
        if (page_host(p)->page_frame == frame)
            return true;
    return false;
}

// An ordinary frame can carry a tag: not a page frame, a header or footer,
// a repeating frame or the caption of a frame with captions.
bool ordinary(NEARPTR frame) {
    FRAMEREC *f = frame_host(frame);
    if (!f || is_page_frame(frame))
        return false;
    int kind = f->kind & FK_KIND_MASK;
    if (kind == FK_HEADER_FOOTER || (f->flags & (FF_REPEAT_LEFT | FF_REPEAT_RIGHT)))
        return false;
    if (kind == FK_CAPTION) {
        // A caption is judged by the frame before it: only if that one is marked as having
        // captions is the caption barred from a tag of its own.
        FRAMEREC *owner = frame_host(f->prev);
        if (owner && (owner->flags & FF_HAS_CAPTION))
            return false;
    }
    return true;
}

// Every frame of every page once (a frame repeated on pages counts once).
std::vector<NEARPTR> all_frames(void) {
    std::vector<NEARPTR> v;
    for (NEARPTR p = page_list; p; p = page_host(p)->next) {
        NEARPTR f = page_first_frame(p);
        // Stops after 4096 frames on a page, so a chain that runs into a circle still ends.
        for (unsigned g = 0; f && g < kGuard; g++) {
            bool seen = false;
            for (NEARPTR s : v)
                seen = seen || s == f;
            if (!seen)
                v.push_back(f);
            f = frame_host(f)->next;
        }
    }
    return v;
}

// Letter case is ignored and untagged frames are left out, so an empty name finds none. except
// lets ftag_changed_ask see whether the frame it asks about is alone with its tag.
std::vector<NEARPTR> frames_tagged(const char *name, NEARPTR except) {
    std::vector<NEARPTR> v;
    for (NEARPTR f : all_frames()) {
        char own[FTAG_NAME_MAX + 1];
        tag_of(f, own);
        if (f != except && own[0] && util_stricmp(own, name) == 0)
            v.push_back(f);
    }
    return v;
}

// Runs one of the dialogs, owned by the main window, with its help context.
int run(HWND owner, const char *name, DLGPROC proc, int16_t help) {
    // The earlier help context is put back after the dialog, so one opened from another returns to
    // the outer one's help. Callers test for particular answers, so a dialog that cannot be shown
    // counts as not confirmed.
    int16_t before = lmw_help(nullptr, 0, help);
    HWND main = owner ? owner : lmw_main_window(0);
    int answer = (int)DialogBox(GetModuleHandle(nullptr), name, main ? main : GetActiveWindow(), proc);
    lmw_help(nullptr, 0, before);
    return answer;
}

// The name typed in an edit field, at most 16 characters, trailing blanks
// removed.
void typed_name(HWND d, int id, char out[FTAG_NAME_MAX + 1]) {
    char text[64] = "";
    GetDlgItemText(d, id, text, sizeof text);
    // Cut first, trimmed after: a blank that the cut leaves at the end goes as well.
    text[FTAG_NAME_MAX] = 0;
    size_t n = strlen(text);
    while (n && text[n - 1] == ' ')
        text[--n] = 0;
    copy_name(out, text);
}

// The length is asked for before the text because CB_GETLBTEXT copies without a limit. More than
// 63 characters, or no selection, gives the empty name instead of overrunning text.
void combo_text(HWND d, int id, char out[FTAG_NAME_MAX + 1]) {
    out[0] = 0;
    LRESULT at = SendDlgItemMessage(d, id, CB_GETCURSEL, 0, 0);
    LRESULT len = at >= 0 ? SendDlgItemMessage(d, id, CB_GETLBTEXTLEN, (WPARAM)at, 0) : -1;
    if (len < 0 || len > 63)
        return;
    char text[64] = "";
    SendDlgItemMessage(d, id, CB_GETLBTEXT, (WPARAM)at, (LPARAM)text);
    copy_name(out, text);
}

// A name that is empty or absent from the box selects row 0, so a box with entries has a selection
// afterwards.
void select_combo(HWND d, int id, const char *name) {
    int at = name && name[0] ? ftag_find_item(d, id, 1, name) : -1;
    SendDlgItemMessage(d, id, CB_SETCURSEL, (WPARAM)(at < 0 ? 0 : at), 0);
}

// Fills a combo box with the tag names, the system entries and the name
// `leave` left out when asked.
void fill_combo_without(HWND d, int id, bool system, const char *leave) {
    ftag_fill_combo(d, id);
    // Runs from the last row to the first, since deleting a row moves up those behind it; a
    // forward walk would skip the row after each deletion.
    for (LRESULT i = SendDlgItemMessage(d, id, CB_GETCOUNT, 0, 0) - 1; i >= 0; i--) {
        char text[64] = "";
        if (SendDlgItemMessage(d, id, CB_GETLBTEXTLEN, (WPARAM)i, 0) > 63)
            continue;
        SendDlgItemMessage(d, id, CB_GETLBTEXT, (WPARAM)i, (LPARAM)text);
        if ((!system && is_system(text)) || (leave && leave[0] && util_stricmp(text, leave) == 0))
            SendDlgItemMessage(d, id, CB_DELETESTRING, (WPARAM)i, 0);
    }
}

// ---- Add Frame Tag ----

void add_init(HWND d) {
    BevelInit(d, 1);
    SetWindowText(d, str(IDS_FTAG_ADD_TITLE, "Add Frame Tag").c_str());
    // In Add, 255 is the name field and 256 the list of models; in Rename it is the other way
    // round, and in Delete both are lists.
    SendDlgItemMessage(d, 255, EM_LIMITTEXT, FTAG_NAME_MAX, 0);
    SetDlgItemText(d, 255, "");
    ftag_fill_combo(d, 256);
    char own[FTAG_NAME_MAX + 1];
    tag_of(g_dlg.frame, own);
    // The frame's own tag is normally the model. The frame itself is offered instead when
    // ftag_changed_ask wants the new tag made from it, or when it has no tag and can carry one.
    if (g_dlg.from_frame_first || (!own[0] && ordinary(g_dlg.frame))) {
        // An untagged frame is its own model.
        std::string selected = str(IDS_FTAG_SELECTED_FRAME, "<Selected Frame>");
        SendDlgItemMessage(d, 256, CB_INSERTSTRING, 0, (LPARAM)selected.c_str());
        SendDlgItemMessage(d, 256, CB_SETITEMDATA, 0, kSelectedFrameItem);
        SendDlgItemMessage(d, 256, CB_SETCURSEL, 0, 0);
    } else if (own[0]) {
        // A rename or deletion still queued has not reached the frame, so the name it carries may
        // be gone from the list; the queued target is the name to look for.
        const char *target = ftag_queued_target(own);
        select_combo(d, 256, target ? target : own);
    } else {
        select_combo(d, 256, FTAG_DEFAULT);
    }
    SetFocus(GetDlgItem(d, 255));
}

void add_ok(HWND d) {
    char name[FTAG_NAME_MAX + 1];
    typed_name(d, 255, name);
    if (!name[0]) {
        alert(IDS_FTAG_NO_NAME);
        retry_field(d, 255);
        return;
    }
    if (ftag_find(name)) {
        // A set g_ftags.error, as ftag_mem_alert leaves it, holds back the message that the name
        // exists; the name is refused either way.
        if (!g_ftags.error)
            alert(IDS_FTAG_EXISTS, name);
        retry_field(d, 255);
        return;
    }
    LRESULT at = SendDlgItemMessage(d, 256, CB_GETCURSEL, 0, 0);
    bool from_frame =
        at >= 0 && SendDlgItemMessage(d, 256, CB_GETITEMDATA, (WPARAM)at, 0) == kSelectedFrameItem;
    int added = 0;
    if (from_frame && frame_attr(g_dlg.frame)) {
        FRAMEATTR a = *frame_attr(g_dlg.frame);
        // tagging names the model frame only while ftag_add runs; the earlier value is put back so
        // that later calls do not see this frame.
        NEARPTR keep = g_ftags.tagging;
        g_ftags.tagging = g_dlg.frame;
        added = ftag_add(name, &a, FTAG_FROM_FRAME);
        g_ftags.tagging = keep;
    } else {
        char model[FTAG_NAME_MAX + 1];
        combo_text(d, 256, model);
        FRAMEATTR *m = ftag_attr(model[0] ? model : FTAG_DEFAULT);
        if (m) {
            FRAMEATTR a = *m;
            added = ftag_add(name, &a, FTAG_FROM_TAG);
        } else {
            added = ftag_add(name, nullptr, FTAG_FROM_TAG);
        }
    }
    if (!added) {
        EndDialog(d, 0);
        return;
    }
    copy_name(g_dlg.added, name);
    df_chapter_changed = 1;
    EndDialog(d, 1);
}

// ---- Rename Frame Tag ----

void rename_init(HWND d) {
    BevelInit(d, 1);
    SetWindowText(d, str(IDS_FTAG_RENAME_TITLE, "Rename Frame Tag").c_str());
    fill_combo_without(d, 255, false, nullptr);
    select_combo(d, 255, g_dlg.chosen);
    SendDlgItemMessage(d, 256, EM_LIMITTEXT, FTAG_NAME_MAX, 0);
    SetDlgItemText(d, 256, "");
    SetFocus(GetDlgItem(d, 256));
}

void rename_ok(HWND d) {
    char old_name[FTAG_NAME_MAX + 1], name[FTAG_NAME_MAX + 1];
    combo_text(d, 255, old_name);
    typed_name(d, 256, name);
    if (!old_name[0] || !name[0]) {
        EndDialog(d, 0);
        return;
    }
    if (is_system(old_name)) {
        alert(IDS_FTAG_SYSTEM_RENAME);
        return;
    }
    // A name in use, even in other letter case, is refused.
    if (ftag_find(name)) {
        alert(IDS_FTAG_RENAME_EXISTS, name);
        retry_field(d, 256);
        return;
    }
    if (!ftag_rename(old_name, name) || !ftag_queue_rename(old_name, name, FTAG_OP_RENAME)) {
        EndDialog(d, 0);
        return;
    }
    copy_name(g_dlg.chosen, name);
    df_chapter_changed = 1;
    EndDialog(d, 1);
}

// ---- Delete Frame Tag ----

void delete_fill_targets(HWND d) {
    char gone[FTAG_NAME_MAX + 1];
    combo_text(d, 255, gone);
    // The tag to be deleted is left out of the targets, so it cannot be converted into itself. The
    // system entries stay in, which lets its frames go over to FTAG_DEFAULT, the choice made
    // below.
    fill_combo_without(d, 256, true, gone);
    select_combo(d, 256, FTAG_DEFAULT);
}

void delete_init(HWND d) {
    BevelInit(d, 1);
    SetWindowText(d, str(IDS_FTAG_DELETE_TITLE, "Delete Frame Tag").c_str());
    fill_combo_without(d, 255, false, nullptr);
    select_combo(d, 255, g_dlg.chosen);
    delete_fill_targets(d);
}

void delete_ok(HWND d) {
    char gone[FTAG_NAME_MAX + 1], into[FTAG_NAME_MAX + 1];
    combo_text(d, 255, gone);
    combo_text(d, 256, into);
    if (!gone[0] || !into[0]) {
        EndDialog(d, 0);
        return;
    }
    if (is_system(gone)) {
        alert(IDS_FTAG_SYSTEM_DELETE);
        return;
    }
    // The frames are converted when the list is confirmed.
    if (!ftag_queue_rename(gone, into, FTAG_OP_CONVERT)) {
        EndDialog(d, 0);
        return;
    }
    // Deleted only once the conversion is queued; otherwise frames could keep a name that is no
    // longer in the list.
    ftag_delete(gone);
    copy_name(g_dlg.chosen, into);
    df_chapter_changed = 1;
    EndDialog(d, 1);
}

// ---- Update Frame Tag List ----

void list_fill(HWND d, const char *select) {
    ftag_fill_list(d, FTU_LIST);
    int at = ftag_find_item(d, FTU_LIST, 0, select);
    SendDlgItemMessage(d, FTU_LIST, LB_SETCURSEL, (WPARAM)(at < 0 ? 0 : at), 0);
    InvalidateRect(GetDlgItem(d, FTU_LIST), nullptr, TRUE);
}

void list_selected(HWND d, char out[FTAG_NAME_MAX + 1]) {
    out[0] = 0;
    LRESULT at = SendDlgItemMessage(d, FTU_LIST, LB_GETCURSEL, 0, 0);
    if (at < 0 || SendDlgItemMessage(d, FTU_LIST, LB_GETTEXTLEN, (WPARAM)at, 0) > 63)
        return;
    char text[64] = "";
    SendDlgItemMessage(d, FTU_LIST, LB_GETTEXT, (WPARAM)at, (LPARAM)text);
    copy_name(out, text);
}

void saved_free(void) {
    free(g_dlg.saved);
    g_dlg.saved = nullptr;
    g_dlg.saved_count = 0;
}

// Keeps the entries as one byte copy of count * FTAG_ENTRY_BYTES. Without memory for it the dialog
// closes at once, since Cancel could not give the list back. An empty list needs no copy, and
// saved then stays null with a count of 0.
void update_init(HWND d) {
    BevelInit(d, 1);
    saved_free();
    size_t bytes = (size_t)g_ftags.count * FTAG_ENTRY_BYTES;
    g_dlg.saved = bytes ? static_cast<FTAGENTRY *>(malloc(bytes)) : nullptr;
    if (bytes && !g_dlg.saved) {
        ftag_mem_alert(0);
        EndDialog(d, 0);
        return;
    }
    if (bytes)
        memcpy(g_dlg.saved, g_ftags.entries, bytes);
    g_dlg.saved_count = g_ftags.count;
    char own[FTAG_NAME_MAX + 1];
    tag_of(g_dlg.frame, own);
    list_fill(d, own[0] ? own : FTAG_NO_TAG);
}

int default_merge_dialog(char *path, uint32_t size) {
    char filter[32];
    // The literal spells out 12 bytes, and the 13th copied is its closing zero: a filter list has
    // to end with two zeros.
    memcpy(filter, "*.FRM\0*.FRM\0", 13);
    char dir[DOS_MAXPATH] = "";
    snprintf(dir, sizeof dir, "%s", chp_path);
    // Cuts chp_path behind its last backslash, so C:\DOC\A.CHP gives C:\DOC\. A path without one
    // leaves dir empty, and no start folder is passed.
    if (char *slash = strrchr(dir, '\\'))
        slash[1] = 0;
    else
        dir[0] = 0;
    std::string title = str(IDS_FTAG_MERGE_TITLE, "Select Frame Tag File");
    path[0] = 0;
    OPENFILENAME ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = lmw_main_window(0);
    ofn.lpstrFilter = filter;
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = path;
    ofn.nMaxFile = size;
    ofn.lpstrInitialDir = dir[0] ? dir : nullptr;
    ofn.lpstrTitle = title.c_str();
    ofn.Flags = OFN_FILEMUSTEXIST | OFN_HIDEREADONLY;
    return GetOpenFileName(&ofn) ? 1 : 0;
}

void update_merge(HWND d) {
    char path[DOS_MAXPATH] = "";
    // ftag_merge_file_dialog, when set, takes the place of the standard file dialog; it has to
    // return nonzero and fill path for the merge to go ahead.
    int chosen = ftag_merge_file_dialog ? ftag_merge_file_dialog(path, sizeof path)
                                        : default_merge_dialog(path, sizeof path);
    if (!chosen || !path[0])
        return;
    char selected[FTAG_NAME_MAX + 1];
    list_selected(d, selected);
    ftag_merge_file(path);
    list_fill(d, selected);
}

// The selection is read before the switch because the commands refill the list afterwards. Rename
// and Delete receive it in g_dlg.chosen and overwrite that on success, so the refill selects the
// new name or the target, and after a cancel the old name again.
void update_command(HWND d, int id) {
    char selected[FTAG_NAME_MAX + 1];
    list_selected(d, selected);
    switch (id) {
    case FTU_DELETE:
        if (is_system(selected)) {
            alert(IDS_FTAG_SYSTEM_DELETE);
            return;
        }
        copy_name(g_dlg.chosen, selected);
        run(d, "WDELTAG", WDELFRTAGDLG, FTAG_LIST_HELP);
        list_fill(d, g_dlg.chosen);
        return;
    case FTU_RENAME:
        if (is_system(selected)) {
            alert(IDS_FTAG_SYSTEM_RENAME);
            return;
        }
        copy_name(g_dlg.chosen, selected);
        run(d, "WRENTAG", WRENFRTAGDLG, FTAG_LIST_HELP);
        list_fill(d, g_dlg.chosen);
        return;
    case FTU_ADD: {
        g_dlg.added[0] = 0;
        int answer = run(d, "WADDTAG", WADDFRTAGDLG, FTAG_ADD_HELP);
        list_fill(d, answer == 1 ? g_dlg.added : selected);
        return;
    }
    case FTU_MERGE:
        update_merge(d);
        return;
    case IDOK:
        saved_free();
        ftag_apply_renames();
        EndDialog(d, 1);
        return;
    case IDCANCEL:
        // The list as it was opened; nothing queued reaches the frames.
        if (g_dlg.saved || !g_dlg.saved_count) {
            // The changed entries are freed and the saved copy becomes the list itself. Ownership
            // moves with it, so saved is cleared; otherwise the next saved_free would free entries
            // still in use.
            ftag_free_list();
            g_ftags.entries = g_dlg.saved;
            g_ftags.count = g_dlg.saved_count;
            g_dlg.saved = nullptr;
            g_dlg.saved_count = 0;
        }
        ftag_drop_renames();
        EndDialog(d, 0);
        return;
    default:
        return;
    }
}

// ---- Frame Tag Changes ----

void changes_init(HWND d) {
    BevelInit(d, 1);
    char format[256] = "";
    GetDlgItemText(d, FTC_WARNING, format, sizeof format);
    char text[320];
    util_subst_s(format, text, sizeof text, g_dlg.ask_tag);
    SetDlgItemText(d, FTC_WARNING, text);
    EnableWindow(GetDlgItem(d, FTC_GLOBAL), (g_dlg.ask_mode & FTAG_ASK_GLOBAL) != 0);
    EnableWindow(GetDlgItem(d, FTC_UNTAG), (g_dlg.ask_mode & FTAG_ASK_UNTAG) != 0);
    EnableWindow(GetDlgItem(d, FTC_NEW_TAG), (g_dlg.ask_mode & FTAG_ASK_NEW_TAG) != 0);
    // When the question is about an undo, this button becomes Cancel Undo, and ftag_changed_ask
    // then leaves the frames alone on that answer.
    if (g_dlg.ask_mode & FTAG_ASK_UNDO)
        SetDlgItemText(d, FTC_UNDO, str(IDS_FTAG_CANCEL_UNDO, "Cancel Undo").c_str());
}

// Null when the frame does not carry the caption flag, even if caption_def holds a value.
CAPDEF *capdef_of(NEARPTR frame) {
    FRAMEREC *f = frame_host(frame);
    FRAMEATTR *a = frame_attr(frame);
    if (!f || !a || !(f->flags & FF_HAS_CAPTION))
        return nullptr;
    return (CAPDEF *)near_host(a->caption_def, sizeof(CAPDEF));
}

// The tag takes the frame's attributes, size, flags and caption set-up, and
// every frame of the tag takes them too.
void take_change(NEARPTR frame, const char *name) {
    ftag_frame_changed(frame, 0);
    FTAGENTRY *e = ftag_find(name);
    if (!e)
        return;
    if (CAPDEF *c = capdef_of(frame)) {
        // Only the low four bits of the flags go into placement: 0x13 gives 3.
        e->placement = (uint16_t)(c->flags & 0x0F);
        if (const uint8_t *l = far_host(c->label_def, CAPTION_LABEL_BYTES))
            memcpy(e->label, l, sizeof e->label);
        ftag_sync_caption(frame, name, 1);
    }
    // Looked up again rather than trusting the earlier pointer across the caption calls above.
    e = ftag_find(name);
    bool has = e && reinterpret_cast<const FRAMEATTR *>(e->attr)->caption_def != 0;
    // The other frames gain or lose captions according to the tag's caption_def; numbering runs
    // once at the end, when the set of captions is settled.
    for (NEARPTR g : frames_tagged(name, frame)) {
        if (has)
            ftag_make_captions(g, name);
        else if (frame_host(g)->flags & FF_HAS_CAPTION)
            ftag_remove_caption(g);
    }
    caption_number();
}

// Undo Changes: the frames are given their tag's attributes, size and
// caption set-up again.
void give_back(NEARPTR frame) {
    // The frame asked about comes first and is skipped when the selection repeats it, so it is
    // applied once. A frame without a tag, or with one not in the list, stays as it is.
    std::vector<NEARPTR> frames{frame};
    for (NEARPTR e = g_model.sel_frames; e && frames.size() < kGuard;) {
        SELENTRY *s = (SELENTRY *)near_host(e, sizeof(SELENTRY));
        if (!s)
            break;
        if (s->frame != frame)
            frames.push_back(s->frame);
        e = s->next;
    }
    for (NEARPTR f : frames) {
        char own[FTAG_NAME_MAX + 1];
        tag_of(f, own);
        if (own[0] && ftag_find(own))
            ftag_apply(f, own);
    }
    caption_number();
}

void show_list_record(int16_t op, const char *text) {
    LMWLAYOUT r{};
    r.item = op;
    r.operation = LMW_FRAME_TAG_LIST;
    r.index = -1;
    r.text = text ? text : "";
    lmw_layout_item(&r);
}

int ask_from_model(NEARPTR frame, int mode) {
    return ftag_changed_ask(frame, (int16_t)mode);
}

} // namespace

extern "C" {

void ftag_mem_alert(int loading) {
    g_ftags.error = 1;
    alert(loading ? MSG_FTAG_LOAD_MEMORY : MSG_FTAG_MEMORY);
}

void ftag_dialogs_install(void) {
    // A lambda is needed because the default for alert's second parameter does not apply through a
    // function pointer that takes only the id.
    g_ftags.alert = [](int id) { alert(id); };
    g_ftags.ask = ask_from_model;
}

// The pointer leads into g_dlg, so the text is emptied when Add is next opened; a caller that
// needs the name longer has to copy it.
const char *ftag_added_name(void) {
    return g_dlg.added;
}

// The tag is made even for a frame that cannot carry one; only applying it depends on ordinary.
// Returns 1 once the tag is in the list, 0 after a cancel or without a frame.
int16_t ftag_add_dialog(NEARPTR frame) {
    if (!frame_host(frame))
        return 0;
    g_dlg.frame = frame;
    g_dlg.added[0] = 0;
    g_dlg.from_frame_first = 0;
    if (run(nullptr, "WADDTAG", WADDFRTAGDLG, FTAG_ADD_HELP) != 1)
        return 0;
    if (ordinary(frame))
        ftag_apply(frame, g_dlg.added);
    ftag_show_list();
    ftag_show_frame_tag(frame);
    return 1;
}

// The list can be edited without a valid frame; one is needed only to show its tag afterwards.
// saved_free here catches a copy left over when the dialog ended by neither OK nor Cancel.
int16_t ftag_update_dialog(NEARPTR frame) {
    g_dlg.frame = frame;
    g_dlg.chosen[0] = 0;
    int answer = run(nullptr, "WUPDTFRTAG", WUPDTFRTAGDLG, FTAG_LIST_HELP);
    saved_free();
    ftag_show_list();
    if (answer == 1 && frame_host(frame))
        ftag_show_frame_tag(frame);
    return answer == 1 ? 1 : 0;
}

// Settles what a change to a tagged frame means for its tag. No tag, or one not in the list, needs
// no question. If no other frame has the tag, the change is taken into it without asking, unless
// mode is exactly FTAG_ASK_UNTAG. A dialog that is closed or cannot be shown, and a new tag that
// is not completed, end in FTAG_ANSWER_UNDO.
int16_t ftag_changed_ask(NEARPTR frame, int16_t mode) {
    FRAMEREC *f = frame_host(frame);
    if (f && (mode & FTAG_ASK_CAPTIONS) && (f->kind & FK_KIND_MASK) == FK_CAPTION && frame_host(f->prev))
        frame = f->prev; // the caption's owner carries the tag
    char name[FTAG_NAME_MAX + 1];
    tag_of(frame, name);
    if (!name[0] || !ftag_find(name))
        return FTAG_ANSWER_NONE;
    if (frames_tagged(name, frame).empty() && mode != FTAG_ASK_UNTAG) {
        take_change(frame, name);
        return FTAG_ANSWER_GLOBAL;
    }
    g_dlg.ask_mode = mode;
    copy_name(g_dlg.ask_tag, name);
    int answer = run(nullptr, "WTAGCHNG", WAPPLYFRAMETAGCHANGES, FTAG_ADD_HELP);
    df_chapter_changed = 1;
    switch (answer) {
    case FTC_GLOBAL:
        take_change(frame, name);
        return FTAG_ANSWER_GLOBAL;
    case FTC_UNTAG:
        if (FRAMEATTR *a = frame_attr(frame))
            memset(a->tag_name, 0, sizeof a->tag_name);
        ftag_show_frame_tag(frame);
        return FTAG_ANSWER_UNTAG;
    case FTC_NEW_TAG: {
        // The new tag is made from the frame as it is now.
        g_dlg.frame = frame;
        g_dlg.added[0] = 0;
        g_dlg.from_frame_first = 1;
        int added = run(nullptr, "WADDTAG", WADDFRTAGDLG, FTAG_ADD_HELP);
        // Reset right away, or an Add opened later from Update Frame Tag List would preselect the
        // selected frame even when that has a tag.
        g_dlg.from_frame_first = 0;
        if (added == 1) {
            if (FRAMEATTR *a = frame_attr(frame)) {
                // Cleared first, so no bytes of a longer old name remain behind the new one.
                memset(a->tag_name, 0, sizeof a->tag_name);
                copy_name(a->tag_name, g_dlg.added);
            }
            ftag_show_list();
            ftag_show_frame_tag(frame);
            return FTAG_ANSWER_NEW_TAG;
        }
        break;
    }
    default:
        break;
    }
    // Undo Changes, or the dialog closed.
    if (!(mode & FTAG_ASK_UNDO))
        give_back(frame);
    return FTAG_ANSWER_UNDO;
}

// An untagged frame shows the number text alone; with the tag Photo and the text 12 the field
// reads "Photo" 12.
void ftag_name_field(HWND dialog, int field, NEARPTR frame, const char *number_text) {
    char name[FTAG_NAME_MAX + 1];
    tag_of(frame, name);
    char text[96];
    if (name[0])
        snprintf(text, sizeof text, "\"%s\" %s", name, number_text ? number_text : "");
    else
        snprintf(text, sizeof text, "%s", number_text ? number_text : "");
    SetDlgItemText(dialog, field, text);
}

void ftag_show_list(void) {
    show_list_record(LMW_FTAGS_EMPTY, "");
    // The list keeps the system entries first.
    for (uint16_t i = 0; i < g_ftags.count; i++)
        show_list_record(LMW_FTAGS_ADD, g_ftags.entries[i].name);
}

void ftag_show_frame_tag(NEARPTR frame) {
    char name[FTAG_NAME_MAX + 1];
    tag_of(frame, name);
    show_list_record(LMW_FTAGS_SELECT, name[0] ? name : FTAG_NO_TAG);
}

// The row is turned into a name and looked up in g_ftags, so a row whose tag is gone changes
// nothing. The selected frames get the tag, or the current frame when none is selected. The result
// is 1 as soon as one frame took it.
int16_t ftag_list_choice(int16_t row) {
    if (ed_mode != EDITMODE_GRAPHIC) {
        MessageBeep(0);
        return 0;
    }
    char name[FTAG_NAME_MAX + 1];
    copy_name(name, lmw_frame_tag_name(row));
    if (!name[0] || !ftag_find(name))
        return 0;
    std::vector<NEARPTR> frames;
    for (NEARPTR e = g_model.sel_frames; e && frames.size() < kGuard;) {
        SELENTRY *s = (SELENTRY *)near_host(e, sizeof(SELENTRY));
        if (!s)
            break;
        frames.push_back(s->frame);
        e = s->next;
    }
    if (frames.empty() && frame_current())
        frames.push_back(frame_current());
    // Saved before any tag is applied, since applying overwrites what an undo has to bring back.
    // When no frame took the tag, undo_code is reset below, as there is nothing to undo.
    undo_frame_tags_save(frames.data(), static_cast<int>(frames.size()));
    int16_t applied = 0;
    for (NEARPTR f : frames)
        if (ftag_apply(f, name)) {
            applied = 1;
            ftag_show_frame_tag(f);
        }
    if (applied)
        df_chapter_changed = 1;
    else
        undo_code = 0;
    return applied;
}

int ftag_true(void) {
    return 1;
}

LRESULT WADDFRTAGDLG(HWND d, UINT message, WPARAM word, LPARAM lparam) {
    switch (message) {
    case WM_INITDIALOG:
        lmw_dialog_setup(d);
        add_init(d);
        // 0 tells Windows to leave the focus where add_init put it; 1 would move it to the default
        // control.
        return 0;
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

LRESULT WRENFRTAGDLG(HWND d, UINT message, WPARAM word, LPARAM lparam) {
    switch (message) {
    case WM_INITDIALOG:
        lmw_dialog_setup(d);
        rename_init(d);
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

LRESULT WDELFRTAGDLG(HWND d, UINT message, WPARAM word, LPARAM lparam) {
    switch (message) {
    case WM_INITDIALOG:
        lmw_dialog_setup(d);
        delete_init(d);
        // delete_init sets no focus, so 1 lets Windows place it.
        return 1;
    case WM_CTLCOLOR:
        return BevelCtlColor(d, word, lparam, 1);
    case WM_COMMAND:
        if (LOWORD(word) == 255 && HIWORD(lparam) == CBN_SELCHANGE)
            delete_fill_targets(d);
        else if (LOWORD(word) == IDOK)
            delete_ok(d);
        else if (LOWORD(word) == IDCANCEL)
            EndDialog(d, 0);
        return 1;
    default:
        return 0;
    }
}

LRESULT WUPDTFRTAGDLG(HWND d, UINT message, WPARAM word, LPARAM lparam) {
    switch (message) {
    case WM_INITDIALOG:
        lmw_dialog_setup(d);
        update_init(d);
        return 1;
    case WM_CTLCOLOR:
        return BevelCtlColor(d, word, lparam, 1);
    case WM_COMMAND:
        update_command(d, LOWORD(word));
        return 1;
    default:
        return 0;
    }
}

LRESULT WAPPLYFRAMETAGCHANGES(HWND d, UINT message, WPARAM word, LPARAM lparam) {
    switch (message) {
    case WM_INITDIALOG:
        lmw_dialog_setup(d);
        changes_init(d);
        return 1;
    case WM_CTLCOLOR:
        return BevelCtlColor(d, word, lparam, 1);
    case WM_COMMAND:
        switch (LOWORD(word)) {
        case FTC_GLOBAL:
        case FTC_UNTAG:
        case FTC_NEW_TAG:
        case FTC_UNDO:
            // The button's id is itself the answer that ftag_changed_ask switches on.
            EndDialog(d, LOWORD(word));
            break;
        case IDCANCEL:
            EndDialog(d, FTC_UNDO);
            break;
        default:
            break;
        }
        return 1;
    default:
        return 0;
    }
}

} // extern "C"
