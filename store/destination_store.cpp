#include "store/destination_store.h"

#include <algorithm>
#include <cstdint>

#include "gps/app_state.h"
#include "gps/fix_uncertainty.h"
#include "platform/ce/registry_disk.h"
#include "platform/ce/report.h"
#include "store/journaled_record.h"
#include "store/record_check.h"
#include "store/record_lock.h"
#include "store/record_time.h"

// Where a store put the record, and what it replaced there.
struct StoredRecord {
    HKEY root;
    RecordSnapshot previous;
};

static BOOL StoreUnderLock(const DestinationFix& record, DWORD uncertaintyCm, StoredRecord* stored)
{
    HANDLE lock = LockDestinationRecord();
    if (lock == nullptr)
        return FALSE;
    // Under the lock, so that two stores at once never take the same place.
    RecordReading machine;
    RecordReading user;
    LoadRecordFrom(HKEY_LOCAL_MACHINE, &machine);
    LoadRecordFrom(HKEY_CURRENT_USER, &user);
    const ULONGLONG storeOrder = std::max(machine.storeOrder, user.storeOrder) + 1;
    // A user who is not an administrator may not write the machine's key
    // on Windows; the user's own hive then keeps the record.
    stored->root = HKEY_LOCAL_MACHINE;
    BOOL done = StoreRecordUnder(stored->root, record, storeOrder, uncertaintyCm, &stored->previous);
    if (!done) {
        stored->root = HKEY_CURRENT_USER;
        done = StoreRecordUnder(stored->root, record, storeOrder, uncertaintyCm, &stored->previous);
    }
    UnlockDestinationRecord(lock);
    return done;
}

BOOL StoreDestination(const GPS_POSITION& fix)
{
    const DestinationFix record = RecordOf(fix.stUTCTime, fix.dblLatitude, fix.dblLongitude);
    StoredRecord stored;
    if (!StoreUnderLock(record, FixUncertaintyCm(fix), &stored)) {
        SetLastError(ERROR_CANTWRITE);
        return FALSE;
    }
    // Without the record's lock: the write has a lock of its own, and
    // writes what the registry holds by then, this record or a later one.
    const DWORD kept = kivlode::ce::PutRegistryOnDisk(stored.root);
    if (kept == ERROR_SUCCESS)
        return TRUE;
    // The registry would otherwise show a record the disk does not have,
    // until Wine's server ends and the previous one is back.
    HANDLE lock = LockDestinationRecord();
    const BOOL putBack = lock != nullptr && PutBackRecordUnder(stored.root, record, stored.previous);
    if (lock != nullptr)
        UnlockDestinationRecord(lock);
    if (!putBack)
        kivlode::ce::ReportProblem(L"store",
                                   L"the record that could not be kept on disk could not be taken back "
                                   L"from the registry either");
    SetLastError(kept);
    return FALSE;
}

static bool IsLater(const DestinationFix& a, const DestinationFix& b)
{
    const uint32_t timeA[] = {a.year, a.month, a.day, a.hour, a.minute, a.second};
    const uint32_t timeB[] = {b.year, b.month, b.day, b.hour, b.minute, b.second};
    return std::lexicographical_compare(std::begin(timeB), std::end(timeB), std::begin(timeA), std::end(timeA));
}

// Of two whole records the one stored last: a fix's date says when the
// receiver thought it was, not which store came after. One stored by an
// older version has no order of store and counts as stored before any
// that has; of two such, the later fix, as that version chose.
static bool UserStoredLater(const RecordReading& machine, const RecordReading& user)
{
    if (machine.storeOrder != 0 || user.storeOrder != 0)
        return user.storeOrder > machine.storeOrder;
    return IsLater(user.record, machine.record);
}

// A damaged record never wins over a whole one. Of two whole ones the one
// stored last, the machine's when that cannot be told; of two damaged ones
// the machine's, unless it holds no value at all.
static bool UserRecordWins(const RecordReading& machine, const RecordReading& user)
{
    const bool machineWhole = IsWholeRecord(machine);
    const bool userWhole = IsWholeRecord(user);
    if (machineWhole && userWhole)
        return UserStoredLater(machine, user);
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

// The guidance screen shows what it reads and measures from it: a damaged
// record is said in the log, and its values out of range are not taken.
void LoadDestination()
{
    RecordReading reading;
    if (!ReadDestination(&reading)) {
        kivlode::ce::ReportProblem(L"store",
                                   DestinationLockProblem() + L"; the guidance screen shows no recorded place");
        return;
    }
    if (FoundCount(reading) != 0 && !IsWholeRecord(reading))
        kivlode::ce::ReportProblem(L"store", L"the recorded place is damaged: " + RecordProblems(reading) +
                                                 L"; the guidance screen reads a value that is missing or out of "
                                                 L"its range as 0");
    ForgetValuesOutOfRange(&reading);
    TakeFoundValues(reading, &AppState.destination);
}
