// The composer inside the running program: after a headless start-up a
// probe window, driven by the input script while the program runs, checks
// that composition measures with the loaded ENVIRON.WID, that freeing a
// frame's lines gives the nodes back, and that page formatting reaches the
// shell's abort check and long-operation flag.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

#include "compose/compose.h"
#include "compose/driver.h"
#include "docfiles/widtable.h"
#include "lmwin/app.h"
#include "lmwin_here.h"
#include "model/model.h"
#include "shell/lmmem.h"
#include "shell/lmmsg.h"
#include "win/headless.h"
#include "win/windows.h"

namespace {

// Advance widths of the roman face's metrics file, in its 1000-unit em.
std::map<int, int> afm_widths(const char *name) {
    std::map<int, int> m;
    std::ifstream f(std::string("/usr/share/fonts/type1/urw-base35/") + name + ".afm");
    std::string line;
    while (std::getline(f, line)) {
        int code = -1, wx = 0;
        if (sscanf(line.c_str(), "C %d ; WX %d", &code, &wx) == 2 && code >= 32 && code < 127)
            m[code] = wx;
    }
    return m;
}

uint32_t free_nodes() {
    uint32_t n = 0;
    for (const SLOTENTRY &s : g_nodes->slot)
        n += s.free;
    return n;
}

struct Probe {
    bool ran = false;
    bool width_table = false;
    bool hooks = false, free_lines = false;
    int run_width = -1, run_count = -1, lines = -1;
    bool nodes_back = false;
    int long_op_while = -1, key_refused = -1, abort_seen = -1, long_op_after = -1;
} probe;

// Composes "WAi1" in the roman face (14) at 24 points into one wide area.
void compose_probe() {
    probe.width_table = wid_table.image != nullptr;
    probe.hooks = ts_driver_hooks.abort_check && ts_driver_hooks.formatting;
    probe.free_lines = mdl_host()->free_lines != nullptr && mdl_host()->drop_boxtext != nullptr;
    TAGREC t{};
    t.font_slot = 14;
    t.point_size = 24;
    t.style = 1;
    t.norm_space = 1000;
    t.d_norm_space = 60;
    t.d_min_space = 30;
    t.d_max_space = 120;
    t.line_spacing = 2400;
    t.hyph_max_lines = 255;
    NEARPTR tag = ptag_alloc();
    if (!tag)
        return;
    ptag_store(tag, &t);
    const char text[] = {'W', 'A', 'i', '1', TXT_PARA_END};
    MEMHANDLE b = mem_h_alloc(tag, sizeof text);
    if (!b)
        return;
    memcpy(mem_lock(b, 1), text, sizeof text);
    mem_lock(b, 0);
    mem_h_set_type(b, tag);
    mem_h_set_flags(b, TB_CHANGED);
    uint32_t before = free_nodes();
    CPAREA area{0, 0, 5000, 5000, 0};
    g_cp.set = CPSETTINGS{1, 1, 0, 0, 0, 0, 0, 0};
    g_cp.chain_first = g_cp.chain_last = 0;
    g_cp.line_count = 0;
    uint16_t pos = 0, lines = 0;
    ts_compose_column(&area, 1, b, 0, 0, &pos, &lines);
    probe.lines = g_cp.line_count;
    if (g_cp.line_count == 1) {
        LINEHDR *h = ts_line_hdr(g_cp.lines[0].node);
        RUNNODE *run = h ? ts_run_node(h->first_run) : nullptr;
        if (run) {
            probe.run_width = run->r.width;
            probe.run_count = run->r.count;
        }
    }
    // The lines become a frame's, and freeing the frame's lines through the
    // document model gives every node back.
    NEARPTR f = pool_take_box();
    if (f) {
        frame_init_empty(f);
        frame_host(f)->lines = g_cp.chain_first;
        g_cp.chain_first = g_cp.chain_last = 0;
        g_cp.line_count = 0;
        frame_free_lines(f);
        probe.nodes_back = free_nodes() == before;
    }
}

// Page formatting as the driver brackets it: keys are refused, Escape
// raises the abort request, the abort check stops the walk.
void formatting_probe() {
    if (!ts_driver_hooks.formatting || !ts_driver_hooks.abort_check)
        return;
    ts_driver_hooks.formatting(ts_driver_hooks.ctx, 1);
    probe.long_op_while = app_long_op;
    kbd_queue_reset();
    app_main_message(app_main_hwnd, WM_KEYDOWN, 'A', 0x1E << 16);
    probe.key_refused = kbd_queue_pending() == 0;
    app_main_message(app_main_hwnd, WM_CHAR, 27, static_cast<LPARAM>(1) << 16);
    probe.abort_seen = ts_driver_hooks.abort_check(ts_driver_hooks.ctx);
    ts_driver_hooks.formatting(ts_driver_hooks.ctx, 0);
    probe.long_op_after = app_long_op;
}

LRESULT probe_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_COMMAND && wp == 1) {
        probe.ran = true;
        compose_probe();
        formatting_probe();
        return 0;
    }
    return DefWindowProc(w, msg, wp, lp);
}

} // namespace

TEST(LmwinComposer, AfterStartUpComposesWithTheWidthTableAndFormatsAsALongOperation) {
    std::map<int, int> afm = afm_widths("NimbusRoman-Regular");
    ASSERT_FALSE(afm.empty());
    LmwinHome home;
    ASSERT_EQ(home.setup(), 0);
    std::string log;
    ASSERT_TRUE(lmwin_run_here(home, "ComposeProbe", probe_proc, "window class=ComposeProbe\ncommand 1\n"
                             "window class=LMWinMain\nmenu \"File\" \"Exit\"\n", {}, &log));
    std::stringstream run_log;
    run_log << std::ifstream(log).rdbuf();
    ASSERT_TRUE(probe.ran) << run_log.str();
    EXPECT_NE(run_log.str().find("composition: fonts of "), std::string::npos) << run_log.str();
    EXPECT_TRUE(probe.width_table);
    EXPECT_TRUE(probe.hooks);
    EXPECT_TRUE(probe.free_lines);
    // The run's width is the width table's: each letter w em units at 24
    // points is w x 48 / 120 in 1/1200 inch.
    ASSERT_EQ(probe.lines, 1);
    int sum = 0;
    for (char c : {'W', 'A', 'i', '1'})
        sum += afm[c] * 48 / 120;
    EXPECT_EQ(probe.run_width, sum);
    EXPECT_EQ(probe.run_count, 4);
    EXPECT_TRUE(probe.nodes_back);
    EXPECT_EQ(probe.long_op_while, 1);
    EXPECT_EQ(probe.key_refused, 1);
    EXPECT_EQ(probe.abort_seen, 1) << "Escape while formatting stops the walk";
    EXPECT_EQ(probe.long_op_after, 0);
}
