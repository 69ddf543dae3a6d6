// The hyphenation glue with the hyphenation library IHDLL.WH1: loading into
// the two language slots, borrowing, unloading, and words hyphenated as
// libhyphen itself hyphenates them with the same patterns.
#include <gtest/gtest.h>
#include <hyphen.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "docfiles/hyphglue.h"
#include "dos/dos.h"
#include "lmwinlib/charset.h"

namespace {

// Drives the glue's load, word and unload calls with real plug-in modules, copied into a scratch
// directory that stands for drive C:. A test loads a slot by DOS path, sends words through
// hyphdll_word and compares the marked result with what libhyphen gives for the same word and
// pattern file, once both are in one text form. Other tests read the shared hyph_slots table
// directly, to see which slot holds a module of its own and which one borrows the entry of the
// other.
const char kPatterns[] = "/usr/share/hyphen/hyph_en_US.dic";

class HyphGlue : public ::testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/hyphglue_XXXXXX";
        dir_ = mkdtemp(tmpl);
        std::filesystem::create_directories(dir_ + "/win");
        std::filesystem::create_directories(dir_ + "/prog/SUB");
        setenv("MIRVO_WINDIR", (dir_ + "/win").c_str(), 1);
        dos_reset();
        dos_init();
        // Drive numbers count from 0 for A:, so 2 makes prog the root of C: and prog/IHDLL.WH1 is
        // reached as C:\IHDLL.WH1.
        dos_map_drive(2, (dir_ + "/prog").c_str());
        // One module under two names lets a test fill both slots from separate files and still
        // expect equal hyphenation from them.
        for (const char *name : {"IHDLL.WH1", "SECOND.WH2"})
            std::filesystem::copy_file(IHDLL_PATH, dir_ + "/prog/" + name);
        memset(hyph_slots, 0, sizeof hyph_slots);
    }
    void TearDown() override {
        // Both slots are unloaded whatever the test loaded, so the call has to accept an empty
        // slot. It comes first, while the drive mapping and the module files still exist.
        hyphdll_unload(0);
        hyphdll_unload(1);
        dos_reset();
        std::filesystem::remove_all(dir_);
    }
    // The plug-in's answer for a word, with '-' for each mark.
    std::string hyphenate(int16_t slot, const char *word, uint16_t room = 64) {
        // Zeroed so that a call that writes nothing reads back as an empty string, which makes the
        // whole answer "0:".
        uint8_t result[300] = {0};
        HYPHWORD rec{7, room, reinterpret_cast<const uint8_t *>(word), result};
        int16_t r = hyphdll_word(slot, HYPH_CODE_WORD, &rec);
        std::string out;
        for (const uint8_t *p = result; *p; p++)
            out += *p == HYPH_MARK ? '-' : static_cast<char>(*p);
        return (r ? "1:" : "0:") + out;
    }
    std::string dir_;
};

// The same word through libhyphen directly, as its own example program
// does it.
std::string libhyphen_answer(HyphenDict *dict, const std::string &word) {
    // The patterns are in small letters, so the lookup uses a lowered copy while the output keeps
    // the letters of word: "Chapter" is looked up as "chapter" and keeps its capital.
    std::string lower;
    for (char c : word)
        lower += static_cast<char>(tolower(static_cast<unsigned char>(c)));
    // libhyphen needs five bytes of room beyond the word's length here.
    std::vector<char> hyphens(word.size() + 5);
    char **rep = nullptr;
    int *pos = nullptr, *cut = nullptr;
    hnj_hyphen_hyphenate2(dict, lower.c_str(), static_cast<int>(lower.size()), hyphens.data(), nullptr, &rep,
                          &pos, &cut);
    std::string out;
    bool any = false;
    for (size_t i = 0; i < word.size(); i++) {
        out += word[i];
        // An odd value at i allows a break after letter i. The last letter is left out, since a
        // mark there would end the word.
        if (i + 1 < word.size() && (hyphens[i] & 1)) {
            out += '-';
            any = true;
        }
    }
    return (any ? "1:" : "0:") + out;
}

TEST_F(HyphGlue, WordsAreHyphenatedAsLibhyphenHyphenatesThem) {
    char answer[HYPH_ANSWER_BYTES];
    ASSERT_EQ(hyphdll_load(answer, 0, "C:\\IHDLL.WH1"), 1);
    EXPECT_STREQ(answer, "ENGLISH") << "the name the program's language table gives";
    HyphenDict *dict = hnj_hyphen_load(kPatterns);
    ASSERT_NE(dict, nullptr);
    int marked = 0;
    for (const char *word :
         {"hyphenation", "typesetting", "publication", "Chapter", "encyclopedia", "computer", "paragraph",
          "documentation", "the", "desktop", "PRINTER", "characteristically"}) {
        std::string expected = libhyphen_answer(dict, word);
        EXPECT_EQ(hyphenate(0, word), expected) << word;
        // Counts the words that libhyphen itself breaks, so that the comparison cannot pass merely
        // because both sides find nothing.
        marked += expected[0] == '1';
    }
    hnj_hyphen_free(dict);
    EXPECT_GE(marked, 8) << "most of these words have breaks";
    // A word holding anything but letters, and a result that does not
    // fit, give no answer; the word is left alone.
    EXPECT_EQ(hyphenate(0, "hyphen4tion"), "0:");
    // The hex escape ends at the t, which is no hex digit, so the word holds the single byte 0x1A
    // followed by "tion".
    EXPECT_EQ(hyphenate(0, "hyphen\x1Ation"), "0:");
    // The eleven letters and an end byte already make 12, which leaves no room for a mark.
    EXPECT_EQ(hyphenate(0, "hyphenation", 12), "0:");
    EXPECT_EQ(hyphdll_word(0, HYPH_CODE_LANGUAGE, nullptr), 6);
    EXPECT_EQ(hyphdll_word(0, HYPH_CODE_CAPABILITY, nullptr), 0);
}

// A word of Unicode letters in the program's character set.
std::string program_word(const std::u32string &word) {
    std::string out;
    const LMW_CHARDEF *set = lmw_charset();
    for (char32_t u : word) {
        int code = -1;
        // The lowest code from 32 up that shows the letter is taken. A letter the set lacks fails
        // the check below and goes on as byte 0xFF, so the test reports it without stopping.
        for (int c = 32; c < 256 && code < 0; c++)
            if (set[c].unicode == u)
                code = c;
        EXPECT_GE(code, 0) << "the program's set has U+" << std::hex << static_cast<unsigned>(u);
        out += static_cast<char>(code);
    }
    return out;
}

// The small letter of a Latin letter.
char32_t small_letter(char32_t u) {
    // Capitals and small letters lie 32 apart in both ranges, as 0xD6 to 0xF6; 0xD7 is the
    // multiplication sign and has no small form. The OE ligature lies outside them, with its small
    // letter at the next code.
    if ((u >= U'A' && u <= U'Z') || (u >= 0xC0 && u <= 0xDE && u != 0xD7))
        return u + 32;
    return u == 0x152 ? 0x153 : u;
}

// Unicode into the pattern file's set (UTF-8 or ISO 8859-1).
std::string in_set(char32_t u, bool utf8) {
    std::string out;
    if (!utf8 || u < 0x80) {
        out += static_cast<char>(u);
    } else {
        // Two bytes reach up to U+07FF, enough for these words: U+0153 becomes 0xC5 0x93. The
        // single-byte branch above holds only values below 0x100.
        out += static_cast<char>(0xC0 | (u >> 6));
        out += static_cast<char>(0x80 | (u & 0x3F));
    }
    return out;
}

// The second-language libraries hyphenate words with accented letters
// exactly as libhyphen marks them ("=") with the same Debian patterns,
// whether those are in ISO 8859-1 (Swedish) or UTF-8 (French); the first
// slot keeps its own language.
TEST_F(HyphGlue, SecondLanguagesAreHyphenatedAsLibhyphenHyphenatesThem) {
    struct Case {
        const char *module, *file, *language, *patterns;
        std::vector<std::u32string> words;
    } cases[] = {
        {IHDLL_SWEDISH_PATH,
         "SWEDISH.WH2",
         "SWEDISH",
         "/usr/share/hyphen/hyph_sv_SE.dic",
         {U"Sjuksk\u00F6terska", U"\u00D6verg\u00E5ngsst\u00E4lle", U"R\u00E4ksm\u00F6rg\u00E5s",
          U"J\u00E4rnv\u00E4gsstation", U"Kyrkog\u00E5rden", U"F\u00F6rs\u00E4kringsbolag", U"Barn"}},
        {IHDLL_FRENCH_PATH,
         "FRENCH.WH2",
         "FRENCH",
         "/usr/share/hyphen/hyph_fr_FR.dic",
         {U"B\u00E9n\u00E9diction", U"d\u00E9veloppement", U"Acc\u00E9l\u00E9ration", U"p\u00E2tisserie",
          U"typographie", U"man\u0153uvre", U"chat"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.language);
        std::filesystem::copy_file(c.module, dir_ + "/prog/" + c.file);
        char answer[HYPH_ANSWER_BYTES];
        // Both slots are loaded afresh for each language, because a filled slot refuses another
        // load; the unloads at the end of the loop make that possible.
        ASSERT_EQ(hyphdll_load(answer, 0, "C:\\IHDLL.WH1"), 1);
        ASSERT_EQ(hyphdll_load(answer, 1, (std::string("C:\\") + c.file).c_str()), 1);
        EXPECT_STREQ(answer, c.language);
        HyphenDict *dict = hnj_hyphen_load(c.patterns);
        ASSERT_NE(dict, nullptr);
        bool utf8 = dict->utf8 != 0;
        int marked = 0;
        for (const std::u32string &word : c.words) {
            // libhyphen on the small letters in the patterns' own set.
            std::string text;
            for (char32_t u : word)
                text += in_set(small_letter(u), utf8);
            std::vector<char> hyphens(text.size() + 5);
            // Room for a mark after every byte, and the end byte.
            std::vector<char> marked_word(text.size() * 2 + 1);
            char **rep = nullptr;
            int *pos = nullptr, *cut = nullptr;
            hnj_hyphen_hyphenate2(dict, text.c_str(), static_cast<int>(text.size()), hyphens.data(),
                                  marked_word.data(), &rep, &pos, &cut);
            // A non-null rep would mean breaks that change the spelling, which the plain "=" form
            // cannot express.
            ASSERT_EQ(rep, nullptr) << "standard hyphenation only";
            std::string expected = marked_word.data();
            // The library's answer, read back into the same form.
            std::string in = program_word(word);
            uint8_t result[300] = {0};
            HYPHWORD rec{0, sizeof result, reinterpret_cast<const uint8_t *>(in.c_str()), result};
            int16_t r = hyphdll_word(1, HYPH_CODE_WORD, &rec);
            std::string got;
            // Each byte is taken back to Unicode, made small and put into the patterns' set, so
            // the comparison ignores case and the program's own codes. The mark is tested first,
            // as it stands for no letter.
            for (const uint8_t *p = result; *p; p++)
                got += *p == HYPH_MARK ? std::string("=")
                                       : in_set(small_letter(lmw_charset()[*p].unicode), utf8);
            bool any = expected.find('=') != std::string::npos;
            EXPECT_EQ(got, expected);
            EXPECT_EQ(r != 0, any) << expected;
            marked += any;
        }
        hnj_hyphen_free(dict);
        EXPECT_GE(marked, 5);
        // Asked while slot 1 still holds the second language, so a load there that disturbed slot
        // 0 would show here.
        HyphenDict *english = hnj_hyphen_load(kPatterns);
        ASSERT_NE(english, nullptr);
        EXPECT_EQ(hyphenate(0, "hyphenation"), libhyphen_answer(english, "hyphenation"));
        hnj_hyphen_free(english);
        hyphdll_unload(0);
        hyphdll_unload(1);
    }
}

TEST_F(HyphGlue, ASlotWithoutALibraryUsesTheOthers) {
    ASSERT_EQ(hyphdll_load(nullptr, 1, "C:\\SECOND.WH2"), 1);
    EXPECT_EQ(hyph_slots[0].module, nullptr);
    // Borrowing copies the entry but not the module: func is shared while module stays null in the
    // slot that loaded nothing.
    EXPECT_EQ(hyph_slots[0].func, hyph_slots[1].func);
    EXPECT_EQ(hyphenate(0, "hyphenation"), hyphenate(1, "hyphenation"));
    // 0x100 has low byte 0, so it means slot 0, which here borrows from slot 1.
    EXPECT_EQ(hyphenate(0x100, "computer"), hyphenate(1, "computer")) << "only the low byte selects the slot";
}

TEST_F(HyphGlue, LoadingTwiceKeepsTheFirstAndUnloadingClearsOnlyItsSlot) {
    ASSERT_EQ(hyphdll_load(nullptr, 0, "C:\\IHDLL.WH1"), 1);
    HINSTANCE first = hyph_slots[0].module;
    EXPECT_EQ(hyphdll_load(nullptr, 0, "C:\\SECOND.WH2"), 0);
    EXPECT_EQ(hyph_slots[0].module, first);
    ASSERT_EQ(hyphdll_load(nullptr, 1, "C:\\SECOND.WH2"), 1);
    EXPECT_NE(hyph_slots[1].func, nullptr);
    hyphdll_unload(1);
    EXPECT_EQ(hyph_slots[1].module, nullptr);
    // The unloaded slot is left with no entry at all, even though slot 0 could still lend its own.
    EXPECT_EQ(hyph_slots[1].func, nullptr);
    EXPECT_EQ(hyph_slots[0].module, first);
    EXPECT_NE(hyph_slots[0].func, nullptr);
    EXPECT_EQ(hyphdll_load(nullptr, 2, "C:\\SECOND.WH2"), 0) << "two slots only";
}

TEST_F(HyphGlue, LibrariesComeOnlyByFullPathAndTheDirectoryIsPutBack) {
    ASSERT_EQ(dos_chdir("C:\\SUB"), 0);
    EXPECT_EQ(hyphdll_load(nullptr, 0, "IHDLL.WH1"), 0);
    // From C:\SUB this name does lead to the module, so the refusal is for the relative path and
    // not for a missing file.
    EXPECT_EQ(hyphdll_load(nullptr, 0, "..\\IHDLL.WH1"), 0);
    EXPECT_EQ(hyphdll_load(nullptr, 0, "C:\\NOSUCH.WH1"), 0);
    EXPECT_EQ(hyph_slots[0].module, nullptr);
    char answer[HYPH_ANSWER_BYTES] = "stale";
    ASSERT_EQ(hyphdll_load(answer, 0, "C:\\IHDLL.WH1"), 1);
    char cwd[DOS_MAXPATH];
    ASSERT_EQ(dos_get_cwd(0, cwd, sizeof cwd), 0);
    EXPECT_STREQ(cwd, "SUB");
    // A library without the entries is refused.
    std::filesystem::copy_file("/usr/lib/x86_64-linux-gnu/libhyphen.so.0", dir_ + "/prog/PLAIN.WH1");
    EXPECT_EQ(hyphdll_load(nullptr, 1, "C:\\PLAIN.WH1"), 0);
    EXPECT_EQ(hyph_slots[1].module, nullptr);
}

TEST_F(HyphGlue, WithNoLibraryNothingIsHyphenated) {
    EXPECT_EQ(hyphdll_word(0, HYPH_CODE_LANGUAGE, nullptr), 0);
    EXPECT_EQ(hyphenate(1, "hyphenation"), "0:");
}

} // namespace
