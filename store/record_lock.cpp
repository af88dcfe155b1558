#include "store/record_lock.h"

#include "platform/ce/ce.h"
#include "store/destination_store.h"

static constexpr DWORD LOCK_WAIT_MS = 10000;

HANDLE LockDestinationRecord()
{
    HANDLE lock = CreateMutexCE(nullptr, FALSE, DESTINATION_LOCK_NAME);
    if (lock == nullptr)
        return nullptr;
    // An abandoned lock is ours all the same: a holder killed in the middle
    // of a store has left its journal behind, and the journal alone says
    // what to finish (see journaled_record.h).
    const DWORD waited = WaitForSingleObject(lock, LOCK_WAIT_MS);
    if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED)
        return lock;
    CloseHandle(lock);
    return nullptr;
}

void UnlockDestinationRecord(HANDLE lock)
{
    ReleaseMutex(lock);
    CloseHandle(lock);
}
