#pragma once
// The parking time limit, kept beside the record in the user's state folder
// ($XDG_STATE_HOME/kivlode/limit, NAME=VALUE lines as the settings are): it
// names the record it belongs to by that record's UTC time and place, so a
// record made any other way (-GETLOC, the car recorder) leaves it void
// without their knowing of it.
#include <ctime>
#include <optional>
#include <string>
#include <sys/types.h>

namespace kivlode::launcher {

struct ParkingLimit {
    std::string record;  // "2027-01-03 18:00:00 47.250000 8.500000"
    time_t limit_utc = 0;
    time_t remind_utc = 0;
    pid_t reminder = 0;  // the waiting process that shows its reminders,
    std::string timers;  // or the user manager's timers that do (limit_timer.h)
};

// $XDG_STATE_HOME when absolute, else ~/.local/state; then kivlode/limit.
std::string LimitPath();

// The limit the file's text holds, nullopt when it holds none whole.
std::optional<ParkingLimit> ParkingLimitIn(const std::string& text);
std::string ParkingLimitText(const ParkingLimit& limit);

// The record a word's output names, "" when it names none: the line of
// kivlode-cli record, the text of where, the JSON of where --json.
std::string RecordOfRecordLine(const std::string& output);
std::string RecordOfPlaceText(const std::string& text);
std::string RecordOfPlaceJson(const std::string& json);

}  // namespace kivlode::launcher
