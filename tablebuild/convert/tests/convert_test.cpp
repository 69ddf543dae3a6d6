// The import converters: tables of every import kind read back by
// python3-dbfread, the delimited-value reader, the type rule of the
// sampling pass, the field widths of the table and the trial run.
#include "dbase/dbfcmd.h"
#include "rcv/host.h"
#include "rcv/import.h"
#include "rcv/process.h"
#include "rcv/rcpfile.h"
#include "rcv/recipe.h"

#include "testkit.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using dbtest::dos_path;

// Texts of the message boxes raised since the last clear, in order. A test can thus require an
// exact message, or show that a failure was reported once and not twice.
std::vector<std::string> boxes;
int abort_after = -1; // pumps before the Abort button is pressed
// Counts calls of pump() only while abort_after is 0 or more, since the && stops before the
// increment otherwise.
int pumps = 0;

// Answers at once with IDOK, so a run that reports an error goes on without waiting for a user.
int record_box(HWND, const char *text, const char *, UINT) {
    boxes.push_back(text);
    return IDOK;
}

// No window is made; the fixed 100 is what the converter gets back as the result of opening its
// progress bar.
int open_bar(HWND, const char *, const char *, uint32_t) {
    return 100;
}

// Starts at -1 so that a completion box that was not shown can be told from one shown with aborted
// 0 or 1.
int completion_aborted = -1;
int completion_view(HWND, const char *, const char *, uint32_t, int aborted) {
    completion_aborted = aborted;
    return IDVIEW;
}

void pump(int) {
    // With abort_after = 3 the calls counted 1, 2 and 3 pass and the fourth sets the abort flag.
    // The flag goes up from inside the converter's own progress call, as a button press would
    // during a run.
    if (abort_after >= 0 && ++pumps > abort_after)
        PrgSetAbort();
}

// A table as python3-dbfread reads it.
struct Table {
    // Stays -1 until the reader has run, so an unfilled Table does not pass for a good one.
    int status = -1;
    std::string err;
    std::vector<std::vector<std::string>> fields; // name type length decimals
    std::vector<std::map<std::string, std::string>> records;
    // Gives the structure of one field as "type length decimals", for example "N 7 2". An unknown
    // name gives "", so a missing field fails a comparison instead of stopping the test.
    std::string field(const std::string &name) const {
        for (const auto &f : fields)
            if (f[0] == name)
                return f[1] + " " + f[2] + " " + f[3];
        return "";
    }
};

// Runs the Python dump script and parses its lines: "F name type length decimals" describes a
// field, "V record name value" one value. Lines with another tag are passed over. The caller has
// to check status, since a failed script simply leaves the lists short or empty.
Table dbfread(const std::string &path) {
    Table t;
    dbtest::RunResult r = dbtest::python(dbtest::DBFREAD_DUMP, {dbtest::find_file(path)});
    t.status = r.status;
    t.err = r.err;
    std::istringstream in(r.out);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream ls(line);
        std::string tag;
        ls >> tag;
        if (tag == "F") {
            std::vector<std::string> f(4);
            ls >> f[0] >> f[1] >> f[2] >> f[3];
            t.fields.push_back(f);
        } else if (tag == "V") {
            size_t rec;
            std::string name;
            ls >> rec >> name;
            std::string value;
            // The rest of the line is taken whole because a value may hold blanks. Just the one
            // blank that separates it from the name is dropped, so further leading blanks belong
            // to the value.
            std::getline(ls, value);
            if (!value.empty() && value[0] == ' ')
                value.erase(0, 1);
            // Records are addressed by the number in the line, so the list grows to reach it:
            // record 2 on an empty list makes three entries. A gap would show as an empty map in a
            // comparison.
            if (t.records.size() <= rec)
                t.records.resize(rec + 1);
            // Values stay in the form Python prints them: texts in quotes, None for a missing
            // value, datetime.date(...) for a date. The expectations below are written in that
            // form.
            t.records[rec][name] = value;
        }
    }
    return t;
}

struct Field {
    const char *name;
    const char *type;
    int width;
    // -1 leaves the decimals item of the recipe unset, which is different from a written 0.
    int decimals;
};

// Fixture for tests that call the converter inside this process. The recipe, the host hooks and
// the open table are shared by the process, so SetUp puts them into a known state and TearDown
// releases the table and the hooks.
class RcvConvert : public ::testing::Test {
  protected:
    dbtest::TempDir dir;
    void SetUp() override {
        boxes.clear();
        abort_after = -1;
        pumps = 0;
        // The hooks not named here stay null, among them completion_box; the abort test adds that
        // one itself.
        RCVHOST host = {};
        host.message_box = record_box;
        host.progress_open = open_bar;
        host.progress_pump = pump;
        RcvSetHost(&host);
        RcvSetProgramDir(MIRVO_DIST_DIR);
        ASSERT_EQ(RcvStartEngine(), 1);
        DbfSetAnsi(FALSE);
        ImpSetOwner(nullptr);
        // The reset comes before the data folder is set, because a reset starts the recipe afresh.
        // Tests that call RcpReset again and need the folder, such as the trial run, set it again.
        // The folder carries its closing backslash.
        RcpReset();
        RcpSetItem(RI_DATADIR, (dos_path(dir.path) + "\\").c_str());
    }
    void TearDown() override {
        // The table is closed while the host hooks are still in place. A test that stopped halfway
        // may have left it open, and the next test uses the same engine.
        DbfCommand(nullptr, DBF_CLOSE, 0, 0);
        RcvSetHost(nullptr);
    }

    // Returns the Linux path. A recipe item needs it passed through dos_path first, while the
    // command line of rcvproc takes it as it is.
    std::string write(const std::string &name, const std::string &bytes) {
        dbtest::write_bytes(dir.file(name), std::vector<uint8_t>(bytes.begin(), bytes.end()));
        return dir.file(name);
    }

    // A recipe of kind k over the import file, with these fields.
    void recipe(const char *kind, const std::string &import, const std::vector<Field> &fields) {
        // Sets its items over the present recipe without a reset. Record length, skip count,
        // delimiter and fields beyond the given list keep earlier values, so loops over several
        // kinds call RcpReset first.
        RcpSetItem(RI_KIND, kind);
        RcpSetItem(RI_IMPORT, dos_path(import).c_str());
        RcpSetItem(RI_OUTPUT, dos_path(dir.file("OUT.DBF")).c_str());
        for (size_t i = 0; i < fields.size(); ++i) {
            int16_t n = int16_t(i);
            RcpSetFieldItemAt(n, FI_NAME, fields[i].name);
            RcpSetFieldItemAt(n, FI_TYPE, fields[i].type);
            RcpSetFieldItemAt(n, FI_WIDTH, std::to_string(fields[i].width).c_str());
            if (fields[i].decimals >= 0)
                RcpSetFieldItemAt(n, FI_DECIMALS, std::to_string(fields[i].decimals).c_str());
        }
    }

    // Runs the recipe in full and reads the output table back.
    Table run_full() {
        ImpRun(1);
        EXPECT_EQ(ImpLastResult()->written, 1) << (boxes.empty() ? "" : boxes.back());
        return dbfread(dir.file("OUT.DBF"));
    }
};

// ---- Every import kind, through a saved recipe and rcvproc ----

struct KindCase {
    const char *label;
    const char *kind;
    std::string data;
    std::vector<Field> fields;
    const char *reclen; // items 249 and 241, "" for none
    const char *skip;
    std::vector<std::string> expect_fields; // "NAME type length decimals"
    // One map per record, compared with the whole list read back, so an extra, missing or
    // misplaced record fails the case.
    std::vector<std::map<std::string, std::string>> expect;
};

TEST_F(RcvConvert, EveryKindThroughASavedRecipeAndRcvproc) {
    std::vector<KindCase> cases = {
        {"fixed-length records",
         "0 0 Flat ASCII",
         "HEADER--Smith     0042.5019991231Y"
         "Jones     0007.0020000229N",
         {{"NAME", "C", 10, -1}, {"AMOUNT", "N", 7, 2}, {"BORN", "D", 8, -1}, {"PAID", "L", 1, -1}},
         "26",
         "8",
         {"NAME C 10 0", "AMOUNT N 7 2", "BORN D 8 0", "PAID L 1 0"},
         {{{"NAME", "'Smith'"},
           {"AMOUNT", "42.5"},
           {"BORN", "datetime.date(1999, 12, 31)"},
           {"PAID", "True"}},
          {{"NAME", "'Jones'"},
           {"AMOUNT", "7.0"},
           {"BORN", "datetime.date(2000, 2, 29)"},
           {"PAID", "False"}}}},
        {"SDF lines",
         "1 0 SDF",
         "Smith     00042\r\nJones\r\nBrown     12345  too long\r\n",
         {{"NAME", "C", 10, -1}, {"QTY", "N", 5, 0}},
         "15",
         "",
         {"NAME C 10 0", "QTY N 5 0"},
         {{{"NAME", "'Smith'"}, {"QTY", "42"}},
          {{"NAME", "'Jones'"}, {"QTY", "None"}},
          {{"NAME", "'Brown'"}, {"QTY", "12345"}}}},
        {"delimited with a header row",
         "2 0 CDF",
         "NAME,QTY,WHEN\r\n\"Smith, John\",42,12/25/2024\r\nJones,7,2024-01-31\r\n",
         {{"NAME", "C", 20, -1}, {"QTY", "N", 3, 0}, {"WHEN", "D", 10, -1}},
         "",
         "15",
         {"NAME C 20 0", "QTY N 3 0", "WHEN D 8 0"},
         {{{"NAME", "'Smith, John'"}, {"QTY", "42"}, {"WHEN", "datetime.date(2024, 12, 25)"}},
          {{"NAME", "'Jones'"}, {"QTY", "7"}, {"WHEN", "datetime.date(2024, 1, 31)"}}}},
    };
    // The counts follow from the data. "HEADER--" is the 8 bytes skipped in the first case, and
    // its records are 10 + 7 + 8 + 1 = 26 bytes. An SDF line holds 10 + 5 = 15 columns: "Jones"
    // ends early and leaves QTY missing, while the text after "12345" is past column 15 and is
    // dropped. The header row "NAME,QTY,WHEN" with its line end makes the 15 bytes skipped in the
    // last case.
    for (const KindCase &c : cases) {
        SCOPED_TRACE(c.label);
        RcpReset();
        std::string import = write("IMPORT.TXT", c.data);
        recipe(c.kind, import, c.fields);
        RcpSetItem(RI_RECLEN, c.reclen);
        RcpSetItem(RI_SKIP, c.skip);
        // The saved recipe names no output, so the table can get its name only from the third
        // argument of rcvproc below.
        RcpSetItem(RI_OUTPUT, "");
        RcpSetItem(RI_DELIM, ",");
        std::string rcp = dir.file("KIND.RCP");
        ASSERT_EQ(RcpSave(nullptr, dos_path(rcp).c_str()), 1);
        RcpReset(); // the program below reads only the file

        dbtest::RunResult r = dbtest::run({RCVPROC, rcp, import, dir.file("OUT.DBF")});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find(std::to_string(c.expect.size()) + " records converted"), std::string::npos)
            << r.out;
        Table t = dbfread(dir.file("OUT.DBF"));
        ASSERT_EQ(t.status, 0) << t.err;
        std::vector<std::string> got;
        for (const auto &f : t.fields)
            got.push_back(f[0] + " " + f[1] + " " + f[2] + " " + f[3]);
        EXPECT_EQ(got, c.expect_fields);
        EXPECT_EQ(t.records, c.expect);
    }
}

TEST_F(RcvConvert, HostFileWithDescriptionAndMemo) {
    std::string desc = write("ORDERS.FDF", "PCFDF\r\nPCFT 1\r\nPCFL CUSTOMER 1 8\r\nPCFL TOTAL 2 7/2\r\n"
                                           "a comment line\r\nPCFL NOTES 1 600\r\n");
    std::string notes(520, 'x');
    // A first character unlike the rest makes a value that starts one column too late visible; a
    // run of equal letters would show it only by its length.
    notes[0] = 'N';
    std::string data =
        write("ORDERS.DAT", "ACME    0012.50" + notes + "\r\nSHORT\r\n\r\nBETA    0001.00\r\n");
    RcpSetItem(RI_KIND, "3 0 Host");
    RcpSetItem(RI_HOSTDESC, dos_path(desc).c_str());
    RcpSetItem(RI_HOSTDATA, dos_path(data).c_str());
    std::string rcp = dir.file("HOST.RCP");
    ASSERT_EQ(RcpSave(nullptr, dos_path(rcp).c_str()), 1);

    dbtest::RunResult r = dbtest::run({RCVPROC, rcp, data, dir.file("HOSTOUT.DBF")});
    ASSERT_EQ(r.status, 0) << r.err;
    Table t = dbfread(dir.file("HOSTOUT.DBF"));
    ASSERT_EQ(t.status, 0) << t.err;
    EXPECT_EQ(t.field("CUSTOMER"), "C 8 0");
    EXPECT_EQ(t.field("TOTAL"), "N 7 2");
    EXPECT_EQ(t.field("NOTES"), "M 10 0");
    // The data has four lines but the empty one makes no record. In the first line CUSTOMER takes
    // columns 1 to 8, TOTAL columns 9 to 15 and NOTES what follows. "SHORT" ends inside CUSTOMER,
    // so its later fields have no value.
    ASSERT_EQ(t.records.size(), 3u);
    EXPECT_EQ(t.records[0]["CUSTOMER"], "'ACME'");
    EXPECT_EQ(t.records[0]["TOTAL"], "12.5");
    EXPECT_EQ(t.records[0]["NOTES"], "'" + notes + "'");
    EXPECT_EQ(t.records[1]["CUSTOMER"], "'SHORT'");
    EXPECT_EQ(t.records[1]["NOTES"], "None");
    EXPECT_EQ(t.records[2]["CUSTOMER"], "'BETA'");
}

TEST_F(RcvConvert, HostDescriptionsThatAreRefused) {
    struct {
        const char *text;
        const char *message;
    } cases[] = {
        {"PCFDX\r\nPCFT 1\r\nPCFL A 1 5\r\n", " is not a valid FDF file"},
        {"PCFDF\r\nPCFT 2\r\nPCFL A 1 5\r\n", " is not an ASCII type FDF file"},
        {"PCFDF\r\nPCFT 1\r\nPCFL A 1\r\n", " is not a valid FDF file"},
        {"PCFDF\r\nPCFT 1\r\nPCFL A 2 300\r\n", " is not a valid FDF file"},
    };
    std::string data = write("H.DAT", "12345\r\n");
    // The four descriptions fail for different reasons: a wrong first line, a type other than 1, a
    // field line without its width, and a number 300 wide. A width of 300 is not refused as such,
    // since a character field of 600 is accepted in the test above.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        boxes.clear();
        std::string desc = write("H.FDF", c.text);
        RcpSetItem(RI_KIND, "3 0 Host");
        RcpSetItem(RI_HOSTDESC, dos_path(desc).c_str());
        RcpSetItem(RI_HOSTDATA, dos_path(data).c_str());
        EXPECT_EQ(ImpRun(1), 0);
        // One box exactly: a refused description must end the run before a later step can report a
        // second error. The message starts with the DOS path as the recipe gives it.
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0], dos_path(desc) + c.message);
    }
}

// ---- Delimited values ----

TEST_F(RcvConvert, DelimitedRecordsOneTableRecordEach) {
    // Each row exercises one rule: a delimiter inside quotes, a row with too few values, a row
    // with too many, a line end inside quotes, and a last row without a line end. Five records
    // come out although the text has six lines, because the quoted line end does not close its
    // record.
    std::string data = "\"Doe, Jane\",42,\"3.50\"\r\n"
                       "Short\r\n"
                       "A,1,2,extra,more\r\n"
                       "\"Two\r\nlines\",  5,\"7.5\"\r\n"
                       "Last,9,1.25";
    recipe("2 0 CDF", write("D.CDF", data),
           {{"NAME", "C", 20, -1}, {"QTY", "N", 3, 0}, {"PRICE", "N", 5, 2}});
    RcpSetItem(RI_DELIM, ",");
    Table t = run_full();
    ASSERT_EQ(t.status, 0) << t.err;
    ASSERT_EQ(t.records.size(), 5u);
    EXPECT_EQ(t.records[0]["NAME"], "'Doe, Jane'");
    EXPECT_EQ(t.records[0]["QTY"], "42");
    EXPECT_EQ(t.records[0]["PRICE"], "3.5");
    EXPECT_EQ(t.records[1]["NAME"], "'Short'");
    EXPECT_EQ(t.records[1]["QTY"], "None");
    EXPECT_EQ(t.records[2]["NAME"], "'A'");
    // The value reads back as 2 and not 2.0, because the text goes into the N 5 2 field without a
    // decimal point being added.
    EXPECT_EQ(t.records[2]["PRICE"], "2");
    // In a character field the quoted line end reads back as a lone line feed. A memo keeps both
    // of its bytes, as the memo test below shows.
    EXPECT_EQ(t.records[3]["NAME"], "'Two\\nlines'");
    EXPECT_EQ(t.records[3]["QTY"], "5");
    // "extra" and "more" have no field to go to. They are counted, not stored, and the record
    // itself is kept.
    EXPECT_EQ(ImpLastResult()->extra_values, 2u);
    EXPECT_EQ(t.records[4]["NAME"], "'Last'"); // the last line has no line end
    EXPECT_EQ(t.records[4]["PRICE"], "1.25");
}

TEST_F(RcvConvert, DosEndOfFileByteEndsTheData) {
    recipe("2 0 CDF", write("Z.CDF", "one,1\r\ntwo,2\r\n\x1a"), {{"NAME", "C", 10, -1}, {"N", "N", 3, 0}});
    RcpSetItem(RI_DELIM, ",");
    Table t = run_full();
    ASSERT_EQ(t.status, 0) << t.err;
    // The byte 1A after the last line end must not start a third record holding that one
    // character.
    ASSERT_EQ(t.records.size(), 2u);
    EXPECT_EQ(t.records[1]["NAME"], "'two'");
}

TEST_F(RcvConvert, QuotedValueWithDoubledQuotes) {
    recipe("2 0 CDF", write("Q.CDF", "\"say \"\"hi\"\"\",x\r\n"), {{"TEXT", "C", 20, -1}, {"X", "C", 1, -1}});
    RcpSetItem(RI_DELIM, ",");
    Table t = run_full();
    ASSERT_EQ(t.records.size(), 1u);
    // Inside quotes two quote characters stand for one, and the single one that follows closes the
    // value. The x after the delimiter shows that reading went on at the right place.
    EXPECT_EQ(t.records[0]["TEXT"], "'say \"hi\"'");
    EXPECT_EQ(t.records[0]["X"], "'x'");
}

TEST_F(RcvConvert, MemoFieldsOfDelimitedAndFixedFiles) {
    std::string long_text(700, 'm');
    // Covers a memo longer than a block, an empty one, one with a line end and a delimiter inside
    // quotes, a line ended by a lone line feed, and a last line without an end.
    std::string data = "1,\"" + long_text + "\"\r\n2,\r\n3,\"first line\r\nsecond, line\"\r\n4,plain\n5,end";
    recipe("2 0 CDF", write("M.CDF", data), {{"ID", "N", 1, 0}, {"NOTE", "M", 10, -1}});
    RcpSetItem(RI_DELIM, ",");
    Table t = run_full();
    ASSERT_EQ(t.status, 0) << t.err;
    EXPECT_EQ(t.field("NOTE"), "M 10 0");
    ASSERT_EQ(t.records.size(), 5u);
    EXPECT_EQ(t.records[0]["NOTE"], "'" + long_text + "'");
    EXPECT_EQ(t.records[1]["NOTE"], "None");
    EXPECT_EQ(t.records[2]["NOTE"], "'first line\\r\\nsecond, line'");
    EXPECT_EQ(t.records[3]["NOTE"], "'plain'");
    EXPECT_EQ(t.records[4]["NOTE"], "'end'");
    // The memo file: a 512-byte header block, the long memo from block 1.
    std::vector<uint8_t> dbt = dbtest::read_bytes(dir.file("OUT.DBT"));
    // The 700 characters and their end mark do not fit one block of 512 bytes, so they take blocks
    // 1 and 2. With the header block that makes at least 1536 bytes.
    ASSERT_GE(dbt.size(), 512u * 3);
    EXPECT_EQ(dbt[6], 0x02);
    EXPECT_EQ(dbt[7], 0x00);
    EXPECT_EQ(dbt[512], 'm');
    // The text starts at byte 512, so its last character is at 1211 and the end mark at 1212.
    EXPECT_EQ(dbt[512 + 700], 0x1A);

    // A fixed-width value wider than 254 becomes a memo, also in the recipe.
    RcpReset();
    RcpSetItem(RI_DATADIR, (dos_path(dir.path) + "\\").c_str());
    // A record is 300 bytes: one digit for ID, then 299 columns for BODY, of which the first two
    // are blank and 297 are text.
    std::string rec = "7  " + std::string(297, 'w');
    recipe("0 0 Flat ASCII", write("M.TXT", rec + rec), {{"ID", "N", 1, 0}, {"BODY", "C", 299, -1}});
    RcpSetItem(RI_RECLEN, "300");
    t = run_full();
    ASSERT_EQ(t.status, 0) << t.err;
    EXPECT_STREQ(RcpFieldItemOf(1, FI_TYPE), "M");
    EXPECT_EQ(t.field("BODY"), "M 10 0");
    ASSERT_EQ(t.records.size(), 2u);
    EXPECT_EQ(t.records[1]["BODY"], "'" + std::string(297, 'w') + "'"); // leading blanks skipped
}

TEST_F(RcvConvert, SkipCountAndRecordLengths) {
    // The header has no line end. Without the skip the line readers would take it as the start of
    // the first line and "AL" would be lost behind it.
    std::string header(128, 'H');
    struct {
        const char *kind;
        std::string body;
        const char *reclen;
        std::vector<std::string> names;
    } cases[] = {
        {"0 0 Flat ASCII",
         "ALPHA     BRAVO     CHARLIE   DELTA     ECHO",
         "10",
         {"'ALPHA'", "'BRAVO'", "'CHARLIE'", "'DELTA'"}},
        {"1 0 SDF", "AL\r\nBRAVO\r\n", "10", {"'AL'", "'BRAVO'"}},
        {"2 0 CDF", "ALPHA,1\r\nBRAVO,2\r\n", "", {"'ALPHA'", "'BRAVO'"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.kind);
        RcpReset();
        recipe(c.kind, write("S.TXT", header + c.body), {{"NAME", "C", 10, -1}});
        RcpSetItem(RI_RECLEN, c.reclen);
        RcpSetItem(RI_SKIP, "128");
        RcpSetItem(RI_DELIM, ",");
        Table t = run_full();
        // In the fixed-length case the body is 44 bytes, so four records of 10 come out and the 4
        // bytes of "ECHO" make none. In the delimited case the second value of each row has no
        // field and does not disturb NAME.
        ASSERT_EQ(t.records.size(), c.names.size());
        for (size_t i = 0; i < c.names.size(); ++i)
            EXPECT_EQ(t.records[i]["NAME"], c.names[i]);
    }
}

TEST_F(RcvConvert, FixedRecordsAndZeroRecordLength) {
    recipe("0 0 Flat ASCII",
           write("F.TXT", std::string(20, 'a') + std::string(20, 'b') + std::string(10, 'c')),
           {{"TEXT", "C", 20, -1}});
    RcpSetItem(RI_RECLEN, "20");
    Table t = run_full();
    ASSERT_EQ(t.records.size(), 2u); // the last 10 bytes are no record
    EXPECT_EQ(t.records[1]["TEXT"], "'" + std::string(20, 'b') + "'");

    // An empty record length counts as zero. The run has to be refused, as records of no length
    // would not move the reader forward in the file.
    RcpSetItem(RI_RECLEN, "");
    boxes.clear();
    EXPECT_EQ(ImpRun(1), 0);
    EXPECT_EQ(boxes, std::vector<std::string>{"Record Length is Zero"});
}

TEST_F(RcvConvert, FieldsPastTheRecordEndAreBlank) {
    // Widths as large as a recipe can give lie wholly past a 10-byte record.
    recipe("0 0 Flat ASCII", write("W.TXT", "HELLOWORLD"),
           {{"HEAD", "C", 10, -1}, {"BIG", "M", 1, -1}, {"HUGE", "M", 1, -1}, {"TAIL", "C", 5, -1}});
    // BIG begins at byte 10, just where the record ends. Adding its width of 2147483647 to that
    // offset is already past the range of a 32-bit int, so an offset that wrapped could point back
    // into the record or before it. TAIL comes after both and has to turn out blank.
    RcpSetFieldItemAt(1, FI_WIDTH, "2147483647");
    RcpSetFieldItemAt(2, FI_WIDTH, "2147483647");
    RcpSetItem(RI_RECLEN, "10");
    Table t = run_full();
    ASSERT_EQ(t.status, 0) << t.err;
    ASSERT_EQ(t.records.size(), 1u);
    EXPECT_EQ(t.records[0]["HEAD"], "'HELLOWORLD'");
    EXPECT_EQ(t.records[0]["BIG"], "None");
    EXPECT_EQ(t.records[0]["HUGE"], "None");
    // A character field without data reads as an empty text, where a memo without data reads as
    // None.
    EXPECT_EQ(t.records[0]["TAIL"], "''");
}

TEST_F(RcvConvert, FailuresAreReported) {
    RcpSetItem(RI_KIND, "");
    EXPECT_EQ(ImpRun(1), 0);
    EXPECT_EQ(boxes, std::vector<std::string>{"Not doing anything... No ASCII File Type"});

    boxes.clear();
    recipe("2 0 CDF", dir.file("MISSING.CDF"), {{"A", "C", 5, -1}});
    EXPECT_EQ(ImpRun(1), 0);
    ASSERT_EQ(boxes.size(), 1u);
    // rfind with position 0 tests for a beginning. The exact text is not compared because the
    // system's own error text is looked for separately below.
    EXPECT_EQ(boxes[0].rfind("Error encountered opening file:\n", 0), 0u) << boxes[0];
    EXPECT_NE(boxes[0].find("No such file or directory"), std::string::npos) << boxes[0];
}

TEST_F(RcvConvert, AbortEndsAfterTheCurrentRecord) {
    std::string data;
    for (int i = 0; i < 5000; ++i)
        data += "row" + std::to_string(i) + "\r\n";
    recipe("2 0 CDF", write("A.CDF", data), {{"NAME", "C", 8, -1}});
    RcpSetItem(RI_DELIM, ",");
    abort_after = 3;
    // Starts from the host set by SetUp, so that the message box and progress hooks stay in place
    // and just the completion box is added.
    RCVHOST host = *RcvHost();
    host.completion_box = completion_view;
    RcvSetHost(&host);
    // A full run answers 1 when the completion box was left with "&View".
    EXPECT_EQ(ImpRun(1), 1);
    EXPECT_EQ(completion_aborted, 1);
    const IMPRESULT *r = ImpLastResult();
    EXPECT_EQ(r->written, 1);
    EXPECT_EQ(r->aborted, 1);
    Table t = dbfread(dir.file("OUT.DBF"));
    // The table must be readable after an abort and hold just as many records as the result
    // reports. The bounds below show that the run stopped partway. This needs more than three
    // progress calls within the 5000 rows.
    EXPECT_EQ(t.records.size(), r->records);
    EXPECT_GT(r->records, 0u);
    EXPECT_LT(r->records, 5000u);
}

// ---- The trial run ----

TEST_F(RcvConvert, TrialRunWritesFiftyRecords) {
    struct {
        const char *kind;
        const char *row;
    } cases[] = {{"0 0 Flat ASCII", "ROW  "}, {"1 0 SDF", "ROW\r\n"}, {"2 0 CDF", "ROW,1\r\n"}};
    // Each import has 1000 rows, far more than a trial takes. The record length of 5 matches "ROW
    // " in the fixed-length file.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.kind);
        RcpReset();
        RcpSetItem(RI_DATADIR, (dos_path(dir.path) + "\\").c_str());
        std::string data;
        for (int i = 0; i < 1000; ++i)
            data += c.row;
        recipe(c.kind, write("T.TXT", data), {{"NAME", "C", 5, -1}});
        RcpSetItem(RI_RECLEN, "5");
        RcpSetItem(RI_DELIM, ",");
        EXPECT_EQ(ImpRun(0), 1);
        // The trial puts the name of its work table into the recipe, built from the data folder
        // and not from the output item.
        EXPECT_EQ(std::string(RcpItem(RI_TABLE)), dos_path(dir.path) + "\\RCV_TEMP.DBF");
        Table t = dbfread(dir.file("RCV_TEMP.DBF"));
        EXPECT_EQ(t.records.size(), 50u);
    }

    // The host kind's trial writes its work table beside the description.
    std::string desc = write("WORK.FDF", "PCFDF\r\nPCFT 1\r\nPCFL NAME 1 3\r\n");
    std::string data;
    for (int i = 0; i < 100; ++i)
        data += "ROW\r\n";
    RcpSetItem(RI_KIND, "3 0 Host");
    RcpSetItem(RI_HOSTDESC, dos_path(desc).c_str());
    RcpSetItem(RI_HOSTDATA, dos_path(write("WORK.DAT", data)).c_str());
    EXPECT_EQ(ImpRun(0), 1);
    DbfCommand(nullptr, DBF_CLOSE, 0, 0);
    // The work table takes the name of the description, WORK, with the extension GBF. It is closed
    // first so that the outside reader sees the finished file.
    EXPECT_EQ(dbfread(dir.file("WORK.GBF")).records.size(), 50u);
}

// ---- Field widths of the table ----

TEST_F(RcvConvert, FieldWidthsOfTheTable) {
    // Two widths are kept for a field: the columns it takes in the import and the length it has in
    // the table. A date of 10 columns such as 12/25/2024 is stored in 8, a memo field holds 10
    // whatever its text, and a width of 0 still gives a table field of 1.
    struct {
        Field field;
        const char *table; // type length decimals in the table
        int impwidth;
    } cases[] = {
        {{"TEXT", "C", 20, -1}, "C 20 0", 20}, {{"WIDE", "C", 255, -1}, "M 10 0", 255},
        {{"MEMO", "M", 40, -1}, "M 10 0", 40}, {{"WHEN", "D", 10, -1}, "D 8 0", 10},
        {{"FLAG", "L", 1, -1}, "L 1 0", 1},    {{"PRICE", "N", 7, 2}, "N 7 2", 7},
        {{"EMPTY", "C", 0, -1}, "C 1 0", 0},   {{"COUNT", "N", 4, -1}, "N 4 0", 4},
    };
    std::vector<Field> fields;
    for (const auto &c : cases)
        fields.push_back(c.field);
    // An empty import is enough, since just the structure of the table is looked at.
    recipe("2 0 CDF", write("W.CDF", ""), fields);
    ASSERT_EQ(ImpCreateWorkDbf(1), 1);
    // The import widths are asked of the open table, so this loop has to come before DBF_FINISH;
    // the outside reader comes after it.
    for (size_t i = 0; i < fields.size(); ++i)
        EXPECT_EQ(DbfCommand(nullptr, DBF_GETIMPWIDTH, int16_t(i), 0), cases[i].impwidth)
            << cases[i].field.name;
    DbfCommand(nullptr, DBF_FINISH, 0, 0);
    Table t = dbfread(dir.file("OUT.DBF"));
    ASSERT_EQ(t.status, 0) << t.err;
    for (const auto &c : cases)
        EXPECT_EQ(t.field(c.field.name), c.table) << c.field.name;
}

TEST_F(RcvConvert, DatesInTheDbaseForm) {
    // Eight digits are accepted with the year first or last, and a two-digit year gives 2024 for
    // 24 but 1999 for 99. An empty or blank value is accepted with an empty result. A refused one
    // also leaves an empty text, so the answer is what tells the two apart.
    struct {
        const char *text;
        int ok;
        const char *form;
    } cases[] = {
        {"20241225", 1, "20241225"},
        {"12252024", 1, "20241225"},
        {"122524", 1, "20241225"},
        {"12/25/2024", 1, "20241225"},
        {"2024-12-25", 1, "20241225"},
        {"1/2/99", 1, "19990102"},
        {"02/29/2023", 0, ""},
        {"", 1, ""},
        {"  ", 1, ""},
        {"tomorrow", 0, ""},
        {"13/01/2024", 0, ""},
    };
    for (const auto &c : cases) {
        // Eight digits and the closing zero.
        char out[9];
        EXPECT_EQ(ImpDateValue(c.text, out), c.ok) << c.text;
        EXPECT_STREQ(out, c.form) << c.text;
    }
}

// ---- The sampling pass and its type rule ----

TEST(RcvTypeRule, CaseTable) {
    // The second column is the type the field has so far, the third the type after seeing the
    // value. An empty value changes nothing, "Smith" turns a number field into text, and a text
    // field stays text even for "3.50", though the 2 decimals are still counted.
    struct {
        const char *value;
        char type;
        char result;
        int decimals;
    } cases[] = {
        {"42", 'N', 'N', 0},    {"3.50", 'N', 'N', 2}, {"3.50", 'C', 'C', 2},     {"20241225", 'D', 'D', 0},
        {"Smith", 'N', 'C', 0}, {"", 'L', 'L', 0},     {"", 'N', 'N', 0},         {"Y", 'N', 'L', 0},
        {"T", 'L', 'L', 0},     {"Y", 'C', 'C', 0},    {"Yes", 'L', 'C', 0},      {"x", 'L', 'L', 0},
        {"1.2.3", 'N', 'N', 3}, {"12", 'L', 'C', 0},   {"anything", 'M', 'M', 0}, {"-5", 'N', 'C', 0},
    };
    for (const auto &c : cases) {
        // Set to -1 so that a call that leaves the decimals unwritten fails the comparison.
        int decimals = -1;
        EXPECT_EQ(ImpDeduceType(c.value, c.type, &decimals), c.result) << c.value << " " << c.type;
        EXPECT_EQ(decimals, c.decimals) << c.value << " " << c.type;
    }
    int decimals;
    // 254 characters are the most a character field takes; one more makes the field a memo.
    EXPECT_EQ(ImpDeduceType(std::string(255, 'a').c_str(), 'C', &decimals), 'M');
    EXPECT_EQ(ImpDeduceType(std::string(254, 'a').c_str(), 'C', &decimals), 'C');
}

TEST_F(RcvConvert, SamplingBuildsTheFieldList) {
    std::string data = "\"Doe, Jane\",42,\"3.50\",T,\r\n"
                       "Roe,7,12.125,N," +
                       std::string(300, 'z') +
                       "\r\n"
                       "Poe,,1,Y,short\r\n";
    RcpSetItem(RI_IMPORT, dos_path(write("S.CDF", data)).c_str());
    RcpSetItem(RI_DELIM, ",");
    ASSERT_EQ(ImpSampleFields(), 1);
    // The index counts from 0, so 4 means five fields. Each keeps the widest value met: "Doe,
    // Jane" gives 9 without its quotes, and "12.125" gives width 6 with 3 decimals although the
    // other rows have fewer. The 300 characters of the last field are entered as width 255, which
    // is enough to mark a memo.
    ASSERT_EQ(RcpLastFieldIndex(), 4);
    struct {
        const char *name, *type, *width, *decimals;
    } expect[] = {{"FIELD_1", "C", "9", ""},
                  {"FIELD_2", "N", "2", "0"},
                  {"FIELD_3", "N", "6", "3"},
                  {"FIELD_4", "L", "1", ""},
                  {"FIELD_5", "M", "255", ""}};
    for (int16_t i = 0; i <= 4; ++i) {
        EXPECT_STREQ(RcpFieldItemOf(i, FI_NAME), expect[i].name);
        EXPECT_STREQ(RcpFieldItemOf(i, FI_TYPE), expect[i].type) << i;
        EXPECT_STREQ(RcpFieldItemOf(i, FI_WIDTH), expect[i].width) << i;
        EXPECT_STREQ(RcpFieldItemOf(i, FI_DECIMALS), expect[i].decimals) << i;
    }

    // The converted table: the 300-character value lands in the memo file.
    RcpSetItem(RI_KIND, "2 0 CDF");
    RcpSetItem(RI_OUTPUT, dos_path(dir.file("OUT.DBF")).c_str());
    Table t = run_full();
    ASSERT_EQ(t.status, 0) << t.err;
    EXPECT_EQ(t.field("FIELD_5"), "M 10 0");
    ASSERT_EQ(t.records.size(), 3u);
    EXPECT_EQ(t.records[1]["FIELD_5"], "'" + std::string(300, 'z') + "'");
    EXPECT_EQ(t.records[0]["FIELD_4"], "True");
    EXPECT_EQ(t.records[1]["FIELD_3"], "12.125");
}

TEST_F(RcvConvert, SamplingWithoutTheDelimiterAndFromByteZero) {
    RcpSetItem(RI_IMPORT, dos_path(write("N.TXT", "one line\r\nanother\r\n")).c_str());
    RcpSetItem(RI_DELIM, ";");
    RcpSetItem(RI_SKIP, "128");
    // The answer is 0 because no ";" occurs, yet the first field has been entered by then with the
    // 8 characters of "one line". The file is 19 bytes long, so a skip of 128 would have left
    // nothing to sample.
    EXPECT_EQ(ImpSampleFields(), 0);
    EXPECT_EQ(boxes,
              std::vector<std::string>{"Problem: This file does not contain the Delimiter Code Specified"});
    // The skip count is not applied: the first line was sampled.
    EXPECT_STREQ(RcpFieldItemOf(0, FI_WIDTH), "8");
}

} // namespace
