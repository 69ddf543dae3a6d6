// MIRVOPS.DRV: the PostScript printer driver as programs load it by name
// for its device-mode functions. Its settings live in WIN.INI, one section
// per device and port, read and written through the printer library.
#include <cstring>

#include "win/printer.h"
#include "win/user.h"

namespace {

// Device-mode request bits of ExtDeviceMode.
enum { MODE_UPDATE = 1, MODE_COPY = 2, MODE_PROMPT = 4, MODE_MODIFY = 8 };

void settings_to_devmode(const char *device, const WIN_PSSETTINGS &s, WIN_PSDEVMODE *out) {
    std::memset(out, 0, sizeof *out);
    std::strncpy(out->dm.dmDeviceName, device ? device : WIN_PS_DEVICE, CCHDEVICENAME - 1);
    out->dm.dmSpecVersion = 0x30A;
    out->dm.dmDriverVersion = 0x100;
    out->dm.dmSize = sizeof(DEVMODE);
    out->dm.dmDriverExtra = sizeof(WIN_PSDEVMODE) - sizeof(DEVMODE);
    out->dm.dmFields =
        DM_ORIENTATION | DM_PAPERSIZE | DM_COPIES | DM_SCALE | DM_PRINTQUALITY | DM_COLOR | DM_DUPLEX;
    out->dm.dmOrientation = s.orientation;
    out->dm.dmPaperSize = s.paper;
    out->dm.dmCopies = s.copies;
    out->dm.dmScale = s.scale;
    out->dm.dmPrintQuality = s.resolution;
    out->dm.dmColor = s.color;
    out->dm.dmDuplex = s.duplex;
    out->turn_wide = s.turn_wide;
}

void merge_devmode(WIN_PSSETTINGS *s, const DEVMODE *in) {
    const DEVMODE &d = *in;
    int w, h;
    if ((d.dmFields & DM_ORIENTATION) &&
        (d.dmOrientation == DMORIENT_PORTRAIT || d.dmOrientation == DMORIENT_LANDSCAPE))
        s->orientation = d.dmOrientation;
    if ((d.dmFields & DM_PAPERSIZE) && win_ps_paper_size(d.dmPaperSize, &w, &h))
        s->paper = d.dmPaperSize;
    if ((d.dmFields & DM_COPIES) && d.dmCopies >= 1 && d.dmCopies <= 999)
        s->copies = d.dmCopies;
    if ((d.dmFields & DM_SCALE) && d.dmScale >= 0 && d.dmScale <= 400)
        s->scale = d.dmScale;
    if ((d.dmFields & DM_PRINTQUALITY) && (d.dmPrintQuality == 300 || d.dmPrintQuality == 600))
        s->resolution = d.dmPrintQuality;
    if ((d.dmFields & DM_COLOR) && (d.dmColor == DMCOLOR_MONOCHROME || d.dmColor == DMCOLOR_COLOR))
        s->color = d.dmColor;
    if ((d.dmFields & DM_DUPLEX) && d.dmDuplex >= DMDUP_SIMPLEX && d.dmDuplex <= DMDUP_HORIZONTAL)
        s->duplex = d.dmDuplex;
    // The driver's own bytes, when the record carries them.
    if (d.dmSize == sizeof(DEVMODE) && d.dmDriverExtra >= sizeof(WIN_PSDEVMODE) - sizeof(DEVMODE)) {
        const WIN_PSDEVMODE *x = reinterpret_cast<const WIN_PSDEVMODE *>(in);
        if (x->turn_wide == 0 || x->turn_wide == 1)
            s->turn_wide = x->turn_wide;
    }
}

} // namespace

extern "C" {

// The device mode of a device on a port: mode 0 answers the record's size;
// otherwise the settings (merged with `in` under MODE_MODIFY) are copied to
// `out` (MODE_COPY) and written back (MODE_UPDATE). A setup dialog
// (MODE_PROMPT) is not offered: the request answers IDCANCEL and changes
// nothing. Answers IDOK, or -1 for a bad request.
__attribute__((visibility("default"))) int ExtDeviceMode(HWND window, HINSTANCE driver, DEVMODE *out,
                                                         LPSTR device, LPSTR port, DEVMODE *in, LPSTR profile,
                                                         WORD mode) {
    (void)window;
    (void)driver;
    (void)profile;
    if (mode == 0)
        return sizeof(WIN_PSDEVMODE);
    if (mode & MODE_PROMPT)
        return IDCANCEL;
    WIN_PSSETTINGS s;
    win_ps_settings_read(device, port, &s);
    if ((mode & MODE_MODIFY) && in)
        merge_devmode(&s, in);
    if (mode & MODE_COPY) {
        if (!out)
            return -1;
        settings_to_devmode(device, s, reinterpret_cast<WIN_PSDEVMODE *>(out));
    }
    if ((mode & MODE_UPDATE) && !win_ps_settings_write(device, port, &s))
        return -1;
    return IDOK;
}

// The older set-up entry: the settings stay as they are (no dialog).
__attribute__((visibility("default"))) void DeviceMode(HWND window, HINSTANCE driver, LPSTR device,
                                                       LPSTR port) {
    (void)window;
    (void)driver;
    WIN_PSSETTINGS s;
    win_ps_settings_read(device, port, &s);
    win_ps_settings_write(device, port, &s);
}

} // extern "C"
