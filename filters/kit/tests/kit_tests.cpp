// The filter kit over the DOS layer: answer blocks, uniform refusals, the
// write-error flag of a short write, path routines and memory wrappers.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include <sys/resource.h>
#include <unistd.h>

#include "dos/dos.h"
#include "fltkit/kit.h"

namespace {

namespace fs = std::filesystem;

// Runs the filter kit against a DOS layer whose drive C: is a fresh temporary directory, so each
// test starts with no files. SetUp builds the tree, restarts the DOS layer, maps the drive and
// clears the global flt_kit; TearDown shuts the layer down and removes the tree. The tests then
// call the kit as a filter would and check both the answers and the error flags left in flt_kit.
// Those flags outlive a call, so the order of calls inside a test matters.
class Kit : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char tmpl[] = "/tmp/fltkit_XXXXXX";
        dir_ = mkdtemp(tmpl);
        fs::create_directories(dir_ + "/win");
        fs::create_directories(dir_ + "/c");
        setenv("MIRVO_WINDIR", (dir_ + "/win").c_str(), 1);
        dos_reset();
        dos_init();
        // Drives count from zero here, so 2 is C:; flt_disk_free below counts from one, where C:
        // is 3.
        dos_map_drive(2, (dir_ + "/c").c_str());
        // The write-error flag is sticky, so without this a test that provokes an error would leak
        // it into the next one.
        flt_kit = FLTKIT{};
    }
    void TearDown() override {
        dos_reset();
        fs::remove_all(dir_);
    }
    std::string dir_;
};

TEST_F(Kit, AnswerBlocksOfTheTwoKinds) {
    FLTQUERY text = flt_make_answer(FLT_KIND_TEXT, 0, "*.TXT", "Tagged Text");
    EXPECT_EQ(text.length, 27);
    EXPECT_EQ(memcmp(text.version, "41", 2), 0);
    EXPECT_EQ(text.signature[0], 0) << "a text answer ends with its flags";
    FLTQUERY art = flt_make_answer(FLT_KIND_LINEART, 7, "*.EPS", "PostScript");
    // The 51 bytes more than a text answer are the 45-character signature with its NUL and the
    // five extension bytes: 27 + 46 + 5 = 78.
    EXPECT_EQ(art.length, 78);
    EXPECT_EQ(art.kind, 1);
    EXPECT_EQ(art.format, 7);
    EXPECT_STREQ(art.signature, FLT_MAKER_TEXT);
    EXPECT_EQ(strlen(art.signature), 45u);
    EXPECT_EQ(memcmp(art.default_ext, "\0\0\0\0\0", 5), 0);
    // A type name that is too long stays terminated inside its field.
    FLTQUERY lng = flt_make_answer(FLT_KIND_TEXT, 1, "*.LONGER", "A type name longer than sixteen");
    // Only "*.LON" of the pattern is kept, five characters and the NUL at index 5.
    EXPECT_EQ(lng.pattern[5], 0);
    EXPECT_EQ(lng.type_name[15], 0);
}

TEST_F(Kit, FilesByHandleNeverHandleZero) {
    // A failed open answers 0, not -1, and sets error; the successful create below sets error back
    // to 0.
    EXPECT_EQ(flt_open("C:\\NONE.TXT", 0), 0);
    EXPECT_EQ(flt_kit.error, 1);
    int16_t h = flt_create("C:\\NEW.TXT", 0);
    ASSERT_GE(h, DOS_FIRST_HANDLE);
    EXPECT_EQ(flt_kit.error, 0);
    EXPECT_EQ(flt_write(h, 5, "hello"), 5);
    // The second argument is the origin (0 start, 2 end), the third the offset; the answer is the
    // new position, so seeking to the end gives the file's length.
    EXPECT_EQ(flt_seek(h, 0, 0), 0);
    EXPECT_EQ(flt_seek(h, 2, 0), 5) << "from the end";
    // Time goes in before date; the two values differ, so swapped fields would show.
    flt_set_time(h, 0x0800, 0x5A21);
    EXPECT_EQ(flt_get_date(h), 0x5A21);
    EXPECT_EQ(flt_get_time(h), 0x0800);
    EXPECT_EQ(flt_close(h), 1);
    EXPECT_EQ(flt_close(h), 0) << "closed twice";
    h = flt_open("C:\\NEW.TXT", 0);
    ASSERT_NE(h, 0);
    char buf[8] = {0};
    EXPECT_EQ(flt_read(h, 8, buf), 5);
    EXPECT_STREQ(buf, "hello");
    EXPECT_EQ(flt_write(h, 3, "abc"), 0) << "opened for reading";
    EXPECT_EQ(flt_kit.write_error, 1);
    flt_close(h);
    EXPECT_EQ(flt_read(0, 8, buf), 0);
    // Position 0 is a valid answer, so a refused seek has to be -1, while a refused read can
    // answer 0 bytes.
    EXPECT_EQ(flt_seek(0, 0, 0), -1);
    EXPECT_EQ(flt_attrib("C:\\NEW.TXT", 1, DOS_ATTR_READONLY) & DOS_ATTR_READONLY, DOS_ATTR_READONLY);
    // Clearing the bit is also needed for the delete below, since DOS refuses to delete a
    // read-only file.
    EXPECT_EQ(flt_attrib("C:\\NEW.TXT", 1, 0) & DOS_ATTR_READONLY, 0);
    flt_delete("C:\\NEW.TXT");
    EXPECT_EQ(flt_open("C:\\NEW.TXT", 0), 0);
}

TEST_F(Kit, AShortWriteStaysInTheWriteErrorFlag) {
    int16_t h = flt_create("C:\\SHORT.BIN", 0);
    ASSERT_NE(h, 0);
    // The file may grow to 100 bytes: DOS writes 100 of 512.
    signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit lim = old;
    // Only the soft limit drops; the hard one stays, so the process may raise it again afterwards.
    lim.rlim_cur = 100;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &lim), 0);
    static char block[512];
    uint16_t done = flt_write(h, sizeof block, block);
    // Put back before the checks, because the limit holds for the whole process and would also cut
    // later tests' files.
    setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_EQ(done, 100);
    EXPECT_EQ(flt_kit.write_error, 1);
    EXPECT_EQ(flt_write(h, 0, block), 0);
    EXPECT_EQ(flt_kit.write_error, 1) << "never cleared during a use";
    flt_close(h);
}

TEST_F(Kit, DirectorySearchAndDrives) {
    // The temporary streams close at the end of their statements, so both sizes are on disk before
    // the search.
    std::ofstream(dir_ + "/c/ONE.EPS") << "x";
    std::ofstream(dir_ + "/c/TWO.EPS") << "yy";
    uint8_t dta[FLT_DTA_BYTES];
    EXPECT_EQ(flt_set_dta(dta), 1);
    ASSERT_EQ(flt_find_first("C:\\*.EPS", 0), 1);
    std::string first(reinterpret_cast<char *>(dta + 30));
    uint32_t size;
    // In the DOS search record the size stands at offset 26 and the name at 30; memcpy avoids a
    // misaligned 32-bit read.
    memcpy(&size, dta + 26, 4);
    // Directory order is not fixed, so the expected size follows from whichever name came first.
    EXPECT_EQ(size, first == "ONE.EPS" ? 1u : 2u);
    ASSERT_EQ(flt_find_next(), 1);
    EXPECT_NE(std::string(reinterpret_cast<char *>(dta + 30)), first);
    EXPECT_EQ(flt_find_next(), 0);
    EXPECT_EQ(flt_mkdir("C:\\SUB"), 1);
    EXPECT_EQ(flt_mkdir("C:\\SUB"), 0);
    EXPECT_EQ(flt_disk_free(10), -1) << "J: is no drive";
    // The product of DOS's three counts, clamped to 31 bits.
    DOSDISKFREE f{};
    ASSERT_EQ(dos_free_space(3, &f), 0);
    // Widened before multiplying, otherwise the product could overflow before the clamp is
    // applied.
    uint64_t bytes = uint64_t(f.bytes_per_sector) * f.sectors_per_cluster * f.free_clusters;
    EXPECT_EQ(flt_disk_free(3), static_cast<int32_t>(bytes > 0x7FFFFFFF ? 0x7FFFFFFF : bytes));
    ASSERT_EQ(dos_set_drive(2), 0);
    EXPECT_EQ(flt_cur_drive(), 2);
}

TEST_F(Kit, ChangingAnExtension) {
    struct {
        const char *from;
        const char *ext;
        const char *want;
    } cases[] = {
        {"C:\\PICS\\ART.EPS", ".GEM", "C:\\PICS\\ART.GEM"},
        {"C:\\PICS.OLD\\ART", ".GEM", "C:\\PICS.OLD\\ART.GEM"},
        {"ART", ".IMG", "ART.IMG"},
        {"A:NAME.X", ".IMG", "A:NAME.IMG"},
        {"NAME.", ".IMG", "NAME.IMG"},
    };
    for (const auto &c : cases) {
        char out[64];
        char *ext = flt_change_ext(c.from, out, sizeof out, c.ext);
        EXPECT_STREQ(out, c.want) << c.from;
        // The returned pointer is the place of the new extension inside out.
        EXPECT_STREQ(ext, c.ext) << c.from;
    }
    // In place, and never past the output.
    char same[32] = "C:\\A.EPS";
    flt_change_ext(same, same, sizeof same, ".GEM");
    EXPECT_STREQ(same, "C:\\A.GEM");
    char small[10];
    memset(small, '#', sizeof small);
    // The call is told 8 bytes although the array has 10, so the '#' at index 8 shows a write
    // beyond the limit.
    flt_change_ext("C:\\LONGNAME.EPS", small, 8, ".GEM");
    EXPECT_EQ(small[7], 0);
    EXPECT_EQ(small[8], '#');
    char to[16];
    flt_strcpy("C:\\X.EPS", to);
    EXPECT_STREQ(to, "C:\\X.EPS");
}

TEST_F(Kit, MemoryOfNoSizeIsOneUsableByte) {
    uint16_t h = flt_local_alloc(0);
    ASSERT_NE(h, 0);
    auto *p = static_cast<uint8_t *>(flt_local_lock(h));
    ASSERT_NE(p, nullptr);
    p[0] = 7;
    EXPECT_EQ(flt_local_realloc(h, 100), h);
    // The handle survives a resize, but the pointer has to be fetched again because the block may
    // have moved.
    p = static_cast<uint8_t *>(flt_local_lock(h));
    EXPECT_EQ(p[0], 7);
    EXPECT_EQ(p[99], 0) << "zero-filled growth";
    flt_local_free(h);
    EXPECT_EQ(flt_local_lock(h), nullptr);
    auto *g = static_cast<uint8_t *>(flt_global_alloc(0));
    ASSERT_NE(g, nullptr);
    g[0] = 9;
    g = static_cast<uint8_t *>(flt_global_realloc(g, 4096));
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g[0], 9);
    EXPECT_EQ(g[4095], 0);
    flt_global_free(g);
}

TEST_F(Kit, TheVersionEntry) {
    uint8_t record[8];
    // The filler shows which bytes the call touches: byte 5 becomes 0 while byte 4 keeps its AAh.
    memset(record, 0xAA, sizeof record);
    char text[FLT_VERSION_BYTES];
    memset(text, '#', sizeof text);
    flt_version("EPSMETA.WLD\t09/14/92 07:33 4.1", record, text);
    EXPECT_EQ(record[5], 0);
    EXPECT_EQ(record[4], 0xAA);
    EXPECT_STREQ(text, "EPSMETA.WLD\t09/14/92 07:33 4.1");
}

} // namespace
