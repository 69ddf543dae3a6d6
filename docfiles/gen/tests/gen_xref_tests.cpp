// Renumbering over a publication walked twice by the chapter walker:
// chapter numbers running on, targets collected in the first walk and
// references rewritten in the second, the error file of unresolved
// references, and a symbol file that keeps every page.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include "gen_fixture.h"

namespace {

// Builds publications whose paragraphs hold reference and target items, runs gen_run(PRT_OP_XREF)
// and reads the rewritten items back out of the same paragraphs in gen_pub(). A reference may come
// before its target, so the first walk must have stored all symbols before the second rewrites
// anything. The tests check the number put after each reference, the absolute page added inside
// its brackets, the error file, and the symbol file that holds the targets in between. Some shrink
// gen_transfer_bytes before the run to force many small symbol pages.
struct GenXrefTest : GenTest {
    static FakePara para(const Bytes &text) {
        FakePara p;
        p.tag = "Body Text";
        p.text = text;
        p.text.push_back(25);
        return p;
    }
    // The data text of the n-th reference item of a paragraph.
    static std::string reference(const FakePara &p, int n = 0) {
        uint16_t pos = 0, start = 0, end = 0;
        uint8_t kind = 0;
        while (gen_find_item(pos, p.text.data(), static_cast<uint16_t>(p.text.size()), &start, &end, &kind)) {
            // Moves on before the checks below, since continue would otherwise find the same item
            // again.
            pos = end;
            // The order matters: n is counted down only for items of kind 7, so targets in between
            // do not count. With n = 1 the first reference is passed over and the second returned.
            if (kind != 7 || n-- > 0)
                continue;
            std::string s;
            // The data text ends at a zero byte, which is not copied.
            for (uint16_t i = start; p.text[i]; i++)
                s += static_cast<char>(p.text[i]);
            return s;
        }
        // A paragraph with too few references gives an empty string, which fails the comparison in
        // the caller.
        return "";
    }
};

// Three chapters: the first refers to targets of the others.
std::vector<FakeChapter> sample() {
    FakeChapter a, b, c;
    // The chapters have 2, 3 and 1 pages, so they begin at absolute pages 1, 3 and 6. "setup" on
    // page 3 of the second chapter is absolute page 2 + 3 = 5, and "plan" is on page 6.
    a.pages.resize(2);
    a.pages[1].paras = {GenXrefTest::para(bytes("see page ") + item(7, "[P#,setup]") + bytes(" of chapter ") +
                                          item(7, "[C#,setup]") + bytes(", figure ") + item(7, "[F#,plan]"))};
    b.pages.resize(3);
    b.pages[2].paras = {GenXrefTest::para(bytes("Setting up") + item(9, "[setup]"))};
    c.pages.resize(1);
    // The caption number is 4 in style 3, which a [F#] reference shows as IV.
    c.pages[0].targets = {FakeTarget{"plan", "Figure [F#]", 4, 3}};
    return {a, b, c};
}

TEST_F(GenXrefTest, TargetsInLaterChaptersResolve) {
    gen_pub().chapters = sample();
    gen_run(PRT_OP_XREF);
    const FakeChapter &a = gen_pub().chapters[0];
    EXPECT_EQ(reference(a.pages[1].paras[0], 0), "[P#,setup,~5]3") << "page 3 of chapter 2, absolute page 5";
    EXPECT_EQ(reference(a.pages[1].paras[0], 1), "[C#,setup,~5]2");
    EXPECT_EQ(reference(a.pages[1].paras[0], 2), "[F#,plan,~6]IV") << "the caption number in its style";
    EXPECT_EQ(gen_xref_unresolved(), 0);
    EXPECT_TRUE(files().empty()) << "no error file and no symbol file";
    EXPECT_EQ(gen_pub().chapters[2].number, 3);
}

TEST_F(GenXrefTest, RenumberingTwiceLeavesTheItemsUnchanged) {
    gen_pub().chapters = sample();
    gen_run(PRT_OP_XREF);
    // A copy of the chapters, taken because the second run rewrites the paragraphs in place.
    std::vector<FakeChapter> once = gen_pub().chapters;
    // The items now read like "[P#,setup,~5]3". The run has to replace the old page and number;
    // adding to them would make the items grow with each renumbering.
    gen_run(PRT_OP_XREF);
    for (size_t c = 0; c < once.size(); c++)
        for (size_t p = 0; p < once[c].pages.size(); p++)
            for (size_t q = 0; q < once[c].pages[p].paras.size(); q++)
                EXPECT_EQ(gen_pub().chapters[c].pages[p].paras[q].text, once[c].pages[p].paras[q].text);
}

TEST_F(GenXrefTest, FixedChapterNumbersHoldAndTheRunningNumberGoesOnFromThem) {
    gen_pub().chapters = sample();
    // Flag 0x80 makes the chapter keep its own number 7, and the next one counts on from it to 8.
    gen_pub().chapters[1].flags = 0x80;
    gen_pub().chapters[1].number = 7;
    gen_run(PRT_OP_XREF);
    EXPECT_EQ(gen_pub().chapters[0].number, 1);
    EXPECT_EQ(gen_pub().chapters[1].number, 7);
    EXPECT_EQ(gen_pub().chapters[2].number, 8);
    // A reference gives its target's chapter by its place in the
    // publication, as the contents and the index number chapters.
    EXPECT_EQ(reference(gen_pub().chapters[0].pages[1].paras[0], 1), "[C#,setup,~5]2");
}

// Renumbering walks the publication twice, each walk numbering the pages on
// from the chapters before; a reference gives the number its target's page
// shows.
TEST_F(GenXrefTest, PageNumbersRunOnInBothWalks) {
    gen_pub().chapters = sample();
    gen_pub().run_on_pages = true;
    gen_run(PRT_OP_XREF);
    // Each walk gives -1, 2 and 2 + 3 = 5 for the three chapters; the last -1 comes after both
    // walks. A second walk that went on from the first one's total would show larger values here.
    EXPECT_EQ(gen_pub().run_on, (std::vector<int32_t>{-1, 2, 5, -1, 2, 5, -1}));
    const FakePara &p = gen_pub().chapters[0].pages[1].paras[0];
    EXPECT_EQ(reference(p, 0), "[P#,setup,~5]5") << "page 3 of chapter 2 after the first chapter's two pages";
    EXPECT_EQ(reference(p, 1), "[C#,setup,~5]2");
}

// An error line names the chapter file and the page of that file, whatever
// number the page shows.
TEST_F(GenXrefTest, AnErrorLineGivesThePageOfTheChapterFile) {
    gen_pub().chapters = sample();
    gen_pub().run_on_pages = true;
    // Index 1 is page 2 of its file, though the page shows 2 + 2 = 4 with numbers running on.
    gen_pub().chapters[1].pages[1].paras = {para(bytes("x") + item(7, "[P#,nowhere]"))};
    gen_run(PRT_OP_XREF);
    EXPECT_EQ(file("SAMPLERR.GEN"), "CH1.CHP, page 2: target not found (nowhere).\r\n\r\n");
}

TEST_F(GenXrefTest, UnresolvedReferencesGoToTheErrorFile) {
    gen_pub().chapters = sample();
    // The byte \xE9 in the name becomes <233> in the error file, while the item itself keeps the
    // raw byte.
    gen_pub().chapters[0].pages[0].paras = {para(bytes("x") + item(7, "[P#,nowhere\xE9]"))};
    gen_run(PRT_OP_XREF);
    EXPECT_EQ(gen_xref_unresolved(), 1);
    EXPECT_EQ(file("SAMPLERR.GEN"), "CH0.CHP, page 1: target not found (nowhere<233>).\r\n\r\n");
    EXPECT_EQ(reference(gen_pub().chapters[0].pages[0].paras[0]), "[P#,nowhere\xE9]") << "left unchanged";
    EXPECT_EQ(gen_pub().asked, std::vector<int16_t>{146});
    EXPECT_EQ(files(), std::vector<std::string>{"SAMPLERR.GEN"});
}

TEST_F(GenXrefTest, ATextTargetTakesOverTheReferencesThatFollowIt) {
    FakeChapter a;
    a.pages.resize(2);
    // The kind 9 target on page 1 serves the reference beside it. The kind 10 target of the same
    // name on page 2 takes over from there, so the two references give 1 and 2.
    a.pages[0].paras = {para(item(9, "[tool]") + item(7, "[P#,tool]"))};
    a.pages[1].paras = {para(item(10, "[tool]Hammer") + item(7, "[P#,tool]"))};
    gen_pub().chapters = {a};
    gen_run(PRT_OP_XREF);
    EXPECT_EQ(reference(gen_pub().chapters[0].pages[0].paras[0]), "[P#,tool,~1]1");
    EXPECT_EQ(reference(gen_pub().chapters[0].pages[1].paras[0]), "[P#,tool,~2]2");
}

TEST_F(GenXrefTest, SymbolsFillingMoreThanTwentyPagesAllResolve) {
    FakeChapter a, b;
    a.pages.resize(1);
    b.pages.resize(1);
    Bytes targets, refs;
    for (int i = 0; i < 400; i++) {
        std::string name = "target" + std::to_string(i);
        targets = targets + item(9, "[" + name + "]");
        refs = refs + item(7, "[P#," + name + "]");
    }
    // The references stand in the chapter before their targets, so all 400 names must still be
    // found on the symbol pages in the second walk.
    a.pages[0].paras = {para(refs)};
    b.pages[0].paras = {para(targets)};
    gen_pub().chapters = {a, b};
    gen_transfer_bytes = 256; // a few symbols a page
    gen_run(PRT_OP_XREF);
    EXPECT_GT(gen_xref_pages(), 20);
    EXPECT_EQ(gen_xref_unresolved(), 0);
    // Steps of 37 sample 11 references from 0 to 370. References were added in the order of their
    // names, so the i-th belongs to target i.
    for (int i = 0; i < 400; i += 37)
        EXPECT_EQ(reference(gen_pub().chapters[0].pages[0].paras[0], i),
                  "[P#,target" + std::to_string(i) + ",~2]1");
}

TEST_F(GenXrefTest, ATargetWithALongTextFitsTheSmallestPage) {
    FakeChapter a;
    a.pages.resize(1);
    // 16 bytes of name and 240 of text already make 256, the whole page size set below, before
    // anything else a symbol needs.
    std::string name(16, 'n');
    a.pages[0].paras = {
        para(item(10, "[" + name + "]" + std::string(240, 'x')) + item(7, "[P#," + name + "]"))};
    gen_pub().chapters = {a};
    gen_transfer_bytes = 256;
    gen_run(PRT_OP_XREF);
    EXPECT_EQ(gen_xref_unresolved(), 0);
    EXPECT_EQ(reference(gen_pub().chapters[0].pages[0].paras[0]), "[P#," + name + ",~1]1");
}

TEST_F(GenXrefTest, ASymbolFileOfThatNameIsNeverOpenedOverAnother) {
    // Takes the first symbol file name, so the run has to go on to .001 and leave this file alone.
    dos.write("/c/$$$$XSYM.000", "someone's");
    gen_pub().chapters = sample();
    gen_run(PRT_OP_XREF);
    EXPECT_EQ(gen_xref_unresolved(), 0);
    EXPECT_EQ(reference(gen_pub().chapters[0].pages[1].paras[0], 0), "[P#,setup,~5]3");
    FILE *f = std::fopen((dos.tmp + "/c/$$$$XSYM.000").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    char kept[16] = "";
    // The buffer is larger than the 9 bytes written, so a file that had grown would show too.
    EXPECT_EQ(std::fread(kept, 1, sizeof kept, f), 9u);
    std::fclose(f);
    EXPECT_EQ(std::string(kept, 9), "someone's");
    EXPECT_NE(access((dos.tmp + "/c/$$$$XSYM.001").c_str(), F_OK), 0) << "the one used is gone";
}

TEST_F(GenXrefTest, AFullDiskLeavesNoSymbolFile) {
    std::vector<FakeChapter> pub = sample();
    Bytes many;
    for (int i = 0; i < 200; i++)
        many = many + item(9, "[t" + std::to_string(i) + "]");
    pub[1].pages[0].paras = {para(many)};
    gen_pub().chapters = pub;
    pid_t pid = fork();
    if (pid == 0) {
        signal(SIGXFSZ, SIG_IGN);
        // Set in the child, so the parent keeps its own page size.
        gen_transfer_bytes = 256;
        // Three pages of 256 bytes fit within 1000 and a fourth does not, so writing fails partway
        // through the symbols.
        rlimit lim{1000, 1000};
        setrlimit(RLIMIT_FSIZE, &lim);
        gen_run(PRT_OP_XREF);
        // Exits with 0 whatever the run did; the parent checks only that the child was not killed
        // by a signal and that the symbol file is gone.
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_NE(access((dos.tmp + "/c/$$$$XSYM.000").c_str(), F_OK), 0);
}

} // namespace
