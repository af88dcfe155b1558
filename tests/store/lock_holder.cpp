/*
 * Keeps the record's lock held while a test runs, either in a probe process or in a thread of the
 * test's own process. Each constructor waits up to a minute for an event saying the lock is taken.
 * The destructors differ: the process is killed, while the thread is told to release the lock and
 * finish.
 */
#include "tests/store/lock_holder.h"

#include <gtest/gtest.h>

#include <string>

#include "store/destination_store.h"

namespace kivlode_test {

// The probe sets it once it holds the lock.
constexpr wchar_t kHoldingName[] = L"kivLODE probe: holding the lock";
constexpr DWORD kStartMs = 60000;

LockHeldByAnotherProcess::LockHeldByAnotherProcess()
{
    HANDLE holding = CreateEventW(nullptr, TRUE, FALSE, kHoldingName);
    // If the named event already exists, CreateEventW opens it as it stands, perhaps still set.
    ResetEvent(holding);
    // CreateProcessW may write to its command line, so it gets a mutable buffer.
    std::wstring line = L"\"" KIVLODE_PROBE_EXE L"\" hold-lock";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    const BOOL started = CreateProcessW(KIVLODE_PROBE_EXE, line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW,
                                        nullptr, nullptr, &startup, &process_);
    EXPECT_TRUE(started) << "the probe did not start: error " << GetLastError();
    if (started) {
        const HANDLE either[] = {holding, process_.hProcess};
        // A probe that exits early ends the wait with WAIT_OBJECT_0 + 1, so holding_ is false
        // without the full minute passing.
        holding_ = WaitForMultipleObjects(2, either, FALSE, kStartMs) == WAIT_OBJECT_0;
        EXPECT_TRUE(holding_) << "the probe did not take the lock";
    }
    CloseHandle(holding);
}

LockHeldByAnotherProcess::~LockHeldByAnotherProcess()
{
    if (process_.hProcess == nullptr)
        return;
    TerminateProcess(process_.hProcess, 9);
    WaitForSingleObject(process_.hProcess, kStartMs);
    CloseHandle(process_.hThread);
    CloseHandle(process_.hProcess);
}

LockHeldByName::LockHeldByName()
    : held_(CreateEventW(nullptr, TRUE, FALSE, nullptr)), release_(CreateEventW(nullptr, TRUE, FALSE, nullptr))
{
    thread_ = CreateThread(nullptr, 0, Hold, this, 0, nullptr);
    holding_ = thread_ != nullptr && WaitForSingleObject(held_, kStartMs) == WAIT_OBJECT_0;
    EXPECT_TRUE(holding_) << "the thread did not take the lock";
}

LockHeldByName::~LockHeldByName()
{
    SetEvent(release_);
    if (thread_ != nullptr) {
        WaitForSingleObject(thread_, kStartMs);
        CloseHandle(thread_);
    }
    CloseHandle(held_);
    CloseHandle(release_);
}

// A mutex belongs to a thread, and its owner can take it again without blocking, so a separate
// thread must hold it and also release it.
DWORD WINAPI LockHeldByName::Hold(LPVOID self)
{
    LockHeldByName* holder = static_cast<LockHeldByName*>(self);
    HANDLE lock = CreateMutexW(nullptr, FALSE, DESTINATION_LOCK_NAME);
    WaitForSingleObject(lock, INFINITE);
    SetEvent(holder->held_);
    WaitForSingleObject(holder->release_, INFINITE);
    ReleaseMutex(lock);
    CloseHandle(lock);
    return 0;
}

}  // namespace kivlode_test
