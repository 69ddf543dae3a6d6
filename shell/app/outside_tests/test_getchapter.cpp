// The text of a chapter's last page moved out to a file from an automation
// call, seen from inside the running program: a last page that is not full
// enough stays and gets a frame over the room below its text; the answers
// 0 (a file that cannot be made, a page that cannot be written out) leave
// the chapter as it was.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include "compose/driver.h"
#include "lmwin/app.h"
#include "lmwin_here.h"
#include "model/chpfile.h"
#include "model/frame.h"
#include "model/page.h"
#include "testenv/testkit.h"
#include "typeset/linenode.h"
#include "win/windows.h"

namespace fs = std::filesystem;

extern "C" int16_t GETCHAPTE(const char *path, int16_t percent, int16_t fill);

namespace {

// What the probe saw in the running program.
struct Probe {
    bool ran = false;
    int pages_before = 0;
    int16_t too_much = -1, no_folder = -1, kept = -1, filled = -1, no_filter = -1, cut = -1;
    int pages_without_filter = 0, pages_with_header = 0, pages_after_cut = 0;
    bool file_after_failure = true;
    std::string cut_path, story_path, story_after_refusals;
    std::string filter, filter_away;
    int pages_after_refusals = 0, frames_before = 0, frames_after = 0;
    MDLRECT fill{}, base{};
    int32_t last_baseline = 0, last_height = 0;
    MARGCOLS margins{};
} probe;

int pages() {
    int n = 0;
    for (NEARPTR p = page_list; p; p = page_host(p)->next)
        n++;
    return n;
}

NEARPTR last_page() {
    NEARPTR p = page_list;
    while (p && page_host(p)->next)
        p = page_host(p)->next;
    return p;
}

int own_frames(NEARPTR page) {
    int n = 0;
    for (NEARPTR f = page_host(page)->frames; f; f = frame_host(f)->next)
        n++;
    return n;
}

NEARPTR newest_frame(NEARPTR page) {
    NEARPTR last = 0;
    for (NEARPTR f = page_host(page)->frames; f; f = frame_host(f)->next)
        last = f;
    return last;
}

// The last page formatted: its page frame's last line.
void note_last_line() {
    cur_page = page_list;
    ts_driver_reset();
    ts_format_to_page(TS_PAGE_LAST, 0, 0);
    NEARPTR base = page_host(last_page())->page_frame;
    for (FARPTR l = frame_host(base)->lines; l;) {
        const LINEHDR *h = ts_line_hdr(l);
        if ((h->kind & LN_KIND_MASK) == LN_LINE) {
            probe.last_baseline = (h->depth < 0 ? -h->depth : h->depth) + h->shift;
            probe.last_height = h->ascent + h->descent;
        }
        l = h->next;
    }
    const FRAMEREC *b = frame_host(base);
    probe.base = MDLRECT{b->x, b->y, b->w, b->h};
    probe.margins = frame_attr(base)->margcols[frame_right_side ? 1 : 0];
}

LRESULT probe_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_COMMAND && wp == 1) {
        probe.ran = true;
        probe.pages_before = pages();
        probe.too_much = GETCHAPTE("C:\\SAMPLE\\OUT.TXT", 101, 1);
        probe.no_folder = GETCHAPTE("C:\\NOFOLDER\\OUT.TXT", 0, 0);
        probe.pages_after_refusals = pages();
        probe.story_after_refusals = testkit::read_text(probe.story_path);
        note_last_line();
        probe.frames_before = own_frames(last_page());
        // Without the fill flag a page that stays keeps its frames.
        probe.kept = GETCHAPTE("C:\\SAMPLE\\OUT.TXT", 99, 0);
        probe.filled = GETCHAPTE("C:\\SAMPLE\\OUT.TXT", 99, 1);
        probe.frames_after = own_frames(last_page());
        if (NEARPTR f = newest_frame(last_page()); f && probe.frames_after > probe.frames_before) {
            const FRAMEREC *r = frame_host(f);
            probe.fill = MDLRECT{r->x, r->y, r->w, r->h};
        }
        // Without its text filter the page cannot be written out: it stays.
        fs::rename(probe.filter, probe.filter_away);
        probe.no_filter = GETCHAPTE("C:\\SAMPLE\\CUT.TXT", 0, 0);
        probe.pages_without_filter = pages();
        probe.file_after_failure = fs::exists(probe.cut_path);
        fs::rename(probe.filter_away, probe.filter);
        // Headers on both sides show the page's first body text: the
        // header line opens the file.
        for (int def : {HF_LEFT_HEADER, HF_RIGHT_HEADER}) {
            memset(chapter_set.hfdef[def], 0, CHP_HFDEF_BYTES);
            strcpy(reinterpret_cast<char *>(chapter_set.hfdef[def]), "[<Body Text]");
            ts_chapter.hf_enable = static_cast<uint8_t>(ts_chapter.hf_enable | 1u << def);
        }
        cur_page = page_list;
        ts_driver_reset();
        ts_format_to_page(TS_PAGE_LAST, 0, 0);
        probe.pages_with_header = pages();
        probe.cut = GETCHAPTE("C:\\SAMPLE\\CUT.TXT", 0, 0);
        probe.pages_after_cut = pages();
        return 0;
    }
    return DefWindowProc(w, msg, wp, lp);
}

// A story of paragraphs of numbered words (w0001 w0002 ...).
std::string story(int paragraphs, int words) {
    std::string s;
    int n = 1;
    for (int p = 0; p < paragraphs; p++) {
        s += "@Body Text = ";
        for (int i = 0; i < words; i++, n++) {
            char w[16];
            snprintf(w, sizeof w, "w%04d ", n);
            s += w;
        }
        s += "\r\n\r\n";
    }
    return s;
}

} // namespace

TEST(GetChapter, ALastPageThatStaysGetsAFrameOverTheRoomBelowItsTextAndRefusalsChangeNothing) {
    LmwinHome home;
    ASSERT_EQ(home.setup(), 0);
    fs::copy(std::string(MIRVO_DIST_DIR) + "/SAMPLE", home.prog("SAMPLE"), fs::copy_options::recursive);
    fs::copy_file(std::string(MIRVO_DIST_DIR) + "/TAGTEXT.WLD", home.prog("TAGTEXT.WLD"));
    probe.filter = home.prog("TAGTEXT.WLD");
    probe.filter_away = home.dir() + "/TAGTEXT.WLD";
    probe.cut_path = home.prog("SAMPLE/CUT.TXT");
    probe.story_path = home.prog("SAMPLE/STORY.TXT");
    // Two full pages and a few lines on the third.
    std::ofstream(home.prog("SAMPLE/STORY.TXT"), std::ios::binary) << story(13, 100);
    std::string log;
    ASSERT_TRUE(lmwin_run_here(home, "GetChapterProbe", probe_proc,
                               "window class=GetChapterProbe\ncommand 1\n"
                               "window class=LMWinMain\nmenu \"File\" \"Exit\"\nanswer 2\nanswer 2\n",
                               {"C:\\SAMPLE\\SAMPLE.CHP"}, &log));
    ASSERT_TRUE(probe.ran) << testkit::read_text(log);
    ASSERT_EQ(probe.pages_before, 3);

    EXPECT_EQ(probe.too_much, 0);
    EXPECT_EQ(probe.no_folder, 0) << "a file that cannot be made";
    EXPECT_EQ(probe.pages_after_refusals, 3);
    EXPECT_FALSE(home.exists("SAMPLE/OUT.TXT"));
    EXPECT_EQ(probe.story_after_refusals, story(13, 100)) << "nothing was saved";

    // The last page is short of 99 %: nothing is cut.
    EXPECT_EQ(probe.kept, 1);
    EXPECT_EQ(probe.filled, 1);
    EXPECT_FALSE(home.exists("SAMPLE/OUT.TXT"));
    ASSERT_EQ(probe.frames_after, probe.frames_before + 1) << "one frame, made only with the fill flag";
    // One and a half line heights below the last line, down to the bottom
    // margin, between the side margins.
    ASSERT_GT(probe.last_height, 0);
    EXPECT_EQ(probe.fill.y, probe.last_baseline + probe.last_height * 3 / 2);
    EXPECT_EQ(probe.fill.y + probe.fill.h, probe.base.y + probe.base.h - probe.margins.bottom);
    EXPECT_EQ(probe.fill.x, probe.base.x + probe.margins.left);
    EXPECT_EQ(probe.fill.w, probe.base.w - probe.margins.left - probe.margins.right);
    EXPECT_GT(probe.fill.h, 600);

    // A failed export answers 0 and loses nothing; with the filter back the
    // page goes and the chapter is saved without it.
    EXPECT_EQ(probe.no_filter, 0);
    EXPECT_EQ(probe.pages_without_filter, 3);
    EXPECT_FALSE(probe.file_after_failure) << "no half-written file is left";
    EXPECT_EQ(probe.cut, 1);
    EXPECT_EQ(probe.pages_after_cut, probe.pages_with_header - 1);
    std::string out = testkit::read_text(home.prog("SAMPLE/CUT.TXT"));
    std::string saved = testkit::read_text(home.prog("SAMPLE/STORY.TXT"));
    // "@tag = " and the header's text, a blank line, then the page's text.
    size_t text = out.find("\r\n\r\n");
    ASSERT_NE(text, std::string::npos) << out;
    std::string header = out.substr(0, text), body = out.substr(text + 4);
    EXPECT_EQ(header.rfind("@", 0), 0u) << header;
    ASSERT_NE(header.find(" = w"), std::string::npos) << header;
    // The header shows the start of the paragraph the page's text begins in.
    int shown = std::stoi(header.substr(header.find(" = w") + 4, 4)), first = std::stoi(body.substr(1, 4));
    EXPECT_EQ((shown - 1) % 100, 0) << header;
    EXPECT_LE(shown, first) << header << "\n" << body.substr(0, 40);
    EXPECT_LT(saved.size(), story(13, 100).size());
    EXPECT_NE(saved.find("w0001 "), std::string::npos) << saved;
    EXPECT_EQ(saved.find(body.substr(0, 6)), std::string::npos) << "the cut text left the chapter's file";
}
