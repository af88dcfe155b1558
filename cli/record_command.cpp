/*
 * Makes one recording run and turns its outcome into a message and an exit code. Only a recorded
 * fix goes further: the record is read back, the fix is printed, and its identity is handed to
 * KeepLimitOfRecord, whose result becomes the exit code. The failures return before that call, so
 * a limit already kept stays in force for the unchanged place.
 */
#include "cli/commands.h"

#include "cli/console_output.h"
#include "cli/parking_limit.h"
#include "cli/place_text.h"
#include "cli/source_advice.h"
#include "cli/stored_place.h"
#include "platform/gpsid/gpsid_source_state.h"
#include "platform/gpsid/source_setting.h"
#include "saverun/save_location_run.h"
#include "store/record_lock.h"
#include "platform/ce/utf8.h"

int RunRecord(const RecordLimit& limit)
{
    // Must come first: the source state and the fix used below are those this run leaves behind.
    const SaveLocationOutcome outcome = SaveLocationRun();
    // The run has put its time-out or unusable setting in the log already.
    const GPS_SOURCE_STATE& source = LastSourceState();
    std::wstring origin;
    const std::wstring settingText = kivlode::gpsid::ReadSourceSettingText(&origin);
    // Every case but Recorded returns, so the code after the switch runs only for a stored fix. A
    // new outcome needs a case that returns, or it would be reported as recorded.
    switch (outcome) {
    case SaveLocationOutcome::Recorded:
        break;
    case SaveLocationOutcome::TimedOut:
        PrintError("record", "no GPS fix came within " + std::to_string(SAVE_LOCATION_WAIT_MS / 1000) +
                                 " s: " + kivlode::ce::Utf8(source.szCause) + "; the recorded place is unchanged" +
                                 SourceAdvice(settingText, source));
        return EXIT_NOTHING;
    case SaveLocationOutcome::StoreRefused:
        // StoreRefused covers two situations. A non-empty lock problem means the record is busy,
        // which gets its own exit code; an empty one leaves the registry's refusal as the reason.
        if (const std::wstring busy = DestinationLockProblem(); !busy.empty()) {
            ReportError("record",
                        "the fix could not be saved: " + kivlode::ce::Utf8(busy) + "; the recorded place is unchanged");
            return EXIT_RECORD_BUSY;
        }
        ReportError("record", "the fix could not be saved: the registry refused the record");
        return EXIT_STORE_REFUSED;
    case SaveLocationOutcome::NotKept:
        // The reporter has said why, naming the file.
        ReportError("record",
                    "the fix could not be saved: it could not be kept on disk; the recorded place is "
                    "unchanged");
        return EXIT_STORE_REFUSED;
    case SaveLocationOutcome::UnusableSetting:
        PrintError("record", "the GPS source set by " + kivlode::ce::Utf8(source.szOrigin) +
                                 " cannot be used: " + kivlode::ce::Utf8(source.szCause) +
                                 "; the recorded place is unchanged" + SourceAdvice(settingText, source));
        return EXIT_UNUSABLE_SETTING;
    }
    // A record that cannot be read back is no record, whoever wrote it.
    StoredPlace place;
    const StoredPlaceState readBack = ReadStoredPlace(&place);
    if (readBack != StoredPlaceState::Present) {
        ReportError("record", "the fix was stored, but reading it back failed: " + place.problem);
        // Busy says only that the record could not be read now. A damaged or absent record right
        // after storing counts as a refused store.
        return readBack == StoredPlaceState::Busy ? EXIT_RECORD_BUSY : EXIT_STORE_REFUSED;
    }
    // This run's own fix: with runs at once, the record may already be a
    // later run's.
    const GPS_POSITION& fix = LastRecordedFix();
    PrintOut("recorded   " + DateTimeText(fix.stUTCTime) + " UTC  " + DegreesText(fix.dblLatitude) + "  " +
             DegreesText(fix.dblLongitude) + "\n");
    // The identity is built from the fix and not from place, so that KeepLimitOfRecord can notice
    // when a later run has replaced this record. Passing the identity of place would attach this
    // run's limit to that other record.
    return KeepLimitOfRecord(limit, RecordIdentity(fix.stUTCTime, fix.dblLatitude, fix.dblLongitude));
}
