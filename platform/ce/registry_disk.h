// Putting what a program stored in the registry on disk, or saying why it
// could not be.
//
// Windows writes a hive at RegFlushKey, and the call fails when it cannot.
// Wine's server keeps the registry in memory and writes each changed branch
// (system.reg for HKEY_LOCAL_MACHINE, user.reg for HKEY_CURRENT_USER, in the
// prefix) every 30 s and when it ends; its RegFlushKey does nothing, and a
// write that fails (a full or read-only disk) is silent. So under Wine the
// branch is written here and now: the server saves it (RegSaveKeyW, the
// very text it writes itself) into a new file beside the branch file, which
// then takes the branch file's place, as the server's own save does.
#pragma once

#include <windows.h>

#include <string>

namespace kivlode::ce {

// Puts everything root (HKEY_LOCAL_MACHINE or HKEY_CURRENT_USER) holds on
// disk: RegFlushKey on Windows; under Wine the branch file written as
// above. ERROR_SUCCESS once it is there; otherwise the failed step's error
// (ERROR_DISK_FULL, ERROR_ACCESS_DENIED for a read-only disk, ...), reported
// in words naming the file. Processes that put the same branch on disk at
// once do it one at a time, in order.
DWORD PutRegistryOnDisk(HKEY root);

// What a failure of PutRegistryOnDisk means, in words: "the disk is full".
std::wstring RegistryDiskProblem(DWORD error);

}  // namespace kivlode::ce
