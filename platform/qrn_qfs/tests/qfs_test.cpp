/*
 * Exercises the buffered files, path helpers and hooks of the library against real files in a
 * temporary folder. The fixture creates the folders and turns host names into DOS paths on drive
 * Z:, so a test can write a file through the host, use it through the library and check the result
 * through the host again. Hooks outlive a single test, so they are cleared after each one.
 */
#include "qrn_qfs/qrn_qfs.h"
#include "win/kernel.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

class QfsTest : public ::testing::Test {
  protected:
    std::string dir, win;
    void SetUp() override {
        char w[] = "/tmp/qfswinXXXXXX";
        // mkdtemp replaces the X characters in place, so the template must be a writable array.
        ASSERT_NE(mkdtemp(w), nullptr);
        win = w;
        setenv("MIRVO_WINDIR", win.c_str(), 1);
        char d[] = "/tmp/qXXXXXX";
        ASSERT_NE(mkdtemp(d), nullptr);
        dir = d;
    }
    void TearDown() override {
        std::string cmd;
        // rmdir removes only empty folders. A test that creates a file under a new name must add
        // it to this list, or its folder stays behind.
        for (const std::string &p : {dir, win}) {
            for (const char *n : {"A.TXT", "B.TXT", "OUT.TXT", "WIN.INI", "NEW.TXT"})
                unlink((p + "/" + n).c_str());
            rmdir((p + "/SUB").c_str());
            rmdir(p.c_str());
        }
        QfsSetDialogHook(nullptr);
        QfsSetStringLoader(nullptr);
        QfsSetMessageHook(nullptr);
    }
    // Builds the DOS name of a file in the test folder: "/tmp/qabc" with "A.TXT" becomes
    // "Z:\tmp\qabc\A.TXT". Without a name it gives the folder itself, with no closing backslash.
    std::string dos(const std::string &name = "") {
        std::string p = "Z:" + dir + (name.empty() ? "" : "/" + name);
        for (char &c : p) {
            if (c == '/')
                c = '\\';
        }
        return p;
    }
    // Binary mode keeps the line ends exactly as the test gives them.
    void write(const char *name, const std::string &bytes) {
        std::ofstream(dir + "/" + name, std::ios::binary) << bytes;
    }
    std::string read(const char *name) {
        std::ifstream in(dir + "/" + name, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

} // namespace

TEST_F(QfsTest, DirectoriesAndPaths) {
    char buf[260];
    // The added backslash must be gone after the call, since the result is compared with the plain
    // folder name, ignoring case.
    snprintf(buf, sizeof buf, "%s\\", dos().c_str());
    int16_t n = QfsNormalizeDir(buf);
    EXPECT_EQ(n, (int16_t)strlen(buf));
    EXPECT_EQ(strcasecmp(buf, dos().c_str()), 0);
    EXPECT_GT(n, 3);
    snprintf(buf, sizeof buf, "%s", dos("SUB").c_str());
    EXPECT_EQ(QfsNormalizeDir(buf), 0); // no such folder
    write("A.TXT", "x");
    snprintf(buf, sizeof buf, "%s", dos("A.TXT").c_str());
    EXPECT_EQ(QfsNormalizeDir(buf), 0); // a file is no folder
    // A root is three characters long and must keep its backslash.
    snprintf(buf, sizeof buf, "Z:\\");
    EXPECT_EQ(QfsNormalizeDir(buf), 3);
    EXPECT_STREQ(buf, "Z:\\");

    char d[260], f[16];
    QfsSplitPath("C:\\DATA\\PEOPLE.DBF", d, f);
    EXPECT_STREQ(d, "C:\\DATA\\");
    EXPECT_STREQ(f, "PEOPLE.DBF");
    QfsSplitPath("A.RCP", d, f);
    EXPECT_STREQ(d, "");
    EXPECT_STREQ(f, "A.RCP");
    QfsSplitPath("C:X.TXT", d, f);
    EXPECT_STREQ(d, "C:");
    EXPECT_STREQ(f, "X.TXT");
}

TEST_F(QfsTest, OpenModes) {
    write("A.TXT", "old contents");
    EXPECT_EQ(QfsOpenFile(nullptr, QFS_TEST_OUTPUT, dos("A.TXT").c_str()), 1);
    // A new name in an existing folder must differ from both the answer for an existing file and
    // the error.
    HFILE t = QfsOpenFile(nullptr, QFS_TEST_OUTPUT, dos("NEW.TXT").c_str());
    EXPECT_NE(t, 1);
    EXPECT_NE(t, HFILE_ERROR);
    EXPECT_EQ(access((dir + "/NEW.TXT").c_str(), F_OK), -1); // only tested
    // SUB was never created, so a new name inside it is refused. The next check names a folder,
    // which exists but is no regular file.
    EXPECT_EQ(QfsOpenFile(nullptr, QFS_TEST_OUTPUT, dos("SUB\\X.TXT").c_str()), HFILE_ERROR);
    EXPECT_EQ(QfsOpenFile(nullptr, QFS_TEST_OUTPUT, dos().c_str()), HFILE_ERROR);

    HFILE h = QfsOpenFile(nullptr, QFS_CREATE, dos("A.TXT").c_str());
    ASSERT_NE(h, HFILE_ERROR);
    // Three bytes over a twelve-byte file show that creating also empties it; otherwise old text
    // would follow "new".
    EXPECT_EQ(_lwrite(h, "new", 3), 3u);
    EXPECT_EQ(QfsTell(h), 3);
    _lclose(h);
    EXPECT_EQ(read("A.TXT"), "new");
    h = QfsOpenFile(nullptr, QFS_READ, dos("A.TXT").c_str());
    ASSERT_NE(h, HFILE_ERROR);
    char buf[8] = {0};
    EXPECT_EQ(_lread(h, buf, 8), 3u);
    _lclose(h);
    EXPECT_EQ(QfsOpenFile(nullptr, QFS_READ, dos("NONE.TXT").c_str()), HFILE_ERROR);
}

TEST_F(QfsTest, BufferedReadingWithACodePage) {
    // Mixes the three kinds of line end, an empty line and a line longer than the buffer. Of the
    // 300 characters 256 fit in front of the terminator, and "last" must still arrive as a line of
    // its own.
    std::string text = "first\r\nsecond\nthird\rfourth\r\n\r\n" + std::string(300, 'x') + "\nlast";
    write("A.TXT", text);
    QFSFILE *f = QfsOpen(nullptr, dos("A.TXT").c_str(), nullptr, 1);
    ASSERT_NE(f, nullptr);
    char line[257];
    std::vector<std::string> lines;
    while (QfsReadLine(f, line, sizeof line))
        lines.push_back(line);
    QfsClose(f);
    EXPECT_EQ(lines, (std::vector<std::string>{"first", "second", "third", "fourth", "",
                                               std::string(256, 'x'), "last"}));

    // The table moves lower-case letters to upper case, such as 97 to 65, and leaves other bytes
    // alone.
    uint8_t upper[256];
    for (int i = 0; i < 256; i++)
        upper[i] = (uint8_t)(i >= 'a' && i <= 'z' ? i - 32 : i);
    write("B.TXT", "abc;def;ghi");
    f = QfsOpen(nullptr, dos("B.TXT").c_str(), upper, 0);
    ASSERT_NE(f, nullptr);
    char buf[8] = {0};
    EXPECT_EQ(QfsRead(f, buf, 2), 2);
    EXPECT_STREQ(buf, "AB");
    // After "AB" the search passes over "C" and stops at the first semicolon.
    EXPECT_EQ(QfsSkipTo(f, ';'), 1);
    EXPECT_EQ(QfsRead(f, buf, 1), 1);
    EXPECT_EQ(buf[0], ';'); // the next read begins with the byte
    EXPECT_EQ(QfsSkipTo(f, ';'), 1);
    HFILE out = QfsOpenFile(nullptr, QFS_CREATE, dos("OUT.TXT").c_str());
    // The second search has passed "DEF", so copying to the end moves the four bytes ";GHI". From
    // here on each reader must report the end.
    EXPECT_EQ(QfsCopyToFile(f, out, 0), 4);
    _lclose(out);
    EXPECT_EQ(read("OUT.TXT"), ";GHI");
    EXPECT_EQ(QfsSkipTo(f, ';'), 0);
    EXPECT_EQ(QfsRead(f, buf, 4), 0);
    EXPECT_EQ(QfsReadLine(f, line, sizeof line), 0);
    QfsClose(f);
    EXPECT_EQ(QfsOpen(nullptr, dos("NONE.TXT").c_str(), nullptr, 0), nullptr);
}

TEST_F(QfsTest, DialogsAndMessages) {
    char file[256] = "";
    QFSREQUEST r{nullptr, 0, "rcp", file, "Recipes|*.rcp", 1};
    EXPECT_EQ(QfsOpenDialog(&r), 0); // cancelled without a scripted answer
    EXPECT_EQ(QfsSaveAsDialog(&r), 0);
    EXPECT_EQ(QfsQuerySave(&r, 1), QFS_CANCEL);
    // The answer shows which dialog was asked for, as its kind goes into the file name: 1 gives
    // "C:\R1.RCP".
    QfsSetDialogHook([](int16_t kind, QFSREQUEST *req, int16_t untitled) -> int16_t {
        snprintf(req->file, 256, "C:\\R%d.RCP", kind);
        return kind == QFS_DLG_QUERYSAVE ? (untitled ? QFS_NO : QFS_YES) : 1;
    });
    EXPECT_EQ(QfsOpenDialog(&r), 1);
    EXPECT_STREQ(file, "C:\\R1.RCP");
    EXPECT_EQ(QfsQuerySave(&r, 1), QFS_NO);
    EXPECT_EQ(QfsQuerySave(&r, 0), QFS_YES);

    // A hook is a plain function pointer, so its lambda cannot capture; a static variable carries
    // the text out.
    static std::string shown;
    QfsSetMessageHook(
        [](HWND, const char *caption, const char *text) { shown = std::string(caption) + "|" + text; });
    EXPECT_EQ(QfsMessageBox(nullptr, nullptr, 30, 8, "A.RCP"), 0);
    // Without a loader the text is just "8", which has no place for the argument, so the file name
    // does not appear.
    EXPECT_EQ(shown, "30|8");
    QfsSetStringLoader([](HINSTANCE, UINT id, char *buf, int size) {
        // The recipe text passes through snprintf as an argument, so its own percent signs reach
        // the library untouched. Only %s may be replaced there.
        return snprintf(buf, (size_t)size, "%s", id == 8 ? "%s is not a valid recipe %d%%" : "Load Recipe");
    });
    QfsMessageBox(nullptr, nullptr, 30, 8, "A.RCP");
    EXPECT_EQ(shown, "Load Recipe|A.RCP is not a valid recipe %d%%");
}
