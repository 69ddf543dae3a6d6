// Table cells through the clipboard: the table block byte for byte, the
// round trip back into a chain whose rows name their own table record and
// end block, and blocks that are no table piece.
#include <cstring>
#include <string>
#include <vector>

#include "edit/clipblk.h"
#include "edit/clipfmt.h"
#include "edit/tables.h"
#include "model/ptag.h"
#include "tbl_fixture.h"
#include "text_fixture.h"

namespace {

// Reads a little-endian word; at + 1 must lie inside b.
uint16_t get16(const Bytes &b, size_t at) {
    return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
}

// Empty when the clipboard can't be opened or doesn't hold the format. The bytes are copied out
// before CloseClipboard, because the handle belongs to the clipboard.
Bytes clip_bytes(UINT format) {
    Bytes out;
    if (!OpenClipboard(nullptr))
        return out;
    HANDLE h = GetClipboardData(format);
    const uint8_t *p = h ? static_cast<const uint8_t *>(GlobalLock(h)) : nullptr;
    if (p) {
        out.assign(p, p + GlobalSize(h));
        GlobalUnlock(h);
    }
    CloseClipboard();
    return out;
}

// A copy, so two states of a block can be compared or altered without touching the block; empty
// when the handle has no address.
Bytes bytes_of(MEMHANDLE b) {
    const uint8_t *p = mem_h_addr(b);
    return p ? Bytes(p, p + mem_h_size(b)) : Bytes();
}

std::vector<MEMHANDLE> chain_of(MEMHANDLE first) {
    std::vector<MEMHANDLE> v;
    // The limit of 100 ends the walk if a faulty chain runs in a circle, so a test fails instead
    // of hanging.
    for (MEMHANDLE b = first; b && v.size() < 100; b = mem_h_next(b))
        v.push_back(b);
    return v;
}

// The handles are gathered first, since the link to the next block is gone once a block is freed.
// A chain of 0 frees nothing.
void free_chain(MEMHANDLE first) {
    for (MEMHANDLE b : chain_of(first))
        mem_h_free(b);
}

// Fixture with two paragraph tags, one for the first row and one for the others, and one table
// piece that TearDown frees. A test that builds a second piece must free the first.
class ClipTable : public TextTest {
  protected:
    void SetUp() override {
        TextTest::SetUp();
        clip_register_formats();
        // The body list's default tag, or its first one when no default is set; both table tags
        // are made from it.
        const NEARPTR body =
            tag_lists[TAGLIST_BODY].deflt ? tag_lists[TAGLIST_BODY].deflt : tag_lists[TAGLIST_BODY].first;
        head = ptag_find_or_add(body, TBL_TAG_HEAD);
        cell = ptag_find_or_add(body, TBL_TAG_BODY);
    }
    void TearDown() override {
        free_chain(piece);
        TextTest::TearDown();
    }
    // A piece of rows x 2 cells "r,c" linked as the table clipboard holds it.
    void make_piece(int rows) {
        // Every cell names its own place, so the last cell of three rows reads "2,1" and a
        // mixed-up order would show.
        std::vector<TblRow> rs;
        for (int r = 0; r < rows; r++)
            rs.push_back(TblRow{TblCell{std::to_string(r) + ",0"}, TblCell{std::to_string(r) + ",1"}});
        std::vector<MEMHANDLE> blocks = tbl_test_table({1200, 2400}, rs, head, cell, 1);
        // Whatever links the blocks came with are cleared first, so the chain built below holds
        // these blocks and no others.
        for (MEMHANDLE b : blocks) {
            mem_h_set_next(b, 0);
            mem_h_set_prev(b, 0);
        }
        // The order is first row, table record, further rows, end block; the tests count on the
        // record being second and the end last.
        for (size_t i = 1; i < blocks.size(); i++)
            mem_h_link_after(blocks[i - 1], blocks[i]);
        piece = blocks[0];
    }
    NEARPTR head = 0, cell = 0;
    MEMHANDLE piece = 0;
};

TEST_F(ClipTable, TheTableBlockHoldsTheKindTheSizeAndTheChainRecordByRecord) {
    make_piece(3);
    ASSERT_EQ(clip_copy_table(piece, 0, 3, 2), 1);
    const Bytes blk = clip_bytes(clip_format_ids[CLIPF_TABL]);
    const std::vector<MEMHANDLE> blocks = chain_of(piece);
    ASSERT_EQ(blocks.size(), 5u) << "first row, record, two rows, end";
    // A head of 16 bytes and a record of 28 for each of the five blocks: 156 bytes before any
    // data.
    ASSERT_GE(blk.size(), 16u + 28u * 5);
    EXPECT_EQ(get16(blk, 0), 0) << "rows";
    EXPECT_EQ(get16(blk, 2), 0);
    EXPECT_EQ(get16(blk, 4), 0);
    EXPECT_EQ(get16(blk, 6), 3) << "the range carries the size";
    EXPECT_EQ(get16(blk, 8), 2);
    EXPECT_EQ(get16(blk, 10), 5);
    EXPECT_EQ(get16(blk, 12), 16) << "the records follow the head";
    // Where the next block's data must start. It begins at 156 and moves on by each block's size
    // and tag names, so a gap or an overlap fails at the next record.
    uint32_t data = 16 + 28 * 5;
    for (size_t i = 0; i < blocks.size(); i++) {
        SCOPED_TRACE(i);
        const size_t rec = 16 + 28 * i;
        // With three rows, block 1 is the table record and block 4 the end block; 0, 2 and 3 are
        // rows.
        const bool row = i != 1 && i != 4;
        if (row) {
            const TAGREC *t = tagrec_host(i == 0 ? head : cell);
            EXPECT_EQ(std::string(reinterpret_cast<const char *>(&blk[rec])), t->name);
        } else {
            // Blocks without a tag have an empty name, and the byte after its NUL tells their
            // kind.
            EXPECT_EQ(blk[rec], 0);
            EXPECT_EQ(blk[rec + 1], i == 1 ? 0 : 3) << "table record, end block";
        }
        EXPECT_EQ(get16(blk, rec + 16), mem_h_flags(blocks[i]));
        EXPECT_EQ(get16(blk, rec + 18), data);
        EXPECT_EQ(get16(blk, rec + 22), mem_h_size(blocks[i]));
        // Length of the tag names, which lie right behind the block's own data.
        const uint16_t names = get16(blk, rec + 24);
        const Bytes own = bytes_of(blocks[i]);
        EXPECT_EQ(Bytes(blk.begin() + data, blk.begin() + data + own.size()), own);
        data += own.size() + names;
    }
    EXPECT_EQ(blk.size(), data + 1u) << "the block is one byte longer than its contents";
}

TEST_F(ClipTable, APieceComesBackWithItsRowsNamingTheirOwnRecordAndEnd) {
    for (int kind : {0, 1, 2}) {
        SCOPED_TRACE(kind);
        // Frees the piece of the round before; in the first round piece is 0 and nothing happens.
        // The last one is left to TearDown.
        free_chain(piece);
        make_piece(2);
        ASSERT_EQ(clip_copy_table(piece, kind, 2, 2), 1);
        MEMHANDLE back = 0;
        // No valid kind is -1, so a paste that doesn't set the kind fails the check even in the
        // round for kind 0.
        int got_kind = -1;
        uint16_t rows = 0, columns = 0;
        ASSERT_EQ(clip_paste_table(&back, &got_kind, &rows, &columns), 1);
        EXPECT_EQ(got_kind, kind);
        EXPECT_EQ(rows, 2);
        EXPECT_EQ(columns, 2);
        const std::vector<MEMHANDLE> was = chain_of(piece), now = chain_of(back);
        ASSERT_EQ(now.size(), was.size());
        for (size_t i = 0; i < now.size(); i++) {
            EXPECT_EQ(mem_h_type(now[i]), mem_h_type(was[i])) << i;
            EXPECT_EQ(mem_h_flags(now[i]), mem_h_flags(was[i])) << i;
            Bytes a = bytes_of(was[i]), b = bytes_of(now[i]);
            ASSERT_EQ(a.size(), b.size()) << i;
            if (i != 1 && i + 1 != now.size()) {
                // A row names its table record and end block by handle.
                EXPECT_EQ(get16(b, 14), now[1]);
                // The handles must be those of the new chain: a row still naming the old end block
                // would point into the copied piece.
                EXPECT_EQ(get16(b, 16), now.back());
                // The two handles differ between the chains by nature, so they are blanked on both
                // sides before the rest is compared byte for byte.
                for (size_t at : {14, 15, 16, 17})
                    a[at] = b[at] = 0;
            }
            EXPECT_EQ(b, a) << i;
        }
        free_chain(back);
    }
}

TEST_F(ClipTable, BlocksThatAreNoTablePieceBuildNothing) {
    make_piece(2);
    Bytes good;
    // The image is built straight into memory, without the clipboard. Two rows make four blocks:
    // first row, record, second row, end.
    ASSERT_EQ(clip_table_image(piece, 2, 2, 2, good), 1);
    struct Case {
        const char *what;
        void (*spoil)(Bytes &);
    } cases[] = {
        {"shorter than its head", [](Bytes &b) { b.resize(12); }},
        {"a kind past the whole table", [](Bytes &b) { b[0] = 3; }},
        {"fewer than three blocks", [](Bytes &b) { b[10] = 2; }},
        {"records past the block",
         [](Bytes &b) {
             // The record offset becomes 0xFFF0, or 65520, far beyond this small block.
             b[12] = 0xF0;
             b[13] = 0xFF;
         }},
        {"records inside the head", [](Bytes &b) { b[12] = 4; }},
        {"more records than it holds", [](Bytes &b) { b[10] = 200; }},
        {"no table record second",
         [](Bytes &b) {
             // The second record becomes a paragraph of a named tag.
             std::memcpy(&b[16 + 28], "Body", 5);
         }},
        {"a data area past the end",
         [](Bytes &b) {
             // The length field of the third record, at 16 + 56 + 22 = 94, becomes 0x7FFF, or
             // 32767 bytes.
             b[16 + 28 * 2 + 22] = 0xFF;
             b[16 + 28 * 2 + 23] = 0x7F;
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case spoils a fresh copy, so one fault at a time is what makes the block fail.
        Bytes bad = good;
        c.spoil(bad);
        // The results start out non-zero, so the checks below show that a refused block clears
        // them and doesn't merely leave them alone.
        MEMHANDLE back = 1;
        int kind = -1;
        uint16_t rows = 9, columns = 9;
        EXPECT_EQ(clip_table_from_block(bad.data(), static_cast<uint32_t>(bad.size()), &back, &kind, &rows,
                                        &columns),
                  0);
        EXPECT_EQ(back, 0);
        EXPECT_EQ(rows, 0);
    }
    // An empty chain and an unknown kind are not written.
    Bytes out;
    EXPECT_EQ(clip_table_image(0, 0, 0, 0, out), 0);
    // The kinds are 0 to 2, so 5 is refused even with a good chain.
    EXPECT_EQ(clip_table_image(piece, 5, 2, 2, out), 0);
}

} // namespace
