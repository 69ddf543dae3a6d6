// Message texts by number from LMWIN.STR, numbered alerts and internal errors.
#include "shell/lmalert.h"
#include "shell/lmfile.h"
#include "shell/lmmsg.h"
#include "shell/lmutil.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// Looks up message texts by number and raises alerts with them. Opening the file checks its header
// and loads the index and the resident block; other texts are read on request into one shared
// buffer, with the file opened and closed again each time. The alert functions fetch a text, fill
// in an argument if there is one, and hand it to the sink. The mask here remembers which warnings
// were already given, and app_zero_stomp_check clears three of its bits so that they can appear
// again.
uint16_t g_once_mask;

namespace {

// The fields a and b are the first two 32-bit values of the file, and the index starts at a + b.
// Offsets held in the index count from that same place.
struct MSGSTATE {
    bool open;
    std::string path;
    uint32_t a, b;
    uint32_t file_size;
    uint8_t block[MSG_INDEX_BYTES + MSG_BUFFER_BYTES]; // index, then the read buffer
    uint8_t *resident;                                 // resident block, zero-terminated
    uint32_t resident_size;
    uint16_t base; // index word 330: offset of the resident block
};

MSGSTATE MS;

inline uint16_t index_word(uint32_t byte) {
    return rd16(MS.block + byte);
}
inline char *read_buffer() {
    return (char *)MS.block + MSG_INDEX_BYTES;
}

// Uses the shared buffer for the empty result, so a text returned from it earlier becomes empty
// too.
const char *empty_text() {
    read_buffer()[0] = 0;
    return read_buffer();
}

// Reads the 512 bytes at pos into the shared buffer; fewer at the end of the file.
const char *read_text_at(int fd, uint32_t pos) {
    char *buf = read_buffer();
    // Clearing the whole buffer first leaves a terminator after a short read.
    memset(buf, 0, MSG_BUFFER_BYTES);
    if (pos >= MS.file_size || lmf_seek(fd, (int32_t)pos, 0) != (int32_t)pos)
        return buf;
    int32_t got = lmf_read(fd, buf, MSG_BUFFER_BYTES - 1);
    if (got < 0)
        buf[0] = 0;
    buf[MSG_BUFFER_BYTES - 1] = 0;
    return buf;
}

// kind 0: v is an offset from A + B; kind 1: v is the number less 2000.
const char *msg_read_text(int kind, uint32_t v) {
    if (!MS.open)
        return empty_text();
    int fd = lmf_open(MS.path.c_str(), LMF_READ);
    if (fd < 0)
        return empty_text();
    const char *r = empty_text();
    uint32_t index_at = MS.a + MS.b;
    if (kind == 0) {
        r = read_text_at(fd, index_at + v);
    } else {
        uint8_t w[2];
        uint32_t first = 0;
        // Bytes 10 and 11 of the file tell where the first text begins. That value is used as a
        // file position as it stands, while the table entries read below are relative to a.
        if (lmf_seek(fd, 10, 0) == 10 && lmf_read(fd, w, 2) == 2)
            first = rd16(w);
        if (v == 0) {
            if (first >= MS.a && first < index_at)
                r = read_text_at(fd, first);
        } else {
            // The table of offsets ends where the first text begins.
            uint32_t entry = MS.a + 2 * v;
            // If the first offset is out of range, the table is taken to reach up to the index.
            // The position test below can then never pass, and the result stays empty.
            uint32_t table_end = first > MS.a && first <= index_at ? first : index_at;
            if (entry + 2 <= table_end && lmf_seek(fd, (int32_t)entry, 0) == (int32_t)entry &&
                lmf_read(fd, w, 2) == 2) {
                uint32_t pos = MS.a + rd16(w);
                if (pos >= table_end && pos < index_at)
                    r = read_text_at(fd, pos);
            }
        }
    }
    lmf_close(fd);
    return r;
}

void msg_reset() {
    // Pointers that msg_text returned for resident messages end here.
    free(MS.resident);
    MS.resident = nullptr;
    MS.resident_size = 0;
    MS.open = false;
    MS.path.clear();
    memset(MS.block, 0, sizeof MS.block);
}

} // namespace

int msg_file_open(const char *path) {
    // The previous file is dropped before the new one is checked, so after a failed open no
    // messages are available.
    msg_reset();
    int32_t size = lmf_size(path);
    if (size < 0)
        return 0;
    int fd = lmf_open(path, LMF_READ);
    if (fd < 0)
        return 0;
    uint8_t head[8];
    bool ok = lmf_read(fd, head, 8) == 8;
    uint32_t a = ok ? rd32(head) : 0, b = ok ? rd32(head + 4) : 0;
    // The sum is made in 64 bits so that large header values cannot wrap: 0xFFFFFFF0 + 0x20 would
    // come out as 16 in 32 bits and pass the size test.
    uint64_t index_at = (uint64_t)a + b;
    ok = ok && a >= 8 && index_at + MSG_INDEX_BYTES <= (uint64_t)size;
    ok = ok && lmf_seek(fd, (int32_t)index_at, 0) == (int32_t)index_at &&
         lmf_read(fd, MS.block, MSG_INDEX_BYTES) == (int32_t)MSG_INDEX_BYTES;
    uint16_t base = ok ? index_word(330) : 0;
    uint64_t res_at = index_at + base;
    // The resident block must start behind the index and before the end of the file, which also
    // makes its size at least 1.
    ok = ok && base >= MSG_INDEX_BYTES && res_at < (uint64_t)size;
    if (ok) {
        MS.resident_size = (uint32_t)((uint64_t)size - res_at);
        // The extra byte holds a terminator, so the last text ends even if the file has no zero
        // there.
        MS.resident = (uint8_t *)malloc(MS.resident_size + 1);
        ok = MS.resident && lmf_seek(fd, (int32_t)res_at, 0) == (int32_t)res_at &&
             lmf_read(fd, MS.resident, MS.resident_size) == (int32_t)MS.resident_size;
        if (MS.resident)
            MS.resident[MS.resident_size] = 0;
    }
    lmf_close(fd);
    // Any failed step lands here, and msg_reset frees a resident block that was allocated but not
    // filled.
    if (!ok) {
        msg_reset();
        return 0;
    }
    MS.open = true;
    MS.path = path;
    MS.a = a;
    MS.b = b;
    MS.file_size = (uint32_t)size;
    MS.base = base;
    return 1;
}

void msg_file_close(void) {
    msg_reset();
}

// Texts in the low and far ranges come back in the shared buffer and last only until the next
// lookup that uses it. Resident texts stay valid until the file is closed or another is opened.
// Numbers between the ranges give an empty text.
const char *msg_text(int n) {
    if (!MS.open || n < 0)
        return empty_text();
    if (n >= MSG_FAR_FIRST)
        return msg_read_text(1, (uint32_t)(n - MSG_FAR_FIRST));
    if (n >= MSG_RES_FIRST) {
        if (n > MSG_RES_LAST)
            return empty_text();
        // The first resident message uses word 330, which is also the base, so its text starts at
        // the beginning of the block. The second uses word 332, and so on.
        uint16_t off = index_word(330 + 2u * (uint32_t)(n - MSG_RES_FIRST));
        if (off < MS.base || (uint32_t)(off - MS.base) >= MS.resident_size)
            return empty_text();
        return (const char *)MS.resident + (off - MS.base);
    }
    if (n > MSG_LOW_LAST)
        return empty_text();
    return msg_read_text(0, index_word(2 + 2u * (uint32_t)n));
}

// Replaces the first %s only and copies everything else as it is, so "%s and %s" with "A" gives "A
// and %s". The result is cut to size - 1 characters and always terminated unless size is 0.
void util_subst_s(const char *format, char *out, uint32_t size, const char *s) {
    if (!size)
        return;
    uint32_t o = 0;
    bool done = false;
    const char *f = format ? format : "";
    while (*f && o + 1 < size) {
        if (!done && f[0] == '%' && f[1] == 's') {
            for (const char *p = s ? s : ""; *p && o + 1 < size; p++)
                out[o++] = *p;
            f += 2;
            done = true;
            continue;
        }
        out[o++] = *f++;
    }
    out[o] = 0;
}

int alert_msg(int default_button, int n) {
    if (g_shell_flags.automation_call)
        return 1;
    // The text is copied because it may lie in the shared buffer, which a further lookup during
    // the alert would overwrite.
    std::string text = msg_text(n);
    return alert_sink_show(default_button, n, text.c_str());
}

int alert_msg_s(int default_button, int n, const char *s) {
    if (g_shell_flags.automation_call)
        return 1;
    char out[MSG_BUFFER_BYTES + 128];
    std::string format = msg_text(n);
    util_subst_s(format.c_str(), out, sizeof out, s);
    return alert_sink_show(default_button, n, out);
}

int alert_once(int only_once, uint16_t bit, int n) {
    int answer = 0;
    // With only_once zero the alert is shown even if its bit is set. The bit is set in either
    // case, so a later once-only call stays quiet and returns 0.
    bool quiet =
        only_once && ((g_shell_flags.program_flags & PFLAG_NO_REPEATED_WARNINGS) || (g_once_mask & bit));
    if (!quiet)
        answer = alert_msg(1, n);
    g_once_mask |= bit;
    return answer;
}

int alert_once_1199(void) {
    // Messages 1199 and 1200 share one bit, so showing either silences the other's once-only form
    // until the bit is cleared.
    return alert_once(1, ONCE_RECORDS, 1199);
}

int alert_out_of_records(int only_once) {
    return alert_once(only_once, ONCE_RECORDS, 1200);
}

int app_internal_error(int code, const char *text) {
    // These codes have messages of their own and are shown even if their bit is already set;
    // setting it then quiets later once-only warnings of the same kind.
    switch (code) {
    case 9:
        alert_msg(1, 1198);
        g_once_mask |= ONCE_FAR_MEM;
        return 0;
    case 90:
        alert_msg(1, 1197);
        g_once_mask |= ONCE_FAR_MEM;
        return 0;
    case 900:
        alert_msg(1, 1196);
        g_once_mask |= ONCE_SWAP_IO;
        return 0;
    default:
        break;
    }
    g_shell_flags.program_flags |= PFLAG_KEEP_BACKUPS;
    char digits[5];
    const char *s = text ? text : "";
    // A nonzero code takes the place of the text, as four digits: 42 is shown as "0042".
    if (code != 0) {
        int_to_dec4((int16_t)code, digits);
        s = digits;
    }
    alert_msg_s(1, 62, s);
    return 0;
}

void app_zero_stomp_check(void) {
    // Done before the flag test, so the warnings are re-armed even when the area check is off.
    g_once_mask &= (uint16_t) ~(ONCE_RECORDS | ONCE_FAR_MEM | ONCE_SWAP_IO);
    if (!(g_shell_flags.program_flags & PFLAG_NULL_AREA_CHECK))
        return;
    uint8_t *a = near_arena();
    bool stomped = false;
    // Each byte of the null area should hold 1. Changed bytes are restored, so the next check
    // reports only new damage.
    for (uint32_t i = 0; i < NEAR_NULL_AREA; i++)
        if (a[i] != 1) {
            stomped = true;
            a[i] = 1;
        }
    if (stomped)
        app_internal_error(0, "Zero Stomp");
}

void msg_missing_string_alert(char *buffer, uint32_t size, unsigned id) {
    char text[200];
    snprintf(text, sizeof text,
             "LM was unable to find the needed resource string.\nPlease exit Lumatra immediately.\nString "
             "Resource #%u",
             id);
    alert_sink_message_box(text, nullptr, 0x1000 /* system modal */);
    if (buffer && size) {
        // Leaves a visible, terminated filler: a size of 5 gives "####".
        memset(buffer, '#', size - 1);
        buffer[size - 1] = 0;
    }
}

int16_t util_round16(int16_t v) {
    // Rounds to a multiple of 16, going up from a remainder of 4 rather than 8: 19 gives 16 and 20
    // gives 32. Working on the bit pattern treats negatives alike, so -13 gives -16 and -12 gives
    // 0.
    uint16_t u = (uint16_t)v;
    uint16_t down = (uint16_t)(u & ~15u);
    return (int16_t)((u & 15u) >= 4 ? (uint16_t)(down + 16) : down);
}
