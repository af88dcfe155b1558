#pragma once
#include <string>

namespace kivlode::launcher {

// From a key or a menu entry no one reads standard error: a problem that
// ends such a start is also a desktop notification, where a service runs.
void NotifyProblemsOnDesktop(bool enabled);

// Says the problem on standard error (and the desktop when asked), exits.
[[noreturn]] void Fail(int code, const std::string& message);

}  // namespace kivlode::launcher
