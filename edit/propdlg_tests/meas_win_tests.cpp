// Measurement fields of Windows dialogs tied to the unit table: the field
// text of a value and the value of a text in each unit, and the unit
// button that steps through the units for its field and its table entry.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "dialogs/meas.h"
#include "docfiles/measunit.h"
#include "edit/measwin.h"
#include "win/headless.h"
#include "win/windows.h"

namespace {

class MeasWin : public ::testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/lmmeasw-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        setenv("MIRVO_WINDIR", dir_.c_str(), 1);
        separators(".", ",");
        meas_reset();
        meas_win_reset();
    }
    void TearDown() override {
        meas_intl_reset();
        meas_unit_reset();
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    void separators(const char *decimal, const char *list) {
        std::ofstream(dir_ + "/WIN.INI")
            << "[intl]\r\nsDecimal=" << decimal << "\r\nsList=" << list << "\r\n";
        meas_intl_reset();
        meas_unit_reset();
    }
    std::string dir_;
};

struct TextCase {
    uint16_t unit;
    int resolution;
    int32_t value;
    const char *text;
};

TEST_F(MeasWin, FieldTextOfAValueInEachUnit) {
    const TextCase cases[] = {
        {MEAS_BIT_INCH, 1200, 1200, "1"},     // trailing zeros and the separator go
        {MEAS_BIT_INCH, 1200, 1800, "1.5"},   //
        {MEAS_BIT_INCH, 1200, 100, "0.0833"}, //
        {MEAS_BIT_INCH, 1200, -600, "-0.5"},  //
        {MEAS_BIT_INCH, 1200, 0, "0"},        //
        {MEAS_BIT_INCH, 9600, 9600, "1"},     //
        {MEAS_BIT_CM, 1200, 1200, "2.54"},    //
        {MEAS_BIT_PICA, 1200, 1200, "6,00"},  // picas, the list separator, points
        {MEAS_BIT_PICA, 1200, 1300, "6,06"},  //
        {MEAS_BIT_POINT, 1200, 1200, "72"},   //
        {MEAS_BIT_POINT, 1200, 1250, "75"},   //
        {MEAS_BIT_POINT, 9600, 1, "0.01"},    // 0.008: the third decimal is rounded away
        {MEAS_BIT_POINT, 9600, 133, "1"},     // 0.998 carries into the whole points
        {MEAS_BIT_POINT, 9600, 1333, "10"},   // 9.998 carries past the first digit
        {MEAS_BIT_POINT, 9600, -1333, "-10"}, // after the minus sign
        {MEAS_BIT_POINT, 9600, 1332, "9.99"}, // 9.990
        {0, 1200, 2400, "2"},                 // no unit yet: inches
    };
    for (const TextCase &c : cases) {
        char text[32];
        meas_win_text(c.unit, c.value, c.resolution, text);
        EXPECT_STREQ(text, c.text) << "unit " << c.unit << " value " << c.value << " at " << c.resolution;
    }
}

TEST_F(MeasWin, ValueOfAFieldTextInEachUnit) {
    const TextCase cases[] = {
        {MEAS_BIT_INCH, 1200, 1800, "1.5"},   //
        {MEAS_BIT_INCH, 9600, 9600, "1"},     //
        {MEAS_BIT_INCH, 1200, 1200, "72 pt"}, // a unit typed wins
        {MEAS_BIT_CM, 1200, 1200, "2.54"},    //
        {MEAS_BIT_PICA, 1200, 500, "2,06"},   // the comma stands for the separator
        {MEAS_BIT_PICA, 1200, 500, "2.06"},   //
        {MEAS_BIT_POINT, 1200, 1200, "72"},   //
        {MEAS_BIT_POINT, 9600, 9600, "72"},   //
        {MEAS_BIT_INCH, 1200, 777, "abc"},    // no number: the old value stays
        {MEAS_BIT_INCH, 1200, 777, ""},       //
        {MEAS_BIT_INCH, 1200, -600, "-0.5"},  //
    };
    for (const TextCase &c : cases)
        EXPECT_EQ(meas_win_value(c.unit, c.text, 777, c.resolution), c.value)
            << "unit " << c.unit << " text \"" << c.text << "\" at " << c.resolution;
}

TEST_F(MeasWin, SeparatorsComeFromTheProfile) {
    separators(",", ";");
    char text[32];
    meas_win_text(MEAS_BIT_INCH, 1800, 1200, text);
    EXPECT_STREQ(text, "1,5");
    meas_win_text(MEAS_BIT_INCH, 1200, 1200, text);
    EXPECT_STREQ(text, "1");
    meas_win_text(MEAS_BIT_PICA, 1300, 1200, text);
    EXPECT_STREQ(text, "6;06");
    EXPECT_EQ(meas_win_value(MEAS_BIT_INCH, "1,5", 0, 1200), 1800);
    // Shown texts read back to the value they came from.
    for (int32_t v : {0, 1, 599, 1200, 1300, 4321, 12000}) {
        for (uint16_t unit : {MEAS_BIT_INCH, MEAS_BIT_CM, MEAS_BIT_PICA, MEAS_BIT_POINT}) {
            meas_win_text(unit, v, 1200, text);
            int32_t back = meas_win_value(unit, text, -1, 1200);
            // Picas and points show whole points.
            EXPECT_LE(std::abs(back - v), unit == MEAS_BIT_PICA ? 9 : 0) << unit << " " << text;
        }
    }
}

TEST_F(MeasWin, UnitButtonStepsItsFieldAndEntry) {
    win_headless_reset();
    WNDCLASS wc{};
    wc.lpfnWndProc = DefWindowProc;
    wc.hInstance = GetModuleHandle(nullptr);
    wc.lpszClassName = "MeasOwner";
    RegisterClass(&wc);
    HWND dlg = CreateWindow("MeasOwner", "measures", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200,
                            nullptr, nullptr, wc.hInstance, nullptr);
    ASSERT_NE(dlg, nullptr);
    HWND button = CreateWindow("BUTTON", "", WS_CHILD | WS_VISIBLE, 10, 10, 100, 20, dlg,
                               (HMENU)(intptr_t)300, wc.hInstance, nullptr);
    HWND edit = CreateWindow("EDIT", "", WS_CHILD | WS_VISIBLE, 10, 40, 100, 20, dlg, (HMENU)(intptr_t)291,
                             wc.hInstance, nullptr);
    ASSERT_NE(button, nullptr);
    ASSERT_NE(edit, nullptr);
    auto label = [&] {
        char t[40] = "";
        GetDlgItemText(dlg, 300, t, sizeof t);
        return std::string(t);
    };

    // Table dialog tree 49: units button 10 (1/1200 inch), button 29 of the
    // spacings in 1/9600 inch.
    meas_unit_init_button(dlg, 49, 10, 0, 300);
    const int entry = g_measw_field[0].entry;
    ASSERT_GE(entry, 0);
    EXPECT_EQ(g_measw_field[0].unit, MEAS_BIT_INCH);
    EXPECT_EQ(label(), "inches");
    meas_unit_init_button(dlg, 49, 29 | MEAS_OBJ9600, 1, 300);
    EXPECT_GE(g_measw_field[1].entry, 0);
    EXPECT_NE(g_measw_field[1].entry, entry);

    meas_format_field(dlg, 291, 0, 1800, 1200);
    const uint16_t steps[] = {MEAS_BIT_CM, MEAS_BIT_PICA, MEAS_BIT_POINT, MEAS_BIT_INCH, MEAS_BIT_CM};
    const char *shown[] = {"3.81", "9,00", "108", "1.5", "3.81"};
    for (int i = 0; i < 5; i++) {
        int32_t v = meas_parse_field(dlg, 291, 0, -1, 1200);
        EXPECT_EQ(v, 1800) << i;
        meas_unit_cycle_button(dlg, 0, 300);
        EXPECT_EQ(g_measw_field[0].unit, steps[i]);
        EXPECT_EQ(g_meas_unit[entry], steps[i]);
        meas_format_field(dlg, 291, 0, v, 1200);
        char t[32] = "";
        GetDlgItemText(dlg, 291, t, sizeof t);
        EXPECT_STREQ(t, shown[i]);
    }
    EXPECT_NE(label().find("centimet"), std::string::npos) << label();
    // The other field's unit is its own.
    EXPECT_EQ(g_measw_field[1].unit, MEAS_BIT_INCH);
    // A dialog opened later starts in the entry's unit.
    meas_unit_init_button(dlg, 49, 10, 2, 300);
    EXPECT_EQ(g_measw_field[2].unit, MEAS_BIT_CM);
    // A button the table does not know keeps inches; steps stay within the field.
    meas_unit_init_button(dlg, 49, 77, 3, 300);
    EXPECT_EQ(g_measw_field[3].entry, -1);
    meas_unit_cycle_button(dlg, 3, 300);
    EXPECT_EQ(g_measw_field[3].unit, MEAS_BIT_CM);
    // Field indexes outside the dialog's set do nothing.
    meas_unit_cycle_button(dlg, MEASW_FIELDS, 300);
    meas_unit_init_button(dlg, 49, 10, -1, 300);
    DestroyWindow(dlg);
    win_headless_pump();
}

} // namespace
