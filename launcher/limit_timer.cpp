/*
 * Hands a parking limit's two notices to the user's systemd manager over D-Bus as transient
 * timers, and takes them back by name. StartLimitTimers connects, draws a random common name, then
 * starts the remind timer and the end timer; when the second is refused it stops the first, so a
 * returned name stands for both. StartTimer builds one StartTransientUnit message, in which
 * AppendService nests the one-shot service that runs this program again. UnitName derives each
 * unit's name from the common one, so that name is all StopLimitTimers needs.
 */
#include "launcher/limit_timer.h"

#include "launcher/desktop_bus.h"
#include "launcher/layout.h"
#include "launcher/limit_reminder.h"
#include "launcher/limit_time.h"
#include "launcher/settings.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <regex>
#include <sys/random.h>
#include <sys/stat.h>
#include <systemd/sd-bus.h>
#include <vector>

extern char** environ;

namespace kivlode::launcher {
namespace {

// Microseconds, as sd-bus counts: a call waits 5 s at most for its reply.
constexpr uint64_t kCallTimeoutUs = 5'000'000;
// One second; systemd's own default lets a timer fire up to a minute late.
constexpr uint64_t kAccuracyUs = 1'000'000;
constexpr const char* kManager = "org.freedesktop.systemd1";
constexpr const char* kManagerPath = "/org/freedesktop/systemd1";
constexpr const char* kManagerInterface = "org.freedesktop.systemd1.Manager";

// A D-Bus address's value: bytes other than these are %XX.
std::string AddressEscaped(const std::string& text)
{
    std::string escaped;
    // The unsigned type matters twice: isalnum is undefined for a negative char, and the byte 0xC3
    // must print as %c3, not sign-extended as %ffffffc3.
    for (const unsigned char c : text) {
        if (std::isalnum(c) || std::string_view("-_/.\\*").find(static_cast<char>(c)) != std::string_view::npos) {
            escaped += static_cast<char>(c);
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02x", c);
            escaped += hex;
        }
    }
    return escaped;
}

// The manager's own socket, as systemctl --user reaches it; a session bus
// is not needed for it, and nothing is started to find it.
struct ManagerConnection {
    // Stays null when the manager cannot be reached; the callers test it before any call.
    sd_bus* bus = nullptr;
    ManagerConnection()
    {
        const std::string runtime = Variable("XDG_RUNTIME_DIR");
        const std::string socket = runtime + "/systemd/private";
        struct stat info;
        // sd_bus_new comes last, so each earlier refusal leaves bus null with nothing to release.
        if (runtime.empty() || runtime[0] != '/' || stat(socket.c_str(), &info) != 0 || !S_ISSOCK(info.st_mode) ||
            info.st_uid != geteuid() || sd_bus_new(&bus) < 0)
            return;
        // The other end is the manager itself and no bus daemon, so the connection is not marked
        // as a bus client and sends no Hello.
        if (sd_bus_set_address(bus, ("unix:path=" + AddressEscaped(socket)).c_str()) < 0 || sd_bus_start(bus) < 0) {
            sd_bus_unref(bus);
            bus = nullptr;
            return;
        }
        sd_bus_set_method_call_timeout(bus, kCallTimeoutUs);
    }
    // sd-bus accepts null here, so a failed connection needs no case of its own.
    ~ManagerConnection() { sd_bus_flush_close_unref(bus); }
    // A copy would release the same bus a second time.
    ManagerConnection(const ManagerConnection&) = delete;
    ManagerConnection& operator=(const ManagerConnection&) = delete;
};

// What the notices need of this run's environment (the programs' places,
// the prefix, the clock's language and zone, the bus found), and nothing
// else: the manager keeps a unit's environment where the user can read it.
std::vector<std::string> ServiceEnvironment()
{
    // The whole entry must match and the dot takes no line break, so a variable with a line break
    // in its value is left out even when its name is listed.
    static const std::regex kept(
        "(PATH|HOME|USER|LOGNAME|LANG|LANGUAGE|TZ|TMPDIR|LC_[A-Z]+|XDG_[A-Z_]+|KIVLODE_PREFIX|KIVLODE_CLI|WINE[A-Z_]*)="
        ".*");
    std::vector<std::string> variables;
    for (char** entry = environ; *entry; ++entry)
        if (std::regex_match(*entry, kept))
            variables.emplace_back(*entry);
    // The pattern does not keep this name, so the address added here is its only entry.
    if (const std::string bus = SessionBusAddress(); !bus.empty())
        variables.push_back("DBUS_SESSION_BUS_ADDRESS=" + bus);
    return variables;
}

// "kivlode-limit-…-remind.timer", and its service's name.
std::string UnitName(const std::string& name, const std::string& notice, const char* kind)
{
    return name + "-" + notice + kind;
}

std::string UnitDescription(const std::string& notice)
{
    return "kivLODE: the parking time limit's " + notice + " notice";
}

int AppendStrings(sd_bus_message* message, const std::vector<std::string>& strings)
{
    // sd-bus wants a null-terminated array of char pointers but only reads the texts. They point
    // into strings, which outlives the call; an empty list still gives a valid empty array.
    std::vector<char*> pointers;
    for (const std::string& text : strings)
        pointers.push_back(const_cast<char*>(text.c_str()));
    pointers.push_back(nullptr);
    return sd_bus_message_append_strv(message, pointers.data());
}

// The one-shot service a timer starts: Description, Type, the program
// with its arguments, and the environment.
int AppendService(sd_bus_message* message, const std::string& name, const std::string& notice)
{
    const std::string program = OwnPath();
    // ExecStart carries the program's path apart from its arguments, so the first element is
    // argv[0] and main sees the other three.
    const std::vector<std::string> arguments = {"kivlode", kReminderArgument, name, notice};
    const std::string description = UnitDescription(notice);
    // The first negative r skips the steps after it and is returned, perhaps with containers still
    // open; StartTimer then drops the message unsent.
    int r = sd_bus_message_open_container(message, 'r', "sa(sv)");
    if (r >= 0)
        r = sd_bus_message_append(message, "s", UnitName(name, notice, ".service").c_str());
    if (r >= 0)
        r = sd_bus_message_open_container(message, 'a', "(sv)");
    // CollectMode lets the manager unload the service after a failed run too, so failed notices do
    // not pile up among the user's units.
    if (r >= 0)
        r = sd_bus_message_append(message, "(sv)(sv)(sv)", "Description", "s", description.c_str(), "Type", "s",
                                  "oneshot", "CollectMode", "s", "inactive-or-failed");
    // The Wine server a check starts outlives the check, as it does for a
    // terminal's run; another run may be using it by then.
    if (r >= 0)
        r = sd_bus_message_append(message, "(sv)", "KillMode", "s", "process");
    if (r >= 0)
        r = sd_bus_message_open_container(message, 'r', "sv");
    if (r >= 0)
        r = sd_bus_message_append(message, "s", "Environment");
    if (r >= 0)
        r = sd_bus_message_open_container(message, 'v', "as");
    if (r >= 0)
        r = AppendStrings(message, ServiceEnvironment());
    // Closes the variant and the property's struct around it; the property array stays open for
    // KillMode's neighbour ExecStart.
    for (int closing = 0; r >= 0 && closing < 2; ++closing)
        r = sd_bus_message_close_container(message);
    if (r >= 0)
        r = sd_bus_message_open_container(message, 'r', "sv");
    if (r >= 0)
        r = sd_bus_message_append(message, "s", "ExecStart");
    if (r >= 0)
        r = sd_bus_message_open_container(message, 'v', "a(sasb)");
    if (r >= 0)
        r = sd_bus_message_open_container(message, 'a', "(sasb)");
    if (r >= 0)
        r = sd_bus_message_open_container(message, 'r', "sasb");
    if (r >= 0)
        r = sd_bus_message_append(message, "s", program.c_str());
    if (r >= 0)
        r = AppendStrings(message, arguments);
    // False is what a unit file's ExecStart without a leading dash means: a failing exit fails the
    // service.
    if (r >= 0)
        r = sd_bus_message_append(message, "b", 0);
    // sasb, a(sasb), v, sv; a(sv), the service.
    for (int closing = 0; r >= 0 && closing < 6; ++closing)
        r = sd_bus_message_close_container(message);
    return r;
}

// One timer, at the wall clock's time at, or at once when that is not
// ahead; its service beside it. Whether the manager took it.
bool StartTimer(sd_bus* bus, const std::string& name, const std::string& notice, time_t at)
{
    const std::string timer = UnitName(name, notice, ".timer");
    const std::string description = UnitDescription(notice);
    sd_bus_message* message = nullptr;
    int r =
        sd_bus_message_new_method_call(bus, &message, kManager, kManagerPath, kManagerInterface, "StartTransientUnit");
    // In the mode "fail" the manager refuses the call rather than replace a conflicting job
    // already queued.
    if (r >= 0)
        r = sd_bus_message_append(message, "ss", timer.c_str(), "fail");
    if (r >= 0)
        r = sd_bus_message_open_container(message, 'a', "(sv)");
    // With RemainAfterElapse off, the manager unloads a timer that has run out. The type t reads
    // 64 bits from the variable arguments, so the values passed for it must be uint64_t.
    if (r >= 0)
        r = sd_bus_message_append(message, "(sv)(sv)(sv)", "Description", "s", description.c_str(), "RemainAfterElapse",
                                  "b", 0, "AccuracyUSec", "t", kAccuracyUs);
    // A calendar time follows the wall clock, through a suspend too.
    if (r >= 0)
        r = at > time(nullptr)
                ? sd_bus_message_append(message, "(sv)", "TimersCalendar", "a(ss)", 1, "OnCalendar",
                                        CalendarUtc(at).c_str())
                : sd_bus_message_append(message, "(sv)", "TimersMonotonic", "a(st)", 1, "OnActiveUSec", uint64_t{1});
    if (r >= 0)
        r = sd_bus_message_close_container(message);
    // The units created along with the timer. The service shares the timer's name up to the
    // suffix, which is how systemd finds what a timer starts.
    if (r >= 0)
        r = sd_bus_message_open_container(message, 'a', "(sa(sv))");
    if (r >= 0)
        r = AppendService(message, name, notice);
    if (r >= 0)
        r = sd_bus_message_close_container(message);
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    // A timeout of 0 takes the one set on the connection.
    if (r >= 0)
        r = sd_bus_call(bus, message, 0, &error, &reply);
    // After a failed step the reply, and even the message, may still be null, which the unref
    // calls accept.
    sd_bus_error_free(&error);
    sd_bus_message_unref(reply);
    sd_bus_message_unref(message);
    return r >= 0;
}

// The outcome is dropped, since a timer that has run out is no longer loaded and its stop is
// answered with an error. Only the timer is stopped: a service it has already started runs on.
void StopTimer(sd_bus* bus, const std::string& name, const std::string& notice)
{
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    sd_bus_call_method(bus, kManager, kManagerPath, kManagerInterface, "StopUnit", &error, &reply, "ss",
                       UnitName(name, notice, ".timer").c_str(), "replace");
    sd_bus_error_free(&error);
    sd_bus_message_unref(reply);
}

}  // namespace

bool IsLimitTimersName(const std::string& name)
{
    // Sixteen lower-case digits, just as StartLimitTimers prints them; the match covers the whole
    // name, so no suffix or second unit can follow.
    static const std::regex pattern("kivlode-limit-[0-9a-f]{16}");
    return std::regex_match(name, pattern);
}

std::string StartLimitTimers(const ParkingLimit& limit)
{
    ManagerConnection manager;
    uint64_t random = 0;
    // A short count from getrandom is a failure too, since part of the number would then still be
    // zero.
    if (!manager.bus || getrandom(&random, sizeof random, 0) != sizeof random)
        return "";
    // The prefix takes 14 characters and the digits 16, which with the final zero makes 31. The
    // number 0x2a gives kivlode-limit-000000000000002a.
    char name[32];
    std::snprintf(name, sizeof name, "kivlode-limit-%016llx", static_cast<unsigned long long>(random));
    if (!StartTimer(manager.bus, name, kRemindNotice, limit.remind_utc))
        return "";
    // One timer alone would show a notice for a limit whose caller was told that no timers run, so
    // the first is taken back.
    if (!StartTimer(manager.bus, name, kEndNotice, limit.limit_utc)) {
        StopTimer(manager.bus, name, kRemindNotice);
        return "";
    }
    return name;
}

void StopLimitTimers(const std::string& name)
{
    // This also ends the call for a limit without timers, whose name is empty, before any
    // connection is made.
    if (!IsLimitTimersName(name))
        return;
    ManagerConnection manager;
    if (!manager.bus)
        return;
    StopTimer(manager.bus, name, kRemindNotice);
    StopTimer(manager.bus, name, kEndNotice);
}

}  // namespace kivlode::launcher
