// kivlode-cli.exe WORD [OPTIONS]: the command-line words that need the
// program's own code. The launcher scripts/kivlode runs it for where,
// status, record and undo, and asks it about the GPS source setting (source);
// the parking limit's scheduled task runs it for remind.
#include <windows.h>

#include <cwchar>
#include <optional>
#include <string>

#include "cli/commands.h"
#include "cli/console_output.h"
#include "limit/limit_input.h"
#include "platform/ce/report.h"
#include "platform/ce/utf8.h"
#include "platform/ce/wine.h"

namespace {

constexpr DWORD STATUS_DEFAULT_TIMEOUT_MS = 10000;
constexpr double ARRIVE_DEFAULT_METRES = 20;
// Half the way round the Earth: no way is longer.
constexpr double ARRIVE_MOST_METRES = 20000000;

// Under the launcher, which runs this program for some of its words, the
// usage is the launcher's, every word of it; run directly, kivlode-cli's own.
std::string UsageText()
{
    const std::string command = CommandName();
    // CommandName also gives this name when KIVLODE_COMMAND is empty or too long for its buffer.
    if (command == "kivlode-cli") {
        return "Usage: kivlode-cli where [--json | --gpx | --clear-limit]\n"
               "       kivlode-cli status [--json] [--watch [--arrive [METRES]]] [--timeout S]\n"
               "       kivlode-cli record [--for DURATION | --until HH:MM]\n"
               "       kivlode-cli undo\n"
               "       kivlode-cli source\n"
               "       kivlode-cli remind\n"
               "       kivlode-cli --help | --version\n";
    }
    // Seven spaces, the width of "Usage: ", put each further line under the first. The line that
    // holds indent alone is the command given without a word.
    const std::string indent = "       " + command;
    return "Usage: " + command + " where [--json | --gpx | --qr | --clear-limit]\n" + indent +
           " status [--json] [--watch [--arrive [METRES]]] [--timeout S]\n" + indent +
           " record [--for DURATION | --until HH:MM]\n" + indent + " undo\n" + indent + "\n" + indent +
           " -GETLOC\n" + indent + " link COMn DEVICE\n" + indent + " config [NAME [VALUE | --unset]]\n" + indent +
           " car ADDRESS | --off\n" + indent + " --help | --version\n";
}

// Hands back the exit code, so that a parser can refuse its arguments in one return statement. The
// problem goes to standard error and the usage to standard output.
int Usage(const char* word, const std::string& problem)
{
    PrintError(word, problem);
    PrintOut(UsageText());
    return EXIT_USAGE;
}

// Whole seconds, 1 to a day, in digits only: as the launcher reads them
// for the run's bound.
bool ParseSeconds(const wchar_t* text, DWORD* milliseconds)
{
    const size_t length = std::wcslen(text);
    // Five digits are enough for 86400 and keep wcstoul from overflowing. The digits test also
    // refuses the signs and leading spaces that wcstoul would accept.
    if (length == 0 || length > 5 || std::wcsspn(text, L"0123456789") != length)
        return false;
    const unsigned long seconds = std::wcstoul(text, nullptr, 10);
    // The largest value, 86400 seconds, is 86400000 milliseconds, which fits a DWORD. A 0 must not
    // get through, as RunStatus takes 0 for a watch without end.
    if (seconds < 1 || seconds > 86400)
        return false;
    *milliseconds = static_cast<DWORD>(seconds * 1000);
    return true;
}

// Digits, with a decimal fraction or without, more than 0 and at most half
// the way round the Earth: as the launcher reads them.
bool ParseMetres(const wchar_t* text, double* metres)
{
    const size_t length = std::wcslen(text);
    const size_t whole = std::wcsspn(text, L"0123456789");
    // For 2.5, whole is 1 and length 3, so one digit must follow the point, and one does. A point
    // with nothing after it, as in "5.", is no fraction.
    const bool fraction = text[whole] == L'.' && text[whole + 1] != L'\0' &&
                          std::wcsspn(text + whole + 1, L"0123456789") == length - whole - 1;
    // A number must start with a digit, so .5 is refused, and so are signs and exponents, which
    // wcstod would accept.
    if (length > 32 || whole == 0 || (whole != length && !fraction))
        return false;
    const double value = std::wcstod(text, nullptr);
    // Zero passes the digit tests, as 0 or 0.0, and is refused here; Status uses 0 to mean that
    // --arrive was not given.
    if (!(value > 0 && value <= ARRIVE_MOST_METRES))
        return false;
    *metres = value;
    return true;
}

int Where(int argc, wchar_t** argv)
{
    const bool clearLimit = argc > 2 && std::wcscmp(argv[2], L"--clear-limit") == 0;
    // argv holds the program and the word first, so more than 3 means at least two options. Both
    // places are looked at, so that --clear-limit is named in the message whichever of the first
    // two it is.
    if (argc > 3)
        return Usage("where", clearLimit || std::wcscmp(argv[3], L"--clear-limit") == 0
                                  ? "--clear-limit takes no other option"
                                  : "takes one of --json and --gpx");
    if (clearLimit)
        return RunClearLimit();
    PlaceForm form = PlaceForm::Text;
    // With no option at all argc is 2, the three tests fail and the form stays Text.
    if (argc == 3 && std::wcscmp(argv[2], L"--json") == 0)
        form = PlaceForm::Json;
    else if (argc == 3 && std::wcscmp(argv[2], L"--gpx") == 0)
        form = PlaceForm::Gpx;
    else if (argc == 3)
        return Usage("where", "unknown option " + kivlode::ce::Utf8(argv[2]));
    return RunWhere(form);
}

int Status(int argc, wchar_t** argv)
{
    bool json = false;
    bool watch = false;
    // Kept apart from the number, since --timeout 10 gives the same 10000 as the default, yet must
    // bound a watch.
    bool timeoutGiven = false;
    DWORD timeoutMs = STATUS_DEFAULT_TIMEOUT_MS;
    double arriveMetres = 0;
    for (int i = 2; i < argc; ++i) {
        if (std::wcscmp(argv[i], L"--json") == 0) {
            json = true;
        } else if (std::wcscmp(argv[i], L"--watch") == 0) {
            watch = true;
        } else if (std::wcscmp(argv[i], L"--timeout") == 0) {
            // The test for a next argument comes first, so a --timeout at the end of the line is
            // refused before argv is read past its last word.
            if (i + 1 >= argc || !ParseSeconds(argv[i + 1], &timeoutMs))
                return Usage("status", "--timeout takes whole seconds, 1 to 86400");
            timeoutGiven = true;
            ++i;
        } else if (std::wcscmp(argv[i], L"--arrive") == 0) {
            // METRES may be left out; what follows is then an option.
            arriveMetres = ARRIVE_DEFAULT_METRES;
            // The ++i happens only when the next argument does not start with two dashes, and then
            // argv[i] in the message is the refused value. So --arrive --json keeps 20 metres and
            // leaves --json for the next round, --arrive 50 takes 50, and --arrive -5 is refused
            // as metres.
            if (i + 1 < argc && std::wcsncmp(argv[i + 1], L"--", 2) != 0 && !ParseMetres(argv[++i], &arriveMetres))
                return Usage("status", "--arrive takes metres, more than 0 up to 20000000, not '" +
                                           kivlode::ce::Utf8(argv[i]) + "'");
        } else {
            return Usage("status", "unknown option " + kivlode::ce::Utf8(argv[i]));
        }
    }
    // Checked after the loop, so --watch may stand before or after --arrive.
    if (arriveMetres > 0 && !watch)
        return Usage("status", "--arrive follows the fix: give --watch too");
    // Watching goes on until interrupted, unless a time is given.
    if (watch && !timeoutGiven)
        timeoutMs = 0;
    return RunStatus(json, watch, timeoutMs, arriveMetres);
}

// record [--for DURATION | --until HH:MM], read as the launcher reads it,
// in the same words.
int Record(int argc, wchar_t** argv)
{
    // LimitKind::None also tells the loop that neither option has been read yet.
    RecordLimit limit{LimitKind::None, 0, {}};
    for (int i = 2; i < argc; ++i) {
        const std::string option = kivlode::ce::Utf8(argv[i]);
        const bool isFor = option == "--for";
        const bool isUntil = option == "--until";
        // For messages only; the comparisons use option as it was given.
        const std::string shown = kivlode::ce::Utf8(kivlode::ce::Printable(argv[i], 40));
        if (!isFor && !isUntil)
            return Usage("record", option.empty() || option[0] != '-'
                                       ? "'" + shown + "' is not an argument that record takes"
                                       : "unknown option " + shown);
        // Must come before the broader test below: --for 1h --for 2h is told that --for is given
        // twice, while --for 1h --until 19:30 gets to the message about giving one.
        if ((isFor && limit.kind == LimitKind::For) || (isUntil && limit.kind == LimitKind::Until))
            return Usage("record", option + " is given twice");
        if (limit.kind != LimitKind::None)
            return Usage("record", "--for and --until each set the time limit; give one");
        if (i + 1 >= argc)
            return Usage("record", isFor ? "--for takes a duration, such as 90s, 45m, 2h or 1h30m"
                                         : "--until takes a time of day, HH:MM");
        // Steps over the value, so the next round starts at the argument after it.
        const std::string value = kivlode::ce::Utf8(argv[++i]);
        std::string problem;
        if (isFor) {
            const std::optional<long> seconds = kivlode::limit::ParseDuration(value, &problem);
            // A refused value made up of nothing but zeros and unit letters, such as 0 or 0h0m,
            // looks like a wish for no limit, so the message adds how to get that. An empty value
            // gets the hint too.
            if (!seconds)
                return Usage("record", "--for: " + problem +
                                           (value.find_first_not_of("0hms") == std::string::npos
                                                ? "; " + CommandName() + " record without --for keeps no limit"
                                                : ""));
            limit = {LimitKind::For, *seconds, {}};
        } else {
            const std::optional<kivlode::limit::ClockTime> clock = kivlode::limit::ParseClockTime(value, &problem);
            if (!clock)
                return Usage("record", "--until: " + problem);
            limit = {LimitKind::Until, 0, *clock};
        }
    }
    return RunRecord(limit);
}

// Words are matched whole and by case. Those that appear only in the launcher's usage, such as
// link or car, end here as unknown words.
int RunWord(int argc, wchar_t** argv)
{
    // A missing word and an empty one both become the empty string, which the last line answers
    // with "which word?".
    const std::wstring word = argc > 1 ? argv[1] : L"";
    if (word == L"where")
        return Where(argc, argv);
    if (word == L"status")
        return Status(argc, argv);
    if (word == L"record")
        return Record(argc, argv);
    if (word == L"remind") {
        if (argc > 2)
            return Usage("remind", "takes no options");
        return RunRemind();
    }
    if (word == L"undo") {
        if (argc > 2)
            return Usage("undo", "takes no options");
        return RunUndo();
    }
    if (word == L"source") {
        if (argc > 2)
            return Usage("source", "takes no options");
        return RunSourceCommand();
    }
    if (word == L"--version") {
        // The texts are joined by the compiler, so KIVLODE_VERSION has to be defined as a string
        // literal.
        PrintOut("kivlode-cli " KIVLODE_VERSION "\n");
        return 0;
    }
    if (word == L"--help") {
        PrintOut(UsageText());
        return 0;
    }
    return Usage("cli", word.empty() ? "which word?" : "unknown word " + kivlode::ce::Utf8(word));
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    kivlode::ce::EndProcess(RunWord(argc, argv));
}
