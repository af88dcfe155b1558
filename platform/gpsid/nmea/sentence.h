// One NMEA 0183 sentence, checked and decoded into the values the driver
// uses. Only what a sentence actually carries is set.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/gpsid/driver_state.h"
#include "platform/gpsid/time/civil_date.h"

namespace kivlode::gpsid {

enum class SentenceType { Rmc, Gga, Gll, Gsa, Gsv, Vtg, Zda };

struct Sentence {
    SentenceType type;
    std::array<char, 2> talker;

    std::optional<int> timeOfDayMs;  // RMC, GGA, GLL, ZDA
    std::optional<CivilDate> date;   // RMC, ZDA

    // RMC or GLL status A, GGA quality above 0; the position fields below
    // are set only then. deniesFix: status V, GGA quality 0, GSA mode 1.
    bool claimsFix = false;
    bool deniesFix = false;
    std::optional<double> latitude;
    std::optional<double> longitude;
    std::optional<float> speedKnots;
    std::optional<float> headingDegrees;
    std::optional<double> magneticVariation;
    std::optional<float> altitudeSeaLevel;
    std::optional<float> geoidSeparation;

    std::optional<FixQuality> quality;       // GGA
    std::optional<uint32_t> satelliteCount;  // GGA

    std::optional<int> gsaMode;             // GSA: 1 none, 2 2D, 3 3D
    std::optional<FixSelection> selection;  // GSA
    std::array<uint32_t, kMaxSatellites> usedPrns{};
    int usedCount = 0;
    std::optional<float> positionDilution;
    std::optional<float> horizontalDilution;  // GSA or GGA
    std::optional<float> verticalDilution;

    int gsvMessageNumber = 0;  // GSV: 1-based part of its cycle
    std::array<SatelliteInView, 4> inView{};
    int inViewCount = 0;
};

enum class SentenceVerdict { Accepted, Ignored, ChecksumError, Malformed, Garbage };

// Longest sentence accepted, from '$' to the checksum. The standard allows
// 82 with the line end; receivers exceed it a little.
constexpr std::size_t kMaxSentenceLength = 120;

// line: one line without its line end. out is set when Accepted; why, when
// given, says in words why a line is not (empty for Ignored): "a GPRMC: its
// date 2051-01-01 is after 2046, 20 years after this program was built".
SentenceVerdict ParseSentence(std::string_view line, Sentence* out, std::string* why = nullptr);

}  // namespace kivlode::gpsid
