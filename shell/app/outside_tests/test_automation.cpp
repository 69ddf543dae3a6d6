// lmbatch runs lmwin headless on automation scripts: the bundled script on
// the sample chapter, then scripts that look at what it left and at how
// failing lines end a run.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "lmwin_run.h"
#include "testenv/testkit.h"

extern char **environ;

namespace fs = std::filesystem;

namespace {

struct Batch {
    int exit_code = -1;
    std::string out, err;
};

class Automation : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(home_.setup(), 0);
        for (const char *f : {"lmbatch", "LMAPI.DLL", "TAGTEXT.WLD", "MIRVOPS.DRV"})
            fs::copy_file(std::string(MIRVO_DIST_DIR) + "/" + f, home_.prog(f));
        fs::copy(std::string(MIRVO_DIST_DIR) + "/LMAPI", home_.prog("LMAPI"), fs::copy_options::recursive);
        fs::copy(std::string(MIRVO_DIST_DIR) + "/SAMPLE", home_.prog("SAMPLE"), fs::copy_options::recursive);
        // A second chapter over the same texts.
        fs::create_directories(home_.prog("OTHER"));
        fs::copy_file(home_.prog("SAMPLE/SAMPLE.CHP"), home_.prog("OTHER/OTHER.CHP"));
    }

    // Runs lmbatch in the program directory on a script file.
    Batch batch(const std::string &script_path) {
        std::string out = home_.dir() + "/out.txt", err = home_.dir() + "/err.txt";
        std::vector<std::string> env = {
            "MIRVO_WINDIR=" + home_.dir() + "/win", "MIRVO_LMWIN_LOG=" + home_.dir() + "/run.log",
            "LSAN_OPTIONS=suppressions=" MIRVO_TEST_SOURCE_DIR "/lmwin_leaks.supp"};
        for (char **p = environ; *p; p++) {
            std::string v = *p;
            if (v.rfind("MIRVO_", 0) != 0 && v.rfind("DISPLAY=", 0) != 0 && v.rfind("LSAN_OPTIONS=", 0) != 0)
                env.push_back(v);
        }
        std::vector<char *> e, a;
        for (auto &s : env)
            e.push_back(s.data());
        e.push_back(nullptr);
        std::string program = home_.prog("lmbatch");
        a = {program.data(), const_cast<char *>(script_path.c_str()), nullptr};
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addchdir_np(&fa, home_.prog("").c_str());
        pid_t pid = -1;
        Batch b;
        if (posix_spawn(&pid, program.c_str(), &fa, nullptr, a.data(), e.data()) == 0) {
            int status = 0;
            waitpid(pid, &status, 0);
            b.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        posix_spawn_file_actions_destroy(&fa);
        b.out = testkit::read_text(out);
        b.err = testkit::read_text(err);
        return b;
    }

    Batch script(const std::string &text) {
        std::string path = home_.dir() + "/script.txt";
        std::ofstream(path) << text;
        return batch(path);
    }

    // The bundled script, run once on the sample.
    void run_bundled() {
        Batch b = batch(home_.prog("LMAPI/SAMPLE.LMS"));
        ASSERT_EQ(b.exit_code, 0) << b.out << b.err << testkit::read_text(home_.dir() + "/run.log");
        ASSERT_EQ(b.out, "LOADCHAPT 1\nGETCHPNAM 1\nSETPRINTF 1\nPRINTCHAP 1\nTOCPUBLIC 1\nCREATEFRA 1\n"
                         "GETLASTPA 1\nSAVECHAPT 1\nLOADCHAPT 1\nSETFIRSTP 1\nSAVECHAPT 1\n")
            << b.err;
    }

    std::vector<int> words(const std::string &path) {
        std::string b = testkit::read_text(path);
        std::vector<int> w;
        for (size_t i = 0; i + 1 < b.size(); i += 2)
            w.push_back((int16_t)((uint8_t)b[i] | (uint8_t)b[i + 1] << 8));
        return w;
    }

    LmwinHome home_;
};

TEST_F(Automation, TheBundledScriptPrintsGeneratesMakesAFrameAndCarriesNumberingOn) {
    run_bundled();
    EXPECT_EQ(testkit::read_text(home_.prog("SAMPLE/NAME.TXT")), "C:\\SAMPLE\\SAMPLE.CHP");
    EXPECT_TRUE(fs::exists(home_.prog("SAMPLE/SAMPLTOC.GEN")));
    // The print file is PostScript that Ghostscript renders, a page a page.
    std::string ps = home_.prog("SAMPLE/SAMPLE.PS");
    ASSERT_TRUE(fs::exists(ps));
    std::string pages = home_.dir() + "/page";
    std::string cmd = "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pgmraw -r20 -sOutputFile=" + pages +
                      "%d.pgm " + ps + " >/dev/null 2>&1";
    ASSERT_EQ(system(cmd.c_str()), 0);
    EXPECT_TRUE(fs::exists(pages + "4.pgm"));
    EXPECT_FALSE(fs::exists(pages + "5.pgm"));
    // Page numbering, figures, tables and the side, in that order.
    EXPECT_EQ(words(home_.prog("SAMPLE/LAST.BIN")), (std::vector<int>{4, 0, 0, 0}));

    // The reopened chapter holds the frame: its anchor name is taken, and
    // a name of 17 characters is cut to the 16 that the field keeps.
    Batch again = script("LOADCHAPT C:\\SAMPLE\\SAMPLE.CHP\n"
                         "-CREATEFRA \"Logo\" \"\" 1000 1000\n"
                         "CREATEFRA \"ABCDEFGHIJKLMNOPQ\" \"\" 1000 1000\n"
                         "-CREATEFRA \"ABCDEFGHIJKLMNOPZ\" \"\" 1000 1000\n"
                         "SETHEADER 1 2\nMODIFYFRA \"Logo\" 5 5\n");
    EXPECT_EQ(again.out, "LOADCHAPT 1\nCREATEFRA 0\nCREATEFRA 1\nCREATEFRA 0\nSETHEADER 1\nMODIFYFRA 1\n")
        << again.err;
    EXPECT_EQ(again.exit_code, 1) << "a line answered 0";

    // An empty text removes every frame of every page: the name is free
    // again (the chapter is not saved).
    Batch cleared = script("LOADCHAPT C:\\SAMPLE\\SAMPLE.CHP\nDELETEALL \"\"\n"
                           "CREATEFRA \"Logo\" \"\" 1000 1000\n");
    EXPECT_EQ(cleared.out, "LOADCHAPT 1\nDELETEALL 1\nCREATEFRA 1\n") << cleared.err;

    // The other chapter starts where the sample ended: its page base is 4.
    Batch other = script("LOADCHAPT C:\\OTHER\\OTHER.CHP\nGETLASTPA C:\\OTHER\\LAST.BIN\n");
    EXPECT_EQ(other.exit_code, 0) << other.out << other.err;
    EXPECT_EQ(words(home_.prog("OTHER/LAST.BIN")), (std::vector<int>{8, 0, 0, 0}));
}

TEST_F(Automation, AFailingLineEndsTheRunUnlessItMayFail) {
    Batch stop = script("LOADCHAPT C:\\NONE\\NONE.CHP\nGETCHPNAM C:\\NAME.TXT\n");
    EXPECT_EQ(stop.exit_code, 1);
    EXPECT_EQ(stop.out, "LOADCHAPT 0\n");
    EXPECT_FALSE(home_.exists("NAME.TXT")) << "nothing after the failing line runs";

    Batch goes_on = script("-LOADCHAPT C:\\NONE\\NONE.CHP\nGETCHPNAM " + home_.prog("NAME.TXT") + "\n");
    EXPECT_EQ(goes_on.exit_code, 1) << "not every line answered non-zero";
    EXPECT_EQ(goes_on.out, "LOADCHAPT 0\nGETCHPNAM 1\n");
    EXPECT_EQ(testkit::read_text(home_.prog("NAME.TXT")), " ") << "an unnamed chapter's name is a blank";

    // A script with a bad line runs nothing and says where.
    Batch bad = script("GETCHPNAM C:\\X.TXT\nGETLASTCO many\nFROBNICATE 1\n");
    EXPECT_EQ(bad.exit_code, 1);
    EXPECT_EQ(bad.out, "");
    EXPECT_NE(bad.err.find("line 2"), std::string::npos) << bad.err;
    EXPECT_NE(bad.err.find("line 3"), std::string::npos) << bad.err;
    EXPECT_FALSE(home_.exists("X.TXT"));

    Batch missing = batch(home_.dir() + "/no-such-script");
    EXPECT_EQ(missing.exit_code, 1);
    EXPECT_NE(missing.err.find("no-such-script"), std::string::npos);
}

TEST_F(Automation, AShortCountersFileChangesNothingAndAlertsGoIntoTheReport) {
    std::ofstream(home_.prog("SHORT.BIN")) << std::string("\x09\x00\x01\x00\x02", 5);
    Batch b = script("LOADCHAPT C:\\SAMPLE\\SAMPLE.CHP\n-SETFIRSTP C:\\SHORT.BIN\n"
                     "GETLASTPA C:\\LAST.BIN\nTOCPUBLIC\nTOCPUBLIC\n");
    EXPECT_EQ(words(home_.prog("LAST.BIN")), (std::vector<int>{4, 0, 0, 0})) << b.out << b.err;
    std::istringstream lines(b.out);
    std::vector<std::string> l;
    for (std::string s; std::getline(lines, s);)
        l.push_back(s);
    ASSERT_GE(l.size(), 6u) << b.out;
    EXPECT_EQ(l[1], "SETFIRSTP 0");
    // The second table of contents asks whether to replace the first: the
    // question answers at once and the report shows it.
    EXPECT_EQ(l[3], "TOCPUBLIC 1");
    EXPECT_EQ(l[4].rfind("ALERT ", 0), 0u) << b.out;
    EXPECT_NE(l[4].find("exists already"), std::string::npos) << b.out;
    EXPECT_EQ(l.back(), "TOCPUBLIC 1");
}

} // namespace

namespace {

// Re-Anchor Frames asks which pages: the question answers its first button
// at once and goes into the report. A text file of the chapter is read
// again (a missing one answers 0), and the pages stay as they were.
TEST_F(Automation, ReAnchorAnswersAtOnceAndATextFileIsReadAgain) {
    Batch b = script("LOADCHAPT C:\\SAMPLE\\SAMPLE.CHP\nREANCHOR\n-REFLOWTEX C:\\SAMPLE\\NONE.TXT 0\n"
                     "REFLOWTEX C:\\SAMPLE\\STORY.TXT 0\nGETLASTPA C:\\SAMPLE\\LAST.BIN\n");
    EXPECT_EQ(b.exit_code, 1) << b.out << b.err;
    EXPECT_EQ(b.out, "LOADCHAPT 1\nALERT 124 \"[2][Re-anchor the frames on this page|or on all pages?]"
                     "[This Page|All Pages|Cancel]\"\nREANCHOR 1\n"
                     "REFLOWTEX 0\nREFLOWTEX 1\nGETLASTPA 1\n")
        << b.err;
    EXPECT_EQ(words(home_.prog("SAMPLE/LAST.BIN")), (std::vector<int>{4, 0, 0, 0}));
}

} // namespace

namespace {

// The index markers of every chapter of a publication, one a line: the
// kind's letter, the four parts, the chapter's number and the page's.
TEST_F(Automation, CollectIndexWritesTheMarkersOfEveryChapter) {
    std::ofstream(home_.prog("SAMPLE/STORY.TXT"), std::ios::app)
        << "@Body Text = Fruit<$IApple;Red> and pears<$SPears[pear]> and plums<$APlums[plum];Blue[b]>\r\n";
    std::ofstream(home_.prog("BOOK.PUB"), std::ios::binary)
        << "#T \r\n#C C:\\SAMPLE\\SAMPLE.CHP\r\n#C C:\\OTHER\\OTHER.CHP\r\n\x1a";
    Batch b = script("-COLLECTIN C:\\MARKERS.TXT\nLOADPUBLI C:\\BOOK.PUB\nCOLLECTIN C:\\MARKERS.TXT\n");
    EXPECT_EQ(b.exit_code, 1) << b.out << b.err;
    EXPECT_EQ(b.out, "COLLECTIN 0\nLOADPUBLI 1\nCOLLECTIN 1\n") << b.err;
    std::string got = testkit::read_text(home_.prog("MARKERS.TXT"));
    std::string page = "|4\r\n";
    EXPECT_EQ(got, "I|Apple||Red||1" + page + "S|Pears|pear|||1" + page + "A|Plums|plum|Blue|b|1" + page +
                       "I|Apple||Red||2" + page + "S|Pears|pear|||2" + page + "A|Plums|plum|Blue|b|2" + page);
}

} // namespace

namespace {

// A story of paragraphs of numbered words (w0001 w0002 ...), each in bold.
std::string numbered_story(int paragraphs, int words) {
    std::string s;
    int n = 1;
    for (int p = 0; p < paragraphs; p++) {
        s += "@Body Text = <B>";
        for (int i = 0; i < words; i++, n++) {
            char w[16];
            snprintf(w, sizeof w, "w%04d ", n);
            s += w;
        }
        s += "\r\n\r\n";
    }
    return s;
}

// The numbers of the words of a text, in order.
std::vector<int> word_numbers(const std::string &text) {
    std::vector<int> n;
    for (size_t i = text.find('w'); i != std::string::npos; i = text.find('w', i + 1))
        if (i + 4 < text.size() && isdigit((unsigned char)text[i + 1]) && isdigit((unsigned char)text[i + 4]))
            n.push_back(std::stoi(text.substr(i + 1, 4)));
    return n;
}

// The last page's text goes out to a file and the chapter, a page shorter,
// is saved: the chapter's text file and the exported file together hold
// every word once, in order; the paragraph cut in two keeps its bold on
// both sides. Refused calls change nothing.
TEST_F(Automation, TheLastPagesTextMovesOutToAFileAndTheChapterIsSavedAPageShorter) {
    const int paragraphs = 13, per_para = 100;
    std::ofstream(home_.prog("SAMPLE/STORY.TXT"), std::ios::binary) << numbered_story(paragraphs, per_para);
    Batch b = script("LOADCHAPT C:\\SAMPLE\\SAMPLE.CHP\nGETLASTPA C:\\SAMPLE\\BEFORE.BIN\n"
                     "-GETCHAPTE C:\\SAMPLE\\OUT.TXT 101 0\n-GETCHAPTE C:\\NOFOLDER\\OUT.TXT 0 0\n"
                     "GETCHAPTE C:\\SAMPLE\\LAST.TXT 0 0\nGETLASTPA C:\\SAMPLE\\AFTER.BIN\n"
                     "GETCHAPTE C:\\SAMPLE\\SECOND.TXT 100 0\n-GETCHAPTE C:\\SAMPLE\\THIRD.TXT 0 0\n");
    EXPECT_EQ(b.out, "LOADCHAPT 1\nGETLASTPA 1\nGETCHAPTE 0\n"
                     "ALERT 17 \"The file C:\\NOFOLDER\\OUT.TXT could not be saved.\n"
                     "The previous version has been restored.\"\nGETCHAPTE 0\n"
                     "GETCHAPTE 1\nGETLASTPA 1\nGETCHAPTE 1\nGETCHAPTE 0\n")
        << b.err << testkit::read_text(home_.dir() + "/run.log");
    ASSERT_EQ(words(home_.prog("SAMPLE/BEFORE.BIN")).at(0), 3) << "three pages to begin with";
    EXPECT_EQ(words(home_.prog("SAMPLE/AFTER.BIN")).at(0), 2);
    EXPECT_FALSE(fs::exists(home_.prog("SAMPLE/OUT.TXT")));
    EXPECT_FALSE(fs::exists(home_.prog("SAMPLE/THIRD.TXT"))) << "a chapter of one page is not cut";

    std::string story = testkit::read_text(home_.prog("SAMPLE/STORY.TXT"));
    std::string last = testkit::read_text(home_.prog("SAMPLE/LAST.TXT"));
    std::string second = testkit::read_text(home_.prog("SAMPLE/SECOND.TXT"));
    std::vector<int> all = word_numbers(story), got = word_numbers(last), more = word_numbers(second);
    ASSERT_FALSE(got.empty()) << last;
    ASSERT_FALSE(more.empty()) << second;
    all.insert(all.end(), more.begin(), more.end());
    all.insert(all.end(), got.begin(), got.end());
    std::vector<int> expected;
    for (int i = 1; i <= paragraphs * per_para; i++)
        expected.push_back(i);
    EXPECT_EQ(all, expected) << "story:\n" << story << "\nsecond:\n" << second << "\nlast:\n" << last;
    // The third page began inside a paragraph: its rest opens the file,
    // still bold, and the part before the cut ends the chapter's text.
    EXPECT_NE((got.front() - 1) % per_para, 0) << "the cut lies inside a paragraph";
    EXPECT_EQ(last.rfind("<B>w", 0), 0u) << last;
}

} // namespace
