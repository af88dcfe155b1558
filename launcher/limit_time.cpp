/*
 * Turns a typed clock time into UTC seconds by the local zone's rules, and formats such seconds as
 * UTC or local text.
 */
#include "launcher/limit_time.h"

namespace kivlode::launcher {

std::optional<time_t> NextLocalTime(std::string_view text, time_t now, std::string* problem)
{
    const std::optional<limit::ClockTime> clock = limit::ParseClockTime(text, problem);
    if (!clock)
        return std::nullopt;
    tm local;
    localtime_r(&now, &local);
    // Tries today first: at 20:00, "19:30" is already past, so the second round gives tomorrow's.
    // mktime carries a day beyond the month's end into the next month.
    for (int days = 0;; ++days) {
        tm wanted = local;
        wanted.tm_mday += days;
        wanted.tm_hour = clock->hour;
        wanted.tm_min = clock->minute;
        wanted.tm_sec = 0;
        // Whether summer time holds that day is the zone's to say.
        wanted.tm_isdst = -1;
        const time_t at = mktime(&wanted);
        // Strictly later, so a time equal to now moves on to the next day.
        if (at > now)
            return at;
    }
}

namespace {

std::string UtcText(time_t time, const char* format)
{
    tm utc;
    gmtime_r(&time, &utc);
    char text[40];
    std::strftime(text, sizeof text, format, &utc);
    return text;
}

}  // namespace

std::string IsoUtc(time_t time)
{
    return UtcText(time, "%Y-%m-%dT%H:%M:%SZ");
}

std::string CalendarUtc(time_t time)
{
    return UtcText(time, "%Y-%m-%d %H:%M:%S UTC");
}

std::string LocalClock(time_t time)
{
    tm local;
    localtime_r(&time, &local);
    char text[16];
    std::strftime(text, sizeof text, "%H:%M", &local);
    return text;
}

}  // namespace kivlode::launcher
