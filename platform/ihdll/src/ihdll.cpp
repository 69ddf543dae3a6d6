// The hyphenation library: answers the program's _HYPH_QRY, _HYPH_FUNC and
// _HYPH_TERM with libhyphen and the system's pattern file of its language.
// Words come in the program's character set; letters outside ASCII are
// not in the English patterns, and a word holding one is left alone.
#include <hyphen.h>

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "docfiles/plugabi.h"

#ifndef IHDLL_PATTERNS
#define IHDLL_PATTERNS "/usr/share/hyphen/hyph_en_US.dic"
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

int16_t hyphenate(HYPHWORD *rec) {
    if (!rec || !rec->word || !rec->result || rec->result_size == 0)
        return 0;
    rec->result[0] = 0;
    size_t n = strnlen(reinterpret_cast<const char *>(rec->word), kMaxWord + 1);
    if (n == 0 || n > kMaxWord)
        return 0;
    char lower[kMaxWord + 1];
    for (size_t i = 0; i < n; i++) {
        unsigned char c = rec->word[i];
        if (c >= 128 || !isalpha(c))
            return 0;
        lower[i] = static_cast<char>(tolower(c));
    }
    lower[n] = 0;
    HyphenDict *dict = dictionary();
    if (!dict)
        return 0;
    char hyphens[kMaxWord + 5];
    char **rep = nullptr;
    int *pos = nullptr, *cut = nullptr;
    int r = hnj_hyphen_hyphenate2(dict, lower, static_cast<int>(n), hyphens, nullptr, &rep, &pos, &cut);
    bool nonstandard = rep != nullptr;
    if (rep) {
        for (size_t i = 0; i < n; i++)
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
    for (size_t i = 0; i < n; i++)
        if (i + 1 < n && (hyphens[i] & 1))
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
        strncpy(answer, "en_US", HYPH_ANSWER_BYTES - 1);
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
