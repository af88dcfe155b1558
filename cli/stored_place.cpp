/*
 * Reads the destination record and judges whether it is whole. ReadStoredPlace fills
 * AppState.destination with marks, lets LoadDestination overwrite those it can, and checks the
 * fields against the two tables below. Each fault adds its own text, so a damaged record is
 * reported with all the faults found in its values. The day is checked against the calendar last,
 * once every value is in range. The shared destination is overwritten on each call, so calls must
 * not overlap with other users of it.
 */
#include "cli/stored_place.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "gps/app_state.h"
#include "store/destination_store.h"

namespace {

// LoadDestination leaves a field as it was when its value is missing or not
// of its type; these marks show which were left.
constexpr uint32_t NO_TIME = std::numeric_limits<uint32_t>::max();
// NaN compares unequal even to itself, so this mark is found with std::isnan. A stored NaN
// therefore also counts as missing.
const double NO_DEGREES = std::numeric_limits<double>::quiet_NaN();

struct TimeValue {
    const char* name;
    uint32_t DestinationFix::*field;
    uint32_t lowest;
    uint32_t highest;
};

// The limits fit a WORD, so a value that passes survives the later casts, and NO_TIME lies above
// them all. The years are those that SYSTEMTIME allows.
constexpr TimeValue TIME_VALUES[] = {
    {"TimeYear", &DestinationFix::year, 1601, 30827}, {"TimeMonth", &DestinationFix::month, 1, 12},
    {"TimeDay", &DestinationFix::day, 1, 31},         {"TimeHour", &DestinationFix::hour, 0, 23},
    {"TimeMin", &DestinationFix::minute, 0, 59},      {"TimeSec", &DestinationFix::second, 0, 59},
};

struct DegreesValue {
    const char* name;
    double DestinationFix::*field;
    double limit;
};

constexpr DegreesValue DEGREES_VALUES[] = {
    {"lat", &DestinationFix::latitude, 90.0},
    {"long", &DestinationFix::longitude, 180.0},
};

void AddProblem(std::string* problems, const std::string& problem)
{
    if (!problems->empty())
        *problems += "; ";
    *problems += problem;
}

}  // namespace

StoredPlaceState ReadStoredPlace(StoredPlace* place)
{
    DestinationFix& destination = AppState.destination;
    for (const TimeValue& value : TIME_VALUES)
        destination.*value.field = NO_TIME;
    for (const DegreesValue& value : DEGREES_VALUES)
        destination.*value.field = NO_DEGREES;
    LoadDestination();

    int missing = 0;
    std::string problems;
    for (const TimeValue& value : TIME_VALUES) {
        const uint32_t field = destination.*value.field;
        if (field == NO_TIME) {
            ++missing;
            AddProblem(&problems, std::string(value.name) + " is missing or not a REG_DWORD");
        } else if (field < value.lowest || field > value.highest) {
            AddProblem(&problems, std::string(value.name) + " is " + std::to_string(field) + ", outside " +
                                      std::to_string(value.lowest) + " to " + std::to_string(value.highest));
        }
    }
    for (const DegreesValue& value : DEGREES_VALUES) {
        const double field = destination.*value.field;
        if (std::isnan(field)) {
            ++missing;
            AddProblem(&problems, std::string(value.name) + " is missing, not an 8-byte REG_BINARY, or not a number");
        } else if (!(std::fabs(field) <= value.limit)) {
            AddProblem(&problems, std::string(value.name) + " is " + std::to_string(field) + ", outside -" +
                                      std::to_string(static_cast<int>(value.limit)) + " to " +
                                      std::to_string(static_cast<int>(value.limit)));
        }
    }
    // Eight is the six time values plus the two degrees values; a row added to either table must
    // change it. This return comes before place is written, so the caller's struct stays as it
    // was.
    if (missing == 8)
        return StoredPlaceState::Missing;

    SYSTEMTIME& utc = place->utc;
    // Clears the milliseconds too, which the record does not hold; leftover garbage there could
    // make the conversion below fail.
    utc = SYSTEMTIME{};
    // In a damaged record these casts may cut a value: a missing year, still NO_TIME, becomes
    // 65535. The fields are meaningful only when Present is returned.
    utc.wYear = static_cast<WORD>(destination.year);
    utc.wMonth = static_cast<WORD>(destination.month);
    utc.wDay = static_cast<WORD>(destination.day);
    utc.wHour = static_cast<WORD>(destination.hour);
    utc.wMinute = static_cast<WORD>(destination.minute);
    utc.wSecond = static_cast<WORD>(destination.second);
    place->latitude = destination.latitude;
    place->longitude = destination.longitude;
    FILETIME asFileTime;
    // The ranges check each value alone, so 31 February gets this far and is refused by the
    // conversion. With earlier problems the test is skipped, as the date may hold marks or cut
    // values.
    if (problems.empty() && !SystemTimeToFileTime(&utc, &asFileTime))
        AddProblem(&problems, "the date " + std::to_string(utc.wYear) + "-" + std::to_string(utc.wMonth) + "-" +
                                  std::to_string(utc.wDay) + " does not exist");
    place->problem = problems;
    return problems.empty() ? StoredPlaceState::Present : StoredPlaceState::Damaged;
}
