// The destination record in the registry: one key, eight values.
#pragma once

#include <windows.h>

#include "platform/gpsid/gpsapi.h"

// Key of the record under HKEY_LOCAL_MACHINE; the desktop's registry calls
// refuse a subkey path that starts with a backslash.
inline constexpr wchar_t DESTINATION_KEY[] = L"Software\\Orm Instruments\\kivLODE";

// Records the UTC time, latitude and longitude of fix, replacing all eight
// values. TRUE only when the key was opened and every value was written.
BOOL StoreDestination(const GPS_POSITION& fix);

// Fills AppState.destination from the record. A missing key or value, or a
// value that is not in the record's form, leaves its field as it was.
void LoadDestination();
