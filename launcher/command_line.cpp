/*
 * Turns the arguments into a checked Command, or ends the process with one line on stderr.
 * ParseCommandLine settles the word first and then reads the rest by that word's own rules;
 * whatever does not fit goes to RefuseOption or RefuseUsage, which do not come back, so the code
 * after a refusal can rely on the check. NearestWord supplies the suggestion in those messages,
 * and Shown makes the user's text fit to print. Values are checked here as far as their form goes,
 * while the operands of link, car and config are passed on as typed.
 */
#include "launcher/command_line.h"

#include "launcher/exit_codes.h"
#include "launcher/files.h"
#include "launcher/limit_time.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace kivlode::launcher {
namespace {

// The messages in ParseCommandLine and the usage text write these bounds out as digits, so a
// change here needs one there.
constexpr int kMostTimeoutS = 86400;
constexpr double kMostArriveM = 20000000;

// The optimal string alignment distance: edits, each one character put in,
// taken out, changed, or two beside each other swapped.
size_t EditDistance(std::string_view first, std::string_view second)
{
    // Both words are put in lower case first, so a slip in case alone costs nothing: 'Status' is
    // at distance 0 from 'status'.
    const std::string a = Lower(first), b = Lower(second);
    const size_t n = a.size(), m = b.size();
    // One flat table, row by row: at(i, j) is the distance between the first i characters of a and
    // the first j of b. The extra row and column stand for the empty beginnings.
    std::vector<size_t> d((n + 1) * (m + 1));
    auto at = [&](size_t i, size_t j) -> size_t& { return d[i * (m + 1) + j]; };
    // Against an empty beginning the distance is its length, as each character must be taken out
    // or put in.
    for (size_t i = 0; i <= n; ++i)
        at(i, 0) = i;
    for (size_t j = 0; j <= m; ++j)
        at(0, j) = j;
    for (size_t i = 1; i <= n; ++i) {
        for (size_t j = 1; j <= m; ++j) {
            const size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
            // The three ways to get here: take out a character of a, put in one of b, or change
            // one into the other, which is free when they are equal.
            at(i, j) = std::min({at(i - 1, j) + 1, at(i, j - 1) + 1, at(i - 1, j - 1) + cost});
            // A swap of neighbours counts as one edit instead of two changes. For 'stauts' and
            // 'status' the crossed letters match at i = j = 5, so the cell is at(3, 3) + 1 = 1,
            // and the last s adds nothing.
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
    // Five digits at most keep atoi well inside an int, and the range is tested after it: 99999
    // gets this far and is refused below. '00010' is taken as 10, while '086400' is refused for
    // its length.
    if (text.empty() || text.size() > 5 || !std::all_of(text.begin(), text.end(), ::isdigit))
        return std::nullopt;
    const int seconds = std::atoi(std::string(text).c_str());
    if (seconds < 1 || seconds > kMostTimeoutS)
        return std::nullopt;
    return seconds;
}

}  // namespace

std::optional<double> ParseMetres(std::string_view text)
{
    // Without a point, find gives npos and the whole text becomes the whole part. '12.5' splits
    // into '12' and '5'; in '1.2.3' the fraction is '2.3', whose point is no digit, so it is
    // refused.
    const size_t point = text.find('.');
    const std::string_view whole = text.substr(0, point);
    const std::string_view fraction = point == std::string_view::npos ? "" : text.substr(point + 1);
    const auto digits = [](std::string_view part) { return std::all_of(part.begin(), part.end(), ::isdigit); };
    // strtod alone would also take signs, exponents, hex and 'inf', so the form is settled before
    // it is called. Digits are needed on both sides of a point: '.5' and '5.' are refused.
    if (text.size() > 32 || whole.empty() || !digits(whole) || (point != std::string_view::npos && fraction.empty()) ||
        !digits(fraction))
        return std::nullopt;
    const double metres = std::strtod(std::string(text).c_str(), nullptr);
    // Zero has a valid form, as in '0' or '0.0', and is turned away here.
    if (!(metres > 0 && metres <= kMostArriveM))
        return std::nullopt;
    return metres;
}

namespace {

// Does not return, as each path ends in RefuseUsage. Callers pass a known option only when it was
// given before, which is why finding it in the list is enough to say that it is given twice. An
// argument without a leading dash is answered first, since it is no option at all.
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
    // The work is done byte by byte, through unsigned char because isprint is undefined for
    // negative values.
    for (unsigned char c : text)
        shown += std::isprint(c) ? static_cast<char>(c) : '?';
    // The cut leaves 37 characters and three dots, 40 in all; a text of exactly 40 stays whole.
    if (shown.size() > 40)
        shown = shown.substr(0, 37) + "...";
    return shown;
}

std::string NearestWord(std::string_view word, const std::vector<std::string_view>& known)
{
    // The table in EditDistance grows with the length of both words, so a very long argument is
    // not compared at all.
    if (word.size() > 40)
        return {};
    std::string nearest;
    // Starting at 3 lets in distances up to 2. The comparison is strict, so of two equally near
    // words the first in the list stays.
    size_t best = 3;
    for (std::string_view candidate : known) {
        const size_t distance = EditDistance(word, candidate);
        // Two edits would turn nearly any short word into another: 'bat' is two from 'car' and
        // gets no suggestion, while 'cat' is one away and does. From four letters on, two edits
        // are allowed.
        if (distance < best && (distance <= 1 || candidate.size() >= 4)) {
            best = distance;
            nearest = candidate;
        }
    }
    return nearest;
}

void RefuseUsage(std::string_view word, std::string_view message, std::string_view nearest)
{
    // An empty word means that the word itself was not understood, so the message starts with the
    // program's name alone.
    std::string line = word.empty() ? "kivlode: " : "kivlode " + std::string(word) + ": ";
    line += message;
    line += nearest.empty() ? "; see kivlode --help" : "; did you mean '" + std::string(nearest) + "'?";
    std::fprintf(stderr, "%s\n", line.c_str());
    std::exit(kExitUsage);
}

Command ParseCommandLine(const std::vector<std::string>& arguments)
{
    Command command;
    // The default Command, with its empty word, stands for a call without arguments.
    if (arguments.empty())
        return command;
    const std::string& first = arguments[0];
    const std::vector<std::string> rest(arguments.begin() + 1, arguments.end());
    const std::vector<std::string_view> words(std::begin(kWords), std::end(kWords));
    // Other spellings are brought to one form here, -h to --help and any case of -getloc to
    // -GETLOC, so the comparisons below can be exact. The search in kWords does heed case:
    // 'Status' is not accepted, only suggested as 'status'.
    if (first == "-h")
        command.word = "--help";
    else if (IsGetloc(first))
        command.word = "-GETLOC";
    else if (std::find(words.begin(), words.end(), first) != words.end())
        command.word = first;
    else
        RefuseUsage("", "'" + Shown(first) + "' is not a kivlode word", NearestWord(first, words));

    const std::string& word = command.word;
    // These words take nothing, so the first extra argument is refused, with an empty list of
    // options to choose from.
    if (word == "--help" || word == "--version" || word == "--uninstall" || word == "-GETLOC" || word == "undo") {
        if (!rest.empty())
            RefuseOption(word, rest[0], {});
    } else if (word == "record") {
        for (size_t i = 0; i < rest.size(); ++i) {
            const bool is_for = rest[i] == "--for", is_until = rest[i] == "--until";
            // The order of the tests picks the message. An unknown option or the same one twice is
            // caught here; '--for 45m --until 18:30' passes this test at --until and is stopped by
            // the next one, because a limit is already set.
            if ((!is_for && !is_until) || (is_for && command.limit_for) || (is_until && command.limit_until))
                RefuseOption(word, rest[i], {"--for", "--until"});
            if (command.limit_for || command.limit_until)
                RefuseUsage(word, "--for and --until each set the time limit; give one");
            if (i + 1 >= rest.size())
                RefuseUsage(word, is_for ? "--for takes a duration, such as 90s, 45m, 2h or 1h30m"
                                         : "--until takes a time of day, HH:MM");
            std::string problem;
            // The step of i takes the value out of the loop, so it is not read as an option next.
            const std::string& value = rest[++i];
            // The value is parsed only to be checked, and command keeps its text. A value made up
            // of nothing but 0, h, m and s, such as '0m', looks like a wish for no limit, so the
            // message adds how to get that.
            if (is_for && !ParseDuration(value, &problem))
                RefuseUsage(word, "--for: " + problem +
                                      (value.find_first_not_of("0hms") == std::string::npos
                                           ? "; kivlode record without --for keeps no limit"
                                           : ""));
            if (is_until && !NextLocalTime(value, time(nullptr), &problem))
                RefuseUsage(word, "--until: " + problem);
            (is_for ? command.limit_for : command.limit_until) = value;
        }
    } else if (word == "where") {
        // Each a way to show the place: one of them; or the limit cleared.
        const std::vector<std::string_view> forms = {"--json", "--gpx", "--qr", "--clear-limit"};
        for (const std::string& option : rest) {
            if (std::find(forms.begin(), forms.end(), option) == forms.end())
                RefuseOption(word, option, forms);
            // One option is the most that gets past this test, even when the same one is repeated.
            // That is why the four assignments below may overwrite the flags outright: they were
            // all false.
            if (command.json || command.gpx || command.qr || command.clear_limit)
                RefuseUsage(word, option == "--clear-limit" || command.clear_limit
                                      ? "--clear-limit takes no other option"
                                      : "--json, --gpx and --qr are ways to show the place; give one");
            command.clear_limit = option == "--clear-limit";
            command.json = option == "--json";
            command.gpx = option == "--gpx";
            command.qr = option == "--qr";
        }
    } else if (word == "status") {
        for (size_t i = 0; i < rest.size(); ++i) {
            // Each branch asks that its option is not yet set, so a repeated one falls through to
            // RefuseOption at the end, which says that it is given twice.
            if (rest[i] == "--json" && !command.json) {
                command.json = true;
            } else if (rest[i] == "--watch" && !command.watch) {
                command.watch = true;
            } else if (rest[i] == "--timeout" && !command.timeout_s) {
                // The program and the run's bound read the seconds alike.
                if (i + 1 >= rest.size())
                    RefuseUsage(word, "--timeout takes whole seconds, 1 to 86400");
                // A refused value leaves timeout_s empty, which the next line turns into the usage
                // error; once past it the option counts as given.
                command.timeout_s = ParseSeconds(rest[++i]);
                if (!command.timeout_s)
                    RefuseUsage(word, "--timeout takes whole seconds, 1 to 86400, not '" + Shown(rest[i]) + "'");
            } else if (rest[i] == "--arrive" && !command.arrive_m) {
                // METRES may be left out; what follows is then an option.
                command.arrive_m = kDefaultArriveM;
                // Only a following word that starts with two dashes is left for the loop.
                // '--arrive --json' therefore keeps the default, while '--arrive -5' is read as
                // METRES and refused by ParseMetres.
                if (i + 1 < rest.size() && rest[i + 1].rfind("--", 0) != 0) {
                    command.arrive_m = ParseMetres(rest[++i]);
                    if (!command.arrive_m)
                        RefuseUsage(word,
                                    "--arrive takes metres, more than 0 up to 20000000, not '" + Shown(rest[i]) + "'");
                }
            } else {
                RefuseOption(word, rest[i], {"--json", "--watch", "--timeout", "--arrive"});
            }
        }
        // Tested after the loop so that --watch may stand before or after --arrive.
        if (command.arrive_m && !command.watch)
            RefuseUsage(word, "--arrive follows the fix: give --watch too");
    } else if (word == "link") {
        // --unset is seen only in first place and is counted in rest, so two arguments mean the
        // option and one port. Readers of the operands find one with unset, and the port and then
        // the device without it.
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
    } else if (word == "car") {
        if (rest.size() != 1)
            RefuseUsage(word, "it takes the car's Bluetooth address, or --off: kivlode car ADDRESS | --off");
        // Text with a leading dash is answered as an option here; any other text goes through
        // unchecked, and CarWord tests whether it is an address.
        if (rest[0].starts_with("-") && rest[0] != "--off")
            RefuseOption(word, rest[0], {"--off"});
        command.off = rest[0] == "--off";
        if (!command.off)
            command.operands = rest;
    } else if (word == "config") {
        if (rest.size() > 2)
            RefuseUsage(word, "too many arguments");
        command.operands = rest;
        // --unset counts only in second place: 'config gps --unset' leaves the one operand 'gps'
        // with unset true, and a lone '--unset' is taken for a NAME. Readers must look at unset to
        // tell this from 'config gps', which has the same operands.
        command.unset = rest.size() == 2 && rest[1] == "--unset";
        if (command.unset)
            command.operands.pop_back();
    }
    return command;
}

std::string UsageText()
{
    // Values set in code are repeated here by hand, such as the 20 metres of kDefaultArriveM, so
    // they have to be changed together.
    return R"(Usage: kivlode [WORD] [ARGS]
kivLODE records where you are and guides you back there.

  kivlode                    open the guidance window
  kivlode -GETLOC            record where you are; the bubble says how it went
                             (exit code 1, whatever came of it)
  kivlode record [--for DURATION | --until HH:MM]
                             record where you are, bubble and all; with a
                             parking time limit (DURATION like 90s, 45m, 2h,
                             1h30m; HH:MM the next such time of the local
                             clock), reminded of on the desktop when the
                             remind setting's time is left and when it has
                             run out; a record without one clears the old
                             limit; exit code 0 recorded (on disk), 3 no fix
                             in time, 4 the record could not be saved (the
                             registry refused it, or the disk would not take
                             it), 6 the record is busy, 2 the GPS source
                             setting is unusable, 1 recorded, but the time
                             limit could not be kept
  kivlode undo               bring back the place that the last record
                             replaced, once; exit code 0 brought back, 3
                             nothing to undo, 4 the record could not be
                             saved, 6 the record is busy
  kivlode where [--json | --gpx | --qr]
                             the recorded place (--gpx: a GPX document of
                             one waypoint; --qr: a QR code of its map link,
                             for a phone's camera), and its time limit and
                             the time left; exit code 0, 3
                             when nothing is recorded, 5 when the record is
                             damaged, 6 when another process holds it (it is
                             busy)
  kivlode where --clear-limit
                             end the time limit and its reminders; exit code
                             0, 1 when the limit file could not be written
  kivlode status [--json] [--watch [--arrive [METRES]]] [--timeout S]
                             a fix from the GPS source within S seconds (10 by
                             default), its accuracy, and the way from there to
                             the recorded place; --watch prints a line per new
                             fix until interrupted, or for S seconds when
                             given; --arrive ends the watch, printing
                             "arrived" (and a desktop notification says so),
                             the first time the way is METRES (20 by default)
                             or less after it was more than twice that; exit
                             code 0 with a fix (with --arrive: arrived), 3
                             with none in time (with --arrive: not arrived in
                             time, or no place recorded), 5 when the record
                             is damaged, 6 when it is busy, 2 when the GPS
                             source setting is unusable, 141 when the reader
                             of --watch has gone (a closed pipe)
  kivlode link COMn DEVICE   make serial port COMn the serial device DEVICE
                             (such as /dev/ttyUSB0) for kivLODE; exit code 0,
                             2 a bad port name or a device that is not a
                             serial port
  kivlode link --unset COMn  take serial port COMn out again
  kivlode config [NAME [VALUE | --unset]]
                             list the settings, their values and where each
                             came from; set NAME to VALUE (checked first: exit
                             code 2 when it cannot be used), or unset it
  kivlode car ADDRESS        from each login on, record where you are when the
                             Bluetooth device ADDRESS (the car) disconnects
                             and stays away 20 s; the notice offers Undo;
                             exit code 0, 2 not a Bluetooth address
                             (00:11:22:33:44:55), 1 the autostart entry could
                             not be written
  kivlode car --off          the car recorder no longer starts when you log in
  kivlode --uninstall        remove the installed kivlode; says what stays
  kivlode --help | --version

A word or option kivlode does not know, or a word used wrongly, exits 64.

Settings (NAME, its variable): gps, KIVLODE_GPS, the position source
(gpsd://HOST:PORT, by default gpsd://127.0.0.1:2947; serial:COMn[,BAUD];
file:PATH[,loop][,rate=N], played N times as fast, 0.01 to 1000); screen,
KIVLODE_SCREEN, qvga or vga; bubble, KIVLODE_BUBBLE, desktop (the desktop's
notifications, where a notification service answers) or device; remind,
KIVLODE_REMIND, how long before a time limit ends its reminder shows (a
DURATION, by default 10m).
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
