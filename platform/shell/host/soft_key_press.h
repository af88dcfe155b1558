// What pressing a soft key of a notification does, on the device screen or
// as the desktop notification's action.
#pragma once

#include "platform/shell/notification_store.h"

namespace kivlode::shell {

enum class AfterPress {
    Stay,    // the bubble stays
    Hide,    // the bubble goes, the notification lives on
    Dismiss  // the bubble goes and the notification is removed
};

// Sends the key's command to the record's sink window, if any; removes the
// record when the key dismisses. index: 0 or 1.
AfterPress PressSoftKey(const NotificationRecord& record, int index);

}  // namespace kivlode::shell
