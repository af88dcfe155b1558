#include "launcher/prefix.h"

#include "launcher/child.h"
#include "launcher/exit_codes.h"
#include "launcher/files.h"
#include "launcher/problem.h"
#include "launcher/signals.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kivlode::launcher {
namespace {

namespace fs = std::filesystem;

// Written last into a prefix known to be whole.
constexpr const char* kWholeMark = ".kivlode-set-up";
// What an older launcher left in a prefix it had begun.
constexpr const char* kOldLock = ".kivlode-setup.lock";
// Wine takes these in no Windows path, and the prefix is Z:\ + its path.
constexpr const char* kCharactersWineRefuses = "\"\\*?|<>:";

[[noreturn]] void FailInterrupted()
{
    std::exit(kExitBySignal + EndingSignal());
}

// Where the path came from, for a message that names the setting.
std::string PrefixOrigin()
{
    if (std::getenv("KIVLODE_PREFIX") && *std::getenv("KIVLODE_PREFIX"))
        return "KIVLODE_PREFIX names it";
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data && *data == '/')
        return std::string("under XDG_DATA_HOME, ") + data;
    return "under HOME, " + HomeFolder();
}

[[noreturn]] void FailCannotMake(const std::string& prefix, const std::string& reason)
{
    Fail(kExitUnusableSetting, "the Wine prefix " + prefix + " (" + PrefixOrigin() + ") cannot be made: " + reason +
                                   "; set KIVLODE_PREFIX to a folder you may write");
}

std::string RegistryText(const Screen& screen, bool display)
{
    char dpi[16];
    std::snprintf(dpi, sizeof dpi, "%08x", screen.dpi);
    std::string text =
        "REGEDIT4\n\n"
        "[HKEY_CURRENT_USER\\Software\\Wine\\WineDbg]\n\"ShowCrashDialog\"=dword:00000000\n\n"
        "[HKEY_CURRENT_USER\\Control Panel\\Desktop]\n\"LogPixels\"=dword:" +
        std::string(dpi) + "\n\n";
    // With a display, kivlode.exe runs in a virtual desktop of the device
    // screen's size: a per-program setting rather than "explorer /desktop",
    // which would not hand back the program's exit code.
    if (display)
        text +=
            "[HKEY_CURRENT_USER\\Software\\Wine\\AppDefaults\\kivlode.exe\\Explorer]\n\"Desktop\"=\"kivLODE\"\n\n"
            "[HKEY_CURRENT_USER\\Software\\Wine\\Explorer\\Desktops]\n\"kivLODE\"=\"" +
            screen.size + "\"\n";
    else
        text += "[-HKEY_CURRENT_USER\\Software\\Wine\\AppDefaults\\kivlode.exe\\Explorer]\n";
    return text;
}

bool HasDisplay()
{
    return !Variable("DISPLAY").empty();
}

// The settings this start asks of the prefix are in place (user.reg is
// Wine's text form of HKEY_CURRENT_USER).
bool SettingsMatch(const std::string& prefix, const Screen& screen)
{
    const std::string user = Lower(ReadFile(prefix + "/user.reg"));
    if (user.empty())
        return false;
    char dpi[32];
    std::snprintf(dpi, sizeof dpi, "\n\"logpixels\"=dword:%08x", screen.dpi);
    if (user.find(dpi) == std::string::npos)
        return false;
    const bool has_desktop =
        user.find("\n[software\\\\wine\\\\appdefaults\\\\kivlode.exe\\\\explorer]") != std::string::npos;
    if (!HasDisplay())
        return !has_desktop;
    return has_desktop && user.find("\n\"kivlode\"=\"" + screen.size + "\"") != std::string::npos;
}

bool Ready(const std::string& prefix, const Screen* screen)
{
    return IsFile(prefix + "/" + kWholeMark) && (!screen || SettingsMatch(prefix, *screen));
}

int ApplySettings(const Screen& screen)
{
    const std::string folder = Variable("TMPDIR").empty() ? "/tmp" : Variable("TMPDIR");
    std::string path = folder + "/kivlode-settings-XXXXXX.reg";
    const int file = mkstemps(path.data(), 4);
    if (file < 0)
        return 1;
    const std::string text = RegistryText(screen, HasDisplay());
    const bool written = write(file, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(file);
    const int code = written ? RunTool({"wine", "regedit", "/S", "Z:" + path}, 120) : 1;
    unlink(path.c_str());
    return code;
}

// The set-up's desktop process ends a moment after it, and a program that
// starts meanwhile waits 10 s for the desktop: with no program of the
// prefix running, let the set-up wind down whole first.
void WindDown()
{
    if (RunTool({"wineserver", "-w"}, 60) == 0)
        return;
    RunTool({"wineserver", "-k"}, 30);
    RunTool({"wineserver", "-w"}, 60);
}

void EndServerOf(const std::string& prefix)
{
    const std::string saved = Variable("WINEPREFIX");
    setenv("WINEPREFIX", prefix.c_str(), 1);
    RunTool({"wineserver", "-k"}, 30);
    setenv("WINEPREFIX", saved.c_str(), 1);
}

void RemoveAside(const std::string& aside)
{
    EndServerOf(aside);
    std::error_code ignored;
    fs::remove_all(aside, ignored);
}

// Sets up the prefix in the folder aside; "" or which step failed.
std::string SetUpAside(const std::string& aside, const Screen& screen)
{
    const std::string saved = Variable("WINEPREFIX");
    setenv("WINEPREFIX", aside.c_str(), 1);
    std::string failed;
    const int boot = RunTool({"wineboot", "-i"}, 300);
    if (boot == 124)
        failed = "wineboot -i did not end within 300 s";
    else if (boot > kExitBySignal && EndingSignal())
        failed = "interrupted";
    else if (boot != 0)
        failed = "wineboot -i ended with " + std::to_string(boot);
    else if (const int applied = ApplySettings(screen); applied != 0)
        failed = "regedit, writing the prefix's settings, ended with " + std::to_string(applied);
    else
        WindDown();
    setenv("WINEPREFIX", saved.c_str(), 1);
    return failed;
}

// A new prefix is made aside and moved into place whole: a set-up cut short
// (Ctrl-C, a kill, a machine that sleeps) leaves no half prefix, only a
// folder aside that the next set-up clears away.
void CreatePrefix(const std::string& prefix, const Screen& screen)
{
    const std::string parent = FolderOf(prefix), stale_start = "." + NameOf(prefix) + ".setting-up.";
    if (DIR* folder = opendir(parent.c_str())) {
        while (dirent* entry = readdir(folder)) {
            if (std::string(entry->d_name).rfind(stale_start, 0) == 0)
                RemoveAside(parent + "/" + entry->d_name);
        }
        closedir(folder);
    }
    std::fprintf(stderr, "kivlode: setting up the Wine prefix %s (once)\n", prefix.c_str());
    std::string aside = parent + "/" + stale_start + "XXXXXX";
    if (!mkdtemp(aside.data()))
        FailCannotMake(prefix, std::string("a folder beside it cannot be made: ") + std::strerror(errno));
    const std::string failed = SetUpAside(aside, screen);
    if (!failed.empty() || EndingSignal()) {
        RemoveAside(aside);
        if (EndingSignal())
            FailInterrupted();
        Fail(kExitWineFailed, "setting up the Wine prefix " + prefix + " failed (" + failed + "); start kivlode again");
    }
    std::ofstream(aside + "/" + kWholeMark).close();
    unlink((prefix + "/" + kOldLock).c_str());
    rmdir(prefix.c_str());
    if (rename(aside.c_str(), prefix.c_str()) != 0) {
        const std::string reason = std::strerror(errno);
        RemoveAside(aside);
        FailCannotMake(prefix, reason);
    }
}

// A prefix without the mark comes from an older launcher, whose set-up may
// have been cut short: whole when Wine can update it, which also restores
// the system files it lacks where Wine still starts.
void CheckPrefix(const std::string& prefix)
{
    if (RunTool({"wineboot", "-u"}, 120) == 0) {
        std::ofstream(prefix + "/" + kWholeMark).close();
        return;
    }
    RunTool({"wineserver", "-k"}, 30);
    if (EndingSignal())
        FailInterrupted();
    const std::string quoted = ShellQuoted(prefix);
    Fail(kExitWineFailed, "the Wine prefix " + prefix +
                              " is damaged: Wine cannot start in it (its set-up was cut short?). Move it away (mv " +
                              quoted + " " + quoted + ".damaged) and start kivlode again, which sets up a new one");
}

enum class Found { kNothing, kWhole, kOlder, kOther };

// What is at the prefix's path: nothing (or an empty folder, or an older
// launcher's lock alone), a kivLODE prefix, or something else.
Found WhatIsThere(const std::string& prefix)
{
    struct stat info;
    if (stat(prefix.c_str(), &info) != 0)
        return Found::kNothing;
    if (!S_ISDIR(info.st_mode))
        return Found::kOther;
    if (IsFile(prefix + "/" + kWholeMark))
        return Found::kWhole;
    bool empty = true;
    if (DIR* folder = opendir(prefix.c_str())) {
        while (dirent* entry = readdir(folder)) {
            const std::string name = entry->d_name;
            if (name != "." && name != ".." && name != kOldLock)
                empty = false;
        }
        closedir(folder);
    }
    if (empty)
        return Found::kNothing;
    // Only kivLODE puts anything at its own default place: what is there
    // is an older launcher's prefix, whole or cut short. Elsewhere a Wine
    // prefix is kivLODE's only when its settings say so; another
    // program's prefix, or a folder of documents, is left alone.
    if (Variable("KIVLODE_PREFIX").empty())
        return Found::kOlder;
    const std::string user = Lower(ReadFile(prefix + "/user.reg"));
    if (user.find("\\\\kivlode.exe\\\\") != std::string::npos ||
        ReadFile(prefix + "/system.reg").find("[Software\\\\Orm Instruments\\\\kivLODE]") != std::string::npos)
        return Found::kOlder;
    return Found::kOther;
}

// The folder that holds the prefix, made when missing.
void MakeParent(const std::string& prefix)
{
    const std::string parent = FolderOf(prefix);
    std::string place = prefix;
    while (!Exists(place) && place != "/")
        place = FolderOf(place);
    struct stat info;
    if (stat(place.c_str(), &info) == 0 && !S_ISDIR(info.st_mode))
        FailCannotMake(prefix, place + " is a file, not a folder");
    std::error_code error;
    fs::create_directories(parent, error);
    if (error)
        FailCannotMake(prefix, error.message());
    if (!Exists(prefix) && access(parent.c_str(), W_OK) != 0)
        FailCannotMake(prefix, parent + " may not be written");
}

// Two starts at once set the prefix up once: the second waits for the
// first, then finds it ready. The lock is the open folder that holds the
// prefix, closed on exec so that no Wine process (a persistent server
// would hold it for good) inherits it.
int LockParent(const std::string& prefix)
{
    const std::string parent = FolderOf(prefix);
    const int lock = open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (lock < 0)
        FailCannotMake(prefix, parent + " cannot be opened: " + std::strerror(errno));
    while (flock(lock, LOCK_EX | LOCK_NB) != 0) {
        pollfd signals = {SignalDescriptor(), POLLIN, 0};
        if (poll(&signals, 1, 100) > 0 && ReadSignals() != 0)
            FailInterrupted();
    }
    return lock;
}

}  // namespace

std::string PrefixPath()
{
    std::string prefix = Variable("KIVLODE_PREFIX");
    if (prefix.empty()) {
        std::string data = Variable("XDG_DATA_HOME");
        if (data.empty() || data[0] != '/')
            data = HomeFolder() + "/.local/share";
        prefix = data + "/kivlode/wine";
    }
    if (prefix[0] != '/')
        Fail(kExitUnusableSetting, "KIVLODE_PREFIX must be an absolute path, not '" + prefix + "'");
    while (prefix.size() > 1 && prefix.back() == '/')
        prefix.pop_back();
    if (prefix == "/")
        Fail(kExitUnusableSetting,
             "the Wine prefix cannot be / (" + PrefixOrigin() + "); set KIVLODE_PREFIX to a folder of its own");
    for (unsigned char c : prefix) {
        if (std::strchr(kCharactersWineRefuses, c) || c < 0x20 || c == 0x7f)
            Fail(kExitUnusableSetting, "the Wine prefix " + prefix + " (" + PrefixOrigin() + ") holds '" +
                                           (c < 0x20 || c == 0x7f ? std::string("a control character")
                                                                  : std::string(1, static_cast<char>(c))) +
                                           "', which Wine takes in no path; set KIVLODE_PREFIX to a folder "
                                           "whose path has none of \" \\ * ? | < > :");
    }
    // A prefix that is a link is set up where it leads, the link kept.
    struct stat info;
    if (lstat(prefix.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
        std::error_code error;
        const fs::path target = fs::weakly_canonical(prefix, error);
        if (!error)
            prefix = target.string();
    }
    return prefix;
}

void SetWineEnvironment(const std::string& prefix)
{
    setenv("WINEPREFIX", prefix.c_str(), 1);
    if (Variable("WINEDEBUG").empty())
        setenv("WINEDEBUG", "-all", 1);
    setenv("WINEARCH", "win64", 1);
    // No Mono or Gecko installer prompts; and never the menu builder, which
    // would put menus, file types and their folders into the user's desktop,
    // even beside overrides of the user's own.
    std::string overrides = Variable("WINEDLLOVERRIDES");
    if (overrides.rfind("winemenubuilder.exe=d;", 0) != 0)
        overrides = "winemenubuilder.exe=d;" + (overrides.empty() ? std::string("mscoree,mshtml=") : overrides);
    setenv("WINEDLLOVERRIDES", overrides.c_str(), 1);
}

void PreparePrefix(const std::string& prefix, const Screen* screen)
{
    if (Ready(prefix, screen))
        return;
    const Screen fallback = *ScreenNamed("qvga");
    const Screen& wanted = screen ? *screen : fallback;
    MakeParent(prefix);
    const int lock = LockParent(prefix);
    if (!Ready(prefix, screen)) {
        switch (WhatIsThere(prefix)) {
        case Found::kNothing:
            CreatePrefix(prefix, wanted);
            break;
        case Found::kOlder:
            CheckPrefix(prefix);
            break;
        case Found::kOther:
            Fail(kExitUnusableSetting, "the Wine prefix " + prefix + " (" + PrefixOrigin() +
                                           ") holds files that are not kivLODE's Wine prefix, which is made only "
                                           "in a new or empty folder; set KIVLODE_PREFIX to another");
        case Found::kWhole:
            break;
        }
        if (screen && !SettingsMatch(prefix, *screen)) {
            // A server of our own is wound down after, so the settings are on disk.
            const bool own_server = RunTool({"wineserver"}, 30) == 0;
            ApplySettings(*screen);
            if (own_server)
                WindDown();
        }
    }
    close(lock);
    if (EndingSignal())
        FailInterrupted();
}

}  // namespace kivlode::launcher
