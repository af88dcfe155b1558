#include "platform/gpsid/nmea/sentence.h"

#include <charconv>
#include <cmath>
#include <string_view>

namespace gpsid {
namespace {

constexpr int kMaxFields = 40;

struct Fields {
    std::array<std::string_view, kMaxFields> at{};
    int count = 0;
};

int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// A field's number, or nothing when the field is empty; false when the
// field is there but is not a plain finite decimal number.
bool ReadNumber(std::string_view field, std::optional<double>* out)
{
    out->reset();
    if (field.empty()) return true;
    bool digit = false;
    bool point = false;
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
    if (!digit) return false;
    double value = 0;
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
    if (error != std::errc() || end != field.data() + field.size() || !std::isfinite(value)) return false;
    *out = value;
    return true;
}

bool ReadInRange(std::string_view field, double low, double high, std::optional<double>* out)
{
    if (!ReadNumber(field, out)) return false;
    return !*out || (**out >= low && **out <= high);
}

bool ReadFloat(std::string_view field, double low, double high, std::optional<float>* out)
{
    std::optional<double> value;
    if (!ReadInRange(field, low, high, &value)) return false;
    if (value) *out = static_cast<float>(*value);
    return true;
}

bool ReadWhole(std::string_view field, uint32_t low, uint32_t high, std::optional<uint32_t>* out)
{
    out->reset();
    if (field.empty()) return true;
    uint32_t value = 0;
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
    if (error != std::errc() || end != field.data() + field.size() || value < low || value > high) return false;
    *out = value;
    return true;
}

int Digits(std::string_view s, std::size_t from, std::size_t count)
{
    int value = 0;
    for (std::size_t i = from; i < from + count; ++i) {
        if (s[i] < '0' || s[i] > '9') return -1;
        value = value * 10 + (s[i] - '0');
    }
    return value;
}

// hhmmss with an optional fraction; a leap second counts as the last
// millisecond of its minute.
bool ReadTimeOfDay(std::string_view field, std::optional<int>* out)
{
    out->reset();
    if (field.empty()) return true;
    if (field.size() < 6) return false;
    const int hour = Digits(field, 0, 2);
    const int minute = Digits(field, 2, 2);
    const int second = Digits(field, 4, 2);
    if (hour < 0 || minute < 0 || second < 0 || hour > 23 || minute > 59 || second > 60) return false;
    int millisecond = 0;
    if (field.size() > 6) {
        if (field[6] != '.' || field.size() == 7) return false;
        int scale = 100;
        for (std::size_t i = 7; i < field.size(); ++i) {
            if (field[i] < '0' || field[i] > '9') return false;
            millisecond += (field[i] - '0') * scale;
            scale /= 10;
        }
    }
    if (second == 60) {
        *out = ((hour * 60 + minute) * 60 + 59) * 1000 + 999;
    } else {
        *out = ((hour * 60 + minute) * 60 + second) * 1000 + millisecond;
    }
    return true;
}

bool ValidDate(int year, int month, int day)
{
    if (year < 1980 || year > 2200 || month < 1 || month > 12 || day < 1) return false;
    int year2 = 0, month2 = 0, day2 = 0;
    CivilFromDays(DaysFromCivil(year, month, day), &year2, &month2, &day2);
    return month2 == month && day2 == day;
}

// ddmmyy; two-digit years are 1980 to 2079.
bool ReadDate(std::string_view field, std::optional<CivilDate>* out)
{
    out->reset();
    if (field.empty()) return true;
    if (field.size() != 6) return false;
    const int day = Digits(field, 0, 2);
    const int month = Digits(field, 2, 2);
    int year = Digits(field, 4, 2);
    if (day < 0 || month < 0 || year < 0) return false;
    year += year < 80 ? 2000 : 1900;
    if (!ValidDate(year, month, day)) return false;
    *out = CivilDate{year, month, day};
    return true;
}

// (d)ddmm.mmmm with its hemisphere letter; both or neither.
bool ReadAngle(std::string_view value, std::string_view hemisphere, double limit, char positive,
               char negative, std::optional<double>* out)
{
    out->reset();
    if (value.empty() && hemisphere.empty()) return true;
    std::optional<double> raw;
    if (!ReadNumber(value, &raw) || !raw || *raw < 0 || hemisphere.size() != 1) return false;
    const double degrees = std::floor(*raw / 100);
    const double minutes = *raw - degrees * 100;
    if (minutes >= 60) return false;
    const double angle = degrees + minutes / 60;
    if (angle > limit) return false;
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
    if (!ReadFloat(field, 0, 360, out)) return false;
    if (*out && **out >= 360) *out = 0.0f;
    return true;
}

bool ReadDilution(std::string_view field, std::optional<float>* out)
{
    out->reset();
    if (!ReadFloat(field, 0, 100, out)) return false;
    if (*out && **out == 0) out->reset();  // 0 is what receivers send for "not known"
    return true;
}

// NMEA 2.3's mode indicator. Checking it also catches a line whose '*' was
// lost, whose checksum then sits in the last field.
bool ValidMode(const Fields& f, int index)
{
    if (f.count <= index || f.at[index].empty()) return true;
    return f.at[index].size() == 1 && std::string_view("ADEFMNPRS").find(f.at[index][0]) != std::string_view::npos;
}

constexpr double kMaxSpeedKnots = 4000;
constexpr double kMinAltitude = -2000;
constexpr double kMaxAltitude = 100000;

bool ParseRmc(const Fields& f, Sentence* s)
{
    if (f.count < 12) return false;
    std::optional<double> latitude, longitude, variation;
    if (!ReadTimeOfDay(f.at[1], &s->timeOfDayMs) || !ReadDate(f.at[9], &s->date) ||
        !ReadAngle(f.at[3], f.at[4], 90, 'N', 'S', &latitude) ||
        !ReadAngle(f.at[5], f.at[6], 180, 'E', 'W', &longitude) ||
        !ReadFloat(f.at[7], 0, kMaxSpeedKnots, &s->speedKnots) || !ReadCourse(f.at[8], &s->headingDegrees) ||
        !ReadInRange(f.at[10], 0, 180, &variation) || !ValidMode(f, 12))
        return false;
    if (variation) {
        if (f.at[11] == "E") {
            s->magneticVariation = *variation;
        } else if (f.at[11] == "W") {
            s->magneticVariation = -*variation;
        } else if (!f.at[11].empty()) {
            return false;
        }
    }
    const std::string_view status = f.at[2];
    const bool modeNotValid = f.count > 12 && f.at[12] == "N";
    if (status == "A" && !modeNotValid) {
        if (!latitude || !longitude) return false;
        s->claimsFix = true;
        s->latitude = latitude;
        s->longitude = longitude;
    } else if (status == "A" || status == "V") {
        s->deniesFix = true;
        s->speedKnots.reset();
        s->headingDegrees.reset();
    } else {
        return false;
    }
    return true;
}

bool ParseGga(const Fields& f, Sentence* s)
{
    if (f.count < 15) return false;
    std::optional<double> latitude, longitude;
    std::optional<uint32_t> quality;
    if (!ReadTimeOfDay(f.at[1], &s->timeOfDayMs) || !ReadAngle(f.at[2], f.at[3], 90, 'N', 'S', &latitude) ||
        !ReadAngle(f.at[4], f.at[5], 180, 'E', 'W', &longitude) || !ReadWhole(f.at[6], 0, 8, &quality) ||
        !ReadWhole(f.at[7], 0, 99, &s->satelliteCount) || !ReadDilution(f.at[8], &s->horizontalDilution) ||
        !ReadFloat(f.at[9], kMinAltitude, kMaxAltitude, &s->altitudeSeaLevel) ||
        !ReadFloat(f.at[11], -1000, 1000, &s->geoidSeparation))
        return false;
    std::optional<double> age;
    std::optional<uint32_t> station;
    if (!ReadInRange(f.at[13], 0, 9999, &age) || !ReadWhole(f.at[14], 0, 4095, &station)) return false;
    if (!quality) return false;
    // A fix from no satellite at all is the receiver still guessing.
    if (*quality == 0 || s->satelliteCount == 0u) {
        s->deniesFix = true;
        s->satelliteCount = 0u;
        s->altitudeSeaLevel.reset();
        s->geoidSeparation.reset();
        return true;
    }
    if (!latitude || !longitude) return false;
    s->claimsFix = true;
    s->latitude = latitude;
    s->longitude = longitude;
    s->quality = *quality == 2 ? FixQuality::Dgps : FixQuality::Gps;
    return true;
}

bool ParseGll(const Fields& f, Sentence* s)
{
    if (f.count < 7) return false;
    std::optional<double> latitude, longitude;
    if (!ReadAngle(f.at[1], f.at[2], 90, 'N', 'S', &latitude) || !ReadAngle(f.at[3], f.at[4], 180, 'E', 'W', &longitude) ||
        !ReadTimeOfDay(f.at[5], &s->timeOfDayMs) || !ValidMode(f, 7))
        return false;
    const bool modeNotValid = f.count > 7 && f.at[7] == "N";
    if (f.at[6] == "A" && !modeNotValid) {
        if (!latitude || !longitude) return false;
        s->claimsFix = true;
        s->latitude = latitude;
        s->longitude = longitude;
    } else if (f.at[6] == "A" || f.at[6] == "V") {
        s->deniesFix = true;
    } else {
        return false;
    }
    return true;
}

bool ParseGsa(const Fields& f, Sentence* s)
{
    if (f.count < 18) return false;
    const std::string_view selection = f.at[1];
    if (selection == "A") {
        s->selection = FixSelection::Auto;
    } else if (selection == "M") {
        s->selection = FixSelection::Manual;
    } else if (!selection.empty()) {
        return false;
    }
    std::optional<uint32_t> mode;
    if (!ReadWhole(f.at[2], 1, 3, &mode) || !mode) return false;
    s->gsaMode = static_cast<int>(*mode);
    s->deniesFix = *mode == 1;
    for (int i = 3; i <= 14; ++i) {
        std::optional<uint32_t> prn;
        if (!ReadWhole(f.at[i], 1, 999, &prn)) return false;
        if (prn) s->usedPrns[s->usedCount++] = *prn;
    }
    std::optional<uint32_t> system;  // NMEA 4.1
    return ReadDilution(f.at[15], &s->positionDilution) && ReadDilution(f.at[16], &s->horizontalDilution) &&
           ReadDilution(f.at[17], &s->verticalDilution) && (f.count < 19 || ReadWhole(f.at[18], 0, 15, &system));
}

bool ParseGsv(const Fields& f, Sentence* s)
{
    // Groups of four after the three counts, and NMEA 4.1's signal id.
    const int groupFields = f.count - 4;
    if (f.count < 4 || groupFields > 16 || (groupFields % 4 != 0 && groupFields % 4 != 1)) return false;
    std::optional<uint32_t> total, number, inView;
    if (!ReadWhole(f.at[1], 1, 9, &total) || !ReadWhole(f.at[2], 1, 9, &number) ||
        !ReadWhole(f.at[3], 0, 99, &inView) || !total || !number || *number > *total)
        return false;
    s->gsvMessageNumber = static_cast<int>(*number);
    for (int i = 4; i + 3 < f.count; i += 4) {
        std::optional<uint32_t> prn, elevation, azimuth, snr;
        if (!ReadWhole(f.at[i], 1, 999, &prn) || !ReadWhole(f.at[i + 1], 0, 90, &elevation) ||
            !ReadWhole(f.at[i + 2], 0, 360, &azimuth) || !ReadWhole(f.at[i + 3], 0, 99, &snr))
            return false;
        if (!prn) continue;
        s->inView[s->inViewCount++] =
            SatelliteInView{*prn, elevation.value_or(0), azimuth.value_or(0) % 360, snr.value_or(0)};
    }
    if (groupFields % 4 == 1) {  // NMEA 4.1's signal id, one hex digit
        const std::string_view signal = f.at[f.count - 1];
        if (signal.size() > 1 || (signal.size() == 1 && HexDigit(signal[0]) < 0)) return false;
    }
    return true;
}

bool ParseVtg(const Fields& f, Sentence* s)
{
    if (f.count < 9) return false;
    std::optional<float> kilometresPerHour;
    if (!ReadCourse(f.at[1], &s->headingDegrees) || !ReadFloat(f.at[5], 0, kMaxSpeedKnots, &s->speedKnots) ||
        !ReadFloat(f.at[7], 0, kMaxSpeedKnots * 1.852, &kilometresPerHour) || !ValidMode(f, 9))
        return false;
    if (!s->speedKnots && kilometresPerHour) s->speedKnots = *kilometresPerHour / 1.852f;
    if (f.count > 9 && f.at[9] == "N") {
        s->headingDegrees.reset();
        s->speedKnots.reset();
    }
    return true;
}

bool ParseZda(const Fields& f, Sentence* s)
{
    if (f.count < 5) return false;
    std::optional<uint32_t> day, month, year;
    if (!ReadTimeOfDay(f.at[1], &s->timeOfDayMs) || !ReadWhole(f.at[2], 1, 31, &day) ||
        !ReadWhole(f.at[3], 1, 12, &month) || !ReadWhole(f.at[4], 1980, 2200, &year))
        return false;
    std::optional<double> zoneHours, zoneMinutes;
    if ((f.count > 5 && !ReadInRange(f.at[5], -13, 13, &zoneHours)) ||
        (f.count > 6 && !ReadInRange(f.at[6], 0, 59, &zoneMinutes)))
        return false;
    if (day && month && year) {
        if (!ValidDate(static_cast<int>(*year), static_cast<int>(*month), static_cast<int>(*day))) return false;
        s->date = CivilDate{static_cast<int>(*year), static_cast<int>(*month), static_cast<int>(*day)};
    } else if (day || month || year) {
        return false;
    }
    return true;
}

bool IsUpper(char c) { return c >= 'A' && c <= 'Z'; }

}  // namespace

SentenceVerdict ParseSentence(std::string_view line, Sentence* out)
{
    if (line.empty() || line[0] == '#') return SentenceVerdict::Ignored;
    for (const char c : line) {
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7e)
            return SentenceVerdict::Garbage;
    }
    if (line[0] == '!') return SentenceVerdict::Ignored;  // encapsulated data, AIS
    if (line[0] != '$') return SentenceVerdict::Garbage;
    if (line.size() > kMaxSentenceLength) return SentenceVerdict::Malformed;

    std::string_view body = line.substr(1);
    const std::size_t star = body.find('*');
    if (star != std::string_view::npos) {
        const std::string_view sum = body.substr(star + 1);
        body = body.substr(0, star);
        if (sum.size() != 2 || HexDigit(sum[0]) < 0 || HexDigit(sum[1]) < 0) return SentenceVerdict::ChecksumError;
        unsigned computed = 0;
        for (const char c : body) computed ^= static_cast<unsigned char>(c);
        if (computed != static_cast<unsigned>(HexDigit(sum[0]) * 16 + HexDigit(sum[1])))
            return SentenceVerdict::ChecksumError;
    }

    Fields fields;
    std::size_t start = 0;
    for (;;) {
        if (fields.count == kMaxFields) return SentenceVerdict::Malformed;
        const std::size_t comma = body.find(',', start);
        fields.at[fields.count++] = body.substr(start, comma == std::string_view::npos ? comma : comma - start);
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }

    const std::string_view address = fields.at[0];
    if (!address.empty() && address[0] == 'P') return SentenceVerdict::Ignored;  // proprietary
    if (address.size() != 5) return SentenceVerdict::Malformed;
    for (const char c : address) {
        if (!IsUpper(c)) return SentenceVerdict::Malformed;
    }

    Sentence s{};
    s.talker = {address[0], address[1]};
    const std::string_view type = address.substr(2);
    bool parsed = false;
    if (type == "RMC") {
        s.type = SentenceType::Rmc;
        parsed = ParseRmc(fields, &s);
    } else if (type == "GGA") {
        s.type = SentenceType::Gga;
        parsed = ParseGga(fields, &s);
    } else if (type == "GLL") {
        s.type = SentenceType::Gll;
        parsed = ParseGll(fields, &s);
    } else if (type == "GSA") {
        s.type = SentenceType::Gsa;
        parsed = ParseGsa(fields, &s);
    } else if (type == "GSV") {
        s.type = SentenceType::Gsv;
        parsed = ParseGsv(fields, &s);
    } else if (type == "VTG") {
        s.type = SentenceType::Vtg;
        parsed = ParseVtg(fields, &s);
    } else if (type == "ZDA") {
        s.type = SentenceType::Zda;
        parsed = ParseZda(fields, &s);
    } else {
        return SentenceVerdict::Ignored;
    }
    if (!parsed) return SentenceVerdict::Malformed;
    *out = s;
    return SentenceVerdict::Accepted;
}

}  // namespace gpsid
