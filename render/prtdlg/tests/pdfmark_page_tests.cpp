// pdfmark output from the page drawing: a frame of composed lines drawn for
// the printer, the frame renderer's hook making the outline, links and
// notes of the paragraphs into the print file.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "dos/dos.h"
#include "drv_fixture.h"
#include "lmwinlib/print.h"
#include "lmwinlib/vdi_ws.h"
#include "model/txtstream.h"
#include "render/colour.h"
#include "render/frame.h"
#include "render/map.h"
#include "render/prtset.h"
#include "render/textrun.h"
#include "shell/lmalert.h"
#include "testenv/xshot.h"
#include "win/kernel.h"

namespace {

// Draws text frames through the frame renderer with ps_page_hook in place and searches the print
// file for the records that come of it. A test builds its paragraphs, opens the file through
// lmw_vdi, sets the ps_acrobat and ps_notes globals, draws lines of one run each, flushes the
// outline and only then closes the file and reads it. The drawn text goes to a recorder and the
// records to the file, so a search sees the records alone. Hidden items stand inside the paragraph
// text, with their length in front and a closing byte behind.
std::string hidden(const std::string &data) {
    std::string s;
    s += static_cast<char>(TXT_ITEM);
    // The length counts the type byte with the data and goes low byte first: "~5" gives 3, 0.
    s += static_cast<char>((data.size() + 1) & 0xFF);
    s += static_cast<char>((data.size() + 1) >> 8);
    s += static_cast<char>(ITEM_HIDDEN);
    return s + data + static_cast<char>(TXT_ITEM_CLOSE);
}

class PdfmarkPage : public DrvTest {
  protected:
    std::string dir;
    int16_t ps = 0;
    // rnd_text_dev.widths points here, so the table is a member and lives as long as the drawing.
    uint16_t widths[192];

    void SetUp() override {
        DrvTest::SetUp();
        char t[] = "/tmp/pdfpgXXXXXX";
        ASSERT_NE(mkdtemp(t), nullptr);
        dir = t;
        mkdir((dir + "/win").c_str(), 0755);
        setenv("MIRVO_WINDIR", (dir + "/win").c_str(), 1);
        rnd_map_reset();
        rnd_frame_reset();
        clr_table_init();
        // One width for all characters, the same 100 that line() multiplies by its count.
        for (auto &w : widths)
            w = 100;
        rnd_text_dev = RNDTEXTDEV{};
        rnd_text_dev.widths = widths;
        rnd_text_dev.takes_runs = 1;
        lmw_print_reset();
        ps_reset();
    }
    void TearDown() override {
        // The program's state is reset while the folder still exists; the base fixture goes last,
        // in reverse of SetUp.
        lmw_vdi_reset();
        lmw_print_reset();
        ps_reset();
        ps_acrobat = ps_notes = 0;
        rnd_frame_reset();
        rnd_map_reset();
        std::filesystem::remove_all(dir);
        DrvTest::TearDown();
    }
    NEARPTR tag(const char *name) {
        TAGREC t = base_tag();
        // The zeroed field and the copy of at most one byte less keep a long name terminated.
        std::memset(t.name, 0, sizeof t.name);
        std::strncpy(t.name, name, sizeof t.name - 1);
        return make_tag(t);
    }
    // One line of one run over the paragraph's first count characters.
    FARPTR line(MEMHANDLE block, NEARPTR tag_node, int16_t depth, uint8_t count) {
        // EXPECT rather than ASSERT: a fatal assertion can't stand in a function that returns a
        // value.
        EXPECT_TRUE(ts_reserve_nodes(3));
        FARPTR h = ts_take_node();
        FARPTR n = ts_take_node();
        LINEHDR *hd = ts_line_hdr(h);
        *hd = LINEHDR{};
        hd->kind = LN_LINE | LN_PARA_START;
        hd->runs = 1;
        hd->tag = tag_node;
        hd->para = block;
        hd->x = hd->aligned_x = 700;
        hd->depth = depth;
        hd->ascent = 120;
        hd->descent = 30;
        hd->measure = 3000;
        hd->first_run = n;
        RUNNODE *rn = ts_run_node(n);
        rn->next = rn->prev = 0;
        rn->r = RUNREC{};
        // A count is at most 255, so the width is at most 25500 and fits int16_t.
        rn->r.width = static_cast<int16_t>(100 * count);
        rn->r.ascent = 120;
        rn->r.descent = 30;
        rn->r.font_slot = 2;
        rn->r.font_size = 10;
        rn->r.colour = 1;
        rn->r.count = count;
        return h;
    }
    void open_print_file() {
        char d[DOS_MAXPATH];
        ASSERT_EQ(dos_from_linux(dir.c_str(), d, sizeof d), 0);
        std::string dos = std::string(d) + "\\PAGE.PS";
        int16_t contrl[VDI_CONTRL_WORDS] = {}, intin[VDI_INTIN_WORDS] = {}, ptsin[VDI_PTSIN_WORDS] = {};
        int16_t work_out[57] = {};
        // work_out serves both outputs: 45 words of intout, then 12 of ptsout.
        VDIPB pb = {contrl, intin, ptsin, work_out, work_out + 45, {nullptr, nullptr}};
        for (int i = 0; i < 10; i++)
            intin[i] = 1;
        intin[0] = 21;
        intin[10] = 2;
        // The name goes one character a word from intin[12]; through uint8_t, a byte above 127
        // doesn't turn into a negative word.
        for (size_t n = 0; n < dos.size(); n++)
            intin[12 + n] = static_cast<uint8_t>(dos[n]);
        contrl[0] = 1;
        // The words used in intin: the 12 before the name and the name itself.
        contrl[3] = static_cast<int16_t>(12 + dos.size());
        lmw_vdi(&pb);
        // The opening call answers with the handle, and zero means that it failed;
        // close_print_file passes it back.
        ps = contrl[6];
        ASSERT_NE(ps, 0) << lmw_print_last_error();
    }
    std::string close_print_file() {
        int16_t contrl[VDI_CONTRL_WORDS] = {}, intin[VDI_INTIN_WORDS] = {}, ptsin[VDI_PTSIN_WORDS] = {};
        int16_t intout[VDI_INTOUT_WORDS] = {}, ptsout[VDI_PTSOUT_WORDS] = {};
        VDIPB pb = {contrl, intin, ptsin, intout, ptsout, {nullptr, nullptr}};
        contrl[0] = 2;
        contrl[6] = ps;
        lmw_vdi(&pb);
        // Read after the closing call, so the tests search the finished file.
        return xshot::slurp(dir + "/PAGE.PS");
    }
    // The frame of the lines, drawn for the printer on the recording workstation.
    void draw(const std::vector<FARPTR> &lines) {
        // The last line keeps the zero next of LINEHDR{}, which ends the chain.
        for (size_t i = 0; i + 1 < lines.size(); i++)
            ts_line_hdr(lines[i])->next = lines[i + 1];
        NEARPTR f = frame(600, 600, 3000, 4000);
        frame_host(f)->kind = FK_TEXT;
        // The frame holds just the head of the chain, so draw needs at least one line.
        frame_host(f)->lines = lines[0];
        rnd_map.device = RND_PRINTER;
        rnd_hooks.pdfmark = ps_page_hook;
        // The text goes to the recorder; the records to the print file.
        lmw_vdi_record_start(0);
        rnd_draw_frame(1, f, 0, 0, 0);
        lmw_vdi_record_stop();
        // A drawing that stopped early would also lack records, so this tells the two cases apart.
        EXPECT_EQ(rnd_stop_reason, RND_STOP_NONE);
    }
};

// The page counter gives Intro page 3, while the "~5" in Part one overrides it with page 5 and
// also makes a link there. Intro's count is -1 for the one child that follows it, and the
// parentheses of the note get backslashes.
TEST_F(PdfmarkPage, APrintedFrameMakesItsOutlineLinksAndNotes) {
    NEARPTR bm = tag("Bookmark"), l1 = tag("Bookmark_L1");
    MEMHANDLE intro = para("Intro", bm);
    MEMHANDLE part = para("Part one" + hidden("~5"), l1);
    MEMHANDLE note = para("Noted" + hidden("a (b)") + " more", body);
    open_print_file();
    ps_acrobat = ps_notes = 1;
    ps_prolog();
    lmw_print_page_start();
    ps_page_counter = 3;
    draw({line(intro, bm, 800, 5), line(part, l1, 1100, 8), line(note, body, 1400, 5)});
    ps_flush_bookmarks();
    std::string out = close_print_file();
    EXPECT_NE(out.find("[/Count   -1 /Page 3 /View [/XYZ 0 5000 0 ] /Title (Intro) /OUT pdfmark"),
              std::string::npos);
    EXPECT_NE(out.find("/Page 5 /View [/XYZ 0 5000 0 ] /Title (Part one) /OUT pdfmark"), std::string::npos);
    EXPECT_NE(out.find("/Border [ 0 0 0 ] /Page 5"), std::string::npos); // the level paragraph's link
    EXPECT_NE(out.find("/Contents (a \\(b\\)) /ANN pdfmark"), std::string::npos);
}

// Two halves write to one file: the printer with Acrobat off, then the screen with Acrobat on.
// ps_prolog is left out because its own text holds the word pdfmark, which the last check must not
// find.
TEST_F(PdfmarkPage, NothingIsMadeOnTheScreenOrWithAcrobatOff) {
    NEARPTR bm = tag("Bookmark");
    MEMHANDLE intro = para("Intro" + hidden("a note"), bm);
    open_print_file();
    ps_acrobat = 0;
    ps_notes = 1;
    lmw_print_page_start();
    draw({line(intro, bm, 800, 5)});
    // Flushed while Acrobat is still off, so that the first half is over before the setting
    // changes.
    ps_flush_bookmarks();
    ps_acrobat = 1;
    rnd_map.device = RND_SCREEN;
    FARPTR again = line(intro, bm, 800, 5);
    // The steps of draw() are repeated here because draw() itself sets the device to RND_PRINTER.
    NEARPTR f = frame(600, 600, 3000, 4000);
    frame_host(f)->kind = FK_TEXT;
    frame_host(f)->lines = again;
    rnd_hooks.pdfmark = ps_page_hook;
    lmw_vdi_record_start(0);
    rnd_draw_frame(1, f, 0, 0, 0);
    lmw_vdi_record_stop();
    ps_flush_bookmarks();
    std::string out = close_print_file();
    // The end of the file is there, so the missing records are not those of an empty or broken
    // file.
    EXPECT_NE(out.find("%%EOF"), std::string::npos);
    EXPECT_EQ(out.find("pdfmark"), std::string::npos);
}

// This program carries no string resources: every record template is
// named in the resource alert once, and the records are made from the
// templates' own texts all the same.
TEST_F(PdfmarkPage, MissingTemplatesAreNamedAndTheirOwnTextsTaken) {
    NEARPTR bm = tag("Bookmark");
    MEMHANDLE intro = para("Intro" + hidden("a note"), bm);
    alert_rec_install();
    open_print_file();
    ps_acrobat = ps_notes = 1;
    ps_prolog();
    lmw_print_page_start();
    draw({line(intro, bm, 800, 5)});
    ps_flush_bookmarks();
    std::string out = close_print_file();
    std::vector<unsigned> named;
    for (int i = 0; i < alert_rec_count(); i++) {
        unsigned id = 0;
        // An alert without the number is passed over instead of being counted as 0.
        const char *at = std::strstr(alert_rec_get(i)->text, "String Resource #");
        if (at && std::sscanf(at, "String Resource #%u", &id) == 1)
            named.push_back(id);
    }
    alert_set_sink(nullptr);
    // The lists are compared in order and length, so a template named twice fails as well.
    EXPECT_EQ(named, (std::vector<unsigned>{4299, 4300, 4303, 4305, 4306, 4309, 4310}));
    EXPECT_NE(out.find("systemdict /pdfmark known not"), std::string::npos);
    EXPECT_NE(out.find("/Title (Intro) /OUT pdfmark"), std::string::npos);
    EXPECT_NE(out.find("/Contents (a note) /ANN pdfmark"), std::string::npos);
}

} // namespace
