// Rates of the MultiMate filter on a document of 254 text blocks (the most
// block numbers allow): documents read into paragraph nodes and written
// back per second, in memory. No Linux program reads MultiMate documents,
// so the tagged-text reader on the same text (its codes typed the same
// way) is the yardstick: "tagtext_ratio" is its time over ours.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "mmfilter/mmfilter.h"
#include "tagtext/tagtext.h"

namespace {

typedef std::vector<uint8_t> Bytes;

struct MEMFILE {
    Bytes data;
};

uint16_t mem_read(void *ctx, uint32_t offset, uint16_t count, uint8_t *buffer) {
    auto *m = static_cast<MEMFILE *>(ctx);
    if (offset >= m->data.size())
        return 0;
    size_t n = std::min<size_t>(count, m->data.size() - offset);
    memcpy(buffer, m->data.data() + offset, n);
    return static_cast<uint16_t>(n);
}

uint16_t mem_write(void *ctx, uint32_t offset, uint16_t count, const uint8_t *bytes) {
    auto *m = static_cast<MEMFILE *>(ctx);
    if (m->data.size() < offset + count)
        m->data.resize(offset + count);
    memcpy(m->data.data() + offset, bytes, count);
    return count;
}

// One paragraph of typed text with codes, an item and a tag line.
const char PARAGRAPH[] = "@Body Text = Words <B>in bold<D>, <I>italic<D> and <$Fa note> text<R>that goes on. "
                         "More words to fill the line, and a few more of them. ";

MMBREADER g_blocks;
MMREADER g_reader;
MMWRITER g_writer;
uint8_t g_work[32776];
uint8_t g_node[FLT_NODE_BYTES];

// Reads every paragraph of a document; answers how many.
int read_doc(const MEMFILE &file, std::vector<Bytes> *paras) {
    MMFILE f{const_cast<MEMFILE *>(&file), mem_read, nullptr};
    mm_breader_init(&g_blocks, &f, g_work, sizeof g_work);
    mm_reader_init(&g_reader, &g_blocks, 0, nullptr, FLT_MARKER_TEXT);
    int n = 0;
    MMPARA p;
    do {
        mm_read_para(&g_reader, g_node, &p);
        if (paras)
            paras->emplace_back(g_node, g_node + p.length);
        n++;
    } while (!(p.flags & FLTPF_END) && !p.status);
    return n;
}

struct SAMPLE {
    MEMFILE file;             // the MultiMate document
    std::vector<Bytes> paras; // its paragraphs as read
    std::string tagged;       // the same text as tagged text
};

const SAMPLE &sample(void) {
    static SAMPLE s = [] {
        SAMPLE s;
        // As many paragraphs as 254 text blocks hold.
        std::string text;
        MEMFILE doc;
        for (int k = 1;; k++) {
            Bytes src(text.begin(), text.end());
            src.push_back(0xAE);
            // One page per six blocks: lay it out through the writer.
            MEMFILE plain;
            MMFILE f{&plain, mem_read, mem_write};
            mm_writer_init(&g_writer, &f, g_work, sizeof g_work, nullptr);
            for (int i = 0; i < k; i++) {
                for (const char *c = PARAGRAPH; *c; c++)
                    mm_put_byte(&g_writer, static_cast<uint8_t>(*c));
                mm_put_byte(&g_writer, 0xAE);
            }
            if (!mm_writer_finish(&g_writer))
                break;
            doc = plain;
            s.tagged.clear();
            for (int i = 0; i < k; i++)
                s.tagged += std::string(PARAGRAPH) + "\r\n\r\n";
        }
        s.file = doc;
        read_doc(s.file, &s.paras);
        return s;
    }();
    return s;
}

struct MEMSRC {
    const std::string *data;
    size_t pos;
};

uint16_t tt_read(void *ctx, uint16_t count, uint8_t *buffer) {
    auto *m = static_cast<MEMSRC *>(ctx);
    size_t n = std::min<size_t>(count, m->data->size() - m->pos);
    memcpy(buffer, m->data->data() + m->pos, n);
    m->pos += n;
    return static_cast<uint16_t>(n);
}

double tagged_seconds(const std::string &text, int runs) {
    static TTREADER r;
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < runs; i++) {
        MEMSRC m{&text, 0};
        TTSOURCE src{&m, tt_read};
        tt_reader_init(&r, &src, 0, 0, nullptr, FLT_MARKER_TEXT);
        TTPARA p;
        do
            tt_read_para(&r, g_node, &p);
        while (!(p.flags & FLTPF_END));
        benchmark::DoNotOptimize(g_node);
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / runs;
}

void BM_MultiMateRead(benchmark::State &state) {
    const SAMPLE &s = sample();
    for (auto _ : state)
        benchmark::DoNotOptimize(read_doc(s.file, nullptr));
    auto t0 = std::chrono::steady_clock::now();
    const int runs = 20;
    for (int i = 0; i < runs; i++)
        read_doc(s.file, nullptr);
    double ours = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / runs;
    state.counters["documents_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["text_blocks"] = static_cast<double>(s.file.data.size() / MM_BLOCK - 2);
    state.counters["tagtext_ratio"] = tagged_seconds(s.tagged, runs) / ours;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(s.file.data.size()));
}
BENCHMARK(BM_MultiMateRead)->Unit(benchmark::kMillisecond);

void BM_MultiMateWrite(benchmark::State &state) {
    const SAMPLE &s = sample();
    MEMFILE out;
    out.data.reserve(256 * MM_BLOCK);
    for (auto _ : state) {
        out.data.clear();
        MMFILE f{&out, mem_read, mem_write};
        mm_writer_init(&g_writer, &f, g_work, sizeof g_work, nullptr);
        for (const Bytes &p : s.paras)
            mm_write_para(&g_writer, p.data(), p.size());
        benchmark::DoNotOptimize(mm_writer_finish(&g_writer));
    }
    state.counters["documents_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(s.file.data.size()));
}
BENCHMARK(BM_MultiMateWrite)->Unit(benchmark::kMillisecond);

} // namespace
