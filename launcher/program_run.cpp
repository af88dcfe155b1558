#include "launcher/program_run.h"

#include "launcher/child.h"
#include "launcher/desktop_window.h"
#include "launcher/exit_codes.h"
#include "launcher/signals.h"
#include "launcher/wine_processes.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/timerfd.h>
#include <unistd.h>

namespace kivlode::launcher {
namespace {

constexpr int kSignalGraceMs = 3000;
// A server that was ending as the program started is not the program's:
// the one the program starts next is, once it is up.
constexpr int kServerLookMs = 500;
constexpr int kServerLooksBeforeGone = 4;
// A program starts its server at once; one that has none yet is looked at
// less and less often, so a long wait costs next to nothing.
constexpr int kLongestServerLookMs = 8000;

int OpenTimer(int first_ms, int interval_ms)
{
    const int timer = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
    itimerspec when = {};
    when.it_value = {first_ms / 1000, (first_ms % 1000) * 1000000L};
    when.it_interval = {interval_ms / 1000, (interval_ms % 1000) * 1000000L};
    timerfd_settime(timer, 0, &when, nullptr);
    return timer;
}

void DrainTimer(int timer)
{
    uint64_t expirations;
    while (read(timer, &expirations, sizeof expirations) > 0) {
    }
}

int OpenPidDescriptor(pid_t pid)
{
    return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
}

bool StandardErrorIsPipe()
{
    struct stat info;
    return fstat(2, &info) == 0 && (S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode));
}

void WriteErrors(const char* text, size_t length)
{
    for (size_t written = 0; written < length;) {
        const ssize_t step = write(2, text + written, length - written);
        if (step <= 0)
            return;
        written += static_cast<size_t>(step);
    }
}

// What a Wine process says when its server closed the connection as it
// was made: the server was ending as the run started. The program never
// ran, so the run may start again.
constexpr std::string_view kServerGoneAtConnect = "wine client error:0: recvmsg: Connection reset by peer";

// What the program writes to its error pipe, copied onto ours as it comes;
// held back only while it may be Wine's word that the server was gone.
struct ErrorCopy {
    bool holding = true;
    std::string held;

    void Copy(int pipe)
    {
        char buffer[4096];
        ssize_t length;
        while ((length = read(pipe, buffer, sizeof buffer)) > 0) {
            if (!holding) {
                WriteErrors(buffer, static_cast<size_t>(length));
                continue;
            }
            held.append(buffer, static_cast<size_t>(length));
            const size_t common = std::min(held.size(), kServerGoneAtConnect.size());
            if (held.compare(0, common, kServerGoneAtConnect, 0, common) != 0)
                Release();
        }
    }
    bool ServerWasGone() const { return holding && held.rfind(kServerGoneAtConnect, 0) == 0; }
    void Release()
    {
        WriteErrors(held.data(), held.size());
        held.clear();
        holding = false;
    }
};

void CloseIfOpen(int* descriptor)
{
    if (*descriptor >= 0)
        close(*descriptor);
    *descriptor = -1;
}

}  // namespace

// One start of the program. When may_start_again and Wine could not reach
// the prefix's server, which ended as the start reached it, says so in
// *server_was_gone and keeps Wine's words back.
int RunProgramOnce(const ProgramRun& run, bool may_start_again, bool* server_was_gone)
{
    // Wine hands a program's standard error on to the prefix's own processes
    // it starts (wineserver, services, the desktop process), which outlive
    // it: a caller reading our errors to their end would wait for them. So
    // on a pipe the program writes to a pipe of ours, copied as it comes
    // and left when the program ends.
    int error_pipe[2] = {-1, -1};
    if (StandardErrorIsPipe() && pipe2(error_pipe, O_CLOEXEC) != 0)
        error_pipe[0] = error_pipe[1] = -1;
    const pid_t child = StartChild(run.argv, {run.output, error_pipe[1] >= 0 ? error_pipe[1] : 2});
    CloseIfOpen(&error_pipe[1]);
    if (child < 0) {
        std::fprintf(stderr, "kivlode: %s could not be started: %s; is Wine installed (apt install wine)?\n",
                     run.argv[0].c_str(), std::strerror(errno));
        CloseIfOpen(&error_pipe[0]);
        return kExitWineFailed;
    }
    if (error_pipe[0] >= 0)
        fcntl(error_pipe[0], F_SETFL, O_NONBLOCK);
    ErrorCopy errors;

    std::optional<DesktopWindowNamer> desktop_window;
    if (run.names_desktop_window)
        desktop_window.emplace(run.prefix);
    int bound_timer = run.bound_s ? OpenTimer(*run.bound_s * 1000, 0) : -1;
    // The server is looked for until found, then watched.
    int server_look_ms = 250;
    int server_timer = OpenTimer(server_look_ms, 0);
    int server = -1;
    bool server_lost = false;
    int looks_without_server = 0;
    int signal_timer = -1;
    int status = 0;
    bool ended = false;
    std::string failure;
    int outcome = -1;

    enum { kSignals, kErrors, kBound, kServerTimer, kServer, kSignalTimer, kReader, kDisplay, kCount };
    while (!ended) {
        pollfd waits[kCount] = {};
        waits[kSignals] = {SignalDescriptor(), POLLIN, 0};
        waits[kErrors] = {error_pipe[0], POLLIN, 0};
        waits[kBound] = {bound_timer, POLLIN, 0};
        waits[kServerTimer] = {server_timer, POLLIN, 0};
        waits[kServer] = {server, POLLIN, 0};
        waits[kSignalTimer] = {signal_timer, POLLIN, 0};
        // A write end reports its reader's going as an error.
        waits[kReader] = {run.end_when_reader_goes && outcome < 0 ? 1 : -1, 0, 0};
        waits[kDisplay] = {desktop_window ? desktop_window->Descriptor() : -1, POLLIN, 0};
        if (poll(waits, kCount, -1) < 0 && errno != EINTR)
            break;

        if (waits[kErrors].revents)
            errors.Copy(error_pipe[0]);
        if (waits[kDisplay].revents)
            desktop_window->Handle();
        if (waits[kSignals].revents) {
            const int signal = ReadSignals();
            if (ReapChildren(child, &status))
                ended = true;
            else if (signal != 0 && outcome < 0) {
                // Ctrl-C reaches the program from the terminal too; a signal
                // sent to the launcher alone is passed on. Either way the
                // program has a moment to end, then is ended.
                outcome = kExitBySignal + signal;
                kill(child, signal == SIGQUIT ? SIGINT : signal);
                signal_timer = OpenTimer(kSignalGraceMs, 0);
            }
        }
        if (ended)
            break;
        if (waits[kReader].revents & (POLLERR | POLLHUP)) {
            // As Ctrl+C would: of the signals that end Wine, the one a shell
            // does not report as "Terminated".
            outcome = kExitBySignal + SIGPIPE;
            kill(child, SIGINT);
            signal_timer = OpenTimer(kSignalGraceMs, 0);
        }
        if (waits[kSignalTimer].revents) {
            CloseIfOpen(&signal_timer);
            kill(child, SIGKILL);
        }
        if (waits[kBound].revents) {
            CloseIfOpen(&bound_timer);
            kill(child, SIGKILL);
            outcome = kExitWineFailed;
            failure = "the run did not end within " + std::to_string(*run.bound_s) + " s, so it was stopped";
        }
        if (waits[kServerTimer].revents) {
            DrainTimer(server_timer);
            // A server that ends as it is found is looked for again.
            const pid_t found = PrefixServer(run.prefix);
            server = found ? OpenPidDescriptor(found) : -1;
            if (server >= 0) {
                CloseIfOpen(&server_timer);
                server_lost = false;
                looks_without_server = 0;
            } else if (server_lost && ++looks_without_server >= kServerLooksBeforeGone && outcome < 0) {
                CloseIfOpen(&server_timer);
                KillPrefixProcesses(run.prefix);
                outcome = kExitWineFailed;
                failure = "the Wine server of " + run.prefix +
                          " ended during the run (it was killed, or it failed), so the run was stopped; start it again";
            } else if (!server_lost) {
                server_look_ms = std::min(server_look_ms * 2, kLongestServerLookMs);
                CloseIfOpen(&server_timer);
                server_timer = OpenTimer(server_look_ms, 0);
            }
        }
        if (waits[kServer].revents) {
            CloseIfOpen(&server);
            server_lost = true;
            server_timer = OpenTimer(1, kServerLookMs);
        }
    }
    while (!ended) {
        pollfd signals = {SignalDescriptor(), POLLIN, 0};
        poll(&signals, 1, -1);
        ReadSignals();
        ended = ReapChildren(child, &status);
    }
    if (error_pipe[0] >= 0)
        errors.Copy(error_pipe[0]);
    *server_was_gone = may_start_again && outcome < 0 && ExitCodeOf(status) == 1 && errors.ServerWasGone();
    if (!*server_was_gone)
        errors.Release();
    for (int* descriptor : {&error_pipe[0], &bound_timer, &server_timer, &server, &signal_timer})
        CloseIfOpen(descriptor);

    if (outcome >= 0 && !run.program_name.empty())
        KillRunProcesses(run.program_name);
    if (!failure.empty())
        std::fprintf(stderr, "kivlode: %s\n", failure.c_str());
    return outcome >= 0 ? outcome : ExitCodeOf(status);
}

int RunProgram(const ProgramRun& run)
{
    bool server_was_gone = false;
    const int code = RunProgramOnce(run, true, &server_was_gone);
    return server_was_gone ? RunProgramOnce(run, false, &server_was_gone) : code;
}

}  // namespace kivlode::launcher
