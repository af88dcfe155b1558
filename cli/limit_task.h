// The reminders of a parking limit: one scheduled task of the user's,
// "kivLODE parking limit (USER)", that runs this program's own path with
// the word remind at the reminder's time and at the limit, only while the
// user is logged on (an interactive token), so that its bubble is seen.
#pragma once

#include <windows.h>

#include <string>

#include "cli/parking_limit.h"

// "kivLODE parking limit (USER)".
std::wstring LimitTaskName();

// The Task Scheduler took the task but not its triggers or its command
// (Wine 8's keeps neither): the task is deleted again.
inline constexpr HRESULT LIMIT_TASK_NOT_KEPT = HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED);

// The task's definition: a time trigger at the reminder and one at the
// limit (one when they are the same), the program's path quoted as the
// command and remind as its argument, only while the user is logged on.
std::wstring LimitTaskXml(const ParkingLimit& limit, const std::wstring& program);

// Registers the task for limit, replacing any earlier one, and reads it
// back. S_OK, LIMIT_TASK_NOT_KEPT or the Task Scheduler's error.
HRESULT ScheduleLimitReminders(const ParkingLimit& limit);

// Deletes the task; S_OK also when there is none.
HRESULT DeleteLimitReminders();
