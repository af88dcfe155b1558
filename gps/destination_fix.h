// The stored destination: plain data, without the platform's headers, so
// that pure code built on the host can read it too. Each field is one value
// of the registry record (RECORD_VALUES, store/record_values.h); the store
// does not build until a new field has its value there.
#pragma once

#include <cstdint>

struct DestinationFix {
    uint32_t year;
    uint32_t month;
    uint32_t day;
    uint32_t hour;
    uint32_t minute;
    uint32_t second;
    double latitude;   // degrees, north positive
    double longitude;  // degrees, east positive

    bool operator==(const DestinationFix&) const = default;
};
