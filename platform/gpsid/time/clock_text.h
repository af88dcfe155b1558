// The pieces of a written time that NMEA and gpsd share: fixed-width
// digits, and a time of day with an optional fraction of a second.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace kivlode::gpsid {

// The number that count digits from `from` on spell; -1 when one is not a
// digit. The caller has checked that they are there.
int Digits(std::string_view text, std::size_t from, std::size_t count);

// Milliseconds into the day of hour:minute:second and a fraction (empty,
// or "." and at least one digit; past milliseconds they are dropped);
// nothing when a part is out of range. A leap second counts as the last
// millisecond of its minute.
std::optional<int> TimeOfDayMs(int hour, int minute, int second, std::string_view fraction);

}  // namespace kivlode::gpsid
