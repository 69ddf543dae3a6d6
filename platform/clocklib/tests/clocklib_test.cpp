/*
 * Checks the clock library against fixed time zones, so that the expected texts and hours do not
 * depend on the host. Each test holds a ZoneGuard, which sets the zone and, at the end, returns to
 * UTC and the system clock; without it one test's zone or pinned time would leak into the next.
 */
#include "clocklib/clocklib.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

struct ZoneGuard {
    explicit ZoneGuard(const char *tz) {
        setenv("TZ", tz, 1);
        tzset();
    }
    ~ZoneGuard() {
        setenv("TZ", "UTC", 1);
        tzset();
        ClockUseSystem();
    }
};

} // namespace

TEST(ClockLib, TimeTextAndLocalTimeFollowTheZone) {
    struct Case {
        const char *tz;
        double value;
        const char *text;
        int hour;
    } cases[] = {
        {"UTC", 0, "Thu Jan  1 00:00:00 1970\n", 0},
        {"UTC", 1798416000.0 + 3723, "Mon Dec 28 01:02:03 2026\n", 1},
        {"CET-1", 0, "Thu Jan  1 01:00:00 1970\n", 1},
        {"UTC", -86400.0, "Wed Dec 31 00:00:00 1969\n", 0},
        {"UTC", 4102444800.0, "Fri Jan  1 00:00:00 2100\n", 0},
        // Values that no time_t holds are no time at all.
        {"UTC", 1e300, "Thu Jan  1 00:00:00 1970\n", 0},
        {"UTC", -1e19, "Thu Jan  1 00:00:00 1970\n", 0},
    };
    for (const Case &k : cases) {
        // POSIX zone strings count westwards, so "CET-1" lies one hour east of UTC and value 0
        // reads 01:00 there.
        ZoneGuard zone(k.tz);
        SCOPED_TRACE(k.text);
        EXPECT_STREQ(GETTLXCTIME(&k.value), k.text);
        EXPECT_EQ(strlen(GETTLXCTIME(&k.value)), 25u);
        EXPECT_EQ(GETTLXLOCALTIME(&k.value)->tm_hour, k.hour);
    }
}

TEST(ClockLib, MakeTimeInvertsLocalTime) {
    ZoneGuard zone("EST5EDT");
    // This is 2 July 2026, 09:46:40 in daylight saving time, so the round trip also needs mktime
    // to find the summer offset.
    double v = 1783000000.0;
    TLXTM tm = *GETTLXLOCALTIME(&v);
    EXPECT_DOUBLE_EQ(TLXMAKETIME(&tm), v);
    // Local midnight of that day, as callers compute "today".
    tm.tm_hour = tm.tm_min = tm.tm_sec = 0;
    double midnight = TLXMAKETIME(&tm);
    EXPECT_EQ(GETTLXLOCALTIME(&midnight)->tm_hour, 0);
    EXPECT_LE(midnight, v);
    EXPECT_GT(midnight, v - 86400);
}

TEST(ClockLib, NowCanBePinned) {
    ZoneGuard zone("UTC");
    ClockSetNow(1234.0);
    EXPECT_EQ(GETTLXTIME(), 1234.0);
    // The pin has to go first, because a fixed time wins over MIRVO_NOW.
    ClockUseSystem();
    setenv("MIRVO_NOW", "86400", 1);
    EXPECT_EQ(GETTLXTIME(), 86400.0);
    unsetenv("MIRVO_NOW");
    EXPECT_GT(GETTLXTIME(), 1.6e9);
}
