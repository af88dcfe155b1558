#include "platform/gpsid/nmea/sentence.h"

#include "platform/gpsid/time/civil_date.h"
#include "platform/gpsid/time/clock_text.h"
#include "platform/gpsid/time/plausible_date.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>

namespace kivlode::gpsid {
namespace {

constexpr int kMaxFields = 40;

// The views point into the line given to ParseSentence and own nothing; entries from count on are
// empty.
struct Fields {
    std::array<std::string_view, kMaxFields> at{};
    int count = 0;
};

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// A field's number, or nothing when the field is empty; false when the
// field is there but is not a plain finite decimal number.
bool ReadNumber(std::string_view field, std::optional<double>* out)
{
    out->reset();
    if (field.empty())
        return true;
    bool digit = false;
    bool point = false;
    // from_chars would also take 1e5, inf and nan, which are refused here; so the characters are
    // checked first, with a minus sign only in front.
    for (std::size_t i = 0; i < field.size(); ++i) {
        const char c = field[i];
        if (c >= '0' && c <= '9') {
            digit = true;
        } else if (c == '.' && !point) {
            point = true;
        } else if (c == '-' && i == 0) {
        } else {
            return false;
        }
    }
    if (!digit)
        return false;
    double value = 0;
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
    if (error != std::errc() || end != field.data() + field.size() || !std::isfinite(value))
        return false;
    *out = value;
    return true;
}

bool ReadInRange(std::string_view field, double low, double high, std::optional<double>* out)
{
    if (!ReadNumber(field, out))
        return false;
    // An empty field passes whatever the range. After false the number may still be in out, so
    // callers must drop the sentence.
    return !*out || (**out >= low && **out <= high);
}

bool ReadFloat(std::string_view field, double low, double high, std::optional<float>* out)
{
    std::optional<double> value;
    if (!ReadInRange(field, low, high, &value))
        return false;
    // An empty field leaves out as it was, unlike in the other readers. The range is tested on the
    // double, before it is narrowed.
    if (value)
        *out = static_cast<float>(*value);
    return true;
}

bool ReadWhole(std::string_view field, uint32_t low, uint32_t high, std::optional<uint32_t>* out)
{
    out->reset();
    if (field.empty())
        return true;
    uint32_t value = 0;
    // from_chars takes no sign for an unsigned number, and end must reach the last character, so
    // "-1" and "1.0" both fail, as does a number too large for 32 bits.
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
    if (error != std::errc() || end != field.data() + field.size() || value < low || value > high)
        return false;
    *out = value;
    return true;
}

// hhmmss with an optional fraction; a leap second counts as the last
// millisecond of its minute.
bool ReadTimeOfDay(std::string_view field, std::optional<int>* out)
{
    out->reset();
    if (field.empty())
        return true;
    if (field.size() < 6)
        return false;
    *out = TimeOfDayMs(Digits(field, 0, 2), Digits(field, 2, 2), Digits(field, 4, 2), field.substr(6));
    return out->has_value();
}

// why: the reason for a date that exists but no fix may carry.
bool ValidDate(int year, int month, int day, std::string* why)
{
    if (!IsCivilDate(year, month, day))
        return false;
    const std::string implausible = ImplausibleDate(year, month, day);
    if (implausible.empty())
        return true;
    char date[16];
    std::snprintf(date, sizeof date, "%04d-%02d-%02d", year, month, day);
    *why = "its date " + std::string(date) + " " + implausible;
    return false;
}

// ddmmyy; two-digit years are 1980 to 2079.
bool ReadDate(std::string_view field, std::optional<CivilDate>* out, std::string* why)
{
    out->reset();
    if (field.empty())
        return true;
    if (field.size() != 6)
        return false;
    const int day = Digits(field, 0, 2);
    const int month = Digits(field, 2, 2);
    int year = Digits(field, 4, 2);
    if (day < 0 || month < 0 || year < 0)
        return false;
    year += year < 80 ? 2000 : 1900;
    if (!ValidDate(year, month, day, why))
        return false;
    *out = CivilDate{year, month, day};
    return true;
}

// (d)ddmm.mmmm with its hemisphere letter; both or neither.
bool ReadAngle(std::string_view value, std::string_view hemisphere, double limit, char positive, char negative,
               std::optional<double>* out)
{
    out->reset();
    if (value.empty() && hemisphere.empty())
        return true;
    std::optional<double> raw;
    // A letter without a number fails as well, because ReadNumber leaves raw unset for an empty
    // field. A minus sign is refused, since the letter alone gives the side.
    if (!ReadNumber(value, &raw) || !raw || *raw < 0 || hemisphere.size() != 1)
        return false;
    // 4807.038 splits into 48 degrees and 7.038 minutes, which makes 48.1173.
    const double degrees = std::floor(*raw / 100);
    const double minutes = *raw - degrees * 100;
    // 4875.0 would be 48 degrees and 75 minutes; it is refused and not carried over to 49.25.
    if (minutes >= 60)
        return false;
    const double angle = degrees + minutes / 60;
    if (angle > limit)
        return false;
    if (hemisphere[0] == positive) {
        *out = angle;
    } else if (hemisphere[0] == negative) {
        *out = -angle;
    } else {
        return false;
    }
    return true;
}

// Course in degrees from true north; 360 is north.
bool ReadCourse(std::string_view field, std::optional<float>* out)
{
    if (!ReadFloat(field, 0, 360, out))
        return false;
    // The test comes after narrowing to float, so a value such as 359.99999999, which rounds up to
    // 360, also becomes 0 and the result stays below 360.
    if (*out && **out >= 360)
        *out = 0.0f;
    return true;
}

bool ReadDilution(std::string_view field, std::optional<float>* out)
{
    // ReadFloat does not clear out for an empty field, so it is done here.
    out->reset();
    if (!ReadFloat(field, 0, 100, out))
        return false;
    if (*out && **out == 0)
        out->reset();  // 0 is what receivers send for "not known"
    return true;
}

// A field that receivers of older NMEA versions leave out, empty then.
std::string_view OptionalField(const Fields& f, int index)
{
    return f.count > index ? f.at[index] : std::string_view();
}

// NMEA 2.3's mode indicator. Checking it also catches a line whose '*' was
// lost, whose checksum then sits in the last field.
bool ValidMode(std::string_view mode)
{
    if (mode.empty())
        return true;
    // With its '*' lost, "A*6C" arrives as "A6C", which is longer than one letter and fails.
    return mode.size() == 1 && std::string_view("ADEFMNPRS").find(mode[0]) != std::string_view::npos;
}

// A sentence that claims a fix must bring its position.
bool ClaimFix(const std::optional<double>& latitude, const std::optional<double>& longitude, Sentence* s)
{
    if (!latitude || !longitude)
        return false;
    s->claimsFix = true;
    s->latitude = latitude;
    s->longitude = longitude;
    return true;
}

// NMEA 2.3's modes of no receiver's fix: none, estimated (dead reckoning),
// manual input and simulator. Receivers send them with status A.
bool ModeDeniesFix(std::string_view mode)
{
    return mode == "N" || mode == "E" || mode == "M" || mode == "S";
}

// RMC's and GLL's status, A valid or V not, where a mode of no fix
// overrules A.
bool ReadStatus(std::string_view status, std::string_view mode, const std::optional<double>& latitude,
                const std::optional<double>& longitude, Sentence* s)
{
    if (status == "A" && !ModeDeniesFix(mode))
        return ClaimFix(latitude, longitude, s);
    if (status == "A" || status == "V") {
        s->deniesFix = true;
        return true;
    }
    return false;
}

constexpr double kMaxSpeedKnots = 4000;
constexpr double kMinAltitude = -2000;
constexpr double kMaxAltitude = 100000;

// $--RMC,hhmmss.ss,A,ddmm.mm,N,dddmm.mm,E,x.x,x.x,ddmmyy,x.x,E,m*hh
// time, status (A valid, V not), latitude, longitude, speed in knots,
// course over ground, date, magnetic variation, NMEA 2.3's mode.
namespace rmc {
// Each value is the field's index in Fields, where 0 is the address. Mode, at 12, is therefore
// also the number of fields before it, which kSentenceKinds uses as the minimum.
enum Field {
    Time = 1,
    Status,
    Latitude,
    NorthSouth,
    Longitude,
    EastWest,
    Speed,
    Course,
    Date,
    Variation,
    VariationEastWest,
    Mode
};
}

bool ParseRmc(const Fields& f, Sentence* s, std::string* why)
{
    std::optional<double> latitude, longitude, variation;
    if (!ReadTimeOfDay(f.at[rmc::Time], &s->timeOfDayMs) || !ReadDate(f.at[rmc::Date], &s->date, why) ||
        !ReadAngle(f.at[rmc::Latitude], f.at[rmc::NorthSouth], 90, 'N', 'S', &latitude) ||
        !ReadAngle(f.at[rmc::Longitude], f.at[rmc::EastWest], 180, 'E', 'W', &longitude) ||
        !ReadFloat(f.at[rmc::Speed], 0, kMaxSpeedKnots, &s->speedKnots) ||
        !ReadCourse(f.at[rmc::Course], &s->headingDegrees) || !ReadInRange(f.at[rmc::Variation], 0, 180, &variation) ||
        !ValidMode(OptionalField(f, rmc::Mode)))
        return false;
    if (variation) {
        const std::string_view eastWest = f.at[rmc::VariationEastWest];
        if (eastWest == "E") {
            s->magneticVariation = *variation;
        } else if (eastWest == "W") {
            s->magneticVariation = -*variation;
        } else if (!eastWest.empty()) {
            return false;
        }
    }
    if (!ReadStatus(f.at[rmc::Status], OptionalField(f, rmc::Mode), latitude, longitude, s))
        return false;
    if (s->deniesFix) {
        s->speedKnots.reset();
        s->headingDegrees.reset();
    }
    return true;
}

// $--GGA,hhmmss.ss,ddmm.mm,N,dddmm.mm,E,q,nn,x.x,x.x,M,x.x,M,x.x,xxxx*hh
// time, latitude, longitude, quality (0 none, 1 GPS, 2 DGPS, 3 PPS, 4 and 5
// RTK, 6 estimated, 7 manual input, 8 simulator), satellites used,
// horizontal dilution, altitude above sea level, geoid separation, age of
// the differential data and its station.
namespace gga {
enum Field {
    Time = 1,
    Latitude,
    NorthSouth,
    Longitude,
    EastWest,
    Quality,
    Satellites,
    HorizontalDilution,
    Altitude,
    AltitudeUnit,
    GeoidSeparation,
    GeoidSeparationUnit,
    DifferentialAge,
    DifferentialStation
};
}

bool ParseGga(const Fields& f, Sentence* s, std::string*)
{
    std::optional<double> latitude, longitude;
    std::optional<uint32_t> quality;
    if (!ReadTimeOfDay(f.at[gga::Time], &s->timeOfDayMs) ||
        !ReadAngle(f.at[gga::Latitude], f.at[gga::NorthSouth], 90, 'N', 'S', &latitude) ||
        !ReadAngle(f.at[gga::Longitude], f.at[gga::EastWest], 180, 'E', 'W', &longitude) ||
        !ReadWhole(f.at[gga::Quality], 0, 8, &quality) ||
        !ReadWhole(f.at[gga::Satellites], 0, 99, &s->satelliteCount) ||
        !ReadDilution(f.at[gga::HorizontalDilution], &s->horizontalDilution) ||
        !ReadFloat(f.at[gga::Altitude], kMinAltitude, kMaxAltitude, &s->altitudeSeaLevel) ||
        !ReadFloat(f.at[gga::GeoidSeparation], -1000, 1000, &s->geoidSeparation))
        return false;
    std::optional<double> age;
    std::optional<uint32_t> station;
    if (!ReadInRange(f.at[gga::DifferentialAge], 0, 9999, &age) ||
        !ReadWhole(f.at[gga::DifferentialStation], 0, 4095, &station))
        return false;
    if (!quality)
        return false;
    // A fix from no satellite at all is the receiver still guessing; an
    // estimate, a typed-in position and a simulator's are no fix either.
    if (*quality == 0 || *quality >= 6 || s->satelliteCount == 0u) {
        s->deniesFix = true;
        s->satelliteCount = 0u;
        s->altitudeSeaLevel.reset();
        s->geoidSeparation.reset();
        return true;
    }
    if (!ClaimFix(latitude, longitude, s))
        return false;
    s->quality = *quality == 2 ? FixQuality::Dgps : FixQuality::Gps;
    return true;
}

// $--GLL,ddmm.mm,N,dddmm.mm,E,hhmmss.ss,A,m*hh
// latitude, longitude, time, status (A valid, V not), NMEA 2.3's mode.
namespace gll {
enum Field { Latitude = 1, NorthSouth, Longitude, EastWest, Time, Status, Mode };
}

bool ParseGll(const Fields& f, Sentence* s, std::string*)
{
    std::optional<double> latitude, longitude;
    if (!ReadAngle(f.at[gll::Latitude], f.at[gll::NorthSouth], 90, 'N', 'S', &latitude) ||
        !ReadAngle(f.at[gll::Longitude], f.at[gll::EastWest], 180, 'E', 'W', &longitude) ||
        !ReadTimeOfDay(f.at[gll::Time], &s->timeOfDayMs) || !ValidMode(OptionalField(f, gll::Mode)))
        return false;
    return ReadStatus(f.at[gll::Status], OptionalField(f, gll::Mode), latitude, longitude, s);
}

// $--GSA,a,m,p1,...,p12,x.x,x.x,x.x,s*hh
// selection (A auto, M manual), mode (1 none, 2 2D, 3 3D), the PRNs of up
// to twelve satellites used, position, horizontal and vertical dilution,
// NMEA 4.1's system id.
namespace gsa {
enum Field {
    Selection = 1,
    Mode,
    FirstPrn,
    // Twelve slots, 3 to 14, so the dilutions start at 15 even when some slots are empty.
    LastPrn = FirstPrn + 11,
    PositionDilution,
    HorizontalDilution,
    VerticalDilution,
    System
};
}

bool ParseGsa(const Fields& f, Sentence* s, std::string*)
{
    const std::string_view selection = f.at[gsa::Selection];
    if (selection == "A") {
        s->selection = FixSelection::Auto;
    } else if (selection == "M") {
        s->selection = FixSelection::Manual;
    } else if (!selection.empty()) {
        return false;
    }
    std::optional<uint32_t> mode;
    if (!ReadWhole(f.at[gsa::Mode], 1, 3, &mode) || !mode)
        return false;
    s->gsaMode = static_cast<int>(*mode);
    s->deniesFix = *mode == 1;
    for (int i = gsa::FirstPrn; i <= gsa::LastPrn; ++i) {
        std::optional<uint32_t> prn;
        if (!ReadWhole(f.at[i], 1, 999, &prn))
            return false;
        if (prn)
            s->usedPrns[s->usedCount++] = *prn;
    }
    std::optional<uint32_t> system;
    return ReadDilution(f.at[gsa::PositionDilution], &s->positionDilution) &&
           ReadDilution(f.at[gsa::HorizontalDilution], &s->horizontalDilution) &&
           ReadDilution(f.at[gsa::VerticalDilution], &s->verticalDilution) &&
           ReadWhole(OptionalField(f, gsa::System), 0, 15, &system);
}

// $--GSV,t,n,vv,prn,el,az,snr,...,s*hh
// messages in this cycle, this one's number, satellites in view, up to four
// groups of PRN, elevation, azimuth and signal-to-noise ratio, NMEA 4.1's
// signal id.
namespace gsv {
// FirstGroup, at 4, is both the index of the first PRN and the least number of fields, so
// groupFields below cannot be negative.
enum Field { Total = 1, Number, InView, FirstGroup };
enum GroupField { Prn, Elevation, Azimuth, Snr, GroupSize };
}  // namespace gsv

bool ParseGsv(const Fields& f, Sentence* s, std::string*)
{
    const int groupFields = f.count - gsv::FirstGroup;
    if (groupFields > 4 * gsv::GroupSize || (groupFields % gsv::GroupSize != 0 && groupFields % gsv::GroupSize != 1))
        return false;
    std::optional<uint32_t> total, number, inView;
    if (!ReadWhole(f.at[gsv::Total], 1, 9, &total) || !ReadWhole(f.at[gsv::Number], 1, 9, &number) ||
        !ReadWhole(f.at[gsv::InView], 0, 99, &inView) || !total || !number || *number > *total)
        return false;
    s->gsvMessageNumber = static_cast<int>(*number);
    for (int i = gsv::FirstGroup; i + gsv::GroupSize <= f.count; i += gsv::GroupSize) {
        std::optional<uint32_t> prn, elevation, azimuth, snr;
        if (!ReadWhole(f.at[i + gsv::Prn], 1, 999, &prn) || !ReadWhole(f.at[i + gsv::Elevation], 0, 90, &elevation) ||
            !ReadWhole(f.at[i + gsv::Azimuth], 0, 360, &azimuth) || !ReadWhole(f.at[i + gsv::Snr], 0, 99, &snr))
            return false;
        if (!prn)
            continue;
        s->inView[s->inViewCount++] =
            SatelliteInView{*prn, elevation.value_or(0), azimuth.value_or(0) % 360, snr.value_or(0)};
    }
    if (groupFields % gsv::GroupSize == 1) {  // the signal id, one hex digit
        const std::string_view signal = f.at[f.count - 1];
        if (signal.size() > 1 || (signal.size() == 1 && HexDigit(signal[0]) < 0))
            return false;
    }
    return true;
}

// $--VTG,x.x,T,x.x,M,x.x,N,x.x,K,m*hh
// course from true north, course from magnetic north, speed in knots,
// speed in km/h, NMEA 2.3's mode.
namespace vtg {
enum Field {
    TrueCourse = 1,
    TrueUnit,
    MagneticCourse,
    MagneticUnit,
    Knots,
    KnotsUnit,
    KilometresPerHour,
    KilometresPerHourUnit,
    Mode
};
}

bool ParseVtg(const Fields& f, Sentence* s, std::string*)
{
    std::optional<float> kilometresPerHour;
    if (!ReadCourse(f.at[vtg::TrueCourse], &s->headingDegrees) ||
        !ReadFloat(f.at[vtg::Knots], 0, kMaxSpeedKnots, &s->speedKnots) ||
        !ReadFloat(f.at[vtg::KilometresPerHour], 0, kMaxSpeedKnots * 1.852, &kilometresPerHour) ||
        !ValidMode(OptionalField(f, vtg::Mode)))
        return false;
    if (!s->speedKnots && kilometresPerHour)
        s->speedKnots = *kilometresPerHour / 1.852f;
    if (ModeDeniesFix(OptionalField(f, vtg::Mode))) {
        s->headingDegrees.reset();
        s->speedKnots.reset();
    }
    return true;
}

// $--ZDA,hhmmss.ss,dd,mm,yyyy,zh,zm*hh
// time, day, month, four-digit year, local zone hours and minutes.
namespace zda {
enum Field { Time = 1, Day, Month, Year, ZoneHours, ZoneMinutes };
}

bool ParseZda(const Fields& f, Sentence* s, std::string* why)
{
    std::optional<uint32_t> day, month, year;
    if (!ReadTimeOfDay(f.at[zda::Time], &s->timeOfDayMs) || !ReadWhole(f.at[zda::Day], 1, 31, &day) ||
        !ReadWhole(f.at[zda::Month], 1, 12, &month) || !ReadWhole(f.at[zda::Year], 1980, 2200, &year))
        return false;
    std::optional<double> zoneHours, zoneMinutes;
    if (!ReadInRange(OptionalField(f, zda::ZoneHours), -13, 13, &zoneHours) ||
        !ReadInRange(OptionalField(f, zda::ZoneMinutes), 0, 59, &zoneMinutes))
        return false;
    if (day && month && year) {
        if (!ValidDate(static_cast<int>(*year), static_cast<int>(*month), static_cast<int>(*day), why))
            return false;
        s->date = CivilDate{static_cast<int>(*year), static_cast<int>(*month), static_cast<int>(*day)};
    } else if (day || month || year) {
        return false;
    }
    return true;
}

// The sentences decoded, by the type that follows the talker. minFields
// counts the address too: every field up to the first optional one, so a
// parser reads those without checking the count.
struct SentenceKind {
    std::string_view tag;
    SentenceType type;
    int minFields;
    // why: set for a field whose reason is worth more than "out of range".
    bool (*parse)(const Fields&, Sentence*, std::string* why);
};

// A new type needs a row with its tag, its parser and the index of its first optional field:
// ZoneHours is 5, so a ZDA needs its address and four fields. GGA has no optional field, hence its
// last index plus one, 15.
constexpr SentenceKind kSentenceKinds[] = {
    {"RMC", SentenceType::Rmc, rmc::Mode, ParseRmc},
    {"GGA", SentenceType::Gga, gga::DifferentialStation + 1, ParseGga},
    {"GLL", SentenceType::Gll, gll::Mode, ParseGll},
    {"GSA", SentenceType::Gsa, gsa::System, ParseGsa},
    {"GSV", SentenceType::Gsv, gsv::FirstGroup, ParseGsv},
    {"VTG", SentenceType::Vtg, vtg::Mode, ParseVtg},
    {"ZDA", SentenceType::Zda, zda::ZoneHours, ParseZda},
};

const SentenceKind* FindKind(std::string_view tag)
{
    for (const SentenceKind& kind : kSentenceKinds) {
        if (kind.tag == tag)
            return &kind;
    }
    return nullptr;
}

bool IsUpper(char c)
{
    return c >= 'A' && c <= 'Z';
}

bool AllPrintable(std::string_view line)
{
    for (const char c : line) {
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7e)
            return false;
    }
    return true;
}

// Takes the checksum off the body (what follows '$'); false when there is
// one and it does not match.
bool CheckAndStripChecksum(std::string_view* body)
{
    const std::size_t star = body->find('*');
    // The checksum is optional: without a '*' the body goes on as it is.
    if (star == std::string_view::npos)
        return true;
    const std::string_view sum = body->substr(star + 1);
    *body = body->substr(0, star);
    // Exactly two hex digits must follow the first '*', so a second '*' or trailing text counts as
    // a checksum error.
    if (sum.size() != 2 || HexDigit(sum[0]) < 0 || HexDigit(sum[1]) < 0)
        return false;
    unsigned computed = 0;
    // The sum is the exclusive or of the characters between '$' and '*': for "AB" it is 0x41 ^
    // 0x42, so "AB*03" passes.
    for (const char c : *body)
        computed ^= static_cast<unsigned char>(c);
    return computed == static_cast<unsigned>(HexDigit(sum[0]) * 16 + HexDigit(sum[1]));
}

// false when there are more fields than any sentence has.
bool SplitFields(std::string_view body, Fields* fields)
{
    std::size_t start = 0;
    for (;;) {
        // Tested before the store: the fortieth field still fits, a forty-first is refused.
        if (fields->count == kMaxFields)
            return false;
        const std::size_t comma = body.find(',', start);
        // Commas side by side give an empty field, and even an empty body gives one field, so
        // ParseSentence can read at[0] without a test.
        fields->at[fields->count++] = body.substr(start, comma == std::string_view::npos ? comma : comma - start);
        if (comma == std::string_view::npos)
            return true;
        start = comma + 1;
    }
}

// Two letters of talker, three of sentence type.
bool ValidAddress(std::string_view address)
{
    if (address.size() != 5)
        return false;
    for (const char c : address) {
        if (!IsUpper(c))
            return false;
    }
    return true;
}

// ParseSentence, with why always there.
SentenceVerdict ParseLine(std::string_view line, Sentence* out, std::string* why)
{
    if (line.empty() || line[0] == '#')
        return SentenceVerdict::Ignored;
    if (!AllPrintable(line)) {
        *why = "binary bytes";
        return SentenceVerdict::Garbage;
    }
    if (line[0] == '!')
        return SentenceVerdict::Ignored;  // encapsulated data, AIS
    if (line[0] != '$') {
        *why = "a line that is no NMEA sentence";
        return SentenceVerdict::Garbage;
    }
    if (line.size() > kMaxSentenceLength) {
        *why = "a line longer than a sentence can be";
        return SentenceVerdict::Malformed;
    }

    std::string_view body = line.substr(1);
    if (!CheckAndStripChecksum(&body)) {
        *why = "a sentence whose checksum does not match";
        return SentenceVerdict::ChecksumError;
    }
    Fields fields;
    if (!SplitFields(body, &fields)) {
        *why = "a sentence of more fields than any has";
        return SentenceVerdict::Malformed;
    }

    const std::string_view address = fields.at[0];
    if (!address.empty() && address[0] == 'P')
        return SentenceVerdict::Ignored;  // proprietary
    if (!ValidAddress(address)) {
        *why = "a sentence whose address is not two letters of talker and three of type";
        return SentenceVerdict::Malformed;
    }
    const SentenceKind* kind = FindKind(address.substr(2));
    if (kind == nullptr)
        return SentenceVerdict::Ignored;
    if (fields.count < kind->minFields) {
        *why = "a " + std::string(address) + " with fields missing";
        return SentenceVerdict::Malformed;
    }

    Sentence s{};
    s.type = kind->type;
    s.talker = {address[0], address[1]};
    if (!kind->parse(fields, &s, why)) {
        *why = "a " + std::string(address) +
               (why->empty() ? " with a field that is not a number or out of range" : ": " + *why);
        return SentenceVerdict::Malformed;
    }
    *out = s;
    return SentenceVerdict::Accepted;
}

}  // namespace

SentenceVerdict ParseSentence(std::string_view line, Sentence* out, std::string* why)
{
    std::string reason;
    const SentenceVerdict verdict = ParseLine(line, out, &reason);
    if (why)
        *why = std::move(reason);
    return verdict;
}

}  // namespace kivlode::gpsid
