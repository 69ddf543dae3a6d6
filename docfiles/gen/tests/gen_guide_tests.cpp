// The guide publication (three chapters) in lmwin itself, through
// Multi-Chapter Operations: the table of contents, the index and the
// renumbering, each generated file against a golden one and read back
// through the tagged-text reader.
#include <gtest/gtest.h>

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

const char *kOpen = "window class=LMWinMain\ncommand 36\nwindow \"Multi-Chapter Operations\"\n"
                    "file \"C:\\GUIDE\\GUIDE.PUB\"\nkey O alt\n";

TEST(LmwinGuide, MultiChapterOperationsGenerateThePublicationsFiles) {
    LmwinHome home;
    ASSERT_EQ(home.setup(), 0);
    fs::copy(std::string(MIRVO_DIST_DIR) + "/GUIDE", home.prog("GUIDE"), fs::copy_options::recursive);
    fs::copy_file(std::string(MIRVO_DIST_DIR) + "/TAGTEXT.WLD", home.prog("TAGTEXT.WLD"));
    const std::string chapter = home.prog("GUIDE/INTRO.CHP");
    std::string script = std::string(kOpen) + "key T alt\nkey RETURN\n" + kOpen + "key I alt\nkey RETURN\n" + kOpen +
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

} // namespace
