// The typography and header/footer forms run headless on the program's own
// trees: scripted input through their exits, the values they store, and
// their pictures against reviewed goldens.
#include <cairo.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "bindings/aes.h"
#include "bindings/dos.h"
#include "dialogs/dlgrun.h"
#include "dialogs/dlgtree.h"
#include "dialogs/meas.h"
#include "dos/dos.h"
#include "edit/propforms.h"
#include "edit_fixture.h"
#include "model/chpfile.h"
#include "shell/lmmsg.h"
#include "win/headless.h"

namespace {

// Drives the forms behind prop_typography_dialogs without a display. A test puts its starting
// values in the chapter, page or frame, queues a text script of keys, opens one form by its number
// and then checks the stored values, the request flags in prop_req and the picture the script
// took. The script has to be queued first, since the call returns only once the form has closed.
// The values, requests and host callbacks are globals, so the fixture sets them afresh around each
// test, along with a temporary directory and the drives the program's files are opened from.
class PropForms : public EditTest {
  protected:
    void SetUp() override {
        // The flag is static because gtest builds a new fixture object for each test; the headless
        // windows are reset for the first one only, and later tests rely on TearDown having closed
        // what was open.
        static bool reset = false;
        if (!reset)
            win_headless_reset();
        reset = true;
        // mkdtemp writes the generated name over the X's, so this has to be a writable array and
        // not a pointer to a literal.
        char tmpl[] = "/tmp/lmprop-XXXXXX";
        char *p = mkdtemp(tmpl);
        ASSERT_NE(p, nullptr);
        dir_ = p;
        std::string win = dir_ + "/win";
        mkdir(win.c_str(), 0755);
        // The final 1 replaces a value left by the test before, whose directory has been removed
        // by now.
        setenv("MIRVO_WINDIR", win.c_str(), 1);
        dos_reset();
        dos_init();
        // Drives count from A as 0, so 3 is D and 15 is P. The message and resource files below
        // are opened from P:, which needs this mapping in place.
        dos_map_drive(3, dir_.c_str());
        dos_map_drive(15, MIRVO_DIST_DIR);
        EditTest::SetUp();
        ASSERT_EQ(msg_file_open("P:\\LMWIN.STR"), 1);
        appl_init();
        os_register();
        meas_reset();
        ASSERT_EQ(dlg_resources_open("P:\\LMWIN.MSG"), 1);
        // The table is cleared before the platform call, not after it, so that nothing the call
        // puts there is lost.
        g_dlg_win = DLGWINAPI{};
        dlg_win_use_platform();
        chapter_set_defaults();
        prop_req = PROPREQ{};
        // Drops callbacks of an earlier test: the header test installs one that writes through a
        // pointer to its own local variable.
        prop_host = PROPHOST{};
    }
    void TearDown() override {
        // A level of 0 or more means a form is still open, as after a test that stopped halfway.
        // The forms are closed while their resources are still loaded.
        while (g_dlg_run.level >= 0)
            dlg_level_close();
        win_headless_pump();
        g_dlg_win = DLGWINAPI{};
        dlg_resources_close();
        msg_file_close();
        lmw_dos_reset();
        EditTest::TearDown();
        dos_reset();
        // With an error code passed in, remove_all reports a failure there and does not throw out
        // of TearDown.
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    std::string path(const std::string &name) const { return dir_ + "/" + name; }
    // Compares name.png in the temporary directory with the golden of that name, so the script
    // must have taken its shot under the same name. A failed ASSERT here leaves only this helper;
    // the calling test goes on.
    void expect_golden(const std::string &name) {
        std::string got = path(name + ".png");
        std::string golden = std::string(MIRVO_TEST_SOURCE_DIR) + "/golden/" + name + ".png";
        ASSERT_TRUE(std::filesystem::exists(got)) << name;
        // In update mode the new picture becomes the golden before the comparison, which then
        // compares it with itself.
        if (const char *u = getenv("MIRVO_UPDATE_GOLDEN"); u && *u)
            std::filesystem::copy_file(got, golden, std::filesystem::copy_options::overwrite_existing);
        // cairo returns a surface object even when the file can't be read, so failure shows in the
        // status and not as a null pointer.
        cairo_surface_t *a = cairo_image_surface_create_from_png(got.c_str());
        cairo_surface_t *b = cairo_image_surface_create_from_png(golden.c_str());
        ASSERT_EQ(cairo_surface_status(a), CAIRO_STATUS_SUCCESS);
        ASSERT_EQ(cairo_surface_status(b), CAIRO_STATUS_SUCCESS) << golden;
        // The loop below walks both pictures with the size of the first, so the sizes have to
        // agree before any pixel is read.
        int w = cairo_image_surface_get_width(a), h = cairo_image_surface_get_height(a);
        ASSERT_EQ(w, cairo_image_surface_get_width(b));
        ASSERT_EQ(h, cairo_image_surface_get_height(b));
        long differing = 0;
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) {
                // The stride is in bytes and may include padding, so the row is found on the byte
                // pointer first and only then indexed as 32-bit pixels.
                uint32_t u = reinterpret_cast<uint32_t *>(cairo_image_surface_get_data(a) +
                                                          (size_t)y * cairo_image_surface_get_stride(a))[x];
                uint32_t v = reinterpret_cast<uint32_t *>(cairo_image_surface_get_data(b) +
                                                          (size_t)y * cairo_image_surface_get_stride(b))[x];
                // Shifts 0, 8 and 16 take the three colour bytes and leave out the top one. A
                // channel at 0x80 against 0xB0 is off by 48 and passes; 0xB1 counts. The break
                // keeps a pixel from being counted once per channel.
                for (int k = 0; k < 24; k += 8)
                    if (std::abs((int)((u >> k) & 0xFF) - (int)((v >> k) & 0xFF)) > 48) {
                        differing++;
                        break;
                    }
            }
        // Half a percent of the pixels may differ: 1280 in a picture of 640 by 400.
        EXPECT_LE(differing, (long)w * h / 200) << name;
        cairo_surface_destroy(a);
        cairo_surface_destroy(b);
    }
    // The items a popup of the typography tree offers now.
    static int popup_items(int16_t object) {
        OBJECT *t = nullptr;
        if (dlg_tree_load(0, 5, &t) < 0 || !t)
            return -1;
        // This changes the current tree for the whole program, since dlg_popup_item is given only
        // an object number.
        dlg_tree = t;
        // Asks for items 0, 1, 2 and so on until one is refused. The answer depends on the form
        // opened last: object 4 has five items after the chapter form and six after the frame
        // form.
        int n = 0;
        while (dlg_popup_item(object, (int16_t)n, nullptr, nullptr))
            n++;
        return n;
    }
    std::string dir_;
};

// END and four BACKs empty a field of up to four characters, enough for the 1000 the chapter test
// starts with; a longer value would keep its beginning.
std::string retype(const char *text) {
    return std::string("key END\nkey BACK\nkey BACK\nkey BACK\nkey BACK\nchar \"") + text + "\"\n";
}

TEST_F(PropForms, ChapterTypographyStoresTheChaptersSettings) {
    chapter_set.widow = 2;
    chapter_set.orphan = 3;
    chapter_set.words[0] = 1000;
    // Kept so that the check below can name just the two added bits, whatever the defaults set.
    const uint16_t flags_before = chapter_flags;
    // Widows one down (3 lines), kerning off, feathering within frames, a
    // spread of 250.
    std::string script = "key W alt\nkey DOWN\nkey K alt\nkey UP\nkey J alt\nkey DOWN\nkey S alt\n" +
                         retype("250") + "shot " + path("form5_chapter.png") + "\nkey RETURN\n";
    win_input_script_text(script.c_str());
    ASSERT_EQ(prop_typography_dialogs(1), 1);
    expect_golden("form5_chapter");
    EXPECT_STREQ(prop_title_text(), "Chapter Typography Settings");
    EXPECT_EQ(chapter_set.widow, 3);
    EXPECT_EQ(chapter_set.orphan, 3);
    EXPECT_EQ(chapter_flags, flags_before | 0x0400 | 0x0800);
    EXPECT_EQ(chapter_set.words[0], 250);
    EXPECT_TRUE(prop_req.style_changed && prop_req.chapter_changed && prop_req.layout && prop_req.reformat);
    // Five line counts, two states and three modes: no item for a default.
    EXPECT_EQ(popup_items(4), 5);
    EXPECT_EQ(popup_items(8), 2);
    EXPECT_EQ(popup_items(14), 3);

    // Cancel keeps everything.
    prop_req = PROPREQ{};
    win_input_script_text("key W alt\nkey DOWN\nkey ESCAPE\n");
    EXPECT_EQ(prop_typography_dialogs(1), 0);
    EXPECT_EQ(chapter_set.widow, 3);
    EXPECT_EQ(prop_req.chapter_changed, 0);
}

TEST_F(PropForms, FrameTypographyEditsTheFrameAndLeavesTheChapter) {
    // Without a current frame nothing opens.
    ed_mode = EDITMODE_FRAME;
    EXPECT_EQ(prop_typography_dialogs(2), 0);

    NEARPTR f = frame(1200, 1200, 4800, 3600, FK_TEXT);
    select({f});
    FRAMEATTR *a = frame_attr(f);
    ASSERT_NE(a, nullptr);
    a->frame_flags = 0x0001; // the grid bit only: every setting the chapter's
    // The chapter gets several bits of its own, so a frame setting written to the wrong place
    // would show.
    chapter_flags = 0x0020 | 0x2000 | 0x0400;
    const uint16_t flags_before = chapter_flags;

    // The frame's orphans become its own (5 lines); Cancel first.
    win_input_script_text("key O alt\nkey UP\nkey ESCAPE\n");
    EXPECT_EQ(prop_typography_dialogs(2), 0);
    EXPECT_EQ(chapter_flags, flags_before);
    EXPECT_EQ(a->frame_flags, 0x0001);
    EXPECT_STREQ(prop_title_text(), "Frame Typography Settings");

    // A tag name turns the title from the plain "Frame" into the quoted name.
    snprintf(a->tag_name, sizeof a->tag_name, "Sidebar");
    std::string script = "key O alt\nkey UP\nkey B alt\nkey UP\nkey B alt\nkey UP\nshot " +
                         path("form5_frame.png") + "\nkey RETURN\n";
    win_input_script_text(script.c_str());
    ASSERT_EQ(prop_typography_dialogs(2), 1);
    expect_golden("form5_frame");
    EXPECT_STREQ(prop_title_text(), "\"Sidebar\" Typography Settings");
    EXPECT_EQ(chapter_flags, flags_before) << "the chapter's flags are not the frame's";
    // The bits in frame_flags say which settings are the frame's own; the values lie elsewhere,
    // the line count here and the column balance in the frame record.
    EXPECT_EQ(a->orphan, 5);
    // Own orphans and own column balance (off), the grid bit kept.
    EXPECT_EQ(a->frame_flags, 0x0001 | 0x0004 | 0x0008);
    EXPECT_EQ(frame_host(f)->flags & FF_BALANCE, 0);
    // One item more than in the chapter form, as a frame can also keep the chapter's setting.
    EXPECT_EQ(popup_items(4), 6);
    EXPECT_EQ(popup_items(16), 4);
}

// The parts of a definition lie 128 bytes apart, so part 2 starts at byte 256. At most 63
// characters and the closing zero are written.
void set_part(int def, int part, const char *text) {
    snprintf(reinterpret_cast<char *>(chapter_set.hfdef[def]) + part * 128, 64, "%s", text);
}
std::string part(int def, int p) {
    return reinterpret_cast<const char *>(chapter_set.hfdef[def]) + p * 128;
}

TEST_F(PropForms, HeadersAndFootersCopyToTheFacingPage) {
    chapter_flags = 0x0020 | CHF_DOUBLE_SIDED | CHF_FIRST_LEFT; // page 1 is a left page
    set_part(0, 0, "Left");
    set_part(0, 1, "Middle");
    set_part(0, 2, "Right");
    // One bit for each definition: 0x0001 is definition 0, and the copy to definition 2 adds
    // 0x0004, giving the 0x0005 checked below.
    chapter_set.hf_present = 0x0001;
    int forced = 0;
    // The callback below captures nothing, so it reaches the local counter through this static
    // pointer, which is set again on each run.
    static int *forced_p;
    forced_p = &forced;
    prop_host.sidebar_force = [](int16_t show, int16_t state) -> int16_t {
        *forced_p += show ? 1 : -1;
        return show ? 7 : state;
    };
    std::string script = "key Y alt\nshot " + path("form8.png") + "\nkey RETURN\n";
    win_input_script_text(script.c_str());
    ASSERT_EQ(prop_typography_dialogs(3), 1);
    expect_golden("form8");
    EXPECT_EQ(forced, 0) << "the side-bar is put back";
    // The copy is mirrored: left and right change places and the middle stays.
    EXPECT_EQ(part(2, 0), "Right");
    EXPECT_EQ(part(2, 1), "Middle");
    EXPECT_EQ(part(2, 2), "Left");
    EXPECT_EQ(chapter_set.hf_present, 0x0005);
    EXPECT_EQ(page_host(page)->repeat & 0x0003, 0x0003);

    // The page-number code goes into the field being edited; Cancel drops it.
    win_input_script_text("key P alt\nkey ESCAPE\n");
    EXPECT_EQ(prop_typography_dialogs(3), 0);
    EXPECT_EQ(part(0, 0), "Left");
    // END moves behind the existing text, so the code is appended to "Left" and does not replace
    // it.
    win_input_script_text("key L alt\nkey END\nkey P alt\nkey RETURN\n");
    ASSERT_EQ(prop_typography_dialogs(3), 1);
    EXPECT_EQ(part(0, 0), "Left[P#]");
}

TEST_F(PropForms, UpdateCountersAppliesEachCounterAndCarriesThePageStyle) {
    // Six pages: pages 4 and 5 share page 3's style (arabic), page 6 has
    // another (roman).
    NEARPTR pages[6] = {page};
    for (int i = 1; i < 6; i++)
        pages[i] = ed_insert_page_rec(pages[i - 1], 0);
    for (int i = 0; i < 6; i++) {
        ASSERT_NE(pages[i], 0);
        page_data(pages[i])->page_flags = i == 5 ? 3 : 0;
    }
    // The third page is current, so the second lies before the change and must keep style 0.
    cur_page = pages[2];
    NEARPTR f = frame(1200, 1200, 2400, 2400, FK_TEXT);
    select({f});
    // The form opens on this page's counter: restart at 1, style a, b, c.
    std::string script = "key R alt\nkey S alt\n" + retype("1") +
                         "key Y alt\nkey DOWN\nkey Y alt\nkey DOWN\nshot " + path("form6.png") +
                         "\nkey RETURN\n";
    win_input_script_text(script.c_str());
    ASSERT_EQ(prop_typography_dialogs(4), 1);
    expect_golden("form6");
    // 0x80 marks the restart and the low bits hold the style, two steps on from 0. The following
    // pages take the style without the restart.
    EXPECT_EQ(page_data(pages[2])->page_flags, 0x80 | 2);
    EXPECT_EQ(page_data(pages[2])->restart_base, 0) << "a restart at 1 stores 0";
    EXPECT_EQ(page_data(pages[3])->page_flags, 2);
    EXPECT_EQ(page_data(pages[4])->page_flags, 2);
    EXPECT_EQ(page_data(pages[5])->page_flags, 3) << "the page of another style stops the change";
    EXPECT_EQ(page_data(pages[1])->page_flags, 0);

    // Editing the page counter, switching to the chapter number and
    // cancelling keeps the page counter's edits; the chapter number goes back.
    chapter_set.number_format = 0;
    win_input_script_text(
        "key R alt\nkey S alt\nkey END\nkey BACK\nkey BACK\nkey BACK\nkey BACK\nchar \"7\"\n"
        "key H alt\nkey R alt\nkey ESCAPE\n");
    EXPECT_EQ(prop_typography_dialogs(4), 0);
    // The base is stored one lower than typed: 7 becomes 6, as 1 became 0 above.
    EXPECT_EQ(page_data(pages[2])->restart_base, 6);
    EXPECT_EQ(chapter_set.number_format, 0);
}

TEST_F(PropForms, ListRowsAndTheSlider) {
    // Five consecutive objects of a loaded form stand in for list rows, the
    // next two for the track and its thumb.
    OBJECT *t = nullptr;
    ASSERT_GE(dlg_tree_load(0, 8, &t), 0);
    ASSERT_NE(t, nullptr);
    dlg_tree = t;
    for (int i = 0; i < 5; i++) {
        t[24 + i].ob_y = (int16_t)(16 * i);
        t[24 + i].ob_height = 16;
    }
    // Copied into a string, because the text behind the pointer could change with the calls below.
    const std::string row27 = dlg_obj_text(27);
    // Rows first..first + count - 1 show their text after a blank; others
    // are left alone.
    prop_list_show_rows(t, 10, 3, 24, 11, 1, "Body");
    EXPECT_EQ(std::string(dlg_obj_text(25)).rfind(" Body", 0), 0u) << dlg_obj_text(25);
    EXPECT_TRUE(t[25].ob_state & OBS_DISABLED);
    prop_list_show_rows(t, 10, 3, 24, 13, 0, "Gone");
    EXPECT_EQ(dlg_obj_text(27), row27) << "row 13 is not shown";
    EXPECT_FALSE(t[27].ob_state & OBS_DISABLED);

    // With 20 rows and 5 visible, 15 can be scrolled past: 78 * 5 / 20 gives a thumb of 19, and
    // the 59 left of the track are shared over those 15, so first row 5 puts it at 59 * 5 / 15 =
    // 19. Divisions drop the remainder.
    struct {
        int16_t total, first, selected;
        int16_t thumb_h, thumb_y;
    } cases[] = {
        {20, 5, 7, 19, 19},   // 78 * 5 / 20; (78 - 19) * 5 / 15
        {20, 15, 15, 19, 59}, // at the end
        {4, 0, 1, 78, 0},     // fewer than the rows: the thumb fills the track
    };
    for (const auto &c : cases) {
        prop_list_fill(c.total, 5, 23, 29, c.first, c.selected);
        EXPECT_EQ(t[29].ob_height, 78);
        // The thumb is kept at least half a character high, however long the list.
        EXPECT_EQ(t[30].ob_height, std::max<int16_t>(c.thumb_h, (int16_t)(g_dlg_rsc.char_h / 2))) << c.total;
        EXPECT_EQ(t[30].ob_y, c.thumb_y) << c.total;
        for (int i = 0; i < 5; i++)
            EXPECT_EQ((t[24 + i].ob_state & OBS_SELECTED) != 0, c.first + i == c.selected)
                << c.total << " " << i;
    }
}

} // namespace
