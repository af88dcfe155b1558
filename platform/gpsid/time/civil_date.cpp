/*
 * Converts between civil dates and day counts by arithmetic on 400-year eras of 146097 days. Years
 * are counted from March, so a leap day comes last. The date check and the weekday are built on
 * these conversions.
 */
#include "platform/gpsid/time/civil_date.h"

namespace kivlode::gpsid {

// Howard Hinnant's days_from_civil and civil_from_days.
int64_t DaysFromCivil(int year, int month, int day)
{
    const int64_t y = static_cast<int64_t>(year) - (month <= 2 ? 1 : 0);
    // Division truncates toward zero, hence the shift for negative years: y = -1 gives era -1 and
    // yearOfEra 399.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yearOfEra = y - era * 400;
    const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

void CivilFromDays(int64_t days, int* year, int* month, int* day)
{
    days += 719468;
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const int64_t dayOfEra = days - era * 146097;
    const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const int64_t monthIndex = (5 * dayOfYear + 2) / 153;
    *day = static_cast<int>(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
    *month = static_cast<int>(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
    *year = static_cast<int>(yearOfEra + era * 400 + (*month <= 2 ? 1 : 0));
}

bool IsCivilDate(int year, int month, int day)
{
    if (month < 1 || month > 12 || day < 1)
        return false;
    int year2 = 0, month2 = 0, day2 = 0;
    // A day the month lacks rolls over: 30 February 2023 comes back as 2 March and fails the
    // comparison.
    CivilFromDays(DaysFromCivil(year, month, day), &year2, &month2, &day2);
    return month2 == month && day2 == day;
}

int DayOfWeek(int year, int month, int day)
{
    const int64_t days = DaysFromCivil(year, month, day);
    // Day 0 is a Thursday, 4. The second branch keeps negative remainders in range: day -5 gives 0
    // + 6, Saturday.
    return static_cast<int>(days >= -4 ? (days + 4) % 7 : (days + 5) % 7 + 6);
}

}  // namespace kivlode::gpsid
