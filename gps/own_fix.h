// The wait for a valid fix of this process's own worker.
#pragma once

#include <windows.h>

#include "platform/gpsid/gpsapi.h"

// A deadline that never comes.
inline constexpr ULONGLONG NO_DEADLINE = ~0ULL;

// Waits on AppState.fixEvent until this process's worker has published a
// valid fix other than the one in *fix, and copies it into *fix; FALSE when
// deadline (GetTickCount64's clock) passes first or the wait fails. A named
// fix event is shared with every process of the program: the wait can end
// on another worker's fix, and another process's wait can take this
// worker's signal. So it waits in slices and after each looks at what its
// own worker has published.
BOOL WaitForOwnFix(ULONGLONG deadline, GPS_POSITION* fix);
