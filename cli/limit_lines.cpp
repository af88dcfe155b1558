/*
 * Puts a limit and its reminder into text, each in local time with the UTC time in brackets.
 */
#include "cli/limit_lines.h"

#include "cli/limit_clock.h"
#include "cli/place_text.h"
#include "limit/span_text.h"

std::string LimitLines(const ParkingLimit& limit, LONGLONG now)
{
    // Negative once the limit is past: 300 seconds after it, -left gives SpanText 300. At 0 it has
    // already run out.
    const long left = static_cast<long>(limit.limitUtc - now);
    return "limit      " + LocalClockText(limit.limitUtc) + " (" + IsoUtcText(UtcOfUnix(limit.limitUtc)) + "), " +
           (left > 0 ? kivlode::limit::SpanText(left) + " left"
                     : "ran out " + kivlode::limit::SpanText(-left) + " ago") +
           "\n" + "reminder   " + LocalClockText(limit.remindUtc) + " (" + IsoUtcText(UtcOfUnix(limit.remindUtc)) +
           ")\n";
}
