// The processing run with a recording emitter and macro processor over a
// table of 25 records written by python3-dbf.
#include "dos/dos.h"
#include "tlx/convert.h"
#include "tlx/macro.h"
#include "tlx/messages.h"
#include "tlx/outrun.h"
#include "tlx/selsort.h"
#include "win/kernel.h"

#include <gtest/gtest.h>

#include "test_dos_path.h"
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

// Run with the table path as its argument. The range ends before 26, so the records are r1 to r25,
// and N holds the record's own number, which lets a test read off which records came out and in
// what order.
const char *const writer = R"PY(
import dbf, sys
t = dbf.Table(sys.argv[1], 'NAME C(8); N N(3,0)', dbf_type='db3', codepage='cp1252')
t.open(dbf.READ_WRITE)
for i in range(1, 26):
    t.append(('r%d' % i, i))
t.close()
)PY";

// The arguments come by value because posix_spawn wants writable char pointers; they point into
// these strings, which live until the child has been waited for. There is no PATH search, so the
// first argument must be a full path. A failed start and a child ended by a signal both give -1.
int run_program(std::vector<std::string> args) {
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A missing file gives the same empty string as an empty one, so tests that care whether a file
// exists ask access() instead.
std::string read_bytes(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// What the recording emitter, macro processor and filter saw.
struct Recording {
    std::vector<size_t> texts;  // lengths handed to the macro processor
    std::vector<int> prints;    // records emitted at each print
    std::vector<int16_t> shown; // messages
    std::vector<int16_t> summaries;
    int emitted = 0;
    int fail_at = 0; // the macro call that fails, 0 none
    std::string record_text = "rec";
    bool refuse = false;
};
Recording rec;

int16_t macro_begin(const char *, char) {
    return rec.refuse ? 0 : 1;
}
int16_t macro_process(const char *text) {
    rec.texts.push_back(strlen(text));
    // The current call is already counted, and texts may still hold calls of earlier runs. With
    // >=, a fail_at of 1 therefore fails the next call and all later ones, whatever was recorded
    // before.
    if (rec.fail_at && (int)rec.texts.size() >= rec.fail_at)
        return 1;
    size_t n = strlen(text);
    // A short write or an error differs from n and is reported as 1, the failure result here.
    return _lwrite(OutWorkFile(), text, (UINT)n) == n ? 0 : 1;
}
// Field 1 is N, counted from 0. Its text is taken by length and stripped of the padding on the
// left, so record 2 adds "rec2" to the work text.
int16_t emit_record(int16_t view, RECBUFSET *set) {
    uint16_t type = 0, length = 0;
    const uint8_t *value = DbFieldText(1, set, &type, &length);
    std::string n((const char *)value, length);
    n.erase(0, n.find_first_not_of(' '));
    OutAppend((rec.record_text + n).c_str());
    rec.emitted++;
    // The print point comes after the record is appended and counted, so the record belongs to the
    // print it triggers. Values of 0 and -1 in item 222 never get here.
    if (view == 0 && RecipeGetItemLong(222) > 0)
        OutPrintPoint(0);
    return 0;
}
// Notes how many records were out at this print. It returns 0 and leaves the file alone, unlike
// print_and_take, which closes it and returns 1.
int16_t print(HFILE, const char *) {
    rec.prints.push_back(rec.emitted);
    return 0;
}
// The 135 comes back as the result of OutProcess(1), which is how the tests tell that the summary
// had the last word.
int16_t summary(const char *, int16_t completed) {
    rec.summaries.push_back(completed);
    return 135;
}
int record_message(int16_t id, const char *) {
    rec.shown.push_back(id);
    return 1;
}

// Gives each test a temporary directory with a fresh table, a started database engine and a recipe
// with one view on that table. The callbacks are plain functions, so they report through the
// global rec, which is renewed for every test.
class OutRun : public ::testing::Test {
  protected:
    std::string dir;
    void SetUp() override {
        // mkdtemp writes the chosen name over the X characters, so this has to be a writable
        // array.
        char tmpl[] = "/tmp/orXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        setenv("MIRVO_WINDIR", dir.c_str(), 1);
        setenv("TEMP", dir.c_str(), 1);
        dos_reset();
        ASSERT_EQ(run_program({"/usr/bin/python3", "-c", writer, dir + "/RECS.DBF"}), 0);
        RAXSTARTBLOCK block{MIRVO_DIST_DIR, 1, 1, nullptr, "TLX", ""};
        ASSERT_EQ(RAX_APIINIT(&block, &tlx_db_api), 0);
        ModelInstall();
        TlxSetMessageHandler(record_message);
        ASSERT_EQ(RecipeReset(), 0);
        ASSERT_EQ(DbAllocConvBuffer(), 1);
        RecipeSetItem(225, (dos_path(MIRVO_DIST_DIR) + "\\").c_str());
        RecipeSetItem(215, (dos_path(dir) + "\\").c_str());
        RecipeSetItem(216, dos_path(dir + "/OUT.TXT").c_str());
        // The literal is split because a hex escape takes every hex digit that follows: "\x80ANSI"
        // would read the A as part of the number.
        std::string record = dos_path(dir + "/RECS.DBF") + "\x80" + "ANSI\x80";
        ASSERT_EQ(RecipeReadTable(0, record.c_str()), 0);
        ASSERT_EQ(RecipeAddView(0, 0), 0);
        // Text 0 goes before the first record put out, text 1 before each later one and text 3
        // after the last.
        strcpy(tlx_model.views[0]->texts[0], "<first>");
        strcpy(tlx_model.views[0]->texts[1], "<next>");
        strcpy(tlx_model.views[0]->texts[3], "<last>");
        rec = Recording{};
        OUTCALLS calls{};
        calls.macro_begin = macro_begin;
        calls.macro_process = macro_process;
        calls.emit_record = emit_record;
        calls.print = print;
        calls.summary = summary;
        OutSetCalls(&calls);
    }
    void TearDown() override {
        OutSetCalls(nullptr);
        RecipeReset();
        RAX_APIEXIT(tlx_db_api);
        TlxSetMessageHandler(nullptr);
        DIR *d = opendir(dir.c_str());
        // If the directory could not be opened the loop ends at once. The files must go first,
        // since rmdir removes only an empty directory.
        while (dirent *e = d ? readdir(d) : nullptr) {
            if (e->d_name[0] != '.')
                unlink((dir + "/" + e->d_name).c_str());
        }
        if (d)
            closedir(d);
        rmdir(dir.c_str());
    }
    VIEWREC *view() { return tlx_model.views[0]; }
    // The start counts from 1: limit(2, 3) puts out records 2, 3 and 4.
    void limit(uint32_t start, uint32_t count) {
        view()->start_record = start;
        view()->output_count = count;
    }
    std::string output() { return read_bytes(dir + "/OUT.TXT"); }
    std::vector<std::string> files() {
        std::vector<std::string> names;
        DIR *d = opendir(dir.c_str());
        while (dirent *e = d ? readdir(d) : nullptr) {
            if (e->d_name[0] != '.')
                names.push_back(e->d_name);
        }
        if (d)
            closedir(d);
        return names;
    }
};

TEST_F(OutRun, RecordsGetTheirCodesAndTheViewTexts) {
    limit(2, 3);
    EXPECT_EQ(OutProcess(0), OUT_DONE);
    // <first> belongs to the first record put out, here record 2, while the R code keeps the
    // record's position.
    EXPECT_EQ(output(), "{V:0}{R:2}<first>rec2{V:0}{R:3}<next>rec3{V:0}{R:4}<next>rec4<last>");
    EXPECT_TRUE(rec.shown.empty());
    // The start and count of the Output dialog are ignored for All Records.
    RecipeSetItem(223, "*");
    EXPECT_EQ(OutProcess(0), OUT_DONE);
    // The counter was not cleared between the runs: 3 from the first, 25 from the second.
    EXPECT_EQ(rec.emitted, 3 + 25);
    // The searched text is 33 characters long, so a match at this place is the very end of the
    // file.
    EXPECT_EQ(output().rfind("rec24{V:0}{R:25}<next>rec25<last>"), output().size() - 33);
    // No work file or index file is left.
    std::vector<std::string> left = files();
    EXPECT_EQ(left.size(), 3u); // RECS.DBF, OUT.TXT, WIN.INI
}

TEST_F(OutRun, AStartBeyondTheLastRecordWritesNoTexts) {
    limit(26, 0);
    EXPECT_EQ(OutProcess(0), OUT_DONE);
    EXPECT_EQ(output(), "");
    EXPECT_EQ(rec.emitted, 0);
}

TEST_F(OutRun, AutomaticPrintingPrintsAtEveryNthRecordAndAtTheEnd) {
    const struct {
        uint32_t records;
        const char *every;
        std::vector<int> prints;
    } cases[] = {
        {25, "10", {10, 20, 25}},
        {20, "10", {10, 20}}, // no empty print at the end
        {25, "-1", {25}},
        {25, "0", {}},
    };
    for (const auto &c : cases) {
        rec.prints.clear();
        rec.emitted = 0;
        limit(1, c.records);
        RecipeSetItem(222, c.every);
        // With every 0 nothing is printed and the summary's 135 is returned; the other cases print
        // and end with OUT_DONE.
        EXPECT_EQ(OutProcess(1), strcmp(c.every, "0") ? OUT_DONE : 135) << c.every;
        EXPECT_EQ(rec.prints, c.prints) << c.records << " every " << c.every;
    }
}

// Each record takes a little over 1000 characters, so 25 of them need more than one hand-over to
// the macro processor.
TEST_F(OutRun, TheWorkTextIsFlushedBeforeItOverflows) {
    rec.record_text = std::string(1000, 'x');
    EXPECT_EQ(OutProcess(0), OUT_DONE);
    ASSERT_GE(rec.texts.size(), 2u);
    size_t total = 0;
    for (size_t n : rec.texts) {
        EXPECT_LT(n, (size_t)OUT_WORK_SIZE);
        total += n;
    }
    // A record with its codes and view text stays below 1100 characters, so the first flush came
    // only when another one might not fit.
    EXPECT_GT(rec.texts[0], (size_t)OUT_WORK_SIZE - 1100);
    // The macro processor writes its text unchanged, so equal sizes show that nothing was lost or
    // doubled between flushes.
    EXPECT_EQ(output().size(), total);
}

// Two causes are tried: a directory that does not exist, then a macro processor that refuses to
// begin. Neither may reach the summary or leave an output file.
TEST_F(OutRun, ARunThatCannotStartEndsWithoutSummary) {
    RecipeSetItem(216, dos_path(dir + "/NODIR/OUT.TXT").c_str());
    EXPECT_EQ(OutProcess(1), OUT_ABORTED);
    RecipeSetItem(216, dos_path(dir + "/OUT.TXT").c_str());
    rec.refuse = true;
    EXPECT_EQ(OutProcess(1), OUT_ABORTED);
    EXPECT_TRUE(rec.summaries.empty());
    EXPECT_EQ(access((dir + "/OUT.TXT").c_str(), F_OK), -1);
}

TEST_F(OutRun, ARerunReplacesTheOutputAndAWriteFailureKeepsIt) {
    // The unnamed stream is closed at the end of the statement, so the old text is on disk before
    // the run.
    std::ofstream(dir + "/OUT.TXT") << "old output";
    limit(1, 1);
    EXPECT_EQ(OutProcess(1), 135);
    EXPECT_EQ(rec.summaries, std::vector<int16_t>{1});
    EXPECT_EQ(output(), "{V:0}{R:1}<first>rec1<last>");
    limit(2, 1);
    EXPECT_EQ(OutProcess(0), OUT_DONE);
    EXPECT_EQ(output(), "{V:0}{R:2}<first>rec2<last>");
    // The macro processor fails to write: message 1317, the run is not
    // completed, the old output stays and the work file is gone.
    rec.fail_at = 1;
    rec.summaries.clear();
    EXPECT_EQ(OutProcess(1), 135);
    EXPECT_EQ(rec.summaries, std::vector<int16_t>{0});
    EXPECT_EQ(rec.shown, std::vector<int16_t>{OUT_WRITE_ERROR});
    EXPECT_EQ(output(), "{V:0}{R:2}<first>rec2<last>");
    EXPECT_EQ(access((dir + "/OUT.TX~").c_str(), F_OK), -1);
}

// The work name replaces the last character with a tilde. An output that already ends in one gets
// a dollar sign, or both names would mean the same file.
TEST_F(OutRun, AnOutputEndingInTildeHasAWorkFileOfItsOwn) {
    char name[260];
    OutWorkName("C:\\OUT.TXT", name);
    EXPECT_STREQ(name, "C:\\OUT.TX~");
    OutWorkName("C:\\OUT.TX~", name);
    EXPECT_STREQ(name, "C:\\OUT.TX$");
    RecipeSetItem(216, dos_path(dir + "/OUT.TX~").c_str());
    limit(1, 1);
    EXPECT_EQ(OutProcess(0), OUT_DONE);
    EXPECT_EQ(read_bytes(dir + "/OUT.TX~"), "{V:0}{R:1}<first>rec1<last>");
}

// A filter that writes the expanded text as it stands, and a target program
// that takes every printed file after reading it.
int16_t write_through(HFILE file, const char *text, uint16_t length) {
    // Success is 1 here, the reverse of macro_process, where 1 is a failure.
    return _lwrite(file, text, length) == length ? 1 : 0;
}
std::vector<std::string> printed;
int16_t print_and_take(HFILE file, const char *) {
    // Seeking to the end returns the length; the file is then rewound to be read whole.
    LONG size = _llseek(file, 0, 2);
    std::string text((size_t)(size > 0 ? size : 0), '\0');
    _llseek(file, 0, 0);
    if (size > 0 && _lread(file, text.data(), (UINT)size) != (UINT)size)
        text = "<unreadable>";
    _lclose(file);
    printed.push_back(text);
    return 1;
}

TEST_F(OutRun, PrintDirectivesHandOverTheTextBeforeThemAndCopiedIncludesStayAsTheyAre) {
    std::string raw = dir + "/RAW.TXT";
    std::ofstream(raw, std::ios::binary) << "{RET}raw|";
    static MACROFILTER filter{nullptr, nullptr, write_through, nullptr, nullptr, 0};
    MacroSetFilter(&filter);
    OUTCALLS calls{};
    calls.macro_begin = MacroBegin;
    calls.macro_process = MacroProcessText;
    calls.macro_end = MacroEnd;
    calls.emit_record = emit_record;
    calls.print = print_and_take;
    calls.summary = summary;
    OutSetCalls(&calls);
    printed.clear();
    snprintf(view()->texts[0], sizeof view()->texts[0], "<first>{include:%s,B}", dos_path(raw).c_str());
    // Text 1 precedes every record but the first, so three records give two prints, and rec3 with
    // the last text remains for the output path.
    strcpy(view()->texts[1], "{PRINT}<next>");
    limit(1, 3);
    EXPECT_EQ(OutProcess(0), OUT_DONE);
    MacroSetFilter(nullptr);
    EXPECT_EQ(printed, (std::vector<std::string>{"<first>{RET}raw|rec1", "<next>rec2"}));
    // The output path holds what came after the last print.
    EXPECT_EQ(output(), "<next>rec3<last>");
}

TEST_F(OutRun, MakeDictionaryOutputHasNoCodes) {
    view()->method = METHOD_DICTIONARY;
    limit(1, 2);
    // The summary is set and asked for, yet the dictionary method returns its own result instead
    // of 135.
    EXPECT_EQ(OutProcess(1), OUT_DICTIONARY);
    EXPECT_EQ(output(), "<first>rec1<next>rec2<last>");
}

TEST_F(OutRun, SortedViewsRunInKeyOrderAndAbortedSortsEndTheRun) {
    ASSERT_EQ(RecipeAddSortKey(0), 0);
    view()->keys[0].field = 1;
    view()->keys[0].direction = 'D';
    view()->keys[0].length = 20;
    limit(1, 2);
    EXPECT_EQ(OutProcess(0), OUT_DONE);
    // The key is N, descending, so record 25 leads. The R code and the limit count positions in
    // sorted order, not record numbers in the table.
    EXPECT_EQ(output(), "{V:0}{R:1}<first>rec25{V:0}{R:2}<next>rec24<last>");
    EXPECT_EQ(access((dir + "/~.V00").c_str(), F_OK), -1);
    tlx_progress_step = [] { return (int16_t)1; };
    EXPECT_EQ(OutProcess(1), OUT_ABORTED);
    // TearDown does not clear this global; left set, it would abort sorts in later tests.
    tlx_progress_step = nullptr;
}

} // namespace
