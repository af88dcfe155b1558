#pragma once
#include <string>

namespace kivlode::launcher {

// Where the Windows programs are: installed (bin/kivlode beside
// lib/kivlode/) or the source tree's build, made on first use.
struct Layout {
    std::string lib;   // the installed programs' folder, "" in the source tree
    std::string root;  // the source tree, "" when installed
};

Layout FindLayout();

// This launcher's own file; "" when it cannot be told.
std::string OwnPath();

// NAME.exe (kivlode or kivlode-cli): the file the variable OVERRIDE names
// when set, else the installed one, else the source tree's (CMake TARGET,
// in build/windows/DIR), built once. Ends the start with 2 when missing.
std::string ProgramPath(const Layout& layout, const std::string& name, const std::string& override_variable,
                        const std::string& target, const std::string& dir);

}  // namespace kivlode::launcher
