// The destination record as the command-line words see it: whole, absent,
// or damaged, with what is wrong with it.
#pragma once

#include <windows.h>

#include <string>

enum class StoredPlaceState { Present, Missing, Damaged, Busy };

struct StoredPlace {
    SYSTEMTIME utc;
    double latitude;
    double longitude;
    DWORD uncertaintyCm;  // 0: the record does not say
    std::string problem;  // when Damaged: which values, and why; when Busy: who holds the record
};

// Reads the record the guidance window goes by (ReadDestination). Missing:
// no value of the eight is there. Damaged: not a whole record (some values
// missing, not of their type, or out of range: a month of 13, a latitude
// beyond 90, a day the month does not have, a coordinate of 0). Busy: the
// record's lock could not be had, so nothing is known of the record.
StoredPlaceState ReadStoredPlace(StoredPlace* place);
