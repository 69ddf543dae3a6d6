/*
 * Brings up the memory layers and the model for each test and takes them down again, with a font
 * double standing in as the model's host. The host callbacks receive the double as their context,
 * so what the model draws or selects is recorded where a test can read it. The block builders
 * allocate real handles that can then be linked into chains. A separate check walks an indexed
 * block's text to confirm that its paragraph lengths agree with the stream.
 */
#include "model_fixture.h"

namespace {

uint8_t slot_of(void *, uint16_t id) {
    return (uint8_t)(id + 1);
}

// The returned height tells sizes and slots apart: size 12 in slot 3 gives 12 * 20 + 3 = 243.
uint16_t select(void *ctx, const MDLFONTREQ *req, uint16_t out[3]) {
    FontDouble *f = static_cast<FontDouble *>(ctx);
    f->selects++;
    f->last = *req;
    out[0] = req->slot;
    out[1] = req->size;
    out[2] = req->style;
    return (uint16_t)(req->size * 20 + req->slot);
}

uint16_t width_word(void *ctx, uint16_t offset) {
    FontDouble *f = static_cast<FontDouble *>(ctx);
    return offset == 0 ? f->w0 : offset == 64 ? f->w64 : 0;
}

void frame_draw(void *ctx, NEARPTR frame) {
    static_cast<FontDouble *>(ctx)->drawn.push_back(frame);
}

void sel_add(void *ctx, NEARPTR *, NEARPTR frame) {
    static_cast<FontDouble *>(ctx)->selected.push_back(frame);
}

} // namespace

// Memory comes up before the model that uses it. A failed ASSERT returns at once, and gtest then
// skips the test body but still runs TearDown.
void ModelTest::SetUp() {
    alert_rec_install(0);
    near_heap_init();
    // Pages outside the page frames are inaccessible, so a stale page
    // pointer faults at once.
    mem_set_strict(1);
    ASSERT_EQ(mem_ems_init(-1, 0), 0);
    ASSERT_EQ(mem_pages_init(), 0);
    ASSERT_GE(mem_far_add_segments(2), 1);
    ASSERT_EQ(mru_init(), 1);
    model_init();
    MDLHOST host{};
    host.ctx = &fonts;
    host.font_slot = slot_of;
    host.font_select = select;
    host.width_word = width_word;
    host.frame_draw = frame_draw;
    host.sel_add = sel_add;
    mdl_set_host(&host);
}

// The tag lists are freed and the globals cleared while memory is still up; the model is shut down
// before the memory layers.
void ModelTest::TearDown() {
    for (TAGLIST &l : tag_lists)
        ptag_free_list(&l);
    tag_list = &tag_lists[TAGLIST_BODY];
    page_list = 0;
    cur_page = 0;
    cur_page_no = 0;
    chapter_flags = 0;
    page_landscape = 0;
    g_model = MODELSTATE{};
    mdl_set_host(nullptr);
    model_shutdown();
    mem_shutdown();
    mem_set_strict(0);
    alert_set_sink(nullptr);
}

MEMHANDLE ModelTest::block(const Bytes &bytes, uint16_t tag, uint16_t flags) {
    MEMHANDLE h = mem_h_alloc(tag, (uint32_t)bytes.size());
    EXPECT_NE(h, 0);
    uint8_t *p = mem_lock(h, 1);
    EXPECT_NE(p, nullptr);
    // An empty vector may give a null data pointer, which memcpy must not be handed.
    if (p && !bytes.empty())
        memcpy(p, bytes.data(), bytes.size());
    mem_lock(h, 0);
    mem_h_set_type(h, tag);
    mem_h_set_flags(h, flags);
    return h;
}

MEMHANDLE ModelTest::indexed(const std::vector<Bytes> &paras, const std::vector<uint16_t> &tags,
                             uint16_t flags) {
    Bytes d(PARAINDEX_BYTES + PARAENTRY_BYTES * paras.size(), 0);
    PARAINDEX head{};
    head.count = (uint16_t)paras.size();
    // Taken before any text is appended, so it is the size of the head plus all entries, which is
    // where the first paragraph will start.
    head.text_start = (uint16_t)d.size();
    memcpy(d.data(), &head, sizeof head);
    for (size_t i = 0; i < paras.size(); i++) {
        PARAENTRY e{};
        e.flags = 0x0040;
        e.length = (uint16_t)paras[i].size();
        // A tag list shorter than the paragraphs leaves the remaining ones with tag 0.
        e.tag = i < tags.size() ? tags[i] : 0;
        memcpy(d.data() + PARAINDEX_BYTES + PARAENTRY_BYTES * i, &e, sizeof e);
    }
    for (const Bytes &p : paras)
        d.insert(d.end(), p.begin(), p.end());
    return block(d, 0, (uint16_t)(flags | TB_INDEXED));
}

Bytes ModelTest::data(MEMHANDLE h) {
    uint8_t *p = mem_lock(h, 1);
    Bytes out;
    if (p)
        out.assign(p, p + mem_h_size(h));
    mem_lock(h, 0);
    return out;
}

void ModelTest::chain(std::initializer_list<MEMHANDLE> blocks) {
    MEMHANDLE prev = 0;
    for (MEMHANDLE b : blocks) {
        mem_h_set_prev(b, prev);
        // Cleared first and filled in when the following block arrives, so the last block ends the
        // chain and blocks linked earlier can be linked anew.
        mem_h_set_next(b, 0);
        if (prev)
            mem_h_set_next(prev, b);
        prev = b;
    }
}

::testing::AssertionResult IndexSound(MEMHANDLE h) {
    if (!para_is_indexed(h))
        return ::testing::AssertionSuccess();
    uint8_t *p = mem_lock(h, 1);
    uint16_t len = mem_h_size(h);
    // Checked on a copy, so the early returns below cannot leave the block locked.
    Bytes d(p, p + len);
    mem_lock(h, 0);
    int r = pidx_check(d.data(), len);
    if (r != PIDX_OK)
        return ::testing::AssertionFailure() << "index check gives " << r;
    const PARAINDEX *head = reinterpret_cast<const PARAINDEX *>(d.data());
    uint16_t start = head->text_start;
    for (uint16_t i = 0; i < head->count; i++) {
        const PARAENTRY *e = reinterpret_cast<const PARAENTRY *>(d.data() + PARAINDEX_BYTES) + i;
        uint16_t end = (uint16_t)(start + e->length);
        // Stepping the paragraph lands on its closing 25 exactly.
        uint16_t pos = start, next = start;
        int c = 0;
        while (pos < end) {
            // The paragraph's end is passed as the limit, so a unit reaching past it gives a
            // negative result even when the block has more bytes.
            c = txt_step(d.data(), end, pos, &next);
            if (c < 0)
                return ::testing::AssertionFailure() << "paragraph " << i << " has a unit crossing its end";
            if (c == TXT_PARA_END && next != end)
                return ::testing::AssertionFailure() << "paragraph " << i << " ends early";
            pos = next;
        }
        // A paragraph of length 0 never enters the loop, leaves c at 0 and is reported here.
        if (c != TXT_PARA_END)
            return ::testing::AssertionFailure() << "paragraph " << i << " lacks its 25";
        start = end;
    }
    return ::testing::AssertionSuccess();
}
