#include "ui/source_problem.h"

// After windows.h: it redefines the unbounded string calls as deprecated.
#include <strsafe.h>

#include "platform/gpsid/gpsid_source_state.h"

BOOL FormatUnusableSource(WCHAR* text, size_t capacity)
{
    GPS_SOURCE_STATE source{};
    source.dwSize = sizeof source;
    if (GPSGetSourceState(&source) != ERROR_SUCCESS || source.dwCondition != GPS_SOURCE_UNUSABLE)
        return FALSE;
    StringCchPrintfW(text, capacity, L"Current Location:\nGPS setting unusable: %s", source.szCause);
    return TRUE;
}
