// Graphics-mode tools on the screen: objects made by the tools' creation
// step on the page and in a frame, restacked, moved and selected, drawn
// through the page view into the screen surface and compared with the
// golden picture.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "drv_fixture.h"
#include "edit/gobj.h"
#include "lmwinlib/vdi_ws.h"
#include "lmwinlib/view.h"
#include "render/colour.h"
#include "render/draw.h"
#include "render/frame.h"
#include "render/map.h"
#include "render/view.h"
#include "shell/lmutil.h"
#include "testenv/golden.h"

namespace {

class GobjView : public DrvTest {
  protected:
    void SetUp() override {
        DrvTest::SetUp();
        rnd_map_reset();
        rnd_frame_reset();
        clr_table_init();
        view_reset();
        lmw_vdi_reset();
        lmw_screen_set_size(400, 300);
        g_view.ws = lmw_screen_handle();
        g_view.win[2] = 400;
        g_view.win[3] = 300;
        view_apply_zoom(100); // 12 page units a pixel
        gobj_rounded_box = lmw_rounded_box_ws;
        g_model.on_screen = 1;
        g_model.edit_mode = EDIT_GRAPHIC;
        chapter(flow({para(words(2), body)}));
        cur_page = page_list;
        char tmpl[] = "/tmp/gobj_view_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override {
        gobj_clip_free();
        gobj_rounded_box = nullptr;
        g_model.sel_gobjs = 0;
        lmw_vdi_reset();
        std::string rm = dir + "/shot.png";
        unlink(rm.c_str());
        rmdir(dir.c_str());
        DrvTest::TearDown();
    }
    NEARPTR selection(uint16_t object, NEARPTR frame) {
        NEARPTR e = near_block_get(sizeof(SELENTRY));
        *reinterpret_cast<SELENTRY *>(near_host(e, sizeof(SELENTRY))) = SELENTRY{0, 0, object, frame, 0, -1};
        return e;
    }
    std::string dir;
};

TEST_F(GobjView, TheToolsObjectsAreDrawnWhereTheyWereMade) {
    NEARPTR pf = page_frame();
    // Rectangle, ellipse, line and rounded rectangle on the page itself.
    MDLRECT rect{600, 600, 1201, 901}, ell{1200, 1100, 1201, 901}, line{300, 2700, 3601, 601};
    MDLRECT rounded{2700, 300, 1201, 1201};
    uint16_t r = gobj_create_in(pf, GOBJ_RECT, 0, &rect);
    uint16_t e = gobj_create_in(pf, GOBJ_ELLIPSE, 0, &ell);
    uint16_t l = gobj_create_in(pf, GOBJ_LINE, 0, &line);
    uint16_t rr = gobj_create_in(pf, GOBJ_ROUNDED, 0, &rounded);
    ASSERT_TRUE(r && e && l && rr);
    NEARPTR pg = gobj_page_frame_of(cur_page, 0);
    ASSERT_NE(pg, 0);
    // The rectangle comes in front of the ellipse it overlaps; the line is
    // dragged down and thickened.
    g_model.sel_gobjs = selection(r, pg);
    EXPECT_EQ(gobj_reorder_selection(1), 1);
    MDLRECT moved{300, 3000, 3601, 301};
    gobj_apply_box(pg, l, &moved);
    GOBJ *o = gobj_at(pg, l);
    o->attr[2] = 36;

    // A frame of its own with a filled box, drawn after the page's objects.
    NEARPTR f = frame(2400, 1800, 1800, 1200);
    frame_host(f)->kind = FK_DRAWING;
    page_add_frame(cur_page, f);
    MDLRECT inner{2600, 2000, 601, 601};
    ASSERT_NE(gobj_create_in(f, GOBJ_RECT, 0, &inner), 0);
    gobj_at(f, 4)->attr[5] = 2;

    view_draw_frame(pg, 0, 0, nullptr);
    view_draw_frame(f, 0, 0, nullptr);
    gobj_draw_handles(pg, r, 0);
    std::string shot = dir + "/shot.png";
    ASSERT_EQ(lmw_vdi_write_png(g_view.ws, shot.c_str()), 1);
    std::string why = golden::compare(shot, std::string(MIRVO_TEST_SOURCE_DIR) + "/golden/gobj_tools.png");
    EXPECT_EQ(why, "");
}

} // namespace
