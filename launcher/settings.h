#pragma once
#include "launcher/settings_file.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace kivlode::launcher {

struct SettingName {
    std::string_view name;
    std::string_view variable;
};
inline constexpr SettingName kSettingNames[] = {
    {"gps", "KIVLODE_GPS"}, {"screen", "KIVLODE_SCREEN"}, {"bubble", "KIVLODE_BUBBLE"}, {"remind", "KIVLODE_REMIND"}};

enum class Origin { kCaller, kFile, kDefault };

struct Settings {
    SettingsFile file;
    std::map<std::string, Origin, std::less<>> origin;  // by name
};

// The file's values, put in the environment where the caller set none.
Settings LoadSettings();

// Where a value that cannot be used came from, for its message.
std::string CameFrom(const Settings& settings, std::string_view name);

struct Screen {
    std::string name;  // qvga or vga
    std::string size;  // the virtual desktop's, WIDTHxHEIGHT
    int dpi;
};
inline constexpr std::string_view kScreenValues = "the screen is qvga (240x320) or vga (480x640)";
inline constexpr std::string_view kBubbleValues =
    "the bubble is desktop (a desktop notification) or device (the phone screen's)";

// How long before a time limit ends its reminder shows, by default.
inline constexpr std::string_view kDefaultRemind = "10m";

// The screen a value names, in any case.
std::optional<Screen> ScreenNamed(std::string_view value);
// desktop or device, from a value in any case.
std::optional<std::string> BubbleNamed(std::string_view value);

// The value of an environment variable, "" when unset.
std::string Variable(std::string_view name);

}  // namespace kivlode::launcher
