// The Fill Attributes and Line Attributes dialogs over the colour table.
#include "edit/clrdlg.h"

#include <cstdio>
#include <cstring>

#include "bevel/bevel.h"
#include "dialogs/meas.h"
#include "docfiles/dfhost.h"
#include "edit/props.h"
#include "lmwinlib/callbacks.h"
#include "model/gobj.h"
#include "render/colour.h"
#include "shell/lmmsg.h"
#include "shell/lmutil.h"

extern "C" {
// Null until something outside these dialogs sets it, and then the load and save buttons do
// nothing. Bytes 0 to 3 hold the line defaults (end styles, colour, thickness low byte first),
// byte 4 the tint with the transparent bit, byte 5 the fill colour.
uint8_t *clr_tool_defaults;
char clr_frame_tag_name[17];
}

namespace {

// The two dialogs share one number range: 257 is the tint list in the fill dialog but the first
// start style in the line dialog, so an id means something only together with its dialog
// procedure.
enum {
    IDC_COLOURS = 256,
    IDC_TINTS = 257,
    IDC_TRANSPARENT = 258,
    IDC_FILL_LOAD = 259,
    IDC_FILL_SAVE = 260,
    IDC_ITEM_HEIGHT = 261,
    IDC_START_FIRST = 257,   // 257..259
    IDC_PREVIEW_FIRST = 260, // 260..262
    IDC_END_FIRST = 263,     // 263..265
    IDC_THICKNESSES = 266,
    IDC_THICKNESS = 267,
    IDC_UNIT = 268,
    IDC_LINE_LOAD = 269,
    IDC_LINE_SAVE = 270
};

// A row of the thickness list: the fallback label and the thickness it sets.
struct Preset {
    const char *name;
    uint16_t value;
};
// The point sizes share one scale, 200 units for 12pt, rounded: 1pt is 16.67 and becomes 17, 2pt
// becomes 33. The order must match the string resources from 4109 up, and Custom must stay last
// because kCustom is both its row and the search limit in clr_thickness_preset.
const Preset kPresets[13] = {{"None", 0},   {"Hairline", 1}, {"1/4pt", 4}, {"1/2pt", 8}, {"1pt", 17},
                             {"2pt", 33},   {"4pt", 67},     {"6pt", 100}, {"8pt", 133}, {"10pt", 167},
                             {"12pt", 200}, {"18pt", 300},   {"Custom", 3}};
const int kCustom = 12;

// The dialog in progress (one at a time; a nested one keeps the outer).
struct FillState {
    // Above zero the dialog has the transparent box and a caption built from the kind; zero and
    // below use the WTBLTINT template without reading that box on OK.
    int kind;
    uint8_t colour, tint, transparent;
};
// The working copy of a line's attributes. The thickness is wider than the caller's 16 bits so
// that a large typed value survives until clr_thickness_limit cuts it down; unit is an index from
// 0 to 3.
struct LineState {
    int kind;
    int32_t thickness;
    uint8_t colour, start, end;
    int16_t unit;
};
FillState *g_fill;
LineState *g_line;

// List positions of the defined colours, and back.
struct ColourMap {
    uint8_t index_of[CLR_COUNT];
    int count;
};
// Rebuilt by each colour_list_fill, and valid only for the list filled last.
ColourMap g_map;

// Lists only the defined colours and records which table index each row stands for. With colours
// 0, 2 and 5 defined, the rows 0, 1 and 2 map to 0, 2 and 5. This holds only while the list box
// keeps the rows in the order they were added. If the current colour is not defined, the first row
// is selected.
void colour_list_fill(HWND dialog, uint8_t current) {
    SendDlgItemMessage(dialog, IDC_COLOURS, LB_RESETCONTENT, 0, 0);
    g_map.count = 0;
    int selected = 0;
    for (int i = 0; i < CLR_COUNT; i++) {
        if (!(color_table[i].flags & CLR_DEFINED))
            continue;
        char name[27];
        // The name is copied as 26 raw bytes and ended here, so a table name that fills its field
        // needs no terminator of its own.
        std::memcpy(name, color_table[i].name, 26);
        name[26] = 0;
        if (i == current)
            selected = g_map.count;
        g_map.index_of[g_map.count++] = static_cast<uint8_t>(i);
        SendDlgItemMessage(dialog, IDC_COLOURS, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
    }
    SendDlgItemMessage(dialog, IDC_COLOURS, LB_SETCURSEL, static_cast<WPARAM>(selected), 0);
}

// Turns the selected row back into a colour table index. With no selection LB_GETCURSEL gives a
// negative value, and the caller's fallback is kept.
uint8_t colour_selected(HWND dialog, uint8_t fallback) {
    LRESULT pos = SendDlgItemMessage(dialog, IDC_COLOURS, LB_GETCURSEL, 0, 0);
    return pos >= 0 && pos < g_map.count ? g_map.index_of[pos] : fallback;
}

// Refills the tint list for the current colour. The row number is the tint itself, 0 to 8, so no
// map like the one for colours is needed.
void tint_list_fill(HWND dialog) {
    COLORREF items[9];
    int n = clr_tint_list(g_fill->colour, 0, items);
    SendDlgItemMessage(dialog, IDC_TINTS, LB_RESETCONTENT, 0, 0);
    for (int i = 0; i < n; i++)
        SendDlgItemMessage(dialog, IDC_TINTS, LB_ADDSTRING, 0, static_cast<LPARAM>(items[i]));
    SendDlgItemMessage(dialog, IDC_TINTS, LB_SETCURSEL, g_fill->tint, 0);
    InvalidateRect(GetDlgItem(dialog, IDC_TINTS), nullptr, TRUE);
}

void frame_rect(HDC dc, RECT r, COLORREF colour) {
    HBRUSH b = CreateSolidBrush(colour);
    FrameRect(dc, &r, b);
    DeleteObject(b);
}

// Paints one tint row from the outside in: window background, selection frame one pixel in, focus
// frame three pixels in, and the swatch from four pixels in, so the frames never cover the swatch.
// The colour comes from the row number, not from the value stored with the item.
void draw_tint_item(const DRAWITEMSTRUCT *di) {
    // An item number of -1 is sent when an empty list has the focus, and there is no tint to draw.
    if (di->itemID == static_cast<UINT>(-1))
        return;
    RECT r = di->rcItem;
    COLORREF colour = clr_tint_colour(static_cast<int>(di->itemID), g_fill->colour);
    HBRUSH window = CreateSolidBrush(GetSysColor(COLOR_WINDOW));
    FillRect(di->hDC, &r, window);
    DeleteObject(window);
    RECT in{r.left + 4, r.top + 4, r.right - 4, r.bottom - 4};
    // Rebuilding the colour from its three low bytes drops whatever the top byte holds, so the
    // brush gets a plain RGB value.
    HBRUSH b = CreateSolidBrush(RGB(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF));
    FillRect(di->hDC, &in, b);
    DeleteObject(b);
    RECT edge{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
    // An unselected row gets its frame in the window colour, which makes it invisible.
    frame_rect(di->hDC, edge, (di->itemState & ODS_SELECTED) ? RGB(0, 0, 0) : GetSysColor(COLOR_WINDOW));
    if (di->itemState & ODS_FOCUS) {
        RECT focus{r.left + 3, r.top + 3, r.right - 3, r.bottom - 3};
        frame_rect(di->hDC, focus, RGB(128, 128, 128));
    }
}

// Builds a dialog caption from one field of message 94, chosen by which. For a kind above zero the
// first %s in the field is replaced by message 938 + kind; for kind zero a non-empty frame tag
// name is put in quotes in front; otherwise the field stands alone.
void caption_for(int kind, int which, char *out, size_t size) {
    char field[80] = "";
    int left = 0;
    util_pick_field(field, sizeof field, msg_text(94), which, &left);
    size_t lead = std::strspn(field, " ");
    // Source and target overlap in the same buffer, so this must be memmove; the extra byte
    // carries the terminator along.
    std::memmove(field, field + lead, std::strlen(field + lead) + 1);
    if (kind > 0) {
        char text[120];
        const char *p = std::strstr(field, "%s");
        if (p)
            std::snprintf(text, sizeof text, "%.*s%s%s", static_cast<int>(p - field), field,
                          msg_text(938 + kind), p + 2);
        else
            std::snprintf(text, sizeof text, "%s", field);
        std::snprintf(out, size, "%s", text);
    } else if (kind == 0 && clr_frame_tag_name[0]) {
        std::snprintf(out, size, "\"%s\" %s", clr_frame_tag_name, field);
    } else {
        std::snprintf(out, size, "%s", field);
    }
}

void fill_init(HWND dialog) {
    ShowWindow(GetDlgItem(dialog, IDC_ITEM_HEIGHT), SW_HIDE);
    char caption[120];
    clr_fill_caption(g_fill->kind, caption, sizeof caption);
    SetWindowText(dialog, caption);
    colour_list_fill(dialog, g_fill->colour);
    if (g_fill->kind > 0)
        CheckDlgButton(dialog, IDC_TRANSPARENT, g_fill->transparent ? 1 : 0);
    RECT r{};
    HWND height = GetDlgItem(dialog, IDC_ITEM_HEIGHT);
    if (height) {
        // The hidden control serves only as a ruler: its client height less 3 becomes the tint row
        // height. A height of 20 gives rows of 17, while 7 gives 4, which is not used, and the
        // list keeps its own height.
        GetClientRect(height, &r);
        int h = r.bottom - r.top - 3;
        if (h > 4)
            SendDlgItemMessage(dialog, IDC_TINTS, LB_SETITEMHEIGHT, 0, h);
    }
    tint_list_fill(dialog);
    SetFocus(GetDlgItem(dialog, IDC_COLOURS));
    BevelInit(dialog, 1);
}

// Copies between the dialog and the tool defaults. Byte 4 packs the tint in its low seven bits and
// transparency in the top bit, so 0x83 is tint 3, transparent. Loaded tints above 8 become 8.
void fill_defaults(HWND dialog, bool load) {
    uint8_t *d = clr_tool_defaults;
    if (!d)
        return;
    if (load) {
        g_fill->colour = d[5];
        g_fill->tint = static_cast<uint8_t>(d[4] & 0x7F) > 8 ? 8 : static_cast<uint8_t>(d[4] & 0x7F);
        g_fill->transparent = (d[4] & 0x80) ? 1 : 0;
        colour_list_fill(dialog, g_fill->colour);
        CheckDlgButton(dialog, IDC_TRANSPARENT, g_fill->transparent);
        tint_list_fill(dialog);
        return;
    }
    // Saving reads the controls rather than g_fill, and writes straight into the defaults, so a
    // later Cancel does not take it back.
    LRESULT t = SendDlgItemMessage(dialog, IDC_TINTS, LB_GETCURSEL, 0, 0);
    d[5] = colour_selected(dialog, g_fill->colour);
    d[4] = static_cast<uint8_t>(((t >= 0 && t <= 8) ? t : g_fill->tint) |
                                (IsDlgButtonChecked(dialog, IDC_TRANSPARENT) ? 0x80 : 0));
}

// ---- Line dialog ----

void thickness_select(HWND dialog) {
    SendDlgItemMessage(dialog, IDC_THICKNESSES, LB_SETCURSEL,
                       static_cast<WPARAM>(clr_thickness_preset(static_cast<uint16_t>(g_line->thickness))),
                       0);
}

// Writes the thickness and the unit's name in the current unit. The unit must be 0 to 3, as it
// indexes the fallback names. Setting the text raises EN_CHANGE, which WLINATTR ignores unless the
// edit field has the focus.
void thickness_show(HWND dialog) {
    char text[16];
    meas_own_show(g_line->unit, g_line->thickness, text);
    SetDlgItemText(dialog, IDC_THICKNESS, text);
    static const char *const units[4] = {"Inches", "Centimeters", "Picas", "Points"};
    char name[40];
    if (LoadString(GetModuleHandle(nullptr), static_cast<UINT>(4105 + g_line->unit), name, sizeof name) <= 0)
        std::snprintf(name, sizeof name, "%s", units[g_line->unit]);
    SetDlgItemText(dialog, IDC_UNIT, name);
}

// Takes the typed thickness in the current unit and moves the list to the matching preset, or to
// Custom. Text that does not parse leaves the old thickness, and a negative value becomes 1.
void thickness_read(HWND dialog) {
    char text[16] = "";
    GetDlgItemText(dialog, IDC_THICKNESS, text, sizeof text);
    int32_t v = g_line->thickness;
    if (meas_own_parse(text, g_line->unit, &v, nullptr))
        g_line->thickness = v < 0 ? 1 : v;
    thickness_select(dialog);
}

void styles_show(HWND dialog) {
    for (int i = 0; i < 3; i++) {
        CheckDlgButton(dialog, IDC_START_FIRST + i, g_line->start == i);
        CheckDlgButton(dialog, IDC_END_FIRST + i, g_line->end == i);
    }
}

void fill_area(HDC dc, const RECT &r, COLORREF c) {
    HBRUSH b = CreateSolidBrush(c);
    FillRect(dc, &r, b);
    DeleteObject(b);
}

COLORREF line_colour(void) {
    const uint8_t *rgb = color_table[g_line->colour].rgb;
    return RGB(rgb[0], rgb[1], rgb[2]);
}

// The three preview areas: the colour in the middle third, the two end
// shapes with a bar, a line of half the area's height.
void line_preview(HWND dialog) {
    for (int i = 0; i < 3; i++) {
        HWND area = GetDlgItem(dialog, IDC_PREVIEW_FIRST + i);
        if (!area)
            continue;
        RECT r;
        GetClientRect(area, &r);
        HDC dc = GetDC(area);
        fill_area(dc, r, GetSysColor(COLOR_WINDOW));
        int h = r.bottom - r.top, w = r.right - r.left;
        COLORREF c = line_colour();
        if (i == 0) {
            // With a height of 30 the band runs from 10 to 20.
            RECT mid{r.left, r.top + h / 3, r.right, r.top + 2 * h / 3};
            fill_area(dc, mid, c);
        } else if (i == 1) {
            HBRUSH b = CreateSolidBrush(c);
            HGDIOBJ old_brush = SelectObject(dc, b);
            HPEN pen = CreatePen(PS_SOLID, 1, c);
            HGDIOBJ old_pen = SelectObject(dc, pen);
            // The bar reaches this far above and below the centre, at least one pixel, so it stays
            // visible in a very low area.
            int cy = r.top + h / 2, bar = h / 6 > 1 ? h / 6 : 1;
            RECT body{r.left + w / 4, cy - bar, r.right - w / 4, cy + bar};
            FillRect(dc, &body, b);
            if (g_line->start == 1) {
                POINT t[3] = {{r.left + 2, cy}, {r.left + w / 4, r.top + 2}, {r.left + w / 4, r.bottom - 2}};
                Polygon(dc, t, 3);
            } else if (g_line->start == 2) {
                Ellipse(dc, r.left + 2, cy - h / 4, r.left + w / 4 + h / 4, cy + h / 4);
            }
            if (g_line->end == 1) {
                POINT t[3] = {
                    {r.right - 2, cy}, {r.right - w / 4, r.top + 2}, {r.right - w / 4, r.bottom - 2}};
                Polygon(dc, t, 3);
            } else if (g_line->end == 2) {
                Ellipse(dc, r.right - w / 4 - h / 4, cy - h / 4, r.right - 2, cy + h / 4);
            }
            // The old pen and brush go back first, because GDI objects must not be deleted while
            // selected into a device context.
            SelectObject(dc, old_pen);
            SelectObject(dc, old_brush);
            DeleteObject(pen);
            DeleteObject(b);
        } else {
            HPEN pen = CreatePen(PS_SOLID, h / 2 > 0 ? h / 2 : 1, c);
            HGDIOBJ old = SelectObject(dc, pen);
            // The ends are pulled in by the pen's width, which leaves room for the round caps of a
            // wide pen: at a height of 20 the pen is 10 wide and the line starts 10 pixels in.
            MoveToEx(dc, r.left + h / 2, r.top + h / 2, nullptr);
            LineTo(dc, r.right - h / 2, r.top + h / 2);
            SelectObject(dc, old);
            DeleteObject(pen);
        }
        ReleaseDC(area, dc);
    }
}

void line_init(HWND dialog) {
    char caption[120];
    clr_line_caption(g_line->kind, caption, sizeof caption);
    SetWindowText(dialog, caption);
    colour_list_fill(dialog, g_line->colour);
    for (int i = 0; i < 13; i++) {
        char name[24];
        if (LoadString(GetModuleHandle(nullptr), static_cast<UINT>(4109 + i), name, sizeof name) <= 0)
            std::snprintf(name, sizeof name, "%s", kPresets[i].name);
        SendDlgItemMessage(dialog, IDC_THICKNESSES, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
    }
    thickness_select(dialog);
    thickness_show(dialog);
    styles_show(dialog);
    BevelInit(dialog, 1);
}

// Byte 0 holds the start style in bits 0 and 1 and the end style in bits 2 and 3; start 1 with end
// 2 gives 9. The two bits could hold 3, so loading cuts that to 2. Thickness 300 is stored as 0x2C
// in byte 2 and 0x01 in byte 3.
void line_defaults(HWND dialog, bool load) {
    uint8_t *d = clr_tool_defaults;
    if (!d)
        return;
    if (load) {
        g_line->start = static_cast<uint8_t>(d[0] & 3) > 2 ? 2 : static_cast<uint8_t>(d[0] & 3);
        g_line->end = static_cast<uint8_t>((d[0] >> 2) & 3) > 2 ? 2 : static_cast<uint8_t>((d[0] >> 2) & 3);
        g_line->colour = d[1];
        g_line->thickness = static_cast<uint16_t>(d[2] | (d[3] << 8));
        colour_list_fill(dialog, g_line->colour);
        thickness_select(dialog);
        thickness_show(dialog);
        styles_show(dialog);
        line_preview(dialog);
        return;
    }
    // Reads the edit field first, so that a thickness still being typed is part of what is saved.
    thickness_read(dialog);
    uint16_t t = clr_thickness_limit(g_line->thickness);
    // The upper four bits of byte 0 are not this dialog's and are carried over.
    d[0] = static_cast<uint8_t>((d[0] & 0xF0) | (g_line->end << 2) | g_line->start);
    d[1] = colour_selected(dialog, g_line->colour);
    d[2] = static_cast<uint8_t>(t);
    d[3] = static_cast<uint8_t>(t >> 8);
}

// Runs a template with its procedure under the help context, with the help
// hook held; the dialog's answer.
int run_dialog(const char *name, DLGPROC proc, int16_t help) {
    // The returned context is put back after the dialog closes, so a nested dialog leaves the
    // outer one's help as it was.
    int16_t previous = lmw_help(nullptr, 0, help);
    if (prop_help_hold)
        prop_help_hold(1);
    int answer = DialogBox(GetModuleHandle(nullptr), name, GetActiveWindow(), proc);
    if (prop_help_hold)
        prop_help_hold(0);
    lmw_help(nullptr, 0, previous);
    return answer;
}

} // namespace

extern "C" {

void clr_fill_caption(int kind, char *out, size_t size) {
    caption_for(kind, kind < 0 ? 0 : (kind == 0 ? 1 : 2), out, size);
}

void clr_line_caption(int kind, char *out, size_t size) {
    caption_for(kind > 0 ? kind : GOBJ_LINE, 3, out, size);
}

// Finds the list row for a thickness by exact match. The search stops before the Custom row, and
// anything not found, such as 50, gives Custom.
int clr_thickness_preset(uint16_t thickness) {
    for (int i = 0; i < kCustom; i++)
        if (kPresets[i].value == thickness)
            return i;
    return kCustom;
}

// Brings a thickness into the 16-bit range the caller stores: negative gives 1, zero stays zero
// (the None preset), and anything above CLR_LINE_MAX is cut to it.
uint16_t clr_thickness_limit(int32_t value) {
    if (value < 0)
        return 1;
    return static_cast<uint16_t>(value > CLR_LINE_MAX ? CLR_LINE_MAX : value);
}

// Dialog procedure for both fill templates, working on g_fill, which clr_fill_dialog must set
// before the dialog starts. The caller's values are not touched here; OK only updates the working
// state and ends with 1.
LRESULT WFILATTR(HWND dialog, UINT message, WPARAM word, LPARAM lparam) {
    switch (message) {
    case WM_INITDIALOG:
        // The answer is 0 because fill_init has already set the focus, and Windows must not move
        // it.
        fill_init(dialog);
        return 0;
    case WM_CTLCOLOR:
        return BevelCtlColor(dialog, word, lparam, 1);
    case WM_MEASUREITEM:
        return 1;
    case WM_DRAWITEM: {
        const auto *di = reinterpret_cast<const DRAWITEMSTRUCT *>(lparam);
        if (di && di->CtlID == IDC_TINTS)
            draw_tint_item(di);
        return 1;
    }
    case WM_COMMAND:
        switch (LOWORD(word)) {
        case IDC_COLOURS: {
            uint8_t c = colour_selected(dialog, g_fill->colour);
            if (c != g_fill->colour) {
                // The tint selection is saved before the list is refilled for the new colour;
                // otherwise tint_list_fill would select the older tint again.
                LRESULT t = SendDlgItemMessage(dialog, IDC_TINTS, LB_GETCURSEL, 0, 0);
                if (t >= 0 && t <= 8)
                    g_fill->tint = static_cast<uint8_t>(t);
                g_fill->colour = c;
                tint_list_fill(dialog);
            }
            return 1;
        }
        case IDC_FILL_LOAD:
            fill_defaults(dialog, true);
            return 1;
        case IDC_FILL_SAVE:
            fill_defaults(dialog, false);
            return 1;
        case IDOK: {
            LRESULT t = SendDlgItemMessage(dialog, IDC_TINTS, LB_GETCURSEL, 0, 0);
            if (t >= 0 && t <= 8)
                g_fill->tint = static_cast<uint8_t>(t);
            g_fill->colour = colour_selected(dialog, g_fill->colour);
            if (g_fill->kind > 0)
                g_fill->transparent = IsDlgButtonChecked(dialog, IDC_TRANSPARENT) ? 1 : 0;
            EndDialog(dialog, 1);
            return 1;
        }
        case IDCANCEL:
            EndDialog(dialog, 0);
            return 1;
        }
        return 0;
    }
    return 0;
}

// Dialog procedure for line attributes, working on g_line. Changes of colour or end style redraw
// the preview at once; a change of thickness does not, since the preview does not show it.
LRESULT WLINATTR(HWND dialog, UINT message, WPARAM word, LPARAM lparam) {
    switch (message) {
    case WM_INITDIALOG:
        line_init(dialog);
        return 0;
    case WM_CTLCOLOR:
        return BevelCtlColor(dialog, word, lparam, 1);
    case WM_PAINT: {
        PAINTSTRUCT ps;
        // The empty paint pair marks the dialog as painted, without which WM_PAINT would keep
        // coming. The preview is then drawn directly into the child areas.
        BeginPaint(dialog, &ps);
        EndPaint(dialog, &ps);
        line_preview(dialog);
        return 1;
    }
    case WM_COMMAND: {
        int id = LOWORD(word), code = HIWORD(lparam);
        if (id == IDC_COLOURS) {
            g_line->colour = colour_selected(dialog, g_line->colour);
            line_preview(dialog);
        } else if (id == IDC_THICKNESSES) {
            LRESULT p = SendDlgItemMessage(dialog, IDC_THICKNESSES, LB_GETCURSEL, 0, 0);
            if (p >= 0 && p < 13) {
                // Choosing the Custom row also sets a thickness, the table's 3, which
                // clr_thickness_preset maps back to Custom.
                g_line->thickness = kPresets[p].value;
                thickness_show(dialog);
            }
        } else if (id == IDC_THICKNESS) {
            // Only typing switches the list to Custom. Without the focus test, the text set by
            // thickness_show after a preset was chosen would do so too.
            if (code == EN_CHANGE && GetFocus() == GetDlgItem(dialog, IDC_THICKNESS))
                SendDlgItemMessage(dialog, IDC_THICKNESSES, LB_SETCURSEL, kCustom, 0);
            else if (code == EN_KILLFOCUS)
                thickness_read(dialog);
        } else if (id == IDC_UNIT) {
            // The text must be read in the old unit before the unit moves on, or the same digits
            // would be taken as a different length. The units go round, 3 being followed by 0.
            thickness_read(dialog);
            g_line->unit = static_cast<int16_t>((g_line->unit + 1) & 3);
            thickness_show(dialog);
        } else if (id >= IDC_START_FIRST && id < IDC_START_FIRST + 3) {
            g_line->start = static_cast<uint8_t>(id - IDC_START_FIRST);
            styles_show(dialog);
            line_preview(dialog);
        } else if (id >= IDC_END_FIRST && id < IDC_END_FIRST + 3) {
            g_line->end = static_cast<uint8_t>(id - IDC_END_FIRST);
            styles_show(dialog);
            line_preview(dialog);
        } else if (id == IDC_LINE_LOAD) {
            line_defaults(dialog, true);
        } else if (id == IDC_LINE_SAVE) {
            line_defaults(dialog, false);
        } else if (id == IDOK) {
            // Enter can press OK while the edit field still has the focus, so the text is read
            // here as well.
            thickness_read(dialog);
            g_line->colour = colour_selected(dialog, g_line->colour);
            EndDialog(dialog, 1);
        } else if (id == IDCANCEL) {
            EndDialog(dialog, 0);
        } else {
            return 0;
        }
        return 1;
    }
    }
    return 0;
}

// Edits a fill through a local working copy and returns 1 on OK. On Cancel, or if the dialog could
// not be opened, it returns 0 and the caller's values stay unchanged. The transparent pointer may
// be null, and is written only for a kind above zero.
int clr_fill_dialog(int kind, uint8_t *colour, uint8_t *tint, uint8_t *transparent) {
    FillState state{kind, *colour, static_cast<uint8_t>(*tint > 8 ? 8 : *tint),
                    static_cast<uint8_t>(transparent && *transparent ? 1 : 0)};
    FillState *outer = g_fill;
    g_fill = &state;
    int16_t help = kind < 0 ? 2288 : (kind == 0 ? 2284 : 2160);
    int answer = run_dialog(kind > 0 ? "WFILATTR" : "WTBLTINT", WFILATTR, help);
    // The state lives on this stack frame, so the global must stop pointing at it before the
    // function returns.
    g_fill = outer;
    if (answer != 1)
        return 0;
    *colour = state.colour;
    *tint = state.tint;
    if (transparent && kind > 0)
        *transparent = state.transparent;
    // Set on every OK, even when the values are the same as before.
    df_chapter_changed = 1;
    return 1;
}

// Edits a line's attributes in the same way as clr_fill_dialog. Styles above 2 are cut to 2 on
// entry, the unit starts at 1, and the thickness passes through clr_thickness_limit on the way
// out.
int clr_line_dialog(int kind, uint16_t *thickness, uint8_t *colour, uint8_t *start, uint8_t *end) {
    LineState state{kind,
                    *thickness,
                    *colour,
                    static_cast<uint8_t>(*start > 2 ? 2 : *start),
                    static_cast<uint8_t>(*end > 2 ? 2 : *end),
                    1};
    LineState *outer = g_line;
    g_line = &state;
    int answer = run_dialog("WLINATTR", WLINATTR, 2216);
    g_line = outer;
    if (answer != 1)
        return 0;
    *thickness = clr_thickness_limit(state.thickness);
    *colour = state.colour;
    *start = state.start;
    *end = state.end;
    df_chapter_changed = 1;
    return 1;
}

} // extern "C"
