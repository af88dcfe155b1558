/*
 * Formats seconds by the largest unit that is not zero; what is smaller than the second unit is
 * cut off, not rounded.
 */
#include "limit/span_text.h"

#include <cstdio>

namespace kivlode::limit {

std::string SpanText(long seconds)
{
    // 4800 s give 1 hour and 80 % 60 = 20 minutes.
    const long days = seconds / 86400, hours = seconds / 3600 % 24, minutes = seconds / 60 % 60, rest = seconds % 60;
    char text[48];
    if (days > 0)
        std::snprintf(text, sizeof text, "%ld d %ld h", days, hours);
    else if (hours > 0)
        std::snprintf(text, sizeof text, "%ld h %ld min", hours, minutes);
    else if (minutes > 0)
        std::snprintf(text, sizeof text, "%ld min %ld s", minutes, rest);
    else
        std::snprintf(text, sizeof text, "%ld s", rest);
    return text;
}

}  // namespace kivlode::limit
