// Frame tags: the list, the .FRM file read field by field, saved safely,
// left out for chapters of page frames only, and merged.
#include <csignal>
#include <cstring>
#include <sys/wait.h>
#include <unistd.h>

#include "dosfix.h"
#include "hdr/ftag.h"
#include "hdr_fixture.h"

namespace {

// Builds one .FRM record byte for byte by filling an FTAGENTRY and copying out its memory. Fields
// that are not set stay zero.
std::vector<uint8_t> entry_bytes(const char *name, uint8_t columns, uint16_t w, uint16_t h, uint16_t flags,
                                 uint16_t placement = 0, const char *label = "", uint16_t caption_def = 0) {
    FTAGENTRY e{};
    // At most the size of the field is copied, so a longer name fills it with no closing zero. The
    // reader has to cut such a name itself.
    memcpy(e.name, name, strnlen(name, sizeof e.name));
    FRAMEATTR *a = reinterpret_cast<FRAMEATTR *>(e.attr);
    a->columns = columns;
    // This colour marks attributes that came from a file, so the merge test can tell them from the
    // 9 of a tag already in the list.
    a->bg_colour = 3;
    a->caption_def = caption_def;
    memcpy(a->tag_name, name, strnlen(name, 16));
    e.width = w;
    e.height = h;
    e.flags = flags;
    e.placement = placement;
    // The label text starts after six bytes of settings. The zeroed entry supplies the closing
    // zero.
    memcpy(e.label + 6, label, strlen(label));
    e.caption_w = 2400;
    e.caption_h = 600;
    const uint8_t *p = reinterpret_cast<const uint8_t *>(&e);
    return std::vector<uint8_t>(p, p + sizeof e);
}

} // namespace

// The tag list lives in the global g_ftags, so it is freed and zeroed both before and after each
// test. Message numbers passed to the alert hook are collected in alerts, where a test can compare
// the whole sequence.
class FtagTest : public HdrTest {
  protected:
    void SetUp() override {
        HdrTest::SetUp();
        // The entries are freed before the structure is zeroed, since zeroing first would lose the
        // pointer to them.
        ftag_free_list();
        g_ftags = FTAGLIST{};
        alerts.clear();
        // The hook captures nothing, so it can reach the collected numbers only because alerts is
        // a static member.
        g_ftags.alert = [](int id) { alerts.push_back(id); };
    }
    void TearDown() override {
        ftag_free_list();
        g_ftags = FTAGLIST{};
        HdrTest::TearDown();
    }
    std::vector<uint8_t> system_entries(void) {
        // These are the two system tags, in the order in which the list keeps them: default first,
        // then no tag.
        return entry_bytes(FTAG_DEFAULT, 1, 1200, 1200, 0) + entry_bytes(FTAG_NO_TAG, 1, 0, 0, 0);
    }
    DosFolder dos;
    static std::vector<int> alerts;
};
std::vector<int> FtagTest::alerts;

TEST_F(FtagTest, AHandWrittenFileReadsBackFieldByField) {
    chapter(para("x", body));
    dos.put("BOOK.FRM", system_entries() + entry_bytes("Picture", 3, 3000, 2000, 0x0107, CAP_BELOW, "Fig") +
                            entry_bytes("Sixteen and more letters", 0, 10, 20, 0) +
                            entry_bytes("Wide", 40, 10, 20, 0));
    // The chapter's own name is passed, and the tag file is found by changing the extension to
    // .FRM.
    ftag_read_file("D:\\BOOK.CHP");
    ASSERT_EQ(g_ftags.count, 5);
    FTAGENTRY *p = ftag_find("PICTURE");
    ASSERT_TRUE(p);
    EXPECT_STREQ(p->name, "Picture");
    EXPECT_EQ(ftag_attr("picture")->columns, 3);
    EXPECT_EQ(ftag_attr("picture")->bg_colour, 3);
    EXPECT_EQ(rd(p->width), 3000);
    EXPECT_EQ(rd(p->height), 2000);
    // 0x0107 has bits 0, 1, 2 and 8 set. Without bits 1, 2 and 8, 0x0001 is left.
    EXPECT_EQ(rd(p->flags), 0x0001) << "bits 1, 2 and 8 are never kept";
    EXPECT_EQ(rd(p->placement), CAP_BELOW);
    EXPECT_EQ(std::string((const char *)p->label + 6), "Fig");
    EXPECT_EQ(rd(p->caption_w), 2400);
    FTAGENTRY *s = ftag_find("Sixteen and more");
    ASSERT_TRUE(s) << "a name is cut to 16 characters";
    EXPECT_EQ(strlen(s->name), 16u);
    // The record asked for 0 columns and is raised to 1, while "Wide" asked for 40 and is lowered
    // to 8.
    EXPECT_EQ(ftag_attr("Sixteen and more")->columns, 1) << "column counts are clamped";
    EXPECT_EQ(ftag_attr("Wide")->columns, 8);
}

TEST_F(FtagTest, PageFramesOnlyLeaveNoFileAndAnOldOneGoes) {
    chapter(para("x", body));
    dos.put("BOOK.FRM", system_entries());
    ftag_read_file("D:\\BOOK.CHP");
    // With only the two system tags in the list, the save deletes the old file, writes none and
    // still returns 1.
    EXPECT_EQ(ftag_write_file("D:\\BOOK.CHP"), 1);
    EXPECT_FALSE(dos.exists("BOOK.FRM"));
    ASSERT_EQ(ftag_add("Extra", nullptr, FTAG_FROM_FRAME), 1);
    EXPECT_EQ(ftag_write_file("D:\\BOOK.CHP"), 1);
    std::vector<uint8_t> saved = dos.get("BOOK.FRM");
    // Once one tag of its own exists, the whole list is saved, system tags included: 2 + 1
    // records.
    ASSERT_EQ(saved.size(), 3u * FTAG_ENTRY_BYTES);
    EXPECT_STREQ((const char *)saved.data() + 2 * FTAG_ENTRY_BYTES, "Extra");
    // The tag name is stored a second time inside the attributes, 17 + 239 = 256 bytes into the
    // record. It has to be there even though the tag was added without attributes.
    EXPECT_STREQ((const char *)saved.data() + 2 * FTAG_ENTRY_BYTES + 17 + 239, "Extra");
}

TEST_F(FtagTest, NamesAreUniqueWithoutRegardToCase) {
    ftag_rebuild();
    // With no tagged frames to read, a rebuild gives just the two system tags.
    EXPECT_EQ(g_ftags.count, 2);
    EXPECT_EQ(ftag_add("Photo", nullptr, FTAG_FROM_FRAME), 1);
    EXPECT_EQ(ftag_add("PHOTO", nullptr, FTAG_FROM_FRAME), 0);
    EXPECT_EQ(ftag_add("Other", nullptr, FTAG_FROM_FRAME), 1);
    EXPECT_EQ(ftag_rename("Other", "photo"), 0) << "a name that differs only in case is refused";
    EXPECT_EQ(ftag_rename("Other", "Drawing"), 1);
    EXPECT_TRUE(ftag_find("drawing"));
    EXPECT_EQ(ftag_delete("Photo"), 1);
    EXPECT_FALSE(ftag_find("photo"));
    // Two system tags, plus Photo and Other, less the deleted Photo, leave three. The refused add
    // and rename must not change the count.
    EXPECT_EQ(g_ftags.count, 3);
}

TEST_F(FtagTest, MergeKeepsAttributesAndTakesCaptions) {
    ftag_rebuild();
    FRAMEATTR own{};
    own.columns = 2;
    own.bg_colour = 9;
    ASSERT_EQ(ftag_add("Picture", &own, FTAG_FROM_MERGE), 1);
    dos.put("OTHER.FRM", system_entries() + entry_bytes("picture", 5, 1, 2, 0, CAP_ABOVE, "Photo [F#]", 1) +
                             entry_bytes("New", 4, 100, 200, 0));
    EXPECT_EQ(ftag_merge_file("D:\\OTHER.FRM"), 1);
    // Two system tags, Picture and New make four. The file's system tags and its "picture" match
    // entries already in the list and add nothing.
    EXPECT_EQ(g_ftags.count, 4);
    FTAGENTRY *p = ftag_find("Picture");
    ASSERT_TRUE(p);
    EXPECT_EQ(ftag_attr("Picture")->columns, 2) << "the existing attributes stay";
    EXPECT_EQ(ftag_attr("Picture")->bg_colour, 9);
    // For a tag that exists already, the caption text and placement come from the file, although
    // its columns and colour do not.
    EXPECT_EQ(std::string((const char *)p->label + 6), "Photo [F#]");
    EXPECT_EQ(rd(p->placement), CAP_ABOVE);
    EXPECT_EQ(ftag_attr("New")->columns, 4);
    EXPECT_EQ(rd(ftag_find("New")->width), 100);
    // One byte more than a record is not a whole number of records, so the file is refused with 0
    // and one message. The good merge before it must have raised none.
    dos.put("BAD.FRM", std::vector<uint8_t>(FTAG_ENTRY_BYTES + 1, 0));
    EXPECT_EQ(ftag_merge_file("D:\\BAD.FRM"), 0);
    EXPECT_EQ(alerts, (std::vector<int>{MSG_FTAG_BAD_FILE}));
}

TEST_F(FtagTest, AChapterWithoutAFileRebuildsTheListFromItsFrames) {
    chapter(para("x", body));
    NEARPTR f = frame(100, 100, 1000, 800);
    strcpy(frame_attr(f)->tag_name, "Boxed");
    frame_attr(f)->columns = 2;
    // The frame has to be on a page, because the rebuild collects tag names from the frames of the
    // chapter.
    page_add_frame(page_list, f);
    ftag_read_file("D:\\NONE.CHP");
    // The system tags are put in first and the tag found on the frame follows. Its size and
    // attributes are taken from that frame.
    ASSERT_EQ(g_ftags.count, 3);
    EXPECT_STREQ(g_ftags.entries[0].name, FTAG_DEFAULT);
    EXPECT_STREQ(g_ftags.entries[1].name, FTAG_NO_TAG);
    EXPECT_EQ(rd(ftag_find("Boxed")->width), 1000);
    EXPECT_EQ(ftag_attr("Boxed")->columns, 2);
}

TEST_F(FtagTest, ApplyingATagKeepsTheFramesOwnPlaceAndText) {
    chapter(para("x", body));
    ftag_rebuild();
    FRAMEATTR model{};
    model.columns = 3;
    model.bg_colour = 7;
    // FRAMEATTR has no room for size or frame flags, so a tag added with FTAG_FROM_MERGE takes
    // them from these global fields. They have to be set before ftag_add.
    g_ftags.merge_w = 1500;
    g_ftags.merge_h = 900;
    g_ftags.merge_flags = FF_BALANCE;
    ASSERT_EQ(ftag_add("Sidebar", &model, FTAG_FROM_MERGE), 1);
    NEARPTR f = frame(100, 100, 1000, 800);
    page_add_frame(page_list, f);
    FRAMEATTR *a = frame_attr(f);
    // These four fields belong to the frame and not to its tag. Applying a tag has to leave them
    // alone while it replaces the look.
    a->text_start = 44;
    a->end_block = 9;
    strcpy(a->anchor, "Here");
    a->typography[3] = 5;
    EXPECT_EQ(ftag_apply(f, "sidebar"), 1);
    a = frame_attr(f);
    EXPECT_EQ(a->columns, 3);
    EXPECT_EQ(a->bg_colour, 7);
    EXPECT_STREQ(a->tag_name, "Sidebar");
    EXPECT_EQ(rd(a->text_start), 44);
    EXPECT_EQ(rd(a->end_block), 9);
    EXPECT_STREQ(a->anchor, "Here");
    EXPECT_EQ(a->typography[3], 5);
    EXPECT_EQ(frame_host(f)->w, 1500);
    EXPECT_EQ(frame_host(f)->h, 900);
    EXPECT_EQ(frame_host(f)->flags & FF_BALANCE, FF_BALANCE);
    // Renaming the tag changes the list only. Frames store the tag by name, so they need the
    // second call to follow it.
    ftag_rename("Sidebar", "Aside");
    ftag_rename_frames("Sidebar", "Aside");
    EXPECT_STREQ(frame_attr(f)->tag_name, "Aside");
    EXPECT_EQ(ftag_apply(f, FTAG_NO_TAG), 1);
    // The no-tag entry is never stored as a name on the frame; applying it empties the field.
    EXPECT_STREQ(frame_attr(f)->tag_name, "");
    // A page frame cannot take a tag: the call returns 0 and gives one message.
    EXPECT_EQ(ftag_apply(page_frame(), "Aside"), 0);
    EXPECT_EQ(alerts, (std::vector<int>{MSG_FTAG_PAGE_FRAME}));
}

namespace {

// Says at which operation a process is to die: the at-th one of the given kind, counted from 1.
// seen has to start at 0.
struct KillAt {
    int kind, at, seen;
};

int kill_hook(int kind, void *ctx) {
    KillAt *k = static_cast<KillAt *>(ctx);
    // seen goes up only when the kind matches, so other operations in between do not shift the
    // count.
    if (kind == k->kind && ++k->seen == k->at)
        raise(SIGKILL);
    return 0;
}

// A result other than 0 makes the operation fail, and here that is each write and nothing else.
int fail_writes(int kind, void *) {
    return kind == DOS_FAULT_WRITE;
}

} // namespace

TEST_F(FtagTest, ASaveKilledOrFailingMidwayKeepsTheOldFile) {
    chapter(para("x", body));
    ftag_rebuild();
    ftag_add("First", nullptr, FTAG_FROM_FRAME);
    ASSERT_EQ(ftag_write_file("D:\\K.CHP"), 1);
    std::vector<uint8_t> old_file = dos.get("K.FRM");
    ASSERT_EQ(old_file.size(), 3u * FTAG_ENTRY_BYTES);
    ftag_add("Second", nullptr, FTAG_FROM_FRAME);
    // The entries in memory are the file's records, so this is exactly what a completed save has
    // to leave on disk.
    std::vector<uint8_t> new_file((const uint8_t *)g_ftags.entries,
                                  (const uint8_t *)g_ftags.entries + g_ftags.count * FTAG_ENTRY_BYTES);
    // Three kinds of operation at four positions each make twelve rounds. When a save has fewer
    // operations of a kind than the position asks for, the child finishes and the new file is the
    // right result.
    for (int kind : {DOS_FAULT_WRITE, DOS_FAULT_COMMIT, DOS_FAULT_RENAME})
        for (int at = 1; at <= 4; at++) {
            dos.put("K.FRM", old_file);
            // The child has its own copy of the tag list and the hook but works on the same files,
            // so it can die while the parent goes on to look at what is left.
            pid_t pid = fork();
            if (pid == 0) {
                KillAt k{kind, at, 0};
                dos_set_fault_hook(kill_hook, &k);
                // _exit skips the exit handlers and output buffers copied from the parent, which
                // would otherwise run or be written twice.
                _exit(ftag_write_file("D:\\K.CHP") == 1 ? 0 : 1);
            }
            int status = 0;
            // The file may be read only after the child has ended. Its status is not compared,
            // since dying and finishing are both expected.
            waitpid(pid, &status, 0);
            std::vector<uint8_t> now = dos.get("K.FRM");
            EXPECT_TRUE(now == old_file || now == new_file) << "kind " << kind << " at " << at;
        }
    dos.put("K.FRM", old_file);
    // Here the save fails without the process dying, so it also has to report the failure through
    // its result.
    dos_set_fault_hook(fail_writes, nullptr);
    EXPECT_EQ(ftag_write_file("D:\\K.CHP"), 0) << "a failed write is no success";
    // The hook is global and is removed before any other file work.
    dos_set_fault_hook(nullptr, nullptr);
    EXPECT_EQ(dos.get("K.FRM"), old_file);
}
