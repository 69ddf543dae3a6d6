// Opening and saving chapters with their parts, the lock file and the
// held chapter file.
#include <algorithm>
#include <fcntl.h>
#include <fstream>
#include <strings.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include "chpfix.h"
#include "docfiles/chpdoc.h"
#include "docfiles/chpinfo.h"
#include "docfiles/chpparts.h"
#include "docfiles/safesave.h"
#include "docfiles/stylesheet.h"
#include "docfiles/stytags.h"
#include "model/mdlstate.h"
#include "model/ptag.h"
#include "render/pic.h"

namespace {

// A text filter double: accepts every file and reads it as one paragraph
// of its bytes; writes the text back as its bytes.
struct FilterDouble {
    // The chapter code calls its filters through plain function pointers, which carry no object,
    // so the double keeps its counters and its switch in static members. They outlive a test, and
    // the fixture's SetUp puts them back to 0, 0 and true.
    static inline int verified = 0, written = 0;
    static inline bool writes = true;
    static int16_t verify(int16_t, uint16_t, uint16_t) {
        verified++;
        return 1;
    }
    static uint16_t read(int16_t handle, uint16_t size, uint16_t) {
        std::vector<uint8_t> bytes(size);
        uint32_t done = 0;
        dos_read(handle, bytes.data(), size, &done);
        bytes.resize(done);
        // Byte 25 ends a paragraph in the program's text blocks. "Hello" thus becomes a block of
        // six bytes, and an empty file becomes a block of one byte, not of none.
        bytes.push_back(25);
        MEMHANDLE h = mem_h_alloc(0, (uint32_t)bytes.size());
        memcpy(mem_lock(h, 1), bytes.data(), bytes.size());
        mem_lock(h, 0);
        return h;
    }
    static int16_t write(int16_t handle, uint16_t text, const char *, const char *) {
        // A refused write leaves before the count and before the file is touched, so `written`
        // stays as it was and the caller sees just the 0.
        if (!writes)
            return 0;
        written++;
        uint16_t n = mem_h_size(text);
        uint8_t *p = mem_lock(text, 1);
        // The last byte is the 25 that read appended; dropping it makes read and write a round
        // trip, so six bytes in memory go out as the five of "Hello". A block of size 0 would
        // otherwise give a length of -1.
        int ok = df_write(handle, p, n > 0 ? n - 1 : 0);
        mem_lock(text, 0);
        return (int16_t)ok;
    }
    // A begin hook that answers 1 lets the text conversion go ahead. One test swaps it for an
    // answer of 0 to see a save refused at this step.
    static int16_t begin() { return 1; }
    static void end() {}
};

class ChpDoc : public ChapterTest {
  protected:
    void SetUp() override {
        ChapterTest::SetUp();
        // The width loader answers 1 for whatever name it is given, so loading a style sheet in
        // these tests does not depend on a width file being there.
        sty_width_loader = [](const char *) { return 1; };
        clr_table_init();
        std::ifstream in(MIRVO_DIST_DIR "/DEFAULT.STY", std::ios::binary);
        std::vector<uint8_t> sty((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // An ifstream that could not open its file gives an empty vector and no error, so the size
        // check stops the test here when the distributed style sheet is absent or cut off.
        ASSERT_GT(sty.size(), 284u);
        dir.put("SAMPLE.STY", sty);
        // Defaults come first, so whatever a derived fixture or a test installs later stays in
        // force. The globals below keep their values between tests, and an empty chp_path is how
        // an unnamed chapter is told.
        chp_filters_default();
        chp_net_mode = 0;
        chp_readonly = 0;
        chp_path[0] = 0;
        FilterDouble::verified = FilterDouble::written = 0;
        FilterDouble::writes = true;
    }
    void TearDown() override {
        // A test may end with a chapter still open. The held handle and the lock are given up
        // while the test's files still exist, before the base class takes its own state down.
        chp_hold_open(0);
        chp_release_lock();
        chp_filters_default();
        chp_net_mode = 0;
        ChapterTest::TearDown();
    }
    // Call this after SetUp, which restores the default filters, and before the open or load that
    // should use the double. The picture filters stay as they are.
    void use_filter_double() {
        chp_filters.verify = FilterDouble::verify;
        chp_filters.read = FilterDouble::read;
        chp_filters.write = FilterDouble::write;
        chp_filters.import_begin = FilterDouble::begin;
        chp_filters.import_end = FilterDouble::end;
    }
    // A chapter file on D: written by the codec: a text and an image on a
    // page, and the text's file.
    void make_chapter(const char *name, const std::string &text) {
        chp_model_clear(); // the pages of an open or new chapter are not the file's
        strcpy(chapter_set.style_path, "D:\\SAMPLE.STY");
        // The order of these two calls fixes the file list: the text is entry 0 and the image
        // entry 1, and the tests reach them as chp_file_at(0) and chp_file_at(1).
        NEARPTR t = add_file(CHPK_TEXT, 0, "d:\\intro.txt");
        NEARPTR i = add_file(CHPK_IMAGE, 0, "d:\\logo.img");
        NEARPTR p = page(frame(FK_TEXT, 0, 0, 10200, 13200, t));
        page_add_frame(p, frame(FK_IMAGE, 1200, 1200, 2400, 2400, i));
        std::string bytes = write();
        dir.put(name, std::vector<uint8_t>(bytes.begin(), bytes.end()));
        // Saved by the program, the style sheet holds the chapter's layout.
        ASSERT_TRUE(sty_load_from("D:\\SAMPLE.STY"));
        // The layout comes from the pages built above, so the sheet must be saved before the model
        // is cleared below. Saved later, it would no longer match the 10200 by 13200 page frame of
        // the chapter file.
        ASSERT_TRUE(sty_save_to("D:\\SAMPLE.STY"));
        // The chapter names this file d:\intro.txt in lower case while it is stored as INTRO.TXT,
        // so opening also relies on names being matched without regard to case.
        dir.put("INTRO.TXT", std::vector<uint8_t>(text.begin(), text.end()));
        // A GEM IMG header of 40 by 30 pixels.
        dir.put("LOGO.IMG", {0, 1, 0, 8, 0, 1, 0, 2, 0, 85, 0, 85, 0, 40, 0, 30});
        chp_model_clear();
    }
    std::string get(const char *name) {
        std::vector<uint8_t> b = dir.get(name);
        return std::string(b.begin(), b.end());
    }
};

TEST_F(ChpDoc, OpeningLoadsEveryPartAndHoldsTheFile) {
    make_chapter("A.CHP", "");
    ASSERT_EQ(chp_open("D:\\A.CHP"), 1);
    EXPECT_STREQ(chp_path, "D:\\A.CHP");
    // The handle stays open after the load. That is what keeps the chapter for this program until
    // it is closed or replaced.
    EXPECT_GT(chp_held, 0);
    EXPECT_EQ(chp_readonly, 0);
    EXPECT_STREQ(sty_path, "D:\\SAMPLE.STY");
    ASSERT_EQ(chp_file_count, 2);
    // The empty text is one empty paragraph, shown by the base frame.
    MEMHANDLE text = chp_file_desc(chp_file_at(0))->first_block;
    ASSERT_NE(text, 0);
    // The file has no bytes, so the one byte in the block is the paragraph end. The base frame
    // must point at this same block, which the next check compares.
    EXPECT_EQ(mem_h_size(text), 1);
    EXPECT_EQ(rd(frame_host(page_host(page_list)->page_frame)->text), text);
    // The native image's header was read.
    EXPECT_EQ(rd(chp_file_desc(chp_file_at(1))->pixels[0]), 85);
    EXPECT_EQ(rd(chp_file_desc(chp_file_at(1))->extent[0]), 0) << "only a picture to re-check takes its size";
    EXPECT_NE(std::string(chp_title).find("D:\\A.CHP"), std::string::npos);
    EXPECT_TRUE(host.shown.empty());
    // Leaving writes nothing.
    std::string before = get("A.CHP");
    // Nothing was changed since the open, so the question is skipped and the answer is 1, meaning
    // the caller may go on. The file is then compared byte for byte.
    EXPECT_EQ(chp_ask_save(1), 1);
    chp_teardown();
    EXPECT_EQ(get("A.CHP"), before);
    // A save is what makes A.CIF, as the next test shows, so its absence is a second sign that
    // closing the chapter wrote nothing.
    EXPECT_FALSE(dir.exists("A.CIF"));
}

TEST_F(ChpDoc, AnUnchangedSaveRewritesTheSameBytes) {
    make_chapter("A.CHP", "Hello");
    use_filter_double();
    ASSERT_EQ(chp_open("D:\\A.CHP"), 1);
    // The chapter lists two files, but just the text passes through the text filter, so one call
    // is expected here and not two.
    EXPECT_EQ(FilterDouble::verified, 1);
    std::string before = get("A.CHP");
    // A null path means saving under the name in chp_path. The chapter is encoded anew from the
    // model, so equal bytes show that loading lost nothing and that the order of the records held.
    ASSERT_EQ(chp_save(nullptr), 1);
    EXPECT_EQ(get("A.CHP"), before);
    EXPECT_EQ(FilterDouble::written, 0) << "an unchanged text is not written";
    EXPECT_TRUE(dir.exists("A.CIF"));
    EXPECT_GT(chp_held, 0) << "held again after the save";
}

// A text that cannot be written fails the save: the chapter stays changed,
// the entry keeps its changed mark and the old text file stays.
TEST_F(ChpDoc, ASaveSucceedsOnlyWhenEveryPartWasWritten) {
    make_chapter("A.CHP", "Hello");
    use_filter_double();
    ASSERT_EQ(chp_open("D:\\A.CHP"), 1);
    // Setting the flag by hand stands for an edit of the text. Without it the save would skip the
    // text file, and the refusing filter below would not be reached.
    chp_file_host(chp_file_at(0))->flags |= CHPF_TEXT_CHANGED;
    df_chapter_changed = 1;
    FilterDouble::writes = false;
    EXPECT_EQ(chp_save(nullptr), 0);
    // The changed marks are cleared after success alone. Because both survive the failure, the
    // second save below still knows that the text has to be written and can succeed without a new
    // edit.
    EXPECT_EQ(df_chapter_changed, 1);
    EXPECT_EQ(rd(chp_file_host(chp_file_at(0))->flags) & CHPF_TEXT_CHANGED, CHPF_TEXT_CHANGED);
    EXPECT_EQ(get("INTRO.TXT"), "Hello");
    FilterDouble::writes = true;
    ASSERT_EQ(chp_save(nullptr), 1);
    EXPECT_EQ(df_chapter_changed, 0);
    EXPECT_EQ(rd(chp_file_host(chp_file_at(0))->flags) & CHPF_TEXT_CHANGED, 0);
    EXPECT_EQ(get("INTRO.TXT"), "Hello");
    // Without the import block the text is not saved (string 4304).
    chp_file_host(chp_file_at(0))->flags |= CHPF_TEXT_CHANGED;
    // A lambda used as a plain function pointer cannot capture, so the counter is static. It is
    // set to 0 in a statement of its own because a static keeps its value when the test runs
    // again.
    static int boxes;
    boxes = 0;
    chp_doc_host.message_box = [](int id, const char *, int title) {
        EXPECT_EQ(id, STR_TEXT_NOT_SAVED);
        EXPECT_EQ(title, STR_LM_ALERT);
        boxes++;
        return 1;
    };
    // With begin answering 0 the text cannot be converted. The save must report this once and
    // return 0, although the write filter itself would succeed.
    chp_filters.import_begin = []() -> int16_t { return 0; };
    EXPECT_EQ(chp_save(nullptr), 0);
    EXPECT_EQ(boxes, 1);
    // ChpDoc's TearDown does not reset chp_doc_host, so a test of this fixture that installs a
    // host hook takes it out again itself. The fixture for pictures clears the whole struct.
    chp_doc_host.message_box = nullptr;
}

TEST_F(ChpDoc, RefusedFilesLoadNothing) {
    // The first two files are turned away by their opening bytes with message 53. The third has a
    // proper first record but ends after its text entry, so it passes that check and fails later,
    // while the records are read.
    struct Case {
        const char *what;
        std::string bytes;
        int message;
    } cases[] = {
        {"fourth byte 9", "#D 9004 0020", 53},
        {"not a chapter", "hello world", 53},
        {"cut short",
         "#D 1004 0020 0001 0001 01 01 80 0000 0000 D:\\SAMPLE.STY \r\n#T 00 d:\\x.txt * * * \r\n",
         MSG_CHP_DAMAGED},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        dir.put("B.CHP", std::vector<uint8_t>(c.bytes.begin(), c.bytes.end()));
        // The list of shown messages grows over the loop. Cleared here, its first element belongs
        // to this case and not to the one before.
        host.shown.clear();
        EXPECT_EQ(chp_open("D:\\B.CHP"), 0);
        ASSERT_FALSE(host.shown.empty());
        EXPECT_EQ(host.shown[0], c.message);
        // A refused file must not leave a half-loaded model. The program goes back to a usable new
        // chapter: one page, an empty base frame, no name and no held handle.
        ASSERT_NE(page_list, 0) << "an empty chapter of one page";
        EXPECT_EQ(page_host(page_list)->next, 0);
        EXPECT_EQ(frame_host(page_host(page_list)->page_frame)->kind & FK_KIND_MASK, FK_EMPTY);
        EXPECT_EQ(chp_path[0], 0) << "an unnamed chapter";
        EXPECT_EQ(chp_held, 0);
    }
    // The path is 3 + 70 + 4 = 77 characters long. It has to be refused before it is copied into a
    // fixed field.
    EXPECT_EQ(chp_open(("D:\\" + std::string(70, 'P') + ".CHP").c_str()), 0)
        << "a path too long for its field";
}

// A missing text keeps its entry, so that saving still names it.
TEST_F(ChpDoc, OpeningTakesThePageLayoutOfTheStyleSheetUnlessItCannotBeRead) {
    make_chapter("A.CHP", "Hello");
    // The style sheet was saved from another chapter: a smaller page frame
    // with three columns, double-sided. The chapter's footnote bit stays.
    std::vector<uint8_t> sty = dir.get("SAMPLE.STY");
    // The settings stand at the head of the style sheet file. They are copied out, edited and
    // copied back, so the rest of the file keeps its bytes and the struct is not laid over
    // unaligned data.
    STYSETTINGS set;
    memcpy(&set, sty.data(), sizeof set);
    set.frame_rect[2] = 9000;
    set.frame_rect[3] = 12000;
    set.frame_flags = 0x03;
    set.chapter_flags = (uint16_t)(set.chapter_flags | CHF_DOUBLE_SIDED);
    // This pointer goes into the local copy, so the column count must be set before the copy is
    // put back into the file's bytes.
    FRAMEATTR *held = reinterpret_cast<FRAMEATTR *>(set.frame_attr);
    held->columns = 3;
    memcpy(sty.data(), &set, sizeof set);
    dir.put("SAMPLE.STY", sty);
    sty_path[0] = 0; // read again
    ASSERT_EQ(chp_open("D:\\A.CHP"), 1);
    NEARPTR base = page_host(page_list)->page_frame;
    // The chapter file was written with a page frame of 10200 by 13200, so 9000 by 12000 can only
    // have come from the edited style sheet.
    EXPECT_EQ(frame_host(base)->w, 9000);
    EXPECT_EQ(frame_host(base)->h, 12000);
    EXPECT_EQ(frame_host(base)->flags & 0x1F, 0x03);
    EXPECT_EQ(frame_attr(base)->columns, 3);
    EXPECT_TRUE(chapter_flags & CHF_DOUBLE_SIDED);
    chp_teardown();

    // Without its style sheet the chapter keeps the layout it was saved with.
    make_chapter("B.CHP", "Hello");
    // Now the sheet in memory differs from the chapter too. If its values were applied although
    // the file is gone, the base frame would come out 9000 wide and not 10200.
    sty_sheet.set.frame_rect[2] = 9000;
    sty_path[0] = 0;
    ::remove(dir.path("SAMPLE.STY").c_str());
    // A style sheet that cannot be read does not stop the open, which still answers 1.
    ASSERT_EQ(chp_open("D:\\B.CHP"), 1);
    base = page_host(page_list)->page_frame;
    EXPECT_EQ(frame_host(base)->w, 10200);
    EXPECT_EQ(frame_host(base)->h, 13200);
}

TEST_F(ChpDoc, ANewChapterHasOnePageWhoseEmptyFrameTakesTheStyleSheetsPage) {
    make_chapter("A.CHP", "Hello");
    ASSERT_EQ(chp_open("D:\\A.CHP"), 1);
    // Only the sheet in memory is changed, not its file, so a new chapter that shows these sizes
    // took them from the loaded sheet and did not read the file again.
    sty_sheet.set.frame_rect[2] = 9000;
    sty_sheet.set.frame_rect[3] = 12000;
    chp_reset(nullptr);
    ASSERT_NE(page_list, 0);
    EXPECT_EQ(page_host(page_list)->next, 0);
    EXPECT_EQ(cur_page, page_list);
    NEARPTR base = page_host(page_list)->page_frame;
    ASSERT_NE(frame_host(base), nullptr);
    EXPECT_EQ(frame_host(base)->kind & FK_KIND_MASK, FK_EMPTY);
    EXPECT_EQ(frame_host(base)->w, 9000);
    EXPECT_EQ(frame_host(base)->h, 12000);
    // The frame is empty in both ways: it names no file, and the chapter's file list has no
    // entries left from the chapter that was open.
    EXPECT_EQ(frame_host(base)->file_entry, 0);
    EXPECT_EQ(chp_file_count, 0);
    // Saved, the chapter keeps its page.
    ASSERT_EQ(chp_save("D:\\NEW.CHP"), 1);
    // A page record in the file shows that the page of an untouched new chapter is saved like a
    // filled one.
    EXPECT_NE(get("NEW.CHP").find("#P "), std::string::npos) << get("NEW.CHP");
    // Torn down again it still has just the one page.
    chp_teardown();
    ASSERT_NE(page_list, 0);
    EXPECT_EQ(page_host(page_list)->next, 0);
}

TEST_F(ChpDoc, AMissingFileKeepsItsEntry) {
    make_chapter("A.CHP", "");
    // The test directory's folder d stands for drive D:, so the text is removed by its host path
    // after the chapter that names it was written.
    remove((dir.tmp + "/d/INTRO.TXT").c_str());
    ASSERT_EQ(chp_open("D:\\A.CHP"), 1);
    ASSERT_FALSE(host.shown.empty());
    EXPECT_EQ(host.shown[0], MSG_FILE_NOT_LOADED);
    EXPECT_EQ(host.args[0], "d:\\intro.txt");
    EXPECT_EQ(chp_file_count, 2);
    // The missing file costs a message but the entry stays in the list of two. Saving therefore
    // gives the same bytes, and the chapter finds its text again once the file is back.
    std::string before = get("A.CHP");
    ASSERT_EQ(chp_save(nullptr), 1);
    EXPECT_EQ(get("A.CHP"), before);
}

TEST_F(ChpDoc, TheLockFileIsExclusiveAndAStaleOneIsTakenOver) {
    make_chapter("A.CHP", "");
    // The lock file A.SEM belongs to network mode, which SetUp turns off, so the mode is switched
    // on before the first open here.
    chp_net_mode = 1;
    // A lock file that nobody holds: taken over, and gone after the open.
    dir.put("A.SEM", {});
    ASSERT_EQ(chp_open("D:\\A.CHP"), 1);
    EXPECT_FALSE(dir.exists("A.SEM"));
    chp_teardown();
    // A live lock held by another process: message 1154, no retry.
    int ready[2], done[2];
    // Two pipes keep the processes in step. The child reports on `ready` once it has tried for the
    // lock, then waits on `done`, so the lock is surely held while the parent tries to open.
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(done), 0);
    pid_t pid = fork();
    if (pid == 0) {
        // The fork copied the parent's variables. With the handle set to -1 the child starts
        // without a lock and has to take its own.
        chp_lock_handle = -1;
        int ok = chp_lock_file("D:\\A.CHP");
        char c = ok ? 'y' : 'n';
        ssize_t w = ::write(ready[1], &c, 1);
        ssize_t r = ::read(done[0], &c, 1);
        (void)w;
        (void)r;
        // _exit leaves without running the exit handlers and static destructors that the child
        // inherited, since those belong to the parent's test run.
        _exit(0);
    }
    char c = 0;
    // This read blocks until the child has reported. Without it the parent could open the chapter
    // before the lock exists, and the test would pass or fail by chance.
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, 'y');
    host.answers = {2};
    EXPECT_EQ(chp_open("D:\\A.CHP"), 0);
    ASSERT_FALSE(host.shown.empty());
    EXPECT_EQ(host.shown.back(), MSG_CHAPTER_IN_USE);
    // The byte ends the child's wait. The parent then waits for the process itself, so no child
    // and no lock outlive the test.
    ASSERT_EQ(::write(done[1], "x", 1), 1);
    int status;
    waitpid(pid, &status, 0);
}

TEST_F(ChpDoc, AChapterHeldElsewhereOpensReadOnly) {
    make_chapter("A.CHP", "");
    int other = 0;
    // This second handle plays another program: it denies writing to others, so the chapter can be
    // read but not held for writing. The open still succeeds, in read-only mode.
    ASSERT_EQ(dos_open("D:\\A.CHP", DOS_OPEN_READWRITE | DOS_SHARE_DENY_WRITE, &other), DOSERR_NONE);
    ASSERT_EQ(chp_open("D:\\A.CHP"), 1);
    EXPECT_EQ(chp_readonly, 1);
    EXPECT_NE(std::string(chp_title).find("read-only"), std::string::npos);
    // The chapter is marked changed on purpose. Otherwise the save question would be skipped for
    // want of changes, and the later check would say nothing about read-only mode.
    df_chapter_changed = 1;
    EXPECT_EQ(chp_save(nullptr), 0);
    EXPECT_EQ(host.shown.back(), MSG_READ_ONLY);
    EXPECT_EQ(chp_ask_save(1), 1) << "nothing is asked in read-only mode";
    // The fixture closes the chapter's own handle, not this one, so the test closes it.
    dos_close(other);
}

} // namespace

namespace {

TEST_F(ChpDoc, AddingFilesToTheList) {
    dir.put("A.TXT", {});
    dir.put("P.IMG", {0, 1, 0, 8, 0, 1, 0, 2, 0, 85, 0, 85, 0, 40, 0, 30});
    NEARPTR a = chp_file_add(CHPK_TEXT, 0, "*.TXT", "D:\\A.TXT");
    ASSERT_NE(a, 0);
    // Paths are stored in lower case. The next call, which spells the same file in another way,
    // must therefore return the entry made here and not a second one.
    EXPECT_STREQ(chp_file_desc(a)->path, "d:\\a.txt");
    EXPECT_EQ(chp_file_add(CHPK_TEXT, 0, "*.TXT", "d:\\a.txt"), a) << "the same file is one entry";
    // The switch turns off the search for an equal path, so the same file gets a second entry. It
    // is a global and is put back at once, as later calls rely on the search.
    chp_allow_duplicates = 1;
    NEARPTR twice = chp_file_add(CHPK_TEXT, 0, "*.TXT", "D:\\A.TXT");
    chp_allow_duplicates = 0;
    EXPECT_NE(twice, a);
    EXPECT_EQ(chp_file_count, 2);
    // A missing picture is refused; a missing text is made on request.
    EXPECT_EQ(chp_file_add(CHPK_IMAGE, 0, "*.IMG", "D:\\NONE.IMG"), 0);
    EXPECT_EQ(host.shown.back(), MSG_FILE_NOT_FOUND);
    host.answers = {2};
    // Answer 2 declines to create the text, so neither an entry nor a file may appear; answer 1
    // below makes both.
    EXPECT_EQ(chp_file_add(CHPK_TEXT, 0, "*.TXT", "D:\\NEW.TXT"), 0);
    EXPECT_FALSE(dir.exists("NEW.TXT"));
    host.answers = {1};
    NEARPTR made = chp_file_add(CHPK_TEXT, 0, "*.TXT", "D:\\NEW.TXT");
    ASSERT_NE(made, 0);
    EXPECT_TRUE(dir.exists("NEW.TXT"));
    EXPECT_EQ(mem_h_size(chp_file_desc(made)->first_block), 1) << "an empty text";
    // The list holds at most 128 files.
    chp_allow_duplicates = 1;
    // Three entries exist by now, two for A.TXT and one for NEW.TXT, so the loop adds 125 pictures
    // to reach 128. The assertion also ends the loop if an add fails, since the count would then
    // stop rising.
    while (chp_file_count < CHP_MAX_FILES)
        ASSERT_NE(chp_file_add(CHPK_IMAGE, 0, "*.IMG", "D:\\P.IMG"), 0);
    host.shown.clear();
    EXPECT_EQ(chp_file_add(CHPK_IMAGE, 0, "*.IMG", "D:\\P.IMG"), 0);
    chp_allow_duplicates = 0;
    ASSERT_FALSE(host.shown.empty());
    EXPECT_EQ(host.shown.back(), MSG_TOO_MANY_FILES);
    // Removing an entry empties the frames that show it.
    NEARPTR f = frame(FK_TEXT, 0, 0, 100, 100, a);
    frame_host(f)->text = chp_file_desc(a)->first_block;
    // The frame becomes the base frame of a page, so that it is part of the chapter and can be
    // reached from the page list when the entry goes.
    page(f);
    chp_file_remove(a);
    EXPECT_EQ(frame_host(f)->kind & FK_KIND_MASK, FK_EMPTY);
    EXPECT_EQ(rd(frame_host(f)->file_entry), 0);
    // Both entries carried this path. With the first one gone, the search by name finds the
    // duplicate, which shows that just the given entry was removed.
    EXPECT_EQ(chp_file_find(CHPK_TEXT, 0, "d:\\a.txt"), twice);
}

} // namespace

namespace {

TEST_F(ChpDoc, NewAndRevert) {
    make_chapter("A.CHP", "");
    ASSERT_EQ(chp_open("D:\\A.CHP"), 1);
    // Revert asks first; answered no, the chapter stays as it is.
    frame_host(page_host(page_list)->page_frame)->x = 77;
    // The prepared answers are taken in place of the user's: 2 declines the revert and 1 accepts
    // it. The moved frame at x = 77 tells the two outcomes apart, as the saved file has 0.
    host.answers = {2};
    EXPECT_EQ(chp_revert(), 0);
    EXPECT_EQ(rd(frame_host(page_host(page_list)->page_frame)->x), 77);
    host.answers = {1};
    EXPECT_EQ(chp_revert(), 1);
    EXPECT_EQ(rd(frame_host(page_host(page_list)->page_frame)->x), 0) << "the saved version again";
    EXPECT_EQ(host.shown.back(), MSG_REVERT);
    // New asks to save a changed chapter; cancel keeps it.
    df_chapter_changed = 1;
    // Answer 3 cancels, so the name and the chapter stay. Answer 2 below goes on without saving,
    // after which the chapter is unnamed and its file is no longer held.
    host.answers = {3};
    EXPECT_EQ(chp_new(), 0);
    EXPECT_STREQ(chp_path, "D:\\A.CHP");
    host.answers = {2};
    EXPECT_EQ(chp_new(), 1);
    EXPECT_EQ(chp_path[0], 0);
    EXPECT_EQ(chp_held, 0);
    // Revert on an unnamed chapter is New.
    host.shown.clear();
    // An unnamed chapter has no saved version to return to. It is also unchanged here, so the new
    // chapter comes without a question.
    EXPECT_EQ(chp_revert(), 1);
    EXPECT_TRUE(host.shown.empty());
}

} // namespace

namespace {

// A GEM IMG header: planes, pattern length, pixel size in microns, line
// width and lines.
std::vector<uint8_t> img_header(uint16_t planes, uint16_t pattern, uint16_t pw, uint16_t ph, uint16_t width,
                                uint16_t lines) {
    std::vector<uint8_t> b;
    for (uint16_t w : {uint16_t(1), uint16_t(8), planes, pattern, pw, ph, width, lines}) {
        // The GEM header stores words with the high byte first, so 85 becomes 0, 85 whatever the
        // byte order of the machine. The fixed first words are version 1 and a header length of 8
        // words, the 16 bytes made here.
        b.push_back((uint8_t)(w >> 8));
        b.push_back((uint8_t)w);
    }
    return b;
}

// Tests of picture files, with each conversion filter replaced by one that writes nothing, counts
// itself in `converted` and returns `convert_answer`. A test can so tell a conversion from the use
// of a copy, and can make conversions fail, without real picture data.
class ChpPictures : public ChpDoc {
  protected:
    static inline int converted = 0;
    static inline int16_t convert_answer = 1;
    void SetUp() override {
        ChpDoc::SetUp();
        converted = 0;
        convert_answer = 1;
        chp_filters.set_current = [](uint8_t, uint8_t) {};
        chp_filters.image = [](const char *, void *, const char *) -> int16_t {
            converted++;
            return convert_answer;
        };
        chp_filters.lineart = [](const char *, void *) -> int16_t {
            converted++;
            return convert_answer;
        };
        chp_filters.metafile = [](const char *, void *) -> int {
            converted++;
            return convert_answer;
        };
    }
    void TearDown() override {
        pic_view.rotated = 0;
        // The hooks in the struct write to counters inside single tests. Clearing it as a whole
        // takes them out together, so tests of this fixture need not reset them one by one.
        chp_doc_host = CHPDOCHOST{};
        g_model.sel_frames = 0;
        ChpDoc::TearDown();
    }
    // Gives the file the modification time t (seconds since 1970).
    void stamp(const char *name, time_t t) {
        // Both times, of access and of modification, are set with zero nanoseconds, so two files
        // given the same t compare as equal.
        struct timespec ts[2] = {{t, 0}, {t, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, (dir.tmp + "/d/" + name).c_str(), ts, 0), 0) << name;
    }
    void select(NEARPTR frame) {
        // A selection of one entry is built directly in near memory and frame mode is switched on
        // with it, which gives the attach code the state that picking the frame would leave.
        NEARPTR s = near_block_get(sizeof(SELENTRY));
        *reinterpret_cast<SELENTRY *>(near_host(s, sizeof(SELENTRY))) = SELENTRY{0, 0, frame, frame, 0, -1};
        g_model.sel_frames = s;
        g_model.edit_mode = EDIT_FRAME;
    }
};

TEST_F(ChpPictures, AConvertedCopyCountsOnlyWhenItIsCurrent) {
    // The time is a fixed even number of seconds. DOS file times count in steps of two seconds, so
    // the copy at t0 + 2 in the table differs by the smallest step such a time can show.
    const time_t t0 = 1700000000;
    struct Case {
        const char *what;
        uint8_t kind, format;
        uint16_t flags;
        const char *copy; // companion made beside P.SRC
        time_t copy_time;
        int rotated;
        int found;
        uint16_t flags_after; // of 0x00C0
    } cases[] = {
        {"image copy of the same time", CHPK_IMAGE, 1, 0, "P.IMG", t0, 0, 1, 0},
        {"image copy of another time", CHPK_IMAGE, 1, 0, "P.IMG", t0 + 60, 0, 0, 0},
        {"marked converted from an older form", CHPK_IMAGE, 1, CHPF_CONVERTED, "P.IMG", t0, 0, 0, 0},
        {"line art copy", CHPK_LINE_ART, 3, 0, "P.GEM", t0, 0, 1, 0},
        {"line art 9 never uses a copy", CHPK_LINE_ART, 9, 0, "P.GEM", t0, 0, 0, 0},
        {"EPS kept as an image", CHPK_LINE_ART, 7, 0, "P.IMG", t0, 0, 1, 0x40},
        {"EPS turned-page image copy", CHPK_LINE_ART, 7, 0, "P.IML", t0, 1, 1, 0xC0},
        {"EPS through its GEM copy", CHPK_LINE_ART, 7, 0, "P.GEM", t0, 0, 1, 0},
        {"EPS copy of another time", CHPK_LINE_ART, 7, 0, "P.IMG", t0 + 2, 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        chp_model_clear();
        // Companions of the row before must go, or they would be found in this one. The row that
        // expects P.GEM, for example, would still have the P.IMG and P.IML of earlier rows beside
        // the source.
        for (const char *n : {"P.IMG", "P.IML", "P.GEM"})
            remove((dir.tmp + "/d/" + n).c_str());
        dir.put("P.SRC", {1, 2, 3});
        dir.put(c.copy, img_header(1, 2, 85, 85, 40, 30));
        // Writing a file sets its time to now, so both stamps come after both files are written.
        stamp("P.SRC", t0);
        stamp(c.copy, c.copy_time);
        pic_view.rotated = c.rotated;
        NEARPTR e = add_file(c.kind, c.format, "d:\\p.src");
        chp_file_host(e)->flags = c.flags;
        char found[DOS_MAXPATH];
        EXPECT_EQ(chp_file_locate_picture(e, found), c.found);
        // The search also records how an EPS file will be shown. P.IMG sets 0x40 and, on a turned
        // page, P.IML sets 0xC0; through P.GEM both bits stay clear, as they do when no copy
        // counts.
        EXPECT_EQ(rd(chp_file_host(e)->flags) & 0xC0, c.flags_after);
        if (c.found) {
            EXPECT_EQ(strcasecmp(found, (std::string("d:\\") + c.copy).c_str()), 0) << found;
        }
        // Loading converts only when no current copy exists.
        converted = 0;
        // The load succeeds in both situations. What differs is the count: 0 when the copy was
        // current, 1 when the picture had to be converted, after which the mark of an older
        // conversion is gone as well.
        EXPECT_EQ(chp_file_load(e, 1), 1);
        EXPECT_EQ(converted, c.found ? 0 : 1);
        EXPECT_EQ(rd(chp_file_host(e)->flags) & CHPF_CONVERTED, 0);
    }
    // A conversion that fails shows message 59.
    chp_model_clear();
    // The P.IMG left by the last row is two seconds newer than the source, so it does not count
    // and the load has to call the filter, which now fails.
    NEARPTR e = add_file(CHPK_IMAGE, 1, "d:\\p.src");
    convert_answer = 0;
    host.shown.clear();
    EXPECT_EQ(chp_file_load(e, 1), 0);
    ASSERT_FALSE(host.shown.empty());
    EXPECT_EQ(host.shown.back(), MSG_PICTURE_FAILED);
}

TEST_F(ChpPictures, TheRecheckReloadsOnlyWhenSizeOrUsabilityChanged) {
    static NEARPTR fitted;
    fitted = 0;
    chp_doc_host.fit_in_frame = [](NEARPTR f) { fitted = f; };
    dir.put("P.IMG", img_header(1, 2, 85, 85, 40, 30));
    NEARPTR e = add_file(CHPK_IMAGE, 0, "d:\\p.img");
    NEARPTR f = frame(FK_IMAGE, 0, 0, 2400, 2400, e);
    // Not marked for a re-check: the header is not even read.
    EXPECT_EQ(chp_file_reload_picture(e, f), 0);
    // The pixel size is still 0 although the file holds 85, so without the flag the call returned
    // before it looked at the header.
    EXPECT_EQ(rd(chp_file_desc(e)->pixels[0]), 0);
    chp_file_host(e)->flags = CHPF_RECHECK;
    // Any nonzero number would do: a reload has to set the field to 0, which the loop checks.
    chp_file_desc(e)->reload = 7;
    // The steps share one entry, so each compares with what the last one left. The first changes
    // the pixel width from 0 to 85 and reloads. Pattern 9 is too long and reloads because the
    // picture stops being usable, 16 changes nothing more, and 8 reloads because it is usable
    // again. The extent is taken once, as 40, and 99 does not replace it.
    struct Step {
        const char *what;
        std::vector<uint8_t> header;
        int reloaded;
        uint16_t pixels_w, extent_w;
        bool refit;
    } steps[] = {
        {"a new pixel size", img_header(1, 2, 85, 85, 40, 30), 1, 85, 40, false},
        {"nothing changed", img_header(1, 2, 85, 85, 40, 30), 0, 85, 40, false},
        {"the extent stays once set", img_header(1, 2, 85, 85, 99, 99), 0, 85, 40, false},
        {"a pattern too long: no longer usable", img_header(1, 9, 85, 85, 40, 30), 1, 85, 40, false},
        {"still unusable", img_header(1, 16, 85, 85, 40, 30), 0, 85, 40, false},
        {"usable again", img_header(1, 8, 85, 85, 40, 30), 1, 85, 40, false},
        {"several planes are fitted again", img_header(4, 2, 85, 85, 40, 30), 0, 85, 40, true},
        {"another pixel size", img_header(1, 2, 100, 90, 40, 30), 1, 100, 40, false},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.what);
        dir.put("P.IMG", s.header);
        fitted = 0;
        EXPECT_EQ(chp_file_reload_picture(e, f), s.reloaded);
        EXPECT_EQ(rd(chp_file_desc(e)->pixels[0]), s.pixels_w);
        EXPECT_EQ(rd(chp_file_desc(e)->extent[0]), s.extent_w);
        // The fit hook runs for the step with four planes, although that step reloads nothing.
        // Where no refit is expected, `fitted` must still be the 0 set above.
        EXPECT_EQ(fitted, s.refit ? f : 0);
        if (s.reloaded) {
            EXPECT_EQ(rd(chp_file_desc(e)->reload), 0);
        }
    }
    // A converted picture whose conversion fails to run again: message 59.
    chp_model_clear();
    dir.put("Q.PCX", {1, 2, 3});
    dir.put("Q.IMG", img_header(1, 2, 85, 85, 40, 30));
    // The copy is 100 seconds newer than its source and so not current. The re-check must convert
    // again, and the filter's 0 leads to the message and to a result that says nothing was
    // reloaded.
    stamp("Q.PCX", 1700000000);
    stamp("Q.IMG", 1700000100);
    NEARPTR q = add_file(CHPK_IMAGE, 1, "d:\\q.pcx");
    chp_file_host(q)->flags = CHPF_RECHECK;
    convert_answer = 0;
    host.shown.clear();
    EXPECT_EQ(chp_file_reload_picture(q, 0), 0);
    ASSERT_FALSE(host.shown.empty());
    EXPECT_EQ(host.shown.back(), MSG_PICTURE_FAILED);
}

TEST_F(ChpPictures, NegativePictureOffsetsTakeThePicturesOwnSize) {
    NEARPTR img = add_file(CHPK_IMAGE, 0, "d:\\p.img");
    NEARPTR art = add_file(CHPK_LINE_ART, 7, "d:\\p.eps");
    NEARPTR shown_as_image = add_file(CHPK_LINE_ART, 7, "d:\\q.eps");
    // Flag 0x40 marks an EPS file that is shown through its image copy. It then follows the rule
    // for images, while the other EPS entry does not.
    chp_file_host(shown_as_image)->flags = 0x40;
    // The sizes differ per axis but give the same length: 300 x 85 and 150 x 170 are both 25500
    // microns. At 1200 units to the inch of 25400 microns that is 1204.7, rounded to 1205.
    for (NEARPTR e : {img, art, shown_as_image}) {
        chp_file_desc(e)->extent[0] = 300;
        chp_file_desc(e)->extent[1] = 150;
        chp_file_desc(e)->pixels[0] = 85;
        chp_file_desc(e)->pixels[1] = 170;
    }
    struct Case {
        const char *what;
        NEARPTR entry;
        int16_t w, h;
        uint16_t want_w, want_h;
    } cases[] = {
        // 300 pixels of 85 microns = 1204.7 page units, 150 of 170 = 1204.7.
        {"both negative", img, -1, -32768, 1205, 1205},
        {"only the vertical one", img, 40, -5, 40, 1205},
        {"non-negative stay", img, 0, 7, 0, 7},
        {"line art keeps its offsets", art, -1, -1, 0xFFFF, 0xFFFF},
        {"line art shown as an image", shown_as_image, -1, 3, 1205, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        NEARPTR f = frame(FK_IMAGE, 0, 0, 2400, 2400, c.entry);
        // The fields are unsigned but their sign bit counts: -1 is stored as 0xFFFF and read as
        // negative. Line art keeps exactly that 0xFFFF, while an offset of 0 is not negative and
        // stays 0.
        frame_attr(f)->init_w = (uint16_t)c.w;
        frame_attr(f)->init_h = (uint16_t)c.h;
        pic_frame_fix_offsets(f, nullptr);
        EXPECT_EQ(rd(frame_attr(f)->init_w), c.want_w);
        EXPECT_EQ(rd(frame_attr(f)->init_h), c.want_h);
    }
}

// Attaching files to the selected frame.
TEST_F(ChpPictures, AttachingAFileToTheSelectedFrame) {
    static int undone, renumbered;
    undone = renumbered = 0;
    chp_doc_host.undo_save_frame = [](NEARPTR) { undone++; };
    chp_doc_host.renumber = []() { renumbered++; };
    NEARPTR text = add_file(CHPK_TEXT, 0, "d:\\intro.txt");
    NEARPTR pic = add_file(CHPK_IMAGE, 0, "d:\\logo.img");
    NEARPTR base1 = frame(FK_EMPTY, 0, 0, 10200, 13200);
    NEARPTR p1 = page(base1);
    NEARPTR shows = frame(FK_TEXT, 100, 100, 2000, 2000, text);
    // The number is no real text position. It is easy to recognise when the attach code later
    // copies it into the entry's flow_block.
    frame_host(shows)->text = 0x1234;
    page_add_frame(p1, shows);
    NEARPTR other = frame(FK_TEXT, 3000, 100, 2000, 2000);
    page_add_frame(p1, other);
    // This frame and the caption are selected but put on no page, and the caption has no owner,
    // which makes it the free caption of the table.
    NEARPTR header = frame(FK_HEADER_FOOTER, 0, 0, 10200, 600);
    NEARPTR caption = frame(FK_CAPTION, 0, 0, 2000, 600);
    NEARPTR base2 = frame(FK_EMPTY, 0, 0, 10200, 13200);
    NEARPTR p2 = page(base2);
    // The rows run in order on the same frames, so a change lasts: `other` shows a picture after
    // one row and a text after the next. Code 0 means nothing attached, 2 a frame on the page, and
    // 1 the base frame of a page.
    struct Case {
        const char *what;
        NEARPTR page, frame;
        int mode;
        NEARPTR entry;
        std::vector<int> answers;
        int flag, code;
        uint8_t kind_after;
    } cases[] = {
        {"nothing selected", p1, 0, 0, text, {}, 0, 0, 0},
        {"mode 1 into a frame that shows a text", p1, shows, 1, pic, {}, 0, 0, FK_TEXT},
        {"a header or footer", p1, header, 0, text, {}, 0, 0, FK_HEADER_FOOTER},
        {"a free caption refused at message 61", p1, caption, 0, text, {2}, 0, 0, FK_CAPTION},
        {"a free caption taken at message 61", p1, caption, 0, text, {1}, 1, 2, FK_TEXT},
        {"a picture", p1, other, 0, pic, {}, 1, 2, FK_IMAGE},
        {"a text in another frame", p1, other, 0, text, {}, 1, 2, FK_TEXT},
        {"a text in a later page's base frame", p2, base2, 1, text, {}, 1, 1, FK_TEXT},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        cur_page = c.page;
        // The page number starts at -1, a value no page has, so the check for code 1 proves that
        // the attach set it.
        cur_page_no = -1;
        g_model.sel_frames = 0;
        if (c.frame)
            select(c.frame);
        host.answers.assign(c.answers.begin(), c.answers.end());
        host.shown.clear();
        // Cleared for each row, so a value found afterwards was put there by this attach and not
        // by an earlier one.
        chp_file_desc(text)->flow_block = 0;
        undone = 0;
        int flag = -1, code = -1;
        EXPECT_EQ(chp_file_attach(c.mode, c.entry, &flag, &code), c.flag);
        EXPECT_EQ(flag, c.flag);
        EXPECT_EQ(code, c.code);
        // The undo copy is made exactly when the frame is really changed. A refused attach must
        // not disturb what could be undone before.
        EXPECT_EQ(undone, c.flag);
        EXPECT_EQ(host.shown.empty(), c.answers.empty());
        if (c.frame) {
            EXPECT_EQ(frame_host(c.frame)->kind & FK_KIND_MASK, c.kind_after);
            // After a refusal the frame keeps the file it had: the text for `shows`, none for the
            // others.
            EXPECT_EQ(rd(frame_host(c.frame)->file_entry), c.flag ? c.entry : (c.frame == shows ? text : 0));
        }
        if (c.frame == other && c.entry == text) {
            EXPECT_EQ(rd(chp_file_desc(text)->flow_block), 0x1234)
                << "the flow goes on from the frame showing it";
        }
        if (c.code == 1) {
            // Pages are counted from 0, so the second page gives 1.
            EXPECT_EQ(cur_page_no, 1);
        }
    }
    EXPECT_EQ(chp_path[0], 0) << "only the first page names the chapter";

    // The empty base frame of the first page of an unnamed chapter names the
    // chapter after the text, unless a chapter of that name exists.
    chapter_flags |= CHF_AUTONUMBER;
    // With INTRO.CHP present the chapter must stay unnamed, as taking the name could lead a later
    // save to overwrite that file. The second round removes it and expects the name.
    for (bool exists : {true, false}) {
        SCOPED_TRACE(exists ? "INTRO.CHP exists" : "no INTRO.CHP");
        if (exists)
            dir.put("INTRO.CHP", {});
        else
            remove((dir.tmp + "/d/INTRO.CHP").c_str());
        chp_path[0] = 0;
        // The first round left a text in the base frame. It is emptied again because the naming
        // applies to an empty base frame on the first page.
        frame_host(base1)->kind = FK_EMPTY;
        frame_host(base1)->file_entry = 0;
        cur_page = p1;
        select(base1);
        renumbered = 0;
        int flag = 0, code = 0;
        EXPECT_EQ(chp_file_attach(1, text, &flag, &code), 1);
        EXPECT_EQ(code, 1);
        EXPECT_EQ(cur_page_no, 0);
        EXPECT_EQ(renumbered, 1);
        if (exists) {
            EXPECT_EQ(chp_path[0], 0);
        } else {
            // The name is the text's path with the extension replaced: d:\intro.txt gives
            // INTRO.CHP in the same folder. The title must show it at once, before the chapter has
            // been saved.
            EXPECT_EQ(strcasecmp(chp_path, "D:\\INTRO.CHP"), 0) << chp_path;
            EXPECT_NE(std::string(chp_title).find("INTRO.CHP"), std::string::npos);
        }
    }
    // A named chapter keeps its name.
    snprintf(chp_path, sizeof chp_path, "D:\\KEEP.CHP");
    // The base frame is still selected from the loop and is empty again, so the one thing that now
    // prevents the naming is that chp_path is already filled.
    frame_host(base1)->kind = FK_EMPTY;
    int flag = 0, code = 0;
    EXPECT_EQ(chp_file_attach(0, text, &flag, &code), 1);
    EXPECT_STREQ(chp_path, "D:\\KEEP.CHP");
}

} // namespace

namespace {

TEST_F(ChpDoc, CaptionLabelTextsGetTheirTags) {
    ASSERT_EQ(sty_load_from("D:\\SAMPLE.STY"), 1);
    sty_tags_install();
    NEARPTR def = near_block_get(sizeof(CAPDEF));
    ASSERT_NE(def, 0);
    CAPDEF *cd = reinterpret_cast<CAPDEF *>(near_host(def, sizeof(CAPDEF)));
    *cd = CAPDEF{};
    // The definition has 84 bytes, zeroed. Its tag name takes the last 16, from byte 68 on, and an
    // empty name leaves the choice of tag to the caption's flags.
    cd->label_def = mem_far_calloc(0, 84);
    ASSERT_NE(cd->label_def, 0u);
    NEARPTR deflt = tag_list->deflt;
    ASSERT_NE(deflt, 0);
    {
        TAGREC *copy = ptag_copy(deflt);
        ASSERT_NE(copy, nullptr);
        // The default tag gets many set bits and nonzero indents because new tags start as copies
        // of it. A zero in a new tag was then put there by the label code and not inherited.
        copy->flags = 0xABFF;
        copy->flags2 = 0x1234;
        copy->indent = 300;
        copy->left_indent_a = copy->right_indent_a = copy->left_indent_b = copy->right_indent_b = 100;
        ptag_store(deflt, copy);
    }
    // A name in the label definition wins over the flags. Without one, 0x20 is tested before 0x40,
    // so 0x60 with both bits gives the table tag, and neither bit gives Z_CAPTION.
    struct Case {
        const char *what;
        const char *label_name; // byte 68 of the label definition
        uint16_t flags;
        const char *want;
    } cases[] = {
        {"the label definition's tag", "MYLABEL", 0x20, "MYLABEL"},
        {"a table caption", "", 0x20, "Z_TBL_CAPTION"},
        {"table before figure", "", 0x60, "Z_TBL_CAPTION"},
        {"a figure caption", "", 0x40, "Z_FIG_CAPTION"},
        {"any other caption", "", 0x00, "Z_CAPTION"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        cd = reinterpret_cast<CAPDEF *>(near_host(def, sizeof(CAPDEF)));
        cd->flags = c.flags;
        uint8_t *label = far_host(cd->label_def, 84);
        // Clearing the whole field first keeps letters of a longer name from the row before, such
        // as MYLABEL, out of an empty one.
        memset(label + 68, 0, 16);
        memcpy(label + 68, c.label_name, strlen(c.label_name));
        // A tag of that name in the style sheet is taken as it is.
        NEARPTR had = ptag_find(c.want);
        std::vector<uint8_t> before;
        if (had) {
            const uint8_t *b = reinterpret_cast<const uint8_t *>(tagrec_host(had));
            before.assign(b, b + sizeof(TAGREC));
        }
        MEMHANDLE text = mem_h_alloc(0, 1);
        NEARPTR tag = chp_frame_label_text(def, text);
        ASSERT_NE(tag, 0);
        EXPECT_EQ(mem_h_type(text), tag);
        TAGREC *r = tagrec_host(tag);
        EXPECT_STREQ(r->name, c.want);
        if (had) {
            EXPECT_EQ(tag, had);
            const uint8_t *b = reinterpret_cast<const uint8_t *>(r);
            EXPECT_EQ(std::vector<uint8_t>(b, b + sizeof(TAGREC)), before);
        } else {
            EXPECT_EQ(r->fkey, 255);
            // From the default's 0xABFF the bits 0x02, 0x08 and 0x10 are taken away, together
            // 0x1A, which leaves 0xABE5. The other bits stay as copied.
            EXPECT_EQ(rd(r->flags), 0xABE5) << "centred; not justified nor hyphenated";
            EXPECT_EQ(rd(r->flags2), 0);
            EXPECT_EQ(r->r33, 1);
            EXPECT_EQ(rd(r->indent), 0);
            EXPECT_EQ(rd(r->left_indent_a) | rd(r->right_indent_a) | rd(r->left_indent_b) |
                          rd(r->right_indent_b),
                      0);
        }
        // A text that has its tag keeps it.
        EXPECT_EQ(chp_frame_label_text(def, text), tag);
        // Even a tag that does not fit a caption is kept once the text has it. The function fills
        // in a missing tag and does not correct one.
        mem_h_set_type(text, deflt);
        EXPECT_EQ(chp_frame_label_text(def, text), deflt);
        EXPECT_EQ(rd(tagrec_host(deflt)->flags), 0xABFF) << "a tag that exists is not changed";
    }
    // A new label text: one empty paragraph under its own generated tag.
    MEMHANDLE label = chp_frame_new_label_text();
    ASSERT_NE(label, 0);
    EXPECT_EQ(mem_h_size(label), 1);
    EXPECT_EQ(mem_lock(label, 1)[0], 25);
    mem_lock(label, 0);
    NEARPTR tag = mem_h_type(label);
    ASSERT_NE(tag, 0);
    EXPECT_STREQ(tagrec_host(tag)->name, "Z_LABEL_TEXT");
    EXPECT_EQ(tagrec_host(tag)->fkey, 255);
    EXPECT_EQ(rd(tagrec_host(tag)->flags), 0xABFF) << "only marked generated";
    // Each call makes a new text, but the second finds Z_LABEL_TEXT in the tag list and uses it
    // again.
    EXPECT_EQ(mem_h_type(chp_frame_new_label_text()), tag) << "made once";
}

} // namespace

namespace {

// What the chapter asked of its companions, in order.
std::vector<std::string> g_calls;
// Answers that the recording hooks give, kept global because the hooks cannot capture. Setting the
// first to 0 makes the caption file fail; setting the second to 1 reports a changed object.
int g_caption_answer = 1, g_ole_changed = 0;

void record_parts(void) {
    g_calls.clear();
    g_caption_answer = 1;
    g_ole_changed = 0;
    // Starting from an empty struct leaves no hook of an earlier test behind. The hooks below then
    // note their calls in one common list, so a test can check the order between different
    // companions.
    chp_parts = CHPPARTS{};
    chp_parts.ftag_read_file = [] { g_calls.push_back("ftag read"); };
    chp_parts.ftag_write_file = [] {
        g_calls.push_back("ftag write");
        return 1;
    };
    chp_parts.caption_file_io = [](int reading) {
        g_calls.push_back(reading ? "captions read" : "captions write");
        return g_caption_answer;
    };
    chp_parts.ole_revoke_doc = [] { g_calls.push_back("ole revoke"); };
    chp_parts.ole_register_doc = [](const char *c) { g_calls.push_back(std::string("ole register ") + c); };
    // This hook leaves no entry in the list, since it is a question and not an action. The exact
    // lists expected by the tests count actions alone.
    chp_parts.ole_any_changed = [] { return g_ole_changed; };
    chp_parts.ole_save_changed = [] {
        g_calls.push_back("ole save");
        return 1;
    };
    chp_parts.ole_load_object = [](const char *) -> uint16_t {
        g_calls.push_back("ole load");
        // The number stands for the record of a loaded object and comes back in the extent hook,
        // which checks it. A result of 0 would mean that the object could not be loaded.
        return 77;
    };
    chp_parts.ole_extent_to_device = [](uint16_t record, uint16_t *w, uint16_t *h) {
        EXPECT_EQ(record, 77);
        *w = 640;
        *h = 480;
    };
    chp_parts.ole_release_for_entry = [](NEARPTR) { g_calls.push_back("ole release"); };
    chp_parts.ent_set_database = [](const char *c, const char *) {
        g_calls.push_back(std::string("entities ") + c);
    };
    chp_parts.resources_close = [] { g_calls.push_back("resources close"); };
    chp_parts.resources_open = [] { g_calls.push_back("resources open"); };
    chp_parts.reserve_free = [] { g_calls.push_back("reserve free"); };
    chp_parts.reserve_take = [] { g_calls.push_back("reserve take"); };
    chp_parts.wid_derived_cache_free = [] { g_calls.push_back("widths free"); };
}

bool called(const char *what) {
    return std::find(g_calls.begin(), g_calls.end(), what) != g_calls.end();
}

size_t at(const char *what) {
    // A call that was not made gives the size of the list, a position after every real one.
    return (size_t)(std::find(g_calls.begin(), g_calls.end(), what) - g_calls.begin());
}

class ChpParts : public ChpPictures {
  protected:
    void SetUp() override {
        ChpPictures::SetUp();
        record_parts();
    }
    void TearDown() override {
        // The hooks go before the base fixtures close the held chapter and release the lock, so
        // nothing is recorded for a test that has ended.
        chp_parts = CHPPARTS{};
        ChpPictures::TearDown();
    }
};

TEST_F(ChpParts, OpeningAndSavingCallTheCompanionsInTheirPlaces) {
    make_chapter("A.CHP", "Hello");
    use_filter_double();
    ASSERT_EQ(chp_open("D:\\A.CHP"), 1);
    // (The text's conversion gives memory back on its own.)
    std::erase_if(g_calls, [](const std::string &c) { return c.rfind("resources", 0) == 0; });
    ASSERT_EQ(g_calls.size(), 4u) << ::testing::PrintToString(g_calls);
    // The old registration is given up before the new chapter is registered. The frame tags and
    // captions come last because they refer to frames and files that must already be loaded.
    EXPECT_EQ(g_calls[0], "ole revoke");
    EXPECT_EQ(g_calls[1], "ole register D:\\A.CHP");
    EXPECT_EQ(g_calls[2], "ftag read");
    EXPECT_EQ(g_calls[3], "captions read") << "after the file list was loaded";
    // Saving: the frame tags before the captions, which follow the texts;
    // changed objects are saved first.
    g_calls.clear();
    ASSERT_EQ(chp_save(nullptr), 1);
    // No resources are closed here: the text is unchanged, so the save converts nothing.
    ASSERT_EQ(g_calls.size(), 3u) << ::testing::PrintToString(g_calls);
    EXPECT_EQ(g_calls[0], "ole save");
    EXPECT_EQ(g_calls[1], "ftag write");
    EXPECT_EQ(g_calls[2], "captions write");
    EXPECT_FALSE(called("entities D:\\A.CHP")) << "only a new name tells the entity library";
    // A caption file that cannot be written fails the save and keeps the
    // chapter changed.
    df_chapter_changed = 1;
    // The captions are the last part written, so this failure comes after the others succeeded.
    // The chapter must still count as unsaved.
    g_caption_answer = 0;
    EXPECT_EQ(chp_save(nullptr), 0);
    EXPECT_EQ(df_chapter_changed, 1);
    // Save As: the entity library learns the new name before the save.
    g_caption_answer = 1;
    g_calls.clear();
    ASSERT_EQ(chp_save("D:\\B.CHP"), 1);
    ASSERT_FALSE(g_calls.empty());
    // A new name reaches the entity library before the parts are written, while the plain save
    // above left the library alone.
    EXPECT_EQ(g_calls[0], "entities D:\\B.CHP");
    EXPECT_LT(at("entities D:\\B.CHP"), at("ole save"));
    EXPECT_TRUE(dir.exists("B.CHP"));
}

TEST_F(ChpParts, AChangedObjectAsksBeforeWorkIsLostAndWidthsAreFreed) {
    make_chapter("A.CHP", "");
    ASSERT_EQ(chp_open("D:\\A.CHP"), 1);
    df_chapter_changed = 0;
    g_calls.clear();
    host.shown.clear();
    EXPECT_EQ(chp_ask_save(0), 1);
    EXPECT_TRUE(host.shown.empty());
    // The width cache is given back even when there is nothing to ask about, so this does not
    // depend on a changed chapter.
    EXPECT_TRUE(called("widths free"));
    // An object changed through its own program does not set df_chapter_changed, so it has to
    // raise the question by itself.
    g_ole_changed = 1;
    host.answers = {3};
    EXPECT_EQ(chp_ask_save(1), 0) << "cancelled";
    ASSERT_EQ(host.shown.size(), 1u);
    EXPECT_EQ(host.shown[0], MSG_EXIT_SAVE);
    // A changed style sheet is asked about after the chapter.
    g_ole_changed = 0;
    df_style_changed = 1;
    host.shown.clear();
    // Declining the save of the style sheet still lets the caller go on with 1, while answer 3
    // below stops it with 0.
    host.answers = {2};
    EXPECT_EQ(chp_ask_save(0), 1);
    ASSERT_EQ(host.shown.size(), 1u);
    EXPECT_EQ(host.shown[0], MSG_SAVE_STYLE);
    host.answers = {3};
    EXPECT_EQ(chp_ask_save(0), 0);
    df_style_changed = 0;
}

TEST_F(ChpParts, ObjectFilesGoThroughTheClientAndLeaveThroughIt) {
    dir.put("OBJ.OLE", {1, 2, 3});
    NEARPTR e = add_file(CHPK_OLE, 0, "d:\\obj.ole");
    ASSERT_EQ(chp_file_load(e, 1), 1);
    EXPECT_EQ(rd(chp_file_desc(e)->ole), 77);
    EXPECT_EQ(rd(chp_file_desc(e)->extent[0]), 640);
    EXPECT_EQ(rd(chp_file_desc(e)->extent[1]), 480);
    // The same entry is loaded again with a client that returns no record, and the load must then
    // fail instead of asking for an extent.
    chp_parts.ole_load_object = [](const char *) -> uint16_t { return 0; };
    EXPECT_EQ(chp_file_load(e, 1), 0) << "an object the client cannot load";
    g_calls.clear();
    chp_file_remove(e);
    EXPECT_TRUE(called("ole release"));
    // Closing the chapter gives its objects back too.
    add_file(CHPK_OLE, 0, "d:\\obj.ole");
    add_file(CHPK_TEXT, 0, "d:\\none.txt");
    g_calls.clear();
    // Two entries are closed but one release is expected, as the text has no object to give back.
    chp_teardown();
    EXPECT_EQ(g_calls, std::vector<std::string>{"ole release"});
}

// EPS line art: the line-art conversion says which preview the file
// carries; a second conversion makes the image copy from a TIFF preview or
// opens a metafile preview. Memory is given back around the conversions.
TEST_F(ChpParts, EpsLineArtIsConvertedASecondTimeFromItsPreview) {
    static std::vector<std::string> conv;
    static uint16_t preview;
    static int16_t second_answer;
    chp_filters.set_current = [](uint8_t kind, uint8_t format) {
        conv.push_back("current " + std::to_string(kind) + "/" + std::to_string(format));
    };
    chp_filters.lineart = [](const char *path, void *entry) -> int16_t {
        auto *e = static_cast<CHPFILE *>(entry);
        conv.push_back(std::string("lineart ") + path);
        // The log tells the two conversions apart. In the first one it holds "current 1/7" and
        // this call, two entries. In the second it holds four, and the test's chosen answer is
        // returned with no preview flag set.
        if (conv.size() > 2)
            return second_answer;
        e->flags |= preview;
        return 1;
    };
    chp_filters.image = [](const char *source, void *, const char *dest) -> int16_t {
        conv.push_back(std::string("image ") + source + " " + dest);
        return second_answer;
    };
    // In the log, 1/7 is the EPS line art, 2/3 the TIFF preview as an image and 1/9 the metafile
    // preview. A second conversion is followed by a switch back to 1/7, even when it failed. A
    // failure also clears the preview flag, so the picture is not shown from a copy that was not
    // made.
    struct Case {
        const char *what;
        uint16_t preview;
        int16_t second_answer;
        int rotated;
        std::vector<std::string> want;
        uint16_t flags_after;
    } cases[] = {
        {"without a preview", 0, 1, 0, {"current 1/7", "lineart d:\\p.eps"}, 0},
        {"TIFF preview",
         0x40,
         1,
         0,
         {"current 1/7", "lineart d:\\p.eps", "current 2/3", "image d:\\p.eps d:\\p.IMG", "current 1/7"},
         0x40},
        {"TIFF preview, turned page",
         0x40,
         1,
         1,
         {"current 1/7", "lineart d:\\p.eps", "current 2/3", "image d:\\p.eps d:\\p.IML", "current 1/7"},
         0x40},
        {"failed image copy",
         0x40,
         0,
         0,
         {"current 1/7", "lineart d:\\p.eps", "current 2/3", "image d:\\p.eps d:\\p.IMG", "current 1/7"},
         0},
        {"metafile preview",
         0x80,
         1,
         0,
         {"current 1/7", "lineart d:\\p.eps", "current 1/9", "lineart d:\\p.eps", "current 1/7"},
         0x80},
        {"failed metafile",
         0x80,
         0,
         0,
         {"current 1/7", "lineart d:\\p.eps", "current 1/9", "lineart d:\\p.eps", "current 1/7"},
         0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        chp_model_clear();
        dir.put("P.EPS", {1, 2, 3});
        conv.clear();
        g_calls.clear();
        preview = c.preview;
        second_answer = c.second_answer;
        pic_view.rotated = c.rotated;
        NEARPTR e = add_file(CHPK_LINE_ART, 7, "d:\\p.eps");
        EXPECT_EQ(chp_file_load(e, 1), 1) << "the line-art copy shows the picture either way";
        EXPECT_EQ(conv, c.want);
        EXPECT_EQ(rd(chp_file_host(e)->flags) & 0xC0, c.flags_after);
        // The steps are undone in reverse order: resources closed and reserve freed before,
        // reserve taken and resources opened after. They run once per load, also when two
        // conversions take place between them.
        std::vector<std::string> memory = {"resources close", "reserve free", "reserve take",
                                           "resources open"};
        EXPECT_EQ(g_calls, memory);
    }
}

TEST_F(ChpParts, TextConversionsCloseTheResourcesButKeepTheReserve) {
    make_chapter("A.CHP", "Hello");
    use_filter_double();
    chp_model_clear();
    NEARPTR t = add_file(CHPK_TEXT, 0, "d:\\intro.txt");
    g_calls.clear();
    ASSERT_EQ(chp_file_load(t, 1), 1);
    // A text conversion gives back less than a picture conversion: the resources are closed and
    // opened, while the memory reserve stays taken.
    std::vector<std::string> want = {"resources close", "resources open"};
    EXPECT_EQ(g_calls, want);
    // A native picture is not converted: nothing is given back.
    NEARPTR i = add_file(CHPK_IMAGE, 0, "d:\\logo.img");
    g_calls.clear();
    ASSERT_EQ(chp_file_load(i, 1), 1);
    EXPECT_TRUE(g_calls.empty());
}

TEST(ChpReserve, APictureTakesTwentyRowsOfTheScreenForEachPlane) {
    // The size is 20 rows times bytes per line times planes, rounded up to 16 and then capped. So
    // 100 x 4 x 20 gives 8000, 81 x 20 = 1620 becomes 1632, and 160 x 8 x 20 = 25600 is held to
    // the configured 20000.
    struct Case {
        int32_t bytes_per_line, planes, configured, want;
    } cases[] = {
        {80, 1, 48000, 1600},   // 640 pixels
        {100, 4, 48000, 8000},  // 800 pixels, 16 colours
        {81, 1, 48000, 1632},   // 1620 rounded up to paragraphs
        {160, 8, 20000, 20000}, // capped by the configured reserve
        {0, 0, 48000, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(chp_picture_reserve_bytes(c.bytes_per_line, c.planes, c.configured), c.want)
            << c.bytes_per_line << " x " << c.planes;
}

TEST_F(ChpParts, AWindowsMetafileIsOpenedAsItIs) {
    // A standard metafile header (18 bytes), one end record and a trailer.
    std::vector<uint8_t> wmf = {1, 0, 9, 0, 0, 3, 12, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0};
    std::vector<uint8_t> with = wmf;
    for (int b : {76, 77, 77, 70, 200, 0, 100, 0, 14, 0, 76, 77, 77, 70}) // "LMMF" 200 x 100
        with.push_back((uint8_t)b);
    dir.put("PLAIN.WMF", wmf);
    dir.put("OWN.WMF", with);
    // The fixture's counting filters would hide the real work, so the program's own filters are
    // put back for this test.
    chp_filters_default();
    NEARPTR plain = add_file(CHPK_LINE_ART, 9, "d:\\plain.wmf");
    NEARPTR own = add_file(CHPK_LINE_ART, 9, "d:\\own.wmf");
    ASSERT_EQ(chp_file_load(plain, 1), 1);
    ASSERT_EQ(chp_file_load(own, 1), 1);
    EXPECT_EQ(rd(chp_file_host(plain)->flags) & CHPF_OWN_FILE, 0);
    EXPECT_EQ(rd(chp_file_host(own)->flags) & CHPF_OWN_FILE, CHPF_OWN_FILE);
    // The box takes its size from the trailer, and the same trailer is what sets CHPF_OWN_FILE.
    // The plain file differs in nothing else and falls back to 1000.
    EXPECT_EQ(rd(chp_file_desc(own)->box[2]), 200);
    EXPECT_EQ(rd(chp_file_desc(own)->box[3]), 100);
    EXPECT_EQ(rd(chp_file_desc(plain)->box[2]), 1000) << "a metafile without a trailer is 1000 square";
}

TEST_F(ChpDoc, ACaptionRecordIsCopiedWithItsLabel) {
    static int renumbered;
    renumbered = 0;
    chp_doc_host.renumber = [] { renumbered++; };
    NEARPTR a = near_block_get(sizeof(CAPDEF)), b = near_block_get(sizeof(CAPDEF));
    ASSERT_TRUE(a && b);
    CAPDEF *src = reinterpret_cast<CAPDEF *>(near_host(a, sizeof(CAPDEF)));
    *src = CAPDEF{};
    // Bit 0x40 makes this a figure caption, the same bit that chooses the figure tag. The later
    // copy with 0x0001 lacks it, and renumbering must not happen there.
    src->flags = 0x0041;
    src->label_def = mem_far_calloc(0, 84);
    src->label_block = mem_h_alloc(0, 1);
    mem_h_set_flags(src->label_block, 0x0002);
    mem_h_set_type(src->label_block, 9);
    uint8_t *label = far_host(src->label_def, 84);
    for (int i = 0; i < 84; i++)
        label[i] = (uint8_t)(i + 1);
    CAPDEF *dst = reinterpret_cast<CAPDEF *>(near_host(b, sizeof(CAPDEF)));
    *dst = CAPDEF{};
    // The target has a label text of its own beforehand. The copy carries the flags and the tag
    // over into that block, and the label definition gets a new block.
    dst->label_block = mem_h_alloc(0, 1);
    ASSERT_EQ(chp_frame_copy_text_rec(b, a), 1);
    // Both addresses are looked up again, because the copy allocated memory and an address fetched
    // earlier is not relied on after that.
    dst = reinterpret_cast<CAPDEF *>(near_host(b, sizeof(CAPDEF)));
    src = reinterpret_cast<CAPDEF *>(near_host(a, sizeof(CAPDEF)));
    EXPECT_EQ(rd(dst->flags), 0x0041);
    EXPECT_EQ(mem_h_flags(dst->label_block), 0x0002);
    EXPECT_EQ(mem_h_type(dst->label_block), 9);
    ASSERT_NE(dst->label_def, 0u);
    EXPECT_NE(dst->label_def, src->label_def) << "a definition of its own";
    EXPECT_EQ(memcmp(far_host(dst->label_def, 84), far_host(src->label_def, 84), 84), 0);
    EXPECT_EQ(renumbered, 1) << "a numbered figure caption";
    // An unnumbered caption is not renumbered; a copy onto itself is refused.
    src->flags = 0x0001;
    ASSERT_EQ(chp_frame_copy_text_rec(b, a), 1);
    EXPECT_EQ(renumbered, 1);
    EXPECT_EQ(chp_frame_copy_text_rec(a, a), 0);
    EXPECT_EQ(chp_frame_copy_text_rec(b, 0), 0);
    chp_doc_host.renumber = nullptr;
}

TEST_F(ChpDoc, HeaderAndFooterTextsHaveGeneratedTags) {
    ASSERT_EQ(sty_load_from("D:\\SAMPLE.STY"), 1);
    sty_tags_install();
    // A footer tag the style sheet has is not generated until a footer is.
    NEARPTR footer = ptag_find_or_add_changed(1, "Z_FOOTER", "Z_FOOTER");
    ASSERT_NE(footer, 0);
    TAGREC *copy = ptag_copy(footer);
    // The mark of a generated tag, 255, is taken off by hand, so the tag looks like one that came
    // with the style sheet.
    copy->fkey = 0;
    ptag_store(footer, copy);
    chapter_set.hf_present = 0x0004; // the right header only
    chp_hf_tags();
    NEARPTR header = ptag_find("Z_HEADER");
    ASSERT_NE(header, 0);
    EXPECT_EQ(tagrec_host(header)->fkey, 255);
    EXPECT_EQ(tagrec_host(footer)->fkey, 0);
    // The new bits, 0x02 and 0x08, leave out the right header and stand for at least one footer.
    // The footer tag must now get its 255, which the first call left at 0.
    chapter_set.hf_present = 0x000A;
    chp_hf_tags();
    ASSERT_NE(ptag_find("Z_FOOTER"), 0);
    EXPECT_EQ(tagrec_host(ptag_find("Z_FOOTER"))->fkey, 255);
    chapter_set.hf_present = 0;
}

} // namespace

namespace {

// Whether frame is in the page's own frame list.
bool on_page(NEARPTR page, NEARPTR frame) {
    // The walk covers the page's own list. The base frame hangs on page_frame instead, so it is
    // not found here.
    for (NEARPTR f = page_host(page)->frames; f; f = frame_host(f)->next)
        if (f == frame)
            return true;
    return false;
}

} // namespace

TEST_F(ChpDoc, RemovingAFrameKeepsRepeatingAndTemporaryFrames) {
    struct Case {
        const char *name;
        uint8_t kind_bits;
        uint16_t flags;
        bool removed;
    } cases[] = {
        {"plain", 0, 0, true},
        {"temporary", FK_TEMPORARY, 0, false},
        {"repeats on left pages", 0, FF_REPEAT_LEFT, false},
        {"repeats on right pages", 0, FF_REPEAT_RIGHT, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        NEARPTR p = page(frame(FK_EMPTY, 0, 0, 10200, 13200));
        NEARPTR f = frame(FK_TEXT, 1200, 1200, 2400, 2400);
        NEARPTR after = frame(FK_EMPTY, 1200, 6000, 2400, 2400);
        page_add_frame(p, f);
        page_add_frame(p, after);
        frame_host(f)->kind |= c.kind_bits;
        frame_host(f)->flags |= c.flags;
        // The frame after the given one is returned in both outcomes, so a caller can walk a page
        // and remove as it goes without reading a frame that is gone.
        EXPECT_EQ(chp_remove_frame(p, f), after);
        EXPECT_EQ(on_page(p, f), !c.removed);
        EXPECT_TRUE(on_page(p, after));
        chp_model_clear();
    }
}

TEST_F(ChpDoc, RemovingAFrameTakesItsCaptionAlong) {
    NEARPTR p = page(frame(FK_EMPTY, 0, 0, 10200, 13200));
    NEARPTR owner = frame(FK_TEXT, 1200, 1200, 2400, 2400);
    NEARPTR caption = frame(FK_CAPTION, 1200, 3600, 2400, 600);
    NEARPTR last = frame(FK_EMPTY, 1200, 6000, 2400, 2400);
    page_add_frame(p, owner);
    page_add_frame(p, caption);
    page_add_frame(p, last);
    // The caption follows its owner and names it.
    ASSERT_EQ(frame_host(owner)->next, caption);
    frame_host(owner)->flags |= FF_HAS_CAPTION;
    frame_host(caption)->prev = owner;
    ASSERT_EQ(frame_caption_of(owner), caption);
    // The caption stands directly behind its owner and goes with it. The result must skip it and
    // name the frame after both, or the caller would go on with a removed frame.
    EXPECT_EQ(chp_remove_frame(p, owner), last);
    EXPECT_FALSE(on_page(p, owner));
    EXPECT_FALSE(on_page(p, caption));
    EXPECT_TRUE(on_page(p, last));
}

TEST_F(ChpDoc, RemovingAPageKeepsAPageFrameOthersShare) {
    NEARPTR base = frame(FK_EMPTY, 0, 0, 10200, 13200);
    NEARPTR first = page(base);
    // Both pages use the same base frame. Removing one page may free its own two frames, but not
    // this one, which the remaining page still shows.
    NEARPTR second = page(base);
    page_add_frame(second, frame(FK_TEXT, 1200, 1200, 2400, 2400));
    page_add_frame(second, frame(FK_EMPTY, 1200, 6000, 2400, 2400));
    chp_remove_page(second);
    ASSERT_EQ(pages(), std::vector<NEARPTR>{first});
    EXPECT_EQ(page_host(first)->page_frame, base);
    EXPECT_NE(frame_host(base), nullptr);
}

TEST_F(ChpDoc, AnEmptyLastPageIsNotLoaded) {
    make_chapter("A.CHP", "text");
    // The parts read after the chapter file leave a last page with neither
    // a page frame nor a frame.
    chp_parts.ftag_read_file = [] {
        NEARPTR last = page_list;
        while (page_host(last)->next)
            last = page_host(last)->next;
        NEARPTR p = ed_insert_page_rec(last, 0);
        // The inserted page is emptied by hand: it has neither a base frame nor a list of frames,
        // the two conditions under which the open drops a last page.
        page_host(p)->page_frame = 0;
        page_host(p)->frames = 0;
    };
    int opened = chp_open("D:\\A.CHP");
    // The hook is taken out before the assertion, since a failed ASSERT returns from the test and
    // would leave the hook in place for later ones.
    chp_parts.ftag_read_file = nullptr;
    ASSERT_EQ(opened, 1);
    EXPECT_EQ(pages().size(), 1u);
    EXPECT_NE(page_host(page_list)->page_frame, 0);
}

TEST_F(ChpDoc, TheKeptPathComesBack) {
    strcpy(chp_path, "D:\\BOOK\\PART1.CHP");
    char dir_mask[DOS_MAXPATH], name[DOS_MAXPATH];
    // Called this way, the function stores chp_path and splits it for the file selector into a
    // mask with the chapter's folder and extension, and a bare name.
    EXPECT_EQ(chp_swap_path(0, 1, dir_mask, name), 1);
    EXPECT_STREQ(dir_mask, "D:\\BOOK\\*.CHP");
    EXPECT_STREQ(name, "PART1.CHP");
    strcpy(chp_path, "D:\\OTHER.CHP");
    // Here the stored path is put back over whatever the selector left in chp_path. No output is
    // wanted, so both buffers may be null.
    EXPECT_EQ(chp_swap_path(1, 0, nullptr, nullptr), 1);
    EXPECT_STREQ(chp_path, "D:\\BOOK\\PART1.CHP");
    // An unnamed chapter starts the selector in the documents folder.
    chp_path[0] = 0;
    // The result 0 says there is no name. That empty state is stored as well, so the restore below
    // brings back an unnamed chapter and not the PART1.CHP kept earlier.
    EXPECT_EQ(chp_swap_path(0, 1, dir_mask, name), 0);
    EXPECT_STREQ(name, "");
    EXPECT_EQ(chp_swap_path(1, 0, nullptr, nullptr), 0);
    EXPECT_STREQ(chp_path, "");
}

TEST_F(ChpDoc, TeardownTellsTheProgramAndResetsTheCounters) {
    static int told;
    told = 0;
    chp_doc_host.teardown = [] { told++; };
    make_chapter("A.CHP", "text");
    ASSERT_EQ(chp_open("D:\\A.CHP"), 1);
    // Counting starts after the open, so that a call made while loading does not mix with the one
    // expected from the teardown itself.
    told = 0;
    // The counter and the chapter number get values unlike their starting ones, 128 and 0, so the
    // checks below cannot pass by default.
    chapter_set.counters[1] = CHPCOUNTER{3, 7};
    chapter_set.number_format = 2;
    chapter_set.number_minus_1 = 4;
    chp_teardown();
    EXPECT_EQ(told, 1);
    EXPECT_EQ(chp_file_count, 0);
    // The counters and the chapter number start again (the number kept
    // when a publication renumbers).
    for (const CHPCOUNTER &c : chapter_set.counters) {
        EXPECT_EQ(c.format, 128);
        EXPECT_EQ(c.value, 0);
    }
    EXPECT_EQ(chapter_set.number_format, 0x80);
    EXPECT_EQ(chapter_set.number_minus_1, 0);
    chp_doc_host.teardown = nullptr;
}
