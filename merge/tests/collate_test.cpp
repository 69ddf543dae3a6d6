/*
 * Checks character sorting tables, code pages, substitution dictionaries and wildcard selection
 * patterns against small files that the tests write themselves. The fixture makes a fresh
 * temporary directory, points the Windows directory and two recipe items at it, and empties it
 * afterwards. A test writes its input there, lets the loader find it by name, and compares table
 * bytes or translated text. The sort table and code pages are process-wide, so a table has to be
 * installed before characters are collated and dropped before the next test. Pattern matching
 * needs no files and runs without the fixture.
 */
#include "ctpwin/keyfile.h"
#include "rax/rax.h"
#include "tlx/collate.h"
#include "tlx/recipe.h"
#include "win/kernel.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

class CollateTest : public ::testing::Test {
  protected:
    std::string dir;
    void SetUp() override {
        char tmpl[] = "/tmp/cXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        setenv("MIRVO_WINDIR", dir.c_str(), 1);
        RecipeReset();
        RecipeSetItem(225, dos(dir).c_str());
        RecipeSetItem(205, dos(dir).c_str());
    }
    void TearDown() override {
        // The tests free their own table while it may still be installed, so the collating code
        // must let go of the pointer here.
        SortUseTable(nullptr);
        CpFreeCodePages();
        DIR *d = opendir(dir.c_str());
        // When the directory could not be opened the condition yields null at once, so the loop
        // body never runs on a null stream.
        while (dirent *e = d ? readdir(d) : nullptr) {
            // Skipping names that start with a dot keeps "." and ".." out of unlink. The other
            // files must go, because rmdir removes only an empty directory.
            if (e->d_name[0] != '.')
                unlink((dir + "/" + e->d_name).c_str());
        }
        if (d)
            closedir(d);
        rmdir(dir.c_str());
        RecipeReset();
    }
    // Turns a Unix path into a DOS one on drive Z:, so /tmp/cAB becomes Z:\tmp\cAB.
    static std::string dos(std::string p) {
        p = "Z:" + p;
        for (char &c : p) {
            if (c == '/')
                c = '\\';
        }
        return p;
    }
    void write(const char *name, const std::string &bytes) {
        std::ofstream(dir + "/" + name, std::ios::binary) << bytes;
    }
};

} // namespace

TEST_F(CollateTest, SortTableFileGivesClassesAndWeightsByLine) {
    // The line number below the heading is the weight: z gets 1, the blank line uses up 2, and b
    // gets 3. {CHR:0x41} names A by its code, while {CHR:x} has no number and its characters are
    // taken literally, which is why '{' and 'x' also weigh 3.
    std::string weights = "[ALPHA WEIGHTS]\r\nz\r\n\r\nb{CHR:0x41}{CHR:0101}{CHR:x}\r\n";
    for (int i = 4; i < 10; i++)
        weights += "\r\n";
    weights += "a\r\n";
    // Text before the first heading has no effect. The codes section decides which characters are
    // SC_ALPHA, and its line breaks carry no weight: q is listed there but keeps its own code as
    // weight.
    write("ANSI.SRT", "ignored line\r\n" + weights + "[ALPHA CODES]\r\nabz\r\n\r\nq\r\n");
    uint8_t *t = nullptr;
    char name[SORT_NAME_SIZE] = "";
    // An empty name asks for the default table, and the loader writes the name it used back into
    // the buffer.
    ASSERT_EQ(SortLoadTable(&t, name), 1);
    EXPECT_STREQ(name, "ansi.srt");
    SortUseTable(t);
    struct Case {
        unsigned char c;
        int weight, cls;
    } cases[] = {{'z', 1, SC_ALPHA},      {'b', 3, SC_ALPHA}, {'A', 3, SC_LETTER},  {'a', 10, SC_ALPHA},
                 {'q', 'q', SC_ALPHA},    {'{', 3, SC_PUNCT}, {'7', '7', SC_DIGIT}, {' ', ' ', SC_SPACE},
                 {0xE9, 0xE9, SC_LETTER}, {'x', 3, SC_LETTER}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.c);
        // A character owns two neighbouring bytes, class first and weight second. For 'z', code
        // 122, the class is at 244 and the weight at 245.
        EXPECT_EQ(t[2 * k.c + 1], k.weight);
        EXPECT_EQ(t[2 * k.c], k.cls);
    }
    // Line 3 sorts before line 10 whatever the codes; descending reverses.
    EXPECT_LT(SortCollate('b', 'A', 0), SortCollate('a', 'A', 0));
    EXPECT_GT(SortCollate('b', 'D', 0), SortCollate('a', 'D', 0));
    // Descending order is the weight taken from 255, so a gives 245 and b, with weight 3, gives
    // 252.
    EXPECT_EQ(SortCollate('a', 'D', 0), 255 - 10);
    EXPECT_EQ(SortIsAlpha('a'), 1);
    // A is a letter by class, but only the characters listed under the codes heading count as
    // alpha.
    EXPECT_EQ(SortIsNotAlpha('A'), 1);
    free(t);
}

TEST_F(CollateTest, WeightLinesBeyond255DoNotWrap) {
    std::string text = "[ALPHA WEIGHTS]\n";
    for (int i = 1; i < 300; i++)
        text += "\n";
    text += "m\n";
    write("LONG.SRT", text);
    uint8_t *t = nullptr;
    char name[SORT_NAME_SIZE] = "LONG.SRT";
    ASSERT_EQ(SortLoadTable(&t, name), 1);
    EXPECT_EQ(t[2 * 'm' + 1], 255);
    char missing[SORT_NAME_SIZE] = "none.srt";
    EXPECT_EQ(SortLoadTable(&t, missing), 0);
    EXPECT_EQ(t[2 * 'm' + 1], 'm'); // the default table stays
    free(t);
}

// The sign byte 3 or 1 becomes a leading 9 or 0, and the digits after it are kept or taken from 9.
// Ascending, a negative 0001120 becomes 0 and 9998879, so negatives come before positives and
// larger magnitudes come first among them. Descending swaps the two treatments.
TEST_F(CollateTest, NumericKeysCollateBySign) {
    // The sign byte is a literal of its own because a hex escape would otherwise swallow the
    // digits that follow it.
    struct Case {
        const char *key;
        char direction;
        const char *result;
    } cases[] = {
        {"\x03"
         "9003123",
         'A', "99003123"},
        {"\x03"
         "9003123",
         'D', "00996876"},
        {"\x01"
         "0001120",
         'A', "09998879"},
        {"\x01"
         "0001120",
         'D', "90001120"},
    };
    for (const Case &k : cases) {
        std::string out;
        // The bytes go through one at a time and in order: how a digit is mapped depends on the
        // sign byte passed before it.
        for (const char *p = k.key; *p; p++)
            out += (char)SortCollate((uint8_t)*p, k.direction, 1);
        EXPECT_EQ(out, k.result) << k.direction;
    }
}

TEST_F(CollateTest, CodePagesFromFilesAndTheKeyboard) {
    std::string table(256, 0);
    for (int i = 0; i < 256; i++)
        table[i] = (char)(i < 128 ? i : '?');
    table[0x81] = (char)0xFC;
    write("PC850.CPT", table);
    // A code page has 256 bytes, so this file of 100 must be refused and its name must stay
    // unknown.
    write("BAD.CPT", std::string(100, 'x'));
    ASSERT_EQ(CpLoadCodePages(1), 2); // PC850 and the keyboard's PC437
    EXPECT_GE(CpFindByName("PC850"), 1);
    EXPECT_EQ(CpFindByName("BAD"), -1);
    EXPECT_EQ(CpFindByName("ANSI"), 0);
    char kb[16];
    snprintf(kb, sizeof kb, "PC%d", GetKBCodePage());
    int16_t n = CpFindByName(kb);
    ASSERT_GE(n, 1);
    EXPECT_STREQ(CpName(n), kb);
    EXPECT_STREQ(CpName(0), "ANSI");
    EXPECT_STREQ(CpTranslate("M\x81ller", CpFindByName("PC850")), "M\xFCller");
    // Page 0 is ANSI itself and passes text through unchanged, which is also why CpTable has no
    // table for it below.
    EXPECT_STREQ(CpTranslate("M\x81ller", 0), "M\x81ller");
    // The made keyboard table is the OEM-to-ANSI conversion.
    char oem[2] = {(char)0x81, 0}, ansi[2];
    OemToAnsi(oem, ansi);
    EXPECT_EQ((uint8_t)CpTranslate(oem, n)[0], (uint8_t)ansi[0]);
    EXPECT_EQ(CpTable("PC850")[0x81], 0xFC);
    EXPECT_EQ(CpTable("ANSI"), nullptr);

    // A keyboard code page loaded from a file is not made again.
    write((std::string(kb) + ".CPT").c_str(), table);
    // The count stays at 2 because the file takes the place of the made keyboard page instead of
    // adding a third.
    EXPECT_EQ(CpLoadCodePages(0), 2);
    EXPECT_EQ(CpTable(kb)[0x81], 0xFC);
}

TEST_F(CollateTest, SubstitutionTables) {
    std::string alpha = "[ALPHA CODES]\nabcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ\n";
    write("ANSI.SRT", alpha);
    uint8_t *t = nullptr;
    char name[SORT_NAME_SIZE] = "";
    ASSERT_EQ(SortLoadTable(&t, name), 1);
    SortUseTable(t);

    CtpPairBuilder *b = nullptr;
    ASSERT_EQ(ctp_build_begin((dir + "/SUBST.DIC").c_str(), (dir + "/SUBST.DIX").c_str(), 8, 40, &b), 0);
    // Square brackets tie a rule to a whole word. In a replacement, ? repeats the matched
    // character, + gives it in upper case and - in lower case, and * repeats the matched run.
    std::vector<std::pair<std::string, std::string>> rules = {
        {"[st]", "Street"}, {"x?y", "<+>"}, {"j??", "-+"},    {"mr*.", "Mister*"},
        {"ab", "1"},        {"abc", "2"},   {"k\xC7", "SEP"}, {"q?", "[?]"},
    };
    for (auto &[k, v] : rules)
        ASSERT_EQ(ctp_build_add(b, (const uint8_t *)k.data(), (uint16_t)k.size(), v.c_str()), 0);
    ASSERT_EQ(ctp_build_finish(b), 0);

    RAXHANDLE api = 0;
    RAXSTARTBLOCK block{dir.c_str(), 1, 1, nullptr, "TLX", ""};
    ASSERT_EQ(RAX_APIINIT(&block, &api), 0);
    // The dictionary loader takes its database access from this global, so it is set before the
    // first DicLoadTable.
    tlx_dic_api = api;
    DICTABLE *d = DicLoadTable("SUBST");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->count, rules.size());
    struct Case {
        const char *text, *result;
    } cases[] = {
        {"main st. best st", "main Street. best Street"},
        {"first", "first"},
        {"xay and xBy", "<A> and <B>"},
        {"jAb", "aB"},
        {"mr smith.", "Mister smith"},
        {"abcd ab", "2d 1"},
        {"k\xC7!", "SEP!"},
        {"qz", "[z]"},
        {"  st  ", "  Street  "},
        {"", ""},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.text);
        EXPECT_STREQ(DicTranslate(k.text, d), k.result);
    }
    DicFreeTable(d);
    EXPECT_EQ(DicLoadTable("NONE"), nullptr);
    EXPECT_EQ(DicLoadTable(""), nullptr);
    // A table without rules must hand the text back as it came.
    DICTABLE empty{};
    EXPECT_STREQ(DicTranslate("unchanged", &empty), "unchanged");
    RAX_APIEXIT(api);
    free(t);
}

// # stands for exactly one digit, $ for a run of digits only, ? for one character and * for any
// run, even an empty one. A backslash makes the next character literal. "abxb" against a*b needs
// the star to reach past the first b.
TEST(SelMatch, WildcardPatterns) {
    struct Case {
        const char *value, *pattern;
        int ignore;
        bool equal;
    } cases[] = {
        {"axxb", "a*b", 0, true},
        {"ab", "a*b", 0, true},
        {"abxb", "a*b", 0, true},
        {"axxc", "a*b", 0, false},
        {"bxxb", "a*b", 0, false},
        {"123", "###", 0, true},
        {"12", "###", 0, false},
        {"1234", "###", 0, false},
        {"12a", "###", 0, false},
        {"Smith", "s?ith", 1, true},
        {"Smith", "s?ith", 0, false},
        {"a*c", "a\\*c", 0, true},
        {"abc", "a\\*c", 0, false},
        {"x12y3z", "x$z", 0, false},
        {"123", "$", 0, true},
        {"hello", "*", 0, true},
        {"", "", 0, true},
        {"AB", "a?", 1, true},
        {"A-100", "?-###", 0, true},
        {"abc", "abc", 0, true},
        {"abc", "abd", 0, false},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(std::string(k.value) + " ~ " + k.pattern);
        EXPECT_EQ(SelMatchPattern(k.value, k.pattern, (int16_t)k.ignore) == 0, k.equal);
    }
    // A mismatch is not just nonzero: its sign orders the value against the pattern, so c before d
    // is negative and e after d positive.
    EXPECT_LT(SelMatchPattern("abc", "abd", 0), 0);
    EXPECT_GT(SelMatchPattern("abe", "abd", 0), 0);
}
