// Fuzz target for the engine's table and memo readers: every record, field
// and memo block of the table is read (inputs: fuzz_tables.h).
#include "dbase/dbfcmd.h"

#include "fuzz_tables.h"

#include <cstring>

#include "fuzz_accept.h"

// Writes each input as a table with its memo file, opens it through DbfCommand and walks records
// and fields until the close. The folder is static, so every input overwrites the same three
// files.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static dbfuzz::Folder dir;
    std::vector<uint8_t> table, memo;
    dbfuzz::make_files(data, size, table, memo);
    dir.put("t.dbf", table);
    // The same memo bytes go under both extensions, so either name finds them.
    dir.put("t.DBT", memo);
    dir.put("t.FPT", memo);
    std::string path = dir.dos("t.dbf");
    if (DbfCommand(nullptr, DBF_OPEN, 0, reinterpret_cast<LPARAM>(path.c_str())) != 1)
        return 0;
    fuzz_accepted();
    DWORD n = 0;
    DbfCommand(nullptr, DBF_NRECS, 0, reinterpret_cast<LPARAM>(&n));
    int16_t nf = DbfCommand(nullptr, DBF_NFLDS, 0, 0);
    char buf[DBF_FIELDBUF];
    // Records count from 1, fields from 0; the cap of 64 bounds the work when a header claims
    // millions of records.
    for (DWORD r = 1; r <= n && r <= 64; ++r) {
        DbfCommand(nullptr, DBF_GOTO, 0, LPARAM(r));
        DbfCommand(nullptr, DBF_READREC, 0, 0);
        for (int16_t f = 0; f < nf; ++f) {
            DbfCommand(nullptr, DBF_FLDNAME, f, reinterpret_cast<LPARAM>(buf));
            // Overwrites the name in buf, so a memo field's block number is parsed from its value.
            DbfCommand(nullptr, DBF_GETFLD, f, reinterpret_cast<LPARAM>(buf));
            if (DbfCommand(nullptr, DBF_FLDTYPE, f, 0) == 'M')
                DbfCommand(nullptr, DBF_MEMOREAD, 0, LPARAM(dbf_memo_block_number(buf, strlen(buf))));
        }
    }
    DbfCommand(nullptr, DBF_CLOSE, 0, 0);
    return 0;
}
