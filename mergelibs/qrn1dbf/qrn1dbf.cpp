// The format-string library. A decoded FORMATREC holds thirty NUL-ended
// item texts one after the other in its text area; every edit keeps that
// layout (offset[0] = 0, each offset one past the previous item's NUL, the
// used length counting the head and all thirty texts) and keeps the rest of
// the text area zero.
#include "qrn1dbf/qrn1dbf.h"

#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

char fmt_empty_text[1];

// The used part of the text area (the thirty texts with their NULs).
size_t fmt_text_used(const FORMATREC *rec) {
    return size_t(rec->used) - FORMAT_HEADSIZE;
}

// True when the record holds thirty decoded items that fit its capacity.
bool fmt_layout_ok(const FORMATREC *rec) {
    if (rec->used < FORMAT_HEADSIZE + FORMAT_ITEMS || rec->used > FORMAT_HEADSIZE + FORMAT_CAPACITY)
        return false;
    size_t expect = 0;
    for (int i = 0; i < FORMAT_ITEMS; ++i) {
        size_t off = rec->offset[i];
        if (off != expect || off >= FORMAT_TEXTSIZE)
            return false;
        const char *item = rec->text + off;
        size_t len = strnlen(item, FORMAT_TEXTSIZE - off);
        if (off + len >= FORMAT_TEXTSIZE || memchr(item, FORMAT_ITEMEND, len) != nullptr)
            return false;
        expect = off + len + 1;
    }
    return expect == fmt_text_used(rec);
}

// Lays out thirty empty items.
void fmt_clear(FORMATREC *rec) {
    memset(rec, 0, sizeof *rec);
    for (int i = 0; i < FORMAT_ITEMS; ++i)
        rec->offset[i] = uint16_t(i);
    rec->used = FORMAT_HEADSIZE + FORMAT_ITEMS;
}

int16_t fmt_put(int16_t i, const char *text, FORMATREC *rec) {
    if (rec == nullptr || text == nullptr || i < 0 || i >= FORMAT_ITEMS || !fmt_layout_ok(rec))
        return FORMAT_REFUSED;
    size_t new_len = strnlen(text, FORMAT_CAPACITY);
    if (new_len >= FORMAT_CAPACITY || memchr(text, FORMAT_ITEMEND, new_len) != nullptr)
        return FORMAT_REFUSED;
    // The text may lie inside this record; take a copy before anything moves.
    char copy[FORMAT_CAPACITY];
    memcpy(copy, text, new_len);
    copy[new_len] = 0;

    char *old = rec->text + rec->offset[i];
    size_t old_len = strlen(old);
    if (new_len == old_len) {
        int cmp = strcmp(old, copy);
        if (cmp != 0)
            memcpy(old, copy, new_len);
        return int16_t(cmp < 0 ? -1 : cmp > 0 ? 1 : 0);
    }
    size_t used = fmt_text_used(rec);
    size_t new_used = used - old_len + new_len;
    if (new_used > FORMAT_CAPACITY)
        return FORMAT_REFUSED;
    long d = long(new_len) - long(old_len);
    size_t tail = rec->offset[i] + old_len + 1; // start of item i+1
    memmove(rec->text + long(tail) + d, rec->text + tail, used - tail);
    for (int k = i + 1; k < FORMAT_ITEMS; ++k)
        rec->offset[k] = uint16_t(long(rec->offset[k]) + d);
    memcpy(old, copy, new_len + 1);
    rec->used = uint16_t(FORMAT_HEADSIZE + new_used);
    memset(rec->text + new_used, 0, FORMAT_TEXTSIZE - new_used);
    return 1;
}

} // namespace

extern "C" {

int16_t WEP(int16_t) {
    return 1;
}

FORMATREC *CREATEFORMATSTRUCT(void) {
    FORMATREC *rec = static_cast<FORMATREC *>(malloc(sizeof(FORMATREC)));
    if (rec != nullptr)
        fmt_clear(rec);
    return rec;
}

int16_t DESTROYFORMATSTRUCT(FORMATREC *rec) {
    free(rec);
    return 0;
}

int16_t PUTFORMATITEM(int16_t i, const char *text, FORMATREC *rec) {
    return fmt_put(i, text, rec);
}

int16_t PUTFORMATITEMBYTE(int16_t i, char c, FORMATREC *rec) {
    char text[2] = {c, 0};
    return fmt_put(i, text, rec);
}

int16_t PUTFORMATITEMLONG(int16_t i, int32_t v, FORMATREC *rec) {
    char text[16];
    snprintf(text, sizeof text, "%" PRId32, v);
    return fmt_put(i, text, rec);
}

int16_t PUTFORMATITEMHEX(int16_t i, int32_t v, FORMATREC *rec) {
    char text[16];
    snprintf(text, sizeof text, "0x%" PRIX32, uint32_t(v));
    return fmt_put(i, text, rec);
}

char *GETFORMATITEMPTR(int16_t i, FORMATREC *rec) {
    if (rec == nullptr || i < 0 || i >= FORMAT_ITEMS || rec->offset[i] >= FORMAT_TEXTSIZE) {
        fmt_empty_text[0] = 0;
        return fmt_empty_text;
    }
    return rec->text + rec->offset[i];
}

int32_t GETFORMATITEMLONG(int16_t i, FORMATREC *rec) {
    const char *s = GETFORMATITEMPTR(i, rec);
    const char *end = s + strnlen(s, FORMAT_TEXTSIZE);
    while (s < end && (*s == ' ' || (*s >= 9 && *s <= 13)))
        ++s;
    bool negative = false;
    if (s < end && (*s == '+' || *s == '-'))
        negative = *s++ == '-';
    unsigned base = 10;
    if (s < end && *s == '0') {
        if (s + 2 < end && (s[1] == 'x' || s[1] == 'X') && isxdigit(static_cast<unsigned char>(s[2]))) {
            base = 16;
            s += 2;
        } else {
            base = 8;
        }
    }
    uint64_t value = 0;
    const uint64_t limit = negative ? uint64_t(INT32_MAX) + 1 : uint64_t(INT32_MAX);
    for (; s < end; ++s) {
        unsigned char c = static_cast<unsigned char>(*s);
        unsigned digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            break;
        if (digit >= base)
            break;
        value = value * base + digit;
        if (value > limit)
            value = limit + 1; // saturated; keeps reading the digits
    }
    if (value > limit)
        return negative ? INT32_MIN : INT32_MAX;
    return negative ? int32_t(-int64_t(value)) : int32_t(value);
}

char GETFORMATITEMBYTE(int16_t i, FORMATREC *rec) {
    return GETFORMATITEMPTR(i, rec)[0];
}

void DECODEFORMAT(const char *text, FORMATREC *rec) {
    if (rec == nullptr || text == nullptr)
        return;
    // Built aside first: the text may lie inside the record itself, and a
    // text that does not fit leaves the record as it was.
    FORMATREC work;
    fmt_clear(&work);
    size_t pos = 0; // write position in work.text
    const char *p = text;
    for (int i = 0; i < FORMAT_ITEMS; ++i) {
        work.offset[i] = uint16_t(pos);
        size_t len = 0;
        while (p[len] != 0 && static_cast<unsigned char>(p[len]) != FORMAT_ITEMEND && len < FORMAT_CAPACITY)
            ++len;
        if (pos + len + 1 + size_t(FORMAT_ITEMS - 1 - i) > FORMAT_CAPACITY)
            return; // too long for the record
        memcpy(work.text + pos, p, len);
        work.text[pos + len] = 0;
        pos += len + 1;
        p += len;
        if (static_cast<unsigned char>(*p) == FORMAT_ITEMEND)
            ++p;
    }
    work.used = uint16_t(FORMAT_HEADSIZE + pos);
    memcpy(rec, &work, sizeof work);
}

char *ENCODEFORMAT(FORMATREC *rec) {
    if (rec == nullptr) {
        fmt_empty_text[0] = 0;
        return fmt_empty_text;
    }
    if (!fmt_layout_ok(rec))
        return rec->text; // already encoded, or never decoded
    size_t used = fmt_text_used(rec);
    for (size_t k = 0; k < used; ++k)
        if (rec->text[k] == 0)
            rec->text[k] = char(FORMAT_ITEMEND);
    if (used == FORMAT_ITEMS)
        rec->text[0] = 0; // thirty empty items encode as the empty text
    return rec->text;
}

} // extern "C"
