/*
 * Finds, parses and rewrites the file of NAME=VALUE settings. Reading goes line by line through a
 * pattern and UnquoteValue into a map. Writing goes through RewriteSettingsFile, which holds a
 * lock on the folder while it reads the old text, lets a callback make the new one and replaces
 * the file. ChangeSettingsFile supplies SettingsWith as that callback, and SettingsLine quotes
 * values so that UnquoteValue can undo it. Failures travel back as message strings, with an empty
 * one for success.
 */
#include "launcher/settings_file.h"
#include "launcher/files.h"

#include "launcher/signals.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <regex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kivlode::launcher {
namespace {

constexpr int kLockWaitMs = 60000;

const std::regex kSettingLine(R"(^([A-Za-z_][A-Za-z0-9_]*)[ \t]*=[ \t]*(.*)$)");

std::string Trimmed(std::string_view text)
{
    const size_t start = text.find_first_not_of(" \t\r");
    if (start == std::string_view::npos)
        return {};
    const size_t end = text.find_last_not_of(" \t\r");
    return std::string(text.substr(start, end - start + 1));
}

// Reads the whole file; errno is set when it returns nullopt.
std::optional<std::string> ReadWhole(const std::string& path)
{
    const int file = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0)
        return std::nullopt;
    struct stat info;
    if (fstat(file, &info) == 0 && S_ISDIR(info.st_mode)) {
        close(file);
        // Set after close, which may itself change errno; callers tell a folder from other
        // failures by this value.
        errno = EISDIR;
        return std::nullopt;
    }
    std::string text;
    char buffer[4096];
    ssize_t length;
    while ((length = read(file, buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<size_t>(length));
    // Keeps read's error across the close, since the caller reports it.
    const int saved = errno;
    close(file);
    if (length < 0) {
        errno = saved;
        return std::nullopt;
    }
    return text;
}

bool LockFolder(int folder)
{
    // Tries without blocking every 50 ms, at most 1200 times for 60000 ms, so that an ending
    // signal can stop the wait. SIGCHLD wakes the poll early but makes ReadSignals return 0, and
    // the loop goes on. A descriptor of -1 is ignored by poll, which then just sleeps.
    for (int waited = 0; waited < kLockWaitMs; waited += 50) {
        if (flock(folder, LOCK_EX | LOCK_NB) == 0)
            return true;
        pollfd signals = {SignalDescriptor(), POLLIN, 0};
        if (poll(&signals, 1, 50) > 0 && ReadSignals() != 0)
            return false;
    }
    return false;
}

}  // namespace

std::string HomeFolder()
{
    // A relative or empty HOME is passed over, so the result does not depend on the current
    // folder.
    if (const char* home = std::getenv("HOME"); home && *home == '/')
        return home;
    if (const passwd* user = getpwuid(getuid()); user && user->pw_dir)
        return user->pw_dir;
    return "/";
}

std::string ConfigHome()
{
    const char* config = std::getenv("XDG_CONFIG_HOME");
    std::string home = config && *config == '/' ? std::string(config) : HomeFolder() + "/.config";
    // Trailing slashes go so that appended paths have no double ones; a lone "/" is kept.
    while (home.size() > 1 && home.back() == '/')
        home.pop_back();
    return home;
}

std::string SettingsPath()
{
    return ConfigHome() + "/kivlode/environment";
}

std::string UnquoteValue(std::string_view text)
{
    const std::string value = Trimmed(text);
    if (value.size() >= 2 && value.front() == '\'' && value.back() == '\'')
        return value.substr(1, value.size() - 2);
    if (value.size() < 2 || value.front() != '"' || value.back() != '"')
        return value;
    std::string out;
    for (size_t i = 1; i + 1 < value.size(); ++i) {
        // The bound keeps the closing quote from being taken as an escaped character. "a\$b" in
        // double quotes gives a$b, while "a\n" keeps both backslash and n because n is not in the
        // list.
        if (value[i] == '\\' && i + 2 < value.size() && std::strchr("\"\\$`", value[i + 1]))
            ++i;
        out += value[i];
    }
    return out;
}

SettingsFile ReadSettingsFile(const std::string& path)
{
    SettingsFile settings{path, {}, {}};
    const std::optional<std::string> text = ReadWhole(path);
    if (!text) {
        // A missing file, or a missing folder on the way to it, is no problem: the values are just
        // empty.
        if (errno == EISDIR)
            settings.problem = path + " is a folder, not a settings file; move it away";
        else if (errno != ENOENT && errno != ENOTDIR)
            settings.problem = path + " cannot be read (" + std::strerror(errno) + ")";
        return settings;
    }
    size_t start = 0;
    // Blank, comment and malformed lines are counted too, so the number in the warning matches the
    // one an editor shows.
    for (int number = 1; start < text->size(); ++number) {
        size_t end = text->find('\n', start);
        if (end == std::string::npos)
            end = text->size();
        const std::string line = Trimmed(std::string_view(*text).substr(start, end - start));
        start = end + 1;
        if (line.empty() || line[0] == '#' || line[0] == ';')
            continue;
        std::smatch match;
        if (!std::regex_match(line, match, kSettingLine)) {
            std::fprintf(stderr, "kivlode: %s line %d is not NAME=VALUE; it is skipped\n", path.c_str(), number);
            continue;
        }
        // A variable given twice keeps its last value.
        settings.values[match[1]] = UnquoteValue(match[2].str());
    }
    return settings;
}

std::string SettingsLine(std::string_view variable, std::string_view value)
{
    // An empty value also matches and is written as NAME= without quotes. A space is not in the
    // set, so "a b" gets quotes.
    static const std::regex bare(R"(^[A-Za-z0-9_./:,=+@%-]*$)");
    const std::string text(value);
    if (std::regex_match(text, bare))
        return std::string(variable) + "=" + text + "\n";
    std::string quoted;
    for (char c : text) {
        if (std::strchr("\\\"$`", c))
            quoted += '\\';
        quoted += c;
    }
    return std::string(variable) + "=\"" + quoted + "\"\n";
}

std::string SettingsWith(std::string_view text, std::string_view variable, const std::optional<std::string>& value,
                         bool* removed)
{
    // A commented-out setting does not match, since # and ; cannot start a name; such lines are
    // copied as they are.
    static const std::regex named(R"(^[ \t]*([A-Za-z_][A-Za-z0-9_]*)[ \t]*=)");
    std::string out;
    *removed = false;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        const std::string line(
            text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        start = end == std::string_view::npos ? text.size() : end + 1;
        std::smatch match;
        // The new line takes the place of the first match and later duplicates are dropped.
        // Setting A to 3 in A=1, B=2, A=4 gives A=3, B=2. Without a value both A lines go.
        if (std::regex_search(line, match, named) && match[1].str() == variable) {
            if (!*removed && value)
                out += SettingsLine(variable, *value);
            *removed = true;
            continue;
        }
        // A last line that lacked its newline gains one, so that a setting appended below starts
        // on its own line.
        out += line + "\n";
    }
    if (!*removed && value)
        out += SettingsLine(variable, *value);
    return out;
}

std::string RewriteSettingsFile(const std::string& path,
                                const std::function<std::optional<std::string>(const std::string&)>& change)
{
    const std::string folder = FolderOf(path);
    if (std::string problem = MakeFolders(folder); !problem.empty())
        return problem;
    // The lock is on the folder because the file is replaced by a rename: a lock on the file would
    // stay with the old one, and the next writer would lock another.
    const int lock = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (lock < 0)
        return folder + " cannot be opened: " + std::strerror(errno);
    if (!LockFolder(lock)) {
        close(lock);
        // LockFolder gives false both for a signal and for running out of time; the remembered
        // signal tells them apart.
        return EndingSignal() ? "it was interrupted" : "another kivlode holds " + folder;
    }
    std::string problem;
    std::optional<std::string> old = ReadWhole(path);
    struct stat old_info;
    const bool had_file = stat(path.c_str(), &old_info) == 0;
    if (!old && errno != ENOENT)
        problem = errno == EISDIR ? path + " is a folder, not a settings file; move it away"
                                  : path + " cannot be read (" + std::strerror(errno) + ")";
    std::optional<std::string> text;
    if (problem.empty())
        text = change(old.value_or(""));
    // Passes on the old file's permission bits, so that a file at 0600 is not replaced by one at
    // 0644.
    if (text)
        problem = ReplaceFile(path, *text, had_file ? old_info.st_mode & 07777 : 0644);
    // Closing drops the lock, so it comes after the replacement; otherwise two writers could start
    // from the same old text and one change would be lost.
    close(lock);
    return problem;
}

std::string ChangeSettingsFile(const std::string& path, std::string_view variable,
                               const std::optional<std::string>& value, bool* removed)
{
    // If the rewrite fails before this callback runs, *removed is not written.
    return RewriteSettingsFile(path, [&](const std::string& old) -> std::optional<std::string> {
        return SettingsWith(old, variable, value, removed);
    });
}

}  // namespace kivlode::launcher
