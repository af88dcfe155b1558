#pragma once
// What a person writes for a parking time limit: a duration ("1h30m") or a
// time of day ("18:30"). Read alike by the Linux launcher and kivlode-cli.
#include <optional>
#include <string>
#include <string_view>

namespace kivlode::limit {

// No parking limit or reminder is longer: a longer one is a slip.
inline constexpr long kLongestLimitS = 7 * 86400;

// "90s", "45m", "2h", "1h30m": hours, minutes and seconds in that order,
// each once, 1 s to 7 days in all. The seconds, or nullopt and why not in
// *problem.
std::optional<long> ParseDuration(std::string_view text, std::string* problem);

struct ClockTime {
    int hour;
    int minute;
};

// "HH:MM" (or "H:MM"), 00:00 to 23:59. nullopt and why not in *problem.
std::optional<ClockTime> ParseClockTime(std::string_view text, std::string* problem);

}  // namespace kivlode::limit
