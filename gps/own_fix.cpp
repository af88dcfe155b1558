#include "gps/own_fix.h"

#include <cstring>

#include "gps/app_state.h"
#include "gps/gps_worker.h"

static constexpr ULONGLONG OWN_FIX_CHECK_MS = 250;

BOOL WaitForOwnFix(ULONGLONG deadline, GPS_POSITION* fix)
{
    const GPS_POSITION previous = *fix;
    for (;;) {
        const ULONGLONG now = GetTickCount64();
        if (now >= deadline)
            return FALSE;
        const ULONGLONG left = deadline - now;
        const DWORD slice = static_cast<DWORD>(left < OWN_FIX_CHECK_MS ? left : OWN_FIX_CHECK_MS);
        if (WaitForSingleObject(AppState.fixEvent, slice) == WAIT_FAILED)
            return FALSE;
        // Every record this process holds is its own worker's; the poll that
        // made it is judged again by its fields. The record has no padding,
        // so its bytes tell one poll's result from another's.
        CopyCurrentFix(fix);
        if (IsValidFix(ERROR_SUCCESS, *fix) && std::memcmp(fix, &previous, sizeof previous) != 0)
            return TRUE;
    }
}
