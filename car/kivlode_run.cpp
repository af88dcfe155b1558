/*
 * Starts a child process and has the event loop pass its exit code to a heap-held callback, which
 * is freed after its one call.
 */
#include "car/kivlode_run.h"

#include "launcher/child.h"
#include "launcher/exit_codes.h"

#include <cerrno>
#include <csignal>
#include <sys/wait.h>

namespace kivlode::car {
namespace {

int OnEnded(sd_event_source* source, const siginfo_t* info, void* data)
{
    auto* ended = static_cast<std::function<void(int)>*>(data);
    // For a child killed by a signal, si_status is the signal's number; the offset keeps it apart
    // from ordinary exit codes.
    const int code = info->si_code == CLD_EXITED ? info->si_status : launcher::kExitBySignal + info->si_status;
    (*ended)(code);
    delete ended;
    // Drops the reference that sd_event_add_child gave to RunKivlodeWord.
    sd_event_source_unref(source);
    return 0;
}

}  // namespace

bool RunKivlodeWord(sd_event* loop, const std::string& command, const std::string& word, std::function<void(int)> ended)
{
    const pid_t child = launcher::StartChild({command, word}, {1, 2});
    if (child < 0)
        return false;
    auto* heard = new std::function<void(int)>(std::move(ended));
    sd_event_source* source = nullptr;
    const int added = sd_event_add_child(loop, &source, child, WEXITED, OnEnded, heard);
    // The child did start, so the result stays true, and ended runs before the return.
    if (added < 0) {
        // Unheard, it would stay a zombie: wait for it here instead.
        int status = 0;
        waitpid(child, &status, 0);
        (*heard)(launcher::ExitCodeOf(status));
        delete heard;
    }
    return true;
}

}  // namespace kivlode::car
