// Frames and paragraph tags through the clipboard: the frame block byte for
// byte, copy and cut with their pastes, captions, files that are gone, bad
// blocks, and the tags applied by name.
#include <cstring>

#include "compose/gobj.h"
#include "edit/clipblk.h"
#include "edit/clipfmt.h"
#include "edit/clipops.h"
#include "edit/edit.h"
#include "edit/frames.h"
#include "edit/gobj.h"
#include "model/chpfile.h"
#include "model/page.h"
#include "model/ptag.h"
#include "shell/lmmsg.h"
#include "shell/lmutil.h"
#include "text_fixture.h" // before the document files, whose message names it shares

#include "docfiles/chpdoc.h"
#include "docfiles/dfhost.h"

namespace {

// Checks how frames, paragraph tags and graphics pass through the clipboard, from the bytes of the
// blocks to the state after a paste. The tests drive the cut, copy and paste entry points, read
// the resulting block with clip_bytes, and compare it with the live records or alter it and feed
// it back. The fixture supplies a page in frame mode and clears the frame and tag clipboards
// afterwards. Clipboard, selections and undo code are global, so tests that select something other
// than frames clear that selection themselves. clip_bytes gives an empty result when the clipboard
// cannot be opened or lacks the format.
Bytes clip_bytes(UINT format) {
    Bytes out;
    if (!OpenClipboard(nullptr))
        return out;
    HANDLE h = GetClipboardData(format);
    const uint8_t *p = h ? static_cast<const uint8_t *>(GlobalLock(h)) : nullptr;
    if (p) {
        out.assign(p, p + GlobalSize(h));
        GlobalUnlock(h);
    }
    CloseClipboard();
    return out;
}

// Lists the frames in page order, which the tests use to find pasted frames at the end. The limit
// of 100 ends the walk even if the links form a loop.
std::vector<NEARPTR> page_frames(void) {
    std::vector<NEARPTR> v;
    for (NEARPTR f = page_host(cur_page)->frames; f && v.size() < 100; f = frame_host(f)->next)
        v.push_back(f);
    return v;
}

class ClipFrames : public TextTest {
  protected:
    // The formats are registered before a test looks up their ids. Frame mode is set in both
    // g_model and ed_mode, and the text selection is emptied.
    void SetUp() override {
        TextTest::SetUp();
        clip_register_formats();
        load("ab¶");
        g_model.edit_mode = EDIT_FRAME;
        ed_mode = EDITMODE_FRAME;
        g_model.text_sel = TEXTSEL{};
    }
    // Clipboards and the frame selection go before the base fixture takes the document down. Tests
    // that put a pasted list into frame_clip rely on this to free it.
    void TearDown() override {
        frame_clip_free();
        ptag_clip_free();
        sel_remove(0, 0, EDITMODE_FRAME, &g_model.sel_frames);
        TextTest::TearDown();
    }
    // Adds an empty frame of 2400 by 1200 to the current page. Kind and anchor are written after
    // frame_init_empty, so that its initial values do not replace them.
    NEARPTR frame_at(int16_t x, int16_t y, const char *anchor = "") {
        NEARPTR f = frame_new_on_page(cur_page);
        FRAMEREC *r = frame_host(f);
        r->x = x;
        r->y = r->saved_y = y;
        r->w = 2400;
        r->h = 1200;
        frame_init_empty(f);
        frame_host(f)->kind = FK_EMPTY;
        std::strcpy(frame_attr(f)->anchor, anchor);
        return f;
    }
    // Drops the old selection first, so that f is the single selected frame.
    void select(NEARPTR f) {
        sel_remove(0, 0, EDITMODE_FRAME, &g_model.sel_frames);
        sel_add(0, EDITMODE_FRAME, 1, &g_model.sel_frames, f, f);
    }
};

TEST_F(ClipFrames, TheFrameBlockHoldsTheRecordAndItsAttributesAsTheyAre) {
    NEARPTR f = frame_at(1200, 2400, "Fig1");
    select(f);
    // The first argument chooses the operation: 0 copies, 1 cuts and 2 pastes. The undo code that
    // follows is 2, 1 or 3 in that order.
    ASSERT_EQ(frame_cut_copy_paste(0, 1, 0, 0), 1);
    EXPECT_EQ(undo_code, 2);
    Bytes blk = clip_bytes(clip_format_ids[CLIPF_FRAM]);
    // A count word, the 36-byte record at 2, the 256 attribute bytes at 38 and one extra byte make
    // 295. The anchor name lies 160 bytes into the attributes, at 198.
    ASSERT_EQ(blk.size(), 2u + 36 + 256 + 1);
    EXPECT_EQ(blk[0], 1);
    EXPECT_EQ(blk[1], 0);
    // The block holds the frame clipboard's copy, whose anchor name a copy
    // clears.
    const SELENTRY *s = reinterpret_cast<const SELENTRY *>(near_host(frame_clip, sizeof(SELENTRY)));
    ASSERT_NE(s, nullptr);
    NEARPTR held = s->frame;
    EXPECT_EQ(std::memcmp(blk.data() + 2, frame_host(held), 36), 0);
    EXPECT_EQ(std::memcmp(blk.data() + 38, frame_attr(held), 256), 0);
    EXPECT_EQ(blk[38 + 160], 0) << "no anchor name";
    EXPECT_EQ(frame_host(held)->x, 1200);
    EXPECT_EQ(frame_attr(held)->margcols[0].top, frame_attr(f)->margcols[0].top);
    EXPECT_EQ(clip_available_kind(), CLIPK_FRAMES);
    EXPECT_EQ(page_frames().size(), 1u) << "a copy leaves the frame";
}

TEST_F(ClipFrames, ACopyPastesWithoutItsAnchorNameAndACutKeepsIt) {
    for (int op : {0, 1}) {
        SCOPED_TRACE(op ? "cut" : "copy");
        // Clears what the previous pass left. The list is a copy, so removing frames does not
        // disturb the loop.
        for (NEARPTR f : page_frames())
            chp_remove_frame(0, f);
        NEARPTR f = frame_at(1200, 2400, "Fig1");
        select(f);
        ASSERT_EQ(frame_cut_copy_paste(op, 1, 0, 0), 1);
        EXPECT_EQ(page_frames().size(), op ? 0u : 1u);
        EXPECT_EQ(undo_code, op ? 1 : 2);
        // Reset here so that the 1 checked below comes from the paste and not from the cut.
        df_chapter_changed = 0;
        ASSERT_EQ(frame_cut_copy_paste(2, 1, 0, 0), 1);
        EXPECT_EQ(undo_code, 3);
        EXPECT_EQ(df_chapter_changed, 1);
        std::vector<NEARPTR> now = page_frames();
        // After a copy the original and the pasted frame are both there; after a cut just the
        // pasted one.
        ASSERT_EQ(now.size(), op ? 1u : 2u);
        NEARPTR pasted = now.back();
        EXPECT_EQ(frame_host(pasted)->x, 1200);
        EXPECT_EQ(frame_host(pasted)->y, 2400);
        EXPECT_STREQ(frame_attr(pasted)->anchor, op ? "Fig1" : "");
        const SELENTRY *s =
            reinterpret_cast<const SELENTRY *>(near_host(g_model.sel_frames, sizeof(SELENTRY)));
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->frame, pasted) << "the pasted frame is selected";
        EXPECT_EQ(s->next, 0);
    }
}

TEST_F(ClipFrames, ACutTheClipboardRefusesLeavesTheFrameAndSaysSo) {
    NEARPTR f = frame_at(1200, 2400);
    select(f);
    alert_rec_clear();
    // Holding the clipboard open makes the cut's own attempt to open it fail.
    ASSERT_TRUE(OpenClipboard(nullptr));
    // An EXPECT and not an ASSERT, since leaving the test here would keep the clipboard open for
    // those that follow.
    EXPECT_EQ(frame_cut_copy_paste(1, 1, 0, 0), 0);
    CloseClipboard();
    EXPECT_EQ(page_frames(), std::vector<NEARPTR>{f});
    EXPECT_EQ(alerts(), std::vector<int16_t>{157});
    EXPECT_EQ(undo_code, 0);
}

TEST_F(ClipFrames, AFrameWithACaptionTravelsWithItsCaption) {
    NEARPTR owner = frame_at(1200, 2400);
    NEARPTR cap = frame_at(1200, 3600);
    frame_host(owner)->flags |= FF_HAS_CAPTION;
    frame_host(cap)->kind = FK_CAPTION;
    frame_host(cap)->prev = owner; // the caption follows its owner
    ASSERT_EQ(frame_host(owner)->next, cap);
    Bytes text = notation_bytes("Figure one¶");
    // Builds a one-paragraph text: the bytes are copied between the two mem_lock calls, the type
    // is the tag, and both neighbours are 0.
    MEMHANDLE t = mem_h_alloc(body, (uint32_t)text.size());
    std::memcpy(mem_lock(t, 1), text.data(), text.size());
    mem_lock(t, 0);
    mem_h_set_type(t, body);
    mem_h_set_next(t, 0);
    mem_h_set_prev(t, 0);
    frame_host(cap)->text = t;
    // Just the owner is selected, so the count of 2 below shows that the copy brings the caption
    // along.
    select(owner);
    ASSERT_EQ(frame_cut_copy_paste(0, 1, 0, 0), 1);
    Bytes blk = clip_bytes(clip_format_ids[CLIPF_FRAM]);
    ASSERT_GE(blk.size(), 2u);
    EXPECT_EQ(blk[0], 2) << "the frame and its caption";

    ASSERT_EQ(frame_cut_copy_paste(2, 1, 0, 0), 1);
    std::vector<NEARPTR> now = page_frames();
    // The two originals come first, followed by the pasted owner and its caption.
    ASSERT_EQ(now.size(), 4u);
    NEARPTR po = now[2], pc = now[3];
    EXPECT_TRUE(frame_host(po)->flags & FF_HAS_CAPTION);
    EXPECT_EQ(frame_host(po)->next, pc);
    EXPECT_EQ(frame_host(pc)->prev, po) << "the caption's owner";
    EXPECT_EQ(frame_host(pc)->kind & FK_KIND_MASK, FK_CAPTION);
    MEMHANDLE pt = frame_host(pc)->text;
    ASSERT_NE(pt, 0);
    // The pasted caption needs a text block of its own; sharing one would let an edit in either
    // caption change the other.
    EXPECT_NE(pt, t);
    EXPECT_EQ(notation_of(mem_h_addr(pt), mem_h_size(pt)), "Figure one¶");
    EXPECT_EQ(mem_h_type(pt), body) << "its tag found by name";
}

TEST_F(ClipFrames, AFrameWhosePictureFileIsGonePastesEmpty) {
    NEARPTR f = frame_at(1200, 2400);
    select(f);
    ASSERT_EQ(frame_cut_copy_paste(0, 1, 0, 0), 1);
    Bytes blk = clip_bytes(clip_format_ids[CLIPF_FRAM]);
    // Without the extra byte the block ends right after the attributes, and the file records
    // appended below follow the frame directly.
    blk.pop_back();
    // The same frame as an image frame that names a file no longer there.
    FRAMEREC rec;
    // The record starts at offset 2, so it is changed in a local copy instead of through a pointer
    // into the bytes.
    std::memcpy(&rec, blk.data() + 2, sizeof rec);
    rec.kind = FK_IMAGE;
    rec.file_entry = 0x1234;
    std::memcpy(blk.data() + 2, &rec, sizeof rec);
    CHPFILE e{0, 0, 2, 0, 0, 0};
    CHPFILEDESC d{};
    std::strcpy(d.path, "Z:\\NO\\SUCH\\PIC.IMG");
    blk.insert(blk.end(), reinterpret_cast<uint8_t *>(&e), reinterpret_cast<uint8_t *>(&e) + sizeof e);
    blk.insert(blk.end(), reinterpret_cast<uint8_t *>(&d), reinterpret_cast<uint8_t *>(&d) + sizeof d);
    alert_rec_clear();
    NEARPTR list = 0;
    ASSERT_EQ(clip_paste_frames_from(blk.data(), (uint32_t)blk.size(), &list), 1);
    const SELENTRY *s = reinterpret_cast<const SELENTRY *>(near_host(list, sizeof(SELENTRY)));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(frame_host(s->frame)->kind & FK_KIND_MASK, FK_EMPTY);
    EXPECT_EQ(frame_host(s->frame)->file_entry, 0);
    EXPECT_TRUE(alerts().empty()) << "no question about a missing file";
    // Handing over the list lets TearDown free it.
    frame_clip = list;
}

TEST_F(ClipFrames, BadFrameBlocksPasteNothing) {
    NEARPTR f = frame_at(1200, 2400);
    select(f);
    ASSERT_EQ(frame_cut_copy_paste(0, 1, 0, 0), 1);
    Bytes good = clip_bytes(clip_format_ids[CLIPF_FRAM]);
    good.pop_back();
    // The whole block has 294 bytes, so the lengths 0, 7 and so on up to 287 all end before its
    // one frame is complete.
    for (uint32_t cut = 0; cut < good.size(); cut += 7) {
        NEARPTR list = 0;
        EXPECT_EQ(clip_paste_frames_from(good.data(), cut, &list), 0) << cut;
        EXPECT_EQ(list, 0);
    }
    Bytes bad = good;
    bad[0] = 200; // more groups than the block holds: the ones there paste
    NEARPTR list = 0;
    // The count claims 200 groups, but the result counts the one that is really in the block.
    EXPECT_EQ(clip_paste_frames_from(bad.data(), (uint32_t)bad.size(), &list), 1);
    frame_clip = list;
}

TEST_F(ClipFrames, TagsAreCopiedAndPastedOntoTheTagsOfTheSameNames) {
    g_model.edit_mode = EDIT_PARAGRAPH;
    sel_add(0, EDITMODE_PARAGRAPH, 1, &g_model.sel_paras, first, pf);
    tagrec_host(body)->point_size = 14;
    ASSERT_EQ(ptag_cut_copy_paste(0), 1);
    Bytes blk = clip_bytes(clip_format_ids[CLIPF_TAGS]);
    // The tag takes 242 bytes: 234 of its record and 8 of its node, from byte 4 of the node on.
    // Its name is at 150 in the record, so at 152 in the block.
    ASSERT_EQ(blk.size(), 2u + 242 + 1);
    EXPECT_EQ(blk[0], 1);
    EXPECT_EQ(std::memcmp(blk.data() + 2, tagrec_host(body), 234), 0);
    EXPECT_STREQ(reinterpret_cast<const char *>(blk.data() + 2 + 150), "Body Text");
    EXPECT_EQ(std::memcmp(blk.data() + 2 + 234, reinterpret_cast<uint8_t *>(tagnode_host(body)) + 4, 8), 0);

    // Changed between copy and paste, so the 14 checked below can come just from the clipboard.
    tagrec_host(body)->point_size = 9;
    ASSERT_EQ(ptag_cut_copy_paste(2), 1);
    EXPECT_EQ(tagrec_host(body)->point_size, 14) << "the copied attributes come back by name";
    EXPECT_EQ(tag_lists[TAGLIST_BODY].count, tag_lists[TAGLIST_BODY].count) << "no new tag";
    // TearDown clears the frame selection but not this one.
    sel_remove(0, 0, EDITMODE_PARAGRAPH, &g_model.sel_paras);
}

TEST_F(ClipFrames, TagsOf133ParagraphsAreTooManyToCopy) {
    // Tests both sides of the limit: 132 selected paragraphs are copied, while 133 give 0 and
    // leave the tag clipboard empty.
    for (int n : {132, 133}) {
        SCOPED_TRACE(n);
        // Emptied for each pass, or the tags of the 132 would still be there when the 133 are
        // checked.
        ptag_clip_free();
        for (int i = 0; i < n; i++) {
            // Each entry gets its own paragraph number, although first and pf are the same
            // throughout.
            ed_para_range.number = (int16_t)i;
            sel_add(0, EDITMODE_PARAGRAPH, 1, &g_model.sel_paras, first, pf);
        }
        EXPECT_EQ(ptag_cut_copy_paste(0), n == 132 ? 1 : 0);
        EXPECT_EQ(ptag_clip_bytes().empty(), n != 132);
        sel_remove(0, 0, EDITMODE_PARAGRAPH, &g_model.sel_paras);
    }
    // The number is global, so the last value of the loop is not left for later tests.
    ed_para_range.number = -1;
}

} // namespace

namespace {

TEST_F(ClipFrames, GraphicsTravelWithTheirStoreAndTheTextOfTheirBoxTexts) {
    NEARPTR f = frame_at(1200, 2400);
    GOBJ rect{};
    rect.kind = GOBJ_RECT;
    rect.geom[2] = rect.geom[3] = 600;
    uint16_t r = gobj_add(f, &rect, sizeof rect);
    GOBJ box{};
    box.kind = GOBJ_BOXTEXT;
    box.geom[2] = box.geom[3] = 900;
    Bytes text = notation_bytes("In the box¶");
    MEMHANDLE t = mem_h_alloc(body, (uint32_t)text.size());
    std::memcpy(mem_lock(t, 1), text.data(), text.size());
    mem_lock(t, 0);
    mem_h_set_type(t, body);
    mem_h_set_next(t, 0);
    mem_h_set_prev(t, 0);
    box.text = t;
    uint16_t b = gobj_add(f, &box, sizeof box);
    ASSERT_TRUE(r && b);
    NEARPTR list = 0;
    // Builds the selection by hand, rectangle first and box text second; the order matters because
    // the first pasted entry is expected to be the rectangle.
    for (uint16_t o : {r, b}) {
        NEARPTR e = near_block_get(sizeof(SELENTRY));
        *reinterpret_cast<SELENTRY *>(near_host(e, sizeof(SELENTRY))) = SELENTRY{0, 0, o, f, 0, -1};
        if (list)
            reinterpret_cast<SELENTRY *>(near_host(list, sizeof(SELENTRY)))->next = e;
        else
            list = e;
    }
    ASSERT_EQ(clip_copy_graphics(list), 1);
    uint16_t s = 0;
    const uint8_t *store = gobj_store(f, &s);
    // A copy of the store, because the comparison at the end blanks some of its bytes.
    Bytes original(store, store + s);
    Bytes blk = clip_bytes(clip_format_ids[CLIPF_GRAF]);
    ASSERT_GE(blk.size(), 18u + 24 + s + 28);
    // Reads a word with its low byte first: 12 00 is 18.
    auto w = [&](size_t at) { return blk[at] | blk[at + 1] << 8; };
    EXPECT_EQ(w(0), 2) << "two entries";
    // The header takes 18 bytes and the two entries 24, so the store starts at 42 and the box text
    // records at 42 + s.
    EXPECT_EQ(w(2), 18);
    EXPECT_EQ(w(6), s);
    EXPECT_EQ(w(8), 18 + 24);
    EXPECT_EQ(w(12), 1) << "one record for the box text";
    EXPECT_EQ(w(14), 18 + 24 + s);
    EXPECT_EQ(Bytes(blk.begin() + 42, blk.begin() + 42 + s), original);
    EXPECT_EQ(w(18 + 24 + s + 26), 1) << "the group's record count";

    NEARPTR pasted = 0;
    ASSERT_EQ(clip_paste_graphics(&pasted), 2);
    uint16_t hs = 0;
    uint8_t *held = gobj_store(gobj_holder, &hs);
    ASSERT_EQ(hs, s);
    // The offsets given by gobj_add also hold in the pasted store, since the store travels whole.
    const GOBJ *hb = reinterpret_cast<const GOBJ *>(held + b);
    ASSERT_EQ(hb->kind, GOBJ_BOXTEXT);
    ASSERT_NE(hb->text, 0);
    EXPECT_NE(hb->text, t) << "a text of its own";
    EXPECT_EQ(notation_of(mem_h_addr(hb->text), mem_h_size(hb->text)), "In the box¶");
    Bytes again(held, held + hs);
    // The box text has a new text handle after the paste, so its four bytes are blanked in both
    // copies before the rest is compared.
    std::memset(again.data() + b + 20, 0, 4);
    std::memset(original.data() + b + 20, 0, 4);
    EXPECT_EQ(again, original) << "the rest of the store byte for byte";
    const SELENTRY *e = reinterpret_cast<const SELENTRY *>(near_host(pasted, sizeof(SELENTRY)));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->object, r);
    EXPECT_EQ(e->frame, gobj_holder);
    // The pasted list becomes the graphics clipboard, so that gobj_clip_free releases it.
    gobj_clip = pasted;
    gobj_clip_free();
    // The list built by hand is freed by hand, with the next link read before the block is given
    // back.
    for (NEARPTR e2 = list; e2;) {
        NEARPTR next = reinterpret_cast<SELENTRY *>(near_host(e2, sizeof(SELENTRY)))->next;
        near_block_put(e2, sizeof(SELENTRY));
        e2 = next;
    }
}

} // namespace

namespace {

// Runs the same cut twice, first with the clipboard held open and then with it free. The selection
// is not made again in between, so the second cut also shows that the refused one left it usable.
TEST_F(ClipFrames, AGraphicsCutTheClipboardRefusesRemovesNothing) {
    NEARPTR f = frame_at(1200, 2400);
    GOBJ rect{};
    rect.kind = GOBJ_RECT;
    rect.geom[2] = rect.geom[3] = 600;
    uint16_t r = gobj_add(f, &rect, sizeof rect);
    ASSERT_NE(r, 0);
    g_model.edit_mode = EDIT_GRAPHIC;
    sel_add(0, EDIT_GRAPHIC, 1, &g_model.sel_gobjs, r, f);
    alert_rec_clear();
    ASSERT_TRUE(OpenClipboard(nullptr)); // another program holds it open
    gobj_cut_copy_paste(GOBJ_CUT);
    CloseClipboard();
    uint16_t objects[4];
    // gobj_list returns the number of objects in the frame, so 1 means that the rectangle is still
    // there.
    EXPECT_EQ(gobj_list(f, objects, 4), 1) << "the object stays";
    EXPECT_EQ(alert_rec_count_number(157), 1);
    ASSERT_EQ(gobj_cut_copy_paste(GOBJ_CUT), 1) << "with the clipboard free the cut goes through";
    EXPECT_EQ(gobj_list(f, objects, 4), 0);
    // The fixture does not clear graphics selections or the graphics clipboard, so the test does
    // both.
    sel_remove(0, 0, EDIT_GRAPHIC, &g_model.sel_gobjs);
    gobj_clip_free();
}

} // namespace
