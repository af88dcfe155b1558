#include "launcher/desktop_bus.h"
#include "launcher/exit_codes.h"
#include "launcher/files.h"
#include "launcher/limit_time.h"
#include "launcher/parking_limit.h"
#include "launcher/prefix.h"
#include "launcher/problem.h"
#include "launcher/program_run.h"
#include "launcher/qr_code.h"
#include "launcher/words.h"

#include <cstdio>
#include <cstdlib>
#include <sys/mman.h>
#include <unistd.h>

namespace kivlode::launcher {
namespace {

// A run that waits for a fix waits 60 s at most; the rest is Wine's start
// on a loaded machine.
constexpr int kFixWaitS = 60;
constexpr int kMarginS = 60;
constexpr int kStatusWaitS = 10;

// A relative file: source is taken from where the launcher was started. The
// path stays a Linux one: the program finds it through Wine itself and
// names it in its messages as the user wrote it.
void MakeFileSourceAbsolute()
{
    const std::string setting = Variable("KIVLODE_GPS");
    if (setting.rfind("file:", 0) != 0)
        return;
    const std::string path =
        setting.substr(5, setting.find(',') == std::string::npos ? std::string::npos : setting.find(',') - 5);
    const bool absolute = !path.empty() && (path[0] == '/' || (path.size() > 1 && path[1] == ':'));
    if (absolute)
        return;
    char* here = getcwd(nullptr, 0);
    if (!here)
        return;
    const std::string made = "file:" + std::string(here) + "/" + setting.substr(5);
    std::free(here);
    setenv("KIVLODE_GPS", made.c_str(), 1);
}

Screen ChosenScreen(const Settings& settings)
{
    const std::string value = Variable("KIVLODE_SCREEN");
    const std::optional<Screen> screen = ScreenNamed(value.empty() ? "qvga" : value);
    if (!screen)
        Fail(kExitUnusableSetting,
             "KIVLODE_SCREEN must be qvga or vga, not '" + Shown(value) + "'" + CameFrom(settings, "screen"));
    setenv("KIVLODE_SCREEN", screen->name.c_str(), 1);
    return *screen;
}

std::optional<int> BoundOf(const Command& command)
{
    if (command.word == "record" || command.word == "-GETLOC")
        return kFixWaitS + kMarginS;
    if (command.word == "where" || command.word == "undo")
        return kMarginS;
    if (command.word == "status") {
        if (command.watch && !command.timeout_s)
            return std::nullopt;
        return command.timeout_s.value_or(kStatusWaitS) + 1 + kMarginS;
    }
    return std::nullopt;
}

// What the run waits on, in the words of the setting.
std::string SourceDescription()
{
    const std::string setting = Variable("KIVLODE_GPS");
    if (setting.rfind("gpsd://", 0) == 0)
        return "gpsd at " + setting.substr(7);
    if (setting.rfind("serial:", 0) == 0)
        return "the receiver on " + setting.substr(7, setting.find(',') - 7);
    if (setting.rfind("file:", 0) == 0)
        return "the capture " + setting.substr(5, setting.find(',') - 5);
    return "the GPS source";
}

// The session bus as it is, handed to the programs so that none of their
// D-Bus tools starts one of its own.
std::string HandOnSessionBus()
{
    const std::string address = SessionBusAddress();
    setenv("DBUS_SESSION_BUS_ADDRESS", address.empty() ? "disabled:" : address.c_str(), 1);
    return address;
}

}  // namespace

int RunCompanionForOutput(const std::string& exe, const std::string& prefix, const std::vector<std::string>& words,
                          int bound_s, std::string* output)
{
    const int descriptor = memfd_create("kivlode-cli-output", MFD_CLOEXEC);
    ProgramRun run{{"wine", exe}, bound_s, false, prefix, "kivlode-cli.exe", descriptor};
    run.argv.insert(run.argv.end(), words.begin(), words.end());
    const int code = RunProgram(run);
    output->clear();
    char buffer[4096];
    ssize_t length;
    for (off_t offset = 0; (length = pread(descriptor, buffer, sizeof buffer, offset)) > 0; offset += length)
        output->append(buffer, static_cast<size_t>(length));
    close(descriptor);
    return code;
}

namespace {

// A string field of the companion's JSON, whose values hold no quotes.
std::string JsonText(const std::string& json, const std::string& name)
{
    const std::string key = "\"" + name + "\":\"";
    const size_t start = json.find(key);
    if (start == std::string::npos)
        return "";
    const size_t end = json.find('"', start + key.size());
    return end == std::string::npos ? "" : json.substr(start + key.size(), end - start - key.size());
}

// where --qr: the place's map link, which every phone's camera opens (a
// geo: URI opens only where an app has claimed it, not on every phone).
int ShowPlaceAsQrCode(const std::string& exe, const std::string& prefix, int bound_s)
{
    std::string place;
    const int code = RunCompanionForOutput(exe, prefix, {"where", "--json"}, bound_s, &place);
    const std::string link = JsonText(place, "openstreetmap");
    if (code != 0)
        return code;
    const std::string drawn = QrCodeForTerminal(link);
    if (link.empty() || drawn.empty())
        Fail(1, "the recorded place could not be drawn as a QR code");
    std::fputs(drawn.c_str(), stdout);
    std::printf("%s\n", link.c_str());
    return 0;
}

// status --arrive's end, for whoever walks with the terminal in a pocket:
// where a notification service answers, and the bubbles are not the
// device's.
void NotifyArrival(const std::string& bus, double metres)
{
    if (BubbleNamed(Variable("KIVLODE_BUBBLE")) == "device" || !NotificationServiceAnswers(bus))
        return;
    char body[96];
    std::snprintf(body, sizeof body, "You are within %g m of the recorded place.", metres);
    Notify(bus, "kivLODE: arrived", body, false);
}

}  // namespace

int AskSource(const Layout& layout, std::string* lines)
{
    const std::string exe = ProgramPath(layout, "kivlode-cli", "KIVLODE_CLI", "kivlode_cli", "cli");
    const std::string prefix = PrefixPath();
    SetWineEnvironment(prefix);
    PreparePrefix(prefix, nullptr);
    setenv("KIVLODE_COMMAND", "kivlode", 1);
    return RunCompanionForOutput(exe, prefix, {"source"}, kMarginS, lines);
}

int RunProgramWord(const Layout& layout, const Settings& settings, const Command& command,
                   const std::vector<std::string>& arguments)
{
    const bool companion =
        command.word == "where" || command.word == "status" || command.word == "record" || command.word == "undo";
    const bool shows_screen = command.word.empty() || command.word == "-GETLOC" || command.word == "record";
    const std::string exe = companion ? ProgramPath(layout, "kivlode-cli", "KIVLODE_CLI", "kivlode_cli", "cli")
                                      : ProgramPath(layout, "kivlode", "KIVLODE_EXE", "kivlode", "app");
    // Wine shows windows on X only.
    if (command.word.empty() && Variable("DISPLAY").empty())
        Fail(kExitUnusableSetting,
             "the guidance window needs a display, and DISPLAY is not set; start it on "
             "the desktop, or see where you are with kivlode where and kivlode status");
    // The remind setting is checked before Wine starts, as the others are.
    long remind_s = 0;
    if (command.limit_for || command.limit_until) {
        const std::string remind = Variable("KIVLODE_REMIND");
        std::string problem;
        const std::optional<long> parsed = ParseDuration(remind.empty() ? kDefaultRemind : remind, &problem);
        if (!parsed)
            Fail(kExitUnusableSetting, "KIVLODE_REMIND cannot be used: " + problem + CameFrom(settings, "remind"));
        remind_s = *parsed;
    }
    std::optional<Screen> screen;
    if (shows_screen)
        screen = ChosenScreen(settings);
    MakeFileSourceAbsolute();
    const std::string prefix = PrefixPath();
    SetWineEnvironment(prefix);
    PreparePrefix(prefix, screen ? &*screen : nullptr);
    // Its usage text names the command the user typed.
    if (companion)
        setenv("KIVLODE_COMMAND", "kivlode", 1);

    const std::string bus = HandOnSessionBus();
    const bool records = command.word == "-GETLOC" || command.word == "record";
    // The recorded notification's actions start this launcher again.
    if (records)
        setenv("KIVLODE_LAUNCHER", OwnPath().c_str(), 1);
    bool bubble_on_desktop = false;
    if (records && BubbleNamed(Variable("KIVLODE_BUBBLE")) != "device") {
        bubble_on_desktop = NotificationServiceAnswers(bus);
        // Left unset, the bubbles go where a service answers.
        if (!bubble_on_desktop && Variable("KIVLODE_BUBBLE").empty())
            setenv("KIVLODE_BUBBLE", "device", 1);
    }

    const std::optional<int> bound = BoundOf(command);
    if ((records || command.word == "status") && isatty(2))
        std::fprintf(stderr, "kivlode: waiting for a fix from %s, up to %d s\n", SourceDescription().c_str(),
                     command.word == "status" ? command.timeout_s.value_or(kStatusWaitS) : kFixWaitS);

    if (command.qr)
        return ShowPlaceAsQrCode(exe, prefix, *bound);
    if (command.word == "record")
        return RecordWithLimit(exe, prefix, command, remind_s, *bound, bus);
    if (command.word == "where" && !command.gpx && ParkingLimitIn(ReadFile(LimitPath())))
        return ShowPlaceWithLimit(exe, prefix, command, *bound);

    ProgramRun run;
    run.bound_s = bound;
    run.prefix = prefix;
    run.end_when_reader_goes = command.watch;
    run.program_name = exe.substr(exe.rfind('/') + 1);
    run.names_desktop_window = !companion && !Variable("DISPLAY").empty();
    if (command.word == "-GETLOC" && !Variable("DISPLAY").empty() && bubble_on_desktop) {
        // Started by a Windows process, the program shares its desktop
        // rather than opening the phone-sized one the prefix gives it.
        run.argv = {"wine", "start", "/wait", "/b"};
        if (exe[0] == '/')
            run.argv.push_back("/unix");
        run.argv.push_back(exe);
    } else {
        run.argv = {"wine", exe};
    }
    run.argv.insert(run.argv.end(), arguments.begin(), arguments.end());
    const int code = RunProgram(run);
    if (command.arrive_m && code == 0)
        NotifyArrival(bus, *command.arrive_m);
    return code;
}

}  // namespace kivlode::launcher
