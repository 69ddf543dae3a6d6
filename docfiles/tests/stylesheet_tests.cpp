// Style sheets: every readable version from a generator written from the
// file's tables, the upgrades of old tags and colours, the checks of the
// reader, byte-exact writing, merging and the safe save.
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <sys/resource.h>

#include "docfiles/safesave.h"
#include "docfiles/stylesheet.h"
#include "dosfix.h"
#include "hostdouble.h"
#include "lmwinlib/charset.h"

namespace {

// Builds style sheet files byte by byte, loads them from a scratch D: drive and checks the global
// sheet and colour table, the messages shown and the files written back. make_sty lays out a file
// for a given version from tags, numbering strings and colours; the fixture's load stores those
// bytes and passes the path to sty_load_from. Sheet, colour table and width loader are globals, so
// SetUp resets them, and tests that run several cases call it again between them. Words in the
// file are stored low byte first, which put16 and get16 do by hand.
void put16(std::vector<uint8_t> &v, size_t at, uint32_t x) {
    v[at] = (uint8_t)x;
    v[at + 1] = (uint8_t)(x >> 8);
}
uint16_t get16(const uint8_t *p) {
    return (uint16_t)(p[0] | p[1] << 8);
}

// One tag as stored: the first bytes of its TAGREC.
struct GenTag {
    std::string name;
    // Offsets count from the start of the tag, not of the stored record. make_sty adds 4, because
    // each record begins with four bytes that it leaves 0.
    std::vector<std::pair<int, int>> bytes; // offset, value
    std::vector<std::pair<int, int>> words;
};

struct GenColour {
    // The position in the colour table. Version 112 has rows 0 to 7 and an index beyond them is
    // silently left out; from 113 on it indexes 256 records directly and must stay below 256. Both
    // forms read values up to the eighth, so a colour must list all eight.
    int index;
    std::string name;
    int defined;
    std::vector<int> values; // version 112: C M Y K R G B grey on 0-1000; else C M Y K R G B grey 0-255
};

// A style sheet of a given version, laid out as that version wrote it.
std::vector<uint8_t> make_sty(int version, const std::vector<GenTag> &tags,
                              const std::vector<std::string> &numbers, const std::vector<GenColour> &colours,
                              int record_size = 0, int count = -1) {
    std::vector<uint8_t> f(284, 0);
    put16(f, 0, 101);
    // A count of 0 or more overrides the true number of tags, so that a test can write a header
    // that disagrees with its records.
    put16(f, 2, (uint32_t)(count >= 0 ? count : (int)tags.size()));
    put16(f, 4, 1);
    put16(f, 6, 1);
    // The path is exactly 14 characters long; its terminating zero comes from the zero-filled
    // header.
    memcpy(&f[8], "D:\\ENVIRON.WID", 14);
    put16(f, 80, 10200); // frame width and height
    put16(f, 82, 13200);
    // Record sizes are 200 bytes below version 108, 222 for 108, and 228 or the caller's size from
    // 109 on. For 108 the header still says 200 while the records are 222 bytes long, so a reader
    // has to go by the version there and may use the header's size only from 109.
    int rs = version < 108 ? 200 : version == 108 ? 222 : record_size ? record_size : 228;
    put16(f, 276, (uint32_t)(version >= 109 ? rs : 200));
    put16(f, 278, (uint32_t)version);
    put16(f, 280, 0x20);
    f[282] = '.';
    for (const GenTag &t : tags) {
        std::vector<uint8_t> r((size_t)rs, 0);
        // The name takes 16 bytes at offset 150 of the tag, so a record needs 4 + 150 + 16 = 170
        // bytes to hold it. A shorter one is written without a name, which also keeps the copy
        // inside the vector.
        if (4 + 150 + 16 <= rs)
            memcpy(&r[4 + 150], t.name.data(), t.name.size());
        for (auto &[o, v] : t.bytes) // fields the version's record has
            if (4 + o < rs)
                r[4 + (size_t)o] = (uint8_t)v;
        // A word is written only if both its bytes fit. Offset 194 ends at byte 199 and just fits
        // a 200-byte record; offset 218 ends at byte 223, so it is dropped from 200- and 222-byte
        // records and kept in 228-byte ones.
        for (auto &[o, v] : t.words)
            if (4 + o + 1 < rs)
                put16(r, 4 + (size_t)o, (uint32_t)v);
        f.insert(f.end(), r.begin(), r.end());
    }
    // Numbering strings take 48 bytes each: none before version 102, eight in 102, ten from then
    // on.
    int nstrings = version < 102 ? 0 : version == 102 ? 8 : 10;
    for (int i = 0; i < nstrings; i++) {
        std::vector<uint8_t> s(48, 0);
        if (i < (int)numbers.size())
            memcpy(s.data(), numbers[i].data(), numbers[i].size());
        f.insert(f.end(), s.begin(), s.end());
    }
    if (version == 112) {
        // Each of the eight rows has 34 bytes: 16 for the name, a word for the defined flag and
        // eight words of colour values. Rows without a given colour stay zero.
        for (int i = 0; i < 8; i++) {
            std::vector<uint8_t> r(34, 0);
            for (const GenColour &c : colours)
                if (c.index == i) {
                    memcpy(r.data(), c.name.data(), c.name.size());
                    put16(r, 16, (uint32_t)c.defined);
                    for (int k = 0; k < 8; k++)
                        put16(r, 18 + 2 * (size_t)k, (uint32_t)c.values[(size_t)k]);
                }
            f.insert(f.end(), r.begin(), r.end());
        }
    } else if (version >= 113) {
        // The table as the program keeps it: the built-in entries in front.
        std::vector<std::vector<uint8_t>> recs(256, std::vector<uint8_t>(43, 0));
        std::vector<bool> used(256, false);
        for (int i = 0; i < 256; i++) {
            const COLORREC &c = i < CLR_BUILTIN ? clr_builtin[i] : clr_free_entry;
            // The stored record is the 43-byte image of COLORREC, so a change to that struct's
            // layout also changes the file format written here.
            memcpy(recs[(size_t)i].data(), &c, 43);
            used[(size_t)i] = (c.flags & CLR_DEFINED) != 0;
        }
        for (const GenColour &c : colours) {
            std::vector<uint8_t> &r = recs[(size_t)c.index];
            // The record starts with the flags; the name takes 26 bytes from offset 2, CMYK four
            // bytes from 28, and grey is byte 42. RGB goes in twice, at 32 and again at 36.
            r[0] = (uint8_t)(c.defined ? 1 : 8);
            memset(&r[2], 0, 26);
            memcpy(&r[2], c.name.data(), c.name.size());
            for (int k = 0; k < 4; k++)
                r[28 + (size_t)k] = (uint8_t)c.values[(size_t)k];
            for (int k = 0; k < 3; k++)
                r[32 + (size_t)k] = r[36 + (size_t)k] = (uint8_t)c.values[4 + (size_t)k];
            r[42] = (uint8_t)c.values[7];
            used[(size_t)c.index] = c.defined;
        }
        // Version 113 stores all 256 records, used or not. Version 114 stores a 32-byte bitmap and
        // then only the used records in index order, so the bitmap alone tells which index a
        // record belongs to. Index 20 is bit 4 of byte 2.
        if (version == 113) {
            for (auto &r : recs)
                f.insert(f.end(), r.begin(), r.end());
        } else {
            std::vector<uint8_t> bitmap(32, 0);
            for (int i = 0; i < 256; i++)
                if (used[(size_t)i])
                    bitmap[(size_t)i / 8] |= (uint8_t)(1 << (i % 8));
            f.insert(f.end(), bitmap.begin(), bitmap.end());
            for (int i = 0; i < 256; i++)
                if (used[(size_t)i])
                    f.insert(f.end(), recs[(size_t)i].begin(), recs[(size_t)i].end());
        }
    }
    return f;
}

// Reads by a path of the host system, outside the scratch drive. A file that cannot be opened
// gives an empty vector, so callers must check the size.
std::vector<uint8_t> read_linux(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

const char *tag_name(int i) {
    return reinterpret_cast<const char *>(sty_sheet.tags[i] + STY_TAG_NAME);
}

class StyFiles : public ::testing::Test {
  protected:
    DosFolder dir;
    HostDouble host;
    // Static because the width loader is a plain function pointer and cannot reach the fixture
    // object. SetUp has to empty it, or paths from an earlier case would remain.
    static inline std::vector<std::string> widths_loaded;
    static int width_double(const char *path) {
        widths_loaded.push_back(path);
        return 1;
    }
    // This leaves the scratch drive and the recorded messages alone, so a test that calls it
    // between cases clears host.shown itself where the messages matter.
    void SetUp() override {
        widths_loaded.clear();
        sty_width_loader = width_double;
        sty_loaded = 0;
        sty_merge_mode = 0;
        clr_table_init();
        sty_defaults(&sty_sheet);
    }
    int load(const std::string &name, const std::vector<uint8_t> &bytes) {
        dir.put(name, bytes);
        return sty_load_from(("D:\\" + name).c_str());
    }
};

// The markers sit at both ends of the record: offset 4 in the second tag and offset 180 in the
// third. Byte 4 + 180 = 184 still fits the 200-byte records of the oldest versions, so the same
// checks serve each version.
const std::vector<GenTag> three_tags = {
    {"Body Text", {}, {}}, {"Heading", {{4, 18}}, {}}, {"Z_CAPTION", {{180, 255}}, {}}};

} // namespace

// Each version of the file reads: its tags, its numbering strings where it
// has them, and its colour table in its own form.
TEST_F(StyFiles, EveryVersionReads) {
    std::vector<GenColour> colours112 = {
        {0, "White", 1, {0, 0, 0, 0, 1000, 1000, 1000, 1000}},
        {1, "Red", 1, {0, 1000, 1000, 0, 1000, 0, 0, 300}}, // built-in name and values: dropped
        {2, "Blue", 1, {1000, 500, 0, 0, 0, 0, 1000, 110}}, // built-in name, other values: "Blue*"
        {3, "Orange", 1, {0, 500, 1000, 0, 1000, 500, 0, 600}},
        {4, "Spare", 0, {0, 0, 0, 0, 0, 0, 0, 0}},
    };
    std::vector<GenColour> colours113 = {{20, "Teal", 1, {255, 0, 128, 0, 0, 128, 128, 90}}};
    const int versions[] = {90, 100, 101, 102, 104, 107, 108, 109, 110, 111, 112, 113, 114};
    for (int v : versions) {
        SCOPED_TRACE(v);
        SetUp();
        // Files before version 102 carry no numbering strings, and the string set here must then
        // survive the load. Later versions replace it.
        strcpy(sty_sheet.numbering[0], "[*Kept,1]");
        host.shown.clear();
        const auto &cols = v == 112 ? colours112 : colours113;
        // Version 110 gets 212-byte records, to show that a record shorter than 228 bytes is
        // stepped over by the size in the header.
        ASSERT_TRUE(
            load("V.STY", make_sty(v, three_tags, {"[*Heading,1]", "", "", "", "", "", "", "", "x9", "x10"},
                                   cols, v == 110 ? 212 : 0)));
        EXPECT_EQ(sty_sheet.ntags, 3);
        EXPECT_STREQ(tag_name(0), "Body Text");
        EXPECT_STREQ(tag_name(1), "Heading");
        EXPECT_EQ(sty_sheet.tags[1][4], 18);
        EXPECT_EQ(sty_sheet.tags[2][180], 255);
        // Version 90 brings up a message but loads all the same; the other versions load silently.
        EXPECT_EQ(host.shown, v < 100 ? std::vector<int>{MSG_STY_OLD} : std::vector<int>{});
        if (v < 102) {
            EXPECT_STREQ(sty_sheet.numbering[0], "[*Kept,1]");
        } else {
            EXPECT_STREQ(sty_sheet.numbering[0], "[*Heading,1]");
            EXPECT_STREQ(sty_sheet.numbering[8], v == 102 ? "" : "x9");
        }
        EXPECT_EQ(widths_loaded, std::vector<std::string>{"D:\\ENVIRON.WID"});
        // Built-in entries in front; entry 8 reserved.
        EXPECT_STREQ(color_table[1].name, "Black");
        EXPECT_EQ(color_table[8].flags, CLR_RESERVED);
        // White and Red match built-in entries and are dropped and Spare is undefined, so only
        // Blue* and Orange are added and entry 11 stays free. Scaling cuts the fraction off: 500 *
        // 255 / 1000 = 127.5 gives 127, and 600 gives 153. The conversion also marks the style as
        // changed.
        if (v == 112) {
            // 0-1000 values become 0-255; the file's own colours move to 9 on.
            EXPECT_STREQ(color_table[9].name, "Blue*");
            EXPECT_STREQ(color_table[10].name, "Orange");
            EXPECT_EQ(color_table[10].flags, 3);
            const uint8_t cmyk[4] = {0, 127, 255, 0};
            EXPECT_EQ(memcmp(color_table[10].cmyk, cmyk, 4), 0);
            EXPECT_EQ(color_table[10].rgb[1], 127);
            EXPECT_EQ(color_table[10].grey, 153);
            EXPECT_EQ(color_table[11].flags, CLR_FREE);
            EXPECT_EQ(df_style_changed, 1);
        } else if (v >= 113) {
            EXPECT_STREQ(color_table[20].name, "Teal");
            EXPECT_EQ(color_table[20].cmyk[2], 128);
        } else {
            EXPECT_STREQ(color_table[9].name, "unused"); // the default table
            EXPECT_EQ(color_table[20].flags, CLR_FREE);
        }
    }
}

// Old tag records are brought up to date, field by field, by the version
// they were written with.
TEST_F(StyFiles, OldTagsAreUpgraded) {
    // The same tag is written in four versions, and the value in each field shows which upgrade
    // steps ran. Fields beyond the end of a version's record never reach the file: 212 and 218 are
    // missing in versions 101 and 106, and 218 in 108.
    GenTag old = {
        "Body Text",
        {{0, 7}, {5, 3}, {8, 0x02}, {12, 0x31}, {15, 1}, {16, 2}, {64, 3}, {66, 0x40}, {68, 0x85}, {102, 9}},
        {{44, 500},
         {148, 900},
         {56, 20},
         {194, 50},
         {48, 99},
         {58, 100},
         {62, 10},
         {212, 900},
         {42, 5},
         {46, 6},
         {218, 0x44},
         {34, 77},
         {69, 12}}};
    // Only the fields listed for a version are checked. The word at offset 58 shows a step between
    // versions: 100 becomes 800 when read from 101 or 106 but stays 100 from 108. Offset 212 is
    // stored as 900 in 108 and comes back 0, while 113 keeps it. Offset 34 is cleared even from
    // version 113.
    struct Expect {
        int version;
        std::vector<std::tuple<int, int, int>> fields; // offset, width, value
    } cases[] = {
        {101, {{44, 2, 1000}, {148, 2, 2000}, {5, 1, 255},      {56, 2, 0},    {194, 2, 100},
               {48, 2, 7},    {52, 2, 9},     {58, 2, 800},     {62, 2, 80},   {212, 2, 0},
               {204, 2, 40},  {206, 2, 48},   {218, 2, 0x3002}, {12, 1, 1},    {34, 2, 0},
               {104, 1, 1},   {220, 2, 1},    {69, 2, 96},      {68, 1, 0x4D}, {66, 1, 0}}},
        {106, {{44, 2, 500}, {148, 2, 900}, {5, 1, 3}, {48, 2, 99}, {58, 2, 800}, {204, 2, 40}, {69, 2, 96}}},
        {108,
         {{44, 2, 500},
          {58, 2, 100},
          {212, 2, 0},
          {204, 2, 41},
          {206, 2, 50},
          {208, 2, 0},
          {218, 2, 0x3002},
          {69, 2, 12}}},
        {113,
         {{212, 2, 900},
          {218, 2, 0x44},
          {12, 1, 0x31},
          {34, 2, 0},
          {204, 2, 0},
          {68, 1, 0x85},
          {66, 1, 0x40}}},
    };
    for (const Expect &e : cases) {
        SCOPED_TRACE(e.version);
        SetUp();
        ASSERT_TRUE(load("OLD.STY", make_sty(e.version, {old}, {}, {})));
        EXPECT_EQ(sty_sheet.chapter_upgrade, e.version < 112);
        if (e.version < 112) {
            EXPECT_EQ(sty_sheet.chapter_words[0], 1000);
            // The chapter's word is taken after the tag has been upgraded, so it is 800 for
            // versions 101 and 106 and 100 for 108.
            EXPECT_EQ(sty_sheet.chapter_words[2], get16(sty_sheet.tags[0] + 58));
            EXPECT_EQ(sty_sheet.chapter_flags_set, 0xC000);
        }
        for (auto &[offset, width, value] : e.fields) {
            int got = width == 1 ? sty_sheet.tags[0][offset] : get16(sty_sheet.tags[0] + offset);
            EXPECT_EQ(got, value) << "offset " << offset;
        }
    }
}

// Bad files are refused with message 54, and the loaded style sheet stays.
TEST_F(StyFiles, BadFilesAreRefused) {
    ASSERT_TRUE(load("GOOD.STY", make_sty(114, three_tags, {"[*Body Text,1]"}, {})));
    std::vector<GenTag> many(129, GenTag{"T", {}, {}});
    std::vector<uint8_t> truncated = make_sty(114, three_tags, {}, {});
    // The file ends with a 43-byte colour record, so taking off 40 bytes leaves 3 bytes of it and
    // the cut shows only at the very end of the read.
    truncated.resize(truncated.size() - 40);
    std::vector<uint8_t> kind = make_sty(114, three_tags, {}, {});
    put16(kind, 0, 5);
    std::vector<uint8_t> zero4 = make_sty(114, three_tags, {}, {});
    put16(zero4, 4, 0);
    std::vector<uint8_t> page_size = make_sty(114, three_tags, {}, {});
    // The page size sits above the low four bits of this word; the generator's usual 0x20 is size
    // 2.
    put16(page_size, 280, 12 << 4); // no such page size
    // With a count of 5 for three records, the two extra tags would use 456 of the 856 bytes that
    // follow the real ones, and the 400 left are too few for the 480 bytes of numbering strings. A
    // record size of 300 exceeds a tag's 228 bytes, and one of 100 falls short of the 170 needed
    // for the name.
    struct Case {
        const char *what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"129 tags", make_sty(114, many, {}, {})},
        {"no tags", make_sty(114, {}, {}, {}, 0, 0)},
        {"more tags than records", make_sty(114, three_tags, {}, {}, 0, 5)},
        {"a record larger than a tag", make_sty(110, three_tags, {}, {}, 300)},
        {"a record that cannot hold the name", make_sty(110, three_tags, {}, {}, 100)},
        {"cut short", truncated},
        {"kind word 5", kind},
        {"word 4 is 0", zero4},
        {"page size 12", page_size},
        {"shorter than its header", std::vector<uint8_t>(10, 1)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        host.shown.clear();
        EXPECT_FALSE(load("BAD.STY", c.bytes));
        EXPECT_EQ(host.shown, std::vector<int>{MSG_STY_BAD});
        EXPECT_EQ(sty_sheet.ntags, 3);
        EXPECT_STREQ(tag_name(1), "Heading");
        // The path must stay too, since it names the sheet that is still loaded.
        EXPECT_STREQ(sty_path, "D:\\GOOD.STY");
    }
    // A full list of 128 tags reads, and says so.
    host.shown.clear();
    std::vector<GenTag> full(128, GenTag{"T", {}, {}});
    EXPECT_TRUE(load("FULL.STY", make_sty(114, full, {}, {})));
    EXPECT_EQ(host.shown, std::vector<int>{MSG_STY_FULL});
}

// The default page frame holds at most 8 columns, as a chapter's frames.
TEST_F(StyFiles, ColumnsOfTheDefaultFrameAreLimited) {
    struct {
        int stored, loaded;
    } cases[] = {{40, 8}, {9, 8}, {8, 8}, {3, 3}, {0, 0}};
    for (const auto &c : cases) {
        std::vector<uint8_t> f = make_sty(114, three_tags, {}, {});
        // The frame attributes start at byte 100 of the header, and the fourth one is the column
        // count. Values above 8 are lowered to 8 and the file still loads.
        f[100 + 3] = (uint8_t)c.stored;
        ASSERT_TRUE(load("COLS.STY", f)) << c.stored;
        EXPECT_EQ(sty_sheet.set.frame_attr[3], c.loaded) << c.stored;
    }
}

// DEFAULT.STY as built reads and writes back byte for byte; an older sheet
// is written as version 114 with 228-byte records.
TEST_F(StyFiles, WriteReadRoundTrip) {
    std::vector<uint8_t> built = read_linux(MIRVO_DIST_DIR "/DEFAULT.STY");
    // A missing file reads as an empty vector; stopping here gives a clearer failure than the load
    // would.
    ASSERT_GT(built.size(), 284u);
    ASSERT_TRUE(load("DEFAULT.STY", built));
    EXPECT_STREQ(tag_name(0), "Body Text");
    EXPECT_GE(sty_find_tag("Z_TBL_BODY"), 0);
    EXPECT_STREQ(sty_sheet.set.wid_path, "C:\\ENVIRON.WID");
    ASSERT_TRUE(sty_save_to("D:\\COPY.STY"));
    EXPECT_EQ(dir.get("COPY.STY"), built);

    ASSERT_TRUE(load("OLD.STY", make_sty(105, three_tags, {"[*Heading,1]"}, {})));
    ASSERT_TRUE(sty_save_to("D:\\NEW.STY"));
    std::vector<uint8_t> out = dir.get("NEW.STY");
    EXPECT_EQ(get16(&out[278]), 114);
    EXPECT_EQ(get16(&out[276]), 228);
    // That is 1824 bytes: header, three tags, ten numbering strings of 48 bytes, the bitmap and
    // the eight built-in colours. Free and reserved entries take no record.
    EXPECT_EQ(out.size(), 284u + 3 * 228 + 480 + 32 + 8 * 43);
    ASSERT_TRUE(sty_load_from("D:\\NEW.STY"));
    // The upgrade must happen once only: reading the new file and writing it again has to give the
    // same bytes.
    ASSERT_TRUE(sty_save_to("D:\\AGAIN.STY"));
    EXPECT_EQ(dir.get("AGAIN.STY"), out);
}

// Used colours keep their index; the unused ones come back as "unused".
TEST_F(StyFiles, ColoursKeepTheirIndex) {
    ASSERT_TRUE(load("A.STY", make_sty(114, three_tags, {}, {})));
    // The less common fields are filled as well, because the whole record is compared after the
    // round trip and a lost byte would show.
    COLORREC teal = clr_free_entry;
    teal.flags = CLR_DEFINED;
    strcpy(teal.name, "Teal");
    teal.rgb[1] = teal.rgb[2] = 128;
    teal.sep_byte = 7;
    teal.extra[0] = 3;
    COLORREC plate = teal;
    plate.flags = CLR_DEFINED | CLR_CMYK;
    strcpy(plate.name, "Plate");
    plate.cmyk[0] = 200;
    color_table[37] = teal;
    color_table[200] = plate;
    ASSERT_TRUE(sty_save_to("D:\\C.STY"));
    // Resets the table in memory, so that the two colours found afterwards can only have come from
    // the file.
    clr_table_init();
    ASSERT_TRUE(sty_load_from("D:\\C.STY"));
    EXPECT_EQ(memcmp(&color_table[37], &teal, sizeof teal), 0);
    EXPECT_EQ(memcmp(&color_table[200], &plate, sizeof plate), 0);
    EXPECT_STREQ(color_table[100].name, "unused");
    // Entries 38 to 199 have no record in the file. Those before the last used index come back
    // reserved rather than free, which keeps 200 at its place.
    EXPECT_EQ(color_table[100].flags, CLR_RESERVED); // before the last used colour
    EXPECT_EQ(color_table[201].flags, CLR_FREE);     // after it
    EXPECT_EQ(color_table[201].rgb[0], 255);
    EXPECT_STREQ(color_table[7].name, "Magenta");
}

// Tag names travel in the OEM set.
TEST_F(StyFiles, TagNamesAreStoredInTheOemSet) {
    // Flipping bit 6 of the codes from 128 up undoes itself and leaves bit 7 set, so one function
    // serves both directions. 0x82 is stored as 0xC2 and comes back as 0x82.
    df_host.to_oem = [](char *t, int n) {
        for (int i = 0; i < n && t[i]; i++)
            if ((uint8_t)t[i] >= 128)
                t[i] = (char)((uint8_t)t[i] ^ 0x40);
    };
    df_host.from_oem = df_host.to_oem;
    ASSERT_TRUE(load("A.STY", make_sty(114, three_tags, {}, {})));
    strcpy(reinterpret_cast<char *>(sty_sheet.tags[1] + STY_TAG_NAME), "Caf\x82");
    ASSERT_TRUE(sty_save_to("D:\\O.STY"));
    std::vector<uint8_t> out = dir.get("O.STY");
    // This is byte 669: the header, one whole record, the four leading bytes of the second, its
    // name at 150 and the fourth character.
    EXPECT_EQ(out[284 + 228 + 4 + 150 + 3], 0x82 ^ 0x40);
    ASSERT_TRUE(sty_load_from("D:\\O.STY"));
    EXPECT_STREQ(tag_name(1), "Caf\x82");
}

// Merging asks about each differing tag and the differing settings.
TEST_F(StyFiles, MergeAnswers) {
    std::vector<GenTag> mine = {{"Body Text", {}, {}}, {"Head", {{4, 18}}, {}}, {"Only Mine", {}, {}}};
    std::vector<GenTag> theirs = {{"Body Text", {}, {}}, {"Head", {{4, 24}}, {}}, {"New", {}, {}}};
    struct Case {
        // For the differing tag, 1 takes the incoming one (size 24), 2 keeps the loaded one and
        // adds the incoming one under the same name, and 3 keeps the loaded one alone. For the
        // settings, 1 keeps the current numbering and 2 takes the new. Tags found on one side only
        // are kept or added without a question.
        std::vector<int> answers; // 1140, then 1186
        std::vector<std::string> names;
        int head_size;
        std::vector<int> shown;
        const char *numbering;
    } cases[] = {
        {{1, 2}, {"Body Text", "Head", "Only Mine", "New"}, 24, {1140, 1186}, "[*New,1]"},
        {{2, 1}, {"Body Text", "Head", "Only Mine", "Head", "New"}, 18, {1140, 1186, 1187}, "[*Mine,1]"},
        {{3, 2}, {"Body Text", "Head", "Only Mine", "New"}, 18, {1140, 1186}, "[*New,1]"},
    };
    for (const Case &c : cases) {
        SetUp();
        ASSERT_TRUE(load("MINE.STY", make_sty(114, mine, {"[*Mine,1]"}, {})));
        host.shown.clear();
        host.answers.assign(c.answers.begin(), c.answers.end());
        dir.put("THEIRS.STY", make_sty(114, theirs, {"[*New,1]"}, {}));
        int handle;
        ASSERT_EQ(dos_open("D:\\THEIRS.STY", DOS_OPEN_READ, &handle), DOSERR_NONE);
        ASSERT_TRUE(sty_load_merge(handle));
        std::vector<std::string> names;
        for (int i = 0; i < sty_sheet.ntags; i++)
            names.push_back(tag_name(i));
        EXPECT_EQ(names, c.names);
        EXPECT_EQ(sty_sheet.tags[1][4], c.head_size);
        EXPECT_EQ(host.shown, c.shown);
        EXPECT_STREQ(sty_sheet.numbering[0], c.numbering);
        // The count in the settings block must follow the number of tags after a merge. The unary
        // plus hands the macro a copy of the value instead of a reference to the member.
        EXPECT_EQ(+sty_sheet.set.tag_count, sty_sheet.ntags);
    }
    // Names match without regard to case: "HEADING 1" is "Heading 1".
    SetUp();
    ASSERT_TRUE(
        load("MINE.STY", make_sty(114, {{"Body Text", {}, {}}, {"Heading 1", {{4, 18}}, {}}}, {}, {})));
    host.shown.clear();
    host.answers = {1};
    dir.put("CAPS.STY", make_sty(114, {{"Body Text", {}, {}}, {"HEADING 1", {{4, 24}}, {}}}, {}, {}));
    int caps;
    ASSERT_EQ(dos_open("D:\\CAPS.STY", DOS_OPEN_READ, &caps), DOSERR_NONE);
    ASSERT_TRUE(sty_load_merge(caps));
    EXPECT_EQ(host.shown, std::vector<int>{MSG_STY_DUP_TAG});
    ASSERT_EQ(sty_sheet.ntags, 2);
    // Size 24 shows that answer 1 replaced the loaded tag even though the two names differ in
    // case.
    EXPECT_EQ(sty_sheet.tags[1][4], 24);
    EXPECT_EQ(sty_find_tag("heading 1"), 1);

    // A different width table asks 1184 (1 keeps the current one), a
    // different default frame asks 1185 (1 keeps the current one).
    SetUp();
    ASSERT_TRUE(load("MINE.STY", make_sty(114, mine, {}, {})));
    std::vector<uint8_t> other = make_sty(114, mine, {}, {});
    // The new path has 12 characters, so two zero bytes are copied with it to cover the old 14;
    // without them the old "ID" would stay at its end.
    memcpy(&other[8], "D:\\OTHER.WID\0\0", 14);
    put16(other, 80, 12240);
    host.shown.clear();
    host.answers = {1, 1};
    dir.put("O.STY", other);
    int handle;
    ASSERT_EQ(dos_open("D:\\O.STY", DOS_OPEN_READ, &handle), DOSERR_NONE);
    ASSERT_TRUE(sty_load_merge(handle));
    EXPECT_EQ(host.shown, (std::vector<int>{MSG_STY_KEEP_WIDTHS, MSG_STY_KEEP_FRAME}));
    EXPECT_STREQ(sty_sheet.set.wid_path, "D:\\ENVIRON.WID");
    EXPECT_EQ(+sty_sheet.set.frame_rect[2], 10200);
}

// A failed width table fails the read and keeps the loaded sheet.
TEST_F(StyFiles, FailedWidthTableFailsTheRead) {
    ASSERT_TRUE(load("A.STY", make_sty(114, three_tags, {}, {})));
    // The file itself is valid here, so the failure comes from the loader's 0 alone. The new tags
    // must not replace the loaded ones before the widths have loaded.
    sty_width_loader = [](const char *) { return 0; };
    std::vector<GenTag> other = {{"Other", {}, {}}};
    EXPECT_FALSE(load("B.STY", make_sty(114, other, {}, {})));
    EXPECT_STREQ(tag_name(0), "Body Text");
    EXPECT_EQ(sty_sheet.ntags, 3);
}

// Re-tagging finds a tag of the new sheet by name, or adds one from the
// default tag.
TEST_F(StyFiles, RetagByName) {
    ASSERT_TRUE(load("A.STY", make_sty(114, three_tags, {}, {})));
    EXPECT_EQ(sty_retag("Heading"), 1);
    // Cleared so that the 1 seen below can only come from adding the tag. The returned 3 is the
    // new tag's index behind the three loaded ones.
    df_style_changed = 0;
    EXPECT_EQ(sty_retag("Gone"), 3);
    EXPECT_STREQ(tag_name(3), "Gone");
    EXPECT_EQ(df_style_changed, 1);
    // The comparison stops where the name begins, since the name is what sets the new tag apart
    // from tag 0.
    EXPECT_EQ(memcmp(sty_sheet.tags[3], sty_sheet.tags[0], STY_TAG_NAME), 0);
}

// A write that fails leaves the previous file as it was (message 17); a
// good one leaves no backup unless backups are kept.
TEST_F(StyFiles, SafeSave) {
    ASSERT_TRUE(load("A.STY", make_sty(114, three_tags, {}, {})));
    std::vector<uint8_t> before = dir.get("A.STY");
    sty_sheet.tags[1][4] = 30;
    // By default this signal ends the process when a write passes the file size limit. Ignored, it
    // lets the write fail and the save report it.
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit old, small;
    getrlimit(RLIMIT_FSIZE, &old);
    small = old;
    // The sheet needs 1824 bytes, so the write breaks off part way through.
    small.rlim_cur = 1000;
    setrlimit(RLIMIT_FSIZE, &small);
    int saved = sty_save_to("D:\\A.STY");
    // The limit holds for the whole process, so it is lifted before any check runs or another file
    // is written.
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, SIG_DFL);
    EXPECT_FALSE(saved);
    EXPECT_EQ(host.shown.back(), MSG_NOT_SAVED);
    EXPECT_EQ(dir.get("A.STY"), before);
    EXPECT_FALSE(dir.exists("A.$TY"));

    ASSERT_TRUE(sty_save_to("D:\\A.STY"));
    EXPECT_NE(dir.get("A.STY"), before);
    EXPECT_FALSE(dir.exists("A.$TY"));
    df_set_keep_backups(1);
    ASSERT_TRUE(sty_save_to("D:\\A.STY"));
    EXPECT_TRUE(dir.exists("A.$TY"));

    // When backups are kept and the file cannot take its backup name (a
    // folder holds it), the save fails and the file stays as it was.
    ASSERT_EQ(remove((dir.tmp + "/d/A.$TY").c_str()), 0);
    ASSERT_EQ(mkdir((dir.tmp + "/d/A.$TY").c_str(), 0777), 0);
    std::vector<uint8_t> kept = dir.get("A.STY");
    // Changes the sheet, so that a save that went through would leave bytes different from those
    // in kept.
    sty_sheet.tags[1][4] = 40;
    host.shown.clear();
    EXPECT_FALSE(sty_save_to("D:\\A.STY"));
    EXPECT_EQ(dir.get("A.STY"), kept);
    ASSERT_FALSE(host.shown.empty());
    EXPECT_EQ(host.shown.back(), MSG_NOT_SAVED);
    EXPECT_EQ(file_error, 1);
    df_set_keep_backups(0);

    char name[DOS_MAXPATH];
    // The "$" replaces the first letter of the extension; a name without one gets ".$", and a bare
    // final dot just gets the "$". The dot in the folder X.Y does not count as the start of an
    // extension.
    const std::pair<const char *, const char *> backups[] = {{"D:\\A.CHP", "D:\\A.$HP"},
                                                             {"D:\\NAME", "D:\\NAME.$"},
                                                             {"D:\\NAME.", "D:\\NAME.$"},
                                                             {"D:\\X.Y\\Z", "D:\\X.Y\\Z.$"}};
    for (auto &[path, backup] : backups) {
        ASSERT_TRUE(path_backup_name(path, name, sizeof name));
        EXPECT_STREQ(name, backup);
    }
}

// With the window library's own tables: a name character that the OEM set
// has under another code is stored under that code.
TEST_F(StyFiles, TagNamesThroughTheProgramsCharacterSet) {
    // Only the two character converters of the program are wanted. df_host_defaults replaces the
    // whole table, so the doubles are saved first, given the real converters and put back;
    // messages still reach the test.
    DFHOST doubles = df_host;
    df_host_defaults();
    doubles.to_oem = df_host.to_oem;
    doubles.from_oem = df_host.from_oem;
    df_host = doubles;
    int code = 0;
    for (int c = 128; c < 256 && !code; c++) {
        uint8_t o = lmw_cs_prog_to_oem((uint8_t)c);
        // The code must change on the way to the OEM set, or the byte check below would pass
        // without any conversion, and it must convert back to itself for the reload to match. The
        // loop stops at the first such code, and 0 means none was found.
        if (o != c && o >= 128 && lmw_cs_oem_to_prog(o) == c)
            code = c;
    }
    ASSERT_NE(code, 0);
    ASSERT_TRUE(load("A.STY", make_sty(114, three_tags, {}, {})));
    char name[16] = "Tag ";
    // The code goes behind the four characters of "Tag ", which is why the stored byte is looked
    // up at name offset 4. The rest of the array is zero and ends the string.
    name[4] = (char)code;
    strcpy(reinterpret_cast<char *>(sty_sheet.tags[1] + STY_TAG_NAME), name);
    ASSERT_TRUE(sty_save_to("D:\\O.STY"));
    std::vector<uint8_t> out = dir.get("O.STY");
    EXPECT_EQ(out[284 + 228 + 4 + 150 + 4], lmw_cs_prog_to_oem((uint8_t)code));
    ASSERT_TRUE(sty_load_from("D:\\O.STY"));
    EXPECT_STREQ(tag_name(1), name);
}
