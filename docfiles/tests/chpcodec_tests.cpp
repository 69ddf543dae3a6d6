// The chapter file: what the writer puts on each line, what the reader makes
// of every version, and the damaged files it refuses.
#include "chpfix.h"

#include <cstdio>

namespace {

// Joins the lines with CR LF and closes with a bare 1A byte, which has no line end after it.
// Byte-exact comparisons with the writer's output therefore cover the end mark too.
[[maybe_unused]] std::string crlf(const std::vector<std::string> &lines) {
    std::string s;
    for (const std::string &l : lines)
        s += l + "\r\n";
    return s + "\x1A";
}

// Fixture for the codec tests. write() turns the current model into file bytes and read() loads
// bytes into the model, returning 1 when the chapter was loaded and 0 when it was refused.
class ChpCodec : public ChapterTest {
  protected:
    // A small chapter: a text file, a picture, two pages sharing a base
    // frame, a picture frame with a rule and an anchor name.
    void build_small() {
        strcpy(chapter_set.style_path, "D:\\SAMPLE.STY");
        NEARPTR text = add_file(CHPK_TEXT, 0, "d:\\intro.txt");
        NEARPTR pic = add_file(CHPK_IMAGE, 0, "d:\\logo.img");
        // This flag and the extent on the next line are the words 0010 and 0960 of the "#I" line
        // in small_golden.
        chp_file_host(pic)->flags = CHPF_RECHECK;
        chp_file_desc(pic)->extent[0] = 0x0960;
        NEARPTR base = frame(FK_TEXT, 0, 0, 10200, 13200, text);
        // Both pages get the same base record, so the second one is written in the short form "#BT
        // 00 *" with no geometry or margins lines.
        page(base);
        NEARPTR p2 = page(base);
        // In small_golden these decimals appear as hexadecimal words: 1200 is 04B0, 2400 is 0960
        // and 3600 is 0E10.
        NEARPTR f = frame(FK_IMAGE, 1200, 2400, 3600, 2400, pic);
        FRAMEATTR *a = frame_attr(f);
        // A rules[0] that is not zero is what brings two ruling lines into the image frame. The
        // base frame has "." there and goes from its margins straight to the picture line.
        a->rules[0] = 4;
        a->rules[1] = 1;
        // The quotes and the blank in the next two strings are deliberate: they exercise the
        // doubling of quotes in the anchor and the "~" in the tag name.
        strcpy(a->anchor, "Say \"hi\"");
        strcpy(a->tag_name, "Side Box");
        page_add_frame(p2, f);
    }
};

// The "#D" line opens with the version, and its third and fourth words are the number of files and
// of pages, both 0002 here. The nine "#RT" lines stand for special frames that are absent. "#P"
// starts with the number of frames on the page, "*" on the first page and 0001 on the second. A
// zero byte is written as "." where a zero word is "*", so the two marks also show the width of a
// field.
const std::string small_golden = crlf({
    "#D 1004 0020 0002 0002 01 01 80 0000 0000 D:\\SAMPLE.STY ",
    "__ 80 * 80 * 80 * 80 * 03E8 * * ",
    "#T 00 d:\\intro.txt * * * ",
    "#I 00 d:\\logo.img 0010 0960 * ",
    "#RT ",
    "#RT ",
    "#RT ",
    "#RT ",
    "#RT ",
    "#RT ",
    "#RT ",
    "#RT ",
    "#RT ",
    "#P * 01FF . * ",
    "#BT 00 * 01 . 01 * * 27D8 3390 . * * * * 27D8 3390 \"\" ",
    "__ * * * * * * * * 27D8 * ",
    "__ * * * * * * * * 27D8 * ",
    "__ * . . * * * * * * * * ",
    "__ * * * * * * *   ",
    "#P 0001 01FF . * ",
    "#BT 00 * ",
    "#BI 01 * 01 . 01 04B0 0960 0E10 0960 04 * * * * 0E10 0960 \"Say \"\"hi\"\"\" ",
    "__ * * * * * * * * 0E10 * ",
    "__ * * * * * * * * 0E10 * ",
    "__ 01 01 08 . * * * * * * * ",
    "__ . 01 08 . * * * * * * * ",
    "__ * * * . . * * * * * * * * ",
    "__ * * * * * * *  Side~Box ",
    "#C  * * * * * * * * * * * * ",
});

// Zero words are "*" everywhere but on the "#D" line, the style sheet
// starts at column 42 and every path at column 6; a quote in a string is
// doubled; a page whose base frame equals the previous one's has only the
// first line of it; blanks of a frame-tag name are written as "~".
TEST_F(ChpCodec, SmallChapterIsWrittenLineByLine) {
    build_small();
    // The comparison is byte for byte, so the blank at the end of a line counts as well.
    EXPECT_EQ(write(), small_golden);
    EXPECT_EQ(small_golden.find("D:\\SAMPLE.STY"), 42u);
    // The model keeps the blanks of the tag name after the write.
    NEARPTR pic_frame = frames_of(pages()[1])[0];
    EXPECT_STREQ(frame_attr(pic_frame)->tag_name, "Side Box");
}

TEST_F(ChpCodec, SmallChapterReadsBackFieldByFieldAndWritesTheSameBytes) {
    // The input is the literal text and not the writer's output, so a mistake shared by writer and
    // reader can't cancel out here.
    ASSERT_EQ(read(small_golden), 1);
    EXPECT_EQ(chp_codec_version, CHP_VERSION);
    EXPECT_EQ(chp_codec_changed, 0);
    EXPECT_STREQ(chapter_set.style_path, "D:\\SAMPLE.STY");
    // The word 03E8 on the "#D" continuation line is 1000.
    EXPECT_EQ(chapter_set.words[0], 1000);
    // The continuation line holds four pairs of format and value before 03E8, each "80 *" here,
    // and index 3 is the last pair.
    EXPECT_EQ(chapter_set.counters[3].format, 0x80);
    ASSERT_EQ(chp_file_count, 2);
    NEARPTR text = chp_file_at(0), pic = chp_file_at(1);
    EXPECT_STREQ(chp_file_desc(text)->path, "d:\\intro.txt");
    EXPECT_EQ(chp_file_host(pic)->kind, CHPK_IMAGE);
    EXPECT_EQ(rd(chp_file_host(pic)->flags), CHPF_RECHECK);
    EXPECT_EQ(rd(chp_file_desc(pic)->extent[0]), 0x0960);
    for (NEARPTR f : special_frames)
        EXPECT_EQ(f, 0);
    std::vector<NEARPTR> ps = pages();
    ASSERT_EQ(ps.size(), 2u);
    // Both pages use one base frame record.
    EXPECT_EQ(page_host(ps[0])->page_frame, page_host(ps[1])->page_frame);
    FRAMEREC *base = frame_host(page_host(ps[0])->page_frame);
    // The file names a frame's file by its position, 00 for the first. The reader has to turn that
    // into the entry's near pointer, which is what the record holds.
    EXPECT_EQ(rd(base->file_entry), text);
    EXPECT_EQ(rd(base->w), 10200);
    EXPECT_EQ(rd(base->h), 13200);
    std::vector<NEARPTR> fs = frames_of(ps[1]);
    ASSERT_EQ(fs.size(), 1u);
    FRAMEREC *f = frame_host(fs[0]);
    FRAMEATTR *a = frame_attr(fs[0]);
    EXPECT_EQ(f->kind, FK_IMAGE);
    EXPECT_EQ(rd(f->file_entry), pic);
    EXPECT_EQ(rd(f->x), 1200);
    EXPECT_EQ(rd(f->y), 2400);
    EXPECT_EQ(rd(f->saved_y), 2400);
    EXPECT_EQ(a->rules[0], 4);
    EXPECT_EQ(a->rules[1], 1);
    EXPECT_STREQ(a->anchor, "Say \"hi\"");
    EXPECT_STREQ(a->tag_name, "Side Box");
    // The image frame has one column, so the first width in its margins block is the full frame
    // width, 0E10 or 3600.
    EXPECT_EQ(rd(a->margcols[1].width[0]), 3600);
    EXPECT_EQ(page_data(ps[1])->frame_count, 1);
    EXPECT_EQ(write(), small_golden);
}

// Every field the codec covers, set to values that are not zero, comes back
// from a write and a read unchanged, and the second write is byte for byte
// the first.
TEST_F(ChpCodec, WriteReadWriteIsByteIdentical) {
    build_small();
    chapter_flags = 0x0321; // footnotes, auto-numbering, size index 2, landscape
    chapter_set.hf_present = 0x0005;
    strcpy(reinterpret_cast<char *>(chapter_set.hfdef[0]), "Left \"head\"");
    // Pieces lie in slots of CHP_HF_PIECE elements, so the sixth piece starts at 5 * CHP_HF_PIECE
    // whatever the length of the earlier ones.
    strcpy(reinterpret_cast<char *>(chapter_set.hfdef[3] + 5 * CHP_HF_PIECE), "last piece");
    // The words run 1111, 2222 and so on, all different, so a word lost or moved by one place
    // shows up. Index 4 must come back as 5555.
    for (int i = 0; i < CHP_FOOT_WORDS; i++)
        chapter_set.foot_words[i] = (uint16_t)(0x1111 * (i + 1));
    strcpy(chapter_set.foot_texts[0], "*");
    strcpy(chapter_set.foot_texts[8], "[9]");
    chapter_set.counters[2] = CHPCOUNTER{3, 0x0042};
    chapter_set.number_minus_1 = 6;
    strcpy(chapter_set.typo_token, "TY");
    // Multiples of three make each word tell its own index: 27 can only be word 9. The check on
    // chapter_typo_defaults[0] below relies on this.
    for (int i = 0; i < CHP_TYPO_WORDS; i++)
        chapter_set.typo_block[i] = (uint16_t)(i * 3);
    NEARPTR header = frame(FK_HEADER_FOOTER, 0, 0, 10200, 600);
    special_frames[0] = header;
    NEARPTR wide = frame(FK_TEXT, 600, 600, 9000, 6000, chp_file_at(0));
    FRAMEATTR *a = frame_attr(wide);
    // Eight is the largest column count the reader accepts, and eight columns have seven gutters
    // between them, hence the different loop limits below.
    a->columns = 8;
    for (int k = 0; k < 8; k++)
        a->margcols[0].width[k] = a->margcols[1].width[k] = (uint16_t)(0x0A00 + k);
    for (int k = 0; k < 7; k++)
        a->margcols[0].gutter[k] = a->margcols[1].gutter[k] = (uint16_t)(0x0100 + k);
    a->typography[0] = 7;
    for (int i = 0; i < 14; i++)
        a->r208[i] = (uint8_t)(i + 1);
    // 0x8000 lies above the low byte, so these flags survive only if the line carries them as a
    // whole word.
    frame_host(wide)->flags = FF_HAS_CAPTION | 0x8000;
    page_add_frame(pages()[0], wide);
    NEARPTR temporary = frame(FK_TEXT, 0, 0, 100, 100);
    // The temporary mark is a bit added to the kind, so the frame is still FK_TEXT underneath.
    frame_host(temporary)->kind |= FK_TEMPORARY;
    page_add_frame(pages()[0], temporary);

    std::string first = write();
    // The temporary frame is neither written nor counted.
    EXPECT_NE(first.find("#P 0001 01FF"), std::string::npos);
    // The first page holds two frames in memory. If the temporary one were counted, its line would
    // begin "#P 0002".
    EXPECT_EQ(first.find("#P 0002"), std::string::npos);
    ASSERT_EQ(read(first), 1);
    EXPECT_EQ(write(), first);
    // Fields are also checked by value, because one that both the writer and the reader left out
    // would still give two identical files.
    EXPECT_STREQ(reinterpret_cast<char *>(chapter_set.hfdef[0]), "Left \"head\"");
    EXPECT_EQ(chapter_set.foot_words[4], 0x5555);
    EXPECT_STREQ(chapter_set.foot_texts[8], "[9]");
    EXPECT_EQ(chapter_set.counters[2].value, 0x42);
    // The read fills this default from word 9 of the typography block, 9 * 3 = 27.
    EXPECT_EQ(chapter_typo_defaults[0], 27);
    ASSERT_NE(special_frames[0], 0);
    EXPECT_EQ(frame_host(special_frames[0])->kind, FK_HEADER_FOOTER);
    std::vector<NEARPTR> fs = frames_of(pages()[0]);
    ASSERT_EQ(fs.size(), 1u);
    // The temporary frame was not in the file, so the one frame left on the page is the wide one.
    EXPECT_EQ(frame_attr(fs[0])->margcols[1].width[7], 0x0A07);
    EXPECT_EQ(frame_attr(fs[0])->margcols[0].gutter[6], 0x0106);
    EXPECT_EQ(frame_attr(fs[0])->r208[13], 14);
}

// Chapters as each older version wrote them: a text file and an image of
// another format, one page with a text base frame and an image frame with
// ruling lines. Lines that differ between versions are spelled out per row.
struct OldChapter {
    uint16_t version;
    // Null for versions 100 to 108, whose rows have no continuation line. The counter format and
    // words[0] must then come from elsewhere than such a line.
    const char *cont;                  // "#D" continuation, or null
    const char *file_t, *file_i;       // the two file lines
    const char *page;                  // the "#P" line
    const char *base, *base_margins;   // base frame main and margins lines
    const char *image, *image_margins; // image frame main and margins lines
    // Null up to version 108. When set, the same line is used for the base frame and for the image
    // frame.
    const char *picture;               // picture line of both frames, or null
    bool typo;                         // a "#C" line follows
    // What the reader makes of it.
    int changed;
    // What the image file and the image frame hold after the read. attr8 is compared with pic_x,
    // and rule_word is expected in both ruling sets, at bytes 5 and 23 of rules.
    uint16_t image_file_flags, image_frame_flags, attr8, rule_word;
    // attr13_bit is the top bit of init_w. rule_b1 and rule_b3 are compared with rules[2] and
    // rules[4].
    uint8_t attr13_bit, rule_b1, rule_b3, counter_format, page_flags;
};

// Expands to two initializers, one for file_t and one for file_i. The variant for 110 and later
// adds three words after the path.
#define OLD_FILES_109 "#T 00 d:\\intro.txt ", "#I 01 d:\\logo.pcx "
#define OLD_FILES_110 "#T 00 d:\\intro.txt * * * ", "#I 01 d:\\logo.pcx * 0960 * "
// The first pair, 01 0005, is counter 0. Rows with this line therefore expect a counter format of
// 1, and rows without it expect 128, the 80 format.
#define OLD_CONT "__ 01 0005 80 * 80 * 80 * 03E8 * * "
// The second field after "#BT" holds the frame flags: "." is a one-byte zero, and the WORD_FLAGS
// forms have "*" there, a full word. The NO_ANCHOR forms end before the quoted anchor name, which
// comes in with version 103.
#define BASE_BYTE_FLAGS_NO_ANCHOR "#BT 00 . 01 . 01 * * 27D8 3390 . * * * * * * "
#define BASE_BYTE_FLAGS "#BT 00 . 01 . 01 * * 27D8 3390 . * * * * * * \"\" "
#define BASE_WORD_FLAGS "#BT 00 * 01 . 01 * * 27D8 3390 . * * * * * * \"\" "
#define IMAGE_BYTE_FLAGS_NO_ANCHOR "#BI 01 . 01 . 01 04B0 0960 0E10 0960 04 * * 0012 * * * "
#define IMAGE_BYTE_FLAGS "#BI 01 . 01 . 01 04B0 0960 0E10 0960 04 * * 0012 * * * \"\" "
#define IMAGE_WORD_FLAGS "#BI 01 * 01 . 01 04B0 0960 0E10 0960 04 * * 0012 * * * \"\" "
// The argument is a string literal joined to its neighbours by the compiler. The shorter form
// lacks the word after the column width and serves versions 101 to 104.
#define MARGINS_NO_LAST(w) "__ * * * * * * * * " w " "
#define MARGINS(w) "__ * * * * * * * * " w " * "

// The input values stay nearly the same, so the expected columns show where a conversion stops.
// The converted mark and file flag 20 end with 106. The picture word 0012 is kept up to 103,
// becomes 0 from 104 to 111 and is kept again from 0x1001. The ruling word 0001 is read as 8 up to
// 107 and as 1 from 108. Ruling bytes 21 and 80 become 01 and 28 until 0x1003, which takes them as
// they stand. Version 100 alone has its own margins layout, with the width further along the line.
const OldChapter old_chapters[] = {
    {100,
     nullptr,
     OLD_FILES_109,
     "#P 0001 81FF . * ",
     BASE_BYTE_FLAGS_NO_ANCHOR,
     "__ * * * * * * * * * * * 27D8 * * * ",
     IMAGE_BYTE_FLAGS_NO_ANCHOR,
     "__ * * * * * * * * * * * 0E10 * * * ",
     nullptr,
     false,
     1,
     0x20,
     0xA0,
     0x12,
     8,
     0x80,
     0x01,
     0x28,
     128,
     0x80},
    {101,
     nullptr,
     OLD_FILES_109,
     "#P 0001 81FF . * ",
     BASE_BYTE_FLAGS_NO_ANCHOR,
     MARGINS_NO_LAST("27D8"),
     IMAGE_BYTE_FLAGS_NO_ANCHOR,
     MARGINS_NO_LAST("0E10"),
     nullptr,
     false,
     1,
     0x20,
     0xA0,
     0x12,
     8,
     0x80,
     0x01,
     0x28,
     128,
     0x80},
    {102,
     nullptr,
     OLD_FILES_109,
     "#P 0001 81FF . * ",
     BASE_BYTE_FLAGS_NO_ANCHOR,
     MARGINS_NO_LAST("27D8"),
     IMAGE_BYTE_FLAGS_NO_ANCHOR,
     MARGINS_NO_LAST("0E10"),
     nullptr,
     false,
     1,
     0x20,
     0xA0,
     0x12,
     8,
     0x80,
     0x01,
     0x28,
     128,
     0x80},
    {103,
     nullptr,
     OLD_FILES_109,
     "#P 0001 81FF . * ",
     BASE_BYTE_FLAGS,
     MARGINS_NO_LAST("27D8"),
     IMAGE_BYTE_FLAGS,
     MARGINS_NO_LAST("0E10"),
     nullptr,
     false,
     1,
     0x20,
     0xA0,
     0x12,
     8,
     0x80,
     0x01,
     0x28,
     128,
     0x80},
    {104,
     nullptr,
     OLD_FILES_109,
     "#P 0001 81FF . * ",
     BASE_BYTE_FLAGS,
     MARGINS_NO_LAST("27D8"),
     IMAGE_BYTE_FLAGS,
     MARGINS_NO_LAST("0E10"),
     nullptr,
     false,
     1,
     0x20,
     0x00,
     0x00,
     8,
     0x80,
     0x01,
     0x28,
     128,
     0x80},
    {105,
     nullptr,
     OLD_FILES_109,
     "#P 0001 81FF . * ",
     BASE_BYTE_FLAGS,
     MARGINS("27D8"),
     IMAGE_BYTE_FLAGS,
     MARGINS("0E10"),
     nullptr,
     false,
     1,
     0x20,
     0x00,
     0x00,
     8,
     0x00,
     0x01,
     0x28,
     128,
     0x80},
    {106,
     nullptr,
     OLD_FILES_109,
     "#P 0001 81FF . * ",
     BASE_BYTE_FLAGS,
     MARGINS("27D8"),
     IMAGE_BYTE_FLAGS,
     MARGINS("0E10"),
     nullptr,
     false,
     1,
     0x20,
     0x00,
     0x00,
     8,
     0x00,
     0x01,
     0x28,
     128,
     0x80},
    {107,
     nullptr,
     OLD_FILES_109,
     "#P 0001 81FF . * ",
     BASE_BYTE_FLAGS,
     MARGINS("27D8"),
     IMAGE_BYTE_FLAGS,
     MARGINS("0E10"),
     nullptr,
     false,
     0,
     0x00,
     0x00,
     0x00,
     8,
     0x00,
     0x01,
     0x28,
     128,
     0x80},
    {108,
     nullptr,
     OLD_FILES_109,
     "#P 0001 81FF . * ",
     BASE_BYTE_FLAGS,
     MARGINS("27D8"),
     IMAGE_BYTE_FLAGS,
     MARGINS("0E10"),
     nullptr,
     false,
     0,
     0x00,
     0x00,
     0x00,
     1,
     0x00,
     0x01,
     0x28,
     128,
     0x80},
    {109,
     OLD_CONT,
     OLD_FILES_109,
     "#P 0001 01FF . * ",
     BASE_BYTE_FLAGS,
     MARGINS("27D8"),
     IMAGE_BYTE_FLAGS,
     MARGINS("0E10"),
     "__ * . . * * * ",
     false,
     0,
     0x00,
     0x00,
     0x00,
     1,
     0x00,
     0x01,
     0x28,
     1,
     0x00},
    {110,
     OLD_CONT,
     OLD_FILES_110,
     "#P 0001 01FF . * ",
     BASE_BYTE_FLAGS,
     MARGINS("27D8"),
     IMAGE_BYTE_FLAGS,
     MARGINS("0E10"),
     "__ * . . * * * ",
     false,
     0,
     0x00,
     0x00,
     0x00,
     1,
     0x00,
     0x01,
     0x28,
     1,
     0x00},
    {111,
     OLD_CONT,
     OLD_FILES_110,
     "#P 0001 01FF . * ",
     BASE_BYTE_FLAGS,
     MARGINS("27D8"),
     IMAGE_BYTE_FLAGS,
     MARGINS("0E10"),
     "__ * . . * * * ",
     false,
     0,
     0x00,
     0x00,
     0x00,
     1,
     0x00,
     0x01,
     0x28,
     1,
     0x00},
    {0x1001,
     OLD_CONT,
     OLD_FILES_110,
     "#P 0001 01FF . * ",
     BASE_WORD_FLAGS,
     MARGINS("27D8"),
     IMAGE_WORD_FLAGS,
     MARGINS("0E10"),
     "__ * . . * * * ",
     false,
     0,
     0x00,
     0x00,
     0x12,
     1,
     0x00,
     0x01,
     0x28,
     1,
     0x00},
    {0x1002,
     OLD_CONT,
     OLD_FILES_110,
     "#P 0001 01FF . * ",
     BASE_WORD_FLAGS,
     MARGINS("27D8"),
     IMAGE_WORD_FLAGS,
     MARGINS("0E10"),
     "__ * . . * * * ",
     false,
     0,
     0x00,
     0x00,
     0x12,
     1,
     0x00,
     0x01,
     0x28,
     1,
     0x00},
    {0x1003,
     OLD_CONT,
     OLD_FILES_110,
     "#P 0001 01FF . * ",
     BASE_WORD_FLAGS,
     MARGINS("27D8"),
     IMAGE_WORD_FLAGS,
     MARGINS("0E10"),
     "__ * . . * * * * * * * * ",
     true,
     0,
     0x00,
     0x00,
     0x12,
     1,
     0x00,
     0x21,
     0x80,
     1,
     0x00},
};

// Builds the whole old file in the order the reader needs: header, two files, nine special frame
// slots, then one page with its base frame and one image frame.
std::string old_golden(const OldChapter &o) {
    char d[80];
    // Four digits and capitals matter, since lower-case digits are not read as hexadecimal.
    // Version 100 is decimal and comes out as 0064, while 0x1003 comes out as 1003.
    snprintf(d, sizeof d, "#D %04X 0020 0002 0001 01 01 80 0000 0000 D:\\OLD.STY ", o.version);
    std::vector<std::string> lines = {d};
    if (o.cont)
        lines.push_back(o.cont);
    lines.push_back(o.file_t);
    lines.push_back(o.file_i);
    for (int i = 0; i < 9; i++)
        lines.push_back("#RT ");
    lines.push_back(o.page);
    lines.push_back(o.base);
    // The margins line is added twice because a frame has one margins block for left pages and one
    // for right pages.
    lines.push_back(o.base_margins);
    lines.push_back(o.base_margins);
    if (o.picture)
        lines.push_back(o.picture);
    lines.push_back(o.image);
    lines.push_back(o.image_margins);
    lines.push_back(o.image_margins);
    // The image line has 04 as its rule setting, so two ruling lines must follow its margins. Four
    // bytes and seven words make 18 bytes per set: the first starts at rules[1] and the second at
    // rules[19].
    lines.push_back("__ 01 21 08 80 0001 * * * * * * ");
    lines.push_back("__ 01 21 08 80 0001 * * * * * * ");
    if (o.picture)
        lines.push_back(o.picture);
    if (o.typo)
        lines.push_back("#C T 0001 0002 0003 0004 0005 0006 0007 0008 0009 000A 000B 000C ");
    return crlf(lines);
}

// Every word of both margins blocks comes back, the free rules' positions
// and widths included, on left and on right pages.
TEST_F(ChpCodec, MarginsBlocksKeepEveryFreeRuleWord) {
    NEARPTR text = add_file(CHPK_TEXT, 0, "d:\\intro.txt");
    NEARPTR base = frame(FK_TEXT, 0, 0, 10200, 13200, text);
    NEARPTR p = page(base);
    NEARPTR f = frame(FK_TEXT, 600, 600, 9000, 6000, text);
    FRAMEATTR *a = frame_attr(f);
    // Two columns leave one gutter, so gutter[0] is the one that is set and checked.
    a->columns = 2;
    // Adding the side makes the two blocks differ by one in these words, for example 2400 and
    // 2401, so a reader that swapped or copied the sides would fail.
    for (int side = 0; side < 2; side++) {
        MARGCOLS &m = a->margcols[side];
        m.rule_width = static_cast<uint16_t>(12 + side);
        m.side_x[0] = static_cast<uint16_t>(2400 + side);
        m.side_x[1] = static_cast<uint16_t>(4800 + side);
        m.side_w[0] = static_cast<uint16_t>(20 + side);
        m.side_w[1] = static_cast<uint16_t>(30 + side);
        m.gutter[0] = static_cast<uint16_t>(300 + side);
        m.width[0] = m.width[1] = 4000;
    }
    page_add_frame(p, f);
    std::string first = write();
    ASSERT_EQ(read(first), 1);
    std::vector<NEARPTR> fs = frames_of(pages()[0]);
    ASSERT_EQ(fs.size(), 1u);
    const FRAMEATTR *b = frame_attr(fs[0]);
    for (int side = 0; side < 2; side++) {
        const MARGCOLS &m = b->margcols[side];
        EXPECT_EQ(m.rule_width, 12 + side) << side;
        EXPECT_EQ(m.side_x[0], 2400 + side) << side;
        EXPECT_EQ(m.side_x[1], 4800 + side) << side;
        EXPECT_EQ(m.side_w[0], 20 + side) << side;
        EXPECT_EQ(m.side_w[1], 30 + side) << side;
        EXPECT_EQ(m.gutter[0], 300 + side) << side;
    }
    EXPECT_EQ(write(), first);
}

TEST_F(ChpCodec, EveryOlderVersionIsReadWithItsConversions) {
    for (const OldChapter &o : old_chapters) {
        SCOPED_TRACE(o.version);
        // Two passes show that a conversion is done once. A ruling word raised from 1 to 8 must be
        // written as 8 and come back as 8 from the new file.
        for (int pass = 0; pass < 2; pass++) {
            // The second pass reads the 0x1004 rewrite of the first.
            std::string bytes = pass == 0 ? old_golden(o) : write();
            ASSERT_EQ(read(bytes), 1);
            EXPECT_EQ(chp_codec_version, pass == 0 ? o.version : CHP_VERSION);
            if (pass == 0) {
                // The converted mark is the reader's, and not kept in a file.
                EXPECT_EQ(chp_codec_changed, o.changed);
                EXPECT_EQ(rd(chp_file_host(chp_file_at(1))->flags), o.image_file_flags);
            }
            EXPECT_STREQ(chapter_set.style_path, "D:\\OLD.STY");
            EXPECT_EQ(chapter_set.counters[0].format, o.counter_format);
            // Rows up to 108 have no 03E8 in the file, so there the reader has to supply the 1000
            // itself.
            EXPECT_EQ(chapter_set.words[0], 1000);
            ASSERT_EQ(chp_file_count, 2);
            EXPECT_STREQ(chp_file_desc(chp_file_at(1))->path, "d:\\logo.pcx");
            std::vector<NEARPTR> ps = pages();
            ASSERT_EQ(ps.size(), 1u);
            // Up to version 108 the file word is 81FF. Its top bit is taken out and shows up as
            // page flag 80, leaving 01FF. From 109 the word is already 01FF and the flag is 0.
            EXPECT_EQ(rd(page_host(ps[0])->repeat), 0x01FF);
            EXPECT_EQ(rd(page_data(ps[0])->page_flags), o.page_flags);
            NEARPTR base = page_host(ps[0])->page_frame;
            EXPECT_EQ(rd(frame_host(base)->file_entry), chp_file_at(0));
            EXPECT_EQ(rd(frame_attr(base)->margcols[0].width[0]), 10200);
            std::vector<NEARPTR> fs = frames_of(ps[0]);
            ASSERT_EQ(fs.size(), 1u);
            FRAMEREC *f = frame_host(fs[0]);
            FRAMEATTR *a = frame_attr(fs[0]);
            EXPECT_EQ(rd(f->flags), o.image_frame_flags);
            EXPECT_EQ(rd(a->pic_x), o.attr8);
            // The shift binds tighter than the "&", so this tests bit 15 of init_w.
            EXPECT_EQ(a->init_w >> 8 & 0x80, o.attr13_bit);
            EXPECT_EQ(a->rules[1], 0x01); // the first byte of the set above
            EXPECT_EQ(a->rules[2], o.rule_b1);
            EXPECT_EQ(a->rules[4], o.rule_b3);
            // The word follows the four leading bytes of its set: 1 + 4 = 5 for the first set and
            // 19 + 4 = 23 for the second.
            EXPECT_EQ(rd16(a->rules + 5), o.rule_word);
            EXPECT_EQ(rd16(a->rules + 23), o.rule_word);
            EXPECT_EQ(rd(a->margcols[1].width[0]), 3600);
            if (o.typo) {
                // The "#C" words count up from 0001, so 000A is the tenth, the same word 9 that
                // the round-trip test finds here.
                EXPECT_EQ(chapter_typo_defaults[0], 0x000A);
            }
        }
    }
}

// Small chapters built on the golden one with one line changed.
std::string with_line(const std::string &golden, const std::string &from, const std::string &to) {
    std::string s = golden;
    // The first match is the one replaced, so the text to change must be long enough to pick out
    // its line. "#BI 01" does, while "01" alone would hit the "#D" line.
    size_t at = s.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    // replace() throws on npos. A text that is not found is reported above and the golden chapter
    // is returned as it was.
    if (at != std::string::npos)
        s.replace(at, from.size(), to);
    return s;
}

TEST_F(ChpCodec, EdgeCasesOfTheReader) {
    // A plain function pointer is enough because the lambdas below capture nothing.
    typedef void (*Check)(FRAMEREC *, FRAMEATTR *);
    struct Case {
        const char *what;
        // Too much text is not treated alike: an anchor name of 40 letters is cut to 16 and the
        // chapter loads, but a style-sheet path of 3 + 61 = 64 characters refuses the file. The
        // cases with raised counts announce more pages or files than follow.
        std::string bytes;
        int loaded;
        // Null for the refused files. The loop goes on to the next case before it would call it.
        Check check; // on the image frame of page 2
    } cases[] = {
        {"nine columns are read as eight", with_line(small_golden, "#BI 01 * 01 . 01", "#BI 01 * 01 . 09"), 1,
         [](FRAMEREC *, FRAMEATTR *a) { EXPECT_EQ(a->columns, 8); }},
        {"no columns are read as one", with_line(small_golden, "#BI 01 * 01 . 01", "#BI 01 * 01 . 00"), 1,
         [](FRAMEREC *, FRAMEATTR *a) { EXPECT_EQ(a->columns, 1); }},
        {"lower-case digits are no hexadecimal digits",
         with_line(small_golden, "04B0 0960 0E10", "04b0 0960 0E10"), 1,
         [](FRAMEREC *f, FRAMEATTR *) { EXPECT_NE(rd(f->x), 0x04B0); }},
        {"an unknown kind letter gives an empty frame", with_line(small_golden, "#BI 01", "#BX 01"), 1,
         [](FRAMEREC *f, FRAMEATTR *) { EXPECT_EQ(f->kind, FK_EMPTY); }},
        {"a frame with no file has the position FF", with_line(small_golden, "#BI 01", "#BI FF"), 1,
         [](FRAMEREC *f, FRAMEATTR *) { EXPECT_EQ(rd(f->file_entry), 0); }},
        {"an anchor name longer than its field is cut",
         with_line(small_golden, "\"Say \"\"hi\"\"\"", "\"" + std::string(40, 'A') + "\""), 1,
         [](FRAMEREC *, FRAMEATTR *a) { EXPECT_EQ(std::string(a->anchor), std::string(16, 'A')); }},
        {"a file ending before its pages",
         with_line(small_golden, "#D 1004 0020 0002 0002", "#D 1004 0020 0002 0003"), 0, nullptr},
        {"a file ending before its files", with_line(small_golden, "#D 1004 0020 0002", "#D 1004 0020 0009"),
         0, nullptr},
        {"a file cut in a frame", small_golden.substr(0, small_golden.find("#BI")), 0, nullptr},
        {"a path longer than its field",
         with_line(small_golden, "d:\\logo.img", "d:\\" + std::string(70, 'x') + ".img"), 0, nullptr},
        {"a style-sheet path longer than its field",
         with_line(small_golden, "D:\\SAMPLE.STY", "D:\\" + std::string(61, 'S')), 0, nullptr},
        {"a line longer than the window",
         with_line(small_golden, "\"Say \"\"hi\"\"\"",
                   "\"" + std::string(CHP_WINDOW + CHP_LINE_ROOM, 'a') + "\""),
         0, nullptr},
        {"an empty file", std::string(), 0, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A special frame held before the read is freed by the "#RT" slot,
        // or with the rest of a refused chapter.
        special_frames[4] = frame(FK_TEXT, 0, 0, 100, 100);
        ASSERT_EQ(read(c.bytes), c.loaded);
        EXPECT_EQ(special_frames[4], 0);
        if (!c.loaded) {
            EXPECT_EQ(page_list, 0);
            EXPECT_EQ(chp_file_count, 0);
            continue;
        }
        ASSERT_EQ(pages().size(), 2u);
        std::vector<NEARPTR> fs = frames_of(pages()[1]);
        ASSERT_EQ(fs.size(), 1u);
        FRAMEATTR *a = frame_attr(fs[0]);
        // These limits must hold in every case that loads, whatever line was changed: one to eight
        // columns, and an anchor that ends with a null inside its field.
        EXPECT_GE(a->columns, 1);
        EXPECT_LE(a->columns, 8);
        EXPECT_LT(strlen(a->anchor), sizeof a->anchor);
        c.check(frame_host(fs[0]), a);
    }
}

// Writing converts the program's characters of tokens to the file's set and
// back on reading: a path's accented letter is stored under its OEM code.
TEST_F(ChpCodec, TokensGoThroughTheFileCharacterSet) {
    // Destroys the double and builds a new one in the same storage, so this test starts from a
    // fresh host before it sets its own conversions.
    host.~HostDouble();
    new (&host) HostDouble();
    // The letter is E9 in the Windows Latin set and 82 in the OEM set. The conversion works in
    // place on n bytes, so the token's length can't change. The cast to uint8_t is needed where
    // char is signed, as E9 would otherwise compare as a negative number.
    df_host.to_oem = [](char *t, int n) {
        for (int i = 0; i < n; i++)
            if ((uint8_t)t[i] == 0xE9)
                t[i] = (char)0x82;
    };
    df_host.from_oem = [](char *t, int n) {
        for (int i = 0; i < n; i++)
            if ((uint8_t)t[i] == 0x82)
                t[i] = (char)0xE9;
    };
    // The hexadecimal escape ends at the dot, because "." is no hexadecimal digit.
    add_file(CHPK_TEXT, 0, "d:\\caf\xE9.txt");
    page(frame(FK_TEXT, 0, 0, 100, 100, chp_file_at(0)));
    std::string out = write();
    EXPECT_NE(out.find("d:\\caf\x82.txt"), std::string::npos);
    ASSERT_EQ(read(out), 1);
    EXPECT_STREQ(chp_file_desc(chp_file_at(0))->path, "d:\\caf\xE9.txt");
}

// A long chapter spans many windows of the file; margins lines of eight
// columns with no zero word are the longest lines and are never cut.
TEST_F(ChpCodec, ALongChapterCrossesManyWindows) {
    build_long(300, 3);
    std::string first = write();
    EXPECT_GT(first.size(), 50u * CHP_WINDOW);
    size_t longest = 0;
    // Each length runs from the start of the line to past its CR LF, so the two end bytes are
    // counted. The loop stops at the final 1A, which has no CR LF behind it.
    for (size_t at = 0, next; (next = first.find("\r\n", at)) != std::string::npos; at = next + 2)
        longest = std::max(longest, next + 2 - at);
    EXPECT_GT(longest, 120u);
    ASSERT_EQ(read(first), 1);
    ASSERT_EQ(pages().size(), 300u);
    EXPECT_EQ(frames_of(pages()[299]).size(), 3u);
    // The shared base frame must stay one record in a long chapter too, and not be repeated for
    // each page.
    EXPECT_EQ(page_host(pages()[0])->page_frame, page_host(pages()[1])->page_frame);
    EXPECT_EQ(write(), first);
}

// A chapter that does not fit in memory is not loaded in part.
TEST_F(ChpCodec, AChapterThatDoesNotFitLoadsNothing) {
    std::vector<FARPTR> taken;
    // Takes blocks of 32768 bytes until one is refused, then halves the size, down to 16. Large
    // blocks go first and the small ones fill the gaps, so the read finds next to nothing free.
    for (uint32_t size = 32768; size >= 16; size /= 2)
        for (FARPTR b; (b = mem_far_alloc(0, size)) != 0;)
            taken.push_back(b);
    EXPECT_EQ(read(small_golden), 0);
    // Tells lack of memory apart from a damaged file, since read() returns 0 for both.
    EXPECT_EQ(chp_codec_no_memory, 1);
    EXPECT_EQ(page_list, 0);
    EXPECT_EQ(chp_file_count, 0);
    for (FARPTR b : taken)
        mem_far_free(b);
    // The same bytes load once the memory is given back, so the refusal came from the full heap.
    // The read also has to reset the no-memory mark.
    ASSERT_EQ(read(small_golden), 1);
    EXPECT_EQ(chp_codec_no_memory, 0);
}

} // namespace

TEST_F(ChpCodec, CaptionsReadBackOwnTheirLabelText) {
    NEARPTR base = frame(FK_TEXT, 0, 0, 10200, 13200);
    NEARPTR p = page(base);
    NEARPTR owners[2];
    for (int i = 0; i < 2; i++) {
        // The second frame sits 3000 lower, at 3600. With a height of 2400 the first ends at 3000,
        // so the two don't overlap.
        owners[i] = frame(FK_IMAGE, 600, (int16_t)(600 + 3000 * i), 2400, 2400);
        frame_host(owners[i])->flags |= FF_HAS_CAPTION;
        page_add_frame(p, owners[i]);
    }
    std::string bytes = write();
    // Empties the model before the read, so the captions checked below can't be left over from the
    // frames built above.
    chp_model_clear();
    ASSERT_EQ(read(bytes), 1);
    std::vector<NEARPTR> fs = frames_of(pages()[0]);
    ASSERT_EQ(fs.size(), 2u);
    MEMHANDLE label[2];
    for (int i = 0; i < 2; i++) {
        // caption_def is a near pointer, so it has to be turned into a host address, here for the
        // size of a whole CAPDEF, before its fields can be read.
        CAPDEF *c = reinterpret_cast<CAPDEF *>(near_host(frame_attr(fs[i])->caption_def, sizeof(CAPDEF)));
        ASSERT_TRUE(c);
        label[i] = c->label_block;
        EXPECT_NE(label[i], 0) << "the label line is generated into the record's own block";
        EXPECT_TRUE(far_host(c->label_def, 84));
    }
    // Two captions with one block would share their label text, and a change to or release of one
    // would reach the other.
    EXPECT_NE(label[0], label[1]);
}
