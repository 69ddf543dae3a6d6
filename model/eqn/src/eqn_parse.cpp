// The equation language: tokens, keywords, the node list and its reduction
// into a tree of boxes.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "eqn/eqn.h"
#include "model/txtstream.h"

// Turns equation source into a tree in three passes over shared state in g_eqn. Tokenizing scans
// the block and allocates one node per token after a dummy head; linking then chains the nodes in
// allocation order; reduction runs an action per operator, which moves neighbouring nodes under it
// or demotes it to plain text. Nodes are named by 16-bit offsets into the caller's area, with 0
// meaning none. The order is eqn_begin, eqn_tokenize, then eqn_parse on g_eqn.head. Since keyword
// nodes can point straight into the source, the block must stay in place while node text is read.
EQNSTATE g_eqn;

namespace {

// One keyword. The code doubles as binding strength in eqn_reduce_right, where a lower code binds
// tighter; cls is the index into EQNACTTAB; kind becomes the starting flags of the node.
struct KEYDEF {
    const char *word;
    uint8_t code, cls;
    uint16_t kind;
};

// The vocabulary in code order.
const char *const diacritics[] = {"bar", "dotdot", "dot", "dyad", "hat", "tilde", "under", "vec",
                                  "Bar", "Dotdot", "Dot", "Dyad", "Hat", "Tilde", "Vec"};
// Codes are handed out by position, from 0x36 for the first entry to 0x85 for the last, so
// inserting a word in the middle renumbers those behind it.
const char *const symbols[] = {
    "approx", "cdot",   "ceiling", "del",    "...",   "floor",   ">=",      ">>",      "grad",    "^",
    "==",     "inf",    "<-",      "<=",     "<<",    "!=",      "nothing", "partial", "+-",      "prime",
    "->",     "~",      "times",   "and",    "arc",   "cos",     "cosh",    "cot",     "coth",    "det",
    "exp",    "for",    "if",      "Im",     "lim",   "ln",      "log",     "max",     "min",     "Re",
    "sin",    "sinh",   "tan",     "tanh",   "alpha", "beta",    "chi",     "delta",   "epsilon", "eta",
    "gamma",  "iota",   "kappa",   "lambda", "mu",    "nu",      "omega",   "omicron", "phi",     "pi",
    "psi",    "rho",    "sigma",   "tau",    "theta", "upsilon", "xi",      "zeta",    "DELTA",   "EPSILON",
    "GAMMA",  "LAMBDA", "OMEGA",   "PHI",    "PI",    "PSI",     "SIGMA",   "THETA",   "UPSILON", "XI"};

std::vector<KEYDEF> vocabulary() {
    std::vector<KEYDEF> v;
    v.push_back({"{", 0x01, 0, 0});
    v.push_back({"}", 0x02, 0, 0});
    uint8_t c = 0x03;
    for (const char *w : diacritics)
        v.push_back({w, c++, 1, 0x0400});
    for (const char *w : {"back", "down", "fwd", "up", "color", "font", "size"})
        v.push_back({w, c++, 3, 0});
    // Two words share code 0x19, so they reduce alike and differ only in the text kept by the
    // node.
    v.push_back({"bold", 0x19, 2, 0});
    v.push_back({"fat", 0x19, 2, 0});
    v.push_back({"italic", 0x1A, 2, 0});
    v.push_back({"roman", 0x1B, 2, 0});
    v.push_back({"symbol", 0x1C, 2, 0});
    v.push_back({"sub", 0x1D, 4, 0x0400});
    v.push_back({"sup", 0x1E, 4, 0x0400});
    v.push_back({"sqrt", 0x1F, 5, 0x0200});
    v.push_back({"/", 0x20, 6, 0x0400});
    v.push_back({"over", 0x21, 6, 0x0400});
    v.push_back({"from", 0x22, 4, 0x0400});
    v.push_back({"to", 0x23, 4, 0x0400});
    // The counter is reset by hand to follow the fixed codes above. The five words take 0x24 to
    // 0x28, just below 0x29 for "left"; a sixth would collide with it.
    c = 0x24;
    for (const char *w : {"int", "inter", "prod", "sum", "union"})
        v.push_back({w, c++, 7, 0x0200});
    v.push_back({"left", 0x29, 8, 0x0200});
    v.push_back({"right", 0x2A, 9, 0x0200});
    c = 0x2B;
    for (const char *w : {"ccol", "cpile", "lcol", "lpile", "pile", "rcol", "rpile"})
        v.push_back({w, c++, 10, 0x0200});
    v.push_back({"above", 0x32, 11, 0x0400});
    v.push_back({"lineup", 0x33, 2, 0});
    v.push_back({"mark", 0x34, 2, 0});
    v.push_back({"matrix", 0x35, 12, 0x0200});
    c = 0x36;
    for (const char *w : symbols)
        v.push_back({w, c++, 13, 3});
    return v;
}

// One packed list per word length from 1 to 7. A record is the word without terminator, then code,
// class and kind with its low byte first, so a three-letter word takes 7 bytes. A longer keyword
// would need another list.
uint8_t keytab_store[7][40 * 12];
uint8_t code_class[256];

// Fills the tables during static initialisation, so lookups made by static constructors elsewhere
// could run before the tables are filled.
struct KeytabInit {
    KeytabInit() {
        std::vector<KEYDEF> v = vocabulary();
        // Sorting puts each list in strcmp order. The linear search in eqn_keyword works in any
        // order.
        std::sort(v.begin(), v.end(),
                  [](const KEYDEF &a, const KEYDEF &b) { return std::strcmp(a.word, b.word) < 0; });
        size_t at[7] = {};
        // Codes that no keyword claims, including code 0 of plain text, act as symbols.
        std::memset(code_class, EQN_CLASS_SYMBOL, sizeof code_class);
        for (const KEYDEF &k : v) {
            size_t n = std::strlen(k.word);
            uint8_t *p = keytab_store[n - 1] + at[n - 1];
            std::memcpy(p, k.word, n);
            p[n] = k.code;
            p[n + 1] = k.cls;
            p[n + 2] = (uint8_t)k.kind;
            p[n + 3] = (uint8_t)(k.kind >> 8);
            at[n - 1] += n + 4;
            code_class[k.code] = k.cls;
        }
        // A zero where the next word would start ends the list; eqn_keyword stops on it.
        for (int i = 0; i < 7; i++)
            keytab_store[i][at[i]] = 0;
    }
} keytab_init;

} // namespace

const uint8_t *const EQNKEYTAB[7] = {keytab_store[0], keytab_store[1], keytab_store[2], keytab_store[3],
                                     keytab_store[4], keytab_store[5], keytab_store[6]};

// Finds a keyword by exact, case-sensitive match in the list for its length. On a miss the outputs
// still hold code 0 and kind 3, the values for ordinary text.
int eqn_keyword(int length, const uint8_t *token, uint8_t *code, uint16_t *kind) {
    *code = 0;
    *kind = 3;
    if (length < 1 || length > 7)
        return 0;
    for (const uint8_t *p = EQNKEYTAB[length - 1]; *p; p += length + 4) {
        if (std::memcmp(p, token, (size_t)length) == 0) {
            *code = p[length];
            *kind = (uint16_t)(p[length + 2] | p[length + 3] << 8);
            return 1;
        }
    }
    return 0;
}

int eqn_code_class(uint8_t code) {
    return code_class[code];
}

// ---- Nodes ----

EQNNODE *eqn_node(uint16_t off) {
    // Offsets 0 and 1 are never nodes, which lets 0 serve as the null link. The test is against
    // the area limit, not against node_next, so an offset inside the area but not yet allocated
    // passes.
    if (off < 2 || (uint32_t)off + sizeof(EQNNODE) > g_eqn.node_limit)
        return nullptr;
    return reinterpret_cast<EQNNODE *>(g_eqn.nodes + off);
}

// Resets the allocators without clearing the node or text areas; eqn_new_node zeroes each node as
// it hands it out. Both the block and the area are kept by pointer and must outlive the parse.
void eqn_begin(const uint8_t *block, uint8_t *area, uint16_t limit) {
    g_eqn.nodes = area;
    g_eqn.node_limit = limit > EQN_NODE_AREA ? EQN_NODE_AREA : limit;
    g_eqn.node_next = 2;
    g_eqn.text_next = 0;
    g_eqn.block = block;
    g_eqn.head = 0;
    g_eqn.depth = 0;
}

// Takes the next free slot and returns its offset, or 0 when the area is full. The node is not in
// any chain until eqn_link_nodes runs.
uint16_t eqn_new_node(uint8_t length, uint16_t text, uint8_t code, uint16_t flags) {
    if ((uint32_t)g_eqn.node_next + sizeof(EQNNODE) > g_eqn.node_limit)
        return 0;
    uint16_t off = g_eqn.node_next;
    g_eqn.node_next = (uint16_t)(off + sizeof(EQNNODE));
    EQNNODE *n = eqn_node(off);
    std::memset(n, 0, sizeof *n);
    n->length = length;
    n->text = text;
    n->code = code;
    n->flags = flags;
    return off;
}

// Chains every allocated node in order of allocation, which is source order after eqn_tokenize. It
// must run before reduction, since running it later would overwrite the sibling links of the tree.
void eqn_link_nodes(void) {
    uint16_t prev = 0;
    for (uint16_t off = 2; off + sizeof(EQNNODE) <= g_eqn.node_next;
         off = (uint16_t)(off + sizeof(EQNNODE))) {
        EQNNODE *n = eqn_node(off);
        n->prev = prev;
        n->next = 0;
        if (prev)
            eqn_node(prev)->next = off;
        prev = off;
    }
}

// ---- Tokens ----

namespace {

int is_single(uint8_t c) {
    return c == '~' || c == '^' || c == '/' || c == '{' || c == '}';
}

// Steps over an attribute record or embedded item at *src: 1 when one was
// there (a cut one ends the source).
int skip_unit(const uint8_t **src, int *remaining) {
    uint8_t c = **src;
    if (c != TXT_ATTR && c != TXT_ITEM)
        return 0;
    uint16_t next = 0;
    // The length is capped because txt_step works with 16-bit offsets.
    uint16_t len = (uint16_t)(*remaining > 0xFFFF ? 0xFFFF : *remaining);
    txt_step(*src, len, 0, &next);
    if (c == TXT_ITEM) {
        // The tail up to the closing 27.
        while (next < len && (*src)[next] != TXT_ITEM_CLOSE) {
            uint16_t n2 = next;
            txt_step(*src, len, next, &n2);
            // Moves at least one byte even when txt_step makes no progress, so the search for the
            // closing byte ends.
            next = n2 > next ? n2 : (uint16_t)(next + 1);
        }
        if (next < len)
            next++;
    }
    if (next == 0)
        next = 1;
    *src += next;
    *remaining -= next;
    return 1;
}

// Marker kinds of the text area.
enum { MK_SYM = 253, MK_ROMAN = 254, MK_ITALIC = 255 };

int is_letter(uint8_t c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= 0x80 && c <= 0x9A) ||
           (c >= 0x9F && c <= 0xA5) || (c >= 0xB0 && c <= 0xB8) || c >= 0xC7;
}
int is_operator_char(uint8_t c) {
    // strchr also finds the terminating zero of its string, so a zero byte has to be excluded
    // separately.
    return std::strchr("()*+-<=>", c) != nullptr && c != 0;
}

// Chooses the marker for unquoted text: letters italic, operator characters symbol, the rest, such
// as digits, roman. Quoted text differs in that digits and punctuation go italic too.
uint8_t word_marker(uint8_t c) {
    return is_letter(c) ? MK_ITALIC : is_operator_char(c) ? MK_SYM : MK_ROMAN;
}
uint8_t quote_marker(uint8_t c) {
    return is_operator_char(c) ? MK_SYM : MK_ITALIC;
}

} // namespace

// Reads one token and advances src and remaining past it. Returns its length, 0 at the end of the
// source, or length plus one for a quoted string, so that an empty "" gives 1 and is not taken for
// the end. The token buffer needs EQN_TEXT_AREA + 1 bytes; characters beyond that are consumed but
// dropped. plain is cleared when units or escapes inside the token make its bytes differ from the
// source.
int eqn_token(const uint8_t **src, int *remaining, uint8_t *token, const uint8_t **start, int *plain,
              int *quote) {
    *plain = 1;
    *quote = 0;
    int n = 0;
    token[0] = 0;
    for (;;) {
        if (*remaining <= 0) {
            *start = *src;
            return 0;
        }
        uint8_t c = **src;
        // Units are tested before blanks so that a record is stepped over whole and its inner
        // bytes are not read as text.
        if (skip_unit(src, remaining))
            continue;
        if (c <= 32 || c >= 253) {
            (*src)++;
            (*remaining)--;
            continue;
        }
        break;
    }
    *start = *src;
    uint8_t c = **src;
    if (is_single(c)) {
        token[n++] = c;
        (*src)++;
        (*remaining)--;
    } else if (c == '"') {
        *quote = 7;
        (*src)++;
        (*remaining)--;
        while (*remaining > 0 && **src != '"') {
            if (skip_unit(src, remaining)) {
                *plain = 0;
                continue;
            }
            uint8_t b = **src;
            if (b >= 253) { // font markers of the text area
                (*src)++;
                (*remaining)--;
                continue;
            }
            // A backslash makes the next byte literal, which is how a quote gets into a quoted
            // string. A backslash as the last byte of the source stays as itself.
            if (b == '\\' && *remaining > 1) {
                (*src)++;
                (*remaining)--;
                b = **src;
                *plain = 0;
            }
            if (n < EQN_TEXT_AREA)
                token[n++] = b;
            (*src)++;
            (*remaining)--;
        }
        if (*remaining > 0) {
            (*src)++;
            (*remaining)--;
        }
        token[n] = 0;
        return n + 1;
    } else {
        while (*remaining > 0) {
            uint8_t b = **src;
            // A space is consumed with the word, while a single-character token, quote or control
            // byte is left for the next call. "a/b" therefore gives three tokens.
            if (b == ' ') {
                (*src)++;
                (*remaining)--;
                break;
            }
            if (is_single(b) || b == '"')
                break;
            if (skip_unit(src, remaining)) {
                *plain = 0;
                continue;
            }
            if (b < 32 || b >= 253)
                break;
            if (n < EQN_TEXT_AREA)
                token[n++] = b;
            (*src)++;
            (*remaining)--;
        }
    }
    token[n] = 0;
    return n;
}

// Makes a node from the next token. Returns 0 when the text area, node area or 255-byte node
// length would be exceeded, and 1 otherwise, also when only blanks were left.
int eqn_add_token(const uint8_t **src, int *remaining) {
    static uint8_t token[EQN_TEXT_AREA + 1];
    const uint8_t *start = nullptr;
    int plain = 0, quote = 0;
    int len = eqn_token(src, remaining, token, &start, &plain, &quote);
    if (len == 0 && !quote)
        return 1;
    int chars = quote ? len - 1 : len;
    // Room for the worst case: a marker before every character, and the end.
    if ((long)g_eqn.text_next + 4L * chars + 1 > EQN_TEXT_AREA || chars > 255)
        return 0;
    uint16_t spos = (uint16_t)(start - g_eqn.block);
    uint8_t code = 0;
    uint16_t kind = 3;
    if (!quote)
        eqn_keyword(len, token, &code, &kind);
    uint16_t flags = quote ? 7 : (code ? kind : 3);
    if (plain)
        flags |= EQF_PLAIN;
    uint16_t text = g_eqn.text_next;
    uint8_t nlen = 0;
    // An unbroken keyword needs no copy: its node refers to the block by offset. One split by an
    // attribute record is copied to the text area, without markers.
    if (code && plain) {
        flags |= EQF_SOURCE;
        text = spos;
        nlen = (uint8_t)len;
    } else if (code) {
        std::memcpy(g_eqn.text + text, token, (size_t)len);
        g_eqn.text_next = (uint16_t)(text + len);
        nlen = (uint8_t)len;
    } else if (quote && chars == 0) {
        // An empty string still takes one byte of the text area, so its node has an offset of its
        // own.
        g_eqn.text[g_eqn.text_next++] = 0;
        nlen = 0;
    } else {
        uint8_t *p = g_eqn.text + text;
        uint8_t last = 0;
        int k = 0;
        for (int i = 0; i < chars; i++) {
            uint8_t m = quote ? quote_marker(token[i]) : word_marker(token[i]);
            // A marker group of three bytes is written only when the class changes. "x+1" changes
            // twice and takes 12 bytes, while "ab" takes 5.
            if (m != last) {
                p[k++] = m;
                p[k++] = 0;
                p[k++] = 0;
                last = m;
            }
            p[k++] = token[i];
        }
        if (k > 255)
            return 0;
        nlen = (uint8_t)k;
        g_eqn.text_next = (uint16_t)(text + k);
    }
    uint16_t off = eqn_new_node(nlen, text, code, flags);
    if (!off)
        return 0;
    // For a quoted string the source position points past the opening quote.
    eqn_node(off)->spos = (uint16_t)(spos + (quote ? 1 : 0));
    return 1;
}

// Creates the dummy head first, so that every token has a node before it and reduction can tell
// the start of the line. It expects a fresh eqn_begin, because linking starts at the first slot.
// On failure the nodes stay unlinked.
int eqn_tokenize(uint16_t offset, uint16_t len) {
    g_eqn.head = eqn_new_node(0, 0, 0, 1);
    if (!g_eqn.head)
        return 0;
    const uint8_t *src = g_eqn.block + offset;
    int remaining = len;
    while (remaining > 0)
        if (!eqn_add_token(&src, &remaining))
            return 0;
    eqn_link_nodes();
    return 1;
}

// ---- Reduction ----

namespace {

// Short form of eqn_node. The helpers below use the result unchecked, so they must be given valid,
// nonzero offsets.
EQNNODE *N(uint16_t off) {
    return eqn_node(off);
}
// Done nodes are either boxes, which can serve as operands, or commands, which stay in the chain
// and are stepped over when an operand is sought.
int reduced(uint16_t off) {
    return (N(off)->flags & (EQF_BOX | EQF_COMMAND)) != 0;
}
int complete(uint16_t off) {
    return (N(off)->flags & EQF_BOX) != 0;
}
int is_command(uint16_t off) {
    return (N(off)->flags & EQF_COMMAND) != 0;
}
int is_close(uint16_t off) {
    return N(off)->code == EQK_CLOSE && !reduced(off);
}

// Gives the next node that is not a command. Despite the name it may still be unreduced, so
// callers test complete() where that matters.
uint16_t next_box(uint16_t off) {
    uint16_t n = N(off)->next;
    while (n && is_command(n))
        n = N(n)->next;
    return n;
}

// Removes one node and repairs its neighbours. Only the first child of a node carries the parent
// link, so when that child leaves, the link passes to the next one. The node keeps its own
// children.
void unlink(uint16_t off) {
    EQNNODE *n = N(off);
    if (n->prev)
        N(n->prev)->next = n->next;
    if (n->next)
        N(n->next)->prev = n->prev;
    if (n->parent && n->next)
        N(n->next)->parent = n->parent;
    if (n->parent && !n->prev)
        N(n->parent)->child = n->next;
    n->next = n->prev = n->parent = 0;
}

// Cuts first..last out of their chain.
void cut(uint16_t first, uint16_t last) {
    // The links between first and last are left alone, and the loose chain is meant to be handed
    // to prepend_children straight away.
    EQNNODE *f = N(first), *l = N(last);
    uint16_t before = f->prev, after = l->next;
    if (before)
        N(before)->next = after;
    if (after) {
        N(after)->prev = before;
        if (f->parent && !before)
            N(after)->parent = f->parent;
    }
    if (f->parent && !before)
        N(f->parent)->child = after;
    f->prev = 0;
    f->parent = 0;
    l->next = 0;
}

// Puts a chain after the existing children. The last node must already end its chain, as unlink
// and cut leave it.
void append_children(uint16_t owner, uint16_t first, uint16_t last) {
    EQNNODE *o = N(owner);
    if (!o->child) {
        o->child = first;
        N(first)->parent = owner;
        N(first)->prev = 0;
        return;
    }
    uint16_t t = o->child;
    while (N(t)->next)
        t = N(t)->next;
    N(t)->next = first;
    N(first)->prev = t;
    N(first)->parent = 0;
    (void)last;
}

void prepend_children(uint16_t owner, uint16_t first, uint16_t last) {
    EQNNODE *o = N(owner);
    uint16_t old = o->child;
    o->child = first;
    N(first)->parent = owner;
    N(first)->prev = 0;
    N(last)->next = old;
    if (old) {
        N(old)->prev = last;
        // The old first child is no longer first, so it gives up the parent link.
        N(old)->parent = 0;
    }
}

// X adopts the nodes after it up to the next box (commands before it
// included); gives 0 when there is none.
int adopt_right(uint16_t x) {
    uint16_t last = next_box(x);
    if (!last)
        return 0;
    uint16_t first = N(x)->next;
    cut(first, last);
    prepend_children(x, first, last);
    return 1;
}

void run_action(uint16_t off) {
    // At the nesting limit the node becomes text instead of recursing. That still counts as
    // reduced, so the loops that called for it keep moving.
    if (g_eqn.depth >= EQN_MAX_NEST) {
        eqn_demote(off);
        return;
    }
    g_eqn.depth++;
    eqn_action_ptr(eqn_code_class(N(off)->code))(off);
    g_eqn.depth--;
}

// Visible characters of a text node.
int visible_count(uint16_t off) {
    char buf[8];
    return eqn_node_text(off, buf, (int)sizeof buf);
}

// Removes the markers of a text node held in the text area.
void strip_markers(uint16_t off) {
    EQNNODE *n = N(off);
    if (n->flags & EQF_SOURCE)
        return;
    uint8_t *p = g_eqn.text + n->text;
    int k = 0;
    for (int i = 0; i < n->length; i++) {
        if (p[i] >= 253) {
            i += 2;
            continue;
        }
        p[k++] = p[i];
    }
    n->length = (uint8_t)k;
}

// Reduces the leftmost unreduced node after the brace until the matching } comes up, then moves
// what lies between under the { node. Inner groups are run on the way and consume their own }.
// Without a closing brace the { becomes text, as does a } that is run on its own.
void act_group(uint16_t x) {
    EQNNODE *n = N(x);
    if (n->code == EQK_CLOSE) {
        eqn_demote(x);
        return;
    }
    for (;;) {
        uint16_t t = N(x)->next;
        while (t && reduced(t) && !is_close(t))
            t = N(t)->next;
        if (!t) {
            eqn_demote(x);
            return;
        }
        if (is_close(t)) {
            // An empty {} vanishes from the chain and leaves no box behind.
            if (N(x)->next == t) {
                unlink(t);
                unlink(x);
                return;
            }
            uint16_t last = N(t)->prev;
            uint16_t first = N(x)->next;
            unlink(t);
            cut(first, last);
            prepend_children(x, first, last);
            N(x)->flags |= EQF_BOX;
            return;
        }
        run_action(t);
    }
}

// Hangs an operator under its base on the left, after children already there, so the base remains
// the node in the chain and can take further scripts.
void attach(uint16_t x, uint16_t p) {
    unlink(x);
    append_children(p, x, x);
    N(p)->flags |= EQF_ATTACHED;
    N(x)->flags |= EQF_BOX;
}

void act_diacritic(uint16_t x) {
    uint16_t p = N(x)->prev;
    if (!p || p == g_eqn.head || !complete(p)) {
        eqn_demote(x);
        return;
    }
    attach(x, p);
}

// Does not adopt its operand: it stays in front of it as a command. With nothing to its right it
// becomes text.
void act_font(uint16_t x) {
    if (eqn_reduce_right(x, x))
        N(x)->flags |= EQF_COMMAND;
    else
        eqn_demote(x);
}

// Takes the following text node as a number and removes it from the chain. "+2" gives value 2 with
// EQF_SIGNED, "-3" is stored as 0xFFFD, and "12pt" is refused because characters are left over.
void act_numeric(uint16_t x) {
    uint16_t t = N(x)->next;
    char buf[16];
    int len = t && N(t)->code == 0 ? eqn_node_text(t, buf, (int)sizeof buf) : 0;
    // Text that fills the buffer may have been truncated, so it is not read as a number.
    if (len >= (int)sizeof buf - 1)
        len = 0;
    int i = 0, sign = 0;
    if (len > 0 && (buf[0] == '+' || buf[0] == '-'))
        sign = buf[i++] == '-' ? -1 : 1;
    long v = 0;
    int digits = 0;
    for (; i < len && buf[i] >= '0' && buf[i] <= '9'; i++, digits++)
        v = v * 10 + (buf[i] - '0') > 32767 ? 32767 : v * 10 + (buf[i] - '0');
    if (!digits || i != len) {
        eqn_demote(x);
        return;
    }
    N(x)->value = (uint16_t)(int16_t)(sign < 0 ? -v : v);
    if (sign)
        N(x)->flags |= EQF_SIGNED;
    unlink(t);
    N(x)->flags |= EQF_COMMAND;
}

// Binds a script or limit to the box on its left. In "x sub 2" the 2 goes under sub and sub goes
// under x, leaving x in the chain.
void act_attach(uint16_t x) {
    uint16_t p = N(x)->prev;
    if (!p || p == g_eqn.head || !complete(p) || !eqn_reduce_right(x, x) || !adopt_right(x)) {
        eqn_demote(x);
        return;
    }
    p = N(x)->prev; // reductions on the right leave P in place
    attach(x, p);
}

void act_radical(uint16_t x) {
    if (!eqn_reduce_right(x, x) || !adopt_right(x)) {
        eqn_demote(x);
        return;
    }
    N(x)->flags |= EQF_BOX;
}

// Takes the one box to the left as numerator, so "a b over c" leaves a outside. The denominator is
// adopted first and the numerator put ahead of it, giving children in the order numerator,
// denominator.
void act_fraction(uint16_t x) {
    uint16_t p = N(x)->prev;
    if (!p || p == g_eqn.head || !complete(p) || !eqn_reduce_right(x, x) || !adopt_right(x)) {
        eqn_demote(x);
        return;
    }
    p = N(x)->prev;
    unlink(p);
    prepend_children(x, p, p);
    N(x)->flags |= EQF_BOX;
}

void act_bigop(uint16_t x) {
    // Being marked a box before the right side is reduced lets from, to and scripts find a
    // complete base. In "sum from a to b x" both limits attach to sum, and x is then put before
    // them.
    N(x)->flags |= EQF_BOX;
    if (!eqn_reduce_right(x, x))
        return;
    // The operand goes ahead of the limits and scripts already attached.
    uint16_t last = next_box(x);
    if (!last)
        return;
    uint16_t first = N(x)->next;
    cut(first, last);
    prepend_children(x, first, last);
}

// A delimiter is a text node with at most one visible character; an empty quoted string also
// passes. A keyword demoted while its text is in the source is refused, so a brace has to be
// quoted.
int delimiter_ok(uint16_t t) {
    return t && N(t)->code == 0 && !(N(t)->flags & EQF_SOURCE) && visible_count(t) <= 1;
}

void take_delimiter(uint16_t x) {
    uint16_t t = N(x)->next;
    strip_markers(t);
    N(t)->flags = (uint16_t)((N(t)->flags & ~EQF_DEMOTED) | EQF_BOX | EQF_LEAF);
    cut(t, t);
    prepend_children(x, t, t);
    N(x)->flags |= EQF_BOX;
}

void act_left(uint16_t x) {
    if (!delimiter_ok(N(x)->next)) {
        eqn_demote(x);
        return;
    }
    take_delimiter(x);
}

void act_right(uint16_t x) {
    uint16_t l = N(x)->prev;
    // Walks back to the nearest completed left that has no partner yet. Marking each pair as
    // matched makes nested pairs close from the inside out.
    while (l && !(N(l)->code == EQK_LEFT && complete(l) && !(N(l)->flags & EQF_MATCHED)))
        l = N(l)->prev;
    if (!l || !delimiter_ok(N(x)->next)) {
        eqn_demote(x);
        return;
    }
    take_delimiter(x);
    N(l)->flags |= EQF_MATCHED;
    // The left node keeps the offset of its right node.
    N(l)->value = x;
}

// Recognises an "above" that act_above has turned into text and tagged with 50.
int is_row_mark(uint16_t off) {
    const EQNNODE *n = N(off);
    return n->code == 0 && (n->flags & EQF_DEMOTED) && n->value == 50;
}

// The group right of X, reduced: its node, or 0.
uint16_t group_operand(uint16_t x) {
    if (!eqn_reduce_right(x, x))
        return 0;
    uint16_t g = N(x)->next;
    return g && N(g)->code == EQK_OPEN && complete(g) ? g : 0;
}

void act_pile(uint16_t x) {
    uint16_t g = group_operand(x);
    if (!g) {
        eqn_demote(x);
        return;
    }
    int rows = 0;
    // The first pass only checks that each mark has a box on both sides. Nothing is changed until
    // all pass, so after a refusal the marks are still text.
    for (uint16_t t = N(g)->child; t; t = N(t)->next) {
        if (!is_row_mark(t))
            continue;
        uint16_t p = N(t)->prev, q = N(t)->next;
        if (!p || !q || !complete(p) || !complete(q) || is_row_mark(p) || is_row_mark(q)) {
            eqn_demote(x);
            return;
        }
    }
    for (uint16_t t = N(g)->child; t; t = N(t)->next) {
        if (!is_row_mark(t))
            continue;
        N(t)->code = EQK_ABOVE;
        N(t)->flags &= (uint16_t) ~(EQF_DEMOTED | EQF_LEAF);
        N(t)->value = 0;
        rows++;
    }
    N(x)->flags |= EQF_BOX | EQF_ROWS;
    // Counts the marks, not the rows: "a above b above c" stores 2.
    N(x)->value = (uint16_t)rows;
    cut(g, g);
    prepend_children(x, g, g);
}

// Becomes text at once, and the tag lets an enclosing pile turn it back into a row mark. Outside a
// pile it simply stays a word.
void act_above(uint16_t x) {
    eqn_demote(x);
    N(x)->value = 50;
}

void act_matrix(uint16_t x) {
    uint16_t g = group_operand(x);
    // Stays -1 while no column has been seen and goes to -2 when two columns differ in their mark
    // count. Either one demotes the matrix; children that are not columns are ignored.
    int rows = -1;
    for (uint16_t t = g ? N(g)->child : 0; t; t = N(t)->next) {
        if (!(N(t)->flags & EQF_ROWS))
            continue;
        if (rows >= 0 && N(t)->value != rows)
            rows = -2;
        if (rows == -2)
            break;
        rows = N(t)->value;
    }
    if (!g || rows < 0) {
        eqn_demote(x);
        return;
    }
    N(x)->flags |= EQF_BOX;
    cut(g, g);
    prepend_children(x, g, g);
}

void act_symbol(uint16_t x) {
    // Gives the node the same base flags as ordinary text but keeps its code, so it can still be
    // told apart as a symbol.
    N(x)->flags = (uint16_t)((N(x)->flags & (EQF_SOURCE | EQF_PLAIN)) | 3);
}

} // namespace

// Indexed by the class numbers given in vocabulary(), so both must keep the same order.
const EQNACTION EQNACTTAB[EQN_CLASSES] = {act_group,   act_diacritic, act_font,   act_numeric, act_attach,
                                          act_radical, act_fraction,  act_bigop,  act_left,    act_right,
                                          act_pile,    act_above,     act_matrix, act_symbol};

EQNACTION eqn_action_ptr(int cls) {
    return EQNACTTAB[cls >= 0 && cls < EQN_CLASSES ? cls : EQN_CLASS_SYMBOL];
}

// Turns an operator that cannot be applied into text that shows the word as typed. It counts as a
// complete box afterwards, so it can serve as an operand of its neighbours. The value field is
// left alone, which act_above relies on not being shared.
void eqn_demote(uint16_t node) {
    EQNNODE *n = N(node);
    n->code = 0;
    n->flags = (uint16_t)((n->flags & (EQF_SOURCE | EQF_PLAIN)) | EQF_DEMOTED | EQF_BOX | EQF_LEAF);
}

// Reduces to the right of X until its operand is ready, looking at the first box and the operator
// behind it. Returns 0 if the chain or group ends before an operand. In "a sup b sub c", sub has
// the lower code, so c binds to b before sup takes b.
int eqn_reduce_right(uint16_t x, uint16_t op) {
    (void)op;
    for (;;) {
        uint16_t n = next_box(x);
        if (!n || is_close(n))
            return 0;
        uint16_t o = n;
        if (complete(n)) {
            uint16_t f = next_box(n);
            if (!f || is_close(f) || complete(f))
                return 1;
            o = f;
        }
        uint8_t xc = N(x)->code, oc = N(o)->code;
        if (oc == EQK_CLOSE) // an unreduced } is never run from here
            return 1;
        if (oc < xc) {
            run_action(o);
        } else if (oc == xc) {
            // At equal strength these four stop, so "a over b over c" groups from the left. Other
            // operators run the later one first: "a sub b sub c" puts c under b.
            if (xc == EQK_SLASH || xc == EQK_OVER || xc == EQK_LEFT || xc == EQK_RIGHT)
                return 1;
            run_action(o);
        } else if (N(o)->flags & EQF_PREFIX) {
            run_action(o);
        } else if (N(o)->flags & EQF_INFIX) {
            uint16_t p = N(o)->prev;
            while (p && is_command(p))
                p = N(p)->prev;
            // An infix operator with no operand between X and itself turns into text and so
            // becomes the operand. In "sqrt over", the word over ends up under sqrt.
            if (!p || p == x || !complete(p))
                eqn_demote(o);
            return 1;
        } else {
            return 1;
        }
        if (g_eqn.depth >= EQN_MAX_NEST && !reduced(o))
            eqn_demote(o);
    }
}

// Runs the leftmost unreduced node until none is left. The scan restarts from the head each time
// because an action may move or remove nodes. Returns 0 when nothing remains after the head, as
// for "{}" alone.
int eqn_parse(uint16_t head) {
    g_eqn.head = head;
    g_eqn.depth = 0;
    EQNNODE *h = N(head);
    if (!h || !h->next)
        return 0;
    for (;;) {
        uint16_t t = N(head)->next;
        while (t && reduced(t))
            t = N(t)->next;
        if (!t)
            break;
        run_action(t);
    }
    return N(head)->next != 0;
}

// Copies the visible text, skipping marker groups, and always ends it with a zero, so cap must be
// at least 1. The result is the full count even when the copy was cut short, which visible_count
// relies on.
int eqn_node_text(uint16_t node, char *buf, int cap) {
    const EQNNODE *n = N(node);
    const uint8_t *p = (n->flags & EQF_SOURCE) ? g_eqn.block + n->text : g_eqn.text + n->text;
    int k = 0;
    for (int i = 0; i < n->length; i++) {
        if (!(n->flags & EQF_SOURCE) && p[i] >= 253) {
            i += 2;
            continue;
        }
        if (k < cap - 1)
            buf[k] = (char)p[i];
        k++;
    }
    buf[k < cap - 1 ? k : cap - 1] = 0;
    return k;
}
