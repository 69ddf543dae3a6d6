// Frame anchors: names and position codes, finding frames by name, and a
// frame pulled to its in-line anchor while the page is composed.
#include <cstdio>
#include <cstring>

#include "hdr_fixture.h"

class AnchorTest : public HdrTest {
  protected:
    NEARPTR anchored(NEARPTR page, const char *name, int16_t w = 600, int16_t h = 300) {
        NEARPTR f = frame(2400, 2400, w, h);
        frame_host(f)->kind = FK_IMAGE;
        // The name is cut to the size of the anchor field, with its terminator kept.
        snprintf(frame_attr(f)->anchor, sizeof frame_attr(f)->anchor, "%s", name);
        page_add_frame(page, f);
        return f;
    }
    MEMHANDLE anchor_para(const std::string &before, const std::string &name, const std::string &after) {
        Bytes b = B(before);
        // The item is 26, a length word with the low byte first, the kind, the name and 27. The
        // length counts the kind byte and the name, so "Pic[-]" gives 7.
        uint16_t l = (uint16_t)(1 + name.size());
        b = b + Bytes{26, (uint8_t)l, (uint8_t)(l >> 8), ITEM_ANCHOR} + B(name) + Bytes{27} + B(after);
        return para(std::string(b.begin(), b.end()), body);
    }
};

TEST_F(AnchorTest, NamesLoseTheirPositionCodeAndControlCharacters) {
    // An unknown code such as [x] stays part of the name. The literal with \x01 is split in two
    // because the hex escape would otherwise take the b after it as another digit.
    struct {
        const char *text;
        const char *name;
        int code;
    } cases[] = {
        {"fig1", "fig1", ANCHOR_PAGE},
        {"fig1[v]", "fig1", ANCHOR_BELOW},
        {"fig1[V]", "fig1", ANCHOR_BELOW},
        {"fig1[^]", "fig1", ANCHOR_ABOVE},
        {"fig1[-]", "fig1", ANCHOR_INLINE},
        {"fig1[x]", "fig1[x]", ANCHOR_PAGE},
        {"a\x01"
         "b\x17[v]",
         "ab", ANCHOR_BELOW},
        {"ABCDEFGHIJKLMNOPQRST", "ABCDEFGHIJKLMNOP", ANCHOR_PAGE},
    };
    for (auto &c : cases) {
        char name[ANCHOR_NAME_MAX + 1];
        int code = -1;
        anchor_parse_name((const uint8_t *)c.text, (uint16_t)strlen(c.text), name, &code);
        EXPECT_STREQ(name, c.name) << c.text;
        EXPECT_EQ(code, c.code) << c.text;
    }
    // The limit is exclusive: a distance of 119 is near, 120 is not.
    EXPECT_TRUE(anchor_near(100, 219));
    EXPECT_FALSE(anchor_near(100, 220));
}

TEST_F(AnchorTest, TheCurrentPageIsSearchedFirstAndFoundFramesAreMarked) {
    chapter(para("x", body));
    pages_up_to(2);
    NEARPTR a = anchored(page_at(0), "Pic");
    NEARPTR b = anchored(page_at(1), "pic");
    NEARPTR f = 0, p = 0;
    // Both pages hold a frame of this name when case is ignored, so cur_page alone decides which
    // one is found.
    cur_page = page_at(1);
    EXPECT_EQ(frame_find_by_anchor("PIC", nullptr, &f, &p), 1 | 2);
    EXPECT_EQ(f, b);
    EXPECT_EQ(p, page_at(1));
    cur_page = page_at(0);
    MDLRECT r{};
    EXPECT_EQ(frame_find_by_anchor("pic", &r, &f, &p), 1 | 2);
    EXPECT_EQ(f, a);
    EXPECT_EQ(r.w, 600);
    // The helper sets neither flag, so both come from the search.
    EXPECT_EQ(frame_host(a)->flags & (FF_INLINE_ANCHOR | FF_NO_RUNAROUND),
              FF_INLINE_ANCHOR | FF_NO_RUNAROUND);
    EXPECT_EQ(frame_find_by_anchor("none", nullptr, &f, &p), 0);
}

TEST_F(AnchorTest, InlineItemNamesAreCutAtSixteenCharacters) {
    chapter(para("x", body));
    NEARPTR a = anchored(page_at(0), "ABCDEFGHIJKLMNOP", 500, 250);
    // Dropping the control character leaves the letters A to S, nineteen of them; the cut to
    // sixteen ends at P and matches the frame.
    const char *item = "ABCDEFGH\x17IJKLMNOPQRS[-]";
    int16_t w = 0, h = 0;
    NEARPTR f = 0, p = 0;
    EXPECT_EQ(anchor_inline_item((const uint8_t *)item, (uint16_t)strlen(item), &w, &h, &f, &p), 1);
    EXPECT_EQ(f, a);
    EXPECT_EQ(w, 500);
    EXPECT_EQ(h, 250);
    // The name matches the frame, but [v] asks for a place below, so the item is not treated as
    // in-line.
    const char *not_inline = "ABCDEFGHIJKLMNOP[v]";
    EXPECT_EQ(anchor_inline_item((const uint8_t *)not_inline, (uint16_t)strlen(not_inline), &w, &h, &f, &p),
              0);
}

TEST_F(AnchorTest, CompositionPullsAnInlineFrameOntoItsAnchorsPage) {
    hdr_install();
    chapter(anchor_para("see ", "Pic[-]", " here"));
    pages_up_to(2);
    // The frame starts on the second page while its anchor is on the first, so composing the first
    // page has to move it.
    NEARPTR f = anchored(page_at(1), "Pic", 700, 200);
    ts_format_to_page(0);
    EXPECT_TRUE(page_has_frame(page_at(0), f)) << "the frame comes to the anchor's page";
    EXPECT_FALSE(page_has_frame(page_at(1), f));
    // HdrTest::TearDown does not reset the item host, so the test does it before the next one
    // runs.
    ts_set_item_host(nullptr);
}
