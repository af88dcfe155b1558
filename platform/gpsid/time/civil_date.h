// Dates of the proleptic Gregorian calendar as day counts, for the
// decoders' date checks and rollovers and the driver's day of the week.
#pragma once

#include <cstdint>

namespace kivlode::gpsid {

struct CivilDate {
    int year;
    int month;
    int day;
};

// Days from 1970-01-01 of a civil date, and back; valid for any year of the
// proleptic Gregorian calendar.
int64_t DaysFromCivil(int year, int month, int day);
void CivilFromDays(int64_t days, int* year, int* month, int* day);
// Whether the date exists: a month of 1 to 12 that has that day.
bool IsCivilDate(int year, int month, int day);
// 0 = Sunday.
int DayOfWeek(int year, int month, int day);

}  // namespace kivlode::gpsid
