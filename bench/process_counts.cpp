// For the soak benchmark: the kernel handles and GDI objects of the
// processes of the given executable names, one line each:
//   NAME PID handles N gdi M      (gdi - where the system does not say)
// Handles are counted from the system's handle list, which Wine keeps;
// GetProcessHandleCount is 0 under Wine.
#include <windows.h>
#include <tlhelp32.h>

#include <cstdio>
#include <cwchar>
#include <vector>

namespace {

// The system's handle list (information class 16), as the kernel lays it out.
struct HandleEntry {
    ULONG ownerPid;
    BYTE objectType;
    BYTE flags;
    USHORT value;
    PVOID object;
    ULONG access;
};
struct HandleList {
    ULONG count;
    HandleEntry entries[1];
};
using QuerySystemInformation = LONG(WINAPI*)(ULONG, PVOID, ULONG, PULONG);
constexpr ULONG kHandleListClass = 16;
constexpr LONG kBufferTooSmall = static_cast<LONG>(0xC0000004L);

std::vector<char> Handles()
{
    // Through void*: GetProcAddress's type says nothing of the function's.
    auto query = reinterpret_cast<QuerySystemInformation>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQuerySystemInformation")));
    std::vector<char> buffer(1 << 20);
    ULONG got = 0;
    LONG status;
    while ((status = query(kHandleListClass, buffer.data(), static_cast<ULONG>(buffer.size()), &got)) ==
           kBufferTooSmall)
        buffer.resize(buffer.size() * 2);
    if (status != 0)
        buffer.clear();
    return buffer;
}

ULONG HandlesOf(const std::vector<char>& list, DWORD pid)
{
    if (list.empty())
        return 0;
    const auto* handles = reinterpret_cast<const HandleList*>(list.data());
    ULONG n = 0;
    for (ULONG i = 0; i < handles->count; ++i)
        n += handles->entries[i].ownerPid == pid;
    return n;
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    const std::vector<char> list = Handles();
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
        for (int i = 1; i < argc; ++i) {
            if (_wcsicmp(entry.szExeFile, argv[i]) != 0)
                continue;
            HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, entry.th32ProcessID);
            SetLastError(ERROR_SUCCESS);
            const DWORD gdi = process ? GetGuiResources(process, GR_GDIOBJECTS) : 0;
            const bool gdiKnown = process && (gdi != 0 || GetLastError() == ERROR_SUCCESS);
            std::printf("%ls %lu handles %lu gdi ", entry.szExeFile, entry.th32ProcessID,
                        HandlesOf(list, entry.th32ProcessID));
            if (gdiKnown) {
                std::printf("%lu\n", gdi);
            } else {
                std::printf("-\n");
            }
            if (process)
                CloseHandle(process);
        }
    }
    CloseHandle(snapshot);
    return 0;
}
