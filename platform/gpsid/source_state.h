// The driver's side of GPSGetSourceState: what the open call and the
// devices note about the source.
#pragma once

#include <string>

#include "platform/gpsid/gpsid_source_state.h"

namespace kivlode::gpsid {

void NoteSourceState(GPS_SOURCE_CONDITION condition, const std::wstring& cause, const std::wstring& origin);
// The origin stays as noted at open.
void NoteSourceCause(GPS_SOURCE_CONDITION condition, const std::wstring& cause);
// Copies text into one of the record's texts, cut to fit.
void CopySourceText(const std::wstring& text, WCHAR* out);
// False when nothing has been noted in this process yet.
// The caller knows whether a device is open.
bool NotedSourceState(GPS_SOURCE_STATE* state);

}  // namespace kivlode::gpsid
