// Whether what a program stored in the registry has reached the disk.
//
// Windows writes a hive at RegFlushKey, and the call fails when it cannot.
// Wine's server keeps the registry in memory and writes each changed branch
// (system.reg for HKEY_LOCAL_MACHINE, user.reg for HKEY_CURRENT_USER, in the
// prefix) whole into a new file that replaces the old one, every 30 s and
// when it ends; its RegFlushKey does nothing, and a write that fails (a
// full or read-only disk) is silent and tried again 30 s later. So under
// Wine a change is on disk once the branch file has been replaced after it.
#pragma once

#include <windows.h>

namespace kivlode::ce {

// The branch file that holds a root as it was when the mark was taken.
struct RegistryDiskMark {
    bool present = false;
    BY_HANDLE_FILE_INFORMATION file{};
};

// Takes the mark of the branch file that holds root (HKEY_LOCAL_MACHINE or
// HKEY_CURRENT_USER); nothing to mark outside Wine. Under Wine the server
// writes only a changed branch, so the caller changes the root after the
// mark, and everything it changed before the mark is then on disk once
// WaitForRegistryDisk succeeds.
RegistryDiskMark MarkRegistryDisk(HKEY root);

// How long WaitForRegistryDisk waits under Wine: the server's 30 s and a
// margin for a loaded machine.
inline constexpr DWORD REGISTRY_DISK_WAIT_MS = 40000;

// ERROR_SUCCESS once what root held at the mark is on disk: on Windows the
// result of RegFlushKey; under Wine when the server has written the branch
// file since the mark. Under Wine a disk that cannot take a file of the
// branch's size fails at once, with the file's error (ERROR_DISK_FULL,
// ERROR_WRITE_PROTECT, ...); no write within REGISTRY_DISK_WAIT_MS gives
// ERROR_TIMEOUT. A failure is reported in words, naming the file.
DWORD WaitForRegistryDisk(HKEY root, const RegistryDiskMark& mark);

}  // namespace kivlode::ce
