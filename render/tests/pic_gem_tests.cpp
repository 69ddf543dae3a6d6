// The GEM metafile player: metafiles from a writer of the published record
// layout in this file (no Linux program reads them), replayed onto the
// window library's recording workstation and its screen.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "pic_fixture.h"
#include "render/pic.h"

namespace {

// A GEM metafile writer: header, records, end mark.
struct Gem {
    std::vector<int16_t> words;
    Gem(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t kind = 2, int16_t page_h = 0) {
        words = {-1, 15, 101, kind, x1, y1, x2, y2, 0, page_h, 0, 0, 0, 0, 0};
    }
    Gem &rec(int16_t op, std::vector<int16_t> pts, std::vector<int16_t> ints, int16_t sub = 0) {
        words.push_back(op);
        words.push_back((int16_t)(pts.size() / 2));
        words.push_back((int16_t)ints.size());
        words.push_back(sub);
        words.insert(words.end(), pts.begin(), pts.end());
        words.insert(words.end(), ints.begin(), ints.end());
        return *this;
    }
    Gem &text(int16_t x, int16_t y, const char *s) {
        std::vector<int16_t> ints;
        for (const char *c = s; *c; ++c)
            ints.push_back((int16_t)(uint8_t)*c);
        return rec(8, {x, y}, ints);
    }
    Gem &lm(const char *cmd, std::vector<int16_t> args = {}, std::vector<int16_t> pts = {}) {
        std::vector<int16_t> ints = {(int16_t)('L' | 'M' << 8), (int16_t)(cmd[0] | cmd[1] << 8)};
        ints.insert(ints.end(), args.begin(), args.end());
        return rec(5, pts, ints, 99);
    }
    std::vector<uint8_t> bytes(bool end = true) const {
        std::vector<int16_t> w = words;
        if (end)
            w.push_back(-1);
        std::vector<uint8_t> b;
        for (int16_t v : w) {
            b.push_back((uint8_t)v);
            b.push_back((uint8_t)((uint16_t)v >> 8));
        }
        return b;
    }
};

// A 96-dots-an-inch device whose page origin is the device origin: 1200
// page units are 96 pixels.
PICDEVICE device(int planes = 8, int rotated = 0) {
    PICDEVICE d{};
    d.kind = 1;
    d.colour_planes = (int16_t)planes;
    d.dpi_x = d.dpi_y = 96;
    d.rotated = (int16_t)rotated;
    return d;
}

class GemPictures : public pictest::Pictures {
  protected:
    void TearDown() override {
        lmw_vdi_record_stop();
        lmw_vdi_record_clear();
        gmf_text_width = nullptr;
        pictest::Pictures::TearDown();
    }
    // Replays the metafile into the picture rectangle (page units) with the
    // recorder answering every call; the calls sent.
    std::vector<LMW_VDIREC> replay(const Gem &g, PICRECT pic, const PICDEVICE &dev, bool keep_aspect = false,
                                   bool end = true) {
        std::vector<uint8_t> b = g.bytes(end);
        PICSETTINGS set{0, 0, 0, 0, (int16_t)keep_aspect};
        lmw_vdi_record_start(0);
        EXPECT_EQ(gmf_draw_picture(1, b.data(), (uint32_t)b.size(), &pic, &dev, &set, &pic, 0, nullptr), 1);
        std::vector<LMW_VDIREC> out;
        for (int i = 0; i < lmw_vdi_record_count(); ++i)
            out.push_back(*lmw_vdi_record_entry(i));
        lmw_vdi_record_stop();
        return out;
    }
    static std::vector<const LMW_VDIREC *> calls(const std::vector<LMW_VDIREC> &all, int op, int sub = -1) {
        std::vector<const LMW_VDIREC *> out;
        for (const LMW_VDIREC &r : all)
            if (r.contrl[0] == op && (sub < 0 || r.contrl[5] == sub))
                out.push_back(&r);
        return out;
    }
};

} // namespace

TEST(GemReader, RecordsBeyondTheArraysArePassedOver) {
    Gem g(0, 0, 100, 100);
    std::vector<int16_t> many_points(2 * 65, 7), many_ints(129, 3);
    g.rec(6, many_points, {});
    g.rec(8, {1, 2}, many_ints);
    g.rec(11, {5, 6, 0, 0}, {1, 1, 'H', 'i'}, 10); // justified text
    g.rec(6, {1, 1, 2, 2}, {});
    std::vector<uint8_t> b = g.bytes(false); // no end mark: the data's end ends it
    GMFREADER r;
    GEMMETA h;
    ASSERT_EQ(gmf_open(&r, b.data(), (uint32_t)b.size(), &h, -1), 1);
    EXPECT_EQ(h.version, 101);
    EXPECT_EQ(h.ext[2], 100);
    static GMFRECORD rec;
    std::vector<int> ops;
    while (gmf_next_record(&r, &rec)) {
        ops.push_back(rec.opcode);
        if (rec.opcode == 8) {
            EXPECT_EQ(rec.npts, 1);
            ASSERT_EQ(rec.nint, 2);
            EXPECT_EQ(rec.intin[0], 'H');
        }
    }
    EXPECT_EQ(ops, (std::vector<int>{0, 0, 8, 6}));
    // A record cut inside its points ends the reading.
    std::vector<uint8_t> cut = Gem(0, 0, 9, 9).rec(6, {1, 1, 2, 2}, {}).bytes(false);
    cut.resize(cut.size() - 3);
    ASSERT_EQ(gmf_open(&r, cut.data(), (uint32_t)cut.size(), &h, -1), 1);
    EXPECT_EQ(gmf_next_record(&r, &rec), 0);
}

TEST_F(GemPictures, AnEndAtOnceDrawsNothingAndSetsNoAttribute) {
    auto sent = replay(Gem(0, 0, 999, 999), PICRECT{0, 0, 1199, 1199}, device());
    for (const LMW_VDIREC &r : sent)
        EXPECT_TRUE(r.contrl[0] == -1 || r.contrl[0] == 129) << "opcode " << r.contrl[0];
    EXPECT_EQ(calls(sent, -1, 6).size(), 2u);
}

TEST_F(GemPictures, AnEmptyExtentDrawsNothing) {
    Gem g(10, 10, 9, 50);
    g.rec(6, {10, 10, 9, 50}, {});
    auto sent = replay(g, PICRECT{0, 0, 1199, 1199}, device());
    EXPECT_TRUE(calls(sent, 6).empty());
}

TEST_F(GemPictures, PointsMapOntoThePictureAndColoursOutsideTheTableAreBlack) {
    // Extent 0..999 onto a picture of 1200 page units = 96 pixels from (12, 24).
    Gem g(0, 0, 999, 999);
    g.rec(17, {}, {20}).rec(17, {}, {2}).rec(6, {0, 0, 500, 999}, {});
    auto sent = replay(g, PICRECT{150, 300, 1349, 1499}, device());
    auto colours = calls(sent, 17);
    ASSERT_GE(colours.size(), 3u); // the starting colour and the two records
    EXPECT_EQ(colours[colours.size() - 2]->intin[0], 1);
    EXPECT_EQ(colours.back()->intin[0], 2);
    auto lines = calls(sent, 6);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]->ptsin[0], 12);
    EXPECT_EQ(lines[0]->ptsin[1], 24);
    EXPECT_EQ(lines[0]->ptsin[2], 12 + 48);
    EXPECT_EQ(lines[0]->ptsin[3], 24 + 95);
}

TEST_F(GemPictures, ArcsOnARotatedPageTurnUnlessTheyAreWhole) {
    Gem g(0, 0, 999, 999);
    g.rec(11, {500, 500, 0, 0, 0, 0, 100, 0}, {0, 3600}, 2);
    g.rec(11, {500, 500, 0, 0, 0, 0, 100, 0}, {300, 1200}, 2);
    g.rec(11, {500, 500, 200, 100}, {3000, 3500}, 6);
    for (int rotated : {0, 1}) {
        auto sent = replay(g, PICRECT{0, 0, 1199, 1199}, device(8, rotated));
        auto arcs = calls(sent, 11, 2);
        ASSERT_EQ(arcs.size(), 2u);
        EXPECT_EQ(arcs[0]->intin[0], 0);
        EXPECT_EQ(arcs[0]->intin[1], 3600);
        EXPECT_EQ(arcs[1]->intin[0], rotated ? 1200 : 300);
        EXPECT_EQ(arcs[1]->intin[1], rotated ? 2100 : 1200);
        auto ell = calls(sent, 11, 6);
        ASSERT_EQ(ell.size(), 1u);
        EXPECT_EQ(ell[0]->intin[0], rotated ? 300 : 3000); // 3900 less a whole turn
        EXPECT_EQ(ell[0]->ptsin[2], rotated ? 9 : 19);     // the radii exchange
        EXPECT_EQ(ell[0]->ptsin[3], rotated ? 19 : 9);
    }
}

TEST_F(GemPictures, ExplicitColoursBecomeGreyPatternsOnFewColours) {
    struct Case {
        int planes;
        int16_t grey; // 0..1000
        int interior, style;
    } cases[] = {{1, 1000, 1, -1}, {1, 500, 2, 4}, {1, 0, 2, 8}, {8, 0, 1, -1}};
    for (const Case &c : cases) {
        Gem g(0, 0, 999, 999);
        g.rec(5, {}, {25, 0, 0, 0, c.grey}, 18500).rec(9, {0, 0, 999, 0, 999, 999}, {});
        auto sent = replay(g, PICRECT{0, 0, 1199, 1199}, device(c.planes));
        // The fill calls just before the fill area.
        int16_t interior = -1, style = -1, colour = -1;
        for (const LMW_VDIREC &r : sent) {
            if (r.contrl[0] == 9)
                break;
            if (r.contrl[0] == 23)
                interior = r.intin[0];
            if (r.contrl[0] == 24)
                style = r.intin[0];
            if (r.contrl[0] == 25)
                colour = r.intin[0];
        }
        EXPECT_EQ(interior, c.interior) << c.planes << " planes, grey " << c.grey;
        if (c.style >= 0) {
            EXPECT_EQ(style, c.style) << c.planes << " planes, grey " << c.grey;
        }
        if (c.planes == 1 && c.grey == 1000) {
            EXPECT_EQ(colour, 0) << "solid white";
        }
    }
}

TEST_F(GemPictures, TextBlocksAreAlignedInTheBlock) {
    // Every character is 10 points wide.
    gmf_text_width = [](int16_t, int16_t, const int16_t *, int n) -> int32_t { return 10 * n; };
    // 1200 x 1200 page units for an extent of 1200: one metafile unit a page
    // unit, so 12 pixels an inch... an inch is 96 pixels: a point is 4/3 pixel.
    struct Case {
        int16_t align;
        std::vector<int> x; // device x of the two lines
        std::vector<int> w; // their widths
    } cases[] = {
        {1, {12, 12}, {133, 53}},      // as placed
        {2, {12, 12 + 40}, {133, 53}}, // centred in the widest line
        {3, {12, 12 + 80}, {133, 53}}, // right-aligned
        {4, {12, 12}, {133, 53}},      // the short line is below 90 %: not justified
    };
    for (const Case &c : cases) {
        Gem g(0, 0, 1199, 1199);
        g.rec(107, {}, {10});
        g.lm("01", {c.align, 0});
        g.lm("03").text(150, 300, "ABCDEFGHIJ").lm("04");
        g.lm("03").text(150, 600, "ABCD").lm("04");
        g.lm("02", {}, {150, 900});
        auto sent = replay(g, PICRECT{0, 0, 1199, 1199}, device());
        auto texts = calls(sent, 11, 10);
        ASSERT_EQ(texts.size(), 2u) << "alignment " << c.align;
        EXPECT_TRUE(calls(sent, 8).empty());
        for (int i = 0; i < 2; ++i) {
            EXPECT_NEAR(texts[(size_t)i]->ptsin[0], c.x[(size_t)i], 1)
                << "alignment " << c.align << " line " << i;
            EXPECT_NEAR(texts[(size_t)i]->ptsin[2], c.w[(size_t)i], 1)
                << "alignment " << c.align << " line " << i;
        }
        EXPECT_EQ(texts[0]->ptsin[1], 24);
        EXPECT_EQ(texts[1]->ptsin[1], 48);
        EXPECT_EQ(texts[0]->intin[0], -1); // word and character spacing on
    }
}

TEST_F(GemPictures, JustifiedLinesTakeTheBlockWidth) {
    gmf_text_width = [](int16_t, int16_t, const int16_t *, int n) -> int32_t { return 10 * n; };
    Gem g(0, 0, 1199, 1199);
    g.rec(107, {}, {10});
    g.lm("01", {4, 0});
    g.lm("03").text(150, 300, "ABCDEFGHIJ").lm("04");
    g.lm("03").text(150, 600, "ABCDEFGHI").lm("04");
    g.lm("02", {}, {150, 900});
    auto sent = replay(g, PICRECT{0, 0, 1199, 1199}, device());
    auto texts = calls(sent, 11, 10);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_NEAR(texts[1]->ptsin[2], texts[0]->ptsin[2], 1);
}

TEST_F(GemPictures, TurnedTextBlocksTurnAboutTheirPoint) {
    gmf_text_width = [](int16_t, int16_t, const int16_t *, int n) -> int32_t { return 10 * n; };
    Gem g(0, 0, 1199, 1199);
    g.rec(107, {}, {10});
    g.lm("01", {1, 900}); // a quarter turn
    g.lm("03").text(150, 300, "AB").lm("04");
    g.lm("02", {}, {150, 900});
    auto sent = replay(g, PICRECT{0, 0, 1199, 1199}, device());
    auto texts = calls(sent, 11, 10);
    ASSERT_EQ(texts.size(), 1u);
    // The line stood 48 pixels above the block's point (12, 72): turned a
    // quarter to the left it stands 48 pixels left of it.
    EXPECT_EQ(texts[0]->ptsin[0], 12 - 48);
    EXPECT_EQ(texts[0]->ptsin[1], 72);
    auto rotations = calls(sent, 13);
    ASSERT_GE(rotations.size(), 2u);
    EXPECT_EQ(rotations[rotations.size() - 2]->intin[0], 900);
    EXPECT_EQ(rotations.back()->intin[0], 0) << "the baseline angle goes back";
}

TEST_F(GemPictures, TextBlocksTooLargeForTheirBufferAreDropped) {
    Gem g(0, 0, 1199, 1199);
    g.lm("01", {1, 0});
    std::vector<int16_t> long_text(120, 'x');
    for (int i = 0; i < 30; ++i)
        g.lm("03").rec(8, {150, (int16_t)(300 + i)}, long_text).lm("04");
    g.lm("02", {}, {150, 900});
    auto sent = replay(g, PICRECT{0, 0, 1199, 1199}, device());
    EXPECT_TRUE(calls(sent, 11, 10).empty());
    EXPECT_TRUE(calls(sent, 8).empty());
}

TEST_F(GemPictures, BarsAreDrawnInTheirPlaceAlsoOnARotatedPage) {
    lmw_screen_set_size(120, 120);
    int16_t ws = lmw_screen_handle();
    // A bar over the left half, upper quarter of the drawing (raster coordinates).
    Gem g(0, 0, 999, 999);
    g.rec(25, {}, {1}).rec(23, {}, {1}).rec(11, {0, 0, 499, 249}, {}, 1);
    std::vector<uint8_t> b = g.bytes();
    for (int rotated : {0, 1}) {
        lmw_vdi_reset();
        lmw_screen_set_size(120, 120);
        ws = lmw_screen_handle();
        PICDEVICE dev = device(8, rotated);
        if (rotated)
            dev.org_y = 95; // the turned page's left edge is the device's bottom row
        PICRECT pic{0, 0, 1199, 1199}; // 96 x 96 pixels
        PICSETTINGS set{};
        ASSERT_EQ(gmf_draw_picture(ws, b.data(), (uint32_t)b.size(), &pic, &dev, &set, &pic, 0, nullptr), 1);
        // Not turned: the bar is at the top left. Turned a quarter to the
        // left: the drawing's top edge lies along the left side, its left
        // half at the bottom.
        int inside_x = 10, inside_y = rotated ? 80 : 10;
        int outside_x = rotated ? 60 : 80, outside_y = rotated ? 10 : 60;
        EXPECT_EQ(lmw_vdi_pixel(ws, (int16_t)inside_x, (int16_t)inside_y), 0x000000) << rotated;
        EXPECT_EQ(lmw_vdi_pixel(ws, (int16_t)outside_x, (int16_t)outside_y), 0xFFFFFF) << rotated;
    }
}

// The run-around surface hears of each replay before it starts; other
// workstations draw without telling anyone.
TEST_F(GemPictures, TheRunAroundSurfaceIsToldBeforeAReplay) {
    lmw_screen_set_size(120, 120);
    int16_t ws = lmw_screen_handle();
    Gem g(0, 0, 999, 999);
    g.rec(25, {}, {1}).rec(23, {}, {1}).rec(11, {0, 0, 499, 249}, {}, 1);
    std::vector<uint8_t> b = g.bytes();
    static int told, with_extents;
    told = with_extents = 0;
    pic_win_exts = [](const int16_t *extents) -> int16_t {
        told++;
        with_extents += extents != nullptr;
        return 1;
    };
    PICDEVICE dev = device();
    PICRECT pic{0, 0, 1199, 1199};
    PICSETTINGS set{};
    pic_win_exts_ws = (int16_t)(ws + 1);
    ASSERT_EQ(gmf_draw_picture(ws, b.data(), (uint32_t)b.size(), &pic, &dev, &set, &pic, 0, nullptr), 1);
    EXPECT_EQ(told, 0);
    pic_win_exts_ws = ws;
    ASSERT_EQ(gmf_draw_picture(ws, b.data(), (uint32_t)b.size(), &pic, &dev, &set, &pic, 0, nullptr), 1);
    pic_win_exts = nullptr;
    pic_win_exts_ws = 0;
    EXPECT_EQ(told, 1);
    EXPECT_EQ(with_extents, 0) << "a GEM replay hands over the add-on's own drawing rectangle";
    EXPECT_EQ(lmw_vdi_pixel(ws, 10, 10), 0x000000) << "and is drawn all the same";
}

TEST_F(GemPictures, MetafileFilesThatCannotBeOpenedAreNotDrawn) {
    PICDEVICE dev = device();
    PICRECT pic{0, 0, 1199, 1199};
    PICSETTINGS set{};
    EXPECT_EQ(gmf_draw_picture(1, nullptr, 0, &pic, &dev, &set, &pic, 0, dos("NONE.GEM").c_str()), 0);
    // A file is read 510 bytes at a time, records across the reads.
    Gem g(0, 0, 999, 999);
    for (int i = 0; i < 100; ++i)
        g.rec(6, {0, (int16_t)i, 999, (int16_t)i}, {});
    imgkit::spit(path("LINES.GEM"), g.bytes());
    lmw_vdi_record_start(0);
    EXPECT_EQ(gmf_draw_picture(1, nullptr, 0, &pic, &dev, &set, &pic, 0, dos("LINES.GEM").c_str()), 1);
    int lines = 0;
    for (int i = 0; i < lmw_vdi_record_count(); ++i)
        lines += lmw_vdi_record_entry(i)->contrl[0] == 6;
    lmw_vdi_record_stop();
    EXPECT_EQ(lines, 100);
}
