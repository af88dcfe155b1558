/*
 * Converts between seconds since 1970 and Windows' own time types, and finds the next moment at
 * which the local clock shows a given time. Everything passes through FILETIME, which counts ticks
 * of 100 nanoseconds from 1601. Fractions of a second are dropped on the way to seconds.
 */
#include "cli/limit_clock.h"

#include <cstdio>

namespace {

// Seconds from 1601, where FILETIME counts from, to 1970.
constexpr LONGLONG UNIX_EPOCH_IN_FILETIME_S = 11644473600LL;
constexpr LONGLONG TICKS_PER_SECOND = 10000000LL;

LONGLONG UnixOfFileTime(const FILETIME& time)
{
    // The two halves are joined through the union, as a FILETIME need not be aligned for a 64-bit
    // read.
    const ULARGE_INTEGER ticks{{time.dwLowDateTime, time.dwHighDateTime}};
    return static_cast<LONGLONG>(ticks.QuadPart / TICKS_PER_SECOND) - UNIX_EPOCH_IN_FILETIME_S;
}

FILETIME FileTimeOfUnix(LONGLONG seconds)
{
    ULARGE_INTEGER ticks;
    ticks.QuadPart = static_cast<ULONGLONG>(seconds + UNIX_EPOCH_IN_FILETIME_S) * TICKS_PER_SECOND;
    return {ticks.LowPart, ticks.HighPart};
}

}  // namespace

LONGLONG UnixNow()
{
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    return UnixOfFileTime(now);
}

SYSTEMTIME UtcOfUnix(LONGLONG seconds)
{
    const FILETIME file = FileTimeOfUnix(seconds);
    SYSTEMTIME utc{};
    FileTimeToSystemTime(&file, &utc);
    return utc;
}

std::string LocalClockText(LONGLONG seconds)
{
    const SYSTEMTIME utc = UtcOfUnix(seconds);
    SYSTEMTIME local{};
    // Null stands for the zone set on this machine.
    SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local);
    char text[8];
    std::snprintf(text, sizeof text, "%02u:%02u", local.wHour, local.wMinute);
    return text;
}

LONGLONG NextLocalTime(const kivlode::limit::ClockTime& clock, LONGLONG now)
{
    SYSTEMTIME today;
    const SYSTEMTIME utcNow = UtcOfUnix(now);
    SystemTimeToTzSpecificLocalTime(nullptr, &utcNow, &today);
    today.wHour = static_cast<WORD>(clock.hour);
    today.wMinute = static_cast<WORD>(clock.minute);
    today.wSecond = 0;
    today.wMilliseconds = 0;
    FILETIME todayFile;
    // The local date and time are stored as if they were UTC. On that scale each day has 86400
    // seconds, so adding days moves the date and leaves the hour alone.
    SystemTimeToFileTime(&today, &todayFile);
    // Days counted on the local calendar; whether summer time holds on the
    // day is the zone's to say.
    for (LONGLONG days = 0;; ++days) {
        const FILETIME dayFile = FileTimeOfUnix(UnixOfFileTime(todayFile) + days * 86400);
        SYSTEMTIME wantedLocal;
        SYSTEMTIME wantedUtc;
        FileTimeToSystemTime(&dayFile, &wantedLocal);
        // Only here does the zone come in, with the offset that holds on the wanted day.
        TzSpecificLocalTimeToSystemTime(nullptr, &wantedLocal, &wantedUtc);
        FILETIME wantedFile;
        SystemTimeToFileTime(&wantedUtc, &wantedFile);
        const LONGLONG at = UnixOfFileTime(wantedFile);
        // Strictly later: at 19:30:00 a wish for 19:30 gives tomorrow's, at 18:10 today's.
        if (at > now)
            return at;
    }
}
