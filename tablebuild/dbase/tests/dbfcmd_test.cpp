// The table builder's engine: tables and memo files as the converters make
// them, read back by python3-dbfread and GDAL, and the engine's own reading.
#include "dbase/dbfcmd.h"

#include "testkit.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <ctime>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace {

using dbtest::dos_path;

// What the engine reported through its host, in order: "file" with text id and error code, or
// "info" or "stop" with the message text. SetUp empties it, and a test that provokes several
// failures empties it between them.
std::vector<std::string> messages;

void record_file_error(HWND, int text_id, const OFSTRUCT *of) {
    messages.push_back("file " + std::to_string(text_id) + " " + std::to_string(of->nErrCode));
}
void record_message(HWND, const char *text, int information) {
    messages.push_back(std::string(information ? "info " : "stop ") + text);
}
std::vector<std::pair<int, std::string>> items;
void record_item(int item, const char *text) {
    items.emplace_back(item, text);
}

// The text pointer travels in the LPARAM. For commands such as DBF_GETFLD, DBF_FLDNAME and
// DBF_MEMONEXT it is the buffer the engine writes into, so despite the const those callers must
// pass a writable array, not a literal.
int16_t cmd(int16_t op, int16_t number = 0, const char *text = nullptr) {
    return DbfCommand(nullptr, op, number, reinterpret_cast<LPARAM>(text));
}
// For commands whose LPARAM is a number, such as a record or block number, or the address of a
// DWORD for the answer.
int16_t cmdv(int16_t op, int16_t number, LPARAM value) {
    return DbfCommand(nullptr, op, number, value);
}

// One field as create defines it. For a memo field the length still counts as the import width:
// {"NOTES", "M", 300, 0} gets length 10 and import width 300.
struct FieldDef {
    const char *name;
    const char *type;
    int length; // ignored for memo fields, which get 10
    int decimals;
};

// The commands name no table, so the engine works on the one it has open and carries that state
// from call to call. Each test therefore starts with fresh recorders and ends with the table
// closed.
class Engine : public ::testing::Test {
  protected:
    dbtest::TempDir dir;
    void SetUp() override {
        messages.clear();
        items.clear();
        DBFHOST host = {record_file_error, record_message, record_item};
        DbfSetHost(&host);
        // Set for each test, because ReadingFieldsBackAndMoving turns it on and the setting
        // belongs to the engine, not to the fixture.
        DbfSetAnsi(FALSE);
    }
    // Closes while the recorders are still registered, and before the fixture's folder is removed
    // along with the fixture object.
    void TearDown() override {
        cmd(DBF_CLOSE);
        DbfSetHost(nullptr);
    }

    // Creates a table the way the converters do, and opens it again.
    void create(const std::string &path, const std::vector<FieldDef> &fields) {
        std::string dos = dos_path(path);
        // DBF_CREATE, DBF_MEMOCREATE and DBF_OPEN answer 1 for success, the field commands 0. A
        // failed ASSERT leaves only this helper, so the calling test goes on.
        ASSERT_EQ(cmd(DBF_CREATE, 0, dos.c_str()), 1);
        bool memo = false;
        for (size_t i = 0; i < fields.size(); ++i) {
            int16_t n = int16_t(i);
            const FieldDef &f = fields[i];
            bool is_memo = f.type[0] == 'M';
            memo = memo || is_memo;
            // Fields must be added in order from 0; a number that skips ahead is refused with
            // DBF_ANS_BADARG.
            ASSERT_EQ(cmd(DBF_ADDFLD, n, f.name), 0);
            ASSERT_EQ(cmd(DBF_SETTYPE, n, f.type), 0);
            // Lengths, decimals and import widths are passed as decimal text, not in the number
            // argument.
            ASSERT_EQ(cmd(DBF_SETLEN, n, std::to_string(is_memo ? 10 : f.length).c_str()), 0);
            ASSERT_EQ(cmd(DBF_SETDEC, n, std::to_string(f.decimals).c_str()), 0);
            ASSERT_EQ(cmd(DBF_SETIMPWIDTH, n, std::to_string(f.length).c_str()), 0);
        }
        ASSERT_EQ(cmd(DBF_WRITEFLDS), 0);
        if (memo) {
            // The memo file follows the field descriptors, with blocks of 512 bytes, and is named
            // by the table's own path.
            ASSERT_EQ(cmd(DBF_MEMOCREATE, 512, dos.c_str()), 1);
        }
        ASSERT_EQ(cmd(DBF_FINISH), 0);
        ASSERT_EQ(cmd(DBF_OPEN, 0, dos.c_str()), 1);
        cmd(DBF_REWIND);
    }

    // Writes one memo as the converters do; its block number text goes to field.
    void write_memo(int16_t field, const std::string &text) {
        char number[DBF_BLOCKTEXT];
        // Takes the next memo block and receives its number as text. The field is given this first
        // number only at the end, once every block is written.
        cmd(DBF_MEMONEXT, 1, number);
        if (text.empty()) {
            // Gives the block back, so an empty memo uses no space and its field stays blank; the
            // next memo gets the same number.
            cmd(DBF_MEMOPREV);
            return;
        }
        ASSERT_EQ(cmd(DBF_MEMOLOCK), 1);
        uint32_t pos = 0;
        std::string bytes = text + "\x1a";
        for (char c : bytes) {
            // An answer of 0 means that pos lies past the end of the block. The full block is then
            // written, the next one taken, and the same byte stored again at 0. A memo of 1190
            // bytes plus its 0x1A makes 1191: two full blocks and 167 bytes in a third.
            if (cmdv(DBF_MEMOPUTBYTE, int16_t(uint8_t(c)), LPARAM(pos)) == 0) {
                cmd(DBF_MEMOUNLOCK);
                ASSERT_EQ(cmd(DBF_MEMOWRITE), 0);
                cmd(DBF_MEMOLOCK);
                // No number text is wanted here: the field keeps the number of the memo's first
                // block.
                cmd(DBF_MEMONEXT, 0, nullptr);
                pos = 0;
                ASSERT_EQ(cmdv(DBF_MEMOPUTBYTE, int16_t(uint8_t(c)), 0), 1);
            }
            ++pos;
        }
        // The last block, full or not, is still only in the buffer. The lock is released before
        // the write, as in the loop.
        cmd(DBF_MEMOUNLOCK);
        ASSERT_EQ(cmd(DBF_MEMOWRITE), 0);
        ASSERT_EQ(cmd(DBF_PUTFLD, field, number), 0);
    }

    // Appends one record: plain values, and memo texts for the memo fields.
    int16_t append(const std::vector<std::string> &values, const std::vector<FieldDef> &fields) {
        // When the append itself fails, no field or memo is written; otherwise the answer is that
        // of DBF_WRITEREC.
        int16_t r = cmd(DBF_APPEND);
        if (r != 0)
            return r;
        for (size_t i = 0; i < values.size(); ++i) {
            if (fields[i].type[0] == 'M')
                write_memo(int16_t(i), values[i]);
            else
                cmd(DBF_PUTFLD, int16_t(i), values[i].c_str());
        }
        return cmd(DBF_WRITEREC);
    }

    std::string get(int16_t field) {
        char buf[DBF_FIELDBUF];
        cmd(DBF_GETFLD, field, buf);
        return buf;
    }
    // The record number comes back through a pointer, since the command's 16-bit answer could not
    // hold it.
    uint32_t recno() {
        DWORD n = 0;
        cmdv(DBF_RECNO, 0, reinterpret_cast<LPARAM>(&n));
        return n;
    }
};

// Reads two bytes, low byte first: 0x81, 0x00 gives 129.
uint16_t word(const std::vector<uint8_t> &b, size_t at) {
    return uint16_t(b[at] | b[at + 1] << 8);
}
// The high word is widened to 32 unsigned bits before the shift; as a promoted int, a word of
// 0x8000 or more would not fit.
uint32_t dword(const std::vector<uint8_t> &b, size_t at) {
    return word(b, at) | uint32_t(word(b, at + 2)) << 16;
}

TEST_F(Engine, CreatedTableHeaderDescriptorsAndImportWidths) {
    std::string path = dir.file("three.dbf");
    create(path, {{"NAME", "C", 10, 0}, {"AMOUNT", "N", 5, 2}, {"BORN", "D", 8, 0}});
    cmd(DBF_FINISH);
    std::vector<uint8_t> b = dbtest::read_bytes(path);
    // 32 bytes of header, three descriptors of 32 and the closing 0x0D: 32 + 96 + 1 = 129.
    ASSERT_EQ(b.size(), 129u);
    time_t now = time(nullptr);
    struct tm t;
    localtime_r(&now, &t);
    EXPECT_EQ(b[0], 3);
    // tm_year counts from 1900 and so does the header byte; tm_mon counts from 0, hence the 1
    // added for the month.
    EXPECT_EQ(b[1], t.tm_year);
    EXPECT_EQ(b[2], t.tm_mon + 1);
    EXPECT_EQ(b[3], t.tm_mday);
    EXPECT_EQ(dword(b, 4), 0u);
    EXPECT_EQ(word(b, 8), 129);
    // The record length includes the leading deletion mark: 1 + 10 + 5 + 8 = 24.
    EXPECT_EQ(word(b, 10), 24);
    for (size_t i = 12; i < 32; ++i)
        EXPECT_EQ(b[i], 0) << i;
    struct {
        const char *name;
        char type;
        uint16_t imp;
        uint8_t len, dec;
    } want[] = {{"NAME", 'C', 10, 10, 0}, {"AMOUNT", 'N', 5, 5, 2}, {"BORN", 'D', 8, 8, 0}};
    for (int i = 0; i < 3; ++i) {
        const uint8_t *d = &b[32 + 32 * i];
        std::vector<uint8_t> name(11, 0);
        memcpy(name.data(), want[i].name, strlen(want[i].name));
        EXPECT_EQ(std::vector<uint8_t>(d, d + 11), name);
        EXPECT_EQ(d[11], want[i].type);
        EXPECT_EQ(d[12] | d[13], 0);
        // The import width sits in bytes 14 and 15 of the descriptor, low byte first, apart from
        // the field length in byte 16.
        EXPECT_EQ(d[14] | d[15] << 8, want[i].imp);
        EXPECT_EQ(d[16], want[i].len);
        EXPECT_EQ(d[17], want[i].dec);
        for (int k = 18; k < 32; ++k)
            EXPECT_EQ(d[k], 0);
    }
    EXPECT_EQ(b[128], 0x0D);
    // Opening again shows that the import widths come from the file, not from what the engine
    // still remembers.
    ASSERT_EQ(cmd(DBF_OPEN, 0, dos_path(path).c_str()), 1);
    EXPECT_EQ(cmd(DBF_GETIMPWIDTH, 1), 5);
    EXPECT_EQ(cmd(DBF_NFLDS), 3);
    EXPECT_EQ(cmd(DBF_FLDTYPE, 2), 'D');
    EXPECT_EQ(cmd(DBF_FINDFLD, 0, "AMOUNT"), 1);
    // Field names are matched with regard to case, and -1 means not found, since 0 is a valid
    // index.
    EXPECT_EQ(cmd(DBF_FINDFLD, 0, "amount"), -1);
    char name[DBF_NAMEBUF];
    cmd(DBF_FLDNAME, 2, name);
    EXPECT_STREQ(name, "BORN");
}

const std::vector<FieldDef> kAllTypes = {
    {"TEXT", "C", 12, 0}, {"COUNT", "N", 6, 0}, {"PRICE", "N", 8, 2},
    {"DAY", "D", 8, 0},   {"OK", "L", 1, 0},    {"NOTES", "M", 300, 0},
};

TEST_F(Engine, TableWithMemosReadByDbfreadAndOgrinfo) {
    std::string path = dir.file("people.dbf");
    create(path, kAllTypes);
    std::string long_memo;
    for (int i = 0; i < 130; ++i)
        long_memo += "line " + std::to_string(i) + "\r\n"; // about 1100 bytes: three blocks
    std::string exact(511, 'x');                           // with its 0x1A fills one block exactly
    std::vector<std::vector<std::string>> rows = {
        {"Smith, Anna", "42", "3.50", "19920131", "T", "short memo"},
        {"B\x81rger", "-7", "1234.56", "20001229", "F", long_memo},
        {"", "", "", "", "?", ""},
        {"last", "0", "0.10", "19700101", "Y", exact},
    };
    for (const auto &r : rows)
        ASSERT_EQ(append(r, kAllTypes), 0);
    ASSERT_EQ(cmd(DBF_FINISH), 0);

    std::vector<uint8_t> b = dbtest::read_bytes(path);
    // Version 3 with the high bit set, because the table has a memo field; the table without one
    // starts with plain 3.
    EXPECT_EQ(b[0], 0x83);
    EXPECT_EQ(dword(b, 4), 4u);
    EXPECT_EQ(b.size(), 32u + 6 * 32 + 1 + 4 * (1 + 12 + 6 + 8 + 8 + 1 + 10)); // no end-of-file byte

    // The first record: every value left-aligned and padded with blanks, the
    // memo's block number right-aligned in its 10 characters.
    size_t rec1 = 32 + 6 * 32 + 1;
    EXPECT_EQ(std::string(b.begin() + long(rec1), b.begin() + long(rec1) + 46),
              " Smith, Anna 42    3.50    19920131T         1");
    // The memo file takes the case of the table's extension.
    EXPECT_EQ(dbtest::find_file(dir.file("people.DBT")), dir.file("people.dbt"));
    std::vector<uint8_t> memo = dbtest::read_bytes(dir.file("people.DBT"));
    // Blocks: header, "short memo", three of the long memo, one for the exact one.
    ASSERT_EQ(memo.size(), 6u * 512);
    std::vector<uint8_t> head(512, 0);
    head[0] = 6; // next free block
    // The block size 512 is 0x0200, stored high byte first in bytes 6 and 7.
    head[6] = 0x02;
    EXPECT_EQ(std::vector<uint8_t>(memo.begin(), memo.begin() + 512), head);
    // "short memo" has 10 characters, so its end mark stands at offset 10 of block 1.
    EXPECT_EQ(memo[512 + 10], 0x1A);
    // Block 5 holds 511 characters, which leaves its last byte for the end mark and starts no
    // further block.
    EXPECT_EQ(memo[5 * 512 + 511], 0x1A);

    auto r = dbtest::python(dbtest::DBFREAD_DUMP, {path});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string want =
        "F TEXT C 12 0\nF COUNT N 6 0\nF PRICE N 8 2\nF DAY D 8 0\nF OK L 1 0\nF NOTES M 10 0\n"
        "V 0 TEXT 'Smith, Anna'\nV 0 COUNT 42\nV 0 PRICE 3.5\nV 0 DAY datetime.date(1992, 1, 31)\n"
        "V 0 OK True\nV 0 NOTES 'short memo'\n"
        "V 1 TEXT 'B\\x81rger'\nV 1 COUNT -7\nV 1 PRICE 1234.56\nV 1 DAY datetime.date(2000, 12, 29)\n"
        "V 1 OK False\nV 1 NOTES " +
        std::string("'") + "" /* filled below */;
    std::string memo_repr;
    // Python's repr prints the line ends as backslash escapes, so the expected text holds those
    // characters and not real line breaks.
    for (int i = 0; i < 130; ++i)
        memo_repr += "line " + std::to_string(i) + "\\r\\n";
    want += memo_repr +
            "'\n"
            "V 2 TEXT ''\nV 2 COUNT None\nV 2 PRICE None\nV 2 DAY None\nV 2 OK None\nV 2 NOTES None\n"
            "V 3 TEXT 'last'\nV 3 COUNT 0\nV 3 PRICE 0.1\nV 3 DAY datetime.date(1970, 1, 1)\n"
            "V 3 OK True\nV 3 NOTES '" +
            exact + "'\nN 4\n";
    EXPECT_EQ(r.out, want);

    // Skips only the ogrinfo part; the byte checks and the dbfread comparison have run by now.
    if (!dbtest::have_program("/usr/bin/ogrinfo"))
        GTEST_SKIP() << "ogrinfo missing";
    auto o = dbtest::run({"/usr/bin/ogrinfo", "-ro", "-al", "-so", path});
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_NE(o.out.find("Feature Count: 4"), std::string::npos) << o.out;
    for (const char *f : {"TEXT: String (12.0)", "COUNT: Integer (6.0)", "PRICE: Real (8.2)",
                          "DAY: Date (10.0)", "OK: String (1.0)", "NOTES: String (10.0)"})
        EXPECT_NE(o.out.find(f), std::string::npos) << f << "\n" << o.out;
    o = dbtest::run({"/usr/bin/ogrinfo", "-ro", "-al", "-q", path});
    ASSERT_EQ(o.status, 0) << o.err;
    // ogrinfo shows the memo field as its stored characters, so NOTES is 2, the first block of the
    // long memo.
    for (const char *v : {"TEXT (String) = Smith, Anna", "COUNT (Integer) = -7", "PRICE (Real) = 1234.56",
                          "DAY (Date) = 1992/01/31", "OK (String) = T", "NOTES (String) = 2",
                          "PRICE (Real) = 0.10", "DAY (Date) = 1970/01/01"})
        EXPECT_NE(o.out.find(v), std::string::npos) << v << "\n" << o.out;
}

TEST_F(Engine, ReadingFieldsBackAndMoving) {
    std::string path = dir.file("move.dbf");
    std::vector<FieldDef> fields = {{"NAME", "C", 10, 0}, {"NOTE", "M", 300, 0}};
    create(path, fields);
    ASSERT_EQ(append({"ABC", "first memo"}, fields), 0);
    ASSERT_EQ(append({"  ", ""}, fields), 0);
    ASSERT_EQ(append({"\x81\x84\x94", "third"}, fields), 0);
    ASSERT_EQ(cmd(DBF_FINISH), 0);
    ASSERT_EQ(cmd(DBF_OPEN, 0, dos_path(path).c_str()), 1);
    DWORD n = 0;
    cmdv(DBF_NRECS, 0, reinterpret_cast<LPARAM>(&n));
    EXPECT_EQ(n, 3u);
    EXPECT_EQ(recno(), 1u);
    // Moving changes only the record number. DBF_GETFLD reads the record last loaded, so each move
    // is followed by DBF_READREC before fields are compared.
    cmd(DBF_READREC);
    EXPECT_EQ(get(0), "ABC");
    EXPECT_EQ(get(1), "         1"); // memo block numbers stand right-aligned
    cmd(DBF_PREV);
    EXPECT_EQ(recno(), 1u);
    cmd(DBF_NEXT);
    cmd(DBF_READREC);
    EXPECT_EQ(get(0), "");
    EXPECT_EQ(get(1), ""); // an empty memo leaves its field blank
    // With three records, 0, 4 and 99 lie outside the table, and a refused move leaves the
    // position at 2.
    for (LPARAM bad : {LPARAM(0), LPARAM(4), LPARAM(99)}) {
        cmdv(DBF_GOTO, 0, bad);
        EXPECT_EQ(recno(), 2u);
    }
    cmdv(DBF_GOTO, 0, 3);
    EXPECT_EQ(recno(), 3u);
    cmd(DBF_NEXT);
    EXPECT_EQ(recno(), 3u);
    cmd(DBF_READREC);
    EXPECT_EQ(get(0), "\xfc\xe4\xf6"); // OEM text read as ANSI
    // The same loaded record is read again without DBF_READREC, so the conversion takes place when
    // a field is fetched: 0x81 gives 0xFC with the setting off and stays 0x81 with it on.
    DbfSetAnsi(TRUE);
    EXPECT_EQ(get(0), "\x81\x84\x94");
    // "third" is in block 2, because the empty memo of the second record took none.
    EXPECT_EQ(cmdv(DBF_MEMOREAD, 0, 2), 1);
    cmd(DBF_FIRST);
    EXPECT_EQ(recno(), 1u);
    cmd(DBF_LAST);
    EXPECT_EQ(recno(), 3u);
    EXPECT_EQ(cmd(99), DBF_ANS_UNKNOWN);
}

TEST_F(Engine, OpenFailures) {
    std::string path = dir.file("bad.dbf");
    // A sound table of 76 bytes: a header of 65 for one field, then one record of 1 + 10 bytes.
    // Each case changes a single byte of it, and the last changes none, to show that the base
    // itself opens.
    std::vector<uint8_t> good(32 + 32 + 1 + 11, ' ');
    std::fill(good.begin(), good.begin() + 65, 0);
    good[0] = 3, good[8] = 65, good[10] = 11, good[4] = 1;
    good[32] = 'A', good[32 + 11] = 'C', good[32 + 16] = 10, good[64] = 0x0D;
    struct {
        const char *what;
        int at;
        uint8_t value;
        const char *message;
    } cases[] = {
        {"version 2", 0, 2, "stop %s is not a compatible database"},
        {"version 48", 0, 0x30, "stop %s is not a compatible database"},
        {"header length beyond the file", 9, 0x40, "stop %s is not a compatible database"},
        {"field longer than the record", 32 + 16, 200, "stop %s is not a compatible database"},
        {"memo file missing", 0, 0x83, "file 17 2"},
        {"sound", -1, 0, nullptr},
    };
    for (const auto &c : cases) {
        messages.clear();
        std::vector<uint8_t> b = good;
        if (c.at >= 0)
            b[size_t(c.at)] = c.value;
        dbtest::write_bytes(path, b);
        std::string dos = dos_path(path);
        if (c.message == nullptr) {
            EXPECT_EQ(cmd(DBF_OPEN, 0, dos.c_str()), 1) << c.what;
            EXPECT_TRUE(messages.empty());
            continue;
        }
        // For example, 0x40 in byte 9 makes the header length 0x4041, or 16449, far more than the
        // file's 76 bytes. In "file 17 2", 17 is the text id and 2 the DOS code for a missing
        // file.
        EXPECT_EQ(cmd(DBF_OPEN, 0, dos.c_str()), 0) << c.what;
        std::string want = c.message;
        size_t s = want.find("%s");
        if (s != std::string::npos)
            want.replace(s, 2, dos);
        EXPECT_EQ(messages, std::vector<std::string>{want}) << c.what;
    }
    messages.clear();
    EXPECT_EQ(cmd(DBF_OPEN, 0, dos_path(dir.file("none.dbf")).c_str()), 0);
    EXPECT_EQ(messages, std::vector<std::string>{"file 17 2"});
    // A memo file shorter than its 32-byte header.
    good[0] = 0x83;
    dbtest::write_bytes(path, good);
    dbtest::write_bytes(dir.file("bad.DBT"), std::vector<uint8_t>(20, 0));
    messages.clear();
    EXPECT_EQ(cmd(DBF_OPEN, 0, dos_path(path).c_str()), 0);
    EXPECT_EQ(messages, std::vector<std::string>{"info Header not Read"});
}

TEST_F(Engine, ManyDescriptorsOpenWithTheFirst128) {
    const int n = 130;
    std::vector<uint8_t> b(32 + 32 * n + 1, 0);
    b[0] = 3;
    // 32 + 32 x 130 + 1 = 4193, or 0x1061, so the header length needs both of its bytes; the
    // record length is 131.
    uint16_t hdrlen = uint16_t(b.size()), reclen = uint16_t(1 + n);
    b[8] = uint8_t(hdrlen), b[9] = uint8_t(hdrlen >> 8), b[10] = uint8_t(reclen),
    b[11] = uint8_t(reclen >> 8);
    for (int i = 0; i < n; ++i) {
        snprintf(reinterpret_cast<char *>(&b[32 + 32 * i]), 11, "F%d", i);
        b[32 + 32 * i + 11] = 'C';
        b[32 + 32 * i + 16] = 1;
    }
    b.back() = 0x0D;
    std::string path = dir.file("wide.dbf");
    dbtest::write_bytes(path, b);
    ASSERT_EQ(cmd(DBF_OPEN, 0, dos_path(path).c_str()), 1);
    // The fields past the limit are dropped without refusing the table, so the last index is 127
    // and F128 is not found.
    EXPECT_EQ(cmd(DBF_NFLDS), 128);
    EXPECT_EQ(cmd(DBF_FINDFLD, 0, "F127"), 127);
    EXPECT_EQ(cmd(DBF_FINDFLD, 0, "F128"), -1);
}

TEST_F(Engine, MemoBlockSizeByTableVersion) {
    // A FoxPro table takes the block size from its memo header; a dBASE III
    // table with memo always reads 512-byte blocks.
    struct {
        uint8_t version;
        const char *memo_name;
        uint32_t block; // where "hello" is found when reading block 1
    } cases[] = {{0xF5, "fox.FPT", 64}, {0x83, "fox.DBT", 512}};
    for (const auto &c : cases) {
        std::vector<uint8_t> t(32 + 32 + 1 + 11, 0);
        t[0] = c.version, t[8] = 65, t[10] = 11;
        memcpy(&t[32], "NOTE", 4);
        t[32 + 11] = 'M', t[32 + 16] = 10, t[64] = 0x0D;
        std::string path = dir.file("fox.dbf");
        dbtest::write_bytes(path, t);
        std::vector<uint8_t> memo(1024, 0);
        // Set for both versions, so the dBASE III case also shows that the value is ignored there:
        // its block 1 is found at 512, not at 64.
        memo[7] = 64; // block size 64, big-endian at bytes 6-7
        memcpy(&memo[c.block], "hello", 5);
        dbtest::write_bytes(dir.file(c.memo_name), memo);
        ASSERT_EQ(cmd(DBF_OPEN, 0, dos_path(path).c_str()), 1) << int(c.version);
        ASSERT_EQ(cmdv(DBF_MEMOREAD, 0, 1), 1);
        uint32_t size = 99;
        // The buffer is given out only while it is locked; before that the answer is null and the
        // size is set to 0.
        EXPECT_EQ(DbfMemoBlock(&size), nullptr);
        EXPECT_EQ(size, 0u);
        cmd(DBF_MEMOLOCK);
        const uint8_t *block = DbfMemoBlock(&size);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(size, c.block);
        EXPECT_EQ(std::string(reinterpret_cast<const char *>(block), 5), "hello");
        // Written back as block 2, the buffer lands at 2 x the block size.
        ASSERT_EQ(cmdv(DBF_MEMOWRITE, 0, 2), 0);
        cmd(DBF_CLOSE);
        std::vector<uint8_t> back = dbtest::read_bytes(dir.file(c.memo_name));
        // For the dBASE III case this is 1029, more than the 1024 bytes the file began with, so
        // the write must have extended it.
        ASSERT_GE(back.size(), 2 * c.block + 5);
        EXPECT_EQ(std::string(back.begin() + 2 * c.block, back.begin() + 2 * c.block + 5), "hello")
            << c.memo_name;
    }
}

TEST_F(Engine, FullDiskIsReportedAndLeavesAReadableTable) {
    std::string path = dir.file("full.dbf");
    std::vector<FieldDef> fields = {{"NAME", "C", 40, 0}, {"NUM", "N", 9, 0}};
    create(path, fields);
    int32_t hdrlen = 32 + 64 + 1, reclen = 50;
    // Room for the header and three records and a half.
    struct rlimit old;
    getrlimit(RLIMIT_FSIZE, &old);
    struct rlimit lim = old;
    // 97 + 3 x 50 + 25 = 272 bytes, so the fourth record, which would end at 297, crosses the
    // limit.
    lim.rlim_cur = rlim_t(hdrlen + 3 * reclen + reclen / 2);
    // Unless ignored, this signal would end the process at the limit; ignored, the write fails and
    // the engine can report it.
    signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &lim), 0);
    std::vector<int16_t> answers;
    for (int i = 0; i < 5; ++i)
        answers.push_back(append({"row " + std::to_string(i), "        " + std::to_string(i)}, fields));
    int16_t finish = cmd(DBF_FINISH);
    // The limit applies to the whole process and to the programs it starts, so it is lifted before
    // the checks and before Python runs.
    setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_EQ(answers, (std::vector<int16_t>{0, 0, 0, DBF_ANS_IOERR, DBF_ANS_IOERR}));
    EXPECT_EQ(finish, 0);
    // 247 bytes: nothing of the failed fourth record is left behind.
    EXPECT_EQ(dbtest::read_bytes(path).size(), size_t(hdrlen + 3 * reclen));
    auto r = dbtest::python(dbtest::DBFREAD_DUMP, {path});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("V 2 NAME 'row 2'\nV 2 NUM 2\nN 3\n"), std::string::npos) << r.out;
}

TEST_F(Engine, FieldDefinitionsOutsideTheLimitsAreRefused) {
    std::string dos = dos_path(dir.file("lim.dbf"));
    ASSERT_EQ(cmd(DBF_CREATE, 0, dos.c_str()), 1);
    EXPECT_EQ(cmd(DBF_ADDFLD, 1, "SKIPPED"), DBF_ANS_BADARG);
    ASSERT_EQ(cmd(DBF_ADDFLD, 0, "AVERYLONGFIELDNAME"), 0);
    // The descriptor holds the length in one byte, so 255 is the most it can store.
    EXPECT_EQ(cmd(DBF_SETLEN, 0, "256"), DBF_ANS_BADARG);
    EXPECT_EQ(cmd(DBF_SETLEN, 0, "x"), DBF_ANS_BADARG);
    EXPECT_EQ(cmd(DBF_SETLEN, 0, "20"), 0);
    EXPECT_EQ(cmd(DBF_SETLEN, 0, "25"), 0); // setting again replaces the length
    cmd(DBF_SETTYPE, 0, "C");
    ASSERT_EQ(cmd(DBF_WRITEFLDS), 0);
    ASSERT_EQ(cmd(DBF_FINISH), 0);
    std::vector<uint8_t> b = dbtest::read_bytes(dir.file("lim.dbf"));
    // 1 + 25, not 1 + 20 + 25: the second length takes the place of the first in the record length
    // too.
    EXPECT_EQ(word(b, 10), 26);
    // The name is cut to 10 characters, which leaves the eleventh byte as the zero that ends this
    // string.
    EXPECT_EQ(std::string(reinterpret_cast<char *>(&b[32])), "AVERYLONGF");
    ASSERT_EQ(cmd(DBF_OPEN, 0, dos.c_str()), 1);
    EXPECT_EQ(cmd(DBF_READREC), DBF_ANS_BADARG);   // no records
    EXPECT_EQ(cmd(DBF_MEMOWRITE), DBF_ANS_BADARG); // no memo file
}

TEST_F(Engine, StampIsRecipeItem217) {
    cmd(DBF_STAMP);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].first, 217);
    const std::string &s = items[0].second;
    // The layout is that of "Wed Jun  5 14:03:09 2024": the date fills the first 10 characters,
    // the first colon is at 13 and the year starts at 20. The day of the month is padded with a
    // blank, hence %e.
    ASSERT_EQ(s.size(), 24u) << s;
    time_t now = time(nullptr);
    struct tm t;
    localtime_r(&now, &t);
    char want[32];
    strftime(want, sizeof want, "%a %b %e", &t);
    EXPECT_EQ(s.substr(0, 10), want);
    EXPECT_EQ(s.substr(20), std::to_string(t.tm_year + 1900));
    EXPECT_EQ(s[13], ':');
}

} // namespace
