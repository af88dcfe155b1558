#include "platform/ce/wine.h"

#include "platform/ce/environment.h"
#include "platform/ce/utf8.h"

#include <windows.h>

#include <cstdio>
#include <cstring>

namespace kivlode::ce {
namespace {

// Wine's own exports; absent on Windows.
template <typename Function>
Function WineExport(const wchar_t* module, const char* name)
{
    // Takes no reference and loads nothing; the modules asked for here are in every Win32 process.
    HMODULE loaded = GetModuleHandleW(module);
    if (loaded == nullptr)
        return nullptr;
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(loaded, name)));
}

bool UnderWineOnLinux()
{
    using HostVersion = void(CDECL*)(const char** sysname, const char** release);
    auto hostVersion = WineExport<HostVersion>(L"ntdll.dll", "wine_get_host_version");
    if (hostVersion == nullptr)
        return false;
    const char* sysname = nullptr;
    const char* release = nullptr;
    hostVersion(&sysname, &release);
    return sysname != nullptr && std::strcmp(sysname, "Linux") == 0;
}

#if defined(__x86_64__)
// There is no Win32 call, and no Wine export for programs, that changes a
// Unix descriptor: Wine runs Windows code natively, so a Linux system call
// made here is the kernel's, and the only way there is.
long long LinuxSyscall(long long number, long long a, long long b, long long c = 0)
{
    long long result;
    asm volatile("syscall" : "=a"(result) : "a"(number), "D"(a), "S"(b), "d"(c) : "rcx", "r11", "memory");
    return result;
}

constexpr long long kRead = 0;
constexpr long long kOpen = 2;
constexpr long long kClose = 3;
constexpr long long kLstat = 6;
constexpr long long kDup2 = 33;
constexpr long long kFcntl = 72;
constexpr long long kPipe2 = 293;
constexpr long long kReadWrite = 2;
constexpr long long kInterrupted = -4;  // -EINTR
constexpr long long kNonBlocking = 04000;
constexpr long long kCloseOnExec = 02000000;
constexpr long long kDupCloseOnExec = 1030;  // F_DUPFD_CLOEXEC
#endif

}  // namespace

bool RunningUnderWine()
{
    using Version = const char*(CDECL*)();
    static const bool underWine = WineExport<Version>(L"ntdll.dll", "wine_get_version") != nullptr;
    return underWine;
}

void EndProcess(unsigned code)
{
    std::fflush(nullptr);
    if (RunningUnderWine())
        TerminateProcess(GetCurrentProcess(), code);
    ExitProcess(code);
}

std::wstring DosPathOf(const std::wstring& path)
{
    if (path.empty() || path[0] != L'/')
        return path;
    using ToDos = LPWSTR(CDECL*)(LPCSTR);
    auto toDos = WineExport<ToDos>(L"kernel32.dll", "wine_get_dos_file_name");
    if (toDos == nullptr)
        return path;
    LPWSTR dos = toDos(Utf8(path).c_str());
    if (dos == nullptr)
        return path;
    std::wstring result = dos;
    // Wine allocates the result on the process heap and leaves it to the caller, so it is freed
    // once copied.
    HeapFree(GetProcessHeap(), 0, dos);
    return result;
}

std::wstring WineConfigFolder()
{
    if (!RunningUnderWine())
        return {};
    // Wine gives every process its server's folder, as an NT path.
    const std::wstring ntPrefix = L"\\??\\";
    std::wstring folder = EnvironmentValue(L"WINECONFIGDIR").value_or(L"");
    if (folder.compare(0, ntPrefix.size(), ntPrefix) == 0)
        folder.erase(0, ntPrefix.size());
    return folder;
}

std::wstring UnixPathOf(const std::wstring& path)
{
    // A bare "C:" or a drive-relative "C:walk.nmea" does not count and is returned as it is.
    const bool onDrive = path.size() >= 3 && path[1] == L':' && (path[2] == L'\\' || path[2] == L'/');
    if (!onDrive)
        return path;
    using ToUnix = LPSTR(CDECL*)(LPCWSTR);
    auto toUnix = WineExport<ToUnix>(L"kernel32.dll", "wine_get_unix_file_name");
    if (toUnix == nullptr)
        return path;
    LPSTR unixPath = toUnix(path.c_str());
    if (unixPath == nullptr)
        return path;
    std::wstring result = FromUtf8(unixPath);
    HeapFree(GetProcessHeap(), 0, unixPath);
    return result.empty() ? path : result;
}

bool IsPlainUnixFile(const std::wstring& path)
{
#if defined(__x86_64__)
    const std::wstring unixPath = UnixPathOf(path);
    if (!UnderWineOnLinux() || unixPath == path)
        return false;
    // struct stat of x86-64 Linux: st_nlink at byte 16, st_mode at 24.
    alignas(8) unsigned char status[144] = {};
    const std::string unixBytes = Utf8(unixPath);
    if (LinuxSyscall(kLstat, reinterpret_cast<long long>(unixBytes.c_str()), reinterpret_cast<long long>(status)) < 0)
        return false;
    unsigned long long links = 0;
    unsigned int mode = 0;
    std::memcpy(&links, status + 16, sizeof(links));
    std::memcpy(&mode, status + 24, sizeof(mode));
    return (mode & 0170000) == 0100000 && links == 1;
#else
    (void)path;
    return false;
#endif
}

void ReleaseInheritedUnixDescriptors()
{
#if defined(__x86_64__)
    if (!UnderWineOnLinux())
        return;
    static const char kNull[] = "/dev/null";
    long long null = LinuxSyscall(kOpen, reinterpret_cast<long long>(kNull), kReadWrite);
    if (null < 0)
        return;
    for (long long descriptor = 0; descriptor <= 2; ++descriptor) {
        if (descriptor != null)
            LinuxSyscall(kDup2, null, descriptor);
    }
    if (null > 2)
        LinuxSyscall(kClose, null, 0);
#endif
}

#if defined(__x86_64__)
namespace {

// Wine's own way to start a Linux program; waiting, it hands back the exit
// status. The program inherits this process's descriptors 0 to 2.
using Spawn = LONG(CDECL*)(char* const* argv, int wait);

Spawn LinuxSpawn(const std::vector<std::string>& argv, std::vector<char*>* arguments)
{
    auto spawn = WineExport<Spawn>(L"ntdll.dll", "__wine_unix_spawnvp");
    if (argv.empty() || spawn == nullptr || !UnderWineOnLinux())
        return nullptr;
    for (const std::string& argument : argv)
        arguments->push_back(const_cast<char*>(argument.c_str()));
    arguments->push_back(nullptr);
    return spawn;
}

}  // namespace
#endif

std::optional<LinuxProgramResult> RunLinuxProgram(const std::vector<std::string>& argv)
{
#if defined(__x86_64__)
    // For the call, descriptors 1 and 2 are a pipe of ours.
    std::vector<char*> arguments;
    Spawn spawn = LinuxSpawn(argv, &arguments);
    if (spawn == nullptr)
        return std::nullopt;
    int pipe[2];
    // Non-blocking: a full pipe fails the program's write instead of
    // leaving both of us waiting.
    if (LinuxSyscall(kPipe2, reinterpret_cast<long long>(pipe), kNonBlocking | kCloseOnExec) < 0)
        return std::nullopt;
    long long savedOut = LinuxSyscall(kFcntl, 1, kDupCloseOnExec, 3);
    long long savedError = LinuxSyscall(kFcntl, 2, kDupCloseOnExec, 3);
    std::optional<LinuxProgramResult> result;
    if (savedOut >= 0 && savedError >= 0) {
        LinuxSyscall(kDup2, pipe[1], 1);
        LinuxSyscall(kDup2, pipe[1], 2);
        LinuxSyscall(kClose, pipe[1], 0);
        pipe[1] = -1;
        LONG status = spawn(arguments.data(), 1);
        LinuxSyscall(kDup2, savedOut, 1);
        LinuxSyscall(kDup2, savedError, 2);
        result = LinuxProgramResult{static_cast<int>(status), {}};
        char buffer[4096];
        for (;;) {
            long long got = LinuxSyscall(kRead, pipe[0], reinterpret_cast<long long>(buffer), sizeof(buffer));
            if (got <= 0)
                break;
            result->output.append(buffer, static_cast<size_t>(got));
        }
    }
    for (long long descriptor :
         {savedOut, savedError, static_cast<long long>(pipe[0]), static_cast<long long>(pipe[1])}) {
        if (descriptor >= 0)
            LinuxSyscall(kClose, descriptor, 0);
    }
    return result;
#else
    (void)argv;
    return std::nullopt;
#endif
}

int StartLinuxProgram(const std::vector<std::string>& argv)
{
#if defined(__x86_64__)
    // Wine's spawn forks twice, so the program is no child of ours and the
    // id to end it by is never known. A shell starts it and ends it when the
    // shell's standard input, a pipe whose writing end only this process
    // holds, is at its end: the kernel closes that end however we end.
    // The program's words reach it as the shell's arguments, never parsed.
    // A first empty line says the program was found.
    static const char kEndedWithUs[] =
        "command -v \"$1\" >/dev/null || exit 127; echo; \"$@\" & exec >/dev/null; read -r _; kill $!; wait";
    std::vector<std::string> started = {"sh", "-c", kEndedWithUs, "sh"};
    started.insert(started.end(), argv.begin(), argv.end());
    std::vector<char*> arguments;
    Spawn spawn = argv.empty() ? nullptr : LinuxSpawn(started, &arguments);
    int output[2];
    int lifeline[2];
    if (spawn == nullptr || LinuxSyscall(kPipe2, reinterpret_cast<long long>(output), kCloseOnExec) < 0)
        return -1;
    if (LinuxSyscall(kPipe2, reinterpret_cast<long long>(lifeline), kCloseOnExec) < 0) {
        LinuxSyscall(kClose, output[0], 0);
        LinuxSyscall(kClose, output[1], 0);
        return -1;
    }
    long long savedIn = LinuxSyscall(kFcntl, 0, kDupCloseOnExec, 3);
    long long savedOut = LinuxSyscall(kFcntl, 1, kDupCloseOnExec, 3);
    bool running = false;
    if (savedIn >= 0 && savedOut >= 0) {
        LinuxSyscall(kDup2, lifeline[0], 0);
        LinuxSyscall(kDup2, output[1], 1);
        running = spawn(arguments.data(), 0) == 0;
        LinuxSyscall(kDup2, savedIn, 0);
        LinuxSyscall(kDup2, savedOut, 1);
    }
    for (long long descriptor :
         {savedIn, savedOut, static_cast<long long>(lifeline[0]), static_cast<long long>(output[1])}) {
        if (descriptor >= 0)
            LinuxSyscall(kClose, descriptor, 0);
    }
    char found = 0;
    if (running) {
        long long got;
        do
            got = LinuxSyscall(kRead, output[0], reinterpret_cast<long long>(&found), 1);
        while (got == kInterrupted);
        running = got == 1 && found == '\n';
    }
    if (!running) {
        LinuxSyscall(kClose, lifeline[1], 0);
        LinuxSyscall(kClose, output[0], 0);
        return -1;
    }
    // lifeline[1] stays open, unread and unwritten, until this process ends.
    return output[0];
#else
    (void)argv;
    return -1;
#endif
}

bool LaunchLinuxProgram(const std::vector<std::string>& argv)
{
#if defined(__x86_64__)
    std::vector<char*> arguments;
    Spawn spawn = LinuxSpawn(argv, &arguments);
    return spawn != nullptr && spawn(arguments.data(), 0) == 0;
#else
    (void)argv;
    return false;
#endif
}

std::string ReadLinuxProgramOutput(int descriptor)
{
#if defined(__x86_64__)
    char buffer[4096];
    long long got;
    do
        got = LinuxSyscall(kRead, descriptor, reinterpret_cast<long long>(buffer), sizeof(buffer));
    while (got == kInterrupted);
    return got > 0 ? std::string(buffer, static_cast<size_t>(got)) : std::string();
#else
    (void)descriptor;
    return {};
#endif
}

}  // namespace kivlode::ce
