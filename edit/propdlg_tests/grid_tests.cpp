// Grid Settings run headless: the grid bit and spacings it writes to the
// selected frames, and its picture against a reviewed golden.
#include <string>

#include "compose/gobj.h"
#include "edit/propforms.h"
#include "edit/propgrid.h"
#include "form_fixture.h"
#include "model/ptag.h"

namespace {

class GridSettings : public TreeForm {
  protected:
    void SetUp() override {
        TreeForm::SetUp();
        prop_req = PROPREQ{};
        NEARPTR body = ptag_add_copy(0, "Body Text");
        ASSERT_NE(body, 0);
        tag_lists[TAGLIST_BODY].deflt = body;
        tagrec_host(body)->line_spacing = 240 * 8; // a fifth of an inch
        cur_page = page;
    }
    NEARPTR gridded(uint16_t flags, uint16_t h, uint16_t v) {
        NEARPTR f = frame(1200, 1200, 3600, 2400, FK_TEXT);
        FRAMEATTR *a = frame_attr(f);
        a->frame_flags = flags;
        a->grid_h = h;
        a->grid_v = v;
        return f;
    }
    int16_t run(const std::string &script) {
        win_input_script_text(script.c_str());
        return prop_grid_settings();
    }
};

std::string retype(const char *text) {
    std::string s = "key END\n";
    for (int i = 0; i < 6; i++)
        s += "key BACK\n";
    return s + "char \"" + text + "\"\n";
}

TEST_F(GridSettings, TheOtherFramesKeepTheirOwnOverrideBits) {
    NEARPTR first = gridded(0x0001 | 0x0400, 600, 300);
    NEARPTR second = gridded(0x0800, 0, 0);
    select({first, second});
    std::string s = "shot " + dir_ + "/grid.png\nkey V alt\n" + retype("0.5") + "key RETURN\n";
    ASSERT_EQ(run(s), 1);
    expect_golden("grid");
    const FRAMEATTR *a = frame_attr(first), *b = frame_attr(second);
    EXPECT_EQ(a->frame_flags, 0x0401);
    EXPECT_EQ(b->frame_flags, 0x0801); // the grid bit only, not 0x0400
    for (const FRAMEATTR *x : {a, b}) {
        EXPECT_EQ(x->grid_h, 600);
        EXPECT_EQ(x->grid_v, 600);
    }
    EXPECT_TRUE(prop_req.chapter_changed);
}

TEST_F(GridSettings, AFrameWithoutAGridShowsTheBodyLineSpacing) {
    NEARPTR f = gridded(0, 0, 0);
    select({f});
    // Off: the fields are disabled and show the body text's spacing; on
    // keeps it, and OK stores it.
    ASSERT_EQ(run("key N alt\nkey RETURN\n"), 1);
    EXPECT_EQ(frame_attr(f)->frame_flags, 0x0001);
    EXPECT_EQ(frame_attr(f)->grid_h, 240);
    EXPECT_EQ(frame_attr(f)->grid_v, 240);
    // Off again, and Cancel leaves the frame.
    prop_req = PROPREQ{};
    ASSERT_EQ(run("key F alt\nkey ESCAPE\n"), 0);
    EXPECT_EQ(frame_attr(f)->frame_flags, 0x0001);
    EXPECT_FALSE(prop_req.chapter_changed);
    ASSERT_EQ(run("key F alt\nkey RETURN\n"), 1);
    EXPECT_EQ(frame_attr(f)->frame_flags, 0);
    EXPECT_EQ(frame_attr(f)->grid_h, 240);
}

TEST_F(GridSettings, TheBaseFrameAndThePageGraphicsShareTheGrid) {
    frame_attr(page_frame)->frame_flags |= FRAME_GRID_ON;
    select({page_frame});
    ASSERT_EQ(run("key V alt\n" + retype("1") + "key RETURN\n"), 1);
    NEARPTR drawing = gobj_page_frame_of(page, 0);
    ASSERT_NE(drawing, 0);
    EXPECT_EQ(frame_attr(drawing)->frame_flags & 1, 1);
    EXPECT_EQ(frame_attr(drawing)->grid_v, 1200);
    EXPECT_EQ(frame_attr(page_frame)->grid_v, 1200);
    EXPECT_EQ(frame_attr(drawing)->grid_h, frame_attr(page_frame)->grid_h);
    // Nothing selected: nothing opens.
    select({});
    EXPECT_EQ(prop_grid_settings(), 0);
}

} // namespace
