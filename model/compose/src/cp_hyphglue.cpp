// The hyphenation pass's library through the hyphenation-library glue.
#include "compose/hyphglue.h"

#include <cstring>

#include "compose/hyph.h"
#include "docfiles/hyphglue.h"

namespace {

int glue_word(void *, int slot, const uint8_t *word, int n, uint8_t *result, int size) {
    if (n <= 0 || n > HYPH_WORD_MAX || size <= 0)
        return 0;
    // The word comes with a length, so the copy keeps one spare byte for its terminating zero.
    uint8_t w[HYPH_WORD_MAX + 1];
    memcpy(w, word, (size_t)n);
    w[n] = 0;
    result[0] = 0;
    // The record's size is 16 bits: 70000 is passed as 65535, where a bare cast would give 4464.
    HYPHWORD rec{0, (uint16_t)(size > 0xFFFF ? 0xFFFF : size), w, result};
    int16_t r = hyphdll_word((int16_t)(slot & 1), HYPH_CODE_WORD, &rec);
    result[size - 1] = 0;
    return r != 0;
}

} // namespace

void hyph_use_glue(void) {
    HYPHLIB lib{nullptr, glue_word};
    hyph_set_library(&lib);
}

void hyph_set_slot(int slot, int16_t language_answer, int16_t capability) {
    hyph_cache_clear();
    // Only the low bit counts, so slot 2 lands on 0.
    slot &= 1;
    // An answer of 3 stores 2; zero or less stores 5.
    g_hyph.length[slot] = (uint8_t)(language_answer > 0 ? language_answer - 1 : 5);
    g_hyph.mode[slot] = (uint8_t)(capability == 0 ? 6 : 0);
}
