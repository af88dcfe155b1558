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

// kivlode-cli with these words, its standard output read whole.
int RunCompanionForOutput(const std::string& exe, const std::string& prefix, const std::vector<std::string>& words,
                          int bound_s, std::string* output);

// record, with a time limit or without (which clears the old one), once
// the prefix is ready; remind_s is the remind setting's.
int RecordWithLimit(const std::string& exe, const std::string& prefix, const Command& command, long remind_s,
                    int bound_s, const std::string& bus);
// where and where --json, with the record's time limit when it has one.
int ShowPlaceWithLimit(const std::string& exe, const std::string& prefix, const Command& command, int bound_s);
// where --clear-limit.
int ClearLimitWord();

int LinkWord(const Command& command);
int CarWord(const Layout& layout, const Command& command);
int ConfigWord(const Layout& layout, const Settings& settings, const Command& command);
int UninstallWord(const Layout& layout);

}  // namespace kivlode::launcher
