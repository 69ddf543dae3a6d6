// The format-string library: a format is a list of thirty short text items
// kept in one record, FORMATREC, which travels encoded as one string in
// which the byte 0x80 ends each item.
#pragma once

#include <cstddef>
#include <cstdint>

#include "win/types.h"

#define FORMAT_ITEMS 30
#define FORMAT_RECSIZE 1008
#define FORMAT_HEADSIZE 62  // used length and the thirty offsets
#define FORMAT_TEXTSIZE 946 // text area
#define FORMAT_CAPACITY 944 // the thirty texts with their terminators, at most
#define FORMAT_ITEMEND 0x80 // ends each item of the encoded text

// Answer of a put that was refused and wrote nothing: an index outside 0 to
// 29, a record that holds no decoded items, a text holding the byte 0x80,
// or a text that would not fit the record.
#define FORMAT_REFUSED ((int16_t)-32768)

#pragma pack(push, 1)
typedef struct tagFORMATREC {
    uint16_t used;                 // bytes in use, head included
    uint16_t offset[FORMAT_ITEMS]; // start of each item in the text area
    char text[FORMAT_TEXTSIZE];    // the item texts, each ended by a NUL
} FORMATREC;
#pragma pack(pop)

static_assert(sizeof(FORMATREC) == FORMAT_RECSIZE, "FORMATREC is 1008 bytes");
static_assert(offsetof(FORMATREC, offset) == 2, "offsets follow the used length");
static_assert(offsetof(FORMATREC, text) == FORMAT_HEADSIZE, "text area follows the head");

extern "C" {

// ordinal 1
int16_t WEP(int16_t exit_type);
// ordinal 2: a new record laid out as thirty empty items; null without memory
FORMATREC *CREATEFORMATSTRUCT(void);
// ordinal 3: frees the record; 0 on success
int16_t DESTROYFORMATSTRUCT(FORMATREC *rec);
// ordinals 4-7: item i := text; 0 when item i already held that text,
// FORMAT_REFUSED when nothing could be written, otherwise non-zero
int16_t PUTFORMATITEM(int16_t i, const char *text, FORMATREC *rec);
int16_t PUTFORMATITEMBYTE(int16_t i, char c, FORMATREC *rec);
int16_t PUTFORMATITEMLONG(int16_t i, int32_t v, FORMATREC *rec);
int16_t PUTFORMATITEMHEX(int16_t i, int32_t v, FORMATREC *rec);
// ordinal 8: the text of item i inside the record (an empty text for an
// index outside 0 to 29); valid until the next put, decode or encode
char *GETFORMATITEMPTR(int16_t i, FORMATREC *rec);
// ordinal 9: the item read as a number ("0x" hexadecimal, leading 0 octal)
int32_t GETFORMATITEMLONG(int16_t i, FORMATREC *rec);
// ordinal 10: the first byte of item i, 0 for an empty item
char GETFORMATITEMBYTE(int16_t i, FORMATREC *rec);
// ordinal 11: clears the record and fills it from an encoded text; a text
// whose items would not fit leaves the record unchanged
void DECODEFORMAT(const char *text, FORMATREC *rec);
// ordinal 12: turns the record into its encoded text, in place
char *ENCODEFORMAT(FORMATREC *rec);

} // extern "C"
