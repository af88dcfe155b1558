#include "platform/gpsid/time/iso_time.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

using kivlode::gpsid::MsSinceEpoch;
using kivlode::gpsid::ReadIsoTime;
using kivlode::gpsid::UtcTime;

// Read times land on the milliseconds since 1970 that date(1) gives them;
// a text that is no time says nothing, one a fix may not carry says why.
TEST(IsoTimeTest, ReadsGpsdTimes)
{
    struct Case {
        const char* text;
        bool read;
        int64_t msSinceEpoch;  // when read
        const char* implausible;
    } cases[] = {
        {"2026-11-22T09:53:05.802Z", true, 1795341185802, ""},
        {"2026-11-22T09:53:05Z", true, 1795341185000, ""},
        {"1980-01-06T00:00:00.000Z", true, 315964800000, ""},
        {"2016-12-31T23:59:60.500Z", true, 1483228799999, ""},
        {"1980-01-05T23:59:59.000Z", false, 0, "is before the GPS epoch, 1980-01-06"},
        {"2026-02-30T10:00:00.000Z", false, 0, ""},
        {"2026-11-22 09:53:05.802Z", false, 0, ""},
        {"2026-11-22T09:53:05.802", false, 0, ""},
        {"2026-11-22T24:00:00.000Z", false, 0, ""},
        {"2026-11-22T09:53:05.8a2Z", false, 0, ""},
        {"2026-11-22T09:53Z", false, 0, ""},
    };
    for (const Case& c : cases) {
        UtcTime time;
        std::string implausible = "not cleared";
        ASSERT_EQ(ReadIsoTime(c.text, &time, &implausible), c.read) << c.text;
        EXPECT_EQ(implausible, c.implausible) << c.text;
        if (c.read) {
            EXPECT_EQ(MsSinceEpoch(time), c.msSinceEpoch) << c.text;
        }
    }
}

}  // namespace
