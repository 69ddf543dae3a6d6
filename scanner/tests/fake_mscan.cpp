// The fake scanner library.
#include "fake_mscan.h"

#include "mscan/gmem.h"

#include <cstring>

namespace {

// Stands in for the scanner library: each entry point answers from one shared FakeMscan and
// records there what it was asked. A start copies the parameters and rewinds the line count, reads
// then hand out a computed pattern until the lines run out, and a reset rewinds too. Handles
// passed in are first checked for leftover locks, before the fake takes its own.
void check_unlocked(HGLOBAL h) {
    if (h && gmem_lock_count(h) != 0)
        fake_mscan().locked_at_call = true;
}

} // namespace

FakeMscan &fake_mscan() {
    static FakeMscan fake;
    return fake;
}

void fake_mscan_clear() {
    FakeMscan &f = fake_mscan();
    // The handle must be freed before the assignment below overwrites it.
    if (f.tables)
        gmem_free(f.tables);
    f = FakeMscan();
}

uint8_t fake_mscan_pixel(uint32_t y, uint32_t x) {
    return (uint8_t)(y * 7 + x + 1);
}

extern "C" {

int16_t mscan_reset(HWND, HGLOBAL desc) {
    check_unlocked(desc);
    fake_mscan().resets++;
    fake_mscan().delivered = 0;
    return fake_mscan().reset_answer;
}

int16_t mscan_configure(HWND, HGLOBAL cfg) {
    check_unlocked(cfg);
    return 0;
}

int16_t mscan_get_params(HWND, HGLOBAL params, uint16_t) {
    check_unlocked(params);
    FakeMscan &f = fake_mscan();
    SCANPARAMS *p = (SCANPARAMS *)gmem_lock(params);
    if (!p)
        return MSCAN_ERR_BAD_BLOCK;
    memset(p, 0, sizeof *p);
    p->data_type = SCAN_TYPE_COLOR;
    p->byte11 = 128;
    p->resolution = 75;
    p->speed = 1;
    p->bitonal_polarity = f.polarity;
    p->colors = SCAN_COLORS_RGB;
    gmem_unlock(params);
    return f.params_answer;
}

int32_t mscan_start(HWND, HGLOBAL params) {
    check_unlocked(params);
    FakeMscan &f = fake_mscan();
    f.starts++;
    // A negative count is never decremented, so it refuses every start.
    if (f.not_ready_starts != 0) {
        if (f.not_ready_starts > 0)
            f.not_ready_starts--;
        return (int32_t)((uint32_t)(uint16_t)MSCAN_ERR_NOT_READY << 16);
    }
    SCANPARAMS *p = (SCANPARAMS *)gmem_lock(params);
    f.started = *p;
    gmem_unlock(params);
    f.delivered = 0;
    // Lines go in the high word, bytes per line in the low: 5 and 10 give 0x0005000A.
    return (int32_t)(((uint32_t)f.lines << 16) | f.bytes);
}

int16_t mscan_read_lines(HWND, HGLOBAL request) {
    check_unlocked(request);
    FakeMscan &f = fake_mscan();
    SCANLINEREQ *req = (SCANLINEREQ *)gmem_lock(request);
    uint32_t buffer = req->buffer;
    uint16_t n = req->lines;
    gmem_unlock(request);
    // Recorded before the clamp, so a request for 2 with one line left still shows as 2.
    f.requests.push_back(n);
    if (n > f.lines - f.delivered)
        n = (uint16_t)(f.lines - f.delivered);
    uint8_t *out = (uint8_t *)gmem_resolve(buffer, (uint32_t)n * f.bytes);
    if (n && !out) {
        f.bad_buffer = true;
        return MSCAN_ERR_BAD_BLOCK;
    }
    for (uint32_t i = 0; i < n; i++, f.delivered++)
        for (uint32_t x = 0; x < f.bytes; x++)
            out[i * f.bytes + x] = fake_mscan_pixel(f.delivered, x);
    // A read past the end delivers nothing and gets this answer again.
    return f.delivered == f.lines ? MSCAN_LAST_LINE : 0;
}

int16_t mscan_describe(HWND, HGLOBAL desc) {
    check_unlocked(desc);
    FakeMscan &f = fake_mscan();
    // Allocated once and reused until fake_mscan_clear; the contents are copied afresh on each
    // call.
    if (!f.tables)
        f.tables = gmem_alloc(sizeof f.halftone);
    uint8_t *t = (uint8_t *)gmem_lock(f.tables);
    memcpy(t, f.halftone, sizeof f.halftone);
    gmem_unlock(f.tables);
    SCANDESC *d = (SCANDESC *)gmem_lock(desc);
    d->halftone_table = gmem_far(f.tables, 0);
    d->area_units = 1000;
    gmem_unlock(desc);
    return 0;
}

} // extern "C"
