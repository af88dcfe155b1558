/*
 * Keeps a second recorder of the same user from running by means of an flock on a file whose
 * descriptor stays open once the lock is taken. The kernel drops the lock when the process ends,
 * however it ends, so a file left on disk blocks nobody. The process number written into the file
 * decides nothing; it only lets a later recorder name the holder.
 */
#include "car/one_recorder.h"

#include "launcher/files.h"
#include "launcher/settings.h"
#include "launcher/settings_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace kivlode::car {
namespace {

// The session's runtime folder, the user's own; else the user's cache.
std::string LockPath()
{
    const std::string runtime = launcher::Variable("XDG_RUNTIME_DIR");
    // A relative value counts as unset, so the lock's place does not depend on the working
    // directory.
    const std::string folder = runtime.starts_with("/") ? runtime : launcher::HomeFolder() + "/.cache";
    return folder + "/kivlode-car-recorder.lock";
}

}  // namespace

RecorderLock TakeRecorderLock(std::string* why)
{
    const std::string path = LockPath();
    if (std::string problem = launcher::MakeFolders(launcher::FolderOf(path)); !problem.empty()) {
        *why = problem;
        return RecorderLock::kFailed;
    }
    // Left open, and out of the children's hands, for as long as this runs.
    const int lock = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock < 0) {
        *why = path + " cannot be opened: " + std::strerror(errno);
        return RecorderLock::kFailed;
    }
    if (flock(lock, LOCK_EX | LOCK_NB) != 0) {
        const bool held = errno == EWOULDBLOCK;
        const std::string holder = launcher::ReadFile(path);
        *why = held ? "another kivlode-car-recorder" + (holder.empty() ? std::string() : " (process " + holder + ")") +
                          " is watching already"
                    : path + " cannot be locked: " + std::strerror(errno);
        close(lock);
        return held ? RecorderLock::kHeld : RecorderLock::kFailed;
    }
    const std::string pid = std::to_string(getpid());
    // Emptied first, since a shorter number would leave the old one's tail: 812 over 10455 would
    // read 81255. The lock holds even if this fails.
    if (ftruncate(lock, 0) == 0)
        launcher::WriteAll(lock, pid);
    return RecorderLock::kTaken;
}

}  // namespace kivlode::car
