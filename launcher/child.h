#pragma once
#include <string>
#include <sys/types.h>
#include <vector>

namespace kivlode::launcher {

// Standard streams for a child: a descriptor of ours, or -1 for /dev/null.
struct ChildStreams {
    int output = -1;
    int error = -1;
};

// Starts argv[0] found on PATH, standard input /dev/null, with every
// signal as by default; -1 when it cannot be started (errno says why).
pid_t StartChild(const std::vector<std::string>& argv, ChildStreams streams);

// Reaps whatever children have ended; true when `child` is among them,
// its wait status in *status.
bool ReapChildren(pid_t child, int* status);

// The exit code a shell would give for a wait status.
int ExitCodeOf(int status);

// Waits for `child` within bound_ms (-1: none); an ending signal or the
// bound kills it. Returns its exit code, 124 past the bound, 128 + signal
// when an ending signal came.
int WaitForChild(pid_t child, int bound_ms);

// A Wine tool run to its end within bound_s, with no streams, run once
// more when it died by SIGKILL: Wine's server kills a process still there
// half a second after it left the server (a loaded machine can be that
// slow to exit), and its code is lost. The tools run so do their work
// again harmlessly.
int RunTool(const std::vector<std::string>& argv, int bound_s);

}  // namespace kivlode::launcher
