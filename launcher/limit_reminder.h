#pragma once
// What shows a parking limit's two reminders: the user manager's timers
// where one runs (limit_timer.h), else a waiting process of its own session,
// which outlives the terminal. Either speaks only while the limit file
// still names it and the record is the limit's.
#include "launcher/layout.h"
#include "launcher/parking_limit.h"

#include <string>

namespace kivlode::launcher {

// How the launcher starts itself as the waiting process (alone), or as a
// timer's notice (with the timers' name and the notice).
inline constexpr const char* kReminderArgument = "--limit-reminder";

// Starts what shows the limit's reminders: its timers, else a waiting
// process. False when neither could be started.
bool StartReminders(ParkingLimit* limit);

// Ends what shows the limit's reminders.
void EndReminders(const ParkingLimit& limit);

// The waiting process itself: waits for the reminder's time and the
// limit's, checks and notifies at each, and returns its exit code.
int RunReminder(const Layout& layout);

// A timer's notice: shows it when the limit is still the timers' own.
int RunTimedNotice(const Layout& layout, const std::string& timers, const std::string& notice);

}  // namespace kivlode::launcher
