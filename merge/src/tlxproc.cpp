// tlxproc: runs a saved recipe from the command line as Process Output
// does, writing the merged output through the recipe's output filter.
//
//   tlxproc RECIPE.RCP [OUTPUT]
//
// Paths are Linux paths (or DOS paths with a drive letter). Messages go to
// standard error; the exit status is 0 only when the output was written.
#include "dos/dos.h"
#include "qrn1dm/qrn1dm.h"
#include "rax/rax.h"
#include "tlx/collate.h"
#include "tlx/convert.h"
#include "tlx/filters.h"
#include "tlx/joins.h"
#include "tlx/messages.h"
#include "tlx/model.h"
#include "tlx/options.h"
#include "tlx/outemit.h"
#include "tlx/outrun.h"
#include "tlx/recipe.h"
#include "tlx/recipefile.h"
#include "win/kernel.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Number of messages shown since main last set it to zero. Above zero means the user has already
// been told the reason, so main skips its general message, and a run that otherwise ended well
// still counts as failed.
int failures = 0;

int show_message(int16_t id, const char *text) {
    fprintf(stderr, "tlxproc: %s (%d)\n", text ? text : "", id);
    failures++;
    return 1;
}

// The cast keeps isalpha defined for bytes above 127, which may be negative as plain char. An
// empty string stops at the first test, so p[1] is not read past the terminator.
bool has_drive(const char *p) {
    return isalpha((unsigned char)p[0]) && p[1] == ':';
}

// Joins text and nothing more: "..", "." and links stay as typed. If the current folder can't be
// read, the path comes back relative.
std::string absolute(const char *p) {
    if (p[0] == '/')
        return p;
    char cwd[PATH_MAX];
    if (!getcwd(cwd, sizeof cwd))
        return p;
    return std::string(cwd) + "/" + p;
}

// For "/out.txt" the part before the last slash is empty, which stands for the root and counts as
// existing.
bool folder_exists(const std::string &full) {
    std::string dir = full.substr(0, full.find_last_of('/'));
    struct stat st;
    return dir.empty() || (stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode));
}

// The DOS form of a path argument; false (with a message) when it has none.
bool dos_form(const char *arg, bool must_exist, std::string *out) {
    // A path with a drive letter passes through unchanged, without the checks below, so a wrong
    // one shows up later, when the recipe is loaded or the output is written.
    if (has_drive(arg)) {
        *out = arg;
        return true;
    }
    std::string full = absolute(arg);
    struct stat st;
    if (must_exist && stat(full.c_str(), &st) != 0) {
        fprintf(stderr, "tlxproc: %s: no such file\n", arg);
        return false;
    }
    // A failing stat is no error here: an output file may not exist yet, and must_exist has
    // already dealt with the recipe.
    if (stat(full.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        fprintf(stderr, "tlxproc: %s: is a folder, not a file\n", arg);
        return false;
    }
    if (!folder_exists(full)) {
        fprintf(stderr, "tlxproc: %s: the folder does not exist\n", arg);
        return false;
    }
    char dos[DOS_MAXPATH];
    if (dos_from_linux(full.c_str(), dos, sizeof dos) != 0) {
        fprintf(stderr, "tlxproc: %s: the path is too long (at most %d characters in DOS form)\n", arg,
                DOS_MAXPATH - 1);
        return false;
    }
    *out = dos;
    return true;
}

// The folder of this program (where the filters and formatters are).
std::string program_dir() {
    char self[PATH_MAX];
    // readlink writes no terminator, so one byte is held back for the zero stored at self[n].
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return ".";
    self[n] = 0;
    std::string s = self;
    return s.substr(0, s.find_last_of('/'));
}

// Keeps item 225 as a fallback: if the loaded options leave it empty, the earlier value returns.
// main puts the program's folder there first, and the same function serves as a recipe file hook,
// so the fallback holds there too.
void load_preferences() {
    std::string keep = RecipeGetItem(225);
    OptLoadAll();
    if (!*RecipeGetItem(225))
        RecipeSetItem(225, keep.c_str());
}

// Returns the failing exit status for wrong arguments; the --help branch ignores it and returns 0.
int usage() {
    fprintf(stderr, "usage: tlxproc RECIPE.RCP [OUTPUT]\n"
                    "Runs a saved recipe and writes its merged output (to OUTPUT, else to the\n"
                    "recipe's own output file) through the recipe's output filter.\n");
    return 1;
}

} // namespace

int main(int argc, char **argv) {
    if (argc == 2 && (strcmp(argv[1], "--help") == 0 || strcmp(argv[1], "-h") == 0)) {
        usage();
        return 0;
    }
    if (argc < 2 || argc > 3)
        return usage();
    dos_init();
    std::string recipe, output;
    if (!dos_form(argv[1], true, &recipe))
        return 1;
    if (argc == 3 && !dos_form(argv[2], false, &output))
        return 1;
    TlxSetMessageHandler(show_message);
    std::string home = program_dir();
    char home_dos[DOS_MAXPATH];
    if (dos_from_linux(home.c_str(), home_dos, sizeof home_dos) != 0) {
        fprintf(stderr, "tlxproc: %s: the program's folder has no DOS form\n", home.c_str());
        return 1;
    }
    char windows[DOS_MAXPATH];
    GetWindowsDirectory(windows, sizeof windows);
    snprintf(tlx_ini_path, sizeof tlx_ini_path, "%s\\MIRVOTLX.INI", windows);
    RAXSTARTBLOCK block{home.c_str(), 1, 1, nullptr, "TLX", ""};
    if (RAX_APIINIT(&block, &tlx_db_api) != 0) {
        fprintf(stderr, "tlxproc: the database access library did not start\n");
        return 1;
    }
    tlx_dic_api = tlx_db_api;
    ModelInstall();
    // Stays 1 on each path except a finished run with no messages.
    int status = 1;
    if (DbAllocConvBuffer() == 1) {
        RecipeSetItem(225, (std::string(home_dos) + "\\").c_str());
        load_preferences();
        FltScanFilters();
        FmtScanFormatters();
        CpLoadCodePages(1);
        RECIPEFILEHOOKS hooks{load_preferences, FltSelect};
        RecipeSetFileHooks(&hooks);
        // Messages from the scans above must not count, or a load that fails silently would print
        // nothing at all.
        failures = 0;
        if (RecipeLoad(nullptr, recipe.c_str()) != 1) {
            if (!failures)
                fprintf(stderr, "tlxproc: %s: not a recipe\n", argv[1]);
        } else if (!FltCurrentModule()) {
            fprintf(stderr, "tlxproc: %s: the recipe's output filter \"%s\" is not installed\n", argv[1],
                    RecipeGetItem(207));
        } else {
            // Set after the load so that the OUTPUT argument wins over the file named in the
            // recipe.
            if (!output.empty())
                RecipeSetItem(216, output.c_str());
            if (!tlx_dm_manager && *RecipeGetItem(214))
                tlx_dm_manager = DmOpen(tlx_db_api, RecipeGetItem(214), nullptr);
            OutUseStandardCalls();
            // Counted afresh, so a message shown while loading doesn't spoil a good run.
            failures = 0;
            int16_t r = OutProcess(0);
            if ((r == OUT_DONE || r == OUT_DICTIONARY) && failures == 0) {
                status = 0;
                // A new file gets its DOS name: give it the name as typed.
                char made[4096];
                // The tests run left to right and rename comes last, so nothing is renamed for a
                // drive path or when both names already agree. If rename fails, the output remains
                // under its DOS name but the exit status is 1.
                if (argc == 3 && !has_drive(argv[2]) &&
                    dos_to_linux(output.c_str(), 1, made, sizeof made) == 0 && absolute(argv[2]) != made &&
                    rename(made, absolute(argv[2]).c_str()) != 0) {
                    fprintf(stderr, "tlxproc: %s: %s\n", argv[2], strerror(errno));
                    status = 1;
                }
            } else if (!failures)
                fprintf(stderr, "tlxproc: the output was not written\n");
        }
        // The join indexes of the untitled base are the run's own: they go
        // while the recipe still names their folder.
        DbDeleteIndexFiles(1);
        RecipeReset();
    }
    // Cleanup sits outside the block above, so it also runs when the conversion buffer could not
    // be had. The manager was opened through tlx_db_api and is closed before that interface ends.
    FmtFreeLibraries();
    FltFreeList();
    CpFreeCodePages();
    DbFreeConvBuffer();
    if (tlx_dm_manager)
        DmClose(tlx_dm_manager);
    RAX_APIEXIT(tlx_db_api);
    return status;
}
