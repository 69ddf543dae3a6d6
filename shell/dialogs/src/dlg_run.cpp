// Object-tree dialogs on Windows dialogs: nesting levels, the run of a level
// as a loop that the application side resumes, the dialog procedure that
// keeps controls and objects alike, the open-file dialog and the own-unit
// field of Windows dialogs.
#include <cstdio>
#include <cstring>

#include "bevel/bevel.h"
#include "bindings/aes.h"
#include "bindings/dos.h"
#include "dialogs/dlgrun.h"
#include "dialogs/dlgtree.h"
#include "dialogs/meas.h"
#include "shell/lmmsg.h"

// Runs object trees as Windows dialogs in a stack of levels: the objects hold the data and the
// controls show it. dlg_level_open builds a template from a tree, dlg_do creates the window and
// handles messages until DIALOG records an exit object, and dlg_level_close takes the level down;
// dlg_setup drives these by flags. Between runs the caller may change objects and call dlg_do
// again on the same window. refresh carries objects to controls, dlg_item_to_obj carries typed
// text back. The remaining routines serve file choice, own-unit fields, the current directory and
// the mouse form.
DLGRUN g_dlg_run = {-1, {}, 0, 0, 32000, nullptr, nullptr, {}};
DLGWINAPI g_dlg_win = {};
int16_t (*dlg_help_exchange)(int16_t context) = nullptr;
void (*dlg_hook_hold)(int16_t hold) = nullptr;
char g_dlg_open_dir[128] = "";

namespace {

DLGLEVEL *current(void) {
    return g_dlg_run.level >= 0 ? &g_dlg_run.levels[g_dlg_run.level] : nullptr;
}

DLGLEVEL *level_of(HWND dialog) {
    for (int16_t i = g_dlg_run.level; i >= 0; i--)
        if (g_dlg_run.levels[i].dialog == dialog)
            return &g_dlg_run.levels[i];
    // While the window is being created its handle is not stored yet, so its first messages are
    // taken to belong to the top level.
    return current();
}

const DLGITEM *item_for(const DLGLEVEL *L, int16_t object) {
    if (!L || !L->tpl)
        return nullptr;
    // An item that names the object but carries another id is passed over; the one with
    // DLG_ID_BASE plus the object number is its control.
    for (int i = 0; i < L->tpl->count; i++)
        if (L->tpl->items[i].object == object && L->tpl->items[i].id == DLG_ID_BASE + object)
            return &L->tpl->items[i];
    return nullptr;
}

void send(const DLGLEVEL *L, int id, UINT msg, WPARAM w, LPARAM l) {
    if (g_dlg_win.send_item)
        g_dlg_win.send_item(L->dialog, id, msg, w, l);
}

// which picks the text (0), the template (1) or the validation string (2). The object must be of a
// text kind, as its ob_spec is read as a TEDINFO.
const char *ted_text(OBJECT *tree, int16_t o, int which) {
    const TEDINFO *t = static_cast<const TEDINFO *>(dlg_far(tree[o].ob_spec));
    if (!t)
        return nullptr;
    return static_cast<const char *>(
        dlg_far(which == 0 ? t->te_ptext : (which == 1 ? t->te_ptmplt : t->te_pvalid)));
}

// The part of a field's template from its first placeholder on.
const char *field_template(const char *tm) {
    // For "Width: __.__" this gives "__.__". A template without a placeholder is returned whole,
    // and null becomes an empty string.
    const char *p = tm ? strchr(tm, '_') : nullptr;
    return p ? p : (tm ? tm : "");
}

// Fills one control from its object.
void refresh(DLGLEVEL *L, int16_t o, int init) {
    const DLGITEM *it = item_for(L, o);
    if (!it)
        return;
    OBJECT &ob = L->tree[o];
    const MEASINTL *intl = meas_intl();
    // The object routines work on dlg_tree, so the level's tree is put there for the length of the
    // call and the old one restored at the end.
    OBJECT *saved = dlg_tree;
    dlg_tree = L->tree;
    switch (it->cls) {
    case DLGCLS_COMBOBOX: {
        DLGPOPUPITEM items[DLG_POPUP_MAX];
        int n = dlg_popup_build(o, items);
        // The list is emptied first, since a refresh can run many times on the same control and
        // the items would pile up.
        send(L, it->id, CB_RESETCONTENT, 0, 0);
        int sel = -1;
        for (int i = 0; i < n; i++) {
            char text[DLG_ITEM_TEXT];
            dlg_text_to_win(items[i].text, text, sizeof text, L->tpl ? g_dlg_run.env.up_text : nullptr,
                            g_dlg_run.env.down_text);
            send(L, it->id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
            if (items[i].checked)
                sel = i;
        }
        // With no checked item, sel is still -1, which leaves the box without a selection.
        send(L, it->id, CB_SETCURSEL, static_cast<WPARAM>(sel), 0);
        break;
    }
    case DLGCLS_EDIT: {
        char shown[DLG_ITEM_TEXT];
        const char *tm = ted_text(L->tree, o, 1), *val = ted_text(L->tree, o, 2);
        // A numeric field shows as negative when the object three further on is selected;
        // dlg_item_to_obj sets that same object from a typed sign.
        int negative = o + 3 < L->count && (L->tree[o + 3].ob_state & OBS_SELECTED) &&
                       dlg_field_kind(val) == DLG_FIELD_NUMERIC;
        dlg_ftext_merge(field_template(tm), ted_text(L->tree, o, 0), val, negative, intl->decimal, intl->list,
                        shown, sizeof shown);
        char win[DLG_ITEM_TEXT];
        dlg_text_to_win(shown, win, sizeof win, nullptr, nullptr);
        if (g_dlg_win.set_item_text)
            g_dlg_win.set_item_text(L->dialog, it->id, win);
        if (init) {
            const TEDINFO *t = static_cast<const TEDINFO *>(dlg_far(ob.ob_spec));
            // te_txtlen counts the terminator, so one is taken off, unless the template has a
            // point, which needs a place in the typed text too. A length of 12 gives 12 with a
            // point and 11 without; 5 without a point gives 4 and is raised to 8.
            int limit = t ? t->te_txtlen : 8;
            if (!tm || !strchr(field_template(tm), '.'))
                limit--;
            send(L, it->id, EM_LIMITTEXT, static_cast<WPARAM>(limit < 8 ? 8 : limit), 0);
        }
        break;
    }
    case DLGCLS_BUTTON:
        if ((it->style & 0xF) == DLGS_BS_RADIOBUTTON && g_dlg_win.check_button)
            g_dlg_win.check_button(L->dialog, it->id, (ob.ob_state & OBS_SELECTED) ? 1 : 0);
        if ((it->style & 0xF) != DLGS_BS_OWNERDRAW)
            dlg_obj_to_item(o);
        break;
    default:
        if (o != 1)
            dlg_obj_to_item(o);
        break;
    }
    if (g_dlg_win.enable_item)
        g_dlg_win.enable_item(L->dialog, it->id, !(ob.ob_state & OBS_DISABLED));
    dlg_tree = saved;
}

void refresh_all(DLGLEVEL *L, int init) {
    // Object 0 is the root of the tree, so the controls start at object 1.
    for (int16_t o = 1; o < L->count; o++)
        refresh(L, o, init);
}

// Usually this just leaves a mark that ends the loop in dlg_do, and the window stays so that the
// run can be resumed. An alert's window goes at once; clearing running keeps dlg_level_close from
// destroying it a second time.
void exit_with(DLGLEVEL *L, int16_t object) {
    L->exit_object = object;
    L->exit_pending = 1;
    if (L->alert && g_dlg_win.destroy_window) {
        g_dlg_win.destroy_window(L->dialog);
        L->running = 0;
    }
}

void update_hook(int16_t object) {
    DLGLEVEL *L = current();
    // Changes made before the window exists, or to another tree, are not shown here. The level's
    // own objects are read in full on WM_INITDIALOG.
    if (L && L->running && L->tree == dlg_tree)
        refresh(L, object, 0);
}

} // namespace

void dlg_obj_to_item(int16_t object) {
    DLGLEVEL *L = current();
    const DLGITEM *it = item_for(L, object);
    if (!it || !g_dlg_win.set_item_text)
        return;
    OBJECT *saved = dlg_tree;
    dlg_tree = L->tree;
    const char *s = dlg_obj_text(object);
    char text[81], win[DLG_ITEM_TEXT];
    // At most 80 characters of the object's text reach the control.
    snprintf(text, sizeof text, "%s", s ? s : "");
    dlg_text_to_win(text, win, sizeof win, g_dlg_run.env.up_text, g_dlg_run.env.down_text);
    g_dlg_win.set_item_text(L->dialog, it->id, win);
    dlg_tree = saved;
}

void dlg_item_to_obj(int16_t object) {
    DLGLEVEL *L = current();
    const DLGITEM *it = item_for(L, object);
    if (!it || !g_dlg_win.get_item_text)
        return;
    char typed[81];
    typed[0] = 0;
    g_dlg_win.get_item_text(L->dialog, it->id, typed, sizeof typed);
    typed[80] = 0;
    OBJECT *saved = dlg_tree;
    dlg_tree = L->tree;
    TEDINFO *t = dlg_obj_tedinfo(object);
    char *text = dlg_obj_text(object);
    if (t && text && t->te_txtlen > 0) {
        const MEASINTL *intl = meas_intl();
        // If the sign is still -1 after parsing, the sign object is left as it was; 0 clears it
        // and 1 selects it.
        int sign = -1;
        dlg_ftext_parse(field_template(static_cast<const char *>(dlg_far(t->te_ptmplt))),
                        static_cast<const char *>(dlg_far(t->te_pvalid)), typed, intl->decimal, intl->list,
                        text, t->te_txtlen, &sign);
        // The sign object three objects further follows a typed sign.
        if (sign >= 0 && object + 3 < L->count)
            dlg_obj_change_bits(1, static_cast<int16_t>(object + 3), OBS_SELECTED, sign);
    }
    dlg_tree = saved;
}

void dlg_win_use_platform(void) {
    g_dlg_win.create_dialog = CreateDialogIndirect;
    g_dlg_win.destroy_window = DestroyWindow;
    g_dlg_win.send_item = SendDlgItemMessage;
    g_dlg_win.set_item_text = SetDlgItemText;
    g_dlg_win.get_item_text = GetDlgItemText;
    g_dlg_win.check_button = CheckDlgButton;
    g_dlg_win.check_radio = CheckRadioButton;
    g_dlg_win.get_focus = GetFocus;
    g_dlg_win.enable_window = EnableWindow;
    g_dlg_win.enable_item = [](HWND d, int id, BOOL on) -> BOOL {
        HWND item = GetDlgItem(d, id);
        return item ? EnableWindow(item, on) : FALSE;
    };
    g_dlg_win.set_focus_item = [](HWND d, int id) -> HWND {
        HWND to = id ? GetDlgItem(d, id) : d;
        // The window may be gone by now: dlg_level_close passes the one that had the focus before
        // the dialog opened.
        return to && IsWindow(to) ? SetFocus(to) : nullptr;
    };
    g_dlg_win.pump = [](HWND dialog) -> BOOL {
        MSG m;
        // No window is named, so messages for the program's other windows are handled here too and
        // they can still paint while the dialog is up.
        if (!GetMessage(&m, nullptr, 0, 0)) {
            // A quit the program posted (lParam 0) is posted again, so that
            // the main loop sees it too once the dialog has given way.
            if (m.lParam == 0)
                PostQuitMessage(static_cast<int>(m.wParam));
            return FALSE;
        }
        // The dialog's messages pass the message filters first, as in the
        // dialog manager's own loop.
        if (CallMsgFilter(&m, MSGF_DIALOGBOX))
            return TRUE;
        // IsDialogMessage translates and dispatches what it accepts, so a message must go one way
        // or the other, not both. Once the window is gone, messages take the plain way.
        if (!dialog || !IsWindow(dialog) || !IsDialogMessage(dialog, &m)) {
            TranslateMessage(&m);
            DispatchMessage(&m);
        }
        return TRUE;
    };
    g_dlg_win.open_file = GetOpenFileName;
    g_dlg_win.beep = MessageBeep;
}

int16_t dlg_help_topic(void) {
    DLGLEVEL *L = current();
    int16_t tree = L ? L->tree_number : dlg_tree_number();
    return dlg_help_context(tree, g_dlg_run.help_subpage);
}

// Answers 0 without opening anything when the levels are used up or there is no tree. After a 1
// the level must be closed again with dlg_level_close, even if dlg_do then answers 0.
int dlg_level_open(int alert, OBJECT *tree) {
    if (g_dlg_run.level + 1 >= DLG_LEVELS || !tree)
        return 0;
    g_dlg_run.level++;
    DLGLEVEL *L = current();
    *L = DLGLEVEL{};
    L->sel_start = L->sel_end = -1;
    L->edit_object = -1;
    L->alert = alert;
    L->tree = tree;
    // The calls for the tree's number and object count take no tree, so dlg_tree must be set
    // before them.
    dlg_tree = tree;
    L->tree_number = dlg_tree_number();
    L->count = dlg_tree_count();
    // The help context in force before is kept and put back on closing. Alerts leave it alone.
    if (!alert && dlg_help_exchange)
        L->help_before = dlg_help_exchange(dlg_help_topic());
    if (dlg_hook_hold)
        dlg_hook_hold(1);
    L->focus_before = g_dlg_win.get_focus ? g_dlg_win.get_focus() : nullptr;
    meas_intl();
    dlg_obj_update_hook = update_hook;
    // The template.
    if (!g_dlg_run.env.char_w) {
        int16_t cw = 8, ch = 16, bw, bh;
        graf_handle(&cw, &ch, &bw, &bh);
        g_dlg_run.env.char_w = cw > 0 ? cw : 8;
        g_dlg_run.env.char_h = ch > 0 ? ch : 16;
        g_dlg_run.env.up_text = "Up";
        g_dlg_run.env.down_text = "Down";
        g_dlg_run.env.alert_caption = "LM Alert";
    }
    L->template_size = alert ? DLG_ALERT_TEMPLATE_BYTES : DLG_TEMPLATE_BYTES;
    L->template_bytes = new uint8_t[L->template_size]();
    L->tpl = new DLGTPL;
    // A copy is used so that the alert flag does not stay in the shared settings.
    DLGBUILDENV env = g_dlg_run.env;
    env.alert = alert;
    if (dlg_template_build(tree, L->count, dlg_far, &env, L->tpl) < 0 ||
        !dlg_template_write(L->tpl, L->template_bytes, L->template_size)) {
        // The level stays open without a template. dlg_do sees the null and answers 0, and
        // dlg_level_close can still undo the rest.
        delete[] L->template_bytes;
        L->template_bytes = nullptr;
    }
    L->ok_object = L->tpl->ok_object;
    L->cancel_object = L->tpl->cancel_object;
    return 1;
}

void dlg_level_close(void) {
    DLGLEVEL *L = current();
    if (!L)
        return;
    L->closing = 1;
    // The window goes before the template is freed, because messages sent during its destruction
    // still reach DIALOG, which looks items up in L->tpl.
    if (L->running && g_dlg_win.destroy_window)
        g_dlg_win.destroy_window(L->dialog);
    L->running = 0;
    if (L->owner && g_dlg_win.enable_window)
        g_dlg_win.enable_window(L->owner, TRUE);
    delete[] L->template_bytes;
    delete L->tpl;
    L->template_bytes = nullptr;
    L->tpl = nullptr;
    if (dlg_hook_hold)
        dlg_hook_hold(0);
    if (!L->alert && dlg_help_exchange)
        dlg_help_exchange(L->help_before);
    // This comes after the owner has been enabled again, as a disabled window cannot take keyboard
    // input.
    if (L->focus_before && g_dlg_win.set_focus_item)
        g_dlg_win.set_focus_item(L->focus_before, 0);
    g_dlg_run.level--;
    DLGLEVEL *below = current();
    if (below) {
        // The tree of the level below becomes current again, so its caller can go on as before.
        // After the last level dlg_tree keeps its value and just the hook is dropped.
        dlg_tree = below->tree;
    } else {
        dlg_obj_update_hook = nullptr;
    }
}

// The steps run in a fixed order, centre, open, reset, close, whatever bits are combined. Centring
// also forgets the last exit object, so that closing does not deselect one from an earlier run.
void dlg_setup(uint16_t flags) {
    if ((flags & DLG_SETUP_CENTRE) && dlg_tree) {
        int16_t r[4];
        aes_form_center(dlg_tree, r);
        g_dlg_run.last_exit = 0;
    }
    if (flags & DLG_SETUP_OPEN)
        dlg_level_open(0, dlg_tree);
    if (flags & DLG_SETUP_RESET) {
        dlg_edit_object = -1;
        g_dlg_run.cursor_index = 32000;
    }
    if (flags & DLG_SETUP_CLOSE) {
        // The top bit is masked off to get a plain object number. The button that ended the dialog
        // is then deselected, or it would still be selected when the tree is next opened.
        int16_t exit_obj = static_cast<int16_t>(g_dlg_run.last_exit & 0x7FFF);
        DLGLEVEL *L = current();
        if (L && exit_obj > 0 && exit_obj < L->count)
            L->tree[exit_obj].ob_state &= static_cast<uint16_t>(~OBS_SELECTED);
        dlg_level_close();
        g_dlg_run.help_subpage = 0;
        dlg_edit_object = -1;
    }
}

// Returns the exit object, with DLG_DOUBLE_CLICK added for a double click, or 0 if there is no
// level, template or window or the program is ending. The level stays open either way. The first
// call creates the window; later ones resume it.
int16_t dlg_do(int16_t start_edit) {
    DLGLEVEL *L = current();
    if (!L || !L->template_bytes)
        return 0;
    dlg_tree = L->tree;
    if (start_edit > 0)
        L->edit_object = start_edit;
    if (!L->running) {
        if (!g_dlg_win.create_dialog)
            return 0;
        // A nested dialog is owned by the dialog below it, which it disables.
        DLGLEVEL *below = g_dlg_run.level > 0 ? &g_dlg_run.levels[g_dlg_run.level - 1] : nullptr;
        L->owner = below && below->dialog
                       ? below->dialog
                       : (g_dlg_run.main_window ? g_dlg_run.main_window : lmw_main_window(0));
        // running is set before the create call, because DIALOG and the update hook already work
        // inside it. If creation fails it is cleared again and the owner is not disabled.
        L->running = 1;
        L->dialog = g_dlg_win.create_dialog(g_dlg_run.instance, L->template_bytes, L->owner, DIALOG);
        if (!L->dialog) {
            L->running = 0;
            return 0;
        }
        if (L->owner && g_dlg_win.enable_window)
            g_dlg_win.enable_window(L->owner, FALSE);
    } else if (!L->closing) {
        // Resumed: every control shows its object again. Filling the edit
        // controls reports them as edited; the field being edited stays.
        int16_t edit = L->edit_object;
        auto sel_start = L->sel_start;
        auto sel_end = L->sel_end;
        refresh_all(L, 0);
        if (edit > 0) {
            L->edit_object = edit;
            dlg_edit_object = edit;
            L->sel_start = sel_start;
            L->sel_end = sel_end;
        }
        // The focus and the selection inside the field are put back as well, so the user goes on
        // typing where the run was left.
        if (L->edit_object > 0) {
            const DLGITEM *it = item_for(L, L->edit_object);
            if (it && g_dlg_win.set_focus_item) {
                g_dlg_win.set_focus_item(L->dialog, it->id);
                if (it->cls == DLGCLS_EDIT)
                    send(L, it->id, EM_SETSEL, 0, MAKELPARAM(L->sel_start, L->sel_end));
            }
        }
    }
    // Cleared after creating or refreshing, so that an exit recorded by messages from those steps
    // cannot end this run at once.
    L->exit_pending = 0;
    while (L->running && !L->exit_pending) {
        // When the loop ends here, no exit is pending and the answer is 0. The window is left for
        // dlg_level_close to destroy.
        if (!g_dlg_win.pump || !g_dlg_win.pump(L->dialog))
            break;
    }
    int16_t exit_obj = L->exit_pending ? L->exit_object : 0;
    g_dlg_run.last_exit = exit_obj;
    return exit_obj;
}

// Runs a whole dialog in one call: centre, open, run, close. The top bit is removed, so a caller
// sees the same number for a single and a double click.
int16_t dlg_do_exit(void) {
    dlg_setup(DLG_SETUP_CENTRE | DLG_SETUP_OPEN | DLG_SETUP_RESET);
    int16_t r = dlg_do(0);
    dlg_setup(DLG_SETUP_CLOSE);
    return static_cast<int16_t>(r & 0x7FFF);
}

LRESULT DIALOG(HWND dialog, UINT message, WPARAM word, LPARAM lparam) {
    DLGLEVEL *L = level_of(dialog);
    if (!L)
        return FALSE;
    switch (message) {
    case WM_CTLCOLOR:
        // The brush itself is the answer.
        return BevelCtlColor(dialog, word, lparam, 1);
    case WM_INITDIALOG: {
        // The create call has not returned yet, so the handle must be stored here before
        // refresh_all sends anything to the controls.
        L->dialog = dialog;
        refresh_all(L, 1);
        // The focus: the current edit field, else the first button.
        int16_t focus = L->edit_object;
        // Without an edit field to start in, the first button in template order is taken.
        for (int i = 0; focus <= 0 && L->tpl && i < L->tpl->count; i++)
            if (L->tpl->items[i].cls == DLGCLS_BUTTON)
                focus = L->tpl->items[i].object;
        const DLGITEM *it = focus > 0 ? item_for(L, focus) : nullptr;
        if (it && g_dlg_win.set_focus_item)
            g_dlg_win.set_focus_item(dialog, it->id);
        BevelInit(dialog, 1);
        // FALSE tells the dialog manager that the focus has been set here; TRUE would let it
        // choose a control itself.
        return FALSE;
    }
    case WM_COMMAND: {
        // Calls made below can raise further commands, such as a change notice from a control.
        // These are swallowed until the first one is finished.
        if (L->busy)
            return TRUE;
        L->busy = 1;
        int id = static_cast<int>(LOWORD(word));
        // In this layout word holds the control id, and the high half of lparam holds the
        // notification code.
        int code = HIWORD(lparam);
        OBJECT *saved = dlg_tree;
        dlg_tree = L->tree;
        if (id == IDOK || id == IDCANCEL) {
            // Enter and Escape arrive as these two ids through the dialog's keyboard handling. A
            // tree without a matching object ignores them.
            int16_t o = id == IDOK ? L->ok_object : L->cancel_object;
            if (o > 0)
                exit_with(L, o);
        } else if (id >= DLG_ID_BASE && id < DLG_ID_LABEL) {
            // Turns the id back into the object number. This relies on the low twelve bits of
            // DLG_ID_BASE being 0.
            int16_t o = static_cast<int16_t>(id & 0xFFF);
            const DLGITEM *it = item_for(L, o);
            if (it && it->cls == DLGCLS_COMBOBOX && code == CBN_SELCHANGE) {
                LRESULT cur = g_dlg_win.send_item ? g_dlg_win.send_item(dialog, id, CB_GETCURSEL, 0, 0) : 0;
                int16_t count = 0;
                while (count < 255 && dlg_popup_item(o, count, nullptr, nullptr))
                    count++;
                // The choice is written into the popup before the run ends, so the caller can read
                // it with dlg_get_choice, adapt other objects and resume.
                dlg_popup_show_item(o, static_cast<int16_t>(cur), count);
                exit_with(L, o);
            } else if (it && it->cls == DLGCLS_EDIT &&
                       (code == EN_SETFOCUS || code == EN_KILLFOCUS || code == EN_CHANGE)) {
                // Losing the focus records the field too, so after a click on a button it is still
                // known which field was edited last.
                L->edit_object = o;
                dlg_edit_object = o;
                // Text set by the program clears the control's modified flag, so just what the
                // user typed is parsed back into the object.
                if (code == EN_CHANGE &&
                    (!g_dlg_win.send_item || g_dlg_win.send_item(dialog, id, EM_GETMODIFY, 0, 0)))
                    dlg_item_to_obj(o);
                if (g_dlg_win.send_item) {
                    LRESULT sel = g_dlg_win.send_item(dialog, id, EM_GETSEL, 0, 0);
                    L->sel_start = LOWORD(sel);
                    L->sel_end = HIWORD(sel);
                }
            } else if (it && it->cls == DLGCLS_BUTTON && (code == BN_CLICKED || code == BN_DOUBLECLICKED)) {
                uint16_t dbl = code == BN_DOUBLECLICKED ? DLG_DOUBLE_CLICK : 0;
                uint8_t type = static_cast<uint8_t>(L->tree[o].ob_type);
                if (type == G_BUTTON && (it->style & 0xF) == DLGS_BS_RADIOBUTTON) {
                    // The radio group of the object's parent.
                    int16_t p = o, first = -1, last = -1;
                    // The last child's ob_next leads back to the parent, whose ob_tail names that
                    // child. With parent 3 and children 4, 5 and 6, a click on 5 goes to 6 and
                    // then to 3, where the tail is 6. The step limit ends the walk on a chain that
                    // does not close.
                    for (int steps = 0; steps < L->count && L->tree[p].ob_next >= 0; steps++) {
                        int16_t n = L->tree[p].ob_next;
                        if (L->tree[n].ob_tail == p) {
                            p = n;
                            break;
                        }
                        p = n;
                    }
                    for (int16_t c = L->tree[p].ob_head, n = 0; c > 0 && c != p && n < L->count;
                         c = L->tree[c].ob_next, n++) {
                        // All children of the parent are cleared except the clicked one, so a
                        // radio group needs a parent of its own.
                        dlg_obj_change_bits(1, c, OBS_SELECTED, c == o);
                        first = first < 0 ? c : first;
                        last = c;
                    }
                    // Unchecks the controls whose ids lie from first to last and checks the
                    // clicked one, so the first and last child must bound the group's object
                    // numbers.
                    if (g_dlg_win.check_radio && first > 0)
                        g_dlg_win.check_radio(dialog, DLG_ID_BASE + first, DLG_ID_BASE + last, id);
                }
                // Any button click ends the run, whether or not it is a radio button; the caller
                // decides whether to resume.
                exit_with(L, static_cast<int16_t>(o | dbl));
            }
        }
        dlg_tree = saved;
        L->busy = 0;
        return TRUE;
    }
    default:
        return FALSE;
    }
}

// name must hold at least 120 bytes and is emptied first, so no file is proposed. The answer is 1
// when a file was chosen, and 0 on cancel or when the table has no entry for the call.
int dlg_open_file(HWND owner, char *name, const char *filter) {
    if (!g_dlg_win.open_file)
        return 0;
    name[0] = 0;
    OPENFILENAME ofn = {};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = owner;
    ofn.hInstance = g_dlg_run.instance;
    ofn.lpstrFilter = filter;
    ofn.lpstrFile = name;
    ofn.nMaxFile = 120;
    ofn.lpstrInitialDir = g_dlg_open_dir[0] ? g_dlg_open_dir : nullptr;
    // The hook flag is needed for lpfnHook to be called. The hook gives the common dialog the same
    // bevelled look as the object-tree dialogs.
    ofn.Flags = OFN_ENABLEHOOK | OFN_FILEMUSTEXIST | OFN_SHAREAWARE;
    ofn.lpfnHook = [](HWND w, UINT msg, WPARAM wp, LPARAM lp) -> LRESULT {
        if (msg == WM_CTLCOLOR)
            return BevelCtlColor(w, wp, lp, 1);
        if (msg == WM_INITDIALOG)
            BevelInit(w, 1);
        return 0;
    };
    return g_dlg_win.open_file(&ofn) ? 1 : 0;
}

// With show_only the value is just shown, with parse_only just read. With neither, the typed text
// is read in the old unit, the unit steps on (0, 1, 2, 3, then 0) and the same length is shown in
// the new one. Bad input beeps and answers 0 with the unit unchanged.
int meas_dlg_field(HWND dialog, int button, int item, int16_t *unit, int32_t *value, int parse_only,
                   int show_only) {
    static char last_shown[16];
    if (!show_only) {
        char typed[8] = "";
        if (g_dlg_win.get_item_text)
            g_dlg_win.get_item_text(dialog, item, typed, 6);
        if (!meas_own_parse(typed, *unit, value, last_shown)) {
            if (g_dlg_win.beep)
                g_dlg_win.beep(0);
            return 0;
        }
        if (parse_only)
            return 1;
        *unit = static_cast<int16_t>(*unit >= 3 ? 0 : *unit + 1);
    }
    char name[32];
    // The unit names are the strings 4105 to 4108, for units 0 to 3.
    if (!LoadString(g_dlg_run.instance, static_cast<UINT>(4105 + *unit), name, sizeof name))
        msg_missing_string_alert(name, sizeof name, static_cast<unsigned>(4105 + *unit));
    if (g_dlg_win.set_item_text) {
        g_dlg_win.set_item_text(dialog, button, name);
        meas_own_show(*unit, *value, last_shown);
        g_dlg_win.set_item_text(dialog, item, last_shown);
    }
    return 1;
}

// The form mouse_busy goes back to when the work is done; 0 is the arrow.
int16_t dlg_mode_form = 0;

// buffer needs 67 bytes: three for the root, up to 63 for the directory and the terminator. Drive
// 2 with directory DOCS gives "C:\DOCS".
void dir_get_current(char *buffer) {
    int16_t drive = os_getdrive();
    buffer[0] = static_cast<char>('A' + drive);
    buffer[1] = ':';
    buffer[2] = '\\';
    buffer[3] = 0;
    char dir[64] = "";
    // DOS counts drives from 1 in this call, where 0 means the current one, and returns the path
    // without a leading backslash, which is why the root is written first.
    os_getcwd(static_cast<int16_t>(drive + 1), dir);
    dir[63] = 0;
    strcat(buffer, dir);
}

void dir_set_current(int16_t drive, const char *path) {
    // DOS function 0Eh selects the drive, with 0 for A, and 3Bh then sets the directory. In this
    // order a path without a drive letter applies to the new drive.
    os_regs.ax = 0x0E00;
    os_regs.dx = static_cast<uint16_t>(drive & 0xFF);
    os_trap();
    os_trap_ptr(0x3B00, const_cast<char *>(path));
}

void mouse_busy(int on) {
    // Form 2 is the AES busy shape. While a dialog window is up the form is set through that
    // window, otherwise through the AES call.
    int16_t form = on ? 2 : dlg_mode_form;
    const DLGLEVEL *L = current();
    if (L && L->dialog)
        lmw_mouse_form(L->dialog, form, nullptr);
    else
        graf_mouse(form, nullptr);
}
