// The shared format helpers: memo file names and block sizes, record places
// and the checked header reader.
#include "dbase/dbf.h"

#include "testkit.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// The cut falls at the first dot after the last separator: "c.d.dbf" becomes "c.DBT", while the
// dot in "MY.DIR" stays. A name without a dot just gains the extension.
TEST(DbfFormat, MemoPathReplacesTheFileNamesExtensionOnly) {
    struct {
        const char *table, *ext, *memo;
    } cases[] = {
        {"C:\\DATA\\CUSTOMER.DBF", ".DBT", "C:\\DATA\\CUSTOMER.DBT"},
        {"C:\\MY.DIR\\TABLE", ".DBT", "C:\\MY.DIR\\TABLE.DBT"},
        {"C:\\MY.DIR\\TABLE.DBF", ".FPT", "C:\\MY.DIR\\TABLE.FPT"},
        {"/tmp/a.b/c.d.dbf", ".DBT", "/tmp/a.b/c.DBT"},
        {"D:NAME.GBF", ".GBT", "D:NAME.GBT"},
        {"plain", ".DBT", "plain.DBT"},
    };
    for (const auto &c : cases) {
        char out[128];
        ASSERT_TRUE(dbf_memo_path(c.table, c.ext, out, sizeof out));
        EXPECT_STREQ(out, c.memo);
    }
    // The result needs 13 characters and the closing zero, so 8 bytes must give false.
    char small[8];
    EXPECT_FALSE(dbf_memo_path("C:\\ABCDEF.DBF", ".DBT", small, sizeof small));
}

// One header holds two different sizes, so each case shows which bytes were read: version 3
// ignores both, version 11 takes byte 21 (4 * 256 = 1024) only when the flag is set, and version 4
// keeps bytes 6 and 7 despite the flag.
TEST(DbfFormat, MemoBlockSizes) {
    uint8_t head[32] = {};
    head[6] = 0x00, head[7] = 0x40; // 64, big-endian
    head[21] = 0x04;                // 1024 by the dBASE IV rule
    struct {
        uint8_t version;
        bool byte21;
        uint16_t size;
    } cases[] = {{3, false, 512}, {3, true, 512},   {117, false, 64},
                 {11, false, 64}, {11, true, 1024}, {4, true, 64}};
    for (const auto &c : cases)
        EXPECT_EQ(dbf_memo_block_size(c.version, head, sizeof head, c.byte21), c.size) << int(c.version);
    // A stored size of 0 falls back to 512, so callers never get a zero block size.
    uint8_t zero[32] = {};
    EXPECT_EQ(dbf_memo_block_size(117, zero, sizeof zero, false), 512);
    EXPECT_EQ(dbf_memo_block_size(11, zero, sizeof zero, true), 512);
    EXPECT_EQ(dbf_memo_block_size(117, head, 4, false), 512); // missing bytes count as 0
}

TEST(DbfFormat, MemoBlockNumbersAndRecordPlaces) {
    EXPECT_EQ(dbf_memo_block_number("         1", 10), 1u);
    EXPECT_EQ(dbf_memo_block_number("        42", 10), 42u);
    EXPECT_EQ(dbf_memo_block_number("          ", 10), 0u);
    // Parsing skips leading blanks and stops at the first other character; a blank field gives 0,
    // and a number too large for 32 bits is held at the maximum.
    EXPECT_EQ(dbf_memo_block_number("   12x4   ", 10), 12u);
    EXPECT_EQ(dbf_memo_block_number("9999999999", 10), 4294967295u);
    EXPECT_EQ(dbf_record_pos(129, 24, 1), 129);
    // Record 3 lies two records past the header: 129 + 2 * 24 = 177.
    EXPECT_EQ(dbf_record_pos(129, 24, 3), 129 + 48);
    EXPECT_EQ(dbf_record_pos(129, 24, 0), -1);
    // 65535 + 99999 * 65535 is 6553500000, more than 32 bits hold, so the answer is -1 and not a
    // wrapped position.
    EXPECT_EQ(dbf_record_pos(65535, 65535, 100000), -1);
}

// A table file of the given header and descriptors (each name, type, length).
std::vector<uint8_t> table_bytes(uint16_t hdrlen, uint16_t reclen,
                                 std::vector<std::pair<char, uint8_t>> fields, size_t extra) {
    // The lengths are stored as given, even when they contradict the bytes that follow; that is
    // how the broken cases are made. Two fields truly need 32 + 2 * 32 + 1 = 97 header bytes.
    std::vector<uint8_t> b(32, 0);
    b[0] = 3;
    b[8] = uint8_t(hdrlen), b[9] = uint8_t(hdrlen >> 8);
    b[10] = uint8_t(reclen), b[11] = uint8_t(reclen >> 8);
    for (size_t i = 0; i < fields.size(); ++i) {
        std::vector<uint8_t> d(32, 0);
        d[0] = uint8_t('A' + i);
        d[11] = uint8_t(fields[i].first);
        d[16] = fields[i].second;
        b.insert(b.end(), d.begin(), d.end());
    }
    b.push_back(0x0D);
    b.resize(b.size() + extra, ' ');
    return b;
}

TEST(DbfFormat, HeaderAndDescriptorsAreCheckedAgainstTheFile) {
    dbtest::TempDir dir;
    struct {
        const char *what;
        std::vector<uint8_t> bytes;
        // Expected results of the two readers and the field count; fields counts only when header
        // is DBF_OK, and nfields only when both are. In "field beyond the record" the fields need
        // 1 + 10 + 5 = 16 bytes, but the record has 12.
        int header, fields, nfields;
    } cases[] = {
        {"sound", table_bytes(97, 16, {{'C', 10}, {'N', 5}}, 16), DBF_OK, DBF_OK, 2},
        {"short header", std::vector<uint8_t>(20, 3), DBF_ESHORT, 0, 0},
        {"header length beyond the file", table_bytes(4000, 16, {{'C', 10}, {'N', 5}}, 0), DBF_ECORRUPT, 0,
         0},
        {"header length below 33", table_bytes(20, 16, {}, 0), DBF_ECORRUPT, 0, 0},
        {"record length 0", table_bytes(97, 0, {{'C', 10}, {'N', 5}}, 0), DBF_ECORRUPT, 0, 0},
        {"field beyond the record", table_bytes(97, 12, {{'C', 10}, {'N', 5}}, 16), DBF_OK, DBF_ECORRUPT, 0},
        {"list ended early by 0x0D", table_bytes(97 + 64, 11, {{'C', 10}}, 300), DBF_OK, DBF_OK, 1},
    };
    for (auto &c : cases) {
        std::string path = dir.file("t.dbf");
        dbtest::write_bytes(path, c.bytes);
        OFSTRUCT of;
        HFILE f = OpenFile(dbtest::dos_path(path).c_str(), &of, OF_READ);
        ASSERT_NE(f, HFILE_ERROR);
        DBFHEADER h;
        int announced;
        EXPECT_EQ(dbf_read_header(f, &h, &announced), c.header) << c.what;
        // announced comes from the header reader, so the descriptors are read only after it
        // succeeded.
        if (c.header == DBF_OK) {
            DBFFIELDDESC fields[8];
            uint16_t offsets[8];
            // Starts at -1, which no case expects, so a count left unset fails the comparison.
            int n = -1;
            EXPECT_EQ(dbf_read_fields(f, &h, announced, fields, offsets, &n), c.fields) << c.what;
            if (c.fields == DBF_OK) {
                EXPECT_EQ(n, c.nfields) << c.what;
                // The first field starts at 1 because byte 0 of a record is the deletion mark.
                EXPECT_EQ(offsets[0], 1);
            }
        }
        _lclose(f);
    }
}

} // namespace
