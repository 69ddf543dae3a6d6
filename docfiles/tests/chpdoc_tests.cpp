// Opening and saving chapters with their parts, the lock file and the
// held chapter file.
#include <fstream>
#include <sys/wait.h>

#include "chpfix.h"
#include "docfiles/chpdoc.h"
#include "docfiles/chpinfo.h"
#include "docfiles/safesave.h"
#include "docfiles/stylesheet.h"

namespace {

// A text filter double: accepts every file and reads it as one paragraph
// of its bytes; writes the text back as its bytes.
struct FilterDouble {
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
        bytes.push_back(25);
        MEMHANDLE h = mem_h_alloc(0, (uint32_t)bytes.size());
        memcpy(mem_lock(h, 1), bytes.data(), bytes.size());
        mem_lock(h, 0);
        return h;
    }
    static int16_t write(int16_t handle, uint16_t text, const char *, const char *) {
        if (!writes)
            return 0;
        written++;
        uint16_t n = mem_h_size(text);
        uint8_t *p = mem_lock(text, 1);
        int ok = df_write(handle, p, n > 0 ? n - 1 : 0);
        mem_lock(text, 0);
        return (int16_t)ok;
    }
    static int16_t begin() { return 1; }
    static void end() {}
};

class ChpDoc : public ChapterTest {
  protected:
    void SetUp() override {
        ChapterTest::SetUp();
        sty_width_loader = [](const char *) { return 1; };
        clr_table_init();
        std::ifstream in(MIRVO_DIST_DIR "/DEFAULT.STY", std::ios::binary);
        std::vector<uint8_t> sty((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_GT(sty.size(), 284u);
        dir.put("SAMPLE.STY", sty);
        chp_filters_default();
        chp_net_mode = 0;
        chp_readonly = 0;
        chp_path[0] = 0;
        FilterDouble::verified = FilterDouble::written = 0;
        FilterDouble::writes = true;
    }
    void TearDown() override {
        chp_hold_open(0);
        chp_release_lock();
        chp_filters_default();
        chp_net_mode = 0;
        ChapterTest::TearDown();
    }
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
        strcpy(chapter_set.style_path, "D:\\SAMPLE.STY");
        NEARPTR t = add_file(CHPK_TEXT, 0, "d:\\intro.txt");
        NEARPTR i = add_file(CHPK_IMAGE, 0, "d:\\logo.img");
        NEARPTR p = page(frame(FK_TEXT, 0, 0, 10200, 13200, t));
        page_add_frame(p, frame(FK_IMAGE, 1200, 1200, 2400, 2400, i));
        std::string bytes = write();
        dir.put(name, std::vector<uint8_t>(bytes.begin(), bytes.end()));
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
    EXPECT_GT(chp_held, 0);
    EXPECT_EQ(chp_readonly, 0);
    EXPECT_STREQ(sty_path, "D:\\SAMPLE.STY");
    ASSERT_EQ(chp_file_count, 2);
    // The empty text is one empty paragraph, shown by the base frame.
    MEMHANDLE text = chp_file_desc(chp_file_at(0))->first_block;
    ASSERT_NE(text, 0);
    EXPECT_EQ(mem_h_size(text), 1);
    EXPECT_EQ(rd(frame_host(page_host(page_list)->page_frame)->text), text);
    // The native image's header was read.
    EXPECT_EQ(rd(chp_file_desc(chp_file_at(1))->pixels[0]), 85);
    EXPECT_EQ(rd(chp_file_desc(chp_file_at(1))->extent[0]), 0) << "only a picture to re-check takes its size";
    EXPECT_NE(std::string(chp_title).find("D:\\A.CHP"), std::string::npos);
    EXPECT_TRUE(host.shown.empty());
    // Leaving writes nothing.
    std::string before = get("A.CHP");
    EXPECT_EQ(chp_ask_save(1), 1);
    chp_teardown();
    EXPECT_EQ(get("A.CHP"), before);
    EXPECT_FALSE(dir.exists("A.CIF"));
}

TEST_F(ChpDoc, AnUnchangedSaveRewritesTheSameBytes) {
    make_chapter("A.CHP", "Hello");
    use_filter_double();
    ASSERT_EQ(chp_open("D:\\A.CHP"), 1);
    EXPECT_EQ(FilterDouble::verified, 1);
    std::string before = get("A.CHP");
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
    chp_file_host(chp_file_at(0))->flags |= CHPF_TEXT_CHANGED;
    df_chapter_changed = 1;
    FilterDouble::writes = false;
    EXPECT_EQ(chp_save(nullptr), 0);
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
    static int boxes;
    boxes = 0;
    chp_doc_host.message_box = [](int id, const char *, int title) {
        EXPECT_EQ(id, STR_TEXT_NOT_SAVED);
        EXPECT_EQ(title, STR_LM_ALERT);
        boxes++;
        return 1;
    };
    chp_filters.import_begin = []() -> int16_t { return 0; };
    EXPECT_EQ(chp_save(nullptr), 0);
    EXPECT_EQ(boxes, 1);
    chp_doc_host.message_box = nullptr;
}

TEST_F(ChpDoc, RefusedFilesLoadNothing) {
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
        host.shown.clear();
        EXPECT_EQ(chp_open("D:\\B.CHP"), 0);
        ASSERT_FALSE(host.shown.empty());
        EXPECT_EQ(host.shown[0], c.message);
        EXPECT_EQ(page_list, 0);
        EXPECT_EQ(chp_path[0], 0) << "an unnamed chapter";
        EXPECT_EQ(chp_held, 0);
    }
    EXPECT_EQ(chp_open(("D:\\" + std::string(70, 'P') + ".CHP").c_str()), 0)
        << "a path too long for its field";
}

// A missing text keeps its entry, so that saving still names it.
TEST_F(ChpDoc, AMissingFileKeepsItsEntry) {
    make_chapter("A.CHP", "");
    remove((dir.tmp + "/d/INTRO.TXT").c_str());
    ASSERT_EQ(chp_open("D:\\A.CHP"), 1);
    ASSERT_FALSE(host.shown.empty());
    EXPECT_EQ(host.shown[0], MSG_FILE_NOT_LOADED);
    EXPECT_EQ(host.args[0], "d:\\intro.txt");
    EXPECT_EQ(chp_file_count, 2);
    std::string before = get("A.CHP");
    ASSERT_EQ(chp_save(nullptr), 1);
    EXPECT_EQ(get("A.CHP"), before);
}

TEST_F(ChpDoc, TheLockFileIsExclusiveAndAStaleOneIsTakenOver) {
    make_chapter("A.CHP", "");
    chp_net_mode = 1;
    // A lock file that nobody holds: taken over, and gone after the open.
    dir.put("A.SEM", {});
    ASSERT_EQ(chp_open("D:\\A.CHP"), 1);
    EXPECT_FALSE(dir.exists("A.SEM"));
    chp_teardown();
    // A live lock held by another process: message 1154, no retry.
    int ready[2], done[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(done), 0);
    pid_t pid = fork();
    if (pid == 0) {
        chp_lock_handle = -1;
        int ok = chp_lock_file("D:\\A.CHP");
        char c = ok ? 'y' : 'n';
        ssize_t w = ::write(ready[1], &c, 1);
        ssize_t r = ::read(done[0], &c, 1);
        (void)w;
        (void)r;
        _exit(0);
    }
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, 'y');
    host.answers = {2};
    EXPECT_EQ(chp_open("D:\\A.CHP"), 0);
    ASSERT_FALSE(host.shown.empty());
    EXPECT_EQ(host.shown.back(), MSG_CHAPTER_IN_USE);
    ASSERT_EQ(::write(done[1], "x", 1), 1);
    int status;
    waitpid(pid, &status, 0);
}

TEST_F(ChpDoc, AChapterHeldElsewhereOpensReadOnly) {
    make_chapter("A.CHP", "");
    int other = 0;
    ASSERT_EQ(dos_open("D:\\A.CHP", DOS_OPEN_READWRITE | DOS_SHARE_DENY_WRITE, &other), DOSERR_NONE);
    ASSERT_EQ(chp_open("D:\\A.CHP"), 1);
    EXPECT_EQ(chp_readonly, 1);
    EXPECT_NE(std::string(chp_title).find("read-only"), std::string::npos);
    df_chapter_changed = 1;
    EXPECT_EQ(chp_save(nullptr), 0);
    EXPECT_EQ(host.shown.back(), MSG_READ_ONLY);
    EXPECT_EQ(chp_ask_save(1), 1) << "nothing is asked in read-only mode";
    dos_close(other);
}

} // namespace

namespace {

TEST_F(ChpDoc, AddingFilesToTheList) {
    dir.put("A.TXT", {});
    dir.put("P.IMG", {0, 1, 0, 8, 0, 1, 0, 2, 0, 85, 0, 85, 0, 40, 0, 30});
    NEARPTR a = chp_file_add(CHPK_TEXT, 0, "*.TXT", "D:\\A.TXT");
    ASSERT_NE(a, 0);
    EXPECT_STREQ(chp_file_desc(a)->path, "d:\\a.txt");
    EXPECT_EQ(chp_file_add(CHPK_TEXT, 0, "*.TXT", "d:\\a.txt"), a) << "the same file is one entry";
    chp_allow_duplicates = 1;
    NEARPTR twice = chp_file_add(CHPK_TEXT, 0, "*.TXT", "D:\\A.TXT");
    chp_allow_duplicates = 0;
    EXPECT_NE(twice, a);
    EXPECT_EQ(chp_file_count, 2);
    // A missing picture is refused; a missing text is made on request.
    EXPECT_EQ(chp_file_add(CHPK_IMAGE, 0, "*.IMG", "D:\\NONE.IMG"), 0);
    EXPECT_EQ(host.shown.back(), MSG_FILE_NOT_FOUND);
    host.answers = {2};
    EXPECT_EQ(chp_file_add(CHPK_TEXT, 0, "*.TXT", "D:\\NEW.TXT"), 0);
    EXPECT_FALSE(dir.exists("NEW.TXT"));
    host.answers = {1};
    NEARPTR made = chp_file_add(CHPK_TEXT, 0, "*.TXT", "D:\\NEW.TXT");
    ASSERT_NE(made, 0);
    EXPECT_TRUE(dir.exists("NEW.TXT"));
    EXPECT_EQ(mem_h_size(chp_file_desc(made)->first_block), 1) << "an empty text";
    // The list holds at most 128 files.
    chp_allow_duplicates = 1;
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
    page(f);
    chp_file_remove(a);
    EXPECT_EQ(frame_host(f)->kind & FK_KIND_MASK, FK_EMPTY);
    EXPECT_EQ(rd(frame_host(f)->file_entry), 0);
    EXPECT_EQ(chp_file_find(CHPK_TEXT, 0, "d:\\a.txt"), twice);
}

} // namespace

namespace {

TEST_F(ChpDoc, NewAndRevert) {
    make_chapter("A.CHP", "");
    ASSERT_EQ(chp_open("D:\\A.CHP"), 1);
    // Revert asks first; answered no, the chapter stays as it is.
    frame_host(page_host(page_list)->page_frame)->x = 77;
    host.answers = {2};
    EXPECT_EQ(chp_revert(), 0);
    EXPECT_EQ(rd(frame_host(page_host(page_list)->page_frame)->x), 77);
    host.answers = {1};
    EXPECT_EQ(chp_revert(), 1);
    EXPECT_EQ(rd(frame_host(page_host(page_list)->page_frame)->x), 0) << "the saved version again";
    EXPECT_EQ(host.shown.back(), MSG_REVERT);
    // New asks to save a changed chapter; cancel keeps it.
    df_chapter_changed = 1;
    host.answers = {3};
    EXPECT_EQ(chp_new(), 0);
    EXPECT_STREQ(chp_path, "D:\\A.CHP");
    host.answers = {2};
    EXPECT_EQ(chp_new(), 1);
    EXPECT_EQ(chp_path[0], 0);
    EXPECT_EQ(chp_held, 0);
    // Revert on an unnamed chapter is New.
    host.shown.clear();
    EXPECT_EQ(chp_revert(), 1);
    EXPECT_TRUE(host.shown.empty());
}

} // namespace
