// The one way the program tells a person about a problem. Each report is
// one line, "kivLODE <part>: <text>", written to standard error when the
// process has one, to the debugger (OutputDebugString), and to the log
// file %LOCALAPPDATA%\kivLODE\kivlode.log, which keeps its newest part
// when it grows past a bound. Safe from any thread and from several
// processes at once.
#pragma once

#include <windows.h>

#include <string>

namespace kivlode::ce {

// part names the piece that reports: "GPS", "shell"; empty for the
// program itself ("kivLODE: ...").
void ReportProblem(const std::wstring& part, const std::wstring& text);

// The same line to the debugger and the log only, for a problem that is
// already told where a person sees it (a bubble, a command's own message).
void LogProblem(const std::wstring& part, const std::wstring& text);

// Where the log is: %LOCALAPPDATA%\kivLODE\kivlode.log.
std::wstring ProblemLogPath();

// The log stays under this many bytes; past it, the oldest lines go.
inline constexpr DWORD PROBLEM_LOG_LIMIT = 64 * 1024;

// A value echoed in a message: control characters as '?', and cut to
// limit characters, with "..." in the middle, so a long value still shows
// how it begins and ends.
std::wstring Printable(const std::wstring& text, size_t limit = 80);

// The system's words for an error code ("connection refused"), or
// "error N" where it has none.
std::wstring ErrorText(DWORD code);

}  // namespace kivlode::ce
