// Characters per second of the ragged and justified fillers with kerning on
// and off, and lines per second of line composition, on a long synthetic
// text measured with a proportional width table that has kerning pairs.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "model/model.h"
#include "shell/lmalert.h"
#include "shell/lmmem.h"
#include "shell/lmutil.h"
#include "typeset/typeset.h"

namespace {

// Widths of a book face at 10 points in 1/1200 inch, by character class.
struct Table {
    uint16_t widths[192];
    std::vector<uint8_t> kern;
    Table() {
        for (int c = 32; c < 224; c++) {
            uint16_t w = 83;
            if (c == ' ')
                w = 42;
            else if (strchr("ijlt.,;:!'|", c))
                w = 46;
            else if (strchr("frs-()[]", c))
                w = 56;
            else if (strchr("mwMW@", c))
                w = 125;
            else if (c >= 'A' && c <= 'Z')
                w = 102;
            else if (c >= '0' && c <= '9')
                w = 83;
            else if (c >= 128)
                w = 90;
            widths[c - 32] = w;
        }
        // Pair lists for a few first characters, second characters ascending.
        const struct {
            char first;
            const char *seconds;
            int16_t adjust;
        } pairs[] = {{'A', "TVWYv", -12},
                     {'F', ",.a", -10},
                     {'L', "TVWY", -14},
                     {'P', ",.A", -12},
                     {'T', ",-.acemorsuwy", -14},
                     {'V', ",-.aeo", -12},
                     {'W', ",.aeo", -9},
                     {'Y', ",-.aeo", -13},
                     {'f', "f", -3},
                     {'r', ",.", -6},
                     {'v', ",.", -7},
                     {'y', ",.", -7}};
        kern.assign(384, 0);
        for (const auto &p : pairs) {
            uint16_t at = (uint16_t)kern.size();
            kern[2 * (p.first - 32)] = (uint8_t)at;
            kern[2 * (p.first - 32) + 1] = (uint8_t)(at >> 8);
            for (const char *s = p.seconds; *s; s++) {
                kern.push_back((uint8_t)*s);
                kern.push_back((uint8_t)p.adjust);
                kern.push_back((uint8_t)((uint16_t)p.adjust >> 8));
            }
            kern.push_back(0);
        }
    }
};

Table table;

int select_font(void *, const TSFONTREQ *req, TSFONT *out) {
    out->widths = table.widths;
    out->kern = table.kern.data();
    out->kern_bytes = (uint16_t)table.kern.size();
    out->ascent = 110;
    out->descent = 30;
    out->size = req->size;
    return 1;
}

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
    Setup() {
        alert_rec_install(0);
        near_heap_init();
        mem_ems_init(-1, 0);
        mem_pages_init();
        mem_far_add_segments(2);
        ts_init();
        TSFONTHOST fh{nullptr, select_font};
        ts_set_font_host(&fh);
        text = make_text(16000);
        block = mem_h_alloc(0, (uint32_t)text.size());
        memcpy(mem_lock(block, 1), text.data(), text.size());
        mem_lock(block, 0);
        tag.font_slot = 1;
        tag.point_size = 10;
        tag.norm_space = 1000;
        tag.d_norm_space = 42;
        tag.d_min_space = 25;
        tag.d_max_space = 90;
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
