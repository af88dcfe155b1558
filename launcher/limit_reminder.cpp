#include "launcher/limit_reminder.h"

#include "launcher/desktop_bus.h"
#include "launcher/files.h"
#include "launcher/limit_time.h"
#include "launcher/limit_timer.h"
#include "launcher/parking_limit.h"
#include "launcher/prefix.h"
#include "launcher/settings.h"
#include "launcher/settings_file.h"
#include "launcher/signals.h"
#include "launcher/words.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/timerfd.h>
#include <unistd.h>

extern char** environ;

namespace kivlode::launcher {
namespace {

constexpr int kCheckBoundS = 60;

// The limit as the file holds it, read under the folder's lock so that a
// record's write is seen whole or not at all.
std::optional<ParkingLimit> ReadLimitLocked()
{
    std::optional<ParkingLimit> limit;
    RewriteSettingsFile(LimitPath(), [&](const std::string& text) -> std::optional<std::string> {
        limit = ParkingLimitIn(text);
        return std::nullopt;
    });
    return limit;
}

// Sleeps until the wall clock reaches at; a clock set meanwhile is heard
// and the wait made again. False when an ending signal came.
bool WaitUntil(time_t at)
{
    const int timer = timerfd_create(CLOCK_REALTIME, TFD_CLOEXEC);
    if (timer < 0)
        return false;
    bool reached = false;
    while (!reached && !EndingSignal()) {
        const itimerspec when = {{0, 0}, {at, 0}};
        if (timerfd_settime(timer, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &when, nullptr) != 0)
            break;
        pollfd waits[] = {{timer, POLLIN, 0}, {SignalDescriptor(), POLLIN, 0}};
        if (poll(waits, 2, -1) < 0 && errno != EINTR)
            break;
        if (waits[1].revents)
            ReadSignals();
        uint64_t expirations;
        if (waits[0].revents && read(timer, &expirations, sizeof expirations) == sizeof expirations)
            reached = true;
    }
    close(timer);
    return reached;
}

// Whether the record kept is still the limit's. A record that cannot be
// read now (busy, damaged) is not known to be another's, so the reminder
// is shown.
bool RecordStillTheLimits(const Layout& layout, const ParkingLimit& limit)
{
    const std::string exe = ProgramPath(layout, "kivlode-cli", "KIVLODE_CLI", "kivlode_cli", "cli");
    std::string place;
    const int code = RunCompanionForOutput(exe, PrefixPath(), {"where", "--json"}, kCheckBoundS, &place);
    if (code == 3)
        return false;
    return code != 0 || RecordOfPlaceJson(place) == limit.record;
}

// Whether the limit is still this process's and its record the one kept.
bool StillMine(const Layout& layout, const ParkingLimit& limit)
{
    const std::optional<ParkingLimit> now = ReadLimitLocked();
    if (!now || now->reminder != getpid() || now->limit_utc != limit.limit_utc || now->record != limit.record)
        return false;
    return RecordStillTheLimits(layout, limit);
}

void NoticeEndsSoon(const std::string& bus, const ParkingLimit& limit)
{
    const long left = static_cast<long>(limit.limit_utc - time(nullptr));
    Notify(bus, "kivLODE: parking time ends at " + LocalClock(limit.limit_utc),
           (left > 0 ? SpanText(left) + " left" : std::string("no time left")) + "; kivlode status shows the way back",
           false);
}

void NoticeRunOut(const std::string& bus, const ParkingLimit& limit)
{
    Notify(bus, "kivLODE: parking time has run out (" + LocalClock(limit.limit_utc) + ")",
           "the time limit of the recorded place is over", true);
}

pid_t StartReminder()
{
    const std::string self = OwnPath();
    if (self.empty())
        return -1;
    char* args[] = {const_cast<char*>("kivlode"), const_cast<char*>(kReminderArgument), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (int stream = 0; stream < 3; ++stream)
        posix_spawn_file_actions_addopen(&actions, stream, "/dev/null", stream == 0 ? O_RDONLY : O_WRONLY, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    ResetSignalsForChild(&attributes);
    // Its own session: a terminal that closes sends it no hang-up.
    short flags = 0;
    posix_spawnattr_getflags(&attributes, &flags);
    posix_spawnattr_setflags(&attributes, flags | POSIX_SPAWN_SETSID);
    pid_t pid = -1;
    const int failed = posix_spawn(&pid, self.c_str(), &actions, &attributes, args, environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return failed ? -1 : pid;
}

void EndReminder(pid_t pid)
{
    if (pid <= 0)
        return;
    // A process id is used again: only a waiting process of this user's is ended.
    const std::string path = "/proc/" + std::to_string(pid);
    struct stat info;
    const std::string command_line = ReadFile(path + "/cmdline");
    if (stat(path.c_str(), &info) != 0 || info.st_uid != getuid() ||
        command_line != std::string("kivlode\0", 8) + kReminderArgument + std::string(1, '\0'))
        return;
    kill(pid, SIGTERM);
}

}  // namespace

bool StartReminders(ParkingLimit* limit)
{
    limit->timers = StartLimitTimers(*limit);
    // 0: none could be started; the limit is kept all the same.
    limit->reminder = limit->timers.empty() ? std::max(StartReminder(), 0) : 0;
    return !limit->timers.empty() || limit->reminder > 0;
}

void EndReminders(const ParkingLimit& limit)
{
    EndReminder(limit.reminder);
    StopLimitTimers(limit.timers);
}

int RunReminder(const Layout& layout)
{
    // It waits for hours: the folder it was started in stays free to unmount.
    if (chdir("/") != 0)
        return 1;
    SetWineEnvironment(PrefixPath());
    const std::optional<ParkingLimit> limit = ReadLimitLocked();
    if (!limit || limit->reminder != getpid())
        return 0;
    const std::string bus = SessionBusAddress();
    if (!WaitUntil(limit->remind_utc))
        return 0;
    // After a suspend over both times, only the end speaks.
    if (time(nullptr) < limit->limit_utc && StillMine(layout, *limit))
        NoticeEndsSoon(bus, *limit);
    if (!WaitUntil(limit->limit_utc))
        return 0;
    if (StillMine(layout, *limit))
        NoticeRunOut(bus, *limit);
    return 0;
}

int RunTimedNotice(const Layout& layout, const std::string& timers, const std::string& notice)
{
    if (chdir("/") != 0)
        return 1;
    SetWineEnvironment(PrefixPath());
    const std::optional<ParkingLimit> limit = ReadLimitLocked();
    if (!limit || limit->timers != timers)
        return 0;
    // After a suspend over both times, both fire: only the end speaks.
    if (notice == kRemindNotice && time(nullptr) >= limit->limit_utc)
        return 0;
    if (!RecordStillTheLimits(layout, *limit))
        return 0;
    if (notice == kRemindNotice)
        NoticeEndsSoon(SessionBusAddress(), *limit);
    else
        NoticeRunOut(SessionBusAddress(), *limit);
    return 0;
}

}  // namespace kivlode::launcher
