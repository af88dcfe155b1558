/*
 * Decodes gpsd's report lines into a FixState and decides which of them begin a new epoch. Report
 * parses a line, picks the TPV and SKY objects out of it, and has ApplyTpv and ApplySky write them
 * into a copy of the state, which replaces the real one only if both succeed. ApplyTpv also builds
 * a key from the fix time and mode, and Report compares it with the last one to tell a new epoch
 * from a repeat. Each non-blank line adds to one of the sentence, ignored or malformed counters.
 */
#include "platform/gpsid/gpsd/gpsd_report.h"

#include <cmath>
#include <optional>
#include <type_traits>

#include <nlohmann/json.hpp>

#include "platform/gpsid/time/civil_date.h"

namespace kivlode::gpsid {
namespace {

using nlohmann::json;

// About 1.94384, so a speed of 10 m/s becomes roughly 19.44 knots.
constexpr double kKnotsPerMetrePerSecond = 1 / 0.514444;

// A member that is a finite number within [low, high]; nothing when it is
// missing. false when it is there but unusable.
bool ReadNumber(const json& object, const char* name, double low, double high, std::optional<double>* out)
{
    // Emptied first, so a missing and a refused member both leave no old value behind.
    out->reset();
    const auto it = object.find(name);
    if (it == object.end())
        return true;
    if (!it->is_number())
        return false;
    const double value = it->get<double>();
    // Both limits are allowed values. NaN would slip through the two comparisons, hence the
    // separate test.
    if (!std::isfinite(value) || value < low || value > high)
        return false;
    *out = value;
    return true;
}

// The number written in count digits, or -1 if one is not a digit. The caller must have checked
// that the range lies within the string.
int Digits(const std::string& s, std::size_t from, std::size_t count)
{
    int value = 0;
    for (std::size_t i = from; i < from + count; ++i) {
        if (s[i] < '0' || s[i] > '9')
            return -1;
        value = value * 10 + (s[i] - '0');
    }
    return value;
}

// "2026-11-22T09:53:05.802Z"; the fraction is optional.
bool ReadTime(const std::string& text, UtcTime* out)
{
    // 20 characters is the form without a fraction. The length is tested first because the fixed
    // positions after it are read unchecked.
    if (text.size() < 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' || text[16] != ':' ||
        text.back() != 'Z')
        return false;
    UtcTime t;
    t.year = Digits(text, 0, 4);
    t.month = Digits(text, 5, 2);
    t.day = Digits(text, 8, 2);
    t.hour = Digits(text, 11, 2);
    t.minute = Digits(text, 14, 2);
    t.second = Digits(text, 17, 2);
    // Second 60 is let through for leap seconds. The -1 that Digits gives for bad text fails these
    // tests as well.
    if (t.year < 1980 || !IsCivilDate(t.year, t.month, t.day) || t.hour < 0 || t.hour > 23 || t.minute < 0 ||
        t.minute > 59 || t.second < 0 || t.second > 60)
        return false;
    const std::size_t end = text.size() - 1;
    // Something stands between the seconds and the Z: it must be a dot with at least one digit
    // after it.
    if (end > 19) {
        if (text[19] != '.' || end == 20)
            return false;
        // ".802" gives 800 + 0 + 2 and ".8" gives 800. From the fourth digit on the scale is 0, so
        // further digits are checked but add nothing.
        int scale = 100;
        for (std::size_t i = 20; i < end; ++i) {
            if (text[i] < '0' || text[i] > '9')
                return false;
            t.millisecond += (text[i] - '0') * scale;
            scale /= 10;
        }
    }
    // A leap second is held at the last millisecond of its minute: 23:59:60.250 becomes
    // 23:59:59.999, so the date does not roll over.
    if (t.second == 60) {
        t.second = 59;
        t.millisecond = 999;
    }
    *out = t;
    return true;
}

// The whole TPV replaces what is known of the position: gpsd reports every
// field it has, so a missing one is one it no longer has.
bool ApplyTpv(const json& tpv, int64_t nowMs, FixState* state, std::string* epochKey)
{
    std::optional<double> mode, latitude, longitude, altitudeMsl, altitudeOld, altitudeHae, track, speed, variation,
        status;
    // Only mode is required. One unusable member refuses the whole report, and all of these checks
    // come before the first change to the state.
    if (!tpv.is_object() || !ReadNumber(tpv, "mode", 0, 3, &mode) || !mode ||
        !ReadNumber(tpv, "lat", -90, 90, &latitude) || !ReadNumber(tpv, "lon", -180, 180, &longitude) ||
        !ReadNumber(tpv, "altMSL", -2000, 100000, &altitudeMsl) ||
        !ReadNumber(tpv, "alt", -2000, 100000, &altitudeOld) ||
        !ReadNumber(tpv, "altHAE", -2000, 100000, &altitudeHae) || !ReadNumber(tpv, "track", 0, 360, &track) ||
        !ReadNumber(tpv, "speed", 0, 2000, &speed) || !ReadNumber(tpv, "magvar", -180, 180, &variation) ||
        !ReadNumber(tpv, "status", 0, 10, &status))
        return false;
    std::optional<UtcTime> time;
    const auto timeText = tpv.find("time");
    if (timeText != tpv.end()) {
        UtcTime t;
        if (!timeText->is_string() || !ReadTime(timeText->get<std::string>(), &t))
            return false;
        time = t;
    }

    // Modes 0 and 1 mean no fix, 2 a fix in two dimensions, 3 one in three.
    const bool fix = *mode >= 2;
    state->kind.Set(!fix ? FixKind::None : *mode == 2 ? FixKind::TwoD : FixKind::ThreeD, nowMs);
    // Without a fix each field passed here is cleared, even if the report has a value for it. Of
    // the values below, "alt" stands in for a missing "altMSL" only in mode 3, and a track of 360
    // is stored as 0.
    auto set = [&](auto* field, const auto& value) {
        if (fix && value) {
            field->Set(static_cast<std::decay_t<decltype(field->value)>>(*value), nowMs);
        } else {
            field->Clear();
        }
    };
    // Both coordinates or neither.
    if (!latitude || !longitude)
        latitude.reset(), longitude.reset();
    set(&state->latitude, latitude);
    set(&state->longitude, longitude);
    set(&state->altitudeSeaLevel, altitudeMsl ? altitudeMsl : *mode == 3 ? altitudeOld : std::nullopt);
    set(&state->altitudeEllipsoid, altitudeHae);
    set(&state->headingDegrees, track ? std::optional<double>(std::fmod(*track, 360.0)) : std::nullopt);
    set(&state->speedKnots, speed ? std::optional<double>(*speed * kKnotsPerMetrePerSecond) : std::nullopt);
    set(&state->utcTime, time);
    // Unlike the fields above, a missing variation keeps its old value, which then goes stale by
    // its stamp.
    if (variation)
        state->magneticVariation.Set(*variation, nowMs);
    if (fix) {
        // Only status 2 counts as differential; with a fix, a missing status reads as plain GPS.
        state->quality.Set(status && *status == 2 ? FixQuality::Dgps : FixQuality::Gps, nowMs);
    } else {
        state->quality.Set(FixQuality::Unknown, nowMs);
    }
    *epochKey = timeText != tpv.end() ? timeText->get<std::string>() : std::string();
    *epochKey += static_cast<char>('0' + static_cast<int>(*mode));
    return true;
}

bool ApplySky(const json& sky, int64_t nowMs, FixState* state)
{
    std::optional<double> pdop, hdop, vdop;
    if (!sky.is_object() || !ReadNumber(sky, "pdop", 0, 100, &pdop) || !ReadNumber(sky, "hdop", 0, 100, &hdop) ||
        !ReadNumber(sky, "vdop", 0, 100, &vdop))
        return false;
    const auto satellites = sky.find("satellites");
    SatellitesUsed used;
    SatellitesInView view;
    // Without a satellite list the stored satellites stay and age, while an empty list sets them
    // to none.
    if (satellites != sky.end()) {
        if (!satellites->is_array())
            return false;
        for (const json& satellite : *satellites) {
            std::optional<double> prn, elevation, azimuth, snr;
            if (!satellite.is_object() || !ReadNumber(satellite, "PRN", 1, 999, &prn) || !prn ||
                !ReadNumber(satellite, "el", -90, 90, &elevation) || !ReadNumber(satellite, "az", 0, 360, &azimuth) ||
                !ReadNumber(satellite, "ss", 0, 99, &snr))
                return false;
            const auto usedFlag = satellite.find("used");
            if (usedFlag != satellite.end() && !usedFlag->is_boolean())
                return false;
            const bool inUse = usedFlag != satellite.end() && usedFlag->get<bool>();
            // Satellites beyond kMaxSatellites are still checked but not kept, so the satellite
            // count given out stops at that limit too.
            if (inUse && used.count < kMaxSatellites)
                used.prns[used.count++] = static_cast<uint32_t>(*prn);
            if (view.count < kMaxSatellites) {
                // Missing values become 0. An elevation of -5 is raised to 0, since a negative
                // number does not fit the unsigned field, and an azimuth of 360 wraps to 0.
                view.list[view.count++] = SatelliteInView{
                    static_cast<uint32_t>(*prn), static_cast<uint32_t>(std::fmax(elevation.value_or(0), 0)),
                    static_cast<uint32_t>(azimuth.value_or(0)) % 360, static_cast<uint32_t>(snr.value_or(0))};
            }
        }
    }
    // gpsd sends 0 for a dilution it does not know.
    if (pdop && *pdop > 0)
        state->positionDilution.Set(static_cast<float>(*pdop), nowMs);
    if (hdop && *hdop > 0)
        state->horizontalDilution.Set(static_cast<float>(*hdop), nowMs);
    if (vdop && *vdop > 0)
        state->verticalDilution.Set(static_cast<float>(*vdop), nowMs);
    if (satellites != sky.end()) {
        state->satellitesUsed.Set(used, nowMs);
        state->satelliteCount.Set(static_cast<uint32_t>(used.count), nowMs);
        state->satellitesInView.Set(view, nowMs);
    }
    return true;
}

}  // namespace

// True only when the line brings a new epoch; a report can change the state and still return
// false.
bool GpsdDecoder::Report(std::string_view line, int64_t nowMs)
{
    while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
        line.remove_suffix(1);
    if (line.empty())
        return false;
    // Every report is an object: a flood of anything else costs no parse.
    if (line.front() != '{' || line.back() != '}') {
        ++counters_.malformed;
        return false;
    }
    // The last argument turns exceptions off: bad JSON comes back as a discarded value instead.
    const json report = json::parse(line.begin(), line.end(), nullptr, false);
    if (report.is_discarded() || !report.is_object()) {
        ++counters_.malformed;
        return false;
    }
    const auto kind = report.find("class");
    if (kind == report.end() || !kind->is_string()) {
        ++counters_.malformed;
        return false;
    }
    const std::string& name = kind->get_ref<const std::string&>();

    // Both point into the parsed report, so they hold only as long as it does.
    const json* tpv = nullptr;
    const json* sky = nullptr;
    if (name == "TPV") {
        tpv = &report;
    } else if (name == "SKY") {
        sky = &report;
    } else if (name == "POLL") {
        // The answer to ?POLL: the latest TPV and SKY of each device.
        const auto tpvs = report.find("tpv");
        const auto skies = report.find("sky");
        if ((tpvs != report.end() && !tpvs->is_array()) || (skies != report.end() && !skies->is_array())) {
            ++counters_.malformed;
            return false;
        }
        // With several entries, the last one in the list is used.
        if (tpvs != report.end() && !tpvs->empty())
            tpv = &tpvs->back();
        if (skies != report.end() && !skies->empty())
            sky = &skies->back();
    } else {
        ++counters_.ignored;
        return false;
    }

    // Check both before changing anything, so a bad half leaves no trace.
    FixState next = state_;
    std::string key;
    if ((tpv && !ApplyTpv(*tpv, nowMs, &next, &key)) || (sky && !ApplySky(*sky, nowMs, &next))) {
        ++counters_.malformed;
        return false;
    }
    state_ = next;
    ++counters_.sentences;
    // A SKY report alone updates the satellites but never makes an epoch.
    if (!tpv)
        return false;

    // The key is the time text followed by one mode digit, so a key of length 1 came without a
    // time.
    const bool timed = key.size() > 1;
    // A repeated time is dropped however late it comes; a change of mode makes a new key. Without
    // a time, the same mode counts again after a second: epoch at 5000 ms, none at 5400, the next
    // at 6000.
    if (key == lastEpochKey_ && (timed || nowMs - lastEpochMs_ < 1000))
        return false;
    lastEpochKey_ = key;
    lastEpochMs_ = nowMs;
    ++counters_.epochs;
    return true;
}

}  // namespace kivlode::gpsid
