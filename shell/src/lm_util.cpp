// Decimal fields, scaled multiplication, far memory, characters, rectangles
// and DOS file names.
#include "shell/lmutil.h"

#include <cstdio>
#include <cstring>

// ---- Decimal fields and numbers ----

int16_t dec4_to_int(const char *text) {
    // Weights go by position, not by the number of digits, so "0012" gives 12 but "12" gives 1200.
    // A character that is not a digit adds nothing but still holds its place.
    static const int16_t weight[4] = {1000, 100, 10, 1};
    int16_t v = 0;
    for (int i = 0; i < 4 && text && text[i]; i++)
        if (text[i] >= '0' && text[i] <= '9')
            v = (int16_t)(v + (text[i] - '0') * weight[i]);
    return v;
}

void int_to_dec4(int16_t value, char *out) {
    static const int16_t powers[4] = {1000, 100, 10, 1};
    int v = value < 0 ? 0 : value;
    for (int i = 0; i < 4; i++) {
        int d = 0;
        // The limit of 9 per digit makes values above 9999 come out as "9999". Negative values
        // were set to 0 before, and out needs five bytes.
        while (v >= powers[i] && d < 9) {
            v -= powers[i];
            d++;
        }
        out[i] = (char)('0' + d);
    }
    out[4] = 0;
}

// Picks field n, counted from 0, out of a text divided by '|': "a|bc|d" with n 1 gives "bc". If
// the text has too few fields, the result is empty and left tells how many separators were still
// wanted.
uint16_t util_pick_field(char *out, uint32_t size, const char *text, int n, int *left) {
    int skip = n;
    const char *p = text ? text : "";
    while (skip > 0 && *p) {
        if (*p == '|')
            skip--;
        p++;
    }
    uint16_t len = 0;
    if (skip == 0) {
        while (p[len] && p[len] != '|')
            len++;
    }
    if (out && size) {
        uint32_t c = len < size - 1 ? len : size - 1;
        memcpy(out, p, c);
        out[c] = 0;
    }
    if (left)
        *left = skip;
    // This is the full length of the field, even when out was too small and holds a shortened
    // copy.
    return len;
}

int16_t util_muldiv16(int16_t a, uint16_t b, uint16_t c) {
    if (c == 0)
        return 0;
    // Widening before negation lets -32768 become 32768. The largest product, 32768 * 65535, still
    // fits in 32 unsigned bits. Working on the magnitude rounds toward zero: -7 * 3 / 2 gives -10.
    uint32_t mag = (uint32_t)(a < 0 ? -(int32_t)a : a);
    uint32_t q = mag * b / c;
    uint16_t r = (uint16_t)q;
    return a < 0 ? (int16_t)(uint16_t)(0u - r) : (int16_t)r;
}

int32_t util_muldiv32(int32_t a, int32_t b, int32_t c) {
    if (c == 0)
        return 0;
    // The product is formed in 64 bits, so it may exceed 32 bits as long as the quotient does not.
    return (int32_t)((int64_t)a * b / c);
}

int32_t util_muldiv_fround(int32_t a, int32_t b, int32_t c) {
    if (c == 0)
        return 0;
    float v = (float)a * (float)b / (float)c;
    // Adding half away from zero makes the truncating cast round: 2.5 becomes 3 and -2.5 becomes
    // -3.
    v = v < 0 ? v - 0.5f : v + 0.5f;
    // This is the largest float below 2^31. Clamping from here on avoids a cast that the int32_t
    // range cannot hold.
    if (v >= 2147483520.0f)
        return INT32_MAX;
    if (v <= -2147483520.0f)
        return INT32_MIN;
    return (int32_t)v;
}

int16_t util_sign(int16_t v) {
    return (int16_t)(v > 0 ? 1 : v < 0 ? -1 : 0);
}
int16_t util_abs(int16_t v) {
    return (int16_t)(v < 0 ? -v : v);
}
int16_t util_min(int16_t a, int16_t b) {
    return a < b ? a : b;
}
int16_t util_max(int16_t a, int16_t b) {
    return a > b ? a : b;
}

// ---- Far memory ----

uint8_t far_peekb(FARPTR p) {
    // Reads through an address that does not resolve give 0, and the matching writes below are
    // dropped.
    uint8_t *h = far_host(p, 1);
    return h ? *h : 0;
}
uint16_t far_peekw(FARPTR p) {
    uint8_t *h = far_host(p, 2);
    return h ? rd16(h) : 0;
}
uint32_t far_peekl(FARPTR p) {
    uint8_t *h = far_host(p, 4);
    return h ? rd32(h) : 0;
}
void far_pokeb(FARPTR p, uint8_t v) {
    if (uint8_t *h = far_host(p, 1))
        *h = v;
}
void far_pokew(FARPTR p, uint16_t v) {
    if (uint8_t *h = far_host(p, 2))
        wr16(h, v);
}
void far_pokel(FARPTR p, uint32_t v) {
    if (uint8_t *h = far_host(p, 4))
        wr32(h, v);
}

void far_memset(FARPTR dst, uint8_t v, uint16_t n) {
    // The whole range must lie in one region; otherwise nothing is written, not even the part that
    // fits.
    if (uint8_t *h = n ? far_host(dst, n) : nullptr)
        memset(h, v, n);
}

void far_memmove(FARPTR dst, FARPTR src, uint16_t n) {
    uint8_t *d = n ? far_host(dst, n) : nullptr;
    uint8_t *s = n ? far_host(src, n) : nullptr;
    if (d && s)
        memmove(d, s, n);
}

void far_memcpy(FARPTR dst, FARPTR src, uint16_t n) {
    far_memmove(dst, src, n);
}

void far_memmove_words(FARPTR dst, FARPTR src, uint16_t words) {
    // Widened so that the byte count cannot wrap: 40000 words are 80000 bytes, which far_host then
    // refuses as larger than a region.
    uint32_t n = (uint32_t)words * 2;
    uint8_t *d = n ? far_host(dst, n) : nullptr;
    uint8_t *s = n ? far_host(src, n) : nullptr;
    if (d && s)
        memmove(d, s, n);
}

int far_memeq(FARPTR a, FARPTR b, uint16_t n) {
    // Zero bytes are equal whatever the addresses are. With a nonzero count, an address that does
    // not resolve counts as unequal.
    if (n == 0)
        return 1;
    uint8_t *x = far_host(a, n), *y = far_host(b, n);
    return x && y && memcmp(x, y, n) == 0;
}

namespace {

// Length of a zero-terminated text at p, bounded by its region and by limit.
uint16_t far_len_bounded(FARPTR p, uint16_t limit) {
    uint8_t *h = far_host(p, 1);
    if (!h)
        return 0;
    // Bytes left in the region from p on. This is at least 1, because far_host has just accepted
    // one byte there, and it stops the scan when a terminator is missing.
    uint32_t room = seg_limit(FAR_SEL(p)) - FAR_OFF(p);
    uint16_t n = 0;
    while (n < limit && n < room && h[n])
        n++;
    return n;
}

} // namespace

uint16_t far_strlen(FARPTR s) {
    return far_len_bounded(s, 32767);
}

uint16_t far_str_to_words(uint16_t *out, FARPTR s) {
    uint16_t n = far_strlen(s);
    // h is null only when n is 0, so the loop does not touch it then. No terminator is written to
    // out, and the caller must use the returned count.
    uint8_t *h = far_host(s, 1);
    for (uint16_t i = 0; i < n; i++)
        out[i] = h[i];
    return n;
}

uint16_t far_str_upper_copy(char *out, FARPTR s) {
    uint16_t n = far_strlen(s);
    uint8_t *h = far_host(s, 1);
    for (uint16_t i = 0; i < n; i++)
        out[i] = (char)util_toupper(h[i]);
    // out needs room for the text and this terminator, up to 32768 bytes in all.
    out[n] = 0;
    return n;
}

void far_strcpy_near(char *out, FARPTR s) {
    // An address that does not resolve has length 0, so out becomes an empty string.
    uint16_t n = far_strlen(s);
    if (n)
        memcpy(out, far_host(s, n), n);
    out[n] = 0;
}

int far_strncmp(FARPTR a, FARPTR b, uint16_t n) {
    for (uint16_t i = 0; i < n; i++) {
        // A byte outside the region reads as 0, so running off the end acts like reaching a
        // terminator.
        uint8_t x = far_peekb(a + i), y = far_peekb(b + i);
        if (x != y)
            return x < y ? -1 : 1;
        if (!x)
            break;
    }
    return 0;
}

void far_strncpy(FARPTR dst, FARPTR src, uint16_t n) {
    uint8_t *d = n ? far_host(dst, n) : nullptr;
    if (!d)
        return;
    // A source of n characters or more fills the field completely and leaves no terminator.
    uint16_t len = far_len_bounded(src, n);
    if (len)
        memmove(d, far_host(src, len), len);
    // Pads the rest of the field with zeros: "ABC" in a field of 8 is followed by five.
    memset(d + len, 0, n - len);
}

uint32_t util_ident_a(uint32_t v) {
    return v;
}
uint32_t util_ident_b(uint32_t v) {
    return v;
}
uint32_t util_ident_c(uint32_t v) {
    return v;
}
uint32_t util_ident_d(uint32_t v) {
    return v;
}
uint32_t util_ident_e(uint32_t v) {
    return v;
}
uint32_t util_ident_f(uint32_t v) {
    return v;
}

// ---- Near strings and memory ----

char *util_strcpy_end(char *dst, const char *src) {
    while ((*dst++ = *src++) != 0) {
    }
    // Points one past the copied terminator, not at it: copying "ab" returns dst + 3.
    return dst;
}

char *util_strcat_end(char *dst, const char *src) {
    return util_strcpy_end(dst + strlen(dst), src);
}

uint16_t util_strlen(const char *s) {
    uint16_t n = 0;
    while (n < 32767 && s[n])
        n++;
    return n;
}

int util_strcmp(const char *a, const char *b) {
    // Comparing as unsigned bytes sorts characters from 0x80 up after the ASCII ones, whatever the
    // sign of char is.
    const uint8_t *x = (const uint8_t *)a, *y = (const uint8_t *)b;
    while (*x && *x == *y) {
        x++;
        y++;
    }
    return *x < *y ? -1 : *x > *y ? 1 : 0;
}

int util_stricmp(const char *a, const char *b) {
    const uint8_t *x = (const uint8_t *)a, *y = (const uint8_t *)b;
    for (;; x++, y++) {
        // Both sides are folded with the table-based conversion, so paired letters above ASCII
        // also compare equal.
        uint8_t p = util_toupper(*x), q = util_toupper(*y);
        if (p != q)
            return p < q ? -1 : 1;
        if (!p)
            return 0;
    }
}

void util_memset(void *dst, uint8_t v, uint16_t n) {
    memset(dst, v, n);
}
void util_memmove(void *dst, const void *src, uint16_t n) {
    memmove(dst, src, n);
}
int util_memeq(const void *a, const void *b, uint16_t n) {
    return memcmp(a, b, n) == 0;
}
int util_eq8(const void *a, const void *b) {
    return memcmp(a, b, 8) == 0;
}

// ---- Characters ----

constexpr uint8_t g_case_pairs[CASE_PAIRS][2] = {
    {0x81, 0x9A}, {0x82, 0x90}, {0x83, 0xC8}, {0x84, 0x8E}, {0x85, 0xB6}, {0x86, 0x8F}, {0x87, 0x80},
    {0x88, 0xCA}, {0x89, 0xCB}, {0x8A, 0xC9}, {0x8B, 0xCF}, {0x8C, 0xCE}, {0x8D, 0xCC}, {0x91, 0x92},
    {0x93, 0xD2}, {0x94, 0x99}, {0x95, 0xD0}, {0x96, 0xD7}, {0x97, 0xD5}, {0x98, 0xD8}, {0xA0, 0xC7},
    {0xA1, 0xCD}, {0xA2, 0xD1}, {0xA3, 0xD6}, {0xA4, 0xA5}, {0xB0, 0xB7}, {0xB1, 0xB8}, {0xB3, 0xB2},
    {0xB4, 0xB5}, {0xD4, 0xD3}, {0xD9, 0xD9},
};

namespace {

// Builds the character classes from the same pairs that the case conversions search, so that class
// and conversion agree. A new pair in the table is picked up by both.
struct CLASSTABLE {
    uint8_t c[256];
    constexpr CLASSTABLE() : c() {
        for (int i = '0'; i <= '9'; i++)
            c[i] = CC_DIGIT;
        for (int i = 'A'; i <= 'Z'; i++)
            c[i] = CC_LETTER | CC_UPPER;
        for (int i = 'a'; i <= 'z'; i++)
            c[i] = CC_LETTER | CC_LOWER;
        for (int i = 0; i < CASE_PAIRS; i++) {
            // The flags are added rather than assigned, because one pair names the same byte twice
            // and must end up both lower and upper case.
            c[g_case_pairs[i][0]] |= CC_LETTER | CC_LOWER;
            c[g_case_pairs[i][1]] |= CC_LETTER | CC_UPPER;
        }
        // lower-case letters without an upper-case partner
        c[0xA6] = CC_LETTER | CC_LOWER;
        c[0xA7] = CC_LETTER | CC_LOWER;
    }
};

// Being constexpr, it lets the macros below fill g_char_class at compile time, so the table is
// ready before any run-time initialisation.
constexpr CLASSTABLE class_table;

} // namespace

// clang-format off
const uint8_t g_char_class[256] = {
#define CLS(i) class_table.c[i]
#define CLS8(i) CLS(i), CLS(i + 1), CLS(i + 2), CLS(i + 3), CLS(i + 4), CLS(i + 5), CLS(i + 6), CLS(i + 7)
#define CLS64(i) CLS8(i), CLS8(i + 8), CLS8(i + 16), CLS8(i + 24), CLS8(i + 32), CLS8(i + 40), CLS8(i + 48), CLS8(i + 56)
    CLS64(0), CLS64(64), CLS64(128), CLS64(192)
#undef CLS64
#undef CLS8
#undef CLS
};
// clang-format on

int util_is_upper(uint8_t c) {
    return (g_char_class[c] & CC_UPPER) != 0;
}

uint8_t util_toupper(uint8_t c) {
    if (!(g_char_class[c] & CC_LOWER))
        return c;
    // Lower-case bytes up to 'z' are just a to z, which lie 32 above their capitals: 'a' is 97 and
    // 'A' is 65. Higher ones need the pair table.
    if (c <= 'z')
        return (uint8_t)(c - 32);
    for (const auto &p : g_case_pairs)
        if (p[0] == c)
            return p[1];
    // Reached by the two lower-case letters that have no capital in the pair table; they stay as
    // they are.
    return c;
}

uint8_t util_tolower(uint8_t c) {
    if (!(g_char_class[c] & CC_UPPER))
        return c;
    if (c <= 'z')
        return (uint8_t)(c + 32);
    for (int i = CASE_PAIRS - 1; i >= 0; i--)
        if (g_case_pairs[i][1] == c)
            return g_case_pairs[i][0];
    return c;
}

// ---- Rectangles ----

void rect_set(RECT16 *r, int16_t x, int16_t y, int16_t w, int16_t h) {
    *r = RECT16{x, y, w, h};
}

void rect_copy(const RECT16 *src, RECT16 *dst) {
    *dst = *src;
}

void rect_union(const RECT16 *a, RECT16 *b) {
    // A width of 0 marks an empty rectangle, whatever its height. An empty a leaves b alone, and
    // an empty b becomes a copy of a, so a union can be built up starting from an empty b.
    if (a->w == 0)
        return;
    if (b->w == 0) {
        *b = *a;
        return;
    }
    // Edges are computed in 32 bits because x + w can exceed 16. Joining (0, 0, 10, 10) and (20,
    // 5, 10, 10) gives (0, 0, 30, 15).
    int32_t x1 = a->x < b->x ? a->x : b->x;
    int32_t y1 = a->y < b->y ? a->y : b->y;
    int32_t ax2 = a->x + a->w, bx2 = b->x + b->w;
    int32_t ay2 = a->y + a->h, by2 = b->y + b->h;
    int32_t x2 = ax2 > bx2 ? ax2 : bx2;
    int32_t y2 = ay2 > by2 ? ay2 : by2;
    *b = RECT16{(int16_t)x1, (int16_t)y1, (int16_t)(x2 - x1), (int16_t)(y2 - y1)};
}

namespace {

// Takes the larger of the near edges and the smaller of the far ones. Rectangles that merely touch
// give a size of 0: x 0 with width 10 against x 10 with width 5 yields w = 10 - 10. Those further
// apart give a negative size.
void intersection(const RECT16 *a, const RECT16 *b, int32_t *x, int32_t *y, int32_t *w, int32_t *h) {
    int32_t x1 = a->x > b->x ? a->x : b->x;
    int32_t y1 = a->y > b->y ? a->y : b->y;
    int32_t ax2 = a->x + a->w, bx2 = b->x + b->w;
    int32_t ay2 = a->y + a->h, by2 = b->y + b->h;
    *x = x1;
    *y = y1;
    *w = (ax2 < bx2 ? ax2 : bx2) - x1;
    *h = (ay2 < by2 ? ay2 : by2) - y1;
}

} // namespace

int rect_overlap(const RECT16 *a, const RECT16 *b) {
    int32_t x, y, w, h;
    intersection(a, b, &x, &y, &w, &h);
    return w > 0 && h > 0;
}

int rect_intersect(const RECT16 *a, RECT16 *b) {
    int32_t x, y, w, h;
    // b is overwritten even when there is no overlap, and its size may then be zero or negative,
    // so the caller must check the return value first.
    intersection(a, b, &x, &y, &w, &h);
    *b = RECT16{(int16_t)x, (int16_t)y, (int16_t)w, (int16_t)h};
    return w > 0 && h > 0;
}

int rect_contains(int16_t x, int16_t y, const RECT16 *r) {
    // The far edges are inclusive: x 10 with width 5 covers 10 to 14. The edges are sorted next,
    // so a negative size works too: width -3 covers 6 to 10.
    int32_t x2 = r->x + r->w - 1, y2 = r->y + r->h - 1;
    int32_t lx = r->x < x2 ? r->x : x2, hx = r->x < x2 ? x2 : r->x;
    int32_t ly = r->y < y2 ? r->y : y2, hy = r->y < y2 ? y2 : r->y;
    return x >= lx && x <= hx && y >= ly && y <= hy;
}

void rect_to_corners(const RECT16 *r, int16_t out[4]) {
    out[0] = r->x;
    out[1] = r->y;
    // The second corner is the last point inside the rectangle, the same convention as in
    // rect_contains.
    out[2] = (int16_t)(r->x + r->w - 1);
    out[3] = (int16_t)(r->y + r->h - 1);
}

// ---- DOS file names ----

const char *path_name_part(const char *path) {
    const char *name = nullptr;
    for (const char *p = path; *p; p++)
        if (*p == ':' || *p == '\\')
            name = p + 1;
    // Without a ':' or '\\' the result is the end of the path, not its start. ext_dot differs here
    // and takes the whole path as the name.
    return name ? name : path + strlen(path);
}

char *path_name_part(char *path) {
    return (char *)path_name_part((const char *)path);
}

namespace {

// The '.' of the extension of the name part, or null.
const char *ext_dot(const char *path) {
    const char *p = path;
    const char *last = nullptr;
    for (; *p; p++)
        if (*p == ':' || *p == '\\')
            last = p + 1;
    // Dots in directory names must not count: "A.B\\FILE" has no extension.
    const char *name = last ? last : path;
    return strrchr(name, '.');
}

void put_ext(char *name, uint32_t size, const char *ext) {
    char *dot = (char *)ext_dot(name);
    size_t base = dot ? (size_t)(dot - name) : strlen(name);
    // An empty extension removes the dot as well, so "FILE.TXT" becomes "FILE".
    if (!ext || !*ext) {
        name[base] = 0;
        return;
    }
    // Counts the dot and the terminator: "FILE" with "TXT" needs 4 + 1 + 3 + 1 = 9 bytes. If that
    // does not fit, the name keeps its old extension.
    size_t need = base + 1 + strlen(ext) + 1;
    if (need > size)
        return;
    name[base] = '.';
    strcpy(name + base + 1, ext);
}

} // namespace

void path_take_ext(char *name, uint32_t size, const char *other, int merge) {
    const char *odot = ext_dot(other);
    const char *oext = odot ? odot + 1 : "";
    char ext[4] = {0};
    snprintf(ext, sizeof ext, "%.3s", oext);
    // When merging with "GEM", digits of the old extension keep their places: a name ending in
    // ".C01" gets ".G01". The spaces in have stand for missing characters and leave the letter
    // from GEM.
    if (merge && strcmp(oext, "GEM") == 0) {
        const char *ndot = ext_dot(name);
        char have[4] = {' ', ' ', ' ', 0};
        if (ndot)
            for (int i = 0; i < 3 && ndot[1 + i]; i++)
                have[i] = ndot[1 + i];
        for (int i = 0; i < 3; i++)
            if (have[i] >= '0' && have[i] <= '9')
                ext[i] = have[i];
    }
    put_ext(name, size, ext);
}

void path_copy_force_ext(char *dst, uint32_t size, const char *src, const char *other) {
    if (!size)
        return;
    // src must not overlap dst. Its extension is then replaced by the one from other, or removed
    // if other has none.
    snprintf(dst, size, "%s", src);
    path_take_ext(dst, size, other, 0);
}

void path_set_name(char *path, uint32_t size, const char *name, const char *def) {
    char n[64];
    snprintf(n, sizeof n, "%s", name);
    size_t len = strlen(n);
    // A trailing dot asks for no extension: "NOTE." becomes "NOTE" and the default is not added.
    // Without any dot, "NOTE" with the default "X.TXT" becomes "NOTE.TXT".
    if (len && n[len - 1] == '.')
        n[len - 1] = 0;
    else if (!ext_dot(n) && def) {
        const char *d = ext_dot(def);
        if (d && d[1] && len + strlen(d) < sizeof n)
            strcat(n, d);
    }
    char *part = path_name_part(path);
    size_t base = (size_t)(part - path);
    // If the new name does not fit behind the directory part, the path stays unchanged.
    if (base + strlen(n) + 1 > size)
        return;
    strcpy(part, n);
}

// ---- Bit array ----

uint16_t g_bits[BITS_WORDS];

uint16_t *bits_locate(uint16_t n, uint16_t *mask) {
    *mask = (uint16_t)(0x8000u >> (n % 16));
    // Bits count from the top of each word, so n 17 is word 1 with mask 0x4000. The remainder
    // keeps the index inside the array, so numbers past its end wrap round to the start.
    return &g_bits[(n / 16) % BITS_WORDS];
}

int bits_test(uint16_t n) {
    uint16_t mask;
    uint16_t *w = bits_locate(n, &mask);
    return (*w & mask) != 0;
}
