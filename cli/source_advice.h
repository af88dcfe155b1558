// What a person can do about a GPS source that gave no fix, in the
// launcher's own words; run directly (on Windows) there are none to name.
#pragma once

#include <string>

#include "platform/gpsid/gpsid_source_state.h"

// "; " and the advice for the setting text in this state, or "".
std::string SourceAdvice(const std::wstring& settingText, const GPS_SOURCE_STATE& state);
