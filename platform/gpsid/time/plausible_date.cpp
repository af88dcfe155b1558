/*
 * Holds a fix's date between two bounds, the GPS epoch and a last year derived from the compiler's
 * __DATE__ for this source; the build day and that year are each worked out once and kept.
 */
#include "platform/gpsid/time/plausible_date.h"

#include <string_view>

#include "platform/gpsid/time/civil_date.h"

namespace kivlode::gpsid {
namespace {

constexpr int kYearsAfterBuild = 20;

}  // namespace

int64_t BuildDay()
{
    // __DATE__ is "Mmm dd yyyy", the day with a space before one digit.
    static const int64_t day = [] {
        constexpr std::string_view kMonths = "JanFebMarAprMayJunJulAugSepOctNovDec";
        const std::string_view date = __DATE__;
        // The names are three letters each, so the offset gives the month: "Mar" is found at 6,
        // and 6 / 3 + 1 = 3.
        const int month = static_cast<int>(kMonths.find(date.substr(0, 3)) / 3) + 1;
        const int dayOfMonth = (date[4] == ' ' ? 0 : date[4] - '0') * 10 + (date[5] - '0');
        int year = 0;
        for (const char c : date.substr(7, 4))
            year = year * 10 + (c - '0');
        return DaysFromCivil(year, month, dayOfMonth);
    }();
    return day;
}

int LatestFixYear()
{
    static const int year = [] {
        int built = 0, month = 0, day = 0;
        CivilFromDays(BuildDay(), &built, &month, &day);
        return built + kYearsAfterBuild;
    }();
    return year;
}

std::string ImplausibleDate(int year, int month, int day)
{
    // Month and day matter only in 1980; the upper bound is a whole year, so 31 December of
    // LatestFixYear() still passes.
    if (year < 1980 || (year == 1980 && month == 1 && day < 6))
        return "is before the GPS epoch, 1980-01-06";
    if (year > LatestFixYear())
        return "is after " + std::to_string(LatestFixYear()) + ", " + std::to_string(kYearsAfterBuild) +
               " years after this program was built";
    return {};
}

}  // namespace kivlode::gpsid
