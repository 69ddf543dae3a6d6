// gemrc <description> <LMWIN.MSG> <LMWIN.MEN> <header>: compiles the object
// trees of LMWIN into its two resource files and the header of names.
#include <cstdio>
#include <fstream>
#include <sstream>

#include "gemrc.h"

namespace {

// Writes to a ".tmp" file beside the target and renames it over the target, so a write that fails
// leaves an existing target as it was.
bool write_file(const char *path, const void *data, size_t n) {
    std::string tmp = std::string(path) + ".tmp";
    FILE *f = fopen(tmp.c_str(), "wb");
    if (!f)
        return false;
    bool ok = fwrite(data, 1, n, f) == n;
    // fclose stands first so that it runs even after a short write. Buffered bytes may reach the
    // disk only here, so its result counts too.
    ok = fclose(f) == 0 && ok;
    if (ok)
        ok = rename(tmp.c_str(), path) == 0;
    if (!ok)
        remove(tmp.c_str());
    return ok;
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 5) {
        fprintf(stderr, "usage: gemrc <description> <LMWIN.MSG> <LMWIN.MEN> <header>\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        fprintf(stderr, "gemrc: cannot read %s\n", argv[1]);
        return 1;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    GEMRC_OUTPUT out;
    if (gemrc_compile(ss.str(), argv[1], &out) != 0) {
        fprintf(stderr, "%s\n", out.error.c_str());
        return 1;
    }
    // The || stops at the first failure; files written before it stay replaced.
    if (!write_file(argv[2], out.msg.data(), out.msg.size()) ||
        !write_file(argv[3], out.men.data(), out.men.size()) ||
        !write_file(argv[4], out.header.data(), out.header.size())) {
        fprintf(stderr, "gemrc: cannot write the output files\n");
        return 1;
    }
    return 0;
}
