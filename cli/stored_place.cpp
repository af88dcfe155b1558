#include "cli/stored_place.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "gps/app_state.h"
#include "platform/ce/utf8.h"
#include "store/destination_store.h"
#include "store/record_values.h"

namespace {

// LoadDestination leaves a field as it was when its value is missing or not
// of its type; these marks show which were left.
constexpr uint32_t NO_TIME = std::numeric_limits<uint32_t>::max();
const double NO_DEGREES = std::numeric_limits<double>::quiet_NaN();

void AddProblem(std::string* problems, const std::string& problem)
{
    if (!problems->empty())
        *problems += "; ";
    *problems += problem;
}

std::string RangeText(const RecordValue& value)
{
    return std::to_string(static_cast<long long>(value.lowest)) + " to " +
           std::to_string(static_cast<long long>(value.highest));
}

}  // namespace

StoredPlaceState ReadStoredPlace(StoredPlace* place)
{
    DestinationFix& destination = AppState.destination;
    for (const RecordValue& value : RECORD_VALUES) {
        if (value.type == REG_DWORD)
            destination.*value.time = NO_TIME;
        else
            destination.*value.degrees = NO_DEGREES;
    }
    LoadDestination();

    size_t missing = 0;
    std::string problems;
    for (const RecordValue& value : RECORD_VALUES) {
        const std::string name = kivlode::ce::Utf8(value.name);
        if (value.type == REG_DWORD) {
            const uint32_t field = destination.*value.time;
            if (field == NO_TIME) {
                ++missing;
                AddProblem(&problems, name + " is missing or not a REG_DWORD");
            } else if (field < value.lowest || field > value.highest) {
                AddProblem(&problems, name + " is " + std::to_string(field) + ", outside " + RangeText(value));
            }
        } else {
            const double field = destination.*value.degrees;
            if (std::isnan(field)) {
                ++missing;
                AddProblem(&problems, name + " is missing, not an 8-byte REG_BINARY, or not a number");
            } else if (!(field >= value.lowest && field <= value.highest)) {
                AddProblem(&problems, name + " is " + std::to_string(field) + ", outside " + RangeText(value));
            }
        }
    }
    if (missing == RECORD_VALUE_COUNT)
        return StoredPlaceState::Missing;

    SYSTEMTIME& utc = place->utc;
    utc = SYSTEMTIME{};
    utc.wYear = static_cast<WORD>(destination.year);
    utc.wMonth = static_cast<WORD>(destination.month);
    utc.wDay = static_cast<WORD>(destination.day);
    utc.wHour = static_cast<WORD>(destination.hour);
    utc.wMinute = static_cast<WORD>(destination.minute);
    utc.wSecond = static_cast<WORD>(destination.second);
    place->latitude = destination.latitude;
    place->longitude = destination.longitude;
    FILETIME asFileTime;
    if (problems.empty() && !SystemTimeToFileTime(&utc, &asFileTime))
        AddProblem(&problems, "the date " + std::to_string(utc.wYear) + "-" + std::to_string(utc.wMonth) + "-" +
                                  std::to_string(utc.wDay) + " does not exist");
    place->problem = problems;
    return problems.empty() ? StoredPlaceState::Present : StoredPlaceState::Damaged;
}
