// The filter registry: the libraries of a temporary program directory are
// asked once and registered by type name; nothing outside the program
// directory is loaded; foreign answers, unknown kinds, full kinds and
// broken files are left out; format 33 gets its default extension.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "docfiles/fltreg.h"
#include "dos/dos.h"

namespace {

namespace fs = std::filesystem;

// Fixture with a fresh directory tree per test: prog is drive C: and the program directory, work
// is drive D:. Tests copy small filter libraries in under names of their choice, scan, and then
// compare registered(), the registry in its own order, with loads(), the log of libraries that
// were really loaded. The registry is reset before and after, so no entry passes from one test to
// the next.
class FilterRegistry : public ::testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/fltreg_XXXXXX";
        dir_ = mkdtemp(tmpl);
        fs::create_directories(dir_ + "/win");
        fs::create_directories(dir_ + "/prog/SUB");
        fs::create_directories(dir_ + "/work");
        setenv("MIRVO_WINDIR", (dir_ + "/win").c_str(), 1);
        // loads() reads this file. The variable must be set before a scan loads a test library.
        setenv("TESTFLT_LOG", (dir_ + "/loads.txt").c_str(), 1);
        dos_reset();
        dos_init();
        dos_map_drive(2, (dir_ + "/prog").c_str());
        dos_map_drive(3, (dir_ + "/work").c_str());
        flt_reset();
    }
    void TearDown() override {
        flt_reset();
        unsetenv("TESTFLT_LOG");
        dos_reset();
        fs::remove_all(dir_);
    }
    // The same library can be copied under many names, which lets a test choose its extension and
    // its place in the directory.
    void put(const char *library, const std::string &where) {
        fs::copy_file(std::string(TESTFLT_DIR) + "/" + library + ".so", dir_ + "/" + where);
    }
    // The libraries loaded so far, by their Linux path.
    std::vector<std::string> loads() const {
        // If no library was loaded there is no log file, and the list is simply empty.
        std::vector<std::string> out;
        std::ifstream in(dir_ + "/loads.txt");
        for (std::string l; std::getline(in, l);)
            out.push_back(fs::path(l).filename().string());
        return out;
    }
    // Walks the links from the first record on, so the result also shows the sort order.
    std::vector<std::string> registered() const {
        std::vector<std::string> out;
        for (const FLTREC *r = flt_first(); r; r = flt_next(r))
            out.push_back(std::string(r->type_name) + "/" + r->library);
        return out;
    }
    std::string dir_;
};

TEST_F(FilterRegistry, OneFilterOfTheProgramDirectoryAndNoneFromElsewhere) {
    put("testflt_text", "prog/WORDS.WLD");
    // The same library in the current directory, in a folder below the
    // program directory and under another extension is not the program's.
    put("testflt_art", "work/OUTSIDE.WLD");
    put("testflt_art", "prog/SUB/BELOW.WLD");
    put("testflt_art", "prog/OTHER.DLL");
    // D: becomes the current drive, so a search that fell back to the current directory would find
    // OUTSIDE.WLD and show up in the log.
    ASSERT_EQ(dos_set_drive(3), 0);
    ASSERT_EQ(dos_chdir("D:\\"), 0);
    EXPECT_EQ(flt_scan("C:\\", FLT_MAKER_TEXT), 1);
    EXPECT_EQ(registered(), std::vector<std::string>{"Plain Words/WORDS.WLD"});
    EXPECT_EQ(loads(), std::vector<std::string>{"WORDS.WLD"}) << "asked once, nothing else loaded";
    const FLTREC *r = flt_find(FLT_KIND_TEXT, 5);
    ASSERT_NE(r, nullptr);
    EXPECT_STREQ(r->pattern, "*.TXW");
    // An answer with no flags and no default extension must leave both empty, unlike format 33 in
    // a later test.
    EXPECT_EQ(r->flags, 0);
    EXPECT_STREQ(r->default_ext, "");
    char path[DOS_MAXPATH];
    ASSERT_EQ(flt_library_path(r, "C:\\", path, sizeof path), 1);
    EXPECT_STREQ(path, "C:\\WORDS.WLD");
    EXPECT_EQ(flt_find(FLT_KIND_TEXT, 6), nullptr);
    // This record is found although the scan counted one filter and registered() does not list it.
    const FLTREC *builtin = flt_find(FLT_KIND_LINEART, 0);
    ASSERT_NE(builtin, nullptr) << "the built-in line-art format";
    EXPECT_EQ(builtin->kind, FLT_KIND_LINEART);
    EXPECT_EQ(builtin->flags, 0);
}

TEST_F(FilterRegistry, WithNoFiltersNothingIsRegistered) {
    EXPECT_EQ(flt_scan("C:\\", FLT_MAKER_TEXT), 0);
    EXPECT_EQ(flt_first(), nullptr);
    EXPECT_EQ(flt_count(), 0);
}

TEST_F(FilterRegistry, SortedByTypeNameWithTheChecksOfTheAnswer) {
    put("testflt_text", "prog/WORDS.WLD");
    put("testflt_art", "prog/SKETCH.WLD");
    put("testflt_table", "prog/TABLES.WLD");
    put("testflt_foreign", "prog/FOREIGN.WLD");
    put("testflt_oddkind", "prog/ODDKIND.WLD");
    // A file that is no library: passed over, the others are still asked.
    std::ofstream(dir_ + "/prog/AAAA.WLD") << "not a library";
    // Five real libraries are present, but the foreign one and the one of unknown kind do not
    // pass, which leaves three.
    EXPECT_EQ(flt_scan("C:\\", FLT_MAKER_TEXT), 3);
    EXPECT_EQ(registered(), (std::vector<std::string>{"Comma Tables/TABLES.WLD", "Line Sketch/SKETCH.WLD",
                                                      "Plain Words/WORDS.WLD"}));
    const FLTREC *table = flt_find(FLT_KIND_TEXT, 33);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->flags & FLTQ_DEFAULT_EXT, FLTQ_DEFAULT_EXT);
    EXPECT_STREQ(table->default_ext, ".TBL") << "format 33 without an extension of its own";
    const FLTREC *art = flt_find(FLT_KIND_LINEART, 3);
    ASSERT_NE(art, nullptr);
    EXPECT_STREQ(art->default_ext, ".TXW") << "the answer's own extension";
    // The links run both ways.
    const FLTREC *first = flt_first();
    const FLTREC *second = flt_next(first);
    // (The packed fields are read into words of their own first.)
    uint16_t before_first = first->previous, before_second = second->previous;
    // Zero marks a record with nothing before it, so the first has 0 and the second must not.
    EXPECT_EQ(before_first, 0);
    EXPECT_NE(before_second, 0);
    // The same files are asked again for another maker's text, and now none of them passes.
    EXPECT_EQ(flt_scan("C:\\", "Mirvo Graphics Ltd"), 0) << "answers without the maker's text";
}

TEST_F(FilterRegistry, TheTwentyFifthTextFilterIsLeftOutEqualNamesKeepTheirOrder) {
    for (int i = 1; i <= 25; i++) {
        char name[32];
        snprintf(name, sizeof name, "prog/T%02d.WLD", i);
        put("testflt_text", name);
    }
    put("testflt_art", "prog/ZSKETCH.WLD");
    // The line-art library comes last by name and still gets in, so the limit of 24 applies to
    // each kind and not to the whole registry.
    EXPECT_EQ(flt_scan("C:\\", FLT_MAKER_TEXT), 25) << "24 text filters and a line-art one";
    // The text filters in the order of the directory search.
    std::vector<std::string> found;
    // A directory search need not return names in alphabetical order, so the expected order is
    // taken from the same kind of search.
    DOSFIND find;
    for (int r = dos_find_first("C:\\T*.WLD", 0, &find); r == 0; r = dos_find_next(&find))
        found.push_back(std::string("Plain Words/") + find.name);
    ASSERT_EQ(found.size(), 25u);
    // The 25th file found is the one left out. "Line Sketch" sorts before "Plain Words", so it
    // goes to the front.
    found.pop_back();
    found.insert(found.begin(), "Line Sketch/ZSKETCH.WLD");
    EXPECT_EQ(registered(), found);
}

TEST_F(FilterRegistry, TheProgramsOwnFiltersAndTheAnswersMarks) {
    fs::copy_file(std::string(MIRVO_DIST_DIR) + "/TAGTEXT.WLD", dir_ + "/prog/TAGTEXT.WLD");
    fs::copy_file(std::string(MIRVO_DIST_DIR) + "/EPSMETA.WLD", dir_ + "/prog/EPSMETA.WLD");
    put("testflt_oldmark", "prog/OLDMARK.WLD");
    put("testflt_short", "prog/SHORT.WLD");
    // Four libraries are present and OLDMARK.WLD is the one that does not count.
    EXPECT_EQ(flt_scan("C:\\", FLT_MAKER_TEXT), 3);
    EXPECT_EQ(registered(), (std::vector<std::string>{"PostScript/EPSMETA.WLD", "Short Answer/SHORT.WLD",
                                                      "Tagged Text/TAGTEXT.WLD"}))
        << "a short text answer needs no maker's text; the old protocol mark is refused";
    const FLTREC *eps = flt_find(FLT_KIND_LINEART, 7);
    ASSERT_NE(eps, nullptr);
    EXPECT_STREQ(eps->pattern, "*.EPS");
    EXPECT_STREQ(eps->default_ext, "") << "five zero bytes of extension";
    const FLTREC *text = flt_find(FLT_KIND_TEXT, 0);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text->pattern, "*.TXT");
    // The answers as the libraries give them.
    uint8_t answer[FLT_ANSWER_BYTES];
    ASSERT_EQ(flt_query("C:\\TAGTEXT.WLD", answer), 1);
    EXPECT_EQ(memcmp(answer, "41", 2), 0);
    // The buffer was not initialised here, so this zero has to come from the query itself.
    EXPECT_EQ(answer[27], 0) << "nothing after the 27 bytes";
    ASSERT_EQ(flt_query("C:\\EPSMETA.WLD", answer), 1);
    // In a long answer the maker's text starts at offset 27, right where the short answer ends.
    EXPECT_STREQ(reinterpret_cast<const char *>(answer + 27), FLT_MAKER_TEXT);
}

TEST_F(FilterRegistry, QueryNeedsALoadableLibrary) {
    uint8_t answer[FLT_ANSWER_BYTES];
    EXPECT_EQ(flt_query("C:\\NOSUCH.WLD", answer), 0);
    put("testflt_art", "prog/SKETCH.WLD");
    ASSERT_EQ(flt_query("C:\\SKETCH.WLD", answer), 1);
    // The kind is at offset 2, the format number at 3 and the type name at 10.
    EXPECT_EQ(answer[2], FLT_KIND_LINEART) << "the bytes after the length word";
    EXPECT_EQ(answer[3], 3);
    EXPECT_STREQ(reinterpret_cast<const char *>(answer + 10), "Line Sketch");
}

} // namespace
