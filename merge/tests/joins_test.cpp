// Joins of a view over tables written by python3-dbf: the join indexes
// (their key forms and lengths, rows, names, keeping and deleting), lookup
// joins filling the joined table's fields, and sub-views reading the rows
// of their key through a view index file of their own.
#include "ctpwin/keyfile.h"
#include "dos/dos.h"
#include "qrn1dm/qrn1dm.h"
#include "tlx/convert.h"
#include "tlx/joins.h"
#include "tlx/messages.h"
#include "tlx/options.h"
#include "tlx/recipefile.h"
#include "tlx/selsort.h"

#include <gtest/gtest.h>

#include "test_dos_path.h"
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

// The join index's key search, with an answer a test can put in the
// driver's place.
int16_t g_find_answer = 0;
// A function of this name in the test program is found before the one in the shared library, so
// calls made by the join code arrive here first.
extern "C" int16_t RAX_FLDFIND(RAXHANDLE table, const void *key, uint16_t length, uint16_t mode) {
    using Find = int16_t (*)(RAXHANDLE, const void *, uint16_t, uint16_t);
    // RTLD_NEXT asks for the next definition after this one, which is the driver's. It is looked
    // up on the first call and then kept.
    static Find driver = reinterpret_cast<Find>(dlsym(RTLD_NEXT, "RAX_FLDFIND"));
    // Zero means pass the call on, so a test can force any answer except success.
    return g_find_answer ? g_find_answer : driver(table, key, length, mode);
}

namespace {

// Runs the script in a child process and waits for it. The result is the exit status, or -1 when
// the child could not be started or was ended by a signal.
int run_python(const std::string &script, const std::string &arg) {
    std::vector<std::string> args{"/usr/bin/python3", "-c", script, arg};
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(a.data());
    // The argument array must end with a null pointer. The entries point into the strings of args,
    // which therefore stay untouched until the child is started.
    argv.push_back(nullptr);
    pid_t pid;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// People with a city code (one empty, one in other letters) and orders
// by person: Ann has three, Bob one, Cy none.
const char *const tables = R"PY(
import dbf, sys, os
d = sys.argv[1]
def make(name, fields, rows):
    t = dbf.Table(os.path.join(d, name), fields, dbf_type='db3', codepage='cp1252')
    t.open(dbf.READ_WRITE)
    for r in rows:
        t.append(r)
    t.close()
make('PEOPLE.DBF', 'NAME C(8); CITY C(4)', [('Ann', 'ber'), ('Bob', 'PAR'), ('Cy', ''), ('Dee', 'xyz')])
make('CITIES.DBF', 'CODE C(6); TITLE C(12)', [('BER', 'Berlin'), ('par', 'Paris'), ('', 'Nowhere')])
make('ORDERS.DBF', 'WHO C(10); ITEM C(8)', [('Ann', 'pen'), ('Bob', 'ink'), ('Ann', 'pad'), ('Ann', 'cap')])
)PY";

// Reads a view index file as 32-bit numbers with the low byte first, so the bytes 03 00 00 00 give
// 3. A missing file gives an empty list, and a tail of fewer than four bytes is dropped.
std::vector<uint32_t> read_index(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<uint32_t> v;
    uint8_t b[4];
    while (in.read((char *)b, 4))
        v.push_back((uint32_t)b[0] | (uint32_t)b[1] << 8 | (uint32_t)b[2] << 16 | (uint32_t)b[3] << 24);
    return v;
}

int quiet(int16_t, const char *) {
    return 1;
}

// Prepares a database with three tables and one view over the first. The tables must be written
// before RecipeReadTable opens them, and the API must be running before that; TearDown undoes this
// in reverse, closing the join indexes before the recipe and the API go.
class Joins : public ::testing::Test {
  protected:
    std::string dir;
    void SetUp() override {
        char tmpl[] = "/tmp/tjXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        // Both variables are set before dos_reset, so that the DOS layer starts afresh with this
        // test's directory.
        setenv("MIRVO_WINDIR", dir.c_str(), 1);
        setenv("TEMP", dir.c_str(), 1);
        dos_reset();
        ASSERT_EQ(run_python(tables, dir), 0);
        RAXSTARTBLOCK block{MIRVO_DIST_DIR, 1, 1, nullptr, "TLX", ""};
        ASSERT_EQ(RAX_APIINIT(&block, &tlx_db_api), 0);
        ModelInstall();
        TlxSetMessageHandler(quiet);
        ASSERT_EQ(RecipeReset(), 0);
        ASSERT_EQ(DbAllocConvBuffer(), 1);
        RecipeSetItem(225, (dos_path(MIRVO_DIST_DIR) + "\\").c_str());
        RecipeSetItem(215, (dos_path(dir) + "\\").c_str());
        // Marks the recipe as one without a name, so its index files are called "~." plus an
        // extension such as J01.
        tlx_index_untitled = 1;
        const char *files[] = {"PEOPLE.DBF", "CITIES.DBF", "ORDERS.DBF"};
        // The loop index becomes the table number that the joins use: 0 for PEOPLE, 1 for CITIES
        // and 2 for ORDERS.
        for (int16_t i = 0; i < 3; i++) {
            std::string record = dos_path(dir + "/" + files[i]) + "\x80" + "ANSI\x80";
            ASSERT_EQ(RecipeReadTable(i, record.c_str()), 0) << files[i];
        }
        ASSERT_EQ(RecipeAddView(-1, 0), 0);
    }
    void TearDown() override {
        DbCloseJoinIndexes(0);
        RecipeReset();
        RAX_APIEXIT(tlx_db_api);
        TlxSetMessageHandler(nullptr);
        std::filesystem::remove_all(dir);
    }
    // View 0 over PEOPLE; a lookup join CITY -> CITIES.CODE ignoring case,
    // and a sub-view (view 1 over ORDERS) of NAME -> ORDERS.WHO.
    void add_joins() {
        RecipeSelectView(0);
        JOINENTRY lookup{};
        lookup.table1 = 0;
        // Fields are counted from 0, so 1 is CITY in PEOPLE.
        lookup.field1 = 1;
        lookup.ignore_case = 1;
        lookup.table2 = 1;
        lookup.field2 = 0;
        ASSERT_EQ(RecipeAddJoin(&lookup), 0);
        // The sub-view has to exist before the join below can refer to it by number in made_view.
        ASSERT_EQ(RecipeAddView(0, 1), 0);
        tlx_model.views[1]->table = 2;
        // RecipeAddJoin is not told a view, so the main view is selected again after the sub-view
        // was added.
        RecipeSelectView(0);
        JOINENTRY sub{};
        sub.table1 = 0;
        sub.field1 = 0;
        sub.made_view = 1;
        sub.table2 = 2;
        sub.field2 = 0;
        ASSERT_EQ(RecipeAddJoin(&sub), 0);
    }
    // Takes exactly the reported length, because the value is not assumed to end in a NUL.
    std::string text(int16_t position, RECBUFSET *set) {
        uint16_t type = 0, length = 0;
        const uint8_t *v = DbFieldText(position, set, &type, &length);
        return std::string((const char *)v, length);
    }
    // A join index is itself a table, so its rows can be counted by opening it through the
    // temporary database type. If opening fails the count stays 0.
    uint32_t index_rows(const char *name) {
        RAXHANDLE db = 0, t = 0;
        uint32_t n = 0;
        EXPECT_EQ(RAX_DBOPEN(tlx_db_api, RAX_TYPE_TEMP, "", "", "", &db), 0);
        EXPECT_EQ(RAX_TBLOPEN(db, dos_path(dir + "/" + name).c_str(), 0, 0, RAX_OPEN_READ, &t), 0);
        RAX_TBLNRECS(t, &n);
        RAX_TBLCLOSE(t);
        RAX_DBCLOSE(db);
        return n;
    }
};

TEST(JoinKeys, FormsPromoteByTheTable) {
    // A text joined to a number takes the number's form. A 32-bit integer with a float is promoted
    // to double, since a float cannot hold numbers such as 16777217 exactly, while a 16-bit
    // integer fits and stays with float. Forms 0 and 9 have no common form and give 0.
    struct {
        int16_t source, target, form;
    } cases[] = {
        {5, 4, 4}, {4, 5, 4}, {4, 6, 7}, {6, 4, 7}, {1, 3, 3}, {8, 8, 1}, {2, 1, 1},
        {3, 7, 7}, {5, 6, 6}, {8, 4, 4}, {0, 4, 0}, {4, 0, 0}, {9, 1, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DbPromoteForms(c.source, c.target), c.form) << c.source << " " << c.target;
}

TEST_F(Joins, KeyLengthFollowsTheFormsOfBothFields) {
    // Tables of the temporary database with typed fields: 16-bit and 32-bit
    // integers, a 4-byte float and texts of 5 and 9 characters.
    RAXHANDLE db = 0;
    ASSERT_EQ(RAX_DBOPEN(tlx_db_api, RAX_TYPE_TEMP, "", "", "", &db), 0);
    RAXFIELDDEF defs[4] = {};
    const uint16_t types[4] = {0x651, 0x641, 0x661, 0x611};
    const uint16_t lengths[4] = {2, 4, 4, 5};
    for (int i = 0; i < 4; i++) {
        snprintf(defs[i].name, sizeof defs[i].name, "F%d", i);
        defs[i].type = types[i];
        defs[i].length = lengths[i];
    }
    RAXCREATE a{3, {0}, 4, defs};
    snprintf(a.file, sizeof a.file, "%s", dos_path(dir + "/A.TMP").c_str());
    ASSERT_EQ(RAX_TBLCREATE(db, &a), 0);
    // Both tables share one array of definitions. The length may change only after A was created,
    // so that A keeps 5 characters and B gets 9.
    defs[3].length = 9;
    RAXCREATE b{3, {0}, 4, defs};
    snprintf(b.file, sizeof b.file, "%s", dos_path(dir + "/B.TMP").c_str());
    ASSERT_EQ(RAX_TBLCREATE(db, &b), 0);
    RAXHANDLE ta = 0, tb = 0;
    ASSERT_EQ(RAX_TBLOPEN(db, a.file, 0, 0, RAX_OPEN_READ, &ta), 0);
    ASSERT_EQ(RAX_TBLOPEN(db, b.file, 0, 0, RAX_OPEN_READ, &tb), 0);
    // The fixture already holds tables 0 to 2, so these two become 3 and 4, the numbers used in
    // the joins below.
    ASSERT_EQ(RecipeAddTable(a.file, 0, ta, db), 0);
    ASSERT_EQ(RecipeAddTable(b.file, 0, tb, db), 0);
    struct {
        uint16_t field1, field2, form, length;
    } cases[] = {
        {0, 1, SF_INT32, 4},   // 16-bit with 32-bit integers
        {1, 2, SF_FLOAT64, 8}, // 32-bit integer with a 4-byte float
        {0, 0, SF_INT16, 2},   // equal forms keep their size
        {3, 3, SF_TEXT, 9},    // two texts: the longer
        {0, 3, SF_INT16, 2},   // a text with a 16-bit integer
    };
    for (const auto &c : cases) {
        JOINENTRY j{};
        j.table1 = 3;
        j.field1 = c.field1;
        j.table2 = 4;
        j.field2 = c.field2;
        ASSERT_EQ(RecipeAddJoin(&j), 0);
        // A new join is appended, so the last index is the one just added.
        int16_t n = (int16_t)(tlx_model.join_count - 1);
        // The return value is the key length in bytes; the common form is read from the join entry
        // on the next line.
        EXPECT_EQ(DbJoinKeyType(n), c.length) << c.field1 << " " << c.field2;
        EXPECT_EQ(+tlx_model.joins[n].key_form, c.form) << c.field1 << " " << c.field2;
    }
    // A key is the converted value padded with NULs to the key length.
    const uint8_t *key = nullptr;
    uint16_t key_length = 0;
    // No joins existed before the loop, so join numbers equal case numbers: 3 is the pair of texts
    // with 5 and 9 characters.
    int16_t text_join = 3;
    EXPECT_EQ(DbMakeJoinKey(text_join, "ab", 2, 0x11, &key, &key_length), 0);
    ASSERT_EQ(key_length, 9);
    // The explicit length is needed because the expected key contains NULs, seven of them after
    // "ab".
    EXPECT_EQ(std::string((const char *)key, 9), std::string("ab\0\0\0\0\0\0\0", 9));
    // Join 1 pairs a 32-bit integer with a float, so the text "12" has to come out as the eight
    // bytes of the double 12.0.
    int16_t wide_join = 1;
    EXPECT_EQ(DbMakeJoinKey(wide_join, "12", 2, 0x11, &key, &key_length), 0);
    ASSERT_EQ(key_length, 8);
    double d = 0;
    // The key is a plain byte pointer, so the double is copied out instead of being read in place.
    memcpy(&d, key, 8);
    EXPECT_EQ(d, 12.0);
}

TEST_F(Joins, LookupJoinsFillTheJoinedFieldsAndSubViewsTheirRows) {
    add_joins();
    ASSERT_EQ(DbOpenView(0, nullptr), 0);
    // The indexes are built under "~": empty keys get no row.
    EXPECT_TRUE(tlx_model.index_valid);
    EXPECT_TRUE(tlx_index_files_changed);
    // CITIES has three rows, but the one titled Nowhere has an empty code and is left out. All
    // four orders name a person, so the second index has four rows.
    EXPECT_EQ(index_rows("~.J01"), 2u);
    EXPECT_EQ(index_rows("~.J02"), 4u);
    // Fields: NAME, CITY, CODE, TITLE, then the sub-view column.
    ASSERT_EQ(DbViewFieldCount(0), 5);
    EXPECT_STREQ(DbFieldDisplayName(0, 4), "v1:ORDERS");
    RECBUFSET *set = DbOpenRecBufs(0);
    ASSERT_NE(set, nullptr);
    // "ber" finds BER and "PAR" finds par because the lookup ignores case. Cy's empty city does
    // not find the row with the empty code, and Dee's xyz has no match, so both titles are blank.
    struct {
        const char *name, *title;
        uint32_t orders;
    } expected[] = {{"Ann", "Berlin", 3}, {"Bob", "Paris", 1}, {"Cy", "", 0}, {"Dee", "", 0}};
    // Record positions start at 1.
    uint32_t position = 1;
    for (const auto &e : expected) {
        ASSERT_EQ(DbGotoPosition(0, position), 0);
        // The main record must be loaded before the sub-view is opened, because its NAME is the
        // key that selects the orders.
        ASSERT_EQ(DbLoadRecord(0, set), 0);
        EXPECT_EQ(text(0, set), e.name);
        EXPECT_EQ(text(3, set), e.title) << e.name;
        EXPECT_EQ(text(4, set).empty(), e.orders == 0) << e.name;
        // Opening succeeds for a person without orders too; the view is then simply empty.
        EXPECT_EQ(DbOpenView(1, nullptr), 0) << e.name;
        EXPECT_EQ(DbViewRecordCount(1), e.orders) << e.name;
        if (e.orders) {
            // The sub-view's own index file: the count and the record numbers.
            std::vector<uint32_t> rows = read_index(dir + "/~.T01");
            // The first number is the count and the record numbers follow, so Ann's three orders
            // make four entries.
            ASSERT_EQ(rows.size(), e.orders + 1);
            EXPECT_EQ(rows[0], e.orders);
            RECBUFSET *orders = DbOpenRecBufs(1);
            ASSERT_NE(orders, nullptr);
            std::string items;
            for (int16_t r = DbGotoPosition(1, 1); r == 0; r = DbNextRecord(1)) {
                ASSERT_EQ(DbLoadRecord(1, orders), 0);
                items += text(1, orders) + " ";
            }
            // The orders come in the sequence of the table: Ann's are records 1, 3 and 4.
            EXPECT_EQ(items, std::string(e.name) == "Ann" ? "pen pad cap " : "ink ");
            DbCloseRecBufs(orders);
        }
        DbCloseView(1);
        // The index file belongs to one opening of the sub-view and is deleted on closing, so the
        // next person cannot read stale rows.
        EXPECT_FALSE(std::filesystem::exists(dir + "/~.T01"));
        position++;
    }
    DbCloseRecBufs(set);
    DbCloseView(0);
    // Closing the main view also clears the handles of the join database and of the joined table.
    EXPECT_EQ(tlx_join_db, 0u);
    EXPECT_EQ(tlx_model.tables[1]->join_table, 0u);
}

TEST_F(Joins, AKeyTheIndexLacksBlanksTheJoinAndAReadErrorStopsTheRecord) {
    add_joins();
    ASSERT_EQ(DbOpenView(0, nullptr), 0);
    RECBUFSET *set = DbOpenRecBufs(0);
    ASSERT_NE(set, nullptr);
    std::vector<std::string> shown;
    // The message handler is a plain function pointer, so the lambda cannot capture the local list
    // and reaches it through this static pointer.
    static std::vector<std::string> *boxes;
    boxes = &shown;
    TlxSetMessageHandler([](int16_t, const char *text) {
        boxes->push_back(text ? text : "");
        return 1;
    });
    // A key that is not found and a search that is not supported both count as no match, and the
    // record still loads. Other answers, such as 130 or a bad handle, are errors: the load fails
    // and a message is shown.
    struct {
        int16_t answer;
        bool loads;
    } cases[] = {{RAX_KEY_NOT_FOUND, true}, {RAX_NOT_SUPPORTED, true}, {130, false}, {RAX_BAD_HANDLE, false}};
    for (const auto &c : cases) {
        shown.clear();
        ASSERT_EQ(DbGotoPosition(0, 1), 0);
        // The forced answer covers only the one load and is cleared directly after it, so later
        // searches reach the driver again.
        g_find_answer = c.answer;
        int16_t r = DbLoadRecord(0, set);
        g_find_answer = 0;
        EXPECT_EQ(r == 0, c.loads) << c.answer;
        if (c.loads) {
            EXPECT_EQ(text(0, set), "Ann");
            // Ann's city has a match, so a title here would mean that old joined data was left in
            // the buffers.
            EXPECT_EQ(text(3, set), "") << "the joined fields are blank";
            EXPECT_TRUE(shown.empty()) << c.answer;
        } else {
            EXPECT_FALSE(shown.empty()) << "a read error is reported: " << c.answer;
        }
    }
    // The driver's own answers again: Ann's city is found.
    ASSERT_EQ(DbGotoPosition(0, 1), 0);
    ASSERT_EQ(DbLoadRecord(0, set), 0);
    EXPECT_EQ(text(3, set), "Berlin");
    // The handler writes into the local list, so it is replaced before the list goes out of scope.
    TlxSetMessageHandler(quiet);
    DbCloseRecBufs(set);
    DbCloseView(0);
}

TEST_F(Joins, KeptIndexesOpenWithoutBuildingAndDeletingThemClearsTheFlag) {
    add_joins();
    ASSERT_EQ(DbOpenView(0, nullptr), 0);
    DbCloseView(0);
    auto stamp = std::filesystem::last_write_time(dir + "/~.J01");
    // The flag is cleared by hand so that the next opening shows whether it built anything. The
    // unchanged file time confirms it independently.
    tlx_index_files_changed = 0;
    ASSERT_EQ(DbOpenView(0, nullptr), 0);
    EXPECT_FALSE(tlx_index_files_changed);
    EXPECT_EQ(std::filesystem::last_write_time(dir + "/~.J01"), stamp);
    DbCloseView(0);
    // Index files missing although the recipe says they are valid: built again.
    std::filesystem::remove(dir + "/~.J02");
    ASSERT_EQ(DbOpenView(0, nullptr), 0);
    EXPECT_TRUE(std::filesystem::exists(dir + "/~.J02"));
    DbCloseView(0);
    // Names after the recipe's base.
    RecipeSetItem(224, "C:\\RECIPES\\SALES.RCP");
    char name[300];
    // The function returns the length up to and including the dot, where the caller appends an
    // extension. The text is compared by that length, without relying on a NUL.
    int16_t at = DbIndexFileName(name, 0);
    EXPECT_EQ(std::string(name, name + at), dos_path(dir) + "\\SALES.");
    // A second argument of 1 asks for the unnamed form, even though the recipe now has a name.
    at = DbIndexFileName(name, 1);
    EXPECT_EQ(std::string(name, name + at), dos_path(dir) + "\\~.");
    tlx_index_files_changed = 0;
    // Deleting must take only the index files: the data tables lie in the same directory, and
    // PEOPLE.DBF is checked for that reason.
    DbDeleteIndexFiles(1);
    EXPECT_FALSE(tlx_model.index_valid);
    EXPECT_TRUE(tlx_index_files_changed);
    EXPECT_FALSE(std::filesystem::exists(dir + "/~.J01"));
    EXPECT_FALSE(std::filesystem::exists(dir + "/~.J02"));
    EXPECT_TRUE(std::filesystem::exists(dir + "/PEOPLE.DBF"));
}

TEST_F(Joins, KeptIndexesOfAnotherRecipeOrOtherJoinsAreBuiltAgain) {
    add_joins();
    ASSERT_EQ(DbOpenView(0, nullptr), 0);
    DbCloseView(0);
    RecipeSetItem(224, "C:\\ONE\\SALES.RCP");
    // Renames or copies nothing by assumption here; what counts is that afterwards SALES.J01 and
    // the companion SALES.JID exist under the recipe's base name.
    ASSERT_EQ(RecipeKeepIndexes("C:\\ONE\\SALES.RCP"), 1);
    EXPECT_TRUE(std::filesystem::exists(dir + "/SALES.J01"));
    EXPECT_TRUE(std::filesystem::exists(dir + "/SALES.JID"));
    // Both recipes have the base name SALES and therefore the same index file names, so the name
    // alone cannot prove that the files fit. A different recipe path or a changed join must lead
    // to a new build.
    struct {
        const char *recipe;
        uint8_t ignore_case;
        bool rebuilt;
    } cases[] = {{"C:\\ONE\\SALES.RCP", 1, false},
                 {"C:\\TWO\\SALES.RCP", 1, true},
                 {"C:\\ONE\\SALES.RCP", 0, true}};
    for (const auto &c : cases) {
        RecipeSetItem(224, c.recipe);
        tlx_model.joins[0].ignore_case = c.ignore_case;
        // The flag is set for each case, so a rebuild comes from comparing the files with the
        // recipe and not from a cleared flag.
        tlx_model.index_valid = 1;
        tlx_index_untitled = 0;
        tlx_index_files_changed = 0;
        ASSERT_EQ(DbOpenView(0, nullptr), 0) << c.recipe;
        EXPECT_EQ((bool)tlx_index_files_changed, c.rebuilt) << c.recipe << " " << (int)c.ignore_case;
        DbCloseView(0);
    }
}

TEST_F(Joins, AnAbortedBuildIsNotValidAndTheViewDoesNotOpen) {
    add_joins();
    // A nonzero answer from the progress step stops the build. The hook is global, so it is
    // removed again before anything else opens a view.
    tlx_join_progress.step = [] { return (int16_t)1; };
    EXPECT_NE(DbOpenView(0, nullptr), 0);
    tlx_join_progress.step = nullptr;
    EXPECT_FALSE(tlx_model.index_valid);
    DbCloseView(0);
}

TEST_F(Joins, ADictionaryOfAJoinLooksUpTheValueAsItIsAndIgnoringCaseLowersTheAnswer) {
    // CODES: "ber" stands for PAR and "PAR" for Ber.
    CtpPairBuilder *b = nullptr;
    ASSERT_EQ(ctp_build_begin((dir + "/CODES.DIC").c_str(), (dir + "/CODES.DIX").c_str(), 8, 64, &b), 0);
    ASSERT_EQ(ctp_build_add(b, (const uint8_t *)"PAR", 3, "Ber"), 0);
    ASSERT_EQ(ctp_build_add(b, (const uint8_t *)"ber", 3, "PAR"), 0);
    ASSERT_EQ(ctp_build_finish(b), 0);
    // The dictionary manager must be open on this directory before the view is, because the join
    // looks up its values through it.
    tlx_dm_manager = DmOpen(0, dir.c_str(), nullptr);
    ASSERT_NE(tlx_dm_manager, 0u);
    add_joins();
    snprintf(tlx_model.joins[0].dictionary, sizeof tlx_model.joins[0].dictionary, "CODES");
    ASSERT_EQ(DbOpenView(0, nullptr), 0);
    RECBUFSET *set = DbOpenRecBufs(0);
    ASSERT_NE(set, nullptr);
    std::string titles;
    // Walks the four people in table order and collects their titles; DbNextRecord ends the loop
    // with a nonzero answer.
    for (int16_t r = DbGotoPosition(0, 1); r == 0; r = DbNextRecord(0)) {
        ASSERT_EQ(DbLoadRecord(0, set), 0);
        titles += text(3, set) + ",";
    }
    // Ann (ber) -> PAR -> Paris; Bob (PAR, looked up as it is) -> Ber -> Berlin.
    EXPECT_EQ(titles, "Paris,Berlin,,,");
    DbCloseRecBufs(set);
    DbCloseView(0);
    DmClose(tlx_dm_manager);
    tlx_dm_manager = 0;
}

TEST_F(Joins, ASortedMainViewReadsItsJoinsToo) {
    add_joins();
    // Sorted by the joined TITLE descending: Paris, Berlin, then the blanks.
    uint16_t k = 0;
    ASSERT_EQ(RecipeAddSortKey((int16_t)k), 0);
    // Field 3 is TITLE in the numbering of the view, where the joined fields follow the two of
    // PEOPLE. Sorting by it forces the sort to read the lookup for each record.
    tlx_model.views[0]->keys[0].field = 3;
    tlx_model.views[0]->keys[0].direction = 'D';
    tlx_model.views[0]->keys[0].length = 12;
    uint32_t count = 0;
    std::string index = dir + "/~.V00";
    ASSERT_EQ(SelSortView(0, dos_path(index).c_str(), &count), 0);
    std::vector<uint32_t> rows = read_index(index);
    // One count and four record numbers. Record 2 is Bob with Paris and record 1 is Ann with
    // Berlin; the order of the two blank titles is left open.
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[1], 2u);
    EXPECT_EQ(rows[2], 1u);
}

} // namespace
