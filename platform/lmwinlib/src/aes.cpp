// The AES engine: object trees (find, offset, draw, edit, change), forms
// (dial, center), graphics handles and the mouse form, window records, the
// shell read and the window library's own functions 130 to 134. The event
// wait is handed to the application services, which run the message loop.
#include <algorithm>
#include <cstring>
#include <string>

#include "app_internal.h"
#include "lmwinlib/lmwinlib.h"
#include "lmwinlib/vdi_ws.h"

namespace {

// A tree holds at most this many objects; a tree without its last-object
// flag within them, or with links outside them, is treated as ending there.
const int kMaxObjects = 4096;
// Bounds the walk of parent_of along the sibling links (16384 steps), so that links running in a
// circle cannot hang it.
const int kMaxWalk = 4 * kMaxObjects;

// The system font's character cell and box sizes.
const int16_t kCharW = 8, kCharH = 16, kBoxW = 10, kBoxH = 19;

// Turns the 32-bit references stored in objects into host pointers. While it is null, strings come
// out empty and text objects have no TEDINFO.
LMW_FARRESOLVE resolver = nullptr;
int16_t dclick_speed = 2;
int16_t mouse_form = 0;
// Counts hides not yet matched by a show; the mouse is visible at 0.
int16_t mouse_hidden = 0;

// Rectangles are x, y, width, height. `curr` is the present one, `prev` the one before the last
// move or resize, `full` the one given at creation.
struct Window {
    bool used;
    int16_t kind;
    int16_t curr[4];
    int16_t prev[4];
    int16_t full[4];
    bool open;
};
// Indexed by window handle. Slot 0 is not handed out, since 0 stands for no window in top_window,
// which leaves seven usable windows.
Window windows[8];
int16_t top_window = 0;

LMW_APP app_state;

// The result bounds each later index check. A null tree counts 0 objects, so valid() then refuses
// any index and the callers do nothing.
int count_objects(const OBJECT *tree) {
    if (!tree)
        return 0;
    for (int i = 0; i < kMaxObjects; i++)
        if (tree[i].ob_flags & OBF_LASTOB)
            return i + 1;
    return kMaxObjects;
}

bool valid(int n, int count) {
    return n >= 0 && n < count;
}

// The last sibling's ob_next leads back to the parent, whose ob_tail names that sibling; this
// match tells a parent from a sibling. With children 1 and 2 under root 0: from 1 the link goes to
// 2, whose tail is not 1, then from 2 to 0, whose tail is 2, so the answer is 0. The root and
// broken links give -1.
int parent_of(const OBJECT *tree, int count, int obj) {
    if (obj <= 0)
        return -1;
    for (int steps = 0; steps < kMaxWalk; steps++) {
        int next = tree[obj].ob_next;
        if (!valid(next, count))
            return -1;
        if (tree[next].ob_tail == obj)
            return next;
        obj = next;
    }
    return -1;
}

// Object positions are relative to the parent, so the screen position is the sum up to the root.
// An invalid index returns false and leaves x and y untouched.
bool offset_of(const OBJECT *tree, int count, int obj, int16_t *x, int16_t *y) {
    if (!valid(obj, count))
        return false;
    int32_t ax = 0, ay = 0;
    int steps = 0;
    for (int o = obj; o >= 0 && steps < kMaxObjects; o = parent_of(tree, count, o), steps++) {
        ax += tree[o].ob_x;
        ay += tree[o].ob_y;
    }
    *x = static_cast<int16_t>(ax);
    *y = static_cast<int16_t>(ay);
    return true;
}

// The right and lower edges are exclusive: a width of 10 at 5 covers 5 to 14.
bool inside(const OBJECT &o, int16_t ox, int16_t oy, int16_t x, int16_t y) {
    return x >= ox && y >= oy && x < ox + o.ob_width && y < oy + o.ob_height;
}

// The deepest object under (x, y) from `start`, looking `depth` levels down;
// of overlapping siblings the later one (drawn on top) wins.
int find_object(const OBJECT *tree, int count, int start, int depth, int16_t x, int16_t y) {
    int16_t ox, oy;
    if (!offset_of(tree, count, start, &ox, &oy) || (tree[start].ob_flags & OBF_HIDETREE) ||
        !inside(tree[start], ox, oy, x, y))
        return -1;
    int found = start;
    int cur = start;
    int16_t cx = ox, cy = oy;
    // Each round goes one level down into the child that was hit, so a child is found only where
    // its ancestors below `start` were hit too. Depth 0 tests `start` alone.
    for (int level = 0; level < depth; level++) {
        int child = tree[cur].ob_head;
        int hit = -1;
        int16_t hx = 0, hy = 0;
        // The sibling chain ends when it comes back to the parent `cur`; the step limit ends
        // chains that never do.
        for (int steps = 0; valid(child, count) && child != cur && steps < kMaxObjects; steps++) {
            const OBJECT &c = tree[child];
            int16_t kx = static_cast<int16_t>(cx + c.ob_x), ky = static_cast<int16_t>(cy + c.ob_y);
            if (!(c.ob_flags & OBF_HIDETREE) && inside(c, kx, ky, x, y)) {
                // The loop goes on after a hit, so a later sibling under the same point replaces
                // this one.
                hit = child;
                hx = kx;
                hy = ky;
            }
            child = c.ob_next;
        }
        if (hit < 0)
            break;
        found = cur = hit;
        cx = hx;
        cy = hy;
    }
    return found;
}

// ---- Drawing on the screen through the VDI ----

struct Pen {
    int16_t contrl[VDI_CONTRL_WORDS] = {};
    int16_t intin[VDI_INTIN_WORDS] = {};
    int16_t ptsin[VDI_PTSIN_WORDS] = {};
    int16_t intout[VDI_INTOUT_WORDS] = {};
    int16_t ptsout[VDI_PTSOUT_WORDS] = {};
    // Points into this object's own arrays. A copy of a Pen would still point at the arrays of the
    // first, so a Pen is passed by reference.
    VDIPB pb = {contrl, intin, ptsin, intout, ptsout, {nullptr, nullptr}};
    int16_t handle = 0;

    // `npts` counts coordinate pairs, so two points take four words of ptsin; `nint` counts words
    // of intin. The arrays are shared by all calls and must be filled just before each one.
    void call(int16_t op, int16_t npts, int16_t nint, int16_t sub = 0) {
        contrl[0] = op;
        contrl[1] = npts;
        contrl[3] = nint;
        contrl[5] = sub;
        contrl[6] = handle;
        lmw_vdi(&pb);
    }
    void set(int16_t op, int16_t v) {
        intin[0] = v;
        call(op, 0, 1);
    }
    // Both corners belong to the bar, so x1 = x2 gives a column one pixel wide; reversed corners
    // draw nothing. Mode, interior, style and colour are set anew each time, so a bar does not
    // depend on what was drawn before it.
    void rect(int x1, int y1, int x2, int y2, int16_t color, int16_t interior, int16_t style, int16_t mode) {
        if (x2 < x1 || y2 < y1)
            return;
        set(32, mode);
        set(23, interior);
        set(24, style);
        set(25, color);
        ptsin[0] = static_cast<int16_t>(x1);
        ptsin[1] = static_cast<int16_t>(y1);
        ptsin[2] = static_cast<int16_t>(x2);
        ptsin[3] = static_cast<int16_t>(y2);
        call(114, 2, 0);
    }
    void frame(int x1, int y1, int x2, int y2, int thickness, int16_t color) {
        // A positive thickness lies inside the rectangle, a negative one outside.
        int t = thickness < 0 ? -thickness : thickness;
        // One ring of four bars per pixel of thickness. For x from 10 to 19, thickness 2 draws
        // rings at 10..19 and 11..18, while -1 draws one at 9..20. Thickness 0 draws none.
        for (int i = 0; i < t; i++) {
            int d = thickness > 0 ? i : -(i + 1);
            int a = x1 + d, b = y1 + d, c = x2 - d, e = y2 - d;
            rect(a, b, c, b, color, 1, 1, 1);
            rect(a, e, c, e, color, 1, 1, 1);
            rect(a, b, a, e, color, 1, 1, 1);
            rect(c, b, c, e, color, 1, 1, 1);
        }
    }
    void text(int x, int y, const char *s, int16_t color, int16_t mode) {
        set(32, mode);
        set(22, color);
        intin[0] = 0;
        intin[1] = 5; // top of the cell
        call(39, 0, 2);
        ptsin[0] = 0;
        ptsin[1] = kCharH - 4;
        call(12, 1, 0);
        // The characters go into intin last, because the attribute calls above use its first
        // words. Going through uint8_t keeps codes from 0x80 up positive; text beyond the size of
        // intin is cut off.
        int n = 0;
        for (; s && s[n] && n < VDI_INTIN_WORDS; n++)
            intin[n] = static_cast<int16_t>(static_cast<uint8_t>(s[n]));
        ptsin[0] = static_cast<int16_t>(x);
        ptsin[1] = static_cast<int16_t>(y);
        call(8, 1, static_cast<int16_t>(n));
    }
    void clip(const int16_t *xywh) {
        // Takes x, y, width, height and passes inclusive corners: x 10 with width 20 becomes 10 to
        // 29. Null turns clipping off.
        intin[0] = xywh ? 1 : 0;
        if (xywh) {
            ptsin[0] = xywh[0];
            ptsin[1] = xywh[1];
            ptsin[2] = static_cast<int16_t>(xywh[0] + xywh[2] - 1);
            ptsin[3] = static_cast<int16_t>(xywh[1] + xywh[3] - 1);
        }
        call(129, 2, 1);
    }
};

// The limit stops the read when the text has no closing zero. A reference that does not resolve
// gives an empty string, which draw_one leaves undrawn.
std::string far_string(uint32_t ref, size_t limit) {
    const char *s = resolver ? static_cast<const char *>(resolver(ref)) : nullptr;
    if (!s)
        return std::string();
    return std::string(s, strnlen(s, limit));
}

TEDINFO *tedinfo_of(const OBJECT &o) {
    return resolver ? static_cast<TEDINFO *>(resolver(o.ob_spec)) : nullptr;
}

// Colour word: border colour in bits 12-15, text colour 8-11, opaque text
// bit 7, fill pattern 4-6 (0 hollow to 7 solid), fill colour 0-3.
void fill_by_colour_word(Pen &pen, int x1, int y1, int x2, int y2, uint16_t cw) {
    // Example: 0x11F3 has pattern 7 and colour 3, a solid bar in colour 3. With 0x1103 the pattern
    // is 0, so the bar is filled in colour 0 and the 3 is not used. Patterns 1 to 6 become the
    // fill style of interior 2.
    int pattern = (cw >> 4) & 7;
    int16_t color = static_cast<int16_t>(cw & 15);
    if (pattern == 0)
        pen.rect(x1, y1, x2, y2, 0, 1, 1, 1);
    else if (pattern == 7)
        pen.rect(x1, y1, x2, y2, color, 1, 1, 1);
    else
        pen.rect(x1, y1, x2, y2, color, 2, static_cast<int16_t>(pattern), 1);
}

// Draws the body by type, then the label, then the state marks on top. x and y are screen
// coordinates, x2 and y2 the last pixels inside. A type without a case has no body or label but
// still gets its state marks.
void draw_one(Pen &pen, const OBJECT *tree, int obj, int16_t x, int16_t y) {
    const OBJECT &o = tree[obj];
    int x2 = x + o.ob_width - 1, y2 = y + o.ob_height - 1;
    uint8_t type = static_cast<uint8_t>(o.ob_type & 0xFF);
    int16_t text_color = 1;
    std::string label;
    int just = 2; // centred
    switch (type) {
    case G_BOX:
    case G_IBOX:
    case G_BOXCHAR: {
        // For boxes ob_spec is the data itself, not a reference: character in bits 24-31, signed
        // border thickness in 16-23, colour word below. 0x41FF1100 is an 'A' with a border one
        // pixel outside, border and text in colour 1, hollow.
        uint16_t cw = static_cast<uint16_t>(o.ob_spec & 0xFFFF);
        int thick = static_cast<int8_t>((o.ob_spec >> 16) & 0xFF);
        if (type != G_IBOX)
            fill_by_colour_word(pen, x, y, x2, y2, cw);
        if (thick)
            pen.frame(x, y, x2, y2, thick, static_cast<int16_t>((cw >> 12) & 15));
        text_color = static_cast<int16_t>((cw >> 8) & 15);
        if (type == G_BOXCHAR) {
            char c = static_cast<char>((o.ob_spec >> 24) & 0xFF);
            label.assign(1, c);
        }
        break;
    }
    case G_BUTTON: {
        // Exit and default each add a pixel: a plain button has a border of 1, a default exit
        // button one of 3. It is passed on negative and so lies outside the rectangle.
        int thick = 1 + ((o.ob_flags & OBF_EXIT) ? 1 : 0) + ((o.ob_flags & OBF_DEFAULT) ? 1 : 0);
        pen.rect(x, y, x2, y2, 0, 1, 1, 1);
        pen.frame(x, y, x2, y2, -thick, 1);
        label = far_string(o.ob_spec, 255);
        break;
    }
    case G_STRING:
    case G_TITLE:
        label = far_string(o.ob_spec, 255);
        just = 0;
        break;
    case G_TEXT:
    case G_BOXTEXT:
    case G_FTEXT:
    case G_FBOXTEXT: {
        // Without its TEDINFO the object gets neither body nor label, yet its state marks are
        // still drawn below.
        TEDINFO *t = tedinfo_of(o);
        if (!t)
            break;
        uint16_t cw = static_cast<uint16_t>(t->te_color);
        if (type == G_BOXTEXT || type == G_FBOXTEXT) {
            fill_by_colour_word(pen, x, y, x2, y2, cw);
            if (t->te_thickness)
                pen.frame(x, y, x2, y2, t->te_thickness, static_cast<int16_t>((cw >> 12) & 15));
        }
        text_color = static_cast<int16_t>((cw >> 8) & 15);
        // A length of zero or less is taken as not given, and 256 characters become the limit.
        int len = t->te_txtlen > 0 ? std::min<int>(t->te_txtlen, 256) : 256;
        std::string text = far_string(t->te_ptext, static_cast<size_t>(len));
        if (type == G_FTEXT || type == G_FBOXTEXT) {
            std::string tmpl = far_string(t->te_ptmplt, 256);
            // Each underscore of the template takes the next character of the text, and those left
            // over stay underscores: "12" in "__/__" shows as "12/__".
            size_t k = 0;
            for (char &c : tmpl)
                if (c == '_')
                    c = k < text.size() ? text[k++] : '_';
            label = tmpl;
        } else {
            label = text;
        }
        just = t->te_just == 0 ? 0 : (t->te_just == 1 ? 1 : 2);
        break;
    }
    case G_IMAGE: {
        // BITBLK: data (far), bytes per line, lines, x, y, colour.
        const uint8_t *bb = resolver ? static_cast<const uint8_t *>(resolver(o.ob_spec)) : nullptr;
        if (!bb)
            break;
        // The fields are copied from their byte offsets, which does not require the block to be
        // aligned. The data address is itself a reference and has to be resolved in turn.
        uint32_t data_ref;
        int16_t wb, hl, bx, by, color;
        memcpy(&data_ref, bb, 4);
        memcpy(&wb, bb + 4, 2);
        memcpy(&hl, bb + 6, 2);
        memcpy(&bx, bb + 8, 2);
        memcpy(&by, bb + 10, 2);
        memcpy(&color, bb + 12, 2);
        const uint8_t *bits = resolver ? static_cast<const uint8_t *>(resolver(data_ref)) : nullptr;
        // An image wider than 256 bytes (2048 pixels) or taller than 1024 lines is left out
        // altogether, not cut.
        if (!bits || wb <= 0 || hl <= 0 || wb > 256 || hl > 1024)
            break;
        // Set bits become bars of one pixel and clear bits leave the background alone. The highest
        // bit is the leftmost: with 2 bytes per line, row 1, column 9 is byte 3, mask 0x40.
        for (int row = 0; row < hl; row++)
            for (int col = 0; col < wb * 8; col++)
                if (bits[row * wb + col / 8] & (0x80 >> (col % 8)))
                    pen.rect(x + bx + col, y + by + row, x + bx + col, y + by + row, color, 1, 1, 2);
        break;
    }
    default:
        break;
    }
    if (!label.empty()) {
        if (o.ob_state & OBS_DISABLED)
            text_color = 8;
        // Width is reckoned from the fixed cell of 8 pixels. Five characters take 40, so in an
        // object 100 wide at x 20 they start at 20 when left-aligned, 80 when right-aligned and 50
        // when centred.
        int w = static_cast<int>(label.size()) * kCharW;
        int tx = just == 0 ? x : (just == 1 ? x2 + 1 - w : x + (o.ob_width - w) / 2);
        int ty = y + (o.ob_height - kCharH) / 2;
        pen.text(tx, ty, label.c_str(), text_color, 2);
    }
    if (o.ob_state & OBS_CROSSED) {
        pen.set(32, 1);
        pen.set(17, 0);
        pen.ptsin[0] = x;
        pen.ptsin[1] = y;
        pen.ptsin[2] = static_cast<int16_t>(x2);
        pen.ptsin[3] = static_cast<int16_t>(y2);
        pen.call(6, 2, 0);
        // Swapping the two x values while the y values stay turns the first diagonal into the
        // other one.
        pen.ptsin[0] = static_cast<int16_t>(x2);
        pen.ptsin[2] = x;
        pen.call(6, 2, 0);
    }
    if (o.ob_state & OBS_CHECKED)
        pen.text(x + 2, y + (o.ob_height - kCharH) / 2, "\xFB", 1, 2);
    if (o.ob_state & OBS_OUTLINED)
        pen.frame(x, y, x2, y2, -3, 1);
    if (o.ob_state & OBS_SHADOWED) {
        pen.rect(x + 2, y2 + 1, x2 + 2, y2 + 2, 1, 1, 1, 1);
        pen.rect(x2 + 1, y + 2, x2 + 2, y2 + 2, 1, 1, 1, 1);
    }
    // Drawn last, in mode 3 (exclusive or), so that it inverts what is already inside the
    // rectangle; an outline or shadow outside it keeps its look.
    if (o.ob_state & OBS_SELECTED)
        pen.rect(x, y, x2, y2, 1, 1, 1, 3);
}

void draw_tree(const OBJECT *tree, int count, int start, int depth, const int16_t *clip) {
    if (!valid(start, count))
        return;
    Pen pen;
    pen.handle = lmw_screen_handle();
    pen.clip(clip);
    // Draw the start object, then its descendants level by level in tree
    // order (each subtree in turn).
    struct Item {
        int obj, level;
        int16_t x, y;
    };
    Item stack[64];
    int sp = 0;
    int16_t sx, sy;
    // The walk starts from the absolute position of `start`, so a subtree drawn alone lands where
    // it does in the full tree. The index was checked above, so both values are set.
    offset_of(tree, count, start, &sx, &sy);
    stack[sp++] = {start, 0, sx, sy};
    int drawn = 0;
    while (sp > 0 && drawn < kMaxObjects) {
        Item it = stack[--sp];
        const OBJECT &o = tree[it.obj];
        // Nothing is pushed for a hidden object, so its whole subtree disappears with it.
        if (o.ob_flags & OBF_HIDETREE)
            continue;
        draw_one(pen, tree, it.obj, it.x, it.y);
        drawn++;
        // Depth 0 draws the start object without its children, which the edit and change functions
        // use to refresh a single object.
        if (it.level >= depth)
            continue;
        // Children are pushed in reverse so that the first is drawn first.
        int kids[64];
        int nk = 0;
        int child = o.ob_head;
        for (int steps = 0; valid(child, count) && child != it.obj && nk < 64 && steps < kMaxObjects;
             steps++) {
            kids[nk++] = child;
            child = tree[child].ob_next;
        }
        // The stack gives back the last item pushed, so a child and its descendants are drawn
        // before its next sibling, which therefore lies on top.
        for (int k = nk - 1; k >= 0 && sp < 64; k--) {
            const OBJECT &c = tree[kids[k]];
            stack[sp++] = {kids[k], it.level + 1, static_cast<int16_t>(it.x + c.ob_x),
                           static_cast<int16_t>(it.y + c.ob_y)};
        }
    }
    // Clipping is turned off again so that later drawing on the screen workstation is not cut to
    // this rectangle.
    pen.clip(nullptr);
}

// ---- Editable texts ----

bool valid_char(char v, uint8_t *c) {
    // Answers whether the mask character `v` admits *c. The masks 'A' and 'N' also change *c to
    // upper case, so the caller must store the changed value.
    uint8_t ch = *c;
    bool digit = ch >= '0' && ch <= '9';
    // Codes from 0x80 up count as letters, but the upper-casing below touches a to z alone.
    bool letter = (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || ch >= 0x80;
    switch (v) {
    case '9':
        return digit;
    case 'A':
        if (ch >= 'a' && ch <= 'z')
            *c = static_cast<uint8_t>(ch - 32);
        return letter || ch == ' ';
    case 'a':
        return letter || ch == ' ';
    case 'N':
        if (ch >= 'a' && ch <= 'z')
            *c = static_cast<uint8_t>(ch - 32);
        return letter || digit || ch == ' ';
    case 'n':
        return letter || digit || ch == ' ';
    case 'F':
        // strchr would also match a zero byte, but edit_text passes only characters from 32 up.
        return letter || digit || strchr("_-.!#$%&'()@^{}~*?", ch) != nullptr;
    case 'P':
    case 'p':
        return letter || digit || strchr("_-.!#$%&'()@^{}~*?:\\", ch) != nullptr;
    default:
        return ch >= 32;
    }
}

// Returns the new cursor index. Kind 1 puts it at the end of the text, kind 2 applies a key, and
// other kinds just bring it within the text. If the object or its text cannot be reached, the
// index comes back unchanged.
int16_t edit_text(OBJECT *tree, int count, int obj, int16_t key, int16_t index, int16_t kind) {
    if (!valid(obj, count))
        return index;
    TEDINFO *t = tedinfo_of(tree[obj]);
    // A non-null `t` means that the resolver is set, so it can be called here without a test.
    char *text = t ? static_cast<char *>(resolver(t->te_ptext)) : nullptr;
    if (!text || t->te_txtlen <= 0)
        return index;
    // te_txtlen includes the closing zero: a length of 11 leaves room for 10 characters.
    int cap = std::min<int>(t->te_txtlen, 1024) - 1; // characters, without the zero
    int len = static_cast<int>(strnlen(text, static_cast<size_t>(cap)));
    // Closes a text that filled its buffer without a zero; `len` is at most `cap`, so the write
    // stays within te_txtlen. The moves below rely on this zero.
    text[len] = 0;
    int idx = std::clamp<int>(index, 0, len);
    if (kind == 1) // start editing: the cursor goes to the end
        return static_cast<int16_t>(len);
    if (kind != 2)
        return static_cast<int16_t>(idx);
    // The low byte of a key is its character, the high byte its scan code. The arrows, Home and
    // End come with character 0 and are told apart by scan code.
    uint8_t ch = static_cast<uint8_t>(key & 0xFF);
    uint8_t scan = static_cast<uint8_t>((key >> 8) & 0xFF);
    if (ch == 0x08) { // backspace
        if (idx > 0) {
            // The count takes the closing zero along: in "ABC" with the cursor at 2, "C" and the
            // zero move over "B", giving "AC" with the cursor at 1.
            memmove(text + idx - 1, text + idx, static_cast<size_t>(len - idx + 1));
            idx--;
        }
    } else if (ch == 0x7F || scan == 0x53) { // delete
        if (idx < len)
            memmove(text + idx, text + idx + 1, static_cast<size_t>(len - idx));
    } else if (ch == 0x1B) { // escape empties the field
        text[0] = 0;
        idx = 0;
    } else if (ch == 0 && scan == 0x4B) {
        idx = std::max(0, idx - 1);
    } else if (ch == 0 && scan == 0x4D) {
        idx = std::min(len, idx + 1);
    } else if (ch == 0 && scan == 0x47) {
        idx = 0;
    } else if (ch == 0 && scan == 0x4F) {
        idx = len;
    } else if (ch >= 32 && len < cap) {
        std::string vs = far_string(t->te_pvalid, 256);
        // The cursor position picks the mask character, and the last one serves all positions
        // after it: with "99A", position 5 is checked against 'A'. An empty mask acts as 'X',
        // which admits any character from 32 up.
        char v = vs.empty() ? 'X' : vs[std::min<size_t>(static_cast<size_t>(idx), vs.size() - 1)];
        if (valid_char(v, &ch)) {
            // The tail moves up with its zero; `len` below `cap` guarantees the spare byte this
            // needs.
            memmove(text + idx + 1, text + idx, static_cast<size_t>(len - idx + 1));
            text[idx] = static_cast<char>(ch);
            idx++;
        }
    }
    return static_cast<int16_t>(idx);
}

// Fills int_out[1] to int_out[4]; word 0 is kept for the function's own result.
void rect_out(AESPB *pb, const int16_t r[4]) {
    for (int i = 0; i < 4; i++)
        pb->int_out[1 + i] = r[i];
}

void screen_rect(int16_t r[4]) {
    r[0] = 0;
    r[1] = 0;
    r[2] = lmw_screen_width();
    r[3] = lmw_screen_height();
}

// `size` is the whole buffer with the closing zero and must be at least 1, as size - 1 would
// otherwise wrap around.
void copy_bounded(char *out, const char *in, size_t size) {
    size_t n = strnlen(in, size - 1);
    memcpy(out, in, n);
    out[n] = 0;
}

} // namespace

// Gives the one shared state by reference, so what the application services set in it is seen by
// the functions here.
LMW_APP &lmw_app() {
    return app_state;
}

extern "C" {

void lmw_aes_set_resolver(LMW_FARRESOLVE resolve) {
    resolver = resolve;
}

void lmw_mouse_form(HWND window, int16_t form, const void *user_form) {
    (void)window;
    (void)user_form;
    // 256 and 257 hide and show and leave the form as it was. Hides nest: two need two shows,
    // while a show too many stays at 0.
    if (form == 256)
        mouse_hidden++;
    else if (form == 257)
        mouse_hidden = mouse_hidden > 0 ? static_cast<int16_t>(mouse_hidden - 1) : 0;
    else
        mouse_form = form;
}

int16_t lmw_mouse_form_current(void) {
    return mouse_form;
}
int16_t lmw_mouse_shown(void) {
    return mouse_hidden == 0;
}

HWND lmw_main_window(int16_t unused) {
    (void)unused;
    return app_state.main_window;
}

void lmw_aes(LMW_TAKEMSG take_msg, AESPB *pb) {
    (void)take_msg;
    // These arrays are required; addr_in and global are optional and tested where they are used.
    if (!pb || !pb->control || !pb->int_in || !pb->int_out)
        return;
    int16_t *in = pb->int_in;
    int16_t *out = pb->int_out;
    // Only the object and form functions take a tree in addr_in[0].
    int16_t op = pb->control[0];
    // For other functions addr_in[0] may point to something else, such as the path buffer of
    // shel_read, and count_objects must not read that as objects.
    bool takes_tree = (op >= 40 && op <= 47) || op == 50 || op == 54;
    OBJECT *tree = takes_tree && pb->addr_in ? static_cast<OBJECT *>(pb->addr_in[0]) : nullptr;
    int count = count_objects(tree);
    // The result starts at 0, so a branch left early and an unknown function number both answer 0.
    out[0] = 0;
    switch (pb->control[0]) {
    case 10: // appl_init: the application id; the screen is there from now on
        lmw_screen_handle();
        if (pb->global) {
            pb->global[0] = 0x0120; // version
            pb->global[1] = 1;      // one application at a time
            pb->global[2] = 0;      // its id
        }
        out[0] = 0;
        break;
    case 19: // appl_exit
        out[0] = 1;
        break;
    case 16: // appl_bvset: the drive vectors are taken note of
        out[0] = 1;
        break;
    case 25: // evnt_multi: the message loop runs until the program ends
        // The event results are cleared first, so they read as zero if no wait function is set.
        for (int i = 1; i < 7; i++)
            out[i] = 0;
        if (app_state.event_wait)
            app_state.event_wait(pb);
        break;
    case 26: // evnt_dclick: speed 0..4
        // A zero in[1] just asks for the speed; the answer is the value in force after clamping.
        if (in[1])
            dclick_speed = std::clamp<int16_t>(in[0], 0, 4);
        out[0] = dclick_speed;
        break;
    case 42: { // objc_draw
        int16_t clip[4] = {in[2], in[3], in[4], in[5]};
        draw_tree(tree, count, in[0], in[1], clip);
        out[0] = 1;
        break;
    }
    case 43: // objc_find
        // A miss is -1 because 0 is the root object.
        out[0] = tree ? static_cast<int16_t>(find_object(tree, count, in[0], in[1], in[2], in[3])) : -1;
        break;
    case 44: { // objc_offset
        int16_t x = 0, y = 0;
        out[0] = tree && offset_of(tree, count, in[0], &x, &y) ? 1 : 0;
        out[1] = x;
        out[2] = y;
        break;
    }
    case 46: // objc_edit
        out[1] = tree ? edit_text(tree, count, in[0], in[1], in[2], in[3]) : in[2];
        out[0] = 1;
        // A key may have changed the text, so the field is drawn again. The call brings no clip of
        // its own, hence the whole screen.
        if (tree && in[3] == 2) {
            int16_t screen[4];
            screen_rect(screen);
            draw_tree(tree, count, in[0], 0, screen);
        }
        break;
    case 47: { // objc_change: the new state, redrawn within the clip when asked
        if (!tree || !valid(in[0], count))
            break;
        // The state word is replaced as a whole, so the caller has to pass the bits it wants to
        // keep as well.
        tree[in[0]].ob_state = static_cast<uint16_t>(in[6]);
        if (in[7]) {
            int16_t clip[4] = {in[2], in[3], in[4], in[5]};
            draw_tree(tree, count, in[0], 0, clip);
        }
        out[0] = 1;
        break;
    }
    case 51: // form_dial: finishing asks for a redraw of the large rectangle
        // Stage 3 is the finish, with the large rectangle in in[5] to in[8]; the other stages need
        // no work here and are simply answered.
        if (in[0] == 3 && app_state.invalidate)
            app_state.invalidate(in[5], in[6], in[7], in[8]);
        out[0] = 1;
        break;
    case 54: { // form_center
        if (!tree)
            break;
        int16_t w = tree[0].ob_width, h = tree[0].ob_height;
        int16_t x = static_cast<int16_t>((lmw_screen_width() - w) / 2);
        int16_t y = static_cast<int16_t>((lmw_screen_height() - h) / 2);
        // Moving the root moves the whole form, since the children are placed relative to it. On a
        // screen 1024 wide, a form of 200 gets x 412.
        tree[0].ob_x = x;
        tree[0].ob_y = y;
        int16_t r[4] = {x, y, w, h};
        // draw_one puts the outline 3 pixels outside the object, so the rectangle reported grows
        // by 3 on every side, or 6 in width and height.
        if (tree[0].ob_state & OBS_OUTLINED) {
            r[0] = static_cast<int16_t>(r[0] - 3);
            r[1] = static_cast<int16_t>(r[1] - 3);
            r[2] = static_cast<int16_t>(r[2] + 6);
            r[3] = static_cast<int16_t>(r[3] + 6);
        }
        rect_out(pb, r);
        out[0] = 1;
        break;
    }
    case 77: // graf_handle
        out[0] = lmw_screen_handle();
        out[1] = kCharW;
        out[2] = kCharH;
        out[3] = kBoxW;
        out[4] = kBoxH;
        break;
    case 78: // graf_mouse
        lmw_mouse_form(app_state.main_window, in[0], pb->addr_in ? pb->addr_in[0] : nullptr);
        out[0] = 1;
        break;
    case 79: // graf_mkstate
        out[0] = 1;
        out[1] = app_state.mouse_x;
        out[2] = app_state.mouse_y;
        out[3] = app_state.buttons;
        out[4] = app_state.key_state;
        break;
    case 100: { // wind_create
        for (int16_t h = 1; h < 8; h++)
            if (!windows[h].used) {
                // The reset wipes the rectangles and open flag of an earlier window that used this
                // slot.
                windows[h] = Window{};
                windows[h].used = true;
                windows[h].kind = in[0];
                for (int i = 0; i < 4; i++)
                    windows[h].full[i] = in[1 + i];
                out[0] = h;
                break;
            }
        // The loop found no free slot, as a handle given out is at least 1.
        if (out[0] == 0)
            out[0] = -1;
        break;
    }
    case 101: // wind_open
        if (in[0] > 0 && in[0] < 8 && windows[in[0]].used) {
            // `prev` starts equal to `curr`, so asking for the previous rectangle before any
            // change gives the opening one.
            for (int i = 0; i < 4; i++)
                windows[in[0]].curr[i] = windows[in[0]].prev[i] = in[1 + i];
            windows[in[0]].open = true;
            top_window = in[0];
            out[0] = 1;
        }
        break;
    case 102: // wind_close
    case 103: // wind_delete
        if (in[0] > 0 && in[0] < 8 && windows[in[0]].used) {
            windows[in[0]].open = false;
            // Closing keeps the slot, so the window can be opened again; deleting frees the handle
            // for the next wind_create.
            if (pb->control[0] == 103)
                windows[in[0]].used = false;
            if (top_window == in[0])
                top_window = 0;
            out[0] = 1;
        }
        break;
    case 104: { // wind_get
        int16_t h = in[0], field = in[1];
        int16_t r[4];
        // The screen is the answer for handle 0 and for handles not in use; a window's own
        // rectangle replaces it below.
        screen_rect(r);
        if (h > 0 && h < 8 && windows[h].used) {
            const int16_t *src =
                field == 6 ? windows[h].prev : (field == 7 ? windows[h].full : windows[h].curr);
            std::copy(src, src + 4, r);
        }
        // Field 10 asks for the top window, whatever handle was passed, so it overrides the
        // rectangle chosen above.
        if (field == 10) {
            r[0] = top_window;
            r[1] = r[2] = r[3] = 0;
        }
        rect_out(pb, r);
        out[0] = 1;
        break;
    }
    case 105: { // wind_set
        int16_t h = in[0], field = in[1];
        if (h > 0 && h < 8 && windows[h].used && field == 5) {
            // The old rectangle has to be saved before `curr` is overwritten, or field 6 of
            // wind_get would return the new one.
            std::copy(windows[h].curr, windows[h].curr + 4, windows[h].prev);
            for (int i = 0; i < 4; i++)
                windows[h].curr[i] = in[2 + i];
        }
        if (field == 10 && h > 0 && h < 8 && windows[h].used)
            top_window = h;
        out[0] = 1;
        break;
    }
    case 106: // wind_find
        out[0] = 0;
        break;
    case 107: // wind_update
        out[0] = 1;
        break;
    case 108: // wind_calc: windows are drawn by the window system, borders need no room
        // Outer and inner rectangles are the same here, so either direction of the calculation
        // returns its input.
        for (int i = 0; i < 4; i++)
            out[1 + i] = in[2 + i];
        out[0] = 1;
        break;
    case 120: { // shel_read: the program's path and the command tail (a length byte, then the text)
        char *command = pb->addr_in ? static_cast<char *>(pb->addr_in[0]) : nullptr;
        char *tail = pb->addr_in ? static_cast<char *>(pb->addr_in[1]) : nullptr;
        if (command)
            copy_bounded(command, "C:\\LMWIN.EXE", 128);
        if (tail) {
            const char *line = app_state.command_line ? app_state.command_line : "";
            // At most 125 characters are copied; with the length byte and the closing zero the
            // tail takes up to 127 bytes of the caller's buffer.
            size_t n = strnlen(line, 125);
            tail[0] = static_cast<char>(n);
            memcpy(tail + 1, line, n);
            tail[1 + n] = 0;
        }
        out[0] = 1;
        break;
    }
    case 130: // the program's text-editing options: taken note of
        out[0] = 1;
        break;
    case 131: { // the main window's work area
        int16_t r[4];
        screen_rect(r);
        rect_out(pb, r);
        out[0] = 1;
        break;
    }
    case 132:
        out[0] = 0;
        break;
    case 133: { // the desktop: origin and size of the screen
        int16_t r[4];
        screen_rect(r);
        rect_out(pb, r);
        out[0] = 1;
        break;
    }
    case 134: // a mouse position (x low, y high) in the work area's coordinates
        // The work area reported by function 131 starts at 0, 0 of the screen, so the position
        // needs no shift.
        out[1] = in[0];
        out[2] = in[1];
        out[0] = 1;
        break;
    default:
        break;
    }
}

} // extern "C"
