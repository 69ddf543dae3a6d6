// The tagged-text reader and writer on bytes in memory: the paragraph
// grammar (tag lines, codes, items, line ends, the cut), the character
// sets, and the writer's codes read back unchanged.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tagtext/tagtext.h"

namespace {

typedef std::vector<uint8_t> Bytes;

struct MEMSRC {
    std::string data;
    size_t pos = 0;
};

uint16_t mem_read(void *ctx, uint16_t count, uint8_t *buffer) {
    auto *m = static_cast<MEMSRC *>(ctx);
    size_t n = std::min<size_t>(count, m->data.size() - m->pos);
    memcpy(buffer, m->data.data() + m->pos, n);
    m->pos += n;
    return static_cast<uint16_t>(n);
}

// The full count must be answered: tt_writer_flush takes any other answer as a failure and keeps
// it in failed.
uint16_t mem_write(void *ctx, uint16_t count, const uint8_t *bytes) {
    static_cast<std::string *>(ctx)->append(reinterpret_cast<const char *>(bytes), count);
    return count;
}

// Font ids are slots + 10 in these tests.
uint16_t slot_of(uint16_t id) {
    // Ids 10 to 199 give slots 0 to 189; an id outside gives 255, the record's byte for no font.
    // So F12 becomes slot 2, and F3 becomes 255.
    return id >= 10 && id < 200 ? static_cast<uint16_t>(id - 10) : 255;
}
uint16_t id_of(uint16_t slot) {
    return static_cast<uint16_t>(slot + 10);
}

struct Para {
    std::string name; // "" untagged, "*" the marker
    Bytes text;       // without the closing 25
    uint16_t flags = 0, status = 0;
};

// Reads a whole file in memory into a list and checks on the way that each paragraph fits the node
// and ends with its 25. With utf8 below 0 the character set is probed first; 0 or 1 forces it.
std::vector<Para> read_all(const std::string &file, uint16_t options = 0, int utf8 = -1) {
    MEMSRC probe{file};
    TTSOURCE psrc{&probe, mem_read};
    if (utf8 < 0)
        utf8 = tt_source_is_utf8(&psrc);
    // The probe moves the position of its own source, so the reader gets a fresh one that starts
    // at byte 0.
    MEMSRC m{file};
    TTSOURCE src{&m, mem_read};
    static TTREADER r;
    tt_reader_init(&r, &src, utf8, options, slot_of, FLT_MARKER_TEXT);
    std::vector<Para> out;
    static uint8_t node[FLT_NODE_BYTES];
    for (int guard = 0; guard < 100000; guard++) {
        // The node is static and used again for each paragraph. Filling it with 0xEE keeps a 25
        // left by an earlier paragraph from passing the check below.
        memset(node, 0xEE, sizeof node);
        TTPARA p;
        tt_read_para(&r, node, &p);
        EXPECT_GE(p.length, 1);
        EXPECT_LE(p.length, FLT_NODE_BYTES);
        EXPECT_EQ(node[p.length - 1], 25) << "every paragraph ends with its 25";
        Para q;
        q.name = p.marker ? "*" : p.name;
        q.text.assign(node, node + p.length - 1);
        q.flags = p.flags;
        q.status = p.status;
        bool end = p.flags & FLTPF_END;
        // An empty untagged end paragraph is no paragraph.
        if (!(end && q.text.empty() && !p.tagged))
            out.push_back(q);
        // A status other than 0 ends the list as well, so a cut paragraph is the last one a test
        // sees.
        if (end || p.status)
            break;
    }
    return out;
}

Bytes B(std::initializer_list<int> v) {
    Bytes b;
    for (int x : v)
        b.push_back(static_cast<uint8_t>(x));
    return b;
}
Bytes S(const char *s) {
    return Bytes(s, s + strlen(s));
}
Bytes operator+(Bytes a, const Bytes &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
// An attribute record: font, size, word, colour, jump, kern, end byte.
Bytes rec(int font, int size, int word, int colour = 255, int jump = 0, int kern = 0, int end = 24) {
    // The word goes low byte first: 0x0706 becomes 6, 7. A byte of 255 for font, size or colour
    // means none, and so does a low byte of 255 in the word, whose top bit still adds half a
    // point: size 10 with 0xFFFF is 10.5.
    return B({24, font, size, word & 0xFF, (word >> 8) & 0xFF, colour, jump, kern, end});
}

struct Case {
    const char *what;
    std::string file;
    Bytes text; // of the only paragraph
    const char *name;
};

TEST(TaggedTextReader, OneParagraphByTheGrammar) {
    // In the expected items the two bytes after 26 hold a length, low byte first, that counts the
    // type byte and the data: 4 for "~12", 5 for "note". The 22 zero bytes of the note lie outside
    // that length, before the closing 27. The last case splits its literal because "\x02c" would
    // be read as one hex escape.
    const Case cases[] = {
        {"plain words", "Hello world", S("Hello world"), ""},
        {"a tag line", "@Body Text = Some text", S("Some text"), "Body Text"},
        {"blanks trimmed from the name", "@Head   =Title", S("Title"), "Head"},
        {"a name cut to 15 characters", "@ABCDEFGHIJKLMNOPQ = x", S("x"), "ABCDEFGHIJKLMNO"},
        {"two at signs give one", "@@home", S("@home"), ""},
        {"an at sign later is a character", "a@b", S("a@b"), ""},
        {"three blanks", "a   b", S("a ") + B({0x15, 0x15}) + S("b"), ""},
        {"one line end reads as a blank", "one\r\ntwo\nthree\rfour", S("one two three four"), ""},
        {"none after a line break code", "one<R>\r\ntwo", S("one") + B({13}) + S("two"), ""},
        {"line ends before the text", "\r\n\r\n\r\n@A = x", S("x"), "A"},
        {"doubled brackets", "<<a>>", S("<a>"), ""},
        {"character codes", "<65><233><0><300><24><25><26><27>", B({'A', 233}), ""},
        {"code 255 is a character", "<255>", B({255}), ""},
        {"bold and italic in one record", "<BI>x", rec(255, 255, 0x0706) + S("x"), ""},
        {"the next code starts afresh", "<BI>x<U>y",
         rec(255, 255, 0x0706) + S("x") + rec(255, 255, 0x0009) + S("y"), ""},
        {"half point sizes", "<P10.5>a<P10.4>b",
         rec(255, 10, 0x8000 | 0x7FFF) + S("a") + rec(255, 10, 0x7FFF) + S("b"), ""},
        {"font codes through the font table", "<F12>a<F3>b",
         rec(2, 255, 0x7FFF) + S("a") + rec(255, 255, 0x7FFF) + S("b"), ""},
        {"a code run's specials in their order", "<T-R>", B({13, 22, 9}), ""},
        {"fixed spaces", "<_~+|N>", B({0x15, 0x11, 0x12, 0x13, 0x14}), ""},
        {"a kern from K goes in front of the last character", "A<K5V>",
         rec(255, 255, 0x7FFF, 255, 0, 5, 1) + S("A") + rec(255, 255, 0x0011), ""},
        {"a hidden item", "<$!~12>z", B({26, 4, 0, 5}) + S("~12") + B({27}) + S("z"), ""},
        {"a note with its reserved bytes", "<$Fnote> x",
         B({26, 5, 0, 2}) + S("note") + Bytes(22, 0) + B({27}) + S(" x"), ""},
        {"an unknown item letter is text", "<$Qx>", S("Qx"), ""},
        {"a lone closing bracket", "a>b", S("ab"), ""},
        {"a sign without digits gives the byte after it back", "<K->x",
         rec(255, 255, 0x7FFF) + B({22}) + S("x"), ""},
        {"a tab and dropped control bytes",
         std::string("a\tb\x01\x02"
                     "c",
                     6),
         S("a\tbc"), ""},
    };
    for (const Case &c : cases) {
        std::vector<Para> ps = read_all(c.file);
        // ASSERT leaves the test here, since ps[0] below needs a paragraph to exist.
        ASSERT_EQ(ps.size(), 1u) << c.what;
        EXPECT_EQ(ps[0].text, c.text) << c.what;
        EXPECT_EQ(ps[0].name, c.name) << c.what;
    }
}

TEST(TaggedTextReader, ParagraphsEndAtTwoLineEndsAndAtTheFileEnd) {
    // The paragraphs are parted by doubled CR LF, LF and CR in turn. CR LF counts as one line end,
    // or "one" would end after a single pair.
    std::vector<Para> ps = read_all("@A = one\r\n\r\n@B = \r\n\r\ntwo\n\nthree\r\rfour\x1Aignored");
    ASSERT_EQ(ps.size(), 5u);
    EXPECT_EQ(ps[0].name, "A");
    EXPECT_EQ(ps[0].text, S("one"));
    EXPECT_EQ(ps[1].name, "B") << "an empty tagged paragraph stays";
    EXPECT_TRUE(ps[1].text.empty());
    EXPECT_EQ(ps[2].text, S("two"));
    EXPECT_EQ(ps[3].text, S("three"));
    EXPECT_EQ(ps[4].text, S("four"));
    EXPECT_TRUE(ps[4].flags & FLTPF_END) << "0x1A ends the document";
}

TEST(TaggedTextReader, TypographicQuotesAndDashesUnderTheOption) {
    std::vector<Para> plain = read_all("say \"hi\" -- 12\"", 0);
    EXPECT_EQ(plain[0].text, S("say \"hi\" -- 12\""));
    // The quote after the blank opens (0xA9) and the one after "hi" closes (0xAA), while "--"
    // becomes the single byte 0xC5. In the second group the quote after 5 stays straight, so the
    // one after x is still the closing one.
    std::vector<Para> typo = read_all("say \"hi\" a--b \"5\" x\"", FLTOPT_QUOTES);
    EXPECT_EQ(typo[0].text, S("say ") + B({0xA9}) + S("hi") + B({0xAA}) + S(" a") + B({0xC5}) + S("b ") +
                                B({0xA9}) + S("5\" x") + B({0xAA}))
        << "a quote right after a digit stays straight and keeps the quote open";
}

TEST(TaggedTextReader, AParagraphIsCutAt7990Bytes) {
    std::string big(9000, 'x');
    std::vector<Para> ps = read_all(big + "\r\n\r\nnext");
    ASSERT_EQ(ps.size(), 1u) << "the import ends with the cut paragraph";
    EXPECT_EQ(ps[0].status, FLTST_TOO_LONG);
    // The closing 25 is not counted here, because read_all leaves it out; in the node the
    // paragraph takes 7991 bytes.
    EXPECT_EQ(ps[0].text.size(), 7990u);
    // An item open at the cut is closed within the node.
    std::vector<Para> items = read_all("<$F" + big + ">");
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].status, FLTST_TOO_LONG);
    const Bytes &t = items[0].text;
    ASSERT_GE(t.size(), 4u);
    EXPECT_EQ(t[0], 26);
    EXPECT_EQ(t.back(), 27) << "no item stays open";
    // The 1 added is the closing 25, which has to fit in the node behind the item's 27.
    EXPECT_LE(t.size() + 1, static_cast<size_t>(FLT_NODE_BYTES));
    // An item that cannot close within the node is left out.
    std::vector<Para> cross = read_all(std::string(7960, 'y') + "<$Rref>");
    // No part of the item may be left behind: a head byte 26 without its 27 would leave an open
    // item in the text.
    EXPECT_EQ(cross[0].text, Bytes(7960, 'y'));
}

TEST(TaggedTextReader, UTF8FilesAndByteFiles) {
    // é and the paragraph sign are in the program's set; the snowman is not.
    std::vector<Para> u = read_all("\xEF\xBB\xBF@Caf\xC3\xA9 = caf\xC3\xA9 \xE2\x98\x83");
    ASSERT_EQ(u.size(), 1u);
    EXPECT_EQ(u[0].text, S("caf") + B({0x82}) + S(" ?"));
    EXPECT_EQ(u[0].name, std::string("Caf\x82")) << "names in the file (OEM) set";
    // Not wholly UTF-8: every byte stands for itself.
    std::vector<Para> b = read_all("caf\xE9 \xC3\xA9\xFF");
    EXPECT_EQ(b[0].text, S("caf") + B({0xE9, ' ', 0xC3, 0xA9, 0xFF}));
    MEMSRC ascii{"plain text only"};
    TTSOURCE src{&ascii, mem_read};
    EXPECT_EQ(tt_source_is_utf8(&src), 0) << "nothing multi-byte: read byte for byte";
    // In order: U+0000 in two bytes, U+D800, U+110000, and the first two bytes of the snowman's
    // three.
    const char *bad[] = {"\xC0\x80", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE2\x98"};
    for (const char *s : bad) {
        MEMSRC m{s};
        TTSOURCE src2{&m, mem_read};
        EXPECT_EQ(tt_source_is_utf8(&src2), 0) << "overlong, surrogate, past U+10FFFF, cut";
    }
}

TEST(TaggedTextReader, TheMarkerParagraph) {
    std::vector<Para> ps = read_all("@PARAFILTR ON =\r\n\r\ntext");
    ASSERT_EQ(ps.size(), 2u);
    EXPECT_EQ(ps[0].name, "*");
    EXPECT_EQ(ps[1].text, S("text"));
}

// ---- Writing ----

std::string write_paras(const std::vector<std::pair<std::string, Bytes>> &paras, bool marker = false) {
    std::string out;
    TTSINK sink{&out, mem_write};
    // Static, yet nothing carries over between calls, because tt_writer_init clears the whole
    // writer, its failed mark included.
    static TTWRITER w;
    tt_writer_init(&w, &sink, id_of);
    if (marker)
        tt_write_marker(&w, FLT_MARKER_TEXT);
    for (const auto &p : paras) {
        if (!p.first.empty()) {
            std::string line = "@" + p.first + " = ";
            tt_write_tagline(&w, line.c_str(), line.size());
        }
        Bytes t = p.second;
        // The writer stops at this 25 and does not write it; two line ends take its place in the
        // file.
        t.push_back(25);
        tt_write_para(&w, t.data(), t.size());
    }
    // Needed before out is returned, since the last bytes are still in the writer's buffer. The
    // answer is 1 only if the sink took every block, earlier flushes included.
    EXPECT_EQ(tt_writer_flush(&w), 1);
    return out;
}

// Writes paragraphs, reads the file back and expects the same bytes. In the paragraph of records
// the first becomes <F12P12BI> and the second <F255P10.5UC3J4%-5>: size 10 with the word's top bit
// is 10.5, and kern 0xFB is 251 - 256 = -5. A fixed blank (0x15) after a blank is written as a
// plain blank, but after "b" as <N>. A record does not count as a character, so the "@" behind it
// is still doubled.
TEST(TaggedTextWriter, WritesTheCodesItReadsBack) {
    std::vector<std::pair<std::string, Bytes>> paras = {
        {"Head", S("Title <with> brackets")},
        {"", S("@first and a@later")},
        {"Body", S("line") + B({13}) + S("break, tab\t, hyphen") + B({22}) + S("s, fixed") +
                     B({0x11, 0x12, 0x13, 0x14}) + S(" a ") + B({0x15, 0x15}) + S("b") + B({0x15}) + S("c")},
        {"Body", rec(2, 12, 0x0706) + S("bold italic") + rec(255, 10, 0x8000 | 0x0009, 3, 4, 0xFB) + S("u") +
                     rec(255, 255, 0x7FFF) + S("plain")},
        {"Body", S("hidden ") + B({26, 4, 0, 5}) + S("~12") + B({27}) + S(" and a note ") + B({26, 5, 0, 2}) +
                     S("note") + Bytes(22, 0) + B({27})},
        {"Caf\x82", S("caf") + B({0x82, 233})},
        {"", rec(255, 255, 0x0702) + S("@ after a record")},
    };
    std::string file = write_paras(paras, true);
    std::vector<Para> back = read_all(file);
    // One more than was written, for the marker. The line ends after the last paragraph must add
    // none, and the indexes below rely on this count.
    ASSERT_EQ(back.size(), paras.size() + 1) << file;
    EXPECT_EQ(back[0].name, "*");
    for (size_t i = 0; i < paras.size(); i++) {
        EXPECT_EQ(back[i + 1].name, paras[i].first) << i;
        EXPECT_EQ(back[i + 1].text, paras[i].second) << i << ": " << file;
    }
    // Reading back alone would also pass if writer and reader shared a wrong code, so these lines
    // look at the file's own bytes.
    EXPECT_NE(file.find("\xC3\xA9"), std::string::npos) << "characters from 128 up in UTF-8";
    EXPECT_NE(file.find("<R>"), std::string::npos);
    EXPECT_NE(file.find("<$!~12>"), std::string::npos);
}

} // namespace
