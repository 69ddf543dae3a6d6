// Spell Check over a chapter of about 300 pages (3,000 paragraphs of some
// 50 words, a few of them misspelt), every unknown word answered Skip All
// as it is shown, beside hunspell -l listing the unknown words of the same
// plain text: the two times and their ratio.
#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "dos/dos.h"
#include "edit/spell.h"
#include "model/model.h"
#include "shell/lmmem.h"
#include "shell/lmmsg.h"
#include "shell/lmutil.h"
#include "spelleng/spelleng.h"

namespace {

const int kParagraphs = 3000, kWords = 50;
// Three of the 32 entries are misspelt on purpose (recieve, teh, mesage). Draws are near uniform,
// so 3,000 x 50 = 150,000 words give about 14,000 of these stops.
const char *const kText[] = {"pages",  "are",      "made",    "of",        "frames",  "and",     "hold",
                             "text",   "pictures", "a",       "paragraph", "tag",     "gives",   "each",
                             "its",    "font",     "spacing", "rules",     "the",     "chapter", "prints",
                             "on",     "paper",    "with",    "colours",   "recieve", "teh",     "mesage",
                             "column", "margin",   "header",  "footer"};
std::string folder;
double check_seconds = 0, peer_seconds = 0;
// Filled by BM_SpellCheck and written out by BM_HunspellList, so the spell check has to run first.
std::string plain;

// Seeding with the paragraph number makes the text the same on every run, so timings can be
// compared.
std::string paragraph(int n) {
    std::mt19937 rnd(static_cast<unsigned>(n));
    std::string p;
    for (int k = 0; k < kWords; k++) {
        if (k)
            p += ' ';
        p += kText[rnd() % (sizeof kText / sizeof kText[0])];
    }
    return p + ".";
}

// Posting leaves the command in the message queue for the dialog's own loop to take, instead of
// handling it inside this hook.
void skip_all(HWND dialog) {
    PostMessage(dialog, WM_COMMAND, 310, 0);
}

void BM_SpellCheck(benchmark::State &state) {
    // The memory layers come up before the model that allocates from them, and are shut down after
    // it. All of this stays outside the timed span.
    near_heap_init();
    mem_ems_init(-1, 0);
    mem_pages_init();
    mem_far_add_segments(2);
    mru_init();
    model_init();
    NEARPTR tag = ptag_alloc();
    TAGREC t{};
    t.point_size = 10;
    ptag_store(tag, &t);
    std::vector<MEMHANDLE> blocks;
    for (int i = 0; i < kParagraphs; i++) {
        std::string p = paragraph(i);
        plain += p + "\n";
        // The block ends in this mark where the plain text has a newline; it is added after the
        // copy to plain so that hunspell never reads it.
        p += '\x19';
        MEMHANDLE h = mem_h_alloc(tag, static_cast<uint32_t>(p.size()));
        memcpy(mem_h_addr(h), p.data(), p.size());
        mem_h_set_type(h, tag);
        // The first block has no predecessor; each later one is linked behind the last, so the
        // whole chain is reached from blocks[0].
        if (!blocks.empty())
            mem_h_link_after(blocks.back(), h);
        blocks.push_back(h);
    }
    NEARPTR file = chp_file_append(CHPK_TEXT, 0);
    chp_file_desc(file)->first_block = blocks[0];
    snprintf(spell_host.inf_path, sizeof spell_host.inf_path, "C:\\LMWIN.INF");
    spell_init();
    spell_fix_shown = skip_all;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        spell_run(1, 0);
        check_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(check_seconds);
    }
    spell_free();
    model_shutdown();
    mem_shutdown();
}

void BM_HunspellList(benchmark::State &state) {
    std::string in = folder + "/plain.txt";
    FILE *f = std::fopen(in.c_str(), "wb");
    std::fwrite(plain.data(), 1, plain.size(), f);
    std::fclose(f);
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        // The timed span covers starting the process and loading its dictionary as well as the
        // check itself.
        pid_t pid = fork();
        if (pid == 0) {
            freopen(in.c_str(), "rb", stdin);
            freopen("/dev/null", "wb", stdout);
            execlp("hunspell", "hunspell", "-d", "en_US", "-l", static_cast<char *>(nullptr));
            // Reached only when execlp fails; _exit ends the child without running the exit
            // handlers or flushing the stdio buffers copied from the parent.
            _exit(127);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        peer_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(peer_seconds);
    }
}

} // namespace

// A fixed count keeps the library from calling the function again to find one, which would append
// the text to plain a second time.
BENCHMARK(BM_SpellCheck)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HunspellList)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
    // A writable array, because mkdtemp puts the final name in place of the X's.
    char tmpl[] = "/tmp/spellbXXXXXX";
    if (!mkdtemp(tmpl))
        return 1;
    folder = tmpl;
    std::filesystem::create_directories(folder + "/win");
    FILE *ini = std::fopen((folder + "/win/WIN.INI").c_str(), "wb");
    std::fprintf(ini, "[Drives]\r\nC=%s\r\n", folder.c_str());
    std::fclose(ini);
    setenv("MIRVO_WINDIR", (folder + "/win").c_str(), 1);
    setenv("LC_ALL", "C", 1);
    dos_reset();
    dos_init();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Either time stays 0 if its benchmark was filtered out, and then no ratio is printed.
    if (check_seconds > 0 && peer_seconds > 0)
        std::printf("spell check %.2f s, hunspell -l %.2f s, ratio %.2f\n", check_seconds, peer_seconds,
                    check_seconds / peer_seconds);
    dos_reset();
    std::filesystem::remove_all(folder);
    return 0;
}
