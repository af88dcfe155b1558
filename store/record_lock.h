// The lock that every process of the program holds around each read and
// each write of the destination record.
#pragma once

#include <windows.h>

#include <string>

// The held lock, or null when it could not be had within ten seconds (a
// store or load takes milliseconds; a holder that long is stuck) or could
// not be made: DestinationLockProblem then says which.
HANDLE LockDestinationRecord();

void UnlockDestinationRecord(HANDLE lock);

// Why this thread's last LockDestinationRecord gave null, in words, naming
// the holder where it said who it is ("the recorded place is busy: process
// 1234 (kivlode.exe) has held its lock for over 10 s"); empty when that
// call had the lock.
std::wstring DestinationLockProblem();
