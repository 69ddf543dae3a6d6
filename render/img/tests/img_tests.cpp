// The IMG decoder and the quarter turn, checked against netpbm's pbmtogem,
// gemtopnm and pamflip.
#include <gtest/gtest.h>

#include <cstring>

#include "imgkit.h"
#include "render/img.h"

using imgkit::Pic;

namespace {

// Builds header bytes for the tests with square pixels of 85 microns. The ninth word reaches the
// result only when words is 9; otherwise 16 bytes come back. Nothing is validated, so refused
// headers can be made too.
std::vector<uint8_t> header(uint16_t words, uint16_t planes, uint16_t pattern, uint16_t width, uint16_t lines,
                            uint16_t ninth = 0, uint16_t version = 1) {
    IMGHEADER h{version, words, planes, pattern, 85, 85, width, lines, ninth};
    std::vector<uint8_t> b(IMG_HEADER_MAX_BYTES);
    b.resize((size_t)img_header_bytes(&h, b.data()));
    return b;
}

// Decodes a whole picture held in memory into a bitmap of plane 0 (1 = black).
bool decode(const std::vector<uint8_t> &file, Pic *out, IMGDECODER *dec) {
    // The decoder keeps a pointer to mem, which ends with this call. Callers may look at the
    // fields of dec afterwards but must not decode further with it.
    IMGMEMORY mem;
    if (!img_decoder_open(dec, img_source_memory(&mem, file.data(), file.size())))
        return false;
    *out = imgkit::make_bitmap(dec->hdr.line_width, dec->hdr.lines, [](int, int) { return false; });
    const uint8_t *line;
    // y stays inside the bitmap because the decoder hands out at most hdr.lines lines.
    for (int y = 0; img_decoder_next(dec, &line); ++y)
        for (int x = 0; x < out->w; ++x)
            if (line[x >> 3] & (0x80 >> (x & 7)))
                out->px[(size_t)y * out->w + x] = 0;
    // Both conditions matter: a picture that stops early would leave the remaining lines blank and
    // could still look plausible.
    return !dec->failed && dec->line_no == dec->hdr.lines;
}

std::vector<uint8_t> bytes_of(const std::string &s) {
    return std::vector<uint8_t>(s.begin(), s.end());
}

// A picture with runs, literals and repeated lines in it.
Pic sample(int w, int h) {
    return imgkit::make_bitmap(w, h, [](int x, int y) {
        if (y % 7 == 3)
            return (y / 7) % 2 == 0; // whole lines of one colour, repeated
        return ((x * 7 + y * 3) % 11) < 4 || (x > 40 && y < 5);
    });
}

class ImgFiles : public imgkit::TempDrive {};

} // namespace

TEST(ImgHeader, OnlyUsableHeadersAreAccepted) {
    struct Case {
        const char *what;
        std::vector<uint8_t> bytes;
        int ok;
    } cases[] = {
        {"8 words, 1 plane", header(8, 1, 1, 10, 2), 1},
        {"9 words, 24-bit rows", header(9, 1, 3, 10, 2, 3), 1},
        {"4 planes", header(8, 4, 1, 10, 2), 1},
        {"version 2", header(8, 1, 1, 10, 2, 0, 2), 0},
        {"length 7", header(8, 1, 1, 10, 2), 0},
        {"length 10", header(8, 1, 1, 10, 2), 0},
        {"no planes", header(8, 0, 1, 10, 2), 0},
        {"9 planes", header(8, 9, 1, 10, 2), 0},
        {"pattern 0", header(8, 1, 0, 10, 2), 0},
        {"pattern 9", header(8, 1, 9, 10, 2), 0},
        {"width 0", header(8, 1, 1, 0, 2), 0},
        {"no lines", header(8, 1, 1, 10, 0), 0},
        {"24-bit rows of 4 planes", header(9, 4, 3, 10, 2, 3), 0},
        {"9 words in 16 bytes", header(9, 1, 1, 10, 2), 0},
    };
    // Byte 3 is the low byte of the header length. Patching it changes the stated length while the
    // 16 bytes stay. The indices 4, 5 and 13 follow the order of the table, so a case inserted
    // before them must move them.
    cases[4].bytes[3] = 7;
    cases[5].bytes[3] = 10;
    // The header still says 9 words, that is 18 bytes, but only 16 are offered.
    cases[13].bytes.resize(16);
    // The answer alone is compared; the fields read are covered by the decoding tests.
    for (const Case &c : cases) {
        IMGHEADER h{};
        EXPECT_EQ(img_header_read(c.bytes.data(), c.bytes.size(), &h), c.ok) << c.what;
    }
}

TEST_F(ImgFiles, PicturesOfPbmtogemDecodeEqualToTheirBitmap) {
    // The widths sit on the edges of the row arithmetic: 1 and 8 pixels fill one byte, 9 need a
    // second, 61 leave 3 padding bits, and 1016 make 127 bytes, the largest count a solid run can
    // hold.
    for (int w : {1, 8, 9, 61, 1016}) {
        Pic p = sample(w, 40);
        imgkit::write_pnm(path("in.pbm"), p, true);
        ASSERT_TRUE(imgkit::netpbm({"pbmtogem", path("in.pbm")}, path("in.img")));
        Pic got;
        IMGDECODER dec;
        ASSERT_TRUE(decode(bytes_of(imgkit::slurp(path("in.img"))), &got, &dec)) << w;
        EXPECT_TRUE(got == p) << "width " << w;
    }
}

TEST(ImgDecoder, LinesPastAThousandBytesDecode) {
    // 9000 pixels: a plane row of 1125 bytes.
    std::vector<uint8_t> row(1125);
    // Neighbouring bytes always differ, by 37 or, at each multiple of 200, by 42. No run forms,
    // and each row is stored as five bit strings: four of 255 bytes and one of 105.
    for (size_t i = 0; i < row.size(); ++i)
        row[i] = (uint8_t)(i * 37 + (i / 200) * 5);
    std::vector<uint8_t> file = header(8, 1, 1, 9000, 3);
    // Each row is appended straight behind the header, so file grows into a complete picture.
    for (int y = 0; y < 3; ++y)
        img_encode_turned_row(row.data(), (uint32_t)row.size(), file);
    IMGMEMORY mem;
    IMGDECODER dec;
    ASSERT_EQ(img_decoder_open(&dec, img_source_memory(&mem, file.data(), file.size())), 1);
    const uint8_t *line;
    int lines = 0;
    while (img_decoder_next(&dec, &line)) {
        EXPECT_EQ(std::memcmp(line, row.data(), row.size()), 0);
        ++lines;
    }
    EXPECT_EQ(lines, 3);
    // The loop ends the same way for a finished picture and for a broken one; only failed tells
    // them apart.
    EXPECT_EQ(dec.failed, 0);
}

// Each case is the data behind a valid header. Rows are 2 bytes, so a count of 3 is already too
// long. In the replication inside a row, 0x01 fills one byte and the following 0x00 0x00 reads as
// a pattern run of count 0, which is refused. A replication of 3 is no error: one line is decoded,
// one is repeated, and the line count stops the third.
TEST(ImgDecoder, BrokenRecordsEndThePicture) {
    // A 16-pixel picture (2 bytes a row) of two lines.
    struct Case {
        const char *what;
        std::vector<uint8_t> data;
        int lines; // lines handed out before the picture ends
    } cases[] = {
        {"whole", {0x02, 0x80, 0x02, 0xAA, 0x55}, 2},
        {"solid run past the row", {0x03, 0x02}, 0},
        {"bit string past the row", {0x80, 0x03, 1, 2, 3, 0x02}, 0},
        {"pattern run past the row", {0x00, 0x03, 0x55, 0x02}, 0},
        {"data ends inside a bit string", {0x02, 0x80, 0x02, 0xAA}, 1},
        {"data ends after a line", {0x82}, 1},
        {"replication inside a row", {0x01, 0x00, 0x00, 0xFF, 0x02, 0x01}, 0},
        {"replication of 3 for 2 lines", {0x00, 0x00, 0xFF, 0x03, 0x82}, 2},
    };
    for (const Case &c : cases) {
        std::vector<uint8_t> file = header(8, 1, 1, 16, 2);
        file.insert(file.end(), c.data.begin(), c.data.end());
        IMGMEMORY mem;
        IMGDECODER dec;
        // The header is sound in every case, so opening must succeed; the damage shows only once
        // lines are asked for.
        ASSERT_EQ(img_decoder_open(&dec, img_source_memory(&mem, file.data(), file.size())), 1) << c.what;
        const uint8_t *line;
        int lines = 0;
        while (img_decoder_next(&dec, &line))
            ++lines;
        EXPECT_EQ(lines, c.lines) << c.what;
    }
}

TEST(ImgDecoder, TwentyFourBitRowsCountRunsInPixels) {
    // Two pixels: a solid run of 1 pixel (3 bytes 0xFF) and a bit string of one pixel.
    std::vector<uint8_t> file = header(9, 1, 3, 2, 1, 3);
    // 0x81 is a run of ones with count 1, and the bit string also counts 1. At 3 bytes a unit they
    // fill the 6-byte row; counted in bytes they would fill only 2.
    const uint8_t data[] = {0x81, 0x80, 0x01, 0x10, 0x20, 0x30};
    file.insert(file.end(), data, data + sizeof data);
    IMGMEMORY mem;
    IMGDECODER dec;
    ASSERT_EQ(img_decoder_open(&dec, img_source_memory(&mem, file.data(), file.size())), 1);
    const uint8_t *line;
    ASSERT_EQ(img_decoder_next(&dec, &line), 1);
    const uint8_t want[] = {0xFF, 0xFF, 0xFF, 0x10, 0x20, 0x30};
    EXPECT_EQ(std::memcmp(line, want, 6), 0);
}

TEST(ImgEncoder, TurnedRowsUseRunsAndBitStringsOfAtMost255) {
    std::vector<uint8_t> row(300);
    // Values run from 1 to 250 and start over, so no two neighbours are equal and no run can break
    // up the bit strings.
    for (size_t i = 0; i < row.size(); ++i)
        row[i] = (uint8_t)(i % 250 + 1);
    std::vector<uint8_t> out;
    img_encode_turned_row(row.data(), 300, out);
    // 300 bytes split into 255 and 45, each behind a 2-byte record head, 304 in all. The second
    // head therefore starts at 2 + 255 = 257.
    ASSERT_EQ(out.size(), 2u + 255 + 2 + 45);
    EXPECT_EQ(out[0], 0x80);
    EXPECT_EQ(out[1], 255);
    EXPECT_EQ(out[257], 0x80);
    EXPECT_EQ(out[258], 45);
    const uint8_t runs[] = {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 7, 7, 7, 7, 1, 2};
    out.clear();
    img_encode_turned_row(runs, sizeof runs, out);
    // Four zeros become 0x04 and five 0xFF bytes become 0x85, one byte each. The four sevens need
    // a pattern run of three bytes, and the last two bytes, too few for a run, a bit string.
    const std::vector<uint8_t> want = {0x04, 0x85, 0x00, 0x04, 0x07, 0x80, 0x02, 1, 2};
    EXPECT_EQ(out, want);
}

// Our quarter turn of a pbmtogem file, read back by gemtopnm, equals pamflip -r90.
TEST_F(ImgFiles, TurningEqualsPamflip) {
    struct Case {
        int w, h;
        uint32_t buffer;
    } cases[] = {{8, 3, IMG_ROTATE_MIN_BUFFER},
                 {37, 29, 65536},
                 {200, 600, IMG_ROTATE_MIN_BUFFER},
                 {1016, 50, IMG_ROTATE_MIN_BUFFER}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        Pic p = sample(c.w, c.h);
        imgkit::write_pnm(path("src.pbm"), p, true);
        ASSERT_TRUE(imgkit::netpbm({"pbmtogem", path("src.pbm")}, path("SRC.IMG")));
        ASSERT_TRUE(imgkit::netpbm({"pamflip", "-r90", path("src.pbm")}, path("want.pbm")));
        int in = open_read("SRC.IMG"), out = create("DST.IML");
        std::vector<uint8_t> work(c.buffer);
        EXPECT_EQ(img_rotate_file(in, out, work.data(), (uint32_t)work.size()), 1);
        // Both files are closed before gemtopnm and slurp open the result by its path.
        dos_close(in);
        dos_close(out);
        ASSERT_TRUE(imgkit::netpbm({"gemtopnm", path("DST.IML")}, path("got.pnm")));
        Pic got, want;
        ASSERT_TRUE(imgkit::read_pnm(path("got.pnm"), &got));
        ASSERT_TRUE(imgkit::read_pnm(path("want.pbm"), &want));
        EXPECT_TRUE(got == want);
        std::string turned = imgkit::slurp(path("DST.IML"));
        IMGHEADER h{};
        ASSERT_EQ(img_header_read((const uint8_t *)turned.data(), turned.size(), &h), 1);
        // The sides have changed places: the source's height is the turned width.
        EXPECT_EQ(h.line_width, c.h);
        EXPECT_EQ(h.lines, c.w);
    }
}

TEST_F(ImgFiles, TurnedCopiesReplicateEqualLines) {
    // Eight pixels wide; every line all black or all white: the eight turned
    // lines are equal and go out as one replication record and one line.
    std::vector<uint8_t> src = header(8, 1, 1, 8, 10);
    for (int y = 0; y < 10; ++y)
        src.push_back(y % 3 ? 0x81 : 0x01);
    imgkit::spit(path("A.IMG"), src);
    int in = open_read("A.IMG"), out = create("A.IML");
    std::vector<uint8_t> work(IMG_ROTATE_MIN_BUFFER);
    ASSERT_EQ(img_rotate_file(in, out, work.data(), (uint32_t)work.size()), 1);
    dos_close(in);
    dos_close(out);
    std::string t = imgkit::slurp(path("A.IML"));
    // Makes sure there is enough to compare before memcmp reads at offset 16, just behind the
    // 8-word header.
    ASSERT_GE(t.size(), 16u + 4 + 4);
    // The count is 8, the whole number of equal lines, because it includes the one line that
    // follows.
    const uint8_t rep[] = {0x00, 0x00, 0xFF, 0x08};
    EXPECT_EQ(std::memcmp(t.data() + 16, rep, 4), 0);
    // One turned line of 2 bytes: 0b01101101 10000000 (lines 0, 3, 6, 9 white).
    const uint8_t line[] = {0x80, 0x02, 0x6D, 0x80};
    // Header, replication record and one bit string are everything; a second copy of the line
    // would make the file longer.
    ASSERT_EQ(t.size(), 16u + 4 + 4);
    EXPECT_EQ(std::memcmp(t.data() + 20, line, 4), 0);
}

TEST_F(ImgFiles, ASourceLineRepeatedTenTimesTurnsIntoEqualColumns) {
    std::vector<uint8_t> src = header(8, 1, 1, 16, 12);
    const uint8_t first[] = {0x80, 0x02, 0xF0, 0x0F};
    // Ten lines come from one stored line. With the first and the last, which is two zero bytes,
    // they make the 12 lines of the header.
    const uint8_t repeated[] = {0x00, 0x00, 0xFF, 10, 0x80, 0x02, 0xA5, 0x3C};
    const uint8_t last[] = {0x02};
    src.insert(src.end(), first, first + 4);
    src.insert(src.end(), repeated, repeated + 8);
    src.insert(src.end(), last, last + 1);
    imgkit::spit(path("R.IMG"), src);
    int in = open_read("R.IMG"), out = create("R.IML");
    std::vector<uint8_t> work(IMG_ROTATE_MIN_BUFFER);
    ASSERT_EQ(img_rotate_file(in, out, work.data(), (uint32_t)work.size()), 1);
    dos_close(in);
    dos_close(out);
    Pic got;
    IMGDECODER dec;
    ASSERT_TRUE(decode(bytes_of(imgkit::slurp(path("R.IML"))), &got, &dec));
    ASSERT_EQ(got.w, 12);
    ASSERT_EQ(got.h, 16);
    for (int y = 0; y < 16; ++y) {
        int x_src = 15 - y; // source column of this turned line
        // The two bytes of the repeated line are read as one word with column 0 in the top bit.
        // For y = 2 the source column is 13, bit 2 of 0xA53C, which is set.
        bool set = (0xA53C >> (15 - x_src)) & 1;
        for (int x = 1; x <= 10; ++x)
            EXPECT_EQ(got.at(x, y) == 0, set) << "line " << y << " column " << x;
        EXPECT_EQ(got.at(0, y) == 0, bool((0xF00F >> (15 - x_src)) & 1));
        // The last source line is all zero bits, so its column stays white, which is a sample
        // other than 0.
        EXPECT_NE(got.at(11, y), 0u);
    }
}

TEST_F(ImgFiles, TurningRefusesWhatItCannotHold) {
    std::vector<uint8_t> small = header(8, 1, 1, 8, 1);
    // One solid run completes the picture, so the buffer, one byte below the limit, is the only
    // reason left for a refusal.
    small.push_back(0x01);
    imgkit::spit(path("S.IMG"), small);
    // Eight planes of 32767 lines: one turned line needs 32768 bytes, more
    // than the least buffer's band.
    std::vector<uint8_t> tall = header(8, 8, 1, 1, 32767);
    imgkit::spit(path("T.IMG"), tall);
    struct Case {
        const char *file;
        uint32_t buffer;
    } cases[] = {{"S.IMG", IMG_ROTATE_MIN_BUFFER - 1}, {"T.IMG", IMG_ROTATE_MIN_BUFFER}};
    for (const Case &c : cases) {
        int in = open_read(c.file), out = create("OUT.IML");
        std::vector<uint8_t> work(c.buffer);
        EXPECT_EQ(img_rotate_file(in, out, work.data(), c.buffer), 0) << c.file;
        dos_close(in);
        dos_close(out);
    }
}

TEST_F(ImgFiles, TwentyFourBitPicturesTurnPixelByPixel) {
    // 3 x 2 pixels of distinct colours.
    std::vector<uint8_t> src = header(9, 1, 3, 3, 2, 3);
    // Each row is one bit string of 3 pixels, 9 bytes. The first two bytes of a pixel hold its own
    // column and line, so its place after the turn can be read from the pixel itself.
    for (int y = 0; y < 2; ++y) {
        src.push_back(0x80);
        src.push_back(3);
        for (int x = 0; x < 3; ++x)
            src.insert(src.end(), {(uint8_t)x, (uint8_t)y, 0x77});
    }
    imgkit::spit(path("RGB.IMG"), src);
    int in = open_read("RGB.IMG"), out = create("RGB.IML");
    std::vector<uint8_t> work(IMG_ROTATE_MIN_BUFFER);
    ASSERT_EQ(img_rotate_file(in, out, work.data(), (uint32_t)work.size()), 1);
    dos_close(in);
    dos_close(out);
    std::string t = imgkit::slurp(path("RGB.IML"));
    IMGMEMORY mem;
    IMGDECODER dec;
    ASSERT_EQ(img_decoder_open(&dec, img_source_memory(&mem, t.data(), t.size())), 1);
    // The copy must keep its ninth word and its pattern length of 3, or the lines would be decoded
    // as bit planes.
    ASSERT_TRUE(img_is_rgb(&dec.hdr));
    ASSERT_EQ(dec.hdr.line_width, 2);
    ASSERT_EQ(dec.hdr.lines, 3);
    const uint8_t *line;
    for (int j = 0; j < 3; ++j) {
        ASSERT_EQ(img_decoder_next(&dec, &line), 1);
        for (int y = 0; y < 2; ++y) {
            EXPECT_EQ(line[3 * y], 2 - j) << "turned line " << j;
            EXPECT_EQ(line[3 * y + 1], y);
            EXPECT_EQ(line[3 * y + 2], 0x77);
        }
    }
}
