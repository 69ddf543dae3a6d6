// repath run as a command on small chapter fixtures.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Expected outputs are built as this text plus whatever the run adds, so it has to match byte for
// byte, including the CR LF.
const std::string banner = "REPATH  -  re-points the files of copied chapters to the current directory\r\n";

// A file that cannot be opened reads as an empty string, so a missing file appears as a mismatch
// in the calling check and not as an error here.
std::string read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// An existing file is replaced whole. Binary mode keeps the CR LF pairs and the 0x1A byte of the
// fixtures exactly as given.
void write_file(const std::string &path, const std::string &data) {
    std::ofstream out(path, std::ios::binary);
    out << data;
}

// Directories count too, and the name is compared as Linux does, so upper and lower case matter
// here.
bool exists(const std::string &path) {
    return access(path.c_str(), F_OK) == 0;
}

// A chapter file: the "#D" line naming the style sheet, its continuation,
// the given file lines, and the frame part, which holds things that look
// like paths but are not in file lines.
std::string chapter(const std::string &style_path, const std::vector<std::string> &files) {
    // The fourth field follows the number of file lines in hexadecimal: three lines give "0003",
    // none gives "0000". A fixture and its expected result therefore need the same number of
    // lines.
    std::string s = "#D 1004 0120 " + std::string(files.size() < 16 ? "000" : "00") +
                    "0123456789ABCDEF"[files.size() % 16] + " 0001 02 02 00 0000 0000 " + style_path +
                    " \r\n";
    s += "__ 80 * 80 * 80 * 80 * 03E8 * * \r\n";
    for (const std::string &f : files)
        s += f + "\r\n";
    // The quoted "c:\frame\anchor" has the look of a path but stands after the file lines. Tests
    // build the expected chapter with this same function, so a run that touched it would fail the
    // whole-file comparison.
    s += "#RT \r\n#P * * . * \r\n#BT FF 0000 . . 04 * * 2EE0 3390 . * * * * * * \"c:\\frame\\anchor\" \r\n";
    // Twelve lines of 60 bytes make 720 bytes of frame text.
    for (int i = 0; i < 12; i++)
        s += "__ 0258 0258 0258 0258 * * * * 0A8C 09C4 09C4 09C4 09C4 * \r\n"; // longer than one block
    // 0x1A is the DOS end-of-file character. A test that lengthens a chapter inserts its filler in
    // front of it, so that it stays the last byte.
    s += "#C * * * * * * * * * 0001 0002 * \r\n\x1A";
    return s;
}

// A style sheet whose width-table path is `wid`; the other bytes hold a
// pattern that must survive.
std::string style_sheet(const std::string &wid) {
    std::string s(900, 0);
    // The pattern runs 3, 10, 17 and so on, modulo 256: byte 36 is 255 and byte 37 is 6. A byte
    // that is shifted or overwritten shows up in a comparison of the whole sheet.
    for (size_t i = 0; i < s.size(); i++)
        s[i] = (char)(i * 7 + 3);
    // The path field is the 64 bytes from offset 8. Clearing it first leaves zeros behind the
    // path, so a path of up to 63 characters is terminated.
    s.replace(8, 64, std::string(64, 0));
    // As many bytes are replaced as are put in, so the sheet stays 900 bytes long.
    s.replace(8, wid.size(), wid);
    return s;
}

struct RunResult {
    // Exit status of the program, or -1 when a signal ended it.
    int code;
    std::string out;
};

// A scratch tree: D: is <tmp>/d (WIN.INI in <tmp>/win), chapters live in
// D:\NEW unless a test says otherwise.
class RepathTest : public ::testing::Test {
  protected:
    std::string tmp, d, dir;

    void SetUp() override {
        // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not
        // a string literal.
        char tmpl[] = "/tmp/repathtest.XXXXXX";
        // A fatal failure leaves SetUp at once and the test body is not run, so no fixture is
        // written under an empty root.
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        tmp = tmpl;
        d = tmp + "/d";
        dir = d + "/new";
        mkdir(d.c_str(), 0777);
        mkdir(dir.c_str(), 0777);
        mkdir((tmp + "/win").c_str(), 0777);
        write_file(tmp + "/win/WIN.INI", "[Drives]\r\nD=" + d + "\r\n");
    }
    void TearDown() override {
        pid_t pid = fork();
        if (pid == 0) {
            execl("/bin/rm", "rm", "-rf", tmp.c_str(), (char *)nullptr);
            // Reached only when execl fails. _exit ends the child at once, so it does not go on
            // running the tests as a second copy of the test program.
            _exit(127);
        }
        int status;
        // Waiting finishes the removal before the next test starts and leaves no zombie process.
        waitpid(pid, &status, 0);
    }

    // Runs repath in `where` with the arguments; file_limit > 0 limits the
    // size of the files it writes.
    RunResult repath(const std::vector<std::string> &args, const std::string &where = "",
                     long file_limit = 0) {
        std::string cwd = where.empty() ? dir : where;
        int fds[2];
        // An ASSERT macro would not compile here, since it returns without a value and this method
        // returns a RunResult.
        EXPECT_EQ(pipe(fds), 0);
        pid_t pid = fork();
        if (pid == 0) {
            // Standard output alone goes into the pipe; standard error stays that of the test
            // program and is not part of the result.
            dup2(fds[1], 1);
            close(fds[0]);
            close(fds[1]);
            if (chdir(cwd.c_str()) != 0)
                _exit(126);
            // Set after the fork, so the environment of the test program itself does not change.
            setenv("MIRVO_WINDIR", (tmp + "/win").c_str(), 1);
            // The limit is set in the child and survives execv. Passing it raises SIGXFSZ, which
            // by default kills the process and would give code -1 here; a test that expects exit
            // code 1 thus also checks that the program sees a failed write instead.
            if (file_limit > 0) {
                struct rlimit lim;
                getrlimit(RLIMIT_FSIZE, &lim);
                lim.rlim_cur = file_limit;
                setrlimit(RLIMIT_FSIZE, &lim);
            }
            std::vector<char *> argv;
            std::string prog = MIRVO_DIST_DIR "/repath";
            argv.push_back(prog.data());
            for (const std::string &a : args)
                argv.push_back(const_cast<char *>(a.c_str()));
            // execv finds the end of the arguments by this null pointer.
            argv.push_back(nullptr);
            execv(prog.c_str(), argv.data());
            _exit(127);
        }
        // The parent has to give up its copy of the write end. While any copy is open, read()
        // never reports the end, and the loop below would hang after the program has finished.
        close(fds[1]);
        RunResult r;
        char buf[4096];
        ssize_t n;
        // The output is drained before waitpid. The other way round, a program that fills the pipe
        // would block on its write while the parent waits for it to exit.
        while ((n = read(fds[0], buf, sizeof buf)) > 0)
            r.out.append(buf, n);
        close(fds[0]);
        int status = 0;
        waitpid(pid, &status, 0);
        r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return r;
    }
};

// Printed once for each chapter rewritten, before the renames, so a run whose rename fails still
// shows it. For wildcards the tests join these messages in the expected order of the chapters.
std::string fixed(const std::string &name) {
    return "\r\n  " + name + ".CHP has been \"fixed.\"\r\n";
}

// Follows one full run: the chapter, its backup, the removed work file and the style sheet with
// its own backup, each compared byte for byte.
TEST_F(RepathTest, RewritesPathsRenamesAndRepointsTheWidthTable) {
    std::string old =
        chapter("c:\\old\\demo.sty", {"#T 00 c:\\old\\intro.txt * * * ",
                                      "#G 01 e:\\art\\pics\\logo.gem * * * ", "#I 00 c:\\photo.img * * * "});
    write_file(dir + "/DEMO.CHP", old);
    std::string sty = style_sheet("C:\\LM\\FONTS\\ENVIRON.WID");
    write_file(dir + "/demo.sty", sty);
    RunResult r = repath({"DEMO"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, banner + fixed("DEMO"));

    // Drive and directories are replaced, whatever their depth, while the file name keeps its
    // spelling. Even "c:\photo.img", which has no directory, gains D:\NEW.
    std::string want =
        chapter("D:\\NEW\\demo.sty", {"#T 00 D:\\NEW\\intro.txt * * * ", "#G 01 D:\\NEW\\logo.gem * * * ",
                                      "#I 00 D:\\NEW\\photo.img * * * "});
    EXPECT_EQ(read_file(dir + "/DEMO.CHP"), want);
    EXPECT_EQ(read_file(dir + "/DEMO.$HP"), old);
    EXPECT_FALSE(exists(dir + "/DEMO.F$C"));

    std::string want_sty = sty;
    // The terminating zero belongs to the change. The old path has 23 characters, the new one 18
    // plus the zero, so 19 bytes are written and the last four of the old path, ".WID", must still
    // be there behind them.
    std::string wid = std::string("D:\\NEW\\ENVIRON.WID") + '\0';
    want_sty.replace(8, wid.size(), wid);
    EXPECT_EQ(read_file(dir + "/demo.sty"), want_sty);
    EXPECT_EQ(read_file(dir + "/DEMO.$TY"), sty); // the old style sheet is kept

    // A second run keeps the first run's chapter as the backup.
    r = repath({"demo"});
    EXPECT_EQ(r.code, 0);
    // Repointing a chapter that already points here changes nothing, and the lower-case argument
    // finds the same file.
    EXPECT_EQ(read_file(dir + "/DEMO.CHP"), want);
    EXPECT_EQ(read_file(dir + "/DEMO.$HP"), want);
}

TEST_F(RepathTest, ArgumentForms) {
    // The three chapters share S.STY. They stay in place for all cases, so later cases run on
    // chapters that are already repointed and must still report them as fixed.
    for (const char *n : {"DOC", "A", "B"})
        write_file(dir + "/" + n + ".CHP", chapter("c:\\x\\s.sty", {"#T 00 c:\\x\\t.txt * * * "}));
    write_file(dir + "/S.STY", style_sheet("C:\\W\\E.WID"));
    // A file that really bears the name given in the "doc.txt" case. The run has to take DOC.CHP
    // all the same, because the extension typed is replaced.
    write_file(dir + "/DOC.TXT", "not a chapter");
    // The cases cover leading blanks, extra words, a foreign extension and wildcards. "?" stands
    // for one character, so it finds A and B but not DOC; a name of eight characters is legal and
    // fails only because no such file exists.
    struct {
        std::vector<std::string> args;
        int code;
        std::string out;
    } cases[] = {
        {{"DOC"}, 0, fixed("DOC")},
        {{"doc.txt"}, 0, fixed("DOC")},
        {{"  DOC", "ignored", "words"}, 0, fixed("DOC")},
        {{"DOC.C"}, 0, fixed("DOC")},
        {{"DOC." + std::string(75, 'X')}, 0, fixed("DOC")}, // 79 characters: the longest taken
        {{"*"}, 0, fixed("A") + fixed("B") + fixed("DOC")},
        {{"*.*"}, 0, fixed("A") + fixed("B") + fixed("DOC")},
        {{"?"}, 0, fixed("A") + fixed("B")},
        {{"ABCDEFGH"}, 1, "\r\n  Error:  Specified .CHP file not found in current directory.\r\n"},
        {{"X*"}, 1, "\r\n  Error:  No .CHP files in the current directory match this specification.\r\n"},
    };
    for (const auto &c : cases) {
        RunResult r = repath(c.args);
        EXPECT_EQ(r.code, c.code) << c.args[0];
        // The argument is added to the message, since the line number alone would not tell which
        // case failed.
        EXPECT_EQ(r.out, banner + c.out) << c.args[0];
    }
}

TEST_F(RepathTest, ArgumentErrorsAndUsage) {
    // Two limits lead to this text: more than eight characters before the extension, as in
    // "ABCDEFGHI", and 80 characters or more in the whole argument.
    const std::string too_long =
        "\r\n"
        "  Error:   The argument is supposed to be a filename; the extension \".CHP\"\r\n"
        "           will be supplied automatically if you do not specify it; and\r\n"
        "           arguments containing \"wild cards\" such as \"*.*\" or \"DOC???X.CHP\"\r\n"
        "           are OK as well.  But the argument that you just used is illegal.\r\n"
        "           A valid DOS filename can't possibly be this long.\r\n";
    // A colon, a backslash or a forward slash is enough for this answer, wherever it stands:
    // "DOC:" is refused just as "C:DOC" is.
    const std::string drive_or_dir =
        "\r\n"
        "  Error:  The argument may not contain a drive or directory name.\r\n"
        "          All .CHP files to be \"fixed\" must be in the current directory.\r\n"
        "          For complete information, type \"REPATH\" with no arguments.\r\n";
    struct {
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        {{"ABCDEFGHI"}, too_long},
        {{"ABCDEFGHIJKL.CHP"}, too_long},
        {{"A." + std::string(78, 'X')}, too_long}, // 80 characters
        {{"C:DOC"}, drive_or_dir},
        {{"..\\NEW\\DOC"}, drive_or_dir},
        {{"new/DOC"}, drive_or_dir},
        {{"DOC:"}, drive_or_dir},
    };
    for (const auto &c : cases) {
        RunResult r = repath(c.args);
        EXPECT_EQ(r.code, 1) << c.args[0];
        EXPECT_EQ(r.out, banner + c.out) << c.args[0];
    }
    RunResult r = repath({});
    EXPECT_EQ(r.code, 1);
    // rfind with position 0 can match only at the very start, so this tests a prefix. It is fatal
    // because the checks below make sense only for the usage text.
    ASSERT_EQ(r.out.rfind(banner + "\r\n  A Lumatra Publisher chapter has a .CHP file", 0), 0u);
    EXPECT_NE(r.out.find("\r\n\r\n               REPATH chpname    [\"wild card\" arguments are OK]\r\n\r\n"),
              std::string::npos);
    const std::string last = "  named \"LUMATRA\".  -- Your old .CHP and .STY files are kept as backups.\r\n";
    // Without this guard a short output would make the subtraction below wrap around, and substr
    // would throw.
    ASSERT_GT(r.out.size(), last.size());
    EXPECT_EQ(r.out.substr(r.out.size() - last.size()), last);
    // An argument of blanks alone counts as no argument.
    EXPECT_EQ(repath({" "}).out, r.out);
}

TEST_F(RepathTest, RootDirectorySeveralPathsAndLettersWithColons) {
    // Covers two paths in one line and "Q:junk", a drive letter without a backslash, which is
    // still treated as a path.
    std::string old = chapter("c:\\a\\s.sty", {"#T 00 c:\\a\\one.txt x:\\b\\two.txt * * ",
                                               "#G 0A c:\\p\\pic.gem Q:junk * ", "#Z 00 xy:z.txt * "});
    write_file(d + "/ROOT.CHP", old);
    write_file(d + "/S.STY", style_sheet("C:\\W\\E.WID"));
    // The run starts in the root of D:, where the directory already ends in a backslash; the
    // expected paths show that no second one is added.
    RunResult r = repath({"ROOT"}, d);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, banner + fixed("ROOT"));
    // Letters are taken in pairs: in "xy:" the "y" follows a letter and
    // starts no path.
    EXPECT_EQ(read_file(d + "/ROOT.CHP"),
              chapter("D:\\s.sty", {"#T 00 D:\\one.txt D:\\two.txt * * ", "#G 0A D:\\pic.gem D:\\junk * ",
                                    "#Z 00 xy:z.txt * "}));
    std::string want = style_sheet("C:\\W\\E.WID");
    // The new path takes nine bytes with its zero and the old one had ten, so the final "D" of the
    // old path remains.
    std::string wid = std::string("D:\\E.WID") + '\0';
    want.replace(8, wid.size(), wid);
    EXPECT_EQ(read_file(d + "/S.STY"), want);
}

// A width table stays when some directory of its path is exactly LUMATRA in capitals. Lower case,
// a longer name such as LUMATRAS, or LUMATRA as the name of the file itself do not count.
TEST_F(RepathTest, WidthTablesInLumatraDirectoriesStay) {
    struct {
        const char *wid;
        bool changed;
    } cases[] = {
        {"C:\\LUMATRA\\ENVIRON.WID", false}, {"C:\\X\\LUMATRA\\Y\\E.WID", false},
        {"C:\\lumatra\\E.WID", true},        {"C:\\LUMATRAS\\E.WID", true},
        {"C:\\LUMATRA.WID", true},
    };
    for (const auto &c : cases) {
        write_file(dir + "/C.CHP", chapter("c:\\a\\s.sty", {}));
        std::string sty = style_sheet(c.wid);
        write_file(dir + "/S.STY", sty);
        // The backup of the case before has to go, or the check for its existence would speak of
        // the wrong run.
        unlink((dir + "/S.$TY").c_str());
        RunResult r = repath({"C"});
        EXPECT_EQ(r.code, 0) << c.wid;
        EXPECT_EQ(read_file(dir + "/S.STY") != sty, c.changed) << c.wid;
        // A style sheet that is left alone must not get a backup either.
        EXPECT_EQ(exists(dir + "/S.$TY"), c.changed) << c.wid;
    }
}

TEST_F(RepathTest, StyleSheetWarningsAndThePreviousChaptersStyleSheet) {
    // The chapter is repointed although its style sheet is absent: the run warns and still answers
    // 0.
    write_file(dir + "/A.CHP", chapter("c:\\a\\missing.sty", {}));
    RunResult r = repath({"A"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, banner + fixed("A") +
                         "\r\n  Warning:  missing.STY (the style sheet used by A.CHP)\r\n"
                         "  is not in the current directory and was not processed.\r\n");

    // A chapter without any path uses the style sheet of the chapter before
    // it; the backup holds the style sheet as it was before this run.
    write_file(dir + "/A.CHP", chapter("c:\\a\\s1.sty", {}));
    // This chapter has no "#D" line and so names no style sheet of its own.
    write_file(dir + "/B.CHP", "#RT \r\n\x1A");
    std::string s1 = style_sheet("C:\\W\\E.WID");
    write_file(dir + "/S1.STY", s1);
    // The wildcard takes A before B, so B is handled with s1.sty still remembered from A.
    r = repath({"*"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, banner + fixed("A") + fixed("B"));
    // S1.STY comes up twice in this run. A second backup made for B would hold the repointed sheet
    // and lose the original.
    EXPECT_EQ(read_file(dir + "/S1.$TY"), s1);
    EXPECT_NE(read_file(dir + "/S1.STY"), s1);

    // A new path that would not fit in the width-table field.
    std::string deep = dir;
    // Each level is made in turn because mkdir does not create missing parents.
    for (int i = 0; i < 6; i++) {
        deep += "/ABCDEFGH";
        mkdir(deep.c_str(), 0777);
    }
    write_file(deep + "/A.CHP", chapter("c:\\a\\s.sty", {}));
    std::string sty = style_sheet("C:\\W\\ENVIRON.WID");
    write_file(deep + "/S.STY", sty);
    r = repath({"A"}, deep);
    EXPECT_EQ(r.code, 0);
    // This directory has 60 characters; with "\ENVIRON.WID" the path comes to 72, more than the 64
    // bytes of the field.
    std::string place = "D:\\NEW\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH";
    EXPECT_EQ(r.out, banner + fixed("A") + "\r\n  Warning:  The width table path " + place +
                         "\\ENVIRON.WID does not fit in s.sty;\r\n  the style sheet was not processed.\r\n");
    // The sheet must be untouched, not cut to fit, while the chapter itself still counts as fixed.
    EXPECT_EQ(read_file(deep + "/S.STY"), sty);
}

TEST_F(RepathTest, ReadAndWriteErrorsNeverInstallAPartialChapter) {
    // The end of the file before the first line of another kind.
    std::string only_files = "#D 1004 0120 0000 0001 02 02 00 0000 0000 c:\\a\\s.sty \r\n#T 00 c:\\a\\t.txt ";
    write_file(dir + "/E.CHP", only_files);
    RunResult r = repath({"E"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, banner + "DOS Read error in REPATH (should not occur!)\r\n");
    // After a read error the work file is gone and the chapter still has its old contents.
    EXPECT_FALSE(exists(dir + "/E.F$C"));
    EXPECT_EQ(read_file(dir + "/E.CHP"), only_files);
    unlink((dir + "/E.CHP").c_str());

    // A write that fails in the block phase (a file size limit).
    std::string big = chapter("c:\\a\\s.sty", {"#T 00 c:\\a\\t.txt * * * "});
    // The filler goes in front of the final 0x1A and makes the chapter more than 5000 bytes long,
    // well past the 2048 allowed below. The file lines at its start fit within the limit, so the
    // failure comes later, in the copying of the rest.
    big.insert(big.size() - 1, std::string(5000, 'x'));
    write_file(dir + "/BIG.CHP", big);
    write_file(dir + "/S.STY", style_sheet("C:\\W\\E.WID"));
    r = repath({"BIG"}, "", 2048);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, banner + "DOS Write error in REPATH (should not occur!)\r\n");
    EXPECT_FALSE(exists(dir + "/BIG.F$C"));
    EXPECT_EQ(read_file(dir + "/BIG.CHP"), big);

    // A style-sheet name of twelve characters is taken, a longer one refused.
    write_file(dir + "/BIG.CHP", chapter("c:\\a\\abcdefgh.sty", {}));
    r = repath({"BIG"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, banner + fixed("BIG") +
                         "\r\n  Warning:  abcdefgh.STY (the style sheet used by BIG.CHP)\r\n"
                         "  is not in the current directory and was not processed.\r\n");
    std::string long_name = chapter("c:\\a\\averylongname.sty", {});
    write_file(dir + "/BIG.CHP", long_name);
    r = repath({"BIG"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out,
              banner + "\r\n  Error:  BIG.CHP names a file whose name is longer than 12 characters.\r\n");
    // The refusal comes before anything is installed: no work file is left and the chapter is
    // unchanged.
    EXPECT_FALSE(exists(dir + "/BIG.F$C"));
    EXPECT_EQ(read_file(dir + "/BIG.CHP"), long_name);
}

// The rename phase takes up the .F$C files found in the directory, not just that of the chapter
// named in the argument.
TEST_F(RepathTest, RenamePhaseInstallsOnlyCompleteChaptersAndReportsFailures) {
    std::string a = chapter("c:\\a\\s.sty", {});
    write_file(dir + "/A.CHP", a);
    write_file(dir + "/S.STY", style_sheet("C:\\W\\E.WID"));
    // Left by earlier runs: a complete NAME.F$C and a cut one.
    std::string done = chapter("D:\\NEW\\s.sty", {});
    write_file(dir + "/OLD.CHP", "old chapter");
    write_file(dir + "/OLD.F$C", done);
    write_file(dir + "/CUT.CHP", "cut chapter");
    // Forty bytes end inside the first line, even before the style sheet's path.
    write_file(dir + "/CUT.F$C", done.substr(0, 40));
    RunResult r = repath({"A"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, banner + fixed("A") +
                         "\r\n  Warning:  CUT.F$C was left incomplete by an earlier run; it was deleted,\r\n"
                         "  and CUT.CHP was not changed.\r\n");
    // Only A was asked for, yet the complete work file of OLD is installed and its former chapter
    // becomes the backup.
    EXPECT_EQ(read_file(dir + "/OLD.CHP"), done);
    EXPECT_EQ(read_file(dir + "/OLD.$HP"), "old chapter");
    EXPECT_EQ(read_file(dir + "/CUT.CHP"), "cut chapter");
    EXPECT_FALSE(exists(dir + "/CUT.F$C"));

    // A backup name that cannot be freed: the rename fails, is reported, and
    // the chapter stays under its own name.
    write_file(dir + "/A.CHP", a);
    // The backup from the first run has to be removed before a directory can take its name.
    unlink((dir + "/A.$HP").c_str());
    ASSERT_EQ(mkdir((dir + "/A.$HP").c_str(), 0777), 0);
    r = repath({"A"});
    EXPECT_EQ(r.code, 1);
    // 5 is the DOS code for access denied.
    EXPECT_EQ(r.out, banner + fixed("A") + "\r\nREPATH couldn't rename A.CHP to A.$HP.  [AX] = 5\r\n");
    EXPECT_EQ(read_file(dir + "/A.CHP"), a);
    // The finished chapter stays in its work file, so the result is not lost with the failed
    // rename.
    EXPECT_TRUE(exists(dir + "/A.F$C"));
}

TEST_F(RepathTest, AFailedInstallIsReported) {
    // Two Linux names for one DOS name: once X.CHP is moved aside, x.chp
    // takes its DOS name and the new chapter cannot be installed.
    std::string x = chapter("c:\\a\\s.sty", {});
    write_file(dir + "/X.CHP", x);
    write_file(dir + "/x.chp", "the other x");
    write_file(dir + "/S.STY", style_sheet("C:\\W\\E.WID"));
    RunResult r = repath({"X"});
    EXPECT_EQ(r.code, 1);
    // Here the first rename succeeds and the second fails, so the message names the work file and
    // the chapter, not the backup.
    EXPECT_EQ(r.out, banner + fixed("X") + "\r\nREPATH couldn't rename X.F$C to X.CHP.  [AX] = 5\r\n");
    EXPECT_EQ(read_file(dir + "/X.$HP"), x); // nothing is lost
    EXPECT_EQ(read_file(dir + "/x.chp"), "the other x");
    EXPECT_TRUE(exists(dir + "/X.F$C"));
}

TEST_F(RepathTest, OpenAndCreateErrors) {
    write_file(dir + "/A.CHP", chapter("c:\\a\\s.sty", {}));
    // A directory under the work file's name makes its creation fail, even when the tests run as
    // root.
    mkdir((dir + "/A.F$C").c_str(), 0777); // cannot be created as a file
    RunResult r = repath({"A"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, banner + "REPATH couldn't create the output file.  (Write protected floppy?)  [AX] = 5");
    rmdir((dir + "/A.F$C").c_str());
    // Root may read a file whatever its mode, so the open below would succeed and the check is
    // skipped.
    if (getuid() != 0) {
        chmod((dir + "/A.CHP").c_str(), 0);
        r = repath({"A"});
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.out, banner + "REPATH couldn't open the specified input file, but not for any\r\n"
                                  " of the usual reasons.  [AX] = 5");
    }
}

} // namespace
