// The table of contents over a publication walked by the chapter walker:
// level templates with tag tokens and number codes, triggers, the title,
// the temporary file and the old output kept after a failed write.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include "../src/gen_internal.h"
#include "gen_fixture.h"

namespace {

// Fills a small publication in memory, gives the contents settings an output path and level
// templates, runs gen_run(PRT_OP_TOC) and checks what it leaves behind. Input passes through two
// globals, gen_pub() for the chapters and the answer to questions and gen_tocset for the path,
// title and templates, so both must be filled before the run. Results come back through file(),
// files() and the list of message numbers asked. A level without a template yields no entries, so
// a test sets just the levels it looks at.
struct GenTocTest : GenTest {
    void set_output(const char *path) {
        std::snprintf(gen_tocset.output, sizeof gen_tocset.output, "%s", path);
    }
    void level(int n, const char *tmpl) {
        std::snprintf(gen_tocset.level[n - 1].tmpl, GEN_TEMPLATE_BYTES, "%s", tmpl);
    }
    static FakePara p(const char *tag, const std::string &text) {
        FakePara q;
        q.tag = tag;
        q.text = para_text(text);
        return q;
    }
};

// "<$!~n>" as the tagged-text filter reads it: a hidden-text item.
Bytes hidden_page(char digit) {
    // The digit is one character, so this covers absolute pages 1 to 9.
    return Bytes{26, 3, 0, 5, '~', static_cast<uint8_t>(digit), 27};
}

// Two chapters, the second starting on page 3 of the publication.
void two_chapters() {
    FakeChapter a, b;
    a.pages.resize(2);
    a.pages[0].paras = {GenTocTest::p("Chapter", "Getting started"), GenTocTest::p("Body Text", "words"),
                        GenTocTest::p("Heading", "Installing")};
    // The lower-case tag must still match [*Heading], so these tests fail if tag names are
    // compared by case.
    a.pages[1].paras = {GenTocTest::p("heading", "Running \xE9t\xE9")};
    b.pages.resize(1);
    // Literal angle brackets have to be doubled in the output, or they would read back as the
    // start and end of a code.
    b.pages[0].paras = {GenTocTest::p("Chapter", "Reference"), GenTocTest::p("Heading", "Options <all>")};
    b.flags = 3; // capital roman chapter numbers
    gen_pub().chapters = {a, b};
}

TEST_F(GenTocTest, LevelsWriteTheirEntriesWithTagsAndNumbers) {
    two_chapters();
    set_output("D:\\SAMPLTOC.GEN");
    std::snprintf(gen_tocset.title, sizeof gen_tocset.title, "Contents");
    level(1, "[C#]. [*Chapter]");
    level(2, "[*Heading]\x03[P#]");
    gen_run(PRT_OP_TOC);
    std::string out = file("SAMPLTOC.GEN");
    // "Options" is on page 1 of the second chapter, so [P#] gives 1, while the hidden number is
    // absolute: 2 pages before it + 1 = 3. The level 1 template has no page code, and its entries
    // carry no hidden number.
    EXPECT_EQ(out, "@Z_TITLE = Contents\r\n\r\n"
                   "@Z_LEVEL1 = 1. Getting started\r\n\r\n"
                   "@Z_LEVEL2 = Installing\t1<$!~1>\r\n\r\n"
                   "@Z_LEVEL2 = Running <233>t<233>\t2<$!~2>\r\n\r\n"
                   "@Z_LEVEL1 = II. Reference\r\n\r\n"
                   "@Z_LEVEL2 = Options <<all>>\t1<$!~3>\r\n\r\n"
                   "\x1A");
    EXPECT_EQ(files(), std::vector<std::string>{"SAMPLTOC.GEN"})
        << "the temporary file took the output's name";
    auto back = gen_read_back(out);
    // Must stop the test on a wrong count, since the lines below index up to entry 5.
    ASSERT_EQ(back.size(), 6u);
    EXPECT_EQ(back[0].first, "Z_TITLE");
    // The escape, the tab and the hidden page number read back.
    EXPECT_EQ(back[3].second, bytes("Running \xE9t\xE9\x09"
                                    "2") +
                                  hidden_page('2'));
    EXPECT_EQ(back[5].second, bytes("Options <all>\x09"
                                    "1") +
                                  hidden_page('3'));
}

// The walk hands each later chapter the pages before it, so its pages number
// on; an entry's page number is the number its page shows, beside the
// absolute one.
TEST_F(GenTocTest, PageNumbersRunOnIntoTheLaterChapters) {
    two_chapters();
    gen_pub().run_on_pages = true;
    set_output("D:\\SAMPLTOC.GEN");
    level(2, "[*Heading]\x03[P#]");
    gen_run(PRT_OP_TOC);
    EXPECT_EQ(gen_pub().run_on, (std::vector<int32_t>{-1, 2, -1}))
        << "the first chapter numbers from its own start, the second on from two pages, then the old chapter";
    // With pages running on, "Options" shows 1 + 2 = 3, the same as its absolute page; without it
    // the shown number would be 1.
    EXPECT_EQ(file("SAMPLTOC.GEN"), "@Z_LEVEL2 = Installing\t1<$!~1>\r\n\r\n"
                                    "@Z_LEVEL2 = Running <233>t<233>\t2<$!~2>\r\n\r\n"
                                    "@Z_LEVEL2 = Options <<all>>\t3<$!~3>\r\n\r\n"
                                    "\x1A");
}

TEST_F(GenTocTest, LevelEdgeCases) {
    struct Case {
        const char *what;
        const char *tmpl;
        std::string expected;
    } cases[] = {
        {"two tags: nothing until both occurred, then one entry per paragraph of the later tag",
         "[*Heading] in [*Chapter]",
         "@Z_LEVEL1 = Early in Intro\r\n\r\n@Z_LEVEL1 = Reference in Usage\r\n\r\n"},
        {"no tag token: never an entry", "Page [P#]", ""},
        {"a level of the default tag's name: no tag line", "[*Body Text]", ""},
        {"literal brackets", "[[[*Chapter]", "@Z_LEVEL1 = [Intro\r\n\r\n@Z_LEVEL1 = [Usage\r\n\r\n"},
        {"a code letter without its mark is literal", "[Q#][C][*Usage]", ""},
    };
    // In the two-tag case "Early" is held until "Intro" completes the first entry. "Reference"
    // then replaces "Early" without writing anything, and "Usage" completes the second.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        FakeChapter ch;
        ch.pages.resize(1);
        ch.pages[0].paras = {p("Heading", "Early"), p("Chapter", "Intro"), p("Heading", "Reference"),
                             p("Chapter", "Usage")};
        gen_pub().chapters = {ch};
        set_output("D:\\T.GEN");
        // One fixture serves all the cases, so the templates of the case before are cleared first.
        std::memset(gen_tocset.level, 0, sizeof gen_tocset.level);
        level(1, c.tmpl);
        gen_run(PRT_OP_TOC);
        // The \x1A end mark is expected even when no entry is written: the file is created all the
        // same.
        EXPECT_EQ(file("T.GEN"), c.expected + "\x1A");
    }
}

TEST_F(GenTocTest, TheDefaultTagLevelWritesItsEntriesWithoutATagLine) {
    FakeChapter ch;
    ch.pages.resize(1);
    ch.pages[0].paras = {p("Body Text", "plain")};
    gen_pub().chapters = {ch};
    // Differs in case from the paragraph's tag and the generated tag, so the missing tag line also
    // shows that the default tag is matched without regard to case.
    gen_pub().default_tag = "BODY TEXT";
    set_output("D:\\T.GEN");
    // The default tag's name as the level's generated tag.
    static std::string tags = "T|Body Text";
    // The lambda captures nothing, so it can reach tags only because that string is static.
    gen_host.message = [](int16_t n) -> const char * { return n == 1144 ? tags.c_str() : ""; };
    level(1, "[*Body Text]!");
    gen_run(PRT_OP_TOC);
    EXPECT_EQ(file("T.GEN"), "plain!\r\n\r\n\x1A");
}

TEST_F(GenTocTest, AnEmptyTitleWritesNoTitleParagraph) {
    two_chapters();
    set_output("D:\\T.GEN");
    level(1, "[*Chapter]");
    gen_run(PRT_OP_TOC);
    // "@Z_LEVEL1 = " is 12 characters; a title paragraph would come before it.
    EXPECT_EQ(file("T.GEN").substr(0, 12), "@Z_LEVEL1 = ");
}

TEST_F(GenTocTest, AnExistingOutputIsReplacedOnlyAfterYes) {
    two_chapters();
    dos.write("/d/T.GEN", "old");
    set_output("D:\\T.GEN");
    level(1, "[*Chapter]");
    // Answer 2 keeps the existing file, answer 1 replaces it.
    gen_pub().answer = 2;
    gen_run(PRT_OP_TOC);
    EXPECT_EQ(file("T.GEN"), "old");
    EXPECT_EQ(gen_pub().asked, std::vector<int16_t>{39});
    gen_pub().answer = 1;
    gen_run(PRT_OP_TOC);
    EXPECT_NE(file("T.GEN"), "old");
}

TEST_F(GenTocTest, AnOutputThatCannotBeCreatedIsTold) {
    two_chapters();
    set_output("D:\\NOFOLDER\\T.GEN");
    level(1, "[*Chapter]");
    gen_run(PRT_OP_TOC);
    // The list holds 156 alone, so the replace question 39 was not asked for a file that does not
    // exist.
    EXPECT_EQ(gen_pub().asked, std::vector<int16_t>{156});
    EXPECT_TRUE(files().empty());
}

TEST_F(GenTocTest, AFailedWriteKeepsTheOldOutputAndLeavesNoTemporaryFile) {
    FakeChapter ch;
    ch.pages.resize(30);
    for (auto &pg : ch.pages)
        for (int i = 0; i < 40; i++)
            pg.paras.push_back(
                p("Heading", "A heading long enough to fill the file quickly " + std::to_string(i)));
    // 30 pages of 40 headings make 1200 entries of at least 60 bytes each, over 72000 bytes
    // against the limit of 20000 set below.
    gen_pub().chapters = {ch};
    dos.write("/d/T.GEN", "old");
    set_output("D:\\T.GEN");
    level(1, "[*Heading] [P#]");
    // The size limit is set in a child process, because a lowered hard limit would stay in force
    // for the later tests.
    pid_t pid = fork();
    if (pid == 0) {
        // By default SIGXFSZ ends the process at the limit; ignored, it lets the write return an
        // error that the program can handle.
        signal(SIGXFSZ, SIG_IGN);
        rlimit lim{20000, 20000};
        setrlimit(RLIMIT_FSIZE, &lim);
        gen_run(PRT_OP_TOC);
        // The child's memory is not shared with the parent, so the exit code carries the result.
        // _exit runs no destructors or exit handlers, which leaves the fixture's clean-up to the
        // parent.
        _exit(gen_toc_last_failed() ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(file("T.GEN"), "old");
    EXPECT_EQ(files(), std::vector<std::string>{"T.GEN"});
}

} // namespace
