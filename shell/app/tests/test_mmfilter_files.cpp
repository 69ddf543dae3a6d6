// MultiMate documents in lmwin: a chapter whose texts are documents made
// by the generator takes one more through Load Text/Picture, is saved
// under a new name (its first text written through the filter) and opened
// again with the same text; a text the format cannot hold fails its save,
// is reported and leaves no file behind, or the older file as it was; a
// file the filter refuses is reported.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <strings.h>
#include <utility>

#include "lmwin_run.h"
#include "mmdoc.h"

namespace fs = std::filesystem;
using namespace mmdoc;

namespace {

Bytes B(const std::string &s) {
    return Bytes(s.begin(), s.end());
}

std::string S(const Bytes &b) {
    return std::string(b.begin(), b.end());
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

// Paragraphs as "tag|text" lines, the text stream's bytes as they are
// (body text is written without its tag line).
std::string paragraphs(const Bytes &file) {
    std::string all;
    for (const Para &p : read_doc(file)) {
        if (p.marker)
            continue;
        all += (p.tagged && p.name != "BODY TEXT" ? p.name : std::string("-")) + "|" +
               std::string(p.text.begin(), p.text.end()) + "\n";
    }
    return all;
}

// lmwin with only the MultiMate filter among its text formats, and the
// sample chapter as BOOK.CHP with MultiMate documents for its texts:
// BOOK.DOC on its first page, SIDE.DOC beside it.
class MultiMateFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(home.setup(), 0);
        fs::copy(std::string(MIRVO_DIST_DIR) + "/SAMPLE", home.prog("SAMPLE"), fs::copy_options::recursive);
        fs::copy_file(std::string(MIRVO_DIST_DIR) + "/MMFILTER.WLD", home.prog("MMFILTER.WLD"));
        std::string chapter = S(slurp(home.prog("SAMPLE/SAMPLE.CHP")));
        for (auto [from, to] : {std::pair<std::string, std::string>{"#T 00 c:\\sample\\story.txt",
                                                                    "#T 03 c:\\sample\\book.doc"},
                                {"#T 00 c:\\sample\\side.txt", "#T 03 c:\\sample\\side.doc"}}) {
            size_t at = chapter.find(from);
            ASSERT_NE(at, std::string::npos) << chapter;
            chapter.replace(at, from.size(), to);
        }
        fs::remove(home.prog("SAMPLE/SAMPLE.CHP"));
        put(home.prog("SAMPLE/BOOK.CHP"), B(chapter));
        put(home.prog("SAMPLE/SIDE.DOC"), make_doc({B("@BODY TEXT = Beside the story.")}));
        put(home.prog("SAMPLE/NEWS.DOC"), make_doc({B("@HEAD = News"), {0x0D}, B("Loaded later.")}));
    }
    // The chapter opened, NEWS.DOC loaded into its list through Load
    // Text/Picture, the chapter saved under the new name: its first text,
    // named after the chapter, follows it through its filter.
    // `answers` follow the new name (message 64 when its text exists).
    LmwinRun save_as(const std::string &from, const std::string &to, const std::string &answers = "") const {
        return home.run({home.prog("SAMPLE/" + from + ".CHP")},
                        std::string(kStart) +
                            "menu \"File\" \"Load Text/Picture...\"\nkey T alt\nkey S alt\nkey RETURN\n"
                            "file C:\\SAMPLE\\NEWS.DOC\nfile cancel\n"
                            "menu \"File\" \"Save As...\"\nfile C:\\SAMPLE\\" +
                            to + ".CHP\n" + answers + kExit);
    }
    std::string doc(const std::string &name) const { return any_case(home.prog("SAMPLE"), name + ".DOC"); }
    LmwinHome home;
    static constexpr const char *kStart = "window class=LMWinMain\n";
    static constexpr const char *kExit = "menu \"File\" \"Exit\"\nanswer 2\nanswer 2\n";
};

TEST_F(MultiMateFiles, ADocumentLoadsIsSavedAndOpensAgainWithTheSameText) {
    // Tag lines, bold, underline, typed codes and the letters above 127
    // over two pages.
    Bytes page1 = cat({B("@HEADLINE = The harbour"),
                       {0x0D},
                       B("Plain words, "),
                       {0xB2},
                       B("bold"),
                       {0xB2},
                       B(" and "),
                       {0xFF, 0x01},
                       B("under"),
                       {0xFF, 0x03},
                       B("."),
                       {0x0D},
                       B("Stra"),
                       {0xE1},
                       B("e <225>, <$Fa note> and <BI>heavy."),
                       {0x0D}});
    Bytes page2 = cat({B("@BODY TEXT = Second page, "), {0x84}, B("cole."), {0x0D}, B("Last.")});
    Bytes original = make_doc({page1, page2});
    put(home.prog("SAMPLE/BOOK.DOC"), original);
    std::string want = paragraphs(original);
    ASSERT_NE(want.find("HEADLINE|The harbour"), std::string::npos) << want;

    LmwinRun r = save_as("BOOK", "NOVEL");
    EXPECT_EQ(r.exit_code, 3) << r.log << r.errors;
    EXPECT_TRUE(r.logged("filter MMFILTER.WLD: kind 0 format 3, MultiMate *.DOC")) << r.log;
    EXPECT_TRUE(r.logged("title: C:\\SAMPLE\\NOVEL.CHP  SAMPLE.STY")) << r.log << r.errors;
    EXPECT_EQ(r.log.find("alert"), std::string::npos) << r.log << r.errors;
    std::string chapter = S(slurp(home.prog("SAMPLE/NOVEL.CHP")));
    for (const char *f :
         {"#T 03 c:\\sample\\novel.doc", "#T 03 c:\\sample\\side.doc", "#T 03 c:\\sample\\news.doc"})
        EXPECT_NE(chapter.find(f), std::string::npos) << f << "\n" << chapter;
    // The text is written as a MultiMate document that reads as the loaded
    // one; the loaded one stays as it was.
    ASSERT_TRUE(fs::exists(doc("NOVEL"))) << r.log << r.errors;
    Bytes saved = slurp(doc("NOVEL"));
    ASSERT_GE(saved.size(), 3u * MM_BLOCK);
    EXPECT_EQ(saved[510], 1) << "the document's mark";
    EXPECT_EQ(paragraphs(saved), want);
    EXPECT_EQ(slurp(doc("BOOK")), original);

    // Opened again with its chapter, the saved document is read and
    // written once more byte for byte.
    LmwinRun again = save_as("NOVEL", "THIRD");
    EXPECT_EQ(again.exit_code, 3) << again.log << again.errors;
    EXPECT_EQ(again.log.find("alert"), std::string::npos) << again.log << again.errors;
    EXPECT_EQ(slurp(doc("THIRD")), saved) << again.log << again.errors;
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
    put(home.prog("SAMPLE/BOOK.DOC"), make_doc({page}));
    ASSERT_EQ(read_doc(make_doc({page})).size(), 64u);
    Bytes before = slurp(doc("BOOK"));
    LmwinRun failed = save_as("BOOK", "NOVEL");
    EXPECT_NE(failed.errors.find("novel.doc"), std::string::npos) << failed.log << failed.errors;
    EXPECT_FALSE(fs::exists(doc("NOVEL")) && !slurp(doc("NOVEL")).empty()) << "no part of the text is kept";
    EXPECT_EQ(slurp(doc("BOOK")), before);
    for (const auto &e : fs::directory_iterator(home.prog("SAMPLE")))
        EXPECT_EQ(e.path().filename().string().find('$'), std::string::npos) << e.path();

    // Over a document already there (written over when asked) the failed
    // save keeps that document as it was.
    Bytes older = make_doc({B("@HEAD = Older"), {0x0D}, B("Kept.")});
    put(home.prog("SAMPLE/NOVEL.DOC"), older);
    LmwinRun over = save_as("BOOK", "NOVEL", "answer 2\n");
    EXPECT_NE(over.errors.find("novel.doc"), std::string::npos) << over.log << over.errors;
    EXPECT_EQ(slurp(doc("NOVEL")), older) << over.log << over.errors;
    EXPECT_EQ(slurp(doc("BOOK")), before);
    for (const auto &e : fs::directory_iterator(home.prog("SAMPLE")))
        EXPECT_EQ(e.path().filename().string().find('$'), std::string::npos) << e.path();
}

TEST_F(MultiMateFiles, AFileTheFilterRefusesIsReported) {
    put(home.prog("SAMPLE/BOOK.DOC"), make_doc({B("Story.")}));
    LmwinRun r = home.run({home.prog("SAMPLE/BOOK.CHP")},
                          std::string(kStart) +
                              "menu \"File\" \"Load Text/Picture...\"\nkey T alt\nkey S alt\nkey RETURN\n"
                              "file C:\\SAMPLE\\SAMPLE.STY\nfile cancel\n"
                              "menu \"File\" \"Save\"\n" +
                              kExit);
    EXPECT_EQ(r.exit_code, 3) << r.log << r.errors;
    EXPECT_NE(r.errors.find("could not be read by its filter"), std::string::npos) << r.log << r.errors;
    EXPECT_EQ(r.errors.find("runtime error"), std::string::npos) << r.errors;
}

} // namespace
