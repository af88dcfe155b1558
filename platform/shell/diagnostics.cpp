/*
 * Sends one prefixed line as UTF-8 to stderr and as wide text to the debugger.
 */
#include "platform/shell/diagnostics.h"

#include <windows.h>

#include <cstdio>

namespace kivlode::shell {

void ReportProblem(const std::wstring& text)
{
    std::wstring line = L"kivLODE shell: " + text + L"\n";
    // The explicit length leaves the terminator out of the count; std::string supplies its own for
    // fputs.
    int size = WideCharToMultiByte(CP_UTF8, 0, line.data(), static_cast<int>(line.size()), nullptr, 0,
                                   nullptr, nullptr);
    std::string utf8(size, '\0');
    WideCharToMultiByte(CP_UTF8, 0, line.data(), static_cast<int>(line.size()), utf8.data(), size,
                        nullptr, nullptr);
    fputs(utf8.c_str(), stderr);
    fflush(stderr);
    OutputDebugStringW(line.c_str());
}

}  // namespace kivlode::shell
