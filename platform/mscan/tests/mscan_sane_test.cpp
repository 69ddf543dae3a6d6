// The scanner library over SANE's test device (solid black picture).
#include "mscan/gmem.h"
#include "mscan/mscan.h"
#include "win/headless.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Drives the scanner library through its public calls, with SANE's test backend as the scanner.
// Arguments and answers travel in global memory blocks, which get and put copy whole under a short
// lock. The fixture supplies the blocks and a new Windows directory; open() then runs reset,
// describe and get-parameters in that order. A scan is started, read until MSCAN_LAST_LINE and
// reset. The settings tests also write or read MSCAN.INI in that directory.
template <typename T> T get(HGLOBAL h) {
    T v;
    memcpy(&v, gmem_lock(h), sizeof v);
    gmem_unlock(h);
    return v;
}

// T must be plain data, as it is copied byte by byte, and the block must be at least as large as
// T.
template <typename T> void put(HGLOBAL h, const T &v) {
    memcpy(gmem_lock(h), &v, sizeof v);
    gmem_unlock(h);
}

// Each test runs in a process of its own, with its own Windows directory;
// the library reads its settings once, at its first call.
class MscanSane : public ::testing::Test {
  protected:
    std::string windir;
    HGLOBAL desc = nullptr, params = nullptr, request = nullptr;

    void SetUp() override {
        // An array and not a pointer to a literal, because mkdtemp writes the final name over the
        // X's.
        char pattern[] = "/tmp/mscan-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        windir = pattern;
        setenv("MIRVO_WINDIR", windir.c_str(), 1);
        // Makes SANE read its backend configuration from the tests' directory, not the system's.
        setenv("SANE_CONFIG_DIR", MSCAN_SANE_CONFIG_DIR, 1);
        desc = gmem_alloc(sizeof(SCANDESC));
        params = gmem_alloc(sizeof(SCANPARAMS));
        request = gmem_alloc(sizeof(SCANLINEREQ));
    }
    void TearDown() override {
        gmem_free(desc);
        gmem_free(params);
        gmem_free(request);
        // With an error code, a directory that cannot be removed does not throw out of TearDown.
        std::error_code ec;
        std::filesystem::remove_all(windir, ec);
    }
    // A failed ASSERT in here leaves only this helper; the test that called it runs on.
    void open() {
        ASSERT_EQ(mscan_reset(nullptr, desc), MSCAN_OK);
        ASSERT_EQ(mscan_describe(nullptr, desc), MSCAN_OK);
        ASSERT_EQ(mscan_get_params(nullptr, params, 0), MSCAN_OK);
    }
    // Parameters for a scan of the top left inch by half an inch at 50 dpi.
    SCANPARAMS small_scan(uint8_t data_type) {
        // Starts from what the params block holds, so open() has to come first.
        SCANPARAMS p = get<SCANPARAMS>(params);
        p.data_type = data_type;
        p.resolution = 50;
        // Units of 1/1000 inch: a width of 1000 at 50 dpi is 50 pixels, a height of 500 is 25
        // lines.
        p.area_units = 1000;
        p.left = 0;
        p.top = 0;
        p.right = 1000;
        p.bottom = 500;
        return p;
    }
};

TEST_F(MscanSane, DescriptionOfTheTestDevice) {
    open();
    SCANDESC d = get<SCANDESC>(desc);
    // The new directory has no MSCAN.INI, so these are the defaults of mscan_settings_read. The
    // unary + passes a promoted copy, not a reference to the field, and makes byte fields print as
    // numbers.
    EXPECT_EQ(+d.io_address, 0x300);
    EXPECT_EQ(+d.interrupt, 5);
    EXPECT_EQ(+d.dma_channel, 1);
    EXPECT_EQ(+d.area_units, 1000);
    // The test device offers 1 to 1200 dpi: every value, highest first.
    ASSERT_EQ(+d.resolution_count, 1200);
    // The list holds 16-bit values, low byte first: 1200 is stored as B0 04.
    const uint8_t *res = (const uint8_t *)gmem_resolve(d.resolution_list, 2u * d.resolution_count);
    ASSERT_NE(res, nullptr);
    for (int i = 0; i < d.resolution_count; i++)
        ASSERT_EQ(res[2 * i] | (res[2 * i + 1] << 8), 1200 - i);
    // 67 values from -99 to 99 match steps of 3: 198 / 3 + 1.
    ASSERT_EQ(+d.brightness_count, 67);
    const int8_t *b = (const int8_t *)gmem_resolve(d.brightness_list, d.brightness_count);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b[0], -99);
    EXPECT_EQ(b[66], 99);
    ASSERT_NE(gmem_resolve(d.halftone_table, 22), nullptr);

    SCANPARAMS p = get<SCANPARAMS>(params);
    EXPECT_EQ(+p.data_type, SCAN_TYPE_COLOR);
    EXPECT_EQ(+p.resolution, 75);
    EXPECT_EQ(+p.dma, 0);
    EXPECT_EQ(+p.bitonal_polarity, 0);
}

TEST_F(MscanSane, CardConfigurationIsKept) {
    open();
    EXPECT_EQ(mscan_configure(nullptr, nullptr), MSCAN_OK); // its dialog, left without input, keeps all
    HGLOBAL cfg = gmem_alloc(sizeof(SCANPORTCFG));
    SCANPORTCFG c{};
    c.io_address = 512;
    c.interrupt = 7;
    c.dma_channel = 3;
    // In the block, 2 stands for DMA in use: it comes back as 2 below, while the file holds Dma=1.
    c.dma = 2;
    put(cfg, c);
    EXPECT_EQ(mscan_configure(nullptr, cfg), MSCAN_OK);
    gmem_free(cfg);
    ASSERT_EQ(mscan_reset(nullptr, desc), MSCAN_OK);
    ASSERT_EQ(mscan_describe(nullptr, desc), MSCAN_OK);
    ASSERT_EQ(mscan_get_params(nullptr, params, 0), MSCAN_OK);
    SCANDESC d = get<SCANDESC>(desc);
    EXPECT_EQ(+d.io_address, 512);
    EXPECT_EQ(+d.interrupt, 7);
    EXPECT_EQ(+d.dma_channel, 3);
    EXPECT_EQ(+get<SCANPARAMS>(params).dma, 2);
    std::ifstream in(windir + "/MSCAN.INI");
    std::stringstream text;
    text << in.rdbuf();
    // The keys stand in the order mscan_settings_write_card writes them. There is no Device line,
    // because configuring the card does not touch the device.
    EXPECT_EQ(text.str(), "[Scanner]\r\nAddress=512\r\nInterrupt=7\r\nDmaChannel=3\r\nDma=1\r\n");
}

TEST_F(MscanSane, ScansDeliverLines) {
    open();
    // Fifty gray pixels take 50 bytes; fifty one-bit pixels take 7, since 6 bytes hold only 48.
    // Full colour sends three lines for each picture line, 3 * 25 = 75, while one colour alone
    // sends 25.
    struct Case {
        uint8_t data_type, colors, polarity;
        uint16_t bytes, lines;
        uint8_t value; // every byte of solid black
    } cases[] = {
        {SCAN_TYPE_GRAY, SCAN_COLORS_RGB, 0, 50, 25, 0x00},
        {SCAN_TYPE_LINEART, SCAN_COLORS_RGB, 0, 7, 25, 0x00}, // 1-bits white
        {SCAN_TYPE_LINEART, SCAN_COLORS_RGB, 1, 7, 25, 0xFF}, // 1-bits black, as SANE has them
        {SCAN_TYPE_HALFTONE, SCAN_COLORS_RGB, 1, 7, 25, 0xFF},
        {SCAN_TYPE_COLOR, SCAN_COLORS_RGB, 0, 50, 75, 0x00}, // red, green and blue lines
        {SCAN_TYPE_COLOR, SCAN_COLORS_GREEN, 0, 50, 25, 0x00},
    };
    for (const Case &c : cases) {
        // From the second case on, params still holds the case before; the fields that vary are
        // all set again here.
        SCANPARAMS p = small_scan(c.data_type);
        p.colors = c.colors;
        p.bitonal_polarity = c.polarity;
        put(params, p);
        int32_t answer = mscan_start(nullptr, params);
        ASSERT_EQ((uint16_t)answer, c.bytes) << "type " << (int)c.data_type;
        ASSERT_EQ((uint16_t)(answer >> 16), c.lines) << "type " << (int)c.data_type;
        uint32_t dos = gmem_dos_alloc(2u * c.bytes);
        std::vector<uint8_t> got;
        int16_t rc = 0;
        int calls = 0;
        // The limit keeps a scan that never reports its last line from hanging the test. calls is
        // not raised once the last line was seen, so it ends as the exact number of reads.
        while (rc != MSCAN_LAST_LINE && calls++ < 1000) {
            SCANLINEREQ req{};
            req.buffer = (uint32_t)(uint16_t)dos << 16;
            req.lines = 2;
            put(request, req);
            rc = mscan_read_lines(nullptr, request);
            ASSERT_TRUE(rc == 0 || rc == MSCAN_LAST_LINE) << rc;
            const uint8_t *buf = (const uint8_t *)gmem_resolve(req.buffer, 2u * c.bytes);
            // Both lines of the buffer are appended, even when the last read delivers one. For 25
            // lines got holds 26, and the check below stops at the picture's own size.
            got.insert(got.end(), buf, buf + 2u * c.bytes);
        }
        // Two lines a call, rounded up: 25 lines take 13 calls, 75 take 38.
        EXPECT_EQ(calls, (c.lines + 1) / 2);
        for (size_t i = 0; i < (size_t)c.lines * c.bytes; i++)
            ASSERT_EQ(got[i], c.value) << "type " << (int)c.data_type << " byte " << i;
        // Past the end nothing more comes.
        EXPECT_EQ(mscan_read_lines(nullptr, request), MSCAN_LAST_LINE);
        gmem_dos_free((uint16_t)dos);
        EXPECT_EQ(mscan_reset(nullptr, desc), MSCAN_OK);
    }
}

TEST_F(MscanSane, RefusesWhatDoesNotFit) {
    // Nothing has been reset yet, so no device is open.
    EXPECT_EQ(mscan_describe(nullptr, desc), MSCAN_ERR_NOT_OPEN);
    EXPECT_EQ(mscan_get_params(nullptr, params, 0), MSCAN_ERR_NOT_OPEN);
    // Ten bytes, too small for the description, the parameters or, further down, one line of 50
    // bytes.
    HGLOBAL tiny = gmem_alloc(10);
    EXPECT_EQ(mscan_reset(nullptr, tiny), MSCAN_ERR_BAD_BLOCK);
    open();
    EXPECT_EQ(mscan_read_lines(nullptr, request), MSCAN_ERR_NO_SCAN);
    EXPECT_EQ((int16_t)(mscan_start(nullptr, tiny) >> 16), MSCAN_ERR_BAD_BLOCK);

    // The area starts at 0, so a right edge of 0 makes it empty. In the last case 14 inches at
    // 1200 dpi are 16800 lines, which would fit, but three colour lines each make 50400, above
    // 32767.
    struct Case {
        const char *what;
        uint8_t data_type;
        uint16_t resolution, right, bottom;
    } refused[] = {
        {"empty area", SCAN_TYPE_GRAY, 50, 0, 500},
        {"unknown data type", 9, 50, 1000, 500},
        {"no resolution", SCAN_TYPE_GRAY, 0, 1000, 500},
        {"more lines than a signed word", SCAN_TYPE_COLOR, 1200, 1000, 14000},
    };
    for (const Case &c : refused) {
        SCANPARAMS p = small_scan(c.data_type);
        p.resolution = c.resolution;
        p.right = c.right;
        p.bottom = c.bottom;
        put(params, p);
        // The high word read as signed: any negative value counts as a refusal.
        EXPECT_LT((int16_t)(mscan_start(nullptr, params) >> 16), 0) << c.what;
    }

    // A line buffer too small for the request, or none at all.
    put(params, small_scan(SCAN_TYPE_GRAY));
    // A scan has to be running, or the reads below would be refused with MSCAN_ERR_NO_SCAN before
    // the buffer matters.
    ASSERT_EQ((uint16_t)mscan_start(nullptr, params), 50);
    for (uint32_t buffer : {gmem_far(tiny, 0), 0u}) {
        SCANLINEREQ req{};
        req.buffer = buffer;
        req.lines = 1;
        put(request, req);
        EXPECT_EQ(mscan_read_lines(nullptr, request), MSCAN_ERR_BAD_BLOCK);
    }
    gmem_free(tiny);
}

TEST_F(MscanSane, DeviceDialogChoosesTheNextDevice) {
    // A device that does not exist: nothing in the list is chosen, and the
    // scanner does not open.
    std::ofstream(windir + "/MSCAN.INI") << "[Scanner]\r\nDevice=nosuchbackend:0\r\n";
    // The dialog has to work even though no scanner could be opened, as it is where another device
    // is chosen.
    ASSERT_EQ(mscan_reset(nullptr, desc), MSCAN_ERR_NO_DEVICE);
    // OK with nothing chosen keeps the setting; Cancel after choosing too.
    win_input_script_text("key RETURN\n");
    EXPECT_EQ(mscan_configure(nullptr, nullptr), MSCAN_OK);
    // DOWN selects an entry, but ESCAPE ends the dialog before that entry is taken over as the
    // chosen name.
    win_input_script_text("key DOWN\nkey ESCAPE\n");
    EXPECT_EQ(mscan_configure(nullptr, nullptr), MSCAN_OK);
    std::ifstream before(windir + "/MSCAN.INI");
    std::stringstream kept;
    kept << before.rdbuf();
    EXPECT_EQ(kept.str(), "[Scanner]\r\nDevice=nosuchbackend:0\r\n");
    // The test device chosen: kept, and the next open is that device.
    win_input_script_text("key DOWN\nkey RETURN\n");
    EXPECT_EQ(mscan_configure(nullptr, nullptr), MSCAN_OK);
    std::ifstream in(windir + "/MSCAN.INI");
    std::stringstream text;
    text << in.rdbuf();
    // The full name from the list is stored, not just the backend's, and it replaces the old value
    // in its line.
    EXPECT_EQ(text.str(), "[Scanner]\r\nDevice=test:0\r\n");
    // The new device takes effect in this same process, without a restart.
    EXPECT_EQ(mscan_reset(nullptr, desc), MSCAN_OK);
    EXPECT_EQ(mscan_describe(nullptr, desc), MSCAN_OK);
}

TEST_F(MscanSane, MissingDeviceIsNoScanner) {
    // Lower case and spaces around '=' are deliberate test input: if the line were not recognised,
    // the default device would be used and the reset would succeed.
    std::ofstream(windir + "/MSCAN.INI") << "[scanner]\r\ndevice = nosuchbackend\r\n";
    EXPECT_EQ(mscan_reset(nullptr, desc), MSCAN_ERR_NO_DEVICE);
    EXPECT_EQ((int16_t)(mscan_start(nullptr, params) >> 16), MSCAN_ERR_NOT_OPEN);
}

} // namespace
