// The scanner library's ordinals, carried out by a SANE device.
#include "mscan/mscan.h"

#include "mscan/gmem.h"
#include "mscan_dialog.h"
#include "mscan_settings.h"

#include <sane/sane.h>
#include <sane/saneopts.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

// Brightness levels offered: -99 to 99 in steps of 3.
const int8_t MSCAN_BRIGHTNESS_LOW = -99;
// From -99, 66 steps of 3 reach 99, which makes 67 levels with the first.
const int MSCAN_BRIGHTNESS_COUNT = 67;
// Halftone patterns: one per pattern name of the driver.
const int MSCAN_HALFTONE_COUNT = 11;
// Longest resolution list handed out.
const size_t MSCAN_MAX_RESOLUTIONS = 4096;
// Reads that may bring no bytes before a row is given up.
const int MSCAN_MAX_EMPTY_READS = 10000;
// Pause after the end of a frame before the scan may be ended.
const long MSCAN_END_PAUSE_MS = 20;
// Status of newer SANE backends: the lamp is warming up, try again.
const int MSCAN_SANE_WARMING_UP = 12;

// Delivery state of one scan. scan_setup fills it after the device has started, scan_next_line
// moves plane and row on, and mscan_read_lines counts done up to lines.
struct MscanScan {
    bool running = false;
    uint8_t data_type = 0;
    bool flip_bits = false; // bitonal data handed out with 1-bits white
    int planes = 1;         // colour lines per image row
    int plane = 0;          // colour of the next line (0 red, 1 green, 2 blue)
    int first_plane = 0;    // colour of a one-colour scan
    SANE_Parameters sane{};
    uint16_t bytes = 0;       // bytes per delivered line
    uint32_t lines = 0;       // lines of the scan
    uint32_t done = 0;        // lines delivered
    std::vector<uint8_t> row; // the current row as SANE gives it
};

// State shared by all ordinals. A non-null device implies sane_up, and the option helpers need an
// open device.
struct MscanState {
    bool sane_up = false;
    SANE_Handle device = nullptr;
    bool settings_read = false;
    MscanSettings settings{};
    bool have_current = false;
    SCANPARAMS current{};     // the scanner's current parameters
    HGLOBAL tables = nullptr; // lists of the description
    MscanScan scan;
};

MscanState &mscan() {
    static MscanState state;
    return state;
}

// Reads the settings at first use and answers the kept copy by reference, so changes made by the
// configuration calls take effect without another read.
MscanSettings &mscan_settings() {
    MscanState &st = mscan();
    if (!st.settings_read) {
        mscan_settings_read(&st.settings);
        st.settings_read = true;
    }
    return st.settings;
}

// Copies the structure out, so no lock outlasts the call and later code works on a private copy. A
// larger block is accepted; only its first sizeof(T) bytes are read.
template <typename T> bool block_get(HGLOBAL h, T *out) {
    if (gmem_size(h) < sizeof(T))
        return false;
    void *p = gmem_lock(h);
    if (!p)
        return false;
    memcpy(out, p, sizeof(T));
    gmem_unlock(h);
    return true;
}

template <typename T> bool block_put(HGLOBAL h, const T &in) {
    if (gmem_size(h) < sizeof(T))
        return false;
    void *p = gmem_lock(h);
    if (!p)
        return false;
    memcpy(p, &in, sizeof(T));
    gmem_unlock(h);
    return true;
}

// Puts the code in the high word: -4 becomes 0xFFFC0000. scan_setup keeps line counts at or below
// 0x7FFF, so a started scan cannot look like an error.
int32_t start_error(int16_t code) {
    return (int32_t)((uint32_t)(uint16_t)code << 16);
}

// ---- SANE options ----

SANE_Int option_find(const char *name, const SANE_Option_Descriptor **desc) {
    // Option 0 of a SANE device holds the number of options, itself included, so the search by
    // name begins at 1.
    MscanState &st = mscan();
    SANE_Int count = 0;
    if (sane_control_option(st.device, 0, SANE_ACTION_GET_VALUE, &count, nullptr) != SANE_STATUS_GOOD)
        return -1;
    for (SANE_Int i = 1; i < count; i++) {
        const SANE_Option_Descriptor *d = sane_get_option_descriptor(st.device, i);
        if (d && d->name && strcmp(d->name, name) == 0) {
            *desc = d;
            return i;
        }
    }
    return -1;
}

bool option_usable(const SANE_Option_Descriptor *d) {
    return SANE_OPTION_IS_ACTIVE(d->cap) && SANE_OPTION_IS_SETTABLE(d->cap);
}

bool option_offers(const char *name, const char *value) {
    const SANE_Option_Descriptor *d = nullptr;
    if (option_find(name, &d) < 0 || !option_usable(d) || d->constraint_type != SANE_CONSTRAINT_STRING_LIST)
        return false;
    for (const SANE_String_Const *s = d->constraint.string_list; *s; s++)
        if (strcmp(*s, value) == 0)
            return true;
    return false;
}

bool option_set_string(const char *name, const char *value) {
    const SANE_Option_Descriptor *d = nullptr;
    SANE_Int i = option_find(name, &d);
    if (i < 0 || !option_usable(d) || d->type != SANE_TYPE_STRING)
        return false;
    // SANE takes a writable buffer of the option's full size and may write back the value it
    // really set. The zero fill ends the string.
    std::vector<char> buf(std::max<size_t>((size_t)d->size, strlen(value) + 1), 0);
    memcpy(buf.data(), value, strlen(value));
    return sane_control_option(mscan().device, i, SANE_ACTION_SET_VALUE, buf.data(), nullptr) ==
           SANE_STATUS_GOOD;
}

// Sets a numeric option; fixed is the value in SANE's fixed-point form, used
// as it stands for a fixed option and rounded for an integer one. A missing
// option counts as set when it is optional.
bool option_set_fixed(const char *name, SANE_Fixed fixed, bool optional) {
    const SANE_Option_Descriptor *d = nullptr;
    SANE_Int i = option_find(name, &d);
    if (i < 0 || !option_usable(d))
        return optional;
    SANE_Word w;
    // Adding half before the shift rounds to the nearest integer, so 75.5 becomes 76; the sum is
    // made in 64 bits so that it cannot overflow.
    if (d->type == SANE_TYPE_FIXED)
        w = fixed;
    else if (d->type == SANE_TYPE_INT)
        w = (SANE_Word)(((int64_t)fixed + (1 << 15)) >> 16);
    else
        return optional;
    // SANE may adjust the value and still answer good, so the real scan size is taken later by
    // scan_setup. A refusal counts as failure even for an optional setting.
    return sane_control_option(mscan().device, i, SANE_ACTION_SET_VALUE, &w, nullptr) == SANE_STATUS_GOOD;
}

// Brightness of the stand-in's scale (-99 to 99) on the device's own range.
void option_set_brightness(int level) {
    const SANE_Option_Descriptor *d = nullptr;
    SANE_Int i = option_find(SANE_NAME_BRIGHTNESS, &d);
    if (i < 0 || !option_usable(d) || d->constraint_type != SANE_CONSTRAINT_RANGE)
        return;
    if (d->type != SANE_TYPE_INT && d->type != SANE_TYPE_FIXED)
        return;
    // The limits of a fixed-point option are themselves in fixed-point form, so the same
    // interpolation serves both types. On a range of -100 to 100, level 0 gives -100 + 99 * 200 /
    // 198 = 0.
    int64_t lo = d->constraint.range->min, hi = d->constraint.range->max;
    int64_t span = -2 * (int64_t)MSCAN_BRIGHTNESS_LOW;
    SANE_Word w = (SANE_Word)(lo + (level - MSCAN_BRIGHTNESS_LOW) * (hi - lo) / span);
    // The status is dropped on purpose: a device that refuses the brightness can still scan.
    sane_control_option(mscan().device, i, SANE_ACTION_SET_VALUE, &w, nullptr);
}

// An edge in area units as millimetres in SANE's fixed-point form. Left and
// top edges are rounded down and right and bottom edges up, so that the area
// never comes out narrower than asked (a whole inch stays a whole inch).
SANE_Fixed edge_fixed(uint16_t edge, uint16_t units, bool far_edge) {
    // An inch is 25.4 mm, written as 254 / 10 to stay in integers. Edge 1000 at 1000 units per
    // inch is 1664614.4 in fixed-point form: 1664614 as a left edge, 1664615 as a right one. Units
    // must not be 0.
    int64_t num = (int64_t)edge * 254 * 65536, den = (int64_t)units * 10;
    return (SANE_Fixed)(far_edge ? (num + den - 1) / den : num / den);
}

// Sends the parameters to the device's options before sane_start. The mode goes first, because on
// SANE devices it can change which other options are active and what they accept.
int16_t apply_params(const SCANPARAMS &p) {
    bool ok;
    switch (p.data_type) {
    case SCAN_TYPE_COLOR:
        // A device without a depth option passes here; scan_setup checks the depth it really
        // delivers.
        ok = option_set_string(SANE_NAME_SCAN_MODE, SANE_VALUE_SCAN_MODE_COLOR) &&
             option_set_fixed(SANE_NAME_BIT_DEPTH, SANE_FIX(8), true);
        break;
    case SCAN_TYPE_GRAY:
        ok = option_set_string(SANE_NAME_SCAN_MODE, SANE_VALUE_SCAN_MODE_GRAY) &&
             option_set_fixed(SANE_NAME_BIT_DEPTH, SANE_FIX(8), true);
        break;
    case SCAN_TYPE_LINEART:
    case SCAN_TYPE_HALFTONE:
        // Bitonal data is sought in order: the halftone mode if asked for and offered, then
        // lineart, then gray at depth 1. In that last case the depth option is required, since
        // nothing else would make the data bitonal.
        if (p.data_type == SCAN_TYPE_HALFTONE &&
            option_offers(SANE_NAME_SCAN_MODE, SANE_VALUE_SCAN_MODE_HALFTONE))
            ok = option_set_string(SANE_NAME_SCAN_MODE, SANE_VALUE_SCAN_MODE_HALFTONE);
        else if (option_offers(SANE_NAME_SCAN_MODE, SANE_VALUE_SCAN_MODE_LINEART))
            ok = option_set_string(SANE_NAME_SCAN_MODE, SANE_VALUE_SCAN_MODE_LINEART);
        else
            ok = option_set_string(SANE_NAME_SCAN_MODE, SANE_VALUE_SCAN_MODE_GRAY) &&
                 option_set_fixed(SANE_NAME_BIT_DEPTH, SANE_FIX(1), false);
        break;
    default:
        return MSCAN_ERR_PARAMS;
    }
    if (!ok)
        return MSCAN_ERR_PARAMS;
    if (p.resolution == 0 || !option_set_fixed(SANE_NAME_SCAN_RESOLUTION, SANE_FIX(p.resolution), true))
        return MSCAN_ERR_PARAMS;
    // Zero units would divide by zero in edge_fixed, so they count as thousandths of an inch.
    uint16_t units = p.area_units ? p.area_units : 1000;
    // Refuses an empty or inverted area before an edge is sent.
    if (p.right <= p.left || p.bottom <= p.top)
        return MSCAN_ERR_PARAMS;
    if (!option_set_fixed(SANE_NAME_SCAN_TL_X, edge_fixed(p.left, units, false), true) ||
        !option_set_fixed(SANE_NAME_SCAN_TL_Y, edge_fixed(p.top, units, false), true) ||
        !option_set_fixed(SANE_NAME_SCAN_BR_X, edge_fixed(p.right, units, true), true) ||
        !option_set_fixed(SANE_NAME_SCAN_BR_Y, edge_fixed(p.bottom, units, true), true))
        return MSCAN_ERR_PARAMS;
    // Colour has a single device brightness here, so the three levels are averaged: 30, 60 and 0
    // give 30.
    if (p.data_type == SCAN_TYPE_COLOR)
        option_set_brightness((p.red_brightness + p.green_brightness + p.blue_brightness) / 3);
    else
        option_set_brightness(p.gray_brightness);
    return MSCAN_OK;
}

// Sets up the delivery of a started scan from SANE's parameters.
int16_t scan_setup(const SCANPARAMS &p) {
    // Must run after sane_start: from then on SANE's parameters are those of the actual frame
    // rather than an estimate.
    MscanScan &s = mscan().scan;
    if (sane_get_parameters(mscan().device, &s.sane) != SANE_STATUS_GOOD)
        return MSCAN_ERR_PARAMS;
    const SANE_Parameters &sp = s.sane;
    // SANE reports -1 lines when the height is not known in advance. mscan_start has to answer the
    // line count at once, so such a scan is refused.
    if (sp.lines <= 0 || sp.pixels_per_line <= 0 || sp.bytes_per_line <= 0)
        return MSCAN_ERR_PARAMS;
    s.data_type = p.data_type;
    s.flip_bits = false;
    s.planes = 1;
    s.plane = 0;
    s.first_plane = 0;
    uint32_t bytes, lines = (uint32_t)sp.lines;
    if (p.data_type == SCAN_TYPE_COLOR) {
        // Only colour with all three samples of a pixel together in one frame can be split by
        // scan_next_line; separate colour frames are refused.
        if (sp.format != SANE_FRAME_RGB || sp.depth != 8 || sp.bytes_per_line < 3 * sp.pixels_per_line)
            return MSCAN_ERR_PARAMS;
        // A delivered line carries one colour, one byte per pixel. A 640-pixel row of 1920 bytes
        // becomes three lines of 640, and 480 rows become 1440 lines.
        bytes = (uint32_t)sp.pixels_per_line;
        switch (p.colors) {
        case SCAN_COLORS_RED:
            s.first_plane = 0;
            break;
        case SCAN_COLORS_GREEN:
            s.first_plane = 1;
            break;
        case SCAN_COLORS_BLUE:
            s.first_plane = 2;
            break;
        default:
            s.planes = 3;
            break;
        }
        lines *= (uint32_t)s.planes;
    } else {
        int depth = p.data_type == SCAN_TYPE_GRAY ? 8 : 1;
        if (sp.format != SANE_FRAME_GRAY || sp.depth != depth)
            return MSCAN_ERR_PARAMS;
        bytes = (uint32_t)sp.bytes_per_line;
        // SANE's 1-bit gray has 1 for black, so only a request for 1-bits white needs inverting.
        s.flip_bits = depth == 1 && p.bitonal_polarity == 0;
    }
    // Both values must fit the words of mscan_start's answer, with the line count leaving the sign
    // bit clear.
    if (bytes > 0xFFFF || lines > 0x7FFF)
        return MSCAN_ERR_PARAMS;
    try {
        // Holds the device's whole row, padding included, which may be longer than the delivered
        // lines need.
        s.row.assign((size_t)sp.bytes_per_line, 0);
    } catch (const std::bad_alloc &) {
        return MSCAN_ERR_NO_MEMORY;
    }
    s.bytes = (uint16_t)bytes;
    s.lines = lines;
    s.done = 0;
    return MSCAN_OK;
}

void scan_stop() {
    MscanState &st = mscan();
    // SANE wants sane_cancel to end a started scan even after all of its data has been read.
    if (st.device)
        sane_cancel(st.device);
    st.scan.running = false;
}

// Fills the row from as many reads as it takes, because sane_read may bring fewer bytes than
// asked. Empty reads are counted over the whole row, and a frame that ends before the row is full
// counts as failure.
bool scan_read_row() {
    MscanScan &s = mscan().scan;
    size_t got = 0;
    int empty = 0;
    while (got < s.row.size()) {
        SANE_Int len = 0;
        SANE_Status status =
            sane_read(mscan().device, s.row.data() + got, (SANE_Int)(s.row.size() - got), &len);
        if (status != SANE_STATUS_GOOD || len < 0 || (size_t)len > s.row.size() - got)
            return false;
        if (len == 0 && ++empty > MSCAN_MAX_EMPTY_READS)
            return false;
        got += (size_t)len;
    }
    return true;
}

// After the last line: reads on to the end of the frame, so that the device
// has finished when the scan is ended.
// Some backends (the test device among them) hand the frame's end over
// before their reader thread has quite finished, and ending the scan at that
// moment can stop the thread inside the allocator. A short pause after the
// end of the frame lets it finish first.
void scan_drain() {
    uint8_t spare[4096];
    for (int i = 0; i < MSCAN_MAX_EMPTY_READS; i++) {
        SANE_Int len = 0;
        if (sane_read(mscan().device, spare, (SANE_Int)sizeof spare, &len) != SANE_STATUS_GOOD)
            break;
    }
    // nanosleep writes back the time left when a signal interrupts it, so the loop sleeps only the
    // remainder.
    struct timespec pause = {0, MSCAN_END_PAUSE_MS * 1000000L};
    while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
    }
}

// Writes exactly s.bytes bytes to out; the caller has made sure of the room.
bool scan_next_line(uint8_t *out) {
    MscanScan &s = mscan().scan;
    if (s.data_type == SCAN_TYPE_COLOR) {
        // With three planes, a row is read only for its red line; green and blue come from the
        // same stored row.
        if (s.plane == 0 && !scan_read_row())
            return false;
        int c = s.planes == 3 ? s.plane : s.first_plane;
        // The samples lie as red, green, blue for each pixel, so green of pixel 10 is at byte 31.
        for (uint32_t x = 0; x < s.bytes; x++)
            out[x] = s.row[3 * x + (uint32_t)c];
        // With one plane this stays at 0, so each call reads a new row.
        s.plane = (s.plane + 1) % s.planes;
        return true;
    }
    if (!scan_read_row())
        return false;
    for (uint32_t x = 0; x < s.bytes; x++)
        out[x] = s.flip_bits ? (uint8_t)~s.row[x] : s.row[x];
    return true;
}

// The edges stay 0, an empty area that apply_params refuses, so the caller has to fill them in
// before starting a scan.
SCANPARAMS default_params() {
    SCANPARAMS p{};
    p.data_type = SCAN_TYPE_COLOR;
    p.byte11 = 128;
    p.resolution = 75;
    p.area_units = 1000;
    p.speed = 1;
    p.colors = SCAN_COLORS_RGB;
    return p;
}

// The device's resolutions, highest first.
std::vector<uint16_t> device_resolutions() {
    std::vector<uint16_t> list;
    const SANE_Option_Descriptor *d = nullptr;
    if (option_find(SANE_NAME_SCAN_RESOLUTION, &d) < 0 ||
        (d->type != SANE_TYPE_INT && d->type != SANE_TYPE_FIXED))
        return {75};
    bool fixed = d->type == SANE_TYPE_FIXED;
    auto dpi = [fixed](SANE_Word w) -> int64_t { return fixed ? ((int64_t)w + (1 << 15)) >> 16 : w; };
    auto keep = [&list](int64_t v) {
        if (v >= 1 && v <= 0xFFFF)
            list.push_back((uint16_t)v);
    };
    // Entry 0 of a SANE word list is the number of values that follow.
    if (d->constraint_type == SANE_CONSTRAINT_WORD_LIST) {
        const SANE_Word *w = d->constraint.word_list;
        for (SANE_Word i = 1; i <= w[0] && list.size() < MSCAN_MAX_RESOLUTIONS; i++)
            keep(dpi(w[i]));
    } else if (d->constraint_type == SANE_CONSTRAINT_RANGE) {
        int64_t lo = dpi(d->constraint.range->min), hi = dpi(d->constraint.range->max);
        // A quantisation of 0 means any value in the range is allowed; a step of 1 then keeps the
        // walk finite.
        int64_t step = std::max<int64_t>(1, dpi(d->constraint.range->quant));
        // Only 1 to 65535 can be handed out: the walk starts at the range's
        // highest step within that and ends below 1, rather than running
        // through up to 2^32 values outside it.
        if (hi > 0xFFFF)
            hi -= (hi - 0xFFFF + step - 1) / step * step;
        // A range topped at 100000 with step 100 starts at 65500. Walking down means that a full
        // list has kept the highest values.
        for (int64_t v = hi; v >= lo && v >= 1 && list.size() < MSCAN_MAX_RESOLUTIONS; v -= step)
            keep(v);
    }
    // A word list may come in any order, and unique drops only neighbouring duplicates, so the
    // sort has to come first.
    std::sort(list.begin(), list.end(), [](uint16_t a, uint16_t b) { return a > b; });
    list.erase(std::unique(list.begin(), list.end()), list.end());
    // Covers a device that states no list or range, or none that fits 16 bits; 75 is also the
    // default of default_params.
    if (list.empty())
        list.push_back(75);
    return list;
}

// The configuration dialog: on OK the chosen device is kept in MSCAN.INI,
// and an open scanner is exchanged for it at once.
int16_t configure_device(HWND owner) {
    MscanState &st = mscan();
    // SANE has to be up before the dialog, which lists its devices, even when no scanner has been
    // opened yet.
    if (!st.sane_up) {
        SANE_Int version = 0;
        if (sane_init(&version, nullptr) != SANE_STATUS_GOOD)
            return MSCAN_ERR_NO_DEVICE;
        st.sane_up = true;
    }
    MscanSettings &s = mscan_settings();
    std::string chosen;
    if (!mscan_config_dialog(owner, s.device, &chosen))
        return MSCAN_OK;
    // A name that does not fit with its terminator is refused, since a shortened one would name a
    // different device.
    if (chosen.size() >= sizeof s.device)
        return MSCAN_ERR_PARAMS;
    // Compared before the copy below overwrites the old name.
    bool changed = chosen != s.device;
    snprintf(s.device, sizeof s.device, "%s", chosen.c_str());
    // A failed write is reported only at the end, so the chosen device is still put to use for
    // this session.
    bool written = mscan_settings_write_device(&s);
    if (changed && st.device) {
        scan_stop();
        sane_close(st.device);
        st.device = nullptr;
        // On failure no device stays open, and the next mscan_reset tries again with the new name.
        if (sane_open(s.device, &st.device) != SANE_STATUS_GOOD) {
            st.device = nullptr;
            return MSCAN_ERR_NO_DEVICE;
        }
    }
    return written ? MSCAN_OK : MSCAN_ERR_IO;
}

// Runs when the library is unloaded or the process ends. The order matters: end the scan, close
// the handle, then shut SANE down, after which no handle may be used.
__attribute__((destructor)) void mscan_unload() {
    MscanState &st = mscan();
    if (st.device) {
        sane_cancel(st.device);
        sane_close(st.device);
        st.device = nullptr;
    }
    if (st.sane_up) {
        sane_exit();
        st.sane_up = false;
    }
}

} // namespace

extern "C" {

int16_t mscan_reset(HWND, HGLOBAL desc) {
    MscanState &st = mscan();
    // The block is only checked for size here; mscan_describe is what fills it.
    if (gmem_size(desc) < sizeof(SCANDESC))
        return MSCAN_ERR_BAD_BLOCK;
    // An open device keeps its handle and option values; only its scan is ended.
    if (st.device) {
        scan_stop();
        return MSCAN_OK;
    }
    if (!st.sane_up) {
        SANE_Int version = 0;
        if (sane_init(&version, nullptr) != SANE_STATUS_GOOD)
            return MSCAN_ERR_NO_DEVICE;
        st.sane_up = true;
    }
    if (sane_open(mscan_settings().device, &st.device) != SANE_STATUS_GOOD) {
        st.device = nullptr;
        return MSCAN_ERR_NO_DEVICE;
    }
    st.scan.running = false;
    return MSCAN_OK;
}

int16_t mscan_configure(HWND focus, HGLOBAL portcfg) {
    if (!portcfg)
        return configure_device(focus);
    SCANPORTCFG cfg;
    if (!block_get(portcfg, &cfg))
        return MSCAN_ERR_BAD_BLOCK;
    // The new values apply in memory even when writing them to the file fails and the answer is an
    // error.
    MscanSettings &s = mscan_settings();
    s.io_address = cfg.io_address;
    s.interrupt = cfg.interrupt;
    s.dma_channel = cfg.dma_channel;
    s.dma = cfg.dma == 2;
    return mscan_settings_write_card(&s) ? MSCAN_OK : MSCAN_ERR_IO;
}

int16_t mscan_get_params(HWND, HGLOBAL params, uint16_t) {
    MscanState &st = mscan();
    if (!st.device)
        return MSCAN_ERR_NOT_OPEN;
    if (!st.have_current) {
        st.current = default_params();
        st.have_current = true;
    }
    // Taken from the settings on each call, so a card change shows up even after mscan_start has
    // stored a caller's own value.
    st.current.dma = mscan_settings().dma ? 2 : 0;
    return block_put(params, st.current) ? MSCAN_OK : MSCAN_ERR_BAD_BLOCK;
}

int32_t mscan_start(HWND, HGLOBAL params) {
    MscanState &st = mscan();
    SCANPARAMS p;
    if (!block_get(params, &p))
        return start_error(MSCAN_ERR_BAD_BLOCK);
    if (!st.device)
        return start_error(MSCAN_ERR_NOT_OPEN);
    // The running scan must end first, because the device has to be idle to take new options and
    // another start.
    if (st.scan.running)
        scan_stop();
    // Kept before they are checked, so mscan_get_params afterwards answers these values even if
    // the device refuses them.
    st.current = p;
    st.have_current = true;
    int16_t rc = apply_params(p);
    if (rc != MSCAN_OK)
        return start_error(rc);
    SANE_Status status = sane_start(st.device);
    // Told apart from the other failures so that the caller can ask again. The cast allows
    // comparing with a status that SANE's enumeration may lack.
    if (status == SANE_STATUS_DEVICE_BUSY || (int)status == MSCAN_SANE_WARMING_UP)
        return start_error(MSCAN_ERR_NOT_READY);
    if (status != SANE_STATUS_GOOD) {
        sane_cancel(st.device);
        return start_error(MSCAN_ERR_IO);
    }
    rc = scan_setup(p);
    if (rc != MSCAN_OK) {
        // The device has already started by now, so it must be cancelled before the error is
        // answered.
        sane_cancel(st.device);
        return start_error(rc);
    }
    st.scan.running = true;
    // A colour scan of 480 rows and 640 pixels answers 1440 lines of 640 bytes, 0x05A00280.
    return (int32_t)(((uint32_t)st.scan.lines << 16) | st.scan.bytes);
}

int16_t mscan_read_lines(HWND, HGLOBAL request) {
    MscanState &st = mscan();
    MscanScan &s = st.scan;
    SCANLINEREQ req;
    if (!block_get(request, &req))
        return MSCAN_ERR_BAD_BLOCK;
    if (!s.running)
        return MSCAN_ERR_NO_SCAN;
    // A request past the end is cut to the lines left. After the last line this gives 0, so no
    // buffer is needed and MSCAN_LAST_LINE is answered again.
    uint32_t n = std::min<uint32_t>(req.lines, s.lines - s.done);
    // The whole span is resolved before anything is read, so a bad buffer costs no lines and the
    // request can be repeated. At most 32767 * 65535 bytes are asked for, which fits 32 bits.
    uint8_t *out = n ? (uint8_t *)gmem_resolve(req.buffer, n * s.bytes) : nullptr;
    if (n && !out)
        return MSCAN_ERR_BAD_BLOCK;
    for (uint32_t i = 0; i < n; i++) {
        if (!scan_next_line(out + i * s.bytes)) {
            scan_stop();
            return MSCAN_ERR_IO;
        }
        s.done++;
    }
    if (s.done < s.lines)
        return MSCAN_OK;
    // Only the call that delivered the last line drains the device. The scan still counts as
    // running until a reset, a new start or a change of device ends it.
    if (n)
        scan_drain();
    return MSCAN_LAST_LINE;
}

int16_t mscan_describe(HWND, HGLOBAL desc) {
    MscanState &st = mscan();
    SCANDESC d;
    // The caller's block is read first so that the fields not set below go back unchanged.
    if (!block_get(desc, &d))
        return MSCAN_ERR_BAD_BLOCK;
    if (!st.device)
        return MSCAN_ERR_NOT_OPEN;
    std::vector<uint16_t> res = device_resolutions();
    // One block holds all three lists: 67 brightness bytes at 0, 22 halftone bytes at 67 and the
    // resolutions from 89. With 4096 resolutions it takes 8281 bytes, well inside one segment.
    const uint32_t halftone_at = MSCAN_BRIGHTNESS_COUNT;
    const uint32_t res_at = halftone_at + 2 * MSCAN_HALFTONE_COUNT;
    HGLOBAL tables = gmem_alloc(res_at + 2 * (uint32_t)res.size());
    uint8_t *t = tables ? (uint8_t *)gmem_lock(tables) : nullptr;
    if (!t) {
        gmem_free(tables);
        return MSCAN_ERR_NO_MEMORY;
    }
    for (int i = 0; i < MSCAN_BRIGHTNESS_COUNT; i++)
        t[i] = (uint8_t)(int8_t)(MSCAN_BRIGHTNESS_LOW + 3 * i);
    for (int i = 0; i < MSCAN_HALFTONE_COUNT; i++) {
        t[halftone_at + 2 * i] = 0; // high byte
        t[halftone_at + 2 * i + 1] = (uint8_t)(i + 1);
    }
    // Stored byte by byte, low byte first, unlike the halftone values; the list starts at an odd
    // offset, so it is not aligned for 16-bit writes.
    for (size_t i = 0; i < res.size(); i++) {
        t[res_at + 2 * i] = (uint8_t)res[i];
        t[res_at + 2 * i + 1] = (uint8_t)(res[i] >> 8);
    }
    gmem_unlock(tables);
    // The old lists go only once the new ones are complete, so running out of memory leaves an
    // earlier description usable. From here on, its far pointers are dead.
    if (st.tables)
        gmem_free(st.tables);
    st.tables = tables;

    const MscanSettings &s = mscan_settings();
    d.io_address = s.io_address;
    d.interrupt = s.interrupt;
    d.dma_channel = s.dma_channel;
    d.brightness_count = MSCAN_BRIGHTNESS_COUNT;
    d.brightness_list = gmem_far(tables, 0);
    d.resolution_count = (uint16_t)res.size();
    d.resolution_list = gmem_far(tables, (uint16_t)res_at);
    d.halftone_table = gmem_far(tables, (uint16_t)halftone_at);
    d.area_units = 1000;
    return block_put(desc, d) ? MSCAN_OK : MSCAN_ERR_BAD_BLOCK;
}

} // extern "C"
