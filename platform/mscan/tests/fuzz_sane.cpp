// Fuzz target: what a scanner answers, through a fake SANE device built in
// here in place of SANE itself. The input is the device: the options it
// describes (names, types, capabilities, ranges, lists), the statuses it
// answers, its scan parameters and the line data it reads out in chunks.
// The library opens it, describes it, starts a scan with parameters taken
// from the input and reads every line it offers.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <sane/sane.h>
#include <sane/saneopts.h>

#include "fuzz_accept.h"
#include "fuzz_folder.h"
#include "mscan/gmem.h"
#include "mscan/mscan.h"
#include "mscan_dialog.h"

namespace {

// The input, read from the front; past its end every read gives 0.
struct Input {
    const uint8_t *data = nullptr;
    size_t size = 0, at = 0;
    uint8_t byte() { return at < size ? data[at++] : 0; }
    // Little-endian: the bytes 01 02 00 00 give 513. The value is built unsigned because shifting
    // a set top bit into a signed int would be trouble.
    int32_t word() {
        uint32_t v = 0;
        for (int i = 0; i < 4; i++)
            v |= static_cast<uint32_t>(byte()) << (8 * i);
        return static_cast<int32_t>(v);
    }
    bool more() const { return at < size; }
} in;

// Picked by a byte modulo the table's length. Nothing keeps the picks distinct, so two options can
// carry the same name.
const char *const kNames[] = {"",
                              SANE_NAME_SCAN_MODE,
                              SANE_NAME_BIT_DEPTH,
                              SANE_NAME_SCAN_RESOLUTION,
                              SANE_NAME_BRIGHTNESS,
                              SANE_NAME_SCAN_TL_X,
                              SANE_NAME_SCAN_TL_Y,
                              SANE_NAME_SCAN_BR_X,
                              SANE_NAME_SCAN_BR_Y,
                              SANE_NAME_HALFTONE_PATTERN};
// The five names match bits 0 to 4 of the pick byte in describe_device; the closing null is never
// picked.
const SANE_String_Const kModes[] = {SANE_VALUE_SCAN_MODE_COLOR,
                                    SANE_VALUE_SCAN_MODE_GRAY,
                                    SANE_VALUE_SCAN_MODE_LINEART,
                                    SANE_VALUE_SCAN_MODE_HALFTONE,
                                    "Binary",
                                    nullptr};
// Limits for the arrays in Device, which are one longer: options count from 1, and element 0 of a
// word list holds its length.
const int kMostOptions = 16, kMostWords = 24;

// The device's options as the input describes them; option 0 is the count.
struct Device {
    int count = 0; // what option 0 answers (may differ from the options held)
    int held = 0;  // descriptors 1..held exist
    SANE_Option_Descriptor desc[kMostOptions + 1];
    SANE_Range range[kMostOptions + 1];
    SANE_Word words[kMostOptions + 1][kMostWords + 1];
    // Room for all five modes and the null that ends the list.
    SANE_String_Const strings[kMostOptions + 1][6];
    uint8_t set_fails = 0; // bit i: the i-th setting fails
    // Counts settings since the device was described; its value modulo 8 selects the bit of
    // set_fails.
    int sets = 0;
    SANE_Status start = SANE_STATUS_GOOD;
    SANE_Parameters params{};
    bool open = false;
} dev;
// Only its address is used, as a handle that is not null.
int dummy_handle;

// Takes the input in a fixed order, so adding or moving a read changes what saved inputs mean. An
// input that has run out still gives a complete device: no options held, a count of 1 and a good
// start status. The descriptors point into dev itself, so dev must not be copied elsewhere and
// used from there once filled.
void describe_device() {
    dev = Device{};
    dev.held = in.byte() % (kMostOptions + 1);
    // Normally one more than held, as option 0 counts itself. With the top bit set, the next byte
    // modulo 20 is answered instead, which may contradict held: a byte of 25 gives 5.
    dev.count = in.byte() & 0x80 ? in.byte() % (kMostOptions + 4) : dev.held + 1;
    for (int i = 1; i <= dev.held; i++) {
        SANE_Option_Descriptor &d = dev.desc[i];
        // Declarators in one declaration are evaluated left to right, so these four reads keep
        // their order.
        uint8_t name = in.byte(), type = in.byte(), cap = in.byte(), constraint = in.byte();
        d.name = kNames[name % (sizeof kNames / sizeof kNames[0])];
        d.title = d.desc = "";
        d.type = static_cast<SANE_Value_Type>(type % 6);
        d.unit = SANE_UNIT_NONE;
        // Multiples of 4 from 0 to 1020, whatever the type, so an option may claim no size at all.
        d.size = static_cast<SANE_Int>(in.byte()) * 4;
        // An odd byte gives an ordinary option that can be set and read; an even one is used as
        // raw capability bits, odd combinations included.
        d.cap = cap & 0x01 ? SANE_CAP_SOFT_SELECT | SANE_CAP_SOFT_DETECT : cap;
        // Chosen apart from the type, so a string option may come with a range or a word list.
        d.constraint_type = static_cast<SANE_Constraint_Type>(constraint % 4);
        switch (d.constraint_type) {
        case SANE_CONSTRAINT_RANGE:
            // A braced list is evaluated left to right: minimum, maximum, step. The words are raw,
            // so the minimum may exceed the maximum.
            dev.range[i] = SANE_Range{in.word(), in.word(), in.word()};
            d.constraint.range = &dev.range[i];
            break;
        case SANE_CONSTRAINT_WORD_LIST: {
            int n = in.byte() % (kMostWords + 1);
            // From 0 to 24 words; an empty list is a case too.
            dev.words[i][0] = n;
            for (int k = 1; k <= n; k++)
                dev.words[i][k] = in.word();
            d.constraint.word_list = dev.words[i];
            break;
        }
        case SANE_CONSTRAINT_STRING_LIST: {
            uint8_t pick = in.byte();
            int n = 0;
            // Bit k takes kModes[k]: a pick of 5 lists the first and third modes. At most five are
            // taken, so the null after them fits.
            for (int k = 0; k < 5; k++)
                if (pick & (1 << k))
                    dev.strings[i][n++] = kModes[k];
            dev.strings[i][n] = nullptr;
            d.constraint.string_list = dev.strings[i];
            break;
        }
        default:
            break;
        }
    }
    dev.set_fails = in.byte();
    uint8_t start = in.byte();
    // Most inputs start well, so that the reading code is reached. From 200 on the remainder
    // decides: 200 gives status 5, while 208 gives 0, which is good again.
    dev.start = start < 200 ? SANE_STATUS_GOOD : static_cast<SANE_Status>(start % 13);
    dev.params.format = static_cast<SANE_Frame>(in.byte() % 5);
    // The scan is always announced as a single frame, whatever the format says.
    dev.params.last_frame = SANE_TRUE;
    // These words are raw: they can be negative, huge or at odds with each other and with the
    // depth.
    dev.params.bytes_per_line = in.word();
    dev.params.pixels_per_line = in.word();
    dev.params.lines = in.word();
    dev.params.depth = in.byte();
}

} // namespace

// ---- The fake device: SANE's entry points ----

extern "C" {

SANE_Status sane_init(SANE_Int *version, SANE_Auth_Callback) {
    if (version)
        *version = SANE_VERSION_CODE(1, 0, 0);
    return SANE_STATUS_GOOD;
}

void sane_exit(void) {}

SANE_Status sane_open(SANE_String_Const, SANE_Handle *handle) {
    dev.open = true;
    *handle = &dummy_handle;
    return SANE_STATUS_GOOD;
}

void sane_close(SANE_Handle) {
    dev.open = false;
}

const SANE_Option_Descriptor *sane_get_option_descriptor(SANE_Handle, SANE_Int option) {
    // Option 0 gets no descriptor here; its value is answered by sane_control_option. Numbers
    // above held give null even when the announced count includes them.
    return option >= 1 && option <= dev.held ? &dev.desc[option] : nullptr;
}

SANE_Status sane_control_option(SANE_Handle, SANE_Int option, SANE_Action action, void *value,
                                SANE_Int *info) {
    if (info)
        *info = 0;
    if (option == 0 && action == SANE_ACTION_GET_VALUE) {
        *static_cast<SANE_Int *>(value) = dev.count;
        return SANE_STATUS_GOOD;
    }
    if (option < 1 || option > dev.held)
        return SANE_STATUS_INVAL;
    const SANE_Option_Descriptor &d = dev.desc[option];
    if (action == SANE_ACTION_SET_VALUE) {
        // A device reads as many bytes as its option is long.
        std::vector<uint8_t> copy(static_cast<size_t>(d.size) + 4);
        // Reads the full announced size from the caller's string, so a buffer that is too short
        // shows up under a memory checker. Other types give one word, however large their size
        // claims to be.
        if (d.type == SANE_TYPE_STRING)
            memcpy(copy.data(), value, static_cast<size_t>(d.size));
        else if (d.size >= 4)
            memcpy(copy.data(), value, 4);
        // The counter moves on with each setting, and the pattern repeats after eight: set_fails
        // 0x02 refuses the second, the tenth and so on.
        return dev.set_fails & (1u << (dev.sets++ % 8)) ? SANE_STATUS_INVAL : SANE_STATUS_GOOD;
    }
    if (action == SANE_ACTION_GET_VALUE) {
        // Clears the full announced size for a string, so the caller's buffer has to be that
        // large.
        memset(value, 0, d.type == SANE_TYPE_STRING ? static_cast<size_t>(d.size) : 4);
        return SANE_STATUS_GOOD;
    }
    return SANE_STATUS_UNSUPPORTED;
}

SANE_Status sane_get_parameters(SANE_Handle, SANE_Parameters *params) {
    *params = dev.params;
    return SANE_STATUS_GOOD;
}

SANE_Status sane_start(SANE_Handle) {
    return dev.start;
}

// Chunks of the rest of the input: a length byte, then that many bytes (an
// odd length byte above 250 answers a status other than good instead).
SANE_Status sane_read(SANE_Handle, SANE_Byte *data, SANE_Int max_length, SANE_Int *length) {
    *length = 0;
    if (!in.more())
        return SANE_STATUS_EOF;
    uint8_t n = in.byte();
    if (n > 250)
        return n & 1 ? SANE_STATUS_IO_ERROR : SANE_STATUS_EOF;
    SANE_Int give = 0;
    // Bytes that do not fit in max_length stay in the input, and the next call takes the first of
    // them as its length byte. A length byte of 0 answers good with no data.
    for (; give < n && give < max_length && in.more(); give++)
        data[give] = in.byte();
    *length = give;
    return SANE_STATUS_GOOD;
}

void sane_cancel(SANE_Handle) {}

SANE_Status sane_set_io_mode(SANE_Handle, SANE_Bool) {
    return SANE_STATUS_UNSUPPORTED;
}

SANE_Status sane_get_select_fd(SANE_Handle, SANE_Int *) {
    return SANE_STATUS_UNSUPPORTED;
}

SANE_String_Const sane_strstatus(SANE_Status) {
    return "status";
}

SANE_Status sane_get_devices(const SANE_Device ***list, SANE_Bool) {
    // Static, because the caller uses the list after this call returns.
    static const SANE_Device *none[] = {nullptr};
    *list = none;
    return SANE_STATUS_GOOD;
}

} // extern "C"

// One input, one full session. The fuzzer runs many inputs in the same process, so all blocks are
// freed at the end whichever way the session went.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const char *windir = fuzz_folder("mscanfz");
    if (!windir)
        abort();
    // Keeps the library's MSCAN.INI in the fuzzer's own folder.
    setenv("MIRVO_WINDIR", windir, 1);
    in = Input{data, size, 0};
    // The scan asked for: type, colours, polarity, resolution and area.
    static const uint8_t types[] = {SCAN_TYPE_LINEART, SCAN_TYPE_HALFTONE, SCAN_TYPE_GRAY, SCAN_TYPE_COLOR,
                                    0};
    static const uint8_t colours[] = {SCAN_COLORS_RGB, SCAN_COLORS_RED, SCAN_COLORS_GREEN, SCAN_COLORS_BLUE};
    uint8_t type = types[in.byte() % 5], colour = colours[in.byte() % 4], polarity = in.byte() & 1;
    // The resolution runs from 0 to 1020 in steps of 4.
    uint16_t resolution = static_cast<uint16_t>(in.byte() * 4), lines_asked = in.byte();
    describe_device();

    HGLOBAL desc = gmem_alloc(sizeof(SCANDESC)), params = gmem_alloc(sizeof(SCANPARAMS)),
            request = gmem_alloc(sizeof(SCANLINEREQ));
    // The order matters: describing and reading parameters are refused until a reset has opened
    // the device.
    if (mscan_reset(nullptr, desc) == MSCAN_OK && mscan_describe(nullptr, desc) == MSCAN_OK &&
        mscan_get_params(nullptr, params, 0) == MSCAN_OK) {
        fuzz_accepted();
        // Only the fields set below come from the input; the area stays as mscan_get_params
        // answered it.
        SCANPARAMS p;
        memcpy(&p, gmem_lock(params), sizeof p);
        gmem_unlock(params);
        p.data_type = type;
        p.colors = colour;
        p.bitonal_polarity = polarity;
        p.resolution = resolution;
        memcpy(gmem_lock(params), &p, sizeof p);
        gmem_unlock(params);
        int32_t answer = mscan_start(nullptr, params);
        // The high word is the line count, or negative for an error; the low word is the bytes per
        // line.
        if (static_cast<int16_t>(answer >> 16) > 0) {
            uint16_t bytes = static_cast<uint16_t>(answer);
            uint32_t each = lines_asked % 8 + 1;
            // A line length of 0 still gets a block of one byte. When no block can be had, dos is
            // 0 and the loop does not run.
            uint32_t dos = gmem_dos_alloc(bytes > 0 ? each * bytes : 1);
            int16_t rc = MSCAN_OK;
            // A positive signed word is at most 32767 lines and each call asks for at least one,
            // so 0x8000 calls are enough for a whole scan and still end a loop that would not
            // stop.
            for (int calls = 0; rc == MSCAN_OK && calls < 0x8000 && dos; calls++) {
                SCANLINEREQ req{};
                // A far pointer to the start of the block: selector in the high word, offset 0 in
                // the low one.
                req.buffer = static_cast<uint32_t>(static_cast<uint16_t>(dos)) << 16;
                req.lines = static_cast<uint16_t>(each);
                memcpy(gmem_lock(request), &req, sizeof req);
                gmem_unlock(request);
                rc = mscan_read_lines(nullptr, request);
            }
            if (dos)
                gmem_dos_free(static_cast<uint16_t>(dos));
        }
        mscan_reset(nullptr, desc);
    }
    gmem_free(desc);
    gmem_free(params);
    gmem_free(request);
    return 0;
}

// The configuration dialog is not fuzzed: asked, it is cancelled.
bool mscan_config_dialog(HWND, const char *, std::string *) {
    return false;
}
