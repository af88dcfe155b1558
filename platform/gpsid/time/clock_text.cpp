/*
 * Turns digits into numbers and a clock time into milliseconds since midnight; Digits marks bad
 * text with -1, which TimeOfDayMs rejects as out of range.
 */
#include "platform/gpsid/time/clock_text.h"

namespace kivlode::gpsid {

// from + count must not pass the end of text; up to nine digits fit the int.
int Digits(std::string_view text, std::size_t from, std::size_t count)
{
    int value = 0;
    for (std::size_t i = from; i < from + count; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return -1;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

std::optional<int> TimeOfDayMs(int hour, int minute, int second, std::string_view fraction)
{
    if (hour < 0 || minute < 0 || second < 0 || hour > 23 || minute > 59 || second > 60)
        return std::nullopt;
    int millisecond = 0;
    if (!fraction.empty()) {
        if (fraction[0] != '.' || fraction.size() == 1)
            return std::nullopt;
        // ".25" gives 200 + 50 = 250; from the fourth digit on, scale is 0 and digits are only
        // checked.
        int scale = 100;
        for (std::size_t i = 1; i < fraction.size(); ++i) {
            if (fraction[i] < '0' || fraction[i] > '9')
                return std::nullopt;
            millisecond += (fraction[i] - '0') * scale;
            scale /= 10;
        }
    }
    // A leap second stays within its minute: 23:59:60 gives 86399999, whatever the fraction.
    if (second == 60)
        return ((hour * 60 + minute) * 60 + 59) * 1000 + 999;
    return ((hour * 60 + minute) * 60 + second) * 1000 + millisecond;
}

}  // namespace kivlode::gpsid
