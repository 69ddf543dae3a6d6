// The driver over a fake scanner library: the device record, areas and
// pixel sizes, modes, two-line requests, inversion, and the error paths.
#include "fake_mscan.h"
#include "scnx/scnx.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

uint16_t word_at(const uint8_t *b, size_t off) {
    return (uint16_t)(b[off] | (b[off + 1] << 8));
}

SCNXDEVICE info() {
    SCNXDEVICE d;
    EXPECT_EQ(SCNXINFORMATION(&d), 1);
    return d;
}

struct ScanResult {
    std::vector<std::vector<uint8_t>> lines;
    int last_at = -1; // call that answered SCNX_LAST_LINE
};

// Reads lines until the last one, at most limit calls.
ScanResult read_all(uint16_t length, int limit = 100) {
    ScanResult r;
    for (int i = 0; i < limit; i++) {
        std::vector<uint8_t> buf(length);
        int16_t rc = SCNXGETLINE(buf.data(), 0, length);
        EXPECT_TRUE(rc == 0 || rc == SCNX_LAST_LINE) << rc;
        r.lines.push_back(buf);
        if (rc == SCNX_LAST_LINE) {
            r.last_at = i;
            break;
        }
    }
    return r;
}

class ScnxDriver : public ::testing::Test {
  protected:
    void SetUp() override {
        fake_mscan_clear();
        ASSERT_EQ(SCNXOPEN(0, 0), 0);
    }
    void TearDown() override {
        SCNXCLOSE();
        EXPECT_FALSE(fake_mscan().locked_at_call) << "a block was locked when handed to the library";
        EXPECT_FALSE(fake_mscan().bad_buffer) << "a line buffer was too small for its request";
        fake_mscan_clear();
    }
    void init() { ASSERT_EQ(SCNXINIT(0), 0); }
};

TEST_F(ScnxDriver, RecordAfterOpenAndInit) {
    uint8_t rec[76];
    memset(rec, 0xAA, sizeof rec);
    ASSERT_EQ(SCNXINFORMATION(rec), 1);
    EXPECT_EQ(word_at(rec, 0), 666);
    EXPECT_EQ(word_at(rec, 2), 3);
    EXPECT_EQ(word_at(rec, 4), 0);
    EXPECT_EQ(rec[6] & 0x03, 0x01);
    for (size_t off = 8; off < 24; off += 2)
        EXPECT_EQ(word_at(rec, off), 0) << "list field at " << off;
    EXPECT_EQ((int16_t)word_at(rec, 24), 1);
    EXPECT_EQ(word_at(rec, 26), 1);
    EXPECT_EQ(word_at(rec, 28), 1);
    EXPECT_EQ(word_at(rec, 32), 7);
    EXPECT_EQ(word_at(rec, 36), 75);
    EXPECT_EQ(rec[42] & 0x03, 0);
    for (size_t off = 43; off < 76; off++)
        EXPECT_EQ(rec[off], 0) << "reserved byte " << off;

    init();
    ASSERT_EQ(SCNXINFORMATION(rec), 1);
    const uint16_t lists[8] = {1150, 0, 1250, 0, 1050, 0, 1700, 0};
    for (int i = 0; i < 8; i++)
        EXPECT_EQ(word_at(rec, 8 + 2 * i), lists[i]) << "list field at " << 8 + 2 * i;
}

TEST_F(ScnxDriver, InitPassesUpTheLibrarysRefusal) {
    struct Case {
        int16_t reset, params, expect;
    } cases[] = {{-1, 0, -1}, {0, -5, -5}, {0, 3, 0}};
    for (const Case &c : cases) {
        fake_mscan_clear();
        SCNXOPEN(0, 0);
        fake_mscan().reset_answer = c.reset;
        fake_mscan().params_answer = c.params;
        EXPECT_EQ(SCNXINIT(0), c.expect) << c.reset << " " << c.params;
    }
    // Without a scanner no scan starts, and the library is not asked.
    fake_mscan_clear();
    SCNXOPEN(0, 0);
    fake_mscan().reset_answer = -1;
    SCNXINIT(0);
    EXPECT_EQ(SCNXBEGINSCAN(0), SCNX_ERR_NOT_READY);
    EXPECT_EQ(fake_mscan().starts, 0);
}

TEST_F(ScnxDriver, PaperAreasAndPixelSizes) {
    init();
    struct Case {
        int16_t paper;
        uint16_t res_index;
        uint16_t right, bottom; // edges handed to the scanner (left and top are 0)
        uint16_t width, height; // pixel size in the record
    } cases[] = {
        {1, 7, 8500, 14000, 638, 1050}, // "All" at 75 dpi
        {4, 7, 4000, 5000, 300, 375},   // "4 X 5"
        {5, 7, 5000, 4000, 375, 300},   // "5 X 4"
        {8, 7, 8250, 11750, 619, 881},  // A4: 618.75 and 881.25
        {9, 6, 5812, 8250, 581, 825},   // A5 at 100 dpi: 581.2
        {7, 1, 2000, 2000, 1200, 1200}, // "2 X 2" at 600 dpi
        {3, 2, 8000, 10000, 3600, 4500},
    };
    for (const Case &c : cases) {
        SCNXCONTROL(SCNX_OP_PAPER, c.paper);
        SCNXCONTROL(SCNX_OP_RESOLUTION, c.res_index);
        SCNXDEVICE d = info();
        EXPECT_EQ(+d.paper, c.paper);
        EXPECT_EQ(+d.pixel_width, c.width) << "paper " << c.paper;
        EXPECT_EQ(+d.pixel_height, c.height) << "paper " << c.paper;
        ASSERT_EQ(SCNXBEGINSCAN(0), 0);
        const SCANPARAMS &p = fake_mscan().started;
        EXPECT_EQ(+p.left, 0);
        EXPECT_EQ(+p.top, 0);
        EXPECT_EQ(+p.right, c.right) << "paper " << c.paper;
        EXPECT_EQ(+p.bottom, c.bottom) << "paper " << c.paper;
        EXPECT_EQ(+p.area_units, 1000);
        SCNXENDSCAN();
        // After the scan the record shows the area's size again.
        EXPECT_EQ(+info().pixel_width, c.width);
    }
    // An index without an area string changes nothing.
    for (int16_t bad : {10, 0x7FFF, -2}) {
        SCNXCONTROL(SCNX_OP_PAPER, bad);
        EXPECT_EQ(+info().paper, 3);
        EXPECT_EQ(+info().pixel_width, 3600);
    }
}

TEST_F(ScnxDriver, FractionsOfTheReferenceArea) {
    init();
    // Before any scan begun with the keep flag the area is empty, at 0, 0.
    SCNXCONTROL(SCNX_OP_PAPER, 4);
    float half[4] = {0.5f, 0.5f, 0.5f, 0.5f};
    SCNXCONTROL(SCNX_OP_FRACTION, (LPARAM)half);
    EXPECT_EQ(+info().paper, -1);
    EXPECT_EQ(+info().pixel_width, 0);
    EXPECT_EQ(+info().pixel_height, 0);

    SCNXCONTROL(SCNX_OP_PAPER, 1);
    ASSERT_EQ(SCNXBEGINSCAN(1), 0); // "All" becomes the reference
    SCNXENDSCAN();
    SCNXCONTROL(SCNX_OP_PAPER, 4);
    ASSERT_EQ(SCNXBEGINSCAN(0), 0); // no keep: the reference stays
    SCNXENDSCAN();

    struct Case {
        float f[4];
        uint16_t left, top, right, bottom, width, height;
    } cases[] = {
        {{0.25f, 0.5f, 0.5f, 0.25f}, 2125, 7000, 6375, 10500, 319, 263}, // 318.75, 262.5
        {{0.0f, 0.0f, 1.0f, 1.0f}, 0, 0, 8500, 14000, 638, 1050},
        {{0.1f, 0.1f, 0.00025f, 0.0001f}, 850, 1400, 852, 1401, 0, 0},
    };
    for (const Case &c : cases) {
        SCNXCONTROL(SCNX_OP_FRACTION, (LPARAM)c.f);
        SCNXDEVICE d = info();
        EXPECT_EQ(+d.paper, -1);
        EXPECT_EQ(+d.pixel_width, c.width);
        EXPECT_EQ(+d.pixel_height, c.height);
        ASSERT_EQ(SCNXBEGINSCAN(0), 0);
        const SCANPARAMS &p = fake_mscan().started;
        EXPECT_EQ(+p.left, c.left);
        EXPECT_EQ(+p.top, c.top);
        EXPECT_EQ(+p.right, c.right);
        EXPECT_EQ(+p.bottom, c.bottom);
        SCNXENDSCAN();
    }
    // Paper index -1, applied again, is the reference area itself.
    SCNXCONTROL(SCNX_OP_PAPER, 0);
    EXPECT_EQ(+info().pixel_width, 638);
    EXPECT_EQ(+info().pixel_height, 1050);
}

TEST_F(ScnxDriver, TwoLineRequestsAbove300Dpi) {
    init();
    SCNXCONTROL(SCNX_OP_MODE, 2);
    SCNXCONTROL(SCNX_OP_PAPER, 7);
    struct Case {
        uint16_t res_index;
        uint16_t lines;
        std::vector<uint16_t> requests;
    } cases[] = {
        {3, 5, {1, 1, 1, 1, 1}}, // 300 dpi: one line each call
        {2, 5, {2, 2, 2}},       // 450 dpi: the even calls ask for two
        {1, 4, {2, 2}},          // 600 dpi, and the last pair is full
        {1, 1, {2}},
    };
    for (const Case &c : cases) {
        fake_mscan().lines = c.lines;
        fake_mscan().requests.clear();
        SCNXCONTROL(SCNX_OP_RESOLUTION, c.res_index);
        ASSERT_EQ(SCNXBEGINSCAN(0), 0);
        EXPECT_EQ(+info().pixel_height, c.lines);
        ScanResult r = read_all(fake_mscan().bytes);
        EXPECT_EQ(fake_mscan().requests, c.requests) << "resolution index " << c.res_index;
        // The last line is reported with the last line itself, not before it.
        EXPECT_EQ(r.last_at, c.lines - 1) << "resolution index " << c.res_index;
        for (uint32_t y = 0; y < r.lines.size(); y++)
            for (uint32_t x = 0; x < fake_mscan().bytes; x++)
                ASSERT_EQ(r.lines[y][x], fake_mscan_pixel(y, x)) << "line " << y << " column " << x;
        // Past the last line nothing more is handed out.
        uint8_t spare[10] = {0};
        EXPECT_EQ(SCNXGETLINE(spare, 0, sizeof spare), SCNX_LAST_LINE);
        EXPECT_EQ(spare[0], 0);
        SCNXENDSCAN();
    }
}

TEST_F(ScnxDriver, ModesInversionAndScanSizes) {
    struct Case {
        uint16_t mode;
        uint8_t polarity;
        uint8_t data_type, byte11;
        bool inverted;
        uint16_t width; // record width for 10 bytes a line
    } cases[] = {
        {3, 0, SCAN_TYPE_LINEART, 1, true, 80},
        {3, 1, SCAN_TYPE_LINEART, 1, false, 80},
        {2, 0, SCAN_TYPE_GRAY, 128, false, 10},
        {1, 0, SCAN_TYPE_COLOR, 128, false, 10},
    };
    for (const Case &c : cases) {
        fake_mscan_clear();
        SCNXOPEN(0, 0);
        fake_mscan().polarity = c.polarity;
        fake_mscan().lines = 3;
        init();
        SCNXCONTROL(SCNX_OP_PAPER, 7);
        SCNXCONTROL(SCNX_OP_RESOLUTION, 7);
        SCNXCONTROL(SCNX_OP_MODE, c.mode);
        ASSERT_EQ(SCNXBEGINSCAN(0), 0);
        const SCANPARAMS &p = fake_mscan().started;
        EXPECT_EQ(+p.data_type, c.data_type) << "mode " << c.mode;
        EXPECT_EQ(+p.byte11, c.byte11) << "mode " << c.mode;
        if (c.mode == 3) {
            EXPECT_EQ(+p.byte12, 1);
            EXPECT_EQ(+p.halftone, 0x1234); // pattern 0, high byte first
        }
        EXPECT_EQ(+info().pixel_width, c.width);
        EXPECT_EQ(+info().pixel_height, 3);
        ScanResult r = read_all(10);
        ASSERT_EQ(r.lines.size(), 3u);
        for (uint32_t y = 0; y < 3; y++)
            for (uint32_t x = 0; x < 10; x++) {
                uint8_t v = fake_mscan_pixel(y, x);
                ASSERT_EQ(r.lines[y][x], c.inverted ? (uint8_t)~v : v) << "mode " << c.mode;
            }
        SCNXENDSCAN();
        // Ending the scan applies the mode again.
        EXPECT_EQ(SCNXBEGINSCAN(0), 0);
        EXPECT_EQ(+fake_mscan().started.data_type, c.data_type);
        SCNXENDSCAN();
    }
}

TEST_F(ScnxDriver, ScanSelectionSetsTheColourCode) {
    init();
    struct Case {
        uint16_t selection;
        uint8_t code;
    } cases[] = {{1, 7}, {2, 4}, {3, 2}, {4, 1}, {6, 1}, {7, 1}, {0, 1}, {1, 7}};
    SCNXCONTROL(SCNX_OP_PAPER, 7);
    for (const Case &c : cases) {
        SCNXCONTROL(SCNX_OP_SELECTION, c.selection);
        ASSERT_EQ(SCNXBEGINSCAN(0), 0);
        EXPECT_EQ(+fake_mscan().started.colors, c.code) << "selection " << c.selection;
        SCNXENDSCAN();
    }
    EXPECT_EQ(+info().selection, 1);
}

TEST_F(ScnxDriver, FreeResolutionIsKept) {
    init();
    SCNXCONTROL(SCNX_OP_PAPER, 7);
    SCNXCONTROL(SCNX_OP_RESOLUTION, 3);
    EXPECT_EQ(+info().resolution, 300);
    SCNXCONTROL(SCNX_OP_VARIABLE_DPI, 0);
    EXPECT_EQ(+info().resolution_index, 8);
    EXPECT_EQ(+info().resolution, 300);
    SCNXCONTROL(SCNX_OP_RESOLUTION, 2);
    EXPECT_EQ(+info().resolution, 450);
    SCNXCONTROL(SCNX_OP_RESOLUTION, 8);
    EXPECT_EQ(+info().resolution_index, 8);
    EXPECT_EQ(+info().resolution, 450);
    EXPECT_EQ(+info().pixel_width, 900);
    ASSERT_EQ(SCNXBEGINSCAN(0), 0);
    EXPECT_EQ(+fake_mscan().started.resolution, 450);
    SCNXENDSCAN();
    EXPECT_EQ(+info().resolution_index, 8);
    EXPECT_EQ(+info().resolution, 450);
    // An index past the free resolution changes nothing.
    SCNXCONTROL(SCNX_OP_RESOLUTION, 9);
    EXPECT_EQ(+info().resolution_index, 8);
}

TEST_F(ScnxDriver, StartRetriesHaveABound) {
    init();
    SCNXCONTROL(SCNX_OP_PAPER, 7);
    fake_mscan().not_ready_starts = 3;
    EXPECT_EQ(SCNXBEGINSCAN(0), 0);
    EXPECT_EQ(fake_mscan().starts, 4);
    SCNXENDSCAN();

    fake_mscan().starts = 0;
    fake_mscan().not_ready_starts = -1; // a device that never answers
    EXPECT_EQ(SCNXBEGINSCAN(0), SCNX_ERR_NOT_READY);
    EXPECT_EQ(fake_mscan().starts, 50);
    uint8_t buf[10];
    EXPECT_EQ(SCNXGETLINE(buf, 0, sizeof buf), SCNX_ERR_NO_SCAN);
}

TEST_F(ScnxDriver, FailedLineBufferIsReported) {
    init();
    SCNXCONTROL(SCNX_OP_PAPER, 7);
    SCNXCONTROL(SCNX_OP_MODE, 2);
    SCNXCONTROL(SCNX_OP_RESOLUTION, 1); // two lines of 40000 bytes do not fit a segment
    fake_mscan().bytes = 40000;
    int resets = fake_mscan().resets;
    EXPECT_EQ(SCNXBEGINSCAN(0), SCNX_ERR_NO_MEMORY);
    EXPECT_EQ(fake_mscan().resets, resets + 1); // the started scan is ended
    uint8_t buf[10];
    EXPECT_EQ(SCNXGETLINE(buf, 0, sizeof buf), SCNX_ERR_NO_SCAN);
    EXPECT_TRUE(fake_mscan().requests.empty());
    // One line of 40000 bytes does.
    SCNXCONTROL(SCNX_OP_RESOLUTION, 3);
    EXPECT_EQ(SCNXBEGINSCAN(0), 0);
    SCNXENDSCAN();
}

TEST_F(ScnxDriver, CallersLengthIsChecked) {
    init();
    SCNXCONTROL(SCNX_OP_PAPER, 7);
    SCNXCONTROL(SCNX_OP_MODE, 2);
    SCNXCONTROL(SCNX_OP_RESOLUTION, 1);
    fake_mscan().lines = 4;
    uint8_t buf[32];
    EXPECT_EQ(SCNXGETLINE(buf, 0, sizeof buf), SCNX_ERR_NO_SCAN); // outside a scan
    ASSERT_EQ(SCNXBEGINSCAN(0), 0);
    EXPECT_EQ(SCNXGETLINE(nullptr, 0, 10), SCNX_ERR_BUFFER);
    // Longer than a line: one line is copied and the rest is left alone.
    memset(buf, 0xEE, sizeof buf);
    EXPECT_EQ(SCNXGETLINE(buf, 0, sizeof buf), 0);
    for (uint32_t x = 0; x < sizeof buf; x++)
        ASSERT_EQ(buf[x], x < 10 ? fake_mscan_pixel(0, x) : 0xEE) << x;
    // Shorter: the start of the line, and the second line of the pair is
    // still taken from its own place.
    memset(buf, 0xEE, sizeof buf);
    EXPECT_EQ(SCNXGETLINE(buf, 0, 4), 0);
    for (uint32_t x = 0; x < 8; x++)
        ASSERT_EQ(buf[x], x < 4 ? fake_mscan_pixel(1, x) : 0xEE) << x;
    SCNXENDSCAN();
}

TEST_F(ScnxDriver, MenuAndOtherOperations) {
    init();
    EXPECT_EQ(SCNXMENUCOMMAND(7, 0, 0, nullptr), 1);
    for (uint16_t item : {0, 1, 6, 8})
        EXPECT_EQ(SCNXMENUCOMMAND(item, 0, 0, nullptr), 0);
    EXPECT_EQ(SCNXGETMENU(0), 0);
    EXPECT_EQ(SCNXCLEAR(), 0);
    EXPECT_EQ(WEP(0), 1);
    SCNXDEVICE before = info();
    for (uint16_t op : {0, 6, 7, 11, 99})
        EXPECT_EQ(SCNXCONTROL(op, 5), 0);
    SCNXDEVICE after = info();
    EXPECT_EQ(memcmp(&before, &after, sizeof before), 0);
    // Option bits.
    SCNXCONTROL(SCNX_OP_MIRROR, 3);
    SCNXCONTROL(SCNX_OP_OPTION2, 1);
    EXPECT_EQ(+info().options, SCNX_OPTION_MIRROR | SCNX_OPTION_BIT2);
    SCNXCONTROL(SCNX_OP_MIRROR, 2);
    EXPECT_EQ(+info().options, SCNX_OPTION_BIT2);
    EXPECT_EQ(SCNXINFORMATION(nullptr), 0);
}

} // namespace
