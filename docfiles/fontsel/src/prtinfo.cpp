// The printer-information form: devices, their screen fonts and the width
// table.
#include "docfiles/prtinfo.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

#include "dialogs/dlgrun.h"
#include "dialogs/dlgtree.h"
#include "docfiles/dfhost.h"
#include "docfiles/widtable.h"
#include "dos/dos.h"
#include "win/windows.h"

// Runs the form on which the user picks an output device, edits the extension of its screen fonts
// and loads a width table. The form edits the global extensions in place, so prt_info_dialog saves
// them and the width-file path first and puts them back on Cancel. The device table has to be
// filled beforehand, since a device with code 0 gets no row.
PRTDEVICE prt_devices[PRT_DEVICES];
char prt_screen_ext[PRT_DEVICES][PRT_EXT_BYTES];
// An index into prt_devices, not a device code or a row of the form.
int prt_device_current;

namespace {

// The printers WIN.INI names under [devices], whatever the device index.
int profile_printer(int, int n, char *out, int size) {
    char keys[2048];
    int len = GetProfileString("devices", nullptr, "", keys, sizeof keys);
    int i = 0;
    // With a null key GetProfileString returns the key names in a row, each ended by a zero byte
    // and the list by one more. Hence the step of strlen + 1 and the stop at an empty name.
    for (const char *k = keys; k < keys + len && *k; k += strlen(k) + 1)
        if (i++ == n) {
            snprintf(out, (size_t)size, "%s", k);
            return 1;
        }
    return 0;
}

// Copies text into an object's own buffer, within the room it has.
void put_text(int16_t object, const char *text) {
    char *buffer = dlg_obj_text(object);
    if (!buffer)
        return;
    size_t room = strlen(buffer);
    memset(buffer, ' ', room);
    size_t n = strlen(text) < room ? strlen(text) : room;
    memcpy(buffer, text, n);
    buffer[n] = 0;
}

// Cuts the typed extension to PRT_EXT_BYTES - 1 characters and raises a to z to capitals, so vga
// is stored as VGA. A missing text gives an empty extension.
void get_ext(char *out) {
    char *text = dlg_obj_text(PRTINFO_SCREEN);
    snprintf(out, PRT_EXT_BYTES, "%s", text ? text : "");
    for (char *p = out; *p; p++)
        if (*p >= 'a' && *p <= 'z')
            *p = (char)(*p - 32);
}

// Asks the hook for printers until it returns 0 or a name matches d.printer without regard to
// case. The first name is the fallback; with no printers the text is empty.
void show_device(int index) {
    char text[PRT_EXT_BYTES];
    snprintf(text, sizeof text, "%s", prt_screen_ext[index]);
    char *field = dlg_obj_text(PRTINFO_SCREEN);
    TEDINFO *t = dlg_obj_tedinfo(PRTINFO_SCREEN);
    if (field && t)
        snprintf(field, (size_t)t->te_txtlen, "%s", text);
    // The device's printer, when Windows has it; else the first printer of
    // that device.
    char printer[64] = "", first[64] = "";
    const PRTDEVICE &d = prt_devices[index];
    for (int n = 0; prt_windows_printer && prt_windows_printer(d.code, n, printer, sizeof printer); n++) {
        if (n == 0)
            snprintf(first, sizeof first, "%s", printer);
        if (strncasecmp(printer, d.printer, sizeof d.printer) == 0) {
            first[0] = 0;
            snprintf(first, sizeof first, "%s", printer);
            break;
        }
    }
    put_text(PRTINFO_PRINTER, first);
}

// The device rows: one per device of the table, the chosen one marked.
int show_rows(int *rows, int chosen) {
    int count = 0;
    for (int i = 0; i < PRT_DEVICES; i++) {
        if (!prt_devices[i].code)
            continue;
        char name[40];
        snprintf(name, sizeof name, "%s%.32s", i == chosen ? "> " : "  ", prt_devices[i].name);
        // Maps a form row back to its table index, because devices with code 0 leave gaps: with
        // codes at 0, 2 and 4, rows becomes {0, 2, 4} and row 1 means device 2.
        rows[count] = i;
        int16_t object = (int16_t)(PRTINFO_FIRST_DEVICE + count++);
        put_text(object, name);
        dlg_select(object, i == chosen);
    }
    return count;
}

void show_width_table(void) {
    put_text(PRTINFO_WIDTH, wid_table.desc);
}

} // namespace

// Replaceable hook: writes the n-th printer of a device and returns 1, or returns 0 when there is
// none, which ends the loop in show_device.
int (*prt_windows_printer)(int device, int n, char *out, int size) = profile_printer;

void prt_devices_reset(void) {
    memset(prt_devices, 0, sizeof prt_devices);
    for (auto &e : prt_screen_ext)
        snprintf(e, sizeof e, "EGA");
    prt_device_current = 0;
}

int wid_fonts_dir_test(const char *ext) {
    DOSFIND f;
    char spec[DOS_MAXPATH];
    // A match in C:\LMFONTS makes that folder the one searched for the extension; otherwise the
    // root of C: is searched.
    bool lmfonts = dos_find_first("C:\\LMFONTS\\*.*", 0, &f) == DOSERR_NONE;
    snprintf(spec, sizeof spec, "%s*.%s", lmfonts ? "C:\\LMFONTS\\" : "C:\\", ext);
    return dos_find_first(spec, 0, &f) == DOSERR_NONE;
}

int prt_info_dialog(void) {
    char desc[17], path[DOS_MAXPATH];
    wid_manage(0, desc, path);
    char saved_ext[PRT_DEVICES][PRT_EXT_BYTES];
    memcpy(saved_ext, prt_screen_ext, sizeof saved_ext);
    int width_changed = 0;
    if (dlg_tree_load(0, PRTINFO_TREE, &dlg_tree) < 0 || !dlg_tree)
        return 0;
    // One row per device of the table, the rest hidden.
    int rows[PRT_DEVICES];
    for (int i = 0; i < PRT_DEVICES; i++)
        dlg_tree[PRTINFO_FIRST_DEVICE + i].ob_flags &= (uint16_t)~OBF_HIDETREE;
    int count = show_rows(rows, prt_device_current);
    for (int r = count; r < PRT_DEVICES; r++)
        dlg_tree[PRTINFO_FIRST_DEVICE + r].ob_flags |= OBF_HIDETREE;
    int row = 0;
    for (int r = 0; r < count; r++)
        if (rows[r] == prt_device_current)
            row = r;
    show_width_table();
    if (count)
        show_device(rows[row]);
    dlg_setup(DLG_SETUP_CENTRE | DLG_SETUP_OPEN | DLG_SETUP_RESET);
    int16_t exit = 0;
    for (;;) {
        exit = (int16_t)(dlg_do(0) & 0x7FFF);
        if (exit >= PRTINFO_FIRST_DEVICE && exit < PRTINFO_FIRST_DEVICE + count) {
            // The typed text belongs to the row being left, so it is stored before row moves on;
            // the other order would give it to the new device.
            get_ext(prt_screen_ext[rows[row]]);
            row = exit - PRTINFO_FIRST_DEVICE;
            show_rows(rows, rows[row]);
            show_device(rows[row]);
            continue;
        }
        if (exit == PRTINFO_LOAD) {
            dlg_tree[PRTINFO_LOAD].ob_state &= (uint16_t)~OBS_SELECTED;
            char d2[17], p2[DOS_MAXPATH];
            wid_manage(0, d2, p2);
            if (wid_manage(1, d2, p2) && wid_manage(2, d2, p2))
                width_changed = 1;
            else
                wid_manage(3, d2, p2);
            show_width_table();
            continue;
        }
        break;
    }
    int changed = 0;
    if (exit == PRTINFO_OK && count) {
        get_ext(prt_screen_ext[rows[row]]);
        for (int i = 0; i < PRT_DEVICES; i++) {
            // Extensions left as they were are not looked up on disk, so a device nobody touched
            // raises no alert.
            if (strcmp(prt_screen_ext[i], saved_ext[i]) == 0)
                continue;
            if (!wid_fonts_dir_test(prt_screen_ext[i])) {
                df_host.alert_msg(MSG_NO_SCREEN_FONTS, prt_screen_ext[i], 1);
                memcpy(prt_screen_ext[i], saved_ext[i], PRT_EXT_BYTES);
            } else if (i == rows[row]) {
                // A new extension on another device is kept too, but does not count as a change
                // for the return value.
                changed = 1;
            }
        }
        if (prt_device_current != rows[row])
            changed = 1;
        prt_device_current = rows[row];
        changed |= width_changed;
    } else if (exit != PRTINFO_OK) {
        // Cancel: the table, the extensions and the width-file path as they were.
        memcpy(prt_screen_ext, saved_ext, sizeof saved_ext);
        if (width_changed) {
            // The old path has to be back before wid_load reads the table again.
            wid_manage(3, desc, path);
            wid_load();
        }
    }
    dlg_setup(DLG_SETUP_CLOSE);
    return changed;
}
