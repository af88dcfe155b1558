#include "platform/gpsid/gpsd/gpsd_decoder.h"

#include <cmath>
#include <cstdio>
#include <optional>
#include <span>
#include <type_traits>

#include <nlohmann/json.hpp>

#include "platform/gpsid/time/iso_time.h"
#include "platform/gpsid/time/utc_time.h"

namespace kivlode::gpsid {
namespace {

using nlohmann::json;

constexpr double kKnotsPerMetrePerSecond = 1 / 0.514444;

std::string Number(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// A text of a report as it came, escaped as JSON writes it, and cut after
// limit characters: the decoder's words stay ASCII, so they print alike in
// any code page, and a control character cannot break a line of the log.
std::string Escaped(const std::string& text, std::size_t limit)
{
    std::string shown;
    std::size_t i = 0;
    for (std::size_t characters = 0; i < text.size() && characters < limit; ++characters) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte >= 0x20 && byte < 0x7f) {
            if (byte == '"' || byte == '\\')
                shown += '\\';
            shown += static_cast<char>(byte);
            ++i;
            continue;
        }
        // The parser lets only whole UTF-8 sequences through.
        const std::size_t length = byte < 0x80 ? 1 : byte < 0xe0 ? 2 : byte < 0xf0 ? 3 : 4;
        uint32_t code = length == 1 ? byte : byte & (0x7f >> length);
        for (std::size_t k = 1; k < length && i + k < text.size(); ++k)
            code = code << 6 | (static_cast<unsigned char>(text[i + k]) & 0x3f);
        i += length;
        char escape[16];
        if (code > 0xffff) {
            code -= 0x10000;
            std::snprintf(escape, sizeof escape, "\\u%04x\\u%04x", static_cast<unsigned>(0xd800 + (code >> 10)),
                          static_cast<unsigned>(0xdc00 + (code & 0x3ff)));
        } else {
            std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(code));
        }
        shown += escape;
    }
    if (i < text.size())
        shown += "...";
    return shown;
}

// A member that is a finite number within [low, high]; nothing when it is
// missing. false when it is there but unusable, and *why says so.
bool ReadMember(const json& object, const char* name, double low, double high, std::optional<double>* out,
                std::string* why)
{
    out->reset();
    const auto it = object.find(name);
    if (it == object.end())
        return true;
    if (!it->is_number()) {
        *why = std::string("its \"") + name + "\" is not a number";
        return false;
    }
    const double value = it->get<double>();
    if (!std::isfinite(value) || value < low || value > high) {
        *why =
            std::string("its \"") + name + "\" " + Number(value) + " is outside " + Number(low) + " to " + Number(high);
        return false;
    }
    *out = value;
    return true;
}

// A report's time; false, and *why, when it is not one a fix may carry.
bool ReadTime(const std::string& text, UtcTime* out, std::string* why)
{
    std::string implausible;
    if (ReadIsoTime(text, out, &implausible))
        return true;
    *why = implausible.empty() ? "its time \"" + Escaped(text, 40) + "\" is not a time"
                               : "its time " + Escaped(text, 40) + " " + implausible;
    return false;
}

// A report's "device", "" when it names none.
std::string DeviceOf(const json& report)
{
    const auto it = report.find("device");
    return it != report.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// What a TPV's "status" says of a position that no satellite gave: dead
// reckoning alone, a surveyed or typed-in position, a simulator's; else
// nothing. GNSS with dead reckoning (6) has satellites, and is a fix.
const char* NoSatellitePosition(const std::optional<double>& status)
{
    if (!status)
        return nullptr;
    switch (static_cast<int>(*status)) {
    case 5:
        return "a dead-reckoned position without satellites (TPV status 5)";
    case 7:
        return "a surveyed or typed-in position (TPV status 7)";
    case 8:
        return "a simulated position (TPV status 8)";
    default:
        return nullptr;
    }
}

// A number member of a report that the decoder reads: its name, the values
// it may take, and the field of Readings it goes to. A report's table is
// read in order, and the first member that is unusable rejects the report;
// so does an object that is none (what names its kind: "a TPV").
template <typename Readings>
struct NumberAttribute {
    const char* name;
    double low;
    double high;
    std::optional<double> Readings::*field;
};

template <typename Readings>
bool ReadAttributes(const json& object, const char* what, std::span<const NumberAttribute<Readings>> attributes,
                    Readings* readings, std::string* why)
{
    if (!object.is_object()) {
        *why = std::string(what) + " that is not an object";
        return false;
    }
    for (const NumberAttribute<Readings>& attribute : attributes) {
        if (!ReadMember(object, attribute.name, attribute.low, attribute.high, &(readings->*attribute.field), why))
            return false;
    }
    return true;
}

struct Tpv {
    std::optional<double> mode, latitude, longitude, altitudeMsl, altitudeOld, altitudeHae, track, speed, variation,
        status, eph, epx, epy;
    std::optional<UtcTime> time;
    std::string timeText;  // "" when it has none
};

constexpr NumberAttribute<Tpv> kTpvAttributes[] = {
    {"mode", 0, 3, &Tpv::mode},
    {"lat", -90, 90, &Tpv::latitude},
    {"lon", -180, 180, &Tpv::longitude},
    {"altMSL", -2000, 100000, &Tpv::altitudeMsl},
    {"alt", -2000, 100000, &Tpv::altitudeOld},
    {"altHAE", -2000, 100000, &Tpv::altitudeHae},
    {"track", 0, 360, &Tpv::track},
    {"speed", 0, 2000, &Tpv::speed},
    {"magvar", -180, 180, &Tpv::variation},
    {"status", 0, 10, &Tpv::status},
    {"eph", 0, 1e7, &Tpv::eph},
    {"epx", 0, 1e7, &Tpv::epx},
    {"epy", 0, 1e7, &Tpv::epy},
};

bool ReadTpv(const json& report, Tpv* tpv, std::string* why)
{
    if (!ReadAttributes<Tpv>(report, "a TPV", kTpvAttributes, tpv, why))
        return false;
    if (!tpv->mode) {
        *why = "a TPV without a mode";
        return false;
    }
    const auto timeText = report.find("time");
    if (timeText == report.end())
        return true;
    if (!timeText->is_string()) {
        *why = "its time is not a text";
        return false;
    }
    UtcTime t;
    if (!ReadTime(timeText->get<std::string>(), &t, why))
        return false;
    tpv->time = t;
    tpv->timeText = timeText->get<std::string>();
    return true;
}

// gpsd's horizontal error: its eph, else the radius that covers its
// longitude and latitude errors (a receiver's GST gives only those). 0 is an
// error gpsd does not know.
std::optional<double> HorizontalError(const Tpv& tpv)
{
    if (tpv.eph && *tpv.eph > 0)
        return tpv.eph;
    if (tpv.epx && tpv.epy && (*tpv.epx > 0 || *tpv.epy > 0))
        return std::hypot(*tpv.epx, *tpv.epy);
    return std::nullopt;
}

// The whole TPV replaces what is known of the position: gpsd reports every
// field it has, so a missing one is one it no longer has.
// *notice: what the TPV says of a position that is no fix, or empty.
bool ApplyTpv(const json& report, int64_t nowMs, FixState* state, std::string* epochKey, std::string* notice,
              std::string* why)
{
    Tpv tpv;
    if (!ReadTpv(report, &tpv, why))
        return false;
    const double mode = *tpv.mode;
    const char* noSatellites = mode >= 2 ? NoSatellitePosition(tpv.status) : nullptr;
    const bool fix = mode >= 2 && !noSatellites;
    *notice = noSatellites ? std::string("reports ") + noSatellites + ", which is not a fix" : std::string();
    state->kind.Set(!fix ? FixKind::None : mode == 2 ? FixKind::TwoD : FixKind::ThreeD, nowMs);
    auto set = [&](auto* field, const auto& value) {
        if (fix && value) {
            field->Set(static_cast<std::decay_t<decltype(field->value)>>(*value), nowMs);
        } else {
            field->Clear();
        }
    };
    // Both coordinates or neither.
    const bool position = tpv.latitude && tpv.longitude;
    set(&state->latitude, position ? tpv.latitude : std::nullopt);
    set(&state->longitude, position ? tpv.longitude : std::nullopt);
    set(&state->altitudeSeaLevel, tpv.altitudeMsl ? tpv.altitudeMsl : mode == 3 ? tpv.altitudeOld : std::nullopt);
    set(&state->altitudeEllipsoid, tpv.altitudeHae);
    set(&state->headingDegrees, tpv.track ? std::optional<double>(std::fmod(*tpv.track, 360.0)) : std::nullopt);
    set(&state->speedKnots, tpv.speed ? std::optional<double>(*tpv.speed * kKnotsPerMetrePerSecond) : std::nullopt);
    set(&state->utcTime, tpv.time);
    set(&state->horizontalErrorMetres, HorizontalError(tpv));
    if (tpv.variation)
        state->magneticVariation.Set(*tpv.variation, nowMs);
    if (fix) {
        state->quality.Set(tpv.status && *tpv.status == 2 ? FixQuality::Dgps : FixQuality::Gps, nowMs);
    } else {
        state->quality.Set(FixQuality::Unknown, nowMs);
    }
    *epochKey = tpv.timeText + static_cast<char>('0' + static_cast<int>(mode));
    return true;
}

struct Sky {
    std::optional<double> pdop, hdop, vdop;
};

constexpr NumberAttribute<Sky> kSkyAttributes[] = {
    {"pdop", 0, 100, &Sky::pdop},
    {"hdop", 0, 100, &Sky::hdop},
    {"vdop", 0, 100, &Sky::vdop},
};

struct Satellite {
    std::optional<double> prn, elevation, azimuth, snr;
};

constexpr NumberAttribute<Satellite> kSatelliteAttributes[] = {
    {"PRN", 1, 999, &Satellite::prn},
    {"el", -90, 90, &Satellite::elevation},
    {"az", 0, 360, &Satellite::azimuth},
    {"ss", 0, 99, &Satellite::snr},
};

// A SKY's list of satellites, the first kMaxSatellites of each kind kept.
bool ReadSatellites(const json& satellites, SatellitesUsed* used, SatellitesInView* view, std::string* why)
{
    if (!satellites.is_array()) {
        *why = "its satellites are not a list";
        return false;
    }
    for (const json& report : satellites) {
        Satellite satellite;
        if (!ReadAttributes<Satellite>(report, "a satellite", kSatelliteAttributes, &satellite, why))
            return false;
        const auto usedFlag = report.find("used");
        if (!satellite.prn || (usedFlag != report.end() && !usedFlag->is_boolean())) {
            *why = "a satellite without a PRN or with a \"used\" that is not true or false";
            return false;
        }
        const bool inUse = usedFlag != report.end() && usedFlag->get<bool>();
        if (inUse && used->count < kMaxSatellites)
            used->prns[used->count++] = static_cast<uint32_t>(*satellite.prn);
        if (view->count < kMaxSatellites) {
            view->list[view->count++] =
                SatelliteInView{static_cast<uint32_t>(*satellite.prn),
                                static_cast<uint32_t>(std::fmax(satellite.elevation.value_or(0), 0)),
                                static_cast<uint32_t>(satellite.azimuth.value_or(0)) % 360,
                                static_cast<uint32_t>(satellite.snr.value_or(0))};
        }
    }
    return true;
}

bool ApplySky(const json& report, int64_t nowMs, FixState* state, std::string* why)
{
    Sky sky;
    if (!ReadAttributes<Sky>(report, "a SKY", kSkyAttributes, &sky, why))
        return false;
    const auto satellites = report.find("satellites");
    SatellitesUsed used;
    SatellitesInView view;
    if (satellites != report.end() && !ReadSatellites(*satellites, &used, &view, why))
        return false;
    // gpsd sends 0 for a dilution it does not know.
    if (sky.pdop && *sky.pdop > 0)
        state->positionDilution.Set(static_cast<float>(*sky.pdop), nowMs);
    if (sky.hdop && *sky.hdop > 0)
        state->horizontalDilution.Set(static_cast<float>(*sky.hdop), nowMs);
    if (sky.vdop && *sky.vdop > 0)
        state->verticalDilution.Set(static_cast<float>(*sky.vdop), nowMs);
    if (satellites != report.end()) {
        state->satellitesUsed.Set(used, nowMs);
        state->satelliteCount.Set(static_cast<uint32_t>(used.count), nowMs);
        state->satellitesInView.Set(view, nowMs);
    }
    return true;
}

// A report's time in milliseconds since 1970, and its text; nothing when it
// has none that reads.
std::optional<int64_t> TimeOf(const json& report, std::string* text)
{
    const auto time = report.is_object() ? report.find("time") : report.end();
    UtcTime t;
    std::string why;
    if (time == report.end() || !time->is_string() || !ReadTime(time->get<std::string>(), &t, &why))
        return std::nullopt;
    *text = time->get<std::string>();
    return MsSinceEpoch(t);
}

bool HasFix(const json& tpv)
{
    if (!tpv.is_object())
        return false;
    const auto mode = tpv.find("mode");
    const auto status = tpv.find("status");
    return mode != tpv.end() && mode->is_number() && mode->get<double>() >= 2 &&
           !(status != tpv.end() && status->is_number() && NoSatellitePosition(status->get<double>()));
}

// "2.001 s", "5 min", "3 days".
std::string Span(int64_t ms)
{
    const int64_t s = ms / 1000;
    if (s < 10) {
        char text[32];
        std::snprintf(text, sizeof text, "%.3f s", static_cast<double>(ms) / 1000);
        return text;
    }
    if (s < 120)
        return std::to_string(s) + " s";
    if (s < 2 * 3600)
        return std::to_string(s / 60) + " min";
    if (s < 2 * 86400)
        return std::to_string(s / 3600) + " h";
    return std::to_string(s / 86400) + " days";
}

// Of a POLL answer's latest report of each device, the one to take: the
// followed device's, else the first with a fix, else the first; nothing
// when none is current, within kCurrentPollAgeMs of the POLL's own time
// (or the POLL has no time to judge them by). *held then says which fix
// gpsd holds, if any.
const json* ChoosePollTpv(const json& poll, const json& tpvs, const std::string& followed, std::string* held)
{
    std::string pollText;
    const std::optional<int64_t> pollMs = TimeOf(poll, &pollText);
    if (!pollMs)
        return nullptr;
    const json* chosen = nullptr;
    for (const json& tpv : tpvs) {
        std::string tpvText;
        const std::optional<int64_t> tpvMs = TimeOf(tpv, &tpvText);
        const int64_t offMs = tpvMs ? *tpvMs - *pollMs : 0;
        if (!tpvMs || offMs > GpsdDecoder::kCurrentPollAgeMs || -offMs > GpsdDecoder::kCurrentPollAgeMs) {
            if (tpvMs && held->empty() && HasFix(tpv)) {
                *held = GpsdDecoder::kHeldFixOnly + Escaped(tpvText, 40) + ", " + Span(offMs < 0 ? -offMs : offMs) +
                        (offMs < 0 ? " before" : " after") + " its clock's time, " + Escaped(pollText, 40) +
                        "; no position report has come since";
            }
            continue;
        }
        if (!followed.empty() && DeviceOf(tpv) == followed)
            return &tpv;
        if (!chosen || (HasFix(tpv) && !HasFix(*chosen)))
            chosen = &tpv;
    }
    return chosen;
}

const json* SkyOfDevice(const json& skies, const std::string& device)
{
    for (const json& sky : skies) {
        if (sky.is_object() && DeviceOf(sky) == device)
            return &sky;
    }
    return nullptr;
}

// A line that is a JSON object with a class; false, and *why, otherwise.
bool ParseReport(std::string_view line, json* report, std::string* why)
{
    // Every report is an object: a flood of anything else costs no parse.
    if (line.front() != '{' || line.back() != '}') {
        *why = "a line that is not a JSON object";
        return false;
    }
    *report = json::parse(line.begin(), line.end(), nullptr, false);
    if (report->is_discarded() || !report->is_object()) {
        *why = "a line that is not a JSON object";
        return false;
    }
    const auto kind = report->find("class");
    if (kind == report->end() || !kind->is_string()) {
        *why = "a report without a class";
        return false;
    }
    return true;
}

enum class Pick { Taken, Ignored, Rejected };

// The TPV and SKY a report brings: itself, or what a POLL answer holds of
// the device to take. *held: what gpsd holds of a POLL it gave no current
// fix for.
Pick PickReports(const json& report, const std::string& followed, const json** tpv, const json** sky, std::string* held,
                 std::string* why)
{
    const std::string& name = report.find("class")->get_ref<const std::string&>();
    if (name == "TPV") {
        *tpv = &report;
        return Pick::Taken;
    }
    if (name == "SKY") {
        *sky = &report;
        return Pick::Taken;
    }
    if (name != "POLL")
        return Pick::Ignored;
    // The answer to ?POLL: the latest TPV and SKY of each device.
    const auto tpvs = report.find("tpv");
    const auto skies = report.find("sky");
    if ((tpvs != report.end() && !tpvs->is_array()) || (skies != report.end() && !skies->is_array())) {
        *why = "a POLL whose tpv or sky is not a list";
        return Pick::Rejected;
    }
    if (tpvs != report.end())
        *tpv = ChoosePollTpv(report, *tpvs, followed, held);
    if (!*tpv)
        return Pick::Ignored;
    if (skies != report.end())
        *sky = SkyOfDevice(*skies, DeviceOf(**tpv));
    return Pick::Taken;
}

}  // namespace

std::size_t GpsdDecoder::Take(std::string_view piece)
{
    if (!overlong_ && line_.size() + piece.size() <= kMaxReportLength) {
        line_.append(piece);
        return 0;
    }
    const std::size_t kept = overlong_ ? 0 : kMaxReportLength - line_.size();
    line_.append(piece.substr(0, kept));
    if (!overlong_)
        NoteRejection("a line longer than a report can be (" + std::to_string(kMaxReportLength / 1024) + " KiB)");
    overlong_ = true;
    // Counted as it comes: a line that never ends shows too.
    dropped_ += piece.size() - kept;
    while (dropped_ >= kMaxReportLength) {
        ++counters_.overlong;
        dropped_ -= kMaxReportLength;
    }
    return piece.size() - kept;
}

bool GpsdDecoder::Reject(std::string why)
{
    ++counters_.malformed;
    NoteRejection(std::move(why));
    return false;
}

void GpsdDecoder::NoteRejection(std::string why)
{
    ++rejectedInARow_;
    lastRejection_ = std::move(why);
}

std::string GpsdDecoder::Rejection() const
{
    if (rejectedInARow_ == 0)
        return {};
    return "sends reports that are rejected (" + std::to_string(rejectedInARow_) +
           " since the last one taken): " + lastRejection_;
}

std::string GpsdDecoder::Problem() const
{
    return rejectedInARow_ > 0 ? Rejection() : notice_;
}

bool GpsdDecoder::Follows(const std::string& device, int64_t nowMs) const
{
    // A report that names no device is the followed one's: a gpsd of one
    // receiver may leave the name out.
    return followed_.empty() || device.empty() || device == followed_ || nowMs - followedHeardMs_ > kFollowedSilenceMs;
}

void GpsdDecoder::Heard(const std::string& device, bool fix, int64_t nowMs)
{
    // Taken, so followed_ is this device, none, or silent.
    if (fix) {
        if (!device.empty())
            followed_ = device;
        followedHeardMs_ = nowMs;
    } else {
        followed_.clear();
    }
}

bool GpsdDecoder::Report(std::string_view line, int64_t nowMs)
{
    while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
        line.remove_suffix(1);
    if (line.empty())
        return false;
    json report;
    std::string why;
    if (!ParseReport(line, &report, &why))
        return Reject(why);
    const json* tpv = nullptr;
    const json* sky = nullptr;
    std::string held;
    switch (PickReports(report, followed_, &tpv, &sky, &held, &why)) {
    case Pick::Rejected:
        return Reject(why);
    case Pick::Ignored:
        ++counters_.ignored;
        // A POLL without a current fix says afresh what gpsd holds: a gpsd
        // started again may hold nothing.
        if (report.find("class")->get_ref<const std::string&>() == "POLL")
            notice_ = std::move(held);
        return false;
    case Pick::Taken:
        break;
    }
    const std::string device = DeviceOf(tpv ? *tpv : *sky);
    if (!Follows(device, nowMs)) {
        ++counters_.ignored;
        return false;
    }

    // Check both before changing anything, so a bad half leaves no trace.
    FixState next = state_;
    std::string key;
    std::string notice;
    if (tpv && !ApplyTpv(*tpv, nowMs, &next, &key, &notice, &why))
        return Reject("a TPV: " + why);
    if (sky && !ApplySky(*sky, nowMs, &next, &why))
        return Reject("a SKY: " + why);
    state_ = next;
    ++counters_.sentences;
    if (!tpv)
        return false;
    rejectedInARow_ = 0;
    notice_ = std::move(notice);
    Heard(device, next.kind.value != FixKind::None, nowMs);
    return NewEpoch(key, nowMs);
}

bool GpsdDecoder::NewEpoch(const std::string& key, int64_t nowMs)
{
    const bool timed = key.size() > 1;
    if (key == lastEpochKey_ && (timed || nowMs - lastEpochMs_ < 1000))
        return false;
    lastEpochKey_ = key;
    lastEpochMs_ = nowMs;
    ++counters_.epochs;
    return true;
}

}  // namespace kivlode::gpsid
