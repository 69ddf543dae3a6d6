// Replace All of a word over a chapter of about 300 pages (520 paragraphs
// of some 60 four-letter words, the word once in each), page by page as the
// command walks it, beside GNU sed replacing the same word in the same plain
// text: the two times and their ratio. The chapter is that of the
// text-editing tests, composed on a width table of fixed widths.
#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "alert/alert.h"
#include "compose/driver.h"
#include "edit/search.h"
#include "model/page.h"
#include "text_fixture.h"

namespace {

constexpr int kPages = 340, kParagraphs = 520;

class Chapter : public TextTest {
  public:
    void TestBody() override {}
    void up(void) {
        SetUp();
        std::vector<MEMHANDLE> b;
        for (int i = 0; i < kParagraphs; i++) {
            std::string p = words(30, i) + " marker " + words(30, i + kParagraphs);
            plain += p + "\n";
            b.push_back(para(p, body));
        }
        first = flow(b);
        chapter(first);
        pages_up_to(kPages);
        ts_format_to_page(0);
        cur_page = page_list;
        cur_page_no = 0;
        pf = page_frame();
    }
    void down(void) { TearDown(); }
    // Paragraphs holding the word.
    int holding(const char *word) {
        int n = 0;
        for (MEMHANDLE b = first; b; b = mem_h_next(b)) {
            const char *p = reinterpret_cast<const char *>(mem_h_addr(b));
            if (p && std::string(p, mem_h_size(b)).find(word) != std::string::npos)
                n++;
        }
        return n;
    }
    size_t pages_count(void) { return pages().size(); }
    std::string plain;
};

Chapter *g_chapter = nullptr;
std::string folder;
double replace_seconds = 0, peer_seconds = 0;

// Replaces every `from` by `to` from the chapter's start, unasked.
void replace_all(const char *from, const char *to) {
    srch_spec = SRCHSPEC{};
    srch_spec.item_type = 8;
    srch_spec.kind = SRCH_KIND_TEXT;
    strcpy(srch_spec.search_text, from);
    strcpy(srch_spec.replace_text, to);
    srch_run(SRCH_BTN_REPLACE, 1);
    alert_reset();
}

void BM_ReplaceAll(benchmark::State &state) {
    bool forth = true;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        replace_all(forth ? "marker" : "signal", forth ? "signal" : "marker");
        replace_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(replace_seconds);
        forth = !forth;
    }
}

void BM_SedReplace(benchmark::State &state) {
    std::string in = folder + "/plain.txt";
    FILE *f = std::fopen(in.c_str(), "wb");
    std::fwrite(g_chapter->plain.data(), 1, g_chapter->plain.size(), f);
    std::fclose(f);
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        pid_t pid = fork();
        if (pid == 0) {
            freopen(in.c_str(), "rb", stdin);
            freopen("/dev/null", "wb", stdout);
            execlp("sed", "sed", "s/marker/signal/gI", static_cast<char *>(nullptr));
            _exit(127);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        peer_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(peer_seconds);
    }
}

} // namespace

BENCHMARK(BM_ReplaceAll)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SedReplace)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
    char tmpl[] = "/tmp/srchbXXXXXX";
    if (!mkdtemp(tmpl))
        return 1;
    folder = tmpl;
    setenv("LC_ALL", "C", 1);
    Chapter c;
    c.up();
    g_chapter = &c;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // One more run: every paragraph's word is replaced.
    replace_all("marker", "signal");
    std::printf("paragraphs replaced: %d of %d, on %d pages\n", c.holding("signal"), kParagraphs,
                static_cast<int>(c.pages_count()));
    if (replace_seconds > 0 && peer_seconds > 0)
        std::printf("replace all %.3f s, sed %.3f s, ratio %.1f\n", replace_seconds, peer_seconds,
                    replace_seconds / peer_seconds);
    g_chapter = nullptr;
    c.down();
    std::filesystem::remove_all(folder);
    return 0;
}
