// Go to Page: the page each choice reaches, through the chapter and
// through the pages of a text file, and the form run headless.
#include <string>
#include <vector>

#include "edit/propgoto.h"
#include "form_fixture.h"
#include "model/chpfile.h"

namespace {

class GotoPage : public TreeForm {
  protected:
    void SetUp() override {
        TreeForm::SetUp();
        // Six pages; the text file shows on pages 1, 3 and 4 (from 0).
        file = chp_file_append(CHPK_TEXT, 0);
        ASSERT_NE(file, 0);
        NEARPTR last = page;
        pages.push_back(page);
        for (int i = 1; i < 6; i++) {
            last = ed_insert_page_rec(last, page);
            ASSERT_NE(last, 0);
            pages.push_back(last);
        }
        for (int i : {1, 3, 4}) {
            NEARPTR f = frame_new_on_page(pages[(size_t)i]);
            ASSERT_NE(f, 0);
            frame_host(f)->kind = FK_TEXT;
            frame_host(f)->file_entry = file;
            shown.push_back(f);
        }
    }
    NEARPTR file = 0;
    std::vector<NEARPTR> pages, shown;
};

TEST_F(GotoPage, EachChoiceReachesItsPage) {
    struct Case {
        bool by_file;
        int16_t current, choice, number, want;
    } cases[] = {
        // Through the chapter: never before the first page; last is 9999.
        {false, 3, GOTO_FIRST, 1, 0},
        {false, 3, GOTO_PREVIOUS, 1, 2},
        {false, 0, GOTO_PREVIOUS, 1, 0},
        {false, 3, GOTO_NUMBER, 0, 0},
        {false, 3, GOTO_NUMBER, 5, 4},
        {false, 3, GOTO_NEXT, 1, 4},
        {false, 3, GOTO_LAST, 1, GOTO_LAST_PAGE},
        // Through the file's pages 1, 3 and 4.
        {true, 3, GOTO_FIRST, 1, 1},
        {true, 3, GOTO_PREVIOUS, 1, 1},
        {true, 1, GOTO_PREVIOUS, 1, 1},
        {true, 0, GOTO_NUMBER, 2, 3},
        {true, 0, GOTO_NUMBER, 7, 4}, // fewer pages: the last of them
        {true, 4, GOTO_NUMBER, 6, 5}, // ... but page 6 when that one is shown
        {true, 1, GOTO_NEXT, 1, 3},
        {true, 4, GOTO_NEXT, 1, 4}, // the last stays
        {true, 0, GOTO_LAST, 1, 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.by_file) + " " + std::to_string(c.current) + " " +
                     std::to_string(c.choice) + " " + std::to_string(c.number));
        EXPECT_EQ(prop_goto_target(c.choice, c.number, c.current, c.by_file ? file : 0), c.want);
    }
}

TEST_F(GotoPage, TheFormCountsByTheCurrentFramesFile) {
    cur_page_no = 3;
    cur_page = pages[3];
    int16_t target = -1;
    // On a frame of the file the form opens on the file's pages and the
    // page number 4; Next goes to page 4 of the file's pages (index 4).
    std::string s = "shot " + dir_ + "/goto_file.png\nkey G alt\nkey DOWN\nkey RETURN\n";
    win_input_script_text(s.c_str());
    ASSERT_EQ(prop_goto_page(shown[1], &target), 1);
    expect_golden("goto_file");
    EXPECT_EQ(target, 4);
    // Without a file the chapter's pages count: number 2 is index 1.
    win_input_script_text(
        "key N alt\nkey END\nkey BACK\nkey BACK\nkey BACK\nkey BACK\nchar \"2\"\nkey RETURN\n");
    ASSERT_EQ(prop_goto_page(0, &target), 1);
    EXPECT_EQ(target, 1);
    // Cancel goes nowhere.
    target = -1;
    win_input_script_text("key ESCAPE\n");
    EXPECT_EQ(prop_goto_page(shown[1], &target), 0);
    EXPECT_EQ(target, -1);
}

} // namespace
