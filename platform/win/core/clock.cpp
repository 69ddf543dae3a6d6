// The platform's one clock: driven by tests and scripts, or real on request.
#include "win/clock.h"

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <time.h>

namespace {

// 1994-01-03 09:00:00 UTC, a Monday morning.
constexpr int64_t k_driven_epoch = 757587600;

// In driven mode the Unix time is driven_unix plus the whole seconds in driven_ms; start is the
// zero point of the real millisecond count.
struct ClockState {
    bool initialised = false;
    bool real = false;
    uint32_t driven_ms = 0;
    int64_t driven_unix = k_driven_epoch;
    timespec start{};
};

ClockState g_clock;

// Each public entry reaches this first; the environment is read once.
void clock_init() {
    if (g_clock.initialised)
        return;
    g_clock.initialised = true;
    const char *mode = std::getenv("MIRVO_CLOCK");
    g_clock.real = mode != nullptr && std::strcmp(mode, "real") == 0;
    clock_gettime(CLOCK_MONOTONIC, &g_clock.start);
}

} // namespace

extern "C" {

uint32_t win_clock_ms(void) {
    clock_init();
    if (!g_clock.real)
        return g_clock.driven_ms;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // The nanosecond part may be negative: from 10.9 s to 12.1 s is 2000 - 800 = 1200 ms. The
    // 32-bit result wraps after about 49.7 days.
    int64_t ms =
        (int64_t)(now.tv_sec - g_clock.start.tv_sec) * 1000 + (now.tv_nsec - g_clock.start.tv_nsec) / 1000000;
    return (uint32_t)ms;
}

int64_t win_clock_unix_time(void) {
    clock_init();
    if (g_clock.real)
        return (int64_t)time(nullptr);
    return g_clock.driven_unix + g_clock.driven_ms / 1000;
}

void win_clock_advance(uint32_t ms) {
    clock_init();
    if (!g_clock.real)
        g_clock.driven_ms += ms;
}

int win_clock_is_real(void) {
    clock_init();
    return g_clock.real ? 1 : 0;
}

void win_clock_set_real(int real) {
    clock_init();
    g_clock.real = real != 0;
}

void win_clock_set_unix_time(int64_t seconds) {
    clock_init();
    // Time already driven is taken off, so the clock reads seconds right away: 1000 set at 5000 ms
    // stores 995.
    g_clock.driven_unix = seconds - g_clock.driven_ms / 1000;
}

void win_clock_sleep(uint32_t ms) {
    clock_init();
    // A driven clock neither waits nor moves here.
    if (!g_clock.real || ms == 0)
        return;
    timespec ts{};
    ts.tv_sec = ms / 1000;
    ts.tv_nsec = (long)(ms % 1000) * 1000000L;
    nanosleep(&ts, nullptr);
}

void win_clock_dos_datetime(uint16_t *date, uint16_t *time_word) {
    time_t t = (time_t)win_clock_unix_time();
    tm local{};
    localtime_r(&t, &local);
    int year = local.tm_year + 1900;
    // The year has seven bits counted from 1980, hence the range up to 2107.
    if (year < 1980)
        year = 1980;
    if (year > 2107)
        year = 2107;
    // 3 January 1994 packs as 14<<9 | 1<<5 | 3 = 0x1C23.
    if (date)
        *date = (uint16_t)(((year - 1980) << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday);
    // Seconds are stored halved to fit five bits.
    if (time_word)
        *time_word = (uint16_t)((local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2));
}

} // extern "C"
