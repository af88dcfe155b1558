/*
 * Converts between a date with clock fields and plain millisecond counts, by integer arithmetic
 * alone.
 */
#include "platform/gpsid/time/utc_time.h"

namespace kivlode::gpsid {

UtcTime UtcTimeOf(const CivilDate& date, int timeOfDayMs)
{
    UtcTime t;
    t.year = date.year;
    t.month = date.month;
    t.day = date.day;
    // 35585802 gives hour 9, minute 593 % 60 = 53, second 35585 % 60 = 5 and millisecond 802.
    t.hour = timeOfDayMs / 3600000;
    t.minute = timeOfDayMs / 60000 % 60;
    t.second = timeOfDayMs / 1000 % 60;
    t.millisecond = timeOfDayMs % 1000;
    return t;
}

int64_t MsSinceEpoch(const UtcTime& t)
{
    return ((DaysFromCivil(t.year, t.month, t.day) * 24 + t.hour) * 60 + t.minute) * 60000 + t.second * 1000 +
           t.millisecond;
}

}  // namespace kivlode::gpsid
