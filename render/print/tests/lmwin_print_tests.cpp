// lmwin prints the sample chapter through File Print to a PostScript file:
// Ghostscript renders every page without error, its 100-dpi raster of the
// first page matches the Normal view (12 page units a pixel) that the same
// run showed, and its text extraction puts the first character of every
// text call where the page drawing put it.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "dos/dos.h"
#include "pdf_json.h"
#include "pdf_marks.h"
#include "testenv/xshot.h"

namespace fs = std::filesystem;

namespace {

bool read_gs_ppm(const std::string &path, xshot::Image *img) {
    std::string d = xshot::slurp(path);
    if (d.compare(0, 3, "P6\n") != 0)
        return false;
    size_t at = 3;
    while (at < d.size() && d[at] == '#')
        at = d.find('\n', at) + 1;
    int w = 0, h = 0, maxval = 0, used = 0;
    if (std::sscanf(d.c_str() + at, "%d %d %d%n", &w, &h, &maxval, &used) != 3 || maxval != 255)
        return false;
    at += static_cast<size_t>(used) + 1;
    size_t n = static_cast<size_t>(w) * h * 3;
    if (d.size() < at + n)
        return false;
    img->w = w;
    img->h = h;
    img->rgb.assign(d.begin() + static_cast<long>(at), d.begin() + static_cast<long>(at + n));
    return true;
}

int grey(const xshot::Image &img, int x, int y) {
    const unsigned char *p = &img.rgb[(static_cast<size_t>(y) * img.w + x) * 3];
    return (p[0] + p[1] + p[2]) / 3;
}

bool white_block(const xshot::Image &img, int x, int y, int n) {
    if (x + n > img.w || y + n > img.h)
        return false;
    for (int j = 0; j < n; j++)
        for (int i = 0; i < n; i++)
            if (grey(img, x + i, y + j) < 250)
                return false;
    return true;
}

struct TextCall {
    int x, y, c;
};

struct Char {
    double x, y;
    int c;
};

class LmwinPrint : public ::testing::Test {
  protected:
    std::string dir;
    void SetUp() override {
        char t[] = "/tmp/lmwprtXXXXXX";
        ASSERT_NE(mkdtemp(t), nullptr);
        dir = t;
    }
    void TearDown() override {
        if (!getenv("MIRVO_KEEP_PRINT"))
            fs::remove_all(dir);
    }
    int run(const std::vector<std::string> &argv, const std::vector<std::string> &env,
            const std::string &out) {
        return xshot::run(argv, env, out);
    }
};

TEST_F(LmwinPrint, TheSampleChapterPrintsAsItIsShown) {
    const std::string dist = MIRVO_DIST_DIR;
    ASSERT_TRUE(fs::exists(dist + "/SAMPLE/SAMPLE.CHP"));
    fs::create_directories(dir + "/win");
    fs::copy(dist + "/SAMPLE", dir + "/SAMPLE", fs::copy_options::recursive);
    const std::string env_win = "MIRVO_WINDIR=" + dir + "/win";
    ASSERT_EQ(run({dist + "/lmwsetup"}, {env_win}, dir + "/setup.txt"), 0);
    // The print file's DOS name, as lmwin's DOS layer maps the same folders.
    setenv("MIRVO_WINDIR", (dir + "/win").c_str(), 1);
    char dos_dir[DOS_MAXPATH];
    ASSERT_EQ(dos_from_linux(dir.c_str(), dos_dir, sizeof dos_dir), 0);
    std::string script = dir + "/print.script", log = dir + "/run.log", shot = dir + "/normal.png";
    std::ofstream(script) << "window class=LMWinMain\ncommand 64\nshot \"" << shot
                          << "\"\ncommand 39\nkey A alt\nkey RETURN\nfile \"" << dos_dir
                          << "\\OUT.PS\"\nmenu \"File\" \"Exit\"\n";
    int rc = run({dist + "/lmwin", dir + "/SAMPLE/SAMPLE.CHP"},
                 {env_win, "MIRVO_WIN_SCRIPT=" + script, "MIRVO_LMWIN_LOG=" + log,
                  "LSAN_OPTIONS=suppressions=" MIRVO_SOURCE_DIR "/shell/app/tests/lmwin_leaks.supp"},
                 dir + "/lmwin.err");
    std::string run_log = xshot::slurp(log);
    ASSERT_EQ(rc, 3) << run_log << xshot::slurp(dir + "/lmwin.err");
    std::string ps = dir + "/OUT.PS";
    ASSERT_TRUE(fs::exists(ps)) << run_log;

    // Every page renders; as many pages as the chapter has.
    int pages = 0;
    size_t counted = run_log.find(" pages, composed");
    ASSERT_NE(counted, std::string::npos);
    std::sscanf(run_log.c_str() + run_log.rfind("chapter: ", counted), "chapter: %d pages", &pages);
    ASSERT_GT(pages, 0);
    ASSERT_EQ(
        run({"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=nullpage", ps}, {}, dir + "/gs.txt"), 0)
        << xshot::slurp(dir + "/gs.txt");
    EXPECT_EQ(xshot::slurp(dir + "/gs.txt").find("Error"), std::string::npos);
    EXPECT_NE(xshot::slurp(ps).find("%%Pages: " + std::to_string(pages)), std::string::npos) << pages;

    // The pages at 100 dpi beside the Normal view (the page it shows is
    // the one that agrees best).
    ASSERT_EQ(run({"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=ppmraw", "-r100",
                   "-sOutputFile=" + dir + "/page%d.ppm", ps},
                  {}, dir + "/gs.txt"),
              0);
    xshot::Image view;
    ASSERT_TRUE(xshot::read_png(shot, &view));
    // The page in the view: the first place from the top left where a
    // white block larger than the menu bar is high begins.
    int px = -1, py = -1;
    for (int y = 0; y < view.h && px < 0; y++)
        for (int x = 0; x < view.w; x++)
            if (white_block(view, x, y, 30)) {
                px = x;
                py = y;
                break;
            }
    ASSERT_GE(px, 0);
    // The two rasterisers draw the faces differently (the screen's faces
    // against the printer's outlines): what must agree is where there is
    // ink. Cells of 8 x 8 pixels with ink in one picture and none in the
    // other are counted, the best of small shifts.
    const int cell = 8;
    auto inked = [&](const xshot::Image &img, int x0, int y0) {
        int n = 0;
        for (int y = y0; y < y0 + cell; y++)
            for (int x = x0; x < x0 + cell; x++)
                if (x >= 0 && y >= 0 && x < img.w && y < img.h && grey(img, x, y) < 160)
                    n++;
        return n >= 2;
    };
    long best = -1, inked_cells = 0;
    for (int page = 1; page <= pages; page++) {
        xshot::Image paper;
        ASSERT_TRUE(read_gs_ppm(dir + "/page" + std::to_string(page) + ".ppm", &paper)) << page;
        const int w = std::min(view.w - px, paper.w) / cell - 1,
                  h = std::min(view.h - py, paper.h) / cell - 1;
        for (int dy = -3; dy <= 3; dy++)
            for (int dx = -3; dx <= 3; dx++) {
                long differ = 0, ink = 0;
                for (int j = 1; j < h; j++)
                    for (int i = 1; i < w; i++) {
                        bool a = inked(view, px + i * cell, py + j * cell),
                             b = inked(paper, i * cell + dx, j * cell + dy);
                        ink += a;
                        differ += a != b;
                    }
                if (best < 0 || differ < best) {
                    best = differ;
                    inked_cells = ink;
                }
            }
    }
    ASSERT_GT(inked_cells, 200) << "the view shows the page's text";
    // Word spaces and glyph ends fall in neighbouring cells now and then
    // (about one cell in seven): a fifth is the tolerance.
    EXPECT_LT(best, inked_cells / 5) << best << " of " << inked_cells << " cells differ";

    // Text positions: the first character of every text call (the text
    // extraction of Ghostscript 10 misplaces the later characters of an
    // xshow, so only the first is compared) within half a point.
    std::vector<TextCall> calls;
    std::istringstream in(run_log);
    for (std::string line; std::getline(in, line);) {
        TextCall t{};
        if (std::sscanf(line.c_str(), "print text %d %d %d", &t.x, &t.y, &t.c) == 3 && t.c > 32 && t.c < 127)
            calls.push_back(t);
    }
    ASSERT_FALSE(calls.empty()) << run_log;
    std::string text;
    ASSERT_EQ(run({"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=txtwrite", "-r720",
                   "-dTextFormat=0", "-sOutputFile=" + dir + "/text.xml", ps},
                  {}, dir + "/gs.txt"),
              0);
    text = xshot::slurp(dir + "/text.xml");
    std::vector<Char> chars;
    for (size_t at = text.find("<char bbox=\""); at != std::string::npos;
         at = text.find("<char bbox=\"", at + 1)) {
        Char ch{};
        double x1, y1;
        char c[16] = "";
        if (std::sscanf(text.c_str() + at, "<char bbox=\"%lf %lf %lf %lf\" c=\"%15[^\"]\"", &ch.x, &ch.y, &x1,
                        &y1, c) == 5 &&
            c[1] == 0) {
            ch.c = static_cast<unsigned char>(c[0]);
            chars.push_back(ch);
        }
    }
    // The printer draws at 600 dots an inch unless set otherwise; the open
    // answered its resolution in the log.
    double dpi = run_log.find("print dpi 300") != std::string::npos ? 300 : 600;
    size_t found = 0;
    std::string missing;
    for (const TextCall &t : calls) {
        double x = t.x * 72.0 / dpi, y = t.y * 72.0 / dpi;
        bool hit = false;
        for (const Char &ch : chars)
            if (ch.c == t.c && std::fabs(ch.x / 10 - x) <= 0.5 && std::fabs(ch.y / 10 - y) <= 0.5) {
                hit = true;
                break;
            }
        if (hit)
            found++;
        else if (missing.size() < 400)
            missing += std::string(1, static_cast<char>(t.c)) + "@" + std::to_string(x) + "," +
                       std::to_string(y) + " ";
    }
    EXPECT_EQ(found, calls.size()) << missing;
}

// A chapter of every pdfmark feature printed by lmwin with the Acrobat
// and Notes settings on: the outline of the title and level paragraphs
// (the tag names of the message file), a paragraph link and a cross
// reference, and a note holding ( ) and \, distilled and read back by qpdf
// and pdfinfo. The program runs from a folder of its own, so that its
// settings file is the test's.
TEST_F(LmwinPrint, AChapterOfBookmarksLinksAndNotesDistilsToThem) {
    const std::string dist = MIRVO_DIST_DIR;
    ASSERT_TRUE(fs::exists(dist + "/SAMPLE/SAMPLE.CHP"));
    const std::string prog = dir + "/prog";
    fs::create_directories(prog);
    fs::create_directories(dir + "/win");
    // The chapter names its files on the program's drive: it is printed
    // from the program folder's copy.
    // Other tests install into the program folder while this one copies it:
    // a settings file's temporary may be gone by the time it is copied.
    for (const auto &e : fs::directory_iterator(dist)) {
        std::error_code ec;
        fs::copy(e.path(), prog + "/" + e.path().filename().string(), fs::copy_options::recursive, ec);
        ASSERT_TRUE(!ec || !fs::exists(e.path())) << e.path() << ": " << ec.message();
    }
    std::string ini = xshot::slurp(prog + "/MIRVOLM.INI");
    size_t section = ini.find("[Adobe - Acrobat]");
    if (section != std::string::npos) {
        size_t end = ini.find("\n[", section + 1);
        ini.erase(section, end == std::string::npos ? std::string::npos : end + 1 - section);
    }
    ini += "\r\n[Adobe - Acrobat]\r\nAcrobat=1\r\nNotes=1\r\n";
    std::ofstream(prog + "/MIRVOLM.INI", std::ios::binary) << ini;

    // The chapter's story: a title entry over two level-1 entries, one
    // with a level-2 child; the second level-1 paragraph links to page 3
    // by its hidden "~2"; a cross reference to page 1; a note.
    std::ofstream(prog + "/SAMPLE/STORY.TXT", std::ios::binary)
        << "@Z_TITLE = The Guide\r\n\r\n"
           "@Z_LEVEL1 = First (part) one\r\n\r\n"
           "@Body Text = A paragraph with a note<$!note (a) b\\c> in it, and a reference<$Rpage ~1> "
           "to the next page.\r\n\r\n"
           "@Z_LEVEL2 = A detail\r\n\r\n"
           "@Z_LEVEL1 = Second part<$!~2>\r\n\r\n"
           "@Body Text = The end.\r\n\r\n";
    const std::string env_win = "MIRVO_WINDIR=" + dir + "/win";
    ASSERT_EQ(run({prog + "/lmwsetup"}, {env_win}, dir + "/setup.txt"), 0)
        << xshot::slurp(dir + "/setup.txt");
    setenv("MIRVO_WINDIR", (dir + "/win").c_str(), 1);
    char dos_dir[DOS_MAXPATH];
    ASSERT_EQ(dos_from_linux(dir.c_str(), dos_dir, sizeof dos_dir), 0);
    std::string script = dir + "/print.script", log = dir + "/run.log";
    std::ofstream(script) << "window class=LMWinMain\ncommand 39\nkey A alt\nkey RETURN\nfile \"" << dos_dir
                          << "\\MARKS.PS\"\nmenu \"File\" \"Exit\"\n";
    int rc = run({prog + "/lmwin", prog + "/SAMPLE/SAMPLE.CHP"},
                 {env_win, "MIRVO_WIN_SCRIPT=" + script, "MIRVO_LMWIN_LOG=" + log,
                  "LSAN_OPTIONS=suppressions=" MIRVO_SOURCE_DIR "/shell/app/tests/lmwin_leaks.supp"},
                 dir + "/lmwin.err");
    std::string run_log = xshot::slurp(log);
    ASSERT_EQ(rc, 3) << run_log << xshot::slurp(dir + "/lmwin.err");
    std::string ps = dir + "/MARKS.PS";
    ASSERT_TRUE(fs::exists(ps)) << run_log;
    std::string text = xshot::slurp(ps);
    EXPECT_NE(text.find("systemdict /pdfmark known not"), std::string::npos);
    EXPECT_NE(text.find("/Contents (note \\(a\\) b\\\\c) /ANN pdfmark"), std::string::npos);

    std::string pdf = dir + "/marks.pdf", json = dir + "/marks.json", info = dir + "/info.txt";
    ASSERT_EQ(run({"ps2pdf", "-dSAFER", ps, pdf}, {}, dir + "/ps2pdf.txt"), 0)
        << xshot::slurp(dir + "/ps2pdf.txt");
    ASSERT_EQ(run({"sh", "-c", "qpdf --json \"$0\" > \"$1\"", pdf, json}, {}, dir + "/qpdf.txt"), 0);
    ASSERT_EQ(run({"sh", "-c", "pdfinfo \"$0\" > \"$1\"", pdf, info}, {}, dir + "/pdfinfo.txt"), 0);
    pdfjson::Value v;
    ASSERT_TRUE(pdfjson::Reader(xshot::slurp(json)).read(&v));
    std::string pdfinfo = xshot::slurp(info);
    size_t pages_at = pdfinfo.find("Pages:");
    ASSERT_NE(pages_at, std::string::npos);
    int printed = 0;
    for (size_t at = run_log.find("printed page"); at != std::string::npos;
         at = run_log.find("printed page", at + 1))
        printed++;
    ASSERT_GE(printed, 2) << run_log;
    EXPECT_EQ(std::atoi(pdfinfo.c_str() + pages_at + 6), printed);

    // The outline: titles, pages and children (closed entries count
    // their children negatively).
    EXPECT_EQ(pdfmarks::outline_text(v["outlines"]),
              "The Guide@1[First (part) one@1[A detail@1] Second part@2]");
    for (const char *entry : {"-2 /Page 1 /View [/XYZ 0 5000 0 ] /Title (The Guide)",
                              "-1 /Page 1 /View [/XYZ 0 5000 0 ] /Title (First \\(part\\) one)"})
        EXPECT_NE(text.find(entry), std::string::npos) << entry;

    // The note, the cross reference and the paragraph link.
    std::vector<pdfmarks::Annot> an = pdfmarks::annotations(v);
    int notes = 0;
    std::vector<int> targets;
    for (const pdfmarks::Annot &a : an) {
        EXPECT_EQ(a.page, 1);
        if (a.subtype == "/Text") {
            notes++;
            EXPECT_EQ(a.contents, "note (a) b\\c");
        } else if (a.subtype == "/Link") {
            targets.push_back(a.target);
        }
    }
    EXPECT_EQ(notes, 1);
    std::sort(targets.begin(), targets.end());
    EXPECT_EQ(targets, (std::vector<int>{1, 2})) << "the cross reference to page 1, the link paragraph to 2";
}

// The display is closed while a job prints (hyphenation with it) and
// opened again after it: a chapter composed after the job (opened anew)
// breaks and hyphenates its lines as before. A chapter of long words
// printed, opened again and printed again gives the same text, line for
// line, hyphenated line ends included.
TEST_F(LmwinPrint, AChapterComposesAndHyphenatesTheSameAfterAPrintJob) {
    const std::string dist = MIRVO_DIST_DIR;
    const std::string prog = dir + "/prog";
    fs::create_directories(prog);
    fs::create_directories(dir + "/win");
    for (const auto &e : fs::directory_iterator(dist))
        fs::copy(e.path(), prog + "/" + e.path().filename().string(), fs::copy_options::recursive);
    // Long words in an order that repeats only after many lines.
    const char *words[] = {"characteristically",
                           "responsibilities",
                           "internationalization",
                           "incomprehensibility",
                           "extraordinarily",
                           "representational",
                           "photographically",
                           "administratively",
                           "telecommunications",
                           "the",
                           "of",
                           "overwhelmingly"};
    std::string story;
    for (int p = 0; p < 12; p++) {
        story += "@Body Text = ";
        for (int i = 0; i < 150; i++)
            story += std::string(words[(i * 7 + p * 5 + i / 11) % 12]) + " ";
        story += "\r\n\r\n";
    }
    std::ofstream(prog + "/SAMPLE/STORY.TXT", std::ios::binary) << story;
    // A user's exception dictionary with no words yet: start-up warns of it.
    std::ofstream(prog + "/HYPHUSER.DIC", std::ios::binary | std::ios::trunc);
    const std::string env_win = "MIRVO_WINDIR=" + dir + "/win";
    ASSERT_EQ(run({prog + "/lmwsetup"}, {env_win}, dir + "/setup.txt"), 0)
        << xshot::slurp(dir + "/setup.txt");
    setenv("MIRVO_WINDIR", (dir + "/win").c_str(), 1);
    char dos_dir[DOS_MAXPATH];
    ASSERT_EQ(dos_from_linux(dir.c_str(), dos_dir, sizeof dos_dir), 0);
    std::string script = dir + "/print.script", log = dir + "/run.log";
    // Start-up's warning is answered first.
    std::ofstream(script) << "answer 1\nwindow class=LMWinMain\n"
                          << "command 39\nkey A alt\nkey RETURN\nfile \"" << dos_dir << "\\FIRST.PS\"\n"
                          << "menu \"File\" \"Open Chapter...\"\nfile C:\\SAMPLE\\SAMPLE.CHP\n"
                          << "command 39\nkey A alt\nkey RETURN\nfile \"" << dos_dir << "\\SECOND.PS\"\n"
                          << "menu \"File\" \"Exit\"\n";
    int rc = run({prog + "/lmwin", prog + "/SAMPLE/SAMPLE.CHP"},
                 {env_win, "MIRVO_WIN_SCRIPT=" + script, "MIRVO_LMWIN_LOG=" + log,
                  "LSAN_OPTIONS=suppressions=" MIRVO_SOURCE_DIR "/shell/app/tests/lmwin_leaks.supp"},
                 dir + "/lmwin.err");
    std::string run_log = xshot::slurp(log);
    ASSERT_EQ(rc, 3) << run_log << xshot::slurp(dir + "/lmwin.err");
    // Both jobs closed the display and opened it again; nothing was lost.
    size_t closed = 0, reopened = 0;
    for (size_t at = run_log.find("display closed for printing"); at != std::string::npos;
         at = run_log.find("display closed for printing", at + 1))
        closed++;
    for (size_t at = run_log.find("display open again"); at != std::string::npos;
         at = run_log.find("display open again", at + 1))
        reopened++;
    EXPECT_EQ(closed, 2u) << run_log;
    EXPECT_EQ(reopened, 2u) << run_log;
    // The hyphenation warning of start-up is not repeated after each job.
    size_t warned = 0;
    for (size_t at = run_log.find("\nalert 14:"); at != std::string::npos;
         at = run_log.find("\nalert 14:", at + 1))
        warned++;
    EXPECT_EQ(warned, 1u) << run_log;

    // Each job's text, a file a page.
    auto pages_of = [&](const std::string &name) {
        std::vector<std::string> pages;
        const std::string ps = dir + "/" + name + ".PS";
        if (!fs::exists(ps))
            return pages;
        run({"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=txtwrite",
             "-sOutputFile=" + dir + "/" + name + "%d.txt", ps},
            {}, dir + "/gs.txt");
        for (int n = 1; fs::exists(dir + "/" + name + std::to_string(n) + ".txt"); n++)
            pages.push_back(xshot::slurp(dir + "/" + name + std::to_string(n) + ".txt"));
        return pages;
    };
    std::vector<std::string> first = pages_of("FIRST"), second = pages_of("SECOND");
    ASSERT_GE(first.size(), 3u) << run_log;
    ASSERT_EQ(first.size(), second.size());
    for (size_t i = 0; i < first.size(); i++)
        EXPECT_EQ(first[i], second[i]) << "page " << i + 1;
    // The lines compared include hyphenated ones, on every full page.
    auto hyphenated = [](const std::string &page) {
        int n = 0;
        std::istringstream in(page);
        for (std::string line; std::getline(in, line);) {
            while (!line.empty() && (line.back() == ' ' || line.back() == '\r'))
                line.pop_back();
            if (line.size() > 1 && line.back() == '-')
                n++;
        }
        return n;
    };
    EXPECT_GT(hyphenated(first.front()), 0) << first.front();
    EXPECT_GT(hyphenated(first[1]), 0) << first[1];
}

} // namespace
