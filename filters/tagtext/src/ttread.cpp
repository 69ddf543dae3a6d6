// The tagged-text reader: input bytes (or UTF-8 characters) into one
// paragraph of the program's text stream per node.
#include <algorithm>
#include <cstring>

#include "lmwinlib/charset.h"
#include "tagtext/tagtext.h"

extern "C" {

namespace {

enum : uint8_t {
    C_TAB = 9,
    C_LF = 10,
    C_CR = 13,
    C_EOF_MARK = 0x1A,
    S_LINE_BREAK = 0x0D,
    S_DHYPHEN = 0x16,
    S_FIXED = 0x15,
    S_ATTR = 0x18,
    S_PARA_END = 0x19,
    S_ITEM = 0x1A,
    S_ITEM_CLOSE = 0x1B,
    Q_OPEN = 0xA9,
    Q_CLOSE = 0xAA,
    DASH = 0xC5
};

const int END = -1; // the end of the input

// Items by their letter after "<$": type, paragraph flags, zero bytes
// reserved at the close (-1: 50 or the item's length when more).
struct ITEMDEF {
    char letter;
    uint8_t type;
    uint8_t flags;
    int16_t zeros;
};
const ITEMDEF ITEMS[] = {{'V', 10, 0, 0}, {'M', 9, 0, 0},    {'R', 7, 0, -1}, {'E', 6, 0, 0}, {'F', 2, 2, 22},
                         {'&', 4, 4, 0},  {'!', 5, 0, 0},    {'S', 1, 0, 0},  {'A', 3, 0, 0}, {'I', 0, 0, 0},
                         {'B', 8, 0, 1},  {'O', 11, 0, 150}, {'D', 12, 0, 0}};
const int EQUATION_TYPE = 6;
const int EQUATION_ZEROS = 21;

const TTATTR DEFAULT_ATTR = {-1, -1, -1, -1, 0, 0, 0};

// The room a paragraph's text may take before it is cut; the closing of
// its open items and its 25 may go on to the node's end.
const uint16_t CUT = FLT_NODE_CUT;
const uint16_t NODE = FLT_NODE_BYTES;

// ---- Input ----

int raw_byte(TTREADER *r) {
    if (r->npushed)
        return r->pushed[--r->npushed];
    if (r->pos >= r->len) {
        if (r->at_end)
            return END;
        r->len = r->src.read ? r->src.read(r->src.ctx, TT_BUFFER_BYTES, r->buf) : 0;
        if (r->len > TT_BUFFER_BYTES)
            r->len = TT_BUFFER_BYTES;
        r->pos = 0;
        if (r->len == 0) {
            r->at_end = 1;
            return END;
        }
    }
    return r->buf[r->pos++];
}

// Gives a byte back (two at most: a sign and what followed it).
void unget(TTREADER *r, int c) {
    if (c != END && r->npushed < 2)
        r->pushed[r->npushed++] = static_cast<int16_t>(c);
}

// The next character as a code of the program's set (END at the end). In
// UTF-8 a sequence becomes its character's code ("?" when the set lacks
// it); the source was checked to be sound UTF-8 before.
int next_char(TTREADER *r) {
    int c = raw_byte(r);
    if (c == END || c < 0x80 || !r->utf8) {
        r->started = 1;
        return c;
    }
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : 1;
    uint32_t u = static_cast<uint32_t>(c) & (extra == 3 ? 0x07 : extra == 2 ? 0x0F : 0x1F);
    for (int i = 0; i < extra; i++) {
        int d = raw_byte(r);
        if (d == END || (d & 0xC0) != 0x80) {
            unget(r, d);
            return '?';
        }
        u = u << 6 | (static_cast<uint32_t>(d) & 0x3F);
    }
    bool first = !r->started;
    r->started = 1;
    if (u == 0xFEFF && first)
        return next_char(r); // a byte-order mark is no text
    int p = tt_prog_of_unicode(u);
    return p < 0 ? '?' : p;
}

bool is_special(int c) {
    return c < 32 || c == '<' || c == '>' || c == '@';
}

bool is_digit(int c) {
    return c >= '0' && c <= '9';
}

// ---- Output into the node ----

uint8_t last_byte(const TTREADER *r) {
    return r->n ? r->node[r->n - 1] : 0;
}

// The bytes that closing every open item takes when the node holds
// n_at bytes: each item's reserved zeros and its 27.
uint32_t closing_bytes(const TTREADER *r, uint32_t n_at) {
    auto one = [n_at](int16_t type, uint16_t start, uint16_t zeros) -> uint32_t {
        if (type < 0)
            return 0;
        if (zeros == 0xFFFF) {
            uint32_t length = n_at > start + 3u ? n_at - (start + 3u) : 0;
            zeros = static_cast<uint16_t>(length > 50 ? (length > 0xFFFE ? 0xFFFE : length) : 50);
        }
        return zeros + 1u;
    };
    uint32_t need = one(r->item_type, r->item_start, r->zeros);
    for (int i = r->depth - 1; i >= 0; i--)
        need += one(r->stack[i].item_type, r->stack[i].item_start, r->stack[i].zeros);
    return need;
}

// Whether k more bytes fit: the text stays below the cut, and the node
// keeps room to close its open items and end the paragraph.
bool fits(const TTREADER *r, uint32_t k) {
    uint32_t after = r->n + k;
    return after <= CUT && after + closing_bytes(r, after) + 1 <= NODE;
}

// Stores k bytes when they fit; otherwise nothing is stored and the
// paragraph is cut before the next input.
bool put(TTREADER *r, const uint8_t *bytes, uint16_t k) {
    if (!fits(r, k)) {
        r->cut = 1;
        return false;
    }
    memcpy(r->node + r->n, bytes, k);
    r->n = static_cast<uint16_t>(r->n + k);
    return true;
}

bool put1(TTREADER *r, uint8_t b) {
    return put(r, &b, 1);
}

void make_record(const TTATTR &a, int16_t kern, uint8_t end_byte, uint8_t out[9]) {
    out[0] = S_ATTR;
    out[1] = a.font < 0 ? 0xFF : static_cast<uint8_t>(a.font);
    out[2] = a.size < 0 ? 0xFF : static_cast<uint8_t>(a.size / 2);
    uint16_t word = a.word == -1 ? 0x7FFF : static_cast<uint16_t>(a.word & 0x7FFF);
    if (a.size >= 0 && (a.size & 1))
        word |= 0x8000;
    out[3] = static_cast<uint8_t>(word);
    out[4] = static_cast<uint8_t>(word >> 8);
    out[5] = a.colour < 0 ? 0xFF : static_cast<uint8_t>(a.colour);
    out[6] = static_cast<uint8_t>(a.jump);
    out[7] = static_cast<uint8_t>(kern);
    out[8] = end_byte;
}

// An attribute record of the current state; one written just before is
// replaced.
void write_record(TTREADER *r) {
    uint8_t rec[9];
    make_record(r->attr, r->attr.kern, S_ATTR, rec);
    if (r->record_end && r->record_end == r->n) {
        memcpy(r->node + r->n - 9, rec, 9);
        return;
    }
    if (put(r, rec, 9))
        r->record_end = r->n;
}

// A character with the blank, quote and dash rules.
void store_char(TTREADER *r, int c) {
    uint8_t last = last_byte(r);
    if (c == ' ' && r->n && (last == ' ' || last == S_FIXED) && r->record_end != r->n) {
        put1(r, S_FIXED);
        return;
    }
    if (c == '"' && r->typographic) {
        static const uint8_t opens_after[] = {' ', S_ATTR, S_FIXED,      S_LINE_BREAK, '(',  '<',  '[',
                                              '{', C_TAB,  S_ITEM_CLOSE, 0x11,         0x12, 0x13, 0x14};
        bool after_opener = r->n == 0 || memchr(opens_after, last, sizeof opens_after) != nullptr;
        if (r->n == 0 || (!r->quote_open && after_opener)) {
            if (put1(r, Q_OPEN))
                r->quote_open = 1;
            return;
        }
        if (r->quote_open && !is_digit(last)) {
            if (put1(r, Q_CLOSE))
                r->quote_open = 0;
            return;
        }
    }
    if (c == '-' && r->typographic && r->n && last == '-' && r->record_end != r->n) {
        r->node[r->n - 1] = DASH;
        return;
    }
    put1(r, static_cast<uint8_t>(c));
}

// ---- Items ----

const ITEMDEF *item_of(int letter) {
    int up = letter >= 'a' && letter <= 'z' ? letter - 32 : letter;
    for (const ITEMDEF &d : ITEMS)
        if (d.letter == up)
            return &d;
    return nullptr;
}

// Closes the open item: its length word, the equation's text length, the
// reserved zero bytes and the 27. When that does not fit in the node the
// item is dropped whole. The state is not popped here.
void close_item(TTREADER *r) {
    uint16_t at = r->item_start;
    uint16_t length = static_cast<uint16_t>(r->n - (at + 3));
    uint16_t zeros = r->zeros;
    if (r->item_type == 7 && zeros == 0xFFFF)
        zeros = length > 50 ? length : 50;
    // Room for the zeros, the 27 and the paragraph's 25.
    if (static_cast<uint32_t>(r->n) + zeros + 2 > NODE) {
        r->n = at;
        r->record_end = 0;
        return;
    }
    r->node[at + 1] = static_cast<uint8_t>(length);
    r->node[at + 2] = static_cast<uint8_t>(length >> 8);
    if (r->item_type == EQUATION_TYPE && length >= 22) {
        uint16_t text = static_cast<uint16_t>(length - 22);
        r->node[at + 4] = static_cast<uint8_t>(text);
        r->node[at + 5] = static_cast<uint8_t>(text >> 8);
    }
    memset(r->node + r->n, 0, zeros);
    r->n = static_cast<uint16_t>(r->n + zeros);
    r->node[r->n++] = S_ITEM_CLOSE;
    r->record_end = 0;
}

void pop_item(TTREADER *r) {
    if (!r->depth) {
        r->item_type = -1;
        return;
    }
    const TTSAVED &s = r->stack[--r->depth];
    r->attr = s.attr;
    r->typographic = s.typographic;
    r->item_type = s.item_type;
    r->item_start = s.item_start;
    r->zeros = s.zeros;
}

void open_item(TTREADER *r, const ITEMDEF *d) {
    uint16_t head = d->type == EQUATION_TYPE ? 4 + EQUATION_ZEROS : 4;
    if (r->depth >= TT_ITEM_DEPTH) {
        r->overflow++;
        return;
    }
    TTSAVED saved{r->attr, r->typographic, r->item_type, r->item_start, r->zeros};
    r->stack[r->depth++] = saved;
    r->item_type = d->type;
    r->item_start = r->n;
    r->zeros = d->zeros < 0 ? 0xFFFF : static_cast<uint16_t>(d->zeros);
    uint8_t bytes[4 + EQUATION_ZEROS] = {S_ITEM, 1, 0, d->type};
    if (!put(r, bytes, head)) {
        // No room for the item and its closing: it is left out.
        r->depth--;
        r->item_type = saved.item_type;
        r->item_start = saved.item_start;
        r->zeros = saved.zeros;
        r->overflow++;
        return;
    }
    r->attr = DEFAULT_ATTR;
    r->flags |= d->flags;
    if (d->type == EQUATION_TYPE)
        r->typographic = 0;
    r->record_end = 0;
}

// Closes every open item as far as the node allows, innermost first.
void close_all_items(TTREADER *r) {
    while (r->item_type >= 0) {
        close_item(r);
        pop_item(r);
    }
}

// ---- Codes ----

struct NUMBER {
    bool present;
    int32_t value; // whole value modulo 65536, negated after "-"
    int first_decimal;
};

NUMBER read_number(TTREADER *r) {
    NUMBER num{false, 0, -1};
    int c = next_char(r);
    bool negative = false;
    if (c == '-') {
        negative = true;
        c = next_char(r);
    }
    int digits = 0;
    int32_t v = 0;
    while (is_digit(c) && digits < 5) {
        v = v * 10 + (c - '0');
        digits++;
        c = next_char(r);
    }
    if (digits && c == '.') {
        c = next_char(r);
        while (is_digit(c)) {
            if (num.first_decimal < 0)
                num.first_decimal = c - '0';
            c = next_char(r);
        }
    }
    unget(r, c);
    if (!digits) {
        if (negative)
            unget(r, '-');
        return num;
    }
    v %= 65536;
    num.present = true;
    num.value = negative ? -v : v;
    return num;
}

int16_t low_byte(const NUMBER &n) {
    int32_t v = n.value < 0 ? -n.value : n.value;
    int16_t b = static_cast<int16_t>(v & 0xFF);
    return n.value < 0 ? static_cast<int16_t>(-b) : b;
}

// A weight group into bits 0-1 and 8-11 of a word.
int16_t with_weight(int16_t word, uint16_t group) {
    return static_cast<int16_t>((static_cast<uint16_t>(word) & ~0x0F03u) | group);
}

// The special characters a code run asks for, stored in this order.
const uint8_t SPECIAL_ORDER[] = {S_LINE_BREAK, S_DHYPHEN, S_FIXED, 0x11, 0x12, 0x13, 0x14, C_TAB};

// A run of code letters after "<" (the first letter is c).
void code_run(TTREADER *r, int c) {
    int16_t saved_word = r->attr.word;
    // Weight and style letters start from the plain word, not from what
    // was in force.
    int16_t word = 1;
    bool word_set = false, changed = false;
    uint8_t specials = 0; // bits by SPECIAL_ORDER
    TTATTR before = r->attr;
    for (;; c = next_char(r)) {
        int up = c >= 'a' && c <= 'z' ? c - 32 : c;
        switch (up) {
        case 'B':
            word = with_weight(word, 0x0702);
            word_set = true;
            continue;
        case 'M':
            word = with_weight(word, 0x0401);
            word_set = true;
            continue;
        case 'L':
            word = with_weight(word, 0x0100);
            word_set = true;
            continue;
        case 'E':
            word = with_weight(word, 0x0903);
            word_set = true;
            continue;
        case 'W': {
            NUMBER n = read_number(r);
            int16_t w = n.present ? low_byte(n) : 0;
            uint16_t group = w >= 1 && w <= 9 ? static_cast<uint16_t>(w << 8 | (w < 6 ? 1 : 2)) : 0x0401;
            word = with_weight(word, group);
            word_set = true;
            continue;
        }
        case 'I':
            word |= 0x0004;
            word_set = true;
            continue;
        case 'U':
            word |= 0x0008;
            word_set = true;
            continue;
        case 'V':
            word = static_cast<int16_t>((word & ~0x00B0) | 0x0010);
            word_set = true;
            continue;
        case '^':
            word = static_cast<int16_t>((word & ~0x00B0) | 0x0020);
            word_set = true;
            continue;
        case 'S':
            word = static_cast<int16_t>((word & ~0x00B0) | 0x0080);
            word_set = true;
            continue;
        case 'X':
            word |= 0x0040;
            word_set = true;
            continue;
        case 'O':
            word |= 0x2000;
            word_set = true;
            continue;
        case '=':
            word |= 0x4000;
            word_set = true;
            continue;
        case 'D':
            word = -1;
            word_set = true;
            continue;
        case 'F': {
            NUMBER n = read_number(r);
            uint16_t slot = n.present && r->font_slot ? r->font_slot(static_cast<uint16_t>(n.value)) : 0xFF;
            r->attr.font = (slot & 0xFF) == 0xFF ? -1 : static_cast<int16_t>(slot & 0xFF);
            changed = true;
            continue;
        }
        case 'P': {
            NUMBER n = read_number(r);
            if (!n.present || n.value <= 0)
                r->attr.size = -1;
            else
                r->attr.size = static_cast<int16_t>(2 * low_byte(n) + (n.first_decimal >= 5 ? 1 : 0));
            changed = true;
            continue;
        }
        case 'C': {
            NUMBER n = read_number(r);
            int16_t v = n.present ? low_byte(n) : -1;
            r->attr.colour = !n.present || v == 255 ? -1 : static_cast<int16_t>(v & 0xFF);
            changed = true;
            continue;
        }
        case 'J': {
            NUMBER n = read_number(r);
            r->attr.jump = n.present ? low_byte(n) : 0;
            changed = true;
            continue;
        }
        case 'K':
        case '%': {
            NUMBER n = read_number(r);
            r->attr.kern = n.present ? low_byte(n) : 0;
            r->attr.kern_k = up == 'K';
            changed = true;
            continue;
        }
        case 'R':
            specials |= 0x01;
            continue;
        case '-':
            specials |= 0x02;
            continue;
        case 'N':
            specials |= 0x04;
            continue;
        case '_':
            specials |= 0x08;
            continue;
        case '~':
            specials |= 0x10;
            continue;
        case '+':
            specials |= 0x20;
            continue;
        case '|':
            specials |= 0x40;
            continue;
        case 'T':
            specials |= 0x80;
            continue;
        default:
            break;
        }
        break;
    }
    if (c != '>')
        unget(r, c);
    r->attr.word = word_set ? word : saved_word;
    if (word_set)
        changed = true;
    if (changed) {
        // A kern from "K" goes on the character stored last, in a record
        // of its own in front of it; the record here then carries no kern.
        if (r->attr.kern && r->attr.kern_k) {
            uint8_t last = last_byte(r);
            if (r->n && last >= 0x20 && r->record_end != r->n && fits(r, 9)) {
                uint8_t rec[9];
                make_record(before, r->attr.kern, 1, rec);
                uint8_t ch = r->node[r->n - 1];
                memcpy(r->node + r->n - 1, rec, 9);
                r->node[r->n + 8] = ch;
                r->n = static_cast<uint16_t>(r->n + 9);
                r->record_end = 0;
            }
            r->attr.kern = 0;
            r->attr.kern_k = 0;
        }
        write_record(r);
    }
    for (int i = 0; i < 8; i++)
        if (specials & (1 << i))
            put1(r, SPECIAL_ORDER[i]);
    r->after_r = (specials & 0x01) != 0;
}

// "<" and what follows it.
void code(TTREADER *r) {
    int c = next_char(r);
    if (c == '<') {
        store_char(r, '<');
        return;
    }
    if (is_digit(c)) {
        unget(r, c);
        NUMBER n = read_number(r);
        int d = next_char(r);
        if (d != '>')
            unget(r, d);
        // The codes of attribute records, paragraph ends and items would
        // forge the stream's structure.
        if (n.value >= 1 && n.value <= 255 && (n.value < 24 || n.value > 27))
            put1(r, static_cast<uint8_t>(n.value));
        return;
    }
    if (c == '$') {
        int letter = next_char(r);
        if (const ITEMDEF *d = item_of(letter))
            open_item(r, d);
        else
            unget(r, letter);
        return;
    }
    if (c == END)
        return;
    code_run(r, c);
}

// ">": a second one is a literal; otherwise the open item closes.
void item_end(TTREADER *r) {
    int c = next_char(r);
    if (c == '>') {
        store_char(r, '>');
        return;
    }
    unget(r, c);
    if (r->overflow) {
        r->overflow--;
        return;
    }
    if (r->item_type >= 0) {
        close_item(r);
        pop_item(r);
    }
}

// A tag line, after its "@" at the start of the node.
void tag_line(TTREADER *r, TTPARA *para) {
    int c = next_char(r);
    if (c == '@') {
        store_char(r, '@');
        return;
    }
    uint8_t name[FLT_NAME_BYTES];
    size_t k = 0;
    for (; c != END && c != '=' && c != C_CR && c != C_LF && c != C_EOF_MARK; c = next_char(r)) {
        int ch = c;
        if (c == '<') {
            int d = next_char(r);
            if (is_digit(d)) {
                unget(r, d);
                NUMBER n = read_number(r);
                int e = next_char(r);
                if (e != '>')
                    unget(r, e);
                if (!(n.value >= 32 && n.value <= 255))
                    continue;
                ch = static_cast<int>(n.value);
            } else {
                unget(r, d);
            }
        } else if (is_special(c)) {
            continue;
        }
        if (k < TT_NAME_CHARS)
            name[k++] = static_cast<uint8_t>(ch);
    }
    if (c == '=') {
        int b = next_char(r);
        if (b != ' ')
            unget(r, b);
    } else {
        unget(r, c);
    }
    while (k && name[k - 1] == ' ')
        k--;
    para->tagged = 1;
    for (size_t i = 0; i < k; i++)
        para->name[i] = static_cast<char>(name[i] < 0x80 ? name[i] : lmw_cs_prog_to_oem(name[i]));
    para->name[k] = 0;
    para->marker = r->marker[0] && strcmp(para->name, r->marker) == 0;
}

void end_para(TTREADER *r, TTPARA *para) {
    close_all_items(r);
    if (r->n >= NODE)
        r->n = NODE - 1;
    r->node[r->n++] = S_PARA_END;
    para->length = r->n;
    para->flags = r->flags;
}

} // namespace

void tt_reader_init(TTREADER *r, const TTSOURCE *src, int utf8, uint16_t options, FLTCB_FMB font_slot,
                    const char *marker) {
    memset(r, 0, sizeof *r);
    r->src = *src;
    r->utf8 = utf8 ? 1 : 0;
    r->options = options;
    r->font_slot = font_slot;
    if (marker)
        strncpy(r->marker, marker, sizeof r->marker - 1);
}

void tt_read_para(TTREADER *r, uint8_t *node, TTPARA *para) {
    memset(para, 0, sizeof *para);
    r->node = node;
    r->n = 0;
    r->record_end = 0;
    r->cut = 0;
    r->attr = DEFAULT_ATTR;
    r->typographic = (r->options & FLTOPT_QUOTES) != 0;
    r->quote_open = 0;
    r->after_r = 0;
    r->flags = 0;
    r->depth = 0;
    r->overflow = 0;
    r->item_type = -1;
    bool consumed = false, pending = false;
    for (;;) {
        if (r->cut || r->n >= CUT) {
            para->status = FLTST_TOO_LONG;
            end_para(r, para);
            return;
        }
        int c = next_char(r);
        if (c == END || c == C_EOF_MARK) {
            r->flags |= FLTPF_END;
            end_para(r, para);
            return;
        }
        if (c == C_CR || c == C_LF) {
            if (c == C_CR) {
                int d = raw_byte(r);
                if (d != C_LF)
                    unget(r, d);
            }
            if (!consumed)
                continue;
            if (pending) {
                end_para(r, para);
                return;
            }
            pending = true;
            continue;
        }
        consumed = true;
        if (pending) {
            pending = false;
            if (r->n && !r->after_r)
                store_char(r, ' ');
        }
        r->after_r = 0;
        switch (c) {
        case C_TAB:
            put1(r, C_TAB);
            break;
        case '<':
            code(r);
            break;
        case '>':
            item_end(r);
            break;
        case '@':
            if (r->n == 0 || (r->n == 9 && r->record_end == 9))
                tag_line(r, para);
            else
                store_char(r, '@');
            break;
        default:
            if (c >= 32)
                store_char(r, c);
            break;
        }
    }
}

int tt_source_is_utf8(const TTSOURCE *src) {
    uint8_t buf[TT_BUFFER_BYTES];
    int need = 0;       // continuation bytes still expected
    uint32_t u = 0;     // the character being decoded
    uint32_t low = 0;   // the least value it may have
    bool multi = false; // a multi-byte character was met
    bool first = true, bom = false;
    for (;;) {
        uint16_t n = src->read ? src->read(src->ctx, sizeof buf, buf) : 0;
        if (n == 0)
            break;
        if (n > sizeof buf)
            n = sizeof buf;
        if (first && n >= 3 && buf[0] == 0xEF && buf[1] == 0xBB && buf[2] == 0xBF)
            bom = true;
        first = false;
        for (uint16_t i = 0; i < n; i++) {
            uint8_t b = buf[i];
            if (need) {
                if ((b & 0xC0) != 0x80)
                    return 0;
                u = u << 6 | (b & 0x3F);
                if (--need == 0) {
                    if (u < low || u > 0x10FFFF || (u >= 0xD800 && u <= 0xDFFF))
                        return 0;
                    multi = true;
                }
                continue;
            }
            if (b < 0x80)
                continue;
            if (b >= 0xC2 && b <= 0xDF) {
                need = 1, u = b & 0x1F, low = 0x80;
            } else if (b >= 0xE0 && b <= 0xEF) {
                need = 2, u = b & 0x0F, low = 0x800;
            } else if (b >= 0xF0 && b <= 0xF4) {
                need = 3, u = b & 0x07, low = 0x10000;
            } else {
                return 0;
            }
        }
    }
    return need == 0 && (multi || bom);
}

int tt_prog_of_unicode(uint32_t u) {
    if (u < 0x80)
        return static_cast<int>(u);
    static uint16_t table_unicode[128];
    static uint8_t table_code[128];
    static int count = -1;
    if (count < 0) {
        // The program's codes from 128 up, sorted by their Unicode.
        struct PAIR {
            uint16_t u;
            uint8_t c;
        } pairs[128];
        int k = 0;
        const LMW_CHARDEF *defs = lmw_charset();
        for (int c = 128; c < 256; c++)
            if (defs[c].unicode >= 0x80)
                pairs[k++] = PAIR{defs[c].unicode, static_cast<uint8_t>(c)};
        std::sort(pairs, pairs + k, [](const PAIR &a, const PAIR &b) { return a.u < b.u; });
        for (int i = 0; i < k; i++) {
            table_unicode[i] = pairs[i].u;
            table_code[i] = pairs[i].c;
        }
        count = k;
    }
    int lo = 0, hi = count - 1;
    while (lo <= hi) {
        int mid = (lo + hi) / 2;
        uint16_t m = table_unicode[mid];
        if (m == u)
            return table_code[mid];
        if (m < u)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    return -1;
}

} // extern "C"
