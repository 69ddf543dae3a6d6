// The Fill and Line Attributes dialogs driven by scripted input through each
// exit, with the values they give back and their pictures against goldens.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "dos/dos.h"
#include "edit/clrdlg.h"
#include "render/colour.h"
#include "shell/lmmsg.h"
#include "win/headless.h"
#include "win/windows.h"

namespace {

// Checks the thickness helpers on plain numbers, then drives the dialogs with queued keys. The
// script is set before each call, because a dialog returns only once a key has closed it: 1 for OK
// with the values written through the pointers, 0 for Cancel with them untouched. A shot line
// inside the script photographs the dialog while it is still open, and expect_golden compares that
// picture afterwards. Values carry over from one call to the next within a test, so the order of
// the steps matters. The tool defaults and the frame tag name are globals, which the tests that
// set them clear again.
TEST(LineThickness, PresetsAndTheStoredLimit) {
    // Preset 12 is the answer for a thickness that matches no list entry: 17 is preset 4, but 18,
    // 3 and 10800 all give 12.
    struct Case {
        uint16_t thickness;
        int preset;
    } presets[] = {{0, 0}, {1, 1}, {17, 4}, {18, 12}, {300, 11}, {3, 12}, {10800, 12}};
    for (const Case &c : presets)
        EXPECT_EQ(clr_thickness_preset(c.thickness), c.preset) << c.thickness;
    // Readings above 10800 are cut to it and a negative one becomes 1, while 0 stays 0.
    struct Limit {
        int32_t read;
        uint16_t stored;
    } limits[] = {{24000, 10800}, {36000, 10800}, {10800, 10800}, {-5, 1}, {0, 0}, {17, 17}};
    for (const Limit &l : limits)
        EXPECT_EQ(clr_thickness_limit(l.read), l.stored) << l.read;
}

class ColourDialogs : public ::testing::Test {
  protected:
    std::string dir;
    HWND owner = nullptr;
    void SetUp() override {
        char t[] = "/tmp/clrdlgXXXXXX";
        ASSERT_NE(mkdtemp(t), nullptr);
        dir = t;
        setenv("MIRVO_WINDIR", dir.c_str(), 1);
        dos_reset();
        dos_init();
        // Drive 15 is P, counting from 0 for A; the message file is opened through it.
        dos_map_drive(15, MIRVO_DIST_DIR);
        ASSERT_EQ(msg_file_open("P:\\LMWIN.STR"), 1); // captions and object names
        clr_table_init();
        WNDCLASS wc{};
        wc.lpfnWndProc = DefWindowProc;
        wc.hInstance = GetModuleHandle(nullptr);
        wc.lpszClassName = "ClrOwner";
        // This runs again for every test and its result is not checked; the test depends only on
        // the window being created.
        RegisterClass(&wc);
        owner = CreateWindow("ClrOwner", "owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 640, 480, nullptr,
                             nullptr, wc.hInstance, nullptr);
        ASSERT_NE(owner, nullptr);
        SetActiveWindow(owner);
    }
    void TearDown() override {
        // TearDown also runs when SetUp stopped at a failed ASSERT, and then the window may not
        // exist.
        if (owner)
            DestroyWindow(owner);
        msg_file_close();
        std::filesystem::remove_all(dir);
    }
    // For a frame background the caption also depends on clr_frame_tag_name at the moment of the
    // call.
    std::string fill_caption(int kind) {
        char text[120];
        clr_fill_caption(kind, text, sizeof text);
        return text;
    }
    // Gives one whole script line, newline included, so it can stand between two keys. The name
    // must be the one later passed to expect_golden.
    std::string shot(const std::string &name) { return "shot " + dir + "/" + name + ".png\n"; }
    // Compares a shot with its golden picture. A failed ASSERT here leaves only this helper; the
    // calling test goes on.
    void expect_golden(const std::string &name) {
        std::string got = dir + "/" + name + ".png";
        std::string golden = std::string(MIRVO_TEST_SOURCE_DIR) + "/golden/" + name + ".png";
        ASSERT_TRUE(std::filesystem::exists(got)) << name;
        // In update mode the shot replaces the golden first, so the comparison below reads two
        // copies of the same picture.
        if (const char *u = getenv("MIRVO_UPDATE_GOLDEN"); u && *u) {
            std::filesystem::create_directories(std::string(MIRVO_TEST_SOURCE_DIR) + "/golden");
            std::filesystem::copy_file(got, golden, std::filesystem::copy_options::overwrite_existing);
        }
        cairo_surface_t *a = cairo_image_surface_create_from_png(got.c_str());
        cairo_surface_t *b = cairo_image_surface_create_from_png(golden.c_str());
        ASSERT_EQ(cairo_surface_status(a), CAIRO_STATUS_SUCCESS);
        ASSERT_EQ(cairo_surface_status(b), CAIRO_STATUS_SUCCESS) << golden;
        int w = cairo_image_surface_get_width(a), h = cairo_image_surface_get_height(a);
        ASSERT_EQ(w, cairo_image_surface_get_width(b));
        ASSERT_EQ(h, cairo_image_surface_get_height(b));
        long differing = 0;
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) {
                // The stride is in bytes and may exceed the width, so the row is found in bytes
                // before the pointer is read as 32-bit pixels.
                uint32_t u = reinterpret_cast<uint32_t *>(cairo_image_surface_get_data(a) +
                                                          (size_t)y * cairo_image_surface_get_stride(a))[x];
                uint32_t v = reinterpret_cast<uint32_t *>(cairo_image_surface_get_data(b) +
                                                          (size_t)y * cairo_image_surface_get_stride(b))[x];
                differing += u != v;
            }
        // Up to one pixel in 200 may differ, by any amount: a 640 by 480 picture allows 307200 /
        // 200 = 1536.
        EXPECT_LE(differing, (long)w * h / 200) << name;
        cairo_surface_destroy(a);
        cairo_surface_destroy(b);
    }
};

TEST_F(ColourDialogs, FillTakesTheNextColourTheTintAndTransparencyOnOk) {
    // Byte 4 holds the tint in its low bits and the transparent flag in 0x80, and byte 5 the
    // colour. Load Defaults therefore gives tint 3, transparent 1 and colour 5.
    uint8_t defaults[6] = {0, 1, 4, 0, 0x83, 5};
    clr_tool_defaults = defaults;
    uint8_t colour = 1, tint = 6, transparent = 0;
    win_input_script_text(("key DOWN\nkey T alt\n" + shot("fill_attributes") + "key RETURN\n").c_str());
    ASSERT_EQ(clr_fill_dialog(132, &colour, &tint, &transparent), 1);
    EXPECT_EQ(fill_caption(132), "Rectangle Fill Attributes");
    EXPECT_EQ(colour, 2); // Red follows Black
    EXPECT_EQ(tint, 6);   // the tint is kept across the colour change
    EXPECT_EQ(transparent, 1);
    expect_golden("fill_attributes");
    // Cancel leaves the values; Load Defaults then OK takes the tool's.
    win_input_script_text("key DOWN\nkey ESCAPE\n");
    EXPECT_EQ(clr_fill_dialog(132, &colour, &tint, &transparent), 0);
    EXPECT_EQ(colour, 2);
    win_input_script_text("key L alt\nkey RETURN\n");
    ASSERT_EQ(clr_fill_dialog(132, &colour, &tint, &transparent), 1);
    EXPECT_EQ(colour, 5);
    EXPECT_EQ(tint, 3);
    EXPECT_EQ(transparent, 1);
    // Save Defaults stores what the dialog shows.
    win_input_script_text("key DOWN\nkey S alt\nkey ESCAPE\n");
    // Save Defaults writes at once, so the Escape after it cancels the dialog but not the save.
    // The dialog opened on colour 5 and DOWN made it 6; tint 3 with the flag gives 0x83 again.
    EXPECT_EQ(clr_fill_dialog(132, &colour, &tint, &transparent), 0);
    EXPECT_EQ(defaults[5], 6);
    EXPECT_EQ(defaults[4], 0x83);
    // The global points at an array local to this test, so it must be cleared before the array
    // goes out of scope.
    clr_tool_defaults = nullptr;
}

TEST_F(ColourDialogs, TintOfATableCellAndAFrameBackground) {
    uint8_t colour = 2, tint = 8;
    std::snprintf(clr_frame_tag_name, sizeof clr_frame_tag_name, "%s", "");
    win_input_script_text(("key DOWN\n" + shot("cell_tint") + "key RETURN\n").c_str());
    // Cells and frame backgrounds have no transparent setting here, so a null pointer is passed
    // for it.
    ASSERT_EQ(clr_fill_dialog(CLRDLG_CELL_TINT, &colour, &tint, nullptr), 1);
    EXPECT_EQ(fill_caption(CLRDLG_CELL_TINT), "Cell Tint");
    EXPECT_EQ(colour, 3);
    EXPECT_EQ(tint, 8);
    expect_golden("cell_tint");
    // A frame whose tag has no name: the second field alone; with a name,
    // the name in quotes before it.
    win_input_script_text("key ESCAPE\n");
    EXPECT_EQ(clr_fill_dialog(CLRDLG_FRAME_BACKGROUND, &colour, &tint, nullptr), 0);
    EXPECT_EQ(fill_caption(CLRDLG_FRAME_BACKGROUND), "Background");
    EXPECT_EQ(colour, 3);
    std::snprintf(clr_frame_tag_name, sizeof clr_frame_tag_name, "%s", "Sidebar");
    win_input_script_text("key ESCAPE\n");
    EXPECT_EQ(clr_fill_dialog(CLRDLG_FRAME_BACKGROUND, &colour, &tint, nullptr), 0);
    EXPECT_EQ(fill_caption(CLRDLG_FRAME_BACKGROUND), "\"Sidebar\" Background");
    // The name is shared by the whole program and would otherwise show up in later captions.
    clr_frame_tag_name[0] = 0;
}

TEST_F(ColourDialogs, LineTakesAPresetAndCapsATypedThickness) {
    uint16_t thickness = 17;
    uint8_t colour = 1, start = 0, end = 1;
    // The thickness list one down from "1pt": "2pt".
    win_input_script_text(("key H alt\nkey DOWN\n" + shot("line_attributes") + "key RETURN\n").c_str());
    ASSERT_EQ(clr_line_dialog(130, &thickness, &colour, &start, &end), 1);
    char text[120];
    clr_line_caption(130, text, sizeof text);
    // The caption is the object's name followed by "Line Attributes", and this object is itself
    // called "Line".
    EXPECT_STREQ(text, "Line Line Attributes");
    // Thickness 17 opens the list on preset 4, and one DOWN takes preset 5, stored as 33.
    EXPECT_EQ(thickness, 33);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 1);
    expect_golden("line_attributes");
    // 30 centimeters typed: 14173 read in full, stored as the largest.
    std::string clear = "key END\n";
    for (int i = 0; i < 8; i++)
        clear += "key BACK\n";
    win_input_script_text(("key H alt\nkey TAB\n" + clear + "char \"30\"\nkey RETURN\n").c_str());
    ASSERT_EQ(clr_line_dialog(130, &thickness, &colour, &start, &end), 1);
    EXPECT_EQ(thickness, CLR_LINE_MAX);
    // Cancel keeps everything.
    win_input_script_text("key H alt\nkey DOWN\nkey ESCAPE\n");
    // The dialog opens with the capped value from the step before; DOWN chooses another thickness,
    // which Escape throws away.
    EXPECT_EQ(clr_line_dialog(130, &thickness, &colour, &start, &end), 0);
    EXPECT_EQ(thickness, CLR_LINE_MAX);
}

} // namespace
