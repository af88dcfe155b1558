#pragma once
// A word of kivlode run as a child of the recorder's loop, its end heard
// there.
#include <functional>
#include <string>
#include <systemd/sd-event.h>

namespace kivlode::car {

// Starts `command word` (no shell; its output is the recorder's own) and
// calls ended with its exit code; false, errno set, when it cannot start.
// SIGCHLD must be blocked.
bool RunKivlodeWord(sd_event* loop, const std::string& command, const std::string& word,
                    std::function<void(int)> ended);

}  // namespace kivlode::car
