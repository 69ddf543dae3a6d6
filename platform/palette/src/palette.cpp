// PALETTE.DLL: the Define Colors dialog. It edits a private copy of the
// program's colour table copy (256 records of 43 bytes): a colour is
// defined from a name and its red, green and blue, or removed again; OK
// writes the records back and asks the program to take them.
#include "palette/palette.h"

#include <cstdio>
#include <cstring>

#include "bevel/bevel.h"

#define PALETTE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// The table comes to 43 * 256 = 11008 bytes; COLORPALETTE refuses a smaller block and copies
// exactly this many bytes each way.
enum { REC_BYTES = 43, REC_COUNT = 256, TABLE_BYTES = REC_BYTES * REC_COUNT };
// Define sets F_DEFINED and clears F_FREE and F_CMYK; Remove leaves F_FREE as the one flag set.
enum { F_DEFINED = 0x01, F_RESERVED = 0x04, F_FREE = 0x08, F_CMYK = 0x40 };
// Byte offsets within a record. The name fills bytes 2 to 27, so the CMYK follows it directly at
// 28, and the grey value is the last of the 43 bytes.
enum {
    OFF_FLAGS = 0,
    OFF_NAME = 2,
    NAME_BYTES = 26,
    OFF_CMYK = 28,
    OFF_RGB = 32,
    OFF_RGB2 = 36,
    OFF_GREY = 42
};
enum {
    IDC_LIST = 101,
    IDC_NAME = 102,
    IDC_RED = 103,
    IDC_GREEN = 104,
    IDC_BLUE = 105,
    IDC_DEFINE = 106,
    IDC_REMOVE = 107,
    IDC_SAMPLE = 108
};

struct Session {
    uint8_t table[TABLE_BYTES];
    int selected;
};
// Points at the session on COLORPALETTE's stack while its dialog runs. The helpers below use it
// without a null check, so they may run only from the dialog procedure.
Session *g_session;

HINSTANCE own_instance() {
    return (HINSTANCE)GetModuleHandle("PALETTE");
}

// Does not check i: callers pass a loop index or the selected entry, which palette_proc keeps
// within 0 to 255.
uint8_t *rec(int i) {
    return g_session->table + i * REC_BYTES;
}

// Adds a line for each record, free ones included, because palette_proc takes the position of a
// line as the record number. A list that sorted or skipped entries would break that.
void list_fill(HWND dialog) {
    SendDlgItemMessage(dialog, IDC_LIST, LB_RESETCONTENT, 0, 0);
    for (int i = 0; i < REC_COUNT; i++) {
        // A name may fill all 26 bytes without a NUL, so the copy has one byte more to end it.
        char name[NAME_BYTES + 1];
        std::memcpy(name, rec(i) + OFF_NAME, NAME_BYTES);
        name[NAME_BYTES] = 0;
        char line[48];
        std::snprintf(line, sizeof line, "%s%s", (rec(i)[OFF_FLAGS] & F_DEFINED) ? "" : "- ", name);
        SendDlgItemMessage(dialog, IDC_LIST, LB_ADDSTRING, 0, (LPARAM)line);
    }
    // The reset dropped the list's selection, so it is set again from the session.
    SendDlgItemMessage(dialog, IDC_LIST, LB_SETCURSEL, (WPARAM)g_session->selected, 0);
}

void show_selected(HWND dialog) {
    const uint8_t *r = rec(g_session->selected);
    char name[NAME_BYTES + 1];
    std::memcpy(name, r + OFF_NAME, NAME_BYTES);
    name[NAME_BYTES] = 0;
    // An entry that is not defined shows a blank name, so the user has to type one before
    // define_selected accepts it.
    SetDlgItemText(dialog, IDC_NAME, (r[OFF_FLAGS] & F_DEFINED) ? name : "");
    SetDlgItemInt(dialog, IDC_RED, r[OFF_RGB], FALSE);
    SetDlgItemInt(dialog, IDC_GREEN, r[OFF_RGB + 1], FALSE);
    SetDlgItemInt(dialog, IDC_BLUE, r[OFF_RGB + 2], FALSE);
    InvalidateRect(GetDlgItem(dialog, IDC_SAMPLE), nullptr, TRUE);
}

// Leaves *out untouched on failure. Empty or non-numeric text clears ok, and a number such as 256
// fails the range check.
bool read_component(HWND dialog, int id, uint8_t *out) {
    BOOL ok = FALSE;
    UINT v = GetDlgItemInt(dialog, id, &ok, FALSE);
    if (!ok || v > 255)
        return false;
    *out = (uint8_t)v;
    return true;
}

void complain(HWND dialog, UINT id) {
    char text[160] = "";
    LoadString(own_instance(), id, text, sizeof text);
    MessageBox(dialog, text, "Define Colors", MB_OK | MB_ICONEXCLAMATION);
}

// The entry takes the fields: defined in RGB, with its grey value and the
// CMYK that the RGB gives (no black).
void define_selected(HWND dialog) {
    char name[64] = "";
    GetDlgItemText(dialog, IDC_NAME, name, sizeof name);
    uint8_t r = 0, g = 0, b = 0;
    // All four fields are checked before the record is touched, so a bad one leaves the entry as
    // it was.
    if (!name[0] || !read_component(dialog, IDC_RED, &r) || !read_component(dialog, IDC_GREEN, &g) ||
        !read_component(dialog, IDC_BLUE, &b)) {
        complain(dialog, 1);
        return;
    }
    uint8_t *e = rec(g_session->selected);
    // The other flags survive: 0x4C loses 0x08 and 0x40, gains 0x01 and becomes 0x05.
    e[OFF_FLAGS] = (uint8_t)((e[OFF_FLAGS] & ~(F_FREE | F_CMYK)) | F_DEFINED);
    // Clears the rest of a longer old name, which snprintf would leave behind its NUL. The new
    // name is cut to 25 characters.
    std::memset(e + OFF_NAME, 0, NAME_BYTES);
    std::snprintf((char *)e + OFF_NAME, NAME_BYTES, "%s", name);
    // Each ink is the complement of its light: a red of 200 gives 55 here.
    e[OFF_CMYK] = (uint8_t)(255 - r);
    e[OFF_CMYK + 1] = (uint8_t)(255 - g);
    e[OFF_CMYK + 2] = (uint8_t)(255 - b);
    e[OFF_CMYK + 3] = 0;
    e[OFF_RGB] = e[OFF_RGB2] = r;
    e[OFF_RGB + 1] = e[OFF_RGB2 + 1] = g;
    e[OFF_RGB + 2] = e[OFF_RGB2 + 2] = b;
    e[OFF_RGB + 3] = 0;
    // Each term is cut to a whole number before the sum: 255, 255, 255 gives 76 + 150 + 28 = 254,
    // so the result fits a byte.
    e[OFF_GREY] = (uint8_t)(r * 30 / 100 + g * 59 / 100 + b * 11 / 100);
    list_fill(dialog);
    show_selected(dialog);
}

// The entry becomes free again; White and Black stay.
void remove_selected(HWND dialog) {
    if (g_session->selected < 2) {
        complain(dialog, 2);
        return;
    }
    uint8_t *e = rec(g_session->selected);
    // Wipes the CMYK and every flag as well; the lines below then give the free entry a name and
    // the values of white.
    std::memset(e, 0, REC_BYTES);
    e[OFF_FLAGS] = F_FREE;
    std::snprintf((char *)e + OFF_NAME, NAME_BYTES, "unused");
    e[OFF_RGB] = e[OFF_RGB + 1] = e[OFF_RGB + 2] = 255;
    e[OFF_RGB2] = e[OFF_RGB2 + 1] = e[OFF_RGB2 + 2] = 255;
    e[OFF_GREY] = 255;
    list_fill(dialog);
    show_selected(dialog);
}

// The swatch of the selected entry's colour, framed.
void paint_sample(const DRAWITEMSTRUCT *di) {
    const uint8_t *e = rec(g_session->selected);
    RECT r = di->rcItem;
    HBRUSH brush = CreateSolidBrush(RGB(e[OFF_RGB], e[OFF_RGB + 1], e[OFF_RGB + 2]));
    FillRect(di->hDC, &r, brush);
    DeleteObject(brush);
    FrameRect(di->hDC, &r, (HBRUSH)GetStockObject(BLACK_BRUSH));
}

LRESULT palette_proc(HWND dialog, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_INITDIALOG:
        BevelInit(dialog, 1);
        list_fill(dialog);
        show_selected(dialog);
        return TRUE;
    case WM_CTLCOLOR:
        return BevelCtlColor(dialog, wp, lp, 1);
    case WM_DRAWITEM: {
        const DRAWITEMSTRUCT *di = (const DRAWITEMSTRUCT *)lp;
        if (di && di->CtlID == IDC_SAMPLE)
            paint_sample(di);
        return TRUE;
    }
    case WM_COMMAND:
        switch (LOWORD(wp)) {
        case IDC_LIST: {
            LRESULT sel = SendDlgItemMessage(dialog, IDC_LIST, LB_GETCURSEL, 0, 0);
            // Every notification of the list box arrives here, so those that do not change the
            // selection are dropped. LB_ERR, being negative, fails the first test.
            if (sel >= 0 && sel < REC_COUNT && sel != g_session->selected) {
                g_session->selected = (int)sel;
                show_selected(dialog);
            }
        }
            return TRUE;
        case IDC_DEFINE:
            define_selected(dialog);
            return TRUE;
        case IDC_REMOVE:
            remove_selected(dialog);
            return TRUE;
        case IDOK:
            // Ending with 1 only reports the choice; COLORPALETTE copies the records back once the
            // dialog has closed.
            EndDialog(dialog, 1);
            return TRUE;
        case IDCANCEL:
            EndDialog(dialog, 0);
            return TRUE;
        }
        return FALSE;
    }
    return FALSE;
}

} // namespace

PALETTE_EXPORT int COLORPALETTE(HWND owner, HGLOBAL colours, intptr_t, INFOPROCFN info) {
    if (!colours || GlobalSize(colours) < TABLE_BYTES)
        return 0;
    uint8_t *table = (uint8_t *)GlobalLock(colours);
    if (!table)
        return 0;
    Session session{};
    std::memcpy(session.table, table, TABLE_BYTES);
    // The former session is put back after the dialog, so a call made while another dialog is open
    // does not disturb the outer one.
    Session *outer = g_session;
    g_session = &session;
    int answer = DialogBox(own_instance(), "COLORPALETTE", owner, palette_proc);
    g_session = outer;
    // Any other answer, including the -1 of a dialog that could not be created, leaves the
    // program's block unchanged.
    if (answer == 1)
        std::memcpy(table, session.table, TABLE_BYTES);
    // The block is written and unlocked before the call-back, so the program already finds the new
    // colours in it.
    GlobalUnlock(colours);
    if (answer == 1 && info)
        info(INFO_COLOURS_CHANGED, 0, 0);
    return answer == 1 ? 1 : 0;
}
