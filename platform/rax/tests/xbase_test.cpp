// Tables written by python3-dbf, read through the xBase driver.
#include "rax/rax.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// POSIX leaves it to the program to declare this; run() hands it to the child so that it gets the
// same environment.
extern char **environ;

namespace {

// The raw literal passes the backslash escapes on unread, so Python is the one that turns them
// into bytes. The second memo is 703 bytes long, more than one 512-byte block of a dBase III memo
// file, and the last record holds empty or unknown values throughout.
const char *const writer = R"PY(
import dbf, sys
t = dbf.Table(sys.argv[1], 'NAME C(10); AGE N(3,0); PRICE N(8,2); BORN D; OK L; NOTE M',
              dbf_type='db3', codepage='cp1252')
t.open(dbf.READ_WRITE)
t.append(('Smith', 42, 12.5, dbf.Date(1970, 1, 1), True, 'first line\r\nsecond line'))
t.append(('M\xfcller', 7, -0.25, dbf.Date(2038, 1, 20), False, 'x' * 700 + 'END'))
t.append(('', None, None, None, None, ''))
t.close()
)PY";

// Waits for the program and gives its exit status, or -1 when it could not be started or was ended
// by a signal. The first argument must be a path, as posix_spawn does not search PATH. The
// arguments are taken by value because argv needs writable strings that live until the spawn.
int run(std::vector<std::string> args) {
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Compares nine characters, dot included, without regard to case, so the extension does not
// matter. A directory that cannot be opened ends the loop at once and counts as no driver.
bool has_driver() {
    DIR *d = opendir(MIRVO_DIST_DIR);
    bool found = false;
    while (dirent *e = d ? readdir(d) : nullptr) {
        if (strncasecmp(e->d_name, "xbaccess.", 9) == 0)
            found = true;
    }
    if (d)
        closedir(d);
    return found;
}

// Turns a host path into a drive path: "/tmp/a/PEOPLE.DBF" becomes "Z:\tmp\a\PEOPLE.DBF". Calls to
// the host, such as unlink, keep the slash form.
std::string dos_path(const std::string &p) {
    std::string d = "Z:" + p;
    for (char &c : d) {
        if (c == '/')
            c = '\\';
    }
    return d;
}

struct Field {
    std::string name;
    uint16_t type;
    std::string value;
};

} // namespace

TEST(XBaseThroughRax, TableWrittenByPythonDbfReadsBackWithEveryFieldTypeAndMemo) {
    if (!has_driver())
        GTEST_SKIP() << "the xBase driver plug-in is not built";
    char tmpl[] = "/tmp/xbXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    std::string dir = tmpl;
    setenv("MIRVO_WINDIR", dir.c_str(), 1);
    ASSERT_EQ(run({"/usr/bin/python3", "-c", writer, dir + "/PEOPLE.DBF"}), 0);

    RAXHANDLE api = 0, db = 0, t = 0, b = 0;
    RAXSTARTBLOCK block{MIRVO_DIST_DIR, 1, 1, nullptr, "TLX", ""};
    ASSERT_EQ(RAX_APIINIT(&block, &api), 0);
    char text[33];
    ASSERT_EQ(RAX_GETCOMMDLGTYPE(api, 0, text, sizeof text), 0);
    EXPECT_NE(strstr(text, "*.dbf"), nullptr);
    int16_t type = 0, charset = 0;
    ASSERT_EQ(RAX_GETTABLETYPE(api, dos_path(dir + "/PEOPLE.DBF").c_str(), &type, &charset), 0);
    EXPECT_EQ(type, RAX_TYPE_XBASE);
    EXPECT_EQ(charset, 1);
    ASSERT_EQ(RAX_DBOPEN(api, type, "", "", "", &db), 0);
    ASSERT_EQ(RAX_TBLOPEN(db, dos_path(dir + "/PEOPLE.DBF").c_str(), 0, 0, 0, &t), 0);
    ASSERT_EQ(RAX_RECBUFOPEN(t, &b), 0);

    uint16_t nfields = 0;
    uint32_t count = 0;
    ASSERT_EQ(RAX_RECNFLDS(t, &nfields), 0);
    ASSERT_EQ(RAX_TBLNRECS(t, &count), 0);
    EXPECT_EQ(nfields, 6);
    EXPECT_EQ(count, 3u);
    const char *names[] = {"NAME", "AGE", "PRICE", "BORN", "OK", "NOTE"};
    // One code for each column, in the order of names; AGE and PRICE share 530 because both are N
    // columns.
    const uint16_t types[] = {529, 530, 530, 531, 532, 535};
    for (uint16_t f = 0; f < nfields; f++) {
        const char *name = nullptr;
        // Starting at 99 shows that the handle 0 of the first column was really stored.
        uint16_t ftype = 0, handle = 99;
        ASSERT_EQ(RAX_FLDGETNAME(t, f, &name), 0);
        EXPECT_STREQ(name, names[f]);
        ASSERT_EQ(RAX_FLDGETTYPE(t, f, &ftype), 0);
        EXPECT_EQ(ftype, types[f]);
        ASSERT_EQ(RAX_FLDGETHANDLE(t, names[f], &handle), 0);
        EXPECT_EQ(handle, f);
    }

    // Numbers come with the decimals of their column, so 12.5 reads "12.50", and dates as year,
    // month, day. The second date lies one day past the end of a signed 32-bit time count. The
    // memo column is left out here and compared with memos.
    std::vector<std::vector<std::string>> expected = {
        {"Smith", "42", "12.50", "19700101", "T"},
        {"M\xFCller", "7", "-0.25", "20380120", "F"},
        {"", "", "", "", "?"}, // an unknown logical is written as "?"
    };
    std::vector<std::string> memos = {"first line\r\nsecond line", std::string(700, 'x') + "END", ""};
    size_t row = 0;
    for (int16_t r = RAX_RECFIRST(t); r == 0; r = RAX_RECNEXT(t), row++) {
        ASSERT_LT(row, expected.size());
        uint32_t number = 0;
        RAX_RECNUM(t, &number);
        // Record numbers start at 1, while row starts at 0.
        EXPECT_EQ(number, row + 1);
        ASSERT_EQ(RAX_RECGET(t, b), 0);
        for (uint16_t f = 0; f < 5; f++) {
            FLDDESC d{t, b, f, 0, 0, nullptr};
            ASSERT_EQ(RAX_FLDGET(&d), 0);
            std::string v((const char *)d.value, d.length);
            // Numbers are right-aligned in their column, so leading spaces are dropped before
            // comparing. A value of nothing but spaces finds no other character and is erased
            // whole.
            v.erase(0, v.find_first_not_of(' ') == std::string::npos ? v.size() : v.find_first_not_of(' '));
            EXPECT_EQ(v, expected[row][f]) << row << " " << names[f];
            EXPECT_EQ(d.type, types[f]);
        }
        // The memo in pieces: start, go on, end.
        std::string memo;
        char piece[300];
        uint16_t got = 0;
        ASSERT_EQ(RAX_FLDGETBYTE(b, 5, RAX_BYTES_START, piece, sizeof piece, &got), 0);
        memo.append(piece, got);
        // A full piece means that more may follow, a shorter one is the last: 703 bytes arrive as
        // 300, 300 and 103. A memo of exactly 300 bytes would take one more read that yields none.
        while (got == sizeof piece) {
            ASSERT_EQ(RAX_FLDGETBYTE(b, 5, RAX_BYTES_NEXT, piece, sizeof piece, &got), 0);
            memo.append(piece, got);
        }
        EXPECT_EQ(RAX_FLDGETBYTE(b, 5, RAX_BYTES_END, piece, 0, &got), 0);
        EXPECT_EQ(memo, memos[row]) << row;
        uint16_t blank = 9;
        ASSERT_EQ(RAX_FLDBLANK(b, 0, &blank), 0);
        EXPECT_EQ(blank, row == 2 ? 1 : 0);
    }
    EXPECT_EQ(row, 3u);
    // Asking again after the loop has run off the end must give the same code, not wrap round.
    EXPECT_EQ(RAX_RECNEXT(t), 134);
    // Record 4 lies past the three written. The failed jump must leave the table usable for the
    // next one.
    EXPECT_EQ(RAX_RECGOTO(t, 4), 136);
    ASSERT_EQ(RAX_RECGOTO(t, 2), 0);
    ASSERT_EQ(RAX_RECGET(t, b), 0);
    FLDDESC d{t, b, 0, 0, 0, nullptr};
    ASSERT_EQ(RAX_FLDGET(&d), 0);
    EXPECT_EQ(std::string((const char *)d.value, d.length), "M\xFCller");
    // The xBase driver offers no keyed search or inserting.
    EXPECT_EQ(RAX_FLDFIND(t, "Smith", 5, RAX_FIND_FIRST), RAX_NOT_SUPPORTED);
    EXPECT_EQ(RAX_RECINSERT(t, b), RAX_NOT_SUPPORTED);

    EXPECT_EQ(RAX_RECBUFCLOSE(b), 0);
    EXPECT_EQ(RAX_TBLCLOSE(t), 0);
    EXPECT_NE(RAX_TBLOPEN(db, dos_path(dir + "/NONE.DBF").c_str(), 0, 0, 0, &t), 0);
    RAX_DBCLOSE(db);
    // The driver's own texts of its codes.
    char message[255];
    // Asked after the database is closed but before RAX_APIEXIT, because the call still needs the
    // interface handle.
    ASSERT_EQ(RAX_GETERRORSTRING(api, 259, message, sizeof message), 0);
    EXPECT_STREQ(message, "Failed to create table - Disk may be full");
    RAX_APIEXIT(api);
    // The script's NOTE column gives the table a second file, the .DBT, which must go too before
    // rmdir can succeed.
    for (const char *n : {"/PEOPLE.DBF", "/PEOPLE.DBT", "/WIN.INI"})
        unlink((dir + n).c_str());
    rmdir(dir.c_str());
}
