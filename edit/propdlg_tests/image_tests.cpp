// Image Settings run headless: the choice and numbers it stores for an
// image frame, and its picture against a reviewed golden.
#include <string>

#include "edit/propforms.h"
#include "edit/propimage.h"
#include "form_fixture.h"
#include "model/chpfile.h"

namespace {

class ImageSettings : public TreeForm {
  protected:
    void SetUp() override {
        TreeForm::SetUp();
        prop_req = PROPREQ{};
        file = chp_file_append(CHPK_IMAGE, 0);
        ASSERT_NE(file, 0);
        image = frame(1200, 1200, 3600, 2400, FK_IMAGE);
        frame_host(image)->file_entry = file;
        frame_attr(image)->screen[1] = 1045;
        frame_attr(image)->screen[0] = 45;
    }
    int16_t run(const std::string &script) {
        win_input_script_text(script.c_str());
        return prop_image_settings(image);
    }
    NEARPTR file = 0, image = 0;
};

std::string retype(const char *text) {
    std::string s = "key END\n";
    for (int i = 0; i < 5; i++)
        s += "key BACK\n";
    return s + "char \"" + text + "\"\n";
}

TEST_F(ImageSettings, TheFieldsShowAndKeepTheNumbers) {
    chp_file_host(file)->flags = 0x0010 | 0x0200; // editable, choice 2
    // 1045 shows as 045 and comes back as 1045; the choice moves on.
    std::string s = "shot " + dir_ + "/image.png\nkey O alt\nkey DOWN\nkey RETURN\n";
    ASSERT_EQ(run(s), 1);
    expect_golden("image");
    EXPECT_STREQ(prop_title_text(), "Image Settings");
    EXPECT_EQ(frame_attr(image)->screen[1], 1045);
    EXPECT_EQ(frame_attr(image)->screen[0], 45);
    EXPECT_EQ(chp_file_host(file)->flags, 0x0010 | 0x0300);
    EXPECT_TRUE(prop_req.chapter_changed);
    // Typed digits replace the last three; the thousands stay.
    ASSERT_EQ(run("key S alt\n" + retype("123") + "key A alt\n" + retype("90") + "key RETURN\n"), 1);
    EXPECT_EQ(frame_attr(image)->screen[1], 1123);
    EXPECT_EQ(frame_attr(image)->screen[0], 90);
    // Cancel keeps them.
    ASSERT_EQ(run("key S alt\n" + retype("999") + "key ESCAPE\n"), 0);
    EXPECT_EQ(frame_attr(image)->screen[1], 1123);
}

TEST_F(ImageSettings, SettingsTheImageFixesAreNotEdited) {
    chp_file_host(file)->flags = 0x0100;
    ASSERT_EQ(run("key RETURN\n"), 1);
    EXPECT_STREQ(prop_title_text(), "Image Settings (Fixed by the Image)");
    EXPECT_EQ(frame_attr(image)->screen[1], 1045);
    EXPECT_EQ(chp_file_host(file)->flags, 0x0100);
    // Only an image frame with a file has them.
    NEARPTR text = frame(0, 0, 1200, 1200, FK_TEXT);
    EXPECT_EQ(prop_image_settings(text), 0);
    frame_host(image)->file_entry = 0;
    EXPECT_EQ(prop_image_settings(image), 0);
}

} // namespace
