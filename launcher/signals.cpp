/*
 * Turns the ending signals and SIGCHLD into data on one signalfd. TakeOverSignals must run before
 * the other readers here, which share its descriptor and the remembered ending signal.
 */
#include "launcher/signals.h"

#include <csignal>
#include <initializer_list>
#include <spawn.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace kivlode::launcher {
namespace {

int signal_descriptor = -1;
int ending_signal = 0;

sigset_t TakenSignals()
{
    sigset_t set;
    sigemptyset(&set);
    for (int signal : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGCHLD})
        sigaddset(&set, signal);
    return set;
}

}  // namespace

void TakeOverSignals()
{
    const sigset_t set = TakenSignals();
    // Blocking comes first: an unblocked signal would take its default action instead of waiting
    // in the descriptor.
    sigprocmask(SIG_BLOCK, &set, nullptr);
    // A closed reader of standard output is an error to report, not a death.
    std::signal(SIGPIPE, SIG_IGN);
    signal_descriptor = signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
}

int SignalDescriptor()
{
    return signal_descriptor;
}

int ReadSignals()
{
    int last = 0;
    signalfd_siginfo info;
    // The descriptor is non-blocking, so the loop ends once the queue is empty.
    while (read(signal_descriptor, &info, sizeof info) == sizeof info) {
        if (info.ssi_signo != SIGCHLD)
            last = ending_signal = static_cast<int>(info.ssi_signo);
    }
    return last;
}

int EndingSignal()
{
    return ending_signal;
}

void ResetSignalsForChild(void* spawn_attributes)
{
    auto* attributes = static_cast<posix_spawnattr_t*>(spawn_attributes);
    sigset_t none;
    sigemptyset(&none);
    // A blocked mask and an ignored SIGPIPE both survive exec, so each needs its own reset.
    posix_spawnattr_setsigmask(attributes, &none);
    sigset_t defaults = TakenSignals();
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(attributes, &defaults);
    posix_spawnattr_setflags(attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
}

}  // namespace kivlode::launcher
