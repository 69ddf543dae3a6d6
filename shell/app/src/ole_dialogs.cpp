// The Object Properties dialogs (LinkProp for a linked object, EmbProp for
// an embedded one) and Paste Special.
#include <cstring>
#include <string>

#include "app_internal.h"
#include "docfiles/fcmd.h"
#include "lmwin/hook.h"
#include "lmwin/ole.h"
#include "model/chpfile.h"
#include "ole_internal.h"
#include "win/windows.h"

namespace {

// Lets the user edit an object's properties on a copy of its record. ole_properties fills g_prop,
// the dialog procedure changes that copy and the library object, and the copy is written back when
// the dialog has closed; a clone made at the start lets Cancel undo an unlink, update or edit.
// Paste Special lists the clipboard's known formats, leaves the choice in g_paste and carries it
// out after closing. Both dialogs keep their state in globals, so each can run once at a time.
constexpr int16_t kHelpProperties = 2415;
constexpr int16_t kHelpPasteSpecial = 2410;

// These must match the dialog templates. The Edit and Play numbers also travel to ole_activate,
// which picks the verb by them.
enum {
    ID_OBJECT_TEXT = 312,
    ID_SOURCE = 313,
    ID_DOCUMENT = 314,
    ID_ITEM = 315,
    ID_UNLINK = 308,
    ID_UPDATE = 309,
    ID_EDIT = 310,
    ID_PLAY = 316
};

// The properties dialog's state: the record it edits (copied back at the
// end) and the clone that Cancel restores.
struct PROPSTATE {
    uint16_t record = 0;
    OLEREC rec{};
    LHOBJECT clone = 0;
    // The clone's kind and update option as they were when the dialog opened; Cancel puts them
    // back with it.
    uint16_t clone_kind = 0, clone_update = 0;
    // Changed means that Cancel has something to undo. The other two say that a restored link must
    // be connected again: the server had the object open at the unlink, or the link data was
    // replaced.
    bool changed = false, reconnect = false, link_changed = false;
    // The radio button chosen so far. It reaches the library and the record when apply_option
    // runs.
    uint16_t option = OLEU_AUTOMATIC;
    std::string cls, doc, item; // the link data
    int16_t activate = -1;      // the button whose verb runs after the dialog
};
PROPSTATE g_prop;

char *base_name(const char *path, char *out, size_t size) {
    ole_base_name(path, out, size);
    return out;
}

// Deletes an object once it is no longer busy.
void delete_when_free(LHOBJECT object) {
    if (!object)
        return;
    // Works on a bare object, as the dialog's copy may hold one that the stored record does not.
    // When the limit has passed, the delete is tried anyway.
    uint32_t start = win_clock_ms();
    while (g_ole.api.OleQueryReleaseStatus(object) == OLE_BUSY &&
           win_clock_ms() - start < ole_wait_limit_ms) {
        MSG m;
        if (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&m);
            DispatchMessage(&m);
        } else {
            win_clock_sleep(10);
            // The driven clock does not advance by itself; without this step the time limit would
            // never be reached.
            if (!win_clock_is_real())
                win_clock_advance(10);
        }
    }
    g_ole.api.OleDelete(object);
}

// Translates the record's update option, whose values double as radio button numbers, into the
// library's own. Anything but manual and on-save, button 307 included, becomes OLEUPDATE_ALWAYS.
int library_option(uint16_t option) {
    return option == OLEU_MANUAL    ? OLEUPDATE_ONCALL
           : option == OLEU_ON_SAVE ? OLEUPDATE_ONSAVE
                                    : OLEUPDATE_ALWAYS;
}

// An object without link options fails the first query and keeps its stored option. The library is
// told of a new option just when it differs from the present one.
void apply_option(void) {
    int now = 0;
    if (g_ole.api.OleGetLinkUpdateOptions(g_prop.rec.object, &now) != OLE_OK)
        return;
    int want = library_option(g_prop.option);
    if (now != want)
        g_ole.api.OleSetLinkUpdateOptions(g_prop.rec.object, want);
    g_prop.rec.update = g_prop.option;
}

// Clearing the handle makes a second call harmless; several ways out of the dialog pass through
// here.
void drop_clone(void) {
    if (g_prop.clone)
        g_ole.api.OleDelete(g_prop.clone);
    g_prop.clone = 0;
}

void redraw(void) {
    if (app_main_hwnd)
        InvalidateRect(app_main_hwnd, nullptr, FALSE);
}

// Sets the dialog's own flag for Cancel and the record's flag, which reaches the stored record
// with the copy at the end.
void set_changed(void) {
    g_prop.changed = true;
    g_prop.rec.changed = 1;
    ole_mark_changed();
    redraw();
}

// Answers false for a static object, on which the caller closes the dialog. The clone is made
// before the user can touch anything; if that fails, the clone stays 0 and Cancel merely closes
// the dialog.
bool open_dialog(HWND dlg) {
    g_prop.changed = g_prop.reconnect = g_prop.link_changed = false;
    g_prop.activate = -1;
    g_prop.option = g_prop.rec.update;
    char name[DOS_MAXPATH];
    base_name(g_prop.rec.name, name, sizeof name);
    if (g_ole.api.OleClone(g_prop.rec.object, ole_client_of(g_prop.record), g_ole.doc, name, &g_prop.clone) ==
        OLE_OK) {
        g_prop.clone_kind = g_prop.rec.kind;
        g_prop.clone_update = g_prop.rec.update;
    } else {
        g_prop.clone = 0;
    }
    if (g_prop.rec.kind == OLEK_EMBEDDED) {
        // Nothing can be undone for an embedded object yet; unlink turns the button on again.
        EnableWindow(GetDlgItem(dlg, IDCANCEL), FALSE);
        SetDlgItemText(dlg, ID_OBJECT_TEXT, g_prop.rec.name);
    } else if (g_prop.rec.kind == OLEK_LINKED) {
        HANDLE data = nullptr;
        if (g_ole.api.OleGetData(g_prop.rec.object, g_ole.fmt_objectlink, &data) == OLE_OK && data) {
            const auto *p = static_cast<const uint8_t *>(GlobalLock(data));
            // The size goes along so that the split can stay within the block.
            ole_split_link(p, GlobalSize(data), &g_prop.cls, &g_prop.doc, &g_prop.item);
            GlobalUnlock(data);
        }
        SetDlgItemText(dlg, ID_SOURCE, g_prop.cls.c_str());
        SetDlgItemText(dlg, ID_DOCUMENT, g_prop.doc.c_str());
        SetDlgItemText(dlg, ID_ITEM, g_prop.item.c_str());
    } else {
        drop_clone();
        return false;
    }
    CheckRadioButton(dlg, OLEU_MANUAL, 307, g_prop.option);
    return true;
}

// Turns the object into a static picture and disables the buttons that need a server. The old
// object is deleted only after the conversion made a new one, so a failure leaves the copy with a
// working object.
void unlink(HWND dlg) {
    if (g_prop.rec.kind == OLEK_EMBEDDED)
        EnableWindow(GetDlgItem(dlg, IDCANCEL), TRUE);
    else
        EnableWindow(GetDlgItem(dlg, ID_UPDATE), FALSE);
    EnableWindow(GetDlgItem(dlg, ID_EDIT), FALSE);
    EnableWindow(GetDlgItem(dlg, ID_PLAY), FALSE);
    EnableWindow(GetDlgItem(dlg, ID_UNLINK), FALSE);
    // The Unlink button had the focus and has just been disabled, so the focus moves to Cancel,
    // which is enabled by now in both dialogs.
    SetFocus(GetDlgItem(dlg, IDCANCEL));
    // Has to be asked before the conversion, as the object it asks about is deleted afterwards.
    if (g_ole.api.OleQueryOpen(g_prop.rec.object) == OLE_OK)
        g_prop.reconnect = true;
    char name[DOS_MAXPATH];
    LHOBJECT made = 0;
    OLESTATUS s = g_ole.api.OleObjectConvert(g_prop.rec.object, "Static", ole_client_of(g_prop.record),
                                             g_ole.doc, base_name(g_prop.rec.name, name, sizeof name), &made);
    if (s == OLE_OK && made) {
        delete_when_free(g_prop.rec.object);
        g_prop.rec.object = made;
        g_prop.rec.kind = OLEK_STATIC;
        app_log("object %s: now a picture", g_prop.rec.name);
    } else {
        ole_report(s);
    }
    set_changed();
}

// The link data as edited: when the document or item changed, the object
// takes them and is updated.
void take_link_edits(HWND dlg) {
    char doc[260] = {}, item[260] = {};
    GetDlgItemText(dlg, ID_DOCUMENT, doc, sizeof doc);
    GetDlgItemText(dlg, ID_ITEM, item, sizeof item);
    if (g_prop.doc == doc && g_prop.item == item)
        return;
    // Three strings, each ended by a zero, and one more zero to end the block. "Sheet", "A.XLS"
    // and "R1" make 6 + 6 + 3 + 1 = 16 bytes. The class stays as it was, since the dialog gives no
    // way to edit it.
    std::string block = g_prop.cls + '\0' + doc + '\0' + item + '\0' + '\0';
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, block.size());
    if (!h)
        return;
    std::memcpy(GlobalLock(h), block.data(), block.size());
    GlobalUnlock(h);
    UINT format = g_prop.rec.kind == OLEK_EMBEDDED ? g_ole.fmt_ownerlink : g_ole.fmt_objectlink;
    // ole_wait has shown the error; the stored document and item keep their old values, in step
    // with the object.
    if (ole_wait(g_ole.api.OleSetData(g_prop.rec.object, format, h)))
        return;
    g_prop.doc = doc;
    g_prop.item = item;
    g_prop.link_changed = true;
    SetDlgItemText(dlg, ID_DOCUMENT, doc);
    set_changed();
    // Comes after the new data was accepted, so the picture is fetched from the new source.
    ole_wait(g_ole.api.OleUpdate(g_prop.rec.object));
}

// With a change and a clone, the edited object is deleted and the clone takes its place; otherwise
// the clone is dropped and the object stays.
void cancel(HWND dlg) {
    if (g_prop.changed && g_prop.clone) {
        if (g_ole.api.OleQueryReleaseStatus(g_prop.rec.object) == OLE_BUSY)
            return; // stays open while the object is busy
        delete_when_free(g_prop.rec.object);
        g_prop.rec.object = g_prop.clone;
        // The copy of the record owns the clone now; a handle left here could be deleted a second
        // time.
        g_prop.clone = 0;
        g_prop.rec.kind = g_prop.clone_kind;
        g_prop.rec.update = g_prop.clone_update;
        app_log("object %s: restored, kind %d", g_prop.rec.name, g_prop.rec.kind);
        int now = 0;
        // The clone may carry another update option than the one in force at the start, so it is
        // compared and set again if needed.
        if (g_ole.api.OleGetLinkUpdateOptions(g_prop.rec.object, &now) == OLE_OK &&
            now != library_option(g_prop.clone_update))
            g_ole.api.OleSetLinkUpdateOptions(g_prop.rec.object, library_option(g_prop.clone_update));
        if (g_prop.rec.kind == OLEK_LINKED && (g_prop.link_changed || g_prop.reconnect) &&
            g_ole.api.OleReconnect(g_prop.rec.object) != OLE_OK)
            app_message_box(app_string(3072, "Error In Reconnecting Object"), g_ole.alert_title,
                            MB_OK | MB_ICONINFORMATION);
        redraw();
    } else {
        drop_clone();
    }
    EndDialog(dlg, 1);
}

// ---- Paste Special ----

struct PASTEKIND {
    // The number passed to fcmd_paste_special. They start at 1 because 0 in PASTECHOICE means that
    // nothing was chosen.
    int16_t kind;
    const char *format; // a registered format's name, or null for a standard one
    UINT standard;
    uint16_t text_id;
    const char *text;
};
// One row per format the program can paste. The kind is stored with the list entry, so the place
// of a row in the list box carries no meaning.
const PASTEKIND kPasteKinds[] = {
    {1, "OwnerLink", 0, 16640, "Embedded Object"},
    {2, "ObjectLink", 0, 16641, "Linked Object"},
    {3, "LumatraTEXT_Format", 0, 16642, "Lumatra Text"},
    {4, nullptr, CF_TEXT, 16643, "ASCII Text"},
    {5, "LumatraFRAM_Format", 0, 16644, "Lumatra Frame"},
    {6, "LumatraGRAF_Format", 0, 16645, "Lumatra Graphic"},
    {7, nullptr, CF_METAFILEPICT, 16646, "Windows Metafile"},
    {8, nullptr, CF_DSPMETAFILEPICT, 16647, "Picture Metafile"},
    {9, nullptr, CF_BITMAP, 16648, "Device Dependent Bitmap"},
    {10, nullptr, CF_DIB, 16649, "Device Independent Bitmap"},
    {11, "LumatraTAGS_Format", 0, 16650, "Lumatra Tag"},
    {12, "LumatraTABL_Format", 0, 16651, "Lumatra Table"},
};

enum {
    ID_PS_PASTE = 100,
    ID_PS_LINK = 101,
    ID_PS_SOURCE = 102,
    ID_PS_DOCUMENT = 103,
    ID_PS_ITEM = 104,
    ID_PS_LIST = 105
};

struct PASTECHOICE {
    int16_t kind = 0, link = 0;
} g_paste;

// Needs the clipboard open. Empty parts leave the field alone, so the second call, for
// "ObjectLink", replaces just what it can fill.
void show_link_data(HWND dlg, const char *format) {
    HANDLE h = GetClipboardData(RegisterClipboardFormat(format));
    if (!h)
        return;
    std::string cls, doc, item;
    const auto *p = static_cast<const uint8_t *>(GlobalLock(h));
    bool ok = p && ole_split_link(p, GlobalSize(h), &cls, &doc, &item);
    // Unlocked but not freed: the block belongs to the clipboard.
    GlobalUnlock(h);
    if (!ok)
        return;
    if (!cls.empty())
        SetDlgItemText(dlg, ID_PS_SOURCE, cls.c_str());
    if (!doc.empty())
        SetDlgItemText(dlg, ID_PS_DOCUMENT, doc.c_str());
    if (!item.empty())
        SetDlgItemText(dlg, ID_PS_ITEM, item.c_str());
}

// Fills the list with the formats present and closes the clipboard again before the user chooses.
// If it cannot be opened, the dialog ends with 0, as for Cancel.
BOOL paste_special_open(HWND dlg) {
    if (!OpenClipboard(dlg)) {
        EndDialog(dlg, 0);
        return TRUE;
    }
    for (const PASTEKIND &k : kPasteKinds) {
        // Registering a name that is already known gives the same number again, so looking formats
        // up this way is repeatable.
        UINT format = k.format ? RegisterClipboardFormat(k.format) : k.standard;
        if (!IsClipboardFormatAvailable(format))
            continue;
        LRESULT at =
            SendDlgItemMessage(dlg, ID_PS_LIST, LB_ADDSTRING, 0, (LPARAM)app_string(k.text_id, k.text));
        // A negative answer means that the list box took no entry, so there is nothing to attach
        // the kind to.
        if (at >= 0)
            SendDlgItemMessage(dlg, ID_PS_LIST, LB_SETITEMDATA, (WPARAM)at, k.kind);
    }
    show_link_data(dlg, "OwnerLink");
    show_link_data(dlg, "ObjectLink");
    CloseClipboard();
    // Both buttons wait for a selection; paste_special_select then enables one of them.
    EnableWindow(GetDlgItem(dlg, ID_PS_PASTE), FALSE);
    EnableWindow(GetDlgItem(dlg, ID_PS_LINK), FALSE);
    return TRUE;
}

void paste_special_select(HWND dlg) {
    LRESULT at = SendDlgItemMessage(dlg, ID_PS_LIST, LB_GETCURSEL, 0, 0);
    if (at < 0)
        return;
    auto kind = (int16_t)SendDlgItemMessage(dlg, ID_PS_LIST, LB_GETITEMDATA, (WPARAM)at, 0);
    // Kind 2 is the linked object, which can be linked but not pasted; for the other kinds it is
    // the reverse.
    EnableWindow(GetDlgItem(dlg, ID_PS_LINK), kind == 2);
    EnableWindow(GetDlgItem(dlg, ID_PS_PASTE), kind != 2);
}

void paste_special_choose(HWND dlg, int16_t link) {
    LRESULT at = SendDlgItemMessage(dlg, ID_PS_LIST, LB_GETCURSEL, 0, 0);
    if (at < 0)
        return;
    // Read before EndDialog, because the list box does not outlive the dialog.
    g_paste.kind = (int16_t)SendDlgItemMessage(dlg, ID_PS_LIST, LB_GETITEMDATA, (WPARAM)at, 0);
    g_paste.link = link;
    EndDialog(dlg, 1);
}

} // namespace

extern "C" {

// Update and Unlink act on the object at once and leave the dialog open. A radio button is merely
// noted, and the option takes effect with OK, Edit or Play.
LRESULT PROPERTIESDLGPROC(HWND dlg, UINT message, WPARAM word, LPARAM lparam) {
    (void)lparam;
    switch (message) {
    case WM_INITDIALOG:
        if (!open_dialog(dlg))
            EndDialog(dlg, 0);
        return TRUE;
    case WM_COMMAND: {
        int id = LOWORD(word);
        switch (id) {
        case OLEU_MANUAL:
        case OLEU_AUTOMATIC:
        case OLEU_ON_SAVE:
        case 307:
            g_prop.option = (uint16_t)id;
            CheckRadioButton(dlg, OLEU_MANUAL, 307, id);
            return TRUE;
        case ID_UNLINK:
            unlink(dlg);
            return TRUE;
        case ID_UPDATE:
            ole_wait(g_ole.api.OleUpdate(g_prop.rec.object));
            set_changed();
            return TRUE;
        case ID_EDIT:
        case ID_PLAY:
            apply_option();
            drop_clone();
            if (ole_busy_check(g_prop.record))
                return TRUE;
            // Just noted here: ole_properties starts the server once the dialog is closed and the
            // record is written back.
            g_prop.activate = (int16_t)id;
            EndDialog(dlg, 1);
            return TRUE;
        case IDOK:
            apply_option();
            drop_clone();
            // An unlinked object is static by now and has no link data to take.
            if (g_prop.rec.kind == OLEK_LINKED)
                take_link_edits(dlg);
            EndDialog(dlg, 1);
            return TRUE;
        case IDCANCEL:
            cancel(dlg);
            return TRUE;
        default:
            return FALSE;
        }
    }
    default:
        return FALSE;
    }
}

LRESULT PASTESPECIALDLGPROC(HWND dlg, UINT message, WPARAM word, LPARAM lparam) {
    (void)lparam;
    switch (message) {
    case WM_INITDIALOG:
        return paste_special_open(dlg);
    case WM_COMMAND:
        switch (LOWORD(word)) {
        case ID_PS_LIST:
            if (HIWORD(word) == LBN_SELCHANGE)
                paste_special_select(dlg);
            return TRUE;
        case ID_PS_PASTE:
            paste_special_choose(dlg, 0);
            return TRUE;
        case ID_PS_LINK:
            paste_special_choose(dlg, 1);
            return TRUE;
        case IDCANCEL:
            EndDialog(dlg, 0);
            return TRUE;
        default:
            return FALSE;
        }
    default:
        return FALSE;
    }
}

void ole_properties(NEARPTR frame, NEARPTR entry) {
    const CHPFILEDESC *d = chp_file_desc(entry);
    OLEREC *r = d ? ole_record(d->ole) : nullptr;
    if (!r || !g_ole.ready)
        return;
    // A fresh state, so no clone, flag or link text of an earlier object can leak into this
    // dialog.
    g_prop = PROPSTATE{};
    g_prop.record = d->ole;
    g_prop.rec = *r;
    // A static object gets the "EmbProp" template too, but open_dialog turns it down and the
    // dialog closes at once.
    const char *tmpl = r->kind == OLEK_LINKED ? "LinkProp" : "EmbProp";
    // The hold and the help context are set around the dialog and undone in reverse order.
    help_hook_hold(1);
    int16_t before = help_context_exchange(kHelpProperties);
    DialogBox(app_instance, tmpl, app_main_hwnd, PROPERTIESDLGPROC);
    help_context_exchange(before);
    help_hook_hold(0);
    // Looked up again because the dialog ran its own message loop; if the record is gone, the copy
    // is not written back. This happens after Cancel too, since the clone may have replaced the
    // object.
    if ((r = ole_record(g_prop.record)))
        *r = g_prop.rec;
    app_log("object properties: kind %d", g_prop.rec.kind);
    // Follows the write-back, because ole_activate reads the object from the stored record.
    if (g_prop.activate >= 0)
        ole_activate(g_prop.record, g_prop.activate, frame);
}

void ole_properties_command(void) {
    NEARPTR frame = 0, entry = 0;
    if (ole_selected_record(&frame, &entry))
        ole_properties(frame, entry);
}

// Needs no open clipboard, so ole_init_menu can ask at any time.
int16_t ole_paste_special_available(void) {
    for (const PASTEKIND &k : kPasteKinds)
        if (IsClipboardFormatAvailable(k.format ? RegisterClipboardFormat(k.format) : k.standard))
            return 1;
    return 0;
}

void ole_paste_special(void) {
    g_paste = PASTECHOICE{};
    help_hook_hold(1);
    int16_t before = help_context_exchange(kHelpPasteSpecial);
    int answer = DialogBox(app_instance, "PasteSpecial", app_main_hwnd, PASTESPECIALDLGPROC);
    help_context_exchange(before);
    help_hook_hold(0);
    app_log("paste special: %d kind %d link %d", answer, g_paste.kind, g_paste.link);
    // Cancel answers 0 and leaves the kind at 0; either is enough to paste nothing.
    if (answer == 1 && g_paste.kind)
        fcmd_paste_special((uint16_t)g_paste.kind, g_paste.link);
}

} // extern "C"
