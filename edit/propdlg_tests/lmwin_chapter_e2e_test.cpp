// One user's session in lmwin on the sample chapter: chapter typography,
// a header with the page-number code, vertical rules between the
// side frame's columns and a table of 3 rows and 2 columns before the
// title. After Save the reopened chapter keeps them all and its first page
// looks as the reviewed picture shows.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "lmwin_run.h"
#include "png_near.h"

namespace fs = std::filesystem;

namespace {

std::string slurp(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A picture against a golden of this folder (updated on request), or
// against another's given by its path from the source tree.
long against_golden(const std::string &shot, const std::string &name, bool own = true) {
    std::string golden = own ? std::string(MIRVO_TEST_SOURCE_DIR) + "/golden/" + name
                             : std::string(MIRVO_TEST_SOURCE_DIR) + "/../" + name;
    if (const char *u = getenv("MIRVO_UPDATE_GOLDEN"); u && *u && own)
        fs::copy_file(shot, golden, fs::copy_options::overwrite_existing);
    std::string why;
    long n = png_near::differing(shot, golden, &why);
    EXPECT_GE(n, 0) << why;
    return n;
}

TEST(LmwinChapterSession, TypographyHeaderRulesAndTableAreSavedAndShown) {
    LmwinHome home;
    ASSERT_EQ(home.setup(), 0);
    fs::copy(std::string(MIRVO_DIST_DIR) + "/SAMPLE", home.prog("SAMPLE"), fs::copy_options::recursive);
    fs::copy_file(std::string(MIRVO_DIST_DIR) + "/TAGTEXT.WLD", home.prog("TAGTEXT.WLD"));
    const std::string chapter = home.prog("SAMPLE/SAMPLE.CHP");
    const std::string main = "window class=LMWinMain\n";
    // Widows and orphans at five lines.
    const std::string typography = main + "command 82\nwindow \"Chapter Typography Settings\"\n"
                                          "key W alt\nkey END\nkey O alt\nkey END\nkey RETURN\n";
    // The header of the first (a right) page on, "Page " and the
    // page-number code on its left.
    const std::string header = main + "command 84\nwindow \"Headers and Footers\"\nkey N alt\n"
                                      "key L alt\nchar \"Page \"\nkey P alt\nkey RETURN\n";
    // The side frame's rules between columns, free rule 1 at 1.25 inches.
    const std::string rules = main + "command 64\nkey F6\nclock 200\nclick 650 330\nclock 200\n"
                                     "command 101\nwindow class=#32770\nkey N alt\nwindow class=#32770\n"
                                     "key P alt\nkey END\nkey BACK\nkey BACK\nkey BACK\nkey BACK\nkey BACK\n"
                                     "key BACK\nchar \"1.25\"\nkey I alt\nkey END\nkey BACK\nkey BACK\nkey BACK\n"
                                     "key BACK\nchar \"0.01\"\nkey RETURN\n";
    // The text cursor at the start of the title; Insert Table, 3 x 2.
    const std::string table = main + "command 64\nkey F8\nclock 200\nclick 140 268\nclock 200\n"
                                     "key UP\nkey UP\nkey UP\nkey UP\nkey UP\nkey HOME\nclock 200\n"
                                     "command 358\nwindow class=#32770\nkey R alt\nkey END\nkey BACK\nkey BACK\n"
                                     "char \"3\"\nkey C alt\nkey END\nkey BACK\nkey BACK\nchar \"2\"\n"
                                     "key RETURN\n";
    LmwinRun r = home.run({chapter}, typography + header + rules + table + main + "clock 200\n" +
                                         "menu \"File\" \"Save\"\nmenu \"File\" \"Exit\"\nanswer 1\n");
    ASSERT_EQ(r.exit_code, 3) << r.log << r.errors;
    // The only question: the typography changed the style sheet, which
    // Exit saves (answer 1).
    std::string alerts = r.errors;
    const std::string asked = "Alert: The style sheet has been changed. Save it before leaving?";
    if (size_t at = alerts.find(asked); at != std::string::npos)
        alerts.erase(at, asked.size());
    EXPECT_EQ(alerts.find("Alert:"), std::string::npos) << r.errors;
    for (const char *command : {"82", "84", "101", "358"})
        EXPECT_FALSE(r.logged(std::string("command ") + command + " not built")) << r.log;
    EXPECT_NE(slurp(chapter).find("Page [P#]"), std::string::npos) << "the header's text is in the chapter";

    // Reopened: the forms show what was set, and the first page its golden.
    const std::string dir = home.dir();
    r = home.run({chapter}, main + "command 64\nclock 200\nshot " + dir + "/page.png\n" + main +
                                "command 82\nwindow \"Chapter Typography Settings\"\nshot " + dir +
                                "/typography.png\nkey ESCAPE\n" + main +
                                "command 84\nwindow \"Headers and Footers\"\nshot " + dir +
                                "/header.png\nkey ESCAPE\n" + main +
                                "command 64\nkey F6\nclock 200\nclick 650 330\nclock 200\ncommand 101\n"
                                "window class=#32770\nshot " +
                                dir + "/rules.png\nkey ESCAPE\n" + main + "menu \"File\" \"Exit\"\n");
    ASSERT_EQ(r.exit_code, 3) << r.log << r.errors;
    EXPECT_LE(against_golden(dir + "/typography.png", "tests/golden/lmwin_typography.png", false), 400)
        << "the same settings as the typography run's golden";
    EXPECT_LE(against_golden(dir + "/header.png", "lmwin_session_header.png"), 40);
    EXPECT_LE(against_golden(dir + "/rules.png", "rules_tests/golden/lmwin_rules.png", false), 40)
        << "the rules as the Vertical Rules run's golden shows them";
    EXPECT_LE(against_golden(dir + "/page.png", "lmwin_session_page.png"), 40);
}

} // namespace
