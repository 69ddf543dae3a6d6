// The caption file: caption and box texts saved beside the chapter and
// split back into their frames, a short file leaving later frames empty,
// and an unreadable file kept under its backup name at the next save.
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "docfiles/chpdoc.h"
#include "docfiles/dfhost.h"
#include "docfiles/safesave.h"
#include "dosfix.h"
#include "hdr_fixture.h"
#include "shell/lmutil.h"

namespace {

// A text filter double: a text is the bytes of its paragraphs; reading makes
// a block of each paragraph. Verification fails while refuse is set.
struct CapFilter {
    // Tests set refuse to make the file look unreadable and read alerts to learn whether the user
    // was told. Both are static because the filters are plain functions without an object, so
    // SetUp has to reset them.
    static inline bool refuse = false;
    static inline int alerts = 0;
    static int16_t verify(int16_t, uint16_t, uint16_t) { return refuse ? 0 : 1; }
    // Splits the bytes at each 25 and chains one block per paragraph. The bytes a, b, 25, c give
    // "ab" and "c", both ended with 25; an empty file gives handle 0.
    static uint16_t read(int16_t handle, uint16_t size, uint16_t) {
        std::vector<uint8_t> bytes(size);
        uint32_t done = 0;
        dos_read(handle, bytes.data(), size, &done);
        // The buffer is cut to what was really read, so a short read does not add paragraphs of
        // zero bytes.
        bytes.resize(done);
        MEMHANDLE first = 0, last = 0;
        size_t at = 0;
        while (at < bytes.size()) {
            size_t end = at;
            while (end < bytes.size() && bytes[end] != 25)
                end++;
            // The size includes the 25. Since that byte is written below rather than copied, a
            // last paragraph without one in the file still gets it, and nothing is read past the
            // buffer.
            size_t n = end - at + 1;
            MEMHANDLE h = mem_h_alloc(0, (uint32_t)n);
            uint8_t *p = mem_lock(h, 1);
            memcpy(p, bytes.data() + at, n - 1);
            p[n - 1] = 25;
            mem_lock(h, 0);
            if (last) {
                // Both directions are linked, as the chain is later taken apart and joined to
                // label blocks.
                mem_h_set_next(last, h);
                mem_h_set_prev(h, last);
            } else {
                first = h;
            }
            last = h;
            at = end + 1;
        }
        return first;
    }
    static int16_t write(int16_t handle, uint16_t text, const char *, const char *) {
        for (MEMHANDLE b = text; b; b = mem_h_next(b)) {
            uint16_t n = mem_h_size(b);
            uint8_t *p = mem_lock(b, 1);
            int ok = df_write(handle, p, n);
            // The block is unlocked before the result is tested, so a failed write does not leave
            // it locked.
            mem_lock(b, 0);
            if (!ok)
                return 0;
        }
        return 1;
    }
    static int16_t begin() { return 1; }
    static void end() {}
    static void set_current(uint8_t, uint8_t) {}
    static int alert(int, const char *, int def) {
        // Counts the message and answers with the default button, so no test waits for a user.
        alerts++;
        return def;
    }
};

std::string file_text(const std::vector<uint8_t> &b) {
    std::string s;
    // The paragraph end is shown as a bar, so a whole file compares as one short string.
    for (uint8_t c : b)
        s += c == 25 ? std::string("|") : std::string(1, (char)c);
    return s;
}

} // namespace

class CapFileTest : public HdrTest {
  protected:
    void SetUp() override {
        HdrTest::SetUp();
        hdr_install_driver();
        named_tag("Body");
        caption_run_on = 0;
        caption_file_unread = 0;
        chapter(para("text", body));
        chp_filters.verify = CapFilter::verify;
        chp_filters.read = CapFilter::read;
        chp_filters.write = CapFilter::write;
        chp_filters.import_begin = CapFilter::begin;
        chp_filters.import_end = CapFilter::end;
        chp_filters.set_current = CapFilter::set_current;
        CapFilter::refuse = false;
        CapFilter::alerts = 0;
        // The defaults go in first, because they would otherwise replace the alert double set on
        // the next line.
        df_host_defaults();
        df_host.alert_msg = CapFilter::alert;
        // With ordinary backups off, a $AP file found by a test comes from the rescue of an unread
        // caption file.
        df_set_keep_backups(0);
    }
    void TearDown() override {
        // The filters, the host and the unread flag are globals, so they are put back for the
        // tests that follow.
        chp_filters_default();
        df_host_defaults();
        caption_file_unread = 0;
        HdrTest::TearDown();
    }
    // A captioned picture frame on the page whose caption holds paragraphs.
    NEARPTR caption_with(NEARPTR page, const std::vector<std::string> &texts) {
        NEARPTR f = frame(600, 600, 1200, 1200);
        frame_host(f)->kind = FK_IMAGE;
        page_add_frame(page, f);
        NEARPTR rec = caption_create(page, f);
        CAPDEF *c = (CAPDEF *)near_host(rec, sizeof(CAPDEF));
        c->flags = (uint16_t)(c->flags | CAPF_FIGURE);
        const char *label = "Fig. [F#]";
        for (size_t i = 0; label[i]; i++)
            far_pokeb(c->label_def + CAPTION_TEMPLATE_OFFSET + (uint32_t)i, (uint8_t)label[i]);
        NEARPTR cf = frame_caption_of(f);
        // Composing the label first gives the record its label block, to which the text is linked
        // below.
        caption_compose_label(cf);
        std::vector<MEMHANDLE> blocks;
        for (const std::string &t : texts)
            blocks.push_back(para(t, body));
        // The record is looked up again here, after the paragraphs have been allocated, instead of
        // using the pointer c from above.
        MEMHANDLE lb = ((CAPDEF *)near_host(rec, sizeof(CAPDEF)))->label_block;
        // Without texts the label block stays alone in the chain, which makes a caption without
        // text.
        if (!blocks.empty()) {
            flow(blocks);
            mem_h_set_next(lb, blocks[0]);
            mem_h_set_prev(blocks[0], lb);
        }
        return cf;
    }
    // A box-text drawing object in the frame's store holding a paragraph.
    void box_text(NEARPTR frame, const std::string &text) {
        // The store has room for its head and a single object of 28 bytes.
        const uint16_t n = GOBJ_STORE_HEAD + 28;
        // The far block is owned by the frame's drawings field, so its owner is the address of
        // that field and not of the frame.
        FARPTR owner = near_far((NEARPTR)(frame + offsetof(FRAMEREC, drawings)));
        FARPTR block = mem_far_calloc(owner, n);
        uint8_t *store = far_host(block, n);
        ASSERT_TRUE(store);
        wr16(store, GOBJ_STORE_HEAD);
        GOBJ *o = reinterpret_cast<GOBJ *>(store + GOBJ_STORE_HEAD);
        o->kind = GOBJ_BOXTEXT;
        o->length = 7;
        o->geom[2] = 1200;
        o->geom[3] = 600;
        frame_host(frame)->drawings = block;
        MEMHANDLE t = text.empty() ? 0 : para(text, body);
        // The object is fetched through the frame again, since para has allocated memory after the
        // pointer o was taken.
        gobj_at(frame, GOBJ_STORE_HEAD)->text = t;
    }
    std::vector<std::string> texts_of(NEARPTR cf) {
        std::vector<std::string> v;
        // Generated label blocks are skipped, so the result is the user's text alone. The limit of
        // 100 ends the walk if the links form a loop.
        for (MEMHANDLE b = frame_host(cf)->text; b && v.size() < 100; b = mem_h_next(b))
            if (!(mem_h_flags(b) & TB_GENERATED))
                v.push_back(show(block_bytes(b)));
        return v;
    }
    std::string box_of(NEARPTR frame) {
        GOBJ *o = gobj_at(frame, GOBJ_STORE_HEAD);
        return o && o->text ? show(block_bytes(o->text)) : "";
    }
    // What a chapter just read holds: the counts, but no caption text.
    void drop_texts(void) {
        CAPCHAIN chain{};
        // Gathering with 1 takes the texts out of their frames and leaves the block counts behind;
        // those counts are what a later read uses to split the file.
        caption_gather(1, &chain);
        if (chain.first)
            txt_free_chain(chain.first);
    }
    DosFolder dos;
};

TEST_F(CapFileTest, CaptionAndBoxTextsSurviveSaveAndReopen) {
    pages_up_to(2);
    NEARPTR pf = page_host(page_at(0))->page_frame;
    box_text(pf, "box");
    NEARPTR a = caption_with(page_at(0), {"one", "one more"});
    NEARPTR b = caption_with(page_at(1), {"two"});
    // Saving gathers the texts, writes them and scatters them back, so the frames must hold the
    // same text afterwards.
    ASSERT_EQ(caption_file_io(1, "D:\\BOOK.CHP"), 1);
    EXPECT_EQ(file_text(dos.get("BOOK.CAP")), "box|one|one more|two|") << "box texts first, frame by frame";
    EXPECT_EQ(texts_of(a), (std::vector<std::string>{"one<25>", "one more<25>"})) << "scattered back";
    EXPECT_EQ(box_of(pf), "box<25>");
    // The counts noted by the save: two blocks for the first caption, and one for the box text in
    // the word at offset 24 of its object.
    EXPECT_EQ(frame_attr(a)->pic_x, 2);
    EXPECT_EQ(rd16(reinterpret_cast<uint8_t *>(gobj_at(pf, GOBJ_STORE_HEAD)) + 24), 1);

    drop_texts();
    EXPECT_TRUE(texts_of(a).empty());
    EXPECT_EQ(box_of(pf), "");
    ASSERT_EQ(caption_file_io(0, "D:\\BOOK.CHP"), 1);
    EXPECT_EQ(texts_of(a), (std::vector<std::string>{"one<25>", "one more<25>"}));
    EXPECT_EQ(texts_of(b), (std::vector<std::string>{"two<25>"}));
    EXPECT_EQ(box_of(pf), "box<25>");
    // The labels are numbered and generated in front of the caption text.
    caption_compose_label(b);
    MEMHANDLE label = frame_host(b)->text;
    ASSERT_TRUE(mem_h_flags(label) & TB_GENERATED);
    EXPECT_EQ(show(block_bytes(label)), "Fig. 2<25>");
}

TEST_F(CapFileTest, AShortFileLeavesLaterFramesEmpty) {
    pages_up_to(2);
    NEARPTR a = caption_with(page_at(0), {"one", "two"});
    NEARPTR b = caption_with(page_at(1), {"three"});
    ASSERT_EQ(caption_file_io(1, "D:\\BOOK.CHP"), 1);
    drop_texts();
    // The frames still expect two blocks and one, but the file holds one paragraph: the first
    // caption takes it and the second gets nothing.
    dos.put("BOOK.CAP", {'o', 'n', 'l', 'y', 25});
    ASSERT_EQ(caption_file_io(0, "D:\\BOOK.CHP"), 1);
    EXPECT_EQ(texts_of(a), (std::vector<std::string>{"only<25>"}));
    EXPECT_TRUE(texts_of(b).empty());
    // No caption file at all: every caption is without text.
    drop_texts();
    std::remove((dos.tmp + "/d/BOOK.CAP").c_str());
    // A missing file also returns 0 but does not set caption_file_unread, since there is nothing
    // to rescue at the next save.
    EXPECT_EQ(caption_file_io(0, "D:\\BOOK.CHP"), 0);
    EXPECT_EQ(caption_file_unread, 0);
    EXPECT_TRUE(texts_of(a).empty());
}

TEST_F(CapFileTest, AnUnreadableFileIsKeptUnderItsBackupNameAtTheNextSave) {
    NEARPTR a = caption_with(page_at(0), {"kept"});
    ASSERT_EQ(caption_file_io(1, "D:\\BOOK.CHP"), 1);
    std::vector<uint8_t> old = dos.get("BOOK.CAP");
    drop_texts();
    // The file exists but is refused, so the read returns 0, alerts the user and sets the flag
    // that the next save acts on.
    CapFilter::refuse = true;
    EXPECT_EQ(caption_file_io(0, "D:\\BOOK.CHP"), 0);
    EXPECT_EQ(caption_file_unread, 1);
    EXPECT_GT(CapFilter::alerts, 0);
    EXPECT_TRUE(texts_of(a).empty());
    CapFilter::refuse = false;
    ASSERT_EQ(caption_file_io(1, "D:\\BOOK.CHP"), 1);
    EXPECT_EQ(dos.get("BOOK.$AP"), old) << "the only copy of the captions' text is not lost";
    // The caption lost its text with the failed read, so this save writes a single empty
    // paragraph.
    EXPECT_EQ(file_text(dos.get("BOOK.CAP")), "|");
    EXPECT_EQ(caption_file_unread, 0);
    // A later save replaces it as usual (without keeping backups).
    ASSERT_EQ(caption_file_io(1, "D:\\BOOK.CHP"), 1);
    // The flag was cleared by the save before, so this one leaves the rescued copy as it was.
    EXPECT_EQ(dos.get("BOOK.$AP"), old);
}

TEST_F(CapFileTest, AChapterWithoutCaptionsWritesNoCaptionFile) {
    ASSERT_EQ(caption_file_io(1, "D:\\BOOK.CHP"), 1);
    EXPECT_FALSE(dos.exists("BOOK.CAP"));
    // A caption file beside such a chapter is not read.
    CapFilter::refuse = true;
    dos.put("BOOK.CAP", {'x', 25});
    EXPECT_EQ(caption_file_io(0, "D:\\BOOK.CHP"), 1);
    EXPECT_EQ(CapFilter::alerts, 0);
    EXPECT_EQ(caption_file_unread, 0);
    char name[DOS_MAXPATH];
    // Just the last extension is replaced, so the dot inside PART.ONE stays.
    ASSERT_EQ(caption_file_name("D:\\DOCS\\PART.ONE.CHP", name, sizeof name), 1);
    EXPECT_STREQ(name, "D:\\DOCS\\PART.ONE.CAP");
}
