// The user dictionary reader on any bytes: every entry it takes is a word of
// at most 64 characters, and the line written for it reads back the same.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "edit/spell.h"
#include "fuzz_accept.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    size_t pos = 0;
    SPELLUSERENTRY e;
    int taken = 0;
    for (int guard = 0; guard <= static_cast<int>(size); guard++) {
        size_t before = pos;
        int r = spell_user_parse(data, size, &pos, &e);
        if (r == SPELL_PARSE_END)
            break;
        if (pos <= before && pos < size)
            fprintf(stderr, "no progress at %zu of %zu r=%d\n", before, size, r), abort(); // no progress
        if (r != SPELL_PARSE_ENTRY)
            continue;
        taken++;
        size_t n = strlen(reinterpret_cast<const char *>(e.word));
        if (n == 0 || n > SPELL_USER_WORD)
            fprintf(stderr, "bad length %zu\n", n), abort();
        char line[SPELL_USER_WORD * 6 + 4];
        SPELLUSERENTRY written, back;
        size_t len =
            spell_user_line(reinterpret_cast<const char *>(e.word), nullptr, line, sizeof line, &written);
        size_t at = 0;
        if (spell_user_parse(reinterpret_cast<const uint8_t *>(line), len, &at, &back) != SPELL_PARSE_ENTRY ||
            strcmp(reinterpret_cast<const char *>(back.word), reinterpret_cast<const char *>(e.word)) != 0)
            fprintf(stderr, "[%s] read back as [%.*s]\n", reinterpret_cast<const char *>(e.word),
                    static_cast<int>(len), line),
                abort();
    }
    if (taken)
        fuzz_accepted();
    return 0;
}
