// Helpers for the tests of dBASE tables: temporary folders, file bytes,
// DOS paths and the outside programs that check our tables.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace dbtest {

// A fresh folder under the system's temporary folder, removed at the end.
struct TempDir {
    std::string path;
    TempDir();
    ~TempDir();
    std::string file(const std::string &name) const { return path + "/" + name; }
};

// The DOS form of a Linux path (drive Z: is the root).
std::string dos_path(const std::string &linux_path);

// The file of that name in its folder, matched without regard to case as
// the DOS names are.
std::string find_file(const std::string &path);
// A file's bytes (found as find_file finds it).
std::vector<uint8_t> read_bytes(const std::string &path);
void write_bytes(const std::string &path, const std::vector<uint8_t> &bytes);

struct RunResult {
    int status = -1; // exit code, or -1 when the program did not run or end normally
    std::string out; // standard output
    std::string err; // standard error
};
// Starts a program with an argument list (no shell) and waits for it.
RunResult run(const std::vector<std::string> &argv);
// The same with the program's current folder set to cwd.
RunResult run_in(const std::string &cwd, const std::vector<std::string> &argv);
// True when the program exists and can be started.
bool have_program(const std::string &path);

// Runs a Python script with Debian's interpreter and arguments.
RunResult python(const std::string &script, const std::vector<std::string> &args);

// A script that prints a table as python3-dbfread sees it, one line per
// field ("F name type length decimals") and one per value
// ("V record field repr").
extern const char *const DBFREAD_DUMP;

} // namespace dbtest
