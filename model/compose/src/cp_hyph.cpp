// The hyphenation pass over text blocks.
#include "compose/hyph.h"

#include <cstdlib>
#include <cstring>

#include "model/model.h"
#include "shell/lmutil.h"

// Rewrites a block's text with fresh break codes inside its longer words, dropping the codes left
// by an earlier pass. hyph_block copies the text out, sends it through hyph_text, or through
// hyph_indexed paragraph by paragraph, and swaps the result in. scan_text finds the words;
// hyph_word asks the exception lists first, then the library, and merges the answer into the
// output. Settings, caret and result marks travel in g_hyph, and the library, lists and cache are
// globals too, so passes must run one at a time. Until a library or a list is loaded, hyph_block
// changes nothing.
HYPHSTATE g_hyph = {{5, 5}, {0, 0}, 0, 0, 0, 0xFFFF, 0};

namespace {

HYPHLIB g_lib;
int g_lib_set = 0;

// The library's answers for words met before: text repeats its words, and
// the library takes far longer than a look-up. Words of up to 31 letters,
// one entry per hash value; emptied whenever the library or a language
// slot changes.
const int kCacheWords = 2048, kCacheLetters = 31, kCacheResult = 64;
// One slot of a direct-mapped table: a new word with the same hash simply replaces the old one.
// Failed look-ups are kept as well, with found at 0, so unknown words don't go back to the library
// either.
struct CACHED {
    uint8_t used, slot, n, found;
    uint8_t word[kCacheLetters];
    uint8_t result[kCacheResult];
};
CACHED *g_cache = nullptr;

// FNV-1a over the letters, with the slot mixed into the start value so that the same word in two
// languages usually lands in different entries. A clash does no harm, since library_word compares
// slot, length and letters before it trusts an entry.
uint32_t cache_hash(int slot, const uint8_t *word, int n) {
    uint32_t h = 2166136261u ^ (uint32_t)(slot & 1);
    for (int i = 0; i < n; i++)
        h = (h ^ word[i]) * 16777619u;
    return h % kCacheWords;
}

// The library's answer for a word, through the cache.
int library_word(int slot, const uint8_t *word, int n, uint8_t *result, int size) {
    // Both bounds guard the copies below: a longer word would overrun the entry, and a hit writes
    // kCacheResult bytes into result whatever the answer's length. Such calls go straight to the
    // library.
    if (n > kCacheLetters || size < kCacheResult)
        return g_lib.word(g_lib.ctx, slot, word, n, result, size) != 0;
    if (!g_cache)
        g_cache = static_cast<CACHED *>(calloc(kCacheWords, sizeof(CACHED)));
    // If the table can't be allocated, c stays null and each word is answered by the library:
    // slower, but with the same results.
    CACHED *c = g_cache ? &g_cache[cache_hash(slot, word, n)] : nullptr;
    if (c && c->used && c->slot == (slot & 1) && c->n == n && memcmp(c->word, word, (size_t)n) == 0) {
        if (c->found)
            memcpy(result, c->result, kCacheResult);
        return c->found;
    }
    int found = g_lib.word(g_lib.ctx, slot, word, n, result, size) != 0;
    // Only an answer that fits the entry whole is kept.
    size_t len = found ? strnlen(reinterpret_cast<const char *>(result), (size_t)size) : 0;
    // The length must stay under 64 so that the zeroed entry still ends in a null byte; an answer
    // of 64 bytes or more is returned but not remembered.
    if (c && len < (size_t)kCacheResult) {
        c->used = 1;
        c->slot = (uint8_t)(slot & 1);
        c->n = (uint8_t)n;
        c->found = (uint8_t)found;
        memcpy(c->word, word, (size_t)n);
        memset(c->result, 0, sizeof c->result);
        if (found)
            memcpy(c->result, result, len);
    }
    return found;
}

// Owns the array and each string in it. The strings keep their markers and stand in the order of
// sort_compare, which the binary search in hyph_find depends on.
struct LIST {
    char **words = nullptr;
    int count = 0;
};
LIST g_lists[2];

uint8_t class_of(int c) {
    static const struct {
        uint8_t lo, hi, cls;
    } ranges[] = {
        {26, 27, 0x01},   {3, 3, 0x04},     {5, 5, 0x04},     {7, 7, 0x04},     {23, 23, 0x04},
        {24, 24, 0x05},   {2, 2, 0x06},     {4, 4, 0x06},     {6, 6, 0x06},     {22, 22, 0x06},
        {39, 39, 0x06},   {65, 90, 0x0E},   {128, 128, 0x0E}, {142, 144, 0x0E}, {146, 146, 0x0E},
        {153, 154, 0x0E}, {165, 165, 0x0E}, {178, 178, 0x0E}, {181, 184, 0x0E}, {199, 211, 0x0E},
        {213, 217, 0x0E}, {97, 122, 0x16},  {129, 141, 0x16}, {145, 145, 0x16}, {147, 152, 0x16},
        {160, 164, 0x16}, {166, 167, 0x16}, {176, 177, 0x16}, {179, 180, 0x16}, {212, 212, 0x16},
    };
    for (const auto &r : ranges)
        if (c >= r.lo && c <= r.hi)
            return r.cls;
    return 0;
}

// Filled once at start-up, so that classifying a byte of text costs one index instead of a walk
// through the ranges. Bytes in none of the ranges get class 0.
struct CLASSTABLE {
    uint8_t t[256];
    CLASSTABLE() {
        for (int i = 0; i < 256; i++)
            t[i] = class_of(i);
    }
};
const CLASSTABLE g_class;

int is_marker(uint8_t c) {
    return c == '-' || c == '#' || c == '%' || c == '!' || c == '*';
}
// The markers that raise the compare limit; the plain '-' is the one marker that does not.
int extends(uint8_t c) {
    return c == '#' || c == '%' || c == '!' || c == '*';
}
// The code written to the text for an entry's marker. '*' gives 0 because it only lengthens the
// comparison and leaves no break.
uint8_t marker_code(uint8_t c) {
    switch (c) {
    case '!':
        return 7;
    case '#':
        return 3;
    case '%':
        return 5;
    case '-':
        return 23;
    }
    return 0;
}
// These four codes are the ones marker_code can produce. scan_text drops them from the incoming
// text and hyph_word inserts them, so the sets must stay the same or old codes would pile up with
// each pass.
int is_auto_code(uint8_t c) {
    return c == 3 || c == 5 || c == 7 || c == 23;
}

// Entry against word: <0, 0, >0. Only the first 8 letters count, each
// extending marker passed in the entry counting one letter more.
int list_compare(const uint8_t *entry, const uint8_t *word, int n) {
    int limit = HYPH_COMPARE_LETTERS, matched = 0, wi = 0;
    const uint8_t *e = entry;
    for (;;) {
        while (*e && is_marker(*e)) {
            if (extends(*e))
                limit++;
            e++;
        }
        // Reaching the limit counts as equal whatever follows, so one entry serves a family of
        // words: "demon-strate" also matches "demonstration", as both begin with the eight letters
        // "demonstr".
        if (matched >= limit)
            return 0;
        // The end of either side reads as 0 and so sorts before any letter. Below the limit, a
        // short entry matches only a word of the same length.
        int ec = *e, wc = wi < n ? word[wi] : 0;
        if (!ec && wi >= n)
            return 0;
        if (ec != wc)
            return ec - wc;
        e++;
        wi++;
        matched++;
    }
}

// list_compare wants a bare word on its right side, so the second entry is stripped of its markers
// first. The buffer is large enough because hyph_list_load refuses lines over 63 bytes.
int sort_compare(const void *a, const void *b) {
    const uint8_t *x = *(const uint8_t *const *)a, *y = *(const uint8_t *const *)b;
    uint8_t letters[64];
    int n = 0;
    for (const uint8_t *p = y; *p && n < 63; p++)
        if (!is_marker(*p))
            letters[n++] = *p;
    return list_compare(x, letters, n);
}

// The entry's breaks applied to the word.
int apply_markers(const uint8_t *entry, const uint8_t *word, int n, uint8_t *out, int size) {
    int o = 0, wi = 0, limit = HYPH_COMPARE_LETTERS, matched = 0;
    const uint8_t *e = entry;
    while (wi < n && o < size - 1) {
        if (matched >= limit)
            break;
        if (*e == '*') {
            limit++;
            e++;
            continue;
        }
        if (uint8_t code = marker_code(*e)) {
            if (*e != '-')
                limit++;
            out[o++] = code;
            e++;
            continue;
        }
        if (*e != word[wi])
            break;
        out[o++] = word[wi++];
        e++;
        matched++;
    }
    // Past the limit, or at the first letter that differs, the rest of the word follows without
    // breaks.
    while (wi < n && o < size - 1)
        out[o++] = word[wi++];
    out[o] = 0;
    return o;
}

} // namespace

const uint8_t *hyph_classes(void) {
    return g_class.t;
}

static const uint8_t *classes() {
    return g_class.t;
}

// The table is allocated again by the next library_word call that can use it, so clearing it costs
// only repeated library calls.
void hyph_cache_clear(void) {
    free(g_cache);
    g_cache = nullptr;
}

// Copies the structure, so the caller need not keep it, but what its ctx points to must outlive
// its use here. Null takes the library away. The cache goes first, because its answers belong to
// the old library.
void hyph_set_library(const HYPHLIB *lib) {
    hyph_cache_clear();
    if (lib) {
        g_lib = *lib;
        g_lib_set = 1;
    } else {
        g_lib = HYPHLIB{};
        g_lib_set = 0;
    }
}

void hyph_lists_free(void) {
    for (LIST &l : g_lists) {
        for (int i = 0; i < l.count; i++)
            free(l.words[i]);
        free(l.words);
        l = LIST{};
    }
}

// Replaces list 0 or 1 with the lines of text, one entry a line, and returns the number kept. The
// old list is freed before reading starts, so an empty text empties the list. If memory runs out,
// the entries read so far are kept and still sorted.
int hyph_list_load(int which, const char *text, size_t len) {
    if (which < 0 || which > 1)
        return 0;
    LIST &l = g_lists[which];
    for (int i = 0; i < l.count; i++)
        free(l.words[i]);
    free(l.words);
    l = LIST{};
    int cap = 0;
    size_t i = 0;
    while (i < len) {
        size_t s = i;
        while (i < len && text[i] != '\n' && text[i] != '\r')
            i++;
        size_t e = i;
        // Takes a whole run of line ends at once, so CR LF pairs and blank lines yield no empty
        // entries.
        while (i < len && (text[i] == '\n' || text[i] == '\r'))
            i++;
        while (e > s && (text[e - 1] == ' ' || text[e - 1] == '\t'))
            e--;
        if (e == s || e - s > 63)
            continue;
        if (l.count == cap) {
            cap = cap ? cap * 2 : 64;
            // The result goes into a separate pointer because a failed realloc leaves the old
            // array valid, and the list must go on owning it.
            char **w = (char **)realloc(l.words, (size_t)cap * sizeof(char *));
            if (!w)
                break;
            l.words = w;
        }
        char *w = (char *)malloc(e - s + 1);
        if (!w)
            break;
        memcpy(w, text + s, e - s);
        w[e - s] = 0;
        l.words[l.count++] = w;
    }
    if (l.count)
        qsort(l.words, (size_t)l.count, sizeof(char *), sort_compare);
    return l.count;
}

// Binary search; the word must already be in the letter case of the entries. On a miss, index
// receives the place where the word would be inserted, which is 0 for an empty list.
int hyph_find(const uint8_t *word, int n, int which, int *index) {
    const LIST &l = g_lists[which & 1];
    int lo = 0, hi = l.count - 1;
    while (lo <= hi) {
        int mid = (lo + hi) / 2;
        int c = list_compare((const uint8_t *)l.words[mid], word, n);
        if (c == 0) {
            if (index)
                *index = mid;
            return 1;
        }
        if (c < 0)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    if (index)
        *index = lo;
    return 0;
}

int hyph_exception(const uint8_t *word, int n, uint8_t *result, int size) {
    // List 1 is asked before list 0, so its entry wins when both hold the word.
    for (int which = 1; which >= 0; which--) {
        int idx;
        if (hyph_find(word, n, which, &idx)) {
            apply_markers((const uint8_t *)g_lists[which].words[idx], word, n, result, size);
            return 1;
        }
    }
    return 0;
}

namespace {

int g_footnote_depth = 0; // inside a footnote's text: references in it are copied whole

// A bounded output buffer. A write past cap sets overflow, which stays set, and is otherwise
// ignored, so callers can go on writing and test the flag once at the end.
struct OUT {
    uint8_t *p;
    uint32_t cap, n;
    int overflow;
    void put(uint8_t c) {
        if (n < cap)
            p[n++] = c;
        else
            overflow = 1;
    }
};

// The caret in the positions of the text being read (codes dropped or
// inserted before it move it by delta at the end), or CARET_NONE.
#define CARET_NONE 0xFFFFFFFFu
uint32_t g_caret_src = CARET_NONE;
int32_t g_caret_delta = 0;

// Changes before the caret move it; a change exactly at the caret does not. The shift is gathered
// apart, leaving g_caret_src in source positions so that later comparisons still hold.
void caret_adjust(uint32_t src_pos, int delta) {
    if (g_caret_src != CARET_NONE && src_pos < g_caret_src)
        g_caret_delta += delta;
}

// Hyphenates the word whose bytes stand in out[ws, out.n) (codes dropped)
// and whose letters are word[0..n).
void hyph_word(OUT &o, uint32_t ws, const uint8_t *word, int n, int slot, uint32_t src_pos) {
    if (n <= 0 || n > HYPH_WORD_MAX)
        return;
    // With keep_manual set, a word that already holds a code 22 is left exactly as typed.
    if (g_hyph.keep_manual)
        for (int i = 0; i < n; i++)
            if (word[i] == 22)
                return;
    const uint8_t *cls = classes();
    uint8_t look[HYPH_WORD_MAX + 1];
    int all_upper = 1;
    for (int i = 0; i < n; i++)
        if ((cls[word[i]] & HC_LOWER))
            all_upper = 0;
    // Brings the word to the form looked up: "Paris" becomes "paris" and "NATO" becomes "nato",
    // but capitals inside a mixed word stay, so "McDonald" becomes "mcDonald".
    for (int i = 0; i < n; i++)
        look[i] = (all_upper || i == 0) ? util_tolower(word[i]) : word[i];
    uint8_t res[HYPH_WORD_BUFFER];
    int found = hyph_exception(look, n, res, sizeof res);
    if (!found && g_lib_set && g_lib.word)
        found = library_word(slot, look, n, res, (int)sizeof res);
    if (!found)
        return;
    // Guarantees an end for the merge loop even if the library filled the whole buffer.
    res[sizeof res - 1] = 0;
    // Merge: walk the result and the word's stretch together.
    uint8_t stretch[HYPH_WORD_BUFFER * 2];
    // The stretch can be longer than n, since it also holds the attribute records met inside the
    // word. It is set aside because the merge writes over the same place in the output.
    uint32_t len = o.n - ws;
    if (len > sizeof stretch)
        return;
    memcpy(stretch, o.p + ws, len);
    o.n = ws;
    uint32_t si = 0;
    int first_letter = 1;
    for (const uint8_t *r = res; *r; r++) {
        if (is_auto_code(*r)) {
            if (first_letter)
                continue; // no break before the first letter
            o.put(*r);
            // The source position is counted back from the word's end by the bytes still to be
            // copied. For a six-letter word ending at 16 with two letters done, that is 16 - (6 -
            // 2) = 12, so a caret beyond 12 moves up by one.
            caret_adjust(src_pos - (len - si), 1);
            continue;
        }
        // Pass over attribute records inside the word.
        while (si < len && stretch[si] == TXT_ATTR && si + ATTRREC_BYTES <= len) {
            for (int k = 0; k < ATTRREC_BYTES; k++)
                o.put(stretch[si++]);
        }
        if (si >= len)
            break;
        uint8_t have = stretch[si];
        // Compared without regard to case because the look-up form was lowered; the letter written
        // is the one from the text, so capitals survive.
        if (util_tolower(have) != util_tolower(*r))
            break; // the result does not match the word: keep the rest
        o.put(have);
        si++;
        first_letter = 0;
    }
    while (si < len)
        o.put(stretch[si++]);
    // A code the result put after the last letter breaks nothing.
    if (o.n > ws && is_auto_code(o.p[o.n - 1]))
        o.n--;
}

} // namespace

static int32_t scan_text(const uint8_t *text, uint16_t n, uint8_t *out, uint32_t cap, uint16_t first,
                         uint16_t last, int hyphenate, int slot);

// Returns the new length, or -1 if the output did not fit, in which case g_hyph.caret keeps its
// old value. Output must not overlap the input.
int32_t hyph_text(const uint8_t *text, uint16_t n, uint8_t *out, uint32_t cap, uint16_t first, uint16_t last,
                  int hyphenate, int slot) {
    if (g_footnote_depth)
        return scan_text(text, n, out, cap, first, last, hyphenate, slot);
    g_caret_src = g_hyph.caret == 0xFFFF ? CARET_NONE : g_hyph.caret;
    g_caret_delta = 0;
    int32_t r = scan_text(text, n, out, cap, first, last, hyphenate, slot);
    if (g_caret_src != CARET_NONE && r >= 0) {
        int32_t c = (int32_t)g_caret_src + g_caret_delta;
        // Held to 0xFFFE at most, because 0xFFFF stands for no caret.
        g_hyph.caret = (uint16_t)(c < 0 ? 0 : c > 0xFFFE ? 0xFFFE : c);
    }
    g_caret_src = CARET_NONE;
    return r;
}

// Copies text to out, hyphenating words that begin between first and last. Earlier break codes in
// that range are dropped even when hyphenate is 0, so the same call also clears them.
static int32_t scan_text(const uint8_t *text, uint16_t n, uint8_t *out, uint32_t cap, uint16_t first,
                         uint16_t last, int hyphenate, int slot) {
    OUT o{out, cap, 0, 0};
    const uint8_t *cls = classes();
    if (last > n)
        last = n;
    if (first > last)
        first = last;
    uint32_t i = 0;
    for (; i < first; i++)
        o.put(text[i]);
    uint8_t word[HYPH_WORD_MAX + 1];
    int wn = 0;
    uint32_t ws = o.n;
    int in_word = 0;
    uint8_t len_byte = g_hyph.length[slot & 1];
    // A word must be longer than the slot's length setting: with 5, six letters is the shortest
    // that gets breaks. The position passed is where the word ended in the source, which hyph_word
    // needs for the caret.
    auto end_word = [&](uint32_t at) {
        if (in_word && hyphenate && wn > len_byte)
            hyph_word(o, ws, word, wn, slot, at);
        in_word = 0;
        wn = 0;
    };
    while (i < n) {
        uint8_t c = text[i];
        // A word begun before last is carried on to its own end; after that everything is copied
        // unchanged.
        if (i >= last && !in_word) {
            o.put(c);
            i++;
            continue;
        }
        // Copied whole, so its bytes are never taken for letters. It does not end the word: a word
        // with a change of attribute in the middle is still looked up as one.
        if (c == TXT_ATTR) {
            uint32_t e = i + ATTRREC_BYTES <= n ? i + ATTRREC_BYTES : n;
            for (; i < e; i++)
                o.put(text[i]);
            continue;
        }
        if (c == TXT_ITEM) {
            end_word((uint32_t)i);
            if (i + 3 < n && text[i + 3] == ITEM_EQUATION)
                g_hyph.equations = 1;
            int32_t e = txt_item_end(text, n, (uint16_t)i);
            uint32_t stop = e < 0 ? n : (uint32_t)e;
            int32_t L = txt_item_length(text, n, (uint16_t)i);
            if (e >= 0 && L >= 1 && text[i + 3] == ITEM_FOOTREF && g_footnote_depth == 0 &&
                i + 3 + (uint32_t)L <= stop) {
                // A footnote reference: the footnote's text inside is
                // hyphenated like text and the item's length follows it.
                uint32_t head = o.n;
                // The item's mark, its two length bytes and its type. The length is still the old
                // one here and is overwritten once the new text is known.
                for (int k = 0; k < 4; k++)
                    o.put(text[i + k]);
                uint16_t inner = (uint16_t)(L - 1);
                uint32_t base = i + 4;
                uint32_t caret = g_caret_src;
                // Inside, positions count from the footnote's text.
                if (caret != CARET_NONE)
                    g_caret_src = caret > base ? caret - base : CARET_NONE;
                uint32_t room = o.cap > o.n ? o.cap - o.n : 0;
                g_footnote_depth++;
                int32_t got = o.overflow
                                  ? -1
                                  : scan_text(text + base, inner, o.p + o.n, room, 0, inner, hyphenate, slot);
                g_footnote_depth--;
                g_caret_src = caret;
                if (got < 0 || (uint32_t)got + 1 > 0xFFFF) {
                    o.overflow = 1;
                    return -1;
                }
                o.n += (uint32_t)got;
                // The length counts the type byte as well as the text. An item of length 21 holds
                // 20 bytes of text; if three codes are added, got is 23 and 24 is written.
                wr16(o.p + head + 1, (uint16_t)(got + 1));
                for (i = base + inner; i < stop; i++)
                    o.put(text[i]);
                continue;
            }
            for (; i < stop; i++)
                o.put(text[i]);
            continue;
        }
        uint8_t k = cls[c];
        if (!in_word && (k & HC_WORD)) {
            in_word = 1;
            ws = o.n;
            wn = 0;
        }
        if (is_auto_code(c)) {
            caret_adjust(i, -1);
            i++;
            continue; // dropped; the word goes on
        }
        if (in_word && (k & HC_WORD)) {
            if (wn < HYPH_WORD_MAX)
                word[wn++] = c;
            else
                in_word = 0; // 255 letters: the word ends here, unhyphenated
        }
        // The word is finished before c is written, because hyph_word treats everything from ws to
        // the end of the output as the word.
        if (in_word && !(k & HC_GOES_ON)) {
            end_word((uint32_t)i);
        }
        o.put(c);
        i++;
    }
    end_word((uint32_t)i);
    return o.overflow ? -1 : (int32_t)o.n;
}

// Measures the paragraphs anew and writes their lengths into the index in place. Returns 1 only if
// the counted paragraphs fill the text exactly; lengths may already have been changed when it
// returns 0.
int hyph_para_lengths(uint8_t *data, uint16_t len) {
    if (!data || len < PARAINDEX_BYTES)
        return 0;
    PARAINDEX head;
    memcpy(&head, data, sizeof head);
    uint32_t pos = head.text_start;
    if ((uint32_t)PARAINDEX_BYTES + (uint32_t)head.count * PARAENTRY_BYTES > pos || pos > len)
        return 0;
    for (uint16_t i = 0; i < head.count; i++) {
        uint32_t start = pos;
        while (pos < len) {
            uint16_t next = 0;
            int c = txt_step(data, len, (uint16_t)pos, &next);
            // Items are stepped over whole, so a paragraph end inside a footnote's text does not
            // end the outer paragraph.
            if (c == TXT_ITEM) {
                int32_t e = txt_item_end(data, len, (uint16_t)pos);
                next = e < 0 ? len : (uint16_t)e;
            }
            pos = next > pos ? next : pos + 1;
            if (c == TXT_PARA_END)
                break;
        }
        uint8_t *entry = data + PARAINDEX_BYTES + (uint32_t)i * PARAENTRY_BYTES;
        wr16(entry + offsetof(PARAENTRY, length), (uint16_t)(pos - start));
    }
    return pos == len;
}

namespace {

// Returns nonzero if the tag asks for hyphenation and sets the language slot. Without a tag, the
// answer is no hyphenation and slot 0.
int tag_settings(NEARPTR tag, int *slot) {
    TAGNODE *tn = tag ? tagnode_host(tag) : nullptr;
    *slot = tn && (tn->flags & TAGF_HYPH_SECOND) ? 1 : 0;
    return tn && (tn->flags & TAGF_HYPHENATE);
}

// An indexed block: each paragraph with its own tag's settings, then the
// lengths again.
int32_t hyph_indexed(const uint8_t *src, uint16_t n, uint8_t *dst, uint32_t cap) {
    if (pidx_check(src, n) != PIDX_OK)
        return -2;
    PARAINDEX head;
    memcpy(&head, src, sizeof head);
    uint32_t o = head.text_start;
    if (o > cap)
        return -1;
    // The index is copied with its old lengths, which are out of date as soon as a code is added
    // or dropped; hyph_para_lengths corrects them at the end.
    memcpy(dst, src, o);
    uint32_t pos = head.text_start;
    for (uint16_t i = 0; i < head.count; i++) {
        PARAENTRY e;
        memcpy(&e, src + PARAINDEX_BYTES + (uint32_t)i * PARAENTRY_BYTES, sizeof e);
        int slot = 0;
        int hyph = tag_settings(e.tag, &slot);
        int32_t len = hyph_text(src + pos, e.length, dst + o, cap - o, 0, e.length, hyph, slot);
        if (len < 0)
            return -1;
        o += (uint32_t)len;
        pos += e.length;
    }
    if (o > 0xFFFF || !hyph_para_lengths(dst, (uint16_t)o))
        return -2;
    return (int32_t)o;
}

HYPHANCHORS g_anchors;

// Hands every anchor item of the block's new text to the anchor host.
void relookup_anchors(MEMHANDLE block) {
    if (!g_anchors.anchor)
        return;
    uint16_t n = mem_h_size(block);
    uint8_t *p = mem_lock(block, 1);
    if (!p)
        return;
    uint16_t pos = 0;
    if (para_is_indexed(block) && n >= PARAINDEX_BYTES)
        pos = rd16(p + offsetof(PARAINDEX, text_start));
    // Offsets and names first: the host may move the block.
    struct FOUND {
        uint16_t offset;
        char name[17];
    };
    // Room for 32 anchors; the scan stops once they are used up.
    FOUND found[32];
    int count = 0;
    while (pos < n && count < 32) {
        uint16_t next;
        int c = txt_step(p, n, pos, &next);
        if (c < 0)
            break;
        if (c == TXT_ITEM && pos + 3 < n && p[pos + 3] == ITEM_ANCHOR) {
            int32_t L = txt_item_length(p, n, pos);
            FOUND &f = found[count++];
            f.offset = pos;
            int k = 0;
            // The name ends at a '[' or after 16 characters, and control codes, break codes among
            // them, are left out so that hyphenation cannot alter it.
            for (int32_t j = 1; j < L && pos + 3 + j < n && k < 16; j++) {
                uint8_t ch = p[pos + 3 + j];
                if (ch == '[')
                    break;
                if (ch >= 32)
                    f.name[k++] = (char)ch;
            }
            f.name[k] = 0;
        }
        pos = next > pos ? next : (uint16_t)(pos + 1);
    }
    mem_lock(block, 0);
    for (int i = 0; i < count; i++)
        g_anchors.anchor(g_anchors.ctx, block, found[i].offset, found[i].name);
}

} // namespace

void hyph_set_anchor_host(const HYPHANCHORS *host) {
    g_anchors = host ? *host : HYPHANCHORS{};
}

int hyph_block(MEMHANDLE block, uint16_t first, uint16_t last) {
    g_hyph.failed = 0;
    int slot = 0;
    int hyphenate = tag_settings(para_get_tag(block, -1), &slot);
    if (!g_lib_set && !g_lists[0].count && !g_lists[1].count)
        return 0; // nothing could insert codes: plain copy is the same text
    uint16_t n = mem_h_size(block);
    if (!n)
        return 0;
    // Room for one code to every four bytes and a little more: 1000 bytes get 1282. The ceiling
    // keeps the size within 16 bits.
    uint32_t cap = (uint32_t)n + n / 4 + 32;
    if (cap > 0xFFF0)
        cap = 0xFFF0;
    MEMHANDLE outh = mem_h_alloc(mem_h_type(block), cap);
    if (!outh) {
        g_hyph.failed = 1;
        return 0;
    }
    uint8_t *src = (uint8_t *)malloc(n);
    uint8_t *dst = (uint8_t *)malloc(cap);
    uint8_t *p = mem_lock(block, 1);
    if (!src || !dst || !p) {
        if (p)
            mem_lock(block, 0);
        free(src);
        free(dst);
        mem_h_free(outh);
        g_hyph.failed = 1;
        return 0;
    }
    memcpy(src, p, n);
    mem_lock(block, 0);
    // An empty range is widened to one position, enough to take in a word that starts at first,
    // since words run on past last.
    if (last <= first)
        last = (uint16_t)(first + 1);
    g_hyph.equations = 0;
    int indexed = para_is_indexed(block);
    int32_t len =
        indexed ? hyph_indexed(src, n, dst, cap) : hyph_text(src, n, dst, cap, first, last, hyphenate, slot);
    int done = 0;
    if (len == -2) {
        mem_h_free(outh); // a damaged index: the block stays as it is
    } else if (len < 0) {
        g_hyph.failed = 1;
        mem_h_free(outh);
    } else {
        uint8_t *q = mem_lock(outh, 1);
        if (q) {
            memcpy(q, dst, (size_t)len);
            mem_lock(outh, 0);
            mem_h_resize(outh, len);
            // The caller's handle stays valid and now holds the new text, while outh carries the
            // old text and is freed below.
            mem_swap_blocks(block, outh);
            // scan_text raised this mark on meeting an equation item. The flag is only added here,
            // never taken away.
            if (g_hyph.equations)
                mem_h_set_flags(block, (uint16_t)(mem_h_flags(block) | TB_HOLDS_EQUATIONS));
            done = 1;
        }
        mem_h_free(outh);
        if (done && (mem_h_flags(block) & TB_ANCHORS))
            relookup_anchors(block);
    }
    free(src);
    free(dst);
    return done;
}

MEMHANDLE hyph_block_if_needed(MEMHANDLE block) {
    uint16_t f = block ? mem_h_flags(block) : 0;
    // While hyphenation is off, TB_CHANGED stays set, so the block is still picked up by a call
    // after it is switched on again.
    if ((f & TB_CHANGED) && !(f & TB_KEPT) && !g_hyph.off) {
        hyph_block(block, 0, 32000);
        mem_h_set_flags(block, (uint16_t)(mem_h_flags(block) & ~TB_CHANGED));
    }
    return block;
}
