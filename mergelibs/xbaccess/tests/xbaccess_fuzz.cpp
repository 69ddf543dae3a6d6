// Fuzz target for the driver's table and memo readers: every record, field
// and memo of the table is read (inputs: fuzz_tables.h).
#include "xbaccess/xbaccess.h"

#include "fuzz_tables.h"
#include "win/kernel.h"

#include "fuzz_accept.h"

// Turns the input into a table and a memo file, then reads the table back through the driver's
// calls. The memo bytes are stored under all three extensions because the table's version byte
// decides which one the open looks for. DB_RECGET has to fill the buffer before the fields are
// read from it. The walk ends at a record that fails to read, at the last one, or after 32.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static dbfuzz::Folder dir;
    std::vector<uint8_t> table, memo;
    dbfuzz::make_files(data, size, table, memo);
    dir.put("t.dbf", table);
    for (const char *name : {"t.DBT", "t.FPT", "t.GBT"})
        dir.put(name, memo);
    std::string path = dir.dos("t.dbf");
    void *t = nullptr;
    if (DB_TBLOPEN(0, 0, path.c_str(), 0, 0, OF_READ, &t) != 0)
        return 0;
    fuzz_accepted();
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
                // Start 1 goes to the memo's beginning and delivers the first piece, start 0
                // continues; 200 pieces of 100 bytes bound the work per field.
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
