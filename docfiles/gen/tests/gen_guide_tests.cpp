// The guide publication (three chapters) in lmwin itself, through
// Multi-Chapter Operations: the table of contents, the index and the
// renumbering, each generated file against a golden one and read back
// through the tagged-text reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "gen_fixture.h"
#include "lmwin_run.h"

namespace fs = std::filesystem;

namespace {

std::string read(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// The last line of text Ghostscript reads in a printed file, trimmed.
std::string last_printed_line(const std::string &path) {
    const std::string command =
        "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=txtwrite -sOutputFile=- '" + path + "' 2>&1";
    std::string text;
    if (FILE *p = popen(command.c_str(), "r")) {
        char buffer[4096];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;)
            text.append(buffer, n);
        EXPECT_EQ(pclose(p), 0) << text;
    }
    std::istringstream lines(text);
    std::string last;
    for (std::string line; std::getline(lines, line);)
        if (line.find_first_not_of(" \r") != std::string::npos)
            last = line.substr(line.find_first_not_of(' '),
                               line.find_last_not_of(" \r") + 1 - line.find_first_not_of(' '));
    return last;
}

const char *kOpen = "window class=LMWinMain\ncommand 36\nwindow \"Multi-Chapter Operations\"\n"
                    "file \"C:\\GUIDE\\GUIDE.PUB\"\nkey O alt\n";

TEST(LmwinGuide, MultiChapterOperationsGenerateThePublicationsFiles) {
    LmwinHome home;
    ASSERT_EQ(home.setup(), 0);
    fs::copy(std::string(MIRVO_DIST_DIR) + "/GUIDE", home.prog("GUIDE"), fs::copy_options::recursive);
    fs::copy_file(std::string(MIRVO_DIST_DIR) + "/TAGTEXT.WLD", home.prog("TAGTEXT.WLD"));
    const std::string chapter = home.prog("GUIDE/INTRO.CHP");
    std::string script = std::string(kOpen) + "key T alt\nkey RETURN\n" + kOpen + "key I alt\nkey RETURN\n" +
                         kOpen +
                         "key U alt\nanswer 1\nanswer 1\nwindow \"Multi-Chapter Operations\"\nkey ESCAPE\n"
                         "window class=LMWinMain\ncommand 130\nwindow \"Update Tag List\"\ncommand 262\n"
                         "file C:\\GUIDE\\GUIDESTY.GEN\nwindow \"Update Tag List\"\nkey RETURN\n"
                         "window class=LMWinMain\nmenu \"File\" \"Exit\"\nanswer 1\nanswer 1\n";
    LmwinRun r = home.run({chapter}, script);
    ASSERT_EQ(r.exit_code, 3) << r.log << r.errors;
    struct {
        const char *file, *golden;
    } outputs[] = {{"GUIDE/GUIDETOC.GEN", "guide_toc.gen"},
                   {"GUIDE/GUIDEIDX.GEN", "guide_idx.gen"},
                   {"GUIDE/GUIDEERR.GEN", "guide_err.gen"},
                   {"GUIDE/GUIDESTY.GEN", "guide_sty.gen"}};
    for (const auto &o : outputs) {
        const std::string text = read(home.prog(o.file));
        EXPECT_FALSE(text.empty()) << o.file << r.log;
        EXPECT_EQ(text, gen_golden(o.golden, text)) << o.file;
        EXPECT_FALSE(gen_read_back(text).empty()) << o.file;
    }
    // The references to later chapters' targets resolved in the texts, which
    // renumbering saved; the missing one is left as it was.
    // The page runs on from the first chapter's page: the second chapter's
    // first page is page 2, as the contents and the index give it.
    const std::string intro = read(home.prog("GUIDE/INTRO.TXT"));
    EXPECT_NE(intro.find("<$R[P#,install,~2]2>"), std::string::npos) << intro << r.log;
    const std::string tasks = read(home.prog("GUIDE/TASKS.TXT"));
    // The guide's chapters keep their own fixed numbers (1) through
    // renumbering; a reference gives the target's chapter by its place in
    // the publication, as the contents number the chapters.
    EXPECT_NE(tasks.find("<$R[C#,options,~3]3>"), std::string::npos) << tasks;
    const std::string refer = read(home.prog("GUIDE/REFER.TXT"));
    EXPECT_NE(refer.find("<$R[P#,nowhere]>"), std::string::npos) << refer;
}

// Printed from Multi-Chapter Operations, each chapter's foot shows its page
// number running on through the publication: 1, 2, 3; the chapter opened
// alone afterwards numbers its page from its own start again.
TEST(LmwinGuide, PrintedPagesNumberOnThroughThePublication) {
    LmwinHome home;
    ASSERT_EQ(home.setup(), 0);
    fs::copy(std::string(MIRVO_DIST_DIR) + "/GUIDE", home.prog("GUIDE"), fs::copy_options::recursive);
    fs::copy_file(std::string(MIRVO_DIST_DIR) + "/TAGTEXT.WLD", home.prog("TAGTEXT.WLD"));
    const std::string script = std::string(kOpen) +
                               // Each chapter is a job of its own, printed to a file of its own.
                               "key P alt\nkey A alt\nkey RETURN\nfile \"C:\\GUIDE\\INTRO.PS\"\n"
                               "file \"C:\\GUIDE\\TASKS.PS\"\nfile \"C:\\GUIDE\\REFER.PS\"\n"
                               "window \"Multi-Chapter Operations\"\nkey ESCAPE\n"
                               "window class=LMWinMain\ncommand 39\nkey A alt\nkey RETURN\n"
                               "file \"C:\\GUIDE\\ALONE.PS\"\n"
                               "window class=LMWinMain\nmenu \"File\" \"Exit\"\nanswer 2\nanswer 2\n";
    LmwinRun r = home.run({home.prog("GUIDE/INTRO.CHP")}, script);
    ASSERT_EQ(r.exit_code, 3) << r.log << r.errors;
    // The page numbers are the texts printed lowest on the pages, at the
    // foot, one a page.
    std::vector<std::pair<int, char>> texts;
    std::istringstream in(r.log);
    for (std::string line; std::getline(in, line);) {
        int x = 0, y = 0, c = 0;
        if (std::sscanf(line.c_str(), "print text %d %d %d", &x, &y, &c) == 3)
            texts.emplace_back(y, static_cast<char>(c));
    }
    ASSERT_FALSE(texts.empty()) << r.log;
    int foot = 0;
    for (const auto &t : texts)
        foot = std::max(foot, t.first);
    std::string numbers;
    for (const auto &t : texts)
        if (t.first == foot)
            numbers += t.second;
    EXPECT_EQ(numbers, "1231") << "the publication's pages 1 to 3, then the first chapter alone" << r.log;
    // Ghostscript reads the same numbers at the foot of the printed files.
    struct {
        const char *file, *number;
    } files[] = {{"INTRO.PS", "1"}, {"TASKS.PS", "2"}, {"REFER.PS", "3"}, {"ALONE.PS", "1"}};
    for (const auto &f : files)
        EXPECT_EQ(last_printed_line(home.prog(std::string("GUIDE/") + f.file)), f.number) << f.file;
}

// Renumbering saves the running start with each chapter it numbers on: the
// third chapter, opened alone afterwards, still begins on page 3, and keeps
// it through Save and reopening.
TEST(LmwinGuide, ARenumberedChapterKeepsItsRunningStartWhenOpenedAlone) {
    LmwinHome home;
    ASSERT_EQ(home.setup(), 0);
    fs::copy(std::string(MIRVO_DIST_DIR) + "/GUIDE", home.prog("GUIDE"), fs::copy_options::recursive);
    fs::copy_file(std::string(MIRVO_DIST_DIR) + "/TAGTEXT.WLD", home.prog("TAGTEXT.WLD"));
    LmwinRun r =
        home.run({home.prog("GUIDE/INTRO.CHP")},
                 std::string(kOpen) +
                     "key U alt\nanswer 1\nanswer 1\nwindow \"Multi-Chapter Operations\"\nkey ESCAPE\n"
                     "window class=LMWinMain\nmenu \"File\" \"Exit\"\nanswer 2\nanswer 2\n");
    ASSERT_EQ(r.exit_code, 3) << r.log << r.errors;
    auto print = [](const std::string &file) {
        return "window class=LMWinMain\ncommand 39\nkey A alt\nkey RETURN\nfile \"C:\\GUIDE\\" + file +
               "\"\n";
    };
    // Alone: printed and saved; then opened again and printed.
    r = home.run({home.prog("GUIDE/REFER.CHP")},
                 print("ALONE.PS") + "window class=LMWinMain\nmenu \"File\" \"Save\"\n" +
                     "window class=LMWinMain\nmenu \"File\" \"Exit\"\nanswer 2\nanswer 2\n");
    ASSERT_EQ(r.exit_code, 3) << r.log << r.errors;
    EXPECT_EQ(last_printed_line(home.prog("GUIDE/ALONE.PS")), "3") << r.log;
    r = home.run({home.prog("GUIDE/REFER.CHP")},
                 print("AGAIN.PS") + "window class=LMWinMain\nmenu \"File\" \"Exit\"\nanswer 2\nanswer 2\n");
    ASSERT_EQ(r.exit_code, 3) << r.log << r.errors;
    EXPECT_EQ(last_printed_line(home.prog("GUIDE/AGAIN.PS")), "3") << r.log;
}

} // namespace
