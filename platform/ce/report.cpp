/*
 * Sends a problem as one line of text to standard error, the debugger's output and a log file of
 * bounded size. ReportProblem writes to standard error and passes the same words to LogProblem,
 * which can also be called alone to leave standard error out. The log is shared between processes,
 * so opening, appending and trimming happen under one named mutex. A step that fails on the way is
 * not reported, and the line may then be missing from that place.
 */
#include "platform/ce/report.h"

#include "platform/ce/environment.h"
#include "platform/ce/shared_object.h"
#include "platform/ce/utf8.h"

#include <shlobj.h>

#include <cwctype>
#include <string>
#include <vector>

namespace kivlode::ce {
namespace {

constexpr wchar_t kLogMutexName[] = L"kivLODE.ProblemLog";
constexpr DWORD kLogWaitMs = 5000;

void WriteStandardError(const std::wstring& line)
{
    HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    if (error == nullptr || error == INVALID_HANDLE_VALUE)
        return;
    DWORD written = 0;
    DWORD mode = 0;
    // Character devices other than consoles exist too, so GetConsoleMode decides. A console takes
    // the UTF-16 text as it is; a file or pipe gets UTF-8 below.
    if (GetFileType(error) == FILE_TYPE_CHAR && GetConsoleMode(error, &mode)) {
        WriteConsoleW(error, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
        return;
    }
    const std::string bytes = Utf8(line);
    WriteFile(error, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

std::wstring TimeStamp()
{
    SYSTEMTIME now;
    GetSystemTime(&now);
    wchar_t text[64];
    swprintf(text, 64, L"%04u-%02u-%02u %02u:%02u:%02u UTC [%lu] ", now.wYear, now.wMonth, now.wDay, now.wHour,
             now.wMinute, now.wSecond, GetCurrentProcessId());
    return text;
}

// Keeps the newest half of the bound, from the start of a line.
void CutToNewestPart(HANDLE log)
{
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(log, &size) || size.QuadPart <= PROBLEM_LOG_LIMIT)
        return;
    const DWORD keep = PROBLEM_LOG_LIMIT / 2;
    LARGE_INTEGER from{};
    from.QuadPart = size.QuadPart - keep;
    std::vector<char> tail(keep);
    DWORD got = 0;
    if (!SetFilePointerEx(log, from, nullptr, FILE_BEGIN) || !ReadFile(log, tail.data(), keep, &got, nullptr))
        return;
    // The cut can fall inside a line or a UTF-8 character, so all up to the first line break is
    // dropped. A tail without one is kept whole.
    size_t start = 0;
    while (start < got && tail[start] != '\n')
        ++start;
    start = start < got ? start + 1 : 0;
    LARGE_INTEGER zero{};
    DWORD written = 0;
    // The tail is already in memory, so it can overwrite the file from the front; SetEndOfFile
    // then cuts at the position where that write ended.
    SetFilePointerEx(log, zero, nullptr, FILE_BEGIN);
    WriteFile(log, tail.data() + start, static_cast<DWORD>(got - start), &written, nullptr);
    SetEndOfFile(log);
}

// The mutex is created at the first call and its handle kept for the life of the process.
void AppendToLog(const std::wstring& line)
{
    // Not CreateMutexCE: a refusal would report itself here again.
    static HANDLE mutex = CreateMutexW(SharedObjectSecurity(), FALSE, kLogMutexName);
    if (mutex == nullptr)
        return;
    const DWORD wait = WaitForSingleObject(mutex, kLogWaitMs);
    // An abandoned mutex, whose owner ended without releasing it, still belongs to this thread now
    // and must be released like any other. After a timeout the line is dropped from the log.
    if (wait != WAIT_OBJECT_0 && wait != WAIT_ABANDONED)
        return;
    const std::wstring path = ProblemLogPath();
    CreateDirectoryW(path.substr(0, path.find_last_of(L'\\')).c_str(), nullptr);
    // Read access is for CutToNewestPart, which reads the tail back through this handle.
    HANDLE log = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (log != INVALID_HANDLE_VALUE) {
        const std::string bytes = Utf8(TimeStamp() + line + L"\r\n");
        LARGE_INTEGER zero{};
        DWORD written = 0;
        if (SetFilePointerEx(log, zero, nullptr, FILE_END))
            WriteFile(log, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
        CutToNewestPart(log);
        CloseHandle(log);
    }
    ReleaseMutex(mutex);
}

std::wstring ReportLine(const std::wstring& part, const std::wstring& text)
{
    return (part.empty() ? L"kivLODE: " : L"kivLODE " + part + L": ") + text;
}

bool IsHighSurrogate(wchar_t c)
{
    return c >= 0xD800 && c <= 0xDBFF;
}
bool IsLowSurrogate(wchar_t c)
{
    return c >= 0xDC00 && c <= 0xDFFF;
}

}  // namespace

void ReportProblem(const std::wstring& part, const std::wstring& text)
{
    WriteStandardError(ReportLine(part, text) + L"\n");
    LogProblem(part, text);
}

void LogProblem(const std::wstring& part, const std::wstring& text)
{
    const std::wstring line = ReportLine(part, text);
    OutputDebugStringW((line + L"\n").c_str());
    AppendToLog(line);
}

std::wstring ProblemLogPath()
{
    std::wstring folder;
    if (std::optional<std::wstring> set = EnvironmentValue(L"LOCALAPPDATA")) {
        folder = *set;
    } else {
        wchar_t known[MAX_PATH] = L"";
        SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, known);
        folder = known;
    }
    while (!folder.empty() && (folder.back() == L'\\' || folder.back() == L'/'))
        folder.pop_back();
    return folder + L"\\kivLODE\\kivlode.log";
}

// Control characters become '?', so foreign text cannot break a line of the log. Text over the
// limit loses its middle; a limit below 8 cuts nothing.
std::wstring Printable(const std::wstring& text, size_t limit)
{
    std::wstring shown = text;
    for (wchar_t& c : shown) {
        if (c < 0x20 || (c >= 0x7f && c < 0xa0))
            c = L'?';
    }
    if (shown.size() <= limit || limit < 8)
        return shown;
    // The dots take 3 of the limit: 10 leaves a head of 4 and a tail of 3.
    size_t head = (limit - 3 + 1) / 2;
    size_t tail = (limit - 3) / 2;
    // A surrogate pair split by the cut loses its other half too, so the result can be shorter
    // than the limit.
    if (IsHighSurrogate(shown[head - 1]))
        --head;
    if (IsLowSurrogate(shown[shown.size() - tail]))
        --tail;
    return shown.substr(0, head) + L"..." + shown.substr(shown.size() - tail);
}

std::wstring ErrorText(DWORD code)
{
    wchar_t text[512] = L"";
    DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text,
                                  512, nullptr);
    // FormatMessageW returns 0 for a code it has no text for, which leaves words empty and leads
    // to the plain number below.
    std::wstring words(text, length);
    // System messages end in a full stop and a line break, which would disturb the sentence they
    // are put into.
    while (!words.empty() && (std::iswspace(words.back()) || words.back() == L'.'))
        words.pop_back();
    if (words.empty())
        return L"error " + std::to_wstring(code);
    // "Connection refused" reads inside a sentence as "connection refused";
    // a word in capitals stays as it is.
    if (words.size() > 1 && std::iswupper(words[0]) && !std::iswupper(words[1]))
        words[0] = static_cast<wchar_t>(std::towlower(words[0]));
    return words;
}

}  // namespace kivlode::ce
