// rcvproc as a user runs it: tables that python3-dbfread, python3-dbf and
// GDAL's ogrinfo all read with the values expected, the old table kept
// byte for byte when a run fails or is killed, Linux paths on the command
// line, and the recipe guide of --help.
#include "testkit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

using dbtest::dos_path;

// Every record as "NAME=value|QTY=value|...": texts without trailing
// blanks, numbers as %g, dates as YYYY-MM-DD, logical values T or F, and
// "-" for a missing value, as both Python readers give them.
const char *const PEERS_DUMP = R"PY(
import sys, datetime
path = sys.argv[1]
def norm(v):
    if v is None or v == '':
        return '-'
    if isinstance(v, bool):
        return 'T' if v else 'F'
    if isinstance(v, (int, float)):
        return '%g' % v
    if isinstance(v, datetime.date):
        return v.isoformat()
    return str(v).rstrip(' ').replace('\r', '\\r').replace('\n', '\\n')
from dbfread import DBF
t = DBF(path, encoding='latin-1', char_decode_errors='strict')
names = [f.name for f in t.fields]
for rec in t:
    print('dbfread', '|'.join(n + '=' + norm(rec[n]) for n in names))
import dbf
t = dbf.Table(path, codepage='cp437')
t.open(dbf.READ_ONLY)
for rec in t:
    print('dbf', '|'.join(n + '=' + norm(rec[n.lower()]) for n in names))
t.close()
)PY";

// What the three readers make of one table, a row of text per record. The status is 0 only if both
// the Python script and ogrinfo succeeded.
struct Peers {
    int status = -1;
    std::string err;
    std::vector<std::string> dbfread, dbf, ogr;
};

// Brings a number to the %g form that the Python script prints, so "12.50" becomes "12.5". A value
// that is empty or has anything after the number is returned as it stands.
std::string strip_zeros(const std::string &v) {
    char *end;
    double d = strtod(v.c_str(), &end);
    if (end == v.c_str() || *end != 0)
        return v;
    char out[64];
    snprintf(out, sizeof out, "%g", d);
    return out;
}

// ogrinfo's features in the same form; fields in the order given.
std::vector<std::string> ogr_records(const std::string &out, const std::vector<std::string> &names) {
    // Each record is first collected by field name and then written out in the order asked for, so
    // the order in which ogrinfo prints the fields does not matter.
    std::vector<std::map<std::string, std::string>> recs;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        // This line opens a new record; the field lines after it belong to the last record in the
        // list.
        if (line.rfind("OGRFeature(", 0) == 0) {
            recs.emplace_back();
            continue;
        }
        size_t open = line.find(" ("), eq = line.find(") = ");
        // Passes over headings, blank lines and anything before the first feature, where there
        // would be no record to store into.
        if (recs.empty() || line.rfind("  ", 0) != 0 || open == std::string::npos || eq == std::string::npos)
            continue;
        // For "  NAME (Real) = 12.5" the blank and bracket are at 6 and the closing bracket at 12:
        // the name is the 4 characters from 2, the type the 4 from 8, and the value starts at 16.
        std::string name = line.substr(2, open - 2), type = line.substr(open + 2, eq - open - 2),
                    value = line.substr(eq + 4);
        if (value == "(null)")
            value = "-";
        else if (type == "Real" || type == "Integer" || type == "Integer64")
            value = strip_zeros(value);
        else if (type == "Date")
            std::replace(value.begin(), value.end(), '/', '-');
        recs.back()[name] = value;
    }
    std::vector<std::string> rows;
    for (auto &r : recs) {
        std::string row;
        // A field that ogrinfo does not print gets "-", the same mark as a null value, so the rows
        // keep the same number of parts.
        for (const auto &n : names)
            row += (row.empty() ? "" : "|") + n + "=" + (r.count(n) ? r[n] : "-");
        rows.push_back(row);
    }
    return rows;
}

Peers read_peers(const std::string &table, const std::vector<std::string> &names) {
    Peers p;
    dbtest::RunResult r = dbtest::python(PEERS_DUMP, {table});
    p.status = r.status;
    p.err = r.err;
    std::istringstream in(r.out);
    std::string reader, row;
    // Reading the tag with >> leaves the blank after it in the stream, and substr(1) takes that
    // off. The rows of the two Python readers arrive in one output and are parted by this tag.
    while (in >> reader && std::getline(in, row))
        (reader == "dbfread" ? p.dbfread : p.dbf).push_back(row.substr(1));
    dbtest::RunResult o = dbtest::run({"/usr/bin/ogrinfo", "-ro", "-al", "-q", table});
    // A failure here replaces the status but adds to the error text, so a message from the Python
    // script is not lost.
    if (o.status != 0) {
        p.status = o.status;
        p.err += o.err;
    }
    p.ogr = ogr_records(o.out, names);
    return p;
}

// Names in the folder without the two dot entries. A set makes the order of reading irrelevant,
// and a folder that cannot be opened gives an empty set.
std::set<std::string> listing(const std::string &folder) {
    std::set<std::string> names;
    if (DIR *d = opendir(folder.c_str())) {
        while (struct dirent *e = readdir(d))
            if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0)
                names.insert(e->d_name);
        closedir(d);
    }
    return names;
}

std::string recipe_text(const std::vector<std::string> &lines) {
    std::string text;
    // Recipe lines are written with DOS line ends, the last one included.
    for (const auto &l : lines)
        text += l + "\r\n";
    return text;
}

// The two lines put in front of the recipes written by hand in these tests. The help examples
// further down bring their own.
const std::vector<std::string> RECIPE_HEAD = {"KIND:CONVERT", "STAMP:Mon Jan  4 09:00:00 2027"};

// Takes its list by value, so the case it was copied from stays as it is.
std::vector<std::string> with_head(std::vector<std::string> lines) {
    lines.insert(lines.begin(), RECIPE_HEAD.begin(), RECIPE_HEAD.end());
    return lines;
}

// Here rcvproc runs as a separate process, so unlike the converter tests no engine or host has to
// be set up, just a folder.
class Rcvproc : public ::testing::Test {
  protected:
    dbtest::TempDir dir;
    std::string write(const std::string &name, const std::string &bytes) {
        dbtest::write_bytes(dir.file(name), std::vector<uint8_t>(bytes.begin(), bytes.end()));
        return dir.file(name);
    }
};

// ---- Tables every peer reads ----

struct PeerCase {
    const char *label;
    std::vector<std::string> recipe; // besides KIND and STAMP
    std::string data;
    const char *table; // the output's name, in the folder of the test
    const char *memo;  // the memo file that must lie beside it, "" for none
    std::vector<std::string> names;
    std::vector<std::string> peers; // as both Python readers read it
    std::vector<std::string> ogr;   // as ogrinfo reads it (memo fields: the block number)
    std::vector<std::string> report;
    // The default lets the cases without a host description leave this last member out.
    std::string description = {}; // a host file description, "desc.fdf"; "@" in the recipe is the folder
};

TEST_F(Rcvproc, TablesThatEveryPeerReadsWithTheValuesExpected) {
    std::string long_name(300, 'q');
    // The lengths lie around the end of a 512-byte block. The block numbers expected below show
    // that a memo needs two bytes beyond its text: 510 characters fill one block, 511 run into a
    // second.
    std::string memo510(510, 'a'), memo511(511, 'b'), memo512(512, 'x'), memo1200, memo1200_shown;
    // 100 lines of 11 bytes make 1100 bytes, which take three blocks.
    for (int i = 0; i < 100; ++i) {
        memo1200 += "line " + std::to_string(1000 + i) + "\r\n";
        memo1200_shown += "line " + std::to_string(1000 + i) + "\\r\\n"; // as the dump shows it
    }
    // In the first case QTY is 8 wide, so the nine digits of 123456789 do not fit and are left
    // blank along with "N/A" and "abc", which makes the 3 reported. PAID counts 2, for "X" and
    // "maybe": an incoming "?" is stored as it is and not reported. In the memo case the block
    // numbers are 1, 2, 3, 5 and 8, since the 511 characters take blocks 3 and 4 and the 1100
    // bytes take 5 to 7. ogrinfo shows the stored letter of a logical value, hence "f" where
    // Python reads F.
    std::vector<PeerCase> cases = {
        {"delimited values that do not fit their fields",
         {"IMPORTKIND:2 0 CDF", "DELIMITER:,", "F1_NAME:NAME", "F1_TYPE:C", "F1_WIDTH:5", "F2_NAME:QTY",
          "F2_TYPE:N", "F2_WIDTH:8", "F2_DECIMALS:2", "F3_NAME:PAID", "F3_TYPE:L", "F3_WIDTH:1",
          "F4_NAME:WHEN", "F4_TYPE:D", "F4_WIDTH:10", "F5_NAME:NOTE", "F5_TYPE:M", "F5_WIDTH:10"},
         "abcdefgh,N/A,X,2024-01-02,first memo\r\n"
         "ok,42,T,bad,second memo\r\n"
         "z,123456789,maybe,,\r\n"
         "w,-3.5,?,12/25/2024,\"third, memo\"\r\n" +
             long_name + ",abc,f,,\r\n",
         "orders.dbf",
         "orders.dbt",
         {"NAME", "QTY", "PAID", "WHEN", "NOTE"},
         {"NAME=abcde|QTY=-|PAID=-|WHEN=2024-01-02|NOTE=first memo",
          "NAME=ok|QTY=42|PAID=T|WHEN=-|NOTE=second memo", "NAME=z|QTY=-|PAID=-|WHEN=-|NOTE=-",
          "NAME=w|QTY=-3.5|PAID=-|WHEN=2024-12-25|NOTE=third, memo", "NAME=qqqqq|QTY=-|PAID=F|WHEN=-|NOTE=-"},
         {"NAME=abcde|QTY=-|PAID=?|WHEN=2024-01-02|NOTE=1", "NAME=ok|QTY=42|PAID=T|WHEN=-|NOTE=2",
          "NAME=z|QTY=-|PAID=?|WHEN=-|NOTE=-", "NAME=w|QTY=-3.5|PAID=?|WHEN=2024-12-25|NOTE=3",
          "NAME=qqqqq|QTY=-|PAID=f|WHEN=-|NOTE=-"},
         {"NAME: 2 texts cut to 5 characters", "QTY: 3 values left blank: not numbers that fit N(8,2)",
          "PAID: 2 values left \"?\": not T, F, Y or N", "WHEN: 1 value left blank: not dates"}},
        {"fixed-length records with a number and a logical value that are not ones",
         {"IMPORTKIND:0 0 Flat ASCII", "RECLEN:10", "F1_NAME:NAME", "F1_TYPE:C", "F1_WIDTH:4", "F2_NAME:QTY",
          "F2_TYPE:N", "F2_WIDTH:5", "F2_DECIMALS:1", "F3_NAME:OK", "F3_TYPE:L", "F3_WIDTH:1"},
         "abcd 12.5Tefgh12a.4Xijkl     N",
         "FIXED.DBF",
         "",
         {"NAME", "QTY", "OK"},
         {"NAME=abcd|QTY=12.5|OK=T", "NAME=efgh|QTY=-|OK=-", "NAME=ijkl|QTY=-|OK=F"},
         {"NAME=abcd|QTY=12.5|OK=T", "NAME=efgh|QTY=-|OK=?", "NAME=ijkl|QTY=-|OK=N"},
         {"QTY: 1 value left blank: not numbers that fit N(5,1)",
          "OK: 1 value left \"?\": not T, F, Y or N"}},
        {"memos of consecutive records, one of them ending at a block's end",
         {"IMPORTKIND:2 0 CDF", "DELIMITER:;", "F1_NAME:ID", "F1_TYPE:N", "F1_WIDTH:1", "F2_NAME:NOTE",
          "F2_TYPE:M", "F2_WIDTH:10"},
         "1;short\r\n2;" + memo510 + "\r\n3;" + memo511 + "\r\n4;\"" + memo1200 + "\"\r\n5;last\r\n",
         "notes.DBF",
         "notes.DBT",
         {"ID", "NOTE"},
         {"ID=1|NOTE=short", "ID=2|NOTE=" + memo510, "ID=3|NOTE=" + memo511, "ID=4|NOTE=" + memo1200_shown,
          "ID=5|NOTE=last"},
         {"ID=1|NOTE=1", "ID=2|NOTE=2", "ID=3|NOTE=3", "ID=4|NOTE=5", "ID=5|NOTE=8"},
         {}},
        {"a host file with a number that is not one and a memo that fills its block",
         {"IMPORTKIND:3 0 Host", "HOSTDESC:@desc.fdf", "HOSTDATA:@import.txt"},
         "ACME    0012.50" + memo512 + "\r\nBETA    12a.50 short note\r\nGAMMA\r\n",
         "host.dbf",
         "host.dbt",
         {"CUSTOMER", "TOTAL", "NOTES"},
         {"CUSTOMER=ACME|TOTAL=12.5|NOTES=" + memo512, "CUSTOMER=BETA|TOTAL=-|NOTES=short note",
          "CUSTOMER=GAMMA|TOTAL=-|NOTES=-"},
         {"CUSTOMER=ACME|TOTAL=12.5|NOTES=1", "CUSTOMER=BETA|TOTAL=-|NOTES=3", "CUSTOMER=GAMMA|TOTAL=-|NOTES=-"},
         {"TOTAL: 1 value left blank: not numbers that fit N(7,2)"},
         "PCFDF\r\nPCFT 1\r\nPCFL CUSTOMER 1 8\r\nPCFL TOTAL 2 7/2\r\nPCFL NOTES 1 600\r\n"},
    };
    for (const PeerCase &c : cases) {
        SCOPED_TRACE(c.label);
        // A folder of its own for each case, so the listing further down can be compared as a
        // whole and a leftover of another case cannot hide in it.
        dbtest::TempDir here;
        std::string rcp = here.file("case.rcp"), data = here.file("import.txt");
        dbtest::write_bytes(rcp, [&] {
            std::string t = recipe_text(with_head(c.recipe));
            // Each "@" becomes the folder of this case in DOS form. The search starts at the
            // beginning again after each replacement, so the folder's own path must not contain
            // "@", or the loop would not end.
            for (size_t at; (at = t.find('@')) != std::string::npos;)
                t.replace(at, 1, dos_path(here.path) + "\\");
            return std::vector<uint8_t>(t.begin(), t.end());
        }());
        dbtest::write_bytes(data, std::vector<uint8_t>(c.data.begin(), c.data.end()));
        if (!c.description.empty())
            dbtest::write_bytes(here.file("desc.fdf"),
                                std::vector<uint8_t>(c.description.begin(), c.description.end()));
        dbtest::RunResult r = dbtest::run({RCVPROC, rcp, data, here.file(c.table)});
        ASSERT_EQ(r.status, 0) << r.err;
        // The whole output is compared: the line with the record count, then the report lines in
        // field order. A case with an empty report therefore also shows that nothing was said
        // about values that were stored as they came.
        std::string expect_out =
            std::to_string(c.peers.size()) + " records converted into " + here.file(c.table) + "\n";
        for (const auto &line : c.report)
            expect_out += line + "\n";
        EXPECT_EQ(r.out, expect_out);

        // The table and its memo file under the names asked for, nothing else.
        std::set<std::string> files = {"case.rcp", "import.txt", c.table};
        // Without a memo field no memo file may appear. Its name must follow the table's exactly,
        // with "dbt" beside "dbf" and "DBT" beside "DBF".
        if (c.memo[0] != 0)
            files.insert(c.memo);
        if (!c.description.empty())
            files.insert("desc.fdf");
        EXPECT_EQ(listing(here.path), files);

        Peers p = read_peers(here.file(c.table), c.names);
        ASSERT_EQ(p.status, 0) << p.err;
        EXPECT_EQ(p.dbfread, c.peers) << "python3-dbfread";
        EXPECT_EQ(p.dbf, c.peers) << "python3-dbf";
        // ogrinfo has its own expectation because it gives the block number of a memo instead of
        // its text, and a "?" where Python gives a missing value.
        EXPECT_EQ(p.ogr, c.ogr) << "ogrinfo";
    }
}

// ---- A failed run keeps the old table ----

// Starts rcvproc without waiting for it; its output goes to /dev/null.
pid_t start(const std::vector<std::string> &argv) {
    // Holds pointers into the strings of argv, which outlive the call, and ends with the null
    // pointer that posix_spawn needs. The program has to be given with its path, since posix_spawn
    // does not search for it.
    std::vector<char *> args;
    for (const auto &a : argv)
        args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    // A failed start is returned as -1. Otherwise the caller owns the process and has to wait for
    // it.
    if (posix_spawn(&pid, args[0], &fa, nullptr, args.data(), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&fa);
    return pid;
}

// Whether the process holds a file in folder that has no name there (the
// table being built).
bool building_in(pid_t pid, const std::string &folder) {
    // On Linux this folder has one link for each file the process holds open, which shows a file
    // even when it has no name in its folder.
    std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    for (const auto &fd : listing(fds)) {
        char target[4096];
        // readlink does not close its result with a zero, so one byte is kept free for the one
        // written below.
        ssize_t n = readlink((fds + "/" + fd).c_str(), target, sizeof target - 1);
        // A descriptor can be closed between the listing and this call; it is simply passed over.
        if (n <= 0)
            continue;
        target[n] = 0;
        std::string t = target;
        // The slash after the folder keeps a neighbour whose name merely begins the same from
        // matching. A file without a name shows as "(deleted)" in its link; a name beginning with
        // ".rcv" counts as a table being built too.
        if (t.rfind(folder + "/", 0) == 0 &&
            (t.find("(deleted)") != std::string::npos || t.find("/.rcv") != std::string::npos))
            return true;
    }
    return false;
}

std::string rows(int from, int count) {
    std::string data;
    // The number column is taken modulo 1000 so that it fits the 4 places of QTY even for row
    // 19999. The notes end in 0 to 39 letters n, so neighbouring memos differ in length: row 41
    // gives "note 41 n".
    for (int i = from; i < from + count; ++i)
        data += "row " + std::to_string(i) + "," + std::to_string(i % 1000) + ",\"note " + std::to_string(i) +
                " " + std::string(size_t(i % 40), 'n') + "\"\r\n";
    return data;
}

TEST_F(Rcvproc, FailedOrKilledRunLeavesTheOldTableAndMemoByteForByte) {
    std::string rcp =
        write("keep.rcp", recipe_text(with_head({"IMPORTKIND:2 0 CDF", "DELIMITER:,", "F1_NAME:NAME",
                                                 "F1_TYPE:C", "F1_WIDTH:12", "F2_NAME:QTY", "F2_TYPE:N",
                                                 "F2_WIDTH:4", "F3_NAME:NOTE", "F3_TYPE:M", "F3_WIDTH:10"})));
    std::string table = dir.file("keep.dbf"), memo = dir.file("keep.dbt");
    dbtest::RunResult first = dbtest::run({RCVPROC, rcp, write("old.csv", rows(0, 20)), table});
    ASSERT_EQ(first.status, 0) << first.err;
    std::vector<uint8_t> old_table = dbtest::read_bytes(table), old_memo = dbtest::read_bytes(memo);
    // More than 512 bytes means that the old memo file holds texts besides its header, so
    // comparing it later has some content to compare.
    ASSERT_GT(old_memo.size(), 512u);
    std::string big = write("big.csv", rows(0, 20000));
    // Taken after big.csv is written, since the import files belong to the folder that has to look
    // the same after each failure.
    std::set<std::string> before = listing(dir.path);

    enum { FULL_DISK, KILLED };
    for (int how : {FULL_DISK, KILLED}) {
        SCOPED_TRACE(how == FULL_DISK ? "a full disk" : "kill -9 during the run");
        // The limit of 20000 bytes holds for each file. The notes are shorter than a block and
        // take 512 bytes each, so the memo file reaches it after about 38 of them, while the
        // records of 27 bytes are still far below it.
        if (how == FULL_DISK) {
            // Room for a table of about 40 records.
            dbtest::RunResult r =
                dbtest::run({"/usr/bin/prlimit", "--fsize=20000", RCVPROC, rcp, big, table});
            // Writing past the limit raises a signal that ends a process by default. Status 1
            // together with the message shows that the run met the error itself and had the chance
            // to tidy up.
            EXPECT_EQ(r.status, 1);
            EXPECT_NE(r.err.find("Error encountered writing to:\n" + table + "\n\nDisk full"),
                      std::string::npos)
                << r.err;
        } else {
            // The import comes through a pipe that is left open, so that the
            // run is still going when it is killed.
            dbtest::TempDir pipe_dir;
            // The pipe lies in a second folder, so it does not appear in the listing compared at
            // the end.
            std::string fifo = pipe_dir.file("feed.csv");
            ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
            pid_t pid = start({RCVPROC, rcp, fifo, table});
            ASSERT_GT(pid, 0);
            int fd = -1;
            // One deadline of 60 seconds serves both waiting loops, so a process that hangs fails
            // the test instead of blocking it.
            auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (fd < 0 && std::chrono::steady_clock::now() < until) {
                // Opening a pipe for writing without blocking fails until someone has it open for
                // reading. Trying again therefore waits for rcvproc to open its import, where a
                // blocking open would hang if the process had ended.
                fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (fd < 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            ASSERT_GE(fd, 0) << "rcvproc did not open its import file";
            // Back to blocking writes, so that the single write below delivers the whole text or
            // fails. The 300 rows are about 13 KB.
            fcntl(fd, F_SETFL, 0);
            std::string data = rows(0, 300);
            ASSERT_EQ(::write(fd, data.data(), data.size()), ssize_t(data.size()));
            // The kill has to come while a new table is under way. Sent earlier, it would show
            // nothing about the old files.
            bool building = false;
            while (!(building = building_in(pid, dir.path)) && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            EXPECT_TRUE(building);
            // The pipe is closed only after the process is dead. Closing it before would give
            // rcvproc the end of its import, and it could finish and replace the table.
            kill(pid, SIGKILL);
            int status = 0;
            waitpid(pid, &status, 0);
            close(fd);
            // Shows that the signal ended the process and that it had not left by itself before.
            EXPECT_TRUE(WIFSIGNALED(status));
        }
        // The same three checks follow both failures, and the second pass starts from the files
        // the first one left.
        EXPECT_EQ(dbtest::read_bytes(table), old_table);
        EXPECT_EQ(dbtest::read_bytes(memo), old_memo);
        EXPECT_EQ(listing(dir.path), before); // no temporary file behind
    }
}

// ---- Linux paths ----

TEST_F(Rcvproc, LinuxPathsAsTheUserGivesThem) {
    write("r.rcp", recipe_text(with_head({"IMPORTKIND:2 0 CDF", "DELIMITER:,", "F1_NAME:NAME", "F1_TYPE:C",
                                          "F1_WIDTH:8", "F2_NAME:NOTE", "F2_TYPE:M", "F2_WIDTH:10"})));
    write("import data.csv", "alpha,one\r\nbeta,two\r\n");
    mkdir(dir.file("out").c_str(), 0755);
    // A memo file of the same name in capitals, as earlier runs left it,
    // would be taken for the new table's memo by readers that ignore case.
    write("out/mid.DBT", "stale");
    // The paths are relative and the expected messages repeat them as typed, so the conversion to
    // DOS names inside must not show. The third output name is long and has blanks, as has the
    // import file.
    struct {
        const char *output;
        int status;
        const char *table; // the files made in out/, "" for none
        const char *memo;
        const char *err;
    } cases[] = {
        {"out/mid.dbf", 0, "mid.dbf", "mid.dbt", ""},
        {"out/Monthly orders of March 2026.dbf", 0, "Monthly orders of March 2026.dbf",
         "Monthly orders of March 2026.dbt", ""},
        {"out/UPPER.DBF", 0, "UPPER.DBF", "UPPER.DBT", ""},
        {"missing/mid.dbf", 1, "", "", "rcvproc: missing/mid.dbf: the folder missing does not exist\n"},
        {"out/deeper/x.dbf", 1, "", "", "rcvproc: out/deeper/x.dbf: the folder out/deeper does not exist\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.output);
        // Taken anew in each pass, because the tables of earlier passes stay in the folder. Just
        // the names added by this run are compared.
        std::set<std::string> before = listing(dir.file("out"));
        dbtest::RunResult r = dbtest::run_in(dir.path, {RCVPROC, "r.rcp", "import data.csv", c.output});
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_EQ(r.err, c.err);
        std::set<std::string> made;
        for (const auto &f : listing(dir.file("out")))
            if (!before.count(f))
                made.insert(f);
        if (c.table[0] != 0) {
            EXPECT_EQ(r.out, std::string("2 records converted into ") + c.output + "\n");
            // The memo name follows the case of the table's extension: mid.dbt for mid.dbf,
            // UPPER.DBT for UPPER.DBF.
            EXPECT_EQ(made, (std::set<std::string>{c.table, c.memo}));
            Peers p = read_peers(dir.file("out/") + c.table, {"NAME", "NOTE"});
            ASSERT_EQ(p.status, 0) << p.err;
            EXPECT_EQ(p.dbf, (std::vector<std::string>{"NAME=alpha|NOTE=one", "NAME=beta|NOTE=two"}));
        } else {
            // A refused output path leaves nothing behind, not even the missing folder.
            EXPECT_TRUE(made.empty());
        }
    }
    // The name is tested in capitals, which on a file system that tells case apart is another file
    // than the mid.dbt the first pass made.
    EXPECT_EQ(access(dir.file("out/mid.DBT").c_str(), F_OK), -1) << "the stale memo file is gone";
    // A missing import file is named as such.
    dbtest::RunResult r = dbtest::run_in(dir.path, {RCVPROC, "r.rcp", "nothing.csv", "out/x.dbf"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "rcvproc: nothing.csv: no such file\n");
}

// ---- The recipe guide ----

// The example recipe of --help (indent 2) or of the README (indent 4) that
// follows the line beginning with head: its indented KEY:VALUE lines up to
// the next unindented text.
std::vector<std::string> example(const std::string &help, const std::string &head, size_t indent = 2) {
    std::vector<std::string> lines;
    // The newline in front makes the heading match just at the start of a line, not where the text
    // mentions it in passing. A heading that is not found gives an empty list, which fails the
    // minimum of 4 lines in the test.
    size_t at = help.find("\n" + head);
    if (at == std::string::npos)
        return lines;
    std::istringstream in(help.substr(at + 1));
    std::string line;
    // Drops the heading itself, which may hold a colon.
    std::getline(in, line);
    bool started = false;
    while (std::getline(in, line)) {
        size_t colon = line.find(':'), space = line.find(' ', indent);
        // A recipe line has exactly this indent and its colon before the first blank. "
        // F1_NAME:NAME" passes, while a sentence such as "  The kind: ..." does not, as its first
        // blank comes before the colon. A line without a blank passes too, since npos is larger
        // than the place of the colon.
        bool recipe_line = line.rfind(std::string(indent, ' '), 0) == 0 && line.size() > indent &&
                           line[indent] != ' ' && colon != std::string::npos && colon < space;
        if (recipe_line) {
            started = true;
            lines.push_back(line.substr(indent));
        } else if (started && !line.empty()) {
            break;
        }
    }
    return lines;
}

TEST_F(Rcvproc, HelpTellsHowToWriteARecipeWithAWorkingExampleForEachKind) {
    dbtest::RunResult r = dbtest::run({RCVPROC, "--help"});
    ASSERT_EQ(r.status, 0);
    for (const char *word :
         {"KIND:CONVERT", "STAMP:", "IMPORTKIND:", "IMPORTFILE:", "OUTTABLE:", "SKIP:", "RECLEN:",
          "DELIMITER:", "HOSTDESC:", "HOSTDATA:", "Fn_NAME:", "Fn_TYPE:", "Fn_WIDTH:", "Fn_DECIMALS:"})
        EXPECT_NE(r.out.find(word), std::string::npos) << word;

    std::ifstream readme_file(MIRVO_SOURCE_DIR "/README.md");
    // If the README cannot be opened the text stays empty, and the comparison with the help below
    // fails.
    std::string readme((std::istreambuf_iterator<char>(readme_file)), std::istreambuf_iterator<char>());
    std::string here = dos_path(dir.path) + "\\";
    // The host example names its own two files, so they have to exist under these names in the
    // test folder before the loop runs.
    write("ORDERS.FDF", "PCFDF\r\nPCFT 1\r\nPCFL CUSTOMER 1 8\r\nPCFL TOTAL 2 7/2\r\n");
    write("ORDERS.DAT", "ACME    0012.50\r\n");
    struct {
        const char *head;
        std::string data;
        std::vector<std::string> names;
        std::string first; // the first record as the Python readers give it
    } cases[] = {
        {"Fixed-length records (kind 0)",
         "HEADER--Smith     0042.5019991231Y",
         {"NAME", "AMOUNT", "BORN", "PAID"},
         "NAME=Smith|AMOUNT=42.5|BORN=1999-12-31|PAID=T"},
        {"SDF lines (kind 1)", "Smith     00042\r\nJones\r\n", {"NAME", "QTY"}, "NAME=Smith|QTY=42"},
        {"Delimited values (kind 2)",
         "NAME,QTY,WHEN,NOTE\r\n\"Smith, John\",42,12/25/2024,\"a note of any length\"\r\n",
         {"NAME", "QTY", "WHEN", "NOTE"},
         "NAME=Smith, John|QTY=42|WHEN=2024-12-25|NOTE=a note of any length"},
        {"Host file (kind 3)", "", {"CUSTOMER", "TOTAL"}, "CUSTOMER=ACME|TOTAL=12.5"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.head);
        // The recipes are taken from the program's output and run as they are printed, so a change
        // to the help text is tested along with it.
        std::vector<std::string> lines = example(r.out, c.head);
        ASSERT_GE(lines.size(), 4u);
        EXPECT_EQ(example(readme, c.head, 4), lines) << "the README shows the same example";
        std::string text;
        for (std::string l : lines) {
            size_t at = l.find("Z:\\home\\me\\");
            // 11 is the length of the example folder "Z:\home\me\", which is replaced by the test
            // folder in DOS form. One replacement for each line is enough for a line that names
            // one file.
            if (at != std::string::npos)
                l.replace(at, 11, here);
            text += l + "\r\n";
        }
        std::string rcp = write("example.rcp", text);
        std::vector<std::string> argv = {RCVPROC, rcp};
        // An empty data text marks the host kind, whose import argument is the ORDERS.DAT written
        // above.
        if (!c.data.empty())
            argv.push_back(write("example.txt", c.data));
        else
            argv.push_back(dir.file("ORDERS.DAT"));
        argv.push_back(dir.file("example.dbf"));
        dbtest::RunResult run = dbtest::run(argv);
        ASSERT_EQ(run.status, 0) << run.err;
        Peers p = read_peers(dir.file("example.dbf"), c.names);
        ASSERT_EQ(p.status, 0) << p.err;
        // Checked first because the next line reads element 0. Just the first record is compared;
        // the SDF data also has a short second line.
        ASSERT_FALSE(p.dbfread.empty());
        EXPECT_EQ(p.dbfread[0], c.first);
    }
}

} // namespace
