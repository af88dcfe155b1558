#include "store/record_lock.h"

#include "platform/ce/ce.h"
#include "platform/ce/report.h"
#include "platform/ce/shared_object.h"
#include "store/destination_store.h"

static constexpr DWORD LOCK_WAIT_MS = 10000;

// A mutex does not say who holds it, so the holder writes its process id
// here once it has the lock, and 0 before it lets go.
static constexpr wchar_t HOLDER_NAME[] = L"kivLODE: Destination Record Holder";

// How this thread's last attempt ended: ERROR_SUCCESS, ERROR_TIMEOUT with
// the holder's process id (0: it did not say), or the error that kept the
// lock from being made.
static thread_local DWORD lastLockError = ERROR_SUCCESS;
static thread_local DWORD lastLockHolder = 0;

// Mapped once and kept for the life of the process: the shared id lasts
// while any process of the program runs. Null when it cannot be made; the
// lock works without it, and a waiter then cannot say who holds it.
static volatile LONG* HolderSlot()
{
    static volatile LONG* const slot = []() -> volatile LONG*
    {
        HANDLE mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, kivlode::ce::SharedObjectSecurity(), PAGE_READWRITE,
                                            0, sizeof(LONG), HOLDER_NAME);
        if (mapping == nullptr)
            return nullptr;
        return static_cast<volatile LONG*>(MapViewOfFile(mapping, FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, sizeof(LONG)));
    }
    ();
    return slot;
}

HANDLE LockDestinationRecord()
{
    lastLockError = ERROR_SUCCESS;
    lastLockHolder = 0;
    volatile LONG* holder = HolderSlot();
    HANDLE lock = CreateMutexCE(nullptr, FALSE, DESTINATION_LOCK_NAME);
    if (lock == nullptr) {
        lastLockError = GetLastError();
        return nullptr;
    }
    // An abandoned lock is ours all the same: a holder killed in the middle
    // of a store has left its journal behind, and the journal alone says
    // what to finish (see journaled_record.h).
    const DWORD waited = WaitForSingleObject(lock, LOCK_WAIT_MS);
    if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED) {
        if (holder != nullptr)
            InterlockedExchange(holder, static_cast<LONG>(GetCurrentProcessId()));
        return lock;
    }
    lastLockError = waited == WAIT_TIMEOUT ? ERROR_TIMEOUT : GetLastError();
    if (holder != nullptr)
        lastLockHolder = static_cast<DWORD>(InterlockedCompareExchange(holder, 0, 0));
    CloseHandle(lock);
    return nullptr;
}

void UnlockDestinationRecord(HANDLE lock)
{
    volatile LONG* holder = HolderSlot();
    if (holder != nullptr)
        InterlockedExchange(holder, 0);
    ReleaseMutex(lock);
    CloseHandle(lock);
}

// The program file's name, or empty when the process may not be asked.
// False when there is no such process: a holder killed while it held the
// lock left its id behind, and whoever holds it now did not say.
static bool ProgramName(DWORD processId, std::wstring* name)
{
    name->clear();
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId);
    if (process == nullptr)
        return GetLastError() != ERROR_INVALID_PARAMETER;
    wchar_t path[MAX_PATH];
    DWORD length = MAX_PATH;
    const BOOL named = QueryFullProcessImageNameW(process, 0, path, &length);
    CloseHandle(process);
    if (named) {
        const std::wstring full(path, length);
        *name = full.substr(full.find_last_of(L"\\/") + 1);
    }
    return true;
}

static std::wstring HolderText(DWORD processId)
{
    std::wstring name;
    if (processId == 0 || !ProgramName(processId, &name))
        return L"another kivLODE process";
    return L"process " + std::to_wstring(processId) +
           (name.empty() ? L"" : L" (" + kivlode::ce::Printable(name) + L")");
}

std::wstring DestinationLockProblem()
{
    if (lastLockError == ERROR_SUCCESS)
        return L"";
    if (lastLockError == ERROR_TIMEOUT)
        return L"the recorded place is busy: " + HolderText(lastLockHolder) + L" has held its lock for over " +
               std::to_wstring(LOCK_WAIT_MS / 1000) + L" s";
    return L"the recorded place's lock could not be made: " + kivlode::ce::ErrorText(lastLockError);
}
