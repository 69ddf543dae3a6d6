// Copy All over a publication of two chapters that share a text file:
// what lands in the six directories, what is rewritten in it and what is
// not, the sources, a second run, two files of one name, a full disk, and
// the faults that must not lose or half-write a file.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <sys/stat.h>
#include <sys/time.h>
#include <vector>

#include "docfiles/copyall.h"
#include "docfiles/pubfile.h"
#include "dosfix.h"
#include "hostdouble.h"

namespace {

typedef std::map<std::string, std::string> Tree;

// A chapter file's "#D" line with its style sheet at column 42.
std::string chapter_file(const std::string &style, const std::vector<std::string> &files) {
    // The file count is one digit behind three zeros, so the list may hold at most 9 files. A
    // tenth would widen the number and push the style sheet from column 42 to 43.
    std::string s = "#D 1004 0020 000" + std::to_string(files.size()) + " 0001 02 02 00 0000 0000 " + style +
                    " \r\n__ 80 * 80 * 80 * 80 * 03E8 * * \r\n";
    for (const std::string &f : files)
        s += f + " * * * \r\n";
    // The walk over path lines has to stop at "#RT". What follows, up to the DOS end-of-file byte
    // 1A, is there to prove that the remainder is carried over unchanged.
    s += "#RT \r\n#P 0001 * . * \r\n#BT FF * . . 01 0000 0000 27D8 3390 . * * * * * * \"\" \r\n"
         "__ 04B0 04B0 04B0 04B0 * * * * 1FE0 * \r\n#C 1 2 3\r\n\x1A";
    return s;
}

// A style sheet's bytes: the settings block with the width table at 8,
// then tag bytes.
std::string style_file(const std::string &wid) {
    std::string s(284 + 228 + 480, '\0');
    s[0] = 101;
    s[2] = 1;
    s[4] = 1;
    s[6] = 1;
    // The string starts out zeroed, so a path shorter than the 64-byte field is terminated and
    // padded. The field covers bytes 8 to 71.
    memcpy(&s[8], wid.data(), wid.size());
    // A changing pattern from byte 72 on makes a shift of even one byte show up in a comparison,
    // which a run of equal bytes would hide.
    for (size_t i = 72; i < s.size(); i++)
        s[i] = (char)(i * 7);
    return s;
}

// The search resumes behind the inserted text, so a replacement that contains the pattern is not
// replaced again. The pattern must not be empty, or the loop would not end.
std::string replace(std::string s, const std::string &a, const std::string &b) {
    for (size_t at = 0; (at = s.find(a, at)) != std::string::npos; at += b.size())
        s.replace(at, a.size(), b);
    return s;
}

// Fixture with the sources on drive C: and the copies going to drive D:, both kept as folders
// under a temporary directory. The copy settings are globals, so each test has to start by putting
// them back.
class CopyAll : public ::testing::Test {
  protected:
    DosFolder dir;
    HostDouble host;
    std::string c, d;

    // One test also calls this directly between its cases, so it must work on folders that already
    // exist. The order matters: the publication is saved after its chapters are written, then the
    // times are set, and the snapshot is taken last so that it includes BOOK.PUB.
    void SetUp() override {
        c = dir.tmp + "/c";
        d = dir.tmp + "/d";
        copy_host = COPYHOST{};
        for (auto &f : copy_dirs)
            f[0] = 0;
        copy_stop = 0;
        pub_clear();
        pub_mode = 1;
        mkdir((c + "/SRC").c_str(), 0777);
        mkdir((c + "/SRC/PIC").c_str(), 0777);
        put("SRC/SHARED.TXT", "shared text\r\n");
        put("SRC/A.TXT", "chapter a\r\n");
        put("SRC/PIC/LOGO.IMG", std::string(5000, 'i'));
        put("SRC/ART.GEM", std::string(300, 'g'));
        put("SRC/BOOK.WID", std::string(900, 'w'));
        put("SRC/BOOK.STY", style_file("C:\\SRC\\BOOK.WID"));
        put("SRC/A.CHP",
            chapter_file("c:\\src\\book.sty", {"#T 00 c:\\src\\a.txt", "#T 00 c:\\src\\shared.txt",
                                               "#I 00 c:\\src\\pic\\logo.img"}));
        put("SRC/B.CHP",
            chapter_file("c:\\src\\book.sty", {"#T 00 c:\\src\\shared.txt", "#G 00 c:\\src\\art.gem"}));
        put("SRC/A.LGR", "graphics of a");
        ASSERT_EQ(pub_add_chapter("C:\\SRC\\A.CHP"), 1);
        ASSERT_EQ(pub_add_chapter("C:\\SRC\\B.CHP"), 1);
        ASSERT_EQ(pub_save_to("C:\\SRC\\BOOK.PUB"), 1);
        snprintf(copy_pub_path, sizeof copy_pub_path, "C:\\SRC\\BOOK.PUB");
        copy_single = 0;
        // The last directory ends in a backslash and the others do not, so both spellings are
        // exercised. The expected path is still "D:\NEW\WID\BOOK.WID", with a single separator.
        const char *dirs[COPY_DIRS] = {"D:\\NEW",      "D:\\NEW\\CHAP", "D:\\NEW\\TEXT",
                                       "D:\\NEW\\ART", "D:\\NEW\\PIC",  "D:\\NEW\\WID\\"};
        for (int i = 0; i < COPY_DIRS; i++)
            snprintf(copy_dirs[i], COPY_DIR_BYTES, "%s", dirs[i]);
        // Times well in the past, so that a copy made now differs from them.
        for (const auto &f : files(c + "/SRC")) {
            struct timeval tv[2] = {{1000000000, 0}, {1000000000, 0}};
            utimes((c + "/SRC/" + f.first).c_str(), tv);
        }
        sources = files(c + "/SRC");
    }
    // The hooks are held in a global, so they are cleared here to keep one test's lambdas from
    // answering in the next.
    void TearDown() override { copy_host = COPYHOST{}; }
    void put(const std::string &rel, const std::string &bytes) { dir.write("/c/" + rel, bytes); }
    // A file that cannot be opened reads as an empty string, just like an empty file. Comparing
    // with "" therefore also accepts a file that does not exist.
    static std::string get(const std::string &path) {
        std::string out;
        FILE *f = fopen(path.c_str(), "rb");
        if (!f)
            return out;
        // The character is held in an int so that a byte of FF is not taken for the end of the
        // file.
        for (int ch; (ch = fgetc(f)) != EOF;)
            out += (char)ch;
        fclose(f);
        return out;
    }
    // Every file under a folder (relative name -> bytes).
    static Tree files(const std::string &root) {
        Tree t;
        // If the folder does not exist, cd fails, find is not run and the tree comes back empty.
        // Tests use that to check that nothing was copied.
        std::string cmd = "cd '" + root + "' 2>/dev/null && find . -type f | sort";
        FILE *p = popen(cmd.c_str(), "r");
        char line[4096];
        while (p && fgets(line, sizeof line, p)) {
            // A line such as "./CHAP/A.CHP" loses its first two characters here and its newline
            // below, leaving "CHAP/A.CHP" as the key.
            std::string name(line + 2);
            name.pop_back();
            t[name] = get(root + "/" + name);
        }
        if (p)
            pclose(p);
        return t;
    }
    Tree sources;
};

TEST_F(CopyAll, APublicationGoesIntoSixFoldersWithItsPathsRewritten) {
    pub_copy_all();
    EXPECT_EQ(copy_stop, 0);
    // The streamed element is evaluated only if the check fails, which is when the list has a
    // first entry.
    EXPECT_TRUE(host.shown.empty()) << host.shown[0];
    Tree got = files(d + "/NEW");
    std::vector<std::string> names;
    for (const auto &f : got)
        names.push_back(f.first);
    EXPECT_EQ(names, (std::vector<std::string>{"ART/ART.GEM", "BOOK.PUB", "CHAP/A.CHP", "CHAP/A.LGR",
                                               "CHAP/B.CHP", "CHAP/BOOK.STY", "PIC/LOGO.IMG", "TEXT/A.TXT",
                                               "TEXT/SHARED.TXT", "WID/BOOK.WID"}));
    // Each file once: ten written, the shared text among them.
    EXPECT_EQ(copy_files_written, 10);
    // Only the path lines changed; every other byte is the source's.
    EXPECT_EQ(got["CHAP/A.CHP"], chapter_file("D:\\NEW\\CHAP\\BOOK.STY", {"#T 00 D:\\NEW\\TEXT\\A.TXT",
                                                                          "#T 00 D:\\NEW\\TEXT\\SHARED.TXT",
                                                                          "#I 00 D:\\NEW\\PIC\\LOGO.IMG"}));
    EXPECT_EQ(got["CHAP/B.CHP"], chapter_file("D:\\NEW\\CHAP\\BOOK.STY", {"#T 00 D:\\NEW\\TEXT\\SHARED.TXT",
                                                                          "#G 00 D:\\NEW\\ART\\ART.GEM"}));
    std::string sty = got["CHAP/BOOK.STY"], old = sources["BOOK.STY"];
    ASSERT_EQ(sty.size(), old.size());
    EXPECT_EQ(std::string(sty.c_str() + 8), "D:\\NEW\\WID\\BOOK.WID");
    EXPECT_EQ(sty.substr(0, 8), old.substr(0, 8));
    EXPECT_EQ(sty.substr(72), old.substr(72)) << "the bytes behind the path field keep their offsets";
    // The new path has 19 characters, so it fills bytes 8 to 26 and its terminator is byte 27. The
    // 44 bytes from 28 to 71 must be zero, with nothing left of an older path.
    EXPECT_EQ(sty.substr(8 + 20, 44), std::string(44, '\0'));
    for (const char *raw :
         {"TEXT/A.TXT", "TEXT/SHARED.TXT", "PIC/LOGO.IMG", "WID/BOOK.WID", "CHAP/A.LGR", "ART/ART.GEM"}) {
        // Apart from the picture, the sources lie directly in SRC, so dropping the target folder
        // gives the source's key. LOGO.IMG needs its PIC folder put back.
        std::string name = raw;
        std::string src = name.substr(name.find('/') + 1);
        if (src == "LOGO.IMG")
            src = "PIC/LOGO.IMG";
        EXPECT_EQ(got[name], sources[src]) << name;
        struct stat a, b;
        ASSERT_EQ(stat((d + "/NEW/" + name).c_str(), &a), 0);
        ASSERT_EQ(stat((c + "/SRC/" + src).c_str(), &b), 0);
        EXPECT_EQ(a.st_mtime, b.st_mtime) << name << " keeps its source's date and time";
    }
    // The publication names the copied chapters.
    EXPECT_EQ(replace(got["BOOK.PUB"], "D:\\NEW\\CHAP\\", "C:\\SRC\\"), sources["BOOK.PUB"]);
    EXPECT_NE(got["BOOK.PUB"].find("#C D:\\NEW\\CHAP\\B.CHP\r\n"), std::string::npos);
    EXPECT_EQ(files(c + "/SRC"), sources) << "the sources are untouched";
    EXPECT_TRUE(files(d + "/NEW").count("CHAP/A.$$") == 0);
}

TEST_F(CopyAll, ASecondRunSkipsUpToDateFilesAndAsksBeforeReplacing) {
    pub_copy_all();
    ASSERT_EQ(copy_stop, 0);
    Tree first = files(d + "/NEW");
    // The rewritten files carry new dates: each asks message 35; skip all.
    host.shown.clear();
    host.args.clear();
    // Four answers match the four files whose contents were rewritten. The other six kept their
    // source's time and are passed over without a question.
    host.answers = {2, 2, 2, 2};
    pub_copy_all();
    EXPECT_EQ(copy_stop, 0);
    EXPECT_EQ(copy_files_written, 0);
    EXPECT_EQ(host.shown,
              (std::vector<int>{MSG_COPY_EXISTS, MSG_COPY_EXISTS, MSG_COPY_EXISTS, MSG_COPY_EXISTS}));
    EXPECT_EQ(host.args, (std::vector<std::string>{"D:\\NEW\\BOOK.PUB", "D:\\NEW\\CHAP\\A.CHP",
                                                   "D:\\NEW\\CHAP\\B.CHP", "D:\\NEW\\CHAP\\BOOK.STY"}));
    EXPECT_EQ(files(d + "/NEW"), first);

    // A text changed since: asked about, replaced on answer 1; stop on 3.
    put("SRC/A.TXT", "changed\r\n");
    host.shown.clear();
    // The four rewritten files are asked about first and skipped again. The fifth answer replaces
    // A.TXT, whose time changed when it was written anew.
    host.answers = {2, 2, 2, 2, 1};
    pub_copy_all();
    EXPECT_EQ(host.shown.size(), 5u);
    EXPECT_EQ(get(d + "/NEW/TEXT/A.TXT"), "changed\r\n");
    EXPECT_EQ(copy_files_written, 1);
    // Answer 3 to the first question ends the run.
    host.answers = {3};
    pub_copy_all();
    EXPECT_EQ(copy_stop, 1);
}

TEST_F(CopyAll, TwoFilesOfOneNameAskMessage36) {
    mkdir((c + "/OTHER").c_str(), 0777);
    put("OTHER/A.TXT", "another a\r\n");
    // Chapter A still uses SRC\A.TXT and chapter B now uses OTHER\A.TXT, so both texts would land
    // on D:\NEW\TEXT\A.TXT.
    put("SRC/B.CHP", chapter_file("c:\\src\\book.sty", {"#T 00 c:\\other\\a.txt"}));
    struct Case {
        const char *name;
        std::vector<int> answers;
        int stop;
        std::string text_a; // what D:\NEW\TEXT\A.TXT holds
        // True when the second text is expected under the name A2.TXT, with chapter B pointing to
        // it.
        bool renamed;
    } cases[] = {
        {"stop", {3}, 1, "", false},
        {"the older entry dropped", {2}, 0, "another a\r\n", false},
        {"renamed", {1}, 0, "chapter a\r\n", true},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        // Each case starts without a target folder, so the first message can only come from the
        // clash of names and not from a file left by the case before.
        system(("rm -rf '" + d + "/NEW'").c_str());
        host.shown.clear();
        host.args.clear();
        host.answers.assign(k.answers.begin(), k.answers.end());
        // Stands in for the rename dialog: it overwrites dest with the new path and returns 1 for
        // accepted. It is set for all cases but matters only where the answer is 1.
        copy_host.rename_dialog = [](const char *, char *dest, size_t size) {
            snprintf(dest, size, "D:\\NEW\\TEXT\\A2.TXT");
            return 1;
        };
        pub_copy_all();
        ASSERT_FALSE(host.shown.empty());
        EXPECT_EQ(host.shown[0], MSG_COPY_SAME_DEST);
        EXPECT_EQ(host.args[0], "D:\\NEW\\TEXT\\A.TXT");
        EXPECT_EQ(copy_stop, k.stop);
        if (k.stop) {
            EXPECT_TRUE(files(d + "/NEW").empty()) << "nothing is copied after a stop in the plan";
            continue;
        }
        EXPECT_EQ(get(d + "/NEW/TEXT/A.TXT"), k.text_a);
        if (k.renamed) {
            EXPECT_EQ(get(d + "/NEW/TEXT/A2.TXT"), "another a\r\n");
            // The blank after the name in the searched text pins the end of the path, so a longer
            // name would not match.
            EXPECT_NE(get(d + "/NEW/CHAP/B.CHP").find("#T 00 D:\\NEW\\TEXT\\A2.TXT "), std::string::npos);
        }
    }
}

TEST_F(CopyAll, AFullDiskStopsCleanly) {
    // The room check: message 38 until the answer is 2.
    copy_host.free_bytes = [](int) -> uint64_t { return 100; };
    // Answer 1 makes the room check run again. It still finds 100 bytes, so the message comes a
    // second time and answer 2 stops the run.
    host.answers = {1, 2};
    pub_copy_all();
    EXPECT_EQ(copy_stop, 1);
    EXPECT_EQ(host.shown, (std::vector<int>{MSG_COPY_NO_ROOM, MSG_COPY_NO_ROOM}));
    EXPECT_TRUE(files(d + "/NEW").empty());

    // A disk that fills during a write: the files finished stay, the one
    // being written leaves neither its temporary file nor a partial copy.
    copy_host.free_bytes = nullptr;
    host.shown.clear();
    // The writes of a whole copy, counted first; then the disk fills a few
    // writes before the end.
    static int writes, limit;
    // The hook is a lambda without captures and can reach the counters only because they are
    // static. They are therefore set here and not left to their initial values.
    writes = 0;
    limit = 1 << 30;
    // Only writes are counted, because the kind is tested before the increment. A return of 1
    // makes that write fail, and the first limit is too high to be reached.
    auto hook = [](int kind, void *) { return kind == DOS_FAULT_WRITE && ++writes > limit ? 1 : 0; };
    dos_set_fault_hook(hook, nullptr);
    pub_copy_all();
    ASSERT_EQ(copy_stop, 0);
    // The target is removed so that the second run makes the same writes as the counted one
    // instead of skipping finished files.
    ASSERT_EQ(system(("rm -rf '" + d + "/NEW'").c_str()), 0);
    // With 40 writes counted, for example, the limit would be 37 and the 38th write would be the
    // first to fail.
    limit = writes - 3;
    writes = 0;
    pub_copy_all();
    dos_set_fault_hook(nullptr, nullptr);
    EXPECT_EQ(copy_stop, 1);
    Tree got = files(d + "/NEW");
    // Some files must have been finished before the disk filled, but not all ten.
    EXPECT_GT(got.size(), 0u);
    EXPECT_LT(got.size(), 10u);
    for (const auto &f : got) {
        EXPECT_EQ(f.first.find(".$$"), std::string::npos) << f.first;
        // The publication, chapters and style sheet hold rewritten paths and cannot be compared
        // with their sources byte for byte, so the whole CHAP folder is left out.
        if (f.first == "BOOK.PUB" || f.first.find("CHAP/") == 0)
            continue;
        std::string src = f.first.substr(f.first.find('/') + 1);
        if (src == "LOGO.IMG")
            src = "PIC/LOGO.IMG";
        EXPECT_EQ(f.second, sources[src]) << f.first << " is whole";
    }
    EXPECT_EQ(files(c + "/SRC"), sources);
}

TEST_F(CopyAll, ACopyOntoItsSourceIsSkipped) {
    // The text directory is the sources' own: the texts are not copied onto
    // themselves (nor asked about), the rest goes on.
    snprintf(copy_dirs[2], COPY_DIR_BYTES, "C:\\SRC");
    pub_copy_all();
    EXPECT_EQ(copy_stop, 0);
    EXPECT_TRUE(host.shown.empty());
    EXPECT_EQ(files(c + "/SRC"), sources);
    // The source chapter spells this path in lower case. Finding it in capitals shows that the
    // line was rewritten even though the text itself was not copied.
    EXPECT_NE(get(d + "/NEW/CHAP/A.CHP").find("#T 00 C:\\SRC\\A.TXT "), std::string::npos);
}

// A directory of n characters after "D:\", made of 8.3 names.
std::string deep(size_t n) {
    std::string s;
    // Every ninth character is a backslash, at positions 8, 17, 26 and so on, which gives folder
    // names of eight letters.
    while (s.size() < n)
        s += (s.size() % 9 == 8) ? '\\' : 'X';
    // A length divisible by 9 would end in a backslash. Changing it to a letter keeps the length
    // exact without a trailing separator. The length must be at least 1.
    if (s.back() == '\\')
        s.back() = 'Y';
    return s;
}

TEST_F(CopyAll, DirectoriesAreCheckedBeforeAnythingIsCopied) {
    struct Case {
        // The index into copy_dirs of the one directory the case replaces; the others keep the
        // values from SetUp.
        int field;
        std::string dir;
        int message;
    } cases[] = {
        {2, "NEW\\TEXT", MSG_COPY_BAD_DIR},
        {3, "D:NEW", MSG_COPY_BAD_DIR},
        // 51 characters leave no room for "\" and a full 8.3 name in 63.
        {3, "D:\\" + deep(48), MSG_COPY_DIR_TOO_LONG},
        {1, "D:\\" + deep(47), MSG_COPY_DIR_TOO_LONG}, // the chapters' also fit a list entry
        {4, "D:\\NEW\\A.TXT\\SUB", MSG_COPY_NO_DIR},
    };
    mkdir((d + "/NEW").c_str(), 0777);
    dir.write("/d/NEW/A.TXT", "a file where a folder should be");
    for (const Case &k : cases) {
        SCOPED_TRACE(k.dir);
        // Puts back the directory that the previous case spoiled, so that each case has just one
        // bad field and so just one message.
        SetUp();
        mkdir((d + "/NEW").c_str(), 0777);
        snprintf(copy_dirs[k.field], COPY_DIR_BYTES, "%s", k.dir.c_str());
        host.shown.clear();
        pub_copy_all();
        ASSERT_EQ(host.shown.size(), 1u);
        EXPECT_EQ(host.shown[0], k.message);
        EXPECT_EQ(files(d + "/NEW/CHAP").size(), 0u);
    }
    // One character less fits.
    SetUp();
    // "D:\" and 47 characters make 50. A backslash and a 12-character name bring that to 63, the
    // most that fits. The chapter directory was refused at this same length above.
    snprintf(copy_dirs[3], COPY_DIR_BYTES, "D:\\%s", deep(47).c_str());
    host.shown.clear();
    pub_copy_all();
    EXPECT_TRUE(host.shown.empty());
    EXPECT_EQ(get(d + "/" + replace(deep(47), "\\", "/") + "/ART.GEM"), sources["ART.GEM"]);
}

TEST_F(CopyAll, TheTemporaryFileIsCreatedExclusivelyAndPutInPlaceInOneStep) {
    char temp[DOS_MAXPATH];
    ASSERT_TRUE(copy_temp_name("D:\\NEW\\TEXT\\A.TXT", temp, sizeof temp));
    EXPECT_STREQ(temp, "D:\\NEW\\TEXT\\A.$$");
    // A dot in a folder name does not count as an extension, so ".$$" is appended here instead of
    // replacing "EW\NOEXT".
    ASSERT_TRUE(copy_temp_name("D:\\N.EW\\NOEXT", temp, sizeof temp));
    EXPECT_STREQ(temp, "D:\\N.EW\\NOEXT.$$");

    // An old destination is replaced only whole: a rename that fails
    // leaves it as it was and no temporary file behind.
    pub_copy_all();
    ASSERT_EQ(copy_stop, 0);
    put("SRC/A.TXT", "newer\r\n");
    host.answers = {2, 2, 2, 2, 1};
    // Every rename fails while this hook is set, so the copy of A.TXT gets as far as its finished
    // temporary file but cannot take the old one's place.
    dos_set_fault_hook([](int kind, void *) { return kind == DOS_FAULT_RENAME ? 1 : 0; }, nullptr);
    pub_copy_all();
    dos_set_fault_hook(nullptr, nullptr);
    EXPECT_EQ(copy_stop, 1);
    // The snapshot was taken before the source became "newer", so this compares with the text of
    // the first run.
    EXPECT_EQ(get(d + "/NEW/TEXT/A.TXT"), sources["A.TXT"]);
    EXPECT_FALSE(dir.exists("NEW/TEXT/A.$$"));

    // A temporary file that cannot be created (a folder holds its name):
    // string 4155, and Cancel stops.
    mkdir((d + "/NEW/TEXT/A.$$").c_str(), 0777);
    static int asked;
    asked = 0;
    // A return of 0 means Cancel. The count shows that the question is put once and not repeated
    // after it.
    copy_host.no_temp = [](const char *) {
        asked++;
        return 0;
    };
    host.answers = {2, 2, 2, 2, 1};
    pub_copy_all();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(copy_stop, 1);
    EXPECT_EQ(get(d + "/NEW/TEXT/A.TXT"), sources["A.TXT"]);
}

TEST_F(CopyAll, ASingleChapterAndItsMissingFiles) {
    copy_single = 1;
    snprintf(copy_chapter_path, sizeof copy_chapter_path, "C:\\SRC\\B.CHP");
    // In single chapter mode the source field holds the chapter file itself, not a publication
    // folder.
    snprintf(copy_dirs[0], COPY_DIR_BYTES, "C:\\SRC\\B.CHP");
    std::string art = c + "/SRC/ART.GEM";
    remove(art.c_str());
    // Message 34 for the missing line art: retry (4), then skip (1).
    host.answers = {4, 1};
    pub_copy_all();
    EXPECT_EQ(copy_stop, 0);
    EXPECT_EQ(host.shown, (std::vector<int>{MSG_COPY_NOT_FOUND, MSG_COPY_NOT_FOUND}));
    // The message shows the path as the chapter spells it, in lower case.
    EXPECT_EQ(host.args[0], "c:\\src\\art.gem");
    Tree got = files(d + "/NEW");
    std::vector<std::string> names;
    for (const auto &f : got)
        names.push_back(f.first);
    // BOOK.PUB and everything used only by chapter A are absent, because a single chapter brings
    // just its own files. The skipped line art does not keep the rest from being copied.
    EXPECT_EQ(names,
              (std::vector<std::string>{"CHAP/B.CHP", "CHAP/BOOK.STY", "TEXT/SHARED.TXT", "WID/BOOK.WID"}));
}

TEST_F(CopyAll, EmptyFieldsGetDefaultDirectories) {
    for (int i = 1; i < COPY_DIRS; i++)
        copy_dirs[i][0] = 0;
    // The source is E:\BOOKS, but the defaults expected below are in E:\BOOK, so they are not made
    // by appending to the source path.
    snprintf(copy_dirs[0], COPY_DIR_BYTES, "E:\\BOOKS");
    copy_default_dirs();
    EXPECT_STREQ(copy_dirs[1], "E:\\BOOK\\CHAPTERS");
    EXPECT_STREQ(copy_dirs[2], "E:\\BOOK\\TEXT");
    EXPECT_STREQ(copy_dirs[5], "E:\\BOOK\\OTHER");
}

// The walker over bytes in memory, in windows of a few bytes.
struct Mem {
    explicit Mem(std::string bytes) : in(std::move(bytes)) {}
    std::string in, out;
    // Seven bytes is shorter than any path line, so the lines are split across reads and the
    // walker has to join them.
    size_t at = 0, chunk = 7;
    static long read(void *ctx, uint8_t *b, uint32_t n) {
        Mem *m = static_cast<Mem *>(ctx);
        // A read gives the least of what was asked for, the chunk and what is left. At the end
        // that is 0, which tells the caller that the input is used up.
        size_t k = std::min<size_t>({n, m->chunk, m->in.size() - m->at});
        memcpy(b, m->in.data() + m->at, k);
        m->at += k;
        return (long)k;
    }
    static int write(void *ctx, const uint8_t *b, uint32_t n) {
        static_cast<Mem *>(ctx)->out.append(reinterpret_cast<const char *>(b), n);
        return 1;
    }
};

TEST(CopyWalk, PathLinesAreFoundAndReplacedAndTheRestKept) {
    std::string tail(9000, 'x'); // a line longer than any window
    // The second entry has a small letter and the format 0A. The visitor is expected to get a
    // capital Z and the number 10, so the letter is folded and the format read as hexadecimal.
    std::string chp = chapter_file("c:\\a.sty", {"#T 01 c:\\t.txt", "#z 0A c:\\d.dcs"}) + tail;
    // A line that begins with a path letter but is not a path line ends the walk.
    chp = replace(chp, "#RT \r\n", "#Gx c:\\no.gem\r\n#T 00 c:\\late.txt\r\n");
    Mem m(chp);
    COPYIN in{&m, Mem::read};
    COPYOUT out{&m, Mem::write};
    std::vector<std::string> seen;
    // Records each call as letter, format and path run together, such as "T1c:\t.txt", and
    // supplies a replacement that names the letter, such as "E:\T".
    auto visit = [](void *ctx, char letter, int format, const char *path, char *rep, size_t size) {
        auto *v = static_cast<std::vector<std::string> *>(ctx);
        v->push_back(std::string(1, letter) + std::to_string(format) + path);
        snprintf(rep, size, "E:\\%c", letter);
    };
    EXPECT_EQ(copy_walk_chapter(&in, &out, visit, &seen), 1);
    EXPECT_EQ(seen, (std::vector<std::string>{"D0c:\\a.sty", "T1c:\\t.txt", "Z10c:\\d.dcs"}));
    // Only the three visited paths differ. The late text path, which follows the line that ended
    // the walk, must come out as it went in, as must the long tail.
    EXPECT_EQ(m.out, replace(replace(replace(chp, "c:\\a.sty", "E:\\D"), "c:\\t.txt", "E:\\T"), "c:\\d.dcs",
                             "E:\\Z"));

    // Not a chapter file: copied as it stands.
    Mem other("#P not a chapter\r\n");
    COPYIN in2{&other, Mem::read};
    COPYOUT out2{&other, Mem::write};
    seen.clear();
    // The result is -1 because the first line is not a "#D" line. The visitor is not called, yet
    // all the bytes are still passed on.
    EXPECT_EQ(copy_walk_chapter(&in2, &out2, visit, &seen), -1);
    EXPECT_EQ(other.out, other.in);
    EXPECT_TRUE(seen.empty());
}

TEST(CopyWalk, TheStyleSheetPathField) {
    std::string sty = style_file("C:\\W.WID");
    char path[DOS_MAXPATH];
    ASSERT_TRUE(
        copy_style_width_path(reinterpret_cast<const uint8_t *>(sty.data()), sty.size(), path, sizeof path));
    EXPECT_STREQ(path, "C:\\W.WID");
    // The path field ends at byte 72, so a block of 71 bytes is one too short to hold it, even
    // though this path itself ends much earlier.
    EXPECT_FALSE(copy_style_width_path(reinterpret_cast<const uint8_t *>(sty.data()), 71, path, sizeof path));
    std::string full = sty;
    memset(&full[8], 'A', 64); // no end within the field
    EXPECT_FALSE(copy_style_width_path(reinterpret_cast<const uint8_t *>(full.data()), full.size(), path,
                                       sizeof path));
    Mem m(sty);
    COPYIN in{&m, Mem::read};
    COPYOUT out{&m, Mem::write};
    EXPECT_FALSE(copy_style_rewrite(&in, &out, std::string(64, 'L').c_str())) << "a path that does not fit";
    // Sixty-three characters and the terminator fill the 64 bytes exactly. The same Mem serves
    // both calls, so the refused one must have left the input at its start for this one to find
    // the field.
    EXPECT_TRUE(copy_style_rewrite(&in, &out, std::string(63, 'L').c_str()));
    EXPECT_EQ(m.out.size(), sty.size());
    EXPECT_EQ(m.out.substr(8, 64), std::string(63, 'L') + '\0');
}

} // namespace

namespace {

// Kept outside the test so that the hook, a lambda without captures, can count its calls here.
int g_ole_copies;

TEST_F(CopyAll, DcsPlatesAndOleObjectsComeAlong) {
    for (const char *plate : {"SRC/SEP.C", "SRC/SEP.M", "SRC/SEP.Y", "SRC/SEP.K"})
        put(plate, std::string("plate ") + plate);
    put("SRC/SEP.EPS", "main file");
    put("SRC/OBJ.OLE", "an object");
    // The chapter names only the main file SEP.EPS. The four plates are not listed in it and can
    // be found only through the plate_name hook.
    put("SRC/B.CHP", chapter_file("c:\\src\\book.sty", {"#Z 00 c:\\src\\sep.eps", "#O 00 c:\\src\\obj.ole"}));
    // The window library names the four plates for the indexes -4..-1.
    copy_host.plate_name = [](const char *, int index, char *out, size_t size) {
        static const char *const ext = "CMYK";
        // Adding 4 turns the index into a position in the letters: -4 gives C and -1 gives K.
        snprintf(out, size, "C:\\SRC\\SEP.%c", ext[index + 4]);
        return 1;
    };
    g_ole_copies = 0;
    // The hook only checks its arguments and counts, and writes no file. The bytes of OBJ.OLE
    // compared below must therefore come from Copy All's own copying.
    copy_host.ole_copy_object = [](const char *source, const char *dest) {
        EXPECT_STREQ(source, "c:\\src\\obj.ole");
        EXPECT_STREQ(dest, "D:\\NEW\\PIC\\OBJ.OLE");
        g_ole_copies++;
        return 1;
    };
    pub_copy_all();
    EXPECT_EQ(copy_stop, 0);
    for (const char *f : {"SEP.EPS", "SEP.C", "SEP.M", "SEP.Y", "SEP.K", "OBJ.OLE"})
        EXPECT_EQ(get(d + "/NEW/PIC/" + f), get(c + "/SRC/" + f)) << f;
    EXPECT_EQ(g_ole_copies, 1);
    EXPECT_EQ(get(d + "/NEW/CHAP/B.CHP"),
              chapter_file("D:\\NEW\\CHAP\\BOOK.STY",
                           {"#Z 00 D:\\NEW\\PIC\\SEP.EPS", "#O 00 D:\\NEW\\PIC\\OBJ.OLE"}));
}

} // namespace
