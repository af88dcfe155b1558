#include "store/record_check.h"

#include <windows.h>

#include <cmath>

#include "platform/ce/utf8.h"
#include "platform/gpsid/time/plausible_date.h"
#include "store/record_time.h"

namespace {

void AddProblem(std::wstring* problems, const std::wstring& problem)
{
    if (problem.empty())
        return;
    if (!problems->empty())
        *problems += L"; ";
    *problems += problem;
}

std::wstring RangeText(const RecordValue& value)
{
    return std::to_wstring(static_cast<long long>(value.lowest)) + L" to " +
           std::to_wstring(static_cast<long long>(value.highest));
}

bool InRange(const RecordValue& value, double field)
{
    return field >= value.lowest && field <= value.highest;
}

std::wstring TimeProblem(const RecordValue& value, uint32_t field)
{
    if (!InRange(value, field))
        return std::wstring(value.name) + L" is " + std::to_wstring(field) + L", outside " + RangeText(value);
    return L"";
}

std::wstring DegreesProblem(const RecordValue& value, double field)
{
    const std::wstring name = value.name;
    if (std::isnan(field))
        return name + L" is not a number";
    if (!InRange(value, field))
        return name + L" is " + std::to_wstring(field) + L", outside " + RangeText(value);
    if (field == 0.0)
        return name + L" is 0, which a recorded fix never is";
    return L"";
}

}  // namespace

std::wstring RecordProblems(const RecordReading& reading)
{
    std::wstring problems;
    for (size_t i = 0; i < RECORD_VALUE_COUNT; ++i) {
        const RecordValue& value = RECORD_VALUES[i];
        const bool time = value.type == REG_DWORD;
        if (!reading.found[i])
            AddProblem(&problems, std::wstring(value.name) + (time ? L" is missing or not a REG_DWORD"
                                                                   : L" is missing or not an 8-byte REG_BINARY"));
        else if (time)
            AddProblem(&problems, TimeProblem(value, reading.record.*value.time));
        else
            AddProblem(&problems, DegreesProblem(value, reading.record.*value.degrees));
    }
    if (!problems.empty())
        return problems;

    const DestinationFix& record = reading.record;
    const SYSTEMTIME utc = RecordTime(record);
    const std::wstring date =
        std::to_wstring(record.year) + L"-" + std::to_wstring(record.month) + L"-" + std::to_wstring(record.day);
    FILETIME asFileTime;
    if (!SystemTimeToFileTime(&utc, &asFileTime))
        return L"the date " + date + L" does not exist";
    // A record dated where no fix can be would outlast every later store
    // that went by date, and says the receiver's clock was wrong.
    const std::string implausible = kivlode::gpsid::ImplausibleDate(
        static_cast<int>(record.year), static_cast<int>(record.month), static_cast<int>(record.day));
    if (!implausible.empty())
        return L"the date " + date + L" " + kivlode::ce::FromUtf8(implausible);
    return L"";
}

void ForgetValuesOutOfRange(RecordReading* reading)
{
    for (size_t i = 0; i < RECORD_VALUE_COUNT; ++i) {
        const RecordValue& value = RECORD_VALUES[i];
        const double field = value.type == REG_DWORD ? reading->record.*value.time : reading->record.*value.degrees;
        if (reading->found[i] && !InRange(value, field))
            reading->found[i] = false;
    }
}

bool IsWholeRecord(const RecordReading& reading)
{
    return RecordProblems(reading).empty();
}
