// The record's time as the platform's SYSTEMTIME, and a record made from one:
// the one place either way, so that a field of the record is never left out.
#pragma once

#include <windows.h>

#include "gps/destination_fix.h"

// The record's date and time, with day of week and milliseconds 0. Each
// field is cut to a WORD, as SYSTEMTIME holds it: check the ranges first
// where a year of 0x10000 must not read as 0.
SYSTEMTIME RecordTime(const DestinationFix& record);

// The record of a fix taken at utc, to the second, at latitude and longitude.
DestinationFix RecordOf(const SYSTEMTIME& utc, double latitude, double longitude);
