// The dispatch calls over a test filter with a string table.
#include "qrn1dbx/qrn1dbx.h"
#include "win/module.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Qrn1dbx, RunCallsReachTheFilterAndStringsComeFromItsTable) {
    HINSTANCE module = LoadLibrary(QRN1DBX_TEST_FILTER);
    ASSERT_GE((uintptr_t)module, 32u);
    auto log = (const char *(*)(void))GetProcAddress(module, "FLTLOG");
    ASSERT_NE(log, nullptr);
    void *context = DbxInitFilter(module, nullptr, "DOC.PM4", 'A', "C:\\TLX.INI");
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(DbxPrint(module, context, 5, "C:\\OUT.TLX"), 1);
    DbxCloseFilter(module, context);
    EXPECT_EQ(std::string(log()), "init DOC.PM4 A C:\\TLX.INI;print C:\\OUT.TLX;close;");
    EXPECT_EQ(DbxInitFilter(module, nullptr, "refuse", 'N', ""), nullptr);
    // The filter has no To DTP entry.
    EXPECT_EQ(DbxToDtp(module, nullptr, "DOC", "OUT"), 0);

    EXPECT_STREQ(DbxGetString(module, 2), "TestClass");
    EXPECT_STREQ(DbxGetString(module, 4), ""); // no program file: no To DTP
    EXPECT_STREQ(DbxGetString(module, 7), "tlx");
    EXPECT_STREQ(DbxGetFileFilter(module, 48), "Output Files|*.tlx|All Files|*.*|");
    EXPECT_STREQ(DbxGetFileFilter(module, 64), "Documents|*.doc|");
    EXPECT_STREQ(DbxGetFileFilter(module, 80), "");
    FreeLibrary(module);
    EXPECT_STREQ(DbxGetString(nullptr, 2), "");
}

} // namespace
