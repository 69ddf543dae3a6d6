// Measurement fields in all four units: object-tree fields against the
// group table (1200 and 9600 per inch, limits, unit cycling) and the unit
// field of Windows dialogs that keep their own unit index.
#include "dlg_fixture.h"

#include <cstring>
#include <string>

#include "dialogs/meas.h"
#include "win/kernel.h"

namespace {

// Entries used: tree 10 object 20 (two decimals, 1200 per inch), tree 15
// object 16 (three decimals, 9600 per inch), tree 7 (limit refused).
int entry_of(int16_t tree, uint16_t object) {
    uint16_t unit;
    const MEASENTRY *e;
    int32_t s, l;
    return meas_unit_lookup(tree, object, &unit, &e, &s, &l);
}

std::string format(int16_t tree, uint16_t object, uint16_t value) {
    char text[5];
    meas_format(tree, object, value, text);
    return text;
}

} // namespace

TEST_F(DlgTest, FieldTextsInFourUnits) {
    const int e10 = entry_of(10, 20), e15 = entry_of(15, 16 | MEAS_OBJ9600);
    ASSERT_EQ(e10, 2);
    ASSERT_EQ(e15, 8);
    EXPECT_EQ(entry_of(15, 16), -1) << "object 16 is only in the 9600 entry";
    EXPECT_EQ(entry_of(15, 13), 9);
    struct {
        int16_t tree;
        uint16_t object;
        uint8_t unit;
        uint16_t value;
        const char *text;
    } cases[] = {
        {10, 20, MEAS_BIT_INCH, 1200, "0100"},                // 1.00 in
        {10, 20, MEAS_BIT_CM, 1200, "0254"},                  // 2.54 cm
        {10, 20, MEAS_BIT_PICA, 1250, "0603"},                // 6 picas 3 points
        {10, 20, MEAS_BIT_PICA, 1199, "0600"},                // the points round up into a pica
        {10, 20, MEAS_BIT_PICA, 19800, "9900"},               // the limit
        {10, 20, MEAS_BIT_POINT, 1200, "7200"},               // 72.00 pt
        {10, 20, MEAS_BIT_POINT, 1651, "____"},               // above the limit: the empty field
        {10, 20, MEAS_BIT_INCH, 32767, "2731"},               // 27.31 in
        {15, 16 | MEAS_OBJ9600, MEAS_BIT_INCH, 9600, "1000"}, // 1.000 in at 9600 per inch
        {15, 16 | MEAS_OBJ9600, MEAS_BIT_CM, 9600, "2540"},
        {15, 16 | MEAS_OBJ9600, MEAS_BIT_POINT, 96, "0072"},
        {15, 16 | MEAS_OBJ9600, MEAS_BIT_PICA, 10000, "0603"},
    };
    for (const auto &c : cases) {
        g_meas_unit[entry_of(c.tree, c.object)] = c.unit;
        EXPECT_EQ(format(c.tree, c.object, c.value), c.text)
            << c.tree << " unit " << int(c.unit) << " " << c.value;
    }
}

TEST_F(DlgTest, FieldParsingAndLimits) {
    struct {
        int16_t tree;
        uint16_t object;
        uint8_t unit;
        uint16_t old_value;
        const char *typed;
        int result;
        uint16_t value;
        const char *shown; // the field text afterwards
    } cases[] = {
        {10, 20, MEAS_BIT_INCH, 1200, "0150", 1, 1800, "0150"},
        {10, 20, MEAS_BIT_INCH, 1200, "0100", 0, 1200, "0100"}, // unchanged text: nothing happens
        {10, 20, MEAS_BIT_INCH, 1200, "1", 1, 12, "0001"},      // right-aligned into four digits
        {10, 20, MEAS_BIT_CM, 0, "0254", 1, 1200, "0254"},
        {10, 20, MEAS_BIT_PICA, 0, "0603", 1, 1250, "0603"},
        {10, 20, MEAS_BIT_PICA, 0, "0614", 1, 1433, "0702"}, // 14 points: shown again as 7 picas 2
        {10, 20, MEAS_BIT_POINT, 0, "7200", 1, 1200, "7200"},
        {10, 20, MEAS_BIT_INCH, 5, "9999", 1, 32767, "2731"}, // above the limit: the limit
        {7, 38, MEAS_BIT_INCH, 5, "9999", 0, 5, "9999"},      // tree 7 keeps the old value
        {15, 16 | MEAS_OBJ9600, MEAS_BIT_INCH, 0, "1000", 1, 9600, "1000"},
    };
    for (const auto &c : cases) {
        g_meas_unit[entry_of(c.tree, c.object)] = c.unit;
        char text[5];
        strcpy(text, c.typed);
        uint16_t v = c.old_value;
        EXPECT_EQ(meas_parse(c.tree, c.object, text, &v), c.result) << c.typed;
        EXPECT_EQ(v, c.value) << c.typed;
        EXPECT_STREQ(text, c.shown) << c.typed;
    }
}

TEST_F(DlgTest, UnitButtonCycles) {
    const int e8 = entry_of(15, 16 | MEAS_OBJ9600), e9 = entry_of(15, 13);
    g_meas_unit[e8] = MEAS_BIT_POINT;
    g_meas_unit[e9] = MEAS_BIT_PICA;
    meas_unit_next(15, 46, 1, 0);
    EXPECT_EQ(g_meas_unit[e8], MEAS_BIT_INCH) << "from points back to inches";
    EXPECT_EQ(g_meas_unit[e9], MEAS_BIT_POINT) << "both entries of the button move";
    const char *m1122 = msg_text(1122);
    EXPECT_EQ(std::string(g_meas_template[e9]), std::string(m1122).substr(0, 5));
    meas_unit_next(15, 46, 1, 0);
    EXPECT_EQ(g_meas_unit[e8], MEAS_BIT_CM);
    EXPECT_EQ(std::string(g_meas_template[e8]), std::string(msg_text(1121)).substr(0, 5));
    // Limits by unit, resolution and sign.
    struct {
        int entry;
        uint8_t unit;
        int32_t scale, limit;
    } limits[] = {
        {2, MEAS_BIT_INCH, 100, 32767},  {2, MEAS_BIT_PICA, 100, 19800},   {2, MEAS_BIT_POINT, 100, 1650},
        {1, MEAS_BIT_INCH, 1000, 11998}, {1, MEAS_BIT_CM, 1000, 4723},     {8, MEAS_BIT_POINT, 1000, 13200},
        {8, MEAS_BIT_INCH, 1000, 32767}, {4, MEAS_BIT_POINT, 1000, 26400}, {4, MEAS_BIT_INCH, 1000, 65535},
        {3, MEAS_BIT_CM, 100, 524272},   {3, MEAS_BIT_INCH, 1000, 191968},
    };
    for (const auto &l : limits) {
        g_meas_unit[l.entry] = l.unit;
        int32_t s = 0, lim = 0;
        meas_scale_limit(l.entry, &g_meas_table[l.entry], &s, &lim);
        EXPECT_EQ(s, l.scale) << l.entry << "/" << int(l.unit);
        EXPECT_EQ(lim, l.limit) << l.entry << "/" << int(l.unit);
    }
}

TEST_F(DlgTest, OwnUnitField) {
    struct {
        int unit;
        const char *typed;
        int result;
        int32_t value; // from an old value of 777
    } parse[] = {
        {MEAS_POINT, "12", 1, 200},
        {MEAS_INCH, "1.5", 1, 1800},
        {MEAS_CM, "2.54", 1, 1200},
        {MEAS_PICA, "6,3", 1, 1250},
        {MEAS_INCH, "0", 1, 0}, // 0 is a value like any other
        {MEAS_INCH, "1x", 0, 777},
        {MEAS_PICA, "6.3", 0, 777},
        {MEAS_INCH, "123456", 1, 14814000}, // 5 characters read
        {MEAS_PICA, "07,00", 1, 777},       // what was shown: kept
    };
    for (const auto &c : parse) {
        int32_t v = 777;
        EXPECT_EQ(meas_own_parse(c.typed, c.unit, &v, "07,00"), c.result) << c.typed;
        EXPECT_EQ(v, c.value) << c.typed;
    }
    struct {
        int unit;
        int32_t value;
        const char *shown;
    } show[] = {{MEAS_POINT, 200, "12.00"}, {MEAS_INCH, 1800, "1.50"}, {MEAS_CM, 1200, "2.54"},
                {MEAS_PICA, 1250, "06,03"}, {MEAS_PICA, 5, "00,01"},   {MEAS_PICA, 0, "00,00"}};
    for (const auto &c : show) {
        char out[16];
        meas_own_show(c.unit, c.value, out);
        EXPECT_STREQ(out, c.shown) << c.value;
    }
    // The WIN.INI separators.
    WriteProfileString("intl", "sDecimal", ",");
    WriteProfileString("intl", "sList", ";");
    meas_intl_reset();
    char out[16];
    meas_own_show(MEAS_POINT, 200, out);
    EXPECT_STREQ(out, "12,00");
    meas_own_show(MEAS_PICA, 1250, out);
    EXPECT_STREQ(out, "06;03");
    int32_t v = 0;
    EXPECT_EQ(meas_own_parse("1,5", MEAS_INCH, &v, nullptr), 1);
    EXPECT_EQ(v, 1800);
    EXPECT_EQ(meas_own_parse("6;3", MEAS_PICA, &v, nullptr), 1);
    EXPECT_EQ(v, 1250);
}
