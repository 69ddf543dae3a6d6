/*
 * Brings up memory, the model and a font of fixed metrics before a composition test, and takes
 * them down after it. A test makes tags, turns strings into paragraph blocks, links them into a
 * flow and composes that flow into areas. The resulting lines stay in the global g_cp, where they
 * are counted per area, until the next composition or the teardown frees them.
 */
#include "cp_fixture.h"

#include <cstring>

#include "model/model.h"
#include "shell/lmmsg.h"
#include "shell/lmutil.h"

namespace {

// Indexed by character code minus 32, so the 192 entries cover codes 32 to 223.
uint16_t widths[192];

int select_font(void *, const TSFONTREQ *req, TSFONT *out) {
    out->widths = widths;
    out->kern = nullptr;
    out->kern_bytes = 0;
    out->ascent = 120;
    out->descent = 30;
    out->size = req->size;
    return 1;
}

} // namespace

void CpTest::SetUp() {
    // The fill comes first, since it would overwrite the space and hyphen widths.
    for (auto &w : widths)
        w = 100;
    widths[' ' - 32] = 50;
    widths['-' - 32] = 60;
    alert_rec_install(0);
    near_heap_init();
    mem_set_strict(1);
    ASSERT_EQ(mem_ems_init(-1, 0), 0);
    ASSERT_EQ(mem_pages_init(), 0);
    ASSERT_GE(mem_far_add_segments(2), 1);
    ASSERT_EQ(mru_init(), 1);
    model_init();
    ASSERT_EQ(ts_init(), 1);
    TSFONTHOST fh{nullptr, select_font};
    ts_set_font_host(&fh);
    ts_set_item_host(nullptr);
    g_ts = TSCOMP{};
    g_model = MODELSTATE{};
    chapter_flags = 0;
    tag_list = &tag_lists[TAGLIST_BODY];
    g_cp.chain_first = g_cp.chain_last = 0;
    g_cp.line_count = 0;
    g_hyph = HYPHSTATE{{5, 5}, {0, 0}, 0, 0, 0, 0xFFFF, 0};
    hyph_set_library(nullptr);
    hyph_lists_free();
    set = CPSETTINGS{};
    set.widow = 1;
    set.orphan = 1;
    set.right_page = 1;
    body = make_tag(base_tag());
}

void CpTest::TearDown() {
    // Lines and tags go while the model and memory are still up; memory goes after both.
    cp_free_lines();
    hyph_lists_free();
    hyph_set_library(nullptr);
    for (TAGLIST &l : tag_lists)
        ptag_free_list(&l);
    ts_set_font_host(nullptr);
    model_shutdown();
    mem_shutdown();
    mem_set_strict(0);
    alert_set_sink(nullptr);
}

TAGREC CpTest::base_tag() {
    TAGREC t{};
    t.font_slot = 1;
    t.point_size = 10;
    t.norm_space = 1000;
    t.d_norm_space = 50;
    t.d_min_space = 20;
    t.d_max_space = 100;
    t.line_spacing = 1200; // 150 units
    t.hyph_max_lines = 255;
    return t;
}

NEARPTR CpTest::make_tag(const TAGREC &t) {
    NEARPTR n = ptag_alloc();
    EXPECT_NE(n, 0);
    TAGREC c = t;
    ptag_store(n, &c);
    return n;
}

MEMHANDLE CpTest::para(const std::string &text, NEARPTR tag) {
    Bytes b(text.begin(), text.end());
    // The end byte counts in the block size: "abc" takes 4 bytes, an empty string 1.
    b.push_back(TXT_PARA_END);
    MEMHANDLE h = mem_h_alloc(tag, (uint32_t)b.size());
    EXPECT_NE(h, 0);
    uint8_t *p = mem_lock(h, 1);
    memcpy(p, b.data(), b.size());
    mem_lock(h, 0);
    mem_h_set_type(h, tag);
    mem_h_set_flags(h, TB_CHANGED);
    return h;
}

MEMHANDLE CpTest::flow(const std::vector<MEMHANDLE> &blocks) {
    for (size_t i = 1; i < blocks.size(); i++)
        mem_h_link_after(blocks[i - 1], blocks[i]);
    return blocks.empty() ? 0 : blocks[0];
}

MEMHANDLE CpTest::compose(const std::vector<CPAREA> &areas, MEMHANDLE first, uint16_t *pos) {
    cp_free_lines();
    // Copied on each call, so a test may change set between two compositions.
    g_cp.set = set;
    uint16_t p = 0, l = 0;
    MEMHANDLE r = ts_compose_column(areas.data(), (int)areas.size(), first, 0, 0, &p, &l);
    if (pos)
        *pos = p;
    return r;
}

std::vector<int> CpTest::lines_per_area(int areas) {
    std::vector<int> v((size_t)areas, 0);
    for (uint16_t i = 0; i < g_cp.line_count; i++)
        if (g_cp.lines[i].area < areas)
            v[g_cp.lines[i].area]++;
    return v;
}

// Repeatable for a given seed. The text is 5n - 1 characters long for n above 0: 3 words give 14.
std::string words(int n, int seed) {
    std::string s;
    uint32_t x = (uint32_t)seed * 2654435761u + 12345;
    for (int i = 0; i < n; i++) {
        if (i)
            s += ' ';
        for (int k = 0; k < 4; k++) {
            x = x * 1103515245u + 12345;
            // The low bits of this kind of generator repeat quickly, so the letter comes from bit
            // 16 up.
            s += (char)('a' + (x >> 16) % 26);
        }
    }
    return s;
}
