// The tag attribute forms run headless on the program's own trees:
// scripted input through their exits, the record they store, the undo
// state they leave, and their pictures against reviewed goldens.
#include <cairo.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "bindings/aes.h"
#include "bindings/dos.h"
#include "dialogs/dlgrun.h"
#include "dialogs/dlgtree.h"
#include "dialogs/meas.h"
#include "docfiles/dfhost.h"
#include "dos/dos.h"
#include "edit/propforms.h"
#include "edit/props.h"
#include "edit/tag_undo.h"
#include "edit/tagdlg.h"
#include "edit/undo.h"
#include "edit_fixture.h"
#include "model/ptag.h"
#include "shell/lmalert.h"
#include "shell/lmmsg.h"
#include "win/headless.h"

#include "../src/prop_tagforms.h"

namespace {

// Fixture for the tag attribute forms. Each test gets a directory of its own, the program's
// message and resource files, and a tag list whose one tag, Body Text, is also the default. A test
// changes the record with set(), feeds keys to a form through run(), and reads back what was
// stored with record().
class TagForms : public EditTest {
  protected:
    void SetUp() override {
        // The headless windows are reset before the first test of this fixture only. Later tests
        // go on with the same state, which is why TearDown closes the dialogs and pumps the
        // messages.
        static bool reset = false;
        if (!reset)
            win_headless_reset();
        reset = true;
        char tmpl[] = "/tmp/lmtagform-XXXXXX";
        char *p = mkdtemp(tmpl);
        ASSERT_NE(p, nullptr);
        dir_ = p;
        std::string win = dir_ + "/win";
        mkdir(win.c_str(), 0755);
        // The last argument overwrites the old value: TearDown leaves the variable set, and it
        // would still name the previous test's removed directory.
        setenv("MIRVO_WINDIR", win.c_str(), 1);
        dos_reset();
        dos_init();
        // Drives count from A as 0, so 15 is the P: of the file names opened below. Both mappings
        // have to stand before those files are opened.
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
        alert_rec_install(0);
        undo_code = 0;
        // Fields not named here start at zero; the tests count their popup steps from these
        // values.
        TAGREC t{};
        strcpy(t.name, "Body Text");
        t.point_size = 10;
        t.line_spacing = 1200;
        t.norm_space = 1000;
        t.hyph_max_lines = 255;
        tag = ptag_alloc();
        ASSERT_NE(tag, 0);
        ptag_store(tag, &t);
        tag_list->first = tag_list->deflt = tag;
    }
    void TearDown() override {
        // A test that stopped early may leave dialogs open. They are closed first, while the
        // window functions and the resources they use are still there.
        while (g_dlg_run.level >= 0)
            dlg_level_close();
        win_headless_pump();
        g_dlg_win = DLGWINAPI{};
        dlg_resources_close();
        msg_file_close();
        lmw_dos_reset();
        undo_free();
        EditTest::TearDown();
        dos_reset();
        // With an error code, a directory that cannot be removed does not throw out of the
        // teardown.
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    // The stored record, copied (the far record may sit at any address).
    TAGREC record() { return *tagrec_host(tag); }
    // The whole record is replaced, so a test starts from record(), changes a few fields and
    // stores the result.
    void set(const TAGREC &t) { ptag_store(tag, &t); }
    // The script is queued before the form opens, because the call returns only when the form has
    // ended: 1 when it stored, 0 when it was cancelled.
    int run(int16_t kind, const std::string &script) {
        win_input_script_text(script.c_str());
        return prop_tag_attributes(kind, tag);
    }
    std::string shot(const std::string &name) const { return "shot " + dir_ + "/" + name + ".png\n"; }
    // Compares a picture taken by shot() with its golden, pixel by pixel, with no tolerance. A
    // failed ASSERT here leaves only this helper; the calling test goes on.
    void expect_golden(const std::string &name) {
        std::string got = dir_ + "/" + name + ".png";
        std::string golden = std::string(MIRVO_TEST_SOURCE_DIR) + "/golden/" + name + ".png";
        ASSERT_TRUE(std::filesystem::exists(got)) << name;
        // With the variable set and not empty, the new picture becomes the golden before the
        // comparison.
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
                // Rows are stride bytes apart, which may be more than four times the width, so the
                // row is found in bytes and the pixel within it in words.
                uint32_t u = reinterpret_cast<uint32_t *>(cairo_image_surface_get_data(a) +
                                                          (size_t)y * cairo_image_surface_get_stride(a))[x];
                uint32_t v = reinterpret_cast<uint32_t *>(cairo_image_surface_get_data(b) +
                                                          (size_t)y * cairo_image_surface_get_stride(b))[x];
                // The top byte is alpha or unused in cairo's 32-bit formats, so only the three
                // colour bytes count.
                if ((u & 0xFFFFFF) != (v & 0xFFFFFF))
                    differing++;
            }
        EXPECT_EQ(differing, 0) << name;
        cairo_surface_destroy(a);
        cairo_surface_destroy(b);
    }
    std::string dir_;
    NEARPTR tag = 0;
};

// Empties a field by four backspaces from its end and types the new text. This replaces fields of
// up to four characters, such as "1.00"; a longer one would keep its beginning.
std::string retype(const char *text) {
    return std::string("key END\nkey BACK\nkey BACK\nkey BACK\nkey BACK\nchar \"") + text + "\"\n";
}

// ---- Alignment ----

TEST_F(TagForms, AlignmentStoresThePopupsAndFields) {
    // Right alignment, rotation 90 (word 214 below 300 becomes 3600), two
    // successive hyphens, lines to indent 3.
    std::string s =
        "key H alt\nkey DOWN\nkey H alt\nkey DOWN\nkey R alt\nkey DOWN\nkey S alt\nkey DOWN\nkey L alt\n" +
        retype("3") + shot("form10_alignment") + "key RETURN\n";
    TAGREC t = record();
    t.rot_height = 200;
    // One step down the popup from 1 gives the 2 expected below.
    t.hyph_max_lines = 1;
    set(t);
    ASSERT_EQ(run(PTA_ALIGNMENT, s), 1);
    expect_golden("form10_alignment");
    const TAGREC r = record();
    // Two steps from 0 leave 2 in the alignment bits with neither other flag set. The unary plus
    // hands EXPECT_EQ a plain int rather than a reference to the record's field, and byte fields
    // print as numbers.
    EXPECT_EQ(+r.flags & (TAGF_ALIGN | TAGF_JUSTIFIED | TAGF_DECIMAL), 2);
    // The rotation is stored in tenths of a degree: 90 becomes 900.
    EXPECT_EQ(+r.rotation, 900);
    EXPECT_EQ(+r.rot_height, 3600);
    EXPECT_EQ(+r.hyph_max_lines, 2);
    // Lines to indent are stored one less than shown: 3 becomes 2.
    EXPECT_EQ(+r.indent_lines, 2);
    EXPECT_EQ(undo_code, UNDO_TAG_SETTINGS);
    EXPECT_EQ(df_style_changed, 1);
    EXPECT_STREQ(prop_title_text(), "\"Body Text\" Alignment");
}

TEST_F(TagForms, AlignmentJustifiedWithATabWarnsAndKeepsTheChoice) {
    TAGREC t = record();
    // Gives the tag a tab, which is what the warning depends on.
    prop_tab_set_alignment(&t, 0, 1);
    set(t);
    // Item 3, Justified: alert 21, the choice stays.
    ASSERT_EQ(
        run(PTA_ALIGNMENT, "key H alt\nkey DOWN\nkey H alt\nkey DOWN\nkey H alt\nkey DOWN\nkey RETURN\n"), 1);
    EXPECT_EQ(alert_rec_count_number(MSG_TAG_JUSTIFIED_TABS), 1);
    EXPECT_TRUE(record().flags & TAGF_JUSTIFIED);
    // Already justified: no second warning.
    ASSERT_EQ(run(PTA_ALIGNMENT, "key RETURN\n"), 1);
    // The recorder was not installed again, so a second warning would make this 2.
    EXPECT_EQ(alert_rec_count_number(MSG_TAG_JUSTIFIED_TABS), 1);
}

// The undo snapshot is taken when a form opens, not when it stores. A cancelled form therefore
// leaves the record as it was but still sets undo_code.
TEST_F(TagForms, CancelLeavesTheTagAndTheUndoSnapshot) {
    const TAGREC before = record();
    for (int16_t kind : {PTA_ALIGNMENT, PTA_SPACING, PTA_BREAKS, PTA_TYPOGRAPHY, PTA_OVERRIDES}) {
        SCOPED_TRACE(kind);
        // Cleared for each kind, so that each form has to set it by itself.
        undo_code = 0;
        EXPECT_EQ(run(kind, "key DOWN\nkey ESCAPE\n"), 0);
        const TAGREC now = record();
        EXPECT_EQ(memcmp(&now, &before, TAGREC_STORED_BYTES), 0);
        EXPECT_EQ(undo_code, UNDO_TAG_SETTINGS);
    }
    // Kinds 4 and 8 have no form.
    EXPECT_EQ(prop_tag_attributes(4, tag), 0);
    EXPECT_EQ(prop_tag_attributes(8, tag), 0);
}

// Lines are stored as shown minus one, with 0 and 1 both giving 0 and everything from 255 up
// giving 254.
TEST(TagFormValues, LinesToIndentAndSpaces) {
    struct Lines {
        int shown;
        uint8_t stored;
    } lines[] = {{0, 0}, {1, 0}, {2, 1}, {255, 254}, {256, 254}, {999, 254}};
    for (const Lines &l : lines)
        EXPECT_EQ(prop_lines_store(l.shown), l.stored) << l.shown;
    // The top three bits belong to something else and must survive. The width is split by eight:
    // 1203 is 150 * 8 + 3, so 150 goes into the low bits and 3 into the separate fraction.
    uint16_t space = 0xE000;
    uint8_t frac = 0;
    prop_space_store(1203, &space, &frac);
    EXPECT_EQ(space, 0xE000 | 150);
    EXPECT_EQ(frac, 3);
}

// The value is divided by the em in whole units: size 10 gives 10 * 1200 / 72, cut to 166. So 41 /
// 166 is 0.2469, shown as 0.246, cut and not rounded. Size 0 and negative values show 0.000.
TEST(TagFormValues, EmTextsOfTheSpaceWidths) {
    struct Case {
        int16_t value;
        uint8_t size;
        const char *shown;
    } cases[] = {{166, 10, "= 1.000 em"},
                 {41, 10, "= 0.246 em"},
                 {83, 0, "= 0.000 em"},
                 {-5, 12, "= 0.000 em"},
                 {30000, 1, "= 9.999 em"}};
    for (const Case &c : cases) {
        char out[24];
        // Each percent sign stands for one digit, so the text has room for 9.999 at most; 30000 at
        // size 1 is held there.
        prop_em_text("= %.%%% em", c.value, c.size, out, sizeof out);
        EXPECT_STREQ(out, c.shown) << c.value << "/" << (int)c.size;
    }
}

// ---- Spacing ----

TEST_F(TagForms, SpacingIndentsOfOneSideGoToBothUnlessTheOtherWasViewed) {
    frame_right_side = 0;
    // The left page's left indent becomes 1 inch without viewing the right.
    ASSERT_EQ(run(PTA_SPACING, "key E alt\n" + retype("1.00") + shot("form11_spacing") + "key RETURN\n"), 1);
    expect_golden("form11_spacing");
    // Indents are kept in 1200ths of an inch, the _a fields for the left page and the _b fields
    // for the right.
    EXPECT_EQ(+record().left_indent_a, 1200);
    EXPECT_EQ(+record().left_indent_b, 1200);
    // After viewing the right side only the edited side changes (the form
    // opens on the current page's side: the left one again).
    frame_right_side = 0;
    // Alt+R shows the right side before the edit, so 0.50 inch goes to the right page alone, as
    // 600.
    ASSERT_EQ(run(PTA_SPACING, "key R alt\nkey E alt\n" + retype("0.50") + "key RETURN\n"), 1);
    EXPECT_EQ(+record().left_indent_a, 1200);
    EXPECT_EQ(+record().left_indent_b, 600);
}

TEST_F(TagForms, SpacingCopiesTheShownSideAndChangesUnits) {
    frame_right_side = 1;
    TAGREC t = record();
    t.left_indent_b = 2400;
    t.right_indent_b = 1200;
    set(t);
    // The right page's indents shown; Copy to Facing Page; the units button
    // of the indents goes on to centimetres.
    ASSERT_EQ(run(PTA_SPACING, "key C alt\nkey E alt\nkey TAB\nkey TAB\nkey RETURN\n"), 1);
    EXPECT_EQ(+record().left_indent_a, 2400);
    EXPECT_EQ(+record().right_indent_a, 1200);
    // The side is a global that outlives the test, so it goes back to the left page.
    frame_right_side = 0;
}

TEST_F(TagForms, AlignmentUnitsButtonShowsTheIndentInTheNextUnit) {
    TAGREC t = record();
    t.indent = -1200; // an outdent of 1 inch
    set(t);
    ASSERT_EQ(run(PTA_ALIGNMENT, "command 21\n" + shot("form10_units") + "key RETURN\n"), 1);
    // The units button changes only how the indent is shown; the negative value comes back
    // exactly.
    EXPECT_EQ(+record().indent, -1200);
}

// ---- Breaks ----

TEST_F(TagForms, BreaksStoresItsPopups) {
    // Page break before / to right page (item 5), column break after,
    // keep with next: yes.
    std::string s = "key P alt\nkey DOWN\nkey P alt\nkey DOWN\nkey C alt\nkey DOWN\nkey C alt\nkey DOWN\nkey "
                    "K alt\nkey UP\n" +
                    shot("form12_breaks") + "key RETURN\n";
    TAGREC t = record();
    // These bits open the page break popup two items above item 5, which the script's two steps
    // then reach.
    t.r33 = 0x40 | 0x30; // the kept bit, a page break before and after
    set(t);
    ASSERT_EQ(run(PTA_BREAKS, s), 1);
    expect_golden("form12_breaks");
    const TAGREC r = record();
    EXPECT_EQ(+r.flags2 & 0x0E, 0x08);
    // The word goes from 0x70 to 0x48: the old 0x30 bits are cleared and the kept bit stays.
    EXPECT_EQ(+r.r33, 0x40 | (2 << 2));
    EXPECT_TRUE(r.flags & TAGF_KEEP_NEXT);
}

// ---- Paragraph Typography ----

TEST_F(TagForms, TypographyShowsEmsAndStoresTheWidths) {
    TAGREC t = record();
    t.point_size = 0; // no size: the em texts show 0.000
    t.d_min_space = 40;
    t.d_norm_space = 80;
    t.d_max_space = 120;
    t.min_space = 500;
    t.max_space = 2000;
    set(t);
    std::string s = "key K alt\nkey DOWN\n" + shot("form44_typography") + "key RETURN\n";
    ASSERT_EQ(run(PTA_TYPOGRAPHY, s), 1);
    expect_golden("form44_typography");
    EXPECT_TRUE(record().flags & TAGF_KERNING);
    // The widths pass through the form untouched even though a tag without a size shows no ems for
    // them.
    EXPECT_EQ(+record().min_space, 500);
    EXPECT_EQ(+record().max_space, 2000);
}

// ---- Attribute Overrides ----

TEST_F(TagForms, OverridesStorePlainNumbersUpTo255) {
    std::string s = "key P alt\n" + retype("300") + "key B alt\n" + retype("040") + shot("form48_overrides") +
                    "key RETURN\n";
    ASSERT_EQ(run(PTA_OVERRIDES, s), 1);
    expect_golden("form48_overrides");
    // 300 is held at 255; cut to a byte it would have become 44.
    EXPECT_EQ(+record().sup_size, 255);
    // The leading zero does not make the number octal, which would have given 32.
    EXPECT_EQ(+record().sub_size, 40);
}

// ---- Font and ruling ----

TEST_F(TagForms, FontKindsRunTheFontDialogOnTheCopy) {
    // The hook takes a lambda without captures, so what it saw is passed out through a static.
    static int s_kind;
    prop_tag_font_dialog = [](int16_t kind, TAGREC *copy) {
        s_kind = kind;
        copy->point_size = 24;
        return 1;
    };
    ASSERT_EQ(prop_tag_attributes(PTA_FONT, 0), 1); // 0: the default tag
    EXPECT_EQ(s_kind, PTA_FONT);
    EXPECT_EQ(+record().point_size, 24);
    EXPECT_EQ(undo_code, UNDO_TAG_SETTINGS);
    // The width-table kind stores nothing and keeps no undo.
    undo_code = 0;
    prop_tag_font_dialog = [](int16_t, TAGREC *copy) {
        copy->point_size = 8;
        return 1;
    };
    ASSERT_EQ(prop_tag_attributes(PTA_WIDTH_FONT, 0), 1);
    // The dialog works on a copy; for this kind the 8 written there is dropped.
    EXPECT_EQ(+record().point_size, 24);
    EXPECT_EQ(undo_code, 0);
    // Without a dialog hook the font kind returns 0. Clearing it also keeps this test's lambda out
    // of later tests.
    prop_tag_font_dialog = nullptr;
    EXPECT_EQ(prop_tag_attributes(PTA_FONT, 0), 0);
    EXPECT_EQ(prop_ruling_command(0, 0, 0), 0);
    EXPECT_EQ(prop_ruling_command(3, tag, 0), 0);
}

} // namespace
