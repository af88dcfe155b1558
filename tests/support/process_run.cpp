/*
 * Runs a child process with its output and error sent into two pipes, and collects both until it
 * ends or the time is up. The child's path comes from the test executable's own folder, and its
 * environment is this process's with the caller's changes merged in. Waiting and reading take
 * turns in one loop, because a child that fills a pipe blocks on its write and would never exit.
 */
#include "tests/support/process_run.h"

#include <cwchar>
#include <map>

namespace kivlode_test {

std::wstring BesideTest(const std::wstring& file)
{
    // Room for the longest path Windows allows, then cut to the length returned. The folder is
    // kept with its last separator, so the file name can follow directly.
    std::wstring module(32768, L'\0');
    module.resize(GetModuleFileNameW(nullptr, module.data(), static_cast<DWORD>(module.size())));
    return module.substr(0, module.find_last_of(L"\\/") + 1) + file;
}

namespace {

std::wstring EnvironmentBlock(const std::vector<std::wstring>& changes)
{
    // Names compare without regard to case, as Windows treats them: a change to "Path" replaces an
    // inherited "PATH" and does not add a second entry.
    std::map<std::wstring, std::wstring,
             decltype([](const std::wstring& a, const std::wstring& b) { return _wcsicmp(a.c_str(), b.c_str()) < 0; })>
        variables;
    LPWCH current = GetEnvironmentStringsW();
    for (LPWCH entry = current; *entry; entry += wcslen(entry) + 1) {
        std::wstring text = entry;
        // The search starts at 1 because Windows keeps entries whose names begin with "=":
        // "=C:=C:\dir" splits into "=C:" and "C:\dir".
        size_t equals = text.find(L'=', 1);
        if (equals != std::wstring::npos)
            variables[text.substr(0, equals)] = text.substr(equals + 1);
    }
    FreeEnvironmentStringsW(current);
    for (const std::wstring& change : changes) {
        size_t equals = change.find(L'=');
        std::wstring name = change.substr(0, equals);
        std::wstring value = change.substr(equals + 1);
        if (value.empty())
            variables.erase(name);
        else
            variables[name] = value;
    }
    std::wstring block;
    for (const auto& [name, value] : variables)
        block += name + L"=" + value + L'\0';
    // Each entry carries its own null; this further one ends the block.
    block += L'\0';
    return block;
}

// Takes what the pipe holds now, without waiting for more.
void TakeAvailable(HANDLE pipe, std::string* into)
{
    DWORD available = 0;
    while (PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr) && available > 0) {
        std::string chunk(available, '\0');
        DWORD read = 0;
        if (!ReadFile(pipe, chunk.data(), available, &read, nullptr) || read == 0)
            return;
        into->append(chunk, 0, read);
    }
}

}  // namespace

ProcessResult RunBeside(const std::wstring& exe, const std::wstring& arguments,
                        const std::vector<std::wstring>& environment, DWORD timeoutMs)
{
    ProcessResult result;
    SECURITY_ATTRIBUTES inheritable{sizeof(inheritable), nullptr, TRUE};
    HANDLE outRead, outWrite, errRead, errWrite;
    CreatePipe(&outRead, &outWrite, &inheritable, 0);
    CreatePipe(&errRead, &errWrite, &inheritable, 0);
    // The child must inherit the write ends only, so the read ends, created inheritable like them,
    // are taken out of inheritance before it starts.
    SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(errRead, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = outWrite;
    startup.hStdError = errWrite;
    std::wstring path = BesideTest(exe);
    std::wstring commandLine = L"\"" + path + L"\" " + arguments;
    std::wstring block = EnvironmentBlock(environment);
    PROCESS_INFORMATION process{};
    BOOL started = CreateProcessW(path.c_str(), commandLine.data(), nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT,
                                  block.data(), nullptr, &startup, &process);
    // The child has its own copies by now. These are closed whether or not it started, so that
    // this process does not keep the pipes open for writing.
    CloseHandle(outWrite);
    CloseHandle(errWrite);
    if (started) {
        // Wine's desktop process, started by the child's first window,
        // inherits the child's standard handles and outlives it: the pipes
        // never reach their end, so they are read until the child is gone.
        ULONGLONG end = GetTickCount64() + timeoutMs;
        bool exited = false;
        while (!exited && GetTickCount64() < end) {
            // The exit is noted before the pipes are read, so the round that sees it still takes
            // what the child wrote last.
            exited = WaitForSingleObject(process.hProcess, 5) == WAIT_OBJECT_0;
            TakeAvailable(outRead, &result.out);
            TakeAvailable(errRead, &result.err);
        }
        if (exited)
            GetExitCodeProcess(process.hProcess, &result.exitCode);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    CloseHandle(outRead);
    CloseHandle(errRead);
    return result;
}

}  // namespace kivlode_test
