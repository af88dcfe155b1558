// A time of day on a civil date, to the millisecond, as a fix is dated.
#pragma once

#include <cstdint>

#include "platform/gpsid/time/civil_date.h"

namespace kivlode::gpsid {

struct UtcTime {
    int year = 0;
    int month = 0;  // 1..12
    int day = 0;    // 1..31
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
};

// timeOfDayMs (milliseconds into the day) on date.
UtcTime UtcTimeOf(const CivilDate& date, int timeOfDayMs);

// Milliseconds since 1970-01-01T00:00:00Z.
int64_t MsSinceEpoch(const UtcTime& time);

}  // namespace kivlode::gpsid
