// rcvproc: converts an import file into a dBASE table with a saved recipe
// of the table builder, without its dialogs.
//
//   rcvproc [--trial] RECIPE.RCP [IMPORT [OUTPUT.DBF]]
//   rcvproc --help
//
// Paths are Linux paths as a Linux user gives them (or DOS paths with a
// drive letter). The output table keeps its name as given, long or in small
// letters; its memo file takes the case of its extension. The import file
// and the output table default to the recipe's own. Messages go to standard
// error; the exit code is 0 when the table was written, 1 when not, 2 for a
// wrong command line.
#include "dos/dos.h"
#include "rcv/host.h"
#include "rcv/process.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char usage_text[] = "usage: rcvproc [--trial] RECIPE.RCP [IMPORT [OUTPUT.DBF]]\n"
                          "       rcvproc --help\n";

// How to write a recipe: the key words of the recipe files and one example
// for each kind of import file.
const char help_text[] = "Converts an import file into a dBASE table (with a .dbt memo file when it\n"
                         "has memo fields), as a saved recipe describes it. IMPORT and OUTPUT.DBF\n"
                         "take the place of the recipe's own; --trial converts 50 records into\n"
                         "RCV_TEMP.DBF of the recipe's data folder. The table is built beside the\n"
                         "old one and replaces it only when it is complete.\n"
                         "\n"
                         "A recipe is a text file of lines KEY:VALUE. Lines for the recipe:\n"
                         "  KIND:CONVERT          required\n"
                         "  STAMP:text            required: when the recipe was saved, any text\n"
                         "  IMPORTKIND:k c name   k: 0 fixed-length records, 1 SDF lines (records\n"
                         "                        ended by CR LF), 2 delimited values, 3 host file\n"
                         "                        with a description; c: 0 PC (OEM) text, 1 ANSI\n"
                         "  IMPORTFILE:path       the import file (a DOS path, as Z:\\home\\me\\in.txt)\n"
                         "  OUTTABLE:path         the output table (a DOS path)\n"
                         "  SKIP:n                bytes to skip at the start of the import file\n"
                         "  RECLEN:n              record length of kinds 0 and 1, without line end\n"
                         "  DELIMITER:c           the delimiter of kind 2 (one character)\n"
                         "  HOSTDESC:path         kind 3: the host file description\n"
                         "  HOSTDATA:path         kind 3: the host data file\n"
                         "  DATADIR:path\\         the folder of RCV_TEMP.DBF for --trial\n"
                         "  COMMENT:text          ignored\n"
                         "Lines for field n (1, 2, 3, ... in the order of the import record):\n"
                         "  Fn_NAME:name          up to 10 characters, the first a capital A-Z\n"
                         "  Fn_TYPE:t             C text, N number, D date, L logical (T F Y N ?),\n"
                         "                        M memo (text of any length, in the memo file)\n"
                         "  Fn_WIDTH:n            characters in the import record (kinds 0 and 1);\n"
                         "                        the field's length in the table; above 254 a memo\n"
                         "  Fn_DECIMALS:n         decimals of a number\n"
                         "An empty line ends the recipe. A value that its field cannot hold (\"abc\"\n"
                         "in a number, \"maybe\" in a logical field, a number too long for its field,\n"
                         "a date that is not one) is left blank (logical: \"?\"); a text longer than\n"
                         "its field is cut; rcvproc counts both per field at the end.\n"
                         "\n"
                         "Fixed-length records (kind 0): an 8-byte header, then records of 26 bytes\n"
                         "such as \"Smith     0042.5019991231Y\":\n"
                         "  KIND:CONVERT\n"
                         "  STAMP:Mon Jan  4 09:00:00 2027\n"
                         "  IMPORTKIND:0 0 Flat ASCII\n"
                         "  SKIP:8\n"
                         "  RECLEN:26\n"
                         "  F1_NAME:NAME\n  F1_TYPE:C\n  F1_WIDTH:10\n"
                         "  F2_NAME:AMOUNT\n  F2_TYPE:N\n  F2_WIDTH:7\n  F2_DECIMALS:2\n"
                         "  F3_NAME:BORN\n  F3_TYPE:D\n  F3_WIDTH:8\n"
                         "  F4_NAME:PAID\n  F4_TYPE:L\n  F4_WIDTH:1\n"
                         "\n"
                         "SDF lines (kind 1): lines such as \"Smith     00042\", shorter lines padded:\n"
                         "  KIND:CONVERT\n"
                         "  STAMP:Mon Jan  4 09:00:00 2027\n"
                         "  IMPORTKIND:1 0 SDF\n"
                         "  RECLEN:15\n"
                         "  F1_NAME:NAME\n  F1_TYPE:C\n  F1_WIDTH:10\n"
                         "  F2_NAME:QTY\n  F2_TYPE:N\n  F2_WIDTH:5\n  F2_DECIMALS:0\n"
                         "\n"
                         "Delimited values (kind 2): a header line, then lines such as\n"
                         "\"Smith, John\",42,12/25/2024,\"a note of any length\":\n"
                         "  KIND:CONVERT\n"
                         "  STAMP:Mon Jan  4 09:00:00 2027\n"
                         "  IMPORTKIND:2 0 CDF\n"
                         "  DELIMITER:,\n"
                         "  SKIP:20\n"
                         "  F1_NAME:NAME\n  F1_TYPE:C\n  F1_WIDTH:20\n"
                         "  F2_NAME:QTY\n  F2_TYPE:N\n  F2_WIDTH:3\n  F2_DECIMALS:0\n"
                         "  F3_NAME:WHEN\n  F3_TYPE:D\n  F3_WIDTH:10\n"
                         "  F4_NAME:NOTE\n  F4_TYPE:M\n  F4_WIDTH:10\n"
                         "(SKIP:20 passes the header line \"NAME,QTY,WHEN,NOTE\" and its CR LF.)\n"
                         "\n"
                         "Host file (kind 3): the fields come from the description, a text file\n"
                         "  PCFDF\n"
                         "  PCFT 1\n"
                         "  PCFL CUSTOMER 1 8\n"
                         "  PCFL TOTAL 2 7/2\n"
                         "(name, type 2 for numbers and 1 for text, length/decimals); the data file\n"
                         "has one record per line, such as \"ACME    0012.50\":\n"
                         "  KIND:CONVERT\n"
                         "  STAMP:Mon Jan  4 09:00:00 2027\n"
                         "  IMPORTKIND:3 0 Host\n"
                         "  HOSTDESC:Z:\\home\\me\\ORDERS.FDF\n"
                         "  HOSTDATA:Z:\\home\\me\\ORDERS.DAT\n";

int print_box(HWND, const char *text, const char *caption, UINT style) {
    fprintf(stderr, "rcvproc: %s%s%s\n", caption != nullptr ? caption : "", caption != nullptr ? ": " : "",
            text);
    UINT kind = style & 0x0F;
    return kind == MB_YESNO || kind == MB_YESNOCANCEL ? IDNO : IDOK;
}

bool has_drive(const char *arg) {
    return ((arg[0] >= 'A' && arg[0] <= 'Z') || (arg[0] >= 'a' && arg[0] <= 'z')) && arg[1] == ':';
}

// A command-line path made absolute.
std::string absolute(const char *arg) {
    if (arg[0] == '/')
        return arg;
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof cwd) == nullptr)
        return arg;
    return std::string(cwd) + "/" + arg;
}

std::string folder_of(const std::string &path) {
    size_t slash = path.rfind('/');
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The folder a path names as the user gave it ("." for a bare name).
std::string given_folder(const char *arg) {
    const char *slash = strrchr(arg, '/');
    if (slash == nullptr)
        return ".";
    return slash == arg ? "/" : std::string(arg, size_t(slash - arg));
}

// Checks the folder of a path; false after a message that says what is wrong.
bool folder_exists(const char *arg, const std::string &full) {
    struct stat st;
    std::string folder = folder_of(full);
    if (stat(folder.c_str(), &st) != 0) {
        fprintf(stderr, "rcvproc: %s: the folder %s does not exist\n", arg, given_folder(arg).c_str());
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        fprintf(stderr, "rcvproc: %s: %s is not a folder\n", arg, given_folder(arg).c_str());
        return false;
    }
    return true;
}

// The DOS form of a file the program reads: it must exist.
bool input_path(const char *arg, std::string *out) {
    if (has_drive(arg)) {
        *out = arg;
        return true;
    }
    std::string full = absolute(arg);
    if (!folder_exists(arg, full))
        return false;
    struct stat st;
    if (stat(full.c_str(), &st) != 0) {
        fprintf(stderr, "rcvproc: %s: no such file\n", arg);
        return false;
    }
    if (S_ISDIR(st.st_mode)) {
        fprintf(stderr, "rcvproc: %s: is a folder, not a file\n", arg);
        return false;
    }
    char dos[DOS_MAXPATH];
    if (dos_from_linux(full.c_str(), dos, sizeof dos) != 0) {
        fprintf(stderr, "rcvproc: %s: the path is too long to be read (at most %d characters in DOS form)\n",
                arg, DOS_MAXPATH - 1);
        return false;
    }
    *out = dos;
    return true;
}

// The output table: a Linux path whose folder exists, or a DOS path.
bool output_path(const char *arg, std::string *linux_path, std::string *dos_path) {
    if (has_drive(arg)) {
        *dos_path = arg;
        return true;
    }
    std::string full = absolute(arg);
    if (!folder_exists(arg, full))
        return false;
    struct stat st;
    if (stat(full.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        fprintf(stderr, "rcvproc: %s: is a folder, not a table\n", arg);
        return false;
    }
    *linux_path = full;
    return true;
}

void print_line(const char *text, void *) {
    printf("%s\n", text);
}

int usage() {
    fputs(usage_text, stderr);
    return 2;
}

} // namespace

int main(int argc, char **argv) {
    if (argc == 2 && (strcmp(argv[1], "--help") == 0 || strcmp(argv[1], "-h") == 0)) {
        fputs(usage_text, stdout);
        fputs("\n", stdout);
        fputs(help_text, stdout);
        return 0;
    }
    int trial = 0;
    int first = 1;
    if (argc > 1 && strcmp(argv[1], "--trial") == 0) {
        trial = 1;
        first = 2;
    }
    int n = argc - first;
    if (n < 1 || n > 3)
        return usage();
    // A file-size limit is a full disk: the write that passes it fails and
    // the run says so, instead of the process ending on the signal.
    signal(SIGXFSZ, SIG_IGN);

    std::string recipe, import, output_file, output_dos;
    if (!input_path(argv[first], &recipe))
        return 1;
    if (n >= 2 && !input_path(argv[first + 1], &import))
        return 1;
    if (n >= 3 && !output_path(argv[first + 2], &output_file, &output_dos))
        return 1;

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

    RCVRUN run = {recipe.c_str(), n >= 2 ? import.c_str() : nullptr,
                  output_dos.empty() ? nullptr : output_dos.c_str(),
                  output_file.empty() ? nullptr : output_file.c_str(), trial};
    IMPRESULT result;
    if (!RcvRunRecipe(nullptr, &run, &result))
        return 1;
    const char *table = n >= 3 && !trial ? argv[first + 2] : result.table;
    printf("%lu records converted into %s\n", static_cast<unsigned long>(result.records), table);
    ImpDescribeResult(&result, print_line, nullptr);
    return 0;
}
