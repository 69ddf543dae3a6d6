// The resource compiler: a description compiled and read back by the
// loader, field by field, and each rule by which it refuses a description.
#include "dlg_fixture.h"

#include <cstring>

#include "lmwin_trees.h"
#include "lmwinlib/vdi_ws.h"
#include "shell/lmalert.h"

namespace {

// Sizes are in cells, with an optional pixel offset after a plus or minus sign. The doubled
// backslash leaves the \x17 escape for the resource compiler to decode. The second tree is there
// because the menu part has two trees and the compiler refuses more menu trees than dialog trees.
const char *const kDialog =
    "file MSG\n"
    "tree 0 FIRST\n"
    "0 - box 0 0 20 10 spec=0x00021100\n"
    "  1 CAPTION string 1 0 10 1 text=\"Title\"\n"
    "  2 GROUP box 1 2 18 3 spec=0x00FF1100\n"
    "    3 ONE button 1 0 5 1 flags=selectable|radio text=\"One\"\n"
    "    4 TWO button 7 0 5 1 flags=selectable|radio state=selected text=\"Two\"\n"
    "  5 NAME ftext 1 6 15 1 flags=editable tmplt=\"Name:  ________\" valid=\"XXXXXXXX\" "
    "text=\"abc\"\n"
    "  6 KIND string 1 7 10 1 text=\" \\x17 -|a|b\"\n"
    "  7 HELP button 18 0 1 1 text=\"?\"\n"
    "  8 OK button 3+2 8 6-3 0+128 flags=selectable|default|exit text=\"OK\"\n"
    "  9 ICON image 0 0 2 1 bits=F00F0FF0 wbytes=2 lines=2\n"
    "  10 - string 0 9 full 1 state=disabled text=\"-\"\n"
    "  11 WIDE string 0 9 2 1 text=\"Size:\"\n"
    "tree 1 SECOND\n"
    "0 - box 0 0 4 4\n";

std::string with_menus(const std::string &msg) {
    return std::string(kMenus) + msg;
}

// The menu trees, one dialog tree and a plain second one.
std::string one_tree(const std::string &tree0) {
    // The argument goes in right after the root of tree 0, so its objects are numbered from 1 and
    // indented by two blanks, unless a test breaks just that rule.
    return std::string(kMenus) + "file MSG\ntree 0 A\n0 - box 0 0 1 1\n" + tree0 +
           "tree 1 LAST\n0 - box 0 0 1 1\n";
}

} // namespace

TEST_F(DlgTest, CompiledTreeReadsBackFieldByField) {
    compile(with_menus(kDialog));
    ASSERT_EQ(dlg_resources_open("D:\\T.MSG"), 1);
    OBJECT *t = nullptr;
    ASSERT_EQ(dlg_tree_load(0, 0, &t), 1);
    dlg_tree = t;
    ASSERT_EQ(dlg_tree_count(), 12);
    EXPECT_EQ(dlg_tree_number(), 0);
    // A last child's next link leads back to its parent: object 4 points to 2 and object 11 to 0.
    // The root has no next object, and -1 also stands for no children.
    struct Link {
        int16_t next, head, tail;
    } links[] = {{-1, 1, 11}, {2, -1, -1}, {5, 3, 4},   {4, -1, -1},  {2, -1, -1},  {6, -1, -1},
                 {7, -1, -1}, {8, -1, -1}, {9, -1, -1}, {10, -1, -1}, {11, -1, -1}, {0, -1, -1}};
    for (int i = 0; i < 12; i++) {
        EXPECT_EQ(t[i].ob_next, links[i].next) << i;
        EXPECT_EQ(t[i].ob_head, links[i].head) << i;
        EXPECT_EQ(t[i].ob_tail, links[i].tail) << i;
    }
    // Compared as a whole word: the description gives object 11 no flags, so nothing but the
    // last-object flag may be set.
    EXPECT_EQ(t[11].ob_flags, OBF_LASTOB) << "the last object carries the last-object flag";
    EXPECT_EQ(t[0].ob_spec, 0x00021100u) << "box kinds keep their colour word";
    // Cells of 8 x 16 pixels, with pixel offsets.
    EXPECT_EQ(t[8].ob_x, 26);
    // The width 6-3 is 6 * 8 - 3 = 45 pixels and the height 0+128 is 0 * 16 + 128 = 128. An offset
    // of +128 is taken, while the refusal test below shows that -128 is not.
    EXPECT_EQ(t[8].ob_width, 45);
    EXPECT_EQ(t[8].ob_height, 128);
    EXPECT_EQ(t[8].ob_flags, OBF_SELECTABLE | OBF_DEFAULT | OBF_EXIT);
    EXPECT_EQ(t[4].ob_state, OBS_SELECTED);
    EXPECT_STREQ(dlg_obj_text(1), "Title");
    EXPECT_STREQ(dlg_obj_text(4), "Two");
    // A text field: its TEDINFO with texts in the cache and lengths set.
    TEDINFO *ted = dlg_obj_tedinfo(5);
    ASSERT_NE(ted, nullptr);
    EXPECT_STREQ(static_cast<char *>(dlg_far(ted->te_ptext)), "abc");
    EXPECT_STREQ(static_cast<char *>(dlg_far(ted->te_ptmplt)), "Name:  ________");
    EXPECT_STREQ(static_cast<char *>(dlg_far(ted->te_pvalid)), "XXXXXXXX");
    // Lengths include the terminating zero. The template has 8 placeholders, which gives 9
    // although the text is only "abc"; the whole template is 15 characters long, which gives 16.
    EXPECT_EQ(ted->te_txtlen, 9) << "room for every placeholder";
    EXPECT_EQ(ted->te_tmplen, 16);
    // The kind bits are added to the plain object type, so code that switches on ob_type has to
    // mask them off first.
    EXPECT_EQ(t[5].ob_type, G_FTEXT | DLG_KIND_LABELLED);
    // Extended kinds: a popup (and its label) and the help button.
    EXPECT_EQ(t[6].ob_type, G_STRING | DLG_KIND_POPUP);
    // Masked, because other flags may be set beside these two bits; the name field, for one, is
    // also editable.
    EXPECT_EQ(t[6].ob_flags & 0x41, 0x41);
    EXPECT_EQ(t[5].ob_flags & 0x41, 0x41) << "the object before a popup is its label";
    EXPECT_EQ(t[7].ob_type, G_BUTTON | DLG_KIND_HELP);
    // The description gives the help button no flags at all; all three come from its being
    // recognised as the help kind.
    EXPECT_EQ(t[7].ob_flags, OBF_SELECTABLE | OBF_EXIT | OBF_TOUCHEXIT);
    EXPECT_EQ(t[11].ob_type, G_STRING | DLG_KIND_LABELLED);
    EXPECT_EQ(t[3].ob_type, G_BUTTON) << "no kind bits on plain buttons";
    // The image block and its data.
    const uint8_t *bb = static_cast<const uint8_t *>(dlg_far(t[9].ob_spec));
    ASSERT_NE(bb, nullptr);
    // The block begins with the four-byte far pointer to the bits, followed by the width in bytes
    // and the number of lines. Two bytes by two lines make the four bytes compared below.
    EXPECT_EQ(rd16(bb + 4), 2);
    EXPECT_EQ(rd16(bb + 6), 2);
    const uint8_t *bits = static_cast<const uint8_t *>(dlg_far(rd32(bb)));
    ASSERT_NE(bits, nullptr);
    EXPECT_EQ(memcmp(bits, "\xF0\x0F\x0F\xF0", 4), 0);
    // A disabled '-' string is a separator as wide as the screen allows.
    EXPECT_EQ(strncmp(dlg_obj_text(10), "-----", 5), 0);
    EXPECT_EQ(t[10].ob_width, lmw_screen_width()) << "a width of 80 cells is the screen's";
    EXPECT_EQ(alert_rec_count(), 0);
}

TEST_F(DlgTest, CompilerRefusesWhatTheLoaderCannotTake) {
    // Two menu trees, to which the case using them adds a third, so that three menu trees stand
    // against two dialog trees.
    std::string big_men = "file MEN\ntree 0 M0\n0 - ibox 0 0 10 10\n  pad 30\ntree 1 M1\n0 - box 0 0 1 1\n";
    // One character over the limit of 81; the last check of this test covers the limit itself.
    std::string long_text(82, 'x');
    struct {
        const char *what;
        std::string source;
        const char *message;
    } cases[] = {
        {"file of 64 KB", one_tree("  pad 2800\n"), "below 64 KB"},
        {"tree larger than a slot", one_tree("  pad 400\n"), "dialog slot"},
        {"more menu trees than dialog trees",
         big_men + "tree 2 M2\n0 - box 0 0 1 1\nfile MSG\ntree 0 A\n0 - box 0 "
                   "0 1 1\ntree 1 B\n0 - box 0 0 1 1\n",
         "more trees"},
        {"last text over 81 characters", one_tree("  1 - string 0 0 1 1 text=\"" + long_text + "\"\n"),
         "longer than 81"},
        {"menu trees missing", "file MEN\ntree 0 M0\n0 - box 0 0 1 1\nfile MSG\ntree 0 A\n0 - box 0 0 1 1\n",
         "two trees"},
        {"objects out of order", one_tree("  2 - box 0 0 1 1\n"), "out of order"},
        {"bad offset", one_tree("  1 - box 0-128 0 1 1\n"), "pixel offset"},
        {"child without parent", one_tree("    1 - box 0 0 1 1\n"), "indentation"},
    };
    // A refusal must answer 1, name the reason and leave both outputs empty, so that no partial
    // file can be written from it. The message is searched for a fragment only, so the words
    // around it may change. The description with 2800 pads is too large for a slot as well, yet it
    // must be reported by its file size.
    for (const auto &c : cases) {
        GEMRC_OUTPUT out;
        EXPECT_EQ(gemrc_compile(c.source, "t.trees", &out), 1) << c.what;
        EXPECT_NE(out.error.find(c.message), std::string::npos) << c.what << ": " << out.error;
        EXPECT_TRUE(out.msg.empty() && out.men.empty()) << c.what;
    }
    // An 81-character last text is still taken.
    GEMRC_OUTPUT ok;
    EXPECT_EQ(gemrc_compile(one_tree("  1 - string 0 0 1 1 text=\"" + std::string(81, 'x') + "\"\n"),
                            "t.trees", &ok),
              0)
        << ok.error;
}

TEST_F(DlgTest, HeaderNamesTreesAndObjects) {
    GEMRC_OUTPUT out = compile(with_menus(kDialog));
    // A tree's name is put after TREE_, and an object's name after that of its tree. Numbers are
    // those of the description and start again in each file part, so menu tree 1 and dialog tree 1
    // share a number.
    EXPECT_NE(out.header.find("TREE_FIRST = 0,"), std::string::npos);
    EXPECT_NE(out.header.find("FIRST_OK = 8,"), std::string::npos);
    EXPECT_NE(out.header.find("TREE_M_SIDE = 1,"), std::string::npos);
    // The program's own header, made by the build from its trees.
    static_assert(TREE_MARGINS == 7 && MARGINS_UNITS == 39, "measurement tree 7");
    // Checked while compiling, so a renumbered tree or object stops the build of the tests instead
    // of failing a run.
    static_assert(TREE_SIDEBAR == 1 && MENUBAR_EQUATIONS == 151, "menu trees");
}
