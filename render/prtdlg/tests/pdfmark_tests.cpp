// pdfmark output on the PostScript printer: notes, links and the bookmark
// outline written to a print file, distilled by Ghostscript and read back
// with qpdf and pdfinfo.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "dos/dos.h"
#include "lmwinlib/print.h"
#include "lmwinlib/vdi_ws.h"
#include "model/txtstream.h"
#include "pdf_json.h"
#include "pdf_marks.h"
#include "render/map.h"
#include "render/prtjob.h"
#include "render/prtset.h"
#include "shell/lmalert.h"
#include "testenv/xshot.h"
#include "win/kernel.h"

namespace {

// Feeds paragraphs straight to the note, link and bookmark functions and checks the records as
// text in the print file and, in several tests, as the outline and annotations of the distilled
// PDF. Para builds the bytes of a paragraph; line() copies them into paras and returns a PSLINE
// that points at the copy. Bookmarks are held until ps_flush_bookmarks, so the flush comes before
// close(), and distil() comes before pdf_pages(), which reads the PDF left by it. Two plain tests
// check the child counts and the tag names, which live in the global ps_tag_settings.
typedef std::vector<uint8_t> Bytes;

// Paragraph text: plain characters, items of a type with their data, the
// paragraph's end.
struct Para {
    Bytes b;
    Para &text(const std::string &s) {
        b.insert(b.end(), s.begin(), s.end());
        return *this;
    }
    Para &item(uint8_t type, const std::string &data) {
        // The length takes in the type byte, so 40000 characters give 40001, stored as 0x41, 0x9C.
        // Data of up to 65534 bytes fits the two bytes.
        size_t l = data.size() + 1;
        b.push_back(TXT_ITEM);
        b.push_back(static_cast<uint8_t>(l & 0xFF));
        b.push_back(static_cast<uint8_t>(l >> 8));
        b.push_back(type);
        b.insert(b.end(), data.begin(), data.end());
        b.push_back(TXT_ITEM_CLOSE);
        return *this;
    }
    Para &end() {
        b.push_back(TXT_PARA_END);
        return *this;
    }
    // A paragraph has to stay under 65536 bytes. The longest here, one character and a hidden item
    // of 65001, comes to 65008 with its end byte.
    uint16_t len() const { return static_cast<uint16_t>(b.size()); }
};

class Pdfmark : public ::testing::Test {
  protected:
    std::string dir;
    int16_t handle = 0;
    std::vector<Para> paras; // kept alive while lines point at them
    // The last member of a PSLINE. line() gives each line a new one, while passing the same PSLINE
    // again repeats it, as a second run of one line does.
    uintptr_t next_key = 1;

    void SetUp() override {
        char t[] = "/tmp/pdfmkXXXXXX";
        ASSERT_NE(mkdtemp(t), nullptr);
        dir = t;
        mkdir((dir + "/win").c_str(), 0755);
        setenv("MIRVO_WINDIR", (dir + "/win").c_str(), 1);
        lmw_print_reset();
        ps_reset();
        ps_acrobat = 1;
        ps_notes = 1;
        prt_state = PRTSTATE{};
        pub_page_offset = 0;
        rnd_map_reset();
        rnd_map.device = RND_PRINTER;
        // 600 dots an inch: a device unit is two page units.
        rnd_map.x = RNDAXIS{1, 2, 0, 0, 0};
        rnd_map.y = RNDAXIS{1, 2, 0, 0, 0};
        // More room than the 2,000 lines of the largest test need, so paras doesn't reallocate
        // while a PSLINE points into it.
        paras.reserve(4096);
    }
    void TearDown() override {
        lmw_vdi_reset();
        lmw_print_reset();
        ps_reset();
        rnd_map_reset();
        std::filesystem::remove_all(dir);
    }

    // Opens the printer on a print file of the folder.
    void open(const std::string &name) {
        char d[DOS_MAXPATH];
        ASSERT_EQ(dos_from_linux(dir.c_str(), d, sizeof d), 0);
        // The printer takes a DOS path, so the folder's path is converted and the name joined with
        // a backslash.
        std::string dos = std::string(d) + "\\" + name;
        int16_t contrl[VDI_CONTRL_WORDS] = {}, intin[VDI_INTIN_WORDS] = {}, ptsin[VDI_PTSIN_WORDS] = {};
        int16_t work_out[57] = {};
        // The 57 words are shared: intout has the first 45, ptsout the 12 after them.
        VDIPB pb = {contrl, intin, ptsin, work_out, work_out + 45, {nullptr, nullptr}};
        for (int i = 0; i < 10; i++)
            intin[i] = 1;
        intin[0] = 21;
        intin[10] = 2;
        intin[11] = 0;
        size_t n = 0;
        for (; n < dos.size(); n++)
            intin[12 + n] = static_cast<uint8_t>(dos[n]);
        contrl[0] = 1;
        // n has stopped at the length of the name, so this counts every word of intin up to its
        // last character.
        contrl[3] = static_cast<int16_t>(12 + n);
        lmw_vdi(&pb);
        handle = contrl[6];
        ASSERT_NE(handle, 0) << lmw_print_last_error();
    }
    void close() {
        int16_t contrl[VDI_CONTRL_WORDS] = {}, intin[VDI_INTIN_WORDS] = {}, ptsin[VDI_PTSIN_WORDS] = {};
        int16_t intout[VDI_INTOUT_WORDS] = {}, ptsout[VDI_PTSOUT_WORDS] = {};
        VDIPB pb = {contrl, intin, ptsin, intout, ptsout, {nullptr, nullptr}};
        contrl[0] = 2;
        contrl[6] = handle;
        lmw_vdi(&pb);
        handle = 0;
        // A print that failed on the way ends here, before its file is searched for records.
        ASSERT_TRUE(lmw_print_last_ok()) << lmw_print_last_error();
    }
    void page(int16_t n) {
        lmw_print_page_start();
        // Set after the page start, so the test decides the number: ThePageOfAnEntry has 3 on its
        // first page.
        ps_page_counter = n;
    }
    // A line of a paragraph at baseline y.
    PSLINE line(const char *tag, const Para &p, int16_t y) {
        // The copy lets callers pass a temporary Para, as bookmark() does; the PSLINE points at
        // the copy and not at p.
        paras.push_back(p);
        const Para &kept = paras.back();
        return PSLINE{tag, kept.b.data(), kept.len(), 1200, 6000, y, 200, 60, next_key++};
    }
    void bookmark(const char *tag, const std::string &title, int16_t y) {
        // The PSLINE is gone when this returns, while the paragraph's bytes stay in paras until
        // the test ends.
        PSLINE l = line(tag, Para().text(title).end(), y);
        ps_bookmark_of(&l, nullptr, 0);
    }
    std::string ps_text(const std::string &name) { return xshot::slurp(dir + "/" + name); }
    // Distils the print file; the qpdf JSON of the PDF.
    pdfjson::Value distil(const std::string &name) {
        // The PDF stays in the folder under this name for pdf_pages().
        std::string pdf = dir + "/out.pdf";
        EXPECT_EQ(xshot::run({"ps2pdf", "-dSAFER", dir + "/" + name, pdf}, {}), 0);
        std::string json = dir + "/out.json";
        // The shell is needed for the redirection. The paths go in as $0 and $1, so that nothing
        // in them is read as shell text.
        EXPECT_EQ(xshot::run({"sh", "-c", "qpdf --json \"$0\" > \"$1\"", pdf, json}, {}), 0);
        pdfjson::Value v;
        EXPECT_TRUE(pdfjson::Reader(xshot::slurp(json)).read(&v)) << "qpdf JSON not read";
        return v;
    }
    int pdf_pages() {
        std::string info = dir + "/info.txt";
        EXPECT_EQ(xshot::run({"sh", "-c", "pdfinfo \"$0\" > \"$1\"", dir + "/out.pdf", info}, {}), 0);
        std::string t = xshot::slurp(info);
        size_t at = t.find("Pages:");
        // Skips the six characters of "Pages:"; atoi passes over the blanks after them. Without
        // that line the answer is -1, which no page count equals.
        return at == std::string::npos ? -1 : std::atoi(t.c_str() + at + 6);
    }
};

using namespace pdfmarks;

// Three levels over two pages: Detail, on page 2, still goes under the first part, and Part B
// closes that part again. The outline text shows this as nested brackets with each entry's page
// after the "@".
TEST_F(Pdfmark, DistilledPdfHasTheOutlineLinksAndNotes) {
    open("BOOK.PS");
    ps_prolog();
    page(1);
    bookmark("Bookmark", "Intro", 1200);
    bookmark("Bookmark_L1", "Part (A) \\ one", 2400);
    // The data holds parentheses, a backslash and a tab. The record escapes the first two and has
    // a blank for the tab, so the PDF gives back "a (b) c\d end".
    Para note = Para().text("Body").item(ITEM_HIDDEN, "a (b) c\\d\tend").end();
    // The first argument is the offset of the item in the paragraph: 4, just behind "Body". For
    // "See" below it is 3.
    ps_annotation_in(4, note.b.data(), note.len(), 1200, 3600, 2400, 200);
    // The target is the number after the tilde, with other words allowed before it.
    Para xref = Para().text("See").item(ITEM_XREF, "page ~2").end();
    ps_annotation_in(3, xref.b.data(), xref.len(), 1200, 4800, 2400, 200);
    PSLINE link = line("Link", Para().text("Go on").item(ITEM_HIDDEN, "~2").end(), 6000);
    ps_link_of(&link);
    // Both links above already point at this page, so a target may be a page that is still to
    // come.
    page(2);
    bookmark("Bookmark_L2", "Detail", 1200);
    bookmark("Bookmark_L1", "Part B", 2400);
    ps_flush_bookmarks();
    close();

    std::string ps = ps_text("BOOK.PS");
    EXPECT_NE(ps.find("systemdict /pdfmark known not"), std::string::npos);
    EXPECT_NE(ps.find("/Contents (a \\(b\\) c\\\\d end) /ANN pdfmark"), std::string::npos);
    EXPECT_NE(ps.find("/Title (Part \\(A\\) \\\\ one) /OUT pdfmark"), std::string::npos);

    pdfjson::Value v = distil("BOOK.PS");
    EXPECT_EQ(pdf_pages(), 2);
    EXPECT_EQ(outline_text(v["outlines"]), "Intro@1[Part (A) \\ one@1[Detail@2] Part B@2]");
    std::vector<Annot> an = annotations(v);
    // One note and two links. The check is fatal because the lines below index the list.
    ASSERT_EQ(an.size(), 3u);
    EXPECT_EQ(an[0].subtype, "/Text");
    EXPECT_EQ(an[0].contents, "a (b) c\\d end");
    EXPECT_EQ(an[0].page, 1);
    for (int i : {1, 2}) {
        EXPECT_EQ(an[i].subtype, "/Link");
        EXPECT_EQ(an[i].page, 1);
        EXPECT_EQ(an[i].target, 2);
    }
}

TEST_F(Pdfmark, HiddenTextOfATildeMakesALinkOnceALineAndNoNote) {
    open("LINK.PS");
    ps_prolog();
    page(1);
    Para p = Para().text("Chapter").item(ITEM_HIDDEN, "~17").end();
    PSLINE l = line("Link", p, 2400);
    // Offset 7 is the hidden item behind "Chapter". With notes on it would make a note, but its
    // text starts with a tilde, so it is left to ps_link_of.
    ps_annotation_in(7, l.text, l.len, 1200, 2400, 2000, 200);
    ps_link_of(&l);
    ps_link_of(&l); // a second run of the same line
    // A line with a key of its own but the same paragraph: no second link comes of it because of
    // its tag, not because of the rule of one link a line.
    PSLINE other = line("Body Text", p, 3600);
    ps_link_of(&other); // not a link tag
    close();
    std::string ps = ps_text("LINK.PS");
    const std::string link = "/Page 17 /View [/XYZ 0 5000 0 ] /LNK pdfmark";
    size_t at = ps.find(link);
    ASSERT_NE(at, std::string::npos);
    // The search goes on behind the first link, so a second one with whatever target would be
    // found.
    EXPECT_EQ(ps.find("/LNK pdfmark", at + link.size()), std::string::npos);
    EXPECT_EQ(ps.find("/ANN pdfmark"), std::string::npos);
    EXPECT_NE(ps.find("/Border [ 0 0 0 ]"), std::string::npos);
}

TEST_F(Pdfmark, RectanglesOfTilesWithNegativeOriginsArePrintedSigned) {
    // The origin is in device units and is added after the halving, which takes a left edge of 750
    // to -2250.
    rnd_map.x.dev_origin = -3000; // a tile right of the first
    open("TILE.PS");
    page(1);
    Para xref = Para().text("x").item(ITEM_XREF, "~1").end();
    // The y axis keeps an origin of 0, so its values stay positive, such as 1100 from (2400 - 200)
    // / 2.
    ps_annotation_in(1, xref.b.data(), xref.len(), 1200, 2400, 600, 200);
    close();
    std::string ps = ps_text("TILE.PS");
    // (1200 + 600 - 300) / 2 - 3000 and (1200 + 600 + 400) / 2 - 3000.
    EXPECT_NE(ps.find("/Rect [ -2250 1208 -1900 1100 ] /Border [ 0 0 2000 ]"), std::string::npos)
        << ps.substr(ps.find("/Rect"), 60);
}

TEST_F(Pdfmark, LongNotesGoInSeveralRecordsAndTooLongOnesAreLeftOut) {
    ps_notes = 1;
    open("NOTES.PS");
    page(1);
    // 40,000 characters that each need a backslash: more than one record holds.
    Para big = Para().text("n").item(ITEM_HIDDEN, std::string(40000, '(')).end();
    ps_annotation_in(1, big.b.data(), big.len(), 0, 1200, 100, 100);
    // This one is dropped whole and not cut: the search below finds no run of its characters.
    Para huge = Para().text("n").item(ITEM_HIDDEN, std::string(65001, 'x')).end();
    ps_annotation_in(1, huge.b.data(), huge.len(), 0, 2400, 100, 100);
    // Switched off after the first two calls, so the setting bears on the third alone.
    ps_notes = 0;
    Para off = Para().text("n").item(ITEM_HIDDEN, "not with notes off").end();
    ps_annotation_in(1, off.b.data(), off.len(), 0, 3600, 100, 100);
    close();
    std::string ps = ps_text("NOTES.PS");
    EXPECT_EQ(ps.find("xxxxxxxx"), std::string::npos);
    EXPECT_EQ(ps.find("not with notes off"), std::string::npos);
    pdfjson::Value v = distil("NOTES.PS");
    std::vector<Annot> an = annotations(v);
    ASSERT_EQ(an.size(), 1u);
    // Each "(" takes two characters in the print file, 80,000 in all; the PDF has the 40,000 back
    // in one piece. The comparison is inside EXPECT_TRUE so that a failure prints 20 characters
    // and not both texts.
    EXPECT_TRUE(an[0].contents == std::string(40000, '('))
        << an[0].contents.size() << " characters, from " << an[0].contents.substr(0, 20);
}

TEST_F(Pdfmark, TwelveChildrenShowCountMinusTwelve) {
    open("COUNT.PS");
    ps_prolog();
    page(1);
    bookmark("Bookmark", "Contents", 600);
    // The baselines run from 1200 to 7800, well inside int16_t.
    for (int i = 0; i < 12; i++)
        bookmark("Bookmark_L1", "Section " + std::to_string(i + 1), static_cast<int16_t>(1200 + 600 * i));
    ps_flush_bookmarks();
    close();
    std::string ps = ps_text("COUNT.PS");
    // The parent is written before its children, yet its record has their number, which is why the
    // entries are held until the flush. The minus sign makes the entry start closed. The number
    // takes three places, so -12 and 0 line up.
    EXPECT_NE(ps.find("[/Count -12 /Page 1 /View [/XYZ 0 5000 0 ] /Title (Contents)"), std::string::npos);
    EXPECT_NE(ps.find("[/Count   0 /Page 1 /View [/XYZ 0 5000 0 ] /Title (Section 12)"), std::string::npos);
    pdfjson::Value v = distil("COUNT.PS");
    ASSERT_EQ(v["outlines"].a.size(), 1u);
    EXPECT_EQ(v["outlines"][0]["kids"].a.size(), 12u);
}

TEST_F(Pdfmark, OutlinesPastTenBlocksAreKeptAndTitlesCutTo255) {
    open("MANY.PS");
    ps_prolog();
    page(1);
    // Entries of about 330 bytes: 170 a block, so 2,000 fill twelve blocks.
    std::string longest(300, 'T');
    const int n = 2000;
    for (int i = 0; i < n; i++)
        bookmark("Bookmark", std::to_string(i) + longest, 1200);
    ps_flush_bookmarks();
    close();
    std::string ps = ps_text("MANY.PS");
    size_t count = 0;
    // Going on from at + 1 finds the next record, since the text can't overlap itself.
    for (size_t at = ps.find("/OUT pdfmark"); at != std::string::npos; at = ps.find("/OUT pdfmark", at + 1))
        count++;
    EXPECT_EQ(count, static_cast<size_t>(n));
    // "1999" takes 4 of the 255 bytes and leaves 251 for the letter. The ")" right behind them
    // shows that the title ends there.
    std::string title = "/Title (1999" + std::string(251, 'T') + ") /OUT";
    EXPECT_NE(ps.find(title), std::string::npos);
    pdfjson::Value v = distil("MANY.PS");
    ASSERT_EQ(v["outlines"].a.size(), static_cast<size_t>(n));
    EXPECT_EQ(pdf_string(v["outlines"][n - 1]["title"]).size(), 255u);
}

// Three sources of the page: the "~9" in the hidden text goes before the counter, the counter
// gives 3, and a publication gives 41 for an offset of 40. The counter of 3 plays no part in the
// last, which would otherwise be 43.
TEST_F(Pdfmark, ThePageOfAnEntry) {
    open("PAGES.PS");
    page(3);
    // The item sits in the middle of the text and drops out of the title, which reads "Named
    // page".
    PSLINE hidden = line("Bookmark", Para().text("Named").item(ITEM_HIDDEN, "~9").text(" page").end(), 1200);
    ps_bookmark_of(&hidden, nullptr, 0);
    bookmark("Bookmark", "Counter", 2400);
    // The two entries above keep pages 9 and 3 though the flush comes later, so the page is
    // settled when the bookmark is made.
    prt_state.options = PRT_PUBLICATION;
    pub_page_offset = 40;
    bookmark("Bookmark", "In a publication", 3600);
    ps_flush_bookmarks();
    close();
    std::string ps = ps_text("PAGES.PS");
    EXPECT_NE(ps.find("/Page 9 /View [/XYZ 0 5000 0 ] /Title (Named page)"), std::string::npos);
    EXPECT_NE(ps.find("/Page 3 /View [/XYZ 0 5000 0 ] /Title (Counter)"), std::string::npos);
    EXPECT_NE(ps.find("/Page 41 /View [/XYZ 0 5000 0 ] /Title (In a publication)"), std::string::npos);
}

TEST(PdfmarkChildren, CountsOfTheParagraphsThatFollow) {
    // No fixture runs for this test, so the names that the counting compares with are set here.
    ps_tag_settings = PSTAGS{"Bookmark", "Bookmark_L", "Link", "Z_TOC_ENTRY", "Z_TOC_SECTION", "Z_TOC_TITLE"};
    // level is that of the paragraph whose children are counted, 0 for "Bookmark" itself, and
    // following begins behind it. In the first case two L1 tags count, the L2 between them is a
    // grandchild, and the next "Bookmark" ends the count.
    struct Case {
        std::vector<const char *> following;
        int16_t level;
        int16_t want;
    } cases[] = {
        {{"Bookmark_L1", "Bookmark_L2", "Bookmark_L1", "Bookmark"}, 0, 2},
        {{"Bookmark_L2", "Bookmark_L3", "Bookmark_L2", "Bookmark_L1", "Bookmark_L2"}, 1, 2},
        {{"Bookmark_L3", "Bookmark_L3", "Bookmark_L1"}, 1, 2}, // no level 2: level 3 counts
        {{"Body Text", "Bookmark_L2"}, 1, 0},                  // another tag ends the count
        {{}, 1, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ps_outline_children(c.following.data(), static_cast<int>(c.following.size()), c.level),
                  c.want);
    // For the title the two sections count and what lies between them is passed over. For the
    // first section the entry and the "Link" paragraph both count, and the next section ends it.
    std::vector<const char *> toc = {"Z_TOC_SECTION", "Z_TOC_ENTRY", "Link", "Z_TOC_SECTION", "Body"};
    EXPECT_EQ(ps_generated_children(toc.data(), 5, 10), 2);     // a title counts its sections
    EXPECT_EQ(ps_generated_children(toc.data() + 1, 4, 11), 2); // a section its entries
}

// The tag names as the message file gives them: the cut of message 1158's
// trailing "=" and blanks applies to all four names, the "@" of a tagged
// paragraph is dropped, and a level prefix ending in its digit names the
// level tags.
TEST(PdfmarkTags, NamesFromTheirMessageTexts) {
    // bookmarks is split at "|" into the bookmark tag and the level prefix, and a third part is
    // not used. generated has the link, entry, section and title texts in that order; the tail of
    // the last, message 1158, sets how many characters all four lose, three for " = ".
    struct Case {
        const char *bookmarks;
        const char *generated[4];
        PSTAGS want;
    } cases[] = {
        {"Z_TITLE|Z_LEVEL1|Z_LEVEL2",
         {"@Z_INDEX ENTRY = ", "@Z_INDEX CONT = ", "@Z_INDEX LETTER = ", "@Z_INDEX TITLE = "},
         {"Z_TITLE", "Z_LEVEL1", "Z_INDEX ENTRY", "Z_INDEX CONT", "Z_INDEX LETTER", "Z_INDEX TITLE"}},
        // Message 1158 ends in two: two are cut from every name, whatever it ends in.
        {"Marks|Marks_Lev",
         {"@LinkXY", "@Entry==", "@Sect  ", "@Title ="},
         {"Marks", "Marks_Lev", "Link", "Entry", "Sect", "Title"}},
        // No trailing characters in 1158: nothing is cut; long names keep 15 bytes.
        {"Only",
         {"Link =", "A_VERY_LONG_TAG_NAME", "S", "T"},
         {"Only", "Bookmark_L", "Link =", "A_VERY_LONG_TAG", "S", "T"}},
    };
    for (const Case &c : cases) {
        // Starts from the usual names in each round, so a name that the texts don't give shows as
        // unchanged, like "Bookmark_L" for "Only".
        PSTAGS t{"Bookmark", "Bookmark_L", "Link", "Z_TOC_ENTRY", "Z_TOC_SECTION", "Z_TOC_TITLE"};
        ps_tags_from_messages(&t, c.bookmarks, c.generated);
        EXPECT_STREQ(t.bookmark, c.want.bookmark) << c.bookmarks;
        EXPECT_STREQ(t.level_prefix, c.want.level_prefix) << c.bookmarks;
        EXPECT_STREQ(t.link, c.want.link) << c.bookmarks;
        EXPECT_STREQ(t.generated_entry, c.want.generated_entry) << c.bookmarks;
        EXPECT_STREQ(t.generated_section, c.want.generated_section) << c.bookmarks;
        EXPECT_STREQ(t.generated_title, c.want.generated_title) << c.bookmarks;
    }
    // No texts: the names stay.
    PSTAGS kept{"Bookmark", "Bookmark_L", "Link", "Z_TOC_ENTRY", "Z_TOC_SECTION", "Z_TOC_TITLE"};
    const char *none[4] = {nullptr, nullptr, nullptr, nullptr};
    ps_tags_from_messages(&kept, "", none);
    EXPECT_STREQ(kept.bookmark, "Bookmark");
    EXPECT_STREQ(kept.generated_title, "Z_TOC_TITLE");

    // The level tags of the message file's prefix.
    const char *messages[4] = {
        "@Z_INDEX ENTRY = ", "@Z_INDEX CONT = ", "@Z_INDEX LETTER = ", "@Z_INDEX TITLE = "};
    // With the prefix "Z_LEVEL1" the tag of that name is level 1 and "Z_LEVEL2" level 2, so two
    // children are counted before the next "Z_LEVEL1".
    ps_tags_from_messages(&ps_tag_settings, "Z_TITLE|Z_LEVEL1", messages);
    std::vector<const char *> following = {"Z_LEVEL2", "Z_LEVEL3", "Z_LEVEL2", "Z_LEVEL1", "Z_LEVEL2"};
    EXPECT_EQ(ps_outline_children(following.data(), 5, 1), 2);
    // "Z_INDEX LETTER" now stands for the section tag, so a title, level 10, counts the two
    // letters.
    std::vector<const char *> index = {"Z_INDEX LETTER", "Z_INDEX CONT", "Z_INDEX ENTRY", "Z_INDEX LETTER"};
    EXPECT_EQ(ps_generated_children(index.data(), 4, 10), 2);
    // The names are global, and other tests count on the "Bookmark" ones.
    ps_tag_settings = PSTAGS{"Bookmark", "Bookmark_L", "Link", "Z_TOC_ENTRY", "Z_TOC_SECTION", "Z_TOC_TITLE"};
}

// The templates are the program's strings: no string is missing, and
// the records read as the tests above expect.
TEST_F(Pdfmark, TheTemplatesAreTheProgramsStrings) {
    alert_rec_install();
    // Reset once more with the recorder in place, so that an alert from here on is counted.
    ps_reset();
    open("STRINGS.PS");
    ps_prolog();
    page(1);
    bookmark("Bookmark", "Strings", 600);
    ps_flush_bookmarks();
    close();
    // The text after << is evaluated only on a failure, when there is a first alert to show.
    EXPECT_EQ(alert_rec_count(), 0) << alert_rec_get(0)->text;
    alert_set_sink(nullptr);
    EXPECT_NE(ps_text("STRINGS.PS")
                  .find("[/Count   0 /Page 1 /View [/XYZ 0 5000 0 ] /Title (Strings) /OUT pdfmark"),
              std::string::npos);
}

} // namespace
