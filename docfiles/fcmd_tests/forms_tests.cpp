// The File menu's forms of LMWIN.MSG as the program shows them: Remove
// Text/File (form 20) and the rename form of Copy All (form 41), run on the
// Windows stand-in's dialog manager and compared with their golden
// pictures; the values typed come back in the tree.
#include "dlg_fixture.h"

#include <cairo.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "dialogs/dlgrun.h"
#include "win/windows.h"

namespace {

class FileForms : public DlgTest {
  protected:
    void SetUp() override {
        static bool reset = false;
        if (!reset)
            win_headless_reset();
        reset = true;
        DlgTest::SetUp();
        ASSERT_EQ(dlg_resources_open("P:\\LMWIN.MSG"), 1);
        g_dlg_win = DLGWINAPI{};
        dlg_win_use_platform();
    }
    void TearDown() override {
        // The level is negative when no dialog is open. A test that stopped early at a failed
        // assertion still has its levels closed here, before the table g_dlg_win is emptied.
        while (g_dlg_run.level >= 0)
            dlg_level_close();
        win_headless_pump();
        g_dlg_win = DLGWINAPI{};
        DlgTest::TearDown();
    }
    HWND dialog() const { return g_dlg_run.level >= 0 ? g_dlg_run.levels[g_dlg_run.level].dialog : nullptr; }
    void expect_golden(const std::string &name) {
        std::string got = path(name + ".png");
        ASSERT_TRUE(win_window_to_png(dialog(), got.c_str()));
        std::string golden = std::string(MIRVO_TEST_SOURCE_DIR) + "/golden/" + name + ".png";
        // With the variable set and not empty, the new picture replaces the golden one first, so
        // the comparison below then runs against its own copy.
        if (const char *u = getenv("MIRVO_UPDATE_GOLDEN"); u && *u)
            std::filesystem::copy_file(got, golden, std::filesystem::copy_options::overwrite_existing);
        cairo_surface_t *a = cairo_image_surface_create_from_png(got.c_str());
        cairo_surface_t *b = cairo_image_surface_create_from_png(golden.c_str());
        ASSERT_EQ(cairo_surface_status(a), CAIRO_STATUS_SUCCESS);
        ASSERT_EQ(cairo_surface_status(b), CAIRO_STATUS_SUCCESS) << golden;
        int w = cairo_image_surface_get_width(a), h = cairo_image_surface_get_height(a);
        ASSERT_EQ(w, cairo_image_surface_get_width(b));
        ASSERT_EQ(h, cairo_image_surface_get_height(b));
        long differing = 0;
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) {
                uint32_t u = reinterpret_cast<uint32_t *>(cairo_image_surface_get_data(a) +
                                                          (size_t)y * cairo_image_surface_get_stride(a))[x];
                uint32_t v = reinterpret_cast<uint32_t *>(cairo_image_surface_get_data(b) +
                                                          (size_t)y * cairo_image_surface_get_stride(b))[x];
                // The three low bytes are compared and the top byte is ignored. A pixel counts
                // once, however many of its bytes are off by more than 48.
                for (int k = 0; k < 24; k += 8)
                    if (std::abs((int)((u >> k) & 0xFF) - (int)((v >> k) & 0xFF)) > 48) {
                        differing++;
                        break;
                    }
            }
        // Half a percent of the pixels may differ: 600 in a picture of 400 by 300.
        EXPECT_LE(differing, (long)w * h / 200) << name;
        cairo_surface_destroy(a);
        cairo_surface_destroy(b);
    }
};

} // namespace

TEST_F(FileForms, RemoveTextFileTakesTheNameAndWhereToRemoveItFrom) {
    ASSERT_GE(dlg_tree_load(0, 20, &dlg_tree), 0);
    strcpy(dlg_obj_text(2), "STORY.TXT");
    dlg_set_choice(4, 0, 2);
    dlg_setup(DLG_SETUP_CENTRE | DLG_SETUP_OPEN | DLG_SETUP_RESET);
    EXPECT_EQ(dlg_do(2), 0);
    ASSERT_NE(dialog(), nullptr);
    expect_golden("form20");
    // The second choice, then OK.
    HWND item = GetDlgItem(dialog(), DLG_ID_BASE + 5);
    ASSERT_NE(item, nullptr);
    RECT r;
    GetClientRect(item, &r);
    win_input_click(item, r.right / 2, r.bottom / 2, 1, 0);
    EXPECT_EQ(dlg_do(0), 5) << "a choice is an exit of its own";
    win_input_script_text("key RETURN\n");
    EXPECT_EQ(dlg_do(0), 6);
    EXPECT_EQ(dlg_get_choice(4, 2), 1);
    EXPECT_STREQ(dlg_obj_text(2), "STORY.TXT");
    dlg_setup(DLG_SETUP_CLOSE);
}

TEST_F(FileForms, CopyAllsRenameFormShowsBothPathsAndTakesTheEditedOne) {
    ASSERT_GE(dlg_tree_load(0, 41, &dlg_tree), 0);
    const char *old_path = "C:\\BOOK\\PART1\\STORY.TXT";
    // The text loaded with the form gives the field its width. Blanks fill it up to the terminator
    // and the path is copied without one, so the string keeps its length.
    size_t room = strlen(dlg_obj_text(3));
    ASSERT_GE(room, 64u);
    memset(dlg_obj_text(3), ' ', room);
    memcpy(dlg_obj_text(3), old_path, strlen(old_path));
    strcpy(dlg_obj_text(5), "D:\\COPY\\TEXT\\STORY.TXT");
    dlg_setup(DLG_SETUP_CENTRE | DLG_SETUP_OPEN | DLG_SETUP_RESET);
    EXPECT_EQ(dlg_do(5), 0);
    ASSERT_NE(dialog(), nullptr);
    expect_golden("form41");
    win_input_script_text("key END\nkey BACK\nkey BACK\nkey BACK\nchar \"DOC\"\nkey RETURN\n");
    EXPECT_EQ(dlg_do(0), 6);
    EXPECT_STREQ(dlg_obj_text(5), "D:\\COPY\\TEXT\\STORY.DOC");
    dlg_setup(DLG_SETUP_CLOSE);
}
