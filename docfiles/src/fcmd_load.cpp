// Load Text/Picture (WTEXTPIC) and File Type/Rename (WFTRENAME): the
// dialogs that bring files into a chapter, the command core that loads the
// chosen files and places them, and the file-name check.
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <strings.h>

#include "docfiles/chpdoc.h"
#include "docfiles/dfhost.h"
#include "docfiles/fcmd.h"
#include "docfiles/fltreg.h"
#include "docfiles/paths.h"
#include "docfiles/plugabi.h"
#include "dos/dos.h"
#include "lmwinlib/callbacks.h"
#include "lmwinlib/charset.h"
#include "lmwinlib/filecmd.h"
#include "model/chpfile.h"
#include "model/frame.h"
#include "model/mdlstate.h"
#include "model/page.h"
#include "model/textblock.h"
#include "win/windows.h"

extern "C" {
// Head of the text chain that serves as the clipboard when the host supplies no clipboard hooks.
// The default_clip functions below read, replace and free it; 0 stands for an empty clipboard.
MEMHANDLE fcmd_clip_chain;
}

namespace {

// Controls of WTEXTPIC.
enum {
    // The three type buttons are consecutive and in the order of the LOAD_ values, because the
    // dialog gets the type by subtraction and CheckRadioButton works on the whole id range.
    IDC_TYPE_TEXT = 260,
    IDC_TYPE_LINEART = 261,
    IDC_TYPE_IMAGE = 262,
    IDC_FORMATS = 271,
    IDC_SEVERAL = 280,
    IDC_DEST_GROUP = 290,
    IDC_DEST_LIST = 291,
    IDC_DEST_CLIP = 292,
    IDC_DEST_CURSOR = 293,
    IDC_LABEL_GEM = 300, // the built-in rows: 300, 301 line art; 302, 303 images
};
// Controls of WFTRENAME.
enum { IDC_OLD_NAME = 101, IDC_NEW_NAME = 103, IDC_TEXT_FORMAT = 105 };

// These values index the tables below, are compared with the kind of a filter record and go out as
// the file kind, so their order can't change alone.
enum { LOAD_TEXT = 0, LOAD_LINEART = 1, LOAD_IMAGE = 2 };
enum { WTEXTPIC_HELP = 2031 };
// Most filters listed for a type; the two built-in rows of line art and images come on top of
// this.
const int k_capacity[3] = {FLT_MAX_TEXT, FLT_MAX_LINEART, FLT_MAX_IMAGE};
// The built-in rows of line art and images: format and pattern.
const int k_builtin_format[3][2] = {{-1, -1}, {0, 9}, {0, 6}};
// The text entries are blank because fill_formats adds built-in rows for line art and images only.
const char *const k_builtin_pattern[3][2] = {{"", ""}, {"*.GEM", "*.WMF"}, {"*.IMG", "*.DCS"}};
const char *const k_default_mask[3] = {"*.TXT", "*.GEM", "*.IMG"};

// One line of the format list. The list box index is used directly as the index into the row
// array, so the list must keep the order in which lines were added.
struct Row {
    int format;
    // Points into the filter registry, not to a copy, so the record must stay in place while the
    // row is used.
    const FLTREC *filter; // null for a built-in row
    char pattern[6];
};

// What the dialog remembers between uses.
struct LoadState {
    int type = LOAD_TEXT;
    // Kept for each type as a format number rather than a row, so the choice can be found again
    // after the list is rebuilt with other rows.
    int last_format[3] = {0, 0, 0};
    int rows = 0;
    Row row[FLT_MAX_TEXT];
    // Index into row, or -1 when the present run of the dialog has taken no row yet.
    int chosen_row = -1;
};
// Shared by the dialog procedure and fcmd_load_dialog, which reads the rows after the dialog has
// closed. Type and last formats carry over to the next use.
LoadState g_load;

// Rebuilds the format list and the row array together for the current type: built-in rows first,
// then registered filters of that kind in registry order. Must run after a change of type, since
// the rows would otherwise describe the former one.
void fill_formats(HWND dialog) {
    LoadState &s = g_load;
    bool text = s.type == LOAD_TEXT;
    // A destination can be chosen for text alone; pictures go to the chapter's file list or the
    // frame.
    for (int id : {IDC_DEST_GROUP, IDC_DEST_LIST, IDC_DEST_CLIP, IDC_DEST_CURSOR})
        ShowWindow(GetDlgItem(dialog, id), text ? SW_SHOW : SW_HIDE);
    SendDlgItemMessage(dialog, IDC_FORMATS, LB_RESETCONTENT, 0, 0);
    s.rows = 0;
    if (!text) {
        for (int k = 0; k < 2; k++) {
            char label[64];
            // The label comes from a hidden control of the dialog, so its wording stays in the
            // resource. For images (type 2) and k = 1 the id is 300 + 2 * 1 + 1 = 303.
            GetDlgItemText(dialog, IDC_LABEL_GEM + 2 * (s.type - 1) + k, label, sizeof label);
            SendDlgItemMessage(dialog, IDC_FORMATS, LB_ADDSTRING, 0, (LPARAM)label);
            Row &r = s.row[s.rows++];
            r.format = k_builtin_format[s.type][k];
            r.filter = nullptr;
            snprintf(r.pattern, sizeof r.pattern, "%s", k_builtin_pattern[s.type][k]);
        }
    }
    // The rows counter already includes the built-in rows, hence the extra 2. The second limit
    // keeps the total within the row array.
    int cap = k_capacity[s.type] + (text ? 0 : 2);
    if (cap > FLT_MAX_TEXT)
        cap = FLT_MAX_TEXT;
    for (const FLTREC *f = flt_first(); f && s.rows < cap; f = flt_next(f)) {
        if (f->kind != s.type)
            continue;
        // The name field has a fixed width and may fill it without a terminator, so the copy is
        // one byte longer and is closed by hand.
        char name[sizeof f->type_name + 1];
        memcpy(name, f->type_name, sizeof f->type_name);
        name[sizeof f->type_name] = 0;
        SendDlgItemMessage(dialog, IDC_FORMATS, LB_ADDSTRING, 0, (LPARAM)name);
        Row &r = s.row[s.rows++];
        r.format = f->format;
        r.filter = f;
        // A pattern keeps at most five characters, as in "*.TXT"; the sixth byte is forced to
        // zero.
        memcpy(r.pattern, f->pattern, sizeof r.pattern);
        r.pattern[sizeof r.pattern - 1] = 0;
    }
    // Selects the row with the format last used for this type. With last format 6 among images
    // this is built-in row 1. If the format is no longer listed, row 0 is taken; if two rows share
    // it, the first wins.
    int pick = 0;
    for (int i = 0; i < s.rows; i++)
        if (s.row[i].format == s.last_format[s.type]) {
            pick = i;
            break;
        }
    if (s.rows)
        SendDlgItemMessage(dialog, IDC_FORMATS, LB_SETCURSEL, (WPARAM)pick, 0);
}

// Copies the list selection into g_load. With no selection LB_GETCURSEL gives a negative value,
// and the earlier choice is left alone.
void take_format(HWND dialog) {
    LoadState &s = g_load;
    int row = (int)SendDlgItemMessage(dialog, IDC_FORMATS, LB_GETCURSEL, 0, 0);
    if (row < 0 || row >= s.rows)
        return;
    s.last_format[s.type] = s.row[row].format;
    s.chosen_row = row;
}

// Returns TRUE for the messages it handles. OK leaves its results in g_load and fcmd_load_flags
// and ends with 1; Cancel ends with 0, which makes fcmd_load_dialog give up.
LRESULT wtextpic_proc(HWND dialog, UINT msg, WPARAM wp, LPARAM) {
    LoadState &s = g_load;
    switch (msg) {
    case WM_INITDIALOG:
        // These controls only carry label text for fill_formats and are not meant to be seen.
        for (int id = IDC_LABEL_GEM; id <= IDC_LABEL_GEM + 3; id++)
            ShowWindow(GetDlgItem(dialog, id), SW_HIDE);
        // Placing at the cursor needs a text type and a host that reports a cursor in text. A host
        // without the hook counts as having none.
        EnableWindow(GetDlgItem(dialog, IDC_DEST_CURSOR),
                     s.type == LOAD_TEXT && fcmd_host.cursor_in_text && fcmd_host.cursor_in_text());
        // The destination starts at the list on every use, unlike the type, which is remembered.
        CheckRadioButton(dialog, IDC_DEST_LIST, IDC_DEST_CURSOR, IDC_DEST_LIST);
        CheckRadioButton(dialog, IDC_TYPE_TEXT, IDC_TYPE_IMAGE, IDC_TYPE_TEXT + s.type);
        CheckDlgButton(dialog, IDC_SEVERAL, 0);
        fill_formats(dialog);
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wp)) {
        case IDC_TYPE_TEXT:
        case IDC_TYPE_LINEART:
        case IDC_TYPE_IMAGE:
            // The button id gives the type: 262 - 260 = 2, LOAD_IMAGE.
            s.type = LOWORD(wp) - IDC_TYPE_TEXT;
            CheckRadioButton(dialog, IDC_TYPE_TEXT, IDC_TYPE_IMAGE, LOWORD(wp));
            EnableWindow(GetDlgItem(dialog, IDC_DEST_CURSOR),
                         s.type == LOAD_TEXT && fcmd_host.cursor_in_text && fcmd_host.cursor_in_text());
            fill_formats(dialog);
            return TRUE;
        case IDC_FORMATS:
            if (HIWORD(wp) == LBN_SELCHANGE)
                take_format(dialog);
            return TRUE;
        case IDOK: {
            if (IsDlgButtonChecked(dialog, IDC_SEVERAL))
                fcmd_load_flags |= FCMD_DEST_SEVERAL;
            // Setting the selection from code sends no LBN_SELCHANGE, so a preselected row the
            // user simply accepts has not been taken yet. Without this call chosen_row would still
            // be -1.
            take_format(dialog);
            int row = s.chosen_row;
            // Built-in rows have a null filter, so the pointer is tested before its name is read.
            lmw_set_filter_type(row >= 0 && row < s.rows && s.row[row].filter ? s.row[row].filter->type_name
                                                                              : "");
            // A hidden radio button keeps its check mark. Without the test on the type, a
            // clipboard choice made for text would still apply after switching to images.
            if (s.type == LOAD_TEXT) {
                if (IsDlgButtonChecked(dialog, IDC_DEST_CLIP))
                    fcmd_load_flags |= FCMD_DEST_CLIPBOARD;
                // Text for the cursor travels by way of the clipboard, so this choice sets both
                // flags.
                if (IsDlgButtonChecked(dialog, IDC_DEST_CURSOR))
                    fcmd_load_flags |= FCMD_DEST_CLIPBOARD | FCMD_DEST_CURSOR;
            }
            EndDialog(dialog, 1);
            return TRUE;
        }
        case IDCANCEL:
            EndDialog(dialog, 0);
            return TRUE;
        }
        break;
    }
    return FALSE;
}

// A DOS path from a descriptor's 64-byte field.
void entry_path(const CHPFILEDESC *d, char *out) {
    // A path may fill the whole field without a terminator; out therefore needs room for one byte
    // more than the field.
    memcpy(out, d->path, sizeof d->path);
    out[sizeof d->path] = 0;
}

// Follows the next links to the last block and gives 0 for an empty chain. The guard ends the walk
// after 60000 steps should the links form a ring.
MEMHANDLE chain_last(MEMHANDLE h) {
    for (int guard = 0; h && mem_h_next(h) && guard < 60000; guard++)
        h = mem_h_next(h);
    return h;
}

// A block of one empty paragraph under the tag of `like`.
MEMHANDLE empty_paragraph(MEMHANDLE like) {
    MEMHANDLE h = mem_h_alloc(mem_h_type(like), 1);
    if (!h)
        return 0;
    uint8_t *p = mem_lock(h, 1);
    if (p)
        p[0] = 25;
    mem_lock(h, 0);
    return h;
}

// The loaded text joins the clipboard's text; the chain starts and ends
// with an empty paragraph where an indexed block stands there.
MEMHANDLE clip_join(MEMHANDLE clip, MEMHANDLE text) {
    // Either side may be 0, and two zeros give 0. Joining A-B with C links B and C both ways and
    // returns A; if A is indexed the result is E-A-B-C, with E a new empty paragraph. The head can
    // thus change, so the caller must store the returned handle.
    MEMHANDLE first = clip ? clip : text;
    if (clip && text) {
        MEMHANDLE last = chain_last(clip);
        mem_h_set_next(last, text);
        mem_h_set_prev(text, last);
    }
    if (!first)
        return 0;
    if (mem_h_flags(first) & TB_INDEXED) {
        // If no block can be had, the chain is returned without the extra paragraph rather than
        // given up.
        if (MEMHANDLE e = empty_paragraph(first)) {
            mem_h_set_next(e, first);
            mem_h_set_prev(first, e);
            first = e;
        }
    }
    MEMHANDLE last = chain_last(first);
    // Tested after the join, so this looks at the end of the combined chain. In a chain of one
    // indexed block, that same block gets a paragraph on both sides.
    if (mem_h_flags(last) & TB_INDEXED) {
        if (MEMHANDLE e = empty_paragraph(last)) {
            mem_h_set_next(last, e);
            mem_h_set_prev(e, last);
        }
    }
    return first;
}

MEMHANDLE default_clip_text(void) {
    return fcmd_clip_chain;
}
// Replaces the head without freeing the former chain, because clip_join has already linked that
// chain into the new one.
void default_clip_set(MEMHANDLE chain) {
    fcmd_clip_chain = chain;
}
// Frees the blocks, then clears the head so that a later join can't link to freed handles.
void default_clip_empty(void) {
    if (fcmd_clip_chain)
        txt_free_chain(fcmd_clip_chain);
    fcmd_clip_chain = 0;
}

// ---- File Type/Rename ----

struct RenameState {
    NEARPTR frame;
    NEARPTR entry;
    char old_name[DOS_MAXPATH];
    int format_rows;
    // Format numbers in the order of the combo box lines; the selected index is looked up here.
    int formats[FLT_MAX_TEXT];
    // The outcome the callers return. They ignore the result of DialogBox, so a successful OK has
    // to set this.
    int changed;
    // New-file mode: the frame gets a text file of its own, first proposed
    // under this name in this format.
    int new_file;
    char proposed[DOS_MAXPATH];
    int format;
};
RenameState g_rename;

// Without an alert hook the default counts as the answer. The question about an existing file
// passes 2 and so ends as a refusal, while plain notices pass 1.
int ask(int n, const char *arg, int def) {
    return df_host.alert_msg ? df_host.alert_msg(n, arg, def) : def;
}

// Uses built-in English wording when the string resource can't be loaded; a title that can't be
// loaded is left blank.
void bad_name_box(HWND dialog) {
    char text[256];
    if (LoadString(GetModuleHandle(nullptr), STR_BAD_FILE_NAME, text, sizeof text) <= 0)
        snprintf(text, sizeof text, "The file name is not valid.");
    char title[64];
    if (LoadString(GetModuleHandle(nullptr), STR_LM_ALERT, title, sizeof title) <= 0)
        title[0] = 0;
    MessageBox(dialog, text, title, MB_OK | MB_ICONEXCLAMATION);
}

// OK in rename mode: 1 when the dialog may end.
int rename_ok(HWND dialog) {
    RenameState &s = g_rename;
    // The new name: at most 64 characters, whatever the field holds.
    char name[65];
    GetDlgItemText(dialog, IDC_NEW_NAME, name, sizeof name);
    name[sizeof name - 1] = 0;
    int row = (int)SendDlgItemMessage(dialog, IDC_TEXT_FORMAT, CB_GETCURSEL, 0, 0);
    df_host.from_oem(name, (int)sizeof name);
    CHPFILE *e = chp_file_host(s.entry);
    CHPFILEDESC *d = chp_file_desc(s.entry);
    // With no entry there is nothing to rename. The result 1 closes the dialog, while changed
    // stays 0.
    if (!e || !d) {
        ask(MSG_FILE_NOT_IN_CHAPTER, s.old_name, 1);
        return 1;
    }
    char target[DOS_MAXPATH];
    memcpy(target, s.old_name, sizeof target);
    target[sizeof target - 1] = 0;
    // A name that differs at most in case skips the path checks and file creation, so OK can be
    // used to change the format alone.
    if (strcasecmp(name, s.old_name) != 0) {
        lmw_normal_name(name);
        if (!file_name_valid(name, 0)) {
            bad_name_box(dialog);
            return 0;
        }
        char full[DOS_MAXPATH];
        // The full path must leave room for its terminator in the descriptor: a 64-byte field
        // takes at most 63 characters here.
        if (dos_full_path(name, full, sizeof full) != DOSERR_NONE || strlen(full) >= sizeof d->path) {
            bad_name_box(dialog);
            return 0;
        }
        uint8_t attributes;
        // An existing file is taken over after answer 1; other answers keep the dialog open for a
        // different name.
        if (dos_get_attributes(full, &attributes) == DOSERR_NONE) {
            if (ask(MSG_FILE_EXISTS, full, 2) != 1)
                return 0;
        } else {
            int h = 0;
            // The new file is created empty and closed at once, so that the entry refers to a file
            // that exists. If it can't be created, the entry is still unchanged.
            if (dos_create(full, 0, &h) != DOSERR_NONE) {
                ask(MSG_FILE_NOT_FOUND, full, 1);
                return 0;
            }
            dos_close(h);
        }
        snprintf(target, sizeof target, "%s", full);
    }
    // Clearing the field first removes the tail of a longer old path and supplies the terminator,
    // which the copy leaves out.
    memset(d->path, 0, sizeof d->path);
    memcpy(d->path, target, strlen(target));
    int h = 0;
    // The descriptor takes the date and time of the file it now names. If the file can't be
    // opened, the former values stay.
    if (dos_open(target, DOS_OPEN_READ | DOS_SHARE_DENY_NONE, &h) == DOSERR_NONE) {
        dos_get_file_time(h, &d->dos_date, &d->dos_time);
        dos_close(h);
    }
    // The bounds also cover a combo box without a selection, which reports a negative index; the
    // format is then kept.
    if (row >= 0 && row < s.format_rows)
        e->format = (uint8_t)s.formats[row];
    e->flags |= 0x0001;
    df_chapter_changed = 1;
    s.changed = 1;
    return 1;
}

// OK in new-file mode: the frame's new text file from the name and format
// of the dialog. The dialog ends whatever the answer.
void new_file_ok(HWND dialog) {
    RenameState &s = g_rename;
    char name[65];
    GetDlgItemText(dialog, IDC_NEW_NAME, name, sizeof name);
    name[sizeof name - 1] = 0;
    df_host.from_oem(name, (int)strlen(name));
    int row = (int)SendDlgItemMessage(dialog, IDC_TEXT_FORMAT, CB_GETCURSEL, 0, 0);
    // Without a valid selection the format proposed by chp_file_retype is used.
    int format = row >= 0 && row < s.format_rows ? s.formats[row] : s.format;
    // A refused overwrite or a failed creation leaves changed at 0, and that is how the caller
    // learns of it.
    if (chp_file_new_for_frame(s.frame, name, format))
        s.changed = 1;
}

// Serves both modes, told apart by new_file. The setup reads g_rename, so the caller must fill it
// before it opens the dialog.
LRESULT wftrename_proc(HWND dialog, UINT msg, WPARAM wp, LPARAM) {
    RenameState &s = g_rename;
    switch (msg) {
    case WM_INITDIALOG: {
        char shown[DOS_MAXPATH];
        // Both sources are arrays of the same size as shown, so a whole-array copy fits either.
        memcpy(shown, s.new_file ? s.proposed : s.old_name, sizeof shown);
        shown[sizeof shown - 1] = 0;
        df_host.to_oem(shown, (int)sizeof shown);
        SetDlgItemText(dialog, IDC_OLD_NAME, s.new_file ? "" : shown);
        SetDlgItemText(dialog, IDC_NEW_NAME, shown);
        // Agrees with the 65-byte buffers that receive the name on OK: 64 characters and a
        // terminator.
        SendDlgItemMessage(dialog, IDC_NEW_NAME, EM_LIMITTEXT, 64, 0);
        CHPFILE *e = chp_file_host(s.entry);
        s.format_rows = 0;
        int pick = 0;
        for (const FLTREC *f = flt_first(); f && s.format_rows < FLT_MAX_TEXT; f = flt_next(f)) {
            if (f->kind != FLT_KIND_TEXT)
                continue;
            char name[sizeof f->type_name + 1];
            memcpy(name, f->type_name, sizeof f->type_name);
            name[sizeof f->type_name] = 0;
            SendDlgItemMessage(dialog, IDC_TEXT_FORMAT, CB_ADDSTRING, 0, (LPARAM)name);
            if ((e && !s.new_file && f->format == e->format) || (s.new_file && f->format == s.format))
                pick = s.format_rows;
            s.formats[s.format_rows++] = f->format;
        }
        SendDlgItemMessage(dialog, IDC_TEXT_FORMAT, CB_SETCURSEL, (WPARAM)pick, 0);
        return TRUE;
    }
    case WM_COMMAND:
        if (LOWORD(wp) == IDOK) {
            // A new file gets one attempt. In rename mode a result of 0 leaves the dialog open so
            // that the name can be corrected.
            if (s.new_file) {
                new_file_ok(dialog);
                EndDialog(dialog, 1);
            } else if (rename_ok(dialog)) {
                EndDialog(dialog, 1);
            }
            return TRUE;
        }
        if (LOWORD(wp) == IDCANCEL) {
            EndDialog(dialog, 0);
            return TRUE;
        }
        break;
    }
    return FALSE;
}

} // namespace

extern "C" {

// Returns 1 with all four outputs set, or 0 on cancel with none of them touched. The mask buffer
// must hold 16 bytes and dir_mask DOS_MAXPATH.
int fcmd_load_dialog(int *kind, int *format, char *mask, char *dir_mask) {
    // The dialog only adds flags, so choices from the last use must be cleared first.
    fcmd_load_flags &= ~(FCMD_DEST_SEVERAL | FCMD_DEST_CLIPBOARD | FCMD_DEST_CURSOR);
    g_load.chosen_row = -1;
    // The dialog's help context is in force while it runs.
    int16_t help = lmw_help(nullptr, 0, WTEXTPIC_HELP);
    int r = DialogBox(GetModuleHandle(nullptr), "WTEXTPIC", GetActiveWindow(), wtextpic_proc);
    lmw_help(nullptr, 0, help);
    if (r != 1)
        return 0;
    LoadState &s = g_load;
    // Falls back to the first row if none was taken. With an empty list the format comes from
    // last_format instead.
    int row = s.chosen_row >= 0 && s.chosen_row < s.rows ? s.chosen_row : 0;
    *format = s.rows ? s.row[row].format : s.last_format[s.type];
    *kind = s.type;
    // A DCS image file is an entry of its own kind.
    if (s.type == LOAD_IMAGE && *format == 6)
        *kind = CHPK_DCS;
    // The mask follows the chosen row, whereas dir_mask below is built from the type's default
    // mask.
    snprintf(mask, 16, "%s", s.rows && s.row[row].pattern[0] ? s.row[row].pattern : k_default_mask[s.type]);
    // The default mask has a dot already, so no extension is added: "C:\DOCS\" and "*.TXT" give
    // "C:\DOCS\*.TXT". A result that doesn't fit is replaced by the bare mask.
    if (!path_set_name(chp_documents_dir, k_default_mask[s.type], k_default_mask[s.type], dir_mask,
                       DOS_MAXPATH))
        snprintf(dir_mask, DOS_MAXPATH, "%s", k_default_mask[s.type]);
    return 1;
}

// Adds one file, or file after file when several are wanted, and sends each to the clipboard, the
// list or the frame. Returns 1 only if the cursor was chosen as destination and still stands in
// text; otherwise 0, which doesn't by itself mean failure.
int fcmd_place_file(NEARPTR frame, int kind, int format, const char *mask, const char *) {
    // The clipboard hooks belong together. A host that replaced only some of them would read one
    // chain and store or empty another.
    MEMHANDLE (*clip_text)(void) = fcmd_host.clip_text ? fcmd_host.clip_text : default_clip_text;
    void (*clip_set)(MEMHANDLE) = fcmd_host.clip_set_text ? fcmd_host.clip_set_text : default_clip_set;
    // In force during the whole loop. The loop is left by break or by its guard, so the line that
    // clears the flag is reached either way.
    fcmd_load_flags |= FCMD_DEST_LOADING;
    bool to_clip = (fcmd_load_flags & FCMD_DEST_CLIPBOARD) != 0;
    bool several = (fcmd_load_flags & FCMD_DEST_SEVERAL) != 0;
    // Emptied once before the loop, so that the texts of several files add up instead of replacing
    // one another.
    if (to_clip) {
        if (fcmd_host.clip_empty)
            fcmd_host.clip_empty();
        else
            default_clip_empty();
        if (fcmd_host.free_paste_buffer)
            fcmd_host.free_paste_buffer();
    }
    // Picking a file the chapter already has adds no entry, so the table's capacity alone would
    // not end the loop; the guard does.
    for (int guard = 0; guard < CHP_MAX_FILES + 1; guard++) {
        // chp_file_add may return an entry that was there before. An unchanged count, say 5 before
        // and 5 after, shows this.
        uint16_t count = chp_file_count;
        NEARPTR entry = chp_file_add((uint8_t)kind, (uint8_t)format, mask, nullptr);
        if (!entry)
            break;
        df_chapter_changed = 1;
        if (to_clip && chp_file_count == count) {
            // A file the chapter has already stays in it with its text.
            if (several)
                continue;
            break;
        }
        if (to_clip) {
            CHPFILEDESC *d = chp_file_desc(entry);
            // The text blocks move to the clipboard. The descriptor's link is cleared before the
            // entry is removed, so that the entry no longer refers to blocks the clipboard now
            // holds.
            MEMHANDLE text = d ? d->first_block : 0;
            if (d)
                d->first_block = 0;
            clip_set(clip_join(clip_text(), text));
            chp_file_remove(entry);
            if (several)
                continue;
            break;
        }
        // Several files just join the chapter's list; none is put into the frame.
        if (several)
            continue;
        FRAMEREC *f = frame_host(frame);
        // Only an empty frame takes the file. With any other frame the file stays in the list and
        // the frame keeps its content.
        if (f && (f->kind & FK_KIND_MASK) == FK_EMPTY) {
            int attached = 0, code = 0;
            chp_file_attach(1, entry, &attached, &code);
            if (attached && kind == CHPK_TEXT) {
                df_chapter_recompose = 1;
                if (fcmd_host.refresh)
                    fcmd_host.refresh();
            }
        }
        break;
    }
    fcmd_load_flags &= ~FCMD_DEST_LOADING;
    // The cursor is asked for again after loading, because the answer given when the dialog opened
    // may no longer hold.
    if ((fcmd_load_flags & FCMD_DEST_CURSOR) && fcmd_host.cursor_in_text && fcmd_host.cursor_in_text()) {
        if (fcmd_host.refresh)
            fcmd_host.refresh();
        return 1;
    }
    return 0;
}

// Checks characters only, neither length nor existence. Null and empty names fail, and wildcards
// other than 0 lets * and ? pass.
int file_name_valid(const char *name, int wildcards) {
    if (!name || !name[0])
        return 0;
    static const uint8_t bad[] = {34,  43,  44,  47,  59,  60,  61,  62,  91,  93,  124, 160, 164,
                                  166, 167, 168, 172, 177, 178, 181, 182, 183, 184, 188, 189};
    // Read as unsigned bytes: where char is signed, codes from 128 up would turn negative and fail
    // the test for control characters.
    for (const uint8_t *p = reinterpret_cast<const uint8_t *>(name); *p; p++) {
        uint8_t c = *p;
        if (c < 32)
            return 0;
        // An upper character must survive the way to the ANSI set and back, or the name would
        // change when converted.
        if (c >= 128 && lmw_cs_ansi_to_prog(lmw_cs_prog_to_ansi(c)) != c)
            return 0;
        if (memchr(bad, c, sizeof bad))
            return 0;
        if ((c == '*' || c == '?') && !wildcards)
            return 0;
    }
    return 1;
}

// Checks come first, then the file on disk, then the chapter entry, and the frame is altered last.
// A return of 0 therefore leaves the frame as it was.
int chp_file_new_for_frame(NEARPTR frame, const char *path, int format) {
    FRAMEREC *f = frame_host(frame);
    char full[DOS_MAXPATH];
    if (!f || !path || !path[0] || dos_full_path(path, full, sizeof full) != DOSERR_NONE ||
        strlen(full) >= sizeof(CHPFILEDESC::path))
        return 0;
    uint8_t attributes;
    if (dos_get_attributes(full, &attributes) == DOSERR_NONE) {
        if (ask(MSG_FILE_EXISTS, full, 2) != 1)
            return 0;
    } else {
        int h = 0;
        // Creation leaves an empty file; the text stays in memory under the new entry.
        if (dos_create(full, 0, &h) != DOSERR_NONE) {
            ask(MSG_FILE_NOT_FOUND, full, 1);
            return 0;
        }
        dos_close(h);
    }
    NEARPTR entry = chp_file_new(CHPK_TEXT, (uint8_t)format);
    CHPFILE *e = chp_file_host(entry);
    CHPFILEDESC *d = chp_file_desc(entry);
    if (!e || !d)
        return 0;
    memset(d->path, 0, sizeof d->path);
    memcpy(d->path, full, strlen(full));
    e->flags |= 0x0001;
    // The frame's own paragraphs become the file's text.
    d->first_block = f->text;
    d->flow_block = f->text;
    d->flow_offset = 0;
    // Replaces just the kind bits and keeps the other bits of the field.
    f->kind = (uint8_t)((f->kind & ~FK_KIND_MASK) | FK_TEXT);
    f->file_entry = entry;
    // Puts the selection at the start of the text, with both ends on the same spot, so it refers
    // to the frame's current chain.
    if (g_model.edit_mode == EDIT_TEXT && f->text) {
        g_model.text_sel = TEXTSEL{frame, f->text, 0, f->text, 0};
    }
    df_chapter_changed = 1;
    return 1;
}

// Gives a frame a text file of its own and returns 1 once it has one. Temporary frames are
// refused, as are frames that follow one with a caption, unless the frame is the current page's
// base frame.
int chp_file_retype(NEARPTR frame) {
    FRAMEREC *f = frame_host(frame);
    if (!f || (f->kind & FK_TEMPORARY))
        return 0;
    NEARPTR base = cur_page && page_host(cur_page) ? page_host(cur_page)->page_frame : 0;
    const FRAMEREC *owner = frame_host(f->prev);
    if (frame != base && owner && (owner->flags & FF_HAS_CAPTION))
        return 0;
    if (frame == base) {
        // A shared base frame: other pages whose base frame shows a text.
        bool others = false;
        unsigned guard = 0;
        for (NEARPTR p = page_list; p && guard < 4096; guard++) {
            const PAGEREC *pg = page_host(p);
            if (!pg)
                break;
            const FRAMEREC *b = frame_host(pg->page_frame);
            // Pages that share this very frame don't count, only those with a different base frame
            // that shows a file's text. The guard bounds the walk over the page list.
            if (pg->page_frame != frame && b && (b->kind & FK_KIND_MASK) == FK_TEXT && b->file_entry)
                others = true;
            p = pg->next;
        }
        if (others && ask(MSG_OTHER_BASE_TEXTS, nullptr, 1) != 1)
            return 0;
    }
    RenameState &s = g_rename;
    s = RenameState{};
    s.frame = frame;
    s.new_file = 1;
    // The first text format, and a name from the chapter's in the chapter's
    // folder (or the documents folder for an unnamed chapter).
    const char *pattern = "*.TXT";
    for (const FLTREC *r = flt_first(); r; r = flt_next(r)) {
        if (r->kind == FLT_KIND_TEXT) {
            s.format = r->format;
            pattern = r->pattern;
            break;
        }
    }
    const char *ext = strrchr(pattern, '.');
    std::string stem;
    if (chp_path[0]) {
        stem = chp_path;
        size_t slash = stem.find_last_of("\\:");
        // The dot is sought behind the last separator, so a dot in a folder name is left alone.
        // "C:\A.B\CHAP.CHP" has its last backslash at 6 and is cut at 11, which with "*.TXT" gives
        // "C:\A.B\CHAP.TXT".
        size_t dot = stem.find('.', slash == std::string::npos ? 0 : slash + 1);
        if (dot != std::string::npos)
            stem.erase(dot);
    } else {
        stem = std::string(chp_documents_dir) + "UNTITLED";
    }
    // An extension that itself holds a wildcard can't name a file, so ".TXT" replaces it.
    std::string proposed = stem + (ext && !strpbrk(ext, "*?") ? ext : ".TXT");
    size_t wild = proposed.find_first_of("*?");
    if (wild != std::string::npos)
        proposed.erase(wild);
    snprintf(s.proposed, sizeof s.proposed, "%s", proposed.c_str());
    // A named chapter first tries the proposed name without a dialog. The dialog follows if that
    // fails, for example because the user declined to take over an existing file.
    if (chp_path[0] && chp_file_new_for_frame(frame, s.proposed, s.format))
        return 1;
    DialogBox(GetModuleHandle(nullptr), "WFTRENAME", GetActiveWindow(), wftrename_proc);
    return s.changed;
}

// Sorts frames by kind: captions go to chp_file_retype, text frames get the rename dialog and
// others an alert. Returns 1 if something was changed.
int chp_cmd_file_type(NEARPTR frame) {
    FRAMEREC *f = frame_host(frame);
    if (!f)
        return 0;
    if ((f->kind & FK_KIND_MASK) == FK_CAPTION)
        return chp_file_retype(frame);
    if ((f->kind & FK_KIND_MASK) != FK_TEXT) {
        ask(MSG_NOT_TEXT_FRAME, nullptr, 1);
        return 0;
    }
    RenameState &s = g_rename;
    s = RenameState{};
    s.frame = frame;
    s.entry = f->file_entry;
    CHPFILEDESC *d = chp_file_desc(s.entry);
    // Tested before the dialog opens, since the old name shown there is read from this descriptor.
    if (!d) {
        ask(MSG_FILE_NOT_IN_CHAPTER, nullptr, 1);
        return 0;
    }
    entry_path(d, s.old_name);
    DialogBox(GetModuleHandle(nullptr), "WFTRENAME", GetActiveWindow(), wftrename_proc);
    return s.changed;
}

} // extern "C"
