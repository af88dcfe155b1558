/*
 * Checks the exact text SourceAdvice returns for a GPS source setting together with the state that
 * source reports. Each table row gives a setting, a condition and a cause; State packs the last
 * two into the structure the call takes. The table runs twice, because the result also depends on
 * the process-wide variable KIVLODE_COMMAND: with it set, each row must give its own advice, and
 * with it removed, each must give an empty string.
 */
#include "cli/source_advice.h"

#include <gtest/gtest.h>

#include <string>

namespace {

GPS_SOURCE_STATE State(GPS_SOURCE_CONDITION condition, const std::wstring& cause)
{
    // Zeroed first because the copy below writes no terminator: the zeros left behind the text end
    // it.
    GPS_SOURCE_STATE state{};
    state.dwSize = sizeof state;
    state.dwCondition = condition;
    // Copies at most one character less than the capacity, so a longer cause is cut and its end
    // stays zero.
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
        // The condition alone does not settle the advice: under GPS_SOURCE_DELIVERING, "no
        // position fix" expects the open-sky hint, while rejected sentences expect nothing.
        GPS_SOURCE_CONDITION condition;
        const wchar_t* cause;
        // Starts with "; " where there is advice, so that it reads on from the cause; empty where
        // none may be added.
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
        {"a missing port", L"serial:COM7", GPS_SOURCE_UNUSABLE, L"there is no serial port COM7",
         "; make it the receiver's device with: kivlode link COM7 /dev/ttyUSB0"},
        {"a receiver without a date", L"serial:COM7", GPS_SOURCE_DELIVERING,
         L"the serial port COM7 gives positions without a date",
         "; the receiver has no fix yet (under open sky the first one can take a minute)"},
        {"gpsd without a fix", L"gpsd://127.0.0.1:2947", GPS_SOURCE_DELIVERING,
         L"no position fix from gpsd at 127.0.0.1:2947",
         "; the receiver has no fix yet (under open sky the first one can take a minute)"},
        {"gpsd holding an old fix", L"gpsd://127.0.0.1:2947", GPS_SOURCE_DELIVERING,
         L"gpsd at 127.0.0.1:2947 holds only a fix of 2026-06-06T10:00:00.000Z, 3 days after its clock's time",
         "; has the receiver been unplugged from gpsd since, or is gpsd's clock wrong? (gpspipe -w shows what gpsd "
         "reports)"},
        {"gpsd reporting a simulation", L"gpsd://127.0.0.1:2947", GPS_SOURCE_DELIVERING,
         L"gpsd at 127.0.0.1:2947 reports a simulated position (TPV status 8), which is not a fix", ""},
        {"gpsd not answering", L"gpsd://127.0.0.1:2947", GPS_SOURCE_WAITING,
         L"no answer from gpsd at 127.0.0.1:2947: connection refused",
         "; is gpsd running there, with a receiver (gpsd -n /dev/ttyACM0)? To use another gpsd: kivlode config gps "
         "gpsd://HOST:PORT"},
        {"a capture without a fix", L"file:/tmp/walk.nmea", GPS_SOURCE_DELIVERING,
         L"no position fix from the capture file /tmp/walk.nmea",
         "; the receiver has no fix yet (under open sky the first one can take a minute)"},
        {"a missing capture", L"file:/tmp/walk.nmea", GPS_SOURCE_UNUSABLE, L"no file /tmp/walk.nmea", ""},
        {"a setting that is no source", L"http://example", GPS_SOURCE_UNUSABLE, L"\"http://example\" is not", ""},
    };
    SetEnvironmentVariableW(L"KIVLODE_COMMAND", L"kivlode");
    // EXPECT_EQ goes on after a mismatch, so one run reports all failing rows and the variable is
    // still removed below.
    for (const Case& c : cases)
        EXPECT_EQ(SourceAdvice(c.setting, State(c.condition, c.cause)), c.advice) << c.what;
    // A null value deletes the variable, which the second pass relies on and which keeps it from
    // reaching later tests in this process.
    SetEnvironmentVariableW(L"KIVLODE_COMMAND", nullptr);
    // Run directly there is no launcher whose commands could be named.
    for (const Case& c : cases)
        EXPECT_EQ(SourceAdvice(c.setting, State(c.condition, c.cause)), "") << c.what;
}

}  // namespace
