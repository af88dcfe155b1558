// What the driver did with its input, for tests and diagnosis: an addition
// to the driver's interface, not used by the program.
#pragma once

#include <windows.h>

struct GPS_INPUT_COUNTERS {
    ULONGLONG sentences;  // sentences or reports used
    ULONGLONG ignored;    // well formed, of no use (other types, comments)
    ULONGLONG checksumErrors;
    ULONGLONG malformed;  // fields missing, not a number, out of range
    ULONGLONG overlong;
    ULONGLONG garbage;      // binary bytes, text that is no sentence
    ULONGLONG epochs;       // epochs of new data, each counted; signalled at most every 40 ms
    ULONGLONG connections;  // times the source was opened or connected
    ULONGLONG outages;      // times it could not be opened or was lost
};

// ERROR_SUCCESS; ERROR_INVALID_PARAMETER for a null record;
// ERROR_INVALID_HANDLE for a device that is not open.
DWORD GPSGetInputCounters(HANDLE device, GPS_INPUT_COUNTERS* counters);
