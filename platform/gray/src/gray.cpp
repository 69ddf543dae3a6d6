// gray.dll: the separation plug-in. It adds a "Separations" popup to the
// program's menu whose one command shows the plates the colour table copy
// gives, and runs the separation engine: for each process plate it answers
// PostScript that makes the composite page print as that plate's ink in
// grey (full ink black), so that the page is separated on the printer;
// a spot plate likewise prints the areas of its colour (and of its tints)
// as its ink, found by the plate's name in the colour table copy.
//
// The colours of the page are split into cyan, magenta, yellow and black
// with the conversion of the PostScript language (black generation and
// undercolour removal as the interpreter has them), for the colours the
// page sets and for the samples of its images alike.
#include "gray/gray.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#define GRAY_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

enum { IDC_PLATES = 101 };
enum { STR_TITLE = 1, STR_PLATES = 2, STR_PROCESS_FIRST = 3 };
enum { REC_BYTES = 43, REC_COUNT = 256, OFF_NAME = 2, NAME_BYTES = 26, OFF_RGB = 32 };

struct GrayState {
    INFOPROCFN info;
    int16_t first_command;
    HMENU popup;
    HGLOBAL plate_text;   // the last plate's PostScript, kept until the next request
    int document_changes; // messages 3025 seen
    int ready;
    HWND plates_window; // while the plate window is open
};
GrayState g_gray;

HINSTANCE own_instance() {
    return (HINSTANCE)GetModuleHandle("gray");
}

std::string resource_text(UINT id, const char *fallback) {
    char text[128] = "";
    if (LoadString(own_instance(), id, text, sizeof text) <= 0)
        return fallback;
    return text;
}

void free_plate_text() {
    if (g_gray.plate_text) {
        GlobalFree(g_gray.plate_text);
        g_gray.plate_text = nullptr;
    }
}

// The plate list: the defined colours of the colour table copy in index
// order, then the four process plates.
void plates_fill(HWND dialog) {
    SendDlgItemMessage(dialog, IDC_PLATES, LB_RESETCONTENT, 0, 0);
    HGLOBAL colours = g_gray.info ? (HGLOBAL)g_gray.info(INFO_PALETTE, 0, 0) : nullptr;
    const uint8_t *table = colours ? (const uint8_t *)GlobalLock(colours) : nullptr;
    if (table) {
        DWORD count = GlobalSize(colours) / REC_BYTES;
        if (count > REC_COUNT)
            count = REC_COUNT;
        for (DWORD i = 0; i < count; i++) {
            const uint8_t *r = table + i * REC_BYTES;
            if (!(r[0] & 0x01))
                continue;
            char name[NAME_BYTES + 1];
            std::memcpy(name, r + OFF_NAME, NAME_BYTES);
            name[NAME_BYTES] = 0;
            SendDlgItemMessage(dialog, IDC_PLATES, LB_ADDSTRING, 0, (LPARAM)name);
        }
        GlobalUnlock(colours);
    }
    static const char *const process[4] = {"Process Cyan", "Process Magenta", "Process Yellow",
                                           "Process Black"};
    for (int i = 0; i < 4; i++) {
        std::string n = resource_text((UINT)(STR_PROCESS_FIRST + i), process[i]);
        SendDlgItemMessage(dialog, IDC_PLATES, LB_ADDSTRING, 0, (LPARAM)n.c_str());
    }
}

LRESULT plates_proc(HWND dialog, UINT msg, WPARAM wp, LPARAM) {
    switch (msg) {
    case WM_INITDIALOG:
        g_gray.plates_window = dialog;
        plates_fill(dialog);
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wp) == IDOK || LOWORD(wp) == IDCANCEL) {
            g_gray.plates_window = nullptr;
            EndDialog(dialog, 1);
        }
        return TRUE;
    }
    return FALSE;
}

// The process component a plate stands for (0 cyan .. 3 black) from the
// last word of its name, else from the colour's plug-in byte (1..4); -1
// for any other plate.
int plate_component(const char *name, uint8_t sep_byte) {
    static const char *const inks[4] = {"cyan", "magenta", "yellow", "black"};
    const char *word = name;
    for (const char *p = name; *p; p++)
        if (*p == ' ')
            word = p + 1;
    for (int i = 0; i < 4; i++) {
        size_t n = std::strlen(inks[i]);
        if (std::strlen(word) == n) {
            bool same = true;
            for (size_t k = 0; k < n && same; k++)
                same = std::tolower((unsigned char)word[k]) == inks[i][k];
            if (same)
                return i;
        }
    }
    if (sep_byte >= 1 && sep_byte <= 4)
        return sep_byte - 1;
    return -1;
}

// The PostScript of one plate: the page's colour operators redefined in
// the program's dictionary so that every colour, and every image sample,
// prints as the plate's ink in grey.
std::string plate_postscript(int component, const char *name) {
    std::string s = "%%BeginSeparation: " + std::string(name) + "\n";
    s += "LMdict begin\n/LMsepk " + std::to_string(component) + " def\n";
    // r g b -> the plate's ink 0..1.
    s += "/LMsepink {3 {1 exch sub 3 1 roll} repeat\n"
         " 3 copy 2 copy gt {exch} if pop 2 copy gt {exch} if pop\n"
         " dup currentundercolorremoval exec /LMsepu exch def currentblackgeneration exec /LMsepb exch def\n"
         " LMsepu sub 3 1 roll LMsepu sub 3 1 roll LMsepu sub 3 1 roll LMsepb 4 array astore LMsepk get\n"
         " dup 0 lt {pop 0} if dup 1 gt {pop 1} if} bind def\n";
    // grey -> the plate's grey: a grey is black ink alone.
    s += "/LMsepgrey {LMsepk 3 ne {pop 1} if} bind def\n";
    s += "/RG {LMsepink 1 exch sub systemdict /setgray get exec} bind def\n";
    s += "/setrgbcolor {RG} bind def\n";
    s += "/setgray {LMsepgrey systemdict /setgray get exec} bind def\n";
    s += "/setcolorspace {dup /DeviceRGB eq {pop [/DeviceN [/LMsepR /LMsepG /LMsepB] /DeviceGray\n"
         " {LMsepink 1 exch sub}]} if\n"
         " dup /DeviceGray eq {pop [/DeviceN [/LMsepW] /DeviceGray {LMsepgrey}]} if\n"
         " systemdict /setcolorspace get exec} bind def\n";
    s += "end\n%%EndSeparation\n";
    return s;
}

// The spot colour a plate stands for: its R, G, B (0..255) from the defined
// entry of the colour table copy with the plate's name; false when the table
// has no such colour.
bool spot_colour(const char *name, uint8_t rgb[3]) {
    HGLOBAL colours = g_gray.info ? (HGLOBAL)g_gray.info(INFO_PALETTE, 0, 0) : nullptr;
    const uint8_t *table = colours ? (const uint8_t *)GlobalLock(colours) : nullptr;
    if (!table)
        return false;
    DWORD count = GlobalSize(colours) / REC_BYTES;
    if (count > REC_COUNT)
        count = REC_COUNT;
    bool found = false;
    for (DWORD i = 0; i < count && !found; i++) {
        const uint8_t *r = table + i * REC_BYTES;
        if (!(r[0] & 0x01) || !name[0])
            continue;
        char entry[NAME_BYTES + 1];
        std::memcpy(entry, r + OFF_NAME, NAME_BYTES);
        entry[NAME_BYTES] = 0;
        if (std::strcmp(entry, name) == 0) {
            std::memcpy(rgb, r + OFF_RGB, 3);
            found = true;
        }
    }
    GlobalUnlock(colours);
    return found;
}

std::string ps_fraction(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6f", v);
    return text;
}

// The PostScript of a spot plate. The page is drawn in full colour, its
// colours as the colour's R, G, B lightened toward white by the coverage;
// a colour that is the spot colour at some coverage prints that coverage
// of the ink, every other colour and every image sample prints no ink.
std::string spot_postscript(const char *name, const uint8_t rgb[3]) {
    double d[3];
    int k = 0;
    for (int i = 0; i < 3; i++) {
        d[i] = 1.0 - rgb[i] / 255.0;
        if (d[i] > d[k])
            k = i;
    }
    std::string s = "%%BeginSeparation: " + std::string(name) + "\n";
    s += "LMdict begin\n";
    if (rgb[0] == 255 && rgb[1] == 255 && rgb[2] == 255) {
        // White ink never shows on its plate.
        s += "/LMsepink {pop pop pop 0} bind def\n";
    } else {
        // r g b -> the ink 0..1: the coverage of the spot colour that gives
        // this colour, within the rounding of the printed colour values.
        std::string dk = ps_fraction(d[k]);
        std::string darr = "[" + ps_fraction(d[0]) + " " + ps_fraction(d[1]) + " " + ps_fraction(d[2]) + "]";
        s += "/LMsepink {3 {1 exch sub 3 1 roll} repeat 3 array astore\n";
        s += " dup " + std::to_string(k) + " get " + dk + " div true\n";
        s += " 0 1 2 {dup 4 index exch get exch " + darr + " exch get 3 index mul sub abs\n";
        s += "  0.003 gt {pop false} if} for\n"
             " {exch pop dup 0 lt {pop 0} if dup 1 gt {pop 1} if} {pop pop 0} ifelse} bind def\n";
    }
    s += "/LMsepgrey {dup dup LMsepink 1 exch sub} bind def\n";
    s += "/RG {LMsepink 1 exch sub systemdict /setgray get exec} bind def\n";
    s += "/setrgbcolor {RG} bind def\n";
    s += "/setgray {LMsepgrey systemdict /setgray get exec} bind def\n";
    // Image samples are never the spot ink.
    s += "/setcolorspace {dup /DeviceRGB eq {pop [/DeviceN [/LMsepR /LMsepG /LMsepB] /DeviceGray\n"
         " {pop pop pop 1}]} if\n"
         " dup /DeviceGray eq {pop [/DeviceN [/LMsepW] /DeviceGray {pop 1}]} if\n"
         " systemdict /setcolorspace get exec} bind def\n";
    s += "end\n%%EndSeparation\n";
    return s;
}

intptr_t engine_plate(const uint8_t *exchange) {
    free_plate_text();
    if (!exchange)
        return 0;
    char name[SEPS_EXCHANGE_SEP_BYTE + 1];
    std::memcpy(name, exchange, SEPS_EXCHANGE_SEP_BYTE);
    name[SEPS_EXCHANGE_SEP_BYTE] = 0;
    for (char *p = name; *p; p++)
        if (*p == '\r' || *p == '\n' || (unsigned char)*p < 32)
            *p = ' ';
    int component = plate_component(name, exchange[SEPS_EXCHANGE_SEP_BYTE]);
    uint8_t rgb[3];
    std::string text;
    if (component >= 0)
        text = plate_postscript(component, name);
    else if (spot_colour(name, rgb))
        text = spot_postscript(name, rgb);
    else
        return 0;
    g_gray.plate_text = GlobalAlloc(GMEM_MOVEABLE | GMEM_SHARE, (DWORD)text.size() + 1);
    char *p = g_gray.plate_text ? (char *)GlobalLock(g_gray.plate_text) : nullptr;
    if (!p) {
        free_plate_text();
        return 0;
    }
    std::memcpy(p, text.c_str(), text.size() + 1);
    GlobalUnlock(g_gray.plate_text);
    return (intptr_t)g_gray.plate_text;
}

} // namespace

GRAY_EXPORT HMENU createDLLMenu(int16_t first_command, char *title, INFOPROCFN info) {
    if (!title)
        return nullptr;
    HMENU popup = CreatePopupMenu();
    if (!popup)
        return nullptr;
    std::string item = resource_text(STR_PLATES, "&Plates...");
    AppendMenu(popup, MF_STRING, (UINT_PTR)first_command, item.c_str());
    std::snprintf(title, 256, "%s", resource_text(STR_TITLE, "&Separations").c_str());
    g_gray.info = info;
    g_gray.first_command = first_command;
    g_gray.popup = popup;
    return popup;
}

GRAY_EXPORT LRESULT DLLWindow(HWND window, UINT message, WPARAM word, LPARAM) {
    switch (message) {
    case WM_COMMAND:
        if (LOWORD(word) == (WORD)g_gray.first_command) {
            DialogBox(own_instance(), "PLATES", window, plates_proc);
            return 0;
        }
        return -1;
    case WM_INITMENUPOPUP:
        EnableMenuItem(g_gray.popup, (UINT)g_gray.first_command,
                       MF_BYCOMMAND | (g_gray.info ? MF_ENABLED : MF_GRAYED));
        return 0;
    case SEP_MSG_DOCUMENT_CHANGED:
        g_gray.document_changes++;
        if (g_gray.plates_window)
            plates_fill(g_gray.plates_window);
        return 0;
    }
    return -1;
}

GRAY_EXPORT intptr_t SepsEngine(int16_t request, intptr_t value, void *block) {
    switch (request) {
    case SEPS_RESET:
        free_plate_text();
        g_gray.ready = 1;
        return 1;
    case SEPS_PLATE:
        return g_gray.ready ? engine_plate((const uint8_t *)block) : 0;
    case SEPS_END:
        free_plate_text();
        return 0;
    case SEPS_FILE:
        return value > 0 && block ? 1 : 0;
    }
    return 0;
}

// How many document changes the plug-in window was told of (for tests).
GRAY_EXPORT int grayDocumentChanges(void) {
    return g_gray.document_changes;
}
