#include "store/destination_store.h"

#include <algorithm>
#include <cstdint>

#include "gps/app_state.h"
#include "store/journaled_record.h"
#include "store/record_check.h"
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

static bool IsLater(const DestinationFix& a, const DestinationFix& b)
{
    const uint32_t timeA[] = {a.year, a.month, a.day, a.hour, a.minute, a.second};
    const uint32_t timeB[] = {b.year, b.month, b.day, b.hour, b.minute, b.second};
    return std::lexicographical_compare(std::begin(timeB), std::end(timeB), std::begin(timeA), std::end(timeA));
}

// Only a whole record's time means anything: a damaged one never wins over
// a whole one. Of two whole ones the later, the machine's at the same time;
// of two damaged ones the machine's, unless it holds no value at all.
static bool UserRecordWins(const RecordReading& machine, const RecordReading& user)
{
    const bool machineWhole = IsWholeRecord(machine);
    const bool userWhole = IsWholeRecord(user);
    if (machineWhole && userWhole)
        return IsLater(user.record, machine.record);
    if (machineWhole || userWhole)
        return userWhole;
    return FoundCount(machine) == 0;
}

BOOL ReadDestination(RecordReading* reading)
{
    *reading = RecordReading{};
    HANDLE lock = LockDestinationRecord();
    if (lock == nullptr)
        return FALSE;
    RecordReading machine;
    RecordReading user;
    LoadRecordFrom(HKEY_LOCAL_MACHINE, &machine);
    LoadRecordFrom(HKEY_CURRENT_USER, &user);
    UnlockDestinationRecord(lock);
    *reading = UserRecordWins(machine, user) ? user : machine;
    return TRUE;
}

void LoadDestination()
{
    RecordReading reading;
    if (ReadDestination(&reading))
        TakeFoundValues(reading, &AppState.destination);
}
