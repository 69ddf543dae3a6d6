// The DOS-call wrappers over real temporary folders: files, names, find,
// DOS memory and long transfers.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

#include "bindings/dos.h"
#include "dos/dos.h"

namespace fs = std::filesystem;

namespace {

// Runs the DOS wrappers against a real temporary folder. SetUp maps its subfolder d as drive D:
// through a WIN.INI and makes it the current directory, so plain names in the tests land there.
// put and get reach the same files without going through the wrappers, which gives an independent
// check. After a call, os_regs holds the registers and the error state, while os_read_short and
// os_write_short tell of incomplete transfers.
class DosBindings : public ::testing::Test {
  protected:
    std::string tmp, d;
    std::string saved_cwd;

    void SetUp() override {
        saved_cwd = fs::current_path().string();
        char tmpl[] = "/tmp/osbind.XXXXXX";
        // mkdtemp writes the unique name over the X characters, so tmpl has to be a writable
        // array.
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        tmp = tmpl;
        d = tmp + "/d";
        fs::create_directories(d);
        fs::create_directories(tmp + "/win");
        setenv("MIRVO_WINDIR", (tmp + "/win").c_str(), 1);
        std::ofstream(tmp + "/win/WIN.INI") << "[Drives]\r\nD=" << d << "\r\n";
        dos_reset();
        fs::current_path(d);
        os_register();
        os_read_short = os_write_short = 0;
    }
    void TearDown() override {
        dos_reset();
        lmw_dos_reset();
        // Leave the folder before it is removed; otherwise the next SetUp would ask for a current
        // directory that no longer exists.
        fs::current_path(saved_cwd);
        fs::remove_all(tmp);
    }
    void put(const std::string &name, const std::string &data) {
        // Binary mode keeps the bytes as given. The temporary stream closes at the end of the
        // statement, so the file is complete when put returns.
        std::ofstream(d + "/" + name, std::ios::binary) << data;
    }
    std::string get(const std::string &name) {
        std::ifstream in(d + "/" + name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

TEST_F(DosBindings, AllocAsksForParagraphsAndRefusesWhatDoesNotFit) {
    struct Case {
        uint32_t count;
        uint16_t paragraphs;
        bool granted;
    };
    // A paragraph is 16 bytes and counts are rounded up: 17 bytes need (17 + 15) / 16 = 2
    // paragraphs.
    const Case cases[] = {
        {1, 1, true},
        {16, 1, true},
        {17, 2, true},
        {0, 0, true},
        {0xFFFE0, 0xFFFE, true},      // the largest block
        {0xFFFF0, 0xFFFF, false},     // DOS never grants 0xFFFF paragraphs
        {0x100000, 0xFFFF, false},    // beyond 16 bits of paragraphs: no wrap to a small block
        {0xFFFFFFF5u, 0xFFFF, false}, // count + 15 would wrap in 32 bits
        {0xFFFFFFFFu, 0xFFFF, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.count);
        void *block = os_alloc(c.count);
        EXPECT_EQ(os_regs.bx == c.paragraphs || (!c.granted && os_regs.error), true);
        if (c.granted) {
            ASSERT_NE(block, nullptr);
            EXPECT_EQ(os_regs.bx, c.paragraphs);
            // Writing the whole block shows that all the bytes asked for are really there.
            if (c.count)
                memset(block, 0xAB, c.count);
            os_free(block);
            EXPECT_EQ(os_regs.error, 0);
        } else {
            EXPECT_EQ(block, nullptr);
            EXPECT_NE(os_regs.error, 0);
            // DOS error 8 means not enough memory.
            EXPECT_EQ(os_regs.ax, 8);
        }
    }
    EXPECT_EQ(os_maxfree(), 0xFFFEu * 16);
}

TEST_F(DosBindings, ResizeKeepsTheBlockInPlace) {
    uint8_t *block = static_cast<uint8_t *>(os_alloc(4096));
    ASSERT_NE(block, nullptr);
    block[0] = 42;
    os_resize(block, 1024);
    EXPECT_EQ(os_regs.error, 0);
    os_resize(block, 4096); // back within what it was given
    EXPECT_EQ(os_regs.error, 0);
    EXPECT_EQ(os_resize(block, 8192), 8); // cannot grow where it stands
    EXPECT_NE(os_regs.error, 0);
    // On a refused resize BX tells the largest size possible: 256 paragraphs, the 4096 bytes first
    // allocated.
    EXPECT_EQ(os_regs.bx, 256);
    // Adding 15 in 32 bits would give 7, which is 0 paragraphs, and the call would wrongly
    // succeed.
    os_resize(block, 0xFFFFFFF8u); // no wrap to a small count
    EXPECT_NE(os_regs.error, 0);
    EXPECT_EQ(block[0], 42);
    EXPECT_EQ(os_free(nullptr), 0); // nothing done for no block
    os_free(block);
    EXPECT_EQ(os_regs.error, 0);
}

TEST_F(DosBindings, FilesWriteReadSeekAndTimes) {
    uint16_t h = os_create("NOTES.TXT", 0);
    // DOS keeps handles 0 to 4 for the standard devices, so a file gets 5 or higher.
    ASSERT_GE(h, 5);
    EXPECT_EQ(os_write(h, 5, "hello"), 5);
    // The origin comes before the offset: 0 counts from the start and 2, used below, from the end.
    // The result is the new position.
    EXPECT_EQ(os_seek(h, 0, 1), 1);
    char buf[8] = {};
    EXPECT_EQ(os_read(h, 4, buf), 4);
    EXPECT_STREQ(buf, "ello");
    EXPECT_EQ(os_read_short, 0);
    EXPECT_EQ(os_read(h, 4, buf), 0); // at the end: a short read, no error
    EXPECT_EQ(os_regs.error, 0);
    EXPECT_EQ(os_read_short, 1);
    EXPECT_EQ(os_seek(h, 2, 0), 5);
    // DOS packs the day, the month from bit 5 and the years since 1980 from bit 9. Seconds are
    // stored halved, so 26 stands for 52.
    const uint16_t date = (44 << 9) | (3 << 5) | 14, time = (9 << 11) | (26 << 5) | 26;
    os_set_ftime(h, time, date);
    EXPECT_EQ(os_get_fdate(h), date);
    EXPECT_EQ(os_get_ftime(h), time);
    EXPECT_EQ(os_close(h), 1);
    EXPECT_EQ(os_close(h), 0);
    EXPECT_EQ(os_regs.ax, 6); // invalid handle
    EXPECT_EQ(get("NOTES.TXT"), "hello");

    // Opening a missing file answers 0 with the error code.
    EXPECT_EQ(os_open_mode("MISSING.TXT", 0), 0);
    EXPECT_NE(os_regs.error, 0);
    EXPECT_EQ(os_regs.ax, 2);
    // The lower-case name must find the file created as NOTES.TXT, as DOS names ignore case.
    h = os_open_mode("notes.txt", 2);
    ASSERT_GE(h, 5);
    os_close(h);
}

TEST_F(DosBindings, CreateModeOneOpensWithoutWriteAccess) {
    uint16_t h = os_create("RO.TXT", 1);
    ASSERT_GE(h, 5);
    EXPECT_EQ(os_write(h, 3, "abc"), 0);
    EXPECT_EQ(os_write_short, 1);
    os_close(h);
    put("RO.TXT", "data");
    h = os_create("RO.TXT", 0); // an existing file is emptied
    ASSERT_GE(h, 5);
    EXPECT_EQ(os_write(h, 3, "abc"), 3);
    os_close(h);
    EXPECT_EQ(get("RO.TXT"), "abc");
}

TEST_F(DosBindings, NamesDirectoriesAndFind) {
    put("A.TXT", "12345");
    EXPECT_EQ(os_exists("A.TXT"), 1);
    // The size is a 32-bit value with its low byte first, so a small size can be read from byte 26
    // alone. The name starts at byte 30.
    EXPECT_EQ(os_find_buffer[26], 5); // size
    EXPECT_STREQ(reinterpret_cast<char *>(os_find_buffer + 30), "A.TXT");
    uint8_t before[OS_FIND_BUFFER_SIZE];
    memcpy(before, os_find_buffer, sizeof before);
    EXPECT_EQ(os_exists("NONE.TXT"), 0);
    EXPECT_EQ(memcmp(before, os_find_buffer, sizeof before), 0); // left as it was

    EXPECT_EQ(os_mkdir("SUB"), 1);
    EXPECT_TRUE(fs::is_directory(d + "/SUB"));
    EXPECT_EQ(os_rename("A.TXT", "SUB\\B.TXT"), 0);
    EXPECT_EQ(get("SUB/B.TXT"), "12345");
    EXPECT_EQ(os_unlink("SUB\\B.TXT"), 0);
    EXPECT_FALSE(fs::exists(d + "/SUB/B.TXT"));
    // os_unlink and os_rename return 0 or the error code, here 2 for a missing file, whereas
    // os_mkdir returns 1 for success.
    EXPECT_EQ(os_unlink("SUB\\B.TXT"), 2);

    put("X1.DOC", "");
    put("X2.DOC", "");
    uint8_t dta[OS_FIND_BUFFER_SIZE];
    // From here on the find calls deliver to dta instead of os_find_buffer.
    os_setdta(dta);
    std::vector<std::string> found;
    for (int ok = os_findfirst("X?.DOC", 0); ok; ok = os_findnext())
        found.push_back(reinterpret_cast<char *>(dta + 30));
    EXPECT_EQ(found, (std::vector<std::string>{"X1.DOC", "X2.DOC"}));

    EXPECT_EQ(os_getdrive(), 3); // D:
    char cwd[64] = "junk";
    EXPECT_EQ(os_getcwd(0, cwd), 1);
    // The root is given as an empty string, without drive or backslash; the junk shows that it was
    // really written.
    EXPECT_STREQ(cwd, "");

    EXPECT_EQ(os_chmod("X1.DOC", 1, 1), 1);
    // A second argument of 0 reads the attributes. The mask keeps the read-only bit, as others may
    // be set too.
    EXPECT_EQ(os_chmod("X1.DOC", 0, 0) & 1, 1);
    EXPECT_GT(os_diskfree(0), 0u);
    // Drives count from 1 for A:, with 0 for the current one.
    EXPECT_EQ(os_diskfree(25), 0u); // Y: is not mapped
}

TEST_F(DosBindings, NamesAreConvertedToTheOemSetAndBounded) {
    uint16_t h = os_create("CAF\x82.TXT", 0); // é in the program's set
    ASSERT_GE(h, 5);
    os_close(h);
    bool seen = false;
    for (const auto &e : fs::directory_iterator(d))
        seen |= e.path().filename().string().find("\xC3\xA9") != std::string::npos; // é in UTF-8
    EXPECT_TRUE(seen);

    std::string longer(200, 'A');
    EXPECT_EQ(os_exists(longer.c_str()), 0);
    EXPECT_NE(os_regs.error, 0);
    // A name that is too long is refused with error 3, path not found, and not shortened to some
    // other name.
    EXPECT_EQ(os_regs.ax, 3);
    EXPECT_EQ(os_create(longer.c_str(), 0), 0);
    put("OLD.TXT", "x");
    EXPECT_EQ(os_rename("OLD.TXT", longer.c_str()), 3);
    EXPECT_TRUE(fs::exists(d + "/OLD.TXT"));
}

TEST_F(DosBindings, LongTransfersMoveEverythingInPieces) {
    // 70000 is more than the 16-bit count of one DOS call can express, so it has to be split.
    for (uint32_t size : {0u, 1u, 32768u, 32769u, 70000u}) {
        SCOPED_TRACE(size);
        std::vector<uint8_t> data(size);
        // The i / 256 term makes neighbouring 256-byte stretches differ. Data misplaced by 32768
        // bytes would be off by 128 in each byte.
        for (uint32_t i = 0; i < size; i++)
            data[i] = static_cast<uint8_t>(i * 7 + i / 256);
        uint16_t h = os_create("LONG.BIN", 0);
        ASSERT_GE(h, 5);
        os_regs.ax = 0x1234;
        OSLONG w{static_cast<int16_t>(h), size, data.data()};
        EXPECT_EQ(os_write_long(&w), 0);
        EXPECT_EQ(w.length, 0u);
        // The call uses up the structure: length counts down to 0 and buffer ends just past the
        // last byte.
        EXPECT_EQ(w.buffer, data.data() + size);
        if (size == 0) {
            EXPECT_EQ(os_regs.ax, 0x1234); // no call at all
        }
        os_seek(h, 0, 0);
        // The spare byte keeps the vector from being empty when size is 0.
        std::vector<uint8_t> back(size + 1, 0);
        OSLONG r{static_cast<int16_t>(h), size, back.data()};
        EXPECT_EQ(os_read_long(&r), 0);
        EXPECT_EQ(r.length, 0u);
        EXPECT_EQ(std::vector<uint8_t>(back.begin(), back.begin() + size), data);
        os_close(h);
        EXPECT_EQ(os_read_short, 0);
        EXPECT_EQ(os_write_short, 0);
    }
}

TEST_F(DosBindings, ShortReadsAndFullDisksAreReportedNotComplete) {
    put("SHORT.BIN", std::string(40000, 'z'));
    uint16_t h = os_open_mode("SHORT.BIN", 0);
    std::vector<uint8_t> buf(50000);
    OSLONG r{static_cast<int16_t>(h), 50000, buf.data()};
    // The result is what is still missing: 50000 asked for less 40000 in the file.
    EXPECT_EQ(os_read_long(&r), 10000);
    EXPECT_EQ(r.length, 10000u);
    EXPECT_EQ(r.buffer, buf.data() + 40000);
    EXPECT_EQ(os_read_short, 1);
    // A remaining length of 64 KB must not fold to "complete".
    os_seek(h, 2, 0);
    std::vector<uint8_t> big(65536);
    OSLONG e{static_cast<int16_t>(h), 65536, big.data()};
    // The low 16 bits of 65536 are 0, which would read as success, so the result must be something
    // else while length keeps the true remainder.
    EXPECT_NE(os_read_long(&e), 0);
    EXPECT_EQ(e.length, 65536u);
    os_close(h);

    // A disk that takes nothing.
    h = os_open_mode("Z:\\DEV\\FULL", 1);
    ASSERT_GE(h, 5);
    os_write_short = 0;
    OSLONG w{static_cast<int16_t>(h), 100, buf.data()};
    EXPECT_EQ(os_write_long(&w), 100);
    EXPECT_NE(os_regs.error, 0);
    EXPECT_EQ(os_regs.ax, 39);
    EXPECT_EQ(os_write_short, 1);
    os_close(h);

    // A disk that fills up part way through.
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit old;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    h = os_create("FILL.BIN", 0);
    ASSERT_GE(h, 5);
    // Only the soft limit is lowered. With the hard limit kept, the old value can be set again.
    struct rlimit lim = {33000, old.rlim_max};
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &lim), 0);
    os_write_short = 0;
    OSLONG f{static_cast<int16_t>(h), 50000, buf.data()};
    uint16_t left = os_write_long(&f);
    // The limit holds for the whole process, so it is lifted before any check can write output.
    setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_EQ(left, 50000 - 33000);
    EXPECT_EQ(f.length, 50000u - 33000u);
    EXPECT_EQ(os_write_short, 1);
    os_close(h);
}

} // namespace
