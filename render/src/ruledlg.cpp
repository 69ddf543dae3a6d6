// The Ruling Lines dialogs.
#include "render/ruledlg.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "bevel/bevel.h"
#include "edit/edit.h"
#include "lmwinlib/callbacks.h"
#include "model/frame.h"
#include "model/ptag.h"
#include "render/colour.h"
#include "win/windows.h"

// Edits the ruling line above, below or around a tag or a frame and converts lengths to text and
// back. rule_dialog copies the record into a RuleDlg on its stack and publishes it through g_dlg;
// the controls change only that copy until OK calls store, which writes it back and runs the
// hooks. The user-defined style has a second dialog, working on its own copy of the seven rule
// words through g_ud. Rule words count 9600 to the inch, dash, indent and width fields 1200.
const int16_t rule_styles[RULE_STYLES][7] = {
    {0, 0, 0, 0, 0, 0, 0},         {0, 40, 0, 0, 0, 0, 0},       {0, 133, 0, 0, 0, 0, 0},
    {0, 200, 0, 0, 0, 0, 0},       {0, 267, 0, 0, 0, 0, 0},      {0, 400, 0, 0, 0, 0, 0},
    {0, 533, 0, 0, 0, 0, 0},       {0, 800, 0, 0, 0, 0, 0},      {0, 1067, 0, 0, 0, 0, 0},
    {0, 1333, 0, 0, 0, 0, 0},      {0, 1600, 0, 0, 0, 0, 0},     {0, 2400, 0, 0, 0, 0, 0},
    {0, 67, 267, 67, 0, 0, 0},     {0, 267, 200, 67, 0, 0, 0},   {0, 67, 200, 267, 0, 0, 0},
    {0, 67, 133, 267, 133, 67, 0}, {0, 67, 267, 67, 267, 67, 0},
};

namespace {

void default_undo(int16_t code, int, NEARPTR) {
    undo_code = code;
}

} // namespace

// store calls the undo hook without a null test, so it must always point to a function. The hook
// for finished changes may be null.
void (*rule_undo_hook)(int16_t code, int is_tag, NEARPTR node) = default_undo;
void (*rule_changed_hook)(int is_tag, NEARPTR node);
// The unit the next dialog opens with, an index into kUnitNames; only OK updates it.
int rule_dialog_unit;

namespace {

// The doubled ampersand shows as a single one, since Windows takes a lone ampersand in control
// text as the mark of a shortcut key.
const char *const kUnitNames[4] = {"inches", "centimeters", "picas && points", "points"};
const char *const kWidthNames[6] = {"None", "Frame", "Text", "Margin", "Column", "Custom"};
// Same order as rule_styles: the list position chosen in the dialog is used directly as the index
// of the style's words.
const char *const kStyleNames[RULE_STYLES] = {
    "User-Defined",     "Hairline",   "1 point",    "1 1/2 point", "2 point",         "3 point",
    "4 point",          "6 point",    "8 point",    "10 point",    "12 point",        "18 point",
    "Double 1/2 point", "Thick-Thin", "Thin-Thick", "Three line",  "Triple 1/2 point"};

// Eight buffers are used in turn, so a result lasts until the eighth call after it and must not be
// kept longer. The fallback text is returned if the resource has no such string.
const char *str(unsigned id, const char *fallback) {
    static char ring[8][80];
    static int at;
    char *out = ring[at++ % 8];
    if (LoadString(GetModuleHandle(nullptr), id, out, 80) <= 0)
        return fallback;
    return out;
}

// The rule above and the box share set 0; only their bits in the block's on byte, given by bit_of,
// tell them apart.
int set_of(int which) {
    return which == RULEDLG_BELOW ? 1 : 0;
}
uint8_t bit_of(int which) {
    return which == RULEDLG_BELOW ? RB_BELOW : which == RULEDLG_AROUND ? RB_BOX : RB_ABOVE;
}

// The working state of one Ruling Lines dialog.
struct RuleDlg {
    int is_tag = 0, which = 0;
    NEARPTR node = 0;
    TAGREC tag{};
    RULEBLOCK rb{};
    int choice = 0;
    // words is the rule being edited, user the one that choosing "User-Defined" in the style list
    // brings back.
    int16_t words[7] = {}, user[7] = {};
    // The pattern is a strength in eighths, 0 to 8.
    uint8_t colour = 1, pattern = 8;
    int dashed = 0;
    int32_t dash_w = 0, dash_gap = 0, indent = 0, width = 0;
    int table_rules = 0;
    int unit = 0;
    // List position <-> colour index.
    uint8_t pos_colour[CLR_COUNT];
    int colours = 0;
    // Set while the program itself reads or rewrites the fields, so that a loss of focus in the
    // meantime does not start another read.
    bool updating = false;
};
// Points at the local of the running rule_dialog. The window procedure dereferences it for every
// message, so it has to be set before the dialog is created.
RuleDlg *g_dlg;

// Values of the user-defined dialog.
struct UdDlg {
    int16_t words[7];
    int unit;
};
UdDlg *g_ud;

// Mixes the colour with white in eighths. For a channel of 0, pattern 4 gives 255 - 255 * 4 / 8 =
// 128, pattern 8 the full colour.
COLORREF rgb_of(uint8_t colour, uint8_t pattern) {
    const COLORREC &e = color_table[colour];
    int p = pattern > 8 ? 8 : pattern;
    int r = 255 - (255 - e.rgb[0]) * p / 8, g = 255 - (255 - e.rgb[1]) * p / 8,
        b = 255 - (255 - e.rgb[2]) * p / 8;
    return RGB(r, g, b);
}

// Paints rule words top-down into r, 4800 (half an inch) to the height.
void paint_preview(HDC dc, const RECT &r, const int16_t *words, bool none, uint8_t colour, uint8_t pattern,
                   int dashed, int32_t dash_w, int32_t dash_gap) {
    HBRUSH paper = CreateSolidBrush(RGB(254, 254, 254));
    FillRect(dc, &r, paper);
    DeleteObject(paper);
    if (none)
        return;
    int h = r.bottom - r.top;
    if (h <= 0)
        return;
    HBRUSH b = CreateSolidBrush(rgb_of(colour, pattern ? pattern : 8));
    int32_t y = 0;
    // The words are pairs of gap and thickness, and a thickness of 0 ends the rule. The words 0,
    // 67, 267, 67 paint bars from 0 to 67 and from 334 to 401.
    for (int k = 0; k < 3 && y < 4800; k++) {
        if (words[2 * k + 1] == 0)
            break;
        y += words[2 * k];
        int32_t y2 = std::min<int32_t>(4800, y + words[2 * k + 1]);
        int top = r.top + (int)(y * h / 4800), bottom = r.top + (int)(y2 * h / 4800);
        // Keeps thin rules visible: a hairline of 40 in a preview 96 pixels high scales to 0 and
        // is raised to one pixel.
        if (bottom <= top)
            bottom = top + 1;
        if (!dashed || dash_w <= 0) {
            RECT bar{r.left + 4, top, r.right - 4, bottom};
            FillRect(dc, &bar, b);
        } else {
            // Dashes scaled like the heights: height / 600 per page unit.
            int d = std::max(1, (int)(dash_w * h / 600)), g = std::max(1, (int)(dash_gap * h / 600));
            // Dash and gap are each at least one pixel, so the loop advances; the last dash is cut
            // at the right edge.
            for (int x = r.left + 4; x < r.right - 4; x += d + g) {
                RECT bar{x, top, std::min<int>(x + d, r.right - 4), bottom};
                FillRect(dc, &bar, b);
            }
        }
        y = y2;
    }
    DeleteObject(b);
}

void show_value(HWND dlg, int id, int unit, int32_t value, int per_inch) {
    char text[32];
    rule_format(unit, value, per_inch, text, sizeof text);
    SetDlgItemText(dlg, id, text);
    // The whole field is painted again, its old text erased.
    InvalidateRect(GetDlgItem(dlg, id), nullptr, TRUE);
}

// Reads a field; a value below 0 becomes 0 and one above 32767 becomes
// 32767 unless signed, and the corrected value is shown.
int32_t read_value(HWND dlg, int id, int unit, int per_inch, int32_t old, bool is_signed) {
    char text[64];
    GetDlgItemText(dlg, id, text, sizeof text);
    // Text that cannot be parsed falls back to the old value, which is then shown again in place
    // of the bad input.
    int32_t v = old;
    if (!rule_parse(unit, text, per_inch, &v))
        v = old;
    if (!is_signed && v < 0)
        v = 0;
    // The limits apply to signed fields too, because the callers store the results in 16-bit
    // words.
    if (v > 32767)
        v = 32767;
    if (v < -32768)
        v = -32768;
    show_value(dlg, id, unit, v, per_inch);
    return v;
}

// ---- User-Defined Rule Style ----

void ud_show(HWND dlg) {
    // The total takes in all seven words, so a negative last word reduces it.
    int32_t total = 0;
    for (int i = 0; i < 7; i++) {
        show_value(dlg, 300 + i, g_ud->unit, g_ud->words[i], 9600);
        total += g_ud->words[i];
    }
    show_value(dlg, 308, g_ud->unit, total, 9600);
    SetDlgItemText(dlg, 307, str(8710 + (unsigned)g_ud->unit, kUnitNames[g_ud->unit]));
    InvalidateRect(GetDlgItem(dlg, 309), nullptr, FALSE);
}

// Only the last of the seven words may be negative; the others are raised to 0.
void ud_read(HWND dlg) {
    for (int i = 0; i < 7; i++)
        g_ud->words[i] = (int16_t)read_value(dlg, 300 + i, g_ud->unit, 9600, g_ud->words[i], i == 6);
}

LRESULT DLGUDRULEINFO(HWND dlg, UINT message, WPARAM word, LPARAM lparam) {
    switch (message) {
    case WM_INITDIALOG:
        BevelInit(dlg, 1);
        ud_show(dlg);
        return 1;
    case WM_CTLCOLOR:
        return BevelCtlColor(dlg, word, lparam, 1);
    case WM_PAINT:
        InvalidateRect(GetDlgItem(dlg, 309), nullptr, FALSE);
        return 0;
    case WM_DRAWITEM: {
        const DRAWITEMSTRUCT *di = reinterpret_cast<const DRAWITEMSTRUCT *>(lparam);
        // The preview borrows colour and pattern from the Ruling Lines dialog underneath but is
        // drawn without dashes, which are not edited here.
        if (di && di->CtlID == 309)
            paint_preview(di->hDC, di->rcItem, g_ud->words, false, g_dlg ? g_dlg->colour : 1,
                          g_dlg ? g_dlg->pattern : 8, 0, 0, 0);
        return 1;
    }
    case WM_COMMAND: {
        // The notification comes in the high word of the long parameter.
        int id = LOWORD(word), code = HIWORD(lparam);
        // Leaving any field reads all seven and writes them back, which tidies the text and
        // updates the total and the preview.
        if (id >= 300 && id <= 306 && code == EN_KILLFOCUS) {
            ud_read(dlg);
            ud_show(dlg);
        } else if (id == 307) {
            // The fields must be read in the old unit before it changes, or "1.000" inches would
            // be taken as 1 centimetre. After points the cycle starts again at inches.
            ud_read(dlg);
            g_ud->unit = (g_ud->unit + 1) % 4;
            ud_show(dlg);
        } else if (id == IDOK) {
            // Read once more because the field being edited may still have the focus when OK
            // arrives.
            ud_read(dlg);
            EndDialog(dlg, 1);
        } else if (id == IDCANCEL) {
            EndDialog(dlg, 0);
        }
        return 1;
    }
    default:
        return 0;
    }
}

// ---- Ruling Lines ----

bool none_chosen() {
    return g_dlg->choice == RW_NONE;
}

// Three groups follow the state: the general controls need a width other than None, indent and
// width need Custom, and the two dash fields need both a rule and the dashed box. Call it after
// changing choice or dashed.
void enable_controls(HWND dlg) {
    bool on = !none_chosen();
    for (int id : {302, 303, 304, 305, 307, 308, 309})
        EnableWindow(GetDlgItem(dlg, id), on);
    bool custom = g_dlg->choice == RW_CUSTOM;
    EnableWindow(GetDlgItem(dlg, 312), custom);
    EnableWindow(GetDlgItem(dlg, 313), custom);
    bool dashes = on && g_dlg->dashed;
    EnableWindow(GetDlgItem(dlg, 310), dashes);
    EnableWindow(GetDlgItem(dlg, 311), dashes);
}

void show_fields(HWND dlg) {
    RuleDlg &d = *g_dlg;
    d.updating = true;
    show_value(dlg, 310, d.unit, d.dash_w, 1200);
    show_value(dlg, 311, d.unit, d.dash_gap, 1200);
    show_value(dlg, 312, d.unit, d.indent, 1200);
    show_value(dlg, 313, d.unit, d.width, 1200);
    SetDlgItemText(dlg, 307, str(8710 + (unsigned)d.unit, kUnitNames[d.unit]));
    // The style shown is worked out from the words, so after user-defined editing the list moves
    // to a matching standard style, or to position 0 if none fits.
    SendDlgItemMessage(dlg, 302, CB_SETCURSEL, (WPARAM)rule_style_of(d.words), 0);
    d.updating = false;
}

// Indent is the one field here that may be negative. Every field is rewritten with the value
// actually accepted.
void read_fields(HWND dlg) {
    RuleDlg &d = *g_dlg;
    d.updating = true;
    d.dash_w = read_value(dlg, 310, d.unit, 1200, d.dash_w, false);
    d.dash_gap = read_value(dlg, 311, d.unit, 1200, d.dash_gap, false);
    d.indent = read_value(dlg, 312, d.unit, 1200, d.indent, true);
    d.width = read_value(dlg, 313, d.unit, 1200, d.width, false);
    d.updating = false;
}

// UpdateWindow paints at once, without waiting for the message queue to empty.
void redraw_preview(HWND dlg) {
    HWND p = GetDlgItem(dlg, 306);
    InvalidateRect(p, nullptr, TRUE);
    UpdateWindow(p);
}

void fill_lists(HWND dlg) {
    RuleDlg &d = *g_dlg;
    HWND w = GetDlgItem(dlg, 301);
    int choices[6], sel = 0;
    int n = rule_width_choices(d.is_tag, choices);
    for (int pos = 0; pos < n; pos++) {
        int c = choices[pos];
        SendMessage(w, CB_ADDSTRING, 0, (LPARAM)str(8704 + (unsigned)c, kWidthNames[c]));
        // Frames are offered only two of the six widths, so a position need not equal the choice;
        // the choice is stored with the item and read back from there on selection.
        SendMessage(w, CB_SETITEMDATA, (WPARAM)pos, (LPARAM)c);
        if (c == d.choice)
            sel = pos;
    }
    SendMessage(w, CB_SETCURSEL, (WPARAM)sel, 0);
    HWND s = GetDlgItem(dlg, 302);
    for (int i = 0; i < RULE_STYLES; i++)
        SendMessage(s, CB_ADDSTRING, 0, (LPARAM)str(8714 + (unsigned)i, kStyleNames[i]));
    HWND col = GetDlgItem(dlg, 304);
    d.colours = 0;
    int colour_sel = 0;
    // Undefined colours are skipped, so positions and indexes drift apart: if only colours 0 and 2
    // are defined, position 1 means colour 2.
    for (int i = 0; i < CLR_COUNT; i++) {
        if (!(color_table[i].flags & CLR_DEFINED))
            continue;
        // The name is copied as 26 bytes and terminated here, so it may fill its field completely.
        char name[27];
        memcpy(name, color_table[i].name, 26);
        name[26] = 0;
        SendMessage(col, CB_ADDSTRING, 0, (LPARAM)name);
        if (i == d.colour)
            colour_sel = d.colours;
        d.pos_colour[d.colours++] = (uint8_t)i;
    }
    SendMessage(col, CB_SETCURSEL, (WPARAM)colour_sel, 0);
    HWND pat = GetDlgItem(dlg, 305);
    // The swatches are drawn by position, itemID being taken as the pattern, so the nine entries
    // must be added in this order.
    for (int p = 0; p <= 8; p++)
        SendMessage(pat, LB_ADDSTRING, 0, (LPARAM)p);
    SendMessage(pat, LB_SETCURSEL, (WPARAM)d.pattern, 0);
    CheckDlgButton(dlg, 308, d.table_rules ? 1 : 0);
    CheckDlgButton(dlg, 309, d.dashed ? 1 : 0);
    // The table setting lives in a tag's flags and has no place in a frame.
    if (!d.is_tag)
        ShowWindow(GetDlgItem(dlg, 308), SW_HIDE);
}

void set_caption(HWND dlg) {
    RuleDlg &d = *g_dlg;
    char name[40] = "";
    if (d.is_tag) {
        memcpy(name, d.tag.name, 16);
        name[16] = 0;
    } else if (const FRAMEATTR *a = frame_attr(d.node)) {
        memcpy(name, a->tag_name, 17);
        name[17] = 0;
    }
    static const char *const kWhich[3] = {"Ruling Line Above", "Ruling Line Below", "Ruling Box Around"};
    char caption[96];
    snprintf(caption, sizeof caption, "\"%s\" %s", name, str(8736 + (unsigned)d.which, kWhich[d.which]));
    SetWindowText(dlg, caption);
}

// Writes the working copy back. The undo hook runs first, while the record still has its old
// contents, and the change hook last, when it has the new ones.
void store(void) {
    RuleDlg &d = *g_dlg;
    rule_undo_hook(d.is_tag ? RULE_UNDO_TAG : RULE_UNDO_FRAME, d.is_tag, d.node);
    rule_store_choice(&d.rb, d.which, d.choice);
    RULESET &set = d.rb.set[set_of(d.which)];
    // The low half of the byte is the pattern; the high half belongs to the dash gap and is kept,
    // so 0x58 with pattern 3 becomes 0x53.
    set.pattern_gap = (uint8_t)((set.pattern_gap & 0xF0) | (d.pattern & 0x0F));
    set.colour = d.colour;
    rule_store_dashes(&set, d.dashed, d.dash_w, d.dash_gap);
    memcpy(reinterpret_cast<uint8_t *>(&set) + offsetof(RULESET, words), d.words, sizeof d.words);
    if (d.is_tag) {
        if (set_of(d.which) == 0) {
            d.tag.rule_indent1 = (uint16_t)d.indent;
            d.tag.rule_width1 = (uint16_t)d.width;
        } else {
            d.tag.rule_indent2 = (uint16_t)d.indent;
            d.tag.rule_width2 = (uint16_t)d.width;
        }
        // Only the top bit stands for the table setting; the other fifteen flags pass through.
        d.tag.flags = (uint16_t)((d.tag.flags & 0x7FFF) | (d.table_rules ? 0x8000 : 0));
        memcpy(d.tag.rules, &d.rb, sizeof d.rb);
        // The whole tag record goes back, including the fields this dialog never touched, as they
        // were when it opened.
        ptag_store(d.node, &d.tag);
    } else if (FRAMEATTR *a = frame_attr(d.node)) {
        memcpy(a->rules, &d.rb, sizeof d.rb);
    }
    if (rule_changed_hook)
        rule_changed_hook(d.is_tag, d.node);
}

LRESULT DLGRULEINFO(HWND dlg, UINT message, WPARAM word, LPARAM lparam) {
    RuleDlg &d = *g_dlg;
    switch (message) {
    case WM_INITDIALOG: {
        BevelInit(dlg, 1);
        set_caption(dlg);
        // The lists must be filled before show_fields, which selects an entry in the style list.
        fill_lists(dlg);
        show_fields(dlg);
        enable_controls(dlg);
        return 1;
    }
    case WM_CTLCOLOR:
        return BevelCtlColor(dlg, word, lparam, 1);
    case WM_PAINT:
        // The dialog's own paint covers its children: the preview is
        // painted again after it.
        InvalidateRect(GetDlgItem(dlg, 306), nullptr, FALSE);
        return 0;
    case WM_MEASUREITEM:
        return 1;
    case WM_DRAWITEM: {
        const DRAWITEMSTRUCT *di = reinterpret_cast<const DRAWITEMSTRUCT *>(lparam);
        if (!di)
            return 1;
        if (di->CtlID == 306) {
            paint_preview(di->hDC, di->rcItem, d.words, none_chosen(), d.colour, d.pattern, d.dashed,
                          d.dash_w, d.dash_gap);
        } else if (di->CtlID == 305) {
            // A swatch of the pattern in the chosen colour.
            RECT r = di->rcItem;
            // The item is filled black and a smaller rectangle painted over it, which leaves a
            // border. The blue mark of a selected item covers the left edge of that border.
            HBRUSH frame = CreateSolidBrush(RGB(0, 0, 0));
            FillRect(di->hDC, &r, frame);
            DeleteObject(frame);
            RECT in{r.left + 2, r.top + 1, r.right - 2, r.bottom - 1};
            HBRUSH b = CreateSolidBrush((int)di->itemID == 0 ? RGB(255, 255, 255)
                                                             : rgb_of(d.colour, (uint8_t)di->itemID));
            FillRect(di->hDC, &in, b);
            DeleteObject(b);
            if (di->itemState & ODS_SELECTED) {
                RECT mark{r.left, r.top, r.left + 2, r.bottom};
                HBRUSH m = CreateSolidBrush(RGB(0, 0, 128));
                FillRect(di->hDC, &mark, m);
                DeleteObject(m);
            }
        }
        return 1;
    }
    case WM_COMMAND: {
        // The notification comes in the high word of the long parameter.
        int id = LOWORD(word), code = HIWORD(lparam);
        switch (id) {
        case 301:
            if (code == CBN_SELCHANGE) {
                LRESULT pos = SendDlgItemMessage(dlg, 301, CB_GETCURSEL, 0, 0);
                d.choice = (int)SendDlgItemMessage(dlg, 301, CB_GETITEMDATA, (WPARAM)pos, 0);
                enable_controls(dlg);
                redraw_preview(dlg);
            }
            break;
        case 302:
            if (code == CBN_SELCHANGE) {
                int s = (int)SendDlgItemMessage(dlg, 302, CB_GETCURSEL, 0, 0);
                // Position 0 is "User-Defined" and takes the words last entered by the user; a
                // failed query, which returns -1, ends up there too.
                const int16_t *w = s > 0 && s < RULE_STYLES ? rule_styles[s] : d.user;
                memcpy(d.words, w, sizeof d.words);
                redraw_preview(dlg);
            }
            break;
        case 303: {
            UdDlg ud;
            // The second dialog works on its own copy, so Cancel leaves the rule as it was. OK
            // also makes the new words the ones that "User-Defined" recalls.
            memcpy(ud.words, d.words, sizeof ud.words);
            ud.unit = d.unit;
            g_ud = &ud;
            if (DialogBox(GetModuleHandle(nullptr), "IDD_RULE1", dlg, DLGUDRULEINFO) == 1) {
                memcpy(d.words, ud.words, sizeof d.words);
                memcpy(d.user, ud.words, sizeof d.user);
            }
            g_ud = nullptr;
            show_fields(dlg);
            redraw_preview(dlg);
            break;
        }
        case 304:
            if (code == CBN_SELCHANGE) {
                int pos = (int)SendDlgItemMessage(dlg, 304, CB_GETCURSEL, 0, 0);
                if (pos >= 0 && pos < d.colours)
                    d.colour = d.pos_colour[pos];
                // The swatches are drawn in the chosen colour, so the pattern list has to be
                // painted again as well.
                InvalidateRect(GetDlgItem(dlg, 305), nullptr, FALSE);
                redraw_preview(dlg);
            }
            break;
        case 305:
            if (code == LBN_SELCHANGE) {
                int p = (int)SendDlgItemMessage(dlg, 305, LB_GETCURSEL, 0, 0);
                if (p >= 0 && p <= 8)
                    d.pattern = (uint8_t)p;
                redraw_preview(dlg);
            }
            break;
        case 307:
            // As in the user-defined dialog, the fields are read in the old unit before the
            // switch.
            read_fields(dlg);
            d.unit = (d.unit + 1) % 4;
            show_fields(dlg);
            break;
        case 308:
            d.table_rules = IsDlgButtonChecked(dlg, 308) ? 1 : 0;
            break;
        case 309:
            d.dashed = IsDlgButtonChecked(dlg, 309) ? 1 : 0;
            enable_controls(dlg);
            redraw_preview(dlg);
            break;
        case 310:
        case 311:
        case 312:
        case 313:
            if (code == EN_KILLFOCUS && !d.updating) {
                read_fields(dlg);
                redraw_preview(dlg);
            }
            break;
        case IDOK:
            // A field may still have the focus, so the latest text is read before storing.
            read_fields(dlg);
            store();
            rule_dialog_unit = d.unit;
            EndDialog(dlg, 1);
            break;
        case IDCANCEL:
            EndDialog(dlg, 0);
            break;
        default:
            break;
        }
        return 1;
    }
    default:
        return 0;
    }
}

} // namespace

// Fills out in ascending order and returns the count: 6 for a tag, 2 for a frame.
int rule_width_choices(int is_tag, int out[6]) {
    int n = 0;
    for (int c = 0; c < 6; c++)
        if (is_tag || c == RW_NONE || c == RW_FRAME)
            out[n++] = c;
    return n;
}

// All seven words must match. 0, 133 and five zeros give style 2, "1 point"; the same with any
// other last word gives 0, "User-Defined".
int rule_style_of(const int16_t words[7]) {
    int found = 0;
    for (int s = 1; s < RULE_STYLES; s++)
        if (memcmp(rule_styles[s], words, sizeof rule_styles[s]) == 0)
            found = s;
    return found;
}

// The bit in on decides whether there is a rule at all; the stored kind is read only if it is set,
// because choosing None leaves a kind behind.
int rule_width_choice(const RULEBLOCK *rb, int which) {
    if (!(rb->on & bit_of(which)))
        return RW_NONE;
    static const int kByKind[8] = {RW_TEXT,   RW_MARGIN, RW_COLUMN, RW_FRAME,
                                   RW_CUSTOM, RW_NONE,   RW_NONE,   RW_MARGIN};
    return kByKind[rb->set[set_of(which)].kind_gap & RULE_KIND_MASK];
}

void rule_store_choice(RULEBLOCK *rb, int which, int choice) {
    static const uint8_t kKind[6] = {RULE_KIND_TEXT,   RULE_KIND_FRAME,  RULE_KIND_TEXT,
                                     RULE_KIND_MARGIN, RULE_KIND_COLUMN, RULE_KIND_CUSTOM};
    uint8_t bit = bit_of(which);
    RULESET &set = rb->set[set_of(which)];
    // Only the kind bits change here; the dash flag and the low half of the gap in the same byte
    // are kept.
    set.kind_gap = (uint8_t)((set.kind_gap & ~RULE_KIND_MASK) | kKind[choice < 0 || choice > 5 ? 0 : choice]);
    if (choice == RW_NONE) {
        rb->on = (uint8_t)(rb->on & ~bit);
        return;
    }
    // A box excludes the rules above and below, and they exclude it.
    if (bit == RB_BOX)
        rb->on = RB_BOX;
    else
        rb->on = (uint8_t)((rb->on & ~RB_BOX) | bit);
}

// Keeps the kind and the pattern, which share their bytes with the gap, so it can run after
// rule_store_choice. Without dashes the length, gap and flag are all cleared.
void rule_store_dashes(RULESET *set, int dashed, int32_t width, int32_t spacing) {
    if (!dashed) {
        set->dash = 0;
        set->kind_gap = (uint8_t)(set->kind_gap & 0x07);
        set->pattern_gap = (uint8_t)(set->pattern_gap & 0x0F);
        return;
    }
    int32_t d = std::min<int32_t>(255, std::max<int32_t>(0, width / 4));
    // Stored in steps of 4 units and limited to a byte, then split over two fields: a spacing of
    // 300 becomes 75, or 0x4B, with 4 going to pattern_gap and 0xB to kind_gap.
    int32_t g = std::min<int32_t>(255, std::max<int32_t>(0, spacing / 4));
    set->dash = (uint8_t)d;
    set->pattern_gap = (uint8_t)((set->pattern_gap & 0x0F) | (g & 0xF0));
    set->kind_gap = (uint8_t)((set->kind_gap & 0x07) | RULE_DASHED | (g & 0x0F) << 4);
}

// 4800 at 9600 to the inch prints as "0.500" inches, "1.27" centimetres, "3,0.0" picas and points,
// or "36.00" points.
void rule_format(int unit, int32_t value, int per_inch, char *out, int size) {
    double inches = (double)value / per_inch;
    switch (unit) {
    case 1:
        snprintf(out, (size_t)size, "%.2f", inches * 2.54);
        break;
    case 2: {
        double points = inches * 72.0;
        // Split without the sign, which is printed separately; otherwise a value of minus 6
        // points, with 0 picas, would lose it. It prints as "-0,6.0".
        int picas = (int)(std::fabs(points) / 12);
        double rest = std::fabs(points) - picas * 12;
        snprintf(out, (size_t)size, "%s%d,%.1f", points < 0 ? "-" : "", picas, rest);
        break;
    }
    case 3:
        snprintf(out, (size_t)size, "%.2f", inches * 72.0);
        break;
    default:
        snprintf(out, (size_t)size, "%.3f", inches);
        break;
    }
}

// Returns 1 and sets the value, or returns 0 and leaves it alone if there is no number or anything
// but spaces follows it.
int rule_parse(int unit, const char *text, int per_inch, int32_t *value) {
    while (*text == ' ')
        text++;
    char *end = nullptr;
    double a = strtod(text, &end);
    if (end == text)
        return 0;
    double inches;
    // "3,6" means 3 * 12 + 6 = 42 points, which is 700 at 1200 to the inch. The part after the
    // comma may be missing.
    if (unit == 2) {
        double points = 0;
        if (*end == ',') {
            const char *p = end + 1;
            points = strtod(p, &end);
            if (end == p)
                points = 0;
        }
        double total = std::fabs(a) * 12 + points;
        // The first character is tested too, because "-0,6" parses as minus zero, which does not
        // compare as less than 0.
        inches = (a < 0 || text[0] == '-' ? -total : total) / 72.0;
    } else {
        inches = unit == 1 ? a / 2.54 : unit == 3 ? a / 72.0 : a;
    }
    while (*end == ' ')
        end++;
    if (*end)
        return 0;
    // Limited before rounding so that a huge entry still fits 32 bits.
    double v = inches * per_inch;
    if (v > 1e7)
        v = 1e7;
    if (v < -1e7)
        v = -1e7;
    *value = (int32_t)std::lround(v);
    return 1;
}

// Returns 1 if the user chose OK and the rule was stored, and 0 on Cancel, a bad argument or a
// node without a record.
int rule_dialog(int is_tag, int which, NEARPTR node) {
    if (which < 0 || which > 2 || !node)
        return 0;
    RuleDlg d;
    d.is_tag = is_tag;
    d.which = which;
    d.node = node;
    if (is_tag) {
        const TAGREC *t = tagrec_host(node);
        if (!t)
            return 0;
        memcpy(&d.tag, t, sizeof d.tag);
        memcpy(&d.rb, d.tag.rules, sizeof d.rb);
    } else {
        const FRAMEATTR *a = frame_attr(node);
        if (!a)
            return 0;
        memcpy(&d.rb, a->rules, sizeof d.rb);
    }
    const RULESET &set = d.rb.set[set_of(which)];
    d.choice = rule_width_choice(&d.rb, which);
    d.pattern = (uint8_t)(set.pattern_gap & 0x0F);
    // Four bits can hold up to 15, but the list and the mixing of colours know only 0 to 8.
    if (d.pattern > 8)
        d.pattern = 8;
    d.colour = set.colour;
    d.dashed = (set.kind_gap & RULE_DASHED) ? 1 : 0;
    int16_t dash, gap;
    rnd_rule_dash(&set, &dash, &gap);
    d.dash_w = dash;
    d.dash_gap = gap;
    if (is_tag) {
        // The record keeps these as unsigned words; the cast restores a negative indent, so 0xFFFF
        // reads as -1.
        d.indent = (int16_t)(set_of(which) == 0 ? d.tag.rule_indent1 : d.tag.rule_indent2);
        d.width = (int16_t)(set_of(which) == 0 ? d.tag.rule_width1 : d.tag.rule_width2);
        d.table_rules = (d.tag.flags & 0x8000) ? 1 : 0;
    }
    RULEWORDS w = rnd_rule_words(&set);
    memcpy(d.words, w.w, sizeof d.words);
    // The stored rule is also the first user-defined one, so the user can try a standard style and
    // return to it.
    memcpy(d.user, w.w, sizeof d.user);
    // The mask keeps the index inside the four unit names, whatever the global holds.
    d.unit = rule_dialog_unit & 3;
    // The previous pointer is saved and restored, so a dialog opened from within another does not
    // lose the outer one's state.
    RuleDlg *outer = g_dlg;
    g_dlg = &d;
    // The help context for this dialog replaces the former one, which is put back as soon as the
    // dialog closes.
    int16_t before = lmw_help(nullptr, 0, (int16_t)(is_tag ? 2000 : 2273));
    HWND owner = GetActiveWindow();
    int answer = (int)DialogBox(GetModuleHandle(nullptr), "IDD_RULE0", owner, DLGRULEINFO);
    lmw_help(nullptr, 0, before);
    g_dlg = outer;
    // DialogBox gives -1 if the dialog could not be created, and that counts as not accepted.
    return answer == 1 ? 1 : 0;
}
