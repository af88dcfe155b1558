#include "platform/gpsid/time/week_rollover.h"

#include <algorithm>
#include <string_view>

#include "platform/gpsid/time/civil_date.h"
#include "platform/gpsid/time/plausible_date.h"

namespace kivlode::gpsid {

int64_t ResolveWeekRollover(int64_t fixDay, int64_t referenceDay)
{
    const int64_t earliest = referenceDay - kGpsEraDays / 2;
    if (fixDay >= earliest)
        return fixDay;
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

int64_t BuildDay()
{
    // __DATE__ is "Mmm dd yyyy", the day with a space before one digit.
    static const int64_t day = [] {
        constexpr std::string_view kMonths = "JanFebMarAprMayJunJulAugSepOctNovDec";
        const std::string_view date = __DATE__;
        const int month = static_cast<int>(kMonths.find(date.substr(0, 3)) / 3) + 1;
        const int dayOfMonth = (date[4] == ' ' ? 0 : date[4] - '0') * 10 + (date[5] - '0');
        int year = 0;
        for (const char c : date.substr(7, 4))
            year = year * 10 + (c - '0');
        return DaysFromCivil(year, month, dayOfMonth);
    }();
    return day;
}

}  // namespace kivlode::gpsid
