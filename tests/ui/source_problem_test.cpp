// The current-location block's text when the GPS source setting can never
// work, and its absence when the setting is fine.
#include "ui/source_problem.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(SourceProblemTest, OnlyAnUnusableSettingReplacesTheCurrentLocation)
{
    const struct {
        const wchar_t* setting;
        BOOL replaced;
        std::wstring text;
    } cases[] = {
        {L"file:/work/no/such/walk.nmea", TRUE,
         L"Current Location:\nGPS setting unusable: no file /work/no/such/walk.nmea"},
        {L"serial:COM77", TRUE, L"Current Location:\nGPS setting unusable: there is no serial port COM77"},
        // Fine settings, whether or not anything answers: the normal display.
        {L"gpsd://127.0.0.1:1", FALSE, L"untouched"},
        {nullptr, FALSE, L"untouched"},
    };
    for (const auto& c : cases) {
        SetEnvironmentVariableW(L"KIVLODE_GPS", c.setting);
        WCHAR text[300] = L"untouched";
        EXPECT_EQ(FormatUnusableSource(text, 300), c.replaced) << testing::PrintToString(c.text);
        EXPECT_EQ(std::wstring(text), c.text);
    }
}

}  // namespace
