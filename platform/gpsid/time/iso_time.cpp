/*
 * Checks a fixed-layout timestamp in order: separators, calendar, plausible date, then time of
 * day, so a date refused as implausible is reported before its clock digits are looked at.
 */
#include "platform/gpsid/time/iso_time.h"

#include <optional>

#include "platform/gpsid/time/clock_text.h"
#include "platform/gpsid/time/plausible_date.h"

namespace kivlode::gpsid {

bool ReadIsoTime(std::string_view text, UtcTime* out, std::string* implausible)
{
    implausible->clear();
    if (text.size() < 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' || text[16] != ':' ||
        text.back() != 'Z')
        return false;
    CivilDate date{Digits(text, 0, 4), Digits(text, 5, 2), Digits(text, 8, 2)};
    if (!IsCivilDate(date.year, date.month, date.day))
        return false;
    *implausible = ImplausibleDate(date.year, date.month, date.day);
    if (!implausible->empty())
        return false;
    // The fraction is what lies between the seconds and the Z: nothing in 20 characters, ".802" in
    // 24.
    const std::optional<int> ms =
        TimeOfDayMs(Digits(text, 11, 2), Digits(text, 14, 2), Digits(text, 17, 2), text.substr(19, text.size() - 20));
    if (!ms)
        return false;
    *out = UtcTimeOf(date, *ms);
    return true;
}

}  // namespace kivlode::gpsid
