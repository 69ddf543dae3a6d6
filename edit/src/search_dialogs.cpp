// The Search and Replace command: the dialog that fills the search
// settings and the two questions asked at each match.
#include <cstring>
#include <string>

#include "bevel/bevel.h"
#include "edit/edit.h"
#include "edit/search.h"
#include "lmwinlib/callbacks.h"
#include "lmwinlib/charset.h"
#include "win/dialog.h"
#include "win/module.h"
#include "win/user.h"

namespace {

// FIELD_CHARS caps both edit fields, through EM_LIMITTEXT in fill and through the copy loop in
// from_field, so a text buffer of srch_spec needs room for 64 characters and the closing zero.
enum { SEARCH_HELP = 2405, FIELD_CHARS = 64 };
enum {
    ID_TEXT = 403,
    ID_REPLACE = 404,
    ID_CASE = 451,
    ID_CONFIRM = 452,
    ID_FROM_START = 453,
    ID_CLEAR = 454,
    ID_NORMAL = 420
};

// The tables serve both directions: fill ticks a box when its bit is set, and read puts the bit
// back when the box is ticked.
struct BOXBIT {
    int id;
    uint16_t bit;
};
// Search and replace attribute boxes with their style bits.
const BOXBIT kSearchBoxes[] = {{406, 0x2},  {407, 0x4},    {408, 0x20},   {409, 0x10}, {410, 0x8},
                               {412, 0x40}, {413, 0x2000}, {411, 0x4000}, {414, 0x80}};
const BOXBIT kReplaceBoxes[] = {{416, 0x2},  {417, 0x4},    {418, 0x20},   {419, 0x10}, {422, 0x8},
                                {423, 0x40}, {424, 0x2000}, {421, 0x4000}, {425, 0x80}};

// Set by read and handed to srch_run by srch_command. It is no part of srch_spec, and fill clears
// its box each time the dialog opens.
int16_t g_from_start;

// Four codes are mapped by hand to the Windows ANSI curly double quotes (147, 148) and the en and
// em dash (150, 151); the others go through the character table. The cast to uint8_t matters,
// since a signed char above 127 would be negative and match no case.
std::string to_ansi(const char *text) {
    std::string out;
    for (const char *p = text; *p; p++) {
        uint8_t c = static_cast<uint8_t>(*p);
        switch (c) {
        case 169:
            c = 147;
            break;
        case 170:
            c = 148;
            break;
        case 196:
            c = 150;
            break;
        case 197:
            c = 151;
            break;
        default:
            c = lmw_cs_prog_to_ansi(c);
            break;
        }
        out += static_cast<char>(c);
    }
    return out;
}

// The size given to GetDlgItemText counts the closing zero, so at most 64 characters arrive. An
// empty field leaves an empty string in out.
void from_field(HWND dlg, int id, char *out) {
    char text[FIELD_CHARS + 2] = "";
    GetDlgItemText(dlg, id, text, FIELD_CHARS + 1);
    size_t n = 0;
    for (; text[n] && n < FIELD_CHARS; n++)
        out[n] = static_cast<char>(lmw_cs_ansi_to_prog(static_cast<uint8_t>(text[n])));
    out[n] = 0;
}

void fill(HWND dlg) {
    SRCHSPEC &s = srch_spec;
    SendDlgItemMessage(dlg, ID_TEXT, EM_LIMITTEXT, FIELD_CHARS, 0);
    SendDlgItemMessage(dlg, ID_REPLACE, EM_LIMITTEXT, FIELD_CHARS, 0);
    CheckRadioButton(dlg, 401, 402, 401);
    s.search_tag[0] = s.replace_tag[0] = 0;
    s.item_type = 8;
    s.item_name[0] = 0;
    SetDlgItemText(dlg, ID_TEXT, to_ansi(s.search_text).c_str());
    SetDlgItemText(dlg, ID_REPLACE, to_ansi(s.replace_text).c_str());
    for (const BOXBIT &b : kSearchBoxes)
        CheckDlgButton(dlg, b.id, (s.search_attrs & b.bit) ? 1 : 0);
    // 0x7FFF stands for the Normal box as a whole value. It also contains each bit of
    // kReplaceBoxes, so the loop below has to rule it out first or all boxes would be ticked along
    // with Normal.
    CheckDlgButton(dlg, ID_NORMAL, s.replace_attrs == 0x7FFF ? 1 : 0);
    for (const BOXBIT &b : kReplaceBoxes)
        CheckDlgButton(dlg, b.id, s.replace_attrs != 0x7FFF && (s.replace_attrs & b.bit) ? 1 : 0);
    CheckDlgButton(dlg, ID_CASE, (s.options & SRCH_MATCH_CASE) ? 1 : 0);
    CheckDlgButton(dlg, ID_CONFIRM, (s.options & SRCH_CONFIRM) ? 1 : 0);
    CheckDlgButton(dlg, ID_FROM_START, 0);
    SetFocus(GetDlgItem(dlg, 401));
}

void read(HWND dlg) {
    SRCHSPEC &s = srch_spec;
    s.kind = SRCH_KIND_TEXT;
    s.search_tag[0] = s.replace_tag[0] = 0;
    s.item_type = 8;
    s.item_name[0] = 0;
    s.options = static_cast<uint8_t>((IsDlgButtonChecked(dlg, ID_CASE) ? SRCH_MATCH_CASE : 0) |
                                     (IsDlgButtonChecked(dlg, ID_CONFIRM) ? SRCH_CONFIRM : 0));
    from_field(dlg, ID_TEXT, s.search_text);
    from_field(dlg, ID_REPLACE, s.replace_text);
    s.search_font = s.replace_font = 0;
    uint16_t find = 0;
    for (const BOXBIT &b : kSearchBoxes)
        if (IsDlgButtonChecked(dlg, b.id))
            find |= b.bit;
    // Attributes sought together with a text also get bit 0x1, unless box 406 (0x2) is ticked. Box
    // 407 with a text gives 0x5, and with an empty text it stays 0x4.
    if (find && !(find & 0x2) && s.search_text[0])
        find |= 0x1;
    s.search_attrs = find;
    uint16_t put = 0;
    for (const BOXBIT &b : kReplaceBoxes)
        if (IsDlgButtonChecked(dlg, b.id))
            put |= b.bit == 0x2 ? 0x0702 : static_cast<uint16_t>(b.bit | 0x0401);
    // Box 416 contributes 0x0702, any other box its bit plus 0x0401. With 416 and 417 ticked, put
    // is 0x0707; this step drops 0x1 and keeps 0x0400, leaving 0x0706.
    if ((put & 0x0702) == 0x0702)
        put = static_cast<uint16_t>(put & ~0x0401) | 0x0702;
    s.replace_attrs = IsDlgButtonChecked(dlg, ID_NORMAL) ? 0x7FFF : put;
    g_from_start = IsDlgButtonChecked(dlg, ID_FROM_START) ? 1 : 0;
}

// The two match dialogs stand 5 pixels above the screen's bottom.
void place_low(HWND dlg) {
    RECT r;
    GetWindowRect(dlg, &r);
    int h = r.bottom - r.top;
    // Only the top edge moves: with a screen 480 high and a dialog 100 high it becomes 375, so the
    // bottom edge stands at 475.
    MoveWindow(dlg, r.left, GetSystemMetrics(SM_CYSCREEN) - 5 - h, r.right - r.left, h, TRUE);
}

// Both match questions run through here. The ids 2, 6 and 7 are the Windows Cancel, Yes and No,
// and they become the result of the dialog. WM_INITDIALOG returns 0 so that Windows keeps the
// focus set on button 6.
LRESULT match_dialog(HWND dlg, UINT message, WPARAM word, LPARAM lparam) {
    switch (message) {
    case WM_INITDIALOG:
        BevelInit(dlg, 1);
        place_low(dlg);
        SetFocus(GetDlgItem(dlg, 6));
        return 0;
    case WM_CTLCOLOR:
        return BevelCtlColor(dlg, word, lparam, 1);
    case WM_COMMAND: {
        int id = LOWORD(word);
        if (id == 2 || id == 6 || id == 7)
            EndDialog(dlg, id);
        return 1;
    }
    default:
        return 0;
    }
}

} // namespace

extern "C" {

LRESULT WSRCHCONF(HWND dlg, UINT message, WPARAM word, LPARAM lparam) {
    return match_dialog(dlg, message, word, lparam);
}

LRESULT WCONTSRCH(HWND dlg, UINT message, WPARAM word, LPARAM lparam) {
    return match_dialog(dlg, message, word, lparam);
}

LRESULT WSEARCH(HWND dlg, UINT message, WPARAM word, LPARAM lparam) {
    switch (message) {
    case WM_INITDIALOG:
        BevelInit(dlg, 1);
        fill(dlg);
        return 0;
    case WM_CTLCOLOR:
        return BevelCtlColor(dlg, word, lparam, 1);
    case WM_COMMAND: {
        int id = LOWORD(word);
        switch (id) {
        // Boxes 408 and 409 exclude each other: ticking one clears the other, while unticking
        // leaves both off. The default case does the same for 418 and 419.
        case 408:
        case 409:
            if (IsDlgButtonChecked(dlg, id))
                CheckDlgButton(dlg, id == 408 ? 409 : 408, 0);
            break;
        case ID_NORMAL:
            if (IsDlgButtonChecked(dlg, ID_NORMAL))
                for (const BOXBIT &b : kReplaceBoxes)
                    CheckDlgButton(dlg, b.id, 0);
            break;
        // The settings are emptied in srch_spec itself and fill then shows them, so leaving with
        // Cancel afterwards does not bring the old ones back.
        case ID_CLEAR: {
            SRCHSPEC &s = srch_spec;
            s.options = 0;
            s.search_text[0] = s.replace_text[0] = 0;
            s.search_font = s.replace_font = 0;
            s.search_attrs = s.replace_attrs = 0;
            fill(dlg);
            break;
        }
        case SRCH_BTN_SEARCH:
        case SRCH_BTN_REPLACE:
            // The controls must be read before EndDialog; srch_command starts the search from
            // srch_spec after the dialog has closed.
            read(dlg);
            EndDialog(dlg, id);
            break;
        case 2:
            EndDialog(dlg, 2);
            break;
        // Ticking a replace attribute clears Normal, the counterpart of the ID_NORMAL case. An id
        // outside kReplaceBoxes passes through the loop without effect.
        default:
            for (const BOXBIT &b : kReplaceBoxes)
                if (b.id == id && IsDlgButtonChecked(dlg, id)) {
                    CheckDlgButton(dlg, ID_NORMAL, 0);
                    if (id == 418 || id == 419)
                        CheckDlgButton(dlg, id == 418 ? 419 : 418, 0);
                }
            break;
        }
        return 1;
    }
    default:
        return 0;
    }
}

// Sets the help context for the dialog and puts the earlier one back at the end, after the search
// has run. The optional hold hook brackets the dialog alone, so it is released before srch_run
// starts.
void srch_command(void) {
    srch_changed = 0;
    int16_t before = lmw_help(nullptr, 0, SEARCH_HELP);
    if (srch_help_hold)
        srch_help_hold(1);
    int16_t answer =
        static_cast<int16_t>(DialogBox(GetModuleHandle(nullptr), "WSEARCH", GetActiveWindow(), WSEARCH));
    if (srch_help_hold)
        srch_help_hold(0);
    if (answer == SRCH_BTN_SEARCH || answer == SRCH_BTN_REPLACE)
        srch_run(answer, g_from_start);
    lmw_help(nullptr, 0, before);
}

} // extern "C"
