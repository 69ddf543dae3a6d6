/*
 * Checks the keyfile tool and the system dictionaries by reading the built pairs back through the
 * Ctp calls. One test compares the pairs in the dist folder with their text sources in both
 * directions, number to word and word to number. The other runs the tool as a child process on
 * small sources in a temporary folder and checks its exit status and the files it leaves. The
 * helpers share one convention: the index file is opened as number 1 and the data file as number
 * 0, so each pair is closed before the next is opened.
 */
#include "ctpwin/ctpwin.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

// Starts the tool without a shell, so arguments arrive unchanged. Returns its exit status, or -1
// when it could not be started or was ended by a signal; a crash thus differs from a refusal with
// status 1.
int run_tool(std::vector<std::string> args) {
    args.insert(args.begin(), KEYFILE_TOOL);
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(a.data());
    // posix_spawn needs a null pointer at the end. The pointers refer to the strings in args,
    // which must not change until the call returns.
    argv.push_back(nullptr);
    pid_t pid;
    if (posix_spawn(&pid, KEYFILE_TOOL, nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::map<std::string, std::string> read_source(const std::string &path) {
    std::map<std::string, std::string> words; // number -> word
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream ls(line);
        std::string number, word;
        ls >> number >> word;
        words[number] = word;
    }
    return words;
}

// Translates a key through an opened pair (index file 1, data file 0).
bool translate(const std::string &key, std::string *out) {
    // A position of 0 means that the key was not found.
    int32_t pos = CtpFindKey(1, key.c_str());
    if (!pos)
        return false;
    // The extra zero byte ends the text even if the record is filled to its last byte. The
    // translation starts where the key field ends.
    std::vector<char> record((size_t)CtpRecordLength(0) + 1, 0);
    if (CtpReadRecord(0, pos, record.data()) != 0)
        return false;
    *out = record.data() + CtpKeyOffset(1, 1);
    return true;
}

// The ASSERT macros leave the function with a plain return, so it has to be void.
void open_pair(const std::string &name) {
    std::string base = std::string(MIRVO_DIST_DIR) + "/" + name;
    ASSERT_EQ(CtpOpenFile(1, (base + ".DIX").c_str(), 0), 0) << base;
    ASSERT_EQ(CtpOpenFile(0, (base + ".DIC").c_str(), 0), 0) << base;
    ASSERT_GT(CtpKeyOffset(1, 1), 0);
}

void close_pair() {
    CtpCloseFile(1, 0);
    CtpCloseFile(0, 0);
}

} // namespace

TEST(SystemDictionaries, BothEditionsTranslateEveryItem) {
    CtpRegister();
    struct Edition {
        const char *source, *sys1, *sys2;
        int first, last, fields;
    } editions[] = {{"resources/tlx/sysdict.txt", "TLX_SYS1", "TLX_SYS2", 200, 229, 23},
                    {"resources/rcv/sysdict.txt", "RCV_SYS1", "RCV_SYS2", 200, 294, 34}};
    for (const Edition &e : editions) {
        SCOPED_TRACE(e.sys1);
        auto words = read_source(std::string(MIRVO_SOURCE_DIR) + "/" + e.source);
        // One word per item and per field item, all different.
        for (int n = e.first; n <= e.last; n++)
            EXPECT_TRUE(words.count(std::to_string(n))) << n;
        // The words must differ because they serve as keys in the word-to-number pair.
        std::set<std::string> seen;
        for (auto &[number, word] : words) {
            EXPECT_TRUE(seen.insert(word).second) << word;
            int n = std::stoi(number);
            // Words of indexed items: a letter the reader knows, then "_".
            if (n < 200 || n >= 1000) {
                // Below 200 a word must start with "F_", from 1000 on with "V_", "T_" or "S_".
                EXPECT_EQ(word[1], '_') << word;
                EXPECT_NE(std::string(n < 200 ? "F" : "VTS").find(word[0]), std::string::npos) << word;
            } else {
                // Words from 200 to 999 must not be one of those letters followed by a digit, such
                // as "F1".
                EXPECT_FALSE(std::string("FVTS").find(word[0]) != std::string::npos &&
                             isdigit((unsigned char)word[1]))
                    << word;
            }
        }
        for (int n = 1; n <= e.fields; n++)
            EXPECT_TRUE(words.count(std::to_string(n))) << n;

        // SYS2 has the numbers as keys, SYS1 the words.
        open_pair(e.sys2);
        for (auto &[number, word] : words) {
            std::string t;
            EXPECT_TRUE(translate(number, &t) && t == word) << number;
        }
        close_pair();
        open_pair(e.sys1);
        for (auto &[number, word] : words) {
            std::string t;
            EXPECT_TRUE(translate(word, &t) && t == number) << word;
        }
        std::string t;
        EXPECT_FALSE(translate("NOSUCHWORD", &t));
        close_pair();
    }
}

TEST(KeyfileTool, BuildsFromTextAndRefusesBadSources) {
    char tmpl[] = "/tmp/keyfileXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    std::string dir = tmpl;
    auto write = [&](const char *name, const char *text) {
        std::ofstream(dir + "/" + name) << text;
        return dir + "/" + name;
    };
    // One source with a comment, an empty line, both separators, a translation with blanks and a
    // CRLF ending.
    std::string good = write("good.txt", "# words\n\nred   rot\nblue\tblau und mehr\r\n");
    ASSERT_EQ(run_tool({good, dir + "/C.DIC", dir + "/C.DIX"}), 0);
    // The folder is read-only while the pair is open, so opening and reading must do without
    // creating files there. It is made writable again for the cases below.
    chmod(dir.c_str(), 0555);
    CtpRegister();
    ASSERT_EQ(CtpOpenFile(1, (dir + "/C.DIX").c_str(), 0), 0);
    ASSERT_EQ(CtpOpenFile(0, (dir + "/C.DIC").c_str(), 0), 0);
    // The longest key, "blue", has 4 bytes, so translations start at offset 4.
    EXPECT_EQ(CtpKeyOffset(1, 1), 4);
    std::string t;
    EXPECT_TRUE(translate("blue", &t));
    EXPECT_EQ(t, "blau und mehr");
    close_pair();
    chmod(dir.c_str(), 0755);

    // Status 1 is a refused source, 2 a bad command line. The case that succeeds comes last
    // because its D pair is opened after the loop.
    struct Case {
        const char *text;
        std::vector<std::string> options;
        int status;
    } cases[] = {
        {"a 1\na 2\n", {}, 1}, // duplicate key
        {"lonely\n", {}, 1},   // no translation
        {"abcdef 1\n", {"--key-length", "3"}, 1},
        {"x 1\n", {"--key-length", "0"}, 2},
        {"1 one\n2 two\n", {"--reverse"}, 0},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.text);
        std::string src = write("case.txt", k.text);
        // Removes the D.DIC of the case before, so that the check below sees the result of this
        // run alone.
        unlink((dir + "/D.DIC").c_str());
        std::vector<std::string> args = k.options;
        args.insert(args.end(), {src, dir + "/D.DIC", dir + "/D.DIX"});
        EXPECT_EQ(run_tool(args), k.status);
        struct stat st;
        // The data file must exist exactly when the run was to succeed: a refused source leaves
        // none.
        EXPECT_EQ(stat((dir + "/D.DIC").c_str(), &st) == 0, k.status == 0);
    }
    ASSERT_EQ(CtpOpenFile(1, (dir + "/D.DIX").c_str(), 0), 0);
    ASSERT_EQ(CtpOpenFile(0, (dir + "/D.DIC").c_str(), 0), 0);
    // --reverse made the key "two" out of the line "2 two".
    EXPECT_TRUE(translate("two", &t));
    EXPECT_EQ(t, "2");
    close_pair();
    EXPECT_NE(run_tool({dir + "/missing.txt", dir + "/E.DIC", dir + "/E.DIX"}), 0);
    // A source that opens but cannot be read (a folder) builds nothing.
    EXPECT_EQ(run_tool({dir, dir + "/E.DIC", dir + "/E.DIX"}), 1);
    struct stat none;
    EXPECT_NE(stat((dir + "/E.DIC").c_str(), &none), 0);
    EXPECT_EQ(run_tool({"only-one"}), 2);
    std::string cmd = dir;
    for (const char *n : {"good.txt", "case.txt", "C.DIC", "C.DIX", "D.DIC", "D.DIX"})
        unlink((dir + "/" + n).c_str());
    rmdir(dir.c_str());
}
