// record --for / --until, where's limit lines and where --clear-limit: the
// parking time limit beside the record (launcher/parking_limit.h).
#include "launcher/desktop_bus.h"
#include "launcher/files.h"
#include "launcher/limit_reminder.h"
#include "launcher/limit_time.h"
#include "launcher/parking_limit.h"
#include "launcher/settings_file.h"
#include "launcher/words.h"

#include <cstdio>
#include <nlohmann/json.hpp>

namespace kivlode::launcher {
namespace {

// The record the program goes by now; "" when it could not be read.
std::string CurrentRecord(const std::string& exe, const std::string& prefix, int bound_s, int* code)
{
    // The exit code goes back through code, so a caller can tell a record that could not be read
    // from one that differs.
    std::string place;
    *code = RunCompanionForOutput(exe, prefix, {"where", "--json"}, bound_s, &place);
    return *code == 0 ? RecordOfPlaceJson(place) : "";
}

// After a record without a limit: the old limit's reminder ends, unless a
// record --for made at the same time owns the record that is kept now.
void ClearOldLimit(const std::string& exe, const std::string& prefix, int bound_s)
{
    // With no limit in the file there is nothing to end, and the companion need not run a second
    // time.
    if (!ParkingLimitIn(ReadFile(LimitPath())))
        return;
    std::optional<ParkingLimit> ending;
    const std::string problem =
        RewriteSettingsFile(LimitPath(), [&](const std::string& old) -> std::optional<std::string> {
            // The text handed in is parsed again, because the file may have changed since the look
            // above.
            const std::optional<ParkingLimit> limit = ParkingLimitIn(old);
            int code = 0;
            // A record that could not be read comes back as "", which no parsed limit has as its
            // record, so the old limit is cleared in that case as well.
            if (!limit || CurrentRecord(exe, prefix, bound_s, &code) == limit->record)
                return std::nullopt;
            ending = limit;
            return "";
        });
    // ending is set before the new text is written, so the old reminder ends even when the write
    // fails.
    if (ending)
        EndReminders(*ending);
    // A limit left behind is void: it names a record that is no longer kept.
    if (!problem.empty())
        std::fprintf(stderr, "kivlode record: the old time limit could not be cleared (%s); it no longer counts\n",
                     problem.c_str());
}

// A limit reached this very second counts as run out. With the limit at 1000 and now at 1300, left
// is -300 and the line tells of a span of 300 s ago.
std::string LimitLines(const ParkingLimit& limit, time_t now)
{
    const long left = static_cast<long>(limit.limit_utc - now);
    return "limit      " + LocalClock(limit.limit_utc) + " (" + IsoUtc(limit.limit_utc) + "), " +
           (left > 0 ? SpanText(left) + " left" : "ran out " + SpanText(-left) + " ago") + "\n" + "reminder   " +
           LocalClock(limit.remind_utc) + " (" + IsoUtc(limit.remind_utc) + ")\n";
}

}  // namespace

// The place is recorded first, and the limit is added to it after. The result is the companion's
// code when recording failed, 1 when the place is recorded but its limit is not kept, and 0
// otherwise, even when no reminder could be started.
int RecordWithLimit(const std::string& exe, const std::string& prefix, const Command& command, long remind_s,
                    int bound_s, const std::string& bus)
{
    std::string output;
    const int code = RunCompanionForOutput(exe, prefix, {"record"}, bound_s, &output);
    std::fputs(output.c_str(), stdout);
    // Puts the companion's answer out before the messages on stderr that may follow, also when
    // stdout is a pipe.
    std::fflush(stdout);
    if (code != 0)
        return code;
    if (!command.limit_for && !command.limit_until) {
        ClearOldLimit(exe, prefix, bound_s);
        return 0;
    }
    const std::string mine = RecordOfRecordLine(output);
    // One reading of the clock serves the limit, the reminder and the lines printed at the end, so
    // they agree with each other.
    const time_t now = time(nullptr);
    std::string problem;
    const time_t limit_utc = command.limit_for ? now + *ParseDuration(*command.limit_for, &problem)
                                               : *NextLocalTime(*command.limit_until, now, &problem);
    // A reminder due before now is moved to now: with now at 1000, a limit at 1600 and remind_s
    // 900, 700 becomes 1000.
    ParkingLimit limit{mine, limit_utc, std::max(now, limit_utc - remind_s), 0, ""};
    bool taken_over = false;
    bool started = false;
    std::optional<ParkingLimit> ending;
    if (!mine.empty()) {
        problem = RewriteSettingsFile(LimitPath(), [&](const std::string& old) -> std::optional<std::string> {
            // Of records made at once, only the one kept gets its limit.
            int where_code = 0;
            const std::string current = CurrentRecord(exe, prefix, bound_s, &where_code);
            // Only a record that was read and differs counts as a takeover; when the reading
            // fails, the limit is kept for this run's record.
            if (where_code == 0 && current != mine) {
                taken_over = true;
                return std::nullopt;
            }
            ending = ParkingLimitIn(old);
            // None could be started: the limit is kept all the same.
            started = StartReminders(&limit);
            // The text is made after StartReminders, which is given the limit by pointer, so that
            // it holds what the start filled in.
            return ParkingLimitText(limit);
        });
    } else {
        problem = "the recorded place could not be read from kivlode-cli's answer";
    }
    if (!problem.empty()) {
        // The new reminders may have been started before the write failed. The old limit's, held
        // in ending, are left alone.
        EndReminders(limit);
        std::fprintf(stderr, "kivlode record: the place is recorded, but its time limit could not be kept: %s\n",
                     problem.c_str());
        return 1;
    }
    // Ended only once the new limit is written. After a takeover this is empty, because the
    // rewrite stopped before it read the old limit.
    if (ending)
        EndReminders(*ending);
    if (taken_over) {
        std::fprintf(stderr,
                     "kivlode record: a record made at the same time replaced this one; the time limit is "
                     "not kept\n");
        return 0;
    }
    std::fputs(LimitLines(limit, now).c_str(), stdout);
    if (!started)
        std::fprintf(stderr,
                     "kivlode record: the reminder could not be started; the limit is kept, and kivlode "
                     "where shows it\n");
    else if (!NotificationServiceAnswers(bus))
        std::fprintf(stderr,
                     "kivlode record: no notification service answers on the session bus, so the "
                     "reminders cannot show; the limit is kept, and kivlode where shows it\n");
    return 0;
}

int ShowPlaceWithLimit(const std::string& exe, const std::string& prefix, const Command& command, int bound_s)
{
    // Read before the companion runs; should a new record come in between, the comparison below
    // finds another record and leaves the limit out.
    const std::optional<ParkingLimit> limit = ParkingLimitIn(ReadFile(LimitPath()));
    std::string output;
    const std::vector<std::string> words =
        command.json ? std::vector<std::string>{"where", "--json"} : std::vector<std::string>{"where"};
    const int code = RunCompanionForOutput(exe, prefix, words, bound_s, &output);
    if (code != 0 || !limit) {
        std::fputs(output.c_str(), stdout);
        return code;
    }
    // A limit's record is never empty while unreadable JSON gives "", so equality also proves that
    // the parse below succeeds.
    if (command.json && RecordOfPlaceJson(output) == limit->record) {
        nlohmann::json place = nlohmann::json::parse(output);
        place["limit_utc"] = IsoUtc(limit->limit_utc);
        place["remind_utc"] = IsoUtc(limit->remind_utc);
        // dump writes a single line with its keys in alphabetical order, whatever layout the
        // companion used.
        output = place.dump() + "\n";
    } else if (!command.json && RecordOfPlaceText(output) == limit->record) {
        output += LimitLines(*limit, time(nullptr));
    }
    std::fputs(output.c_str(), stdout);
    return 0;
}

int ClearLimitWord()
{
    std::optional<ParkingLimit> ending;
    const std::string path = LimitPath();
    const std::string problem = RewriteSettingsFile(path, [&](const std::string& old) -> std::optional<std::string> {
        ending = ParkingLimitIn(old);
        // Empty text clears the file; without a whole limit in it the rewrite is given up and the
        // file's text stays.
        return ending ? std::optional<std::string>("") : std::nullopt;
    });
    if (!problem.empty()) {
        std::fprintf(stderr, "kivlode where: the time limit could not be cleared: %s\n", problem.c_str());
        return 1;
    }
    // Reached only when the file was cleared, so a failed clearing leaves the reminders running
    // for the limit still kept.
    if (ending)
        EndReminders(*ending);
    std::printf(ending ? "the time limit is cleared\n" : "there is no time limit\n");
    return 0;
}

}  // namespace kivlode::launcher
