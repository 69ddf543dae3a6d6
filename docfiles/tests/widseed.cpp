// Writes seed width tables for the fuzz target: one of each form.
#include <cstdio>
#include <string>

#include "widgen.h"

// Writes the same small face, with a fixed and a scalable size, as current.wid and old.wid into
// the folder given as argument.
int main(int argc, char **argv) {
    if (argc != 2)
        return 2;
    widgen::Face f;
    f.id = 14;
    f.name = "Seed";
    widgen::Size a, b;
    a.points = 10;
    b.points = 255;
    widgen::Style s;
    s.printer = "Seed-Roman[2";
    s.kerns = {{'A', 'V', -80}, {'T', 'o', -60}};
    a.styles = {s};
    s.code = 2;
    b.styles = {s};
    f.sizes = {a, b};
    for (int old = 0; old < 2; old++) {
        std::vector<uint8_t> bytes = old ? widgen::old("Seed", {f}) : widgen::current("Seed", {f});
        std::string path = std::string(argv[1]) + (old ? "/old.wid" : "/current.wid");
        FILE *out = fopen(path.c_str(), "wb");
        // fclose belongs to the check because buffered bytes may fail to reach the disk only then.
        if (!out || fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size() || fclose(out) != 0)
            return 1;
    }
    return 0;
}
