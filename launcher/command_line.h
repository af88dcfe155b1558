#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kivlode::launcher {

// The words, each once: the program's own (none, -GETLOC in any case), the
// launcher's, and those kivlode-cli.exe answers.
inline constexpr std::string_view kWords[] = {"where", "status", "record",  "undo",      "link",        "config",
                                              "car",   "--help", "--version", "--uninstall", "-GETLOC"};

struct Command {
    std::string word;  // "" for the guidance window
    bool json = false;
    bool qr = false;
    bool gpx = false;
    bool watch = false;
    std::optional<int> timeout_s;
    std::optional<double> arrive_m;          // status --watch --arrive [METRES]
    bool unset = false;                      // link --unset, config NAME --unset
    std::optional<std::string> limit_for;    // record --for DURATION, checked
    std::optional<std::string> limit_until;  // record --until HH:MM, checked
    bool clear_limit = false;                // where --clear-limit
    bool off = false;                        // car --off
    std::vector<std::string> operands;
};

// status --arrive without METRES.
inline constexpr double kDefaultArriveM = 20;

// METRES as kivlode-cli reads them too: digits, with a decimal fraction or
// without, more than 0 and at most 20000 km (half the way round the Earth).
std::optional<double> ParseMetres(std::string_view text);

// The command line parsed, or a usage error said in one line and exit 64.
Command ParseCommandLine(const std::vector<std::string>& arguments);

// A usage error: "kivlode WORD: MESSAGE", the nearest known word when one
// is near, and exit 64.
[[noreturn]] void RefuseUsage(std::string_view word, std::string_view message, std::string_view nearest = {});

// The known word nearest to word, when it is a slip of one or two edits.
std::string NearestWord(std::string_view word, const std::vector<std::string_view>& known);

// Text as a message can show it: nothing unprintable, 40 characters at most.
std::string Shown(std::string_view text);

std::string UsageText();

}  // namespace kivlode::launcher
