#pragma once
// A parking limit's reminders as transient timers of the user's systemd
// manager, where one runs: nothing of kivLODE waits for hours, and the
// manager fires a timer whose time passed during a suspend at the resume.
// Each notice has a timer and a one-shot service of its own, so a slow
// first notice cannot swallow the second.
#include "launcher/parking_limit.h"

#include <string>

namespace kivlode::launcher {

// The two notices, as the timers' services name them to the launcher.
inline constexpr const char* kRemindNotice = "remind";
inline constexpr const char* kEndNotice = "end";

// Whether a name is one StartLimitTimers gives, so that a limit file
// edited by hand cannot have kivlode stop another of the user's units.
bool IsLimitTimersName(const std::string& name);

// Starts the limit's two timers, each running this program with
// "--limit-reminder NAME NOTICE". Their common name, or "" when no user
// manager answers or it refused them.
std::string StartLimitTimers(const ParkingLimit& limit);

// Stops them; a timer that ran out is gone already.
void StopLimitTimers(const std::string& name);

}  // namespace kivlode::launcher
