// Writes the seed folder of a fuzz target:
//   fuzzseed OUT ITEM...
// OUT is emptied and filled with one file per input file: an ITEM that is a
// file is copied, a folder gives each of its regular files. "-p HEX" sets
// prefix bytes (for example "-p 03") that the files after it get in front of
// their bytes, for targets whose first bytes choose the reader; "-p" alone or
// "-p -" ends the prefix. A missing ITEM is an error: a target must never
// start without the seeds the build promised it.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

bool parse_hex(const std::string &hex, std::vector<char> &out) {
    out.clear();
    if (hex == "-")
        return true;
    if (hex.size() % 2)
        return false;
    for (size_t i = 0; i < hex.size(); i += 2) {
        char *end = nullptr;
        std::string pair = hex.substr(i, 2);
        long v = std::strtol(pair.c_str(), &end, 16);
        if (!end || *end)
            return false;
        out.push_back(static_cast<char>(v));
    }
    return true;
}

bool copy_one(const fs::path &from, const fs::path &dir, const std::vector<char> &prefix, std::string tag) {
    std::ifstream in(from, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "fuzzseed: cannot read %s\n", from.c_str());
        return false;
    }
    std::vector<char> bytes(prefix);
    bytes.insert(bytes.end(), std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    std::string name = (tag.empty() ? "" : tag + "-") + from.filename().string();
    fs::path to = dir / name;
    for (int n = 2; fs::exists(to); n++)
        to = dir / (name + "." + std::to_string(n));
    std::ofstream out(to, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
        std::fprintf(stderr, "fuzzseed: cannot write %s\n", to.c_str());
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: fuzzseed OUT [-p HEX] ITEM...\n");
        return 2;
    }
    fs::path dir = argv[1];
    std::error_code ec;
    fs::remove_all(dir, ec);
    fs::create_directories(dir, ec);
    if (ec) {
        std::fprintf(stderr, "fuzzseed: cannot make %s\n", dir.c_str());
        return 1;
    }
    std::vector<char> prefix;
    std::string tag;
    for (int i = 2; i < argc; i++) {
        if (std::strcmp(argv[i], "-p") == 0) {
            std::string hex = i + 1 < argc ? argv[i + 1] : "-";
            if (hex.empty() || !parse_hex(hex, prefix)) {
                hex = "-";
                prefix.clear();
            } else {
                i++;
            }
            tag = hex == "-" ? "" : hex;
            continue;
        }
        if (argv[i][0] == '=') {
            std::string hex = argv[i] + 1;
            long times = 1;
            if (size_t star = hex.find('*'); star != std::string::npos) {
                times = std::strtol(hex.c_str() + star + 1, nullptr, 10);
                hex.resize(star);
            }
            std::vector<char> one, bytes;
            bool ok = times > 0 && times <= 1000000 && parse_hex(hex, one);
            for (long t = 0; ok && t < times; t++)
                bytes.insert(bytes.end(), one.begin(), one.end());
            if (!ok) {
                std::fprintf(stderr, "fuzzseed: bad bytes %s\n", argv[i]);
                return 1;
            }
            bytes.insert(bytes.begin(), prefix.begin(), prefix.end());
            // Named by its first bytes and its place among the arguments.
            std::string name =
                (tag.empty() ? "" : tag + "-") + "bytes-" + hex.substr(0, 16) + "-" + std::to_string(i);
            std::ofstream out(dir / name, std::ios::binary);
            out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            if (!out) {
                std::fprintf(stderr, "fuzzseed: cannot write %s\n", name.c_str());
                return 1;
            }
            continue;
        }
        fs::path item = argv[i];
        if (fs::is_directory(item, ec)) {
            std::vector<fs::path> files;
            for (const auto &e : fs::directory_iterator(item, ec))
                if (e.is_regular_file())
                    files.push_back(e.path());
            std::sort(files.begin(), files.end());
            for (const auto &f : files)
                if (!copy_one(f, dir, prefix, tag))
                    return 1;
        } else if (!copy_one(item, dir, prefix, tag)) {
            return 1;
        }
    }
    return 0;
}
