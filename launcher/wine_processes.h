#pragma once
#include <string>
#include <sys/types.h>

namespace kivlode::launcher {

// The pid of the prefix's Wine server, found by the folder it works in,
// which is named after the prefix's device and inode; 0 when none runs.
pid_t PrefixServer(const std::string& prefix);

// Kills the Wine processes of the prefix started up to now: those of a
// server that is gone, not those of a server a later start may have begun.
void KillPrefixProcesses(const std::string& prefix);

// Kills this launcher's descendants that run the named program (the
// launcher is their subreaper, so Wine's detached children are among them).
void KillRunProcesses(const std::string& program_name);

}  // namespace kivlode::launcher
