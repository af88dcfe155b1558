#pragma once
// kivLODE's settings that persist: NAME=VALUE lines in
// $XDG_CONFIG_HOME/kivlode/environment, in the forms systemd's
// EnvironmentFile= reads too. It is data, never run as shell.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace kivlode::launcher {

struct SettingsFile {
    std::string path;
    // Why the file could not be read; empty when it was, or is absent.
    std::string problem;
    std::map<std::string, std::string> values;  // variable -> value
};

// HOME, else the user's home in the password database.
std::string HomeFolder();

// $XDG_CONFIG_HOME when absolute, else ~/.config (HOME, else the user's
// home in the password database).
std::string ConfigHome();

// The settings file in it: kivlode/environment.
std::string SettingsPath();

// Reads the file; a line that is not NAME=VALUE is skipped with a warning.
SettingsFile ReadSettingsFile(const std::string& path);

// A value as EnvironmentFile= reads the forms written here: "..." (with
// \" \\ \$ \` taken as the character), '...' as it stands, or bare.
std::string UnquoteValue(std::string_view text);

// VARIABLE=VALUE as the file keeps it: bare when it holds nothing that
// EnvironmentFile= reads specially, else double-quoted.
std::string SettingsLine(std::string_view variable, std::string_view value);

// The file's text with VARIABLE=VALUE in place of the variable's own lines
// (or without them when value is empty); *removed says whether it had any.
std::string SettingsWith(std::string_view text, std::string_view variable, const std::optional<std::string>& value,
                         bool* removed);

// Sets the variable in the file at path (or removes it), every other line
// kept: under a lock of the folder, written to a new file, synced, and
// renamed over the old one, so a reader sees one or the other whole and a
// failed write leaves the old file. Returns why it failed, or "".
std::string ChangeSettingsFile(const std::string& path, std::string_view variable,
                               const std::optional<std::string>& value, bool* removed);

// The file at path rewritten whole, the same way: under the folder's lock,
// change gets the old text ("" when there is none) and gives the new, or
// nullopt to leave the file as it is. Returns why it failed, or "".
std::string RewriteSettingsFile(const std::string& path,
                                const std::function<std::optional<std::string>(const std::string&)>& change);

}  // namespace kivlode::launcher
