// MultiMate documents in lmwin: a document made by the generator is loaded
// into a new chapter through Load Text/Picture, written through its filter
// when the chapter is saved under a new name, and opened again with the
// chapter; a document the format cannot hold leaves the file it would have
// replaced as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <strings.h>

#include "lmwin_run.h"
#include "mmdoc.h"

namespace fs = std::filesystem;
using namespace mmdoc;

namespace {

Bytes B(const std::string &s) {
    return Bytes(s.begin(), s.end());
}

Bytes slurp(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void put(const std::string &path, const Bytes &b) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(b.data()), b.size());
}

// The file of the folder under its name in any case.
std::string any_case(const std::string &folder, const std::string &name) {
    for (const auto &e : fs::directory_iterator(folder))
        if (strcasecmp(e.path().filename().string().c_str(), name.c_str()) == 0)
            return e.path().string();
    return folder + "/" + name;
}

// Paragraphs as "tag|text" lines, the text stream's bytes as they are.
std::string paragraphs(const Bytes &file) {
    std::string all;
    for (const Para &p : read_doc(file)) {
        if (p.marker)
            continue;
        all += (p.tagged ? p.name : std::string("-")) + "|" + std::string(p.text.begin(), p.text.end()) + "\n";
    }
    return all;
}

// lmwin with only the MultiMate filter among its text formats, the sample
// style sheet and a folder for the documents.
class MultiMateFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(home.setup(), 0);
        fs::copy(std::string(MIRVO_DIST_DIR) + "/SAMPLE", home.prog("SAMPLE"), fs::copy_options::recursive);
        fs::copy_file(std::string(MIRVO_DIST_DIR) + "/MMFILTER.WLD", home.prog("MMFILTER.WLD"));
        fs::create_directories(home.prog("DOCS"));
    }
    // A new chapter on the sample style sheet, C:\DOCS\UNTITLED.DOC loaded
    // into its page, the chapter saved as C:\DOCS\BOOK.CHP.
    std::string new_chapter_script(const std::string &more_answers = "") const {
        return "window class=LMWinMain\n"
               "menu \"File\" \"New\"\nfile C:\\SAMPLE\\SAMPLE.STY\n"
               "menu \"File\" \"Load Text/Picture...\"\nkey T alt\nkey RETURN\nfile C:\\DOCS\\UNTITLED.DOC\n"
               "menu \"File\" \"Save As...\"\nfile C:\\DOCS\\BOOK.CHP\n" +
               more_answers + kExit;
    }
    LmwinHome home;
    static constexpr const char *kExit = "menu \"File\" \"Exit\"\nanswer 2\nanswer 2\n";
};

TEST_F(MultiMateFiles, ADocumentLoadsIsSavedAndOpensAgainWithTheSameText) {
    // Tag lines, bold, underline, typed codes and the letters above 127
    // over two pages.
    Bytes page1 = cat({B("@HEADLINE = The harbour"), {0x0D}, B("Plain words, "), {0xB2}, B("bold"), {0xB2},
                       B(" and "), {0xFF, 0x01}, B("under"), {0xFF, 0x03}, B("."), {0x0D}, B("Stra"), {0xE1},
                       B("e <225>, <BI>heavy and <$Fa note> here."), {0x0D}});
    Bytes page2 = cat({B("@BODY TEXT = Second page, "), {0x84}, B("cole."), {0x0D}, B("Last.")});
    put(home.prog("DOCS/UNTITLED.DOC"), make_doc({page1, page2}));
    std::string want = paragraphs(make_doc({page1, page2}));
    ASSERT_NE(want.find("HEADLINE|The harbour"), std::string::npos) << want;

    LmwinRun r = home.run({}, new_chapter_script());
    EXPECT_EQ(r.exit_code, 3) << r.log << r.errors;
    EXPECT_TRUE(r.logged("filter MMFILTER.WLD: kind 0 format 3, MultiMate *.DOC")) << r.log;
    EXPECT_TRUE(r.logged("title: C:\\DOCS\\BOOK.CHP  SAMPLE.STY")) << r.log << r.errors;
    // The text follows the chapter's name and is written as a MultiMate
    // document; the loaded one stays as it was.
    std::string book = any_case(home.prog("DOCS"), "BOOK.DOC");
    ASSERT_TRUE(fs::exists(book)) << r.log << r.errors;
    Bytes saved = slurp(book);
    ASSERT_GE(saved.size(), 3u * MM_BLOCK);
    EXPECT_EQ(saved[510], 1) << "the document's mark";
    EXPECT_EQ(paragraphs(saved), want);
    EXPECT_EQ(slurp(home.prog("DOCS/UNTITLED.DOC")), make_doc({page1, page2}));
    std::string chapter(reinterpret_cast<const char *>(slurp(home.prog("DOCS/BOOK.CHP")).data()),
                        fs::file_size(home.prog("DOCS/BOOK.CHP")));
    EXPECT_NE(chapter.find("c:\\docs\\book.doc"), std::string::npos) << chapter;

    // Opened again with its chapter, the text is read from the saved
    // document and written out unchanged under the next name.
    LmwinRun again = home.run({home.prog("DOCS/BOOK.CHP")},
                              "window class=LMWinMain\nmenu \"File\" \"Save As...\"\nfile C:\\DOCS\\NOVEL.CHP\n" +
                                  std::string(kExit));
    EXPECT_EQ(again.exit_code, 3) << again.log << again.errors;
    EXPECT_EQ(again.errors.find("not"), std::string::npos) << again.errors;
    std::string novel = any_case(home.prog("DOCS"), "NOVEL.DOC");
    ASSERT_TRUE(fs::exists(novel)) << again.log << again.errors;
    EXPECT_EQ(slurp(novel), saved);
}

TEST_F(MultiMateFiles, ADocumentTooLongForTheFormatKeepsTheOldFile) {
    // 251 blocks read; written with a format line every six blocks it
    // needs more than the 254 the format has.
    Bytes page;
    for (int i = 0; i < 64; i++) {
        for (int w = 0; w < 400; w++)
            page.insert(page.end(), {'w', 'o', 'r', 'd', ' '});
        page.push_back(0x0D);
    }
    put(home.prog("DOCS/UNTITLED.DOC"), make_doc({page}));
    ASSERT_EQ(read_doc(make_doc({page})).size(), 64u);
    Bytes old = make_doc({B("The old book.")});
    put(home.prog("DOCS/BOOK.DOC"), old);

    // The existing BOOK.DOC is to be replaced.
    LmwinRun r = home.run({}, new_chapter_script("answer 2\n"));
    EXPECT_EQ(slurp(any_case(home.prog("DOCS"), "BOOK.DOC")), old) << r.log << r.errors;
    EXPECT_NE(r.errors.find("BOOK.DOC"), std::string::npos) << r.log << r.errors;
    for (const auto &e : fs::directory_iterator(home.prog("DOCS")))
        EXPECT_EQ(e.path().filename().string().find('$'), std::string::npos) << e.path();
}

} // namespace
