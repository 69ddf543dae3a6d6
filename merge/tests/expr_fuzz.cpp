// Expressions of calculated fields, wildcard patterns and substitution
// rules from arbitrary bytes: compiling and evaluating must stay inside
// their buffers and limits.
#include "tlx/calc.h"
#include "tlx/collate.h"
#include "tlx/convert.h"
#include "tlx/recipe.h"

#include <cstring>

#include "fuzz_accept.h"
#include <string>

namespace {

// Names and types run in parallel: the position that find_field returns indexes both.
const char *const names[] = {"t0.A", "t0.B", "t0.S", "t0.M"};
const uint16_t types[] = {0x72, 0x52, 0x11, 0x17};
const double a_value = 7.5;
const int16_t b_value = -3;
const char s_value[] = "  Smith  ";

const uint8_t *field_text(int16_t position, void *, uint16_t *type, uint16_t *length) {
    *type = types[position & 3];
    // Masking with 3 maps any position onto the four fields, so an odd position from the code
    // under test cannot read past the arrays.
    switch (position & 3) {
    case 0:
        *length = 8;
        return (const uint8_t *)&a_value;
    case 1:
        *length = 2;
        return (const uint8_t *)&b_value;
    // Serves t0.S and also t0.M, whose long text comes from field_value instead. The length leaves
    // out the NUL.
    default:
        *length = sizeof s_value - 1;
        return (const uint8_t *)s_value;
    }
}

uint16_t field_value(uint16_t capacity, char *buffer, int16_t, void *) {
    std::string memo(600, 'm');
    // The capacity includes the NUL: with 256 bytes, 255 are copied and 255 is returned, so the
    // 600-character memo also exercises cutting.
    size_t n = std::min<size_t>(memo.size(), capacity - 1u);
    memcpy(buffer, memo.data(), n);
    buffer[n] = 0;
    return (uint16_t)n;
}

int16_t find_field(int16_t, const char *name) {
    for (int16_t i = 0; i < 4; i++) {
        if (strcmp(names[i], name) == 0)
            return i;
    }
    return -1;
}

// Builds the rules by hand in the slot layout: key, separator, replacement, NUL. For "[st]" the
// separator is at offset 4 and "Street" starts at 5. The table is static, so the count restarts at
// 0 on each call.
DICTABLE *make_table() {
    static DICTABLE table;
    const char *rules[][2] = {{"[st]", "Street"}, {"?*x", "*+?-"}, {"a]", "b"}, {"*", "?"}};
    table.count = 0;
    for (auto &r : rules) {
        size_t k = strlen(r[0]), v = strlen(r[1]);
        memcpy(table.slots[table.count], r[0], k);
        table.slots[table.count][k] = DIC_SEPARATOR;
        memcpy(table.slots[table.count] + k + 1, r[1], v + 1);
        table.key_length[table.count] = (uint8_t)k;
        table.count++;
    }
    return &table;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool ready = false;
    if (!ready) {
        DbAllocConvBuffer();
        CALCFIELDS access{field_text, field_value, find_field, nullptr};
        CalcSetFieldAccess(&access);
        CalcGetNow();
        ready = true;
    }
    if (size == 0)
        return 0;
    std::string text((const char *)data + 1, size - 1);
    // The first byte picks the run: remainder 0 tests patterns and substitution, 1 to 5 become the
    // type of a calculated field. In a pattern run bit 3 of the same byte is the ignore-case flag,
    // so 24 sets it and 6 does not.
    int16_t type = (int16_t)(data[0] % 6);
    if (type == 0) {
        // value NUL pattern
        size_t cut = text.find('\0');
        std::string value = text.substr(0, cut);
        // Without a NUL the whole text is the value and the pattern is empty.
        std::string pattern = cut == std::string::npos ? "" : text.substr(cut + 1);
        pattern = pattern.substr(0, pattern.find('\0'));
        fuzz_accepted(); // any pair of texts is a value and a pattern
        SelMatchPattern(value.c_str(), pattern.c_str(), (int16_t)(data[0] & 8));
        DicTranslate(value.c_str(), make_table());
        return 0;
    }
    text = text.substr(0, text.find('\0'));
    // Drops what the previous input defined, so the fields evaluated below belong to this input
    // alone.
    CalcFreeList(CalcViewList(0));
    if (CalcDefineField(0, type, "F", text.c_str()) == 0)
        fuzz_accepted();
    // The three evaluators run whatever the declared type and even when the definition was
    // refused, so they also have to cope with a field that does not fit or does not exist.
    CalcEvalNumeric(nullptr, 0, 0);
    CalcEvalLogical(nullptr, 0, 0);
    CalcEvalText(nullptr, 0, 0);
    return 0;
}
