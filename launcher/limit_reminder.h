#pragma once
// The waiting process that shows a parking limit's two reminders. It is
// started on its own session, so it outlives the terminal, and it speaks
// only while the limit file still names it and the record is the limit's.
#include "launcher/layout.h"

#include <sys/types.h>

namespace kivlode::launcher {

// How the launcher starts itself as the waiting process.
inline constexpr const char* kReminderArgument = "--limit-reminder";

// Starts the waiting process; -1 when it could not be started.
pid_t StartReminder();

// Ends the waiting process pid, when it is still one of ours.
void EndReminder(pid_t pid);

// The waiting process itself: waits for the reminder's time and the
// limit's, checks and notifies at each, and returns its exit code.
int RunReminder(const Layout& layout);

}  // namespace kivlode::launcher
