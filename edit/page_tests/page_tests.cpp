// The page dialogs and the frame forms run headless: scripted input
// through their exits, the chapter they leave, and their pictures against
// reviewed goldens.
#include <cairo.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bindings/aes.h"
#include "bindings/dos.h"
#include "dialogs/dlgrun.h"
#include "dialogs/dlgtree.h"
#include "dialogs/meas.h"
#include "docfiles/pubfile.h"
#include "dos/dos.h"
#include "edit/propcaptions.h"
#include "edit/propforms.h"
#include "edit/propframes.h"
#include "edit/proppages.h"
#include "edit/proppub.h"
#include "edit_fixture.h"
#include "model/chpfile.h"
#include "shell/lmalert.h"
#include "shell/lmmsg.h"
#include "shell/lmutil.h"
#include "win/headless.h"
#include "win/windows.h"

namespace {

// Gives each page test a fresh temporary directory as drive D:, the distribution files as drive
// P:, the chapter that EditTest builds, and a visible owner window. A test queues its keystrokes
// with win_input_script_text and then calls the form, which reads them while it runs and returns
// once they have closed it. The script must therefore be set before the call and must contain a
// key that ends the form.
class PageDialogs : public EditTest {
  protected:
    void SetUp() override {
        // The flag is static inside this function, so the derived fixtures share it and the
        // headless window system is reset once for the whole test program, not once for each test.
        static bool reset = false;
        if (!reset)
            win_headless_reset();
        reset = true;
        // mkdtemp writes the generated name over the X characters, so the template has to be a
        // writable array; dir_ keeps a copy, because the array ends with this function.
        char tmpl[] = "/tmp/lmpage-XXXXXX";
        char *p = mkdtemp(tmpl);
        ASSERT_NE(p, nullptr);
        dir_ = p;
        std::string win = dir_ + "/win";
        mkdir(win.c_str(), 0755);
        // The last argument replaces a value already set. Without it a second test would keep the
        // directory of the first, which TearDown has deleted.
        setenv("MIRVO_WINDIR", win.c_str(), 1);
        dos_reset();
        dos_init();
        // Drive numbers count from A: as 0, so 3 is D: (the test's own directory) and 15 is P:.
        // Both mappings have to exist before the string and resource files are opened through P:
        // below.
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
        // The forms report through these globals. Clearing them lets a test check a request flag
        // without seeing one left by the test before it.
        prop_req = PROPREQ{};
        prop_host = PROPHOST{};
        WNDCLASS wc{};
        wc.lpfnWndProc = DefWindowProc;
        wc.hInstance = GetModuleHandle(nullptr);
        wc.lpszClassName = "PageOwner";
        RegisterClass(&wc);
        owner_ = CreateWindow("PageOwner", "owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 640, 480, nullptr,
                              nullptr, wc.hInstance, nullptr);
        ASSERT_NE(owner_, nullptr);
        SetActiveWindow(owner_);
        // This must come after EditTest::SetUp, which provides the page. Tests that move cur_page
        // start from this one.
        cur_page = page;
    }
    // Undoes SetUp roughly in reverse. It also has to cope with a test that stopped at a failed
    // ASSERT, hence the check of owner_ and the loop that closes dialog levels still open; level
    // is below 0 when none is.
    void TearDown() override {
        if (owner_)
            DestroyWindow(owner_);
        while (g_dlg_run.level >= 0)
            dlg_level_close();
        win_headless_pump();
        g_dlg_win = DLGWINAPI{};
        dlg_resources_close();
        msg_file_close();
        lmw_dos_reset();
        EditTest::TearDown();
        dos_reset();
        // With an error code argument remove_all reports a failure there instead of throwing, so a
        // file that cannot be deleted does not end the test run.
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    // Returns a script line, not a picture: the shot is taken when the running form reaches that
    // line, so its place among the keys decides which state is pictured. The same name is then
    // given to expect_golden.
    std::string shot(const std::string &name) const { return "shot " + dir_ + "/" + name + ".png\n"; }
    // Compares a picture with its golden pixel by pixel. A colour channel may be off by up to
    // tolerance, 48 counting as equal and 49 as different, and one pixel in 200 may differ: 1536
    // for a picture of 640 by 480. The sizes must match exactly. A failed ASSERT here leaves this
    // helper, not the calling test.
    void expect_golden(const std::string &name, int tolerance = 48) {
        std::string got = dir_ + "/" + name + ".png";
        std::string golden = std::string(MIRVO_TEST_SOURCE_DIR) + "/golden/" + name + ".png";
        ASSERT_TRUE(std::filesystem::exists(got)) << name;
        // When the variable is set and not empty, the new picture replaces the golden first, so
        // the comparison below then checks the picture against its own copy.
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
                // Rows are found by the stride, which cairo may make longer than the width times 4
                // bytes. Each pixel is read as one 32-bit value with the colour channels in the
                // low 24 bits; the loop below leaves the top byte out.
                uint32_t u = reinterpret_cast<uint32_t *>(cairo_image_surface_get_data(a) +
                                                          (size_t)y * cairo_image_surface_get_stride(a))[x];
                uint32_t v = reinterpret_cast<uint32_t *>(cairo_image_surface_get_data(b) +
                                                          (size_t)y * cairo_image_surface_get_stride(b))[x];
                for (int k = 0; k < 24; k += 8)
                    if (std::abs((int)((u >> k) & 0xFF) - (int)((v >> k) & 0xFF)) > tolerance) {
                        // One channel beyond the tolerance is enough; leaving the channel loop
                        // here keeps a pixel from being counted up to three times.
                        differing++;
                        break;
                    }
            }
        EXPECT_LE(differing, (long)w * h / 200) << name;
        cairo_surface_destroy(a);
        cairo_surface_destroy(b);
    }
    // The chapter's pages, in order.
    std::vector<NEARPTR> pages() const {
        std::vector<NEARPTR> out;
        // The list is followed through next until 0. The limit of 1000 ends the walk if a damaged
        // list runs in a circle, so that the test fails instead of hanging.
        for (NEARPTR p = page_list; p && out.size() < 1000; p = page_host(p)->next)
            out.push_back(p);
        return out;
    }
    // Pages until the chapter has n; each gets a base frame of its own.
    void make_pages(int n) {
        // The page list is walked again in each round, as the last insertion changed its end. The
        // chapter must already have a page, since back() needs one; a chapter that has n pages or
        // more is left as it is.
        while ((int)pages().size() < n) {
            NEARPTR last = pages().back();
            NEARPTR p = ed_insert_page_rec(last, last);
            ASSERT_NE(p, 0);
            NEARPTR f = pool_take_box();
            ASSERT_NE(f, 0);
            // The record of the last page's base frame is copied first and the kind set
            // afterwards, because the copy would overwrite it. The new page thus has the same
            // geometry with an empty frame.
            frame_copy_record(f, page_host(last)->page_frame, 0);
            frame_host(f)->kind = FK_EMPTY;
            page_host(p)->page_frame = f;
        }
    }
    std::string dir_;
    HWND owner_ = nullptr;
};

// Clears the focused edit field and types a value.
std::string retype(const char *text) {
    // Six BACK keys from the end clear a field of up to six characters; a longer text would keep
    // its beginning and the new value would be appended. An empty text only clears the field.
    std::string s = "key END\n";
    for (int i = 0; i < 6; i++)
        s += "key BACK\n";
    return s + "char \"" + text + "\"\n";
}

// ---- Page Layout ----

TEST_F(PageDialogs, PageLayoutOpensOnTheChaptersSizeAndStoresTheChoices) {
    // Size index 0 (none stands for it) opens on the last item.
    struct {
        int16_t index, item;
    } items[] = {{0, 8}, {1, 0}, {2, 1}, {7, 4}, {6, 6}, {5, 8}, {9, 7}};
    // The list is not in the order of the size indexes: index 7 is item 4 and index 6 is item 6.
    // Both index 0 and index 5 give item 8, so the way back from an item needs its own function,
    // checked below with item 3.
    for (const auto &c : items)
        EXPECT_EQ(prop_page_size_item(c.index), c.item) << c.index;
    EXPECT_EQ(prop_page_size_of_item(3), 4);

    chapter_flags = 0x0100 | 0x0008 | 0x0000; // size 0, bit 3 and a high bit kept
    // The picture comes first and shows the form as it opened. L, D and E then set the three low
    // bits, and HOME with one DOWN reaches item 1, which is size index 2 and so 0x0020 in the flag
    // word. With the two kept bits the result is 0x012F.
    std::string script = shot("page_layout") +
                         "key L alt\nkey D alt\nkey E alt\nkey Z alt\nkey HOME\nkey DOWN\n"
                         "key RETURN\n";
    win_input_script_text(script.c_str());
    ASSERT_EQ(prop_page_layout(owner_), 1);
    expect_golden("page_layout");
    // Landscape, double-sided, first page left, letter (item 1: index 2).
    EXPECT_EQ(chapter_flags, 0x0100 | 0x0008 | 0x0007 | 0x0020);
    EXPECT_EQ(page_landscape, 1);
    EXPECT_TRUE(prop_page_req.changed && prop_page_req.from_start && prop_page_req.style);
    EXPECT_EQ(prop_page_req.facing_off, 0);
    // A stored layout leaves cur_page_no at -1, which is not a page number: the numbers the insert
    // tests check start at 0 for the first page.
    EXPECT_EQ(cur_page_no, -1);

    // Cancel changes nothing; a single-sided chapter turns facing pages off.
    win_input_script_text("key S alt\nkey ESCAPE\n"); // Single, cancelled
    // The S key had already changed the choice in the form, so the unchanged flag word shows that
    // choices are stored on OK and not as they are made.
    EXPECT_EQ(prop_page_layout(owner_), 0);
    EXPECT_EQ(chapter_flags, 0x0100 | 0x0008 | 0x0007 | 0x0020);
    win_input_script_text("key S alt\nkey RETURN\n");
    ASSERT_EQ(prop_page_layout(owner_), 1);
    EXPECT_EQ(chapter_flags & CHF_DOUBLE_SIDED, 0);
    EXPECT_EQ(prop_page_req.facing_off, 1);
}

TEST_F(PageDialogs, LandscapeLetterTurnsEveryBaseFrame) {
    make_pages(3);
    // Two pages share a base frame: it is fitted once.
    page_host(pages()[2])->page_frame = page_host(pages()[1])->page_frame;
    // The size index is held from bit 4 up, so 0x0020 is index 2, letter, with the landscape bit
    // clear.
    chapter_flags = 0x0020;
    win_input_script_text("key L alt\nkey RETURN\n");
    ASSERT_EQ(prop_page_layout(owner_), 1);
    for (NEARPTR p : pages()) {
        FRAMEREC *f = frame_host(page_host(p)->page_frame);
        // Measurements are 1200 to the inch: letter is 10200 by 13200, and landscape exchanges the
        // two. The loop visits the shared frame twice and must find the same size both times,
        // which a second exchange would have undone.
        EXPECT_EQ(f->w, 13200);
        EXPECT_EQ(f->h, 10200);
        EXPECT_EQ(f->saved_y, 0);
    }
    // A4 portrait from there.
    win_input_script_text("key P alt\nkey Z alt\nkey HOME\nkey DOWN\nkey DOWN\nkey DOWN\nkey DOWN\nkey DOWN\n"
                          "key DOWN\nkey RETURN\n");
    // HOME and six DOWN keys reach item 6, which is size index 6. The frames must come back from
    // landscape to 8.27 by 11.69 inches, that is 9924 by 14028.
    ASSERT_EQ(prop_page_layout(owner_), 1);
    EXPECT_EQ((chapter_flags & CHF_SIZE_MASK) >> 4, 6);
    FRAMEREC *f = frame_host(page_host(pages()[0])->page_frame);
    EXPECT_EQ(f->w, 9924);
    EXPECT_EQ(f->h, 14028);
}

// ---- Insert/Remove Pages ----

TEST_F(PageDialogs, NumberOfPagesTakesAtMostTwoDigits) {
    // The beep counter runs on across tests, so only its growth from here is compared.
    int beeps = win_beep_count();
    // A third digit beeps and the two-digit text stays; a letter too.
    std::string script = retype("12") + "char \"3\"\nchar \"x\"\n" + shot("page_insert") + "key ESCAPE\n";
    win_input_script_text(script.c_str());
    EXPECT_EQ(prop_insert_pages(owner_), 0);
    expect_golden("page_insert");
    EXPECT_EQ(win_beep_count() - beeps, 2);
    EXPECT_EQ(pages().size(), 1u) << "Cancel inserts nothing";

    // An empty field disables OK: RETURN does nothing until a digit is typed.
    script = retype("") + "key RETURN\nchar \"2\"\nkey RETURN\n";
    win_input_script_text(script.c_str());
    // The first RETURN finds OK disabled and leaves the form open. Had it closed the form, the
    // digit 2 would not have reached the field and the chapter would not grow from 1 page to 3.
    EXPECT_EQ(prop_insert_pages(owner_), 1);
    EXPECT_EQ(pages().size(), 3u);
}

TEST_F(PageDialogs, InsertBeforeAndAfterTheCurrentPage) {
    make_pages(3);
    std::vector<NEARPTR> before = pages();
    // The second page gets columns, frame flags and page flags of its own, so that the checks can
    // tell what an inserted page copies, what it drops, and that it did not copy from another
    // page.
    FRAMEATTR *a = frame_attr(page_host(before[1])->page_frame);
    a->columns = 2;
    frame_host(page_host(before[1])->page_frame)->flags = 0x1234;
    cur_page = before[1];
    page_data(before[1])->page_flags = PAGE_RESTART | 3;
    // Two pages after page 2: copies of its base frame, empty, numbered on
    // in its style without its restart.
    win_input_script_text((retype("2") + "key A alt\nkey RETURN\n").c_str());
    ASSERT_EQ(prop_insert_pages(owner_), 1);
    std::vector<NEARPTR> now = pages();
    ASSERT_EQ(now.size(), 5u);
    EXPECT_EQ(now[0], before[0]);
    EXPECT_EQ(now[1], before[1]);
    EXPECT_EQ(now[4], before[2]);
    // The inserted pages are at indexes 2 and 3, between the old second and third page. Each is
    // checked against the marks set above: its own empty base frame with two columns, and no
    // frames on the page.
    for (int i : {2, 3}) {
        NEARPTR base = page_host(now[i])->page_frame;
        EXPECT_NE(base, page_host(before[1])->page_frame);
        EXPECT_EQ(frame_host(base)->kind & FK_KIND_MASK, FK_EMPTY);
        // Of 0x1234 the high byte 0x12 is copied and the low byte 0x34 becomes 0.
        EXPECT_EQ(frame_host(base)->flags, 0x1200) << "the second flag byte only";
        EXPECT_EQ(frame_attr(base)->columns, 2);
        EXPECT_EQ(page_host(now[i])->frames, 0);
        EXPECT_EQ(page_data(now[i])->page_flags, 3);
    }
    // The first inserted page becomes the current one, and both numbers count from 0, so the third
    // page is 2.
    EXPECT_EQ(cur_page, now[2]);
    EXPECT_EQ(cur_page_no, 2);
    EXPECT_EQ(prop_page_req.show_page, 2);

    // One page before the first: it copies the first page's base frame.
    cur_page = now[0];
    win_input_script_text("key B alt\nkey RETURN\n");
    ASSERT_EQ(prop_insert_pages(owner_), 1);
    ASSERT_EQ(pages().size(), 6u);
    EXPECT_EQ(pages()[1], now[0]);
    // Inserting before the first page changes the head of the list. The new page must be both the
    // head and the current page, with the old first page behind it.
    EXPECT_EQ(cur_page, pages()[0]);
    EXPECT_EQ(cur_page_no, 0);
}

TEST_F(PageDialogs, PagesSharingTheBaseFrameGetACopyOfTheirOwn) {
    make_pages(3);
    NEARPTR shared = page_host(pages()[0])->page_frame;
    for (NEARPTR p : pages())
        page_host(p)->page_frame = shared;
    cur_page = pages()[0];
    std::vector<NEARPTR> before = pages();
    win_input_script_text("key RETURN\n");
    // No key chooses a count or a place, so this uses what the form opens with: one page after the
    // current one. With S shared by pages 1 to 3, page 1 keeps S, the new page gets its own frame,
    // and the two pages behind it get one more copy between them.
    ASSERT_EQ(prop_insert_pages(owner_), 1);
    std::vector<NEARPTR> now = pages();
    ASSERT_EQ(now.size(), 4u);
    EXPECT_EQ(page_host(now[0])->page_frame, shared);
    NEARPTR copy = page_host(now[2])->page_frame;
    EXPECT_NE(copy, shared);
    EXPECT_NE(copy, page_host(now[1])->page_frame);
    EXPECT_EQ(page_host(now[3])->page_frame, copy) << "one copy for all the following pages";
}

TEST_F(PageDialogs, RemovePagesStopsAtTheEndAndKeepsOnePage) {
    struct Case {
        int from;  // 1-based current page of a 4-page chapter
        int count; // asked
        int left;  // pages left
        int current;
    } cases[] = {{3, 5, 2, 2}, {1, 5, 1, 1}, {2, 1, 3, 2}, {4, 1, 3, 3}};
    // The removal starts at the current page and is cut off at the chapter's end: from page 3 of
    // 4, asking for 5 removes two. From page 1 it would take all four, so the last one is kept.
    // The current page is then the one that moved up into the gap, or the last one left.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.from);
        make_pages(4);
        std::vector<NEARPTR> before = pages();
        cur_page = before[c.from - 1];
        // The answer line is for the question that the form asks after RETURN, but it stands
        // before that key so that it is ready when the question comes up.
        std::string script = retype(std::to_string(c.count).c_str()) + "key R alt\nanswer IDOK\nkey RETURN\n";
        win_input_script_text(script.c_str());
        ASSERT_EQ(prop_insert_pages(owner_), 1);
        ASSERT_EQ((int)pages().size(), c.left);
        EXPECT_EQ(cur_page_no, c.current - 1);
        EXPECT_EQ(cur_page, pages()[c.current - 1]);
        if (c.from == 1) {
            EXPECT_EQ(pages()[0], before[3]) << "the pages from the current one on go";
        }
        // Back to one page for the next case.
        while (pages().size() > 1) {
            cur_page = pages()[1];
            // The run starts at the second page and 10 is more than the pages that follow, so one
            // call leaves the first page alone.
            prop_remove_page_run(10);
        }
        // The page that was current has just been removed; the next case must not start from it.
        cur_page = page_list;
    }
}

TEST_F(PageDialogs, RemoveAsksFirstAndNeverEmptiesTheChapter) {
    make_pages(2);
    // The question answered Cancel removes nothing.
    win_input_script_text("key R alt\nanswer IDCANCEL\nkey RETURN\n");
    EXPECT_EQ(prop_insert_pages(owner_), 0);
    EXPECT_EQ(pages().size(), 2u);
    // A one-page chapter is left alone without a question.
    while (pages().size() > 1) {
        cur_page = pages()[1];
        prop_remove_page_run(1);
    }
    cur_page = page_list;
    // This script has no answer line, unlike the one above, because a chapter of one page must
    // return before the question is asked.
    win_input_script_text("key R alt\nkey RETURN\n");
    EXPECT_EQ(prop_insert_pages(owner_), 0);
    EXPECT_EQ(pages().size(), 1u);
    // A count of 0 does nothing.
    win_input_script_text((retype("0") + "key RETURN\n").c_str());
    EXPECT_EQ(prop_insert_pages(owner_), 0);
    EXPECT_EQ(pages().size(), 1u);
}

// ---- Sizing & Scaling ----

TEST_F(PageDialogs, NaturalSizeOfAPictureHeader) {
    struct Case {
        uint16_t across, lines, pixel_w, pixel_h;
        int16_t answer, w, h;
    } cases[] = {
        {600, 400, 254, 254, 1, 7200, 4800},
        {3, 3, 10, 10, 1, 1, 1},                   // 360 / 254 rounds to 1
        {60000, 40000, 254, 254, 1, 22500, 15000}, // halved five times
        {0, 400, 254, 254, 0, -1, -1},             // no pixels: no natural size
        {600, 0, 254, 254, 0, -1, -1},             // no lines
        {600, 400, 0, 254, 0, -1, -1},             // no microns
        {600, 400, 254, 0, 0, -1, -1},
    };
    // The size is pixels times microns per pixel, converted at 1200 to the inch: 600 pixels of 254
    // microns are 6 inches, or 7200. For the large header 720000 by 480000 is halved until both
    // sides fit a signed 16-bit value; four halvings still give 45000, the fifth 22500 by 15000.
    for (const Case &c : cases) {
        // The start values of -1 show that the outputs are left untouched when the function
        // answers 0.
        int16_t w = -1, h = -1;
        EXPECT_EQ(prop_natural_size(c.across, c.lines, c.pixel_w, c.pixel_h, &w, &h), c.answer) << c.across;
        EXPECT_EQ(w, c.w) << c.across;
        EXPECT_EQ(h, c.h) << c.across;
    }
    struct Prop {
        int16_t nw, nh, w, h_in, w_out, h_out;
    } props[] = {
        {7200, 4800, 3600, 0, 3600, 2400},
        {100, 1000, 5000, 0, 3276, 32767}, // the height is capped, the width follows
        {0, 0, 3600, 77, 3600, 77},        // without a natural size nothing follows
    };
    // The height is width times natural height over natural width: 3600 * 4800 / 7200 = 2400. In
    // the second row that would be 50000, so the height stops at 32767 and the width is worked
    // back from it, 32767 * 100 / 1000, with the fraction dropped to 3276.
    for (const Prop &p : props) {
        int16_t w = p.w, h = p.h_in;
        prop_keep_proportion(p.nw, p.nh, &w, &h);
        EXPECT_EQ(w, p.w_out) << p.nw;
        EXPECT_EQ(h, p.h_out) << p.nw;
    }
}

class FrameForms : public PageDialogs {
  protected:
    // An image frame whose file entry keeps the picture header given.
    NEARPTR image_frame(uint16_t across, uint16_t lines, uint16_t microns) {
        NEARPTR f = frame(1200, 1200, 4800, 3600, FK_IMAGE);
        NEARPTR e = chp_file_new(CHPK_IMAGE, 0);
        EXPECT_NE(e, 0);
        CHPFILEDESC *d = chp_file_desc(e);
        d->extent[0] = across;
        d->extent[1] = lines;
        // Both directions get the same microns, so the pixels are square and the natural
        // proportion is that of the pixel counts.
        d->pixels[0] = d->pixels[1] = microns;
        frame_host(f)->file_entry = e;
        return f;
    }
};

TEST_F(FrameForms, SizingScalingByNaturalSizeKeepsTheProportion) {
    NEARPTR f = image_frame(600, 400, 254);
    // The limit of 17 leaves room for 16 characters and the closing zero. The name appears in the
    // form's title, which is checked below.
    snprintf(frame_attr(f)->tag_name, 17, "Figure");
    frame_host(f)->x = -600; // shown as 0.50 with the minus sign
    // By Size: the picture takes its natural size, 7200 x 4800; then a
    // width of 3 inches gives a height of 2 inches.
    std::string script;
    // B switches to By Size before the shot, so the picture shows the natural size filled in. The
    // width of 4.5 typed after it would be 5400; the form is cancelled, and the frame must still
    // be 4800 wide.
    script = "key B alt\n" + shot("sizing") + "key W alt\n" + retype("4.5") + "key ESCAPE\n";
    win_input_script_text(script.c_str());
    EXPECT_EQ(prop_sizing_scaling(f), 0);
    expect_golden("sizing");
    EXPECT_STREQ(prop_title_text(), "\"Figure\" Sizing and Scaling");
    EXPECT_EQ(frame_host(f)->flags & FF_SIZE_BY_SIZE, 0) << "Cancel puts the flag word back";
    EXPECT_EQ(frame_host(f)->w, 4800);

    win_input_script_text("key B alt\nkey RETURN\n");
    ASSERT_EQ(prop_sizing_scaling(f), 1);
    FRAMEATTR *a = frame_attr(f);
    EXPECT_EQ(frame_host(f)->flags & FF_SIZE_BY_SIZE, FF_SIZE_BY_SIZE);
    EXPECT_EQ(a->init_w, 7200);
    EXPECT_EQ(a->init_h, 4800);
    EXPECT_EQ(frame_host(f)->x, -600) << "the sign is kept";
    EXPECT_TRUE(prop_req.reformat && prop_req.chapter_changed);
}

TEST_F(FrameForms, SizingScalingHeightFollowsTheEnteredWidth) {
    NEARPTR f = image_frame(600, 400, 254);
    frame_host(f)->flags |= FF_SIZE_BY_SIZE;
    frame_attr(f)->init_w = 7200;
    frame_attr(f)->init_h = 4800;
    // The stored picture size is 7200 by 4800, so a new width of 3 inches, 3600, has to bring the
    // height to 2400 without the height field being touched.
    std::string script = "key I alt\n" + retype("3") + "key RETURN\n";
    win_input_script_text(script.c_str());
    ASSERT_EQ(prop_sizing_scaling(f), 1);
    EXPECT_EQ(frame_attr(f)->init_w, 3600);
    EXPECT_EQ(frame_attr(f)->init_h, 2400);
}

TEST_F(FrameForms, SizingScalingEdgeCases) {
    // A header of 0 pixels gives no natural size: By Size keeps the size
    // the fitted picture had (the frame's inner size), nothing divides by 0.
    NEARPTR f = image_frame(0, 400, 254);
    frame_attr(f)->init_w = 1000;
    frame_attr(f)->init_h = 700;
    win_input_script_text("key B alt\nkey RETURN\n");
    ASSERT_EQ(prop_sizing_scaling(f), 1);
    // The frame is 4800 by 3600 with no margins set, so its inner size is the whole frame. The
    // stored 1000 by 700 must give way to it.
    EXPECT_EQ(frame_attr(f)->init_w, 4800);
    EXPECT_EQ(frame_attr(f)->init_h, 3600);

    // A width beyond the field's limit (30 inches) is refused and the
    // last one kept.
    win_input_script_text(("key W alt\n" + retype("30") + "key RETURN\n").c_str());
    ASSERT_EQ(prop_sizing_scaling(f), 1);
    EXPECT_EQ(frame_host(f)->w, 4800);

    // A text frame has no picture values: they become 0 at once.
    NEARPTR t = frame(1200, 1200, 2400, 2400, FK_TEXT);
    // Two picture values and one other, gap_h, are set. The form is then cancelled, so what
    // becomes 0 was cleared on opening, and gap_h shows that the clearing is limited to picture
    // values.
    frame_attr(t)->init_w = 55;
    frame_attr(t)->pic_x = 9;
    frame_attr(t)->gap_h = 120;
    win_input_script_text("key ESCAPE\n");
    EXPECT_EQ(prop_sizing_scaling(t), 0);
    EXPECT_EQ(frame_attr(t)->init_w, 0);
    EXPECT_EQ(frame_attr(t)->pic_x, 0);
    EXPECT_EQ(frame_attr(t)->gap_h, 120);
    // Flow text around off sets bit 3.
    win_input_script_text("key F alt\nkey DOWN\nkey RETURN\n");
    ASSERT_EQ(prop_sizing_scaling(t), 1);
    EXPECT_EQ(frame_host(t)->flags & FF_NO_RUNAROUND, FF_NO_RUNAROUND);
}

// ---- Repeating Frame ----

TEST_F(FrameForms, RepeatingFrameOnAllPagesAndHiddenHere) {
    make_pages(3);
    // The repeat words are cleared first, so that a bit found later was set by the form and not by
    // make_pages.
    for (NEARPTR p : pages())
        page_host(p)->repeat = 0;
    cur_page = pages()[1];
    NEARPTR f = frame(1200, 1200, 2400, 2400, FK_TEXT);
    std::string script = "key R alt\nkey DOWN\nkey DOWN\nkey DOWN\n" + shot("repeating") + "key RETURN\n";
    win_input_script_text(script.c_str());
    ASSERT_EQ(prop_repeating_frame(f), 1);
    expect_golden("repeating");
    EXPECT_EQ(frame_host(f)->flags & (FF_REPEAT_LEFT | FF_REPEAT_RIGHT), FF_REPEAT_LEFT | FF_REPEAT_RIGHT);
    // The slot number is also the bit number in a page's repeat word: slot 3 is 0x0008, and slots
    // 3 to 8 together are 0x01F8.
    EXPECT_EQ(special_frames[3], f) << "the first user slot";
    for (NEARPTR p : pages())
        EXPECT_EQ(page_host(p)->repeat & 0x0008, 0x0008);
    EXPECT_EQ(cur_page_no, 0);

    // Hidden on this page; then Show All shows every repeating frame here.
    win_input_script_text("key H alt\nkey RETURN\n");
    ASSERT_EQ(prop_repeating_frame(f), 1);
    // Hiding clears the frame's bit in the second page's word, while the frame keeps its slot and
    // its repeat flags and the first page goes on showing it.
    EXPECT_EQ(page_host(pages()[1])->repeat & 0x0008, 0);
    EXPECT_EQ(page_host(pages()[0])->repeat & 0x0008, 0x0008);
    win_input_script_text("key A alt\nkey RETURN\n");
    ASSERT_EQ(prop_repeating_frame(f), 1);
    // Show All sets the bits of the whole range of slots 3 to 8, although only slot 3 holds a
    // frame here.
    EXPECT_EQ(page_host(pages()[1])->repeat & 0x01F8, 0x01F8);

    // Not repeating any more: the slot is freed, the page bits stay.
    win_input_script_text("key R alt\nkey UP\nkey UP\nkey UP\nkey RETURN\n");
    ASSERT_EQ(prop_repeating_frame(f), 1);
    EXPECT_EQ(frame_host(f)->flags & (FF_REPEAT_LEFT | FF_REPEAT_RIGHT), 0);
    EXPECT_EQ(special_frames[3], 0);
    EXPECT_EQ(page_host(pages()[0])->repeat & 0x0008, 0x0008);
}

TEST_F(FrameForms, RepeatingFrameWithEverySlotTaken) {
    NEARPTR frames[7];
    for (int i = 0; i < 7; i++)
        frames[i] = frame((int16_t)(600 * i), 600, 500, 500, FK_TEXT);
    // Six of the seven frames fill slots 3 to 8. The seventh is then turned away with alert 22
    // before the form opens, which is why no script is needed for that call.
    for (int s = 3; s <= 8; s++)
        special_frames[s] = frames[s - 3];
    alert_rec_install(0);
    EXPECT_EQ(prop_repeating_frame(frames[6]), 0);
    EXPECT_EQ(alert_rec_count_number(22), 1);
    for (int s = 3; s <= 8; s++)
        EXPECT_EQ(special_frames[s], frames[s - 3]);
    alert_set_sink(nullptr);
    // Cancel on a frame that took a free slot gives the slot back.
    special_frames[8] = 0;
    // One DOWN makes the frame repeat and so takes slot 8 while the form is still open. ESCAPE
    // must undo both the slot and the flag.
    win_input_script_text("key R alt\nkey DOWN\nkey ESCAPE\n");
    EXPECT_EQ(prop_repeating_frame(frames[6]), 0);
    EXPECT_EQ(special_frames[8], 0);
    EXPECT_EQ(frame_host(frames[6])->flags & FF_REPEAT_LEFT, 0);
    // The slots are global and would otherwise still name this test's frames.
    for (int s = 3; s <= 8; s++)
        special_frames[s] = 0;
}

// ---- Margins & Columns ----

TEST_F(PageDialogs, MarginCorrectionCases) {
    // The first four numbers of a MARGCOLS value are top, bottom, left and right, while the
    // expected results below are listed as left, right, top and bottom.
    struct Case {
        const char *what;
        int16_t w, h;
        int columns;
        MARGCOLS in;
        int16_t changed;
        uint16_t left, right, top, bottom, gutter1, gutter2, width4;
    } cases[] = {
        {"margins filling a 2-inch frame",
         2400,
         2400,
         1,
         {0, 0, 1200, 1200, 0, {}, {}, {}, {1200}},
         1,
         600,
         600,
         0,
         0,
         0,
         0,
         0},
        {"top and bottom against the height",
         4800,
         1000,
         1,
         {600, 600, 0, 0, 0, {}, {}, {}, {4800}},
         1,
         0,
         0,
         250,
         250,
         0,
         0,
         0},
        {"a crowded gutter",
         7200,
         7200,
         3,
         {0, 0, 0, 0, 0, {}, {}, {2400}, {2200, 2200, 2200}},
         1,
         0,
         0,
         0,
         0,
         300,
         300,
         0},
        {"sound values stay",
         7200,
         7200,
         2,
         {0, 0, 600, 600, 0, {}, {}, {300}, {2850, 2850}},
         0,
         600,
         600,
         0,
         0,
         300,
         0,
         0},
        {"unused slots become 0",
         7200,
         7200,
         2,
         {0, 0, 0, 0, 0, {}, {}, {300, 300}, {3450, 3450, 0, 99}},
         1,
         0,
         0,
         0,
         0,
         300,
         0,
         0},
    };
    for (Case c : cases) {
        SCOPED_TRACE(c.what);
        // Margins that use up the whole side become a quarter of it each: 1200 + 1200 in a width
        // of 2400 gives 600 and 600, and 600 + 600 in a height of 1000 gives 250 and 250. With
        // three columns a gutter of 2400 brings both gutters to 300. With two columns the second
        // gutter and the fourth width are unused and are cleared, which also counts as a change.
        EXPECT_EQ(prop_margins_correct(&c.in, c.w, c.h, c.columns), c.changed);
        EXPECT_EQ(c.in.left, c.left);
        EXPECT_EQ(c.in.right, c.right);
        EXPECT_EQ(c.in.top, c.top);
        EXPECT_EQ(c.in.bottom, c.bottom);
        EXPECT_EQ(c.in.gutter[0], c.gutter1);
        EXPECT_EQ(c.in.gutter[1], c.gutter2);
        EXPECT_EQ(c.in.width[3], c.width4);
    }
}

TEST_F(FrameForms, MarginsColumnsThreeEqualColumns) {
    NEARPTR f = frame(1200, 1200, 7200, 4800, FK_TEXT);
    frame_recalc_columns(f);
    FRAMEATTR *a = frame_attr(f);
    a->columns = 2;
    frame_recalc_columns(f);
    // Three columns: equal widths, width 4 and gutter 3 disabled; the
    // gutter comes from the base frame when the frame has none.
    frame_attr(page_frame)->margcols[1].gutter[0] = 240;
    std::string script = "key 3 alt\n" + shot("margins") + "key RETURN\n";
    win_input_script_text(script.c_str());
    ASSERT_EQ(prop_margins_columns(f), 1);
    expect_golden("margins");
    a = frame_attr(f);
    EXPECT_EQ(a->columns, 3);
    // Both side blocks must end up alike. Three columns have two gutters, so 2 * 240 = 480 is
    // taken off the width of 7200 before it is divided, and the third gutter and fourth width are
    // 0.
    for (int side = 0; side < 2; side++) {
        const MARGCOLS &m = a->margcols[side];
        EXPECT_EQ(m.gutter[0], 240);
        EXPECT_EQ(m.gutter[1], 240);
        EXPECT_EQ(m.gutter[2], 0);
        EXPECT_EQ(m.width[0], frame_column_width(7200 - 480, 3));
        EXPECT_EQ(m.width[2], m.width[0]);
        EXPECT_EQ(m.width[3], 0);
    }
    // The tree still holds the states of the form just closed. The object numbers are positions in
    // the form's resource, so a change to that form has to be followed here.
    EXPECT_TRUE(dlg_tree[25].ob_state & OBS_DISABLED) << "width 4";
    EXPECT_TRUE(dlg_tree[32].ob_state & OBS_DISABLED) << "gutter 3";
    EXPECT_FALSE(dlg_tree[24].ob_state & OBS_DISABLED) << "width 3";
    EXPECT_TRUE(prop_req.reformat && prop_req.chapter_changed && prop_req.menus);
}

TEST_F(FrameForms, MarginsColumnsMirrorToTheFacingPage) {
    chapter_flags = 0x0020 | CHF_DOUBLE_SIDED | CHF_FIRST_LEFT; // page 1 is a left page
    NEARPTR f = frame(1200, 1200, 7200, 4800, FK_TEXT);
    frame_recalc_columns(f);
    // The right margin differs from the left one about to be typed, so that an exchange can be
    // told from a plain copy.
    frame_attr(f)->margcols[0].right = 300;
    // The left-page block's left margin becomes 1 inch: the right-page
    // block takes the same margins with left and right exchanged.
    win_input_script_text(("key E alt\n" + retype("1") + "key RETURN\n").c_str());
    ASSERT_EQ(prop_margins_columns(f), 1);
    const FRAMEATTR *a = frame_attr(f);
    EXPECT_EQ(a->margcols[0].left, 1200);
    EXPECT_EQ(a->margcols[0].right, 300);
    EXPECT_EQ(a->margcols[1].left, 300);
    EXPECT_EQ(a->margcols[1].right, 1200);
    // The column takes what both margins leave, 7200 - (1200 + 300). It has to be worked out again
    // after the margin changes.
    EXPECT_EQ(a->margcols[0].width[0], frame_column_width(7200 - 1500, 1));

    // Cancel leaves the frame alone.
    win_input_script_text(("key E alt\n" + retype("2") + "key ESCAPE\n").c_str());
    EXPECT_EQ(prop_margins_columns(f), 0);
    EXPECT_EQ(frame_attr(f)->margcols[0].left, 1200);
}

TEST_F(FrameForms, MarginsColumnsCorrectsImpossibleMarginsWithAnAlert) {
    NEARPTR f = frame(1200, 1200, 2400, 2400, FK_TEXT);
    frame_recalc_columns(f);
    alert_rec_install(0);
    win_input_script_text(
        ("key E alt\n" + retype("1") + "key G alt\n" + retype("1") + "key RETURN\n").c_str());
    // Each inch is a valid entry by itself, but the two together fill the 2400 wide frame. The
    // form still closes as accepted, with one alert, both margins reduced to 600, and the column
    // worked out from the remaining 1200.
    ASSERT_EQ(prop_margins_columns(f), 1);
    EXPECT_EQ(alert_rec_count_number(57), 1);
    const MARGCOLS &m = frame_attr(f)->margcols[1];
    EXPECT_EQ(m.left, 600);
    EXPECT_EQ(m.right, 600);
    EXPECT_EQ(m.width[0], frame_column_width(1200, 1));
    alert_set_sink(nullptr);
}

// ---- Anchors & Captions ----

TEST_F(PageDialogs, LabelCounterCodes) {
    struct {
        const char *label;
        uint16_t bits;
    } cases[] = {
        {"Table [T#]", 0x20}, {"[F#] of [t#]", 0x60}, {"Figure [f#]", 0x40},
        {"no code", 0},       {"[X#] and [", 0},      {"", 0},
    };
    // Bit 0x20 is set for a table code and 0x40 for a figure code, in capital or small letters,
    // and a label with both gives 0x60. An unknown letter or a bracket left open adds nothing.
    for (const auto &c : cases)
        EXPECT_EQ(prop_label_counters(c.label), c.bits) << c.label;
}

TEST_F(FrameForms, CaptionBelowWithAFigureCounterAndItsRemoval) {
    NEARPTR f = frame(1200, 1200, 4800, 3600, FK_TEXT);
    snprintf(frame_attr(f)->tag_name, 17, "Picture");
    // The script fills the anchor, moves down the caption list in two steps, and types the start
    // of the label. The F key then appends the counter code itself, which is why the stored label
    // ends in [F#] although the script does not type it.
    std::string script = "key A alt\n" + retype("Logo") +
                         "key C alt\nkey DOWN\nkey C alt\nkey DOWN\nkey L alt\n"
                         "char \"Figure \"\nkey F alt\n" +
                         shot("anchors") + "key RETURN\n";
    win_input_script_text(script.c_str());
    ASSERT_EQ(prop_anchors_captions(f), 1);
    expect_golden("anchors");
    EXPECT_STREQ(prop_title_text(), "\"Picture\" Anchor and Caption");
    FRAMEATTR *a = frame_attr(f);
    EXPECT_STREQ(a->anchor, "Logo");
    EXPECT_STREQ(prop_last_anchor, "Logo");
    EXPECT_TRUE(frame_host(f)->flags & FF_HAS_CAPTION);
    ASSERT_NE(a->caption_def, 0);
    const CAPDEF *c = reinterpret_cast<const CAPDEF *>(near_host(a->caption_def, sizeof(CAPDEF)));
    // The mask limits the check to the position and counter bits it covers; 0x40 is the figure
    // counter bit that the label codes give. The label's text starts 6 bytes into its own record,
    // reached through the far pointer label_def.
    EXPECT_EQ(c->flags & 0x6F, CAP_BELOW | 0x40);
    EXPECT_STREQ(reinterpret_cast<const char *>(far_host(c->label_def, 84) + 6), "Figure [F#]");
    NEARPTR cap = frame_caption_of(f);
    ASSERT_NE(cap, 0);
    EXPECT_EQ(frame_host(f)->next, cap) << "the caption frame follows its frame";
    EXPECT_EQ(frame_host(cap)->kind & FK_KIND_MASK, FK_CAPTION);
    EXPECT_EQ(frame_host(cap)->y, 1200 + 3600) << "below";
    EXPECT_EQ(frame_host(cap)->h, CAP_DEFAULT_HEIGHT);
    EXPECT_NE(frame_host(cap)->text, 0);
    EXPECT_TRUE(prop_req.captions && prop_req.chapter_changed && prop_req.reformat);

    // Captions off: the caption frame and its definition go.
    win_input_script_text("key C alt\nkey HOME\nkey RETURN\n");
    ASSERT_EQ(prop_anchors_captions(f), 1);
    EXPECT_FALSE(frame_host(f)->flags & FF_HAS_CAPTION);
    EXPECT_EQ(frame_attr(f)->caption_def, 0);
    EXPECT_EQ(frame_caption_of(f), 0);
    // The old handle is compared as a plain number and not looked up, because the caption frame it
    // named has been removed.
    EXPECT_NE(frame_host(f)->next, cap);
}

TEST_F(FrameForms, AnchorNamesMustDifferFromOrdinaryFrames) {
    NEARPTR f = frame(1200, 1200, 2400, 2400, FK_TEXT);
    NEARPTR other = frame(4800, 1200, 2400, 2400, FK_TEXT);
    NEARPTR repeating = frame(4800, 4800, 2400, 2400, FK_TEXT);
    snprintf(frame_attr(f)->anchor, 17, "Chart");
    snprintf(frame_attr(other)->anchor, 17, "Table");
    snprintf(frame_attr(repeating)->anchor, 17, "Logo");
    frame_host(repeating)->flags |= FF_REPEAT_LEFT | FF_REPEAT_RIGHT;
    // The two bits are set beforehand so that the check after the loop can see the form clear
    // them.
    frame_host(f)->flags |= 0x0108;
    alert_rec_install(0);
    struct Case {
        const char *typed, *stored;
        int alerts;
    } cases[] = {
        {"CHART", "CHART", 0}, // the case only: no other frame is looked at
        {"Logo", "Logo", 0},   // a repeating frame's name does not count
        {"table", "", 1},      // another ordinary frame has it: alert 5, the field emptied, the form stays
    };
    // The cases build on each other, since each starts from the name the last one stored: Chart,
    // CHART, Logo, then empty. Their order matters.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        alert_rec_clear();
        std::string script = "key A alt\n" + retype(c.typed) + "key RETURN\n";
        // The refused name leaves the form open with an empty field, so a second RETURN is needed
        // to close it; that stores the empty name. "table" clashes with "Table", so names are
        // compared without regard to case.
        if (c.alerts)
            script += "key RETURN\n";
        win_input_script_text(script.c_str());
        ASSERT_EQ(prop_anchors_captions(f), 1);
        EXPECT_STREQ(frame_attr(f)->anchor, c.stored);
        EXPECT_EQ(alert_rec_count_number(5), c.alerts);
    }
    EXPECT_EQ(frame_host(f)->flags & 0x0108, 0) << "a changed name is placed anew";
    alert_set_sink(nullptr);
    // The page's base frame has no anchor or caption.
    EXPECT_EQ(prop_anchors_captions(page_frame), 0);
}

TEST_F(FrameForms, NewCaptionTakesTheCounterFormatOfTheCaptionBefore) {
    NEARPTR first = frame(1200, 1200, 2400, 1200, FK_TEXT);
    NEARPTR second = frame(1200, 4800, 2400, 1200, FK_TEXT);
    NEARPTR def = caption_add(page, first);
    ASSERT_NE(def, 0);
    // The first frame is marked as having a caption before the second caption is made, so that it
    // counts as the caption before it.
    frame_host(first)->flags |= FF_HAS_CAPTION;
    const CAPDEF *c = reinterpret_cast<const CAPDEF *>(near_host(def, sizeof(CAPDEF)));
    // The word at offset 2 of the label record is the counter format. It is changed in the first
    // caption, and the same value in the second shows that it was taken over.
    far_pokew(c->label_def + 2, 0x83);
    NEARPTR def2 = caption_add(page, second);
    ASSERT_NE(def2, 0);
    const CAPDEF *c2 = reinterpret_cast<const CAPDEF *>(near_host(def2, sizeof(CAPDEF)));
    EXPECT_EQ(far_peekw(c2->label_def + 2), 0x83);
    EXPECT_EQ(frame_attr(second)->caption_def, def2);
    // Without a page only the definition is made.
    NEARPTR third = frame(4800, 4800, 1200, 1200, FK_TEXT);
    NEARPTR def3 = caption_add(0, third);
    // A definition without a caption frame is a valid state, and caption_remove below has to clear
    // it too.
    ASSERT_NE(def3, 0);
    EXPECT_EQ(frame_caption_of(third), 0);
    caption_remove(page, second);
    EXPECT_EQ(frame_attr(second)->caption_def, 0);
    EXPECT_EQ(frame_caption_of(second), 0);
    caption_remove(page, first);
    caption_remove(page, third);
    EXPECT_EQ(frame_attr(third)->caption_def, 0);
}

// ---- Multi-Chapter Operations ----

class PublicationDialog : public PageDialogs {
  protected:
    void SetUp() override {
        PageDialogs::SetUp();
        answers.clear();
        prop_pub_host = PUBDLGHOST{};
        // The hook stands in for the file dialog and hands out the queued names in order; an empty
        // queue answers 0, as if no file had been chosen. A lambda that fits a plain function
        // pointer cannot capture the fixture, so the queue is a static member.
        prop_pub_host.choose_file = [](int, const char *, char *out) -> int {
            if (answers.empty())
                return 0;
            snprintf(out, 80, "%s", answers.front().c_str());
            answers.pop_front();
            return 1;
        };
        prop_pub_load("");
        for (const char *name : {"FIRST", "SECOND", "THIRD", "FOURTH"})
            write_chapter(name);
        std::ofstream(path("NOTES.TXT")) << "not a chapter\r\n";
        // The list's item height, for the clicks.
        win_input_script_text("key ESCAPE\n");
        prop_publication(owner_);
        // The dialog is opened and closed once just to measure the list. The click positions in
        // these tests are multiples of h, so they follow the font in use; with h above 6 an item's
        // middle is at least 3 pixels from its edges.
        h = prop_pub.item_height;
        ASSERT_GT(h, 6);
    }
    void TearDown() override {
        // The hooks and the alert sink are global. They are put back here so that this also
        // happens when a test stops early.
        prop_pub_host = PUBDLGHOST{};
        alert_set_sink(nullptr);
        PageDialogs::TearDown();
    }
    std::string path(const std::string &name) const { return dir_ + "/" + name; }
    void write_chapter(const std::string &name) {
        std::ofstream f(path(name + ".CHP"), std::ios::binary);
        // The style sheet at column 42 of the "#D" line, a text's path at
        // column 6 of its line.
        f << "#D" << std::string(40, ' ') << "C:\\SAMPLE.STY\r\n#T    C:\\" << name << ".TXT\r\n\x1A";
    }
    // Adds the chapters named through Add Chapter.
    std::string add(std::initializer_list<const char *> names) {
        // Queues one file name for each Add Chapter key it returns. Names are used up in the order
        // queued, so a name for a later Save As or Open has to be pushed after this call, and one
        // for an earlier key before it.
        std::string script;
        for (const char *n : names) {
            answers.push_back(std::string("D:\\") + n + ".CHP");
            script += "key A alt\n";
        }
        return script;
    }
    // A click in the list at a height (pixels from its top).
    std::string click(int y) const {
        // The click goes to the list box, whose own coordinates are used; the script then returns
        // to the dialog so that the keys after it reach the dialog's buttons.
        return "window class=LISTBOX\nclick 20 " + std::to_string(y) +
               "\nwindow \"Multi-Chapter Operations\"\n";
    }
    std::vector<std::string> chapters() const {
        std::vector<std::string> out;
        for (int i = 0; i < pub_count; i++)
            out.push_back(pub_list[i] + 1);
        return out;
    }
    static std::deque<std::string> answers;
    int h = 0;
};
std::deque<std::string> PublicationDialog::answers;

TEST_F(PublicationDialog, AddChaptersAndDragOneToABoundary) {
    alert_rec_install(0);
    answers.push_back("D:\\NOTES.TXT");
    // The click in the middle of the second item selects SECOND. The move to 3 * h + 1 is close
    // enough to the line between items three and four to show the drop cursor for the shot, and
    // the click at 3 * h drops the chapter there, behind THIRD.
    std::string script = "key A alt\n" + add({"FIRST", "SECOND", "THIRD", "FOURTH"}) + click(h + h / 2) +
                         "window class=LISTBOX\nmove 20 " + std::to_string(3 * h + 1) +
                         "\nwindow \"Multi-Chapter Operations\"\n" + shot("publication") + click(3 * h) +
                         "key RETURN\n";
    win_input_script_text(script.c_str());
    EXPECT_EQ(prop_publication(owner_), PUB_END);
    expect_golden("publication");
    EXPECT_EQ(alert_rec_count_number(53), 1) << "a file that is not a chapter is refused";
    EXPECT_EQ(prop_pub_cursor, 1) << "the drop-position cursor over a boundary";
    std::vector<std::string> want = {"D:\\FIRST.CHP", "D:\\THIRD.CHP", "D:\\SECOND.CHP", "D:\\FOURTH.CHP"};
    EXPECT_EQ(chapters(), want);
    EXPECT_EQ(pub_changed, 1);
    EXPECT_EQ(prop_pub.state, 2) << "the moved chapter stays selected";
}

TEST_F(PublicationDialog, BoundaryClicksBesideTheSelectionMoveNothing) {
    struct {
        int y;
        const char *what;
    } cases[] = {{0, "above"}, {1, "below"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The publication outlives the dialog, so the list has to be emptied or the second case
        // would add its four chapters to those of the first.
        prop_pub_load("");
        // Second selected, then a click on the boundary just above (or
        // below) it; then the state is read by a last look at the list.
        std::string script = add({"FIRST", "SECOND", "THIRD", "FOURTH"}) + click(h + h / 2) +
                             click(h * (1 + c.y)) + "key RETURN\n";
        win_input_script_text(script.c_str());
        EXPECT_EQ(prop_publication(owner_), PUB_END);
        std::vector<std::string> want = {"D:\\FIRST.CHP", "D:\\SECOND.CHP", "D:\\THIRD.CHP",
                                         "D:\\FOURTH.CHP"};
        EXPECT_EQ(chapters(), want);
        EXPECT_EQ(prop_pub.state, 1) << "the selection is cleared";
    }
    // A click on the chapter already selected deselects it.
    prop_pub_load("");
    std::string script =
        add({"FIRST", "SECOND"}) + click(h / 2) + click(h / 2) + shot("publication_none") + "key RETURN\n";
    win_input_script_text(script.c_str());
    EXPECT_EQ(prop_publication(owner_), PUB_END);
    expect_golden("publication_none");
    // The state is 0 for an empty list, 1 when no chapter is selected and 2 when one is.
    EXPECT_EQ(prop_pub.state, 1);
}

TEST_F(PublicationDialog, RemoveSaveOpenAndTheFilesOfAChapter) {
    // Removing the last of three selects the new last one; Save As writes
    // the publication.
    std::string script = add({"FIRST", "SECOND", "THIRD"});
    answers.push_back("D:\\BOOK.PUB");
    // No click is needed before R, because the chapter added last is the selected one. Its removal
    // leaves two, and the selection counts from 0, so 1 is the second.
    script += "key R alt\nkey V alt\nkey RETURN\n";
    win_input_script_text(script.c_str());
    EXPECT_EQ(prop_publication(owner_), PUB_END);
    std::vector<std::string> two = {"D:\\FIRST.CHP", "D:\\SECOND.CHP"};
    EXPECT_EQ(chapters(), two);
    EXPECT_EQ(prop_pub.selected, 1) << "the new last chapter";
    EXPECT_STREQ(prop_pub_name, "D:\\BOOK.PUB");
    ASSERT_TRUE(std::filesystem::exists(path("BOOK.PUB")));

    // A new publication, then Open: the file is read back.
    answers.push_back("D:\\BOOK.PUB");
    // N empties the list and leaves nothing selected, which makes O open a publication file; with
    // a chapter selected the same key shows that chapter's files instead.
    win_input_script_text("key N alt\nkey O alt\nkey RETURN\n");
    EXPECT_EQ(prop_publication(owner_), PUB_END);
    EXPECT_EQ(chapters(), two);
    EXPECT_EQ(pub_changed, 0);

    // Open with a chapter selected shows its files; only Close of the file
    // buttons is left.
    script = click(h / 2) + "key O alt\n" + shot("publication_files") + "key L alt\nkey RETURN\n";
    win_input_script_text(script.c_str());
    EXPECT_EQ(prop_publication(owner_), PUB_END);
    expect_golden("publication_files");
    // Close reads the publication back from its file, so this part relies on BOOK.PUB having been
    // saved and opened above.
    EXPECT_EQ(chapters(), two) << "Close loads the publication again";

    // Removing the only chapter empties the list.
    prop_pub_load("");
    win_input_script_text((add({"FIRST"}) + "key R alt\nkey RETURN\n").c_str());
    EXPECT_EQ(prop_publication(owner_), PUB_END);
    EXPECT_EQ(prop_pub.state, 0);
    EXPECT_EQ(pub_count, 0);
}

TEST_F(PublicationDialog, OperationsRunOnTheSynchronisedListAndEndCodes) {
    static std::vector<std::pair<int16_t, int>> ran;
    ran.clear();
    // Records each command with the length of the list at that moment, so the test sees that the
    // chapters are in place while an operation runs. The vector is static because the hook cannot
    // capture it.
    prop_pub_host.run_command = [](int16_t command) -> int16_t {
        ran.push_back({command, pub_count});
        return 0;
    };
    // Print, Renumber and Copy All with no chapter selected.
    std::string script = add({"FIRST", "SECOND"});
    answers.push_back("D:\\BOOK.PUB");
    // After the adding, SECOND is selected: the first click selects FIRST instead and the next one
    // on the same item deselects it. P, U and C then run commands 1, 4 and 5 in turn with the
    // dialog still open, and ESCAPE ends it with the same code as OK.
    script += "key V alt\n" + click(h / 2) + click(h / 2) + "key P alt\nkey U alt\nkey C alt\nkey ESCAPE\n";
    win_input_script_text(script.c_str());
    EXPECT_EQ(prop_publication(owner_), PUB_END);
    std::vector<std::pair<int16_t, int>> want = {{1, 2}, {4, 2}, {5, 2}};
    EXPECT_EQ(ran, want);
    // An unsaved publication keeps its chapters through an operation.
    ran.clear();
    prop_pub_load("");
    script = add({"FIRST", "SECOND", "THIRD"}) + click(h / 2) + click(h / 2) + "key P alt\nkey ESCAPE\n";
    win_input_script_text(script.c_str());
    EXPECT_EQ(prop_publication(owner_), PUB_END);
    EXPECT_EQ(pub_count, 3);
    ASSERT_EQ(ran.size(), 1u);
    EXPECT_EQ(ran[0].second, 3);
    win_input_script_text("key T alt\n");
    EXPECT_EQ(prop_publication(owner_), PUB_MAKE_TOC);
    win_input_script_text("key I alt\n");
    EXPECT_EQ(prop_publication(owner_), PUB_MAKE_INDEX);
}

} // namespace
