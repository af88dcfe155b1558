// The clock of a parking limit on Windows: times kept as seconds since 1970
// UTC, the local clock only read and shown.
#pragma once

#include <windows.h>

#include <string>

#include "limit/limit_input.h"

LONGLONG UnixNow();
SYSTEMTIME UtcOfUnix(LONGLONG seconds);

// "19:30" on the local clock.
std::string LocalClockText(LONGLONG seconds);

// The next such time of the local clock after now, so never one past.
LONGLONG NextLocalTime(const kivlode::limit::ClockTime& clock, LONGLONG now);
