// The PostScript printer of the Windows stand-in: its settings in WIN.INI,
// its ports (FILE: and the print server's queues), the spooler that hands a
// job to a queue, and printer contexts with their escapes and capabilities.
#include <cups/cups.h>
#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <strings.h>
#include <vector>

#include "win/gdi.h"
#include "win/kernel.h"
#include "win/printer.h"

namespace {

// Gives the reader and the writer of settings the same WIN.INI section name, device and port
// joined by a comma; if they built it differently, saved settings would not be found again. A null
// or empty part falls back to its default, and a part is cut at 80 characters, so the name has at
// most 161.
std::string section_of(const char *device, const char *port) {
    std::string d = device && *device ? device : WIN_PS_DEVICE;
    std::string p = port && *port ? port : WIN_PORT_FILE;
    return d.substr(0, 80) + "," + p.substr(0, 80);
}

// The lookup passes an empty default, so a missing key shows as an empty buffer. The whole text
// must be a number within lo..hi: "300" passes, while "300dpi" stops the parse at the d and gives
// def. A number out of range gives def too, it is not clamped.
int read_int(const std::string &section, const char *key, int def, int lo, int hi) {
    char buf[32] = "";
    GetProfileString(section.c_str(), key, "", buf, sizeof buf);
    char *end = nullptr;
    long v = std::strtol(buf, &end, 10);
    if (!buf[0] || (end && *end) || v < lo || v > hi)
        return def;
    return static_cast<int>(v);
}

struct PaperSize {
    int code, w, h; // tenths of a millimetre
};
// Sizes are those of an upright sheet; callers swap them for landscape. A code missing from this
// table is refused as a paper wherever settings are taken in.
const PaperSize papers[] = {
    {DMPAPER_LETTER, 2159, 2794}, {DMPAPER_LEGAL, 2159, 3556}, {DMPAPER_TABLOID, 2794, 4318},
    {DMPAPER_A4, 2100, 2970},     {DMPAPER_A3, 2970, 4200},    {DMPAPER_A5, 1480, 2100},
    {DMPAPER_B5, 1820, 2570},
};

// ---- Printer contexts ----

struct PrinterDC {
    std::string device, port;
    WIN_PSSETTINGS set;
};
// Having an entry here is what makes an HDC a printer context. The map is built on first use and
// is not deleted, so it does not depend on the order in which statics are set up or torn down.
std::map<HDC, PrinterDC> &printer_dcs() {
    static auto *m = new std::map<HDC, PrinterDC>;
    return *m;
}

bool is_our_driver(const char *driver) {
    if (!driver)
        return false;
    std::string d = driver;
    // The last of the three separators counts, so "C:\WIN\NAME.DRV" and "C:NAME.DRV" both come
    // down to NAME.DRV before the extension is dropped.
    size_t slash = d.find_last_of("\\/:");
    if (slash != std::string::npos)
        d = d.substr(slash + 1);
    if (d.size() > 4 && strcasecmp(d.c_str() + d.size() - 4, ".DRV") == 0)
        d = d.substr(0, d.size() - 4);
    return strcasecmp(d.c_str(), WIN_PS_DRIVER) == 0;
}

// Lays a caller's DEVMODE over settings already read. A field counts if its dmFields bit is set
// and its value is valid; otherwise the earlier value stays, so one bad field does not spoil the
// rest. turn_wide is not touched here.
void apply_devmode(WIN_PSSETTINGS *s, const DEVMODE *dm) {
    if (!dm)
        return;
    if ((dm->dmFields & DM_ORIENTATION) &&
        (dm->dmOrientation == DMORIENT_PORTRAIT || dm->dmOrientation == DMORIENT_LANDSCAPE))
        s->orientation = dm->dmOrientation;
    // The lookup serves only as a test that the paper is known; the sizes it fills in are not
    // used.
    int w, h;
    if ((dm->dmFields & DM_PAPERSIZE) && win_ps_paper_size(dm->dmPaperSize, &w, &h))
        s->paper = dm->dmPaperSize;
    if ((dm->dmFields & DM_COPIES) && dm->dmCopies >= 1 && dm->dmCopies <= 999)
        s->copies = dm->dmCopies;
    if ((dm->dmFields & DM_SCALE) && dm->dmScale >= 0 && dm->dmScale <= 400)
        s->scale = dm->dmScale;
    if ((dm->dmFields & DM_PRINTQUALITY) && (dm->dmPrintQuality == 300 || dm->dmPrintQuality == 600))
        s->resolution = dm->dmPrintQuality;
    if ((dm->dmFields & DM_DUPLEX) && dm->dmDuplex >= DMDUP_SIMPLEX && dm->dmDuplex <= DMDUP_HORIZONTAL)
        s->duplex = dm->dmDuplex;
    if ((dm->dmFields & DM_COLOR) && (dm->dmColor == DMCOLOR_MONOCHROME || dm->dmColor == DMCOLOR_COLOR))
        s->color = dm->dmColor;
}

HDC printer_create(LPCSTR driver, LPCSTR device, LPCSTR output, const void *init) {
    if (!is_our_driver(driver))
        return nullptr;
    // The handle comes from a display context, and the map entry added below turns it into a
    // printer. "DISPLAY" fails the driver check above, so this hook would answer null if asked
    // about it.
    HDC dc = CreateIC("DISPLAY", nullptr, nullptr, nullptr);
    if (!dc)
        return nullptr;
    PrinterDC p;
    p.device = device ? device : WIN_PS_DEVICE;
    p.port = output ? output : WIN_PORT_FILE;
    // WIN.INI comes first and the DEVMODE second, so what the caller asks for wins over what was
    // saved. A non-null init must point to a DEVMODE.
    win_ps_settings_read(p.device.c_str(), p.port.c_str(), &p.set);
    apply_devmode(&p.set, static_cast<const DEVMODE *>(init));
    printer_dcs()[dc] = p;
    return dc;
}

// Capabilities of a printer context; 0 when hdc is not one.
int printer_caps(HDC hdc, int index, int *value) {
    auto it = printer_dcs().find(hdc);
    if (it == printer_dcs().end())
        return 0;
    const WIN_PSSETTINGS &s = it->second.set;
    // Letter stays in place if the lookup fails, because win_ps_paper_size writes nothing for an
    // unknown code.
    int w = 2159, h = 2794;
    win_ps_paper_size(s.paper, &w, &h);
    // Swapping before the switch makes sizes in millimetres and in dots both follow the
    // orientation.
    if (s.orientation == DMORIENT_LANDSCAPE)
        std::swap(w, h);
    switch (index) {
    case TECHNOLOGY:
        *value = DT_RASPRINTER;
        break;
    // Tenths of a millimetre are rounded to whole ones: Letter's 2159 becomes 2164 / 10 = 216, and
    // its height 2794 becomes 279.
    case HORZSIZE:
        *value = (w + 5) / 10;
        break;
    case VERTSIZE:
        *value = (h + 5) / 10;
        break;
    // An inch is 254 tenths of a millimetre, so Letter at 600 dots per inch is 2159 * 600 / 254 =
    // 5100 dots wide. Fractions are dropped: A4's 2100 gives 4960.
    case HORZRES:
        *value = static_cast<int>(static_cast<long>(w) * s.resolution / 254);
        break;
    case VERTRES:
        *value = static_cast<int>(static_cast<long>(h) * s.resolution / 254);
        break;
    case LOGPIXELSX:
    case LOGPIXELSY:
        *value = s.resolution;
        break;
    case BITSPIXEL:
        *value = 1;
        break;
    case PLANES:
        *value = 1;
        break;
    case NUMCOLORS:
        *value = s.color == DMCOLOR_COLOR ? 256 : 2;
        break;
    case ASPECTX:
    case ASPECTY:
        *value = s.resolution;
        break;
    // The diagonal of a square dot grid, resolution times the root of two, rounded: 600 gives 849
    // and 300 gives 424.
    case ASPECTXY:
        *value = static_cast<int>(s.resolution * 1.41421356 + 0.5);
        break;
    case RASTERCAPS:
        *value = RC_BITBLT | RC_BITMAP64 | RC_GDI20_OUTPUT | RC_DI_BITMAP | RC_STRETCHDIB;
        break;
    default:
        return 0; // the display's answer
    }
    return 1;
}

// Erasing a handle that has no entry does nothing. The entry has to go with its context, or a
// later context given the same handle value would be taken for a printer.
void printer_destroy(HDC hdc) {
    printer_dcs().erase(hdc);
}

// The constructor of the static object below registers the hooks during start-up, with no call
// from elsewhere. The table is static because its address is handed over and must outlast the
// constructor.
struct Install {
    Install() {
        static const WIN_PRINTERHOOKS hooks = {printer_create, printer_caps, printer_destroy};
        win_gdi_set_printer_hooks(&hooks);
    }
};
Install install;

// A queue name becomes part of a comma-separated WIN.INI value and also a key, so it may hold
// neither separators, spaces nor INI punctuation: "a,b" would read back as two ports. Allowed are
// 1 to 40 printable ASCII characters.
bool fits_device_entry(const char *queue) {
    size_t n = std::strlen(queue);
    if (n == 0 || n > 40)
        return false;
    for (size_t i = 0; i < n; i++) {
        unsigned char c = static_cast<unsigned char>(queue[i]);
        if (c <= 32 || c >= 127 || std::strchr(",()[]=;\"", c))
            return false;
    }
    return true;
}

} // namespace

extern "C" {

// Either pointer may be null, which lets callers use this as a plain validity test. On 0 neither
// output is written, and printer_caps relies on that.
int win_ps_paper_size(int paper, int *width, int *height) {
    for (const PaperSize &p : papers)
        if (p.code == paper) {
            if (width)
                *width = p.w;
            if (height)
                *height = p.h;
            return 1;
        }
    return 0;
}

// A missing or bad key falls back to its own default without affecting the others, so the result
// is complete and the return value is 1 in every case.
int win_ps_settings_read(const char *device, const char *port, WIN_PSSETTINGS *out) {
    std::string sec = section_of(device, port);
    WIN_PSSETTINGS s;
    s.orientation = static_cast<short>(read_int(sec, "Orientation", DMORIENT_PORTRAIT, 1, 2));
    s.paper = static_cast<short>(read_int(sec, "PaperSize", DMPAPER_LETTER, 1, 256));
    // A number can lie within 1..256 and still have no entry in the paper table; it then becomes
    // Letter.
    if (!win_ps_paper_size(s.paper, nullptr, nullptr))
        s.paper = DMPAPER_LETTER;
    s.copies = static_cast<short>(read_int(sec, "Copies", 1, 1, 999));
    s.scale = static_cast<short>(read_int(sec, "Scale", 100, 0, 400));
    // The range check lets through values between the two resolutions, so 450 ends up as 600.
    // apply_devmode differs: there 450 leaves the earlier value alone.
    int res = read_int(sec, "Resolution", 600, 300, 600);
    s.resolution = static_cast<short>(res == 300 ? 300 : 600);
    s.duplex = static_cast<short>(read_int(sec, "Duplex", DMDUP_SIMPLEX, 1, 3));
    s.color = static_cast<short>(read_int(sec, "Color", DMCOLOR_COLOR, 1, 2));
    s.turn_wide = static_cast<short>(read_int(sec, "TurnWidePages", 1, 0, 1));
    *out = s;
    return 1;
}

// Values are written unchecked; one out of range is replaced when win_ps_settings_read next reads
// it. A failed write stops the loop, with the keys before it already stored.
int win_ps_settings_write(const char *device, const char *port, const WIN_PSSETTINGS *in) {
    std::string sec = section_of(device, port);
    const std::pair<const char *, int> keys[] = {
        {"Orientation", in->orientation},
        {"PaperSize", in->paper},
        {"Copies", in->copies},
        {"Scale", in->scale},
        {"Resolution", in->resolution},
        {"Duplex", in->duplex},
        {"Color", in->color},
        {"TurnWidePages", in->turn_wide},
    };
    for (const auto &k : keys)
        if (!WriteProfileString(sec.c_str(), k.first, std::to_string(k.second).c_str()))
            return 0;
    return 1;
}

namespace {

// The print-server library is opened when a queue is first asked for, so
// that programs that never print do not load it and the many it needs.
struct CupsApi {
    // The pointer types are taken from the library's header, so calls through them are checked by
    // the compiler although the addresses are looked up at run time.
    decltype(&::cupsGetDests2) get_dests = nullptr;
    decltype(&::cupsFreeDests) free_dests = nullptr;
    decltype(&::cupsAddOption) add_option = nullptr;
    decltype(&::cupsPrintFile2) print_file = nullptr;
    decltype(&::cupsFreeOptions) free_options = nullptr;
    decltype(&::cupsLastErrorString) last_error = nullptr;
};

const CupsApi *cups_api(void) {
    static CupsApi api;
    // -1 means not tried yet, 0 failed, 1 ready. It is set to 0 before the attempt, so a failure
    // is remembered and the library is not searched for at every call.
    static int loaded = -1;
    if (loaded < 0) {
        loaded = 0;
        if (void *lib = dlopen("libcups.so.2", RTLD_NOW | RTLD_LOCAL)) {
            // The addresses are gathered in a local copy and published only when all six are
            // found, so callers get a full table or null. The library stays open because the table
            // points into it.
            CupsApi a;
            a.get_dests = reinterpret_cast<decltype(a.get_dests)>(dlsym(lib, "cupsGetDests2"));
            a.free_dests = reinterpret_cast<decltype(a.free_dests)>(dlsym(lib, "cupsFreeDests"));
            a.add_option = reinterpret_cast<decltype(a.add_option)>(dlsym(lib, "cupsAddOption"));
            a.print_file = reinterpret_cast<decltype(a.print_file)>(dlsym(lib, "cupsPrintFile2"));
            a.free_options = reinterpret_cast<decltype(a.free_options)>(dlsym(lib, "cupsFreeOptions"));
            a.last_error = reinterpret_cast<decltype(a.last_error)>(dlsym(lib, "cupsLastErrorString"));
            if (a.get_dests && a.free_dests && a.add_option && a.print_file && a.free_options && a.last_error) {
                api = a;
                loaded = 1;
            }
        }
    }
    return loaded == 1 ? &api : nullptr;
}

} // namespace

// Rebuilds the printer's port list in WIN.INI and returns its length. With one queue named office
// the list is FILE: and CUPS:office, the devices entry is the driver name followed by both, and
// the result is 2.
int win_printer_ports_refresh(void) {
    std::vector<std::string> ports = {WIN_PORT_FILE};
    // Without the print-server library only the file port is offered.
    if (const CupsApi *cups = cups_api()) {
        cups_dest_t *dests = nullptr;
        int n = cups->get_dests(CUPS_HTTP_DEFAULT, &dests);
        // Destinations with an instance are passed over, since a port carries just the queue's
        // name.
        for (int i = 0; i < n; i++)
            if (!dests[i].instance && fits_device_entry(dests[i].name))
                ports.push_back(std::string(WIN_PORT_QUEUE_PREFIX) + dests[i].name);
        cups->free_dests(n, dests);
    }
    std::string value = WIN_PS_DRIVER;
    for (const std::string &p : ports) {
        value += "," + p;
        WriteProfileString("ports", p.c_str(), "");
    }
    WriteProfileString("devices", WIN_PS_DEVICE, value.c_str());
    // The default printer is set only when none is named, so an existing choice survives a
    // refresh.
    char def[256] = "";
    GetProfileString("windows", "device", "", def, sizeof def);
    if (!def[0])
        WriteProfileString("windows", "device", WIN_PS_DEVICE "," WIN_PS_DRIVER "," WIN_PORT_FILE);
    return static_cast<int>(ports.size());
}

// The prefix is matched in either case but the name is copied as written: "cups:Lab_2" gives
// Lab_2. An accepted name has at most 40 characters, so 41 bytes hold it; a smaller buffer gets it
// cut short.
int win_port_queue_name(const char *port, char *queue, size_t size) {
    size_t k = std::strlen(WIN_PORT_QUEUE_PREFIX);
    if (!port || strncasecmp(port, WIN_PORT_QUEUE_PREFIX, k) != 0 || !port[k])
        return 0;
    if (!fits_device_entry(port + k))
        return 0;
    if (queue && size)
        std::snprintf(queue, size, "%s", port + k);
    return 1;
}

// Returns the server's job number, which is above 0, or 0 with the reason in error when a buffer
// is given. The file at path is not removed here; that is left to the caller.
int win_spool_submit(const char *queue, const char *path, const char *title, char *error, size_t size) {
    if (!queue || !*queue || !path) {
        if (error && size)
            std::snprintf(error, size, "no queue was named");
        return 0;
    }
    const CupsApi *cups = cups_api();
    if (!cups) {
        if (error && size)
            std::snprintf(error, size, "the queue %s cannot be reached: the print-server library is not installed",
                          queue);
        return 0;
    }
    cups_option_t *options = nullptr;
    // The raw option asks the server to pass the file on without converting it. The call returns
    // the new option count, which printing and freeing both need.
    int n = cups->add_option("raw", "true", 0, &options);
    int id = cups->print_file(CUPS_HTTP_DEFAULT, queue, path, title && *title ? title : "untitled", n, options);
    cups->free_options(n, options);
    if (id <= 0) {
        if (error && size)
            std::snprintf(error, size, "the queue %s did not take the job: %s", queue, cups->last_error());
        return 0;
    }
    return id;
}

int Escape(HDC hdc, int escape, int input_size, LPCSTR input, void *output) {
    auto it = printer_dcs().find(hdc);
    if (it == printer_dcs().end())
        return 0;
    switch (escape) {
    case QUERYESCSUPPORT: {
        if (!input || input_size < 2)
            return 0;
        // The escape number arrives as two bytes, low byte first: 30 and 0 ask about escape 30.
        // The unsigned casts keep a byte above 127 from turning negative.
        int asked = static_cast<unsigned char>(input[0]) | (static_cast<unsigned char>(input[1]) << 8);
        return asked == QUERYESCSUPPORT || asked == GETTECHNOLOGY || asked == GETSETPAPERORIENT;
    }
    case GETTECHNOLOGY:
        if (!output)
            return -1;
        // Eleven bytes are the ten letters and the closing zero, so output needs room for that
        // many.
        std::memcpy(output, "PostScript", 11);
        return 1;
    case GETSETPAPERORIENT: {
        // A reference into the map, so a change shows in the next GetDeviceCaps on this context.
        // It is not written to WIN.INI.
        WIN_PSSETTINGS &s = it->second.set;
        int old = s.orientation;
        // With no input, or too little for an ORIENT, this is only a query. Either way the
        // orientation from before the call is returned, and an invalid one gives -1 and changes
        // nothing.
        if (input && input_size >= static_cast<int>(sizeof(ORIENT))) {
            ORIENT o;
            std::memcpy(&o, input, sizeof o);
            if (o.Orientation != DMORIENT_PORTRAIT && o.Orientation != DMORIENT_LANDSCAPE)
                return -1;
            s.orientation = static_cast<short>(o.Orientation);
        }
        return old;
    }
    default:
        return 0;
    }
}

} // extern "C"
