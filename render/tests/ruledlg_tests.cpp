// The Ruling Lines dialogs driven by scripted input: the RULEBLOCK bytes
// they leave, and each dialog's picture against its golden one.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "cp_fixture.h"
#include "edit/edit.h"
#include "model/model.h"
#include "render/colour.h"
#include "render/ruledlg.h"
#include "shell/lmmsg.h"
#include "win/headless.h"
#include "win/windows.h"

namespace {

typedef std::vector<uint8_t> Bytes;

// Copies 38 bytes out of the block, so a snapshot taken before the dialog runs stays as it was
// while the live block changes. The pointer must have that many readable bytes behind it.
Bytes block_bytes(const uint8_t *p) {
    return Bytes(p, p + 38);
}

// A case builds its keystrokes as text, with shot() lines in between, and passes them to run(). It
// then checks the stored bytes and, where it took a shot, calls expect_golden() with the same
// name. Pictures go to a temporary directory made for the case.
class RuleDialog : public CpTest {
  protected:
    void SetUp() override {
        CpTest::SetUp();
        clr_table_init();
        // The unit picked in the dialog outlives it (the first dialog case ends with 3), so each
        // case starts again from 0, inches.
        rule_dialog_unit = 0;
        // Cleared so that a case can tell an undo record made by its own dialog from one left
        // earlier, and can check that Cancel makes none.
        undo_code = 0;
        // The dialog's owner, as the program's main window would be.
        WNDCLASS wc{};
        wc.lpfnWndProc = DefWindowProc;
        wc.hInstance = GetModuleHandle(nullptr);
        wc.lpszClassName = "RuleOwner";
        RegisterClass(&wc);
        owner = CreateWindow("RuleOwner", "owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 640, 480, nullptr,
                             nullptr, wc.hInstance, nullptr);
        ASSERT_NE(owner, nullptr);
        // rule_dialog() is given no window, so the owner is made the active one beforehand.
        SetActiveWindow(owner);
        // mkdtemp() writes the final name over the X's, so this has to be a writable array, and
        // dir is taken from it afterwards.
        char tmpl[] = "/tmp/ruledlg_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override {
        // The platform is not reset between cases: the dialog library keeps
        // its brushes for the process.
        if (owner)
            DestroyWindow(owner);
        // The shots go with the directory, so expect_golden() has to be called within the test
        // body.
        std::filesystem::remove_all(dir);
        CpTest::TearDown();
    }
    // Runs the dialog on the script (a shot of it is written to name.png).
    int run(int is_tag, int which, NEARPTR node, const std::string &script) {
        // The whole script is set before the call, because rule_dialog() returns only once the
        // dialog is done. Each script therefore ends with the key that closes it: the cases expect
        // 1 after RETURN and 0 after ESCAPE.
        win_input_script_text(script.c_str());
        return rule_dialog(is_tag, which, node);
    }
    std::string shot(const std::string &name) { return "shot " + dir + "/" + name + ".png\n"; }
    // Compares by tolerance rather than byte by byte, so small drawing differences pass. The
    // pictures must have equal sizes. A failed ASSERT leaves only this helper, and the calling
    // test goes on.
    void expect_golden(const std::string &name) {
        std::string got = dir + "/" + name + ".png";
        std::string golden = std::string(MIRVO_TEST_SOURCE_DIR) + "/golden/" + name + ".png";
        ASSERT_TRUE(std::filesystem::exists(got)) << name;
        // The directory named here must already exist, as copy_file() does not create it.
        if (const char *keep = getenv("MIRVO_KEEP_SHOTS"))
            std::filesystem::copy_file(got, std::string(keep) + "/" + name + ".png",
                                       std::filesystem::copy_options::overwrite_existing);
        // The golden file is overwritten before it is loaded below, so an updating run compares
        // the picture with itself. An empty value does not count as set.
        if (const char *u = getenv("MIRVO_UPDATE_GOLDEN"); u && *u)
            std::filesystem::copy_file(got, golden, std::filesystem::copy_options::overwrite_existing);
        // Cairo returns a surface object even when loading fails, so the status is what tells, and
        // it is checked before sizes or pixels are read.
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
                // The stride is in bytes and may exceed four times the width, so the row offset is
                // added before the cast to pixels.
                uint32_t u = reinterpret_cast<uint32_t *>(cairo_image_surface_get_data(a) +
                                                          (size_t)y * cairo_image_surface_get_stride(a))[x];
                uint32_t v = reinterpret_cast<uint32_t *>(cairo_image_surface_get_data(b) +
                                                          (size_t)y * cairo_image_surface_get_stride(b))[x];
                // Only the three colour bytes are compared, not the top one. A channel may be off
                // by 48; at 49 the pixel counts, and the break keeps it from counting again for
                // another channel.
                for (int k = 0; k < 24; k += 8)
                    if (std::abs((int)((u >> k) & 0xFF) - (int)((v >> k) & 0xFF)) > 48) {
                        differing++;
                        break;
                    }
            }
        // Half a percent of the pixels may differ: 600 in a picture of 400 x 300.
        EXPECT_LE(differing, (long)w * h / 200) << name;
        cairo_surface_destroy(a);
        cairo_surface_destroy(b);
    }
    // Without rb the tag keeps the rules that base_tag() gives it.
    NEARPTR tag_named(const char *name, const RULEBLOCK *rb = nullptr) {
        TAGREC t = base_tag();
        strncpy(t.name, name, sizeof t.name - 1);
        if (rb)
            memcpy(t.rules, rb, sizeof *rb);
        return make_tag(t);
    }
    std::string dir;
    HWND owner = nullptr;
};

// Clears an edit field and types a value.
std::string type(const char *mnemonic, const char *text) {
    // Twelve backspaces from the end clear a text of up to twelve characters; the start of a
    // longer one would remain. The new text is put between quotes unescaped, so it must not
    // contain a quote.
    std::string s = std::string("key ") + mnemonic + " alt\nkey END\n";
    for (int i = 0; i < 12; i++)
        s += "key BACK\n";
    return s + "char \"" + text + "\"\n";
}

TEST(RuleValues, StylesChoicesAndDashes) {
    // Word 0 is the space above, words 1, 3 and 5 are the rule heights, 2 and 4 the gaps between
    // them, and 6 the space below. One unit off the hairline's 40 is already no named style.
    int16_t hair[7] = {0, 40, 0, 0, 0, 0, 0}, near[7] = {0, 41, 0, 0, 0, 0, 0},
            triple[7] = {0, 67, 267, 67, 267, 67, 0};
    EXPECT_EQ(rule_style_of(hair), 1);
    EXPECT_EQ(rule_style_of(near), 0);
    EXPECT_EQ(rule_style_of(triple), 16);

    struct Case {
        const char *name;
        uint8_t on;
        int which, choice;
        uint8_t after;
    } cases[] = {
        {"a box over rules above and below leaves only the box", RB_ABOVE | RB_BELOW, RULEDLG_AROUND,
         RW_FRAME, RB_BOX},
        {"a rule above removes the box", RB_BOX, RULEDLG_ABOVE, RW_TEXT, RB_ABOVE},
        {"none clears only its own rule", RB_ABOVE | RB_BELOW, RULEDLG_BELOW, RW_NONE, RB_ABOVE},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RULEBLOCK rb{};
        rb.on = c.on;
        rule_store_choice(&rb, c.which, c.choice);
        EXPECT_EQ(rb.on, c.after);
        // The choice must also read back as it was stored, including None after the rule's bit is
        // cleared.
        EXPECT_EQ(rule_width_choice(&rb, c.which), c.choice);
    }
    RULEBLOCK rb{};
    rb.on = RB_ABOVE;
    // Indexed by the stored kind. Kind 0 is the text width, so a zeroed set whose bit is on does
    // not read as None; 5 and 6 do, and 7 reads as the margin width.
    const int kinds[8] = {RW_TEXT, RW_MARGIN, RW_COLUMN, RW_FRAME, RW_CUSTOM, RW_NONE, RW_NONE, RW_MARGIN};
    for (int k = 0; k < 8; k++) {
        rb.set[0].kind_gap = (uint8_t)k;
        EXPECT_EQ(rule_width_choice(&rb, RULEDLG_ABOVE), kinds[k]) << k;
    }

    RULESET s{};
    // The pattern shares its byte with the high bits of the dash gap, so storing a gap must leave
    // the low four bits alone.
    s.pattern_gap = 8;
    // Dash and gap are kept in quarters: 1100 / 4 = 275 does not fit a byte and becomes 255, while
    // 300 / 4 = 75 fits.
    rule_store_dashes(&s, 1, 1100, 300);
    EXPECT_EQ(s.dash, 255);
    int16_t d, g;
    rnd_rule_dash(&s, &d, &g);
    EXPECT_EQ(d, 1020); // as the dialog shows it again
    EXPECT_EQ(g, 300);  // 75 x 4
    EXPECT_EQ(s.pattern_gap & 0x0F, 8);
    // With dashes off the two lengths passed in are ignored, and both read back as 0.
    rule_store_dashes(&s, 0, 1100, 300);
    EXPECT_EQ(s.dash, 0);
    rnd_rule_dash(&s, &d, &g);
    EXPECT_EQ(d, 0);
    EXPECT_EQ(g, 0);

    char text[32];
    int32_t v = 0;
    // Values are in 1200ths of an inch, shown as inches, centimetres, picas with points, and
    // points. Rounding can shift a value on its way through the text: 1100 shows as 2.33 cm, and
    // 2.33 / 2.54 x 1200 = 1100.8 parses to 1101.
    struct Unit {
        int unit;
        const char *shown, *typed;
        int32_t value;
    } units[] = {{0, "0.917", "0.917", 1100},
                 {1, "2.33", "2.33", 1101},
                 {2, "5,6.0", "5,6", 1100},
                 {3, "66.00", "66", 1100}};
    for (const Unit &u : units) {
        rule_format(u.unit, 1100, 1200, text, sizeof text);
        EXPECT_STREQ(text, u.shown);
        ASSERT_TRUE(rule_parse(u.unit, u.typed, 1200, &v));
        EXPECT_EQ(v, u.value);
    }
    // Characters after the number and an empty field are both refused.
    EXPECT_FALSE(rule_parse(0, "1x", 1200, &v));
    EXPECT_FALSE(rule_parse(0, "", 1200, &v));
}

TEST_F(RuleDialog, RuleAboveATagWithStyleColourPatternAndDashes) {
    NEARPTR tag = tag_named("Body");
    // The unit is switched to points before the lengths are typed, since they are read in that
    // unit: 66 points are 66 / 72 x 1200 = 1100, and 18 are 300.
    std::string s = "key W alt\nkey DOWN\nkey DOWN\n"                     // Text
                    "key S alt\nkey DOWN\nkey DOWN\nkey DOWN\nkey DOWN\n" // 2 point
                    "key C alt\nkey DOWN\nkey DOWN\n"                     // white, black, red
                    "key P alt\nkey END\n"                                // solid
                    "key D alt\n"                                         // dashes
                    "key M alt\nkey SPACE\nkey SPACE\nkey SPACE\n" +      // points
                    type("H", "66") +
                    type("I", "18") + "key P alt\n" + shot("rule_above") + "key RETURN\n";
    // A working copy of the tag taken before the dialog is in the tag cache.
    ASSERT_NE(ptag_copy(tag), nullptr);
    NEARPTR changed = 0;
    // The lambda captures nothing and reaches the local variable through this static pointer.
    static NEARPTR *s_changed;
    s_changed = &changed;
    rule_changed_hook = [](int is_tag, NEARPTR node) { *s_changed = is_tag ? node : 0; };
    ASSERT_EQ(run(1, RULEDLG_ABOVE, tag, s), 1);
    // The hook writes into a local of this test, so it must not stay set after the test ends.
    rule_changed_hook = nullptr;
    EXPECT_EQ(changed, tag);
    const TAGREC *t = tagrec_host(tag);
    // Starts as zeros, so bytes not listed below, among them the sets of the other rules, must
    // come out untouched. The gap 75 is 0x4B: its 4 goes to byte 3 and its B to byte 4.
    Bytes want(38, 0);
    want[0] = RB_ABOVE;
    want[1] = 255;                // 1100 / 4, capped
    want[2] = 2;                  // red
    want[3] = 0x40 | 8;           // gap 75: high bits, solid
    want[4] = 0xB0 | RULE_DASHED; // gap 75: low bits, dashed, width "Text"
    want[7] = 267 & 0xFF;         // height of rule 1: 2 points
    want[8] = 267 >> 8;
    EXPECT_EQ(block_bytes(t->rules), want);
    // The cached copy follows the record, so composing reads the new rules.
    const TAGREC *cached = ptag_copy(tag);
    ASSERT_NE(cached, nullptr);
    EXPECT_EQ(block_bytes(cached->rules), want);
    EXPECT_EQ(undo_code, RULE_UNDO_TAG);
    // Three presses of the space bar stepped the unit from 0 to 3, and the choice is kept for the
    // next dialog.
    EXPECT_EQ(rule_dialog_unit, 3);
    expect_golden("rule_above");
}

TEST_F(RuleDialog, UserDefinedWordsAreClampedExceptTheSpaceBelow) {
    NEARPTR tag = tag_named("Body");
    // Inches: 0.005 inch is 48/9600.
    std::string s = "key W alt\nkey DOWN\nkey DOWN\n" // Text
                    "key U alt\n" +                   // User-Defined...
                    shot("rule_user") +
                    type("1", "-5") + type("I", "0.005") + type("B", "-0.07") + type("2", "0") +
                    "key RETURN\nkey RETURN\n";
    // The script ends with two RETURNs: one for the User-Defined dialog, one for the dialog
    // beneath it. Heights and spaces are in 9600ths of an inch, so -0.07 becomes -672.
    ASSERT_EQ(run(1, RULEDLG_BELOW, tag, s), 1);
    const TAGREC *t = tagrec_host(tag);
    const RULEBLOCK *rb = reinterpret_cast<const RULEBLOCK *>(t->rules);
    EXPECT_EQ(rb->on, RB_BELOW);
    // Set 1 belongs to the rule below; set 0 serves the rule above and also the box.
    RULESET set = rb->set[1];
    RULEWORDS w = rnd_rule_words(&set);
    // A space above below 0 is 0; the space below rule 3 keeps its sign.
    EXPECT_EQ(std::vector<int16_t>(w.w, w.w + 7), (std::vector<int16_t>{0, 48, 0, 0, 0, 0, -672}));
    EXPECT_EQ(rb->set[0].kind_gap, 0); // the other set is untouched
    expect_golden("rule_user");
}

// A frame with rules above and below (and a spare byte that stays).
NEARPTR ruled_frame() {
    // Returns 0 when the pool has no box left, which callers check before using the frame.
    NEARPTR f = pool_take_box();
    if (!f)
        return 0;
    frame_init_empty(f);
    FRAMEATTR *a = frame_attr(f);
    strcpy(a->tag_name, "Sidebar");
    RULEBLOCK rb{};
    rb.on = RB_ABOVE | RB_BELOW;
    // A height of 80 is not the hairline's 40, so the box case can see that it was replaced.
    rb.set[0].words[1] = 80;
    rb.set[0].colour = 1;
    rb.set[1].words[1] = 80;
    rb.set[1].colour = 1;
    rb.spare = 0x5A;
    memcpy(a->rules, &rb, sizeof rb);
    return f;
}

TEST_F(RuleDialog, AFrameBoxReplacesItsRules) {
    NEARPTR f = ruled_frame();
    ASSERT_NE(f, 0);
    // The frame's list holds only None and Frame; the table-rules box is hidden.
    int choices[6];
    ASSERT_EQ(rule_width_choices(0, choices), 2);
    EXPECT_EQ(choices[0], RW_NONE);
    EXPECT_EQ(choices[1], RW_FRAME);
    EXPECT_EQ(rule_width_choices(1, choices), 6);
    ASSERT_EQ(run(0, RULEDLG_AROUND, f,
                  "key W alt\nkey DOWN\nkey S alt\nkey DOWN\nkey P alt\nkey END\n" + shot("rule_box") +
                      "key RETURN\n"),
              1);
    const RULEBLOCK *after = reinterpret_cast<const RULEBLOCK *>(frame_attr(f)->rules);
    EXPECT_EQ(after->on, RB_BOX);
    // The same byte holds low bits of the dash gap, so the kind is masked out before comparing.
    EXPECT_EQ(after->set[0].kind_gap & RULE_KIND_MASK, RULE_KIND_FRAME);
    RULESET set0 = after->set[0];
    RULEWORDS w = rnd_rule_words(&set0);
    EXPECT_EQ(std::vector<int16_t>(w.w, w.w + 7), (std::vector<int16_t>{0, 40, 0, 0, 0, 0, 0}));
    EXPECT_EQ(after->set[0].pattern_gap & 0x0F, 8);
    EXPECT_EQ(after->spare, 0x5A);
    EXPECT_EQ(undo_code, RULE_UNDO_FRAME);
    expect_golden("rule_box");
}

TEST_F(RuleDialog, CancelLeavesTheBlockAndRecordsNoUndo) {
    NEARPTR f = ruled_frame();
    ASSERT_NE(f, 0);
    Bytes before = block_bytes(frame_attr(f)->rules);
    // The choices are changed before ESCAPE, so the dialog has something to throw away.
    ASSERT_EQ(run(0, RULEDLG_AROUND, f, "key W alt\nkey DOWN\nkey S alt\nkey DOWN\nkey ESCAPE\n"), 0);
    EXPECT_EQ(block_bytes(frame_attr(f)->rules), before);
    EXPECT_EQ(undo_code, 0);
}

} // namespace
