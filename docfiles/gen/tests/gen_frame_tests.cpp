// What every generated file shares: escapes, temporary names, symbol keys,
// font codes, the scanners, collation and groups, and the output file that
// replaces the old output only when it was written whole.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include "gen_fixture.h"

namespace {

TEST(GenEscapes, CharactersAbove126BecomeThreeDigitCodes) {
    // Code 127 is where the two functions part: the append writes it as <127>, while the copy lets
    // it through unchanged.
    struct Case {
        std::string in, appended, copied;
    } cases[] = {
        {"\xC8", "<200>", "<200>"},
        {"~", "~", "~"},
        {"\x7F", "<127>", "\x7F"}, // the append escapes from 127, the copy from 128
        {"a\xE9z", "a<233>z", "a<233>z"},
    };
    for (const Case &c : cases) {
        char out[64] = "";
        EXPECT_EQ(gen_escape_append(out, sizeof out, c.in.c_str()), 1);
        EXPECT_EQ(std::string(out), c.appended);
        char copy[64];
        size_t n = gen_escape_copy(reinterpret_cast<const uint8_t *>(c.in.data()), copy, c.in.size());
        // The copy reports its length, and the string is built from that count without relying on
        // a closing zero.
        EXPECT_EQ(std::string(copy, n), c.copied);
    }
}

TEST(GenEscapes, AnAppendThatDoesNotFitKeepsWholeCharactersOnly) {
    char out[8];
    std::memset(out, '#', sizeof out);
    out[0] = 0;
    // The two letters, one five-character code and the closing zero fill the eight bytes exactly.
    // The second code does not fit and is left out whole, and the 0 reports that something is
    // missing.
    EXPECT_EQ(gen_escape_append(out, 8, "ab\xC8\xC8"), 0);
    EXPECT_STREQ(out, "ab<200>");
    char tiny[4] = "xyz";
    EXPECT_EQ(gen_escape_append(tiny, 4, "q"), 0) << "a full destination takes nothing";
    EXPECT_STREQ(tiny, "xyz");
}

TEST(GenTempNames, TheLastCharacterBeforeATrailingDotBecomesAnUnderscore) {
    // A path ending in a dot keeps the dot and changes the character before it, so INDEX. becomes
    // INDE_. with the same length.
    struct Case {
        const char *path, *temp;
    } cases[] = {{"D:\\SAMPLTOC.GEN", "D:\\SAMPLTOC.GE_"}, {"D:\\INDEX.", "D:\\INDE_."}, {"D:\\X", "D:\\_"}};
    for (const Case &c : cases) {
        char out[80];
        ASSERT_EQ(gen_temp_name(c.path, out, sizeof out), 1) << c.path;
        EXPECT_STREQ(out, c.temp);
    }
    char out[80];
    EXPECT_EQ(gen_temp_name("", out, sizeof out), 0);
    // A path that ends at the folder has no character to replace and is refused, as is an empty
    // one.
    EXPECT_EQ(gen_temp_name("D:\\", out, sizeof out), 0);
}

TEST(GenSymbolKeys, NamesFoldThroughTheTableAndHashToOneByte) {
    // The second name is written as two literals because b is a hex digit and would otherwise be
    // taken into the \x18 escape.
    struct Case {
        std::string name, key;
    } cases[] = {
        {"abc", "ABC"},
        {"a\x18"
         "b",
         "AB"},                   // codes below 32 are left out
        {"\x81\xE0", "\x9A?"},    // 129 folds to 154, 224 to 63
        {"\xB0\xD5", "\xB7\xD5"}, // 176 to 183, 213 stays
        {"x{|}", "X{|}"},
    };
    for (const Case &c : cases) {
        uint8_t key[GEN_KEY_BYTES];
        size_t n = 0;
        uint8_t hash =
            gen_symbol_key(reinterpret_cast<const uint8_t *>(c.name.data()), c.name.size(), key, &n);
        EXPECT_EQ(std::string(reinterpret_cast<char *>(key), n), c.key) << c.name;
        // The hash doubles and adds over the folded key, keeping one byte. For ABC: 65, then
        // 2*65+66 = 196, then 2*196+67 = 459, which leaves 203.
        uint8_t h = 0;
        for (char k : c.key)
            h = static_cast<uint8_t>(2 * h + static_cast<uint8_t>(k));
        EXPECT_EQ(hash, h);
    }
}

TEST(GenFontCodes, OnlyWhatChangedIsWritten) {
    // The font state lives across all the calls below, so each expected code depends on the
    // records before it and their order matters.
    GENFONT f;
    gen_font_reset(&f);
    char out[40];
    // face 2, 12 points, bold (weight class 7, weight 2), italic, colour 3.
    uint8_t rec[9] = {24, 2, 12, 0x06, 0x07, 3, 0, 0, 24};
    ASSERT_GT(gen_font_code(&f, rec, nullptr, out), 0u);
    EXPECT_STREQ(out, "<F2P12BIC3>");
    EXPECT_EQ(gen_font_code(&f, rec, nullptr, out), 0u) << "nothing changed";
    uint8_t half[9] = {24, 2, 10, 0x02, 0x87, 3, 0, 0, 24}; // half point, bold
    // Face and colour are the same as before and are not written. Italic is gone, and the code
    // restates the bold that remains instead of naming what ended.
    gen_font_code(&f, half, nullptr, out);
    EXPECT_STREQ(out, "<P10.5B>");
    uint8_t plain[9] = {24, 255, 255, 0xFF, 0x7F, 255, 0, 0, 24};
    // A record with nothing set returns to the tag's own font, which is written as the single code
    // <D>.
    gen_font_code(&f, plain, nullptr, out);
    EXPECT_STREQ(out, "<D>");
    uint8_t light[9] = {24, 255, 255, 0x00 | 0x20 | 0x00, 0x23, 255, 0, 0, 24}; // class 3 writes W3, bit 13 O
    gen_font_code(&f, light, nullptr, out);
    EXPECT_STREQ(out, "<W3^O>");
}

TEST(GenScanners, ItemsAnchorsAndBytesAreFoundPastRecords) {
    Bytes rec = {24, 1, 10, 0, 0, 255, 0, 0, 24};
    // The record fills bytes 2 to 10, the first item 11 to 20, "c;" stands at 21 and 22, and the
    // second item runs from 23 to 31 before the closing 25.
    Bytes text = bytes("ab") + rec + item(4, "FIG1") + bytes("c;") + item(0, "x;y") + Bytes{25};
    uint16_t s = 0, e = 0;
    uint8_t kind = 99;
    // The start is the first byte of the item's data and the end lies just past its closing 27,
    // here 15 and 21. The end can therefore be passed in as the next start, as the calls below do.
    ASSERT_EQ(gen_find_item(0, text.data(), static_cast<uint16_t>(text.size()), &s, &e, &kind), 1);
    EXPECT_EQ(kind, 4);
    EXPECT_EQ(text[s], 'F');
    EXPECT_EQ(text[e - 1], 27);
    ASSERT_EQ(gen_find_item(e, text.data(), static_cast<uint16_t>(text.size()), &s, &e, &kind), 1);
    EXPECT_EQ(kind, 0);
    EXPECT_EQ(gen_find_item(e, text.data(), static_cast<uint16_t>(text.size()), &s, &e, &kind), 0);

    char name[32];
    uint16_t next = 0;
    ASSERT_EQ(
        gen_find_anchor_item(0, text.data(), static_cast<uint16_t>(text.size()), name, sizeof name, &next),
        1);
    EXPECT_STREQ(name, "FIG1");
    EXPECT_EQ(text[next], 'c');

    uint16_t at = 0;
    // The ';' found is the one at 22. The 'y' looked for next exists only inside an item, so that
    // search finds nothing.
    ASSERT_EQ(gen_find_byte(text.data(), static_cast<uint16_t>(text.size()), ';', &at), 1);
    EXPECT_EQ(text[at - 1], 'c') << "the ';' inside the marker is skipped with the item";
    EXPECT_EQ(gen_find_byte(text.data(), static_cast<uint16_t>(text.size()), 'y', &at), 0);
}

TEST(GenScanners, ACutItemEndsTheScan) {
    // The item claims 200 bytes where the text has two left, so the scanner must give up instead
    // of reading past the end.
    Bytes text = {'a', 26, 200, 0, 0, 'x'};
    uint16_t s, e;
    uint8_t kind;
    EXPECT_EQ(gen_find_item(0, text.data(), static_cast<uint16_t>(text.size()), &s, &e, &kind), 0);
}

TEST(GenCollation, GroupsRunFromEachLetterToTheNext) {
    uint8_t w[256];
    // Small letters get the weights of the capitals, so both fall into the same group and compare
    // as equal.
    for (int c = 0; c < 256; c++)
        w[c] = static_cast<uint8_t>(c >= 'a' && c <= 'z' ? c - 32 : c);
    w[0] = 1;
    w[0xE9] = 'E'; // an accented e weighs as E
    gen_set_collation(w);
    // Groups go by weight, not by character code: A starts group 0, B group 1 and C group 2. The
    // accented character weighs as E, which lies after C and so lands in group 2.
    gen_build_groups("ABC");
    EXPECT_EQ(gen_group_count(), 3);
    EXPECT_EQ(gen_group_of('!'), 0) << "below the first letter: group 0";
    EXPECT_EQ(gen_group_of('a'), 0);
    EXPECT_EQ(gen_group_of('B'), 1);
    EXPECT_EQ(gen_group_of('z'), 2) << "the last letter's group runs to 254";
    EXPECT_EQ(gen_group_of(0xE9), 2);
    // By weight these are ABC and ABD, which differ at the third character; a count of 2 stops
    // before it. The plain comparison sees 97 against 65 at once.
    const uint8_t a[] = "abc", b[] = "ABD";
    EXPECT_LT(gen_collate_compare(a, b, 3), 0);
    EXPECT_EQ(gen_collate_compare(a, b, 2), 0);
    EXPECT_GT(gen_far_compare(a, b, 1), 0) << "the plain comparison sees case";
}

TEST(GenCollation, TheMessageFileGivesWeightsAndLetters) {
    // Static so that the lambda below can use it without a capture, which a plain function pointer
    // requires.
    static std::string weights;
    weights.clear();
    // The weights travel as a C string, so code 0 gets weight 1; a zero there would end the string
    // at its first byte.
    for (int c = 0; c < 256; c++)
        weights += static_cast<char>(c == 0 ? 1 : c >= 0x61 && c <= 0x7A ? c - 32 : c);
    GENHOST saved = gen_host;
    gen_host = GENHOST{};
    gen_host.message = [](int16_t n) -> const char * {
        return n == 1212 ? weights.c_str() : n == 1172 ? "AM" : "";
    };
    gen_load_collation();
    EXPECT_EQ(gen_group_count(), 2);
    EXPECT_EQ(gen_group_of('l'), 0);
    EXPECT_EQ(gen_group_of('m'), 1);
    gen_host = saved;
    // Loading again without messages brings back the built-in table, so the two-letter groups do
    // not stay behind for later tests.
    gen_host.message = nullptr;
    gen_load_collation();
    EXPECT_EQ(gen_group_count(), 26) << "the built-in letters";
}

struct GenOutTest : GenTest {};

TEST_F(GenOutTest, TheOutputReplacesTheOldFileOnlyWhenWrittenWhole) {
    dos.write("/d/OUT.GEN", "old");
    static GENOUT o;
    // Text goes to OUT.GE_ until the install puts it in place of OUT.GEN. Until then the old
    // output is still there under its own name.
    ASSERT_EQ(gen_out_create(&o, "D:\\OUT.GEN"), 1);
    EXPECT_TRUE(dos.exists("OUT.GE_"));
    gen_out_text(&o, "new");
    EXPECT_EQ(gen_out_install(&o), 1);
    EXPECT_EQ(file("OUT.GEN"), "new");
    EXPECT_EQ(files(), std::vector<std::string>{"OUT.GEN"});

    ASSERT_EQ(gen_out_create(&o, "D:\\OUT.GEN"), 1);
    std::string big(5000, 'x');
    gen_out_text(&o, big.c_str());
    // Installed after the text was handed over, so the failure has to come up in the install. It
    // is removed again before the files are checked.
    dos_set_fault_hook([](int kind, void *) { return kind == DOS_FAULT_WRITE ? 1 : 0; }, nullptr);
    EXPECT_EQ(gen_out_install(&o), 0);
    dos_set_fault_hook(nullptr, nullptr);
    EXPECT_EQ(file("OUT.GEN"), "new") << "a failed write leaves the old output";
    EXPECT_EQ(files(), std::vector<std::string>{"OUT.GEN"}) << "and no temporary file";
}

TEST_F(GenOutTest, ATemporaryFileIsNeverOpenedOverAnExistingFile) {
    dos.write("/d/OUT.GE_", "someone's file");
    static GENOUT o;
    // OUT.GE_ is the temporary name of OUT.GEN. Since it is taken, the create fails and leaves the
    // file's contents alone.
    EXPECT_EQ(gen_out_create(&o, "D:\\OUT.GEN"), 0);
    EXPECT_EQ(file("OUT.GE_"), "someone's file");
}

TEST_F(GenOutTest, AFullDiskLeavesTheOldOutput) {
    dos.write("/d/OUT.GEN", "old");
    // The file size limit holds for a whole process, so the write is done in a child and the
    // test's own process keeps its limits.
    pid_t pid = fork();
    if (pid == 0) {
        // Going over the limit raises SIGXFSZ, which would end the child. With the signal ignored
        // the write returns an error instead, as on a full disk.
        signal(SIGXFSZ, SIG_IGN);
        rlimit lim{3000, 3000};
        setrlimit(RLIMIT_FSIZE, &lim);
        static GENOUT o;
        if (!gen_out_create(&o, "D:\\OUT.GEN"))
            _exit(2);
        std::string big(10000, 'x');
        gen_out_text(&o, big.c_str());
        // The child reports 0 when the install failed as it should, 1 when it succeeded and 2 when
        // the file could not be created. _exit leaves without running the test program's own exit
        // handlers.
        _exit(gen_out_install(&o) == 0 ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the install reports the failure";
    EXPECT_EQ(file("OUT.GEN"), "old");
    EXPECT_EQ(files(), std::vector<std::string>{"OUT.GEN"});
}

TEST(GenDefaults, OutputNamesTakeFiveCharactersOfThePublication) {
    char out[80];
    // Five characters of HANDBOOK and the three of TOC make a name of eight. A shorter name is
    // used whole, and a folder that already ends in a backslash gets no second one.
    gen_default_name("D:\\DOCS", "C:\\PUBS\\HANDBOOK.PUB", "TOC", out, sizeof out);
    EXPECT_STREQ(out, "D:\\DOCS\\HANDBTOC.GEN");
    gen_default_name("D:\\", "AB.PUB", "IDX", out, sizeof out);
    EXPECT_STREQ(out, "D:\\ABIDX.GEN");
}

TEST(GenParagraphs, TextBecomesTaggedText) {
    // Only an @ at the start is doubled. Character 13 becomes <R> and a real line end, 17 a plain
    // space, and 22 and 2 disappear. A reference keeps what follows its bracket, and the length 2
    // of the one-byte item covers its kind and the q.
    struct Case {
        const char *what;
        Bytes text;
        std::string tagged;
    } cases[] = {
        {"doubled brackets", para_text("a<b>c"), "a<<b>>c"},
        {"a leading @", para_text("@home @x"), "@@home @x"},
        {"line break and fixed spaces",
         para_text("a\x0D"
                   "b\x11"
                   "c"),
         "a<R>\r\nb c"},
        {"hyphens dropped", para_text("co\x16op\x02"), "coop"},
        {"escapes", para_text("\xE9t\xE9"), "<233>t<233>"},
        {"reference shows its text", bytes("see ") + item(7, "[P#,X]12") + Bytes{25}, "see 12"},
        {"one-byte item", bytes("x") + Bytes{26, 2, 0, 8, 'q', 27, 25}, "x<$Bq>"},
    };
    for (const Case &c : cases) {
        char room[256];
        GENBUF b = gen_buf(room, sizeof room);
        GENFONT f;
        // A fresh font state for each case keeps a code from one text out of the next.
        gen_font_reset(&f);
        EXPECT_EQ(gen_para_to_tagged(c.text.data(), static_cast<uint16_t>(c.text.size()), &b, &f), 1);
        EXPECT_EQ(std::string(room, b.used), c.tagged) << c.what;
    }
}

TEST(GenParagraphs, ABufferTooSmallIsReportedNotOverrun) {
    char room[16];
    std::memset(room, '#', sizeof room);
    // The buffer is told of 8 of its 16 bytes. The first code takes 5 and the second would need
    // 10, so it is left out whole, and the mark at index 8 shows that nothing was written past the
    // limit.
    GENBUF b = gen_buf(room, 8);
    GENFONT f;
    gen_font_reset(&f);
    Bytes t = para_text("\xE9\xE9\xE9");
    EXPECT_EQ(gen_para_to_tagged(t.data(), static_cast<uint16_t>(t.size()), &b, &f), 0);
    EXPECT_EQ(b.used, 5u);
    EXPECT_EQ(room[8], '#');
}

} // namespace
