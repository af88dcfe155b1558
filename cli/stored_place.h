// The destination record as the command-line words see it: whole, absent,
// or damaged, with what is wrong with it.
#pragma once

#include <windows.h>

#include <string>

enum class StoredPlaceState { Present, Missing, Damaged };

struct StoredPlace {
    SYSTEMTIME utc;
    double latitude;
    double longitude;
    std::string problem;  // when Damaged: which values, and why
};

// Reads the record through LoadDestination. Missing: no value of the eight
// is there. Damaged: some are missing, not of their type, or out of range
// (a month of 13, a latitude beyond 90, a day the month does not have).
StoredPlaceState ReadStoredPlace(StoredPlace* place);
