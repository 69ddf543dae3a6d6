// rcvproc: converts an import file into a dBASE table with a saved recipe
// of the table builder, without its dialogs.
//
//   rcvproc [--trial] RECIPE.RCP [IMPORT [OUTPUT.DBF]]
//
// Paths are Linux paths (or DOS paths with a drive letter). The import file
// and the output table default to the recipe's own. Messages go to standard
// error; the exit code is 0 when the table was written, 1 when not, 2 for a
// wrong command line.
#include "dos/dos.h"
#include "rcv/host.h"
#include "rcv/process.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

int print_box(HWND, const char *text, const char *caption, UINT style) {
    fprintf(stderr, "rcvproc: %s%s%s\n", caption != nullptr ? caption : "", caption != nullptr ? ": " : "",
            text);
    UINT kind = style & 0x0F;
    return kind == MB_YESNO || kind == MB_YESNOCANCEL ? IDNO : IDOK;
}

// The DOS form of a command-line path.
bool dos_form(const char *arg, std::string *out) {
    if (((arg[0] >= 'A' && arg[0] <= 'Z') || (arg[0] >= 'a' && arg[0] <= 'z')) && arg[1] == ':') {
        *out = arg;
        return true;
    }
    std::string full;
    if (arg[0] == '/') {
        full = arg;
    } else {
        char cwd[PATH_MAX];
        if (getcwd(cwd, sizeof cwd) == nullptr)
            return false;
        full = std::string(cwd) + "/" + arg;
    }
    char dos[DOS_MAXPATH];
    if (dos_from_linux(full.c_str(), dos, sizeof dos) != 0)
        return false;
    *out = dos;
    return true;
}

int usage() {
    fprintf(stderr, "usage: rcvproc [--trial] RECIPE.RCP [IMPORT [OUTPUT.DBF]]\n");
    return 2;
}

} // namespace

int main(int argc, char **argv) {
    int trial = 0;
    int first = 1;
    if (argc > 1 && strcmp(argv[1], "--trial") == 0) {
        trial = 1;
        first = 2;
    }
    int n = argc - first;
    if (n < 1 || n > 3)
        return usage();
    std::string paths[3];
    for (int i = 0; i < n; ++i)
        if (!dos_form(argv[first + i], &paths[i])) {
            fprintf(stderr, "rcvproc: %s: the path does not fit a DOS path\n", argv[first + i]);
            return 1;
        }

    // The program directory holds the system dictionary.
    char exe[PATH_MAX];
    ssize_t len = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (len <= 0)
        return 1;
    exe[len] = 0;
    char *slash = strrchr(exe, '/');
    if (slash != nullptr)
        slash[1] = 0;
    RcvSetProgramDir(exe);

    RCVHOST host = {};
    host.message_box = print_box;
    RcvSetHost(&host);

    RCVRUN run = {paths[0].c_str(), n >= 2 ? paths[1].c_str() : nullptr, n >= 3 ? paths[2].c_str() : nullptr,
                  trial};
    IMPRESULT result;
    if (!RcvRunRecipe(nullptr, &run, &result))
        return 1;
    printf("%lu records converted into %s\n", static_cast<unsigned long>(result.records), result.table);
    if (result.extra_values > 0)
        printf("%lu values beyond the recipe's fields were dropped\n",
               static_cast<unsigned long>(result.extra_values));
    if (result.bad_dates > 0)
        printf("%lu date values were not dates and were left blank\n",
               static_cast<unsigned long>(result.bad_dates));
    return 0;
}
