// The frame-tag dialogs driven by scripted input: Add Frame Tag, Update
// Frame Tag List with its Rename, Delete, Add and Cancel, and Frame Tag
// Changes with each of its answers; their pictures against goldens; the
// side bar's frame-tag list.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "alert/alert.h"
#include "docfiles/dfhost.h"
#include "drv_fixture.h"
#include "edit/edit.h"
#include "edit/ftag_dialogs.h"
#include "hdr/ftag.h"
#include "hdr/hdr.h"
#include "lmwinlib/input.h"
#include "model/page.h"
#include "win/headless.h"
#include "win/windows.h"

namespace {

// Runs the frame-tag dialogs without a user: a test queues a key and command script, then calls
// the dialog, which takes its input from that script until it closes. What the dialog did is then
// read from the tag list, the frames' attributes, the alert log and the pictures the script took.
// The tag list, pending renames, alert log and chapter-changed mark are globals, so they are reset
// before a test builds its frames. The script has to be queued before the call, because the call
// does not return until the dialog has been answered.
class FtagDialogTest : public DrvTest {
  protected:
    void SetUp() override {
        DrvTest::SetUp();
        // The entries are freed before the list is overwritten with an empty one, since the fresh
        // value no longer leads to them.
        ftag_free_list();
        ftag_drop_renames();
        g_ftags = FTAGLIST{};
        ftag_dialogs_install();
        alert_reset();
        df_chapter_changed = 0;
        WNDCLASS wc{};
        wc.lpfnWndProc = DefWindowProc;
        wc.hInstance = GetModuleHandle(nullptr);
        wc.lpszClassName = "FtagOwner";
        // The result is not tested: the class can still be registered from an earlier test in the
        // same process. The check on the window below catches a real failure.
        RegisterClass(&wc);
        owner = CreateWindow("FtagOwner", "owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 640, 480, nullptr,
                             nullptr, wc.hInstance, nullptr);
        ASSERT_NE(owner, nullptr);
        SetActiveWindow(owner);
        // mkdtemp writes the final name over the X's, so the template has to be a writable array
        // and not a pointer to a literal.
        char tmpl[] = "/tmp/ftagdlg_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        chapter(para("x", body));
    }
    void TearDown() override {
        ftag_free_list();
        ftag_drop_renames();
        g_ftags = FTAGLIST{};
        // TearDown also runs when SetUp stopped at a failed assertion, possibly before the window
        // was made.
        if (owner)
            DestroyWindow(owner);
        std::filesystem::remove_all(dir);
        DrvTest::TearDown();
    }
    // Puts an image frame of 2400 by 1800 units on the first page. The background colour is what
    // the tests follow: it shows whose attributes a tag or another frame has received.
    NEARPTR picture(int16_t x, uint8_t colour) {
        NEARPTR f = frame(x, 1200, 2400, 1800);
        frame_host(f)->kind = FK_IMAGE;
        frame_attr(f)->bg_colour = colour;
        page_add_frame(page_at(0), f);
        return f;
    }
    // A tag made from the frame and applied to it.
    void tag_from(NEARPTR f, const char *name) {
        FRAMEATTR a = *frame_attr(f);
        // ftag_add has no parameter for the frame, so with FTAG_FROM_FRAME it is passed through
        // this global, which must be set before the call.
        g_ftags.tagging = f;
        ASSERT_EQ(ftag_add(name, &a, FTAG_FROM_FRAME), 1);
        ASSERT_EQ(ftag_apply(f, name), 1);
    }
    std::string tag_of(NEARPTR f) {
        // A name of 16 characters fills the field and leaves no room for a terminating zero, so
        // the length is bounded here.
        return std::string(frame_attr(f)->tag_name, strnlen(frame_attr(f)->tag_name, 16));
    }
    std::string shot(const std::string &name) { return "shot " + dir + "/" + name + ".png\n"; }
    // Copies the logged alert texts in the order they were shown. The log is reset in SetUp and
    // not between dialogs, so a second call in one test would return the earlier alerts as well.
    std::vector<std::string> alerts(void) {
        std::vector<std::string> v;
        for (int i = 0; i < alert_log_count(); i++)
            v.push_back(alert_log_get(i)->text);
        return v;
    }
    // Compares a picture taken by the script with the stored one, pixel by pixel and with no
    // tolerance. It must come after the dialog has run, as the script's shot line is what writes
    // the file.
    void expect_golden(const std::string &name) {
        std::string got = dir + "/" + name + ".png";
        std::string golden = std::string(MIRVO_TEST_SOURCE_DIR) + "/golden/" + name + ".png";
        ASSERT_TRUE(std::filesystem::exists(got)) << name;
        // In update mode the new picture becomes the golden before the comparison, so the check
        // below then compares the picture with its own copy.
        if (const char *u = getenv("MIRVO_UPDATE_GOLDEN"); u && *u)
            std::filesystem::copy_file(got, golden, std::filesystem::copy_options::overwrite_existing);
        cairo_surface_t *a = cairo_image_surface_create_from_png(got.c_str());
        cairo_surface_t *b = cairo_image_surface_create_from_png(golden.c_str());
        // Cairo reports a file it cannot read through the surface's status, not by a null pointer.
        ASSERT_EQ(cairo_surface_status(a), CAIRO_STATUS_SUCCESS);
        ASSERT_EQ(cairo_surface_status(b), CAIRO_STATUS_SUCCESS) << golden;
        int w = cairo_image_surface_get_width(a), h = cairo_image_surface_get_height(a);
        ASSERT_EQ(w, cairo_image_surface_get_width(b));
        ASSERT_EQ(h, cairo_image_surface_get_height(b));
        long differing = 0;
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) {
                // Rows are found by the stride, in bytes, because a row may be longer than its
                // visible pixels.
                uint32_t u = reinterpret_cast<uint32_t *>(cairo_image_surface_get_data(a) +
                                                          (size_t)y * cairo_image_surface_get_stride(a))[x];
                uint32_t v = reinterpret_cast<uint32_t *>(cairo_image_surface_get_data(b) +
                                                          (size_t)y * cairo_image_surface_get_stride(b))[x];
                // The top byte holds alpha or is unused, depending on the surface's format, so
                // just the three colour bytes count.
                if ((u & 0xFFFFFF) != (v & 0xFFFFFF))
                    differing++;
            }
        EXPECT_EQ(differing, 0) << name;
        cairo_surface_destroy(a);
        cairo_surface_destroy(b);
    }
    std::string dir;
    HWND owner = nullptr;
};

// A refusal takes two Returns in the script: one presses OK in the dialog, the next dismisses the
// alert. The dialog stays open after it, and the next typed name replaces the refused one.
TEST_F(FtagDialogTest, AddFrameTagRefusesEmptyAndTakenNamesAndTagsTheFrame) {
    NEARPTR f = picture(1200, 5);
    ftag_rebuild();
    // No name: 8468; "default" is the system tag's name: 8198; then a name
    // of more than 16 characters, cut, from the frame itself.
    std::string s = "key RETURN\nkey RETURN\nchar \"default\"\nkey RETURN\nkey RETURN\n"
                    "char \"Picture frames of all kinds\"\n" +
                    shot("add_frame_tag") + "key RETURN\n";
    win_input_script_text(s.c_str());
    ASSERT_EQ(ftag_add_dialog(f), 1);
    expect_golden("add_frame_tag");
    std::vector<std::string> shown = alerts();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_NE(shown[0].find("Enter a name"), std::string::npos) << shown[0];
    EXPECT_NE(shown[1].find("\"default\" exists"), std::string::npos) << shown[1];
    EXPECT_STREQ(alert_log_get(1)->title, "LM Alert");
    // The typed name has 27 characters, of which the first 16 are kept, ending in the "o" of "of".
    FTAGENTRY *e = ftag_find("Picture frames o");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(reinterpret_cast<FRAMEATTR *>(e->attr)->bg_colour, 5);
    EXPECT_EQ(rd(e->width), 2400);
    EXPECT_EQ(rd(e->height), 1800);
    EXPECT_EQ(tag_of(f), "Picture frames o") << "an ordinary frame takes the new tag";
    EXPECT_EQ(df_chapter_changed, 1);
    // The side bar's list: system tags first, the frame's tag selected.
    ASSERT_EQ(lmw_frame_tag_count(), 3);
    EXPECT_STREQ(lmw_frame_tag_name(0), "Default");
    EXPECT_STREQ(lmw_frame_tag_name(1), "<No Tag>");
    EXPECT_EQ(lmw_frame_tag_selected(), 2);
    // Cancel adds nothing; the page frame is listed the tags, and not tagged.
    win_input_script_text("char \"Other\"\nkey ESCAPE\n");
    EXPECT_EQ(ftag_add_dialog(f), 0);
    EXPECT_EQ(ftag_find("Other"), nullptr);
    win_input_script_text("char \"Page\"\nkey RETURN\n");
    EXPECT_EQ(ftag_add_dialog(page_frame()), 1);
    EXPECT_NE(ftag_find("Page"), nullptr);
    EXPECT_EQ(tag_of(page_frame()), "");
}

// Inside one dialog, command 258 renames the selected tag and 257 deletes it. Frame a starts with
// Picture and colour 5; the rename makes that Figure, and the deletion hands its frames to Table,
// so a ends with Table's colour 7, taken from frame b.
TEST_F(FtagDialogTest, UpdateFrameTagListRenamesAndDeletesOnlyWhenConfirmed) {
    NEARPTR a = picture(600, 5), b = picture(3600, 7);
    ftag_rebuild();
    tag_from(a, "Picture");
    tag_from(b, "Table");
    // Rename Picture: "table" differs only in case from a tag and is
    // refused; then Figure. Delete Figure, its frames to go to Table.
    std::string s = "command 258\nchar \"table\"\nkey RETURN\nkey RETURN\nchar \"Figure\"\n" +
                    shot("rename_frame_tag") + "key RETURN\n" +
                    "command 257\nkey C alt\nkey DOWN\nkey DOWN\n" + shot("delete_frame_tag") +
                    "key RETURN\n" + shot("update_frame_tags") + "key RETURN\n";
    win_input_script_text(s.c_str());
    ASSERT_EQ(ftag_update_dialog(a), 1);
    expect_golden("rename_frame_tag");
    expect_golden("delete_frame_tag");
    expect_golden("update_frame_tags");
    std::vector<std::string> shown = alerts();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].find("\"table\" is taken"), std::string::npos) << shown[0];
    EXPECT_EQ(ftag_find("Picture"), nullptr);
    EXPECT_EQ(ftag_find("Figure"), nullptr);
    EXPECT_EQ(tag_of(a), "Table") << "renamed, then converted to the chosen tag";
    EXPECT_EQ(frame_attr(a)->bg_colour, 7);
    // OK has carried the renames through to the frames, so none may be left pending for a later
    // dialog.
    EXPECT_EQ(g_ftag_rename_count, 0);
}

// Home selects Default, where rename and delete each give an alert that a Return dismisses. End
// moves to a tag that can be deleted, command 259 adds Extra, and the second 257 is accepted
// without an alert, which is why two alerts are expected in all.
TEST_F(FtagDialogTest, UpdateFrameTagListCancelPutsTheListBackAndSystemTagsStay) {
    NEARPTR a = picture(600, 5);
    ftag_rebuild();
    tag_from(a, "Picture");
    // Default is selected first: neither renamed nor deleted. Then Add and
    // Delete, cancelled.
    std::string s = "key HOME\ncommand 258\nkey RETURN\ncommand 257\nkey RETURN\nkey END\ncommand 259\n"
                    "char \"Extra\"\nkey RETURN\ncommand 257\nkey RETURN\nkey ESCAPE\n";
    win_input_script_text(s.c_str());
    EXPECT_EQ(ftag_update_dialog(a), 0);
    std::vector<std::string> shown = alerts();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_NE(shown[0].find("cannot be renamed"), std::string::npos) << shown[0];
    EXPECT_NE(shown[1].find("cannot be deleted"), std::string::npos) << shown[1];
    // Default, <No Tag> and Picture: the addition and the deletion made before Escape are both
    // undone.
    EXPECT_EQ(g_ftags.count, 3);
    EXPECT_NE(ftag_find("Picture"), nullptr);
    EXPECT_EQ(ftag_find("Extra"), nullptr);
    EXPECT_EQ(tag_of(a), "Picture");
    EXPECT_EQ(g_ftag_rename_count, 0);
}

// The steps build on one another and their order matters: the colour set globally, 9, is the one
// Undo restores, and untagging a is what leaves b as the last frame with Picture.
TEST_F(FtagDialogTest, FrameTagChangesAppliesGloballyUntagsOrGivesTheTagBack) {
    NEARPTR a = picture(600, 5), b = picture(3600, 5);
    ftag_rebuild();
    tag_from(a, "Picture");
    ASSERT_EQ(ftag_apply(b, "Picture"), 1);
    // Apply Globally: the tag and the other frame take the change.
    frame_attr(a)->bg_colour = 9;
    // The size lives in the frame and not in its attributes, so it is changed separately to show
    // that the tag carries both.
    frame_host(a)->w = 3000;
    win_input_script_text("command 101\n");
    EXPECT_EQ(ftag_changed_ask(a, 15), FTAG_ANSWER_GLOBAL);
    EXPECT_EQ(ftag_attr("Picture")->bg_colour, 9);
    EXPECT_EQ(frame_attr(b)->bg_colour, 9);
    EXPECT_EQ(rd(frame_host(b)->w), 3000);
    // Undo Changes: the frame is given its tag's attributes again.
    frame_attr(a)->bg_colour = 4;
    win_input_script_text("command 107\n");
    EXPECT_EQ(ftag_changed_ask(a, 15), FTAG_ANSWER_UNDO);
    EXPECT_EQ(frame_attr(a)->bg_colour, 9);
    // With an undo waiting, the button reads Cancel Undo and the change stays.
    frame_attr(a)->bg_colour = 4;
    win_input_script_text((shot("frame_tag_changes") + "key ESCAPE\n").c_str());
    // The answer is the same as for Undo Changes above, though here the attributes are left alone.
    // A caller that needs to know which happened has to go by the flags it passed.
    EXPECT_EQ(ftag_changed_ask(a, FTAG_ASK_UNDO | FTAG_ASK_UNTAG), FTAG_ANSWER_UNDO);
    expect_golden("frame_tag_changes");
    EXPECT_EQ(frame_attr(a)->bg_colour, 4);
    // Untag Frame.
    win_input_script_text("command 102\n");
    EXPECT_EQ(ftag_changed_ask(a, 15), FTAG_ANSWER_UNTAG);
    EXPECT_EQ(tag_of(a), "");
    EXPECT_EQ(ftag_changed_ask(a, 15), FTAG_ANSWER_NONE) << "an untagged frame is not asked about";
    // The only frame of its tag: the tag takes the change without a question.
    frame_attr(b)->bg_colour = 2;
    // No script is queued for this call, as no dialog is expected to open.
    EXPECT_EQ(ftag_changed_ask(b, 15), FTAG_ANSWER_GLOBAL);
    EXPECT_EQ(ftag_attr("Picture")->bg_colour, 2);
}

// Command 103 opens the name dialog on top of the question, so the script goes straight on with
// the name and its Return. Colour 11 must end up in Wide alone, while Picture and frame b keep 5.
TEST_F(FtagDialogTest, ApplyNewTagMakesATagFromTheChangedFrame) {
    NEARPTR a = picture(600, 5), b = picture(3600, 5);
    ftag_rebuild();
    tag_from(a, "Picture");
    ASSERT_EQ(ftag_apply(b, "Picture"), 1);
    frame_attr(a)->bg_colour = 11;
    win_input_script_text("command 103\nchar \"Wide\"\nkey RETURN\n");
    EXPECT_EQ(ftag_changed_ask(a, 15), FTAG_ANSWER_NEW_TAG);
    EXPECT_EQ(tag_of(a), "Wide");
    ASSERT_NE(ftag_attr("Wide"), nullptr);
    EXPECT_EQ(ftag_attr("Wide")->bg_colour, 11);
    EXPECT_EQ(ftag_attr("Picture")->bg_colour, 5) << "the old tag and its frames stay";
    EXPECT_EQ(frame_attr(b)->bg_colour, 5);
    // The two system tags, Picture and Wide.
    EXPECT_EQ(lmw_frame_tag_count(), 4);
}

// One control, number 5, is filled twice: for the tagged frame a and then for the untagged b, so
// the second check also shows that the quoted name from the first call is replaced.
TEST_F(FtagDialogTest, NameFieldsShowTheTagInQuotes) {
    NEARPTR a = picture(600, 5), b = picture(3600, 5);
    ftag_rebuild();
    tag_from(a, "Picture");
    HWND edit = CreateWindow("EDIT", "", WS_CHILD | WS_VISIBLE, 0, 0, 100, 20, owner, (HMENU)(intptr_t)5,
                             GetModuleHandle(nullptr), nullptr);
    ASSERT_NE(edit, nullptr);
    char text[64];
    ftag_name_field(owner, 5, a, "Frame Typography");
    GetDlgItemText(owner, 5, text, sizeof text);
    EXPECT_STREQ(text, "\"Picture\" Frame Typography");
    ftag_name_field(owner, 5, b, "Frame Typography");
    GetDlgItemText(owner, 5, text, sizeof text);
    EXPECT_STREQ(text, "Frame Typography");
}

} // namespace
