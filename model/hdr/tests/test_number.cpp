// Number formats against a table and against ICU, and auto-numbering of a
// chapter's paragraphs.
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <sstream>

#include "hdr_fixture.h"
#include "lmwinlib/lmwinlib.h"
#include "shell/lmutil.h"

namespace {

// The expected bytes of an overscored letter: a record that turns the overscore on, the letter,
// and a record that goes back to the tag's style. The second record keeps the overscore from
// running on into the next letter.
Bytes over(char c) {
    Bytes b = attr(NUM_OVERSCORE, 255, 255, 255);
    b[6] = b[7] = 255;
    b.push_back((uint8_t)c);
    Bytes e = attr(ATTR_STYLE_TAG, 255, 255, 255);
    e[6] = e[7] = 255;
    return b + e;
}

// The peer's lines: n, words, roman.
std::vector<std::vector<std::string>> peer_lines(void) {
    int fd[2];
    if (pipe(fd) != 0)
        return {};
    pid_t pid = fork();
    if (pid == 0) {
        // The peer's standard output becomes the write end of the pipe. Both original descriptors
        // can then be closed.
        dup2(fd[1], 1);
        close(fd[0]);
        close(fd[1]);
        execl(NUMPEER_PATH, NUMPEER_PATH, (char *)nullptr);
        // This is reached only if the program could not be started. The code 127 makes the
        // parent's check of the exit status fail.
        _exit(127);
    }
    // The parent has to close its copy of the write end, or read would never report the end of the
    // data.
    close(fd[1]);
    std::string all;
    char buf[4096];
    ssize_t n;
    // All output is read before the wait. A child that fills the pipe would otherwise block while
    // the parent waits for it to end.
    while ((n = read(fd[0], buf, sizeof buf)) > 0)
        all.append(buf, (size_t)n);
    close(fd[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::vector<std::vector<std::string>> lines;
    std::istringstream in(all);
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> f;
        size_t a = 0, b;
        // Each tab closes a field, and what follows the last tab is added after the loop, so two
        // tabs give three fields.
        while ((b = line.find('\t', a)) != std::string::npos) {
            f.push_back(line.substr(a, b - a));
            a = b + 1;
        }
        f.push_back(line.substr(a));
        lines.push_back(f);
    }
    return lines;
}

} // namespace

TEST_F(HdrTest, NumberStylesFormatAsTheTableSays) {
    // Symbols are looked up by number from index 1. The numbers 0 and 9 in the table are outside
    // the eight texts and fall back to the first one.
    strcpy(chapter_set.foot_texts[1], "*");
    strcpy(chapter_set.foot_texts[2], "**");
    strcpy(chapter_set.foot_texts[8], "####");
    // Letters count without a zero: 52 is "az", 53 is "ba", and 702 = 26 * 26 + 26 is "zz", so 703
    // starts "aaa". Roman numerals use short forms for 49, 99 and 999 and an overscored v or x for
    // 5000 and 10000, so 4000 is m before the overscored v. Values over 9999 are held at 9999, and
    // a negative number in letters gives nothing.
    struct {
        int style;
        int32_t n;
        Bytes want;
    } cases[] = {
        {NUM_ARABIC, 0, B("0")},
        {NUM_ARABIC, 42, B("42")},
        {NUM_ARABIC, 12345, B("9999")},
        {NUM_LOWER_ALPHA, 1, B("a")},
        {NUM_LOWER_ALPHA, 26, B("z")},
        {NUM_LOWER_ALPHA, 27, B("aa")},
        {NUM_LOWER_ALPHA, 52, B("az")},
        {NUM_LOWER_ALPHA, 53, B("ba")},
        {NUM_LOWER_ALPHA, 702, B("zz")},
        {NUM_LOWER_ALPHA, 703, B("aaa")},
        {NUM_UPPER_ALPHA, 53, B("BA")},
        {NUM_LOWER_ROMAN, 4, B("iv")},
        {NUM_LOWER_ROMAN, 49, B("il")},
        {NUM_LOWER_ROMAN, 99, B("ic")},
        {NUM_LOWER_ROMAN, 999, B("im")},
        {NUM_LOWER_ROMAN, 1994, B("mcmxciv")},
        {NUM_LOWER_ROMAN, 4000, B("m") + over('v')},
        {NUM_LOWER_ROMAN, 5001, over('v') + B("i")},
        {NUM_LOWER_ROMAN, 8000, over('v') + B("mmm")},
        {NUM_LOWER_ROMAN, 9000, B("m") + over('x')},
        {NUM_LOWER_ROMAN, 9999, B("i") + over('x')},
        {NUM_UPPER_ROMAN, 9999, B("I") + over('X')},
        {NUM_UPPER_ROMAN, 20000, B("I") + over('X')},
        {NUM_WORDS_LOWER, 0, B("zero")},
        {NUM_WORDS_LOWER, 7, B("seven")},
        {NUM_WORDS_TITLE, 21, B("Twenty-One")},
        {NUM_WORDS_TITLE, 1100, B("One Thousand One Hundred")},
        {NUM_WORDS_UPPER, 115, B("ONE HUNDRED FIFTEEN")},
        {NUM_SYMBOLS, 0, B("*")},
        {NUM_SYMBOLS, 1, B("*")},
        {NUM_SYMBOLS, 2, B("**")},
        {NUM_SYMBOLS, 8, B("####")},
        {NUM_SYMBOLS, 9, B("*")},
        {NUM_LOWER_ALPHA, -5, Bytes{}},
    };
    for (auto &c : cases)
        EXPECT_EQ(show(number(c.style, c.n)), show(c.want)) << c.style << " " << c.n;
}

TEST_F(HdrTest, WordsAndRomanNumeralsAgreeWithIcu) {
    std::vector<std::vector<std::string>> peer = peer_lines();
    ASSERT_EQ(peer.size(), 9999u);
    int checked_roman = 0;
    for (const auto &line : peer) {
        ASSERT_EQ(line.size(), 3u);
        int n = std::stoi(line[0]);
        Bytes w = number(NUM_WORDS_LOWER, n);
        ASSERT_EQ(std::string(w.begin(), w.end()), line[1]) << n;
        // The three short forms differ from ICU's numerals, and from 4000 on the program uses
        // overscore records. The table test covers both.
        if (n <= 3999 && n != 49 && n != 99 && n != 999) {
            Bytes r = number(NUM_LOWER_ROMAN, n);
            ASSERT_EQ(std::string(r.begin(), r.end()), line[2]) << n;
            checked_roman++;
        }
    }
    // 3999 numbers less the three left out. This guards against a loop that skipped more than
    // intended.
    EXPECT_EQ(checked_roman, 3996);
}

TEST_F(HdrTest, ANumberCutForRoomLeavesOutAWholeOverscore) {
    uint8_t buf[16];
    memset(buf, 0xEE, sizeof buf);
    // 9999 is an i and an overscored x. Each of the x's two records has at least eight bytes, so
    // the group cannot fit in the 11 bytes left after the i.
    HDROUT o = hdr_out(buf, 12);
    num_roman(9999, 0, &o);
    EXPECT_EQ(show(Bytes(buf, o.p)), "i") << "the overscored x with its records does not fit";
    // The last byte of the room still has its fill value, so no part of a record was written
    // there.
    EXPECT_EQ(buf[11], 0xEE);
}

// ---- Auto-numbering ----

class NumberingTest : public HdrTest {
  protected:
    void SetUp() override {
        HdrTest::SetUp();
        chapter_flags |= CHF_AUTONUMBER;
        head = named_tag("Head");
        sub = named_tag("Sub");
        text = named_tag("Body Text");
    }
    // The texts of the entry's paragraphs, numbering paragraphs shown as "#text".
    std::vector<std::string> texts(NEARPTR entry) {
        std::vector<std::string> v;
        // The limit of 1000 stops the walk if a faulty chain of blocks runs in a circle.
        for (MEMHANDLE b = chp_file_desc(entry)->first_block; b && v.size() < 1000; b = mem_h_next(b)) {
            Bytes t = block_bytes(b);
            // The closing 25 is taken off so that the expected texts can be written without it.
            if (!t.empty() && t.back() == 25)
                t.pop_back();
            std::string s = show(t);
            v.push_back(mem_h_flags(b) & TB_NUMBERING ? "#" + s : s);
        }
        return v;
    }
    NEARPTR entry_of(const std::vector<std::pair<std::string, NEARPTR>> &paras) {
        std::vector<MEMHANDLE> blocks;
        for (auto &p : paras)
            blocks.push_back(para(p.first, p.second));
        return text_entry(flow(blocks));
    }
    NEARPTR head = 0, sub = 0, text = 0;
};

TEST_F(NumberingTest, LevelsCountTheirTagsAndShareCounters) {
    strcpy(chapter_set.numstrings[0], "[*Head,1].");
    // Head is named again without a style and still prints as 1, then 2. When Head moves on to 2,
    // Sub starts again at a.
    strcpy(chapter_set.numstrings[1], "[*Head][*Sub,a][TAB]");
    NEARPTR e = entry_of({{"H", head}, {"S", sub}, {"S", sub}, {"H", head}, {"S", sub}, {"t", text}});
    num_renumber_chapter(1);
    std::vector<std::string> want = {"#1.", "H", "#1.a<9>", "S", "#1.b<9>", "S",
                                     "#2.", "H", "#2.a<9>", "S", "t"};
    EXPECT_EQ(texts(e), want);
    // Renumbering replaces the numbering paragraphs instead of adding more.
    num_renumber_chapter(1);
    // A second run has to give the same list, so the old numbering paragraphs must go before the
    // new ones are made.
    EXPECT_EQ(texts(e), want);
    EXPECT_EQ(g_num.level[0].counter[0], g_num.level[1].counter[0])
        << "both levels count Head with one counter";
    // The number stands in a paragraph of its own before the heading, so the entry's first block
    // is now that new one.
    NEARPTR tag = mem_h_type(chp_file_desc(e)->first_block);
    EXPECT_EQ(tagrec_host(tag)->fkey, TAG_FKEY_GENERATED);
    EXPECT_EQ(mem_h_flags(chp_file_desc(e)->first_block), TB_NUMBERING_MARK);
}

TEST_F(NumberingTest, ALevelThatNeverCompletesMakesNothing) {
    // No paragraph has the tag Missing, so the second item never gets a value. Head alone is not
    // enough to print the level.
    strcpy(chapter_set.numstrings[0], "[*Head,1][*Missing,1]");
    NEARPTR e = entry_of({{"H", head}, {"H", head}});
    num_renumber_chapter(1);
    EXPECT_EQ(texts(e), (std::vector<std::string>{"H", "H"}));
}

TEST_F(NumberingTest, StartValuesStylesAndLiteralItems) {
    strcpy(chapter_set.numstrings[0], "Part [*Head,I,4] [*Head,x] [C#]");
    chapter_set.number_minus_1 = 1;
    NEARPTR e = entry_of({{"H", head}, {"H", head}});
    num_renumber_chapter(1);
    EXPECT_EQ(texts(e), (std::vector<std::string>{"#Part IV [*Head,x] 2", "H", "#Part V [*Head,x] 2", "H"}));
}

TEST_F(NumberingTest, EveryTextFileStartsFromTheStartValues) {
    strcpy(chapter_set.numstrings[0], "[*Body Text,1]");
    NEARPTR a = entry_of({{"x", text}, {"y", text}});
    NEARPTR b = entry_of({{"z", text}});
    num_renumber_chapter(1);
    EXPECT_EQ(texts(a), (std::vector<std::string>{"#1", "x", "#2", "y"}));
    // The second file starts at 1 again and does not go on from the 2 of the first.
    EXPECT_EQ(texts(b), (std::vector<std::string>{"#1", "z"}));
    chapter_flags &= ~CHF_AUTONUMBER;
    // With the flag off, the same call takes out the old numbers and makes no new ones.
    num_renumber_chapter(1);
    EXPECT_EQ(texts(a), (std::vector<std::string>{"x", "y"}))
        << "without auto-numbering they are only deleted";
}

TEST_F(NumberingTest, AccentedTagNamesMatchThroughACopyAndStayIntact) {
    // "Titre" with an accented e (130 in the program's set, the OEM set alike).
    char name[] = "Titr\x82";
    NEARPTR accented = named_tag(name);
    // The numbering strings hold names in the file set.
    char oem[sizeof name];
    memcpy(oem, name, sizeof name);
    // The conversion works in place, so it is done on a copy. The tag keeps its name in the
    // program's set, and the numbering has to convert in order to compare the two.
    lmw_prog_to_oem(oem);
    snprintf(chapter_set.numstrings[0], CHP_NUMSTRING_BYTES, "[*%s,1]", oem);
    NEARPTR e = entry_of({{"T", accented}, {"T", accented}});
    num_renumber_chapter(1);
    EXPECT_EQ(texts(e), (std::vector<std::string>{"#1", "T", "#2", "T"}));
    EXPECT_STREQ(tagrec_host(accented)->name, name) << "the tag's own name is never converted";
}

TEST_F(NumberingTest, ParsingKeepsAtMostSixteenItemsAndTwentyCounters) {
    std::string s;
    for (int i = 0; i < 10; i++)
        s += "x[C#]";
    // The array is zeroed first because memcpy adds no closing zero.
    memset(chapter_set.numstrings, 0, sizeof chapter_set.numstrings);
    memcpy(chapter_set.numstrings[0], s.data(), CHP_NUMSTRING_BYTES - 1);
    // Each "x[C#]" is a text item and a number item, so the ten of them could ask for as many as
    // 20 items.
    num_parse_level(0, chapter_set.numstrings[0]);
    EXPECT_LE(g_num.level[0].count, NUM_ITEMS);
    // Parsing adds to the counters already in use, so the count has to start from zero again.
    memset(&g_num, 0, sizeof g_num);
    for (int l = 0; l < NUM_LEVELS; l++) {
        char str[CHP_NUMSTRING_BYTES];
        // Each level brings three new names, so none can share a counter by name. The twenty
        // counters run out within the seventh level, at its third item.
        snprintf(str, sizeof str, "[*a%d,1][*b%d,1][*c%d,1]", l, l, l);
        num_parse_level(l, str);
    }
    EXPECT_EQ(g_num.used, NUM_COUNTERS);
    EXPECT_EQ(g_num.level[9].counter[2], NUM_COUNTERS - 1) << "items past the twentieth share the last";
}

TEST_F(NumberingTest, ANewChapterNumbersItsBodyParagraphs) {
    chapter_set_defaults();
    EXPECT_STREQ(chapter_set.numstrings[0], NUM_DEFAULT_LEVEL1);
    NEARPTR e = entry_of({{"x", text}, {"H", head}, {"y", text}});
    num_renumber_chapter(1);
    // The default first level counts Body Text, so the heading between the two paragraphs gets no
    // number and does not break the count.
    EXPECT_EQ(texts(e), (std::vector<std::string>{"#1", "x", "H", "#2", "y"}));
}
