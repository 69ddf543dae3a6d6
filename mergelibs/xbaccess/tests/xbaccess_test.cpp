// The xBase table driver over tables of our own engine, tables written by
// python3-dbf, and hand-made tables of every memo kind.
#include "xbaccess/xbaccess.h"

#include "dbase/dbfcmd.h"
#include "testkit.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace {

using dbtest::dos_path;

// A table file: version byte, fields (name, type, length, decimals) and
// the records, each whole with its deletion byte.
struct TableSpec {
    uint8_t version = 3;
    std::vector<std::tuple<std::string, char, uint8_t, uint8_t>> fields;
    std::vector<std::string> records; // each whole, deletion byte included
};

// Derives both lengths from the fields, so a test lists only fields and records. With C(4) and
// N(3) the record length is 1 + 4 + 3 = 8 and the header length 32 + 64 + 1 = 97. The records are
// appended as they are, so each string must have exactly the record length, and a name must stay
// within 10 characters to keep its NUL before the type letter at byte 11.
std::vector<uint8_t> table_bytes(const TableSpec &s) {
    // The deletion byte takes the first place of the record, before the first field.
    uint16_t reclen = 1;
    for (const auto &f : s.fields)
        reclen = uint16_t(reclen + std::get<2>(f));
    uint16_t hdrlen = uint16_t(32 + 32 * s.fields.size() + 1);
    std::vector<uint8_t> b(32, 0);
    b[0] = s.version;
    // A fixed date of last change: year 99 counted from 1900, month 12, day 31. The driver
    // replaces it when it closes a table that was appended to.
    b[1] = 99, b[2] = 12, b[3] = 31;
    uint32_t n = uint32_t(s.records.size());
    // The numbers are copied in the machine's own byte order, which gives the low byte first that
    // the header needs on a little-endian machine.
    memcpy(&b[4], &n, 4);
    memcpy(&b[8], &hdrlen, 2);
    memcpy(&b[10], &reclen, 2);
    for (const auto &f : s.fields) {
        std::vector<uint8_t> d(32, 0);
        memcpy(d.data(), std::get<0>(f).data(), std::get<0>(f).size());
        d[11] = uint8_t(std::get<1>(f));
        d[16] = std::get<2>(f);
        d[17] = std::get<3>(f);
        b.insert(b.end(), d.begin(), d.end());
    }
    b.push_back(0x0D);
    for (const auto &r : s.records)
        b.insert(b.end(), r.begin(), r.end());
    return b;
}

// Holds one open table and one record buffer for it. The helpers work on these two, so value() and
// memo() answer for whatever record the last DB_RECGET put into the buffer.
class Driver : public ::testing::Test {
  protected:
    dbtest::TempDir dir;
    void *table = nullptr;
    void *buf = nullptr;
    void TearDown() override { close(); }
    // The handles are cleared at the end, so a second call does nothing. Tests call it before they
    // look at the file, because the driver writes the new record count only on closing, and
    // TearDown calls it again for tests that stopped early.
    void close() {
        if (buf != nullptr)
            DB_RECBUFCLOSE(buf);
        if (table != nullptr)
            DB_TBLCLOSE(table);
        buf = table = nullptr;
    }
    // A failed open leaves the table handle null, which makes close() skip it. Call close() before
    // opening another table, or the handles of the first are lost.
    int16_t open(const std::string &path, UINT mode = OF_READWRITE) {
        int16_t r = DB_TBLOPEN(0, 0, dos_path(path).c_str(), 0, 0, mode, &table);
        if (r == 0) {
            EXPECT_EQ(DB_RECBUFOPEN(table, &buf), 0);
        }
        return r;
    }
    // The field's value as DB_FLDGET gives it.
    std::string value(WORD field) {
        // The descriptor's value points into the record buffer and has no NUL at its end, so it is
        // copied by length before another DB_RECGET can overwrite it.
        FLDDESC d = {table, buf, field, 0, 0, nullptr};
        DB_FLDGET(&d);
        return d.value != nullptr ? std::string(d.value, d.length) : "";
    }
    // The whole memo read in pieces of the given size.
    std::string memo(WORD field, DWORD piece = 7) {
        // The small default piece makes even a short text take several calls, which exercises the
        // continuation from one call to the next.
        std::string text;
        std::vector<char> part(piece);
        DWORD got = 0;
        EXPECT_EQ(DB_FLDGETBYTE(buf, field, 1, part.data(), piece, &got), 0);
        // The starting call already delivers the first piece, so it is appended before the next is
        // asked for. A count of 0 is the end, and an empty memo gives it at once.
        while (got > 0) {
            text.append(part.data(), got);
            EXPECT_EQ(DB_FLDGETBYTE(buf, field, 0, part.data(), piece, &got), 0);
        }
        return text;
    }
    uint32_t recnum() {
        // A starting value that no test expects shows up if the driver stores nothing.
        DWORD n = 99;
        DB_RECNUM(table, &n);
        return n;
    }
};

// One field for each known type letter and one with the unknown letter X. The record is 1 + 3 + 4
// + 4 + 8 + 1 + 10 + 2 = 33 bytes. Version 3 lacks the memo flag, so the table opens without a
// memo file although it has an M field.
TEST_F(Driver, FieldTypeWordsByLetter) {
    std::string path = dir.file("types.dbf");
    dbtest::write_bytes(path, table_bytes({3,
                                           {{"C", 'C', 3, 0},
                                            {"N", 'N', 4, 1},
                                            {"F", 'F', 4, 2},
                                            {"D", 'D', 8, 0},
                                            {"L", 'L', 1, 0},
                                            {"M", 'M', 10, 0},
                                            {"X", 'X', 2, 0}},
                                           {" abc 1.52.2519920131T          xy"}}));
    ASSERT_EQ(open(path), 0);
    WORD n = 0;
    DB_RECNFLDS(table, &n);
    ASSERT_EQ(n, 7);
    struct {
        WORD type;
        int16_t result;
        WORD length;
    } want[] = {{529, 0, 3}, {530, 0, 4}, {530, 0, 4}, {531, 0, 8}, {532, 0, 1}, {535, 0, 10}, {0, 132, 2}};
    for (WORD i = 0; i < 7; ++i) {
        // The type starts at 1 so that the 0 stored for the unknown letter can be told from no
        // store at all.
        WORD type = 1, length = 0;
        EXPECT_EQ(DB_FLDGETTYPE(table, i, &type), want[i].result) << i;
        EXPECT_EQ(type, want[i].type) << i;
        EXPECT_EQ(DB_FLDGETLENGTH(table, i, &length), 0);
        EXPECT_EQ(length, want[i].length);
    }
    WORD type, len;
    char *name;
    // Fields count from 0, so 7 is the first number past the end.
    EXPECT_EQ(DB_FLDGETTYPE(table, 7, &type), 137);
    EXPECT_EQ(DB_FLDGETLENGTH(table, 7, &len), 137);
    EXPECT_EQ(DB_FLDGETNAME(table, 7, &name), 137);
    ASSERT_EQ(DB_FLDGETNAME(table, 3, &name), 0);
    EXPECT_STREQ(name, "D");
    WORD f = 0;
    EXPECT_EQ(DB_FLDGETHANDLE(table, "L", &f), 0);
    EXPECT_EQ(f, 4);
    // Names are compared with their case, so the lower-case letter finds nothing.
    EXPECT_EQ(DB_FLDGETHANDLE(table, "l", &f), 138);
    ASSERT_EQ(DB_RECGET(table, buf), 0);
    EXPECT_EQ(value(0), "abc");
    EXPECT_EQ(value(3), "19920131");
    // The unknown type is reported only after the descriptor has been filled, while a field number
    // out of range is refused before anything is read.
    FLDDESC d = {table, buf, 6, 1, 0, nullptr};
    EXPECT_EQ(DB_FLDGET(&d), 132);
    EXPECT_EQ(d.type, 0);
    d.field = 7;
    EXPECT_EQ(DB_FLDGET(&d), 137);
}

// Each way a move can fail has its own answer: 133 for a table without records, 134 at the last
// record, 135 at the first and 136 for a number out of range. The test also checks that a failed
// move leaves the current record where it was.
TEST_F(Driver, MovingThroughRecords) {
    std::string empty = dir.file("empty.dbf"), five = dir.file("five.dbf");
    dbtest::write_bytes(empty, table_bytes({3, {{"NAME", 'C', 4, 0}}, {}}));
    std::vector<std::string> recs;
    for (int i = 1; i <= 5; ++i)
        recs.push_back(" r" + std::to_string(i) + "  ");
    recs[2][0] = '*'; // marked deleted: delivered like the others
    dbtest::write_bytes(five, table_bytes({3, {{"NAME", 'C', 4, 0}}, recs}));

    ASSERT_EQ(open(empty), 0);
    // The current record is 0 only while the table is empty; opening a table with records sets it
    // to 1.
    EXPECT_EQ(recnum(), 0u);
    EXPECT_EQ(DB_RECFIRST(table), 133);
    EXPECT_EQ(DB_RECNEXT(table), 133);
    EXPECT_EQ(DB_RECPREV(table), 133);
    EXPECT_EQ(DB_RECLAST(table), 133);
    EXPECT_EQ(DB_RECGET(table, buf), 133);
    close();

    ASSERT_EQ(open(five), 0);
    EXPECT_EQ(recnum(), 1u);
    DWORD count = 0;
    DB_TBLNRECS(table, &count);
    EXPECT_EQ(count, 5u);
    // The refused step back leaves record 1 current, so the walk below still starts at r1.
    EXPECT_EQ(DB_RECPREV(table), 135);
    std::vector<std::string> seen;
    // The record is read before the move, since the table opens standing on record 1; moving first
    // would skip it.
    do {
        ASSERT_EQ(DB_RECGET(table, buf), 0);
        seen.push_back(value(0));
    } while (DB_RECNEXT(table) == 0);
    EXPECT_EQ(seen, (std::vector<std::string>{"r1", "r2", "r3", "r4", "r5"}));
    EXPECT_EQ(recnum(), 5u);
    EXPECT_EQ(DB_RECNEXT(table), 134);
    EXPECT_EQ(recnum(), 5u);
    EXPECT_EQ(DB_RECGOTO(table, 0), 136);
    EXPECT_EQ(DB_RECGOTO(table, 6), 136);
    EXPECT_EQ(recnum(), 5u);
    EXPECT_EQ(DB_RECGOTO(table, 3), 0);
    EXPECT_EQ(DB_RECFIRST(table), 0);
    EXPECT_EQ(recnum(), 1u);
    EXPECT_EQ(DB_RECLAST(table), 0);
    EXPECT_EQ(recnum(), 5u);
    EXPECT_EQ(DB_RECPREV(table), 0);
    EXPECT_EQ(recnum(), 4u);
}

// Changes record 1 and appends two records through two buffers, then checks the raw header bytes
// and lets a foreign reader confirm the contents.
TEST_F(Driver, PuttingFieldsUpdatingAndAppending) {
    std::string path = dir.file("five.dbf");
    std::vector<std::string> recs(5, " ..........12345");
    dbtest::write_bytes(path, table_bytes({3, {{"NAME", 'C', 10, 0}, {"NUM", 'N', 5, 0}}, recs}));
    ASSERT_EQ(open(path), 0);
    ASSERT_EQ(DB_RECGET(table, buf), 0);
    struct {
        const char *text;
        const char *stored;
        WORD length; // without trailing blanks
        WORD blank;
    } puts[] = {{"twelve chars", "twelve cha", 10, 0}, {"abc", "abc       ", 3, 0}, {"", "          ", 0, 1}};
    // A text is cut or filled to the field's 10 characters: the 12 characters of the first become
    // "twelve cha", and "abc" gets seven blanks. The empty text leaves only blanks, which reads
    // back as length 0 with the blank flag set.
    for (const auto &p : puts) {
        ASSERT_EQ(DB_FLDPUT(buf, 0, 0, p.text), 0);
        FLDDESC d = {table, buf, 0, 0, 0, nullptr};
        ASSERT_EQ(DB_FLDGET(&d), 0);
        // All 10 bytes are compared, not just the reported length, so that the filling blanks are
        // checked too.
        EXPECT_EQ(std::string(d.value, 10), p.stored);
        EXPECT_EQ(d.length, p.length);
        EXPECT_EQ(d.type, DB_TYPE_TEXT);
        WORD flag = 9;
        DB_FLDBLANK(buf, 0, &flag);
        EXPECT_EQ(flag, p.blank);
    }
    // An update writes the whole buffer. NUM keeps 12345 because the record was read into the
    // buffer before NAME was changed.
    DB_FLDPUT(buf, 0, 0, "updated");
    ASSERT_EQ(DB_RECUPDATE(table, buf), 0);
    // Emptying the buffer also blanks the deletion byte and keeps the old NUM out of the new
    // record.
    DB_RECBUFEMPTY(buf);
    DB_FLDPUT(buf, 0, 0, "new one");
    DB_FLDPUT(buf, 1, 0, "    6");
    ASSERT_EQ(DB_RECAPPEND(table, buf), 0);
    // An append makes the new record the current one.
    EXPECT_EQ(recnum(), 6u);
    void *second = nullptr;
    ASSERT_EQ(DB_RECBUFOPEN(table, &second), 0);
    // The second buffer starts with "new one" and 6; blanking NUM and replacing NAME there must
    // not reach the first buffer.
    DB_RECBUFCOPY(buf, second);
    DB_FLDPUTBLANK(second, 1);
    DB_FLDPUT(second, 0, 0, "copy");
    ASSERT_EQ(DB_RECAPPEND(table, second), 0);
    DB_RECBUFCLOSE(second);
    DWORD count = 0;
    DB_TBLNRECS(table, &count);
    EXPECT_EQ(count, 7u);
    close();

    std::vector<uint8_t> b = dbtest::read_bytes(path);
    time_t now = time(nullptr);
    struct tm t;
    localtime_r(&now, &t);
    EXPECT_EQ(b[1], t.tm_year);
    EXPECT_EQ(b[2], t.tm_mon + 1);
    EXPECT_EQ(b[3], t.tm_mday);
    EXPECT_EQ(b[4], 7);
    // This is 97 bytes of header and seven records of 16 bytes, 209 in all.
    EXPECT_EQ(b.size(), 32u + 64 + 1 + 7 * 16); // no end-of-file byte
    auto r = dbtest::python(dbtest::DBFREAD_DUMP, {path});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("V 0 NAME 'updated'\nV 0 NUM 12345\nV 1 NAME '..........'"), std::string::npos)
        << r.out;
    // The reader's dump counts records from 0, so the two appended ones are 5 and 6. The blanked
    // NUM comes out as None.
    EXPECT_NE(r.out.find("V 5 NAME 'new one'\nV 5 NUM 6\nV 6 NAME 'copy'\nV 6 NUM None\nN 7\n"),
              std::string::npos)
        << r.out;
}

// Lets the driver create tables and has other programs read them, first without and then with a
// memo field.
TEST_F(Driver, CreatedTablesAreReadByPeers) {
    std::string path = dir.file("made.dbf");
    std::vector<DBCREATEFIELD> fields(2);
    memset(fields.data(), 0, fields.size() * sizeof fields[0]);
    // The name is longer than a descriptor holds; the driver keeps its first 10 characters,
    // CUSTOMERNA.
    strcpy(fields[0].name, "CUSTOMERNAME_LONG");
    fields[0].type = DB_TYPE_TEXT, fields[0].length = 10;
    strcpy(fields[1].name, "QTY");
    fields[1].type = DB_TYPE_NUMERIC, fields[1].length = 5, fields[1].decimals = 1;
    DBCREATEREC rec = {3, {}, 2, fields.data()};
    snprintf(rec.name, sizeof rec.name, "%s", dos_path(path).c_str());
    ASSERT_EQ(DB_TBLCREATE(0, 0, &rec), 0);
    std::vector<uint8_t> b = dbtest::read_bytes(path);
    // Two fields make 32 + 2 * 32 + 1 = 97 bytes, which is also the header length, and the records
    // take 1 + 10 + 5 = 16 bytes.
    ASSERT_EQ(b.size(), 97u);
    EXPECT_EQ(b[0], 3);
    EXPECT_EQ(b[8] | b[9] << 8, 97);
    EXPECT_EQ(b[10] | b[11] << 8, 16);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(&b[32])), "CUSTOMERNA");
    EXPECT_EQ(b[96], 0x0D);

    ASSERT_EQ(open(path), 0);
    DB_RECBUFEMPTY(buf);
    DB_FLDPUT(buf, 0, 0, "Anna");
    DB_FLDPUT(buf, 1, 0, " 12.5");
    ASSERT_EQ(DB_RECAPPEND(table, buf), 0);
    close();
    auto r = dbtest::python(dbtest::DBFREAD_DUMP, {path});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "F CUSTOMERNA C 10 0\nF QTY N 5 1\nV 0 CUSTOMERNA 'Anna'\nV 0 QTY 12.5\nN 1\n");
    // This second reader is optional: where it is not installed, the checks are skipped.
    if (dbtest::have_program("/usr/bin/ogrinfo")) {
        auto o = dbtest::run({"/usr/bin/ogrinfo", "-ro", "-al", "-q", path});
        EXPECT_EQ(o.status, 0) << o.err;
        EXPECT_NE(o.out.find("CUSTOMERNA (String) = Anna"), std::string::npos) << o.out;
        EXPECT_NE(o.out.find("QTY (Real) = 12.5"), std::string::npos) << o.out;
    }

    // With a memo field the table gets version 0x83 and an empty memo file;
    // a type word not in the table still makes the table and answers 132.
    fields.push_back({});
    strcpy(fields[2].name, "NOTES");
    fields[2].type = DB_TYPE_MEMO, fields[2].length = 10;
    fields[1].type = 0x611;
    // The push_back above may have moved the vector's storage, so the pointer has to be taken
    // again.
    rec.nfields = 3, rec.fields = fields.data();
    ASSERT_EQ(DB_TBLCREATE(0, 0, &rec), 132);
    b = dbtest::read_bytes(path);
    EXPECT_EQ(b[0], 0x83);
    // The type byte of the second descriptor: the unknown type word has no letter, and 0 is stored
    // in its place.
    EXPECT_EQ(b[32 + 32 + 11], 0);
    std::vector<uint8_t> memo = dbtest::read_bytes(dir.file("made.DBT"));
    ASSERT_EQ(memo.size(), 512u);
    EXPECT_EQ(memo[0], 1);
    // The block size stands with its high byte first, so 2 here and 0 in the next byte mean 512.
    EXPECT_EQ(memo[6], 2);
    // The table builder's engine opens what the driver made.
    std::string dos = dos_path(path);
    EXPECT_EQ(DbfCommand(nullptr, DBF_OPEN, 0, reinterpret_cast<LPARAM>(dos.c_str())), 1);
    EXPECT_EQ(DbfCommand(nullptr, DBF_NFLDS, 0, 0), 3);
    DbfCommand(nullptr, DBF_CLOSE, 0, 0);
    // Lengths a header cannot hold make no table.
    fields[0].length = 300;
    // A field length takes one byte in the descriptor, so 300 is refused before a file is opened.
    EXPECT_EQ(DB_TBLCREATE(0, 0, &rec), 259);
}

// A memo file: a header block and blocks of the given bytes.
std::vector<uint8_t> memo_file(std::vector<uint8_t> header, uint16_t blocksize,
                               const std::vector<std::vector<uint8_t>> &memos) {
    // The header fills one whole block, whatever its own length, so the first memo begins at block
    // 1.
    header.resize(blocksize, 0);
    std::vector<uint8_t> f = header;
    for (auto m : memos) {
        // Each memo is rounded up to whole blocks: 1508 bytes in blocks of 64 become 24 blocks,
        // 1536 bytes. The next memo then starts on a block border.
        m.resize((m.size() + blocksize - 1) / blocksize * blocksize, 0);
        f.insert(f.end(), m.begin(), m.end());
    }
    return f;
}

std::vector<uint8_t> bytes(const std::string &s) {
    return std::vector<uint8_t>(s.begin(), s.end());
}

// Four kinds of memo file must give back the same two texts. Two kinds end a text with the byte
// 0x1A, the other two put an 8-byte head with the length before it. The version byte selects both
// the kind and the memo file's extension.
TEST_F(Driver, MemoKindsByVersionByte) {
    // The bytes 0x8D and 0x8A inside the text check that a memo is delivered byte for byte, with
    // no translation.
    std::string text = "first line\r\nsecond \x8d\x8athird";
    // Longer than the largest block used here, 512 bytes, so reading it crosses block borders in
    // each kind.
    std::string big(1500, 'z');
    struct Case {
        const char *what;
        uint8_t version;
        const char *memo_name;
        std::vector<uint8_t> memo;
    };
    // Splits a number into two bytes, high byte first, as the FoxPro header stores its block size.
    auto be = [](uint16_t v) { return std::vector<uint8_t>{uint8_t(v >> 8), uint8_t(v)}; };
    std::vector<uint8_t> db3_head(8, 0), fox_head(8, 0), db4_head(32, 0), gb_head(8, 0);
    fox_head[6] = be(64)[0], fox_head[7] = be(64)[1];
    db4_head[21] = 1; // 256-byte blocks
    gb_head[7] = 128;
    auto counted = [](const std::string &t, bool fox) {
        std::vector<uint8_t> m = {0, 0, 0, 1, 0, 0, 0, 0};
        uint32_t len = uint32_t(t.size());
        if (fox) {
            // The FoxPro length counts the text alone and is stored high byte first: 1500 becomes
            // 0, 0, 5, 0xDC.
            m[4] = uint8_t(len >> 24), m[5] = uint8_t(len >> 16), m[6] = uint8_t(len >> 8),
            m[7] = uint8_t(len);
        } else {
            // The dBASE IV length includes the 8 bytes of the head and is stored low byte first:
            // the 26-character text gives 34.
            m = {0xFF, 0xFF, 0x08, 0x00, uint8_t(len + 8), uint8_t((len + 8) >> 8), 0, 0};
        }
        m.insert(m.end(), t.begin(), t.end());
        return m;
    };
    // Each memo file holds the text at block 1 and the 1500-byte text after it.
    auto place = [&](uint16_t bs, const std::vector<uint8_t> &head, std::vector<uint8_t> first,
                     std::vector<uint8_t> second) {
        return memo_file(head, bs, {first, second});
    };
    std::vector<Case> cases = {
        {"dBASE III", 0x83, "m.DBT", place(512, db3_head, bytes(text + "\x1a\x1a"), bytes(big + "\x1a"))},
        {"FoxPro", 0xF5, "m.FPT", place(64, fox_head, counted(text, true), counted(big, true))},
        {"dBASE IV", 0x8B, "m.DBT", place(256, db4_head, counted(text, false), counted(big, false))},
        {"early driver", 0x81, "m.GBT", place(128, gb_head, bytes(text + "\x1a"), bytes(big + "\x1a"))},
    };
    for (auto &c : cases) {
        // Block numbers: 1 and the first block after the first memo.
        uint16_t bs = c.version == 0xF5 ? 64 : c.version == 0x8B ? 256 : c.version == 0x81 ? 128 : 512;
        size_t first_len = c.version == 0xF5 || c.version == 0x8B ? text.size() + 8 : text.size() + 1;
        // The blocks the first memo takes are rounded up, and block 1 is added for its start. The
        // dBASE III text has two end bytes, hence the extra 1. For example, 28 bytes in blocks of
        // 512 take one block, so the second memo is at block 2.
        unsigned second = unsigned(1 + (first_len + (c.version == 0x83 ? 1 : 0) + bs - 1) / bs);
        char f1[16], f2[16];
        snprintf(f1, sizeof f1, "%10u", 1u);
        snprintf(f2, sizeof f2, "%10u", second);
        std::string path = dir.file("m.dbf");
        // Block numbers stand right-aligned in the 10-character field. The third record leaves the
        // field blank, which means it has no memo.
        dbtest::write_bytes(
            path, table_bytes({c.version,
                               {{"ID", 'C', 2, 0}, {"NOTES", 'M', 10, 0}},
                               {std::string(" a ") + f1, std::string(" b ") + f2, " c           "}}));
        dbtest::write_bytes(dir.file(c.memo_name), c.memo);
        ASSERT_EQ(open(path), 0) << c.what;
        ASSERT_EQ(DB_RECGET(table, buf), 0);
        EXPECT_EQ(memo(1), text) << c.what;
        // Reading again from the start must give the whole text once more, this time in one piece
        // larger than the memo.
        EXPECT_EQ(memo(1, 4096), text) << c.what;
        DB_RECNEXT(table);
        ASSERT_EQ(DB_RECGET(table, buf), 0);
        // Pieces of 100 bytes do not line up with the block sizes, so blocks have to be loaded in
        // the middle of a piece.
        EXPECT_EQ(memo(1, 100), big) << c.what;
        DB_RECNEXT(table);
        ASSERT_EQ(DB_RECGET(table, buf), 0);
        EXPECT_EQ(memo(1), "") << c.what;
        close();
        // Two of the kinds use the same memo name, and a file left behind could be opened by a
        // later case.
        std::remove(dir.file(c.memo_name).c_str());
    }
}

TEST_F(Driver, TablesOpenedForReadingReadAheadAndStillAnswerEveryRecord) {
    // Records of 20 bytes: a read-ahead block holds 3276 of them.
    std::string path = dir.file("many.dbf");
    std::vector<std::string> recs;
    for (int i = 1; i <= 10000; ++i) {
        char r[32];
        // The number is filled to 19 characters after the blank deletion byte, which gives records
        // of exactly 20 bytes.
        snprintf(r, sizeof r, " %-19d", i);
        recs.push_back(r);
    }
    std::vector<uint8_t> bytes = table_bytes({3, {{"N", 'C', 19, 0}}, recs});
    dbtest::write_bytes(path, bytes);
    ASSERT_EQ(open(path, OF_READ), 0);
    int wrong = 0;
    // The numbers lie around the edges of the blocks. Record 1 loads 1 to 3276, so 3277 needs a
    // new block; 9999 loads only the two records left; 4999 lies just before the block loaded for
    // 5000 and forces another read.
    for (uint32_t n : {1u, 2u, 3276u, 3277u, 3278u, 9999u, 10000u, 5000u, 4999u, 1u, 6553u}) {
        ASSERT_EQ(DB_RECGOTO(table, n), 0);
        ASSERT_EQ(DB_RECGET(table, buf), 0);
        wrong += value(0) != std::to_string(n);
    }
    uint32_t seen = 0;
    ASSERT_EQ(DB_RECFIRST(table), 0);
    do {
        ASSERT_EQ(DB_RECGET(table, buf), 0);
        wrong += value(0) != std::to_string(++seen);
    } while (DB_RECNEXT(table) == 0);
    EXPECT_EQ(seen, 10000u);
    EXPECT_EQ(wrong, 0);
    close();
    // A file cut short of its record count: the records it holds still read.
    bytes.resize(bytes.size() - 20 * 5);
    dbtest::write_bytes(path, bytes);
    ASSERT_EQ(open(path, OF_READ), 0);
    // The block from 9990 would hold 11 records and runs past the end of the file. The driver then
    // has to fall back to reading the one record, which is still there.
    ASSERT_EQ(DB_RECGOTO(table, 9990), 0);
    ASSERT_EQ(DB_RECGET(table, buf), 0);
    EXPECT_EQ(value(0), "9990");
    // Past the end of the file, but within the count: the move is accepted and the read fails.
    ASSERT_EQ(DB_RECGOTO(table, 9996), 0);
    EXPECT_EQ(DB_RECGET(table, buf), 257);
}

// Each case changes a single byte of a good table, 97 bytes of header and one record of 8, and
// expects the answer for just that damage.
TEST_F(Driver, CorruptTablesAnswerTheDriversCode) {
    std::string path = dir.file("bad.dbf");
    std::vector<uint8_t> good = table_bytes({3, {{"A", 'C', 4, 0}, {"B", 'N', 3, 0}}, {" abcd123"}});
    struct {
        const char *what;
        size_t at;
        uint8_t value;
        // In the cases below, 80 is the length byte of the second field, where 200 exceeds the
        // 8-byte record. Version 0x83 asks for a memo file that is not there. A 1 in the second
        // byte of the record count turns 1 into 1 + 256 = 257.
        int16_t result;
    } cases[] = {{"header length beyond the file", 9, 0x10, 257},
                 {"header length below 33", 8, 20, 257},
                 {"field beyond the record", 32 + 32 + 16, 200, 257},
                 {"record length 0", 10, 0, 257},
                 {"memo file missing", 0, 0x83, 2},
                 {"record count beyond the file", 5, 1, 0}};
    for (const auto &c : cases) {
        std::vector<uint8_t> b = good;
        b[c.at] = c.value;
        dbtest::write_bytes(path, b);
        EXPECT_EQ(open(path), c.result) << c.what;
        // The handle must be null exactly when the open failed.
        EXPECT_EQ(table == nullptr, c.result != 0) << c.what;
        if (table != nullptr) {
            // The record count claims 257 records: those past the end answer 257.
            EXPECT_EQ(DB_RECGOTO(table, 2), 0);
            EXPECT_EQ(DB_RECGET(table, buf), 257);
        }
        close();
    }
    // Twenty bytes are less than the 32 of the fixed header.
    dbtest::write_bytes(path, std::vector<uint8_t>(good.begin(), good.begin() + 20));
    EXPECT_EQ(open(path), 257);
    EXPECT_EQ(open(dir.file("missing.dbf")), 2);
    // A memo block number beyond the memo file.
    std::vector<uint8_t> b = table_bytes({0x83, {{"M", 'M', 10, 0}}, {"     999999"}});
    dbtest::write_bytes(path, b);
    // The memo file is a single block of zeros, so nothing stands at the block the record names.
    dbtest::write_bytes(dir.file("bad.DBT"), memo_file({}, 512, {}));
    ASSERT_EQ(open(path), 0);
    ASSERT_EQ(DB_RECGET(table, buf), 0);
    char out[16];
    // Starts at a value other than 0, so that the reset of the count on failure can be seen.
    DWORD got = 5;
    EXPECT_EQ(DB_FLDGETBYTE(buf, 0, 1, out, sizeof out, &got), 257);
    EXPECT_EQ(got, 0u);
}

TEST_F(Driver, AppendToAFullDiskIsReportedAndTheTableStaysReadable) {
    std::string path = dir.file("full.dbf");
    dbtest::write_bytes(path, table_bytes({3, {{"NAME", 'C', 29, 0}}, {" first                        "}}));
    ASSERT_EQ(open(path), 0);
    struct rlimit old;
    getrlimit(RLIMIT_FSIZE, &old);
    struct rlimit lim = old;
    // The header takes 65 bytes and each record 30. With one record present, two more end at byte
    // 155, and the third would need 185 where the limit is 165.
    lim.rlim_cur = 65 + 3 * 30 + 10; // room for two more records and a third of one
    // Writing past the limit raises this signal, which ends the process by default; when it is
    // ignored, the write fails instead and the driver can report it.
    signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &lim), 0);
    std::vector<int16_t> answers;
    for (int i = 0; i < 4; ++i) {
        DB_RECBUFEMPTY(buf);
        DB_FLDPUT(buf, 0, 0, ("added " + std::to_string(i)).c_str());
        answers.push_back(DB_RECAPPEND(table, buf));
    }
    // Closed directly to see the answer. Rewriting the header lies within the limit, so it
    // succeeds even now.
    int16_t closed = DB_TBLCLOSE(table);
    // Keeps TearDown from closing the same table a second time.
    table = nullptr;
    // The limit holds for the whole process, so it is lifted again before other files are written.
    setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_EQ(answers, (std::vector<int16_t>{0, 0, 261, 261}));
    EXPECT_EQ(closed, 0);
    // The 10 bytes of the third record that still fitted have been cut off again, and the count in
    // the header matches what is left.
    EXPECT_EQ(dbtest::read_bytes(path).size(), size_t(65 + 3 * 30));
    auto r = dbtest::python(dbtest::DBFREAD_DUMP, {path});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("V 2 NAME 'added 1'\nN 3\n"), std::string::npos) << r.out;
}

// The engine builds a table with one text and one memo field, fills one record, and the driver
// must read both back.
TEST_F(Driver, ReadsTablesOfOurEngine) {
    std::string path = dir.file("engine.dbf"), dos = dos_path(path);
    ASSERT_EQ(DbfCommand(nullptr, DBF_CREATE, 0, reinterpret_cast<LPARAM>(dos.c_str())), 1);
    const char *defs[][3] = {{"NAME", "C", "8"}, {"NOTE", "M", "10"}};
    for (int16_t i = 0; i < 2; ++i) {
        DbfCommand(nullptr, DBF_ADDFLD, i, reinterpret_cast<LPARAM>(defs[i][0]));
        DbfCommand(nullptr, DBF_SETTYPE, i, reinterpret_cast<LPARAM>(defs[i][1]));
        DbfCommand(nullptr, DBF_SETLEN, i, reinterpret_cast<LPARAM>(defs[i][2]));
    }
    DbfCommand(nullptr, DBF_WRITEFLDS, 0, 0);
    DbfCommand(nullptr, DBF_MEMOCREATE, 0, reinterpret_cast<LPARAM>(dos.c_str()));
    DbfCommand(nullptr, DBF_FINISH, 0, 0);
    ASSERT_EQ(DbfCommand(nullptr, DBF_OPEN, 0, reinterpret_cast<LPARAM>(dos.c_str())), 1);
    DbfCommand(nullptr, DBF_REWIND, 0, 0);
    DbfCommand(nullptr, DBF_APPEND, 0, 0);
    DbfCommand(nullptr, DBF_PUTFLD, 0, reinterpret_cast<LPARAM>("Anna"));
    char number[DBF_BLOCKTEXT];
    // The memo's block number arrives here as text and is put into the NOTE field further down;
    // this links the record to its memo.
    DbfCommand(nullptr, DBF_MEMONEXT, 1, reinterpret_cast<LPARAM>(number));
    DbfCommand(nullptr, DBF_MEMOLOCK, 0, 0);
    const char note[] = "a note\x1a";
    // Sends seven bytes, the six of the text and the end mark 0x1A; the literal's own NUL is left
    // out.
    for (uint32_t i = 0; i < sizeof note - 1; ++i)
        DbfCommand(nullptr, DBF_MEMOPUTBYTE, int16_t(note[i]), LPARAM(i));
    DbfCommand(nullptr, DBF_MEMOUNLOCK, 0, 0);
    DbfCommand(nullptr, DBF_MEMOWRITE, 0, 0);
    DbfCommand(nullptr, DBF_PUTFLD, 1, reinterpret_cast<LPARAM>(number));
    DbfCommand(nullptr, DBF_WRITEREC, 0, 0);
    ASSERT_EQ(DbfCommand(nullptr, DBF_FINISH, 0, 0), 0);

    ASSERT_EQ(open(path, OF_READ), 0);
    ASSERT_EQ(DB_RECGET(table, buf), 0);
    EXPECT_EQ(value(0), "Anna");
    // The driver takes off trailing blanks only, so the blanks before the right-aligned block
    // number stay.
    EXPECT_EQ(value(1), "         1");
    EXPECT_EQ(memo(1), "a note");
}

// Writes tables with python3-dbf; our readings are compared by the script.
const char *const DBF_WRITE = R"PY(
import sys, datetime, dbf
kind, path = sys.argv[1], sys.argv[2]
t = dbf.Table(path, 'name C(20); amount N(7,2); born D; ok L; notes M', dbf_type=kind, codepage='cp437')
t.open(mode=dbf.READ_WRITE)
t.append(('Anna Smith', 42.5, datetime.date(1992, 1, 31), True, 'memo text\r\nline two'))
t.append(('Bob', -3, None, False, ''))
t.append(('C' * 20, 0, datetime.date(2000, 2, 29), None, 'x' * 700 + 'end'))
t.append(('D\xfcrer', 1234.56, datetime.date(1970, 1, 1), True, 'y' * 64))
t.close()
)PY";

// Compares our dump with what python3-dbf reads. Each line gives a record number from 0, a field
// name and the value in hex, so line breaks inside a memo cannot break the line format. Numbers
// are compared by value, dates as eight digits, and text without trailing blanks in code page 437.
// Each difference is printed, followed by a line of totals.
const char *const DBF_COMPARE = R"PY(
import sys, dbf
path, dump = sys.argv[1], sys.argv[2]
ours = {}
for line in open(dump):
    r, f, h = line.rstrip('\n').split('\t')
    ours[(int(r), f)] = bytes.fromhex(h)
t = dbf.Table(path)
t.open(mode=dbf.READ_ONLY)
bad = 0
for i, rec in enumerate(t):
    for f in t.field_names:
        v, o = rec[f], ours[(i, f.upper())]
        if f == 'amount':
            ok = (v is None and o.strip() == b'') or float(o) == float(v)
        elif f == 'born':
            ok = o == (v.strftime('%Y%m%d').encode() if v else b'')
        elif f == 'ok':
            ok = o in ({True: b'TtYy', False: b'FfNn'}.get(v, [b'?', b'']))
            ok = ok and len(o) <= 1
        else:
            ok = o == (v or '').rstrip().encode('cp437')
        if not ok:
            bad += 1
            print('mismatch', i, f, repr(v), o)
print('records', len(t), 'mismatches', bad)
)PY";

TEST_F(Driver, ReadsTablesWrittenByPythonDbf) {
    for (const char *kind : {"db3", "fp"}) {
        std::string path = dir.file(std::string("py_") + kind + ".dbf");
        auto w = dbtest::python(DBF_WRITE, {kind, path});
        ASSERT_EQ(w.status, 0) << w.err;
        std::vector<uint8_t> head = dbtest::read_bytes(path);
        ASSERT_GE(head.size(), 1u);
        // The first byte shows which memo file the driver will open: 0xF5 leads to .FPT and 0x83
        // to .DBT.
        EXPECT_EQ(head[0], std::string(kind) == "fp" ? 0xF5 : 0x83);
        ASSERT_EQ(open(path, OF_READ), 0) << kind;
        WORD n = 0;
        DB_RECNFLDS(table, &n);
        ASSERT_EQ(n, 5) << kind;
        std::string dump;
        do {
            ASSERT_EQ(DB_RECGET(table, buf), 0);
            for (WORD f = 0; f < n; ++f) {
                char *name;
                DB_FLDGETNAME(table, f, &name);
                WORD type;
                DB_FLDGETTYPE(table, f, &type);
                std::string v = type == DB_TYPE_MEMO ? memo(f, 50) : value(f);
                // Leading blanks are dropped here as well. A value with nothing but blanks has no
                // first other character, so its whole length is erased.
                if (type == DB_TYPE_TEXT || type == DB_TYPE_NUMERIC)
                    v.erase(0, v.find_first_not_of(' ') == std::string::npos ? v.size()
                                                                             : v.find_first_not_of(' '));
                char hex[3];
                // The driver counts records from 1, the comparing script from 0.
                dump += std::to_string(recnum() - 1) + "\t" + name + "\t";
                // As unsigned values, bytes above 0x7F print as two digits. A signed 0x81 would be
                // widened to ffffff81 and cut to "ff" by the small buffer.
                for (unsigned char c : v) {
                    snprintf(hex, sizeof hex, "%02x", c);
                    dump += hex;
                }
                dump += "\n";
            }
        } while (DB_RECNEXT(table) == 0);
        // The driver lets go of the file before the other engine opens it.
        close();
        // The table builder's engine reads the same table (a FoxPro header
        // holds more than the descriptors: the list ends at its 0x0D).
        std::string dos = dos_path(path);
        ASSERT_EQ(DbfCommand(nullptr, DBF_OPEN, 0, reinterpret_cast<LPARAM>(dos.c_str())), 1) << kind;
        EXPECT_EQ(DbfCommand(nullptr, DBF_NFLDS, 0, 0), 5);
        DbfCommand(nullptr, DBF_READREC, 0, 0);
        char first[DBF_FIELDBUF];
        DbfCommand(nullptr, DBF_GETFLD, 0, reinterpret_cast<LPARAM>(first));
        EXPECT_STREQ(first, "Anna Smith");
        DbfCommand(nullptr, DBF_CLOSE, 0, 0);
        std::string dump_path = dir.file(std::string("ours_") + kind + ".txt");
        dbtest::write_bytes(dump_path, std::vector<uint8_t>(dump.begin(), dump.end()));
        auto c = dbtest::python(DBF_COMPARE, {path, dump_path});
        ASSERT_EQ(c.status, 0) << c.err;
        // A mismatch would add lines to the output, so comparing the whole text covers each value.
        EXPECT_EQ(c.out, "records 4 mismatches 0\n") << kind;
    }
}

} // namespace
