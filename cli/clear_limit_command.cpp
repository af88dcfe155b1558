/*
 * Clears the stored time limit and then its scheduled task between one lock and unlock, and
 * reports only after the unlock. When the limit cannot be cleared the task is left alone, so a
 * limit still stored keeps its reminder. Either failure gives exit code 1, while finding no limit
 * is a success with its own line.
 */
#include "cli/commands.h"

#include "cli/console_output.h"
#include "cli/limit_task.h"
#include "cli/parking_limit.h"
#include "platform/ce/report.h"
#include "platform/ce/utf8.h"

int RunClearLimit()
{
    HANDLE lock = LockParkingLimit();
    bool had = false;
    const LONG cleared = ClearParkingLimit(&had);
    // The task goes even without a limit: one left behind shows nothing,
    // but need not stay.
    const HRESULT deleted = cleared == ERROR_SUCCESS ? DeleteLimitReminders() : S_OK;
    UnlockParkingLimit(lock);
    if (cleared != ERROR_SUCCESS) {
        ReportError("where", "the time limit could not be cleared: " +
                                 kivlode::ce::Utf8(kivlode::ce::ErrorText(static_cast<DWORD>(cleared))));
        return 1;
    }
    if (FAILED(deleted)) {
        ReportError("where", "the time limit is cleared, but its reminder task could not be deleted: " +
                                 kivlode::ce::Utf8(kivlode::ce::ErrorText(static_cast<DWORD>(deleted))));
        return 1;
    }
    PrintOut(had ? "the time limit is cleared\n" : "there is no time limit\n");
    return 0;
}
