// Writes the English words and the small roman numerals of 1..9999 as ICU's
// rule-based number formats give them: "n<TAB>words<TAB>roman" a line
// (roman only up to 3999).
#include <cstdio>
#include <string>

#include <unicode/rbnf.h>
#include <unicode/unistr.h>

int main() {
    UErrorCode status = U_ZERO_ERROR;
    icu::RuleBasedNumberFormat words(icu::URBNF_SPELLOUT, icu::Locale::getUS(), status);
    icu::RuleBasedNumberFormat numbering(icu::URBNF_NUMBERING_SYSTEM, icu::Locale::getRoot(), status);
    if (U_FAILURE(status)) {
        std::fprintf(stderr, "numpeer: %s\n", u_errorName(status));
        return 1;
    }
    const icu::UnicodeString roman_set("%roman-lower");
    for (int n = 1; n <= 9999; n++) {
        icu::UnicodeString w, r;
        std::string ws, rs;
        words.format(n, w, status);
        if (n <= 3999) {
            icu::FieldPosition pos;
            numbering.format((int32_t)n, roman_set, r, pos, status);
        }
        if (U_FAILURE(status)) {
            std::fprintf(stderr, "numpeer: %d: %s\n", n, u_errorName(status));
            return 1;
        }
        w.toUTF8String(ws);
        r.toUTF8String(rs);
        std::printf("%d\t%s\t%s\n", n, ws.c_str(), rs.c_str());
    }
    return 0;
}
