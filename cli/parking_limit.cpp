/*
 * Keeps the limit as three values under one registry key and ties it to the stored place by
 * comparing identity texts. A reader goes through ParkingLimitOf, which takes the named mutex
 * itself and accepts the limit only when its record text equals the identity of the place.
 * ReadParkingLimit, WriteParkingLimit and ClearParkingLimit take no lock, so a caller that checks
 * the record and then changes the limit must hold it around both steps.
 */
#include "cli/parking_limit.h"

#include "limit/record_identity.h"

#include <cstdio>
#include <vector>

#include "platform/ce/utf8.h"

namespace {

constexpr wchar_t LIMIT_LOCK_NAME[] = L"kivLODE.Limit.Lock";
// A lock left by a process that hangs must not stop every later word.
constexpr DWORD LIMIT_LOCK_WAIT_MS = 10000;

// A value of another type or length counts as missing. The buffer is eight bytes, so a longer
// value fails in the query itself and is never cut to fit.
bool ReadQword(HKEY key, LPCWSTR name, LONGLONG* value)
{
    DWORD type = 0;
    DWORD size = sizeof *value;
    return RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(value), &size) == ERROR_SUCCESS &&
           type == REG_QWORD && size == sizeof *value;
}

bool ReadText(HKEY key, LPCWSTR name, std::wstring* value)
{
    DWORD type = 0;
    DWORD size = 0;
    if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS || type != REG_SZ ||
        size > 256 * sizeof(wchar_t))
        return false;
    // Registry text may be stored without its terminator. The extra zeroed element ends the string
    // in that case, and the second query is still told the smaller size, so it cannot fill that
    // element.
    std::vector<wchar_t> text(size / sizeof(wchar_t) + 1, L'\0');
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &size) != ERROR_SUCCESS)
        return false;
    *value = text.data();
    return !value->empty();
}

LONG WriteQword(HKEY key, LPCWSTR name, LONGLONG value)
{
    return RegSetValueExW(key, name, 0, REG_QWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
}

}  // namespace

// Milliseconds are left out: fixes at 18:00:00.250 and 18:00:00.900 on the same spot get the same
// text. Limits are matched by comparing this text, so a change of format makes limits already
// stored stop matching.
std::string RecordIdentity(const SYSTEMTIME& utc, double latitude, double longitude)
{
    char time[32];
    std::snprintf(time, sizeof time, "%04u-%02u-%02u %02u:%02u:%02u", utc.wYear, utc.wMonth, utc.wDay, utc.wHour,
                  utc.wMinute, utc.wSecond);
    return kivlode::limit::RecordIdentity(time, latitude, longitude);
}

std::string RecordIdentity(const StoredPlace& place)
{
    return RecordIdentity(place.utc, place.latitude, place.longitude);
}

HANDLE LockParkingLimit()
{
    // FALSE asks for no ownership at creation: the mutex may already exist, and only the wait
    // below decides who holds it.
    HANDLE mutex = CreateMutexW(nullptr, FALSE, LIMIT_LOCK_NAME);
    if (mutex == nullptr)
        return nullptr;
    const DWORD waited = WaitForSingleObject(mutex, LIMIT_LOCK_WAIT_MS);
    // An abandoned lock is had all the same: its holder has ended.
    if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
        CloseHandle(mutex);
        return nullptr;
    }
    return mutex;
}

// Accepts null, so callers can go on after a failed LockParkingLimit and still call this. A mutex
// belongs to a thread: the one that locked must unlock.
void UnlockParkingLimit(HANDLE lock)
{
    if (lock == nullptr)
        return;
    ReleaseMutex(lock);
    CloseHandle(lock);
}

bool ReadParkingLimit(ParkingLimit* limit)
{
    HKEY key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, LIMIT_KEY, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return false;
    // Reading stops at the first value that is missing or malformed, so after false the times in
    // *limit may be unset and must not be used.
    std::wstring record;
    const bool whole = ReadText(key, L"Record", &record) && ReadQword(key, L"LimitUtc", &limit->limitUtc) &&
                       ReadQword(key, L"RemindUtc", &limit->remindUtc);
    RegCloseKey(key);
    limit->record = kivlode::ce::Utf8(record);
    return whole;
}

LONG WriteParkingLimit(const ParkingLimit& limit)
{
    HKEY key;
    LONG result = RegCreateKeyExW(HKEY_CURRENT_USER, LIMIT_KEY, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr);
    if (result != ERROR_SUCCESS)
        return result;
    const std::wstring record = kivlode::ce::FromUtf8(limit.record);
    // The record last: until it is written, the old one names a record that
    // is no longer kept, so no reader takes the new times for it.
    result = WriteQword(key, L"LimitUtc", limit.limitUtc);
    if (result == ERROR_SUCCESS)
        result = WriteQword(key, L"RemindUtc", limit.remindUtc);
    // The size of a REG_SZ value counts the terminator, hence the + 1.
    if (result == ERROR_SUCCESS)
        result = RegSetValueExW(key, L"Record", 0, REG_SZ, reinterpret_cast<const BYTE*>(record.c_str()),
                                static_cast<DWORD>((record.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
    return result;
}

LONG ClearParkingLimit(bool* had)
{
    const LONG result = RegDeleteKeyW(HKEY_CURRENT_USER, LIMIT_KEY);
    *had = result == ERROR_SUCCESS;
    // A missing key is success with *had false, which tells the caller that there was no limit to
    // end.
    return result == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : result;
}

bool ParkingLimitOf(const StoredPlace& place, ParkingLimit* limit)
{
    HANDLE lock = LockParkingLimit();
    // The read must come first, since it fills the limit->record that the identity is compared
    // with.
    const bool limited = ReadParkingLimit(limit) && RecordIdentity(place) == limit->record;
    UnlockParkingLimit(lock);
    return limited;
}

bool CurrentParkingLimit(ParkingLimit* limit)
{
    // The place is read before the lock is taken. If another run replaces record and limit in
    // between, the new limit does not match this older place and the answer is false.
    StoredPlace place;
    return ReadStoredPlace(&place) == StoredPlaceState::Present && ParkingLimitOf(place, limit);
}
