// Recipe files over a table written by python3-dbf: a recipe written by
// hand loads into the expected model, saving and loading again keeps the
// bytes, invalid items are refused with the line they stand on, and a
// failed save keeps the old recipe.
#include "clocklib/clocklib.h"
#include "dos/dos.h"
#include "qrn1dm/qrn1dm.h"
#include "tlx/messages.h"
#include "tlx/model.h"
#include "tlx/options.h"
#include "tlx/recipefile.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Exercises loading, saving and the file commands of recipes against a throwaway directory with a
// small real table in it. Most tests build recipe text in memory, write it to R.RCP and load it,
// then look at the global tlx_model and at the messages that record_message has collected in
// shown. The model, message handler, clock, dialog hook and shell are process-wide, so the fixture
// sets up the first three before a test and undoes them after it, while the tests that need a
// dialog or shell install and remove it themselves. DOS paths go to the code under test and Linux
// paths to the test's own file access; both name the same files.
extern char **environ;

namespace {

// The field order fixes the indexes used below: NAME 0, AGE 1, BORN 2, OK 3. The path arrives as
// sys.argv[1], because Python run with -c puts "-c" itself in argv[0].
const char *const writer = R"PY(
import dbf, sys
t = dbf.Table(sys.argv[1], 'NAME C(10); AGE N(3,0); BORN D; OK L', dbf_type='db3', codepage='cp1252')
t.open(dbf.READ_WRITE)
t.append(('Smith', 42, dbf.Date(1970, 1, 1), True))
t.close()
)PY";

// Runs a program and gives its exit code, or -1 when it cannot be started or is ended by a signal.
// args is taken by value because posix_spawn wants writable char pointers, which point into these
// copies until the call is done.
int run(std::vector<std::string> args) {
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(a.data());
    // The argument array has to end with a null pointer; posix_spawn gets no count.
    argv.push_back(nullptr);
    pid_t pid;
    // posix_spawn does not search PATH, so argv[0] must be a full path.
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Turns an absolute Linux path into its DOS form on drive Z, for example /tmp/rc1/R.RCP into
// Z:\tmp\rc1\R.RCP. A relative path would come out relative to the current directory of Z.
std::string dos_path(const std::string &p) {
    std::string d = "Z:" + p;
    for (char &c : d) {
        if (c == '/')
            c = '\\';
    }
    return d;
}

// A file that cannot be opened gives an empty string, the same as an empty file, so a comparison
// of two results needs a further check on their content.
std::string read_bytes(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The unnamed stream is closed at the end of the statement, so the bytes are in the file before
// the caller goes on to load it. An existing file is replaced.
void write_bytes(const std::string &path, const std::string &bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// The text is copied into a string so it can still be read after the handler has returned.
struct Shown {
    int16_t id;
    std::string text;
};
// Grows until a test clears it; tests clear it right before the call whose messages they count.
std::vector<Shown> shown;
int record_message(int16_t id, const char *text) {
    shown.push_back({id, text});
    return 1;
}

// A format record's text: each item ended by 0x80.
std::string fmt(std::initializer_list<const char *> items) {
    // Empty items keep their 0x80, so later items stay in place: fmt({"O", "", "x"}) gives O,
    // 0x80, 0x80, x, 0x80.
    std::string s;
    for (const char *i : items)
        s += std::string(i) + "\x80";
    return s;
}

class RecipeFile : public ::testing::Test {
  protected:
    // dir is a Linux path, table the DOS path of PEOPLE.DBF inside it.
    std::string dir, table;
    void SetUp() override {
        // mkdtemp writes the chosen name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char tmpl[] = "/tmp/rcXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        setenv("MIRVO_WINDIR", dir.c_str(), 1);
        // With the clock fixed further down, UTC makes the saved stamp predictable: 1798358400 is
        // 20814 days and 28800 seconds, which is 08:00:00 on Sunday, December 27.
        setenv("TZ", "UTC", 1);
        dos_reset();
        // A fatal assertion in SetUp keeps the test body from running, so no test works on a table
        // that was never written.
        ASSERT_EQ(run({"/usr/bin/python3", "-c", writer, dir + "/PEOPLE.DBF"}), 0);
        table = dos_path(dir + "/PEOPLE.DBF");
        RAXSTARTBLOCK block{MIRVO_DIST_DIR, 1, 1, nullptr, "TLX", ""};
        ASSERT_EQ(RAX_APIINIT(&block, &tlx_db_api), 0);
        tlx_join_type = 1;
        ModelInstall();
        TlxSetMessageHandler(record_message);
        ASSERT_EQ(RecipeReset(), 0);
        RecipeSetItem(225, (dos_path(MIRVO_DIST_DIR) + "\\").c_str());
        ClockSetNow(1798358400.0); // 2026-12-27 08:00:00
        // Drops whatever the setup itself may have reported, so a test starts with an empty list.
        shown.clear();
    }
    // The model is emptied while the table API is still up, and only then is the API shut down.
    void TearDown() override {
        RecipeReset();
        RAX_APIEXIT(tlx_db_api);
        TlxSetMessageHandler(nullptr);
        ClockUseSystem();
        std::string cmd_dir = dir;
        DIR *d = opendir(cmd_dir.c_str());
        // A failed opendir makes the loop end at once instead of passing null to readdir. Names
        // starting with a dot are skipped, which covers "." and "..".
        while (dirent *e = d ? readdir(d) : nullptr) {
            if (e->d_name[0] != '.')
                unlink((cmd_dir + "/" + e->d_name).c_str());
        }
        if (d)
            closedir(d);
        // rmdir takes only an empty directory, so the files have to be gone by now.
        rmdir(cmd_dir.c_str());
    }
    std::string table_line() const {
        return "T0_TABLE:" + fmt({table.c_str(), "ANSI", "0x0", "0x0"}) + "\r\n";
    }
    // A recipe of a stamp, the table and view 0, followed by body.
    std::string recipe(const std::string &body, bool stamp = true) const {
        std::string s = stamp ? "STAMP:Sun Dec 27 08:00:00 2026\r\n" : "";
        s += "INDEXVALID:Y\r\n" + table_line();
        // The first test reads this view back as METHOD_CUSTOM with selection 'I' and field_stage
        // 1.
        s += "V0_VIEW:" + fmt({"0", "0", "4", "CUSTOM INDEXED", "", "I", "F", ""}) + "\r\n";
        return s + body;
    }
    // Gives RecipeLoad's result, 1 for loaded and 0 for refused. R.RCP is overwritten on each
    // call, so one test can load several recipes in turn.
    int16_t load(const std::string &text) {
        write_bytes(dir + "/R.RCP", text);
        return RecipeLoad(nullptr, dos_path(dir + "/R.RCP").c_str());
    }
};

TEST_F(RecipeFile, HandWrittenRecipeLoadsIntoTheModel) {
    std::string body = "TARGET:Lumatra Publisher\r\n"
                       "V0_FIRSTTEXT:Before\r\n"
                       "V0_LASTTEXT:After\r\n"
                       "V1_JOIN:" +
                       fmt({"t0.NAME", "NAMES", "I", "t0.AGE", "0"}) +
                       "\r\n"
                       "V0_BLOCK:" +
                       fmt({"", "2", "3", "text", "end"}) +
                       "\r\n"
                       "V1_BLOCK:" +
                       fmt({"O", "0", "0", "second", ""}) +
                       "\r\n"
                       "V1_CALC:" +
                       fmt({"N", "TOTAL", "t0.AGE*2"}) +
                       "\r\n"
                       "S1_COND:AND t0.AGE >= 18\r\n"
                       "S2_COND:XOR t0.NAME = S*\r\n"
                       "S3_COND:AND t0.NAME =\r\n"
                       "S1_SORTKEY:" +
                       fmt({"t0.NAME", "D", "", "", "10", ""}) +
                       "\r\n"
                       "S2_SORTKEY:" +
                       fmt({"c1.TOTAL", "A", "", "", "20", "N"}) +
                       "\r\n"
                       "F1_NAME:t0.NAME\r\n"
                       "F1_TAG:Name\r\n"
                       "F2_NAME:c1.TOTAL\r\n";
    ASSERT_EQ(load(recipe(body)), 1) << (shown.empty() ? "" : shown[0].text);
    EXPECT_TRUE(shown.empty());
    // The model holds the target with a leading word that the recipe line leaves out.
    EXPECT_STREQ(RecipeGetItem(213), "Mirvo Lumatra Publisher");
    // The unary plus hands the macro a temporary value instead of a reference to the structure
    // member, and makes small integers print as numbers rather than characters.
    ASSERT_EQ(+tlx_model.table_count, 1);
    EXPECT_EQ(+tlx_model.tables[0]->field_count, 4);
    EXPECT_EQ(+tlx_model.tables[0]->record_count, 1u);
    // The file's date differs from the recipe's: the kept indexes are not used.
    EXPECT_EQ(+tlx_model.index_valid, 0);
    ASSERT_EQ(+tlx_model.view_count, 1);
    VIEWREC *v = tlx_model.views[0];
    EXPECT_EQ(+v->method, METHOD_CUSTOM);
    EXPECT_EQ(+v->selection, 'I');
    EXPECT_EQ(+v->field_stage, 1);
    EXPECT_STREQ(v->texts[0], "Before");
    EXPECT_STREQ(v->texts[3], "After");
    ASSERT_EQ(+tlx_model.join_count, 1);
    // Joins, calculated fields, conditions, sort keys and fields count from 1 in the recipe but
    // from 0 in the model, so V1_JOIN is joins[0]. Its fourth item, t0.AGE, resolves to field
    // index 1.
    EXPECT_EQ(+tlx_model.joins[0].field2, 1);
    EXPECT_STREQ(tlx_model.joins[0].dictionary, "NAMES");
    EXPECT_EQ(+tlx_model.joins[0].ignore_case, 1);
    // Two blocks were read, yet the count is 1. Blocks are numbered from 0 in the recipe as well,
    // and here the count equals the index of the last one, so blocks[1] below is a valid entry.
    ASSERT_EQ(+v->block_count, 1);
    EXPECT_EQ(+v->blocks[0].repeat1, 2);
    EXPECT_STREQ(v->blocks[0].end_text, "end");
    EXPECT_EQ(+v->blocks[1].outside, 1);
    ASSERT_EQ(+v->calc->count, 1);
    EXPECT_STREQ(v->calc->recs[0].name, "TOTAL");
    ASSERT_EQ(+v->cond_count, 3);
    EXPECT_EQ(+v->conds[0].op, OP_GREATER_EQUAL);
    EXPECT_EQ(+v->conds[0].number, 18.0);
    EXPECT_EQ(+v->conds[0].and_flag, 1);
    // XOR is not an exclusive or. The X asks for a comparison that ignores case and the rest is
    // the connector OR, hence ignore_case 1 with and_flag 0; XAND works the same way with AND.
    EXPECT_EQ(+v->conds[1].ignore_case, 1);
    EXPECT_EQ(+v->conds[1].and_flag, 0);
    EXPECT_STREQ(v->conds[1].text, "S*");
    EXPECT_STREQ(v->conds[2].text, ""); // a condition may end after its operator
    ASSERT_EQ(+v->key_count, 2);
    EXPECT_EQ(+v->keys[0].direction, 'D');
    EXPECT_EQ(+v->keys[0].length, 10);
    // The calculated field follows the main table's four fields and the
    // four of the lookup join's table.
    EXPECT_EQ(+v->keys[1].field, 8);
    EXPECT_EQ(+v->keys[1].sort_as, 'N');
    ASSERT_EQ(+v->fields->count, 2);
    // Item 7 of the first field is the text given by F1_TAG.
    EXPECT_STREQ(RecipeGetFieldItem(0, 0, 7), "Name");
    EXPECT_STREQ(DbFieldDisplayName(0, 8), "c1.TOTAL");
    // The lookup join goes to the main table itself, so its four fields sit at 4 to 7 under the
    // same names: index 5 is AGE again, like index 1.
    EXPECT_STREQ(DbFieldDisplayName(0, 5), "t0.AGE");
}

// The hand-written text is not compared with the first save, since the writer decides on order and
// on which items to leave out. A.RCP is already in the writer's own form, so loading it and saving
// once more must give identical bytes.
TEST_F(RecipeFile, SaveLoadSaveKeepsTheBytes) {
    std::string body = "V0_FIRSTTEXT:Before\r\n"
                       "V0_TABLEOPTS:" +
                       fmt({"N", "", "DEF.TBL", "S", "2", "20%"}) +
                       "\r\n"
                       "V0_BLOCK:" +
                       fmt({"", "2", "3", "text", "end"}) +
                       "\r\n"
                       "V1_CALC:" +
                       fmt({"C", "FULL", "t0.NAME"}) +
                       "\r\n"
                       "S1_COND:XAND t0.OK = TRUE\r\n"
                       "S2_COND:OR t0.BORN <> 19700101\r\n"
                       "S1_SORTKEY:" +
                       fmt({"t0.AGE", "A", "", "", "5", "N"}) +
                       "\r\n"
                       "F1_NAME:t0.NAME\r\n"
                       "F1_BEFORE:<\r\n"
                       "F2_NAME:t0.AGE\r\n";
    ASSERT_EQ(load(recipe(body)), 1) << (shown.empty() ? "" : shown[0].text);
    std::string first = dos_path(dir + "/A.RCP"), second = dos_path(dir + "/B.RCP");
    ASSERT_EQ(RecipeSave(nullptr, first.c_str()), 1);
    ASSERT_EQ(RecipeLoad(nullptr, first.c_str()), 1) << (shown.empty() ? "" : shown[0].text);
    ASSERT_EQ(RecipeSave(nullptr, second.c_str()), 1);
    std::string a = read_bytes(dir + "/A.RCP"), b = read_bytes(dir + "/B.RCP");
    EXPECT_EQ(a, b);
    // Two empty files would also be equal, so the content is checked too. rfind with position 0
    // can match only at the start of the text.
    EXPECT_EQ(a.rfind("STAMP:Sun Dec 27 08:00:00 2026\r\n", 0), 0u) << a;
    // The line ends on both sides make this a match of a whole line, not of part of a longer one.
    EXPECT_NE(a.find("\r\nF2_NAME:t0.AGE\r\n"), std::string::npos);
    EXPECT_NE(a.find("\r\nS1_COND:XAND t0.OK = TRUE\r\n"), std::string::npos);
    EXPECT_EQ(a.find("F1_TAG"), std::string::npos); // empty items are not written
    EXPECT_EQ(a.find("V0_LASTTEXT"), std::string::npos);
    EXPECT_TRUE(shown.empty());
    // access gives -1 for a missing name: a finished save leaves no A.RC$ beside the recipe.
    EXPECT_EQ(access((dir + "/A.RC$").c_str(), F_OK), -1);
}

TEST_F(RecipeFile, InvalidItemsAreRefusedWithTheirLine) {
    // Lines 1-4 are the stamp, INDEXVALID, the table and the view.
    const struct {
        // Appears only in failure output, to tell the cases apart.
        const char *what;
        std::string body;
        int line; // 0: loads
    } cases[] = {
        {"a field item for a field not added last", "F1_NAME:t0.NAME\r\nF2_TAG:x\r\n", 6},
        {"a field name that names no field", "F1_NAME:t0.NOPE\r\n", 5},
        {"an unknown key word", "NOSUCHWORD:1\r\n", 5},
        {"a doubled equals sign", "S1_COND:AND t0.AGE == 3\r\n", 5},
        {"a doubled less-than sign", "S1_COND:AND t0.AGE << 3\r\n", 5},
        {"three operator characters", "S1_COND:AND t0.AGE <=> 3\r\n", 5},
        {"a reversed less-or-equal", "S1_COND:AND t0.AGE =< 3\r\n", 0},
        {"a reversed not-equal", "S1_COND:AND t0.AGE >< 3\r\n", 0},
        {"a number condition that is no number", "S1_COND:AND t0.AGE > x\r\n", 5},
        {"a date condition that is no date", "S1_COND:AND t0.BORN > 1970\r\n", 5},
        {"no connector", "S1_COND:t0.AGE > 3\r\n", 5},
        {"a condition past the end", "S1_COND:AND t0.AGE > 3\r\nS3_COND:AND t0.AGE > 4\r\n", 6},
        {"a sort key past the end", "S2_SORTKEY:" + fmt({"t0.AGE"}) + "\r\n", 5},
        {"a document block gap", "V0_BLOCK:" + fmt({""}) + "\r\nV2_BLOCK:" + fmt({""}) + "\r\n", 6},
        {"a second block 0", "V0_BLOCK:" + fmt({""}) + "\r\nV1_BLOCK:" + fmt({""}) + "\r\nV0_BLOCK:\x80\r\n",
         7},
        {"a view text of a missing view", "V3_FIRSTTEXT:x\r\n", 5},
        {"a table number above 99", "T100_TABLE:" + fmt({"X.DBF", "ANSI"}) + "\r\n", 5},
        {"a second table out of order", "T2_TABLE:" + fmt({"X.DBF", "ANSI"}) + "\r\n", 5},
        {"a view number above 99", "V100_VIEW:" + fmt({"0", "0"}) + "\r\n", 5},
        {"a join from a calculated field",
         "V1_CALC:" + fmt({"N", "TOTAL", "t0.AGE"}) +
             "\r\nV1_JOIN:" + fmt({"c1.TOTAL", "", "", "t0.AGE", "0"}) + "\r\n",
         6},
        {"an unknown code page", "T1_TABLE:" + fmt({"X.DBF", "NOPAGE"}) + "\r\n", 5},
    };
    // All cases run in one fixture, so a load also has to cope with whatever the refused recipe
    // before it left in the model.
    for (const auto &c : cases) {
        shown.clear();
        int16_t r = load(recipe(c.body));
        // The reversed operators =< and >< are accepted spellings, while doubled or
        // three-character ones are refused.
        if (c.line == 0) {
            EXPECT_EQ(r, 1) << c.what << (shown.empty() ? "" : ": " + shown[0].text);
            continue;
        }
        EXPECT_EQ(r, 0) << c.what;
        // Must be fatal, because shown[0] is read next; it also proves that loading stops at the
        // first bad item instead of reporting several.
        ASSERT_EQ(shown.size(), 1u) << c.what;
        EXPECT_EQ(shown[0].id, 9) << c.what;
        // Only the start of the message is compared; what follows is left open.
        std::string expected = "Invalid recipe item encountered at line " + std::to_string(c.line) + " in ";
        EXPECT_EQ(shown[0].text.rfind(expected, 0), 0u) << c.what << ": " << shown[0].text;
    }
}

TEST_F(RecipeFile, RecipesWithoutStampOrLinesAreNotRecipes) {
    // A valid body without its stamp, an empty file, and a file of blank lines. The explicit
    // std::string values give the braced list a single element type, which the loop needs. Message
    // 8 refuses the file as a whole, unlike message 9, which points to a line.
    for (const std::string &text : {recipe("", false), std::string(), std::string("\r\n\r\n")}) {
        shown.clear();
        EXPECT_EQ(load(text), 0);
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].id, 8);
        EXPECT_NE(shown[0].text.find("R.RCP is not a valid recipe"), std::string::npos) << shown[0].text;
    }
}

TEST_F(RecipeFile, JoinTypeZeroHoldsOnlyTheMainView) {
    // Three items are enough for a view; the trailing ones may be left out.
    std::string second = "V1_VIEW:" + fmt({"0", "0", "4"}) + "\r\n";
    EXPECT_EQ(load(recipe(second)), 1);
    EXPECT_EQ(+tlx_model.view_count, 2);
    // The same text that has just loaded is refused once the join type is 0. SetUp puts the value
    // back to 1 for the next test.
    tlx_join_type = 0;
    shown.clear();
    EXPECT_EQ(load(recipe(second)), 0);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].id, 9);
}

TEST_F(RecipeFile, LongValuesAreCutAtTheWritersLongestItem) {
    std::string value(1200, 'x');
    ASSERT_EQ(load(recipe("OUTFILE:" + value + "\r\n")), 1);
    // An overlong value is shortened and not refused; one byte of the size goes to the closing
    // NUL.
    EXPECT_EQ(strlen(RecipeGetItem(216)), (size_t)RCP_VALUE_SIZE - 1);
    // A block record of two full texts is longer than 510 characters and reads whole.
    std::string text(255, 'b'), end(255, 'e');
    // The record is 1 + 2 + 2 + 256 + 256 = 517 bytes long, counting the 0x80 after each item.
    ASSERT_EQ(load(recipe("V0_BLOCK:" + fmt({"", "1", "1", text.c_str(), end.c_str()}) + "\r\n")), 1);
    // The plus turns the char array into a pointer, which std::string then compares by content.
    EXPECT_EQ(+tlx_model.views[0]->blocks[0].end_text, end);
}

TEST_F(RecipeFile, TextsIntoFixedFieldsAreCut) {
    std::string text(300, 't');
    // Both texts are 300 characters long, and the load still returns 1: cutting to the field size
    // is not an error here.
    ASSERT_EQ(load(recipe("V0_FIRSTTEXT:" + text + "\r\nS1_COND:AND t0.NAME = " + text + "\r\n")), 1);
    EXPECT_EQ(strlen(tlx_model.views[0]->texts[0]), (size_t)VIEW_TEXT_SIZE - 1);
    EXPECT_EQ(strlen(tlx_model.views[0]->conds[0].text), (size_t)COND_TEXT_SIZE - 1);
}

TEST_F(RecipeFile, FullDiskKeepsTheOldRecipe) {
    // The 400-character tag makes the recipe longer than the 200 bytes that a file may reach
    // below.
    ASSERT_EQ(load(recipe("F1_NAME:t0.NAME\r\nF1_TAG:" + std::string(400, 'g') + "\r\n")), 1);
    write_bytes(dir + "/OLD.RCP", "the old recipe");
    struct rlimit old;
    getrlimit(RLIMIT_FSIZE, &old);
    struct rlimit lim = old;
    // Only the soft limit is lowered. The hard limit stays, so the process may raise the soft one
    // again afterwards.
    lim.rlim_cur = 200;
    // Writing past the limit raises SIGXFSZ, which would end the whole test program by default.
    // When it is ignored, the write fails with an error instead, much as on a full disk.
    signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &lim), 0);
    shown.clear();
    int16_t r = RecipeSave(nullptr, dos_path(dir + "/OLD.RCP").c_str());
    // Put back before the checks, so that the limit does not touch any later file output.
    setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_EQ(r, 0);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].id, 16);
    // The old bytes survive only if the save does not write into OLD.RCP until the new content is
    // complete.
    EXPECT_EQ(read_bytes(dir + "/OLD.RCP"), "the old recipe");
    EXPECT_EQ(access((dir + "/OLD.RC$").c_str(), F_OK), -1);
}

TEST_F(RecipeFile, DeletingAJoinThatMadeASubViewRenumbersTheLaterViews) {
    std::string body =
        "V1_VIEW:" + fmt({"0", "0", "4"}) + "\r\n" + "V2_VIEW:" + fmt({"0", "0", "4"}) + "\r\n";
    ASSERT_EQ(load(recipe(body)), 1);
    // RecipeAddJoin takes no view number, so the view has to be selected first.
    RecipeSelectView(0);
    JOINENTRY a{}, b{};
    a.made_view = 1;
    b.made_view = 2;
    ASSERT_EQ(RecipeAddJoin(&a), 0);
    ASSERT_EQ(RecipeAddJoin(&b), 0);
    // View 0 has the table's fields at 0 to 3, then one field for each joined view: v1:PEOPLE at 4
    // and v2:PEOPLE at 5.
    EXPECT_EQ(DbFindFieldByName(0, "v2:PEOPLE"), 5);
    EXPECT_STREQ(DbFieldDisplayName(0, 4), "v1:PEOPLE");
    // Deleting the first join also removes view 1. The former view 2 becomes view 1, so the
    // remaining join's made_view must drop from 2 to 1 and its field move from index 5 to 4 under
    // the new name.
    ASSERT_EQ(RecipeDeleteJoin(0), 0);
    EXPECT_EQ(+tlx_model.view_count, 2);
    ASSERT_EQ(+tlx_model.join_count, 1);
    EXPECT_EQ(+tlx_model.joins[0].made_view, 1);
    EXPECT_EQ(DbFindFieldByName(0, "v1:PEOPLE"), 4);
}

int16_t dialog_answer = 0;
std::string dialog_file;
// Answers file dialogs and yes/no questions alike with dialog_answer. An empty dialog_file leaves
// the request's own name untouched; a longer one is cut to 255 characters and a NUL.
int16_t dialog(int16_t, QFSREQUEST *request, int16_t) {
    if (!dialog_file.empty())
        snprintf(request->file, 256, "%s", dialog_file.c_str());
    return dialog_answer;
}

TEST_F(RecipeFile, TheTemporaryCopyBringsBackAChangedRecipe) {
    ASSERT_EQ(load(recipe("V0_FIRSTTEXT:Before\r\n")), 1);
    // Puts the temporary copy into the test's directory, where TearDown deletes anything left
    // over.
    setenv("TEMP", dir.c_str(), 1);
    RecipeSetItem(224, "Z:\\KEPT.RCP");
    ASSERT_EQ(RecipeSaveTemp(nullptr), 1);
    // The name is copied now because a successful restore empties item 200.
    std::string copy = RecipeGetItem(200);
    ASSERT_FALSE(copy.empty());
    EXPECT_EQ(tlx_recipe_changed, 0);
    strcpy(tlx_model.views[0]->texts[0], "Changed");
    tlx_recipe_changed = 1;
    EXPECT_EQ(RecipeRestoreTemp(nullptr, 1), 1);
    EXPECT_STREQ(tlx_model.views[0]->texts[0], "Before");
    // The restored recipe keeps its own name and does not take on that of the temporary copy.
    EXPECT_STREQ(RecipeGetItem(224), "Z:\\KEPT.RCP");
    EXPECT_STREQ(RecipeGetItem(200), "");
    char host[4096];
    EXPECT_NE(dos_to_linux(copy.c_str(), 1, host, sizeof host), 0); // the copy is gone
    // With item 200 empty there is no copy to go back to, so a second restore returns 0.
    EXPECT_EQ(RecipeRestoreTemp(nullptr, 1), 0);
    unsetenv("TEMP");
}

TEST_F(RecipeFile, SaveAsKeepsTheWorkingIndexesUnderTheRecipesName) {
    ASSERT_EQ(load(recipe("")), 1);
    RecipeSetItem(215, (dos_path(dir) + "\\").c_str());
    // ~.J00 stands for the index in current use and MINE.J05 for one left from an earlier MINE
    // recipe. Saving as MINE must rename the first to MINE.J00 and delete the second, which would
    // otherwise pass for an index of the new recipe.
    write_bytes(dir + "/~.J00", "new index");
    write_bytes(dir + "/MINE.J05", "old index");
    QfsSetDialogHook(dialog);
    dialog_answer = 1;
    dialog_file = dos_path(dir + "/MINE.RCP");
    tlx_recipe_untitled = 1;
    // Set by hand because loading leaves it at 0 when the table's date differs from the recipe's,
    // and the working indexes are to count as usable here.
    tlx_model.index_valid = 1;
    EXPECT_EQ(RecipeCmdSaveAs(nullptr), 1);
    EXPECT_EQ(read_bytes(dir + "/MINE.J00"), "new index");
    EXPECT_EQ(access((dir + "/MINE.J05").c_str(), F_OK), -1);
    EXPECT_EQ(access((dir + "/~.J00").c_str(), F_OK), -1);
    EXPECT_EQ(std::string(RecipeGetItem(224)), dialog_file);
    EXPECT_EQ(tlx_recipe_untitled, 0);
    // The save question: "no" goes on without saving, cancel stops.
    tlx_recipe_changed = 1;
    dialog_answer = QFS_NO;
    EXPECT_EQ(RecipeQuerySave(nullptr, 0), 1);
    EXPECT_EQ(tlx_recipe_changed, 0);
    // Needed again, since the answer "no" has just cleared the flag.
    tlx_recipe_changed = 1;
    dialog_answer = QFS_CANCEL;
    EXPECT_EQ(RecipeQuerySave(nullptr, 0), 0);
    // The recipe still counts as changed, so New asks the same question and the cancel stops it
    // too.
    EXPECT_EQ(RecipeCmdNew(nullptr), 0);
    QfsSetDialogHook(nullptr);
    dialog_file.clear();
}

std::vector<std::string> steps;
// Lambdas without captures convert to plain function pointers. They are matched to the members of
// RECIPESHELL by position, so their order must follow that type.
const RECIPESHELL recording_shell{
    [] { steps.push_back("splash"); },
    [](const char *recipe) { steps.push_back(std::string("caption ") + recipe); },
    [] { steps.push_back("menus"); },
    [] { steps.push_back("grey save"); },
    [](int16_t empty) { steps.push_back(empty ? "empty views" : "fill views"); },
};

TEST_F(RecipeFile, FileCommandsTakeTheMainWindowsSteps) {
    // Written without load, since the Open command has to do the loading itself.
    write_bytes(dir + "/R.RCP", recipe("DICTDIR:" + dos_path(dir) + "\\\r\n"));
    RecipeSetShell(&recording_shell);
    QfsSetDialogHook(dialog);
    dialog_answer = 1;
    dialog_file = dos_path(dir + "/R.RCP");
    steps.clear();
    tlx_dm_manager = 0;
    tlx_recipe_changed = 0;
    ASSERT_EQ(RecipeCmdOpen(nullptr), 1);
    // The order is part of the check: the caption is set before the views are filled, and the
    // menus come last.
    EXPECT_EQ(steps, (std::vector<std::string>{"grey save", "splash", "caption " + dialog_file, "fill views",
                                               "menus"}));
    // The recipe's own dictionary directory differs from the preference's:
    // the dictionary manager is opened on it.
    EXPECT_NE(tlx_dm_manager, 0u);
    steps.clear();
    tlx_recipe_changed = 1;
    RecipeSetItem(215, (dos_path(dir) + "\\").c_str());
    ASSERT_EQ(RecipeCmdSave(nullptr), 1);
    // Saving under the same name changes neither caption nor views.
    EXPECT_EQ(steps, (std::vector<std::string>{"grey save"}));
    steps.clear();
    ASSERT_EQ(RecipeCmdNew(nullptr), 1);
    // New sets no caption, and here the menus come before the views are emptied, the reverse of
    // Open.
    EXPECT_EQ(steps, (std::vector<std::string>{"grey save", "splash", "menus", "empty views"}));
    // Open created this dictionary manager, so it is closed here and the global cleared before
    // another test sees it.
    DmClose(tlx_dm_manager);
    tlx_dm_manager = 0;
    QfsSetDialogHook(nullptr);
    RecipeSetShell(nullptr);
    dialog_file.clear();
}

} // namespace
