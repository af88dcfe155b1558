// The headless -GETLOC run: records the current GPS fix as the destination
// and tells the user through a notification bubble.
#pragma once

#include <windows.h>

#include <string>

#include "platform/gpsid/gpsapi.h"
#include "platform/gpsid/gpsid_source_state.h"

// Identity of the run's bubble; every run posts and updates the same one.
inline constexpr CLSID SAVE_LOCATION_BUBBLE_CLASS = {
    0x33765136, 0x8CB9, 0x449A, {0xB0, 0x99, 0x43, 0xED, 0x40, 0x0A, 0xB8, 0xFC}};
inline constexpr DWORD SAVE_LOCATION_BUBBLE_ID = 1;

// How long the run waits for a fix of its own worker.
inline constexpr DWORD SAVE_LOCATION_WAIT_MS = 60000;

// What came of a run. The program's exit code stays 1 whatever it is; the
// command-line companion turns it into its own exit codes. UnusableSetting:
// the GPS source setting can never work, so the run did not wait. TimedOut
// also covers a wait that failed. NotKept: the registry took the fix but
// could not put it on disk, and holds the previous record again.
enum class SaveLocationOutcome { Recorded, TimedOut, StoreRefused, NotKept, UnusableSetting };

// What this run last gave the shell for its bubble. The bubble is shared:
// by the time the run ends, another run may have replaced its text.
struct SaveLocationBubbleText {
    std::wstring title;
    std::wstring html;
};
const SaveLocationBubbleText& LastPostedBubble();

// The fix this run stored, after a Recorded outcome (all zero before). The
// record is shared too: a later run may have replaced it already.
const GPS_POSITION& LastRecordedFix();

// The GPS source's state as this run last asked it: at its start, or when
// the wait ended.
const GPS_SOURCE_STATE& LastSourceState();

// Posts the waiting bubble, waits for a valid fix of this process's worker,
// stores it and shows it, or shows the failed store. A fix that does not
// come in time, a failed wait and an unusable setting (at once) all show
// the time-out; the cause (the last one the driver saw, the wait's error,
// the setting's fault) goes to ReportProblem. Returns when it is over.
SaveLocationOutcome SaveLocationRun();
