// The spelling dictionaries: the language table read from the program's
// resources, the choice of a dictionary for a paragraph, the character maps
// between the text and the engine, and the user dictionary SPLDICT.PD.
#include <strings.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "compose/hyph.h"
#include "docfiles/hyphglue.h"
#include "dos/dos.h"
#include "edit/spell.h"
#include "lmwinlib/charset.h"
#include "model/ptag.h"
#include "spelleng/spelleng.h"
#include "win/memory.h"
#include "win/user.h"

extern "C" {

// Runs the spelling engine's memory blocks, picks the dictionary for a paragraph, and keeps the
// user's own words both in an engine block and in a text file. spell_init allocates spell_work and
// spell_user_list before spell_load_dicts, which copies the list's handle into each dictionary
// block. spell_select_dict turns a paragraph's tag into a language and opens its dictionary on
// first use. Words reach the engine through the shared spell_work buffer, converted from stream
// codes by spell_check_word or from ANSI by spell_dict_op. spell_free closes dictionaries while
// that buffer still exists.
SPELLENTRY spell_dicts[SPELL_MAX_DICTS];
int16_t spell_dict_count;
HGLOBAL spell_languages;
int16_t spell_language_count;
HGLOBAL spell_work;
HGLOBAL spell_user_list;
HGLOBAL spell_user;
char spell_user_path[SPELL_PATH_BYTES];
SPELLCHOICE spell_choice = {255, 0, -1, 0, 0, 0};
SPELLHOST spell_host;

} // extern "C"

namespace {

// Text stream to engine, codes 128..255 (0x7F: no equivalent).
const uint8_t kStreamToEngine[128] = {
    0xC7, 0xFC, 0xE9, 0xE2, 0xE4, 0xE0, 0xE5, 0xE7, 0xEA, 0xEB, 0xE8, 0xEF, 0xEE, 0xEC, 0xC4, 0xC5,
    0xC9, 0xE6, 0xC6, 0xF4, 0xF6, 0xF2, 0xFB, 0xF9, 0xFD, 0xD6, 0xDC, 0xA2, 0xA3, 0xA5, 0x7F, 0x7F,
    0xE1, 0xED, 0xF3, 0xFA, 0xF1, 0xD1, 0xAA, 0xBA, 0xBF, 0x7F, 0x7F, 0x7F, 0x7F, 0xA1, 0x7F, 0x7F,
    0xE3, 0xF5, 0xD8, 0xF8, 0xF7, 0xD7, 0xC0, 0xC3, 0xD5, 0xA7, 0x7F, 0x7F, 0xB6, 0xA9, 0x7F, 0x7F,
    0x7F, 0x7F, 0x7F, 0xB7, 0x7F, 0x7F, 0xB0, 0xC1, 0xC2, 0xC8, 0xCA, 0xCB, 0xCC, 0xCD, 0xCE, 0xCF,
    0xD2, 0xD3, 0xD4, 0x7F, 0xDF, 0xD9, 0xDA, 0xDB, 0xDD, 0xDF, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F,
    0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F,
    0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F,
};

// The codes where the engine's set and ANSI differ.
struct SWAP {
    // Both target columns are looked up by the same code, read once as an engine code and once as
    // an ANSI code. Engine 0xA4 becomes ANSI 0xA6, and the row for 0xA6 leads back to engine 0xA4.
    // A change to one row needs the matching change in its partner, or a round trip alters the
    // word.
    uint8_t code, to_ansi, to_engine;
};
const SWAP kSwaps[] = {{0xA4, 0xA6, 0xA8}, {0xA6, 0xA8, 0xA4}, {0xA8, 0xA4, 0xA6}, {0xDD, 0xDE, 0xDE},
                       {0xDE, 0xDD, 0xDD}, {0xFD, 0xFF, 0xFE}, {0xFE, 0xFD, 0xFF}, {0xFF, 0xFE, 0xFD}};

// An entry is a two-byte code followed by the name. Both are copied out, so the caller keeps no
// pointer into the block after it is unlocked. The name buffer must hold SPELL_LANGUAGE_ENTRY - 2
// bytes.
bool lang_entry(int i, int16_t *code, char *name) {
    if (!spell_languages || i < 0 || i >= spell_language_count)
        return false;
    const auto *p = static_cast<const uint8_t *>(GlobalLock(spell_languages));
    if (!p)
        return false;
    memcpy(code, p + i * SPELL_LANGUAGE_ENTRY, 2);
    memcpy(name, p + i * SPELL_LANGUAGE_ENTRY + 2, SPELL_LANGUAGE_ENTRY - 2);
    // This is the last byte of the copied name field, so a name that fills the field still ends.
    name[SPELL_LANGUAGE_ENTRY - 3] = 0;
    GlobalUnlock(spell_languages);
    return true;
}

// A resource's bytes, empty when it is missing.
std::vector<uint8_t> rcdata(int id) {
    // A null module name means the program's own executable. The bytes are copied into the vector,
    // so callers need not care how long the resource stays loaded.
    HINSTANCE inst = GetModuleHandle(nullptr);
    HRSRC r = FindResource(inst, MAKEINTRESOURCE(id), RT_RCDATA);
    if (!r)
        return {};
    HGLOBAL g = LoadResource(inst, r);
    const auto *p = static_cast<const uint8_t *>(g ? LockResource(g) : nullptr);
    if (!p)
        return {};
    DWORD n = SizeofResource(inst, r);
    return std::vector<uint8_t>(p, p + n);
}

// The NUL-terminated string of data from at (at most size - 1 bytes kept);
// at moves past its NUL.
void take_string(const std::vector<uint8_t> &data, size_t *at, char *out, size_t size) {
    // A string that is too long is cut but still consumed in full, so the next call starts at the
    // next string. With size 4, "ABCDEF" leaves "ABC" in out and at just past its NUL. Size must
    // be at least 1.
    size_t n = 0;
    while (*at < data.size() && data[*at]) {
        if (n + 1 < size)
            out[n++] = static_cast<char>(data[*at]);
        (*at)++;
    }
    out[n] = 0;
    if (*at < data.size())
        (*at)++;
}

bool is_line_end(uint8_t c) {
    return c == '\r' || c == '\n';
}

// The mask keeps the index at 0 or 1, whatever slot number comes in.
int16_t hyph_slot_min(int slot) {
    return g_hyph.length[slot & 1];
}

// Without a host hook the disk counts as working.
bool disk_failed() {
    return spell_host.disk_write_failed && spell_host.disk_write_failed();
}

// The word hyphenated by the library of the current language, in the
// program's set; false when it has no break.
bool hyphenate(const uint8_t *word, uint8_t *out, int size) {
    // The library used is the one for spell_choice.hyph_lang, so the result depends on the
    // paragraph that spell_select_dict last saw.
    if (!hyph_slots[0].func && !hyph_slots[1].func)
        return false;
    HYPHWORD w{};
    w.result_size = static_cast<uint16_t>(size);
    w.word = word;
    w.result = out;
    out[0] = 0;
    int16_t r = hyphdll_word(spell_choice.hyph_lang, HYPH_CODE_WORD, &w);
    // spell_user_line walks the result up to its NUL, so one is forced even when the library fills
    // the buffer.
    out[size - 1] = 0;
    return r != 0;
}

// spell_user_line treats these codes as marks between characters, not as characters of the word.
bool is_hyphen_code(uint8_t c) {
    return c == 3 || c == 5 || c == 7 || c == 23;
}

} // namespace

extern "C" {

// Codes below 128 are the same in both sets. Code 130 reads index 2 of the table and gives 0xE9.
// Several codes share one result, so the mapping cannot be reversed.
uint8_t spell_stream_to_engine(uint8_t c) {
    return c < 128 ? c : kStreamToEngine[c - 128];
}
uint8_t spell_engine_to_ansi(uint8_t c) {
    for (const SWAP &s : kSwaps)
        if (s.code == c)
            return s.to_ansi;
    return c;
}
uint8_t spell_ansi_to_engine(uint8_t c) {
    for (const SWAP &s : kSwaps)
        if (s.code == c)
            return s.to_engine;
    return c;
}

// Resource ids run upwards from SPELL_DICT_RES, and the first one that is missing or shorter than
// two bytes ends the table, so a gap in the numbering hides everything after it. Each holds a
// two-byte language code and two NUL-terminated file names.
void spell_load_dicts(void) {
    spell_dict_count = 0;
    for (int i = 0; i < SPELL_MAX_DICTS; i++) {
        std::vector<uint8_t> d = rcdata(SPELL_DICT_RES + i);
        if (d.size() < 2)
            break;
        HGLOBAL block = GlobalAlloc(GHND, SPELLDICT_BYTES);
        auto *p = static_cast<uint8_t *>(block ? GlobalLock(block) : nullptr);
        if (!p) {
            if (block)
                GlobalFree(block);
            // A failed allocation loses this dictionary only. The table stays packed, because the
            // count moves on only after a block has been filled.
            continue;
        }
        int16_t code;
        memcpy(&code, d.data(), 2);
        // Only the low byte fits here, and spell_check_word passes it to the engine as the
        // language. The full code stays in spell_dicts for the lookups.
        p[SD_LANGUAGE] = static_cast<uint8_t>(code);
        // The list's handle is copied, not its contents, so spell_init can store the user
        // dictionary's handle in the list later and every dictionary block still leads to it.
        memcpy(p + SD_USER_LIST, &spell_user_list, sizeof spell_user_list);
        size_t at = 2;
        take_string(d, &at, reinterpret_cast<char *>(p + SD_FILE1), SD_FILE_BYTES);
        take_string(d, &at, reinterpret_cast<char *>(p + SD_FILE2), SD_FILE_BYTES);
        GlobalUnlock(block);
        // The zero marks the dictionary as not yet opened; spell_select_code opens it when a
        // paragraph first needs it.
        spell_dicts[spell_dict_count++] = SPELLENTRY{code, 0, block};
    }
}

// Numbering follows the same rule as the dictionaries: the first missing resource ends the list.
// If the block cannot be had the count stays 0, and spell_language_code then finds no name.
void spell_load_languages(void) {
    spell_language_count = 0;
    spell_languages = GlobalAlloc(GHND, SPELL_LANGUAGE_BLOCK);
    auto *p = static_cast<uint8_t *>(spell_languages ? GlobalLock(spell_languages) : nullptr);
    if (!p)
        return;
    for (int i = 0; i < SPELL_MAX_LANGUAGES; i++) {
        std::vector<uint8_t> d = rcdata(SPELL_LANGUAGE_RES + i);
        if (d.size() < 2)
            break;
        uint8_t *e = p + spell_language_count * SPELL_LANGUAGE_ENTRY;
        memcpy(e, d.data(), 2);
        size_t at = 2;
        take_string(d, &at, reinterpret_cast<char *>(e + 2), SPELL_LANGUAGE_ENTRY - 2);
        spell_language_count++;
    }
    GlobalUnlock(spell_languages);
}

// Case is ignored and the first match wins. A null or unknown name gives -1, which
// spell_select_dict turns into the first dictionary when no dictionary carries that code.
int16_t spell_language_code(const char *name) {
    if (!name)
        return -1;
    for (int i = 0; i < spell_language_count; i++) {
        int16_t code;
        char n[SPELL_LANGUAGE_ENTRY];
        if (lang_entry(i, &code, n) && strcasecmp(n, name) == 0)
            return code;
    }
    return -1;
}

void spell_init(void) {
    spelleng_reset();
    spell_work = GlobalAlloc(GHND, SPELL_WORK_BYTES);
    spell_user_list = GlobalAlloc(GHND, SPELL_USERLIST_BYTES);
    if (!spell_work || !spell_user_list) {
        // No word can be checked.
        if (spell_work)
            GlobalFree(spell_work);
        if (spell_user_list)
            GlobalFree(spell_user_list);
        // Both handles go null together, so spell_check_word and spell_dict_op return
        // SPELL_BAD_BLOCK and spell_free has nothing to free twice.
        spell_work = spell_user_list = nullptr;
        return;
    }
    spell_load_dicts();
    spell_load_languages();
    // The directory of the settings file and the name of the dictionary.
    spell_user_path[0] = 0;
    const char *inf = spell_host.inf_path;
    const char *cut = strrchr(inf, '\\');
    // The length includes the backslash: for C:\A\B.INF the last one is at index 4, so dir is 5
    // and the prefix is C:\A\. A path without a backslash gives 0 and the bare file name.
    size_t dir = cut ? static_cast<size_t>(cut - inf + 1) : 0;
    const char *dflt = spell_host.default_dict_path;
    const char *name = strrchr(dflt, '\\');
    name = name ? name + 1 : dflt;
    if (!*name)
        name = "SPLDICT.PD";
    // A path that would not fit with its NUL is left empty, and an empty path makes
    // spell_user_load return -1 and spell_user_add skip the file.
    if (dir + strlen(name) < SPELL_PATH_BYTES)
        snprintf(spell_user_path, sizeof spell_user_path, "%.*s%s", static_cast<int>(dir), inf, name);
    // Loading replaces spell_user, so the handle can be put into the list only afterwards. When
    // loading fails a null handle is stored.
    spell_user_load();
    auto *l = static_cast<uint8_t *>(GlobalLock(spell_user_list));
    if (l) {
        memcpy(l, &spell_user, sizeof spell_user);
        GlobalUnlock(spell_user_list);
    }
}

void spell_free(void) {
    for (int i = 0; i < spell_dict_count; i++) {
        SPELLENTRY &e = spell_dicts[i];
        // Closing goes through spell_check_word, which needs both spell_work and the dictionary's
        // block, so it comes before either is freed.
        if (e.opened)
            spell_check_word(SPOP_CLOSE, e.block, nullptr, 0, 1);
        GlobalFree(e.block);
        e = SPELLENTRY{};
    }
    spell_dict_count = 0;
    for (HGLOBAL *h : {&spell_work, &spell_languages, &spell_user, &spell_user_list}) {
        if (*h)
            GlobalFree(*h);
        *h = nullptr;
    }
    spell_language_count = 0;
    spell_reset_choice();
    spelleng_reset();
}

// Takes a word in stream codes and returns the engine's result, or SPELL_BAD_BLOCK when a buffer
// cannot be locked. A null word is allowed with n = 0, as the open and close calls use it. With
// set_op 0 the operation already stored in the block is used again.
int16_t spell_check_word(int16_t op, HGLOBAL block, const uint8_t *word, int16_t n, int16_t set_op) {
    if (n < 0)
        n = 0;
    // One byte of the buffer is kept free, so the zero fill below always leaves a NUL after the
    // word.
    if (n > SPELL_WORK_BYTES - 1)
        n = SPELL_WORK_BYTES - 1;
    auto *w = static_cast<uint8_t *>(spell_work ? GlobalLock(spell_work) : nullptr);
    if (!w)
        return SPELL_BAD_BLOCK;
    memset(w, 0, SPELL_WORK_BYTES);
    for (int i = 0; i < n; i++)
        w[i] = spell_stream_to_engine(word[i]);
    GlobalUnlock(spell_work);
    auto *b = static_cast<uint8_t *>(block ? GlobalLock(block) : nullptr);
    if (!b)
        return SPELL_BAD_BLOCK;
    if (set_op)
        memcpy(b + SD_OP, &op, 2);
    int16_t language = b[SD_LANGUAGE];
    GlobalUnlock(block);
    return SpellWordOp(spell_work, n, language, block);
}

// The counterpart of spell_check_word for the user dictionary: the word is ANSI, null counts as
// empty, longer words are cut to the buffer, and the operation is written on every call.
// Categories and masks travel in the block, so callers set them beforehand.
int16_t spell_dict_op(int16_t op, HGLOBAL block, const char *word) {
    size_t n = word ? strnlen(word, SPELL_WORK_BYTES - 1) : 0;
    auto *w = static_cast<uint8_t *>(spell_work ? GlobalLock(spell_work) : nullptr);
    if (!w)
        return SPELL_BAD_BLOCK;
    memset(w, 0, SPELL_WORK_BYTES);
    for (size_t i = 0; i < n; i++)
        w[i] = spell_ansi_to_engine(static_cast<uint8_t>(word[i]));
    GlobalUnlock(spell_work);
    auto *b = static_cast<uint8_t *>(block ? GlobalLock(block) : nullptr);
    if (!b)
        return SPELL_BAD_BLOCK;
    memcpy(b + SU_OP, &op, 2);
    GlobalUnlock(block);
    return SpellUserOp(spell_work, static_cast<int16_t>(n), 0, block);
}

// Bit 255 equals neither 0 nor 1, the values spell_select_dict computes, so the next paragraph is
// looked up afresh.
void spell_reset_choice(void) {
    spell_choice.bit = 255;
    spell_choice.none = 0;
    spell_choice.entry = -1;
}

int16_t spell_select_code(int16_t code) {
    int16_t found = -1;
    for (int i = 0; i < spell_dict_count; i++)
        if (spell_dicts[i].code == code) {
            found = static_cast<int16_t>(i);
            break;
        }
    // Searching for the first entry's own code stops at index 0, so an unknown code falls back to
    // the first dictionary.
    if (found < 0 && spell_dict_count > 0)
        for (int i = 0; i < spell_dict_count; i++)
            if (spell_dicts[i].code == spell_dicts[0].code) {
                found = static_cast<int16_t>(i);
                break;
            }
    spell_choice.entry = found;
    if (found < 0) {
        spell_choice.none = 1;
        return 1;
    }
    SPELLENTRY &e = spell_dicts[found];
    // A failed open leaves opened at 0 and none at 1. The shortcut in spell_select_dict is then
    // not taken, and the open is tried again for the next paragraph.
    if (!e.opened && spell_check_word(SPOP_OPEN, e.block, nullptr, 0, 1) == SPELL_OK)
        e.opened = 1;
    spell_choice.none = e.opened ? 0 : 1;
    return e.opened ? 0 : 1;
}

// A null tag, or one without a node, counts as flags 0 and so selects slot 0.
int16_t spell_select_dict(NEARPTR tag) {
    const TAGNODE *node = tag ? tagnode_host(tag) : nullptr;
    uint16_t flags = node ? node->flags : 0;
    uint8_t bit = (flags & 0x4000) ? 1 : 0;
    spell_choice.hyph_lang = bit;
    spell_choice.hyph_flag = (flags & 0x10) ? 1 : 0;
    spell_choice.hyph_min = static_cast<uint8_t>(hyph_slot_min(bit));
    // The hyphenation fields above are refreshed for each paragraph; only the dictionary lookup is
    // skipped, and only when the slot is unchanged and its dictionary is usable.
    if (bit == spell_choice.bit && !spell_choice.none && spell_choice.entry >= 0)
        return 0;
    spell_choice.bit = bit;
    int16_t code = spell_language_code(hyph_slot_language[bit]);
    bool have = false;
    for (int i = 0; i < spell_dict_count; i++)
        have = have || spell_dicts[i].code == code;
    if (!have)
        code = spell_dict_count ? spell_dicts[0].code : -1;
    return spell_select_code(code);
}

// ---- The user dictionary ----

int spell_user_parse(const uint8_t *text, size_t len, size_t *pos, SPELLUSERENTRY *entry) {
    // Reads at most one word per line and leaves *pos at the end of that line, so calling it until
    // SPELL_PARSE_END walks the whole text. Later words on a line are ignored, and a word longer
    // than SPELL_USER_WORD is cut.
    size_t p = *pos;
    *entry = SPELLUSERENTRY{};
    // Blank lines, leading dashes and lines starting with a semicolon are passed over in one loop,
    // since any of them may follow another.
    for (;;) {
        while (p < len &&
               (text[p] == '\t' || text[p] == '\n' || text[p] == '\r' || text[p] == ' ' || text[p] == '-'))
            p++;
        if (p >= len) {
            *pos = p;
            return SPELL_PARSE_END;
        }
        if (text[p] != ';')
            break;
        while (p < len && !is_line_end(text[p]))
            p++;
    }
    entry->category = 3;
    if (p + 2 < len && text[p] == '<' && text[p + 2] == '>') {
        uint8_t d = text[p + 1];
        // "<1>word" gives category 1, "<7>word" gives 0, and a word without a prefix keeps 3.
        entry->category = d >= '0' && d <= '3' ? static_cast<uint8_t>(d - '0') : 0;
        p += 3;
    }
    int n = 0;
    bool bad = false;
    uint64_t mask = 0;
    while (p < len && !is_line_end(text[p])) {
        uint8_t c = text[p];
        if (c == '\t' || c == ' ' || n >= SPELL_USER_WORD)
            break;
        // A character may be written as its decimal code in exactly three digits: "<233>" stores
        // one byte of value 233 and uses up five bytes of text.
        if (c == '<' && p + 4 < len && text[p + 4] == '>' && text[p + 1] >= '0' && text[p + 1] <= '9' &&
            text[p + 2] >= '0' && text[p + 2] <= '9' && text[p + 3] >= '0' && text[p + 3] <= '9') {
            int v = (text[p + 1] - '0') * 100 + (text[p + 2] - '0') * 10 + (text[p + 3] - '0');
            if (v == 0 || v > 255)
                bad = true; // no character has that code
            else
                entry->word[n++] = static_cast<uint8_t>(v);
            p += 5;
            continue;
        }
        p++;
        if (c == '!' || c == '#' || c == '%' || c == '-') {
            // A break after the nth character sets bit 64 - n: in "hy-phen" n is 2, so bit 62 is
            // set and mask1 becomes 0x40000000. A mark before the first character is ignored, as
            // it would shift by 64, which is undefined.
            if (n > 0)
                mask |= uint64_t{1} << (64 - n);
        } else if (c == 0) {
            bad = true; // a word holds no NUL
        } else if (c == '=') {
            entry->word[n++] = '-'; // a hyphen of the word itself
        } else if (c != '*') {
            entry->word[n++] = c;
        }
    }
    // The rest of the line is passed over.
    while (p < len && !is_line_end(text[p]))
        p++;
    *pos = p;
    entry->word[n] = 0;
    entry->mask1 = static_cast<uint32_t>(mask >> 32);
    entry->mask2 = static_cast<uint32_t>(mask);
    // The line has been consumed by now, so the caller can go on to the next one after a skipped
    // entry.
    if (bad || n == 0)
        return SPELL_PARSE_SKIPPED;
    return SPELL_PARSE_ENTRY;
}

// Builds a new engine block from the file and returns the number of entries handed to the engine,
// or -1 with spell_user null when there is no path, file or memory.
int spell_user_load(void) {
    if (spell_user) {
        GlobalFree(spell_user);
        spell_user = nullptr;
    }
    if (!spell_user_path[0] || disk_failed())
        return -1;
    int fd;
    if (dos_open(spell_user_path, 0, &fd) != 0)
        return -1;
    uint32_t size = 0;
    dos_seek(fd, 0, 2, &size);
    dos_seek(fd, 0, 0, nullptr);
    HGLOBAL block = GlobalAlloc(GHND, SPELLUSER_BYTES);
    auto *u = static_cast<uint8_t *>(block ? GlobalLock(block) : nullptr);
    if (!u) {
        if (block)
            GlobalFree(block);
        dos_close(fd);
        return -1;
    }
    // Twice the file size plus 2048, but at least 4096: 1000 bytes give 4096 and 10000 give 22048.
    // The limit on size keeps the doubling within 32 bits.
    uint32_t hint = size > 0x7FFFF000u ? 0xFFFFFFFFu : 2 * size + 2048;
    if (hint < 4096)
        hint = 4096;
    memcpy(u + SU_SIZE_HINT, &hint, 4);
    u[SU_HARD_HYPHEN] = '=';
    GlobalUnlock(block);
    // The block must be created by the engine before words are added, and spell_user is set only
    // once that has worked.
    if (spell_dict_op(SPUOP_CREATE, block, "") != SPELL_OK) {
        GlobalFree(block);
        dos_close(fd);
        return -1;
    }
    spell_user = block;
    std::vector<uint8_t> text;
    uint8_t piece[2048];
    for (;;) {
        uint32_t got = 0;
        // A read error ends the text as the end of the file does, and the words read so far are
        // still loaded.
        if (dos_read(fd, piece, sizeof piece, &got) != 0 || got == 0)
            break;
        text.insert(text.end(), piece, piece + got);
    }
    dos_close(fd);
    int words = 0;
    size_t pos = 0;
    SPELLUSERENTRY e;
    for (;;) {
        int r = spell_user_parse(text.data(), text.size(), &pos, &e);
        if (r == SPELL_PARSE_END)
            break;
        if (r != SPELL_PARSE_ENTRY)
            continue;
        // The add operation has no arguments for category and masks; it finds them in the block,
        // so they are rewritten before each word.
        if (auto *p = static_cast<uint8_t *>(GlobalLock(spell_user))) {
            p[SU_CATEGORY] = e.category;
            memcpy(p + SU_MASK1, &e.mask1, 4);
            memcpy(p + SU_MASK2, &e.mask2, 4);
            GlobalUnlock(spell_user);
        }
        spell_dict_op(SPUOP_ADD, spell_user, reinterpret_cast<const char *>(e.word));
        words++;
    }
    // Clears what the last word left behind, so a later operation does not inherit its category or
    // break points.
    if (auto *p = static_cast<uint8_t *>(GlobalLock(spell_user))) {
        p[SU_CATEGORY] = 0;
        memset(p + SU_MASK1, 0, 8);
        GlobalUnlock(spell_user);
    }
    return words;
}

// Builds the file form of a word together with the masks spell_user_parse would derive from it, so
// the word behaves the same now and after the next load. A hyphen of the word becomes "=", markers
// and characters outside plain ASCII become "<nnn>", and a break becomes "-". Returns the length
// without the NUL.
size_t spell_user_line(const char *word, const uint8_t *hyphenated, char *line, size_t size,
                       SPELLUSERENTRY *entry) {
    *entry = SPELLUSERENTRY{};
    entry->category = 3;
    size_t o = 0;
    uint64_t mask = 0;
    int n = 0;
    auto put = [&](const char *s) {
        size_t k = strlen(s);
        // Three bytes stay reserved for CR, LF and NUL. A piece that does not fit is dropped
        // whole, so a code is never cut in half.
        if (o + k + 3 <= size) {
            memcpy(line + o, s, k);
            o += k;
        }
    };
    // Hyphen codes of the hyphenated form mark the points after the
    // characters they follow; the characters are the word's own.
    const uint8_t *h = hyphenated;
    for (const char *w = word; *w && n < SPELL_USER_WORD; w++) {
        uint8_t c = static_cast<uint8_t>(*w);
        char buf[8];
        if (c == '-') {
            put("=");
        } else if (c <= ' ' || c >= 128 || strchr(";<>!#%*=", c)) {
            snprintf(buf, sizeof buf, "<%03u>", c);
            put(buf);
        } else {
            buf[0] = static_cast<char>(c);
            buf[1] = 0;
            put(buf);
        }
        n++;
        if (h) {
            // Steps h over the marks before this character and then over the character itself, so
            // it stands on whatever follows. For "hy", code 23, "phen" it reaches the mark at n =
            // 2 and writes "hy-phen". A mark after the last character is not a break, hence the
            // w[1] test.
            while (*h && is_hyphen_code(*h))
                h++;
            if (*h)
                h++;
            if (*h && is_hyphen_code(*h) && w[1]) {
                put("-");
                mask |= uint64_t{1} << (64 - n);
            }
        }
    }
    line[o++] = '\r';
    line[o++] = '\n';
    line[o] = 0;
    entry->mask1 = static_cast<uint32_t>(mask >> 32);
    entry->mask2 = static_cast<uint32_t>(mask);
    return o;
}

// Adds an ANSI word to the file and to the loaded engine block. Each half works without the other,
// so a missing file still leaves the word known until spell_free.
void spell_user_add(const char *word) {
    if (!word || !*word)
        return;
    char ansi[SPELL_USER_WORD + 1];
    snprintf(ansi, sizeof ansi, "%s", word);
    // The hyphenation library works in the program's set.
    uint8_t prog[SPELL_USER_WORD + 1], hyph[3 * SPELL_USER_WORD + 2];
    size_t n = strlen(ansi);
    for (size_t i = 0; i <= n; i++)
        prog[i] = i < n ? lmw_cs_ansi_to_prog(static_cast<uint8_t>(ansi[i])) : 0;
    // Words no longer than the current slot's minimum are written without break points.
    bool hyphenated = n > spell_choice.hyph_min && hyphenate(prog, hyph, sizeof hyph);
    // Six bytes per character cover the longest case, a five-byte code and a break mark, and the
    // remaining four cover the line end and NUL.
    char line[SPELL_USER_WORD * 6 + 4];
    SPELLUSERENTRY e;
    size_t len = spell_user_line(ansi, hyphenated ? hyph : nullptr, line, sizeof line, &e);
    if (spell_user) {
        if (auto *p = static_cast<uint8_t *>(GlobalLock(spell_user))) {
            memcpy(p + SU_MASK1, &e.mask1, 4);
            memcpy(p + SU_MASK2, &e.mask2, 4);
            GlobalUnlock(spell_user);
        }
    }
    int fd;
    if (spell_user_path[0] && dos_open(spell_user_path, 2, &fd) == 0) {
        uint32_t end = 0;
        dos_seek(fd, 0, 2, &end);
        // An end-of-file mark (code 26) is looked for in the last 100 bytes only. With 500 bytes
        // in the file and the mark at tail index 97, the new line starts at 497, over the mark.
        uint32_t back = end < 100 ? end : 100, got = 0;
        uint8_t tail[100];
        uint32_t at = end;
        // When set, a zero-length write follows the new line; under DOS that truncates the file at
        // the current position.
        bool cut = false;
        dos_seek(fd, static_cast<int32_t>(end - back), 0, nullptr);
        if (back && dos_read(fd, tail, back, &got) == 0) {
            for (uint32_t i = 0; i < got; i++)
                if (tail[i] == 26) {
                    at = end - back + i;
                    cut = true;
                    break;
                }
        }
        // The new word needs a line of its own, so CR LF goes first unless the text already ends
        // with it. An empty file needs none, and a single byte cannot be a full line end.
        bool need_eol = false;
        if (at >= 2) {
            uint8_t two[2] = {0, 0};
            dos_seek(fd, static_cast<int32_t>(at - 2), 0, nullptr);
            dos_read(fd, two, 2, &got);
            need_eol = !(got == 2 && two[0] == '\r' && two[1] == '\n');
        } else if (at == 1) {
            need_eol = true;
        }
        dos_seek(fd, static_cast<int32_t>(at), 0, nullptr);
        if (!disk_failed()) {
            uint32_t done = 0;
            bool ok = !need_eol || (dos_write(fd, "\r\n", 2, &done) == 0 && done == 2);
            // A short write counts as a failure, and the file is then not truncated.
            ok = ok && dos_write(fd, line, static_cast<uint32_t>(len), &done) == 0 && done == len;
            // Whatever followed the end-of-file mark goes.
            if (ok && cut)
                dos_write(fd, "", 0, &done);
        }
        dos_close(fd);
    }
    if (spell_user) {
        if (auto *p = static_cast<uint8_t *>(GlobalLock(spell_user))) {
            // Category 3 is what the parser gives a line without a prefix, which is how this word
            // will be read back.
            p[SU_CATEGORY] = 3;
            GlobalUnlock(spell_user);
        }
        spell_dict_op(SPUOP_ADD, spell_user, ansi);
    }
}

} // extern "C"
