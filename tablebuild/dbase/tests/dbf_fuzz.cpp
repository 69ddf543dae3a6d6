// Fuzz target for the engine's table and memo readers: the input is split
// into a table file and a memo file, opened as each table version, and
// every record, field and memo block is read.
#include "dbase/dbfcmd.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

std::string folder() {
    static std::string dir;
    if (dir.empty()) {
        char tmpl[] = "/tmp/dbffuzz-XXXXXX";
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
    put(dir + "/t.DBT", data + split, size - split);
    put(dir + "/t.FPT", data + split, size - split);
    if (DbfCommand(nullptr, DBF_OPEN, 0, reinterpret_cast<LPARAM>(table.c_str())) != 1)
        return 0;
    DWORD n = 0;
    DbfCommand(nullptr, DBF_NRECS, 0, reinterpret_cast<LPARAM>(&n));
    int16_t nf = DbfCommand(nullptr, DBF_NFLDS, 0, 0);
    char buf[DBF_FIELDBUF];
    for (DWORD r = 1; r <= n && r <= 64; ++r) {
        DbfCommand(nullptr, DBF_GOTO, 0, LPARAM(r));
        DbfCommand(nullptr, DBF_READREC, 0, 0);
        for (int16_t f = 0; f < nf; ++f) {
            DbfCommand(nullptr, DBF_GETFLD, f, reinterpret_cast<LPARAM>(buf));
            DbfCommand(nullptr, DBF_FLDNAME, f, reinterpret_cast<LPARAM>(buf));
            if (DbfCommand(nullptr, DBF_FLDTYPE, f, 0) == 'M') {
                DbfCommand(nullptr, DBF_GETFLD, f, reinterpret_cast<LPARAM>(buf));
                DbfCommand(nullptr, DBF_MEMOREAD, 0, LPARAM(dbf_memo_block_number(buf, strlen(buf))));
            }
        }
    }
    DbfCommand(nullptr, DBF_CLOSE, 0, 0);
    return 0;
}
