/*
 * Turns a parking limit into the NAME=VALUE text of its file and back, and reduces three kinds of
 * output to one string that identifies a record. ParkingLimitText and ParkingLimitIn share the
 * variable names below, so a change to a name makes limits already on disk unreadable. The
 * RecordOf functions must all give the same form, time, latitude and longitude with single spaces
 * between, because a limit is matched to a record by comparing these strings.
 */
#include "launcher/parking_limit.h"

#include "launcher/limit_timer.h"
#include "launcher/settings_file.h"
#include "limit/record_identity.h"

#include <cstdlib>
#include <nlohmann/json.hpp>
#include <regex>

namespace kivlode::launcher {
namespace {

constexpr const char* kRecordVariable = "KIVLODE_LIMIT_RECORD";
constexpr const char* kLimitVariable = "KIVLODE_LIMIT_UTC";
constexpr const char* kRemindVariable = "KIVLODE_REMIND_UTC";
constexpr const char* kReminderVariable = "KIVLODE_LIMIT_REMINDER";
constexpr const char* kTimersVariable = "KIVLODE_LIMIT_TIMERS";

// Takes plain digits only, so a sign or a space gives nullopt. Eighteen digits always fit a long
// long, whose largest value has nineteen, so atoll cannot overflow.
std::optional<long long> Number(const std::map<std::string, std::string>& values, const char* name)
{
    const auto found = values.find(name);
    if (found == values.end() || found->second.empty() || found->second.size() > 18 ||
        found->second.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    return std::atoll(found->second.c_str());
}

std::string Search(const std::string& text, const std::regex& pattern)
{
    std::smatch match;
    return std::regex_search(text, match, pattern) ? match[1].str() : "";
}

}  // namespace

std::string LimitPath()
{
    // An empty or relative value is passed over for the home folder.
    const char* state = std::getenv("XDG_STATE_HOME");
    std::string folder = state && *state == '/' ? std::string(state) : HomeFolder() + "/.local/state";
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder + "/kivlode/limit";
}

std::optional<ParkingLimit> ParkingLimitIn(const std::string& text)
{
    std::map<std::string, std::string> values;
    // A match takes the line break before its name and stops ahead of the one after its value,
    // which leaves that break for the next line's match.
    static const std::regex line(R"((?:^|\n)([A-Z_]+)=("[^"\n]*"|[^\n]*))");
    // When a name occurs twice, the later line wins.
    for (auto match = std::sregex_iterator(text.begin(), text.end(), line); match != std::sregex_iterator(); ++match)
        values[(*match)[1].str()] = UnquoteValue((*match)[2].str());
    const std::optional<long long> limit = Number(values, kLimitVariable);
    const std::optional<long long> remind = Number(values, kRemindVariable);
    const std::optional<long long> reminder = Number(values, kReminderVariable);
    // Looking up a missing name yields an empty string, so a missing record and an empty one are
    // refused alike. The reminder's number is needed even when timers do its work; 0 is accepted.
    if (values[kRecordVariable].empty() || !limit || !remind || !reminder)
        return std::nullopt;
    // Only timers of kivLODE's own are ever stopped by what the file says.
    const std::string timers = IsLimitTimersName(values[kTimersVariable]) ? values[kTimersVariable] : "";
    return ParkingLimit{values[kRecordVariable], static_cast<time_t>(*limit), static_cast<time_t>(*remind),
                        static_cast<pid_t>(*reminder), timers};
}

std::string ParkingLimitText(const ParkingLimit& limit)
{
    return SettingsLine(kRecordVariable, limit.record) + SettingsLine(kLimitVariable, std::to_string(limit.limit_utc)) +
           SettingsLine(kRemindVariable, std::to_string(limit.remind_utc)) +
           SettingsLine(kReminderVariable, std::to_string(limit.reminder)) +
           (limit.timers.empty() ? "" : SettingsLine(kTimersVariable, limit.timers));
}

std::string RecordOfRecordLine(const std::string& output)
{
    // A line "recorded  2027-01-03 18:00:00 UTC  47.250000°  8.500000°" gives "2027-01-03 18:00:00
    // 47.250000 8.500000".
    static const std::regex recorded(
        R"((?:^|\n)recorded +(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d) UTC +(-?\d+\.\d{6})° +(-?\d+\.\d{6})°)");
    std::smatch match;
    if (!std::regex_search(output, match, recorded))
        return "";
    return match[1].str() + " " + match[2].str() + " " + match[3].str();
}

std::string RecordOfPlaceText(const std::string& text)
{
    // Each pattern takes the line break at its end, so the three are searched apart, each from the
    // start of the text; adjoining lines could not share a break in one pass.
    static const std::regex utc(R"((?:^|\n)recorded +(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d) UTC\n)");
    static const std::regex latitude(R"(\nlatitude +(-?\d+\.\d{6})°\n)");
    static const std::regex longitude(R"(\nlongitude +(-?\d+\.\d{6})°\n)");
    const std::string time = Search(text, utc), lat = Search(text, latitude), lon = Search(text, longitude);
    if (time.empty() || lat.empty() || lon.empty())
        return "";
    return time + " " + lat + " " + lon;
}

std::string RecordOfPlaceJson(const std::string& json)
{
    // With exceptions off, text that is not JSON gives a discarded value, which is no object and
    // so ends in "".
    const nlohmann::json place = nlohmann::json::parse(json, nullptr, false);
    if (!place.is_object() || !place.contains("utc") || !place["utc"].is_string() || !place.contains("latitude") ||
        !place["latitude"].is_number() || !place.contains("longitude") || !place["longitude"].is_number())
        return "";
    std::string time = place["utc"].get<std::string>();
    // "2027-01-03T18:00:00Z" has 20 characters, with T at 10 and Z at 19, and becomes "2027-01-03
    // 18:00:00". A time with fractions of a second is refused by its length.
    if (time.size() != 20 || time[10] != 'T' || time[19] != 'Z')
        return "";
    time[10] = ' ';
    time.pop_back();
    // The coordinates are numbers here, not text, so RecordIdentity has to write them just as the
    // other outputs print them.
    return limit::RecordIdentity(time, place["latitude"].get<double>(), place["longitude"].get<double>());
}

}  // namespace kivlode::launcher
