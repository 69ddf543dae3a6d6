// Rates of the filters, for comparison between builds: tagged text
// imported through TAGTEXT.WLD and the program's call-backs (and the
// reader alone), and EPS bounding boxes found by the line-art filter's
// finder against Ghostscript's bounding-box device on the same file.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "docfiles/fltcall.h"
#include "docfiles/fltreg.h"
#include "docfiles/fltshim.h"
#include "dos/dos.h"
#include "epsmeta/epsbox.h"
#include "model/model.h"
#include "shell/lmalert.h"
#include "shell/lmmsg.h"
#include "shell/lmutil.h"
#include "tagtext/tagtext.h"

namespace {

namespace fs = std::filesystem;

// Three measurements share this file. The import benchmark runs text files through the filter and
// the program's paged memory, which World sets up; the reader benchmark parses the same kind of
// text straight from a string and needs no World; the EPS benchmark uses World just for its
// folder. Callback structures feed the reader and the box finder, each with a context pointer that
// holds the position or the descriptor. The size here is 20,971,520 bytes, or 5,242,880 for each
// of the four imports.
const size_t TEXT_BYTES = 20u << 20;
// The paged memory holds a chapter's texts, not 20 MB at once: the import
// runs over four files of 5 MB, each text freed before the next.
const int TEXT_FILES = 4;

// Tagged text of `bytes`: paragraphs of about 2000 bytes with tag lines,
// codes and UTF-8 characters.
std::string make_text(size_t bytes = TEXT_BYTES) {
    std::string para = "@Body Text = ";
    while (para.size() < 2000)
        para += "Words <B>in bold<D>, caf\xC3\xA9 and <I>italic<D> text<R>that goes on. ";
    para += "\r\n\r\n";
    std::string all;
    all.reserve(bytes + para.size());
    // Whole paragraphs are appended, so the result may run past the requested size by less than
    // one paragraph; the reserve above allows for that.
    while (all.size() < bytes)
        all += para;
    return all;
}

// The constructor's order matters: the environment is set before the DOS layer starts, the drive
// is mapped before C: paths are used, and memory is set up before the model and its tags.
struct World {
    std::string dir;
    World() {
        char tmpl[] = "/tmp/bench_filters_XXXXXX";
        dir = mkdtemp(tmpl);
        fs::create_directories(dir + "/win");
        fs::create_directories(dir + "/prog");
        setenv("MIRVO_WINDIR", (dir + "/win").c_str(), 1);
        dos_init();
        // Drives count from 0 for A:, so 2 is C:, where the scan, the overflow file and the import
        // look.
        dos_map_drive(2, (dir + "/prog").c_str());
        // The filter has to be in the folder before flt_scan searches it.
        fs::copy_file(std::string(MIRVO_DIST_DIR) + "/TAGTEXT.WLD", dir + "/prog/TAGTEXT.WLD");
        flt_scan("C:\\", FLT_MAKER_TEXT);
        std::ofstream(dir + "/prog/PART.TXT", std::ios::binary) << make_text(TEXT_BYTES / TEXT_FILES);
        alert_rec_install(0);
        near_heap_init();
        mem_ems_init(0, 0);
        mem_pages_init();
        // Pages past expanded memory go to the overflow file, as in the program.
        mem_overflow_open("C:\\OVERFLOW.MEM");
        mem_far_add_segments(2);
        mru_init();
        model_init();
        // The default tag bears the same name as the tag that opens each generated paragraph.
        tag_list = &tag_lists[TAGLIST_BODY];
        tag_list->deflt = ptag_add_copy(0, "Body Text");
    }
    ~World() { fs::remove_all(dir); }
};

World &world(void) {
    static World w;
    return w;
}

void BM_TaggedTextImport(benchmark::State &state) {
    World &w = world();
    for (auto _ : state) {
        for (int part = 0; part < TEXT_FILES; part++) {
            int h = 0;
            dos_open("C:\\PART.TXT", DOS_OPEN_READ, &h);
            flt_set_current(FLT_KIND_TEXT, 0);
            flt_set_current_path("C:\\PART.TXT");
            txt_import_begin();
            // The text is read only if the check answers above zero; otherwise the handle stays 0,
            // which is tested as failure below.
            MEMHANDLE first = flt_shim_verify(static_cast<int16_t>(h), 0, 0) > 0
                                  ? flt_shim_read(static_cast<int16_t>(h), 0, 0)
                                  : 0;
            // The import is ended and the file closed before the result is looked at, so a failed
            // import leaves neither open.
            txt_import_end();
            dos_close(h);
            if (!first) {
                state.SkipWithError(
                    ("the import failed, status " + std::to_string(flt_current.status)).c_str());
                return;
            }
            // Freeing the chain here lets the next file reuse the paged memory.
            txt_free_chain(first);
        }
    }
    (void)w;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(TEXT_BYTES / TEXT_FILES) * TEXT_FILES);
}
BENCHMARK(BM_TaggedTextImport)->Unit(benchmark::kMillisecond);

struct MEMSRC {
    const std::string *data;
    size_t pos;
};

// Copies what is left, up to count, and moves the position on. With 5000 bytes left and requests
// of 4096 it returns 4096, then 904, then 0 for the end.
uint16_t mem_read(void *ctx, uint16_t count, uint8_t *buffer) {
    auto *m = static_cast<MEMSRC *>(ctx);
    size_t n = std::min<size_t>(count, m->data->size() - m->pos);
    memcpy(buffer, m->data->data() + m->pos, n);
    m->pos += n;
    return static_cast<uint16_t>(n);
}

void BM_TaggedTextReader(benchmark::State &state) {
    // Static, so the 20 MB text is built once even if the library enters this function repeatedly.
    static const std::string text = make_text();
    static TTREADER r;
    static uint8_t node[FLT_NODE_BYTES];
    for (auto _ : state) {
        MEMSRC m{&text, 0};
        TTSOURCE src{&m, mem_read};
        tt_reader_init(&r, &src, 1, 0, nullptr, FLT_MARKER_TEXT);
        TTPARA p;
        // The test comes after the read because p has no value until the first paragraph has been
        // read.
        do
            tt_read_para(&r, node, &p);
        while (!(p.flags & FLTPF_END));
        benchmark::DoNotOptimize(node);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_TaggedTextReader)->Unit(benchmark::kMillisecond);

// ---- EPS boxes ----

std::string eps_file(void) {
    // The header defers the box to the trailer, so the finder has to look beyond the comments at
    // the top. The strokes span 10 to 300 across and 20 to 239 up; the trailer's 9 19 301 240 is
    // that area widened by one on each side.
    std::string s = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: (atend)\n%%EndComments\n";
    for (int i = 0; i < 200; i++)
        s += "newpath " + std::to_string(10 + i) + " 20 moveto 300 " + std::to_string(40 + i) +
             " lineto stroke\n";
    s += "showpage\n%%Trailer\n%%BoundingBox: 9 19 301 240\n%%EOF\n";
    return s;
}

struct FILEIO {
    int fd;
};
// The end of the file and a read error both come back as 0, so the caller sees either as the end
// of the data.
uint16_t file_read(void *ctx, uint16_t count, uint8_t *buffer) {
    ssize_t n = read(static_cast<FILEIO *>(ctx)->fd, buffer, count);
    return n > 0 ? static_cast<uint16_t>(n) : 0;
}
int32_t file_seek(void *ctx, int32_t offset, int from_end) {
    return static_cast<int32_t>(
        lseek(static_cast<FILEIO *>(ctx)->fd, offset, from_end ? SEEK_END : SEEK_SET));
}

// Boxes a second that Ghostscript's bounding-box device finds, by running
// it a few times on the file.
double gs_boxes_per_second(const std::string &path) {
    // The rate includes starting the process each time. A run that fails makes the whole result 0,
    // which the caller takes as no rate to compare with.
    const int runs = 5;
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < runs; i++) {
        pid_t pid = fork();
        if (pid == 0) {
            int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            execlp("gs", "gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=bbox", path.c_str(),
                   static_cast<char *>(nullptr));
            // Reached only if gs cannot be started. Without it the child would carry on as a
            // second copy of the benchmark.
            _exit(127);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            return 0;
    }
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    return runs / secs;
}

void BM_EpsBoxes(benchmark::State &state) {
    World &w = world();
    std::string path = w.dir + "/prog/BENCH.EPS";
    std::ofstream(path, std::ios::binary) << eps_file();
    // Static, so Ghostscript is run for one measurement and not on each entry to the function.
    static double gs_rate = gs_boxes_per_second(path);
    for (auto _ : state) {
        FILEIO f{open(path.c_str(), O_RDONLY)};
        EPSIO io{&f, file_read, file_seek};
        EPSBOX box;
        if (!eps_find_box(&io, &box))
            state.SkipWithError("no box");
        close(f.fd);
        benchmark::DoNotOptimize(box);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    state.counters["boxes_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["gs_boxes_per_s"] = gs_rate;
    // kIsRate divides by the elapsed time, which turns this into a ratio of rates. For 1000 boxes
    // in 0.5 s against 20 a second: 1000 / 20 = 50, and 50 / 0.5 = 100 times as fast.
    state.counters["times_gs"] = benchmark::Counter(
        gs_rate > 0 ? static_cast<double>(state.iterations()) / gs_rate : 0, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_EpsBoxes);

} // namespace
