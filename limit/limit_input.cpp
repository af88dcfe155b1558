/*
 * Turns the text a user typed for a parking limit into numbers, or into a sentence saying why it
 * was refused. Both parsers write *problem only when they return nullopt, so the caller must pass
 * a valid pointer and can ignore the string after a success. Whatever does not fit the form is
 * refused, spaces and signs included; nothing is skipped or guessed.
 */
#include "limit/limit_input.h"

#include <algorithm>
#include <cctype>

namespace kivlode::limit {
namespace {

constexpr std::string_view kDurationForm = "a duration is like 90s, 45m, 2h or 1h30m";

// The text as the user gave it, cut short, between quotes. Built by
// appending: GCC 12 warns falsely (-Wrestrict) on "'" + a string.
std::string Quoted(std::string_view text)
{
    std::string quoted(1, '\'');
    quoted.append(text.substr(0, 40));
    quoted += '\'';
    return quoted;
}

std::optional<long> Refused(std::string* problem, const std::string& why)
{
    *problem = why;
    return std::nullopt;
}

}  // namespace

std::optional<long> ParseDuration(std::string_view text, std::string* problem)
{
    const std::string shown = Quoted(text);
    if (text.empty())
        return Refused(problem, "an empty duration; " + std::string(kDurationForm));
    // A letter's position here is also its index in kUnitSeconds and its rank in the required
    // order, so the two must change together.
    constexpr std::string_view kUnits = "hms";
    constexpr long kUnitSeconds[] = {3600, 60, 1};
    long total = 0;
    size_t next_unit = 0;
    // Each turn reads one number and its unit. "1h30m" adds 1 * 3600, then 30 * 60, which makes
    // 5400.
    for (size_t at = 0; at < text.size();) {
        size_t digits = 0;
        long amount = 0;
        // Digits past the cap are still counted, so the message about a missing unit can quote the
        // number whole.
        for (; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])); ++at, ++digits) {
            // More than a week in any unit is refused below; stop before overflow.
            if (amount <= kLongestLimitS)
                amount = amount * 10 + (text[at] - '0');
        }
        if (digits == 0)
            return Refused(problem, shown + " is not a duration; " + std::string(kDurationForm));
        // A bare "0" is refused as no time, while "1h0" gets the message about the missing unit.
        if (at == text.size() && total == 0 && amount == 0)
            return Refused(problem, shown + " is no time at all");
        if (at == text.size())
            return Refused(problem, shown + " has no unit after " + std::string(text.substr(at - digits)) +
                                        " (h, m or s); " + std::string(kDurationForm));
        const size_t unit = kUnits.find(text[at]);
        if (unit == std::string_view::npos)
            return Refused(problem,
                           shown + ": '" + std::string(1, text[at]) + "' is not a unit of a duration (h, m or s)");
        // Units may be left out but not repeated or reversed: after "30m" next_unit is 2, so an h
        // (0) or a second m (1) stops here.
        if (unit < next_unit)
            return Refused(problem, shown + ": h, m and s come in that order, each once");
        next_unit = unit + 1;
        ++at;
        total += amount * kUnitSeconds[unit];
        if (total > kLongestLimitS)
            return Refused(problem, shown + " is longer than 7 days (168h)");
    }
    if (total == 0)
        return Refused(problem, shown + " is no time at all");
    return total;
}

std::optional<ClockTime> ParseClockTime(std::string_view text, std::string* problem)
{
    const size_t colon = text.find(':');
    const auto digits = [](std::string_view part) {
        return !part.empty() && part.size() <= 2 && std::all_of(part.begin(), part.end(), [](char c) {
            return std::isdigit(static_cast<unsigned char>(c));
        });
    };
    // The test for a missing colon must come first, as the others compute with its position. A
    // size 3 past the colon means exactly two minute digits: "8:05" has 4 - 1.
    if (colon == std::string_view::npos || !digits(text.substr(0, colon)) || text.size() - colon != 3 ||
        !digits(text.substr(colon + 1))) {
        *problem = Quoted(text) + " is not a time of day HH:MM, such as 18:30";
        return std::nullopt;
    }
    // std::stoi throws on text that is no number; the check above leaves one or two digits.
    const int hour = std::stoi(std::string(text.substr(0, colon)));
    const int minute = std::stoi(std::string(text.substr(colon + 1)));
    if (hour > 23 || minute > 59) {
        *problem = Quoted(text) + " is not a time of day: 00:00 to 23:59";
        return std::nullopt;
    }
    return ClockTime{hour, minute};
}

}  // namespace kivlode::limit
