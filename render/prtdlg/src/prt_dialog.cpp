// The print dialogs: the common Print dialog over the program's template
// and hook (page range, copies, collation, print to file, the options), the
// common Print Setup dialog, the print options and the Separation Colors
// dialog that fills the plate list.
#include <cstring>
#include <string>
#include <strings.h>

#include "bevel/bevel.h"
#include "lmwinlib/callbacks.h"
#include "lmwinlib/lmwinlib.h"
#include "lmwinlib/print.h"
#include "render/colour.h"
#include "render/frame.h"
#include "render/map.h"
#include "render/prtset.h"
#include "win/printer.h"
#include "win/windows.h"

#include "prt_internal.h"

using namespace prt;

namespace {

// Controls of the Print dialog's template.
enum {
    IDC_FROM = 1152,
    IDC_TO = 1153,
    IDC_HELP = 1038,
    IDC_OPTIONS = 1158,
    // The last two are help topics handed to lmw_help, not controls of the template.
    HELP_PRINT = 2240,
    HELP_SETUP = 2338
};
// Controls of the print options.
enum {
    IDC_REVERSED = 270,
    IDC_CROP = 271,
    IDC_SEPARATIONS = 272,
    IDC_TILING = 274,
    IDC_HIDDEN = 281,
    IDC_EMPTY = 282,
    IDC_COLORS = 284,
    IDC_ACROBAT = 420,
    IDC_NOTES = 421,
    IDC_NOTES_LABEL = 423
};
// Controls of the Separation Colors dialog.
enum {
    IDC_AVAILABLE = 201,
    IDC_SELECTED = 202,
    IDC_ADD = 303,
    IDC_REMOVE = 304,
    IDC_CLEAR = 305,
    IDC_PROCESS = 306,
    IDC_SEP_OK = 301,
    IDC_SEP_CANCEL = 302
};
// What the options dialog answers besides OK and Cancel.
enum { OPTIONS_AGAIN = 100 };

// Pairs each range button with the value kept in prt_settings.range_button. LMPRINTHOOK goes from
// value to control when the dialog opens, print_dialog_ok from control to value on OK, so a new
// button needs its row here as well as a case in the hook.
const struct {
    int control, value;
} kRangeButtons[] = {{PRT_IDC_ALL, PRT_RANGE_VALUE_ALL},
                     {PRT_IDC_PAGES, PRT_RANGE_VALUE_PAGES},
                     {PRT_IDC_LEFT, PRT_RANGE_VALUE_LEFT},
                     {PRT_IDC_RIGHT, PRT_RANGE_VALUE_RIGHT},
                     {PRT_IDC_CURRENT, PRT_RANGE_VALUE_CURRENT}};

// Set from the lparam of WM_INITDIALOG and cleared by prt_print_dialog once PrintDlg returns, as
// the record is a local of that function. Null means there is no record to write pages into.
PRINTDLG *g_dialog_record = nullptr; // the record of the Print dialog running

// Called with 1 before a common dialog opens and with 0 after it is done; without a hook both
// calls do nothing.
void help_hold(int16_t hold) {
    if (prt_dialog_hooks.help_hold)
        prt_dialog_hooks.help_hold(hold);
}

// The from and to fields: open for Selected Pages, Left and Right.
void enable_range_fields(HWND dialog, int control) {
    bool on = control == PRT_IDC_PAGES || control == PRT_IDC_LEFT || control == PRT_IDC_RIGHT;
    EnableWindow(GetDlgItem(dialog, IDC_FROM), on);
    EnableWindow(GetDlgItem(dialog, IDC_TO), on);
}

int checked_range(HWND dialog) {
    for (const auto &b : kRangeButtons)
        if (IsDlgButtonChecked(dialog, b.control))
            return b.control;
    // With no button checked the answer is Current, the same fallback LMPRINTHOOK uses for an
    // unknown stored value.
    return PRT_IDC_CURRENT;
}

void select_range(HWND dialog, int control) {
    // Every button is set or cleared explicitly, so at most one stays checked whatever the state
    // was before.
    for (const auto &b : kRangeButtons)
        CheckDlgButton(dialog, b.control, b.control == control ? 1 : 0);
    enable_range_fields(dialog, control);
}

// Asks the printer chosen in the dialog whether it is a PostScript printer.
void ask_technology() {
    // An information context is enough for the query, since nothing is drawn. Each of the three
    // names falls back to its PostScript default separately when it is empty.
    HDC ic = CreateIC(prt_driver_name[0] ? prt_driver_name : WIN_PS_DRIVER,
                      prt_device_name[0] ? prt_device_name : WIN_PS_DEVICE,
                      prt_port_name[0] ? prt_port_name : WIN_PORT_FILE, nullptr);
    // Starts empty, so a context that can't be created, or an Escape that writes nothing, counts
    // as not PostScript.
    char tech[64] = "";
    if (ic) {
        Escape(ic, GETTECHNOLOGY, 0, nullptr, tech);
        DeleteDC(ic);
    }
    tech[sizeof tech - 1] = 0;
    prt_is_postscript = text(2817, "PostScript") == tech ? 1 : 0;
}

// Runs from the hook before the common dialog handles OK itself, so what is written into the
// fields here is what that dialog then reads.
void print_dialog_ok(HWND dialog) {
    int control = checked_range(dialog);
    // The button is stored in the working settings only; it reaches prt_settings_saved if
    // prt_print_dialog accepts the whole dialog.
    for (const auto &b : kRangeButtons)
        if (b.control == control)
            prt_settings.range_button = static_cast<int16_t>(b.value);
    if (!g_dialog_record)
        return;
    // All is expressed as pages 1 to 999, the same limits prt_print_dialog puts in nMinPage and
    // nMaxPage. The fields are filled even though they are greyed, because the code below reads
    // them back.
    if (control == PRT_IDC_ALL) {
        SetDlgItemInt(dialog, IDC_FROM, 1, FALSE);
        SetDlgItemInt(dialog, IDC_TO, 999, FALSE);
    }
    BOOL ok1 = FALSE, ok2 = FALSE;
    UINT from = GetDlgItemInt(dialog, IDC_FROM, &ok1, FALSE);
    UINT to = GetDlgItemInt(dialog, IDC_TO, &ok2, FALSE);
    // Both numbers must parse and lie in 1 to 999, otherwise the record keeps its old pages: 0 to
    // 5 changes nothing. The order isn't checked here, so 9 to 3 passes and is refused in
    // prt_print_dialog.
    if (ok1 && ok2 && from >= 1 && from <= 999 && to >= 1 && to <= 999) {
        g_dialog_record->nFromPage = static_cast<WORD>(from);
        g_dialog_record->nToPage = static_cast<WORD>(to);
    }
}

void run_options(HWND dialog) {
    // Must come first: the Separation Colors dialog, opened from the options, reads
    // prt_is_postscript to decide whether process colors are offered.
    ask_technology();
    // 2 means the user wants another try at choosing separation colors. The options were already
    // stored by then, so the reopened dialog shows the choices just made.
    while (prt_print_options(dialog, &prt_settings.options) == 2) {
    }
}

// The printer strings and the device entry from the dialog's names.
void take_device_names(HGLOBAL names) {
    // A null handle or a failed lock leaves the three printer strings as they were.
    const uint8_t *p = names ? static_cast<const uint8_t *>(GlobalLock(names)) : nullptr;
    if (!p)
        return;
    DEVNAMES dn;
    std::memcpy(&dn, p, sizeof dn);
    size_t size = GlobalSize(names);
    // Offsets count from the start of the block. One that lies at or past its end reads as an
    // empty string instead of memory outside the block.
    auto at = [&](WORD off) { return off < size ? reinterpret_cast<const char *>(p + off) : ""; };
    copy_bounded(prt_driver_name, sizeof prt_driver_name, at(dn.wDriverOffset), size - dn.wDriverOffset);
    copy_bounded(prt_device_name, sizeof prt_device_name, at(dn.wDeviceOffset), size - dn.wDeviceOffset);
    copy_bounded(prt_port_name, sizeof prt_port_name, at(dn.wOutputOffset), size - dn.wOutputOffset);
    GlobalUnlock(names);
}

void take_device_mode(HGLOBAL mode) {
    const DEVMODE *dm = mode ? static_cast<const DEVMODE *>(GlobalLock(mode)) : nullptr;
    if (!dm)
        return;
    // The driver's private data follows the public structure and is kept with it. Taking the
    // smaller size keeps the copy within the block if dmDriverExtra claims more than was
    // allocated.
    size_t size = std::min<size_t>(GlobalSize(mode), sizeof(DEVMODE) + dm->dmDriverExtra);
    hold_device_mode(dm, size);
    prt_settings.landscape = dm->dmOrientation == DMORIENT_LANDSCAPE ? 1 : 0;
    GlobalUnlock(mode);
}

// Gives the common dialog a movable block of its own, since it may resize or replace the handle.
// The caller must free whatever handle the record holds afterwards. With no valid device mode the
// result is null, and PrintDlg then supplies one itself.
HGLOBAL device_mode_copy() {
    if (!prt_devmode_valid)
        return nullptr;
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, static_cast<DWORD>(prt_devmode_size));
    if (void *p = h ? GlobalLock(h) : nullptr) {
        std::memcpy(p, prt_devmode, static_cast<size_t>(prt_devmode_size));
        GlobalUnlock(h);
    }
    return h;
}

HWND main_window(HWND parent) {
    return parent ? parent : GetActiveWindow();
}

// ---- The Separation Colors dialog ----

void add_selected(HWND dialog, const char *name, int16_t plate) {
    HWND list = GetDlgItem(dialog, IDC_SELECTED);
    // The search starts at -1 and so covers the whole list. It ignores case, so "RED" is not added
    // when "Red" is there. This check is what keeps a plate from being listed twice.
    if (!name || !name[0] ||
        SendMessage(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(name)) !=
            LB_ERR)
        return;
    LRESULT at = SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
    // A negative result means the list box didn't take the string, so there is no entry to attach
    // the plate to.
    if (at >= 0)
        SendMessage(list, LB_SETITEMDATA, static_cast<WPARAM>(at), static_cast<LPARAM>(plate));
}

// Works from the present contents and selections of both lists, so it has to be called again after
// each change to either.
void sep_buttons(HWND dialog) {
    bool avail = SendDlgItemMessage(dialog, IDC_AVAILABLE, LB_GETCURSEL, 0, 0) != LB_ERR;
    bool chosen = SendDlgItemMessage(dialog, IDC_SELECTED, LB_GETCURSEL, 0, 0) != LB_ERR;
    bool any = SendDlgItemMessage(dialog, IDC_SELECTED, LB_GETCOUNT, 0, 0) > 0;
    EnableWindow(GetDlgItem(dialog, IDC_ADD), avail);
    EnableWindow(GetDlgItem(dialog, IDC_REMOVE), chosen);
    EnableWindow(GetDlgItem(dialog, IDC_CLEAR), any);
    // A hook that isn't installed counts as no plugin, which keeps the process colors button
    // greyed even on a PostScript printer.
    bool plugin = prt_dialog_hooks.separation_plugin && prt_dialog_hooks.separation_plugin();
    EnableWindow(GetDlgItem(dialog, IDC_PROCESS), prt_is_postscript && plugin);
}

// sep_ok recognizes process plates by comparing list entries with this result, so entries for them
// must be added under exactly this name.
std::string process_display_name(int16_t plate) {
    char name[64];
    copy_bounded(name, sizeof name, prt_process_plate_name(plate), sizeof name);
    // Converts the local copy in place; the name returned by prt_process_plate_name stays
    // unconverted.
    lmw_oem_to_ansi(name); // ordinal 75
    return name;
}

void sep_init(HWND dialog) {
    HWND avail = GetDlgItem(dialog, IDC_AVAILABLE);
    // Entry 0 of the color table is left out here and in the search in sep_ok, so a color's plate
    // number is always 1 or more.
    for (int i = 1; i < CLR_COUNT; i++) {
        if (!(color_table[i].flags & CLR_DEFINED))
            continue;
        // One byte longer than the table's field, so that a name filling the whole field can still
        // be terminated.
        char name[sizeof color_table[i].name + 1];
        copy_bounded(name, sizeof name, color_table[i].name, sizeof color_table[i].name);
        LRESULT at = SendMessage(avail, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
        // A sorted list box may place the string anywhere, so the color index travels as item data
        // and sep_add reads it back from there.
        if (at >= 0)
            SendMessage(avail, LB_SETITEMDATA, static_cast<WPARAM>(at), i);
    }
    for (int i = 0; i < prt_plate_count; i++) {
        int16_t p = prt_plates[i];
        // Negative plates are process colors, the others index the color table. Process plates are
        // left out of the list when the printer isn't PostScript, and as sep_ok rebuilds the
        // plates from the list, OK then drops them.
        if (p < 0) {
            if (prt_is_postscript && prt_process_plate_name(p))
                add_selected(dialog, process_display_name(p).c_str(), p);
        } else {
            add_selected(dialog, prt_plate_name(p), p);
        }
    }
    sep_buttons(dialog);
}

void sep_add(HWND dialog) {
    LRESULT sel = SendDlgItemMessage(dialog, IDC_AVAILABLE, LB_GETCURSEL, 0, 0);
    if (sel == LB_ERR)
        return;
    char name[64] = "";
    // LB_GETTEXT takes no buffer size, so the length is checked beforehand. The length excludes
    // the terminator: 63 characters fit in the 64 bytes, while a name of 64 is not added.
    if (SendDlgItemMessage(dialog, IDC_AVAILABLE, LB_GETTEXTLEN, static_cast<WPARAM>(sel), 0) >=
        (LRESULT)sizeof name)
        return;
    SendDlgItemMessage(dialog, IDC_AVAILABLE, LB_GETTEXT, static_cast<WPARAM>(sel),
                       reinterpret_cast<LPARAM>(name));
    int16_t index = static_cast<int16_t>(
        SendDlgItemMessage(dialog, IDC_AVAILABLE, LB_GETITEMDATA, static_cast<WPARAM>(sel), 0));
    add_selected(dialog, name, index);
}

void sep_remove(HWND dialog) {
    LRESULT sel = SendDlgItemMessage(dialog, IDC_SELECTED, LB_GETCURSEL, 0, 0);
    if (sel != LB_ERR)
        SendDlgItemMessage(dialog, IDC_SELECTED, LB_DELETESTRING, static_cast<WPARAM>(sel), 0);
}

// OK: the plate list in the order listed; false to keep the dialog open.
bool sep_ok(HWND dialog) {
    HWND list = GetDlgItem(dialog, IDC_SELECTED);
    int n = static_cast<int>(SendMessage(list, LB_GETCOUNT, 0, 0));
    // Yes returns before anything is stored, so the dialog stays open and the old plates survive.
    // No carries on and stores an empty plate list.
    if (n <= 0 && ask(dialog, 8212, "No separation colors have been specified. Would you like to try again?",
                      8204, "Note:", MB_YESNO | MB_ICONQUESTION) == IDYES)
        return false;
    // The list is rebuilt from nothing; entries beyond PRT_MAX_PLATES are dropped.
    prt_plate_count = 0;
    for (int i = 0; i < n && prt_plate_count < PRT_MAX_PLATES; i++) {
        char name[64] = "";
        if (SendMessage(list, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0) >= (LRESULT)sizeof name)
            continue;
        SendMessage(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(name));
        // Stands for no match yet. It can't collide with a real plate, as process plates run from
        // -1 to -4 and colors start at 1.
        int16_t plate = -1000;
        // Process names are tried first, so a table color shown under the same name as a process
        // plate is stored as the process plate.
        for (int16_t p = -1; p >= -4; p--)
            if (process_display_name(p) == name)
                plate = p;
        // Ends at the first matching color, and doesn't run at all if a process plate was found. A
        // name that matches neither is left out of the plates.
        for (int k = 1; plate == -1000 && k < CLR_COUNT; k++)
            if ((color_table[k].flags & CLR_DEFINED) &&
                strncmp(color_table[k].name, name, sizeof color_table[k].name) == 0)
                plate = static_cast<int16_t>(k);
        if (plate != -1000)
            prt_plates[prt_plate_count++] = plate;
    }
    return true;
}

// ---- The print options ----

void options_enable(HWND dialog) {
    // Separations and tiling are alternatives, so checking one greys the other's box. Greying
    // doesn't clear a check, and options_ok reads the checks whether or not a box is greyed.
    bool sep = IsDlgButtonChecked(dialog, IDC_SEPARATIONS) != 0;
    EnableWindow(GetDlgItem(dialog, IDC_COLORS), sep);
    EnableWindow(GetDlgItem(dialog, IDC_EMPTY), sep);
    EnableWindow(GetDlgItem(dialog, IDC_TILING), !sep);
    bool acrobat = IsDlgButtonChecked(dialog, IDC_ACROBAT) != 0;
    EnableWindow(GetDlgItem(dialog, IDC_NOTES), acrobat);
    if (HWND label = GetDlgItem(dialog, IDC_NOTES_LABEL))
        EnableWindow(label, acrobat);
}

int16_t *g_options = nullptr; // the option bits the options dialog works on

void options_init(HWND dialog) {
    // Without an option word the dialog opens as if no bits were set.
    int16_t o = g_options ? *g_options : 0;
    CheckDlgButton(dialog, IDC_REVERSED, (o & PRTSET_REVERSED) ? 1 : 0);
    CheckDlgButton(dialog, IDC_CROP, (o & PRTSET_CROP_MARKS) ? 1 : 0);
    CheckDlgButton(dialog, IDC_SEPARATIONS, (o & PRTSET_SEPARATIONS) ? 1 : 0);
    CheckDlgButton(dialog, IDC_TILING, (o & PRTSET_TILING) ? 1 : 0);
    CheckDlgButton(dialog, IDC_EMPTY, (o & PRTSET_EMPTY_PLATES) ? 1 : 0);
    // Starts checked whatever the stored bit says, in step with LMPRINTHOOK, which sets that bit
    // each time the Print dialog opens.
    CheckDlgButton(dialog, IDC_HIDDEN, 1);
    // These two settings live in globals of their own, not in the option bits.
    CheckDlgButton(dialog, IDC_ACROBAT, ps_acrobat ? 1 : 0);
    CheckDlgButton(dialog, IDC_NOTES, ps_notes ? 1 : 0);
    // Has to follow the checks above, because it reads them to decide what is greyed.
    options_enable(dialog);
}

int options_ok(HWND dialog) {
    // Built up from zero, so an unchecked box clears its bit. With collation on and only crop
    // marks checked, the stored word ends up as PRTSET_COLLATE with PRTSET_CROP_MARKS.
    int16_t bits = 0;
    if (IsDlgButtonChecked(dialog, IDC_EMPTY))
        bits |= PRTSET_EMPTY_PLATES;
    if (IsDlgButtonChecked(dialog, IDC_HIDDEN))
        bits |= PRTSET_HIDDEN_PICTURES;
    if (IsDlgButtonChecked(dialog, IDC_TILING))
        bits |= PRTSET_TILING;
    bool sep = IsDlgButtonChecked(dialog, IDC_SEPARATIONS) != 0;
    if (sep)
        bits |= PRTSET_SEPARATIONS;
    if (IsDlgButtonChecked(dialog, IDC_CROP))
        bits |= PRTSET_CROP_MARKS;
    if (IsDlgButtonChecked(dialog, IDC_REVERSED))
        bits |= PRTSET_REVERSED;
    if (g_options) // collation and the paper kind are not this dialog's
        *g_options = static_cast<int16_t>((*g_options & (PRTSET_COLLATE | PRTSET_LARGE_PAPER)) | bits);
    ps_acrobat = IsDlgButtonChecked(dialog, IDC_ACROBAT) ? 1 : 0;
    ps_notes = IsDlgButtonChecked(dialog, IDC_NOTES) ? 1 : 0;
    // Asked only after everything is stored, so a Yes loses no choice: the dialog closes with
    // OPTIONS_AGAIN and run_options opens it again.
    if (sep && prt_plate_count == 0 &&
        ask(dialog, 8212, "No separation colors have been specified. Would you like to try again?", 8204,
            "Note:", MB_YESNO | MB_ICONQUESTION) == IDYES)
        return OPTIONS_AGAIN;
    return IDOK;
}

} // namespace

extern "C" {

// TRUE means the message is dealt with here; FALSE passes it on to the common dialog's own
// handling.
LRESULT LMPRINTHOOK(HWND dialog, UINT message, WPARAM word, LPARAM lparam) {
    switch (message) {
    case WM_INITDIALOG: {
        BevelInit(dialog, 1);
        // For a print hook the lparam of WM_INITDIALOG points to the PRINTDLG that was given to
        // PrintDlg.
        g_dialog_record = reinterpret_cast<PRINTDLG *>(lparam);
        SetDlgItemInt(dialog, IDC_FROM, static_cast<UINT>(prt_settings.from_page), FALSE);
        SetDlgItemInt(dialog, IDC_TO, static_cast<UINT>(prt_settings.to_page), FALSE);
        // Stays Current if the stored value matches no row of the table.
        int control = PRT_IDC_CURRENT;
        for (const auto &b : kRangeButtons)
            if (b.value == prt_settings.range_button)
                control = b.control;
        select_range(dialog, control);
        prt_settings.options = static_cast<int16_t>(prt_settings.options | PRTSET_HIDDEN_PICTURES);
        return TRUE;
    }
    case WM_CTLCOLOR:
        return BevelCtlColor(dialog, word, lparam, 1);
    case WM_COMMAND:
        switch (LOWORD(word)) {
        case PRT_IDC_ALL:
        case PRT_IDC_PAGES:
        case PRT_IDC_LEFT:
        case PRT_IDC_RIGHT:
        case PRT_IDC_CURRENT:
            // As TRUE keeps the click from the common dialog, the checks and the page fields have
            // to be updated here.
            select_range(dialog, LOWORD(word));
            return TRUE;
        case IDOK:
            print_dialog_ok(dialog);
            return FALSE; // the common dialog goes on with OK
        case IDC_HELP:
            lmw_help(GetDlgItem(dialog, IDC_HELP), 1, HELP_PRINT);
            return TRUE;
        case IDC_OPTIONS:
            run_options(dialog);
            return TRUE;
        }
        break;
    }
    return FALSE;
}

LRESULT LMSETUPHOOK(HWND dialog, UINT message, WPARAM word, LPARAM lparam) {
    switch (message) {
    case WM_INITDIALOG:
        BevelInit(dialog, 1);
        return TRUE;
    case WM_CTLCOLOR:
        return BevelCtlColor(dialog, word, lparam, 1);
    case WM_COMMAND:
        if (LOWORD(word) == IDC_HELP) {
            lmw_help(GetDlgItem(dialog, IDC_HELP), 1, HELP_SETUP);
            return TRUE;
        }
        break;
    }
    return FALSE;
}

LRESULT LMPRINTOPTIONS(HWND dialog, UINT message, WPARAM word, LPARAM lparam) {
    switch (message) {
    case WM_INITDIALOG:
        BevelInit(dialog, 1);
        options_init(dialog);
        return TRUE;
    case WM_CTLCOLOR:
        return BevelCtlColor(dialog, word, lparam, 1);
    case WM_COMMAND:
        switch (LOWORD(word)) {
        case IDC_SEPARATIONS:
        case IDC_ACROBAT:
            options_enable(dialog);
            return TRUE;
        case IDC_COLORS:
            // This dialog writes the plate list itself on its OK, so the chosen colors stay even
            // if the options are then cancelled.
            prt_separation_colors(dialog);
            return TRUE;
        case IDOK:
            EndDialog(dialog, options_ok(dialog));
            return TRUE;
        case IDCANCEL:
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        }
        break;
    }
    return FALSE;
}

LRESULT DLGSEPCOLORSINFO(HWND dialog, UINT message, WPARAM word, LPARAM lparam) {
    switch (message) {
    case WM_INITDIALOG:
        BevelInit(dialog, 1);
        sep_init(dialog);
        return TRUE;
    case WM_CTLCOLOR:
        return BevelCtlColor(dialog, word, lparam, 1);
    case WM_COMMAND:
        switch (LOWORD(word)) {
        case IDC_AVAILABLE:
            // The notification code is taken from the high word of lparam, the 16-bit Windows
            // layout of WM_COMMAND. Any other notification, such as a changed selection, only
            // refreshes the buttons.
            if (HIWORD(lparam) == LBN_DBLCLK)
                sep_add(dialog);
            sep_buttons(dialog);
            return TRUE;
        case IDC_SELECTED:
            if (HIWORD(lparam) == LBN_DBLCLK)
                sep_remove(dialog);
            sep_buttons(dialog);
            return TRUE;
        case IDC_ADD:
            sep_add(dialog);
            sep_buttons(dialog);
            return TRUE;
        case IDC_REMOVE:
            sep_remove(dialog);
            sep_buttons(dialog);
            return TRUE;
        case IDC_CLEAR:
            SendDlgItemMessage(dialog, IDC_SELECTED, LB_RESETCONTENT, 0, 0);
            sep_buttons(dialog);
            return TRUE;
        case IDC_PROCESS:
            // add_selected skips names already listed, so pressing the button again adds nothing.
            for (int16_t p = -1; p >= -4; p--)
                add_selected(dialog, process_display_name(p).c_str(), p);
            sep_buttons(dialog);
            return TRUE;
        case IDC_SEP_OK:
            if (sep_ok(dialog))
                EndDialog(dialog, IDOK);
            return TRUE;
        case IDC_SEP_CANCEL:
        case IDCANCEL:
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        }
        break;
    }
    return FALSE;
}

// The dialog procedure reaches the caller's word through g_options, which is valid only while the
// dialog runs, so two of these can't run at once. Returns 1 for OK, 2 to be shown again, and 0 for
// Cancel or a dialog that couldn't be created.
int16_t prt_print_options(HWND parent, int16_t *options) {
    g_options = options;
    int r = DialogBox(GetModuleHandle(nullptr), "lmcdlg3", parent, LMPRINTOPTIONS);
    g_options = nullptr;
    return static_cast<int16_t>(r == IDOK ? 1 : r == OPTIONS_AGAIN ? 2 : 0);
}

int16_t prt_separation_colors(HWND parent) {
    return DialogBox(GetModuleHandle(nullptr), "IDD_SEPCOLOR", parent, DLGSEPCOLORSINFO) == IDOK ? 1 : 0;
}

int16_t prt_print_dialog(HWND parent, int16_t *range, int16_t *from, int16_t *to, int16_t *options,
                         int16_t *copies) {
    // Works on a copy of the last accepted settings, so changes made in a cancelled or refused
    // dialog are gone the next time it opens.
    prt_settings = prt_settings_saved;
    // The caller's bits are added to the saved ones; a bit the caller leaves at 0 doesn't switch
    // off a saved option.
    prt_settings.options = static_cast<int16_t>(prt_settings.options | (options ? *options : 0));
    prt_settings.wide = rnd_map.wide_page;
    // The returned value is handed back to lmw_help at the end of the function.
    int16_t before = lmw_help(nullptr, 0, HELP_PRINT);
    help_hold(1);
    PRINTDLG pd;
    lmw_print_dialog_record(main_window(parent), 7, &pd); // ordinal 134
    pd.lpfnPrintHook = LMPRINTHOOK;
    pd.lpPrintTemplateName = "lmcdlg2";
    pd.hDevMode = device_mode_copy();
    pd.nFromPage = static_cast<WORD>(prt_settings.from_page);
    pd.nToPage = static_cast<WORD>(prt_settings.to_page);
    pd.nMinPage = 1;
    pd.nMaxPage = 999;
    pd.nCopies = static_cast<WORD>(prt_settings.copies > 0 ? prt_settings.copies : 1);
    if (prt_settings.options & PRTSET_COLLATE)
        pd.Flags |= PD_COLLATE;
    int16_t ok = 0;
    // While this call runs, LMPRINTHOOK changes both prt_settings and the page numbers in this
    // record, so neither may be read for results before it returns.
    if (PrintDlg(&pd)) {
        ok = 1;
        lmw_print_set_dc(pd.hDC); // ordinal 141
        take_device_names(pd.hDevNames);
        // Uses the names stored by the line above, so the two can't change places.
        make_device_entry(prt_settings.device_entry, prt_device_name, prt_driver_name, prt_port_name);
        take_device_mode(pd.hDevMode);
        // Pages 9 to 3 end up here: the user is told and the call reports failure. The printer
        // names, device context and device mode have been taken over by then; the saved settings
        // are not touched.
        if (pd.nFromPage > pd.nToPage) {
            ask(pd.hwndOwner, 8209, "The \"from\" page entered is greater than the \"to\" page.", 8203,
                "Error!", MB_OK | MB_ICONEXCLAMATION);
            ok = 0;
        } else {
            prt_settings.from_page = static_cast<int16_t>(pd.nFromPage);
            prt_settings.to_page = static_cast<int16_t>(pd.nToPage);
            prt_settings.copies = static_cast<int16_t>(pd.nCopies >= 1 ? pd.nCopies : 1);
            // The bit is both set and cleared, since the settings may have come in with collation
            // on and the user may have switched it off.
            if (pd.Flags & PD_COLLATE)
                prt_settings.options = static_cast<int16_t>(prt_settings.options | PRTSET_COLLATE);
            else
                prt_settings.options = static_cast<int16_t>(prt_settings.options & ~PRTSET_COLLATE);
            lmw_print_to_file((pd.Flags & PD_PRINTTOFILE) ? 1 : 0); // ordinal 136
        }
    } else {
        // A plain Cancel also comes this way; CommDlgExtendedError is then 0, which tells it apart
        // from a real failure.
        lmw_print_dialog_failed(GetFocus(), CommDlgExtendedError()); // ordinal 135
    }
    g_dialog_record = nullptr;
    // Frees the handle now in the record, not the one put there, because PrintDlg may have
    // replaced it.
    if (pd.hDevMode)
        GlobalFree(pd.hDevMode);
    if (pd.hDevNames)
        GlobalFree(pd.hDevNames);
    if (ok) {
        prt_settings_saved = prt_settings;
        // The results are written only on success, and each pointer may be null. The range is the
        // stored button value less 257, so 259 would come back as 2.
        if (range)
            *range = static_cast<int16_t>(prt_settings.range_button - 257);
        if (from)
            *from = prt_settings.from_page;
        if (to)
            *to = prt_settings.to_page;
        if (options)
            *options = prt_settings.options;
        if (copies)
            *copies = prt_settings.copies;
    }
    help_hold(0);
    lmw_help(nullptr, 0, before);
    return ok;
}

void prt_printer_setup(void) {
    int16_t before = lmw_help(nullptr, 0, HELP_SETUP);
    help_hold(1);
    PRINTDLG pd;
    lmw_print_dialog_record(GetActiveWindow(), 8, &pd); // ordinal 134
    pd.lpfnSetupHook = LMSETUPHOOK;
    pd.Flags |= PD_RETURNDC;
    pd.hDevMode = device_mode_copy();
    if (PrintDlg(&pd)) {
        lmw_print_set_dc(pd.hDC); // ordinal 141
        // Locked just to learn whether the chosen printer is the system default, and unlocked
        // before take_device_names locks the same block for itself.
        const uint8_t *p = pd.hDevNames ? static_cast<const uint8_t *>(GlobalLock(pd.hDevNames)) : nullptr;
        bool is_default = false;
        if (p) {
            DEVNAMES dn;
            std::memcpy(&dn, p, sizeof dn);
            is_default = (dn.wDefault & DN_DEFAULTPRN) != 0;
            GlobalUnlock(pd.hDevNames);
        }
        take_device_names(pd.hDevNames);
        // The default printer is written to the Windows profile as device, driver and port joined
        // by commas, and the program's own device entry is emptied. Any other printer goes into
        // that entry and is then selected.
        if (is_default) {
            std::string d = std::string(prt_device_name) + "," + prt_driver_name + "," + prt_port_name;
            WriteProfileString("windows", "device", d.c_str());
            prt_settings.device_entry[0] = 0;
        } else {
            make_device_entry(prt_settings.device_entry, prt_device_name, prt_driver_name, prt_port_name);
            prt_select_device(); // ordinal 34
        }
        prt_settings_saved = prt_settings;
        take_device_mode(pd.hDevMode);
        // Both hooks must be installed before either is called; the widths are reloaded through
        // the second only if the first says the default ones are in use.
        if (prt_dialog_hooks.is_default_widths && prt_dialog_hooks.environment_widths &&
            prt_dialog_hooks.is_default_widths())
            prt_dialog_hooks.environment_widths();
    } else {
        lmw_print_dialog_failed(GetFocus(), CommDlgExtendedError()); // ordinal 135
    }
    if (pd.hDevMode)
        GlobalFree(pd.hDevMode);
    if (pd.hDevNames)
        GlobalFree(pd.hDevNames);
    help_hold(0);
    lmw_help(nullptr, 0, before);
}

void prt_dialogs_start(void (*hold)(int16_t hold)) {
    prt_dialog_hooks.help_hold = hold;
    // Installed once, whatever the printer: ps_page_hook checks at each text run whether pdfmarks
    // are wanted, so a later change of printer or Acrobat setting needs no new registration.
    rnd_hooks.pdfmark = ps_page_hook;
    win_printer_ports_refresh();
}

} // extern "C"
