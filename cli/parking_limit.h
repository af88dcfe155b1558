// The parking time limit of record --for / --until, kept beside the record
// in HKEY_CURRENT_USER\Software\kivLODE\Limit: Record (REG_SZ, the record's
// UTC time and place, "2027-01-03 18:00:00 47.250000 8.500000"), LimitUtc
// and RemindUtc (REG_QWORD, seconds since 1970 UTC). Naming its record lets
// a record made any other way (-GETLOC) leave it void without knowing of it.
#pragma once

#include <windows.h>

#include <string>

#include "cli/stored_place.h"

inline constexpr wchar_t LIMIT_KEY[] = L"Software\\kivLODE\\Limit";

// Identity of the reminder's bubble: the one at the reminder's time is
// replaced by the one at the limit.
inline constexpr CLSID LIMIT_BUBBLE_CLASS = {
    0x3e6911c9, 0x3a8f, 0x41d2, {0xbc, 0x7f, 0x97, 0x21, 0xe0, 0xd7, 0xb6, 0xc1}};
inline constexpr DWORD LIMIT_BUBBLE_ID = 1;

// The reminder shows this long before the limit, or at once when the limit
// is sooner.
inline constexpr LONGLONG LIMIT_REMIND_BEFORE_S = 600;

struct ParkingLimit {
    std::string record;
    LONGLONG limitUtc;
    LONGLONG remindUtc;
};

// "2027-01-03 18:00:00 47.250000 8.500000": a record as its limit names it.
std::string RecordIdentity(const SYSTEMTIME& utc, double latitude, double longitude);
std::string RecordIdentity(const StoredPlace& place);

// Held by every process while it reads or changes the limit, across the
// check of which record is kept and the write. Null when it could not be
// had within ten seconds (a holder that long is stuck): the word goes on
// without it, as a lone process would.
HANDLE LockParkingLimit();
void UnlockParkingLimit(HANDLE lock);

// The limit as the key holds it; false when it holds none whole. The
// caller holds the lock.
bool ReadParkingLimit(ParkingLimit* limit);

// ERROR_SUCCESS, or the registry's error.
LONG WriteParkingLimit(const ParkingLimit& limit);

// Removes the key; *had: whether it was there. ERROR_SUCCESS (also when
// there was none), or the registry's error.
LONG ClearParkingLimit(bool* had);

// The limit of place, as a word has read it: false when there is no limit,
// or it names another record. Takes the lock.
bool ParkingLimitOf(const StoredPlace& place, ParkingLimit* limit);

// The limit of the record the program goes by now.
bool CurrentParkingLimit(ParkingLimit* limit);
