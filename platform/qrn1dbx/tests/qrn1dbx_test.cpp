// The dispatch calls over a test filter with a string table.
#include "dos/dos.h"
#include "qrn1dbx/qrn1dbx.h"
#include "win/headless.h"
#include "win/module.h"
#include "win/windows.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

TEST(Qrn1dbx, RunCallsReachTheFilterAndStringsComeFromItsTable) {
    HINSTANCE module = LoadLibrary(QRN1DBX_TEST_FILTER);
    // As in 16-bit Windows, LoadLibrary reports an error as a value below 32, so a test for null
    // would not be enough.
    ASSERT_GE((uintptr_t)module, 32u);
    auto log = (const char *(*)(void))GetProcAddress(module, "FLTLOG");
    ASSERT_NE(log, nullptr);
    void *context = DbxInitFilter(module, nullptr, "DOC.PM4", 'A', "C:\\TLX.INI");
    ASSERT_NE(context, nullptr);
    // The file handle 5 is just a number here: the test filter ignores it and logs the path alone.
    EXPECT_EQ(DbxPrint(module, context, 5, "C:\\OUT.TLX"), 1);
    DbxCloseFilter(module, context);
    // Read before the next DbxInitFilter, which starts the log afresh. "close;" without a question
    // mark shows that the filter got its own context back.
    EXPECT_EQ(std::string(log()), "init DOC.PM4 A C:\\TLX.INI;print C:\\OUT.TLX;close;");
    EXPECT_EQ(DbxInitFilter(module, nullptr, "refuse", 'N', ""), nullptr);
    // The filter has no To DTP entry.
    EXPECT_EQ(DbxToDtp(module, nullptr, "DOC", "OUT"), 0);

    EXPECT_STREQ(DbxGetString(module, 2), "TestClass");
    EXPECT_STREQ(DbxGetString(module, 4), ""); // no program file: no To DTP
    EXPECT_STREQ(DbxGetString(module, 7), "tlx");
    // Strings 48 to 51 make two pairs, joined with a bar after each part, the last included.
    EXPECT_STREQ(DbxGetFileFilter(module, 48), "Output Files|*.tlx|All Files|*.*|");
    EXPECT_STREQ(DbxGetFileFilter(module, 64), "Documents|*.doc|");
    EXPECT_STREQ(DbxGetFileFilter(module, 80), "");
    FreeLibrary(module);
    // With no module the answer is an empty string, not a null pointer.
    EXPECT_STREQ(DbxGetString(nullptr, 2), "");
}

TEST(Qrn1dbx, StyleSheetChosenInAFileDialogAndTagListFilledByTheFilter) {
    char scratch[] = "/tmp/qrn1dbx_XXXXXX";
    ASSERT_NE(mkdtemp(scratch), nullptr);
    setenv("MIRVO_WINDIR", scratch, 1);
    // Maps drive D to the scratch directory, so that D:\REPORT.STY names the report.sty written
    // below.
    std::ofstream(std::string(scratch) + "/WIN.INI") << "[Drives]\r\nD=" << scratch << "\r\n";
    std::ofstream(std::string(scratch) + "/report.sty") << "styles";
    dos_reset();
    win_headless_reset();
    HINSTANCE module = LoadLibrary(QRN1DBX_TEST_FILTER);
    ASSERT_GE((uintptr_t)module, 32u);
    // Sets the answer the file dialog gives without a user; a null, as used further down, stands
    // for Cancel.
    win_answer_file("D:\\REPORT.STY");
    const char *chosen = DbxSelectStyleSheet(module, nullptr, "D:\\");
    ASSERT_NE(chosen, nullptr);
    EXPECT_STREQ(chosen, "D:\\REPORT.STY");
    win_answer_file(nullptr);
    EXPECT_EQ(DbxSelectStyleSheet(module, nullptr, ""), nullptr); // cancelled

    HWND list = CreateWindow("LISTBOX", "", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(DbxFillTagList(module, list, "REPORT.STY"), 1);
    EXPECT_EQ(SendMessage(list, LB_GETCOUNT, 0, 0), 2);
    char name[32];
    // Positions count from 0, so 1 is the second name the filter added.
    SendMessage(list, LB_GETTEXT, 1, (LPARAM)name);
    EXPECT_STREQ(name, "Heading");
    // Two ways to get 0: here the filter itself finds no names, while in the next call the null
    // module has no entry to reach.
    EXPECT_EQ(DbxFillTagList(module, list, "NONE.STY"), 0);
    EXPECT_EQ(DbxFillTagList(nullptr, list, "REPORT.STY"), 0);
    DestroyWindow(list);
    FreeLibrary(module);
    win_headless_reset();
    dos_reset();
    std::filesystem::remove_all(scratch);
}

} // namespace
