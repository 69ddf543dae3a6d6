/*
 * Checks the conversion of field values between storage forms, the text written for floating-point
 * numbers, and the keys made for sorting and lookup. The helpers pack a C++ value into raw bytes,
 * run it through the conversion matrix and copy the result out, so expected and actual values are
 * compared byte for byte. The results live in one shared buffer, which the fixture allocates
 * before a test and frees after it. Forms are small numbers: 1 is text, 3 to 5 are integers of 8,
 * 32 and 16 bits, and 6 and 7 are float and double.
 */
#include "tlx/convert.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

namespace {

std::string bytes(const void *p, size_t n) {
    return std::string((const char *)p, n);
}

template <typename T> std::string raw(T v) {
    return bytes(&v, sizeof v);
}

std::string convert(const std::string &value, int16_t from, int16_t to) {
    const uint8_t *r;
    // A start value that no test expects shows up if a conversion returns without setting the
    // length.
    uint16_t rl = 99;
    EXPECT_EQ(DbConvertValue(value.data(), (uint16_t)value.size(), from, to, &r, &rl), 0);
    EXPECT_EQ(r[rl], 0); // results are NUL-terminated in the buffer
    // The bytes are copied because the result pointer leads into the shared buffer, which the next
    // conversion may reuse.
    return bytes(r, rl);
}

class ConvertTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(DbAllocConvBuffer(), 1); }
    void TearDown() override { DbFreeConvBuffer(); }
};

} // namespace

TEST_F(ConvertTest, MatrixCells) {
    // Narrowing an integer keeps the low bits: 300 becomes 44 in a byte and 70000 becomes 4464 in
    // 16 bits. Floating values are cut toward zero, so -2.75 gives -2, and 16777217 loses its last
    // unit in a float. Text without a leading number converts to 0.
    struct Case {
        std::string value;
        int16_t from, to;
        std::string result;
    } cases[] = {
        {"  42  ", 1, 1, "42"},
        {"  42  ", 1, 5, raw<int16_t>(42)},
        {"300", 1, 3, raw<uint8_t>(44)},
        {" -17x", 1, 4, raw<int32_t>(-17)},
        {"abc", 1, 4, raw<int32_t>(0)},
        {"4294967338", 1, 4, raw<int32_t>(42)}, // wraps in 32 bits
        {" 2.5e1", 1, 7, raw<double>(25.0)},
        {"-.5", 1, 6, raw<float>(-0.5f)},
        {"e5", 1, 7, raw<double>(0.0)},
        {raw<int8_t>(-5), 3, 1, "-5"},
        {raw<int8_t>(-5), 3, 4, raw<int32_t>(-5)},
        {raw<int8_t>(-5), 3, 5, raw<int16_t>(-5)},
        {raw<int8_t>(-5), 3, 7, raw<double>(-5.0)},
        {raw<int32_t>(70000), 4, 5, raw<int16_t>((int16_t)4464)},
        {raw<int32_t>(-1), 4, 3, raw<uint8_t>(0xFF)},
        {raw<int32_t>(16777217), 4, 6, raw<float>(16777216.0f)},
        {raw<int32_t>(-123456), 4, 1, "-123456"},
        {raw<int16_t>(-300), 5, 1, "-300"},
        {raw<int16_t>(-300), 5, 4, raw<int32_t>(-300)},
        {raw<float>(2.75f), 6, 5, raw<int16_t>(2)},
        {raw<float>(-2.75f), 6, 5, raw<int16_t>(-2)},
        {raw<float>(2.75f), 6, 7, raw<double>(2.75)},
        {raw<double>(3.9), 7, 4, raw<int32_t>(3)},
        {raw<double>(1e12), 7, 4, raw<int32_t>(INT32_MAX)}, // saturates
        {raw<double>(-1e12), 7, 4, raw<int32_t>(INT32_MIN)},
        {raw<double>(NAN), 7, 4, raw<int32_t>(0)},
        {raw<double>(0.1), 7, 6, raw<float>(0.1f)},
        {"abc", 8, 8, "abc"},
        {"ab", 0, 0, "ab"},
        {"  x ", 2, 2, "x"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(std::to_string(k.from) + " to " + std::to_string(k.to));
        EXPECT_EQ(convert(k.value, k.from, k.to), k.result);
    }
}

TEST_F(ConvertTest, EmptySlotsAndEmptyValuesGiveEmptyText) {
    for (int16_t from = 0; from < SF_COUNT; from++) {
        for (int16_t to = 0; to < SF_COUNT; to++) {
            // The matrix is a flat array with one row of SF_COUNT cells for each source form; a
            // null cell means there is no conversion.
            bool empty_slot = CONVMATRIX[from * SF_COUNT + to] == nullptr;
            // True when exactly one side is form 2. Such a pair must have no converter, and the
            // same holds for form 8 on the next line.
            bool text2 = (from == 2 || to == 2) && !(from == 2 && to == 2);
            bool bytes8 = (from == 8 || to == 8) && !(from == 8 && to == 8);
            if (text2 || bytes8) {
                EXPECT_TRUE(empty_slot) << from << " " << to;
            }
            if (empty_slot) {
                // Eight bytes are enough for the widest numeric form, a double.
                EXPECT_EQ(convert("12345678", from, to), "");
            }
            // Empty input stays empty even when the target is numeric; it does not turn into a
            // zero.
            EXPECT_EQ(convert("", from, to), "");
        }
    }
}

TEST_F(ConvertTest, FloatText) {
    // The text has a decimal point even for whole numbers, and exponents have three digits. The
    // cases sit on both sides of the change of notation: 0.25 is written plainly but 0.05 with an
    // exponent, and 1e21 plainly but 1e22 with an exponent.
    struct Case {
        double value;
        const char *text;
    } cases[] = {
        {12.0, "12."},
        {0.5, "0.5"},
        {0.05, "5.e-002"},
        {1e25, "1.e+025"},
        {-2.5, "-2.5"},
        {0.0, "0."},
        {1e21, "1000000000000000000000."},
        {-1e22, "-1.e+022"},
        {0.25, "0.25"},
        {123.0, "123."},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.text);
        EXPECT_EQ(convert(raw<double>(k.value), 7, 1), k.text);
    }
    EXPECT_EQ(convert(raw<float>(0.5f), 6, 1), "0.5");
}

TEST_F(ConvertTest, NumericKeyAndLookupKey) {
    char key[24];
    // 123.45 is 0.12345 times ten to the third, which gives sign byte 3, exponent 9003 and 12345
    // filled with zeros to 15 digits. That makes 20 characters, so 24 bytes hold the key and its
    // NUL.
    DbNumKeyText(123.45, key);
    EXPECT_EQ(std::string(key), std::string("\x03"
                                            "9003"
                                            "123450000000000"));
    DbNumKeyText(-0.012, key);
    EXPECT_EQ(std::string(key), std::string("\x01"
                                            "0001"
                                            "120000000000000"));
    EXPECT_LE(strlen(key), 20u);

    double v = 123.45;
    // The third argument selects the kind of key. In these calls 2 and 6 give the numeric key, 1
    // trimmed text and 4 plain decimal text; the last argument is the form of the value passed in.
    EXPECT_EQ(std::string(DbLookupKey(&v, 8, 2, 7)), std::string("\x03"
                                                                 "9003"
                                                                 "123450000000000"));
    EXPECT_STREQ(DbLookupKey("  12.5 ", 7, 6, 1), "\x03"
                                                  "9002"
                                                  "125000000000000");
    EXPECT_STREQ(DbLookupKey("", 0, 2, 1), "");
    EXPECT_STREQ(DbLookupKey("  Smith   ", 10, 1, 1), "Smith");
    int16_t s = -4;
    EXPECT_STREQ(DbLookupKey(&s, 2, 4, 5), "-4");
}

TEST_F(ConvertTest, TextIntoFieldFormsAndTrim) {
    uint8_t target[16] = {0};
    uint16_t len = 0;
    EXPECT_EQ(DbTextToField("1234", target, 16, SF_INT16, &len), SF_INT16);
    EXPECT_EQ(len, 2);
    EXPECT_EQ(bytes(target, 2), raw<int16_t>(1234));
    // Blanks are trimmed before the text is cut to the field size; cutting first would leave "
    // lon".
    EXPECT_EQ(DbTextToField(" long text ", target, 4, SF_TEXT, &len), SF_TEXT);
    EXPECT_EQ(len, 4);
    EXPECT_EQ(bytes(target, 4), "long");

    // The return value is the length without the leading blanks, and the trimmed text stays
    // available through DbTrimmedNumber.
    EXPECT_EQ(DbTrimField("   -12.5e3", 10), 7);
    EXPECT_STREQ(DbTrimmedNumber(), "-12.5e3");
    std::string longnum(200, '7');
    // Longer numbers are cut at 128 characters.
    EXPECT_EQ(DbTrimField(longnum.data(), 200), 128);
}
