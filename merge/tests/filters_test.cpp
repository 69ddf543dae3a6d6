// Finding output filters and formatters in a program directory of test
// plug-ins.
#include "dos/dos.h"
#include "tlx/filters.h"
#include "tlx/messages.h"
#include "tlx/outrun.h"
#include "tlx/recipe.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

std::string dos_path(const std::string &p) {
    std::string d = "Z:" + p;
    for (char &c : d) {
        if (c == '/')
            c = '\\';
    }
    return d;
}

// Gives each test a private Windows directory, a clean recipe and the directory of test plug-ins
// as program directory. Libraries a test loaded are freed at the end, so the next scan starts with
// none.
class Plugins : public ::testing::Test {
  protected:
    std::string windir;
    void SetUp() override {
        char tmpl[] = "/tmp/flXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        windir = tmpl;
        setenv("MIRVO_WINDIR", windir.c_str(), 1);
        dos_reset();
        ASSERT_EQ(RecipeReset(), 0);
        RecipeSetItem(225, (dos_path(TLX_TEST_PROGDIR) + "\\").c_str());
        // Builds an INI path of the greatest length that still leaves room for the NUL in
        // FLT_INI_SIZE bytes. A filter that receives a shortened path is then noticed.
        std::string ini(FLT_INI_SIZE - 1, 'i');
        ini.replace(0, 4, "C:\\I");
        strcpy(tlx_ini_path, ini.c_str());
    }
    void TearDown() override {
        FltFreeList();
        FmtFreeLibraries();
        unlink((windir + "/WIN.INI").c_str());
        rmdir(windir.c_str());
    }
};

TEST_F(Plugins, FiltersAreFoundAndTheFirstOfADescriptionIsSelected) {
    // The scan may move through directories to find its files, so drive and current directory are
    // noted here and must be the same afterwards.
    char before[DOS_MAXPATH], after[DOS_MAXPATH];
    int drive = dos_get_drive();
    dos_get_cwd(0, before, sizeof before);
    ASSERT_EQ(FltScanFilters(), 3); // DBX1BAD.FLT is no library
    EXPECT_EQ(dos_get_drive(), drive);
    dos_get_cwd(0, after, sizeof after);
    EXPECT_STREQ(after, before);
    // Answers are cut to their fields.
    EXPECT_STREQ(tlx_filters[0].description, "Test Publisher with a descripti");
    EXPECT_STREQ(tlx_filters[0].short_name, "TPA-a-short-nam");
    EXPECT_STREQ(tlx_filters[0].file, "DBX1AAA.FLT");
    // The unary plus hands the macro a plain value instead of a reference to the structure's
    // field.
    EXPECT_EQ(+tlx_filters[0].module, 0); // freed after the scan

    EXPECT_EQ(FltSelect("Test Publisher with a descripti"), 0);
    EXPECT_EQ(tlx_current_filter, 0);
    EXPECT_EQ(+tlx_filters[0].flags, 1u);
    HINSTANCE module = FltCurrentModule();
    ASSERT_NE(module, nullptr);
    // The filter got the whole INI path in its description buffer.
    auto seen = (const char *(*)(void))FltFindEntry(module, "FltIniSeen");
    ASSERT_NE(seen, nullptr);
    EXPECT_STREQ(seen(), tlx_ini_path);
    // Selecting the current filter again must keep the loaded module; the handle is compared on
    // the next line.
    EXPECT_EQ(FltSelect("Test Publisher with a descripti"), 0);
    EXPECT_EQ(FltCurrentModule(), module);
    EXPECT_EQ(FltSelect("Other Publisher with a descript"), 0);
    EXPECT_EQ(tlx_current_filter, 2);
    EXPECT_EQ(FltSelect("No Such Publisher"), FLT_NOT_FOUND);
    FltFreeCurrent();
    // With no filter current the index is -1, not 0, since 0 is a valid entry.
    EXPECT_EQ(tlx_current_filter, -1);
    EXPECT_EQ(FltCurrentModule(), nullptr);
}

TEST_F(Plugins, FormattersWithAndWithoutInitAreKept) {
    ASSERT_EQ(FmtScanFormatters(), 2); // DBF1BAD.FMT is no library
    int16_t num = FmtFind("TNUM"), txt = FmtFind("TTXT");
    ASSERT_GE(num, 0);
    ASSERT_GE(txt, 0);
    EXPECT_EQ(+tlx_formatters[num].type, 2);
    // An init entry is optional: the numeric formatter has one and the text formatter has 0 there,
    // yet both are kept and can format.
    EXPECT_NE(+tlx_formatters[num].init, 0u);
    EXPECT_EQ(+tlx_formatters[txt].init, 0u);
    FMTREQUEST request{};
    request.value = (const uint8_t *)"12";
    request.length = 2;
    // The digit after the brackets tells how often the plug-in was initialised, so the text
    // formatter without an init answers 0.
    EXPECT_STREQ(FmtFormat(num, &request), "[12] 1"); // initialised once
    EXPECT_STREQ(FmtFormat(txt, &request), "[12] 0");
    char text[64];
    ASSERT_EQ(FmtDefaultFormat(2, 1, text, sizeof text), 1);
    // The answer is the formatter name and the format, each closed by byte 0x80. The literal is
    // split because the c of "currency" would be read as part of the hex escape.
    EXPECT_STREQ(text, "TNUM\x80"
                       "currency\x80");
    // No formatter found by the scan offers type 3, so there is no default to report.
    EXPECT_EQ(FmtDefaultFormat(3, 0, text, sizeof text), 0);
    EXPECT_EQ(FmtFind("NONE"), -1);
}

TEST_F(Plugins, AnUnusableProgramDirectoryFindsNothing) {
    RecipeSetItem(225, "Z:\\NO\\SUCH\\DIR\\");
    EXPECT_EQ(FltScanFilters(), 0);
    EXPECT_EQ(FmtScanFormatters(), 0);
}

TEST_F(Plugins, ARunReachesTheCurrentFiltersFileFormatAndPrint) {
    ASSERT_EQ(FltScanFilters(), 3);
    EXPECT_EQ(OutLookupFileFmt(), nullptr); // no filter is current
    EXPECT_EQ(OutFilterPrint(5, "C:\\OUT.TLX"), 0);
    ASSERT_EQ(FltSelect("Other Publisher with a descript"), 0);
    auto file_fmt = (const char *(*)(const char *, void *))OutLookupFileFmt();
    ASSERT_NE(file_fmt, nullptr);
    EXPECT_STREQ(file_fmt("PIC.BMP", nullptr), "{GRAPHIC:OP}");
    // The print goes to the filter with the run's context.
    EXPECT_EQ(OutFilterPrint(5, "C:\\OUT.TLX"), 0); // no run
    // The filter accepts a print only for the file named by the run's context. The same call is
    // refused before the context is set, and another file name is refused after it.
    char context[] = "C:\\OUT.TLX";
    tlx_filter_context = context;
    EXPECT_EQ(OutFilterPrint(5, "C:\\OUT.TLX"), 1);
    EXPECT_EQ(OutFilterPrint(5, "C:\\OTHER.TLX"), 0);
    // The context points at a local array, so the global is cleared before the array goes away.
    tlx_filter_context = nullptr;
}

} // namespace
