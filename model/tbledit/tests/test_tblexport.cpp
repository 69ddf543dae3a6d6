// Tables through a text filter: a tagged text file with a table imports
// into the table's blocks and exports back byte for byte, through the
// filter library of a temporary program directory.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "docfiles/fltcall.h"
#include "docfiles/fltreg.h"
#include "docfiles/fltshim.h"
#include "dos/dos.h"
#include "model/tblimport.h"
#include "model_fixture.h"
#include "render/fonts.h"

namespace {

namespace fs = std::filesystem;

// Each test gets its own temporary directory, mapped as a DOS drive, so the filter library and the
// table files it writes are not shared between tests.
class TableText : public ModelTest {
  protected:
    void SetUp() override {
        ModelTest::SetUp();
        tag_list = &tag_lists[TAGLIST_BODY];
        // The default tag has to exist first, because the heading and body tags are then found or
        // added starting from it.
        tag_list->deflt = ptag_add_copy(0, "Body Text");
        ptag_find_or_add(tag_list->deflt, TBL_TAG_HEAD);
        ptag_find_or_add(tag_list->deflt, TBL_TAG_BODY);
        memset(rnd_font_table, 0, sizeof rnd_font_table);
        // A writable array, since mkdtemp replaces the X's in place with the name it picked.
        char tmpl[] = "/tmp/tbltext_XXXXXX";
        dir_ = mkdtemp(tmpl);
        fs::create_directories(dir_ + "/win");
        fs::create_directories(dir_ + "/prog");
        setenv("MIRVO_WINDIR", (dir_ + "/win").c_str(), 1);
        dos_reset();
        dos_init();
        // Drives count from 0 for A, so 2 is C, and the "C:\\" paths below reach the prog
        // directory.
        dos_map_drive(2, (dir_ + "/prog").c_str());
        fs::copy_file(std::string(MIRVO_DIST_DIR) + "/TAGTEXT.WLD", dir_ + "/prog/TAGTEXT.WLD");
        // Exactly one filter must be found, the one just copied. Importing and exporting both
        // select index 0, so a failed scan ends the set-up here.
        ASSERT_EQ(flt_scan("C:\\", FLT_MAKER_TEXT), 1);
        flt_current = FLTCURRENT{};
        alert_rec_install(0);
        tbl_import_install();
        tbl_export_install();
    }
    // The table hooks and the alert sink are taken out before the filter and DOS layers are reset.
    // The base tear-down comes last because it shuts down the memory underneath them.
    void TearDown() override {
        flt_set_tables(nullptr);
        flt_set_table_export(nullptr);
        alert_set_sink(nullptr);
        flt_free_callbacks();
        flt_reset();
        dos_reset();
        fs::remove_all(dir_);
        ModelTest::TearDown();
    }
    // The temporary stream closes at the end of the statement, so the bytes are in the file before
    // an import opens it.
    void put_file(const char *name, const std::string &bytes) {
        std::ofstream(dir_ + "/prog/" + name, std::ios::binary) << bytes;
    }
    std::string get_file(const char *name) {
        std::ifstream in(dir_ + "/prog/" + name, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Returns the first block of the imported chain, or 0 when the filter does not accept the
    // file. The caller owns the chain and frees it with txt_free_chain.
    MEMHANDLE import(const char *name) {
        std::string path = std::string("C:\\") + name;
        int h = 0;
        EXPECT_EQ(dos_open(path.c_str(), DOS_OPEN_READ, &h), 0);
        flt_set_current(FLT_KIND_TEXT, 0);
        flt_set_current_path(path.c_str());
        EXPECT_EQ(txt_import_begin(), 1);
        MEMHANDLE first = 0;
        // Reading depends on a positive verify result. The import is ended and the file closed
        // either way, so a refusal leaves nothing open for the next call.
        if (flt_shim_verify(static_cast<int16_t>(h), 0, 0) > 0)
            first = flt_shim_read(static_cast<int16_t>(h), 0, 0);
        txt_import_end();
        dos_close(h);
        return first;
    }
    int16_t export_to(const char *name, MEMHANDLE first) {
        std::string path = std::string("C:\\") + name;
        int h = 0;
        EXPECT_EQ(dos_create(path.c_str(), 0, &h), 0);
        flt_set_current(FLT_KIND_TEXT, 0);
        flt_set_current_path(path.c_str());
        int16_t r = flt_shim_write(static_cast<int16_t>(h), first, "C:\\X.$$A", "C:\\X.$$P");
        dos_close(h);
        return r;
    }
    // The blocks of the chain: "R" rows, "T" records, "E" ends, "P" others.
    std::string shape(MEMHANDLE first) {
        std::string s;
        // The length limit ends the walk even if the blocks are linked in a ring.
        for (MEMHANDLE b = first; b && s.size() < 1000; b = mem_h_next(b)) {
            uint16_t f = mem_h_flags(b);
            s += (f & TB_HIDDEN) ? (mem_h_type(b) == 0 ? 'T' : 'E')
                                 : ((f & 0x0F00) == TBL_ROW_FLAGS ? 'R' : 'P');
        }
        return s;
    }
    std::string dir_;
};

// The definition gives three columns, so the doubled comma in "one,, two" lies inside the third
// cell and does not start a fourth.
const char kTable[] = "Before the table.\r\n\r\n"
                      "@Z_TBL_DEF = COLUMNS(3), DIMENSION(IN), HGUTTER(0.1000), VGUTTER(0.0500), BOX(Z_BOX), "
                      "HGRID(Z_GRID), VGRID(Z_GRID), KEEP(OFF), L3(R1C0..R1C3)\r\n\r\n"
                      "@Z_TBL_HROW = Head Cell, Head Cell, Head Cell\r\n\r\n"
                      "Name, Size, Note\r\n\r\n"
                      "@Z_TBL_BROW = Body Cell, Body Cell, Note Cell\r\n\r\n"
                      "Joined, +, one,, two<$!B12>\r\n\r\n"
                      "^, 7, ++\r\n\r\n"
                      "@Z_TBL_END = \r\n\r\n"
                      "After the table.\r\n\r\n";

TEST_F(TableText, AHandWrittenTableImportsAndExportsBackByteForByte) {
    put_file("TABLE.TXT", kTable);
    MEMHANDLE first = import("TABLE.TXT");
    ASSERT_NE(first, 0);
    EXPECT_EQ(flt_current.status, FLTST_OK);
    // Text before, heading row, table record, two body rows, end block, text after.
    EXPECT_EQ(shape(first), "PRTRREP") << "the first row before the table-record block";
    EXPECT_EQ(alert_rec_count(), 0);
    ASSERT_NE(export_to("OUT.TXT", first), 0);
    EXPECT_EQ(get_file("OUT.TXT"), kTable);
    txt_free_chain(first);
}

TEST_F(TableText, RandomTablesRoundTrip) {
    // The fixed seed gives the same twelve tables on every run, so a failure can be repeated.
    std::mt19937 rng(7);
    const char *words[] = {"a", "bc", "d,, e", "++", "^^", "x<B>y<D>", "long words here", "1.5<$!B34>"};
    for (int round = 0; round < 12; round++) {
        int cols = 1 + (int)(rng() % 5), rows = 1 + (int)(rng() % 5);
        std::string file = "@Z_TBL_DEF = COLUMNS(" + std::to_string(cols) + ")\r\n\r\n";
        for (int r = 0; r < rows; r++) {
            // Row 0 always gets a format line, a heading one about half the time. A later row gets
            // a body line about one time in three and otherwise has none of its own.
            if (r == 0 || rng() % 3 == 0)
                file += std::string(r == 0 && rng() % 2 ? "@Z_TBL_HROW = " : "@Z_TBL_BROW = ") + "C" +
                        std::to_string(r) + "\r\n\r\n";
            for (int c = 0; c < cols; c++) {
                if (c)
                    file += ", ";
                file += words[rng() % 8];
            }
            file += "\r\n\r\n";
        }
        file += "@Z_TBL_END = \r\n\r\n";
        put_file("R.TXT", file);
        MEMHANDLE first = import("R.TXT");
        ASSERT_NE(first, 0) << file;
        ASSERT_NE(export_to("R2.TXT", first), 0);
        MEMHANDLE again = import("R2.TXT");
        ASSERT_NE(again, 0);
        ASSERT_NE(export_to("R3.TXT", again), 0);
        // The second export is compared with the first, not with the generated file, whose
        // definition holds only COLUMNS and may be written out more fully. What must hold is that
        // exported text no longer changes.
        EXPECT_EQ(get_file("R3.TXT"), get_file("R2.TXT")) << file;
        EXPECT_EQ(shape(again), shape(first));
        txt_free_chain(first);
        txt_free_chain(again);
    }
}

} // namespace
