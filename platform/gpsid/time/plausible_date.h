// Which dates a fix may carry. No GPS receiver can date a fix before the
// GPS epoch, 1980-01-06; a date decades after the program was built is a
// receiver's clock gone wrong (unset, corrupt), not a time it could be at.
// The machine's clock is no judge: captures of any age are replayed.
#pragma once

#include <cstdint>
#include <string>

namespace kivlode::gpsid {

// The day this program was built (days from 1970-01-01).
int64_t BuildDay();

// The last year believed: the build's year and twenty more.
int LatestFixYear();

// Empty when a fix may carry the date; otherwise why not, in words
// ("is before the GPS epoch, 1980-01-06"). The date exists.
std::string ImplausibleDate(int year, int month, int day);

}  // namespace kivlode::gpsid
