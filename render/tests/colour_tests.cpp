// The colour table: built-in entries, RGB and HLS, tints, the device
// palette and the colour popup.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "render/colour.h"

namespace {

// Pins down the colour table by calling its functions and comparing them with values worked out by
// hand. Colours are packed with red in the low byte, then green, then blue, and this helper builds
// the expected values in that order. The table is global and the tests change it, so those that
// need its built-in entries call clr_table_init first. Palette calls are caught by a callback that
// records them in a list.
uint32_t rgb(int r, int g, int b) {
    return (uint32_t)(r | g << 8 | b << 16);
}

} // namespace

TEST(ColourTable, BuiltInEntries) {
    ASSERT_NE(clr_table_init(), 0);
    const char *names[] = {"White", "Black", "Red", "Green", "Blue", "Cyan", "Yellow", "Magenta", "unused"};
    // Pure red, green and blue weigh 30, 59 and 11 percent of 255, cut to 76, 150 and 28.
    const int greys[] = {255, 0, 76, 150, 28, 178, 227, 104, 255};
    for (int i = 0; i < 9; i++) {
        EXPECT_STREQ(color_table[i].name, names[i]);
        EXPECT_EQ(color_table[i].grey, greys[i]);
        // Three bytes are compared, as the fourth is not part of the colour.
        EXPECT_EQ(memcmp(color_table[i].rgb, color_table[i].rgb2, 3), 0);
    }
    EXPECT_EQ(color_table[8].flags, CLR_RESERVED);
    EXPECT_EQ(color_table[2].cmyk[1], 255);
    EXPECT_EQ(color_table[2].rgb[3], 0);
    for (int i = 9; i < CLR_COUNT; i++) {
        EXPECT_EQ(color_table[i].flags, CLR_FREE);
        EXPECT_STREQ(color_table[i].name, "unused");
    }
}

TEST(ColourTable, RgbToHlsEdgeCases) {
    // The hue circle has 100 steps, so magenta at five sixths of it gives 83.
    struct Case {
        uint32_t in;
        int h, l, s;
    } cases[] = {
        {rgb(255, 0, 0), 0, 127, 255},   {rgb(128, 128, 128), 0, 128, 0},  {rgb(0, 0, 0), 0, 0, 0},
        {rgb(255, 255, 255), 0, 255, 0}, {rgb(255, 0, 255), 83, 127, 255}, // magenta: R is the max, h = bc -
                                                                           // gc = -255
    };
    for (const Case &c : cases) {
        // Hue is in the low byte, lightness in the second and saturation in the third.
        uint32_t hls = clr_rgb_to_hls(c.in);
        EXPECT_EQ((int)(hls & 0xFF), c.h) << std::hex << c.in;
        EXPECT_EQ((int)(hls >> 8 & 0xFF), c.l) << std::hex << c.in;
        EXPECT_EQ((int)(hls >> 16 & 0xFF), c.s) << std::hex << c.in;
    }
    uint32_t out;
    uint8_t grey;
    clr_hls_to_rgb(&out, &grey, 77 << 8 | 40, 0); // no saturation: grey of the lightness
    EXPECT_EQ(out, rgb(77, 77, 77));
    EXPECT_EQ(grey, 77);
    clr_hls_to_rgb(&out, &grey, 127 << 8 | 0, 255);
    // Lightness 127 is half of 255 cut down, so doubling it gives 254 and pure red comes back one
    // step darker.
    EXPECT_EQ(out, rgb(254, 0, 0));
    EXPECT_EQ(grey, 254 * 30 / 100);
}

// Back and forth over a grid of colours: each component comes back within
// one step of the hue scale (a hundredth of the circle) of the spread of
// the colour, plus rounding.
TEST(ColourTable, RgbHlsRoundTripGrid) {
    // Steps of 15 land on both 0 and 255, so the grid includes the extremes of each component.
    for (int r = 0; r < 256; r += 15)
        for (int g = 0; g < 256; g += 15)
            for (int b = 0; b < 256; b += 15) {
                uint32_t hls = clr_rgb_to_hls(rgb(r, g, b));
                uint32_t back;
                uint8_t grey;
                clr_hls_to_rgb(&back, &grey, (uint16_t)(hls & 0xFFFF), (uint8_t)(hls >> 16));
                int max = std::max(r, std::max(g, b)), min = std::min(r, std::min(g, b));
                // A component crosses its whole spread in a sixth of the circle, so one hue step
                // moves it by 6 hundredths of the spread. A spread of 255 allows 15 + 2 = 17.
                int step = (max - min) * 6 / 100 + 2;
                int in[3] = {r, g, b};
                for (int i = 0; i < 3; i++)
                    EXPECT_LE(std::abs((int)(back >> (8 * i) & 0xFF) - in[i]), step)
                        << r << "," << g << "," << b << " component " << i;
                // Each share is cut on its own before adding, so white sums to 76 + 150 + 28 = 254
                // and not 255.
                int expect_grey = (int)(back & 0xFF) * 30 / 100 + (int)(back >> 8 & 0xFF) * 59 / 100 +
                                  (int)(back >> 16 & 0xFF) * 11 / 100;
                // Without saturation the grey is the lightness itself, which the sum of cut shares
                // can miss by a little.
                if (hls >> 16) {
                    EXPECT_EQ(grey, expect_grey);
                }
            }
}

TEST(ColourTable, Tints) {
    clr_table_init();
    EXPECT_EQ(clr_tint_colour(4, 2), rgb(255, 128, 128)); // red: 255 x 128 / 255 + 128 is held at 255
    EXPECT_EQ(clr_tint_colour(0, 2), rgb(255, 255, 255));
    EXPECT_EQ(clr_tint_colour(8, 2), rgb(255, 0, 0));
    EXPECT_EQ(clr_tint_colour(4, 1), rgb(128, 128, 128)); // black takes the grey level
    EXPECT_EQ(clr_tint_colour(8, 1), rgb(0, 0, 0));
    // By the same sum as for red, blue is 64 + 192 = 256, held at 255, while the other two
    // components get the 192 alone.
    EXPECT_EQ(clr_tint_colour(2, 4), rgb(192, 192, 255));
    COLORREF items[9];
    // The second argument leaves out tint 0, so the list runs from tint 1 to tint 8; with 0 it
    // fills all nine places.
    ASSERT_EQ(clr_tint_list(4, 1, items), 8);
    EXPECT_EQ(items[0], clr_tint_colour(1, 4));
    EXPECT_EQ(items[7], rgb(0, 0, 255));
    EXPECT_EQ(clr_tint_list(4, 0, items), 9);
}

TEST(ColourTable, DevicePalette) {
    clr_table_init();
    // The entry gets CMYK values that do not match its RGB value, so the results show which of the
    // two each device uses.
    color_table[9].flags = CLR_DEFINED | CLR_CMYK;
    color_table[9].cmyk[0] = 100;
    color_table[9].cmyk[1] = 200;
    color_table[9].cmyk[2] = 30;
    color_table[9].cmyk[3] = 60;
    memcpy(color_table[9].rgb, "\x11\x22\x33", 3);
    struct Call {
        int index, r, g, b;
    };
    std::vector<Call> calls;
    auto set = [](void *ctx, int i, int r, int g, int b) {
        static_cast<std::vector<Call> *>(ctx)->push_back({i, r, g, b});
    };
    CLRDEVICE screen = {256, 1, 0, &calls, set};
    // An index of -1 sets the whole palette, while a single index makes one call.
    clr_set_device_palette(&screen, -1);
    ASSERT_EQ(calls.size(), 256u);
    EXPECT_EQ(calls[9].r, 0x11); // the screen shows the RGB value
    EXPECT_EQ(calls[10].r, 255); // undefined: white on the screen
    EXPECT_EQ(calls[8].g, 255);
    calls.clear();
    CLRDEVICE printer = {256, 1, 1, &calls, set};
    clr_set_device_palette(&printer, -1);
    EXPECT_EQ(calls[9].r, 255 - 160);
    EXPECT_EQ(calls[9].g, 0); // 200 + 60 reaches 255
    EXPECT_EQ(calls[9].b, 255 - 90);
    EXPECT_EQ(calls[10].r, 0); // undefined: black on a printer
    EXPECT_EQ(calls[2].r, 255);
    calls.clear();
    clr_set_device_palette(&printer, 9);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].index, 9);
    calls.clear();
    // Neither a device with two colours nor one with 0 in its second field gets a palette call.
    CLRDEVICE mono = {2, 1, 0, &calls, set};
    clr_set_device_palette(&mono, -1);
    CLRDEVICE fixed = {256, 0, 0, &calls, set};
    clr_set_device_palette(&fixed, -1);
    EXPECT_TRUE(calls.empty());
}

TEST(ColourTable, Popup) {
    clr_table_init();
    // Leaves White and Black as the defined entries.
    for (int i = 2; i < CLR_COUNT; i++)
        color_table[i].flags &= (uint8_t)~CLR_DEFINED;
    static char buffer[CLR_POPUP_BYTES];
    uint8_t to_index[256], to_pos[256];
    int width = clr_popup_items(buffer, to_index, to_pos, 8);
    EXPECT_EQ(buffer[0], 1);
    EXPECT_STREQ(buffer + 1, " ? ---------|White|Black");
    // The width covers the whole string: 12 + 1 + 5 + 1 + 5 = 24 characters of 8 each.
    EXPECT_EQ(width, 24 * 8);
    EXPECT_EQ(to_index[1], 1);
    // Positions count from 1 in this direction, which leaves 0 to mean that the colour is not in
    // the popup.
    EXPECT_EQ(to_pos[1], 2);
    EXPECT_EQ(to_pos[2], 0);

    color_table[40].flags = CLR_DEFINED;
    strcpy(color_table[40].name, "A Long Colour Name");
    clr_popup_items(buffer, to_index, to_pos, 8);
    std::string text(buffer + 1);
    // The line of dashes grows with the longest name, here 18 characters and 20 dashes; with short
    // names it has nine.
    EXPECT_EQ(text.substr(0, 3 + 20), " ? " + std::string(20, '-'));
    // Index 40 is the third defined entry, so it sits at place 2 in one table and has position 3
    // in the other.
    EXPECT_EQ(to_index[2], 40);
    EXPECT_EQ(to_pos[40], 3);

    // With no colour defined, the heading alone is left.
    for (int i = 0; i < CLR_COUNT; i++)
        color_table[i].flags = 0;
    EXPECT_EQ(clr_popup_items(buffer, to_index, to_pos, 7), 12 * 7); // " ? " and nine "-"
}
