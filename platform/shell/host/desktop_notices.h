// The bubbles as notifications of the desktop's own service
// (org.freedesktop.Notifications on the session bus), for a host that then
// shows no window of its own. Each record is one notification: an update
// replaces it in place, a removed record closes it.
#pragma once

#include "platform/shell/notification_store.h"

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kivlode::shell {

// Whether a service answers on the session bus; why: its words when not.
bool DesktopServiceAnswers(std::wstring* why);

// Where the service offers actions, the soft keys are the notification's
// actions: the first its default one (a click), the second one more. Starts
// listening for them; the event is set when the service has told of an
// action or a close, null when there is no listening.
HANDLE ListenToService();
// Presses the soft keys whose actions were invoked, and forgets the notices
// that the service or the person closed.
void HandleServiceSignals();

// Shows the record's bubble as a notification, or updates the one it is.
void ShowNotice(const NotificationRecord& record);

// With the store lock held: forgets the notices whose record is gone or no
// longer wants a bubble, and gives their ids to close.
std::vector<uint32_t> TakeNoticesWithoutRecord();
// Without the lock: the service may take its time.
void CloseNotices(const std::vector<uint32_t>& ids);

// Forgets the notices past their duration: the service has closed them.
void ForgetExpiredNotices();
DWORD UntilNextNoticeExpiry();
bool NoticesShown();

}  // namespace kivlode::shell
