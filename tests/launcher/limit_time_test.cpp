/*
 * Checks that NextLocalTime turns a time of day into the next moment, strictly later than a given
 * now, at which local clocks show it. The local zone comes from the TZ variable, which belongs to
 * the whole process, so the fixture saves it before each test and puts it back after. A case sets
 * its zone first and then asks, with a fixed now.
 */
#include "launcher/limit_time.h"

#include <cstdlib>
#include <gtest/gtest.h>

namespace kivlode::launcher {
namespace {

class LocalZone : public testing::Test {
protected:
    void SetUp() override
    {
        const char* zone = std::getenv("TZ");
        // The text is copied because a later setenv may invalidate the pointer from getenv. An
        // unset TZ is kept apart from an empty one, as the two can mean different zones.
        saved_ = zone ? std::optional<std::string>(zone) : std::nullopt;
    }
    void TearDown() override
    {
        if (saved_)
            setenv("TZ", saved_->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    static void Zone(const char* zone)
    {
        setenv("TZ", zone, 1);
        // Makes the C library take up the new TZ; localtime_r, for one, need not look at the
        // variable again by itself.
        tzset();
    }

private:
    std::optional<std::string> saved_;
};

TEST_F(LocalZone, NextTimeIsNeverOnePast)
{
    // 2027-01-03T17:57:11Z; 2027-03-28T00:30:00Z, the night Zurich's clocks go
    // from 02:00 to 03:00; 2027-10-31T00:30:00Z, the night they go back.
    const struct {
        // At 17:57:11 the minute 17:57 has already begun, so 17:57 means tomorrow and 17:58 today.
        // In the March row now is 01:30 in Zurich, so 01:15 is the next day's, by then in summer
        // time: 23:15 UTC, only 22 h 45 min away. Adding 24 hours to today's 01:15 would miss it
        // by an hour.
        const char* zone;
        time_t now;
        std::string text;
        std::string utc;
    } cases[] = {
        {"UTC0", 1798999031, "18:30", "2027-01-03T18:30:00Z"},
        {"UTC0", 1798999031, "17:57", "2027-01-04T17:57:00Z"},
        {"UTC0", 1798999031, "17:58", "2027-01-03T17:58:00Z"},
        {"UTC0", 1798999031, "0:00", "2027-01-04T00:00:00Z"},
        {"Europe/Zurich", 1798999031, "19:00", "2027-01-03T18:00:00Z"},
        {"Europe/Zurich", 1798999031, "18:00", "2027-01-04T17:00:00Z"},
        {"America/St_Johns", 1798999031, "14:30", "2027-01-03T18:00:00Z"},
        {"Europe/Zurich", 1806193800, "04:00", "2027-03-28T02:00:00Z"},
        {"Europe/Zurich", 1806193800, "01:15", "2027-03-28T23:15:00Z"},
        {"Europe/Zurich", 1824942600, "12:00", "2027-10-31T11:00:00Z"},
    };
    for (const auto& c : cases) {
        Zone(c.zone);
        std::string problem;
        const std::optional<time_t> at = NextLocalTime(c.text, c.now, &problem);
        ASSERT_TRUE(at) << c.zone << " " << c.text << ": " << problem;
        EXPECT_EQ(IsoUtc(*at), c.utc) << c.zone << " " << c.text;
        EXPECT_GT(*at, c.now);
    }
}

TEST_F(LocalZone, RefusesWhatIsNoTimeOfDay)
{
    for (const std::string text : {"24:00", "12:60", "7:5", "1230", "12:30:00", "", ":30", "ab:cd", "123:00"}) {
        std::string problem;
        EXPECT_FALSE(NextLocalTime(text, 1798999031, &problem)) << text;
        EXPECT_NE(problem.find("is not a time of day"), std::string::npos) << text << ": " << problem;
    }
}

}  // namespace
}  // namespace kivlode::launcher
