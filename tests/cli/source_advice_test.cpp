#include "cli/source_advice.h"

#include <gtest/gtest.h>

#include <string>

namespace {

GPS_SOURCE_STATE State(GPS_SOURCE_CONDITION condition, const std::wstring& cause)
{
    GPS_SOURCE_STATE state{};
    state.dwSize = sizeof state;
    state.dwCondition = condition;
    cause.copy(state.szCause, GPS_SOURCE_TEXT_CAPACITY - 1);
    return state;
}

// The advice the launcher's commands add to the source's cause: none that
// the cause belies.
TEST(SourceAdviceTest, FitsTheCause)
{
    struct Case {
        const char* what;
        const wchar_t* setting;
        GPS_SOURCE_CONDITION condition;
        const wchar_t* cause;
        const char* advice;
    } cases[] = {
        {"a receiver without a fix", L"serial:COM7", GPS_SOURCE_DELIVERING,
         L"no position fix from the serial port COM7",
         "; the receiver has no fix yet (under open sky the first one can take a minute)"},
        {"rejected sentences", L"serial:COM7", GPS_SOURCE_DELIVERING,
         L"the serial port COM7 sends sentences that are rejected (4 since the last one taken): a GPRMC: its date "
         L"2079-01-01 is after 2047, 20 years after this program was built",
         ""},
        {"rejected reports", L"gpsd://127.0.0.1:2947", GPS_SOURCE_DELIVERING,
         L"gpsd at 127.0.0.1:2947 sends reports that are rejected (1 since the last one taken): a TPV: its \"lat\" 91 "
         L"is outside -90 to 90",
         ""},
        {"a silent port", L"serial:COM7", GPS_SOURCE_WAITING, L"no data from the serial port COM7",
         "; is the receiver plugged in, and COM7 its device? kivlode link COM7 /dev/ttyUSB0 makes it so"},
    };
    SetEnvironmentVariableW(L"KIVLODE_COMMAND", L"kivlode");
    for (const Case& c : cases)
        EXPECT_EQ(SourceAdvice(c.setting, State(c.condition, c.cause)), c.advice) << c.what;
    SetEnvironmentVariableW(L"KIVLODE_COMMAND", nullptr);
}

}  // namespace
