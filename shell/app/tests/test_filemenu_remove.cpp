// Remove Text/File on the selected frame through form 20: the named file
// leaves the chapter's list (its frames become empty), or only the frame
// lets go of it; a name the chapter does not have is refused.
#include "dlg_fixture.h"

#include <cstring>

#include "dialogs/dlgrun.h"
#include "docfiles/chpcodec.h"
#include "docfiles/chpdoc.h"
#include "docfiles/dfhost.h"
#include "filemenu.h"
#include "model/chpfile.h"
#include "model/frame.h"
#include "model/mdlstate.h"
#include "model/model.h"
#include "model/page.h"
#include "shell/lmmem.h"
#include "shell/lmmsg.h"
#include "shell/lmutil.h"
#include "win/windows.h"

namespace {

// Runs chp_cmd_remove_text on a chapter model built in memory, two text files and two frames, with
// the form answered by scripted input. The fixture brings up memory, model, message file and
// window layer in that order and takes them down again. Each test queues its keys before calling
// the command, because the form is run inside that call, then judges the result from the return
// value, the file list, the frame record or the alert numbers gathered in g_shown.
std::vector<int> g_shown;
// Answers with the default the caller passed, so an alert never waits for input and the test can
// check its number afterwards.
int record_alert(int n, const char *, int def) {
    g_shown.push_back(n);
    return def;
}

class RemoveText : public DlgTest {
  protected:
    void SetUp() override {
        // Static, so the window layer is reset once per process and not again for each test.
        static bool reset = false;
        if (!reset)
            win_headless_reset();
        reset = true;
        DlgTest::SetUp();
        mem_set_strict(1);
        ASSERT_EQ(mem_ems_init(-1, 0), 0);
        ASSERT_EQ(mem_pages_init(), 0);
        ASSERT_GE(mem_far_add_segments(4), 1);
        ASSERT_EQ(mru_init(), 1);
        model_init();
        ASSERT_EQ(dlg_resources_open("P:\\LMWIN.MSG"), 1);
        g_dlg_win = DLGWINAPI{};
        dlg_win_use_platform();
        df_host_defaults();
        // Set after df_host_defaults, so that the recorder is the alert routine left in place.
        df_host.alert_msg = record_alert;
        g_shown.clear();
        chp_model_clear();
        // A page whose base frame shows one text; a box shows another.
        story = add_file(CHPK_TEXT, "d:\\story.txt");
        side = add_file(CHPK_TEXT, "d:\\side.txt");
        base = frame(FK_TEXT, 0, 0, 10200, 13200, story);
        box = frame(FK_TEXT, 1200, 1200, 2400, 2400, side);
        NEARPTR p = ed_insert_page_rec(0, 0);
        page_host(p)->page_frame = base;
        page_add_frame(p, box);
        cur_page = p;
        select(box);
    }
    void TearDown() override {
        // A test that ends early can leave a form open; levels count from 0, so below 0 means none
        // is left.
        while (g_dlg_run.level >= 0)
            dlg_level_close();
        win_headless_pump();
        g_dlg_win = DLGWINAPI{};
        g_model.sel_frames = 0;
        chp_model_clear();
        df_host_defaults();
        // These globals hold handles into the memory that mem_shutdown gives up, so they are
        // zeroed before it for the next test.
        page_list = 0;
        cur_page = 0;
        g_model = MODELSTATE{};
        model_shutdown();
        mem_shutdown();
        mem_set_strict(0);
        DlgTest::TearDown();
    }
    NEARPTR add_file(uint8_t kind, const char *path) {
        NEARPTR e = chp_file_append(kind, 0);
        strcpy(chp_file_desc(e)->path, path);
        return e;
    }
    NEARPTR frame(uint8_t kind, int16_t x, int16_t y, int16_t w, int16_t h, NEARPTR file) {
        NEARPTR f = pool_take_box();
        FRAMEREC *r = frame_host(f);
        r->x = x;
        r->y = r->saved_y = y;
        r->w = w;
        r->h = h;
        frame_init_empty(f);
        // The record pointer is fetched afresh after frame_init_empty. Kind and file are set only
        // now, so that the emptying cannot undo them.
        r = frame_host(f);
        r->kind = kind;
        r->file_entry = file;
        return f;
    }
    void select(NEARPTR f) {
        NEARPTR s = near_block_get(sizeof(SELENTRY));
        *reinterpret_cast<SELENTRY *>(near_host(s, sizeof(SELENTRY))) = SELENTRY{0, 0, f, f, 0, -1};
        g_model.sel_frames = s;
        g_model.edit_mode = EDIT_FRAME;
    }
    std::vector<std::string> paths() {
        std::vector<std::string> out;
        // Follows the list's own links until a zero handle, so the tests compare the order of the
        // files as well as their names.
        for (NEARPTR q = chp_file_list; q; q = chp_file_host(q)->next)
            out.push_back(chp_file_desc(q)->path);
        return out;
    }
    NEARPTR story = 0, side = 0, base = 0, box = 0;
};

} // namespace

TEST_F(RemoveText, TheFramesFileLeavesTheChapter) {
    df_chapter_changed = 0;
    // RETURN alone accepts the form as it opens: the selected box's file and the first choice. So
    // side.txt goes and story.txt stays.
    win_input_script_text("key RETURN\n");
    EXPECT_EQ(chp_cmd_remove_text(box), 1);
    EXPECT_EQ(paths(), std::vector<std::string>{"d:\\story.txt"});
    EXPECT_EQ(frame_host(box)->kind & FK_KIND_MASK, FK_EMPTY);
    EXPECT_EQ(df_chapter_changed, 1);
}

TEST_F(RemoveText, TheSecondChoiceOnlyEmptiesTheFrame) {
    // TAB leaves the name field, DOWN and SPACE take the second choice, and RETURN accepts it.
    win_input_script_text("key TAB\nkey DOWN\nkey SPACE\nkey RETURN\n");
    EXPECT_EQ(chp_cmd_remove_text(box), 1);
    EXPECT_EQ(paths(), (std::vector<std::string>{"d:\\story.txt", "d:\\side.txt"}));
    EXPECT_EQ(frame_host(box)->kind & FK_KIND_MASK, FK_EMPTY);
    EXPECT_EQ(frame_host(box)->file_entry, 0);
}

TEST_F(RemoveText, ANameTheChapterDoesNotHaveIsRefused) {
    std::string s = "key END\n";
    // Fourteen are enough to empty the field from its end: even the full path d:\side.txt has only
    // 11 characters.
    for (int i = 0; i < 14; i++)
        s += "key BACK\n";
    win_input_script_text((s + "char \"NONE.TXT\"\nkey RETURN\n").c_str());
    EXPECT_EQ(chp_cmd_remove_text(box), 0);
    EXPECT_EQ(g_shown, std::vector<int>{12});
    EXPECT_EQ(paths().size(), 2u);
    // Cancel changes nothing either.
    win_input_script_text("key ESCAPE\n");
    // The box still holds its file after the refusal above, so the same frame serves for the
    // cancelled run.
    EXPECT_EQ(chp_cmd_remove_text(box), 0);
    EXPECT_EQ(frame_host(box)->file_entry, side);
}
