/*
 * Runs a table of clock readings through TimeOfDayMs and compares the optional results, so a
 * refusal (nullopt) stays distinct from midnight's 0. Fractions are cut to milliseconds, not
 * rounded: .80299 gives 802. Hour 24, minute 60 and second 61 are refused, while second 60 is
 * taken.
 */
#include "platform/gpsid/time/clock_text.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using kivlode::gpsid::TimeOfDayMs;

constexpr int kMs = 1000;

TEST(ClockTextTest, TimeOfDay)
{
    struct Case {
        const char* what;
        int hour, minute, second;
        const char* fraction;
        // Second 60 is held at the last millisecond of its minute, so 23:59:60.500 gives 86399999.
        std::optional<int> ms;
    } cases[] = {
        {"midnight", 0, 0, 0, "", 0},
        {"a fraction", 9, 53, 5, ".802", ((9 * 60 + 53) * 60 + 5) * kMs + 802},
        {"past milliseconds", 9, 53, 5, ".80299", ((9 * 60 + 53) * 60 + 5) * kMs + 802},
        {"the last second of the day", 23, 59, 59, ".999", 86400 * kMs - 1},
        // A leap second stays in its minute: the day has no 86 400th second.
        {"a leap second", 23, 59, 60, "", 86400 * kMs - 1},
        {"a leap second's fraction", 23, 59, 60, ".500", 86400 * kMs - 1},
        {"a leap second within the day", 11, 59, 60, ".25", 12 * 3600 * kMs - 1},
        {"second 61", 23, 59, 61, "", std::nullopt},
        {"minute 60", 23, 60, 0, "", std::nullopt},
        {"hour 24", 24, 0, 0, "", std::nullopt},
        {"a point alone", 12, 0, 0, ".", std::nullopt},
        {"a letter", 12, 0, 0, ".5a", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TimeOfDayMs(c.hour, c.minute, c.second, c.fraction), c.ms) << c.what;
}

}  // namespace
