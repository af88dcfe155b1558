/*
 * Merges the settings file into the process environment and records for each setting whether the
 * caller, the file or neither supplied it. CameFrom turns that record into a suffix for error
 * messages. ScreenNamed and BubbleNamed check a value's text regardless of case and give nullopt
 * for an unknown one.
 */
#include "launcher/settings.h"

#include "launcher/files.h"

#include <cstdlib>

namespace kivlode::launcher {
std::string Variable(std::string_view name)
{
    const char* value = std::getenv(std::string(name).c_str());
    return value ? value : "";
}

Settings LoadSettings()
{
    Settings settings{ReadSettingsFile(SettingsPath()), {}};
    for (const SettingName& setting : kSettingNames) {
        const std::string variable(setting.variable);
        const auto in_file = settings.file.values.find(variable);
        // An empty variable counts as unset, so KIVLODE_GPS= in the environment still lets the
        // file's value through.
        if (!Variable(variable).empty()) {
            settings.origin[std::string(setting.name)] = Origin::kCaller;
        } else if (in_file != settings.file.values.end() && !in_file->second.empty()) {
            // The variable may exist but be empty here; without the overwrite flag setenv would
            // keep it empty.
            setenv(variable.c_str(), in_file->second.c_str(), 1);
            settings.origin[std::string(setting.name)] = Origin::kFile;
        } else {
            settings.origin[std::string(setting.name)] = Origin::kDefault;
        }
    }
    return settings;
}

std::string CameFrom(const Settings& settings, std::string_view name)
{
    const auto origin = settings.origin.find(name);
    if (origin == settings.origin.end() || origin->second != Origin::kFile)
        return "";
    return " (set in " + settings.file.path + "; \"kivlode config " + std::string(name) + " VALUE\" sets another)";
}

std::optional<Screen> ScreenNamed(std::string_view value)
{
    const std::string name = Lower(value);
    if (name == "qvga")
        return Screen{name, "240x320", 96};
    if (name == "vga")
        return Screen{name, "480x640", 192};
    return std::nullopt;
}

std::optional<std::string> BubbleNamed(std::string_view value)
{
    const std::string name = Lower(value);
    if (name == "desktop" || name == "device")
        return name;
    return std::nullopt;
}

}  // namespace kivlode::launcher
