#include "cli/commands.h"

#include <cstdio>
#include <string>

#include <nlohmann/json.hpp>

#include "cli/arrival.h"
#include "cli/console_output.h"
#include "cli/place_text.h"
#include "cli/source_advice.h"
#include "cli/stored_place.h"
#include "geodesy/geodesic.h"
#include "gps/fix_uncertainty.h"
#include "gps/gps_worker.h"
#include "gps/own_fix.h"
#include "platform/ce/report.h"
#include "platform/gpsid/gpsid_source_state.h"
#include "platform/gpsid/source_setting.h"
#include "platform/ce/utf8.h"

namespace {

// Everything but 3D reads as 2D, which holds because RunStatus passes on only records that
// IsValidFix accepted, and that rejects GPS_FIX_UNKNOWN.
const char* FixTypeText(const GPS_POSITION& fix)
{
    return fix.FixType == GPS_FIX_3D ? "3D" : "2D";
}

std::string TimeOfDay(const SYSTEMTIME& time)
{
    char text[16];
    std::snprintf(text, sizeof text, "%02u:%02u:%02u", time.wHour, time.wMinute, time.wSecond);
    return text;
}

struct Way {
    double metres;
    double bearingDegrees;
    bool found;  // false when the solver did not converge (near-antipodal)
};

Way WayTo(const GPS_POSITION& fix, const StoredPlace& place)
{
    GeodesicResult result;
    // The fix is point 1 and the place point 2, so the azimuth is the direction to set out in from
    // the fix. Swapped, it would point from the place to the fix.
    SolveInverse(result, fix.dblLatitude, fix.dblLongitude, place.latitude, place.longitude);
    return {result.distance, BearingDegrees(result.azimuth), result.failed == 0};
}

std::string WayText(const Way& way)
{
    // A failed solution carries zeros for distance and azimuth, so without this test a place near
    // the antipode would read as zero metres away.
    if (!way.found)
        return "no way found (the other side of the Earth)";
    char bearing[32];
    std::snprintf(bearing, sizeof bearing, "%.0f°", way.bearingDegrees);
    return DistanceText(way.metres) + " " + CompassWord(way.bearingDegrees) + " (" + bearing + ")";
}

// The uncertainty in metres, or null where the source does not say.
nlohmann::json AccuracyJson(DWORD uncertaintyCm)
{
    return uncertaintyCm == 0 ? nlohmann::json() : nlohmann::json(UncertaintyMetres(uncertaintyCm));
}

// False when standard output's reader has gone.
bool PrintFix(const GPS_POSITION& fix, const StoredPlace* place, bool json, bool watch)
{
    const DWORD uncertaintyCm = FixUncertaintyCm(fix);
    if (json) {
        nlohmann::json report = {
            {"utc", IsoUtcText(fix.stUTCTime)}, {"latitude", fix.dblLatitude},
            {"longitude", fix.dblLongitude},    {"accuracy_m", AccuracyJson(uncertaintyCm)},
            {"fix_type", FixTypeText(fix)},     {"destination", nullptr},
        };
        if (place) {
            const Way way = WayTo(fix, *place);
            report["destination"] = {{"latitude", place->latitude}, {"longitude", place->longitude}};
            if (way.found) {
                report["destination"]["distance_m"] = way.metres;
                report["destination"]["bearing_deg"] = way.bearingDegrees;
                report["destination"]["compass"] = CompassWord(way.bearingDegrees);
            }
        }
        return PrintOut(report.dump() + "\n");
    }
    const std::string way = place ? WayText(WayTo(fix, *place)) + " to the recorded place" : "no place recorded";
    if (watch) {
        const std::string accuracy = uncertaintyCm ? "  ±" + UncertaintyText(uncertaintyCm) + " m" : "";
        return PrintOut(TimeOfDay(fix.stUTCTime) + " UTC  " + DegreesText(fix.dblLatitude) + "  " +
                        DegreesText(fix.dblLongitude) + accuracy + "  " + FixTypeText(fix) + "  " + way + "\n");
    }
    return PrintOut("time       " + DateTimeText(fix.stUTCTime) + " UTC\n" + "latitude   " +
                    DegreesText(fix.dblLatitude) + "\n" + "longitude  " + DegreesText(fix.dblLongitude) + "\n" +
                    "accuracy   " + AccuracyText(uncertaintyCm) + "\n" + "fix        " + FixTypeText(fix) + "\n" +
                    "way        " + way + "\n");
}

// The same fix, as the lines show it: the same second and the same place.
// The worker also wakes on another process's data (the refresh signal is
// shared) and then hands on the fix it had; gpsd's answer to a poll and its
// next report of the same epoch may differ in the milliseconds.
bool SameFix(const GPS_POSITION& a, const GPS_POSITION& b)
{
    const SYSTEMTIME& x = a.stUTCTime;
    const SYSTEMTIME& y = b.stUTCTime;
    return x.wYear == y.wYear && x.wMonth == y.wMonth && x.wDay == y.wDay && x.wHour == y.wHour &&
           x.wMinute == y.wMinute && x.wSecond == y.wSecond && a.dblLatitude == b.dblLatitude &&
           a.dblLongitude == b.dblLongitude;
}

// Said once arrived; false when standard output's reader has gone.
bool PrintArrival(const Way& way, bool json)
{
    if (json)
        return PrintOut(nlohmann::json({{"arrived", true}, {"distance_m", way.metres}}).dump() + "\n");
    return PrintOut("arrived\n");
}

}  // namespace

int RunStatus(bool json, bool watch, DWORD timeoutMs, double arriveMetres)
{
    // A setting that can never work is said at once, not after the wait.
    std::wstring origin;
    const std::wstring settingText = kivlode::gpsid::ReadSourceSettingText(&origin);
    GPS_SOURCE_STATE source{};
    source.dwSize = sizeof source;
    GPSGetSourceState(&source);
    if (source.dwCondition == GPS_SOURCE_UNUSABLE) {
        ReportError("status", "the GPS source set by " + kivlode::ce::Utf8(source.szOrigin) + " cannot be used: " +
                                  kivlode::ce::Utf8(source.szCause) + SourceAdvice(settingText, source));
        return EXIT_UNUSABLE_SETTING;
    }

    // The same judgement of the record as where's.
    StoredPlace place;
    const StoredPlaceState recorded = ReadStoredPlace(&place);
    if (recorded == StoredPlaceState::Damaged) {
        ReportError("status", "the recorded place is damaged: " + place.problem);
        return EXIT_DAMAGED_RECORD;
    }
    if (recorded == StoredPlaceState::Busy) {
        ReportError("status", place.problem + "; try again once it is done");
        return EXIT_RECORD_BUSY;
    }
    const bool placeRecorded = recorded == StoredPlaceState::Present;
    const bool arriving = arriveMetres > 0;
    if (arriving && !placeRecorded) {
        PrintError("status", "no place is recorded to arrive at; record one with: " + CommandName() + " record");
        return EXIT_NOTHING;
    }
    ArrivalWatch arrival = StartArrivalWatch(arriveMetres);

    // A fix event of this process's own: no other process's run or window
    // can take its signals, nor it theirs.
    StartGpsWorker(nullptr);

    const ULONGLONG deadline = timeoutMs ? GetTickCount64() + timeoutMs : NO_DEADLINE;
    int fixes = 0;
    GPS_POSITION fix{};
    GPS_POSITION last{};
    while (WaitForOwnFix(deadline, &fix)) {
        if (fixes && SameFix(fix, last))
            continue;
        ++fixes;
        last = fix;
        if (!PrintFix(fix, placeRecorded ? &place : nullptr, json, watch)) {
            StopGpsWorker();
            return EXIT_READER_GONE;
        }
        const Way way = arriving ? WayTo(fix, place) : Way{};
        if (arriving && way.found && Arrived(&arrival, way.metres)) {
            StopGpsWorker();
            return PrintArrival(way, json) ? 0 : EXIT_READER_GONE;
        }
        if (!watch)
            break;
    }
    // Asked before the stop, while the worker's device still holds it.
    GPSGetSourceState(&source);
    StopGpsWorker();

    if (fixes == 0) {
        ReportError("status", "no fix from " + kivlode::ce::Utf8(kivlode::ce::Printable(settingText)) + " within " +
                                  std::to_string(timeoutMs / 1000) + " s: " + kivlode::ce::Utf8(source.szCause) +
                                  SourceAdvice(settingText, source));
        return EXIT_NOTHING;
    }
    if (arriving) {
        const std::string when =
            timeoutMs ? "within " + std::to_string(timeoutMs / 1000) + " s" : "before the watch ended";
        PrintError("status", "not arrived " + when + ": the way did not come to " + DistanceText(arriveMetres) +
                                 " or less after it was more than " + DistanceText(2 * arriveMetres));
        return EXIT_NOTHING;
    }
    return 0;
}
