// The program's view of the chapter for the generators, on text blocks of
// the model: the paragraphs a page shows with their offsets, and reference
// items rewritten in place so that the block's size and paragraph index
// stay right however the items grow or shrink.
#include "model_fixture.h"

#include <cstdio>
#include <string>

#include "docfiles/gen.h"
#include "model/page.h"
#include "model/paraindex.h"

// Checks the callbacks in gen_host that app_gen_init sets up, working on real blocks, pages and
// frames of the model. A test builds a block, puts it on a page with page_of and then calls
// gen_host with a callback of its own, which collects what it is given and may replace items on
// the way. The page and host globals are shared, so they are cleared afterwards.
extern "C" void app_gen_init(void);

namespace {

Bytes text(const std::string &s) {
    return Bytes(s.begin(), s.end());
}

// Builds 26, a two-byte length with the low byte first, kind 7, the text, a zero and 27. The
// length runs from the kind to the zero: "[P#,far]" has 8 characters, so it is 10 and the item
// takes 14 bytes.
Bytes reference(const std::string &s) {
    Bytes b = {26, 0, 0, 7};
    b.insert(b.end(), s.begin(), s.end());
    b.push_back(0);
    uint16_t l = static_cast<uint16_t>(b.size() - 3);
    b[1] = static_cast<uint8_t>(l);
    b[2] = static_cast<uint8_t>(l >> 8);
    b.push_back(27);
    return b;
}

Bytes operator+(Bytes a, const Bytes &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct GenModel : ModelTest {
    MEMHANDLE h = 0;
    void SetUp() override {
        ModelTest::SetUp();
        app_gen_init();
    }
    void TearDown() override {
        gen_host = GENHOST{};
        ModelTest::TearDown();
    }
    // One page whose page frame shows the block from its text start.
    void page_of(MEMHANDLE block) {
        NEARPTR p = ed_insert_page_rec(0, 0);
        PAGEDATA *d = page_data(p);
        uint8_t *t = mem_lock(block, 1);
        d->start_block = block;
        // An indexed block keeps the offset of its text in bytes 18 and 19, low byte first;
        // without an index the text starts at 0.
        d->start_offset = para_is_indexed(block) ? static_cast<uint16_t>(t[18] | t[19] << 8) : 0;
        d->end_block = block;
        d->end_offset = mem_h_size(block);
        mem_lock(block, 0);
        cur_page = p;
    }
};

struct SEEN {
    std::vector<Bytes> paras;
    int replaced = 0;
    Bytes with;
};

void replace_references(void *ctx, const GENPARA *para) {
    SEEN *s = static_cast<SEEN *>(ctx);
    // Copied before any replacement, so the test sees the paragraph as it was delivered.
    s->paras.emplace_back(para->text, para->text + para->length);
    uint16_t pos = 0, start = 0, end = 0;
    uint8_t kind = 0;
    while (gen_find_item(pos, para->text, para->length, &start, &end, &kind)) {
        pos = end;
        // The start lies behind the four leading bytes and the end behind the closing 27. For
        // "[P#,far]" that is 10 + 4 = 14, the whole item. Offsets refer to the delivered text,
        // even after an earlier item changed size.
        if (kind == 7 && gen_host.replace_item(para, static_cast<uint16_t>(start - 4),
                                               static_cast<uint16_t>(end - start + 4), s->with.data(),
                                               static_cast<uint16_t>(s->with.size())))
            s->replaced++;
    }
}

TEST_F(GenModel, ReferenceItemsRewrittenInPlaceKeepTheBlockAndItsIndexRight) {
    // The first value makes every item longer, the second makes every item shorter: 14 and 4
    // characters against 8 or 9.
    for (const char *value : {"[P#,far,~12]12", "[P#]"}) {
        SCOPED_TRACE(value);
        Bytes a = text("see ") + reference("[P#,far]") + text(" and ") + reference("[C#,far]") + Bytes{25};
        Bytes b = text("after ") + reference("[P#,near]") + Bytes{25};
        Bytes c = text("plain") + Bytes{25};
        h = indexed({a, b, c}, {0, 0, 0});
        page_of(h);
        SEEN seen;
        seen.with = reference(value);
        ASSERT_NE(gen_host.paragraphs, nullptr);
        gen_host.paragraphs(0, replace_references, &seen);
        ASSERT_EQ(seen.paras.size(), 3u);
        // The last paragraph has no items and must arrive unchanged although the text before it
        // has already moved.
        EXPECT_EQ(seen.paras[2], c);
        EXPECT_EQ(seen.replaced, 3);
        EXPECT_TRUE(IndexSound(h));
        Bytes want = text("see ") + seen.with + text(" and ") + seen.with + Bytes{25} + text("after ") +
                     seen.with + Bytes{25} + c;
        Bytes got = data(h);
        uint16_t first = static_cast<uint16_t>(got[18] | got[19] << 8);
        EXPECT_EQ(Bytes(got.begin() + first, got.end()), want);
        EXPECT_TRUE(mem_h_flags(h) & TB_CHANGED);
        // Drops the page, so the next value starts with an empty page list.
        page_list = 0;
        cur_page = 0;
    }
}

void collect_target(void *ctx, const GENTARGET *t) {
    static_cast<std::vector<std::string> *>(ctx)->push_back(t->name);
}

TEST_F(GenModel, FramesWithAnchorNamesAreTargets) {
    NEARPTR p = ed_insert_page_rec(0, 0);
    // Both frames are on the page, but only the one given an anchor name may be reported.
    NEARPTR named = frame_new_on_page(p), plain = frame_new_on_page(p);
    ASSERT_TRUE(named && plain);
    std::snprintf(frame_attr(named)->anchor, sizeof frame_attr(named)->anchor, "chart");
    std::vector<std::string> names;
    gen_host.frame_targets(0, collect_target, &names);
    EXPECT_EQ(names, std::vector<std::string>{"chart"});
    page_list = 0;
    cur_page = 0;
}

} // namespace
