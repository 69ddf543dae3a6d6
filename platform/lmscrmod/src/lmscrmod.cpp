// LMSCRMOD.DLL: the screening dialog. It edits the three screening values
// of the program's screening block (words 0, 1 and 3: screen pattern,
// screen angle, lines per inch); each is checked against its range before
// OK takes it.
#include "lmscrmod/lmscrmod.h"

#include "bevel/bevel.h"

#define LMSCRMOD_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

enum { IDC_PATTERN = 101, IDC_ANGLE = 102, IDC_FREQUENCY = 103, IDC_DEFAULTS = 104 };

struct Field {
    int id;
    int word; // index in the block
    int low, high;
    int fallback; // the value a fresh program starts with
    UINT complaint;
};
const Field kFields[3] = {
    {IDC_PATTERN, 0, SCR_PATTERN_MIN, SCR_PATTERN_MAX, 7, 1},
    {IDC_ANGLE, 1, SCR_ANGLE_MIN, SCR_ANGLE_MAX, 33, 2},
    {IDC_FREQUENCY, 3, SCR_FREQUENCY_MIN, SCR_FREQUENCY_MAX, 150, 3},
};

uint8_t *g_block;

HINSTANCE own_instance() {
    return (HINSTANCE)GetModuleHandle("LMSCRMOD");
}

int word_at(const uint8_t *b, int word) {
    return b[2 * word] | (b[2 * word + 1] << 8);
}

void show(HWND dialog, bool defaults) {
    for (const Field &f : kFields)
        SetDlgItemInt(dialog, f.id, (UINT)(defaults ? f.fallback : word_at(g_block, f.word)), FALSE);
}

// All three values in range: they go into the block. Otherwise the first
// one out of range is named and takes the focus.
bool take(HWND dialog) {
    int values[3];
    for (int i = 0; i < 3; i++) {
        BOOL ok = FALSE;
        UINT v = GetDlgItemInt(dialog, kFields[i].id, &ok, FALSE);
        if (!ok || (int)v < kFields[i].low || (int)v > kFields[i].high) {
            char text[120] = "";
            LoadString(own_instance(), kFields[i].complaint, text, sizeof text);
            MessageBox(dialog, text, "Set Screening", MB_OK | MB_ICONEXCLAMATION);
            SetFocus(GetDlgItem(dialog, kFields[i].id));
            return false;
        }
        values[i] = (int)v;
    }
    for (int i = 0; i < 3; i++) {
        g_block[2 * kFields[i].word] = (uint8_t)values[i];
        g_block[2 * kFields[i].word + 1] = (uint8_t)(values[i] >> 8);
    }
    return true;
}

LRESULT screening_proc(HWND dialog, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_INITDIALOG:
        BevelInit(dialog, 1);
        show(dialog, false);
        return TRUE;
    case WM_CTLCOLOR:
        return BevelCtlColor(dialog, wp, lp, 1);
    case WM_COMMAND:
        switch (LOWORD(wp)) {
        case IDC_DEFAULTS:
            show(dialog, true);
            return TRUE;
        case IDOK:
            if (take(dialog))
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

// Ordinal 2.
LMSCRMOD_EXPORT int ScreeningDialog(HWND owner, uint8_t *block) {
    if (!block)
        return 0;
    uint8_t *outer = g_block;
    g_block = block;
    int answer = DialogBox(own_instance(), "SCREENING", owner, screening_proc);
    g_block = outer;
    return answer == 1 ? 1 : 0;
}
