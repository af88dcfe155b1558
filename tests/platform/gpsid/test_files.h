// The setting for tests of the driver, and the files they make.
#pragma once

#include <windows.h>

#include <string>

#include "tests/support/nmea_text.h"
#include "tests/support/test_files.h"

namespace kivlode_test {

inline void SetSource(const std::wstring& setting)
{
    SetEnvironmentVariableW(L"KIVLODE_GPS", setting.c_str());
}

}  // namespace kivlode_test
