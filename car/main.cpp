// kivlode-car-recorder ADDRESS: records where you are (kivlode record) when
// the Bluetooth device ADDRESS, the car, disconnects and stays away, as
// BlueZ tells it on the system bus; its notification offers Undo.
#include "car/autostart_entry.h"
#include "car/bluez_signals.h"
#include "car/departure.h"
#include "car/kivlode_run.h"
#include "car/one_recorder.h"
#include "car/recorder_settings.h"
#include "car/undo_notice.h"
#include "launcher/bluetooth_address.h"
#include "launcher/command_line.h"
#include "launcher/exit_codes.h"
#include "launcher/settings.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <systemd/sd-bus.h>
#include <systemd/sd-event.h>

using namespace kivlode;

namespace {

// As the launcher's when Wine cannot run: the service it needs is not there.
constexpr int kExitNoSystemBus = 69;

void Say(const std::string& line)
{
    std::fprintf(stderr, "kivlode-car-recorder: %s\n", line.c_str());
}

[[noreturn]] void Stop(int code, const std::string& line)
{
    Say(line);
    std::exit(code);
}

// The state that the loop's callbacks share by pointer; it lives in main for as long as the loop
// runs. A null wait or settling means that timer is not running, which FollowDeparture relies on
// to keep at most one of each.
struct Recorder {
    std::string address;
    int away_s = car::kDefaultAwayS;
    std::string command;
    sd_event* loop = nullptr;
    car::Departure departure;
    sd_event_source* wait = nullptr;
    sd_event_source* settling = nullptr;
    car::UndoNotice* notice = nullptr;
};

void RunUndo(Recorder* recorder)
{
    Say("Undo: running " + recorder->command + " undo");
    const bool started = car::RunKivlodeWord(recorder->loop, recorder->command, "undo", [](int code) {
        if (code == 0)
            Say("kivlode undo put back the place recorded before");
        else if (code == 3)
            Say("kivlode undo found nothing to undo");
        else
            Say("kivlode undo ended with " + std::to_string(code));
    });
    if (!started)
        Say(recorder->command + " could not be started: " + std::strerror(errno));
}

// Posts the notice only after an exit code of 0, so Undo is not offered for a failed recording.
// The lambda can run long after Record has returned, so it captures the pointer's value and not a
// reference to the parameter.
void Record(Recorder* recorder)
{
    Say(recorder->address + " has been away " + std::to_string(recorder->away_s) + " s: recording");
    const bool started = car::RunKivlodeWord(recorder->loop, recorder->command, "record", [recorder](int code) {
        if (code != 0) {
            Say("kivlode record ended with " + std::to_string(code) + "; nothing was recorded");
            return;
        }
        Say("kivlode record recorded the place");
        const std::string body =
            "Recorded when " + recorder->address + " disconnected. Undo puts back the place recorded before.";
        if (!recorder->notice->Post(body))
            Say("no notification service took the notice, so it offers no Undo");
    });
    if (!started)
        Say(recorder->command + " could not be started: " + std::strerror(errno));
}

int OnWaitEnded(sd_event_source*, uint64_t, void* data)
{
    auto* recorder = static_cast<Recorder*>(data);
    // The timer fires once. Setting wait back to null lets the next disconnect arm a new one.
    recorder->wait = sd_event_source_unref(recorder->wait);
    if (recorder->departure.WaitEnded())
        Record(recorder);
    return 0;
}

int OnSettled(sd_event_source*, uint64_t, void* data)
{
    auto* recorder = static_cast<Recorder*>(data);
    recorder->settling = sd_event_source_unref(recorder->settling);
    // A disconnect that came while the machine was settling was dropped, not kept: it is not taken
    // up again here.
    recorder->departure.Settled();
    Say("the machine has settled after its resume: a disconnect counts again");
    return 0;
}

// The timers follow the departure: one while a disconnect is waited out,
// one while the machine settles after a resume.
void FollowDeparture(Recorder* recorder)
{
    // Runs after each signal told to the departure, so it compares the wanted state with the
    // running timers and acts on a difference alone. With a wait of 120 s, another adapter's
    // signal at 50 s leaves the timer to end at 120 s; a reconnect at 50 s cancels it, and a new
    // disconnect at 70 s is waited out until 190 s.
    if (recorder->departure.Waking() && !recorder->settling) {
        // The accuracy of 0 stands for sd-event's default of 250 ms, so the timer may fire that
        // much late.
        sd_event_add_time_relative(recorder->loop, &recorder->settling, CLOCK_MONOTONIC,
                                   static_cast<uint64_t>(car::kWakeSettlesS) * 1'000'000, 0, OnSettled, recorder);
    } else if (!recorder->departure.Waking() && recorder->settling) {
        // A new suspend while settling clears Waking, so the old timer must go; the next resume
        // then gets its full time.
        recorder->settling = sd_event_source_disable_unref(recorder->settling);
    }
    if (recorder->departure.Waiting() && !recorder->wait) {
        Say(recorder->address + " disconnected: recording if it stays away " + std::to_string(recorder->away_s) + " s");
        // sd-event counts microseconds. The cast comes before the multiplication because the
        // longest wait, 3600 s, is 3,600,000,000, more than a 32-bit int holds.
        const int armed =
            sd_event_add_time_relative(recorder->loop, &recorder->wait, CLOCK_MONOTONIC,
                                       static_cast<uint64_t>(recorder->away_s) * 1'000'000, 0, OnWaitEnded, recorder);
        if (armed < 0)
            Say(std::string("the wait could not be timed (") + std::strerror(-armed) + "); nothing will be recorded");
    } else if (!recorder->departure.Waiting() && recorder->wait) {
        Say(recorder->address + " is not leaving (it came back, or the machine, not the car, ended the link)");
        recorder->wait = sd_event_source_disable_unref(recorder->wait);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    // A leading dash is refused here so that an option such as --help gets the usage line and not
    // a complaint about an address.
    if (argc != 2 || argv[1][0] == '-')
        Stop(launcher::kExitUsage, "usage: kivlode-car-recorder BLUETOOTH-ADDRESS (such as 00:11:22:33:44:55)");
    Recorder recorder;
    const std::optional<std::string> address = launcher::BluetoothAddress(argv[1]);
    if (!address)
        Stop(launcher::kExitUnusableSetting, "'" + launcher::Shown(argv[1]) + "' is not a Bluetooth address: " +
                                                 std::string(launcher::kBluetoothAddressForm));
    recorder.address = *address;
    const std::string away = launcher::Variable("KIVLODE_CAR_AWAY");
    const std::optional<int> away_s = car::AwaySeconds(away);
    if (!away_s)
        Stop(launcher::kExitUnusableSetting,
             "KIVLODE_CAR_AWAY is the seconds the car stays away before its place "
             "is recorded, a whole number from 1 to 3600, not '" +
                 launcher::Shown(away) + "'");
    recorder.away_s = *away_s;
    recorder.command = car::KivlodeCommand();
    std::string why;
    // Taken before the bus is opened: two recorders hearing the same disconnect would each record
    // the place.
    const car::RecorderLock lock = car::TakeRecorderLock(&why);
    // A second start is no fault: the first records.
    if (lock == car::RecorderLock::kHeld)
        Stop(0, why);
    if (lock == car::RecorderLock::kFailed)
        Stop(launcher::kExitUnusableSetting, why);

    // sd-event hears the children and the ending signals once they are blocked.
    sigset_t heard;
    sigemptyset(&heard);
    for (int signal : {SIGCHLD, SIGTERM, SIGINT, SIGHUP})
        sigaddset(&heard, signal);
    // Must come before the signal sources are added and before a child is started: sd-event
    // refuses a source for a signal that is not blocked.
    sigprocmask(SIG_BLOCK, &heard, nullptr);
    sd_event_default(&recorder.loop);
    // Without a handler, the signal makes the loop exit with 0, so these three end the recorder in
    // the ordinary way.
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        sd_event_add_signal(recorder.loop, nullptr, signal, nullptr, nullptr);

    sd_bus* system = nullptr;
    if (const int opened = sd_bus_open_system(&system); opened < 0)
        Stop(kExitNoSystemBus, std::string("the system bus, where BlueZ tells of the car, cannot be reached (") +
                                   std::strerror(-opened) + ")");
    // The departure has already been told when this runs, so FollowDeparture sees its new state.
    // The pointers and the captured reference are to locals of main, which outlast the loop.
    car::CarSignals signals{recorder.address, &recorder.departure, [&recorder](const std::string& what) {
                                Say("heard: " + what);
                                FollowDeparture(&recorder);
                            }};
    if (const int watched = WatchCarSignals(system, &signals); watched < 0)
        Stop(kExitNoSystemBus,
             std::string("the system bus refused to pass on BlueZ's signals (") + std::strerror(-watched) + ")");
    // The bus gone (its daemon restarted), nothing more can be heard.
    sd_bus_set_exit_on_disconnect(system, 1);
    // From here the loop reads the bus and runs the signal handlers.
    sd_bus_attach_event(system, recorder.loop, SD_EVENT_PRIORITY_NORMAL);
    // Only a warning: the recorder still does its work and can be ended by a signal.
    if (const int watched = car::EndWhenEntryDropsCar(recorder.loop, recorder.address); watched < 0)
        Say("kivlode car --off will not end this recorder: its autostart entry's folder cannot be watched (" +
            std::string(std::strerror(-watched)) + ")");
    car::UndoNotice notice(recorder.loop, [&recorder] { RunUndo(&recorder); });
    // Set before the loop runs, because Record's callback uses the pointer without a check.
    recorder.notice = &notice;

    Say("watching " + recorder.address + ": a disconnect that lasts " + std::to_string(recorder.away_s) +
        " s records the place with " + recorder.command + " record");
    // sd-bus ends the loop with EXIT_FAILURE when the bus closes; the rest end it with 0.
    if (sd_event_loop(recorder.loop) != 0)
        Stop(kExitNoSystemBus, "the system bus closed; BlueZ can tell of the car no more");
    sd_bus_flush_close_unref(system);
    return 0;
}
