// Paths and the file dialogs: the extension of a file name (never of a
// directory), the split of a path, the forced extension of the save
// dialog, and the open dialog that answers only existing files.
#include "app_fixture.h"

#include <cstring>

namespace {

using rcvtest::App;

// Only a dot after the last backslash or colon starts an extension, so the one in OUT.V1 stays.
// The name is cut at its first dot, which makes A.B.C into A.RCP, and an empty path becomes the
// extension alone.
TEST(FileSetExt, ChangesOnlyTheFileNamesExtension) {
    struct Case {
        const char *path, *ext, *want;
    } cases[] = {
        {"D:\\DATA\\T.TXT", ".DBF", "D:\\DATA\\T.DBF"},
        {"D:\\DATA\\T", ".DBF", "D:\\DATA\\T.DBF"},
        {"D:\\OUT.V1\\T", ".DBF", "D:\\OUT.V1\\T.DBF"},
        {"D:\\OUT.V1\\T.TXT", ".DBF", "D:\\OUT.V1\\T.DBF"},
        {"D:OUT.TXT", ".RCP", "D:OUT.RCP"},
        {"A.B.C", ".RCP", "A.RCP"},
        {"", ".RCP", ".RCP"},
    };
    for (const Case &c : cases) {
        char path[64];
        // FileSetExt edits its buffer in place, so each literal is copied first.
        snprintf(path, sizeof path, "%s", c.path);
        FileSetExt(path, sizeof path, c.ext);
        EXPECT_STREQ(path, c.want) << c.path;
    }
    // Six characters and the terminator take 7 of the 8 bytes, which leaves room for the dot
    // alone.
    char small[8] = "ABCDEF";
    FileSetExt(small, sizeof small, ".DBF");
    EXPECT_STREQ(small, "ABCDEF."); // cut to the buffer, never past it
}

// The directory part keeps its closing backslash or colon, so directory and name joined give the
// path again. A path ending in a backslash is accepted with an empty name; a wildcard returns 0.
TEST(FileSplitPath, SplitsAtTheLastSeparatorAndRefusesWildcards) {
    char d[64], n[64];
    EXPECT_EQ(FileSplitPath("D:\\A.B\\C.RCP", d, n), 1);
    EXPECT_STREQ(d, "D:\\A.B\\");
    EXPECT_STREQ(n, "C.RCP");
    EXPECT_EQ(FileSplitPath("D:X.RCP", d, n), 1);
    EXPECT_STREQ(d, "D:");
    EXPECT_EQ(FileSplitPath("D:\\*.RCP", d, n), 0);
    EXPECT_EQ(FileSplitPath("D:\\DIR\\", d, n), 1);
    EXPECT_STREQ(n, "");
}

TEST_F(App, TheSaveDialogForcesThePatternsExtensionUnlessTheNameHasIt) {
    ASSERT_NE(start(), nullptr);
    std::filesystem::create_directories(dir + "/OUT.V1");
    struct Case {
        const char *answer, *want;
    } cases[] = {
        {"D:\\OUT.V1\\T.TXT", "D:\\OUT.V1\\T.DBF"},
        {"D:\\OUT.V1\\T", "D:\\OUT.V1\\T.DBF"},
        {"D:\\OUT.V1\\T.DBF", "D:\\OUT.V1\\T.DBF"},
    };
    for (const Case &c : cases) {
        // The buffer is filled anew for each case because the dialog writes its answer into it.
        char path[OFS_MAXPATHNAME] = "D:\\OUT.V1\\";
        win_answer_file(c.answer);
        // The extension comes from the pattern *.DBF: it replaces .TXT, is added to a bare T and
        // is not doubled on T.DBF.
        ASSERT_TRUE(FileSaveDialog(main, "Select output database", "*.DBF", "dBase Files (*.DBF)", path,
                                   sizeof path));
        EXPECT_STREQ(path, c.want) << c.answer;
    }
    char path[OFS_MAXPATHNAME] = "D:\\KEEP.DBF";
    win_answer_file(nullptr);
    // A cancelled dialog returns false and leaves the caller's path as it was.
    EXPECT_FALSE(FileSaveDialog(main, "Save As", "*.DBF", "*.DBF", path, sizeof path));
    EXPECT_STREQ(path, "D:\\KEEP.DBF");
}

TEST_F(App, TheOpenDialogAnswersOnlyAFileThatExists) {
    ASSERT_NE(start(), nullptr);
    std::ofstream(dir + "/HERE.RCP") << "x";
    OFSTRUCT of{};
    // A marker text, to show that neither a missing file nor a cancelled dialog touches the
    // caller's structure.
    strcpy(of.szPathName, "unchanged");
    win_answer_file("D:\\GONE.RCP");
    EXPECT_EQ(FileOpenDialog(main, "Open", "D:\\", "*.RCP", "*.RCP", &of), 0);
    EXPECT_STREQ(of.szPathName, "unchanged");
    win_answer_file(nullptr);
    EXPECT_EQ(FileOpenDialog(main, "Open", "D:\\", "*.RCP", "*.RCP", &of), 0);
    win_answer_file("D:\\HERE.RCP");
    EXPECT_EQ(FileOpenDialog(main, "Open", "D:\\", "*.RCP", "*.RCP", &of), 1);
    EXPECT_STREQ(of.szPathName, "D:\\HERE.RCP");
}

} // namespace
