// Stand-alone driver for fuzz targets when libFuzzer is not available.
// Runs every file of the corpus folders given, then a fixed number of inputs
// made by mutating them (or random bytes when there is no corpus). The seed
// is fixed, so a failure repeats. It fails when no input got past the
// reader's first checks (no call of fuzz_accepted()): such a run tried the
// entry checks alone.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "fuzz_accept.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

namespace {

unsigned long accepted_inputs = 0;

bool load_corpus(const std::vector<std::string> &dirs, std::vector<std::vector<uint8_t>> &corpus) {
    for (const auto &d : dirs) {
        std::error_code ec;
        if (!std::filesystem::exists(d, ec)) {
            std::fprintf(stderr, "fuzz driver: no seeds at %s\n", d.c_str());
            return false;
        }
        if (std::filesystem::is_regular_file(d, ec)) {
            std::ifstream in(d, std::ios::binary);
            corpus.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            continue;
        }
        // In name order, so that a run repeats wherever the folder was made.
        std::vector<std::filesystem::path> files;
        for (const auto &e : std::filesystem::directory_iterator(d, ec))
            if (e.is_regular_file())
                files.push_back(e.path());
        std::sort(files.begin(), files.end());
        for (const auto &f : files) {
            std::ifstream in(f, std::ios::binary);
            corpus.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
    }
    return true;
}

void mutate(std::vector<uint8_t> &buf, std::mt19937 &rng) {
    std::uniform_int_distribution<int> kind(0, 5);
    int steps = 1 + static_cast<int>(rng() % 8);
    for (int i = 0; i < steps; ++i) {
        switch (kind(rng)) {
        case 0: // flip a bit
            if (!buf.empty())
                buf[rng() % buf.size()] ^= static_cast<uint8_t>(1u << (rng() % 8));
            break;
        case 1: // set a byte to an interesting value
            if (!buf.empty()) {
                static const uint8_t vals[] = {0, 1, 0x7f, 0x80, 0xff, 24, 25, 26, 27, 13, 10};
                buf[rng() % buf.size()] = vals[rng() % sizeof vals];
            }
            break;
        case 2: // insert random bytes
        {
            size_t pos = buf.empty() ? 0 : rng() % (buf.size() + 1);
            size_t n = 1 + rng() % 16;
            for (size_t k = 0; k < n; ++k)
                buf.insert(buf.begin() + static_cast<std::ptrdiff_t>(pos), static_cast<uint8_t>(rng()));
            break;
        }
        case 3: // erase a range
            if (!buf.empty()) {
                size_t pos = rng() % buf.size();
                size_t n = 1 + rng() % std::min<size_t>(32, buf.size() - pos);
                buf.erase(buf.begin() + static_cast<std::ptrdiff_t>(pos),
                          buf.begin() + static_cast<std::ptrdiff_t>(pos + n));
            }
            break;
        case 4: // truncate
            if (!buf.empty())
                buf.resize(rng() % buf.size());
            break;
        default: // overwrite a 16-bit little-endian word with an edge value
            if (buf.size() >= 2) {
                static const uint16_t words[] = {0, 1, 0x7fff, 0x8000, 0xffff, 0x00ff, 0x0100};
                size_t pos = rng() % (buf.size() - 1);
                uint16_t w = words[rng() % (sizeof words / sizeof words[0])];
                buf[pos] = static_cast<uint8_t>(w);
                buf[pos + 1] = static_cast<uint8_t>(w >> 8);
            }
            break;
        }
    }
}

} // namespace

extern "C" void fuzz_accepted(void) {
    accepted_inputs++;
}

int main(int argc, char **argv) {
    long runs = 10000;
    unsigned seed = 1;
    std::vector<std::string> dirs;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--runs=", 7) == 0)
            runs = std::strtol(argv[i] + 7, nullptr, 10);
        else if (std::strncmp(argv[i], "--seed=", 7) == 0)
            seed = static_cast<unsigned>(std::strtoul(argv[i] + 7, nullptr, 10));
        else
            dirs.emplace_back(argv[i]);
    }
    std::vector<std::vector<uint8_t>> corpus;
    if (!load_corpus(dirs, corpus))
        return 1;
    // As with libFuzzer, an empty input still comes at a valid address.
    static const uint8_t no_bytes[1] = {0};
    auto run = [](const std::vector<uint8_t> &in) {
        LLVMFuzzerTestOneInput(in.empty() ? no_bytes : in.data(), in.size());
    };
    for (const auto &c : corpus)
        run(c);
    std::mt19937 rng(seed);
    std::vector<uint8_t> buf;
    for (long r = 0; r < runs; ++r) {
        if (!corpus.empty() && rng() % 8 != 0) {
            buf = corpus[rng() % corpus.size()];
        } else {
            buf.resize(rng() % 512);
            for (auto &b : buf)
                b = static_cast<uint8_t>(rng());
        }
        mutate(buf, rng);
        run(buf);
    }
    if (accepted_inputs == 0) {
        std::printf("fuzz driver: %zu corpus inputs, %ld mutated inputs: none got past the reader's first "
                    "checks\n",
                    corpus.size(), runs);
        return 1;
    }
    std::printf("fuzz driver: %zu corpus inputs, %ld mutated inputs, %lu accepted, no fault\n", corpus.size(),
                runs, accepted_inputs);
    return 0;
}
