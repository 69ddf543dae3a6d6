// A publication of three chapters (a guide: its introduction, its tasks
// and its reference) through all three generators: the table of contents,
// the index and the renumbering's error file against golden files, each
// read back through the tagged-text reader.
#include <gtest/gtest.h>

#include "gen_fixture.h"

namespace {

// Builds one small publication and puts it through the table of contents, the index and the
// renumbering in turn. guide() makes the chapters from para(), which adds the closing byte 25, and
// each generator's settings are filled in before its run. check() compares every output with its
// golden file and counts the paragraphs read back. The outputs stay side by side, so the last
// check also shows that no run removed another's file or left one of its own.
FakePara para(const char *tag, const Bytes &text) {
    FakePara p;
    p.tag = tag;
    p.text = text;
    p.text.push_back(25);
    return p;
}

std::vector<FakeChapter> guide() {
    FakeChapter intro, tasks, reference;
    intro.pages.resize(2);
    intro.pages[0].paras = {
        para("Chapter", bytes("Introduction")),
        para("Body Text", bytes("Mirvo sets pages") + item(0, "pages;setting") + item(0, "Mirvo[mirvo]"))};
    // The reference to "install" points forward to an anchor in the next chapter, so it can be
    // resolved only with the whole publication in view.
    intro.pages[1].paras = {para("Heading", bytes("What you need")),
                            para("Body Text", bytes("A printer") + item(0, "printers") +
                                                  item(1, "devices;printers") + bytes(", see page ") +
                                                  item(7, "[P#,install]"))};
    tasks.pages.resize(3);
    tasks.pages[0].paras = {para("Chapter", bytes("Tasks")), para("Heading", bytes("Installing")),
                            para("Body Text", bytes("Setup") + item(9, "[install]") + item(0, "installing") +
                                                  item(0, "pages;numbering"))};
    tasks.pages[1].paras = {
        para("Heading", bytes("Printing \xE9tiquettes")),
        para("Body Text", bytes("Labels") + item(0, "labels") + item(0, "printers;labels"))};
    tasks.pages[2].paras = {para("Body Text", bytes("More") + item(0, "labels") + item(7, "[C#,options]"))};
    reference.pages.resize(1);
    // The angle brackets in this heading also reach the table of contents, where they must survive
    // being written and read back as tagged text.
    reference.pages[0].paras = {para("Chapter", bytes("Reference <A-Z>")),
                                para("Body Text", bytes("Options") + item(9, "[options]") +
                                                      item(0, "options") + item(3, "printers;options") +
                                                      item(7, "[P#,missing]"))};
    return {intro, tasks, reference};
}

struct GenSample : GenTest {
    void check(const std::string &name, const std::string &file_text, size_t paragraphs) {
        EXPECT_EQ(file_text, gen_golden(name, file_text)) << name;
        auto back = gen_read_back(file_text);
        EXPECT_EQ(back.size(), paragraphs) << name;
    }
};

TEST_F(GenSample, TheGuidesTableOfContentsIndexAndErrorFile) {
    gen_pub().chapters = guide();
    std::snprintf(gen_tocset.output, sizeof gen_tocset.output, "D:\\SAMPLTOC.GEN");
    std::snprintf(gen_tocset.title, sizeof gen_tocset.title, "Contents");
    std::snprintf(gen_tocset.level[0].tmpl, GEN_TEMPLATE_BYTES, "[C#]\x03[*Chapter]\x03[P#]");
    std::snprintf(gen_tocset.level[1].tmpl, GEN_TEMPLATE_BYTES, "[*Heading]\x03[P#]");
    gen_run(PRT_OP_TOC);
    // Seven paragraphs: the title, three chapter lines and three heading lines.
    check("sample_toc.gen", file("SAMPLTOC.GEN"), 7);

    std::snprintf(gen_idxset.output, sizeof gen_idxset.output, "D:\\SAMPLIDX.GEN");
    std::snprintf(gen_idxset.title, sizeof gen_idxset.title, "Index");
    gen_idxset.flags = IDX_LETTER_HEADINGS;
    std::snprintf(gen_idxset.see, sizeof gen_idxset.see, "see ");
    std::snprintf(gen_idxset.see_also, sizeof gen_idxset.see_also, "see also ");
    std::snprintf(gen_idxset.page_tmpl, sizeof gen_idxset.page_tmpl, "[C#]-[P#]");
    std::snprintf(gen_idxset.before_first, sizeof gen_idxset.before_first, ", ");
    std::snprintf(gen_idxset.between, sizeof gen_idxset.between, ", ");
    gen_run(PRT_OP_INDEX);
    // Thirteen: the title, then a heading and an entry paragraph for each of D, I, L, M, O and P.
    // Pages and printers share the paragraph under P.
    check("sample_idx.gen", file("SAMPLIDX.GEN"), 13);

    gen_run(PRT_OP_XREF);
    check("sample_err.gen", file("SAMPLERR.GEN"), 1);
    // Of the three references, "install" and "options" have anchors and "missing" has none, so one
    // stays unresolved and the error file holds one paragraph.
    EXPECT_EQ(gen_xref_unresolved(), 1);
    EXPECT_EQ(files(), (std::vector<std::string>{"SAMPLERR.GEN", "SAMPLIDX.GEN", "SAMPLTOC.GEN"}));
}

} // namespace
