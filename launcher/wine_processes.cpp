/*
 * Finds and kills Wine processes by what /proc tells about them. PrefixServer recognises a server
 * by its working folder, KillPrefixProcesses goes by executable, environment and start time, and
 * KillRunProcesses by ancestry and command name. They all walk the same snapshot of pids from
 * AllPids, and a process that has ended meanwhile reads as empty and does not match.
 */
#include "launcher/wine_processes.h"
#include "launcher/files.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace kivlode::launcher {
namespace {

std::vector<pid_t> AllPids()
{
    std::vector<pid_t> pids;
    DIR* proc = opendir("/proc");
    if (!proc)
        return pids;
    while (dirent* entry = readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        // The whole name must be a number, which leaves out entries such as self and meminfo.
        if (pid > 0 && *end == '\0')
            pids.push_back(static_cast<pid_t>(pid));
    }
    closedir(proc);
    return pids;
}

std::string ReadLink(const std::string& path)
{
    char target[4096];
    const ssize_t length = readlink(path.c_str(), target, sizeof target);
    // readlink adds no terminating zero, so the length bounds the string. A link that cannot be
    // read gives an empty one.
    return length > 0 ? std::string(target, static_cast<size_t>(length)) : std::string();
}

bool EndsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Field 22 of /proc/PID/stat: the start time in clock ticks since boot.
unsigned long long StartTicks(pid_t pid)
{
    const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
    // The command name in field 2 may itself hold spaces and parentheses, so counting starts after
    // the last one. In "42 (a) b) S 1" that leaves "S 1", whose first word is field 3.
    const size_t close = stat.rfind(')');
    if (close == std::string::npos)
        return 0;
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    for (int i = 3; i <= 22 && fields >> field; ++i) {
        if (i == 22)
            return std::stoull(field);
    }
    return 0;
}

unsigned long long TicksNow()
{
    double uptime = 0;
    if (FILE* file = std::fopen("/proc/uptime", "r")) {
        if (std::fscanf(file, "%lf", &uptime) != 1)
            uptime = 0;
        std::fclose(file);
    }
    // Brings uptime to the unit of StartTicks: 12.5 seconds at 100 ticks a second is 1250.
    return static_cast<unsigned long long>(uptime * static_cast<double>(sysconf(_SC_CLK_TCK)));
}

bool IsDescendantOf(pid_t pid, pid_t ancestor)
{
    // Climbs from parent to parent until the ancestor, pid 1 or 0, or 64 steps. A process counts
    // as its own descendant, which is why KillRunProcesses leaves itself out separately.
    for (int depth = 0; pid > 1 && depth < 64; ++depth) {
        if (pid == ancestor)
            return true;
        const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
        const size_t close = stat.rfind(')');
        if (close == std::string::npos)
            return false;
        std::istringstream fields(stat.substr(close + 2));
        std::string state;
        pid_t parent = 0;
        fields >> state >> parent;
        pid = parent;
    }
    return false;
}

}  // namespace

pid_t PrefixServer(const std::string& prefix)
{
    struct stat info;
    if (stat(prefix.c_str(), &info) != 0)
        return 0;
    char id[64];
    // Both numbers are in hex: device 2049 and inode 255 give /server-801-ff. The leading slash
    // makes the whole folder name match, not just its end.
    std::snprintf(id, sizeof id, "/server-%llx-%llx", static_cast<unsigned long long>(info.st_dev),
                  static_cast<unsigned long long>(info.st_ino));
    for (pid_t pid : AllPids()) {
        const std::string base = "/proc/" + std::to_string(pid);
        // Compares the beginning, so a name such as wineserver64 is accepted too.
        if (ReadFile(base + "/comm").rfind("wineserver", 0) != 0)
            continue;
        if (EndsWith(ReadLink(base + "/cwd"), id))
            return pid;
    }
    return 0;
}

void KillPrefixProcesses(const std::string& prefix)
{
    // Taken before the scan, so that a process started after this moment has a later start tick
    // and is spared.
    const unsigned long long now = TicksNow();
    const std::string wanted = "WINEPREFIX=" + prefix;
    for (pid_t pid : AllPids()) {
        const std::string base = "/proc/" + std::to_string(pid);
        if (ReadLink(base + "/exe").find("/wine") == std::string::npos)
            continue;
        const std::string environment = ReadFile(base + "/environ");
        std::istringstream variables(environment);
        bool ours = false;
        // Entries in environ end in a zero byte. The whole entry must be equal, so a prefix /a
        // does not match /a2.
        for (std::string variable; std::getline(variables, variable, '\0');)
            ours = ours || variable == wanted;
        if (ours && StartTicks(pid) <= now)
            kill(pid, SIGKILL);
    }
}

void KillRunProcesses(const std::string& program_name)
{
    const std::string wanted = Lower(program_name);
    const pid_t self = getpid();
    for (pid_t pid : AllPids()) {
        // Killing a parent during the loop does not hide its children: they pass to the launcher
        // as subreaper and remain its descendants.
        if (pid == self || !IsDescendantOf(pid, self))
            continue;
        // Wine names a process by its Windows command line.
        const std::string line = ReadFile("/proc/" + std::to_string(pid) + "/cmdline");
        // Arguments are separated by zero bytes, so this keeps the first one, the program's path,
        // and an argument that mentions the name does not count.
        const std::string command = Lower(line.substr(0, line.find('\0')));
        if (EndsWith(command, wanted) || EndsWith(command, "\\start.exe"))
            kill(pid, SIGKILL);
    }
}

}  // namespace kivlode::launcher
