// The durations and times of day of record --for / --until, as both the
// launcher and kivlode-cli read them.
#include "limit/limit_input.h"

#include <gtest/gtest.h>

namespace kivlode::limit {
namespace {

// A duration is the sum of its parts, so 1h30m is 3600 + 1800 = 5400 s. A single part may exceed
// the next unit, as 90m does, but the units must fall from h to s without repeats.
TEST(ParseDuration, TakesHoursMinutesSecondsInOrder)
{
    // The longest duration is 7 days, 604800 s: 168h passes, while 169h and 10081m, one minute
    // over, do not. The count of twenty nines is beyond 64 bits and must be reported as too long,
    // not wrap round to a small number. Zero is judged on the total, so 0h1s passes and 0m fails;
    // a bare 0 gets that same message instead of the one about a missing unit.
    const struct {
        std::string text;
        long seconds;  // 0: refused
        std::string says;
    } cases[] = {
        {"90s", 90, ""},
        {"45m", 2700, ""},
        {"2h", 7200, ""},
        {"1h30m", 5400, ""},
        {"1h0m5s", 3605, ""},
        {"90m", 5400, ""},
        {"168h", 604800, ""},
        {"0h1s", 1, ""},
        {"0m", 0, "'0m' is no time at all"},
        {"0", 0, "'0' is no time at all"},
        {"90", 0, "'90' has no unit after 90 (h, m or s)"},
        {"1h90", 0, "'1h90' has no unit after 90"},
        {"1h90x", 0, "'1h90x': 'x' is not a unit of a duration (h, m or s)"},
        {"1H", 0, "'H' is not a unit"},
        {"169h", 0, "'169h' is longer than 7 days (168h)"},
        {"10081m", 0, "longer than 7 days"},
        {"99999999999999999999s", 0, "longer than 7 days"},
        {"1m1h", 0, "h, m and s come in that order, each once"},
        {"1h1h", 0, "h, m and s come in that order, each once"},
        {"", 0, "an empty duration"},
        {"h", 0, "'h' is not a duration"},
        {"-5m", 0, "'-5m' is not a duration"},
        {"1 h", 0, "' ' is not a unit"},
    };
    for (const auto& c : cases) {
        // Fresh for each row, so a message from an earlier row cannot satisfy the check.
        std::string problem;
        const std::optional<long> seconds = ParseDuration(c.text, &problem);
        if (c.seconds) {
            EXPECT_EQ(seconds, c.seconds) << c.text;
        } else {
            EXPECT_FALSE(seconds) << c.text;
            EXPECT_NE(problem.find(c.says), std::string::npos) << c.text << ": " << problem;
        }
    }
}

// There are two refusals: text of the right shape but out of range, such as 24:00, is told the
// range, and text of the wrong shape is told the form. The hour may have one digit, but the minute
// needs two.
TEST(ParseClockTime, TakesHoursAndMinutesOfADay)
{
    const struct {
        std::string text;
        // The mark for a refusal is -1 because 0 is a real hour, that of 0:00.
        int hour;  // -1: refused
        int minute;
        std::string says;
    } cases[] = {
        {"18:30", 18, 30, ""},
        {"0:00", 0, 0, ""},
        {"07:05", 7, 5, ""},
        {"23:59", 23, 59, ""},
        {"24:00", -1, 0, "'24:00' is not a time of day: 00:00 to 23:59"},
        {"12:60", -1, 0, "'12:60' is not a time of day: 00:00 to 23:59"},
        {"7:5", -1, 0, "'7:5' is not a time of day HH:MM, such as 18:30"},
        {"1230", -1, 0, "'1230' is not a time of day HH:MM"},
        {"12:30:00", -1, 0, "is not a time of day HH:MM"},
        {"", -1, 0, "'' is not a time of day HH:MM"},
        {":30", -1, 0, "is not a time of day HH:MM"},
        {"ab:cd", -1, 0, "is not a time of day HH:MM"},
        {"123:00", -1, 0, "is not a time of day HH:MM"},
        {"-1:30", -1, 0, "is not a time of day HH:MM"},
    };
    for (const auto& c : cases) {
        std::string problem;
        const std::optional<ClockTime> clock = ParseClockTime(c.text, &problem);
        if (c.hour >= 0) {
            // Stops the test here, since the lines below read through the optional.
            ASSERT_TRUE(clock) << c.text << ": " << problem;
            EXPECT_EQ(clock->hour, c.hour) << c.text;
            EXPECT_EQ(clock->minute, c.minute) << c.text;
        } else {
            EXPECT_FALSE(clock) << c.text;
            EXPECT_NE(problem.find(c.says), std::string::npos) << c.text << ": " << problem;
        }
    }
}

}  // namespace
}  // namespace kivlode::limit
