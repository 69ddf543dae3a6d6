// Translation of an object tree into a Windows 3.x dialog template, the
// character rules of control texts, formatted texts and the help table.
#include <cstring>

#include "dialogs/dlgtemplate.h"
#include "dialogs/dlgtree.h"

// Each row is {tree number, help context}. A tree may have several rows, and they need not be
// adjacent: tree 15 has 2000 and, further on, 2273. The order of one tree's rows is part of the
// data, because dlg_help_context picks among them by position.
const int16_t g_dlg_help_table[DLG_HELP_PAIRS][2] = {
    {36, 2324}, {28, 2078}, {26, 2082}, {32, 2084}, {19, 2086}, {29, 2088}, {12, 2090}, {9, 2098},
    {9, 2290},  {9, 2295},  {44, 2105}, {10, 2118}, {11, 2132}, {13, 2142}, {14, 2151}, {16, 2160},
    {16, 2284}, {16, 2288}, {41, 2222}, {35, 2171}, {40, 2179}, {50, 2329}, {37, 2190}, {18, 2269},
    {43, 2196}, {47, 2201}, {21, 2206}, {42, 2216}, {2, 2069},  {6, 2166},  {7, 2224},  {8, 2233},
    {17, 2238}, {34, 2240}, {33, 2247}, {45, 2251}, {49, 2331}, {25, 2258}, {30, 2264}, {15, 2000},
    {15, 2273}, {48, 2014}, {22, 2020}, {23, 2031}, {3, 2338},  {38, 2039}, {39, 2041}, {46, 2047},
    {20, 2051}, {31, 2053}, {4, 2055},  {5, 2060},  {5, 2301},  {51, 2310}, {52, 2254}, {53, 2333},
    {27, 2312}};

// n selects the nth row of the tree, counted from 0. The && tests the tree first, so n goes down
// on matching rows alone: for tree 9 and n = 1 the row 2098 lowers n to 0 and the next one returns
// 2290. An n beyond the tree's rows, or an unknown tree, gives DLG_HELP_NONE.
int16_t dlg_help_context(int16_t tree, int16_t n) {
    for (int i = 0; i < DLG_HELP_PAIRS; i++)
        if (g_dlg_help_table[i][0] == tree && n-- == 0)
            return g_dlg_help_table[i][1];
    return DLG_HELP_NONE;
}

// ---- Character rules ----

namespace {
// Exceptions to the general conversion, as {program character, Windows character}. 172 stands in
// both columns with different meanings, but no value repeats within one column, so a lookup in
// either direction finds at most one row. Keep that so when adding a pair.
const uint8_t win_pairs[][2] = {{3, 172}, {158, 164}, {172, 127}, {175, 187}, {195, 183}, {198, 176}};
}

// The pairs go before the general conversion, and a result is not looked up again: 3 becomes 172
// and stays so, although 172 as input becomes 127.
uint8_t dlg_char_to_win(uint8_t c) {
    for (const auto &p : win_pairs)
        if (p[0] == c)
            return p[1];
    return static_cast<uint8_t>(lmw_prog_to_ansi_char(c));
}

// The inverse searches the second column, so 172 gives 3 here and 127 gives 172.
uint8_t dlg_char_from_win(uint8_t c) {
    for (const auto &p : win_pairs)
        if (p[1] == c)
            return p[0];
    return static_cast<uint8_t>(lmw_ansi_to_prog_char(c));
}

// Converts a tree text for a Windows control, where one character can grow into several: "a&b|c"
// becomes "a&&b&c". The result is cut to size - 1 characters and the return value is the length
// written, not the length needed. A null src gives an empty text.
int dlg_text_to_win(const char *src, char *out, int size, const char *up_text, const char *down_text) {
    int n = 0;
    // One byte stays reserved for the terminator. Characters that no longer fit are dropped, and
    // with a size of 0 nothing is written at all.
    auto put = [&](char c) {
        if (n < size - 1)
            out[n++] = c;
    };
    auto puts = [&](const char *s) {
        for (; s && *s; s++)
            put(*s);
    };
    for (const uint8_t *p = reinterpret_cast<const uint8_t *>(src); p && *p; p++) {
        switch (*p) {
        // Windows reads a single & in a control text as the mark of the access key, so a literal
        // one must be doubled.
        case '&':
            puts("&&");
            break;
        // The bar marks the access key in tree texts, so it turns into the Windows mark.
        case '|':
            put('&');
            break;
        // Characters 1 and 2 have no single counterpart here and are written out as words, which
        // the caller can supply in its own language.
        case 1:
            puts(up_text ? up_text : "Up");
            break;
        case 2:
            puts(down_text ? down_text : "Down");
            break;
        case 196:
            put('-');
            break;
        case 197:
            puts("--");
            break;
        default:
            put(static_cast<char>(dlg_char_to_win(*p)));
            break;
        }
    }
    if (size > 0)
        out[n] = 0;
    return n;
}

// ---- Formatted texts ----

int dlg_field_kind(const char *valid) {
    // Only the first character of the validation string decides the kind: "9999" is numeric, and a
    // null or empty string counts as plain.
    if (!valid || !valid[0])
        return DLG_FIELD_PLAIN;
    if (valid[0] == '9')
        return DLG_FIELD_NUMERIC;
    if (valid[0] == 'F' || valid[0] == 'P' || valid[0] == 'p')
        return DLG_FIELD_FILE;
    return DLG_FIELD_PLAIN;
}

// Builds the text shown for a formatted field: every '_' of the template takes the next character
// of the raw text and the rest of the template is copied. Numeric example: "__.__" with "0150" and
// decimal ',' gives "01,50", which is trimmed to "1,5", or "-1,5" when negative is set.
void dlg_ftext_merge(const char *tmplt, const char *text, const char *valid, int negative, char decimal,
                     char list, char *out, int size) {
    int kind = dlg_field_kind(valid);
    char buf[256];
    int n = 0;
    size_t k = 0, tl = text ? strlen(text) : 0;
    int dec_at = -1;
    for (const char *t = tmplt; t && *t && n < 255; t++) {
        char c = *t;
        if (c == '_') {
            // A text shorter than the template leaves blanks. In a numeric field a blank counts as
            // 0, and any other character that is not a digit shows as '#'.
            c = k < tl ? text[k++] : ' ';
            if (kind == DLG_FIELD_NUMERIC && !(c >= '0' && c <= '9'))
                c = c == ' ' ? '0' : '#';
        } else if (kind == DLG_FIELD_NUMERIC && c == '.') {
            c = decimal;
            // The position of the decimal sign is kept, as the trimming below treats zeros before
            // and after it differently.
            dec_at = n;
        } else if (kind == DLG_FIELD_NUMERIC && c == ',') {
            c = list;
        }
        buf[n++] = c;
    }
    buf[n] = 0;
    if (kind == DLG_FIELD_NUMERIC) {
        // Trailing zeros go only when there is a decimal sign; without one they belong to the
        // value, as in "100". A decimal sign left with no digits behind it goes too, so "5.00"
        // ends as "5".
        if (dec_at >= 0) {
            while (n > dec_at + 1 && buf[n - 1] == '0')
                buf[--n] = 0;
            if (n == dec_at + 1)
                buf[--n] = 0;
        }
        int lead = 0;
        // Leading zeros are cut up to the last integer place, which always stays: "000" becomes
        // "0", not an empty text.
        int int_end = dec_at >= 0 ? dec_at : n;
        while (lead < int_end - 1 && (buf[lead] == '0' || buf[lead] == ' '))
            lead++;
        // The extra byte moves the terminator along with the digits.
        memmove(buf, buf + lead, static_cast<size_t>(n - lead + 1));
        n -= lead;
        // The sign needs one more place in buf, so it is added only while the text and its
        // terminator still fit after the shift.
        if (negative && n < 255) {
            memmove(buf + 1, buf, static_cast<size_t>(n + 1));
            buf[0] = '-';
            n++;
        }
    } else if (kind == DLG_FIELD_PLAIN) {
        // Placeholders the text does not reach show nothing.
        while (n > 0 && buf[n - 1] == ' ')
            buf[--n] = 0;
    } else if (kind == DLG_FIELD_FILE) {
        // The name's padding before the extension is not shown.
        char *dot = strchr(buf, '.');
        // Blanks in front of the dot are closed up: "README  .TXT" becomes "README.TXT".
        if (dot) {
            char *e = dot;
            while (e > buf && e[-1] == ' ')
                e--;
            memmove(e, dot, strlen(dot) + 1);
        }
        size_t len = strlen(buf);
        while (len > 0 && buf[len - 1] == ' ')
            buf[--len] = 0;
        // With an empty extension, only the dot is left once the blanks are gone, and it is
        // removed as well, so "README  .   " is shown as "README".
        if (len > 0 && buf[len - 1] == '.')
            buf[--len] = 0;
    }
    size_t len = strlen(buf);
    if (size <= 0)
        return;
    // A small output buffer cuts the text at the end; out is still terminated.
    if (len > static_cast<size_t>(size - 1))
        len = static_cast<size_t>(size - 1);
    memcpy(out, buf, len);
    out[len] = 0;
}

// The way back from dlg_ftext_merge: turns what the user typed into the raw text that fills the
// placeholders, without the template's fixed characters. "-42,5" for the template "___.__" with
// list ',' stores "04250" and sets *sign to 1. *sign is written only for a numeric field in which
// a sign was typed, so the caller must set its starting value.
void dlg_ftext_parse(const char *tmplt, const char *valid, const char *typed, char decimal, char list,
                     char *text, int txtlen, int *sign) {
    if (txtlen <= 0)
        return;
    int kind = dlg_field_kind(valid);
    char t[81];
    // At most 80 typed characters are looked at, which is what the local copy holds besides its
    // terminator.
    size_t tn = strnlen(typed ? typed : "", 80);
    memcpy(t, typed ? typed : "", tn);
    t[tn] = 0;
    int cap = txtlen - 1;
    // Clearing the whole field first means that each of the paths below leaves it terminated,
    // since they write no more than cap characters.
    memset(text, 0, static_cast<size_t>(txtlen));
    if (kind == DLG_FIELD_NUMERIC) {
        int int_pos = 0, frac_pos = 0;
        char tdec = 0;
        bool after = false;
        for (const char *p = tmplt; p && *p; p++) {
            // Counts the places before and after the template's first '.' or ','. A separator
            // ahead of the first placeholder belongs to the label and does not count.
            if (*p == '_')
                (after ? frac_pos : int_pos)++;
            else if ((*p == '.' || *p == ',') && !after && int_pos > 0) {
                after = true;
                tdec = *p;
            }
        }
        // Both parts are limited to 5 places because ip and fp hold 5 digits each.
        int_pos = int_pos > 5 ? 5 : int_pos;
        frac_pos = frac_pos > 5 ? 5 : frac_pos;
        char ip[6] = {}, fp[6] = {};
        int ni = 0, nf = 0, overflow = 0;
        after = false;
        for (size_t i = 0; i < tn; i++) {
            char c = t[i];
            // A sign is accepted anywhere in the text and takes no place; if several are typed,
            // the last one counts.
            if (c == '+' || c == '-') {
                if (sign)
                    *sign = c == '-';
                continue;
            }
            // The decimal sign, the list separator and the template's own separator all start the
            // fraction, but only once. A second separator falls through to the test below and is
            // stored as '~'.
            if (!after && (c == decimal || c == list || (tdec && c == tdec))) {
                after = true;
                continue;
            }
            if (!(c >= '0' && c <= '9'))
                c = '~';
            if (!after) {
                if (ni < 5)
                    ip[ni++] = c;
                else
                    overflow = 1;
            } else if (nf < 5) {
                fp[nf++] = c;
            }
        }
        // A number with more integer digits than the template has places is not cut, which would
        // change its value unnoticed. Its integer part is filled with nines: "12345" for "___"
        // gives "999".
        if (ni > int_pos)
            overflow = 1;
        int n = 0;
        // The integer part is right-aligned and padded with zeros: for three places and "42", from
        // runs -1, 0, 1 and gives "042".
        for (int i = 0; i < int_pos && n < cap; i++) {
            int from = ni - int_pos + i;
            text[n++] = overflow ? '9' : (from >= 0 ? ip[from] : '0');
        }
        // The fraction is left-aligned, so missing digits become zeros at the end: "5" in two
        // places gives "50".
        for (int i = 0; i < frac_pos && n < cap; i++)
            text[n++] = i < nf ? fp[i] : '0';
        return;
    }
    if (kind == DLG_FIELD_FILE) {
        int name_pos = 0;
        const char *tdot = tmplt ? strchr(tmplt, '.') : nullptr;
        for (const char *p = tmplt; p && *p && p != tdot; p++)
            name_pos += *p == '_';
        const char *dot = strchr(t, '.');
        size_t name_len = dot ? static_cast<size_t>(dot - t) : tn;
        int n = 0;
        // The name is padded with blanks to its full width so that the extension starts at a fixed
        // position. The dot itself is not stored: "READ.ME" for "________.___" gives "READ    ME".
        for (int i = 0; i < name_pos && n < cap; i++)
            text[n++] = static_cast<size_t>(i) < name_len ? t[i] : ' ';
        if (tdot && dot)
            for (const char *p = dot + 1; *p && n < cap; p++)
                text[n++] = *p;
        // Without a dot in the template the name may run past the placeholders, as far as the
        // field has room.
        if (!tdot)
            for (size_t i = static_cast<size_t>(name_pos); i < name_len && n < cap; i++)
                text[n++] = t[i];
        return;
    }
    // Plain text goes back to the program's characters one for one. File names above are stored as
    // typed, without this conversion.
    int n = 0;
    for (size_t i = 0; i < tn && n < cap; i++)
        text[n++] = static_cast<char>(dlg_char_from_win(static_cast<uint8_t>(t[i])));
}

// ---- The template ----

int16_t dlg_units_x(int16_t px, int16_t char_w) {
    // A horizontal dialog unit is a quarter of the character width. Half a character width is
    // added before the division to round: 20 pixels at a width of 8 give (4 + 80) / 8 = 10 units.
    // An unknown cell gives 0 instead of a division by zero.
    return static_cast<int16_t>(char_w > 0 ? (char_w / 2 + 4 * px) / char_w : 0);
}
// Vertically a unit is an eighth of the character height: 24 pixels at a height of 16 give (8 +
// 192) / 16 = 12 units.
int16_t dlg_units_y(int16_t px, int16_t char_h) {
    return static_cast<int16_t>(char_h > 0 ? (char_h / 2 + 8 * px) / char_h : 0);
}

namespace {

// The working state of one dlg_template_build call. The arrays are indexed by object number, and
// their 4096 entries match the limit on count checked there; raise both together.
struct Builder {
    OBJECT *tree;
    int16_t count;
    void *(*far)(uint32_t);
    const DLGBUILDENV *env;
    DLGTPL *out;
    // Stays -1 for the root and for objects that no chain of children holds.
    int16_t parent[4096];
    int16_t kids[4096];   // children of each object, from the same pass
    uint8_t walked[4096]; // objects the walk has been to: each once
    // Set once the item table is full. The walk still runs on, but no layout is done and the build
    // returns -1.
    bool fail = false;

    // Only the low byte is the object type; the high byte carries the DLG_KIND_ bits.
    uint8_t type(int16_t o) const { return static_cast<uint8_t>(tree[o].ob_type); }
    const char *str(int16_t o) const {
        uint8_t t = type(o);
        if (t == G_BUTTON || t == G_STRING || t == G_TITLE)
            return static_cast<const char *>(far(tree[o].ob_spec));
        return nullptr;
    }
    const TEDINFO *ted(int16_t o) const {
        uint8_t t = type(o);
        if (t == G_TEXT || t == G_BOXTEXT || t == G_FTEXT || t == G_FBOXTEXT)
            return static_cast<const TEDINFO *>(far(tree[o].ob_spec));
        return nullptr;
    }
    // which selects the reference inside the TEDINFO: 0 the text, 1 the template, anything else
    // the validation string. Objects without a TEDINFO give null.
    const char *ted_str(int16_t o, int which) const {
        const TEDINFO *t = ted(o);
        if (!t)
            return nullptr;
        uint32_t r = which == 0 ? t->te_ptext : (which == 1 ? t->te_ptmplt : t->te_pvalid);
        return static_cast<const char *>(far(r));
    }
    int16_t children(int16_t p) const { return kids[p]; }
    // Text width in dialog units. Without a measuring callback each character counts as one cell,
    // that is 4 units.
    int width_units(const char *text) const {
        int px = env->text_width ? env->text_width(text) : static_cast<int>(strlen(text)) * env->char_w;
        return env->char_w > 0 ? px * 4 / env->char_w : 0;
    }

    // Appends one item at the absolute pixel position ax, ay. The returned pointer leads into
    // out->items, so control() can adjust the item afterwards; it is null when the table is full
    // and must be tested before use.
    DLGITEM *add(int16_t o, uint8_t cls, uint32_t style, int16_t ax, int16_t ay, const char *text) {
        if (out->count >= DLG_MAX_ITEMS) {
            fail = true;
            return nullptr;
        }
        DLGITEM &it = out->items[out->count++];
        it = DLGITEM{};
        it.x = dlg_units_x(ax, env->char_w);
        it.y = dlg_units_y(ay, env->char_h);
        it.cx = dlg_units_x(tree[o].ob_width, env->char_w);
        it.cy = dlg_units_y(tree[o].ob_height, env->char_h);
        it.id = static_cast<uint16_t>(DLG_ID_BASE + o);
        it.style = DLGS_CHILD | DLGS_VISIBLE | style;
        if (tree[o].ob_state & OBS_DISABLED)
            it.style |= DLGS_DISABLED;
        it.cls = cls;
        it.object = o;
        // The row is taken from the pixel position, before any nudge in units, so that controls
        // standing on one text line keep the same row number. layout() groups by it.
        it.row = static_cast<int16_t>(env->char_h > 0 ? ay / env->char_h : 0);
        dlg_text_to_win(text ? text : "", it.text, DLG_ITEM_TEXT, env->up_text, env->down_text);
        // Exit buttons grow by 6 units and move up by 3, which keeps them centred on their line.
        if (tree[o].ob_flags & (OBF_EXIT | OBF_TOUCHEXIT) && cls == DLGCLS_BUTTON) {
            it.y = static_cast<int16_t>(it.y - 3);
            it.cy = static_cast<int16_t>(it.cy + 6);
        }
        return &it;
    }

    // Turns one object into no, one or two items, depending on its type and flags. Boxes make no
    // item of their own. Some cases also change the tree itself, so it must be writable.
    void control(int16_t o, int16_t ax, int16_t ay) {
        OBJECT &ob = tree[o];
        uint8_t t = type(o);
        uint16_t fl = ob.ob_flags;
        switch (t) {
        case G_TEXT:
        case G_BOXTEXT:
            // A text that is the last object of the tree becomes the group box; one that ends the
            // dialog becomes a button, 2 units wider on each side; others are plain labels.
            if (fl & OBF_LASTOB)
                add(o, DLGCLS_BUTTON, DLGS_BS_GROUPBOX | DLGS_GROUP, ax, ay, ted_str(o, 0));
            else if (fl & (OBF_EXIT | OBF_TOUCHEXIT)) {
                DLGITEM *it = add(o, DLGCLS_BUTTON, DLGS_BS_TEXT_EXIT | DLGS_TABSTOP, ax, ay, ted_str(o, 0));
                if (it) {
                    it->x = static_cast<int16_t>(it->x - 2);
                    it->cx = static_cast<int16_t>(it->cx + 4);
                }
            } else
                add(o, DLGCLS_STATIC, DLGS_SS_LEFT | DLGS_GROUP, ax, ay, ted_str(o, 0));
            break;
        case G_IMAGE: {
            // The first four bytes of the image block are a little-endian reference to the image
            // data. The owner-drawn button gets the first four bytes of that data as its text, up
            // to the first zero.
            const uint8_t *bb = static_cast<const uint8_t *>(far(ob.ob_spec));
            char name[5] = {};
            const char *data =
                bb ? static_cast<const char *>(
                         far(static_cast<uint32_t>(bb[0] | bb[1] << 8 | bb[2] << 16 | bb[3] << 24)))
                   : nullptr;
            if (data)
                memcpy(name, data, 4);
            add(o, DLGCLS_BUTTON, DLGS_BS_OWNERDRAW, ax, ay, name);
            break;
        }
        case G_BUTTON: {
            const char *s = str(o);
            int16_t p = parent[o];
            // A '+' button right behind a box gets no control.
            if (s && s[0] == '+' && o > 0 && type(static_cast<int16_t>(o - 1)) == G_BOX)
                break;
            // The same goes for its counterpart, a '-' or the character 197, when a box stands two
            // objects and a formatted field three objects before it. Instead, the field's type
            // word in the tree is changed.
            if (s && (s[0] == '-' || static_cast<uint8_t>(s[0]) == 0xC5) && o >= 3 &&
                type(static_cast<int16_t>(o - 2)) == G_BOX && type(static_cast<int16_t>(o - 3)) == G_FTEXT) {
                tree[o - 3].ob_type = 0x011D;
                break;
            }
            // A button directly under the root, or alone in its box, is a push button. Several
            // buttons in one box exclude each other and become radio buttons.
            if (p == 0 || children(p) == 1) {
                uint32_t st = DLGS_TABSTOP;
                if ((fl & OBF_DEFAULT) && (fl & OBF_EXIT))
                    st |= DLGS_BS_DEFPUSHBUTTON | DLGS_GROUP;
                add(o, DLGCLS_BUTTON, st, ax, ay, s);
            } else {
                uint32_t st = DLGS_BS_RADIOBUTTON;
                // Only the first button of the box opens the group and takes the Tab key; the
                // arrow keys reach the others, as Windows moves within a group.
                if (tree[p].ob_head == o)
                    st |= DLGS_GROUP | DLGS_TABSTOP;
                DLGITEM *it = add(o, DLGCLS_BUTTON, st, ax, ay, s);
                if (it)
                    it->cy = static_cast<int16_t>(it->cy + 1);
            }
            break;
        }
        case G_STRING:
        case G_TITLE: {
            const char *s = str(o);
            if (ob.ob_type & DLG_KIND_POPUP) {
                DLGPOPUPITEM items[DLG_POPUP_MAX];
                // dlg_popup_build works on the global dlg_tree, so this tree is put there for the
                // call and the former one restored.
                OBJECT *saved = dlg_tree;
                dlg_tree = tree;
                int n = dlg_popup_build(o, items);
                dlg_tree = saved;
                ob.ob_flags &= static_cast<uint16_t>(~OBF_TOUCHEXIT);
                DLGITEM *it =
                    add(o, DLGCLS_COMBOBOX, DLGS_CBS_DROPDOWNLIST | DLGS_TABSTOP | DLGS_GROUP | DLGS_VSCROLL,
                        ax, ay, s);
                if (it) {
                    it->x = static_cast<int16_t>(it->x + 4);
                    it->y = static_cast<int16_t>(it->y - 2);
                    // The height of a drop-down list includes its open part: 13 units for the
                    // closed box and 8 per entry, so 4 entries give 45.
                    it->cy = static_cast<int16_t>(n * 8 + 13);
                }
                break;
            }
            char cut[DLG_ITEM_TEXT];
            size_t n = strnlen(s ? s : "", DLG_ITEM_TEXT - 1);
            memcpy(cut, s ? s : "", n);
            cut[n] = 0;
            // Trailing blanks would hide a final ':' and widen the label, so the test and the
            // width below use the trimmed copy.
            while (n > 0 && cut[n - 1] == ' ')
                cut[--n] = 0;
            bool right = (ob.ob_type & DLG_KIND_LABELLED) || (n > 0 && cut[n - 1] == ':');
            // The text of object 1 is already the caption of the dialog, so its control shows only
            // blanks.
            DLGITEM *it =
                add(o, DLGCLS_STATIC, right ? DLGS_SS_RIGHT : DLGS_SS_LEFT, ax, ay, o == 1 ? "  " : s);
            if (it && right) {
                // A right-aligned label shrinks to 4 units per character while its right edge
                // stays: "Name:" at x 10 with a width of 40 becomes x 30 with a width of 20.
                int16_t w = static_cast<int16_t>(4 * n);
                it->x = static_cast<int16_t>(it->x + it->cx - w);
                it->cx = w;
            }
            break;
        }
        case G_FTEXT:
        case G_FBOXTEXT: {
            const char *tm = ted_str(o, 1);
            const char *val = ted_str(o, 2);
            const TEDINFO *td = ted(o);
            // A field that cannot be edited is shown as a label with its template filled in,
            // always with '.' and ',' as separators and without a sign.
            if (!(fl & OBF_EDITABLE)) {
                char shown[DLG_ITEM_TEXT];
                dlg_ftext_merge(tm, ted_str(o, 0), val, 0, '.', ',', shown, sizeof shown);
                DLGITEM *it = add(o, DLGCLS_STATIC, DLGS_SS_LEFT, ax, ay, shown);
                if (it)
                    it->y = static_cast<int16_t>(it->y + 2);
                break;
            }
            int before = 0;
            while (tm && tm[before] && tm[before] != '_')
                before++;
            // A label: the template's text up to a ':' that two blanks
            // separate from the first placeholder.
            if (tm && before >= 3 && tm[before - 1] == ' ' && tm[before - 2] == ' ' && o < 256) {
                // For "Size:  ___" before is 7, the search starts at index 4 and finds the ':'
                // there, so the label is the first 5 characters.
                int colon = before - 3;
                while (colon > 0 && tm[colon] == ' ')
                    colon--;
                if (tm[colon] == ':') {
                    char label[DLG_ITEM_TEXT];
                    int ln = colon + 1 < DLG_ITEM_TEXT - 1 ? colon + 1 : DLG_ITEM_TEXT - 1;
                    memcpy(label, tm, static_cast<size_t>(ln));
                    label[ln] = 0;
                    DLGITEM *lb = add(o, DLGCLS_STATIC, DLGS_SS_RIGHT, ax, ay, label);
                    if (lb) {
                        // The label and the edit field come from the same object, so the label
                        // takes its id from a separate base; otherwise both would answer to one
                        // id.
                        lb->id = static_cast<uint16_t>(DLG_ID_LABEL + o);
                        lb->cx = static_cast<int16_t>(4 * ln);
                    }
                }
            }
            int kind = dlg_field_kind(val);
            DLGITEM *it = add(o, DLGCLS_EDIT, DLGS_ES_AUTOHSCROLL | DLGS_BORDER | DLGS_TABSTOP, ax, ay, "");
            if (!it)
                break;
            // Windows then maps typed characters to ones that the OEM character set has, which
            // file names need.
            if (kind == DLG_FIELD_FILE)
                it->style |= DLGS_ES_OEMCONVERT;
            // The edit field starts behind the fixed part of the template, counted at 2 units per
            // character: 7 characters move it by 14 units and take the same off its width.
            it->x = static_cast<int16_t>(it->x + 2 * before);
            it->cx = static_cast<int16_t>(it->cx - 2 * before);
            it->cy = 12;
            it->y = static_cast<int16_t>(it->y - 2);
            int field_len = tm ? static_cast<int>(strlen(tm)) - before : 0;
            // The width rules build on each other, so their order counts. A numeric field of 6
            // places gets 32 units, a 12-character file name such as "________.___" at least 64,
            // and long fields lose a quarter or a fifth of their width.
            if (kind == DLG_FIELD_NUMERIC)
                it->cx = static_cast<int16_t>(4 * field_len + 8);
            if (kind == DLG_FIELD_FILE && field_len == 12 && it->cx < 64)
                it->cx = 64;
            if (field_len > 48)
                it->cx = static_cast<int16_t>(it->cx - it->cx / 4);
            else if (field_len > 30)
                it->cx = static_cast<int16_t>(it->cx - it->cx / 5);
            (void)td;
            break;
        }
        default:
            break;
        }
    }

    // Every object once, whatever its links say: a damaged tree ends the
    // walk where it would come back to an object already seen.
    void walk(int16_t o, int16_t px, int16_t py, int depth) {
        // Siblings are followed in the loop and children by recursion. Object positions are
        // relative to the parent, so px and py carry the parent's absolute origin.
        for (int16_t c = o; c >= 0 && c < count && !walked[c];) {
            walked[c] = 1;
            OBJECT &ob = tree[c];
            int16_t ax = static_cast<int16_t>(px + ob.ob_x), ay = static_cast<int16_t>(py + ob.ob_y);
            // A hidden object takes its whole subtree with it, while a help object only loses its
            // own control and its children are still visited.
            if (!(ob.ob_flags & OBF_HIDETREE)) {
                if (!(ob.ob_type & DLG_KIND_HELP))
                    control(c, ax, ay);
                if (depth < 10 && ob.ob_head >= 0 && ob.ob_head < count && ob.ob_head != c)
                    walk(ob.ob_head, ax, ay, depth + 1);
            }
            int16_t nx = ob.ob_next;
            // The last sibling's ob_next leads back to the parent, which ends the chain.
            if (nx < 0 || nx >= count || nx == parent[c])
                break;
            c = nx;
        }
    }
};

bool is_button_class(const DLGITEM &it) {
    // The low four bits of a button's style are its kind, a number and not single flags, so they
    // are compared as a whole.
    return it.cls == DLGCLS_BUTTON && (it.style & 0xF) != DLGS_BS_OWNERDRAW;
}
bool is_pushradio(const DLGITEM &it) {
    uint32_t s = it.style & 0xF;
    return it.cls == DLGCLS_BUTTON &&
           (s == DLGS_BS_PUSHBUTTON || s == DLGS_BS_DEFPUSHBUTTON || s == DLGS_BS_RADIOBUTTON) &&
           !(it.style & DLGS_BS_TEXT_EXIT);
}
bool is_field(const DLGITEM &it) {
    return it.cls == DLGCLS_EDIT || it.cls == DLGCLS_COMBOBOX;
}

// Works on the finished items in dialog units: first widths and positions along each row, then the
// spacing of the rows, then the size and place of the dialog. Widths must come first, since
// neighbours are placed from the right edge of the item before them.
void layout(Builder &b) {
    DLGTPL &t = *b.out;
    const DLGBUILDENV &env = *b.env;
    int column = -1;
    for (int i = 0; i < t.count; i++) {
        DLGITEM &it = t.items[i];
        if (it.cls == DLGCLS_STATIC) {
            int w = b.width_units(it.text);
            // The right edge of a right-aligned label is held while its width changes to that of
            // the text, so it keeps its distance from the field beside it.
            if ((it.style & 0xF) == DLGS_SS_RIGHT) {
                int16_t right = static_cast<int16_t>(it.x + it.cx);
                it.cx = static_cast<int16_t>(env.text_width ? (env.text_width(it.text) * 4 + env.char_w / 2) /
                                                                  (env.char_w > 0 ? env.char_w : 1)
                                                            : w);
                it.x = static_cast<int16_t>(right - it.cx);
            } else {
                it.cx = static_cast<int16_t>(w + 2);
            }
        }
        if (is_button_class(it)) {
            // A button is widened if its text and 10 units of border do not fit, but never
            // narrowed.
            int16_t need = static_cast<int16_t>(b.width_units(it.text) + 10);
            if (it.cx < need)
                it.cx = need;
        }
        const DLGITEM *prev = nullptr;
        // The nearest earlier item of the same row in item order, which need not be the nearest on
        // the screen.
        for (int k = i - 1; k >= 0; k--)
            if (t.items[k].row == it.row) {
                prev = &t.items[k];
                break;
            }
        // Push and radio buttons that follow one another in a row are strung together 4 units
        // apart, whatever their position in the tree.
        if (prev && is_pushradio(it) && is_pushradio(*prev))
            it.x = static_cast<int16_t>(prev->x + prev->cx + 4);
        bool rlabel = it.cls == DLGCLS_STATIC && (it.style & 0xF) == DLGS_SS_RIGHT;
        if (rlabel || it.cls == DLGCLS_EDIT) {
            // The first right-aligned label or edit field fixes a reference 12 units past its
            // right edge. Later ones that start beyond it, edit fields by more than 24 units, move
            // right by 4.
            if (column < 0)
                column = it.x + it.cx + 12;
            else if ((rlabel && it.x > column) || (it.cls == DLGCLS_EDIT && it.x > column + 24))
                it.x = static_cast<int16_t>(it.x + 4);
        }
        // An item that starts within its predecessor or less than 3 units behind it is moved
        // clear: after an item at 10 with a width of 30, a start of 42 becomes 45.
        if (prev && it.x < prev->x + prev->cx + 3 && it.x >= prev->x)
            it.x = static_cast<int16_t>(prev->x + prev->cx + 5);
    }
    // Vertical spacing between rows, each row carrying the shift above it.
    int16_t shift[256] = {};
    int rows_seen[256];
    int nrows = 0;
    for (int i = 0; i < t.count && nrows < 256; i++) {
        bool seen = false;
        for (int k = 0; k < nrows; k++)
            seen = seen || rows_seen[k] == t.items[i].row;
        if (!seen)
            rows_seen[nrows++] = t.items[i].row;
    }
    // The rows were collected in item order; they are sorted from top to bottom because the shifts
    // add up downwards.
    for (int a = 1; a < nrows; a++)
        for (int k = a; k > 0 && rows_seen[k - 1] > rows_seen[k]; k--) {
            int tmp = rows_seen[k];
            rows_seen[k] = rows_seen[k - 1];
            rows_seen[k - 1] = tmp;
        }
    auto row_has_fields = [&](int row) {
        for (int i = 0; i < t.count; i++)
            if (t.items[i].row == row && is_field(t.items[i]))
                return true;
        return false;
    };
    int16_t acc = 0;
    for (int r = 0; r < nrows; r++) {
        if (r > 0) {
            bool now = row_has_fields(rows_seen[r]), before = row_has_fields(rows_seen[r - 1]);
            // Rows with fields need more space: 7 units after a row with fields, 3 before a first
            // such row, none between two plain rows. Field, field, plain, plain gives the shifts
            // 0, 7, 14, 14.
            acc = static_cast<int16_t>(acc + (now ? (before ? 7 : 3) : (before ? 7 : 0)));
        }
        shift[r] = acc;
    }
    auto row_index = [&](int row) {
        for (int r = 0; r < nrows; r++)
            if (rows_seen[r] == row)
                return r;
        return 0;
    };
    // Place: the leftmost control of the rows from the second on 4 units
    // from the edge, every row moved down by its shift.
    int16_t min_x = 32767;
    for (int i = 1; i < t.count; i++)
        if (nrows > 1 && t.items[i].row != rows_seen[0] && t.items[i].x < min_x)
            min_x = t.items[i].x;
    // When no item lies below the first row, min_x still has its starting value and nothing moves
    // sideways.
    int16_t dx = min_x == 32767 ? 0 : static_cast<int16_t>(4 - min_x);
    for (int i = 1; i < t.count; i++) {
        t.items[i].x = static_cast<int16_t>(t.items[i].x + dx);
        t.items[i].y = static_cast<int16_t>(t.items[i].y + shift[row_index(t.items[i].row)]);
    }
    int16_t h = 56, w = static_cast<int16_t>(t.cx + dx), right6 = 0, right = 0;
    for (int i = 0; i < t.count; i++) {
        const DLGITEM &it = t.items[i];
        // An item counts as at least 20 units high, which leaves space under the last row. The
        // dialog starts from a minimum height of 56.
        int16_t bottom = static_cast<int16_t>(it.y + (it.cy < 20 ? 20 : it.cy));
        h = bottom > h ? bottom : h;
        int16_t r = static_cast<int16_t>(it.x + it.cx);
        right = r > right ? r : right;
        if (row_index(it.row) < 6)
            right6 = r > right6 ? r : right6;
    }
    // The first six rows keep 56 units free on their right, and every row at least 8.
    w = w > right6 + 56 ? w : static_cast<int16_t>(right6 + 56);
    w = w > right + 8 ? w : static_cast<int16_t>(right + 8);
    const DLGITEM *last_exit = nullptr;
    for (int i = 0; i < t.count; i++) {
        const DLGITEM &it = t.items[i];
        if (b.parent[it.object] == 0 && it.cls == DLGCLS_BUTTON && (b.tree[it.object].ob_flags & OBF_EXIT))
            last_exit = &it;
    }
    // The last top-level exit button overrides the height found above: the dialog ends 4 units
    // below it.
    if (last_exit) {
        w = static_cast<int16_t>(last_exit->x + last_exit->cx + 4 > w ? last_exit->x + last_exit->cx + 4 : w);
        h = static_cast<int16_t>(last_exit->y + last_exit->cy + 4);
    }
    t.cx = w;
    t.cy = h;
    // Centres the dialog on an area of 320 by 192 units, but not left of 0 nor above 16: a height
    // of 180 would give 6 and is set to 16.
    t.x = static_cast<int16_t>((320 - w) / 2 < 0 ? 0 : (320 - w) / 2);
    t.y = static_cast<int16_t>((192 - h) / 2 < 16 ? 16 : (192 - h) / 2);
}

} // namespace

// Translates a loaded tree into out: find the parents, take frame and caption, find the default
// and cancel buttons, walk the objects, lay the items out. Returns the number of items, or -1 for
// invalid arguments or too many controls. The tree can be changed on the way, see control().
int dlg_template_build(OBJECT *tree, int16_t count, void *(*far)(uint32_t), const DLGBUILDENV *env,
                       DLGTPL *out) {
    if (!tree || count < 1 || count > 4096 || !env || !out || !far)
        return -1;
    // The braces clear parent, kids and walked. The object takes some 20 KB, so it lives on the
    // heap.
    Builder *b = new Builder{tree, count, far, env, out, {}, {}, {}};
    *out = DLGTPL{};
    // -1 means none, since 0 is the number of the root.
    out->ok_object = out->cancel_object = -1;
    for (int16_t i = 0; i < count; i++)
        b->parent[i] = -1;
    // Each object's parent is the first whose chain of children holds it; a
    // chain ends where it comes to an object that has a parent already, so
    // the pass is linear in the objects even where the links loop.
    for (int16_t p = 0; p < count; p++)
        for (int16_t c = tree[p].ob_head; c > 0 && c < count && c != p && b->parent[c] < 0;
             c = tree[c].ob_next) {
            b->parent[c] = p;
            b->kids[p]++;
        }
    out->style =
        DLGS_POPUP | DLGS_VISIBLE | DLGS_CLIPSIBLINGS | DLGS_CAPTION | DLGS_SYSMENU | DLGS_DS_MODALFRAME;
    out->x = dlg_units_x(tree[0].ob_x, env->char_w);
    out->y = dlg_units_y(tree[0].ob_y, env->char_h);
    out->cx = dlg_units_x(tree[0].ob_width, env->char_w);
    out->cy = dlg_units_y(tree[0].ob_height, env->char_h);
    // An alert brings its own caption; otherwise object 1 provides it, from a string or else from
    // a TEDINFO text.
    if (env->alert) {
        dlg_text_to_win(env->alert_caption ? env->alert_caption : "", out->caption, DLG_ITEM_TEXT, nullptr,
                        nullptr);
    } else if (count > 1 && !(tree[1].ob_flags & OBF_HIDETREE)) {
        const char *s = b->str(1);
        if (!s)
            s = b->ted_str(1, 0);
        dlg_text_to_win(s ? s : "", out->caption, DLG_ITEM_TEXT, env->up_text, env->down_text);
    }
    // The buttons that answer IDOK and IDCANCEL: top-level exit buttons.
    int exits = 0;
    // n limits the search to count steps, so that looping links cannot hold it here.
    for (int16_t c = tree[0].ob_head, n = 0; c > 0 && c < count && n < count; c = tree[c].ob_next, n++) {
        if (b->type(c) == G_BUTTON && (tree[c].ob_flags & OBF_EXIT) && !(tree[c].ob_type & DLG_KIND_HELP)) {
            exits++;
            // The first default exit button answers IDOK. From the second exit button on, each one
            // replaces the last as the cancel object, so the final one answers IDCANCEL; a dialog
            // with a single exit has none.
            if (out->ok_object < 0 && (tree[c].ob_flags & OBF_DEFAULT))
                out->ok_object = c;
            if (exits >= 2)
                out->cancel_object = c;
        }
        if (tree[c].ob_next == 0)
            break;
    }
    // The walk starts at object 1 with the origin 0, 0: the root has become the dialog window, and
    // items are placed relative to that.
    if (count > 1)
        b->walk(1, 0, 0, 1);
    if (!b->fail)
        layout(*b);
    out->has_font = out->caption[0] != 0;
    // The style bit must agree with has_font, because dlg_template_write goes by the bit to decide
    // whether the font entry is written.
    if (out->has_font)
        out->style |= DLGS_DS_SETFONT;
    int r = b->fail ? -1 : out->count;
    delete b;
    return r;
}

// Writes the packed byte layout of a 16-bit dialog template, without alignment between items.
// Returns the number of bytes, or 0 if the buffer was too small or the items do not fit the
// one-byte count; the buffer may then be partly filled.
uint32_t dlg_template_write(const DLGTPL *t, uint8_t *buffer, uint32_t size) {
    uint32_t n = 0;
    bool ok = true;
    auto b8 = [&](uint8_t v) {
        if (n < size)
            buffer[n] = v;
        else
            ok = false;
        // n goes on counting past the end, so nothing is written outside the buffer and ok
        // remembers that bytes were lost.
        n++;
    };
    auto w16 = [&](uint16_t v) {
        b8(static_cast<uint8_t>(v));
        b8(static_cast<uint8_t>(v >> 8));
    };
    auto w32 = [&](uint32_t v) {
        w16(static_cast<uint16_t>(v));
        w16(static_cast<uint16_t>(v >> 16));
    };
    auto str = [&](const char *s) {
        for (; s && *s; s++)
            b8(static_cast<uint8_t>(*s));
        b8(0);
    };
    w32(t->style);
    b8(static_cast<uint8_t>(t->count));
    w16(static_cast<uint16_t>(t->x));
    w16(static_cast<uint16_t>(t->y));
    w16(static_cast<uint16_t>(t->cx));
    w16(static_cast<uint16_t>(t->cy));
    b8(0); // no menu
    b8(0); // no class
    str(t->caption);
    // The point size and face name may be present only with DLGS_DS_SETFONT; otherwise Windows
    // would read them as the first item.
    if (t->style & DLGS_DS_SETFONT) {
        w16(8);
        str("Helv");
    }
    for (int i = 0; i < t->count; i++) {
        const DLGITEM &it = t->items[i];
        w16(static_cast<uint16_t>(it.x));
        w16(static_cast<uint16_t>(it.y));
        w16(static_cast<uint16_t>(it.cx));
        w16(static_cast<uint16_t>(it.cy));
        w16(it.id);
        w32(it.style);
        // A predefined class is a single byte here and takes the place of a class name.
        b8(it.cls);
        str(it.text);
        b8(0); // no creation data
    }
    return ok && t->count < 256 ? n : 0;
}
