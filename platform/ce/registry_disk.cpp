#include "platform/ce/registry_disk.h"

#include <string>

#include "platform/ce/ce.h"
#include "platform/ce/report.h"
#include "platform/ce/wine.h"

namespace kivlode::ce {
namespace {

constexpr wchar_t kWriteLockName[] = L"kivLODE: Registry Write Lock";
constexpr DWORD kWriteLockWaitMs = 30000;
// Made and deleted again after a write, so that the server writes the
// branch once more itself (see WriteWineBranch).
constexpr wchar_t kRewriteKey[] = L"Software\\kivLODE registry write";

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

// RegSaveKeyW needs the backup privilege enabled, which the token holds.
DWORD EnableBackupPrivilege()
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES, &token))
        return GetLastError();
    TOKEN_PRIVILEGES privileges{};
    privileges.PrivilegeCount = 1;
    privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    DWORD error = ERROR_SUCCESS;
    if (!LookupPrivilegeValueW(nullptr, SE_BACKUP_NAME, &privileges.Privileges[0].Luid) ||
        !AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr) || GetLastError() != ERROR_SUCCESS)
        error = GetLastError();
    CloseHandle(token);
    return error;
}

// Written through, so that it is on the disk and not only in its cache.
DWORD FlushToDisk(const std::wstring& path)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return GetLastError();
    const DWORD error = FlushFileBuffers(file) ? ERROR_SUCCESS : GetLastError();
    CloseHandle(file);
    return error;
}

// A branch file that is a link, or one of several names of a file, is
// written in place, as the server writes it; any other is replaced whole.
DWORD PutInPlaceOf(const std::wstring& written, const std::wstring& branch)
{
    if (IsPlainUnixFile(branch))
        return MoveFileExW(written.c_str(), branch.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
                   ? ERROR_SUCCESS
                   : GetLastError();
    if (!CopyFileW(written.c_str(), branch.c_str(), FALSE))
        return GetLastError();
    DeleteFileW(written.c_str());
    return FlushToDisk(branch);
}

DWORD WriteWineBranch(HKEY root, const std::wstring& branch)
{
    DWORD error = EnableBackupPrivilege();
    if (error != ERROR_SUCCESS)
        return error;
    // One name will do under the lock; what a writer killed halfway left
    // there is written over.
    const std::wstring written = branch.substr(0, branch.rfind(L'\\')) + L"\\kivlode-registry.tmp";
    DeleteFileW(written.c_str());
    error = static_cast<DWORD>(RegSaveKeyW(root, written.c_str(), nullptr));
    if (error == ERROR_SUCCESS)
        error = FlushToDisk(written);
    if (error == ERROR_SUCCESS)
        error = PutInPlaceOf(written, branch);
    DeleteFileW(written.c_str());
    // The server may have written the branch between the save and the
    // rename, and taken it for written: a change makes it write it again.
    HKEY rewrite = nullptr;
    if (RegCreateKeyExW(root, kRewriteKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_READ, nullptr, &rewrite, nullptr) ==
        ERROR_SUCCESS) {
        RegCloseKey(rewrite);
        RegDeleteKeyW(root, kRewriteKey);
    }
    return error;
}

DWORD PutWineBranchOnDisk(HKEY root)
{
    const std::wstring branch = BranchFileOf(root);
    if (branch.empty()) {
        ReportProblem(L"registry",
                      L"no file of Wine's registry is known to hold this key, so it cannot be put on disk");
        return ERROR_INVALID_PARAMETER;
    }
    // One at a time: an older save must never replace a newer one.
    HANDLE lock = CreateMutexCE(nullptr, FALSE, kWriteLockName);
    if (lock == nullptr)
        return GetLastError();
    DWORD error = ERROR_SUCCESS;
    const DWORD waited = WaitForSingleObject(lock, kWriteLockWaitMs);
    if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED) {
        error = WriteWineBranch(root, branch);
        ReleaseMutex(lock);
    } else {
        error = waited == WAIT_TIMEOUT ? ERROR_TIMEOUT : GetLastError();
    }
    CloseHandle(lock);
    if (error != ERROR_SUCCESS)
        ReportProblem(L"registry", L"the registry could not be put on disk in " + UnixPathOf(branch) + L": " +
                                       RegistryDiskProblem(error));
    return error;
}

}  // namespace

std::wstring RegistryDiskProblem(DWORD error)
{
    switch (error) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return L"the disk is full";
    case ERROR_WRITE_PROTECT:
        return L"the disk is read-only";
    // Wine's word for a read-only disk too.
    case ERROR_ACCESS_DENIED:
        return L"the registry's folder may not be written (a read-only disk, or no right to write there)";
    case ERROR_TIMEOUT:
        return L"another process kept writing it for " + std::to_wstring(kWriteLockWaitMs / 1000) + L" s";
    default:
        return ErrorText(error);
    }
}

DWORD PutRegistryOnDisk(HKEY root)
{
    if (RunningUnderWine())
        return PutWineBranchOnDisk(root);
    const LONG flushed = RegFlushKey(root);
    if (flushed != ERROR_SUCCESS)
        ReportProblem(L"registry", L"the registry could not be put on disk: " + ErrorText(flushed));
    return static_cast<DWORD>(flushed);
}

}  // namespace kivlode::ce
