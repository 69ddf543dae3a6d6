// Width tables: the built ENVIRON.WID against the AFM files, both file
// forms, the checks of the reader, writing, merging, removing and saving.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

#include "docfiles/safesave.h"
#include "docfiles/widtable.h"
#include "dosfix.h"
#include "hostdouble.h"
#include "widbuild.h"
#include "widgen.h"

using widgen::Face;
using widgen::Size;
using widgen::Style;

namespace {

// Tests the width-table code on the built ENVIRON.WID and on files made by widgen, where the
// expected numbers follow from the input. The helpers parse bytes into a WIDTAB, turn its tree
// into text and write it out again, so a whole tree compares with one string. The WidFiles tests
// also drive the global table and path, with files in a DosFolder and a HostDouble for answers and
// messages. A parsed table holds the entries but refers to widths and kerning by file position, so
// looking at those takes the file's bytes as well.
std::vector<uint8_t> read_linux(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// MergeRules passes temporaries here and goes on using the tables, so a parsed table must not
// point into bytes. On success the caller releases it with wid_tab_free.
int parse_bytes(const std::vector<uint8_t> &bytes, WIDTAB *tab) {
    WIDMEM mem = {bytes.data(), (uint32_t)bytes.size()};
    WIDSRC src = wid_src_memory(&mem);
    return wid_parse(&src, tab);
}

// No check is made here: the offset has to come from a link that wid_parse accepted, or be 0 for
// the first face.
const uint8_t *entry(const WIDTAB &t, uint32_t at) {
    return t.image + at;
}
// Reads byte by byte, low byte first, so p may be an odd address: B0 FF gives 0xFFB0.
uint16_t w16(const uint8_t *p) {
    return (uint16_t)(p[0] | p[1] << 8);
}
// The upper word is widened before the shift; as a promoted int, 0x8000 or more would not fit
// after moving up 16 bits.
uint32_t w32(const uint8_t *p) {
    return w16(p) | (uint32_t)w16(p + 2) << 16;
}

// The tree as text: "id name[points:code,code;points:code]" per face, with
// "b" after a style whose widths lie in the second source.
std::string describe(const WIDTAB &t) {
    std::ostringstream out;
    // The first face lies at offset 0, the same value that ends a list. This loop therefore stops
    // on a zero next link inside its body, while the size and style loops can test the offset
    // itself. The table must hold at least one face.
    for (uint32_t f = 0;; f = w16(entry(t, f))) {
        const WIDFACE *face = reinterpret_cast<const WIDFACE *>(entry(t, f));
        out << face->id << "[";
        for (uint32_t s = face->first_size; s; s = w16(entry(t, s))) {
            const WIDSIZE *sz = reinterpret_cast<const WIDSIZE *>(entry(t, s));
            out << (int)sz->points << ":";
            for (uint32_t st = sz->first_style; st; st = w16(entry(t, st))) {
                const WIDSTYLE *y = reinterpret_cast<const WIDSTYLE *>(entry(t, st));
                // After a merge, a flag bit inside width_pos marks widths of the second table, so
                // a flagged value is not a plain file offset.
                out << (int)y->code << (y->width_pos & WID_SECOND_SOURCE ? "b" : "");
                if (y->next)
                    out << ",";
            }
            if (sz->next)
                out << ";";
        }
        out << "]";
        if (!face->next)
            break;
        out << " ";
    }
    return out.str();
}

// Gathers the pieces wid_write puts out, in the order of the calls. put is static because the sink
// takes a plain function and passes the object back as ctx; it returns 1 for success.
struct Writer {
    std::vector<uint8_t> bytes;
    static int put(void *ctx, const void *data, uint32_t n) {
        auto *w = static_cast<Writer *>(ctx);
        w->bytes.insert(w->bytes.end(), (const uint8_t *)data, (const uint8_t *)data + n);
        return 1;
    }
};

// Entries flagged as second source take their widths and kerning from b, the others from a, so
// both must hold the bytes the entries were parsed from. The check is an EXPECT because ASSERT
// macros do not compile in a function that returns a value.
std::vector<uint8_t> write_bytes(const WIDTAB &tab, const std::vector<uint8_t> &a,
                                 const std::vector<uint8_t> &b) {
    WIDMEM ma = {a.data(), (uint32_t)a.size()}, mb = {b.data(), (uint32_t)b.size()};
    WIDSRC sa = wid_src_memory(&ma), sb = wid_src_memory(&mb);
    Writer w;
    WIDSINK sink = {&w, Writer::put};
    EXPECT_TRUE(wid_write(&tab, &sa, &sb, &sink));
    return w.bytes;
}

// A plain AFM reader: widths and kerning pairs by glyph name.
struct Afm {
    std::map<std::string, int> width;
    std::map<std::pair<std::string, std::string>, int> kern;
};
// A file that cannot be opened gives empty maps, which the callers catch by asserting on width.
// Glyphs without a code, listed as C -1, are read as well, since lookups go by name.
Afm read_afm(const std::string &name) {
    Afm afm;
    std::ifstream in(std::string("/usr/share/fonts/type1/urw-base35/") + name + ".afm");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("C ", 0) == 0) {
            size_t wx = line.find("WX "), n = line.find("N ");
            if (wx == std::string::npos || n == std::string::npos)
                continue;
            // In "C 65 ; WX 722 ; N A ; B ..." atoi stops at the blank after 722, and the glyph
            // name runs from behind "N " to the next blank, giving "A".
            int w = atoi(line.c_str() + wx + 3);
            std::string glyph = line.substr(n + 2, line.find(' ', n + 2) - (n + 2));
            afm.width[glyph] = w;
        } else if (line.rfind("KPX ", 0) == 0) {
            std::istringstream f(line.substr(4));
            std::string a, b;
            int k;
            f >> a >> b >> k;
            afm.kern[{a, b}] = k;
        }
    }
    return afm;
}

class WidFiles : public ::testing::Test {
  protected:
    DosFolder dir;
    HostDouble host;
    // The table, the name handed to the library and the unsaved mark are globals that outlive a
    // test, so they are cleared first. wid_path keeps its old value; a test that depends on it has
    // to set it.
    void SetUp() override {
        wid_free(0);
        wid_handed[0] = 0;
        wid_unsaved = 0;
    }
    void TearDown() override { wid_free(0); }
    // D: is the drive where dir.put places its files. The outcome is not returned, so callers look
    // at wid_table or at the messages shown.
    void load(const std::string &name) {
        strcpy(wid_path, ("D:\\" + name).c_str());
        wid_load();
    }
};

// Gives every listed point size one style of code 1; 255 makes a scalable size. Different bases
// let a test tell later whose widths it got: character 33 measures 101 with base 100 and 701 with
// base 700.
Face simple_face(uint16_t id, const std::string &name, std::vector<uint8_t> points, uint16_t base = 100) {
    Face f;
    f.id = id;
    f.name = name;
    for (uint8_t p : points) {
        Size s;
        s.points = p;
        Style st;
        st.code = 1;
        st.base = base;
        s.styles.push_back(st);
        f.sizes.push_back(s);
    }
    return f;
}

} // namespace

// The builder's ENVIRON.WID holds the AFM widths (1/1200 inch at 60 points)
// and kerning pairs of the real fonts, with their printer names.
TEST(EnvironWid, WidthsAndKerningMatchTheAfmFiles) {
    std::vector<uint8_t> file = read_linux(MIRVO_DIST_DIR "/ENVIRON.WID");
    ASSERT_GT(file.size(), 64u);
    WIDTAB tab;
    ASSERT_TRUE(parse_bytes(file, &tab));
    struct Case {
        uint16_t face;
        uint8_t code;
        const char *afm;
        const char *printer;
    } cases[] = {
        {14, 1, "NimbusRoman-Regular", "Times-Roman"},
        {14, 6, "NimbusRoman-BoldItalic", "Times-BoldItalic"},
        {2, 1, "NimbusSans-Regular", "Helvetica"},
        {2, 2, "NimbusSans-Bold", "Helvetica-Bold"},
    };
    // Widths are stored by character code but listed in the AFM by glyph name, so these pairs join
    // the two. 0x82 tests a code beyond ASCII, at byte 2 * (130 - 32) = 196.
    const std::pair<int, const char *> chars[] = {{' ', "space"}, {'A', "A"},   {'V', "V"},      {'a', "a"},
                                                  {'W', "W"},     {'1', "one"}, {0x82, "eacute"}};
    // These glyph names are single letters equal to their characters, so a[0] and b[0] can serve
    // as codes below.
    const std::pair<std::string, std::string> pairs[] = {{"A", "V"}, {"T", "o"}, {"V", "a"}, {"L", "T"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.afm);
        Afm afm = read_afm(c.afm);
        ASSERT_FALSE(afm.width.empty());
        const WIDSTYLE *style = nullptr;
        const WIDSIZE *size = nullptr;
        for (uint32_t f = 0;; f = w16(entry(tab, f))) {
            const WIDFACE *face = reinterpret_cast<const WIDFACE *>(entry(tab, f));
            if (face->id == c.face) {
                // The search covers the styles of the face's first size, which is expected to be
                // its scalable one.
                size = reinterpret_cast<const WIDSIZE *>(entry(tab, face->first_size));
                for (uint32_t t = size->first_style; t; t = w16(entry(tab, t)))
                    if (entry(tab, t)[2] == c.code)
                        style = reinterpret_cast<const WIDSTYLE *>(entry(tab, t));
            }
            if (!face->next)
                break;
        }
        // A face or style that was not found leaves style null, and the test has to end before
        // reading through it.
        ASSERT_NE(style, nullptr);
        // The unary plus passes a copied value. EXPECT_EQ takes its arguments by reference, and a
        // reference cannot bind to a member of a packed entry.
        EXPECT_EQ(+(size->points), WID_SCALABLE);
        EXPECT_EQ(+(size->width_mul), 1);
        EXPECT_EQ(+(size->width_div), 60);
        EXPECT_STREQ(reinterpret_cast<const char *>(tab.image + style->prt_name), c.printer);
        ASSERT_LE(style->width_pos + 384, file.size());
        const uint8_t *w = file.data() + style->width_pos;
        // AFM widths are thousandths of the font size, and 60 points are 60/72 = 1000/1200 inch.
        // At that size a width in 1/1200 inch is the AFM number itself, so the two compare without
        // scaling.
        for (auto &[code, glyph] : chars)
            EXPECT_EQ(w16(w + 2 * (code - 32)), afm.width.at(glyph)) << glyph;
        // The offsets by first character take 384 bytes on their own, so a table with pairs must
        // be longer.
        ASSERT_GT(+style->kern_len, 384);
        const uint8_t *k = file.data() + style->kern_pos;
        for (auto &[a, b] : pairs) {
            int16_t adjust = 0;
            int found = wid_kern_find(k, style->kern_len, a[0], b[0], &adjust);
            auto it = afm.kern.find({a, b});
            // A pair that the AFM lacks or gives as 0 must be missing from the table, not stored
            // with an amount of 0.
            if (it == afm.kern.end() || it->second == 0) {
                EXPECT_FALSE(found) << a << b;
            } else {
                EXPECT_TRUE(found) << a << b;
                EXPECT_EQ(adjust, it->second) << a << b;
            }
        }
    }
    wid_tab_free(&tab);
}

// Every face of ENVIRON.WID has an ascent and a descent at its size, as its
// AFM files give them: the largest Ascender and Descender of its styles,
// taken from the letters' boxes where the AFM leaves them at 0 and from
// the font's bounding box for a font without letters (Symbol, Dingbats).
TEST(EnvironWid, EveryFaceHasTheSizeMetricsOfItsAfmFiles) {
    std::vector<uint8_t> file = read_linux(MIRVO_DIST_DIR "/ENVIRON.WID");
    WIDTAB tab;
    ASSERT_TRUE(parse_bytes(file, &tab));
    // Returns ascent and descent as positive numbers. The AFM counts downwards as negative, so a
    // Descender of -217 comes back as 217, and one of 0 or more counts as not given.
    auto metrics = [](const char *afm_name) {
        std::ifstream in(std::string("/usr/share/fonts/type1/urw-base35/") + afm_name + ".afm");
        int ascender = 0, descender = 0, box_low = 0, box_high = 0, high = 0, low = 0;
        std::string line;
        while (std::getline(in, line)) {
            std::istringstream f(line);
            std::string key;
            f >> key;
            if (key == "Ascender")
                f >> ascender;
            else if (key == "Descender")
                f >> descender;
            else if (key == "FontBBox") {
                int x;
                f >> x >> box_low >> x >> box_high;
            } else if (key == "C") {
                size_t n = line.find(" N "), b = line.find(" B ");
                // Lets through glyphs whose name is one letter. In " N A ;" n + 3 is the letter
                // and n + 4 a blank, whereas "alpha" has an l at n + 4 and is skipped.
                if (n == std::string::npos || b == std::string::npos ||
                    !isalpha((unsigned char)line[n + 3]) || line[n + 4] != ' ')
                    continue;
                int llx, lly, urx, ury;
                std::istringstream(line.substr(b + 3)) >> llx >> lly >> urx >> ury;
                high = std::max(high, ury);
                low = std::min(low, lly);
            }
        }
        if (ascender <= 0)
            ascender = high > 0 ? high : box_high;
        if (descender >= 0)
            descender = low < 0 ? low : box_low;
        return std::pair<int, int>(ascender, -descender);
    };
    int faces = 0;
    for (int fi = 0; fi < wb_face_count; fi++) {
        const WBFACE &want = wb_faces[fi];
        SCOPED_TRACE(want.name);
        int ascent = 0, descent = 0;
        for (const WBSTYLE &st : want.styles) {
            // A null afm ends the styles of a face before the end of the array.
            if (!st.afm)
                break;
            auto m = metrics(st.afm);
            ascent = std::max(ascent, m.first);
            descent = std::max(descent, m.second);
        }
        for (uint32_t f = 0;; f = w16(entry(tab, f))) {
            const WIDFACE *face = reinterpret_cast<const WIDFACE *>(entry(tab, f));
            if (face->id == want.id) {
                const WIDSIZE *size = reinterpret_cast<const WIDSIZE *>(entry(tab, face->first_size));
                EXPECT_GT(+size->metric1, 0);
                EXPECT_GT(+size->metric2, 0);
                EXPECT_EQ(+size->metric1, ascent);
                EXPECT_EQ(+size->metric2, descent);
                // Counting the matches makes the comparison after the loops fail if a face of
                // wb_faces is missing from the file, which the checks in here would not notice.
                faces++;
            }
            if (!face->next)
                break;
        }
    }
    EXPECT_EQ(faces, wb_face_count);
    wid_tab_free(&tab);
}

// An old-form file is converted: faces gain their suffix, sizes without
// scalable data gain 12 zero bytes, the word at 6 takes byte 3, and the
// positions point at the style's byte 5 and its widths.
TEST_F(WidFiles, OldFormIsConverted) {
    Face f = simple_face(14, "Dutch", {10, 12});
    f.sizes[0].styles[0].printer = "Times-Roman";
    f.sizes[0].styles[0].kerns = {{'A', 'V', -80}, {'A', 'W', -60}, {'T', 'o', -70}};
    Style bold;
    bold.code = 2;
    bold.base = 300;
    f.sizes[1].styles.push_back(bold);
    Face g = simple_face(2, "Swiss", {255}, 500);
    // The 9 lands in byte 3 of the style entries and is expected back as prt_value.
    std::vector<uint8_t> file = widgen::old("Old printer", {f, g}, 9);
    dir.put("OLD.WID", file);
    load("OLD.WID");
    ASSERT_NE(wid_table.image, nullptr);
    EXPECT_EQ(describe(wid_table), "14[10:1;12:1,2] 2[255:1]");
    EXPECT_STREQ(wid_table.desc, "Old printer");
    // 2 faces of 38, 3 sizes of 28, 4 styles of 30 and one printer name.
    EXPECT_EQ(wid_table.size, 2u * 38 + 3 * 28 + 4 * 30 + 12);
    const WIDFACE *face = wid_face(0);
    EXPECT_EQ(std::string(face->suffix, 16), std::string(16, '\0'));
    const WIDSIZE *s10 = wid_size(face->first_size);
    // The four factors ORed together are 0 only if each of them is 0. An old-form entry of a fixed
    // size has no room for them, so the converted one must hold zeros.
    EXPECT_EQ(+(s10->metric_mul | s10->metric_div | s10->width_mul | s10->width_div), 0);
    uint16_t st = s10->first_style;
    EXPECT_EQ(+(wid_style(st)->prt_value), 9);
    EXPECT_STREQ(wid_printer_name(st), "Times-Roman");
    // The first style entry of the file sits at 16 + 22 + 16.
    EXPECT_EQ(+(wid_style(st)->self_pos), 16u + 22 + 16 + 5);
    EXPECT_EQ(+(wid_style(st)->width_pos), 16u + 22 + 16 + 16);
    // The second face has the 255 size, whose factors do stand in the file; 60 is widgen's default
    // divisor.
    const WIDSIZE *scal = wid_size(wid_first_size(wid_next(0)));
    EXPECT_EQ(+(scal->width_div), 60);
    // Widths and kerning come from the file on demand.
    const uint16_t *w = wid_widths(st);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w['A' - 32], 100 + 'A' - 32);
    uint16_t klen = 0;
    const uint8_t *k = wid_kerning(st, &klen);
    int16_t adjust = 0;
    EXPECT_TRUE(wid_kern_find(k, klen, 'A', 'W', &adjust));
    EXPECT_EQ(adjust, -60);
    // 'A' has a list, with V and W, so this miss has to be found at the list's closing zero and
    // not from an empty offset.
    EXPECT_FALSE(wid_kern_find(k, klen, 'A', 'X', &adjust));
    // One style alone has kerning, so the table's maximum is that style's length: 384 for the
    // offsets, 7 for A's two pairs and 4 for T's one, 395 together.
    EXPECT_EQ(wid_table.kern_max, klen);
    uint16_t bold_style = wid_next(wid_first_style(wid_next(face->first_size)));
    // Index 0 is the blank, character 32, which measures the base itself.
    EXPECT_EQ(wid_widths(bold_style)[0], 300);
}

// A current-form file reads as one image and writes back byte for byte.
TEST_F(WidFiles, CurrentFormRoundTrip) {
    Face f = simple_face(14, "Dutch", {8, 10, 255});
    f.sizes[1].styles[0].kerns = {{'A', 'V', -80}, {'V', 'a', -40}};
    f.sizes[1].styles[0].printer = "Times-Roman[3";
    std::vector<uint8_t> file = widgen::current("Printer A", {f, simple_face(2, "Swiss", {12}, 400)});
    WIDTAB tab;
    ASSERT_TRUE(parse_bytes(file, &tab));
    EXPECT_EQ(tab.size, w16(file.data() + 18));
    EXPECT_EQ(memcmp(tab.image, file.data() + 32, tab.size), 0);
    // Equality covers the order of the data area too: wid_write has to put a style's kerning
    // before its widths, as widgen does. No entry is flagged as second source, so b can be empty.
    EXPECT_EQ(write_bytes(tab, file, {}), file);
    wid_tab_free(&tab);
}

// The reader refuses files whose header, links or positions do not hold.
TEST_F(WidFiles, DamagedFilesAreRefused) {
    Face f = simple_face(14, "Dutch", {10, 12});
    f.sizes[0].styles[0].printer = "Times-Roman";
    f.sizes[0].styles[0].kerns = {{'A', 'V', -80}};
    const std::vector<uint8_t> good = widgen::old("Printer", {f});
    // Positions in the old form: the face follows the 16-byte description, the first size the
    // 22-byte face at 38, and its style the 16-byte size at 54. Links count from byte 16, so the
    // link 38 in the self-linked case leads back to 54.
    const size_t face = 16, size10 = 16 + 22, style10 = size10 + 16;
    struct Case {
        const char *what;
        std::function<void(std::vector<uint8_t> &)> damage;
    } cases[] = {
        {"shorter than 64 bytes", [](std::vector<uint8_t> &b) { b.resize(63); }},
        {"description word below 32", [](std::vector<uint8_t> &b) { b[0] = 5, b[1] = 0; }},
        {"first face's next link below 18", [&](std::vector<uint8_t> &b) { widgen::put16(b, face, 17); }},
        {"first size link below 18", [&](std::vector<uint8_t> &b) { widgen::put16(b, face + 20, 10); }},
        {"face link past the end", [&](std::vector<uint8_t> &b) { widgen::put16(b, face, 0xFF00); }},
        {"size link past the end", [&](std::vector<uint8_t> &b) { widgen::put16(b, size10, 0xFFF0); }},
        {"style link past the end", [&](std::vector<uint8_t> &b) { widgen::put16(b, size10 + 14, 0x7000); }},
        {"style linked to itself", [&](std::vector<uint8_t> &b) { widgen::put16(b, style10, style10 - 16); }},
        {"kerning past the end", [&](std::vector<uint8_t> &b) { widgen::put32(b, style10 + 12, 0x10000); }},
        {"kerning length past the end",
         [&](std::vector<uint8_t> &b) { widgen::put16(b, w32(&b[style10 + 12]), 0xFFFF); }},
        {"printer name without its end",
         [&](std::vector<uint8_t> &b) {
             // The good file ends with the printer name and its zero. The link is moved to the
             // name's last letter and the zero becomes 'x', so the name runs to the end of the
             // file unfinished.
             widgen::put16(b, style10 + 10, (uint32_t)b.size() - 16 - 2), b.back() = 'x';
         }},
        {"widths cut off", [](std::vector<uint8_t> &b) { b.resize(16 + 22 + 16 + 16 + 100); }},
    };
    // Each case starts from a fresh copy of the good file, 1272 bytes long, so effects do not add
    // up and links such as 0x7000 are far outside it.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bad = good;
        c.damage(bad);
        WIDTAB tab;
        EXPECT_FALSE(parse_bytes(bad, &tab));
    }
    // Current form: an image size beyond the file, a width block beyond it.
    std::vector<uint8_t> cur = widgen::current("Printer", {f});
    std::vector<uint8_t> big = cur;
    // The image begins at byte 32, so a size equal to the length of the file reaches 32 bytes past
    // its end.
    widgen::put16(big, 18, (uint32_t)cur.size());
    WIDTAB tab;
    EXPECT_FALSE(parse_bytes(big, &tab));
    std::vector<uint8_t> cut = cur;
    // The file ends with the widths of its last style, so this leaves that 384-byte block 10 bytes
    // short while the image stays whole.
    cut.resize(cut.size() - 10);
    EXPECT_FALSE(parse_bytes(cut, &tab));

    // Through wid_load: message 55, and the loaded table stays.
    dir.put("GOOD.WID", good);
    load("GOOD.WID");
    ASSERT_NE(wid_table.image, nullptr);
    std::vector<uint8_t> bad = good;
    bad.resize(40);
    dir.put("BAD.WID", bad);
    load("BAD.WID");
    // Comparing the whole list also shows that loading the good file raised no message.
    EXPECT_EQ(host.shown, std::vector<int>{MSG_WID_BAD});
    ASSERT_NE(wid_table.image, nullptr);
    EXPECT_EQ(describe(wid_table), "14[10:1;12:1]");
}

// The merge rules, case by case: the second table's entries marked "b".
TEST_F(WidFiles, MergeRules) {
    // The styles all keep widgen's default widths; what counts here is which entries end up where,
    // and the "b" in the text tells their origin.
    auto face = [](uint16_t id, std::vector<std::pair<uint8_t, std::vector<uint8_t>>> sizes,
                   const std::string &name = "F") {
        Face f;
        f.id = id;
        f.name = name;
        for (auto &[p, codes] : sizes) {
            Size s;
            s.points = p;
            for (uint8_t c : codes) {
                Style st;
                st.code = c;
                s.styles.push_back(st);
            }
            f.sizes.push_back(s);
        }
        return f;
    };
    struct Case {
        const char *what;
        std::vector<Face> first, second;
        const char *result;
    } cases[] = {
        {"a new face is appended", {face(1, {{10, {1}}})}, {face(2, {{10, {1}}})}, "1[10:1] 2[10:1b]"},
        {"a face without a name is not merged",
         {face(1, {{10, {1}}})},
         {face(2, {{10, {1}}}, "")},
         "1[10:1]"},
        {"sizes go in order",
         {face(1, {{10, {1}}, {14, {1}}})},
         {face(1, {{8, {1}}, {12, {1}}, {18, {1}}})},
         "1[8:1b;10:1;12:1b;14:1;18:1b]"},
        {"an equal style replaces, others sort in",
         {face(1, {{10, {1, 2}}})},
         {face(1, {{10, {5, 2, 6}}})},
         "1[10:1,5b,2b,6b]"},
        {"a scalable size replaces fixed ones",
         {face(1, {{10, {1}}, {12, {1}}})},
         {face(1, {{255, {1}}})},
         "1[255:1b]"},
        {"scalable into scalable merges styles",
         {face(1, {{255, {1}}})},
         {face(1, {{255, {2}}})},
         "1[255:1,2b]"},
        {"fixed sizes stop at the face's scalable entry",
         {face(1, {{10, {1}}, {255, {1}}})},
         {face(1, {{8, {1}}, {12, {1}}, {14, {1}}})},
         "1[8:1b;10:1;255:1]"},
    };
    // Expected styles are not in ascending order of code: when 1,2 takes in 5,2,6, the 5 stands
    // before the replaced 2, as in the second list.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        WIDTAB a, b;
        ASSERT_TRUE(parse_bytes(widgen::current("P", c.first), &a));
        ASSERT_TRUE(parse_bytes(widgen::current("P", c.second), &b));
        ASSERT_TRUE(wid_merge(&a, &b));
        EXPECT_EQ(describe(a), c.result);
        // Written out, the reachable entries are all that remain.
        std::vector<uint8_t> fa = widgen::current("P", c.first), fb = widgen::current("P", c.second);
        // widgen yields the same bytes for the same faces, so fa and fb equal the temporaries
        // parsed above and the positions in the merged table hold for them.
        std::vector<uint8_t> out = write_bytes(a, fa, fb);
        WIDTAB back;
        ASSERT_TRUE(parse_bytes(out, &back));
        // A merge can leave entries in the image that no link reaches any more, such as a replaced
        // style. wid_count leaves them out, and the written image must have that smaller size.
        EXPECT_EQ(back.size, wid_count(&a));
        wid_tab_free(&a);
        wid_tab_free(&b);
        wid_tab_free(&back);
    }
    // Too large together.
    std::vector<Face> many;
    // A face with one size and one style takes 38 + 28 + 30 = 96 bytes, so 350 of them make
    // 33,600. One table fits 16-bit links, two images together (67,200) do not. The ids are the
    // same in both, so the merge must be refused even though the final tree would be no larger.
    for (int i = 0; i < 350; i++)
        many.push_back(face((uint16_t)(i + 1), {{10, {1}}}));
    WIDTAB a, b;
    ASSERT_TRUE(parse_bytes(widgen::current("P", many), &a));
    ASSERT_TRUE(parse_bytes(widgen::current("P", many), &b));
    EXPECT_FALSE(wid_merge(&a, &b));
    wid_tab_free(&a);
    wid_tab_free(&b);
}

// Add Fonts writes the merged table over the current file; differing
// descriptions ask first, the current file itself is refused.
TEST_F(WidFiles, AddFontsFromAnotherTable) {
    dir.put("A.WID", widgen::current("Printer A", {simple_face(1, "One", {10}, 100)}));
    dir.put("B.WID", widgen::current("Printer B", {simple_face(2, "Two", {12}, 700)}));
    load("A.WID");
    std::vector<uint8_t> before = dir.get("A.WID");

    host.chosen = "D:\\A.WID";
    EXPECT_FALSE(wid_add_fonts());
    EXPECT_EQ(host.shown.back(), MSG_WID_SELF);

    host.chosen = "D:\\B.WID";
    // Answer 2 declines the question about differing descriptions and answer 1, further down,
    // accepts it. After declining, the file must still have its old bytes.
    host.answers = {2};
    EXPECT_FALSE(wid_add_fonts());
    EXPECT_EQ(host.shown.back(), MSG_WID_DEVICES);
    EXPECT_EQ(host.args.back(), "Printer A & Printer B");
    EXPECT_EQ(dir.get("A.WID"), before);

    host.answers = {1};
    EXPECT_TRUE(wid_add_fonts());
    // No "b" appears any more: the positions now refer to the newly written file alone.
    EXPECT_EQ(describe(wid_table), "1[10:1] 2[12:1]");
    EXPECT_FALSE(dir.exists("A.WI$"));
    uint16_t two = wid_first_style(wid_first_size(wid_next(0)));
    EXPECT_EQ(wid_widths(two)[1], 701); // widths copied from the second file
    EXPECT_EQ(wid_widths(wid_first_style(wid_first_size(0)))[1], 101);
    EXPECT_EQ(df_chapter_recompose, 1);
}

// When the current file cannot move to its backup name (a folder holds
// the name), Add Fonts fails and leaves the current file and the folder as
// they were.
TEST_F(WidFiles, AddFontsKeepsTheFileWhenNoBackupCanBeMade) {
    dir.put("A.WID", widgen::current("P", {simple_face(1, "One", {10}, 100)}));
    dir.put("B.WID", widgen::current("P", {simple_face(2, "Two", {12}, 700)}));
    load("A.WID");
    std::vector<uint8_t> before = dir.get("A.WID");
    // Both tables are described as "P", so no question about devices comes first and the call gets
    // as far as the backup.
    ASSERT_EQ(mkdir((dir.tmp + "/d/A.WI$").c_str(), 0777), 0);
    host.chosen = "D:\\B.WID";
    EXPECT_FALSE(wid_add_fonts());
    EXPECT_EQ(dir.get("A.WID"), before);
    // The folder must still be one; clearing the backup name by force would show here.
    struct stat st;
    ASSERT_EQ(stat((dir.tmp + "/d/A.WI$").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));

    // Nor is anything written without a current width file.
    char desc[17], empty[DOS_MAXPATH] = "";
    wid_manage(3, desc, empty);
    EXPECT_FALSE(wid_add_fonts());
}

// Remove Selected Font: a style, then its size, then its face go; the last
// font stays (message 125). The selection moves on.
TEST_F(WidFiles, RemoveFontAndSaveAs) {
    Face f = simple_face(1, "One", {10, 12});
    Style bold;
    bold.code = 2;
    bold.base = 200;
    f.sizes[0].styles.push_back(bold);
    dir.put("R.WID", widgen::current("P", {f, simple_face(2, "Two", {9}, 900)}));
    load("R.WID");
    ASSERT_EQ(describe(wid_table), "1[10:1,2;12:1] 2[9:1]");

    // The selection consists of three image offsets that wid_remove_font updates. The calls below
    // pass them on unchanged, so after each removal they have to name entries that are still in
    // the tree.
    uint16_t face = 0, size = wid_first_size(0), style = wid_first_style(size);
    ASSERT_TRUE(wid_remove_font(&face, &size, &style));
    EXPECT_EQ(describe(wid_table), "1[10:2;12:1] 2[9:1]");
    EXPECT_EQ(wid_entry_key(style), 2); // the following style
    EXPECT_EQ(wid_unsaved, 1);
    ASSERT_TRUE(wid_remove_font(&face, &size, &style));
    EXPECT_EQ(describe(wid_table), "1[12:1] 2[9:1]");
    EXPECT_EQ(wid_entry_key(size), 12);
    ASSERT_TRUE(wid_remove_font(&face, &size, &style));
    // describe starts at offset 0, so with the first face gone the remaining one must be found
    // there. The checks after saving count on the same offset.
    EXPECT_EQ(describe(wid_table), "2[9:1]");
    EXPECT_EQ(wid_face_id(face), 2);
    EXPECT_FALSE(wid_remove_font(&face, &size, &style));
    EXPECT_EQ(host.shown.back(), MSG_WID_LAST_FONT);
    EXPECT_EQ(describe(wid_table), "2[9:1]");

    // Saved over its own file: the widths come from the backup the safe
    // save made, and the backup goes afterwards.
    host.chosen = "D:\\R.WID";
    ASSERT_TRUE(wid_save_as());
    EXPECT_EQ(wid_unsaved, 0);
    EXPECT_FALSE(dir.exists("R.$ID"));
    EXPECT_EQ(describe(wid_table), "2[9:1]");
    // Widths are fetched from the file by position, so 900 + 2 for character 34 shows that the
    // positions fit the file just written.
    EXPECT_EQ(wid_widths(wid_first_style(wid_first_size(0)))[2], 902);
    // Saved under a new name, which becomes the width file.
    host.chosen = "D:\\NEW.WID";
    ASSERT_TRUE(wid_save_as());
    EXPECT_STREQ(wid_path, "D:\\NEW.WID");
    WIDTAB back;
    ASSERT_TRUE(parse_bytes(dir.get("NEW.WID"), &back));
    EXPECT_EQ(describe(back), "2[9:1]");
    wid_tab_free(&back);
}

// The default table: a missing file falls back, ENVIRON.WID is the
// library's own, and nothing loadable at all is message 63.
TEST_F(WidFiles, LoadDefaultFallsBack) {
    dir.put("ENVIRON.WID", widgen::current("Env", {simple_face(5, "Env", {10})}));
    strcpy(wid_path, "D:\\MISSING.WID");
    EXPECT_TRUE(wid_load_default("D:\\ENVIRON.WID"));
    EXPECT_STREQ(wid_path, "D:\\ENVIRON.WID");
    EXPECT_EQ(df_style_changed, 1);
    EXPECT_EQ(wid_face_id(0), 5);
    EXPECT_EQ(host.library_path, "D:\\MISSING.WID"); // handed to the library with READWID

    host.library_calls = 0;
    wid_free(0);
    // wid_path still names D:\ENVIRON.WID from the first load, so that file is found and the
    // missing OTHER.WID is not needed.
    EXPECT_TRUE(wid_load_default("D:\\OTHER.WID"));
    EXPECT_EQ(host.library_path, "(null)");

    wid_free(0);
    strcpy(wid_path, "D:\\NONE.WID");
    EXPECT_FALSE(wid_load_default("D:\\NONE2.WID"));
    EXPECT_EQ(host.shown.back(), MSG_WID_NONE);
    // The fallback's name stays in wid_path even though it could not be loaded.
    EXPECT_STREQ(wid_path, "D:\\NONE2.WID");
}

// Without the window library the program directory's ENVIRON.WID is the
// environment's table: it is copied where the fallback wants it.
TEST_F(WidFiles, EnvironmentTableFromTheProgramDirectory) {
    // df_host_defaults overwrites the whole host table. The doubles are saved first and put back
    // with the default lib_width_table alone, so messages and choices still go to the HostDouble.
    DFHOST doubles = df_host;
    df_host_defaults();
    doubles.lib_width_table = df_host.lib_width_table;
    df_host = doubles;
    std::vector<uint8_t> env = widgen::current("Env", {simple_face(5, "Env", {10})});
    // D: has no ENVIRON.WID yet, so the one found there afterwards must have come from this file
    // on C:.
    dir.write("/c/ENVIRON.WID", std::string(env.begin(), env.end()));
    strcpy(wid_path, "D:\\MISSING.WID");
    EXPECT_TRUE(wid_load_default("D:\\ENVIRON.WID"));
    EXPECT_EQ(dir.get("ENVIRON.WID"), env);
    EXPECT_STREQ(wid_handed, "D:\\ENVIRON.WID");
    EXPECT_EQ(wid_face_id(0), 5);
}

// The equations' symbol face (128) measures its own set: the symbol
// font's glyphs at their codes in the equations' set (182 the radical, not
// the font's own 182, the partial sign).
TEST(EnvironWid, TheEquationSymbolFaceMeasuresItsOwnSet) {
    std::vector<uint8_t> file = read_linux(MIRVO_DIST_DIR "/ENVIRON.WID");
    ASSERT_GT(file.size(), 64u);
    WIDTAB tab;
    ASSERT_TRUE(parse_bytes(file, &tab));
    Afm afm = read_afm("StandardSymbolsPS");
    ASSERT_FALSE(afm.width.empty());
    // Gives the 192 widths of the face's first size and style, or null if the face is missing or
    // the block would run past the end of the file.
    auto widths_of = [&](uint16_t id) -> const uint8_t * {
        for (uint32_t f = 0;; f = w16(entry(tab, f))) {
            const WIDFACE *face = reinterpret_cast<const WIDFACE *>(entry(tab, f));
            if (face->id == id) {
                const WIDSIZE *size = reinterpret_cast<const WIDSIZE *>(entry(tab, face->first_size));
                const WIDSTYLE *style = reinterpret_cast<const WIDSTYLE *>(entry(tab, size->first_style));
                return style->width_pos + 384 <= file.size() ? file.data() + style->width_pos : nullptr;
            }
            if (!face->next)
                return nullptr;
        }
    };
    const uint8_t *eqn = widths_of(128);
    // An EXPECT with its own way out, where an ASSERT would return without releasing the table.
    EXPECT_NE(eqn, nullptr);
    if (!eqn) {
        wid_tab_free(&tab);
        return;
    }
    // Codes of the equations' set with the glyphs they must measure: 182 reads the word at 2 *
    // (182 - 32) = 300, which has to be the width of the radical.
    const std::pair<int, const char *> set[] = {
        {182, "radical"},   {96, "radicalex"},     {132, "fraction"},    {210, "integral"},
        {197, "summation"}, {181, "product"},      {198, "parenlefttp"}, {200, "parenleftbt"},
        {207, "braceex"},   {222, "bracerightbt"}, {150, "partialdiff"}, {'a', "alpha"},
        {'(', "parenleft"}};
    for (auto &[code, glyph] : set)
        EXPECT_EQ(w16(eqn + 2 * (code - 32)), afm.width.at(glyph)) << glyph;
    // If these two widths were equal, the entry for 182 would pass with either set and prove
    // nothing.
    EXPECT_NE(afm.width.at("radical"), afm.width.at("partialdiff")) << "the two glyphs tell apart";
    wid_tab_free(&tab);
}
