#pragma once
// The words, each in its own file.
#include "launcher/command_line.h"
#include "launcher/layout.h"
#include "launcher/settings.h"

#include <string>
#include <vector>

namespace kivlode::launcher {

// The guidance window, -GETLOC, and kivlode-cli's where, status, record, undo.
int RunProgramWord(const Layout& layout, const Settings& settings, const Command& command,
                   const std::vector<std::string>& arguments);

// kivlode-cli's word source: the GPS setting as the program judges it.
// Its exit code, and its lines in *lines.
int AskSource(const Layout& layout, std::string* lines);

int LinkWord(const Command& command);
int ConfigWord(const Layout& layout, const Settings& settings, const Command& command);
int UninstallWord(const Layout& layout);

}  // namespace kivlode::launcher
