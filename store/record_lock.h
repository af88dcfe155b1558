// The lock that every process of the program holds around each read and
// each write of the destination record.
#pragma once

#include <windows.h>

// The held lock, or null when it could not be had within ten seconds (a
// store or load takes milliseconds; a holder that long is stuck).
HANDLE LockDestinationRecord();

void UnlockDestinationRecord(HANDLE lock);
