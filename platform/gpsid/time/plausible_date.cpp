#include "platform/gpsid/time/plausible_date.h"

#include <cstdlib>

namespace kivlode::gpsid {
namespace {

constexpr int kYearsAfterBuild = 20;

}  // namespace

int LatestFixYear()
{
    // __DATE__ is "Mmm dd yyyy".
    static const int year = std::atoi(&__DATE__[7]) + kYearsAfterBuild;
    return year;
}

std::string ImplausibleDate(int year, int month, int day)
{
    if (year < 1980 || (year == 1980 && month == 1 && day < 6))
        return "is before the GPS epoch, 1980-01-06";
    if (year > LatestFixYear())
        return "is after " + std::to_string(LatestFixYear()) + ", " + std::to_string(kYearsAfterBuild) +
               " years after this program was built";
    return {};
}

}  // namespace kivlode::gpsid
