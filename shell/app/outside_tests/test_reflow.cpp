// Reloading a text file of the chapter from an automation script: the file
// changed on disk is read again into the frames that show it, keeping its
// filter; a missing file changes nothing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "compose/driver.h"
#include "lmwin/app.h"
#include "lmwin_here.h"
#include "model/chpfile.h"
#include "model/page.h"
#include "model/paraindex.h"
#include "model/txtstream.h"
#include "shell/lmmem.h"
#include "testenv/testkit.h"
#include "win/windows.h"

namespace fs = std::filesystem;

// Drives a reload from inside the running program and checks the text and page count around it.
// The test prepares a program directory and starts the program with a script; the script's command
// reaches probe_proc, which calls REFLOWTEX and stores what it sees in the shared probe. The test
// reads probe only after the run has returned, and probe.story must be set before the run starts.
extern "C" int16_t REFLOWTEX(const char *path, int16_t format);

namespace {

// The results start at -1, so a call that never ran cannot pass for the 0 or 1 the test expects.
struct Probe {
    bool ran = false;
    int16_t reloaded = -1, missing = -1;
    std::string before, after;
    int pages_before = 0, pages_after = 0;
    std::string story;
} probe;

NEARPTR story_entry() {
    // Matches the name anywhere in the path, ignoring case; with no match the result is 0 and
    // story_text gives an empty string.
    for (NEARPTR e = chp_file_list; e; e = chp_file_host(e)->next)
        if (chp_file_desc(e) && strcasestr(chp_file_desc(e)->path, "STORY.TXT"))
            return e;
    return 0;
}

// The text of the file's blocks, paragraph ends as newlines.
std::string story_text() {
    NEARPTR e = story_entry();
    std::string out;
    for (MEMHANDLE b = e ? chp_file_desc(e)->first_block : 0; b; b = mem_h_next(b)) {
        uint32_t n = mem_h_size(b);
        const uint8_t *t = mem_lock(b, 1);
        // An indexed block begins with its paragraph index, so reading starts at text_start; other
        // blocks are read from 0.
        uint32_t start = t && para_is_indexed(b) ? reinterpret_cast<const PARAINDEX *>(t)->text_start : 0;
        for (uint32_t i = start; t && i < n; i++)
            out += t[i] == TXT_PARA_END ? '\n' : (t[i] >= 32 && t[i] < 127 ? (char)t[i] : '\0');
        mem_lock(b, 0);
    }
    std::string kept;
    for (char c : out)
        if (c)
            kept += c;
    return kept;
}

int pages() {
    int n = 0;
    for (NEARPTR p = page_list; p; p = page_host(p)->next)
        n++;
    return n;
}

LRESULT probe_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_COMMAND && wp == 1) {
        probe.ran = true;
        probe.before = story_text();
        probe.pages_before = pages();
        probe.missing = REFLOWTEX("C:\\SAMPLE\\NONE.TXT", 0);
        // The temporary stream closes at the end of this statement, so the new text is on disk
        // before REFLOWTEX reads it.
        std::ofstream(probe.story, std::ios::binary) << "@Body Text = Fresh words in place of the story.\r\n";
        probe.reloaded = REFLOWTEX("C:\\SAMPLE\\STORY.TXT", 3);
        probe.after = story_text();
        probe.pages_after = pages();
        return 0;
    }
    return DefWindowProc(w, msg, wp, lp);
}

} // namespace

TEST(Reflow, AChangedTextFileIsReadAgainIntoItsFrames) {
    LmwinHome home;
    ASSERT_EQ(home.setup(), 0);
    fs::copy(std::string(MIRVO_DIST_DIR) + "/SAMPLE", home.prog("SAMPLE"), fs::copy_options::recursive);
    fs::copy_file(std::string(MIRVO_DIST_DIR) + "/TAGTEXT.WLD", home.prog("TAGTEXT.WLD"));
    probe.story = home.prog("SAMPLE/STORY.TXT");
    std::string log;
    ASSERT_TRUE(lmwin_run_here(home, "ReflowProbe", probe_proc,
                               "window class=ReflowProbe\ncommand 1\n"
                               "window class=LMWinMain\nmenu \"File\" \"Exit\"\nanswer 2\nanswer 2\n",
                               {"C:\\SAMPLE\\SAMPLE.CHP"}, &log));
    ASSERT_TRUE(probe.ran) << testkit::read_text(log);
    EXPECT_EQ(probe.missing, 0);
    EXPECT_NE(probe.before.find("Pages are made of frames"), std::string::npos) << probe.before;
    EXPECT_EQ(probe.reloaded, 1);
    // The "@Body Text = " tag is gone and the paragraph end shows as one newline.
    EXPECT_EQ(probe.after, "Fresh words in place of the story.\n") << "the tagged-text filter read it again";
    EXPECT_GT(probe.pages_before, 1);
    EXPECT_LT(probe.pages_after, probe.pages_before) << "the pages follow the shorter text";
}
