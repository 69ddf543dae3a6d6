// The spelling engine on the installed dictionaries: opening a language,
// checking words in the engine's set, suggestions within their room, and
// the user's words given to every open language.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "spelleng/spelleng.h"
#include "win/memory.h"

namespace {

// Drives the engine through its two calls the way a program would, with zeroed movable blocks that
// stand for a language, the user dictionary and the word. The fixture's helpers write the
// operation and the word into the blocks, make the call and read the suggestions back out. The
// tests need the English, German and Norwegian dictionaries in the system's folder. The engine's
// state is global, so it is reset after each test.
struct Block {
    HGLOBAL h;
    // GHND zeroes the memory, so fields a test does not set read as 0 and a short file name is
    // already terminated.
    explicit Block(DWORD n) : h(GlobalAlloc(GHND, n)) {}
    ~Block() { GlobalFree(h); }
    uint8_t *lock() { return static_cast<uint8_t *>(GlobalLock(h)); }
    void unlock() { GlobalUnlock(h); }
};

class SpellEngine : public ::testing::Test {
  protected:
    // The reset closes the dictionaries but keeps the folder, so the folder is put back
    // separately; otherwise the test that points it elsewhere would spoil later ones.
    void TearDown() override {
        spelleng_reset();
        spelleng_set_dict_dir(nullptr);
    }
    // A language block with its first file name.
    void language(Block &b, const char *first) {
        uint8_t *p = b.lock();
        strcpy(reinterpret_cast<char *>(p + SD_FILE1), first);
        b.unlock();
    }
    // Sets the operation and period, puts the word into the shared work block and makes the call.
    // An empty word gives length 0, which is enough for open and close.
    int16_t op(Block &b, uint16_t code, const std::string &word, uint16_t period = 0) {
        uint8_t *p = b.lock();
        memcpy(p + SD_OP, &code, 2);
        memcpy(p + SD_PERIOD, &period, 2);
        b.unlock();
        uint8_t *w = work.lock();
        // Wipes the previous word. A word must fit the block's 128 bytes, as the copy below does
        // not check.
        memset(w, 0, 128);
        memcpy(w, word.data(), word.size());
        work.unlock();
        return SpellWordOp(work.h, static_cast<int16_t>(word.size()), 0, b.h);
    }
    // Walks the NUL-separated list by the returned count, checking that each entry with its NUL
    // ends within the 248 bytes.
    std::vector<std::string> suggestions(Block &b) {
        uint8_t *p = b.lock();
        uint16_t n;
        memcpy(&n, p + SD_SUGG_COUNT, 2);
        std::vector<std::string> out;
        size_t at = 0;
        for (int i = 0; i < n; i++) {
            std::string s(reinterpret_cast<char *>(p + SD_SUGGESTIONS + at));
            at += s.size() + 1;
            EXPECT_LE(at, static_cast<size_t>(SD_SUGG_BYTES));
            out.push_back(s);
        }
        b.unlock();
        return out;
    }
    // The counterpart of op for the user dictionary, always with index 0.
    int16_t user(Block &u, uint16_t code, const std::string &word) {
        uint8_t *p = u.lock();
        memcpy(p + SU_OP, &code, 2);
        p[SU_HARD_HYPHEN] = '=';
        u.unlock();
        uint8_t *w = work.lock();
        memset(w, 0, 128);
        memcpy(w, word.data(), word.size());
        work.unlock();
        return SpellUserOp(work.h, static_cast<int16_t>(word.size()), 0, u.h);
    }
    Block work{128};
};

TEST_F(SpellEngine, ChecksAndSuggestsInEnglish) {
    Block en(SPELLDICT_BYTES);
    language(en, "IAMFX528.RAM");
    ASSERT_EQ(op(en, SPOP_OPEN, ""), SPELL_OK);
    EXPECT_EQ(op(en, SPOP_CHECK, "house"), SPELL_KNOWN);
    EXPECT_EQ(op(en, SPOP_CHECK, "hosue"), SPELL_UNKNOWN);
    // "etc" is known with the period that follows it.
    EXPECT_EQ(op(en, SPOP_CHECK, "etc", 1), SPELL_KNOWN);
    ASSERT_EQ(op(en, SPOP_SUGGEST, "hosue"), SPELL_OK);
    std::vector<std::string> s = suggestions(en);
    ASSERT_FALSE(s.empty());
    EXPECT_EQ(s[0], "house");
    // A word with many suggestions fills no more than the room.
    ASSERT_EQ(op(en, SPOP_SUGGEST, "ths"), SPELL_OK);
    EXPECT_FALSE(suggestions(en).empty());
    EXPECT_EQ(op(en, SPOP_CLOSE, ""), SPELL_OK);
    // Closing removed the block from the open list, so the same check that passed above is now
    // refused as a bad block rather than an unknown word.
    EXPECT_EQ(op(en, SPOP_CHECK, "house"), SPELL_BAD_BLOCK) << "closed";
}

TEST_F(SpellEngine, WordsTravelThroughTheEngineSet) {
    // German is UTF-8, Norwegian ISO 8859-1: an umlaut and a ring of the
    // engine's set reach both.
    Block de(SPELLDICT_BYTES), no(SPELLDICT_BYTES);
    language(de, "IGRFX629.RAM");
    language(no, "INBFX220.RAM");
    ASSERT_EQ(op(de, SPOP_OPEN, ""), SPELL_OK);
    ASSERT_EQ(op(no, SPOP_OPEN, ""), SPELL_OK);
    // The literal is split because a hex escape takes every hex digit that follows: "\xDFe" would
    // be read as one escape.
    EXPECT_EQ(op(de, SPOP_CHECK,
                 "Stra\xDF"
                 "e"),
              SPELL_KNOWN);
    EXPECT_EQ(op(de, SPOP_CHECK,
                 "M\xFC"
                 "ller"),
              SPELL_KNOWN);
    EXPECT_EQ(op(no, SPOP_CHECK,
                 "bl\xE5"
                 "b\xE6"
                 "r"),
              SPELL_KNOWN);
    EXPECT_EQ(op(de, SPOP_CHECK, "Strase"), SPELL_UNKNOWN);
    ASSERT_EQ(op(de, SPOP_SUGGEST, "Strase"), SPELL_OK);
    std::vector<std::string> s = suggestions(de);
    // Searches the whole list, since the place of the right word depends on the installed
    // dictionary. The match is on engine codes, so it covers the way back as well.
    EXPECT_NE(std::find(s.begin(), s.end(),
                        "Stra\xDF"
                        "e"),
              s.end());
}

TEST_F(SpellEngine, UnknownOrMissingLanguagesDoNotOpen) {
    Block fi(SPELLDICT_BYTES), en(SPELLDICT_BYTES);
    language(fi, "IFNFX230.RAM"); // no dictionary stands for it
    EXPECT_EQ(op(fi, SPOP_OPEN, ""), SPELL_NOT_FOUND);
    EXPECT_EQ(op(fi, SPOP_CHECK, "talo"), SPELL_BAD_BLOCK);
    spelleng_set_dict_dir("/nonexistent");
    // The name itself is known here, so the failure below comes from the missing folder and not
    // from the lookup.
    language(en, "iamfx528.ram"); // names match without regard to case
    EXPECT_EQ(op(en, SPOP_OPEN, ""), SPELL_NOT_FOUND);
    EXPECT_EQ(SpellWordOp(work.h, 0, 0, nullptr), SPELL_BAD_BLOCK);
}

TEST_F(SpellEngine, UserWordsReachEveryLanguage) {
    Block u(SPELLUSER_BYTES), en(SPELLDICT_BYTES), de(SPELLDICT_BYTES);
    ASSERT_EQ(user(u, SPUOP_CREATE, ""), SPELL_OK);
    language(en, "IAMFX528.RAM");
    language(de, "IGRFX629.RAM");
    ASSERT_EQ(op(en, SPOP_OPEN, ""), SPELL_OK);
    // Shows that the dictionary lacks the word, so the later SPELL_KNOWN can only come from the
    // add.
    EXPECT_EQ(op(en, SPOP_CHECK, "Quorbel"), SPELL_UNKNOWN);
    ASSERT_EQ(user(u, SPUOP_ADD, "Quorbel"), SPELL_OK);
    ASSERT_EQ(user(u, SPUOP_ADD, "X-Wert"), SPELL_OK);
    EXPECT_EQ(op(en, SPOP_CHECK, "Quorbel"), SPELL_KNOWN);
    // A language opened later has them too.
    ASSERT_EQ(op(de, SPOP_OPEN, ""), SPELL_OK);
    // German was not open when the words were added, so this covers the replay in open_dict, while
    // the English check covers the direct add.
    EXPECT_EQ(op(de, SPOP_CHECK, "Quorbel"), SPELL_KNOWN);
    EXPECT_EQ(op(de, SPOP_CHECK, "X-Wert"), SPELL_KNOWN);
    EXPECT_EQ(SpellUserOp(work.h, 0, 1, u.h), SPELL_BAD_BLOCK) << "one user dictionary";
}

} // namespace
