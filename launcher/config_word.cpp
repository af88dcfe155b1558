// kivlode config [NAME [VALUE | --unset]]: lists, checks and keeps the
// settings that persist.
#include "launcher/exit_codes.h"
#include "launcher/limit_time.h"
#include "launcher/prefix.h"
#include "launcher/words.h"

#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace kivlode::launcher {
namespace {

// The match is exact, and the pointer leads into kSettingNames itself, so the caller has nothing
// to free. Null means that no setting has this name.
const SettingName* Named(std::string_view name)
{
    for (const SettingName& setting : kSettingNames) {
        if (setting.name == name)
            return &setting;
    }
    return nullptr;
}

// The message promises that the file is unchanged, so this may be called only before
// ChangeSettingsFile. The reason is printed with its length because a string_view need not end in
// a null character.
[[noreturn]] void Refuse(const Settings& settings, std::string_view name, const std::string& value,
                         std::string_view why)
{
    std::fprintf(stderr, "kivlode config: %s '%s' cannot be used: %.*s; %s is unchanged\n", std::string(name).c_str(),
                 Shown(value).c_str(), static_cast<int>(why.size()), why.data(), settings.file.path.c_str());
    std::exit(kExitUnusableSetting);
}

std::string LastLine(const std::string& text)
{
    // Newlines at the end are dropped first, or the last line would be the empty text after them:
    // 'a\nb\n' gives 'b'.
    std::string trimmed = text;
    while (!trimmed.empty() && trimmed.back() == '\n')
        trimmed.pop_back();
    return trimmed.substr(trimmed.rfind('\n') == std::string::npos ? 0 : trimmed.rfind('\n') + 1);
}

// Counts lines from 0, and gives an empty text when there are too few. In 'x\ny', index 1 starts
// at 2; no newline follows, so the length comes out huge and substr stops at the end of the text.
std::string Line(const std::string& text, int index)
{
    size_t start = 0;
    for (int i = 0; i < index && start != std::string::npos; ++i)
        start = text.find('\n', start) == std::string::npos ? std::string::npos : text.find('\n', start) + 1;
    if (start == std::string::npos)
        return "";
    return text.substr(start, text.find('\n', start) - start);
}

// The value to store for a setting, checked as the program will take it (a
// file: source with its path made absolute).
std::string Checked(const Layout& layout, const Settings& settings, const SettingName& setting,
                    const std::string& value)
{
    // An empty value is refused instead of being taken as a removal, which has its own option.
    if (value.empty())
        Refuse(settings, setting.name, value,
               "it is empty; 'kivlode config " + std::string(setting.name) + " --unset' takes a setting out");
    // The settings file holds one NAME=VALUE per line, so a newline in a value would begin another
    // setting. Bytes above 0x7f pass, which lets paths in UTF-8 through.
    for (unsigned char c : value) {
        if (c < 0x20 || c == 0x7f)
            Refuse(settings, setting.name, value, "a setting is one line of printable text");
    }
    // For screen and bubble, what gets stored is the name that the lookup gives back, not the text
    // as typed; remind is only checked and stored as given.
    if (setting.name == "screen") {
        const std::optional<Screen> screen = ScreenNamed(value);
        if (!screen)
            Refuse(settings, setting.name, value, kScreenValues);
        return screen->name;
    }
    if (setting.name == "bubble") {
        const std::optional<std::string> bubble = BubbleNamed(value);
        if (!bubble)
            Refuse(settings, setting.name, value, kBubbleValues);
        return *bubble;
    }
    if (setting.name == "remind") {
        std::string problem;
        if (!ParseDuration(value, &problem))
            Refuse(settings, setting.name, value, problem);
        return value;
    }
    // The new value replaces the one in this process's environment before AskSource runs, so that
    // the check is made on it and not on the source in force until now.
    setenv("KIVLODE_GPS", value.c_str(), 1);
    std::string made = value;
    // A relative path would point elsewhere when kivlode is started in another directory. In
    // /home/me, 'file:walk.txt,loop' becomes 'file:/home/me/walk.txt,loop'. A bare 'file:' is left
    // for the check to judge, and if getcwd fails the value stays as given.
    if (value.rfind("file:", 0) == 0 && value.size() > 5 && value[5] != '/') {
        if (char* here = getcwd(nullptr, 0)) {
            made = "file:" + std::string(here) + "/" + value.substr(5);
            std::free(here);
        }
        setenv("KIVLODE_GPS", made.c_str(), 1);
    }
    std::string lines;
    const int code = AskSource(layout, &lines);
    // This code alone is a verdict on the value, with the reason in the last line of the output.
    // Any other failure says nothing about the value, so it exits 1 with a different message.
    if (code == kExitUnusableSetting)
        Refuse(settings, setting.name, made, LastLine(lines));
    if (code != 0) {
        std::fprintf(stderr,
                     "kivlode config: the gps setting could not be checked (kivlode-cli ended with %d); %s "
                     "is unchanged\n",
                     code, settings.file.path.c_str());
        std::exit(1);
    }
    return made;
}

// Why a value from the file or the environment cannot be used, or "".
std::string Unusable(std::string_view name, const std::string& value)
{
    // A gps value gets an empty answer here, since checking one takes a run of AskSource.
    if (name == "screen" && !ScreenNamed(value))
        return std::string(kScreenValues);
    if (name == "bubble" && !BubbleNamed(value))
        return std::string(kBubbleValues);
    std::string problem;
    if (name == "remind" && !ParseDuration(value, &problem))
        return problem;
    return "";
}

void List(const Layout& layout, const Settings& settings, const SettingName& setting)
{
    const std::string variable(setting.variable);
    // Values that come from the settings file are read through Variable too, not from
    // settings.file.
    std::string value = Variable(variable), origin;
    // The result of find is used directly, so settings.origin must have an entry for each name in
    // kSettingNames.
    switch (settings.origin.find(setting.name)->second) {
    case Origin::kCaller:
        origin = "set by your environment (" + variable + ")";
        break;
    case Origin::kFile:
        origin = "set in " + settings.file.path;
        break;
    case Origin::kDefault:
        if (setting.name == "gps") {
            value = "gpsd://127.0.0.1:2947";
            origin = "the default";
            // The registry of kivLODE's prefix may hold one; none without a prefix.
            struct stat info;
            std::string lines;
            // The source is asked only when the prefix has its system.reg. The answer holds the
            // source on its first line and where it came from on the second; if asking fails, the
            // built-in default set above stays.
            if (stat((PrefixPath() + "/system.reg").c_str(), &info) == 0 && AskSource(layout, &lines) == 0) {
                value = Line(lines, 0);
                origin = Line(lines, 1);
                if (origin != "the default")
                    origin = "set by " + origin;
            }
        } else if (setting.name == "screen") {
            value = "qvga";
            origin = "the default";
        } else if (setting.name == "remind") {
            value = kDefaultRemind;
            origin = "the default";
        } else {
            value = "(not set)";
            origin = "the default: desktop where a notification service answers, else device";
        }
        break;
    }
    if (const std::string why = Unusable(setting.name, value); !why.empty())
        origin += "; cannot be used: " + why;
    // The widths only pad: a value longer than 26 characters pushes its origin to the right.
    std::printf("%-7s %-26s %s\n", std::string(setting.name).c_str(), Shown(value).c_str(), origin.c_str());
}

}  // namespace

int ConfigWord(const Layout& layout, const Settings& settings, const Command& command)
{
    // A settings file with a problem stops every use of the word, listing included, before
    // anything is read or changed.
    if (!settings.file.problem.empty()) {
        std::fprintf(stderr, "kivlode config: the settings file %s\n", settings.file.problem.c_str());
        return 1;
    }
    if (command.operands.empty()) {
        for (const SettingName& setting : kSettingNames)
            List(layout, settings, setting);
        return 0;
    }
    const SettingName* setting = Named(command.operands[0]);
    if (!setting) {
        std::vector<std::string_view> names;
        for (const SettingName& known : kSettingNames)
            names.push_back(known.name);
        RefuseUsage("config", "'" + Shown(command.operands[0]) + "' is not a kivlode setting",
                    NearestWord(command.operands[0], names));
    }
    // ParseCommandLine has taken --unset out of the operands, so one operand can mean show or
    // remove, and only the flag tells them apart.
    if (command.operands.size() == 1 && !command.unset) {
        List(layout, settings, *setting);
        return 0;
    }
    const std::string path = settings.file.path;
    bool removed = false;
    // Left empty, this tells ChangeSettingsFile to take the setting out. Checked exits on a bad
    // value, so the file is reached only with a good one.
    std::optional<std::string> value;
    if (!command.unset)
        value = Checked(layout, settings, *setting, command.operands[1]);
    if (const std::string problem = ChangeSettingsFile(path, setting->variable, value, &removed); !problem.empty()) {
        std::fprintf(stderr, "kivlode config: %s; %s is unchanged\n", problem.c_str(), path.c_str());
        return 1;
    }
    const std::string name(setting->name);
    if (value)
        std::printf("%s is now %s, in %s\n", name.c_str(), value->c_str(), path.c_str());
    else
        std::printf("%s %s in %s\n", name.c_str(), removed ? "is no longer set" : "was not set", path.c_str());
    // The origin was settled before this word ran, so the setenv calls in Checked do not show up
    // here as the caller's own. The change is saved all the same, hence a note and exit code 0.
    if (settings.origin.find(setting->name)->second == Origin::kCaller)
        std::fprintf(stderr, "kivlode config: %s set in your environment still wins over the file\n",
                     std::string(setting->variable).c_str());
    return 0;
}

}  // namespace kivlode::launcher
