// The parking limit as record and where show it, a line each for the limit
// and its reminder.
#pragma once

#include <string>

#include "cli/parking_limit.h"

// "limit      19:30 (2027-01-03T18:30:00Z), 1 h 20 min left\n"
// "reminder   19:20 (2027-01-03T18:20:00Z)\n"; a limit gone by says how long
// ago it ran out.
std::string LimitLines(const ParkingLimit& limit, LONGLONG now);
