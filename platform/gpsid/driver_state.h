// What the driver knows about the receiver: every field with the time it
// was received, so that a reader can judge each field's age on its own.
// Both decoders fill it; the driver's interface reads it. Pure code.
#pragma once

#include <array>
#include <cstdint>

#include "platform/gpsid/time/utc_time.h"

namespace kivlode::gpsid {

template <typename T>
struct Stamped {
    T value{};
    int64_t receivedMs = -1;  // monotonic clock of the caller; < 0: never

    bool Has() const { return receivedMs >= 0; }
    bool FreshAt(int64_t nowMs, int64_t maximumAgeMs) const { return Has() && nowMs - receivedMs <= maximumAgeMs; }
    void Set(const T& v, int64_t atMs)
    {
        value = v;
        receivedMs = atMs;
    }
    void Clear() { receivedMs = -1; }
};

enum class FixKind { None, TwoD, ThreeD };
enum class FixQuality { Unknown, Gps, Dgps };
enum class FixSelection { Unknown, Auto, Manual };

constexpr int kMaxSatellites = 12;

struct SatellitesUsed {
    std::array<uint32_t, kMaxSatellites> prns{};
    int count = 0;
};

struct SatelliteInView {
    uint32_t prn = 0;
    uint32_t elevation = 0;  // degrees
    uint32_t azimuth = 0;    // degrees
    uint32_t snr = 0;        // dB-Hz, 0 when not tracked
};

struct SatellitesInView {
    std::array<SatelliteInView, kMaxSatellites> list{};
    int count = 0;
};

struct FixState {
    Stamped<UtcTime> utcTime;
    Stamped<double> latitude;   // degrees, north positive
    Stamped<double> longitude;  // degrees, east positive
    Stamped<float> speedKnots;
    Stamped<float> headingDegrees;      // true
    Stamped<double> magneticVariation;  // degrees, east positive
    Stamped<float> altitudeSeaLevel;    // metres
    Stamped<float> altitudeEllipsoid;   // metres
    Stamped<FixQuality> quality;
    Stamped<FixKind> kind;
    Stamped<FixSelection> selection;
    Stamped<float> positionDilution;
    Stamped<float> horizontalDilution;
    Stamped<float> verticalDilution;
    Stamped<float> horizontalErrorMetres;  // gpsd's own estimate (TPV eph), 95%
    Stamped<uint32_t> satelliteCount;
    Stamped<SatellitesUsed> satellitesUsed;
    Stamped<SatellitesInView> satellitesInView;
};

// Input that did not become data, by reason. Streams drop bad input and
// count it here instead of failing.
struct InputCounters {
    uint64_t sentences = 0;  // accepted
    uint64_t ignored = 0;    // well formed but of no use: other types, comments
    uint64_t checksumErrors = 0;
    uint64_t malformed = 0;  // fields missing, not a number or out of range
    uint64_t overlong = 0;
    uint64_t garbage = 0;  // binary bytes or text that is no sentence
    uint64_t epochs = 0;
};

}  // namespace kivlode::gpsid
