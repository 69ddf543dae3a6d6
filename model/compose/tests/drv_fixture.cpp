/*
 * Puts page formatting on top of the composition fixture: chapters, pages and frames are built
 * directly in the model, and a driver hook copies the lines of a composed frame into the composed
 * record. A test makes blocks and passes the first to chapter; once the driver has run, the record
 * is read by frame, or by page and frame. The page and file lists are global, so starting another
 * chapter in the same test means resetting them and the driver together.
 */
#include "drv_fixture.h"

#include <random>

#include "shell/lmmsg.h"

namespace {

// Lines are copied by value, so a record does not depend on what g_cp holds later.
void record(void *ctx, NEARPTR page, NEARPTR frame) {
    DrvComposition c{page, frame, {}};
    for (uint16_t i = 0; i < g_cp.line_count; i++)
        if (!g_cp.lines[i].marker) // rules above and below hold no text
            c.lines.push_back({g_cp.lines[i].block, g_cp.lines[i].start, g_cp.lines[i].end, g_cp.lines[i].depth});
    static_cast<std::vector<DrvComposition> *>(ctx)->push_back(c);
}

} // namespace

void DrvTest::SetUp() {
    CpTest::SetUp();
    MDLHOST h{};
    h.free_lines = [](void *, FARPTR first) { ts_free_lines(first); };
    h.drop_boxtext = [](void *, NEARPTR frame) { boxtext_drop_all(frame); };
    mdl_set_host(&h);
    ts_driver_hooks = TSDRIVERHOOKS{};
    ts_driver_hooks.ctx = &composed;
    ts_driver_hooks.frame_composed = record;
    for (NEARPTR &slot : page_repeat_table)
        slot = 0;
    ts_chapter = TSCHAPTER{0, 1, 1, 0, 0, 0, 0, -1, 0, 0};
    chapter_set.counters[CHP_COUNTER_PAGE] = CHPCOUNTER{0, 0};
    ts_driver_reset();
    chapter_flags = 0x0020; // letter
    frame_right_side = 1;
}

void DrvTest::TearDown() {
    // The hooks hold the address of composed, a member of this fixture, so they are cleared before
    // the fixture goes.
    ts_driver_hooks = TSDRIVERHOOKS{};
    mdl_set_host(nullptr);
    CpTest::TearDown();
}

// Drops the list heads without releasing the old pages, entries and frames here. The record is
// emptied too, because its keys name pages and frames of the old chapter.
void DrvTest::new_chapter(void) {
    page_list = 0;
    cur_page = 0;
    chp_file_list = 0;
    chp_file_count = 0;
    for (NEARPTR &slot : page_repeat_table)
        slot = 0;
    composed.clear();
    ts_driver_reset();
}

NEARPTR DrvTest::text_entry(MEMHANDLE first) {
    NEARPTR e = chp_file_new(CHPK_TEXT, 0);
    EXPECT_NE(e, 0);
    chp_file_desc(e)->first_block = first;
    chp_file_desc(e)->flow_block = first;
    return e;
}

NEARPTR DrvTest::frame(int16_t x, int16_t y, int16_t w, int16_t h, int columns, uint16_t gutter) {
    NEARPTR f = pool_take_box();
    EXPECT_NE(f, 0);
    FRAMEREC *r = frame_host(f);
    r->x = x;
    r->y = y;
    r->w = w;
    r->h = h;
    frame_init_empty(f);
    r = frame_host(f);
    r->saved_y = y;
    FRAMEATTR *a = frame_attr(f);
    a->columns = (uint8_t)columns;
    a->margcols[0].gutter[0] = a->margcols[1].gutter[0] = gutter;
    frame_recalc_columns(f);
    return f;
}

NEARPTR DrvTest::text_frame(NEARPTR page, NEARPTR entry, int16_t x, int16_t y, int16_t w, int16_t h,
                            int columns) {
    NEARPTR f = frame(x, y, w, h, columns);
    frame_host(f)->kind = FK_TEXT;
    frame_host(f)->file_entry = entry;
    page_add_frame(page, f);
    return f;
}

NEARPTR DrvTest::chapter(MEMHANDLE first, int columns) {
    NEARPTR e = text_entry(first);
    // With the default 4200 x 3600 page the frame is 3000 x 2400, set in 600 from each edge.
    NEARPTR pf = frame(600, 600, (int16_t)(page_w - 1200), (int16_t)(page_h - 1200), columns);
    frame_host(pf)->kind = FK_TEXT;
    frame_host(pf)->file_entry = e;
    NEARPTR p = ed_insert_page_rec(0, 0);
    EXPECT_NE(p, 0);
    page_host(p)->page_frame = pf;
    ts_driver_reset();
    return e;
}

NEARPTR DrvTest::page_frame(void) {
    return page_host(page_list)->page_frame;
}

// Needs at least one page to exist, because p.back() is undefined on an empty list. Does nothing
// when count is already reached.
void DrvTest::pages_up_to(int count) {
    std::vector<NEARPTR> p = pages();
    while ((int)p.size() < count) {
        ASSERT_NE(ed_insert_page_rec(p.back(), p.back()), 0);
        p = pages();
    }
}

std::vector<NEARPTR> DrvTest::pages(void) {
    std::vector<NEARPTR> v;
    // The cap ends the walk even if the list loops back on itself.
    for (NEARPTR p = page_list; p && v.size() < 100000; p = page_host(p)->next)
        v.push_back(p);
    return v;
}

NEARPTR DrvTest::page_at(int k) {
    std::vector<NEARPTR> p = pages();
    return k >= 0 && k < (int)p.size() ? p[(size_t)k] : 0;
}

std::vector<NEARPTR> DrvTest::frames_of(NEARPTR page) {
    std::vector<NEARPTR> v;
    for (NEARPTR f = page_first_frame(page); f && v.size() < 1000; f = frame_host(f)->next)
        v.push_back(f);
    return v;
}

std::vector<DrvComposition> DrvTest::last_compositions(void) {
    std::vector<DrvComposition> out;
    // Maps a page and frame to their place in out, so a recomposition overwrites that place: A, B,
    // then A again gives the second A followed by B.
    std::map<std::pair<NEARPTR, NEARPTR>, size_t> at;
    for (const DrvComposition &c : composed) {
        auto key = std::make_pair(c.page, c.frame);
        auto it = at.find(key);
        if (it == at.end()) {
            at[key] = out.size();
            out.push_back(c);
        } else {
            out[it->second] = c;
        }
    }
    return out;
}

// Searches from the newest record back, whatever page it was for. An empty result means either no
// composition or one without text lines.
std::vector<DrvLine> DrvTest::lines_of(NEARPTR f) {
    for (size_t i = composed.size(); i-- > 0;)
        if (composed[i].frame == f)
            return composed[i].lines;
    return {};
}

// A given seed repeats the same choices. Tag 0 stays plain, and spans = 0 leaves out the spanning
// tag.
std::vector<MEMHANDLE> DrvTest::random_flow(int paras, unsigned seed, int spans) {
    std::mt19937 rng(seed);
    std::vector<NEARPTR> tags;
    for (int k = 0; k < 6 + spans; k++) {
        TAGREC t = base_tag();
        if (k == 1)
            t.flags |= TAGF_JUSTIFIED;
        if (k == 2)
            t.flags |= TAGF_KEEP_NEXT, t.space_above = 200, t.space_below = 100;
        if (k == 3)
            t.r33 = BRK_KEEP_TOGETHER, t.space_below = 60;
        if (k == 4)
            t.r33 = BRK_COL_BEFORE;
        if (k == 5)
            t.flags |= TAGF_HYPHENATE, t.hyph_max_lines = 2;
        if (k == 6)
            t.flags |= TAGF_SPAN_COLUMNS, t.space_below = 80;
        tags.push_back(make_tag(t));
    }
    std::vector<MEMHANDLE> blocks;
    for (int i = 0; i < paras; i++) {
        int n = 1 + (int)(rng() % 40);
        std::string text = words(n, (int)rng());
        // Replaces the middle character, so the length stays the same. With an even word count
        // that is a space (2 words: index 4 of 9), with an odd one a letter (3 words: index 7 of
        // 14).
        if (rng() % 3 == 0)
            text[text.size() / 2] = '\x17';
        blocks.push_back(para(text, tags[rng() % tags.size()]));
    }
    flow(blocks);
    return blocks;
}
