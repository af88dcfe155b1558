#include "platform/ce/registry_disk.h"

#include <string>
#include <vector>

#include "platform/ce/report.h"
#include "platform/ce/wine.h"

namespace kivlode::ce {
namespace {

constexpr DWORD kPollMs = 100;
constexpr DWORD kRoomChunk = 64 * 1024;

// The branch file of root in the prefix's folder; empty for another key.
std::wstring BranchFileOf(HKEY root)
{
    const std::wstring folder = WineConfigFolder();
    if (folder.empty())
        return {};
    if (root == HKEY_LOCAL_MACHINE)
        return folder + L"\\system.reg";
    if (root == HKEY_CURRENT_USER)
        return folder + L"\\user.reg";
    return {};
}

RegistryDiskMark MarkOf(const std::wstring& path)
{
    RegistryDiskMark mark;
    HANDLE file =
        CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return mark;
    mark.present = GetFileInformationByHandle(file, &mark.file) != FALSE;
    CloseHandle(file);
    return mark;
}

// The server writes a new file beside the old, then renames it over it: a
// new file number, or a new time or size where it wrote in place.
bool Replaced(const RegistryDiskMark& before, const RegistryDiskMark& now)
{
    if (before.present != now.present)
        return true;
    if (!now.present)
        return false;
    const BY_HANDLE_FILE_INFORMATION& a = before.file;
    const BY_HANDLE_FILE_INFORMATION& b = now.file;
    return a.nFileIndexHigh != b.nFileIndexHigh || a.nFileIndexLow != b.nFileIndexLow ||
           a.nFileSizeHigh != b.nFileSizeHigh || a.nFileSizeLow != b.nFileSizeLow ||
           CompareFileTime(&a.ftLastWriteTime, &b.ftLastWriteTime) != 0;
}

// The server's write fails silently, so the disk is asked first: a file the
// size of the branch, written through and deleted, beside it.
DWORD RoomFor(const std::wstring& branch, const RegistryDiskMark& mark)
{
    const std::wstring folder = branch.substr(0, branch.rfind(L'\\'));
    const std::wstring probe = folder + L"\\kivlode-room-" + std::to_wstring(GetCurrentProcessId()) + L".tmp";
    HANDLE file = CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return GetLastError();
    ULONGLONG left = (static_cast<ULONGLONG>(mark.file.nFileSizeHigh) << 32) | mark.file.nFileSizeLow;
    const std::vector<char> zeros(kRoomChunk);
    DWORD error = ERROR_SUCCESS;
    while (left > 0 && error == ERROR_SUCCESS) {
        const DWORD size = left < kRoomChunk ? static_cast<DWORD>(left) : kRoomChunk;
        DWORD written = 0;
        if (!WriteFile(file, zeros.data(), size, &written, nullptr))
            error = GetLastError();
        left -= written;
    }
    if (error == ERROR_SUCCESS && !FlushFileBuffers(file))
        error = GetLastError();
    CloseHandle(file);
    return error;
}

std::wstring ReasonOf(DWORD error)
{
    switch (error) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return L"the disk is full";
    case ERROR_WRITE_PROTECT:
        return L"the disk is read-only";
    // Wine's word for a read-only disk too.
    case ERROR_ACCESS_DENIED:
        return L"its folder may not be written (a read-only disk, or no right to write there)";
    case ERROR_TIMEOUT:
        return L"the Wine server did not write it within " + std::to_wstring(REGISTRY_DISK_WAIT_MS / 1000) + L" s";
    default:
        return ErrorText(error);
    }
}

DWORD WaitForWineBranch(const std::wstring& branch, const RegistryDiskMark& mark)
{
    DWORD error = RoomFor(branch, mark);
    const ULONGLONG deadline = GetTickCount64() + REGISTRY_DISK_WAIT_MS;
    while (error == ERROR_SUCCESS && !Replaced(mark, MarkOf(branch))) {
        if (GetTickCount64() >= deadline)
            error = ERROR_TIMEOUT;
        else
            Sleep(kPollMs);
    }
    if (error != ERROR_SUCCESS)
        ReportProblem(L"registry",
                      L"the registry could not be put on disk in " + UnixPathOf(branch) + L": " + ReasonOf(error));
    return error;
}

}  // namespace

RegistryDiskMark MarkRegistryDisk(HKEY root)
{
    const std::wstring branch = BranchFileOf(root);
    return branch.empty() ? RegistryDiskMark{} : MarkOf(branch);
}

DWORD WaitForRegistryDisk(HKEY root, const RegistryDiskMark& mark)
{
    const std::wstring branch = BranchFileOf(root);
    if (!branch.empty())
        return WaitForWineBranch(branch, mark);
    const LONG flushed = RegFlushKey(root);
    if (flushed != ERROR_SUCCESS)
        ReportProblem(L"registry", L"the registry could not be put on disk: " + ErrorText(flushed));
    return flushed;
}

}  // namespace kivlode::ce
