// The spelling dictionaries: the language tables of the program's
// resources, the character maps, the user dictionary file read, written and
// read again.
#include <cstring>
#include <string>

#include "spell_fixture.h"
#include "spelleng/spelleng.h"
#include "win/memory.h"

namespace {

class SpellDict : public ::testing::Test, public SpellHome {
  protected:
    void SetUp() override { setup(); }
    void TearDown() override { teardown(); }
    // Whether the English dictionary knows a word (program's set).
    bool english_knows(const std::string &w) {
        if (spell_select_code(16) != 0)
            return false;
        HGLOBAL b = spell_dicts[spell_choice.entry].block;
        return spell_check_word(SPOP_CHECK, b, reinterpret_cast<const uint8_t *>(w.data()),
                                static_cast<int16_t>(w.size()), 1) == SPELL_KNOWN;
    }
};

std::string file_name(HGLOBAL block, int at) {
    const char *p = static_cast<const char *>(GlobalLock(block));
    std::string s(p + at);
    GlobalUnlock(block);
    return s;
}

TEST_F(SpellDict, LanguagesComeFromTheResources) {
    spell_init();
    ASSERT_EQ(spell_dict_count, 11);
    const int16_t codes[] = {16, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14};
    for (int i = 0; i < 11; i++) {
        EXPECT_EQ(spell_dicts[i].code, codes[i]);
        EXPECT_EQ(spell_dicts[i].opened, 0);
    }
    EXPECT_EQ(file_name(spell_dicts[0].block, SD_FILE1), "IAMFX528.RAM");
    EXPECT_EQ(file_name(spell_dicts[0].block, SD_FILE2), "IAMFX528.DSK");
    EXPECT_EQ(file_name(spell_dicts[10].block, SD_FILE1), "IFNFX230.RAM");
    EXPECT_EQ(spell_language_count, 14);
    struct {
        const char *name;
        int16_t code;
    } names[] = {{"us dict", 16},    {"US DICT*", 16}, {"WUENGLSH", 16}, {"German", 6},
                 {"PORTUGUESE", 12}, {"FINNISH", 14},  {"KLINGON", -1}};
    for (auto &n : names)
        EXPECT_EQ(spell_language_code(n.name), n.code) << n.name;
    // Without SPLDICT.PD there is no user dictionary; the path is the
    // settings file's directory with the dictionary's name.
    EXPECT_EQ(spell_user, nullptr);
    EXPECT_STREQ(spell_user_path, "C:\\SPLDICT.PD");
    // Finnish has no installed dictionary: it never opens.
    EXPECT_EQ(spell_select_code(14), 1);
    EXPECT_EQ(spell_select_code(6), 0);
    EXPECT_EQ(spell_dicts[2].opened, 1);
}

TEST_F(SpellDict, CharacterMaps) {
    struct {
        uint8_t in, out;
    } stream[] = {{'a', 'a'},   {0x81, 0xFC}, {0x8E, 0xC4}, {0x9E, 0x7F}, {0xA4, 0xF1},
                  {0xD4, 0xDF}, {0xD9, 0xDF}, {0xE1, 0x7F}, {0xFF, 0x7F}};
    for (auto &c : stream)
        EXPECT_EQ(spell_stream_to_engine(c.in), c.out) << int(c.in);
    struct {
        uint8_t code, to_ansi, to_engine;
    } pairs[] = {{'x', 'x', 'x'},    {0xA4, 0xA6, 0xA8}, {0xA6, 0xA8, 0xA4}, {0xA8, 0xA4, 0xA6},
                 {0xDD, 0xDE, 0xDE}, {0xDE, 0xDD, 0xDD}, {0xFD, 0xFF, 0xFE}, {0xFE, 0xFD, 0xFF},
                 {0xFF, 0xFE, 0xFD}, {0xE9, 0xE9, 0xE9}};
    for (auto &p : pairs) {
        EXPECT_EQ(spell_engine_to_ansi(p.code), p.to_ansi) << int(p.code);
        EXPECT_EQ(spell_ansi_to_engine(p.code), p.to_engine) << int(p.code);
    }
    // The two directions undo each other.
    for (int c = 0; c < 256; c++)
        EXPECT_EQ(spell_ansi_to_engine(spell_engine_to_ansi(static_cast<uint8_t>(c))), c);
}

struct Parsed {
    int result;
    std::string word;
    int category;
    uint32_t mask1, mask2;
};

std::vector<Parsed> parse_all(const std::string &text) {
    std::vector<Parsed> out;
    size_t pos = 0;
    SPELLUSERENTRY e;
    const auto *t = reinterpret_cast<const uint8_t *>(text.data());
    for (int r; (r = spell_user_parse(t, text.size(), &pos, &e)) != SPELL_PARSE_END;)
        out.push_back({r, reinterpret_cast<char *>(e.word), e.category, e.mask1, e.mask2});
    return out;
}

TEST_F(SpellDict, UserDictionaryEntries) {
    const uint32_t top = 0x80000000u;
    struct Case {
        std::string text;
        std::vector<Parsed> entries;
    } cases[] = {
        // Category 1, hyphenation points after the second and fifth letters.
        {"<1>ab!cde!fg\r\n", {{1, "abcdefg", 1, (top >> 1) | (top >> 4), 0}}},
        // A character by its code.
        {"a<233>\r\n", {{1, "a\xE9", 3, 0, 0}}},
        {"; a comment\r\n", {}},
        {"<x>word\r\n", {{1, "word", 0, 0, 0}}},
        {"wo*rd#s\r\n", {{1, "words", 3, top >> 3, 0}}},
        {"X=Wert\r\n", {{1, "X-Wert", 3, 0, 0}}},
        {"word and the rest\r\nnext", {{1, "word", 3, 0, 0}, {1, "next", 3, 0, 0}}},
        {" \t-\r\n--", {}},
        // A code above 255 is no character: the entry goes, the next stays.
        {"<300>ab\r\ncd\r\n", {{2, "", 3, 0, 0}, {1, "cd", 3, 0, 0}}},
        {"<000>ab\r\n", {{2, "", 3, 0, 0}}},
        {std::string("a\0b\r\nc", 6), {{2, "", 3, 0, 0}, {1, "c", 3, 0, 0}}},
        // Cut off in the middle of a code: taken as it stands, nothing read
        // past the end.
        {"ab<23", {{1, "ab<23", 3, 0, 0}}},
        {"<2>", {{2, "", 2, 0, 0}}},
        {"<", {{1, "<", 3, 0, 0}}},
        // A point after character 33 lies in the second mask.
        {"abcdefghijabcdefghijabcdefghijabc-d", {{1, "abcdefghijabcdefghijabcdefghijabcd", 3, 0, top}}},
        {"abcdefghijabcdefghijabcdefghijab-cd", {{1, "abcdefghijabcdefghijabcdefghijabcd", 3, 1, 0}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<Parsed> got = parse_all(c.text);
        ASSERT_EQ(got.size(), c.entries.size());
        for (size_t i = 0; i < got.size(); i++) {
            EXPECT_EQ(got[i].result, c.entries[i].result);
            if (got[i].result != SPELL_PARSE_ENTRY)
                continue;
            EXPECT_EQ(got[i].word, c.entries[i].word);
            EXPECT_EQ(got[i].category, c.entries[i].category);
            EXPECT_EQ(got[i].mask1, c.entries[i].mask1);
            EXPECT_EQ(got[i].mask2, c.entries[i].mask2);
        }
    }
    // A word ends at 64 characters.
    std::vector<Parsed> got = parse_all(std::string(70, 'q'));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].word, std::string(64, 'q'));
}

TEST_F(SpellDict, AddedWordsReadBackTheSame) {
    // Characters the file's syntax gives a meaning, blanks, control codes
    // and codes from 128 are written by their codes; the word's own hyphen
    // as "=".
    const char *words[] = {"semi;colon", "a<b>c", "x=y", "e-mail",  "50%",  "na\xEFve",
                           "two words",  "star*", "!#",  "\x01odd", "-lead"};
    for (const char *w : words) {
        char line[400];
        SPELLUSERENTRY e, back;
        size_t n = spell_user_line(w, nullptr, line, sizeof line, &e);
        SCOPED_TRACE(line);
        ASSERT_GE(n, 2u);
        EXPECT_EQ(std::string(line + n - 2), "\r\n");
        size_t pos = 0;
        ASSERT_EQ(spell_user_parse(reinterpret_cast<uint8_t *>(line), n, &pos, &back), SPELL_PARSE_ENTRY);
        EXPECT_STREQ(reinterpret_cast<char *>(back.word), w);
        EXPECT_EQ(back.category, 3);
    }
    // Hyphenation points of the library's answer become "-" and mask bits.
    char line[100];
    SPELLUSERENTRY e, back;
    const uint8_t hyph[] = "in\x17"
                           "for\x05"
                           "ma\x17"
                           "tion";
    size_t n = spell_user_line("information", hyph, line, sizeof line, &e);
    EXPECT_EQ(std::string(line, n), "in-for-ma-tion\r\n");
    const uint32_t top = 0x80000000u;
    EXPECT_EQ(e.mask1, (top >> 1) | (top >> 4) | (top >> 6));
    size_t pos = 0;
    ASSERT_EQ(spell_user_parse(reinterpret_cast<uint8_t *>(line), n, &pos, &back), SPELL_PARSE_ENTRY);
    EXPECT_STREQ(reinterpret_cast<char *>(back.word), "information");
    EXPECT_EQ(back.mask1, e.mask1);
}

TEST_F(SpellDict, AddedWordsSurviveARestart) {
    write("SPLDICT.PD", "; my words\r\nFlurbex\r\n");
    spell_init();
    ASSERT_NE(spell_user, nullptr);
    EXPECT_TRUE(english_knows("Flurbex"));
    EXPECT_FALSE(english_knows("Quorbelix"));
    spell_user_add("Quorbelix");
    spell_user_add("caf\xE9-bar"); // ANSI: an accent and a hyphen of the word
    EXPECT_TRUE(english_knows("Quorbelix"));
    EXPECT_EQ(read("SPLDICT.PD"), "; my words\r\nFlurbex\r\nQuorbelix\r\ncaf<233>=bar\r\n");
    spell_free();
    spell_init();
    EXPECT_TRUE(english_knows("Quorbelix"));
    EXPECT_TRUE(english_knows("Flurbex"));
    EXPECT_TRUE(english_knows("caf\x82-bar")); // the program's é
}

TEST_F(SpellDict, TheLineGoesWhereTheFileEnds) {
    struct {
        const char *before, *after;
    } cases[] = {
        {"alpha\r\n", "alpha\r\nbeta\r\n"},
        {"alpha", "alpha\r\nbeta\r\n"},
        {"", "beta\r\n"},
        // An end-of-file mark: the line goes there and what followed it goes.
        {"alpha\r\n\x1A\x1Aold bytes left behind", "alpha\r\nbeta\r\n"},
        {"alpha\x1A", "alpha\r\nbeta\r\n"},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.before);
        write("SPLDICT.PD", c.before);
        spell_init();
        spell_user_add("beta");
        EXPECT_EQ(read("SPLDICT.PD"), c.after);
        spell_free();
    }
}

TEST_F(SpellDict, NoFileNoUserDictionary) {
    spell_init();
    EXPECT_EQ(spell_user, nullptr);
    spell_user_add("Quorbelix");
    EXPECT_FALSE(std::filesystem::exists(path("SPLDICT.PD")));
    // After a failed disk write the file is not read.
    write("SPLDICT.PD", "Flurbex\r\n");
    spell_free();
    spell_host.disk_write_failed = [] { return 1; };
    spell_init();
    EXPECT_EQ(spell_user, nullptr);
    EXPECT_FALSE(english_knows("Flurbex"));
}

} // namespace
