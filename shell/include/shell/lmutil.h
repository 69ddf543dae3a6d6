// Low-level helpers of LMWIN: decimal fields, scaled multiplication, far
// memory, strings in the program's character set, rectangles, file-name
// parts, lists and pools on the near heap, the near heap itself, bit arrays.
#pragma once

#include "shell/lmfar.h"

#include <cstdint>

// ---- Decimal fields and numbers ----

int16_t dec4_to_int(const char *text);
void int_to_dec4(int16_t value, char *out); // 5 bytes: four digits and a zero
// Copies field n (from 0) of a '|'-separated text into out (size bytes);
// answers its length; *left receives the fields still to skip (0: found).
uint16_t util_pick_field(char *out, uint32_t size, const char *text, int n, int *left);
int16_t util_muldiv16(int16_t a, uint16_t b, uint16_t c); // c = 0 answers 0
int32_t util_muldiv32(int32_t a, int32_t b, int32_t c);   // c = 0 answers 0
int32_t util_muldiv_fround(int32_t a, int32_t b, int32_t c);
int16_t util_sign(int16_t v);
int16_t util_abs(int16_t v);
int16_t util_min(int16_t a, int16_t b);
int16_t util_max(int16_t a, int16_t b);

// ---- Far memory (references checked; a bad one reads 0 and writes nothing) ----

uint8_t far_peekb(FARPTR p);
uint16_t far_peekw(FARPTR p);
uint32_t far_peekl(FARPTR p);
void far_pokeb(FARPTR p, uint8_t v);
void far_pokew(FARPTR p, uint16_t v);
void far_pokel(FARPTR p, uint32_t v);
void far_memset(FARPTR dst, uint8_t v, uint16_t n);
void far_memmove(FARPTR dst, FARPTR src, uint16_t n);
void far_memcpy(FARPTR dst, FARPTR src, uint16_t n);
void far_memmove_words(FARPTR dst, FARPTR src, uint16_t words);
int far_memeq(FARPTR a, FARPTR b, uint16_t n);
uint16_t far_strlen(FARPTR s); // at most 32767
uint16_t far_str_to_words(uint16_t *out, FARPTR s);
uint16_t far_str_upper_copy(char *out, FARPTR s);
void far_strcpy_near(char *out, FARPTR s);
int far_strncmp(FARPTR a, FARPTR b, uint16_t n);
void far_strncpy(FARPTR dst, FARPTR src, uint16_t n); // pads with zeros

// Conversion hooks that hand their argument back.
uint32_t util_ident_a(uint32_t v);
uint32_t util_ident_b(uint32_t v);
uint32_t util_ident_c(uint32_t v);
uint32_t util_ident_d(uint32_t v);
uint32_t util_ident_e(uint32_t v);
uint32_t util_ident_f(uint32_t v);

// ---- Near strings and memory ----

char *util_strcpy_end(char *dst, const char *src); // one past the copied zero
char *util_strcat_end(char *dst, const char *src);
uint16_t util_strlen(const char *s); // at most 32767
int util_strcmp(const char *a, const char *b);
int util_stricmp(const char *a, const char *b);
void util_memset(void *dst, uint8_t v, uint16_t n);
void util_memmove(void *dst, const void *src, uint16_t n);
int util_memeq(const void *a, const void *b, uint16_t n);
int util_eq8(const void *a, const void *b);

// ---- Characters of the program's set ----

#define CC_DIGIT 0x01u
#define CC_LETTER 0x02u
#define CC_UPPER 0x08u
#define CC_LOWER 0x10u
extern const uint8_t g_char_class[256];
#define CASE_PAIRS 31
extern const uint8_t g_case_pairs[CASE_PAIRS][2]; // lower, upper
int util_is_upper(uint8_t c);
uint8_t util_toupper(uint8_t c);
uint8_t util_tolower(uint8_t c);

// ---- Rectangles: x, y, w, h; corners x2 = x + w - 1, y2 = y + h - 1 ----

struct RECT16 {
    int16_t x, y, w, h;
};
static_assert(sizeof(RECT16) == 8, "rectangle is four words");
void rect_set(RECT16 *r, int16_t x, int16_t y, int16_t w, int16_t h);
void rect_copy(const RECT16 *src, RECT16 *dst);
void rect_union(const RECT16 *a, RECT16 *b);
int rect_overlap(const RECT16 *a, const RECT16 *b);
int rect_intersect(const RECT16 *a, RECT16 *b);
int rect_contains(int16_t x, int16_t y, const RECT16 *r);
void rect_to_corners(const RECT16 *r, int16_t out[4]);

// ---- DOS file names ----

char *path_name_part(char *path);
const char *path_name_part(const char *path);
// Gives name (a buffer of size bytes) the extension of other.
void path_take_ext(char *name, uint32_t size, const char *other, int merge);
void path_copy_force_ext(char *dst, uint32_t size, const char *src, const char *other);
void path_set_name(char *path, uint32_t size, const char *name, const char *def);

// ---- Lists of near records: word 0 next, word 2 previous (double lists) ----

NEARPTR list_last(NEARPTR first);
void list_push(NEARPTR head, NEARPTR rec);
void list_push_chain(NEARPTR head, NEARPTR chain);
int list_contains(NEARPTR head, NEARPTR rec);
NEARPTR list_pop(NEARPTR head);
void dlist_insert_after(NEARPTR p, NEARPTR q);
void dlist_unlink(NEARPTR head, NEARPTR rec);
NEARPTR pool_get(NEARPTR head, uint16_t size);

// ---- The near heap ----

// Clears the arena, fills the null area with 1 and makes one free block.
void near_heap_init(void);
NEARPTR near_block_get(uint16_t size);  // zeroed; 0 when none
NEARPTR near_block_take(uint16_t size); // without the low-memory checks
void near_block_put(NEARPTR block, uint16_t size);
void near_block_merge(NEARPTR block);
uint32_t near_free_total(void);
NEARPTR near_free_first(void);

// ---- Bit array ----

#define BITS_WORDS 256
extern uint16_t g_bits[BITS_WORDS];
uint16_t *bits_locate(uint16_t n, uint16_t *mask);
int bits_test(uint16_t n);
