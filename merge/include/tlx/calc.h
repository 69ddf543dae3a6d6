// Calculated fields: compiling expressions of the three grammars into
// postfix token lists and evaluating them for the current record.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

enum { CALC_TEXT = 1, CALC_NUMERIC = 2, CALC_DATE = 3, CALC_LOGICAL = 4, CALC_TIME = 5 };

enum {
    CALC_MAX_TOKENS = 32,
    CALC_MAX_STACK = 16,
    CALC_NAME_SIZE = 31,
    CALC_EXPR_SIZE = 256,
    CALC_TEXT_SIZE = 512,
    CALC_WORK_SIZE = 16385,
};

// Token kinds besides the operator characters.
enum {
    CT_NUMBER = 1,
    CT_FIELD = 2,
    CT_NOW = 4,
    CT_NOWTEXT = 5,
    CT_STRING = 8,
    CT_FUNC = 128, // LT$/LF$; 144 MT$/MF$; 160 RT$/RF$; +64 the fill forms
    CT_FUNC_MID = 144,
    CT_FUNC_RIGHT = 160,
    CT_FUNC_FILL = 64,
    CT_ARG_FIELD = 2,
    CT_ARG_NOW = 4,
    CT_ARG_STRING = 8,
};

#pragma pack(push, 1)
typedef struct tagCALCTOKEN {
    uint8_t kind;
    uint8_t value[8]; // an 8-byte float, or four 16-bit words
} CALCTOKEN;

typedef struct tagCALCREC {
    uint8_t type;
    char name[CALC_NAME_SIZE];
    char expression[CALC_EXPR_SIZE];
    uint8_t token_count;
    CALCTOKEN tokens[CALC_MAX_TOKENS];
    uint16_t text_length;
    char text[CALC_TEXT_SIZE];
} CALCREC;
#pragma pack(pop)
static_assert(sizeof(CALCTOKEN) == 9, "token size");
static_assert(sizeof(CALCREC) == 1091, "calculated field record size");
static_assert(offsetof(CALCREC, token_count) == 288, "token count offset");
static_assert(offsetof(CALCREC, text_length) == 577, "text length offset");

// The calculated fields of one view.
typedef struct tagCALCLIST {
    uint16_t count;
    CALCREC *recs;
} CALCLIST;

// What the evaluator asks of the database access layer. The record-buffer
// set is handed through unread.
typedef struct tagCALCFIELDS {
    // The value of a view field for the current record (valid until the
    // next call), its type word and its length.
    const uint8_t *(*field_text)(int16_t position, void *set, uint16_t *type, uint16_t *length);
    // A memo or byte-stream field read into buffer (at most capacity - 1
    // bytes and a NUL); answers the length.
    uint16_t (*field_value)(uint16_t capacity, char *buffer, int16_t position, void *set);
    // The view position of a field reference text, -1 when it names none.
    int16_t (*find_field)(int16_t view, const char *name);
    // The calculated fields of a view; null: the library keeps its own.
    CALCLIST *(*calc_list)(int16_t view);
} CALCFIELDS;

void CalcSetFieldAccess(const CALCFIELDS *access);
CALCLIST *CalcViewList(int16_t view);
void CalcFreeList(CALCLIST *list);

int16_t CalcDefineField(int16_t index, int16_t type, const char *name, const char *expression);
int16_t CalcCompileNumeric(int16_t index, const char *expression, int16_t store);
int16_t CalcCompileLogical(int16_t index, const char *expression, int16_t store);
int16_t CalcCompileText(int16_t index, const char *expression, int16_t store);
// Start and end (exclusive) of the token of the last syntax error.
void CalcErrorSpan(int16_t *start, int16_t *end);

double CalcEvalNumeric(void *set, int16_t view, int16_t index);
char CalcEvalLogical(void *set, int16_t view, int16_t index);
const char *CalcEvalText(void *set, int16_t view, int16_t index);

// Recipe item 1011: a format record of the type letter ("C", "N", "D",
// "L" or "T"), the name and the expression. The reader needs index to be
// the current view's calculated-field count (0, 8 or 15); the writer
// answers the encoded text (valid until the next call).
int16_t RecipeReadCalcField(int16_t index, const char *encoded);
const char *RecipeWriteCalcField(int16_t view, int16_t index);

// Refreshes the current time value, today's day number and the now$ text.
int16_t CalcGetNow(void);
double CalcNowValue(void);
int32_t CalcToday(void);
const char *CalcNowText(void);

// Day numbers: 1970-01-01 is day 1; text before 1900 gives 0.
int32_t DbDateTextToDays(const char *text);
// YYYYMMDD of a day number into out (9 bytes); day 0 gives "00000000".
void DbDaysToDate(int32_t days, char *out);
int32_t DbTimeTextToSeconds(const char *text);

} // extern "C"
