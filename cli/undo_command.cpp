/*
 * Runs the undo word: asks the store to bring back the replaced place, prints it on success, and
 * otherwise turns the failure into a message and an exit code.
 */
#include "cli/commands.h"

#include "cli/console_output.h"
#include "cli/place_text.h"
#include "platform/ce/utf8.h"
#include "store/destination_store.h"
#include "store/record_lock.h"
#include "store/record_time.h"

int RunUndo()
{
    DestinationFix restored{};
    if (UndoDestination(&restored)) {
        PrintOut("restored   " + DateTimeText(RecordTime(restored)) + " UTC  " + DegreesText(restored.latitude) + "  " +
                 DegreesText(restored.longitude) + "\n");
        return 0;
    }
    // Read straight after the failed call, before the lock query or any printing can overwrite the
    // thread's last error.
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND) {
        PrintError("undo", "there is nothing to undo: no store has replaced a recorded place since the last undo");
        return EXIT_NOTHING;
    }
    // Asked before the remaining codes are judged, so a lock problem is reported as busy whatever
    // the error was.
    if (const std::wstring busy = DestinationLockProblem(); !busy.empty()) {
        ReportError("undo", kivlode::ce::Utf8(busy) + "; the recorded place is unchanged");
        return EXIT_RECORD_BUSY;
    }
    if (error == ERROR_CANTWRITE) {
        ReportError("undo", "the registry refused the record; the recorded place is unchanged");
        return EXIT_STORE_REFUSED;
    }
    // The reporter has said why, naming the file.
    ReportError("undo", "the record could not be kept on disk; the recorded place is unchanged");
    return EXIT_STORE_REFUSED;
}
