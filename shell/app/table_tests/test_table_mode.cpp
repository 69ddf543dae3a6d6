// Table mode in the running program: lmwin opens the bundled chapter of
// tables headless, F9 takes the table tool, and scripted presses, drags and
// Table menu commands change the table; after Save the chapter's text file
// holds the changed table.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "lmwin_run.h"
#include "png_near.h"

namespace fs = std::filesystem;

namespace {

class TableMode : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(home.setup(), 0);
        fs::copy(std::string(MIRVO_DIST_DIR) + "/TABLES", home.prog("TABLES"), fs::copy_options::recursive);
        fs::copy_file(std::string(MIRVO_DIST_DIR) + "/TAGTEXT.WLD", home.prog("TAGTEXT.WLD"));
        shots = home.dir() + "/shots";
        fs::create_directories(shots);
    }
    std::string shot(const std::string &name) const { return "shot " + path(name) + "\n"; }
    std::string path(const std::string &name) const { return shots + "/" + name + ".png"; }
    void keep(const std::string &name) const {
        if (const char *k = getenv("MIRVO_KEEP_SHOTS"))
            fs::copy_file(path(name), std::string(k) + "/table_" + name + ".png",
                          fs::copy_options::overwrite_existing);
    }
    LmwinRun run(const std::string &body) const {
        return home.run({home.prog("TABLES/TABLES.CHP")},
                        "window class=LMWinMain\ncommand 64\nclock 200\nkey F9\nclock 200\n" + body +
                            "menu \"File\" \"Exit\"\n");
    }
    std::string text_file() const {
        std::ifstream in(home.prog("TABLES/TABLES.TXT"), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    LmwinHome home;
    std::string shots;
};

// In Normal view the table's grid lines cross, in client coordinates, at
// x 125, 341, 556 and 772 (the column lines) and y 223, 249, 275, 301, 327
// and 353 (the row lines, the first above the heading row).

TEST_F(TableMode, ADragSelectsCellsAndJoinCellsJoinsThem) {
    // From the crossing of row line 1 and column line 1 to that of row line
    // 2 and column line 3: the second and third cells of the row "Frames".
    LmwinRun r = run("down 341 249\nmove 500 260\nmove 772 275\nup 772 275\nclock 200\n" + shot("selected") +
                     "command 63\ncommand 64\nclock 200\n" + shot("repainted") + "command 163\nclock 200\n" +
                     "menu \"File\" \"Save\"\n");
    ASSERT_EQ(r.exit_code, 3) << r.log << r.errors;
    keep("selected");
    std::string golden = std::string(MIRVO_TEST_SOURCE_DIR) + "/golden/table_selected.png";
    if (const char *u = getenv("MIRVO_UPDATE_GOLDEN"); u && *u)
        fs::copy_file(path("selected"), golden, fs::copy_options::overwrite_existing);
    std::string why;
    EXPECT_EQ(png_near::differing(path("selected"), golden, &why), 0) << why << " (the two cells inverted)";
    EXPECT_EQ(png_near::differing(path("selected"), path("repainted"), &why), 0)
        << why << " (the selection comes back when the view is drawn again)";
    std::string text = text_file();
    EXPECT_NE(text.find("\r\n\r\nFrames, 12, +\r\n\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\r\n\r\nPart, Count, Note\r\n\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\r\n\r\nTags, 8<$!B18>, Give fonts,, spacing and rules\r\n\r\n"), std::string::npos)
        << text;
}

TEST_F(TableMode, APressOnTheTextBesideTheTableLeavesNoCellsSelected) {
    LmwinRun r = run(shot("before") + "down 341 249\nmove 772 275\nup 772 275\nclock 200\n" + shot("cells") +
                     "click 300 195\nclock 200\n" + shot("beside") + "command 163\nclock 200\n");
    ASSERT_EQ(r.exit_code, 3) << r.log << r.errors;
    std::string why;
    EXPECT_GT(png_near::differing(path("before"), path("cells"), &why), 500) << why;
    EXPECT_EQ(png_near::differing(path("before"), path("beside"), &why), 0) << why;
    EXPECT_NE(r.log.find("alert 1137:"), std::string::npos) << "Join Cells without cells: " << r.log;
}

TEST_F(TableMode, AShiftClickExtendsTheSelectionAndInsertRowAddsAnEmptyRowAboveIt) {
    // A click in the heading row's lower half selects the cell below the
    // row line nearest to it ("Frames"); a Shift-click further right takes
    // the selection to the third column line.
    const std::string select =
        "click 140 240\nclock 200\nkeydown SHIFT\nclick 560 265\nkeyup SHIFT\nclock 200\n";
    LmwinRun declined = run(select + "answer 2\ncommand 161\nclock 200\nmenu \"File\" \"Save\"\n");
    ASSERT_EQ(declined.exit_code, 3) << declined.log << declined.errors;
    EXPECT_EQ(text_file().find(", , \r\n"), std::string::npos) << "a declined insertion changes nothing";
    LmwinRun r =
        run(select + shot("extended") + "answer 1\ncommand 161\nclock 200\nmenu \"File\" \"Save\"\n");
    ASSERT_EQ(r.exit_code, 3) << r.log << r.errors;
    keep("extended");
    std::string text = text_file();
    EXPECT_NE(
        text.find("Part, Count, Note\r\n\r\n, , \r\n\r\n@Z_TBL_BROW = Body Text, Body Text, Body Text\r\n\r\n"
                  "Frames, 12, Hold text and pictures\r\n"),
        std::string::npos)
        << text;
}

TEST_F(TableMode, ACtrlDragSetsAColumnWidthNoNarrowerThanTheGutterAndAMinimum) {
    struct Case {
        int to_x;
        const char *widths;
    } cases[] = {
        {290, "COLWIDTHS(1.6467,E1,E1)"}, {130, "COLWIDTHS(0.3500,E1,E1)"}, // 0.1 in of gutter and 300 units
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.to_x);
        std::string to = std::to_string(c.to_x) + " 232\n";
        LmwinRun r = run("keydown CTRL\ndown 341 232\nmove 320 232\nmove " + to + "up " + to +
                         "keyup CTRL\nclock 200\nmenu \"File\" \"Save\"\n");
        ASSERT_EQ(r.exit_code, 3) << r.log << r.errors;
        std::string text = text_file();
        EXPECT_NE(text.find("@Z_TBL_DEF = COLUMNS(3), DIMENSION(IN), " + std::string(c.widths) +
                            ", HGUTTER(0.1000)"),
                  std::string::npos)
            << text.substr(0, 800);
        fs::copy_file(std::string(MIRVO_DIST_DIR) + "/TABLES/TABLES.TXT", home.prog("TABLES/TABLES.TXT"),
                      fs::copy_options::overwrite_existing);
    }
}

} // namespace
