#include "store/record_time.h"

SYSTEMTIME RecordTime(const DestinationFix& record)
{
    SYSTEMTIME utc{};
    utc.wYear = static_cast<WORD>(record.year);
    utc.wMonth = static_cast<WORD>(record.month);
    utc.wDay = static_cast<WORD>(record.day);
    utc.wHour = static_cast<WORD>(record.hour);
    utc.wMinute = static_cast<WORD>(record.minute);
    utc.wSecond = static_cast<WORD>(record.second);
    return utc;
}

DestinationFix RecordOf(const SYSTEMTIME& utc, double latitude, double longitude)
{
    return {.year = utc.wYear,
            .month = utc.wMonth,
            .day = utc.wDay,
            .hour = utc.wHour,
            .minute = utc.wMinute,
            .second = utc.wSecond,
            .latitude = latitude,
            .longitude = longitude};
}
