// Fuzz target for the driver's table and memo readers: the input is split
// into a table file and a memo file of every kind, and every record, field
// and memo is read.
#include "xbaccess/xbaccess.h"

#include "win/kernel.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

std::string folder() {
    static std::string dir;
    if (dir.empty()) {
        char tmpl[] = "/tmp/xbfuzz-XXXXXX";
        if (mkdtemp(tmpl) != nullptr)
            dir = tmpl;
    }
    return dir;
}

void put(const std::string &path, const uint8_t *data, size_t size) {
    FILE *f = fopen(path.c_str(), "wb");
    if (f == nullptr)
        return;
    fwrite(data, 1, size, f);
    fclose(f);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 2)
        return 0;
    size_t split = (size_t(data[0]) | size_t(data[1]) << 8) % size;
    std::string dir = folder();
    std::string table = dir + "/t.dbf";
    put(table, data + 2, split > 2 ? split - 2 : 0);
    for (const char *ext : {"/t.DBT", "/t.FPT", "/t.GBT"})
        put(dir + ext, data + split, size - split);
    void *t = nullptr;
    if (DB_TBLOPEN(0, 0, table.c_str(), 0, 0, OF_READ, &t) != 0)
        return 0;
    void *b = nullptr;
    if (DB_RECBUFOPEN(t, &b) == 0) {
        WORD n = 0;
        DB_RECNFLDS(t, &n);
        int records = 0;
        do {
            if (DB_RECGET(t, b) != 0)
                break;
            for (WORD f = 0; f < n; ++f) {
                FLDDESC d = {t, b, f, 0, 0, nullptr};
                DB_FLDGET(&d);
                WORD blank;
                DB_FLDBLANK(b, f, &blank);
                char out[100];
                DWORD got = 0;
                int pieces = 0;
                if (DB_FLDGETBYTE(b, f, 1, out, sizeof out, &got) == 0)
                    while (got > 0 && ++pieces < 200)
                        DB_FLDGETBYTE(b, f, 0, out, sizeof out, &got);
            }
        } while (DB_RECNEXT(t) == 0 && ++records < 32);
        DB_RECBUFCLOSE(b);
    }
    DB_TBLCLOSE(t);
    return 0;
}
