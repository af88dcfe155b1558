/*
 * Ends a recorder's loop once the autostart entry stops naming its car. A check at the start
 * decides whether there is anything to watch; after that an inotify watch on the entry's folder
 * has the file read again when something in it changes, and the first reading without the address
 * asks the loop to exit with 0.
 */
#include "car/autostart_entry.h"

#include "launcher/files.h"
#include "launcher/settings_file.h"

#include <cstdio>
#include <sstream>
#include <sys/inotify.h>

namespace kivlode::car {
namespace {

struct Watched {
    std::string path;
    std::string address;
};

int OnFolderChanged(sd_event_source* source, const inotify_event*, void* data)
{
    const auto* watched = static_cast<const Watched*>(data);
    // Changes to other files in the folder arrive here too, so the entry itself is read again and
    // the event's own name is ignored.
    if (EntryNamesCar(watched->path, watched->address))
        return 0;
    std::fprintf(stderr,
                 "kivlode-car-recorder: %s no longer starts the recorder for %s (kivlode car --off, or "
                 "another car): ending\n",
                 watched->path.c_str(), watched->address.c_str());
    return sd_event_exit(sd_event_source_get_event(source), 0);
}

}  // namespace

std::string AutostartEntryPath()
{
    return launcher::ConfigHome() + "/autostart/kivlode-car.desktop";
}

bool EntryNamesCar(const std::string& path, const std::string& address)
{
    std::istringstream lines(launcher::ReadFile(path));
    for (std::string line; std::getline(lines, line);) {
        // The space makes the address a whole last argument: "Exec=recorder 00:11:22:33:44:55"
        // matches, but not with anything after the address.
        if (line.starts_with("Exec=") && line.ends_with(" " + address))
            return true;
    }
    return false;
}

int EndWhenEntryDropsCar(sd_event* loop, const std::string& address)
{
    const std::string path = AutostartEntryPath();
    if (!EntryNamesCar(path, address))
        return 0;
    // Kept for the loop's life, as the source is.
    auto* watched = new Watched{path, address};
    // The folder: kivlode car replaces the entry by a rename into it.
    return sd_event_add_inotify(loop, nullptr, launcher::FolderOf(path).c_str(),
                                IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE | IN_DELETE_SELF,
                                OnFolderChanged, watched);
}

}  // namespace kivlode::car
