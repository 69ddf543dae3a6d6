// The macro processor over a recording filter: the text before expansion,
// what the filter was asked and what was written.
#include "dos/dos.h"
#include "tlx/collate.h"
#include "tlx/macro.h"
#include "tlx/outrun.h"
#include "tlx/recipe.h"

#include <gtest/gtest.h>

#include "test_dos_path.h"
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The position of a name is the code the filter is called with, so TAG is 0 and NEWPAGE is 3; the
// count of 4 given to the filter in SetUp must match this list.
const char *const code_names[] = {"TAG", "BLD", "TAB", "NEWPAGE"};
std::string written;
std::vector<std::string> asked;
std::string answer;

// Records the name and argument of each call, then answers with both in angle brackets, so {TAG:x}
// comes out as <TAG:x>. The answer is held outside the function because the caller reads it
// through a pointer after the return; the next call overwrites it.
int16_t process_macro(void *, int16_t code, const char *argument, uint16_t length, const char **out) {
    asked.push_back(std::string(code_names[code]) + "=" + std::string(argument, length));
    answer = "<" + std::string(code_names[code]) + ":" + std::string(argument, length) + ">";
    *out = answer.c_str();
    return (int16_t)answer.size();
}
int16_t write(HFILE, const char *text, uint16_t length) {
    written.append(text, length);
    return 1;
}

// Each test gets a fresh folder, a reset DOS layer and one MacroBegin. Counters and the current
// view, field and record therefore carry over from one run() to the next within a test.
class Macro : public ::testing::Test {
  protected:
    std::string dir;
    void SetUp() override {
        char tmpl[] = "/tmp/mcXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        setenv("MIRVO_WINDIR", dir.c_str(), 1);
        dos_reset();
        // A static is initialised once for the whole program, while each test has its own fixture
        // object, so the context is set again on each SetUp.
        static MACROFILTER filter{nullptr, process_macro, write, nullptr, code_names, 4};
        filter.context = this;
        MacroSetFilter(&filter);
        ASSERT_EQ(MacroBegin("", 0), 1);
        written.clear();
        asked.clear();
    }
    void TearDown() override {
        MacroEnd();
        MacroSetFilter(nullptr);
        std::string rm = "rm -rf " + dir;
        ASSERT_EQ(system(rm.c_str()), 0);
    }
    // Clears the written text but not the list of calls; a test that checks asked clears it first.
    std::string run(const std::string &text, int16_t error = 0) {
        written.clear();
        EXPECT_EQ(MacroProcessText(text.c_str()), error) << text;
        return written;
    }
};

TEST_F(Macro, OwnMacrosAndFilterCodes) {
    // CHR takes decimal, hex and octal: 65, 0x42 and 0103 give A, B and C, while 0 and 256 write
    // nothing. With 3 assigned to counter 1, the third COUNT writes its x and the sixth its y.
    // VALUE adds the count to its second number, here 10 + 0, and writes nothing for counter 20 or
    // without that number.
    const struct {
        const char *text, *out;
    } cases[] = {
        {"plain {NOPE:x} text", "plain {NOPE:x} text"},
        {"open { and {TAG:never", "open { and {TAG:never"},
        {"a{RET}b{RET:ignored}", "a\r\nb\r\n"},
        {"{tag:lower}", "<TAG:lower>"},
        {"a{SKIPON}b{TAG:x}c{SKIPOFF}d", "ad"},
        {"{LIMIT:5}abcdefgh{SKIPOFF}z", "abcdez"},
        {"{ABCDEFGHIJKLMNOP}{ABCDEFGHIJKLMNO}", "{ABCDEFGHIJKLMNOP}{ABCDEFGHIJKLMNO}"},
        {"{CHR:65}{CHR:0x42}{CHR:0103}{CHR:0}{CHR:256}.", "ABC."},
        {"{ASSIGN:2,5}{VALUE:2,10}{VALUE:20,1}{VALUE:2}", "10"},
        {"{ASSIGN:1,3}{COUNT:1,x}{COUNT:1,x}{COUNT:1,x}{COUNT:1,x}{COUNT:1,x}{COUNT:1,y}", "xy"},
        {"{COUNT:20,x}{COUNT:-1,x}{ASSIGN:20,1}", ""},
        {"{TAG:{CHR:65}b{RET}}", "<TAG:Ab\r\n>"},
        {"{V:3}{F:2}{R:17}", ""},
        {"{BLD}{TAB:}", "<BLD:><TAB:>"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(run(c.text), c.out) << c.text;
    // These numbers were left by {V:3}{F:2}{R:17}, which write no text themselves; the case after
    // them does not disturb them.
    EXPECT_EQ(MacroCurrentView(), 3);
    EXPECT_EQ(MacroCurrentField(), 2);
    EXPECT_EQ(MacroCurrentRecord(), 17u);
    // Filter codes between SKIPON and SKIPOFF are never called.
    asked.clear();
    run("{SKIPON}{TAG:a}{NEWPAGE}{SKIPOFF}{TAB}");
    EXPECT_EQ(asked, std::vector<std::string>{"TAB="});
}

TEST_F(Macro, AWordLimitStopsAtTheFirstCharacterOutsideTheAlphabeticClass) {
    uint8_t *table = nullptr;
    ASSERT_EQ(SortBuildDefaultTable(&table), 0);
    // The table holds two bytes for each character, with the class in the first, hence the index 2
    // * c.
    for (int c = 'a'; c <= 'z'; c++)
        table[2 * c] = SC_ALPHA;
    SortUseTable(table);
    // The space that ends the word is still written, and the rest is dropped until SKIPOFF. In the
    // next run the limit of 3 is reached before any such character.
    EXPECT_EQ(run("{LIMIT:20,1}abc def{SKIPOFF}."), "abc .");
    EXPECT_EQ(run("{LIMIT:0x3,1}abcdef{SKIPOFF}."), "abc.");
    // The table is taken out of use before it is freed, so that the sorting code keeps no pointer
    // to freed memory.
    SortUseTable(nullptr);
    free(table);
}

TEST_F(Macro, CountersTenToNineteenKeepTheirFirstAssignment) {
    EXPECT_EQ(run("{ASSIGN:12,4}{ASSIGN:12,9}{VALUE:12,0}{ASSIGN:3,4}{ASSIGN:3,9}{VALUE:3,0}"), "00");
    // One COUNT is short of the assigned number, so the a is not written, and VALUE gives 0 + 1.
    EXPECT_EQ(run("{ASSIGN:12,4}{COUNT:12,a}{VALUE:12,0}"), "1");
}

TEST_F(Macro, TableTextStaysText) {
    // Braces a table value brings open no macro, code or directive.
    std::string inc = dir + "/x";
    std::ofstream(inc) << "SECRET";
    std::string value = "{include:" + dos_path(inc) + "}{RET}{SKIPON}";
    EXPECT_EQ(run("{TAG:t}" + MacroQuote(value) + "after"), "<TAG:t>" + value + "after");
    EXPECT_EQ(written.find("SECRET"), std::string::npos);
    // Inside an argument a value's braces neither close it nor call.
    asked.clear();
    // The value holds \x01 as well as braces; the filter must get it back unchanged, with the
    // quoting already removed.
    EXPECT_EQ(run("{TAG:" + MacroQuote(std::string("a}{RET}\x01")) + "}"), "<TAG:a}{RET}\x01>");
    EXPECT_EQ(asked, std::vector<std::string>{"TAG=a}{RET}\x01"});
    // The recipe's own include still works.
    EXPECT_EQ(run("a{include:" + dos_path(inc) + "}b"), "aSECRETb");
}

TEST_F(Macro, IncludeDirective) {
    std::string inc = dir + "/inc.txt";
    std::ofstream(inc, std::ios::binary) << "in{RET}side\r\n{TAG:z}|";
    // Included text is expanded like the text around it: its {RET} and {TAG:z} are both carried
    // out.
    EXPECT_EQ(run("x{INCLUDE:" + dos_path(inc) + "}y"), "xin\r\nside\r\n<TAG:z>|y");
    // A missing file is written as it stands.
    std::string missing = "{include:" + dos_path(dir + "/none.txt") + "}";
    EXPECT_EQ(run("a" + missing + "b"), "a" + missing + "b");
    // Too short to be a directive.
    EXPECT_EQ(run("{include:}"), "{include:}");
}

TEST_F(Macro, NestingAndArgumentsBeyondALevelStopTheRun) {
    std::string deep = "x";
    // Seven nested calls are the deepest that pass; the run after wraps one more around them and
    // gets MACRO_NESTING.
    for (int i = 0; i < 7; i++)
        deep = "{TAG:" + deep + "}";
    EXPECT_EQ(run(deep), "<TAG:<TAG:<TAG:<TAG:<TAG:<TAG:<TAG:x>>>>>>>");
    run("{TAG:" + deep + "}", MACRO_NESTING);
    // An argument whose expansion passes one level writes nothing of it.
    written.clear();
    // Even the plain "head" before the failing call is not written.
    EXPECT_EQ(run("head{TAG:" + std::string(40000, 'a') + "}tail", MACRO_NESTING), "");
    // Plain text of any length is written whole.
    std::string big(100000, 'b');
    // A single write takes a 16-bit length, so 100000 characters need more than one call, and the
    // filter joins the pieces.
    EXPECT_EQ(run(big), big);
    // The error lasts only until the next text.
    EXPECT_EQ(run("{RET}"), "\r\n");
}

TEST(MacroQuoting, QuoteAndUnquoteRoundTrip) {
    const std::string values[] = {"", "plain", "{a}", "\x01", "}{", std::string("\x01\x01{", 3)};
    for (const std::string &v : values) {
        std::string q = MacroQuote(v);
        EXPECT_EQ(MacroUnquote(q.data(), q.size()), v);
        // Each brace in the quoted text must have \x01 directly before it, which is what keeps it
        // from opening or closing a call.
        for (size_t i = 0; i < q.size(); i++) {
            if (q[i] == '{' || q[i] == '}') {
                EXPECT_EQ(q[i - 1], '\x01');
            }
        }
    }
}

} // namespace
