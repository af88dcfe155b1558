// kivlode-cli.exe WORD [OPTIONS]: the command-line words that need the
// program's own code. The launcher scripts/kivlode runs it for where,
// status, record and undo, and asks it about the GPS source setting (source).
#include <windows.h>

#include <cwchar>
#include <string>

#include "cli/commands.h"
#include "cli/console_output.h"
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
    if (command == "kivlode-cli") {
        return "Usage: kivlode-cli where [--json | --gpx]\n"
               "       kivlode-cli status [--json] [--watch [--arrive [METRES]]] [--timeout S]\n"
               "       kivlode-cli record\n"
               "       kivlode-cli undo\n"
               "       kivlode-cli source\n"
               "       kivlode-cli --help | --version\n";
    }
    const std::string indent = "       " + command;
    return "Usage: " + command + " where [--json | --gpx | --qr | --clear-limit]\n" + indent +
           " status [--json] [--watch [--arrive [METRES]]] [--timeout S]\n" + indent +
           " record [--for DURATION | --until HH:MM]\n" + indent + " undo\n" + indent + "\n" + indent +
           " -GETLOC\n" + indent + " link COMn DEVICE\n" + indent + " config [NAME [VALUE | --unset]]\n" + indent +
           " car ADDRESS | --off\n" + indent + " --help | --version\n";
}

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
    if (length == 0 || length > 5 || std::wcsspn(text, L"0123456789") != length)
        return false;
    const unsigned long seconds = std::wcstoul(text, nullptr, 10);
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
    const bool fraction = text[whole] == L'.' && text[whole + 1] != L'\0' &&
                          std::wcsspn(text + whole + 1, L"0123456789") == length - whole - 1;
    if (length > 32 || whole == 0 || (whole != length && !fraction))
        return false;
    const double value = std::wcstod(text, nullptr);
    if (!(value > 0 && value <= ARRIVE_MOST_METRES))
        return false;
    *metres = value;
    return true;
}

int Where(int argc, wchar_t** argv)
{
    if (argc > 3)
        return Usage("where", "takes one of --json and --gpx");
    PlaceForm form = PlaceForm::Text;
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
    bool timeoutGiven = false;
    DWORD timeoutMs = STATUS_DEFAULT_TIMEOUT_MS;
    double arriveMetres = 0;
    for (int i = 2; i < argc; ++i) {
        if (std::wcscmp(argv[i], L"--json") == 0) {
            json = true;
        } else if (std::wcscmp(argv[i], L"--watch") == 0) {
            watch = true;
        } else if (std::wcscmp(argv[i], L"--timeout") == 0) {
            if (i + 1 >= argc || !ParseSeconds(argv[i + 1], &timeoutMs))
                return Usage("status", "--timeout takes whole seconds, 1 to 86400");
            timeoutGiven = true;
            ++i;
        } else if (std::wcscmp(argv[i], L"--arrive") == 0) {
            // METRES may be left out; what follows is then an option.
            arriveMetres = ARRIVE_DEFAULT_METRES;
            if (i + 1 < argc && std::wcsncmp(argv[i + 1], L"--", 2) != 0 && !ParseMetres(argv[++i], &arriveMetres))
                return Usage("status", "--arrive takes metres, more than 0 up to 20000000, not '" +
                                           kivlode::ce::Utf8(argv[i]) + "'");
        } else {
            return Usage("status", "unknown option " + kivlode::ce::Utf8(argv[i]));
        }
    }
    if (arriveMetres > 0 && !watch)
        return Usage("status", "--arrive follows the fix: give --watch too");
    // Watching goes on until interrupted, unless a time is given.
    if (watch && !timeoutGiven)
        timeoutMs = 0;
    return RunStatus(json, watch, timeoutMs, arriveMetres);
}

int RunWord(int argc, wchar_t** argv)
{
    const std::wstring word = argc > 1 ? argv[1] : L"";
    if (word == L"where")
        return Where(argc, argv);
    if (word == L"status")
        return Status(argc, argv);
    if (word == L"record") {
        if (argc > 2)
            return Usage("record", "takes no options");
        return RunRecord();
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
