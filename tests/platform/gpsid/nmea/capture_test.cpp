// Every capture decoded whole: each fix the decoder reports is one that gpsd
// reported for the same date and time, and no fix that gpsd reported is
// missed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>

#include "capture_reader.h"
#include "platform/gpsid/nmea/nmea_decoder.h"
#include "platform/gpsid/time/civil_date.h"
#include "tests/support/input_counters.h"

using namespace kivlode_test;

namespace {

using kivlode::gpsid::FixKind;
using kivlode::gpsid::NmeaDecoder;

// The captures' receivers date from 2007 to 2019. gpsd moved the dates
// before its pivot, 2017-01-01, one week rollover on; judged by this day,
// the decoder moves the same ones (2015-04-13 is more than 512 weeks
// before it, 2017-01-10 is not).
const int64_t kRolloverReferenceDay = kivlode::gpsid::DaysFromCivil(2026, 6, 1);

// As gpsd writes it, without the zone: "2026-11-22T09:53:05.802".
std::string DateAndTime(const kivlode::gpsid::UtcTime& t)
{
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03d", t.year, t.month, t.day, t.hour, t.minute,
                  t.second, t.millisecond);
    return text;
}

struct DecodedFix {
    double latitude;
    double longitude;
};

// Epochs a second apart on the decoder's clock, read at their end; an
// epoch's first line arrives on the clock of the one before.
std::map<std::string, DecodedFix> DecodeFixes(const std::string& capture, NmeaDecoder* decoder)
{
    std::map<std::string, DecodedFix> fixes;
    int64_t now = 0;
    auto record = [&] {
        const kivlode::gpsid::FixState& s = decoder->State();
        if (s.kind.FreshAt(now, 0) && s.kind.value != FixKind::None && s.latitude.FreshAt(now, 1000) &&
            s.utcTime.FreshAt(now, 0))
            fixes[DateAndTime(s.utcTime.value)] = {s.latitude.value, s.longitude.value};
        now += 1000;
    };
    std::size_t start = 0;
    while (start < capture.size()) {
        const std::size_t end = std::min(capture.find('\n', start), capture.size() - 1);
        decoder->Feed(std::string_view(capture).substr(start, end + 1 - start), now, record);
        start = end + 1;
    }
    if (decoder->EndEpoch(now))
        record();
    return fixes;
}

struct Capture {
    const char* name;
    // How far a position may be from gpsd's. A boat's bus carries several
    // receivers whose positions of one second differ; gpsd picks one of them.
    double toleranceDegrees;
    // What the capture holds that is no sentence: a burst of binary, a
    // sentence cut short at the end.
    uint64_t garbage;
    uint64_t malformed;
};

void PrintTo(const Capture& c, std::ostream* os)
{
    *os << c.name;
}

class CaptureTest : public testing::TestWithParam<Capture> {};

TEST_P(CaptureTest, FixesAreThoseGpsdReported)
{
    const std::string name = GetParam().name;
    const double tolerance = GetParam().toleranceDegrees;
    NmeaDecoder decoder(kRolloverReferenceDay);
    const auto decoded = DecodeFixes(ReadCapture(name), &decoder);
    const auto reported = ReadGpsdFixes(name);
    ASSERT_FALSE(reported.empty()) << "no fix in gpsd's report of " << name;
    ASSERT_FALSE(decoded.empty()) << "no fix decoded from " << name << ": " << CountersText(decoder.Counters());

    std::map<std::string, std::vector<GpsdFix>> byTime;
    for (const GpsdFix& fix : reported)
        byTime[fix.time.substr(0, 23)].push_back(fix);

    for (const auto& [time, fix] : decoded) {
        const auto it = byTime.find(time);
        // gpsd closes a cycle on the sentence it takes for the last one; the
        // capture's final second may end before that.
        if (it == byTime.end() && time > byTime.rbegin()->first)
            continue;
        ASSERT_NE(it, byTime.end()) << name << ": gpsd reported no fix at " << time;
        bool same = false;
        for (const GpsdFix& g : it->second)
            same |=
                std::fabs(g.latitude - fix.latitude) < tolerance && std::fabs(g.longitude - fix.longitude) < tolerance;
        EXPECT_TRUE(same) << name << " " << time << ": decoded " << fix.latitude << " " << fix.longitude << ", gpsd "
                          << it->second.front().latitude << " " << it->second.front().longitude;
    }
    for (const auto& [time, fixes] : byTime)
        EXPECT_TRUE(decoded.count(time)) << name << ": gpsd reported a fix at " << time << " that was missed";

    const kivlode::gpsid::InputCounters& c = decoder.Counters();
    EXPECT_EQ(c.checksumErrors, 0u) << name;
    EXPECT_EQ(c.malformed, GetParam().malformed) << name;
    EXPECT_EQ(c.garbage, GetParam().garbage) << name;
    EXPECT_EQ(c.overlong, 0u) << name;
}

constexpr double kSameReceiver = 1e-8;  // gpsd prints nine decimals

INSTANTIATE_TEST_SUITE_P(
    Captures, CaptureTest,
    testing::Values(Capture{"haicom-305N.log", kSameReceiver, 0, 0}, Capture{"bundg_zeus_9.log", 1e-4, 0, 0},
                    Capture{"mt3339.log", kSameReceiver, 0, 0}, Capture{"ublox-8.log", kSameReceiver, 1, 1},
                    Capture{"sirfstarv-nmea.log", kSameReceiver, 0, 0}, Capture{"ch-4701.log", kSameReceiver, 0, 0},
                    Capture{"ait250.log", kSameReceiver, 0, 0}),
    [](const auto& info) {
        std::string name = info.param.name;
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return name;
    });

}  // namespace
