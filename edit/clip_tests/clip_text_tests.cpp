// Text through the clipboard: the private text block byte for byte, the
// plain text beside it, plain text from other programs, bad blocks, the
// keeping of other programs' formats and the metafile trailer.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "edit/clipblk.h"
#include "edit/clipfmt.h"
#include "edit/edit.h"
#include "model/paraindex.h"
#include "model/ptag.h"
#include "shell/lmmsg.h"
#include "text_fixture.h"

namespace {

// Low byte first, the order in which the blocks hold their words.
void put16(Bytes &b, uint16_t v) {
    b.push_back((uint8_t)v);
    b.push_back((uint8_t)(v >> 8));
}
// A name field is 16 bytes, filled up with zeros. The name must be shorter than that: the copy
// goes by the name's length, not the field's.
void put_name(Bytes &b, const char *name) {
    size_t at = b.size();
    b.resize(at + 16, 0);
    std::memcpy(b.data() + at, name, std::strlen(name));
}

// What the clipboard holds in a format (empty when absent); plain text up to
// its NUL.
Bytes clip_bytes(UINT format) {
    Bytes out;
    if (!OpenClipboard(nullptr))
        return out;
    HANDLE h = GetClipboardData(format);
    const uint8_t *p = h ? static_cast<const uint8_t *>(GlobalLock(h)) : nullptr;
    if (p) {
        out.assign(p, p + GlobalSize(h));
        GlobalUnlock(h);
        // A global block may be larger than the text in it. Cutting after the NUL makes the result
        // comparable with text_of; should there be no NUL, resize adds a zero.
        if (format == CF_TEXT)
            out.resize(strnlen(reinterpret_cast<const char *>(out.data()), out.size()) + 1);
    }
    CloseClipboard();
    return out;
}

// Puts blocks on the clipboard as another program would.
void put_foreign(const std::vector<std::pair<UINT, Bytes>> &items) {
    // All items go in between one open and one close, so they are on the clipboard together, as
    // from a single copy.
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    for (const auto &it : items) {
        HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, it.second.size());
        std::memcpy(GlobalLock(h), it.second.data(), it.second.size());
        GlobalUnlock(h);
        SetClipboardData(it.first, h);
    }
    CloseClipboard();
}

// The ending NUL is included, since plain text on the clipboard carries it.
Bytes text_of(const char *s) {
    return Bytes(s, s + std::strlen(s) + 1);
}

class ClipText : public TextTest {
  protected:
    void SetUp() override {
        TextTest::SetUp();
        clip_register_formats();
    }
    // Name of the tag that untagged body text gets: the list's default, or the first tag when
    // there is none.
    std::string body_name(void) {
        const TAGLIST &l = tag_lists[TAGLIST_BODY];
        const TAGREC *r = tagrec_host(l.deflt ? l.deflt : l.first);
        return r ? std::string(r->name) : std::string();
    }
    // The notation of the chain a paste rebuilt, with the range's ends.
    static std::string chain(const TEXTRANGE &r) {
        // Each block is followed by a bar, then come the two offsets: "abcd¶|1-3" is one paragraph
        // with "bc" in the range. The walk stops at r.last even if that block has a successor.
        std::string s;
        for (MEMHANDLE b = r.first; b; b = mem_h_next(b)) {
            s += notation_of(mem_h_addr(b), mem_h_size(b)) + "|";
            if (b == r.last)
                break;
        }
        return s + std::to_string(r.start) + "-" + std::to_string(r.end);
    }
};

TEST_F(ClipText, CopyingFromTheMiddleOfAParagraphWritesTheWholeBlockAndOnlyTheSelectionAsPlainText) {
    load("a[bc]d¶");
    ASSERT_EQ(ed_cut_copy_text(0), 0) << "a copy removes nothing";
    Bytes want;
    put16(want, 1); // one block
    put16(want, 1); // the range starts at 1...
    put16(want, 3); // ...and ends at 3
    // The 28-byte record begins here, after a head of three words. From the start of the block its
    // flags are at 22, the data offset at 24, the data length at 28 and the length of the names at
    // 30.
    put_name(want, body_name().c_str());
    put16(want, (uint16_t)(mem_h_flags(first) & ~TB_CHANGED) | TB_CHANGED);
    // 6 bytes of head and one record of 28.
    put16(want, 34); // the data follow the record
    put16(want, 0);
    put16(want, 5); // "abcd" and 25
    put16(want, 0); // no tag names
    put16(want, 0);
    for (uint8_t c : {'a', 'b', 'c', 'd', '\x19'})
        want.push_back(c);
    Bytes got = clip_bytes(clip_format_ids[CLIPF_TEXT]);
    ASSERT_EQ(got.size(), want.size() + 1) << "one byte longer than its contents";
    // The value of the extra last byte isn't compared, only that it is there.
    got.pop_back();
    // The copy's flags are those of the paste buffer's block.
    want[22] = got[22];
    want[23] = got[23];
    EXPECT_EQ(got, want);
    EXPECT_EQ(clip_bytes(CF_TEXT), text_of("bc")) << "a NUL ends the plain text";
    EXPECT_EQ(clip_available_kind(), CLIPK_TEXT);
}

TEST_F(ClipText, PlainTextSeparatesParagraphsWithALineEndAndCellsWithATab) {
    load("a[b¶cc¶d]e¶");
    ed_cut_copy_text(0);
    // Line ends stand only between paragraphs: the selection stops inside the third, so none
    // follows the "d".
    EXPECT_EQ(clip_bytes(CF_TEXT), text_of("b\r\ncc\r\nd"));

    // Three cells of one row: an indexed block whose paragraphs are the cells.
    Bytes row(PARAINDEX_BYTES + 3 * PARAENTRY_BYTES, 0);
    // The index is built by hand: a count of three, and at 18 the size so far, which is where the
    // text will start.
    row[2] = 3;
    row[18] = (uint8_t)row.size();
    for (int i = 0; i < 3; i++) {
        // Each cell is 2 bytes long, its letter and the ending 25.
        row[PARAINDEX_BYTES + i * PARAENTRY_BYTES + 2] = 2;
        row[PARAINDEX_BYTES + i * PARAENTRY_BYTES + 4] = (uint8_t)tag_lists[TAGLIST_BODY].first;
        row[PARAINDEX_BYTES + i * PARAENTRY_BYTES + 5] = (uint8_t)(tag_lists[TAGLIST_BODY].first >> 8);
    }
    for (uint8_t c : {'a', '\x19', 'b', '\x19', 'c', '\x19'})
        row.push_back(c);
    // Proves the hand-made index sound first, so that a later failure points at the clipboard
    // code.
    ASSERT_EQ(pidx_check(row.data(), (uint16_t)row.size()), PIDX_OK);
    MEMHANDLE h = mem_h_alloc(tag_lists[TAGLIST_BODY].first, (uint32_t)row.size());
    std::memcpy(mem_lock(h, 1), row.data(), row.size());
    mem_lock(h, 0);
    mem_h_set_flags(h, TB_INDEXED | TB_TABLE_B);
    mem_h_set_next(h, 0);
    mem_h_set_prev(h, 0);
    // The range takes in the whole block, from 0 to its size, index included.
    TEXTRANGE cells{1, h, 0, h, (uint16_t)row.size()};
    Bytes plain;
    ASSERT_TRUE(clip_cftext_image(&cells, plain));
    EXPECT_EQ(plain, text_of("a\tb\tc"));

    // The row goes through the private block and comes back with its index.
    ASSERT_EQ(clip_copy_text(&cells), 1);
    TEXTRANGE back{};
    ASSERT_EQ(clip_paste_text_data(&back), 1);
    // The row must come back as one block and not be split at its cells.
    ASSERT_EQ(back.first, back.last);
    EXPECT_EQ(mem_h_flags(back.first), mem_h_flags(h));
    ASSERT_EQ(mem_h_size(back.first), row.size());
    EXPECT_EQ(Bytes(mem_h_addr(back.first), mem_h_addr(back.first) + row.size()), row);
    // Both blocks belong to the test now: the one it allocated and the one the paste built.
    mem_h_free(back.first);
    mem_h_free(h);
}

TEST_F(ClipText, PlainTextFromAnotherProgramBecomesDefaultParagraphs) {
    // The range's end counts within the last paragraph. So "xy" gives 0-2, but "x\r\ny\r\n" ends
    // in an empty third paragraph and gives 0-0.
    struct Case {
        const char *what;
        std::string text;
        std::string chain;
    } cases[] = {
        {"one line pastes inside the paragraph", "xy", "xy¶|0-2"},
        {"line feeds end paragraphs; carriage returns go", "x\r\ny\r\n", "x¶|y¶|¶|0-0"},
        {"carriage returns alone make one paragraph", "x\ry\rz", "xyz¶|0-3"},
        {"tabs stay, other control codes go",
         "a\tb\x01\x19"
         "c",
         "a{9}bc¶|0-4"},
        {"ANSI letters become the program's", "\xe9", "{130}¶|0-1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        put_foreign({{CF_TEXT, text_of(c.text.c_str())}});
        EXPECT_EQ(clip_available_kind(), CLIPK_TEXT);
        TEXTRANGE r{};
        ASSERT_EQ(clip_paste_text_data(&r), 1);
        EXPECT_EQ(chain(r), c.chain);
        for (MEMHANDLE b = r.first; b;) {
            // The successor is read before the block is freed, and not at all for the last block.
            MEMHANDLE next = b == r.last ? 0 : mem_h_next(b);
            EXPECT_EQ(mem_h_type(b), tag_lists[TAGLIST_BODY].deflt ? tag_lists[TAGLIST_BODY].deflt
                                                                   : tag_lists[TAGLIST_BODY].first);
            mem_h_free(b);
            b = next;
        }
    }
}

TEST_F(ClipText, ALineLongerThanABlockHoldsGoesOnInFurtherParagraphsWithNothingLost) {
    std::string line(20000, 'q');
    // One odd letter far inside the line shows up lost or swapped pieces, which a line of equal
    // letters would hide in part.
    line[12345] = 'Z';
    put_foreign({{CF_TEXT, text_of(line.c_str())}});
    TEXTRANGE r{};
    ASSERT_EQ(clip_paste_text_data(&r), 1);
    std::string all;
    int blocks = 0;
    for (MEMHANDLE b = r.first; b; b = b == r.last ? 0 : mem_h_next(b)) {
        const uint8_t *p = mem_h_addr(b);
        uint16_t n = mem_h_size(b);
        // Each piece must end as a paragraph does, with 25; that byte is left out when the line is
        // put together again.
        ASSERT_EQ(p[n - 1], 25);
        all.append(reinterpret_cast<const char *>(p), n - 1);
        blocks++;
    }
    EXPECT_GE(blocks, 3);
    EXPECT_EQ(all, line);
    // The paste buffer is emptied first, then given the new chain, so that the second call frees
    // all of its blocks.
    ed_free_paste_buffer();
    text_clip = r;
    ed_free_paste_buffer();
}

TEST_F(ClipText, PlainTextPutThereByAnotherProgramIsPastedAtTheCursor) {
    load("ab^cd¶");
    put_foreign({{CF_TEXT, text_of("X\r\nY")}});
    EXPECT_EQ(ed_paste_text(), 1);
    // The first pasted paragraph joins the text before the cursor and the last one the text after
    // it, so two lines add only one paragraph.
    EXPECT_EQ(text(), "ab[X¶Y]cd¶") << "pasted and selected";
}

TEST_F(ClipText, ACutTheClipboardRefusesRemovesNothingAndSaysSo) {
    load("a[bc]d¶");
    alert_rec_clear();
    // The clipboard can be open for one user at a time, so the cut can't get it.
    ASSERT_TRUE(OpenClipboard(nullptr)); // another program holds the clipboard open
    EXPECT_EQ(ed_cut_copy_text(1), 0);
    CloseClipboard();
    // The cut must put its text on the clipboard before it removes anything, or a refusal would
    // lose the selection.
    EXPECT_EQ(text(), "a[bc]d¶");
    EXPECT_EQ(alerts(), std::vector<int16_t>{MSG_CLIP_TEXT_FAILED});
}

TEST_F(ClipText, BadTextBlocksPasteNothing) {
    load("a[bc]d¶");
    ed_cut_copy_text(0);
    Bytes good = clip_bytes(clip_format_ids[CLIPF_TEXT]);
    ASSERT_GE(good.size(), 40u);
    // Without the extra byte the block is exactly as long as its contents, so the loop over
    // shorter lengths below must fail at each one.
    good.pop_back();
    // Each case changes one byte at an offset of the block. The data are 5 bytes at 34, so a
    // length of 60 would reach 94 in a block of 39.
    struct Case {
        const char *what;
        size_t at;
        uint8_t value;
    } cases[] = {
        {"more blocks than records", 0, 9},
        {"no blocks", 0, 0},
        {"a start past the block", 2, 9},
        {"an end past the block", 4, 200},
        {"data pointer past the block", 24, 200},
        {"a data length past the block", 28, 60},
        {"a zero data length", 28, 0},
        {"a tag-name list the block does not have", 30, 16},
        {"a name list not of whole names", 30, 3},
        {"a kind of block that does not exist", 6, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Bytes bad = good;
        bad[c.at] = c.value;
        // This case needs more than one byte: byte 6 empties the name, byte 7 then gives the kind,
        // 9, and the flags mark the block as part of a table.
        if (std::string(c.what) == "a kind of block that does not exist") {
            bad[7] = 9;
            bad[22] |= TB_TABLE_A;
            bad[23] |= TB_TABLE_A >> 8;
        }
        TEXTRANGE r{};
        EXPECT_EQ(clip_text_from_block(bad.data(), (uint32_t)bad.size(), &r), 0);
        // A refused block must not leave a range that claims to hold text, since its owner would
        // free or paste it.
        EXPECT_FALSE(r.held);
    }
    // Tries every length short of the whole, from 0 up, so a cut within the head, the record or
    // the data is refused alike.
    for (uint32_t cut = 0; cut < good.size(); cut++) {
        TEXTRANGE r{};
        EXPECT_EQ(clip_text_from_block(good.data(), cut, &r), 0) << "cut at " << cut;
    }
    TEXTRANGE r{};
    // The unspoiled block still pastes, which shows that the cases above fail for their one change
    // and not for a common reason.
    ASSERT_EQ(clip_text_from_block(good.data(), (uint32_t)good.size(), &r), 1);
    EXPECT_EQ(chain(r), "abcd¶|1-3");
    mem_h_free(r.first);
}

TEST_F(ClipText, APasteThatRunsOutOfMemoryFreesWhatItBuilt) {
    load("a[b¶cc¶d]e¶");
    ed_cut_copy_text(0);
    // The copied text has three paragraphs, so the failure is made to strike at three successive
    // points, with none, one or two steps done before it.
    for (int fail_at = 0; fail_at < 3; fail_at++) {
        SCOPED_TRACE(fail_at);
        ed_fault_countdown = fail_at;
        TEXTRANGE r{};
        EXPECT_EQ(clip_paste_text_data(&r), 0);
        // Switched off at once: a countdown left running would make later allocations fail.
        ed_fault_countdown = -1;
        EXPECT_FALSE(r.held);
    }
}

TEST_F(ClipText, OtherProgramsFormatsAreKeptExceptPicturesAndComeBack) {
    const UINT theirs = RegisterClipboardFormat("Their Own Format");
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    // The bitmap is there to be dropped; the plain text and the private format are there to be
    // kept.
    SetClipboardData(CF_BITMAP, CreateBitmap(2, 2, 1, 24, nullptr));
    HGLOBAL t = GlobalAlloc(GMEM_MOVEABLE, 3);
    std::memcpy(GlobalLock(t), "hi", 3);
    GlobalUnlock(t);
    SetClipboardData(CF_TEXT, t);
    HGLOBAL o = GlobalAlloc(GMEM_MOVEABLE, 2);
    std::memcpy(GlobalLock(o), "\x01\x02", 2);
    GlobalUnlock(o);
    SetClipboardData(theirs, o);
    CloseClipboard();

    load("a[bc]d¶");
    // The copy empties the clipboard, so the other program's data must be saved before that.
    ed_cut_copy_text(0);
    EXPECT_EQ(clip_bytes(CF_TEXT), text_of("bc"));
    EXPECT_TRUE(clip_foreign_saved != nullptr);
    // Restoring puts the saved formats in place of the program's own and uses the saved copy up,
    // as the last checks show.
    clip_foreign_restore();
    EXPECT_EQ(clip_bytes(CF_TEXT), text_of("hi"));
    EXPECT_EQ(clip_bytes(theirs), (Bytes{1, 2}));
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_BITMAP)) << "a bitmap is not kept";
    EXPECT_FALSE(IsClipboardFormatAvailable(clip_format_ids[CLIPF_TEXT]));
    EXPECT_TRUE(clip_foreign_saved == nullptr);
}

TEST_F(ClipText, AMetafileGetsATrailerWithItsExtents) {
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / ("ct" + std::to_string(getpid() % 100000));
    fs::create_directories(dir);
    struct Case {
        int16_t x, y;
        uint16_t want_x, want_y;
    } cases[] = {{-2540, -1905, 2540, 1905}, {0, 500, 1000, 1000}, {300, 0, 1000, 1000}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.x);
        fs::path f = dir / "PIC.WMF";
        {
            // Opening the file for output empties it, so each case appends its trailer to the bare
            // four bytes and not to the trailer before.
            std::ofstream o(f, std::ios::binary);
            o << "META";
        }
        METAFILEPICT mp{};
        mp.mm = MM_ANISOTROPIC;
        // The metafile handle stays null: the trailer is made from the extents alone.
        mp.xExt = c.x;
        mp.yExt = c.y;
        std::string dos = "Z:" + f.string();
        for (char &ch : dos)
            if (ch == '/')
                ch = '\\';
        ASSERT_EQ(clip_append_trailer(dos.c_str(), &mp), 1);
        std::ifstream in(f, std::ios::binary);
        Bytes got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        Bytes want = {'M', 'E', 'T', 'A', 'L', 'M', 'M', 'F'};
        put16(want, c.want_x);
        put16(want, c.want_y);
        // The trailer's own length: 4 + 2 + 2 + 2 + 4 bytes.
        put16(want, 14);
        for (uint8_t ch : {'L', 'M', 'M', 'F'})
            want.push_back(ch);
        EXPECT_EQ(got, want);
    }
    METAFILEPICT mp{};
    EXPECT_EQ(clip_append_trailer("Z:\\no\\such\\dir\\X.WMF", &mp), 0) << "no file, no trailer";
    fs::remove_all(dir);
}

} // namespace
