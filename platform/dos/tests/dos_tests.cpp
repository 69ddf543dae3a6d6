// The DOS layer against real temporary folders.
#include "dos/dos.h"
#include "testenv/testkit.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// A file that cannot be opened reads as an empty string, not as a failure of the test.
std::string read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Replaces what the file held. The stream closes on return, so the data can be read by the next
// call, and "\r\n" in an INI text goes in as given.
void write_file(const std::string &path, const std::string &data) {
    std::ofstream out(path, std::ios::binary);
    out << data;
}

// A scratch tree with its own Windows directory and a WIN.INI that maps
// D: to <tmp>/d; the process works in <tmp>/d.
class DosTest : public ::testing::Test {
  protected:
    // The root of the scratch tree, the folder behind D: and the path of WIN.INI. None ends in a
    // slash, so tests append "/NAME" themselves.
    std::string tmp, d, winini;
    // The working folder from before the test. TearDown goes back to it before it removes the tree
    // that the process stands in.
    char saved_cwd[PATH_MAX];

    // MIRVO_WINDIR must name the scratch folder before the drive map is read, or the map would
    // come from another WIN.INI. The chdir comes last and decides the current drive and directory,
    // which the layer takes from the Linux working folder.
    void SetUp() override {
        ASSERT_NE(getcwd(saved_cwd, sizeof saved_cwd), nullptr);
        // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not
        // a pointer to a literal.
        char tmpl[] = "/tmp/dostest.XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        tmp = tmpl;
        d = tmp + "/d";
        mkdir(d.c_str(), 0777);
        mkdir((tmp + "/win").c_str(), 0777);
        setenv("MIRVO_WINDIR", (tmp + "/win").c_str(), 1);
        winini = tmp + "/win/WIN.INI";
        map_drives("[Drives]\r\nD=" + d + "\r\n");
        ASSERT_EQ(chdir(d.c_str()), 0);
    }
    // The reset comes first: it closes handles that a failed ASSERT left open and drops the map,
    // so the next test starts clear of this one.
    void TearDown() override {
        dos_reset();
        ASSERT_EQ(chdir(saved_cwd), 0);
        // The arguments go to rm without a shell, so the path needs no quoting. The list is built
        // before the fork and ends in the null that execv needs.
        std::vector<const char *> argv = {"/bin/rm", "-rf", tmp.c_str(), nullptr};
        pid_t pid = fork();
        if (pid == 0) {
            execv(argv[0], (char **)argv.data());
            // Reached when execv fails. _exit ends the child at once; a return from here would let
            // a second copy of the process run the remaining tests.
            _exit(127);
        }
        int status;
        // Waits until the tree is gone and no zombie is left. The status is not looked at, so a
        // failed removal does not fail the test.
        waitpid(pid, &status, 0);
    }
    // The drive map is read once and then kept, so a new WIN.INI counts only after the reset. The
    // reset also closes open files, so handles from before this call are gone.
    void map_drives(const std::string &ini) {
        write_file(winini, ini);
        dos_reset();
    }
    // Stops at the first non-zero code, whichever it is: a bad path, no match and the end of the
    // search look alike here. Tests that care about the code call dos_find_first themselves.
    std::vector<std::string> find_all(const char *spec, int attributes = 0) {
        std::vector<std::string> names;
        DOSFIND f;
        for (int err = dos_find_first(spec, attributes, &f); err == 0; err = dos_find_next(&f))
            names.push_back(f.name);
        return names;
    }
};

// The map here is spelled with a small section name, a small key, a key with a colon and bare
// "\n", where SetUp uses "[Drives]", "D=" and "\r\n". Both spellings have to be read.
TEST_F(DosTest, DrivesComeFromWinIniAndTheCurrentDirectoryFromLinux) {
    mkdir((d + "/sub").c_str(), 0777);
    mkdir((d + "/sub/deeper").c_str(), 0777);
    mkdir((tmp + "/e").c_str(), 0777);
    // E: maps a folder inside D:'s: the deepest match names the current drive.
    map_drives("[drives]\nd=" + d + "\nE:=" + d + "/sub\n");
    ASSERT_EQ(chdir((d + "/sub/deeper").c_str()), 0);
    // 4 is E:, counted from 0. The working folder lies under both drives, as D:\SUB\DEEPER and as
    // E:\DEEPER, and E: wins with the longer folder.
    EXPECT_EQ(dos_get_drive(), 4);
    char cwd[DOS_MAXDIR];
    ASSERT_EQ(dos_get_cwd(0, cwd, sizeof cwd), 0);
    EXPECT_STREQ(cwd, "DEEPER");
    // dos_get_cwd counts from 1, since 0 means the current drive, so this 4 is D: while the 4 from
    // dos_get_drive was E:. D: stands at its root, because the Linux working folder was credited
    // to E:.
    ASSERT_EQ(dos_get_cwd(4, cwd, sizeof cwd), 0); // D:
    EXPECT_STREQ(cwd, "");
    EXPECT_EQ(dos_get_cwd(6, cwd, sizeof cwd), DOSERR_INVALID_DRIVE); // F: is not mapped
    // Counted from 0 again: 5 is the unmapped F: and 3 in the next call is D:.
    EXPECT_EQ(dos_set_drive(5), DOSERR_INVALID_DRIVE);
    ASSERT_EQ(dos_set_drive(3), 0);
    char linux_path[PATH_MAX];
    // Resolved from the current directory of D:, its root, and not from the Linux working folder,
    // which would give sub/deeper/sub/deeper.
    ASSERT_EQ(dos_to_linux("SUB\\DEEPER", 1, linux_path, sizeof linux_path), 0);
    EXPECT_EQ(std::string(linux_path), d + "/sub/deeper");
    // The defaults stay for letters WIN.INI does not name.
    EXPECT_STREQ(dos_drive_folder(25), "/");
    char dos_path[DOS_MAXPATH];
    // The way back also picks the deepest drive, although D: is current by now: E:\DEEPER and not
    // D:\SUB\DEEPER.
    ASSERT_EQ(dos_from_linux((d + "/sub/deeper").c_str(), dos_path, sizeof dos_path), 0);
    EXPECT_STREQ(dos_path, "E:\\DEEPER");
}

TEST_F(DosTest, WinIniIsWrittenWithTheDefaultDrivesWhenMissing) {
    unlink(winini.c_str());
    // Neither "fresh" nor "windows" exists, so the first use has to make both folders along with
    // the file.
    std::string windir = tmp + "/fresh/windows";
    setenv("MIRVO_WINDIR", windir.c_str(), 1);
    dos_reset();
    ASSERT_EQ(dos_init(), 0);
    std::string ini = read_file(windir + "/WIN.INI");
    char exe[PATH_MAX];
    // readlink adds no NUL, so one byte is held back for the one set below. Cutting at the last
    // slash then leaves the folder of the test program, the expected default for C:.
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    ASSERT_GT(n, 0);
    exe[n] = 0;
    *strrchr(exe, '/') = 0;
    EXPECT_EQ(ini, "[Drives]\r\nC=" + std::string(exe) + "\r\nZ=/\r\n");
    EXPECT_STREQ(dos_drive_folder(2), exe);
    // The working folder lies outside the install folder: it is reached on Z:.
    EXPECT_EQ(dos_get_drive(), 25);
    char linux_path[PATH_MAX];
    ASSERT_EQ(dos_to_linux("Z:\\", 1, linux_path, sizeof linux_path), 0);
    EXPECT_STREQ(linux_path, "/");
}

// The files cover one kind of name each: two that differ in case alone, long names, near twins, a
// leading dot, a letter that code page 437 has and letters it lacks. The last are shown as "_".
TEST_F(DosTest, NamesMatchWithoutCaseAndLongNamesHaveAliases) {
    write_file(d + "/demo.chp", "chapter");
    write_file(d + "/DEMO.CHP", "other chapter");
    write_file(d + "/Long File Name.text", "long");
    write_file(d + "/longfilename.txt", "long2");
    write_file(d + "/abcdefghij.txt", "1");
    write_file(d + "/abcdefghik.txt", "2");
    write_file(d + "/.profile", "dot");
    write_file(d + "/caf\xc3\xa9.txt", "cafe");
    write_file(d + "/\xe6\x97\xa5\xe6\x9c\xac.txt", "nihon");
    std::vector<std::string> names = find_all("*.*");
    // The name in capitals keeps DEMO.CHP; the others are shown under
    // aliases made from their own names.
    std::vector<std::string> want = {"AB6593~1.TXT", "AB71B7~1.TXT", "CAF\x90.TXT",
                                     "DE1233~1.CHP", "DEMO.CHP",     "LO5716~1.TXT",
                                     "LO8674~1.TEX", "PR6839~1",     "__33C9~1.TXT"};
    // The order is part of the check: names compare as bytes, so DE1233~1 comes before DEMO ("1"
    // before "M") and "_" comes after the capitals.
    EXPECT_EQ(names, want);

    struct {
        const char *dos;
        const char *content;
    } cases[] = {
        {"DEMO.CHP", "other chapter"}, {"de1233~1.chp", "chapter"}, {"lo8674~1.tex", "long"},
        {"AB71B7~1.TXT", "1"},         {"caf\x82.txt", "cafe"},     {"__33c9~1.txt", "nihon"},
        {"PR6839~1", "dot"},           {"LO5716~1.TXT", "long2"},   {"AB6593~1.TXT", "2"},
    };
    // Each name is opened as DOS programs might type it, some in small letters. "\x82" is the
    // small e acute whose capital, "\x90", the search showed.
    for (const auto &c : cases) {
        int h = 0;
        ASSERT_EQ(dos_open(c.dos, DOS_OPEN_READ, &h), 0) << c.dos;
        char buf[32] = {};
        uint32_t got = 0;
        ASSERT_EQ(dos_read(h, buf, sizeof buf - 1, &got), 0);
        EXPECT_EQ(std::string(buf, got), c.content) << c.dos;
        EXPECT_EQ(dos_close(h), 0);
    }
    // A new file keeps the name it was given, in UTF-8.
    int h;
    // "\x84" is a umlaut in code page 437 and becomes the two bytes C3 A4 in UTF-8. The case of
    // ".Txt" is kept on disk, though searches show capitals.
    ASSERT_EQ(dos_create("n\x84w.Txt", 0, &h), 0);
    ASSERT_EQ(dos_close(h), 0);
    EXPECT_EQ(access((d + "/n\xc3\xa4w.Txt").c_str(), F_OK), 0);
    // Names that are no 8.3 names cannot be created.
    EXPECT_EQ(dos_create("TOOLONGNAME.TXT", 0, &h), DOSERR_PATH_NOT_FOUND);
    // An extension of four letters is refused, and so is the "+" in the next call, which is not
    // allowed in an 8.3 name.
    EXPECT_EQ(dos_create("A.TEXT", 0, &h), DOSERR_PATH_NOT_FOUND);
    EXPECT_EQ(dos_create("A+B.TXT", 0, &h), DOSERR_PATH_NOT_FOUND);
}

TEST(DosMatch, WildCardsFollowTheDosRules) {
    struct {
        const char *pattern, *name;
        int match;
    } cases[] = {
        {"*.*", "README", 1},
        {"*.*", "A.B", 1},
        {"*", "README", 1},
        {"*", "A.TXT", 0},
        {"DOC???X.CHP", "DOCABCX.CHP", 1},
        {"DOC???X.CHP", "DOCX.CHP", 0},
        {"DOC???X.CHP", "DOCABX.CHP", 0},
        {"DOC???X.CHP", "DOCABCX.CHX", 0},
        {"DOC?.CHP", "DOC.CHP", 1},
        {"D*X.CHP", "DANY.CHP", 1},
        {"*.CHP", "DEMO.CHP", 1},
        {"*.CHP", "DEMO.CH", 0},
        {"*.C*", "X.CAP", 1},
        {"????????.???", "ABC", 1},
        {"a*.chp", "ABC.CHP", 1},
        {"*.F$C", "DEMO.F$C", 1},
        {"DEMO", "DEMO.CHP", 0},
        {"DEMO.", "DEMO", 1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(dos_match_name(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

TEST_F(DosTest, FindFirstAndNext) {
    for (const char *n : {"b.chp", "A.CHP", "c.txt", "doc.f$c"})
        write_file(d + "/" + n, "x");
    mkdir((d + "/dir.chp").c_str(), 0777);
    // dir.chp fits the pattern but is a directory, so it appears only when the search asks for
    // DOS_ATTR_DIRECTORY, as in the next call.
    EXPECT_EQ(find_all("*.CHP"), (std::vector<std::string>{"A.CHP", "B.CHP"}));
    EXPECT_EQ(find_all("*.CHP", DOS_ATTR_DIRECTORY), (std::vector<std::string>{"A.CHP", "B.CHP", "DIR.CHP"}));
    EXPECT_EQ(find_all("D:\\DIR.CHP\\..\\*.TXT"), (std::vector<std::string>{"C.TXT"}));

    DOSFIND f;
    EXPECT_EQ(dos_find_first("MISSING.CHP", 0, &f), DOSERR_FILE_NOT_FOUND);
    EXPECT_EQ(dos_find_first("*.XYZ", 0, &f), DOSERR_NO_MORE_FILES);
    EXPECT_EQ(dos_find_first("NODIR\\*.*", 0, &f), DOSERR_PATH_NOT_FOUND);
    ASSERT_EQ(dos_find_first("c.txt", 0, &f), 0);
    EXPECT_STREQ(f.name, "C.TXT");
    EXPECT_EQ(f.size, 1u);
    EXPECT_EQ(f.attributes, DOS_ATTR_ARCHIVE);
    EXPECT_EQ(dos_find_next(&f), DOSERR_NO_MORE_FILES);
    // Asking again after the end gives the end again; the search state does not wrap around to the
    // start.
    EXPECT_EQ(dos_find_next(&f), DOSERR_NO_MORE_FILES);

    // A file added behind the search position is still found.
    ASSERT_EQ(dos_find_first("*.TXT", 0, &f), 0);
    write_file(d + "/d.txt", "x");
    // The search goes on from the last name answered, C.TXT. D.TXT sorts after it and is found,
    // although it did not exist when the search began.
    ASSERT_EQ(dos_find_next(&f), 0);
    EXPECT_STREQ(f.name, "D.TXT");

    // Renaming found files during the search gives each file once.
    for (const char *n : {"x1.f$c", "x2.f$c"})
        write_file(d + "/" + n, "x");
    std::vector<std::string> seen;
    for (int err = dos_find_first("*.F$C", 0, &f); err == 0; err = dos_find_next(&f)) {
        seen.push_back(f.name);
        // Turns "DOC.F$C" into "DOC.CHP". The pattern "*.F$C" makes sure of a dot, so strchr does
        // not give null. The new name no longer matches, and a search that counted positions would
        // now skip a file.
        std::string to = std::string(f.name, strchr(f.name, '.')) + ".CHP";
        EXPECT_EQ(dos_rename(f.name, to.c_str()), 0);
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"DOC.F$C", "X1.F$C", "X2.F$C"}));
}

TEST_F(DosTest, PathsStayInsideTheirDrive) {
    mkdir((d + "/sub").c_str(), 0777);
    write_file(d + "/top.txt", "top");
    write_file(tmp + "/secret.txt", "secret");
    char linux_path[PATH_MAX];
    // SUB and the first ".." cancel out, and the two further ".." stay at the root of D:, so the
    // path ends at top.txt in the drive's own folder.
    ASSERT_EQ(dos_to_linux("D:\\SUB\\..\\..\\..\\TOP.TXT", 1, linux_path, sizeof linux_path), 0);
    EXPECT_EQ(std::string(linux_path), d + "/top.txt");
    ASSERT_EQ(dos_chdir("\\SUB"), 0);
    ASSERT_EQ(dos_to_linux("..\\..\\TOP.TXT", 1, linux_path, sizeof linux_path), 0);
    EXPECT_EQ(std::string(linux_path), d + "/top.txt");

    // Four links: to a file outside, to a folder outside, to an outside name that does not exist,
    // and a relative one that stays inside.
    ASSERT_EQ(symlink((tmp + "/secret.txt").c_str(), (d + "/out.txt").c_str()), 0);
    ASSERT_EQ(symlink(tmp.c_str(), (d + "/outdir").c_str()), 0);
    ASSERT_EQ(symlink((tmp + "/nowhere").c_str(), (d + "/dangle.txt").c_str()), 0);
    ASSERT_EQ(symlink("top.txt", (d + "/in.txt").c_str()), 0);
    int h;
    EXPECT_EQ(dos_open("\\OUT.TXT", DOS_OPEN_READ, &h), DOSERR_ACCESS_DENIED);
    EXPECT_EQ(dos_open("\\OUTDIR\\SECRET.TXT", DOS_OPEN_READ, &h), DOSERR_ACCESS_DENIED);
    EXPECT_EQ(dos_create("\\DANGLE.TXT", 0, &h), DOSERR_ACCESS_DENIED);
    // An ordinary create through the dangling link would make its target, so the test also looks
    // that nothing appeared outside the drive.
    EXPECT_EQ(access((tmp + "/nowhere").c_str(), F_OK), -1);
    ASSERT_EQ(dos_open("\\IN.TXT", DOS_OPEN_READ, &h), 0);
    EXPECT_EQ(dos_close(h), 0);
    // The links that lead out are left out of the search as well, while the link that stays inside
    // is listed like a file.
    EXPECT_EQ(find_all("\\*.TXT"), (std::vector<std::string>{"IN.TXT", "TOP.TXT"}));
    EXPECT_EQ(dos_chdir("\\OUTDIR"), DOSERR_PATH_NOT_FOUND);

    // Every hop of a chain of links is checked: a create through a chain
    // that ends outside the drive is refused and makes nothing there.
    ASSERT_EQ(symlink("b.dat", (d + "/a.dat").c_str()), 0);
    // a.dat leads to b.dat, which is inside, and only b.dat leads out. A check of the first hop
    // alone would let this pass.
    ASSERT_EQ(symlink((tmp + "/new.dat").c_str(), (d + "/b.dat").c_str()), 0);
    EXPECT_EQ(dos_create("\\A.DAT", 0, &h), DOSERR_ACCESS_DENIED);
    EXPECT_EQ(dos_open("\\A.DAT", DOS_OPEN_READ, &h), DOSERR_ACCESS_DENIED);
    EXPECT_EQ(access((tmp + "/new.dat").c_str(), F_OK), -1);
    // A chain that stays inside makes the file at its end.
    ASSERT_EQ(symlink("c.dat", (d + "/chain.dat").c_str()), 0);
    ASSERT_EQ(symlink("sub/made.dat", (d + "/c.dat").c_str()), 0);
    ASSERT_EQ(dos_create("\\CHAIN.DAT", 0, &h), 0);
    uint32_t done = 0;
    ASSERT_EQ(dos_write(h, "made", 4, &done), 0);
    EXPECT_EQ(dos_close(h), 0);
    // The data arrived two hops on: chain.dat to c.dat to sub/made.dat, which did not exist before
    // the create.
    EXPECT_EQ(read_file(d + "/sub/made.dat"), "made");
    // A ring of links opens and makes nothing.
    ASSERT_EQ(symlink("ring2.dat", (d + "/ring1.dat").c_str()), 0);
    ASSERT_EQ(symlink("ring1.dat", (d + "/ring2.dat").c_str()), 0);
    // Any error will do for a ring; the test does not fix which code it is.
    EXPECT_NE(dos_create("\\RING1.DAT", 0, &h), 0);
    EXPECT_NE(dos_open("\\RING1.DAT", DOS_OPEN_READ, &h), 0);
}

// An alias keeps naming its file whatever files are added or removed, in
// this run and the next, so a stored path never opens another file.
TEST_F(DosTest, AliasesKeepNamingTheirFilesAsFilesComeAndGo) {
    // Gives the content or "error N", so one comparison covers both results: "error 2" is
    // DOSERR_FILE_NOT_FOUND. An empty string therefore means that the file exists and is empty.
    // Both returns must be std::string for the lambda's type to be deduced.
    auto content = [](const char *dos) {
        int h = 0;
        int err = dos_open(dos, DOS_OPEN_READ, &h);
        if (err)
            return "error " + std::to_string(err);
        char buf[32];
        uint32_t got = 0;
        dos_read(h, buf, sizeof buf, &got);
        dos_close(h);
        return std::string(buf, got);
    };
    write_file(d + "/Quarterly Report.txt", "report");
    EXPECT_EQ(find_all("QU*.TXT"), (std::vector<std::string>{"QU7495~1.TXT"}));
    EXPECT_EQ(content("QU7495~1.TXT"), "report");
    write_file(d + "/Quarterly Budget.txt", "budget");
    // The budget file sorts first but takes nothing from the report, which keeps QU7495~1. The
    // hexadecimal part comes from the long name, not from a place in the list.
    EXPECT_EQ(find_all("QU*.TXT"), (std::vector<std::string>{"QU3A36~1.TXT", "QU7495~1.TXT"}));
    EXPECT_EQ(content("QU7495~1.TXT"), "report");
    EXPECT_EQ(content("QU3A36~1.TXT"), "budget");

    // Two names whose aliases agree: the one there first keeps "~1", the
    // other has "~2", and keeps it when the first goes.
    write_file(d + "/Quarterly Report 111.txt", "111");
    // Opened before the second file exists, so "~1" is already in use when the two aliases clash.
    EXPECT_EQ(content("QU12A0~1.TXT"), "111");
    write_file(d + "/Quarterly Report 470.txt", "470");
    EXPECT_EQ(content("QU12A0~1.TXT"), "111");
    EXPECT_EQ(content("QU12A0~2.TXT"), "470");
    unlink((d + "/Quarterly Report 111.txt").c_str());
    // The freed "~1" does not pass to the other file. A path stored for the first must fail rather
    // than open the second.
    EXPECT_EQ(content("QU12A0~1.TXT"), "error 2");
    EXPECT_EQ(content("QU12A0~2.TXT"), "470");

    // A removed file's alias names nothing; a file named like an alias in
    // use does not take it.
    unlink((d + "/Quarterly Report.txt").c_str());
    EXPECT_EQ(content("QU7495~1.TXT"), "error 2");
    write_file(d + "/QU3A36~1.TXT", "named like it");
    // Alias and real name are now equal, and the alias wins: the open still reaches the budget
    // file.
    EXPECT_EQ(content("QU3A36~1.TXT"), "budget");
    unlink((d + "/QU3A36~1.TXT").c_str());
    int h;
    ASSERT_EQ(dos_create("QU7495~1.TXT", 0, &h), 0); // a new file under the freed name
    EXPECT_EQ(dos_close(h), 0);
    EXPECT_EQ(access((d + "/QU7495~1.TXT").c_str(), F_OK), 0);

    // The next run gives the same names: they depend on the long names.
    dos_reset();
    EXPECT_EQ(content("QU3A36~1.TXT"), "budget");
    // The file made above under the freed name, found by its real name. It is empty, and a missing
    // file would have given "error 2".
    EXPECT_EQ(content("QU7495~1.TXT"), "");
    // The budget file, the new QU7495~1.TXT and "Quarterly Report 470.txt".
    EXPECT_EQ(find_all("QU*.TXT").size(), 3u);
}

TEST_F(DosTest, HandlesReadWriteSeekAndClose) {
    int h = 0;
    ASSERT_EQ(dos_create("DATA.BIN", 0, &h), 0);
    EXPECT_GE(h, DOS_FIRST_HANDLE);
    uint32_t n = 0;
    ASSERT_EQ(dos_write(h, "hello world", 11, &n), 0);
    EXPECT_EQ(n, 11u);
    uint32_t pos = 0;
    // Position 5 of 11 bytes: the empty write below cuts the file to "hello", and the seek to the
    // end then answers 5.
    ASSERT_EQ(dos_seek(h, 5, DOS_SEEK_SET, &pos), 0);
    EXPECT_EQ(pos, 5u);
    ASSERT_EQ(dos_write(h, "", 0, &n), 0); // a write of nothing ends the file here
    ASSERT_EQ(dos_seek(h, 0, DOS_SEEK_END, &pos), 0);
    EXPECT_EQ(pos, 5u);
    // 5 - 2 = 3, so the read that follows gets "lo", the last two bytes.
    ASSERT_EQ(dos_seek(h, -2, DOS_SEEK_CUR, &pos), 0);
    EXPECT_EQ(pos, 3u);
    char buf[16];
    ASSERT_EQ(dos_read(h, buf, sizeof buf, &n), 0);
    EXPECT_EQ(std::string(buf, n), "lo");
    // Reading at the end of the file is a success with a count of 0, not an error.
    ASSERT_EQ(dos_read(h, buf, sizeof buf, &n), 0);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(dos_seek(h, 0, 3, &pos), DOSERR_INVALID_FUNCTION);
    EXPECT_EQ(dos_close(h), 0);
    EXPECT_EQ(dos_close(h), DOSERR_INVALID_HANDLE);
    EXPECT_EQ(dos_read(h, buf, 1, &n), DOSERR_INVALID_HANDLE);
    // Numbers 3 and 4 lie between the standard handles and DOS_FIRST_HANDLE and name no file.
    EXPECT_EQ(dos_close(3), DOSERR_INVALID_HANDLE);
    EXPECT_EQ(read_file(d + "/DATA.BIN"), "hello");

    // Read-only opens refuse writes; bad access codes are refused.
    ASSERT_EQ(dos_open("data.bin", DOS_OPEN_READ | 0x40, &h), 0);
    EXPECT_EQ(dos_write(h, "x", 1, &n), DOSERR_INVALID_HANDLE);
    dos_close(h);
    EXPECT_EQ(dos_open("data.bin", 3, &h), DOSERR_INVALID_ACCESS);
    EXPECT_EQ(dos_open("MISSING.BIN", 0, &h), DOSERR_FILE_NOT_FOUND);
    EXPECT_EQ(dos_open("NODIR\\DATA.BIN", 0, &h), DOSERR_PATH_NOT_FOUND);
    EXPECT_EQ(dos_open("Q:\\DATA.BIN", 0, &h), DOSERR_PATH_NOT_FOUND);
    // h still held the number of the closed handle before the failing opens, so 0 shows that a
    // failed open clears it.
    EXPECT_EQ(h, 0);

    // Every handle is distinct, from 5 up, until the table is full.
    std::vector<int> handles;
    int err;
    // Opens until the table is full. The first handle must be 5 again, which shows that closed
    // handles are given out anew.
    while ((err = dos_open("data.bin", DOS_OPEN_READ, &h)) == 0)
        handles.push_back(h);
    EXPECT_EQ(err, DOSERR_TOO_MANY_FILES);
    // An assertion and not an expectation, because front() on an empty vector is undefined.
    ASSERT_FALSE(handles.empty());
    EXPECT_EQ(handles.front(), DOS_FIRST_HANDLE);
    for (size_t i = 1; i < handles.size(); i++)
        EXPECT_EQ(handles[i], handles[i - 1] + 1);
    for (int x : handles)
        dos_close(x);
}

TEST_F(DosTest, FileTimeWordsMatchZipEncoding) {
    // Local time is UTC in tests; zipfile packs the same DOS words.
    const time_t times[] = {315532800, 315532801, 1000000000, 1234567891, 1700000001, 4102444799};
    // One Python run prints a line for each time. Bytes 10 to 13 of a zip local header hold the
    // time word and then the date word, low byte first. The CRC and sizes are set to 0 because
    // FileHeader packs them too.
    std::string script = "import zipfile,struct,time\n";
    for (time_t t : times) {
        script += "zi=zipfile.ZipInfo('x',time.localtime(" + std::to_string((long long)t) +
                  ")[:6])\n"
                  "zi.CRC=zi.compress_size=zi.file_size=0\n"
                  "print(*struct.unpack('<HH',zi.FileHeader()[10:14]))\n";
    }
    std::istringstream py(testkit::python(script));
    int h;
    ASSERT_EQ(dos_create("STAMP.TXT", 0, &h), 0);
    for (time_t t : times) {
        unsigned zip_time = 0, zip_date = 0;
        ASSERT_TRUE(py >> zip_time >> zip_date) << "python3 zipfile check did not run";
        // Sets the modification time by path while the DOS handle stays open, and leaves the
        // access time alone. The handle must then report the new time.
        struct timespec ts[2] = {{0, UTIME_OMIT}, {t, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, (d + "/STAMP.TXT").c_str(), ts, 0), 0);
        uint16_t date = 0, time = 0;
        ASSERT_EQ(dos_get_file_time(h, &date, &time), 0);
        EXPECT_EQ(date, zip_date) << t;
        EXPECT_EQ(time, zip_time) << t;
        // Setting the words back gives the time to the even second.
        ASSERT_EQ(dos_set_file_time(h, date, time), 0);
        struct stat st;
        ASSERT_EQ(stat((d + "/STAMP.TXT").c_str(), &st), 0);
        // DOS stores seconds halved, so an odd second is lost: 315532801 comes back as 315532800.
        EXPECT_EQ(st.st_mtime, t - (t % 2)) << t;
    }
    dos_close(h);
    // Times before 1980 show as the first DOS day.
    uint16_t date, time;
    dos_time_from_unix(0, &date, &time);
    // Year 1980 is 0 in the top bits, so 1 January is 1 << 5 | 1 = 33.
    EXPECT_EQ(date, (1 << 5) | 1);
    EXPECT_EQ(time, 0);
}

TEST_F(DosTest, WritesToAFullDiskAreErrors) {
    int h;
    // /dev/full, reached through the default Z: drive, fails each write with ENOSPC. n starts at
    // 99 so that the 0 below proves that the call set it.
    ASSERT_EQ(dos_open("Z:\\DEV\\FULL", DOS_OPEN_WRITE, &h), 0);
    uint32_t n = 99;
    EXPECT_EQ(dos_write(h, "data", 4, &n), DOSERR_DISK_FULL);
    EXPECT_EQ(n, 0u);
    dos_close(h);

    // A file size limit: what fits is written, the count tells the rest.
    struct rlimit old;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    ASSERT_EQ(dos_create("BIG.BIN", 0, &h), 0);
    // Lowers the soft limit alone. The hard limit stays as it was, so the old value can be put
    // back without special rights.
    struct rlimit lim = {1000, old.rlim_max};
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &lim), 0);
    std::string block(4000, 'x');
    int first = dos_write(h, block.data(), 4000, &n);
    uint32_t n2 = 99;
    // The file already stands at its limit of 1000 bytes, so not one byte fits. Linux also sends
    // SIGXFSZ here, which ends a process by default, so the call returns only if that signal is
    // held off.
    int second = dos_write(h, block.data(), 10, &n2);
    // The limit covers the whole process, so it is lifted before the results are checked; a
    // failure message written to a log file would be under it too.
    setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(n, 1000u);
    EXPECT_EQ(second, DOSERR_DISK_FULL);
    EXPECT_EQ(n2, 0u);
    dos_close(h);
}

TEST_F(DosTest, DirectoriesDeleteAndRename) {
    ASSERT_EQ(dos_mkdir("SUB"), 0);
    // The name is taken without regard to case, so "sub" is the SUB that exists.
    EXPECT_EQ(dos_mkdir("sub"), DOSERR_ACCESS_DENIED);
    EXPECT_EQ(dos_mkdir("NODIR\\SUB"), DOSERR_PATH_NOT_FOUND);
    ASSERT_EQ(dos_chdir("sub"), 0);
    char cwd[DOS_MAXDIR];
    ASSERT_EQ(dos_get_cwd(0, cwd, sizeof cwd), 0);
    EXPECT_STREQ(cwd, "SUB");
    // The current directory has a code of its own. From outside, a folder that still holds a file
    // gives DOSERR_ACCESS_DENIED below.
    EXPECT_EQ(dos_rmdir("\\SUB"), DOSERR_CURRENT_DIRECTORY);
    int h;
    ASSERT_EQ(dos_create("IN.TXT", 0, &h), 0);
    dos_close(h);
    ASSERT_EQ(dos_chdir(".."), 0);
    EXPECT_EQ(dos_rmdir("SUB"), DOSERR_ACCESS_DENIED); // not empty
    EXPECT_EQ(dos_rmdir("NONE"), DOSERR_PATH_NOT_FOUND);

    ASSERT_EQ(dos_create("A.TXT", 0, &h), 0);
    dos_close(h);
    // Unlike dos_replace, dos_rename does not overwrite an existing target.
    EXPECT_EQ(dos_rename("A.TXT", "SUB\\IN.TXT"), DOSERR_ACCESS_DENIED); // the target exists
    // Refused although Z:\TMP is the very folder that the test tree lies in: what counts is that
    // the drive letters differ.
    EXPECT_EQ(dos_rename("A.TXT", "Z:\\TMP\\A.TXT"), DOSERR_NOT_SAME_DEVICE);
    EXPECT_EQ(dos_rename("NONE.TXT", "B.TXT"), DOSERR_FILE_NOT_FOUND);
    ASSERT_EQ(dos_rename("a.txt", "SUB\\B.TXT"), 0);
    EXPECT_EQ(read_file(d + "/sub/B.TXT"), "");
    EXPECT_EQ(dos_delete("SUB\\B.TXT"), 0);
    EXPECT_EQ(dos_delete("SUB\\B.TXT"), DOSERR_FILE_NOT_FOUND);
    EXPECT_EQ(dos_delete("SUB"), DOSERR_ACCESS_DENIED);
    ASSERT_EQ(dos_create("RO.TXT", DOS_ATTR_READONLY, &h), 0);
    dos_close(h);
    uint8_t attributes = 0;
    ASSERT_EQ(dos_get_attributes("RO.TXT", &attributes), 0);
    EXPECT_EQ(attributes, DOS_ATTR_READONLY | DOS_ATTR_ARCHIVE);
    // Linux would allow this, since unlink asks for write permission on the folder and not on the
    // file; the refusal is a DOS rule that the layer adds.
    EXPECT_EQ(dos_delete("RO.TXT"), DOSERR_ACCESS_DENIED);
    ASSERT_EQ(dos_set_attributes("RO.TXT", DOS_ATTR_ARCHIVE), 0);
    ASSERT_EQ(dos_get_attributes("RO.TXT", &attributes), 0);
    EXPECT_EQ(attributes, DOS_ATTR_ARCHIVE);
    ASSERT_EQ(dos_set_attributes("RO.TXT", DOS_ATTR_READONLY), 0);
    ASSERT_EQ(dos_get_attributes("RO.TXT", &attributes), 0);
    // The archive bit is reported though only DOS_ATTR_READONLY was set, because it is accepted
    // but not stored.
    EXPECT_EQ(attributes, DOS_ATTR_READONLY | DOS_ATTR_ARCHIVE);
    EXPECT_EQ(dos_set_attributes("SUB", 0), DOSERR_ACCESS_DENIED);
    EXPECT_EQ(dos_set_attributes("NONE.TXT", 0), DOSERR_FILE_NOT_FOUND);
    ASSERT_EQ(dos_get_attributes("SUB", &attributes), 0);
    EXPECT_EQ(attributes, DOS_ATTR_DIRECTORY);
    // IN.TXT has to go first, as rmdir refuses a folder that is not empty.
    EXPECT_EQ(dos_delete("SUB\\IN.TXT"), 0);
    EXPECT_EQ(dos_rmdir("SUB"), 0);
}

// The numbers depend on the machine, so apart from the sector size the test checks bounds only.
TEST_F(DosTest, FreeSpaceInDosUnits) {
    DOSDISKFREE f;
    ASSERT_EQ(dos_free_space(0, &f), 0);
    EXPECT_EQ(f.bytes_per_sector, 512);
    EXPECT_GT(f.total_bytes, 0u);
    EXPECT_LE(f.free_bytes, f.total_bytes);
    EXPECT_GT(f.total_clusters, 0);
    EXPECT_LE(f.free_clusters, f.total_clusters);
    // Counted from 1 here, so 7 is G:, which is not mapped.
    EXPECT_EQ(dos_free_space(7, &f), DOSERR_INVALID_DRIVE);
}

// The codes are written as plain numbers, not as DOSERR_* names, so a changed value in the enum
// would show up here. EACCES and EPERM share code 5.
TEST(DosErrors, ErrnoValuesGiveDosCodes) {
    struct {
        int error, code;
    } cases[] = {{ENOENT, 2}, {ENOTDIR, 3}, {EMFILE, 4}, {EACCES, 5}, {EPERM, 5},   {EBADF, 6},
                 {ENOMEM, 8}, {EINVAL, 12}, {EXDEV, 17}, {EROFS, 19}, {ENOSPC, 39}, {EIO, 31}};
    for (const auto &c : cases)
        EXPECT_EQ(dos_error_from_errno(c.error), c.code) << c.error;
}

} // namespace
