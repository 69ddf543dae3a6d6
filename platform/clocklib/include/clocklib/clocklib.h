// Date and time calls of the database programs. A time value is an 8-byte
// float counting seconds since 1970-01-01 00:00 UTC; broken-down times are
// local times of the process's time zone.
#pragma once

#include <cstdint>

extern "C" {

typedef struct tagTLXTM {
    int tm_sec;   // 0-60
    int tm_min;   // 0-59
    int tm_hour;  // 0-23
    int tm_mday;  // 1-31
    int tm_mon;   // 0-11
    int tm_year;  // years since 1900
    int tm_wday;  // 0 Sunday
    int tm_yday;  // 0-365
    int tm_isdst; // daylight saving time in effect; negative: unknown
} TLXTM;

// The current time value. It comes from the system clock unless a fixed
// time is set (ClockSetNow) or the environment variable MIRVO_NOW holds a
// number of seconds since 1970.
double GETTLXTIME(void);

// The local time of a time value (kept in one buffer of the library).
TLXTM *GETTLXLOCALTIME(const double *value);

// The time value of a local time; the fields may lie outside their ranges
// and are normalised as mktime does.
double TLXMAKETIME(TLXTM *local);

// The 26-byte text "Www Mmm dd hh:mm:ss yyyy\n" of a time value's local
// time (kept in one buffer of the library).
char *GETTLXCTIME(const double *value);

// Pins the current time (for scripted runs); ClockUseSystem goes back to
// the system clock.
void ClockSetNow(double value);
void ClockUseSystem(void);

} // extern "C"
