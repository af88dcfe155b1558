/*
 * Points the process's Unix descriptors 0 to 2 at the null device with raw Linux system calls. The
 * entry point first asks ntdll which kernel is underneath, because the call numbers used here hold
 * only on x86-64 Linux; on other processors it compiles to an empty function.
 */
#include "platform/shell/host/unix_descriptors.h"

#include <windows.h>

#include <cstring>

namespace kivlode::shell {

namespace {

#if defined(__x86_64__)
// Wine runs Windows code natively, so a Linux system call made here is the
// kernel's.
long long LinuxSyscall(long long number, long long a, long long b)
{
    long long result;
    // The syscall instruction itself overwrites rcx and r11, so both are declared lost. A failure
    // comes back as a negative number.
    asm volatile("syscall" : "=a"(result) : "a"(number), "D"(a), "S"(b) : "rcx", "r11", "memory");
    return result;
}

constexpr long long kOpen = 2;
constexpr long long kClose = 3;
constexpr long long kDup2 = 33;
constexpr long long kReadWrite = 2;
#endif

bool UnderWineOnLinux()
{
    using HostVersion = void(CDECL*)(const char** sysname, const char** release);
    auto hostVersion = reinterpret_cast<HostVersion>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_host_version")));
    if (hostVersion == nullptr)
        return false;
    const char* sysname = nullptr;
    const char* release = nullptr;
    hostVersion(&sysname, &release);
    return sysname != nullptr && std::strcmp(sysname, "Linux") == 0;
}

}  // namespace

void ReleaseStartersDescriptors()
{
#if defined(__x86_64__)
    if (!UnderWineOnLinux())
        return;
    static const char kNull[] = "/dev/null";
    long long null = LinuxSyscall(kOpen, reinterpret_cast<long long>(kNull), kReadWrite);
    if (null < 0)
        return;
    for (long long descriptor = 0; descriptor <= 2; ++descriptor) {
        // If descriptor 0 was closed at the start, open returns 0 itself: then only 1 and 2 need
        // copies, and it must stay open below.
        if (descriptor != null)
            LinuxSyscall(kDup2, null, descriptor);
    }
    if (null > 2)
        LinuxSyscall(kClose, null, 0);
#endif
}

}  // namespace kivlode::shell
