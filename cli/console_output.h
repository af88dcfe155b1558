// Text out of a console program, as UTF-8 wherever it goes: a console gets
// it as UTF-16 through WriteConsoleW, a file or a pipe (and Wine's Linux
// terminal) the UTF-8 bytes themselves.
#pragma once

#include <string>

// Writes utf8 to standard output, as it is; false when it could not be
// written (its reader has gone).
bool PrintOut(const std::string& utf8);

// The name the user typed: the launcher runs this program for its own
// words and says so in KIVLODE_COMMAND; run directly, it is kivlode-cli.
std::string CommandName();

// Writes the command's name, " WORD: ", utf8 and a line end to standard
// error: for usage errors, and for problems the log has already.
void PrintError(const char* word, const std::string& utf8);

// PrintError, and the same problem into the program's log.
void ReportError(const char* word, const std::string& utf8);
