// A letter typed on page 150 of a chapter of about 300 pages, once where the
// paragraph keeps its line count and once where the letter adds a line (the
// lines below move down), each against formatting pages 1-150 of the same
// chapter. The chapter is that of the text-editing tests: paragraphs of
// four-letter words on small pages, composed on a width table of fixed
// widths, drawn on a screen that takes text as the program's does. Prints
// the times and the ratios (the goal: a keystroke below 1 % of the format).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "compose/driver.h"
#include "model/page.h"
#include "render/textrun.h"
#include "render/view.h"
#include "text_fixture.h"

namespace {

constexpr int kPages = 300;
constexpr int kEditPage = 149; // page 150, counted from 0

class Chapter : public TextTest {
  public:
    void TestBody() override {}
    void up(void) {
        SetUp();
        // The test fixture keeps a record of every frame composed, which
        // would grow over the runs: the program keeps none.
        ts_driver_hooks.frame_composed = nullptr;
        composed.clear();
        std::vector<MEMHANDLE> b;
        for (int i = 0; i < 520; i++)
            b.push_back(para(words(60, i), body));
        first = flow(b);
        chapter(first);
        pages_up_to(kPages);
        ts_format_to_page(kEditPage);
        cur_page = page_at(kEditPage);
        cur_page_no = kEditPage;
        pf = page_frame();
        // The program's screen: whole runs with their advances (one call a
        // run), the end of a paragraph in its own mark.
        rnd_text_dev.takes_runs = 1;
        rnd_text_dev.end_mark = 1;
        // A paragraph that ends on the page above its foot, its last line
        // filled up to where one more letter takes a line of its own (the
        // lines below then move down, the page's last going on to the next).
        ending = ending_block();
        if (!ending)
            return;
        int before = lines_of(ending);
        for (int k = 0; k < 80 && lines_of(ending) == before; k++) {
            place_end();
            type({ch('x')});
        }
        bool grew = lines_of(ending) != before;
        type({key(0x0E08)});
        line_grows = grew && lines_of(ending) == before;
    }
    void down(void) { TearDown(); }
    // Formats pages 1-150 afresh.
    void format(void) {
        ts_driver_reset();
        cur_page_no = -1;
        ts_format_to_page(kEditPage);
        cur_page = page_at(kEditPage);
        cur_page_no = kEditPage;
    }
    // The cursor in the first paragraph that starts on the edit page.
    void place(int from_end) {
        FRAMEREC *f = frame_host(pf);
        FARPTR node = f->lines;
        MEMHANDLE block = 0;
        for (int guard = 0; node && guard < 10000 && !block; guard++) {
            LINEHDR h = *ts_line_hdr(node);
            if ((h.kind & LN_KIND_MASK) == LN_LINE && (h.kind & LN_PARA_START))
                block = h.para;
            node = h.next;
        }
        uint16_t at = (uint16_t)(mem_h_size(block) - 1 - from_end);
        g_model.text_sel = TEXTSEL{pf, block, at, block, at};
    }
    void type(const std::vector<Key> &k) { keys(k); }
    // The first paragraph whose last line on the page has another line
    // after it.
    MEMHANDLE ending_block(void) {
        FRAMEREC *f = frame_host(pf);
        for (FARPTR node = f->lines; node; node = ts_line_hdr(node)->next) {
            LINEHDR h = *ts_line_hdr(node);
            if ((h.kind & LN_KIND_MASK) == LN_LINE && h.next && ts_line_hdr(h.next)->para != h.para)
                return h.para;
        }
        return 0;
    }
    int lines_of(MEMHANDLE block) {
        int n = 0;
        FRAMEREC *f = frame_host(pf);
        for (FARPTR node = f->lines; node; node = ts_line_hdr(node)->next) {
            LINEHDR h = *ts_line_hdr(node);
            n += (h.kind & LN_KIND_MASK) == LN_LINE && h.para == block;
        }
        return n;
    }
    // The cursor at the end of that paragraph's text.
    void place_end(void) {
        uint16_t at = (uint16_t)(mem_h_size(ending) - 1);
        g_model.text_sel = TEXTSEL{pf, ending, at, ending, at};
    }
    MEMHANDLE ending = 0;
    bool line_grows = false;
};

Chapter *g_chapter = nullptr;

double seconds(void (*fn)(), int runs) {
    std::vector<double> t;
    for (int i = 0; i < runs; i++) {
        auto a = std::chrono::steady_clock::now();
        fn();
        auto b = std::chrono::steady_clock::now();
        t.push_back(std::chrono::duration<double>(b - a).count());
    }
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void do_format() {
    g_chapter->format();
}
void do_letter() {
    g_chapter->place(120);
    g_chapter->type({ch('x')});
    g_chapter->type({key(0x0E08)});
}
void do_line() {
    if (!g_chapter->ending)
        return;
    g_chapter->place_end();
    g_chapter->type({ch('x')});
    g_chapter->type({key(0x0E08)});
}

void BM_Format150(benchmark::State &state) {
    for (auto _ : state)
        do_format();
}
void BM_LetterKeepingLines(benchmark::State &state) {
    for (auto _ : state)
        do_letter();
}
void BM_LetterAddingALine(benchmark::State &state) {
    for (auto _ : state)
        do_line();
}
BENCHMARK(BM_Format150)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LetterKeepingLines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LetterAddingALine)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    Chapter c;
    c.up();
    g_chapter = &c;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    // Each round times the format and both edits one after the other, so
    // that the ratios are taken of times measured together.
    struct Figures {
        double format, letter, line, letter_ratio, line_ratio;
    };
    auto measure = [](int rounds) {
        std::vector<double> f, l, n, lr, nr;
        for (int r = 0; r < rounds; r++) {
            double format = seconds(do_format, 3);
            // The edits run as a typed letter and its Backspace: half of
            // each is one keystroke.
            double letter = seconds(do_letter, 5) / 2;
            double line = seconds(do_line, 5) / 2;
            f.push_back(format);
            l.push_back(letter);
            n.push_back(line);
            lr.push_back(letter / format);
            nr.push_back(line / format);
        }
        return Figures{median(f), median(l), median(n), median(lr), median(nr)};
    };
    Figures screen = measure(15);
    std::printf("format pages 1-150: %.2f ms\n", screen.format * 1e3);
    std::printf("a letter on page 150 keeping the line count: %.3f ms (%.2f %% of the format)\n",
                screen.letter * 1e3, 100 * screen.letter_ratio);
    std::printf("a letter on page 150 adding a line: %.3f ms (%.2f %% of the format)\n", screen.line * 1e3,
                100 * screen.line_ratio);
    if (!c.line_grows)
        std::printf("(the letter did not add a line: the chapter is not as this bench expects)\n");
    // The test screen, which takes one character a call.
    rnd_text_dev.takes_runs = 0;
    Figures chars = measure(7);
    rnd_text_dev.takes_runs = 1;
    std::printf("a screen taking characters: %.3f ms (%.2f %%) and %.3f ms (%.2f %%)\n", chars.letter * 1e3,
                100 * chars.letter_ratio, chars.line * 1e3, 100 * chars.line_ratio);
    // The same without the screen: the composition and comparison alone.
    int16_t ws = g_view.ws;
    g_view.ws = 0;
    Figures bare = measure(7);
    g_view.ws = ws;
    std::printf("without drawing: %.3f ms (%.2f %%) and %.3f ms (%.2f %%)\n", bare.letter * 1e3,
                100 * bare.letter_ratio, bare.line * 1e3, 100 * bare.line_ratio);
    g_chapter = nullptr;
    c.down();
    return 0;
}
