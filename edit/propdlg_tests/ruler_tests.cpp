// Set Ruler run headless: the units and zero points it stores, and its
// picture against a reviewed golden.
#include <string>

#include "edit/propruler.h"
#include "edit/ruler.h"
#include "form_fixture.h"

namespace {

class SetRuler : public TreeForm {
  protected:
    void SetUp() override {
        TreeForm::SetUp();
        ruler_units = 0x00;
        ruler_user_zero[0] = ruler_user_zero[1] = 0;
    }
    int16_t run(const std::string &script) {
        win_input_script_text(script.c_str());
        return prop_set_ruler();
    }
};

std::string retype(const char *text) {
    std::string s = "key END\n";
    for (int i = 0; i < 6; i++)
        s += "key BACK\n";
    return s + "char \"" + text + "\"\n";
}

TEST_F(SetRuler, UnitsAndZeroPointsAreStored) {
    ruler_units = 0x10; // centimetres down, inches across
    ruler_user_zero[1] = 600;
    // Across in centimetres, down in picas; the horizontal zero at 1 inch.
    std::string s = "shot " + dir_ + "/ruler.png\nkey H alt\nkey DOWN\nkey V alt\nkey DOWN\nkey Z alt\n" +
                    retype("1") + "key RETURN\n";
    ASSERT_EQ(run(s), 1);
    expect_golden("ruler");
    EXPECT_EQ(ruler_units, 0x21);
    EXPECT_EQ(ruler_user_zero[0], 1200);
    EXPECT_EQ(ruler_user_zero[1], 600);
    // Cancel keeps them.
    ASSERT_EQ(run("key H alt\nkey DOWN\nkey Z alt\n" + retype("2") + "key ESCAPE\n"), 0);
    EXPECT_EQ(ruler_units, 0x21);
    EXPECT_EQ(ruler_user_zero[0], 1200);
}

} // namespace
