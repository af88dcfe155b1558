/*
 * Looks up Wine's exports at run time, so the same binary runs on Windows, where the lookups give
 * null and paths come back unchanged. The path functions also return their input when Wine has no
 * conversion for it. Releasing the descriptors goes past Wine to the kernel, and so first checks
 * that the host is Linux.
 */
#include "platform/ce/wine.h"

#include "platform/ce/utf8.h"

#include <windows.h>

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
    // Wine runs on other systems too, where these system call numbers would mean something else.
    return sysname != nullptr && std::strcmp(sysname, "Linux") == 0;
}

#if defined(__x86_64__)
// There is no Win32 call, and no Wine export for programs, that changes a
// Unix descriptor: Wine runs Windows code natively, so a Linux system call
// made here is the kernel's, and the only way there is.
long long LinuxSyscall(long long number, long long a, long long b)
{
    long long result;
    // The instruction itself overwrites rcx and r11. An error comes back as a negative number, not
    // through errno.
    asm volatile("syscall" : "=a"(result) : "a"(number), "D"(a), "S"(b) : "rcx", "r11", "memory");
    return result;
}

// Numbers of the x86-64 table; other architectures use different ones.
constexpr long long kOpen = 2;
constexpr long long kClose = 3;
constexpr long long kDup2 = 33;
constexpr long long kReadWrite = 2;
#endif

}  // namespace

bool RunningUnderWine()
{
    using Version = const char*(CDECL*)();
    static const bool underWine = WineExport<Version>(L"ntdll.dll", "wine_get_version") != nullptr;
    return underWine;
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
        // The kernel gives out the lowest free number, so null may itself be 0, 1 or 2. If 0 was
        // closed, null is 0, only 1 and 2 are redirected, and nothing is closed afterwards. If
        // null is 5, all three are redirected and 5 is closed.
        if (descriptor != null)
            LinuxSyscall(kDup2, null, descriptor);
    }
    if (null > 2)
        LinuxSyscall(kClose, null, 0);
#endif
}

}  // namespace kivlode::ce
