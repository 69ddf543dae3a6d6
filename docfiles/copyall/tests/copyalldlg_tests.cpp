// The Copy All dialog on the program's own form 36, run headless on the
// Windows stand-in: the fields it fills, what typed input leaves in the
// destination directories, and its picture against a golden one.
#include <cairo.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "bevel/bevel.h"
#include "dialogs/dlgrun.h"
#include "dlg_fixture.h"
#include "docfiles/copyall.h"
#include "docfiles/copyalldlg.h"
#include "docfiles/dfhost.h"
#include "win/headless.h"

namespace {

// Plays scripted key presses into the Copy All and rename dialogs, then checks the return value,
// the destination strings and a screenshot. A test queues its script with win_input_script_text
// before it calls the dialog. The fixture puts the shared globals copy_dirs, copy_chapter_path and
// copy_pub_path into a known state before each test, so a test sets only what differs. A "shot"
// line writes the picture while the dialog is up, and expect_golden compares it after the dialog
// has returned.
class CopyAllDialog : public DlgTest {
  protected:
    void SetUp() override {
        static bool reset = false;
        // Static, so the headless platform is reset once per process; later tests rely on TearDown
        // to leave no dialog or message behind.
        if (!reset)
            win_headless_reset();
        reset = true;
        DlgTest::SetUp();
        df_host_defaults();
        ASSERT_EQ(dlg_resources_open("P:\\LMWIN.MSG"), 1);
        g_dlg_win = DLGWINAPI{};
        dlg_win_use_platform();
        for (auto &f : copy_dirs)
            f[0] = 0;
        // An empty chapter path selects the whole publication, which ends with copy_single at 0.
        copy_chapter_path[0] = 0;
        snprintf(copy_pub_path, sizeof copy_pub_path, "C:\\BOOKS\\GUIDE.PUB");
    }
    void TearDown() override {
        // A test that stops early can leave dialog levels open, so they are closed until the level
        // drops below zero, before the platform table is cleared.
        while (g_dlg_run.level >= 0)
            dlg_level_close();
        win_headless_pump();
        g_dlg_win = DLGWINAPI{};
        DlgTest::TearDown();
    }
    void expect_golden(const std::string &name) {
        std::string got = path(name + ".png");
        std::string golden = std::string(MIRVO_TEST_SOURCE_DIR) + "/golden/" + name + ".png";
        ASSERT_TRUE(std::filesystem::exists(got)) << name;
        // In update mode the new picture replaces the golden one first, so the comparison below
        // then compares equal files.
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
                // Stride is in bytes and belongs to each surface, so the row is found on the byte
                // pointer before the cast to pixels.
                uint32_t u = reinterpret_cast<uint32_t *>(cairo_image_surface_get_data(a) +
                                                          (size_t)y * cairo_image_surface_get_stride(a))[x];
                uint32_t v = reinterpret_cast<uint32_t *>(cairo_image_surface_get_data(b) +
                                                          (size_t)y * cairo_image_surface_get_stride(b))[x];
                // Compares the three low bytes and ignores the top one. A channel that is off by
                // 48 passes and one off by 49 counts; the break keeps a pixel from counting more
                // than once.
                for (int k = 0; k < 24; k += 8)
                    if (std::abs((int)((u >> k) & 0xFF) - (int)((v >> k) & 0xFF)) > 48) {
                        differing++;
                        break;
                    }
            }
        // Half a percent of the pixels may differ: a 400 by 300 picture allows 600.
        EXPECT_LE(differing, (long)w * h / 200) << name;
        cairo_surface_destroy(a);
        cairo_surface_destroy(b);
    }
};

// Empties the focused field by 56 backspaces from its end, so a longer content would keep its head
// and the typed text would follow it.
std::string clear_and_type(const char *text) {
    std::string s = "key END\n";
    for (int i = 0; i < 56; i++)
        s += "key BACK\n";
    return s + "char \"" + text + "\"\n";
}

TEST_F(CopyAllDialog, FieldsDefaultsAndTheChaptersDirectoryForAll) {
    // The chapters' field (where the dialog starts) is typed over, then
    // given to every other field.
    std::string script = "key H alt\n" + clear_and_type("E:\\COPY") + "key C alt\nshot " +
                         path("form36.png") + "\nkey RETURN\n";
    win_input_script_text(script.c_str());
    ASSERT_EQ(pub_copy_all_dialog(), 1);
    expect_golden("form36");
    EXPECT_EQ(copy_single, 0);
    // Entry 0 is the source, the publication's path without its file name, so the destinations
    // start at index 1.
    EXPECT_STREQ(copy_dirs[0], "C:\\BOOKS\\");
    for (int i = 1; i < COPY_DIRS; i++)
        EXPECT_STREQ(copy_dirs[i], "E:\\COPY") << i;

    // Empty fields get the drive of the first, the source's name and their
    // kind's folder; Cancel keeps what was there.
    for (int i = 1; i < COPY_DIRS; i++)
        copy_dirs[i][0] = 0;
    win_input_script_text("key ESCAPE\n");
    EXPECT_EQ(pub_copy_all_dialog(), 0);
    EXPECT_STREQ(copy_dirs[1], "C:\\GUIDE\\CHAPTERS");
    EXPECT_STREQ(copy_dirs[2], "C:\\GUIDE\\TEXT");
    EXPECT_STREQ(copy_dirs[5], "C:\\GUIDE\\OTHER");
}

TEST_F(CopyAllDialog, AChapterSelectedIsCopiedAlone) {
    // The chapter takes precedence over the publication path that SetUp still provides, and entry
    // 0 then holds the full file name instead of a directory.
    snprintf(copy_chapter_path, sizeof copy_chapter_path, "C:\\BOOKS\\INTRO.CHP");
    win_input_script_text("key RETURN\n");
    ASSERT_EQ(pub_copy_all_dialog(), 1);
    EXPECT_EQ(copy_single, 1);
    EXPECT_STREQ(copy_dirs[0], "C:\\BOOKS\\INTRO.CHP");
    EXPECT_STREQ(copy_dirs[1], "C:\\INTRO\\CHAPTERS");
}

TEST_F(CopyAllDialog, TheRenameFormShowsTheFileAndTakesTheEditedDestination) {
    char dest[COPY_DIR_BYTES] = "E:\\COPY\\TEXT\\INTRO.TXT";
    // No field is selected first, so the keys go to whatever has the focus when the form opens.
    std::string script = clear_and_type("E:\\COPY\\TEXT\\INTRO2.TXT") + "shot " + path("form41.png") +
                         "\nkey RETURN\n";
    win_input_script_text(script.c_str());
    ASSERT_EQ(copy_rename_dialog("C:\\BOOKS\\PART2\\INTRO.TXT", dest, sizeof dest), 1);
    expect_golden("form41");
    EXPECT_STREQ(dest, "E:\\COPY\\TEXT\\INTRO2.TXT");
    // Cancel, or an emptied name, keeps the destination as it was.
    win_input_script_text("key ESCAPE\n");
    EXPECT_EQ(copy_rename_dialog("C:\\BOOKS\\PART2\\INTRO.TXT", dest, sizeof dest), 0);
    win_input_script_text((clear_and_type("") + "key RETURN\n").c_str());
    EXPECT_EQ(copy_rename_dialog("C:\\BOOKS\\PART2\\INTRO.TXT", dest, sizeof dest), 0);
    EXPECT_STREQ(dest, "E:\\COPY\\TEXT\\INTRO2.TXT");
}

} // namespace
