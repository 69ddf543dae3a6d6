// Sort tables, code pages, substitution tables and the wildcard matcher of
// record selection.
#pragma once

#include <cstdint>

extern "C" {

// ---- Sort tables: a class byte and a weight byte per character ----

enum { SORT_TABLE_SIZE = 512, SORT_NAME_SIZE = 13 };
enum { SC_LETTER = 0, SC_ALPHA = 1, SC_DIGIT = 2, SC_SPACE = 4, SC_PUNCT = 8 };

// Replaces *table with the default table: letters class 0, digits 2,
// punctuation 8, white space 4; weight = the character code. 0 or 15.
int16_t SortBuildDefaultTable(uint8_t **table);
// Builds the default table, then reads the sort table file of the program
// directory (recipe item 225) named by name ("ansi.srt" when empty; name
// holds SORT_NAME_SIZE bytes). Answers 1 when the file was read, 0 when it
// did not open (the default table stays).
int16_t SortLoadTable(uint8_t **table, char *name);
// Makes a table the one the class tests, SortCollate and the substitution
// tables use.
void SortUseTable(const uint8_t *table);
int16_t SortIsAlpha(uint8_t c);
int16_t SortIsNotAlpha(uint8_t c);
// The key byte of one character (direction "A" or "D"; numeric 1 for the
// characters of a numeric key text, starting with its sign byte).
uint8_t SortCollate(uint8_t c, char direction, int16_t numeric);

// ---- Code pages: number 0 is ANSI, loaded ones count from 1 ----

enum { CP_NAME_SIZE = 9, CP_BUFFER_SIZE = 16384 };

#pragma pack(push, 1)
typedef struct tagCODEPAGE {
    char name[CP_NAME_SIZE];
    uint8_t table[256]; // Windows ANSI byte of each byte of the code page
} CODEPAGE;
#pragma pack(pop)
static_assert(sizeof(CODEPAGE) == 265, "code page entry size");

// Loads every 256-byte "*.cpt" file of the program directory and makes
// sure the keyboard's code page "PC%d" exists; answers the count.
int16_t CpLoadCodePages(int16_t allocate);
void CpFreeCodePages(void);
int16_t CpCount(void);
int16_t CpFindByName(const char *name); // 0 "ANSI", n, or -1
const char *CpName(int16_t number);
const uint8_t *CpTable(const char *name); // null for ANSI or an unknown name
// Translates a text into the translation buffer (valid until the next call).
const char *CpTranslate(const char *text, int16_t number);
void CpTranslateBytes(uint8_t *bytes, uint16_t count, int16_t number);

// ---- Substitution tables ----

enum { DIC_SLOTS = 256, DIC_SLOT_SIZE = 128, DIC_SEPARATOR = 0xC7, DIC_OUT_SIZE = 16385 };

typedef struct tagDICTABLE {
    uint16_t count;
    uint8_t slots[DIC_SLOTS][DIC_SLOT_SIZE]; // key, 0xC7, value, NUL
    char out[DIC_OUT_SIZE];
    uint8_t key_length[DIC_SLOTS]; // keys may hold the separator byte
} DICTABLE;

// The database-access handle that substitution tables are opened with.
extern uint32_t tlx_dic_api;

DICTABLE *DicLoadTable(const char *name);
const char *DicTranslate(const char *text, DICTABLE *table);
void DicFreeTable(DICTABLE *table);

// ---- Record selection ----

// Compares a value with a pattern of "#" (a digit), "?" (a character), "*"
// and "$" (a run; "$" keeps only its digits) and "\" (the next character
// literally); answers like a text comparison.
int16_t SelMatchPattern(const char *value, const char *pattern, int16_t ignore_case);

} // extern "C"
