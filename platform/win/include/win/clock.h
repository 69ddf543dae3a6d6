// The platform's one clock. Timers, GetTickCount, message times, "now" and
// the DOS date and time all read it, so that tests can drive time.
//
// Driven (the default): time stands still until win_clock_advance moves it,
// and nothing ever waits. Real (MIRVO_CLOCK=real in the environment, or
// win_clock_set_real): milliseconds since start and the wall clock.
#pragma once

#include <cstdint>

extern "C" {

uint32_t win_clock_ms(void);         // milliseconds since the platform started
int64_t win_clock_unix_time(void);   // seconds since 1970-01-01 00:00 UTC
void win_clock_advance(uint32_t ms); // driven clock only
int win_clock_is_real(void);
void win_clock_set_real(int real);
// Sets the driven clock's calendar time (seconds since 1970, UTC); the
// driven clock starts at 1994-01-03 09:00:00 UTC.
void win_clock_set_unix_time(int64_t seconds);
// Waits on the real clock up to ms milliseconds; on the driven clock, returns at once.
void win_clock_sleep(uint32_t ms);

// The DOS date and time words of the clock's local time (TZ is honoured):
// date = (year - 1980) << 9 | month << 5 | day; time = hour << 11 | minute << 5 | second / 2.
void win_clock_dos_datetime(uint16_t *date, uint16_t *time);

} // extern "C"
