// Characters per second of the ragged and justified fillers with kerning on
// and off, and lines per second of line composition, on a long synthetic
// text measured with the roman face of the built width table (ENVIRON.WID
// of the program directory, with its kerning pairs) through the composer's
// font entries, on the memory lmwin sets up with its default switches.
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "compose/fonts.h"
#include "docfiles/dfhost.h"
#include "docfiles/widtable.h"
#include "dos/dos.h"
#include "model/model.h"
#include "render/fonts.h"
#include "shell/lmalert.h"
#include "shell/lmmem.h"
#include "shell/lmmsg.h"
#include "shell/lmutil.h"
#include "typeset/typeset.h"

namespace {

const uint16_t ROMAN_FACE = 14;

std::vector<uint8_t> make_text(size_t chars) {
    static const char *syll[] = {"the", "Ta", "ver", "Wo", "ly", "al", "ion", "fe", "At", "ra", "mo", "ny",
                                 "Yo",  "pe", "st",  "ic", "LT", "of", "ar",  "we", "ki", "VA", "ed", "ry"};
    std::mt19937 rng(7);
    std::string s;
    while (s.size() < chars) {
        int n = 1 + (int)(rng() % 4);
        for (int i = 0; i < n; i++)
            s += syll[rng() % (sizeof syll / sizeof *syll)];
        s += rng() % 9 == 0 ? ", " : " ";
    }
    s.resize(chars);
    std::vector<uint8_t> b(s.begin(), s.end());
    b.push_back(TXT_PARA_END);
    return b;
}

struct Setup {
    MEMHANDLE block = 0;
    TAGREC tag{};
    std::vector<uint8_t> text;
    std::string work;
    Setup() {
        char tmpl[] = "/tmp/benchtypesetXXXXXX";
        work = mkdtemp(tmpl) ? tmpl : "/tmp";
        mkdir((work + "/win").c_str(), 0700);
        setenv("MIRVO_WINDIR", (work + "/win").c_str(), 1);
        dos_reset();
        dos_init();
        dos_map_drive(3, MIRVO_DIST_DIR); // D: the program directory
        dos_map_drive(4, work.c_str());   // E: the overflow file's folder
        df_host_defaults();
        // lmwin's memory: no /E switch, the page setting of a new LMWIN.INF,
        // the overflow file and two far-heap segments.
        alert_rec_install(0);
        near_heap_init();
        if (mem_ems_init(0, 9) != 0 || mem_pages_init() != 0 || mem_overflow_open("E:\\OVERFLOW.MEM") != 0) {
            fprintf(stderr, "bench_typeset: the memory set-up failed\n");
            exit(1);
        }
        mem_far_add_segments(2);
        mru_init();
        model_init();
        ts_init();
        strcpy(wid_path, "D:\\ENVIRON.WID");
        if (wid_load() == 0 || !wid_table.image) {
            fprintf(stderr, "bench_typeset: no width table ENVIRON.WID in %s\n", MIRVO_DIST_DIR);
            exit(1);
        }
        cp_use_render_fonts();
        text = make_text(16000);
        block = mem_h_alloc(0, (uint32_t)text.size());
        memcpy(mem_lock(block, 1), text.data(), text.size());
        mem_lock(block, 0);
        // Word spaces from the table's space width: 2/3 to twice it.
        tag.font_id = ROMAN_FACE;
        tag.point_size = 10;
        tag.style = 1;
        tag.norm_space = 1000;
        tag.min_space = 667;
        tag.max_space = 2000;
        ptag_metrics(&tag);
    }
    ~Setup() {
        mem_overflow_close();
        dos_reset();
        std::error_code ec;
        std::filesystem::remove_all(work, ec);
    }
};

Setup &setup() {
    static Setup s;
    return s;
}

// Composes the whole paragraph once; each line's nodes are given back.
int compose_all(int16_t measure) {
    Setup &s = setup();
    ts_para_begin(s.block, 0, 0, &s.tag);
    g_ts.para_width = measure;
    int lines = 0;
    for (;;) {
        if (!ts_reserve_nodes(TS_LINE_RESERVE))
            break;
        uint16_t r = ts_compose_line();
        ts_drop_line(g_ts.header);
        lines++;
        if (r & (TSR_PARA_END | TSR_NODES_OUT | TSR_NOTHING))
            break;
    }
    ts_para_end();
    return lines;
}

void fill(benchmark::State &state, uint16_t flags) {
    Setup &s = setup();
    s.tag.flags = (uint16_t)(flags | (state.range(0) ? TAGF_KERNING : 0));
    for (auto _ : state)
        benchmark::DoNotOptimize(compose_all(6000));
    state.SetItemsProcessed((int64_t)state.iterations() * (int64_t)s.text.size());
    state.SetLabel("characters");
}

void BM_FillRagged(benchmark::State &state) {
    fill(state, 0);
}
void BM_FillJustified(benchmark::State &state) {
    fill(state, TAGF_JUSTIFIED | TAGF_HYPHENATE);
}
BENCHMARK(BM_FillRagged)->ArgName("kerning")->Arg(0)->Arg(1);
BENCHMARK(BM_FillJustified)->ArgName("kerning")->Arg(0)->Arg(1);

void BM_ComposeLines(benchmark::State &state) {
    Setup &s = setup();
    s.tag.flags = TAGF_KERNING;
    int64_t lines = 0;
    for (auto _ : state)
        lines += compose_all((int16_t)state.range(0));
    state.SetItemsProcessed(lines);
    state.SetLabel("lines");
}
BENCHMARK(BM_ComposeLines)->ArgName("measure")->Arg(2400)->Arg(6000);

} // namespace
