// tlxproc over a recipe saved by the program itself: the merged output
// through DBX1PAGE.FLT, and runs that fail with a message, exit 1 and the
// old output untouched.
#include "dos/dos.h"
#include "tlx/convert.h"
#include "tlx/joins.h"
#include "tlx/messages.h"
#include "tlx/recipefile.h"

#include <gtest/gtest.h>

#include "test_dos_path.h"
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Runs the tlxproc program as a child process and compares its exit status, error text and output
// files with what is expected. The fixture first builds two dBASE tables with Python, then uses
// the recipe model inside the test process to join them and save R.RCP, and closes the model
// again, so that the child has the saved files to go by. Everything lives in one temporary folder,
// which the child also learns of through the environment.
extern char **environ;

namespace {

// The rows are chosen for their edge cases: ber and PAR match BER and par only when case is
// ignored, the bar in Bob|x needs an escape, the braces of the third name look like codes, and its
// empty city finds no partner.
const char *const tables = R"PY(
import dbf, sys, os
d = sys.argv[1]
def make(name, fields, rows):
    t = dbf.Table(os.path.join(d, name), fields, dbf_type='db3', codepage='cp1252')
    t.open(dbf.READ_WRITE)
    for r in rows:
        t.append(r)
    t.close()
make('PEOPLE.DBF', 'NAME C(16); CITY C(4)', [('Ann', 'ber'), ('Bob|x', 'PAR'), ('{include:x}{RET}', '')])
make('CITIES.DBF', 'CODE C(6); TITLE C(12)', [('BER', 'Berlin'), ('par', 'Paris')])
)PY";

struct Result {
    int status;
    std::string err;
};

// Starts args[0], which must be a path since posix_spawn does not search for it, and waits for its
// end. Only the error stream is caught, in dir/stderr, which each run empties first. The status is
// -1 when the program could not be started or did not exit by itself.
Result run(std::vector<std::string> args, const std::string &dir) {
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::string err = dir + "/stderr";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid;
    int status = 0;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        return {-1, ""};
    posix_spawn_file_actions_destroy(&actions);
    waitpid(pid, &status, 0);
    std::ifstream in(err);
    std::stringstream s;
    s << in.rdbuf();
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, s.str()};
}

// A missing file reads as an empty string, so two equal results prove little unless one is known
// to hold text.
std::string read_bytes(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

int quiet(int16_t, const char *) {
    return 1;
}

class TlxProc : public ::testing::Test {
  protected:
    std::string dir;
    void SetUp() override {
        char tmpl[] = "/tmp/tpXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        setenv("MIRVO_WINDIR", dir.c_str(), 1);
        setenv("TEMP", dir.c_str(), 1);
        dos_reset();
        std::string py = "/usr/bin/python3";
        ASSERT_EQ(run({py, "-c", tables, dir}, dir).status, 0);
        // The recipe, made and saved by the program's own model.
        RAXSTARTBLOCK block{MIRVO_DIST_DIR, 1, 1, nullptr, "TLX", ""};
        ASSERT_EQ(RAX_APIINIT(&block, &tlx_db_api), 0);
        ModelInstall();
        TlxSetMessageHandler(quiet);
        ASSERT_EQ(RecipeReset(), 0);
        ASSERT_EQ(DbAllocConvBuffer(), 1);
        RecipeSetItem(225, (dos_path(MIRVO_DIST_DIR) + "\\").c_str());
        RecipeSetItem(215, (dos_path(dir) + "\\").c_str());
        RecipeSetItem(216, dos_path(dir + "/OUT.TLX").c_str());
        RecipeSetItem(213, "Aldus PageMaker 4.0");
        RecipeSetItem(223, "*");
        const char *files[] = {"PEOPLE.DBF", "CITIES.DBF"};
        for (int16_t i = 0; i < 2; i++) {
            // The literal is split after the byte 80h because a hex escape takes in every hex
            // digit that follows, and the A of ANSI is one.
            std::string record = dos_path(dir + "/" + files[i]) + "\x80" + "ANSI\x80";
            ASSERT_EQ(RecipeReadTable(i, record.c_str()), 0);
        }
        ASSERT_EQ(RecipeAddView(0, 0), 0);
        tlx_model.views[0]->method = METHOD_TAGGED;
        RecipeSelectView(0);
        // Joins field 1 of PEOPLE (CITY) to field 0 of CITIES (CODE). The join comes before the
        // fields, the second of which is a column of the joined table.
        JOINENTRY lookup{};
        lookup.table1 = 0;
        lookup.field1 = 1;
        lookup.ignore_case = 1;
        lookup.table2 = 1;
        lookup.field2 = 0;
        ASSERT_EQ(RecipeAddJoin(&lookup), 0);
        add("t0.NAME", "Name");
        add("t1.TITLE", "City");
        ASSERT_EQ(RecipeSave(nullptr, dos_path(dir + "/R.RCP").c_str()), 1);
        RecipeReset();
        DbFreeConvBuffer();
        RAX_APIEXIT(tlx_db_api);
        TlxSetMessageHandler(nullptr);
    }
    void TearDown() override {
        // Setting KEEP in the environment leaves the folder for inspection.
        if (!getenv("KEEP"))
            std::filesystem::remove_all(dir);
        else
            fprintf(stderr, "kept %s\n", dir.c_str());
    }
    void add(const char *name, const char *tag) {
        // Looks the name up among the fields of view 0 and appends a recipe field for the position
        // found.
        for (int16_t p = 0; p < DbViewFieldCount(0); p++) {
            if (strcmp(DbFieldDisplayName(0, p), name) == 0) {
                int16_t f = RecipeFieldCount();
                ASSERT_EQ(RecipeAddField(f, p), 0);
                // Items 2 to 23 are emptied first; item 7, the tag, lies in that range and so has
                // to be set after the loop.
                for (int16_t n = 2; n <= 23; n++)
                    RecipeSetFieldItem(0, f, n, "");
                RecipeSetFieldItem(0, f, 1, name);
                RecipeSetFieldItem(0, f, 7, tag);
                return;
            }
        }
        FAIL() << name;
    }
    Result tlxproc(std::vector<std::string> args) {
        args.insert(args.begin(), MIRVO_DIST_DIR "/tlxproc");
        return run(args, dir);
    }
};

TEST_F(TlxProc, WritesTheTaggedTextOfTheRecipe) {
    Result r = tlxproc({dir + "/R.RCP"});
    EXPECT_EQ(r.status, 0) << r.err;
    // The first tag has no line break before it, the bar comes out doubled, and the third record
    // gives no City line because its city is empty. Its braces pass as plain text: a {RET} that
    // comes from a table is not carried out as a code.
    EXPECT_EQ(read_bytes(dir + "/OUT.TLX"),
              "<Name>Ann\r\n<City>Berlin\r\n<Name>Bob||x\r\n<City>Paris\r\n<Name>{include:x}{RET}");
    // An output named on the command line.
    r = tlxproc({dir + "/R.RCP", dir + "/other.txt"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_bytes(dir + "/other.txt"), read_bytes(dir + "/OUT.TLX"));
    // The join indexes of the untitled base go with the run.
    for (const auto &e : std::filesystem::directory_iterator(dir))
        EXPECT_NE(e.path().filename().string().rfind("~.J", 0), 0u) << e.path();
}

TEST_F(TlxProc, BadRunsKeepTheOldOutput) {
    std::ofstream(dir + "/OUT.TLX") << "old";
    std::ofstream(dir + "/BAD.RCP") << "not a recipe\r\n";
    std::filesystem::create_directory(dir + "/folder");
    const struct {
        std::vector<std::string> args;
        const char *message;
        bool drop_table;
    } cases[] = {
        {{}, "usage", false},
        {{dir + "/NONE.RCP"}, "no such file", false},
        {{dir + "/BAD.RCP"}, "tlxproc:", false},
        {{dir + "/R.RCP", dir + "/folder"}, "is a folder", false},
        {{dir + "/R.RCP", dir + "/nofolder/out.tlx"}, "folder does not exist", false},
        {{dir + "/R.RCP"}, "tlxproc:", true},
    };
    // The case that takes CITIES.DBF away stands last, because the rename is not undone and later
    // runs would miss the table too.
    for (const auto &c : cases) {
        if (c.drop_table)
            std::filesystem::rename(dir + "/CITIES.DBF", dir + "/CITIES.OLD");
        Result r = tlxproc(c.args);
        EXPECT_EQ(r.status, 1) << c.message;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(read_bytes(dir + "/OUT.TLX"), "old") << c.message;
    }
}

// The bundled sample: what the generator makes of it equals the golden
// output and what an independent reading of the tables gives.
TEST(TlxProcSample, EqualsTheGoldenAndTheIndependentReading) {
    char tmpl[] = "/tmp/tsXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    std::string dir = tmpl;
    setenv("MIRVO_WINDIR", dir.c_str(), 1);
    std::string samples = MIRVO_SOURCE_DIR "/samples/merge";
    ASSERT_EQ(run({"/usr/bin/python3", samples + "/make_sample.py", dir}, dir).status, 0);
    Result r = run({MIRVO_DIST_DIR "/tlxproc", dir + "/CUSTOMER.RCP", dir + "/OUT.TLX"}, dir);
    EXPECT_EQ(r.status, 0) << r.err;
    std::string made = read_bytes(dir + "/OUT.TLX");
    EXPECT_EQ(made, read_bytes(samples + "/CUSTOMER.TLX"));
    // run() catches no standard output, so a small script runs expected.py and writes its output
    // to a file as bytes. check=True turns a failure of expected.py into a non-zero status of the
    // script.
    std::string script =
        "import subprocess, sys\n"
        "out = subprocess.run([sys.executable, sys.argv[1], sys.argv[2]], capture_output=True,"
        " check=True).stdout\n"
        "open(sys.argv[3], 'wb').write(out)\n";
    ASSERT_EQ(
        run({"/usr/bin/python3", "-c", script, samples + "/expected.py", dir, dir + "/EXPECTED"}, dir).status,
        0);
    EXPECT_EQ(made, read_bytes(dir + "/EXPECTED"));
    // Guards against two missing files, which would compare equal as empty strings.
    EXPECT_FALSE(made.empty());
    std::filesystem::remove_all(dir);
}

} // namespace
