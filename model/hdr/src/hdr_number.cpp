// Number formats (arabic, letters, roman numerals with overscored
// thousands, English words, the chapter's symbol strings) and the
// auto-numbering of paragraphs by the chapter's ten numbering strings.
#include "hdr/hdr.h"

#include <cstdio>
#include <cstring>

#include "compose/driver.h"
#include "lmwinlib/lmwinlib.h"
#include "shell/lmmsg.h"
#include "shell/lmutil.h"

// Working state of one numbering run: num_parse_level fills the levels and start values,
// num_visit_para advances the counters, and num_make_para reads both.
NUMSTATE g_num;

namespace {

// Upper bound on the steps of each walk along the file list or a block chain, so that a chain
// looping back on itself still ends.
const unsigned GUARD = 20000;

// The number styles all pass through here first. A negative number becomes 0, and the upper limit
// keeps n / 1000 within the ten-entry tables, which end at 9.
int32_t clamp_n(int32_t n) {
    return n < 0 ? 0 : n > NUM_MAX ? NUM_MAX : n;
}

// An attribute record whose style word is style, every other byte as the tag.
void put_style_record(HDROUT *out, uint16_t style) {
    uint8_t rec[ATTRREC_BYTES] = {TXT_ATTR, 255, 255, (uint8_t)style, (uint8_t)(style >> 8),
                                  255,      255, 255, TXT_ATTR};
    hdr_put(out, rec, ATTRREC_BYTES);
}

// Roman letters are written in small letters; '*' marks the next letter
// overscored.
void put_roman(const char *s, int upper, HDROUT *out) {
    for (; *s; s++) {
        bool over = *s == '*';
        if (over)
            s++;
        // A '*' with no letter after it ends the text here, before the loop's own step could move
        // past the terminator.
        if (!*s)
            break;
        uint8_t c = upper ? util_toupper((uint8_t)*s) : (uint8_t)*s;
        if (!over) {
            hdr_put_char(out, c);
            continue;
        }
        // The overscored letter and its two records are one unit.
        uint8_t unit[2 * ATTRREC_BYTES + 1];
        HDROUT u = hdr_out(unit, sizeof unit + 1);
        put_style_record(&u, NUM_OVERSCORE);
        hdr_put_char(&u, c);
        put_style_record(&u, ATTR_STYLE_TAG);
        hdr_put(out, unit, sizeof unit);
    }
}

const char *const units_words[20] = {"",        "one",     "two",       "three",    "four",
                                     "five",    "six",     "seven",     "eight",    "nine",
                                     "ten",     "eleven",  "twelve",    "thirteen", "fourteen",
                                     "fifteen", "sixteen", "seventeen", "eighteen", "nineteen"};
// The first two entries are empty because num_words takes everything below twenty from
// units_words.
const char *const tens_words[10] = {"",      "",      "twenty",  "thirty", "forty",
                                    "fifty", "sixty", "seventy", "eighty", "ninety"};

} // namespace

// ---- Styles ----

void num_arabic(int32_t n, HDROUT *out) {
    char text[8];
    snprintf(text, sizeof text, "%d", (int)clamp_n(n));
    hdr_put_text(out, text);
}

// Letters count 1 = a, 26 = z, 27 = aa, with no digit for zero; 0 writes nothing. Taking 1 off
// before each division gives this: 28 becomes 27, yielding b and leaving 1, which becomes 0 and
// yields a, so the result is "ab". The letters come out last first and are reversed afterwards.
// Three letters reach 18278.
void num_alpha(int32_t n, int upper, HDROUT *out) {
    n = clamp_n(n);
    char text[4] = {};
    int k = 0;
    char rev[4];
    while (n > 0 && k < 3) {
        n--;
        rev[k++] = (char)('a' + n % 26);
        n /= 26;
    }
    for (int i = 0; i < k; i++)
        text[i] = rev[k - 1 - i];
    text[k] = 0;
    for (int i = 0; i < k; i++)
        hdr_put_char(out, upper ? util_toupper((uint8_t)text[i]) : (uint8_t)text[i]);
}

// Each decimal digit picks its letters from a table, so 1994 is m, cm, xc, iv, and 4000 is m
// followed by an overscored v. The short forms apply to the whole number only: 49 is "il", but
// 1049 is "mxlix". Zero finds four empty entries and writes nothing.
void num_roman(int32_t n, int upper, HDROUT *out) {
    n = clamp_n(n);
    switch (n) {
    case 49:
        put_roman("il", upper, out);
        return;
    case 99:
        put_roman("ic", upper, out);
        return;
    case 999:
        put_roman("im", upper, out);
        return;
    case 9999:
        put_roman("i*x", upper, out);
        return;
    default:
        break;
    }
    static const char *const thousands[10] = {"",   "m",   "mm",   "mmm",   "m*v",
                                              "*v", "*vm", "*vmm", "*vmmm", "m*x"};
    static const char *const hundreds[10] = {"", "c", "cc", "ccc", "cd", "d", "dc", "dcc", "dccc", "cm"};
    static const char *const tens[10] = {"", "x", "xx", "xxx", "xl", "l", "lx", "lxx", "lxxx", "xc"};
    static const char *const units[10] = {"", "i", "ii", "iii", "iv", "v", "vi", "vii", "viii", "ix"};
    put_roman(thousands[n / 1000], upper, out);
    put_roman(hundreds[n / 100 % 10], upper, out);
    put_roman(tens[n / 10 % 10], upper, out);
    put_roman(units[n % 10], upper, out);
}

void num_words(int32_t n, int style, HDROUT *out) {
    n = clamp_n(n);
    char text[96] = {};
    if (n == 0)
        strcpy(text, "zero");
    else {
        // Puts a space before every word but the first, so a number without thousands or hundreds
        // does not begin with a blank.
        auto add = [&](const char *w) {
            if (text[0])
                strcat(text, " ");
            strcat(text, w);
        };
        if (n >= 1000) {
            add(units_words[n / 1000]);
            strcat(text, " thousand");
        }
        if (n / 100 % 10) {
            add(units_words[n / 100 % 10]);
            strcat(text, " hundred");
        }
        // The last two digits are handled together because 1 to 19 are single words: 2115 ends in
        // "fifteen", while 2121 ends in "twenty-one".
        int r = n % 100;
        if (r >= 20) {
            add(tens_words[r / 10]);
            if (r % 10) {
                strcat(text, "-");
                strcat(text, units_words[r % 10]);
            }
        } else if (r > 0)
            add(units_words[r]);
    }
    for (int i = 0; text[i]; i++) {
        uint8_t c = (uint8_t)text[i];
        // The letter after a hyphen also starts a word, so the title style gives "Twenty-One".
        bool start = i == 0 || text[i - 1] == ' ' || text[i - 1] == '-';
        if (style == NUM_WORDS_UPPER || (style == NUM_WORDS_TITLE && start))
            c = util_toupper(c);
        hdr_put_char(out, c);
    }
}

// The eight symbol strings are used in turn, from foot_texts[1] to foot_texts[8]: 8 takes the last
// and 9 the first again. Zero also takes the first, since n - 1 would give a negative index.
void num_code_text(int32_t n, HDROUT *out) {
    n = clamp_n(n);
    int k = n == 0 ? 0 : (int)((n - 1) % 8);
    char s[5];
    memcpy(s, chapter_set.foot_texts[1 + k], 4);
    // The four bytes copied may hold no terminator, so one is added.
    s[4] = 0;
    hdr_put_text(out, s);
}

void num_format(int style, int32_t n, HDROUT *out) {
    switch (style) {
    case NUM_UPPER_ALPHA:
    case NUM_LOWER_ALPHA:
        num_alpha(n, style == NUM_UPPER_ALPHA, out);
        break;
    case NUM_UPPER_ROMAN:
    case NUM_LOWER_ROMAN:
        num_roman(n, style == NUM_UPPER_ROMAN, out);
        break;
    case NUM_WORDS_TITLE:
    case NUM_WORDS_UPPER:
    case NUM_WORDS_LOWER:
        num_words(n, style, out);
        break;
    case NUM_SYMBOLS:
        num_code_text(n, out);
        break;
    default:
        num_arabic(n, out);
        break;
    }
}

// ---- Numbering strings ----

namespace {

// The result travels in the high bits of an item's kind and reaches num_format unchanged, so these
// values have to agree with the NUM_ style constants. -1 makes parse_counter reject the item.
int style_of(char c) {
    switch (c) {
    case '1':
        return 0;
    case 'A':
        return 1;
    case 'a':
        return 2;
    case 'I':
        return 3;
    case 'i':
        return 4;
    default:
        return -1;
    }
}

// The counter of a tag: shared with an earlier level counting the same
// tag, else the next free one (the twentieth once all are taken).
uint8_t take_counter(int level, const char *name, uint16_t start, bool *shared) {
    *shared = false;
    // Sharing lets a deeper level repeat the number of a higher one. The start value given with a
    // shared tag is ignored; the first item's value stands. Counters are handed out in order of
    // first appearance, and num_visit_para relies on that order when it resets the later ones.
    for (int l = 0; l < level; l++) {
        NUMLEVEL &v = g_num.level[l];
        for (int i = 0; i < v.count; i++)
            if ((v.kind[i] & 0x0F) == NI_COUNTER && util_stricmp(v.text[i], name) == 0) {
                *shared = true;
                return v.counter[i];
            }
    }
    if (g_num.used < NUM_COUNTERS) {
        uint8_t c = g_num.used++;
        g_num.start[c] = start;
        return c;
    }
    *shared = true;
    return NUM_COUNTERS - 1;
}

// Appends an item, cutting text that is too long, and returns false when the level is full. The
// counter is left at NUM_NONE, so a counter item needs its index stored after this call.
bool add_item(NUMLEVEL &v, uint8_t kind, const char *text, size_t n) {
    if (v.count >= NUM_ITEMS)
        return false;
    if (n >= CHP_NUMSTRING_BYTES)
        n = CHP_NUMSTRING_BYTES - 1;
    memcpy(v.text[v.count], text, n);
    v.text[v.count][n] = 0;
    v.kind[v.count] = kind;
    v.counter[v.count] = NUM_NONE;
    v.count++;
    return true;
}

// A counter item "[*name,s]", "[*name,s,n]" or "[*name]" from open to
// close (its brackets): its tag name, style and start value; false when it
// is no such item.
bool parse_counter(const char *open, const char *close, char *tag, int *style_out, uint16_t *start_out) {
    const char *name = open + 2;
    const char *comma = nullptr;
    for (const char *p = name; p < close; p++)
        if (*p == ',') {
            comma = p;
            break;
        }
    const char *name_end = comma ? comma : close;
    if (name_end == name)
        return false;
    int style = NI_STYLE_NONE;
    uint16_t start = 0;
    if (comma) {
        // At least one character must stand between the comma and the closing bracket, and it must
        // be a known style letter.
        if (comma + 2 > close || (style = style_of(comma[1])) < 0)
            return false;
        const char *p = comma + 2;
        if (p < close) {
            if (*p != ',')
                return false;
            p++;
            int32_t v = 0;
            bool digits = false;
            for (; p < close && *p >= '0' && *p <= '9'; p++) {
                digits = true;
                // Further digits are read but no longer added once the value reaches 100000, so a
                // long number cannot overflow.
                if (v < 100000)
                    v = v * 10 + (*p - '0');
            }
            if (!digits || p != close)
                return false;
            // Stored one lower because num_visit_para counts up before the number is written:
            // "[*sec,A,5]" stores 4 and the first paragraph gets 5, shown as E. A start of 0 is
            // stored as 0, the same as 1.
            start = (uint16_t)(v > 0 ? (v > NUM_MAX ? NUM_MAX - 1 : v - 1) : 0);
        }
    }
    size_t n = (size_t)(name_end - name);
    if (n >= CHP_NUMSTRING_BYTES)
        n = CHP_NUMSTRING_BYTES - 1;
    memcpy(tag, name, n);
    tag[n] = 0;
    *style_out = style;
    *start_out = start;
    return true;
}

} // namespace

// Splits one numbering string into items in their written order. "Part [*h1,1]" becomes the
// literal "Part " and a counter item for h1. Levels must be parsed in ascending order, since
// take_counter looks for shared tags in the levels before this one.
void num_parse_level(int level, const char *string) {
    if (level < 0 || level >= NUM_LEVELS)
        return;
    NUMLEVEL &v = g_num.level[level];
    memset(&v, 0, sizeof v);
    // -1 means that not all counter items of the level have been met yet, so it produces no
    // paragraph.
    v.complete = -1;
    char s[CHP_NUMSTRING_BYTES + 1];
    // The string may fill its field without a terminator, so it is copied and ended here.
    memcpy(s, string, CHP_NUMSTRING_BYTES);
    s[CHP_NUMSTRING_BYTES] = 0;
    const char *l = hdr_letters();
    char literal[CHP_NUMSTRING_BYTES + 1];
    size_t lit = 0;
    // Stores the literal text gathered so far. It has to run before each item is added, or the
    // text would land after it. Literals are born with NI_MET, so they never hold back a level's
    // completion.
    auto flush = [&]() {
        if (lit)
            add_item(v, NI_LITERAL | NI_STYLE_NONE << 4 | NI_MET, literal, lit);
        lit = 0;
    };
    const char *p = s;
    while (*p) {
        if (*p == '[') {
            const char *close = strchr(p + 1, ']');
            if (close) {
                size_t n = (size_t)(close - p - 1);
                const char *b = p + 1;
                bool taken = false;
                char tag[CHP_NUMSTRING_BYTES];
                int style;
                uint16_t start;
                if (n >= 1 && b[0] == '*' && parse_counter(p, close, tag, &style, &start)) {
                    flush();
                    // Checked before take_counter so that an item with no room does not use up a
                    // counter. It also ensures that add_item succeeds and that count - 1 is the
                    // new item.
                    if (v.count < NUM_ITEMS) {
                        bool shared;
                        uint8_t counter = take_counter(level, tag, start, &shared);
                        add_item(v, (uint8_t)(NI_COUNTER | style << 4), tag, strlen(tag));
                        v.counter[v.count - 1] = counter;
                    }
                    taken = true;
                } else if (n == 3 && util_toupper((uint8_t)b[0]) == 'T' &&
                           util_toupper((uint8_t)b[1]) == 'A' && util_toupper((uint8_t)b[2]) == 'B') {
                    flush();
                    taken = add_item(v, NI_LITERAL | NI_STYLE_NONE << 4 | NI_MET, "\t", 1);
                } else if (n == 2 && util_toupper((uint8_t)b[0]) == (uint8_t)l[HV_CHAPTER] &&
                           util_toupper((uint8_t)b[1]) == (uint8_t)l[HV_NUMBER_MARK]) {
                    flush();
                    taken = add_item(v, NI_CHAPTER | NI_STYLE_NONE << 4 | NI_MET, "", 0);
                } else if (n == 1 && b[0] == '-') {
                    flush();
                    // "[-]" adds no item. It makes this level the first one written, so
                    // num_make_para leaves out the text of the levels above it, here and for
                    // deeper levels.
                    v.first_out = (uint8_t)level;
                    taken = true;
                }
                if (taken) {
                    p = close + 1;
                    continue;
                }
            }
        }
        // A "[" that starts no item goes on as literal text.
        if (lit < CHP_NUMSTRING_BYTES)
            literal[lit++] = *p;
        p++;
    }
    flush();
}

// Records that a tag has occurred. The item that was the last to be met becomes the level's
// trigger: from then on, each paragraph with its tag gets a number. With h1 and h2 in one string,
// and h1 occurring first, h2 is the trigger.
void num_mark_seen(int level, int item) {
    NUMLEVEL &v = g_num.level[level];
    v.kind[item] |= NI_MET;
    for (int i = 0; i < v.count; i++)
        if (!(v.kind[i] & NI_MET))
            return;
    v.complete = (int8_t)item;
}

// Takes the name from the field for this level in message 1143, or "Z_NUMBER1" and so on when that
// field is missing or empty. The body tag list is made current for the tag calls and the caller's
// list is put back afterwards.
NEARPTR num_level_tag(int level) {
    char name[TAG_NAME_BYTES + 8];
    int left = 0;
    util_pick_field(name, sizeof name, msg_text(1143), level, &left);
    if (left || !name[0])
        snprintf(name, sizeof name, "Z_NUMBER%d", level + 1);
    name[TAG_NAME_BYTES - 1] = 0;
    TAGLIST *keep = tag_list;
    tag_list = &tag_lists[TAGLIST_BODY];
    NEARPTR tag = ptag_generated_tag(name);
    if (tag) {
        TAGREC *copy = ptag_copy(tag);
        if (copy && copy->fkey != TAG_FKEY_GENERATED) {
            copy->fkey = TAG_FKEY_GENERATED;
            ptag_store(tag, copy);
        }
    }
    tag_list = keep;
    return tag;
}

// Takes a block out of its chain without freeing it. The block does not tell which file it belongs
// to, so all file descriptors are searched for references to it; a flow position in the block
// moves to the start of the next one.
void num_unlink_block(MEMHANDLE block) {
    MEMHANDLE prev = mem_h_prev(block), next = mem_h_next(block);
    if (prev)
        mem_h_set_next(prev, next);
    if (next)
        mem_h_set_prev(next, prev);
    mem_h_set_next(block, 0);
    mem_h_set_prev(block, 0);
    NEARPTR e = chp_file_list;
    for (unsigned g = 0; e && g < GUARD; g++) {
        CHPFILEDESC *d = chp_file_desc(e);
        if (d && d->first_block == block)
            d->first_block = next;
        if (d && d->flow_block == block) {
            d->flow_block = next;
            d->flow_offset = 0;
            d->flow_para = 0;
        }
        e = chp_file_host(e)->next;
    }
}

// Links fresh in front of block and moves a file's first block to it if needed. A flow position
// moves only when it is at the very start of block; one further in stays, as the text before it
// has already been passed.
void num_insert_before(MEMHANDLE block, MEMHANDLE fresh) {
    MEMHANDLE prev = mem_h_prev(block);
    mem_h_set_prev(fresh, prev);
    mem_h_set_next(fresh, block);
    mem_h_set_prev(block, fresh);
    if (prev)
        mem_h_set_next(prev, fresh);
    NEARPTR e = chp_file_list;
    for (unsigned g = 0; e && g < GUARD; g++) {
        CHPFILEDESC *d = chp_file_desc(e);
        if (d && d->first_block == block)
            d->first_block = fresh;
        if (d && d->flow_block == block && d->flow_offset == 0)
            d->flow_block = fresh;
        e = chp_file_host(e)->next;
    }
}

void num_delete_generated(void) {
    NEARPTR e = chp_file_list;
    for (unsigned g = 0; e && g < GUARD; g++) {
        CHPFILE *f = chp_file_host(e);
        CHPFILEDESC *d = chp_file_desc(e);
        if (f && d && f->kind == CHPK_TEXT) {
            MEMHANDLE b = d->first_block;
            for (unsigned h = 0; b && h < GUARD; h++) {
                // Read first, because unlinking clears the block's links and the block is then
                // freed.
                MEMHANDLE next = mem_h_next(b);
                if (mem_h_flags(b) & TB_NUMBERING) {
                    num_unlink_block(b);
                    mem_h_free(b);
                }
                b = next;
            }
        }
        e = chp_file_host(e)->next;
    }
}

// Joins the items of all levels from the last "[-]" down to this one into a paragraph before
// block. If level 0 is "[*h1,1]" and level 1 is ".[*h2,1]", counters of 2 and 3 give "2.3".
// Returns 1 when a paragraph was inserted, 0 when the text is empty or memory cannot be had.
int num_make_para(MEMHANDLE block, int level) {
    uint8_t text[NUM_PARA_MAX];
    HDROUT out = hdr_out(text, NUM_PARA_MAX - 1); // room for the 25
    int first = 0;
    for (int k = 0; k <= level; k++)
        if (g_num.level[k].first_out > first)
            first = g_num.level[k].first_out;
    for (int k = first; k <= level; k++) {
        NUMLEVEL &v = g_num.level[k];
        for (int i = 0; i < v.count; i++) {
            int what = v.kind[i] & 0x0F, style = (v.kind[i] >> 4) & 7;
            if (what == NI_LITERAL)
                hdr_expand_into(0, 0, v.text[i], &out, 0);
            else if (what == NI_CHAPTER)
                num_format(chapter_set.number_format & 0x7F, (int32_t)chapter_set.number_minus_1 + 1, &out);
            else if (what == NI_COUNTER && style != NI_STYLE_NONE && v.counter[i] < NUM_COUNTERS)
                num_format(style, g_num.counter[v.counter[i]], &out);
        }
    }
    uint16_t n = (uint16_t)(out.p - text);
    if (n == 0)
        return 0;
    text[n++] = TXT_PARA_END;
    NEARPTR tag = num_level_tag(level);
    MEMHANDLE fresh = mem_h_alloc(tag, n);
    uint8_t *p = fresh ? mem_lock(fresh, 1) : nullptr;
    if (!p) {
        if (fresh)
            mem_h_free(fresh);
        return 0;
    }
    memcpy(p, text, n);
    mem_lock(fresh, 0);
    mem_h_set_type(fresh, tag);
    mem_h_set_flags(fresh, TB_NUMBERING_MARK);
    num_insert_before(block, fresh);
    return 1;
}

// Counts one paragraph and inserts the numbers its tag triggers. Counting comes before writing, so
// the number includes this paragraph, and a paragraph that completes a level is itself numbered.
// New paragraphs go in front, so the block returned is the one passed in.
MEMHANDLE num_visit_para(MEMHANDLE block) {
    TAGREC *r = tagrec_host(mem_h_type(block));
    if (!r)
        return block;
    // The numbering strings name tags in the file set: compare a copy.
    char name[TAG_NAME_BYTES + 1];
    memcpy(name, r->name, TAG_NAME_BYTES);
    name[TAG_NAME_BYTES] = 0;
    lmw_prog_to_oem(name);
    bool first_match = true;
    for (int l = 0; l < NUM_LEVELS; l++) {
        NUMLEVEL &v = g_num.level[l];
        for (int i = 0; i < v.count; i++) {
            if ((v.kind[i] & 0x0F) != NI_COUNTER || util_stricmp(v.text[i], name) != 0)
                continue;
            if (v.complete < 0)
                num_mark_seen(l, i);
            // Several levels may name the same tag through a shared counter; only the first match
            // counts, or one paragraph would raise the number more than once.
            if (first_match) {
                first_match = false;
                uint8_t c = v.counter[i];
                if (c < NUM_COUNTERS) {
                    if (g_num.counter[c] < 0xFFFF)
                        g_num.counter[c]++;
                    // Later counters start over: after 2.3, the next h1 paragraph makes the first
                    // counter 3 and puts the h2 counter back to its start value.
                    for (int k = c + 1; k < NUM_COUNTERS; k++)
                        g_num.counter[k] = g_num.start[k];
                }
            }
            if (v.complete == i)
                num_make_para(block, l);
        }
    }
    return block;
}

void num_generate_all(void) {
    memset(&g_num, 0, sizeof g_num);
    for (int l = 0; l < NUM_LEVELS; l++)
        num_parse_level(l, chapter_set.numstrings[l]);
    NEARPTR e = chp_file_list;
    for (unsigned g = 0; e && g < GUARD; g++) {
        CHPFILE *f = chp_file_host(e);
        CHPFILEDESC *d = chp_file_desc(e);
        if (f && d && f->kind == CHPK_TEXT) {
            // Each text file counts from the start values again, while the met marks and triggers
            // carry on from file to file.
            memcpy(g_num.counter, g_num.start, sizeof g_num.counter);
            MEMHANDLE b = d->first_block;
            for (unsigned h = 0; b && h < GUARD; h++) {
                MEMHANDLE next = mem_h_next(b);
                uint16_t flags = mem_h_flags(b);
                // Numbers are inserted before b and next is already known, so the walk does not
                // come across the paragraphs it creates.
                if (!(flags & (TB_HIDDEN | TB_NUMBERING)))
                    num_visit_para(b);
                b = next;
            }
        }
        e = chp_file_host(e)->next;
    }
}

// Old numbers are removed first, so running this again does not double them, and with
// CHF_AUTONUMBER off the chapter ends up without any. A nonzero ask also resets the current page
// and tells the host that the chapter has changed.
void num_renumber_chapter(int ask) {
    num_delete_generated();
    if (ask) {
        cur_page_no = -1;
        const MDLHOST *h = mdl_host();
        if (h && h->chp_mark_changed)
            h->chp_mark_changed(h->ctx, 0);
    }
    if (chapter_flags & CHF_AUTONUMBER)
        num_generate_all();
}
