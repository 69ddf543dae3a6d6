// Start-up resources: the network printer list, the hyphenation modules
// and their exception dictionaries, the screen workstation with its
// memory reserve, and the object-tree resources with the dialog buffers.
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include <string>

#include "app_internal.h"
#include "bindings/vdi.h"
#include "compose/hyph.h"
#include "compose/hyphglue.h"
#include "dialogs/dlgtree.h"
#include "dialogs/dlgwin.h"
#include "docfiles/chpparts.h"
#include "docfiles/hyphglue.h"
#include "render/pic.h"
#include "render/view.h"
#include "shell/lmmsg.h"

extern "C" {

// Loads what the program needs before its first window is drawn and gives it back at the end or
// around a print job. netprint_load fills the printer list from a text file; cfg_open_workstation
// first runs hyph_init, then opens the screen, the memory reserve, the picture cache and the
// dialog resources. app_close_display undoes the display and hyphenation parts, and
// app_reopen_display repeats the opening. They share file-level state, so each opening must be
// matched by a close before the next one.
int16_t app_screen_handle;
uint8_t hyph_len_byte[2], hyph_mode_byte[2];

namespace {

// Network printers in file order.
struct NETPRINTER {
    int16_t device;
    char text[80];
    char name[80];
    char second[80];
};
NETPRINTER *g_printers;
int g_printer_count;

const int kDeviceTable = 1652, kDeviceBytes = 58;

// The exception word store: both texts, then the word offsets.
struct EXCSTORE {
    // One block holds both lists: the first text, a zero byte, the second text, a zero byte. The
    // offsets array likewise has the words of list 0 first and those of list 1 directly after, so
    // count[0] is the index where list 1 starts. budget is the length of the array.
    char *text = nullptr;
    uint32_t text_bytes = 0;
    uint16_t *offsets = nullptr;
    int count[2] = {0, 0};
    int budget = 0;
};
EXCSTORE g_exc;
char g_module_name[2][13];
void *g_reserve;
int32_t g_screen_bytes_per_line, g_screen_planes = 1;
void *g_dialog_buffers;
int16_t g_ws_open;
// The screen's physical workstation (graf_handle's), on which the virtual
// one is opened again after a print job.
int16_t g_screen_physical;
// The display is opened again after a print job: what start-up warned of
// about hyphenation is not shown again (a publication would show it once a
// chapter).
bool g_reopening;

// Returns 0 both for an absent file and for an empty one, so callers treat the two alike.
uint32_t file_size(const char *path) {
    uint8_t attributes;
    if (dos_get_attributes(path, &attributes) != 0)
        return 0;
    int handle = -1;
    if (dos_open(path, DOS_OPEN_READ, &handle) != 0)
        return 0;
    uint32_t end = 0;
    dos_seek(handle, 0, DOS_SEEK_END, &end);
    dos_close(handle);
    return end;
}

// Returns the bytes actually read, which may be fewer than limit, and adds no terminator; out must
// have room for limit bytes. A limit of 0 returns without opening the file.
uint32_t read_file(const char *path, char *out, uint32_t limit) {
    int handle = -1;
    if (limit == 0 || dos_open(path, DOS_OPEN_READ, &handle) != 0)
        return 0;
    uint32_t done = 0;
    dos_read(handle, out, limit, &done);
    dos_close(handle);
    return done;
}

// Orders words by their letters alone: hyphens and asterisks are stepped over on both sides, so
// "ta-ble" and "table" compare equal. Bytes compare unsigned, which puts accented characters after
// ASCII. Words alike in their first 256 letters count as equal.
int exc_compare(const char *a, const char *b) {
    for (int n = 0; n < 256; n++) {
        while (*a == '-' || *a == '*')
            a++;
        while (*b == '-' || *b == '*')
            b++;
        unsigned char ca = static_cast<unsigned char>(*a), cb = static_cast<unsigned char>(*b);
        if (ca != cb)
            return ca < cb ? -1 : 1;
        if (!ca)
            return 0;
        a++;
        b++;
    }
    return 0;
}

// Splits size bytes at text into words in place: one a line, CR dropped,
// "<ddd>" one character; a zero byte or Ctrl+Z ends the text.
int split_words(char *text, uint32_t size, uint16_t *offsets, int room) {
    // The output index cannot pass the input index, because each step writes at most one byte for
    // each byte it consumes; that is what makes splitting in place possible. Blank lines write a
    // zero but take no offset. The walk stops when room offsets are used, so later words are left
    // out.
    int count = 0;
    uint32_t in = 0, out = 0, word = 0;
    bool in_word = false;
    while (in < size && count < room) {
        unsigned char c = static_cast<unsigned char>(text[in]);
        if (c == 0 || c == 26)
            break;
        if (c == '\r') {
            in++;
            continue;
        }
        if (c == '\n') {
            text[out++] = 0;
            if (in_word)
                offsets[count++] = static_cast<uint16_t>(word);
            in_word = false;
            in++;
            continue;
        }
        if (!in_word) {
            word = out;
            in_word = true;
        }
        // The bound on in + 4 keeps the look-ahead inside the text. "<228>" becomes the single
        // byte 228, five bytes read for one written; a "<" that does not start this form is copied
        // as it stands.
        if (c == '<' && in + 4 < size && isdigit(static_cast<unsigned char>(text[in + 1])) &&
            isdigit(static_cast<unsigned char>(text[in + 2])) &&
            isdigit(static_cast<unsigned char>(text[in + 3])) && text[in + 4] == '>') {
            int v = (text[in + 1] - '0') * 100 + (text[in + 2] - '0') * 10 + (text[in + 3] - '0');
            text[out++] = static_cast<char>(v & 0xFF);
            in += 5;
            continue;
        }
        text[out++] = static_cast<char>(c);
        in++;
    }
    // The last word may end at the end of the text without a line feed, so it gets its terminator
    // and offset here.
    if (in_word && count < room) {
        if (out < size)
            text[out] = 0;
        else
            text[size - 1] = 0;
        offsets[count++] = static_cast<uint16_t>(word);
    }
    return count;
}

// Sorts the offsets only and leaves the text where it is. The offsets must be relative to base.
// The gap is halved each round, for 10 words 5, 2, 1, and the last round is a plain insertion
// sort.
void shell_sort(uint16_t *offsets, int n, const char *base) {
    for (int gap = n / 2; gap > 0; gap /= 2)
        for (int i = gap; i < n; i++)
            for (int j = i - gap; j >= 0 && exc_compare(base + offsets[j], base + offsets[j + gap]) > 0;
                 j -= gap) {
                uint16_t t = offsets[j];
                offsets[j] = offsets[j + gap];
                offsets[j + gap] = t;
            }
}

// The first file matching the pattern: its base name and full path.
bool first_module(const char *pattern, char *name, char *path) {
    DOSFIND find;
    if (dos_find_first(pattern, 0, &find) != 0)
        return false;
    // Only the part before the dot is kept, at most 8 characters, which fits the 13-byte name
    // buffers with the terminator.
    const char *dot = strchr(find.name, '.');
    size_t n = dot ? static_cast<size_t>(dot - find.name) : strlen(find.name);
    if (n > 8)
        n = 8;
    memcpy(name, find.name, n);
    name[n] = 0;
    char *star = nullptr;
    app_copy(path, DOS_MAXPATH, pattern);
    star = strchr(path, '*');
    if (!star)
        return false;
    // The name found takes the place of the asterisk: pattern "C:\LM\*.HY1" with "ENGL.HY1" found
    // gives "C:\LM\ENGL.HY1". The result is built in a separate string because star points into
    // path, which is overwritten afterwards.
    std::string full(path, static_cast<size_t>(star - path));
    full += name;
    full += star + 1;
    app_copy(path, DOS_MAXPATH, full.c_str());
    return true;
}

} // namespace

// Resets the six-entry device table inside the settings block, then reads the printers into
// g_printers. A missing, empty or larger than 65535-byte file is no error: the list stays empty
// and the result is still 1.
int16_t netprint_load(void) {
    memset(app_inf + kDeviceTable, 0, 6 * kDeviceBytes);
    // In an entry byte 0 is the in-use flag and the name starts at byte 2, leaving 56 bytes for
    // it. The seven letters copied below have their terminator from the memset.
    app_inf[kDeviceTable] = 1;
    app_inf[kDeviceTable + 1] = 0;
    memcpy(app_inf + kDeviceTable + 2, "ENVIRON", 7);
    free(g_printers);
    g_printers = nullptr;
    g_printer_count = 0;
    char path[DOS_MAXPATH];
    app_join(path, sizeof path, app_prog_dir, "NETPRINT.INF");
    uint32_t size = file_size(path);
    if (size == 0 || size > 65535)
        return 1;
    std::string text(size, '\0');
    size = read_file(path, text.data(), size);
    text.resize(size);
    int device = -1;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = pos;
        // A line is read up to 83 characters at a time; a longer one goes on as a further line in
        // the next round.
        size_t limit = pos + 83 < text.size() ? pos + 83 : text.size();
        while (end < limit && text[end] != '\r' && text[end] != '\n' && text[end] != 26)
            end++;
        std::string line = text.substr(pos, end - pos);
        pos = end;
        while (pos < text.size() && (text[pos] == '\r' || text[pos] == '\n'))
            pos++;
        if (end < text.size() && text[end] == 26)
            break;
        // Text before the first marker is dropped. For example "#D ENVIRON" selects device 0, and
        // "-- Laser;LPT2" after it adds a printer with name "Laser", second "LPT2" and the whole
        // "Laser;LPT2" as text.
        size_t mark = line.find_first_of("#-");
        if (mark == std::string::npos)
            continue;
        line.erase(0, mark);
        while (!line.empty() && line.back() == ' ')
            line.pop_back();
        if (line.size() < 2)
            continue;
        // The text follows the two marker characters and one blank.
        std::string rest = line.substr(2);
        if (!rest.empty() && rest[0] == ' ')
            rest.erase(0, 1);
        if (line[1] == 'D' || line[1] == 'd') {
            // An unknown device name leaves device at -1, so the printer lines under it are
            // skipped until a device line matches again. The length test rejects a name that only
            // begins alike.
            device = -1;
            for (int d = 0; d < 6; d++) {
                const char *name =
                    reinterpret_cast<const char *>(app_inf + kDeviceTable + d * kDeviceBytes + 2);
                if (app_inf[kDeviceTable + d * kDeviceBytes] && strncasecmp(name, rest.c_str(), 56) == 0 &&
                    strnlen(name, 56) == rest.size()) {
                    device = d;
                    break;
                }
            }
        } else if (line[1] == '-' && device >= 0) {
            // The result goes to a separate pointer first: when realloc fails the old array is
            // still valid, and the printers read so far are kept.
            auto *grown =
                static_cast<NETPRINTER *>(realloc(g_printers, (g_printer_count + 1) * sizeof(NETPRINTER)));
            if (!grown)
                break;
            g_printers = grown;
            NETPRINTER &p = g_printers[g_printer_count++];
            memset(&p, 0, sizeof p);
            p.device = static_cast<int16_t>(device);
            app_copy(p.text, sizeof p.text, rest.c_str());
            size_t semi = rest.find(';');
            app_copy(p.name, sizeof p.name, rest.substr(0, semi).c_str());
            app_copy(p.second, sizeof p.second,
                     semi == std::string::npos ? "" : rest.substr(semi + 1).c_str());
            app_log("network printer %d: %s (%s)", device, p.name, p.second);
        }
    }
    return 1;
}

// Returns 1 when at least one module loaded, else 0. Exception lists are loaded either way. The
// store is reset without being freed, so hyph_term must have run before a second call;
// app_close_display sees to that.
int16_t hyph_init(void) {
    int loaded = 0;
    for (int slot = 0; slot < 2; slot++) {
        char path[DOS_MAXPATH];
        g_module_name[slot][0] = 0;
        if (!first_module(app_paths[slot ? PATH_HYPH2 : PATH_HYPH1], g_module_name[slot], path))
            continue;
        char answer[HYPH_ANSWER_BYTES];
        hyphdll_load(answer, static_cast<int16_t>(slot), path);
        if (!hyph_slots[slot].module)
            continue;
        loaded |= 1 << slot;
        int16_t code1 = hyphdll_word(static_cast<int16_t>(slot), HYPH_CODE_LANGUAGE, nullptr);
        // A word with a low byte of 0 gives 5; any other gives its value less one, cut to a byte,
        // so 3 gives 2.
        hyph_len_byte[slot] = static_cast<uint8_t>((code1 & 0xFF) == 0 ? 5 : code1 - 1);
        hyph_mode_byte[slot] =
            hyphdll_word(static_cast<int16_t>(slot), HYPH_CODE_CAPABILITY, nullptr) == 0 ? 6 : 0;
        app_log("hyphenation module %d: %s (%s)", slot, g_module_name[slot], answer);
    }
    // loaded has bit 0 for slot 0 and bit 1 for slot 1. With just one module present its name,
    // length and mode are mirrored into the other slot, so both slots have usable values.
    if (loaded == 1 || loaded == 2) {
        int from = loaded == 1 ? 0 : 1;
        memcpy(g_module_name[1 - from], g_module_name[from], sizeof g_module_name[0]);
        hyph_len_byte[1 - from] = hyph_len_byte[from];
        hyph_mode_byte[1 - from] = hyph_mode_byte[from];
    }
    // The exception dictionaries, each at most 52000 bytes and both together
    // no more.
    uint32_t size1 = file_size(app_paths[PATH_HYPHEXPT]), size2 = file_size(app_paths[PATH_HYPHUSER]);
    bool too_big = false;
    if (size1 > 52000) {
        size1 = 52000;
        too_big = true;
    }
    if (size2 > 52000) {
        size2 = 52000;
        too_big = true;
    }
    // The first list has precedence: 40000 and 20000 bytes leave the second 52000 - 40000 = 12000.
    // The limit also keeps every word offset within 16 bits.
    if (size1 + size2 > 52000) {
        size2 = 52000 - size1;
        too_big = true;
    }
    uint32_t size = size1 + size2;
    g_exc = EXCSTORE{};
    // Room for one word per 8 bytes and two more, so 8000 bytes of text allow 1002 words over both
    // lists.
    g_exc.budget = static_cast<int>(size / 8 + 2);
    // The two extra bytes are the zeros after each list; calloc sets them, so a last word without
    // a line feed is still terminated.
    g_exc.text = static_cast<char *>(calloc(size + 2, 1));
    g_exc.offsets = static_cast<uint16_t *>(calloc(static_cast<size_t>(g_exc.budget), sizeof(uint16_t)));
    if (g_exc.text && g_exc.offsets) {
        uint32_t got1 = read_file(app_paths[PATH_HYPHEXPT], g_exc.text, size1);
        uint32_t got2 = read_file(app_paths[PATH_HYPHUSER], g_exc.text + got1 + 1, size2);
        g_exc.text_bytes = got1 + got2 + 2;
        // The composer keeps its own sorted copies of both lists.
        hyph_list_load(0, g_exc.text, got1);
        // Both lists go to the composer before split_words runs, since splitting rewrites the text
        // in place and the original lines are gone afterwards.
        hyph_list_load(1, g_exc.text + got1 + 1, got2);
        g_exc.count[0] = split_words(g_exc.text, got1, g_exc.offsets, g_exc.budget);
        int room = g_exc.budget - g_exc.count[0];
        g_exc.count[1] = split_words(g_exc.text + got1 + 1, got2, g_exc.offsets + g_exc.count[0], room);
        // split_words counts offsets from the start of the second text; adding got1 + 1 makes them
        // relative to the whole block, as the sort below and hyph_exc_word expect.
        for (int i = 0; i < g_exc.count[1]; i++)
            g_exc.offsets[g_exc.count[0] + i] =
                static_cast<uint16_t>(g_exc.offsets[g_exc.count[0] + i] + got1 + 1);
        shell_sort(g_exc.offsets, g_exc.count[0], g_exc.text);
        shell_sort(g_exc.offsets + g_exc.count[0], g_exc.count[1], g_exc.text);
    }
    if ((g_exc.count[0] == 0 || g_exc.count[1] == 0 || g_exc.budget == 0 || too_big || !loaded) &&
        !g_reopening)
        alert_msg(1, 14);
    // The composer's hyphenation pass: the modules through the glue, and
    // each slot's word length and mode.
    if (loaded)
        hyph_use_glue();
    for (int slot = 0; slot < 2; slot++) {
        g_hyph.length[slot] = hyph_len_byte[slot];
        g_hyph.mode[slot] = hyph_mode_byte[slot];
    }
    return loaded ? 1 : 0;
}

int16_t hyph_exc_count(int list) {
    return list == 0 || list == 1 ? static_cast<int16_t>(g_exc.count[list]) : 0;
}

// Returns an empty string, not null, for a bad list or index. The pointer leads into the store and
// is valid until hyph_term.
const char *hyph_exc_word(int list, int i) {
    if ((list != 0 && list != 1) || i < 0 || i >= g_exc.count[list] || !g_exc.text)
        return "";
    return g_exc.text + g_exc.offsets[(list ? g_exc.count[0] : 0) + i];
}

void hyph_term(void) {
    free(g_exc.text);
    free(g_exc.offsets);
    g_exc = EXCSTORE{};
    hyphdll_unload(0);
    hyphdll_unload(1);
}

int16_t cfg_open_workstation(void) {
    hyph_init();
    int16_t work_in[11] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2};
    int16_t work_out[57] = {0};
    // The physical handle is kept from the first call only, because app_screen_handle is replaced
    // by the virtual handle below and set to 0 on closing.
    if (!g_screen_physical)
        g_screen_physical = app_screen_handle;
    int16_t handle = g_screen_physical;
    v_opnvwk(work_in, &handle, work_out);
    if (handle <= 0) {
        alert_msg(1, 41);
        return 0;
    }
    app_screen_handle = handle;
    g_ws_open = 1;
    // work_out[0] is the highest x coordinate, so a screen 640 wide gives (639 + 1 + 7) / 8 = 80
    // bytes a line.
    g_screen_bytes_per_line = (work_out[0] + 1 + 7) / 8;
    g_screen_planes = 1;
    // The smallest plane count whose colours reach work_out[13], at most 16: 2 colours give 1
    // plane, 16 give 4, 256 give 8.
    while (g_screen_planes < 16 && (1 << g_screen_planes) < work_out[13])
        g_screen_planes++;
    // At least one byte is asked for, because malloc(0) may return null and would look like a lack
    // of memory.
    g_reserve = malloc(static_cast<size_t>(app_sw.mem_reserve > 0 ? app_sw.mem_reserve : 1));
    if (!g_reserve) {
        alert_msg(1, 40);
        return 0;
    }
    // The screen's picture cache is the memory reserve.
    pic_cache_open(static_cast<uint32_t>(app_sw.mem_reserve > 0 ? app_sw.mem_reserve : 0));
    // The object trees of LMWIN.MSG and LMWIN.MEN, and the dialog buffers:
    // 128 of 64 bytes in one block. Tree dialogs run on the platform's
    // dialog manager.
    dlg_win_use_platform();
    if (dlg_resources_open(app_paths[PATH_DLGFILE]))
        g_dialog_buffers = calloc(128, 64);
    // The buffers are null both when the resources did not open and when the allocation failed, so
    // one test serves both.
    if (!g_dialog_buffers) {
        dlg_resources_close();
        alert_msg(1, 42);
        return 0;
    }
    app_log("dialog resources: %u trees", static_cast<unsigned>(g_dlg_rsc.trees));
    app_log("screen workstation %d: %d x %d", handle, work_out[0] + 1, work_out[1] + 1);
    return 1;
}

void app_close_display(void) {
    dlg_resources_close();
    free(g_dialog_buffers);
    g_dialog_buffers = nullptr;
    pic_cache_close();
    free(g_reserve);
    g_reserve = nullptr;
    if (g_ws_open) {
        // The workstation is closed while app_screen_handle still holds its handle; clearing the
        // handle first would lose it.
        v_clsvwk(app_screen_handle);
        g_ws_open = 0;
    }
    // Nothing draws on the screen until it is opened again.
    app_screen_handle = 0;
    g_view.ws = 0;
    hyph_term();
}

// Does nothing when the display is still open. The view's origin is carried across the opening,
// and the view gets the new handle, which can differ from the one it had before.
int16_t app_reopen_display(void) {
    if (g_ws_open)
        return 1;
    int16_t x = g_view.origin_x, y = g_view.origin_y;
    g_reopening = true;
    int16_t ok = cfg_open_workstation();
    g_reopening = false;
    g_view.origin_x = x;
    g_view.origin_y = y;
    g_view.ws = app_screen_handle;
    return ok;
}

void netprint_free(void) {
    free(g_printers);
    g_printers = nullptr;
    g_printer_count = 0;
}

void app_reserve_free(void) {
    free(g_reserve);
    g_reserve = nullptr;
}

// Counterpart of app_reserve_free. A reserve already held is not replaced, and a failed allocation
// leaves null, so a later call tries again.
void app_reserve_take(void) {
    if (g_reserve || !g_ws_open)
        return;
    int32_t bytes = chp_picture_reserve_bytes(g_screen_bytes_per_line, g_screen_planes, app_sw.mem_reserve);
    g_reserve = malloc(static_cast<size_t>(bytes > 0 ? bytes : 1));
}

} // extern "C"
