/*
 * Brings the time limit into line with a record just made. Under the limit lock it checks that
 * this record is still the one kept, then either writes a new limit and schedules its reminders,
 * or clears the old limit and deletes its task. The registry is changed before the task in both
 * directions, and trouble with the task is only reported, since the limit counts without it.
 */
#include "cli/record_limit.h"

#include "cli/console_output.h"
#include "cli/limit_clock.h"
#include "cli/limit_lines.h"
#include "cli/limit_task.h"
#include "cli/parking_limit.h"
#include "cli/stored_place.h"
#include "platform/ce/report.h"
#include "platform/ce/utf8.h"

#include <algorithm>

namespace {

std::string ErrorWords(LONG code)
{
    return kivlode::ce::Utf8(kivlode::ce::ErrorText(static_cast<DWORD>(code)));
}

// A record without a limit: the old limit named another record, so it no
// longer counts whatever happens here; its task goes with it.
int EndOldLimit()
{
    bool had = false;
    const LONG cleared = ClearParkingLimit(&had);
    if (cleared != ERROR_SUCCESS) {
        ReportError("record",
                    "the old time limit could not be cleared (" + ErrorWords(cleared) + "); it no longer counts");
        // The task is left alone here, and the code stays 0 because the place itself was recorded.
        return 0;
    }
    // The Task Scheduler is asked only when a limit was really removed.
    if (had) {
        const HRESULT deleted = DeleteLimitReminders();
        if (FAILED(deleted))
            ReportError("record", "the old time limit's reminder task could not be deleted (" + ErrorWords(deleted) +
                                      "); it shows nothing for this record");
    }
    return 0;
}

int KeepNewLimit(const RecordLimit& request, const std::string& mine)
{
    // Read once, so that the limit, the reminder and the printed lines all count from the same
    // moment.
    const LONGLONG now = UnixNow();
    ParkingLimit limit;
    limit.record = mine;
    limit.limitUtc = request.kind == LimitKind::For ? now + request.seconds : NextLocalTime(request.clock, now);
    // With a limit 1800 s away the reminder comes at now + 1200. With 300 s it would fall at now -
    // 300, so it is raised to now.
    limit.remindUtc = std::max(now, limit.limitUtc - LIMIT_REMIND_BEFORE_S);
    const LONG written = WriteParkingLimit(limit);
    if (written != ERROR_SUCCESS) {
        ReportError("record", "the place is recorded, but its time limit could not be kept: the registry refused it (" +
                                  ErrorWords(written) + ")");
        // Nothing is scheduled for a limit that was not kept. This is the one path that makes the
        // word fail after the place was recorded.
        return 1;
    }
    // The limit is written first because a reminder due at once may start immediately. It then
    // waits for the lock this process holds and finds the new limit.
    const HRESULT scheduled = ScheduleLimitReminders(limit);
    PrintOut(LimitLines(limit, now));
    if (FAILED(scheduled))
        ReportError("record", "the reminders could not be scheduled (" +
                                  (scheduled == LIMIT_TASK_NOT_KEPT
                                       ? std::string("the Task Scheduler kept the task without its times")
                                       : "Task Scheduler: " + ErrorWords(scheduled)) +
                                  "); the limit is kept, and " + CommandName() + " where shows it");
    return 0;
}

}  // namespace

int KeepLimitOfRecord(const RecordLimit& limit, const std::string& mine)
{
    // Of records made at once, only the one kept gets, or ends, a limit; the
    // lock keeps the check and the write together.
    HANDLE lock = LockParkingLimit();
    StoredPlace place;
    const bool kept = ReadStoredPlace(&place) == StoredPlaceState::Present && RecordIdentity(place) == mine;
    // Stays 0 when another run's record has replaced this one, even if a limit was asked for: that
    // gets a message only.
    int code = 0;
    if (!kept && limit.kind != LimitKind::None)
        PrintError("record", "a record made at the same time replaced this one; the time limit is not kept");
    else if (kept)
        code = limit.kind == LimitKind::None ? EndOldLimit() : KeepNewLimit(limit, mine);
    // The lock may be null here, when it could not be had in time.
    UnlockParkingLimit(lock);
    return code;
}
