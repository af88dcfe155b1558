/*
 * Prints a fatal message, may repeat it as a desktop notification, then exits.
 */
#include "launcher/problem.h"

#include "launcher/desktop_bus.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace kivlode::launcher {
namespace {

// Failures before this is enabled reach standard error only.
bool notify_on_desktop = false;

}  // namespace

void NotifyProblemsOnDesktop(bool enabled)
{
    notify_on_desktop = enabled;
}

void Fail(int code, const std::string& message)
{
    std::fprintf(stderr, "kivlode: %s\n", message.c_str());
    // On a terminal the printed line is enough, so no notification.
    if (notify_on_desktop && !isatty(2))
        Notify(SessionBusAddress(), "kivLODE could not start", message, true);
    std::exit(code);
}

}  // namespace kivlode::launcher
