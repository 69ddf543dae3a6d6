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

namespace {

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
        dos_map_drive(2, (dir_ + "/prog").c_str());
        for (const char *name : {"IHDLL.WH1", "SECOND.WH2"})
            std::filesystem::copy_file(IHDLL_PATH, dir_ + "/prog/" + name);
        memset(hyph_slots, 0, sizeof hyph_slots);
    }
    void TearDown() override {
        hyphdll_unload(0);
        hyphdll_unload(1);
        dos_reset();
        std::filesystem::remove_all(dir_);
    }
    // The plug-in's answer for a word, with '-' for each mark.
    std::string hyphenate(int16_t slot, const char *word, uint16_t room = 64) {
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
    std::string lower;
    for (char c : word)
        lower += static_cast<char>(tolower(static_cast<unsigned char>(c)));
    std::vector<char> hyphens(word.size() + 5);
    char **rep = nullptr;
    int *pos = nullptr, *cut = nullptr;
    hnj_hyphen_hyphenate2(dict, lower.c_str(), static_cast<int>(lower.size()), hyphens.data(), nullptr, &rep,
                          &pos, &cut);
    std::string out;
    bool any = false;
    for (size_t i = 0; i < word.size(); i++) {
        out += word[i];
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
    EXPECT_STREQ(answer, "en_US");
    HyphenDict *dict = hnj_hyphen_load(kPatterns);
    ASSERT_NE(dict, nullptr);
    int marked = 0;
    for (const char *word :
         {"hyphenation", "typesetting", "publication", "Chapter", "encyclopedia", "computer", "paragraph",
          "documentation", "the", "desktop", "PRINTER", "characteristically"}) {
        std::string expected = libhyphen_answer(dict, word);
        EXPECT_EQ(hyphenate(0, word), expected) << word;
        marked += expected[0] == '1';
    }
    hnj_hyphen_free(dict);
    EXPECT_GE(marked, 8) << "most of these words have breaks";
    // Letters outside the patterns, and a result that does not fit, give
    // no answer; the word is left alone.
    EXPECT_EQ(hyphenate(0, "caf\xE9terias"), "0:");
    EXPECT_EQ(hyphenate(0, "hyphenation", 12), "0:");
    EXPECT_EQ(hyphdll_word(0, HYPH_CODE_LANGUAGE, nullptr), 6);
    EXPECT_EQ(hyphdll_word(0, HYPH_CODE_CAPABILITY, nullptr), 0);
}

TEST_F(HyphGlue, ASlotWithoutALibraryUsesTheOthers) {
    ASSERT_EQ(hyphdll_load(nullptr, 1, "C:\\SECOND.WH2"), 1);
    EXPECT_EQ(hyph_slots[0].module, nullptr);
    EXPECT_EQ(hyph_slots[0].func, hyph_slots[1].func);
    EXPECT_EQ(hyphenate(0, "hyphenation"), hyphenate(1, "hyphenation"));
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
    EXPECT_EQ(hyph_slots[1].func, nullptr);
    EXPECT_EQ(hyph_slots[0].module, first);
    EXPECT_NE(hyph_slots[0].func, nullptr);
    EXPECT_EQ(hyphdll_load(nullptr, 2, "C:\\SECOND.WH2"), 0) << "two slots only";
}

TEST_F(HyphGlue, LibrariesComeOnlyByFullPathAndTheDirectoryIsPutBack) {
    ASSERT_EQ(dos_chdir("C:\\SUB"), 0);
    EXPECT_EQ(hyphdll_load(nullptr, 0, "IHDLL.WH1"), 0);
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
