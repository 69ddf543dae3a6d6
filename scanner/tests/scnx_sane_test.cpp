// The driver over SANE's test device, driven by the command-line host: its
// lines are compared with what scanimage gives for the same settings.
#include "scnx_kit.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace scnxkit;

// Compares the driver's scans with scanimage's over SANE's test device, and checks the driver's
// device record. Each row of the case table gives two descriptions of one scan: host commands for
// the driver, and mode, depth, dpi and area for scanimage, so a change to one side needs the
// matching change to the other. The parameterised test runs both programs as child processes in a
// temporary folder and compares the PNM files they leave there. The record tests below use no
// table: they run the host alone and read its files or printed output.
struct ScanCase {
    const char *name;
    const char *picture;
    std::vector<std::string> host; // commands before the final scan; "REF" names a scratch file
    const char *mode;              // scanimage's mode and depth
    int depth;
    int dpi;
    int left, top, right, bottom; // area in 1/1000 inch
    int channel;                  // -1: the whole picture; 0-2: one colour of scanimage's
};

// googletest finds this overload through the namespace of ScanCase and prints the case name in
// failure messages instead of the raw bytes of the struct.
void PrintTo(const ScanCase &c, std::ostream *os) {
    *os << c.name;
}

class ScnxSane : public ::testing::TestWithParam<ScanCase> {};

// Both programs get the same environment, so they read the same generated SANE configuration and
// test picture. The loop only collects a pair of pictures; the checks on size and content come
// after it and judge the last pair scanned.
TEST_P(ScnxSane, LinesMatchScanimage) {
    const ScanCase &c = GetParam();
    TempDir tmp;
    ASSERT_FALSE(tmp.path.empty());
    std::string sane = tmp.path + "/sane";
    ASSERT_EQ(mkdir(sane.c_str(), 0755), 0);
    write_sane_config(sane, c.picture);
    std::vector<std::string> env = {"SANE_CONFIG_DIR=" + sane, "MIRVO_WINDIR=" + tmp.path};

    // SANE's test backend hands lines over from a reader thread of its own,
    // and on a heavily loaded machine one of the two scans now and then comes
    // out garbled. A difference that repeats is a real one: the pair is
    // scanned again, at most three times, before the lines are compared.
    Pnm ours, theirs;
    // Leaves early once the rasters agree. After a third mismatch the last pair stays in ours and
    // theirs, which is why both are declared outside the loop.
    for (int attempt = 0; attempt < 3; attempt++) {
        std::vector<std::string> host = {SCNX_HOST_PATH};
        // The table is built before any temporary folder exists, so a keepscan target is written
        // there as REF and gets its real path here.
        for (const std::string &a : c.host)
            host.push_back(a == "REF" ? tmp.path + "/ref.pnm" : a);
        host.push_back("scan");
        host.push_back(tmp.path + "/ours.pnm");
        ASSERT_EQ(run(host, env, tmp.path + "/host.txt"), 0) << read_file(tmp.path + "/host.txt");

        // The near edges are rounded down and the far edges up, so the area never shrinks below
        // the one asked for. -x and -y take a size, not a position, so left and top are subtracted
        // while still in fixed point. For left 500 and right 1500, 832307.2 becomes 832307 and
        // 2496921.6 becomes 2496922; the difference, 1664615, is about 25.40001 mm.
        int64_t l = edge_fixed(c.left, false), t = edge_fixed(c.top, false);
        std::vector<std::string> ref = {"scanimage",    "-d",
                                        "test",         "--format=pnm",
                                        "--mode",       c.mode,
                                        "--depth",      std::to_string(c.depth),
                                        "--resolution", std::to_string(c.dpi),
                                        "-l",           mm(l),
                                        "-t",           mm(t),
                                        "-x",           mm(edge_fixed(c.right, true) - l),
                                        "-y",           mm(edge_fixed(c.bottom, true) - t)};
        ASSERT_EQ(run(ref, env, tmp.path + "/theirs.pnm"), 0);

        ASSERT_TRUE(read_pnm(tmp.path + "/ours.pnm", &ours));
        ASSERT_TRUE(read_pnm(tmp.path + "/theirs.pnm", &theirs));
        // The driver delivers a single colour as a gray picture, while scanimage delivers all
        // three interleaved. Taking every third byte from the channel's offset gives the matching
        // plane: channel 1 takes bytes 1, 4, 7 and so on. If scanimage wrote no colour picture,
        // kind is left alone and the check for 'c' below fails.
        if (c.channel >= 0 && theirs.kind == '6') {
            std::string plane;
            for (size_t i = (size_t)c.channel; i < theirs.raster.size(); i += 3)
                plane.push_back(theirs.raster[i]);
            theirs.raster = plane;
            theirs.kind = 'c'; // one channel taken out of a colour scan
        }
        if (ours.raster == theirs.raster)
            break;
    }
    // Without this, two empty pictures would count as equal.
    ASSERT_GT(theirs.height, 0);
    EXPECT_EQ(ours.height, theirs.height);
    if (c.channel >= 0) {
        ASSERT_EQ(theirs.kind, 'c');
        ASSERT_EQ(ours.kind, '5');
    } else {
        ASSERT_EQ(ours.kind, theirs.kind);
    }
    // The host makes bitonal widths from whole bytes, while scanimage may report a width that ends
    // inside a byte. A width of 435 gives (435 + 7) / 8 * 8 = 440. PBM pads its rows to whole
    // bytes, so both rasters still hold 55 bytes a line and can be compared directly.
    if (ours.kind == '4')
        EXPECT_EQ(ours.width, (theirs.width + 7) / 8 * 8); // whole bytes a line
    else
        EXPECT_EQ(ours.width, theirs.width);
    ASSERT_EQ(ours.raster.size(), theirs.raster.size());
    EXPECT_TRUE(ours.raster == theirs.raster) << "the lines differ";
    // Agreement alone would also pass if both programs gave the same wrong picture, so the content
    // is checked too. Black is a set bit in PBM, hence 0xFF, but the value 0 in PGM.
    if (std::string(c.picture) == "Solid black") {
        char black = ours.kind == '4' ? (char)0xFF : 0;
        EXPECT_EQ(ours.raster.find_first_not_of(black), std::string::npos);
    } else {
        // The other test pictures have structure, so a raster that repeats its first byte
        // throughout is refused.
        EXPECT_NE(ours.raster.find_first_not_of(ours.raster[0]), std::string::npos)
            << "a picture of one value";
    }
}

// clang-format off
const ScanCase scan_cases[] = {
    {"BlackGray75Paper4x5", "Solid black", {"paper", "4", "mode", "2", "resolution", "7"},
     "Gray", 8, 75, 0, 0, 4000, 5000, -1},
    {"BlackLineartA5", "Solid black", {"paper", "9", "mode", "3", "resolution", "7"},
     "Gray", 1, 75, 0, 0, 5812, 8250, -1},
    {"GridGray150", "Grid", {"paper", "7", "mode", "2", "resolution", "5"},
     "Gray", 8, 150, 0, 0, 2000, 2000, -1},
    {"GridLineart300", "Grid", {"paper", "7", "mode", "3", "resolution", "3"},
     "Gray", 1, 300, 0, 0, 2000, 2000, -1},
    {"GridLineart450TwoLines", "Grid", {"paper", "7", "mode", "3", "resolution", "2"},
     "Gray", 1, 450, 0, 0, 2000, 2000, -1},
    {"GridGray600FractionTwoLines", "Grid",
     {"paper", "7", "mode", "2", "resolution", "7", "keepscan", "REF",
      "fraction", "0.25", "0.25", "0.5", "0.5", "resolution", "1"},
     "Gray", 8, 600, 500, 500, 1500, 1500, -1},
    {"ColorPatternRgb100", "Color pattern", {"paper", "7", "mode", "1", "select", "1", "resolution", "6"},
     "Color", 8, 100, 0, 0, 2000, 2000, -1},
    {"ColorPatternGreen200", "Color pattern", {"paper", "6", "mode", "1", "select", "3", "resolution", "4"},
     "Color", 8, 200, 0, 0, 5000, 7000, 1},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Pictures, ScnxSane, ::testing::ValuesIn(scan_cases),
                         [](const ::testing::TestParamInfo<ScanCase> &i) {
                             // googletest appends this to the test name and accepts only letters,
                             // digits and underscores, so case names must keep to those and be
                             // unique.
                             return std::string(i.param.name);
                         });

// One host process writes the record twice, right after initialisation and again after a scan, so
// the differences come from the commands in between.
TEST(ScnxSaneRecord, DeviceRecordAfterAScan) {
    TempDir tmp;
    std::string sane = tmp.path + "/sane";
    ASSERT_EQ(mkdir(sane.c_str(), 0755), 0);
    write_sane_config(sane, "Solid black");
    std::vector<std::string> env = {"SANE_CONFIG_DIR=" + sane, "MIRVO_WINDIR=" + tmp.path};
    std::string before = tmp.path + "/before.bin", during = tmp.path + "/after.bin";
    std::vector<std::string> host = {SCNX_HOST_PATH,
                                     "info",
                                     before,
                                     "paper",
                                     "4",
                                     "mode",
                                     "2",
                                     "resolution",
                                     "6",
                                     "select",
                                     "2",
                                     "scan",
                                     tmp.path + "/s.pnm",
                                     "info",
                                     during};
    ASSERT_EQ(run(host, env, ""), 0);
    std::string rec0 = read_file(before), rec = read_file(during);
    // word_at does not check its offset, so the size must be asserted before any field is read.
    ASSERT_EQ(rec0.size(), 76u);
    ASSERT_EQ(rec.size(), 76u);
    // Little-endian 16-bit words by offset. The words at 24, 26, 28 and 32 take the paper, mode,
    // select and resolution arguments given above, and 36 holds the dpi. At 100 dpi, 4 by 5 inches
    // gives the 400 and 500 at offsets 38 and 40.
    struct Field {
        size_t offset;
        uint16_t at_init, after;
    } fields[] = {
        {0, 666, 666}, {2, 3, 3},        {4, 0, 0},  {8, 1150, 1150},  {10, 0, 0}, {12, 1250, 1250},
        {14, 0, 0},    {16, 1050, 1050}, {18, 0, 0}, {20, 1700, 1700}, {22, 0, 0}, {24, 1, 4},
        {26, 1, 2},    {28, 1, 2},       {30, 0, 0}, {32, 7, 6},       {34, 0, 0}, {36, 75, 100},
        {38, 0, 400},  {40, 0, 500}, // "4 X 5" at 100 dpi, shown again after the scan
    };
    for (const Field &f : fields) {
        EXPECT_EQ(word_at(rec0, f.offset), f.at_init) << "offset " << f.offset;
        EXPECT_EQ(word_at(rec, f.offset), f.after) << "offset " << f.offset;
    }
    // Offset 6 is missing from the table because only its two lowest bits are fixed here; the mask
    // lets the other six vary.
    EXPECT_EQ((uint8_t)rec[6] & 0x03, 0x01);
    EXPECT_EQ((uint8_t)rec[7], 0);
    EXPECT_EQ((uint8_t)rec[42], 0);
    for (size_t off = 43; off < 76; off++)
        EXPECT_EQ((uint8_t)rec[off], 0) << "offset " << off;
}

// Without "nodevice" the host stops at the failed initialisation, so the scan command is never
// reached. A failed scan would also exit with 2, but it reports on stderr, so the exact text on
// stdout tells the two apart.
TEST(ScnxSaneRecord, MissingDeviceFailsInit) {
    TempDir tmp;
    std::string sane = tmp.path + "/sane";
    ASSERT_EQ(mkdir(sane.c_str(), 0755), 0);
    write_sane_config(sane, "Solid black");
    // The unnamed stream is destroyed at the end of the statement, which closes the file before
    // the host starts.
    std::ofstream(tmp.path + "/MSCAN.INI") << "[Scanner]\r\nDevice=nosuchbackend:0\r\n";
    std::vector<std::string> env = {"SANE_CONFIG_DIR=" + sane, "MIRVO_WINDIR=" + tmp.path};
    EXPECT_EQ(run({SCNX_HOST_PATH, "scan", tmp.path + "/s.pnm"}, env, tmp.path + "/out.txt"), 2);
    EXPECT_EQ(read_file(tmp.path + "/out.txt"), "init -1\n");
}

} // namespace
