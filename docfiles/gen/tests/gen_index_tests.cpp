// The index over a publication walked by the chapter walker: marker
// parsing, entries and sub-entries, sort keys, page ranges, see entries,
// letter headings, the continuation of long groups, the merge of full
// buckets written out as pages, and the old output kept after a failure.
#include <gtest/gtest.h>

#include <random>
#include <sys/resource.h>

#include "../src/gen_internal.h"
#include "gen_fixture.h"

namespace {

// Runs the index generator over small made-up publications and compares the whole output file with
// the text expected. Settings go into the global gen_idxset and the chapters into gen_pub(), both
// before gen_run(PRT_OP_INDEX); index() then reads the result. Some tests also shrink
// gen_transfer_bytes to force merging, or fork a child whose file size is limited. Two tests
// compare one index with another, from larger buckets or from a separate script, instead of with a
// fixed text.
struct GenIndexTest : GenTest {
    void SetUp() override {
        GenTest::SetUp();
        settings("[P#]");
    }
    // Clears the whole record first, so a title or closing text from an earlier case does not
    // carry over. A test that wants a title must therefore set it after this call.
    static void settings(const char *tmpl, uint16_t flags = 0) {
        std::memset(&gen_idxset, 0, sizeof gen_idxset);
        std::snprintf(gen_idxset.output, sizeof gen_idxset.output, "D:\\SAMPLIDX.GEN");
        gen_idxset.flags = flags;
        std::snprintf(gen_idxset.see, sizeof gen_idxset.see, "See ");
        std::snprintf(gen_idxset.see_also, sizeof gen_idxset.see_also, "See also ");
        std::snprintf(gen_idxset.page_tmpl, sizeof gen_idxset.page_tmpl, "%s", tmpl);
        // Code 3 comes out as a tab in the file, which is why the expected entries read "apple", a
        // tab and then the page.
        std::snprintf(gen_idxset.before_first, sizeof gen_idxset.before_first, "\x03");
        std::snprintf(gen_idxset.between, sizeof gen_idxset.between, ", ");
    }
    // A chapter of pages, each holding the markers given for it.
    static FakeChapter chapter(const std::vector<std::vector<std::pair<int, std::string>>> &pages) {
        // An empty marker list still makes a page, so it counts in the numbering: in the "Gap"
        // case the first list is empty and Gap lands on page 2.
        FakeChapter c;
        for (const auto &markers : pages) {
            FakePage pg;
            FakePara para;
            para.tag = "Body Text";
            para.text = bytes("text ");
            // The number of the pair is the item kind: 0 refers to the page, 1 writes a see entry
            // and 3 a see also entry.
            for (const auto &m : markers)
                para.text = para.text + item(static_cast<uint8_t>(m.first), m.second);
            para.text.push_back(25);
            pg.paras.push_back(para);
            c.pages.push_back(pg);
        }
        return c;
    }
    std::string index() { return file("SAMPLIDX.GEN"); }
};

// Starts the first group only. Where a case has entries under a second letter, its body spells the
// tag out again.
const char *const E = "@Z_INDEX ENTRY = ";

// Each case is one chapter and the exact body it must give. The mark after the pages carries the
// first page of the entry: Run on pages 3, 4, 5 and 7 gives "3-5, 7" and then 3 in the mark,
// because the empty page 6 breaks the range.
TEST_F(GenIndexTest, EntryEdgeCases) {
    struct Case {
        const char *what;
        const char *tmpl;
        std::vector<std::vector<std::pair<int, std::string>>> pages;
        std::string body;
    } cases[] = {
        {"two markers with one primary and different secondaries",
         "[P#]",
         {{{0, "Fruit;pear"}}, {{0, "Fruit;apple"}}},
         "Fruit<R>\r\n\tapple\t2<$!~2><R>\r\n\tpear\t1<$!~1>"},
        {"a sort key sorts but the text shows",
         "[P#]",
         {{{0, "Zebra[Aardvark]"}, {0, "Bee"}}},
         "Zebra\t1<$!~1>\r\n\r\n@Z_INDEX ENTRY = Bee\t1<$!~1>"},
        {"pages 3, 4 and 5 give one range; a single page no range part",
         "[P#]-[P#]",
         {{}, {{0, "Gap"}}, {{0, "Run"}}, {{0, "Run"}}, {{0, "Run"}}, {}, {{0, "Run"}}},
         "Gap\t2<$!~2>\r\n\r\n@Z_INDEX ENTRY = Run\t3-5, 7<$!~3>"},
        {"without ranges a page is listed once", "[P#]", {{{0, "Once"}, {0, "Once"}}}, "Once\t1<$!~1>"},
        {"a see marker writes its text and target and no pages",
         "[P#]",
         {{{1, "Cars;Automobiles"}, {3, "Cars;Trucks"}, {0, "Cars"}}},
         "Cars\t1<$!~1><R>\r\n\tSee Automobiles<R>\r\n\tSee also Trucks"},
        {"doubled brackets and semicolons are literal", "[P#]", {{{0, "a;;b[[c"}}}, "a;b[c\t1<$!~1>"},
        {"an empty primary is ignored", "[P#]", {{{0, ";lonely"}, {0, "Kept"}}}, "Kept\t1<$!~1>"},
        {"\"<\" in an entry is doubled", "[P#]", {{{0, "x<y"}}}, "x<<y\t1<$!~1>"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        settings(c.tmpl);
        gen_pub().chapters = {chapter(c.pages)};
        gen_run(PRT_OP_INDEX);
        // The comparison covers the whole file, so a stray heading, a second copy of a primary or
        // a wrong blank line at the end fails too.
        EXPECT_EQ(index(), E + c.body + "\r\n\r\n");
        EXPECT_EQ(files(), std::vector<std::string>{"SAMPLIDX.GEN"}) << "no temporary file stays";
    }
}

// Markers that differ only in case share one entry, shown as first met: "apple" in chapters 1 and
// 3 and "Apple" in chapter 2 give one line. Chapter 2 is numbered with a letter, so its page is
// B-1 and follows 3-1 although the chapter comes earlier.
TEST_F(GenIndexTest, ChaptersLetterHeadingsAndTitle) {
    settings("[C#]-[P#]", IDX_LETTER_HEADINGS);
    std::snprintf(gen_idxset.title, sizeof gen_idxset.title, "Index");
    std::snprintf(gen_idxset.after_last, sizeof gen_idxset.after_last, ".");
    FakeChapter a = chapter({{{0, "apple"}}, {{0, "Cherry"}}});
    FakeChapter b = chapter({{{0, "Apple"}}});
    b.flags = 1; // chapters in capital letters sort after the others
    FakeChapter c = chapter({{{0, "apple"}}});
    gen_pub().chapters = {a, b, c};
    gen_run(PRT_OP_INDEX);
    EXPECT_EQ(index(), "@Z_INDEX TITLE = Index\r\n\r\n"
                       "@Z_INDEX LETTER = A\r\n\r\n"
                       "@Z_INDEX ENTRY = apple\t1-1, 3-1, B-1.<$!~1>\r\n\r\n"
                       "@Z_INDEX LETTER = C\r\n\r\n"
                       "@Z_INDEX ENTRY = Cherry\t1-2.<$!~2>\r\n\r\n")
        << "letters without entries have no heading";
    auto back = gen_read_back(index());
    // Five paragraphs: the title, letter A, its entry, letter C and its entry. Position 2 is thus
    // the entry for apple.
    ASSERT_EQ(back.size(), 5u);
    EXPECT_EQ(back[2].first, "Z_INDEX ENTRY");
}

TEST_F(GenIndexTest, ALongGroupContinuesUnderTheContinuationTag) {
    std::vector<std::vector<std::pair<int, std::string>>> pages(1);
    // All 200 primaries begin with E and so form one group. Each takes 51 bytes with its
    // secondary, page and line ends, about 10200 in all, which needs at least three paragraphs
    // when each closes soon after 3500 bytes.
    for (int i = 0; i < 200; i++) {
        char t[64];
        std::snprintf(t, sizeof t, "Entry number %03d;with a secondary", i);
        pages[0].push_back({0, t});
    }
    gen_pub().chapters = {chapter(pages)};
    gen_run(PRT_OP_INDEX);
    std::string out = index();
    size_t cont = out.find("\r\n\r\n@Z_INDEX CONT = ");
    ASSERT_NE(cont, std::string::npos);
    // The break waits for the end of an entry once 3500 bytes are passed, so it falls a little
    // later; 200 bytes leave room for nearly four entries of this size.
    EXPECT_GT(cont, 3500u);
    EXPECT_LT(cont, 3500u + 200u);
    // The group's letter at its start, then a reading note and the letter
    // again by turns as the merge goes through its primaries.
    const std::vector<std::string> &shown = gen_pub().progress;
    ASSERT_GE(shown.size(), 3u);
    for (size_t i = 0; i < shown.size(); i++)
        EXPECT_EQ(shown[i], i % 2 ? "Reading..." : "( E )") << i;
    auto back = gen_read_back(out);
    ASSERT_GE(back.size(), 3u);
    // Starts at 1 because the first paragraph still has the entry tag.
    for (size_t i = 1; i < back.size(); i++) {
        EXPECT_EQ(back[i].first, "Z_INDEX CONT");
        EXPECT_LT(back[i].second.size(), 3700u);
    }
}

// Where two texts part: a little of each from there, or "" when equal.
std::string difference(const std::string &a, const std::string &b) {
    size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i])
        i++;
    // When one text is the beginning of the other, the loop stops at the shorter one's end. Only
    // equal lengths mean equal texts, so a cut-off index is reported as well.
    if (i == a.size() && i == b.size())
        return "";
    // Steps back up to 80 bytes for context: a difference at 200 shows bytes 120 to 279, one at 30
    // shows 0 to 159. The start never lies past the end of either text, as substr requires.
    size_t from = i > 80 ? i - 80 : 0;
    return "at " + std::to_string(i) + ": [" + a.substr(from, 160) + "] and [" + b.substr(from, 160) + "]";
}

// Random markers over three chapters (see markers on request). A see
// marker's secondary takes page references only when it was not new in its
// bucket, so see markers are left out where buckets of different sizes are
// compared.
std::vector<FakeChapter> random_publication(unsigned seed, int markers, bool see = true) {
    // The standard fixes the numbers this engine gives for a seed, so a failure can be repeated.
    // Adding, removing or reordering a draw below changes the publication for every seed.
    std::mt19937 rnd(seed);
    const char *words[] = {"alpha", "Beta",  "gamma", "delta", "Echo", "fox",  "golf",
                           "hotel", "India", "kilo",  "lima",  "Mike", "zulu", "\xE9t\xE9"};
    std::vector<FakeChapter> pub;
    for (int c = 0; c < 3; c++) {
        std::vector<std::vector<std::pair<int, std::string>>> pages(8);
        for (int i = 0; i < markers; i++) {
            std::string t = words[rnd() % 14];
            t += " " + std::string(words[rnd() % 14]);
            if (rnd() % 2)
                t += std::string(";") + words[rnd() % 14];
            // Without see markers the draw is skipped altogether, so the same seed gives different
            // texts and pages too, not just different kinds.
            int kind = see && rnd() % 10 == 0 ? 1 : 0;
            // A see marker takes its target from the secondary, so one without a secondary becomes
            // an ordinary page marker.
            if (kind && t.find(';') == std::string::npos)
                kind = 0;
            pages[rnd() % 8].push_back({kind, t});
        }
        pub.push_back(GenIndexTest::chapter(pages));
    }
    return pub;
}

// The index is the same whether the buckets hold everything or overflow
// into many pages that are merged.
TEST_F(GenIndexTest, PagesMergedFromSmallBucketsGiveTheSameIndex) {
    for (const char *tmpl : {"[P#]", "[P#]-[P#]", "[C#]-[P#]"}) {
        SCOPED_TRACE(tmpl);
        settings(tmpl, IDX_LETTER_HEADINGS);
        gen_pub().chapters = random_publication(7, 1200, false); // pages past one directory chunk
        // A megabyte for the first run, whose index is the reference for the second. Both runs use
        // the same chapters and settings, so a difference can come only from the bucket size.
        gen_transfer_bytes = 1 << 20;
        gen_run(PRT_OP_INDEX);
        std::string whole = index();
        gen_transfer_bytes = 1; // every bucket the smallest that holds a marker
        gen_run(PRT_OP_INDEX);
        EXPECT_EQ(difference(index(), whole), "");
        EXPECT_EQ(files(), std::vector<std::string>{"SAMPLIDX.GEN"});
    }
}

// The markers of a publication as the independent index script reads them.
std::string peer_input(const std::vector<FakeChapter> &pub, const char *tmpl, int headings) {
    // The template and the heading switch come first, then one M line for each marker: chapter,
    // page, page counted through the publication, chapter flags, kind and text.
    std::string in = std::string("T ") + tmpl + "\nH " + std::to_string(headings) + "\n";
    // Pages in the chapters already passed. With eight pages to a chapter, page 2 of chapter 3 is
    // written as 16 + 2 = 18.
    int offset = 0;
    for (size_t c = 0; c < pub.size(); c++) {
        for (size_t p = 0; p < pub[c].pages.size(); p++)
            for (const FakePara &para : pub[c].pages[p].paras) {
                uint16_t pos = 0, start = 0, end = 0;
                uint8_t kind = 0;
                while (gen_find_item(pos, para.text.data(), static_cast<uint16_t>(para.text.size()), &start,
                                     &end, &kind)) {
                    pos = end;
                    std::string text;
                    // The marker's text runs to its zero byte. Bytes from 128 up and the backslash
                    // itself are written as hex, E9 as \xe9, so that the line stays plain ASCII
                    // and can be decoded without doubt.
                    for (uint16_t i = start; para.text[i]; i++) {
                        char hex[8];
                        if (para.text[i] >= 128 || para.text[i] == '\\') {
                            std::snprintf(hex, sizeof hex, "\\x%02x", para.text[i]);
                            text += hex;
                        } else {
                            text += static_cast<char>(para.text[i]);
                        }
                    }
                    in += "M " + std::to_string(c + 1) + " " + std::to_string(p + 1) + " " +
                          std::to_string(offset + p + 1) + " " + std::to_string(pub[c].flags) + " " +
                          std::to_string(kind) + " " + text + "\n";
                }
            }
        offset += static_cast<int>(pub[c].pages.size());
    }
    return in;
}

// Runs the script over the markers; its output.
std::string run_peer(const std::string &dir, const std::string &input) {
    std::string in_path = dir + "/markers.txt", out_path = dir + "/peer.gen";
    FILE *f = std::fopen(in_path.c_str(), "wb");
    std::fwrite(input.data(), 1, input.size(), f);
    std::fclose(f);
    pid_t pid = fork();
    if (pid == 0) {
        // Only the child's standard output goes to the file; the script prints its index there.
        FILE *o = std::freopen(out_path.c_str(), "wb", stdout);
        (void)o;
        std::string script = std::string(MIRVO_TEST_SOURCE_DIR) + "/peer/index_peer.py";
        execlp("python3", "python3", script.c_str(), in_path.c_str(), static_cast<char *>(nullptr));
        // Reached only when python3 cannot be started. _exit keeps the child from running the test
        // program's own exit handlers, and the parent sees a status other than zero.
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // The message is returned as if it were the index, so it shows up in the difference the test
    // prints.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "the script failed";
    FILE *r = std::fopen(out_path.c_str(), "rb");
    std::string out;
    int c;
    while (r && (c = std::fgetc(r)) != EOF)
        out += static_cast<char>(c);
    if (r)
        std::fclose(r);
    return out;
}

// An index script of its own, from the markers of random publications with
// the same weights and range rules, gives the same file.
TEST_F(GenIndexTest, AnIndependentScriptComputesTheSameIndex) {
    struct Case {
        const char *tmpl;
        int headings;
        uint8_t second_chapter_style;
    } cases[] = {{"[P#]", 1, 0}, {"[P#]-[P#]", 0, 0}, {"[C#]-[P#]", 1, 1}, {"p. [P#] to [P#]", 1, 0}};
    unsigned seed = 11;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tmpl);
        settings(c.tmpl, c.headings ? IDX_LETTER_HEADINGS : 0);
        // Each template gets its own publication, from seeds 11 to 14. The chapter flags are set
        // before the copy goes to the generator, so the script is given the same ones.
        std::vector<FakeChapter> pub = random_publication(seed++, 60);
        pub[1].flags = c.second_chapter_style;
        gen_pub().chapters = pub;
        gen_run(PRT_OP_INDEX);
        std::string ours = index();
        // About one marker in twenty becomes a see entry, some nine of the 180. This check and the
        // next make sure that the comparison is not between two nearly empty files.
        EXPECT_NE(ours.find("\tSee "), std::string::npos) << "see entries are among the markers";
        EXPECT_GT(ours.size(), 3000u);
        EXPECT_EQ(difference(ours, run_peer(dos.tmp, peer_input(pub, c.tmpl, c.headings))), "");
    }
}

// The largest marker (four parts of 120 characters) always fits an emptied
// bucket, however small the transfer area; longer parts are cut at 120.
TEST_F(GenIndexTest, TheLargestMarkerFitsTheSmallestBucket) {
    std::string p(130, 'p'), pk(130, 'k'), s(130, 's'), sk(130, 'j');
    std::vector<std::vector<std::pair<int, std::string>>> pages(3);
    // The large marker is the same on all three pages and must join into "1, 2, 3". It sorts by
    // its key of k's, after ka, kb and kc, and stands in their group although its text begins with
    // p.
    for (int i = 0; i < 3; i++) {
        std::string tail(1, static_cast<char>('a' + i));
        pages[static_cast<size_t>(i)].push_back({0, p + "[" + pk + "];" + s + "[" + sk + "]"});
        pages[static_cast<size_t>(i)].push_back({0, "k" + tail + "[k" + tail + "]"});
    }
    gen_pub().chapters = {chapter(pages)};
    gen_transfer_bytes = 1;
    gen_run(PRT_OP_INDEX);
    std::string out = index();
    EXPECT_EQ(out, std::string(E) + "ka\t1<$!~1><R>\r\nkb\t2<$!~2><R>\r\nkc\t3<$!~3><R>\r\n" +
                       std::string(120, 'p') + "<R>\r\n\t" + std::string(120, 's') +
                       "\t1, 2, 3<$!~1>\r\n\r\n")
        << "sorted by its key, cut at 120 characters";
    EXPECT_EQ(out.find(std::string(121, 'p')), std::string::npos);
    EXPECT_EQ(files(), std::vector<std::string>{"SAMPLIDX.GEN"});
}

TEST_F(GenIndexTest, TemporaryFilesTakeTheFirstFreeExtension) {
    // The name with extension 000 is taken by a file the generator did not make. The run has to
    // use another one and leave that file's name and contents alone.
    dos.write("/d/$$IXMRG2.000", "someone's");
    gen_pub().chapters = {chapter({{{0, "one"}}})};
    gen_run(PRT_OP_INDEX);
    EXPECT_EQ(index(), std::string(E) + "one\t1<$!~1>\r\n\r\n");
    EXPECT_EQ(files(), (std::vector<std::string>{"$$IXMRG2.000", "SAMPLIDX.GEN"}));
    EXPECT_EQ(file("$$IXMRG2.000"), "someone's");
}

TEST_F(GenIndexTest, AFullDiskLeavesTheOldIndexAndNoTemporaryFiles) {
    dos.write("/d/SAMPLIDX.GEN", "old");
    gen_pub().chapters = random_publication(3, 400);
    // The limits stop the writing after different amounts, so the clean-up is tried at more than
    // one point of the run.
    for (rlim_t limit : {rlim_t(100), rlim_t(5000), rlim_t(30000)}) {
        SCOPED_TRACE(limit);
        // A file size limit holds for the whole process, and a lowered hard limit cannot normally
        // be raised again, so each run gets a child of its own.
        pid_t pid = fork();
        if (pid == 0) {
            // The signal's default action would end the child at the limit. When it is ignored the
            // write fails instead, and the generator has to deal with the error.
            signal(SIGXFSZ, SIG_IGN);
            gen_transfer_bytes = 1;
            rlimit lim{limit, limit};
            setrlimit(RLIMIT_FSIZE, &lim);
            gen_run(PRT_OP_INDEX);
            // The child's memory is lost to the parent, so the failure travels in the exit status;
            // the files are checked from the parent, in the directory both use.
            _exit(gen_index_last_failed() ? 0 : 1);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
        EXPECT_EQ(file("SAMPLIDX.GEN"), "old");
        EXPECT_EQ(files(), std::vector<std::string>{"SAMPLIDX.GEN"});
    }
}

TEST_F(GenIndexTest, AnExistingIndexIsReplacedOnlyAfterYes) {
    dos.write("/d/SAMPLIDX.GEN", "old");
    gen_pub().chapters = {chapter({{{0, "one"}}})};
    // The answer must be set before the run, which takes 2 as a refusal: the old text stays and no
    // temporary file is left.
    gen_pub().answer = 2;
    gen_run(PRT_OP_INDEX);
    EXPECT_EQ(index(), "old");
    EXPECT_EQ(files(), std::vector<std::string>{"SAMPLIDX.GEN"});
}

} // namespace
