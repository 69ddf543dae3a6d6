// The Special Effects and Tab Settings dialogs driven by scripted input:
// the tag record they leave, and each dialog's picture against its golden
// one.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "alert/alert.h"
#include "cp_fixture.h"
#include "edit/edit.h"
#include "edit/props.h"
#include "edit/tag_undo.h"
#include "lmwinlib/callbacks.h"
#include "model/mdlstate.h"
#include "model/ptag.h"
#include "win/headless.h"
#include "win/windows.h"

namespace {

// Each test makes a tag record, queues scripted keys and commands, runs a dialog and then compares
// the record's fields, the undo code, the alert log or a picture. Special Effects is given a
// stored tag and writes to it on OK, whereas Tab Settings edits a copy the caller holds, and
// prop_tab_command adds the storing step around it. Units, the undo code and the hooks for help
// and fonts are globals, so a test starts from cleared values and takes out a hook it must not
// leave behind. The last test covers how the cursor's paragraph and the edit mode decide which tag
// is current.
class PropDialog : public CpTest {
  protected:
    void SetUp() override {
        CpTest::SetUp();
        // Starting from 0 lets a test tell a dialog that recorded an undo step from one that left
        // the undo state alone.
        undo_code = 0;
        prop_effects_unit = 0;
        prop_tabs_unit = 0;
        prop_effects_font_dialog = nullptr;
        alert_reset();
        WNDCLASS wc{};
        wc.lpfnWndProc = DefWindowProc;
        wc.hInstance = GetModuleHandle(nullptr);
        wc.lpszClassName = "PropOwner";
        RegisterClass(&wc);
        owner = CreateWindow("PropOwner", "owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 640, 480, nullptr,
                             nullptr, wc.hInstance, nullptr);
        ASSERT_NE(owner, nullptr);
        SetActiveWindow(owner);
        char tmpl[] = "/tmp/propdlg_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override {
        if (owner)
            DestroyWindow(owner);
        std::filesystem::remove_all(dir);
        CpTest::TearDown();
    }
    // The picture lands in this test's own directory, and only if the script gets as far as this
    // line before the dialog closes.
    std::string shot(const std::string &name) { return "shot " + dir + "/" + name + ".png\n"; }
    void expect_golden(const std::string &name) {
        std::string got = dir + "/" + name + ".png";
        std::string golden = std::string(MIRVO_TEST_SOURCE_DIR) + "/golden/" + name + ".png";
        ASSERT_TRUE(std::filesystem::exists(got)) << name;
        // An update run copies the new picture over the golden first, so the comparison below can
        // then only confirm the copy.
        if (const char *u = getenv("MIRVO_UPDATE_GOLDEN"); u && *u)
            std::filesystem::copy_file(got, golden, std::filesystem::copy_options::overwrite_existing);
        cairo_surface_t *a = cairo_image_surface_create_from_png(got.c_str());
        cairo_surface_t *b = cairo_image_surface_create_from_png(golden.c_str());
        ASSERT_EQ(cairo_surface_status(a), CAIRO_STATUS_SUCCESS);
        ASSERT_EQ(cairo_surface_status(b), CAIRO_STATUS_SUCCESS) << golden;
        int w = cairo_image_surface_get_width(a), h = cairo_image_surface_get_height(a);
        // The pixel loop takes its bounds from the new picture, so a golden of another size has to
        // stop the check here.
        ASSERT_EQ(w, cairo_image_surface_get_width(b));
        ASSERT_EQ(h, cairo_image_surface_get_height(b));
        long differing = 0;
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) {
                uint32_t u = reinterpret_cast<uint32_t *>(cairo_image_surface_get_data(a) +
                                                          (size_t)y * cairo_image_surface_get_stride(a))[x];
                uint32_t v = reinterpret_cast<uint32_t *>(cairo_image_surface_get_data(b) +
                                                          (size_t)y * cairo_image_surface_get_stride(b))[x];
                // Only the lower 24 bits, the colour, are compared. A difference in the top byte
                // does not count.
                if ((u & 0xFFFFFF) != (v & 0xFFFFFF))
                    differing++;
            }
        EXPECT_EQ(differing, 0) << name;
        cairo_surface_destroy(a);
        cairo_surface_destroy(b);
    }
    NEARPTR tag_with(uint16_t flags, uint8_t bullet, const char *name = "Bullet") {
        TAGREC t = base_tag();
        // strncpy fills the rest of its range with zeros, so a short name fully replaces the base
        // tag's name and leaves no tail of it behind.
        strncpy(t.name, name, sizeof t.name - 1);
        t.flags = static_cast<uint16_t>(t.flags | flags);
        t.bullet_char = bullet;
        // Three lines differ from the 4 typed in the space test, so a value that was stored can be
        // told from one never touched.
        t.big_lines = 3;
        return make_tag(t);
    }
    int effects(NEARPTR tag, const std::string &script) {
        win_input_script_text(script.c_str());
        return prop_special_effects(tag);
    }
    // The dialog works on the caller's record and stores no tag, which is why these tests look at
    // the copy itself after the call.
    int tabs(TAGREC *copy, const std::string &script) {
        win_input_script_text(script.c_str());
        return prop_tab_settings(copy, "\"Body\" Tab Settings");
    }
    std::string dir;
    HWND owner = nullptr;
};

// Clears the focused edit field and types a value.
std::string retype(const char *text) {
    std::string s = "key END\n";
    for (int i = 0; i < 8; i++)
        s += "key BACK\n";
    return s + "char \"" + text + "\"\n";
}

// ---- Special Effects ----

TEST_F(PropDialog, EffectsOpenOnTheBulletTheTagHolds) {
    // The bullet flag with no character opens on the first bullet; a
    // character of the table opens on its button; any other on "Other:"
    // with its code, which OK keeps.
    struct Case {
        uint8_t stored, after;
    } cases[] = {{0, 0xC3}, {0x2A, 0x2A}, {0x0F, 0x0F}, {0x41, 0x41}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored);
        NEARPTR tag = tag_with(TAGF_BULLET, c.stored);
        // The code is cleared for every case, otherwise the first OK would satisfy the undo check
        // of all the later ones.
        undo_code = 0;
        ASSERT_EQ(effects(tag, "key RETURN\n"), 1);
        const TAGREC *t = tagrec_host(tag);
        EXPECT_EQ(t->bullet_char, c.after);
        EXPECT_TRUE(t->flags & TAGF_BULLET);
        EXPECT_EQ(undo_code, UNDO_TAG_SETTINGS);
        EXPECT_EQ(t->bullet_width, 300); // 0 stands for 300
    }
}

TEST_F(PropDialog, EffectsBulletPictureAndOtherCode) {
    NEARPTR tag = tag_with(TAGF_BULLET, 0x41);
    // Field 250 holds 65; "Other:" typed 66 is stored.
    std::string s = shot("effects_bullet") + "key I alt\nkey TAB shift\n" + retype("66") + "key RETURN\n";
    ASSERT_EQ(effects(tag, s), 1);
    EXPECT_EQ(tagrec_host(tag)->bullet_char, 66);
    expect_golden("effects_bullet");
    // A bullet button stores its own character.
    ASSERT_EQ(effects(tag, "command 210\nkey RETURN\n"), 1);
    EXPECT_EQ(tagrec_host(tag)->bullet_char, 0xAC);
}

TEST_F(PropDialog, EffectsNoneClearsEveryEffect) {
    NEARPTR tag = tag_with(TAGF_BIG_FIRST | TAGF_BIG_COUNT, 0);
    TAGREC t = *tagrec_host(tag);
    t.big_attr103 = 36; // a font of its own
    t.big_font_id = 77;
    // The record is changed in a local copy and then stored, so the dialog opens on a tag whose
    // effect font differs from its main font. Without that difference the font checks below could
    // pass with nothing done.
    ptag_store(tag, &t);
    ASSERT_EQ(effects(tag, "key N alt\nkey RETURN\n"), 1);
    const TAGREC *after = tagrec_host(tag);
    EXPECT_EQ(after->flags & (TAGF_BIG_FIRST | TAGF_BULLET | TAGF_BIG_COUNT), 0);
    EXPECT_EQ(after->bullet_char, 0);
    // Without a font of its own the effect takes the tag's main font.
    EXPECT_EQ(after->big_attr103, after->point_size);
    EXPECT_EQ(after->big_font_id, after->font_id);
}

TEST_F(PropDialog, EffectsBigFirstCharacterSpace) {
    NEARPTR tag = tag_with(0, 0, "Chapter");
    // Big first character with a custom space of 4 lines.
    std::string s = "key F alt\ncommand 161\nkey S alt\nkey TAB\nkey TAB\n" + retype("4") +
                    shot("effects_big") + "key RETURN\n";
    ASSERT_EQ(effects(tag, s), 1);
    const TAGREC *t = tagrec_host(tag);
    EXPECT_EQ(t->flags & (TAGF_BIG_FIRST | TAGF_BIG_COUNT), TAGF_BIG_FIRST | TAGF_BIG_COUNT);
    EXPECT_EQ(t->big_lines, 4);
    EXPECT_EQ(t->bullet_char, 0);
    expect_golden("effects_big");
    // A space that is not a number keeps the lines there were.
    ASSERT_EQ(effects(tag, "key S alt\nkey TAB\nkey TAB\n" + retype("x") + "key RETURN\n"), 1);
    EXPECT_EQ(tagrec_host(tag)->big_lines, 4);
    // Normal space clears the custom flag.
    ASSERT_EQ(effects(tag, "command 160\nkey RETURN\n"), 1);
    // Both flags are masked but only the big first character may remain, which shows that going
    // back to normal space does not switch the effect itself off.
    EXPECT_EQ(tagrec_host(tag)->flags & (TAGF_BIG_FIRST | TAGF_BIG_COUNT), TAGF_BIG_FIRST);
}

TEST_F(PropDialog, EffectsCancelLeavesTheTagAndUndo) {
    NEARPTR tag = tag_with(TAGF_BULLET, 0x2A);
    // This is a copy by value; a pointer to the stored record would only compare the tag with
    // itself.
    TAGREC before = *tagrec_host(tag);
    // The help context is the dialog's while it runs, and the help hook is
    // held around it.
    static std::string s_holds;
    s_holds.clear();
    prop_help_hold = [](int16_t hold) {
        // Setting the help context returns the previous one, so it is read by setting 0 and then
        // put back with the second call. Without that the dialog would go on with context 0.
        int16_t context = lmw_help(nullptr, 0, 0);
        lmw_help(nullptr, 0, context);
        s_holds += std::to_string(hold) + ":" + std::to_string(context) + " ";
    };
    lmw_help(nullptr, 0, 7);
    ASSERT_EQ(effects(tag, "key N alt\nkey ESCAPE\n"), 0);
    prop_help_hold = nullptr;
    // The hook is called with 1 and later with 0, and both times the dialog's context 2142 is in
    // force. The context is therefore set before the hold begins and given back after it ends,
    // when 7 returns.
    EXPECT_EQ(s_holds, "1:2142 0:2142 ");
    EXPECT_EQ(lmw_help(nullptr, 0, 0), 7);
    // Only the stored part of the record is compared; bytes past it do not belong to what a tag
    // keeps.
    EXPECT_EQ(memcmp(tagrec_host(tag), &before, TAGREC_STORED_BYTES), 0);
    EXPECT_EQ(undo_code, 0);
}

TEST_F(PropDialog, EffectsIndentUnitButton) {
    NEARPTR tag = tag_with(TAGF_BULLET, 0x2A);
    // Inches, centimetres, picas and points, points: 18 points is 300.
    std::string s = "key I alt\n" + retype("0.5") + "command 270\ncommand 270\ncommand 270\n" +
                    shot("effects_points") + "key I alt\n" + retype("18") + "key RETURN\n";
    ASSERT_EQ(effects(tag, s), 1);
    EXPECT_EQ(tagrec_host(tag)->bullet_width, 300);
    EXPECT_EQ(prop_effects_unit, 3);
    expect_golden("effects_points");
    // No unit button is pressed this time. That 36 gives 600 shows that the dialog opened in the
    // points left by the run before.
    ASSERT_EQ(effects(tag, "key I alt\n" + retype("36") + "key RETURN\n"), 1);
    EXPECT_EQ(tagrec_host(tag)->bullet_width, 600);
}

TEST_F(PropDialog, EffectsSetFontPropertiesEditsOnlyTheEffectFont) {
    NEARPTR tag = tag_with(TAGF_BULLET, 0x2A);
    static int16_t s_title;
    static TAGREC s_seen;
    prop_effects_font_dialog = [](TAGREC *copy, int16_t title) {
        s_title = title;
        s_seen = *copy;
        copy->point_size = 24;
        copy->font_id = 5;
        return 1;
    };
    const TAGREC before = *tagrec_host(tag);
    // Command 1 is IDOK, which closes the effects dialog after the font dialog has returned.
    ASSERT_EQ(effects(tag, "key P alt\ncommand 1\n"), 1);
    EXPECT_EQ(s_title, 93);
    // The effect had no font: the dialog started from the main font.
    EXPECT_EQ(s_seen.point_size, before.point_size);
    const TAGREC *t = tagrec_host(tag);
    // The values set in the copy's main font fields end up in the effect's fields, while the tag's
    // own size and font keep what they had.
    EXPECT_EQ(t->big_attr103, 24);
    EXPECT_EQ(t->big_font_id, 5);
    EXPECT_EQ(t->point_size, before.point_size);
    EXPECT_EQ(t->font_id, before.font_id);
}

// ---- Tab Settings ----

TAGREC tab_tag() {
    TAGREC t{};
    strcpy(t.name, "Body");
    t.leader_char = '.';
    t.leader_spacing = 1;
    // The alignment codes used here are 0 for off, 1 for left, 2 for centre and 3 for right. Tabs
    // are counted from 0, so index 0 is the tab the dialog calls 1.
    prop_tab_set_alignment(&t, 0, 2); // tab 1 centred at 1 inch
    prop_tab_set_position(&t, 0, 1200);
    prop_tab_set_leadered(&t, 1, 0);
    return t;
}

TEST(TabRecord, AlignmentMasksAndLeaders) {
    TAGREC t{};
    prop_tab_set_alignment(&t, 3, 2);
    EXPECT_EQ(prop_tab_alignment(&t, 3), 2);
    // Each alignment has a 16-bit mask, low byte first, with the first tab in the top bit. Index 3
    // is 0x8000 >> 3 = 0x1000, here in the centre mask at bytes 2 and 3.
    EXPECT_EQ(t.tabs[2] | t.tabs[3] << 8, 0x8000 >> 3);
    prop_tab_set_alignment(&t, 3, 3); // centre to right
    // A tab may stand in only one mask, so moving it to the right mask at bytes 4 and 5 has to
    // take it out of the centre mask.
    EXPECT_EQ(t.tabs[2] | t.tabs[3] << 8, 0);
    EXPECT_EQ(t.tabs[4] | t.tabs[5] << 8, 0x8000 >> 3);
    prop_tab_set_alignment(&t, 3, 0);
    for (int i = 0; i < 8; i++)
        EXPECT_EQ(t.tabs[i], 0);
    // The cases sit on both sides of the limits: 31 and 256 fall outside the range, 32 and 255 are
    // its ends, and 127, 171, 172 and 222 are refused within it.
    struct Case {
        int code, allowed;
    } cases[] = {{31, 0},  {32, 1},  {46, 1},  {127, 0}, {171, 0},
                 {172, 0}, {173, 1}, {222, 0}, {255, 1}, {256, 0}};
    for (const Case &c : cases)
        EXPECT_EQ(prop_leader_allowed(c.code), c.allowed) << c.code;
}

TEST_F(PropDialog, TabsPictureSwitchAlignmentAndLocation) {
    TAGREC t = tab_tag();
    // Tab 1 from centre to right at 2 inches, leader off; Auto-Leader on.
    std::string s =
        shot("tabs_first") + "key R alt\nkey L alt\nkey A alt\n" + retype("2") + "key U alt\nkey RETURN\n";
    ASSERT_EQ(tabs(&t, s), 1);
    EXPECT_EQ(prop_tab_alignment(&t, 0), 3);
    // Two inches in 1/1200 inch are 2400.
    EXPECT_EQ(prop_tab_position(&t, 0), 2400);
    EXPECT_FALSE(prop_tab_leadered(&t, 0));
    EXPECT_TRUE(t.flags2 & 0x0040);
    expect_golden("tabs_first");
    // Turning it off clears all four masks.
    ASSERT_EQ(tabs(&t, "key E alt\nkey RETURN\n"), 1);
    EXPECT_EQ(prop_tab_alignment(&t, 0), 0);
}

TEST_F(PropDialog, TabsNumberFieldAndScrollBar) {
    TAGREC t = tab_tag();
    // 17 typed selects tab 1; tab 14 paged down gives tab 16, which the
    // Enabled box turns on (left aligned).
    std::string s = "key N alt\n" + retype("17") + "key E alt\nkey E alt\n" + // tab 1 off and on again
                    "key N alt\n" + retype("14") + "key TAB\nkey NEXT\nkey E alt\n" + shot("tabs_sixteen") +
                    "key RETURN\n";
    ASSERT_EQ(tabs(&t, s), 1);
    // The tab started out centred. Switching it off forgets that, and switching it on again gives
    // left, so the expected code is 1 and not 2.
    EXPECT_EQ(prop_tab_alignment(&t, 0), 1);
    EXPECT_EQ(prop_tab_alignment(&t, 15), 1);
    // Tab 14 was only passed on the way to tab 16, and selecting a tab must not turn it on.
    EXPECT_EQ(prop_tab_alignment(&t, 13), 0);
    expect_golden("tabs_sixteen");
}

TEST_F(PropDialog, TabsLeaderCodes) {
    // Codes outside 32..255 become a space; a refused code is shown the
    // refusal and the leader stays as it was.
    struct Case {
        const char *typed;
        uint8_t after;
        int refused;
    } cases[] = {{"31", 32, 0}, {"45", 45, 0}, {"171", '.', 1}, {"127", '.', 1}, {"300", 32, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        // The log is emptied per case, so the count below is 0 or 1 for this code alone and entry
        // 0 is its own refusal.
        alert_reset();
        TAGREC t = tab_tag();
        // The refusal's message box is closed before the dialog goes on.
        std::string s = "key O alt\n" + retype(c.typed) + "key P alt\n" + (c.refused ? "key RETURN\n" : "");
        ASSERT_EQ(tabs(&t, s + "key RETURN\n"), 1);
        EXPECT_EQ(t.leader_char, c.after);
        ASSERT_EQ(alert_log_count(), c.refused);
        if (c.refused) {
            const ALERT_RECORD *r = alert_log_get(0);
            EXPECT_EQ(r->kind, 4);
            EXPECT_STREQ(r->text,
                         "That character is not a \nvalid leader character.  \nPlease enter another.");
            EXPECT_STREQ(r->title, "LM Alert");
            EXPECT_EQ(r->style, 64);
            EXPECT_EQ(r->answer, IDOK);
        }
    }
    TAGREC t = tab_tag();
    // The leader button stores its character directly, with no code typed.
    ASSERT_EQ(tabs(&t, "command 312\nkey RETURN\n"), 1);
    EXPECT_EQ(t.leader_char, '_');
}

TEST_F(PropDialog, TabsLeaderSpacingAndCancel) {
    TAGREC t = tab_tag();
    // The spacing is typed and then left for the code field before the picture is taken, so the
    // shot shows the dialog after it has taken the 5.
    ASSERT_EQ(tabs(&t, "key P alt\n" + retype("5") + "key O alt\n" + shot("tabs_spacing") + "key RETURN\n"),
              1);
    EXPECT_EQ(t.leader_spacing, 5);
    expect_golden("tabs_spacing");
    ASSERT_EQ(tabs(&t, "key 2 alt\nkey RETURN\n"), 1);
    EXPECT_EQ(t.leader_spacing, 2);
    ASSERT_EQ(tabs(&t, "key P alt\n" + retype("12") + "key O alt\nkey RETURN\n"), 1);
    // A spacing of 12 is not accepted as typed and ends up as 0, whereas the 5 above was kept.
    EXPECT_EQ(t.leader_spacing, 0);
    // Cancel answers 0; the caller drops its copy.
    ASSERT_EQ(tabs(&t, "key ESCAPE\n"), 0);
}

TEST_F(PropDialog, TabsCommandStoresTheTagOnOk) {
    TAGREC base = base_tag();
    strcpy(base.name, "Body");
    NEARPTR tag = make_tag(base);
    // Tag 0 means there is no tag, and the command answers 0 without needing any script.
    ASSERT_EQ(prop_tab_command(0), 0);
    win_input_script_text("key E alt\nkey ESCAPE\n");
    ASSERT_EQ(prop_tab_command(tag), 0);
    // The tab was enabled in the dialog's copy, but the cancel dropped that copy, so the stored
    // tag still has it off. The same key followed by RETURN stores it.
    EXPECT_EQ(prop_tab_alignment(tagrec_host(tag), 0), 0);
    win_input_script_text("key E alt\nkey RETURN\n");
    ASSERT_EQ(prop_tab_command(tag), 1);
    EXPECT_EQ(prop_tab_alignment(tagrec_host(tag), 0), 1);
    EXPECT_EQ(undo_code, UNDO_TAG_SETTINGS);
}

} // namespace

namespace {

TEST_F(PropDialog, TheCurrentParagraphGivesTheTag) {
    TAGREC t = base_tag();
    strcpy(t.name, "Head");
    NEARPTR head = make_tag(t);
    MEMHANDLE block = para("one two", head);
    // The edit mode and selection are globals, so both are saved here and put back at the end for
    // the tests that follow.
    const int16_t mode = ed_mode;
    const TEXTSEL sel = g_model.text_sel;
    ed_mode = EDITMODE_TEXT;
    g_model.text_sel = TEXTSEL{};
    EXPECT_EQ(prop_current_tag(), 0); // no cursor
    g_model.text_sel.frame = 1;
    g_model.text_sel.block = block;
    g_model.text_sel.start = 2;
    EXPECT_EQ(prop_current_tag(), head);
    // The selection stays in place, so the 0 expected next comes from the mode alone.
    ed_mode = EDITMODE_FRAME;
    EXPECT_EQ(prop_current_tag(), 0); // frame mode has no paragraph
    // Special Effects given tag 0 answers 0 at once, so a caller can pass on the result of
    // prop_current_tag unchecked.
    EXPECT_EQ(prop_special_effects(0), 0);
    ed_mode = mode;
    g_model.text_sel = sel;
}

} // namespace
