/*
 * Starts other programs and waits for them under a time bound, while still answering signals that
 * end the launcher. RunTool joins the parts: StartChild spawns, WaitForChild alternates between
 * reaping and sleeping on the signal descriptor, and ExitCodeOf turns the wait status into a code.
 * Reaping takes in every ended child of the process, so the status of a child other than the one
 * asked for is dropped.
 */
#include "launcher/child.h"

#include "launcher/exit_codes.h"
#include "launcher/signals.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

namespace kivlode::launcher {

pid_t StartChild(const std::vector<std::string>& argv, ChildStreams streams)
{
    // The pointers lead into the strings of argv, which must stay unchanged until the spawn has
    // returned; the null ends the list.
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // A stream that already has the right number needs no action, as the child inherits it.
    if (streams.output < 0)
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    else if (streams.output != 1)
        posix_spawn_file_actions_adddup2(&actions, streams.output, 1);
    if (streams.error < 0)
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    else if (streams.error != 2)
        posix_spawn_file_actions_adddup2(&actions, streams.error, 2);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    ResetSignalsForChild(&attributes);

    pid_t pid = -1;
    const int failed = posix_spawnp(&pid, args[0], &actions, &attributes, args.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawnp returns its error instead of setting errno; it is stored after the destroy
    // calls so that they cannot overwrite it.
    if (failed) {
        errno = failed;
        return -1;
    }
    return pid;
}

bool ReapChildren(pid_t child, int* status)
{
    bool found = false;
    int reaped_status = 0;
    pid_t pid;
    // One SIGCHLD can stand for several ended children, so this goes on until waitpid has none
    // left to give.
    while ((pid = waitpid(-1, &reaped_status, WNOHANG)) > 0) {
        if (pid == child) {
            *status = reaped_status;
            found = true;
        }
    }
    return found;
}

int ExitCodeOf(int status)
{
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    return kExitBySignal + WTERMSIG(status);
}

int WaitForChild(pid_t child, int bound_ms)
{
    timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    int status = 0;
    for (;;) {
        // Reaping comes before the poll, so a child that has already ended is found without a
        // sleep.
        if (ReapChildren(child, &status))
            return ExitCodeOf(status);
        int wait_ms = -1;
        if (bound_ms >= 0) {
            timespec now;
            clock_gettime(CLOCK_MONOTONIC, &now);
            // The nanosecond part may be negative and still come out right: from 5.9 s to 7.1 s is
            // 2000 - 800 = 1200 ms.
            const long long spent = (now.tv_sec - start.tv_sec) * 1000LL + (now.tv_nsec - start.tv_nsec) / 1000000;
            if (spent >= bound_ms) {
                // SIGKILL cannot be caught, so the blocking waitpid that follows collects the
                // child soon and leaves no zombie.
                kill(child, SIGKILL);
                waitpid(child, &status, 0);
                return 124;
            }
            wait_ms = static_cast<int>(bound_ms - spent);
        }
        pollfd signals = {SignalDescriptor(), POLLIN, 0};
        // A poll that times out or fails just leads round the loop, where the child and the bound
        // are looked at again.
        if (poll(&signals, 1, wait_ms) > 0 && ReadSignals() != 0) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            return kExitBySignal + EndingSignal();
        }
    }
}

int RunTool(const std::vector<std::string>& argv, int bound_s)
{
    for (int attempt = 0;; ++attempt) {
        const pid_t child = StartChild(argv, {});
        if (child < 0)
            return 127;
        // Each attempt has the full bound, so two can take twice bound_s. Running past the bound
        // gives 124, which is not tried again.
        const int code = WaitForChild(child, bound_s * 1000);
        if (code != kExitBySignal + SIGKILL || attempt == 1)
            return code;
    }
}

}  // namespace kivlode::launcher
