// The conversion matrix and value formatting.
#include "tlx/convert.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Converts field values between storage forms and formats floats as text and as sort keys.
// DbConvertValue picks a converter from CONVMATRIX by source and target form; the converter writes
// to one shared buffer, and set_result reports where the result is and how long. A result
// therefore lasts only until the next conversion or DbFreeConvBuffer. Text read as a number first
// passes through a second shared buffer, conv.number, which DbTrimField fills for read_int and
// read_float. DbLookupKey and DbTextToField build on the same path.
struct ConvState {
    uint8_t *buffer = nullptr;           // CONV_BUFFER_SIZE bytes
    char number[CONV_NUMBER_SIZE] = {0}; // the number work buffer
    ~ConvState() { free(buffer); }
};

ConvState conv;

// Allocates on first use and again after DbFreeConvBuffer. It can return null; DbConvertValue
// rules that out before it calls a converter.
uint8_t *buf() {
    if (!conv.buffer)
        conv.buffer = (uint8_t *)calloc(CONV_BUFFER_SIZE, 1);
    return conv.buffer;
}

// Call it once the bytes are in the buffer. The zero placed behind them lets text results be read
// as C strings and isn't counted in the length.
void set_result(uint16_t length, const uint8_t **result, uint16_t *result_length) {
    uint8_t *b = buf();
    if (length > CONV_MAX_RESULT)
        length = CONV_MAX_RESULT;
    b[length] = 0;
    *result = b;
    *result_length = length;
}

// A value shorter than its width reads as 0. memcpy is used because v need not be aligned.
int32_t load_int(const uint8_t *v, uint16_t length, int width) {
    if (width == 1)
        return length >= 1 ? (int8_t)v[0] : 0;
    if (width == 2) {
        int16_t x = 0;
        if (length >= 2)
            memcpy(&x, v, 2);
        return x;
    }
    int32_t x = 0;
    if (length >= 4)
        memcpy(&x, v, 4);
    return x;
}

double load_float(const uint8_t *v, uint16_t length, int width) {
    if (width == 4) {
        float f = 0;
        if (length >= 4)
            memcpy(&f, v, 4);
        return f;
    }
    double d = 0;
    if (length >= 8)
        memcpy(&d, v, 8);
    return d;
}

// Narrowing keeps the low bits: 300 stored in one byte becomes 44.
void store_int(int32_t x, int width, const uint8_t **result, uint16_t *result_length) {
    uint8_t *b = buf();
    if (width == 1)
        b[0] = (uint8_t)x;
    else if (width == 2) {
        int16_t s = (int16_t)(uint16_t)(uint32_t)x;
        memcpy(b, &s, 2);
    } else
        memcpy(b, &x, 4);
    set_result((uint16_t)width, result, result_length);
}

void store_float(double d, int width, const uint8_t **result, uint16_t *result_length) {
    uint8_t *b = buf();
    if (width == 4) {
        float f = (float)d;
        memcpy(b, &f, 4);
    } else
        memcpy(b, &d, 8);
    set_result((uint16_t)width, result, result_length);
}

void store_text(const char *text, const uint8_t **result, uint16_t *result_length) {
    size_t n = strlen(text);
    if (n > CONV_MAX_RESULT)
        n = CONV_MAX_RESULT;
    memcpy(buf(), text, n);
    set_result((uint16_t)n, result, result_length);
}

// A float truncated toward zero into 32 bits; values beyond the range
// saturate and a value that is not a number gives 0.
int32_t trunc32(double d) {
    if (std::isnan(d))
        return 0;
    // The range is tested before the cast, since casting a double that doesn't fit is undefined in
    // C++.
    if (d >= 2147483647.0)
        return INT32_MAX;
    if (d <= -2147483648.0)
        return INT32_MIN;
    return (int32_t)d;
}

// Decimal integer reading: blanks and tabs, a sign, digits; wraps in 32 bits.
int32_t read_int(const char *p) {
    while (*p == ' ' || *p == '\t')
        p++;
    bool neg = false;
    if (*p == '-' || *p == '+')
        neg = *p++ == '-';
    // Unsigned arithmetic makes the wrap well defined, also for the negation. Reading stops at the
    // first non-digit, so 12.7 gives 12.
    uint32_t v = 0;
    for (; *p >= '0' && *p <= '9'; p++)
        v = v * 10u + (uint32_t)(*p - '0');
    return (int32_t)(neg ? 0u - v : v);
}

// Decimal number reading: white space, sign, digits, point, exponent.
double read_float(const char *p) {
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v')
        p++;
    // Only plain decimal syntax is copied for strtod, which by itself would also accept
    // hexadecimal, inf and nan; 0x10 reads as 0 here.
    char tmp[CONV_NUMBER_SIZE + 8];
    size_t n = 0;
    auto put = [&](char c) {
        if (n < sizeof tmp - 1)
            tmp[n++] = c;
    };
    if (*p == '-' || *p == '+')
        put(*p++);
    bool digits = false;
    while (*p >= '0' && *p <= '9') {
        put(*p++);
        digits = true;
    }
    if (*p == '.') {
        put(*p++);
        while (*p >= '0' && *p <= '9') {
            put(*p++);
            digits = true;
        }
    }
    if (!digits)
        return 0;
    if (*p == 'e' || *p == 'E') {
        // The exponent counts only if a digit follows, so 5e and 5e+ both read as 5.
        const char *q = p + 1;
        if (*q == '-' || *q == '+')
            q++;
        if (*q >= '0' && *q <= '9') {
            put('e');
            p++;
            if (*p == '-' || *p == '+')
                put(*p++);
            while (*p >= '0' && *p <= '9')
                put(*p++);
        }
    }
    tmp[n] = 0;
    return strtod(tmp, nullptr);
}

// ---- The converters ----

void cv_copy(const uint8_t *v, uint16_t len, const uint8_t **r, uint16_t *rl) {
    if (len > CONV_MAX_RESULT)
        len = CONV_MAX_RESULT;
    // memmove, because v may point into this same buffer when an earlier result is converted
    // again.
    if (len)
        memmove(buf(), v, len);
    set_result(len, r, rl);
}

void cv_trim(const uint8_t *v, uint16_t len, const uint8_t **r, uint16_t *rl) {
    uint16_t a = 0;
    while (a < len && v[a] == ' ')
        a++;
    uint16_t b = len;
    while (b > a && v[b - 1] == ' ')
        b--;
    cv_copy(v + a, (uint16_t)(b - a), r, rl);
}

// read_int needs a terminator, which v need not have, so DbTrimField must first put a terminated
// copy in conv.number.
template <int W> void cv_text_int(const uint8_t *v, uint16_t len, const uint8_t **r, uint16_t *rl) {
    DbTrimField(v, len);
    store_int(read_int(conv.number), W, r, rl);
}

template <int W> void cv_text_float(const uint8_t *v, uint16_t len, const uint8_t **r, uint16_t *rl) {
    DbTrimField(v, len);
    store_float(read_float(conv.number), W, r, rl);
}

// Integer of width F into integer of width T (sign extension or low bits).
template <int F, int T> void cv_int_int(const uint8_t *v, uint16_t len, const uint8_t **r, uint16_t *rl) {
    store_int(load_int(v, len, F), T, r, rl);
}

template <int F, int T> void cv_int_float(const uint8_t *v, uint16_t len, const uint8_t **r, uint16_t *rl) {
    store_float((double)load_int(v, len, F), T, r, rl);
}

// Works in two steps: 300.7 is cut to 300 and then, for one byte, to 44.
template <int F, int T> void cv_float_int(const uint8_t *v, uint16_t len, const uint8_t **r, uint16_t *rl) {
    store_int(trunc32(load_float(v, len, F)), T, r, rl);
}

template <int F, int T> void cv_float_float(const uint8_t *v, uint16_t len, const uint8_t **r, uint16_t *rl) {
    store_float(load_float(v, len, F), T, r, rl);
}

template <int F> void cv_int_text(const uint8_t *v, uint16_t len, const uint8_t **r, uint16_t *rl) {
    char text[16];
    snprintf(text, sizeof text, "%ld", (long)load_int(v, len, F));
    store_text(text, r, rl);
}

template <int F> void cv_float_text(const uint8_t *v, uint16_t len, const uint8_t **r, uint16_t *rl) {
    char text[64];
    DbFormatFloat(load_float(v, len, F), text, sizeof text);
    store_text(text, r, rl);
}

} // namespace

extern "C" {

// clang-format off
const CONVFUNC CONVMATRIX[SF_COUNT * SF_COUNT] = {
    // from 0: none
    cv_copy, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    // from 1: character text
    nullptr, cv_trim, nullptr, cv_text_int<1>, cv_text_int<4>, cv_text_int<2>, cv_text_float<4>, cv_text_float<8>, nullptr,
    // from 2: second text form
    nullptr, nullptr, cv_trim, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    // from 3: 8-bit integer
    nullptr, cv_int_text<1>, nullptr, cv_copy, cv_int_int<1, 4>, cv_int_int<1, 2>, cv_int_float<1, 4>, cv_int_float<1, 8>, nullptr,
    // from 4: 32-bit integer
    nullptr, cv_int_text<4>, nullptr, cv_int_int<4, 1>, cv_copy, cv_int_int<4, 2>, cv_int_float<4, 4>, cv_int_float<4, 8>, nullptr,
    // from 5: 16-bit integer
    nullptr, cv_int_text<2>, nullptr, cv_int_int<2, 1>, cv_int_int<2, 4>, cv_copy, cv_int_float<2, 4>, cv_int_float<2, 8>, nullptr,
    // from 6: 4-byte float
    nullptr, cv_float_text<4>, nullptr, cv_float_int<4, 1>, cv_float_int<4, 4>, cv_float_int<4, 2>, cv_copy, cv_float_float<4, 8>, nullptr,
    // from 7: 8-byte float
    nullptr, cv_float_text<8>, nullptr, cv_float_int<8, 1>, cv_float_int<8, 4>, cv_float_int<8, 2>, cv_float_float<8, 4>, cv_copy, nullptr,
    // from 8: bytes
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, cv_copy,
};
// clang-format on

int16_t DbAllocConvBuffer(void) {
    return buf() ? 1 : 0;
}

void DbFreeConvBuffer(void) {
    free(conv.buffer);
    conv.buffer = nullptr;
}

uint8_t *DbConvBuffer(void) {
    return buf();
}

int16_t DbConvertValue(const void *value, uint16_t length, int16_t from, int16_t to, const uint8_t **result,
                       uint16_t *result_length) {
    CONVFUNC f = nullptr;
    // Rows are source forms and columns target forms, nine of each: text (1) to 32-bit integer (4)
    // is entry 13, cv_text_int<4>. A null entry or a form out of range gives an empty result
    // below.
    if (from >= 0 && from < SF_COUNT && to >= 0 && to < SF_COUNT)
        f = CONVMATRIX[from * SF_COUNT + to];
    // Without a buffer the result still points at a readable zero byte. The function returns 0 in
    // every case, so only the length tells whether there is a value.
    if (!buf()) {
        static const uint8_t none[1] = {0};
        *result = none;
        *result_length = 0;
        return 0;
    }
    if (length == 0 || !f || !value) {
        set_result(0, result, result_length);
        return 0;
    }
    f((const uint8_t *)value, length, result, result_length);
    return 0;
}

// Drops leading blanks only, stops at a zero byte and cuts at CONV_NUMBER_SIZE - 1 characters.
// Returns the copied length.
int16_t DbTrimField(const void *value, uint16_t length) {
    const uint8_t *v = (const uint8_t *)value;
    uint16_t a = 0;
    while (a < length && v[a] == ' ')
        a++;
    uint16_t n = 0;
    while (a < length && n < CONV_NUMBER_SIZE - 1 && v[a])
        conv.number[n++] = (char)v[a++];
    conv.number[n] = 0;
    return (int16_t)n;
}

const char *DbTrimmedNumber(void) {
    return conv.number;
}

void DbFormatFloat(double value, char *out, size_t size) {
    if (!std::isfinite(value)) {
        snprintf(out, size, "%s", std::isnan(value) ? "nan" : (value < 0 ? "-inf" : "inf"));
        return;
    }
    // 22 significant digits: the 16 that an 8-byte float holds, then zeros.
    char e[64];
    snprintf(e, sizeof e, "%.15e", value < 0 ? -value : value);
    char digits[23];
    int n = 0;
    const char *p = e;
    for (; *p && *p != 'e'; p++) {
        if (*p >= '0' && *p <= '9' && n < 22)
            digits[n++] = *p;
    }
    while (n < 22)
        digits[n++] = '0';
    digits[22] = 0;
    int x = *p == 'e' ? atoi(p + 1) : 0;
    if (value == 0)
        x = 0;
    char text[64];
    size_t t = 0;
    if (value < 0)
        text[t++] = '-';
    // Plain notation covers exponents -1 to 21, the last one that 22 digits can fill up to the
    // point. 1234.5 has exponent 3 and stays 1234.5, while 0.05 has exponent -2 and becomes
    // 5.e-002.
    if (x < -1 || x > 21) {
        text[t++] = digits[0];
        text[t++] = '.';
        size_t frac = t;
        for (int i = 1; i < 22; i++)
            text[t++] = digits[i];
        while (t > frac && text[t - 1] == '0')
            t--;
        t += (size_t)snprintf(text + t, sizeof text - t, "e%c%03d", x < 0 ? '-' : '+', x < 0 ? -x : x);
    } else {
        int i = 0;
        if (x < 0)
            text[t++] = '0';
        for (; i <= x; i++)
            text[t++] = digits[i];
        text[t++] = '.';
        size_t frac = t;
        if (x < 0)
            for (int z = 0; z < -x - 1; z++)
                text[t++] = '0';
        for (; i < 22; i++)
            text[t++] = digits[i];
        // Trailing zeros go but the point stays, so the text for 100 ends in a bare point.
        while (t > frac && text[t - 1] == '0')
            t--;
        text[t] = 0;
    }
    text[t] = 0;
    snprintf(out, size, "%s", text);
}

void DbNumKeyText(double value, char *out) {
    char e[64];
    if (!std::isfinite(value))
        value = 0;
    snprintf(e, sizeof e, "%.14e", value < 0 ? -value : value);
    // e holds d.dddddddddddddde+XX
    char digits[16];
    int n = 0;
    for (const char *p = e; *p && *p != 'e' && n < 15; p++) {
        if (*p >= '0' && *p <= '9')
            digits[n++] = *p;
    }
    digits[n] = 0;
    const char *ep = strchr(e, 'e');
    // One is added so that the digits read as a fraction: 1234.5 is 0.12345 times 10 to the power
    // 4.
    int p = (ep ? atoi(ep + 1) : 0) + 1;
    out[0] = (char)(value < 0 ? 1 : 3);
    char text[48];
    snprintf(text, sizeof text, "%c%03d%s", p >= 0 ? '9' : '0', (p >= 0 ? p : -p) % 1000, digits);
    text[19] = 0;
    memcpy(out + 1, text, 20);
}

const char *DbLookupKey(const void *value, uint16_t length, int16_t base_type, int16_t form) {
    const uint8_t *r;
    uint16_t rl;
    if (!buf())
        return "";
    if (base_type == 2 || base_type == 6) {
        DbConvertValue(value, length, form, SF_FLOAT64, &r, &rl);
        // A missing value gives an empty key, not the key of zero.
        if (rl == 0) {
            buf()[0] = 0;
            return (const char *)buf();
        }
        // d is copied out before the second conversion reuses the shared buffer. That conversion
        // trims blanks, but the key contains none and arrives unchanged.
        double d;
        memcpy(&d, r, 8);
        char key[24];
        DbNumKeyText(d, key);
        DbConvertValue(key, (uint16_t)strlen(key), SF_TEXT, SF_TEXT, &r, &rl);
        return (const char *)r;
    }
    DbConvertValue(value, length, form, SF_TEXT, &r, &rl);
    return (const char *)r;
}

// form is returned as given, so an unsupported conversion shows only as a length of 0, with target
// left untouched.
int16_t DbTextToField(const char *text, void *target, uint16_t max_length, int16_t form,
                      uint16_t *out_length) {
    const uint8_t *r;
    uint16_t rl;
    size_t n = text ? strlen(text) : 0;
    if (n > CONV_MAX_RESULT)
        n = CONV_MAX_RESULT;
    DbConvertValue(text, (uint16_t)n, SF_TEXT, form, &r, &rl);
    // max_length counts stored bytes; no terminator is added to target.
    if (rl > max_length)
        rl = max_length;
    if (rl && target)
        memcpy(target, r, rl);
    if (out_length)
        *out_length = rl;
    return form;
}

} // extern "C"
