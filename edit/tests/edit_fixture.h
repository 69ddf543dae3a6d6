// Test fixture of the editing services: a fresh model with one letter page
// and its page frame, the page view on the headless screen at a zoom, a
// frame selection built from frames, and a scripted mouse for drags.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <ostream>
#include <vector>

#include "edit/drag.h"
#include "edit/edit.h"
#include "model/page.h"
#include "model_fixture.h"

inline bool operator==(const MDLRECT &a, const MDLRECT &b) {
    return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
}
inline std::ostream &operator<<(std::ostream &o, const MDLRECT &r) {
    return o << "(" << r.x << "," << r.y << " " << r.w << "x" << r.h << ")";
}

// One step of the scripted mouse: a move to a device point, or the release.
struct MouseStep {
    int16_t x, y;
    bool up;
};

class EditTest : public ModelTest {
  protected:
    void SetUp() override;
    void TearDown() override;

    NEARPTR page = 0, page_frame = 0;
    int16_t ws = 0;

    // A frame on the page, in page units.
    NEARPTR frame(int16_t x, int16_t y, int16_t w, int16_t h, uint8_t kind = FK_EMPTY);
    MDLRECT rect(NEARPTR f);
    // The frames become the frame-mode selection, in order.
    void select(std::initializer_list<NEARPTR> frames);
    // Two columns on the page frame (left and right margins 1200, gutter 600).
    void two_columns(void);
    // The page view at a zoom in a window of w x h pixels.
    void view(int16_t zoom, int16_t w = 600, int16_t h = 400);
    // The device point of a page point.
    static int16_t dx(int32_t page_x);
    static int16_t dy(int32_t page_y);
    // The mouse pressed at a device point; the steps follow while a drag
    // asks for the mouse.
    void press(int16_t x, int16_t y);

  public:
    static std::deque<MouseStep> steps;
    static int tracked;
    static std::vector<int16_t> origins_seen; // the view's x origin at each step

  protected:
    // Work-area pixels of the screen.
    std::vector<int32_t> pixels(void);
};
