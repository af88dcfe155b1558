/*
 * Prints the recorded place as GPX, JSON or plain text. The record is read once, and only a whole
 * one gets past the opening switch; the other states end in a message and their own exit code.
 * Local time, zone offset and age are then worked out from the stored UTC time, and the JSON and
 * text forms may add a parking limit.
 */
#include "cli/commands.h"

#include <nlohmann/json.hpp>

#include "cli/console_output.h"
#include "cli/limit_clock.h"
#include "cli/limit_lines.h"
#include "cli/parking_limit.h"
#include "cli/place_text.h"
#include "cli/stored_place.h"

namespace {

int64_t FileTimeSeconds(const FILETIME& time)
{
    // FILETIME counts 100-nanosecond ticks in two halves, low half first as in ULARGE_INTEGER; the
    // division drops any part of a second.
    const ULARGE_INTEGER ticks{{time.dwLowDateTime, time.dwHighDateTime}};
    return static_cast<int64_t>(ticks.QuadPart / 10000000ULL);
}

// The uncertainty in metres, or null where the record does not say.
nlohmann::json AccuracyJson(DWORD uncertaintyCm)
{
    return uncertaintyCm == 0 ? nlohmann::json() : nlohmann::json(UncertaintyMetres(uncertaintyCm));
}

}  // namespace

int RunWhere(PlaceForm form)
{
    StoredPlace place;
    switch (ReadStoredPlace(&place)) {
    case StoredPlaceState::Missing:
        PrintError("where", "no place is recorded yet; record one with: " + CommandName() + " record");
        return EXIT_NOTHING;
    case StoredPlaceState::Damaged:
        ReportError("where", "the recorded place is damaged: " + place.problem);
        return EXIT_DAMAGED_RECORD;
    case StoredPlaceState::Busy:
        ReportError("where", place.problem + "; try again once it is done");
        return EXIT_RECORD_BUSY;
    case StoredPlaceState::Present:
        break;
    }

    SYSTEMTIME local;
    // The null zone means the system's current time zone setting.
    SystemTimeToTzSpecificLocalTime(nullptr, &place.utc, &local);
    FILETIME utcFile;
    FILETIME localFile;
    FILETIME nowFile;
    SystemTimeToFileTime(&place.utc, &utcFile);
    SystemTimeToFileTime(&local, &localFile);
    GetSystemTimeAsFileTime(&nowFile);
    // Both times go through the same conversion, so their difference is the zone offset: 12:00
    // local against 10:00 UTC is 7200 seconds, giving 120. The seconds are signed, so zones west
    // of UTC come out negative.
    const int offsetMinutes = static_cast<int>((FileTimeSeconds(localFile) - FileTimeSeconds(utcFile)) / 60);
    // Negative when the record's time is ahead of the system clock.
    const int64_t secondsAgo = FileTimeSeconds(nowFile) - FileTimeSeconds(utcFile);

    if (form == PlaceForm::Gpx) {
        PrintOut(GpxDocument(place.utc, place.latitude, place.longitude));
        return 0;
    }
    // The launcher shows its own limit, kept on Linux. The limit of the
    // place shown, even if a record has replaced it since.
    ParkingLimit limit;
    // limit is filled only through this call, which the name test can skip, so read it only when
    // limited is true.
    const bool limited = CommandName() == "kivlode-cli" && ParkingLimitOf(place, &limit);
    if (form == PlaceForm::Json) {
        nlohmann::json record = {
            {"utc", IsoUtcText(place.utc)},
            {"local", IsoLocalText(local, offsetMinutes)},
            {"seconds_ago", secondsAgo},
            {"latitude", place.latitude},
            {"longitude", place.longitude},
            {"accuracy_m", AccuracyJson(place.uncertaintyCm)},
            {"geo_uri", GeoUri(place.latitude, place.longitude, place.uncertaintyCm)},
            {"openstreetmap", MapLink(place.latitude, place.longitude)},
        };
        // Without a limit both keys are absent, not null as accuracy_m can be.
        if (limited) {
            record["limit_utc"] = IsoUtcText(UtcOfUnix(limit.limitUtc));
            record["remind_utc"] = IsoUtcText(UtcOfUnix(limit.remindUtc));
        }
        PrintOut(record.dump() + "\n");
        return 0;
    }
    PrintOut("recorded   " + DateTimeText(place.utc) + " UTC\n" + "local      " + DateTimeText(local) + " (UTC" +
             UtcOffsetText(offsetMinutes) + ")\n" + "ago        " + AgeText(secondsAgo) + "\n" + "latitude   " +
             DegreesText(place.latitude) + "\n" + "longitude  " + DegreesText(place.longitude) + "\n" + "geo        " +
             GeoUri(place.latitude, place.longitude, place.uncertaintyCm) + "\n" + "map        " +
             MapLink(place.latitude, place.longitude) + "\n" + (limited ? LimitLines(limit, UnixNow()) : ""));
    return 0;
}
