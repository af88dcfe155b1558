// Text out of a console program, as UTF-8 wherever it goes: a console gets
// it as UTF-16 through WriteConsoleW, a file or a pipe (and Wine's Linux
// terminal) the UTF-8 bytes themselves.
#pragma once

#include <string>

// Writes utf8 to standard output, as it is.
void PrintOut(const std::string& utf8);

// Writes "kivlode WORD: " and utf8 and a line end to standard error.
void PrintError(const char* word, const std::string& utf8);
