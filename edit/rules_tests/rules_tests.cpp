// The Vertical Rules form run headless: scripted input through its exits,
// the frame blocks it leaves, and its picture against a reviewed golden.
#include <cairo.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "bindings/aes.h"
#include "bindings/dos.h"
#include "dialogs/dlgrun.h"
#include "dialogs/dlgtree.h"
#include "dialogs/meas.h"
#include "dos/dos.h"
#include "edit/propforms.h"
#include "edit/proprules.h"
#include "edit_fixture.h"
#include "shell/lmalert.h"
#include "shell/lmmsg.h"
#include "shell/lmutil.h"
#include "win/headless.h"
#include "win/windows.h"

namespace {

// Drives the Vertical Rules form with queued keystrokes and checks the stored frame blocks, the
// request flags and a screenshot. Each test builds its frame, queues a script ending in RETURN or
// ESCAPE, then calls prop_vertical_rules, which uses that input and returns 1 for OK or 0 for
// cancel. The script has to be queued before the call. Much of the state is global (prop_req,
// prop_vrule_last_width, chapter_flags, the dialog tree), so SetUp seeds it again for each test
// and TearDown closes what is left open.
class VerticalRules : public EditTest {
  protected:
    void SetUp() override {
        // Static because gtest builds a new fixture object for each test; the headless platform is
        // reset only before the first one in the process.
        static bool reset = false;
        if (!reset)
            win_headless_reset();
        reset = true;
        // mkdtemp writes the chosen name back into its argument, so this must be a writable array
        // and not a string literal.
        char tmpl[] = "/tmp/lmrules-XXXXXX";
        char *p = mkdtemp(tmpl);
        ASSERT_NE(p, nullptr);
        dir_ = p;
        std::string win = dir_ + "/win";
        mkdir(win.c_str(), 0755);
        setenv("MIRVO_WINDIR", win.c_str(), 1);
        dos_reset();
        dos_init();
        dos_map_drive(3, dir_.c_str());
        dos_map_drive(15, MIRVO_DIST_DIR);
        EditTest::SetUp();
        ASSERT_EQ(msg_file_open("P:\\LMWIN.STR"), 1);
        appl_init();
        os_register();
        meas_reset();
        ASSERT_EQ(dlg_resources_open("P:\\LMWIN.MSG"), 1);
        g_dlg_win = DLGWINAPI{};
        dlg_win_use_platform();
        chapter_set_defaults();
        prop_req = PROPREQ{};
        prop_host = PROPHOST{};
        // Differs from both widths in ruled_frame (12 and 24), so a test can tell the remembered
        // width from the frame's own.
        prop_vrule_last_width = 8;
        WNDCLASS wc{};
        wc.lpfnWndProc = DefWindowProc;
        wc.hInstance = GetModuleHandle(nullptr);
        wc.lpszClassName = "RulesOwner";
        RegisterClass(&wc);
        owner_ = CreateWindow("RulesOwner", "owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 640, 480,
                              nullptr, nullptr, wc.hInstance, nullptr);
        ASSERT_NE(owner_, nullptr);
        SetActiveWindow(owner_);
        cur_page = page;
    }
    void TearDown() override {
        // gtest runs TearDown even when an assertion in SetUp failed, so the window may not exist
        // yet.
        if (owner_)
            DestroyWindow(owner_);
        // A level of 0 or more means a dialog is still open; they are closed here before the
        // resources are.
        while (g_dlg_run.level >= 0)
            dlg_level_close();
        win_headless_pump();
        g_dlg_win = DLGWINAPI{};
        dlg_resources_close();
        msg_file_close();
        lmw_dos_reset();
        EditTest::TearDown();
        dos_reset();
        std::error_code ec;
        // The error_code overload keeps a failed removal from throwing out of TearDown.
        std::filesystem::remove_all(dir_, ec);
    }
    // Only builds a script line; the picture exists once the form has run the script, so
    // expect_golden must come after that.
    std::string shot(const std::string &name) const { return "shot " + dir_ + "/" + name + ".png\n"; }
    // A pixel differs when one colour channel is off by more than the tolerance, and up to one
    // pixel in 200 may differ: a 400 by 300 picture allows 600. A failed ASSERT here leaves only
    // this helper, not the calling test.
    void expect_golden(const std::string &name, int tolerance = 48) {
        std::string got = dir_ + "/" + name + ".png";
        std::string golden = std::string(MIRVO_TEST_SOURCE_DIR) + "/golden/" + name + ".png";
        ASSERT_TRUE(std::filesystem::exists(got)) << name;
        // With the variable set the golden is replaced first, so the comparison below then runs
        // against the new picture itself.
        if (const char *u = getenv("MIRVO_UPDATE_GOLDEN"); u && *u)
            std::filesystem::copy_file(got, golden, std::filesystem::copy_options::overwrite_existing);
        cairo_surface_t *a = cairo_image_surface_create_from_png(got.c_str());
        cairo_surface_t *b = cairo_image_surface_create_from_png(golden.c_str());
        ASSERT_EQ(cairo_surface_status(a), CAIRO_STATUS_SUCCESS);
        ASSERT_EQ(cairo_surface_status(b), CAIRO_STATUS_SUCCESS) << golden;
        int w = cairo_image_surface_get_width(a), h = cairo_image_surface_get_height(a);
        // The loop indexes both pictures with the size of the first, so the sizes must agree.
        ASSERT_EQ(w, cairo_image_surface_get_width(b));
        ASSERT_EQ(h, cairo_image_surface_get_height(b));
        long differing = 0;
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) {
                // The stride is in bytes, so the row offset is added before the cast to 32-bit
                // pixels.
                uint32_t u = reinterpret_cast<uint32_t *>(cairo_image_surface_get_data(a) +
                                                          (size_t)y * cairo_image_surface_get_stride(a))[x];
                uint32_t v = reinterpret_cast<uint32_t *>(cairo_image_surface_get_data(b) +
                                                          (size_t)y * cairo_image_surface_get_stride(b))[x];
                // Shifts 0, 8 and 16 cover the three colour bytes; the top byte is ignored.
                for (int k = 0; k < 24; k += 8)
                    if (std::abs((int)((u >> k) & 0xFF) - (int)((v >> k) & 0xFF)) > tolerance) {
                        differing++;
                        // Counts a pixel once, however many channels are off.
                        break;
                    }
            }
        EXPECT_LE(differing, (long)w * h / 200) << name;
        cairo_surface_destroy(a);
        cairo_surface_destroy(b);
    }
    // A two-column text frame whose blocks carry distinct rule values.
    NEARPTR ruled_frame() {
        NEARPTR f = frame(1200, 1200, 7200, 4800, FK_TEXT);
        FRAMEATTR *a = frame_attr(f);
        a->columns = 2;
        frame_recalc_columns(f);
        for (int side = 0; side < 2; side++) {
            // Block 0 is the left page and block 1 the right; they differ in rule_width and
            // side_x[1], which shows which one a test changed or copied.
            MARGCOLS &m = a->margcols[side];
            m.rule_width = static_cast<uint16_t>(side ? 24 : 12);
            m.side_x[0] = 600;
            m.side_w[0] = 12;
            m.side_x[1] = static_cast<uint16_t>(side ? 6000 : 6600);
            m.side_w[1] = 0;
        }
        return f;
    }
    std::string dir_;
    HWND owner_ = nullptr;
};

// Clears the focused edit field and types a value.
std::string retype(const char *text) {
    // Six backspaces clear at most six characters, so the script must first move the focus to a
    // field no longer than that.
    std::string s = "key END\n";
    for (int i = 0; i < 6; i++)
        s += "key BACK\n";
    return s + "char \"" + text + "\"\n";
}

TEST_F(VerticalRules, OkStoresTheShownBlockAndCancelLeavesTheFrame) {
    NEARPTR f = ruled_frame();
    // A single-sided chapter's page is a right page: the form opens on the
    // right-page block. Rule 1 moves to 1 inch.
    win_input_script_text((shot("vrules") + "key P alt\n" + retype("1") + "key RETURN\n").c_str());
    ASSERT_EQ(prop_vertical_rules(f), 1);
    expect_golden("vrules");
    EXPECT_EQ(dlg_get_choice(5, 2), 1);
    const FRAMEATTR *a = frame_attr(f);
    // Positions are stored at 1200 to the inch.
    EXPECT_EQ(a->margcols[1].side_x[0], 1200);
    EXPECT_EQ(a->margcols[0].side_x[0], 600);
    EXPECT_EQ(a->margcols[1].rule_width, 24);
    // OK remembers the width of the block shown, replacing the 8 from SetUp.
    EXPECT_EQ(prop_vrule_last_width, 24);
    EXPECT_TRUE(prop_req.reformat && prop_req.chapter_changed);
    EXPECT_FALSE(prop_req.style_changed);

    // The flags set by the first run would otherwise still be there and fail the last check.
    prop_req = PROPREQ{};
    win_input_script_text(("key P alt\n" + retype("2") + "key ESCAPE\n").c_str());
    EXPECT_EQ(prop_vertical_rules(f), 0);
    EXPECT_EQ(frame_attr(f)->margcols[1].side_x[0], 1200);
    EXPECT_FALSE(prop_req.chapter_changed);
}

TEST_F(VerticalRules, RulesOffAndOnAgainTakeTheLastWidthUsed) {
    NEARPTR f = ruled_frame();
    // Off empties and disables the width field; on gives the last width
    // chosen (8), not the 24 the frame had.
    win_input_script_text("key F alt\nkey N alt\nkey RETURN\n");
    ASSERT_EQ(prop_vertical_rules(f), 1);
    EXPECT_EQ(frame_attr(f)->margcols[1].rule_width, 8);

    win_input_script_text(("key F alt\nkey P alt\n" + retype("1.25") + "key RETURN\n").c_str());
    ASSERT_EQ(prop_vertical_rules(f), 1);
    // 1.25 x 1200 = 1500: the position is stored even though the rules are turned off in the same
    // pass.
    EXPECT_EQ(frame_attr(f)->margcols[1].side_x[0], 1500);
    EXPECT_EQ(frame_attr(f)->margcols[1].rule_width, 0);
    EXPECT_TRUE(dlg_tree[10].ob_state & OBS_DISABLED);
    // Turning the rules off stores 0 in the frame but does not become the remembered width.
    EXPECT_EQ(prop_vrule_last_width, 8);
}

TEST_F(VerticalRules, CopyToTheFacingPageAndCancelUndoesBoth) {
    chapter_flags = 0x0020 | CHF_DOUBLE_SIDED | CHF_FIRST_LEFT; // page 1 is a left page
    NEARPTR f = ruled_frame();
    // Left page: its five words go to the right-page block as well.
    win_input_script_text(("key P alt\n" + retype("2") + "key C alt\nkey RETURN\n").c_str());
    ASSERT_EQ(prop_vertical_rules(f), 1);
    const FRAMEATTR *a = frame_attr(f);
    for (int side = 0; side < 2; side++) {
        EXPECT_EQ(a->margcols[side].side_x[0], 2400) << side;
        EXPECT_EQ(a->margcols[side].side_x[1], 6600) << side;
        // The right block began with 24 here and 6000 in side_x[1], so 12 and 6600 can only have
        // come from the left block.
        EXPECT_EQ(a->margcols[side].rule_width, 12) << side;
        EXPECT_EQ(a->margcols[side].side_w[0], 12) << side;
    }

    // Switching to the right page, changing it, copying and cancelling
    // leaves both blocks as they were.
    win_input_script_text(("key R alt\nkey P alt\n" + retype("3") + "key C alt\nkey ESCAPE\n").c_str());
    EXPECT_EQ(prop_vertical_rules(f), 0);
    a = frame_attr(f);
    // Had the cancelled edit or its copy stayed, a block would hold 3600.
    EXPECT_EQ(a->margcols[0].side_x[0], 2400);
    EXPECT_EQ(a->margcols[1].side_x[0], 2400);
}

TEST_F(VerticalRules, BaseFrameMarksTheStyleAndNoFrameDoesNothing) {
    // No input is queued, so this must return without waiting on the form.
    EXPECT_EQ(prop_vertical_rules(0), 0);
    win_input_script_text("key RETURN\n");
    // OK with nothing edited is enough to mark the style when the frame is the page frame.
    ASSERT_EQ(prop_vertical_rules(page_frame), 1);
    EXPECT_TRUE(prop_req.style_changed);
}

} // namespace
