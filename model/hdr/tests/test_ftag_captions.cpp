// Frame tags with captions: a tag's caption set-up made on the frames it is
// applied to, removed by a tag without one; renames and deletions queued
// until the tag list dialog is confirmed.
#include <cstring>

#include "dosfix.h"
#include "hdr/ftagdlg.h"
#include "hdr_fixture.h"

// Puts frame tags with caption set-ups on picture frames and checks the caption frames, labels,
// sizes and names that result. SetUp builds a one-paragraph chapter and then the global tag list,
// and TearDown drops queued renames before it frees that list. captioned_tag adds a tag and fills
// in its caption fields, picture puts an image frame on the first page, and ftag_apply joins the
// two. Frames refer to tags by name, so a change in the list reaches them only through a further
// call, and most tests check both sides.
class FtagCaptionTest : public HdrTest {
  protected:
    void SetUp() override {
        HdrTest::SetUp();
        hdr_install_driver();
        named_tag("Body");
        ftag_free_list();
        g_ftags = FTAGLIST{};
        chapter(para("x", body));
        ftag_rebuild();
    }
    void TearDown() override {
        ftag_drop_renames();
        ftag_free_list();
        g_ftags = FTAGLIST{};
        HdrTest::TearDown();
    }
    // A tag whose frames have a caption placed so, of the given height.
    void captioned_tag(const char *name, uint16_t placement, uint16_t caption_h, const char *label) {
        FRAMEATTR model{};
        model.columns = 1;
        model.caption_def = 1; // the frame the tag was made from had captions
        // The size of a merged tag comes from these global fields and is copied when the tag is
        // added, so they have to be set first.
        g_ftags.merge_w = 2000;
        g_ftags.merge_h = 1500;
        ASSERT_EQ(ftag_add(name, &model, FTAG_FROM_MERGE), 1);
        // Placement, caption size and label are not part of FRAMEATTR, so they are written
        // straight into the new entry.
        FTAGENTRY *e = ftag_find(name);
        e->placement = placement;
        e->caption_h = caption_h;
        e->caption_w = 2000;
        reinterpret_cast<FRAMEATTR *>(e->caption_attr)->columns = 1;
        reinterpret_cast<FRAMEATTR *>(e->caption_attr)->bg_colour = 4;
        // The text is copied without its closing zero, so the rest of the label field has to be
        // zero already.
        memcpy(e->label + CAPTION_TEMPLATE_OFFSET, label, strlen(label));
        wr16(e->label + 2, 0); // arabic
    }
    NEARPTR picture(int16_t x, int16_t y) {
        // The frame starts at 1000 by 1000, so the 2000 by 1500 of a captioned tag shows whether
        // the tag was applied.
        NEARPTR f = frame(x, y, 1000, 1000);
        frame_host(f)->kind = FK_IMAGE;
        page_add_frame(page_list, f);
        return f;
    }
    std::string label_of(NEARPTR f) {
        // The frame's caption_def is a near pointer to the CAPDEF, whose label_def is in turn a
        // far pointer to the label bytes. A frame without a caption gives an empty string.
        CAPDEF *c = (CAPDEF *)near_host(frame_attr(f)->caption_def, sizeof(CAPDEF));
        if (!c)
            return "";
        return std::string((const char *)far_host(c->label_def, CAPTION_LABEL_BYTES) +
                           CAPTION_TEMPLATE_OFFSET);
    }
};

TEST_F(FtagCaptionTest, ATagsCaptionIsMadeOnItsFramesAndRemovedByATagWithout) {
    captioned_tag("Figure", CAP_BELOW, 500, "Fig. [F#]");
    NEARPTR f = picture(1200, 2400);
    ASSERT_EQ(ftag_apply(f, "figure"), 1);
    ASSERT_TRUE(frame_host(f)->flags & FF_HAS_CAPTION);
    NEARPTR cf = frame_caption_of(f);
    ASSERT_NE(cf, 0);
    // The tag makes the frame 1500 high, so its caption starts at 3900 and not at the 3400 of the
    // original height.
    EXPECT_EQ(frame_host(cf)->y, 2400 + 1500) << "below the frame at the tag's height";
    EXPECT_EQ(frame_host(cf)->h, 500);
    EXPECT_EQ(frame_attr(cf)->bg_colour, 4);
    EXPECT_EQ(label_of(f), "Fig. [F#]");
    CAPDEF *c = (CAPDEF *)near_host(frame_attr(f)->caption_def, sizeof(CAPDEF));
    // The placement is in the low four bits of the flags.
    EXPECT_EQ(c->flags & 0x0F, CAP_BELOW);

    // The tag's placement changes to above: the caption moves over the frame.
    ftag_find("Figure")->placement = CAP_ABOVE;
    ASSERT_EQ(ftag_apply(f, "Figure"), 1);
    EXPECT_EQ(frame_caption_of(f), cf) << "the caption is kept and refreshed";
    // Above the frame the caption's own height counts: 2400 - 500 = 1900.
    EXPECT_EQ(frame_host(cf)->y, 2400 - 500);

    // A tag without captions removes the caption frame.
    FRAMEATTR plain{};
    plain.columns = 1;
    ASSERT_EQ(ftag_add("Plain", &plain, FTAG_FROM_MERGE), 1);
    // Counting the page's frames before and after shows that the caption frame itself leaves the
    // page, not just the reference to it.
    size_t before = frames_of(page_list).size();
    ASSERT_EQ(ftag_apply(f, "Plain"), 1);
    EXPECT_FALSE(frame_host(f)->flags & FF_HAS_CAPTION);
    EXPECT_EQ(frame_attr(f)->caption_def, 0);
    EXPECT_EQ(frame_caption_of(f), 0);
    EXPECT_EQ(frames_of(page_list).size(), before - 1);
}

TEST_F(FtagCaptionTest, CaptionsGoBelowInlinePlacedFramesWhenTheTagMovesThemBelow) {
    captioned_tag("Figure", CAP_ABOVE, 400, "F");
    NEARPTR a = picture(600, 3000), b = picture(600, 6000);
    ASSERT_EQ(ftag_apply(a, "Figure"), 1);
    ASSERT_EQ(ftag_apply(b, "Figure"), 1);
    // The flag is set only after the tag was applied, so b already has a caption above it, at
    // 5600.
    frame_host(b)->flags |= FF_INLINE_ANCHOR;
    EXPECT_EQ(frame_host(frame_caption_of(b))->y, 6000 - 400);
    ftag_find("Figure")->placement = CAP_BELOW;
    // Only a is passed, yet the caption of b has to move too, from 5600 to 7500, since both frames
    // carry the tag.
    ftag_make_captions(a, "Figure");
    EXPECT_EQ(frame_host(frame_caption_of(a))->y, 3000 + 1500);
    EXPECT_EQ(frame_host(frame_caption_of(b))->y, 6000 + 1500) << "placed by an in-line anchor";
}

TEST_F(FtagCaptionTest, RenamesAndDeletionsWaitForConfirmation) {
    FRAMEATTR model{};
    model.columns = 2;
    g_ftags.merge_w = 1000;
    g_ftags.merge_h = 700;
    ASSERT_EQ(ftag_add("Side", &model, FTAG_FROM_MERGE), 1);
    model.columns = 4;
    ASSERT_EQ(ftag_add("Note", &model, FTAG_FROM_MERGE), 1);
    NEARPTR s = picture(100, 100), n = picture(100, 3000);
    ASSERT_EQ(ftag_apply(s, "Side"), 1);
    ASSERT_EQ(ftag_apply(n, "Note"), 1);

    // The list changes at once, while the matching change to the frames is queued. Both calls are
    // needed for each rename.
    ASSERT_EQ(ftag_rename("Side", "Aside"), 1);
    ASSERT_EQ(ftag_queue_rename("Side", "Aside", FTAG_OP_RENAME), 1);
    ASSERT_EQ(ftag_rename("Aside", "Margin"), 1);
    ASSERT_EQ(ftag_queue_rename("Aside", "Margin", FTAG_OP_RENAME), 1);
    ASSERT_EQ(ftag_delete("Note"), 1);
    // A deleted tag is queued as a conversion, so its frames are to take over another tag and not
    // just a new name.
    ASSERT_EQ(ftag_queue_rename("Note", FTAG_DEFAULT, FTAG_OP_CONVERT), 1);
    // The queue holds Side to Aside and Aside to Margin, and the lookup has to follow both steps.
    ASSERT_STREQ(ftag_queued_target("side"), "Margin") << "a rename of a rename is followed";
    // A conversion is no rename, so no target name is reported for it.
    EXPECT_EQ(ftag_queued_target("Note"), nullptr);
    EXPECT_STREQ(frame_attr(s)->tag_name, "Side") << "nothing changes before the dialog's OK";
    EXPECT_STREQ(frame_attr(n)->tag_name, "Note");

    ftag_apply_renames();
    EXPECT_EQ(g_ftag_rename_count, 0);
    EXPECT_STREQ(frame_attr(s)->tag_name, "Margin");
    // A rename leaves the attributes alone, so the two columns stay.
    EXPECT_EQ(frame_attr(s)->columns, 2);
    EXPECT_STREQ(frame_attr(n)->tag_name, FTAG_DEFAULT);
    // Conversion applies the default tag in full, which takes the frame from four columns to one.
    EXPECT_EQ(frame_attr(n)->columns, 1) << "converted frames take the new tag";

    // Cancelling drops the queue; frames of a tag that no longer exists
    // lose their tag name.
    ASSERT_EQ(ftag_queue_rename("Margin", "Other", FTAG_OP_RENAME), 1);
    ftag_drop_renames();
    EXPECT_EQ(g_ftag_rename_count, 0);
    // Nothing is queued for this deletion, so s is left with the name of a tag that is no longer
    // in the list.
    ftag_delete("Margin");
    NEARPTR sel[] = {s, n};
    // Only a name missing from the list is cleared. n carries the default tag, which exists, and
    // keeps its name.
    ftag_drop_missing(sel, 2);
    EXPECT_STREQ(frame_attr(s)->tag_name, "");
    EXPECT_STREQ(frame_attr(n)->tag_name, FTAG_DEFAULT);
}

TEST_F(FtagCaptionTest, AChangedTaggedFrameChangesItsTagAndEveryFrameOfIt) {
    captioned_tag("Figure", CAP_BELOW, 500, "Fig. [F#]");
    NEARPTR a = picture(600, 1000), b = picture(600, 6000);
    ASSERT_EQ(ftag_apply(a, "Figure"), 1);
    ASSERT_EQ(ftag_apply(b, "Figure"), 1);
    // A frame matches its tag right after the tag was applied. This is the starting point for the
    // changes below.
    EXPECT_EQ(ftag_matches_entry(a), 1);
    frame_attr(a)->columns = 3;
    frame_host(a)->w = 3000;
    frame_host(a)->h = 1800;
    frame_host(frame_caption_of(a))->h = 700;
    // The edits above touched only the frame and its caption. This call copies them into the tag
    // and from there to the tag's other frames.
    ftag_frame_changed(a, 0);
    EXPECT_EQ(ftag_attr("Figure")->columns, 3);
    EXPECT_EQ(rd(ftag_find("Figure")->width), 3000);
    EXPECT_EQ(frame_attr(b)->columns, 3);
    EXPECT_EQ(frame_host(b)->w, 3000);
    EXPECT_EQ(frame_host(b)->h, 1800);
    EXPECT_EQ(frame_host(frame_caption_of(b))->h, 700);
    // b is now 1800 high, so its caption moves from 7500 to 7800.
    EXPECT_EQ(frame_host(frame_caption_of(b))->y, 6000 + 1800) << "placed again below its frame";
    EXPECT_EQ(frame_host(b)->y, 6000) << "each frame keeps its place";

    // An untagged caption of a tagged frame changes the tag's caption.
    NEARPTR ca = frame_caption_of(a);
    frame_attr(ca)->bg_colour = 9;
    // The caption has no tag of its own, so the change goes to the caption attributes of the tag
    // its frame has, and on to the caption of b.
    ftag_frame_changed(ca, 0);
    EXPECT_EQ(reinterpret_cast<FRAMEATTR *>(ftag_find("Figure")->caption_attr)->bg_colour, 9);
    EXPECT_EQ(frame_attr(frame_caption_of(b))->bg_colour, 9);

    // A label text of its own no longer matches the tag.
    CAPDEF *c = (CAPDEF *)near_host(frame_attr(b)->caption_def, sizeof(CAPDEF));
    // Only the first letter changes, giving "Xig. [F#]", and only in the label of b. One differing
    // byte is enough to break the match.
    far_host(c->label_def, CAPTION_LABEL_BYTES)[CAPTION_TEMPLATE_OFFSET] = 'X';
    EXPECT_EQ(ftag_matches_entry(b), 0);
    EXPECT_EQ(ftag_matches_entry(page_frame()), 0) << "untagged";
}

TEST_F(FtagCaptionTest, ANewFrameTakesItsTagMadeFromDefaultAndItsAnchor) {
    NEARPTR f = picture(600, 600);
    // "Margin note" is not in the list yet, so the call first makes it from the default tag and
    // then applies it.
    ftag_tag_new_frame(f, "An anchor name longer than its field", "Margin note");
    ASSERT_TRUE(ftag_find("margin note"));
    EXPECT_EQ(rd(ftag_find("Margin note")->width), rd(ftag_find(FTAG_DEFAULT)->width));
    EXPECT_STREQ(frame_attr(f)->tag_name, "Margin note");
    // Sixteen characters are kept, and the closing zero follows them.
    EXPECT_EQ(std::string(frame_attr(f)->anchor), "An anchor name l") << "cut within its field";
    EXPECT_EQ(frame_host(f)->w, (int16_t)rd(ftag_find(FTAG_DEFAULT)->width));
}

TEST_F(FtagCaptionTest, ARestoredFrameIsAsSavedWithItsTagsCaption) {
    captioned_tag("Figure", CAP_BELOW, 500, "Fig. [F#]");
    NEARPTR f = picture(600, 1000);
    NEARPTR next = picture(600, 9000);
    ASSERT_EQ(ftag_apply(f, "Figure"), 1);
    // The saved form is the FRAMEREC with the FRAMEATTR directly behind it. ftag_restore_frame
    // expects this order.
    uint8_t saved[sizeof(FRAMEREC) + sizeof(FRAMEATTR)];
    memcpy(saved, frame_host(f), sizeof(FRAMEREC));
    memcpy(saved + sizeof(FRAMEREC), frame_attr(f), sizeof(FRAMEATTR));
    // The links hold the frame in its page's list, so a restore must leave them as they are now.
    uint16_t links[2] = {frame_host(f)->next, frame_host(f)->prev};
    frame_host(f)->x = 4000;
    frame_host(f)->y = 5000;
    frame_attr(f)->columns = 4;
    // The caption is not part of the saved bytes. It can only get back to 2500 by being placed
    // again from the tag.
    frame_host(frame_caption_of(f))->y = 100;
    ftag_restore_frame(f, saved);
    EXPECT_EQ(frame_host(f)->x, 600);
    EXPECT_EQ(frame_host(f)->y, 1000);
    EXPECT_EQ(frame_attr(f)->columns, 1);
    EXPECT_EQ(frame_host(f)->next, links[0]);
    EXPECT_EQ(frame_host(f)->prev, links[1]);
    EXPECT_EQ(frame_host(frame_caption_of(f))->y, 1000 + 1500) << "the caption is placed by its tag again";
    // The neighbour in the frame list must not move when the frame is restored.
    EXPECT_EQ(frame_host(next)->y, 9000);
}

TEST_F(FtagCaptionTest, DialogListsShowTheSystemTagsFirstAndFindNamesWithoutCase) {
    ftag_add("Zeta", nullptr, FTAG_FROM_FRAME);
    ftag_add("Alpha", nullptr, FTAG_FROM_FRAME);
    // The window is created without WS_VISIBLE, so nothing appears on the screen.
    HWND dialog = CreateWindow("STATIC", "", WS_POPUP, 0, 0, 300, 300, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(dialog, nullptr);
    // For a child window the menu argument is the control's number, and the list functions find
    // the control by it.
    HWND list = CreateWindow("LISTBOX", "", WS_CHILD, 0, 0, 100, 100, dialog, (HMENU)107, nullptr, nullptr);
    HWND combo = CreateWindow("COMBOBOX", "", WS_CHILD | CBS_DROPDOWNLIST, 0, 120, 100, 100, dialog,
                              (HMENU)108, nullptr, nullptr);
    ASSERT_TRUE(list && combo);
    ftag_fill_list(dialog, 107);
    ftag_fill_combo(dialog, 108);
    std::vector<std::string> shown, in_combo;
    char text[64];
    for (LRESULT i = 0; i < SendMessage(list, LB_GETCOUNT, 0, 0); i++) {
        SendMessage(list, LB_GETTEXT, (WPARAM)i, (LPARAM)text);
        shown.push_back(text);
    }
    for (LRESULT i = 0; i < SendMessage(combo, CB_GETCOUNT, 0, 0); i++) {
        SendMessage(combo, CB_GETLBTEXT, (WPARAM)i, (LPARAM)text);
        in_combo.push_back(text);
    }
    // "Zeta" was added before "Alpha" and stays before it: both controls show the list's own order
    // and do not sort.
    std::vector<std::string> want = {FTAG_DEFAULT, FTAG_NO_TAG, "Zeta", "Alpha"};
    EXPECT_EQ(shown, want);
    EXPECT_EQ(in_combo, want);
    EXPECT_EQ(ftag_find_item(dialog, 107, 0, "alpha"), 3);
    // The fourth argument tells a list box (0) from a combo box (1), as the two answer to
    // different messages.
    EXPECT_EQ(ftag_find_item(dialog, 108, 1, "<NO TAG>"), 1);
    // The whole name has to match. A search by beginning, as LB_FINDSTRING does, would wrongly
    // find "Alpha".
    EXPECT_EQ(ftag_find_item(dialog, 107, 0, "Alph"), -1);
    // No control has the number 99, which gives -1 just like a name that is not found.
    EXPECT_EQ(ftag_find_item(dialog, 99, 0, "Alpha"), -1);
    // Destroying the dialog destroys its two child controls as well.
    DestroyWindow(dialog);
}
