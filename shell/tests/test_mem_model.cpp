// The paged memory against a plain model: random allocations, frees,
// shrinks, inserts, deletes and locks over many pages.
#include "mem_fixture.h"

#include <cstring>
#include <map>
#include <random>
#include <vector>

namespace {

// One configuration of the run. The sign and size of ems also choose which closing checks apply:
// below 0 demands no swap writes and 128 pages, 1 to 63 demands swapping, and 0 asks for neither.
struct MODELCASE {
    const char *name;
    int ems;
    bool strict;
};

// What a live handle should hold. The block size is bytes.size(), so a resize, insert or delete
// must change the vector too. The next link is not kept here, which is why it is checked right
// after it is set.
struct MODELBLOCK {
    std::vector<uint8_t> bytes;
    uint16_t type;
    uint16_t flags;
};

// googletest finds this by argument-dependent lookup, so it must stay in the namespace of
// MODELCASE.
void PrintTo(const MODELCASE &c, std::ostream *os) {
    *os << c.name;
}

class MemModel : public ShellMem, public ::testing::WithParamInterface<MODELCASE> {};

// Size, type and flags are compared before the lock, so the later memcmp runs over a length both
// sides agree on. Once the lock is taken there is no early return, so it is given back whether or
// not the bytes match.
bool same(MEMHANDLE h, const MODELBLOCK &m) {
    if (mem_h_size(h) != m.bytes.size() || mem_h_type(h) != m.type || mem_h_flags(h) != m.flags)
        return false;
    uint8_t *p = mem_lock(h, 1);
    // An empty block must still lock to a non-null pointer; just the byte comparison is skipped.
    bool ok = p && (m.bytes.empty() || memcmp(p, m.bytes.data(), m.bytes.size()) == 0);
    mem_lock(h, 0);
    return ok;
}

TEST_P(MemModel, RandomOperationsMatchTheModel) {
    const MODELCASE &c = GetParam();
    MEMSETUP s;
    s.ems = c.ems;
    s.strict = c.strict;
    up(s);
    // The fixed seed makes the sequence repeatable, so the step number in a failure message leads
    // back to the same operation.
    std::mt19937 rng(1234);
    // Gives 0 to n - 1. n must not be 0, so callers with a possibly empty range pass size + 1.
    auto pick = [&](uint32_t n) { return (uint32_t)(rng() % n); };
    std::map<MEMHANDLE, MODELBLOCK> model;
    size_t live = 0;
    const size_t cap = 1200 * 1024;
    // Needs a model that is not empty. The branches that call it run with at least four blocks,
    // because a smaller model forces an allocation.
    auto any = [&]() {
        auto it = model.begin();
        std::advance(it, pick((uint32_t)model.size()));
        return it;
    };
    for (int step = 0; step < 3000; step++) {
        uint32_t op = pick(100);
        if (op < 30 || model.size() < 4) {
            uint32_t r = pick(100);
            // Of 100 draws about 70 give 0 to 799 bytes, 25 give 800 to 5999 and 5 give 6000 to
            // 16336. The top is 6000 + 10336, the largest block the memory accepts.
            uint32_t size = r < 70 ? pick(800) : r < 95 ? 800 + pick(5200) : 6000 + pick(10337);
            if (live + size > cap)
                continue;
            uint16_t type = (uint16_t)pick(5000);
            MEMHANDLE h = mem_h_alloc(type, size);
            ASSERT_NE(h, 0) << "step " << step << " size " << size << " alerts " << alerts_shown() << ": "
                            << (alerts_shown() ? alert_rec_get(0)->text : "");
            // A handle still in the model must not be handed out a second time.
            ASSERT_EQ(model.count(h), 0u);
            ASSERT_GE(MEM_H_TABLE(h), 1);
            MODELBLOCK m{std::vector<uint8_t>(size), type, 0};
            uint8_t *p = mem_lock(h, 1);
            ASSERT_NE(p, nullptr);
            // Each byte is read before it is overwritten, so space reused from a freed block has
            // to come back cleared. The same random byte then goes to the block and the model.
            for (uint32_t i = 0; i < size; i++) {
                ASSERT_EQ(p[i], 0) << "a new block is zeroed";
                m.bytes[i] = p[i] = (uint8_t)rng();
            }
            mem_lock(h, 0);
            live += size;
            model[h] = std::move(m);
        } else if (op < 45) {
            auto it = any();
            live -= it->second.bytes.size();
            mem_h_free(it->first);
            model.erase(it);
        } else if (op < 55) {
            auto it = any();
            uint32_t size = (uint32_t)it->second.bytes.size();
            // Shrinks only: the new size runs from 0 to the old size, both included, so "live" can
            // only fall or stay.
            uint32_t to = size ? pick(size + 1) : 0;
            mem_h_resize(it->first, (int32_t)to);
            live -= size - to;
            it->second.bytes.resize(to);
        } else if (op < 65) {
            auto it = any();
            std::vector<uint8_t> &b = it->second.bytes;
            // The offset may equal the size, which appends. The inserted run may be empty and must
            // still answer 1.
            uint16_t at = (uint16_t)pick((uint32_t)b.size() + 1);
            std::vector<uint8_t> ins(pick(300));
            for (uint8_t &x : ins)
                x = (uint8_t)rng();
            bool fits = b.size() + ins.size() <= 16336 && live + ins.size() <= cap;
            if (!fits)
                continue;
            ASSERT_EQ(mem_h_insert(it->first, at, ins.data(), (uint16_t)ins.size()), 1);
            b.insert(b.begin() + at, ins.begin(), ins.end());
            live += ins.size();
        } else if (op < 75) {
            auto it = any();
            std::vector<uint8_t> &b = it->second.bytes;
            uint16_t at = (uint16_t)pick((uint32_t)b.size() + 1);
            // Bounded by what follows the offset: with 100 bytes and at = 60, n is 0 to 40. A
            // delete of nothing must succeed as well.
            uint16_t n = (uint16_t)pick((uint32_t)(b.size() - at) + 1);
            ASSERT_EQ(mem_h_delete(it->first, at, n), 1);
            b.erase(b.begin() + at, b.begin() + at + n);
            live -= n;
        } else if (op < 85) {
            auto it = any();
            ASSERT_TRUE(same(it->first, it->second)) << "step " << step;
        } else if (op < 95) {
            // Two locks held at once, on whatever pages the blocks sit.
            auto a = any(), b = any();
            if (a == b)
                continue;
            uint8_t *pa = mem_lock(a->first, 1);
            uint8_t *pb = mem_lock(b->first, 1);
            ASSERT_TRUE(pa && pb);
            ASSERT_TRUE(a->second.bytes.empty() ||
                        memcmp(pa, a->second.bytes.data(), a->second.bytes.size()) == 0);
            ASSERT_TRUE(b->second.bytes.empty() ||
                        memcmp(pb, b->second.bytes.data(), b->second.bytes.size()) == 0);
            // The writes go through both pointers while both locks are held, to the first byte of
            // one block and the last of the other. If either pointer had lost its page, a later
            // comparison with the model would show it.
            if (!a->second.bytes.empty())
                a->second.bytes[0] = pa[0] = (uint8_t)(pa[0] + 1);
            if (!b->second.bytes.empty())
                b->second.bytes.back() = pb[b->second.bytes.size() - 1] =
                    (uint8_t)(pb[b->second.bytes.size() - 1] + 3);
            mem_lock(b->first, 0);
            mem_lock(a->first, 0);
        } else {
            auto it = any();
            uint16_t f = (uint16_t)rng();
            mem_h_set_flags(it->first, f);
            mem_h_set_next(it->first, (uint16_t)step);
            it->second.flags = f;
            ASSERT_EQ(mem_h_next(it->first), (uint16_t)step);
        }
        // The streamed text is evaluated only when the assertion fails, so record 0 is fetched
        // only when an alert exists.
        ASSERT_EQ(alerts_shown(), 0) << "step " << step << ": " << alert_rec_get(0)->text;
    }
    for (const auto &m : model)
        ASSERT_TRUE(same(m.first, m.second));
    MEMINFO info;
    mem_info(&info);
    if (c.ems > 0 && c.ems < 64) {
        EXPECT_GT(info.swap_writes, 0u) << "small expanded memory swaps through the overflow file";
    }
    if (c.ems < 0) {
        EXPECT_EQ(info.swap_writes, 0u);
        EXPECT_EQ(info.page_count, 128);
        EXPECT_EQ(info.alloc_pages, 128);
    }
    for (const auto &m : model)
        mem_h_free(m.first);
    // Inserts and deletes leave copies of replaced blocks behind. They occupy pages, so they must
    // go before the pages in use are counted.
    mem_kept_clear();
    mem_info(&info);
    EXPECT_EQ(info.pages_in_use, c.ems < 0 ? 0 : 2) << "every page comes back but the node slots'";
    EXPECT_EQ(alerts_shown(), 0);
}

INSTANTIATE_TEST_SUITE_P(Configurations, MemModel,
                         ::testing::Values(MODELCASE{"StrictSmallExpanded", 9, true},
                                           MODELCASE{"StrictNoExpanded", -1, true},
                                           MODELCASE{"DefaultExpanded", 0, false}),
                         [](const ::testing::TestParamInfo<MODELCASE> &i) {
                             // googletest builds the test names from this, so the names must be
                             // unique and hold no spaces or punctuation.
                             return std::string(i.param.name);
                         });

} // namespace
