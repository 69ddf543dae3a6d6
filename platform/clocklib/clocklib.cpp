// The date and time library over the host clock and time zone.
#include "clocklib/clocklib.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <sys/time.h>

namespace {

// One state serves the whole process. GETTLXLOCALTIME and GETTLXCTIME hand out pointers into it,
// so the next call overwrites the earlier answer, and the text call also overwrites the local
// time. A caller that needs two times at once copies the first.
struct ClockState {
    bool fixed = false;
    double now = 0;
    TLXTM local{};
    char ctext[160] = {0};
};

ClockState clock_state;

time_t to_time_t(double value) {
    // Outside the range of time_t the conversion is undefined: such a value
    // is taken as no time at all, as an infinite one is.
    if (!std::isfinite(value) || std::fabs(value) >= 9.0e18)
        return 0;
    // Floor rather than a plain cast, which would round towards zero: -0.5 becomes -1, the last
    // second of 1969, and not 0.
    return (time_t)std::floor(value);
}

} // namespace

extern "C" {

double GETTLXTIME(void) {
    if (clock_state.fixed)
        return clock_state.now;
    const char *env = getenv("MIRVO_NOW");
    if (env && *env) {
        char *end = nullptr;
        double v = strtod(env, &end);
        // When strtod finds no number it leaves end at the start, and the system clock is used
        // instead. Text after the number is ignored, so "86400x" counts as 86400.
        if (end != env)
            return v;
    }
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    return (double)tv.tv_sec;
}

TLXTM *GETTLXLOCALTIME(const double *value) {
    time_t t = to_time_t(value ? *value : GETTLXTIME());
    struct tm tm;
    // A time whose year does not fit the fields gives midnight of 1 January 1970, since tm_year
    // counts from 1900.
    if (!localtime_r(&t, &tm)) {
        clock_state.local = TLXTM{};
        clock_state.local.tm_mday = 1;
        clock_state.local.tm_year = 70;
        return &clock_state.local;
    }
    TLXTM &o = clock_state.local;
    o.tm_sec = tm.tm_sec;
    o.tm_min = tm.tm_min;
    o.tm_hour = tm.tm_hour;
    o.tm_mday = tm.tm_mday;
    o.tm_mon = tm.tm_mon;
    o.tm_year = tm.tm_year;
    o.tm_wday = tm.tm_wday;
    o.tm_yday = tm.tm_yday;
    o.tm_isdst = tm.tm_isdst;
    return &o;
}

double TLXMAKETIME(TLXTM *local) {
    if (!local)
        return -1;
    struct tm tm = {};
    tm.tm_sec = local->tm_sec;
    tm.tm_min = local->tm_min;
    tm.tm_hour = local->tm_hour;
    tm.tm_mday = local->tm_mday;
    tm.tm_mon = local->tm_mon;
    tm.tm_year = local->tm_year;
    // The caller's tm_isdst is not used: -1 makes mktime work out from the zone whether daylight
    // saving time applies on that date.
    tm.tm_isdst = -1;
    time_t t = mktime(&tm);
    // The normalised fields go back to the caller: 32 January comes back as 1 February, with its
    // weekday and day of the year filled in.
    local->tm_sec = tm.tm_sec;
    local->tm_min = tm.tm_min;
    local->tm_hour = tm.tm_hour;
    local->tm_mday = tm.tm_mday;
    local->tm_mon = tm.tm_mon;
    local->tm_year = tm.tm_year;
    local->tm_wday = tm.tm_wday;
    local->tm_yday = tm.tm_yday;
    local->tm_isdst = tm.tm_isdst;
    return (double)t;
}

char *GETTLXCTIME(const double *value) {
    static const char days[7][4] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char months[12][4] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const TLXTM *tm = GETTLXLOCALTIME(value);
    int wday = tm->tm_wday >= 0 && tm->tm_wday < 7 ? tm->tm_wday : 0;
    int mon = tm->tm_mon >= 0 && tm->tm_mon < 12 ? tm->tm_mon : 0;
    snprintf(clock_state.ctext, sizeof clock_state.ctext, "%s %s %2d %02d:%02d:%02d %4d\n", days[wday],
             months[mon], tm->tm_mday, tm->tm_hour, tm->tm_min, tm->tm_sec, 1900 + tm->tm_year);
    return clock_state.ctext;
}

void ClockSetNow(double value) {
    clock_state.fixed = true;
    clock_state.now = value;
}

void ClockUseSystem(void) {
    clock_state.fixed = false;
}

} // extern "C"
