// Box layout of a reduced equation and its compiled draw list.
#include <algorithm>
#include <cstring>
#include <vector>

#include "eqn/eqn.h"

// Callbacks for the font command. While slot_of is unset, the command's number is used directly as
// the face.
EQNFONTTABLE eqn_font_table;

namespace {

// By value: node fields are packed and cannot be bound to references.
template <class T> T vmax(T a, T b) {
    return a < b ? b : a;
}
template <class T> T vmin(T a, T b) {
    return b < a ? b : a;
}

// Nodes are linked by 16-bit offsets, and offset 0 ends a list.
EQNNODE *N(uint16_t off) {
    return eqn_node(off);
}
// Fonts sit in an array parallel to the nodes. Layout stores the font a box was measured with and
// the emitting pass reads it back, so both passes work from the same metrics.
EQNFONT &NF(uint16_t off) {
    return g_eqn.nfont[off / sizeof(EQNNODE)];
}

struct METRICS {
    const uint16_t *widths;
    const uint8_t *kern;
    uint16_t kern_bytes;
    int16_t ascent, descent, axis;
};

// Without a selector, or when selection fails, the metrics are zero and the tables null; cw and
// kern then give 0 and layout still runs through.
METRICS metrics(const EQNFONT &f) {
    METRICS m{nullptr, nullptr, 0, 0, 0, 0};
    if (!g_eqn.fonts || !g_eqn.fonts->select)
        return m;
    TSFONTREQ req{f.face, f.size, f.style, f.colour, 0, 0};
    TSFONT out{};
    if (!g_eqn.fonts->select(g_eqn.fonts->ctx, &req, &out))
        return m;
    m.widths = out.widths;
    m.kern = out.kern;
    m.kern_bytes = out.kern_bytes;
    m.ascent = (int16_t)out.ascent;
    m.descent = (int16_t)out.descent;
    // The axis is the height on which fractions, piles and big operators are centred. It is three
    // eighths of the ascent with the division done first: 167 gives 20 * 3 = 60.
    m.axis = (int16_t)(m.ascent / 8 * 3);
    return m;
}

int16_t cw(const METRICS &m, uint8_t c) {
    // Codes 17 to 21 take the width of the character listed here, so 18 is as wide as 'n'.
    static const uint8_t fixed[5] = {'@', 'n', '0', '.', ' '};
    if (c >= 17 && c <= 21)
        c = fixed[c - 17];
    if (c < 32 || c > 223 || !m.widths)
        return 0;
    return (int16_t)m.widths[c - 32];
}

// The kerning of a pair: the first character's list holds second
// characters in ascending order, each with its adjustment; a second
// character from 128 up is taken by its base letter.
int16_t kern(const METRICS &m, uint8_t first, uint8_t second) {
    // The table opens with 192 two-byte list offsets, for characters 32 to 223, so fewer than 384
    // bytes cannot hold it. An offset of 0 means the character has no pairs.
    if (!m.kern || first < 32 || first > 223 || m.kern_bytes < 384)
        return 0;
    uint16_t list = (uint16_t)(m.kern[2 * (first - 32)] | m.kern[2 * (first - 32) + 1] << 8);
    if (list == 0 || list >= m.kern_bytes)
        return 0;
    second = ts_base_letter(second);
    for (uint32_t e = list; e + 3 <= m.kern_bytes; e += 3) {
        uint8_t s2 = m.kern[e];
        // The ascending order lets the search stop at the first larger character; a 0 ends the
        // list.
        if (s2 == 0 || s2 > second)
            break;
        if (s2 == second)
            return (int16_t)(m.kern[e + 1] | m.kern[e + 2] << 8);
    }
    return 0;
}

// Width of a run of characters in one font, kerned pair by pair.
int32_t run_width(const METRICS &m, const uint8_t *chars, int n) {
    int32_t w = 0;
    for (int i = 0; i < n; i++)
        w += cw(m, chars[i]) + (i + 1 < n ? kern(m, chars[i], chars[i + 1]) : 0);
    return w;
}

uint8_t clamp_size(int s) {
    return (uint8_t)(s < 1 ? 1 : s > 254 ? 254 : s);
}

EQNFONT upright(EQNFONT f) {
    // A slant set by command carries EQNFONT_EXPLICIT and is kept here, while the default italic
    // is dropped. symfont_up drops both.
    if (!(f.flags & EQNFONT_EXPLICIT))
        f.style &= (uint16_t)~EQN_STYLE_ITALIC;
    return f;
}
EQNFONT symfont(EQNFONT f) {
    f.face = g_eqn.sym_face;
    return upright(f);
}
EQNFONT symfont_up(EQNFONT f) {
    f.face = g_eqn.sym_face;
    f.style &= (uint16_t)~EQN_STYLE_ITALIC;
    return f;
}

// Markers inside a text choose its font from there on: 253 the symbol font, 254 upright, others
// italic. Each starts from the node's own font f, so a marker replaces the one before and does not
// add to it.
EQNFONT marker_font(const EQNFONT &f, uint8_t m) {
    EQNFONT g = f;
    if (m == 253)
        return symfont_up(f);
    if (m == 254)
        g.style &= (uint16_t)~EQN_STYLE_ITALIC;
    else
        g.style |= EQN_STYLE_ITALIC;
    return g;
}

int is_attachment(uint8_t code) {
    return (code >= EQK_BAR && code <= EQK_VEC) || code == EQK_SUB || code == EQK_SUP || code == EQK_FROM ||
           code == EQK_TO;
}
int is_command(uint16_t off) {
    return (N(off)->flags & EQF_COMMAND) != 0;
}
int is_above(uint16_t off) {
    return N(off)->code == EQK_ABOVE && (N(off)->flags & EQF_BOX);
}

const uint8_t *node_bytes(const EQNNODE *n) {
    // Source nodes point into the text block and must not be changed. The others point into the
    // equation's own text store, where layout_text may rewrite them.
    return (n->flags & EQF_SOURCE) ? g_eqn.block + n->text : g_eqn.text + n->text;
}

const char greek[] = "abcdehgiklmnwojpyrstquxzDEGLWFPYSQUX";
// A nonzero high byte picks the symbol font, a zero one the upright text font; the low byte is the
// character. 0x019B is character 0x9B of the symbol font, 0x003C is '<' of the text font, and
// 0x0000 draws nothing.
const uint16_t symbol_map[] = {0x019B, 0x01B7, 0x01C9, 0x0196, 0x00C1, 0x01CB, 0x0193, 0x003E,
                               0x01B1, 0x0014, 0x019A, 0x0185, 0x018C, 0x0183, 0x003C, 0x0199,
                               0x0000, 0x0196, 0x0191, 0x0182, 0x018E, 0x0020, 0x0194};
const uint8_t bigop_char[] = {210, 167, 181, 197, 168};

// The glyphs of a symbol, Greek letter or function name: their count, font
// and where they stand in the source (-1: not there).
int glyphs(const EQNNODE *n, const EQNFONT &f, EQNFONT *gf, uint8_t *chars, int32_t *src) {
    *src = -1;
    if (n->code >= EQK_GREEK_FIRST && n->code <= EQK_GREEK_LAST) {
        *gf = symfont(f);
        chars[0] = (uint8_t)greek[n->code - EQK_GREEK_FIRST];
        return 1;
    }
    if (n->code >= EQK_SYM_FIRST && n->code <= EQK_SYM_LAST) {
        uint16_t w = symbol_map[n->code - EQK_SYM_FIRST];
        *gf = (w >> 8) ? symfont(f) : upright(f);
        chars[0] = (uint8_t)w;
        return chars[0] ? 1 : 0;
    }
    *gf = upright(f);
    // Longer names are cut to 32 characters, the size of the arrays that layout_box and emit_box
    // pass in.
    int k = vmin<int>(n->length, 32);
    std::memcpy(chars, node_bytes(n), (size_t)k);
    if ((n->flags & EQF_SOURCE))
        *src = n->text;
    return k;
}

void note_extent(int16_t x, int16_t y, int16_t w, int16_t asc, int16_t desc);

// ---- Layout ----

int16_t layout_list(uint16_t first, const EQNFONT &f, int16_t *asc, int16_t *desc, int stop_first);
void layout_box(uint16_t off, const EQNFONT &f);

void apply_command(const EQNNODE *n, EQNFONT *w, int *moved) {
    // The value is signed, and EQF_SIGNED makes it a change to the current setting instead of a
    // new one. Distances are scaled by 5/3: forward 72 is 120, so with w->x at 30 it gives 150
    // when signed and 120 otherwise.
    int16_t v = (int16_t)n->value;
    int sg = (n->flags & EQF_SIGNED) != 0;
    int32_t d = (int32_t)v * 1200 / 720;
    auto clamp16 = [](int32_t x) { return (int16_t)std::clamp<int32_t>(x, -32000, 32000); };
    switch (n->code) {
    case EQK_BACK:
        // The moved flag tells layout_list to leave its pen where it is after the next box, so
        // only the horizontal commands set it.
        w->x = clamp16(sg ? w->x - d : -d);
        *moved = 1;
        break;
    case EQK_FWD:
        w->x = clamp16(sg ? w->x + d : d);
        *moved = 1;
        break;
    case EQK_UP:
        w->y = clamp16(sg ? w->y - d : -d);
        break;
    case EQK_DOWN:
        w->y = clamp16(sg ? w->y + d : d);
        break;
    case EQK_COLOR:
        w->colour = (uint8_t)(v < 0 || v >= 256 ? 1 : v);
        break;
    case EQK_FONT:
        if (eqn_font_table.slot_of) {
            // A font id, or one relative to the id of the face in force.
            int32_t base = eqn_font_table.id_of ? eqn_font_table.id_of(w->face) : w->face;
            int32_t id = std::clamp<int32_t>(sg ? base + v : v, 1, 0xFFFE);
            uint16_t slot = eqn_font_table.slot_of((uint16_t)id);
            // An id that leads to no slot from 1 to 254 leaves the face as it was.
            if (slot >= 1 && slot <= 254)
                w->face = (uint8_t)slot;
        } else {
            w->face = (uint8_t)std::clamp(sg ? w->face + v : (int)v, 0, 255);
        }
        break;
    case EQK_SIZE:
        w->size = clamp_size(sg ? w->size + v : v);
        break;
    case EQK_BOLD:
        w->style = (uint16_t)((w->style | EQN_STYLE_BOLD) & ~1u);
        break;
    case EQK_ITALIC:
        w->style |= EQN_STYLE_ITALIC;
        // With this flag set, upright() no longer clears the slant and layout_text overrides the
        // markers in a text.
        w->flags |= EQNFONT_EXPLICIT;
        break;
    case EQK_ROMAN:
        w->style &= (uint16_t)~EQN_STYLE_ITALIC;
        w->flags |= EQNFONT_EXPLICIT;
        break;
    case EQK_SYMBOL:
        w->face = g_eqn.sym_face;
        w->style &= (uint16_t)~EQN_STYLE_ITALIC;
        w->flags |= EQNFONT_EXPLICIT;
        break;
    default:
        break;
    }
}

void shift_list(uint16_t first, int16_t dx, int16_t dy, int stop_above) {
    for (uint16_t t = first; t; t = N(t)->next) {
        if (stop_above && is_above(t))
            break;
        // Attachments are placed relative to their owner, and children relative to their box, so
        // moving the list's own boxes carries their contents along.
        if (is_attachment(N(t)->code))
            continue;
        N(t)->x = (int16_t)(N(t)->x + dx);
        N(t)->y = (int16_t)(N(t)->y + dy);
    }
}

void layout_text(EQNNODE *n, const EQNFONT &f) {
    uint8_t *p = (n->flags & EQF_SOURCE) ? nullptr : g_eqn.text + n->text;
    if (p && (f.flags & EQNFONT_EXPLICIT)) {
        // An explicit face or slant overrides the automatic choices.
        uint8_t want = (f.style & EQN_STYLE_ITALIC) ? 255 : 254;
        int k = 0;
        uint8_t last = 0;
        for (int i = 0; i < n->length; i++) {
            uint8_t c = p[i];
            // A marker takes three bytes, its code and a two-byte position. Slant markers are
            // rewritten to the wanted slant and dropped when they repeat the one before: with an
            // upright font, 255 'a' 254 'b' (positions left out) becomes 254 'a' 'b'. The result
            // never gets longer than what was read, so it can be written in place.
            if (c >= 253 && i + 2 < n->length + 0) {
                uint8_t m = c == 253 ? 253 : want;
                i += 2;
                if (m == last)
                    continue;
                p[k++] = m;
                p[k++] = 0;
                p[k++] = 0;
                last = m;
                continue;
            }
            p[k++] = c;
        }
        n->length = (uint8_t)k;
    }
    METRICS m = metrics(f);
    int16_t asc = m.ascent, desc = m.descent;
    int32_t w = 0;
    const uint8_t *b = node_bytes(n);
    for (int i = 0; i < n->length; i++) {
        uint8_t c = b[i];
        if (p && c >= 253 && i + 2 < n->length) {
            m = metrics(marker_font(f, c));
            asc = vmax(asc, m.ascent);
            desc = vmax(desc, m.descent);
            // The width so far is kept in the marker, low byte first, for emit_text to place the
            // characters that follow: 300 is stored as 0x2C 0x01.
            p[i + 1] = (uint8_t)w;
            p[i + 2] = (uint8_t)(w >> 8);
            i += 2;
            continue;
        }
        w += cw(m, c);
        if (i + 1 < n->length && !(p && b[i + 1] >= 253 && i + 3 < n->length))
            w += kern(m, c, b[i + 1]); // kerned with the next character unless a marker follows
    }
    n->width = n->inner = (int16_t)vmin<int32_t>(w, 32000);
    n->ascent = asc;
    n->descent = desc;
}

// Scales a size for a script or limit at the given nesting level.
uint8_t script_size(uint8_t size, uint8_t ratio, int level) {
    // Scripts shrink for two levels and then keep their size. With a base of 12 and a ratio of 8,
    // size 12 gives (96 + 6) / 12 = 8, and that gives (64 + 6) / 12 = 5. The added half base
    // rounds the result, and the test for 0 guards the division.
    if (level >= 2 || !g_eqn.base_size || !ratio)
        return size;
    return clamp_size(((int)size * ratio + g_eqn.base_size / 2) / g_eqn.base_size);
}

void layout_attachments(uint16_t off, const EQNFONT &f) {
    EQNNODE *n = N(off);
    int16_t inner = n->inner, op_h = n->ascent, op_d = n->descent;
    int after_op = (n->code >= EQK_INT && n->code <= EQK_RIGHT);
    int16_t widest = inner;
    int32_t asc = n->ascent, desc = n->descent;
    for (uint16_t c = n->child; c; c = N(c)->next) {
        EQNNODE *a = N(c);
        if (!is_attachment(a->code))
            continue;
        NF(c) = f;
        a->x = a->y = a->width = a->ascent = a->descent = 0;
        // Diacritics add nothing to the box here; emit_diacritic works out their place from the
        // nucleus while drawing.
        if (a->code < EQK_SUB)
            continue; // diacritics keep the size
        int limit = a->code == EQK_FROM || a->code == EQK_TO;
        int lower = a->code == EQK_SUB || a->code == EQK_FROM;
        int &level = limit ? g_eqn.limit_level : g_eqn.script_level;
        EQNFONT sf = f;
        sf.x = sf.y = 0;
        sf.size = script_size(f.size, lower ? g_eqn.sub_size : g_eqn.sup_size, level);
        // The level is raised only while the script's own contents are laid out, so that scripts
        // inside it shrink further. Limits and scripts count their levels separately.
        level++;
        int16_t sa = 0, sd = 0;
        int16_t sw = layout_list(a->child, sf, &sa, &sd, 0);
        level--;
        NF(c) = sf;
        a->width = sw;
        a->ascent = sa;
        a->descent = sd;
        if (limit) {
            // Limits are centred on the box and may stick out to the left: a limit 100 wide on an
            // operator 40 wide starts at -30.
            a->x = (int16_t)((inner - sw) / 2);
            // y grows downward. The top of a lower limit meets the bottom of the box, and the
            // bottom of an upper limit meets its top.
            a->y = lower ? (int16_t)(op_d + sa) : (int16_t) - (op_h + sd);
            widest = vmax(widest, sw);
        } else {
            int16_t axis = metrics(sf).axis;
            // Subscript and superscript both start at the right edge of the bare box, so they
            // share one column and the wider one sets the width.
            a->x = inner;
            // Beside big operators and delimiters, scripts follow the height of the box, lowered
            // by the script's own axis; beside other boxes they use the fixed shifts from the item
            // header.
            if (after_op)
                a->y = lower ? (int16_t)(axis + op_d) : (int16_t)(axis - op_h);
            else
                a->y = lower ? g_eqn.sub_shift : g_eqn.sup_shift;
            widest = vmax<int16_t>(widest, (int16_t)(inner + sw));
        }
        // With y at -50 and an ascent of 30 the script reaches 80 above the baseline.
        asc = vmax<int32_t>(asc, sa - a->y);
        desc = vmax<int32_t>(desc, sd + a->y);
    }
    // The width grows with scripts and limits, but inner keeps the width of the bare box, which
    // emit_diacritic needs to centre its accents.
    n->width = vmax(n->width, widest);
    n->ascent = (int16_t)vmin<int32_t>(asc, 32000);
    n->descent = (int16_t)vmin<int32_t>(desc, 32000);
}

// The first child that is not an attachment.
uint16_t first_content(uint16_t off) {
    uint16_t c = N(off)->child;
    while (c && is_attachment(N(c)->code))
        c = N(c)->next;
    return c;
}

uint8_t delim_top(uint8_t c) {
    switch (c) {
    case '(':
        return 198;
    case ')':
        return 214;
    case '[':
        return 201;
    case ']':
        return 217;
    case '{':
        return 204;
    case '|':
        return 207;
    case '}':
        return 220;
    default:
        // Zero means that the character is not a stretchable delimiter; layout and emitting both
        // then set it as ordinary text.
        return 0;
    }
}

// Fits a delimiter of character c to the height h_cover: size and pieces.
void fit_delimiter(uint8_t c, int32_t cover, const EQNFONT &f, uint8_t *size, uint8_t *count) {
    EQNFONT sf = symfont_up(f);
    // A brace has a middle piece, so its count is kept odd. The size is lowered step by step while
    // the pieces exceed one and a half times the cover: at height 100 a cover of 180 asks for 3
    // pieces, and 300 is more than 270. For a cover of 250 the 3 pieces are accepted.
    if (c == '{' || c == '}') {
        int32_t n = 1;
        for (;;) {
            METRICS m = metrics(sf);
            int32_t h = m.ascent + m.descent;
            // Without usable font metrics the height is 0, and the division below would fail.
            if (h <= 0) {
                n = 1;
                break;
            }
            n = ((cover + h / 2 + h - 1) / h) | 1;
            if (n * h * 2 > cover * 3 && sf.size > 3) {
                sf.size--;
                continue;
            }
            if (n * h * 7 / 8 < cover)
                n += 2;
            break;
        }
        *count = (uint8_t)vmin<int32_t>(n, 255);
    } else {
        METRICS m = metrics(sf);
        int32_t h = m.ascent + m.descent;
        int32_t n;
        // One glyph serves up to its own height and two up to one and a half times that. Beyond it
        // comes an odd count in steps of two thirds of the height: height 90 takes 2 pieces for a
        // cover of 120, and 200 / 60 = 3 for 200.
        if (h >= cover)
            n = 1;
        else if (h * 3 / 2 < cover)
            n = (h * 2 / 3 > 0 ? cover / (h * 2 / 3) : 255) | 1;
        else
            n = 2;
        *count = (uint8_t)vmin<int32_t>(n, 255);
    }
    *size = sf.size;
}

uint8_t delimiter_char(uint16_t off) {
    uint16_t c = N(off)->child;
    if (!c || N(c)->length != 1)
        return 0;
    return node_bytes(N(c))[0];
}

void layout_attachments(uint16_t off, const EQNFONT &f);

void set_delimiter(uint16_t off, const EQNFONT &f, int32_t cover, int16_t asc, int16_t desc, uint8_t size_in,
                   int ahead) {
    EQNNODE *n = N(off);
    uint8_t c = delimiter_char(off);
    EQNFONT df = f;
    df.size = size_in;
    uint8_t size = 0, count = 0;
    fit_delimiter(c, cover, df, &size, &count);
    df.size = size;
    METRICS m = metrics(symfont_up(df));
    uint8_t top = delim_top(c);
    // The width must come from the glyph that will be drawn, which is the top piece for a built-up
    // delimiter or a bar. emit_box makes the same choice again.
    uint8_t shown = count > 1 || c == '|' ? top : c;
    // Packs the size into the low byte and the piece count into the high one: size 12 with 3
    // pieces is 0x030C. In a matched left delimiter this overwrites the partner's offset, so
    // layout_left reads that first.
    n->value = (uint16_t)(size | count << 8);
    n->width = n->inner = cw(m, shown);
    n->ascent = asc;
    n->descent = desc;
    NF(off) = f;
    if (ahead) { // laid out ahead of its place in the list
        // EQF_DONE makes layout_box return at once when the list reaches this node, so its
        // attachments have to be laid out here.
        if (n->flags & EQF_ATTACHED)
            layout_attachments(off, f);
        n->flags |= EQF_DONE;
    }
}

void layout_left(uint16_t off, const EQNFONT &f) {
    EQNNODE *n = N(off);
    uint16_t partner = (n->flags & EQF_MATCHED) ? n->value : 0;
    if (!delim_top(delimiter_char(off))) {
        // Any other character is set as plain text.
        uint16_t c = n->child;
        if (c)
            layout_box(c, f);
        n->width = n->inner = c ? N(c)->width : 0;
        METRICS m = metrics(f);
        n->ascent = c ? N(c)->ascent : m.ascent;
        n->descent = c ? N(c)->descent : m.descent;
        return;
    }
    EQNFONT wf = f;
    int moved = 0;
    uint16_t b = n->next;
    while (b && is_command(b)) {
        // The commands after a delimiter belong to the box behind them; the delimiter itself takes
        // only their size.
        apply_command(N(b), &wf, &moved);
        b = N(b)->next;
    }
    int16_t asc, desc;
    if (!b || b == partner || N(b)->code == EQK_RIGHT) {
        METRICS m = metrics(f);
        asc = m.ascent;
        desc = m.descent;
    } else {
        EQNFONT bf = f; // the box keeps the list's font with the commands before it
        int mv = 0;
        for (uint16_t t = n->next; t != b; t = N(t)->next)
            apply_command(N(t), &bf, &mv);
        // The next box is laid out early because its height decides how tall the delimiter gets.
        // EQF_DONE then keeps layout_list from doing it twice; it still sets the position.
        layout_box(b, bf);
        N(b)->flags |= EQF_DONE;
        asc = N(b)->ascent;
        desc = N(b)->descent;
    }
    int32_t cover = (int32_t)asc + desc;
    set_delimiter(off, f, cover, asc, desc, wf.size, 0);
    // The right partner gets the same cover, so both sides match in height.
    if (partner && eqn_node(partner) && delim_top(delimiter_char(partner)))
        set_delimiter(partner, f, cover, asc, desc, wf.size, 1);
}

struct ROW {
    uint16_t first;
    int16_t width, asc, desc;
};

// Lays out the rows of a pile; with uniform heights (ua >= 0) every row
// takes them. Gives the widest row's width.
void layout_pile(uint16_t off, const EQNFONT &f, int16_t ua, int16_t ud, int16_t *max_a, int16_t *max_d) {
    EQNNODE *n = N(off);
    uint16_t g = n->child;
    std::vector<ROW> rows;
    if (g) {
        uint16_t t = N(g)->child;
        for (;;) {
            ROW r{t, 0, 0, 0};
            EQNFONT rf = f;
            rf.x = rf.y = 0;
            // A row without nodes gets no height of its own, unless uniform heights are given.
            r.width = t && !is_above(t) ? layout_list(t, rf, &r.asc, &r.desc, 0) : 0;
            rows.push_back(r);
            while (t && !is_above(t))
                t = N(t)->next;
            if (!t)
                break;
            // A separator at the end of the list leaves t at 0, which adds one last empty row.
            t = N(t)->next;
        }
    }
    int16_t wmax = 0;
    int32_t total = 0;
    *max_a = *max_d = 0;
    for (ROW &r : rows) {
        if (ua >= 0) {
            r.asc = ua;
            r.desc = ud;
        }
        wmax = vmax(wmax, r.width);
        total += r.asc + r.desc;
        *max_a = vmax(*max_a, r.asc);
        *max_d = vmax(*max_d, r.desc);
    }
    int16_t axis = metrics(f).axis;
    // Centres the pile on the axis. Two rows of 80 above and 20 below make a total of 200; with an
    // axis of 30 the ascent is 130 and the descent 70. The baselines fall at -130 + 80 = -50 and
    // at -50 + 20 + 80 = 50.
    int32_t asc = axis + total / 2;
    if (ua >= 0)
        asc = total / 2 + axis;
    int32_t base = -asc;
    int32_t prev_d = 0;
    int first = 1;
    for (ROW &r : rows) {
        base += (first ? 0 : prev_d) + r.asc;
        first = 0;
        prev_d = r.desc;
        int16_t dx = 0;
        uint8_t c = n->code;
        // A narrow row is shifted by all of the spare width, none of it, or half: a row of 60 in a
        // pile of 100 moves by 40, 0 or 20.
        if (c == EQK_RPILE || c == EQK_RPILE - 1)
            dx = (int16_t)(wmax - r.width);
        else if (c != EQK_CCOL + 2 && c != EQK_CCOL + 3)
            dx = (int16_t)((wmax - r.width) / 2);
        // The rows share one linked list, so the shift has to stop at the next separator.
        if (r.first && !is_above(r.first))
            shift_list(r.first, dx, (int16_t)base, 1);
    }
    if (g) {
        EQNNODE *gn = N(g);
        gn->x = gn->y = 0;
        gn->width = gn->inner = wmax;
        NF(g) = f;
    }
    n->width = n->inner = wmax;
    n->ascent = (int16_t)std::clamp<int32_t>(asc, -32000, 32000);
    n->descent = (int16_t)std::clamp<int32_t>(total - asc, -32000, 32000);
}

void layout_box(uint16_t off, const EQNFONT &f) {
    EQNNODE *n = N(off);
    // The box was already laid out by layout_left. Clearing the flag lets a later pass, such as
    // the second one over matrix columns, lay it out afresh.
    if (n->flags & EQF_DONE) {
        n->flags &= (uint16_t)~EQF_DONE;
        return;
    }
    NF(off) = f;
    METRICS m = metrics(f);
    uint8_t code = n->code;
    n->width = n->inner = 0;
    n->ascent = m.ascent;
    n->descent = m.descent;
    if (code == 0) {
        layout_text(n, f);
    } else if (code >= EQK_SYM_FIRST && code <= EQK_GREEK_LAST) {
        EQNFONT gf;
        uint8_t chars[32];
        int32_t src;
        int k = glyphs(n, f, &gf, chars, &src);
        METRICS gm = metrics(gf);
        n->width = n->inner = (int16_t)run_width(gm, chars, k);
        n->ascent = gm.ascent;
        n->descent = gm.descent;
    } else if (code == EQK_OPEN) {
        int16_t a = 0, d = 0;
        n->width = n->inner = layout_list(n->child, f, &a, &d, 0);
        n->ascent = a;
        n->descent = d;
    } else if (code == EQK_SQRT) {
        int16_t a = 0, d = 0;
        EQNFONT rf = f;
        rf.x = rf.y = 0;
        int16_t rw = layout_list(n->child, rf, &a, &d, 0);
        int32_t cover = rw + 2 * f.size;
        EQNFONT sf = symfont_up(f);
        // The sign grows with its contents: their ascent is converted to a font size, 300 * 72 /
        // 1200 = 18, which is used when it is not below the current one.
        int32_t pts = (int32_t)a * 72 / 1200;
        if (pts >= sf.size)
            sf.size = clamp_size(pts);
        METRICS sm = metrics(sf);
        int16_t piece = cw(sm, 96);
        // The count shares a byte with the flag for a partial piece, hence the limit of 127. A
        // cover of 250 with pieces of 100 gives 2 pieces and the flag, stored as 0x82.
        int32_t count = piece > 0 ? cover / piece : 1;
        int partial = piece > 0 && cover % piece;
        count = vmin<int32_t>(count, 127);
        n->value = (uint16_t)(sf.size | (count | (partial ? 0x80 : 0)) << 8);
        int16_t sign = cw(sm, 182);
        // The contents move right by the width of the sign, so they start where the bar starts.
        shift_list(n->child, sign, 0, 0);
        n->inner = (int16_t)cover;
        n->width = (int16_t)vmin<int32_t>(sign + cover, 32000);
        n->ascent = vmax(sm.ascent, a);
        n->descent = vmax(sm.descent, d);
    } else if (code == EQK_OVER) {
        int16_t na = 0, nd = 0, da = 0, dd = 0;
        uint16_t num = n->child;
        EQNFONT cf = f;
        cf.x = cf.y = 0;
        // The first child is the numerator, and the nodes linked after it form the denominator.
        int16_t nw = layout_list(num, cf, &na, &nd, 1);
        uint16_t den = num ? N(num)->next : 0;
        int16_t dw = layout_list(den, cf, &da, &dd, 0);
        int32_t w = vmax(nw, dw) + 2 * f.size;
        n->value = (uint16_t)w;
        // Both parts keep 8 units from the axis. A numerator of 80 + 20 with an axis of 30 gives
        // an ascent of 138 and a baseline at -58, so its bottom is at -38. The rule, 8 thick
        // around -30, begins 4 units below that.
        int32_t asc = na + nd + m.axis + 8, desc = da + dd - m.axis + 8;
        if (num) { // the numerator is its own list's only box
            N(num)->next = 0;
            shift_list(num, (int16_t)((w - nw) / 2), (int16_t)(-asc + na), 0);
            N(num)->next = den;
        }
        shift_list(den, (int16_t)((w - dw) / 2), (int16_t)(desc - dd), 0);
        n->width = n->inner = (int16_t)vmin<int32_t>(w, 32000);
        n->ascent = (int16_t)asc;
        n->descent = (int16_t)desc;
    } else if (code == EQK_SLASH) {
        EQNFONT cf = f;
        cf.x = cf.y = 0;
        cf.size = clamp_size(f.size * 9 / 12);
        int16_t na = 0, nd = 0, da = 0, dd = 0;
        uint16_t num = n->child;
        int16_t nw = layout_list(num, cf, &na, &nd, 1);
        uint16_t den = num ? N(num)->next : 0;
        int16_t dw = layout_list(den, cf, &da, &dd, 0);
        METRICS sm = metrics(symfont_up(f));
        // The extra eighth of height staggers the parts: the numerator hangs from the top of the
        // box and the denominator stands on its bottom.
        int32_t asc = vmax<int32_t>(vmax(na, da) * 9 / 8, sm.ascent);
        int32_t desc = vmax<int32_t>(vmax(nd, dd) * 9 / 8, sm.descent);
        int16_t slash = cw(sm, 132);
        if (num) {
            N(num)->next = 0;
            shift_list(num, 0, (int16_t)(-asc + na), 0);
            N(num)->next = den;
        }
        shift_list(den, (int16_t)(nw + slash), (int16_t)(desc - dd), 0);
        n->inner = nw; // where the slash stands
        n->width = (int16_t)(nw + slash + dw);
        n->ascent = (int16_t)asc;
        n->descent = (int16_t)desc;
    } else if (code >= EQK_INT && code <= EQK_UNION) {
        EQNFONT of = symfont(f);
        of.size = clamp_size(f.size * 18 / 12);
        METRICS om = metrics(of);
        // Positive values move the operator down: its own axis of 45 against one of 30 lowers it
        // by 15, and its ascent and descent are adjusted to match.
        int16_t shift = (int16_t)(om.axis - m.axis); // the operator's axis on the surrounding axis
        n->value = (uint16_t)shift;
        n->inner = n->width = cw(om, bigop_char[code - EQK_INT]);
        n->ascent = (int16_t)(om.ascent - shift);
        n->descent = (int16_t)(om.descent + shift);
        // Limits and scripts come before the operand because they can widen the box, and the
        // operand starts at that full width. The return at the end of this branch keeps the common
        // step below from adding them again.
        if (n->flags & EQF_ATTACHED)
            layout_attachments(off, f);
        uint16_t opd = first_content(off);
        if (opd) {
            int16_t a = 0, d = 0;
            EQNFONT cf = f;
            cf.x = cf.y = 0;
            int16_t w = layout_list(n->child, cf, &a, &d, 1);
            shift_list(n->child, n->width, 0, 0);
            n->width = (int16_t)(n->width + w);
            n->ascent = vmax(n->ascent, a);
            n->descent = vmax(n->descent, d);
        }
        return;
    } else if (code == EQK_LEFT || code == EQK_RIGHT) {
        if (code == EQK_LEFT) {
            layout_left(off, f);
        } else if (!delim_top(delimiter_char(off))) {
            uint16_t c = n->child;
            if (c)
                layout_box(c, f);
            n->width = n->inner = c ? N(c)->width : 0;
        } else {
            // A right delimiter that no left partner has sized covers just one line of the current
            // font.
            set_delimiter(off, f, m.ascent + m.descent, m.ascent, m.descent, f.size, 0);
        }
    } else if (code >= EQK_CCOL && code <= EQK_RPILE) {
        int16_t a, d;
        layout_pile(off, f, -1, -1, &a, &d);
    } else if (code == EQK_MATRIX) {
        uint16_t g = n->child;
        int16_t ma = 0, md = 0, a, d;
        int rows = 0;
        // The first pass finds the largest row ascent and descent over the columns. The second
        // lays the columns out again with these heights, so that rows line up across the matrix.
        // layout_list sets positions from scratch, so the shifts of the two passes do not add up.
        for (uint16_t c = g ? N(g)->child : 0; c; c = N(c)->next)
            if (N(c)->flags & EQF_ROWS) {
                EQNFONT cf = f;
                cf.x = cf.y = 0;
                cf.flags |= EQNFONT_MATRIX;
                NF(c) = cf;
                layout_pile(c, cf, -1, -1, &a, &d);
                ma = vmax(ma, a);
                md = vmax(md, d);
                rows = N(c)->value + 1;
            }
        int32_t x = 0;
        int32_t total = ((int32_t)ma + md) * rows;
        for (uint16_t c = g ? N(g)->child : 0; c; c = N(c)->next)
            if (N(c)->flags & EQF_ROWS) {
                layout_pile(c, NF(c), ma, md, &a, &d);
                N(c)->x = (int16_t)x;
                N(c)->y = 0;
                x += N(c)->width;
            }
        if (g) {
            N(g)->x = N(g)->y = 0;
            NF(g) = f;
        }
        n->width = n->inner = (int16_t)vmin<int32_t>(x, 32000);
        n->ascent = (int16_t)vmin<int32_t>(total / 2 + m.axis, 32000);
        n->descent = (int16_t)std::clamp<int32_t>(total - n->ascent, -32000, 32000);
    }
    if (n->flags & EQF_ATTACHED)
        layout_attachments(off, f);
}

int16_t layout_list(uint16_t first, const EQNFONT &f, int16_t *asc, int16_t *desc, int stop_first) {
    int32_t pen = 0;
    int16_t a = 0, d = 0;
    EQNFONT w = f;
    int moved = 0, any = 0;
    for (uint16_t t = first; t; t = N(t)->next) {
        EQNNODE *n = N(t);
        if (is_above(t))
            break;
        if (is_attachment(n->code) && (n->flags & EQF_BOX))
            continue;
        if (n->flags & EQF_COMMAND) {
            // Commands gather in w, apply to the next box and are dropped after it, when w returns
            // to f. The command's own position is kept too, because emit_list needs it for marks
            // and line-up points.
            apply_command(n, &w, &moved);
            n->x = (int16_t)std::clamp<int32_t>(pen + w.x, -32000, 32000);
            n->y = w.y;
            NF(t) = w;
            continue;
        }
        layout_box(t, w);
        n->x = (int16_t)std::clamp<int32_t>(pen + w.x, -32000, 32000);
        n->y = w.y;
        // A box moved sideways does not advance the pen: at pen 500 with 100 back it stands at
        // 400, and the next box still starts at 500.
        if (!moved)
            pen += n->width;
        // A box raised by 30 has y at -30, so an ascent of 80 reaches 110.
        a = vmax<int16_t>(a, (int16_t)(n->ascent - w.y));
        d = vmax<int16_t>(d, (int16_t)(n->descent + w.y));
        any = 1;
        w = f;
        moved = 0;
        if (stop_first)
            break;
    }
    // A list without boxes still gets the height of a line in its font.
    if (!any) {
        METRICS m = metrics(f);
        a = m.ascent;
        d = m.descent;
    }
    *asc = a;
    *desc = d;
    return (int16_t)std::clamp<int32_t>(pen, -32000, 32000);
}

// ---- The draw list ----

void put(const uint8_t *b, int n) {
    // One byte is held back for the EQD_END that eqn_emit adds. After the first record that does
    // not fit, later ones are dropped too, even short ones, so the list stays a whole beginning of
    // the drawing.
    if (g_eqn.cut || (int)g_eqn.out_len + n + 1 > g_eqn.out_limit) {
        g_eqn.cut = 1;
        return;
    }
    std::memcpy(g_eqn.out + g_eqn.out_len, b, (size_t)n);
    g_eqn.out_len = (uint16_t)(g_eqn.out_len + n);
}

void w16(uint8_t *p, int v) {
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
}

void move_to(int16_t x, int16_t y) {
    // The pen mirrors where eqn_draw will stand after the records so far, so a run that continues
    // the one before needs no move.
    if (x == g_eqn.pen_x && y == g_eqn.pen_y)
        return;
    uint8_t r[5] = {EQD_MOVE};
    w16(r + 1, x);
    w16(r + 3, y);
    put(r, 5);
    g_eqn.pen_x = x;
    g_eqn.pen_y = y;
}

void note_extent(int16_t x, int16_t y, int16_t w, int16_t asc, int16_t desc) {
    // y grows downward, so the smallest y becomes the ascent. The extents start at 0 and therefore
    // take in the item's origin.
    g_eqn.min_y = vmin<int16_t>(g_eqn.min_y, (int16_t)(y - asc));
    g_eqn.max_y = vmax<int16_t>(g_eqn.max_y, (int16_t)(y + desc));
    g_eqn.max_x = vmax<int16_t>(g_eqn.max_x, (int16_t)(x + w));
}

void font_bytes(uint8_t *r, const EQNFONT &f) {
    // eqn_draw reads these five bytes back in the same order.
    r[0] = f.face;
    r[1] = f.size;
    w16(r + 2, f.style);
    r[4] = f.colour;
}

// A text run at (x, y); src is the run's offset in the block when its
// characters stand there unchanged, else -1.
void emit_run(int16_t x, int16_t y, const EQNFONT &f, const uint8_t *chars, int n, int32_t src) {
    if (n <= 0)
        return;
    METRICS m = metrics(f);
    int32_t total = run_width(m, chars, n);
    note_extent(x, y, (int16_t)total, m.ascent, m.descent);
    move_to(x, y);
    int32_t back = src >= 0 ? (int32_t)g_eqn.list_start - src : -1;
    // A source run takes 11 bytes against 8 + n for a literal one, so it saves space from 4
    // characters on. With the list starting at 400 and the run at 388, the stored distance is 12.
    if (n > 3 && back > 0 && back <= 0xFFFF) {
        uint8_t r[11] = {EQD_SRC_RUN, (uint8_t)n};
        w16(r + 2, (int)total);
        font_bytes(r + 4, f);
        w16(r + 9, (int)back);
        put(r, 11);
    } else {
        for (int at = 0; at < n;) {
            // The length byte doubles as the opcode, which limits a literal run to 127 characters.
            // Kerning across a cut goes to the earlier part, so the parts add up to the full
            // width.
            int k = vmin(n - at, 0x7F);
            int32_t w = run_width(m, chars + at, k);
            if (at + k < n)
                w += kern(m, chars[at + k - 1], chars[at + k]);
            uint8_t r[8 + 0x7F];
            r[0] = (uint8_t)k;
            w16(r + 1, (int)w);
            font_bytes(r + 3, f);
            std::memcpy(r + 8, chars + at, (size_t)k);
            put(r, 8 + k);
            at += k;
        }
    }
    g_eqn.pen_x = (int16_t)(x + total);
    g_eqn.pen_y = y;
}

void emit_repeat(int16_t x, int16_t y, const EQNFONT &f, uint8_t c, int count, int16_t piece, int partial,
                 int16_t final_x) {
    METRICS m = metrics(f);
    move_to(x, y);
    uint8_t r[12] = {EQD_REPEAT, (uint8_t)count};
    w16(r + 2, (piece & 0x7FFF) | (partial ? 0x8000 : 0));
    font_bytes(r + 4, f);
    r[9] = c;
    w16(r + 10, final_x);
    put(r, 12);
    int16_t end = partial ? (int16_t)(final_x + piece) : (int16_t)(x + piece * count);
    note_extent(x, y, (int16_t)(end - x), m.ascent, m.descent);
    g_eqn.pen_x = end;
    g_eqn.pen_y = y;
}

void emit_list(uint16_t first, int16_t ox, int16_t oy, int stop_above);

void emit_text(uint16_t off, int16_t x, int16_t y) {
    const EQNNODE *n = N(off);
    const EQNFONT &f = NF(off);
    const uint8_t *b = node_bytes(n);
    int marked = !(n->flags & EQF_SOURCE);
    int plain = (n->flags & EQF_PLAIN) != 0;
    EQNFONT cur = f;
    int32_t sx = 0;
    int visible = 0;
    int i = 0;
    while (i < n->length) {
        if (marked && b[i] >= 253 && i + 2 < n->length) {
            cur = marker_font(f, b[i]);
            // The position was stored by layout_text; it is measured from the start of the node,
            // not from the last marker.
            sx = b[i + 1] | b[i + 2] << 8;
            i += 3;
            continue;
        }
        int j = i;
        while (j < n->length && !(marked && b[j] >= 253 && j + 2 < n->length))
            j++;
        int32_t src = -1;
        // Source nodes stand in the block as they are. A plain node matches the source once its
        // markers are left out, so visible counts only the characters. For the rest src stays -1
        // and the characters are copied into the list.
        if (n->flags & EQF_SOURCE)
            src = n->text + i;
        else if (plain)
            src = n->spos + visible;
        emit_run((int16_t)(x + sx), y, cur, b + i, j - i, src);
        visible += j - i;
        i = j;
    }
}

void emit_diacritic(uint16_t nuc, uint16_t acc, int16_t x, int16_t y) {
    const EQNNODE *n = N(nuc);
    uint8_t code = N(acc)->code;
    int lower = code <= EQK_VEC_LC;
    int kind = lower ? code - EQK_BAR : code - EQK_BAR_UC;
    // Lower-case order: bar dotdot dot dyad hat tilde under vec; capitals lack under.
    static const uint8_t upper_kind[] = {0, 1, 2, 3, 4, 5, 7};
    // Capitals have no code for the line below, so their index goes through the table, where 6
    // becomes 7.
    if (!lower)
        kind = upper_kind[kind];
    const EQNFONT &f = NF(nuc);
    EQNFONT sf = symfont_up(f);
    METRICS fm = metrics(f), sm = metrics(sf);
    // An accent starts at the full ascent over a capital and at three quarters of it over a small
    // letter: 120 for an ascent of 160.
    int32_t raise = lower ? n->ascent * 3 / 4 : n->ascent;
    if (kind == 6)
        raise = 0;
    int16_t iw = n->inner;
    if (kind == 0 || kind == 6) {
        if (kind == 0)
            raise += sm.descent;
        int16_t piece = cw(sm, 95);
        // If the nucleus is narrower than one piece, the count is 0 and only the final piece is
        // drawn, flush right: a width of 60 with a piece of 100 puts it at x - 40.
        int count = piece > 0 ? vmin(iw / piece, 127) : 1;
        int partial = piece > 0 && iw % piece && iw > piece * count;
        emit_repeat(x, (int16_t)(y - raise), sf, 95, count, piece, partial, (int16_t)(x + iw - piece));
        return;
    }
    uint8_t chars[2] = {46, 46};
    int k = 1;
    EQNFONT af = sf;
    if (kind == 1)
        k = 2;
    else if (kind == 3)
        chars[0] = 139;
    else if (kind == 4 || kind == 5) {
        chars[0] = kind == 4 ? '^' : '~';
        af = upright(f);
    } else if (kind == 7)
        chars[0] = 142;
    METRICS am = metrics(af);
    if (kind == 3 || kind == 5 || kind == 7)
        raise -= fm.axis * 3 / 4;
    if (kind == 4)
        raise -= fm.axis;
    int16_t aw = (int16_t)(cw(am, chars[0]) * k);
    // An accent wider than its nucleus starts at x instead of sticking out to the left.
    int16_t span = vmax(iw, aw);
    emit_run((int16_t)(x + (span - aw) / 2), (int16_t)(y - raise), af, chars, k, -1);
}

void emit_box(uint16_t off, int16_t x, int16_t y) {
    EQNNODE *n = N(off);
    const EQNFONT &f = NF(off);
    uint8_t code = n->code;
    METRICS m = metrics(f);
    if (code == 0) {
        emit_text(off, x, y);
    } else if (code >= EQK_SYM_FIRST && code <= EQK_GREEK_LAST) {
        EQNFONT gf;
        uint8_t chars[32];
        int32_t src;
        int k = glyphs(n, f, &gf, chars, &src);
        emit_run(x, y, gf, chars, k, src);
    } else if (code == EQK_OPEN) {
        emit_list(n->child, x, y, 0);
    } else if (code == EQK_SQRT) {
        EQNFONT sf = symfont_up(f);
        sf.size = (uint8_t)n->value;
        METRICS sm = metrics(sf);
        uint8_t sign = 182;
        emit_run(x, y, sf, &sign, 1, -1);
        int16_t piece = cw(sm, 96);
        int cnt = (n->value >> 8) & 0x7F;
        int partial = (n->value >> 8) & 0x80;
        int16_t bx = (int16_t)(x + cw(sm, 182));
        // The final piece is placed to end exactly at the end of the bar, overlapping the piece
        // before it.
        emit_repeat(bx, y, sf, 96, cnt, piece, partial, (int16_t)(bx + n->inner - piece));
        emit_list(n->child, x, y, 0);
    } else if (code == EQK_OVER) {
        emit_list(n->child, x, y, 0);
        uint8_t r[8] = {EQD_RULE};
        // The rule is 8 units thick, so starting 4 above the axis centres it there.
        int16_t ry = (int16_t)(y - m.axis - 4);
        w16(r + 1, x);
        w16(r + 3, ry);
        w16(r + 5, (int16_t)n->value);
        r[7] = f.colour;
        put(r, 8);
        note_extent(x, ry, (int16_t)n->value, 0, 8);
    } else if (code == EQK_SLASH) {
        EQNFONT sf = symfont_up(f);
        uint8_t c = 132;
        uint16_t num = n->child;
        if (num) {
            uint16_t keep = N(num)->next;
            // The numerator is cut off from its list for a moment, so that it is drawn before the
            // slash and the denominator after it.
            N(num)->next = 0;
            emit_list(num, x, y, 0);
            N(num)->next = keep;
        }
        emit_run((int16_t)(x + n->inner), y, sf, &c, 1, -1);
        if (num)
            emit_list(N(num)->next, x, y, 0);
    } else if (code >= EQK_INT && code <= EQK_UNION) {
        EQNFONT of = symfont(f);
        of.size = clamp_size(f.size * 18 / 12);
        uint8_t c = bigop_char[code - EQK_INT];
        emit_run(x, (int16_t)(y + (int16_t)n->value), of, &c, 1, -1);
        emit_list(n->child, x, y, 0);
    } else if (code == EQK_LEFT || code == EQK_RIGHT) {
        uint8_t c = delimiter_char(off);
        uint8_t top = delim_top(c);
        if (!top) {
            if (n->child)
                emit_box(n->child, x, y);
        } else {
            EQNFONT sf = symfont_up(f);
            sf.size = (uint8_t)n->value;
            uint8_t count = (uint8_t)(n->value >> 8);
            METRICS sm = metrics(sf);
            // A built-up delimiter is stretched over the measured height, from which eqn_draw
            // takes the step between pieces; a single glyph keeps its own height.
            int32_t total = count > 1 ? (int32_t)n->ascent + n->descent : sm.ascent + sm.descent;
            int16_t top_y = (int16_t)(y - n->ascent);
            g_eqn.pen_x = (int16_t)0x8000; // the move is always written
            move_to(x, top_y);
            uint8_t r[10] = {EQD_DELIM};
            w16(r + 1, n->width);
            w16(r + 3, (int16_t)vmin<int32_t>(total, 32000));
            r[5] = count;
            r[6] = count > 1 || c == '|' ? top : c;
            r[7] = sf.face;
            r[8] = sf.size;
            r[9] = sf.colour;
            put(r, 10);
            note_extent(x, top_y, n->width, 0, (int16_t)total);
            // eqn_draw does not advance after a delimiter and still stands at its top, so the pen
            // is made invalid to force a move before whatever comes next.
            g_eqn.pen_x = (int16_t)0x8000;
        }
    } else if (code >= EQK_CCOL && code <= EQK_RPILE) {
        // The rows already hold their offsets from layout_pile, so one walk over the whole list
        // draws them, passing over the separators.
        if (n->child)
            emit_list(N(n->child)->child, x, y, 0);
    } else if (code == EQK_MATRIX) {
        for (uint16_t c = n->child ? N(n->child)->child : 0; c; c = N(c)->next)
            if (N(c)->flags & EQF_ROWS)
                emit_box(c, (int16_t)(x + N(c)->x), (int16_t)(y + N(c)->y));
    }
    if (n->flags & EQF_ATTACHED)
        for (uint16_t c = n->child; c; c = N(c)->next) {
            uint8_t ac = N(c)->code;
            if (!is_attachment(ac))
                continue;
            // Diacritics are computed from the nucleus; scripts and limits are lists with a stored
            // offset.
            if (ac < EQK_SUB)
                emit_diacritic(off, c, x, y);
            else
                emit_list(N(c)->child, (int16_t)(x + N(c)->x), (int16_t)(y + N(c)->y), 0);
        }
}

void emit_list(uint16_t first, int16_t ox, int16_t oy, int stop_above) {
    for (uint16_t t = first; t; t = N(t)->next) {
        EQNNODE *n = N(t);
        if (is_above(t)) {
            if (stop_above)
                break;
            continue;
        }
        if (is_attachment(n->code) && (n->flags & EQF_BOX))
            continue;
        if (n->flags & EQF_COMMAND) {
            if (n->code == EQK_MARK) {
                uint8_t r = EQD_MARK;
                // The move comes first because eqn_draw takes the mark from its current position.
                move_to((int16_t)(ox + n->x), (int16_t)(oy + n->y));
                put(&r, 1);
            } else if (n->code == EQK_LINEUP) {
                // A line-up point produces no record: it goes into the list header, and a later
                // one replaces an earlier one.
                g_eqn.lineup = 1;
                g_eqn.lineup_x = (int16_t)(ox + n->x);
            }
            continue;
        }
        emit_box(t, (int16_t)(ox + n->x), (int16_t)(oy + n->y));
    }
}

} // namespace

void eqn_layout(uint16_t head, const EQNFONT *f) {
    g_eqn.script_level = g_eqn.limit_level = 0;
    int16_t a, d;
    EQNNODE *h = eqn_node(head);
    // The head node is only an anchor; the boxes start at its next. The list's ascent and descent
    // are dropped here because eqn_emit measures what is really emitted.
    if (h)
        layout_list(h->next, *f, &a, &d, 0);
}

uint16_t eqn_emit(uint16_t head, const EQNFONT *f, int16_t *width, int16_t *ascent, int16_t *descent,
                  uint8_t *buf, uint16_t limit) {
    (void)f;
    *width = *ascent = *descent = 0;
    // The smallest list is a header and EQD_END; with this much room the header is not cut.
    if (limit < EQD_HEADER + 1)
        return 0;
    g_eqn.out = buf;
    g_eqn.out_limit = limit;
    g_eqn.out_len = 0;
    g_eqn.cut = 0;
    g_eqn.pen_x = g_eqn.pen_y = 0;
    g_eqn.min_y = g_eqn.max_y = g_eqn.max_x = 0;
    g_eqn.lineup = 0;
    g_eqn.lineup_x = 0;
    uint8_t hdr[EQD_HEADER] = {EQD_START};
    put(hdr, EQD_HEADER);
    EQNNODE *h = eqn_node(head);
    if (h)
        emit_list(h->next, 0, 0, 0);
    // The byte held back by put() makes this fit even when the list was cut. The header is
    // completed last, because the line-up point and the width are known only after the walk.
    buf[g_eqn.out_len++] = EQD_END;
    buf[1] = g_eqn.lineup;
    w16(buf + 2, g_eqn.lineup_x);
    w16(buf + 4, g_eqn.max_x);
    *width = g_eqn.max_x;
    *ascent = (int16_t)-g_eqn.min_y;
    *descent = g_eqn.max_y;
    return g_eqn.out_len;
}
