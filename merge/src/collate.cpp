// Sort tables, code pages, substitution tables and the wildcard matcher.
#include "tlx/collate.h"

#include "dos/dos.h"
#include "qrn_qfs/qrn_qfs.h"
#include "rax/rax.h"
#include "tlx/messages.h"
#include "tlx/recipe.h"
#include "win/charclass.h"
#include "win/kernel.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

// Maps bytes to sort weights, character classes and code pages, rewrites text from a dictionary,
// and tests strings against wildcard patterns. The shared object col ties these together:
// SortUseTable picks the table that SortCollate, the letter tests and DicTranslate read, and a
// built-in one stands in while none is set. CpLoadCodePages has to fill the list before a code
// page other than ANSI can be found or applied. DicLoadTable opens its database through
// tlx_dic_api and hands the caller a table that DicTranslate also uses for its output.
uint32_t tlx_dic_api = 0;

namespace {

struct CollateState {
    const uint8_t *table = nullptr; // the table in use
    // Two bytes per character: the class at 2 * c and the sort weight at 2 * c + 1. Tables given
    // to SortUseTable need the same layout.
    uint8_t fallback[SORT_TABLE_SIZE];
    bool fallback_made = false;
    bool negative_key = false; // sign of the numeric key being collated
    std::vector<CODEPAGE> codepages;
    char *translation = nullptr; // CP_BUFFER_SIZE bytes
    ~CollateState() { free(translation); }
};

CollateState col;

// The weight is the character's own code, so an unchanged table sorts in byte order.
void fill_default(uint8_t *t) {
    for (int c = 0; c < 256; c++) {
        uint8_t cls = SC_LETTER;
        if (IsCharAlpha((char)c))
            cls = SC_LETTER;
        else if (c < 128 && isdigit(c))
            cls = SC_DIGIT;
        else if (c < 128 && ispunct(c))
            cls = SC_PUNCT;
        else if (c < 128 && isspace(c))
            cls = SC_SPACE;
        t[2 * c] = cls;
        t[2 * c + 1] = (uint8_t)c;
    }
}

const uint8_t *table() {
    if (col.table)
        return col.table;
    if (!col.fallback_made) {
        fill_default(col.fallback);
        col.fallback_made = true;
    }
    return col.fallback;
}

bool alpha(uint8_t c) {
    return table()[2 * c] == SC_ALPHA;
}

// The program directory with its separator.
std::string program_dir() {
    std::string dir = RecipeGetItem(225);
    if (!dir.empty() && dir.back() != '\\' && dir.back() != '/' && dir.back() != ':')
        dir += '\\';
    return dir;
}

// A number with automatic base ("0x" hexadecimal, leading 0 octal).
bool auto_number(const char *p, long *value, const char **end) {
    char *e = nullptr;
    long v = strtol(p, &e, 0);
    if (e == p)
        return false;
    *value = v;
    *end = e;
    return true;
}

// Changes a table that already holds the defaults. Characters the file doesn't list keep their
// entries, and lines before the first heading are ignored.
void read_sort_file(QFSFILE *f, uint8_t *t) {
    static const char codes[] = "[ALPHA CODES]";     // string 1054
    static const char weights[] = "[ALPHA WEIGHTS]"; // string 1055
    char line[257];
    int section = 0; // 1 codes, 2 weights
    unsigned k = 0;  // weights line counter, held at 255
    while (QfsReadLine(f, line, sizeof line)) {
        if (strcmp(line, codes) == 0) {
            section = 1;
            continue;
        }
        if (strcmp(line, weights) == 0) {
            section = 2;
            k = 0;
            continue;
        }
        if (section == 1) {
            for (const unsigned char *p = (const unsigned char *)line; *p; p++)
                t[2 * *p] = SC_ALPHA;
        } else if (section == 2) {
            if (k < 255)
                k++;
            for (const char *p = line; *p;) {
                unsigned char c = (unsigned char)*p;
                // {CHR:0x41} gives the line's weight to entry 65. If the form is malformed or the
                // number is outside 0 to 255, the brace and what follows count as ordinary
                // characters.
                if (c == '{' && strncmp(p + 1, "CHR:", 4) == 0) {
                    long n;
                    const char *e;
                    if (auto_number(p + 5, &n, &e) && *e == '}' && n >= 0 && n <= 255) {
                        t[2 * n + 1] = (uint8_t)k;
                        p = e + 1;
                        continue;
                    }
                }
                t[2 * c + 1] = (uint8_t)k;
                p++;
            }
        }
    }
}

} // namespace

extern "C" {

// ---- Sort tables ----

int16_t SortBuildDefaultTable(uint8_t **t) {
    if (!t)
        return RCP_INVALID;
    // *t must be null or a block from malloc, because it is freed below. If this allocation fails,
    // the old table stays.
    auto *n = (uint8_t *)malloc(SORT_TABLE_SIZE);
    if (!n)
        return TlxMemoryError();
    fill_default(n);
    // The table about to be freed may be the one in use; clearing it sends table() back to the
    // fallback instead of to freed memory.
    if (col.table == *t)
        col.table = nullptr;
    free(*t);
    *t = n;
    return 0;
}

// Returns 1 only when the sort file was read. After a 0 for a missing file, *t still holds the
// default table, which is built first.
int16_t SortLoadTable(uint8_t **t, char *name) {
    if (SortBuildDefaultTable(t) != 0)
        return 0;
    // An empty name is filled in for the caller, so it must point to a writable buffer of
    // SORT_NAME_SIZE bytes.
    if (name && !name[0])
        snprintf(name, SORT_NAME_SIZE, "ansi.srt");
    std::string path = program_dir() + (name ? name : "ansi.srt");
    QFSFILE *f = QfsOpen(nullptr, path.c_str(), nullptr, 1);
    if (!f)
        return 0;
    read_sort_file(f, *t);
    QfsClose(f);
    return 1;
}

// Keeps the pointer without copying, so the table must outlive its use. Null selects the fallback.
void SortUseTable(const uint8_t *t) {
    col.table = t;
}

int16_t SortIsAlpha(uint8_t c) {
    return alpha(c) ? 1 : 0;
}
int16_t SortIsNotAlpha(uint8_t c) {
    return alpha(c) ? 0 : 1;
}

// Returns the byte to compare in place of c. For numeric keys the leading sign byte sets
// negative_key for the digits after it, so a key's bytes must be passed in order from the first.
uint8_t SortCollate(uint8_t c, char direction, int16_t numeric) {
    bool down = direction == 'D';
    if (!numeric) {
        uint8_t w = table()[2 * c + 1];
        return down && w ? (uint8_t)(255 - w) : w;
    }
    // 3 and 1 are the sign bytes that DbNumKeyText writes, 1 for negative values. In ascending
    // order they become 9 and 0, which puts negative keys first.
    if (c == 3) {
        col.negative_key = false;
        return down ? '0' : '9';
    }
    if (c == 1) {
        col.negative_key = true;
        return down ? '9' : '0';
    }
    // 105 is '0' plus '9', so this swaps 0 with 9, 1 with 8 and so on. Among negative values the
    // larger magnitude sorts first: the digits 5 and 7 of -5 and -7 become 4 and 2. In descending
    // order the two reversals cancel out.
    if (col.negative_key != down)
        return (uint8_t)(105 - c);
    return c;
}

// ---- Code pages ----

int16_t CpLoadCodePages(int16_t allocate) {
    // Pointers from CpName and CpTable lead into this list and go stale here. A return of 0
    // further down leaves the list empty.
    col.codepages.clear();
    if (allocate && !col.translation) {
        col.translation = (char *)calloc(CP_BUFFER_SIZE, 1);
        if (!col.translation) {
            TlxMemoryError();
            return 0;
        }
    }
    char dir[DOS_MAXPATH + 1];
    std::string ansi = RecipeGetItem(225);
    if (ansi.size() >= sizeof dir)
        return 0;
    AnsiToOem(ansi.c_str(), dir);
    if (QfsNormalizeDir(dir) == 0)
        return 0;
    std::string folder = dir;
    if (folder.size() > 3)
        folder += '\\';
    DOSFIND find;
    for (int r = dos_find_first((folder + "*.CPT").c_str(), 0, &find); r == DOSERR_NONE;
         r = dos_find_next(&find)) {
        // A code page file is a bare table of 256 target bytes, indexed by source byte; other
        // sizes are skipped.
        if (find.size != 256)
            continue;
        HFILE h = QfsOpenFile(nullptr, QFS_READ, (folder + find.name).c_str());
        if (h == HFILE_ERROR)
            continue;
        CODEPAGE cp{};
        UINT got = _lread(h, cp.table, 256);
        _lclose(h);
        if (got != 256)
            continue;
        std::string base = std::string(find.name).substr(0, std::string(find.name).find('.'));
        char name[CP_NAME_SIZE] = {0};
        OemToAnsi(base.substr(0, CP_NAME_SIZE - 1).c_str(), name);
        memcpy(cp.name, name, CP_NAME_SIZE);
        cp.name[CP_NAME_SIZE - 1] = 0;
        col.codepages.push_back(cp);
    }
    char kb[CP_NAME_SIZE];
    snprintf(kb, sizeof kb, "PC%d", GetKBCodePage());
    // If no file supplied the keyboard's code page, its table is made by converting all 256 byte
    // values from OEM to ANSI.
    if (CpFindByName(kb) <= 0) {
        CODEPAGE cp{};
        snprintf(cp.name, sizeof cp.name, "%s", kb);
        char oem[256];
        for (int i = 0; i < 256; i++)
            oem[i] = (char)i;
        OemToAnsiBuff(oem, (char *)cp.table, 256);
        col.codepages.push_back(cp);
    }
    return (int16_t)col.codepages.size();
}

void CpFreeCodePages(void) {
    col.codepages.clear();
    free(col.translation);
    col.translation = nullptr;
}

int16_t CpCount(void) {
    return (int16_t)col.codepages.size();
}

// Numbers are 1-based positions in the loaded list, 0 is ANSI, and -1 means a null or unknown
// name. Case is ignored.
int16_t CpFindByName(const char *name) {
    if (!name)
        return -1;
    if (strcasecmp(name, "ANSI") == 0)
        return 0;
    for (size_t i = 0; i < col.codepages.size(); i++) {
        if (strcasecmp(col.codepages[i].name, name) == 0)
            return (int16_t)(i + 1);
    }
    return -1;
}

const char *CpName(int16_t number) {
    if (number == 0)
        return "ANSI";
    if (number < 0 || (size_t)number > col.codepages.size())
        return "";
    return col.codepages[(size_t)number - 1].name;
}

const uint8_t *CpTable(const char *name) {
    int16_t n = CpFindByName(name);
    return n > 0 ? col.codepages[(size_t)n - 1].table : nullptr;
}

void CpTranslateBytes(uint8_t *bytes, uint16_t count, int16_t number) {
    if (!bytes || number <= 0 || (size_t)number > col.codepages.size())
        return;
    const uint8_t *t = col.codepages[(size_t)number - 1].table;
    for (uint16_t i = 0; i < count; i++)
        bytes[i] = t[bytes[i]];
}

// The result lies in one shared buffer that the next call overwrites; longer text is cut at
// CP_BUFFER_SIZE - 1 bytes. If the buffer can't be allocated, the caller gets its own text back
// untranslated.
const char *CpTranslate(const char *text, int16_t number) {
    if (!col.translation) {
        col.translation = (char *)calloc(CP_BUFFER_SIZE, 1);
        if (!col.translation)
            return text;
    }
    size_t n = text ? strnlen(text, CP_BUFFER_SIZE - 1) : 0;
    memcpy(col.translation, text ? text : "", n);
    col.translation[n] = 0;
    CpTranslateBytes((uint8_t *)col.translation, (uint16_t)n, number);
    return col.translation;
}

// ---- Substitution tables ----

DICTABLE *DicLoadTable(const char *name) {
    auto *t = (DICTABLE *)calloc(1, sizeof(DICTABLE));
    if (!t)
        return nullptr;
    if (!name || !*name) {
        free(t);
        return nullptr;
    }
    std::string dir = RecipeGetItem(205);
    if (!dir.empty() && dir.back() != '\\' && dir.back() != '/' && dir.back() != ':')
        dir += '\\';
    std::string path = dir + name + ".dic";
    RAXHANDLE db = 0, table = 0, buffer = 0;
    // The opens stop at the first failure, so the nonzero handles show what has to be closed.
    if (RAX_DBOPEN(tlx_dic_api, RAX_TYPE_DICT, "", "", "", &db) != 0 ||
        RAX_TBLOPEN(db, path.c_str(), 0, 0, 0, &table) != 0 || RAX_RECBUFOPEN(table, &buffer) != 0) {
        if (table)
            RAX_TBLCLOSE(table);
        if (db)
            RAX_DBCLOSE(db);
        free(t);
        return nullptr;
    }
    uint16_t count = 0;
    int records = 0;
    // Skipped records count toward the limit too, so count stays within the slots.
    for (int16_t r = RAX_RECFIRST(table); r == 0 && records < DIC_SLOTS; r = RAX_RECNEXT(table), records++) {
        if (RAX_RECGET(table, buffer) != 0)
            break;
        FLDDESC key{table, buffer, 0, 0, 0, nullptr};
        if (RAX_FLDGET(&key) != 0 || key.length < 1 || key.length > 126)
            continue;
        std::string k((const char *)key.value, key.length);
        FLDDESC value{table, buffer, 1, 0, 0, nullptr};
        if (RAX_FLDGET(&value) != 0)
            continue;
        std::string v((const char *)value.value, value.length);
        // Key and value together hold at most 126 bytes; the separator and the terminator bring
        // the slot to 128.
        if (k.size() + v.size() >= 127)
            continue;
        uint8_t *slot = t->slots[count];
        memcpy(slot, k.data(), k.size());
        slot[k.size()] = DIC_SEPARATOR;
        memcpy(slot + k.size() + 1, v.data(), v.size());
        slot[k.size() + 1 + v.size()] = 0;
        t->key_length[count] = (uint8_t)k.size();
        count++;
    }
    RAX_RECBUFCLOSE(buffer);
    RAX_TBLCLOSE(table);
    RAX_DBCLOSE(db);
    t->count = count;
    return t;
}

void DicFreeTable(DICTABLE *t) {
    free(t);
}

// Works from left to right and takes the longest matching key at each position. The result is in
// the table's own buffer, so it lasts until the next call with that table and is cut at
// DIC_OUT_SIZE - 1 bytes. With no entries the input pointer itself comes back.
const char *DicTranslate(const char *text, DICTABLE *t) {
    if (!text || !t || t->count == 0)
        return text;
    const uint8_t *s = (const uint8_t *)text;
    size_t n = strlen(text);
    std::string out;
    size_t pos = 0;
    while (pos < n) {
        // All but the last blank of a run are copied straight out, so matching starts at the last
        // one.
        if (s[pos] == ' ') {
            while (pos + 1 < n && s[pos + 1] == ' ')
                out += (char)s[pos++];
        }
        uint8_t c = s[pos];
        // Looks back into the source text, not the output, so a replacement just made doesn't
        // affect it. Position 0 counts as a word start whatever stands there.
        bool word_start = pos == 0 || (!alpha(s[pos - 1]) && alpha(c));
        int first = -1;
        for (int i = 0; i < t->count && first < 0; i++) {
            const uint8_t *key = t->slots[i];
            uint8_t kl = t->key_length[i];
            if (key[0] == '[') {
                if (word_start && kl > 1 && key[1] == c)
                    first = i;
            } else if (key[0] == c) {
                first = i;
            }
        }
        if (first < 0) {
            out += (char)c;
            pos++;
            continue;
        }
        int best = -1;
        size_t best_len = 0;
        std::string best_q, best_star;
        int best_bracket = -1;
        for (int i = first; i < t->count; i++) {
            const uint8_t *key = t->slots[i];
            uint8_t kl = t->key_length[i];
            size_t kp = 0;
            if (key[0] == '[') {
                if (!word_start)
                    continue;
                kp = 1;
            }
            if (kp >= kl || (pos != 0 && key[kp] != c))
                continue;
            size_t tp = pos;
            std::string q, star;
            int bracket = -1;
            bool ok = true;
            // In a key, ? takes one character and * a run, both kept for the value; ] takes one
            // character that is not a letter, or nothing at the end of the text.
            for (; kp < kl && ok; kp++) {
                uint8_t k = key[kp];
                if (k == '?') {
                    if (tp >= n)
                        ok = false;
                    else
                        q += (char)s[tp++];
                } else if (k == '*') {
                    bool has_next = kp + 1 < kl;
                    size_t start = tp;
                    // The run ends at the first occurrence of the key character after the star,
                    // with no second try further on.
                    while (tp < n && (!has_next || s[tp] != key[kp + 1]))
                        tp++;
                    star.assign((const char *)s + start, tp - start);
                } else if (k == ']') {
                    if (tp < n) {
                        if (s[tp] == ' ' || !alpha(s[tp]))
                            bracket = s[tp++];
                        else
                            ok = false;
                    }
                } else {
                    if (tp >= n || s[tp] != k)
                        ok = false;
                    else
                        tp++;
                }
            }
            size_t len = tp - pos;
            // The strict comparison keeps the earlier entry on ties and rejects empty matches, so
            // pos moves forward on every turn.
            if (ok && len > best_len) {
                best = i;
                best_len = len;
                best_q = q;
                best_star = star;
                best_bracket = bracket;
            }
        }
        if (best < 0) {
            out += (char)c;
            pos++;
            continue;
        }
        // The value follows the key and its separator. In it ?, + and - each use up the next
        // character that ? took, unchanged, in upper case or in lower case; once those run out
        // they add nothing.
        const uint8_t *value = t->slots[best] + t->key_length[best] + 1;
        size_t qi = 0;
        for (const uint8_t *v = value; *v && v < t->slots[best] + DIC_SLOT_SIZE; v++) {
            if (*v == '?' || *v == '+' || *v == '-') {
                if (qi < best_q.size()) {
                    char ch = best_q[qi++];
                    out += *v == '+' ? AnsiUpperChar(ch) : *v == '-' ? AnsiLowerChar(ch) : ch;
                }
            } else if (*v == '*') {
                out += best_star;
            } else {
                out += (char)*v;
            }
        }
        // The character that ] took was consumed, so it is put back: key [cat] with value dog
        // turns "cat," into "dog,".
        if (best_bracket >= 0)
            out += (char)best_bracket;
        pos += best_len;
    }
    size_t len = std::min<size_t>(out.size(), DIC_OUT_SIZE - 1);
    memcpy(t->out, out.data(), len);
    t->out[len] = 0;
    return t->out;
}

// ---- Record selection ----

int16_t SelMatchPattern(const char *value, const char *pattern, int16_t ignore_case) {
    // Walks the pattern along the value and builds the string the value would have to be. Equal
    // strings are a match and give 0; otherwise the sign tells on which side of that string the
    // value sorts.
    std::string v = value ? value : "";
    std::string p = pattern ? pattern : "";
    if (ignore_case) {
        AnsiLower(v.data());
        AnsiLower(p.data());
    }
    auto wild = [](char ch) { return ch == '#' || ch == '?' || ch == '*' || ch == '$' || ch == '\\'; };
    std::string expected;
    size_t vi = 0;
    for (size_t pi = 0; pi < p.size(); pi++) {
        char c = p[pi];
        if (c == '#') {
            if (vi < v.size()) {
                char ch = v[vi++];
                // A non-digit is stored changed so that it cannot match.
                expected += isdigit((unsigned char)ch) ? ch : (char)(ch == '\x01' ? '\x02' : '\x01');
            } else {
                expected += '#';
            }
        } else if (c == '?') {
            expected += vi < v.size() ? v[vi++] : '?';
        } else if (c == '*' || c == '$') {
            size_t lend = pi + 1;
            while (lend < p.size() && !wild(p[lend]))
                lend++;
            std::string literal = p.substr(pi + 1, lend - pi - 1);
            size_t stop;
            // The run stops before the literal that follows it. When that literal ends both
            // pattern and value, its last occurrence counts: *.c on a.c.c takes a.c and matches,
            // while stopping at the first .c would build only a.c.
            if (literal.empty()) {
                stop = v.size();
            } else if (lend == p.size() && v.size() >= vi + literal.size() &&
                       v.compare(v.size() - literal.size(), literal.size(), literal) == 0) {
                stop = v.size() - literal.size(); // the pattern ends with the literal
            } else {
                stop = v.find(literal, vi);
                if (stop == std::string::npos)
                    stop = v.size();
            }
            // $ leaves non-digits out, which shortens expected: a1 under $ builds 1 and does not
            // match.
            for (; vi < stop; vi++) {
                if (c == '*' || isdigit((unsigned char)v[vi]))
                    expected += v[vi];
            }
        } else if (c == '\\' && pi + 1 < p.size()) {
            expected += p[++pi];
            if (vi < v.size())
                vi++;
        } else {
            expected += c;
            if (vi < v.size())
                vi++;
        }
    }
    int r = strcmp(v.c_str(), expected.c_str());
    return (int16_t)(r < 0 ? -1 : r > 0 ? 1 : 0);
}

} // extern "C"
