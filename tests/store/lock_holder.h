// Holders of the destination record's lock that never let go in time, as a
// stuck process of the program would: another process that took it the
// program's way (and so said who it is), or a thread that took the mutex by
// its name alone, as a program that does not say would.
#pragma once

#include <windows.h>

namespace kivlode_test {

// destination_probe hold-lock, started and ended (by its id) by this.
class LockHeldByAnotherProcess {
public:
    LockHeldByAnotherProcess();
    ~LockHeldByAnotherProcess();
    DWORD ProcessId() const { return process_.dwProcessId; }
    bool Holding() const { return holding_; }

private:
    PROCESS_INFORMATION process_{};
    bool holding_ = false;
};

class LockHeldByName {
public:
    LockHeldByName();
    ~LockHeldByName();
    bool Holding() const { return holding_; }
    // Lets go before the end, as a holder that finishes its work does.
    void Release() { SetEvent(release_); }

private:
    static DWORD WINAPI Hold(LPVOID self);
    HANDLE held_;
    HANDLE release_;
    HANDLE thread_ = nullptr;
    bool holding_ = false;
};

}  // namespace kivlode_test
