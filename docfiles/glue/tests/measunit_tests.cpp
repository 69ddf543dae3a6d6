// Measurements as text in the four units, with the locale's decimal
// separator of WIN.INI.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "docfiles/measunit.h"

namespace {

namespace fs = std::filesystem;

// Checks the conversion between text and whole units at a given resolution per inch, in both
// directions, through tables of worked values. Each test gets its own Windows directory and resets
// the module before and after, so a separator set up by one test does not reach the next.
class MeasText : public ::testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/measunit_XXXXXX";
        dir_ = mkdtemp(tmpl);
        setenv("MIRVO_WINDIR", dir_.c_str(), 1);
        meas_unit_reset();
    }
    void TearDown() override {
        meas_unit_reset();
        fs::remove_all(dir_);
    }
    std::string dir_;
};

TEST_F(MeasText, ParsesEachUnitWithItsDigits) {
    struct {
        const char *text;
        // The unit here counts only when the text names none: "1.5in" gives 1800 although points
        // are passed. Picas take points after the separator, so 1.06 is 18 points, or 300 at 1200.
        // Results go to the nearest unit, as 133.33 to 133.
        int resolution, unit;
        int32_t want;
        int found;
    } cases[] = {
        {"1.5in", 1200, MEASU_POINT, 1800, 1},
        {"1.5", 1200, MEASU_INCH, 1800, 1},
        {"  2.54 CM", 1200, MEASU_INCH, 1200, 1},
        {"1.06pi", 1200, MEASU_INCH, 300, 1},
        {"72pt", 1200, MEASU_INCH, 1200, 1},
        {"-0.5", 1200, MEASU_INCH, -600, 1},
        {"width -1in", 1200, MEASU_INCH, -1200, 1},
        {".5in", 1200, MEASU_INCH, 600, 1},
        {"123.456789in", 1200, MEASU_INCH, 28148, 1}, // 23.4567 inches kept
        {"1in", 9600, MEASU_INCH, 9600, 1},
        {"1.00001cm", 9600, MEASU_INCH, 3780, 1},
        {"1pt", 9600, MEASU_INCH, 133, 1},
        {"none", 1200, MEASU_INCH, 0, 0},
        {"", 1200, MEASU_INCH, 0, 0},
    };
    for (const auto &c : cases) {
        // Starts at a value the parser does not answer, so a flag left unset fails the check.
        int found = -1;
        EXPECT_EQ(meas_unit_text_parse(c.text, c.resolution, c.unit, &found), c.want) << c.text;
        EXPECT_EQ(found, c.found) << c.text;
    }
}

TEST_F(MeasText, FormatsEachUnit) {
    struct {
        // The resolution also sets the digits: centimetres get four at 1200 and five at 9600. 1195
        // is 5 picas and 11.7 points, which rounds to 12 and carries to 6.00.
        int32_t value;
        int unit, resolution;
        const char *want;
    } cases[] = {
        {1800, MEASU_INCH, 1200, "1.5000"},  {1200, MEASU_CM, 1200, "2.5400"},
        {300, MEASU_PICA, 1200, "1.06"},     {1200, MEASU_POINT, 1200, "72.000"},
        {-600, MEASU_INCH, 1200, "-0.5000"}, {1195, MEASU_PICA, 1200, "6.00"},
        {9600, MEASU_CM, 9600, "2.54000"},   {0, MEASU_POINT, 1200, "0.000"},
    };
    for (const auto &c : cases) {
        char out[32];
        char *end = meas_unit_text_format(c.value, out, c.unit, c.resolution);
        EXPECT_STREQ(out, c.want) << c.value;
        EXPECT_EQ(end, out + strlen(out));
    }
}

TEST_F(MeasText, TheLocalesSeparator) {
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // reset.
    std::ofstream(dir_ + "/WIN.INI") << "[intl]\r\nsDecimal=,\r\n";
    meas_unit_reset();
    char out[32];
    meas_unit_text_format(1800, out, MEASU_INCH, 1200);
    EXPECT_STREQ(out, "1,5000");
    EXPECT_EQ(meas_unit_text_parse("1,5in", 1200, MEASU_INCH, nullptr), 1800);
    EXPECT_EQ(meas_unit_text_parse("1.5in", 1200, MEASU_INCH, nullptr), 1800) << "a point is taken too";
}

} // namespace
