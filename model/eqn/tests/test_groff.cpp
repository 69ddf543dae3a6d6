// A loose cross-check with groff's eqn: for sources both read alike, the
// equation's height-to-width ratio and the order of its parts (numerator
// over denominator, scripts raised or lowered, limits over and under the
// operator) agree with `groff -e -Tps` measured by Ghostscript.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "eqn_fixture.h"
#include "testenv/testkit.h"
#include "testenv/xshot.h"

namespace {

// Puts the same equations through the layout code under test and through groff with Ghostscript,
// and reduces each result to a size and a map from character to baseline. One side parses, lays
// out and emits a draw list, then walks its records. The other writes one troff file with a page
// for each equation and reads boxes and characters back from two Ghostscript runs. Results are
// paired by index, so pages must keep the order of the sources. The checks compare ratios and
// up/down order, so the two sides need not share a unit.
struct Shape {
    double width = 0, height = 0;
    std::map<char, double> baseline; // first occurrence of each character, downwards
};

// Low byte first: CE FF gives 0xFFCE, which a caller's cast to int16_t turns into -50.
uint16_t get16(const uint8_t *p) {
    return (uint16_t)(p[0] | p[1] << 8);
}

// Ours: the draw list walked as drawing walks it.
Shape ours(const std::string &src) {
    Shape s;
    EqnRun r(src);
    // A source that does not parse keeps width 0, which the test's ASSERT_GT on the width reports.
    if (!r.ok)
        return s;
    g_eqn.fonts = &eqt_fonts;
    g_eqn.sym_face = EQT_SYM;
    g_eqn.base_size = 10;
    g_eqn.sub_size = 7;
    g_eqn.sup_size = 7;
    // Baselines grow downwards, so a positive shift lowers the subscript and a negative one raises
    // the superscript.
    g_eqn.sub_shift = 30;
    g_eqn.sup_shift = -50;
    g_eqn.list_start = (uint16_t)src.size();
    EQNFONT f = eqt_font(10);
    eqn_layout(g_eqn.head, &f);
    std::vector<uint8_t> b(16000);
    int16_t w = 0, a = 0, d = 0;
    uint16_t n = eqn_emit(g_eqn.head, &f, &w, &a, &d, b.data(), (uint16_t)b.size());
    // Without this cut the walk below could run on into the unused tail of the buffer.
    b.resize(n);
    s.width = w;
    s.height = a + d;
    int32_t cy = 0;
    // Sees cy by reference, so a run gets the baseline of the last move before it, or 0 if there
    // was none.
    auto note = [&](const uint8_t *chars, int count) {
        for (int i = 0; i < count; i++)
            s.baseline.emplace((char)chars[i], (double)cy);
    };
    // A source run holds a distance back from the end of the source: for "abcd" it is 4, which
    // leads to the 'a'.
    const uint8_t *source_end = r.block.data() + src.size();
    for (size_t i = EQD_HEADER; i < b.size() && b[i] != EQD_END;) {
        uint8_t k = b[i];
        // The kind is itself the character count, behind 8 bytes of fields: "abc" has kind 3 and
        // takes 11 bytes.
        if (k >= 1 && k <= 0x7F) {
            note(&b[i + 8], k);
            i += 8 + k;
        } else if (k == EQD_SRC_RUN) {
            note(source_end - get16(&b[i + 9]), b[i + 1]);
            i += 11;
        } else if (k == EQD_MOVE) {
            cy = (int16_t)get16(&b[i + 3]);
            i += 5;
        } else {
            // Each step must be the record's full length, or the next pass would take payload
            // bytes for a kind.
            i += k == EQD_REPEAT ? 12 : k == EQD_DELIM ? 10 : k == EQD_RULE ? 8 : 1;
        }
    }
    return s;
}

// groff's: one page per source; Ghostscript's box of each page and the
// baselines of its characters.
std::vector<Shape> groffs(const std::vector<std::string> &sources, const std::string &dir) {
    std::string tr = dir + "/eqns.tr", ps = dir + "/eqns.ps", txt = dir + "/eqns.txt", box = dir + "/box.txt";
    {
        // The inner block closes the stream, so the text is on disk before groff opens it.
        std::ofstream out(tr);
        for (size_t i = 0; i < sources.size(); i++)
            out << (i ? ".bp\n" : "") << ".EQ\n" << sources[i] << "\n.EN\n";
    }
    std::vector<Shape> v;
    if (xshot::run({"groff", "-e", "-Tps", tr}, {}, ps) != 0)
        return v;
    // With TextFormat=0 txtwrite puts out markup with a box for each character, which the scan
    // further down reads.
    if (xshot::run({"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=txtwrite", "-dTextFormat=0",
                    "-sOutputFile=" + txt, ps},
                   {}) != 0)
        return v;
    // The bbox device reports on standard error, so that goes to its own file for this run. It is
    // put back before rc is looked at, so the early return leaves it restored too.
    std::string keep = xshot::err_file;
    xshot::err_file = box;
    int rc = xshot::run({"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=bbox", ps}, {});
    xshot::err_file = keep;
    if (rc != 0)
        return v;
    std::string boxes = xshot::slurp(box);
    for (size_t at = boxes.find("%%HiResBoundingBox:"); at != std::string::npos;
         at = boxes.find("%%HiResBoundingBox:", at + 1)) {
        double x0, y0, x1, y1;
        // In a scanf format %%%% stands for the two percent signs of the line.
        if (std::sscanf(boxes.c_str() + at, "%%%%HiResBoundingBox: %lf %lf %lf %lf", &x0, &y0, &x1, &y1) ==
            4) {
            Shape s;
            s.width = x1 - x0;
            s.height = y1 - y0;
            v.push_back(s);
        }
    }
    std::string text = xshot::slurp(txt);
    size_t page = 0;
    for (size_t at = text.find("<page>"); at != std::string::npos && page < v.size();
         at = text.find("<page>", at + 1), page++) {
        size_t end = text.find("</page>", at);
        // The bound at the page's end keeps characters of later pages out of this one.
        for (size_t c = text.find("<char bbox=\"", at); c != std::string::npos && c < end;
             c = text.find("<char bbox=\"", c + 1)) {
            double x0, y0, x1, y1;
            char ch = 0;
            if (std::sscanf(text.c_str() + c, "<char bbox=\"%lf %lf %lf %lf\" c=\"%c", &x0, &y0, &x1, &y1,
                            &ch) == 5)
                v[page].baseline.emplace(ch, y1);
        }
    }
    return v;
}

} // namespace

TEST(EqnGroff, ShapesAndTheOrderOfPartsAgreeWithGroffsEqn) {
    std::string missing = xshot::missing_tool({"groff", "gs"});
    if (!missing.empty())
        GTEST_SKIP() << missing << " is not installed";
    struct Case {
        const char *src;
        char upper, lower; // a part drawn above the other
    } cases[] = {
        {"x over y", 'x', 'y'},
        {"{a + b} over {c + d}", 'a', 'c'},
        {"a sup 2", '2', 'a'},
        {"a sub i", 'a', 'i'},
        {"x sup 2 over y sub 3", '2', '3'},
        {"sum from i=0 to n x sub i", 'n', 'i'},
        {"a sub i sup 2", '2', 'i'},
        {"sqrt {b sup 2 - c}", '2', 'c'},
    };
    std::vector<std::string> sources;
    for (const Case &c : cases)
        sources.push_back(c.src);
    std::string dir = testkit::unique_temp("eqngroff");
    std::filesystem::remove(dir);
    std::filesystem::create_directories(dir);
    std::vector<Shape> theirs = groffs(sources, dir);
    // Any failed tool run gives an empty vector; stopping here keeps theirs[i] in range.
    ASSERT_EQ(theirs.size(), sources.size());
    for (size_t i = 0; i < sources.size(); i++) {
        const Case &c = cases[i];
        SCOPED_TRACE(c.src);
        Shape mine = ours(c.src), g = theirs[i];
        ASSERT_GT(mine.width, 0);
        ASSERT_GT(g.width, 0);
        // For "x over y" ours is 336 high and 120 wide, 2.8, so groff's own ratio may lie between
        // 1.4 and 5.6.
        double ratio = (mine.height / mine.width) / (g.height / g.width);
        EXPECT_GT(ratio, 0.5) << mine.height << "/" << mine.width << " against " << g.height << "/"
                              << g.width;
        EXPECT_LT(ratio, 2.0) << mine.height << "/" << mine.width << " against " << g.height << "/"
                              << g.width;
        // Checked first because operator[] on a missing character would insert a baseline of 0 and
        // compare that.
        ASSERT_TRUE(mine.baseline.count(c.upper) && mine.baseline.count(c.lower));
        ASSERT_TRUE(g.baseline.count(c.upper) && g.baseline.count(c.lower));
        EXPECT_LT(mine.baseline[c.upper], mine.baseline[c.lower]) << "ours";
        EXPECT_LT(g.baseline[c.upper], g.baseline[c.lower]) << "groff's";
    }
    std::filesystem::remove_all(dir);
}
