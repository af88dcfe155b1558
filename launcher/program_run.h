#pragma once
#include <optional>
#include <string>
#include <vector>

namespace kivlode::launcher {

struct ProgramRun {
    std::vector<std::string> argv;  // wine and what it runs
    std::optional<int> bound_s;     // none: as long as it takes
    bool end_when_reader_goes = false;
    std::string prefix;                 // whose Wine server the run needs
    std::string program_name;           // the .exe, to end with the run
    int output = 1;                     // the program's standard output
    bool names_desktop_window = false;  // gives Wine's desktop the program's name
};

// Runs the program and returns the launcher's exit code: the program's own;
// 128 + the signal when one ended the run (the program with it); 141 when
// the reader of standard output went (end_when_reader_goes); 69 when Wine
// could not carry the run out (past its bound, its server ended under it),
// after saying so on standard error.
int RunProgram(const ProgramRun& run);

}  // namespace kivlode::launcher
