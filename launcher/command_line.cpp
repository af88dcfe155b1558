#include "launcher/command_line.h"

#include "launcher/exit_codes.h"
#include "launcher/files.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace kivlode::launcher {
namespace {

constexpr int kMostTimeoutS = 86400;

// The optimal string alignment distance: edits, each one character put in,
// taken out, changed, or two beside each other swapped.
size_t EditDistance(std::string_view first, std::string_view second)
{
    const std::string a = Lower(first), b = Lower(second);
    const size_t n = a.size(), m = b.size();
    std::vector<size_t> d((n + 1) * (m + 1));
    auto at = [&](size_t i, size_t j) -> size_t& { return d[i * (m + 1) + j]; };
    for (size_t i = 0; i <= n; ++i)
        at(i, 0) = i;
    for (size_t j = 0; j <= m; ++j)
        at(0, j) = j;
    for (size_t i = 1; i <= n; ++i) {
        for (size_t j = 1; j <= m; ++j) {
            const size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
            at(i, j) = std::min({at(i - 1, j) + 1, at(i, j - 1) + 1, at(i - 1, j - 1) + cost});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                at(i, j) = std::min(at(i, j), at(i - 2, j - 2) + 1);
        }
    }
    return at(n, m);
}

bool IsGetloc(std::string_view word)
{
    return Lower(word) == "-getloc";
}

// Whole seconds, digits only: what the program and the run's bound agree on.
std::optional<int> ParseSeconds(std::string_view text)
{
    if (text.empty() || text.size() > 5 || !std::all_of(text.begin(), text.end(), ::isdigit))
        return std::nullopt;
    const int seconds = std::atoi(std::string(text).c_str());
    if (seconds < 1 || seconds > kMostTimeoutS)
        return std::nullopt;
    return seconds;
}

void RefuseOption(const std::string& word, std::string_view option, const std::vector<std::string_view>& options)
{
    if (option.empty() || option[0] != '-')
        RefuseUsage(word,
                    "'" + Shown(option) + "' is not an argument that " + word + " takes" +
                        (options.empty() ? " (it takes none)" : ""),
                    NearestWord(option, options));
    if (std::find(options.begin(), options.end(), option) != options.end())
        RefuseUsage(word, std::string(option) + " is given twice");
    RefuseUsage(word, "unknown option " + Shown(option), NearestWord(option, options));
}

}  // namespace

std::string Shown(std::string_view text)
{
    std::string shown;
    for (unsigned char c : text)
        shown += std::isprint(c) ? static_cast<char>(c) : '?';
    if (shown.size() > 40)
        shown = shown.substr(0, 37) + "...";
    return shown;
}

std::string NearestWord(std::string_view word, const std::vector<std::string_view>& known)
{
    if (word.size() > 40)
        return {};
    std::string nearest;
    size_t best = 3;
    for (std::string_view candidate : known) {
        const size_t distance = EditDistance(word, candidate);
        if (distance < best && (distance <= 1 || candidate.size() >= 4)) {
            best = distance;
            nearest = candidate;
        }
    }
    return nearest;
}

void RefuseUsage(std::string_view word, std::string_view message, std::string_view nearest)
{
    std::string line = word.empty() ? "kivlode: " : "kivlode " + std::string(word) + ": ";
    line += message;
    line += nearest.empty() ? "; see kivlode --help" : "; did you mean '" + std::string(nearest) + "'?";
    std::fprintf(stderr, "%s\n", line.c_str());
    std::exit(kExitUsage);
}

Command ParseCommandLine(const std::vector<std::string>& arguments)
{
    Command command;
    if (arguments.empty())
        return command;
    const std::string& first = arguments[0];
    const std::vector<std::string> rest(arguments.begin() + 1, arguments.end());
    const std::vector<std::string_view> words(std::begin(kWords), std::end(kWords));
    if (first == "-h")
        command.word = "--help";
    else if (IsGetloc(first))
        command.word = "-GETLOC";
    else if (std::find(words.begin(), words.end(), first) != words.end())
        command.word = first;
    else
        RefuseUsage("", "'" + Shown(first) + "' is not a kivlode word", NearestWord(first, words));

    const std::string& word = command.word;
    if (word == "--help" || word == "--version" || word == "--uninstall" || word == "-GETLOC" || word == "record" ||
        word == "undo") {
        if (!rest.empty())
            RefuseOption(word, rest[0], {});
    } else if (word == "where") {
        // Each a way to show the place: one of them.
        const std::vector<std::string_view> forms = {"--json", "--gpx", "--qr"};
        for (const std::string& option : rest) {
            if (std::find(forms.begin(), forms.end(), option) == forms.end())
                RefuseOption(word, option, forms);
            if (command.json || command.gpx || command.qr)
                RefuseUsage(word, "--json, --gpx and --qr are ways to show the place; give one");
            command.json = option == "--json";
            command.gpx = option == "--gpx";
            command.qr = option == "--qr";
        }
    } else if (word == "status") {
        for (size_t i = 0; i < rest.size(); ++i) {
            if (rest[i] == "--json" && !command.json) {
                command.json = true;
            } else if (rest[i] == "--watch" && !command.watch) {
                command.watch = true;
            } else if (rest[i] == "--timeout" && !command.timeout_s) {
                // The program and the run's bound read the seconds alike.
                if (i + 1 >= rest.size())
                    RefuseUsage(word, "--timeout takes whole seconds, 1 to 86400");
                command.timeout_s = ParseSeconds(rest[++i]);
                if (!command.timeout_s)
                    RefuseUsage(word, "--timeout takes whole seconds, 1 to 86400, not '" + Shown(rest[i]) + "'");
            } else {
                RefuseOption(word, rest[i], {"--json", "--watch", "--timeout"});
            }
        }
    } else if (word == "link") {
        if (!rest.empty() && rest[0] == "--unset") {
            command.unset = true;
            if (rest.size() != 2)
                RefuseUsage(word, "--unset takes one serial port: kivlode link --unset COMn");
            command.operands = {rest[1]};
        } else {
            if (rest.size() != 2)
                RefuseUsage(word, "it takes a serial port and a device: kivlode link COMn DEVICE");
            command.operands = rest;
        }
    } else if (word == "config") {
        if (rest.size() > 2)
            RefuseUsage(word, "too many arguments");
        command.operands = rest;
        command.unset = rest.size() == 2 && rest[1] == "--unset";
        if (command.unset)
            command.operands.pop_back();
    }
    return command;
}

std::string UsageText()
{
    return R"(Usage: kivlode [WORD] [ARGS]
kivLODE records where you are and guides you back there.

  kivlode                    open the guidance window
  kivlode -GETLOC            record where you are; the bubble says how it went
                             (exit code 1, whatever came of it)
  kivlode record             record where you are, bubble and all; exit code
                             0 recorded (on disk), 3 no fix in time, 4 the
                             record could not be saved (the registry refused
                             it, or the disk would not take it), 6 the record
                             is busy, 2 the GPS source setting is unusable
  kivlode undo               bring back the place that the last record
                             replaced, once; exit code 0 brought back, 3
                             nothing to undo, 4 the record could not be
                             saved, 6 the record is busy
  kivlode where [--json | --gpx | --qr]
                             the recorded place (--gpx: a GPX document of
                             one waypoint; --qr: a QR code of its map link,
                             for a phone's camera); exit code 0, 3
                             when nothing is recorded, 5 when the record is
                             damaged, 6 when another process holds it (it is
                             busy)
  kivlode status [--json] [--watch] [--timeout S]
                             a fix from the GPS source within S seconds (10 by
                             default) and the way from there to the recorded
                             place; --watch prints a line per new fix until
                             interrupted, or for S seconds when given; exit
                             code 0 with a fix, 3 with none in time, 5 when
                             the record is damaged, 6 when it is busy, 2
                             when the GPS source setting is unusable, 141
                             when the reader of --watch has gone (a closed
                             pipe)
  kivlode link COMn DEVICE   make serial port COMn the serial device DEVICE
                             (such as /dev/ttyUSB0) for kivLODE; exit code 0,
                             2 a bad port name or a device that is not a
                             serial port
  kivlode link --unset COMn  take serial port COMn out again
  kivlode config [NAME [VALUE | --unset]]
                             list the settings, their values and where each
                             came from; set NAME to VALUE (checked first: exit
                             code 2 when it cannot be used), or unset it
  kivlode --uninstall        remove the installed kivlode; says what stays
  kivlode --help | --version

A word or option kivlode does not know, or a word used wrongly, exits 64.

Settings (NAME, its variable): gps, KIVLODE_GPS, the position source
(gpsd://HOST:PORT, by default gpsd://127.0.0.1:2947; serial:COMn[,BAUD];
file:PATH[,loop][,rate=N], played N times as fast, 0.01 to 1000); screen,
KIVLODE_SCREEN, qvga or vga; bubble, KIVLODE_BUBBLE, desktop (the desktop's
notifications, where a notification service answers) or device.
kivlode config keeps them in $XDG_CONFIG_HOME/kivlode/environment (by default
~/.config/kivlode/environment), NAME=VALUE lines; a variable set in the
environment wins over the file. KIVLODE_PREFIX is the Wine prefix (by default
~/.local/share/kivlode/wine).

Beside the exit codes above: 2 when a setting or the Wine prefix's path
cannot be used, 69 when Wine could not carry out the run (a damaged prefix,
a Wine server that ended during it, a run past its bound), 130 when it was
interrupted (Ctrl-C), 128 + N when signal N ended it.

Every problem is also written to the log, kivlode.log, in the prefix:
~/.local/share/kivlode/wine/drive_c/users/$USER/AppData/Local/kivLODE/kivlode.log
See man kivlode for more.
)";
}

}  // namespace kivlode::launcher
