/*
 * Sends UTF-8 text to standard output or standard error in the form its destination takes, and
 * names the command in front of error messages. PrintOut passes the result of the write on, while
 * PrintError and ReportError drop it.
 */
#include "cli/console_output.h"

#include <windows.h>

#include "platform/ce/report.h"
#include "platform/ce/utf8.h"

namespace {

bool Write(DWORD which, const std::string& utf8)
{
    const HANDLE handle = GetStdHandle(which);
    // Having no output handle or no text counts as written, so false is left for a write that
    // failed.
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE || utf8.empty())
        return true;
    DWORD mode = 0;
    DWORD written = 0;
    // This call succeeds only on a console handle, which makes it the test for one.
    if (GetConsoleMode(handle, &mode)) {
        // A console takes UTF-16, whatever its code page.
        const std::wstring wide = kivlode::ce::FromUtf8(utf8);
        return WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
    }
    return WriteFile(handle, utf8.data(), static_cast<DWORD>(utf8.size()), &written, nullptr);
}

}  // namespace

std::string CommandName()
{
    wchar_t name[64] = L"";
    const DWORD length = GetEnvironmentVariableW(L"KIVLODE_COMMAND", name, ARRAYSIZE(name));
    // When the value does not fit, the call returns the size it needs, so 63 characters is the
    // longest name taken.
    if (length == 0 || length >= ARRAYSIZE(name))
        return "kivlode-cli";
    return kivlode::ce::Utf8(name);
}

bool PrintOut(const std::string& utf8)
{
    return Write(STD_OUTPUT_HANDLE, utf8);
}

void PrintError(const char* word, const std::string& utf8)
{
    Write(STD_ERROR_HANDLE, CommandName() + " " + word + ": " + utf8 + "\n");
}

void ReportError(const char* word, const std::string& utf8)
{
    PrintError(word, utf8);
    kivlode::ce::LogProblem(kivlode::ce::FromUtf8(word), kivlode::ce::FromUtf8(utf8));
}
