// Font selection: the font state over the width table, the font-change
// code, and the Set Font dialog WSETFONT with its width-table mode.
#include "docfiles/fontsel.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <strings.h>

#include "bevel/bevel.h"
#include "docfiles/dfhost.h"
#include "docfiles/prtinfo.h"
#include "docfiles/widtable.h"
#include "render/colour.h"
#include "shell/lmmsg.h"

// Edits one shared font state against the loaded width table and turns it into a tag or a
// font-change code. An entry function loads the state from a tag or code and runs the form; the
// dialog procedure then fills its controls from the state and reads each change back into it.
// Face, size and style are picked in that order, because sizes hang below a face and styles below
// a size. In width-table mode the same dialog changes the table itself, and the form settles the
// width file after it closes. The hooks in fontsel_host are tested for null before use.
FONTSEL fontsel;
FONTSELHOST fontsel_host;

namespace {

// A face entry with an empty name stays in the chain but is neither listed nor picked.
bool offered(uint16_t face) {
    return wid_face(face) && wid_face(face)->name[0] != 0;
}

// Codes above 15 carry a weight class in the high four bits: 0x64 gives class 6. Codes up to 15
// have no class and give 0, which is also what a style word without class bits holds.
uint8_t class_of_code(uint8_t code) {
    return code > 15 ? (uint8_t)((code >> 4) & 15) : 0;
}

} // namespace

// Only the font values are loaded. The entry offsets of the width table stay as they were until
// the pick functions run, which fill does each time.
void fontsel_from_tag(const TAGREC *tag) {
    fontsel.face_id = tag->font_id;
    fontsel.slot = tag->font_slot;
    fontsel.size = tag->point_size;
    fontsel.style = tag->style;
    fontsel.colour = tag->colour;
    fontsel.shift = 0;
    fontsel.kern = 0;
}

// Shift and kerning are not written, as only a font-change code carries them here.
void fontsel_store_to_tag(TAGREC *tag) {
    tag->font_id = fontsel.face_id;
    tag->font_slot = fontsel.slot;
    tag->point_size = fontsel.size;
    tag->style = fontsel.style;
    tag->colour = fontsel.colour;
}

uint16_t fontsel_pick_face(void) {
    fontsel.face = FONTSEL_NONE;
    if (!wid_table.image)
        return FONTSEL_NONE;
    // The first named face is remembered during the search, so that a font id the table lacks
    // still ends on a usable face without a second pass.
    uint16_t first = FONTSEL_NONE;
    int guard = 0;
    // Offset 0 is a real face, while a next offset of 0 means the end of the chain. The end is
    // therefore tested after the face was looked at, not in the loop condition. The guard stops a
    // chain that loops back on itself after 4096 steps.
    for (uint32_t f = 0; guard++ < 4096; f = wid_next((uint16_t)f)) {
        if (offered((uint16_t)f)) {
            if (first == FONTSEL_NONE)
                first = (uint16_t)f;
            if (wid_face_id((uint16_t)f) == fontsel.face_id) {
                fontsel.face = (uint16_t)f;
                break;
            }
        }
        if (!wid_next((uint16_t)f))
            break;
    }
    // The fallback also replaces the id in the state, so a later store writes the face that is
    // shown and not the one asked for. Without any named face the id is left alone.
    if (fontsel.face == FONTSEL_NONE && first != FONTSEL_NONE) {
        fontsel.face = first;
        fontsel.face_id = wid_face_id(first);
    }
    if (fontsel.face != FONTSEL_NONE && fontsel_host.font_slot)
        fontsel.slot = fontsel_host.font_slot(fontsel.face_id);
    return fontsel.face;
}

int fontsel_sizes(uint16_t face, uint8_t *sizes, uint16_t *entries) {
    int n = 0;
    if (face == FONTSEL_NONE || !wid_face(face))
        return 0;
    // Below a face, offset 0 can serve as the end mark, unlike in the face chain. Both arrays must
    // hold FONTSEL_MAX_SIZES elements; sizes beyond that number are dropped.
    for (uint16_t s = wid_first_size(face); s && n < FONTSEL_MAX_SIZES; s = wid_next(s)) {
        if (!wid_size(s))
            break;
        sizes[n] = wid_entry_key(s);
        entries[n++] = s;
    }
    return n;
}

uint16_t fontsel_pick_size(void) {
    uint8_t sizes[FONTSEL_MAX_SIZES];
    uint16_t entries[FONTSEL_MAX_SIZES];
    int n = fontsel_sizes(fontsel.face, sizes, entries);
    fontsel.size_entry = FONTSEL_NONE;
    // One pass collects the four candidates and needs no order in the table. For 14 points among
    // 8, 10, 12 and 24 the result is 24; for 30 points nothing is larger and the largest, again
    // 24, is taken.
    int exact = -1, scalable = -1, larger = -1, largest = -1;
    for (int i = 0; i < n; i++) {
        // The scalable key must not take part in the number comparisons, where it would win as the
        // largest size.
        if (sizes[i] == WID_SCALABLE) {
            scalable = i;
            continue;
        }
        if (sizes[i] == fontsel.size)
            exact = i;
        if (sizes[i] > fontsel.size && (larger < 0 || sizes[i] < sizes[larger]))
            larger = i;
        if (largest < 0 || sizes[i] > sizes[largest])
            largest = i;
    }
    int pick = exact >= 0 ? exact : scalable >= 0 ? scalable : larger >= 0 ? larger : largest;
    if (pick < 0)
        return FONTSEL_NONE;
    fontsel.size_entry = entries[pick];
    // A scalable entry serves the size asked for, so the state keeps it: 11 points stay 11. A
    // fixed entry forces its own size on the state.
    if (pick != scalable)
        fontsel.size = sizes[pick];
    return fontsel.size_entry;
}

uint16_t fontsel_pick_style(void) {
    fontsel.style_entry = FONTSEL_NONE;
    if (fontsel.size_entry == FONTSEL_NONE)
        return FONTSEL_NONE;
    uint16_t first = wid_first_style(fontsel.size_entry);
    // The class is moved down from bits 8-11 so that it compares directly with the class of a
    // style code.
    uint8_t want_class = (uint8_t)((fontsel.style & FS_CLASS_MASK) >> 8);
    int guard = 0;
    for (uint16_t s = first; s && guard++ < 4096; s = wid_next(s)) {
        uint8_t code = wid_entry_key(s);
        // Class-coded entries must agree in class and italic: style 0x0604 finds code 0x64. Plain
        // codes match only a style without a class, on their low three bits, which hold weight and
        // italic. The italic bit has the same value, 4, in codes and in the style word.
        bool match = code > 15
                         ? class_of_code(code) == want_class && (code & 4) == (fontsel.style & FS_ITALIC)
                         : want_class == 0 && (code & 7) == (fontsel.style & 7);
        if (match) {
            fontsel.style_entry = s;
            return s;
        }
    }
    // Without a match the first style is shown and its weight and italic go into the state, so
    // that state and list agree. After a match the style word is left untouched.
    fontsel.style_entry = first ? first : FONTSEL_NONE;
    if (first)
        fontsel_take_style(first);
    return fontsel.style_entry;
}

void fontsel_take_style(uint16_t style_entry) {
    uint8_t code = wid_entry_key(style_entry);
    // Underline, strike and the attribute bits 13-15 survive a change of style, since only bold,
    // italic and class are cleared. Style 0x2002 with code 0x64 becomes 0x2604: the overscore
    // stays, bold goes, italic and class 6 come in.
    uint16_t s = (uint16_t)(fontsel.style & ~(FS_BOLD | FS_ITALIC | FS_CLASS_MASK));
    s |= (uint16_t)(code & (FS_BOLD | FS_ITALIC));
    if (code > 15)
        s |= (uint16_t)(class_of_code(code) << 8);
    fontsel.style = s;
}

void fontsel_style_name(uint8_t code, char *out, size_t size) {
    static const char *const classes[10] = {"ERROR",  "Thin",     "ExtraLgt", "Lgt",      "Normal",
                                            "Medium", "SemiBold", "Bold",     "ExtraBld", "Heavy"};
    // Classes 1 to 9 have names; 10 to 15 give "ERROR", the text at index 0. Code 0x64 reads
    // "SemiBold Italic", and code 2 reads "Bold" through the plain branch.
    const char *base = code > 15    ? classes[class_of_code(code) > 9 ? 0 : class_of_code(code)]
                       : (code & 2) ? "Bold"
                                    : "Normal";
    snprintf(out, size, "%s%s", base, (code & 4) ? " Italic" : "");
}

int8_t fontsel_kern_parse(const char *text, int tight) {
    int v = 0, digits = 0;
    // Blanks before the first digit are skipped and any other character ends the number, so empty
    // text gives 0. Four digits at most keep the value below 10000 before the cap: "250" with
    // tight set gives -127.
    for (const char *p = text; *p && digits < 4; p++) {
        if (*p == ' ' && digits == 0)
            continue;
        if (*p < '0' || *p > '9')
            break;
        v = v * 10 + (*p - '0');
        digits++;
    }
    if (v > 127)
        v = 127;
    return (int8_t)(tight ? -v : v);
}

int8_t fontsel_shift_store(int internal) {
    if (internal < -512)
        internal = -512;
    if (internal > 511)
        internal = 511;
    // The limits are those of a signed byte after the division: -512 gives -128 and 511 gives 127.
    // The division drops the remainder towards zero, so -6 gives -1.
    return (int8_t)(internal / 4);
}

void fontsel_form_title(const char *tag_name, char *out, size_t size) {
    if (fontsel.mode == FONTSEL_WIDTH_MODE) {
        char path[DOS_MAXPATH];
        // The path is converted in a copy, because wid_path is also the name the file is opened by
        // and must keep its DOS characters.
        snprintf(path, sizeof path, "%s", wid_path);
        df_host.from_oem(path, (int)strlen(path));
        // Message 122 is split at "|": the first part names the mode.
        const char *m = msg_text(MSG_FONT_WIDTH_TITLE);
        const char *bar = strchr(m, '|');
        int n = bar ? (int)(bar - m) : (int)strlen(m);
        if (n == 0) {
            m = "Width Table";
            n = (int)strlen(m);
        }
        snprintf(out, size, "%.*s: %s - %s", n, m, path, wid_table.desc);
        return;
    }
    snprintf(out, size, "%s", tag_name && tag_name[0] ? tag_name : "Body Text");
}

int fontsel_make_code(const TAGREC *tag, const ATTRREC *old, ATTRREC *out) {
    ATTRREC c{};
    // The record starts zeroed, so members that are not set here compare equal to zero in the
    // memcmp at the end.
    c.code = 24;
    c.code_end = 24;
    // The comparison uses the face id, but the code stores the slot, which fontsel_pick_face keeps
    // in step with the id when the font_slot hook is set.
    c.font = fontsel.face_id == tag->font_id ? FS_CODE_TAG : fontsel.slot;
    // The half point is a bit of the style word, so equal whole sizes are not enough. With a tag
    // of 10 points and a state of 10 points plus the half-point bit, the size is stored as 10 and
    // not as the marker.
    bool half_same = (fontsel.style & FS_HALF_POINT) == (tag->style & FS_HALF_POINT);
    c.size = fontsel.size == tag->point_size && half_same ? FS_CODE_TAG : fontsel.size;
    const uint16_t kept = FS_OVERSCORE | FS_DOUBLE_UNDERLINE | FS_HALF_POINT;
    // The whole style as the tag's is the plain marker; with other
    // attribute bits 13-15 the marker keeps them beside the tag's rest.
    if (fontsel.style == tag->style)
        c.style = FS_CODE_TAG_STYLE;
    else if ((fontsel.style & ~kept) == (tag->style & ~kept))
        c.style = (uint16_t)((FS_CODE_TAG_STYLE & ~kept) | (fontsel.style & kept));
    else
        c.style = fontsel.style;
    c.colour = fontsel.colour == tag->colour ? FS_CODE_TAG : fontsel.colour;
    // Shift and kerning have no marker, as a tag gives no value for them here. The signed values
    // travel as plain bytes: -3 is stored as 253 and the cast in fontsel_from_code makes it -3
    // again.
    c.attr3 = (uint8_t)fontsel.shift;
    c.attr4 = (uint8_t)fontsel.kern;
    *out = c;
    return !old || memcmp(old, &c, sizeof c) != 0;
}

void fontsel_from_code(const TAGREC *tag, const ATTRREC *code) {
    // The tag's values go in first, so a marker in the code needs no action of its own for size
    // and colour.
    fontsel_from_tag(tag);
    if (code->font != FS_CODE_TAG)
        fontsel.slot = code->font;
    if (code->size != FS_CODE_TAG)
        fontsel.size = code->size;
    const uint16_t kept = FS_OVERSCORE | FS_DOUBLE_UNDERLINE | FS_HALF_POINT;
    if (code->style == FS_CODE_TAG_STYLE)
        fontsel.style = tag->style;
    else if ((code->style & ~kept) == (FS_CODE_TAG_STYLE & ~kept))
        fontsel.style = (uint16_t)((tag->style & ~kept) | (code->style & kept));
    else
        fontsel.style = code->style;
    if (code->colour != FS_CODE_TAG)
        fontsel.colour = code->colour;
    fontsel.shift = (int8_t)code->attr3;
    fontsel.kern = (int8_t)code->attr4;
}

// ---- The dialog ----

namespace {

// Set while the controls are filled. WSETFONT then ignores WM_COMMAND, so that notifications
// caused by the filling are not read back into a half-updated state.
bool g_filling;
bool g_shift_down, g_kern_tight; // the directions shown, also for a zero amount

void send(HWND d, int id, UINT m, WPARAM w, LPARAM l) {
    SendDlgItemMessage(d, id, m, w, l);
}

void fill_faces(HWND d) {
    send(d, IDC_FS_FACE, LB_RESETCONTENT, 0, 0);
    if (!wid_table.image)
        return;
    int guard = 0, row = 0;
    // The same walk as in fontsel_pick_face, with offset 0 as a valid face. Rows are counted here
    // and not taken from LB_ADDSTRING, so the list must keep the order in which the names are
    // added.
    for (uint32_t f = 0; guard++ < 4096; f = wid_next((uint16_t)f)) {
        if (offered((uint16_t)f)) {
            const WIDFACE *face = wid_face((uint16_t)f);
            char text[40];
            snprintf(text, sizeof text, "%.16s%.16s", face->name, face->suffix);
            send(d, IDC_FS_FACE, LB_ADDSTRING, 0, (LPARAM)text);
            // The row carries the entry's offset, because unnamed faces are skipped and a row
            // number alone would not lead back to the table.
            send(d, IDC_FS_FACE, LB_SETITEMDATA, (WPARAM)row, (LPARAM)f);
            if ((uint16_t)f == fontsel.face)
                send(d, IDC_FS_FACE, LB_SETCURSEL, (WPARAM)row, 0);
            row++;
        }
        if (!wid_next((uint16_t)f))
            break;
    }
}

// Where a size stands in the program's point-size list; sizes it lacks
// (the scalable entry among them) after all it holds.
int size_rank(const uint8_t *list, int16_t count, uint8_t size) {
    for (int16_t i = 0; list && i < count; i++)
        if (list[i] == size)
            return i;
    return 0x7FFF;
}

// Sizes and entries are swapped together, since fill_sizes stores the entry of the same index with
// each row. With a list of 6, 8 and 10, the table order 10, 255, 8 becomes 8, 10, 255. Without the
// hook the table order stays.
void order_sizes(uint8_t *sizes, uint16_t *entries, int n) {
    if (!fontsel_host.point_sizes)
        return;
    int16_t count = 0;
    const uint8_t *list = fontsel_host.point_sizes(&count);
    for (int i = 1; i < n; i++) // insertion sort keeps equal ranks in place
        for (int j = i; j > 0 && size_rank(list, count, sizes[j]) < size_rank(list, count, sizes[j - 1]);
             j--) {
            uint8_t s = sizes[j];
            sizes[j] = sizes[j - 1];
            sizes[j - 1] = s;
            uint16_t e = entries[j];
            entries[j] = entries[j - 1];
            entries[j - 1] = e;
        }
}

void fill_sizes(HWND d) {
    send(d, IDC_FS_SIZE, LB_RESETCONTENT, 0, 0);
    uint8_t sizes[FONTSEL_MAX_SIZES];
    uint16_t entries[FONTSEL_MAX_SIZES];
    int n = fontsel_sizes(fontsel.face, sizes, entries);
    order_sizes(sizes, entries, n);
    bool scalable = false;
    for (int i = 0; i < n; i++) {
        char text[40];
        if (sizes[i] == WID_SCALABLE) {
            const char *m = msg_text(MSG_FONT_SCALABLE);
            snprintf(text, sizeof text, "%s", m[0] ? m : "Custom");
            scalable = true;
        } else {
            snprintf(text, sizeof text, "%d", sizes[i]);
        }
        send(d, IDC_FS_SIZE, LB_ADDSTRING, 0, (LPARAM)text);
        send(d, IDC_FS_SIZE, LB_SETITEMDATA, (WPARAM)i, (LPARAM)entries[i]);
        if (entries[i] == fontsel.size_entry)
            send(d, IDC_FS_SIZE, LB_SETCURSEL, (WPARAM)i, 0);
    }
    char text[8];
    snprintf(text, sizeof text, "%d", fontsel.size);
    SetDlgItemText(d, IDC_FS_CUSTOM, text);
    // A size can be typed only while the scalable entry is the current one. For a fixed entry the
    // field still shows the size but is disabled.
    EnableWindow(GetDlgItem(d, IDC_FS_CUSTOM), scalable && fontsel.size_entry != FONTSEL_NONE &&
                                                   wid_entry_key(fontsel.size_entry) == WID_SCALABLE);
}

void fill_styles(HWND d) {
    send(d, IDC_FS_STYLE, LB_RESETCONTENT, 0, 0);
    if (fontsel.size_entry == FONTSEL_NONE)
        return;
    int row = 0, guard = 0;
    for (uint16_t s = wid_first_style(fontsel.size_entry); s && guard++ < 4096; s = wid_next(s)) {
        char text[40];
        fontsel_style_name(wid_entry_key(s), text, sizeof text);
        send(d, IDC_FS_STYLE, LB_ADDSTRING, 0, (LPARAM)text);
        send(d, IDC_FS_STYLE, LB_SETITEMDATA, (WPARAM)row, (LPARAM)s);
        if (s == fontsel.style_entry)
            send(d, IDC_FS_STYLE, LB_SETCURSEL, (WPARAM)row, 0);
        row++;
    }
}

void fill_colours(HWND d) {
    send(d, IDC_FS_COLOUR, CB_RESETCONTENT, 0, 0);
    int row = 0;
    for (int i = 0; i < CLR_COUNT; i++) {
        const COLORREC &c = color_table[i];
        // Skipped colours make rows and colour numbers differ, so each row carries its index in
        // color_table. If the state's colour is not offered, no row is selected here and the state
        // keeps its value.
        if (!(c.flags & CLR_DEFINED) || (c.flags & CLR_RESERVED))
            continue;
        send(d, IDC_FS_COLOUR, CB_ADDSTRING, 0, (LPARAM)c.name);
        send(d, IDC_FS_COLOUR, CB_SETITEMDATA, (WPARAM)row, (LPARAM)i);
        if (i == fontsel.colour)
            send(d, IDC_FS_COLOUR, CB_SETCURSEL, (WPARAM)row, 0);
        row++;
    }
}

void show_shift_kern(HWND d) {
    char text[16];
    int q = fontsel.shift;
    SetDlgItemText(d, IDC_FS_SHIFT_DIR, g_shift_down ? "Down" : "Up");
    // Quarter points shown in points.
    snprintf(text, sizeof text, "%d.%02d", abs(q) / 4, abs(q) % 4 * 25);
    SetDlgItemText(d, IDC_FS_SHIFT, text);
    SetDlgItemText(d, IDC_FS_KERN_DIR, g_kern_tight ? "Tight" : "Loose");
    snprintf(text, sizeof text, "%d", abs(fontsel.kern));
    SetDlgItemText(d, IDC_FS_KERN, text);
}

void show_attrs(HWND d) {
    CheckDlgButton(d, IDC_FS_OVERSCORE, (fontsel.style & FS_OVERSCORE) != 0);
    CheckDlgButton(d, IDC_FS_STRIKE, (fontsel.style & FS_STRIKE) != 0);
    CheckDlgButton(d, IDC_FS_UNDERLINE, (fontsel.style & FS_UNDERLINE) != 0);
    CheckDlgButton(d, IDC_FS_DOUBLE, (fontsel.style & FS_DOUBLE_UNDERLINE) != 0);
}

void show_mode(HWND d) {
    bool table = fontsel.mode == FONTSEL_WIDTH_MODE;
    const int font_parts[] = {IDC_FS_COLOUR,    IDC_FS_OVERSCORE, IDC_FS_STRIKE,   IDC_FS_UNDERLINE,
                              IDC_FS_DOUBLE,    IDC_FS_SHIFT_DIR, IDC_FS_SHIFT,    IDC_FS_SHIFT_UNIT,
                              IDC_FS_KERN_DIR,  IDC_FS_KERN,      IDC_FS_ATTRS,    IDC_FS_ATTRS + 1,
                              IDC_FS_ATTRS + 2, IDC_FS_ATTRS + 3, IDC_FS_ATTRS + 4};
    for (int id : font_parts)
        if (HWND w = GetDlgItem(d, id))
            ShowWindow(w, table ? SW_HIDE : SW_SHOW);
    // The loop relies on the command identifiers being consecutive from IDC_FS_ENVIRONMENT to
    // IDC_FS_PRINTER, as does the range test in WSETFONT.
    for (int id = IDC_FS_ENVIRONMENT; id <= IDC_FS_PRINTER; id++)
        if (HWND w = GetDlgItem(d, id))
            ShowWindow(w, table ? SW_SHOW : SW_HIDE);
    for (int id : {IDC_FS_SHIFT_DIR, IDC_FS_SHIFT, IDC_FS_SHIFT_UNIT, IDC_FS_KERN_DIR, IDC_FS_KERN})
        EnableWindow(GetDlgItem(d, id), fontsel.shift_kern);
}

void fill(HWND d) {
    g_filling = true;
    // The directions are taken from the signs again with each filling; a zero amount comes out as
    // "Up" and "Loose".
    g_shift_down = fontsel.shift < 0;
    g_kern_tight = fontsel.kern < 0;
    // The picks must come before the lists are filled and in this order: each one searches below
    // the entry found before it, and the lists mark the rows that match the three results.
    fontsel_pick_face();
    fontsel_pick_size();
    fontsel_pick_style();
    fill_faces(d);
    fill_sizes(d);
    fill_styles(d);
    fill_colours(d);
    show_attrs(d);
    show_shift_kern(d);
    show_mode(d);
    SetWindowText(d, fontsel.title);
    g_filling = false;
    InvalidateRect(GetDlgItem(d, IDC_FS_SAMPLE), nullptr, FALSE);
}

// The sample: "AaBbYyZz" in a Windows font of the face, size, weight and
// attributes, in the chosen colour.
void paint_sample(HDC dc, RECT r) {
    HBRUSH paper = CreateSolidBrush(RGB(255, 255, 255));
    FillRect(dc, &r, paper);
    DeleteObject(paper);
    if (fontsel.face == FONTSEL_NONE)
        return;
    BYTE charset = ANSI_CHARSET, pitch = DEFAULT_PITCH;
    if (fontsel_host.face_font)
        fontsel_host.face_font(fontsel.face_id, &charset, &pitch);
    int cls = (fontsel.style & FS_CLASS_MASK) >> 8;
    // A class decides the weight in hundreds, so class 6 gives 600. The bold bit counts only when
    // there is no class.
    int weight = cls ? cls * 100 : (fontsel.style & FS_BOLD) ? FW_BOLD : 400;
    // A negative height asks Windows for the character height without internal leading. At 96
    // pixels per inch, 12 points give 12 * 96 / 72 = 16, passed as -16.
    int height = -(fontsel.size * GetDeviceCaps(dc, LOGPIXELSY) / 72);
    char name[17];
    snprintf(name, sizeof name, "%.16s", wid_face(fontsel.face)->name);
    HFONT font = CreateFont(height, 0, 0, 0, weight, (fontsel.style & FS_ITALIC) != 0,
                            (fontsel.style & (FS_UNDERLINE | FS_DOUBLE_UNDERLINE)) != 0,
                            (fontsel.style & FS_STRIKE) != 0, charset, 0, 0, 0, pitch, name);
    HGDIOBJ old = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    // The width table is shown in black; a font in its colour.
    const COLORREC &c = color_table[fontsel.mode == FONTSEL_WIDTH_MODE ? 1 : fontsel.colour];
    SetTextColor(dc, RGB(c.rgb[0], c.rgb[1], c.rgb[2]));
    DrawText(dc, FONTSEL_SAMPLE, -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    // The old font goes back into the device context first, because a font must not be deleted
    // while it is selected.
    SelectObject(dc, old);
    DeleteObject(font);
}

int selected_data(HWND d, int id) {
    LRESULT row = SendDlgItemMessage(d, id, LB_GETCURSEL, 0, 0);
    // No selection answers -1, which callers must test for, since 0 is the valid offset of the
    // first face.
    if (row < 0)
        return -1;
    return (int)SendDlgItemMessage(d, id, LB_GETITEMDATA, (WPARAM)row, 0);
}

// Reads what the dialog shows back into the state after a change.
void read_back(HWND d, int id) {
    char text[16];
    if (id == IDC_FS_FACE) {
        int f = selected_data(d, IDC_FS_FACE);
        if (f >= 0 && (uint16_t)f != fontsel.face) {
            // Only the id is set here; fill finds the entry from it and picks size and style anew
            // among those of the new face.
            fontsel.face_id = wid_face_id((uint16_t)f);
            fill(d);
            return;
        }
    } else if (id == IDC_FS_SIZE) {
        int s = selected_data(d, IDC_FS_SIZE);
        if (s >= 0 && (uint16_t)s != fontsel.size_entry) {
            // Choosing the scalable entry keeps the present point size, which then stands in the
            // size field as the starting value.
            if (wid_entry_key((uint16_t)s) != WID_SCALABLE)
                fontsel.size = wid_entry_key((uint16_t)s);
            fontsel.size_entry = (uint16_t)s;
            g_filling = true;
            // The old style entry belongs to the size left behind, so a matching one is searched
            // below the new size before both lists are filled again.
            fontsel_pick_style();
            fill_sizes(d);
            fill_styles(d);
            g_filling = false;
        }
    } else if (id == IDC_FS_CUSTOM) {
        GetDlgItemText(d, IDC_FS_CUSTOM, text, sizeof text);
        int v = atoi(text);
        // 255 is kept out because it marks "as the tag" in a font-change code. Empty text, text
        // without a leading number, zero and negative values give 10; 300 gives 254.
        if (v > 254)
            v = 254;
        fontsel.size = (uint8_t)(v <= 0 ? 10 : v);
    } else if (id == IDC_FS_STYLE) {
        int s = selected_data(d, IDC_FS_STYLE);
        if (s >= 0) {
            fontsel.style_entry = (uint16_t)s;
            fontsel_take_style((uint16_t)s);
        }
    } else if (id == IDC_FS_COLOUR) {
        LRESULT row = SendDlgItemMessage(d, IDC_FS_COLOUR, CB_GETCURSEL, 0, 0);
        if (row >= 0)
            fontsel.colour = (uint8_t)SendDlgItemMessage(d, IDC_FS_COLOUR, CB_GETITEMDATA, (WPARAM)row, 0);
    } else if (id >= IDC_FS_OVERSCORE && id <= IDC_FS_DOUBLE) {
        // The order must follow the identifiers from IDC_FS_OVERSCORE to IDC_FS_DOUBLE, as the
        // difference is the index: 307 - 305 = 2 selects the underline bit.
        const uint16_t bits[4] = {FS_OVERSCORE, FS_STRIKE, FS_UNDERLINE, FS_DOUBLE_UNDERLINE};
        uint16_t bit = bits[id - IDC_FS_OVERSCORE];
        if (IsDlgButtonChecked(d, id))
            fontsel.style |= bit;
        else
            fontsel.style &= (uint16_t)~bit;
    } else if (id == IDC_FS_SHIFT) {
        GetDlgItemText(d, IDC_FS_SHIFT, text, sizeof text);
        // Points with up to two decimals, in quarter points x 4 internal units.
        double points = atof(text);
        // One point is 16 internal units. Typed 1.75 gives 28, negative for "Down", and is stored
        // as 7 or -7 quarters. The text 0.3 gives 4 units and so one quarter.
        int internal = (int)(points * 16.0);
        if (g_shift_down)
            internal = -internal;
        fontsel.shift = fontsel_shift_store(internal);
    } else if (id == IDC_FS_KERN) {
        GetDlgItemText(d, IDC_FS_KERN, text, sizeof text);
        fontsel.kern = fontsel_kern_parse(text, g_kern_tight);
    }
    if (fontsel_host.metrics_changed)
        fontsel_host.metrics_changed();
    InvalidateRect(GetDlgItem(d, IDC_FS_SAMPLE), nullptr, FALSE);
}

// The width-table commands; each fills the dialog again.
void table_command(HWND d, int id) {
    char desc[17], path[DOS_MAXPATH];
    switch (id) {
    case IDC_FS_ENVIRONMENT:
    case IDC_FS_LOAD:
        // Action 0 fills desc and path before the table is changed. A successful choice is
        // followed by action 2; otherwise action 3 receives the saved pair.
        wid_manage(0, desc, path);
        if (wid_manage(id == IDC_FS_ENVIRONMENT ? 4 : 1, desc, path))
            wid_manage(2, desc, path);
        else
            wid_manage(3, desc, path);
        break;
    case IDC_FS_ADD:
        wid_add_fonts();
        break;
    case IDC_FS_REMOVE: {
        uint16_t face = fontsel.face, size = fontsel.size_entry, style = fontsel.style_entry;
        // A removal needs a complete selection. Returning at once leaves title and lists as they
        // are.
        if (face == FONTSEL_NONE || size == FONTSEL_NONE || style == FONTSEL_NONE)
            return;
        // The call works on local copies, and after a success they are read as the entries to show
        // next. Since fill picks by id, size and style word, those values are derived from the
        // entries as well.
        if (wid_remove_font(&face, &size, &style)) {
            fontsel.removed = 1;
            fontsel.face_id = wid_face_id(face);
            // A scalable entry has no point size of its own, so 10 is used.
            if (wid_entry_key(size) == WID_SCALABLE)
                fontsel.size = 10;
            else
                fontsel.size = wid_entry_key(size);
            fontsel.style = (uint16_t)(fontsel.style & ~(FS_BOLD | FS_ITALIC | FS_CLASS_MASK));
            fontsel.face = face;
            fontsel.size_entry = size;
            fontsel.style_entry = style;
            fontsel_take_style(style);
        }
        break;
    }
    case IDC_FS_SAVE_AS:
        // Only a completed save clears the mark that makes OK ask about the removed font.
        if (wid_save_as())
            fontsel.removed = 0;
        break;
    case IDC_FS_PRINTER:
        if (fontsel_host.printer_info)
            fontsel_host.printer_info();
        else
            prt_info_dialog();
        break;
    default:
        return;
    }
    // The title contains the path and description of the width table, which the commands can
    // change, so it is built before fill puts it on the window.
    fontsel_form_title(nullptr, fontsel.title, sizeof fontsel.title);
    fill(d);
}

void centre(HWND d) {
    if (fontsel_host.centre) {
        fontsel_host.centre(d);
        return;
    }
    RECT r, owner;
    GetWindowRect(d, &r);
    HWND o = GetParent(d);
    if (!o)
        return;
    GetWindowRect(o, &owner);
    int w = r.right - r.left, h = r.bottom - r.top;
    // For an owner 800 wide at 100 and a dialog 300 wide, x is 100 + 250 = 350. Positions left of
    // or above the screen origin are moved to 0.
    int x = owner.left + (owner.right - owner.left - w) / 2,
        y = owner.top + (owner.bottom - owner.top - h) / 2;
    MoveWindow(d, x < 0 ? 0 : x, y < 0 ? 0 : y, w, h, TRUE);
}

} // namespace

LRESULT WSETFONT(HWND d, UINT message, WPARAM word, LPARAM lparam) {
    switch (message) {
    case WM_INITDIALOG:
        centre(d);
        fill(d);
        BevelInit(d, 1);
        return 1;
    case WM_CTLCOLOR:
        return BevelCtlColor(d, word, lparam, 1);
    case WM_PAINT:
        InvalidateRect(GetDlgItem(d, IDC_FS_SAMPLE), nullptr, FALSE);
        return 0;
    case WM_DRAWITEM: {
        const DRAWITEMSTRUCT *di = reinterpret_cast<const DRAWITEMSTRUCT *>(lparam);
        if (di && di->CtlID == IDC_FS_SAMPLE)
            paint_sample(di->hDC, di->rcItem);
        return 1;
    }
    case WM_COMMAND: {
        if (g_filling)
            return 1;
        // The notification code is in the high word of lparam, as 16-bit Windows packs WM_COMMAND.
        int id = LOWORD(word), code = HIWORD(lparam);
        switch (id) {
        case IDOK:
            // OK can be chosen from the keyboard while a field still has the focus and no
            // EN_KILLFOCUS was sent, so both amounts are read here. An unchanged shift survives
            // this exactly: 7 quarters are shown as 1.75, which reads back as 28 / 4 = 7.
            read_back(d, IDC_FS_KERN);
            read_back(d, IDC_FS_SHIFT);
            // The question comes before EndDialog because saving refreshes the dialog's controls.
            // The dialog then closes with OK whether or not the save went through.
            if (fontsel.mode == FONTSEL_WIDTH_MODE && fontsel.removed &&
                df_host.alert_msg(MSG_FONT_UNSAVED, nullptr, 1) == 1)
                table_command(d, IDC_FS_SAVE_AS);
            EndDialog(d, 1);
            return 1;
        case IDCANCEL:
            EndDialog(d, 0);
            return 1;
        case IDC_FS_FACE:
        case IDC_FS_SIZE:
        case IDC_FS_STYLE:
            if (code == LBN_SELCHANGE)
                read_back(d, id);
            return 1;
        case IDC_FS_COLOUR:
            if (code == CBN_SELCHANGE)
                read_back(d, id);
            return 1;
        case IDC_FS_CUSTOM:
        case IDC_FS_SHIFT:
        case IDC_FS_KERN:
            // Typed values are read when the field loses the focus, so a half-typed number is not
            // limited or replaced.
            if (code == EN_KILLFOCUS)
                read_back(d, id);
            return 1;
        case IDC_FS_SHIFT_DIR:
            // The direction is turned first, as read_back takes the sign from it. Showing the
            // values afterwards also replaces the typed text by the stored amount.
            g_shift_down = !g_shift_down;
            read_back(d, IDC_FS_SHIFT);
            show_shift_kern(d);
            return 1;
        case IDC_FS_KERN_DIR:
            g_kern_tight = !g_kern_tight;
            read_back(d, IDC_FS_KERN);
            show_shift_kern(d);
            return 1;
        case IDC_FS_SHIFT_UNIT:
            fontsel.shift_unit = (fontsel.shift_unit + 1) % 4;
            return 1;
        default:
            if (id >= IDC_FS_OVERSCORE && id <= IDC_FS_DOUBLE) {
                read_back(d, id);
                return 1;
            }
            if (id >= IDC_FS_ENVIRONMENT && id <= IDC_FS_PRINTER) {
                table_command(d, id);
                return 1;
            }
            return 1;
        }
    }
    default:
        return 0;
    }
}

int fontsel_dialog(HWND owner) {
    int16_t before = fontsel_host.help_begin ? fontsel_host.help_begin() : 0;
    // Any result other than 1 counts as Cancel, including the -1 of a dialog that could not be
    // created.
    int ok = (int)DialogBox(GetModuleHandle(nullptr), "WSETFONT", owner, WSETFONT) == 1;
    if (fontsel_host.help_end)
        fontsel_host.help_end(before);
    return ok;
}

int fontsel_run_form(HWND owner, int mode) {
    // The mode must be set before the title is built and before the dialog fills, since both
    // depend on it.
    fontsel.mode = mode;
    fontsel.removed = 0;
    char desc[17], before[DOS_MAXPATH];
    // The path and description in force now are kept for the way back after Cancel or a missing
    // file.
    wid_manage(0, desc, before);
    if (mode == FONTSEL_WIDTH_MODE)
        fontsel_form_title(nullptr, fontsel.title, sizeof fontsel.title);
    int ok = fontsel_dialog(owner);
    if (mode == FONTSEL_WIDTH_MODE) {
        if (!ok) {
            // Cancel: the previous width file read again, which also undoes
            // a removal.
            if (fontsel.removed || strcasecmp(before, wid_path) != 0) {
                wid_manage(3, desc, before);
                wid_load();
            }
        } else {
            // OK: the width file must be there; else the previous one.
            for (;;) {
                int h = 0;
                // The file is opened only to see whether it is there and closed at once. Retry
                // tests again; giving up goes back to the previous width file, and the form still
                // answers OK.
                if (dos_open(wid_path, DOS_OPEN_READ, &h) == DOSERR_NONE) {
                    dos_close(h);
                    break;
                }
                if (MessageBox(owner, "Diskette doesn't match, insert original", "LM Alert",
                               MB_RETRYCANCEL) != IDRETRY) {
                    wid_manage(3, desc, before);
                    wid_load();
                    break;
                }
            }
        }
    }
    if (fontsel_host.metrics_changed)
        fontsel_host.metrics_changed();
    return ok;
}

int fontsel_set_font_text(HWND owner, int kind, TAGREC *tag) {
    if (kind != 0 && kind != 4 && kind != FONTSEL_WIDTH_MODE)
        return 0;
    fontsel_from_tag(tag);
    fontsel.shift_kern = 1;
    if (kind != FONTSEL_WIDTH_MODE)
        fontsel_form_title(tag->name, fontsel.title, sizeof fontsel.title);
    int ok = fontsel_run_form(owner, kind);
    // The tag is written only after OK on a font form; in width-table mode it merely supplies the
    // values the dialog starts from.
    if (ok && kind != FONTSEL_WIDTH_MODE)
        fontsel_store_to_tag(tag);
    return ok;
}

int fontsel_text_form(HWND owner, const TAGREC *tag, const ATTRREC *code, int fixed, ATTRREC *out) {
    fontsel_from_code(tag, code);
    fontsel.shift_kern = !fixed;
    const char *m = msg_text(fixed ? MSG_FONT_TEXT_FIXED : MSG_FONT_TEXT);
    snprintf(fontsel.title, sizeof fontsel.title, "%s", m[0] ? m : "Font");
    // After Cancel, out is not touched. After OK the answer is 1 even when the new code equals the
    // old one, because the result of fontsel_make_code is not used.
    if (!fontsel_run_form(owner, 1))
        return 0;
    fontsel_make_code(tag, code, out);
    return 1;
}

int16_t width_table_dialog(const char *path) {
    // The names are compared without regard to case, as DOS file names are. The old path is copied
    // before wid_path is overwritten, because wid_load_default receives it.
    if (path && path[0] && strcasecmp(path, wid_path) != 0) {
        char before[DOS_MAXPATH];
        snprintf(before, sizeof before, "%s", wid_path);
        snprintf(wid_path, sizeof wid_path, "%s", path);
        wid_load_default(before);
    }
    // Shift and kerning do not belong to a width table, so their controls are disabled as well as
    // hidden.
    fontsel.shift_kern = 0;
    fontsel_pick_face();
    return (int16_t)fontsel_run_form(GetActiveWindow(), FONTSEL_WIDTH_MODE);
}
