// The hyphenation library: answers the program's _HYPH_QRY, _HYPH_FUNC and
// _HYPH_TERM with libhyphen and the system's pattern file of its language.
// One library is built per language; _HYPH_QRY answers the language's name
// as the program's language table names it ("ENGLISH", "GERMAN", ...).
// Words come in the program's character set: each letter is taken through
// its Unicode character, lowered, and written in the pattern file's own
// set (UTF-8 or ISO 8859-1); a word holding anything but letters, or a
// letter that set lacks, is left alone.
#include <hyphen.h>

#include <cstdlib>
#include <cstring>

#include "docfiles/plugabi.h"
#include "lmwinlib/charset.h"

#ifndef IHDLL_PATTERNS
#define IHDLL_PATTERNS "/usr/share/hyphen/hyph_en_US.dic"
#endif
#ifndef IHDLL_LANGUAGE
#define IHDLL_LANGUAGE "ENGLISH"
#endif

namespace {

HyphenDict *g_dict = nullptr;
bool g_tried = false;

// The longest word the library looks at, as the pass collects them.
constexpr size_t kMaxWord = 255;

HyphenDict *dictionary() {
    if (!g_dict && !g_tried) {
        g_tried = true;
        const char *path = getenv("IHDLL_PATTERNS");
        g_dict = hnj_hyphen_load(path && *path ? path : IHDLL_PATTERNS);
    }
    return g_dict;
}

// The small letter of a letter of the Latin sets, or 0 when u is no letter.
uint32_t small_letter(uint32_t u) {
    if (u >= 'A' && u <= 'Z')
        return u + 32;
    if (u >= 'a' && u <= 'z')
        return u;
    if (u >= 0xC0 && u <= 0xDE && u != 0xD7)
        return u + 32;
    if (u >= 0xDF && u <= 0xFF && u != 0xF7)
        return u;
    switch (u) {
    case 0x0152:
    case 0x0153:
        return 0x0153;
    case 0x0160:
    case 0x0161:
        return 0x0161;
    case 0x017D:
    case 0x017E:
        return 0x017E;
    case 0x0178:
        return 0xFF;
    default:
        return 0;
    }
}

// Writes u in the pattern file's set; answers the bytes written, 0 when
// that set lacks it.
size_t encode(uint32_t u, bool utf8, char *out) {
    if (!utf8) {
        if (u > 0xFF)
            return 0;
        out[0] = static_cast<char>(u);
        return 1;
    }
    if (u < 0x80) {
        out[0] = static_cast<char>(u);
        return 1;
    }
    out[0] = static_cast<char>(0xC0 | (u >> 6));
    out[1] = static_cast<char>(0x80 | (u & 0x3F));
    return 2; // every letter above is below U+0800
}

int16_t hyphenate(HYPHWORD *rec) {
    if (!rec || !rec->word || !rec->result || rec->result_size == 0)
        return 0;
    rec->result[0] = 0;
    size_t n = strnlen(reinterpret_cast<const char *>(rec->word), kMaxWord + 1);
    if (n == 0 || n > kMaxWord)
        return 0;
    HyphenDict *dict = dictionary();
    if (!dict)
        return 0;
    bool utf8 = dict->utf8 != 0;
    char text[2 * kMaxWord + 1];
    size_t bytes = 0;
    const LMW_CHARDEF *set = lmw_charset();
    for (size_t i = 0; i < n; i++) {
        uint32_t small = small_letter(set[rec->word[i]].unicode);
        size_t w = small ? encode(small, utf8, text + bytes) : 0;
        if (w == 0)
            return 0;
        bytes += w;
    }
    text[bytes] = 0;
    // The hyphenation vector has one digit per letter (libhyphen counts the
    // letters, not the bytes, of a UTF-8 word).
    char hyphens[2 * kMaxWord + 5];
    char **rep = nullptr;
    int *pos = nullptr, *cut = nullptr;
    int r = hnj_hyphen_hyphenate2(dict, text, static_cast<int>(bytes), hyphens, nullptr, &rep, &pos, &cut);
    bool nonstandard = rep != nullptr;
    if (rep) {
        for (size_t i = 0; i < bytes; i++)
            free(rep[i]);
        free(rep);
        free(pos);
        free(cut);
    }
    if (r != 0 || nonstandard)
        return 0;
    // The same letters with a mark after every odd digit; the result must
    // fit whole with its terminator, else nothing is answered.
    size_t out = 0, marks = 0;
    for (size_t i = 0; i + 1 < n; i++)
        if (hyphens[i] & 1)
            marks++;
    if (n + marks + 1 > rec->result_size)
        return 0;
    for (size_t i = 0; i < n; i++) {
        rec->result[out++] = rec->word[i];
        if (i + 1 < n && (hyphens[i] & 1))
            rec->result[out++] = HYPH_MARK;
    }
    rec->result[out] = 0;
    return marks ? 1 : 0;
}

} // namespace

extern "C" {

int16_t ihdll_query(char *answer) __asm__("_HYPH_QRY") __attribute__((visibility("default")));
int16_t ihdll_func(int16_t code, void *data) __asm__("_HYPH_FUNC") __attribute__((visibility("default")));
void ihdll_term(void) __asm__("_HYPH_TERM") __attribute__((visibility("default")));

// Answers the language's name and 1 when the patterns could be read.
int16_t ihdll_query(char *answer) {
    HyphenDict *dict = dictionary();
    if (answer) {
        strncpy(answer, IHDLL_LANGUAGE, HYPH_ANSWER_BYTES - 1);
        answer[HYPH_ANSWER_BYTES - 1] = 0;
    }
    return dict ? 1 : 0;
}

int16_t ihdll_func(int16_t code, void *data) {
    switch (code) {
    case HYPH_CODE_WORD:
        return hyphenate(static_cast<HYPHWORD *>(data));
    case HYPH_CODE_LANGUAGE:
        // Words of more than five letters are offered for hyphenation.
        return 6;
    case HYPH_CODE_CAPABILITY:
        return 0;
    default:
        return 0;
    }
}

void ihdll_term(void) {
    if (g_dict)
        hnj_hyphen_free(g_dict);
    g_dict = nullptr;
    g_tried = false;
}

} // extern "C"
