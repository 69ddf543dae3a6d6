// The rulers as controls: what their messages set and answer, the markers
// dragged with the mouse and the notifications that follow, and the zero
// point dragged out of the corner.
#include <gtest/gtest.h>

#include <vector>

#include "lmwinlib/app.h"
#include "lmwinlib/lmwinlib.h"
#include "lmwinlib/ruler.h"
#include "lmwinlib/vdi_ws.h"
#include "lmwinlib/view.h"
#include "win/windows.h"

namespace {

// Drives the two ruler controls through a headless window system and checks what they store and
// report. The fixture starts the application with app_proc as its window procedure and origin_proc
// as the zero-point callback; these append to notes and origins, which SetUp empties for each
// test. A test sends messages, which answer at once, or queues mouse input that takes effect when
// pumped, then reads the ruler back and inspects the two lists. Lengths in ruler messages count
// 25400 to the inch.
struct Note {
    WPARAM id;
    int code;
};
std::vector<Note> notes;
struct Origin {
    int16_t dx, dy;
};
std::vector<Origin> origins;

LRESULT app_proc(HWND hwnd, UINT message, WPARAM word, LPARAM lparam) {
    // A non-zero lparam marks a control's notification, with the control's id in the low word and
    // the code in the high word. Menu commands carry zero there and fall through to the default
    // handling.
    if (message == WM_COMMAND && lparam) {
        EXPECT_EQ(LOWORD(lparam), word) << "the low word names the control";
        notes.push_back({word, HIWORD(lparam)});
        return 0;
    }
    return lmw_default_message(hwnd, message, word, lparam);
}

void origin_proc(int16_t dx, int16_t dy) {
    origins.push_back({dx, dy});
}

class Rulers : public ::testing::Test {
  protected:
    char text_buffer[256] = {};
    HWND main = nullptr, top = nullptr, left = nullptr;
    void SetUp() override {
        win_headless_reset();
        lmw_vdi_reset();
        notes.clear();
        origins.clear();
        lmw_screen_set_size(640, 400);
        ASSERT_EQ(lmw_app_register(nullptr, nullptr, text_buffer, "Main", SW_SHOWNORMAL, app_proc), 1);
        ASSERT_EQ(lmw_app_start(nullptr, nullptr, const_cast<char *>(""), SW_SHOWNORMAL, app_proc, nullptr,
                                nullptr, nullptr, nullptr),
                  3);
        main = lmw_main_window(0);
        top = GetDlgItem(main, LMW_RULER_TOP);
        left = GetDlgItem(main, LMW_RULER_LEFT);
        // The pixel positions in the tests rely on zoom 1, where an inch is 96 pixels.
        lmw_view_zoom(1.0f);
        lmw_bar_register(nullptr, origin_proc);
    }
    void TearDown() override {
        lmw_bar_register(nullptr, nullptr);
        lmw_app_unregister(nullptr, 0);
        lmw_vdi_reset();
        win_headless_reset();
        // A failed assertion in the corner test can leave the zoom at 2, so it is put back here
        // for whatever runs next.
        lmw_view_zoom(1.0f);
    }
    // The value is signed, so negative offsets survive the trip through LPARAM, and the answer is
    // narrowed back to 32 bits for comparison.
    static int32_t msg(HWND w, UINT m, WPARAM word = 0, int32_t value = 0) {
        return static_cast<int32_t>(SendMessage(w, m, word, static_cast<LPARAM>(value)));
    }
    void drag(HWND w, int x1, int y1, int x2, int y2) {
        win_input_mouse_down(w, x1, y1, 1, 0);
        win_headless_pump(); // the ruler holds the mouse from here
        win_input_mouse_move(w, x2, y2, 0);
        win_input_mouse_up(w, x2, y2, 1, 0);
        win_headless_pump();
    }
    // A paragraph: text width 4 inches from a zero an inch right of the
    // ruler's start, indents of half an inch and a quarter, first line a
    // quarter further in, a left stop at 2 inches and a decimal one at 3.
    void paragraph() {
        msg(top, LMW_RM_INDENTS_ON, 1);
        msg(top, LMW_RM_TABS_ON, 1);
        // The sign is that of the ruler's start seen from the zero: -25400 puts the zero at pixel
        // 96.
        msg(top, LMW_RM_SET_ZERO, 0, -25400);
        msg(top, LMW_RM_SET_WIDTH, 0, 4 * 25400);
        msg(top, LMW_RM_SET_LEFT, 0, 12700);
        // Measured inwards from the right edge: 4 inches less a quarter is 384 - 24 pixels from
        // the zero.
        msg(top, LMW_RM_SET_RIGHT, 0, 6350);
        // Measured from the left indent, so the marker stands at 12700 + 6350, which is 72 pixels
        // from the zero.
        msg(top, LMW_RM_SET_FIRST, 0, 6350);
        msg(top, LMW_RM_ADD_TAB, 1, 2 * 25400);
        msg(top, LMW_RM_ADD_TAB, 4, 3 * 25400);
    }
};

TEST_F(Rulers, ExistFromTheStartAndKeepWhatTheyAreSentWhileHidden) {
    ASSERT_NE(top, nullptr);
    ASSERT_NE(left, nullptr);
    EXPECT_FALSE(IsWindowVisible(top));
    // 2117 is not a multiple of 3175, an eighth of an inch, so it also shows that a value sent by
    // message is stored unrounded, unlike a dragged one.
    struct Case {
        UINT set, get;
        int32_t value;
    } cases[] = {{LMW_RM_SET_ZERO, LMW_RM_GET_ZERO, -31750},
                 {LMW_RM_SET_LEFT, LMW_RM_GET_LEFT, 12700},
                 {LMW_RM_SET_RIGHT, LMW_RM_GET_RIGHT, 2117},
                 {LMW_RM_SET_FIRST, LMW_RM_GET_FIRST, -6350},
                 {LMW_RM_SET_WIDTH, LMW_RM_GET_WIDTH, 152400}};
    for (const Case &c : cases) {
        msg(top, c.set, 0, c.value);
        EXPECT_EQ(msg(top, c.get), c.value) << c.set;
    }
    msg(left, LMW_RM_SET_ZERO, 0, 5000);
    msg(left, LMW_RM_SET_MARK, 0, 50800);
    EXPECT_EQ(msg(left, LMW_RM_GET_ZERO), 5000);
    EXPECT_EQ(msg(left, LMW_RM_GET_MARK), 50800);
    EXPECT_EQ(msg(top, LMW_RM_GET_ZERO), -31750) << "each ruler has its own scale";
    lmw_rulers_show(1);
    EXPECT_EQ(msg(top, LMW_RM_GET_LEFT), 12700);
    msg(top, LMW_RM_CLEAR);
    EXPECT_EQ(msg(top, LMW_RM_GET_LEFT), 0);
    EXPECT_EQ(msg(top, LMW_RM_GET_ZERO), -31750) << "clearing the markers keeps the scale";
}

TEST_F(Rulers, TabStopsAreKeptInTheOrderGivenUpToThirtyTwo) {
    // Positions fall from 40000 to 1000, so a ruler that sorted its stops would fail. The first 32
    // are kept, down to 9000, and the last eight are ignored.
    for (int i = 0; i < 40; i++)
        msg(top, LMW_RM_ADD_TAB, static_cast<WPARAM>(i % 5), 1000 * (40 - i));
    ASSERT_EQ(msg(top, LMW_RM_TAB_COUNT), 32);
    for (int i = 0; i < 32; i++) {
        EXPECT_EQ(msg(top, LMW_RM_TAB_KIND, static_cast<WPARAM>(i)), i % 5) << i;
        EXPECT_EQ(msg(top, LMW_RM_TAB_POS, static_cast<WPARAM>(i)), 1000 * (40 - i)) << i;
    }
    EXPECT_EQ(msg(top, LMW_RM_TAB_POS, 32), 0) << "past the last";
    // The cast turns -1 into a huge unsigned index, which must answer 0 like any other index out
    // of range.
    EXPECT_EQ(msg(top, LMW_RM_TAB_KIND, static_cast<WPARAM>(-1)), 0);
}

// At zoom 1 an inch is 96 pixels; the zero (the paragraph's text edge) is
// at pixel 96 of the horizontal ruler, which is 24 pixels high.
TEST_F(Rulers, DraggedMarkersLandOnTheScalesSubdivisionsAndAreReported) {
    lmw_rulers_show(1);
    // The height of the press picks the marker: 2 for the first line, 14 for tab stops, 20 for the
    // indents. Drops go to the nearest eighth of an inch, 12 pixels: 97 pixels gives 25400, and
    // 204 gives 2 1/8 inches. The first line dropped at 49 rounds to 48, where the left indent
    // stands, hence 0.
    struct Case {
        const char *what;
        int from_x, from_y, to_x;
        UINT get;
        WPARAM index;
        int32_t value;
        int code; // -1: nothing reported
    } cases[] = {
        {"left indent to an inch", 96 + 48, 20, 96 + 97, LMW_RM_GET_LEFT, 0, 25400, LMW_RN_INDENTS},
        {"first line to half an inch in", 96 + 72, 2, 96 + 48 + 1, LMW_RM_GET_FIRST, 0, 0, LMW_RN_INDENTS},
        {"right indent to an inch", 96 + 384 - 24, 20, 96 + 384 - 96, LMW_RM_GET_RIGHT, 0, 25400,
         LMW_RN_INDENTS},
        {"left stop to 2 1/8 inches", 96 + 192, 14, 96 + 204, LMW_RM_TAB_POS, 0, 2 * 25400 + 3175,
         LMW_RN_TABS},
        {"decimal stop past the edge: kept at 0", 96 + 288, 14, 10, LMW_RM_TAB_POS, 1, 0, LMW_RN_TABS},
        {"pressed away from every marker", 96 + 400, 14, 96 + 420, LMW_RM_GET_LEFT, 0, 12700, -1},
        {"dragged back where it was", 96 + 48, 20, 96 + 48, LMW_RM_GET_LEFT, 0, 12700, -1},
    };
    for (const Case &c : cases) {
        // Adding a tab appends it, so the ruler is cleared first to keep the two stops at indexes
        // 0 and 1.
        msg(top, LMW_RM_CLEAR);
        paragraph();
        // Emptied after the setup messages, so that what is counted comes from the drag alone.
        notes.clear();
        drag(top, c.from_x, c.from_y, c.to_x, c.from_y);
        EXPECT_EQ(msg(top, c.get, c.index), c.value) << c.what;
        if (c.code < 0) {
            EXPECT_TRUE(notes.empty()) << c.what;
        } else {
            ASSERT_EQ(notes.size(), 1u) << c.what;
            EXPECT_EQ(notes[0].id, static_cast<WPARAM>(LMW_RULER_TOP)) << c.what;
            EXPECT_EQ(notes[0].code, c.code) << c.what;
        }
    }
    // The first line follows the left indent it is measured from.
    msg(top, LMW_RM_CLEAR);
    paragraph();
    // The left indent doubles to 25400 while the stored offset stays 6350, so the first line moves
    // from 3/4 to 1 1/4 inches.
    drag(top, 96 + 48, 20, 96 + 96, 20);
    EXPECT_EQ(msg(top, LMW_RM_GET_FIRST), 6350);
}

TEST_F(Rulers, ThePositionMarkerIsDraggedOnTheVerticalRuler) {
    lmw_rulers_show(1);
    msg(left, LMW_RM_SET_MARK, 0, 25400);
    // The vertical scale starts 24 pixels down, below the corner, so a mark at one inch lies at 24
    // + 96.
    drag(left, 20, 24 + 96, 20, 24 + 180);
    EXPECT_EQ(msg(left, LMW_RM_GET_MARK), 25400) << "a hidden marker does not move";
    EXPECT_TRUE(notes.empty());
    msg(left, LMW_RM_MARK_SHOWN, 1);
    msg(left, LMW_RM_SET_ZERO, 0, -12700); // the scale's zero half an inch down
    // The extra 48 pixels follow the shifted zero. The release is 180 pixels below it, 15 eighths
    // of an inch, which is 47625.
    drag(left, 20, 24 + 48 + 96, 20, 24 + 48 + 180);
    EXPECT_EQ(msg(left, LMW_RM_GET_MARK), 2 * 25400 - 3175) << "on the nearest eighth";
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].id, static_cast<WPARAM>(LMW_RULER_LEFT));
    EXPECT_EQ(notes[0].code, LMW_RN_MARK);
}

TEST_F(Rulers, ADoubleClickOnTheScaleAsksForTheTabSettings) {
    lmw_rulers_show(1);
    win_input_double_click(top, 300, 12, 1, 0);
    win_headless_pump();
    ASSERT_FALSE(notes.empty());
    // The last notification is the one checked, so others sent during the two clicks do not
    // matter.
    EXPECT_EQ(notes.back().id, static_cast<WPARAM>(LMW_RULER_TOP));
    EXPECT_EQ(notes.back().code, LMW_RN_TAB_DIALOG);
}

TEST_F(Rulers, TheZeroPointIsDraggedOutOfTheCornerAndClearedThere) {
    lmw_rulers_show(1);
    // The zero point is reported in 1200ths of an inch from the 24-pixel rulers' inner edges, and
    // the zoom is divided out: 96 pixels give 1200 at zoom 1 and 600 at zoom 2. A release at y 10
    // is still on the top ruler, so dy is 0.
    struct Case {
        float zoom;
        int to_x, to_y; // in the main window
        std::vector<int16_t> expect;
    } cases[] = {
        {1.0f, 24 + 96, 24 + 48, {1200, 600}},
        {2.0f, 24 + 96, 24 + 48, {600, 300}},
        {1.0f, 24 + 96, 10, {1200, 0}},
        {1.0f, 12, 12, {}}, // released in the corner
    };
    for (const Case &c : cases) {
        origins.clear();
        lmw_view_zoom(c.zoom);
        // The corner belongs to the left ruler, so the press goes there. It is pumped before the
        // move so that the ruler already holds the mouse when the pointer continues in main window
        // coordinates.
        win_input_mouse_down(left, 12, 12, 1, 0);
        win_headless_pump();
        win_input_mouse_move(main, c.to_x, c.to_y, 0);
        win_input_mouse_up(main, c.to_x, c.to_y, 1, 0);
        win_headless_pump();
        if (c.expect.empty()) {
            EXPECT_TRUE(origins.empty());
        } else {
            // Must stop the test on failure, since the next lines index the first entry.
            ASSERT_EQ(origins.size(), 1u) << c.to_x << "," << c.to_y;
            EXPECT_EQ(origins[0].dx, c.expect[0]);
            EXPECT_EQ(origins[0].dy, c.expect[1]);
        }
    }
    origins.clear();
    // A double click in the corner reports the origin 0, 0, whatever the last drag set.
    win_input_double_click(left, 12, 12, 1, 0);
    win_headless_pump();
    ASSERT_FALSE(origins.empty());
    EXPECT_EQ(origins.back().dx, 0);
    EXPECT_EQ(origins.back().dy, 0);
}

} // namespace
