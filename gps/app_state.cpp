#include "gps/app_state.h"

AppStateRecord AppState;

// A reader-writer lock, held only for the 344-byte copy in either direction.
void PublishCurrentFix(const GPS_POSITION& fix)
{
    AcquireSRWLockExclusive(&AppState.currentFixGuard);
    AppState.currentFix = fix;
    ReleaseSRWLockExclusive(&AppState.currentFixGuard);
}

void CopyCurrentFix(GPS_POSITION* copy)
{
    AcquireSRWLockShared(&AppState.currentFixGuard);
    *copy = AppState.currentFix;
    ReleaseSRWLockShared(&AppState.currentFixGuard);
}
