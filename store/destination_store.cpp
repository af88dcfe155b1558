#include "store/destination_store.h"

#include <algorithm>
#include <cstdint>

#include "gps/app_state.h"
#include "store/journaled_record.h"
#include "store/record_lock.h"

BOOL StoreDestination(const GPS_POSITION& fix)
{
    const SYSTEMTIME& time = fix.stUTCTime;
    const DestinationFix record = {time.wYear,   time.wMonth,  time.wDay,       time.wHour,
                                   time.wMinute, time.wSecond, fix.dblLatitude, fix.dblLongitude};
    HANDLE lock = LockDestinationRecord();
    if (lock == nullptr)
        return FALSE;
    // A user who is not an administrator may not write the machine's key
    // on Windows; the user's own hive then keeps the record.
    const BOOL stored = StoreRecordUnder(HKEY_LOCAL_MACHINE, record) || StoreRecordUnder(HKEY_CURRENT_USER, record);
    UnlockDestinationRecord(lock);
    return stored;
}

static BOOL IsLater(const DestinationFix& a, const DestinationFix& b)
{
    const uint32_t timeA[] = {a.year, a.month, a.day, a.hour, a.minute, a.second};
    const uint32_t timeB[] = {b.year, b.month, b.day, b.hour, b.minute, b.second};
    return std::lexicographical_compare(std::begin(timeB), std::end(timeB), std::begin(timeA), std::end(timeA));
}

void LoadDestination()
{
    HANDLE lock = LockDestinationRecord();
    if (lock == nullptr)
        return;
    RecordReading machineReading;
    RecordReading userReading;
    const BOOL machineHasOne = LoadRecordFrom(HKEY_LOCAL_MACHINE, &machineReading);
    const BOOL userHasOne = LoadRecordFrom(HKEY_CURRENT_USER, &userReading);
    UnlockDestinationRecord(lock);
    DestinationFix machine = AppState.destination;
    DestinationFix user = AppState.destination;
    TakeFoundValues(machineReading, &machine);
    TakeFoundValues(userReading, &user);

    // The same time under both: the machine's.
    if (userHasOne && (!machineHasOne || IsLater(user, machine)))
        AppState.destination = user;
    else if (machineHasOne)
        AppState.destination = machine;
}
