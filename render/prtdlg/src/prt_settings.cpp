// The print settings: the saved and working PRINTSET, the chosen printer's
// strings and its device mode, device entries as WIN.INI and the dialogs
// write them, the device mode a job needs, the spooler test with the Print
// to File dialog, and the plate list.
#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>
#include <sys/stat.h>

#include "bevel/bevel.h"
#include "dos/dos.h"
#include "lmwinlib/print.h"
#include "render/colour.h"
#include "render/prtjob.h"
#include "render/prtset.h"
#include "win/printer.h"
#include "win/windows.h"

#include "prt_internal.h"

extern "C" {

// Turns a printer choice into the state a print job needs. prt_parse_device_entry makes one entry
// out of a profile value, prt_split_device_entry cuts it into driver, device and port, and
// prt_select_device hands those globals to the print library. prt_device_mode_valid then compares
// the held device mode with the orientation wanted, and goes to the driver through
// prt_ext_device_mode when none is held. hold_device_mode sets the mode's bytes, size and valid
// flag together, so they agree. The plate list and the print file name are kept in globals too.
PRINTSET prt_settings_saved = {0, 0, "", 1, 0, 1, PRT_RANGE_VALUE_CURRENT, 999};
// Copied once at start-up, after the saved set because objects in one file are initialised in the
// order they are defined.
PRINTSET prt_settings = prt_settings_saved;
char prt_device_name[80], prt_driver_name[80], prt_port_name[80];
int16_t prt_is_postscript = 1;
int16_t prt_plates[PRT_MAX_PLATES];
int16_t prt_plate_count;
// Larger than a DEVMODE because drivers may append private bytes to the structure;
// prt_devmode_size tells how many bytes count.
uint8_t prt_devmode[PRT_DEVMODE_BYTES];
int16_t prt_devmode_size, prt_devmode_valid;
PRTDLGHOOKS prt_dialog_hooks;

} // extern "C"

namespace prt {

void copy_bounded(char *out, size_t size, const char *in, size_t n) {
    if (!out || size == 0)
        return;
    // A null input counts as empty, and strnlen reads no further than n, so the input needs no
    // zero within n characters. With size and n both 80 and 100 characters of input, k is first
    // 80, then 79, which leaves the last byte for the zero.
    size_t k = in ? std::min(n, strnlen(in, n)) : 0;
    k = std::min(k, size - 1);
    if (k)
        std::memcpy(out, in, k);
    out[k] = 0;
}

std::string text(UINT id, const char *fallback) {
    char buf[512];
    // LoadString returns the number of characters copied, 0 when the string is missing.
    if (LoadString(GetModuleHandle(nullptr), id, buf, sizeof buf) > 0)
        return buf;
    return fallback;
}

int ask(HWND owner, UINT text_id, const char *text_fallback, UINT title_id, const char *title_fallback,
        UINT flags) {
    return MessageBox(owner, text(text_id, text_fallback).c_str(), text(title_id, title_fallback).c_str(),
                      flags);
}

void hold_device_mode(const void *mode, size_t size) {
    // A mode too short to be a DEVMODE, or too long for the buffer, is ignored and the one held
    // before stays in force.
    if (!mode || size < sizeof(DEVMODE) || size > PRT_DEVMODE_BYTES)
        return;
    std::memcpy(prt_devmode, mode, size);
    prt_devmode_size = static_cast<int16_t>(size);
    prt_devmode_valid = 1;
}

DEVMODE *held_device_mode() {
    return prt_devmode_valid ? reinterpret_cast<DEVMODE *>(prt_devmode) : nullptr;
}

void make_device_entry(char *out, const char *device, const char *driver, const char *port) {
    std::string e = std::string(device) + " " + driver + "(" + port + ")";
    copy_bounded(out, PRT_NAME_BYTES, e.c_str(), e.size());
}

} // namespace prt

using namespace prt;

extern "C" {

const char *prt_process_plate_name(int16_t plate) {
    static const char *const kNames[4] = {"Process Cyan", "Process Magenta", "Process Yellow",
                                          "Process Black"};
    return plate <= -1 && plate >= -4 ? kNames[-plate - 1] : nullptr;
}

// Answers a process name, a colour name or, for a number outside both ranges, an empty string,
// never null. A colour name lives in a static buffer that the next call overwrites, so a caller
// that wants to keep it must copy it.
const char *prt_plate_name(int16_t plate) {
    // One byte more than the table's field, so a name that fills the field still gets its
    // terminator.
    static char name[sizeof color_table[0].name + 1];
    if (const char *p = prt_process_plate_name(plate))
        return p;
    name[0] = 0;
    if (plate >= 0 && plate < CLR_COUNT)
        copy_bounded(name, sizeof name, color_table[plate].name, sizeof color_table[plate].name);
    return name;
}

// Adds a plate and answers 1; answers 0 when the plate has no name, the list is full or the name
// is already listed. Names are compared rather than numbers, so two colours of the same name share
// one plate.
int16_t prt_plate_add(int16_t plate) {
    const char *n = prt_plate_name(plate);
    if (!n[0] || prt_plate_count >= PRT_MAX_PLATES)
        return 0;
    // A copy is needed because n may point to the static buffer that the calls in the loop
    // rewrite; compared through n, a colour would match itself.
    std::string name = n;
    for (int i = 0; i < prt_plate_count; i++)
        if (name == prt_plate_name(prt_plates[i]))
            return 0;
    prt_plates[prt_plate_count++] = plate;
    return 1;
}

void prt_reset_settings(int16_t options) {
    prt_settings_saved = PRINTSET{0, 0, "", 1, options, 1, PRT_RANGE_VALUE_CURRENT, 999};
}

void prt_select_device(void) {
    lmw_print_select_device(prt_driver_name, prt_device_name, prt_port_name);
}

// Cuts an entry from the right: "My Printer PSDRV(FILE:)" gives port "FILE:", driver "PSDRV" (or
// "PSDRV.DRV" with ext) and device "My Printer". Each output must have room for PRT_NAME_BYTES.
// All three are written even when the answer is 0, which means that no "(" was found.
int16_t prt_split_device_entry(const char *entry, char *driver, int16_t ext, char *device, char *port) {
    char e[PRT_NAME_BYTES];
    copy_bounded(e, sizeof e, entry, PRT_NAME_BYTES);
    std::string s = e;
    // The last "(" opens the port, so a device name may hold parentheses of its own.
    size_t lp = s.rfind('(');
    std::string p, rest = s;
    if (lp != std::string::npos) {
        p = s.substr(lp + 1);
        size_t rp = p.find(')');
        if (rp != std::string::npos)
            p = p.substr(0, rp);
        rest = s.substr(0, lp);
    }
    while (!rest.empty() && rest.back() == ' ')
        rest.pop_back();
    size_t blank = rest.rfind(' ');
    // A single word without a blank is taken as the driver, and the device stays empty.
    std::string drv = blank == std::string::npos ? rest : rest.substr(blank + 1);
    std::string dev = blank == std::string::npos ? "" : rest.substr(0, blank);
    while (!dev.empty() && dev.back() == ' ')
        dev.pop_back();
    if (ext)
        drv += ".DRV";
    copy_bounded(driver, PRT_NAME_BYTES, drv.c_str(), drv.size());
    copy_bounded(device, PRT_NAME_BYTES, dev.c_str(), dev.size());
    copy_bounded(port, PRT_NAME_BYTES, p.c_str(), p.size());
    return lp != std::string::npos ? 1 : 0;
}

// Builds the entry for port *n, counted from 0, and moves *n to the next port, or to 0 after the
// last. For "PSDRV,FILE:,CUPS:lab", *n = 0 gives "FILE:" and sets *n to 1; *n = 1 skips one more
// comma, gives "CUPS:lab" and sets *n to 0. An *n past the last port answers 0 and is left
// unchanged.
int16_t prt_parse_device_entry(const char *device, const char *value, char *out, int16_t *n) {
    if (!device || !value || !out || !n || *n < 0)
        return 0;
    out[0] = 0;
    std::string v = value;
    size_t comma = v.find(',');
    std::string driver = v.substr(0, comma);
    while (!driver.empty() && driver.back() == ' ')
        driver.pop_back();
    if (comma == std::string::npos)
        return 0;
    size_t at = comma + 1;
    for (int i = 0; i < *n; i++) {
        size_t c = v.find(',', at);
        if (c == std::string::npos)
            return 0;
        at = c + 1;
    }
    while (at < v.size() && v[at] == ' ')
        at++;
    size_t end = v.find(',', at);
    std::string port = v.substr(at, end == std::string::npos ? std::string::npos : end - at);
    while (!port.empty() && port.back() == ' ')
        port.pop_back();
    *n = end == std::string::npos ? 0 : static_cast<int16_t>(*n + 1);
    // By now *n has moved on, so a caller can pass over an empty or "None" port and ask for the
    // next one.
    if (port.empty() || strcasecmp(port.c_str(), text(2816, "None").c_str()) == 0)
        return 0;
    std::string e = std::string(device) + " " + driver + "(" + port + ")";
    if (e.size() >= PRT_NAME_BYTES)
        return 0; // an entry the 80 characters cannot carry names no printer
    copy_bounded(out, PRT_NAME_BYTES, e.c_str(), e.size());
    return 1;
}

int16_t prt_ext_device_mode(HWND window, const char *driver, const char *device, const char *port,
                            int16_t wide) {
    typedef int (*EXTDEVICEMODE)(HWND, HINSTANCE, DEVMODE *, LPSTR, LPSTR, DEVMODE *, LPSTR, WORD);
    typedef void (*DEVICEMODE)(HWND, HINSTANCE, LPSTR, LPSTR);
    enum { MODE_UPDATE = 1, MODE_COPY = 2, MODE_MODIFY = 8 };
    HINSTANCE lib = LoadLibrary(driver);
    // A value below 32 is an error code and not a module handle, so there is nothing to free.
    if (reinterpret_cast<uintptr_t>(lib) < 32)
        return 0;
    char dev[PRT_NAME_BYTES], prt[PRT_NAME_BYTES];
    // The driver's entry points take writable strings, so they get local copies.
    copy_bounded(dev, sizeof dev, device, PRT_NAME_BYTES);
    copy_bounded(prt, sizeof prt, port, PRT_NAME_BYTES);
    int16_t go_on = 1;
    auto ext = reinterpret_cast<EXTDEVICEMODE>(GetProcAddress(lib, "ExtDeviceMode"));
    if (ext) {
        // Mode 0 asks only for the size of the driver's device mode, private bytes included; an
        // error answer is below the size of a DEVMODE and ends here too.
        int size = ext(window, lib, nullptr, dev, prt, nullptr, nullptr, 0);
        if (size < static_cast<int>(sizeof(DEVMODE)) || size > PRT_DEVMODE_BYTES) {
            FreeLibrary(lib);
            return 0;
        }
        uint8_t buf[PRT_DEVMODE_BYTES] = {};
        DEVMODE *dm = reinterpret_cast<DEVMODE *>(buf);
        // MODE_COPY fills buf with the driver's present settings, so the steps below change just
        // the orientation and, if need be, the scale.
        if (ext(window, lib, dm, dev, prt, nullptr, nullptr, MODE_COPY) != IDOK) {
            FreeLibrary(lib);
            return 0;
        }
        dm->dmOrientation = wide ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
        dm->dmFields |= DM_ORIENTATION;
        // A scale of 0 passes without a question, as does 40; 39 is the highest value that asks.
        if (dm->dmScale != 0 && dm->dmScale < 40) {
            int a =
                ask(window, 4152,
                    "The Scaling value in the printer setup dialog box is \nbelow 40%.  Mirvo Lumatra only "
                    "supports the reduced scaling to 40%.  \nThe scaling value will be changed to 40% "
                    "automatically.",
                    30507, "LM Alert", MB_OKCANCEL | MB_ICONEXCLAMATION);
            if (a != IDOK) {
                ask(window, 4153,
                    "The Scaling value has not been changed. To continue \na print operation, you must "
                    "re-enter the "
                    "scaling value. \nThe minimum scale factor acceptable to Mirvo Lumatra is 40%.",
                    30507, "LM Alert", MB_OK | MB_ICONEXCLAMATION);
                FreeLibrary(lib);
                return 0;
            }
            dm->dmScale = 40;
            dm->dmFields |= DM_SCALE;
        }
        // dm is input and output at once: MODE_MODIFY merges it into the driver's settings,
        // MODE_COPY writes the result back and MODE_UPDATE stores it. No prompt flag is given, so
        // the driver is not asked to show its dialog.
        if (ext(window, lib, dm, dev, prt, dm, nullptr, MODE_MODIFY | MODE_COPY | MODE_UPDATE) != IDOK)
            go_on = 0;
        else
            hold_device_mode(buf, static_cast<size_t>(size));
    } else {
        // A driver of the older kind: the orientation in force is asked of a
        // printer context.
        HDC ic = CreateIC(driver, dev, prt, nullptr);
        int orientation = 0;
        if (ic) {
            ORIENT o{};
            int16_t which = GETSETPAPERORIENT;
            // The first Escape asks whether the driver knows GETSETPAPERORIENT; the second, with
            // no input, reads the orientation without setting it. Failing that, the page's shape
            // decides: 279 mm wide by 216 mm high counts as 2, landscape.
            if (Escape(ic, QUERYESCSUPPORT, sizeof which, reinterpret_cast<LPCSTR>(&which), nullptr) > 0 &&
                Escape(ic, GETSETPAPERORIENT, 0, nullptr, &o) > 0)
                orientation = static_cast<int>(o.Orientation);
            else
                orientation = GetDeviceCaps(ic, HORZSIZE) > GetDeviceCaps(ic, VERTSIZE) ? 2 : 1;
            DeleteDC(ic);
        }
        // Without a printer context the orientation is still 0, which matches neither 1 nor 2, so
        // the question is asked.
        if (orientation != (wide ? 2 : 1)) {
            int a =
                ask(window, 8206, "The page orientation selected does not match the document's orientation.",
                    8204, "Note:", MB_OKCANCEL | MB_ICONEXCLAMATION);
            if (a == IDOK) {
                if (auto setup = reinterpret_cast<DEVICEMODE>(GetProcAddress(lib, "DeviceMode")))
                    setup(window, lib, dev, prt);
            } else {
                go_on = 0;
            }
        }
    }
    FreeLibrary(lib);
    return go_on;
}

// Answers 1 when the job can go on in the orientation asked for, 0 when the driver, the user or
// the making of a printer context stops it.
int16_t prt_device_mode_valid(int16_t wide) {
    DEVMODE *dm = held_device_mode();
    if (!dm) {
        // The stored driver name has no extension. Strings not yet chosen fall back to the
        // PostScript printer on the file port.
        std::string d = std::string(prt_driver_name[0] ? prt_driver_name : WIN_PS_DRIVER) + ".DRV";
        char driver[PRT_NAME_BYTES];
        copy_bounded(driver, sizeof driver, d.c_str(), d.size());
        const char *device = prt_device_name[0] ? prt_device_name : WIN_PS_DEVICE;
        const char *port = prt_port_name[0] ? prt_port_name : WIN_PORT_FILE;
        return prt_ext_device_mode(GetActiveWindow(), driver, device, port, wide);
    }
    int16_t want = wide ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
    if (dm->dmOrientation == want)
        return 1;
    // The change is made on a copy and held only once a context has been made from it, so a
    // failure leaves the held mode untouched.
    uint8_t copy[PRT_DEVMODE_BYTES];
    std::memcpy(copy, prt_devmode, static_cast<size_t>(prt_devmode_size));
    DEVMODE *c = reinterpret_cast<DEVMODE *>(copy);
    c->dmOrientation = want;
    c->dmFields |= DM_ORIENTATION;
    HDC dc = lmw_print_make_dc(c);
    if (!dc)
        return 0;
    lmw_print_set_dc(dc);
    hold_device_mode(copy, static_cast<size_t>(prt_devmode_size));
    return 1;
}

LRESULT DLGPRTFL(HWND dialog, UINT message, WPARAM word, LPARAM lparam) {
    enum { ID_NAME = 103 };
    switch (message) {
    case WM_INITDIALOG:
        BevelInit(dialog, 1);
        // One less than the buffer, which leaves room for the terminator.
        SendDlgItemMessage(dialog, ID_NAME, EM_LIMITTEXT, sizeof prt_state.print_file - 1, 0);
        SetDlgItemText(dialog, ID_NAME, prt_state.print_file);
        EnableWindow(GetDlgItem(dialog, IDOK), prt_state.print_file[0] != 0);
        return TRUE;
    case WM_CTLCOLOR:
        return BevelCtlColor(dialog, word, lparam, 1);
    case WM_COMMAND:
        switch (LOWORD(word)) {
        case ID_NAME:
            if (HIWORD(lparam) == EN_CHANGE)
                EnableWindow(GetDlgItem(dialog, IDOK), GetWindowTextLength(GetDlgItem(dialog, ID_NAME)) > 0);
            return TRUE;
        case IDOK: {
            char name[sizeof prt_state.print_file] = "";
            GetDlgItemText(dialog, ID_NAME, name, sizeof name);
            if (!name[0])
                return TRUE;
            char host[4096];
            struct stat st;
            // The question comes up only for a name that leads to an existing file; any answer but
            // Yes returns to the dialog with print_file unchanged.
            if (dos_to_linux(name, 0, host, sizeof host) == 0 && stat(host, &st) == 0 &&
                ask(dialog, 4260, "File Exists. Overwrite?", 9000, "LM Alert", MB_YESNO | MB_ICONQUESTION) !=
                    IDYES)
                return TRUE;
            copy_bounded(prt_state.print_file, sizeof prt_state.print_file, name, sizeof name);
            EndDialog(dialog, IDOK);
            return TRUE;
        }
        case IDCANCEL:
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        }
        break;
    }
    return FALSE;
}

// Answers 1 once the user has given a print file name, which arrives in prt_state.print_file. A
// spooler set to "yes" in the profile ends in 0 before the dialog opens.
int16_t prt_check_spooler(void) {
    char spooler[16] = "";
    GetProfileString("windows", "spooler", "", spooler, sizeof spooler);
    HWND owner = GetActiveWindow();
    if (strcasecmp(spooler, "yes") == 0) {
        ask(owner, 4263,
            "Mirvo Lumatra can't print a publication to a file \nwith the print spooler loaded.  Please turn "
            "off \nthe "
            "print spooler and try again.",
            9000, "LM Alert", MB_OK | MB_ICONEXCLAMATION);
        return 0;
    }
    return DialogBox(GetModuleHandle(nullptr), "IDD_WPRTFILE", owner, DLGPRTFL) == IDOK ? 1 : 0;
}

} // extern "C"
