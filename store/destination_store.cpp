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
    RecordsBefore before;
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
    BOOL done =
        StoreRecordUnder(stored->root, record, storeOrder, uncertaintyCm, ReplacedRecord::KeptForUndo, &stored->before);
    if (!done) {
        stored->root = HKEY_CURRENT_USER;
        done = StoreRecordUnder(stored->root, record, storeOrder, uncertaintyCm, ReplacedRecord::KeptForUndo,
                                &stored->before);
    }
    UnlockDestinationRecord(lock);
    return done;
}

// Without the record's lock: the write has a lock of its own, and writes
// what the registry holds by then, this record or a later one. FALSE with
// the disk's error when it could not, and the key then holds again what it
// held before, unless a later store has replaced it.
static BOOL PutOnDiskOrTakeBack(const DestinationFix& record, const StoredRecord& stored)
{
    const DWORD kept = kivlode::ce::PutRegistryOnDisk(stored.root);
    if (kept == ERROR_SUCCESS)
        return TRUE;
    // The registry would otherwise show a record the disk does not have,
    // until Wine's server ends and the previous one is back.
    HANDLE lock = LockDestinationRecord();
    const BOOL putBack = lock != nullptr && PutBackRecordUnder(stored.root, record, stored.before);
    if (lock != nullptr)
        UnlockDestinationRecord(lock);
    if (!putBack)
        kivlode::ce::ReportProblem(L"store",
                                   L"the record that could not be kept on disk could not be taken back "
                                   L"from the registry either");
    SetLastError(kept);
    return FALSE;
}

BOOL StoreDestination(const GPS_POSITION& fix)
{
    const DestinationFix record = RecordOf(fix.stUTCTime, fix.dblLatitude, fix.dblLongitude);
    StoredRecord stored;
    if (!StoreUnderLock(record, FixUncertaintyCm(fix), &stored)) {
        SetLastError(ERROR_CANTWRITE);
        return FALSE;
    }
    return PutOnDiskOrTakeBack(record, stored);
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

// Under the lock: the record the last store under the root the program
// goes by replaced, stored again as the latest, with nothing kept in turn.
// ERROR_FILE_NOT_FOUND when there is none: no store kept one, an undo has
// taken it, or a version of the program that keeps none stored since.
static DWORD RestoreUnderLock(DestinationFix* restored, StoredRecord* stored)
{
    RecordReading machine;
    RecordReading user;
    LoadRecordFrom(HKEY_LOCAL_MACHINE, &machine);
    LoadRecordFrom(HKEY_CURRENT_USER, &user);
    const bool userWins = UserRecordWins(machine, user);
    const RecordReading& current = userWins ? user : machine;
    stored->root = userWins ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;

    RecordReading previous;
    ULONGLONG replacedBy = 0;
    LoadPreviousFrom(stored->root, &previous, &replacedBy);
    if (replacedBy == 0 || replacedBy != current.storeOrder || FoundCount(previous) == 0)
        return ERROR_FILE_NOT_FOUND;
    if (!IsWholeRecord(previous)) {
        kivlode::ce::ReportProblem(L"store", L"the record kept for undo is damaged: " + RecordProblems(previous) +
                                                 L"; there is nothing to undo");
        return ERROR_FILE_NOT_FOUND;
    }
    *restored = previous.record;
    const ULONGLONG storeOrder = std::max(machine.storeOrder, user.storeOrder) + 1;
    // The place comes back with the uncertainty its fix had.
    if (!StoreRecordUnder(stored->root, *restored, storeOrder, previous.uncertaintyCm, ReplacedRecord::Dropped,
                          &stored->before))
        return ERROR_CANTWRITE;
    return ERROR_SUCCESS;
}

BOOL UndoDestination(DestinationFix* restored)
{
    HANDLE lock = LockDestinationRecord();
    if (lock == nullptr) {
        SetLastError(ERROR_CANTWRITE);
        return FALSE;
    }
    StoredRecord stored;
    const DWORD done = RestoreUnderLock(restored, &stored);
    UnlockDestinationRecord(lock);
    if (done != ERROR_SUCCESS) {
        SetLastError(done);
        return FALSE;
    }
    return PutOnDiskOrTakeBack(*restored, stored);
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
