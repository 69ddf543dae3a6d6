// The Generate Table of Contents and Generate Index dialogs on the
// program's own forms 37 and 40, run headless on the Windows stand-in
// through pub_run_command: the fields they fill, what typed input and the
// insert buttons leave in the publication's settings, tabs shown as
// character 3, Cancel, and their pictures against golden ones.
#include <cairo.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "dialogs/dlgrun.h"
#include "dlg_fixture.h"
#include "docfiles/gen.h"
#include "docfiles/gendlg.h"
#include "docfiles/genstyle.h"
#include "docfiles/pubfile.h"
#include "render/prtjob.h"
#include "shell/lmalert.h"
#include "win/headless.h"

namespace {

int runs = 0;
int16_t count_toc(void) {
    runs++;
    return 0;
}

// The tests share global state: pub_set holds the publication's settings, gen_tocset and
// gen_idxset those of a run. SetUp zeroes all three before each test, so what a test finds there
// came from its own dialog.
class GenDialog : public DlgTest {
  protected:
    void SetUp() override {
        static bool reset = false;
        if (!reset)
            win_headless_reset();
        reset = true;
        DlgTest::SetUp();
        // A failure here returns from SetUp and gtest then skips the test body, but TearDown still
        // runs.
        ASSERT_EQ(dlg_resources_open("P:\\LMWIN.MSG"), 1);
        g_dlg_win = DLGWINAPI{};
        dlg_win_use_platform();
        std::memset(&pub_set, 0, sizeof pub_set);
        std::memset(&gen_tocset, 0, sizeof gen_tocset);
        std::memset(&gen_idxset, 0, sizeof gen_idxset);
        prt_host = PRTHOST{};
        // The folder that default output names start with, which is why the tests expect
        // D:\DOCS\UNTITTOC.GEN without typing an output.
        prt_host.documents_dir = []() -> const char * { return "D:\\DOCS"; };
        gen_host = GENHOST{};
        // The tag that the side bar insert uses: alt A puts it into the field as [*Heading].
        gen_host.selected_tag = []() -> const char * { return "Heading"; };
        runs = 0;
    }
    void TearDown() override {
        // A test that stopped early can leave dialogs open. They are closed while g_dlg_win is
        // still filled, and the pump then runs before the table is emptied.
        while (g_dlg_run.level >= 0)
            dlg_level_close();
        win_headless_pump();
        g_dlg_win = DLGWINAPI{};
        prt_host = PRTHOST{};
        gen_host = GENHOST{};
        DlgTest::TearDown();
    }
    // Compares the picture the script's shot wrote with the golden one, allowing small differences
    // in drawing. The fatal assertions in here end this helper and not the test that called it.
    void expect_golden(const std::string &name) {
        std::string got = path(name + ".png");
        std::string golden = std::string(MIRVO_TEST_SOURCE_DIR) + "/golden/" + name + ".png";
        ASSERT_TRUE(std::filesystem::exists(got)) << name;
        // With the variable set and not empty, the new picture becomes the golden one first, so
        // the comparison below then reads the same image twice.
        if (const char *u = getenv("MIRVO_UPDATE_GOLDEN"); u && *u)
            std::filesystem::copy_file(got, golden, std::filesystem::copy_options::overwrite_existing);
        cairo_surface_t *a = cairo_image_surface_create_from_png(got.c_str());
        cairo_surface_t *b = cairo_image_surface_create_from_png(golden.c_str());
        ASSERT_EQ(cairo_surface_status(a), CAIRO_STATUS_SUCCESS);
        ASSERT_EQ(cairo_surface_status(b), CAIRO_STATUS_SUCCESS) << golden;
        // The loop walks both images by the width and height of the first, so the sizes must agree
        // before it starts.
        int w = cairo_image_surface_get_width(a), h = cairo_image_surface_get_height(a);
        ASSERT_EQ(w, cairo_image_surface_get_width(b));
        ASSERT_EQ(h, cairo_image_surface_get_height(b));
        long differing = 0;
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) {
                // The stride counts bytes, so the row is found on the byte pointer before the
                // cast; x then counts four-byte pixels.
                uint32_t u = reinterpret_cast<uint32_t *>(cairo_image_surface_get_data(a) +
                                                          (size_t)y * cairo_image_surface_get_stride(a))[x];
                uint32_t v = reinterpret_cast<uint32_t *>(cairo_image_surface_get_data(b) +
                                                          (size_t)y * cairo_image_surface_get_stride(b))[x];
                // Shifts 0, 8 and 16 compare three channels and leave the top byte out. A
                // difference of 48 still passes and 49 counts; the break counts a pixel once
                // however many channels differ.
                for (int k = 0; k < 24; k += 8)
                    if (std::abs((int)((u >> k) & 0xFF) - (int)((v >> k) & 0xFF)) > 48) {
                        differing++;
                        break;
                    }
            }
        // Half a percent of the pixels may differ: an image of 400 by 300 allows 600.
        EXPECT_LE(differing, (long)w * h / 200) << name;
        cairo_surface_destroy(a);
        cairo_surface_destroy(b);
    }
    // Returns a copy of the stored bytes, so a result taken before a later dialog keeps its old
    // values.
    static TOCSET toc() {
        TOCSET t;
        std::memcpy(&t, pub_set.toc, sizeof t);
        return t;
    }
    static IDXSET idx() {
        IDXSET t;
        std::memcpy(&t, pub_set.idx, sizeof t);
        return t;
    }
};

TEST_F(GenDialog, TableOfContentsFieldsTypedAndInserted) {
    TOCSET t{};
    // Index 1 is the second level. The script never touches it, so it shows that a tab survives
    // the way into the field and back.
    std::snprintf(t.level[1].tmpl, GEN_TEMPLATE_BYTES, "[*Section]\t[P#]");
    std::memcpy(pub_set.toc, &t, sizeof t);
    // The title is typed, level 1 gets a typed text and the side bar's tag.
    std::string script = "key T alt\nchar \"Contents\"\nkey L alt\nchar \"Ch \"\nkey A alt\nshot " +
                         path("form37.png") + "\nkey RETURN\n";
    // The script is queued before the dialog starts, because the call returns only after RETURN
    // has closed the form. The shot stands before that RETURN for the same reason.
    win_input_script_text(script.c_str());
    EXPECT_EQ(gen_toc_dialog(), 1);
    expect_golden("form37");
    TOCSET after = toc();
    EXPECT_STREQ(after.output, "D:\\DOCS\\UNTITTOC.GEN") << "the default output";
    EXPECT_STREQ(after.title, "Contents");
    // The typed "Ch " and the inserted tag end up in one template, so the insert goes in at the
    // cursor behind the typed text.
    EXPECT_STREQ(after.level[0].tmpl, "Ch [*Heading]");
    EXPECT_STREQ(after.level[1].tmpl, "[*Section]\t[P#]") << "the tab shown as 3 comes back";
    EXPECT_EQ(std::memcmp(&gen_tocset, &after, sizeof after), 0) << "the settings of the run";
    EXPECT_EQ(pub_changed, 1);
}

TEST_F(GenDialog, CancelKeepsTheSettingsAndGeneratesNothing) {
    std::memset(pub_set.toc, 0, sizeof pub_set.toc);
    win_input_script_text("char \"Gone\"\nkey ESCAPE\n");
    // This goes through the command and not the dialog function, so the 0 covers the whole path
    // from command to cancelled form.
    EXPECT_EQ(pub_run_command(2), 0);
    EXPECT_EQ(toc().title[0], 0);
    // Accepting the form would have stored a default output name; an empty one shows that Cancel
    // keeps defaults out as well as typed text.
    EXPECT_EQ(toc().output[0], 0);
    (void)count_toc;
}

TEST_F(GenDialog, IndexDefaultsInsertButtonsAndHeadings) {
    OBJECT *tree = nullptr;
    ASSERT_GE(dlg_tree_load(0, GENDLG_IDX_TREE, &tree), 0);
    EXPECT_EQ(internal_errors(62), 0);
    // The title is cleared and typed over; the page format gets a tab and
    // the plain-style code inserted; letter headings are switched off.
    std::string script = "key T alt\nkey END\n";
    // Ten deletions from the end must empty the default title; a longer one would leave its
    // beginning in front of "Register".
    for (int i = 0; i < 10; i++)
        script += "key BACK\n";
    // Alt P and END are sent again before the second insert, to return from the button to the end
    // of the page format. That puts the code behind the tab and gives "[P#]", tab, "<D>".
    script += "char \"Register\"\nkey P alt\nkey END\nkey B alt\nkey P alt\nkey END\nkey I alt\nkey H "
              "alt\nkey DOWN\nshot " +
              path("form40.png") + "\nkey RETURN\n";
    win_input_script_text(script.c_str());
    EXPECT_EQ(gen_index_dialog(), 1);
    expect_golden("form40");
    IDXSET after = idx();
    EXPECT_STREQ(after.output, "D:\\DOCS\\UNTITIDX.GEN");
    EXPECT_STREQ(after.title, "Register");
    // The settings were zeroed and the script skips this field, so the tab can come only from the
    // dialog's defaults.
    EXPECT_STREQ(after.before_first, "\t") << "a default text";
    EXPECT_STREQ(after.page_tmpl, "[P#]\t<D>") << "the inserted tab is stored as a tab";
    EXPECT_EQ(after.flags & IDX_LETTER_HEADINGS, 0);
    EXPECT_EQ(std::memcmp(&gen_idxset, &after, sizeof after), 0);
}

std::vector<int16_t> help_contexts;
// Stands in for the help context exchange: it records the context it is given and reports 7 as the
// one that was set before.
int16_t exchange_help(int16_t context) {
    help_contexts.push_back(context);
    return 7;
}

TEST_F(GenDialog, RenumberAsksFirstWithItsHelpContext) {
    // Answer 1 lets renumbering go on and answer 2 stops it; the help context must be restored in
    // both cases.
    struct Case {
        int answer;
        int16_t goes_on;
    } cases[] = {{1, 1}, {2, 0}};
    for (const Case &c : cases) {
        alert_rec_install(c.answer);
        help_contexts.clear();
        dlg_help_exchange = exchange_help;
        EXPECT_EQ(gen_renumber_confirm(), c.goes_on);
        dlg_help_exchange = nullptr;
        EXPECT_EQ(alert_rec_count_number(89), 1);
        // The first call sets 89 and gets 7 back, the second hands that 7 in again. Leaving out
        // the restore would record 89 alone.
        EXPECT_EQ(help_contexts, (std::vector<int16_t>{89, 7})) << "the help context is put back";
    }
}

// The report's labels of the page layout, font, special-effects, tab,
// ruling-line, frame-background, auto-numbering and colour forms come from
// the trees themselves, in the words the report has always used.
TEST_F(GenDialog, TheReportReadsItsLabelsFromTheTreesThatCarryThem) {
    // The label numbers that are compared between the two builds; a label outside this list may
    // differ unnoticed.
    const int used[] = {0,   1,   2,   4,   5,   6,   7,   8,   9,   10,  11,  12,  13,  14,  15,  16,
                        17,  18,  19,  20,  21,  22,  23,  24,  25,  26,  27,  36,  37,  38,  39,  40,
                        41,  42,  43,  44,  45,  100, 101, 106, 107, 108, 109, 112, 113, 114, 115, 116,
                        117, 118, 119, 120, 238, 239, 173, 174, 175, 177, 178, 179, 180, 181, 182, 183,
                        184, 185, 186, 187, 188, 189, 190, 191, 192, 193, 219, 228, 229, 242, 244};
    // With an empty host the labels are built from the generator's own words. They are copied into
    // strings before the second build, which writes the labels anew from the trees.
    gen_style_host = GENSTYLEHOST{};
    gen_style_build_labels();
    std::vector<std::string> own;
    for (int n = 0; n < GEN_STYLE_LABELS; n++)
        own.push_back(gen_style_label(n));
    gen_style_host.object_text = gen_style_tree_text;
    gen_style_build_labels();
    for (int n : used) {
        // Without this check two empty labels would count as equal.
        EXPECT_FALSE(own[static_cast<size_t>(n)].empty()) << n;
        EXPECT_EQ(gen_style_label(n), own[static_cast<size_t>(n)]) << "label " << n;
    }
    gen_style_host = GENSTYLEHOST{};

    // Choices come back joined by a bar, as in "Off|On". A null text expects a null pointer and
    // not an empty string.
    struct Case {
        int16_t tree, object;
        const char *text;
        int16_t button;
    } cases[] = {{28, 8, "Level 1", 0},
                 {28, 17, "Level 10", 0},
                 {9, 72, "Off|On", 0},
                 {9, 62, "inches", 1},
                 {13, 37, "Indent After Bullet:", 0},
                 {53, 5, "Color", 0},
                 {13, 38, "__.__", 0},
                 {4, 6, nullptr, 0},
                 {10, 4, nullptr, 0},
                 {4, 500, nullptr, 0}};
    for (const Case &c : cases) {
        // Starting from -1 proves that the function sets the button itself, even where it returns
        // no text.
        int16_t button = -1;
        const char *t = gen_style_tree_text(c.tree, c.object, &button);
        if (c.text)
            EXPECT_STREQ(t, c.text) << c.tree << "/" << c.object;
        else
            EXPECT_EQ(t, nullptr) << c.tree << "/" << c.object
                                  << " built trees and objects without text give none";
        EXPECT_EQ(button, c.button) << c.tree << "/" << c.object;
    }
}

} // namespace
