/*
 * Works out two things the recorder needs before it can run: how long the car must be away, from
 * text it is handed, and which kivlode to call, from the environment or the program's own place on
 * disk.
 */
#include "car/recorder_settings.h"

#include "launcher/files.h"
#include "launcher/settings.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <unistd.h>

namespace kivlode::car {
namespace {

std::string OwnFolder()
{
    char path[PATH_MAX];
    // readlink ends its text with no null, so the string is built from the returned length.
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    return length > 0 ? launcher::FolderOf(std::string(path, static_cast<size_t>(length))) : ".";
}

}  // namespace

std::optional<int> AwaySeconds(std::string_view text)
{
    if (text.empty())
        return kDefaultAwayS;
    // Four digits are enough for 3600 and keep std::stoi from overflowing. 0020 is read as 20; +20
    // and 20s are refused.
    if (text.size() > 4 || !std::all_of(text.begin(), text.end(), ::isdigit))
        return std::nullopt;
    const int seconds = std::stoi(std::string(text));
    if (seconds < 1 || seconds > kMostAwayS)
        return std::nullopt;
    return seconds;
}

std::string KivlodeCommand()
{
    if (std::string chosen = launcher::Variable("KIVLODE_COMMAND"); !chosen.empty())
        return chosen;
    const std::string own = OwnFolder();
    // Installed in PREFIX/lib/kivlode beside PREFIX/bin/kivlode; built in
    // build/host/car beside build/host/launcher/kivlode.
    for (const std::string& launcher : {own + "/../../bin/kivlode", own + "/../launcher/kivlode"}) {
        char resolved[PATH_MAX];
        if (launcher::IsFile(launcher) && realpath(launcher.c_str(), resolved))
            return resolved;
    }
    return "kivlode";
}

}  // namespace kivlode::car
