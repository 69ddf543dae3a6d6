// Selection and sorting of a view over tables written by python3-dbf: view
// index files compared with the order python3-dbfread and Python's sort
// give, selection conditions and their connectors, and key building.
#include "dos/dos.h"
#include "tlx/convert.h"
#include "tlx/messages.h"
#include "tlx/selsort.h"

#include <gtest/gtest.h>

#include "test_dos_path.h"
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Builds a twelve-record table in a temporary directory, puts one view on it, and checks the index
// files that sorting and selecting write. A test adds keys or conditions to view 0 and calls
// sorted() or selected(), which read the file back as a line of record numbers. Expected orders
// come from a Python script reading the same table or are written out by hand. The view and its
// table live in the global tlx_model, so the fixture builds them anew for each test.
extern char **environ;

namespace {

// Runs a program and returns what it writes to standard output; its exit code goes to status, or
// -1 if it did not start or was ended by a signal.
std::string run(std::vector<std::string> args, int *status) {
    int fds[2];
    if (pipe(fds) != 0)
        return "";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    // The child has no use for the read end; its standard output is already the write end.
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid;
    int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's copy of the write end must be closed before reading. While it is open, read
    // never reports the end of the data and the loop below would hang.
    close(fds[1]);
    std::string out;
    char buf[4096];
    ssize_t n;
    // Reading comes before waitpid, because a child that fills the pipe blocks until someone
    // empties it and would never exit.
    while ((n = read(fds[0], buf, sizeof buf)) > 0)
        out.append(buf, (size_t)n);
    close(fds[0]);
    *status = -1;
    if (spawned == 0) {
        waitpid(pid, status, 0);
        *status = WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
    }
    return out;
}

// Reads an index file as 4-byte numbers, lowest byte first, whatever the byte order of the host:
// 01 02 00 00 is 513. The first number is the record count, the rest are record numbers. A missing
// file gives an empty list.
std::vector<uint32_t> read_index(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<uint32_t> v;
    uint8_t b[4];
    while (in.read((char *)b, 4))
        v.push_back((uint32_t)b[0] | (uint32_t)b[1] << 8 | (uint32_t)b[2] << 16 | (uint32_t)b[3] << 24);
    return v;
}

// Starting from 1 leaves out the count: {3, 2, 5, 1} becomes "2 5 1".
std::string joined(const std::vector<uint32_t> &v, size_t from) {
    std::string s;
    for (size_t i = from; i < v.size(); i++)
        s += (s.empty() ? "" : " ") + std::to_string(v[i]);
    return s;
}

// Record numbers follow the order of rows from 1, so 'b' is record 1 and 'v' is 12. Field indexes
// are NAME 0, VAL 1, OK 2 and BORN 3. Records 3 and 12 share the value 0, which shows how equal
// keys are ordered.
const char *const table_writer = R"PY(
import dbf, sys
t = dbf.Table(sys.argv[1], 'NAME C(8); VAL N(19,6); OK L; BORN D', dbf_type='db3', codepage='cp1252')
t.open(dbf.READ_WRITE)
rows = [('b', 0.05, True, dbf.Date(1970, 1, 2)), ('a', 0.0005, False, dbf.Date(1999, 12, 31)),
        ('c', 0, True, None), ('abc', -0.0005, None, dbf.Date(2000, 1, 1)), ('ab', -10, False, None),
        ('a-b', -2, True, None), ('B', 12345678901, True, None), ('x', -12345678901, False, None),
        ('y', 0.000001, True, None), ('z', 1.5, False, None), ('w', 15, True, None), ('v', 0, False, None)]
for r in rows:
    t.append(r)
t.close()
)PY";

// Record numbers in the order of VAL (ascending, then descending) and of
// NAME descending then VAL ascending, as dbfread reads the table.
const char *const peer = R"PY(
import dbfread, sys
rows = [(i + 1, r['VAL'], r['NAME']) for i, r in enumerate(dbfread.DBF(sys.argv[1]))]
print(' '.join(str(n) for n, v, _ in sorted(rows, key=lambda r: r[1])))
print(' '.join(str(n) for n, v, _ in sorted(rows, key=lambda r: -r[1])))
)PY";

// Drops messages; these tests check return codes instead.
int quiet(int16_t, const char *) {
    return 1;
}

class SelSort : public ::testing::Test {
  protected:
    std::string dir;
    void SetUp() override {
        char tmpl[] = "/tmp/ssXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        setenv("MIRVO_WINDIR", dir.c_str(), 1);
        // Key tables of a sort are made in TEMP, so they land where the tests can look for
        // leftovers.
        setenv("TEMP", dir.c_str(), 1);
        dos_reset();
        int status = 0;
        run({"/usr/bin/python3", "-c", table_writer, dir + "/NUMS.DBF"}, &status);
        ASSERT_EQ(status, 0);
        RAXSTARTBLOCK block{MIRVO_DIST_DIR, 1, 1, nullptr, "TLX", ""};
        ASSERT_EQ(RAX_APIINIT(&block, &tlx_db_api), 0);
        ModelInstall();
        TlxSetMessageHandler(quiet);
        ASSERT_EQ(RecipeReset(), 0);
        ASSERT_EQ(DbAllocConvBuffer(), 1);
        RecipeSetItem(225, (dos_path(MIRVO_DIST_DIR) + "\\").c_str());
        // The literal is split on purpose: a hex escape takes in every hex digit that follows, so
        // "\x80ANSI" would swallow the A.
        std::string record = dos_path(dir + "/NUMS.DBF") + "\x80" + "ANSI\x80";
        ASSERT_EQ(RecipeReadTable(0, record.c_str()), 0);
        ASSERT_EQ(RecipeAddView(0, 0), 0);
    }
    void TearDown() override {
        RecipeReset();
        RAX_APIEXIT(tlx_db_api);
        TlxSetMessageHandler(nullptr);
        // Cleared here as well, since a failed assertion can leave a test before it does so
        // itself.
        tlx_progress_step = nullptr;
        DIR *d = opendir(dir.c_str());
        while (dirent *e = d ? readdir(d) : nullptr) {
            if (e->d_name[0] != '.')
                unlink((dir + "/" + e->d_name).c_str());
        }
        if (d)
            closedir(d);
        rmdir(dir.c_str());
    }
    VIEWREC *view() { return tlx_model.views[0]; }
    // Appends a key to view 0; field is an index as in the table, and length the number of key
    // characters. A failed ASSERT leaves this helper only, and the calling test goes on.
    void add_key(uint16_t field, char direction, uint16_t length, char sort_as = 0) {
        uint16_t k = view()->key_count;
        ASSERT_EQ(RecipeAddSortKey((int16_t)k), 0);
        view()->keys[k].field = field;
        view()->keys[k].direction = direction;
        view()->keys[k].length = length;
        view()->keys[k].sort_as = sort_as;
    }
    void add_cond(const char *text) {
        // Conditions are numbered from 1, so the next one is the current count plus 1.
        ASSERT_EQ(RecipeReadCondition((int16_t)(view()->cond_count + 1), text), 0) << text;
    }
    std::string sorted() {
        uint32_t count = 0;
        std::string path = dir + "/~.V00";
        // A function that returns a value cannot use ASSERT, so failures are recorded and the
        // partial result is still returned.
        EXPECT_EQ(SelSortView(0, dos_path(path).c_str(), &count), 0);
        std::vector<uint32_t> v = read_index(path);
        EXPECT_EQ(v.size(), (size_t)count + 1);
        EXPECT_EQ(v.empty() ? 0 : v[0], count);
        return joined(v, 1);
    }
    std::string selected() {
        uint32_t count = 0;
        std::string path = dir + "/~.V00";
        EXPECT_EQ(SelWriteIndex(0, dos_path(path).c_str(), &count), 0);
        std::vector<uint32_t> v = read_index(path);
        // 99 stands in for a missing file, so that it cannot pass as a correct count of 0.
        EXPECT_EQ(v.empty() ? 99 : v[0], count);
        return joined(v, 1);
    }
};

TEST_F(SelSort, NumberKeysSortByValueAsDbfreadAndPythonSortThem) {
    int status = 0;
    std::string expected = run({"/usr/bin/python3", "-c", peer, dir + "/NUMS.DBF"}, &status);
    ASSERT_EQ(status, 0);
    // The script prints the ascending order on the first line and the descending one on the
    // second; pop_back removes the final newline.
    std::string ascending = expected.substr(0, expected.find('\n'));
    std::string descending = expected.substr(expected.find('\n') + 1);
    descending.pop_back();
    add_key(1, 'A', 20);
    EXPECT_EQ(sorted(), ascending);
    view()->keys[0].direction = 'D';
    // Python's sort is stable and the script sorts descending by the negated value, so records 3
    // and 12, both 0, stay in that order in both directions: "... 4 3 12 9 ..." and "... 9 3 12 4
    // ...". The view's sort has to do the same.
    EXPECT_EQ(sorted(), descending);
    // No file of the key table is left behind.
    DIR *d = opendir(dir.c_str());
    while (dirent *e = d ? readdir(d) : nullptr)
        EXPECT_NE(strncmp(e->d_name, "~TLX", 4), 0) << e->d_name;
    if (d)
        closedir(d);
}

TEST_F(SelSort, TheKeyTableOfAnotherRunningSortIsLeftAlone) {
    // Another program sorting its first view at the same time.
    const std::string other = dir + "/~TLX0001.TMP";
    // Placed before the sort starts, so the sort meets a taken name and must neither overwrite nor
    // delete that file.
    std::ofstream(other) << "another program's key table";
    int status = 0;
    std::string expected = run({"/usr/bin/python3", "-c", peer, dir + "/NUMS.DBF"}, &status);
    ASSERT_EQ(status, 0);
    add_key(1, 'A', 20);
    EXPECT_EQ(sorted(), expected.substr(0, expected.find('\n')));
    std::ifstream in(other);
    std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(kept, "another program's key table");
}

TEST_F(SelSort, NumberTextsCompareAsTheirValues) {
    const double values[] = {-1e300, -123456789012.0, -10,    -2,   -0.05, -0.0005, 0,
                             1e-300, 0.000001,        0.0005, 0.05, 0.5,   1.5,     15,
                             123.45, 123456789012.0,  1e300};
    std::vector<std::string> keys;
    for (double v : values) {
        char text[SORT_NUMBER_SIZE + 1];
        SortNumericKey(v, text);
        // A fixed length lets keys be compared character by character without one ending early.
        EXPECT_EQ(strlen(text), (size_t)SORT_NUMBER_SIZE) << v;
        std::string collated;
        for (int i = 0; i < SORT_NUMBER_SIZE; i++)
            collated += (char)SortCollate((uint8_t)text[i], 'A', 1);
        keys.push_back(collated);
    }
    // std::string compares its characters as unsigned bytes, so weights of 128 and more are
    // ordered correctly. Strict order between neighbours proves it for the whole list.
    for (size_t i = 1; i < keys.size(); i++)
        EXPECT_LT(keys[i - 1], keys[i]) << values[i - 1] << " before " << values[i];
    char text[SORT_NUMBER_SIZE + 1];
    SortNumericKey(123.45, text);
    // The first character is left out of the comparison. Of the other 19, the digits 12345 follow
    // a four-character start and are filled up with zeros.
    EXPECT_EQ(std::string(text + 1), "9003123450000000000");
}

TEST_F(SelSort, TextKeysDescendingPutShortTextsAfterTheirExtensions) {
    add_key(0, 'D', 8);
    // Names by record: b a c abc ab a-b B x y z w v.
    std::string order = sorted();
    EXPECT_NE(order.find("4 5 6 2"), std::string::npos) << order; // abc, ab, a-b, a
    // With "-" of weight 0 "a-b" sorts as "ab": after record 5 ("ab"), the
    // equal key added before it.
    uint8_t *table = nullptr;
    ASSERT_EQ(SortBuildDefaultTable(&table), 0);
    // Each character has two bytes in the table, and the second one is set here: for "-", code 45,
    // that is index 91.
    table[2 * '-' + 1] = 0;
    free(view()->sort_table);
    // The view owns its sort table from here on, so the old one is freed first and the new one is
    // not freed in this test.
    view()->sort_table = table;
    view()->keys[0].direction = 'A';
    order = sorted();
    EXPECT_NE(order.find("2 5 6 4"), std::string::npos) << order; // a, ab, a-b, abc
}

TEST_F(SelSort, ConditionsSelectAndRejectRecords) {
    const struct {
        std::vector<const char *> conds;
        // 'I' keeps the records that meet the conditions, 'E' those that do not.
        char letter;
        const char *records;
    } cases[] = {
        {{}, 'I', "1 2 3 4 5 6 7 8 9 10 11 12"},
        {{"AND t0.VAL < 0"}, 'I', "4 5 6 8"},
        {{"AND t0.VAL < 0"}, 'E', "1 2 3 7 9 10 11 12"},
        // first OR (second AND third)
        {{"AND t0.NAME = a*", "OR t0.VAL > 1", "AND t0.OK = TRUE"}, 'I', "2 4 5 6 7 11"},
        // A logical condition compares only the truth of the value.
        {{"AND t0.OK < TRUE"}, 'I', "1 3 6 7 9 11"},
        // An unknown value ("?") is not false.
        {{"AND t0.OK <> FALSE"}, 'I', "1 3 4 6 7 9 11"},
        {{"XAND t0.NAME = B"}, 'I', "1 7"},
        {{"AND t0.NAME = B"}, 'I', "7"},
        {{"AND t0.BORN >= 19991231"}, 'I', "2 4"},
        {{"AND t0.BORN ="}, 'I', "3 5 6 7 8 9 10 11 12"},
        {{"AND t0.VAL >= -2", "AND t0.VAL =< 0"}, 'I', "3 4 6 12"},
    };
    for (const auto &c : cases) {
        VIEWREC *v = view();
        // Pointer and count are reset together, so the next condition is number 1 again and
        // nothing points into freed memory.
        free(v->conds);
        v->conds = nullptr;
        v->cond_count = 0;
        for (const char *text : c.conds)
            add_cond(text);
        v->selection = c.letter;
        std::string what = c.conds.empty() ? "none" : c.conds[0];
        // In the three-condition case a* gives 2 4 5 6, and VAL > 1 with OK true gives 7 11;
        // record 10 drops out because its OK is false. Working strictly from left to right would
        // give 6 7 11 instead.
        EXPECT_EQ(selected(), c.records) << what;
    }
}

TEST_F(SelSort, TwoKeysAndAnAbortedPass) {
    add_key(2, 'D', 1);
    add_key(1, 'A', 20);
    // True, false, then unknown; each by value.
    EXPECT_EQ(sorted(), "6 3 9 1 11 7 8 5 12 2 10 4");
    // A nonzero result from the progress step asks the running pass to stop.
    tlx_progress_step = [] { return (int16_t)1; };
    // Starts at 9 so that the 0 checked below can only come from the aborted call.
    uint32_t count = 9;
    EXPECT_EQ(SelSortView(0, dos_path(dir + "/~.V00").c_str(), &count), SEL_ABORTED);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(SelWriteIndex(0, dos_path(dir + "/~.V01").c_str(), &count), SEL_ABORTED);
    tlx_progress_step = nullptr;
    // The progress step is off again, so this call gets as far as creating its file, which fails
    // because NODIR does not exist.
    EXPECT_EQ(SelSortView(0, dos_path(dir + "/NODIR/~.V00").c_str(), &count), DB_INDEX_CREATE);
}

TEST_F(SelSort, CalculatedFieldsSeeTheCurrentRecord) {
    // Split after 0x80 because the D of DOUBLE is a hex digit and would become part of the escape.
    std::string calc = std::string("N\x80") + "DOUBLE\x80" + "t0.VAL * 2\x80";
    ASSERT_EQ(RecipeReadCalcField(0, calc.c_str()), 0);
    view()->selection = 'I';
    add_cond("AND c1.DOUBLE > 20");
    // The doubled values above 20 are those of record 7 and of record 11, 15 * 2 = 30; record 10
    // reaches just 3.
    EXPECT_EQ(selected(), "7 11");
}

TEST_F(SelSort, MemoLineEndsReadAsCarriageReturnLineFeed) {
    const char *memo_writer = R"PY(
import dbf, sys
t = dbf.Table(sys.argv[1], 'NOTE M', dbf_type='db3', codepage='cp437')
t.open(dbf.READ_WRITE)
t.append(('a\nb\r\nc\u00ec\nd\r',))  # the byte 0x8D in code page 437
t.close()
)PY";
    int status = 0;
    run({"/usr/bin/python3", "-c", memo_writer, dir + "/MEMO.DBF"}, &status);
    ASSERT_EQ(status, 0);
    std::string record = dos_path(dir + "/MEMO.DBF") + "\x80" + "ANSI\x80";
    ASSERT_EQ(RecipeReadTable(1, record.c_str()), 0);
    ASSERT_EQ(RecipeAddView(0, 1), 0);
    // The new view is pointed at the memo table before it is opened; the order after that is open,
    // buffers, position, load.
    tlx_model.views[1]->table = 1;
    ASSERT_EQ(DbOpenView(1, nullptr), 0);
    RECBUFSET *set = DbOpenRecBufs(1);
    ASSERT_NE(set, nullptr);
    ASSERT_EQ(DbGotoPosition(1, 1), 0);
    ASSERT_EQ(DbLoadRecord(1, set), 0);
    char text[64];
    // A lone \n or \r becomes \r\n and an existing \r\n stays single. Byte 0x8D with its \n is a
    // soft line break and vanishes, which joins c and d. That leaves a, b, c, d and three line
    // ends: 4 + 6 = 10 characters.
    EXPECT_EQ(DbFieldValue(sizeof text, text, 0, set), 10);
    EXPECT_STREQ(text, "a\r\nb\r\ncd\r\n");
    // A buffer too short keeps whole line ends and its NUL.
    EXPECT_EQ(DbFieldValue(5, text, 0, set), 4);
    EXPECT_STREQ(text, "a\r\nb");
    // The buffers belong to the open view, so they are released before it is closed.
    DbCloseRecBufs(set);
    DbCloseView(1);
}

} // namespace
