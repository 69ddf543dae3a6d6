// Equations per second: 1,000 generated sources (fractions, scripts,
// radicals, limits, delimiters and piles) tokenized, reduced, laid out and
// written as draw lists, with fixed-width fonts.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "eqn/eqn.h"

namespace {

uint16_t widths[192];

int select_font(void *, const TSFONTREQ *req, TSFONT *out) {
    *out = TSFONT{};
    out->widths = widths;
    out->ascent = (uint16_t)(req->size * 12);
    out->descent = (uint16_t)(req->size * 4);
    out->size = req->size;
    return 1;
}

std::vector<std::string> sources() {
    const char *parts[] = {"x over y",
                           "a sub i sup 2",
                           "sqrt {b sup 2 - 4ac}",
                           "sum from i=0 to n x sub i",
                           "left ( a over b right )",
                           "pile { a above b above c }",
                           "alpha + beta",
                           "int from 0 to 1 f(x) dx"};
    std::mt19937 rng(7);
    std::vector<std::string> v;
    for (int i = 0; i < 1000; i++) {
        std::string s;
        int n = 1 + (int)(rng() % 4);
        for (int k = 0; k < n; k++)
            s += std::string(k ? " + " : "") + "{" + parts[rng() % 8] + "}";
        v.push_back(s);
    }
    return v;
}

void BM_FormatEquations(benchmark::State &state) {
    for (uint16_t &w : widths)
        w = 100;
    std::vector<std::string> src = sources();
    std::vector<uint8_t> area(EQN_NODE_AREA);
    static uint8_t out[EQN_BUILD_BYTES];
    TSFONTHOST fonts{nullptr, select_font};
    for (auto _ : state) {
        for (const std::string &s : src) {
            eqn_begin((const uint8_t *)s.data(), area.data(), EQN_NODE_AREA);
            if (!eqn_tokenize(0, (uint16_t)s.size()) || !eqn_parse(g_eqn.head))
                continue;
            g_eqn.fonts = &fonts;
            g_eqn.sym_face = 9;
            g_eqn.base_size = 10;
            g_eqn.sub_size = g_eqn.sup_size = 7;
            EQNFONT f{0, 0, 1, 10, EQN_STYLE_ITALIC, 0, 0};
            eqn_layout(g_eqn.head, &f);
            int16_t w, a, d;
            benchmark::DoNotOptimize(eqn_emit(g_eqn.head, &f, &w, &a, &d, out, sizeof out));
        }
    }
    state.SetItemsProcessed(state.iterations() * (int64_t)src.size());
}
BENCHMARK(BM_FormatEquations);

} // namespace
