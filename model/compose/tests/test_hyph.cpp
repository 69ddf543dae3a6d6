/*
 * Checks the pass that puts hyphenation codes into paragraph text, with libhyphen answering behind
 * a counting callback. SetUp loads the pattern dictionary and registers lib_word with the
 * fixture's LibDouble as its context, so a test can switch the answers or see from the count
 * whether a word got as far as the library. Expected breaks come from reference, which asks
 * libhyphen directly, while run drives hyph_text and shown makes the two comparable. Later tests
 * build memory blocks, send them through hyph_block or hyph_block_if_needed, and lock them again
 * to read the new text.
 */
#include "cp_fixture.h"

#include <hyphen.h>

#include <cstring>

namespace {

// The hyphenation library double: libhyphen over the Debian English patterns.
struct LibDouble {
    // Loaded in SetUp and freed in TearDown; lib_word borrows it.
    HyphenDict *dict = nullptr;
    // Counts the every_letter answers too, so an unchanged count shows that a word was answered
    // without this callback.
    int calls = 0;
    int every_letter = 0; // breaks after every letter instead
};

// Writes the letters with a code 23 at each break, ends them with a zero and returns 1. A failure
// in libhyphen gives 0 and leaves result untouched.
int lib_word(void *ctx, int, const uint8_t *word, int n, uint8_t *result, int size) {
    LibDouble *d = static_cast<LibDouble *>(ctx);
    d->calls++;
    // libhyphen needs a hyphen buffer of at least n + 5 bytes; the word itself is copied so that a
    // zero can be put after it.
    std::vector<char> w(word, word + n), hy((size_t)n + 5);
    w.push_back(0);
    char **rep = nullptr;
    int *pos = nullptr, *cut = nullptr;
    // With every_letter set the dictionary is not asked at all and hy stays zero.
    if (!d->every_letter && hnj_hyphen_hyphenate2(d->dict, w.data(), n, hy.data(), nullptr, &rep, &pos, &cut))
        return 0;
    int o = 0;
    // One turn can write a letter and a code, and the zero still has to follow. With size 10 the
    // last turn starts at o = 7, fills 7 and 8, and leaves 9 for the zero.
    for (int i = 0; i < n && o < size - 2; i++) {
        result[o++] = word[i];
        // An odd value at hy[i] means a break after letter i. The last letter gets no code, since
        // nothing follows it in the word.
        if (i < n - 1 && (d->every_letter || (hy[(size_t)i] & 1)))
            result[o++] = 23;
    }
    result[o] = 0;
    return 1;
}

const char *patterns = "/usr/share/hyphen/hyph_en_US.dic";

// What libhyphen itself gives for a word, breaks shown as '='.
std::string reference(HyphenDict *dict, const std::string &word) {
    // hw takes the letters plus an '=' at each break, hence twice the word and some spare bytes.
    std::vector<char> hy(word.size() + 5), hw(word.size() * 2 + 5);
    char **rep = nullptr;
    int *pos = nullptr, *cut = nullptr;
    hnj_hyphen_hyphenate2(dict, word.c_str(), (int)word.size(), hy.data(), hw.data(), &rep, &pos, &cut);
    return hw.data();
}

// Passes the whole text as the range to work on and returns the bytes written. The buffer has room
// for a code after every byte, so a negative result here is a failure and not a lack of space.
std::string run(const std::string &text, int hyphenate = 1) {
    std::vector<uint8_t> out(text.size() * 2 + 64);
    int32_t n = hyph_text((const uint8_t *)text.data(), (uint16_t)text.size(), out.data(),
                          (uint32_t)out.size(), 0, (uint16_t)text.size(), hyphenate, 0);
    EXPECT_GE(n, 0);
    // A negative count becomes an empty string, so that a failed call does not form an invalid
    // range.
    return std::string(out.begin(), out.begin() + (n < 0 ? 0 : n));
}

std::string shown(std::string s) {
    for (char &c : s)
        if (c == 23)
            c = '=';
    return s;
}

} // namespace

class HyphTest : public CpTest {
  protected:
    void SetUp() override {
        CpTest::SetUp();
        lib.dict = hnj_hyphen_load(patterns);
        // A missing dictionary ends SetUp here, before the library is registered, and the test
        // body does not run.
        ASSERT_NE(lib.dict, nullptr) << patterns;
        HYPHLIB h{&lib, lib_word};
        hyph_set_library(&h);
    }
    void TearDown() override {
        // TearDown also runs after a failed SetUp, when dict is still null.
        if (lib.dict)
            hnj_hyphen_free(lib.dict);
        CpTest::TearDown();
    }
    LibDouble lib;
};

TEST_F(HyphTest, BreaksAreThoseOfTheLibraryOnTheSamePatterns) {
    const char *ws[] = {"hyphenation",   "typesetting", "composition",
                        "justification", "paragraphs",  "columns"};
    std::string text, expected;
    for (const char *w : ws) {
        text += std::string(text.empty() ? "" : " ") + w;
        expected += std::string(expected.empty() ? "" : " ") + reference(lib.dict, w);
    }
    // 0x19 ends the paragraph; it must come through as the last byte and not count as a letter of
    // "columns".
    EXPECT_EQ(shown(run(text + "\x19")), expected + "\x19");
    // Capitals are hyphenated as their lower-case form and stay capitals.
    std::string caps = run("HYPHENATION Typesetting");
    std::string ref = reference(lib.dict, "hyphenation") + " " + reference(lib.dict, "typesetting");
    for (char &c : ref)
        if (c != '=' && c != ' ')
            c = (char)toupper((unsigned char)c);
    ref[ref.find(' ') + 1] = 'T';
    std::string low = shown(caps);
    // Raises the lower-case tail of the second word so that one upper-case reference serves both
    // words. Adding 2 steps over the space and the capital T, which is already right.
    for (size_t i = low.find(' ') + 2; i < low.size(); i++)
        low[i] = (char)toupper((unsigned char)low[i]);
    EXPECT_EQ(low, ref);
    EXPECT_EQ(shown(caps).substr(0, 3), "HY=");
}

TEST_F(HyphTest, AWordMetAgainIsAnsweredWithoutTheLibraryUntilItChanges) {
    // Three occurrences, one of them capitalised, fill the cache before the calls are counted.
    std::string first = shown(run("typesetting typesetting Typesetting"));
    int calls = lib.calls;
    EXPECT_EQ(shown(run("typesetting")), first.substr(0, first.find(' ')));
    EXPECT_EQ(lib.calls, calls) << "the answer was kept";
    // Another library (or a slot's new module) answers afresh.
    lib.every_letter = 1;
    HYPHLIB h{&lib, lib_word};
    // Registering even the same callback and context must drop the kept answers, or the next run
    // would still show the breaks from the dictionary.
    hyph_set_library(&h);
    EXPECT_EQ(shown(run("typesetting")), "t=y=p=e=s=e=t=t=i=n=g");
    EXPECT_EQ(lib.calls, calls + 1);
    lib.every_letter = 0;
    // The flag alone is invisible to the cache: without this call the every-letter answer would be
    // returned again.
    hyph_cache_clear();
    EXPECT_EQ(shown(run("typesetting")), first.substr(0, first.find(' ')));
}

TEST_F(HyphTest, TheUserListWinsOverTheExceptionListAndTheLibrary) {
    const char exc[] = "hy-phenation\ncom-put-er-i-za-tion\n";
    const char user[] = "hyphen-ation\n";
    // List 0 holds the exceptions and list 1 the user's words. Both have "hyphenation" with
    // different breaks, so the result shows which one was used.
    hyph_list_load(0, exc, strlen(exc));
    hyph_list_load(1, user, strlen(user));
    int calls = lib.calls;
    EXPECT_EQ(shown(run("hyphenation")), "hyphen=ation");
    EXPECT_EQ(lib.calls, calls) << "a listed word does not reach the library";
    // Only 8 letters count: a 13-letter word matching the first 8 takes the
    // breaks within them and the rest is copied unchanged.
    EXPECT_EQ(shown(run("computerizing")), "com=put=erizing");
    // Markers of the other kinds become their codes.
    const char kinds[] = "bal#let%ing\n";
    hyph_list_load(1, kinds, strlen(kinds));
    // Compared as raw bytes because '#' and '%' give codes 3 and 5, which shown does not
    // translate.
    EXPECT_EQ(run("balleting"), std::string("bal\x03let\x05ing"));
}

TEST_F(HyphTest, ThePassIsIdempotentAndKeepsUserCodes) {
    // The literal is split after \x16 because the following 'e' would otherwise be read as another
    // hex digit.
    std::string text = "compo\x17sition hyph\x16"
                       "enation the typesetting\x19";
    std::string once = run(text);
    EXPECT_EQ(run(once), once) << shown(once);
    EXPECT_NE(once.find("ph\x16"
                        "e"),
              std::string::npos)
        << "the user code stays: " << shown(once);
    EXPECT_EQ(once.find("compo\x17s"), std::string::npos) << "a stale automatic code goes";
    // With the keep-manual-hyphens option the word with code 22 is left alone.
    g_hyph.keep_manual = 1;
    std::string kept = run(text);
    EXPECT_NE(kept.find("hyph\x16"
                        "enation "),
              std::string::npos)
        << shown(kept);
    // A paragraph that is not hyphenated only loses the automatic codes.
    EXPECT_EQ(run(text, 0), "composition hyph\x16"
                            "enation the typesetting\x19");
}

TEST_F(HyphTest, ShortWordsAndLongWords) {
    int calls = lib.calls;
    // The words have 5, 2 and 5 letters, so even the longest stays below the length at which the
    // library is asked.
    EXPECT_EQ(run("tests of words"), "tests of words");
    EXPECT_EQ(lib.calls, calls) << "5 letters or fewer never reach the library";
    // A word of 255 letters with a code after every letter stays within the
    // output; a longer word ends at 255 letters and is left unhyphenated.
    lib.every_letter = 1;
    std::string w255(255, 'a'), w300(300, 'b');
    // At most 255 letters and 254 codes come out, 509 bytes, and run provides 255 * 2 + 64 = 574.
    std::string out = run(w255);
    size_t letters = 0;
    for (char c : out)
        letters += c == 'a';
    EXPECT_EQ(letters, 255u);
    std::string longer = run(w300);
    // every_letter is still on, so any library answer for this word would show as codes among
    // these letters.
    EXPECT_EQ(longer.substr(0, 255), std::string(255, 'b'));
    // An output too small is reported, never overrun.
    std::vector<uint8_t> small(20);
    // Called directly because run sizes its buffer generously and expects success.
    EXPECT_EQ(hyph_text((const uint8_t *)w255.data(), 255, small.data(), 20, 0, 255, 1, 0), -1);
}

TEST_F(HyphTest, AChangedBlockIsHyphenatedOnceBeforeItIsComposed) {
    TAGREC t = base_tag();
    t.flags |= TAGF_HYPHENATE;
    MEMHANDLE b = para("hyphenation", make_tag(t));
    hyph_block_if_needed(b);
    EXPECT_FALSE(mem_h_flags(b) & TB_CHANGED);
    // The block is locked after the pass, and its size read again, because the inserted codes have
    // made the text longer.
    uint8_t *p = mem_lock(b, 1);
    std::string got((const char *)p, mem_h_size(b));
    mem_lock(b, 0);
    EXPECT_EQ(shown(got), reference(lib.dict, "hyphenation") + "\x19");
    int calls = lib.calls;
    hyph_block_if_needed(b);
    EXPECT_EQ(lib.calls, calls) << "an unchanged block is left alone";
}

TEST_F(HyphTest, ATableBlockIsHyphenatedCellByCellWithItsLengthsKept) {
    TAGREC t = base_tag();
    t.flags |= TAGF_HYPHENATE;
    NEARPTR hyph = make_tag(t);
    std::string a = "hyphenation\x19", b = "composition\x19";
    Bytes d(PARAINDEX_BYTES + 2 * PARAENTRY_BYTES, 0);
    PARAINDEX head{};
    head.count = 2;
    // The texts start right after the head and the two entries, so this is taken while d holds
    // just those.
    head.text_start = (uint16_t)d.size();
    memcpy(d.data(), &head, sizeof head);
    PARAENTRY e1{}, e2{};
    // A cell's length includes its closing 0x19: 11 letters give 12.
    e1.length = (uint16_t)a.size();
    e1.tag = hyph;
    e2.length = (uint16_t)b.size();
    e2.tag = body; // not hyphenated
    memcpy(d.data() + PARAINDEX_BYTES, &e1, sizeof e1);
    memcpy(d.data() + PARAINDEX_BYTES + PARAENTRY_BYTES, &e2, sizeof e2);
    d.insert(d.end(), a.begin(), a.end());
    d.insert(d.end(), b.begin(), b.end());
    MEMHANDLE h = mem_h_alloc(0, (uint32_t)d.size());
    memcpy(mem_lock(h, 1), d.data(), d.size());
    mem_lock(h, 0);
    mem_h_set_flags(h, TB_INDEXED | TB_CHANGED);
    hyph_block_if_needed(h);
    uint8_t *p = mem_lock(h, 1);
    uint16_t n = mem_h_size(h);
    Bytes got(p, p + n);
    mem_lock(h, 0);
    // The first cell has grown by its codes. The check ties the entries to the block's size, so a
    // length left at 12 would no longer agree.
    EXPECT_EQ(pidx_check(got.data(), n), PIDX_OK);
    // The old text_start still applies, as the number of entries has not changed.
    std::string text(got.begin() + head.text_start, got.end());
    EXPECT_EQ(shown(text), reference(lib.dict, "hyphenation") + "\x19" + b);
}

TEST_F(HyphTest, ABlockHoldingAnEquationIsMarked) {
    TAGREC t = base_tag();
    t.flags |= TAGF_HYPHENATE;
    // 26 opens the item and 27 closes it; the length 3, low byte first, counts the kind and the
    // two content bytes.
    Bytes eq{26, 3, 0, ITEM_EQUATION, 'x', 'y', 27};
    MEMHANDLE b = para("hyphenation ", make_tag(t));
    uint8_t *p = mem_lock(b, 1);
    Bytes text(p, p + mem_h_size(b));
    mem_lock(b, 0);
    // Goes in before the last byte, which is the paragraph's end mark.
    text.insert(text.end() - 1, eq.begin(), eq.end());
    MEMHANDLE h = mem_h_alloc(mem_h_type(b), (uint32_t)text.size());
    memcpy(mem_lock(h, 1), text.data(), text.size());
    mem_lock(h, 0);
    mem_h_set_type(h, mem_h_type(b));
    EXPECT_EQ(hyph_block(h, 0, 32000), 1);
    EXPECT_TRUE(mem_h_flags(h) & TB_HOLDS_EQUATIONS);
    p = mem_lock(h, 1);
    std::string got((const char *)p, mem_h_size(h));
    mem_lock(h, 0);
    EXPECT_NE(got.find(std::string(eq.begin(), eq.end())), std::string::npos) << "the item is copied whole";
}

namespace {

// A footnote reference item holding the footnote's text, with the 22 bytes
// numbering fills in.
std::string footref(const std::string &inner) {
    std::string s;
    s += '\x1a';
    // The length counts the kind byte and the text but not the 22 bytes after them: 25 characters
    // of text give 26, low byte first.
    s += (char)((inner.size() + 1) & 0xFF);
    s += (char)((inner.size() + 1) >> 8);
    s += '\x02';
    s += inner;
    s += std::string(22, '\0');
    s += '\x1b';
    return s;
}

} // namespace

TEST_F(HyphTest, AWordBeforeAFootnoteReferenceIsHyphenatedAsWithoutIt) {
    std::string plain = run("hyphenation composition\x19");
    std::string ref = footref("typesetting justification");
    std::string text = "hyphenation" + ref + " composition\x19";
    // The caret is put on the space after the item, at 11 + 52 = 63, where both the codes in the
    // first word and those inside the footnote push it along.
    uint16_t caret = (uint16_t)text.find(" composition");
    g_hyph.caret = caret;
    std::string got = run(text);
    uint16_t moved = g_hyph.caret;
    // Moves the caret out of range of these short texts before the further runs.
    g_hyph.caret = 0xFFFF;
    size_t at = got.find('\x1a');
    ASSERT_NE(at, std::string::npos);
    // The casts keep a length byte above 127 from being sign-extended where char is signed.
    uint16_t L = (uint16_t)((uint8_t)got[at + 1] | (uint8_t)got[at + 2] << 8);
    // Three bytes of opening code and length, L bytes of kind and text, then 22 numbering bytes
    // and the closing code.
    std::string item = got.substr(at, 3 + L + 23);
    std::string without = got.substr(0, at) + got.substr(at + item.size());
    EXPECT_EQ(shown(without), shown(plain)) << "the words around the reference";
    // The footnote's text is hyphenated like text and the length follows it.
    std::string inner = run("typesetting justification");
    EXPECT_EQ(L, inner.size() + 1);
    // Index 4 is past the opening code, the length and the kind, so L - 1 bytes of text remain.
    EXPECT_EQ(shown(item.substr(4, L - 1)), shown(inner));
    EXPECT_EQ(item.substr(3 + L), std::string(22, '\0') + "\x1b") << "the numbering bytes stay";
    EXPECT_EQ(shown(got.substr(moved, 5)), " com=") << "the caret stays on its character";
    EXPECT_EQ(run(got), got) << "idempotent with the reference";
}

TEST_F(HyphTest, AnchorsAreLookedUpAgainAtTheirNewPlaces) {
    struct Seen {
        MEMHANDLE block;
        uint16_t offset;
        std::string name;
    };
    // Static because a lambda that converts to a plain function pointer cannot capture; it is
    // cleared since it outlives one run of the test.
    static std::vector<Seen> seen;
    seen.clear();
    HYPHANCHORS host{nullptr, [](void *, MEMHANDLE b, uint16_t off, const char *name) {
                         seen.push_back({b, off, name});
                     }};
    hyph_set_anchor_host(&host);
    TAGREC t = base_tag();
    t.flags |= TAGF_HYPHENATE;
    // The zero high byte of the length is added apart, as it would end a C string. The length 7 is
    // the kind byte plus the six characters "Pic[-]".
    std::string anchor = std::string("\x1a\x07", 2) + '\0' + "\x04Pic[-]\x1b";
    MEMHANDLE b = para("hyphenation typesetting " + anchor + " more", make_tag(t));
    // Setting flags replaces the old ones, so TB_CHANGED has to be named again or the block would
    // be passed over.
    mem_h_set_flags(b, TB_CHANGED | TB_ANCHORS);
    hyph_block_if_needed(b);
    hyph_set_anchor_host(nullptr);
    uint8_t *p = mem_lock(b, 1);
    std::string got((const char *)p, mem_h_size(b));
    mem_lock(b, 0);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].block, b);
    EXPECT_EQ(seen[0].offset, got.find('\x1a'));
    // "hyphenation typesetting " is 24 bytes long, so without new codes the anchor would be at 24.
    EXPECT_GT(seen[0].offset, 24) << "codes were inserted before it: " << shown(got);
    EXPECT_EQ(seen[0].name, "Pic");
}
