// Times written as gpsd writes them, ISO 8601 in UTC.
#pragma once

#include <string>
#include <string_view>

#include "platform/gpsid/time/utc_time.h"

namespace kivlode::gpsid {

// "2026-11-22T09:53:05.802Z"; the fraction is optional. On failure
// *implausible says why a fix may not carry the date, or is empty when the
// text is no time at all.
bool ReadIsoTime(std::string_view text, UtcTime* out, std::string* implausible);

}  // namespace kivlode::gpsid
