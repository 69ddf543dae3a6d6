// Field value conversion between storage forms, numeric key texts and
// lookup keys. Every result lives in the one conversion buffer and is valid
// until the next conversion.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

// Storage forms: the indexes of the conversion matrix.
enum {
    SF_NONE = 0,
    SF_TEXT = 1,
    SF_TEXT2 = 2,
    SF_INT8 = 3,
    SF_INT32 = 4,
    SF_INT16 = 5,
    SF_FLOAT32 = 6,
    SF_FLOAT64 = 7,
    SF_BYTES = 8,
    SF_COUNT = 9,
};

enum { CONV_BUFFER_SIZE = 16385, CONV_MAX_RESULT = 16384, CONV_NUMBER_SIZE = 129 };

// One converter: the value and its length in, the result and its length out.
typedef void (*CONVFUNC)(const uint8_t *value, uint16_t length, const uint8_t **result,
                         uint16_t *result_length);

// Slot from * 9 + to; a null slot means that no conversion exists.
extern const CONVFUNC CONVMATRIX[SF_COUNT * SF_COUNT];

int16_t DbAllocConvBuffer(void); // 1 when the buffer exists
void DbFreeConvBuffer(void);
uint8_t *DbConvBuffer(void);

int16_t DbConvertValue(const void *value, uint16_t length, int16_t from, int16_t to, const uint8_t **result,
                       uint16_t *result_length);
int16_t DbTrimField(const void *value, uint16_t length);
const char *DbTrimmedNumber(void); // the number work buffer
const char *DbLookupKey(const void *value, uint16_t length, int16_t base_type, int16_t form);
void DbNumKeyText(double value, char *out); // out holds at least 21 bytes
int16_t DbTextToField(const char *text, void *target, uint16_t max_length, int16_t form,
                      uint16_t *out_length);

// The float as the text converter prints it (22 significant digits).
void DbFormatFloat(double value, char *out, size_t size);

} // extern "C"
