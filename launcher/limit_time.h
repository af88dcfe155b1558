#pragma once
// The times of a parking limit: the next HH:MM of the local clock, and the
// texts that show them. Every time is kept as UTC seconds; the local clock
// is only read and shown.
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include "limit/limit_input.h"
#include "limit/span_text.h"

namespace kivlode::launcher {

// Read alike by kivlode-cli on Windows.
using limit::kLongestLimitS;
using limit::ParseDuration;
using limit::SpanText;

// "HH:MM" (or "H:MM") of the local clock: the next such time after now, so
// never one past. nullopt and why not in *problem.
std::optional<time_t> NextLocalTime(std::string_view text, time_t now, std::string* problem);

// "2027-01-03T19:30:00Z".
std::string IsoUtc(time_t time);

// "2027-01-03 19:30:00 UTC", as a systemd timer's OnCalendar takes it.
std::string CalendarUtc(time_t time);

// "19:30" on the local clock.
std::string LocalClock(time_t time);

}  // namespace kivlode::launcher
