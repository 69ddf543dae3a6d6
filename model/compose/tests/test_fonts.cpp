// Composition over the renderer's fonts: the widths the line filler and the
// tag metrics measure with are those of the built ENVIRON.WID.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>

#include "../../../docfiles/tests/dosfix.h"
#include "compose/fonts.h"
#include "cp_fixture.h"
#include "docfiles/dfhost.h"
#include "docfiles/widtable.h"
#include "render/fonts.h"

namespace {

// Advance widths of the font's metrics file, in its 1000-unit em.
std::map<int, int> afm_widths(const char *name) {
    std::map<int, int> m;
    std::ifstream f(std::string("/usr/share/fonts/type1/urw-base35/") + name + ".afm");
    std::string line;
    while (std::getline(f, line)) {
        int code = -1, wx = 0;
        if (sscanf(line.c_str(), "C %d ; WX %d", &code, &wx) == 2 && code >= 32 && code < 127)
            m[code] = wx;
    }
    return m;
}

std::vector<uint8_t> read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

} // namespace

class FontTest : public CpTest {
  protected:
    void SetUp() override {
        CpTest::SetUp();
        std::vector<uint8_t> wid = read_file(MIRVO_DIST_DIR "/ENVIRON.WID");
        ASSERT_GT(wid.size(), 64u) << "the build's width table";
        dir.put("ENVIRON.WID", wid);
        df_host_defaults();
        memset(rnd_font_table, 0, sizeof rnd_font_table);
        rnd_font_reset();
        strcpy(wid_path, "D:\\ENVIRON.WID");
        ASSERT_NE(wid_load(), 0u);
        cp_use_render_fonts();
    }
    void TearDown() override {
        mdl_set_host(nullptr);
        wid_free(0);
        rnd_font_reset();
        CpTest::TearDown();
    }
    DosFolder dir;
};

// Face 14 is the roman face; at s points a width of w em units is
// w x 2s / 120 in 1/1200 inch.
TEST_F(FontTest, TheFillerMeasuresWithTheWidthTablesWidthsAtEachSize) {
    std::map<int, int> afm = afm_widths("NimbusRoman-Regular");
    ASSERT_FALSE(afm.empty());
    const char chars[] = {'A', 'a', 'W', 'i', '1', ' '};
    for (uint8_t size : {10, 24}) {
        SCOPED_TRACE(size);
        TSFONTREQ req{14, size, 1, 1, 0, 0};
        TSFONT f{};
        ASSERT_EQ(cp_font_select(nullptr, &req, &f), 1);
        EXPECT_EQ(f.size, size);
        for (char c : chars)
            EXPECT_EQ((int)f.widths[c - 32], afm[c] * 2 * size / 120) << c;
        EXPECT_GT(f.ascent, 0);
        EXPECT_NE(f.kern, nullptr) << "the roman face has kerning pairs";
    }
    // A paragraph of the tag's font takes the same widths.
    TAGREC t = base_tag();
    t.font_slot = 14;
    t.point_size = 24;
    t.style = 1;
    MEMHANDLE b = para("WAi1", make_tag(t));
    compose({{0, 0, 5000, 5000, 0}}, b);
    ASSERT_EQ(g_cp.line_count, 1);
    LINEHDR *h = ts_line_hdr(g_cp.lines[0].node);
    RUNNODE *run = ts_run_node(h->first_run);
    ASSERT_NE(run, nullptr);
    int sum = 0;
    for (char c : {'W', 'A', 'i', '1'})
        sum += afm[c] * 48 / 120;
    EXPECT_EQ((int)run->r.width, sum);
    EXPECT_EQ(run->r.count, 4);
    EXPECT_EQ((int)h->ascent, (int)rnd_cur.metrics[0]);
}

TEST_F(FontTest, TagMetricsTakeTheirWordSpacesFromTheWidthTable) {
    std::map<int, int> afm = afm_widths("NimbusSans-Regular");
    ASSERT_FALSE(afm.empty());
    TAGREC t{};
    t.font_id = 2; // the sans face
    t.point_size = 12;
    t.style = 1;
    t.norm_space = 1000;
    t.min_space = 500;
    t.max_space = 2000;
    ptag_metrics(&t);
    EXPECT_EQ(t.font_slot, 2);
    int space = afm[' '] * 24 / 120;
    EXPECT_EQ(t.d_norm_space, space);
    EXPECT_EQ(t.d_min_space, (space + 1) / 2);
    EXPECT_EQ(t.d_max_space, space * 2);
    EXPECT_NE(t.fsel_c, 0) << "the style entry selected";
    // Without a width table nothing is selected and the filler keeps its font.
    wid_free(0);
    TSFONTREQ req{14, 10, 1, 1, 0, 0};
    TSFONT f{};
    EXPECT_EQ(cp_font_select(nullptr, &req, &f), 0);
    EXPECT_EQ(cp_font_width_word(nullptr, 400), 0) << "past the widths";
}
