/*
 * Checks calculated fields from definition to result: expressions are compiled into view 0,
 * evaluated against a small table of made-up fields, and compared with known values. The three
 * fake functions stand between the calculator and that table, so no database is needed. The
 * fixture also fixes the clock and time zone, which makes results built on "now" repeatable. Field
 * table, clock, zone and calculated field list are all global, so each test starts by resetting
 * them and ends by undoing the clock and list. Later tests cover error positions, size limits,
 * field order and the text form saved in recipes.
 */
#include "clocklib/clocklib.h"
#include "tlx/calc.h"
#include "tlx/convert.h"
#include "tlx/recipe.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

// One database field as the calculator would receive it: value holds the stored bytes, either
// characters or the memory image of a number, and may be empty.
struct FakeField {
    const char *name;
    uint16_t type;
    std::string value;
};

std::vector<FakeField> fields;

// Gives the bytes of a number in the machine's own order. The length is passed explicitly because
// the bytes may include zeros.
template <typename T> std::string raw(T v) {
    return std::string((const char *)&v, sizeof v);
}

// Hands out a pointer into the table itself, valid until fields is assigned again. A position
// outside the table throws through at() instead of reading stray memory.
const uint8_t *fake_text(int16_t position, void *, uint16_t *type, uint16_t *length) {
    const FakeField &f = fields.at((size_t)position);
    *type = f.type;
    *length = (uint16_t)f.value.size();
    return (const uint8_t *)f.value.data();
}

uint16_t fake_value(uint16_t capacity, char *buffer, int16_t position, void *) {
    const FakeField &f = fields.at((size_t)position);
    // One byte is kept for the terminator, so capacity must be at least 1. A longer value is cut
    // and the cut length returned.
    size_t n = std::min<size_t>(f.value.size(), capacity - 1u);
    memcpy(buffer, f.value.data(), n);
    buffer[n] = 0;
    return (uint16_t)n;
}

// Names must match exactly, including case and the "t0." prefix. The -1 is what makes "t0.NONE" an
// error in the syntax test.
int16_t fake_find(int16_t, const char *name) {
    for (size_t i = 0; i < fields.size(); i++) {
        if (strcmp(fields[i].name, name) == 0)
            return (int16_t)i;
    }
    return -1;
}

class CalcTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The zone comes before the clock is sampled, since today's date and the now$ text are
        // local. tzset makes the C library take up the changed variable.
        setenv("TZ", "UTC", 1);
        tzset();
        DbAllocConvBuffer();
        CALCFIELDS access{fake_text, fake_value, fake_find, nullptr};
        CalcSetFieldAccess(&access);
        RecipeSelectView(0);
        CalcFreeList(CalcViewList(0));
        fields = {
            {"t0.QTY", 0x72, raw<double>(5)},
            {"t0.AGE", 0x72, raw<double>(40)},
            {"t0.CODE", 0x72, raw<double>(7)},
            {"t0.NAME", 0x11, "Smith     "},
            {"t0.BORN", 0x13, "19700101"},
            {"t0.AT", 0x15, "013005"},
            {"t0.A", 0x11, "ABCDEF"},
            {"t0.B", 0x11, "ABCxyz"},
            {"t0.NOTE", 0x17, "memo 12"},
            {"t0.N16", 0x52, raw<int16_t>(-3)},
            {"t0.EMPTY", 0x72, ""},
        };
        // The first number is midnight and 3723 is 3600 + 2 * 60 + 3 seconds.
        ClockSetNow(1798416000.0 + 3723); // 2026-12-28 01:02:03 UTC
        // Samples the clock set above. The tests call it again after changing clock or zone,
        // before they look at today's date.
        ASSERT_EQ(CalcGetNow(), 0);
    }
    void TearDown() override {
        CalcFreeList(CalcViewList(0));
        ClockUseSystem();
        setenv("TZ", "UTC", 1);
        tzset();
    }
    // Redefines calculated field 0 for each expression and evaluates it with no record. EXPECT
    // rather than ASSERT lets the remaining cases of a table run after one fails.
    double numeric(const char *expr, int16_t type = CALC_NUMERIC) {
        EXPECT_EQ(CalcDefineField(0, type, "F", expr), 0) << expr;
        return CalcEvalNumeric(nullptr, 0, 0);
    }
    char logical(const char *expr) {
        EXPECT_EQ(CalcDefineField(0, CALC_LOGICAL, "L", expr), 0) << expr;
        return CalcEvalLogical(nullptr, 0, 0);
    }
    std::string text(const char *expr) {
        EXPECT_EQ(CalcDefineField(0, CALC_TEXT, "T", expr), 0) << expr;
        const char *r = CalcEvalText(nullptr, 0, 0);
        // Takes the length from the record, so a wrong text_length fails the test as well as wrong
        // characters would.
        return std::string(r, CalcViewList(0)->recs[0].text_length);
    }
};

} // namespace

// Powers group from the left: 2 ^ 3 ^ 2 is 8 ^ 2 = 64, not 2 ^ 9. & is the remainder and keeps the
// sign of its left side, so -7 & 3 is -1. A zero on the right of / or & leaves the left side
// unchanged. Operands of & are limited to 32 bits, so 1e12 becomes 2147483647, whose remainder by
// 7 is 1.
TEST_F(CalcTest, NumericExpressions) {
    // Fields turn into numbers by type: the time 013005 is 3600 + 1800 + 5 = 5405 seconds, the
    // date 19700101 is day 1, and the memo and the empty field give 0. An empty expression is
    // valid and also gives 0.
    struct Case {
        const char *expr;
        double value;
    } cases[] = {
        {"1 + 2 * 3", 7},
        {"(1 + 2) * 3", 9},
        {"2 ^ 3 ^ 2", 64},
        {"7 & 3", 1},
        {"5 / 0", 5},
        {"-7 & 3", -1},
        {"7 & 0", 7},
        {"-t0.QTY", -5},
        {"- - t0.QTY + 1", 6},
        {"--3", 3},
        {"t0.QTY * t0.AGE", 200},
        {"1.5e1 / 3", 5},
        {"-(2 + 3)", -5},
        {"t0.EMPTY + 4", 4},
        {"t0.N16 * 2", -6},
        {"t0.NOTE", 0},
        {"t0.BORN", 1},
        {"t0.AT", 5405},
        {"1e12 & 7", 2147483647 % 7},
        {"", 0},
        {"10 - 4 - 3", 3},
        {"2 * -3", -6},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.expr);
        EXPECT_DOUBLE_EQ(numeric(k.expr), k.value);
    }
}

TEST_F(CalcTest, NowDependsOnTheFieldType) {
    int32_t today = DbDateTextToDays("20261228");
    EXPECT_EQ(CalcToday(), today);
    // In a date field "now" is a day number, so adding 1 means tomorrow. In numeric and time
    // fields it is seconds since 1970. Its case doesn't matter.
    EXPECT_DOUBLE_EQ(numeric("now", CALC_DATE), today);
    EXPECT_DOUBLE_EQ(numeric("now + 1", CALC_DATE), today + 1);
    EXPECT_DOUBLE_EQ(numeric("NOW", CALC_NUMERIC), 1798416000.0 + 3723);
    EXPECT_DOUBLE_EQ(numeric("now", CALC_TIME), 1798416000.0 + 3723);
    EXPECT_STREQ(CalcNowText(), "Mon Dec 28 01:02:03 2026");

    // Today is the local date: east of Greenwich it is already the 28th at
    // 23:30 UTC on the 27th; west of it still the 27th.
    ClockSetNow(1798416000.0 - 1800);
    // The sign in TZ runs against common use: CET-1 is one hour ahead of UTC, making 23:30 into
    // 00:30 on the 28th, while EST5 is five hours behind, making it 18:30 on the 27th.
    setenv("TZ", "CET-1", 1);
    tzset();
    CalcGetNow();
    EXPECT_EQ(CalcToday(), today);
    setenv("TZ", "EST5", 1);
    tzset();
    CalcGetNow();
    EXPECT_EQ(CalcToday(), today - 1);
}

// Day 1 is 1 January 1970. 1 January 1900 lies 25567 days earlier, hence -25566, and a date before
// 1900 gives 0. The rows for 2038 straddle the end of 32-bit seconds, 2100 is a century year
// without a leap day, and digits after the eighth are ignored.
TEST_F(CalcTest, DayNumbersAcrossTheCalendar) {
    struct Case {
        const char *date;
        int32_t days;
    } cases[] = {
        {"19700101", 1},     {"19700102", 2},     {"19691231", 0}, {"19000101", -25566}, {"20380119", 24856},
        {"20380120", 24857}, {"21000301", 47542}, {"18991231", 0}, {"20000229", 11017},  {"197001011234", 1},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.date);
        EXPECT_EQ(DbDateTextToDays(k.date), k.days);
        // Day numbers do not depend on the time zone.
        setenv("TZ", "NZST-12", 1);
        tzset();
        // Midnight in this zone is noon of the previous day in UTC, so a count made through local
        // time would come out one too low.
        EXPECT_EQ(DbDateTextToDays(k.date), k.days);
        setenv("TZ", "UTC", 1);
        tzset();
        char back[9];
        DbDaysToDate(k.days, back);
        // Zero can't be turned back into its date: 19691231 and 18991231 both give it, and it is
        // written as eight zeros.
        if (k.days != 0)
            EXPECT_EQ(std::string(back), std::string(k.date).substr(0, 8));
        else
            EXPECT_STREQ(back, "00000000");
    }
}

// Positions count from 1. The F forms fill with blanks to the width asked for, while the T forms
// return just what is there: past the end of 'AB', MT$ gives nothing and MF$ two blanks. LF$ of an
// empty string stays empty. Field text loses its trailing blanks first, so RT$(t0.NAME, 2) is
// "th".
TEST_F(CalcTest, StringFunctions) {
    struct Case {
        const char *expr;
        const char *result;
    } cases[] = {
        {"LF$('AB', 4)", "AB  "},    {"RF$('ABC', 5)", "  ABC"},  {"MT$('ABCDEF', 2, 3)", "BCD"},
        {"MT$('AB', 3, 2)", ""},     {"MF$('AB', 3, 2)", "  "},   {"LT$('ABC', 5)", "ABC"},
        {"RT$(\"ABCDE\", 2)", "DE"}, {"LT$(t0.NAME, 3)", "Smi"},  {"RT$(t0.NAME, 2)", "th"},
        {"LF$('', 3)", ""},          {"MF$(t0.A, 5, 4)", "EF  "}, {"LT$(now$, 3)", "Mon"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.expr);
        EXPECT_EQ(text(k.expr), k.result);
    }
}

TEST_F(CalcTest, TextExpressions) {
    EXPECT_EQ(text("now$ + ' ' + t0.NAME"), "Mon Dec 28 01:02:03 2026 Smith");
    // A double without decimals keeps its point as text, giving "5.", while a 16-bit integer has
    // none.
    EXPECT_EQ(text("t0.QTY + '/' + t0.N16"), "5./-3");
    EXPECT_EQ(text("t0.NOTE + '!'"), "memo 12!");
    // The joined text is cut at 512 characters. The x is right-aligned in 300, so it sits at index
    // 299, between its own blanks and those before the y, which falls beyond the cut.
    std::string longer = text("RF$('x', 300) + RF$('y', 300)");
    EXPECT_EQ(longer.size(), 512u);
    EXPECT_EQ(longer.substr(298, 3), " x ");
}

// Here & means "and" and + means "or". In the second row the & pair is false but the last
// comparison makes the whole true; with brackets around the + pair, the false first comparison
// decides. Text equality needs equal length too, and '10' > 9 holds just because it compares
// numbers: as text, '1' comes before '9'.
TEST_F(CalcTest, LogicalExpressions) {
    struct Case {
        const char *expr;
        char result;
    } cases[] = {
        {"t0.QTY = 5 & t0.AGE > 30 + t0.CODE = 7", '1'},
        {"t0.QTY = 1 & t0.AGE > 50 + t0.CODE = 7", '1'},
        {"t0.QTY = 1 & (t0.AGE > 50 + t0.CODE = 7)", '0'},
        {"t0.QTY = 5 & t0.AGE > 50 + t0.CODE = 8", '0'},
        {"t0.NAME = 'Smith'", '0'}, // the trailing blanks count
        {"LT$(t0.NAME, 5) = 'Smith'", '1'},
        {"LT$(t0.A, 3) = LT$(t0.B, 3)", '1'},
        {"LT$(t0.A, 4) = LT$(t0.B, 4)", '0'},
        {"'ABC' < 'ABCD'", '1'},
        {"'b' > 'a\xE9'", '1'},
        {"'\xE9' > 'z'", '1'}, // bytes compare unsigned
        {"t0.QTY >= 5", '1'},
        {"t0.QTY <= 4", '0'},
        {"t0.QTY <> 4", '1'},
        {"t0.AGE > -1", '1'},
        {"'10' > 9", '1'},          // a number on the right compares numbers
        {"t0.NOTE = 'other'", '1'}, // a memo on the left compares numbers (0 = 0)
        {"'memo 12' = t0.NOTE", '1'},
        {"now > 1000", '1'},
        {"now$ = 'Mon Dec 28 01:02:03 2026'", '1'},
        {"", '0'},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.expr);
        EXPECT_EQ(logical(k.expr), k.result);
    }
}

// The start is the offset of the item refused, or the length of the text when something is missing
// at the end: "(1 + 2" gives 6. Function names need capitals, and a width must be a whole number
// from 1 to 512.
TEST_F(CalcTest, SyntaxErrorsAndTheirSpan) {
    struct Case {
        int16_t type;
        const char *expr;
        int16_t start;
    } cases[] = {
        {CALC_NUMERIC, "1 +", 3},
        {CALC_NUMERIC, "t0.NONE * 2", 0},
        {CALC_NUMERIC, "LT$('a', 1)", 0},
        {CALC_NUMERIC, "now$", 0},
        {CALC_NUMERIC, "nowx", 0},
        {CALC_NUMERIC, "(1 + 2", 6},
        {CALC_NUMERIC, "1 2", 2},
        {CALC_TEXT, "now", 0},
        {CALC_TEXT, "'abc", 0},
        {CALC_TEXT, "LT$('a', 0)", 9},
        {CALC_TEXT, "LT$('a', 513)", 9},
        {CALC_TEXT, "MT$('a', 1)", 10},
        {CALC_TEXT, "lt$('a', 1)", 0},
        {CALC_TEXT, "LT$('a', 1.5)", 9},
        {CALC_LOGICAL, "t0.QTY 5", 0}, // one name: blanks and digits belong to it
        {CALC_LOGICAL, "t0.QTY = 5 5", 11},
        {CALC_LOGICAL, "t0.QTY = ", 9},
        {CALC_LOGICAL, "t0.QTY = 5 &", 12},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.expr);
        EXPECT_NE(CalcDefineField(0, k.type, "E", k.expr), 0);
        // Preset to -1, which no case expects, so a span left unset is noticed.
        int16_t start = -1, end = -1;
        CalcErrorSpan(&start, &end);
        EXPECT_EQ(start, k.start);
        EXPECT_GE(end, start);
    }
    // Syntax tests without storing keep the record as it was.
    ASSERT_EQ(CalcDefineField(0, CALC_NUMERIC, "F", "1 + 1"), 0);
    // Here 1 means success and 0 failure, the reverse of CalcDefineField. The stored 1 + 1 still
    // evaluates to 2 after "2 * 2" has compiled, which shows that the test compile left it alone.
    EXPECT_EQ(CalcCompileNumeric(0, "1 +", 0), 0);
    EXPECT_EQ(CalcCompileNumeric(0, "2 * 2", 0), 1);
    EXPECT_DOUBLE_EQ(CalcEvalNumeric(nullptr, 0, 0), 2);
    // Identifiers longer than 63 characters.
    EXPECT_EQ(CalcCompileNumeric(0, std::string(64, 'x').c_str(), 0), 0);
}

TEST_F(CalcTest, TokenAndStackLimitsAreRefusedWhenCompiled) {
    // Sixteen ones and fifteen plus signs make the 31 tokens that fit; one more term makes 33.
    std::string sum = "1";
    for (int i = 0; i < 15; i++)
        sum += " + 1";
    EXPECT_EQ(CalcCompileNumeric(0, sum.c_str(), 0), 1); // 31 tokens
    EXPECT_EQ(CalcCompileNumeric(0, (sum + " + 1").c_str(), 0), 0);
    // Each opening bracket leaves a 1 waiting for its right side, so sixteen wait while the
    // innermost is read.
    std::string deep;
    for (int i = 0; i < 16; i++)
        deep += "1 + (";
    deep += "1";
    for (int i = 0; i < 16; i++)
        deep += ")";
    EXPECT_EQ(CalcCompileNumeric(0, deep.c_str(), 0), 0); // needs 17 stack places
}

TEST_F(CalcTest, DefiningFieldsInOrder) {
    // A position may be an existing field or the next free one. On an empty list 1 would leave a
    // gap.
    EXPECT_EQ(CalcDefineField(1, CALC_NUMERIC, "A", "1"), RCP_INVALID);
    EXPECT_EQ(CalcDefineField(0, CALC_NUMERIC, "A", "1"), 0);
    EXPECT_EQ(CalcDefineField(1, CALC_TEXT, "B", "'x'"), 0);
    EXPECT_EQ(CalcDefineField(0, CALC_NUMERIC, "A2", "2"), 0); // modifies
    CALCLIST *list = CalcViewList(0);
    ASSERT_EQ(list->count, 2);
    EXPECT_STREQ(list->recs[0].name, "A2");
    EXPECT_EQ(list->recs[1].type, CALC_TEXT);
    EXPECT_EQ(CalcDefineField(2, 9, "C", "anything goes"), 0); // stored uncompiled
    EXPECT_EQ(list->recs[2].token_count, 0);
    std::string longname(40, 'n');
    CalcDefineField(2, CALC_NUMERIC, longname.c_str(), "1");
    // The 40-character name is cut to 30.
    EXPECT_EQ(strlen(list->recs[2].name), 30u);
}

TEST_F(CalcTest, RecipeItemRoundTrip) {
    ASSERT_EQ(CalcDefineField(0, CALC_LOGICAL, "BIG", "t0.QTY > 3"), 0);
    ASSERT_EQ(CalcDefineField(1, CALC_DATE, "DUE", "now + 30"), 0);
    // Held as std::string copies so that both items outlive the freeing of the list below.
    std::string first = RecipeWriteCalcField(0, 0);
    std::string second = RecipeWriteCalcField(0, 1);
    CalcFreeList(CalcViewList(0));
    EXPECT_EQ(RecipeReadCalcField(1, first.c_str()), RCP_INVALID); // fields arrive in order
    ASSERT_EQ(RecipeReadCalcField(0, first.c_str()), 0);
    ASSERT_EQ(RecipeReadCalcField(1, second.c_str()), 0);
    CALCLIST *list = CalcViewList(0);
    ASSERT_EQ(list->count, 2);
    EXPECT_STREQ(list->recs[0].name, "BIG");
    EXPECT_EQ(list->recs[0].type, CALC_LOGICAL);
    EXPECT_EQ(CalcEvalLogical(nullptr, 0, 0), '1');
    EXPECT_EQ(list->recs[1].type, CALC_DATE);
    // The day count comes out right without defining the field again, so reading an item also
    // compiles its expression.
    EXPECT_DOUBLE_EQ(CalcEvalNumeric(nullptr, 0, 1), CalcToday() + 30);
    EXPECT_EQ(RecipeWriteCalcField(0, 1), second);
    // Another letter is refused; an expression with an error is kept.
    std::string bad = second;
    bad[0] = 'X';
    EXPECT_EQ(RecipeReadCalcField(2, bad.c_str()), RCP_INVALID);
    std::string broken = RecipeWriteCalcField(0, 0);
    CalcDefineField(2, CALC_NUMERIC, "E", "1 +");
    std::string kept = RecipeWriteCalcField(0, 2);
    CalcFreeList(CalcViewList(0));
    // Reading returns 0 although the expression can't compile, so its text isn't lost. The item
    // was written from position 2 and is read into 0: the position comes from the caller, not from
    // the text.
    ASSERT_EQ(RecipeReadCalcField(0, kept.c_str()), 0);
    EXPECT_STREQ(CalcViewList(0)->recs[0].expression, "1 +");
}
