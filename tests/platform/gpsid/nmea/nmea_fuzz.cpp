// Any bytes, as NMEA and as gpsd reports: no crash, no undefined behaviour,
// and nothing out of range ever stands as data.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/gpsid/gpsd/gpsd_decoder.h"
#include "platform/gpsid/nmea/nmea_decoder.h"
#include "platform/gpsid/time/plausible_date.h"
#include "platform/gpsid/time/week_rollover.h"

namespace {

// abort() ends the process even where NDEBUG turns assert off, and the fuzzer reports the input
// that led to it.
void Check(bool holds)
{
    if (!holds)
        std::abort();
}

void CheckState(const kivlode::gpsid::FixState& s)
{
    // A NaN fails here too, since fabs(NaN) <= 90 is false.
    if (s.latitude.Has())
        Check(std::fabs(s.latitude.value) <= 90);
    if (s.longitude.Has())
        Check(std::fabs(s.longitude.value) <= 180);
    Check(s.latitude.Has() == s.longitude.Has());
    if (s.headingDegrees.Has())
        Check(s.headingDegrees.value >= 0 && s.headingDegrees.value < 360);
    if (s.speedKnots.Has())
        Check(s.speedKnots.value >= 0 && std::isfinite(s.speedKnots.value));
    // A position needs a fix behind it: a latitude with no kind, or with kind None, aborts.
    if (s.latitude.Has())
        Check(s.kind.Has() && s.kind.value != kivlode::gpsid::FixKind::None);
    if (s.utcTime.Has()) {
        const kivlode::gpsid::UtcTime& t = s.utcTime.value;
        Check(t.month >= 1 && t.month <= 12 && t.day >= 1 && t.day <= 31 && t.hour >= 0 && t.hour < 24 &&
              t.minute >= 0 && t.minute < 60 && t.second >= 0 && t.second < 60 && t.millisecond >= 0 &&
              t.millisecond < 1000);
        Check(kivlode::gpsid::ImplausibleDate(t.year, t.month, t.day).empty());
    }
    // Both counts are read without asking Has(), so they have to be in range even when no
    // satellite report has come.
    Check(s.satellitesUsed.value.count >= 0 && s.satellitesUsed.value.count <= kivlode::gpsid::kMaxSatellites);
    Check(s.satellitesInView.value.count >= 0 && s.satellitesInView.value.count <= kivlode::gpsid::kMaxSatellites);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The view copies nothing, and its explicit size lets zero bytes through as ordinary input.
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    int64_t now = 0;
    kivlode::gpsid::NmeaDecoder nmea(kivlode::gpsid::BuildDay());
    // Split in two so that state carried between feeds is exercised too.
    nmea.Feed(bytes.substr(0, size / 2), now, [&] { CheckState(nmea.State()); });
    // With size 5 the first feed gets 2 bytes and this one 3, so a sentence can begin in one and
    // end in the other.
    nmea.Feed(bytes.substr(size / 2), now + 500, [&] { CheckState(nmea.State()); });
    nmea.EndEpoch(now + 1000);
    CheckState(nmea.State());

    kivlode::gpsid::GpsdDecoder gpsd;
    gpsd.Feed(bytes, now, [&] { CheckState(gpsd.State()); });
    // The newline ends a last line that the input left open. The callback can be empty because the
    // state is checked right after.
    gpsd.Feed("\n", now, [&] {});
    CheckState(gpsd.State());
    return 0;
}
