#pragma once
// The desktop's session bus, as it is: never one started for the asking.
#include <string>

namespace kivlode::launcher {

// $DBUS_SESSION_BUS_ADDRESS, else $XDG_RUNTIME_DIR/bus where that socket
// is; "" when there is neither.
std::string SessionBusAddress();

// Whether a notification service runs on that bus, or the bus would start
// one when a notification comes; nothing is started to find out.
bool NotificationServiceAnswers(const std::string& address);

// Posts a notification of the launcher's own; false when none could be.
bool Notify(const std::string& address, const std::string& summary, const std::string& body, bool critical);

}  // namespace kivlode::launcher
