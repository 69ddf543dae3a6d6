// Records emitted as brace-coded text through the macro processor and a
// recording filter, over tables written by python3-dbf: plain fields with
// tags, lookups, sub-views, events, repeats, first letters and totals.
#include "ctpwin/keyfile.h"
#include "dos/dos.h"
#include "qrn1dm/qrn1dm.h"
#include "tlx/convert.h"
#include "tlx/joins.h"
#include "tlx/macro.h"
#include "tlx/messages.h"
#include "tlx/options.h"
#include "tlx/outemit.h"
#include "tlx/outrun.h"
#include "win/kernel.h"

#include <gtest/gtest.h>

#include "test_dos_path.h"
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

const char *const tables = R"PY(
import dbf, sys, os
d = sys.argv[1]
def make(name, fields, rows):
    t = dbf.Table(os.path.join(d, name), fields, dbf_type='db3', codepage='cp1252')
    t.open(dbf.READ_WRITE)
    for r in rows:
        t.append(r)
    t.close()
make('PEOPLE.DBF', 'NAME C(16); CITY C(4); N N(4,0)',
     [('Ann', 'ber', 3), ('Bob', 'PAR', 4), ('{include:x}{RET}', '', 5), ('Bea', '', 6)])
make('CITIES.DBF', 'CODE C(6); TITLE C(12)', [('BER', 'Berlin'), ('par', 'Paris')])
make('ORDERS.DBF', 'WHO C(16); ITEM C(8)', [('Ann', 'pen'), ('Bob', 'ink'), ('Ann', 'pad')])
)PY";

int run_python(const char *script, const std::string &dir) {
    std::string py = "/usr/bin/python3", c = "-c", s = script, d = dir;
    char *argv[] = {py.data(), c.data(), s.data(), d.data(), nullptr};
    pid_t pid;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv, environ) != 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string read_bytes(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A filter whose codes come out readable: {TAG:x} as <x>, {NEWPAGE} as #.
const char *const code_names[] = {"TAG", "NEWPAGE", "TAG SUFFIX"};
std::string answer;
std::string suffix;
int16_t process_macro(void *, int16_t code, const char *argument, uint16_t length, const char **out) {
    std::string arg(argument, length);
    if (code == 2) {
        suffix = arg;
        return 0;
    }
    answer = code == 0 ? "<" + arg + suffix + ">" : "#";
    *out = answer.c_str();
    return (int16_t)answer.size();
}
int16_t write(HFILE file, const char *text, uint16_t length) {
    return _lwrite(file, text, length) == length ? 1 : 0;
}
std::vector<int16_t> shown;
int record_message(int16_t id, const char *) {
    shown.push_back(id);
    return 1;
}

class Emit : public ::testing::Test {
  protected:
    std::string dir;
    void SetUp() override {
        char tmpl[] = "/tmp/oeXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        setenv("MIRVO_WINDIR", dir.c_str(), 1);
        setenv("TEMP", dir.c_str(), 1);
        dos_reset();
        ASSERT_EQ(run_python(tables, dir), 0);
        RAXSTARTBLOCK block{MIRVO_DIST_DIR, 1, 1, nullptr, "TLX", ""};
        ASSERT_EQ(RAX_APIINIT(&block, &tlx_db_api), 0);
        ModelInstall();
        shown.clear();
        suffix.clear();
        TlxSetMessageHandler(record_message);
        ASSERT_EQ(RecipeReset(), 0);
        ASSERT_EQ(DbAllocConvBuffer(), 1);
        RecipeSetItem(225, (dos_path(MIRVO_DIST_DIR) + "\\").c_str());
        RecipeSetItem(215, (dos_path(dir) + "\\").c_str());
        RecipeSetItem(216, dos_path(dir + "/OUT.TXT").c_str());
        RecipeSetItem(223, "*");
        tlx_index_untitled = 1;
        const char *files[] = {"PEOPLE.DBF", "CITIES.DBF", "ORDERS.DBF"};
        for (int16_t i = 0; i < 3; i++) {
            std::string record = dos_path(dir + "/" + files[i]) + "\x80" + "ANSI\x80";
            ASSERT_EQ(RecipeReadTable(i, record.c_str()), 0) << files[i];
        }
        ASSERT_EQ(RecipeAddView(-1, 0), 0);
        tlx_model.views[0]->method = METHOD_TAGGED;
        static MACROFILTER filter{nullptr, process_macro, write, nullptr, code_names, 3};
        MacroSetFilter(&filter);
        OutUseStandardCalls();
    }
    void TearDown() override {
        OutSetCalls(nullptr);
        MacroSetFilter(nullptr);
        DbCloseJoinIndexes(0);
        RecipeReset();
        if (tlx_dm_manager)
            DmClose(tlx_dm_manager);
        tlx_dm_manager = 0;
        RAX_APIEXIT(tlx_db_api);
        TlxSetMessageHandler(nullptr);
        std::filesystem::remove_all(dir);
    }
    // Adds the view field of a display name ("t0.NAME") with a tag.
    int16_t add(int16_t view, const char *name, const char *tag) {
        RecipeSelectView(view);
        for (int16_t p = 0; p < DbViewFieldCount(view); p++) {
            if (strcmp(DbFieldDisplayName(view, p), name) == 0) {
                int16_t f = RecipeFieldCount();
                EXPECT_EQ(RecipeAddField(f, p), 0);
                for (int16_t n = 2; n <= 23; n++)
                    RecipeSetFieldItem(view, f, n, "");
                RecipeSetFieldItem(view, f, 7, tag);
                RecipeSetFieldItem(view, f, 1, name);
                return f;
            }
        }
        ADD_FAILURE() << name;
        return -1;
    }
    std::string run() {
        EXPECT_EQ(OutProcess(0), OUT_DONE);
        return read_bytes(dir + "/OUT.TXT");
    }
};

TEST_F(Emit, TaggedFieldsAndTableValuesAsTheyStand) {
    int16_t name = add(0, "t0.NAME", "Name");
    RecipeSetFieldItem(0, name, 4, "{RET}");
    // The third name is "{include:x}{RET}": printed as it stands, no file
    // opened although one of that name is there.
    std::ofstream(dir + "/x") << "SECRET";
    EXPECT_EQ(run(), "<Name>Ann\r\n<Name>Bob\r\n<Name>{include:x}{RET}\r\n<Name>Bea\r\n");
    EXPECT_TRUE(shown.empty());
}

TEST_F(Emit, LookupJoinsAndSubViews) {
    RecipeSelectView(0);
    JOINENTRY lookup{};
    lookup.table1 = 0;
    lookup.field1 = 1;
    lookup.ignore_case = 1;
    lookup.table2 = 1;
    lookup.field2 = 0;
    ASSERT_EQ(RecipeAddJoin(&lookup), 0);
    ASSERT_EQ(RecipeAddView(0, 1), 0);
    tlx_model.views[1]->table = 2;
    tlx_model.views[1]->method = METHOD_TAGGED;
    RecipeSelectView(0);
    JOINENTRY sub{};
    sub.table1 = 0;
    sub.field1 = 0;
    sub.made_view = 1;
    sub.table2 = 2;
    sub.field2 = 0;
    ASSERT_EQ(RecipeAddJoin(&sub), 0);
    add(0, "t0.NAME", "N");
    add(0, "t1.TITLE", "C");
    int16_t orders = add(0, "v1:ORDERS", "O");
    ASSERT_GE(orders, 0);
    add(1, "t2.ITEM", "I");
    std::string out = run();
    // Empty fields have no tag of their own (item 8 is empty).
    EXPECT_EQ(out, "<N>Ann<C>Berlin<O><I>pen<I>pad<N>Bob<C>Paris<O><I>ink<N>{include:x}{RET}<N>Bea");
}

TEST_F(Emit, RepeatsFirstLettersAndTotals) {
    int16_t city = add(0, "t0.CITY", "City");
    RecipeSetFieldItem(0, city, 9, "Same");
    RecipeSetFieldItem(0, city, 6, "=");
    RecipeSetFieldItem(0, city, 5, "none");
    int16_t name = add(0, "t0.NAME", "Name");
    FORMATREC *rec = CREATEFORMATSTRUCT();
    PUTFORMATITEMLONG(2, 1, rec);
    RecipeSetFieldItem(0, name, 20, ENCODEFORMAT(rec));
    DESTROYFORMATSTRUCT(rec);
    int16_t n = add(0, "t0.N", "");
    RecipeSetFieldItem(0, n, 10, "512"); // a document total: Sum
    RecipeSetFieldItem(0, n, 11, "1");
    RecipeSetFieldItem(0, n, 7, "Total");
    tlx_model.views[0]->texts[3][0] = 0;
    EXPECT_EQ(run(), "<City>ber<TLX_LETTER>A<Name>Ann<City>PAR<TLX_LETTER>B<Name>Bobnone"
                     "<TLX_LETTER>{<Name>{include:x}{RET}<Same>=<TLX_LETTER>B<Name>Bea<Total>18");
}

TEST_F(Emit, DefaultFormatsOfTheMethods) {
    add(0, "t0.NAME", "x");
    add(0, "t0.CITY", "x");
    add(0, "t0.N", "x");
    auto apply = [](uint8_t method) {
        tlx_model.views[0]->method = method;
        for (int16_t f = 0; f < RecipeFieldCount(); f++)
            RecipeSetFieldItem(0, f, 2, "1");
        OutApplyDefaultFormats(0);
    };
    // Tabbed: no separator after the last field, an empty value keeps its own.
    apply(METHOD_TABBED);
    tlx_model.views[0]->texts[1][0] = 0;
    strcpy(tlx_model.views[0]->texts[1], "{RET}");
    EXPECT_EQ(run(), "Ann{TAB}ber{TAB}3\r\nBob{TAB}PAR{TAB}4\r\n{include:x}{RET}{TAB}{TAB}5\r\n"
                     "Bea{TAB}{TAB}6");
    EXPECT_STREQ(RecipeGetFieldItem(0, 2, 2), "");
    // Tagged: the name after its prefix; with the naming letter by reference.
    apply(METHOD_TAGGED);
    EXPECT_STREQ(RecipeGetFieldItem(0, 1, 7), "CITY");
    EXPECT_STREQ(RecipeGetFieldItem(0, 1, 4), "");
    tlx_model.views[0]->naming = 'F';
    apply(METHOD_TAGGED);
    EXPECT_STREQ(RecipeGetFieldItem(0, 0, 7), "FIELD_1");
    EXPECT_STREQ(RecipeGetFieldItem(0, 2, 7), "FIELD_3");
    apply(METHOD_TABLE);
    EXPECT_STREQ(RecipeGetFieldItem(0, 2, 8), "N");
    // Make Dictionary keeps two fields.
    apply(METHOD_DICTIONARY);
    tlx_model.views[0]->texts[1][0] = 0;
    EXPECT_EQ(RecipeFieldCount(), 2);
    EXPECT_STREQ(RecipeGetFieldItem(0, 0, 7), "");
    EXPECT_EQ(OutProcess(0), OUT_DICTIONARY);
    EXPECT_EQ(read_bytes(dir + "/OUT.TXT"), "Ann\tber\r\nBob\tPAR\r\n{include:x}{RET}\t\r\nBea\t\r\n");
}

TEST_F(Emit, SubtotalsOfEachFunctionCloseWithTheirGroup) {
    // Groups by city: ber (3), PAR (4), the empty city (5, 6).
    const struct {
        const char *function, *tag;
    } functions[] = {{"1", "Sum"}, {"2", "Avg"}, {"3", "Min"}, {"4", "Max"}, {"5", "Count"}};
    for (const auto &f : functions) {
        int16_t n = add(0, "t0.N", f.tag);
        RecipeSetFieldItem(0, n, 10, n == 0 ? "40" : "32"); // the first of the subtotal block, the rest
        RecipeSetFieldItem(0, n, 11, f.function);
        RecipeSetFieldItem(0, n, 22, "NUM\x80");
    }
    int16_t city = add(0, "t0.CITY", "City");
    RecipeSetFieldItem(0, city, 10, "7"); // a heading block of one field
    add(0, "t0.NAME", "Name");
    EXPECT_EQ(run(), "<City>ber<Name>Ann"
                     "<Sum>3<Avg>3<Min>3<Max>3<Count>1<City>PAR<Name>Bob"
                     "<Sum>4<Avg>4<Min>4<Max>4<Count>1<Name>{include:x}{RET}<Name>Bea"
                     "<Sum>11<Avg>5.5<Min>5<Max>6<Count>2");
}

TEST_F(Emit, RepeatCountsPrintTheHeadingAndTheBlockTextsAgain) {
    int16_t city = add(0, "t0.CITY", "City");
    RecipeSetFieldItem(0, city, 10, "7"); // a heading block of one field
    RecipeSetFieldItem(0, city, 8, "NoCity");
    RecipeSetFieldItem(0, city, 5, "-");
    add(0, "t0.NAME", "Name");
    ASSERT_EQ(RecipeAddBlock(1), 0);
    VIEWREC *v = tlx_model.views[0];
    for (auto &t : v->texts)
        t[0] = 0;
    // A first count of 1 prints the heading at every record; block 0's
    // second count of 2 ends and starts its text every second record.
    v->blocks[1].repeat1 = 1;
    v->blocks[0].repeat2 = 2;
    strcpy(v->blocks[0].text, "<<");
    strcpy(v->blocks[0].end_text, ">>");
    EXPECT_EQ(run(), "<<<City>ber<Name>Ann<City>PAR<Name>Bob"
                     ">><<<NoCity>-<Name>{include:x}{RET}<NoCity>-<Name>Bea");
    // The heading's own second count: its text after each heading, and
    // its end text where the heading stays.
    v->blocks[1].repeat1 = 0;
    v->blocks[0].repeat2 = 0;
    v->blocks[1].repeat2 = 1;
    strcpy(v->blocks[1].text, "[");
    strcpy(v->blocks[1].end_text, "]");
    EXPECT_EQ(run(), "<City>ber[<Name>Ann<City>PAR[<Name>Bob<NoCity>-[<Name>{include:x}{RET}][<Name>Bea");
}

// A table settings record (item 21) from its items ("|" between them).
std::string cell_settings(const std::string &items) {
    std::string t = items;
    for (char &c : t)
        if (c == '|')
            c = '\x80';
    return t;
}

TEST_F(Emit, TableRowsWithHeadersCellTextsAndAlternatingTints) {
    tlx_model.views[0]->method = METHOD_TABLE;
    int16_t name = add(0, "t0.NAME", "Name");
    int16_t city = add(0, "t0.CITY", "City");
    // Header row 1 over both columns, the name's with a tag of its own and
    // an extra text; the city's cells end with their own text, an empty
    // city with another.
    RecipeSetFieldItem(0, name, 21, cell_settings("||Who|||HeadN|||1|+").c_str());
    RecipeSetFieldItem(0, city, 21, cell_settings("1|!|Where" + std::string(12, '|') + "1|?").c_str());
    VIEWREC *v = tlx_model.views[0];
    v->tint1 = 'S';
    v->interval1 = 1;
    strcpy(v->tint1_text, "[a]");
    v->tint2 = 'S';
    v->interval2 = 2;
    strcpy(v->tint2_text, "[b]");
    EXPECT_EQ(run(), "{TABLESTART:2}{ROWSTART:1}<HeadN>Who+{CELLSEPARATOR}<TLX_HEAD1>Where{ROWEND}"
                     "{ROWSTART}<Name>Ann[a]{CELLSEPARATOR}<City>ber!{ROWEND}"
                     "{ROWSTART}<Name>Bob[b]{CELLSEPARATOR}<City>PAR!{ROWEND}"
                     "{ROWSTART}<Name>{include:x}{RET}[b]{CELLSEPARATOR}?{ROWEND}"
                     "{ROWSTART}<Name>Bea[a]{CELLSEPARATOR}?{ROWEND}{TABLEEND}");
    // Without column headers, and with a table definition file.
    v->no_headers = 'N';
    v->predefined = 'F';
    strcpy(v->table_file, "C:\\T.DEF");
    std::string out = run();
    EXPECT_EQ(out.substr(0, out.find("{ROWSTART}")), "{TABLESTART:2,C:\\T.DEF}");
}

// What the string table and the field items held after each record.
std::vector<std::string> after_record;
int16_t emit_and_look(int16_t view, RECBUFSET *set) {
    int16_t r = OutEmitRecord(view, set);
    std::string seen;
    for (int16_t slot = 0; slot < 10; slot++)
        seen += std::string(OutGetString(slot)) + "|";
    seen += std::string(RecipeGetFieldItem(0, 0, 41)) + "|" + RecipeGetFieldItem(0, 0, 28) + "|" +
            RecipeGetFieldItem(0, 0, 29);
    after_record.push_back(seen);
    return r;
}

TEST_F(Emit, EventsOfADictionaryAnswer) {
    CtpPairBuilder *b = nullptr;
    ASSERT_EQ(ctp_build_begin((dir + "/EVENTS.DIC").c_str(), (dir + "/EVENTS.DIX").c_str(), 16, 250, &b), 0);
    ASSERT_EQ(ctp_build_add(b, (const uint8_t *)"Ann", 3,
                            "{TAG SUFFIX:X}{TEXT BEFORE:pre{RET}}{SETSTRING:3=abc}{SETSTRING:/=no}"
                            "{SETSTRING::=no}{REPLACE TAG:Alt}{UNKNOWN:1}"),
              0);
    ASSERT_EQ(ctp_build_add(b, (const uint8_t *)"Bob", 3, "{NEWPAGE}{REPLACE RECORD WITH:gone{RET}}"), 0);
    ASSERT_EQ(ctp_build_finish(b), 0);
    tlx_dm_manager = DmOpen(0, dir.c_str(), nullptr);
    ASSERT_NE(tlx_dm_manager, 0u);
    int16_t name = add(0, "t0.NAME", "Name");
    RecipeSetFieldItem(0, name, 19, "EVENTS");
    RecipeSetFieldItem(0, name, 41, "kept");
    RecipeSetFieldItem(0, name, 4, "{RET}");
    OUTCALLS calls{};
    calls.prepare_view = OutPrepareView;
    calls.emit_record = emit_and_look;
    calls.end_view = OutEndView;
    calls.macro_begin = MacroBegin;
    calls.macro_process = MacroProcessText;
    calls.macro_end = MacroEnd;
    OutSetCalls(&calls);
    after_record.clear();
    // Ann's tag is replaced and suffixed, her text before comes first; Bob's
    // record is replaced whole; the suffix lasts for one record.
    EXPECT_EQ(run(), "<AltX>pre\r\nAnn\r\ngone\r\n<Name>{include:x}{RET}\r\n<Name>Bea\r\n");
    ASSERT_EQ(after_record.size(), 4u);
    // Only the slots "0"-"9" store; item 41 is no event's; REPLACE TAG keeps
    // its argument in the alternative tag only.
    EXPECT_EQ(after_record[0], "|||abc|||||||kept|X|pre{RET}");
    EXPECT_EQ(after_record[2], "|||abc|||||||kept||");
}

} // namespace
