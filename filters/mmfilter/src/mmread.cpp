// The paragraph reader: MultiMate text bytes, with MultiMate's control
// codes and the host's angle-bracket codes, into one paragraph of the
// program's text stream per node.
#include <cstring>

#include "mmfilter/mmfilter.h"

namespace {

// Turns MultiMate text bytes into paragraphs of the program's text stream, one per call of
// mm_read_para. That function resets the paragraph state in MMREADER and hands bytes to input,
// which stores characters, applies attribute bytes or passes "<", ">" and "@" on to their own
// parsers. Those read further bytes themselves and may give one back. Stores go through put, which
// refuses text that would leave no room for closing open items; a refusal sets cut and ends the
// paragraph. Items nest through a stack of saved states, and what is still open at the end is
// closed before the final 19h.
enum : uint8_t {
    S_LINE_BREAK = 0x0D,
    S_TAB = 0x09,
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

// Items by their letter after "<$": type, paragraph flags, zero bytes
// reserved at the close (-1: 50, or the item's length when more).
struct ITEMDEF {
    char letter;
    // The flags are added to the paragraph's when the item opens and stay there after it closes.
    uint8_t type, flags;
    int16_t zeros;
};
const ITEMDEF ITEMS[] = {{'V', 10, 0, 0}, {'M', 9, 0, 0},    {'R', 7, 0, -1}, {'E', 6, 0, 0}, {'F', 2, 2, 22},
                         {'&', 4, 4, 0},  {'!', 5, 0, 0},    {'S', 1, 0, 0},  {'A', 3, 0, 0}, {'I', 0, 0, 0},
                         {'B', 8, 0, 1},  {'O', 11, 0, 150}, {'D', 12, 0, 0}};
const uint8_t EQUATION = 6;
const uint16_t EQUATION_HEAD = 21;
// Stands for the table's -1 in the unsigned zeros field; no count in the table equals it.
const uint16_t RULE_ZEROS = 0xFFFF;

const MMATTR DEFAULT_ATTR = {-1, -1, -1, -1, 0, 0, 0};

bool is_special(uint8_t c) {
    return mm_is_special(c) != 0;
}

} // namespace

// The ranges leave out ADh and D9h, so these two are plain characters. A special byte for which
// input has no case is dropped from the text.
int mm_is_special(uint8_t c) {
    return c < 0x20 || c == '<' || c == '>' || c == '@' || c == 0x7F || c == 0x9E || c == 0x9F ||
           (c >= 0xA9 && c <= 0xAC) || (c >= 0xAE && c <= 0xD8) || c >= 0xDA;
}

namespace {

bool is_digit(int c) {
    return c >= '0' && c <= '9';
}

bool is_para_end(uint8_t c) {
    return c == 0x0D || c == 0xAE || c == 0x1B;
}

uint8_t next(MMREADER *r) {
    return mm_next_byte(r->in);
}

void unget(MMREADER *r, uint8_t c) {
    mm_unget_byte(r->in, c);
}

// ---- Room in the node ----

uint32_t zeros_of(uint16_t zeros, uint16_t start, uint32_t n_at) {
    // The length leaves out the item's 1Ah and two length bytes. An item at 10 with the node at
    // 100 has length 87 and gets 87 zeros; with the node at 40 it has 27 and gets 50.
    if (zeros != RULE_ZEROS)
        return zeros;
    uint32_t length = n_at > start + 3u ? n_at - (start + 3u) : 0;
    return length > 50 ? length : 50;
}

// What closing every open item takes when the node holds n_at bytes.
uint32_t closing_bytes(const MMREADER *r, uint32_t n_at) {
    // Each open item asks for its zeros and one byte for its 1Bh, so a lone "F" item needs 22 + 1
    // = 23.
    uint32_t need = 0;
    if (r->item_type >= 0)
        need += zeros_of(r->zeros, r->item_start, n_at) + 1;
    for (int i = r->depth - 1; i >= 0; i--)
        if (r->stack[i].item_type >= 0)
            need += zeros_of(r->stack[i].zeros, r->stack[i].item_start, n_at) + 1;
    return need;
}

// The text stays below the cut, and the node keeps room to close every
// open item and end the paragraph.
bool fits(const MMREADER *r, uint32_t k) {
    // The sum is 32 bits wide so that it cannot wrap; the extra 1 is the closing 19h.
    uint32_t after = r->n + k;
    return after <= FLT_NODE_CUT && after + closing_bytes(r, after) + 1 <= FLT_NODE_BYTES;
}

// Stores all k bytes or none, so a record or item head is never left half written. A refusal sets
// cut, which mm_read_para reports as too long.
bool put(MMREADER *r, const uint8_t *bytes, uint16_t k) {
    if (!fits(r, k)) {
        r->cut = 1;
        return false;
    }
    memcpy(r->node + r->n, bytes, k);
    r->n = static_cast<uint16_t>(r->n + k);
    return true;
}

bool put1(MMREADER *r, uint8_t c) {
    return put(r, &c, 1);
}

uint8_t last_byte(const MMREADER *r) {
    return r->n ? r->node[r->n - 1] : 0;
}

// ---- Attribute records ----

void make_record(const MMATTR &a, int16_t kern, uint8_t end_byte, uint8_t out[9]) {
    out[0] = S_ATTR;
    out[1] = a.font < 0 ? 0xFF : static_cast<uint8_t>(a.font);
    // Sizes are in half points: 25 gives 12 here, and the odd half goes into the top bit of the
    // word below.
    out[2] = a.size < 0 ? 0xFF : static_cast<uint8_t>(a.size / 2);
    // The tag's word is written as 7FFFh, leaving the top bit free for the half point.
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

// A record of the current state; one written directly before is replaced.
void write_record(MMREADER *r) {
    uint8_t rec[9];
    make_record(r->attr, r->attr.kern, S_ATTR, rec);
    // Zero means no record to replace. With this, "<B><I>" leaves a single record, since no text
    // lies between the two codes.
    if (r->record_end && r->record_end == r->n) {
        memcpy(r->node + r->n - 9, rec, 9);
        return;
    }
    if (put(r, rec, 9))
        r->record_end = r->n;
}

// MultiMate's own attribute bytes change the word (-1 taken as 401h).
void mm_attribute(MMREADER *r, uint8_t c) {
    uint16_t w = r->attr.word == -1 ? 0x0401 : static_cast<uint16_t>(r->attr.word);
    uint16_t old = w;
    switch (c) {
    case 0xFF: {
        // FFh takes a second byte whose bit 02h switches the 0008h style off when set and on when
        // clear; that byte must be consumed or it would show up as text.
        uint8_t d = next(r);
        w = (d & 0x02) ? static_cast<uint16_t>(w & ~0x0008) : static_cast<uint16_t>(w | 0x0008);
        break;
    }
    case 0xB2:
        // Switches the weight group between 0702h and 0401h; a group that is neither becomes
        // 0702h.
        w = static_cast<uint16_t>((w & ~0x0F03) | ((w & 0x0F03) == 0x0702 ? 0x0401 : 0x0702));
        break;
    case 0xC5:
        w ^= 0x0040;
        break;
    case 0x18: {
        // Coming from 0010h this byte only returns to the neutral position; a second one is needed
        // to reach 0020h. 19h mirrors this.
        bool down = w & 0x0010;
        w &= static_cast<uint16_t>(~0x00B0);
        if (!down)
            w |= 0x0020;
        break;
    }
    case 0x19: {
        bool up = w & 0x0020;
        w &= static_cast<uint16_t>(~0x00B0);
        if (!up)
            w |= 0x0010;
        break;
    }
    default:
        break;
    }
    // No record is spent on a byte that changes nothing, such as 18h when 0020h is already set.
    if (w == old)
        return;
    // 0401h is what -1 was taken as above, so it goes back to -1 and the tag's own word applies
    // again.
    r->attr.word = w == 0x0401 ? -1 : static_cast<int16_t>(w);
    write_record(r);
}

// ---- Characters ----

void store_char(MMREADER *r, uint8_t c) {
    uint8_t last = last_byte(r);
    bool after_record = r->record_end && r->record_end == r->n;
    // In a run of blanks the first stays a space and the others become 15h. A blank straight after
    // a record is an ordinary space.
    if (c == ' ' && r->n && !after_record && (last == ' ' || last == S_FIXED)) {
        put1(r, S_FIXED);
        return;
    }
    if (c == '"' && r->typographic) {
        static const uint8_t opens_after[] = {' ', S_ATTR, S_FIXED,      S_LINE_BREAK, '(',  '<',  '[',
                                              '{', S_TAB,  S_ITEM_CLOSE, 0x11,         0x12, 0x13, 0x14};
        // A quote opens at the start of the node, or after one of the listed bytes when none is
        // open. Otherwise it falls through, to close or to stay plain.
        if (r->n == 0 || (!r->quote_open && memchr(opens_after, last, sizeof opens_after))) {
            if (put1(r, Q_OPEN))
                r->quote_open = 1;
            return;
        }
        // After a digit the mark is kept plain, so 6" inside a quotation does not close it.
        if (r->quote_open && !is_digit(last)) {
            if (put1(r, Q_CLOSE))
                r->quote_open = 0;
            return;
        }
    }
    if (c == '-' && r->typographic && r->n && !after_record && last == '-') {
        // The second hyphen turns the stored one into a dash, so the node does not grow and no
        // room check is needed.
        r->node[r->n - 1] = DASH;
        return;
    }
    put1(r, c);
}

// ---- Numbers ----

struct NUMBER {
    bool present;
    int32_t value; // modulo 65536, negated after "-"
    // The first digit after the point, or -1; later decimals are read and thrown away.
    int first_decimal;
};

NUMBER read_number(MMREADER *r) {
    NUMBER num{false, 0, -1};
    uint8_t c = next(r);
    bool negative = c == '-';
    if (negative)
        c = next(r);
    int digits = 0;
    int32_t v = 0;
    // At most five digits count: of "123456" the 6 stays in the input.
    while (is_digit(c) && digits < 5) {
        v = v * 10 + (c - '0');
        digits++;
        c = next(r);
    }
    if (digits && c == '.') {
        c = next(r);
        while (is_digit(c)) {
            if (num.first_decimal < 0)
                num.first_decimal = c - '0';
            c = next(r);
        }
    }
    // The byte that ended the number goes back. The block reader holds just one such byte, so
    // nothing else may be pending here.
    unget(r, c);
    if (!digits)
        return num; // a lone "-" is spent
    // 99999 becomes 34463.
    v %= 65536;
    num.present = true;
    num.value = negative ? -v : v;
    return num;
}

// Reduces the magnitude and keeps the sign: -300 gives 300 & 255 = 44, so -44.
int16_t low_byte(const NUMBER &n) {
    int32_t v = n.value < 0 ? -n.value : n.value;
    auto b = static_cast<int16_t>(v & 0xFF);
    return n.value < 0 ? static_cast<int16_t>(-b) : b;
}

int16_t with_weight(int16_t word, uint16_t group) {
    return static_cast<int16_t>((static_cast<uint16_t>(word) & ~0x0F03u) | group);
}

// Indexed like special_letters in code_run: bit 0 is "R" and gives 0Dh, bit 7 is "T" and gives a
// tab. The two lists have to change together.
const uint8_t SPECIAL_ORDER[] = {S_LINE_BREAK, S_DHYPHEN, S_FIXED, 0x11, 0x12, 0x13, 0x14, S_TAB};

// A run of code letters after "<", its first letter c.
void code_run(MMREADER *r, uint8_t c) {
    int16_t saved_word = r->attr.word;
    // Weight and style letters build a word from the plain one.
    int16_t word = 1;
    bool word_set = false, changed = false;
    uint8_t specials = 0;
    // The state before this run, needed for the record put in front of an already stored
    // character.
    MMATTR before = r->attr;
    static const struct {
        char letter;
        uint16_t set, clear;
    } styles[] = {{'I', 0x0004, 0},      {'U', 0x0008, 0}, {'V', 0x0010, 0x00B0}, {'^', 0x0020, 0x00B0},
                  {'S', 0x0080, 0x00B0}, {'X', 0x0040, 0}, {'O', 0x2000, 0},      {'=', 0x4000, 0}};
    static const struct {
        char letter;
        uint16_t group;
    } weights[] = {{'B', 0x0702}, {'M', 0x0401}, {'L', 0x0100}, {'E', 0x0903}};
    static const char special_letters[] = "R-N_~+|T";
    for (;; c = next(r)) {
        int up = c >= 'a' && c <= 'z' ? c - 32 : c;
        bool known = false;
        for (const auto &s : styles)
            if (up == s.letter) {
                // "V", "^" and "S" clear the same bits, so the last of them in a run wins.
                word = static_cast<int16_t>((word & ~s.clear) | s.set);
                word_set = known = true;
            }
        for (const auto &g : weights)
            if (up == g.letter) {
                word = with_weight(word, g.group);
                word_set = known = true;
            }
        // strchr also finds the terminating NUL, so a zero byte must not get that far.
        if (const char *sp = up ? strchr(special_letters, up) : nullptr) {
            specials |= static_cast<uint8_t>(1 << (sp - special_letters));
            known = true;
        }
        if (known)
            continue;
        if (up == 'D') {
            word = -1;
            word_set = true;
            continue;
        }
        if (up != 'W' && up != 'F' && up != 'P' && up != 'C' && up != 'J' && up != 'K' && up != '%')
            break;
        NUMBER n = read_number(r);
        changed = true;
        switch (up) {
        case 'W': {
            // 1 to 9 go into the high byte, with a low byte of 1 below 6 and 2 from there: "W7"
            // gives 0702h, the same as "B". Other values give 0401h.
            int16_t v = n.present ? low_byte(n) : 0;
            word = with_weight(word,
                               v >= 1 && v <= 9 ? static_cast<uint16_t>(v << 8 | (v < 6 ? 1 : 2)) : 0x0401);
            word_set = true;
            break;
        }
        case 'F':
            if (!n.present) {
                r->attr.font = -1;
            } else {
                uint16_t slot = r->font_slot ? r->font_slot(static_cast<uint16_t>(n.value)) : 0xFF;
                // Only the low byte of the slot counts, and FFh, also used when there is no
                // call-back, means the tag's font.
                r->attr.font = (slot & 0xFF) == 0xFF ? -1 : static_cast<int16_t>(slot & 0xFF);
            }
            break;
        case 'P':
            // "P10.5" gives 2 * 10 + 1 = 21 half points, while "P10.4" gives 20.
            r->attr.size =
                n.present ? static_cast<int16_t>(2 * (low_byte(n) & 0xFF) + (n.first_decimal >= 5 ? 1 : 0))
                          : -1;
            break;
        case 'C': {
            int16_t v = static_cast<int16_t>(low_byte(n) & 0xFF);
            r->attr.colour = !n.present || v == 255 ? -1 : v;
            break;
        }
        case 'J':
            r->attr.jump = n.present ? low_byte(n) : 0;
            break;
        default: // K and %
            r->attr.kern = n.present ? low_byte(n) : 0;
            r->attr.kern_k = up == 'K';
            break;
        }
    }
    // The closing ">" is consumed; another byte that ends the run is given back as text.
    if (c != '>')
        unget(r, c);
    // Style letters replace the whole word: "<B>" and later "<I>" leaves 0005h, without the bold.
    // A run without them, such as a font change alone, keeps the old word.
    r->attr.word = word_set ? word : saved_word;
    changed = changed || word_set;
    if (changed) {
        // A kern from "K" goes on the character stored last, in a record
        // of its own in front of it; the record here carries none.
        if (r->attr.kern && r->attr.kern_k) {
            bool after_record = r->record_end && r->record_end == r->n;
            // There has to be a stored character to move, not a control byte or the end of a
            // record, and nine more bytes must fit.
            if (r->n && last_byte(r) >= 0x20 && !after_record && fits(r, 9)) {
                uint8_t rec[9];
                // Built from the earlier state with the kern added, so the character keeps the
                // look it was stored with. The end byte 1 sets it apart from an ordinary record.
                make_record(before, r->attr.kern, 1, rec);
                uint8_t ch = r->node[r->n - 1];
                memcpy(r->node + r->n - 1, rec, 9);
                // The character moves from n - 1 to n + 8, right behind its nine-byte record.
                r->node[r->n + 8] = ch;
                r->n = static_cast<uint16_t>(r->n + 9);
            }
            // Cleared even when no character took it, or the following text would be kerned
            // instead.
            r->attr.kern = 0;
        }
        write_record(r);
    }
    // Stored after the record and in table order, so "<TR>" gives the line break before the tab.
    for (int i = 0; i < 8; i++)
        if (specials & (1 << i))
            put1(r, SPECIAL_ORDER[i]);
}

// ---- Items ----

const ITEMDEF *item_of(uint8_t letter) {
    int up = letter >= 'a' && letter <= 'z' ? letter - 32 : letter;
    for (const ITEMDEF &d : ITEMS)
        if (d.letter == up)
            return &d;
    return nullptr;
}

// Closes the open item (its state is not popped here). Room for it was
// kept by every store.
void close_item(MMREADER *r) {
    uint16_t at = r->item_start;
    // Counted from the type byte on: an item at 10 whose four head bytes end at 14 has length 1,
    // as the fresh head says. The zeros come later and are not counted.
    auto length = static_cast<uint16_t>(r->n - (at + 3));
    auto zeros = static_cast<uint16_t>(zeros_of(r->zeros, at, r->n));
    if (static_cast<uint32_t>(r->n) + zeros + 2 > FLT_NODE_BYTES)
        zeros = static_cast<uint16_t>(FLT_NODE_BYTES - 2 - r->n); // never: the stores kept room
    r->node[at + 1] = static_cast<uint8_t>(length);
    r->node[at + 2] = static_cast<uint8_t>(length >> 8);
    if (r->item_type == EQUATION && length >= 22) {
        // 22 is the type byte and the 21 reserved bytes, which leaves the equation's text alone.
        auto text = static_cast<uint16_t>(length - 22);
        r->node[at + 4] = static_cast<uint8_t>(text);
        r->node[at + 5] = static_cast<uint8_t>(text >> 8);
    }
    memset(r->node + r->n, 0, zeros);
    r->n = static_cast<uint16_t>(r->n + zeros);
    r->node[r->n++] = S_ITEM_CLOSE;
    // The next record must be appended; the mark of an older one no longer fits.
    r->record_end = 0;
}

void pop_item(MMREADER *r) {
    // With nothing saved the type still becomes -1, which lets the closing loop in mm_read_para
    // end.
    if (!r->depth) {
        r->item_type = -1;
        return;
    }
    const MMSAVED &s = r->stack[--r->depth];
    r->attr = s.attr;
    r->typographic = s.typographic;
    r->item_type = s.item_type;
    r->item_start = s.item_start;
    r->zeros = s.zeros;
}

// "<$" and a letter; false when it opens nothing (the letter is input).
bool open_item(MMREADER *r, const ITEMDEF *d) {
    if (!d || r->depth >= MM_ITEM_DEPTH)
        return false;
    MMSAVED saved{r->attr, r->typographic, r->item_type, r->item_start, r->zeros};
    r->stack[r->depth++] = saved;
    // Set before the head is stored, so that the room check in put already counts the closing of
    // this new item.
    r->item_type = d->type;
    r->item_start = r->n;
    r->zeros = d->zeros < 0 ? RULE_ZEROS : static_cast<uint16_t>(d->zeros);
    uint8_t head[4 + EQUATION_HEAD] = {S_ITEM, 1, 0, d->type};
    if (!put(r, head, d->type == EQUATION ? 4 + EQUATION_HEAD : 4)) {
        // No room for the item and its closing: the paragraph is cut here.
        pop_item(r);
        // True although nothing was opened: put has set cut, and a false would make the letter
        // come in as text.
        return true;
    }
    // An item starts from the tag's attributes; the surrounding ones return from the stack when it
    // closes.
    r->attr = DEFAULT_ATTR;
    r->flags |= d->flags;
    if (d->type == EQUATION)
        r->typographic = 0;
    r->record_end = 0;
    return true;
}

// ---- Codes ----

void input(MMREADER *r, uint8_t c, MMPARA *para, bool *done);

// "<" and what follows it.
void code(MMREADER *r, MMPARA *para, bool *done) {
    uint8_t c = next(r);
    if (c == '<') {
        store_char(r, '<');
        return;
    }
    if (is_digit(c)) {
        // A number code stores its byte directly, so "<34>" gives a plain quote even with
        // typographic quotes on. The closing ">" may be missing.
        unget(r, c);
        NUMBER n = read_number(r);
        uint8_t d = next(r);
        if (d != '>')
            unget(r, d);
        // The stream's own record and item codes store nothing.
        if (n.value >= 1 && n.value <= 255 && (n.value < 24 || n.value > 27))
            put1(r, static_cast<uint8_t>(n.value));
        return;
    }
    if (c == '$') {
        uint8_t letter = next(r);
        // A letter that opens nothing is read as if "<$" had not been there; it may even be a
        // paragraph end.
        if (!open_item(r, item_of(letter)))
            input(r, letter, para, done);
        return;
    }
    code_run(r, c);
}

// ">": a second one is a literal; otherwise the open item closes.
void item_end(MMREADER *r) {
    uint8_t c = next(r);
    if (c == '>') {
        store_char(r, '>');
        return;
    }
    unget(r, c);
    // A single ">" with no open item is dropped.
    if (r->item_type >= 0) {
        close_item(r);
        pop_item(r);
    }
}

// A tag line, after its "@" at the start of the node.
void tag_line(MMREADER *r, MMPARA *para) {
    uint8_t c = next(r);
    if (c == '@') {
        store_char(r, '@');
        return;
    }
    uint8_t name[MM_NAME_CHARS];
    size_t k = 0;
    int beyond = 0; // bytes skipped after the name was full
    for (; c != '=' && !is_para_end(c); c = next(r)) {
        // The name keeps 15 characters and two more are skipped, so 17 before the "=" still work;
        // the 18th stops the scan and becomes text.
        if (k == MM_NAME_CHARS && ++beyond > 2)
            break;
        uint8_t ch = c;
        if (c == '<') {
            // A number code in a name stands for its character; any other "<" is taken literally.
            uint8_t d = next(r);
            if (is_digit(d)) {
                unget(r, d);
                NUMBER n = read_number(r);
                uint8_t e = next(r);
                if (e != '>')
                    unget(r, e);
                if (n.value < 1 || n.value > 255)
                    continue;
                ch = static_cast<uint8_t>(n.value);
            } else {
                unget(r, d);
            }
        } else if (is_special(c)) {
            continue;
        }
        if (k < MM_NAME_CHARS)
            name[k++] = ch;
    }
    if (c == '=') {
        uint8_t b = next(r);
        if (b != ' ')
            unget(r, b);
    } else {
        // A paragraph end goes back to the input, so the main loop sees it and ends the paragraph.
        unget(r, c);
    }
    // Blanks before the "=" do not belong to the name: "Name =" gives "Name", so the marker line
    // as written back also matches.
    while (k && name[k - 1] == ' ')
        k--;
    para->tagged = 1;
    memcpy(para->name, name, k);
    para->name[k] = 0;
    para->marker = r->marker[0] && strcmp(para->name, r->marker) == 0;
}

// One input byte that is not a paragraph end.
void input(MMREADER *r, uint8_t c, MMPARA *para, bool *done) {
    // Checked here as well as in the main loop's bytes because a letter after "<$" can also be an
    // end.
    if (is_para_end(c)) {
        if (c == 0x1B)
            r->flags |= FLTPF_END;
        *done = true;
        return;
    }
    if (!is_special(c)) {
        store_char(r, c);
        return;
    }
    switch (c) {
    case 0x09:
    case 0xFE:
    case 0xAF:
        put1(r, S_TAB);
        break;
    case 0xF7:
        put1(r, S_DHYPHEN);
        break;
    case 0xED:
        put1(r, S_FIXED);
        break;
    case '<':
        code(r, para, done);
        break;
    case '>':
        item_end(r);
        break;
    case '@':
        // A tag line may begin the node or follow a lone nine-byte record, as when an attribute
        // byte comes before the "@". Elsewhere the "@" is text.
        if (r->n == 0 || (r->n == 9 && r->record_end == 9))
            tag_line(r, para);
        else
            store_char(r, '@');
        break;
    case 0xFF:
    case 0xB2:
    case 0xC5:
    case 0x18:
    case 0x19:
        mm_attribute(r, c);
        break;
    case 0xB3:
    case 0xBA:
        // A format line runs to its line or paragraph end; the end mark
        // stays to end the text.
        for (uint8_t d = next(r); d != 0x0D && d != 0xAE; d = next(r))
            if (d == 0x1B) {
                unget(r, d);
                break;
            }
        break;
    default:
        break;
    }
}

} // namespace

void mm_reader_init(MMREADER *r, MMBREADER *in, uint16_t options, FLTCB_FMB font_slot, const char *marker) {
    memset(r, 0, sizeof *r);
    r->in = in;
    r->options = options;
    r->font_slot = font_slot;
    if (marker)
        strncpy(r->marker, marker, sizeof r->marker - 1);
}

// Everything except the input, options, font call-back and marker starts afresh, so attributes and
// open quotes do not carry over to the next paragraph.
void mm_read_para(MMREADER *r, uint8_t *node, MMPARA *para) {
    memset(para, 0, sizeof *para);
    r->node = node;
    r->n = 0;
    r->record_end = 0;
    r->cut = 0;
    r->attr = DEFAULT_ATTR;
    r->typographic = (r->options & FLTOPT_QUOTES) != 0;
    r->quote_open = 0;
    r->flags = 0;
    r->depth = 0;
    r->item_type = -1;
    bool done = false;
    while (!done) {
        // The unread rest of a cut paragraph stays in the input; only the status tells the caller
        // that text is missing.
        if (r->cut || r->n >= FLT_NODE_CUT) {
            para->status = FLTST_TOO_LONG;
            break;
        }
        input(r, next(r), para, &done);
    }
    // Every open item is closed; the node holds only closed items.
    while (r->item_type >= 0) {
        close_item(r);
        pop_item(r);
    }
    // Keeps the last byte of the node free for the 19h, which is counted in the length: an empty
    // paragraph has length 1.
    if (r->n >= FLT_NODE_BYTES)
        r->n = FLT_NODE_BYTES - 1;
    r->node[r->n++] = S_PARA_END;
    para->length = r->n;
    para->flags = r->flags;
}
