// MultiMate documents in memory: the block layout both ways (pages, links,
// format lines, the header), the text codes read into the text stream and
// written back, and random documents read, written and read again.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "mmdoc.h"
#include "mmfilter/mmfilter.h"

namespace {

using namespace mmdoc;

// Each char is converted by value, so "\xE1" becomes the byte E1h even where char is signed.
Bytes B(const std::string &s) {
    return Bytes(s.begin(), s.end());
}

// An attribute record of the text stream.
Bytes rec(uint8_t font, uint8_t size, uint16_t word, uint8_t colour = 0xFF, uint8_t jump = 0,
          uint8_t kern = 0, uint8_t end = 0x18) {
    // The word goes low byte first and the record is nine bytes between its two marks:
    // rec_word(0x0702) gives 18 FF FF 02 07 FF 00 00 18. An end byte of 1 instead of 18h is what
    // the reader gives for a K kern.
    return {0x18, font, size, static_cast<uint8_t>(word), static_cast<uint8_t>(word >> 8), colour,
            jump, kern, end};
}
// FFh for font, size and colour stands for no value of its own, so only the word differs from the
// tag's attributes.
Bytes rec_word(uint16_t word) {
    return rec(0xFF, 0xFF, word);
}
const uint16_t PLAIN = 0x7FFF; // the word of the tag's attributes

// The text stream of a one-page document's first paragraph.
Bytes first_text(const Bytes &text, uint16_t options = 0) {
    // make_doc puts the format line before the text, so every test that comes through here also
    // checks that the reader drops it. A document that yields no paragraph answers empty bytes
    // rather than failing on ps[0].
    auto ps = read_doc(make_doc({text}), options);
    return ps.empty() ? Bytes{} : ps[0].text;
}

// One paragraph to write. The tag line is given whole, with its @ and " = ", as mm_write_tagline
// takes it; as_out builds the same form from a paragraph that was read.
struct Out {
    std::string tagline; // "" none
    Bytes text;          // the stream, its 19h added when missing
};

// Runs the writer over the paragraphs and answers the file's bytes, also when the writer reports
// failure. A caller passes its own file to set a write limit, and ok to see the result of
// mm_writer_finish.
Bytes write_doc(const std::vector<Out> &paras, bool marker = false, MEMFILE *into = nullptr,
                int *ok = nullptr) {
    MEMFILE local;
    MEMFILE &m = into ? *into : local;
    MMFILE f{&m, mem_read, mem_write};
    // The writer and its buffer are static and shared by all calls, so each call must start with
    // mm_writer_init or it would go on with the document before it.
    static MMWRITER w;
    static uint8_t work[4104];
    // id_of adds 10 to a font slot, which is why slot 3 comes out as <F13> in the expected texts.
    mm_writer_init(&w, &f, work, sizeof work, id_of);
    if (marker)
        mm_write_marker(&w, FLT_MARKER_TEXT);
    // The order matters: the marker precedes all paragraphs, and each tag line is written just
    // before the paragraph it belongs to.
    for (const Out &o : paras) {
        if (!o.tagline.empty())
            mm_write_tagline(&w, o.tagline.c_str(), o.tagline.size());
        Bytes t = o.text;
        // The empty test must come first, as back() on an empty vector is undefined. A stream
        // whose last byte is already 19h is taken as closed and gets no second one.
        if (t.empty() || t.back() != 0x19)
            t.push_back(0x19);
        mm_write_para(&w, t.data(), t.size());
    }
    // Must run before the data is taken. Results of the single write calls are not looked at; a
    // failure on the way is expected to show here as 0.
    int r = mm_writer_finish(&w);
    if (ok)
        *ok = r;
    return m.data;
}

// The text bytes of a written document: its blocks' bytes in chain order
// without the link bytes and the first format line.
Bytes text_of(const Bytes &file) {
    Bytes all;
    // Starts at page 0's first block and follows the link table until an entry below 2, so text
    // that runs on to page 1 is not returned. The guard of 300 is above the 254 possible text
    // blocks and only stops a chain that loops.
    unsigned b = file[0 + MM_BLOCK];
    for (int guard = 0; b >= 2 && guard < 300; guard++) {
        all.insert(all.end(), file.begin() + b * MM_BLOCK + 2, file.begin() + (b + 1) * MM_BLOCK);
        b = file[MM_BLOCK + 256 + b];
    }
    // Drops the 70 bytes of the format line: 4 bytes, 65 dots and the AEh. The document must have
    // at least one text block.
    all.erase(all.begin(), all.begin() + FORMAT_LINE.size());
    // The rest of the last block is zero fill. A zero that ended the text itself would be dropped
    // with it.
    while (!all.empty() && all.back() == 0)
        all.pop_back();
    return all;
}

// Comparing these strings instead of the byte vectors makes a failed test print readable text:
// {0xB2, 'b'} shows as \xB2b. A backslash in the data is not escaped.
std::string show(const Bytes &b) {
    std::string s;
    char t[8];
    for (uint8_t c : b) {
        if (c >= 32 && c < 127) {
            s += static_cast<char>(c);
        } else {
            snprintf(t, sizeof t, "\\x%02X", c);
            s += t;
        }
    }
    return s;
}

struct Out;
// Declared here because the read tests below also write their fixtures back, while the two
// functions stand with the round trips.
std::string shown(const Bytes &t);
std::vector<Out> as_out(const std::vector<Para> &ps);

// ---- Block layout ----

TEST(MmBlocks, ShortDocumentIsHeaderTablesAndOneBlock) {
    // The sizes are chosen to fill the block exactly: 70 bytes of format line, 439 letters and the
    // AEh make the 510 text bytes of one block.
    Bytes text(439, 'a');
    Bytes file = write_doc({{"", text}}); // 439 letters and the AEh: 440 text bytes
    ASSERT_EQ(file.size(), 3u * MM_BLOCK);
    // The three blocks in file order: header, tables, text. The page table takes the first 256
    // bytes of the second, the link table the other 256.
    const uint8_t *hdr = file.data(), *tab = file.data() + MM_BLOCK, *blk = file.data() + 2 * MM_BLOCK;
    EXPECT_EQ(blk[0], 1) << "the last block's first byte is 1";
    EXPECT_EQ(blk[1], 0) << "and its second the previous block of its page, none";
    EXPECT_EQ(Bytes(blk + 2, blk + 72), FORMAT_LINE);
    // Offset 511, the block's last byte: 2 link bytes, 70 of format line and 439 letters come
    // before it.
    EXPECT_EQ(blk[72 + 439], 0xAE);
    EXPECT_EQ(tab[0], 2) << "page 0 begins at block 2";
    EXPECT_EQ(tab[256 + 0], 2) << "link entry 0: the last text block";
    EXPECT_EQ(tab[256 + 1], 1);
    EXPECT_EQ(tab[256 + 2], 1) << "block 2 ends its page";
    EXPECT_EQ(std::string(hdr, hdr + 20), std::string(20, ' '));
    EXPECT_EQ(std::string(hdr + 404, hdr + 421), "01/01/80010/01/80");
    EXPECT_EQ(hdr[483], 100);
    EXPECT_EQ(hdr[492], 68);
    EXPECT_EQ(hdr[507], 1);
    EXPECT_EQ(hdr[508], 1) << "pages begun";
    EXPECT_EQ(hdr[510], 1) << "the document's mark";
    EXPECT_EQ(read_doc(file)[0].text, text);
}

TEST(MmBlocks, APageHoldsSixBlocksAndTheNextBeginsWithItsFormatLine) {
    // 2989 letters and the AEh fill page 0; one letter more begins page 1.
    for (size_t letters : {2989u, 2990u}) {
        Bytes file = write_doc({{"", Bytes(letters, 'x')}});
        const uint8_t *tab = file.data() + MM_BLOCK;
        if (letters == 2989) {
            // Header, tables and six text blocks make eight. Were page 1 begun as soon as page 0
            // is full, there would be a ninth.
            EXPECT_EQ(file.size(), 8u * MM_BLOCK) << "blocks 2 to 7";
            EXPECT_EQ(file[MM_BLOCK * 7 + 0], 1) << "block 7 is the last";
            EXPECT_EQ(file[0 + 508], 1);
            continue;
        }
        // From here on only the case of 2990 letters is checked.
        ASSERT_EQ(file.size(), 9u * MM_BLOCK);
        for (unsigned b = 2; b < 7; b++) {
            // In a block that is not the last, the first byte names the previous block of the
            // page, 0 for the page's first, and the second byte the next one. The link table must
            // agree with the second byte.
            EXPECT_EQ(file[b * MM_BLOCK + 0], b == 2 ? 0 : b - 1) << b;
            EXPECT_EQ(file[b * MM_BLOCK + 1], b + 1) << b;
            EXPECT_EQ(tab[256 + b], b + 1) << b;
        }
        EXPECT_EQ(file[7 * MM_BLOCK + 1], 1) << "the sixth block ends page 0";
        EXPECT_EQ(tab[256 + 7], 1);
        EXPECT_EQ(tab[1], 8) << "page 1 begins at block 8";
        EXPECT_EQ(Bytes(file.begin() + 8 * MM_BLOCK + 2, file.begin() + 8 * MM_BLOCK + 72), FORMAT_LINE);
        EXPECT_EQ(file[8 * MM_BLOCK + 72], 0xAE) << "the paragraph's end opens page 1";
        EXPECT_EQ(file[0 + 508], 2);
        // The last text block has moved from 7 to 8, and entry 0 must follow it.
        EXPECT_EQ(tab[256 + 0], 8);
        auto ps = read_doc(file);
        ASSERT_EQ(ps.size(), 1u);
        EXPECT_EQ(ps[0].text, Bytes(letters, 'x')) << "format lines read as nothing";
    }
}

TEST(MmBlocks, ReaderFollowsPagesAndLinksAndDropsFormatLines) {
    // Two pages, the second starting at a block of its own; page 0's text
    // runs over two blocks.
    Bytes p0 = cat({B("one"), Bytes(600, 'o'), {0xAE}});
    // Page 0 takes 70 + 604 = 674 bytes, so blocks 2 and 3, and page 1 begins at block 4. The
    // reader has to go back to the page table to find it.
    Bytes p1 = cat({B("two"), {0xAE}});
    auto ps = read_doc(make_doc({p0, p1}));
    ASSERT_EQ(ps.size(), 2u);
    EXPECT_EQ(ps[0].text, cat({B("one"), Bytes(600, 'o')}));
    EXPECT_EQ(ps[1].text, B("two"));
    // A block that starts with other bytes keeps them.
    EXPECT_EQ(first_text(B("plain")), B("plain"));
    // Without a format line the text starts right after the link bytes, and its first bytes must
    // not be taken for one.
    ps = read_doc(make_doc({B("kept")}, false));
    EXPECT_EQ(ps[0].text, B("kept"));
}

TEST(MmBlocks, E1AndD9BothWays) {
    // E1h in a file is the host's D9h, while D9h and 00h in a file read as nothing. Writing turns
    // D9h back into E1h; a host E1h needs the code <225>, as the write tests show.
    EXPECT_EQ(first_text({'a', 0xE1, 'b', 0xD9, 'c', 0x00, 'd'}), Bytes({'a', 0xD9, 'b', 'c', 'd'}));
    Bytes file = write_doc({{"", {0xD9, 'x'}}});
    EXPECT_EQ(text_of(file), Bytes({0xE1, 'x', 0xAE}));
}

TEST(MmBlocks, ChainsThatLoopOrRunLongEndTheText) {
    // Block 2 links to itself: read once.
    Bytes file = make_doc({B("loop loop")});
    // make_doc had ended the page here with a 1.
    file[MM_BLOCK + 256 + 2] = 2;
    auto ps = read_doc(file);
    ASSERT_EQ(ps.size(), 1u);
    EXPECT_EQ(ps[0].text, B("loop loop"));
    // Every page table entry names block 2 again.
    file = make_doc({B("once")});
    // Only the page table is overwritten; the link table behind it stays good, so block 2 by
    // itself is read normally and the test is about the repeated pages.
    memset(file.data() + MM_BLOCK, 2, 256);
    ps = read_doc(file);
    ASSERT_EQ(ps.size(), 1u);
    EXPECT_EQ(ps[0].text, B("once"));
    // No tables at all: nothing.
    EXPECT_TRUE(read_doc(Bytes(100, 0)).empty());
}

TEST(MmBlocks, ShortLastBlockReadsAsZerosNotAsEarlierText) {
    // A document of three text blocks cut in its last block; a small work
    // buffer makes the earlier blocks' bytes stay in it.
    Bytes p = cat({Bytes(1400, 'a'), {0xAE}});
    Bytes file = make_doc({p});
    // Leaves ten bytes of block 4: its two link bytes and eight letters. The paragraph's AEh is
    // cut off, so the paragraph ends with the document.
    file.resize(4 * MM_BLOCK + 10);
    auto ps = read_doc(file, 0, 520);
    ASSERT_EQ(ps.size(), 1u);
    // Two full blocks less the format line give 950 letters, and the cut block 8 more. Stale bytes
    // taken from the buffer would make the text longer than these 958.
    Bytes want = Bytes(1020 - FORMAT_LINE.size() + 8, 'a');
    EXPECT_EQ(ps[0].text, want);
}

TEST(MmBlocks, WorkBufferSizesGiveTheSameText) {
    // The first paragraph is long enough to push "end" into the seventh block of the page.
    // Comparing the second paragraph thus needs all refills of the buffer before it to have gone
    // right.
    Bytes p = cat({Bytes(3000, 'q'), {0xAE}, B("end"), {0xAE}});
    Bytes file = make_doc({p});
    auto want = read_doc(file);
    // 520, 1032 and 4104 are one, two and eight blocks plus 8 bytes, 1031 is a byte short of the
    // second, and 60000 is near the top of the 16-bit size.
    for (uint16_t size : {520, 1031, 1032, 4104, 60000})
        EXPECT_EQ(read_doc(file, 0, size)[1].text, want[1].text) << size;
}

TEST(MmBlocks, WriterStopsBeforeBlock255WouldClose) {
    // 254 text blocks of 510 bytes less the format lines: 129540 - 43 * 70.
    std::vector<Out> paras;
    // Each paragraph takes 2001 bytes with its AEh. Seventy need 140070 bytes against a room of
    // 126530, sixty need 120060 and fit.
    for (int i = 0; i < 70; i++)
        paras.push_back({"", Bytes(2000, 'z')});
    // Starts as neither 0 nor 1, so a result that was not stored fails both checks.
    int ok = -1;
    Bytes file = write_doc(paras, false, nullptr, &ok);
    EXPECT_EQ(ok, 0) << "the document does not fit";
    // Block numbers are single bytes in the tables, so 255 is the highest and a file has at most
    // 256 blocks, also when the writer gives up.
    EXPECT_LE(file.size(), 256u * MM_BLOCK);
    // What fits is written whole.
    paras.resize(60);
    file = write_doc(paras, false, nullptr, &ok);
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(read_doc(file).size(), 60u);
}

TEST(MmBlocks, AShortWriteFailsTheDocument) {
    MEMFILE m;
    // Falls inside block 1: a write of 512 bytes at offset 512 would be answered with 188. The
    // writer has to notice the short count and report it at the end.
    m.write_limit = 700;
    int ok = -1;
    write_doc({{"", B("text")}}, false, &m, &ok);
    EXPECT_EQ(ok, 0);
}

// ---- Reading the text ----

struct ReadCase {
    const char *what;
    uint16_t options;
    // The page's text bytes without format line. No AEh is needed, as the end of the document
    // closes the paragraph.
    Bytes in;
    // The expected stream of the first paragraph, without its closing 19h.
    Bytes want;
    const char *name; // nullptr: no tag line
};

TEST(MmRead, Codes) {
    const uint16_t Q = FLTOPT_QUOTES;
    // The reserved bytes that follow a footnote's text. They are not in the item's length:
    // <$Fnote> has length 5, four letters and the 1Bh. An equation's 21 reserved bytes stand
    // before its text and do count: 21 + 2 + 1 = 24.
    Bytes zeros22(22, 0);
    // Some values worked out: <F12> gives slot 2 through slot_of, <%-3> is stored as FDh, and
    // <P10.5> is size 10 with the word's top bit set, 7FFFh becoming FFFFh. In A<K5V> the kern
    // goes into a record placed before the A, so the reader has to insert bytes ahead of text it
    // has already stored.
    const ReadCase cases[] = {
        {"blanks after a blank", 0, B("a   b"), {'a', ' ', 0x15, 0x15, 'b'}, nullptr},
        {"quote after a blank opens, after a letter closes",
         Q,
         B("a \"b\""),
         {'a', ' ', 0xA9, 'b', 0xAA},
         nullptr},
        {"quote after a digit stays straight", Q, B("\"5\" x\""), {0xA9, '5', '"', ' ', 'x', 0xAA}, nullptr},
        {"quote after a letter with none open", Q, B("ab\""), B("ab\""), nullptr},
        {"quotes off", 0, B("\"a\""), B("\"a\""), nullptr},
        {"two hyphens", Q, B("a--b"), {'a', 0xC5, 'b'}, nullptr},
        {"doubled signs", 0, B("<<a>>"), B("<a>"), nullptr},
        {"character codes", 0, B("<65><0><300>x<225><25>"), {'A', 'x', 0xE1}, nullptr},
        {"weight and italic", 0, B("<BI>x"), cat({rec_word(0x0706), B("x")}), nullptr},
        {"styles do not carry over", 0, B("<BI>x<U>y"),
         cat({rec_word(0x0706), B("x"), rec_word(0x0009), B("y")}), nullptr},
        {"half point", 0, B("<P10.5>x"), cat({rec(0xFF, 10, 0xFFFF), B("x")}), nullptr},
        {"no half point", 0, B("<P10.4>x"), cat({rec(0xFF, 10, PLAIN), B("x")}), nullptr},
        {"kern K spent on the character before", 0, B("A<K5V>"),
         cat({rec(0xFF, 0xFF, PLAIN, 0xFF, 0, 5, 1), B("A"), rec_word(0x0011)}), nullptr},
        {"kern % stays", 0, B("<%-3>x"), cat({rec(0xFF, 0xFF, PLAIN, 0xFF, 0, 0xFD), B("x")}), nullptr},
        {"font, colour, jump", 0, B("<F12C3J2>x"), cat({rec(2, 0xFF, PLAIN, 3, 2), B("x")}), nullptr},
        {"font without a number", 0, B("<F>x"), cat({rec_word(PLAIN), B("x")}), nullptr},
        {"specials in their order",
         0,
         B("<T|+~_N-R>"),
         {0x0D, 0x16, 0x15, 0x11, 0x12, 0x13, 0x14, 0x09},
         nullptr},
        {"footnote item", 0, B("<$Fnote> x"), cat({{0x1A, 5, 0, 2}, B("note"), zeros22, {0x1B}, B(" x")}),
         nullptr},
        {"unknown item letter is text", 0, B("<$Zq"), B("Zq"), nullptr},
        {"a lone > is dropped", 0, B("a>b"), B("ab"), nullptr},
        {"equation item", 0, B("<$Exy>"), cat({{0x1A, 24, 0, 6, 2, 0}, Bytes(19, 0), B("xy"), {0x1B}}),
         nullptr},
        {"tag line", 0, B("@BODY TEXT = hello"), B("hello"), "BODY TEXT"},
        {"two at signs", 0, B("@@x"), B("@x"), nullptr},
        {"at sign later", 0, B("x@y"), B("x@y"), nullptr},
        {"tag after a record", 0, cat({{0xB2}, B("@Head = t")}), cat({rec_word(0x0702), B("t")}), "Head"},
        {"tag names keep 15 characters", 0, B("@ABCDEFGHIJKLMNOPQ= t"), B("t"), "ABCDEFGHIJKLMNO"},
        {"tag name with a code", 0, B("@Caf<130> = t"), B("t"), "Caf\x82"},
        {"bold toggles",
         0,
         {0xB2, 'b', 0xB2, 'n'},
         cat({rec_word(0x0702), B("b"), rec_word(PLAIN), B("n")}),
         nullptr},
        {"underline on and off",
         0,
         {0xFF, 0x01, 'u', 0xFF, 0x03, 'n'},
         cat({rec_word(0x0409), B("u"), rec_word(PLAIN), B("n")}),
         nullptr},
        {"strike-through", 0, {0xC5, 's'}, cat({rec_word(0x0441), B("s")}), nullptr},
        {"half lines",
         0,
         {0x18, 'u', 0x19, 'n', 0x19, 'd'},
         cat({rec_word(0x0421), B("u"), rec_word(PLAIN), B("n"), rec_word(0x0411), B("d")}),
         nullptr},
        {"a record after a record replaces it",
         0,
         {0xB2, 0xC5, 'x'},
         cat({rec_word(0x0742), B("x")}),
         nullptr},
        {"tabs, hyphen, required space", 0, {0x09, 0xFE, 0xAF, 0xF7, 0xED}, {9, 9, 9, 0x16, 0x15}, nullptr},
        {"format line inside the text", 0, cat({B("a"), {0xB3}, B("...."), {0x0D}, B("b")}), B("ab"),
         nullptr},
        {"dropped specials", 0, {'a', 0x7F, 0x9E, 0xB0, 0x01, 'b'}, B("ab"), nullptr},
        {"characters kept", 0, {0x80, 0x9D, 0xA0, 0xAD}, {0x80, 0x9D, 0xA0, 0xAD}, nullptr},
    };
    for (const ReadCase &c : cases) {
        auto ps = read_doc(make_doc({c.in}), c.options);
        // Fatal, because the checks below use ps[0].
        ASSERT_FALSE(ps.empty()) << c.what;
        EXPECT_EQ(show(ps[0].text), show(c.want)) << c.what;
        EXPECT_EQ(ps[0].tagged, c.name != nullptr) << c.what;
        if (c.name) {
            EXPECT_EQ(ps[0].name, c.name) << c.what;
        }
        // Written and read again, every fixture shows the same.
        auto back = read_doc(write_doc(as_out(ps)), c.options);
        ASSERT_EQ(back.size(), ps.size()) << c.what;
        // Compared by what is shown, not byte for byte: the writer switches bold and the like off
        // before the paragraph's end, so the second reading can have a record more.
        EXPECT_EQ(shown(back[0].text), shown(ps[0].text)) << c.what;
        EXPECT_EQ(back[0].name, ps[0].name) << c.what;
    }
}

TEST(MmRead, ParagraphsFlagsAndTheEnd) {
    // The 0Dh ends a paragraph just as AEh does, which makes three. The last one closes with an
    // AEh and so carries no end flag; the empty end paragraph after it is dropped by read_doc.
    // Without the AEh, as in the second document, the flag is on the text's own paragraph.
    auto ps = read_doc(make_doc({cat({B("a"), {0x0D}, B("<$Fn>b"), {0xAE}, B("<$&x>"), {0xAE}})}));
    ASSERT_EQ(ps.size(), 3u);
    EXPECT_EQ(ps[0].flags, 0);
    EXPECT_EQ(ps[1].flags, FLTPF_FOOTREFS);
    EXPECT_EQ(ps[2].flags, FLTPF_ANCHORS);
    // The end mark after the last block ends the document.
    ps = read_doc(make_doc({B("last")}));
    ASSERT_EQ(ps.size(), 1u);
    EXPECT_EQ(ps[0].flags & FLTPF_END, FLTPF_END);
}

TEST(MmRead, ItemsCloseAtTheParagraphEndAndNestTenDeep) {
    Bytes t = first_text(B("<$Iab"));
    // The missing closing sign is supplied, and the length 3 counts the two letters and the added
    // 1Bh.
    EXPECT_EQ(t, cat({{0x1A, 3, 0, 0}, B("ab"), {0x1B}}));
    std::string in;
    for (int i = 0; i < 11; i++)
        in += "<$I";
    Bytes deep = first_text(B(in + "x"));
    int opens = 0;
    // Both the mark and the type byte are tested, so that a length byte of 1Ah is not taken for an
    // item.
    for (size_t i = 0; i + 3 < deep.size(); i++)
        if (deep[i] == 0x1A && deep[i + 3] == 0)
            opens++;
    EXPECT_EQ(opens, 10);
    EXPECT_NE(std::find(deep.begin(), deep.end(), 'I'), deep.end()) << "the eleventh is text";
}

TEST(MmRead, LongParagraphsAreCutWithTheirItemsClosed) {
    struct {
        const char *what;
        // Codes placed before the long text so that one or two items are still open when the node
        // is full.
        std::string head;
    } cases[] = {{"plain", ""}, {"rule item", "<$R"}, {"note in a note", "<$F<$O"}, {"equation", "<$E"}};
    for (const auto &c : cases) {
        Bytes in = cat({B(c.head), Bytes(9000, 'w'), {0xAE}, B("next")});
        auto ps = read_doc(make_doc({in}));
        // read_doc stops at the first status other than 0, so "next" must not appear.
        ASSERT_EQ(ps.size(), 1u) << c.what << ": the import ends with the cut paragraph";
        EXPECT_EQ(ps[0].status, FLTST_TOO_LONG) << c.what;
        // The one added byte is the closing 19h, which has to fit in the node too.
        EXPECT_LE(ps[0].text.size() + 1, size_t(FLT_NODE_BYTES)) << c.what;
        // Being unsigned, a closing mark without an opening one wraps to a huge value, which also
        // fails the check for 0.
        size_t depth = 0, i = 0;
        const Bytes &t = ps[0].text;
        while (i < t.size()) {
            if (t[i] == 0x1A) {
                depth++;
                // Steps over the whole four-byte head, as a length byte can equal 1Ah or 1Bh.
                i += 4;
            } else {
                if (t[i] == 0x1B)
                    depth--;
                i++;
            }
        }
        EXPECT_EQ(depth, 0u) << c.what << ": every item closed";
    }
}

TEST(MmRead, FontCallBackOnlyForANumber) {
    // Static because the call-back is a plain function pointer and its lambda can capture nothing.
    // It is set to 0 apart from its declaration so that a repeated run of the test counts afresh.
    static int calls;
    calls = 0;
    MEMFILE m{make_doc({B("<F>a<F15>b")})};
    MMFILE f{&m, mem_read, nullptr};
    // The reader is set up by hand here because read_doc has slot_of built in.
    static MMBREADER b;
    static MMREADER r;
    static uint8_t work[4104], node[FLT_NODE_BYTES];
    mm_breader_init(&b, &f, work, sizeof work);
    mm_reader_init(
        &r, &b, 0, [](uint16_t id) -> uint16_t { return calls++, static_cast<uint16_t>(id - 10); },
        FLT_MARKER_TEXT);
    MMPARA p;
    mm_read_para(&r, node, &p);
    EXPECT_EQ(calls, 1);
    // <F> gives a nine-byte record at 0 and the letter a stands at 9, so the second record begins
    // at 10 and its font byte is at 11: 15 - 10 = 5.
    EXPECT_EQ(node[10 + 1], 5);
}

// ---- Writing the text ----

struct WriteCase {
    const char *what;
    // Given without the closing 19h, which write_doc adds.
    Bytes stream;
    Bytes want; // the text bytes, AEh included
};

TEST(MmWrite, Codes) {
    // The item with its 22 reserved bytes as the reader makes it; none of them may show up in the
    // written text.
    Bytes note = cat({{0x1A, 5, 0, 2}, B("note"), Bytes(22, 0), {0x1B}});
    // Switches are undone before an item and at the paragraph's end. For the footnote in bold that
    // gives B2h before the item, B2h to resume after it and B2h again to end, hence two in a row.
    // A fixed space (15h) becomes EDh after a letter but a plain blank after a blank, since the
    // reader turns repeated blanks into 15h by itself.
    const WriteCase cases[] = {
        {"signs doubled", B("a<b>c"), cat({B("a<<b>>c"), {0xAE}})},
        {"at sign first", B("@x@"), cat({B("@@x@"), {0xAE}})},
        {"at sign after a first record", cat({rec_word(0x0702), B("@")}), {0xB2, '@', '@', 0xB2, 0xAE}},
        {"host E1 and D9", {0xE1, 0xD9}, cat({B("<225>"), {0xE1, 0xAE}})},
        {"other specials", {0xA9, 0x7F, 0xFF}, cat({B("<169><127><255>"), {0xAE}})},
        {"bold on and off",
         cat({rec_word(0x0702), B("b"), rec_word(PLAIN), B("n")}),
         {0xB2, 'b', 0xB2, 'n', 0xAE}},
        {"italic is a host code", cat({rec_word(0x0405), B("i")}), cat({B("<MI>i"), {0xAE}})},
        {"ends in bold", cat({rec_word(0x0702), B("b")}), {0xB2, 'b', 0xB2, 0xAE}},
        {"footnote in bold", cat({rec_word(0x0702), B("a"), note}),
         cat({{0xB2, 'a', 0xB2}, B("<$Fnote>"), {0xB2, 0xB2, 0xAE}})},
        {"half a point", cat({rec(0xFF, 10, 0xFFFF), B("x")}), cat({B("<P10.5>x"), {0xAE}})},
        {"font through the call-back", cat({rec(3, 0xFF, PLAIN), B("x"), rec_word(PLAIN)}),
         cat({B("<F13>x<F>"), {0xAE}})},
        {"underline and half lines",
         cat({rec_word(0x0409), B("u"), rec_word(0x0421), B("s")}),
         {0xFF, 0x01, 'u', 0x18, 0xFF, 0x03, 's', 0x19, 0xAE}},
        {"light weight", cat({rec_word(0x0100), B("l")}), cat({B("<L>l"), {0xAE}})},
        {"colour, jump, negative kern", cat({rec(0xFF, 0xFF, PLAIN, 4, 3, 0xFE), B("k")}),
         cat({B("<C4J3%-2>k"), {0xAE}})},
        {"line break, tab, hyphen, fixed spaces",
         {0x0D, 0x09, 0x16, 0x11, 0x12, 0x13, 0x14},
         cat({B("<R>"), {0xAF, 0xF7}, B("<_><~><+><|>"), {0xAE}})},
        {"fixed space after a letter and a blank", {'a', 0x15, ' ', 0x15}, {'a', 0xED, ' ', ' ', 0xAE}},
        {"other control bytes", {'a', 0x01, 0x1F, 'b'}, {'a', 'b', 0xAE}},
        {"equation writes its text only", cat({{0x1A, 24, 0, 6, 2, 0}, Bytes(19, 0), B("xy"), {0x1B}}),
         cat({B("<$Exy>"), {0xAE}})},
        // Two closing signs in a row would read as one literal sign.
        {"item ends in a row",
         {0x1A, 7, 0, 0, 0x1A, 2, 0, 0, 'x', 0x1B, 0x1B, '>'},
         cat({B("<$I<$Ix><>><>>>"), {0xAE}})},
        // MultiMate's own hyphen byte: a sign after it would end the item.
        {"hyphen inside an item", {0x1A, 3, 0, 0, 'a', 0x16, 0x1B}, cat({B("<$Ia"), {0xF7}, B(">"), {0xAE}})},
    };
    for (const WriteCase &c : cases) {
        Bytes file = write_doc({{"", c.stream}});
        EXPECT_EQ(show(text_of(file)), show(c.want)) << c.what;
    }
}

TEST(MmWrite, ItemEndsAndHyphensInItemsReadBack) {
    // The lengths are made anew in reading: the inner item has 2, its x and 1Bh, and the outer 4 +
    // 2 + 1 = 7. A separator that left a byte behind would change them, so the comparison is of
    // the exact stream.
    const Bytes streams[] = {{0x1A, 7, 0, 0, 0x1A, 2, 0, 0, 'x', 0x1B, 0x1B, '>'},
                             {0x1A, 3, 0, 0, 'a', 0x16, 0x1B, 'b'}};
    for (const Bytes &s : streams) {
        auto ps = read_doc(write_doc({{"", s}}));
        ASSERT_EQ(ps.size(), 1u);
        EXPECT_EQ(show(ps[0].text), show(s));
    }
}

TEST(MmWrite, TagLinesAndTheMarker) {
    // Byte 82h stands for itself in a tag line, but E1h has to go out as <225>, or it would be
    // read back as D9h.
    Bytes file = write_doc({{"@Caf\x82 \xE1 = ", B("t")}}, true);
    EXPECT_EQ(show(text_of(file)),
              show(cat({B("@PARAFILTR ON ="), {0xAE}, B("@Caf\x82 <225> = t"), {0xAE}})));
    auto ps = read_doc(file);
    // The marker is a paragraph of its own with its own AEh. read_doc hands it out; it is the
    // import entry that drops it.
    ASSERT_EQ(ps.size(), 2u);
    EXPECT_TRUE(ps[0].marker);
    EXPECT_EQ(ps[1].name, "Caf\x82 \xE1");
}

TEST(MmWrite, ItemsDeeperThanTenAreTheirText) {
    Bytes s;
    for (int i = 0; i < 12; i++)
        s = cat({{0x1A, static_cast<uint8_t>(s.size() + 2), 0, 0}, B("i"), s, {0x1B}});
    Bytes text = text_of(write_doc({{"", s}}));
    // Each item that is written as one has one $ in its code, so this counts them; the letters of
    // all twelve must still be there.
    EXPECT_EQ(std::count(text.begin(), text.end(), '$'), 10);
    EXPECT_EQ(std::count(text.begin(), text.end(), 'i'), 12);
    // Read back: ten items, the last holding the text of the other two.
    Bytes back = read_doc(make_doc({text}))[0].text;
    // Counting raw bytes works because no length byte gets in the way: they run 4, 10, 16 up to 58
    // in steps of 6 and so miss 1Ah, 1Bh and the letter i. Another depth or text needs this
    // checked again.
    EXPECT_EQ(std::count(back.begin(), back.end(), 0x1A), 10);
    EXPECT_EQ(std::count(back.begin(), back.end(), 0x1B), 10);
    EXPECT_EQ(std::count(back.begin(), back.end(), 'i'), 12);
}

// ---- Round trips ----

// Random documents of typed codes and MultiMate bytes: read, written and
// read again give the same paragraphs, and writing those again the same
// file. (Style letters come with a weight: a word without one, such as
// strike-through alone switched off again, has no code of its own.)
std::string random_source(std::mt19937 &g) {
    // Codes in angle signs, item openings, signs that are doubled or special, and raw MultiMate
    // bytes. Many are left unclosed or without meaning where they land, which the reader has to
    // cope with.
    static const char *pieces[] = {
        "<B>",  "<MI>", "<MU>",     "<D>",      "<P12>", "<P9.5>", "<C3>", "<J2>",  "<%4>",  "<F12>",
        "<F>",  "<BI>", "<MX>",     "<M^>",     "<MV>",  "<L>",    "<E>",  "<W3>",  "<R>",   "<N>",
        "<T>",  "<->",  "<_>",      "<~>",      "<+>",   "<|>",    "<<",   ">>",    "<$F",   "<$I",
        "<$S",  "<$E",  "<$R",      "<$O",      "<$&",   ">",      "@",    "  ",    "\xB2",  "\xC5",
        "\x18", "\x19", "\xFF\x01", "\xFF\x03", "\xAF",  "\xED",   "\xF7", "<225>", "<169>", "<128>"};
    std::string s;
    if (g() % 3 == 0)
        s += "@Tag" + std::to_string(g() % 5) + " = ";
    int n = static_cast<int>(g() % 40);
    for (int i = 0; i < n; i++) {
        // One step in three adds a piece, the others a single byte from 20h to FFh.
        unsigned k = g() % 3;
        if (k == 0) {
            s += pieces[g() % (sizeof pieces / sizeof *pieces)];
        } else {
            auto c = static_cast<char>(32 + g() % 224);
            // Special bytes are passed over here and come in through the pieces alone, so the text
            // can have fewer than n parts.
            if (!mm_is_special(static_cast<uint8_t>(c)))
                s += c;
        }
    }
    return s;
}

std::vector<Out> as_out(const std::vector<Para> &ps) {
    std::vector<Out> o;
    // A tagged paragraph with an empty name gets no tag line and is read back untagged. The
    // comparisons look at the name, which is empty in both cases.
    for (const Para &p : ps)
        o.push_back({p.tagged && !p.name.empty() ? "@" + p.name + " = " : "", p.text});
    return o;
}

// What a paragraph shows: each character with the attributes in force
// for it (the record's fields without its last byte) and its item
// nesting. Records that change nothing, or that the writer adds around
// an item whose text starts from the tag's attributes anyway, show alike.
std::string shown(const Bytes &t) {
    std::string out;
    // The state starts as the tag's attributes, so a first record that sets just these leaves no
    // trace in the result.
    Bytes plain = rec_word(PLAIN), state = plain;
    std::vector<Bytes> stack;
    for (size_t i = 0; i < t.size();) {
        uint8_t c = t[i];
        // The whole record is stepped over so that its values are not taken for codes. One cut
        // short by the end of the stream falls through and is shown as a character, which makes it
        // visible in a comparison.
        if (c == 0x18 && i + 9 <= t.size()) {
            state.assign(t.begin() + i, t.begin() + i + 9);
            i += 9;
        } else if (c == 0x1A && i + 4 <= t.size()) {
            out += "<item " + std::to_string(t[i + 3]) + ">";
            // Text in an item starts from the tag's attributes, and the text after it goes on with
            // those from before. The stack keeps them for each level.
            stack.push_back(state);
            state = plain;
            // An equation has 21 reserved bytes after its head. They are skipped by count because
            // the first is 2, not 0, and would be shown as a character.
            i += t[i + 3] == 6 ? 4 + 21 : 4;
        } else if (c == 0x1B) {
            out += "</item>";
            if (!stack.empty()) {
                state = stack.back();
                stack.pop_back();
            }
            i++;
        } else if (c == 0) {
            i++; // reserved bytes
        } else {
            // Leaves out the opening 18h and the end byte, keeping font, size, word, colour, jump
            // and kern.
            out += show({c}) + "{" + show(Bytes(state.begin() + 1, state.end() - 1)) + "}";
            i++;
        }
    }
    return out;
}

void expect_same(const std::vector<Para> &a, const std::vector<Para> &b, const std::string &ctx, bool exact) {
    // A fatal check leaves just this function, so the caller goes on; it prevents reading past the
    // shorter list below.
    ASSERT_EQ(a.size(), b.size()) << ctx;
    for (size_t i = 0; i < a.size(); i++) {
        EXPECT_EQ(a[i].name, b[i].name) << ctx << " paragraph " << i;
        if (exact)
            EXPECT_EQ(show(a[i].text), show(b[i].text)) << ctx << " paragraph " << i;
        else
            EXPECT_EQ(shown(a[i].text), shown(b[i].text)) << ctx << " paragraph " << i;
    }
}

TEST(MmRoundTrip, RandomDocuments) {
    // A fixed seed gives the same documents on each run, so the number in a failure message finds
    // the document again. Any change to the order or number of g() calls changes all documents
    // after it.
    std::mt19937 g(43);
    for (int doc = 0; doc < 200; doc++) {
        Bytes text;
        int paras = 1 + static_cast<int>(g() % 6);
        for (int p = 0; p < paras; p++) {
            text = cat({text, B(random_source(g)), {0xAE}});
        }
        auto first = read_doc(make_doc({text}));
        Bytes written = write_doc(as_out(first));
        auto second = read_doc(written);
        std::string ctx = "document " + std::to_string(doc) + ": " + show(text);
        // The first reading holds the stream of arbitrary source text, the second that of the
        // writer's own form, so just names and shown attributes are compared.
        expect_same(first, second, ctx, false);
        // What was written once is written again the same.
        Bytes again = write_doc(as_out(second));
        auto third = read_doc(again);
        expect_same(second, third, ctx, false);
        // From the second writing on nothing may change any more, down to the bytes of the file.
        EXPECT_EQ(show(write_doc(as_out(third))), show(again)) << ctx;
        // Stops at the first bad document. This also catches a fatal failure inside expect_same,
        // which does not end the loop by itself.
        if (HasFailure())
            break;
    }
}

TEST(MmRoundTrip, EveryCharacterAndLongDocuments) {
    Bytes all;
    // The counter is an int, as a uint8_t could not reach 256 and the loop would not end.
    for (int c = 32; c < 256; c++)
        all.push_back(static_cast<uint8_t>(c));
    std::vector<Out> chapter;
    // Each paragraph holds 224 characters, 6 codes and a blank, so forty come to over 9000 bytes
    // and need more than three pages. Every other one is tagged.
    for (int i = 0; i < 40; i++)
        chapter.push_back(
            {i % 2 ? "@Body = " : "", cat({all, {0x09, 0x0D, 0x15, 0x11, 0x14, 0x16}, B(" ")})});
    Bytes file = write_doc(chapter);
    auto ps = read_doc(file);
    ASSERT_EQ(ps.size(), chapter.size());
    for (size_t i = 0; i < ps.size(); i++)
        EXPECT_EQ(show(ps[i].text), show(chapter[i].text)) << i;
    // Holds to the byte because the tag lines above have the very form that as_out rebuilds from
    // the names.
    EXPECT_EQ(write_doc(as_out(ps)), file);
}

} // namespace
