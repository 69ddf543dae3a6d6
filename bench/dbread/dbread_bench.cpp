// Every record and every field of a dBASE III table of a million records
// (a number, two texts, an amount, a date and a flag: 80 bytes a record),
// read through the table driver's exports as the merge programs read
// tables, against python3-dbfread iterating the same table's records. The
// run ends with both times, the driver's megabytes per second and the ratio
// (goals: at least ten times dbfread's speed and 250 MB/s).
//
// Run it from an optimised build without sanitizers, for example
//   cmake -S . -B build-bench -G Ninja -DMIRVO_TESTS=OFF -DMIRVO_BENCH=ON
//   cmake --build build-bench --target dbread_bench && build-bench/bench/dbread/dbread_bench
#include "rax/rax.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

// Handed to posix_spawn so that Python starts with this process's environment.
extern char **environ;

namespace {

// Read before main starts. The variable allows a shorter run; text that is not a number makes atoi
// give 0 rows.
const int ROWS = getenv("DBREAD_BENCH_ROWS") ? atoi(getenv("DBREAD_BENCH_ROWS")) : 1000000;
std::string table;
// Opened by RAX_APIINIT in main before the benchmarks run and ended by RAX_APIEXIT after them.
RAXHANDLE api = 0;
// Each stays 0 when its benchmark did not get as far as its timing, for instance when a filter
// left it out; main prints the comparison only if both are above 0.
double driver_seconds = 0, python_seconds = 0;
uint64_t table_bytes = 0;

struct Field {
    const char *name;
    char type;
    unsigned char length, decimals;
};
// Listed in the order the fields lie in a record. Names, lengths and order must agree with the
// format string in make_table, whose widths are written out by hand.
const Field fields[] = {{"ID", 'N', 8, 0},     {"NAME", 'C', 24, 0}, {"CITY", 'C', 26, 0},
                        {"AMOUNT", 'N', 12, 2}, {"SINCE", 'D', 8, 0}, {"ACTIVE", 'L', 1, 0}};
const int FIELDS = sizeof fields / sizeof fields[0];

void make_table(const std::string &path) {
    FILE *t = fopen(path.c_str(), "wb");
    if (!t)
        return;
    // Starts at 1 for the deletion mark that opens each dBASE record: 1 + 8 + 24 + 26 + 12 + 8 + 1
    // = 80.
    unsigned record_size = 1;
    for (const Field &f : fields)
        record_size += f.length;
    // The dBASE file header: the version byte, then the date of the last update with its year
    // counted from 1900. The record count goes in at 4, the header size at 8 and the record size
    // at 10, all low byte first, which the memcpy calls get from a little-endian machine.
    unsigned char head[32] = {0x03, 126, 12, 27};
    uint32_t rows = (uint32_t)ROWS;
    memcpy(head + 4, &rows, 4);
    // The header size is 32 + 6 * 32 + 1 = 225 bytes, the last one being the 0x0D that closes the
    // field list; records start right after it.
    uint16_t header_size = (uint16_t)(32 + FIELDS * 32 + 1), rs = (uint16_t)record_size;
    memcpy(head + 8, &header_size, 2);
    memcpy(head + 10, &rs, 2);
    fwrite(head, 1, 32, t);
    for (const Field &f : fields) {
        // Zeroed so that the name is padded to its 11 bytes and the unused parts of the descriptor
        // are 0.
        unsigned char d[32] = {0};
        memcpy(d, f.name, strlen(f.name));
        d[11] = (unsigned char)f.type;
        d[16] = f.length;
        d[17] = f.decimals;
        fwrite(d, 1, 32, t);
    }
    fputc(0x0D, t);
    // Each field is written at its width; the buffer has room for more.
    std::vector<char> record(256);
    for (int i = 0; i < ROWS; i++) {
        // The multiplication wraps, which scatters the values yet gives the same table on every
        // run. Row 1 has h = 2654435761: Customer 35761, City 36, 44357.61, 20110206 and T. Days
        // stop at 28, so each date exists in its month.
        unsigned h = (unsigned)i * 2654435761u;
        snprintf(record.data(), record.size(), " %8d%-24s%-26s%12.2f%04u%02u%02u%c", i + 1,
                 ("Customer " + std::to_string(h % 100000)).c_str(), ("City " + std::to_string(h % 977)).c_str(),
                 (double)(h % 10000000) / 100.0, 1950 + h % 70, 1 + h % 12, 1 + h % 28, h & 1 ? 'T' : 'F');
        // Writes exactly record_size bytes, leaving out snprintf's terminating zero. The leading
        // space in the format marks the record as not deleted.
        fwrite(record.data(), 1, record_size, t);
    }
    fputc(0x1A, t);
    // The close flushes the buffered tail, so it must precede the size query. A million rows give
    // 225 + 80,000,000 + 1 bytes.
    fclose(t);
    table_bytes = std::filesystem::file_size(path);
}

// Turns /tmp/x/CUSTOMER.DBF into Z:\tmp\x\CUSTOMER.DBF, the form of name the driver calls are
// given.
std::string dos_path(const std::string &p) {
    std::string d = "Z:" + p;
    for (char &c : d)
        if (c == '/')
            c = '\\';
    return d;
}

// The time runs from the type query through the reading of all records to the closing of the
// handles.
void BM_DriverReadsEveryField(benchmark::State &state) {
    for (auto _ : state) {
        std::string name = dos_path(table);
        int16_t type = 0, charset = 0;
        RAXHANDLE db = 0, t = 0, buffer = 0;
        auto start = std::chrono::steady_clock::now();
        // Each call needs what the one before it delivered: the type opens the database, the
        // database the table, the table the record buffer. The chain stops at the first non-zero
        // result.
        if (RAX_GETTABLETYPE(api, name.c_str(), &type, &charset) != 0 ||
            RAX_DBOPEN(api, type, "", "", "", &db) != 0 ||
            RAX_TBLOPEN(db, name.c_str(), 0, 0, RAX_OPEN_READ, &t) != 0 || RAX_RECBUFOPEN(t, &buffer) != 0) {
            state.SkipWithError("the table does not open");
            return;
        }
        uint64_t records = 0, bytes = 0;
        // Any non-zero result ends the loop, be it the end of the table or an error; the record
        // count checked below tells the two apart.
        for (int16_t r = RAX_RECFIRST(t); r == 0; r = RAX_RECNEXT(t)) {
            if (RAX_RECGET(t, buffer) != 0)
                break;
            // Field numbers start at 1.
            for (uint16_t f = 1; f <= FIELDS; f++) {
                FLDDESC d{t, buffer, f, 0, 0, nullptr};
                // Adding the length and a bit of the value makes the loop use what it fetched, and
                // DoNotOptimize keeps the sum alive.
                if (RAX_FLDGET(&d) == 0)
                    bytes += d.length + (d.value ? d.value[0] & 1 : 0);
            }
            records++;
        }
        // Closed in the reverse of the opening order.
        RAX_RECBUFCLOSE(buffer);
        RAX_TBLCLOSE(t);
        RAX_DBCLOSE(db);
        driver_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(driver_seconds);
        benchmark::DoNotOptimize(bytes);
        if (records != (uint64_t)ROWS)
            state.SkipWithError("not every record was read");
        state.counters["records"] = (double)records;
    }
}

// The time covers the whole Python process, including interpreter start and the import. The script
// walks the records one by one and touches each value, as the driver loop does.
void BM_Dbfread(benchmark::State &state) {
    const char *script = "import sys\n"
                         "from dbfread import DBF\n"
                         "n = 0\n"
                         "for record in DBF(sys.argv[1], encoding='cp1252'):\n"
                         "    for value in record.values():\n"
                         "        n += 1\n"
                         "print(n)\n";
    for (auto _ : state) {
        std::vector<std::string> argv = {"/usr/bin/python3", "-c", script, table};
        // These pointers lead into the strings of argv, which must stay unchanged until the
        // process has started.
        std::vector<char *> args;
        for (auto &a : argv)
            args.push_back(a.data());
        args.push_back(nullptr);
        auto start = std::chrono::steady_clock::now();
        pid_t pid;
        // Stays -1 if the process cannot be started, so the test below reports that as well as a
        // failing script.
        int status = -1;
        if (posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), environ) == 0)
            waitpid(pid, &status, 0);
        python_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(python_seconds);
        if (status != 0)
            state.SkipWithError("dbfread failed");
    }
}

} // namespace

// One pass over the table is the whole measurement; UseManualTime takes the figure given to
// SetIterationTime.
BENCHMARK(BM_DriverReadsEveryField)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Dbfread)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
    std::string base = getenv("DBREAD_BENCH_DIR") ? getenv("DBREAD_BENCH_DIR") : "/tmp";
    std::string pattern = base + "/dbXXXXXX";
    // mkdtemp writes the final name into its argument, so it needs a writable copy with a
    // terminating zero.
    std::vector<char> tmpl(pattern.begin(), pattern.end());
    tmpl.push_back(0);
    if (!mkdtemp(tmpl.data()))
        return 1;
    std::string folder = tmpl.data();
    // Set ahead of RAX_APIINIT, so the driver starts with both variables pointing into the scratch
    // folder.
    setenv("MIRVO_WINDIR", folder.c_str(), 1);
    setenv("TEMP", folder.c_str(), 1);
    table = folder + "/CUSTOMER.DBF";
    make_table(table);
    RAXSTARTBLOCK block{MIRVO_DIST_DIR, 1, 1, nullptr, "TLX", ""};
    if (RAX_APIINIT(&block, &api) != 0)
        return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    RAX_APIEXIT(api);
    // Guards the divisions. An 80 MB table read in 0.2 s prints 400 MB/s, and 6 s for dbfread then
    // prints 30 times.
    if (driver_seconds > 0 && python_seconds > 0)
        printf("driver %.3f s (%.0f MB/s), dbfread %.2f s, %.1f times as fast (goals: 10 times, 250 MB/s)\n",
               driver_seconds, (double)table_bytes / 1e6 / driver_seconds, python_seconds,
               python_seconds / driver_seconds);
    std::filesystem::remove_all(folder);
    return 0;
}
