// The AES bindings: the count table, what each binding passes, and the
// object engine of the window library behind them.
#include <gtest/gtest.h>

#include <cstring>

#include "bindings/aes.h"
#include "lmwinlib/vdi_ws.h"

namespace {

// Checks the AES bindings from two sides: the parameter arrays a call fills, such as aes_control,
// aes_int_in and aes_addr_in, and what the call does to object trees, windows and the mouse form.
// Each test runs between appl_init and lmw_vdi_reset. The arrays are shared globals that another
// binding call may overwrite, so checks on them come after the call they belong to and before the
// next one. Tests on the five-object tree build their own Fixture, because some calls write into
// the objects.
class AesBindings : public ::testing::Test {
  protected:
    void SetUp() override { appl_init(); }
    void TearDown() override { lmw_vdi_reset(); }
};

TEST_F(AesBindings, CountTableRowsOfTheIssuedOpcodes) {
    struct Row {
        int16_t opcode;
        uint8_t in, out, addr;
    };
    // After the opcode come the three counts that crys_if must put into aes_control[1] to [3]:
    // {25, 16, 7, 1} expects aes_control to begin 25, 16, 7, 1.
    const Row rows[] = {
        {10, 0, 1, 0},  {16, 4, 1, 0},  {25, 16, 7, 1}, {26, 2, 1, 0},  {43, 4, 1, 1},
        {44, 1, 3, 1},  {46, 4, 2, 1},  {47, 8, 1, 1},  {51, 9, 1, 1},  {54, 0, 5, 1},
        {77, 0, 5, 0},  {100, 5, 1, 0}, {101, 5, 1, 0}, {102, 1, 1, 0}, {103, 1, 1, 0},
        {104, 2, 5, 0}, {105, 6, 1, 0}, {107, 1, 1, 0}, {108, 6, 5, 0}, {120, 0, 1, 2},
        {130, 6, 1, 0}, {131, 0, 5, 0}, {132, 0, 1, 0}, {133, 0, 5, 0}, {134, 2, 3, 0},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.opcode);
        int row = aes_count_row(r.opcode);
        // An opcode without a row gives -1, so the test has to stop here before that value is used
        // as an index.
        ASSERT_GE(row, 0);
        EXPECT_EQ(aes_count_table[row][0], r.in);
        EXPECT_EQ(aes_count_table[row][1], r.out);
        EXPECT_EQ(aes_count_table[row][2], r.addr);
        crys_if(r.opcode);
        EXPECT_EQ(aes_control[0], r.opcode);
        EXPECT_EQ(aes_control[1], r.in);
        EXPECT_EQ(aes_control[2], r.out);
        EXPECT_EQ(aes_control[3], r.addr);
    }
    // The row is not simply the opcode minus 10: opcode 30 sits in row 17, not 20, since unissued
    // opcodes take no row.
    EXPECT_EQ(aes_count_row(10), 0);
    EXPECT_EQ(aes_count_row(30), 17);
    EXPECT_EQ(aes_count_row(100), 50);
    EXPECT_EQ(aes_count_row(134), AES_COUNT_ROWS - 1);
    for (int16_t gap : {9, 27, 60, 69, 80, 95, 115, 140})
        EXPECT_EQ(aes_count_row(gap), -1) << gap;
}

TEST_F(AesBindings, InitPointsTheBlockAtItsArrays) {
    EXPECT_EQ(aes_pb.control, aes_control);
    EXPECT_EQ(aes_pb.global, aes_global);
    EXPECT_EQ(aes_pb.int_in, aes_int_in);
    EXPECT_EQ(aes_pb.int_out, aes_int_out);
    EXPECT_EQ(aes_pb.addr_in, aes_addr_in);
    EXPECT_EQ(aes_pb.addr_out, aes_addr_out);
    // Zero to begin with, so the checks for values above zero prove that graf_handle stored them.
    int16_t cw = 0, ch = 0, bw = 0, bh = 0;
    int16_t handle = graf_handle(&cw, &ch, &bw, &bh);
    EXPECT_EQ(handle, lmw_screen_handle());
    EXPECT_GT(handle, 0);
    EXPECT_GT(ch, 8); // a cell taller than 8: the default screen driver
    EXPECT_GT(cw, 0);
    EXPECT_GT(bh, 0);
}

// A root box at (30, 40) with a button, a box holding a child, and a hidden string.
struct Fixture {
    OBJECT tree[5];
    Fixture() {
        memset(tree, 0, sizeof tree);
        // The first three values link the tree: next, head and tail, with -1 for none. The root's
        // children run 1, 2, 3, and the last child's next leads back to its parent. Positions are
        // relative to the parent, so object 4 lies at (30 + 100 + 10, 40 + 10 + 10) = (140, 60) on
        // the screen.
        tree[0] = {-1, 1, 3, G_BOX, 0, 0, 0x00011100, 30, 40, 200, 100};
        tree[1] = {2, -1, -1, G_BUTTON, OBF_SELECTABLE, 0, 0, 10, 10, 50, 20};
        tree[2] = {3, 4, 4, G_BOX, 0, 0, 0x00011100, 100, 10, 80, 80};
        tree[3] = {0, -1, -1, G_STRING, OBF_HIDETREE, 0, 0, 10, 60, 50, 16};
        tree[4] = {2, -1, -1, G_IBOX, OBF_LASTOB, 0, 0, 10, 10, 20, 20};
    }
};

TEST_F(AesBindings, FindAndOffsetOnAFixtureTree) {
    Fixture f;
    struct Case {
        int16_t start, depth, x, y, found;
    };
    // The point (145, 65) lies in objects 0, 2 and 4 at once, so in the first three rows the depth
    // alone decides which of them is found.
    const Case cases[] = {
        {0, 8, 145, 65, 4},   // the child inside the box
        {0, 1, 145, 65, 2},   // one level down only
        {0, 0, 145, 65, 0},   // the root alone
        {0, 8, 35, 45, 0},    // the root's own area
        {0, 8, 45, 55, 1},    // the button
        {0, 8, 45, 105, 0},   // under the hidden string: the root
        {0, 8, 300, 300, -1}, // outside
        {2, 8, 145, 65, 4},   // starting below the root
        {2, 8, 45, 55, -1},   // outside the start object
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << " " << c.depth << " " << c.x << "," << c.y);
        EXPECT_EQ(objc_find(f.tree, c.start, c.depth, c.x, c.y), c.found);
        EXPECT_EQ(aes_addr_in[0], f.tree);
        EXPECT_EQ(aes_int_in[0], c.start);
        EXPECT_EQ(aes_int_in[3], c.y);
    }
    // Hiding an object does not take away its position: object 3 still answers (30 + 10, 40 + 60)
    // = (40, 100).
    const int16_t expected[5][2] = {{30, 40}, {40, 50}, {130, 50}, {40, 100}, {140, 60}};
    for (int16_t obj = 0; obj < 5; obj++) {
        int16_t x = -1, y = -1;
        EXPECT_EQ(objc_offset(f.tree, obj, &x, &y), 1);
        EXPECT_EQ(x, expected[obj][0]) << obj;
        EXPECT_EQ(y, expected[obj][1]) << obj;
    }
    // The dlg_obj calls take only an object number and find the tree through this global. It is
    // cleared at the end because f lives no longer than the test.
    dlg_tree = f.tree;
    int16_t rect[4];
    dlg_obj_rect(4, rect);
    const int16_t want[4] = {140, 60, 20, 20};
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(rect[i], want[i]);
    const int16_t moved[4] = {1, 2, 3, 4};
    dlg_obj_set_rect(1, moved);
    EXPECT_EQ(f.tree[1].ob_x, 1);
    EXPECT_EQ(f.tree[1].ob_height, 4);
    dlg_tree = nullptr;
}

TEST_F(AesBindings, BrokenTreeLinksDoNotLoopOrReadOutside) {
    Fixture f;
    f.tree[4].ob_next = 4;   // a child that links to itself
    f.tree[2].ob_head = 300; // a head outside the tree
    // Object 2 is the deepest one still reachable: its head of 300 is beyond the five objects, so
    // the search ends there and does not follow it.
    EXPECT_EQ(objc_find(f.tree, 0, 8, 145, 65), 2);
    int16_t x, y;
    // Object 40 is past the end of the tree, which is answered with 0 where a valid object gives
    // 1.
    EXPECT_EQ(objc_offset(f.tree, 40, &x, &y), 0);
}

// keep_get hands out this clip and keep_set records the one given back, so comparing the two
// arrays shows whether the clip survived the drawing.
int16_t kept_clip[4] = {1, 2, 3, 4};
int16_t restored_clip[4];
void keep_get(int16_t r[4]) {
    memcpy(r, kept_clip, sizeof kept_clip);
}
void keep_set(const int16_t r[4]) {
    memcpy(restored_clip, r, sizeof restored_clip);
}

TEST_F(AesBindings, ChangeSetsTheStateAndPutsTheClipBack) {
    Fixture f;
    aes_set_clip_keeper(keep_get, keep_set);
    // Cleared so that the comparison below can only succeed if keep_set was called.
    memset(restored_clip, 0, sizeof restored_clip);
    EXPECT_EQ(objc_change(f.tree, 1, 0, 0, 640, 480, OBS_SELECTED, 1), 1);
    // The order is object, a reserved word, the clip rectangle, the new state and the redraw flag.
    // That last 1 is what makes the pixel check below possible.
    const int16_t words[8] = {1, 0, 0, 0, 640, 480, OBS_SELECTED, 1};
    for (int i = 0; i < 8; i++)
        EXPECT_EQ(aes_int_in[i], words[i]) << i;
    EXPECT_EQ(f.tree[1].ob_state, OBS_SELECTED);
    EXPECT_EQ(memcmp(restored_clip, kept_clip, sizeof kept_clip), 0);
    // The selected button is drawn inverted on the screen: its inside is dark.
    int16_t h = lmw_screen_handle();
    // The button starts at (40, 50) on the screen and measures 50 by 20, so this is its middle,
    // clear of the border.
    EXPECT_EQ(lmw_vdi_pixel(h, 40 + 25, 50 + 10), 0x000000);
    // The keeper is global and would stay in force for later tests.
    aes_set_clip_keeper(nullptr, nullptr);
}

TEST_F(AesBindings, CenterOverwritesTheWholeRectangle) {
    Fixture f;
    // No expected value is -7, so an element left unwritten shows up.
    int16_t rect[4] = {-7, -7, -7, -7};
    aes_form_center(f.tree, rect);
    EXPECT_EQ(rect[0], (lmw_screen_width() - 200) / 2);
    EXPECT_EQ(rect[1], (lmw_screen_height() - 100) / 2);
    EXPECT_EQ(rect[2], 200);
    EXPECT_EQ(rect[3], 100);
    // Centring also moves the tree itself: the new position is stored in the root object.
    EXPECT_EQ(f.tree[0].ob_x, rect[0]);
}

TEST_F(AesBindings, WindowsDoubleClickAndTheLibrarysOwnCalls) {
    EXPECT_EQ(evnt_dclick(3, 1), 3);
    // With 0 as the second argument the speed is only asked for, so the 0 passed first is ignored
    // and the 3 set before comes back.
    EXPECT_EQ(evnt_dclick(0, 0), 3);
    int16_t h = wind_create(0x0FFF, 0, 0, 640, 480);
    EXPECT_GT(h, 0);
    EXPECT_EQ(wind_open(h, 10, 20, 300, 200), 1);
    int16_t r[4];
    wind_get(h, 5, &r[0], &r[1], &r[2], &r[3]);
    EXPECT_EQ(r[0], 10);
    EXPECT_EQ(r[3], 200);
    const int16_t four[4] = {5, 6, 7, 8};
    wind_set_array(h, 5, four);
    // The handle and the field number take the first two words, so the last of the four values
    // lands in word 5.
    EXPECT_EQ(aes_int_in[5], 8);
    wind_get(h, 5, &r[0], &r[1], &r[2], &r[3]);
    EXPECT_EQ(r[2], 7);
    // Results the caller does not want may be null. Field 10 answers with the top window, here the
    // one just opened.
    wind_get(h, 10, &r[0], nullptr, nullptr, nullptr);
    EXPECT_EQ(r[0], h);
    EXPECT_EQ(wind_close(h), 1);
    EXPECT_EQ(wind_delete(h), 1);
    EXPECT_EQ(wind_update(1), 1);

    int16_t o1 = 0, o2 = 0;
    // One 32-bit argument carries two words, the low one first: 120 goes to aes_int_in[0] and 200
    // to aes_int_in[1].
    aes_call134(static_cast<int32_t>((200 << 16) | 120), &o1, &o2);
    EXPECT_EQ(aes_int_in[0], 120);
    EXPECT_EQ(aes_int_in[1], 200);
    aes_call130(0x00020001, 0x00040003, 5, 6);
    const int16_t words[6] = {1, 2, 3, 4, 5, 6};
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(aes_int_in[i], words[i]);
    int16_t desk[4] = {-1, -1, -1, -1};
    aes_call133(desk);
    EXPECT_EQ(desk[2], lmw_screen_width());
    appl_bvset(0x00010007, 3, 4);
    EXPECT_EQ(aes_int_in[0], 7);
    EXPECT_EQ(aes_int_in[1], 1);

    char command[128], tail[128];
    shel_read(command, tail);
    EXPECT_EQ(aes_addr_in[0], command);
    EXPECT_EQ(aes_addr_in[1], tail);
    // The command tail is a counted string: its first byte holds the length of the text that
    // follows.
    EXPECT_EQ(static_cast<size_t>(tail[0]), strlen(tail + 1));

    graf_mouse(2, nullptr);
    EXPECT_EQ(lmw_mouse_form_current(), 2);
    // 256 and 257 are not shapes: they hide and show the mouse.
    graf_mouse(256, nullptr);
    EXPECT_FALSE(lmw_mouse_shown());
    graf_mouse(257, nullptr);
    EXPECT_TRUE(lmw_mouse_shown());
    graf_mouse(0, nullptr);
}

TEST_F(AesBindings, EditTypesIntoTheTextFieldWithinItsLength) {
    // Static because the resolver below is a lambda without captures, which can reach these
    // variables only if they are static.
    static char text[6] = "ab";
    static char valid[] = "XXXXX";
    static TEDINFO ted;
    // The first and third values are references, not pointers: the resolver turns 1 into text and
    // 2 into valid. The object's ob_spec of 3 leads to ted in the same way.
    ted = TEDINFO{1, 0, 2, 3, 0, 0, 0x1180, 0, 1, 6, 0};
    lmw_aes_set_resolver([](uint32_t ref) -> void * {
        switch (ref) {
        case 1:
            return text;
        case 2:
            return valid;
        case 3:
            return &ted;
        default:
            return nullptr;
        }
    });
    OBJECT tree[1] = {{-1, -1, -1, G_FTEXT, OBF_EDITABLE | OBF_LASTOB, 0, 3, 0, 0, 100, 16}};
    int16_t idx = 0;
    objc_edit(tree, 0, 0, &idx, 1);
    EXPECT_EQ(idx, 2); // editing starts at the end
    // Only c, d and e fit after "ab"; f and g are dropped and leave the cursor at 5.
    for (char c : std::string("cdefg"))
        objc_edit(tree, 0, c, &idx, 2);
    EXPECT_STREQ(text, "abcde"); // te_txtlen 6 holds five characters
    EXPECT_EQ(idx, 5);
    objc_edit(tree, 0, 0x4B00, &idx, 2); // left
    // The cursor went from 5 to 4, so backspace removes the d before it and ends at 3.
    objc_edit(tree, 0, 0x0E08, &idx, 2); // backspace
    EXPECT_STREQ(text, "abce");
    EXPECT_EQ(idx, 3);
    objc_edit(tree, 0, 0x011B, &idx, 2); // escape empties the field
    EXPECT_STREQ(text, "");
    EXPECT_EQ(idx, 0);
    lmw_aes_set_resolver(nullptr);
}

} // namespace
