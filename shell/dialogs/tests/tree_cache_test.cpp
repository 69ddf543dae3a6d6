// The tree cache: reads from the file only when a tree is not in one of the
// two dialog slots, the least recently used slot giving way; trees that do
// not fit or are damaged are refused with an internal error.
#include "dlg_fixture.h"

#include <cstring>

#include "shell/lmalert.h"
#include "shell/lmfar.h"

namespace {

std::string trees(int n, int pad = 0) {
    std::string s = std::string(kMenus) + "file MSG\n";
    for (int i = 0; i < n; i++) {
        s += "tree " + std::to_string(i) + " T" + std::to_string(i) + "\n0 - box 0 0 4 4\n";
        s += "  1 - string 0 0 4 1 text=\"tree " + std::to_string(i) + "\"\n";
        if (pad)
            s += "  pad " + std::to_string(pad) + "\n";
    }
    return s;
}

} // namespace

TEST_F(DlgTest, LeastRecentlyUsedSlotGivesWay) {
    compile(trees(4));
    ASSERT_EQ(dlg_resources_open("D:\\T.MSG"), 1);
    // Tree, then whether it is read from the file (1) or the cache (0).
    const int steps[][2] = {
        {0, 1}, {0, 0},         // the same tree twice: read once
        {1, 1}, {2, 1},         // A, B, C: C takes A's slot
        {1, 0}, {0, 1},         // B is still there; A is read again, in C's slot
        {2, 1}, {0, 0}, {3, 1}, // ... and so on: the older of the two goes
        {0, 0}, {2, 1},
    };
    for (const auto &s : steps) {
        OBJECT *t = nullptr;
        EXPECT_EQ(dlg_tree_load(0, static_cast<int16_t>(s[0]), &t), s[1]) << "tree " << s[0];
        ASSERT_NE(t, nullptr);
        dlg_tree = t;
        EXPECT_EQ(dlg_tree_number(), s[0]);
        EXPECT_EQ(std::string(dlg_obj_text(1)), "tree " + std::to_string(s[0]));
    }
    // The menu trees stay where they are.
    EXPECT_EQ(g_dlg_rsc.slot[0].tree, 0);
    EXPECT_EQ(g_dlg_rsc.slot[1].tree, 1);
    EXPECT_GE(g_dlg_rsc.slot[0].stamp, DLG_MENU_STAMP);
    EXPECT_EQ(alert_rec_count(), 0);
}

TEST_F(DlgTest, UseCounterStartsAgainAndOldStampsComeDown) {
    compile(trees(3));
    ASSERT_EQ(dlg_resources_open("D:\\T.MSG"), 1);
    OBJECT *t;
    g_dlg_rsc.counter = 30999;
    EXPECT_EQ(dlg_tree_load(0, 0, &t), 1);
    EXPECT_EQ(g_dlg_rsc.slot[2].stamp, 30999);
    EXPECT_EQ(dlg_tree_load(0, 1, &t), 1);
    EXPECT_EQ(g_dlg_rsc.slot[2].stamp, 30999 - 29996) << "lowered while the slots are looked through";
    EXPECT_EQ(g_dlg_rsc.slot[3].stamp, 31000);
    EXPECT_EQ(g_dlg_rsc.counter, 4) << "the counter starts again after passing 31000";
    EXPECT_EQ(dlg_tree_load(0, 2, &t), 1);
    EXPECT_EQ(g_dlg_rsc.slot[2].tree, 2) << "the smaller stamp gives way";
    EXPECT_EQ(g_dlg_rsc.slot[2].stamp, 4);
    EXPECT_EQ(g_dlg_rsc.slot[3].stamp, 31000 - 29996);
    EXPECT_GE(g_dlg_rsc.slot[0].stamp, DLG_MENU_STAMP) << "menu stamps are never lowered";
}

TEST_F(DlgTest, CoordinateWords) {
    struct {
        uint16_t word;
        int is_width;
        int16_t pixels;
    } cases[] = {
        {0x0203, 0, 3 * 16 + 2}, // 3 cells plus 2 pixels
        {0x8100, 0, -127},       // 0 cells minus 127 pixels
        {0x8000, 0, 128},        // plus 128 pixels
        {0xFF01, 1, 8 - 1},      // one cell less one pixel
        {0x0050, 1, 640},        // 80 cells: the screen's width
        {0x0050, 0, 80 * 16},    // only for widths
        {0x0150, 1, 80 * 8 + 1}, // 80 cells with an offset are cells
    };
    for (const auto &c : cases)
        EXPECT_EQ(dlg_cell_to_pixels(c.word, c.is_width ? 8 : 16, 640, c.is_width), c.pixels)
            << std::hex << c.word;
}

TEST_F(DlgTest, TreesThatDoNotFitOrAreDamagedAreRefused) {
    // A large dialog tree next to small menu trees ...
    GEMRC_OUTPUT small_menus = compile(trees(2, 200));
    std::vector<uint8_t> big_tree_msg = small_menus.msg;
    // ... and menu trees that leave small slots.
    std::string big = "file MEN\ntree 0 M0\n0 - ibox 0 0 10 10\n  pad 330\ntree 1 M1\n0 - box 0 0 1 1\n";
    GEMRC_OUTPUT big_menus;
    ASSERT_EQ(gemrc_compile(big + trees(2).substr(strlen(kMenus)), "t", &big_menus), 0) << big_menus.error;
    write("T.MSG", big_tree_msg);
    write("T.MEN", big_menus.men);
    ASSERT_EQ(dlg_resources_open("D:\\T.MSG"), 1);
    OBJECT *t = reinterpret_cast<OBJECT *>(1);
    EXPECT_EQ(dlg_tree_load(0, 0, &t), -1);
    EXPECT_EQ(t, nullptr);
    EXPECT_EQ(internal_errors(DLG_ERR_BAD_TREE), 1);
    EXPECT_EQ(g_dlg_rsc.slot[2].tree, -1) << "the slot is left empty";
    dlg_resources_close();

    // A menu index larger than the block sized for the dialog trees.
    GEMRC_OUTPUT three;
    ASSERT_EQ(
        gemrc_compile(std::string(kMenus) + "tree 2 M2\n0 - box 0 0 1 1\n" + trees(3).substr(strlen(kMenus)),
                      "t", &three),
        0);
    write("T.MEN", three.men);
    write("T.MSG", compile(trees(2)).msg);
    write("T.MEN", three.men);
    alert_rec_clear();
    EXPECT_EQ(dlg_resources_open("D:\\T.MSG"), 0);
    EXPECT_EQ(internal_errors(DLG_ERR_BAD_TREE), 1);
    dlg_resources_close();

    // The last text of a tree without its terminator within the bytes read.
    std::string src =
        std::string(kMenus) + "file MSG\ntree 0 A\n0 - box 0 0 1 1\n  1 - string 0 0 1 1 text=\"short\"\n" +
        "tree 1 B\n0 - box 0 0 1 1\n  1 - string 0 0 1 1 text=\"" + std::string(80, 'y') + "\"\n";
    GEMRC_OUTPUT out = compile(src);
    std::vector<uint8_t> msg = out.msg;
    auto at = std::search(msg.begin(), msg.end(), std::begin("short"), std::begin("short") + 5);
    ASSERT_NE(at, msg.end());
    at[5] = 'x'; // "short" now runs on into the next tree's text
    write("T.MSG", msg);
    alert_rec_clear();
    ASSERT_EQ(dlg_resources_open("D:\\T.MSG"), 1);
    EXPECT_EQ(dlg_tree_load(0, 0, &t), -1);
    EXPECT_EQ(internal_errors(DLG_ERR_BAD_TREE), 1);
    EXPECT_EQ(dlg_tree_load(0, 1, &t), 1) << "other trees still load";
}

TEST_F(DlgTest, MissingFilesGiveNoResources) {
    EXPECT_EQ(dlg_resources_open("D:\\NONE.MSG"), 0);
    GEMRC_OUTPUT out = compile(trees(2));
    (void)out;
    remove(path("T.MEN").c_str());
    EXPECT_EQ(dlg_resources_open("D:\\T.MSG"), 0);
}

// Trees whose links do not form a tree are refused at load, like links out
// of range, before anything walks them; the sound tree beside them loads.
TEST_F(DlgTest, TreesWhoseLinksLoopAreRefused) {
    std::string src = std::string(kMenus) + "file MSG\ntree 0 RING\n0 - box 0 0 30 12\n";
    for (int i = 1; i <= 8; i++)
        src += "  " + std::to_string(i) + " - string 1 " + std::to_string(i) + " 8 1 text=\"s" +
               std::to_string(i) + "\"\n";
    src += "  9 - box 10 1 8 4\n    10 - string 0 0 4 1 text=\"in\"\n";
    src += "tree 1 SOUND\n0 - box 0 0 4 4\n";
    const std::vector<uint8_t> sound = compile(src).msg;
    // The header's word at 18 is where the index of trees starts.
    const uint16_t index = rd16(sound.data() + 18);
    ASSERT_LT(index + 4u, sound.size());
    const uint32_t first = rd32(sound.data() + index) & 0xFFFF;
    struct Link {
        int16_t object;
        int field; // 0 ob_next, 1 ob_head, 2 ob_tail
        int16_t value;
    };
    struct Case {
        const char *what;
        std::vector<Link> links;
    } const cases[] = {
        {"a ring of siblings", {{9, 0, 1}}},
        {"a head pointing back to the root", {{10, 1, 0}, {10, 2, 0}}},
        {"a child reached from two parents", {{8, 1, 10}, {8, 2, 10}}},
        {"an object no chain reaches", {{3, 0, 5}}},
        {"a chain ending at another parent", {{10, 0, 0}}},
        {"a tail that is not the last child", {{0, 2, 8}}},
        {"a head without a tail", {{1, 1, 10}}},
        {"a root with a next object", {{0, 0, 1}}},
    };
    for (const Case &c : cases) {
        std::vector<uint8_t> msg = sound;
        for (const Link &l : c.links)
            wr16(msg.data() + first + 24 * l.object + 2 * l.field, static_cast<uint16_t>(l.value));
        write("T.MSG", msg);
        alert_rec_clear();
        ASSERT_EQ(dlg_resources_open("D:\\T.MSG"), 1) << c.what;
        OBJECT *t = reinterpret_cast<OBJECT *>(1);
        EXPECT_EQ(dlg_tree_load(0, 0, &t), -1) << c.what;
        EXPECT_EQ(t, nullptr) << c.what;
        EXPECT_EQ(internal_errors(DLG_ERR_BAD_TREE), 1) << c.what;
        dlg_resources_close();
    }
    write("T.MSG", sound);
    ASSERT_EQ(dlg_resources_open("D:\\T.MSG"), 1);
    OBJECT *t = nullptr;
    EXPECT_EQ(dlg_tree_load(0, 0, &t), 1) << "the sound tree loads";
}

// The side-bar icons turn from the standard raster form to the device's at
// load, word by word: an icon whose rows are not whole words stays as it
// is, so that the turn never reaches past its bytes.
TEST_F(DlgTest, SideBarIconsOfWholeWordsAreTurned) {
    struct Case {
        const char *icon;
        uint8_t first[2]; // its first two bytes after loading
    } const cases[] = {
        {"image 0 0 2 1 bits=1234ABCD wbytes=2 lines=2", {0x34, 0x12}},
        {"image 0 0 2 1 bits=123456ABCDEF wbytes=3 lines=2", {0x12, 0x34}},
    };
    for (const Case &c : cases) {
        std::string src = std::string("file MEN\ntree 0 M_BAR\n0 - ibox 0 0 full 1\n") +
                          "  1 - title 0 0 6 1 text=\" File \"\ntree 1 M_SIDE\n0 - box 0 0 10 10\n" +
                          "  1 - box 0 0 1 1\n  2 - box 0 0 1 1\n  3 - " + c.icon + "\n" +
                          "file MSG\ntree 0 A\n0 - box 0 0 4 4\ntree 1 B\n0 - box 0 0 4 4\n";
        compile(src);
        ASSERT_EQ(dlg_resources_open("D:\\T.MSG"), 1) << c.icon;
        OBJECT *side = reinterpret_cast<OBJECT *>(g_dlg_rsc.cache + g_dlg_rsc.slot[1].obj_lo);
        const uint8_t *bb = static_cast<const uint8_t *>(dlg_far(side[3].ob_spec));
        ASSERT_NE(bb, nullptr);
        const uint8_t *bits = static_cast<const uint8_t *>(dlg_far(rd32(bb)));
        ASSERT_NE(bits, nullptr);
        EXPECT_EQ(bits[0], c.first[0]) << c.icon;
        EXPECT_EQ(bits[1], c.first[1]) << c.icon;
        dlg_resources_close();
    }
}
