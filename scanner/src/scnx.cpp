// The scanner driver: keeps the device record, turns the host's choices into
// the scan parameters of the scanner library and hands the image out line by
// line.
#include "scnx/scnx.h"

#include "mscan/gmem.h"
#include "mscan/mscan.h"
#include "scnx_driver.h"
#include "scnx_platform.h"
#include "scnx_strings.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Tries of the scanner library's start before the scan is given up, and the
// pause between two tries.
const int SCNX_START_TRIES = 50;
// The last try is not followed by a pause, so 50 tries wait 49 times, about 980 ms in all, besides
// the time the library itself takes.
const unsigned SCNX_START_PAUSE_MS = 20;

// A block smaller than SCANPARAMS is refused before it is locked, so a caller may write any field
// of what it gets. Each non-null answer needs one params_unlock(); a null one needs none.
SCANPARAMS *params_lock() {
    if (gmem_size(scnx().params) < sizeof(SCANPARAMS))
        return nullptr;
    return (SCANPARAMS *)gmem_lock(scnx().params);
}

void params_unlock() {
    gmem_unlock(scnx().params);
}

// A string of the table read as a decimal number; false when there is none.
bool string_number(uint16_t id, long *value) {
    // With no such string *value keeps what the caller put there, and SCNXOPEN relies on that for
    // its default. Text without digits gives 0 and still answers true.
    const char *s = scnx_string(id);
    if (!s)
        return false;
    *value = strtol(s, nullptr, 10);
    return true;
}

// trunc(0.5 + v), kept within lo and hi.
int32_t round_clamp(double v, int32_t lo, int32_t hi) {
    // NaN fails both comparisons below and would reach the cast, whose result is then undefined.
    if (std::isnan(v))
        return 0;
    // 2.5 becomes 3. Trunc cuts toward zero, so -2.7 becomes -2. The limits are applied before the
    // cast because a double outside the range of int32_t must not be converted.
    v = std::trunc(0.5 + v);
    if (v < lo)
        return lo;
    if (v > hi)
        return hi;
    return (int32_t)v;
}

// trunc(0.5 + v) as a signed word.
int32_t round_word(double v) {
    return round_clamp(v, -32768, 32767);
}

// The number of resolutions from string 1000 on.
uint16_t resolution_count() {
    // Counting stops at the first gap, and at eight. Resolution index i belongs to string 999 + i,
    // and the count plus one is the index of the free resolution: seven strings make that 8.
    uint16_t n = 0;
    while (n < 8 && scnx_string((uint16_t)(1000 + n)))
        n++;
    return n;
}

// Works out the record's size in pixels from the area and the resolution; it has to run after each
// change to either. At 300 dots per inch and 1000 units per inch, a width of 8500 gives 2550
// pixels.
void pixel_size() {
    ScnxDriver &d = scnx();
    // The products are taken in 32 bits.
    int32_t w = (int32_t)(uint32_t)((int64_t)d.dev.resolution * d.area.width);
    int32_t h = (int32_t)(uint32_t)((int64_t)d.dev.resolution * d.area.height);
    d.dev.pixel_width = (uint16_t)round_clamp(w / d.units_per_inch, -32768, 65535);
    d.dev.pixel_height = (uint16_t)round_clamp(h / d.units_per_inch, -32768, 65535);
}

// Reads a paper area string: top, left, bottom, right, separated by blanks and commas.
bool paper_area(int16_t index, ScnxArea *area) {
    // Paper 1 is string 1100. The upper limit keeps 1099 + index within 0x7FFF.
    if (index < 1 || index > 0x7FFF - 1099)
        return false;
    const char *s = scnx_string((uint16_t)(1099 + index));
    if (!s)
        return false;
    long v[4];
    for (int i = 0; i < 4; i++) {
        while (*s == ' ' || *s == ',')
            s++;
        char *end = nullptr;
        v[i] = strtol(s, &end, 10);
        // strtol that moves no further has found no number. The string is then refused and *area
        // is left as it was, since it is filled only after all four numbers are read.
        if (end == s)
            return false;
        s = end;
    }
    // The string gives edges, the area holds sizes: "0, 0, 11000, 8500" becomes left 0, top 0,
    // width 8500 and height 11000.
    area->left = (int32_t)v[1];
    area->top = (int32_t)v[0];
    area->width = (int32_t)(v[3] - v[1]);
    area->height = (int32_t)(v[2] - v[0]);
    return true;
}

// The halftone value of a pattern from the description's table, high byte first.
bool halftone_value(uint16_t pattern, uint16_t *value) {
    ScnxDriver &d = scnx();
    if (gmem_size(d.desc) < sizeof(SCANDESC))
        return false;
    SCANDESC *desc = (SCANDESC *)gmem_lock(d.desc);
    if (!desc)
        return false;
    // The address is copied out so that the description can be unlocked before the table, which
    // lies elsewhere, is looked up.
    uint32_t table = desc->halftone_table;
    gmem_unlock(d.desc);
    // The low word is the offset within a segment. An entry has two bytes, so it may start at
    // 0xFFFE at the latest, or its second byte would fall outside the segment.
    if ((table & 0xFFFF) + 2u * pattern > 0xFFFE)
        return false;
    const uint8_t *entry = (const uint8_t *)gmem_resolve(table + 2u * pattern, 2);
    if (!entry)
        return false;
    *value = (uint16_t)((entry[0] << 8) | entry[1]);
    return true;
}

// The new area is worked out first; when the index has no usable string, the function returns with
// the record and the area unchanged.
void op_paper(int16_t value) {
    ScnxDriver &d = scnx();
    int16_t index = value ? value : d.dev.paper;
    ScnxArea area;
    // -1 stands for the reference area, the one SCNXBEGINSCAN stores when its keep flag is set.
    if (index == -1)
        area = d.reference;
    else if (!paper_area(index, &area))
        return;
    d.dev.paper = index;
    d.area = area;
    pixel_size();
}

void op_fraction(const float *f) {
    ScnxDriver &d = scnx();
    if (!f)
        return;
    // Fractions refer to the reference and not to the current area, so repeated calls do not add
    // up. With left 100 and width 8000, x = 0.25 and w = 0.5 give left 2100 and width 4000.
    const ScnxArea &r = d.reference;
    d.area.left = round_word((double)r.width * f[0]) + r.left;
    d.area.top = round_word((double)r.height * f[1]) + r.top;
    d.area.width = round_word((double)r.width * f[2]);
    d.area.height = round_word((double)r.height * f[3]);
    // Applying the stored paper again after this brings back the whole reference area, not the
    // fraction.
    d.dev.paper = -1;
    pixel_size();
}

// Sets the data type and the values that go with it. Called with 0 it reads the line-art choice
// and the halftone pattern afresh, and so picks up changes made to them since.
void op_mode(SCANPARAMS *p, uint16_t value) {
    ScnxDriver &d = scnx();
    uint16_t mode = value ? value : d.dev.mode;
    if (mode < 1 || mode > 3)
        return;
    d.dev.mode = mode;
    if (mode == 1 || mode == 2) {
        p->data_type = mode == 1 ? SCAN_TYPE_COLOR : SCAN_TYPE_GRAY;
        p->byte11 = 128;
        // Set back explicitly, or a gray or colour scan after a bitonal one could come out
        // inverted.
        d.invert = false;
        return;
    }
    p->data_type = d.lineart_choice == SCNX_CHOICE_HALFTONE ? SCAN_TYPE_HALFTONE : SCAN_TYPE_LINEART;
    p->byte12 = 1;
    uint16_t halftone;
    // When the table cannot be read, the halftone already in the parameters stays.
    if (halftone_value(d.halftone_pattern, &halftone))
        p->halftone = halftone;
    p->byte11 = 1;
    // The flag is only stored here; SCNXGETLINE flips the bits while it copies each line.
    d.invert = p->bitonal_polarity == 0;
}

void op_resolution(SCANPARAMS *p, uint16_t value) {
    ScnxDriver &d = scnx();
    uint16_t index = value ? value : d.dev.resolution_index;
    uint16_t count = resolution_count();
    uint16_t res;
    // The index one past the listed resolutions has no string and takes the value last in force,
    // such as the one chosen in the free-resolution dialog.
    if ((d.dev.flags & SCNX_FLAG_FREE_RESOLUTION) && index == count + 1) {
        res = d.current_resolution;
    } else {
        long v;
        if (index < 1 || index > count || !string_number((uint16_t)(999 + index), &v))
            return;
        res = (uint16_t)v;
    }
    // Record, scan parameters and current resolution are changed together, and only once the index
    // has proved valid.
    d.dev.resolution_index = index;
    d.dev.resolution = res;
    p->resolution = res;
    d.current_resolution = res;
    pixel_size();
}

void op_variable_dpi(SCANPARAMS *p, HWND owner) {
    ScnxDriver &d = scnx();
    // The dialog stores its choice in the current resolution, on OK alone;
    // either way the record then shows the free resolution.
    scnx_variable_dpi_dialog(owner);
    d.dev.resolution = d.current_resolution;
    // op_resolution knows this index as the free resolution, so applying the stored one again
    // after a scan keeps the chosen value.
    d.dev.resolution_index = (uint16_t)(resolution_count() + 1);
    p->resolution = d.dev.resolution;
    pixel_size();
}

void op_selection(SCANPARAMS *p, uint16_t value) {
    ScnxDriver &d = scnx();
    uint16_t selection = value ? value : d.dev.selection;
    // The record takes any number, but only 1 to 4 have a colour code; with others the scan
    // parameters keep their previous colours.
    d.dev.selection = selection;
    static const uint8_t codes[] = {SCAN_COLORS_RGB, SCAN_COLORS_RED, SCAN_COLORS_GREEN, SCAN_COLORS_BLUE};
    if (selection >= 1 && selection <= 4)
        p->colors = codes[selection - 1];
}

// Clears the driver's side of a scan and may be called when none is running, as selector 0 skips
// the release. It does not tell the library to stop; SCNXENDSCAN does that with a reset.
void scan_free_buffer() {
    ScnxDriver &d = scnx();
    if (d.buffer_selector)
        gmem_dos_free(d.buffer_selector);
    d.buffer_selector = 0;
    d.buffer = nullptr;
    d.buffer_size = 0;
    d.scanning = false;
}

} // namespace

// The one driver state, built at the first call and shared by all exports.
ScnxDriver &scnx() {
    static ScnxDriver driver;
    return driver;
}

extern "C" {

// May be called again without SCNXCLOSE: a running scan's buffer and the three blocks are given
// back before new ones are made. The defaults go into the record only; the area and the scan
// parameters get them when the host applies the operations through SCNXCONTROL.
SCNX_EXPORT int16_t SCNXOPEN(uint16_t, uint16_t) {
    ScnxDriver &d = scnx();
    if (d.scanning)
        scan_free_buffer();
    gmem_free(d.desc);
    gmem_free(d.params);
    gmem_free(d.request);
    d.dev.mark = SCNX_RECORD_MARK;
    d.dev.count = 3;
    // Index 7 belongs to string 1006, the one read below for the starting resolution, so the two
    // have to change together.
    d.dev.resolution_index = 7;
    d.dev.paper = 1;
    d.dev.mode = 1;
    d.dev.selection = 1;
    // Offers the free resolution in the list and clears bit 1; the other flags stay.
    d.dev.flags = (uint8_t)((d.dev.flags | SCNX_FLAG_FREE_RESOLUTION) & ~0x02);
    d.dev.options &= (uint8_t)~0x03;
    // Kept when string 1006 is missing.
    long res = 75;
    string_number(1006, &res);
    d.dev.resolution = (uint16_t)res;
    d.current_resolution = (uint16_t)res;
    d.last_scan_resolution = (uint16_t)res;
    d.units_per_inch = 1000.0;
    d.desc = gmem_alloc(sizeof(SCANDESC));
    d.params = gmem_alloc(sizeof(SCANPARAMS));
    d.request = gmem_alloc(sizeof(SCANLINEREQ));
    return 0;
}

// The string numbers are set before the scanner is tried, so the host can read them from the
// record even if no scanner answers.
SCNX_EXPORT int16_t SCNXINIT(uint16_t) {
    ScnxDriver &d = scnx();
    HWND focus = scnx_focus_window();
    d.dev.paper_names[0] = 1150;
    d.dev.mode_names[0] = 1250;
    d.dev.resolution_names[0] = 1050;
    d.dev.destination_names[0] = 1700;
    d.dev.paper_names[1] = d.dev.mode_names[1] = d.dev.resolution_names[1] = d.dev.destination_names[1] = 0;
    int16_t rc = mscan_reset(focus, d.desc);
    if (rc < 0) {
        // Without this flag SCNXBEGINSCAN refuses at once, with no tries and no waiting.
        d.present = false;
        return rc;
    }
    d.present = true;
    mscan_describe(focus, d.desc);
    rc = mscan_get_params(focus, d.params, 0);
    SCANDESC *desc = gmem_size(d.desc) >= sizeof(SCANDESC) ? (SCANDESC *)gmem_lock(d.desc) : nullptr;
    uint16_t units = desc ? desc->area_units : 0;
    if (desc)
        gmem_unlock(d.desc);
    if (SCANPARAMS *p = params_lock()) {
        // The areas are sent in the units that the description reports, so the parameters have to
        // name the same ones. This follows mscan_get_params, which would otherwise have the last
        // word on the block.
        p->area_units = units;
        params_unlock();
    }
    // Positive answers of the library become 0; the host sees either 0 or a negative error.
    return rc < 0 ? rc : 0;
}

SCNX_EXPORT int16_t SCNXCONTROL(uint16_t operation, LPARAM value) {
    // The parameters stay locked for the whole operation, even while the free-resolution dialog is
    // open. Without a usable block, as before SCNXOPEN, the operation is ignored.
    SCANPARAMS *p = params_lock();
    if (!p)
        return 0;
    switch (operation) {
    case SCNX_OP_PAPER:
        op_paper((int16_t)value);
        break;
    case SCNX_OP_FRACTION:
        op_fraction((const float *)value);
        break;
    case SCNX_OP_MODE:
        op_mode(p, (uint16_t)value);
        break;
    case SCNX_OP_VARIABLE_DPI:
        op_variable_dpi(p, (HWND)value);
        break;
    case SCNX_OP_RESOLUTION:
        op_resolution(p, (uint16_t)value);
        break;
    case SCNX_OP_SELECTION:
        op_selection(p, (uint16_t)value);
        break;
    case SCNX_OP_MIRROR:
        scnx().dev.options = (uint8_t)((scnx().dev.options & ~SCNX_OPTION_MIRROR) | (value & 1));
        break;
    case SCNX_OP_OPTION2:
        // Only the lowest bit of the value counts; it is moved to bit 2 and the other options
        // stay.
        scnx().dev.options = (uint8_t)((scnx().dev.options & ~SCNX_OPTION_BIT2) | ((value & 1) << 2));
        break;
    default:
        break;
    }
    params_unlock();
    return 0;
}

SCNX_EXPORT int16_t SCNXMENUCOMMAND(uint16_t item, uint16_t, uint16_t, HWND owner) {
    if (item != SCNX_MENU_PREFS)
        return 0;
    scnx_prefs_dialog(owner);
    return 1;
}

SCNX_EXPORT int16_t SCNXGETMENU(uint16_t) {
    return 0;
}

SCNX_EXPORT int16_t SCNXCLEAR(void) {
    return 0;
}

// Hands the area to the library, starts the scan with retries, and sets up the line buffer that
// SCNXGETLINE then serves from.
SCNX_EXPORT int16_t SCNXBEGINSCAN(uint16_t keep) {
    ScnxDriver &d = scnx();
    HWND focus = scnx_focus_window();
    if (d.scanning)
        scan_free_buffer();
    if (!d.present)
        return SCNX_ERR_NOT_READY;
    SCANPARAMS *p = params_lock();
    if (!p)
        return SCNX_ERR_NO_MEMORY;
    p->left = (uint16_t)d.area.left;
    p->top = (uint16_t)d.area.top;
    // The library takes edges, so the sizes are turned back into right and bottom.
    p->right = (uint16_t)(d.area.left + d.area.width);
    p->bottom = (uint16_t)(d.area.top + d.area.height);
    uint16_t resolution = p->resolution;
    params_unlock();
    // Above 300 dots per inch each request fetches two lines, and SCNXGETLINE hands them out one
    // by one.
    d.two_lines = resolution > 300;
    d.last_scan_resolution = resolution;
    d.line_counter = 0;

    int32_t answer = 0;
    int tries = 0;
    for (;;) {
        answer = mscan_start(focus, d.params);
        // The high word is the number of lines, or an error when negative; the low word is the
        // bytes of a line. 0x02BC0140 means 700 lines of 320 bytes.
        if ((int16_t)(answer >> 16) >= 0)
            break;
        if (++tries >= SCNX_START_TRIES)
            return SCNX_ERR_NOT_READY;
        scnx_pause_ms(SCNX_START_PAUSE_MS);
    }
    uint16_t bytes = (uint16_t)answer;
    uint16_t lines = (uint16_t)(answer >> 16);

    p = params_lock();
    uint8_t type = p ? p->data_type : 0;
    if (p)
        params_unlock();
    uint32_t size;
    switch (type) {
    case SCAN_TYPE_LINEART:
    case SCAN_TYPE_HALFTONE:
        // Eight pixels to a byte: 320 bytes make 2560 pixels.
        d.scan_width = (uint16_t)(bytes * 8);
        size = d.two_lines ? bytes * 16u : bytes;
        break;
    default:
        // Gray, and colour, whose lines carry one byte for each pixel of one colour.
        d.scan_width = bytes;
        // A pair of lines lies back to back, the second starting line_bytes after the first.
        size = d.two_lines ? bytes * 2u : bytes;
        break;
    }
    d.scan_height = lines;
    d.scan_lines = lines;
    d.line_bytes = bytes;
    // The size the library really delivers replaces the calculated one for as long as the scan
    // lasts.
    d.dev.pixel_width = d.scan_width;
    d.dev.pixel_height = d.scan_height;

    uint32_t dos = size ? gmem_dos_alloc(size) : 0;
    if (!dos) {
        mscan_reset(focus, d.desc); // ends the scan the library started
        return SCNX_ERR_NO_MEMORY;
    }
    d.buffer_selector = (uint16_t)dos;
    // The low word of the allocation's answer is the selector; moved to the high word it forms an
    // address with offset 0.
    d.buffer = (uint8_t *)gmem_resolve((uint32_t)d.buffer_selector << 16, size);
    d.buffer_size = size;
    d.scanning = true;
    d.finished = false;
    d.last_pending = false;
    if (keep)
        d.reference = d.area;
    return 0;
}

SCNX_EXPORT int16_t SCNXGETLINE(void *buffer, uint16_t, uint16_t length) {
    ScnxDriver &d = scnx();
    if (!d.scanning)
        return SCNX_ERR_NO_SCAN;
    // Calls after the last line repeat the end mark and leave the caller's buffer alone.
    if (d.finished)
        return SCNX_LAST_LINE;
    // A length of 0 needs no buffer: the line is then fetched and counted, but not copied.
    if (length && !buffer)
        return SCNX_ERR_BUFFER;
    // On an odd count the wanted line came with the previous request and is still in the buffer,
    // so the library is not asked again.
    bool second = d.two_lines && (d.line_counter & 1);
    int16_t answer = 0;
    if (!second) {
        SCANLINEREQ *req =
            gmem_size(d.request) >= sizeof(SCANLINEREQ) ? (SCANLINEREQ *)gmem_lock(d.request) : nullptr;
        if (!req)
            return SCNX_ERR_NO_MEMORY;
        req->buffer = (uint32_t)d.buffer_selector << 16;
        req->byte12 = 0;
        req->lines = d.two_lines ? 2 : 1;
        req->word16 = 0;
        gmem_unlock(d.request);
        answer = mscan_read_lines(scnx_focus_window(), d.request);
        // The end mark 0x8000 is negative as a signed word and has to be kept apart from the
        // errors. An error returns before the line is counted.
        if (answer < 0 && answer != SCNX_LAST_LINE)
            return answer;
    }
    // At most one line: the caller's length never reaches past it.
    uint32_t n = length < d.line_bytes ? length : d.line_bytes;
    const uint8_t *src = d.buffer + (second ? d.line_bytes : 0);
    uint8_t *out = (uint8_t *)buffer;
    for (uint32_t i = 0; i < n; i++)
        out[i] = d.invert ? (uint8_t)~src[i] : src[i];
    d.line_counter++;
    if (second) {
        if (d.last_pending) {
            d.finished = true;
            return SCNX_LAST_LINE;
        }
        return 0;
    }
    if (answer == SCNX_LAST_LINE) {
        // With two lines a request, the last pair may still hold its second line.
        if (d.two_lines && d.line_counter < d.scan_lines) {
            d.last_pending = true;
            return 0;
        }
        d.finished = true;
        return SCNX_LAST_LINE;
    }
    return 0;
}

// Also ends a scan before its last line. After the reset the stored resolution and mode are
// applied again, which also puts the size of the current area back into the record.
SCNX_EXPORT int16_t SCNXENDSCAN(void) {
    ScnxDriver &d = scnx();
    scan_free_buffer();
    mscan_reset(scnx_focus_window(), d.desc);
    SCNXCONTROL(SCNX_OP_RESOLUTION, 0);
    return SCNXCONTROL(SCNX_OP_MODE, 0);
}

SCNX_EXPORT void SCNXCLOSE(void) {
    ScnxDriver &d = scnx();
    scan_free_buffer();
    gmem_free(d.desc);
    gmem_free(d.params);
    gmem_free(d.request);
    // Cleared so that a later SCNXOPEN or a second close does not free the same blocks again.
    d.desc = d.params = d.request = nullptr;
    d.present = false;
}

SCNX_EXPORT int16_t SCNXINFORMATION(void *buffer) {
    if (!buffer)
        return 0;
    // The host gets a copy as of now and has to ask again after each change; its buffer needs room
    // for the whole record.
    memcpy(buffer, &scnx().dev, sizeof(SCNXDEVICE));
    return 1;
}

SCNX_EXPORT int16_t WEP(uint16_t) {
    return 1;
}

} // extern "C"
