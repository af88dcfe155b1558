#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kivlode::launcher {

// The words, each once: the program's own (none, -GETLOC in any case), the
// launcher's, and those kivlode-cli.exe answers.
inline constexpr std::string_view kWords[] = {"where",  "status", "record",    "undo",        "link",
                                              "config", "--help", "--version", "--uninstall", "-GETLOC"};

struct Command {
    std::string word;  // "" for the guidance window
    bool json = false;
    bool qr = false;
    bool gpx = false;
    bool watch = false;
    std::optional<int> timeout_s;
    bool unset = false;  // link --unset, config NAME --unset
    std::vector<std::string> operands;
};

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
