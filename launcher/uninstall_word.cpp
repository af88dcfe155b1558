// kivlode --uninstall: removes what the install put down, by the list it
// kept, and says what stays.
#include "launcher/exit_codes.h"
#include "launcher/files.h"
#include "launcher/limit_reminder.h"
#include "launcher/parking_limit.h"
#include "launcher/prefix.h"
#include "launcher/words.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace kivlode::launcher {
// Works from the manifest in the lib folder: files are unlinked as they are read, folders
// afterwards, then a waiting reminder is ended and the user's own data is listed with commands to
// remove it. Returns 1 when there is nothing it can work from or a file could not be removed, else
// 0.
int UninstallWord(const Layout& layout)
{
    if (layout.lib.empty()) {
        std::fprintf(stderr,
                     "kivlode --uninstall: this kivlode runs from its source tree and is not installed; "
                     "an install is removed by its own kivlode --uninstall\n");
        return 1;
    }
    const std::string manifest = layout.lib + "/installed-files";
    // Opened before anything is deleted; the stream stays readable even if the manifest is itself
    // among the files it lists.
    std::ifstream listed(manifest);
    if (!listed && layout.lib.rfind("/usr/", 0) == 0) {
        std::fprintf(stderr,
                     "kivlode --uninstall: this kivlode came with the system's kivlode package; "
                     "remove it with: sudo apt purge kivlode\n");
        return 1;
    }
    if (!listed) {
        std::fprintf(stderr, "kivlode --uninstall: no list of installed files, %s; nothing was removed\n",
                     manifest.c_str());
        return 1;
    }
    std::vector<std::string> folders;
    int failed = 0;
    for (std::string line; std::getline(listed, line);) {
        // Splits at the first space, so a path may hold spaces: "file /opt/a b" gives the kind
        // file and the path /opt/a b. A line without a space is skipped.
        const size_t space = line.find(' ');
        if (space == std::string::npos)
            continue;
        const std::string kind = line.substr(0, space), path = line.substr(space + 1);
        // Folders wait until the whole list is read, because rmdir needs them empty.
        if (kind == "dir")
            folders.push_back(path);
        else if (kind == "file" && Exists(path) && unlink(path.c_str()) != 0) {
            std::fprintf(stderr, "kivlode --uninstall: %s could not be removed\n", path.c_str());
            ++failed;
        }
    }
    // Deepest first; a folder that holds something of the user's stays.
    std::sort(folders.rbegin(), folders.rend());
    // A path sorts after its own parent, so the reversed order puts /a/b before /a. The result of
    // rmdir is ignored, since a folder that is not empty is meant to stay.
    for (const std::string& folder : folders)
        rmdir(folder.c_str());

    std::printf("kivLODE is removed.\n");
    // The program it would ask is gone: a waiting reminder would speak of a
    // limit nothing shows any more.
    const std::string limit_file = LimitPath();
    // A limit without a reminder or timers has nothing to end. The limit file itself is not
    // deleted here, and is listed below if it exists.
    if (const std::optional<ParkingLimit> limit = ParkingLimitIn(ReadFile(limit_file));
        limit && (limit->reminder > 0 || !limit->timers.empty())) {
        EndReminders(*limit);
        std::printf("The parking time limit's reminder is ended.\n");
    }
    // Each path is shown plain for reading and shell-quoted inside the rm command, so that a path
    // with spaces can be pasted.
    const std::string prefix = PrefixPath(), settings = SettingsPath();
    const std::string car_entry = ConfigHome() + "/autostart/kivlode-car.desktop";
    if (Exists(prefix) || Exists(settings) || Exists(car_entry) || Exists(limit_file))
        std::printf("What is yours stays:\n");
    if (Exists(prefix))
        std::printf("  the Wine prefix, with the recorded place: %s\n    (rm -rf %s removes it)\n", prefix.c_str(),
                    ShellQuoted(prefix).c_str());
    if (Exists(settings))
        std::printf("  the settings: %s\n    (rm %s removes them)\n", settings.c_str(), ShellQuoted(settings).c_str());
    // It names the recorder removed here (TryExec=), so it starts nothing.
    if (Exists(car_entry))
        std::printf("  the car recorder's autostart entry, which starts nothing now: %s\n    (rm %s removes it)\n",
                    car_entry.c_str(), ShellQuoted(car_entry).c_str());
    if (Exists(limit_file))
        std::printf("  the parking time limit: %s\n    (rm %s removes it)\n", limit_file.c_str(),
                    ShellQuoted(limit_file).c_str());
    // Counts files that could not be unlinked; folders left behind do not make the run fail.
    return failed ? 1 : 0;
}

}  // namespace kivlode::launcher
