#include "store/destination_store.h"

#include <cstdint>
#include <cstring>

#include "gps/app_state.h"
#include "platform/shell/shell.h"

static BOOL SetTimeValue(HKEY key, LPCWSTR name, WORD field)
{
    const DWORD value = field;
    return RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                          sizeof(value)) == ERROR_SUCCESS;
}

static BOOL SetDegrees(HKEY key, LPCWSTR name, double degrees)
{
    return RegSetValueExW(key, name, 0, REG_BINARY, reinterpret_cast<const BYTE*>(&degrees),
                          sizeof(degrees)) == ERROR_SUCCESS;
}

// The field keeps its value unless the shell reads a REG_DWORD.
static void LoadTimeValue(HKEY key, LPCWSTR name, uint32_t* field)
{
    DWORD value = *field;
    RegistryGetDWORD(key, nullptr, name, &value);
    *field = value;
}

// Only a value of exactly a double's 8 bytes, stored as binary, is a
// position: anything shorter, longer or of another type leaves the field
// as it was rather than filling it with part of a number.
static void LoadDegrees(HKEY key, LPCWSTR name, double* field)
{
    BYTE bytes[sizeof(double)];
    DWORD type = REG_NONE;
    DWORD size = sizeof(bytes);
    if (RegQueryValueExW(key, name, nullptr, &type, bytes, &size) != ERROR_SUCCESS)
        return;
    if (type != REG_BINARY || size != sizeof(bytes))
        return;
    std::memcpy(field, bytes, sizeof(bytes));
}

BOOL StoreDestination(const GPS_POSITION& fix)
{
    HKEY key = nullptr;
    DWORD disposition = 0;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, DESTINATION_KEY, 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_ALL_ACCESS, nullptr, &key, &disposition) != ERROR_SUCCESS)
        return FALSE;

    const SYSTEMTIME& time = fix.stUTCTime;
    BOOL written = TRUE;
    written &= SetTimeValue(key, L"TimeYear", time.wYear);
    written &= SetTimeValue(key, L"TimeMonth", time.wMonth);
    written &= SetTimeValue(key, L"TimeDay", time.wDay);
    written &= SetTimeValue(key, L"TimeHour", time.wHour);
    written &= SetTimeValue(key, L"TimeMin", time.wMinute);
    written &= SetTimeValue(key, L"TimeSec", time.wSecond);
    written &= SetDegrees(key, L"lat", fix.dblLatitude);
    written &= SetDegrees(key, L"long", fix.dblLongitude);

    // Windows puts the hive on disk now; Wine's server saves on its own
    // schedule and treats this as a no-op.
    RegFlushKey(key);
    RegCloseKey(key);
    return written;
}

void LoadDestination()
{
    HKEY key = nullptr;
    // The desktop checks a handle's access on every query, so ask for it.
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, DESTINATION_KEY, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return;

    DestinationFix& destination = AppState.destination;
    LoadTimeValue(key, L"TimeYear", &destination.year);
    LoadTimeValue(key, L"TimeMonth", &destination.month);
    LoadTimeValue(key, L"TimeDay", &destination.day);
    LoadTimeValue(key, L"TimeHour", &destination.hour);
    LoadTimeValue(key, L"TimeMin", &destination.minute);
    LoadTimeValue(key, L"TimeSec", &destination.second);
    LoadDegrees(key, L"long", &destination.longitude);
    LoadDegrees(key, L"lat", &destination.latitude);

    RegCloseKey(key);
}
