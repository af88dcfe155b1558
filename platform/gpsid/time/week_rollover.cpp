/*
 * Moves a fix's day forward by whole eras in one division, and picks the reference day it is
 * measured against.
 */
#include "platform/gpsid/time/week_rollover.h"

#include <algorithm>

#include "platform/gpsid/time/civil_date.h"
#include "platform/gpsid/time/plausible_date.h"

namespace kivlode::gpsid {

int64_t ResolveWeekRollover(int64_t fixDay, int64_t referenceDay)
{
    const int64_t earliest = referenceDay - kGpsEraDays / 2;
    if (fixDay >= earliest)
        return fixDay;
    // Rounded up: a day 1 short of earliest moves (1 + 7167) / 7168 = 1 era, one 7169 short moves
    // 2.
    const int64_t eras = (earliest - fixDay + kGpsEraDays - 1) / kGpsEraDays;
    return fixDay + eras * kGpsEraDays;
}

int64_t RolloverReferenceDay(int64_t machineDay, int64_t buildDay)
{
    int year = 0, month = 0, day = 0;
    CivilFromDays(machineDay, &year, &month, &day);
    if (!ImplausibleDate(year, month, day).empty())
        return buildDay;
    return std::max(machineDay, buildDay);
}

}  // namespace kivlode::gpsid
