// Whether a record read from the registry is one a store could have made.
#pragma once

#include <string>

#include "store/record_values.h"

// What is wrong with the reading, value by value, in words ("TimeMonth is
// 13, outside 1 to 12; lat is missing or not an 8-byte REG_BINARY"); empty
// for a whole record: all eight values there, each in its range, on a date
// that exists and a fix may carry (platform/gpsid/time/plausible_date.h),
// and neither coordinate zero, which no valid fix has.
std::wstring RecordProblems(const RecordReading& reading);

bool IsWholeRecord(const RecordReading& reading);

// Takes each value found outside its range (a month of 13, a latitude of
// 95 or not a number) for one not found, as a value of the wrong type is.
void ForgetValuesOutOfRange(RecordReading* reading);
