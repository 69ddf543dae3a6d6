/*
 * Builds a one-page document and drives drags without a real mouse. SetUp resets the model,
 * screen, input and view, then hangs scripted_track on g_drag_host. A test fills the steps queue,
 * presses the button and starts a drag; whenever the drag asks for the mouse, the hook plays one
 * step through the ordinary mouse handlers and returns the buttons. The queue and its counters are
 * static, so they must be cleared for each test.
 */
#include "edit_fixture.h"

#include "lmwinlib/input.h"
#include "lmwinlib/scroll.h"
#include "lmwinlib/vdi_ws.h"
#include "render/draw.h"
#include "render/frame.h"
#include "render/map.h"
#include "render/view.h"
#include "win/windows.h"

// These are static because scripted_track is a plain function, with no fixture object to reach
// them through.
std::deque<MouseStep> EditTest::steps;
int EditTest::tracked = 0;
std::vector<int16_t> EditTest::origins_seen;

namespace {

// Each coordinate fills 16 bits; the casts keep the bit pattern of a negative one, so -5 becomes
// 0xFFFB.
LPARAM at(int16_t x, int16_t y) {
    return MAKELPARAM((uint16_t)x, (uint16_t)y);
}

int16_t scripted_track(int16_t) {
    EditTest::tracked++;
    // Recorded before the step is played, so the entry shows the origin left by the drag's work on
    // earlier steps.
    EditTest::origins_seen.push_back(g_view.origin_x);
    int16_t x = 0, y = 0, buttons = 0;
    lmw_mouse_state(&x, &y, &buttons, nullptr);
    // An exhausted script releases the button where the mouse is, so a drag loop ends even if the
    // test gave no release.
    if (EditTest::steps.empty()) {
        lmw_mouse_up(nullptr, at(x, y), nullptr, nullptr, nullptr);
        return 0;
    }
    MouseStep s = EditTest::steps.front();
    EditTest::steps.pop_front();
    if (s.up)
        lmw_mouse_up(nullptr, at(s.x, s.y), nullptr, nullptr, nullptr);
    else
        lmw_mouse_move(nullptr, at(s.x, s.y), nullptr, nullptr, nullptr);
    // The buttons are read back after the step, so the drag sees what the input library holds; a
    // release ends it.
    lmw_mouse_state(nullptr, nullptr, &buttons, nullptr);
    return buttons;
}

} // namespace

void EditTest::SetUp() {
    ModelTest::SetUp();
    lmw_vdi_reset();
    lmw_input_reset();
    lmw_screen_set_size(640, 480);
    ws = lmw_screen_handle();
    rnd_map_reset();
    rnd_frame_reset();
    view_reset();
    g_drag = DRAGSTATE{};
    g_drag_host = DRAGHOST{};
    // Set after g_drag_host is cleared, which would otherwise wipe the hook.
    g_drag_host.track_release = scripted_track;
    g_scroll = SCROLLPLAN{};
    steps.clear();
    tracked = 0;
    origins_seen.clear();
    ed_mode = EDITMODE_FRAME;
    chapter_flags = 0x0020; // letter
    page = ed_insert_page_rec(0, 0);
    ASSERT_NE(page, 0);
    cur_page = page;
    page_frame = pool_take_box();
    ASSERT_NE(page_frame, 0);
    FRAMEREC *pf = frame_host(page_frame);
    pf->x = 0;
    pf->y = 0;
    // At 1200 units to the inch this is 8.5 by 11 inches.
    pf->w = 10200;
    pf->h = 13200;
    frame_init_empty(page_frame);
    frame_host(page_frame)->kind = FK_TEXT;
    page_host(page)->page_frame = page_frame;
}

void EditTest::TearDown() {
    // The hook is removed first, and the model is torn down last, in reverse of SetUp.
    g_drag_host = DRAGHOST{};
    lmw_mouse_hold(0);
    lmw_vdi_reset();
    lmw_input_reset();
    ed_mode = EDITMODE_FRAME;
    ModelTest::TearDown();
}

NEARPTR EditTest::frame(int16_t x, int16_t y, int16_t w, int16_t h, uint8_t kind) {
    NEARPTR f = frame_new_on_page(page);
    EXPECT_NE(f, 0);
    FRAMEREC *r = frame_host(f);
    r->x = x;
    r->y = y;
    r->w = w;
    r->h = h;
    r->saved_y = y;
    frame_init_empty(f);
    frame_host(f)->kind = kind;
    return f;
}

MDLRECT EditTest::rect(NEARPTR f) {
    const FRAMEREC *r = frame_host(f);
    return MDLRECT{r->x, r->y, r->w, r->h};
}

// The entries form a list linked both ways by near pointers, with 0 at either end. An empty list
// of frames leaves no selection.
void EditTest::select(std::initializer_list<NEARPTR> frames) {
    NEARPTR prev = 0;
    g_model.sel_frames = 0;
    for (NEARPTR f : frames) {
        NEARPTR e = near_block_get(sizeof(SELENTRY));
        ASSERT_NE(e, 0);
        *reinterpret_cast<SELENTRY *>(near_host(e, sizeof(SELENTRY))) = SELENTRY{0, prev, f, f, 0, -1};
        if (prev)
            reinterpret_cast<SELENTRY *>(near_host(prev, sizeof(SELENTRY)))->next = e;
        else
            g_model.sel_frames = e;
        prev = e;
    }
}

void EditTest::two_columns(void) {
    FRAMEATTR *a = frame_attr(page_frame);
    ASSERT_NE(a, nullptr);
    a->columns = 2;
    // Both sets get the same margins, filled in first because margcols_equal_columns divides what
    // they leave: 10200 - 2400 - 600 = 7200 units for two columns.
    for (MARGCOLS &m : a->margcols) {
        m.left = m.right = m.top = m.bottom = 1200;
        m.gutter[0] = 600;
    }
    MDLRECT pf = rect(page_frame);
    margcols_equal_columns(&pf, 2, &a->margcols[0]);
    margcols_equal_columns(&pf, 2, &a->margcols[1]);
}

void EditTest::view(int16_t zoom, int16_t w, int16_t h) {
    g_view.ws = ws;
    g_view.win[2] = w;
    g_view.win[3] = h;
    g_view.normal = 100;
    g_view.enlarged = 200;
    // The zoom is applied last, once the window size and the two scales are in place.
    view_apply_zoom(zoom);
}

int16_t EditTest::dx(int32_t page_x) {
    return rnd_world_x(page_x);
}

int16_t EditTest::dy(int32_t page_y) {
    return rnd_world_y(page_y);
}

void EditTest::press(int16_t x, int16_t y) {
    lmw_mouse_down(nullptr, at(x, y), nullptr, nullptr, nullptr);
}

std::vector<int32_t> EditTest::pixels(void) {
    std::vector<int32_t> out;
    const int16_t *w = g_view.work;
    // Pixels are taken row by row, so two results can be compared directly while the work area is
    // unchanged.
    for (int y = w[1]; y < w[1] + w[3]; y++)
        for (int x = w[0]; x < w[0] + w[2]; x++)
            out.push_back(lmw_vdi_pixel(ws, (int16_t)x, (int16_t)y));
    return out;
}
