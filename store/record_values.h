// The eight values of one destination record in one open registry key.
#pragma once

#include <windows.h>

#include "gps/app_state.h"

// Writes all eight values in their stored form; TRUE when every one was
// written. Needs KEY_SET_VALUE.
BOOL WriteRecordValues(HKEY key, const DestinationFix& record);

// Fills the fields whose values are in the record's form and leaves the
// others as they were; returns how many of the eight were read. Needs
// KEY_QUERY_VALUE.
int ReadRecordValues(HKEY key, DestinationFix* record);
